// The binder of a query: brings the source cursors up to date at each execution and places the
// WHERE's single-table conditions, with the parameters' values of that execution, on them as
// filters.
//
// Filters placed by one execution stay on the cursors until the next one drops them. A kept
// filter of the single source table is given the new values of its constants in place
// (FWhereBinding) while the WHERE's check still stands for the markers' types; any other tree
// that goes to a cursor filter forgets that binding.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/ExpPrepare.h"
#include "engine/sql/QueryPlanner.h"

namespace engine {

class TFilter;

class TQueryBinder : public TQueryPlanner {
 public:
  // Single-table WHERE conditions tested on every joined row (rebuilt by every execution).
  TTokenPtr DeferredCondition;
  bool HasDeferredCondition = false;
  TFilter* WhereFilterHandle = nullptr;     // the last filter placed for a WHERE condition
  TFilter* SubQueryFilterHandle = nullptr;  // the IN filter on this sub-select's result
  // The source cursor whose read lock a SELECT holds (HoldReadLock) from its change check
  // through the set-up of its filters, so that the reads of that set-up take no lock and header
  // check of their own; when the filters leave few records, through their reads too.
  TDataCursor* SetupReadLock = nullptr;

 protected:
  explicit TQueryBinder(TQueryStatement& statement) : TQueryPlanner(statement) {}
  ~TQueryBinder() = default;

  // Whether a condition needs the statement to evaluate it: IN ( SELECT ... ), LASTAUTOINC() and
  // IDENT_CURRENT() are answered by the SQL executor, not by a table cursor.
  static bool NeedsStatement(const TExpToken* node);
  // Marks the WHERE being placed as placed before the beginning (its cursor is set there next)
  // while it lives.
  struct TPlacedBeforeBegin {
    bool& Flag;
    explicit TPlacedBeforeBegin(bool& flag) : Flag(flag) { Flag = true; }
    ~TPlacedBeforeBegin() { Flag = false; }
    TPlacedBeforeBegin(const TPlacedBeforeBegin&) = delete;
    TPlacedBeforeBegin& operator=(const TPlacedBeforeBegin&) = delete;
  };

  // Brings the source cursors (and those of LASTAUTOINC()) up to date with their tables.
  // FiltersDropped: every source cursor just had its filters dropped, which rebuilt its record
  // set; only other sessions' changes remain to be looked for. KeepReadLock: a lone local source
  // keeps the read lock its change check took (SetupReadLock) until ReleaseSetupReadLock.
  void RefreshSourceTables(bool filtersDropped = false, bool keepReadLock = false);
  void ReleaseSetupReadLock();
  void ResetJoinFilters();
  void PlaceWhereConditions();
  // Drops a WHERE filter kept from the last execution that got no condition in this one.
  void DropUnusedWhereFilters();
  void PushDownWhere(int pass);
  void PushDownNode(const TExpToken& node, int pass);
  void PlaceCondition(const TExpToken& node, TSourceTable* table, int pass);
  void AddCursorFilter(TSourceTable& table, TTokenPtr condition);
  bool IsJoinCondition(const TExpToken& node) const;
  // The WHERE of a one-table statement as last checked at an execution: the type, subtype,
  // NULL-ness, scale and size of every marker of the statement at that check. The check binds
  // the columns to the source's field list, which stays while the statement holds the table
  // open, and types the tree from the markers; while they are the same, it would come to the
  // same and is not run again.
  bool FWhereChecked = false;
  // Set while an execution places its WHERE, after which it sets the cursor to its beginning
  // (a live one directly, the others from FirstRow): a filter given new values there leaves
  // the cursor's place to that.
  bool FPlacedBeforeBegin = false;
  std::vector<std::uint64_t> FWhereCheckMarkers;
  // Whether the WHERE's last check stands for the markers as bound now; Remember: take them as
  // those of a check that just succeeded.
  bool WhereCheckStands() const;
  void RememberWhereCheck();
  // The WHERE condition that the last placing gave, prepared, to the one filter of the single
  // source table's cursor, with the constants of the filter's tree. While that filter is kept
  // and the WHERE was not checked again, the next execution gives the tree's constants their
  // new values in place and regrades it, instead of preparing the condition anew. Forgotten
  // whenever another tree goes to a cursor filter or the WHERE is checked again.
  struct TWhereBinding {
    const TExpToken* Source = nullptr;
    const TSourceTable* Table = nullptr;
    TFilter* Filter = nullptr;  // null: no binding
    const TExpToken* Tree = nullptr;
    TPreparedConstants Constants;
  };
  TWhereBinding FWhereBinding;
  std::vector<TTokenPtr> FRebindValues;
  // Places Node on Table's kept WHERE filter by rebinding its tree; false when it cannot.
  bool RebindKeptWhere(const TExpToken& node, TSourceTable& table);
};

}  // namespace engine
