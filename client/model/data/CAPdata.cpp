// The investment module: its queries and the steps of processes 7 and 8 around their pure cores.
#include "client/model/data/CAPdata.h"

#include <set>
#include <vector>

#include "client/model/core/investment/CapexOpex.h"
#include "client/model/core/investment/SoporteRed.h"
#include "client/model/core/investment/TotalesInversion.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::ClientQuery;
using platform::Currency;
using platform::Value;

// TasasImpuestos looks up this one locality in Impuestos and its rates go to the CAPEX and OPEX
// lines of the project, whatever localities the project covers. It is text because it is compared
// with idLocalidad.
constexpr const char* kLocalidadImpuestos = "11001";

// The ledger sums per component (SumaElemPorComponenteProy), and the locality the sums per
// locality (SumaElemPorComponente) add.
constexpr TColumna<TSumaComponente> kSumasComponente[] = {
    {"idComponente", &TSumaComponente::idComponente},
    {"CostoTotal", &TSumaComponente::CostoTotal},
};
// Kept apart from kSumasComponente because SumaElemPorComponenteProy does not select idLocalidad;
// one joint table would ask that query for a column it lacks.
constexpr TColumna<TSumaComponente> kLocalidadSuma[] = {
    {"idLocalidad", &TSumaComponente::idLocalidad},
};

// The query must already be open. conLocalidad has to match its SELECT: true for
// SumaElemPorComponente, false for SumaElemPorComponenteProy. A project without ledger rows gives
// an empty vector.
std::vector<TSumaComponente> LeerSumas(ClientQuery& q, bool conLocalidad) {
  std::vector<TSumaComponente> sumas;
  for (q.First(); !q.Eof(); q.Next()) {
    TSumaComponente s = LeerFila<TSumaComponente>(q, kSumasComponente);
    if (conLocalidad) LeerColumnas(q, s, kLocalidadSuma);
    sumas.push_back(std::move(s));
  }
  return sumas;
}

// The investment totals of a locality (InfoRED), and those only the project's row (InfoREDproy)
// adds to them.
constexpr TColumna<TInversionComponentes> kInversionLocalidad[] = {
    {"InversionTotalPE", &TInversionComponentes::PE},
    {"InversionTotalCX", &TInversionComponentes::CX},
    {"InversionTotalTXlocal", &TInversionComponentes::TXlocal},
};
constexpr TColumna<TInversionComponentes> kInversionProyecto[] = {
    {"InversionTotalTXReg", &TInversionComponentes::TXReg},
    {"InversionTotalGE", &TInversionComponentes::GE},
    {"InversionTotalSO", &TInversionComponentes::SO},
};

// Only assigns fields: the caller calls Edit before and Post after. With proyecto false the
// regional, GE and SO totals are left untouched, as a locality's row does not carry them.
void PonerInversion(ClientQuery& q, const TInversionComponentes& i, bool proyecto) {
  AsignarColumnas(q, i, kInversionLocalidad);
  if (proyecto) AsignarColumnas(q, i, kInversionProyecto);
}

// Reads both column tables without a flag, so it fits a row of InfoREDproy and not one of InfoRED.
// The caller checks first that there is a row.
TInversionComponentes LeerInversion(const ClientQuery& q) {
  TInversionComponentes i = LeerFila<TInversionComponentes>(q, kInversionLocalidad);
  LeerColumnas(q, i, kInversionProyecto);
  return i;
}

// The project's network totals the support reads (InfoREDproy), and the support row it writes
// (InfoSOPORTE, whose assets go by kActivos below).
constexpr TColumna<TEntradaSoporte> kEntradaSoporte[] = {
    {"Tamano", &TEntradaSoporte::Tamano},
    {"InversionTotalPE", &TEntradaSoporte::InversionTotalPE},
    {"InversionTotalCX", &TEntradaSoporte::InversionTotalCX},
    {"InversionTotalTXlocal", &TEntradaSoporte::InversionTotalTXlocal},
    {"InversionTotalGE", &TEntradaSoporte::InversionTotalGE},
    {"InversionEdificiosCX", &TEntradaSoporte::InversionEdificiosCX},
};
constexpr TColumna<TFilaSoporte> kFilaSoporte[] = {
    {"Tamano", &TFilaSoporte::Tamano},
    {"InversionTotalRed", &TFilaSoporte::InversionTotalRed},
    {"InversionEdificiosCX", &TFilaSoporte::InversionEdificiosCX},
};

constexpr TColumna<TEspecSoporte> kEspecSoporte[] = {
    {"idSoporte", &TEspecSoporte::idSoporte},
    {"PorcValoracionGran", &TEspecSoporte::PorcValoracionGran},
    {"PorcValoracionMed", &TEspecSoporte::PorcValoracionMed},
    {"PorcValoracionPeq", &TEspecSoporte::PorcValoracionPeq},
    {"idItem", &TEspecSoporte::idItem},
};

