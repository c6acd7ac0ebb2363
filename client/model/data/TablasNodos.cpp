// Node tables, the numbering of the network, and the node-pair result tables.
#include "client/model/data/TablasNodos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// The side is a suffix, so Lado(true, "idNodo") gives "idNodoOrigen" and Lado(false, "idNodo")
// gives "idNodoDestino".
std::string Lado(bool origen, const char* campo) {
  return std::string(campo) + (origen ? "Origen" : "Destino");
}

// Origins are the rows of a matrix and destinations its columns, hence the two field names. The
// calls further down that pass a dataset value to Numero resolve to a different overload.
const char* Numero(bool origen) {
  return origen ? "Row" : "Column";
}

// The position of a field of an open dataset in its rows (the row's size when it has none, so a
// value put there is dropped).
std::size_t Posicion(const platform::DataSet& ds, const std::string& campo) {
  // A field that is not found leaves the loop without a single pass, and the result is the row's
  // size.
  const platform::Field* f = ds.FindField(campo);
  for (int i = 0; f != nullptr && i < ds.FieldCount(); ++i)
    if (&ds.Fields(i) == f) return static_cast<std::size_t>(i);
  // This index is one past the last field, so a caller may write through it only after adding a
  // spare place to the row, as Celdas does.
  return static_cast<std::size_t>(ds.FieldCount());
}

// A node of kbmFilas and of kbmColumnas (its number is read beside it).
constexpr TColumna<TNodo> kNodosOrigen[] = {
    {"idNodoOrigen", &TNodo::idNodo},
    {"idCentralOrigen", &TNodo::idCentral},
    {"ClaseCentralOrigen", &TNodo::ClaseCentral},
    {"idLocalidadOrigen", &TNodo::idLocalidad},
    {"idOperador", &TNodo::idOperador},
    {"idRed", &TNodo::idRed},
};
// The operator is read from the plain idOperador on both sides: LlenarTablaNodos leaves the side's
// own operator field null.
constexpr TColumna<TNodo> kNodosDestino[] = {
    {"idNodoDestino", &TNodo::idNodo},
    {"idCentralDestino", &TNodo::idCentral},
    {"ClaseCentralDestino", &TNodo::ClaseCentral},
    {"idLocalidadDestino", &TNodo::idLocalidad},
    {"idOperador", &TNodo::idOperador},
    {"idRed", &TNodo::idRed},
};

}  // namespace

// The order of the fields is a contract with LlenarTablaNodos, which appends its values by
// position; a field added or moved here must be added or moved there too.
void DefinirTablaNodos(platform::MemTable& tabla, bool origen) {
  platform::FieldDefs& d = tabla.GetFieldDefs();
  d.Add("idProyecto", platform::FieldType::Integer);
  d.Add("idOperador", platform::FieldType::Integer);
  d.Add("idRed", platform::FieldType::Integer);
  d.Add(Lado(origen, "idNodo"), platform::FieldType::String, 10);
  d.Add(Lado(origen, "idCentral"), platform::FieldType::String, 10);
  d.Add(Lado(origen, "ClaseCentral"), platform::FieldType::String, 5);
  // A second operator field, idOperadorOrigen or idOperadorDestino, apart from the idOperador
  // above. It holds a place in the row that LlenarTablaNodos fills with null.
  d.Add(Lado(origen, "idOperador"), platform::FieldType::Integer);
  d.Add(Lado(origen, "idLocalidad"), platform::FieldType::String, 5);
  d.Add(Numero(origen), platform::FieldType::Smallint);
  tabla.SetName(origen ? "kbmFilas" : "kbmColumnas");
  tabla.AddIndex(Lado(origen, "idNodo"), Lado(origen, "idNodo"));
}

// Replaces the table's contents. The nodes are numbered from 1 in the order of the vector, and
// LeerTablaNodos later restores that order from the number, whatever order the table is read in.
void LlenarTablaNodos(platform::MemTable& tabla, const std::vector<TNodo>& nodos,
                      std::int32_t idProyecto) {
  if (!tabla.Active()) tabla.Open();
  tabla.EmptyTable();
  int numero = 0;
  for (const TNodo& n : nodos) {
    // One value for each of the nine fields of DefinirTablaNodos, in their order; the empty value
    // falls on the side's operator. The pre-increment gives the first node number 1.
    tabla.AppendRecord({idProyecto, n.idOperador, n.idRed, n.idNodo, n.idCentral, n.ClaseCentral,
                        platform::Value(), n.idLocalidad, ++numero});
  }
}

