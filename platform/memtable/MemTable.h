// The in-memory table: the staging and result-set dataset of the client. Rows live in memory
// while the table is open (closing drops them and the change log); field definitions and index
// definitions stay.
//
// Layout and invariants:
// - Every row has a unique id (its bookmark, 8 bytes little-endian) and a slot in the natural
//   order (a doubly linked list in insertion order; Insert places a row before the current one,
//   Append at the end).
// - Each index keeps its rows in a balanced tree ordered by its fields (per-field descending and
//   case-insensitive options) and then by row id, so the order is total and a row's place is
//   found in log time. The active index (IndexName or IndexFieldNames; none: natural order) gives
//   the cursor's order; every index is kept up to date on every post and delete, and a unique
//   index refuses a second row with the same key.
// - The cursor stands on a row, before the first, after the last, or on the crack a deleted row
//   left (remembered as the id of the row that followed it).
// - With the change log on, each row changed since the log was last cleared has one entry:
//   inserted (current values), modified (original and current values) or deleted (original
//   values); a row inserted and then deleted leaves no entry.
// - Filters: the expression (Filter text, see MemFilter.h) and the callback; ranges apply to the
//   active index's leading fields.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/DataSet.h"

namespace platform {

class MemFilter;

enum class ChangeKind { Inserted, Modified, Deleted };

struct ChangeRecord {
  ChangeKind Kind;
  std::vector<Value> OldValues;  // modified and deleted rows: the values before the change
  std::vector<Value> NewValues;  // inserted and modified rows: the values now
  Bookmark RowBookmark;          // the row changed (no longer valid for a deleted row)
};

class MemTable : public DataSet {
 public:
  MemTable();
  ~MemTable() override;

  // ---- definitions ----
  IndexDefs& GetIndexDefs() { return indexDefs_; }
  const IndexDefs& GetIndexDefs() const { return indexDefs_; }
  // Adds an index definition (and builds it when open). Fields are names joined by ";".
  void AddIndex(const std::string& name, const std::string& fields, IndexOptions options = {});
  void DeleteIndex(const std::string& name);
  // The active index by name ("" : natural order) or by fields (an index with these fields,
  // made on the spot when none is defined). Setting one cancels a range and keeps the row.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& fields);

  // ---- rows ----
  // Drops every row and the change log; the table stays as it was (open or closed).
  void EmptyTable();
  // Copies the rows of source (open; from its first row, in its order, restoring its position)
  // by field name. A closed table first takes source's field definitions when it has none of its
  // own (or copyStructure) and opens. With the change log on, the copies are logged as inserts.
  void LoadFromDataSet(DataSet& source, bool copyStructure = false);

  // ---- change log ----
  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool on) { logChanges_ = on; }
  // The logged changes, in the order the rows were first changed.
  std::vector<ChangeRecord> GetChanges() const;
  int ChangeCount() const { return static_cast<int>(log_.size()); }
  // Forgets the log: the current rows become the original ones.
  void MergeChanges() { log_.clear(); }
  // The current row's change: nothing logged gives no value.
  bool CurrentChange(ChangeKind& kind);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override {}
  void InternalAfterFieldsBound() override;
  std::unique_ptr<RecordBuffer> AllocRecordBuffer() override;
  void InternalFirst() override;
  void InternalLast() override;
  GetResult GetRecord(RecordBuffer& row, GetMode mode) override;
  bool InternalGotoBookmark(const Bookmark& bookmark) override;
  bool InternalBookmarkValid(const Bookmark& bookmark) override;
  int InternalCompareBookmarks(const Bookmark& a, const Bookmark& b) override;
  int GetRecordCount() override;
  void InternalSetRecNo(int recNo) override;
  int InternalGetRecNo(const RecordBuffer& row) override;
  Value GetFieldData(const RecordBuffer& row, const Field& field) const override;
  void SetFieldData(RecordBuffer& row, const Field& field, const Value& value) override;
  void InternalPost(RecordBuffer& row, bool inserting) override;
  void InternalDelete() override;
  void FilterChanged() override;
  bool ExpressionAccepts(RecordBuffer& row) override;
  bool LocateRecord(const std::vector<Field*>& keyFields, const std::vector<Value>& values,
                    LocateOptions options, RecordBuffer& found) override;
  std::vector<Field*> GetIndexFields() override;
  void InternalSetRange(const RecordBuffer* start, int startCount, const RecordBuffer* end,
                        int endCount) override;
  void InternalCancelRange() override;
  bool InternalGotoKey(const RecordBuffer& key, int fieldCount, bool nearest) override;

