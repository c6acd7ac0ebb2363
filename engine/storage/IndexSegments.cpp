// The walks over index segments: seeking a segment's lower end, cutting a leaf's run at the upper
// ends, and counting or scanning the keys a leaf at a time.
#include "engine/storage/IndexSegments.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// An estimate that keeps restarting (another process rewriting the index all the time) gives up
// after this many tries and leaves the node without an estimate.
constexpr int kMaxEstimateTries = 100;
// The keys a count steps over before it seeks the segment's upper end instead.
constexpr std::int32_t kCountedSteps = 32;

// To the first key of Segment (at its lower end).
TStep SeekLower(TIndexWalk& walk, const TSegment& segment, TLeafPos& pos) {
  if (!segment.Lower) return walk.First(pos);
  const TBound& lower = *segment.Lower;
  if (!lower.Strict) return walk.SeekFirst(lower.Key.data(), lower.Length, pos);
  const TStep step = walk.SeekLast(lower.Key.data(), lower.Length, pos);
  if (step == TStep::None) return walk.First(pos);
  if (step == TStep::Restart) return step;
  return walk.Next(pos);
}

bool WithinUpper(const TIndexWalk& walk, const TSegment& segment, const std::uint8_t* key) {
  for (const TBound& upper : segment.Upper) {
    const int order = walk.Compare(key, upper.Key.data(), upper.Length);
    if (upper.Strict ? order >= 0 : order > 0) return false;
  }
  return true;
}

// The last slot of Pos's leaf, from Pos on, whose key lies within Segment's upper ends (Pos's slot
// less one when none does), and Whole: the leaf's last key does (the segment may go on past the
// leaf). A leaf within them is told by its last key alone; the leaf where the segment ends is
// cut by a binary search.
int LeafRunEnd(const TIndexWalk& walk, const TSegment& segment, const TLeafPos& pos, bool& whole) {
  const TPage& page = *pos.Page;
  const int count = page.Count();
  whole = WithinUpper(walk, segment, page.Key(count));
  if (whole) return count;
  // The first slot from the position on past the segment (the last one is).
  int low = pos.Slot;
  int high = count;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (WithinUpper(walk, segment, page.Key(mid))) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low - 1;
}

}  // namespace

void SetRecords(TRecordsBitmap& bitmap, const std::uint32_t* records, std::size_t count) {
  const auto size = static_cast<std::uint32_t>(bitmap.Size());
  if (count == 1) {
    // A key looked up by a unique index: its record alone.
    if (records[0] >= 1 && records[0] <= size) bitmap.SetBit(static_cast<std::int32_t>(records[0]));
    return;
  }
  std::uint32_t low = UINT32_MAX;
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t record = records[i];
    if (record < 1 || record > size) continue;
    low = std::min(low, record);
    high = std::max(high, record);
  }
  if (high == 0) return;
  bitmap.SetBit(static_cast<std::int32_t>(high));
  bitmap.SetBit(static_cast<std::int32_t>(low));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t record = records[i];
    if (record >= 1 && record <= size) bitmap.SetBit(static_cast<std::int32_t>(record));
  }
}

// Sets the bits of the records of Segment's keys (those within Bitmap's size), a leaf at a time:
// every record of the leaf's run without comparing each key.
TStep ScanSegment(TIndexWalk& walk, const TSegment& segment, TRecordsBitmap& bitmap) {
  TLeafPos pos(walk.Pages());
  TStep step = SeekLower(walk, segment, pos);
  while (step == TStep::Ok) {
    const TPage& page = *pos.Page;
    const int count = page.Count();
    bool whole = false;
    const int end = LeafRunEnd(walk, segment, pos, whole);
    for (int slot = pos.Slot; slot <= end;) {
      std::array<std::uint32_t, 256> records;
      std::size_t filled = 0;
      for (; slot <= end && filled < records.size(); ++slot) {
        records[filled++] = page.GetEntryValue(slot);
      }
      SetRecords(bitmap, records.data(), filled);
    }
    if (!whole) break;
    pos.Sequence += count - pos.Slot;
    pos.Slot = count;
    step = walk.Next(pos);
  }
  return step == TStep::Restart ? step : TStep::Ok;
}