// Gives the nodes in the order of their stored number, and an empty list when the table is closed.
// It walks the table with its own cursor, so the caller's current record is lost.
std::vector<TNodo> LeerTablaNodos(platform::MemTable& tabla, bool origen) {
  std::vector<std::pair<int, TNodo>> numerados;
  if (tabla.Active()) {
    // The two field lists must keep the same length: each span carries its array's size in its
    // type, and the conditional compiles only when both types agree.
    const std::span<const TColumna<TNodo>> columnas =
        origen ? std::span(kNodosOrigen) : std::span(kNodosDestino);
    for (tabla.First(); !tabla.Eof(); tabla.Next())
      numerados.emplace_back(static_cast<int>(Entero(tabla, Numero(origen))),
                             LeerFila<TNodo>(tabla, columnas));
  }
  // The stable sort leaves nodes with equal numbers in the order they were read. From here on a
  // node's position counts, not its stored number: stored numbers 1, 3 and 4 become positions 1, 2
  // and 3.
  std::stable_sort(numerados.begin(), numerados.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TNodo> nodos;
  nodos.reserve(numerados.size());
  for (auto& [numero, n] : numerados) nodos.push_back(std::move(n));
  return nodos;
}

std::vector<TNodo> NodosPorNumLinea(TCXData& cx) {
  return NumerarNodos(cx.CentralesPorNumLinea());
}

// When the exchanges are not open the list passed on is empty, and the nodes come from the two
// tables and the relations alone.
TNodosCadena NodosDeTablas(platform::MemTable& filas, platform::MemTable& columnas, TCXData& cx) {
  std::vector<TCentral> centrales;
  if (cx.CentralesAbiertas()) centrales = cx.ListaCentrales();
  return PrepararNodos(LeerTablaNodos(filas, true), LeerTablaNodos(columnas, false), centrales,
                       cx.Relaciones());
}

namespace {

// The number of each node id in a node table.
std::unordered_map<std::string, int> Numeros(platform::MemTable& tabla, bool origen) {
  // The number is the position from 1 in LeerTablaNodos's order, the same one GuardarMatrices uses
  // to read a cell, so a matrix loaded and then stored keeps its nodes aligned. If an id appears
  // twice, emplace keeps its first position.
  std::unordered_map<std::string, int> numeros;
  const std::vector<TNodo> nodos = LeerTablaNodos(tabla, origen);
  for (std::size_t i = 0; i < nodos.size(); ++i)
    numeros.emplace(nodos[i].idNodo, static_cast<int>(i + 1));
  return numeros;
}

}  // namespace

// Loads one field of a node-pair query into the matrix and returns the cells it wrote, so that the
// caller can tell them from cells the query had no row for.
TCeldas VolcarMatriz(platform::ClientQuery& q, std::int32_t idProyecto, platform::MemTable& filas,
                     platform::MemTable& columnas, const char* campo, TMatriz& m) {
  const auto f = Numeros(filas, true);
  const auto c = Numeros(columnas, false);
  TCeldas celdas;
  LeerConProyecto(q, idProyecto, {"idNodoOrigen", "idNodoDestino", campo},
                  [&](std::vector<platform::Value>& fila) {
                    const auto o = f.find(fila[0].ToString());
                    const auto d = c.find(fila[1].ToString());
                    // A row is dropped when either of its nodes is not in the node tables, since
                    // it has no cell.
                    if (o == f.end() || d == c.end()) return;
                    // The matrix is addressed by column first: an origin that is third in `filas`
                    // and a destination that is first in `columnas` go to cell (1, 3).
                    m.Escribir(d->second, o->second, static_cast<double>(Numero(fila[2])));
                    celdas.emplace_back(d->second, o->second);
                  });
  return celdas;
}

TCeldas CargarRutasDe(platform::ClientQuery& qryEnrutamiento, std::int32_t idProyecto,
                      platform::MemTable& filas, platform::MemTable& columnas, TMatriz& rutas) {
  return VolcarMatriz(qryEnrutamiento, idProyecto, filas, columnas, "idRuta", rutas);
}

// Limits the counts to what the tables hold: with 7 row nodes, asking for 10 gives 7 and asking
// for -1 gives 0. Only the two counts change; the node lists stay whole.
TNodosCadena NodosDeTablas(platform::MemTable& filas, platform::MemTable& columnas, TCXData& cx,
                           int numFilas, int numColumnas) {
  TNodosCadena n = NodosDeTablas(filas, columnas, cx);
  n.NumFilas = std::clamp(numFilas, 0, n.NumFilas);
  n.NumColumnas = std::clamp(numColumnas, 0, n.NumColumnas);
  return n;
}

// Builds a sum over a pair table, aliased `i`, for one project. `donde` is added as it stands and
// has to name its columns through `i`, or `c` when there is a join. All the pieces are pasted into
// the statement, so they must be fixed text and not data.
std::string SqlSumaPares(const char* alias, const char* campo, const char* tabla,
                         const std::string& donde, const char* ladoIX) {
  std::string sql =
      std::string("select sum(i.") + campo + ") as " + alias + " from " + tabla + " i";
  // With "Destino" the join is on i.idCentralDestino, and the class condition below keeps the
  // pairs whose destination is of class IX. An inner join repeats a pair row for each matching row
  // of centrales, so two matches count its value twice.
  if (ladoIX != nullptr) {
    sql += std::string(
               " inner join centrales c on (c.idOperador=i.idOperador and "
               "c.idRed=i.idRed and c.idCentral=i.idCentral") +
           ladoIX + ")";
  }
  // The project condition comes first, so the optional ones can each be added with " and ".
  sql += " where i.idProyecto=:idProyecto";
  if (!donde.empty()) sql += " and " + donde;
  if (ladoIX != nullptr) sql += " and c.ClaseCentral='IX'";
  return sql;
}

namespace {

// A query of one step, defined on `def` and let go when the step ends.
struct TConsultaDelPaso {
  TConsultaDelPaso(TDefDataX& def, const char* nombre, const std::string& sql) : def_(def) {
    DefinirConsultaModelo(def, q, nombre, sql);
  }
  // Runs on an exception as well, so a failed step does not leave its query open or registered
  // with `def`. The query is still alive here, because members are destroyed after this body.
  ~TConsultaDelPaso() {
    if (q.Active()) q.Close();
    def_.Soltar(q);
  }
  // A copy would let the same step's query go a second time.
  TConsultaDelPaso(const TConsultaDelPaso&) = delete;
  TConsultaDelPaso& operator=(const TConsultaDelPaso&) = delete;

  platform::ClientQuery q;

 private:
  TDefDataX& def_;
};

using TClaveCentral = std::tuple<std::int32_t, std::int32_t, std::string>;

// How many rows of class "IX" of centrales each (operator, network, exchange) has.
std::map<TClaveCentral, int> CentralesIX(TDefDataX& def) {
  // Rows are counted and not just noted as present, because the join of SqlSumaPares multiplies a
  // pair's value by the number of matching rows.
  TConsultaDelPaso c(def, "CentralesIX",
                     "select IdOperador, idRed, IdCentral from centrales where ClaseCentral='IX'");
  platform::ClientQuery& q = c.q;
  q.Open();
  std::map<TClaveCentral, int> clases;
  for (q.First(); !q.Eof(); q.Next()) {
    // In SQL a null key equals nothing, so such a row could not take part in the join.
    if (q.Fields(0).IsNull() || q.Fields(1).IsNull() || q.Fields(2).IsNull()) continue;
    ++clases[{q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsString()}];
  }
  return clases;
}

}  // namespace

// Reads the pair table once and shows each row to every accumulator in `sumas`, in place of
// running a SqlSumaPares query for each exchange and total. `tabla` and `campo` go into the
// statement as they are.
void SumarPares(TDefDataX& def, const char* tabla, const char* campo, std::int32_t idProyecto,
                const std::vector<TSumaPorCentral*>& sumas) {
  // Read in full before the pass over the pairs, so each row needs only a lookup in memory.
  const std::map<TClaveCentral, int> clasesIX = CentralesIX(def);
  TConsultaDelPaso c(def, "SumasPares",
                     std::string("select idOperador, idRed, idCentralOrigen, idCentralDestino, ") +
                         campo + " from " + tabla + " where idProyecto=:idProyecto");
  platform::ClientQuery& q = c.q;
  q.ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  const auto texto = [](const platform::Value& v) -> std::optional<std::string> {
    if (v.IsNull()) return std::nullopt;
    return v.ToString();
  };
  // One row object serves the whole pass. The callback assigns all five of its fields each time,
  // so nothing carries over from the previous row.
  TFilaSuma fila;
  // The rows pass one by one (a pair table of a large network holds millions): none is kept.
  LeerConProyecto(
      q, idProyecto, {"idOperador", "idRed", "idCentralOrigen", "idCentralDestino", campo},
      [&](std::vector<platform::Value>& v) {
        // The join on centrales: the row's operator and network, the exchange of
        // one end.
        const auto ix = [&](const std::optional<std::string>& central) {
          // A null in the operator, the network or the exchange matches nothing, as in the join,
          // and the count is 0.
          if (!central || v[0].IsNull() || v[1].IsNull()) return 0;
          const auto it = clasesIX.find({static_cast<std::int32_t>(v[0].ToInt64()),
                                         static_cast<std::int32_t>(v[1].ToInt64()), *central});
          // The result is a multiplier: 0 when the exchange is not of class IX, 2 when centrales
          // lists it twice as IX.
          return it == clasesIX.end() ? 0 : it->second;
        };
        fila.Origen = texto(v[2]);
        fila.Destino = texto(v[3]);
        fila.OrigenIX = ix(fila.Origen);
        fila.DestinoIX = ix(fila.Destino);
        // A null is passed on as absent and not as 0, so the accumulators can tell the two apart.
        fila.Valor = v[4].IsNull() ? std::nullopt : std::optional<double>(v[4].ToDouble());
        for (TSumaPorCentral* s : sumas) s->Sumar(fila);
      });
}

// One pass over the project's traffic serves two results: the network totals, which are returned,
// and the traffic of each node pair, which is added to `porPar`. The map is not cleared first, so
// entries the caller left in it stay.
TTotalesTrafico LeerTraficoRed(TDefDataX& def, platform::ClientQuery& infoMPP,
                               std::int32_t idProyecto,
                               std::map<std::pair<std::string, std::string>, long double>& porPar) {
  TClasesCentrales clases;
  std::size_t orden = 0;
  {
    // The inner block closes and lets go of this query before the long read of the traffic begins.
    TConsultaDelPaso c(def, "ClasesCentrales",
                       "select IdOperador, idRed, IdCentral, ClaseCentral from centrales");
    platform::ClientQuery& q = c.q;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      if (q.Fields(0).IsNull() || q.Fields(1).IsNull() || q.Fields(2).IsNull()) continue;
      TClaseCentral& central =
          clases[{q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsString()}];
      // When a key appears more than once in centrales, the last row read sets both the class and
      // the order.
      central.Clase =
          q.Fields(3).IsNull() ? std::nullopt : std::optional<std::string>(q.Fields(3).AsString());
      // The order follows the rows as the server returns them; rows skipped for a null key take no
      // number.
      central.Orden = orden++;
    }
  }
  TSumaTraficoRed suma(std::move(clases));
  // Moves the text out of the row to avoid a copy for each of millions of rows, so each text
  // column can be read only once.
  const auto texto = [](platform::Value& v) -> std::optional<std::string> {
    if (v.IsNull()) return std::nullopt;
    return std::move(v).ToString();
  };
  const auto entero = [](const platform::Value& v) -> std::optional<std::int32_t> {
    if (v.IsNull()) return std::nullopt;
    return static_cast<std::int32_t>(v.ToInt64());
  };
  TFilaTraficoRed f;
  // The rows pass one by one (a large network's table holds millions): only the traffic is kept.
  LeerConProyecto(
      infoMPP, idProyecto,
      {"idNodoOrigen", "idNodoDestino", "CantTrafico", "idOperador", "idRed", "idCentralOrigen",
       "idCentralDestino", "idLocalidadOrigen", "idLocalidadDestino", "ClaseCentralOrigen",
       "ClaseCentralDestino"},
      [&](std::vector<platform::Value>& v) {
        f.CantTrafico = v[2].IsNull() ? std::nullopt : std::optional<double>(v[2].ToDouble());
        f.idOperador = entero(v[3]);
        f.idRed = entero(v[4]);
        f.idCentralOrigen = texto(v[5]);
        f.idCentralDestino = texto(v[6]);
        f.idLocalidadOrigen = texto(v[7]);
        f.idLocalidadDestino = texto(v[8]);
        f.ClaseCentralOrigen = texto(v[9]);
        f.ClaseCentralDestino = texto(v[10]);
        // The sum must see the row before the next statement, though it takes its data from `f`;
        // every row is added here, repeated pairs included.
        suma.Sumar(f);
        // emplace keeps the first value of a pair: a second row for the same two nodes changes the
        // totals but not this map.
        porPar.emplace(std::make_pair(std::move(v[0]).ToString(), std::move(v[1]).ToString()),
                       Numero(v[2]));
      });
  return suma.Totales();
}

