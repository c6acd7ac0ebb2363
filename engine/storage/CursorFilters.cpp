// The filter layer of a cursor: the filter list, the cursor's filter operations (add, drop,
// activate, deactivate), parsing and checking filter texts against the cursor's fields, and
// the record-by-record evaluation that builds and keeps the filter bitmaps.
//
// Lock order: the filter operations take the cursor's read lock (BeginRead) around the rebuild
// of the record set; it is released on every path, failures included.
#include "engine/storage/CursorFilters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FilterOptimizer.h"

namespace engine {

namespace {

// Sets a busy flag for a scope.
class TBusyFlag {
 public:
  explicit TBusyFlag(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TBusyFlag() { FFlag = false; }
  TBusyFlag(const TBusyFlag&) = delete;
  TBusyFlag& operator=(const TBusyFlag&) = delete;

 private:
  bool& FFlag;
};

// Whether the keys Filter's grading stepped over still describe the table: no index and no
// cached record has changed since.
bool GradedKeysCurrent(const TDataCursor& cursor, const TFilter& filter) {
  return filter.GradedIndexChanges == cursor.Table()->IndexFile().GetChangeCount() &&
         filter.GradedDataDrops == cursor.Table()->DataFile().GetDropCount();
}

// Whether the index answer of Filter's condition is cheaper than reading the existing records
// (the test the optimizer makes for every condition against its candidates).
bool IndexServesAlone(const TDataCursor& cursor, const TFilter& filter) {
  const TExpToken& node = *filter.Expression;
  return node.EstimatedCost < 0 ||
         static_cast<std::int64_t>(cursor.ExistingBitmap().Count()) * cursor.GetRecordSize() >=
             node.EstimatedCost;
}

// Through NOT nodes down to the first other node: a comparison whose right side holds a column
// and whose left side does not has its sides swapped and its operator mirrored.
void NormalizeTopComparison(TExpToken* node) {
  while (node != nullptr && node->Kind == tkUnary && node->Operator == opNot) node = node->Left;
  if (node == nullptr || node->Kind != tkBinary || !IsComparisonOperator(node->Operator)) return;
  if (!ContainsColumn(node->Right) || ContainsColumn(node->Left)) return;
  SwapOperands(*node);
  MirrorComparison(*node);
}

}  // namespace

// ---- TFilter ----

TFilter::TFilter(TDataCursor& cursor, TExpToken* expression, void* callbackData,
                 TFilterCallback callback, const TFilterOptions& options)
    : Cursor(cursor),
      OwnsExpression(expression != nullptr && options.OwnsTree),
      Expression(expression),
      CallbackData(callbackData),
      Callback(std::move(callback)),
      Bitmap(AllocRecordsBitmap()),
      IsCallback(expression == nullptr),
      AfterOthers(options.AfterOthers),
      EstimateCounts(options.EstimateCounts),
      CostBased(options.CostBased),
      StoredLayout(options.StoredLayout) {
  Grade();
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpression(Expression);
  ReleaseRecordsBitmap(Bitmap);
}

void TFilter::Activate() {
  Active = true;
  BitmapValid = false;
  Moment = TCurrentMoment::Now();
}

void TFilter::Deactivate() {
  Active = false;
  BitmapValid = false;
}

void TFilter::ClearGradedKeys() {
  if (!GradedKeys.empty() && SpareRecords.capacity() == 0) {
    SpareRecords = std::move(GradedKeys.front().Records);
    SpareRecords.clear();
  }
  GradedKeys.clear();
}

void TFilter::Grade(bool keepKeys) {
  OptimizeLevel = 0;
  ClearGradedKeys();
  // A remote cursor's server grades its filters (the level comes with the add reply).
  if (Expression == nullptr || !Cursor.Backend().GradesFilters()) return;
  // Grading counts keys; it reads no record.
  std::uint64_t recordsRead = 0;
  TFilterOptimizer optimizer(Cursor, recordsRead, StoredLayout);
  optimizer.UsePlan(Plan);
  if (keepKeys) optimizer.KeepGradedKeys(&GradedKeys, &SpareRecords);
  optimizer.OptimizeExpression(*Expression, EstimateCounts, CostBased);
  if (keepKeys) {
    GradedIndexChanges = Cursor.Table()->IndexFile().GetChangeCount();
    GradedDataDrops = Cursor.Table()->DataFile().GetDropCount();
  }
  TFilterOptimizer::ReorderAndChains(*Expression);
  OptimizeLevel = Expression->OptimizeLevel;
}

// ---- column access ----

TFieldDesc TCursorValueReader::ColumnDesc(std::uint16_t fieldNo) const {
  return FStoredLayout ? FCursor.GetTableFieldDesc(fieldNo) : FCursor.GetFieldDef(fieldNo);
}

void TCursorValueReader::ReadColumnValue(const std::uint8_t* record, TExpToken& result) {
  if (result.SourceTable == nullptr) result.SourceTable = &FCursor;
  if (result.DataType == fldBlob) {
    // The whole BLOB; a memo's text zero-terminated.
    const bool present = FCursor.ReadBlobContents(ColumnDesc(result.FieldNo), record, FBlobData);
    if (result.SubType == fldstMemo) FBlobData.push_back(0);
    result.SetDataSize(static_cast<std::int32_t>(FBlobData.size()));
    if (!FBlobData.empty()) std::memcpy(result.Data.get(), FBlobData.data(), FBlobData.size());
    result.IsNull = present ? 0 : 1;
    return;
  }
  const std::int32_t size = result.DataSize;
  result.SetDataSize(kMaxFieldSize + 1);
  bool isNull = false;
  if (FStoredLayout) {
    FCursor.GetTableField(result.FieldNo, record, isNull, result.Data.get());
  } else {
    FCursor.GetField(result.FieldNo, record, isNull, result.Data.get());
  }
  result.IsNull = isNull ? 1 : 0;
  if (result.DataType == fldString) {
    const auto* text = reinterpret_cast<const char*>(result.Data.get());
    result.SetDataSize(static_cast<std::int32_t>(strnlen(text, kMaxFieldSize)) + 1);
  } else {
    result.SetDataSize(size);
  }
}

namespace {

// The text of a column's value node (empty for NULL).
std::string_view ColumnText(const TExpToken& column) {
  if (column.IsNull || column.DataSize <= 0 || !column.Data) return {};
  const auto* chars = reinterpret_cast<const char*>(column.Data.get());
  return std::string_view(chars, strnlen(chars, static_cast<std::size_t>(column.DataSize)));
}

}  // namespace

bool TCursorValueReader::TextSearch(const TExpToken& column, std::string_view words) {
  return FCursor.TextSearch(words, ColumnText(column));
}

std::int32_t TCursorValueReader::TextOccurs(const TExpToken& column, std::string_view words) {
  return FCursor.TextOccurs(words, ColumnText(column));
}

bool StoredFieldPlace(const TFieldDesc& desc, TColumnPlace& place) {
  if (desc.FieldType == fldBlob) return false;
  const bool autoInc = IsAutoIncField(desc);
  place.IndicatorOffset = autoInc ? -1 : static_cast<std::int32_t>(desc.Offset);
  place.ValueOffset = static_cast<std::int32_t>(desc.Offset) + (autoInc ? 0 : 1);
  place.Size = desc.PhysSize;
  return true;
}

bool TCursorValueReader::FindColumnPlace(const TExpToken& column, TColumnPlace& place) {
  TFieldDesc desc;
  try {
    desc = ColumnDesc(column.FieldNo);
  } catch (const EQUENTOEngineError&) {
    // Not a field of the cursor: ReadColumnValue reports it when the column is read.
    return false;
  }
  return StoredFieldPlace(desc, place);
}

bool TCursorColumnResolver::ResolveColumn(TExpToken& column) {
  const std::string wanted = UpperText(column.ColumnName);
  for (const TFieldDesc& desc : FCursor.FieldDescs()) {
    if (UpperText(GetShortString(desc.FieldName)) != wanted) continue;
    column.FieldNo = desc.FieldNo;
    column.TableName.clear();
    column.DataType = desc.FieldType;
    column.SubType = desc.SubType;
    column.DataSize = desc.PhysSize;
    column.Scale = desc.PhysScale;
    column.SourceTable = &FCursor;
    return true;
  }
  return false;
}

// ---- the filter list ----

bool TCursorFilters::HasActiveFilter(const TDataCursor& cursor) const {
  (void)cursor;
  return std::any_of(FList.begin(), FList.end(), [](const auto& f) { return f->Active; });
}

TFilter& TCursorFilters::Insert(std::unique_ptr<TFilter> filter) {
  auto at = FList.end();
  if (!filter->AfterOthers) {
    at = std::find_if(FList.begin(), FList.end(), [](const auto& f) { return f->AfterOthers; });
  }
  return **FList.insert(at, std::move(filter));
}

bool TCursorFilters::Contains(const TFilter* filter) const {
  return std::any_of(FList.begin(), FList.end(),
                     [filter](const auto& f) { return f.get() == filter; });
}

bool TCursorFilters::Remove(const TFilter* filter) {
  const auto at = std::find_if(FList.begin(), FList.end(),
                               [filter](const auto& f) { return f.get() == filter; });
  if (at == FList.end()) return false;
  FList.erase(at);
  return true;
}

void TCursorFilters::DropFilters(TDataCursor& cursor) {
  (void)cursor;
  FList.clear();
}

void TCursorFilters::CopyFilters(TDataCursor& source, TDataCursor& target) {
  (void)source;
  if (FList.empty()) return;
  TCursorFilters& copies = target.Filters();
  for (const auto& filter : FList) {
    TExpToken* tree = CopyExpression(filter->Expression).release();
    copies.Insert(std::make_unique<TFilter>(target, tree, filter->CallbackData, filter->Callback,
                                            TFilterOptions{.OwnsTree = true,
                                                           .AfterOthers = filter->AfterOthers,
                                                           .EstimateCounts = filter->EstimateCounts,
                                                           .CostBased = filter->CostBased,
                                                           .StoredLayout = filter->StoredLayout}));
  }
  for (std::size_t i = 0; i < FList.size(); ++i) {
    if (FList[i]->Active) target.ActivateFilter(copies.FList[i].get());
  }
}

// ---- evaluation ----

bool TCursorFilters::EvaluateFilterRecord(TDataCursor& cursor, TFilter& filter,
                                          const std::uint8_t* record, std::int32_t recordNo) {
  if (filter.IsCallback) {
    return filter.Callback && filter.Callback(filter.CallbackData, cursor, record, recordNo);
  }
  TCursorValueReader reader(cursor, filter.StoredLayout);
  TEvalContext context;
  context.Record = record;
  context.Reader = &reader;
  context.LanguageId = cursor.GetLanguageId();
  context.SortId = cursor.GetSortId();
  context.Moment = filter.Moment;
  return EvaluateCondition(*filter.Expression, context);
}

void TCursorFilters::ScanRecords(TDataCursor& cursor, TFilter& filter, TRecordsBitmap& bitmap) {
  std::int32_t recordNo = 0;
  std::int32_t counter = 0;
  // Computed columns follow the stored record: a record that has them is widened to the
  // cursor's record size on a copy and they are worked out there.
  const std::size_t stored = cursor.Table()->DataFile().GetRecordSize();
  const std::size_t size = cursor.GetRecordSize();
  const auto copyRecord = [&](const std::uint8_t* record, std::vector<std::uint8_t>& copy) {
    std::memcpy(copy.data(), record, std::min(stored, size));
  };
  const auto computeColumns = [&](std::vector<std::uint8_t>& copy) {
    if (size <= stored) return;
    std::fill(copy.begin() + static_cast<std::ptrdiff_t>(stored), copy.end(), 0);
    cursor.CalcExpressionFields(copy.data());
  };
  if (!filter.IsCallback) {
    // The condition only reads: it is evaluated on the records where the scan holds them.
    TCursorValueReader reader(cursor, filter.StoredLayout);
    TEvalContext context;
    context.Reader = &reader;
    context.LanguageId = cursor.GetLanguageId();
    context.SortId = cursor.GetSortId();
    context.Moment = filter.Moment;
    TConditionEvaluator condition(*filter.Expression, context);
    TRecordScan scan(cursor.Table()->DataFile(), &cursor);
    std::vector<std::uint8_t> copy(size > stored ? size : 0);
    while (bitmap.FindNext(recordNo, 1, counter)) {
      const std::uint8_t* record = scan.Record(recordNo);
      if (!copy.empty()) {
        copyRecord(record, copy);
        computeColumns(copy);
        record = copy.data();
      }
      if (!condition.Holds(record)) bitmap.ClearBit(recordNo);
    }
    return;
  }
  // A callback may do anything with the cursor: it gets a copy of each record.
  std::vector<std::uint8_t> buffer(size);
  while (bitmap.FindNext(recordNo, 1, counter)) {
    // Records are visited in ascending order: each file read brings the following ones too.
    TRecord* record = cursor.GetRecordBuffer(recordNo, {.ReadAhead = true});
    copyRecord(record->Buffer(), buffer);
    cursor.ReleaseRecordBuffer(record);
    computeColumns(buffer);
    if (!EvaluateFilterRecord(cursor, filter, buffer.data(), recordNo)) bitmap.ClearBit(recordNo);
  }
}

void TCursorFilters::BuildFilterBitmap(TDataCursor& cursor, TFilter& filter) {
  TBusyFlag busy(FBuilding);
  filter.BitmapValid = false;
  TRecordsBitmap& bitmap = *filter.Bitmap;
  // A tree with no column is evaluated once; an index scan that another process interrupts starts
  // over from the candidates, and after kMaxIndexRestarts the filter goes record by record.
  constexpr int kMaxIndexRestarts = 1000;
  const bool indexes = UseIndexes && !filter.IsCallback &&
                       (filter.OptimizeLevel != 0 || !ContainsColumn(filter.Expression));
  TUndoOnFailure empty([&bitmap] { bitmap.SetSize(0); });
  TOnExit clear([&filter] { filter.ClearGradedKeys(); });
  {
    for (int attempt = 0;; ++attempt) {
      // Keys the grading stepped over stand only for the first attempt, and only while the index
      // and the cached records are those the grading saw.
      if (attempt > 0 || !GradedKeysCurrent(cursor, filter)) {
        filter.ClearGradedKeys();
      }
      // The candidates: the existing records AND the range AND (after others) the filters before
      // this one, and the records of the filter's first condition when an index gives them. The
      // copy starts from the one with the fewest words, which the others then narrow.
      // At most the existing records, the range, every other filter and the leading records.
      std::array<const TRecordsBitmap*, kMaxFilters + 3> partList;
      std::size_t partCount = 0;
      partList[partCount++] = &cursor.ExistingBitmap();
      if (cursor.RangeActive() && cursor.RangeBitmap().Size() > 0) {
        partList[partCount++] = &cursor.RangeBitmap();
      }
      if (filter.AfterOthers) {
        for (const auto& other : FList) {
          if (other.get() == &filter) break;
          if (other->Active && other->BitmapValid) partList[partCount++] = other->Bitmap.get();
        }
      }
      TFilterOptimizer optimizer(cursor, RecordsRead, filter.StoredLayout);
      if (indexes) optimizer.UsePlan(filter.Plan);
      if (partCount == 1 && indexes && attempt < kMaxIndexRestarts &&
          IndexServesAlone(cursor, filter)) {
        // The condition's records come straight from its index; every key is one of the
        // existing records unless some are deleted.
        const TRecordsBitmap& existing = cursor.ExistingBitmap();
        bool restart = false;
        if (optimizer.ConditionRecords(filter, bitmap, existing.Size(), restart)) {
          if (existing.Count() != existing.Size()) bitmap.AndWith(existing);
          break;
        }
        if (restart) continue;
      }
      std::unique_ptr<TRecordsBitmap> leading;
      if (indexes && attempt < kMaxIndexRestarts && ContainsColumn(filter.Expression)) {
        leading = AllocRecordsBitmap();
        leading->SetSize(cursor.ExistingBitmap().Size());
        if (optimizer.LeadingIndexRecords(filter, *leading)) partList[partCount++] = leading.get();
      }
      const std::span<const TRecordsBitmap* const> all(partList.data(), partCount);
      const auto seed = std::min_element(
          all.begin(), all.end(), [](auto* a, auto* b) { return a->SpanWords() < b->SpanWords(); });
      bitmap.Assign(**seed);
      bitmap.SetSize(cursor.ExistingBitmap().Size());
      for (auto part = all.begin(); part != all.end(); ++part) {
        if (part != seed) bitmap.AndWith(**part);
      }
      ReleaseRecordsBitmap(leading);
      if (indexes && attempt < kMaxIndexRestarts) {
        if (optimizer.EvaluateFilter(filter, bitmap)) break;
        continue;
      }
      RecordsRead += static_cast<std::uint64_t>(bitmap.Count());
      ScanRecords(cursor, filter, bitmap);
      break;
    }
  }
  filter.ClearGradedKeys();
  filter.BitmapValid = true;
}

// The filter's bitmap becomes the records given that exist (the index's answer to the filter).
void TCursorFilters::TakeExistingRecords(TDataCursor& cursor, TFilter& filter,
                                         const std::uint32_t* records, std::size_t count) {
  const TRecordsBitmap& existing = cursor.ExistingBitmap();
  TRecordsBitmap& bitmap = *filter.Bitmap;
  filter.BitmapValid = false;
  bitmap.ClearAll();
  bitmap.SetSize(existing.Size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto recordNo = static_cast<std::int32_t>(records[i]);
    if (recordNo >= 1 && recordNo <= existing.Size() && existing.GetBit(recordNo)) {
      bitmap.SetBit(recordNo);
    }
  }
  filter.BitmapValid = true;
}

bool TCursorFilters::TakeGradedRecords(TDataCursor& cursor, TFilter& filter) {
  // The general build's shortest way: the existing records alone are the candidates, and the
  // index answers the condition (IndexServesAlone) from the keys the grading stepped over.
  const TExpToken* node = filter.Expression;
  if (!UseIndexes || filter.IsCallback || FBuilding || node == nullptr || FList.size() != 1 ||
      FList.front().get() != &filter || filter.GradedKeys.size() != 1 ||
      filter.GradedKeys.front().Node != node || node->OptimizeLevel != 2 ||
      (cursor.RangeActive() && cursor.RangeBitmap().Size() > 0) ||
      !GradedKeysCurrent(cursor, filter) || !IndexServesAlone(cursor, filter)) {
    return false;
  }
  const std::vector<std::uint32_t>& records = filter.GradedKeys.front().Records;
  TakeExistingRecords(cursor, filter, records.data(), records.size());
  filter.KeyedAnswer = filter.GradedKeys.front().UniqueKey;
  return true;
}

bool TCursorFilters::RegradeKeyed(TDataCursor& cursor, TFilter& filter) {
  TExpToken* node = filter.Expression;
  if (!filter.KeyedAnswer || !UseIndexes || filter.IsCallback || FBuilding || node == nullptr ||
      !filter.EstimateCounts || !cursor.Backend().GradesFilters() || FList.size() != 1 ||
      FList.front().get() != &filter || (cursor.RangeActive() && cursor.RangeBitmap().Size() > 0)) {
    return false;
  }
  std::uint32_t record = 0;
  {
    // Grading counts keys; it reads no record.
    std::uint64_t recordsRead = 0;
    TFilterOptimizer optimizer(cursor, recordsRead, filter.StoredLayout);
    optimizer.UsePlan(filter.Plan);
    if (!optimizer.RegradeUniqueKey(*node, filter.CostBased, record)) return false;
  }
  // As Grade and TakeGradedRecords would go on: a declined index is graded anew and answered by
  // the general build.
  filter.OptimizeLevel = node->OptimizeLevel;
  if (node->OptimizeLevel != 2 || !IndexServesAlone(cursor, filter)) return false;
  // The tree is a column and a constant: no moment of the activation is read by it.
  filter.Active = true;
  TakeExistingRecords(cursor, filter, &record, record != 0 ? 1 : 0);
  ++KeyedRegrades;
  return true;
}

void TCursorFilters::RebuildFilterBitmaps(TDataCursor& cursor) {
  if (FBuilding) return;
  for (const auto& filter : FList) {
    if (filter->Active) BuildFilterBitmap(cursor, *filter);
  }
}

void TCursorFilters::RecordChanged(TDataCursor& cursor, std::int32_t recordNo,
                                   const std::uint8_t* record) {
  for (const auto& filter : FList) {
    if (!filter->Active || !filter->BitmapValid) continue;
    TRecordsBitmap& bitmap = *filter->Bitmap;
    if (bitmap.Size() < recordNo) bitmap.SetSize(recordNo);
    if (EvaluateFilterRecord(cursor, *filter, record, recordNo)) {
      bitmap.SetBit(recordNo);
    } else {
      bitmap.ClearBit(recordNo);
    }
  }
}

void TCursorFilters::RecordDeleted(TDataCursor& cursor, std::int32_t recordNo) {
  (void)cursor;
  for (const auto& filter : FList) {
    if (filter->Active) filter->Bitmap->ClearBit(recordNo);
  }
}

bool TCursorFilters::RecordPasses(TDataCursor& cursor, std::int32_t recordNo) {
  (void)cursor;
  for (const auto& filter : FList) {
    if (filter->Active && !(filter->BitmapValid && filter->Bitmap->GetBit(recordNo))) return false;
  }
  return true;
}

void TCursorFilters::NarrowRecordSet(TDataCursor& cursor, TRecordsBitmap& recordSet,
                                     const TRecordsBitmap* seed) {
  (void)cursor;
  for (const auto& filter : FList) {
    if (!filter->Active) continue;
    if (!filter->BitmapValid) {
      recordSet.ClearAll();
      return;
    }
    if (filter->Bitmap.get() != seed) recordSet.AndWith(*filter->Bitmap);
  }
}

const TRecordsBitmap* TCursorFilters::NarrowestFilterBitmap(const TDataCursor& cursor) const {
  (void)cursor;
  const TRecordsBitmap* narrowest = nullptr;
  for (const auto& filter : FList) {
    if (!filter->Active || !filter->BitmapValid) continue;
    if (narrowest == nullptr || filter->Bitmap->SpanWords() < narrowest->SpanWords())
      narrowest = filter->Bitmap.get();
  }
  return narrowest;
}

// ---- the cursor's filter operations ----

TCursorFilters& TDataCursor::Filters() {
  if (FFilters == nullptr) SetFilterHooks(std::make_unique<TCursorFilters>());
  return *FFilters;
}

TTokenPtr TDataCursor::ParseFilterText(std::string_view text) {
  TExpressionParser parser;
  parser.ErrorCode = QUENTO_INVALIDFILTER;
  parser.DatabaseName = GetDatabaseName();
  parser.TableName = FTableName;
  parser.ContextDescription = "filter expression";
  parser.SetExpression(text);
  parser.NextToken();
  TTokenPtr parsed;
  if (!parser.TokenKindIs(tokEnd)) parsed = parser.ParseExpression(pfExtended);
  if (!parsed) RaiseError(QUENTO_INVALIDFILTER, {}, {}, "filter expression is empty");
  if (!parser.TokenKindIs(tokEnd)) {
    parser.RaiseError("Unknown or unexpected symbol '" + parser.GetTokenText() +
                      "' found in filter expression");
  }
  return parsed;
}

void TDataCursor::CheckFilterExpression(TExpToken& tree) {
  TCursorColumnResolver resolver(*this);
  TCheckContext check;
  check.ErrorCode = QUENTO_INVALIDFILTER;
  check.DatabaseName = GetDatabaseName();
  check.TableName = FTableName;
  check.ContextText = "filter expression";
  check.Resolver = &resolver;
  CheckExpression(check, tree, nullptr, true, true);
  if (tree.DataType != fldBoolean) {
    RaiseError(QUENTO_INVALIDFILTER, {}, {}, "filter expression must be a boolean expression");
  }
}

TFilter& TDataCursor::AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                                TFilterCallback callback, const TFilterOptions& options) {
  CheckOpen();
  return Backend().AddFilter(callbackData, text, tree, std::move(callback), options);
}

TFilter& TDataCursor::AddFilterLocal(void* callbackData, std::string_view text, TExpToken* tree,
                                     TFilterCallback callback, const TFilterOptions& options) {
  TFilterOptions made = options;
  TCursorFilters& filters = Filters();
  if (filters.Count() >= kMaxFilters) RaiseError(QUENTO_INTERNALLIMIT);
  TTokenPtr prepared;
  if (!text.empty()) {
    TTokenPtr parsed = ParseFilterText(text);
    CheckFilterExpression(*parsed);
    NormalizeTopComparison(parsed.get());
    TCursorValueReader reader(*this);
    TEvalContext context;
    context.Reader = &reader;
    context.LanguageId = FLanguageId;
    context.SortId = FSortId;
    prepared = PrepareFilterExpression(
        *parsed, context,
        {.NoPartialMatch = options.NoPartialCompare, .CaseInsensitive = options.CaseInsensitive});
    tree = prepared.get();
    made.OwnsTree = true;
  }
  if (tree == nullptr && !callback) {
    RaiseError(QUENTO_INVALIDFILTER, {}, {}, "filter expression is invalid");
  }
  auto filter = std::make_unique<TFilter>(*this, tree, callbackData, std::move(callback), made);
  prepared.release();
  return filters.Insert(std::move(filter));
}

void TDataCursor::DropFilter(TFilter* filter) {
  CheckOpen();
  Backend().DropFilter(filter);
}

void TDataCursor::DropFilterLocal(TFilter* filter) {
  TCursorFilters& filters = Filters();
  bool found = true;
  if (filter == nullptr) {
    DropAllFilters();
  } else {
    found = filters.Remove(filter);
  }
  UpdateRecordSetMode();
  {
    TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
    RecomputeRecordSet();
    RepositionOnRecord();
  }
  if (!found) RaiseError(QUENTO_NOSUCHFILTER);
}

void TDataCursor::ActivateFilter(TFilter* filter) {
  CheckOpen();
  Backend().ActivateFilter(filter);
}

void TDataCursor::ActivateFilterLocal(TFilter* filter) {
  TCursorFilters& filters = Filters();
  if (filter != nullptr && !filters.Contains(filter)) RaiseError(QUENTO_NOSUCHFILTER);
  std::vector<TFilter*> targets;
  for (const auto& each : filters.List()) {
    if (filter == nullptr || each.get() == filter) targets.push_back(each.get());
  }
  for (TFilter* each : targets) each->Activate();
  TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
  {
    TUndoOnFailure deactivate([&] {
      for (TFilter* each : targets) {
        if (!each->BitmapValid) each->Deactivate();
      }
      UpdateRecordSetMode();
      RecomputeRecordSet();
    });
    UpdateRecordSetMode();
    if (filter == nullptr || FRecordSet->Size() == 0) {
      UpdateRecordSet();
    } else {
      filters.BuildFilterBitmap(*this, *filter);
      RecomputeRecordSet();
    }
  }
  RepositionOnRecord();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
  CheckOpen();
  Backend().DeactivateFilter(filter);
}

void TDataCursor::DeactivateFilterLocal(TFilter* filter) {
  TCursorFilters& filters = Filters();
  if (filter != nullptr && !filters.Contains(filter)) RaiseError(QUENTO_NOSUCHFILTER);
  for (const auto& each : filters.List()) {
    if (filter == nullptr || each.get() == filter) each->Deactivate();
  }
  UpdateRecordSetMode();
  TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
  if (RecordSetMode() && FRecordSet->Size() == 0) {
    UpdateRecordSet();
  } else {
    RecomputeRecordSet();
  }
  RepositionOnRecord();
}

void TDataCursor::ApplyFilterExpression(TExpToken* tree, TFilter* filter, bool reposition) {
  CheckLocal();
  CheckOpen();
  if (tree == nullptr) return;
  TCursorFilters& filters = Filters();
  TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
  if (!filters.Contains(filter) || !filter->Active || filter->IsCallback) {
    RaiseError(QUENTO_NOSUCHFILTER);
  }
  // The same tree again: its constants took new values in place. A key of a unique index looked
  // up again is sought and made the record set directly.
  if (filter->Expression == tree && filter->KeyedAnswer && FRecordSetMode && !FBuildingBitmaps &&
      FRecordSet->Size() != 0 && filters.RegradeKeyed(*this, *filter)) {
    FRecordSet->Assign(*filter->Bitmap);
    FRecordSetCount = FRecordSet->Count();
    if (reposition) RepositionOnRecord();
    return;
  }
  filter->KeyedAnswer = false;
  if (filter->OwnsExpression && filter->Expression != tree) FreeExpression(filter->Expression);
  filter->Expression = tree;
  // The keys the grading steps over serve the bitmap built right after it.
  filter->Grade(true);
  filter->Activate();
  {
    TUndoOnFailure deactivate([&] {
      filter->Deactivate();
      UpdateRecordSetMode();
      RecomputeRecordSet();
    });
    TOnExit clear([filter] { filter->ClearGradedKeys(); });
    if (FRecordSet->Size() == 0) {
      UpdateRecordSet();
    } else if (FRecordSetMode && !FBuildingBitmaps && filters.TakeGradedRecords(*this, *filter)) {
      // The lone filter's records are the set: its bitmap holds existing records only.
      FRecordSet->Assign(*filter->Bitmap);
      FRecordSetCount = FRecordSet->Count();
    } else {
      filters.BuildFilterBitmap(*this, *filter);
      RecomputeRecordSet();
    }
  }
  if (reposition) RepositionOnRecord();
}

void TDataCursor::DropAllFilters() {
  FFilterHooks->DropFilters(*this);
  if (FOpen) UpdateRecordSetMode();
}

}  // namespace engine
