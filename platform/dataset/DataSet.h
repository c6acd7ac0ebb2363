// The dataset: a source of rows that the programs browse, edit, search, filter and range
// through one interface, whatever holds the rows (an engine cursor, a memory table, a result
// from the server). DataSet is an abstract base; a descendant supplies the rows through the
// record-access operations listed under "Descendant interface" below and the base does the
// rest: states, fields, events, data links, calculated and lookup fields, locate and lookup,
// keys and ranges, master/detail.
//
// Model kept by the base:
// - The active row: one record buffer holding the current row (none when the dataset is empty).
//   An edit works on the active row in place; an insert works on a new buffer and keeps the row
//   it started from, to come back to on cancel. The old values of an edit are a copy of the
//   active row taken when the edit began.
// - The descendant's cursor: a position in the descendant's order (index, range and filters
//   applied) that stands on a row or on a crack (before the first, after the last, where a row
//   was deleted). The base never assumes the cursor still stands on the active row: before it
//   moves from the active row it sets the cursor there (InternalSetToRecord).
// - Which row a field reads: browse, edit, insert, new-value, block-read: the active row (none
//   when empty); set-key: the key buffer being edited; calc-fields and internal-calc: the row
//   being calculated; filter: the row under test; old-value: the copy taken when the edit began
//   (the active row outside an edit).
// - Six key buffers (key, range start, range end, applied range start, applied range end, the
//   saved key of an open key edit), each a record buffer with a modified flag and a key field
//   count.
// - Notices to data sources and their links, suppressed while controls are disabled.
//
// A dataset is used by one thread at a time. Fields, data sources and key buffers live as long
// as the dataset (default fields only while it is open). A descendant that keeps its structure
// between opens (KeepsStructure: a prepared query) sets its default fields and record buffers
// aside at Close instead of destroying them: the fields leave the field list, lose what was set
// on them (labels, widths, formats, events ...) and read NULL; the next Open takes the same field
// objects back when the field definitions are those they were bound to, and destroys them
// otherwise (then they are gone as a closed dataset's default fields always were).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/IndexDefs.h"
#include "platform/dataset/Value.h"

namespace platform {

// An opaque position of a row, made by the descendant; empty means none.
using Bookmark = std::string;

enum class BookmarkFlag { Current, Inserted, BOF, EOF_ };

// One row as the dataset holds it. The descendant derives its own buffer (engine record image,
// row of values) and implements Clone and Clear; the base owns the calculated area and the
// position information.
class RecordBuffer {
 public:
  virtual ~RecordBuffer() = default;
  // A deep copy, including the base members.
  virtual std::unique_ptr<RecordBuffer> Clone() const = 0;
  // An empty record: every data field NULL. The base members are reset by the base.
  virtual void Clear() = 0;

  std::vector<Value> CalcValues;  // one per calculated and lookup field
  Bookmark RowBookmark;           // where the row is; empty for a row not yet posted
  BookmarkFlag Flag = BookmarkFlag::Current;
  int RecNo = -1;         // 1-based, -1 when not known
  bool Append = false;    // an inserted row was started by Append (goes last)
  Bookmark InsertBefore;  // Insert: the row it was started on (empty: none)
};

// A buffer of one Value per data field, indexed by FieldNo - 1: what descendants that keep
// rows as values (memory tables, result sets) use.
class ValueRecordBuffer : public RecordBuffer {
 public:
  explicit ValueRecordBuffer(std::size_t fieldCount) : Values(fieldCount) {}
  std::unique_ptr<RecordBuffer> Clone() const override {
    return std::make_unique<ValueRecordBuffer>(*this);
  }
  void Clear() override {
    for (Value& v : Values) v = Value();
  }
  std::vector<Value> Values;
};

struct LocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;  // texts match when they begin with the value given
};

struct FilterOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
  bool operator==(const FilterOptions&) const = default;
};

enum class GetMode { Current, Next, Prior };
enum class GetResult { OK, BOF, EOF_, Error };

// What an OnPostError / OnDeleteError / OnEditError handler decides.
enum class DataAction { Fail, Abort, Retry };

