// The traffic module's datasets and the thin layer of its steps.
#include "client/model/data/TRData.h"

#include <algorithm>
#include <unordered_map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/CadenaTrafico.h"
#include "client/model/core/traffic/DistribucionMinutos.h"
#include "client/model/core/traffic/GeneracionRutas.h"
#include "client/model/core/traffic/GeneracionTrafico.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/IXData.h"
#include "client/model/data/Progreso.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// Key columns of a row that joins two nodes, separated by semicolons. The traffic and routing
// datasets, their write queries and the unique index of Enrutamiento all take this same list, so a
// change here changes what counts as the same pair in each of them.
constexpr const char* kClavesPar = "idProyecto;idOperador;idRed;idNodoOrigen;idNodoDestino";
// Key of the sheets with one row per node, shared by TRH3 and trH4.
constexpr const char* kClavesNodo = "idProyecto;idOperador;idRed;idNodo";

// The subscribers of each value of `clave` in a query of the network's exchanges.
std::map<std::string, long double> Abonados(platform::ClientQuery& q, std::int32_t idOperador,
                                            std::int32_t idRed, const char* clave) {
  // Closed before the parameters change, so that the Open below runs with the new operator and
  // network instead of keeping the rows of an earlier call.
  if (q.Active()) q.Close();
  q.ParamByName("idOperador").SetAsInteger(idOperador);
  q.ParamByName("idRed").SetAsInteger(idRed);
  q.Open();
  std::map<std::string, long double> n;
  // Rows with the same key text add up instead of replacing each other. With no matching exchanges
  // the loop does not run and the map comes back empty, so a caller must expect a key to be
  // absent.
  for (q.First(); !q.Eof(); q.Next())
    n[q.FieldByName(clave).AsString()] += q.FieldByName("CantAbonados").GetValue().ToDouble();
  q.Close();
  return n;
}

// The operator's traffic sheets per node (TRH3, trh4) and the interconnection levels.
constexpr TColumna<TFilaTRH3> kFilasTRH3[] = {
    {"idNodo", &TFilaTRH3::idNodo},
    {"CantTraficoOrigIXLD", &TFilaTRH3::CantTraficoOrigIXLD},
    {"CantTraficoTermIXLD", &TFilaTRH3::CantTraficoTermIXLD},
    {"CantTraficoOrigIXTM", &TFilaTRH3::CantTraficoOrigIXTM},
    {"CantTraficoTermIXTM", &TFilaTRH3::CantTraficoTermIXTM},
    {"CantTraficoOrigIXLE", &TFilaTRH3::CantTraficoOrigIXLE},
    {"CantTraficoTermIXLE", &TFilaTRH3::CantTraficoTermIXLE},
    {"CantTraficoOrigTRELMIK", &TFilaTRH3::CantTraficoOrigTRELMIK},
    {"CantTraficoTermTRELMIK", &TFilaTRH3::CantTraficoTermTRELMIK},
};
// Each entry ties a column name to the member LeerFila fills from it, so a new figure needs both
// the member in the row type and an entry here.
constexpr TColumna<TFilaTRH4> kFilasTRH4[] = {
    {"idNodo", &TFilaTRH4::idNodo},
    {"CantTraficoOrigTRELMIK", &TFilaTRH4::CantTraficoOrigTRELMIK},
    {"CantTraficoOrigZORVEL", &TFilaTRH4::CantTraficoOrigZORVEL},
    {"CantTraficoTermZORVEL", &TFilaTRH4::CantTraficoTermZORVEL},
    {"CantTraficoOrigIX", &TFilaTRH4::CantTraficoOrigIX},
    {"CantTraficoTermIX", &TFilaTRH4::CantTraficoTermIX},
};
constexpr TColumna<TNivelIX> kNivelesIX[] = {
    {"IdCentralIX", &TNivelIX::IdCentralIX},
    {"idCentral", &TNivelIX::idCentral},
    {"ClaseCentral", &TNivelIX::ClaseCentral},
    {"IdOperador", &TNivelIX::IdOperador},
    {"idRed", &TNivelIX::idRed},
};

// The model parameters of the traffic matrix and of the chain (qryParametros).
constexpr TColumna<TParametrosGeneracion> kParametrosGeneracion[] = {
    {"Alfa1", &TParametrosGeneracion::Alfa1},
    {"Beta1", &TParametrosGeneracion::Beta1},
    {"Alfa2", &TParametrosGeneracion::Alfa2},
    {"Beta2", &TParametrosGeneracion::Beta2},
    {"Alfa3", &TParametrosGeneracion::Alfa3},
    {"Beta3", &TParametrosGeneracion::Beta3},
    {"Alfa1_fm", &TParametrosGeneracion::Alfa1_fm},
    {"Beta1_fm", &TParametrosGeneracion::Beta1_fm},
    {"Alfa3_fm", &TParametrosGeneracion::Alfa3_fm},
    {"Beta3_fm", &TParametrosGeneracion::Beta3_fm},
    {"UmbralTrafLEPorAbon", &TParametrosGeneracion::UmbralTrafLEPorAbon},
    {"TrafOrigLECapitalVsResto", &TParametrosGeneracion::TrafOrigLECapitalVsResto},
};
// Read from the same qryParametros row as the generation parameters above, but into another
// structure: the matrix generation and the chain each take just the columns they use.
constexpr TColumna<TParametrosCadena> kParametrosCadena[] = {
    {"PerdidaRutasH", &TParametrosCadena::PerdidaRutasH},
    {"PerdidaRutasDirectasNoFinales", &TParametrosCadena::PerdidaRutasDirectasNoFinales},
    {"PerdidaRutasDirectasFinales", &TParametrosCadena::PerdidaRutasDirectasFinales},
    {"TiempoPromedioDuracIntentoLlam", &TParametrosCadena::TiempoPromedioDuracIntentoLlam},
    {"NumMensajesSenalPorIntento", &TParametrosCadena::NumMensajesSenalPorIntento},
    {"LongitudPromedioMensaje", &TParametrosCadena::LongitudPromedioMensaje},
    {"VelocidadCanal", &TParametrosCadena::VelocidadCanal},
    {"EficienciaMaximaEnlaceSenal", &TParametrosCadena::EficienciaMaximaEnlaceSenal},
};