// The project's CAPEX lines (SumaELEM), the OPEX accounts (Cuentas) and the other OPEX items
// (InfoOTROSOPEXtodos).
constexpr TColumna<TSumaLinea> kSumasLinea[] = {
    {"idOperador", &TSumaLinea::idOperador},
    {"idRed", &TSumaLinea::idRed},
    {"idComponente", &TSumaLinea::idComponente},
    {"idSubcomponente", &TSumaLinea::idSubcomponente},
    {"idLineaInsumo", &TSumaLinea::idLineaInsumo},
    {"EsSensibleAlTrafico", &TSumaLinea::EsSensibleAlTrafico},
    {"EsDepreciable", &TSumaLinea::EsDepreciable},
    {"VidaUtil", &TSumaLinea::VidaUtil},
    {"PorcValorSalvamento", &TSumaLinea::PorcValorSalvamento},
    {"TarifaImpuestoInversion", &TSumaLinea::TarifaImpuestoInversion},
    {"CostoTotal", &TSumaLinea::CostoTotal},
};
constexpr TColumna<TCuenta> kCuentas[] = {
    {"Codigo", &TCuenta::Codigo},
    {"idclase", &TCuenta::idClase},
    {"OtrosOpex", &TCuenta::OtrosOpex},
    {"FactorCostoGran", &TCuenta::FactorCostoGran},
    {"FactorCostoMed", &TCuenta::FactorCostoMed},
    {"FactorCostoPeq", &TCuenta::FactorCostoPeq},
    {"idComponente", &TCuenta::idComponente},
};
constexpr TColumna<TOtroOpex> kOtrosOpex[] = {
    {"idProyecto", &TOtroOpex::idProyecto},
    {"idOperador", &TOtroOpex::idOperador},
    {"idRed", &TOtroOpex::idRed},
    {"codigo", &TOtroOpex::Codigo},
    {"idComponente", &TOtroOpex::idComponente},
    {"idItem", &TOtroOpex::idItem},
    {"CostoTotal", &TOtroOpex::CostoTotal},
};

// The columns of the five support assets in InfoSOPORTE.
struct ColumnasActivo {
  // A pointer to member lets one loop serve all five assets: for the Muebles entry, fila.*c.Activo
  // is fila.Muebles, and the three names beside it are that asset's columns.
  TActivoSoporte TFilaSoporte::*Activo;
  const char* Item;
  const char* Porc;
  const char* Costo;
};
// CalcularSoporte writes the row through this table and CostearSoporte reads it back through the
// same one, so a member paired with another asset's columns would go unnoticed here and only show
// in the ledger costs.
constexpr ColumnasActivo kActivos[] = {
    {&TFilaSoporte::Terrenos, "idItemTerrenos", "PorcInversionTerrenos", "CostoTerrenos"},
    {&TFilaSoporte::Edificios, "idItemEdificios", "PorcInversionEdificios", "CostoEdificios"},
    {&TFilaSoporte::Muebles, "idItemMuebles", "PorcInversionMuebles", "CostoMuebles"},
    {&TFilaSoporte::Computadores, "idItemComputadores", "PorcInversionComputadores",
     "CostoComputadores"},
    {&TFilaSoporte::Vehiculos, "idItemVehiculos", "PorcInversionVehiculos", "CostoVehiculos"}};

// The model parameters the CAPEX and OPEX lines copy (qryParametros).
constexpr TColumna<TParametrosCapexOpex> kParametrosCapexOpex[] = {
    {"HorizonteProyeccion", &TParametrosCapexOpex::HorizonteProyeccion},
    {"PorcCrecimientoGeometricoAnual", &TParametrosCapexOpex::PorcCrecimientoGeometricoAnual},
    {"WACC", &TParametrosCapexOpex::WACC},
    {"TarifaImpuestoRenta", &TParametrosCapexOpex::TarifaImpuestoRenta},
    {"DiasEntreFacturacionYRecaudo", &TParametrosCapexOpex::DiasEntreFacturacionYRecaudo},
};

// Reads the row the dataset stands on and neither opens nor moves it, so the caller must pass a
// dataset that is already open.
TParametrosCapexOpex LeerParametros(const platform::DataSet& p) {
  return LeerFila<TParametrosCapexOpex>(p, kParametrosCapexOpex);
}