// The number of keys in Segment. A short segment (a key looked up by equality, a short range: at
// most kCountedSteps keys) is counted over its keys from the lower end, found without counting
// the keys before it, a leaf's run at a time as a scan takes it; a longer one from the sequence
// numbers of its first and last key, which costs one descent per end. Records, when given, gets the
// records of the keys stepped over appended (and is emptied when the segment was too long to step
// over); Stepped tells whether the count was made by stepping over every key.
TStep CountSegment(TIndexWalk& walk, const TSegment& segment, std::int32_t& count,
                   std::vector<std::uint32_t>* records, bool* stepped) {
  count = 0;
  if (stepped != nullptr) *stepped = true;
  // A lower end that is no strict one is sought without the sequence number, which only a
  // segment too long to step over needs.
  const bool uncounted = segment.Lower && !segment.Lower->Strict;
  std::int32_t first = 0;
  {
    TLeafPos pos(walk.Pages());
    TStep step =
        uncounted ? walk.SeekFirstUncounted(segment.Lower->Key.data(), segment.Lower->Length, pos)
                  : SeekLower(walk, segment, pos);
    if (step != TStep::Ok) return step == TStep::Restart ? step : TStep::Ok;
    first = pos.Sequence;
    std::int32_t keys = 0;
    for (;;) {
      const TPage& page = *pos.Page;
      const int last = page.Count();
      bool whole = false;
      const int end = LeafRunEnd(walk, segment, pos, whole);
      if (keys + (end - pos.Slot + 1) > kCountedSteps) break;
      for (int slot = pos.Slot; slot <= end; ++slot) {
        if (records != nullptr) records->push_back(page.GetEntryValue(slot));
        ++keys;
      }
      if (!whole) {
        count = keys;
        return TStep::Ok;
      }
      pos.Sequence += last - pos.Slot;
      pos.Slot = last;
      step = walk.Next(pos);
      if (step == TStep::Restart) return step;
      if (step == TStep::None) {
        count = keys;
        return TStep::Ok;
      }
    }
  }
  if (records != nullptr) records->clear();
  if (stepped != nullptr) *stepped = false;
  if (uncounted) {
    TLeafPos pos(walk.Pages());
    const TStep step = SeekLower(walk, segment, pos);
    if (step != TStep::Ok) return step == TStep::Restart ? step : TStep::Ok;
    first = pos.Sequence;
  }
  // The last key of the index bounds the segment only where no upper end does: an upper end
  // with a key beyond it (or no upper end at all).
  std::int32_t last = INT32_MAX;
  bool open = segment.Upper.empty();
  for (const TBound& upper : segment.Upper) {
    TLeafPos pos(walk.Pages());
    const TStep step = upper.Strict ? walk.SeekFirst(upper.Key.data(), upper.Length, pos)
                                    : walk.SeekLast(upper.Key.data(), upper.Length, pos);
    if (step == TStep::Restart) return step;
    if (step == TStep::Ok) {
      last = std::min(last, upper.Strict ? pos.Sequence - 1 : pos.Sequence);
    } else if (!upper.Strict) {
      return TStep::Ok;
    } else {
      open = true;
    }
  }
  if (open) {
    TLeafPos pos(walk.Pages());
    const TStep step = walk.Last(pos);
    if (step != TStep::Ok) return step == TStep::Restart ? step : TStep::Ok;
    last = std::min(last, pos.Sequence);
  }
  count = std::max(0, last - first + 1);
  return TStep::Ok;
}

// The keys outside Segment: before its lower end and after each upper end (overlaps are harmless
// as the runs are ORed).
std::vector<TSegment> ComplementSegments(const TSegment& segment) {
  std::vector<TSegment> outside;
  if (segment.Lower) {
    TSegment before;
    TBound end = *segment.Lower;
    end.Strict = !end.Strict;
    before.Upper.push_back(end);
    outside.push_back(before);
  }
  for (const TBound& upper : segment.Upper) {
    TSegment after;
    TBound start = upper;
    start.Strict = !start.Strict;
    after.Lower = start;
    outside.push_back(after);
  }
  return outside;
}

// The keys of the condition's segments; -1 when the index keeps no key counts or keeps changing.
// Records, when given, gets the records of those keys when every segment was counted by stepping
// over its keys, and is left empty with Counted false otherwise.
std::int32_t EstimateCount(TDataCursor& cursor, const TCondition& condition,
                           std::vector<std::uint32_t>* records, bool* counted) {
  if (counted != nullptr) *counted = false;
  TIndexWalk walk(cursor.Table()->IndexFile(), &cursor, condition.Index->Number,
                  condition.Index->Order);
  if (!walk.KeepsCounts()) return -1;
  for (int attempt = 0; attempt < kMaxEstimateTries; ++attempt) {
    std::int64_t total = 0;
    bool restarted = false;
    bool stepped = records != nullptr;
    if (records != nullptr) records->clear();
    for (const TSegment& segment : condition.Segments) {
      std::int32_t count = 0;
      bool segmentStepped = false;
      // Each segment stepped over appends its records to those of the segments before it.
      if (CountSegment(walk, segment, count, stepped ? records : nullptr, &segmentStepped) ==
          TStep::Restart) {
        restarted = true;
        break;
      }
      total += count;
      if (!segmentStepped) stepped = false;
    }
    if (!restarted) {
      if (records != nullptr && !stepped) records->clear();
      if (counted != nullptr) *counted = stepped;
      return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    }
  }
  if (records != nullptr) records->clear();
  return -1;
}

TScanOutcome ScanCondition(TDataCursor& cursor, const TCondition& condition, bool costBased,
                           std::int32_t estimate, bool wantComplement, TRecordsBitmap& found,
                           bool& complement) {
  complement = condition.Complement;
  if (complement && !wantComplement) return TScanOutcome::Declined;
  TIndexWalk walk(cursor.Table()->IndexFile(), &cursor, condition.Index->Number,
                  condition.Index->Order);
  const std::vector<TSegment>* segments = &condition.Segments;
  std::vector<TSegment> outside;
  if (costBased && walk.KeepsCounts() && segments->size() == 1) {
    // A range over most of the table: its complement is fewer keys.
    std::int32_t count = estimate;
    if (count < 0 && CountSegment(walk, segments->front(), count) == TStep::Restart) {
      return TScanOutcome::Restart;
    }
    if (cursor.GetTotalRecordCount() - count < count) {
      if (!wantComplement) return TScanOutcome::Declined;
      outside = ComplementSegments(segments->front());
      segments = &outside;
      complement = !complement;
    }
  }
  for (const TSegment& segment : *segments) {
    if (ScanSegment(walk, segment, found) == TStep::Restart) return TScanOutcome::Restart;
  }
  return TScanOutcome::Done;
}

}  // namespace engine