  // ---- for descendants whose rows and changes come from elsewhere (the client's query) ----
  // Adds a row at the end as it is: no events, no change log, no cursor move; one value per
  // field definition, already of the fields' types. Unique indexes are checked (the row is not
  // added on a key violation). Callable from InternalOpen on, before the indexes are built.
  void AppendStoredRow(std::vector<Value> values);
  // Replaces the values of the bookmark's row as they are, without the change log (the values a
  // server wrote, such as new keys); the row keeps its log entry. Raises EDatabaseError for a row
  // that is gone or a key that another row holds (the row then keeps its values). The caller
  // re-reads the active row.
  void ReplaceStoredRow(const Bookmark& row, std::vector<Value> values);
  // Forgets the change log's entry of the bookmark's row (its change has been written elsewhere).
  void MergeChange(const Bookmark& row) { log_.erase(BookmarkId(row)); }

 private:
  friend class MemTableStream;
  struct Row;
  struct Index;
  struct LogEntry {
    std::uint64_t Seq;
    ChangeKind Kind;
    std::vector<Value> OldValues;
  };
  enum class Where { BOF, OnRow, EOF_, Crack };

  static std::int64_t BookmarkId(const Bookmark& bookmark);
  Index* BuildIndex(const IndexDef& def);
  void RebuildIndexes();
  // Rebuilds the order after an index change, staying on the current row when there is one.
  void ReorderKeepingRow();
  Row* FindRow(std::int64_t id) const;
  Row* FirstIn() const;
  Row* LastIn() const;
  Row* NextIn(Row* row) const;
  Row* PriorIn(Row* row) const;
  bool InRange(const Row& row) const;
  bool Visible(Row& row);
  void ReadRow(const Row& row, RecordBuffer& buffer) const;
  void CheckUnique(const Row& row, const std::vector<Value>& values);
  void LogChange(Row& row, ChangeKind kind, const std::vector<Value>* oldValues);
  void ClearRows();
  // The positions of the auto-increment fields; NoteAutoInc raises their top to a row's values.
  std::vector<std::size_t> AutoIncFields();
  void NoteAutoInc(const std::vector<Value>& values);
  // Every row in the active index's order (filters and ranges ignored) with its status:
  // 0 unmodified, 1 modified, 2 inserted.
  std::vector<std::pair<std::uint8_t, const std::vector<Value>*>> AllRows() const;
  // Adds rows as they are (no events, no log, unique indexes checked); on a key violation the
  // rows are dropped and the error passes on.
  void StoreRows(std::vector<std::vector<Value>> rows);

  IndexDefs indexDefs_;
  std::string indexName_, indexFieldNames_;
  std::vector<std::unique_ptr<Index>> indexes_;
  Index* active_ = nullptr;
  std::unique_ptr<Index> adHoc_;  // made for IndexFieldNames without a defined index

  std::unordered_map<std::int64_t, std::unique_ptr<Row>> rows_;
  Row* head_ = nullptr;
  Row* tail_ = nullptr;
  std::int64_t lastId_ = 0;
  std::vector<std::int64_t> autoIncTop_;  // per field: the largest auto-increment value seen

  Where where_ = Where::BOF;
  Row* cur_ = nullptr;
  std::int64_t crackNext_ = 0;  // row after a deleted one; 0: the end

  std::unique_ptr<ValueRecordBuffer> rangeStart_, rangeEnd_;
  int rangeStartCount_ = 0, rangeEndCount_ = 0;

  std::unique_ptr<MemFilter> filterExpr_;
  std::unique_ptr<ValueRecordBuffer> probe_;

  bool logChanges_ = false;
  std::map<std::int64_t, LogEntry> log_;
  std::uint64_t logSeq_ = 0;
};

}  // namespace platform
