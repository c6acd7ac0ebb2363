// The data grid: the view drives the dataset through its model and follows it back; every
// dataset error raised from a key or a click goes to HandleException.
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/FieldEditing.h"

namespace platform {

// The cell editors: a line edit limited to its field's size (FieldEditing.h), or for a column
// with a pick list a drop-down list of its texts. An editor is not left, and its text not
// written, when another window or a popup comes up over the grid.
class DBGrid::PickListDelegate : public QStyledItemDelegate {
 public:
  PickListDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const GridColumn* column = grid_.model_->ColumnAt(index.column());
    if (column == nullptr || column->PickList().empty()) {
      QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
      auto* line = qobject_cast<QLineEdit*>(editor);
      if (line != nullptr && column != nullptr && column->GetField() != nullptr)
        LimitLineEdit(*line, TextLimit(*column->GetField()), column->TitleCaption());
      return editor;
    }
    auto* combo = new QComboBox(parent);
    for (const std::string& text : column->PickList()) combo->addItem(QString::fromStdString(text));
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // findText gives -1 for a value that is not in the pick list, which leaves the combo without
      // a selection.
      combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // An index of -1 means nothing was chosen, so a value outside the list survives opening and
      // leaving the editor.
      if (combo->currentIndex() >= 0) model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override {
    // When the focus goes to another window the base filter is skipped, as it would commit and
    // close the editor. Returning false lets the editor still handle the event itself.
    return !FocusLeftForAnotherWindow(*event) && QStyledItemDelegate::eventFilter(editor, event);
  }

 private:
  DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this)) {
  setModel(model_);
  setItemDelegate(new PickListDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) + 8);
  horizontalHeader()->setHighlightSections(false);
  connect(model_, &DataSetModel::currentRowChanged, this, &DBGrid::FollowDataSet);
  connect(model_, &DataSetModel::updateDataRequested, this, &DBGrid::CommitOpenEditor);
  connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::ApplyWidths);
  // A reset may mean that the dataset was replaced or closed, and Follow then drops the marks. A
  // reset with the same dataset still active keeps them.
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { selectedRows_.Follow(model_->GetDataSet()); });
  selectedRows_.OnChange = [this] { viewport()->update(); };
  ApplyOptions();
}

DBGrid::~DBGrid() {
  // The model is a child of the grid and is deleted only by the base destructors, after
  // selectedRows_ is gone. The callbacks and connections that reach into the grid are therefore
  // cut before the source is detached, which could otherwise raise notices into it.
  selectedRows_.OnChange = nullptr;
  model_->SetRowMarker(nullptr);
  disconnect(model_, nullptr, this, nullptr);
  model_->SetDataSource(nullptr);
}

Field* DBGrid::SelectedField() const {
  return model_->FieldAt(currentIndex().column());
}

void DBGrid::SetSelectedField(Field* field) {
  int column = model_->ColumnOfField(field);
  if (column < 0) return;
  // Without a current row the column is selected on row 0.
  int row = std::max(model_->CurrentRow(), 0);
  setCurrentIndex(model_->index(row, column));
}

void DBGrid::SetOptions(GridOptions options) {
  options_ = options;
  ApplyOptions();
}

void DBGrid::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  ApplyOptions();
}

bool DBGrid::CanEdit() const {
  // Row selection rules out editing even when the Editing option is set.
  return !readOnly_ && HasOption(GridOption::Editing) && !HasOption(GridOption::RowSelect);
}

