// The data inspector: a two-column table view over a small model of its items. The model reads
// the fields of the source's current row each time the view asks (one row, a few dozen items), so
// it keeps nothing but the items; the data link tells the view to repaint on every notice.
#include "platform/ui/DataInspector.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/FieldEditing.h"

namespace platform {

namespace {

constexpr int kCaptionColumn = 0;
constexpr int kValueColumn = 1;

// Browsing and inactive both count as not editing.
bool IsEditing(DataSetState state) {
  return state == DataSetState::Edit || state == DataSetState::Insert;
}

}  // namespace

// ---- the data link: every notice repaints; a coming post takes the open editor first ----

class DataInspector::Link : public DataLink {
 public:
  explicit Link(DataInspector& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { Changed(); }
  void EditingChanged() override {
    // The link forgets a pending change when the dataset's editing changes: an editor still
    // open stays one.
    if (owner_.state() == QAbstractItemView::EditingState) Modified();
    Changed();
  }
  void RecordChanged(Field*) override { Changed(); }
  void LayoutChanged() override { Changed(); }
  // Writes the open editor's text into its field through the delegate and SetItemText, so the post
  // includes it.
  void UpdateData() override { owner_.CommitEdit(); }

 private:
  // Defined after Model, whose full definition it needs.
  void Changed();

  DataInspector& owner_;
};

// ---- the model: captions in column 0, values in column 1 ----

class DataInspector::Model : public QAbstractTableModel {
 public:
  explicit Model(DataInspector& owner) : QAbstractTableModel(&owner), owner_(owner) {}

  // A valid parent asks for the children of a cell; a flat table has none.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : owner_.ItemCount();
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 2;
  }

  // The caption column answers with text and alignment only. In the value column the item's Edit
  // kind decides which roles have an answer.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const InspectorItem& item = owner_.Items(index.row());
    if (index.column() == kCaptionColumn) {
      if (role == Qt::DisplayRole) return QString::fromStdString(item.Caption);
      if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment vertical =
            owner_.HasOption(InspectorOption::CenterCaptions) ? Qt::AlignVCenter : Qt::AlignTop;
        return static_cast<int>(Qt::AlignLeft | vertical);
      }
      return {};
    }
    // A check box has no text beside it. Any field text other than CheckedValue shows unticked, so
    // a value that is neither CheckedValue nor UncheckedValue looks the same as UncheckedValue.
    if (item.Edit == InspectorEdit::CheckBox) {
      if (role != Qt::CheckStateRole) return {};
      Field* f = owner_.ItemField(index.row());
      if (f == nullptr) return Qt::Unchecked;
      return Text(*f) == item.CheckedValue ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole) return QString::fromStdString(owner_.ItemText(index.row()));
    // The editor gets the field's own text, not the one displayed. For a pick list pair of "Yes"
    // and "1" the cell displays "Yes" while this role returns "1", which the delegate looks up in
    // its combo.
    if (role == Qt::EditRole) {
      Field* f = owner_.ItemField(index.row());
      return f == nullptr ? QString() : QString::fromStdString(Text(*f));
    }
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
  }

  // The columns have no titles: the header, shown with SizeableColumns, is only the border to
  // drag (the base would number the columns "1" and "2").
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role == Qt::DisplayRole) return QString();
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  // Captions are never editable. A value is either checkable or editable, not both, so a check box
  // item opens no editor.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != kValueColumn || !CanEdit(index.row())) return f;
    if (owner_.Items(index.row()).Edit == InspectorEdit::CheckBox)
      return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
  }

  // The view's way to write, for ticks and for closed editors alike. The role must fit the item's
  // kind; a mismatch is refused before the field is touched.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || index.column() != kValueColumn) return false;
    const InspectorItem& item = owner_.Items(index.row());
    std::string text;
    if (role == Qt::CheckStateRole && item.Edit == InspectorEdit::CheckBox) {
      text = value.toInt() == Qt::Checked ? item.CheckedValue : item.UncheckedValue;
    } else if (role == Qt::EditRole && item.Edit != InspectorEdit::CheckBox) {
      text = value.toString().toStdString();
    } else {
      return false;
    }
    // SetItemText reports a refusal to the user itself, so only success or failure is passed back.
    return owner_.SetItemText(index.row(), text);
  }

  // A field is found only while the link is active, so past the first test the source can be used
  // without a null check. With AutoEdit off, values open only once the dataset is already in edit
  // or insert state.
  bool CanEdit(int row) const {
    const InspectorItem& item = owner_.Items(row);
    Field* f = owner_.ItemField(row);
    if (item.ReadOnly || f == nullptr || f->ReadOnly() || !f->GetDataSet()->CanModify())
      return false;
    DataSource* source = owner_.GetDataSource();
    return IsEditing(f->GetDataSet()->State()) || source->AutoEdit();
  }

  // Repaints every item but the one being edited (its editor keeps what was typed).
  void Refresh() {
    const int rows = owner_.ItemCount();
    // -1 means no editor is open, and all rows are repainted in one signal.
    const int editing = owner_.state() == QAbstractItemView::EditingState ? owner_.ActiveRow() : -1;
    if (editing < 0) {
      if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, 1));
      return;
    }
    // The edited row is left out because dataChanged on it would make the view reload its editor
    // from the field. With 5 items and row 2 in edit, rows 0 to 1 and 3 to 4 are signalled; with
    // row 0 in edit only the second signal goes out.
    if (editing > 0) emit dataChanged(index(0, 0), index(editing - 1, 1));
    if (editing + 1 < rows) emit dataChanged(index(editing + 1, 0), index(rows - 1, 1));
  }

  // Used when the set of items changes. The view forgets its current cell, so no row is active
  // afterwards.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  // A field's editing text; a read the field refuses shows empty.
  static std::string Text(const Field& f) {
    try {
      return f.Text();
    } catch (...) {
      // The view asks for texts while it paints, and an exception must not travel through Qt's
      // painting code.
      HandleException(std::current_exception());
      return {};
    }
  }

 private:
  DataInspector& owner_;
};

