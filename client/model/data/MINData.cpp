// The minutes module's datasets and the thin layer of its steps.
#include "client/model/data/MINData.h"

#include <map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/CadenaTrafico.h"
#include "client/model/core/traffic/DistribucionMinutos.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/Progreso.h"
#include "client/model/data/TRData.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// CrearMatrices, LiberarMatrices and ExigirMatrices all walk this list, so a matrix added to the
// class must be entered here to be created, checked and freed with the others.
constexpr std::unique_ptr<TMatriz> TMINData::*kMatrices[] = {
    &TMINData::MatMinutos, &TMINData::MatRutas, &TMINData::MatMT,
    &TMINData::MatME,      &TMINData::MatMEX,   &TMINData::MatDesborde};

// Counts the pairs that have the exchange at either end and leaves out its internal traffic. With
// both parameters set to A, the rows A-B 10, B-A 5 and A-A 3 add up to 15.
constexpr const char* kEntreCentrales =
    "i.idCentralOrigen<>i.idCentralDestino and (i.idCentralOrigen=:idCentral1 or "
    "i.idCentralDestino=:idCentral2)";

// The operator's minutes of MnH1.
constexpr TColumna<TMinutosOperador> kMinutosOperador[] = {
    {"IXsaliente", &TMinutosOperador::IXsaliente},
    {"IXentrante", &TMinutosOperador::IXentrante},
    {"TRELMIK", &TMinutosOperador::TRELMIK},
    {"ZORVEL", &TMinutosOperador::ZORVEL},
};

}  // namespace

TMINData::TMINData(TDefDataX& def, TCXData& cx) : def_(def), cx_(cx) {
  DefinirConsultaModelo(def, MnH1, "MnH1", "select * from MnH1 where idProyecto=:idProyecto",
                        "MnH1", "idProyecto;idOperador;idRed");
  MnH1.AddIndex("PorRed", "idProyecto;idOperador;idRed");
  MnH1.SetIndexName("PorRed");
  // qryTrafico reads the infoMIN rows that GenerarInfoMIN writes, and qryInfoMPP reads the traffic
  // those rows are derived from.
  DefinirConsultaModelo(def, qryTrafico, "qryTrafico",
                        "select * from infoMIN where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, qryInfoMPP, "qryInfoMPP",
                        "select * from infoMPP where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, qryEnrutamiento, "qryEnrutamiento",
                        "select * from enrutamiento where idProyecto=:idProyecto");
  // infoMIN is kept apart from guardados_ because no matrix is saved into it: GenerarInfoMIN fills
  // it row by row.
  DefinirTablaParNodos(def, {"infoMIN",
                             &InfoMIN,
                             &qryBlanqInfoMIN,
                             &qryInsInfoMIN,
                             {"InfoMIN", "qryBlanqInfoMIN", "qryInsInfoMIN"},
                             "CantTrafico",
                             -1});
  // Ties each result table to the matrix stored in it, and GuardarMatrices follows this list.
  // MatMinutos, MatRutas and MatDesborde are not in it, so they serve the calculation and are
  // never written. The entries hold addresses of this object's own datasets.
  guardados_ = {
      {{"infoMTMIN",
        &InfoMTMIN,
        &qryBlanqInfoMTMIN,
        &kbmMTMIN,
        {"InfoMTMIN", "qryBlanqInfoMTMIN", "kbmMTMIN"},
        "CantTrafico",
        -1},
       &TMINData::MatMT},
      {{"infoMEMIN",
        &InfoMEMIN,
        &qryBlanqInfoMEMIN,
        &kbmMEMIN,
        {"InfoMEMIN", "qryBlanqInfoMEMIN", "kbmMEMIN"},
        "CantTrafico",
        -1},
       &TMINData::MatME},
      {{"infoMEXMIN",
        &InfoMEXMIN,
        &qryBlanqInfoMEXMIN,
        &kbmMEXMIN,
        {"InfoMEXMIN", "qryBlanqInfoMEXMIN", "kbmMEXMIN"},
        "CantTrafico",
        -1},
       &TMINData::MatMEX},
  };
  for (const auto& [tabla, matriz] : guardados_) DefinirTablaParNodos(def, tabla);

  // The five totals over infoMIN come from the shared helper and the others are added by hand. The
  // two ending in IX use the ordinary origin and destination conditions, because infoMEXMIN is
  // itself the interconnection table.
  std::vector<TTotal> totales =
      TotalesDeCentral("infoMIN", {&TrafTotalMPPOrig, &TrafTotalMPPTerm, &TrafTotalMPPlocal,
                                   &TrafTotalMPPOrigIX, &TrafTotalMPPtermIX});
  totales.insert(totales.end(),
                 {
                     {&MEMINtotales, "MEMINtotales",
                      SqlSumaPares("CantMinutos", "CantTrafico", "infoMEMIN", kEntreCentrales)},
                     {&MEXMINTotales, "MEXMINTotales",
                      SqlSumaPares("CantMinutos", "CantTrafico", "infoMEXMIN", kEntreCentrales)},
                     {&MinTotalMEorig, "MinTotalMEorig",
                      SqlSumaPares("Traf", "CantTrafico", "infoMEMIN", kSumaOrigen)},
                     {&MinTotalMEterm, "MinTotalMEterm",
                      SqlSumaPares("Traf", "CantTrafico", "infoMEMIN", kSumaDestino)},
                     {&MinTotalMElocal, "MinTotalMElocal",
                      SqlSumaPares("Traf", "CantTrafico", "infoMEMIN", kSumaLocal)},
                     {&MinTotalMEOrigIX, "MinTotalMEOrigIX",
                      SqlSumaPares("Traf", "CantTrafico", "infoMEXMIN", kSumaOrigen)},
                     {&MinTotalMETermIX, "MinTotalMETermIX",
                      SqlSumaPares("Traf", "CantTrafico", "infoMEXMIN", kSumaDestino)},
                 });
  // The definitions must be made before the move, which empties the local list. ConsultarTotal
  // later searches totales_ by the names given here.
  DefinirTotales(def, totales);
  totales_ = std::move(totales);

  // The flag tells the row table from the column table. NodosDeFilas and NodosDeColumnas must read
  // them back with the same values.
  DefinirTablaNodos(kbmFilas, true);
  DefinirTablaNodos(kbmColumnas, false);
}

