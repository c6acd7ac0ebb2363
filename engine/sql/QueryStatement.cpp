// The prepared SQL statement: preparing a text statement by statement, the parameter markers and
// the sub-selects the expression grammar finds.
#include "engine/sql/QueryStatement.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

// How deeply IN ( SELECT ... ) may nest: each level parses on the machine stack.
constexpr int kMaxSubSelectDepth = 32;

}  // namespace

// The empty main query exists from the start, so a row limit set before the first Parse has a
// query to go to, and the first statement is parsed into that query.
TQueryStatement::TQueryStatement(TDataDirectory& directory) : Directory(directory) {
  CreateMainQuery();
}

TQueryStatement::~TQueryStatement() {
  if (RemoteHandle != 0) {
    // A destructor cannot pass a failure of the link on; the server frees the statement with
    // the connection.
    auto free = [this] { RemoteFree(); };
    scopes::RunLeaving(free, true);
  }
  // The markers are raw pointers to nodes in the queries' trees, so the list is emptied before the
  // queries are freed.
  Params.clear();
  FreeQueries();
}

void TQueryStatement::CreateMainQuery() {
  MainQuery = &AddQuery();
  MainQuery->MaxRowCount = MaxRowCount;
}

// MainQuery points at an element of Queries and is cleared first. Unless the statement is being
// destroyed, CreateMainQuery must follow, as the other methods use MainQuery.
void TQueryStatement::FreeQueries() {
  MainQuery = nullptr;
  while (!Queries.empty()) Queries.pop_back();
}

// Each query is held by a unique_ptr, so the returned reference stays valid when the vector grows.
// Sub-selects rely on this: they add queries while an outer query is still being parsed.
TDataQuery& TQueryStatement::AddQuery() {
  Queries.push_back(std::make_unique<TDataQuery>(*this));
  return *Queries.back();
}

void TQueryStatement::SetMaxRowCount(std::int32_t value) {
  if (value == MaxRowCount) return;
  MaxRowCount = value;
  if (MainQuery != nullptr) MainQuery->MaxRowCount = value;
}

void TQueryStatement::SetPasswordCallback(TPasswordCallback callback) {
  FPasswordCallback = std::move(callback);
}

void TQueryStatement::SetProgressCallback(TProgressCallback callback) {
  FProgressCallback = std::move(callback);
}

void TQueryStatement::Parse(std::string_view sql) {
  Parser.ErrorCode = QUENTO_SQLPARSE;
  Parser.DatabaseName.clear();
  Parser.TableName.clear();
  Parser.ContextDescription = "SQL statement";
  Parser.SetExpression(sql);
  // ParseCurrentStatement starts at the parser's current token, so the first token is loaded here.
  // A later statement starts at the token where the one before it ended.
  Parser.NextToken();
  ParseCurrentStatement();
}

void TQueryStatement::Prepare(std::string_view sql) {
  if (IsRemote()) return RemotePrepare(sql);
  Parse(sql);
  PrepareQueries();
}

// Parsing stops at the end of one statement, so a token other than the end of the text means that
// another follows.
bool TQueryStatement::HasMoreStatements() const {
  return !Parser.TokenKindIs(tokEnd);
}

void TQueryStatement::ParseNextStatement() {
  ParseCurrentStatement();
}

void TQueryStatement::PrepareNextStatement() {
  ParseCurrentStatement();
  PrepareQueries();
}

// Run by the undo guards when parsing or preparing throws. A kind of skNone is what makes Execute
// refuse the statement afterwards.
void TQueryStatement::Unprepare() {
  // The markers point into the refused trees; the statement is left unprepared.
  Params.clear();
  ParamCount = 0;
  StatementKind = skNone;
  FreeQueries();
  CreateMainQuery();
  Parser.Clear();
}