void DBGrid::ApplyOptions() {
  // Titles shown or hidden change the columns' widths (see ColumnPixelWidth).
  const bool titlesChange = horizontalHeader()->isHidden() == HasOption(GridOption::Titles);
  horizontalHeader()->setVisible(HasOption(GridOption::Titles));
  if (titlesChange) ApplyWidths();
  verticalHeader()->setVisible(HasOption(GridOption::Indicator));
  setSelectionBehavior(HasOption(GridOption::RowSelect) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
  model_->SetReadOnly(!CanEdit());
  setEditTriggers(CanEdit() ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::DoubleClicked
                            : QAbstractItemView::NoEditTriggers);
  if (HasOption(GridOption::MultiSelect)) {
    model_->SetRowMarker([this](const Bookmark& mark) { return selectedRows_.Contains(mark); });
  } else {
    // Without MultiSelect the marker is removed and the marks are dropped, so turning the option
    // on again starts with no rows selected.
    model_->SetRowMarker(nullptr);
    selectedRows_.Clear();
  }
}

void DBGrid::ApplyWidths() {
  for (int i = 0; i < model_->columnCount(); ++i)
    setColumnWidth(i, ColumnPixelWidth(*this, *model_, i));
  FollowDataSet(model_->CurrentRow());
}

// Brings the view to the dataset's row. The following_ flag is shared with currentChanged: while
// it is set, the index change made here is not sent back to the dataset as a move by the user, and
// a nested call returns at once.
void DBGrid::FollowDataSet(int row) {
  if (following_) return;
  following_ = true;
  if (row < 0) {
    setCurrentIndex(QModelIndex());
  } else if (currentIndex().row() != row) {
    int column = std::max(currentIndex().column(), 0);
    // The column is kept where possible and clamped to the last one: from column 5 in a grid that
    // now has 3 columns, min(5, 2) gives column 2.
    QModelIndex target = model_->index(row, std::min(column, model_->columnCount() - 1));
    // The selection model is called directly so that the selection flags can be given: the whole
    // row with RowSelect, otherwise the one cell.
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect |
                    (HasOption(GridOption::RowSelect) ? QItemSelectionModel::Rows
                                                      : QItemSelectionModel::NoUpdate));
    scrollTo(target);
  }
  following_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The base commits and closes an editor left on the previous cell first, so the row being
  // left carries the typed text into its post.
  QTableView::currentChanged(current, previous);
  // A move within the same row changes only the column and leaves the dataset alone.
  if (following_ || !current.isValid() || current.row() == previous.row()) return;
  following_ = true;
  // The dataset may post the row being left, refuse the move or end on another row. Its notices
  // are ignored while following_ is set, and the FollowDataSet call after it takes the view to
  // wherever the dataset really stands, which is back to the old row after a refusal.
  model_->SetCurrentRow(current.row());
  following_ = false;
  FollowDataSet(model_->CurrentRow());
}

// Prepares the dataset before the view opens an editor. Attempts that will not open one, such as a
// trigger not enabled, an editor already open or a cell that is not editable, go to the base
// without touching the dataset.
bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  bool opening = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
  if (trigger == QAbstractItemView::AnyKeyPressed && event && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key opens an editor only when it types a printable character without Ctrl or Alt, so
    // shortcuts such as Ctrl+C do not put the dataset in edit state.
    opening = opening && !key->text().isEmpty() && key->text().at(0).isPrint() &&
              !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  }
  if (!opening || state() == QAbstractItemView::EditingState || !CanEdit() ||
      !(model_->flags(index) & Qt::ItemIsEditable))
    return QTableView::edit(index, trigger, event);
  try {
    // Editing acts on the dataset's current row, so the dataset has to reach the cell's row first.
    // If it refuses, no editor opens.
    if (index.row() != model_->CurrentRow() && !model_->SetCurrentRow(index.row())) return false;
    if (!model_->BeginEdit()) return false;
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
  model_->MarkPendingEdit();
  // The index is built anew from the model's current row, because moving and starting the edit can
  // change the rows and leave the index passed in out of date.
  return QTableView::edit(model_->index(model_->CurrentRow(), index.column()), trigger, event);
}

void DBGrid::CommitOpenEditor() {
  // Open editors are direct children of the viewport. Hidden ones are passed over, since a closed
  // editor can linger until Qt deletes it. commitData writes the text and leaves the editor open.
  for (QWidget* w : viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->isVisible()) commitData(w);
}

void DBGrid::DeleteCurrent() {
  DataSet* ds = model_->GetDataSet();
  if (!ds || ds->IsEmpty()) return;
  if (HasOption(GridOption::ConfirmDelete) && !AskConfirmation(kConfirmDelete)) return;
  // Errors raised here are not caught in this method; keyPressEvent, which calls it for
  // Ctrl+Delete, hands them to HandleException.
  ds->Delete();
}

void DBGrid::CancelCurrent() {
  DataSet* ds = model_->GetDataSet();
  if (ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert))
    ds->Cancel();
}

void DBGrid::SelectRows(int from, int to) {
  // A negative row means there is no row at that end, and nothing is selected.
  if (from < 0 || to < 0) return;
  // The range includes both ends and works in either direction: from 5 to 3 selects rows 3, 4 and
  // 5. Rows selected earlier stay selected.
  for (int row = std::min(from, to); row <= std::max(from, to); ++row)
    selectedRows_.Select(model_->RowBookmark(row), true);
}