// Gives the parameters their types before any run. Each query must have idProyecto, while the
// exchange parameters are optional: a network total has none and the minutes totals have more than
// one.
void DefinirTotales(TDefDataX& def, const std::vector<TTotal>& totales) {
  for (const TTotal& t : totales) {
    DefinirConsultaModelo(def, *t.Consulta, t.Nombre, t.Sql);
    t.Consulta->ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
    for (const char* central : {"idCentral", "idCentral1", "idCentral2"})
      if (platform::Param* p = t.Consulta->GetParams().FindParam(central))
        p->SetDataType(platform::FieldType::String);
  }
}

// Runs one of the totals by name and reports its statement, row count, field names and value. An
// unknown name raises std::invalid_argument.
TRespuestaTotal ConsultarTotal(const std::vector<TTotal>& totales, const std::string& nombre,
                               std::int32_t idProyecto,
                               const std::optional<std::string>& idCentral) {
  const auto t = std::find_if(totales.begin(), totales.end(),
                              [&](const TTotal& t) { return nombre == t.Nombre; });
  if (t == totales.end()) throw std::invalid_argument("No totals query " + nombre);
  platform::ClientQuery& q = *t->Consulta;
  std::vector<platform::Param*> centrales;
  for (const char* p : {"idCentral", "idCentral1", "idCentral2"})
    if (platform::Param* param = q.GetParams().FindParam(p)) centrales.push_back(param);
  // Raises when the query and the call disagree: an exchange given to a query without exchange
  // parameters, or none given to a query that has them. Past this check `idCentral` has a value
  // whenever `centrales` is not empty, which the dereference below relies on.
  if (centrales.empty() == idCentral.has_value())
    throw std::invalid_argument(nombre +
                                (idCentral ? " is a network total" : " needs an exchange"));
  // Also clears up after an earlier call that threw while the query was open.
  if (q.Active()) q.Close();
  q.ParamByName("idProyecto").SetAsInteger(idProyecto);
  // Every exchange parameter takes the same exchange; the names differ only so that one statement
  // can mention it in several places.
  for (platform::Param* p : centrales) p->SetAsString(*idCentral);
  q.Open();
  TRespuestaTotal r;
  r.Sql = q.SQL();
  r.Filas = q.RecordCount();
  for (int i = 0; i < q.FieldCount(); ++i) r.Campos.push_back(q.Fields(i).FieldName());
  // A sum over no rows answers one row holding null, so Valor is then left unset and Filas is
  // still 1.
  if (!q.IsEmpty() && q.FieldCount() > 0 && !q.Fields(0).IsNull()) r.Valor = q.Fields(0).AsFloat();
  q.Close();
  return r;
}

