/*
 * Builds the cost modules, loads their data on connection and ties them to the main window.
 * Modules receive references to those built before them, so construction and destruction order
 * matter. The functions stored in the settings refer to the owner and look up its modules only
 * when they run.
 */
#include "client/model/ModulosDeCosto.h"

#include "client/model/forms/ConsMinutos.h"
#include "client/model/forms/ConsSimulacTR.h"
#include "client/model/forms/ProcCalculoGlobal.h"
#include "client/model/forms/edtNivelesIX.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "common/SecData.h"

namespace client {

TModulosDeCosto::TModulosDeCosto(TDefDataX& def)
    : def_(def),
      cx_(std::make_unique<TCXData>(def)),
      cap_(std::make_unique<TCAPdata>(def, *cx_)),
      ix_(std::make_unique<TIXData>(def, *cx_, *cap_)),
      tr_(std::make_unique<TTRData>(def, *cx_, *ix_)),
      min_(std::make_unique<TMINData>(def, *cx_)),
      pe_(std::make_unique<TPEData>(def, *cx_)),
      tx_(std::make_unique<TTXData>(def, *cx_, *cap_)),
      ge_(std::make_unique<TGEdata>(def)) {
  // The projects editor's change of the current project reaches the exchanges here.
  def_.ReabrirCentrales = [this] {
    // Closing comes first, so with no current project (0) the exchanges simply stay closed.
    cx_->CerrarCentrales();
    if (def_.ProyectoActual != 0) cx_->AbrirCentrales();
  };
}

TModulosDeCosto::~TModulosDeCosto() {
  // The callback uses cx_ through this object, so it is withdrawn before any module goes.
  def_.ReabrirCentrales = nullptr;
  // Users go before what they refer to: tr_ before ix_, ix_ before cap_, and cx_ last.
  ge_.reset();
  tx_.reset();
  pe_.reset();
  min_.reset();
  tr_.reset();
  ix_.reset();
  cap_.reset();
  cx_.reset();
}

// An exception from one step passes to the caller and leaves the later steps undone.
void TModulosDeCosto::CargarModulos() {
  cx_->AbrirCentrales();
  pe_->AbrirEspecificaciones();
  tr_->AbrirDatos();
  cap_->AbrirImpuestosCuentas();
  cx_->CalcularZonas(def_.OperadorActual, def_.RedActual);
  cx_->CargarJerarquiaLoc(def_.OperadorActual, def_.RedActual);
  cx_->TotalizarZonas(def_.OperadorActual, def_.RedActual);
}

void RegistrarFormasModelo(TMainForm::Settings& settings, TModulosDeCosto& modulos) {
  settings.CargarModulos = [&modulos] { modulos.CargarModulos(); };
  settings.Forms[8] = [&modulos] { MostrarProcCalculoGlobal(*DefDataX, modulos, MainForm); };
  settings.Forms[23] = [&modulos] {
    TConsSimulacTRForm form(modulos.CXData(), modulos.TRData(), MainForm);
    form.exec();
  };
  settings.Forms[40] = [&modulos] {
    TConsMinutosForm form(modulos.CXData(), modulos.MINData(), MainForm);
    form.exec();
  };
  settings.Forms[37] = [&modulos] {
    // The form's factory dereferences both globals, so the action does nothing while either is
    // missing.
    if (DefDataX == nullptr || common::SecData == nullptr) return;
    MostrarModal(edtNivelesIXForm, [&modulos] {
      return new TedtNivelesIXForm(*DefDataX, modulos.CXData(), modulos.IXData(),
                                   common::SecData->Session1.SessionName(),
                                   common::SecData->DirPrograma);
    });
  };
}

}  // namespace client
