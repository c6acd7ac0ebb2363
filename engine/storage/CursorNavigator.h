// The cursor's index navigation internals: one operation's walk over the cursor's active index
// with the cursor's range and record set applied, and the record-order counterparts on the
// record-set bitmap. A navigator lives for one public operation of the cursor
// (CursorNavigation.cpp, CursorRecordSet.cpp, CursorIndexDefs.cpp) and is used nowhere else.
//
// A key is valid for the cursor when it lies in the active range (both ends, by the compared
// lengths of the range keys) and, in record-set mode, its record is in the record-set bitmap.
// The operations below run their walk again from the root (counting the restart) whenever a
// page read asks for it; a walk that restarts has not changed the cursor's position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/IndexWalk.h"

namespace engine {

// The number of the index named Name among 0 .. the secondary count (compared without regard to
// case; Trim: both names without their outer spaces), -1 when there is none.
int FindIndexNumber(const TIndexFile& file, std::string_view name, bool trim);

class TCursorNavigator {
 public:
  // The cursor is open and in index order; it outlives the navigator.
  explicit TCursorNavigator(TDataCursor& cursor);
  TCursorNavigator(const TCursorNavigator&) = delete;
  TCursorNavigator& operator=(const TCursorNavigator&) = delete;

  // Index order.
  // The first (Direction +1) or last (-1) valid key, or nowhere.
  void SeekEdge(int direction);
  // N valid keys forward or back, as TDataCursor::MoveBy.
  void MoveBy(std::int32_t n);
  // SearchKey's search over the first N bytes of Key: true when a valid key equal over N bytes
  // was found; without it, Nearest puts the cursor on the next valid key (on the last one with
  // the after-last flag when there is none), else nothing changes. Keys outside the range
  // send the cursor to the range's first or last key.
  bool Search(const std::uint8_t* key, std::size_t n, bool nearest);
  // On slot Slot of leaf PageNo, with sequence number Sequence, when that entry holds RecordNo
  // and is valid for the cursor; false, with nothing changed, otherwise.
  bool TakeEntry(std::uint32_t pageNo, int slot, std::int32_t sequence, std::uint32_t recordNo);
  // On the valid key at or after sequence number Sequence, else the last valid key with the
  // after-last flag, else nowhere.
  void GoToSequence(std::int32_t sequence);
  // The sequence numbers of the first and last key of the range (0 and 0 when it holds none).
  void ComputeRange(std::int32_t& start, std::int32_t& end);
  // The range bitmap; false when a page read asked for a restart.
  bool BuildRangeBitmap();
  // Up to Limit records from the position in Direction whose numbers step by exactly 1.
  std::int32_t CountConsecutiveRecords(std::int32_t limit, int direction);
  // Into Records (cleared first): the record of the position's own key and of the valid keys
  // after it, Limit in all at most, without moving. Empty when the position's key is gone or a
  // page read asked for a restart.
  void CollectForward(std::size_t limit, std::vector<std::int32_t>& records);

  // A run of single forward steps (ReadForwardSteps): StartRun finds the cursor's position
  // once, false when the cursor is not on its own valid key; each StepRun then takes the next
  // key of the same leaf when it is valid, false (nothing changed) when the leaf ends there or
  // that key is not valid, where a full step goes on. The index must not change in between.
  bool StartRun();
  bool StepRun();

  // Record order (the record-set bitmap).
  static void SeekRecordEdge(TDataCursor& cursor, int direction);
  static void MoveByRecord(TDataCursor& cursor, std::int32_t n);
  static void GoToRecordNumber(TDataCursor& cursor, std::int32_t n);
  // On record Id or the nearest record of the set (after it, else before it); nowhere when the
  // set is empty. The flags are cleared.
  static void SetToNearestRecord(TDataCursor& cursor, std::int32_t id);
  // The existing-records bitmap from "Sys Deleted"; false when a page read asked for a restart.
  static bool BuildTableBitmap(TDataCursor& cursor);

  // Whether a key lies before the range start / after the range end (never without a range).
  bool BelowRangeStart(const std::uint8_t* key) const;
  bool AboveRangeEnd(const std::uint8_t* key) const;

 private:
  bool Visible(std::uint32_t recordNo) const;
  bool IsValid(const TLeafPos& pos) const {
    return !BelowRangeStart(pos.Key()) && !AboveRangeEnd(pos.Key()) && Visible(pos.Record());
  }
  TLeafPos MakePos() { return TLeafPos(FWalk.Pages()); }
  bool RunValid() const;
  // From Pos (included when IncludeCurrent) in Direction to the first valid key; None at the
  // end of the index or past the range's end in that direction (Pos then moved).
  TStep SkipToValid(TLeafPos& pos, int direction, bool includeCurrent);
  TStep FindEdge(TLeafPos& pos, int direction);
  // The cursor stands on Pos, both flags clear. TailClear: the position key is zero past the
  // walk's key length already.
  void TakePosition(const TLeafPos& pos, bool tailClear = false);
  // The cursor stands past the end: on the last valid key with its end flag set, or reset when
  // there is none. Restart when a page read must start again from the root.
  TStep StandAfterLast();
  // Where the cursor's position is now: on its own key (Exact), else, when that key is gone, on
  // the last key before it (Direction +1) or the first key after it (-1), so that one step in
  // Direction passes it. None when there is no such key.
  TStep Reestablish(TLeafPos& pos, int direction, bool& exact);
  TStep TryMoveBy(std::int32_t n);
  // Sets the bits of the records from Pos on while the key is not above End over EndLength
  // (0: to the end of the index).
  TStep ScanToBitmap(TLeafPos& pos, const std::uint8_t* end, std::size_t endLength,
                     TRecordsBitmap& bitmap);
  void CountRestart();

  TDataCursor& FCursor;
  TIndexWalk FWalk;
  TLeafPos FRun;
  // The cursor's position key is zero past the walk's key length: a step of the run copies the
  // key alone (the cursor's key buffer is not written between the steps of a run).
  bool FRunTailClear = false;
};

}  // namespace engine