void TQueryStatement::ParseCurrentStatement() {
  Params.clear();
  // The main query the statement was made with (or the one a refused statement left) is still
  // unused: the statement is parsed into it rather than into a new one.
  const bool unused = Queries.size() == 1 && MainQuery == Queries.front().get() &&
                      MainQuery->StatementKind == skNone && !MainQuery->Prepared &&
                      !MainQuery->Executed;
  if (!unused) {
    FreeQueries();
    CreateMainQuery();
  }
  FSubSelectDepth = 0;
  {
    // The guard covers only the parse. The kind, flags and marker count below are taken once the
    // parse has succeeded.
    TUndoOnFailure unprepare([this] { Unprepare(); });
    MainQuery->ParseStatement(false, false, nullptr);
  }
  StatementKind = MainQuery->StatementKind;
  if (StatementKind == skSelect) {
    // A result table named by INTO is always a table of its own, never the live source.
    MainQuery->RequestLive = RequestLive && !MainQuery->HasInto();
    MainQuery->MaxRowCount = MaxRowCount;
  } else {
    // The caller's live request and row limit apply to a SELECT only. Other statements get fixed
    // values, -1 being the limit's initial value.
    MainQuery->RequestLive = true;
    MainQuery->MaxRowCount = -1;
  }
  // These flags are taken again in PrepareQueries, since preparing the main query can still change
  // them.
  ResultIsLive = MainQuery->ResultIsLive;
  ResultOwnedBySource = MainQuery->ResultOwnedBySource;
  SelectAll = MainQuery->SelectAll;
  ParamCount = static_cast<std::int32_t>(Params.size());
  FBound.assign(Params.size(), false);
}

void TQueryStatement::PrepareQueries() {
  {
    TUndoOnFailure unprepare([this] { Unprepare(); });
    // A query is registered before its own sub-selects are parsed, so going backwards prepares
    // inner queries first: with a main query 0, its sub-select 1 and a nested one 2, the order is
    // 2, 1, 0. No query may be added during this loop, because growing the vector would invalidate
    // the iterators.
    for (auto query = Queries.rbegin(); query != Queries.rend(); ++query) (*query)->PrepareQuery();
  }
  ResultIsLive = MainQuery->ResultIsLive;
  ResultOwnedBySource = MainQuery->ResultOwnedBySource;
  SelectAll = MainQuery->SelectAll;
}

// Values go to markers by position. With three markers and two descriptors the third stays unbound
// and ExecuteQueries refuses it; descriptors beyond the last marker are ignored.
void TQueryStatement::BindParameters(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                                     const std::uint8_t* paramBuffer) {
  const std::size_t count = std::min<std::size_t>(paramCount, Params.size());
  for (std::size_t i = 0; i < count; ++i) {
    TExpToken& marker = *Params[i];
    const TFieldDesc& desc = paramDescriptors[i];
    const std::uint8_t* at = paramBuffer + desc.Offset;
    marker.DataType = desc.FieldType;
    marker.SubType = desc.SubType;
    marker.IsNull = at[0] == 0 ? 1 : 0;
    if (desc.FieldType == fldBlob) {
      // After the indicator byte, a blob holds a four-byte length at offset 1 and a pointer to its
      // bytes at offset 5. Neither need be aligned, so both are read with memcpy.
      std::uint32_t length = 0;
      std::memcpy(&length, at + 1, 4);
      const std::uint8_t* bytes = nullptr;
      std::memcpy(&bytes, at + 5, sizeof bytes);
      // A memo takes one byte more for its terminator: a length of 5 reserves 6 bytes, while
      // another blob of that length reserves 5.
      const bool memo = desc.SubType == fldstMemo;
      marker.Scale = 0;
      // The value's bytes are written over whatever the marker held; the bytes past them (a
      // memo's terminator, the rest of the buffer) are zero.
      const std::int32_t size = static_cast<std::int32_t>(length) + (memo ? 1 : 0);
      std::uint8_t* data = marker.SetDataSizeForOverwrite(size);
      if (length != 0 && bytes != nullptr) {
        std::memcpy(data, bytes, length);
        if (memo) data[length] = 0;
      } else if (size != 0) {
        std::memset(data, 0, static_cast<std::size_t>(size));
      }
    } else {
      const std::uint8_t size = FieldPhysicalSize(desc.FieldType, desc.Size);
      marker.Scale = desc.Scale;
      std::uint8_t* data = marker.SetDataSizeForOverwrite(size);
      if (marker.IsNull == 0 && size != 0) {
        std::memcpy(data, at + 1, size);
      } else if (size != 0) {
        // A NULL value is zero-filled, so nothing of an earlier execution's value stays in the
        // marker.
        std::memset(data, 0, size);
      }
    }
    // NULL counts as a value; only a marker without a descriptor stays unbound.
    FBound[i] = true;
  }
}

// The order matters: the rows are sorted once all parts are together and cut last, so a limit of 5
// applies to the sorted union and not to each part. The row count is read after the cut.
void TQueryStatement::FinishUnion(TDataQuery& query) {
  query.ExecuteUnion();
  query.ApplyOrderBy();
  query.LimitResultRows();
  TDataCursor& result = *query.Result();
  result.SetToBegin();
  query.RowsAffected = result.GetRecordCount();
}

