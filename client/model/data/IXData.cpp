// The interconnection module: the datasets of the interconnection levels and process 9 around
// its pure core.
#include "client/model/data/IXData.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "client/model/core/interconnection/CostosZonas.h"
#include "client/model/core/shared/SumasPares.h"
#include "client/model/data/CAPdata.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/Progreso.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::ClientQuery;
using platform::FieldType;
using platform::Value;

// The rows the zones' costing reads: the cost lines (qryLineasELEM), the regional paths
// (qryInfoCAMINOS), the project's ledger sums (SumaElemProyRef) and its OPEX (qryInfoOPEX).
constexpr TColumna<TLineaInsumo> kLineasInsumo[] = {
    {"idLinea", &TLineaInsumo::idLinea},
    {"EsSensibleAlTrafico", &TLineaInsumo::EsSensibleAlTrafico},
    {"VidaUtil", &TLineaInsumo::VidaUtil},
    {"TarifaImpuestoInversion", &TLineaInsumo::TarifaImpuestoInversion},
};
// Each entry pairs a column of infoCAMINOS with the member that LeerFila fills from it. The query
// selects every column, so this table alone decides which ones reach the zones' costing.
constexpr TColumna<TCaminoIX> kCaminosIX[] = {
    {"idRed", &TCaminoIX::idRed},
    {"idNodoInicial", &TCaminoIX::idNodoInicial},
    {"idNodoFinal", &TCaminoIX::idNodoFinal},
    {"idEnlace", &TCaminoIX::idEnlace},
    {"idZona", &TCaminoIX::idZona},
    {"E1", &TCaminoIX::E1},
    {"E1ix", &TCaminoIX::E1ix},
    {"Minutos", &TCaminoIX::Minutos},
    {"MinutosIx", &TCaminoIX::MinutosIx},
};
// The names must match the columns and aliases in the SELECT of SumaElemProyRef. CostoTotal is the
// alias of the sum there, not a single ledger amount, and idLinea comes from an outer join, so it
// can be NULL.
constexpr TColumna<TSumaElemIX> kSumasElemIX[] = {
    {"idOperador", &TSumaElemIX::idOperador},
    {"idRed", &TSumaElemIX::idRed},
    {"idLocalidad", &TSumaElemIX::idLocalidad},
    {"idComponente", &TSumaElemIX::idComponente},
    {"idOrigen", &TSumaElemIX::idOrigen},
    {"idReferencia", &TSumaElemIX::idReferencia},
    {"idSubcomponente", &TSumaElemIX::idSubcomponente},
    {"idLinea", &TSumaElemIX::idLinea},
    {"CostoTotal", &TSumaElemIX::CostoTotal},
};
// These are exactly the three columns qryInfoOPEX selects. A further one has to be added to the
// statement in the constructor as well.
constexpr TColumna<TOpexIX> kOpexIX[] = {
    {"Codigo", &TOpexIX::Codigo},
    {"idRed", &TOpexIX::idRed},
    {"ValorAnual", &TOpexIX::ValorAnual},
};

// TipoCosto is part of the key, so a zone can hold an exclusive and a shared row for the same
// component, line and reference without a collision.
constexpr const char* kClavesCostosZonas =
    "idProyecto;idZona;idComponente;idSubcomponente;idLineaInsumo;idReferencia;TipoCosto";
// The statement clears one cost type at a time. Process 9 therefore keeps two queries with this
// text, each bound to its own TipoCosto, so that both deletions can travel in one write-back.
constexpr const char* kSqlBlanqCostosZonas =
    "delete from infoCOSTOSZONAS where idProyecto=:idProyecto and TipoCosto=:TipoCosto";

