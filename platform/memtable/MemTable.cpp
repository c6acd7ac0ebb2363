// The in-memory table: rows, indexes, cursor, ranges, filters and the change log.
#include "platform/memtable/MemTable.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemFilter.h"

namespace platform {

// Keeps the table's rows in memory and gives a dataset a cursor over them. rows_ owns the rows by
// id, the Prev and Next chain holds their order without an index, and an index is a set of plain
// Row pointers sorted by its fields. With active_ set, that index decides what first, next and
// last mean; otherwise the chain does. GetRecord moves the cursor, held in cur_ and where_, past
// rows that Visible refuses. A row must leave the indexes before its values change or it is freed.
// Posts and deletes also feed the log that GetChanges reads.
struct MemTable::Row {
  std::int64_t Id;
  std::vector<Value> Values;
  Row* Prev = nullptr;
  Row* Next = nullptr;
};

namespace {

Bookmark MakeBookmark(std::int64_t id) {
  Bookmark b(8, '\0');
  // The lowest byte goes first: id 258 becomes the bytes 2 and 1 followed by six zeros. BookmarkId
  // reads them back in that order, so the two must change together.
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(id >> (8 * i));
  return b;
}

[[noreturn]] void KeyViolation() {
  throw EDatabaseError("Ya existe un registro con esa clave.");
}

[[noreturn]] void NoRecord() {
  throw EDatabaseError("No se encontró el registro.");
}

}  // namespace

std::int64_t MemTable::BookmarkId(const Bookmark& b) {
  if (b.size() != 8) return 0;
  std::uint64_t id = 0;
  for (int i = 7; i >= 0; --i)
    id = (id << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(id);
}

// Orders rows by the index's fields and then by id. A probe (Id 0 or max) stands for the
// smallest or largest row with a given key prefix.
struct MemTable::Index {
  // A search key without a row of its own. It points at the caller's values, which must outlive
  // the search and be laid out by field position like a row, even though only Count index fields
  // are compared.
  struct Key {
    const std::vector<Value>* Values;
    int Count;   // leading fields compared
    bool Upper;  // a probe after every row with this prefix
  };
  struct Less {
    const Index* Owner;
    using is_transparent = void;
    // The id breaks ties, so rows with equal keys can stand side by side in the set, and find and
    // erase hit exactly the row meant.
    bool operator()(const Row* a, const Row* b) const {
      int c = Owner->Compare(a->Values, b->Values, static_cast<int>(Owner->FieldNos.size()));
      return c != 0 ? c < 0 : a->Id < b->Id;
    }
    // On an equal prefix a row counts as before an Upper probe and as not before a lower one. With
    // keys 10, 20, 20, 30 and a probe of 20, lower_bound with Upper false stops at the first 20,
    // and upper_bound with Upper true at 30.
    bool operator()(const Row* a, const Key& k) const {
      int c = Owner->Compare(a->Values, *k.Values, k.Count);
      return c != 0 ? c < 0 : k.Upper;
    }
    bool operator()(const Key& k, const Row* b) const {
      int c = Owner->Compare(*k.Values, b->Values, k.Count);
      return c != 0 ? c < 0 : !k.Upper;
    }
  };

  // Rows compares through a pointer to this very Index, so an Index must stay at its address; the
  // table holds it by unique_ptr and moves only the pointer. FieldNos must be filled before the
  // first insert, because Compare reads it.
  explicit Index(IndexDef d) : Def(std::move(d)), Rows(Less{this}) {}

  int Compare(const std::vector<Value>& a, const std::vector<Value>& b, int count) const {
    for (int i = 0; i < count && static_cast<std::size_t>(i) < FieldNos.size(); ++i) {
      std::size_t n = FieldNos[static_cast<std::size_t>(i)];
      int c = CompareValues(a[n], b[n], Def.Options.CaseInsensitive);
      // The sign turns around for a descending index, so first, last, range start and range end
      // all follow the index's own order.
      if (c != 0) return Def.Options.Descending ? -c : c;
    }
    return 0;
  }

  IndexDef Def;
  std::vector<std::size_t> FieldNos;  // 0-based positions in the row
  std::set<Row*, Less> Rows;
};

MemTable::MemTable() = default;

MemTable::~MemTable() {
  indexes_.clear();
  adHoc_.reset();
  rows_.clear();
}

// ---------------------------------------------------------------- definitions and indexes

MemTable::Index* MemTable::BuildIndex(const IndexDef& def) {
  auto index = std::make_unique<Index>(def);
  for (const std::string& name : SplitFieldNames(def.Fields)) {
    int i = GetFieldDefs().IndexOf(name);
    if (i < 0) throw EDatabaseError("Field '" + name + "' not found");
    index->FieldNos.push_back(static_cast<std::size_t>(i));
  }
  for (Row* r = head_; r; r = r->Next) {
    if (def.Options.Unique) {
      Index::Key k{&r->Values, static_cast<int>(index->FieldNos.size()), false};
      auto it = index->Rows.lower_bound(k);
      if (it != index->Rows.end() &&
          index->Compare((*it)->Values, r->Values, static_cast<int>(index->FieldNos.size())) == 0)
        KeyViolation();
    }
    index->Rows.insert(r);
  }
  indexes_.push_back(std::move(index));
  return indexes_.back().get();
}

// Takes the order from indexName_ or, if that is empty, from indexFieldNames_; with both empty
// active_ stays null and the chain rules. active_ is cleared at once because the Index it pointed
// at has just been destroyed.
void MemTable::RebuildIndexes() {
  indexes_.clear();
  adHoc_.reset();
  active_ = nullptr;
  for (const IndexDef& d : indexDefs_) BuildIndex(d);
  if (!indexName_.empty()) {
    for (auto& i : indexes_)
      if (SameName(i->Def.Name, indexName_)) active_ = i.get();
    if (!active_) throw EDatabaseError("No se encontró el índice '" + indexName_ + "'.");
  } else if (!indexFieldNames_.empty()) {
    const IndexDef* d = indexDefs_.FindIndexForFields(indexFieldNames_);
    // A defined index serves only if it has as many fields as were asked for: for A alone, an
    // index on A and B is passed over and one on A is built.
    if (d && SplitFieldNames(d->Fields).size() == SplitFieldNames(indexFieldNames_).size()) {
      for (auto& i : indexes_)
        if (SameName(i->Def.Name, d->Name)) active_ = i.get();
    } else {
      Index* made = BuildIndex(IndexDef{"", indexFieldNames_, {}, {}});
      // BuildIndex has put the new index at the end of indexes_; it moves to adHoc_ so that
      // indexes_ holds only defined ones. made stays valid because the Index itself does not move.
      // Code that adds, changes or removes a row must therefore update both places.
      adHoc_ = std::move(indexes_.back());
      indexes_.pop_back();
      active_ = made;
    }
  }
}

void MemTable::AddIndex(const std::string& name, const std::string& fields, IndexOptions options) {
  indexDefs_.Add(name, fields, options);
  if (Active()) {
    CheckBrowseMode();
    try {
      BuildIndex(indexDefs_[indexDefs_.Count() - 1]);
    } catch (...) {
      // The build fails on an unknown field or on duplicates among the present rows. The last
      // definition is then left out, or a later RebuildIndexes would fail on it again.
      IndexDefs kept;
      for (int i = 0; i + 1 < indexDefs_.Count(); ++i)
        kept.Add(indexDefs_[i].Name, indexDefs_[i].Fields, indexDefs_[i].Options);
      indexDefs_ = kept;
      throw;
    }
  }
}

void MemTable::DeleteIndex(const std::string& name) {
  int at = indexDefs_.IndexOf(name);
  if (at < 0) throw EDatabaseError("No se encontró el índice '" + name + "'.");
  IndexDefs kept;
  for (int i = 0; i < indexDefs_.Count(); ++i)
    if (i != at)
      kept.Add(indexDefs_[i].Name, indexDefs_[i].Fields, indexDefs_[i].Options).Description =
          indexDefs_[i].Description;
  indexDefs_ = kept;
  if (SameName(indexName_, name)) indexName_.clear();
  if (Active()) {
    CheckBrowseMode();
    if (RangeApplied()) CancelRange();
    ReorderKeepingRow();
  }
}

// Rebuilding replaces only the indexes, not the rows, so the Row pointer stays good across it.
// Resync runs last, when the new order is in force.
void MemTable::ReorderKeepingRow() {
  Row* keep = where_ == Where::OnRow ? cur_ : nullptr;
  RebuildIndexes();
  if (keep) {
    cur_ = keep;
    where_ = Where::OnRow;
  }
  Resync();
}

// An index name and a field list exclude each other, so setting one clears the other. On a closed
// table the choice is only kept, and InternalAfterFieldsBound applies it. A range is cancelled
// because its bounds are compared by the fields of the old index.
void MemTable::SetIndexName(const std::string& name) {
  if (Active()) CheckBrowseMode();
  indexName_ = name;
  indexFieldNames_.clear();
  if (!Active()) return;
  if (RangeApplied()) CancelRange();
  ReorderKeepingRow();
}

void MemTable::SetIndexFieldNames(const std::string& fields) {
  if (Active()) CheckBrowseMode();
  indexFieldNames_ = fields;
  indexName_.clear();
  if (!Active()) return;
  if (RangeApplied()) CancelRange();
  ReorderKeepingRow();
}

std::vector<Field*> MemTable::GetIndexFields() {
  std::vector<Field*> out;
  if (!active_) return out;
  for (std::size_t n : active_->FieldNos)
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields(i).FieldNo() == static_cast<int>(n) + 1) out.push_back(&Fields(i));
  return out;
}

// ---------------------------------------------------------------- opening

void MemTable::InternalOpen() {
  if (GetFieldDefs().Empty())
    throw EDatabaseError("Faltan las definiciones de los campos de la tabla.");
  ClearRows();
  probe_ = std::make_unique<ValueRecordBuffer>(static_cast<std::size_t>(GetFieldDefs().Count()));
}

void MemTable::InternalAfterFieldsBound() {
  RebuildIndexes();
}

void MemTable::InternalClose() {
  ClearRows();
  indexes_.clear();
  adHoc_.reset();
  active_ = nullptr;
  filterExpr_.reset();
  rangeStart_.reset();
  rangeEnd_.reset();
}

// The sets are emptied before rows_ frees the rows they point at. lastId_ is left alone, so later
// rows do not take the ids of old ones and an old bookmark finds nothing.
void MemTable::ClearRows() {
  for (auto& i : indexes_) i->Rows.clear();
  if (adHoc_) adHoc_->Rows.clear();
  // clear() would keep the bucket array sized for the most rows the table ever held (8 bytes a
  // row and more) for as long as the table lives, open or closed.
  decltype(rows_)().swap(rows_);
  head_ = tail_ = nullptr;
  cur_ = nullptr;
  where_ = Where::BOF;
  crackNext_ = 0;
  log_.clear();
  autoIncTop_.clear();
}

void MemTable::EmptyTable() {
  if (Active()) {
    CheckBrowseMode();
    ClearRows();
    Resync();
  }
}

std::unique_ptr<RecordBuffer> MemTable::AllocRecordBuffer() {
  return std::make_unique<ValueRecordBuffer>(static_cast<std::size_t>(GetFieldDefs().Count()));
}

Value MemTable::GetFieldData(const RecordBuffer& row, const Field& field) const {
  const auto& v = static_cast<const ValueRecordBuffer&>(row).Values;
  auto n = static_cast<std::size_t>(field.FieldNo() - 1);
  return n < v.size() ? v[n] : Value();
}

void MemTable::SetFieldData(RecordBuffer& row, const Field& field, const Value& value) {
  auto& v = static_cast<ValueRecordBuffer&>(row).Values;
  auto n = static_cast<std::size_t>(field.FieldNo() - 1);
  if (n < v.size()) v[n] = value;
}

// ---------------------------------------------------------------- cursor

MemTable::Row* MemTable::FindRow(std::int64_t id) const {
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second.get();
}

// Gives the first row at or after the range start, which can already lie beyond the range end, so
// callers test InRange. Without an index the range plays no part.
MemTable::Row* MemTable::FirstIn() const {
  if (!active_) return head_;
  auto& set = active_->Rows;
  auto it = rangeStart_ ? set.lower_bound(Index::Key{&rangeStart_->Values, rangeStartCount_, false})
                        : set.begin();
  return it == set.end() ? nullptr : *it;
}

MemTable::Row* MemTable::LastIn() const {
  if (!active_) return tail_;
  auto& set = active_->Rows;
  // The probe sorts after the rows sharing its prefix, so the row before the place found is the
  // last one not beyond the range end.
  auto it =
      rangeEnd_ ? set.upper_bound(Index::Key{&rangeEnd_->Values, rangeEndCount_, true}) : set.end();
  return it == set.begin() ? nullptr : *std::prev(it);
}

MemTable::Row* MemTable::NextIn(Row* row) const {
  if (!active_) return row->Next;
  // The set finds the row by its values and id, so this works only while the row still has the
  // values it was inserted with.
  auto it = active_->Rows.find(row);
  if (it == active_->Rows.end() || ++it == active_->Rows.end()) return nullptr;
  return *it;
}

MemTable::Row* MemTable::PriorIn(Row* row) const {
  if (!active_) return row->Prev;
  auto it = active_->Rows.find(row);
  if (it == active_->Rows.end() || it == active_->Rows.begin()) return nullptr;
  return *std::prev(it);
}

bool MemTable::InRange(const Row& row) const {
  if (!active_) return true;
  if (rangeStart_ && active_->Compare(row.Values, rangeStart_->Values, rangeStartCount_) < 0)
    return false;
  if (rangeEnd_ && active_->Compare(row.Values, rangeEnd_->Values, rangeEndCount_) > 0)
    return false;
  return true;
}

// Tests the range first, then the filter text, and last the handler, which needs a buffer with
// calculated fields. probe_ is reused from row to row, so the CalcValues of the previous row are
// cleared before calculating.
bool MemTable::Visible(Row& row) {
  if (!InRange(row)) return false;
  if (!FiltersActive()) return true;
  if (filterExpr_ && !filterExpr_->Accepts(row.Values)) return false;
  if (!HasOnFilterRecord()) return true;
  probe_->Values = row.Values;
  probe_->CalcValues.clear();
  CalculateFields(*probe_);
  return FilterAccepts(*probe_);
}

void MemTable::ReadRow(const Row& row, RecordBuffer& buffer) const {
  static_cast<ValueRecordBuffer&>(buffer).Values = row.Values;
  buffer.RowBookmark = MakeBookmark(row.Id);
  buffer.RecNo = -1;
}

void MemTable::InternalFirst() {
  where_ = Where::BOF;
  cur_ = nullptr;
}

void MemTable::InternalLast() {
  where_ = Where::EOF_;
  cur_ = nullptr;
}

// where_ says where the cursor stands between calls: before the first row, on cur_, past the last,
// or in the gap a delete left. A move starts there, passes over hidden rows and stops at the first
// row outside the range, since in index order nothing behind it can be inside. A move that finds
// nothing parks the cursor at that end.
GetResult MemTable::GetRecord(RecordBuffer& buffer, GetMode mode) {
  Row* r = nullptr;
  switch (mode) {
    case GetMode::Current:
      if (where_ != Where::OnRow || !cur_ || !Visible(*cur_)) return GetResult::EOF_;
      ReadRow(*cur_, buffer);
      return GetResult::OK;
    case GetMode::Next:
      switch (where_) {
        case Where::BOF:
          r = FirstIn();
          break;
        case Where::OnRow:
          r = NextIn(cur_);
          break;
        case Where::Crack:
          // The successor of the deleted row takes its place, so Next must return it and not the
          // one after it.
          r = crackNext_ ? FindRow(crackNext_) : nullptr;
          break;
        case Where::EOF_:
          r = nullptr;
          break;
      }
      while (r && InRange(*r) && !Visible(*r)) r = NextIn(r);
      if (!r || !InRange(*r)) {
        where_ = Where::EOF_;
        cur_ = nullptr;
        return GetResult::EOF_;
      }
      break;
    case GetMode::Prior:
      switch (where_) {
        case Where::BOF:
          r = nullptr;
          break;
        case Where::OnRow:
          r = PriorIn(cur_);
          break;
        case Where::Crack: {
          Row* after = crackNext_ ? FindRow(crackNext_) : nullptr;
          // Without a successor the deleted row was the last in the order, so the row before the
          // gap is the present last one.
          r = after ? PriorIn(after) : LastIn();
          break;
        }
        case Where::EOF_:
          r = LastIn();
          break;
      }
      while (r && InRange(*r) && !Visible(*r)) r = PriorIn(r);
      if (!r || !InRange(*r)) {
        where_ = Where::BOF;
        cur_ = nullptr;
        return GetResult::BOF;
      }
      break;
  }
  where_ = Where::OnRow;
  cur_ = r;
  ReadRow(*r, buffer);
  return GetResult::OK;
}

// Does not ask whether the row is visible; InternalBookmarkValid does. After going to a hidden
// row, GetRecord with Current gives EOF_.
bool MemTable::InternalGotoBookmark(const Bookmark& bookmark) {
  Row* r = FindRow(BookmarkId(bookmark));
  if (!r) return false;
  cur_ = r;
  where_ = Where::OnRow;
  return true;
}

bool MemTable::InternalBookmarkValid(const Bookmark& bookmark) {
  Row* r = FindRow(BookmarkId(bookmark));
  return r && Visible(*r);
}

int MemTable::InternalCompareBookmarks(const Bookmark& a, const Bookmark& b) {
  Row* ra = FindRow(BookmarkId(a));
  Row* rb = FindRow(BookmarkId(b));
  if (ra == rb) return 0;
  if (!ra || !rb) return ra ? -1 : 1;
  if (active_) return active_->Rows.key_comp()(ra, rb) ? -1 : 1;
  for (Row* r = ra; r; r = r->Next)
    if (r == rb) return -1;
  return 1;
}

int MemTable::GetRecordCount() {
  if (!FiltersActive() && !rangeStart_ && !rangeEnd_) return static_cast<int>(rows_.size());
  int n = 0;
  for (Row* r = FirstIn(); r && InRange(*r); r = NextIn(r))
    if (Visible(*r)) ++n;
  return n;
}

// Numbers count the visible rows from 1 in the current order; 0 or a number past the count leaves
// the cursor at the end.
void MemTable::InternalSetRecNo(int recNo) {
  int n = 0;
  for (Row* r = FirstIn(); r && InRange(*r); r = NextIn(r))
    if (Visible(*r) && ++n == recNo) {
      cur_ = r;
      where_ = Where::OnRow;
      return;
    }
  where_ = Where::EOF_;
  cur_ = nullptr;
}

int MemTable::InternalGetRecNo(const RecordBuffer& buffer) {
  Row* target = FindRow(BookmarkId(buffer.RowBookmark));
  int n = 0;
  for (Row* r = FirstIn(); r && InRange(*r); r = NextIn(r))
    if (Visible(*r)) {
      ++n;
      if (r == target) return n;
    }
  return -1;
}

// ---------------------------------------------------------------- changes

void MemTable::CheckUnique(const Row& row, const std::vector<Value>& values) {
  // The probe covers all index fields, so lower_bound lands on the first row with the same key if
  // there is one. The row itself is passed over, which lets an edit keep its own key. Callers
  // check before storing values or linking the row, so a violation leaves the table's rows and
  // indexes as they were.
  for (auto& index : indexes_) {
    if (!index->Def.Options.Unique) continue;
    int n = static_cast<int>(index->FieldNos.size());
    auto it = index->Rows.lower_bound(Index::Key{&values, n, false});
    for (; it != index->Rows.end() && index->Compare((*it)->Values, values, n) == 0; ++it)
      if (*it != &row) KeyViolation();
  }
}

// A row has at most one entry, which sums up its changes. Insert then edit stays Inserted;
// repeated edits stay Modified with the values from before the first; edit then delete becomes
// Deleted, still with those first values; insert then delete leaves no entry. The sequence number
// stays that of the first change. oldValues is read only for Modified and may be null otherwise.
void MemTable::LogChange(Row& row, ChangeKind kind, const std::vector<Value>* oldValues) {
  if (!logChanges_) return;
  auto it = log_.find(row.Id);
  if (kind == ChangeKind::Inserted) {
    log_[row.Id] = LogEntry{++logSeq_, ChangeKind::Inserted, {}};
  } else if (kind == ChangeKind::Modified) {
    if (it == log_.end()) log_[row.Id] = LogEntry{++logSeq_, ChangeKind::Modified, *oldValues};
  } else if (it == log_.end()) {
    log_[row.Id] = LogEntry{++logSeq_, ChangeKind::Deleted, row.Values};
  } else if (it->second.Kind == ChangeKind::Inserted) {
    log_.erase(it);
  } else {
    it->second.Kind = ChangeKind::Deleted;
  }
}

std::vector<std::size_t> MemTable::AutoIncFields() {
  std::vector<std::size_t> out;
  for (int i = 0; i < GetFieldDefs().Count(); ++i)
    if (GetFieldDefs()[i].DataType == FieldType::AutoInc)
      out.push_back(static_cast<std::size_t>(i));
  if (!out.empty() && autoIncTop_.size() <= out.back()) autoIncTop_.resize(out.back() + 1, 0);
  return out;
}

// Explicit numbers raise the top but never lower it: after 7 and then 3 the next number is 8.
void MemTable::NoteAutoInc(const std::vector<Value>& values) {
  for (std::size_t n : AutoIncFields())
    if (!values[n].IsNull()) autoIncTop_[n] = std::max(autoIncTop_[n], values[n].ToInt64());
}

void MemTable::InternalPost(RecordBuffer& buffer, bool inserting) {
  auto& b = static_cast<ValueRecordBuffer&>(buffer);
  // Works on a copy, so a refused post leaves the buffer's values as they were. A number taken for
  // it stays used, since the top is raised before CheckUnique runs.
  std::vector<Value> values = b.Values;
  // Auto-increment fields left empty take the next number after the largest one given so far.
  for (std::size_t n : AutoIncFields())
    if (inserting && values[n].IsNull()) values[n] = Value(autoIncTop_[n] + 1);
  NoteAutoInc(values);
  Row* row;
  if (inserting) {
    auto fresh = std::make_unique<Row>();
    fresh->Id = ++lastId_;
    fresh->Values = std::move(values);
    CheckUnique(*fresh, fresh->Values);
    row = fresh.get();
    Row* before =
        (!b.Append && !b.InsertBefore.empty()) ? FindRow(BookmarkId(b.InsertBefore)) : nullptr;
    if (before) {
      row->Next = before;
      row->Prev = before->Prev;
      (before->Prev ? before->Prev->Next : head_) = row;
      before->Prev = row;
    } else {
      row->Prev = tail_;
      (tail_ ? tail_->Next : head_) = row;
      tail_ = row;
    }
    rows_.emplace(row->Id, std::move(fresh));
    for (auto& i : indexes_) i->Rows.insert(row);
    if (adHoc_) adHoc_->Rows.insert(row);
    LogChange(*row, ChangeKind::Inserted, nullptr);
  } else {
    row = FindRow(BookmarkId(b.RowBookmark));
    if (!row) NoRecord();
    CheckUnique(*row, values);
    // The sets find a row by its values, so it must leave them while it still has the old ones;
    // after the change, erase could miss it and leave it standing out of order.
    for (auto& i : indexes_) i->Rows.erase(row);
    if (adHoc_) adHoc_->Rows.erase(row);
    std::vector<Value> old = std::move(row->Values);
    row->Values = std::move(values);
    for (auto& i : indexes_) i->Rows.insert(row);
    if (adHoc_) adHoc_->Rows.insert(row);
    LogChange(*row, ChangeKind::Modified, &old);
  }
  cur_ = row;
  where_ = Where::OnRow;
}

void MemTable::InternalDelete() {
  if (where_ != Where::OnRow || !cur_) NoRecord();
  Row* row = cur_;
  // The successor is looked up while the row is still linked and indexed. It may be hidden or out
  // of range; GetRecord sorts that out on the next move.
  Row* after = NextIn(row);
  LogChange(*row, ChangeKind::Deleted, nullptr);
  for (auto& i : indexes_) i->Rows.erase(row);
  if (adHoc_) adHoc_->Rows.erase(row);
  (row->Prev ? row->Prev->Next : head_) = row->Next;
  (row->Next ? row->Next->Prev : tail_) = row->Prev;
  crackNext_ = after ? after->Id : 0;
  where_ = Where::Crack;
  cur_ = nullptr;
  // Frees the row, so it comes after the log, the indexes and the chain have finished with it.
  rows_.erase(row->Id);
}

// ---------------------------------------------------------------- filters, locate, keys

void MemTable::FilterChanged() {
  // MemFilter keeps a copy of the options and field positions from the definitions, so a change in
  // either needs a new one. An empty text leaves no expression, and ExpressionAccepts then passes
  // each row.
  filterExpr_.reset();
  if (!Filter().empty())
    filterExpr_ = std::make_unique<MemFilter>(Filter(), GetFieldDefs(), GetFilterOptions());
}

bool MemTable::ExpressionAccepts(RecordBuffer& row) {
  return !filterExpr_ || filterExpr_->Accepts(static_cast<ValueRecordBuffer&>(row).Values);
}

bool MemTable::LocateRecord(const std::vector<Field*>& keyFields, const std::vector<Value>& values,
                            LocateOptions options, RecordBuffer& found) {
  // When the active index's leading fields are the key fields (with the case rule asked), the
  // first match in the dataset's order is found directly; partial keys and other orders scan,
  // so the row found is always the first match in the current order.
  Index* fit = nullptr;
  if (!options.PartialKey) {
    auto fits = [&](Index& idx) {
      // The key fields must be the index's leading ones in the same order: an index on A and B
      // serves a search for A, or for A and B, but not for B.
      if (idx.FieldNos.size() < keyFields.size() || idx.Def.Options.Descending) return false;
      bool anyText = false;
      for (std::size_t i = 0; i < keyFields.size(); ++i) {
        if (idx.FieldNos[i] + 1 != static_cast<std::size_t>(keyFields[i]->FieldNo())) return false;
        anyText = anyText || IsStringType(keyFields[i]->DataType());
      }
      return !anyText || idx.Def.Options.CaseInsensitive == options.CaseInsensitive;
    };
    if (active_ && fits(*active_)) fit = active_;
  }
  if (!fit) {
    // Data fields are compared on the stored rows without reading each into a buffer.
    for (Field* f : keyFields)
      if (f->FieldNo() <= 0 || f->Kind() != FieldKind::Data)
        return DataSet::LocateRecord(keyFields, values, options, found);
    for (Row* r = FirstIn(); r && InRange(*r); r = NextIn(r)) {
      bool match = true;
      for (std::size_t i = 0; i < keyFields.size() && match; ++i)
        match = ValueMatches(*keyFields[i],
                             r->Values[static_cast<std::size_t>(keyFields[i]->FieldNo() - 1)],
                             values[i], options);
      if (!match || !Visible(*r)) continue;
      cur_ = r;
      where_ = Where::OnRow;
      ReadRow(*r, found);
      CalculateFields(found);
      return true;
    }
    return false;
  }
  // The probe is as wide as a row because Compare reads it by field position; only the key places
  // are filled and only n fields are compared.
  std::vector<Value> key(static_cast<std::size_t>(GetFieldDefs().Count()));
  for (std::size_t i = 0; i < keyFields.size(); ++i) {
    if (values[i].IsNull()) {
      key[fit->FieldNos[i]] = Value();
      continue;
    }
    key[fit->FieldNos[i]] =
        CoerceValue(keyFields[i]->DataType(), 0, values[i], keyFields[i]->FieldName());
  }
  int n = static_cast<int>(keyFields.size());
  for (auto it = fit->Rows.lower_bound(Index::Key{&key, n, false});
       it != fit->Rows.end() && fit->Compare((*it)->Values, key, n) == 0; ++it) {
    if (!Visible(**it)) continue;
    cur_ = *it;
    where_ = Where::OnRow;
    ReadRow(**it, found);
    CalculateFields(found);
    return true;
  }
  // A search that fails leaves the cursor where it was, whereas InternalGotoKey moves it to the
  // end.
  return false;
}

void MemTable::InternalSetRange(const RecordBuffer* start, int startCount, const RecordBuffer* end,
                                int endCount) {
  auto copy = [](const RecordBuffer* b) {
    return b ? std::make_unique<ValueRecordBuffer>(static_cast<const ValueRecordBuffer&>(*b))
             : nullptr;
  };
  rangeStart_ = copy(start);
  rangeEnd_ = copy(end);
  rangeStartCount_ = startCount;
  rangeEndCount_ = endCount;
}

void MemTable::InternalCancelRange() {
  rangeStart_.reset();
  rangeEnd_.reset();
}

bool MemTable::InternalGotoKey(const RecordBuffer& key, int fieldCount, bool nearest) {
  if (!active_) return false;
  const auto& values = static_cast<const ValueRecordBuffer&>(key).Values;
  for (auto it = active_->Rows.lower_bound(Index::Key{&values, fieldCount, false});
       it != active_->Rows.end() && InRange(**it); ++it) {
    if (!Visible(**it)) continue;
    // Rows come in key order, so once a visible one has another key no exact match can follow.
    // With keys 10, 20, 30 and a search for 15, nearest lands on 20 while an exact search ends
    // here.
    if (!nearest && active_->Compare((*it)->Values, values, fieldCount) != 0) break;
    cur_ = *it;
    where_ = Where::OnRow;
    return true;
  }
  where_ = Where::EOF_;
  cur_ = nullptr;
  return false;
}

// ---------------------------------------------------------------- copies and the log

void MemTable::LoadFromDataSet(DataSet& source, bool copyStructure) {
  source.CheckActive();
  if (!Active()) {
    if (copyStructure || GetFieldDefs().Empty()) {
      GetFieldDefs().Clear();
      for (int i = 0; i < source.FieldCount(); ++i) {
        Field& f = source.Fields(i);
        if (f.Kind() != FieldKind::Data) continue;
        FieldDef& d = GetFieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
        d.Precision = f.Precision();
      }
    }
    Open();
  }
  CheckBrowseMode();
  // Pairs of this table's field and the source's field of the same name.
  std::vector<std::pair<Field*, Field*>> pairs;
  for (int i = 0; i < FieldCount(); ++i) {
    Field& mine = Fields(i);
    if (mine.Kind() != FieldKind::Data) continue;
    if (Field* theirs = source.FindField(mine.FieldName())) pairs.emplace_back(&mine, theirs);
  }
  source.DisableControls();
  DisableControls();
  Bookmark back = source.GetBookmark();
  try {
    for (source.First(); !source.Eof(); source.Next()) {
      Append();
      for (auto& [mine, theirs] : pairs) mine->SetValue(theirs->GetValue());
      Post();
    }
  } catch (...) {
    // Only the row being filled is given up; rows posted before it stay in the table.
    if (State() == DataSetState::Insert) Cancel();
    if (!back.empty() && source.BookmarkValid(back)) source.GotoBookmark(back);
    EnableControls();
    source.EnableControls();
    throw;
  }
  if (!back.empty() && source.BookmarkValid(back)) source.GotoBookmark(back);
  EnableControls();
  source.EnableControls();
  First();
}

// Gives the rows in the active order, whatever the range and filter hide, with status 0 for no log
// entry, 1 for modified and 2 for inserted. Deleted rows are found only in the log. The pointers
// lead into the table's own rows, so they must be used before those rows change or go.
std::vector<std::pair<std::uint8_t, const std::vector<Value>*>> MemTable::AllRows() const {
  std::vector<std::pair<std::uint8_t, const std::vector<Value>*>> out;
  auto add = [&](const Row* r) {
    auto it = log_.find(r->Id);
    std::uint8_t status = it == log_.end() ? 0 : it->second.Kind == ChangeKind::Inserted ? 2 : 1;
    out.emplace_back(status, &r->Values);
  };
  if (active_)
    for (const Row* r : active_->Rows) add(r);
  else
    for (const Row* r = head_; r; r = r->Next) add(r);
  return out;
}

// Unlike InternalPost this writes no log entry, fills no empty auto-increment field and leaves the
// cursor alone. Numbers already in the row still raise the top for later posts.
void MemTable::AppendStoredRow(std::vector<Value> values) {
  auto fresh = std::make_unique<Row>();
  fresh->Id = ++lastId_;
  fresh->Values = std::move(values);
  CheckUnique(*fresh, fresh->Values);
  NoteAutoInc(fresh->Values);
  Row* row = fresh.get();
  row->Prev = tail_;
  (tail_ ? tail_->Next : head_) = row;
  tail_ = row;
  rows_.emplace(row->Id, std::move(fresh));
  for (auto& i : indexes_) i->Rows.insert(row);
  if (adHoc_) adHoc_->Rows.insert(row);
}

// The row keeps its id and its place in the chain, so its bookmarks stay good. The change is not
// logged.
void MemTable::ReplaceStoredRow(const Bookmark& bookmark, std::vector<Value> values) {
  Row* row = FindRow(BookmarkId(bookmark));
  if (!row) NoRecord();
  CheckUnique(*row, values);
  for (auto& i : indexes_) i->Rows.erase(row);
  if (adHoc_) adHoc_->Rows.erase(row);
  row->Values = std::move(values);
  NoteAutoInc(row->Values);
  for (auto& i : indexes_) i->Rows.insert(row);
  if (adHoc_) adHoc_->Rows.insert(row);
}

void MemTable::StoreRows(std::vector<std::vector<Value>> rows) {
  CheckBrowseMode();
  try {
    for (auto& values : rows) AppendStoredRow(std::move(values));
  } catch (...) {
    // A refused row empties the whole table, rows from before the call included, so a partly
    // stored set does not remain.
    ClearRows();
    Resync();
    throw;
  }
  Resync();
}

std::vector<ChangeRecord> MemTable::GetChanges() const {
  std::vector<std::pair<std::uint64_t, ChangeRecord>> ordered;
  for (const auto& [id, e] : log_) {
    ChangeRecord c{e.Kind, e.OldValues, {}, MakeBookmark(id)};
    if (e.Kind != ChangeKind::Deleted)
      if (Row* r = FindRow(id)) c.NewValues = r->Values;
    ordered.emplace_back(e.Seq, std::move(c));
  }
  // Seq puts the rows in the order of their first change: a row edited first and deleted last
  // still comes first.
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ChangeRecord> out;
  for (auto& [seq, c] : ordered) out.push_back(std::move(c));
  return out;
}

bool MemTable::CurrentChange(ChangeKind& kind) {
  Bookmark b = GetBookmark();
  auto it = log_.find(BookmarkId(b));
  // Without an entry kind is left as the caller had it.
  if (b.empty() || it == log_.end()) return false;
  kind = it->second.Kind;
  return true;
}

}  // namespace platform
