// Each action makes its form when none lives and shows it modally; the form frees itself when
// closed. The service reports need the switching and minutes modules.
#include "client/reports/FormasInformes.h"

#include "client/model/ModulosDeCosto.h"
#include "client/reports/RepCostosRed.h"
#include "client/reports/RepCostosServicio.h"
#include "client/reports/RepCostosZonas.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"

namespace client {

void RegistrarFormasInformes(TMainForm::Settings& settings, TModulosDeCosto& modulos) {
  settings.Forms[17] = [] {
    if (DefDataX == nullptr) return;
    MostrarModal(RepCostosRedCompForm,
                 [] { return new TRepCostosRedCompForm(*DefDataX, MainForm); });
  };
  settings.Forms[18] = [] {
    if (DefDataX == nullptr) return;
    MostrarModal(RepCostosRedSubcForm,
                 [] { return new TRepCostosRedSubcForm(*DefDataX, MainForm); });
  };
  settings.Forms[19] = [] {
    if (DefDataX == nullptr) return;
    MostrarModal(RepCostosRedElemForm,
                 [] { return new TRepCostosRedElemForm(*DefDataX, MainForm); });
  };
  settings.Forms[38] = [&modulos] {
    if (DefDataX == nullptr) return;
    MostrarModal(RepCostosServicioCompForm, [&modulos] {
      return new TRepCostosServicioCompForm(*DefDataX, modulos.CXData(), MainForm);
    });
  };
  settings.Forms[39] = [&modulos] {
    if (DefDataX == nullptr) return;
    MostrarModal(RepCostosIXZonasCompForm, [&modulos] {
      return new TRepCostosIXZonasCompForm(*DefDataX, modulos.CXData(), MainForm);
    });
  };
}

}  // namespace client