// The project's CAPEX and OPEX lines (InfoCAPEX, whose project id comes from the caller, and
// InfoOPEX).
constexpr TColumna<TFilaCAPEX> kFilasCAPEX[] = {
    {"idComponente", &TFilaCAPEX::idComponente},
    {"idSubcomponente", &TFilaCAPEX::idSubcomponente},
    {"idLineaInsumo", &TFilaCAPEX::idLineaInsumo},
    {"idOperador", &TFilaCAPEX::idOperador},
    {"idRed", &TFilaCAPEX::idRed},
    {"CostoTotal", &TFilaCAPEX::CostoTotal},
    {"CantAbonados", &TFilaCAPEX::CantAbonados},
    {"EsSensibleAlTrafico", &TFilaCAPEX::EsSensibleAlTrafico},
    {"EsDepreciable", &TFilaCAPEX::EsDepreciable},
    {"VidaUtil", &TFilaCAPEX::VidaUtil},
    {"HorizonteProyeccion", &TFilaCAPEX::HorizonteProyeccion},
    {"PorcValorSalvamento", &TFilaCAPEX::PorcValorSalvamento},
    {"TarifaImpuestoRenta", &TFilaCAPEX::TarifaImpuestoRenta},
    {"PorcCrecimientoGeometricoAnual", &TFilaCAPEX::PorcCrecimientoGeometricoAnual},
    {"WACC", &TFilaCAPEX::WACC},
    {"TarifaGravamenesIngreso", &TFilaCAPEX::TarifaGravamenesIngreso},
    {"TarifaGravamenesInversion", &TFilaCAPEX::TarifaGravamenesInversion},
    {"TasaDescuento", &TFilaCAPEX::TasaDescuento},
    {"DiasEntreFacturacionYRecaudo", &TFilaCAPEX::DiasEntreFacturacionYRecaudo},
    {"FactorF", &TFilaCAPEX::FactorF},
    {"FactorK", &TFilaCAPEX::FactorK},
    {"FactorL", &TFilaCAPEX::FactorL},
    {"PagoAnual", &TFilaCAPEX::PagoAnual},
    {"CostoPorLinea", &TFilaCAPEX::CostoPorLinea},
};
// Unlike kFilasCAPEX, this table includes idProyecto, because TFilaOPEX carries it from
// TEntradaOpex; AgregarFila therefore needs no extra value for these rows.
constexpr TColumna<TFilaOPEX> kFilasOPEX[] = {
    {"idProyecto", &TFilaOPEX::idProyecto},
    {"Codigo", &TFilaOPEX::Codigo},
    {"idOperador", &TFilaOPEX::idOperador},
    {"idRed", &TFilaOPEX::idRed},
    {"OtrosOpex", &TFilaOPEX::OtrosOpex},
    {"idClase", &TFilaOPEX::idClase},
    {"FactorCostoGran", &TFilaOPEX::FactorCostoGran},
    {"FactorCostoMed", &TFilaOPEX::FactorCostoMed},
    {"FactorCostoPeq", &TFilaOPEX::FactorCostoPeq},
    {"FactorAplicado", &TFilaOPEX::FactorAplicado},
    {"TarifaGravamenesIngreso", &TFilaOPEX::TarifaGravamenesIngreso},
    {"TarifaContribuciones", &TFilaOPEX::TarifaContribuciones},
    {"CantAbonados", &TFilaOPEX::CantAbonados},
    {"idComponente", &TFilaOPEX::idComponente},
    {"WACC", &TFilaOPEX::WACC},
    {"TasaDescuento", &TFilaOPEX::TasaDescuento},
    {"DiasEntreFacturacionYRecaudo", &TFilaOPEX::DiasEntreFacturacionYRecaudo},
    {"Base", &TFilaOPEX::Base},
    {"Tamano", &TFilaOPEX::Tamano},
    {"ValorAnual", &TFilaOPEX::ValorAnual},
    {"CostoPorLinea", &TFilaOPEX::CostoPorLinea},
};

}  // namespace

