// The cursor's index navigation internals: valid keys, edges, steps, searches, sequence numbers
// and scans of the active index; the record-order counterparts on the record-set bitmap.
#include "engine/storage/CursorNavigator.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/base/EngineError.h"
#include "engine/base/RecordsBitmap.h"
#include "engine/storage/DataTable.h"

namespace engine {

// Carries out cursor moves, searches and scans over the leaf pages of the active index, while the
// static functions do the same for record order on the record-set bitmap. Index operations work on
// a local leaf position and copy it into the cursor through TakePosition once the walk has
// succeeded, so an attempt broken off by Restart leaves the old position to start again from.
// Looping methods count the restart and retry; the others hand it, or false, to their caller. The
// walk is bound to the index and key order the cursor has at construction, so a navigator must not
// outlive an index change.
TCursorNavigator::TCursorNavigator(TDataCursor& cursor)
    : FCursor(cursor),
      FWalk(cursor.Table()->IndexFile(), &cursor, cursor.GetActiveIndex(), cursor.KeyOrder()),
      FRun(FWalk.Pages()) {}

// Out of line, so that the walks above keep the range checks inlined where they loop.
[[gnu::noinline]] bool TCursorNavigator::RunValid() const {
  return IsValid(FRun);
}

// Puts FRun on the cursor's own entry so that StepRun can go on from there. Only an exact match
// will do: a neighbour found in place of a lost key would make the next step skip or repeat a
// record. False, which a Restart gives too, means the caller has to move the ordinary way.
bool TCursorNavigator::StartRun() {
  if (FCursor.FPositionPage == 0 || FCursor.FAtBeginning || FCursor.FAtEnd) return false;
  bool exact = false;
  return Reestablish(FRun, 1, exact) == TStep::Ok && exact && RunValid();
}

// Advances within the current leaf only. False does not mean that the record set has ended: the
// next valid key may lie on another page or behind keys that do not count.
bool TCursorNavigator::StepRun() {
  if (!TIndexWalk::StepInLeaf(FRun, 1)) return false;
  if (!RunValid()) {
    // Takes the step back, so that FRun still matches the cursor's position.
    TIndexWalk::StepInLeaf(FRun, -1);
    return false;
  }
  // The first step of a run zeroes the key buffer behind the key; later steps write the same
  // number of bytes, so the tail stays zero and need not be cleared again.
  TakePosition(FRun, FRunTailClear);
  FRunTailClear = true;
  return true;
}

void TCursorNavigator::CountRestart() {
  ++FCursor.FRestartCount;
}

// Compares just the leading bytes that count, so a key that equals the bound in those bytes lies
// inside the range, whatever follows them.
bool TCursorNavigator::BelowRangeStart(const std::uint8_t* key) const {
  return FCursor.FRangeActive && FCursor.FRangeStartLength > 0 &&
         FWalk.Compare(key, FCursor.FRangeStartKey.data(), FCursor.FRangeStartLength) < 0;
}

bool TCursorNavigator::AboveRangeEnd(const std::uint8_t* key) const {
  return FCursor.FRangeActive && FCursor.FRangeEndLength > 0 &&
         FWalk.Compare(key, FCursor.FRangeEndKey.data(), FCursor.FRangeEndLength) > 0;
}

bool TCursorNavigator::Visible(std::uint32_t recordNo) const {
  return !FCursor.FRecordSetMode || FCursor.FRecordSet->GetBit(static_cast<std::int32_t>(recordNo));
}

// Moves pos on until it stands on a valid key, testing the key it starts on only with
// includeCurrent. None means that the range or the index ran out; pos may then stand on a key that
// does not count, which is why TryMoveBy keeps a copy of the last valid one.
TStep TCursorNavigator::SkipToValid(TLeafPos& pos, int direction, bool includeCurrent) {
  for (;;) {
    if (includeCurrent) {
      const std::uint8_t* key = pos.Key();
      // Only the bound lying ahead ends the scan: the keys are in order, so nothing beyond it can
      // be in the range again.
      if (direction > 0 ? AboveRangeEnd(key) : BelowRangeStart(key)) return TStep::None;
      if (IsValid(pos)) return TStep::Ok;
    }
    includeCurrent = true;
    const TStep step = direction > 0 ? FWalk.Next(pos) : FWalk.Prior(pos);
    if (step != TStep::Ok) return step;
  }
}

// Finds the first (direction 1) or last (-1) valid key by seeking the range bound, or the end of
// the index without one, and skipping inwards over keys that do not count.
TStep TCursorNavigator::FindEdge(TLeafPos& pos, int direction) {
  TStep step;
  if (direction > 0) {
    step = FCursor.FRangeActive && FCursor.FRangeStartLength > 0
               ? FWalk.SeekFirst(FCursor.FRangeStartKey.data(), FCursor.FRangeStartLength, pos)
               : FWalk.First(pos);
  } else {
    step = FCursor.FRangeActive && FCursor.FRangeEndLength > 0
               ? FWalk.SeekLast(FCursor.FRangeEndKey.data(), FCursor.FRangeEndLength, pos)
               : FWalk.Last(pos);
  }
  if (step != TStep::Ok) return step;
  return SkipToValid(pos, direction, true);
}

// Commits a leaf position to the cursor. Both edge flags are cleared here, so a caller that wants
// one set must do it afterwards.
void TCursorNavigator::TakePosition(const TLeafPos& pos, bool tailClear) {
  FCursor.FPositionPage = pos.Page->PageNo();
  FCursor.FSlot = pos.Slot;
  FCursor.FSequenceNo = pos.Sequence;
  FCursor.FSequenceStale = false;
  const std::size_t length = FWalk.KeyLength();
  std::memcpy(FCursor.FPositionKey.data(), pos.Key(), length);
  if (!tailClear) {
    std::fill(FCursor.FPositionKey.begin() + static_cast<std::ptrdiff_t>(length),
              FCursor.FPositionKey.end(), std::uint8_t{0});
  }
  FCursor.FRecordId = static_cast<std::int32_t>(pos.Record());
  FCursor.FAtBeginning = false;
  FCursor.FAtEnd = false;
}

void TCursorNavigator::SeekEdge(int direction) {
  for (;;) {
    TLeafPos pos = MakePos();
    const TStep step = FindEdge(pos, direction);
    if (step == TStep::Restart) {
      CountRestart();
      continue;
    }
    if (step == TStep::None) {
      FCursor.ResetPosition();
    } else {
      TakePosition(pos);
    }
    return;
  }
}

// Brings pos back to the cursor's entry: first at the remembered page and slot, then by searching
// the key. The record number must match too, so an equal key of another record is not taken for
// the position. With exact false, pos stands beside the lost key, or the result is None when no
// key lies on that side.
TStep TCursorNavigator::Reestablish(TLeafPos& pos, int direction, bool& exact) {
  const std::size_t length = FWalk.KeyLength();
  const std::uint8_t* key = FCursor.FPositionKey.data();
  const auto own = [&](const TLeafPos& p) {
    return std::memcmp(p.Key(), key, length) == 0 &&
           p.Record() == static_cast<std::uint32_t>(FCursor.FRecordId);
  };
  exact = false;
  TStep step = FWalk.At(FCursor.FPositionPage, FCursor.FSlot, FCursor.FSequenceNo, pos);
  if (step == TStep::Restart) return step;
  if (step == TStep::Ok && own(pos)) {
    exact = true;
    return step;
  }
  // The page changed under the position: find its key again.
  step = FWalk.SeekFirst(key, length, pos);
  if (step == TStep::Restart) return step;
  if (step == TStep::Ok && own(pos)) {
    exact = true;
    return step;
  }
  // Stands on the side the move comes from, so that one step lands on the right neighbour. With
  // keys 10, 20, 30 and the position's 20 gone, a forward move starts on 10 and steps to 30; a
  // backward move starts on 30 and steps to 10.
  return direction > 0 ? FWalk.SeekLast(key, length, pos) : FWalk.SeekFirst(key, length, pos);
}

// One attempt at the whole move. Restart is returned before the cursor has been touched, so MoveBy
// can simply call again.
TStep TCursorNavigator::TryMoveBy(std::int32_t n) {
  const int direction = n > 0 ? 1 : -1;
  // Widened to 64 bits because the negation of the smallest 32-bit number does not fit in 32 bits.
  const std::int64_t steps = n > 0 ? std::int64_t{n} : -std::int64_t{n};
  TLeafPos pos = MakePos();
  bool exact = false;
  TStep step = Reestablish(pos, direction, exact);
  if (step == TStep::Restart) return step;
  TLeafPos last = MakePos();
  if (step == TStep::Ok && exact && IsValid(pos)) {
    // The common single step to a valid key of the same leaf: the page is already at hand.
    if (steps == 1 && TIndexWalk::StepInLeaf(pos, direction)) {
      if (IsValid(pos)) {
        TakePosition(pos);
        return TStep::Ok;
      }
      // Back on the own entry, so that the general loop below does not pass over the key just
      // tried.
      TIndexWalk::StepInLeaf(pos, -direction);
    }
    FWalk.Copy(pos, last);
  }
  std::int64_t done = 0;
  if (step == TStep::None) {
    // Nothing before (after) the position's key: the first step lands on the edge.
    step = FindEdge(pos, direction);
    if (step == TStep::Restart) return step;
    if (step == TStep::Ok) {
      FWalk.Copy(pos, last);
      // Landing on the edge is itself a step: with 10 gone from before 20, 30, 40, a move by 3
      // takes 20 here and two more steps to 40.
      done = 1;
    }
  }
  while (step == TStep::Ok && done < steps) {
    step = SkipToValid(pos, direction, false);
    if (step == TStep::Restart) return step;
    if (step == TStep::Ok) {
      FWalk.Copy(pos, last);
      ++done;
    }
  }
  if (step == TStep::Ok) {
    // A position found again by its key moves past that key: a key not beyond it in the move's
    // direction is an index out of order, which could bring the keys passed back again.
    if (!exact &&
        FWalk.Compare(pos.Key(), FCursor.FPositionKey.data(), FWalk.KeyLength()) * direction <= 0) {
      FWalk.Pages().RaiseError(QUENTO_INDEXCORRUPT, true);
    }
    TakePosition(pos);
    return step;
  }
  // The move ran out: stay on the last valid key reached, else on the valid key nearest to the
  // position from the other side.
  if (!last.Valid()) {
    // Reached when the own key is gone or no longer valid and no valid key lies ahead. With keys
    // 10 and 20, the position's 20 gone and a forward move, the cursor ends on 10 with the
    // after-last flag.
    step = FindEdge(last, -direction);
    if (step == TStep::Restart) return step;
    if (step == TStep::None) {
      FCursor.ResetPosition();
      return TStep::Ok;
    }
  }
  TakePosition(last);
  FCursor.FAtEnd = direction > 0;
  FCursor.FAtBeginning = direction < 0;
  return TStep::Ok;
}

void TCursorNavigator::MoveBy(std::int32_t n) {
  if (n == 0) return;
  if (FCursor.FPositionPage == 0) {
    FCursor.ResetPosition();
    return;
  }
  while (TryMoveBy(n) == TStep::Restart) CountRestart();
}

// Finds the first valid key not below the wanted one and compares its first n bytes. A key outside
// the range is not searched at all: the cursor goes to the nearer edge of the range, whatever
// nearest says.
bool TCursorNavigator::Search(const std::uint8_t* key, std::size_t n, bool nearest) {
  for (;;) {
    if (BelowRangeStart(key)) {
      SeekEdge(1);
      return false;
    }
    if (AboveRangeEnd(key)) {
      SeekEdge(-1);
      return false;
    }
    TLeafPos pos = MakePos();
    TStep step = FWalk.SeekFirst(key, n, pos);
    if (step == TStep::Ok) step = SkipToValid(pos, 1, true);
    if (step == TStep::Restart) {
      CountRestart();
      continue;
    }
    // Skipping may have left the wanted key behind: if the entry for 20 is filtered out, pos
    // stands on 30 and the search has failed.
    if (step == TStep::Ok && FWalk.Compare(pos.Key(), key, n) == 0) {
      TakePosition(pos);
      return true;
    }
    // The cursor keeps its former position when only an exact match was wanted.
    if (!nearest) return false;
    if (step == TStep::Ok) {
      TakePosition(pos);
      return false;
    }
    if (StandAfterLast() == TStep::Restart) {
      CountRestart();
      continue;
    }
    return false;
  }
}

TStep TCursorNavigator::StandAfterLast() {
  TLeafPos last = MakePos();
  const TStep step = FindEdge(last, -1);
  if (step == TStep::Restart) return step;
  if (step == TStep::None) {
    FCursor.ResetPosition();
  } else {
    TakePosition(last);
    FCursor.FAtEnd = true;
  }
  return TStep::Ok;
}

// Takes a place known beforehand without searching. The entry there must still belong to recordNo
// and be valid; otherwise, and on a Restart, the cursor is unchanged and the caller has to search.
bool TCursorNavigator::TakeEntry(std::uint32_t pageNo, int slot, std::int32_t sequence,
                                 std::uint32_t recordNo) {
  TLeafPos pos = MakePos();
  if (FWalk.At(pageNo, slot, sequence, pos) != TStep::Ok || pos.Record() != recordNo ||
      !IsValid(pos)) {
    return false;
  }
  TakePosition(pos);
  return true;
}

// Sequence numbers count all keys of the index, valid or not, so the key reached may not count;
// the cursor then goes on to the next valid one, or stands after the last.
void TCursorNavigator::GoToSequence(std::int32_t sequence) {
  for (;;) {
    TLeafPos pos = MakePos();
    TStep step = FWalk.GoTo(sequence, pos);
    if (step == TStep::Ok) step = SkipToValid(pos, 1, true);
    if (step == TStep::Restart) {
      CountRestart();
      continue;
    }
    if (step == TStep::Ok) {
      TakePosition(pos);
      return;
    }
    if (StandAfterLast() == TStep::Restart) {
      CountRestart();
      continue;
    }
    return;
  }
}

// Looks at the bound lengths alone, not at whether the range is marked active, and ignores any
// filter.
void TCursorNavigator::ComputeRange(std::int32_t& start, std::int32_t& end) {
  for (;;) {
    start = 0;
    end = 0;
    TLeafPos first = MakePos();
    TStep step = FCursor.FRangeStartLength > 0 ? FWalk.SeekFirst(FCursor.FRangeStartKey.data(),
                                                                 FCursor.FRangeStartLength, first)
                                               : FWalk.First(first);
    if (step == TStep::Restart) {
      CountRestart();
      continue;
    }
    if (step == TStep::None) return;
    TLeafPos last = MakePos();
    step = FCursor.FRangeEndLength > 0
               ? FWalk.SeekLast(FCursor.FRangeEndKey.data(), FCursor.FRangeEndLength, last)
               : FWalk.Last(last);
    if (step == TStep::Restart) {
      CountRestart();
      continue;
    }
    // Bounds that fall between two keys cross over: with keys 10, 20, 30 and a range from 22 to
    // 28, first is 30 (sequence 3) and last is 20 (sequence 2), so the range is empty and both
    // results stay 0.
    if (step == TStep::None || first.Sequence > last.Sequence) return;
    start = first.Sequence;
    end = last.Sequence;
    return;
  }
}

// Sets the bits of the records from pos up to and including the end bound; an endLength of 0 scans
// to the end of the index. On Restart the bitmap is only partly filled.
TStep TCursorNavigator::ScanToBitmap(TLeafPos& pos, const std::uint8_t* end, std::size_t endLength,
                                     TRecordsBitmap& bitmap) {
  const std::int32_t size = bitmap.Size();
  for (;;) {
    if (endLength > 0 && FWalk.Compare(pos.Key(), end, endLength) > 0) return TStep::Ok;
    const std::uint32_t record = pos.Record();
    // The comparison is unsigned, so a number too large for the bitmap is left out before the cast
    // could make it negative.
    if (record >= 1 && record <= static_cast<std::uint32_t>(size)) {
      bitmap.SetBit(static_cast<std::int32_t>(record));
    }
    const TStep step = FWalk.Next(pos);
    if (step == TStep::Restart) return step;
    if (step == TStep::None) return TStep::Ok;
  }
}

// Relies on FRangeStart and FRangeEnd being up to date. False means a Restart left the bitmap
// incomplete; calling again is enough, as each call clears it first.
bool TCursorNavigator::BuildRangeBitmap() {
  TRecordsBitmap& bitmap = *FCursor.FRangeBitmap;
  bitmap.ClearAll();
  const std::int32_t count = FCursor.FRangeStart > 0 && FCursor.FRangeEnd >= FCursor.FRangeStart
                                 ? FCursor.FRangeEnd - FCursor.FRangeStart + 1
                                 : 0;
  if (count == 0) return true;
  const std::int32_t outside = FCursor.FTable->GetRecordCount() - count;
  // Scans the smaller side. Of 1000 records, a range of 100 has 900 outside and is scanned
  // directly; a range of 900 has 100 outside, and those are scanned and inverted.
  if (outside >= count) {
    TLeafPos pos = MakePos();
    TStep step = FCursor.FRangeStartLength > 0 ? FWalk.SeekFirst(FCursor.FRangeStartKey.data(),
                                                                 FCursor.FRangeStartLength, pos)
                                               : FWalk.First(pos);
    if (step == TStep::Ok) {
      step = ScanToBitmap(pos, FCursor.FRangeEndKey.data(), FCursor.FRangeEndLength, bitmap);
    }
    return step != TStep::Restart;
  }
  // Most of the index lies in the range: scan the keys outside it and complement.
  TLeafPos pos = MakePos();
  TStep step = FWalk.First(pos);
  while (step == TStep::Ok && BelowRangeStart(pos.Key())) {
    const std::uint32_t record = pos.Record();
    if (record >= 1 && record <= static_cast<std::uint32_t>(bitmap.Size())) {
      bitmap.SetBit(static_cast<std::int32_t>(record));
    }
    step = FWalk.Next(pos);
  }
  if (step == TStep::Restart) return false;
  if (FCursor.FRangeEndLength > 0) {
    TLeafPos after = MakePos();
    step = FWalk.SeekLast(FCursor.FRangeEndKey.data(), FCursor.FRangeEndLength, after);
    // No key at or below the end bound means that the whole index lies above it, so the scan of
    // the outside starts at the first key.
    if (step == TStep::None)
      step = FWalk.First(after);
    else if (step == TStep::Ok)
      step = FWalk.Next(after);
    if (step == TStep::Ok) step = ScanToBitmap(after, nullptr, 0, bitmap);
    if (step == TStep::Restart) return false;
  }
  // Inverting also sets numbers that have no key in this index, so a set bit here does not prove
  // that the record exists.
  bitmap.Invert();
  return true;
}

std::int32_t TCursorNavigator::CountConsecutiveRecords(std::int32_t limit, int direction) {
  TLeafPos pos = MakePos();
  bool exact = false;
  // When the entry cannot be found exactly, the current record counts alone, which is a correct if
  // short answer.
  if (Reestablish(pos, direction, exact) != TStep::Ok || !exact) return 1;
  return pos.Page->CountConsecutiveRecords(limit, direction, pos.Slot);
}

// Gathers the current record and the valid ones after it without moving the cursor.
void TCursorNavigator::CollectForward(std::size_t limit, std::vector<std::int32_t>& records) {
  records.clear();
  TLeafPos pos = MakePos();
  bool exact = false;
  if (Reestablish(pos, 1, exact) != TStep::Ok || !exact) return;
  records.push_back(FCursor.FRecordId);
  while (records.size() < limit) {
    const TStep step = SkipToValid(pos, 1, false);
    // Numbers gathered before a change was noticed are dropped; at the end of the range or index
    // the shorter list stands.
    if (step == TStep::Restart) records.clear();
    if (step != TStep::Ok) return;
    records.push_back(static_cast<std::int32_t>(pos.Record()));
  }
}

// ---- Record order ----

void TCursorNavigator::SeekRecordEdge(TDataCursor& cursor, int direction) {
  const TRecordsBitmap& set = *cursor.FRecordSet;
  if (set.Size() == 0 || cursor.FRecordSetCount == 0) {
    cursor.ResetPosition();
    return;
  }
  // Starts just outside the bitmap so that its first and last bits can be found too. For records
  // 2, 5, 9 in a bitmap of 10, the backward search starts at 11 with counter 4 and ends on 9 with
  // sequence 3.
  std::int32_t pos = direction > 0 ? 0 : set.Size() + 1;
  std::int32_t counter = direction > 0 ? 0 : cursor.FRecordSetCount + 1;
  const bool found = direction > 0 ? set.FindNext(pos, 1, counter) : set.FindPrior(pos, 1, counter);
  if (!found) {
    cursor.ResetPosition();
    return;
  }
  cursor.FRecordId = pos;
  cursor.FSequenceNo = counter;
  cursor.FSequenceStale = false;
  cursor.FAtBeginning = false;
  cursor.FAtEnd = false;
}

void TCursorNavigator::MoveByRecord(TDataCursor& cursor, std::int32_t n) {
  const TRecordsBitmap& set = *cursor.FRecordSet;
  if (n == 0) return;
  if (set.Size() == 0 || cursor.FRecordSetCount == 0 || cursor.FRecordId == 0) {
    cursor.ResetPosition();
    return;
  }
  std::int32_t pos = cursor.FRecordId;
  // May be a stale number; FSequenceStale is left as it is, so the result stays marked stale as
  // well.
  std::int32_t counter = cursor.FSequenceNo;
  const bool done = n > 0 ? set.FindNext(pos, n, counter) : set.FindPrior(pos, -n, counter);
  const bool moved = pos != cursor.FRecordId;
  cursor.FRecordId = pos;
  cursor.FSequenceNo = counter;
  cursor.FAtBeginning = false;
  cursor.FAtEnd = false;
  if (done) return;
  // An unmoved cursor whose own bit is still set already stands on the edge record and needs only
  // the flag.
  if (!moved && !set.GetBit(pos)) {
    // The own record left the set and none lies further on: the nearest one the other way.
    counter = 0;
    const bool back = n > 0 ? set.FindPrior(pos, 1, counter) : set.FindNext(pos, 1, counter);
    if (!back) {
      cursor.ResetPosition();
      return;
    }
    cursor.FRecordId = pos;
    // The counter started from 0 rather than from a known sequence, so the number has to be worked
    // out when asked for.
    cursor.FSequenceStale = true;
  }
  cursor.FAtEnd = n > 0;
  cursor.FAtBeginning = n < 0;
}

// Goes to the n-th record of the set, counted from 1. With records 2, 5, 9, n = 2 gives record 5,
// n = 0 gives record 2 with the before-first flag, and n = 7 gives record 9 with the after-last
// flag.
void TCursorNavigator::GoToRecordNumber(TDataCursor& cursor, std::int32_t n) {
  const TRecordsBitmap& set = *cursor.FRecordSet;
  if (set.Size() == 0 || cursor.FRecordSetCount == 0) {
    cursor.ResetPosition();
    return;
  }
  if (n < 1) {
    SeekRecordEdge(cursor, 1);
    cursor.FAtBeginning = true;
    return;
  }
  std::int32_t pos = 0;
  std::int32_t counter = 0;
  if (!set.FindNext(pos, n, counter)) {
    SeekRecordEdge(cursor, -1);
    cursor.FAtEnd = true;
    return;
  }
  cursor.FRecordId = pos;
  cursor.FSequenceNo = n;
  cursor.FSequenceStale = false;
  cursor.FAtBeginning = false;
  cursor.FAtEnd = false;
}

void TCursorNavigator::SetToNearestRecord(TDataCursor& cursor, std::int32_t id) {
  const TRecordsBitmap& set = *cursor.FRecordSet;
  if (set.Size() == 0 || cursor.FRecordSetCount == 0) {
    cursor.ResetPosition();
    return;
  }
  // The size check above also keeps the clamp's limits in order.
  std::int32_t pos = std::clamp(id, 1, set.Size());
  std::int32_t counter = 0;
  // Tries the record itself, then the next one, then the one before: with 2, 5, 9 in a bitmap of
  // 10, id 6 gives 9, and id 12 is clamped to 10 and falls back to 9.
  if (!set.GetBit(pos) && !set.FindNext(pos, 1, counter) && !set.FindPrior(pos, 1, counter)) {
    cursor.ResetPosition();
    return;
  }
  cursor.FRecordId = pos;
  cursor.FSequenceStale = true;
  cursor.FAtBeginning = false;
  cursor.FAtEnd = false;
}

// Marks the live records by collecting the deleted ones and inverting, so the work grows with the
// deleted slots, not with the table. False means a Restart cut the scan short and the bitmap must
// be built again.
bool TCursorNavigator::BuildTableBitmap(TDataCursor& cursor) {
  TRecordsBitmap& bitmap = *cursor.FExistingBitmap;
  bitmap.SetSize(cursor.FRecordSet->Size());
  // As many records as slots means that none is deleted, so no index need be read.
  if (cursor.FTable->GetRecordCount() == bitmap.Size()) {
    bitmap.SetAll();
    return true;
  }
  bitmap.ClearAll();
  // "Sys Deleted" keys start with the status byte: the deleted slots follow every live one.
  const TIndexKeyOrder order;
  TIndexWalk walk(cursor.FTable->IndexFile(), &cursor, kDeletedIndex, order);
  const std::uint8_t deleted = 1;
  TLeafPos pos(walk.Pages());
  TStep step = walk.SeekFirst(&deleted, 1, pos);
  while (step == TStep::Ok) {
    const std::uint32_t record = pos.Record();
    if (record >= 1 && record <= static_cast<std::uint32_t>(bitmap.Size())) {
      bitmap.SetBit(static_cast<std::int32_t>(record));
    }
    step = walk.Next(pos);
  }
  if (step == TStep::Restart) return false;
  bitmap.Invert();
  return true;
}

}  // namespace engine