// The order of `q` decides which query gets which total: originated, terminated, local, originated
// towards IX, terminated from IX. With fewer than five queries, at() raises std::out_of_range.
std::vector<TTotal> TotalesDeCentral(const char* tabla,
                                     const std::vector<platform::ClientQuery*>& q) {
  // For the IX totals the join is on the far end: traffic originated at the exchange checks the
  // class of the destination, and traffic terminated there checks that of the origin.
  return {{q.at(0), "TrafTotalMPPOrig", SqlSumaPares("Traf", "CantTrafico", tabla, kSumaOrigen)},
          {q.at(1), "TrafTotalMPPTerm", SqlSumaPares("Traf", "CantTrafico", tabla, kSumaDestino)},
          {q.at(2), "TrafTotalMPPlocal", SqlSumaPares("Traf", "CantTrafico", tabla, kSumaLocal)},
          {q.at(3), "TrafTotalMPPOrigIX",
           SqlSumaPares("Traf", "CantTrafico", tabla, kSumaOrigen, "Destino")},
          {q.at(4), "TrafTotalMPPtermIX",
           SqlSumaPares("Traf", "CantTrafico", tabla, kSumaDestino, "Origen")}};
}

// Sets up the three queries of a result table: Nombres[0] reads the project's rows, Nombres[1]
// deletes them and Nombres[2] writes new ones. All share the key of project, origin and
// destination.
void DefinirTablaParNodos(TDefDataX& def, const TTablaParNodos& t) {
  const std::string claves = "idProyecto;idNodoOrigen;idNodoDestino";
  const std::string tabla = t.Tabla;
  DefinirConsultaModelo(def, *t.Lectura, t.Nombres[0],
                        "select * from " + tabla + " where idProyecto=:idProyecto", tabla, claves);
  // The index has to exist before it is made current by name.
  t.Lectura->AddIndex("PorPar", claves);
  t.Lectura->SetIndexName("PorPar");
  DefinirConsultaModelo(def, *t.Blanqueo, t.Nombres[1],
                        "delete from " + tabla + " where idProyecto=:idProyecto");
  DefinirEscritura(def, *t.Memoria, t.Nombres[2], tabla, claves);
}

