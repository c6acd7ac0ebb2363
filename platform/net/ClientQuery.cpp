// The client's query (see ClientQuery.h).
#include "platform/net/ClientQuery.h"

#include <algorithm>
#include <utility>

#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldType.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/DataSetWire.h"
#include "platform/net/NetError.h"
#include "platform/net/Reply.h"
#include "platform/net/Request.h"

namespace platform {

namespace {

// Turns a query's calls into requests on the connection pool and takes the answers back into the
// in-memory table. Opening streams rows through RowLoader into the table, while ReadRows streams
// them through RowReader to the caller's function. Writing back goes through Resolve, which copies
// the change logs, sends them by position, checks the whole answer, and only then merges,
// refreshes and reports refusals. InsertRows uses the same kind of request but makes its rows
// while the request is being sent. Queries written together must share the link, and their order
// gives the dataset numbers.
WireChangeKind WireKindOf(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Inserted:
      return WireChangeKind::Insert;
    case ChangeKind::Modified:
      return WireChangeKind::Modify;
    case ChangeKind::Deleted:
      break;
  }
  return WireChangeKind::Delete;
}

std::vector<WireValue> ValuesToWire(const std::vector<Value>& values, const FieldDefs& defs) {
  std::vector<WireValue> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back(ValueToWire(values[i], defs[static_cast<int>(i)].DataType));
  }
  return out;
}

}  // namespace

// Takes a result stream into the query: its fields become the field definitions and its rows
// the table's rows, one by one as they arrive.
class ClientQuery::RowLoader : public RowSink {
 public:
  explicit RowLoader(ClientQuery& query) : query_(query) {}

  // Has to run before AddRow, which reads types_ and names_ by position. The names as sent are
  // kept in wireFields_, for they go back to the server in a resolve, while the table uses the
  // names made unique.
  void Fields(const std::vector<WireFieldDef>& fields) override {
    FieldDefs& defs = query_.GetFieldDefs();
    defs.Clear();
    for (const WireFieldDef& wire : fields) {
      const FieldDef def = FieldDefFromWire(wire);
      // A result may name two columns alike (a join); the second becomes name_1.
      FieldDef& added = defs.Add(defs.UniqueName(def.Name), def.DataType, def.Size, def.Required);
      added.Precision = def.Precision;
      types_.push_back(added.DataType);
      names_.push_back(added.Name);
    }
    query_.wireFields_ = fields;
    // The qualified call goes to the table's own open. A plain InternalOpen would dispatch to
    // ClientQuery's and send the request again from within its answer.
    query_.MemTable::InternalOpen();
    hasFields_ = true;
  }

  void AddRow(WireRow&& row) override {
    std::vector<Value> values;
    values.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      values.push_back(ValueFromWire(std::move(row[i]), types_[i], names_[i]));
    }
    query_.AppendStoredRow(std::move(values));
  }

  bool HasFields() const { return hasFields_; }

 private:
  ClientQuery& query_;
  std::vector<FieldType> types_;
  std::vector<std::string> names_;
  bool hasFields_ = false;
};

// Hands the chosen fields of a result stream's rows to a function, one row at a time.
class RowReader : public RowSink {
 public:
  // Keeps references to `names` and `each`, so both must outlive the reader. values_ is sized once
  // and refilled for each row.
  RowReader(const std::vector<std::string>& names,
            const std::function<void(std::vector<Value>&)>& each)
      : names_(names), each_(each), values_(names.size()) {}

  void Fields(const std::vector<WireFieldDef>& fields) override {
    for (const std::string& name : names_) {
      const auto found = std::find_if(fields.begin(), fields.end(), [&](const WireFieldDef& f) {
        return SameText(f.Name, name);
      });
      // A missing name is only noted here and raised by Check after the call, so the reply can be
      // read to its end. AddRow skips the rows meanwhile.
      if (found == fields.end()) {
        missing_ = name;
        return;
      }
      const FieldDef def = FieldDefFromWire(*found);
      at_.push_back(static_cast<std::size_t>(found - fields.begin()));
      types_.push_back(def.DataType);
    }
    hasFields_ = true;
  }

  void AddRow(WireRow&& row) override {
    if (!missing_.empty()) return;
    for (std::size_t i = 0; i < at_.size(); ++i) {
      values_[i] = ValueFromWire(std::move(row[at_[i]]), types_[i], names_[i]);
    }
    each_(values_);
  }

