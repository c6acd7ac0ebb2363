// The executor: INSERT (VALUES and SELECT), UPDATE and DELETE with their own transaction and
// commit interval, the execution of a SELECT (the row loop that fills a canned result, the lookup
// by key and its held row), IN (SELECT ...) and the progress reports.
//
// Transactions of data changes: without a user transaction on the target's database a data
// change runs in a transaction of its own that commits every CommitInterval rows (an
// intermediate commit keeps the tables in the transaction) and at the end; an error rolls back
// to the last intermediate commit, and RowsAffected then counts the rows committed. Flushed, the
// intermediate commits are checkpoints (TDataDirectory::Checkpoint): nothing is synced before
// the last commit, which syncs it all, and a kill or a power cut before it leaves the table as
// the statement found it. Inside a user transaction nothing is committed or rolled back by the
// statement.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryExecutor.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FilterOptimizer.h"

namespace engine {

namespace {

// The most records of a lone source table that a SELECT reads under the read lock of its
// change check.
constexpr std::int32_t kHeldReadLockRecords = 32;

TSourceValueReader gSourceReader;

// Whether Node is one equality or a chain of them joined by AND (a key of one field or of
// several).
bool IsEqualityChain(const TExpToken* node) {
  if (node != nullptr && node->Kind == tkBinary && node->Operator == opAnd) {
    return IsEqualityChain(node->Left) && IsEqualityChain(node->Right);
  }
  return IsComparison(node) && node->Operator == opEqual;
}

// Whether the target field Target takes the INSERT ... SELECT value Value (a column of Source's
// records) byte for byte: the stored type and size agree, and it is no BLOB. Place: where the
// column's bytes lie in Source's records.
bool TakesStoredBytes(TDataCursor& source, const TExpToken& value, const TFieldDesc& target,
                      TColumnPlace& place) {
  if (value.Kind != tkColumn || value.FieldNo == 0 || value.DataType != target.FieldType) {
    return false;
  }
  const TFieldDesc desc = source.GetFieldDef(value.FieldNo);
  return desc.FieldType == target.FieldType && desc.Size == target.Size &&
         desc.PhysSize == target.PhysSize && StoredFieldPlace(desc, place);
}

// The reader of the SET values of a one-table UPDATE, and of the computed columns of a one-table
// SELECT: the table's columns lie at fixed bytes of its record buffer, which the row loop passes
// as the evaluated record, so a value program reads them in place. For an UPDATE the buffer holds
// the values of the earlier SET items of the row, as the tree evaluator reads them.
class TTargetValueReader : public TSourceValueReader {
 public:
  TTargetValueReader(const TSourceTable& target, bool onlyTable)
      : FTarget(target), FOnlyTable(onlyTable) {}
  bool FindColumnPlace(const TExpToken& column, TColumnPlace& place) override {
    if (!FOnlyTable || column.SourceTable != &FTarget || column.FieldNo == 0 ||
        column.FieldNo > FTarget.Fields.size()) {
      return false;
    }
    return StoredFieldPlace(FTarget.Field(column.FieldNo), place);
  }

 private:
  const TSourceTable& FTarget;
  bool FOnlyTable;
};

// A lookup whose record lies at most this many records after the last lookup's follows it.
constexpr std::uint32_t kLookupFollowingGap = 4;

// Whether an aggregate's input is its source value unchanged (ConvertAggregateInput widens
// SUM's and AVG's small integers and counts rows).
bool TakesAggregateInputAsStored(std::uint8_t kind, std::uint8_t type) {
  const bool small = type == fldSmallInt || type == fldInteger || type == fldWord;
  switch (kind) {
    case akMin:
    case akMax:
      return true;
    case akSum:
    case akRunSum:
      return !small;
    case akAvg:
      return !small && type != fldLargeInt;
    default:
      return false;
  }
}

}  // namespace

// The own transaction and the commit interval of INSERT ... SELECT, UPDATE and DELETE.
class TChangeTransaction {
 public:
  TChangeTransaction(TDataQuery& query, TDataCursor& target)
      : FQuery(query), FTarget(target), FDirectory(target.Directory()) {
    FUserTransaction = FDirectory.InTransaction();
    if (FUserTransaction) return;
    if (!query.CommitIntervalGiven) {
      const TDataSession& session = FDirectory.Session();
      const std::int32_t recordSize = std::max<std::int32_t>(1, target.GetRecordSize());
      // Records larger than twice the buffer limit still commit one row at a time.
      query.CommitInterval = std::max(
          1, std::min(2 * session.RecordBufferBytes / recordSize, session.RecordBufferCount));
    }
    FDirectory.StartTransaction();
    FOwnActive = true;
  }
  // An error leaves the statement (Finish was not reached): the own transaction rolls back to
  // the last intermediate commit.
  ~TChangeTransaction() {
    if (!FOwnActive) return;
    auto rollback = [this] { FDirectory.Rollback(); };
    scopes::RunLeaving(rollback, true);
  }
  TChangeTransaction(const TChangeTransaction&) = delete;
  TChangeTransaction& operator=(const TChangeTransaction&) = delete;

  // After each counted row.
  void Counted(std::int32_t count) {
    if (FUserTransaction) {
      FQuery.RowsAffected = count;
      if (FQuery.CommitIntervalGiven && count % FQuery.CommitInterval == 0) IntermediateCommit();
      return;
    }
    if (count % FQuery.CommitInterval == 0 && count != FLastCommitted) {
      IntermediateCommit();
      FLastCommitted = count;
      FQuery.RowsAffected = count;
    }
  }
  // After the last row.
  void Finish(std::int32_t count) {
    if (FOwnActive) {
      FOwnActive = false;
      FDirectory.Commit(true, FQuery.CommitFlush);
    }
    FQuery.RowsAffected = count;
  }

 private:
  void IntermediateCommit() {
    FTarget.FlushAppendRun();
    if (FUserTransaction) {
      FDirectory.Commit(false, FQuery.CommitFlush);
    } else {
      FDirectory.Checkpoint(FQuery.CommitFlush);
    }
    FTarget.SaveChangeCounts();
  }