// Returns the datasets defined against the shared data module, which must still exist. The node
// tables kbmFilas and kbmColumnas were defined without it and are therefore not listed.
TMINData::~TMINData() {
  for (platform::ClientQuery* q : {&MnH1,
                                   &InfoMIN,
                                   &qryTrafico,
                                   &qryInfoMPP,
                                   &qryEnrutamiento,
                                   &qryBlanqInfoMIN,
                                   &qryInsInfoMIN,
                                   &InfoMTMIN,
                                   &qryBlanqInfoMTMIN,
                                   &kbmMTMIN,
                                   &InfoMEMIN,
                                   &qryBlanqInfoMEMIN,
                                   &kbmMEMIN,
                                   &InfoMEXMIN,
                                   &qryBlanqInfoMEXMIN,
                                   &kbmMEXMIN,
                                   &TrafTotalMPPOrig,
                                   &TrafTotalMPPTerm,
                                   &TrafTotalMPPlocal,
                                   &TrafTotalMPPOrigIX,
                                   &TrafTotalMPPtermIX,
                                   &MEMINtotales,
                                   &MEXMINTotales,
                                   &MinTotalMEorig,
                                   &MinTotalMEterm,
                                   &MinTotalMElocal,
                                   &MinTotalMEOrigIX,
                                   &MinTotalMETermIX})
    def_.Soltar(*q);
}

// The dataset is left open for the caller. GenerarInfoMIN uses and closes the same one, so the
// reference stays valid after it but the rows have to be opened again.
platform::ClientQuery& TMINData::AbrirMnH1(std::int32_t idProyecto) {
  AbrirConProyecto(MnH1, idProyecto);
  return MnH1;
}