// Gives every query its SQL and settings but opens none; each method opens what it needs. Each
// query defined with def here must also be released in the destructor.
TCAPdata::TCAPdata(TDefDataX& def, TCXData& cx)
    : InfoELEMproy(def, "InfoELEMproy", TLedgerELEM::Alcance::Proyecto, false), def_(def), cx_(cx) {
  DefinirInfoRED(def, InfoRED, InfoREDproy);
  // One sum per operator, locality and component. The outer join keeps ledger rows whose component
  // is not in Componentes, so their cost still counts, and the cast fixes the sums at four
  // decimals.
  DefinirConsulta(def, SumaElemPorComponente, "SumaElemPorComponente",
                  "SELECT i.idProyecto, i.idOPerador, i.idLocalidad, i.idComponente, "
                  "c.Nombre as NombreComponente, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as "
                  "CostoTotal FROM infoELEM I LEFT OUTER JOIN Componentes c ON "
                  "(c.idComponente=i.idComponente) WHERE i.IdProyecto=:idProyecto GROUP BY "
                  "i.idProyecto, i.idOPerador, i.idLocalidad, i.idComponente, c.Nombre ORDER BY "
                  "i.idProyecto, i.idComponente");
  DefinirConsulta(def, SumaElemPorComponenteProy, "SumaElemPorComponenteProy",
                  "SELECT i.idProyecto, i.idOPerador, i.idComponente, c.Nombre as "
                  "NombreComponente, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal "
                  "FROM infoELEM I LEFT OUTER JOIN Componentes c ON "
                  "(c.idComponente=i.idComponente) WHERE i.IdProyecto=:idProyecto GROUP BY "
                  "i.idProyecto, i.idOPerador, i.idComponente, c.Nombre ORDER BY i.idProyecto, "
                  "i.idComponente");

  // Takes the row with the smallest bound that is not below the count. With bounds 1000 and 5000,
  // a count of 1000 finds the first, 1200 the second, and 6000 none: the inner min is then null,
  // and IN matches nothing.
  DefinirConsulta(def, BuscarTamanoEmpr, "BuscarTamanoEmpr",
                  "select CantAbonados, Tamano from TamanosEmpr where CantAbonados IN (select "
                  "min(CantAbonados) from TamanosEmpr where CantAbonados>=:CantAbonados)");
  DefinirConsulta(def, EspecSOPORTE, "EspecSOPORTE", "select * from especSOPORTE");
  DefinirConsultaModelo(def, InfoSOPORTE, "InfoSOPORTE",
                        "select * from InfoSOPORTE where idProyecto=:idProyecto", "InfoSOPORTE",
                        "idProyecto");
  DefinirConsulta(def, qryBlanqInfoSOPORTE, "qryBlanqInfoSOPORTE",
                  "delete from InfoSOPORTE where idProyecto=:idProyecto");

  DefinirConsulta(def, Impuestos, "Impuestos",
                  "select idLocalidad, TarifaGravamenesIngreso, TarifaGravamenesInversion, "
                  "TarifaContribuciones from impuestos");
  DefinirConsulta(def, Cuentas, "Cuentas",
                  "select Codigo, descripcion, idclase, Modo, OtrosOpex, FactorCostoGran, "
                  "FactorCostoMed, FactorCostoPeq, idComponente from cuentas");
  // The index is set after every opening, so it is there again each time Reabrir reloads the
  // rates. The cast holds because the handler is attached to a ClientQuery.
  Impuestos.AfterOpen = [](platform::DataSet& ds) {
    static_cast<ClientQuery&>(ds).SetIndexFieldNames("idLocalidad");
  };
  // The SQL has no ORDER BY; this index is what orders the accounts by Codigo when
  // CalcularCapexOpex walks them.
  Cuentas.AfterOpen = [](platform::DataSet& ds) {
    static_cast<ClientQuery&>(ds).SetIndexFieldNames("Codigo");
  };
  // The input line comes from the ledger item through Elementos and LineasELEM. All joins are
  // outer ones, so an item without a line still adds its cost, in a group whose line columns are
  // null. Localities are not grouped, so a line sums over the whole project.
  DefinirConsulta(
      def, SumaELEM, "SumaELEM",
      "SELECT i.idProyecto, i.idOPerador, i.idRed, i.idComponente, c.Nombre as NombreComponente, "
      "i.idSubcomponente, sc.Nombre as NombreSubcomponente, it.idLineaInsumo, lin.Descripcion "
      "as NombreLinea, lin.Nivel, lin.EsSensibleAlTrafico, lin.EsDepreciable, lin.VidaUtil, "
      "lin.PorcValorSalvamento, lin.TarifaImpuestoInversion, sum(i.Cantidad) as Cantidad, "
      "sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal FROM infoELEM i LEFT OUTER JOIN "
      "Componentes c ON "
      "(c.idComponente=i.idComponente) LEFT OUTER JOIN Subcomponentes sc ON "
      "(sc.idSubcomponente=i.idSubcomponente) LEFT OUTER JOIN Elementos it ON "
      "(it.idItem=i.idItem) LEFT OUTER JOIN LineasELEM lin ON (lin.idLinea=it.idLineaInsumo) "
      "WHERE i.IdProyecto=:IdProyecto GROUP BY i.idProyecto, i.idOPerador, i.idRed, "
      "i.idComponente, c.Nombre, i.idSubcomponente, sc.Nombre, it.idLineaInsumo, "
      "lin.Descripcion, lin.Nivel, lin.EsSensibleAlTrafico, lin.EsDepreciable, lin.VidaUtil, "
      "lin.PorcValorSalvamento, lin.TarifaImpuestoInversion ORDER BY i.idProyecto, "
      "i.idComponente, i.idSubcomponente, it.idLineaInsumo, lin.Nivel");
  // The account of each row is the one its item names in Elementos. The outer joins keep rows
  // whose item or account is not found, with a null codigo.
  DefinirConsulta(def, InfoOTROSOPEXtodos, "InfoOTROSOPEXtodos",
                  "select i.idProyecto, i.idOperador, i.idRed, c.codigo, i.idComponente, "
                  "i.idSubcomponente, i.idOrigen, i.idItem, i.Capacidad, i.CostoUnit, "
                  "i.FactorUtilizacion, i.CostoTotal from InfoOTROSOPEX i left outer join "
                  "Elementos it on (it.iditem=i.iditem) left outer join cuentas c on "
                  "(c.codigo=it.cuenta) where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, InfoCAPEX, "InfoCAPEX",
                        "select * from InfoCAPEX where idProyecto=:idProyecto", "InfoCAPEX",
                        "idProyecto;idComponente;idSubcomponente;idLineaInsumo");
  DefinirConsultaModelo(def, InfoOPEX, "InfoOPEX",
                        "select * from InfoOPEX where idProyecto=:idProyecto", "InfoOPEX",
                        "idProyecto;Codigo");
  DefinirConsulta(def, qryBlanqInfoCAPEX, "qryBlanqInfoCAPEX",
                  "delete from InfoCAPEX where idProyecto=:idProyecto");
  DefinirConsulta(def, qryBlanqInfoOPEX, "qryBlanqInfoOPEX",
                  "delete from InfoOPEX where idProyecto=:idProyecto");

  // These are the queries whose rows the class edits or appends and hands to ApplyUpdates itself.
  // The ledger is not among them, as InfoELEMproy writes its own rows.
  for (ClientQuery* q : {&InfoRED, &InfoREDproy, &InfoSOPORTE, &InfoCAPEX, &InfoOPEX})
    q->SetAllOrNothing(true);
  for (ClientQuery* q : {&qryBlanqInfoSOPORTE, &qryBlanqInfoCAPEX, &qryBlanqInfoOPEX})
    q->ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  BuscarTamanoEmpr.ParamByName("CantAbonados").SetDataType(platform::FieldType::Integer);
}