  TDataQuery& FQuery;
  TDataCursor& FTarget;
  TDataDirectory& FDirectory;
  bool FUserTransaction = false;
  bool FOwnActive = false;
  std::int32_t FLastCommitted = -1;
};

void TQueryExecutor::BeginExecution() {
  FSourceContext.Record = nullptr;
  FSourceContext.Reader = &gSourceReader;
  FSourceContext.LanguageId = LanguageId;
  FSourceContext.SortId = SortId;
  FSourceContext.Moment = TCurrentMoment::Now();
}

void TQueryExecutor::DoProgress(std::int32_t percent, bool& abort) {
  bool continueFlag = true;
  Statement.DoProgress(percent, continueFlag);
  if (!continueFlag) abort = true;
}

void TQueryExecutor::StartProgress(std::int32_t total) {
  FProgressTotal = total;
  FProgressStep = GetProgressInterval();
  FProgressLast = 0;
  FProgressIndex = 1;
  FProgressNext = NextProgressIndex();
}

std::int32_t TQueryExecutor::ProgressPercent(std::int64_t index) const {
  return static_cast<std::int32_t>(static_cast<double>(index) / FProgressTotal * 100.0);
}

std::int64_t TQueryExecutor::NextProgressIndex() const {
  if (FProgressTotal <= 0) return std::numeric_limits<std::int64_t>::max();
  // The percentage grows with the index: start from the index where the exact quotient reaches
  // the next report and step to the first one whose rounded percentage does.
  const std::int64_t target = static_cast<std::int64_t>(FProgressLast) + FProgressStep;
  const std::int64_t from = FProgressIndex;
  if (ProgressPercent(from) >= target) return from;
  std::int64_t index = std::max(from + 1, (target * FProgressTotal + 99) / 100);
  while (index > from + 1 && ProgressPercent(index - 1) >= target) --index;
  while (ProgressPercent(index) < target) ++index;
  return index;
}

void TQueryExecutor::CountProgress() {
  if (FProgressIndex >= FProgressNext) {
    const std::int32_t percent = ProgressPercent(FProgressIndex);
    DoProgress(percent, FAbort);
    FProgressLast = percent;
    ++FProgressIndex;
    FProgressNext = NextProgressIndex();
    return;
  }
  ++FProgressIndex;
}

void TQueryExecutor::CountRowProgress(std::int32_t& lastRecord) {
  if (FBlockTable == nullptr) {
    const std::int32_t recordNo = FirstSourceTable()->Cursor->GetRecordID();
    if (recordNo == lastRecord) return;
    lastRecord = recordNo;
  }
  CountProgress();
}

void TQueryExecutor::FinishProgress() {
  if (FProgressLast != 100) {
    bool ignored = false;
    DoProgress(100, ignored);
    FProgressLast = 100;
  }
}

TQueryExecutor::TQueryExecutor(TQueryStatement& statement) : TQueryBinder(statement) {}

TQueryExecutor::~TQueryExecutor() = default;

void TQueryExecutor::StoreValue(TDataCursor& cursor, std::uint8_t* record, const TFieldDesc& desc,
                                const TExpToken& value, const std::string& valueText,
                                const char* statement) {
  // A BLOB, NULL too, is replaced through its buffer, so the record write frees its old chain.
  if (desc.FieldType == fldBlob) {
    StoreBlobValue(cursor, record, desc.FieldNo, BlobValueBytes(value));
    return;
  }
  if (value.IsNull || value.DataType == fldNone) {
    cursor.SetField(desc.FieldNo, record, false, false, nullptr);
    return;
  }
  std::uint8_t buffer[kConvertBufferSize + 5] = {};
  const std::int32_t size = std::min<std::int32_t>(value.DataSize, kConvertBufferSize);
  if (size > 0) std::memcpy(buffer, value.Data.get(), static_cast<std::size_t>(size));
  if (value.DataType != desc.FieldType) {
    if (!ConvertFieldValue(value.DataType, static_cast<std::uint8_t>(size), value.Scale,
                           desc.FieldType, desc.Size, desc.Scale, buffer)) {
      SqlError("Type mismatch between column " + GetShortString(desc.FieldName) +
               " and constant value " + valueText + " in " + statement + " statement");
    }
  }
  cursor.SetField(desc.FieldNo, record, false, false, buffer);
}

void TQueryExecutor::ExecuteInsertValues() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.Cursor;
  cursor.SetSuppressAutoInc(NoAutoInc);
  RowsAffected = 0;
  std::uint8_t* record = target.RecordBuffer.data();
  cursor.InitRecord(record);
  const TEvalContext& context = SourceContext();
  for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
    const TUpdateValue& value = *UpdateValues[i];
    const TExpToken& expression = *value.Expression;
    // A constant or a "?" marker is its own value: stored as it stands, not copied first.
    if (expression.Kind == tkConstant && CurrentMomentType(expression) == 0) {
      StoreValue(cursor, record, UpdateFields[i]->FieldDesc, expression, value.ExpressionText,
                 "INSERT");
      continue;
    }
    TTokenPtr result = EvaluateExpression(expression, context);
    StoreValue(cursor, record, UpdateFields[i]->FieldDesc, *result, value.ExpressionText, "INSERT");
  }
  cursor.AppendRecord(record, true);
  RowsAffected = 1;
}

