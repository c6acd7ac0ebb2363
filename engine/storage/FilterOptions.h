// How a filter of a table cursor is made (TDataCursor::AddFilter): its options and the condition
// of a callback filter. Apart from the cursor's header so that the cursor's parts (its remote
// part, its filter list) can name them without the whole cursor.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class TDataCursor;

// How a filter is made (TDataCursor::AddFilter).
struct TFilterOptions {
  // The filter frees the tree it was given.
  bool OwnsTree = false;
  // Evaluated after the cursor's other filters.
  bool AfterOthers = false;
  // The grading estimates counts from the indexes' key counts (off: every usable condition is
  // served wholly by its index, without an estimate).
  bool EstimateCounts = false;
  // An index whose keys cover more than 90% of the table is declined.
  bool CostBased = false;
  // A filter text's "=" and "<>" with a string constant compare without case; "*" in a compared
  // text is an ordinary character (PrepareFilterExpression).
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
  // The tree's columns are numbered in the table's stored field list (local sessions).
  bool StoredLayout = false;
};

// A callback filter's condition: (callback data, cursor, record buffer, record number), true
// keeps the record.
using TFilterCallback = std::function<bool(void* data, TDataCursor& cursor,
                                           const std::uint8_t* record, std::int32_t recordNo)>;

}  // namespace engine
