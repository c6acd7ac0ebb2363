// The data grid: a QTableView over a DataSetModel, with the members the forms use (DataSource,
// Columns, Fields, SelectedField, Options, ReadOnly) and the keys of a data grid:
// - Insert starts a new row at the current one; Down on the last row appends one; Up or Down
//   from a new row left untouched drops it; leaving a row posts its edit (the dataset's rule).
// - Ctrl+Delete deletes the current row, after AskConfirmation(kConfirmDelete) with
// ConfirmDelete.
// - Escape closes an open cell editor without taking its text; with no editor open it cancels
//   the row's edit or insert.
// - Typing or F2 opens the cell editor (the dataset enters edit state first, when the source's
//   AutoEdit allows it); Enter writes the cell into the field; the row is posted when left (a
//   text the field refuses is told, and stops the post with the editor still open). A column
//   with a pick list edits in a drop-down list of its texts. A cell takes no more characters
//   than a text field holds and refuses a longer paste whole, naming the column's title
//   (FieldEditing.h); another window or a popup over the grid leaves its editor open.
// - A read-only column (GridColumn::ReadOnly) opens no editor, and in a grid that edits a paste
//   on its cell is refused as the dataset refuses a change to a read-only field, naming the
//   column's title; a column read-only in every row looks it (DataSetModel.h).
// - With MultiSelect, several rows can be selected and are painted highlighted: Ctrl+click
//   toggles the row clicked, Shift+click selects every row from the current one to the one
//   clicked, a plain click clears the selection. Shift with Up, Down, PageUp or PageDown selects
//   every row passed over, the rows left and reached included; those keys alone clear the
//   selection; with Ctrl they move without touching it, and Ctrl+Space toggles the current row.
//   The selection (SelectedRows) is kept as bookmarks and emptied when the dataset closes or
//   another takes its place, or when MultiSelect is turned off.
// - A check-box column (GridColumn::SetCheckBox) is ticked with a click or Space on the current
//   row; a click on another row's box moves to that row and ticks it.
// Widths are in characters of the grid's font. The data source is borrowed (see DataSetModel).
#pragma once

#include <QTableView>

#include "platform/ui/BookmarkList.h"
#include "platform/ui/DataSetModel.h"

namespace platform {

enum class GridOption {
  Editing = 1 << 0,        // cells may be edited (and rows inserted and deleted)
  Titles = 1 << 1,         // the column titles are shown
  Indicator = 1 << 2,      // the row indicator column is shown
  RowSelect = 1 << 3,      // the whole current row is highlighted, cells are not edited
  ConfirmDelete = 1 << 4,  // Ctrl+Delete asks before deleting
  CancelOnExit = 1 << 5,   // losing the focus drops a new row left untouched
  MultiSelect = 1 << 6,    // several rows may be selected (SelectedRows)
};
using GridOptions = int;
constexpr GridOptions kDefaultGridOptions =
    static_cast<int>(GridOption::Editing) | static_cast<int>(GridOption::Titles) |
    static_cast<int>(GridOption::Indicator) | static_cast<int>(GridOption::ConfirmDelete) |
    static_cast<int>(GridOption::CancelOnExit);

class DBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit DBGrid(QWidget* parent = nullptr);
  ~DBGrid() override;

  DataSource* GetDataSource() const { return model_->GetDataSource(); }
  void SetDataSource(DataSource* source) { model_->SetDataSource(source); }
  DataSetModel& Model() const { return *model_; }

  // The columns (the export components read them: FieldName, TitleCaption, Width, Visible).
  GridColumns& Columns() const { return model_->Columns(); }
  // The visible columns' fields, in grid order (nullptr for a column without a field).
  int FieldCount() const { return model_->columnCount(); }
  Field* Fields(int index) const { return model_->FieldAt(index); }
  // The field of the current column; setting it makes its column current.
  Field* SelectedField() const;
  void SetSelectedField(Field* field);
  int SelectedIndex() const { return currentIndex().column(); }

  GridOptions Options() const { return options_; }
  void SetOptions(GridOptions options);
  bool HasOption(GridOption option) const { return (options_ & static_cast<int>(option)) != 0; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // The selected rows (see MultiSelect above); always empty without that option.
  BookmarkList& SelectedRows() { return selectedRows_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ApplyOptions();
  void ApplyWidths();
  void FollowDataSet(int row);
  void CommitOpenEditor();
  bool CanEdit() const;
  void DeleteCurrent();
  void CancelCurrent();
  // Selects the rows between two model rows, both included.
  void SelectRows(int from, int to);
  // Handles the selection keys of MultiSelect; whether the key was taken.
  bool SelectionKey(QKeyEvent* event);

  class PickListDelegate;

  DataSetModel* model_;
  BookmarkList selectedRows_;
  GridOptions options_ = kDefaultGridOptions;
  bool readOnly_ = false;
  bool following_ = false;
};

}  // namespace platform