void TQueryExecutor::ExecuteInsertSelect() {
  TSourceTable& target = *FirstSourceTable();
  TDataCursor& cursor = *target.Cursor;
  TDataCursor& source = *InsertQuery->Result();
  RefreshSourceTables();
  cursor.SetSuppressAutoInc(NoAutoInc);
  RowsAffected = 0;
  TChangeTransaction transaction(Self(), cursor);
  {
    // The rows appended before an error keep their keys (a transaction of the caller's keeps
    // them).
    TUndoOnFailure endRun([&cursor] { cursor.EndAppendRun(); });
    StartProgress(source.GetRecordCount());
    std::vector<std::uint8_t> row(source.GetRecordSize());
    TRecordValueReader reader(source, false);
    TEvalContext context = SourceContext();
    context.Record = row.data();
    context.Reader = &reader;
    std::uint8_t* record = target.RecordBuffer.data();
    // A value the field takes byte for byte is not evaluated: the field write gets its stored
    // bytes, as it would get the evaluated value's, and cuts and converts them the same way.
    std::vector<TColumnPlace> places(UpdateFields.size());
    std::vector<bool> stored(UpdateFields.size());
    for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
      stored[i] = TakesStoredBytes(source, *UpdateValues[i]->Expression, UpdateFields[i]->FieldDesc,
                                   places[i]);
    }
    std::int32_t count = 0;
    // The target is placed on its new record by the last append only; a target with a record
    // set takes each new record into it.
    const bool recordSet = cursor.RecordSetMode();
    const bool remote = cursor.IsRemote();
    const std::int32_t rows = source.GetRecordCount();
    source.SetToBegin();
    // The rows' "Sys Deleted" keys go in by runs, flushed before every commit and progress
    // report and before an error leaves the statement.
    cursor.BeginAppendRun();
    while (!FAbort && source.GetNextRecord(row.data()) == 0) {
      if (ProgressDue()) cursor.FlushAppendRun();
      CountProgress();
      cursor.InitRecord(record);
      for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
        const TFieldDesc& desc = UpdateFields[i]->FieldDesc;
        if (stored[i]) {
          const TColumnPlace& place = places[i];
          const bool isNull = place.IndicatorOffset >= 0 && row[place.IndicatorOffset] == 0;
          cursor.SetField(desc.FieldNo, record, false, false,
                          isNull ? nullptr : row.data() + place.ValueOffset);
          continue;
        }
        const TUpdateValue& value = *UpdateValues[i];
        TTokenPtr result = EvaluateExpression(*value.Expression, context);
        StoreValue(cursor, record, desc, *result, value.ExpressionText, "INSERT");
      }
      const bool last = count + 1 >= rows;
      cursor.AppendRecord(record, last || (recordSet && remote));
      if (recordSet && !last && !remote) {
        cursor.UpdateRecordSetAfterChange(cursor.GetRecordID(), cursor.GetRecordData());
      }
      transaction.Counted(++count);
    }
    cursor.EndAppendRun();
    transaction.Finish(count);
    FinishProgress();
  }
}

template <class TChange>
void TQueryExecutor::ChangeRows(bool deleting, TChange&& change) {
  BeginRowStatement();
  TDataCursor& cursor = *FTargetTable->Cursor;
  if (!deleting) cursor.SetSuppressAutoInc(NoAutoInc);
  PlaceWhereConditions();
  RowsAffected = 0;
  TChangeTransaction transaction(Self(), cursor);
  {
    StartProgress(cursor.GetRecordCount());
    std::int32_t count = 0;
    std::int32_t lastProgress = 0;
    for (bool row = FirstRow(); row && !FAbort;) {
      const std::int32_t recordNo = cursor.GetRecordID();
      if (recordNo != lastProgress) {
        lastProgress = recordNo;
        CountProgress();
      }
      if (!RowPasses()) {
        row = NextRow();
        continue;
      }
      if (change(cursor, recordNo)) ++count;
      transaction.Counted(count);
      // A deleted record is gone: the walk goes on from where it stood.
      row = deleting ? NextRowAfterDelete() : NextRow();
    }
    transaction.Finish(count);
    FinishProgress();
  }
}

void TQueryExecutor::ExecuteUpdate() {
  TSourceTable& target = *FTargetTable;
  // Each SET value is computed by a program over the record when its tree allows and its type
  // is the field's; otherwise by the tree evaluator and converted to the field.
  TTargetValueReader reader(target, SourceTables.size() == 1);
  TEvalContext programContext = SourceContext();
  programContext.Reader = &reader;
  enum : std::uint8_t { kUntried, kProgram, kTree };
  std::vector<TConditionEvaluator> programs;
  programs.reserve(UpdateValues.size());
  for (const auto& value : UpdateValues) programs.emplace_back(*value->Expression, programContext);
  std::vector<std::uint8_t> ways(UpdateFields.size(), kUntried);
  std::int32_t lastRecord = 0;
  ChangeRows(false, [&](TDataCursor& cursor, std::int32_t recordNo) {
    std::uint8_t* record = target.RecordBuffer.data();
    {
      // A row that fails lets go of its edit.
      TUndoOnFailure cancel([&cursor] { cursor.CancelRecord(); });
      cursor.GetCurrentRecord(record, true);
      for (std::size_t i = 0; i < UpdateFields.size(); ++i) {
        const TFieldDesc& desc = UpdateFields[i]->FieldDesc;
        if (ways[i] != kTree) {
          std::uint8_t type = 0;
          std::uint8_t bytes[8] = {};
          bool isNull = false;
          if (programs[i].ComputeNumber(record, type, bytes, isNull) && type == desc.FieldType) {
            ways[i] = kProgram;
            cursor.SetField(desc.FieldNo, record, false, false, isNull ? nullptr : bytes);
            continue;
          }
          ways[i] = kTree;
        }
        const TUpdateValue& value = *UpdateValues[i];
        TTokenPtr result = EvaluateExpression(*value.Expression, SourceContext());
        StoreValue(cursor, record, desc, *result, value.ExpressionText, "UPDATE");
      }
      cursor.ModifyRecord(record, true, false);
    }
    // The buffer takes the record as written (its BLOB references and computed fields): a
    // local cursor holds it as its current record.
    if (cursor.IsRemote()) {
      cursor.GetCurrentRecord(record, false);
    } else {
      std::memcpy(record, cursor.GetRecordData(), cursor.GetRecordSize());
    }
    // A join that yields the record again changes it again but counts it once.
    if (recordNo == lastRecord) return false;
    lastRecord = recordNo;
    return true;
  });
}

void TQueryExecutor::ExecuteDelete() {
  ChangeRows(true, [](TDataCursor& cursor, std::int32_t) {
    cursor.DeleteRecord(nullptr, false);
    return true;
  });
}

void TQueryExecutor::BeginRowStatement(bool keepReadLock) {
  ResetJoinFilters();
  HasDeferredCondition = false;
  DeferredCondition.reset();
  if (HasWhere && WhereCondition && !WhereCheckStands()) {
    FWhereChecked = false;
    FWhereBinding.Filter = nullptr;
    FKeyLookup.Tree.reset();
    CheckCondition(*WhereCondition);
    RememberWhereCheck();
  }
  if (HasCrossTableCondition && CrossTableCondition) CheckCondition(*CrossTableCondition);
  if (SourceTables.size() > 1) DistributeJoinConditions();
  RefreshSourceTables(true, keepReadLock);
}

