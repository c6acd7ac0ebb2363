// The InfoCX columns of TFilaCX, by name.
#include "client/model/data/CamposInfoCX.h"

#include "client/model/data/Campos.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// Carries an InfoCX row between the dataset and TFilaCX through tables that pair a column name
// with a member pointer, one table for each kind of value. LeerFilaCX fills a row from the tables;
// EscribirFilaCX walks the same tables with the row before and after a change and sets only the
// fields that differ. A column added to a table is therefore both read and written.
// CostoUnitModuloTroncal, the one currency column, is handled by itself in both.
struct TTexto {
  const char* Nombre;
  std::string TFilaCX::*Miembro;
};
struct TEntero {
  const char* Nombre;
  std::int64_t TFilaCX::*Miembro;
};
struct TReal {
  const char* Nombre;
  long double TFilaCX::*Miembro;
};
// The optional kinds keep NULL apart from 0, which TEntero and TReal read as the same value.
struct TEnteroOpcional {
  const char* Nombre;
  std::optional<std::int64_t> TFilaCX::*Miembro;
};
struct TRealOpcional {
  const char* Nombre;
  std::optional<long double> TFilaCX::*Miembro;
};

// IdCentral is part of the key of InfoCX, so a changed IdCentral would be written like any other
// text. The other key column, idProyecto, is in none of the tables: it is neither read nor written
// here.
const TTexto kTextos[] = {
    {"IdCentral", &TFilaCX::IdCentral},
    {"ClaseCentral", &TFilaCX::ClaseCentral},
    {"idEquipo", &TFilaCX::idEquipo},
    {"idItemLIN", &TFilaCX::idItemLIN},
    {"idItemINT", &TFilaCX::idItemINT},
    {"idItemTRONC", &TFilaCX::idItemTRONC},
    {"idItemSELEC", &TFilaCX::idItemSELEC},
    {"idItemPROC", &TFilaCX::idItemPROC},
    {"idItemProcLlamadas", &TFilaCX::idItemProcLlamadas},
    {"idItemProcOYM", &TFilaCX::idItemProcOYM},
    {"idItemProcTroncal", &TFilaCX::idItemProcTroncal},
    {"idItemSoftware", &TFilaCX::idItemSoftware},
    {"idItemDispositivoES", &TFilaCX::idItemDispositivoES},
    {"idItemTerminalesSenalizacion", &TFilaCX::idItemTerminalesSenalizacion},
    {"idItemControlSenalizacion", &TFilaCX::idItemControlSenalizacion},
    {"idItemFuerza", &TFilaCX::idItemFuerza},
    {"idItemBaterias", &TFilaCX::idItemBaterias},
    {"idItemDistribuidor", &TFilaCX::idItemDistribuidor},
    {"idItemDDF", &TFilaCX::idItemDDF},
    {"idItemAire", &TFilaCX::idItemAire},
    {"idItemTerreno", &TFilaCX::idItemTerreno},
    {"idItemEdificio", &TFilaCX::idItemEdificio},
    {"idItemGenerador", &TFilaCX::idItemGenerador},
};

// NULL reads as 0 in these columns, so a field that was NULL stays NULL as long as its member is
// still 0.
const TEntero kEnteros[] = {
    {"CantLineasEnEquipo", &TFilaCX::CantLineasEnEquipo},
    {"CantAbonadosEnServicio", &TFilaCX::CantAbonadosEnServicio},
    {"CantAbonadosAlambrica", &TFilaCX::CantAbonadosAlambrica},
    {"E1Senalizacion", &TFilaCX::E1Senalizacion},
    {"E1totalesEtapaTroncal", &TFilaCX::E1totalesEtapaTroncal},
    {"CantSubmodulosLinea", &TFilaCX::CantSubmodulosLinea},
    {"CantSubmodulosInterfaz", &TFilaCX::CantSubmodulosInterfaz},
    {"E1TotalesConmutacion", &TFilaCX::E1TotalesConmutacion},
    {"CantModulosTroncalesBasicos", &TFilaCX::CantModulosTroncalesBasicos},
    {"CapacidadE1ModuloTroncal", &TFilaCX::CapacidadE1ModuloTroncal},
    {"E1enlacesConexion", &TFilaCX::E1enlacesConexion},
    {"CantTerminalesSenalizacion", &TFilaCX::CantTerminalesSenalizacion},
    {"CantRectificadores", &TFilaCX::CantRectificadores},
    {"CantTotalRectificadores", &TFilaCX::CantTotalRectificadores},
    {"CantGeneradores", &TFilaCX::CantGeneradores},
};

const TEnteroOpcional kEnterosOpcionales[] = {
    {"CantProcesadoresLlamadas", &TFilaCX::CantProcesadoresLlamadas},
    {"CantProcesadoresOYM", &TFilaCX::CantProcesadoresOYM},
    {"CantProcesadoresTroncal", &TFilaCX::CantProcesadoresTroncal},
};