class DataSet {
 public:
  using Event = std::function<void(DataSet&)>;
  using FilterEvent = std::function<void(DataSet&, bool& accept)>;
  using ErrorEvent = std::function<void(DataSet&, const std::exception&, DataAction&)>;

  DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;
  // An open dataset is dropped without events; its data sources and master link detach. A
  // descendant releases its source in its own destructor.
  virtual ~DataSet();

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  // ---- opening and state ----
  void Open();
  void Close();
  bool Active() const { return state_ != DataSetState::Inactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  DataSetState State() const { return state_; }
  // Raises the error of a closed dataset / "Cannot perform this operation on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;
  // Posts a pending edit or insert (Post) and ends a key edit, so the dataset browses.
  void CheckBrowseMode();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const;

  // ---- fields ----
  FieldDefs& GetFieldDefs() { return fieldDefs_; }
  const FieldDefs& GetFieldDefs() const { return fieldDefs_; }
  // Fills the field definitions from the source (InternalInitFieldDefs), also while closed.
  void UpdateFieldDefs();
  // Persistent fields are added while the dataset is closed and kept until removed; the
  // dataset owns them. Returns the field.
  Field& AddField(std::unique_ptr<Field> field);
  Field& CreateField(const std::string& name, FieldType type, int size = 0,
                     FieldKind kind = FieldKind::Data);
  void RemoveField(Field& field);
  // Removes every persistent field (the dataset must be closed).
  void ClearFields();
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& Fields(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  // Case-insensitive; FindField gives nullptr, FieldByName raises "Field '%s' not found".
  Field* FindField(const std::string& name) const;
  Field& FieldByName(const std::string& name) const;
  // The fields named in "a;b;c", in order; raises for an unknown one.
  std::vector<Field*> GetFieldList(const std::string& names) const;
  // The value of one field, or of several ("a;b" gives a vector through FieldValuesOf).
  Value FieldValue(const std::string& name) const { return FieldByName(name).GetValue(); }
  std::vector<Value> FieldValuesOf(const std::string& names) const;
  void SetFieldValue(const std::string& name, const Value& v) { FieldByName(name).SetValue(v); }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool a) { autoCalcFields_ = a; }

  // ---- navigation ----
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves up to distance rows (negative: back); returns the distance moved.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return !hasActive_; }
  int RecordCount();
  // 1-based position of the current row; -1 when not known or in insert state.
  int RecNo();
  void SetRecNo(int recNo);
  bool IsSequenced() const { return InternalIsSequenced(); }
  // Re-reads the rows from the source, staying on the current row where it still exists.
  void Refresh();
  // Re-reads the current row from the source.
  void Resync();

  // ---- bookmarks ----
  Bookmark GetBookmark() const;
  void GotoBookmark(const Bookmark& bookmark);
  bool BookmarkValid(const Bookmark& bookmark);
  // -1, 0, 1; an empty bookmark sorts after every other (both empty: 0).
  int CompareBookmarks(const Bookmark& a, const Bookmark& b);

  // ---- changes ----
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Appends (or inserts) one row with these values for the first fields, and posts it.
  void AppendRecord(const std::vector<Value>& values);
  void InsertRecord(const std::vector<Value>& values);
  // Writes the values into the first fields of the current row (edit begun when needed) and
  // posts.
  void SetFields(const std::vector<Value>& values);
  // Asks the data links to take their pending edits into the row.
  void UpdateRecord();

  // ---- locate and lookup ----
  // Finds the first row whose keyFields ("a;b") equal values (one per field) and makes it
  // current. Uses the descendant's LocateRecord (an index where one fits), else a scan.
  bool Locate(const std::string& keyFields, const std::vector<Value>& values,
              LocateOptions options = {});
  // Same search without moving; gives the resultFields' values of the row found (one Value,
  // or the first of several), NULL when none. LookupValues gives all of them.
  Value Lookup(const std::string& keyFields, const std::vector<Value>& values,
               const std::string& resultFields);
  std::vector<Value> LookupValues(const std::string& keyFields, const std::vector<Value>& values,
                                  const std::string& resultFields);
  // Next row from the current one (or from the start with restart) that passes the filters,
  // which are applied for this search even when Filtered is off.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }

  // ---- filters ----
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& text);
  FilterOptions GetFilterOptions() const { return filterOptions_; }
  void SetFilterOptions(FilterOptions options);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);
  void SetOnFilterRecord(FilterEvent handler);
  bool HasOnFilterRecord() const { return static_cast<bool>(onFilterRecord_); }

  // ---- keys and ranges (need an active index: IndexFields() not empty) ----
  // The fields of the active index, in order.
  std::vector<Field*> IndexFields() { return GetIndexFields(); }
  void SetKey();   // clears the key buffer and starts a key edit
  void EditKey();  // starts a key edit keeping the buffer
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  // Fills the range buffers with the values for the first index fields and applies them.
  void SetRange(const std::vector<Value>& startValues, const std::vector<Value>& endValues);
  // Applies the range buffers; goes to the first row when the range changed. Returns whether
  // it changed.
  bool ApplyRange();
  void CancelRange();
  bool RangeApplied() const;
  // Exact search of the key buffer; the current row moves to it when found.
  bool GotoKey();
  bool FindKey(const std::vector<Value>& values);
  // The first row at or after the key.
  void GotoNearest();
  void FindNearest(const std::vector<Value>& values);
  // Key fields used by the key buffer being edited: 0 means all assigned leading fields.
  int KeyFieldCount() const;
  void SetKeyFieldCount(int count);

  // ---- master/detail ----
  // With a master source, each change of the master's current row limits this dataset to the
  // rows whose first index fields equal MasterFields' values ("a;b"); a new row takes those
  // values. The source is borrowed. A source leading back here raises "Circular data links are
  // not allowed.".
  DataSource* MasterSource() const { return masterLink_.GetDataSource(); }
  void SetMasterSource(DataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& fields);
  // The fields that tie this dataset to its master, pair by pair: masterFields[i] of the master
  // gives its value to detailFields[i] of this dataset. Both lists are replaced. Base: none.
  virtual void GetDetailLinkFields(std::vector<Field*>& masterFields,
                                   std::vector<Field*>& detailFields);

  // ---- block reads: Next reads rows without notices to the controls ----
  int BlockReadSize() const { return blockReadSize_; }
  void SetBlockReadSize(int size);

  // ---- controls ----
  // While disabled the data sources hear nothing; the last EnableControls sends one notice: a
  // layout change when fields were shown, hidden or moved meanwhile, else a dataset change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  // Sends a notice to the data sources (suppressed while controls are disabled, except
  // UpdateRecord and CheckBrowseMode which always pass).
  void DataEventNotify(DataEvent event, Field* field = nullptr, int info = 0);

  // ---- events (handlers may raise EAbort to veto a before-event) ----
  Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
  Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  Event BeforeRefresh, AfterRefresh;
  Event OnNewRecord, OnCalcFields;
  ErrorEvent OnPostError, OnDeleteError, OnEditError;

 protected:
  // ======================== Descendant interface ========================
  // Opening: InternalOpen opens the source and fills the field definitions (it may call
  // UpdateFieldDefs or fill GetFieldDefs() itself); afterwards the base binds persistent fields
  // to the definitions by name, creates default fields when there are none, calls
  // InternalAfterFieldsBound, and reads the first row. InternalClose releases the source; the
  // base has already dropped the rows and will destroy the default fields.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Fills GetFieldDefs() from the source; may be called while closed.
  virtual void InternalInitFieldDefs() = 0;
  // Called once fields are bound (apply display labels, origins...). Base: nothing.
  virtual void InternalAfterFieldsBound() {}
  // Gives a field the origin its source tells (as SetOrigin, but a default field set aside by a
  // close keeps it for the next open, which gives it again).
  static void SetSourceOrigin(Field& field, const std::string& origin) {
    if (field.origin_ != origin) field.origin_ = origin;
  }
  // During InternalAfterFieldsBound: the fields are the default fields of the last open, taken
  // back with nothing set on them since that open's InternalAfterFieldsBound but by the source.
  bool FieldsTakenBackAsBound() const { return takenBackAsBound_; }

  // Keeping the structure between opens. When KeepsStructure() holds at the end of a close (and
  // the default fields still stand in the order of the definitions they were bound to), the
  // default fields, reset as new ones, and the record buffers, emptied, are set aside rather than
  // destroyed. The next Open takes them back when InternalOpen leaves the same field definitions
  // and KeptBufferFits accepts the buffers; else they are destroyed and everything is made anew.
  // Base: false.
  virtual bool KeepsStructure() const { return false; }
  virtual bool KeptBufferFits(const RecordBuffer& /*buffer*/) const { return false; }
  // Whether fields are set aside and the field definitions are those they were bound to: a
  // descendant whose source is laid out as at the last open may leave the definitions as they
  // are. One that asks it while opening leaves them as they are when it holds: the open then
  // takes them as those the fields were bound to without comparing them again.
  bool FieldDefsKept() const;
  // Destroys what is set aside.
  void DropKeptStructure();

  // Buffers: an empty record (all data fields NULL).
  virtual std::unique_ptr<RecordBuffer> AllocRecordBuffer() = 0;
  // A new row's defaults (the buffer was cleared). Base: nothing.
  virtual void InternalInitRecord(RecordBuffer& /*row*/) {}

  // Cursor: InternalFirst / InternalLast put the cursor on the crack before the first / after
  // the last row. GetRecord moves (Next, Prior) or stays (Current) and reads the row into the
  // buffer with its RowBookmark and RecNo, skipping rows outside the range and the active
  // filters (a descendant calls FilterAccepts for the base's callback filter). It returns BOF
  // or EOF_ at the ends (the cursor then stands on that crack), EOF_ for Current on a crack.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual GetResult GetRecord(RecordBuffer& row, GetMode mode) = 0;
  // Puts the cursor on the row of the bookmark; false when it no longer exists.
  virtual bool InternalGotoBookmark(const Bookmark& bookmark) = 0;
  // Puts the cursor on the buffer's row. Base: InternalGotoBookmark(row.RowBookmark).
  virtual void InternalSetToRecord(const RecordBuffer& row);
  virtual bool InternalBookmarkValid(const Bookmark& bookmark) = 0;
  // Order of two non-empty bookmarks in the cursor's order: -1, 0, 1.
  virtual int InternalCompareBookmarks(const Bookmark& a, const Bookmark& b) = 0;
  // Rows within the range and the active filters.
  virtual int GetRecordCount() = 0;
  // Puts the cursor on the row numbered recNo (1-based). Base: walks from the first row.
  virtual void InternalSetRecNo(int recNo);
  virtual bool InternalIsSequenced() const { return true; }
  // The number of the buffer's row. Base: row.RecNo as GetRecord filled it; a descendant that
  // leaves it -1 there to keep reads cheap computes it here.
  virtual int InternalGetRecNo(const RecordBuffer& row) { return row.RecNo; }
  // Re-reads the source. Base: nothing.
  virtual void InternalRefresh() {}

  // Field data of data fields: the value in a row (NULL when null) and the store of a value
  // already converted to the field's type.
  virtual Value GetFieldData(const RecordBuffer& row, const Field& field) const = 0;
  virtual void SetFieldData(RecordBuffer& row, const Field& field, const Value& value) = 0;
  // A data field's value as the integer or the text GetFieldData's value converts to, read
  // without a Value where the descendant can: false leaves the read to GetFieldData. Only a
  // value that GetFieldData gives as an integer (GetFieldInteger) or a text (GetFieldText), or
  // as NULL (0, the empty text), may be served. Base: false.
  virtual bool GetFieldInteger(const RecordBuffer& /*row*/, const Field& /*field*/,
                               std::int64_t& /*value*/) const {
    return false;
  }
  virtual bool GetFieldText(const RecordBuffer& /*row*/, const Field& /*field*/,
                            std::string& /*text*/) const {
    return false;
  }
  // Raises when the field may not be written in the current state. Base: the state must be
  // edit, insert, set-key, calc-fields, filter, new-value or internal-calc ("Dataset not in edit
  // or insert mode"); read-only data fields outside set-key and filter states raise "Field '%s'
  // cannot be modified"; in set-key state a field outside the index raises "Field '%s' is not
  // in the current index".
  virtual void CheckFieldWritable(const Field& field);

  // Changes. InternalEdit locks and re-reads the active row (Base: nothing). InternalPost
  // writes the row (inserting: a new row, at the end when row.Append, else before the row it
  // started from; else the row at row.RowBookmark) and leaves the cursor on the posted row.
  // InternalCancel undoes what InternalEdit took (locks). InternalDelete deletes the row under
  // the cursor (the base set it there) and leaves the cursor on the crack where it was.
  virtual bool InternalCanModify() const { return true; }
  virtual void InternalEdit(RecordBuffer& /*row*/) {}
  virtual void InternalPost(RecordBuffer& row, bool inserting) = 0;
  virtual void InternalCancel(bool /*wasEditing*/) {}
  virtual void InternalDelete() = 0;

  // Filters: called after InternalOpen and whenever the text, options, Filtered, the callback
  // or FiltersActive() change while open. The descendant re-applies them: while
  // FiltersActive(), GetRecord, GetRecordCount and LocateRecord see only the rows that the
  // expression (Filter text) and FilterAccepts accept. Base: nothing.
  virtual void FilterChanged() {}
  // Whether the expression filter (Filter text) accepts the row; the base raises "Filter
  // expressions are not supported by this dataset" unless a descendant overrides it.
  virtual bool ExpressionAccepts(RecordBuffer& row);

  // Whether a field value matches a locate value: NULL matches NULL only; texts compare with
  // or without case, as prefixes with PartialKey; other types after conversion of wanted to
  // the field's type.
  static bool ValueMatches(const Field& field, const Value& have, const Value& wanted,
                           LocateOptions options);
  // Locate: searches the rows for keyFields == values and reads the row found into found
  // (leaving the cursor anywhere). Returns whether found. Base: a scan of every row that
  // passes the active filters. A descendant overrides it to use an index.
  virtual bool LocateRecord(const std::vector<Field*>& keyFields, const std::vector<Value>& values,
                            LocateOptions options, RecordBuffer& found);

  // Keys and ranges: the active index's fields (none: keys are not available). InternalSetRange
  // limits the cursor to the rows between the keys (a side not given is open; fieldCount the
  // leading fields compared; both inclusive); InternalCancelRange lifts it. InternalGotoKey puts
  // the cursor on the first row whose leading fieldCount index fields equal the key's (nearest:
  // the first row at or after it) and says whether there is one.
  virtual std::vector<Field*> GetIndexFields() { return {}; }
  virtual void InternalSetRange(const RecordBuffer* start, int startCount, const RecordBuffer* end,
                                int endCount);
  virtual void InternalCancelRange();
  virtual bool InternalGotoKey(const RecordBuffer& key, int fieldCount, bool nearest);

  // Master/detail: the master's row changed (Base: sets the range from MasterFields onto the
  // index fields) or the master closed (Base: cancels the range).
  virtual void MasterChanged();
  virtual void MasterDisabled();
  // A new row was started: Base copies the master fields into the index fields, then
  // OnNewRecord.
  virtual void DoOnNewRecord();

  // Block read size changed (Base: nothing).
  virtual void BlockReadSizeChanged() {}

  // A post or a delete has completed (the dataset browses again, on the row posted or the one
  // after the deleted row), and a close is about to begin (nothing changed yet: raising keeps the
  // dataset open). Base: the events AfterPost, AfterDelete and BeforeClose. A descendant that
  // sends changes elsewhere (the client's query) does so here, then calls the base.
  virtual void DoAfterPost() { RunEvent(AfterPost); }
  virtual void DoAfterDelete() { RunEvent(AfterDelete); }
  virtual void DoBeforeClose() { RunEvent(BeforeClose); }

  // ======================== Helpers for descendants ========================
  // Whether the callback filter accepts the row: runs OnFilterRecord in the filter state with
  // the row as the fields' row. An exception in the callback rejects the row; it is reported
  // (HandleException) once per activation of the filter, later ones are dropped.
  bool FilterAccepts(RecordBuffer& row);
  // Filtered, or filters applied for a FindFirst/FindNext search.
  bool FiltersActive() const { return filtered_ || filterSearch_; }
  // !FiltersActive(), or both ExpressionAccepts and FilterAccepts accept the row.
  bool RecordPassesFilters(RecordBuffer& row);
  // The row the fields read in the current state (nullptr when none).
  RecordBuffer* ActiveBuffer() const;
  // Computes the calculated and lookup fields of a row.
  void CalculateFields(RecordBuffer& row);
  // Runs fn with the fields reading row in the given state, restoring the state after.
  void WithTempState(DataSetState state, RecordBuffer* row, const std::function<void()>& fn);
  void SetState(DataSetState state);
  // In insert state, the row the insert was started from (nullptr when the dataset was empty):
  // what a descendant copies from when new rows start as copies of the current one.
  const RecordBuffer* InsertOrigin() const {
    return state_ == DataSetState::Insert && savedHasActive_ ? savedActive_.get() : nullptr;
  }

 private:
  friend class Field;
  class MasterDataLink;
  struct KeyBuffer {
    std::unique_ptr<RecordBuffer> Record;
    bool Modified = false;
    int FieldCount = 0;          // given by SetKeyFieldCount or a key filling; 0: computed
    std::vector<bool> Assigned;  // per index field
  };
  enum KeyIndex { kKey, kRangeStart, kRangeEnd, kAppliedStart, kAppliedEnd, kSaved, kKeyCount };

  // DataEventNotify's notice to each data source (a copy of the list: a notice may change it).
  [[gnu::noinline]] void NotifyDataSources(DataEvent event, Field* field, int info);

  // Field access from Field.
  Value ReadField(const Field& field) const;
  // ReadField's value as an integer or a text through GetFieldInteger and GetFieldText; false
  // when those leave it to ReadField.
  bool ReadFieldInteger(const Field& field, std::int64_t& value) const;
  bool ReadFieldText(const Field& field, std::string& text) const;
  void WriteField(Field& field, const Value& v);
  Value ReadFieldInState(const Field& field, DataSetState state) const;

  // Binds the fields to the definitions; with reuse the default fields set aside come back.
  void BindFields(bool reuse);
  // Takes the default fields out of the field list: set aside with keep, else destroyed.
  void UnbindFields(bool keep);
  std::unique_ptr<RecordBuffer> NewBuffer();
  // A buffer set aside (null: made anew), its calculated values sized for the fields bound.
  void ReuseBuffer(std::unique_ptr<RecordBuffer>& buffer) {
    if (!buffer || calcFieldCount_ > 0 || !buffer->CalcValues.empty()) RefitBuffer(buffer);
  }
  void RefitBuffer(std::unique_ptr<RecordBuffer>& buffer);
  // Whether the buffers set aside suit the source opened (KeptBufferFits).
  bool KeptBuffersFit() const;
  // A buffer set aside by a close: an empty record again.
  static void EmptyKeptBuffer(RecordBuffer* buffer);
  // Frees every record buffer: the rows, the spare ones and the key buffers.
  void ReleaseBuffers();
  void InitKeyBuffers(bool reuse);
  // Whether a close may set the fields and buffers aside (see KeepsStructure).
  bool CanKeepStructure() const;
  // Whether fieldDefs_ holds the definitions kept (kept_.Defs); a list unchanged since it was
  // last found so is not compared again.
  bool DefsAsKept() const;
  // Reads a first row at the cursor's current side (after InternalFirst/Last/positioning).
  void ReadAfterMove(GetMode mode);
  // After a post, delete or refresh: reads the row under the cursor, or the next, or the prior.
  void ReadAround();
  bool FetchRow(RecordBuffer& row, GetMode mode);
  // Reads into the spare buffer and, on success, makes it the active row.
  bool FetchInto(GetMode mode);
  bool ApplyRangeNoMove();
  bool MatchesAt(RecordBuffer& row, const std::vector<Field*>& fields,
                 const std::vector<Value>& values, LocateOptions options);
  void DoBeforeScroll();
  void DoAfterScroll();
  void BeginInsert(bool append);
  void StartKeyEdit(KeyIndex which, bool clear);
  void EndKeyEdit(bool keep);
  void SetKeyFields(KeyIndex which, const std::vector<Value>& values);
  bool KeyBuffersEqual(KeyIndex a, KeyIndex b) const;
  bool FindRecord(bool restart, bool forward);
  void ActivateFilters();
  template <typename T>
  void ChangeFilterSetting(T& setting, T value);
  void CheckRequiredFields();
  void RunEvent(const Event& e) {
    if (e) e(*this);
  }
  template <typename Fn>
  void WithErrorEvent(const ErrorEvent& handler, Fn fn);

  // What a close of a dataset that keeps its structure sets aside (see KeepsStructure).
  // Defs: the definitions the fields were last bound to, taken when the fields were made anew
  // (Valid); Held: fields and buffers are set aside (the buffers stay in active_, spare_ and
  // keys_, emptied); DefsChecked: the open under way found the definitions kept
  // (FieldDefsKept); DefaultsMoved: a default field was moved while open.
  struct KeptStructure {
    bool Valid = false;
    bool Held = false;
    mutable bool DefsChecked = false;
    bool DefaultsMoved = false;
    FieldDefs Defs;
    // The stamp of fieldDefs_ when it was last known to equal Defs.
    mutable std::uint64_t DefsStamp = 0;
    // Set aside by the close were default fields only, none with an attribute or origin set by
    // a caller: each holds just what its definition and the source gave it.
    bool AsBound = false;
    std::vector<std::unique_ptr<Field>> Defaults;
  };

  std::string name_;
  DataSetState state_ = DataSetState::Inactive;
  FieldDefs fieldDefs_;
  KeptStructure kept_;
  std::vector<std::unique_ptr<Field>> fields_;
  bool takenBackAsBound_ = false;
  int calcFieldCount_ = 0;
  // The calculated fields of the open whose buffers a close set aside (their calculated areas
  // are that long).
  int keptCalcCount_ = 0;
  bool autoCalcFields_ = true;
  bool hasCalcFields_ = false;

  std::unique_ptr<RecordBuffer> active_;  // the current row
  std::unique_ptr<RecordBuffer> spare_;   // the next row being read
  bool hasActive_ = false;
  std::unique_ptr<RecordBuffer> oldValues_;    // copy taken when an edit began
  std::unique_ptr<RecordBuffer> savedActive_;  // the row an insert started from
  // The buffer of that row once the insert is posted, free for the next insert of this open
  // (appending row after row allocates no buffer).
  std::unique_ptr<RecordBuffer> freeRow_;
  bool savedHasActive_ = false;
  RecordBuffer* tempRow_ = nullptr;  // row of a temporary state (calc, filter, locate)
  bool bof_ = true, eof_ = true;
  bool modified_ = false;
  std::vector<bool> modifiedFields_;  // per field index, in the current edit or insert

  std::string filter_;
  FilterOptions filterOptions_;
  bool filtered_ = false;
  bool filterSearch_ = false;  // filters applied for a FindRecord while Filtered is off
  FilterEvent onFilterRecord_;
  bool filterErrorReported_ = false;

  KeyBuffer keys_[kKeyCount];
  KeyIndex keyEditing_ = kKey;
  // A key buffer or its key state (modified, field count, fields assigned) was written in this
  // open: a close keeping the buffers empties them and resets the states then.
  bool keysWritten_ = false;

  std::unique_ptr<MasterDataLink> masterLinkOwner_;
  DataLink& masterLink_;
  std::string masterFields_;

  int blockReadSize_ = 0;
  int disableCount_ = 0;
  DataSetState disabledState_ = DataSetState::Inactive;
  bool layoutChangedWhileDisabled_ = false;  // EnableControls then reports a layout change
  std::vector<DataSource*> dataSources_;

  friend class DataSource;
};

}  // namespace platform
