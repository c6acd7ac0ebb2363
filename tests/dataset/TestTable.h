// A small in-memory dataset used to drive the dataset layer in the tests: rows of values in
// insertion order, an optional order by index fields (which also gives keys and ranges), the
// callback filter, and a crack-aware cursor over the visible rows.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"

namespace testing_support {

using platform::Bookmark;
using platform::Field;
using platform::GetMode;
using platform::GetResult;
using platform::RecordBuffer;
using platform::Value;
using platform::ValueRecordBuffer;

// The base class drives this table through the protected overrides. Rebuild turns Rows into view_,
// the ids of the visible rows in order, and the cursor is a position in view_ plus a flag telling
// whether it stands on a row or on a crack beside one.
class TestTable : public platform::DataSet {
 public:
  // Id identifies the row for good and its text is the bookmark, so bookmarks survive sorting,
  // filtering and insertions.
  struct Row {
    int Id;
    std::vector<Value> Values;
  };

  // Rows given before or after opening (Reload after changing them while open).
  std::vector<Row> Rows;
  int NextId = 1;
  bool ReadOnlySource = false;
  int EditCalls = 0, CancelCalls = 0;

  // Only Rows changes here. An open table shows the new row after the next Rebuild.
  void AddRow(std::vector<Value> values) { Rows.push_back(Row{NextId++, std::move(values)}); }
  void SetIndexFieldNames(const std::string& names) {
    indexFieldNames_ = names;
    if (Active()) {
      Rebuild();
      First();
    }
  }

 protected:
  // The rows are read when the base asks for the filters (FilterChanged), after the fields
  // are bound.
  void InternalOpen() override {
    pos_ = 0;
    onRow_ = false;
  }
  // The range goes with the rows, as an engine cursor's goes when it is closed.
  void InternalClose() override {
    view_.clear();
    rangeStart_.reset();
    rangeEnd_.reset();
  }
  void InternalInitFieldDefs() override {}

  std::unique_ptr<RecordBuffer> AllocRecordBuffer() override {
    return std::make_unique<ValueRecordBuffer>(static_cast<std::size_t>(GetFieldDefs().Count()));
  }

  // Leaves the cursor on the crack before the first row, so the following Next reads position 0.
  void InternalFirst() override {
    Rebuild();
    pos_ = 0;
    onRow_ = false;
  }
  // With five rows the cursor goes to position 5, and the following Prior reads position 4.
  void InternalLast() override {
    Rebuild();
    pos_ = static_cast<int>(view_.size());
    onRow_ = false;
  }

  GetResult GetRecord(RecordBuffer& row, GetMode mode) override {
    int target = pos_;
    // From a crack, Next reads the row at pos_ itself, and only from a row does it advance. This
    // serves both the start of the table and the gap left by a deletion.
    if (mode == GetMode::Next) target = onRow_ ? pos_ + 1 : pos_;
    if (mode == GetMode::Prior) target = pos_ - 1;
    if (mode == GetMode::Current && !onRow_) return GetResult::EOF_;
    // Running off either end parks the cursor on that crack, so a move in the other direction
    // reads the edge row again.
    if (target < 0) {
      pos_ = 0;
      onRow_ = false;
      return GetResult::BOF;
    }
    if (target >= static_cast<int>(view_.size())) {
      pos_ = static_cast<int>(view_.size());
      onRow_ = false;
      return GetResult::EOF_;
    }
    pos_ = target;
    onRow_ = true;
    const Row& r = *FindRow(view_[static_cast<std::size_t>(pos_)]);
    auto& b = static_cast<ValueRecordBuffer&>(row);
    // The buffer gets a copy, so edits leave Rows alone until InternalPost. RecNo counts visible
    // rows from 1.
    b.Values = r.Values;
    b.RowBookmark = std::to_string(r.Id);
    b.RecNo = pos_ + 1;
    return GetResult::OK;
  }

