// The table cursor: the engine's only handle on a table. The components, the SQL executor and the
// server call TDataCursor for everything done to a table: open and close, the table's definition
// (create, delete, rename, empty, restructure), its fields, bookmarks, record and table locks,
// the active index, finds, ranges and positioning, the record operations with their index
// upkeep, filters, BLOBs and the full-text index.
//
// The class is built of layers by responsibility, each a base class of the next with its own
// state and its own header (see CursorState.h):
//   TCursorState       set-up, the attached table, the current record, locks (CursorState.h)
//   TCursorFields      field list, descriptors, field values, the table header (CursorFields.h)
//   TCursorKeys        the active index, keys, the B-tree, the key upkeep (CursorKeys.h)
//   TCursorNavigation  index selection, finds, ranges, positions, the record set
//   TCursorBlobAccess  the BLOB operations (CursorBlobAccess.h)
//   TCursorTextIndex   the full-text index and its parameters (CursorTextIndex.h)
//   TCursorRecords     the record reads and writes (CursorRecords.h)
//   TCursorIndexDefs   adding, deleting and rebuilding indexes (CursorIndexDefs.h)
//   TCursorTableDefs   table definitions and restructuring (CursorTableDefs.h)
// TDataCursor itself adds the life cycle (open, close, clone, refresh), the filters' operations
// and the remote part. Callers see one class; a layer reaches the layers above it through Self().
//
// Later layers plug in through two hook objects, owned by the cursor: TCursorBlobHooks (BLOB
// buffers and the full-text index words, written at the steps of the record operations; a new
// cursor has the BLOB layer's TCursorBlobs, CursorBlobs.h) and TCursorFilterHooks (the cursor's
// filters and their bitmaps). With the hooks' defaults a cursor has no BLOBs, no text index and
// no filters, and a table with BLOB fields or text-index fields cannot be created.
//
// A cursor is used by one thread at a time.
//
// Local and remote sessions: the operations that reach the table (the life cycle, the field
// list's descriptors and the table's properties, the index selection, finds, ranges, positions,
// keys and numbers, the record reads and writes, record locks, the BLOB operations, filters,
// index definitions, the text-index parameters and the table operations) check what both kinds
// check alike and hand the rest to the cursor's backend (CursorBackend.h), chosen from
// the session's kind at each call: TLocalCursor (LocalCursor.h) runs the layers' local paths,
// TRemoteCursor (RemoteCursor.h) sends a request through the session's remote client. A remote
// cursor attaches no shared table and opens no file: what it knows of the table and its
// position is what the replies carried, kept by the remote part (the server's cursor handle,
// created with the first request; the position key with at-beginning and at-end, sent back
// with every positioned request; the sequence number, record id and record count; the data
// file header and the field descriptors of the open reply). Its table properties are the open
// reply's header, or GetDataHeader's request on a closed cursor; servers of 31100 on send a
// whole BLOB at open and take the changed ones with the record writes, the cursor's buffers
// serving everything between, while older servers answer every BLOB operation. The shortcuts
// over the table's own files (plain and block appends, the append run, the lone record ahead,
// filter grading) ask the backend whether they apply. Every other operation raises
// QUENTO_REMOTECONNECT on a remote session (CheckLocal).
#pragma once

#include <memory>

#include "engine/storage/CursorTableDefs.h"
#include "engine/storage/LocalCursor.h"
#include "engine/storage/RemoteCursor.h"