TCAPdata::~TCAPdata() {
  // The same queries the constructor defined through def; a query added there belongs in this list
  // too. As def_ is a reference used here, the TDefDataX must outlive this object.
  for (ClientQuery* q : {&InfoRED, &InfoREDproy, &SumaElemPorComponente, &SumaElemPorComponenteProy,
                         &BuscarTamanoEmpr, &EspecSOPORTE, &InfoSOPORTE, &qryBlanqInfoSOPORTE,
                         &Impuestos, &Cuentas, &SumaELEM, &InfoOTROSOPEXtodos, &InfoCAPEX,
                         &InfoOPEX, &qryBlanqInfoCAPEX, &qryBlanqInfoOPEX}) {
    def_.Soltar(*q);
  }
}

// ---------------------------------------------------------------- investment totals

void TCAPdata::CalcularInversiones(std::int32_t idProyecto) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&SumaElemPorComponente, &SumaElemPorComponenteProy, &InfoRED, &InfoREDproy};
  // The project's exchanges with their building area and item, from the switching module.
  std::vector<TEdificioCX> edificios;
  for (TCXData::TEdificioCentral& c : cx_.EdificiosCentrales(idProyecto)) {
    TEdificioCX e;
    e.idLocalidad = std::move(c.idLocalidad);
    e.M2central = c.M2central;
    // The price is asked for a quantity of 1 and kept beside the area, so CalcularTotalesInversion
    // receives price and square metres separately.
    e.Precio = def_.ObtenerPrecio(c.idItemEdificio, 1);
    edificios.push_back(std::move(e));
  }
  AbrirConProyecto(SumaElemPorComponenteProy, idProyecto);
  AbrirConProyecto(SumaElemPorComponente, idProyecto);
  // The ledger sums are copied into memory here, so the totals are complete before any row of
  // InfoRED or InfoREDproy is edited.
  const TTotalesInversion t =
      CalcularTotalesInversion(edificios, LeerSumas(SumaElemPorComponenteProy, false),
                               LeerSumas(SumaElemPorComponente, true));

  // Every locality's first row takes its totals; any other row of the project is set to 0.
  AbrirConProyecto(InfoRED, idProyecto);
  std::set<std::string> vistas;
  for (InfoRED.First(); !InfoRED.Eof(); InfoRED.Next()) {
    const std::string loc = Texto(InfoRED, "idLocalidad");
    TInversionLocalidad inversion;
    // insert reports true only the first time a locality appears. For rows A, B, A the third keeps
    // the empty totals, so adding up the column counts A once. A locality missing from the totals
    // gets zeros too, which clears values of an earlier run.
    if (vistas.insert(loc).second) {
      if (auto it = t.Localidades.find(loc); it != t.Localidades.end()) inversion = it->second;
    }
    InfoRED.Edit();
    InfoRED.FieldByName("InversionEdificiosCX").SetAsCurrency(inversion.InversionEdificiosCX);
    PonerInversion(InfoRED, inversion.Inversion, false);
    InfoRED.Post();
  }
  AbrirConProyecto(InfoREDproy, idProyecto);
  // The same rule as for the localities: the first project row takes the totals and later ones are
  // zeroed, so a sum over the rows does not count them twice.
  bool primera = true;
  for (InfoREDproy.First(); !InfoREDproy.Eof(); InfoREDproy.Next()) {
    InfoREDproy.Edit();
    InfoREDproy.FieldByName("InversionEdificiosCX")
        .SetAsCurrency(primera ? t.InversionEdificiosCX : Currency{});
    PonerInversion(InfoREDproy, primera ? t.Proyecto : TInversionComponentes{}, true);
    InfoREDproy.Post();
    primera = false;
  }
  // Locality and project totals are handed over in one call, since they come from the same ledger
  // sums and must agree.
  ClientQuery::ApplyUpdates({&InfoRED, &InfoREDproy});
}

