// What the data modules of the cost model share about their server queries: the definition of a
// query with the module's resolve-error handler, the reading of the exchanges, and the write-back
// of rows together with the statement that clears the rows they replace.
//
// A refused write-back raises "Errortype=%d, Msg=%s, Field[0]=%s" (ResolveErrorText). Writers are
// all-or-nothing: the clearing statement and the new rows go to the server in one request and one
// transaction, so a failure leaves the previous rows whole. Writers of a row per pair of nodes
// send their rows as they make them (InsertarConBlanqueo), so that the client never holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

// DefinirConsulta, plus the resolve-error handler; no write-back after each post.
void DefinirConsultaModelo(TDefDataX& def, platform::ClientQuery& query, const char* nombre,
                           const std::string& sql, const std::string& tabla = {},
                           const std::string& claves = {});

// The project's network totals: InfoRED, its rows per locality (index and key
// idProyecto;idLocalidad), and InfoREDproy, its one row (index and key idProyecto), as the
// modules that add to them both define them. With `deUnaLocalidad`, InfoRED holds only the row
// of the locality :idLocalidadActual.
void DefinirInfoRED(TDefDataX& def, platform::ClientQuery& infoRED,
                    platform::ClientQuery& infoREDproy, bool deUnaLocalidad = false);

// A writer: a query over `tabla` that opens with its fields and no rows, whose appended rows are
// written back all or nothing.
void DefinirEscritura(TDefDataX& def, platform::ClientQuery& query, const char* nombre,
                      const std::string& tabla, const std::string& claves);
// Opens the writer empty (closing it first).
void AbrirEscritura(platform::ClientQuery& escritura);
// A statement made for one request (the clearing statements that go before a write-back, one
// object per set of parameter values): `sql` on the server of `def`'s queries, not attached to
// `def`.
std::unique_ptr<platform::ClientQuery> NuevaSentencia(TDefDataX& def, const char* nombre,
                                                      const std::string& sql);
// Statements made with NuevaSentencia, and the list a request takes of them.
using TSentencias = std::vector<std::unique_ptr<platform::ClientQuery>>;
std::vector<const platform::ClientQuery*> Sentencias(const TSentencias& sentencias);
// Runs `blanqueo` (with its parameters set) and writes the rows of the writers in one
// transaction; then closes the writers.
void EscribirConBlanqueo(const std::vector<platform::ClientQuery*>& escrituras,
                         const platform::ClientQuery& blanqueo);

// Runs `blanqueo` and inserts the rows that `fila` makes, in one transaction, holding none of
// them: each leaves for the server as it is made (ClientQuery::InsertRows). `fila` sets the next
// row's values, one per field of the writer in its order (Campo gives the places; the previous
// row's values stay), and returns false after the last. Opens the writer empty and closes it.
void InsertarConBlanqueo(platform::ClientQuery& escritura, const platform::ClientQuery& blanqueo,
                         const std::function<bool(std::vector<platform::Value>&)>& fila);
// The rows a writer holds (appended, in its order), for ClientQuery::InsertRows with other
// tables' rows; the writer must stay open and unchanged until they are written.
platform::ClientQuery::RowSource FilasRetenidas(platform::ClientQuery& escritura);
// The place of the field in a row of the dataset; raises "Field '%s' not found".
std::size_t Campo(const platform::DataSet& ds, const std::string& campo);

// Reads the project's rows of `query` (closed first; integer parameter idProyecto) without
// holding them: the values of `campos` of each row go to `fila` as the row arrives
// (ClientQuery::ReadRows).
void LeerConProyecto(platform::ClientQuery& query, std::int32_t idProyecto,
                     const std::vector<std::string>& campos,
                     const std::function<void(std::vector<platform::Value>&)>& fila);

// (Re)opens the query with the integer parameter idProyecto.
void AbrirConProyecto(platform::ClientQuery& query, std::int32_t idProyecto);
// The integer parameter idProyecto set on a statement, closed first.
void ProyectoDe(platform::ClientQuery& statement, std::int32_t idProyecto);

// Whether LeerCentrales takes an exchange, from its idCentral and idLocalidad.
using TIncluirCentral =
    std::function<bool(const std::string& idCentral, const std::string& idLocalidad)>;

// The rows of an open Centrales dataset in its current order (the position is kept); with
// `incluir`, only those it takes (the others are not read further).
std::vector<TCentral> LeerCentrales(platform::DataSet& centrales,
                                    const TIncluirCentral& incluir = {});

// A model parameter of the current row of TDefDataX::qryParametros (opened when closed); 0 for
// NULL.
long double ParametroModelo(TDefDataX& def, const char* campo);

}  // namespace client
