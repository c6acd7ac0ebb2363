// The lookup combo: QComboBox's own idea of its current item is overruled after every change
// of the list (it would otherwise pick the first row of a new list by itself).
#include "platform/ui/DBLookupComboBox.h"

#include <QHeaderView>
#include <QTableView>

namespace platform {

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent),
      model_(new DataSetModel(this)),
      binding_(std::make_unique<LookupBinding>(*model_)) {
  auto* list = new QTableView(this);
  list->verticalHeader()->hide();
  list->horizontalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setShowGrid(false);
  list->setWordWrap(false);
  setView(list);
  setModel(model_);
  setModelColumn(0);
  binding_->OnShow = [this] { ShowKeyRow(); };
  binding_->OnKeyChange = [this] { emit keyValueChanged(); };
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ShowKeyRow(); });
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

void DBLookupComboBox::ShowKeyRow() {
  if (showing_) return;
  showing_ = true;
  setCurrentIndex(binding_->KeyRow());
  showing_ = false;
}

}  // namespace platform
