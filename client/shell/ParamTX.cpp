// The transmission sheet's rows. The ring sizes are checked together: the least number of nodes
// from 3 to 30, the greatest from the least to 30.
#include "client/shell/ParamTX.h"

#include "client/shell/FormaModal.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"

namespace client {

// Supplies the content of the transmission sheet, whose behaviour comes from TParamForm.
// DefinicionTX builds the rows, and most checks look at one field alone, but the two ring sizes
// share NodosValidos, which reads both from the data set. ParamTXForm names the sheet from its
// constructor to its destructor, and Mostrar shows the sheet through it.
TParamTXForm* ParamTXForm = nullptr;

namespace {

// The ring sizes as the row being edited holds them.
void NodosValidos(platform::Field& f, bool minimo) {
  // The field must belong to a data set: the pointer is followed without a test, and both sizes
  // are looked up there by name, so f itself gives no value.
  const platform::DataSet& ds = *f.GetDataSet();
  const double menor = ds.FieldByName("NumMinimoNodos").AsFloat();
  const double mayor = ds.FieldByName("NumMaximoNodos").AsFloat();
  // With 4 and 16 in the row, a least of 20 is refused because it passes the greatest. To move to
  // 20 and 24, the greatest has to be changed first.
  if (minimo && (mayor < menor || menor < 3 || menor > 30))
    throw platform::EDatabaseError("Valor no válido. Intervalo de validez es [3..30]");
  // The lower limit is the least itself: with a least of 4, the values 4 and 30 pass, 3 and 31 are
  // refused.
  if (!minimo && (mayor < menor || mayor > 30))
    throw platform::EDatabaseError("Valor no válido. Intervalo de validez es [NumMinimoNodos..30]");
}

TDefinicionHoja DefinicionTX() {
  using E = TParamForm::Edicion;
  using F = TParamForm;
  const auto fila = &TParamForm::Fila;
  TDefinicionHoja d;
  d.Caption = "Párametros de Transmisión";
  d.SeccionAyuda = "parametros-transmision";
  d.AnchoCaptions = 270;
  // TDefinicionHoja leaves this false unless a sheet asks for it, as here.
  d.ColumnasAjustables = true;
  d.Procesos = {4, 5};
  platform::InspectorItem tecnologia =
      fila("TipoTecnologiaTX", "Tipo de Tecnología (TX):", E::Si, {});
  tecnologia.Edit = platform::InspectorEdit::PickList;
  tecnologia.PickList = {{"SDH", "SDH"}, {"PDH", "PDH"}};
  // The flag given to NodosValidos tells which of the two sizes is being checked, and so which
  // limits and message apply.
  d.Filas = {
      fila("DistanciaMaximaEntreCentrales", "Distancia Máxima Entre Centrales (Km):", E::Si,
           F::NN()),
      fila("idProveedorTX", "Identificación del Proveedor de Sist.de Transmisión:", E::Si, {}),
      tecnologia,
      fila("FactorUtilizacionCableTX", "Factor de Utilización de Cable (TX) %:", E::Si,
           F::Porcentaje(100)),
      fila("FactorOcupacCanalizTX", "Factor de Ocupación de Canalizaciones (TX) %:", E::Si,
           F::Porcentaje(100)),
      fila("FactorOcupacCanalizTXreg",
           "Factor de Ocupación de Canalizaciones (TX regional) %:", E::Si, {}),
      fila("FactorInversionesAdicTX", "Factor de Inversiones Adicionales (TX) %:", E::SoloLectura,
           F::Porcentaje(100)),
      fila("NumMinimoNodos", "Número Minimo de Nodos (TX):", E::Si,
           [](platform::Field& f) { NodosValidos(f, true); }),
      fila("NumMaximoNodos", "Número Máximo de Nodos (TX):", E::Si,
           [](platform::Field& f) { NodosValidos(f, false); }),
      fila("FactorOcupacionTX_Reg", "Factor de Ocupación Exclusivo de TX regional:", E::Si,
           F::Porcentaje(100)),
      fila("FactorUtilizacionCableTX_Reg", "Factor de Utilización de Cable en TX regional:", E::Si,
           F::Porcentaje(100)),
      fila("FactorLE", "Factor LE:", E::Si, {}),
      fila("MaxAreaTerrenosTX", "Area Máxima en Terrenos de TX:", E::Si, F::NNT()),
  };
  return d;
}

}  // namespace

TParamTXForm::TParamTXForm(TDefDataX& def, QWidget* parent)
    : TParamForm(def, DefinicionTX(), parent) {
  ParamTXForm = this;
}

TParamTXForm::~TParamTXForm() {
  // An older sheet destroyed late must not clear the pointer to its successor.
  if (ParamTXForm == this) ParamTXForm = nullptr;
}

void TParamTXForm::Mostrar(TDefDataX& def) {
  MostrarModal(ParamTXForm, [&def] { return new TParamTXForm(def); });
}

}  // namespace client