void TQueryExecutor::ExecuteSelect() {
  // The read lock of the change check stays on through the placing of the WHERE (for a live
  // result, through its first position too; for a WHERE that leaves few records, through their
  // reads): the index walk and the record reads there are covered by it instead of by a lock
  // and header check of their own. WITH LOCKS takes its own lock over the whole execution; a
  // held read lock would keep it from being taken.
  TOnExit release([this] { ReleaseSetupReadLock(); });
  BeginRowStatement(!WithLocks);
  if (!ResultIsLive && ExecuteKeyLookup()) return;
  if (ResultIsLive) {
    TSourceTable& table = *FirstSourceTable();
    if (HasWhere && WhereCondition) {
      // The cursor is set to its beginning below: a kept WHERE filter given its new values does
      // not put it back on its last record first.
      const TPlacedBeforeBegin beforeBegin(FPlacedBeforeBegin);
      PushDownWhere(0);
    }
    // A condition kept for the joined rows (a NOT over an OR) filters the live cursor too, so
    // the table shows no row that fails the WHERE.
    if (HasCrossTableCondition && CrossTableCondition) {
      AddCursorFilter(table, PrepareFilterExpression(*CrossTableCondition, SourceContext(),
                                                     {.NoPartialMatch = true}));
    }
    DropUnusedWhereFilters();
    table.Cursor->SetToBegin();
    RowsAffected = table.Cursor->GetRecordCount();
    ReleaseSetupReadLock();
    Executed = true;
    ResultAtBegin = true;
    return;
  }
  {
    // WITH LOCKS: the source tables locked against changes by others for the execution.
    std::vector<TDataCursor*> locked;
    TOnExit unlock([&locked] {
      TCleanup steps;
      for (TDataCursor* cursor : locked) steps.Run([cursor] { cursor->UnlockForTransaction(); });
      steps.Finish();
    });
    if (WithLocks) {
      for (const auto& table : SourceTables) {
        table->Cursor->LockForTransaction();
        locked.push_back(table->Cursor.get());
      }
    }
    // The filters on the result (an IN's on a sub-select's) go before it is emptied; a result
    // without any is not set up again for nothing.
    if (ResultCursor->IsRemote() || ResultCursor->Filters().Count() != 0) {
      ResultCursor->DropFilter(nullptr);
    }
    // A plain row loop replaces the last execution's rows at its end; an execution that fails
    // before leaves the table empty.
    TOnExit pendingEmpty([this] { SettleResultEmpty(); });
    FResultAtBegin = false;
    FResultEmptyPending = DefersResultEmpty();
    if (!FResultEmptyPending) ResultCursor->EmptyTable();
    PlaceWhereConditions();
    // A WHERE that leaves its one table a few records (a lookup by key) has them read under
    // the same read lock: one lock for the lookup, where each read of a record from the file
    // would take one of its own. More records give it back, so that a long read does not keep
    // other processes' writers waiting.
    if (SetupReadLock != nullptr && SetupReadLock->GetRecordCount() > kHeldReadLockRecords) {
      ReleaseSetupReadLock();
    }
    // The bound counts the records left once the WHERE conditions filter the source: a key
    // looked up in a large table still gives a result that fits in memory.
    BoundResultMemory();
    if (SingleGroup) {
      ExecuteSingleGroup();
    } else {
      ExecuteRows();
    }
    SettleResultEmpty();
    ReleaseSetupReadLock();
  }
  // Rows that replaced the table as a whole left its cursor at the beginning already.
  if (!std::exchange(FResultAtBegin, false)) ResultCursor->RefreshAtBegin();
  RowsAffected = ResultCursor->GetRecordCount();
  Executed = true;
  ResultAtBegin = true;
}

bool TQueryExecutor::IsKeyLookupShape() const {
  if (StatementKind != skSelect || ResultIsLive || LiveInsertSource || Nested || HasUnion ||
      UnionPart || HasGroupBy || SingleGroup || Distinct || HasHaving || HasOrderBy ||
      HasExpressions || HasCalculatedBlob || HasCrossTableCondition || HasJoins || WithLocks ||
      HasInto() || RowTarget != nullptr || !AutoIncTables.empty() || SourceTables.size() != 1 ||
      !HasWhere || !WhereCondition || !IsEqualityChain(WhereCondition.get()) ||
      NeedsStatement(WhereCondition.get()) || ResultCursor == nullptr || ResultCursor->IsRemote() ||
      !ResultCursor->QueryResult()) {
    return false;
  }
  const TSourceTable& table = *SourceTables.front();
  if (table.Cursor == nullptr || table.Cursor->IsRemote() || table.Cursor->Table() == nullptr) {
    return false;
  }
  return std::all_of(ResultFields.begin(), ResultFields.end(), [&](const auto& field) {
    return !field->Calculated && !field->CountAll && field->AggregateKind == akNone &&
           field->SourceTable == &table;
  });
}

