// The prepared SQL statement: preparing a text statement by statement, the parameter markers and
// the sub-selects the expression grammar finds.
#include "engine/sql/QueryStatement.h"

#include "engine/base/EngineError.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

// How deeply IN ( SELECT ... ) may nest: each level parses on the machine stack.
constexpr int kMaxSubSelectDepth = 32;

}  // namespace

TQueryStatement::TQueryStatement(TDataDirectory& directory) : Directory(directory) {
  CreateMainQuery();
}

TQueryStatement::~TQueryStatement() {
  Params.clear();
  FreeQueries();
}

void TQueryStatement::CreateMainQuery() {
  MainQuery = &AddQuery();
  MainQuery->MaxRowCount = MaxRowCount;
}

void TQueryStatement::FreeQueries() {
  MainQuery = nullptr;
  while (!Queries.empty()) Queries.pop_back();
}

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

void TQueryStatement::Prepare(std::string_view sql) {
  Parser.ErrorCode = QUENTO_SQLPARSE;
  Parser.DatabaseName.clear();
  Parser.TableName.clear();
  Parser.ContextDescription = "SQL statement";
  Parser.SetExpression(sql);
  Parser.NextToken();
  ParseCurrentStatement();
}

bool TQueryStatement::HasMoreStatements() const {
  return !Parser.TokenKindIs(tokEnd);
}

void TQueryStatement::PrepareNextStatement() {
  ParseCurrentStatement();
}

void TQueryStatement::ParseCurrentStatement() {
  Params.clear();
  FreeQueries();
  CreateMainQuery();
  FSubSelectDepth = 0;
  try {
    MainQuery->ParseStatement(false, false, nullptr);
  } catch (...) {
    // The markers point into the refused trees; the statement is left unprepared.
    Params.clear();
    ParamCount = 0;
    StatementKind = skNone;
    FreeQueries();
    CreateMainQuery();
    Parser.Clear();
    throw;
  }
  StatementKind = MainQuery->StatementKind;
  if (StatementKind == skSelect) {
    // A result table named by INTO is always a table of its own, never the live source.
    MainQuery->RequestLive = RequestLive && !MainQuery->HasInto();
    MainQuery->MaxRowCount = MaxRowCount;
  } else {
    MainQuery->RequestLive = true;
    MainQuery->MaxRowCount = -1;
  }
  ResultIsLive = MainQuery->ResultIsLive;
  ResultOwnedBySource = MainQuery->ResultOwnedBySource;
  SelectAll = MainQuery->SelectAll;
  ParamCount = static_cast<std::int32_t>(Params.size());
}

TDataCursor* TQueryStatement::Execute(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                                      const std::uint8_t* paramBuffer, bool progressWanted) {
  static_cast<void>(paramCount);
  static_cast<void>(paramDescriptors);
  static_cast<void>(paramBuffer);
  static_cast<void>(progressWanted);
  RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {},
                   "Executing SQL statements is not available in this engine");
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

void TQueryStatement::DoProgress(std::int32_t percent, bool& continueFlag) {
  if (FProgressCallback) FProgressCallback(*this, percent, continueFlag);
}

void TQueryStatement::ParameterFound(TExpToken& parameter) {
  Params.push_back(&parameter);
}

TDataQuery* TQueryStatement::ParseSubSelect(TExpressionParser& parser) {
  if (FSubSelectDepth >= kMaxSubSelectDepth) {
    parser.RaiseError("Sub-select queries nested too deeply in " + parser.ContextDescription);
  }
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
