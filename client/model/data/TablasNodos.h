// The dataset side of the node matrices, shared by the traffic and minutes modules and their
// views: the row and column tables of the node numbering (kbmFilas, kbmColumnas), the numbering
// of the current network's exchanges, the node lookups read back from the tables, matrices loaded
// from node-pair rows, the node-pair result tables (infoMPP and its kin) written every cell, zeros
// included, and their totals queries.
//
// kbmFilas: idProyecto, idOperador, idRed, idNodoOrigen, idCentralOrigen, ClaseCentralOrigen,
// idOperadorOrigen, idLocalidadOrigen, Row (index idNodoOrigen); kbmColumnas the Destino twins
// and Column (index idNodoDestino). Both list the same nodes in the same order, numbered from 1.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/shared/SumasPares.h"
#include "client/model/core/traffic/DistribucionMinutos.h"
#include "client/model/core/traffic/Matriz.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;
class TCXData;

// Defines the fields and index of kbmFilas (origen) or kbmColumnas.
void DefinirTablaNodos(platform::MemTable& tabla, bool origen);
// Empties the table (opening it when closed) and lists the nodes, numbered from 1.
void LlenarTablaNodos(platform::MemTable& tabla, const std::vector<TNodo>& nodos,
                      std::int32_t idProyecto);
// The nodes of the table in the order of their numbers.
std::vector<TNodo> LeerTablaNodos(platform::MemTable& tabla, bool origen);

// The nodes of the switching module's exchanges in the order "idOperador;NumLinea;idCentral".
std::vector<TNodo> NodosPorNumLinea(TCXData& cx);

// The lookups of the steps over the module's tables and the switching module's exchanges and
// RelacCentrales rows (when open; a closed RelacCentrales gives every node as its own superior).
TNodosCadena NodosDeTablas(platform::MemTable& filas, platform::MemTable& columnas, TCXData& cx);

// A cell of a matrix: (column, row).
using TCeldas = std::vector<std::pair<int, int>>;

// Sets m[o→d] := the value of `campo` of every row of the project in `q` (idNodoOrigen,
// idNodoDestino) whose two nodes are numbered in the tables; gives the cells set, in the order of
// the rows. The rows are read as they arrive and none is held (a pair count); `q` is left closed.
TCeldas VolcarMatriz(platform::ClientQuery& q, std::int32_t idProyecto, platform::MemTable& filas,
                     platform::MemTable& columnas, const char* campo, TMatriz& m);
// VolcarMatriz of the field idRuta of `qryEnrutamiento` into `rutas`.
TCeldas CargarRutasDe(platform::ClientQuery& qryEnrutamiento, std::int32_t idProyecto,
                      platform::MemTable& filas, platform::MemTable& columnas, TMatriz& rutas);

// Totals over a node-pair table: "select sum(i.<campo>) as <alias> from <tabla> i where
// i.idProyecto=:idProyecto [and <donde>]", and with `ladoIX` ("Origen" or "Destino") only the rows
// whose exchange on that side (joined on operator, network and exchange) is of class "IX".
std::string SqlSumaPares(const char* alias, const char* campo, const char* tabla,
                         const std::string& donde, const char* ladoIX = nullptr);
inline constexpr const char* kSumaOrigen = "i.idCentralOrigen=:idCentral";
inline constexpr const char* kSumaDestino = "i.idCentralDestino=:idCentral";
inline constexpr const char* kSumaLocal =
    "i.idCentralOrigen=:idCentral and i.idCentralOrigen=i.idCentralDestino";
inline constexpr const char* kSumaSinLocal =
    "i.idCentralOrigen=:idCentral and i.idCentralOrigen<>i.idCentralDestino";

// A totals query: one row, one float field.
struct TTotal {
  platform::ClientQuery* Consulta;
  const char* Nombre;
  std::string Sql;
};
// Defines the queries (parameters idProyecto integer and, where the text names them, idCentral,
// idCentral1 and idCentral2 text).
void DefinirTotales(TDefDataX& def, const std::vector<TTotal>& totales);

