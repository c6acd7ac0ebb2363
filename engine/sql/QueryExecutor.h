// The executor of a query: runs the planned statement, once per execution, and owns its result.
//
// The source tables' cursors and record buffers stay open between executions. The row loop
// walks the join tree and fills the result table a row at a time; grouping, DISTINCT, ORDER BY
// and UNION process that table after the loop. A canned result is emptied and refilled by
// every execution and, when temporary, deleted with the query. A temporary result of one table
// lies in memory while the source records that pass the WHERE stay under a fixed size, and on
// disk in the private directory otherwise. A lookup by key may answer from the rows it kept, and
// may hold its row outside the result table for a caller that asks for it (HoldsLookupRow).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/sql/GroupBuffer.h"
#include "engine/sql/QueryBinder.h"

namespace engine {

class TDataCursor;
class TDataDirectory;
struct TFilterPlan;

// The most bytes of records and BLOBs a canned result may hold in memory; a larger one is a
// table on disk.
inline constexpr std::int64_t kMemoryResultBytes = 4 << 20;

class TQueryExecutor : public TQueryBinder {
 public:
  // Frees the result cursor and gives the result directory back to the session.
  void FreeResult();
  // Passes a progress report to the statement's callback, which may ask to stop.
  void DoProgress(std::int32_t percent, bool& abort);
  // The result cursor: the live source cursor or the canned table; null before execution.
  TDataCursor* Result() const;
  // IN ( SELECT ... ) on this sub-select: whether its result holds a row whose first column is
  // "=" to Value. The comparison becomes (or replaces) a filter of the result cursor.
  bool FilterSubQueryResult(const TExpToken& value);
  // Set by an execution that left its result's cursor (live or canned) at its beginning (set
  // there as the execution's last use of it); cleared when any other execution starts.
  bool ResultAtBegin = false;
  // Executions answered as lookups by key (ExecuteKeyLookup), and those of them whose row (or
  // missing row) the lookup cache gave without reading the table.
  std::uint64_t KeyLookups = 0;
  std::uint64_t KeyLookupHits = 0;
  // Set by a caller that reads each result of this query through its own calls in this process
  // and asks for the row when it needs the table (the query component's dataset): a lookup by
  // key then holds its row (or the lack of one) instead of writing it into the result table.
  // Left off for a result that others read from the table itself.
  bool HoldsLookupRow = false;
  // The last execution, a lookup by key, holds its result's row outside the result table, whose
  // records are not this execution's. Any execution lets it go first.
  bool RowHeld() const { return FRowHeld; }
  // The held row: the record image the result cursor gives of it once placed (header stamped as
  // record 1; the row's bookmark is record 1's); null when the key was not found.
  const std::uint8_t* HeldRow() const {
    return FRowHeld && FHeldFound ? FKeyLookup.Row.data() : nullptr;
  }
  // The bytes of the held row's BLOB in result field FieldNo, read from the source under the
  // lookup's read lock; null for NULL. The held row's own BLOB fields name no BLOB (their
  // handles are those of no open buffer): only the placed row's do.
  const std::vector<std::uint8_t>* HeldBlob(std::uint16_t fieldNo) const;
  // Writes the held row into the result table, as the lookup would have written it (the
  // cursor before its first row), and lets it go. Nothing when no row is held. A failure
  // keeps the row held (the table partly written): the next call writes it whole again.
  void PlaceHeldRow();

  // The result: a canned result table or a definition statement's table, and the
  // directory it lies in. A live result is the first source table's cursor instead.
  std::unique_ptr<TDataCursor> ResultCursor;
  TDataDirectory* ResultDirectory = nullptr;
  bool ResultOwnedBySource = false;
  bool ResultTemporary = false;  // the canned result table is dropped with the query
  // The canned result table lies in memory (a private memory directory) rather than in the
  // private directory on disk: while the rows it can get, with their BLOBs, stay under
  // kMemoryResultBytes.
  bool ResultKeptInMemory = false;
  // The joined rows the row loop may copy into a result kept in memory before it moves to disk
  // (fewer as the rows' BLOBs take their share of the bound).
  std::int32_t ResultRowsInMemory = 0;
  bool GroupingPass = false;  // no accumulation of the current run has finished yet

