// The lookup combo: shows the first list field of the row whose key it holds and drops down the
// rows of the list dataset (one column per list field) to pick another; the key of the row
// picked is the combo's KeyValue, written into the data field when one is set (see
// LookupBinding.h). A key the list lacks shows an empty box. The drop-down list shows titles
// above its columns when asked; their captions and widths are those of Columns().
#pragma once

#include <QComboBox>
#include <QTableView>
#include <memory>

#include "platform/ui/LookupBinding.h"

namespace platform {

class DBLookupComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DBLookupComboBox(QWidget* parent = nullptr);
  ~DBLookupComboBox() override;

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
  std::string Text() const { return binding_->Text(); }
  // The drop-down list's columns, one per list field (rebuilt by SetListField): a caller sets
  // their title captions and widths after naming the list fields.
  GridColumns& Columns() const { return model_->Columns(); }
  // Shows the columns' title captions above the drop-down list.
  void SetShowTitles(bool show);
  // The width in pixels of the drop-down list's columns (each as wide as its characters, or its
  // title when titles are shown).
  int ListWidth() const;

 signals:
  void keyValueChanged();

 private:
  void ShowKeyRow();
  void ApplyWidths();

  QTableView* list_;
  DataSetModel* model_;
  std::unique_ptr<LookupBinding> binding_;
  bool showing_ = false;
};

}  // namespace platform