const TRealOpcional kRealesOpcionales[] = {
    {"FactorInversionesCXMDF", &TFilaCX::FactorInversionesCXMDF},
    {"FactorReservaProcesadorBHCA", &TFilaCX::FactorReservaProcesadorBHCA},
};

// Held as long double in the row but written as double, which is why the writer compares them at
// that precision.
const TReal kReales[] = {
    {"ConsumoPotencia", &TFilaCX::ConsumoPotencia},
    {"CorrienteAlimentacionEquipos", &TFilaCX::CorrienteAlimentacionEquipos},
    {"CorrienteTotal", &TFilaCX::CorrienteTotal},
    {"CorrienteTotalConReserva", &TFilaCX::CorrienteTotalConReserva},
    {"BTU", &TFilaCX::BTU},
    {"BTUconReserva", &TFilaCX::BTUconReserva},
    {"BTUtotales", &TFilaCX::BTUtotales},
    {"ToneladasRefrigeracion", &TFilaCX::ToneladasRefrigeracion},
    {"M2central", &TFilaCX::M2central},
};

constexpr const char* kCostoUnitModuloTroncal = "CostoUnitModuloTroncal";

}  // namespace

// Members that appear in no table keep the value a new TFilaCX gives them.
TFilaCX LeerFilaCX(const platform::DataSet& ds) {
  TFilaCX f;
  for (const TTexto& c : kTextos) f.*c.Miembro = Texto(ds, c.Nombre);
  for (const TEntero& c : kEnteros) f.*c.Miembro = Entero(ds, c.Nombre);
  for (const TReal& c : kReales) f.*c.Miembro = Numero(ds, c.Nombre);
  // Entero would turn NULL into 0, so the test comes first and a NULL leaves the member as a new
  // row has it.
  for (const TEnteroOpcional& c : kEnterosOpcionales)
    if (!ds.FieldByName(c.Nombre).IsNull()) f.*c.Miembro = Entero(ds, c.Nombre);
  for (const TRealOpcional& c : kRealesOpcionales)
    if (!ds.FieldByName(c.Nombre).IsNull()) f.*c.Miembro = Numero(ds, c.Nombre);
  f.CostoUnitModuloTroncal = ds.FieldByName(kCostoUnitModuloTroncal).AsCurrency();
  return f;
}

// The comparison is between the two rows, never with the dataset. `antes` must hold what the
// current row contains: if both rows say 5 and the field says 7, the 7 stays. The dataset must be
// in edit or insert, and posting is left to the caller.
void EscribirFilaCX(platform::DataSet& ds, const TFilaCX& antes, const TFilaCX& despues) {
  for (const TTexto& c : kTextos) {
    const std::string& v = despues.*c.Miembro;
    if (v == antes.*c.Miembro) continue;
    // An emptied text goes back as NULL, which Texto reads as empty again.
    if (v.empty())
      ds.FieldByName(c.Nombre).Clear();
    else
      ds.FieldByName(c.Nombre).SetAsString(v);
  }
  // A count that drops from 3 to 0 is written as 0, not as NULL.
  for (const TEntero& c : kEnteros)
    if (despues.*c.Miembro != antes.*c.Miembro)
      ds.FieldByName(c.Nombre).SetAsLargeInt(despues.*c.Miembro);
  for (const TReal& c : kReales) {
    // Both sides are cut to double before comparing, so a difference the field could not store
    // does not count as a change: 1 and 1 + 2^-60 both give 1.0 and nothing is set.
    const auto v = static_cast<double>(despues.*c.Miembro);
    if (v != static_cast<double>(antes.*c.Miembro)) ds.FieldByName(c.Nombre).SetAsFloat(v);
  }
  for (const TEnteroOpcional& c : kEnterosOpcionales) {
    const std::optional<std::int64_t>& v = despues.*c.Miembro;
    // Two empty optionals are equal, but empty and 0 are not, so going from empty to 0 writes a 0.
    if (v == antes.*c.Miembro) continue;
    if (v)
      ds.FieldByName(c.Nombre).SetAsLargeInt(*v);
    else
      ds.FieldByName(c.Nombre).Clear();
  }
  for (const TRealOpcional& c : kRealesOpcionales) {
    const std::optional<long double>& v = despues.*c.Miembro;
    const std::optional<long double>& previo = antes.*c.Miembro;
    // Equal has_value is tested first, so `*previo` is read only when both hold a value. Empty to
    // empty is skipped, 1.5 to empty clears the field, and empty to 0 writes 0.
    if (v.has_value() == previo.has_value() &&
        (!v || static_cast<double>(*v) == static_cast<double>(*previo)))
      continue;
    if (v)
      ds.FieldByName(c.Nombre).SetAsFloat(static_cast<double>(*v));
    else
      ds.FieldByName(c.Nombre).Clear();
  }
  // Compared as currency, without the cut to double used for the real columns.
  if (despues.CostoUnitModuloTroncal != antes.CostoUnitModuloTroncal)
    ds.FieldByName(kCostoUnitModuloTroncal).SetAsCurrency(despues.CostoUnitModuloTroncal);
}

}  // namespace client