// ---------------------------------------------------------------- support

std::string TCAPdata::CodigoTamano(std::int64_t abonados) {
  // The parameter takes effect only when the query is opened, so a query left active has to be
  // closed first or it would still show the previous count's row.
  if (BuscarTamanoEmpr.Active()) BuscarTamanoEmpr.Close();
  BuscarTamanoEmpr.ParamByName("CantAbonados").SetValue(Value(abonados));
  BuscarTamanoEmpr.Open();
  // The text is copied before the query closes. No row means that the count is above every bound,
  // and the result is then an empty code.
  const std::string codigo =
      BuscarTamanoEmpr.IsEmpty() ? std::string() : Texto(BuscarTamanoEmpr, "Tamano");
  BuscarTamanoEmpr.Close();
  return codigo;
}

std::string TCAPdata::TamanoEmpresa(std::int64_t abonados) {
  return ClaseDeTamano(CodigoTamano(abonados));
}

// Stores the project's size class and replaces its support row. It reads the investment totals
// that CalcularInversiones writes to InfoREDproy, so that must run before; CostearSoporte then
// reads the row left here, so it must run after.
void TCAPdata::CalcularSoporte(std::int32_t idProyecto) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&EspecSOPORTE, &InfoREDproy, &InfoSOPORTE};
  std::vector<TEspecSoporte> espec;
  Reabrir(EspecSOPORTE);
  for (EspecSOPORTE.First(); !EspecSOPORTE.Eof(); EspecSOPORTE.Next())
    espec.push_back(LeerFila<TEspecSoporte>(EspecSOPORTE, kEspecSoporte));
  AbrirConProyecto(InfoREDproy, idProyecto);
  AbrirConProyecto(InfoSOPORTE, idProyecto);
  ProyectoDe(qryBlanqInfoSOPORTE, idProyecto);

  TFilaSoporte fila;
  bool conFila = false;
  if (!InfoREDproy.IsEmpty()) {
    InfoREDproy.First();
    const std::string clase = TamanoEmpresa(Entero(InfoREDproy, "CantAbonadosEnServicio"));
    // The class is posted before the input is read, because kEntradaSoporte takes Tamano from this
    // same row. Reading first would value the support with the class of an earlier run.
    InfoREDproy.Edit();
    InfoREDproy.FieldByName("Tamano").SetAsString(clase);
    InfoREDproy.Post();
    const TEntradaSoporte entrada = LeerFila<TEntradaSoporte>(InfoREDproy, kEntradaSoporte);
    // The result tells whether there is a support row to write; fila is used only when it is true.
    conFila = CalcularFilaSoporte(entrada, espec, fila);
  }
  if (conFila) {
    InfoSOPORTE.Append();
    // InfoREDproy still stands on its first row, so the support row takes its project, operator
    // and network from the totals it was computed from.
    InfoSOPORTE.FieldByName("idProyecto").SetValue(InfoREDproy.FieldValue("idProyecto"));
    InfoSOPORTE.FieldByName("idOperador").SetValue(InfoREDproy.FieldValue("idOperador"));
    InfoSOPORTE.FieldByName("idRed").SetValue(InfoREDproy.FieldValue("idRed"));
    AsignarColumnas(InfoSOPORTE, fila, kFilaSoporte);
    for (const ColumnasActivo& c : kActivos) {
      const TActivoSoporte& a = fila.*c.Activo;
      InfoSOPORTE.FieldByName(c.Item).SetAsString(a.idItem);
      InfoSOPORTE.FieldByName(c.Porc).SetAsFloat(a.Porc);
      InfoSOPORTE.FieldByName(c.Costo).SetAsCurrency(a.Costo);
    }
    InfoSOPORTE.Post();
  }
  // The delete is passed even when no new row was appended, so a project that no longer yields a
  // support row does not keep its old one.
  ClientQuery::ApplyUpdates({&InfoSOPORTE, &InfoREDproy}, {&qryBlanqInfoSOPORTE});
}