namespace {

// The cells of one matrix as rows of its table, one by one, columns outside and rows inside.
// `filas` and `columnas` must outlive the rows' making.
platform::ClientQuery::RowSource Celdas(const TTablaParNodos& t, const TMatriz& matriz,
                                        std::int32_t idProyecto, std::int32_t idOperador,
                                        std::int32_t idRed, const std::vector<TNodo>& filas,
                                        const std::vector<TNodo>& columnas) {
  platform::ClientQuery& m = *t.Memoria;
  // The enumerators index `lugar` and must stay in the same order as the names in `campos` below.
  enum Lugar {
    kNodoO,
    kCentralO,
    kClaseO,
    kLocalidadO,
    kNodoD,
    kCentralD,
    kClaseD,
    kLocalidadD,
    kValor,
    kLugares
  };
  // `c` and `r` name the next cell.
  auto siguiente = [&t, &m, &matriz, &filas, &columnas, idProyecto, idOperador, idRed,
                    lugar = std::array<std::size_t, kLugares>{}, c = std::size_t{0},
                    r = std::size_t{0}](std::vector<platform::Value>& fila) mutable {
    // The end of the rows. The test for no origins is needed as well: with destinations but an
    // empty `filas`, the first call would read filas[0].
    if (filas.empty() || c >= columnas.size()) return false;
    // A field the table lacks takes its value nowhere (one spare place at the row's end).
    if (fila.size() == static_cast<std::size_t>(m.FieldCount())) {
      // The spare place also marks the row as prepared. Its size no longer equals the field count,
      // so this block runs once as long as the same row is handed back on every call.
      fila.emplace_back();
      const auto en = [&](const char* campo) -> platform::Value& {
        return fila[Posicion(m, campo)];
      };
      // These values are the same for the whole table and stay in the row from one call to the
      // next.
      en("idProyecto") = idProyecto;
      en("idOperador") = idOperador;
      en("idRed") = idRed;
      en("idOperadorOrigen") = 0;
      en("idOperadorDestino") = 0;
      const char* const campos[kLugares] = {
          "idNodoOrigen",        "idCentralOrigen",    "ClaseCentralOrigen",
          "idLocalidadOrigen",   "idNodoDestino",      "idCentralDestino",
          "ClaseCentralDestino", "idLocalidadDestino", t.CampoValor};
      // The positions are looked up by name once, not for each cell.
      for (int i = 0; i < kLugares; ++i) lugar[i] = Posicion(m, campos[i]);
    }
    // The destination changes only when a new column starts. With 3 origins and 2 destinations the
    // rows are (1,1), (2,1), (3,1), (1,2), (2,2), (3,2) as origin and destination, and this runs
    // for the first and the fourth.
    if (r == 0) {
      const TNodo& d = columnas[c];
      fila[lugar[kNodoD]] = d.idNodo;
      fila[lugar[kCentralD]] = d.idCentral;
      fila[lugar[kClaseD]] = d.ClaseCentral;
      fila[lugar[kLocalidadD]] = d.idLocalidad;
    }
    const TNodo& o = filas[r];
    fila[lugar[kNodoO]] = o.idNodo;
    fila[lugar[kCentralO]] = o.idCentral;
    fila[lugar[kClaseO]] = o.ClaseCentral;
    fila[lugar[kLocalidadO]] = o.idLocalidad;
    // The matrix counts from 1 and takes the column first, while `c` and `r` count from 0.
    const double v = matriz.Leer(static_cast<int>(c + 1), static_cast<int>(r + 1));
    // The label with the table and the two nodes is built only for a value that is infinite or not
    // a number, which spares the string work for the other cells.
    if (!std::isfinite(v)) {
      Finito(v, std::string(t.Tabla) + " " + o.idNodo + " - " + columnas[c].idNodo);
    }
    // A negative Decimales stores the value unrounded; 0 rounds to whole numbers.
    fila[lugar[kValor]] = t.Decimales < 0 ? v : common::Redondear(v, t.Decimales);
    if (++r == filas.size()) {
      r = 0;
      ++c;
    }
    return true;
  };
  // The source makes its rows when asked, and it holds references to `t` and `matriz` as well as
  // to the node lists, so all of them must stay alive and unchanged until the insert has ended.
  return {&m, std::move(siguiente)};
}

}  // namespace

