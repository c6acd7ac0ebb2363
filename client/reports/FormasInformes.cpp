// Each action makes its form when none lives and shows it modally; the form frees itself when
// closed. The service reports need the switching and minutes modules.
#include "client/reports/FormasInformes.h"

#include "client/model/data/CXData.h"
#include "client/model/data/MINData.h"
#include "client/reports/RepCostosRed.h"
#include "client/reports/RepCostosServicio.h"
#include "client/reports/RepCostosZonas.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"

namespace client {

void RegistrarFormasInformes(TMainForm::Settings& settings) {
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
  settings.Forms[38] = [] {
    if (DefDataX == nullptr || CXData == nullptr || MINData == nullptr) return;
    MostrarModal(RepCostosServicioCompForm, [] {
      return new TRepCostosServicioCompForm(*DefDataX, *CXData, *MINData, MainForm);
    });
  };
  settings.Forms[39] = [] {
    if (DefDataX == nullptr || CXData == nullptr || MINData == nullptr) return;
    MostrarModal(RepCostosIXZonasCompForm, [] {
      return new TRepCostosIXZonasCompForm(*DefDataX, *CXData, *MINData, MainForm);
    });
  };
}

}  // namespace client
