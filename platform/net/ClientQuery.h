// The client's query: an in-memory table whose rows come from the application server, and whose
// changes go back to it.
//
// A query names a statement: "@" and the name of a query published by the service, or SQL text
// with :named parameters. Open sends it with the parameters (by name, each with its type) to the
// query service through the connection pool and fills the table from the result stream: the
// stream's field definitions become the field definitions (DataSetWire.h gives the types), its
// rows the table's rows, streamed in as they arrive. ExecSQL runs a statement that returns no
// rows and keeps the count of rows it affected.
//
// The change log is always on: every insert, edit and delete since the rows were read (or last
// written back) is kept with its old and new values. ApplyUpdates sends the log to the server in
// one resolve request with the table name, the key fields and the field definitions; the server
// writes each change by the key fields' old values ("*" or none: every field's), inserts a
// modified row that no longer exists, writes auto-increment fields or not, and sends back the
// rows as it wrote them (new keys). Then:
// - the changes written leave the log and their rows take the values the server sent back;
// - each row the server refused stays in the log and is reported to OnResolveError (the query
//   stands on that row while the handler runs, when the row is still in the table); without a
//   handler ApplyUpdates raises EResolveError;
// - with AllOrNothing the server writes nothing when a row fails and the log stays whole; the
//   server's error goes once to OnResolveError of the first query that sent changes (or else
//   the first with a handler), without the row's values, the query standing where it stands;
//   when no handler raises, ApplyUpdates raises the server's error (ERequestError);
// - a lost connection raises ELinkError, the log stays whole, and the request is not sent again.
// Several queries can be written back in one request and one server transaction, after
// statements that run first in it (the DELETE that clears the rows being replaced).
// AutoResolveOnChange writes the log back after each post and delete, AutoResolveOnClose before
// the query closes (a failure there keeps the query open with its log).
//
// A query is used by one thread at a time; the connection pool it names is borrowed and must
// outlive the query's requests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Params.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/Reply.h"
#include "platform/net/Request.h"

namespace platform {

class ClientConnectionPool;

// A row of a change log that the server refused.
struct ResolveErrorInfo {
  std::int32_t ErrorType = 0;  // the server's code for the failure
  std::string Message;         // the server's text
  ChangeKind Kind = ChangeKind::Inserted;
  // The row's values as sent: the new values, or the old ones of a deletion.
  std::vector<Value> Values;
};

// Rows refused by the server when the query has no OnResolveError handler. The message is the
// first refusal's text.
class EResolveError : public EDatabaseError {
 public:
  EResolveError(const std::string& message, std::vector<ResolveErrorInfo> errors)
      : EDatabaseError(message), Errors(std::move(errors)) {}
  std::vector<ResolveErrorInfo> Errors;
};

class ClientQuery : public MemTable {
 public:
  // Called once per refused row, after the rows written have been merged; may raise, which ends
  // ApplyUpdates (the later refusals are not reported).
  using ResolveErrorEvent = std::function<void(ClientQuery&, const ResolveErrorInfo&)>;

  ClientQuery();
  ~ClientQuery() override;

  // ---- where requests go ----
  ClientConnectionPool* ConnectionPool() const { return pool_; }
  void SetConnectionPool(ClientConnectionPool* pool) { pool_ = pool; }
  const std::string& QueryService() const { return service_; }
  void SetQueryService(const std::string& name) { service_ = name; }
  // "kbmMW_1.0" unless set.
  const std::string& QueryServiceVersion() const { return version_; }
  void SetQueryServiceVersion(const std::string& version) { version_ = version; }
  const std::string& SessionName() const { return session_; }
  void SetSessionName(const std::string& name) { session_ = name; }

  // ---- the statement ----
  const std::string& SQL() const { return sql_; }
  // Closes an open query first. An SQL text makes the parameter list its :names (values of
  // names already present are kept); for "@name" the list is left as it is, for the caller to
  // declare.
  void SetSQL(const std::string& statement);
  Params& GetParams() { return params_; }
  // Raises EDatabaseError for a name that is not one of the statement's parameters.
  Param& ParamByName(const std::string& name) { return params_.ParamByName(name); }

  // Runs the statement and hands the values of `fields` (in that order) of each row to `each` as
  // the row arrives, holding none: for reading more rows than memory should hold. The query's own
  // rows and state are not touched. Raises "Field '%s' not found" for a name the result lacks
  // (no row is handed then), and what Open raises; what `each` raises ends the reading and is
  // raised, and the connection, its reply unread, is dropped.
  void ReadRows(const std::vector<std::string>& fields,
                const std::function<void(std::vector<Value>&)>& each);

  // Runs a statement that returns no rows; raises the server's failure (ERequestError) or the
  // link's (ELinkError).
  void ExecSQL();
  // Runs several statements (queries holding SQL and parameters, not opened), in order, in one
  // request and one server transaction: when one fails, none of them stays done and the server's
  // failure is raised. They must share the connection pool, service, version and session.
  static void ExecSQL(const std::vector<const ClientQuery*>& statements);
  // Rows affected by the last ExecSQL.
  std::int64_t RowsAffected() const { return rowsAffected_; }