  // Raises for a field the result lacks, or a statement that gave no result.
  void Check() const {
    // Tested first because a missing field also leaves hasFields_ false; the other order would
    // report that the statement gave no result.
    if (!missing_.empty()) throw EDatabaseError("Field '" + missing_ + "' not found");
    if (!hasFields_) throw EDatabaseError("La sentencia no devolvió un conjunto de resultados.");
  }

 private:
  const std::vector<std::string>& names_;
  const std::function<void(std::vector<Value>&)>& each_;
  std::vector<Value> values_;
  std::vector<std::size_t> at_;
  std::vector<FieldType> types_;
  std::string missing_;
  bool hasFields_ = false;
};

ClientQuery::ClientQuery() : version_(kLinkVersion) {
  SetLogChanges(true);
}

ClientQuery::~ClientQuery() = default;

void ClientQuery::SetSQL(const std::string& statement) {
  // Closing comes before sql_ changes: with autoResolveOnClose_ the close writes the log back, and
  // ResolveRequest needs the statement the rows came from. If that raises, the old statement
  // stays.
  Close();
  sql_ = statement;
  if (!sql_.starts_with('@')) params_.ParseSQL(sql_, true);
}

ClientConnectionPool& ClientQuery::Pool() const {
  if (pool_ == nullptr) throw EDatabaseError("La consulta no tiene conexión con el servidor.");
  return *pool_;
}

std::vector<WireParam> ClientQuery::WireParams() const {
  if (sql_.empty()) throw EDatabaseError("No SQL statement available");
  std::vector<WireParam> out;
  out.reserve(static_cast<std::size_t>(params_.Count()));
  for (int i = 0; i < params_.Count(); ++i) out.push_back(ParamToWire(params_[i]));
  return out;
}

Request ClientQuery::NewRequest(RequestKind kind) const {
  Request request;
  request.Header.Version = version_;
  request.Header.Service = service_;
  request.Header.Session = session_;
  request.Header.Kind = kind;
  return request;
}

void ClientQuery::InternalOpen() {
  Request request = NewRequest(RequestKind::Rows);
  request.Header.Params = WireParams();
  request.Header.Statement = sql_;
  RowLoader loader(*this);
  Pool().Call(request, &loader);
  if (!loader.HasFields())
    throw EDatabaseError("La sentencia no devolvió un conjunto de resultados.");
}

void ClientQuery::ReadRows(const std::vector<std::string>& fields,
                           const std::function<void(std::vector<Value>&)>& each) {
  Request request = NewRequest(RequestKind::Rows);
  request.Header.Params = WireParams();
  request.Header.Statement = sql_;
  RowReader reader(fields, each);
  Pool().Call(request, &reader);
  reader.Check();
}

void ClientQuery::ExecSQL() {
  Request request = NewRequest(RequestKind::Execute);
  request.Header.Params = WireParams();
  request.Header.Statement = sql_;
  // Assigned only when the call returns, so a failed statement leaves the earlier count.
  rowsAffected_ = Pool().Call(request).RowsAffected;
}

void ClientQuery::ExecSQL(const std::vector<const ClientQuery*>& statements) {
  if (statements.empty()) return;
  const ClientQuery& lead = *statements.front();
  Request request = lead.NewRequest(RequestKind::Resolve);
  request.Header.AllOrNothing = true;
  for (const ClientQuery* s : statements) {
    lead.CheckSameLink(*s);
    request.Header.PreStatements.push_back({s->sql_, s->WireParams()});
  }
  lead.Pool().Call(request);
}

void ClientQuery::CheckSameLink(const ClientQuery& other) const {
  // The pool is compared by address, the names without regard to case. Another pool object with
  // the same settings counts as another link.
  if (other.pool_ != pool_ || !SameText(other.service_, service_) ||
      !SameText(other.version_, version_) || !SameText(other.session_, session_)) {
    throw EDatabaseError(
        "Las consultas que se graban juntas deben compartir la conexión, el servicio y la "
        "sesión.");
  }
}

int ClientQuery::ApplyUpdates() {
  CheckBrowseMode();
  return Resolve({this}, {});
}