namespace engine {

class TDataCursor : public TCursorTableDefs {
 public:
  // A closed cursor of Directory, which outlives it.
  explicit TDataCursor(TDataDirectory& directory);
  // Closes the cursor (errors cannot pass a destructor) and gives its bitmaps back.
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // ---- Life cycle ----
  // Opens the shared table: version and header checks, the password loop (10498 when none is
  // supplied), the read-only rules, the field list, the record and page buffers, the rebuild
  // of "Sys Deleted" when the index file was recreated, index 0 active (255 for a query
  // source) and the position before the first record. A failure closes the cursor again.
  // Nothing when open.
  void Open();
  // Frees BLOB buffers and filters, writes changed text-index parameters, gives the table back.
  // DiscardTemporary: a temporary table opened exclusively drops its changes on the last close.
  // Nothing when closed.
  void Close(bool discardTemporary = true);
  // A new open cursor on the same table with the same settings, field list, index, range,
  // filters and position; the caller owns it.
  std::unique_ptr<TDataCursor> Clone();
  // Re-reads what others changed and stays on the current record.
  void Refresh();
  // Refresh, then SetToBegin.
  void RefreshAtBegin();
  // Positions on Other's current record: 0, or 8710 when it cannot be found (returned).
  std::uint16_t SetToCursor(TDataCursor& other);

  // ---- Index selection, finds and ranges (finds and ranges: nothing in record order) ----
  // Selects the index of that name (case-insensitive; empty: the primary index) under the read
  // lock, drops the range and stays on the current record; 10022 for an unknown name. Nothing
  // when it is the active index.
  void SetIndexName(std::string_view name);
  // Finds Data (a key when KeysAreKeys, else a record buffer whose key is built) in the active
  // index. FieldCount fields (0: all) and PartialLength leading characters of the next field
  // make a partial search, which lands on the first key at or after the search key and succeeds
  // when that key shares the compared bytes; a unique whole key searches exactly (Nearest: or
  // the next key). Past the last key the cursor stays on the last one of the range. The current
  // record is reloaded and copied into Record when given. False for no Data.
  bool Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount, bool nearest,
            std::uint8_t partialLength, std::uint8_t* record);
  // Restricts the cursor to the keys from the start to the end (each null for no bound; the
  // field counts as Find's, 0 meaning all fields), then stays on the current record or the
  // nearest one in the range.
  void SetRange(bool keysAreKeys, const std::uint8_t* startData, std::int32_t startFieldCount,
                const std::uint8_t* endData, std::int32_t endFieldCount);
  // Drops the range and stays on the current record.
  void ResetRange();

