// The prepared SQL statement: the handle through which SQL text is prepared and run in one
// database directory.
//
// A statement owns the expression parser over its text, every query of the statement being run
// (the main query first, then each sub-select, INSERT ... SELECT query and UNION part in the
// order the parser creates them) and the list of "?" parameter markers of that statement (nodes
// inside the queries' trees, in text order). A text may hold several statements separated by
// ";": Prepare parses the first; each further one is parsed in turn when the statement runs, and
// replaces the queries and markers of the one before.
//
// A refused text raises engine error 11949 and leaves the statement unprepared: no queries but
// an empty main query, no markers.
//
// In a remote session Prepare and Execute send the text and the parameter values to the server,
// which parses and runs them (QueryRemote.cpp); the statement keeps only the server's handle and
// the kind and flags the replies carry. A remote SELECT's result cursor is not read back: its
// Execute is refused with QUENTO_REMOTECONNECT before anything is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpParser.h"
#include "engine/sql/DataQuery.h"

namespace engine {

class TDataCursor;
class TDataDirectory;
class TDataSession;
struct TFieldDesc;

class TQueryStatement : public TParserOwner {
 public:
  // Asked for a table password when an encrypted table is opened: true to try again.
  using TPasswordCallback = std::function<bool(TQueryStatement& statement)>;
  // Told the progress of a running statement; clearing Continue stops it.
  using TProgressCallback =
      std::function<void(TQueryStatement& statement, std::int32_t percent, bool& continueFlag)>;

  // A statement in Directory, which must outlive it.
  explicit TQueryStatement(TDataDirectory& directory);
  // Frees the queries, last created first.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // Stores the row limit of a result and gives it to the main query.
  void SetMaxRowCount(std::int32_t value);
  void SetPasswordCallback(TPasswordCallback callback);
  void SetProgressCallback(TProgressCallback callback);

  // Parses the first statement of Sql (up to its first zero byte) and prepares its queries:
  // tables opened, columns bound, result decided. Raises 11949 for a refused text (other engine
  // errors for tables that cannot be opened), leaving the statement unprepared.
  void Prepare(std::string_view sql);
  // Parses the first statement of Sql without preparing its queries (refusals as for Prepare).
  void Parse(std::string_view sql);
  // A further statement follows the one parsed last.
  bool HasMoreStatements() const;
  // Replaces the queries and markers with those of the next statement of the text and prepares
  // them; refusals as for Prepare.
  void PrepareNextStatement();
  // The same without preparing the queries.
  void ParseNextStatement();
  // Runs the statement with the parameter values (ParamCount descriptors of 768 bytes and one
  // value buffer: at each descriptor's Offset an indicator byte, 0 for NULL, then the value) and
  // returns the result cursor of the last statement of the text, or null; the cursor belongs to
  // the statement. The later statements of a script are parsed and run in turn; their "?"
  // markers have no value and are refused. RowsAffected and ExecutionTime hold the totals.
  TDataCursor* Execute(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                       const std::uint8_t* paramBuffer, bool progressWanted);

  // A new query of the statement, registered after the others.
  TDataQuery& AddQuery();
  TDataSession& GetSession() const;
  std::int32_t GetProgressInterval() const;
  // The password callback's answer; false without one.
  bool DoPassword();
  void DoProgress(std::int32_t percent, bool& continueFlag);

  // The expression parser found a "?" marker, or the SELECT of IN ( SELECT ... ).
  void ParameterFound(TExpToken& parameter) override;
  TDataQuery* ParseSubSelect(TExpressionParser& parser) override;

  TDataDirectory& Directory;
  TExpressionParser Parser{this};
  TDataQuery* MainQuery = nullptr;  // the first query of the statement being run
  std::vector<std::unique_ptr<TDataQuery>> Queries;
  std::int32_t ParamCount = 0;
  std::vector<TExpToken*> Params;  // the markers, in text order; nodes of the queries' trees
  std::uint8_t StatementKind = skNone;
  double ExecutionTime = 0;
  bool RequestLive = false;  // asked for a live result (set before Prepare)
  std::int32_t MaxRowCount = -1;
  bool ResultIsLive = false;
  bool ResultOwnedBySource = false;
  bool SelectAll = false;
  std::int32_t RowsAffected = 0;
  // The server's statement (remote sessions); 0 until the first request creates it.
  std::uint32_t RemoteHandle = 0;

 private:
  // ---- Remote branches (QueryRemote.cpp) ----
  bool IsRemote() const;
  std::uint32_t RemoteStatement();
  void RemotePrepare(std::string_view sql);
  TDataCursor* RemoteExecute(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                             const std::uint8_t* paramBuffer, bool progressWanted);
  // Frees the server's statement; its errors are ignored.
  void RemoteFree();
  // A transaction statement the server ran is mirrored on the local directory.
  void MirrorTransaction(std::uint8_t kind);
  void CreateMainQuery();
  void FreeQueries();
  // Parses the statement at the parser's token into a fresh main query and takes its kind,
  // flags and markers; a refusal leaves the statement unprepared.
  void ParseCurrentStatement();
  // Prepares every query, the last created first, and takes the main query's result flags.
  void PrepareQueries();
  // Leaves the statement unprepared after a refusal.
  void Unprepare();
  // Gives the markers their values from the descriptors and the buffer.
  void BindParameters(std::uint16_t paramCount, const TFieldDesc* paramDescriptors,
                      const std::uint8_t* paramBuffer);
  // Runs the queries of the current statement; its result cursor.
  TDataCursor* ExecuteQueries();
  // The first query of a union, once every query was executed: the parts' rows appended, then
  // ORDER BY and the row limit over the whole union.
  void FinishUnion(TDataQuery& query);
  // Markers given a value by the last binding.
  std::vector<bool> FBound;

  TPasswordCallback FPasswordCallback;
  TProgressCallback FProgressCallback;
  int FSubSelectDepth = 0;
};

}  // namespace engine
