// The lookup list: the rows of a list dataset shown as a list (one column per list field, no
// titles unless asked), from which the user picks one; the key of the row picked is the list's
// KeyValue, written into the data field when one is set (see LookupBinding.h). Only the row
// whose key is held is shown selected.
#pragma once

#include <QTableView>

#include "platform/ui/LookupBinding.h"

namespace platform {

class DBLookupListBox : public QTableView {
  Q_OBJECT

 public:
  explicit DBLookupListBox(QWidget* parent = nullptr);
  ~DBLookupListBox() override;

  DataSource* ListSource() const { return binding_->ListSource(); }
  void SetListSource(DataSource* source) { binding_->SetListSource(source); }
  const std::string& KeyField() const { return binding_->KeyField(); }
  void SetKeyField(const std::string& name) { binding_->SetKeyField(name); }
  const std::string& ListField() const { return binding_->ListField(); }
  void SetListField(const std::string& names) { binding_->SetListField(names); }
  DataSource* GetDataSource() const { return binding_->GetDataSource(); }
  void SetDataSource(DataSource* source) { binding_->SetDataSource(source); }
  const std::string& DataField() const { return binding_->DataField(); }
  void SetDataField(const std::string& name) { binding_->SetDataField(name); }
  const Value& KeyValue() const { return binding_->KeyValue(); }
  void SetKeyValue(const Value& key) { binding_->SetKeyValue(key); }
  // The first list field of the row chosen.
  std::string SelectedItem() const { return binding_->Text(); }
  // Shows the list fields' display names above the columns.
  void SetShowTitles(bool show);

 signals:
  void keyValueChanged();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowKeyRow();
  void ApplyWidths();

  DataSetModel* model_;
  std::unique_ptr<LookupBinding> binding_;
  bool showing_ = false;
  bool userMove_ = false;  // a click or a key is being handled: a move of the current row picks
};

}  // namespace platform