  bool InternalGotoBookmark(const Bookmark& bm) override {
    if (bm.empty()) return false;
    int id = std::stoi(bm);
    auto it = std::find(view_.begin(), view_.end(), id);
    // A row hidden by the filter or range counts as not found, and the cursor stays where it was.
    if (it == view_.end()) return false;
    pos_ = static_cast<int>(it - view_.begin());
    onRow_ = true;
    return true;
  }
  // Expects a bookmark that is not empty, because stoi throws on empty text.
  bool InternalBookmarkValid(const Bookmark& bm) override {
    return std::find(view_.begin(), view_.end(), std::stoi(bm)) != view_.end();
  }
  // Order is that of the visible rows. A bookmark that is not visible compares as after all of
  // them.
  int InternalCompareBookmarks(const Bookmark& a, const Bookmark& b) override {
    auto ia = std::find(view_.begin(), view_.end(), std::stoi(a));
    auto ib = std::find(view_.begin(), view_.end(), std::stoi(b));
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
  }
  int GetRecordCount() override { return static_cast<int>(view_.size()); }

  Value GetFieldData(const RecordBuffer& row, const Field& field) const override {
    // FieldNo counts from 1 and Values from 0. With at(), a field without a slot throws instead of
    // reading past the end.
    return static_cast<const ValueRecordBuffer&>(row).Values.at(
        static_cast<std::size_t>(field.FieldNo() - 1));
  }
  void SetFieldData(RecordBuffer& row, const Field& field, const Value& value) override {
    static_cast<ValueRecordBuffer&>(row).Values.at(static_cast<std::size_t>(field.FieldNo() - 1)) =
        value;
  }

  bool InternalCanModify() const override { return !ReadOnlySource; }
  void InternalEdit(RecordBuffer&) override { ++EditCalls; }
  void InternalCancel(bool wasEditing) override {
    if (wasEditing) ++CancelCalls;
  }
  void InternalPost(RecordBuffer& row, bool inserting) override {
    auto& b = static_cast<ValueRecordBuffer&>(row);
    int id;
    if (inserting) {
      id = NextId++;
      auto at = Rows.end();
      // An appended row goes to the end of Rows, and so does one with no row to stand before or
      // whose neighbour is gone. With InsertBefore "3" it goes in front of the row with Id 3.
      if (!b.Append && !b.InsertBefore.empty()) {
        int before = std::stoi(b.InsertBefore);
        at = std::find_if(Rows.begin(), Rows.end(), [&](const Row& r) { return r.Id == before; });
      }
      Rows.insert(at, Row{id, b.Values});
    } else {
      id = std::stoi(b.RowBookmark);
      FindRow(id)->Values = b.Values;
    }
    Rebuild();
    // The posted row may fall outside the filter or range. The cursor then stands on no row.
    if (!InternalGotoBookmark(std::to_string(id))) onRow_ = false;
  }
  void InternalDelete() override {
    int id = view_.at(static_cast<std::size_t>(pos_));
    Rows.erase(std::find_if(Rows.begin(), Rows.end(), [&](const Row& r) { return r.Id == id; }));
    // The deleted id is gone, so pos_ keeps its index, which now belongs to the following row.
    // Deleting position 1 of five makes Next read the old position 2. Deleting position 4 leaves
    // the cursor at the end.
    Rebuild();
    onRow_ = false;
  }

  void FilterChanged() override { Rebuild(); }

  std::vector<Field*> GetIndexFields() override {
    return indexFieldNames_.empty() ? std::vector<Field*>{} : GetFieldList(indexFieldNames_);
  }
  void InternalSetRange(const RecordBuffer* start, int startCount, const RecordBuffer* end,
                        int endCount) override {
    // The range keeps copies of its own, so later changes to the caller's key buffers do not move
    // the limits. A null end leaves that side open.
    rangeStart_ = start ? start->Clone() : nullptr;
    rangeEnd_ = end ? end->Clone() : nullptr;
    startCount_ = startCount;
    endCount_ = endCount;
    Rebuild();
  }
  void InternalCancelRange() override {
    rangeStart_.reset();
    rangeEnd_.reset();
    Rebuild();
  }
  bool InternalGotoKey(const RecordBuffer& key, int fieldCount, bool nearest) override {
    for (std::size_t i = 0; i < view_.size(); ++i) {
      int c = CompareKey(FindRow(view_[i])->Values, key, fieldCount);
      // Relies on view_ being sorted by the index, so the first key not below the wanted one is
      // the nearest. An exact search that fails still leaves the cursor on that row.
      if (c >= 0) {
        pos_ = static_cast<int>(i);
        onRow_ = true;
        return nearest || c == 0;
      }
    }
    // Every key is smaller, so even a nearest search returns false, with the cursor at the end.
    pos_ = static_cast<int>(view_.size());
    onRow_ = false;
    return false;
  }