// Stores several matrices over the same nodes, together with the caller's own row sources, in a
// single InsertRows call. The deletions of the old rows are passed along with the new ones and not
// run here.
void GuardarMatrices(const std::vector<std::pair<const TTablaParNodos*, const TMatriz*>>& tablas,
                     platform::MemTable& filas, platform::MemTable& columnas, int numFilas,
                     int numColumnas, std::int32_t idProyecto, std::int32_t idOperador,
                     std::int32_t idRed, const std::vector<platform::ClientQuery::RowSource>& otras,
                     const std::vector<const platform::ClientQuery*>& otrasPrimero) {
  std::vector<TNodo> origenes = LeerTablaNodos(filas, true);
  std::vector<TNodo> destinos = LeerTablaNodos(columnas, false);
  // Taking the smaller size means resize only shortens the list and never adds blank nodes; a
  // negative count becomes 0.
  origenes.resize(std::min(origenes.size(), static_cast<std::size_t>(std::max(numFilas, 0))));
  destinos.resize(std::min(destinos.size(), static_cast<std::size_t>(std::max(numColumnas, 0))));
  // The writers are opened empty for the rows' fields and closed however the write ends.
  const struct Cerrar {
    const std::vector<std::pair<const TTablaParNodos*, const TMatriz*>>& tablas;
    // Closes only the writers that were opened, so it also works when opening one of them threw
    // halfway through the loop.
    ~Cerrar() {
      for (const auto& t : tablas)
        if (t.first->Memoria->Active()) t.first->Memoria->Close();
    }
  } cerrar{tablas};
  std::vector<platform::ClientQuery::RowSource> fuentes;
  std::vector<const platform::ClientQuery*> primero;
  for (const auto& [tabla, matriz] : tablas) {
    ProyectoDe(*tabla->Blanqueo, idProyecto);
    // The project's old rows have to go first, or the new ones would meet them under the same
    // keys.
    primero.push_back(tabla->Blanqueo);
    AbrirEscritura(*tabla->Memoria);
    // The sources refer to `origenes` and `destinos`, so neither list may change from here on.
    fuentes.push_back(Celdas(*tabla, *matriz, idProyecto, idOperador, idRed, origenes, destinos));
  }
  // The caller's statements follow the deletions of the matrix tables, and its rows follow the
  // matrix rows.
  primero.insert(primero.end(), otrasPrimero.begin(), otrasPrimero.end());
  fuentes.insert(fuentes.end(), otras.begin(), otras.end());
  // With no sources nothing is sent, not even the statements in `otrasPrimero`. A matrix without
  // nodes still counts as a source: it yields no rows, but its table's deletion is passed on.
  if (!fuentes.empty()) platform::ClientQuery::InsertRows(fuentes, primero);
}

}  // namespace client