bool TQueryExecutor::ExecuteKeyLookup() {
  TKeyLookup& lookup = FKeyLookup;
  if (lookup.Shape < 0) lookup.Shape = IsKeyLookupShape() ? 1 : 0;
  if (lookup.Shape == 0 || MaxRowCount == 0 || TopCount == 0) return false;
  TSourceTable& table = *FirstSourceTable();
  TDataCursor& cursor = *table.Cursor;
  // The tree the WHERE's filter would get, its constants given this execution's values.
  if (lookup.Tree == nullptr ||
      !RebindPreparedConstants(lookup.Constants, SourceContext(), FRebindValues)) {
    lookup.Tree.reset();
    lookup.Constants = {};
    lookup.Tree = PrepareFilterExpression(*WhereCondition, SourceContext(),
                                          {.NoPartialMatch = true}, &lookup.Constants);
  }
  // The key of the cache: the constants as the comparison takes them.
  lookup.Key.clear();
  for (const TPreparedConstants::TItem& item : lookup.Constants.Items) {
    const TExpToken& value = *item.Node;
    const std::uint8_t head[3] = {value.DataType, value.SubType, value.IsNull};
    lookup.Key.append(reinterpret_cast<const char*>(head), sizeof head);
    if (value.IsNull == 0 && value.DataSize > 0) {
      lookup.Key.append(reinterpret_cast<const char*>(value.Data.get()),
                        static_cast<std::size_t>(value.DataSize));
    }
  }
  const TDataFile& data = cursor.Table()->DataFile();
  if (lookup.File != &data || lookup.ChangeCount != data.GetChangeCount() ||
      lookup.DropCount != data.GetDropCount()) {
    lookup.StartOver();
    lookup.File = &data;
    lookup.ChangeCount = data.GetChangeCount();
    lookup.DropCount = data.GetDropCount();
  }
  // A row with BLOB columns holds handles of the result's BLOB file, which the next execution
  // empties: such rows are never kept, each lookup reads the record and copies its BLOBs.
  const bool keepsRows = !HasBlobColumns;
  const std::size_t rowSize = ResultCursor->GetRecordSize();
  bool found = false;
  bool filled = false;
  const TKeyLookup::TEntry* kept = keepsRows ? lookup.Find() : nullptr;
  if (kept != nullptr) {
    found = kept->Found;
    if (found) {
      const std::uint8_t* row = lookup.RowOf(*kept);
      lookup.Row.assign(row, row + kept->RowSize);
    }
    filled = true;
    ++KeyLookupHits;
  } else {
    std::uint32_t record = 0;
    {
      std::uint64_t recordsRead = 0;
      // As the canned WHERE filter grades it: the source cursor shows the stored layout.
      TFilterOptimizer optimizer(cursor, recordsRead, false);
      optimizer.UsePlan(lookup.IndexPlan);
      if (!optimizer.RegradeUniqueKey(*lookup.Tree, false, record)) {
        // Not the whole key of a unique index: the general way from now on, unless a seek
        // answered before (a value the key cannot hold, another process's change meanwhile).
        if (!lookup.Answered) lookup.Shape = 0;
        return false;
      }
    }
    lookup.Answered = true;
    // Keys looked up in the order of their records (one after the other, or nearly) read the
    // records after this one with it, as a forward scan does: the next lookups find theirs in
    // that run without a read of their own. Keys in no such order read their one record.
    const bool following = lookup.LastRecord != 0 && record > lookup.LastRecord &&
                           record - lookup.LastRecord <= kLookupFollowingGap;
    if (record != 0) {
      lookup.LastRecord = record;
      std::vector<std::uint8_t>& buffer = table.RecordBuffer;
      TRecord* stored = cursor.GetRecordBuffer(static_cast<std::int32_t>(record),
                                               TRecordRead{.ReadAhead = following});
      const std::size_t size = std::min<std::size_t>(data.GetRecordSize(), buffer.size());
      std::memcpy(buffer.data(), stored->Buffer(), size);
      cursor.ReleaseRecordBuffer(stored);
      std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(), 0);
      found = !IsRecordDeleted(buffer.data());
    }
    lookup.Row.resize(rowSize);
    if (found) table.EndOfTable = false;
    if (keepsRows) {
      if (found) {
        ResultCursor->InitRecord(lookup.Row.data());
        FillResultColumns(lookup.Row.data());
      }
      filled = true;
      // Kept within the session's record buffer bytes (the cache starts over when they are
      // spent); the copy taken before the result's append changes its record header.
      const std::size_t cost = lookup.Key.size() + (found ? rowSize : 0) + 64;
      const auto limit =
          static_cast<std::size_t>(std::max(cursor.Table()->Session().RecordBufferBytes, 0));
      if (lookup.Bytes + cost > limit) lookup.StartOver();
      if (cost <= limit) {
        lookup.Keep(found);
        lookup.Bytes += cost;
      }
    }
  }
  // A WHERE filter kept from a general execution goes; the result's own filters go as before
  // any refill.
  FWhereBinding.Filter = nullptr;
  DropUnusedWhereFilters();
  if (ResultCursor->Filters().Count() != 0) ResultCursor->DropFilter(nullptr);
  if (filled) {
    // Held for a caller that asks for it when it needs the table, the row is stamped as the
    // table would give it back.
    FRowHeld = true;
    FHeldFound = found;
    if (HoldsLookupRow && HoldsOn(*ResultCursor, found)) {
      if (found) TDataCursor::StampReplacedRecord(lookup.Row.data(), 1);
    } else {
      PlaceHeldRow();
    }
  } else if (HoldsLookupRow && HoldsOn(*ResultCursor, found) && HoldBlobRow(found)) {
    // Held with the bytes of its BLOBs, which stay out of the result's BLOB file too.
  } else {
    // The row's BLOBs are held by the result cursor as it is filled and go to its BLOB file
    // with the row. A result that can take its row in place of the last one (the BLOB file
    // starting over) is emptied only by that; any other is emptied first. A BLOB beyond what a
    // result may hold in memory moves the result to disk, as in the row loop: the last row is
    // emptied before the move, so that it does not go along.
    TDataCursor* filled = ResultCursor.get();
    const bool replacing = found && filled->ReplacesRecords(1);
    if (!replacing) filled->EmptyTable();
    // An execution that fails before the row is placed leaves the table empty.
    const TOnExit settle([this] { SettleResultEmpty(); });
    bool placed = false;
    if (found) {
      ResultRowsInMemory = std::numeric_limits<std::int32_t>::max();
      FResultBlobBytes = 0;
      FResultRowsBefore = 0;
      const TOnExit counted([this] { FResultRowsBefore = -1; });
      FResultEmptyPending = replacing;
      ResultCursor->InitRecord(lookup.Row.data());
      FillResultColumns(lookup.Row.data());
      // Still pending: no move emptied the result; a moved result holds no row yet.
      if (std::exchange(FResultEmptyPending, false)) {
        placed = ResultCursor.get() == filled && filled->ReplaceRecords(lookup.Row.data(), 1);
        if (!placed) ResultCursor->EmptyTable();
      }
      if (!placed) ResultCursor->AppendRecord(lookup.Row.data(), false);
    }
    if (!placed) ResultCursor->RefreshAtBegin();
  }
  ReleaseSetupReadLock();
  StartProgress(0);
  FinishProgress();
  RowsAffected = found ? 1 : 0;
  ++KeyLookups;
  Executed = true;
  ResultAtBegin = true;
  return true;
}

