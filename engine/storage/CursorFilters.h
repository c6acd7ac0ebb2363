// Filters on a table cursor: expression and callback conditions that restrict the records the
// cursor shows. The cursor owns one TCursorFilters (its filter hooks) holding at most 64
// filters; filters with AfterOthers set stay behind every filter without it.
//
// Each filter keeps a bitmap (from the process-wide pool) of the records that pass it. The
// bitmap is valid only while the filter is active: it is built on activation and whenever the
// cursor rebuilds its record set, and kept up to date as records are written and deleted
// through the cursor. Building evaluates the condition record by record over the candidates:
// the existing records (within the active range), and for an AfterOthers filter only those that
// pass the active filters before it; the filter optimizer answers what it can of an expression
// from the table's indexes (FilterOptimizer.h). One evaluation moment is taken per activation, so
// CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP give every record the same value.
//
// A failure while a bitmap is built (an exception of a callback, an evaluation error) stops the
// scan and propagates; the busy flag is released and the filter's bitmap is marked invalid.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/RecordsBitmap.h"
#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpTree.h"
#include "engine/storage/DataCursor.h"

namespace engine {

struct TFilterPlan;

inline constexpr std::size_t kMaxFilters = 64;

// One filter of a cursor. The cursor's filter list owns it; callers hold references that stay
// valid until the filter is dropped.
class TFilter {
 public:
  // An inactive filter on Cursor: an expression filter when Expression is given (freed on
  // destruction when Options.OwnsTree), else a callback filter. Takes a bitmap from the pool.
  // Options.StoredLayout: see the member.
  TFilter(TDataCursor& cursor, TExpToken* expression, void* callbackData, TFilterCallback callback,
          const TFilterOptions& options);
  // Frees the owned tree and gives the bitmap back to the pool.
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  void Activate();
  void Deactivate();
  // Grades the expression (index use, estimates) and orders its AND chains cheapest first;
  // nothing for a callback filter. Run for each new tree; the cursor is open. KeepKeys: the
  // records of the keys that the estimates stepped over are kept (GradedKeys) for a bitmap build
  // that follows at once.
  void Grade(bool keepKeys = false);

  TDataCursor& Cursor;
  bool OwnsExpression = false;
  TExpToken* Expression = nullptr;
  void* CallbackData = nullptr;
  TFilterCallback Callback;
  std::unique_ptr<TRecordsBitmap> Bitmap;
  bool Active = false;
  bool IsCallback = false;
  // The expression's grade: 0 evaluated record by record, 1 partly and 2 wholly from indexes.
  std::uint8_t OptimizeLevel = 0;
  bool AfterOthers = false;
  bool EstimateCounts = false;
  bool CostBased = false;
  // The bitmap holds the passing records (cleared when a build failed or the filter is off).
  bool BitmapValid = false;
  // The moment of the current activation.
  TCurrentMoment Moment;
  // The expression's columns are numbered in the table's stored field list (a query's live
  // result shows its own list over the stored records).
  bool StoredLayout = false;
  // The server's number of the filter (remote sessions).
  std::uint32_t RemoteHandle = 0;
  // The records of a condition whose keys the grading counted one by one (a few keys looked up),
  // with the index file's change counter and the data file's count of cache drops at the time:
  // the next build of the bitmap takes them instead of walking the index for those keys again
  // while neither has moved. Only a grade asked to keep them fills them; the build empties them.
  struct TGradedKeys {
    const TExpToken* Node = nullptr;
    bool OneSegment = false;
    std::vector<std::uint32_t> Records;
    // The key of a unique one-field index sought by equality (one record or none).
    bool UniqueKey = false;
  };
  std::vector<TGradedKeys> GradedKeys;
  // Empties GradedKeys; the room of a record list is kept (SpareRecords) for the next grading,
  // which a key looked up again and again then fills without allocating.
  void ClearGradedKeys();
  std::vector<std::uint32_t> SpareRecords;
  std::uint32_t GradedIndexChanges = 0;
  std::uint64_t GradedDataDrops = 0;
  // The filter optimizer's index choices, kept from one tree to the next (FilterOptimizer.h).
  std::shared_ptr<TFilterPlan> Plan;
  // The last grading sought the tree's one condition as the key of a unique one-field index, and
  // the records of that key were the bitmap (TCursorFilters::TakeGradedRecords): the same tree
  // given a new value is tried that way first (TCursorFilters::RegradeKeyed).
  bool KeyedAnswer = false;
};

// Reads the values of a cursor's columns out of a record buffer for the expression evaluator;
// with StoredLayout the columns are fields of the table's stored list.
// Where a stored field's value lies in a record buffer (an auto-increment value is never NULL);
// false for a BLOB field, whose record bytes are a reference, not the value.
bool StoredFieldPlace(const TFieldDesc& desc, TColumnPlace& place);

class TCursorValueReader : public TValueReader {
 public:
  explicit TCursorValueReader(TDataCursor& cursor, bool storedLayout = false)
      : FCursor(cursor), FStoredLayout(storedLayout) {}
  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override;
  bool TextSearch(const TExpToken& column, std::string_view words) override;
  std::int32_t TextOccurs(const TExpToken& column, std::string_view words) override;
  // A field's bytes follow its NULL indicator byte (an auto-increment field has none).
  bool FindColumnPlace(const TExpToken& column, TColumnPlace& place) override;