void DataInspector::Link::Changed() {
  owner_.model_->Refresh();
}

// ---- the delegate: the caption's indent, a drop-down for pick lists ----

class DataInspector::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(DataInspector& owner) : QStyledItemDelegate(&owner), owner_(owner) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The option is const, so a copy is moved. Only the painting shifts; the column keeps its
    // width, which is why CaptionWidthHint adds the indent.
    QStyleOptionViewItem shifted(option);
    if (index.column() == kCaptionColumn)
      shifted.rect.setLeft(option.rect.left() + owner_.CaptionIndent());
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // An open editor is a pending change: the next post takes it first.
    owner_.link_->Modified();
    const InspectorItem& item = owner_.Items(index.row());
    if (item.Edit == InspectorEdit::PickList) {
      // Each entry shows its text and carries the stored value as item data. Loading and saving go
      // by that data, so two entries may show the same text.
      auto* combo = new QComboBox(parent);
      for (const auto& [shown, stored] : item.PickList)
        combo->addItem(QString::fromStdString(shown), QString::fromStdString(stored));
      return combo;
    }
    // The edit role gives a string, for which the base creates a line edit. The limit is put on
    // that, with the caption to name the item when a text is too long.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    Field* f = owner_.ItemField(index.row());
    if (line != nullptr && f != nullptr) LimitLineEdit(*line, TextLimit(*f), item.Caption);
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A stored value missing from the list gives index -1 and a blank combo. setModelData then
      // writes nothing, so opening and closing the editor keeps that value.
      combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole)));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (combo->currentIndex() >= 0) model->setData(index, combo->currentData(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 protected:
  // Another window or a popup over the inspector leaves the editor open, its text unwritten.
  bool eventFilter(QObject* editor, QEvent* event) override {
    // Returning false lets the event go on to the editor but skips the base's handling, which
    // would commit and close the editor when the focus is lost.
    return !FocusLeftForAnotherWindow(*event) && QStyledItemDelegate::eventFilter(editor, event);
  }

 private:
  DataInspector& owner_;
};

// ---- the inspector ----

DataInspector::DataInspector(QWidget* parent)
    : QTableView(parent),
      link_(std::make_unique<Link>(*this)),
      model_(new Model(*this)),
      delegate_(new Delegate(*this)) {
  setModel(model_);
  // The view does not own a delegate set this way; it is deleted as a child of the inspector, like
  // the model.
  setItemDelegate(delegate_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // The values take whatever width the captions leave, so the caption width alone sets the layout.
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are one line of text plus 6 pixels high: 16 pixels of text give rows of 22.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Must follow setModel: it sets the resize mode of the caption section, which the header has
  // only once a model is set.
  ApplyOptions();
}

DataInspector::~DataInspector() {
  // The model is a child object and still exists here, so a notice sent while detaching can be
  // handled.
  link_->SetDataSource(nullptr);
}

DataSource* DataInspector::GetDataSource() const {
  return link_->GetDataSource();
}

void DataInspector::SetDataSource(DataSource* source) {
  link_->SetDataSource(source);
  model_->Refresh();
}

// Each item is allocated on its own, so the reference returned stays good while more items are
// added, until ClearItems. Adding resets the model, so the active row is lost.
InspectorItem& DataInspector::AddItem(InspectorItem item) {
  items_.push_back(std::make_unique<InspectorItem>(std::move(item)));
  model_->Reset();
  return *items_.back();
}

// References returned by AddItem are invalid after this.
void DataInspector::ClearItems() {
  items_.clear();
  model_->Reset();
}

// The field is looked up by name on every call and never kept, so nothing stale remains when the
// dataset is closed or the source replaced. Callers must expect nullptr.
Field* DataInspector::ItemField(int index) const {
  if (!link_->Active()) return nullptr;
  return link_->GetDataSet()->FindField(Items(index).DataField);
}

std::string DataInspector::ItemText(int index) const {
  const InspectorItem& item = Items(index);
  Field* f = ItemField(index);
  if (f == nullptr) return {};
  // The first pair whose stored value matches gives the text, so of two pairs with the same value
  // the later is never shown. A value not in the list is shown as stored.
  if (item.Edit == InspectorEdit::PickList) {
    const std::string stored = Model::Text(*f);
    for (const auto& [shown, value] : item.PickList)
      if (value == stored) return shown;
    return stored;
  }
  try {
    return f->DisplayText();
  } catch (...) {
    HandleException(std::current_exception());
    return {};
  }
}

// The one path by which typed texts, picked values and ticks reach a field. It returns true when
// the field holds the text at the end, also if it did already; a refusal by the dataset, the field
// or the item's Check is reported and undone here.
bool DataInspector::SetItemText(int index, const std::string& text) {
  // Passing this test means the item has a field, so the pointer below can be dereferenced.
  if (!model_->CanEdit(index)) return false;
  Field& field = *ItemField(index);
  DataSet& ds = *field.GetDataSet();
  // An editor closed with the value it opened with changes nothing (and begins no edit).
  if (Model::Text(field) == text) return true;
  // Only typed text is measured; picked and ticked values come from the item's definition. It is
  // done before Edit, so a text too long leaves a browsed row browsing.
  if (Items(index).Edit == InspectorEdit::Text) {
    try {
      CheckTextFits(field, Items(index).Caption, text);
    } catch (...) {
      HandleException(std::current_exception());
      return false;
    }
  }
  // Remembered before Edit changes the state, because it decides how a refusal is undone.
  const bool wasBrowsing = !IsEditing(ds.State());
  try {
    if (wasBrowsing) ds.Edit();
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
  // The way back for a row that was already being edited; it must be read before SetText
  // overwrites it.
  const Value before = field.GetValue();
  try {
    field.SetText(text);
    // Check sees the field with its new value already in place and refuses it by raising.
    if (Items(index).Check) Items(index).Check(field);
    return true;
  } catch (...) {
    // Kept aside because undoing may raise as well. That second error is handled on its own, and
    // the refusal is still reported last, with the row restored and repainted.
    const std::exception_ptr refusal = std::current_exception();
    try {
      // An edit begun here is cancelled whole, which returns the row to browsing. If the user was
      // already editing, a cancel would also throw away changes to other fields, so only this
      // field is set back.
      if (wasBrowsing) {
        ds.Cancel();
      } else {
        field.SetValue(before);
      }
    } catch (...) {
      HandleException(std::current_exception());
    }
    model_->Refresh();
    HandleException(refusal);
    return false;
  }
}

int DataInspector::CaptionWidth() const {
  return columnWidth(kCaptionColumn);
}

void DataInspector::SetCaptionWidth(int pixels) {
  setColumnWidth(kCaptionColumn, pixels);
}

// Only painting depends on the indent, so a repaint is enough; the column is not resized.
void DataInspector::SetCaptionIndent(int pixels) {
  captionIndent_ = pixels;
  viewport()->update();
}

// Only computes the width; the caller applies it with SetCaptionWidth. A widest caption of 80
// pixels, an indent of 10 and a style margin of 2 give 80 + 10 + 4 + 8 = 102.
int DataInspector::CaptionWidthHint() const {
  int widest = 0;
  for (const auto& item : items_)
    widest =
        std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(item->Caption)));
  // The cell's own margins beside the indent.
  return widest + captionIndent_ + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
}

void DataInspector::SetOptions(InspectorOptions options) {
  options_ = options;
  ApplyOptions();
}

// Sets every option-dependent property each time, on or off, so it can run again after any change
// of options.
void DataInspector::ApplyOptions() {
  const bool highlight = HasOption(InspectorOption::HighlightActiveRow);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Without selection the view still has a current cell, so the active row and the keys keep
  // working and only the highlight goes.
  setSelectionMode(highlight ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  // The border between the columns is dragged on a header that shows no titles.
  const bool sizeable = HasOption(InspectorOption::SizeableColumns);
  horizontalHeader()->setVisible(sizeable);
  // Fixed stops the user's dragging only; SetCaptionWidth still resizes the column.
  horizontalHeader()->setSectionResizeMode(
      kCaptionColumn, sizeable ? QHeaderView::Interactive : QHeaderView::Fixed);
  viewport()->update();
}

void DataInspector::SetActiveRow(int row) {
  // Callers rely on this when they step on: with 5 items, Enter on row 4 asks for row 5 and stays
  // where it is.
  if (row < 0 || row >= ItemCount()) return;
  setCurrentIndex(model_->index(row, kValueColumn));
}

void DataInspector::CommitEdit() {
  // Open editors are direct children of the viewport. One already closed is hidden until Qt
  // deletes it, and the visibility test skips it. commitData writes the text but leaves the editor
  // open.
  for (QWidget* w : viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->isVisible()) commitData(w);
}

void DataInspector::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The base goes first, with the cell really chosen. The move to the value column then calls this
  // method once more, and there the column test ends it.
  QTableView::currentChanged(current, previous);
  // The values' column is the one that edits: a click on a caption activates its value.
  if (current.isValid() && current.column() == kCaptionColumn)
    setCurrentIndex(model_->index(current.row(), kValueColumn));
}

void DataInspector::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // With an editor open, Enter belongs to the editor, and the step to the next item is made in
  // closeEditor.
  if (enter && HasOption(InspectorOption::EnterMovesNext) && state() != EditingState) {
    SetActiveRow(ActiveRow() + 1);
    return;
  }
  QTableView::keyPressEvent(event);
}

void DataInspector::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Read before the base closes the editor, since closing may itself move the current cell. Escape
  // closes with a different hint, so it does not advance.
  const int row = ActiveRow();
  QTableView::closeEditor(editor, hint);
  // Enter in an editor closes it with SubmitModelCache: the next item becomes active.
  if (hint == QAbstractItemDelegate::SubmitModelCache && HasOption(InspectorOption::EnterMovesNext))
    SetActiveRow(row + 1);
}

}  // namespace platform
