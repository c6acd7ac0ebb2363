// The lookup list: a click or a key that moves the current row makes the row current in the
// list dataset and picks it.
#include "platform/ui/DBLookupListBox.h"

#include <QHeaderView>

namespace platform {

DBLookupListBox::DBLookupListBox(QWidget* parent)
    : QTableView(parent),
      model_(new DataSetModel(this)),
      binding_(std::make_unique<LookupBinding>(*model_)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  binding_->OnShow = [this] { ShowKeyRow(); };
  binding_->OnKeyChange = [this] { emit keyValueChanged(); };
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyWidths();
    ShowKeyRow();
  });
}

DBLookupListBox::~DBLookupListBox() {
  // The model goes after this widget's own members: nothing of the widget may hear it then.
  disconnect(model_, nullptr, this, nullptr);
  binding_.reset();
  model_->SetDataSource(nullptr);
}

void DBLookupListBox::SetShowTitles(bool show) {
  horizontalHeader()->setVisible(show);
  ApplyWidths();
}

void DBLookupListBox::ApplyWidths() {
  for (int i = 0; i < model_->columnCount(); ++i)
    setColumnWidth(i, ColumnPixelWidth(*this, *model_, i));
}

void DBLookupListBox::ShowKeyRow() {
  showing_ = true;
  int row = binding_->KeyRow();
  if (row < 0) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  } else {
    QModelIndex target = model_->index(row, 0);
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
  }
  showing_ = false;
}

void DBLookupListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (showing_) return;
  // Only the user picks; a current row the view sets by itself (focus, reset) is put back.
  if (userMove_ && current.isValid()) binding_->Pick(current.row());
  ShowKeyRow();
}

void DBLookupListBox::mousePressEvent(QMouseEvent* event) {
  userMove_ = true;
  QTableView::mousePressEvent(event);
  userMove_ = false;
  // The click selects its row after the move: the row shown is the key's, picked or not.
  ShowKeyRow();
}

void DBLookupListBox::mouseMoveEvent(QMouseEvent* event) {
  QTableView::mouseMoveEvent(event);
  ShowKeyRow();
}

void DBLookupListBox::keyPressEvent(QKeyEvent* event) {
  userMove_ = true;
  QTableView::keyPressEvent(event);
  userMove_ = false;
  ShowKeyRow();
}

}  // namespace platform