// An InfoTRCX row: its exchange, and the signalling the chain computed for it.
constexpr TColumna<TCentral> kCentralesTRCX[] = {
    {"idCentral", &TCentral::idCentral},
    {"idOperador", &TCentral::idOperador},
    {"idRed", &TCentral::idRed},
};
// CalcularSenalizacion writes these columns and those of kCentralesTRCX into one appended row, so
// the two lists must not name the same column.
constexpr TColumna<TSenalizacion> kSenalizacion[] = {
    {"TrafSenalizacion", &TSenalizacion::TrafSenalizacion},
    {"E1Senalizacion", &TSenalizacion::E1Senalizacion},
    {"BHCA", &TSenalizacion::BHCA},
};

// The matrices every step needs; the message names the step that ran without them.
void Exigir(const std::unique_ptr<TMatriz>& m) {
  // A null pointer means that CrearMatrices has not run yet or that LiberarMatrices already has.
  // Throwing here keeps the steps from dereferencing it.
  if (!m) throw ECalculo("Las matrices de tráfico no han sido creadas.");
}

}  // namespace

// Gives each dataset its name and SQL and, where it maps to a table, the table and its key
// columns. The three modules are held by reference and must outlive this object. A dataset defined
// here through `def` also has to appear in the destructor's list.
TTRData::TTRData(TDefDataX& def, TCXData& cx, TIXData& ix) : def_(def), cx_(cx), ix_(ix) {
  DefinirConsultaModelo(def, Trafico, "Trafico",
                        "select * from Trafico where idProyecto=:idProyecto", "trafico",
                        kClavesPar);
  DefinirConsultaModelo(def, qryBlanqTrafico, "qryBlanqTrafico",
                        "delete from Trafico where idProyecto=:idProyecto");
  // A write dataset separate from Trafico, though both map to the same table: the generation and
  // the imports fill this one and leave the rows open in Trafico alone.
  DefinirEscritura(def, qryInsTrafico, "qryInsTrafico", "trafico", kClavesPar);
  DefinirConsultaModelo(def, qryTrafico, "qryTrafico",
                        "select * from trafico where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, Enrutamiento, "Enrutamiento",
                        "select * from Enrutamiento where idProyecto=:idProyecto", "enrutamiento",
                        kClavesPar);
  // Unique over the whole pair key: within a project, operator and network the dataset accepts one
  // route from a given origin node to a given destination node. Selecting the index also orders
  // the rows by that key.
  platform::IndexOptions unico;
  unico.Unique = true;
  Enrutamiento.AddIndex("PorPar", kClavesPar, unico);
  Enrutamiento.SetIndexName("PorPar");
  DefinirConsultaModelo(def, qryBlanqEnrutamiento, "qryBlanqEnrutamiento",
                        "delete from Enrutamiento where idProyecto=:idProyecto");
  DefinirEscritura(def, qryInsEnrutamiento, "qryInsEnrutamiento", "enrutamiento", kClavesPar);
  DefinirConsultaModelo(def, qryEnrutamiento, "qryEnrutamiento",
                        "select * from enrutamiento where idProyecto=:idProyecto");
  // Reads infoMT, the table where GuardarMatrices stores MatMT. GenerarEnrutamiento therefore
  // works from the last saved calculation, not from matrices still in memory.
  DefinirConsultaModelo(def, qryRelac, "qryRelac",
                        "select idCentralOrigen, idCentralDestino, CantTrafico from infoMT where "
                        "idProyecto=:idProyecto");
  DefinirConsultaModelo(def, TRH3, "TRH3", "select * from TRH3 where idProyecto=:idProyecto",
                        "trh3", kClavesNodo);
  DefinirConsultaModelo(def, qryTRH3, "qryTRH3", "select * from TRH3 where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, trH4, "trH4", "select * from TRH4 where idProyecto=:idProyecto",
                        "trh4", kClavesNodo);
  DefinirConsultaModelo(def, qryTRH4, "qryTRH4", "select * from TRH4 where idProyecto=:idProyecto");
  // Sums the subscribers in service of one operator's network, a row per locality. The alias
  // CantAbonados is the name that both Abonados and GenerarMatrizTrafico look up.
  DefinirConsultaModelo(def, CantAbonLoc, "CantAbonLoc",
                        "select idLocalidad, sum(CantAbonadosEnServicio) as CantAbonados from "
                        "centrales where idOperador=:idOperador and idRed=:idRed group by "
                        "idLocalidad");
  CantAbonLoc.AddIndex("idLocalidad", "idLocalidad");
  // The filter leaves a single network, so grouping by idRed gives one row at most, and none when
  // the network has no exchanges. Without the grouping, SQL would return a row with a null sum in
  // that case.
  DefinirConsultaModelo(def, CantAbonRedLE, "CantAbonRedLE",
                        "select idRed, sum(CantAbonadosEnServicio) as CantAbonados from centrales "
                        "where idOperador=:idOperador and idRed=:idRed group by idRed");
  DefinirConsultaModelo(def, InfoTRCX, "InfoTRCX",
                        "select * from InfoTRCX where idProyecto=:idProyecto", "InfoTRCX",
                        "idProyecto;idCentral");
  DefinirConsultaModelo(def, qryBlanqInfoTRCX, "qryBlanqInfoTRCX",
                        "delete from InfoTRCX where idProyecto=:idProyecto");
  DefinirEscritura(def, qryInsInfoTRCX, "qryInsInfoTRCX", "InfoTRCX", "idProyecto;idCentral");

  // The matrices that outlive a run, each with its table, its datasets and the column that takes
  // the cell value. The matrix is named by a pointer to member, not by its address, because
  // CrearMatrices replaces the objects on every run. MatRutas, MatDesborde and MatAuxiliar are not
  // listed, so their contents are gone once LiberarMatrices runs.
  guardados_ = {
      {{"infoMPP",
        &InfoMPP,
        &qryBlanqInfoMPP,
        &kbmMPP,
        {"InfoMPP", "qryBlanqInfoMPP", "kbmMPP"},
        "CantTrafico",
        -1},
       &TTRData::MatTrafico},
      {{"infoMT",
        &InfoMT,
        &qryBlanqInfoMT,
        &kbmMT,
        {"InfoMT", "qryBlanqInfoMT", "kbmMT"},
        "CantTrafico",
        -1},
       &TTRData::MatMT},
      {{"infoME",
        &InfoME,
        &qryBlanqInfoME,
        &kbmME,
        {"InfoME", "qryBlanqInfoME", "kbmME"},
        "CantTrafico",
        -1},
       &TTRData::MatME},
      {{"infoMEX",
        &InfoMEX,
        &qryBlanqInfoMEX,
        &kbmMEX,
        {"InfoMEX", "qryBlanqInfoMEX", "kbmMEX"},
        "CantTrafico",
        -1},
       &TTRData::MatMEX},
      {{"infoPORCIX",
        &InfoPORCIX,
        &qryBlanqInfoPORCIX,
        &kbmPORCIX,
        {"InfoPORCIX", "qryBlanqInfoPORCIX", "kbmPORCIX"},
        "Porcentaje",
        -1},
       &TTRData::MatPorcIX},
      {{"infoVZ",
        &InfoVZ,
        &qryBlanqInfoVZ,
        &kbmVZ,
        {"InfoVZ", "qryBlanqInfoVZ", "kbmVZ"},
        "Valor",
        -1},
       &TTRData::MatVarianzas},
      {{"infoCIRC",
        &InfoCIRC,
        &qryBlanqInfoCIRC,
        &kbmCIRC,
        {"InfoCIRC", "qryBlanqInfoCIRC", "kbmCIRC"},
        "Cantidad",
        -1},
       &TTRData::MatCircuitos},
      {{"InfoE1",
        &InfoE1,
        &qryBlanqInfoE1,
        &kbmE1,
        {"InfoE1", "qryBlanqInfoE1", "kbmE1"},
        "E1",
        -1},
       &TTRData::MatE1},
      {{"infoE1iX",
        &infoE1iX,
        &qryBlanqInfoE1IX,
        &kbmE1IX,
        {"infoE1iX", "qryBlanqInfoE1IX", "kbmE1IX"},
        "E1",
        1},
       &TTRData::MatE1IX},
  };
  // Defines the datasets of every saved matrix from the list itself, so a matrix added to
  // guardados_ needs no definition of its own here, only its place in the destructor.
  for (const TGuardado& g : guardados_) DefinirTablaParNodos(def, g.Tabla);

  // The order of the five queries matters: TotalesDeCentral receives them by position, not by
  // name.
  std::vector<TTotal> totales =
      TotalesDeCentral("infoMPP", {&TrafTotalMPPOrig, &TrafTotalMPPTerm, &TrafTotalMPPlocal,
                                   &TrafTotalMPPOrigIX, &TrafTotalMPPtermIX});
  // The ME totals take their IX sums from infoMEX, while the MPP ones stay within infoMPP. The
  // conditions on the exchange class test for null explicitly, because in SQL a null class
  // compared with `<>'IX'` is not true and the row would drop out of the sum. TrafTotalMPPLERed
  // reads the class from centrales through inner joins, so a pair with either end missing there is
  // not counted.
  totales.insert(
      totales.end(),
      {
          {&TrafTotalMEorig, "TrafTotalMEorig",
           SqlSumaPares("Traf", "CantTrafico", "infoME", kSumaOrigen)},
          {&TrafTotalMEterm, "TrafTotalMEterm",
           SqlSumaPares("Traf", "CantTrafico", "infoME", kSumaDestino)},
          {&TrafTotalMElocal, "TrafTotalMElocal",
           SqlSumaPares("Traf", "CantTrafico", "infoME", kSumaLocal)},
          {&TrafTotalMEorigIX, "TrafTotalMEorigIX",
           SqlSumaPares("Traf", "CantTrafico", "infoMEX", kSumaOrigen)},
          {&TrafTotalMEtermIX, "TrafTotalMEtermIX",
           SqlSumaPares("Traf", "CantTrafico", "infoMEX", kSumaDestino)},
          {&E1Totales, "E1Totales", SqlSumaPares("E1", "E1", "InfoE1", kSumaSinLocal)},
          {&E1ixTotales, "E1ixTotales", SqlSumaPares("E1", "E1", "infoE1iX", kSumaOrigen)},
          {&E1TotalesIX, "E1TotalesIX",
           SqlSumaPares("E1", "E1", "InfoE1", kSumaSinLocal, "Destino")},
          {&TrafTotalMPPRedOrigIX, "TrafTotalMPPRedOrigIX",
           SqlSumaPares("Traf", "CantTrafico", "infoMPP", "", "Destino")},
          {&TrafTotalMPPRedTermIX, "TrafTotalMPPRedTermIX",
           SqlSumaPares("Traf", "CantTrafico", "infoMPP", "", "Origen")},
          {&TrafTotalMPPLocalRed, "TrafTotalMPPLocalRed",
           SqlSumaPares("Traf", "CantTrafico", "infoMPP",
                        "i.idLocalidadOrigen=i.idLocalidadDestino and (i.ClaseCentralOrigen is "
                        "null or i.ClaseCentralOrigen<>'IX') and (i.ClaseCentralDestino is null or "
                        "i.ClaseCentralDestino<>'IX')")},
          {&TrafTotalMPPLERed, "TrafTotalMPPLERed",
           "select sum(i.CantTrafico) as Traf from infoMPP i inner join centrales co on "
           "(co.idOperador=i.idOperador and co.idRed=i.idRed and co.idCentral=i.idCentralOrigen) "
           "inner join centrales cd on (cd.idOperador=i.idOperador and cd.idRed=i.idRed and "
           "cd.idCentral=i.idCentralDestino) where i.idProyecto=:idProyecto and "
           "i.idLocalidadOrigen<>i.idLocalidadDestino and (co.ClaseCentral is null or "
           "co.ClaseCentral<>'IX') and (cd.ClaseCentral is null or cd.ClaseCentral<>'IX')"},
      });
  DefinirTotales(def, totales);
  // Kept for ConsultarTotal, which finds a total by its name. The local list must not be read
  // after the move.
  totales_ = std::move(totales);

  // The flag tells the row table (true) from the column table (false). NodosDeFilas and
  // NodosDeColumnas must read each table back with the same flag used here.
  DefinirTablaNodos(kbmFilas, true);
  DefinirTablaNodos(kbmColumnas, false);
}