int ClientQuery::ApplyUpdates(const std::vector<ClientQuery*>& queries,
                              const std::vector<const ClientQuery*>& statementsFirst) {
  if (queries.empty()) throw EDatabaseError("No hay consultas que grabar.");
  const ClientQuery& lead = *queries.front();
  for (ClientQuery* q : queries) {
    // A query listed twice would send one log as two datasets and have its changes merged twice.
    // The count covers the whole list, so {a, b, a} raises at the first a, before any pending edit
    // is posted.
    if (std::count(queries.begin(), queries.end(), q) > 1) {
      throw EDatabaseError("Una consulta se graba dos veces en la misma petición.");
    }
    lead.CheckSameLink(*q);
    q->CheckBrowseMode();
  }
  return Resolve(queries, statementsFirst);
}

// Fills the datasets in the order of `queries`, so request.Datasets[d] belongs to queries[d];
// Resolve and InsertRows rely on this when they add their changes. `queries` must not be empty.
Request ClientQuery::ResolveRequest(const std::vector<ClientQuery*>& queries,
                                    const std::vector<const ClientQuery*>& statementsFirst) {
  const ClientQuery& lead = *queries.front();
  Request request = lead.NewRequest(RequestKind::Resolve);
  for (const ClientQuery* q : queries) {
    request.Header.AllOrNothing = request.Header.AllOrNothing || q->allOrNothing_;
  }
  for (const ClientQuery* s : statementsFirst) {
    request.Header.PreStatements.push_back({s->sql_, s->WireParams()});
  }
  for (const ClientQuery* q : queries) {
    if (q->sql_.empty()) throw EDatabaseError("No SQL statement available");
    const FieldDefs& defs = q->GetFieldDefs();
    // Key names are looked up before anything is sent, so a misspelt one fails on the client. With
    // "a;b" both a and b must be fields; "*" is not a name and skips the lookup.
    if (q->keyFields_ != "*") {
      for (const std::string& name : SplitFieldNames(q->keyFields_)) {
        if (defs.Find(name) == nullptr) throw EDatabaseError("Field '" + name + "' not found");
      }
    }
    ResolveDataset dataset;
    dataset.Header = {q->sql_, q->tableName_, q->keyFields_, q->wireFields_};
    request.Datasets.push_back(std::move(dataset));
  }
  return request;
}

ClientResult ClientQuery::CallAllOrNothing(const std::vector<ClientQuery*>& queries,
                                           const std::vector<bool>& sent, const Request& request) {
  try {
    return queries.front()->Pool().Call(request);
  } catch (const ERequestError& e) {
    // Nothing was written and the server does not say which row failed: the handler of the first
    // query that sent changes (or else the first with a handler) reports it, standing where it
    // stands. A handler that does not raise leaves the server's error to be raised.
    ClientQuery* handler = nullptr;
    for (std::size_t d = 0; d < queries.size() && handler == nullptr; ++d) {
      if (queries[d]->OnResolveError && sent[d]) handler = queries[d];
    }
    // If only query 0 sent changes and only query 1 has a handler, the loop above finds none and
    // this one picks query 1.
    for (std::size_t d = 0; d < queries.size() && handler == nullptr; ++d) {
      if (queries[d]->OnResolveError) handler = queries[d];
    }
    if (handler != nullptr) {
      // The handler is copied: it may replace itself while it runs.
      const ResolveErrorEvent event = handler->OnResolveError;
      event(*handler, ResolveErrorInfo{e.Code, e.what(), ChangeKind::Inserted, {}});
    }
    throw;
  }
}