// What a totals query answered: its statement, its row count and field names, and the float of
// its first field in its first row (0 without rows or for NULL).
struct TRespuestaTotal {
  std::string Sql;
  int Filas = 0;
  std::vector<std::string> Campos;
  long double Valor = 0;
};
// Runs the query of `totales` named `nombre` for the project and, for the totals of one exchange,
// `idCentral` (as each of its parameters idCentral, idCentral1 and idCentral2); leaves it closed.
// An unknown name, an exchange given to a network total or one missing for an exchange's total
// raises std::invalid_argument.
TRespuestaTotal ConsultarTotal(const std::vector<TTotal>& totales, const std::string& nombre,
                               std::int32_t idProyecto,
                               const std::optional<std::string>& idCentral);
// The five traffic totals of one exchange over a node-pair table (field Traf): originating,
// terminating, internal, towards interconnection exchanges, from them. `q` in that order
// (TrafTotalMPPOrig, TrafTotalMPPTerm, TrafTotalMPPlocal, TrafTotalMPPOrigIX,
// TrafTotalMPPtermIX).
std::vector<TTotal> TotalesDeCentral(const char* tabla,
                                     const std::vector<platform::ClientQuery*>& q);

// Every exchange's totals over a node-pair table at once: reads the project's rows of `tabla`
// (its exchanges and the value field `campo`) in one query, the exchanges of class "IX" of
// centrales in another, and adds each row into every sum of `sumas` in the order the server
// reads the rows, the order in which the totals queries of SqlSumaPares add them.
void SumarPares(TDefDataX& def, const char* tabla, const char* campo, std::int32_t idProyecto,
                const std::vector<TSumaPorCentral*>& sumas);

// The project's rows of infoMPP read once through `infoMPP`: each row's traffic by (idNodoOrigen,
// idNodoDestino) into `porPar`, and the network's totals of the traffic (TSumaTraficoRed, the
// exchanges' classes read from centrales), added in the order the server reads the rows, as the
// totals queries TrafTotalMPPRedOrigIX, TrafTotalMPPRedTermIX, TrafTotalMPPLocalRed and
// TrafTotalMPPLERed add them.
TTotalesTrafico LeerTraficoRed(TDefDataX& def, platform::ClientQuery& infoMPP,
                               std::int32_t idProyecto,
                               std::map<std::pair<std::string, std::string>, long double>& porPar);

// The lookups of the steps, with the counts the step was given (at most the tables' sizes).
TNodosCadena NodosDeTablas(platform::MemTable& filas, platform::MemTable& columnas, TCXData& cx,
                           int numFilas, int numColumnas);

// One node-pair result table: the table, its reading query (all rows of the project), its
// clearing statement and its writer (the memory twin), the names of the three, and the value
// field with its rounding.
struct TTablaParNodos {
  const char* Tabla;
  platform::ClientQuery* Lectura;
  platform::ClientQuery* Blanqueo;
  platform::ClientQuery* Memoria;
  const char* Nombres[3];
  const char* CampoValor;
  int Decimales;  // -1: the value as it is
};

void DefinirTablaParNodos(TDefDataX& def, const TTablaParNodos& t);

// Replaces the project's rows of each table by its matrix, over the first numFilas nodes of
// `filas` and numColumnas of `columnas`: one row per cell (columns outside, rows inside), zeros
// included. idOperadorOrigen and idOperadorDestino are written as 0. Every table, and the rows
// of `otras` after the statements of `otrasPrimero` (a step's other results, whose writers stay
// open), go in one request and one transaction; the rows leave for the server as they are made,
// none held on this side. A failure (the server's, or a cell that is not finite: ECalculo)
// leaves every table as it was.
void GuardarMatrices(const std::vector<std::pair<const TTablaParNodos*, const TMatriz*>>& tablas,
                     platform::MemTable& filas, platform::MemTable& columnas, int numFilas,
                     int numColumnas, std::int32_t idProyecto, std::int32_t idOperador,
                     std::int32_t idRed,
                     const std::vector<platform::ClientQuery::RowSource>& otras = {},
                     const std::vector<const platform::ClientQuery*>& otrasPrimero = {});

}  // namespace client