// Hands back to `def_` each dataset that the constructor defined through it, so TDefDataX must
// still be alive when this module goes. kbmFilas and kbmColumnas are absent because they were
// defined without `def`.
TTRData::~TTRData() {
  for (platform::ClientQuery* q : {&Trafico,
                                   &qryBlanqTrafico,
                                   &qryInsTrafico,
                                   &qryTrafico,
                                   &Enrutamiento,
                                   &qryBlanqEnrutamiento,
                                   &qryInsEnrutamiento,
                                   &qryEnrutamiento,
                                   &qryRelac,
                                   &TRH3,
                                   &qryTRH3,
                                   &trH4,
                                   &qryTRH4,
                                   &CantAbonLoc,
                                   &CantAbonRedLE,
                                   &InfoTRCX,
                                   &qryBlanqInfoTRCX,
                                   &qryInsInfoTRCX,
                                   &InfoMPP,
                                   &qryBlanqInfoMPP,
                                   &kbmMPP,
                                   &InfoMT,
                                   &qryBlanqInfoMT,
                                   &kbmMT,
                                   &InfoME,
                                   &qryBlanqInfoME,
                                   &kbmME,
                                   &InfoMEX,
                                   &qryBlanqInfoMEX,
                                   &kbmMEX,
                                   &InfoPORCIX,
                                   &qryBlanqInfoPORCIX,
                                   &kbmPORCIX,
                                   &InfoVZ,
                                   &qryBlanqInfoVZ,
                                   &kbmVZ,
                                   &InfoCIRC,
                                   &qryBlanqInfoCIRC,
                                   &kbmCIRC,
                                   &InfoE1,
                                   &qryBlanqInfoE1,
                                   &kbmE1,
                                   &infoE1iX,
                                   &qryBlanqInfoE1IX,
                                   &kbmE1IX,
                                   &TrafTotalMPPOrig,
                                   &TrafTotalMPPTerm,
                                   &TrafTotalMPPlocal,
                                   &TrafTotalMPPOrigIX,
                                   &TrafTotalMPPtermIX,
                                   &TrafTotalMEorig,
                                   &TrafTotalMEterm,
                                   &TrafTotalMElocal,
                                   &TrafTotalMEorigIX,
                                   &TrafTotalMEtermIX,
                                   &E1Totales,
                                   &E1ixTotales,
                                   &E1TotalesIX,
                                   &TrafTotalMPPRedOrigIX,
                                   &TrafTotalMPPRedTermIX,
                                   &TrafTotalMPPLocalRed,
                                   &TrafTotalMPPLERed})
    def_.Soltar(*q);
}