int ClientQuery::Resolve(const std::vector<ClientQuery*>& queries,
                         const std::vector<const ClientQuery*>& statementsFirst) {
  // The logs are copied once, and from here a change is known by its place: sent[d][i] is row i of
  // dataset d, in the request and in the answer. Handlers that run later may alter the tables
  // without disturbing this copy.
  std::vector<std::vector<ChangeRecord>> sent;
  bool anyChange = false;
  for (ClientQuery* q : queries) {
    sent.push_back(q->GetChanges());
    anyChange = anyChange || !sent.back().empty();
  }
  // Statements alone still need a request, which then carries datasets without changes.
  if (!anyChange && statementsFirst.empty()) return 0;

  Request request = ResolveRequest(queries, statementsFirst);
  for (std::size_t d = 0; d < queries.size(); ++d) {
    const FieldDefs& defs = queries[d]->GetFieldDefs();
    ResolveDataset& dataset = request.Datasets[d];
    dataset.Changes.reserve(sent[d].size());
    for (const ChangeRecord& c : sent[d]) {
      dataset.Changes.push_back(
          {WireKindOf(c.Kind), ValuesToWire(c.OldValues, defs), ValuesToWire(c.NewValues, defs)});
    }
  }

  ClientResult result;
  if (request.Header.AllOrNothing) {
    std::vector<bool> sentAny;
    for (const auto& changes : sent) sentAny.push_back(!changes.empty());
    result = CallAllOrNothing(queries, sentAny, request);
  } else {
    result = queries.front()->Pool().Call(request);
  }

  // The answer must name rows that were sent before anything of it is taken in.
  const auto named = [&](std::uint32_t dataset, std::uint32_t row) {
    // Both numbers count from 0. With 3 changes sent for dataset 0, rows 0 to 2 pass and row 3 is
    // turned away, which keeps the indexing below in range.
    return dataset < sent.size() && row < sent[dataset].size();
  };
  // A change counts as written unless the server names it as refused, so each flag starts as
  // false.
  std::vector<std::vector<bool>> refused(sent.size());
  for (std::size_t d = 0; d < sent.size(); ++d) refused[d].assign(sent[d].size(), false);
  for (const ResolveError& e : result.ResolveErrors) {
    if (!named(e.Dataset, e.Row)) {
      throw EDatabaseError("El servidor rechazó una fila que no se le envió.");
    }
    refused[e.Dataset][e.Row] = true;
  }
  // Values are converted into this list before any log or row is touched, so a value that cannot
  // be converted raises with the logs whole. The pointers stay good because `result` is not
  // changed again.
  std::vector<std::pair<const RefreshedRow*, std::vector<Value>>> refreshed;
  for (const RefreshedRow& r : result.RefreshedRows) {
    if (!named(r.Dataset, r.Row) || sent[r.Dataset][r.Row].Kind == ChangeKind::Deleted ||
        r.Values.size() != queries[r.Dataset]->wireFields_.size()) {
      throw EDatabaseError("El servidor devolvió una fila que no corresponde a ninguna enviada.");
    }
    if (refused[r.Dataset][r.Row]) continue;
    const FieldDefs& defs = queries[r.Dataset]->GetFieldDefs();
    std::vector<Value> values;
    for (std::size_t i = 0; i < r.Values.size(); ++i) {
      const FieldDef& def = defs[static_cast<int>(i)];
      WireValue wire = r.Values[i];
      values.push_back(ValueFromWire(std::move(wire), def.DataType, def.Name));
    }
    refreshed.emplace_back(&r, std::move(values));
  }

  // The changes written leave the logs; their rows take the values the server wrote.
  for (std::size_t d = 0; d < sent.size(); ++d) {
    for (std::size_t i = 0; i < sent[d].size(); ++i) {
      if (!refused[d][i]) queries[d]->MergeChange(sent[d][i].RowBookmark);
    }
  }
  for (auto& [row, values] : refreshed) {
    queries[row->Dataset]->ReplaceStoredRow(sent[row->Dataset][row->Row].RowBookmark,
                                            std::move(values));
  }
  for (ClientQuery* q : queries) {
    if (q->State() == DataSetState::Browse) q->Resync();
  }

  // Refusals are reported after all merging, so a handler that raises does not keep written
  // changes in the logs. Those without a handler are gathered and raised together once the others
  // have been reported.
  std::vector<ResolveErrorInfo> unhandled;
  for (const ResolveError& e : result.ResolveErrors) {
    ClientQuery& q = *queries[e.Dataset];
    const ChangeRecord& change = sent[e.Dataset][e.Row];
    ResolveErrorInfo info{e.ErrorType, e.Message, change.Kind,
                          change.Kind == ChangeKind::Deleted ? change.OldValues : change.NewValues};
    if (!q.OnResolveError) {
      unhandled.push_back(std::move(info));
      continue;
    }
    // A deleted row cannot be stood on, and an earlier handler may have removed this one, hence
    // the bookmark test. When the move is not made, the handler still gets the sent values in
    // `info`.
    if (change.Kind != ChangeKind::Deleted && q.State() == DataSetState::Browse &&
        q.BookmarkValid(change.RowBookmark)) {
      q.GotoBookmark(change.RowBookmark);
    }
    q.OnResolveError(q, info);
  }
  if (!unhandled.empty()) {
    std::string message = unhandled.front().Message;
    // With 3 unhandled refusals the first one's text gets " (3 filas rechazadas)" added; those
    // given to handlers are not counted.
    if (unhandled.size() > 1) {
      message += " (" + std::to_string(unhandled.size()) + " filas rechazadas)";
    }
    throw EResolveError(message, std::move(unhandled));
  }
  return static_cast<int>(result.ResolveErrors.size());
}