// Spreads the operator's minutes over the pairs of exchanges in proportion to data read from
// infoMPP, and replaces the project's infoMIN rows. It has to run before CalcularMinutos, which
// loads its matrix from those rows.
void TMINData::GenerarInfoMIN(std::int32_t idProyecto) {
  std::map<std::pair<std::string, std::string>, long double> trafico;
  const TTotalesTrafico totales = LeerTraficoRed(def_, qryInfoMPP, idProyecto, trafico);

  TMinutosOperador minutos;
  AbrirConProyecto(MnH1, idProyecto);
  // The project is the argument, but operator and network are the current ones of the shared data
  // module. If MnH1 has no such row, minutos stays as it was constructed and the distribution
  // still runs.
  if (MnH1.Locate("idProyecto;idOperador;idRed", {idProyecto, def_.OperadorActual, def_.RedActual}))
    minutos = LeerFila<TMinutosOperador>(MnH1, kMinutosOperador);
  MnH1.Close();

  // The resulting rows reach their exchanges through the pointers Origen and Destino, so this list
  // must stay alive until the insertion below has finished.
  const std::vector<TCentral> centrales = cx_.ListaCentrales();
  const std::vector<TFilaMinutos> filas = DistribuirMinutos(centrales, trafico, minutos, totales);

  ProyectoDe(qryBlanqInfoMIN, idProyecto);
  platform::ClientQuery& w = qryInsInfoMIN;
  std::size_t siguiente = 0;
  // The function is called for one row at a time and returns false when none is left. With two
  // rows, the first two calls fill filas[0] and filas[1], and the third finds siguiente equal to 2
  // and stops.
  InsertarConBlanqueo(w, qryBlanqInfoMIN, [&](std::vector<platform::Value>& fila) {
    if (siguiente == filas.size()) return false;
    const TFilaMinutos& f = filas[siguiente++];
    fila[Campo(w, "idProyecto")] = idProyecto;
    // Operator and network are those of the origin exchange, also when the destination belongs to
    // another one. Columns are addressed by name, so their order in the table does not matter.
    fila[Campo(w, "idOperador")] = f.Origen->idOperador;
    fila[Campo(w, "idRed")] = f.Origen->idRed;
    fila[Campo(w, "idNodoOrigen")] = f.idNodoOrigen;
    fila[Campo(w, "idNodoDestino")] = f.idNodoDestino;
    fila[Campo(w, "idCentralOrigen")] = f.Origen->idCentral;
    fila[Campo(w, "idCentralDestino")] = f.Destino->idCentral;
    fila[Campo(w, "CantTrafico")] = f.CantTrafico;
    fila[Campo(w, "idLocalidadOrigen")] = f.Origen->idLocalidad;
    fila[Campo(w, "ClaseCentralOrigen")] = f.Origen->ClaseCentral;
    fila[Campo(w, "idLocalidadDestino")] = f.Destino->idLocalidad;
    fila[Campo(w, "ClaseCentralDestino")] = f.Destino->ClaseCentral;
    return true;
  });
}

// Runs the whole chain in its required order: number the nodes, create the matrices, load minutes
// and routes, compute MT, and then the ME, MEX and overflow matrices, which need MT and the
// routes. The three result tables are saved at the end.
void TMINData::CalcularMinutos(std::int32_t idProyecto, std::int32_t idOperador,
                               std::int32_t idRed) {
  TCursorEspera cursor;
  NumerarNodos(idProyecto);
  cx_.AbrirRelacCentrales(idProyecto);
  // A project without nodes stops here, before any matrix is created, so there is nothing to free.
  if (NumColumnas < 1 || NumFilas < 1) throw ECalculo(kMsgSinDatosTrafico);
  CrearMatrices(NumColumnas, NumFilas);
  try {
    CargarMinutos(idProyecto);
    CargarRutas(idProyecto);
    Progreso("MT - Tráfico entre centrales");
    CalcularMT(NumFilas, NumColumnas);
    Progreso("Medias");
    CalcularMedias(NumFilas, NumColumnas);
  } catch (...) {
    // A failed step must not leave half-filled matrices behind, since ExigirMatrices checks only
    // that they exist. GuardarMatrices is outside this block because it frees them itself.
    LiberarMatrices();
    throw;
  }
  GuardarMatrices(idProyecto, idOperador, NumColumnas, NumFilas, idRed);
  cx_.CerrarRelacCentrales();
}

void TMINData::NumerarNodos(std::int32_t idProyecto) {
  // Rows and columns are numbered from the same list, so the matrices are square and a given index
  // means the same node in both directions.
  const std::vector<TNodo> nodos = NodosPorNumLinea(cx_);
  LlenarTablaNodos(kbmFilas, nodos, idProyecto);
  LlenarTablaNodos(kbmColumnas, nodos, idProyecto);
  NumFilas = NumColumnas = static_cast<int>(nodos.size());
}

void TMINData::CrearMatrices(int numColumnas, int numFilas) {
  // The constructor takes columns first. Calling this again replaces the existing matrices with
  // new ones, losing what they held.
  for (auto m : kMatrices) this->*m = std::make_unique<TMatriz>(numColumnas, numFilas);
}

