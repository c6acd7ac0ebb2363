// Index segments: the runs of keys of one index that answer a filter condition, and the walks
// that count them and set their records in a bitmap. The filter optimizer builds the conditions
// (FilterOptimizer.cpp); this layer only reads index pages.
//
// Bounds are key images compared over a prefix of Length bytes in the index's order, so a
// segment means the same in every language and sort direction. Every walk takes the cursor's
// read lock page by page and stops at once with TStep::Restart when another process changed the
// index; the caller starts its whole work again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/RecordsBitmap.h"
#include "engine/storage/BTree.h"
#include "engine/storage/IndexKey.h"
#include "engine/storage/IndexWalk.h"

namespace engine {

class TDataCursor;

// The index that answers a condition: its number and key order, the key field the condition is
// on (the first, or a later one after equalities on those before it) and that field's direction
// in the index's order.
struct TIndexChoice {
  std::uint8_t Number = 0;
  TIndexKeyOrder Order;
  TKeyField Field;
  // Where Field's null-flag byte stands in the key (0 for the first field).
  std::uint16_t Offset = 0;
  // Field's key slot is inverted (a descending field of an ascending language-0 key).
  bool Inverted = false;
  // Among keys equal on the fields before Field, the index runs from its highest value down.
  bool Descending = false;
  bool CaseInsensitive = false;
  std::uint16_t KeyLength = 0;
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
};

// One end of a run of keys in the index's order: keys compared over Length bytes with Key are at
// or above it (Strict: above it) for a lower end, at or below (Strict: below) for an upper end.
struct TBound {
  TBound() : Key{} {}
  // The key's bytes left unset: their writer writes the Length bytes that are compared, no other
  // byte being read (a seek's bound, made at every lookup).
  struct TUnset {};
  explicit TBound(TUnset) {}

  TKeyBuffer Key;
  std::size_t Length = 0;
  bool Strict = false;
};

// A run of keys in the index's order: from the lower end (the first key without one) while every
// upper end holds (to the last key without one).
struct TSegment {
  std::optional<TBound> Lower;
  std::vector<TBound> Upper;
};

// A condition answered from an index: the records of the keys in the segments (their union),
// complemented when Complement is set.
struct TCondition {
  std::shared_ptr<const TIndexChoice> Index;
  std::vector<TSegment> Segments;
  bool Complement = false;
};

// Adds the Count records of Records (any order) that lie within Bitmap's size. The highest and
// the lowest go first, so that the span widens (clearing the words that enter it) once for all.
void SetRecords(TRecordsBitmap& bitmap, const std::uint32_t* records, std::size_t count);
// Sets the bits of the records of Segment's keys (those within Bitmap's size), a leaf at a time.
TStep ScanSegment(TIndexWalk& walk, const TSegment& segment, TRecordsBitmap& bitmap);
// The number of keys in Segment: a short one counted over its keys, a longer one from the
// sequence numbers of its ends. Records, when given, gets the records of the keys stepped over
// appended (emptied when the segment was too long to step over); Stepped tells whether the count
// was made by stepping over every key.
TStep CountSegment(TIndexWalk& walk, const TSegment& segment, std::int32_t& count,
                   std::vector<std::uint32_t>* records = nullptr, bool* stepped = nullptr);
// The keys outside Segment, as segments whose union they are.
std::vector<TSegment> ComplementSegments(const TSegment& segment);
// The keys of the condition's segments; -1 when the index keeps no key counts or keeps changing.
// Records, when given, gets the records of those keys when every segment was counted by stepping
// over its keys, and is left empty with Counted false otherwise.
std::int32_t EstimateCount(TDataCursor& cursor, const TCondition& condition,
                           std::vector<std::uint32_t>* records = nullptr, bool* counted = nullptr);

// How ScanCondition went.
enum class TScanOutcome {
  Done,      // Found holds the records of the keys read
  Restart,   // a page read asked to start over
  Declined,  // the complement is fewer keys and was not wanted
};

// Sets in Found (clear on entry) the records of Condition's keys, or of the keys outside its one
// segment when those are fewer (CostBased); Complement then tells that the condition's records
// are the complement of Found, as they are for a condition that is one. WantComplement false
// declines any complement. Estimate: the grading's count of the segment's keys (-1: none), which
// spares counting them again; either way Found answers the condition alike.
TScanOutcome ScanCondition(TDataCursor& cursor, const TCondition& condition, bool costBased,
                           std::int32_t estimate, bool wantComplement, TRecordsBitmap& found,
                           bool& complement);

}  // namespace engine