// The totals of one kind for every exchange, as the five totals queries of that kind give them
// (originating + terminating, to + from interconnection, internal), read the first time an
// exchange's are asked for: one pass over the node-pair table and one over its interconnection
// twin, or over the table alone when its interconnection sums are the rows whose other end is
// of class "IX".
class TTotalesPorCentral {
 public:
  // The table names are kept as bare pointers, so they must outlive the object; the callers pass
  // literals. Leaving tablaIX null selects the mode in which the interconnection sums are filtered
  // out of the main table.
  TTotalesPorCentral(TDefDataX& def, std::int32_t idProyecto, const char* tabla,
                     const char* tablaIX = nullptr)
      : def_(def), proyecto_(idProyecto), tabla_(tabla), tablaIX_(tablaIX) {}
  // Joins the separate sums into the three figures of one exchange. With 30 originating, 20
  // terminating, 6 to and 4 from interconnection and 5 internal, it gives Total 50, IX 10 and
  // Local 5; the internal sum is not added to Total.
  TTotalesCentral operator()(const std::string& idCentral) {
    // The tables are read on the first request only. Later exchanges are answered from the sums in
    // memory, so changes made to the tables in between are not seen by this object.
    if (!leidos_) Leer();
    TTotalesCentral t;
    t.Total = orig_(idCentral) + term_(idCentral);
    t.IX = origIX_(idCentral) + termIX_(idCentral);
    t.Local = local_(idCentral);
    return t;
  }

 private:
  void Leer() {
    // Without a twin table all five sums are fed by the same pass, and origIX_ and termIX_ pick
    // their rows through the side filter they were built with.
    if (tablaIX_ == nullptr) {
      SumarPares(def_, tabla_, "CantTrafico", proyecto_,
                 {&orig_, &term_, &origIX_, &termIX_, &local_});
    } else {
      // With a twin table the main one feeds only the general and internal sums. The
      // interconnection pair comes from the second pass, where every row already counts and no
      // side filter is set.
      SumarPares(def_, tabla_, "CantTrafico", proyecto_, {&orig_, &term_, &local_});
      SumarPares(def_, tablaIX_, "CantTrafico", proyecto_, {&origIX_, &termIX_});
    }
    leidos_ = true;
  }

  TDefDataX& def_;
  std::int32_t proyecto_;
  const char* tabla_;
  const char* tablaIX_;
  bool leidos_ = false;
  TSumaPorCentral orig_{TSumaPar::Origen}, term_{TSumaPar::Destino}, local_{TSumaPar::Local};
  // The initialisers of origIX_ and termIX_ read tablaIX_, so tablaIX_ must stay declared before
  // them. For the originating sum the filter looks at the destination, and for the terminating sum
  // at the origin.
  TSumaPorCentral origIX_{TSumaPar::Origen, tablaIX_ ? TLadoIX::Ninguno : TLadoIX::Destino};
  TSumaPorCentral termIX_{TSumaPar::Destino, tablaIX_ ? TLadoIX::Ninguno : TLadoIX::Origen};
};

}  // namespace