const TQueryExecutor::TKeyLookup::TEntry* TQueryExecutor::TKeyLookup::Find() {
  KeyHash = HashBytes(Key.data(), Key.size());
  if (Entries.empty()) return nullptr;
  const std::size_t mask = Slots.size() - 1;
  for (std::size_t slot = KeyHash & mask; Slots[slot] != 0; slot = (slot + 1) & mask) {
    const TEntry& entry = Entries[Slots[slot] - 1];
    if (entry.Hash == KeyHash && entry.KeySize == Key.size() &&
        std::memcmp(Kept.data() + entry.At, Key.data(), Key.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

bool TQueryExecutor::HoldsOn(TDataCursor& result, bool found) const {
  // In record order (the row's bookmark is its record number) with no range, and taking the
  // row in place of its records: then placing it later leaves the table as placing it now.
  return result.ReplacesRecords(found ? 1 : 0) && !result.RangeActive();
}

bool TQueryExecutor::HoldBlobRow(bool found) {
  FHeldBlobs.clear();
  std::vector<std::uint8_t>& row = FKeyLookup.Row;
  if (found) {
    ResultCursor->InitRecord(row.data());
    FHoldingBlobs = true;
    const TOnExit filled([this] { FHoldingBlobs = false; });
    FillResultColumns(row.data());
    // The BLOBs take whole blocks of the result's BLOB file, as the row loop counts them.
    if (ResultKeptInMemory) {
      std::int64_t bytes = ResultCursor->GetRecordSize();
      for (const auto& held : FHeldBlobs) bytes += ResultBlobFootprint(held.second.size());
      if (bytes > kMemoryResultBytes) {
        FHeldBlobs.clear();
        return false;
      }
    }
    TDataCursor::StampReplacedRecord(row.data(), 1);
  }
  FRowHeld = true;
  FHeldFound = found;
  return true;
}

const std::vector<std::uint8_t>* TQueryExecutor::HeldBlob(std::uint16_t fieldNo) const {
  if (!FRowHeld) return nullptr;
  for (const auto& held : FHeldBlobs) {
    if (held.first == fieldNo) return &held.second;
  }
  return nullptr;
}

void TQueryExecutor::PlaceHeldRow() {
  if (!FRowHeld) return;
  TDataCursor& result = *ResultCursor;
  std::uint8_t* row = FHeldFound ? FKeyLookup.Row.data() : nullptr;
  const std::int32_t count = FHeldFound ? 1 : 0;
  // The row's BLOBs become the result cursor's buffers, which go to its BLOB file with the
  // row (the held bytes stay: a placement that fails is tried again).
  if (row != nullptr) {
    for (const auto& [fieldNo, bytes] : FHeldBlobs) {
      // The field named no buffer: cleared, it takes a new one.
      const TFieldDesc desc = result.GetFieldDef(fieldNo);
      std::memset(row + desc.Offset, 0, static_cast<std::size_t>(desc.PhysSize) + 1);
      StoreBlobValue(result, row, fieldNo,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  }
  // Either way writes the table whole: a placement that fails keeps the row held for the next
  // one.
  if (!result.ReplaceRecords(row, count)) {
    result.EmptyTable();
    if (FHeldFound) result.AppendRecord(row, false);
    result.RefreshAtBegin();
  }
  FRowHeld = false;
}

void TQueryExecutor::TKeyLookup::StartOver() {
  Entries.clear();
  KeptBytes = 0;
  std::fill(Slots.begin(), Slots.end(), 0u);
  Bytes = 0;
}

void TQueryExecutor::TKeyLookup::Keep(bool found) {
  if ((Entries.size() + 1) * 2 > Slots.size()) {
    // Twice the slots, the entries placed again.
    Slots.assign(std::max<std::size_t>(Slots.size() * 2, 64), 0u);
    for (std::size_t i = 0; i < Entries.size(); ++i) Place(i);
  }
  TEntry entry;
  entry.Hash = KeyHash;
  entry.At = KeptBytes;
  entry.KeySize = static_cast<std::uint32_t>(Key.size());
  entry.RowSize = found ? static_cast<std::uint32_t>(Row.size()) : 0;
  entry.Found = found;
  const std::size_t end = KeptBytes + entry.KeySize + entry.RowSize;
  if (end > Kept.size()) Kept.resize(std::max(end, Kept.size() * 2));
  std::memcpy(Kept.data() + KeptBytes, Key.data(), entry.KeySize);
  if (found) std::memcpy(Kept.data() + KeptBytes + entry.KeySize, Row.data(), entry.RowSize);
  KeptBytes = end;
  Entries.push_back(entry);
  Place(Entries.size() - 1);
}

void TQueryExecutor::TKeyLookup::Place(std::size_t entry) {
  const std::size_t mask = Slots.size() - 1;
  std::size_t slot = Entries[entry].Hash & mask;
  while (Slots[slot] != 0) slot = (slot + 1) & mask;
  Slots[slot] = static_cast<std::uint32_t>(entry + 1);
}

bool TQueryExecutor::DefersResultEmpty() const {
  // A BLOB column's value goes to the result's BLOB file as its row is filled, before the row
  // is appended: that table is emptied first.
  return !ResultIsLive && !SingleGroup && !HasResultProcessing() && !HasUnion && !UnionPart &&
         !HasBlobColumns && RowTarget == nullptr && TableName.empty() && ResultCursor != nullptr &&
         ResultCursor->QueryResult() && !ResultCursor->IsRemote();
}

void TQueryExecutor::SettleResultEmpty() {
  if (!FResultEmptyPending) return;
  FResultEmptyPending = false;
  ResultCursor->EmptyTable();
}

void TQueryExecutor::ReplaceResultRows() {
  // Every row of the loop is in the block (a block appended before emptied the table first).
  FResultEmptyPending = false;
  TDataCursor& result = *ResultCursor;
  const bool gathered = FRowBlockTarget == &result && FRowBlockCount > 0;
  if (result.ReplaceRecords(gathered ? FRowBlock.get() : nullptr, gathered ? FRowBlockCount : 0)) {
    FRowBlockTarget = nullptr;
    FRowBlockCount = 0;
    FResultAtBegin = true;
    return;
  }
  // The general way: emptied, then the block appended.
  result.EmptyTable();
}

bool TQueryExecutor::RowPasses() {
  if (HasCrossTableCondition && CrossTableCondition &&
      !EvaluateCondition(*CrossTableCondition, SourceContext())) {
    return false;
  }
  return !(HasDeferredCondition && DeferredCondition &&
           !EvaluateCondition(*DeferredCondition, SourceContext()));
}

void TQueryExecutor::ExecuteRows() {
  TSourceTable& first = *FirstSourceTable();
  StartProgress(first.Cursor->GetRecordCount());
  std::vector<std::uint8_t>& record = FRowRecord;
  record.resize(ResultCursor->GetRecordSize());
  bool cleared = false;
  std::int32_t count = 0;
  std::int32_t lastRecord = 0;
  // TOP limits the rows copied only when no later step sorts or condenses them; MaxRowCount
  // limits the rows of the finished result.
  std::int32_t rowLimit = -1;
  if (!HasResultProcessing()) rowLimit = StepLimit(!HasUnion && !UnionPart);
  // Rows left gathered by an execution that failed are no rows of this one.
  FRowBlockCount = 0;
  FRowBlockTarget = nullptr;
  const TBlockReads blockReads(*this);
  StartResultRows();
  if (HasExpressions) PlanExpressionPrograms();
  // The rows copied so far, for the BLOBs of a result kept in memory to be counted against its
  // bound as they are stored.
  struct TRowsCounted {
    std::int32_t& Rows;
    ~TRowsCounted() { Rows = -1; }
  } rowsCounted{FResultRowsBefore};
  for (bool row = FirstRow(); row && !FAbort; row = NextRow()) {
    CountRowProgress(lastRecord);
    if (!RowPasses()) continue;
    if (rowLimit >= 0 && count >= rowLimit) break;
    // A row whose columns are all stored copies writes every byte of every column: only the
    // record header, which an append may write into, is cleared again.
    if (cleared && AllColumnsCopied()) {
      std::memset(record.data(), 0, kRecordHeaderSize);
    } else {
      ResultCursor->InitRecord(record.data());
      cleared = true;
    }
    FResultRowsBefore = count;
    FillResultColumns(record.data());
    if (HasExpressions) FillExpressionColumns(record.data());
    AddResultRow(record.data());
    // Rows condensed into groups are cleared each time.
    if (Groups.Active()) cleared = false;
    // A join's rows may outgrow what its result may hold in memory; so may the rows' BLOBs,
    // which take their share of the bound as they are stored.
    if (++count > ResultRowsInMemory && ResultKeptInMemory) MoveResultToDisk();
  }
  if (FResultEmptyPending) ReplaceResultRows();
  // Rows that replaced the table as a whole are its finished rows: none are grouped, sorted or
  // beyond the row limit.
  if (!FResultAtBegin) {
    FlushRowBlock();
    ProcessGroups();
    if (!HasUnion && !UnionPart) {
      ApplyOrderBy();
      LimitResultRows();
    }
  }
  FinishProgress();
}

void TQueryExecutor::PlanStoredCopies() {
  FStoredCopies.clear();
  FCopiedColumns.assign(ResultFields.size(), false);
  FCopiesFor = ResultCursor.get();
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    if (field.Calculated) continue;
    if (field.CountAll) {
      // COUNT(*) stores 1 for each row: a copy from no table.
      const TFieldDesc to = ResultCursor->GetFieldDef(field.ResultFieldNo);
      if (to.FieldType != fldInteger || to.PhysSize != 4 || to.Computed || IsAutoIncField(to)) {
        continue;
      }
      FStoredCopies.push_back({nullptr, 0, to.Offset, 4});
      FCopiedColumns[i] = true;
      continue;
    }
    const TFieldDesc& from = field.SourceTable->Field(field.SourceFieldNo);
    if (field.AggregateKind != akNone &&
        !TakesAggregateInputAsStored(field.AggregateKind, from.FieldType)) {
      continue;
    }
    const TFieldDesc to = ResultCursor->GetFieldDef(field.ResultFieldNo);
    if (from.FieldType != to.FieldType || from.PhysSize != to.PhysSize || from.Computed ||
        to.Computed || IsAutoIncField(from) || IsAutoIncField(to) || from.FieldType == fldBoolean ||
        from.FieldType == fldBlob ||
        (from.FieldType == fldString &&
         (to.CharCase != kCharCaseAsGiven || to.Size != from.Size))) {
      continue;
    }
    FStoredCopies.push_back(
        {field.SourceTable, from.Offset, to.Offset, from.PhysSize,
         from.FieldType == fldString ? std::uint16_t{to.Size} : std::uint16_t{0}});
    FCopiedColumns[i] = true;
  }
}

bool TQueryExecutor::AllColumnsCopied() const {
  return !HasExpressions && FCopiesFor == ResultCursor.get() &&
         FStoredCopies.size() == ResultFields.size();
}

void TQueryExecutor::FillResultColumns(std::uint8_t* record) {
  if (FCopiesFor != ResultCursor.get()) PlanStoredCopies();
  for (const TStoredCopy& copy : FStoredCopies) {
    std::uint8_t* to = record + copy.To;
    if (copy.Table == nullptr) {
      const std::int32_t one = 1;
      to[0] = 1;
      std::memcpy(to + 1, &one, sizeof one);
      continue;
    }
    const std::uint8_t* from = copy.Table->RecordBuffer.data() + copy.From;
    // Stored as a value is stored: indicator 1 and its bytes, or NULL with zero bytes.
    if (copy.Table->EndOfTable || from[0] == 0) {
      std::memset(to, 0, copy.Size + 1u);
    } else if (copy.TextSize != 0) {
      const char* chars = reinterpret_cast<const char*>(from + 1);
      std::size_t length = strnlen(chars, copy.TextSize);
      while (length > 0 && chars[length - 1] == ' ') --length;
      to[0] = length > 0 ? 1 : 0;
      std::memcpy(to + 1, chars, length);
      std::memset(to + 1 + length, 0, copy.Size - length);
    } else if (copy.Size == 4) {
      to[0] = 1;
      std::memcpy(to + 1, from + 1, 4);
    } else {
      to[0] = 1;
      // The usual number sizes with a copy of a known size.
      if (copy.Size == 4) {
        std::memcpy(to + 1, from + 1, 4);
      } else if (copy.Size == 8) {
        std::memcpy(to + 1, from + 1, 8);
      } else {
        std::memcpy(to + 1, from + 1, copy.Size);
      }
    }
  }
  if (FStoredCopies.size() == ResultFields.size()) return;
  std::uint8_t value[kMaxFieldSize + 5];
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    if (FCopiedColumns[i]) continue;
    const TResultField& field = *ResultFields[i];
    if (field.Calculated) continue;
    if (field.CountAll) {
      const std::int32_t one = 1;
      ResultCursor->SetField(field.ResultFieldNo, record, false, false,
                             reinterpret_cast<const std::uint8_t*>(&one));
      continue;
    }
    TSourceTable& table = *field.SourceTable;
    const TFieldDesc& desc = table.Field(field.SourceFieldNo);
    bool isNull = table.EndOfTable;
    if (!isNull) {
      std::memset(value, 0, sizeof value);
      isNull = !GetRecordField(desc, table.RecordBuffer.data(), value);
      // An aggregate of a BLOB column (COUNT) takes only whether it holds a value.
      if (!isNull && desc.FieldType == fldBlob && field.AggregateKind == akNone) {
        // The source's bytes go to the result's buffer as they were read.
        std::vector<std::uint8_t> bytes;
        table.Cursor->ReadBlobContents(desc, table.RecordBuffer.data(), bytes);
        if (FHoldingBlobs) {
          HoldResultBlob(record, field.ResultFieldNo, std::move(bytes));
        } else {
          StoreResultBlob(record, field.ResultFieldNo, std::move(bytes));
        }
        continue;
      }
    }
    if (!isNull && field.AggregateKind != akNone) {
      ConvertAggregateInput(field.AggregateKind, desc.FieldType, value);
    }
    ResultCursor->SetField(field.ResultFieldNo, record, false, false, isNull ? nullptr : value);
  }
}

void TQueryExecutor::PlanExpressionPrograms() {
  FExpressionColumns.clear();
  FExpressionColumns.resize(ResultFields.size());
  FProgramReader.reset();
  if (SourceTables.size() != 1 || !HasExpressions) return;
  TSourceTable& table = *FirstSourceTable();
  FProgramReader = std::make_unique<TTargetValueReader>(table, true);
  TEvalContext context = SourceContext();
  context.Reader = FProgramReader.get();
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    if (!field.Calculated || !field.Expression || field.SourceType == fldBlob) continue;
    TExpressionColumn& column = FExpressionColumns[i];
    column.Program = std::make_unique<TConditionEvaluator>(*field.Expression, context);
    // A field of a fixed-size type but Boolean stores the value's bytes behind an indicator.
    const TFieldDesc desc = ResultCursor->GetFieldDef(field.ResultFieldNo);
    if (!desc.Computed && !IsAutoIncField(desc) && desc.FieldType != fldBoolean &&
        desc.PhysSize != 0 && desc.PhysSize == FixedValueSize(desc.FieldType)) {
      column.Offset = desc.Offset;
      column.Size = desc.PhysSize;
    }
  }
}

void TQueryExecutor::FillExpressionColumns(std::uint8_t* record) {
  const TEvalContext& context = SourceContext();
  std::uint8_t buffer[kConvertBufferSize + 5];
  if (FExpressionColumns.size() != ResultFields.size()) PlanExpressionPrograms();
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& field = *ResultFields[i];
    if (!field.Calculated || !field.Expression) continue;
    TExpressionColumn& column = FExpressionColumns[i];
    std::memset(buffer, 0, sizeof buffer);
    // The value's type and size, as the tree evaluator's node would hold them.
    std::uint8_t type = fldNone;
    std::int32_t size = 0;
    bool isNull = false;
    bool computed = false;
    if (column.Program != nullptr) {
      computed = column.Program->ComputeNumber(FirstSourceTable()->RecordBuffer.data(), type,
                                               buffer, isNull);
      if (computed) {
        size = static_cast<std::int32_t>(FixedValueSize(type));
      } else {
        column.Program.reset();
      }
    }
    TTokenPtr value;
    if (!computed) {
      value = EvaluateExpression(*field.Expression, context);
      isNull = value->IsNull || value->DataType == fldNone;
      if (!isNull && field.SourceType == fldBlob && field.AggregateKind == akNone) {
        StoreResultBlob(record, field.ResultFieldNo, BlobValueBytes(*value));
        continue;
      }
      if (!isNull) {
        type = value->DataType;
        size = std::min<std::int32_t>(value->DataSize, kMaxFieldSize);
        if (size > 0) std::memcpy(buffer, value->Data.get(), static_cast<std::size_t>(size));
      }
    }
    // The source scale takes no part in a conversion.
    bool converted = !isNull;
    if (isNull) {
    } else if (field.AggregateKind != akNone) {
      // The argument's value in the source type, widened for the accumulation.
      if (type != field.SourceType) {
        converted = ConvertFieldValue(type, static_cast<std::uint8_t>(size), 0, field.SourceType,
                                      static_cast<std::uint8_t>(field.SourceSize),
                                      field.SourceScale, buffer);
      }
      if (converted) ConvertAggregateInput(field.AggregateKind, field.SourceType, buffer);
    } else if (type != field.ResultType) {
      converted =
          ConvertFieldValue(type, static_cast<std::uint8_t>(size), 0, field.ResultType,
                            static_cast<std::uint8_t>(field.ResultSize), field.ResultScale, buffer);
    }
    if (column.Size != 0) {
      // Stored as SetField stores it: indicator 1 and the value, or NULL with zero bytes.
      std::uint8_t* to = record + column.Offset;
      to[0] = converted ? 1 : 0;
      std::memcpy(to + 1, buffer, column.Size);
      continue;
    }
    ResultCursor->SetField(field.ResultFieldNo, record, false, false, converted ? buffer : nullptr);
  }
}

bool TQueryExecutor::FilterSubQueryResult(const TExpToken& value) {
  TDataCursor* result = Result();
  if (result == nullptr || ResultFields.empty()) return false;
  const TResultField& field = *ResultFields.front();
  TTokenPtr comparison = NewToken();
  comparison->Kind = tkBinary;
  comparison->Operator = opEqual;
  comparison->Text = "=";
  comparison->DataType = fldBoolean;
  comparison->SetDataSize(2);
  TTokenPtr column = NewToken();
  column->Kind = tkColumn;
  column->ColumnName = field.ResultName;
  column->Text = field.ResultName;
  column->FieldNo = field.ResultFieldNo;
  column->SourceTable = result;
  column->DataType = field.ResultType;
  column->SubType = field.ResultSubType;
  column->SetDataSize(field.ResultSize);
  column->Scale = field.ResultScale;
  TTokenPtr constant = NewToken();
  constant->Assign(value);
  constant->Kind = tkConstant;
  constant->Left = constant->Right = constant->Parent = nullptr;
  constant->Arguments.clear();
  comparison->Left = column.release();
  comparison->Right = constant.release();
  comparison->Left->Parent = comparison.get();
  comparison->Right->Parent = comparison.get();
  TEvalContext context;
  context.LanguageId = LanguageId;
  context.SortId = SortId;
  TTokenPtr prepared = PrepareFilterExpression(*comparison, context, {.NoPartialMatch = true});
  if (SubQueryFilterHandle == nullptr) {
    SubQueryFilterHandle = &result->AddFilter(
        nullptr, {}, prepared.release(), nullptr,
        {.OwnsTree = true, .EstimateCounts = true, .CostBased = true, .NoPartialCompare = true});
    result->ActivateFilter(SubQueryFilterHandle);
  } else {
    result->ApplyFilterExpression(prepared.release(), SubQueryFilterHandle);
  }
  return result->GetRecordCount() > 0;
}

}  // namespace engine
