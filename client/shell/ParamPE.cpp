// The outside-plant sheet's rows.
#include "client/shell/ParamPE.h"

#include "client/shell/FormaModal.h"

namespace client {

// Supplies the content of the outside-plant sheet, whose behaviour comes from TParamForm.
// DefinicionPE gathers the caption, help section, processes and rows, and the constructor hands
// them to the base by value. The living sheet is registered in ParamPEForm by its constructor and
// removed by its destructor, and Mostrar works through that pointer.
TParamPEForm* ParamPEForm = nullptr;

namespace {

TDefinicionHoja DefinicionPE() {
  using E = TParamForm::Edicion;
  // Called through a pointer, Fila loses its default argument, so a row without a check has to
  // pass {}.
  const auto fila = &TParamForm::Fila;
  TDefinicionHoja d;
  d.Caption = "Párametros de Planta Externa";
  d.SeccionAyuda = "parametros-planta-externa";
  d.AnchoCaptions = 278;
  d.Procesos = {0, 1};
  platform::InspectorItem pares =
      fila("ProcesarGeneracionPares", "Generar Pares Metro en Calculo", E::Si, {});
  pares.Edit = platform::InspectorEdit::PickList;
  pares.PickList = {{"NO", "0"}, {"SI", "1"}};
  platform::InspectorItem lambda =
      fila("UsarLambdaPE", "Usar Lambda en IX para Planta Externa:", E::Si, {});
  lambda.Edit = platform::InspectorEdit::CheckBox;
  // Porcentaje(1000) serves the two distances as a plain range in metres: 1000 passes, 1001 is
  // refused.
  d.Filas = {
      pares,
      fila("PorcOcupacionStrips", "Porcentaje de Ocupación  de Strips:", E::Si,
           TParamForm::Porcentaje(100)),
      fila("PorcCanDir", "Porcentaje de Canalización Directa:", E::SoloLectura,
           TParamForm::Porcentaje(100)),
      fila("DistPromEntrCam_RP_RD", "Distancia Promedio entre Cámara (RP_RD) (metros):", E::Si,
           TParamForm::Porcentaje(1000)),
      fila("DistPromEntrCamSec", "Distancia Promedio entre Cámaras (SEC) (metros):", E::Si,
           TParamForm::Porcentaje(1000)),
      fila("idItemInalambrica", "Identificador de ítem Inalámbrica:", E::Si, {}),
      lambda,
  };
  return d;
}

}  // namespace

TParamPEForm::TParamPEForm(TDefDataX& def, QWidget* parent)
    : TParamForm(def, DefinicionPE(), parent) {
  ParamPEForm = this;
}

TParamPEForm::~TParamPEForm() {
  // Clears the pointer only if it still names this sheet, so a newer one stays registered.
  if (ParamPEForm == this) ParamPEForm = nullptr;
}

void TParamPEForm::Mostrar(TDefDataX& def) {
  MostrarModal(ParamPEForm, [&def] { return new TParamPEForm(def); });
}

}  // namespace client
