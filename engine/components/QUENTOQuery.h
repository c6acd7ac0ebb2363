// The query component: runs SQL text against a database and, for statements that return rows,
// serves the result as a dataset (live over the table when RequestLive and the engine can,
// else a copy). The server runs every SQL text of its clients through it.
//
// Named parameters: each ":name" of the text becomes one "?" marker of the statement text; a
// name that occurs twice gives two markers, both bound to that name's value. Params holds each
// name once. On execution every marker gets one 768-byte parameter descriptor and a slot in
// one value buffer: an indicator byte (1 = not NULL) followed by the value in its engine
// encoding. String parameters lose their trailing blanks and go as NULL when nothing remains;
// a string of more than 250 Windows-1252 characters (as a memo) and every BLOB-kind parameter
// go as a BLOB value: a 32-bit length followed by a pointer-sized handle to the bytes, which
// stay alive for the execution.
//
// Texts are UTF-8 here and Windows-1252 in the engine: the SQL text and string parameters are
// converted on execution and a character Windows-1252 cannot hold is refused with an error.
//
// Life of the statement: Prepare parses the text once and holds the database (reason 1); an
// Open or ExecSQL without Prepare prepares for that run only and unprepares when the database is
// let go. Changing the SQL text closes and unprepares. An SQL error (engine code 11949) leaves
// the query unprepared, so the next Open parses again. The result cursor belongs to the
// statement: the dataset borrows it while open. Every engine call passes the session's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/QUENTODBDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Params.h"

namespace engine {

class TQueryStatement;
class TQUENTOQuery;
struct TQueryParamBlock;

// Re-opens a query when the current record of its master (the query's DataSource) changes, so
// that the parameters take the master's new values.
class TQUENTOQueryDataLink : public platform::DataLink {
 public:
  explicit TQUENTOQueryDataLink(TQUENTOQuery& query) : query_(query) {}

 protected:
  void ActiveChanged() override;
  void RecordChanged(platform::Field* field) override;
  void CheckBrowseMode() override;

 private:
  void RefreshQuery();
  TQUENTOQuery& query_;
};

class TQUENTOQuery : public TQUENTODBDataSet {
 public:
  // Told the progress of a running statement; setting abort stops it.
  using TQueryProgressEvent =
      std::function<void(TQUENTOQuery& sender, std::uint16_t percentDone, bool& abort)>;

  TQUENTOQuery();
  // Closes and unprepares.
  ~TQUENTOQuery() override;

  std::string EngineVersion() const { return "3.30"; }

  // The SQL text (UTF-8). Setting a different text closes and unprepares the query and, with
  // ParamCheck, makes Params the text's names (values of names that remain are kept).
  const std::string& SQL() const { return sql_; }
  void SetSQL(const std::string& text);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check) { paramCheck_ = check; }
  // The text the engine runs: the SQL with each named parameter replaced by "?".
  const std::string& StatementText() const { return text_; }

  // The named parameters, in order of first appearance.
  platform::Params& GetParams() { return params_; }
  // Raises "Parameter '%s' not found".
  platform::Param& ParamByName(const std::string& name) { return params_.ParamByName(name); }
  int ParamCount() const { return params_.Count(); }
  // Assigns the values of the parameters of the same names.
  void SetParams(const platform::Params& values) { params_.AssignValues(values); }

  // A master whose fields fill the parameters that have no value of their own; borrowed. A
  // source leading back to this query raises "Circular data links are not allowed.".
  platform::DataSource* DataSource() const { return dataLink_.GetDataSource(); }
  void SetDataSource(platform::DataSource* source);
  // For each parameter named after a field of the DataSource's dataset: that field and this
  // query's field of the same name (a pair is left out when the query has no such field).
  void GetDetailLinkFields(std::vector<platform::Field*>& masterFields,
                           std::vector<platform::Field*>& detailFields) override;

  // Ask for an updatable result (before preparing).
  bool RequestLive() const { return requestLive_; }
  void SetRequestLive(bool live);
  // Row limit of results; -1 for none.
  std::int32_t MaxRowCount() const { return maxRowCount_; }
  void SetMaxRowCount(std::int32_t count);
  // Result not modifiable (set while closed); set when the engine gives a read-only result.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool CanModify() const override;

  // Parses the text and holds the database until UnPrepare. Errors: "No SQL statement
  // available", engine error 11949 for a refused text.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }
  // Runs the statement. A SELECT leaves the query open on its result; any other statement
  // leaves it closed. The dataset must be closed.
  void ExecSQL();
  // Rows inserted, updated or deleted by the last execution.
  std::int32_t RowsAffected() const { return rowsAffected_; }
  // The last execution's time as the engine measures it.
  double ExecutionTime() const { return executionTime_; }

  TQueryProgressEvent OnQueryProgress;

  void CloseDataSet() override;

 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override;
  void ReleasingDatabase() override;
  // A query prepared by Prepare keeps its fields and record buffers from one open to the next
  // while its result keeps the same descriptors; UnPrepare lets them go.
  bool KeepsStructure() const override;
  // While one statement stays (its tables held, so no other statement alters them), its result
  // cursor keeps the descriptors it was laid out with: the statement's number and where the
  // result lives, for a local result of a query without UNION.
  std::uint64_t LayoutToken() const override;
  // The row a lookup by key of the main query holds (TDataQuery::HoldsLookupRow, set on every
  // statement this query makes: its dataset reads the result).
  const std::uint8_t* HeldRow() const override;
  void PlaceHeldRow() override;
  const std::vector<std::uint8_t>* HeldBlob(std::uint16_t fieldNo) const override;

 private:
  friend class TQUENTOQueryDataLink;
  void QueryChanged();
  void SetPrepare(bool prepare);
  void CreateStatement();
  // Prepares when needed and runs the statement; the result cursor (null for no rows).
  TDataCursor* GetQueryCursor();
  TDataCursor* ExecStatement();
  void FreeStatement();

  std::string sql_;
  std::string text_;
  // Per "?" of text_, the name of the parameter it stands for.
  std::vector<std::string> markers_;
  bool paramCheck_ = true;
  platform::Params params_;
  bool requestLive_ = false;
  std::int32_t maxRowCount_ = -1;
  bool readOnly_ = false;
  std::int32_t rowsAffected_ = 0;
  double executionTime_ = 0;
  std::unique_ptr<TQueryStatement> statement_;
  // Moves on with every statement made (CreateStatement).
  std::uint64_t statementNumber_ = 0;
  // The parameter descriptors and values of an execution; kept for the next one, which
  // fills them again in the same room (only the value slots, while every parameter keeps its
  // type and that type's values have a fixed size).
  std::unique_ptr<TQueryParamBlock> paramBlock_;
  TQUENTOQueryDataLink dataLink_{*this};
  // Set while ExecSQL opens the dataset on the cursor it already has.
  TDataCursor* execCursor_ = nullptr;
};

}  // namespace engine
