// The CAPEX/OPEX sheet's rows.
#include "client/shell/ParamCapexOpex.h"

#include "client/shell/FormaModal.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"

namespace client {

TParamCapexOpexForm* ParamCapexOpexForm = nullptr;

namespace {

// A value of 0 or less is refused: a horizon or an exchange rate must be positive.
void SuperiorACero(platform::Field& f) {
  // Zero is refused too, unlike in the percentage checks. A zero exchange rate would turn each
  // price converted from currency 2 into 0.
  if (f.AsFloat() <= 0)
    throw platform::EDatabaseError("Valor no válido. Debe ser superior a cero.");
}

// Leaves Procesos empty, so the base class saves the edits on closing and returns before it builds
// the marking update.
TDefinicionHoja DefinicionCapexOpex() {
  using E = TParamForm::Edicion;
  const auto fila = &TParamForm::Fila;
  TDefinicionHoja d;
  d.Caption = "Párametros de CAPEX-OPEX";
  d.SeccionAyuda = "parametros-capex-opex";
  d.AnchoCaptions = 270;
  // The two kinds of check differ at the lower end: a WACC of 0 passes, since its interval
  // includes both 0 and 100, but a horizon of 0 raises the error.
  d.Filas = {
      fila("HorizonteProyeccion", "Horizonte de Proyección:", E::Si, SuperiorACero),
      fila("PorcCrecimientoGeometricoAnual", "Crecimiento Geometrico Anual:", E::Si,
           TParamForm::Porcentaje(100)),
      fila("WACC", "WACC (Tasa de Descuento):", E::Si, TParamForm::Porcentaje(100)),
      fila("TarifaImpuestoRenta", "Tarifa de Impuesto de Renta:", E::Si,
           TParamForm::Porcentaje(100)),
      fila("TasaCambio", "Tasa de Cambio:", E::Si, SuperiorACero),
  };
  return d;
}

}  // namespace

TParamCapexOpexForm::TParamCapexOpexForm(TDefDataX& def, QWidget* parent)
    : TParamForm(def, DefinicionCapexOpex(), parent) {
  // Takes over the global pointer even if another sheet holds it, which is why the destructor
  // compares before clearing.
  ParamCapexOpexForm = this;
}

TParamCapexOpexForm::~TParamCapexOpexForm() {
  if (ParamCapexOpexForm == this) ParamCapexOpexForm = nullptr;
}

void TParamCapexOpexForm::Mostrar(TDefDataX& def) {
  // Creation is left to the lambda so that a sheet is built only when one is needed.
  MostrarModal(ParamCapexOpexForm, [&def] { return new TParamCapexOpexForm(def); });
}

}  // namespace client
