// The query services of the server over the engine: each request runs a published query ("@"
// and its name, without regard to case) or an SQL text of the client on the service's pooled
// database, or writes a change log back through the service's resolvers.
//
// A request holds a session of the service's pool for its whole run (EnginePool.h): a SELECT
// one that reads beside other requests, anything else the pool to itself. A resolve runs in one
// engine transaction: the statements sent to run first, then every dataset's changes in order.
// A row that fails is reported to the client and the others are written, unless the request or
// the dataset's resolver asks for all or nothing: then the first failure rolls everything back
// and fails the request. A handler that aborts an insert fails the request likewise.
//
// Which table and keys a change log is written to: the client's table name unless it is empty or
// "*" (then the named query's); the named query's key fields, or the client's where the query
// has none or the statement is an SQL text ("*" or none: every non-BLOB field).
//
// An engine error goes back to the client with its code and the engine's message, in which the
// table and the database are named as the clients know them (ClientErrorText): the server's
// folders and file names never leave it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/QueryService.h"
#include "server/EnginePool.h"
#include "server/NamedQueries.h"
#include "server/ResolverStatements.h"

namespace engine {
class EQUENTOEngineError;
class TQUENTODatabase;
class TTableAppender;
}  // namespace engine

namespace server {

// The engine's message of `error`, raised while serving on `database`, as its clients read it:
// a table named by its file (a path, with or without its extension) is named by the table's
// name, the database's folder by the database's name, and whatever else carries the folder
// loses it.
std::string ClientErrorText(const engine::EQUENTOEngineError& error,
                            const engine::TQUENTODatabase& database);

// The code of a request the server's services refuse (an unknown query, a statement a service
// does not serve, a right the user lacks).
inline constexpr std::int32_t kErrorRefused = 5;

// Raised by an OnInsert handler to abort the whole resolve with its message.
class EResolveAbort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EngineService : public platform::QueryService {
 public:
  // Borrows the pool and the catalog, which outlive every instance.
  EngineService(EnginePool& pool, const ServiceCatalog& catalog) : pool_(pool), catalog_(catalog) {}

  void Serve(platform::ServerCall& call) override;

  // The version every service of the server reports.
  static constexpr const char* kVersion = "kbmMW_1.0";

 protected:
  // Refuses a request the service does not serve (raise ERequestError); called before anything
  // runs. `named` is the published query the statement names, or null for an SQL text.
  virtual void CheckStatement(const platform::ServerCall& call, const NamedQuery* named) const;
  // Whether the field at `fieldDefIndex` stays out of the WHERE clause of `resolver`'s rows.
  virtual bool ExcludeFromWhere(const ResolverSettings& resolver, int fieldDefIndex) const;
  // Called before each insert through `resolver`; may set `skip` (the row is not written) or
  // raise EResolveAbort. Runs inside the resolve's transaction.
  virtual void OnInsert(const ResolverSettings& resolver, const ResolverStatements& statements,
                        const std::vector<platform::WireValue>& newValues, bool& skip);
  // Whether OnInsert does anything for `resolver`'s rows. The rows of a resolver without a
  // handler are appended to the table in a run; a handler's, one INSERT at a time, as it may
  // read or write between them.
  virtual bool HandlesInserts(const ResolverSettings& resolver) const;

  // For handlers, during Serve: the database of the request, and the catalog.
  engine::TQUENTODatabase& Database() const;
  // The prepared statements of the request's session.
  StatementCache& Statements() const;
  const ServiceCatalog& Catalog() const { return catalog_; }
  // The published query of that name; raises "Query <name> not defined.".
  const NamedQuery& Named(const std::string& name) const;
  // Parameters for a query's text from the client's values: the query's declared types (and
  // stored defaults) where it declares them, else each value's own type.
  static std::vector<StatementParam> BindParams(const NamedQuery* named, const std::string& sql,
                                                const std::vector<platform::WireParam>& given);
  // Writes one change through `statements` (a modified row no UPDATE finds is inserted where
  // the resolver says so). With `call`, an inserted row whose auto-increment fields the engine
  // numbered goes back to the client with those numbers, as row `row` of dataset `dataset`.
  // With `prepared` (the INSERT of `statements`, prepared), rows are inserted through it;
  // without, through the session's statement cache.
  void WriteChange(platform::ServerCall* call, const ResolverStatements& statements,
                   const ResolverSettings& resolver, const platform::Change& change,
                   std::uint32_t dataset, std::uint32_t row, PreparedStatement* prepared = nullptr);

 private:
  // How the request holds the pool: to read, to change rows, or to change tables.
  EnginePool::Access AccessFor(const platform::RequestHeader& header) const;
  void ServeRows(platform::ServerCall& call, bool sendRows);
  void ServeResolve(platform::ServerCall& call);
  void ResolveDataset(platform::ServerCall& call, const platform::DatasetHeader& header,
                      std::uint32_t dataset, bool allOrNothing);
  // The names of the columns of a table of the request's database.
  std::vector<std::string> TableColumns(const std::string& table);
  // The appender of the rows `statements` inserts, where each field they write takes the
  // values as they come (no conversion, no BLOB, no number the engine hands out); else null,
  // and the rows go through the INSERT.
  std::unique_ptr<engine::TTableAppender> InsertAppender(const ResolverStatements& statements,
                                                         const ResolverSettings& resolver);
  const NamedQuery* Statement(const std::string& text) const;

  EnginePool& pool_;
  const ServiceCatalog& catalog_;
  EnginePool::Lease* lease_ = nullptr;
};

}  // namespace server
