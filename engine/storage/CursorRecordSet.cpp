// The cursor's record set: the range bounds, and in record-set mode the range bitmap (records
// whose key lies in the active range), the existing-records bitmap (records not deleted, from
// "Sys Deleted") and the record-set bitmap that combines them with the active filters, kept up to
// date as records are written and deleted through the cursor.
//
// The record-set count is the number of records in the record-set bitmap. The busy flags keep a
// re-synchronisation that a page read sets off inside this work from starting it again.
#include <algorithm>

#include "engine/base/RecordsBitmap.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// Sets a busy flag for a scope.
class TBusyScope {
 public:
  explicit TBusyScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TBusyScope() { FFlag = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

void TCursorNavigation::Resync() {
  if (FResyncing || FBuildingBitmaps || FTable == nullptr) return;
  TBusyScope busy(FResyncing);
  if (IsRecordOrder() || !FRangeActive) {
    FRangeStart = 1;
    FRangeEnd = FTable->GetRecordCount();
    return;
  }
  TCursorNavigator(Self()).ComputeRange(FRangeStart, FRangeEnd);
}

void TCursorNavigation::UpdateRecordSetMode() {
  FRecordSetMode = IsRecordOrder() || FilterHooks().HasActiveFilter(Self());
  if (FRecordSetMode) return;
  FRecordSet->SetSize(0);
  FRangeBitmap->SetSize(0);
  FExistingBitmap->SetSize(0);
  FRecordSetCount = 0;
}

void TCursorNavigation::UpdateRecordSet() {
  CheckOpen();
  // In record order without an active filter, over a table without deleted records (a result
  // table just emptied or filled), the set is every record 1..N, as are the existing records:
  // no walk, no combination. What the general build below leaves, the same.
  if (FTable != nullptr && !FResyncing && !FBuildingBitmaps && IsRecordOrder() &&
      !FilterHooks().HasActiveFilter(Self())) {
    const std::int32_t size = FTable->DataFile().GetLastRecordNumber();
    if (FTable->GetRecordCount() == size) {
      // A set that stands so already (a result of as many rows as the last one) stays.
      const auto whole = [size](const TRecordsBitmap& bitmap) {
        return bitmap.Size() == size && bitmap.Count() == size;
      };
      if (FRecordSetMode && FRangeStart == 1 && FRangeEnd == size && FRecordSetCount == size &&
          FRangeBitmap->Size() == 0 && whole(*FExistingBitmap) && whole(*FRecordSet)) {
        return;
      }
      FRecordSetMode = true;
      FRangeStart = 1;
      FRangeEnd = size;
      FRangeBitmap->SetSize(0);
      for (TRecordsBitmap* bitmap : {FExistingBitmap.get(), FRecordSet.get()}) {
        bitmap->SetSize(size);
        bitmap->SetAll();
      }
      FRecordSetCount = size;
      return;
    }
  }
  UpdateRecordSetMode();
  Resync();
  if (!FRecordSetMode) return;
  BuildAllBitmaps();
  RecomputeRecordSet();
}

void TCursorNavigation::BuildAllBitmaps() {
  if (!FRecordSetMode || FBuildingBitmaps) return;
  TBusyScope busy(FBuildingBitmaps);
  for (;;) {
    const std::int32_t size = FTable->DataFile().GetLastRecordNumber();
    FRecordSet->SetSize(size);
    if (size == 0) {
      FRangeBitmap->SetSize(0);
      FExistingBitmap->SetSize(0);
      break;
    }
    if (FRangeActive && !IsRecordOrder()) {
      FRangeBitmap->SetSize(size);
      if (!TCursorNavigator(Self()).BuildRangeBitmap()) {
        ++FRestartCount;
        continue;
      }
    } else {
      FRangeBitmap->SetSize(0);
    }
    if (!TCursorNavigator::BuildTableBitmap(Self())) {
      ++FRestartCount;
      continue;
    }
    break;
  }
  FilterHooks().RebuildFilterBitmaps(Self());
}

void TCursorNavigation::RecomputeRecordSet() {
  if (!FRecordSetMode || FBuildingBitmaps) return;
  if (FRecordSet->Size() == 0) {
    FRecordSetCount = 0;
    return;
  }
  // The set is the existing records AND the range AND the filters. It starts as a copy of the
  // one of them with the fewest words to copy (a key looked up in a large table gives a filter
  // of a few records), so that the rest of the work covers those words only.
  // When no record is deleted the existing records add nothing: a filter or the range of as
  // many words seeds the set instead, and the existing records are not combined with it.
  const bool ranged = FRangeActive && FRangeBitmap->Size() > 0;
  const bool filtered = FilterHooks().HasActiveFilter(Self());
  const bool allExist = FExistingBitmap->Count() == FExistingBitmap->Size();
  const TRecordsBitmap* seed = FExistingBitmap.get();
  const auto narrower = [&](const TRecordsBitmap& candidate) {
    return candidate.SpanWords() < seed->SpanWords() ||
           (allExist && seed == FExistingBitmap.get() &&
            candidate.SpanWords() == seed->SpanWords());
  };
  if (ranged && narrower(*FRangeBitmap)) seed = FRangeBitmap.get();
  if (filtered) {
    const TRecordsBitmap* narrowest = FilterHooks().NarrowestFilterBitmap(Self());
    if (narrowest != nullptr && narrower(*narrowest)) seed = narrowest;
  }
  FRecordSet->Assign(*seed);
  if (seed != FExistingBitmap.get()) {
    FRecordSet->SetSize(FExistingBitmap->Size());
    if (!allExist) FRecordSet->AndWith(*FExistingBitmap);
  }
  if (ranged && seed != FRangeBitmap.get()) FRecordSet->AndWith(*FRangeBitmap);
  // The filter the set was copied from has given it all it holds.
  if (filtered) {
    const bool filterSeed = seed != FExistingBitmap.get() && seed != FRangeBitmap.get();
    FilterHooks().NarrowRecordSet(Self(), *FRecordSet, filterSeed ? seed : nullptr);
  }
  FRecordSetCount = FRecordSet->Count();
}

void TCursorFilterHooks::NarrowRecordSet(TDataCursor& cursor, TRecordsBitmap& recordSet,
                                         const TRecordsBitmap* seed) {
  (void)seed;
  std::int32_t record = 0;
  std::int32_t counter = 0;
  while (recordSet.FindNext(record, 1, counter)) {
    if (!RecordPasses(cursor, record)) recordSet.ClearBit(record);
  }
}

void TCursorNavigation::UpdateRecordSetAfterChange(std::int32_t recordNo,
                                                   const std::uint8_t* record) {
  CheckOpen();
  Resync();
  if (!FRecordSetMode || recordNo < 1) return;
  const std::int32_t size = std::max(FTable->DataFile().GetLastRecordNumber(), recordNo);
  FRecordSet->SetSize(size);
  FExistingBitmap->SetSize(size);
  bool passes = true;
  if (FRangeActive && !IsRecordOrder()) {
    TKeyBuffer key{};
    BuildKey(record, key.data(), record);
    const TCursorNavigator navigator(Self());
    passes = !navigator.BelowRangeStart(key.data()) && !navigator.AboveRangeEnd(key.data());
    FRangeBitmap->SetSize(size);
    if (passes) {
      FRangeBitmap->SetBit(recordNo);
    } else {
      FRangeBitmap->ClearBit(recordNo);
    }
  }
  FExistingBitmap->SetBit(recordNo);
  FilterHooks().RecordChanged(Self(), recordNo, record);
  if (passes && FilterHooks().HasActiveFilter(Self())) {
    passes = FilterHooks().RecordPasses(Self(), recordNo);
  }
  if (passes == FRecordSet->GetBit(recordNo)) return;
  if (passes) {
    FRecordSet->SetBit(recordNo);
    ++FRecordSetCount;
  } else {
    FRecordSet->ClearBit(recordNo);
    --FRecordSetCount;
  }
}

void TCursorNavigation::UpdateRecordSetAfterDelete(std::int32_t recordNo) {
  CheckOpen();
  Resync();
  if (FRecordSetMode) RemoveFromBitmaps(recordNo);
}

void TCursorNavigation::RemoveFromBitmaps(std::int32_t recordNo) {
  FRangeBitmap->ClearBit(recordNo);
  FExistingBitmap->ClearBit(recordNo);
  FilterHooks().RecordDeleted(Self(), recordNo);
  if (!FRecordSet->GetBit(recordNo)) return;
  FRecordSet->ClearBit(recordNo);
  --FRecordSetCount;
}

}  // namespace engine