  // ---- writing back ----
  // The table written: empty or "*" leaves it to the server (the table of a published query).
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name) { tableName_ = name; }
  // The key fields, "a;b"; "*" or empty: every field.
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& fields) { keyFields_ = fields; }
  bool AllOrNothing() const { return allOrNothing_; }
  void SetAllOrNothing(bool on) { allOrNothing_ = on; }
  bool AutoResolveOnChange() const { return autoResolveOnChange_; }
  void SetAutoResolveOnChange(bool on) { autoResolveOnChange_ = on; }
  bool AutoResolveOnClose() const { return autoResolveOnClose_; }
  void SetAutoResolveOnClose(bool on) { autoResolveOnClose_ = on; }

  // Posts a pending edit and writes the change log back (see above). Returns the number of rows
  // refused and reported to OnResolveError; 0 when every change was written or the log was
  // empty (no request is sent then).
  int ApplyUpdates();
  // Writes back the logs of several open queries in one request and one server transaction,
  // after the statements of `statementsFirst` (queries holding SQL and parameters, not opened).
  // The queries must share the connection pool, service, version and session; all-or-nothing
  // when any of them asks for it. Returns the rows refused, as above.
  static int ApplyUpdates(const std::vector<ClientQuery*>& queries,
                          const std::vector<const ClientQuery*>& statementsFirst = {});

  // Inserts rows that the query never holds, for writing more rows than memory should hold at
  // once. `next` sets the next row's values (one per field, in the order of the fields; the
  // vector keeps the previous row's values; places `next` adds past the last field's are not
  // sent) and returns false after the last. Each row is
  // coerced to its fields' types as a post would, checked for required values, and written to
  // the request as soon as it is made, so that only the frame being filled is held. One request
  // and one server transaction, after the statements of `statementsFirst` (sharing the link),
  // always all-or-nothing: when a row or a statement fails, the server keeps nothing of it and
  // the failure goes to OnResolveError (as for ApplyUpdates) and is raised (ERequestError). What
  // `next` raises, or a row it makes that a field refuses, is raised as it is; the request then
  // ends unfinished and its connection is dropped, which makes the server undo what it did of
  // it. The query must be open (its fields and the table written are the rows'); its own rows
  // and change log are neither sent nor touched. Returns the number of rows written.
  std::int64_t InsertRows(const std::function<bool(std::vector<Value>&)>& next,
                          const std::vector<const ClientQuery*>& statementsFirst = {});
  // The rows of one table for InsertRows over several: its writer (open, as above) and what
  // makes its rows.
  struct RowSource {
    ClientQuery* Writer;
    std::function<bool(std::vector<Value>&)> Next;
  };
  // InsertRows over several tables in one request and one server transaction: the statements of
  // `statementsFirst`, then each source's rows in turn, all or nothing. The writers must share
  // the link; a failure goes to OnResolveError of the first writer with a handler. Returns the
  // number of rows written.
  static std::int64_t InsertRows(const std::vector<RowSource>& sources,
                                 const std::vector<const ClientQuery*>& statementsFirst = {});

  ResolveErrorEvent OnResolveError;

 protected:
  void InternalOpen() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void DoBeforeClose() override;

 private:
  class RowLoader;

  // The parts of a request every kind shares: link, service, statement and parameters.
  ClientConnectionPool& Pool() const;
  // A request of the kind to this query's service, version and session.
  Request NewRequest(RequestKind kind) const;
  // Raises unless `other` reaches the server as this query does (pool, service, version and
  // session; names compare without case).
  void CheckSameLink(const ClientQuery& other) const;
  std::vector<WireParam> WireParams() const;
  // The resolve of `queries` (open, each given once, sharing the link), after `statementsFirst`.
  static int Resolve(const std::vector<ClientQuery*>& queries,
                     const std::vector<const ClientQuery*>& statementsFirst);
  // A resolve request of `queries` after `statementsFirst`, without changes yet.
  static Request ResolveRequest(const std::vector<ClientQuery*>& queries,
                                const std::vector<const ClientQuery*>& statementsFirst);
  // Sends a resolve request that is all-or-nothing; on the server's failure, the handler of the
  // first of `queries` that sent changes (`sent`), or else the first with a handler, reports it
  // before it is raised.
  static ClientResult CallAllOrNothing(const std::vector<ClientQuery*>& queries,
                                       const std::vector<bool>& sent, const Request& request);

  ClientConnectionPool* pool_ = nullptr;
  std::string service_;
  std::string version_;
  std::string session_;
  std::string sql_;
  Params params_;
  std::int64_t rowsAffected_ = 0;
  std::string tableName_;
  std::string keyFields_;
  bool allOrNothing_ = false;
  bool autoResolveOnChange_ = false;
  bool autoResolveOnClose_ = false;
  std::vector<WireFieldDef> wireFields_;  // the fields as the result stream defined them
};

}  // namespace platform