// ---- totals -------------------------------------------------------------------------------

TRespuestaTotal TTRData::ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                        const std::optional<std::string>& idCentral) {
  // The qualifier is needed: inside the class the plain name finds this member, which does not
  // take the list of totals. The same holds for the other `client::` calls below that share a name
  // with a method.
  return client::ConsultarTotal(totales_, nombre, idProyecto, idCentral);
}

// ---- the imports --------------------------------------------------------------------------

platform::ClientQuery& TTRData::AbrirEscrituraTrafico() {
  // The caller receives this module's own dataset, the one GenerarMatrizTrafico also writes
  // through. An import must be done with it before a generation starts.
  AbrirEscritura(qryInsTrafico);
  return qryInsTrafico;
}

// Shared in the same way with GenerarEnrutamiento, which replaces the project's routes through
// this dataset.
platform::ClientQuery& TTRData::AbrirEscrituraEnrutamiento() {
  AbrirEscritura(qryInsEnrutamiento);
  return qryInsEnrutamiento;
}

// Opens the sheet through the dataset mapped to its table and keys. GenerarMatrizTrafico reads the
// same table through qryTRH3, so it works from the rows stored in the database and leaves this
// dataset's position and state untouched.
platform::ClientQuery& TTRData::AbrirTRH3(std::int32_t idProyecto) {
  AbrirConProyecto(TRH3, idProyecto);
  return TRH3;
}

platform::ClientQuery& TTRData::AbrirTRH4(std::int32_t idProyecto) {
  AbrirConProyecto(trH4, idProyecto);
  return trH4;
}

// Runs on CantAbonLoc, which GenerarMatrizTrafico also uses. Both close it when they finish, and
// both close it first if they find it open.
std::map<std::string, long double> TTRData::AbonadosPorLocalidad(std::int32_t idOperador,
                                                                 std::int32_t idRed) {
  return Abonados(CantAbonLoc, idOperador, idRed, "idLocalidad");
}