TDataCursor* TQueryStatement::ExecuteQueries() {
  // A marker without a value would run with whatever an earlier execution left in it.
  for (std::size_t i = 0; i < Params.size(); ++i) {
    if (!FBound[i]) {
      RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {},
                       "No value was given for parameter " + std::to_string(i + 1));
    }
  }
  TDataCursor* cursor = nullptr;
  // The loop stops before index 0, the main query, which runs last. With three queries it runs 2,
  // then 1.
  for (std::size_t i = Queries.size(); i-- > 1;) {
    TDataQuery& query = *Queries[i];
    if (query.WritesIntoPriorPart()) continue;
    query.Execute();
    // The later parts of a union have higher indexes than its first query, so they have already
    // been passed when the first one gathers their rows.
    if (query.HasUnion && !query.UnionPart) FinishUnion(query);
    ExecutionTime += query.ExecutionTime;
  }
  cursor = MainQuery->Execute();
  if (MainQuery->StatementKind == skSelect && MainQuery->HasUnion && !MainQuery->UnionPart) {
    FinishUnion(*MainQuery);
  }
  ExecutionTime += MainQuery->ExecutionTime;
  return cursor;
}

TDataCursor* TQueryStatement::Execute(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                                      const std::uint8_t* paramBuffer, bool progressWanted) {
  if (IsRemote()) return RemoteExecute(paramCount, paramDescriptors, paramBuffer, progressWanted);
  if (MainQuery == nullptr || MainQuery->StatementKind == skNone) {
    RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {}, "The statement is not prepared");
  }
  // Bindings do not carry over from one execution to the next; each call must supply every
  // marker's value again.
  FBound.assign(Params.size(), false);
  if (paramCount != 0) BindParameters(paramCount, paramDescriptors, paramBuffer);
  ExecutionTime = 0;
  std::int32_t total = 0;
  std::int32_t remembered = 0;
  bool first = true;
  TDataCursor* cursor = nullptr;
  for (;;) {
    const std::uint8_t kind = MainQuery->StatementKind;
    const std::int32_t before = total;
    try {
      cursor = ExecuteQueries();
    } catch (...) {
      // A data change that failed still tells how many rows it committed.
      RowsAffected =
          before + (kind == skStartTransaction || kind == skRollback ? 0 : MainQuery->RowsAffected);
      throw;
    }
    if (first) remembered = MainQuery->RowsAffected;
    // ROLLBACK returns the total to its value at START TRANSACTION. For INSERT of 2 rows, START
    // TRANSACTION, INSERT of 3 and ROLLBACK, the total goes 2, 2, 5, 2.
    if (kind == skStartTransaction) {
      remembered = total;
    } else if (kind == skRollback) {
      total = remembered;
    } else {
      total += MainQuery->RowsAffected;
    }
    RowsAffected = total;
    first = false;
    if (!HasMoreStatements()) break;
    // The next statement is prepared only after the one before has run, so it can use a table that
    // one created. Its queries replace the current ones, so only the last statement's cursor is
    // returned.
    PrepareNextStatement();
  }
  return cursor;
}

TDataSession& TQueryStatement::GetSession() const {
  return Directory.Session();
}

std::int32_t TQueryStatement::GetProgressInterval() const {
  return GetSession().GetProgressInterval();
}

bool TQueryStatement::DoPassword() {
  return FPasswordCallback ? FPasswordCallback(*this) : false;
}

// Without a callback continueFlag keeps the value the caller gave it.
void TQueryStatement::DoProgress(std::int32_t percent, bool& continueFlag) {
  if (FProgressCallback) FProgressCallback(*this, percent, continueFlag);
}

void TQueryStatement::ParameterFound(TExpToken& parameter) {
  // The position in this list is the parameter's number, which BindParameters matches to a
  // descriptor.
  Params.push_back(&parameter);
}

TDataQuery* TQueryStatement::ParseSubSelect(TExpressionParser& parser) {
  if (FSubSelectDepth >= kMaxSubSelectDepth) {
    parser.RaiseError("Sub-select queries nested too deeply in " + parser.ContextDescription);
  }
  // The guard lowers the depth on a normal return and on an exception alike, so only nesting
  // counts: 40 sub-selects side by side never exceed depth 1, while the 33rd nested level is
  // refused.
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{++FSubSelectDepth};
  TDataQuery& query = AddQuery();
  query.RequestLive = true;
  query.ParseStatement(true, false, nullptr);
  return &query;
}

}  // namespace engine
