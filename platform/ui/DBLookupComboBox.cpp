// The lookup combo: QComboBox's own idea of its current item is overruled after every change
// of the list (it would otherwise pick the first row of a new list by itself).
#include "platform/ui/DBLookupComboBox.h"

#include <QHeaderView>

namespace platform {

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent),
      list_(new QTableView(this)),
      model_(new DataSetModel(this)),
      binding_(std::make_unique<LookupBinding>(*model_)) {
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setShowGrid(false);
  list_->setWordWrap(false);
  setView(list_);
  setModel(model_);
  setModelColumn(0);
  binding_->OnShow = [this] { ShowKeyRow(); };
  binding_->OnKeyChange = [this] { emit keyValueChanged(); };
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyWidths();
    ShowKeyRow();
  });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { ShowKeyRow(); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { ShowKeyRow(); });
  connect(this, &QComboBox::activated, this, [this](int row) {
    if (!showing_) binding_->Pick(row);
    ShowKeyRow();
  });
}

DBLookupComboBox::~DBLookupComboBox() {
  // The model goes after this widget's own members: nothing of the widget may hear it then.
  disconnect(model_, nullptr, this, nullptr);
  binding_.reset();
  model_->SetDataSource(nullptr);
}

void DBLookupComboBox::SetShowTitles(bool show) {
  list_->horizontalHeader()->setVisible(show);
  ApplyWidths();
}

int DBLookupComboBox::ListWidth() const {
  return list_->minimumWidth();
}

void DBLookupComboBox::ApplyWidths() {
  int total = 0;
  for (int i = 0; i < model_->columnCount(); ++i) {
    const int width = ColumnPixelWidth(*list_, *model_, i);
    list_->setColumnWidth(i, width);
    total += width;
  }
  list_->setMinimumWidth(total);
}

void DBLookupComboBox::ShowKeyRow() {
  if (showing_) return;
  showing_ = true;
  setCurrentIndex(binding_->KeyRow());
  showing_ = false;
}

}  // namespace platform
