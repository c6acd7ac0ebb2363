// The lookup binding. The list dataset's moves reach the binding through the model's
// currentRowChanged; the data field's changes through its field data link.
#include "platform/ui/LookupBinding.h"

#include <sstream>

#include "platform/dataset/ExceptionHandling.h"

namespace platform {

// The connections use the model as context object, because the binding is no QObject; Qt therefore
// doesn't cut them when the binding dies, and the destructor must.
LookupBinding::LookupBinding(DataSetModel& model) : model_(model) {
  model_.SetReadOnly(true);
  model_.Columns().SetState(GridColumns::State::Customized);
  connections_[0] =
      QObject::connect(&model_, &DataSetModel::currentRowChanged, &model_, [this] { Show(); });
  // After a reset the list may stand on another row, so the held key is looked up again before the
  // control repaints.
  connections_[1] = QObject::connect(&model_, &QAbstractItemModel::modelReset, &model_, [this] {
    Locate();
    Show();
  });
  // A missing field counts as a null key. The equality test ends the call when the field reports
  // the value already held, so OnKeyChange fires only for a real change.
  dataLink_.OnDataChange = [this] {
    if (picking_) return;
    Field* f = dataLink_.GetField();
    Value v = f ? f->GetValue() : Value();
    if (v == keyValue_) return;
    keyValue_ = v;
    Locate();
    Show();
    if (OnKeyChange) OnKeyChange();
  };
}

// Both kinds of callback capture this. The link's handler is cleared before its source is
// detached, so that detaching can't call back into a binding being destroyed.
LookupBinding::~LookupBinding() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
  dataLink_.OnDataChange = nullptr;
  dataLink_.SetDataSource(nullptr);
}

void LookupBinding::SetListSource(DataSource* source) {
  model_.SetDataSource(source);
  RebuildColumns();
}

void LookupBinding::SetKeyField(const std::string& name) {
  keyField_ = name;
  Locate();
  Show();
}

void LookupBinding::SetListField(const std::string& names) {
  listField_ = names;
  RebuildColumns();
}

void LookupBinding::SetDataSource(DataSource* source) {
  dataLink_.SetDataSource(source);
}

void LookupBinding::SetDataField(const std::string& name) {
  dataLink_.SetFieldName(name);
}

// Empty names are skipped, so "a;;b" gives two columns and an empty list field gives none.
void LookupBinding::RebuildColumns() {
  GridColumns& columns = model_.Columns();
  columns.Clear();
  std::stringstream names(listField_);
  std::string name;
  while (std::getline(names, name, ';'))
    if (!name.empty()) columns.Add(name);
}

Value LookupBinding::CurrentKey() const {
  DataSet* ds = model_.GetDataSet();
  if (!ds || ds->IsEmpty() || keyField_.empty()) return Value();
  Field* f = ds->FindField(keyField_);
  return f ? f->GetValue() : Value();
}

// A null key never matches, even when the current row's own key is null.
int LookupBinding::KeyRow() const {
  if (keyValue_.IsNull() || model_.CurrentRow() < 0) return -1;
  return CurrentKey() == keyValue_ ? model_.CurrentRow() : -1;
}

void LookupBinding::SetKeyValue(const Value& key) {
  if (key == keyValue_) return;
  keyValue_ = key;
  Locate();
  Show();
  if (OnKeyChange) OnKeyChange();
}

// Moves the list only while it is browsing, so a row being edited is left alone. If the key isn't
// found, keyValue_ stays as it is and KeyRow answers -1 through its comparison.
void LookupBinding::Locate() {
  DataSet* ds = model_.GetDataSet();
  if (!ds || keyValue_.IsNull() || keyField_.empty() || CurrentKey() == keyValue_) return;
  try {
    if (ds->State() == DataSetState::Browse) ds->Locate(keyField_, {keyValue_});
  } catch (...) {
    HandleException(std::current_exception());
  }
}

bool LookupBinding::Pick(int row) {
  if (!model_.GetDataSet() || keyField_.empty()) return false;
  // The data row must be able to take the key before the list moves.
  Field* f = dataLink_.GetField();
  try {
    if (f && !(dataLink_.CanModify() && dataLink_.Edit())) {
      Show();
      return false;
    }
  } catch (...) {
    HandleException(std::current_exception());
    Show();
    return false;
  }
  if (!model_.SetCurrentRow(row)) {
    Show();
    return false;
  }
  Value key = CurrentKey();
  // While picking_ is set, the link's handler ignores the change that SetValue causes; the key is
  // taken and announced once, below.
  if (f) {
    picking_ = true;
    try {
      f->SetValue(key);
    } catch (...) {
      picking_ = false;
      HandleException(std::current_exception());
      // keyValue_ still holds the old key here, so this takes the list back to its row.
      Locate();
      Show();
      return false;
    }
    picking_ = false;
  }
  bool changed = key != keyValue_;
  keyValue_ = key;
  Show();
  if (changed && OnKeyChange) OnKeyChange();
  return true;
}

std::string LookupBinding::Text() const {
  if (KeyRow() < 0 || model_.columnCount() == 0) return {};
  Field* f = model_.FieldAt(0);
  return f ? f->DisplayText() : std::string();
}

void LookupBinding::Show() {
  if (OnShow) OnShow();
}

}  // namespace platform