// Works from the stored InfoSOPORTE row, not from values in memory, so CalcularSoporte must have
// been applied first. Without such a row no ledger rows are added, and the total is that of the
// other support subcomponents.
void TCAPdata::CostearSoporte(std::int32_t idProyecto) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&InfoSOPORTE, &InfoELEMproy.InfoELEM, &InfoREDproy};
  AbrirConProyecto(InfoSOPORTE, idProyecto);
  InfoELEMproy.Abrir(idProyecto, kCompSoporte);
  // The project's support total once this run's rows replace "51" and "52": the rows of the
  // other support subcomponents the ledger holds now, plus the new rows. It is written with the
  // ledger rows, so the total never stands for another run's rows.
  platform::Currency total{};
  ClientQuery& ledger = InfoELEMproy.InfoELEM;
  // For example, with old rows of 100 in "51", 40 in "52" and 25 in another subcomponent, and new
  // rows of 120 and 50, the total is 25 + 120 + 50 = 195; the old 100 and 40 are about to be
  // replaced.
  for (ledger.First(); !ledger.Eof(); ledger.Next()) {
    const std::string sub = Texto(ledger, "idSubcomponente");
    if (sub != kSubTerrenosEdificios && sub != kSubMueblesEquipos)
      total = Sumar(total, Moneda(ledger, "CostoTotal"));
  }
  if (!InfoSOPORTE.IsEmpty()) {
    InfoSOPORTE.First();
    TFilaSoporte fila;
    // Only the item and the cost are read back; the percentages have done their work in
    // CalcularSoporte and keep their defaults here.
    for (const ColumnasActivo& c : kActivos) {
      TActivoSoporte& a = fila.*c.Activo;
      a.idItem = Texto(InfoSOPORTE, c.Item);
      a.Costo = Moneda(InfoSOPORTE, c.Costo);
    }
    for (const TFilaELEM& f : FilasLedgerSoporte(fila)) {
      InfoELEMproy.Agregar(f);
      total = Sumar(total, f.CostoTotal);
    }
  }
  InfoSOPORTE.Close();
  AbrirConProyecto(InfoREDproy, idProyecto);
  // Stays empty when the project has no row of network totals; the ledger rows are written all the
  // same.
  std::vector<ClientQuery*> otras;
  if (!InfoREDproy.IsEmpty()) {
    InfoREDproy.First();
    InfoREDproy.Edit();
    // CalcularInversiones writes this column too, from the ledger sums. Setting it here keeps the
    // total in step with the new rows until that method runs again.
    InfoREDproy.FieldByName("InversionTotalSO").SetAsCurrency(total);
    InfoREDproy.Post();
    otras.push_back(&InfoREDproy);
  }
  InfoELEMproy.Escribir({kSubTerrenosEdificios, kSubMueblesEquipos}, otras);
}

// ---------------------------------------------------------------- CAPEX and OPEX

void TCAPdata::AbrirImpuestosCuentas() {
  // Reloads both tables even if they are open, which is how changed tax rates reach
  // TasasImpuestos: that method opens Impuestos only when it is closed.
  Reabrir(Impuestos);
  Reabrir(Cuentas);
}

void TCAPdata::TasasImpuestos(double& gravamenesIngreso, double& contribuciones) {
  if (!Impuestos.Active()) Reabrir(Impuestos);
  // Both results are zeroed before the search, so when the locality has no row the caller gets
  // rates of 0 and not whatever its variables held.
  gravamenesIngreso = 0;
  contribuciones = 0;
  platform::LocateOptions opciones;
  opciones.CaseInsensitive = true;
  if (!Impuestos.Locate("idLocalidad", {Value(kLocalidadImpuestos)}, opciones)) return;
  gravamenesIngreso = static_cast<double>(Numero(Impuestos, "TarifaGravamenesIngreso"));
  contribuciones = static_cast<double>(Numero(Impuestos, "TarifaContribuciones"));
}

