// Grid columns: attributes fall back to the column's field, and every change is announced.
#include "platform/ui/GridColumns.h"

#include <algorithm>

#include "platform/dataset/DataSet.h"

namespace platform {

// ---------------------------------------------------------------- GridColumn

void GridColumn::SetFieldName(const std::string& name) {
  fieldName_ = name;
  Changed();
}

Field* GridColumn::GetField() const {
  DataSet* ds = owner_.dataSet_;
  // The field is looked up by name on each call and never kept, so a column holds no field pointer
  // that could outlive a closed dataset.
  if (!ds || !ds->Active() || fieldName_.empty()) return nullptr;
  return ds->FindField(fieldName_);
}

std::string GridColumn::TitleCaption() const {
  // Being set is what counts, not the content: an empty caption that was set still wins over the
  // field's DisplayName.
  if (caption_) return *caption_;
  if (Field* f = GetField()) return f->DisplayName();
  return fieldName_;
}

void GridColumn::SetTitleCaption(const std::string& caption) {
  caption_ = caption;
  Changed();
}

void GridColumn::SetTitleAlignment(Alignment a) {
  titleAlignment_ = a;
  Changed();
}

int GridColumn::Width() const {
  if (width_) return *width_;
  if (Field* f = GetField()) return f->DisplayWidth();
  return 10;
}

void GridColumn::SetWidth(int characters) {
  // A negative width is stored as 0, and 0 counts as set: Width then returns 0, not the field's
  // DisplayWidth.
  width_ = std::max(characters, 0);
  Changed();
}

void GridColumn::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

bool GridColumn::ReadOnly() const {
  if (ReadOnlyForEveryRow()) return true;
  Field* f = GetField();
  return f && f->ReadOnly();
}

bool GridColumn::ReadOnlyForEveryRow() const {
  if (readOnly_) return true;
  Field* f = GetField();
  return f && f->IsCalculated();
}

void GridColumn::SetPickList(std::vector<std::string> values) {
  pickList_ = std::move(values);
  Changed();
}

void GridColumn::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  Changed();
}

Alignment GridColumn::GetAlignment() const {
  if (alignment_) return *alignment_;
  if (Field* f = GetField()) return f->GetAlignment();
  return Alignment::Left;
}

void GridColumn::SetAlignment(Alignment a) {
  alignment_ = a;
  Changed();
}

int GridColumn::Index() const {
  for (int i = 0; i < owner_.Count(); ++i)
    if (&owner_.Items(i) == this) return i;
  return -1;
}

void GridColumn::SetCheckBox(const std::string& checked, const std::string& unchecked) {
  checkBox_ = true;
  checked_ = checked;
  unchecked_ = unchecked;
  Changed();
}

void GridColumn::Changed() {
  owner_.Changed();
}

// ---------------------------------------------------------------- GridColumns

void GridColumns::SetDataSet(DataSet* dataSet) {
  dataSet_ = dataSet;
  // RebuildColumns announces the change itself, so either branch raises one notice.
  if (state_ == State::Default)
    RebuildColumns();
  else
    Changed();
}

void GridColumns::SetState(State state) {
  if (state == state_) return;
  state_ = state;
  if (state_ == State::Default)
    RebuildColumns();
  else
    Changed();
}

GridColumn& GridColumns::Add(const std::string& fieldName) {
  // The state is written directly because SetState would raise a notice of its own, with the
  // collection half changed. With five default columns, the first Add leaves one column and raises
  // one OnChange.
  if (state_ == State::Default) {
    columns_.clear();
    state_ = State::Customized;
  }
  columns_.push_back(std::unique_ptr<GridColumn>(new GridColumn(*this)));
  columns_.back()->fieldName_ = fieldName;
  Changed();
  // The reference stays good while later Adds grow the vector, since the vector holds pointers and
  // the columns themselves do not move.
  return *columns_.back();
}

void GridColumns::Remove(GridColumn& column) {
  auto it = std::find_if(columns_.begin(), columns_.end(),
                         [&](const auto& c) { return c.get() == &column; });
  if (it == columns_.end()) return;
  // This destroys the column, so the caller's reference is dead from here on.
  columns_.erase(it);
  Changed();
}

void GridColumns::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto column = std::move(columns_[static_cast<std::size_t>(from)]);
  columns_.erase(columns_.begin() + from);
  // After the erase, `to` is the column's final position. With A B C D, Move(0, 2) leaves B C D
  // and inserts A at 2, giving B C A D; Move(0, 3) inserts at the end.
  columns_.insert(columns_.begin() + to, std::move(column));
  Changed();
}

void GridColumns::Clear() {
  columns_.clear();
  Changed();
}

void GridColumns::RebuildColumns() {
  if (state_ != State::Default) return;
  // Every column is destroyed even if the fields are the same, so pointers from VisibleColumns or
  // Items must not be kept across a rebuild.
  columns_.clear();
  if (dataSet_ && dataSet_->Active()) {
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
      Field& f = dataSet_->Fields(i);
      if (!f.Visible()) continue;
      columns_.push_back(std::unique_ptr<GridColumn>(new GridColumn(*this)));
      // Set directly, as SetFieldName would raise OnChange for each field while the list is still
      // incomplete.
      columns_.back()->fieldName_ = f.FieldName();
    }
  }
  Changed();
}

std::vector<GridColumn*> GridColumns::VisibleColumns() const {
  std::vector<GridColumn*> out;
  for (const auto& c : columns_)
    if (c->Visible()) out.push_back(c.get());
  return out;
}

void GridColumns::Changed() {
  if (OnChange) OnChange();
}

}  // namespace platform