// The map holds one entry at most, keyed by the network number as text: network 3 with exchanges
// of 400 and 250 subscribers in service gives 650 under "3". A network without exchanges gives an
// empty map.
std::map<std::string, long double> TTRData::AbonadosDeRed(std::int32_t idOperador,
                                                          std::int32_t idRed) {
  return Abonados(CantAbonRedLE, idOperador, idRed, "idRed");
}

// ---- process 2 ----------------------------------------------------------------------------

void TTRData::GenerarMatrizTrafico(std::int32_t idProyecto) {
  // Gathers nodes, sheets, subscribers and parameters into one input, computes the matrix in
  // memory and replaces the project's traffic with its non-zero cells. The project is a parameter,
  // but operator and network are the current ones of `def_`, so the caller must have selected them
  // beforehand.
  TCXData& cx = cx_;
  const std::int32_t operador = def_.OperadorActual;
  const std::int32_t red = def_.RedActual;

  TEntradaGeneracion e;
  // One node list fills both tables, so row k and column k are the same node and the matrix is
  // square. The position in the list fixes the number: element 0 is row and column 1.
  e.Nodos = client::NumerarNodos(cx.ListaCentrales());
  LlenarTablaNodos(kbmFilas, e.Nodos, idProyecto);
  LlenarTablaNodos(kbmColumnas, e.Nodos, idProyecto);
  // These members are shared with the chain and the node lookups, which from here on see this
  // numbering until NumerarNodos sets another.
  NumFilas = NumColumnas = static_cast<int>(e.Nodos.size());
  proyecto_ = idProyecto;

  AbrirConProyecto(qryTRH3, idProyecto);
  for (qryTRH3.First(); !qryTRH3.Eof(); qryTRH3.Next())
    e.TRH3.push_back(LeerFila<TFilaTRH3>(qryTRH3, kFilasTRH3));
  qryTRH3.Close();
  AbrirConProyecto(qryTRH4, idProyecto);
  for (qryTRH4.First(); !qryTRH4.Eof(); qryTRH4.Next())
    e.TRH4.push_back(LeerFila<TFilaTRH4>(qryTRH4, kFilasTRH4));
  qryTRH4.Close();
  // CantAbonLoc may still be open from elsewhere, and its old rows would belong to another
  // operator or network.
  if (CantAbonLoc.Active()) CantAbonLoc.Close();
  CantAbonLoc.ParamByName("idOperador").SetAsInteger(operador);
  CantAbonLoc.ParamByName("idRed").SetAsInteger(red);
  CantAbonLoc.Open();
  for (CantAbonLoc.First(); !CantAbonLoc.Eof(); CantAbonLoc.Next())
    e.AbonadosLocalidad[Texto(CantAbonLoc, "idLocalidad")] += Numero(CantAbonLoc, "CantAbonados");
  CantAbonLoc.Close();

  // The parameter query belongs to `def_`, so it is opened only if needed and left open, unlike
  // this module's own queries. The values come from whatever row it stands on.
  if (!def_.qryParametros.Active()) def_.qryParametros.Open();
  e.Parametros = LeerFila<TParametrosGeneracion>(def_.qryParametros, kParametrosGeneracion);

  // Computed in full before the delete query is even prepared, so a calculation that throws leaves
  // the stored traffic as it was.
  const TMatriz matriz = client::GenerarMatrizTrafico(e);

  ProyectoDe(qryBlanqTrafico, idProyecto);
  platform::ClientQuery& w = qryInsTrafico;
  const int n = static_cast<int>(e.Nodos.size());
  // The cells of some traffic, columns outside and rows inside: `c` and `r` the next to look at.
  int c = 1;
  int r = 1;
  // The callback is a generator: each call fills one row and returns true, and false ends the
  // insert. With n = 2 and traffic only in (c=1, r=2) and (c=2, r=1), the first call skips (1,1),
  // fills (1,2) and leaves r at 3; the second finds column 1 finished, moves to c=2, r=1 and fills
  // it; the third finds (2,2) empty and returns false.
  InsertarConBlanqueo(w, qryBlanqTrafico, [&](std::vector<platform::Value>& fila) {
    // The row goes back to 1 in the step of the outer loop, not at the start of the inner one.
    // Otherwise a call that resumes in the middle of a column would start that column again and
    // repeat its rows.
    for (; c <= n; ++c, r = 1) {
      for (; r <= n; ++r) {
        const double t = matriz.Leer(c, r);
        // A pair without traffic gets no row, so in the table a missing pair stands for zero. The
        // test looks at the value before rounding.
        if (t == 0) continue;
        // The matrix row is the origin and the column the destination. Numbers start at 1 and the
        // vector at 0, hence the subtraction.
        const TNodo& o = e.Nodos[static_cast<std::size_t>(r - 1)];
        const TNodo& d = e.Nodos[static_cast<std::size_t>(c - 1)];
        // Values are placed by column name through Campo, so the order of the calls below does not
        // depend on the order of the table's columns.
        const auto poner = [&](const char* campo, platform::Value v) {
          fila[Campo(w, campo)] = std::move(v);
        };
        poner("idProyecto", idProyecto);
        poner("idOperador", operador);
        poner("idRed", red);
        poner("idNodoOrigen", o.idNodo);
        poner("idCentralOrigen", o.idCentral);
        poner("idLocalidadOrigen", o.idLocalidad);
        poner("ClaseCentralOrigen", o.ClaseCentral);
        poner("idNodoDestino", d.idNodo);
        poner("idCentralDestino", d.idCentral);
        poner("idLocalidadDestino", d.idLocalidad);
        poner("ClaseCentralDestino", d.ClaseCentral);
        poner("CantTrafico", common::Redondear(t, 2));
        // The position has to advance before returning; otherwise the next call would find the
        // same cell again and the insert would not end.
        ++r;
        return true;
      }
    }
    return false;
  });
}

