// The switching sheet's rows.
#include "client/shell/ParamCX.h"

#include "client/shell/FormaModal.h"

namespace client {

// Set by the constructor and cleared by the destructor, so it is null whenever no sheet has
// registered itself.
TParamCXForm* ParamCXForm = nullptr;

namespace {

// Builds the sheet's data only; the base class turns it into inspector rows, in the order listed
// here. Each row names a field of the parameters query, its caption, whether it can be edited and
// the check on its value. An empty check puts no range on the field.
TDefinicionHoja DefinicionCX() {
  using E = TParamForm::Edicion;
  // Fila is called without an object, since the definition has to be complete before the base
  // class is constructed.
  const auto fila = &TParamForm::Fila;
  TDefinicionHoja d;
  d.Caption = "Párametros de Conmutación";
  d.SeccionAyuda = "parametros-conmutacion";
  d.AnchoCaptions = 270;
  // Ends up as "idProceso in (3)" in the update that the base class runs on closing, and only if a
  // change was posted.
  d.Procesos = {3};
  // Percentages run to 100 while ratios run to 1: a quarter is typed as 25 in the first kind and
  // as 0.25 in the second, where 25 would be refused.
  d.Filas = {
      fila("CantLineasRSU", "Cantidad de líneas central como RSU:", E::Si, {}),
      fila("FactorInversionesCXControl", "Factor de Inversiones Control (CX) %:", E::SoloLectura,
           TParamForm::Porcentaje(100)),
      fila("FactorInversionesCXFuerza", "Factor de Inversiones Fuerza (CX) %:", E::SoloLectura,
           TParamForm::Porcentaje(100)),
      fila("FactorInversionesCXMDF", "Factor de Inversiones MDF (CX) %:", E::Si,
           TParamForm::Porcentaje(100)),
      fila("PotenciaPorAbonado", "Potencia Por Abonado (Vatios):", E::Si, TParamForm::NN()),
      fila("VoltajeCentrales", "Voltaje de Centrales (Voltios):", E::Si, TParamForm::NN()),
      fila("CorrienteRecarga", "Corriente de Recarga (Amperios):", E::Si, TParamForm::NN()),
      fila("ReservaDeCorriente", "Reserva de Corriente (Amperios):", E::Si, TParamForm::NN()),
      fila("idEquipoCX", "Identificador del Equipo de Conmutación (CX):", E::Si, {}),
      fila("PorcReservaTecnicaCX", "Porcentaje de Reserva Técnica (CX):", E::Si,
           TParamForm::Porcentaje(100)),
      fila("RelacInversionTerrenoAOficCen",
           "Relación de Inversión de Terreno a Oficina Central:", E::Si, TParamForm::Porcentaje(1)),
      fila("RelacInversionEdificioAOficCen", "Relación de Inversión de Edificio a Oficina Central:",
           E::Si, TParamForm::Porcentaje(1)),
      fila("RelacCostosIngInstAInversionCX", "Relación de Costos de Ing. e Inst. a Inversión (CX):",
           E::SoloLectura, TParamForm::Porcentaje(1)),
      fila("RelacCostosEqFuerzaOtrosACX", "Relación de Costos de Equipo de Fuerza a Otros (CX):",
           E::SoloLectura, TParamForm::Porcentaje(1)),
      fila("MinNumLineasLS", "Mínimo Número de Líneas en Centrales LS:", E::Si, TParamForm::NNI()),
  };
  return d;
}

}  // namespace

TParamCXForm::TParamCXForm(TDefDataX& def, QWidget* parent)
    : TParamForm(def, DefinicionCX(), parent) {
  // Runs after the base constructor, so the pointer never shows a sheet whose base failed to
  // build.
  ParamCXForm = this;
}

TParamCXForm::~TParamCXForm() {
  // A newer sheet may have taken the pointer meanwhile; only the one it still names may clear it.
  if (ParamCXForm == this) ParamCXForm = nullptr;
}

void TParamCXForm::Mostrar(TDefDataX& def) {
  // The lambda holds a reference to `def`, so the module must outlive the call.
  MostrarModal(ParamCXForm, [&def] { return new TParamCXForm(def); });
}

}  // namespace client