void TMINData::LiberarMatrices() {
  for (auto m : kMatrices) (this->*m).reset();
}

// Guards the public steps against being called before CrearMatrices or after GuardarMatrices, when
// the pointers are null.
void TMINData::ExigirMatrices() const {
  for (auto m : kMatrices)
    if (!(this->*m)) throw ECalculo("Las matrices de minutos no han sido creadas.");
}

TCeldas TMINData::CargarMinutos(std::int32_t idProyecto) {
  ExigirMatrices();
  // The node tables translate the node ids of each infoMIN row into matrix positions, so
  // NumerarNodos must have filled them first.
  return VolcarMatriz(qryTrafico, idProyecto, kbmFilas, kbmColumnas, "CantTrafico", *MatMinutos);
}

TCeldas TMINData::CargarRutas(std::int32_t idProyecto) {
  ExigirMatrices();
  return CargarRutasDe(qryEnrutamiento, idProyecto, kbmFilas, kbmColumnas, *MatRutas);
}

// Takes rows first, like CalcularMT and CalcularMedias, while CrearMatrices and GuardarMatrices
// take columns first. All are plain int, so the compiler does not notice a swap.
TNodosCadena TMINData::Nodos(int numFilas, int numColumnas) {
  return NodosDeTablas(kbmFilas, kbmColumnas, cx_, numFilas, numColumnas);
}

void TMINData::CalcularMT(int numFilas, int numColumnas) {
  ExigirMatrices();
  // The client:: prefix is needed: inside the class the bare name finds the member and hides the
  // free function. The same applies to the other wrappers in this class.
  client::CalcularMT(Nodos(numFilas, numColumnas), *MatMinutos, *MatMT);
}

void TMINData::CalcularMedias(int numFilas, int numColumnas) {
  ExigirMatrices();
  // MatMT must already hold the result of CalcularMT and MatRutas that of CargarRutas;
  // ExigirMatrices cannot tell whether they were filled.
  client::CalcularMedias(Nodos(numFilas, numColumnas), *MatMinutos, *MatMT, *MatRutas,
                         ParametroModelo(def_, "PerdidaRutasH"), *MatME, *MatMEX, *MatDesborde);
}

void TMINData::GuardarMatrices(std::int32_t idProyecto, std::int32_t idOperador, int numColumnas,
                               int numFilas, std::int32_t idRed) {
  // This local object frees the matrices however the method ends, also when saving fails. A second
  // save therefore needs the matrices created and calculated again.
  struct Liberar {
    TMINData& min;
    ~Liberar() { min.LiberarMatrices(); }
  } liberar{*this};
  ExigirMatrices();
  std::vector<std::pair<const TTablaParNodos*, const TMatriz*>> tablas;
  // Binding by reference matters here: &tabla must be the address of the element in guardados_,
  // not of a loop copy that dies at the end of each turn.
  for (const auto& [tabla, matriz] : guardados_) tablas.emplace_back(&tabla, (this->*matriz).get());
  client::GuardarMatrices(tablas, kbmFilas, kbmColumnas, numFilas, numColumnas, idProyecto,
                          idOperador, idRed);
}

std::string TMINData::ClaseDeFila(int fila) {
  // NumFilas and NumColumnas are those of the last NumerarNodos. The node description is rebuilt
  // from the tables on each call, which is worth knowing before using these lookups in a loop.
  return client::ClaseDeFila(Nodos(NumFilas, NumColumnas), fila);
}

std::string TMINData::ClaseDeColumna(int columna) {
  return client::ClaseDeColumna(Nodos(NumFilas, NumColumnas), columna);
}

int TMINData::FilaSuperior(int fila) {
  return client::FilaSuperior(Nodos(NumFilas, NumColumnas), fila);
}

int TMINData::ColumnaSuperior(int columna) {
  return client::ColumnaSuperior(Nodos(NumFilas, NumColumnas), columna);
}

std::vector<TNodo> TMINData::NodosDeFilas() {
  return LeerTablaNodos(kbmFilas, true);
}

std::vector<TNodo> TMINData::NodosDeColumnas() {
  return LeerTablaNodos(kbmColumnas, false);
}

TRespuestaTotal TMINData::ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                         const std::optional<std::string>& idCentral) {
  // Only the totals registered in the constructor can be asked for, under the name they were given
  // there.
  return client::ConsultarTotal(totales_, nombre, idProyecto, idCentral);
}

}  // namespace client