void TTRData::GenerarEnrutamiento(std::int32_t idProyecto) {
  // Routes come from the exchanges, the interconnection levels, two thresholds and the MT traffic
  // of the last saved calculation. CalcularTrafico in turn loads the routes stored here, so each
  // process sees the other's new results only when it is run again.
  TEntradaRutas e;
  e.idProyecto = idProyecto;
  e.Centrales = cx_.ListaCentrales();
  e.UmbralRutaH = ParametroModelo(def_, "UmbralRutaH");
  e.UmbralRutaD = ParametroModelo(def_, "UmbralRutaD");

  // The dataset belongs to the interconnection module; it is only borrowed for this loop and
  // closed straight after it.
  platform::ClientQuery& niveles = ix_.AbrirNivelesIX(idProyecto);
  for (niveles.First(); !niveles.Eof(); niveles.Next())
    e.Niveles.push_back(LeerFila<TNivelIX>(niveles, kNivelesIX));
  niveles.Close();
  // A row per pair of nodes: read as they arrive, none held.
  LeerConProyecto(qryRelac, idProyecto, {"idCentralOrigen", "idCentralDestino", "CantTrafico"},
                  [&](std::vector<platform::Value>& fila) {
                    // The exchange codes are moved out of the row, which is not read again after
                    // this call. Origin and destination together form the key, in that order, so A
                    // to B and B to A are separate entries.
                    e.TraficoMT.emplace(std::make_pair(std::move(fila[0]).ToString(),
                                                       std::move(fila[1]).ToString()),
                                        Numero(fila[2]));
                  });

  // The whole list exists before the stored routes are replaced, and it must stay alive and
  // unchanged while the callback below walks it by index.
  const std::vector<TFilaRuta> rutas = GenerarRutas(e);
  ProyectoDe(qryBlanqEnrutamiento, idProyecto);
  platform::ClientQuery& w = qryInsEnrutamiento;
  std::size_t siguiente = 0;
  InsertarConBlanqueo(w, qryBlanqEnrutamiento, [&](std::vector<platform::Value>& fila) {
    // Checked before the access, so an empty list ends the insert at the first call without a row
    // being read.
    if (siguiente == rutas.size()) return false;
    const TFilaRuta& r = rutas[siguiente++];
    // An empty text goes in as a Value without content instead of a zero-length string, so a route
    // lacking, say, an exchange class can be told apart from one with text.
    const auto texto = [&](const char* campo, const std::string& v) {
      fila[Campo(w, campo)] = v.empty() ? platform::Value() : platform::Value(v);
    };
    fila[Campo(w, "idProyecto")] = r.idProyecto;
    fila[Campo(w, "IdOperador")] = r.idOperador;
    fila[Campo(w, "idRed")] = r.idRed;
    fila[Campo(w, "idNodoOrigen")] = r.idNodoOrigen;
    fila[Campo(w, "idNodoDestino")] = r.idNodoDestino;
    texto("IdCentralOrigen", r.IdCentralOrigen);
    texto("IdCentralDestino", r.IdCentralDestino);
    texto("TipoRuta", r.TipoRuta);
    texto("ClaseCentralOrigen", r.ClaseCentralOrigen);
    texto("ClaseCentralDestino", r.ClaseCentralDestino);
    fila[Campo(w, "idRuta")] = r.idRuta;
    return true;
  });
}

// Runs the whole chain: numbers the nodes, sizes the matrices, loads the stored traffic and
// routes, computes and saves. The order of the steps is fixed by what they read: the means need
// MT, the circuits need the means, the variances need the circuits, Wilkinson needs variances and
// overflow, and E1 needs the circuits after Wilkinson together with the IX percentages. The
// operator and network given here are used for saving only.
void TTRData::CalcularTrafico(std::int32_t idProyecto, std::int32_t idOperador,
                              std::int32_t idRed) {
  TCursorEspera cursor;
  NumerarNodos(idProyecto);
  // Without nodes there is nothing to size, so the run stops before any matrix is created and no
  // cleanup is needed.
  if (NumColumnas < 1 || NumFilas < 1) throw ECalculo(kMsgSinDatosTrafico);
  CrearMatrices(NumColumnas, NumFilas);
  try {
    // Both loads place values by node number, so they depend on the tables filled by NumerarNodos
    // and on the matrices just created.
    CargarTrafico(idProyecto);
    cx_.AbrirRelacCentrales(idProyecto);
    CargarRutas(idProyecto);
    Progreso("MT - Tráfico entre centrales");
    CalcularMT(NumFilas, NumColumnas);
    Progreso("Completando enrutamientos");
    Progreso("Medias");
    CalcularMedias(NumFilas, NumColumnas);
    Progreso("Porc Trafico IX");
    CalcularPorcTraficoIX(NumFilas, NumColumnas);
    Progreso("Circuitos en rutas D y H");
    CalcularCircuitos(NumFilas, NumColumnas);
    Progreso("Matriz de Varianzas");
    CalcularVarianzas(NumFilas, NumColumnas);
    Progreso("Wilkinson");
    // Takes MatCircuitos as its output, like CalcularCircuitos before it. Moving CalcularE1 ahead
    // of this step would derive the E1 figures from circuits that are not final.
    AplicarWilkinson(NumFilas);
    Progreso("E1");
    CalcularE1(NumFilas, NumColumnas);
    // Besides computing, this leaves qryInsInfoTRCX open with its rows unsaved; GuardarMatrices
    // picks them up from there.
    CalcularSenalizacion(NumFilas, NumColumnas);
  } catch (...) {
    // A failed step must leave neither matrices nor signalling rows behind: if qryInsInfoTRCX
    // stayed open, a later GuardarMatrices would take its rows for current ones. The exception
    // then goes on to the caller.
    LiberarMatrices();
    if (qryInsInfoTRCX.Active()) qryInsInfoTRCX.Close();
    throw;
  }
  // Outside the try block on purpose of ownership: GuardarMatrices frees the matrices and closes
  // the signalling dataset by itself, whether it succeeds or throws.
  GuardarMatrices(idProyecto, idOperador, NumColumnas, NumFilas, idRed);
  // Clears the progress text after a successful run. When a step throws this is not reached, so
  // the row keeps the name of the step that failed.
  Progreso("");
}