  // Sorts the result by the ORDER BY items unless grouping or DISTINCT gave that order; TOP
  // and MaxRowCount limit it.
  void ApplyOrderBy();
  // Appends the rows of the UNION parts that follow this query to its result (the parts
  // combined from the last to the first) and removes duplicates unless UNION ALL. Nothing
  // without HasUnion.
  void ExecuteUnion();
  // Whether this UNION part writes its rows straight into the prior part's result table: the
  // last part, with nothing to group, condense or sort, whose result records are laid out byte
  // for byte as the prior part's. Such a part runs inside the prior part's ExecuteUnion, after
  // the prior part's own rows, instead of on its own before it.
  bool WritesIntoPriorPart() const;
  // Cuts the result to MaxRowCount records when it holds more.
  void LimitResultRows();
  // The sort's callbacks: adds Data into the group's output record Group (First: Group is the
  // first record of its run; Data is then the previous group's output record, or Group itself);
  // completes the averages of a group; the HAVING test of a group. Data may be a row or a group
  // condensed in memory (its COUNT, hidden counter and sum standing for its rows).
  void AccumulateAggregates(bool first, const std::uint8_t* data, std::uint8_t* group);
  void FinishAverages(std::uint8_t* group);
  bool EvaluateHaving(const std::uint8_t* group);
  // Widens a non-NULL aggregate input (in the source type, Value holding at least 251 bytes) to
  // the type the accumulation works in.
  static void ConvertAggregateInput(std::uint8_t kind, std::uint8_t sourceType,
                                    std::uint8_t* value);

 protected:
  explicit TQueryExecutor(TQueryStatement& statement);
  ~TQueryExecutor();