// Defines each dataset against the shared data module and fixes the parameter types; the rows are
// read later, by the methods that need them. A dataset defined here must also be given back in the
// destructor.
TIXData::TIXData(TDefDataX& def, TCXData& cx, TCAPdata& cap) : def_(def), cx_(cx), cap_(cap) {
  DefinirConsultaModelo(def, NivelesIX, "NivelesIX",
                        "select * from NivelesIX where idProyecto=:idProyecto", "NivelesIX",
                        "idProyecto;idCentralIX;idCentral");
  NivelesIX.AddIndex("PorNivel", "idProyecto;idCentralIX;idCentral");
  NivelesIX.SetIndexName("PorNivel");
  DefinirConsultaModelo(def, qryBlanqNivelesIX, "qryBlanqNivelesIX",
                        "delete from NivelesIX where idProyecto=:idProyecto");
  NivelesIX.ParamByName("idProyecto").SetDataType(FieldType::Integer);
  qryBlanqNivelesIX.ParamByName("idProyecto").SetDataType(FieldType::Integer);

  DefinirConsultaModelo(def, qryBlanqInfoCOSTOSZONAS, "qryBlanqInfoCOSTOSZONAS",
                        kSqlBlanqCostosZonas);
  // A separate query with the same text and name as the previous one. One object could hold only
  // one TipoCosto value when the write-back sends both deletions together.
  DefinirConsultaModelo(def, qryBlanqInfoCOSTOSZONASCom_, "qryBlanqInfoCOSTOSZONAS",
                        kSqlBlanqCostosZonas);
  for (ClientQuery* q : {&qryBlanqInfoCOSTOSZONAS, &qryBlanqInfoCOSTOSZONASCom_}) {
    q->ParamByName("idProyecto").SetDataType(FieldType::Integer);
    q->ParamByName("TipoCosto").SetDataType(FieldType::String);
  }
  DefinirEscritura(def, infoCOSTOSZONAS, "infoCOSTOSZONAS", "infoCOSTOSZONAS", kClavesCostosZonas);
  DefinirConsultaModelo(def, qryInfoCX, "qryInfoCX",
                        "Select * from InfoCX where idProyecto=:idProyecto");
  // The index is set again each time the query opens, so the exchanges are walked by idCentral
  // within the project. The cast holds because this handler is attached only to a ClientQuery.
  qryInfoCX.AfterOpen = [](platform::DataSet& ds) {
    static_cast<ClientQuery&>(ds).SetIndexFieldNames("idProyecto;idCentral");
  };
  DefinirConsultaModelo(def, qryInfoPE, "qryInfoPE",
                        "select idProyecto, idOperador, idRed, idCentral, idLocalidad from infoPE "
                        "where IdProyecto=:IdProyecto");
  DefinirConsultaModelo(def, qryinfoAnillos, "qryinfoAnillos",
                        "select * from InfoAnillos where IdProyecto=:IdProyecto");
  // The rows of a ring come ordered by segmento, and process 9 appends them as they arrive, so the
  // order of TAnilloIX::Segmentos rests on this clause.
  DefinirConsultaModelo(def, qryInfoAnillosDet, "qryInfoAnillosDet",
                        "select * from InfoAnillosDet where IdProyecto=:IdProyecto and "
                        "idAnillo=:idAnillo order by idProyecto, idOperador, idREd, idLocalidad, "
                        "idAnillo, segmento");
  // Typed here because the loop further down sets only the type of the project parameter.
  qryInfoAnillosDet.ParamByName("idAnillo").SetDataType(FieldType::Smallint);
  // Routes without signalling E1 are left out by the statement itself, so the calculation gets no
  // TSenalIX for them.
  DefinirConsultaModelo(def, qryInfoSENAL, "qryInfoSENAL",
                        "select IdLocalidad, IdCentralOrigen, idRuta from infoSENAL where "
                        "idProyecto=:idProyecto and E1Senalizacion > 0");
  DefinirConsultaModelo(def, qryInfoCAMINOS, "qryInfoCAMINOS",
                        "select * from infoCAMINOS where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, qryLineasELEM, "qryLineasELEM", "Select * from LineasELEM");
  DefinirConsultaModelo(def, qryElementos, "qryElementos", "Select * from Elementos");
  // The outer joins keep ledger rows whose item is not in Elementos or has no cost line; an inner
  // join would drop their cost from the zones. Amounts are converted to four decimals before being
  // added: two rows of 100.25 and 50.75 with the same grouping columns become one row of 151.0000.
  DefinirConsultaModelo(
      def, SumaElemProyRef, "SumaElemProyRef",
      "SELECT i.idProyecto, i.idOPerador, i.idRed, i.idLocalidad, i.idComponente, i.idOrigen, "
      "i.idReferencia, i.idSubcomponente, lin.idLinea, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) "
      "as CostoTotal FROM infoELEM i LEFT OUTER JOIN Elementos it ON (it.idItem=i.idItem) LEFT "
      "OUTER JOIN LineasELEM lin ON (lin.idLinea=it.idLineaInsumo) WHERE "
      "i.idProyecto=:idProyecto GROUP BY i.idProyecto, i.idOPerador, i.idRed, i.idLocalidad, "
      "i.idComponente, i.idOrigen, i.idReferencia, i.idSubcomponente, lin.idLinea");
  DefinirConsultaModelo(def, qryInfoOPEX, "qryInfoOPEX",
                        "select Codigo, idRed, ValorAnual from InfoOPEX where "
                        "idProyecto=:idProyecto");
  // qryLineasELEM and qryElementos are absent because they read whole catalogues and have no
  // project parameter. Some of these statements spell it :IdProyecto, so the lookup by name relies
  // on ignoring case.
  for (ClientQuery* q : {&qryInfoCX, &qryInfoPE, &qryinfoAnillos, &qryInfoAnillosDet, &qryInfoSENAL,
                         &qryInfoCAMINOS, &SumaElemProyRef, &qryInfoOPEX}) {
    q->ParamByName("idProyecto").SetDataType(FieldType::Integer);
  }
}

// Gives every dataset of the module back to the shared data module, which must therefore still
// exist. The list has to grow with each new ClientQuery member.
TIXData::~TIXData() {
  for (ClientQuery* q : {&NivelesIX, &qryBlanqNivelesIX, &qryBlanqInfoCOSTOSZONAS,
                         &qryBlanqInfoCOSTOSZONASCom_, &infoCOSTOSZONAS, &qryInfoCX, &qryInfoPE,
                         &qryinfoAnillos, &qryInfoAnillosDet, &qryInfoSENAL, &qryInfoCAMINOS,
                         &qryLineasELEM, &qryElementos, &SumaElemProyRef, &qryInfoOPEX}) {
    def_.Soltar(*q);
  }
}

// ---------------------------------------------------------------- the interconnection levels

ClientQuery& TIXData::AbrirNivelesIX(std::int32_t idProyecto) {
  // The project bound here stays in the parameter, and EscribirNivelesIX relies on it when it has
  // to read the rows again after a refusal.
  AbrirConProyecto(NivelesIX, idProyecto);
  return NivelesIX;
}

void TIXData::CerrarNivelesIX() {
  if (NivelesIX.Active()) NivelesIX.Close();
}

// NivelesIX must be open, and idProyecto must be the project whose rows it holds: the deletion
// uses the argument, while the inserted rows carry their own idProyecto. With two different
// projects, one would lose its levels and the other would receive rows on top of its own.
void TIXData::EscribirNivelesIX(std::int32_t idProyecto) {
  qryBlanqNivelesIX.ParamByName("idProyecto").SetAsInteger(idProyecto);
  // The previous mode is remembered and put back on both the normal and the failing path, so the
  // forced all-or-nothing setting does not leak into later uses of the dataset.
  const bool entera = NivelesIX.AllOrNothing();
  NivelesIX.SetAllOrNothing(true);
  try {
    ClientQuery::ApplyUpdates({&NivelesIX}, {&qryBlanqNivelesIX});
  } catch (...) {
    // Nothing was written: the project's levels are read again as the server holds them.
    NivelesIX.SetAllOrNothing(entera);
    // Closing drops the unsent edits, and reopening uses the project bound by the last
    // AbrirNivelesIX. An error raised by the reopening itself would replace the original one,
    // since the rethrow would not be reached.
    NivelesIX.Close();
    NivelesIX.Open();
    throw;
  }
  NivelesIX.SetAllOrNothing(entera);
}

// ---------------------------------------------------------------- process 9

void TIXData::CalcularCostosIX(std::int32_t idProyecto, std::int32_t idOperador,
                               std::int32_t idRed) {
  // Works in three stages: it gathers every input in the plain structure e, hands e to the pure
  // calculation, and only then writes. Nothing is sent to the server before the calculation has
  // returned, so an error while reading leaves the stored costs untouched.
  TCursorEspera espera;
  // Closes these datasets on any exit, including an exception halfway through a loop. NivelesIX is
  // among them, so a caller that had it open through AbrirNivelesIX must open it again afterwards.
  CerrarAlSalir cerrar{&qryInfoCX,       &qryInfoPE,      &qryinfoAnillos,  &qryInfoAnillosDet,
                       &qryInfoSENAL,    &qryInfoCAMINOS, &qryLineasELEM,   &qryElementos,
                       &SumaElemProyRef, &NivelesIX,      &infoCOSTOSZONAS, &qryInfoOPEX};
  TCXData& cx = cx_;
  TEntradaCostosZonas e;
  e.Proyecto = idProyecto;
  e.Operador = idOperador;
  e.Red = idRed;

  // The zones as the switching module left them.
  for (const TZona& z : cx.FilasDeZonas()) e.Zonas.push_back(z.idZona);
  // std::unique removes only neighbouring repeats, so the sort has to come first: "02", "01", "02"
  // becomes "01", "02", "02" and then "01", "02".
  std::sort(e.Zonas.begin(), e.Zonas.end());
  e.Zonas.erase(std::unique(e.Zonas.begin(), e.Zonas.end()), e.Zonas.end());
  // Asks the switching module for the zone of a locality once and remembers the answer. Each loop
  // below that adds an element with a locality calls it, so the calculation finds a zone entry for
  // each of them.
  auto zonaDe = [&](const std::string& localidad) {
    if (!e.ZonaDeLocalidad.count(localidad))
      e.ZonaDeLocalidad[localidad] = cx.ZonaDeLocalidad(localidad);
  };

  // Catalogues: cost lines, items, subcomponents, the levy and the growth rate.
  Reabrir(qryLineasELEM);
  for (qryLineasELEM.First(); !qryLineasELEM.Eof(); qryLineasELEM.Next()) {
    TLineaInsumo l = LeerFila<TLineaInsumo>(qryLineasELEM, kLineasInsumo);
    // emplace keeps the first row when an idLinea is repeated; the same holds for the items below.
    // The subcomponents are assigned through operator[], so there the last row would win.
    e.Lineas.emplace(l.idLinea, l);
  }
  qryLineasELEM.Close();
  Reabrir(qryElementos);
  for (qryElementos.First(); !qryElementos.Eof(); qryElementos.Next()) {
    e.LineaDeItem.emplace(Texto(qryElementos, "idItem"), Texto(qryElementos, "idLineaInsumo"));
  }
  qryElementos.Close();
  ClientQuery& sub = def_.Subcomponentes;
  // Subcomponentes belongs to the shared data module, so it is left open or closed as it was
  // found. Its cursor does move, ending after the last row.
  const bool subAbierto = sub.Active();
  if (!subAbierto) sub.Open();
  for (sub.First(); !sub.Eof(); sub.Next()) {
    e.Subcomponentes[Texto(sub, "idSubcomponente")] = {static_cast<double>(Numero(sub, "Gamma")),
                                                       Texto(sub, "Criterio")};
  }
  if (!subAbierto) sub.Close();
  // TasasImpuestos yields two rates. Only the levy on income enters the calculation; this variable
  // just receives the other one.
  double contribuciones = 0;
  cap_.TasasImpuestos(e.TarifaGravamenesIngreso, contribuciones);
  e.PorcCrecimientoGeometricoAnual =
      static_cast<double>(ParametroModelo(def_, "PorcCrecimientoGeometricoAnual"));

  // The TTRData and TMINData totals queries of the same kinds, every exchange's at once.
  TTotalesPorCentral traficoME(def_, idProyecto, "infoME", "infoMEX");
  TTotalesPorCentral minutosME(def_, idProyecto, "infoMEMIN", "infoMEXMIN");
  TTotalesPorCentral traficoMPP(def_, idProyecto, "infoMPP");
  TTotalesPorCentral minutosMIN(def_, idProyecto, "infoMIN");

  // The interconnection exchanges: nodes in Centrales, or listed in NivelesIX.
  std::set<std::pair<std::int64_t, std::string>> nodosIX;
  if (!cx.CentralesAbiertas()) cx.AbrirCentrales();
  cx.RecorrerCentrales([&](const platform::DataSet& c) {
    // The operator is part of the key, so a flagged exchange does not mark one with the same id
    // that belongs to another operator.
    if (Entero(c, "EsNodoIX") == 1) nodosIX.emplace(Entero(c, "IdOperador"), Texto(c, "IdCentral"));
  });
  std::set<std::string> listadasIX;
  // The ids collected come from idCentral, the attached exchange, and not from idCentralIX. The
  // lists built here and from Centrales must be complete before the InfoCX loop consults them.
  AbrirConProyecto(NivelesIX, idProyecto);
  for (NivelesIX.First(); !NivelesIX.Eof(); NivelesIX.Next())
    listadasIX.insert(Texto(NivelesIX, "idCentral"));
  NivelesIX.Close();

  AbrirConProyecto(qryInfoCX, idProyecto);
  for (qryInfoCX.First(); !qryInfoCX.Eof(); qryInfoCX.Next()) {
    TCentralCX c;
    c.idCentral = Texto(qryInfoCX, "IdCentral");
    c.idLocalidad = Texto(qryInfoCX, "idLocalidad");
    c.E1Troncal = Entero(qryInfoCX, "E1totalesEtapaTroncal");
    c.E1TroncalIXExcl = Entero(qryInfoCX, "E1TotalesEtapaTroncal_ix_excl");
    c.idItemTRONC = Texto(qryInfoCX, "idItemTRONC");
    // Either source is enough. If only operator 3's "A1" is flagged in Centrales, the row of
    // operator 4's "A1" is not an interconnection node, unless NivelesIX lists "A1", which is
    // matched by id alone.
    c.EsNodoIX = nodosIX.count({Entero(qryInfoCX, "IdOperador"), c.idCentral}) > 0 ||
                 listadasIX.count(c.idCentral) > 0;
    c.Trafico = traficoME(c.idCentral);
    c.Minutos = minutosME(c.idCentral);
    // Must run before the push_back, because moving c away leaves its idLocalidad with no
    // dependable content. The loops that follow keep the same order.
    zonaDe(c.idLocalidad);
    e.Centrales.push_back(std::move(c));
  }
  qryInfoCX.Close();

  AbrirConProyecto(qryInfoPE, idProyecto);
  for (qryInfoPE.First(); !qryInfoPE.Eof(); qryInfoPE.Next()) {
    TCentralPE p;
    p.idCentral = Texto(qryInfoPE, "idCentral");
    p.idLocalidad = Texto(qryInfoPE, "idLocalidad");
    // Outside-plant exchanges take their totals from infoMPP and infoMIN, whereas the switching
    // exchanges above use the infoME and infoMEMIN families.
    p.Trafico = traficoMPP(p.idCentral);
    p.Minutos = minutosMIN(p.idCentral);
    zonaDe(p.idLocalidad);
    e.CentralesPE.push_back(std::move(p));
  }
  qryInfoPE.Close();

  AbrirConProyecto(qryinfoAnillos, idProyecto);
  for (qryinfoAnillos.First(); !qryinfoAnillos.Eof(); qryinfoAnillos.Next()) {
    TAnilloIX a;
    a.idAnillo = static_cast<std::int32_t>(Entero(qryinfoAnillos, "idAnillo"));
    a.idLocalidad = Texto(qryinfoAnillos, "idLocalidad");
    // The detail query is bound to one ring at a time, so it is closed, given the new idAnillo and
    // opened again for each. The check also covers a query still open from before the first ring.
    if (qryInfoAnillosDet.Active()) qryInfoAnillosDet.Close();
    qryInfoAnillosDet.ParamByName("IdProyecto").SetAsInteger(idProyecto);
    qryInfoAnillosDet.ParamByName("idAnillo").SetAsInteger(a.idAnillo);
    qryInfoAnillosDet.Open();
    for (qryInfoAnillosDet.First(); !qryInfoAnillosDet.Eof(); qryInfoAnillosDet.Next())
      a.Segmentos.push_back(traficoMPP(Texto(qryInfoAnillosDet, "idCentralOrigen")));
    qryInfoAnillosDet.Close();
    zonaDe(a.idLocalidad);
    e.Anillos.push_back(std::move(a));
  }
  qryinfoAnillos.Close();

  AbrirConProyecto(qryInfoSENAL, idProyecto);
  for (qryInfoSENAL.First(); !qryInfoSENAL.Eof(); qryInfoSENAL.Next()) {
    TSenalIX s;
    s.idLocalidad = Texto(qryInfoSENAL, "IdLocalidad");
    s.idRuta = static_cast<std::int32_t>(Entero(qryInfoSENAL, "idRuta"));
    // A signalling route is described by the infoMPP totals of its origin exchange alone; its
    // destination is not selected by the query.
    s.Origen = traficoMPP(Texto(qryInfoSENAL, "IdCentralOrigen"));
    zonaDe(s.idLocalidad);
    e.Senales.push_back(std::move(s));
  }
  qryInfoSENAL.Close();

  AbrirConProyecto(qryInfoCAMINOS, idProyecto);
  for (qryInfoCAMINOS.First(); !qryInfoCAMINOS.Eof(); qryInfoCAMINOS.Next())
    e.Caminos.push_back(LeerFila<TCaminoIX>(qryInfoCAMINOS, kCaminosIX));
  qryInfoCAMINOS.Close();

  // The sums reflect the ledger as it stands now, so the processes that write infoELEM have to run
  // before this one for their costs to reach the zones.
  AbrirConProyecto(SumaElemProyRef, idProyecto);
  for (SumaElemProyRef.First(); !SumaElemProyRef.Eof(); SumaElemProyRef.Next())
    e.Ledger.push_back(LeerFila<TSumaElemIX>(SumaElemProyRef, kSumasElemIX));
  SumaElemProyRef.Close();

  ClientQuery& opex = qryInfoOPEX;
  AbrirConProyecto(opex, idProyecto);
  for (opex.First(); !opex.Eof(); opex.Next()) e.Opex.push_back(LeerFila<TOpexIX>(opex, kOpexIX));
  opex.Close();

  // By this point the inputs are in e and their datasets are closed. The calculation reaches the
  // outside only through the two functions it is given: the annuity, which the shared data module
  // works out on the datos it receives, and the progress notice.
  const std::vector<TFilaCostoZona> filas = CalcularCostosZonas(
      e, [this](TDatosAnualidad& datos) { def_.CalcularAnualidad(datos); }, Progreso);

  AbrirEscritura(infoCOSTOSZONAS);
  for (const TFilaCostoZona& f : filas) {
    if (common::EsBlancoOCero(f.idLineaInsumo)) {
      common::ShowMessage("Línea de insumo indefinida en " + f.idComponente + " " +
                          f.idSubcomponente);
    }
    infoCOSTOSZONAS.Append();
    // Operator and network come from the arguments, not from the calculated row. Columns wrapped
    // in Opcional are those a row may lack, while the ones in Value are supplied for every row.
    Asignar(infoCOSTOSZONAS,
            {{"idProyecto", Value(idProyecto)},
             {"idZona", Value(f.idZona)},
             {"idComponente", Value(f.idComponente)},
             {"idSubcomponente", Value(f.idSubcomponente)},
             {"idLineaInsumo", Value(f.idLineaInsumo)},
             {"idReferencia", Value(f.idReferencia)},
             {"TipoCosto", Value(f.TipoCosto)},
             {"idOperador", Value(idOperador)},
             {"idRed", Value(idRed)},
             {"idLocalidad", Opcional(f.idLocalidad)},
             {"VidaUtil", Opcional(f.VidaUtil)},
             {"EsSensibleAlTrafico", Opcional(f.EsSensibleAlTrafico)},
             {"HorizonteProyeccion", Opcional(f.HorizonteProyeccion)},
             {"PorcValorSalvamento", Opcional(f.PorcValorSalvamento)},
             {"TarifaImpuestoRenta", Opcional(f.TarifaImpuestoRenta)},
             {"PorcCrecimientoGeometricoAnual", Opcional(f.PorcCrecimientoGeometricoAnual)},
             {"TarifaGravamenesIngreso", Opcional(f.TarifaGravamenesIngreso)},
             {"TarifaGravamenesInversion", Opcional(f.TarifaGravamenesInversion)},
             {"WACC", Opcional(f.WACC)},
             {"DiasEntreFacturacionYRecaudo", Opcional(f.DiasEntreFacturacionYRecaudo)},
             {"Ponderador", Opcional(f.Ponderador)},
             {"Factork", Opcional(f.Factork)},
             {"FactorL", Opcional(f.FactorL)},
             {"ValorBaseIX", Opcional(f.ValorBaseIX)},
             {"ValorBase", Opcional(f.ValorBase)},
             {"CostoTotal", Value(f.CostoTotal)},
             {"CostoAnual", Value(f.CostoAnual)},
             {"Lambda", Opcional(f.Lambda)},
             {"Beta", Opcional(f.Beta)},
             {"CostoIX", Value(f.CostoIX)},
             {"CostoLE", Value(f.CostoLE)}});
    infoCOSTOSZONAS.Post();
  }
  // Both deletions need their parameters bound before the write-back. If one cost type were not
  // cleared, its old rows would remain and could clash with new ones of the same key.
  for (auto [q, tipo] : {std::pair{&qryBlanqInfoCOSTOSZONAS, kCostoExclusivo},
                         std::pair{&qryBlanqInfoCOSTOSZONASCom_, kCostoCompartido}}) {
    ProyectoDe(*q, idProyecto);
    q->ParamByName("TipoCosto").SetAsString(tipo);
  }
  // The new rows travel together with the two deletions, so the previous costs disappear only if
  // their replacements are accepted.
  ClientQuery::ApplyUpdates({&infoCOSTOSZONAS},
                            {&qryBlanqInfoCOSTOSZONAS, &qryBlanqInfoCOSTOSZONASCom_});
  infoCOSTOSZONAS.Close();
}

}  // namespace client