 private:
  // The pointer leads into Rows and is good only until rows are added or removed.
  Row* FindRow(int id) {
    for (Row& r : Rows)
      if (r.Id == id) return &r;
    throw platform::EDatabaseError("row vanished");
  }
  const Row* FindRow(int id) const { return const_cast<TestTable*>(this)->FindRow(id); }

  // Compares the first count index fields and stops at the first difference. A key with fewer
  // fields thus equals each row that shares its leading values.
  int CompareKey(const std::vector<Value>& values, const RecordBuffer& key, int count) {
    std::vector<Field*> idx = GetIndexFields();
    const auto& k = static_cast<const ValueRecordBuffer&>(key).Values;
    for (int i = 0; i < count && static_cast<std::size_t>(i) < idx.size(); ++i) {
      auto n = static_cast<std::size_t>(idx[static_cast<std::size_t>(i)]->FieldNo() - 1);
      int c = platform::CompareValues(values[n], k[n]);
      if (c != 0) return c;
    }
    return 0;
  }

  void Rebuild() {
    // The current row is remembered by id, since its position may change once rows are filtered
    // and sorted again.
    int current = (onRow_ && pos_ < static_cast<int>(view_.size()))
                      ? view_[static_cast<std::size_t>(pos_)]
                      : -1;
    view_.clear();
    std::vector<Field*> idx = GetIndexFields();
    for (Row& r : Rows) {
      // Only rows strictly outside are skipped, so rows equal to a limit stay in the range.
      if (rangeStart_ && CompareKey(r.Values, *rangeStart_, startCount_) < 0) continue;
      if (rangeEnd_ && CompareKey(r.Values, *rangeEnd_, endCount_) > 0) continue;
      if (FiltersActive()) {
        // The filters get a separate buffer, so testing a row leaves the current record untouched.
        ValueRecordBuffer probe(r.Values.size());
        probe.Values = r.Values;
        if (!RecordPassesFilters(probe)) continue;
      }
      view_.push_back(r.Id);
    }
    // The sort is stable, so rows with equal keys keep their insertion order. Without an index the
    // order of Rows stands.
    if (!idx.empty())
      std::stable_sort(view_.begin(), view_.end(), [&](int a, int b) {
        const auto& va = FindRow(a)->Values;
        const auto& vb = FindRow(b)->Values;
        for (Field* f : idx) {
          auto n = static_cast<std::size_t>(f->FieldNo() - 1);
          int c = platform::CompareValues(va[n], vb[n]);
          if (c != 0) return c < 0;
        }
        return false;
      });
    auto it = std::find(view_.begin(), view_.end(), current);
    if (current >= 0 && it != view_.end()) {
      pos_ = static_cast<int>(it - view_.begin());
    } else {
      onRow_ = false;
      // The former row is no longer visible. The position is cut to the new size, so it can be at
      // most the crack after the last row.
      pos_ = std::min(pos_, static_cast<int>(view_.size()));
    }
  }

  std::string indexFieldNames_;
  std::vector<int> view_;
  int pos_ = 0;
  // When false, pos_ names the gap before that position, and no row is current.
  bool onRow_ = false;
  std::unique_ptr<RecordBuffer> rangeStart_, rangeEnd_;
  // How many leading index fields of each range end take part in the comparison.
  int startCount_ = 0, endCount_ = 0;
};

}  // namespace testing_support