// ---- the chain's pieces -------------------------------------------------------------------

void TTRData::NumerarNodos(std::int32_t idProyecto) {
  // Uses the order of NodosPorNumLinea, whereas GenerarMatrizTrafico numbers the exchange list
  // directly. A node's number is therefore only meaningful together with the numbering in force;
  // the stored tables identify nodes by their codes.
  NumerarNodos(idProyecto, NodosPorNumLinea(cx_));
}

// Sets the state the rest of the chain relies on: both node tables, the two sizes and the project.
// It must come before CrearMatrices, since the matrices are addressed by these numbers;
// renumbering while they hold data would make their cells refer to other nodes.
void TTRData::NumerarNodos(std::int32_t idProyecto, const std::vector<TNodo>& nodos) {
  LlenarTablaNodos(kbmFilas, nodos, idProyecto);
  LlenarTablaNodos(kbmColumnas, nodos, idProyecto);
  NumFilas = NumColumnas = static_cast<int>(nodos.size());
  proyecto_ = idProyecto;
}

namespace {

// The twelve matrices of the chain.
constexpr std::unique_ptr<TMatriz> TTRData::*kMatrices[] = {
    &TTRData::MatTrafico,   &TTRData::MatRutas,    &TTRData::MatMT,     &TTRData::MatME,
    &TTRData::MatMEX,       &TTRData::MatDesborde, &TTRData::MatPorcIX, &TTRData::MatCircuitos,
    &TTRData::MatVarianzas, &TTRData::MatE1,       &TTRData::MatE1IX,   &TTRData::MatAuxiliar};

}  // namespace

// Columns come first, as in TMatriz::Leer(c, r). Assigning a new matrix destroys the one held
// before, so calling this again discards any earlier results, and references taken to the old
// matrices become invalid.
void TTRData::CrearMatrices(int numColumnas, int numFilas) {
  for (auto m : kMatrices) this->*m = std::make_unique<TMatriz>(numColumnas, numFilas);
}

// Can be called repeatedly, since resetting an empty pointer does nothing. Afterwards every step
// throws ECalculo until CrearMatrices runs again.
void TTRData::LiberarMatrices() {
  for (auto m : kMatrices) (this->*m).reset();
}

// Asks for the full set even when a step uses two or three, because the matrices are created and
// freed together: one missing means the run is not set up.
void TTRData::ExigirMatrices() const {
  for (auto m : kMatrices) Exigir(this->*m);
}

// Needs only its own matrix. The cells it returns are those VolcarMatriz reports; CalcularTrafico
// ignores them and works from the matrix.
TCeldas TTRData::CargarTrafico(std::int32_t idProyecto) {
  Exigir(MatTrafico);
  return VolcarMatriz(qryTrafico, idProyecto, kbmFilas, kbmColumnas, "CantTrafico", *MatTrafico);
}

// Loads the routes into MatRutas, which the means, circuits and variances read later. Routes
// changed in the database after this call do not reach the current run.
TCeldas TTRData::CargarRutas(std::int32_t idProyecto) {
  Exigir(MatRutas);
  return CargarRutasDe(qryEnrutamiento, idProyecto, kbmFilas, kbmColumnas, *MatRutas);
}

// Rebuilds the node description from both tables on each call, so it follows a renumbering at
// once. The cost is paid on every call, which matters to anyone calling the lookups below inside a
// loop.
TNodosCadena TTRData::Nodos(int numFilas, int numColumnas) {
  return NodosDeTablas(kbmFilas, kbmColumnas, cx_, numFilas, numColumnas);
}

// Read again for each step that needs it, from the current row of the shared query. Moving that
// query to another row during a run would mix two sets of parameters.
TParametrosCadena TTRData::Parametros() {
  if (!def_.qryParametros.Active()) def_.qryParametros.Open();
  return LeerFila<TParametrosCadena>(def_.qryParametros, kParametrosCadena);
}

// The chain's steps share one shape: check the matrices, build the nodes, call the free function
// of the same name. The matrices read come first and those filled come last.
void TTRData::CalcularMT(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularMT(Nodos(numFilas, numColumnas), *MatTrafico, *MatMT);
}

// Fills three matrices in one pass: ME, MEX and the overflow that AplicarWilkinson uses later. Of
// the parameters it takes only the loss of the H routes.
void TTRData::CalcularMedias(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularMedias(Nodos(numFilas, numColumnas), *MatTrafico, *MatMT, *MatRutas,
                         Parametros().PerdidaRutasH, *MatME, *MatMEX, *MatDesborde);
}

void TTRData::CalcularPorcTraficoIX(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularPorcTraficoIX(Nodos(numFilas, numColumnas), *MatME, *MatMEX, *MatPorcIX);
}

void TTRData::CalcularCircuitos(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularCircuitos(Nodos(numFilas, numColumnas), *MatRutas, *MatME, Parametros(),
                            *MatCircuitos);
}

void TTRData::CalcularVarianzas(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularVarianzas(Nodos(numFilas, numColumnas), *MatMT, *MatCircuitos, *MatRutas,
                            *MatVarianzas);
}