// Reads all its input, computes both sets of lines and only then appends rows, so an exception in
// the calculation leaves the stored lines as they were. The CAPEX comes from the ledger and the
// investment from InfoREDproy, so the costing and CalcularInversiones must have run before.
void TCAPdata::CalcularCapexOpex(std::int32_t idProyecto) {
  TCursorEspera espera;
  // Impuestos and Cuentas are not in this list, so they stay open after the run; Cuentas is
  // reloaded below each time, Impuestos is not.
  CerrarAlSalir cerrar{&InfoREDproy, &SumaELEM, &InfoOTROSOPEXtodos, &InfoCAPEX, &InfoOPEX};
  double gi = 0, tc = 0;
  TasasImpuestos(gi, tc);
  // Copied once, so the CAPEX and the OPEX lines use the same rates and horizon.
  const TParametrosCapexOpex parametros = LeerParametros(def_.qryParametros);
  AbrirConProyecto(InfoREDproy, idProyecto);
  InfoREDproy.First();
  // A project without network totals has no subscribers to classify: it counts as the large
  // class, as a count above every bound does.
  const bool sinTotales = InfoREDproy.IsEmpty();
  const auto abonados =
      static_cast<std::int32_t>(sinTotales ? 0 : Entero(InfoREDproy, "CantAbonadosEnServicio"));
  const TInversionComponentes inversion =
      InfoREDproy.IsEmpty() ? TInversionComponentes{} : LeerInversion(InfoREDproy);
  InfoREDproy.Close();

  // The CAPEX lines and their annuities.
  std::vector<TSumaLinea> sumas;
  AbrirConProyecto(SumaELEM, idProyecto);
  for (SumaELEM.First(); !SumaELEM.Eof(); SumaELEM.Next())
    sumas.push_back(LeerFila<TSumaLinea>(SumaELEM, kSumasLinea));
  SumaELEM.Close();
  // The annuity is reached through a callback, which fills in datos by reference; this keeps
  // CalcularCapex free of the data module.
  const std::vector<TFilaCAPEX> capex =
      CalcularCapex(sumas, parametros, abonados, gi,
                    [this](TDatosAnualidad& datos) { def_.CalcularAnualidad(datos); });

  // The OPEX lines and their yearly values.
  TEntradaOpex e;
  e.Proyecto = idProyecto;
  // Operator and network are the ones currently selected in def_, not those of the project's row,
  // so the selection must match idProyecto.
  e.Operador = def_.OperadorActual;
  e.Red = def_.RedActual;
  e.CantAbonados = abonados;
  // A count of 0 must not stand in for missing totals: TamanoEmpresa(0) would find the smallest
  // bound and give that row's class, whereas the empty code gives the large class.
  e.Tamano = sinTotales ? ClaseDeTamano({}) : TamanoEmpresa(abonados);
  e.TarifaGravamenesIngreso = gi;
  e.TarifaContribuciones = tc;
  e.Parametros = parametros;
  e.Inversion = inversion;
  Reabrir(Cuentas);
  for (Cuentas.First(); !Cuentas.Eof(); Cuentas.Next())
    e.Cuentas.push_back(LeerFila<TCuenta>(Cuentas, kCuentas));
  AbrirConProyecto(InfoOTROSOPEXtodos, idProyecto);
  for (InfoOTROSOPEXtodos.First(); !InfoOTROSOPEXtodos.Eof(); InfoOTROSOPEXtodos.Next())
    e.OtrosOpex.push_back(LeerFila<TOtroOpex>(InfoOTROSOPEXtodos, kOtrosOpex));
  InfoOTROSOPEXtodos.Close();
  const std::vector<TFilaOPEX> opex = CalcularOpex(e);

  AbrirConProyecto(InfoCAPEX, idProyecto);
  for (const TFilaCAPEX& f : capex)
    AgregarFila(InfoCAPEX, f, kFilasCAPEX, {{"idProyecto", Value(idProyecto)}});
  AbrirConProyecto(InfoOPEX, idProyecto);
  for (const TFilaOPEX& f : opex) AgregarFila(InfoOPEX, f, kFilasOPEX);
  ProyectoDe(qryBlanqInfoCAPEX, idProyecto);
  ProyectoDe(qryBlanqInfoOPEX, idProyecto);
  // Both tables and both deletes go in one call, so the new CAPEX and OPEX lines replace the old
  // ones together and stem from the same run.
  ClientQuery::ApplyUpdates({&InfoCAPEX, &InfoOPEX}, {&qryBlanqInfoCAPEX, &qryBlanqInfoOPEX});
}

}  // namespace client
