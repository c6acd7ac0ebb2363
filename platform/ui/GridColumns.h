// The columns of a data grid: which fields a grid (or a printout or an export of the grid) shows,
// in which order, under which title, how wide and how aligned.
//
// A column collection is in one of two states. Default: the columns mirror the dataset's
// visible fields, in field order, and are rebuilt whenever the fields change (RebuildColumns).
// Customized: the columns were added by the caller (Add) and stay as they are; a column whose
// field the dataset lacks shows nothing. Every attribute a column does not set is taken from
// its field: the title caption from the field's DisplayName, the width from its DisplayWidth,
// the alignment from its alignment, read-only from the field.
//
// Widths are in characters. The collection owns its columns; a column lives until it is removed
// or the collection is cleared or rebuilt. The dataset is borrowed (see SetDataSet).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/Field.h"

namespace platform {

class DataSet;
class GridColumns;

class GridColumn {
 public:
  GridColumn(const GridColumn&) = delete;
  GridColumn& operator=(const GridColumn&) = delete;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // The field of that name in the collection's dataset while it is open (nullptr otherwise).
  Field* GetField() const;

  // The title: the caption set, else the field's DisplayName, else the field name.
  std::string TitleCaption() const;
  void SetTitleCaption(const std::string& caption);
  Alignment TitleAlignment() const { return titleAlignment_; }
  void SetTitleAlignment(Alignment a);

  // Width in characters: the width set, else the field's DisplayWidth, else 10.
  int Width() const;
  void SetWidth(int characters);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Read-only when set so or when the field is.
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  // Read-only whatever the row: set so, or over a calculated field. A field's own read-only is
  // left out, since a form may switch it as the current row changes.
  bool ReadOnlyForEveryRow() const;
  // The alignment set, else the field's, else left.
  Alignment GetAlignment() const;
  void SetAlignment(Alignment a);
  // A check-box column shows its field as a box, ticked when the field's display text is
  // `checked`; ticking it writes `checked` into the field and clearing it `unchecked` (unless
  // the column is read-only).
  void SetCheckBox(const std::string& checked, const std::string& unchecked);
  bool IsCheckBox() const { return checkBox_; }
  const std::string& CheckedText() const { return checked_; }
  const std::string& UncheckedText() const { return unchecked_; }

  // The texts a cell of the column is chosen from in a drop-down list; none: the cell is typed.
  const std::vector<std::string>& PickList() const { return pickList_; }
  void SetPickList(std::vector<std::string> values);
  // Position in the collection.
  int Index() const;

 private:
  friend class GridColumns;
  explicit GridColumn(GridColumns& owner) : owner_(owner) {}
  void Changed();

  GridColumns& owner_;
  std::string fieldName_;
  std::optional<std::string> caption_;
  Alignment titleAlignment_ = Alignment::Left;
  std::optional<int> width_;
  bool visible_ = true;
  bool readOnly_ = false;
  std::optional<Alignment> alignment_;
  bool checkBox_ = false;
  std::string checked_;
  std::string unchecked_;
  std::vector<std::string> pickList_;
};

class GridColumns {
 public:
  enum class State { Default, Customized };

  GridColumns() = default;
  GridColumns(const GridColumns&) = delete;
  GridColumns& operator=(const GridColumns&) = delete;

  // The dataset whose fields the columns show; borrowed: the owner of the collection sets it
  // back to nullptr before the dataset goes. In the default state the columns are rebuilt.
  DataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(DataSet* dataSet);

  State GetState() const { return state_; }
  // Default: drops the columns and mirrors the fields again. Customized: keeps the columns.
  void SetState(State state);

  int Count() const { return static_cast<int>(columns_.size()); }
  GridColumn& Items(int index) const { return *columns_.at(static_cast<std::size_t>(index)); }
  GridColumn& operator[](int index) const { return Items(index); }
  // Adds a column at the end; the collection becomes customized (its default columns go).
  GridColumn& Add(const std::string& fieldName = {});
  void Remove(GridColumn& column);
  // Moves a column to another position.
  void Move(int from, int to);
  // Drops every column (the state stays).
  void Clear();
  // In the default state: one column per visible field of the open dataset. Customized: none.
  void RebuildColumns();
  // The visible columns, in order: what a grid, a printout or an export shows.
  std::vector<GridColumn*> VisibleColumns() const;

  // Raised after any change of the columns or their attributes (the grid's model listens).
  std::function<void()> OnChange;

 private:
  friend class GridColumn;
  void Changed();

  DataSet* dataSet_ = nullptr;
  State state_ = State::Default;
  std::vector<std::unique_ptr<GridColumn>> columns_;
};

}  // namespace platform