// Receives only the number of rows; the columns come from the member, so NumerarNodos must have
// run with the size the matrices were created with.
void TTRData::AplicarWilkinson(int numFilas) {
  ExigirMatrices();
  client::AplicarWilkinson(Nodos(numFilas, NumColumnas), *MatME, *MatVarianzas, *MatDesborde,
                           Parametros(), *MatCircuitos);
}

void TTRData::CalcularE1(int numFilas, int numColumnas) {
  ExigirMatrices();
  client::CalcularE1(Nodos(numFilas, numColumnas), *MatCircuitos, *MatPorcIX, *MatE1, *MatE1IX);
}

// Computes the signalling per exchange and leaves it as rows in qryInsInfoTRCX, not yet saved. It
// relies on proyecto_, set by the numbering, instead of receiving the project.
void TTRData::CalcularSenalizacion(int numFilas, int numColumnas) {
  ExigirMatrices();
  const std::vector<TSenalizacion> senales =
      client::CalcularSenalizacion(Nodos(numFilas, numColumnas), *MatTrafico, *MatME, Parametros());
  // The map points into `senales`, which must therefore stay unchanged until the loop ends. If an
  // exchange code came twice, the first entry would stay.
  std::unordered_map<std::string, const TSenalizacion*> porCentral;
  for (const TSenalizacion& s : senales) porCentral.emplace(s.idCentral, &s);

  // Prepares the delete query now; it runs only if GuardarMatrices includes it in the save.
  ProyectoDe(qryBlanqInfoTRCX, proyecto_);
  platform::ClientQuery& w = qryInsInfoTRCX;
  AbrirEscritura(w);
  std::unordered_map<std::string, bool> hechas;
  // An exchange the chain left out has no signalling.
  const TSenalizacion sinSenal;
  for (const TCentral& c : cx_.ListaCentrales()) {
    // IX exchanges are skipped, and so is a code already seen, because the table's key allows one
    // row per project and exchange: a list A, B, A gives two rows. The emplace both tests and
    // records the code.
    if (c.ClaseCentral == kClaseIX || !hechas.emplace(c.idCentral, true).second) continue;
    const auto s = porCentral.find(c.idCentral);
    w.Append();
    Asignar(w, {{"idProyecto", proyecto_}});
    AsignarColumnas(w, c, kCentralesTRCX);
    AsignarColumnas(w, s == porCentral.end() ? sinSenal : *s->second, kSenalizacion);
    w.Post();
  }
}

void TTRData::GuardarMatrices(std::int32_t idProyecto, std::int32_t idOperador, int numColumnas,
                              int numFilas, std::int32_t idRed) {
  // Frees the matrices on every way out, including the throw of ExigirMatrices. Locals are
  // destroyed in reverse order, so `cerrar` acts before `liberar`.
  struct Liberar {
    TTRData& tr;
    ~Liberar() { tr.LiberarMatrices(); }
  } liberar{*this};
  CerrarAlSalir cerrar{&qryInsInfoTRCX};
  ExigirMatrices();
  std::vector<std::pair<const TTablaParNodos*, const TMatriz*>> tablas;
  // These are plain pointers to the list entries and the matrices. They stay valid because the
  // matrices are freed only when this function ends, after the save.
  for (const TGuardado& g : guardados_) tablas.emplace_back(&g.Tabla, (this->*g.Matriz).get());
  // The signalling the chain computed goes with the matrices.
  std::vector<platform::ClientQuery::RowSource> senalizacion;
  std::vector<const platform::ClientQuery*> blanqueo;
  // The open dataset is the sign that signalling was computed. If it is closed, InfoTRCX is
  // neither emptied nor written, so saving matrices alone keeps the signalling already stored.
  if (qryInsInfoTRCX.Active()) {
    // The rows and the delete query go in together: the rows alone would meet the keys of the
    // previous run, and the delete alone would lose the stored signalling.
    senalizacion.push_back(FilasRetenidas(qryInsInfoTRCX));
    blanqueo.push_back(&qryBlanqInfoTRCX);
  }
  client::GuardarMatrices(tablas, kbmFilas, kbmColumnas, numFilas, numColumnas, idProyecto,
                          idOperador, idRed, senalizacion, blanqueo);
}

// ---- node lookups -------------------------------------------------------------------------

std::string TTRData::ClaseDeFila(int fila) {
  // This lookup and the ones after it work with the sizes of the last numbering, whether it came
  // from NumerarNodos or from GenerarMatrizTrafico. They use the node tables and not the matrices,
  // so they still answer after LiberarMatrices.
  return client::ClaseDeFila(Nodos(NumFilas, NumColumnas), fila);
}

std::string TTRData::ClaseDeColumna(int columna) {
  return client::ClaseDeColumna(Nodos(NumFilas, NumColumnas), columna);
}

std::string TTRData::CentralDeFila(int fila) {
  return client::CentralDeFila(Nodos(NumFilas, NumColumnas), fila);
}

int TTRData::FilaSuperior(int fila) {
  return client::FilaSuperior(Nodos(NumFilas, NumColumnas), fila);
}

int TTRData::ColumnaSuperior(int columna) {
  return client::ColumnaSuperior(Nodos(NumFilas, NumColumnas), columna);
}

// The column comes before the row, the order TMatriz uses. Both are plain integers, so the
// compiler would not notice them swapped.
std::pair<int, int> TTRData::SuperioresDe(int columna, int fila) {
  return client::SuperioresDe(Nodos(NumFilas, NumColumnas), columna, fila);
}

// Returns a copy read from the table, so changing the result does not alter the numbering.
std::vector<TNodo> TTRData::NodosDeFilas() {
  return LeerTablaNodos(kbmFilas, true);
}

std::vector<TNodo> TTRData::NodosDeColumnas() {
  return LeerTablaNodos(kbmColumnas, false);
}

}  // namespace client