  // ---- Positions ----
  // Before the first / after the last record of the record set; the current record reloaded.
  void SetToBegin();
  void SetToEnd();
  // On the N-th record of the record set (before the first / after the last when N is out of
  // it); whether GetRecNo is N afterwards.
  bool SetToRecNo(std::int32_t n);
  // Positions on the bookmark; whether it was reached (always true with Nearest).
  // CallerHoldsAccess: the caller took the read lock; released here all the same.
  bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool callerHoldsAccess);
  // The position within the record set, 1-based; 0 when the cursor stands nowhere.
  std::int32_t GetRecNo();
  // The record number of the position; 0 when there is none.
  std::int32_t GetRecordID() const;
  // The records of the record set (the range's keys in index order).
  std::int32_t GetRecordCount() const;

  // ---- Records ----
  // Reading operations return 0, 8705, 8706 or 8709 (Data, when given, zeroed on a non-zero
  // code). Lock: the start of an edit (10258, 8708 raised).
  std::uint16_t GetCurrentRecord(std::uint8_t* data, bool lock);
  std::uint16_t CloneCurrentRecord(std::uint8_t* data);
  std::uint16_t GetNextRecord(std::uint8_t* data);
  std::uint16_t GetPriorRecord(std::uint8_t* data);
  // Count: in the records wanted, out the records read into Buffer (record size bytes each).
  std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer);
  void AppendRecord(std::uint8_t* data, bool reposition);
  void ModifyRecord(std::uint8_t* data, bool unlock, bool reposition);
  void DeleteRecord(const std::uint8_t* data, bool reposition);
  // The table's write-back (TDataTable::FlushBuffers) with Options; an exclusive cursor only
  // marks the named headers changed unless Force.
  void FlushBuffers(const TFlushOptions& options);

  // ---- Filters (CursorFilters.cpp; local sessions) ----
  // A new inactive filter: from Text when not empty (parsed, checked and prepared with the
  // cursor's fields; 10051 on error), else from Tree (owned when Options.OwnsTree), else a
  // callback filter (10051 without a callback). 9482 when the cursor has 64 filters. The cursor
  // owns it.
  TFilter& AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                     TFilterCallback callback, const TFilterOptions& options = {});
  // Filter null: every filter. 10050 for a filter not in the cursor's list (after the record-set
  // mode was recomputed). Each recomputes the record set and stays on the current record.
  void DropFilter(TFilter* filter);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  // Gives an active expression filter the tree Tree (null: nothing), owned as its old one was,
  // and rebuilds its bitmap; 10050 when Filter is not an active expression filter of the cursor.
  // The filter's own tree, its constants changed in place, is graded and built again.
  // Reposition false leaves the cursor's place as it was, for a caller that sets it next
  // (SetToBegin) before any other use of the cursor.
  void ApplyFilterExpression(TExpToken* tree, TFilter* filter, bool reposition = true);
  // Frees every filter (Close).
  void DropAllFilters();
  // The parsed tree of a filter text (10051 with the parser's message, or "filter expression is
  // empty"); not yet checked.
  TTokenPtr ParseFilterText(std::string_view text);
  // Binds Tree's columns to the cursor's fields and type-checks it as a condition (10051, also
  // "filter expression must be a boolean expression").
  void CheckFilterExpression(TExpToken& tree);
  // The cursor's filter list (made on first use).
  TCursorFilters& Filters();

 private:
  // The layers reach each other through Self(), so that each may use what the others keep.
  friend class TCursorState;
  friend class TCursorFields;
  friend class TCursorKeys;
  friend class TCursorNavigation;
  friend class TCursorBlobAccess;
  friend class TCursorTextIndex;
  friend class TCursorRecords;
  friend class TCursorIndexDefs;
  friend class TCursorTableDefs;
  friend class TCursorNavigator;
  friend class TRestructure;
  friend class TLocalCursor;
  // The filters ask the backend whether the cursor grades them.
  friend class TFilter;
  friend class TCursorFilters;

  // A closed cursor on this cursor's table, set up as this one (name, exclusive and sharing this
  // cursor's table, read-only, in memory, query flags): the start of a clone.
  std::unique_ptr<TDataCursor> NewClone() const;
  // The two backends (CursorBackend.h): the local paths, and the remote part (RemoteCursor.h).
  friend class TRemoteCursor;
  TLocalCursor FLocal{*this};
  TRemoteCursor FRemote{*this};
  // The backend of the session's kind.
  TCursorBackend& Backend();
  const TCursorBackend& Backend() const;
  // The local paths of the life cycle (TLocalCursor).
  void OpenLocal();
  std::unique_ptr<TDataCursor> CloneLocal();
  void RefreshLocal();
  void RefreshAtBeginLocal();
  std::uint16_t SetToCursorLocal(TDataCursor& other);
  void CloseLocal(bool discardTemporary, TCleanup& steps);
  // The local paths of the filters' operations (TLocalCursor; CursorFilters.cpp).
  TFilter& AddFilterLocal(void* callbackData, std::string_view text, TExpToken* tree,
                          TFilterCallback callback, const TFilterOptions& options);
  void DropFilterLocal(TFilter* filter);
  void ActivateFilterLocal(TFilter* filter);
  void DeactivateFilterLocal(TFilter* filter);
  // Open's steps after the table is attached.
  void OpenAttached();
  // OpenAttached; on failure the cursor is closed (its temporary files discarded) and the
  // failure raised.
  void OpenAttachedOrClose();
};

inline TDataCursor& TCursorState::Self() {
  return static_cast<TDataCursor&>(*this);
}
inline const TDataCursor& TCursorState::Self() const {
  return static_cast<const TDataCursor&>(*this);
}
inline TRemoteCursor& TCursorState::Remote() {
  return Self().FRemote;
}
inline const TRemoteCursor& TCursorState::Remote() const {
  return Self().FRemote;
}
inline TCursorBackend& TDataCursor::Backend() {
  if (IsRemote()) return FRemote;
  return FLocal;
}
inline const TCursorBackend& TDataCursor::Backend() const {
  if (IsRemote()) return FRemote;
  return FLocal;
}

}  // namespace engine