 private:
  // The descriptor of a column's field in the list the columns are numbered in.
  TFieldDesc ColumnDesc(std::uint16_t fieldNo) const;

  TDataCursor& FCursor;
  bool FStoredLayout;
  std::vector<std::uint8_t> FBlobData;
};

// Binds column names to the cursor's fields for the type checker.
class TCursorColumnResolver : public TColumnResolver {
 public:
  explicit TCursorColumnResolver(TDataCursor& cursor) : FCursor(cursor) {}
  bool ResolveColumn(TExpToken& column) override;

 private:
  TDataCursor& FCursor;
};

// The filter list of a cursor and the upkeep of the filter bitmaps.
class TCursorFilters : public TCursorFilterHooks {
 public:
  bool HasActiveFilter(const TDataCursor& cursor) const override;
  void RebuildFilterBitmaps(TDataCursor& cursor) override;
  void RecordChanged(TDataCursor& cursor, std::int32_t recordNo,
                     const std::uint8_t* record) override;
  void RecordDeleted(TDataCursor& cursor, std::int32_t recordNo) override;
  bool RecordPasses(TDataCursor& cursor, std::int32_t recordNo) override;
  // The record set AND every active filter's bitmap but Seed (empty for one whose bitmap is
  // invalid).
  void NarrowRecordSet(TDataCursor& cursor, TRecordsBitmap& recordSet,
                       const TRecordsBitmap* seed = nullptr) override;
  const TRecordsBitmap* NarrowestFilterBitmap(const TDataCursor& cursor) const override;
  void CopyFilters(TDataCursor& source, TDataCursor& target) override;
  void DropFilters(TDataCursor& cursor) override;

  std::size_t Count() const { return FList.size(); }
  const std::vector<std::unique_ptr<TFilter>>& List() const { return FList; }
  // Inserts Filter: an AfterOthers filter at the end, another before the first AfterOthers one.
  TFilter& Insert(std::unique_ptr<TFilter> filter);
  // Whether Filter is in the list.
  bool Contains(const TFilter* filter) const;
  // Removes (and frees) Filter; false when it is not in the list.
  bool Remove(const TFilter* filter);
  // Builds Filter's bitmap: candidates from the cursor's existing-records (and range) bitmaps,
  // narrowed for an AfterOthers filter by the active filters before it, then evaluated record
  // by record. Marks it invalid and rethrows on failure.
  void BuildFilterBitmap(TDataCursor& cursor, TFilter& filter);
  // Builds Filter's bitmap as BuildFilterBitmap would from the records its grading has just
  // stepped over (GradedKeys), when they answer it alone: Filter is the cursor's only filter,
  // no range is active, and its tree is the one condition they are the keys of, with the index
  // and the cached records still as the grading saw them. False (nothing done) otherwise.
  bool TakeGradedRecords(TDataCursor& cursor, TFilter& filter);
  // Filter's bitmap made of those of the Count records given that exist.
  static void TakeExistingRecords(TDataCursor& cursor, TFilter& filter,
                                  const std::uint32_t* records, std::size_t count);
  // For a filter whose last grading TakeGradedRecords answered from a unique key (KeyedAnswer),
  // grades its tree again by seeking the key of the tree's present value and sets the bitmap to
  // that key's existing record or none: Grade(true) and TakeGradedRecords in one, without
  // the general grading's bookkeeping. The same conditions hold as for TakeGradedRecords: Filter
  // is the cursor's only filter and no range is active. False (the filter's bitmap untouched,
  // its tree to be graded anew) when any of that does not hold.
  bool RegradeKeyed(TDataCursor& cursor, TFilter& filter);
  // Whether Record (number RecordNo) passes Filter.
  bool EvaluateFilterRecord(TDataCursor& cursor, TFilter& filter, const std::uint8_t* record,
                            std::int32_t recordNo);
  // Evaluates Filter on every record of Bitmap (ascending), clearing the bits of those that fail.
  // An expression is evaluated on the records as read, without copying them, with one context.
  void ScanRecords(TDataCursor& cursor, TFilter& filter, TRecordsBitmap& bitmap);

  // Off: every filter is evaluated record by record, as if no index existed.
  bool UseIndexes = true;
  // Records read and evaluated one by one while bitmaps were built.
  std::uint64_t RecordsRead = 0;
  // Gradings that RegradeKeyed answered.
  std::uint64_t KeyedRegrades = 0;

 private:
  std::vector<std::unique_ptr<TFilter>> FList;
  bool FBuilding = false;
};

}  // namespace engine