std::int64_t ClientQuery::InsertRows(const std::function<bool(std::vector<Value>&)>& next,
                                     const std::vector<const ClientQuery*>& statementsFirst) {
  return InsertRows(std::vector<RowSource>{{this, next}}, statementsFirst);
}

std::int64_t ClientQuery::InsertRows(const std::vector<RowSource>& sources,
                                     const std::vector<const ClientQuery*>& statementsFirst) {
  if (sources.empty()) throw EDatabaseError("No hay consultas que grabar.");
  std::vector<ClientQuery*> writers;
  for (const RowSource& s : sources) {
    s.Writer->CheckActive();
    if (std::count(writers.begin(), writers.end(), s.Writer) > 0) {
      throw EDatabaseError("Una consulta se graba dos veces en la misma petición.");
    }
    sources.front().Writer->CheckSameLink(*s.Writer);
    writers.push_back(s.Writer);
  }
  for (const ClientQuery* s : statementsFirst) writers.front()->CheckSameLink(*s);
  Request request = ResolveRequest(writers, statementsFirst);
  // Set after ResolveRequest, which took the flag from the writers' own settings.
  request.Header.AllOrNothing = true;
  std::int64_t made = 0;
  // Each source's row is made in a vector of its own, which keeps the previous row's values.
  std::vector<std::vector<Value>> rows(sources.size());
  // The lambdas made here run during the call and hold references to `rows`, `sources`, `made` and
  // the field definitions, so none of these may be resized or go away before it returns.
  for (std::size_t d = 0; d < sources.size(); ++d) {
    const FieldDefs& defs = writers[d]->GetFieldDefs();
    const auto fields = static_cast<std::size_t>(defs.Count());
    std::vector<Value>& row = rows[d];
    row.resize(fields);
    const std::function<bool(std::vector<Value>&)>& next = sources[d].Next;
    request.Datasets[d].MoreChanges = [&defs, fields, &row, &next, &made](Change& change) {
      if (!next(row)) return false;
      // A longer row is accepted and its surplus ignored, but a shorter one leaves some field
      // without a value: with 4 fields, 3 values raise and 5 pass.
      if (row.size() < fields) throw EDatabaseError("Una fila no tiene un valor por cada campo.");
      change.Kind = WireChangeKind::Insert;
      change.OldValues.clear();
      change.NewValues.resize(fields);
      for (std::size_t i = 0; i < fields; ++i) {
        const FieldDef& def = defs[static_cast<int>(i)];
        const Value v = CoerceValue(def.DataType, def.Size, row[i], def.Name);
        // The test follows the coercion, so it judges the value that will be sent. Read-only
        // fields are exempt.
        if (def.Required && !def.ReadOnly && v.IsNull()) RaiseRequired(def.Name);
        change.NewValues[i] = ValueToWire(v, def.DataType);
      }
      // Counts rows handed over, not rows confirmed. The total is returned only if the call
      // succeeds, and all-or-nothing makes it the number written.
      ++made;
      return true;
    };
  }
  // Marking every writer as having sent changes makes the first one with a handler report a
  // failure.
  CallAllOrNothing(writers, std::vector<bool>(writers.size(), true), request);
  return made;
}

void ClientQuery::DoAfterPost() {
  // The row is already posted, so a resolve that raises does not take the post back; it only keeps
  // the table's own step from running.
  if (autoResolveOnChange_ && ChangeCount() > 0) Resolve({this}, {});
  MemTable::DoAfterPost();
}

void ClientQuery::DoAfterDelete() {
  if (autoResolveOnChange_ && ChangeCount() > 0) Resolve({this}, {});
  MemTable::DoAfterDelete();
}

void ClientQuery::DoBeforeClose() {
  // The resolve needs the log while the table is still open, so it comes first; an exception here
  // also keeps the table's own step from running.
  if (autoResolveOnClose_ && ChangeCount() > 0) Resolve({this}, {});
  MemTable::DoBeforeClose();
}

}  // namespace platform
