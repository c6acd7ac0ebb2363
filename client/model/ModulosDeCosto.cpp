#include "client/model/ModulosDeCosto.h"

#include "client/shell/DefDataX.h"

namespace client {

TModulosDeCosto::TModulosDeCosto(TDefDataX& def)
    : tr_(std::make_unique<TTRData>(def)),
      min_(std::make_unique<TMINData>(def)),
      cx_(std::make_unique<TCXData>(def)),
      pe_(std::make_unique<TPEData>(def)),
      tx_(std::make_unique<TTXData>(def)),
      cap_(std::make_unique<TCAPdata>(def)),
      ge_(std::make_unique<TGEdata>(def)),
      ix_(std::make_unique<TIXData>(def)) {}

TModulosDeCosto::~TModulosDeCosto() {
  ix_.reset();
  ge_.reset();
  cap_.reset();
  tx_.reset();
  pe_.reset();
  cx_.reset();
  min_.reset();
  tr_.reset();
}

void TModulosDeCosto::CargarModulos() {
  cap_->AbrirImpuestosCuentas();
}

void RegistrarFormasModelo(TMainForm::Settings& settings, TModulosDeCosto& modulos) {
  settings.CargarModulos = [&modulos] { modulos.CargarModulos(); };
}

}  // namespace client
