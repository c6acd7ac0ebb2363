// The filter optimizer: answers the conditions of a cursor's expression filters from the table's
// indexes where it can, and evaluates what remains record by record.
//
// Grading (once per filter tree): every node gets its OptimizeLevel (0 no index, 1 an AND with an
// indexed side, 2 answerable from indexes alone), its estimated key count and its cost (keys times
// key length, the bytes of index keys a scan reads). Then every chain of AND is reordered so that
// the cheapest indexed condition is evaluated first and the later ones see few candidates.
//
// A condition is answered from an index whose first key field is the column, as one or more runs
// of keys in the index's order (the bounds are key images compared over a prefix, so descending
// fields, case-insensitive keys and the collation of a language other than 0 all order the bounds
// as they order the keys). An AND chain's equalities on the leading fields of an index of several
// fields, with perhaps one more condition on the field after them, are answered together from
// that index as one condition: their key, followed by the runs of that condition. The answer is
// always the set the record-by-record evaluator gives:
// - "=" and "<>" compare NULL as a value ("<>" x holds for NULL records, "=" NULL finds them);
// - ">", "<", ">=", "<=" and BETWEEN read a NULL string as the empty text, so the NULL keys join
//   "<", "<=" (and ">=" or BETWEEN from the empty text); of other types a NULL never matches;
// - a constant of another type than the column, a string longer than the field, a prefix match
//   under a language other than 0 (prefix-equal keys need not be neighbours in a collation), an
//   ordered comparison of LOWER (the keys are upper case), LIKE with inner wildcards and
//   TEXTSEARCH of stop words only or of "*" are evaluated record by record;
// - TEXTSEARCH on a field of the text index (alone, or "=" or "<>" TRUE or FALSE) is answered
//   from the words' keys of index 32, the records where it is false as their complement.
//
// Evaluating a node narrows a bitmap of candidates: on return it holds the candidates that pass,
// never more. A node is answered from its index unless its cost exceeds the bytes of the records
// it would otherwise read (candidates times record size). A page read that finds another
// process's change stops the evaluation with a restart; the caller starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/RecordsBitmap.h"
#include "engine/expr/ExpToken.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"

namespace engine {

class TFilter;
struct TFilterPlan;

// Grades and evaluates filter trees over one open cursor. Borrows the cursor and the records-read
// counter, which outlive it. StoredLayout: the trees' columns are numbered in the table's stored
// field list, not in the cursor's (TFilter::StoredLayout).
class TFilterOptimizer {
 public:
  TFilterOptimizer(TDataCursor& cursor, std::uint64_t& recordsRead, bool storedLayout)
      : FCursor(cursor), FRecordsRead(recordsRead), FStoredLayout(storedLayout) {}
  TFilterOptimizer(const TFilterOptimizer&) = delete;
  TFilterOptimizer& operator=(const TFilterOptimizer&) = delete;

  // Grades Node's subtree and returns the node's level. Estimate: counts from the indexes' key
  // counts (off: every usable node is level 2 without an estimate). CostLimit: an index whose
  // keys cover more than 90% of the table is declined (IndexDeclined, level 0).
  std::uint8_t OptimizeExpression(TExpToken& node, bool estimate, bool costLimit);
  // Grades Node as OptimizeExpression (estimating) grades an equality on the whole key of a
  // unique one-field index, or a chain of equalities (AND) on every field of a unique multi-field
  // index, by seeking its key once; Record is the record of the key found (0 for none). False for
  // any other node (a value that is NULL or that the key cannot hold, another index now
  // answering the column) and when another process's change interrupted the seek: Node is then
  // to be graded anew.
  bool RegradeUniqueKey(TExpToken& node, bool costLimit, std::uint32_t& record);
  // Reorders every chain of AND in the graded Tree, cheapest indexed condition first, and grades
  // the chains' AND nodes again. Each chain keeps its top node, so Tree stays the root.
  static void ReorderAndChains(TExpToken& tree);
  // Evaluates Filter's graded tree into Bitmap, which holds the candidates on entry and those that
  // pass on return. False when an index changed underneath (the caller starts over).
  bool EvaluateFilter(TFilter& filter, TRecordsBitmap& bitmap);
  // The records of the first condition of Filter's graded tree (the tree itself, or the leftmost
  // of its top chain of AND) when an index answers it with a few keys by its estimate: every
  // record that passes the filter is among them. Found is clear on entry and covers the records it
  // is sized for. False (Found then holds anything) when no index answers that condition so, or
  // when an index changed underneath. Once true, EvaluateFilter of this optimizer takes that
  // condition as answered: the candidates it is given must lie among Found's records.
  bool LeadingIndexRecords(TFilter& filter, TRecordsBitmap& found);
  // When Filter's graded tree is one condition that an index answers (not a TEXTSEARCH), sets
  // Bitmap, sized Size, to the records of the condition's keys (or of the keys outside them) from
  // the index alone; the caller still ANDs the existing records when some are deleted. False
  // otherwise, with Restart when an index changed underneath (Bitmap then holds anything).
  bool ConditionRecords(TFilter& filter, TRecordsBitmap& bitmap, std::int32_t size, bool& restart);
  // Index choices are taken from Plan (made when empty) while the table's index definitions are
  // those it was made on, and made anew otherwise. The definitions are compared when an index is
  // first looked for: a build that the grading's stepped-over keys answer looks for none.
  void UsePlan(std::shared_ptr<TFilterPlan>& plan);
  // OptimizeExpression then keeps in Keys, for each condition (not a complement) whose keys it
  // counted one by one, up to the few that may lead a filter, the records of those keys.
  // Spare, when given, is an empty list whose room the record of a key looked up by a unique
  // index takes.
  void KeepGradedKeys(std::vector<TFilter::TGradedKeys>* keys,
                      std::vector<std::uint32_t>* spare = nullptr) {
    FGradedKeys = keys;
    FSpareRecords = spare;
  }

 private:
  // OptimizeExpression of Node; ChainTop: Node is no side of an AND chain above it (a chain is
  // grouped for its multi-field indexes from its top).
  std::uint8_t GradeNode(TExpToken& node, bool estimate, bool costLimit, bool chainTop);
  bool EvaluateNode(TFilter& filter, const TExpToken& node, TRecordsBitmap& bitmap);
  // Record by record over the set bits of Bitmap.
  void ScanNode(TFilter& filter, const TExpToken& node, TRecordsBitmap& bitmap);

  TDataCursor& FCursor;
  std::uint64_t& FRecordsRead;
  bool FStoredLayout;
  // The condition LeadingIndexRecords answered; null for none.
  const TExpToken* FAnswered = nullptr;
  std::vector<TFilter::TGradedKeys>* FGradedKeys = nullptr;
  std::vector<std::uint32_t>* FSpareRecords = nullptr;
  // The plan of UsePlan, its index definitions compared with the table's (once per optimizer).
  TFilterPlan* CheckedPlan();

  TFilterPlan* FPlan = nullptr;
  bool FPlanChecked = false;
};

}  // namespace engine