// Returns true when the key has been dealt with in full. With false, keyPressEvent goes on with
// its own handling, even if the selection was cleared here.
bool DBGrid::SelectionKey(QKeyEvent* event) {
  // Keys of the numeric pad carry KeypadModifier, which would make the exact comparisons below
  // fail.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
    selectedRows_.SetCurrentRowSelected(!selectedRows_.CurrentRowSelected());
    return true;
  }
  const int key = event->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown)
    return false;
  if (mods == Qt::ShiftModifier) {
    const int from = model_->CurrentRow();
    // The base moves the current cell, and currentChanged moves the dataset within this call, so
    // CurrentRow afterwards is the row reached. Shift+Down on row 4 thus selects rows 4 and 5; if
    // the dataset refuses to move, only row 4 is selected.
    QTableView::keyPressEvent(event);
    SelectRows(from, model_->CurrentRow());
    return true;
  }
  // Moving without modifiers drops the selection, but the move itself is left to the caller. With
  // Ctrl held the selection stays.
  if (mods == Qt::NoModifier) selectedRows_.Clear();
  return false;
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
  // A box is ticked on the current row only: a press on another row's box moves there first
  // (the view would hand the press to the box and stay where it is).
  const QModelIndex pressed = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && pressed.isValid() &&
      pressed.row() != model_->CurrentRow() && (model_->flags(pressed) & Qt::ItemIsUserCheckable)) {
    setCurrentIndex(pressed);
    // If the dataset refused to move, the press is dropped, so that it cannot tick a box away from
    // the current row.
    if (model_->CurrentRow() != pressed.row()) return;
  }
  if (!HasOption(GridOption::MultiSelect) || event->button() != Qt::LeftButton) {
    QTableView::mousePressEvent(event);
    return;
  }
  // The row under the mouse and the row to extend from are read before the base handles the press,
  // since that moves the current row and may scroll the view.
  const int row = indexAt(event->position().toPoint()).row();
  const int from = model_->CurrentRow();
  const auto mods = event->modifiers();
  QTableView::mousePressEvent(event);
  // Nothing changes when the click missed the rows or the dataset refused to move.
  if (row < 0 || model_->CurrentRow() != row) return;
  if (mods & Qt::ControlModifier) {
    selectedRows_.Toggle(model_->RowBookmark(row));
  } else if (mods & Qt::ShiftModifier) {
    SelectRows(from, row);
  } else {
    // A plain click only clears the marks; the clicked row becomes current but is not marked as
    // selected.
    selectedRows_.Clear();
  }
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  DataSet* ds = model_->GetDataSet();
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  try {
    // An inserted row still untouched skips the selection keys, so that Up and Down reach the
    // branch below that cancels it.
    if (ds && state() != QAbstractItemView::EditingState && HasOption(GridOption::MultiSelect) &&
        !model_->InsertingUntouched() && SelectionKey(event))
      return;
    if (ds && state() != QAbstractItemView::EditingState) {
      // An editable cell takes a paste in its editor; one of a read-only column refuses it.
      const GridColumn* column = model_->ColumnAt(currentIndex().column());
      if (event->matches(QKeySequence::Paste) && CanEdit() && column != nullptr &&
          column->ReadOnly() && !QGuiApplication::clipboard()->text().isEmpty())
        throw EDatabaseError(ReadOnlyFieldMessage(CaptionName(column->TitleCaption())));
      if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier && CanEdit()) {
        model_->InsertRow();
        return;
      }
      if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier && CanEdit()) {
        DeleteCurrent();
        return;
      }
      // In Browse state there is nothing to cancel, and Escape goes on to the base.
      if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
          ds->State() != DataSetState::Browse) {
        CancelCurrent();
        return;
      }
      // The key is used up by the cancel: the dataset chooses the row it returns to, and no
      // further move is made. This has to precede the append test, or Down on an untouched last
      // row could add another one.
      if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
          model_->InsertingUntouched()) {
        ds->Cancel();
        return;
      }
      // Down on the last row appends instead of moving: with 10 rows this applies when CurrentRow
      // is 9.
      if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && CanEdit() &&
          model_->CurrentRow() == model_->rowCount() - 1) {
        model_->AppendRow();
        return;
      }
    }
  } catch (...) {
    HandleException(std::current_exception());
    return;
  }
  QTableView::keyPressEvent(event);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  if (!HasOption(GridOption::CancelOnExit) || !model_->InsertingUntouched()) return;
  // By now the application already knows the new focus widget. A cell editor is a descendant of
  // the grid, so moving into it does not count as leaving; having no focus widget at all does.
  QWidget* now = QApplication::focusWidget();
  if (now && (now == this || isAncestorOf(now))) return;
  try {
    // An untouched insert implies a dataset, so the pointer is not tested here.
    model_->GetDataSet()->Cancel();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

}  // namespace platform