  void ExecuteSingleGroup();
  // Where each aggregate column lives in a result record: the offsets of its indicator byte,
  // of its hidden counter and 64-bit sum (0: none) and its value size. Taken from the result
  // table before each accumulation run, so that the accumulation reads and writes the record
  // bytes directly.
  struct TAggregateSlot {
    const TResultField* Field = nullptr;
    std::uint16_t Value = 0;
    std::uint16_t Counter = 0;
    std::uint16_t Sum = 0;
    std::uint8_t Size = 0;
  };
  std::vector<TAggregateSlot> AggregateSlots;
  void PrepareAggregateSlots();
  // The row loop of a single group whose columns are all COUNT(*) or COUNT, SUM, MIN and MAX
  // of a stored number, date or time column: each row's value is read from its source record's
  // bytes and added into Group, as filling a result row and accumulating it would. Returns
  // false (nothing done) for any other column list; else sets Any to whether a row passed.
  bool AccumulateStoredAggregates(std::vector<std::uint8_t>& group, bool& any);
  // The row loop's groups or DISTINCT rows while they are few. StartResultRows readies it before
  // the loop; AddResultRow takes each row into it, or appends it to the result table once the
  // groups outgrow it; ProcessGroups writes out what it holds.
  TGroupBuffer Groups;
  // Where the row loop appends its rows: the prior part's result table while a part that
  // WritesIntoPriorPart runs, else nullptr (the own result table).
  TDataCursor* RowTarget = nullptr;
  void StartResultRows();
  void AddResultRow(std::uint8_t* record);
  // Result rows go to their table a block at a time: AppendRow gathers a copy of Record for
  // Target (a block gathered for another table is appended first) and appends the block once it
  // is full, or appends Record at once to a table that takes no plain appends; FlushRowBlock
  // appends what is gathered. The rows gathered must be appended before
  // anything else writes, reads or replaces the table.
  void AppendRow(TDataCursor& target, std::uint8_t* record);
  void FlushRowBlock();
  // Left uninitialised: only the rows copied in are ever read back.
  std::unique_ptr<std::uint8_t[]> FRowBlock;
  std::size_t FRowBlockBytes = 0;
  std::int32_t FRowBlockCount = 0;
  std::int32_t FRowBlockCapacity = 0;
  TDataCursor* FRowBlockTarget = nullptr;
  // The row ExecuteRows fills, kept from one execution to the next (cleared before its first
  // row each time).
  std::vector<std::uint8_t> FRowRecord;
  // A SELECT whose rows go to its own result table as they come, with nothing done to them
  // after (one plain row loop): the table is not emptied before the loop. It still holds the
  // last execution's rows while FResultEmptyPending; a result whose rows all fit in the first
  // block replaces those by them at the end of the loop (ReplaceResultRows), the cursor left
  // before the first (FResultAtBegin), and anything else that writes or reads the table first
  // empties it (SettleResultEmpty).
  bool FResultEmptyPending = false;
  bool FResultAtBegin = false;
  bool DefersResultEmpty() const;
  void SettleResultEmpty();
  void ReplaceResultRows();
  // Appends the groups held to the result table in the order they came and empties the buffer.
  void SpillGroups();
  // Writes the groups held to the result table in key order, completed (Limit: -1 for all).
  void WriteGroups(std::int32_t limit);
  void ProcessGroups();
  void RemoveUnionDuplicates();
  // After the next part's rows were added: duplicates removed unless UNION ALL, the result
  // refreshed, the time since Start counted.
  void FinishUnionRows(std::chrono::steady_clock::time_point start);
  // How SortResult compares and condenses (TSortRequest's options of the same names).
  struct TSortOptions {
    bool CaseInsensitive = false;
    bool Distinct = false;
    bool Grouping = false;
  };
  // Runs the sort-and-condense over the result table with the keys of the result fields
  // FieldNumbers (Descending per key) and Limit (-1: all).
  void SortResult(const std::vector<std::uint16_t>& fieldNumbers,
                  const std::vector<bool>& descending, std::int32_t limit,
                  const TSortOptions& options);
  void PrepareLiveResult();
  void CreateTargetCursor();
  void CreateResultTable();
  // Before the rows are copied: moves a result kept in memory to a table on disk when the rows
  // it is expected to get have grown past what memory may hold (one table's result gets at most
  // the records its cursor shows after the WHERE conditions are placed on it, a join's about as
  // many as its largest table shows), and sets ResultRowsInMemory.
  void BoundResultMemory();
  // Moves a result kept in memory, with the rows it holds and their BLOBs, to a table on disk.
  // Row: a row being filled, whose BLOBs stored so far go along with it (null: none).
  void MoveResultToDisk(std::uint8_t* row = nullptr);
  // Gives the BLOBs of Record, a record of From (a stored one, or one being filled), to the
  // same fields of To: read from From and stored as To's open buffers, which To's next append
  // writes. A record's BLOB handle means something only to its own table's BLOB file.
  static void MoveRecordBlobs(TDataCursor& from, TDataCursor& to, std::uint8_t* record);
  // Stores Bytes as the BLOB of result field FieldNo of Record, the row being filled by the row
  // loop. A result kept in memory counts the BLOB against its bound first and, when the bound
  // would be passed, moves to disk before the bytes are stored.
  void StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo, std::string_view bytes);
  // The same with bytes the result's buffer takes over rather than copies.
  void StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                       std::vector<std::uint8_t> bytes);
  // Keeps Bytes as the held row's BLOB of result field FieldNo (HoldBlobRow), the field of
  // Record naming no buffer.
  void HoldResultBlob(std::uint8_t* record, std::uint16_t fieldNo, std::vector<std::uint8_t> bytes);
  // The counting of StoreResultBlob for a BLOB of Size bytes.
  void CountResultBlob(std::uint8_t* record, std::size_t size);
  // What a BLOB of Size bytes takes of the result's BLOB file: whole blocks.
  std::int64_t ResultBlobFootprint(std::size_t size) const;
  // The BLOB bytes the result kept in memory holds in this execution (whole blocks), and the
  // rows the row loop copied before the row being filled (-1: outside the row loop).
  std::int64_t FResultBlobBytes = 0;
  std::int32_t FResultRowsBefore = -1;
  // Producing rows: each answers whether a joined row is current.
  bool ReadNextRow(TSourceTable& table);
  // The row loop of a select over one local table without BLOB columns reads that table in
  // blocks of records, each block under one read of the table, and serves its rows from the
  // block: StartBlockReads turns that on for the loop (false when the loop does not qualify),
  // StopBlockReads off. Blocks start small and double up to kSourceBlockBytes, so a TOP reads
  // little past its rows. Every row read is a record of its own: the progress counts rows.
  bool StartBlockReads();
  void StopBlockReads();
  // Block reads for the extent of one row loop.
  struct TBlockReads {
    explicit TBlockReads(TQueryExecutor& query) : Query(query) { Query.StartBlockReads(); }
    ~TBlockReads() { Query.StopBlockReads(); }
    TBlockReads(const TBlockReads&) = delete;
    TBlockReads& operator=(const TBlockReads&) = delete;
    TQueryExecutor& Query;
  };
  bool ReadBlockRow(TSourceTable& table);
  // Counts the progress of the row just read when it stands on another source record.
  void CountRowProgress(std::int32_t& lastRecord);
  TSourceTable* FBlockTable = nullptr;
  std::vector<std::uint8_t> FSourceBlock;
  std::int32_t FSourceBlockCount = 0;   // records in the block
  std::int32_t FSourceBlockNext = 0;    // the next one to serve
  std::int32_t FSourceBlockWanted = 0;  // records the next read asks for
  bool FSourceBlockEnd = false;         // the last read reached the table's end
  bool OpenJoin(TJoin& join);
  // After the first source row of Join was served by the target's filter: whether a join hash
  // serves the following ones (Join.Hash set either way).
  void ConsiderJoinHash(TJoin& join);
  bool FirstTreeRow(TSourceTable& table, std::uint8_t joinType);
  bool NextTreeRow(TSourceTable& table);
  bool AdvanceJoins(TSourceTable& table, std::int32_t k);
  // Puts Table and every table joined from it on its NULL row.
  void NullTree(TSourceTable& table);
  bool OpenJoinsOf(TSourceTable& table);
  bool FirstRow();
  bool NextRow();
  bool NextRowAfterDelete();

  void ExecuteSelect();
  // A lookup by key: a canned SELECT of plain stored columns of one local table whose WHERE is
  // one equality on the whole key of a unique one-field index, or equalities joined by AND on
  // every field of a unique multi-field one (the primary key looked up with new parameter
  // values at each execution). Its key is sought in the index and its record read
  // and copied as the result's one row, with no filter placed and no row loop; the rows such
  // lookups return are kept (TKeyLookup) while the table stays unchanged, unless they hold BLOB
  // columns (those are copied into the result's BLOB file at each execution). With
  // HoldsLookupRow the row is held instead of written (RowHeld, PlaceHeldRow). False when the
  // execution is to go the general way (nothing done then but the WHERE's tree prepared).
  bool ExecuteKeyLookup();
  // Whether this query's shape is a lookup by key (decided at its first execution).
  bool IsKeyLookupShape() const;
  // The rows that lookups by key returned, by the values of the WHERE's constants, while the
  // source table's data file shows the same change and drop counts (any write to the table by
  // this session, or a change by another one found at the read lock, moves one of them). At
  // most the session's RecordBufferBytes of keys and rows; the cache starts over when full.
  struct TKeyLookup {
    std::int8_t Shape = -1;  // -1 not decided, 0 the general way, 1 a lookup by key
    bool Answered = false;   // a seek has answered this query before
    TTokenPtr Tree;          // the WHERE prepared for the cursor's filter layer
    TPreparedConstants Constants;
    std::shared_ptr<TFilterPlan> IndexPlan;  // the index the key is sought in
    // The kept rows: an entry's key bytes, then its row when found, lie in Kept from At (the
    // first KeptBytes of it in use); a table of slots (an entry's number + 1, 0 free; open
    // addressing, at most half full) finds them by the key's hash. Starting over keeps the
    // memory: a run of distinct keys allocates nothing.
    struct TEntry {
      std::uint64_t Hash = 0;
      std::size_t At = 0;
      std::uint32_t KeySize = 0;
      std::uint32_t RowSize = 0;
      bool Found = false;
    };
    std::vector<TEntry> Entries;
    std::vector<std::uint32_t> Slots;
    std::vector<std::uint8_t> Kept;
    std::size_t KeptBytes = 0;
    std::size_t Bytes = 0;
    const void* File = nullptr;  // the data file the rows were read from
    std::uint32_t ChangeCount = 0;
    std::uint64_t DropCount = 0;
    std::uint32_t LastRecord = 0;   // the record the last seek found (0: none)
    std::string Key;                // scratch: the key of this execution
    std::uint64_t KeyHash = 0;      // its hash, set by Find
    std::vector<std::uint8_t> Row;  // scratch: the row given to the result
    // The entry kept under Key, or null.
    const TEntry* Find();
    const std::uint8_t* RowOf(const TEntry& entry) const {
      return Kept.data() + entry.At + entry.KeySize;
    }
    // Empties the cache (its memory kept).
    void StartOver();
    // Keeps Row (when Found) under Key, which Find did not find.
    void Keep(bool found);
    // Gives entry Entry a free slot.
    void Place(std::size_t entry);
  };
  TKeyLookup FKeyLookup;
  // The row of the last lookup by key, held (RowHeld), and whether the key was found.
  bool FRowHeld = false;
  bool FHeldFound = false;
  // The held row's BLOBs (result field number and bytes), and while FillResultColumns fills a
  // row to be held, the BLOB columns' bytes go there instead of into the result.
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> FHeldBlobs;
  bool FHoldingBlobs = false;
  // Fills the row of a lookup with BLOB columns to be held (Found: the source's current row);
  // false, with nothing held, when placing it later could not keep the result in memory as
  // placing it now would (then the lookup places it now).
  bool HoldBlobRow(bool found);
  // Whether the result can take the held row (found or not) in place of its records later,
  // as it could now: the lookup then holds it rather than writing it.
  bool HoldsOn(TDataCursor& result, bool found) const;
  void ExecuteInsertValues();
  void ExecuteInsertSelect();
  void ExecuteUpdate();
  void ExecuteDelete();
  // The row loop of UPDATE (Deleting false) and DELETE: the WHERE placed, progress by target
  // record, the change transaction; Change(cursor, record number) changes the target's current
  // record of each row that passes and answers whether the row counts.
  template <class TChange>
  void ChangeRows(bool deleting, TChange&& change);
  // Steps 1-3 shared by SELECT, UPDATE and DELETE: drop old filters, check the conditions,
  // refresh the sources (KeepReadLock: see RefreshSourceTables).
  void BeginRowStatement(bool keepReadLock = false);
  bool RowPasses();
  void ExecuteRows();
  // Sets the plain result columns of Record from the source tables' current rows.
  void FillResultColumns(std::uint8_t* record);
  // Whether FillResultColumns writes every column of the result as a stored copy (planned for
  // the result table of now) and no expression column follows.
  bool AllColumnsCopied() const;
  // Picks the plain result columns whose stored bytes are those of their source column.
  void PlanStoredCopies();
  void FillExpressionColumns(std::uint8_t* record);
  // Makes, for an execution's rows, the value programs of the computed result columns.
  void PlanExpressionPrograms();
  // Sets a field of Cursor from Value, converted to the field's type (BLOBs through the BLOB
  // layer); Statement names the statement in a conversion refusal.
  void StoreValue(TDataCursor& cursor, std::uint8_t* record, const TFieldDesc& desc,
                  const TExpToken& value, const std::string& valueText, const char* statement);
  // Own transaction and commit interval of INSERT ... SELECT, UPDATE and DELETE.
  friend class TChangeTransaction;
  // Progress of the row loops.
  std::int32_t FProgressTotal = 0;
  std::int32_t FProgressStep = 100;
  std::int32_t FProgressLast = 0;
  std::int32_t FProgressIndex = 1;
  // The first index whose percentage reaches the next report.
  std::int64_t FProgressNext = std::numeric_limits<std::int64_t>::max();
  bool FAbort = false;
  // A result column that takes the stored bytes (NULL indicator and value) of its source
  // column: same type and size, none that storing rewrites (booleans, BLOBs, auto-increment
  // values), an aggregate's too when its input is the value unchanged; COUNT(*) takes 1 from
  // no table. A text is copied up to its terminator without trailing blanks, an empty one as
  // NULL, as storing it would (result columns change no letter case).
  struct TStoredCopy {
    const TSourceTable* Table;  // null: the integer 1
    std::uint16_t From;
    std::uint16_t To;
    std::uint16_t Size;          // the value bytes
    std::uint16_t TextSize = 0;  // a text's declared size; 0 for every other type
  };
  // Planned for the result cursor FCopiesFor: the stored copies, and which result columns
  // (by index) they fill.
  std::vector<TStoredCopy> FStoredCopies;
  std::vector<bool> FCopiedColumns;
  const TDataCursor* FCopiesFor = nullptr;
  // By result column: the program that computes a computed column's numeric value from the
  // single source table's record in place (null where the tree evaluator computes it), and where
  // the value goes when the result field stores its bytes as they are (Size 0: through SetField).
  // Made anew for each execution's rows, with the reader that places the table's columns.
  struct TExpressionColumn {
    std::unique_ptr<TConditionEvaluator> Program;
    std::uint16_t Offset = 0;
    std::uint16_t Size = 0;
  };
  std::vector<TExpressionColumn> FExpressionColumns;
  std::unique_ptr<TValueReader> FProgramReader;
  void BeginExecution();
  void StartProgress(std::int32_t total);
  void CountProgress();
  // Whether the next CountProgress reports.
  bool ProgressDue() const { return FProgressIndex >= FProgressNext; }
  std::int32_t ProgressPercent(std::int64_t index) const;
  std::int64_t NextProgressIndex() const;
  void FinishProgress();
};

}  // namespace engine
