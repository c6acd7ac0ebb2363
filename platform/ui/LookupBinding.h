// What the lookup list and the lookup combo share: a list of the rows of a list dataset (its
// ListField fields, "a;b", shown as columns), the key value the control holds (the KeyField value
// of the row picked), and optionally a data field that the key is written to and read from.
//
// - Picking a row moves the list dataset to it and takes its key. With a data field, the key is
//   written into it (the data dataset is put in edit state first, when its source's AutoEdit
//   allows it; when it cannot edit, the pick is refused).
// - Setting the key (or a change of the data field) locates the row in the list dataset; a key
//   the list lacks leaves no row shown.
// - KeyRow is the row to show as chosen: the list dataset's current row when its key is the one
//   held, else none.
// The sources are borrowed: they must outlive the binding or be detached first.
#pragma once

#include <functional>
#include <string>

#include "platform/dataset/DataSet.h"
#include "platform/ui/DataSetModel.h"

namespace platform {

class LookupBinding {
 public:
  // The model is the control's and outlives the binding; the binding sets its columns and
  // source.
  explicit LookupBinding(DataSetModel& model);
  LookupBinding(const LookupBinding&) = delete;
  LookupBinding& operator=(const LookupBinding&) = delete;
  ~LookupBinding();

  DataSource* ListSource() const { return model_.GetDataSource(); }
  void SetListSource(DataSource* source);
  const std::string& KeyField() const { return keyField_; }
  void SetKeyField(const std::string& name);
  const std::string& ListField() const { return listField_; }
  void SetListField(const std::string& names);
  DataSource* GetDataSource() const { return dataLink_.GetDataSource(); }
  void SetDataSource(DataSource* source);
  const std::string& DataField() const { return dataLink_.FieldName(); }
  void SetDataField(const std::string& name);

  const Value& KeyValue() const { return keyValue_; }
  void SetKeyValue(const Value& key);
  int KeyRow() const;
  // Takes the row as the user's choice; false when it was refused (errors go to
  // HandleException).
  bool Pick(int row);
  // The first list field's text of the chosen row ("" when none).
  std::string Text() const;

  // The key changed (pick, SetKeyValue, data field); the row to show may have changed.
  std::function<void()> OnKeyChange;
  std::function<void()> OnShow;

 private:
  void RebuildColumns();
  void Locate();
  Value CurrentKey() const;
  void Show();

  DataSetModel& model_;
  FieldDataLink dataLink_;
  std::string keyField_, listField_;
  Value keyValue_;
  bool picking_ = false;
  QMetaObject::Connection connections_[2];  // to the model's signals, cut when the binding goes
};

}  // namespace platform
