// The dataset base: states, the active row, navigation, changes, locate and lookup, filters,
// keys and ranges, master/detail and the notices to data sources. See DataSet.h for the model.
#include "platform/dataset/DataSet.h"

#include <algorithm>
#include <utility>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"

namespace platform {

namespace {

bool IsEditState(DataSetState s) {
  return s == DataSetState::Edit || s == DataSetState::Insert;
}

// Types whose values may be bound to one another by a persistent field and a definition.
int TypeFamily(FieldType t) {
  if (IsStringType(t)) return 1;
  if (IsIntegerType(t)) return 2;
  // Float, Currency and BCD share a family, so a persistent Currency field may bind to a Float
  // definition (both give 3) but not to an integer one (2). BindFields refuses a pair whose
  // numbers differ.
  if (t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD) return 3;
  if (IsBlobType(t)) return 4;
  if (t == FieldType::Bytes || t == FieldType::VarBytes) return 5;
  // A type outside the five groups gets a number of its own, so it binds only to a definition of
  // exactly the same type.
  return 100 + static_cast<int>(t);
}

[[noreturn]] void NotEditing() {
  throw EDatabaseError("El conjunto de datos no está en modo de edición o inserción.");
}

[[noreturn]] void NotInIndex(const Field& field) {
  throw EDatabaseError("El campo '" + field.FieldName() + "' no forma parte del índice activo.");
}

}  // namespace

// Follows the master source: a new master row re-ranges this dataset.
class DataSet::MasterDataLink : public DataLink {
 public:
  explicit MasterDataLink(DataSet& detail) : detail_(detail) {}

 protected:
  void ActiveChanged() override {
    // A closed detail has nothing to re-range. Open reads the master's values itself when the link
    // is active, so a notice missed here is made up for there.
    if (!detail_.Active()) return;
    if (Active())
      detail_.MasterChanged();
    else
      detail_.MasterDisabled();
  }
  void RecordChanged(Field* field) override {
    // While the master is in SetKey its fields read a key buffer, not a row, so what changes then
    // must not move the detail.
    if (!detail_.Active() || GetDataSource()->State() == DataSetState::SetKey) return;
    // A null field stands for a change of the whole row and re-ranges at once. With a field given,
    // only the ones listed in masterFields_ matter; editing another column of the master leaves
    // the detail's range as it is.
    if (field) {
      bool isMasterField = false;
      for (const std::string& n : SplitFieldNames(detail_.masterFields_))
        isMasterField = isMasterField || SameName(n, field->FieldName());
      if (!isMasterField) return;
    }
    detail_.MasterChanged();
  }
  // Settles a pending edit or key edit of the detail by its own CheckBrowseMode: a changed row is
  // posted and an unchanged one cancelled, before the range under it can change.
  void CheckBrowseMode() override {
    if (detail_.Active()) detail_.CheckBrowseMode();
  }

 private:
  DataSet& detail_;
};

// Members are initialised in the order of their declaration, so masterLinkOwner_ must stay
// declared before masterLink_, which refers to the object it owns.
DataSet::DataSet()
    : masterLinkOwner_(std::make_unique<MasterDataLink>(*this)), masterLink_(*masterLinkOwner_) {}

DataSet::~DataSet() {
  // The descendant part is gone: the dataset counts as closed (no event, no virtual call) while
  // its followers detach.
  state_ = DataSetState::Inactive;
  masterLink_.SetDataSource(nullptr);
  // The loop walks a copy of the list, since a source that detaches may take itself out of
  // dataSources_ during the call.
  for (DataSource* s : std::vector<DataSource*>(dataSources_)) s->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- opening and state

void DataSet::CheckActive() const {
  if (!Active())
    throw EDatabaseError("No se puede efectuar esta operación con el conjunto de datos cerrado.");
}

void DataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

bool DataSet::CanModify() const {
  return Active() && InternalCanModify();
}

// Does nothing when the state is already the wanted one, so a caller that changed state_ by hand
// gets no notice from here. A real change also clears modified_, and state_ is set before the
// notice so that listeners read the new state.
void DataSet::SetState(DataSetState state) {
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEventNotify(DataEvent::UpdateState);
}

void DataSet::UpdateFieldDefs() {
  InternalInitFieldDefs();
}

// Opens in a fixed order: the definitions, the fields bound to them, the row buffers sized for
// those fields, the key buffers, filter and master range, and last the first row. Data sources are
// told only after all of it has worked. BeforeOpen runs outside the try block, so an exception
// from it leaves the closed dataset and its kept structure untouched.
void DataSet::Open() {
  if (Active()) return;
  RunEvent(BeforeOpen);
  try {
    // Cleared before InternalOpen, so that only a FieldDefsKept call made during this open can
    // spare the comparison of definitions below.
    kept_.DefsChecked = false;
    InternalOpen();
    // The fields and buffers set aside at the last close serve again when the source gives the
    // definitions they were bound to.
    const bool reuse = kept_.Held && (kept_.DefsChecked || DefsAsKept()) && KeptBuffersFit();
    if (!reuse) DropKeptStructure();
    BindFields(reuse);
    // The definitions are copied with their stamp so that a later open can tell whether the fields
    // made now still fit. Without Valid, CanKeepStructure refuses to keep anything at the close.
    if (!reuse && KeepsStructure()) {
      kept_.Defs = fieldDefs_;
      kept_.DefsStamp = fieldDefs_.Stamp();
      kept_.Valid = true;
    }
    if (reuse) {
      // Emptied by the close; their calculated areas are sized for the fields bound now.
      ReuseBuffer(active_);
      ReuseBuffer(spare_);
    } else {
      active_ = NewBuffer();
      spare_ = NewBuffer();
    }
    hasActive_ = false;
    bof_ = eof_ = true;
    InitKeyBuffers(reuse);
    kept_.Held = false;
    kept_.DefaultsMoved = false;
    InternalAfterFieldsBound();
    takenBackAsBound_ = false;
    filterErrorReported_ = false;
    // Set directly so that no notice goes out yet. The steps below need an open state: while
    // Inactive, ActiveBuffer gives no row and Active() is what CheckActive goes by.
    state_ = DataSetState::Browse;
    FilterChanged();
    // The range is set before the first fetch, so the first row read already belongs to the
    // master's row. ApplyRangeNoMove is used because ApplyRange would call First, with its scroll
    // events and notices, in the middle of the open.
    if (masterLink_.Active() && !masterFields_.empty()) {
      std::vector<Value> values = masterLink_.GetDataSet()->FieldValuesOf(masterFields_);
      SetKeyFields(kRangeStart, values);
      SetKeyFields(kRangeEnd, values);
      ApplyRangeNoMove();
    }
    InternalFirst();
    // bof_ is still true from above. With a row the dataset opens at bof_ alone; without one, bof_
    // and eof_ are both true.
    hasActive_ = FetchInto(GetMode::Next);
    eof_ = !hasActive_;
  } catch (...) {
    // The state goes to Inactive first because DropKeptStructure releases the kept buffers only on
    // a closed dataset. An error from InternalClose is swallowed, so the caller gets the one that
    // made the open fail.
    state_ = DataSetState::Inactive;
    hasActive_ = false;
    takenBackAsBound_ = false;
    try {
      InternalClose();
    } catch (...) {
    }
    UnbindFields(false);
    DropKeptStructure();
    ReleaseBuffers();
    throw;
  }
  // SetState ignores a state that is already set, and state_ has been Browse since before the
  // first fetch. Going back to Inactive for a moment makes the change visible, so UpdateState
  // reaches the data sources.
  state_ = DataSetState::Inactive;
  SetState(DataSetState::Browse);
  RunEvent(AfterOpen);
}

void DataSet::Close() {
  if (!Active()) return;
  DoBeforeClose();
  // Closing discards unfinished work: a key edit gets its former key back and a row edit is
  // cancelled, not posted. The state is looked at after DoBeforeClose, so an edit posted in there
  // is not lost.
  if (state_ == DataSetState::SetKey)
    EndKeyEdit(false);
  else if (IsEditState(state_))
    Cancel();
  state_ = DataSetState::Inactive;
  hasActive_ = false;
  bof_ = eof_ = true;
  blockReadSize_ = 0;
  std::exception_ptr failure;
  try {
    InternalClose();
  } catch (...) {
    // The error is held until the end. The buffers, fields and state are still settled and the
    // data sources told, then it is rethrown; in that case AfterClose does not run.
    failure = std::current_exception();
  }
  // Must be asked before UnbindFields, which empties or reorders the very list that
  // CanKeepStructure compares with the kept definitions. After a failed InternalClose nothing is
  // kept.
  const bool keep = !failure && CanKeepStructure();
  oldValues_.reset();
  savedActive_.reset();
  freeRow_.reset();
  if (keep) {
    // The rows' contents go; the buffers stay where they are for the next open. Key buffers
    // that this open never wrote are empty still, their states as the open found them.
    EmptyKeptBuffer(active_.get());
    EmptyKeptBuffer(spare_.get());
    if (keysWritten_) {
      for (KeyBuffer& k : keys_) {
        EmptyKeptBuffer(k.Record.get());
        k.Modified = false;
        k.FieldCount = 0;
        k.Assigned.clear();
      }
    }
  } else {
    DropKeptStructure();
    ReleaseBuffers();
  }
  keysWritten_ = false;
  UnbindFields(keep);
  kept_.Held = keep;
  // The reverse of the step at the end of Open: state_ is already Inactive, and without this
  // SetState would see no change and send no UpdateState.
  state_ = DataSetState::Browse;
  SetState(DataSetState::Inactive);
  if (failure) std::rethrow_exception(failure);
  RunEvent(AfterClose);
}

// Brings the dataset to a state where it can move; navigation, filters, ranges and new edits call
// it first. An edit is posted when something changed and cancelled otherwise, and a key edit is
// kept. BlockRead is left as it is. Since it may post, it can run events and throw.
void DataSet::CheckBrowseMode() {
  CheckActive();
  DataEventNotify(DataEvent::CheckBrowseMode);
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert:
      // Lets the data sources hand over values not written yet. It has to come before the test of
      // modified_, because such a write is what may set it.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case DataSetState::SetKey:
      Post();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- fields

Field& DataSet::AddField(std::unique_ptr<Field> field) {
  CheckInactive();
  if (FindField(field->FieldName()))
    throw EDatabaseError("El nombre de campo '" + field->FieldName() + "' está repetido.");
  field->dataSet_ = this;
  fields_.push_back(std::move(field));
  return *fields_.back();
}

Field& DataSet::CreateField(const std::string& name, FieldType type, int size, FieldKind kind) {
  return AddField(std::make_unique<Field>(name, type, size, kind));
}

void DataSet::RemoveField(Field& field) {
  CheckInactive();
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const std::unique_ptr<Field>& f) { return f.get() == &field; }),
                fields_.end());
}

void DataSet::ClearFields() {
  CheckInactive();
  fields_.clear();
}

Field* DataSet::FindField(const std::string& name) const {
  for (const auto& f : fields_)
    if (SameName(f->FieldName(), name)) return f.get();
  return nullptr;
}

Field& DataSet::FieldByName(const std::string& name) const {
  if (Field* f = FindField(name)) return *f;
  throw EDatabaseError("Field '" + name + "' not found");
}

std::vector<Field*> DataSet::GetFieldList(const std::string& names) const {
  std::vector<Field*> out;
  // The result follows the order of the names, which callers rely on to pair fields with values by
  // position. The first unknown name throws.
  for (const std::string& n : SplitFieldNames(names)) out.push_back(&FieldByName(n));
  return out;
}

std::vector<Value> DataSet::FieldValuesOf(const std::string& names) const {
  std::vector<Value> out;
  for (Field* f : GetFieldList(names)) out.push_back(f->GetValue());
  return out;
}

void DataSet::BindFields(bool reuse) {
  // One persistent Data field is enough to make the persistent list stand alone. With none, each
  // definition gets a default field, and persistent calculated fields are added behind them.
  const bool hasDataFields = std::any_of(
      fields_.begin(), fields_.end(), [](const auto& f) { return f->Kind() == FieldKind::Data; });
  const bool keptFit =
      reuse && kept_.Defaults.size() == static_cast<std::size_t>(fieldDefs_.Count());
  if (fields_.empty() && keptFit) {
    // The kept fields alone, nothing set on them but by the source when AsBound: they are the
    // list, and the list's room goes aside for the next close. Bound to these same definitions
    // when they were set aside, they hold their numbers still; none is a calculated field.
    fields_.swap(kept_.Defaults);
    kept_.Defaults.clear();
    takenBackAsBound_ = kept_.AsBound;
    calcFieldCount_ = 0;
    modifiedFields_.assign(fields_.size(), false);
    return;
  }
  if (!hasDataFields) {
    std::vector<std::unique_ptr<Field>> defaults;
    if (keptFit) {
      defaults.swap(kept_.Defaults);
      // The fields are the kept ones alone: nothing set on them but by the source.
      takenBackAsBound_ = kept_.AsBound && fields_.empty();
    } else {
      for (const FieldDef& d : fieldDefs_) {
        auto f = std::make_unique<Field>(
            d.Name, d.DataType, d.Size, d.InternalCalc ? FieldKind::InternalCalc : FieldKind::Data);
        f->dataSet_ = this;
        f->isDefault_ = true;
        f->required_ = d.Required;
        f->readOnly_ = d.ReadOnly;
        f->precision_ = d.Precision;
        defaults.push_back(std::move(f));
      }
    }
    // Default fields come first, in the order of the source; persistent calculated fields
    // follow them.
    if (fields_.empty()) {
      fields_.swap(defaults);
      // The list's room serves the next close.
      kept_.Defaults.swap(defaults);
    } else {
      for (auto& f : fields_) defaults.push_back(std::move(f));
      fields_ = std::move(defaults);
    }
  }
  kept_.Defaults.clear();
  int calc = 0;
  int def = 0;
  for (auto& f : fields_) {
    f->calcIndex_ = -1;
    if (f->isDefault_) {
      // Made from the definition at its place.
      f->fieldNo_ = std::as_const(fieldDefs_)[def++].FieldNo;
    } else if (f->Kind() == FieldKind::Data || f->Kind() == FieldKind::InternalCalc) {
      const FieldDef* d = fieldDefs_.Find(f->FieldName());
      if (!d) throw EDatabaseError("Field '" + f->FieldName() + "' not found");
      // The types need not be equal, only of one family; see TypeFamily for which ones go
      // together.
      if (TypeFamily(d->DataType) != TypeFamily(f->DataType()))
        throw EDatabaseError("El campo '" + f->FieldName() +
                             "' no es del tipo esperado: se esperaba " +
                             FieldTypeName(f->DataType()).substr(2) + " y es " +
                             FieldTypeName(d->DataType).substr(2) + ".");
      f->fieldNo_ = d->FieldNo;
      if (f->size_ == 0) f->size_ = d->Size;
    } else {
      // Fields of the remaining kinds have no place in the source's record. They are numbered from
      // 0 and use that number as their slot in CalcValues, while the others keep -1. A list of
      // Data, Calculated, Data, Lookup gets -1, 0, -1, 1, and calcFieldCount_ becomes 2.
      f->calcIndex_ = calc++;
    }
  }
  calcFieldCount_ = calc;
  modifiedFields_.assign(fields_.size(), false);
}

void DataSet::UnbindFields(bool keep) {
  keptCalcCount_ = keep ? calcFieldCount_ : 0;
  if (keep) {
    // The whole list goes aside; the persistent fields come back, in their order.
    kept_.Defaults.clear();
    kept_.Defaults.swap(fields_);
    bool onlyDefaults = true;
    bool attributesSet = false;
    for (const auto& f : kept_.Defaults) {
      onlyDefaults = onlyDefaults && f->isDefault_;
      attributesSet = attributesSet || f->attributesSet_;
    }
    kept_.AsBound = onlyDefaults && !attributesSet;
    if (!onlyDefaults) {
      // Moving a persistent field back leaves a null pointer in the kept list. The erase below
      // removes those, so the loop that follows meets default fields only.
      for (auto& f : kept_.Defaults)
        if (!f->isDefault_) fields_.push_back(std::move(f));
      kept_.Defaults.erase(std::remove(kept_.Defaults.begin(), kept_.Defaults.end(), nullptr),
                           kept_.Defaults.end());
    }
    int def = 0;
    // Pairs fields and definitions by position alone. That holds because CanKeepStructure has
    // already refused a list whose default fields are out of order or incomplete.
    for (auto& f : kept_.Defaults) f->ResetAsDefault(std::as_const(kept_.Defs)[def++]);
  } else {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [](const std::unique_ptr<Field>& f) { return f->isDefault_; }),
                  fields_.end());
  }
  // With number 0 ReadField gives an empty Value, so a persistent field of a closed dataset does
  // not reach for a column.
  for (auto& f : fields_) f->fieldNo_ = 0;
  calcFieldCount_ = 0;
}

bool DataSet::CanKeepStructure() const {
  // Whether the next open may take them back is told there, by the definitions it finds; here
  // the default fields must still stand in the order of the definitions they were made from
  // (SetIndex may have moved one), so that the next open lists them as new ones would be.
  if (!kept_.Valid || !KeepsStructure()) return false;
  if (!kept_.DefaultsMoved) return true;
  int def = 0;
  for (const auto& f : fields_) {
    if (!f->isDefault_) continue;
    // With definitions A, B, C, the default fields A, C fail here, since C meets B at place 1. A,
    // B alone pass the loop but fail the count below (2 against 3). Having no default fields at
    // all is accepted.
    if (def >= kept_.Defs.Count() || f->name_ != kept_.Defs[def].Name) return false;
    ++def;
  }
  return def == 0 || def == kept_.Defs.Count();
}

bool DataSet::DefsAsKept() const {
  // Equal stamps settle the question without comparing. When only the stamp differs and the
  // contents are equal, the new stamp is taken over, so the next check is quick again.
  if (fieldDefs_.Stamp() == kept_.DefsStamp) return true;
  if (!(fieldDefs_ == kept_.Defs)) return false;
  kept_.DefsStamp = fieldDefs_.Stamp();
  return true;
}

bool DataSet::FieldDefsKept() const {
  const bool kept = kept_.Held && DefsAsKept();
  // The caller leaves the definitions as they are: the open need not compare them again.
  if (kept) kept_.DefsChecked = true;
  return kept;
}

void DataSet::DropKeptStructure() {
  // Buffers set aside by a close go with the fields.
  if (kept_.Held && !Active()) ReleaseBuffers();
  kept_.Valid = kept_.Held = kept_.DefsChecked = kept_.DefaultsMoved = kept_.AsBound = false;
  kept_.Defs.Clear();
  kept_.Defaults.clear();
}

bool DataSet::KeptBuffersFit() const {
  // Every buffer of one open is made for the same source (AllocRecordBuffer, or a copy of such a
  // buffer): the active row tells for all of them.
  return active_ && KeptBufferFits(*active_);
}

void DataSet::ReleaseBuffers() {
  active_.reset();
  spare_.reset();
  oldValues_.reset();
  savedActive_.reset();
  freeRow_.reset();
  // A fresh KeyBuffer has no Record, so InitKeyBuffers must make new ones before a key or range is
  // touched; Open does so whenever it does not reuse.
  for (KeyBuffer& k : keys_) k = KeyBuffer{};
  keysWritten_ = false;
}

void DataSet::EmptyKeptBuffer(RecordBuffer* b) {
  if (!b) return;
  b->Clear();
  b->RowBookmark.clear();
  b->Flag = BookmarkFlag::Current;
  b->RecNo = -1;
  b->Append = false;
  b->InsertBefore.clear();
}

void DataSet::RefitBuffer(std::unique_ptr<RecordBuffer>& b) {
  if (!b) {
    b = NewBuffer();
    return;
  }
  // The calculated values of the last open go.
  if (calcFieldCount_ > 0 || !b->CalcValues.empty())
    b->CalcValues.assign(static_cast<std::size_t>(calcFieldCount_), Value());
}

// Sizes the calculated area from calcFieldCount_, so it gives a usable buffer only after
// BindFields has counted the fields.
std::unique_ptr<RecordBuffer> DataSet::NewBuffer() {
  std::unique_ptr<RecordBuffer> b = AllocRecordBuffer();
  b->CalcValues.assign(static_cast<std::size_t>(calcFieldCount_), Value());
  return b;
}

// Chooses, from the state alone, the buffer that fields read and write. That is how the same Field
// objects serve the active row, a key buffer being filled or a row under test. In Browse and
// BlockRead there may be no row and the result is null; in Edit and Insert it is active_ without a
// look at hasActive_.
RecordBuffer* DataSet::ActiveBuffer() const {
  switch (state_) {
    case DataSetState::Browse:
    case DataSetState::BlockRead:
      return hasActive_ ? active_.get() : nullptr;
    case DataSetState::Edit:
    case DataSetState::Insert:
      return active_.get();
    case DataSetState::SetKey:
      return keys_[keyEditing_].Record.get();
    case DataSetState::CalcFields:
    case DataSetState::InternalCalc:
    case DataSetState::Filter:
    case DataSetState::OldValue:
    case DataSetState::NewValue:
      return tempRow_;
    case DataSetState::Inactive:
      return nullptr;
  }
  return nullptr;
}

// Lets fields read and write another row while fn runs. The state is set directly, so no notice
// goes out and modified_ is kept. The former state and row are held in locals, so calls may nest,
// and both come back when fn throws as well. The row must outlive the call.
void DataSet::WithTempState(DataSetState state, RecordBuffer* row,
                            const std::function<void()>& fn) {
  DataSetState savedState = state_;
  RecordBuffer* savedRow = tempRow_;
  state_ = state;
  tempRow_ = row;
  try {
    fn();
  } catch (...) {
    state_ = savedState;
    tempRow_ = savedRow;
    throw;
  }
  state_ = savedState;
  tempRow_ = savedRow;
}

Value DataSet::ReadField(const Field& field) const {
  // During OnValidate the field reads as the value being checked, although the row still holds the
  // former one.
  if (field.validating_) return *field.validating_;
  const RecordBuffer* row = ActiveBuffer();
  if (!row) return Value();
  if (field.calcIndex_ >= 0) {
    auto i = static_cast<std::size_t>(field.calcIndex_);
    return i < row->CalcValues.size() ? row->CalcValues[i] : Value();
  }
  if (field.fieldNo_ <= 0) return Value();
  return GetFieldData(*row, field);
}

// A shortcut past Value for fields stored in the record. False covers a value under validation, a
// calculated or unbound field and a missing row, so it does not by itself mean that the field is
// null. ReadFieldText follows the same rule.
bool DataSet::ReadFieldInteger(const Field& field, std::int64_t& value) const {
  if (field.validating_ || field.calcIndex_ >= 0 || field.fieldNo_ <= 0) return false;
  const RecordBuffer* row = ActiveBuffer();
  return row != nullptr && GetFieldInteger(*row, field, value);
}

bool DataSet::ReadFieldText(const Field& field, std::string& text) const {
  if (field.validating_ || field.calcIndex_ >= 0 || field.fieldNo_ <= 0) return false;
  const RecordBuffer* row = ActiveBuffer();
  return row != nullptr && GetFieldText(*row, field, text);
}

Value DataSet::ReadFieldInState(const Field& field, DataSetState state) const {
  if (!Active()) return Value();
  RecordBuffer* row = nullptr;
  if (state == DataSetState::OldValue) {
    // A row being inserted has no old values. In Edit they come from the clone taken when the edit
    // began; in other states the active row is its own old value.
    if (state_ == DataSetState::Insert) return Value();
    row = (state_ == DataSetState::Edit && oldValues_) ? oldValues_.get()
          : hasActive_                                 ? active_.get()
                                                       : nullptr;
  } else {
    row = (hasActive_ || IsEditState(state_)) ? active_.get() : nullptr;
  }
  if (!row) return Value();
  Value out;
  const_cast<DataSet*>(this)->WithTempState(state, row, [&] { out = ReadField(field); });
  return out;
}

// Each state has its own rule. CalcFields lets only calculated fields be written, SetKey only
// fields of the index, and Filter any field. States not listed, such as Browse and BlockRead,
// refuse the write.
void DataSet::CheckFieldWritable(const Field& field) {
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert:
    case DataSetState::NewValue:
    case DataSetState::InternalCalc:
      break;
    case DataSetState::CalcFields:
      if (!field.IsCalculated()) NotEditing();
      break;
    case DataSetState::Filter:
      return;
    case DataSetState::SetKey: {
      if (field.IsCalculated()) NotInIndex(field);
      std::vector<Field*> idx = GetIndexFields();
      if (std::find(idx.begin(), idx.end(), &field) == idx.end()) NotInIndex(field);
      // Returns before the read-only test: filling a key changes no row, so a read-only index
      // field can be searched on.
      return;
    }
    default:
      NotEditing();
  }
  if (field.ReadOnly() && !field.IsCalculated() && state_ != DataSetState::InternalCalc)
    throw EDatabaseError(ReadOnlyFieldMessage(field.DisplayName()));
}

// Carries an assignment through its steps: permission, coercion to the field's type, OnValidate,
// storage, and then the follow-up for a real edit. An exception before the storage step leaves the
// row's value as it was, apart from what an assignment inside OnValidate stored.
void DataSet::WriteField(Field& field, const Value& v) {
  if (field.validating_) {
    // An assignment inside OnValidate replaces the value being validated, and is stored at
    // once so that it stands even when the handler then refuses the edit.
    Value c = CoerceValue(field.DataType(), field.Size(), v, field.FieldName());
    *field.validatingTarget_ = c;
    if (RecordBuffer* row = ActiveBuffer(); row && field.calcIndex_ < 0 && field.fieldNo_ > 0)
      SetFieldData(*row, field, c);
    return;
  }
  CheckActive();
  CheckFieldWritable(field);
  RecordBuffer* row = ActiveBuffer();
  if (!row) NotEditing();
  Value c = CoerceValue(field.DataType(), field.Size(), v, field.FieldName());
  if (field.calcIndex_ >= 0) {
    auto i = static_cast<std::size_t>(field.calcIndex_);
    if (row->CalcValues.size() <= i) row->CalcValues.resize(i + 1);
    row->CalcValues[i] = c;
  } else {
    if (field.OnValidate && state_ != DataSetState::SetKey && state_ != DataSetState::Filter) {
      Value pending = c;
      // Both pointers refer to a local variable. They must be cleared on each way out, the
      // exception included, or later reads of the field would follow a pointer to a value that is
      // gone.
      field.validating_ = &pending;
      field.validatingTarget_ = &pending;
      try {
        field.OnValidate(field);
      } catch (...) {
        field.validating_ = nullptr;
        field.validatingTarget_ = nullptr;
        throw;
      }
      field.validating_ = nullptr;
      field.validatingTarget_ = nullptr;
      c = pending;
    }
    SetFieldData(*row, field, c);
  }
  // Assigned is kept by position in the index, not in the dataset. KeyFieldCount derives the
  // length of the key from these marks.
  if (state_ == DataSetState::SetKey) {
    KeyBuffer& k = keys_[keyEditing_];
    std::vector<Field*> idx = GetIndexFields();
    for (std::size_t i = 0; i < idx.size() && i < k.Assigned.size(); ++i)
      if (idx[i] == &field) k.Assigned[i] = true;
    k.Modified = true;
  }
  // Writes to a temporary row end here: they do not mark the dataset as modified, run OnChange or
  // notify the data sources.
  if (state_ == DataSetState::CalcFields || state_ == DataSetState::Filter ||
      state_ == DataSetState::NewValue || state_ == DataSetState::InternalCalc ||
      state_ == DataSetState::OldValue)
    return;
  if (IsEditState(state_) && !field.IsCalculated()) {
    modified_ = true;
    int i = field.Index();
    if (i >= 0 && static_cast<std::size_t>(i) < modifiedFields_.size())
      modifiedFields_[static_cast<std::size_t>(i)] = true;
    // Done before OnChange and the notice, so that both find the calculated fields already in step
    // with the new value.
    if (autoCalcFields_ && (calcFieldCount_ > 0 || OnCalcFields)) CalculateFields(*active_);
  }
  if (field.OnChange) field.OnChange(field);
  DataEventNotify(DataEvent::FieldChange, &field);
}

// Fills the calculated area of one row. The values are emptied first, so a field that nothing sets
// ends up null, not with what the buffer's former row had. Lookup fields are resolved before
// OnCalcFields runs, so the handler can use their results.
void DataSet::CalculateFields(RecordBuffer& row) {
  if (calcFieldCount_ == 0 && !OnCalcFields) return;
  row.CalcValues.assign(static_cast<std::size_t>(calcFieldCount_), Value());
  WithTempState(DataSetState::CalcFields, &row, [&] {
    for (auto& f : fields_) {
      if (f->Kind() != FieldKind::Lookup || !f->lookupDataSet_ || !f->lookupDataSet_->Active())
        continue;
      std::vector<Value> keys = FieldValuesOf(f->keyFields_);
      // Only a key whose parts are all null skips the search; a partly null key is still looked
      // up. A skipped field stays null.
      if (std::all_of(keys.begin(), keys.end(), [](const Value& k) { return k.IsNull(); }))
        continue;
      Value result = f->lookupDataSet_->Lookup(f->lookupKeyFields_, keys, f->lookupResultField_);
      row.CalcValues[static_cast<std::size_t>(f->calcIndex_)] =
          CoerceValue(f->DataType(), f->Size(), result, f->FieldName());
    }
    if (OnCalcFields) OnCalcFields(*this);
  });
}

void DataSet::CheckRequiredFields() {
  for (auto& f : fields_) f->CheckRequired();
}

// ---------------------------------------------------------------- notices

void DataSet::DataEventNotify(DataEvent event, Field* field, int info) {
  // Most datasets have no data source: nothing more is looked at then.
  if (dataSources_.empty()) return;
  // While controls are disabled only these two events pass, because posting and leaving an edit
  // depend on the answers of the data sources. The rest are dropped, not queued; EnableControls
  // sends one summary instead, and a layout change is remembered for it.
  if (disableCount_ > 0 && event != DataEvent::UpdateRecord &&
      event != DataEvent::CheckBrowseMode) {
    if (event == DataEvent::LayoutChange) layoutChangedWhileDisabled_ = true;
    return;
  }
  NotifyDataSources(event, field, info);
}

void DataSet::NotifyDataSources(DataEvent event, Field* field, int info) {
  for (DataSource* s : std::vector<DataSource*>(dataSources_)) s->Notify(event, field, info);
}

void DataSet::DisableControls() {
  // Calls nest, and only the outermost records the state to compare with later.
  if (disableCount_++ == 0) {
    disabledState_ = state_;
    layoutChangedWhileDisabled_ = false;
  }
}

void DataSet::EnableControls() {
  // Two calls of DisableControls need two of EnableControls, and a surplus call is ignored. The
  // last one sends UpdateState only if the state differs from the recorded one, then a single
  // refresh if the dataset was open both then and now.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  if (state_ != disabledState_) DataEventNotify(DataEvent::UpdateState);
  if (state_ != DataSetState::Inactive && disabledState_ != DataSetState::Inactive) {
    DataEventNotify(layoutChangedWhileDisabled_ ? DataEvent::LayoutChange
                                                : DataEvent::DataSetChange);
  }
  layoutChangedWhileDisabled_ = false;
}

void DataSet::DoBeforeScroll() {
  RunEvent(BeforeScroll);
}
void DataSet::DoAfterScroll() {
  RunEvent(AfterScroll);
}

// Runs fn until it succeeds or the error is final. The action starts as Fail, so a handler that
// sets nothing lets the error through; an action other than Fail or Abort runs fn again, which
// must therefore bear repeating. EAbort passes without reaching the handler.
template <typename Fn>
void DataSet::WithErrorEvent(const ErrorEvent& handler, Fn fn) {
  for (;;) {
    try {
      fn();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      if (!handler) throw;
      DataAction action = DataAction::Fail;
      handler(*this, e, action);
      if (action == DataAction::Fail) throw;
      if (action == DataAction::Abort) Abort();
    }
  }
}

// ---------------------------------------------------------------- navigation

bool DataSet::FetchRow(RecordBuffer& row, GetMode mode) {
  if (GetRecord(row, mode) != GetResult::OK) return false;
  row.Flag = BookmarkFlag::Current;
  row.Append = false;
  row.InsertBefore.clear();
  CalculateFields(row);
  return true;
}

bool DataSet::FetchInto(GetMode mode) {
  // The row is read into spare_ and swapped in only on success. After a failed fetch active_ still
  // holds the former row, which MoveBy, SetRecNo and GotoBookmark rely on.
  if (!spare_) spare_ = NewBuffer();
  if (!FetchRow(*spare_, mode)) return false;
  std::swap(active_, spare_);
  return true;
}

// Takes the row at the cursor, else the one after it, else the one before. Having fallen back to
// the previous row means nothing follows, so eof_ is set. The dataset counts as empty only when
// all three fail.
void DataSet::ReadAround() {
  if (FetchInto(GetMode::Current) || FetchInto(GetMode::Next)) {
    hasActive_ = true;
    bof_ = eof_ = false;
  } else if (FetchInto(GetMode::Prior)) {
    hasActive_ = true;
    bof_ = false;
    eof_ = true;
  } else {
    hasActive_ = false;
    bof_ = eof_ = true;
  }
}

// Expects the cursor before the first row for Next, or behind the last for Prior, as InternalFirst
// and InternalLast leave it. The edge moved to is set in either case, the opposite one only when
// there is no row.
void DataSet::ReadAfterMove(GetMode mode) {
  hasActive_ = FetchInto(mode);
  if (mode == GetMode::Next) {
    bof_ = true;
    eof_ = !hasActive_;
  } else {
    eof_ = true;
    bof_ = !hasActive_;
  }
}

void DataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalFirst();
  ReadAfterMove(GetMode::Next);
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
}

void DataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalLast();
  ReadAfterMove(GetMode::Prior);
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
}

void DataSet::Next() {
  MoveBy(1);
}
void DataSet::Prior() {
  MoveBy(-1);
}

// Returns how many rows it really moved, negative when going back. With two rows after the active
// one, MoveBy(5) returns 2, stays on the last row and sets eof_. So eof_ means that a move ran
// past the end, not merely that the last row is active.
int DataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bool block = state_ == DataSetState::BlockRead;
    if (!block) DoBeforeScroll();
    bof_ = eof_ = false;
    if (!hasActive_) {
      bof_ = eof_ = true;
    } else {
      // Searches and lookups move the cursor without changing the active row, so it is put back on
      // that row before stepping.
      InternalSetToRecord(*active_);
      for (; distance > 0; --distance, ++moved)
        if (!FetchInto(GetMode::Next)) {
          eof_ = true;
          break;
        }
      for (; distance < 0; ++distance, --moved)
        if (!FetchInto(GetMode::Prior)) {
          bof_ = true;
          break;
        }
    }
    // Block reads skip the scroll events and send only a light notice for each move.
    if (block) {
      DataEventNotify(DataEvent::RecordChange);
    } else {
      DataEventNotify(DataEvent::DataSetScroll, nullptr, moved);
      DoAfterScroll();
    }
  }
  return moved;
}

int DataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int DataSet::RecNo() {
  if (!Active() || !hasActive_ || state_ == DataSetState::Insert) return -1;
  return InternalGetRecNo(*active_);
}

void DataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (recNo == RecNo()) return;
  DoBeforeScroll();
  InternalSetRecNo(recNo);
  if (FetchInto(GetMode::Current)) {
    hasActive_ = true;
    bof_ = eof_ = false;
  } else if (hasActive_) {
    InternalSetToRecord(*active_);
  }
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
}

// The general way, by steps from the start: for 3 it fetches three times and leaves the cursor on
// the third row, which SetRecNo then reads with Current. Its cost grows with the number.
void DataSet::InternalSetRecNo(int recNo) {
  InternalFirst();
  for (int i = 0; i < recNo; ++i)
    if (GetRecord(*spare_, GetMode::Next) != GetResult::OK) return;
}

void DataSet::InternalSetToRecord(const RecordBuffer& row) {
  InternalGotoBookmark(row.RowBookmark);
}

void DataSet::Refresh() {
  CheckBrowseMode();
  RunEvent(BeforeRefresh);
  InternalRefresh();
  Resync();
  RunEvent(AfterRefresh);
}

void DataSet::Resync() {
  CheckActive();
  // Stays on the same row when its bookmark can still be found; otherwise the dataset starts again
  // at the first row.
  if (hasActive_ && InternalGotoBookmark(active_->RowBookmark)) {
    ReadAround();
  } else {
    InternalFirst();
    ReadAfterMove(GetMode::Next);
  }
  DataEventNotify(DataEvent::DataSetChange);
}

// ---------------------------------------------------------------- bookmarks

Bookmark DataSet::GetBookmark() const {
  // A row being inserted has no bookmark yet, and the empty result stands for no row. GotoBookmark
  // ignores an empty bookmark, so saving and restoring a place also works on an empty dataset.
  if (!Active() || !hasActive_ || state_ == DataSetState::Insert) return {};
  return active_->RowBookmark;
}

void DataSet::GotoBookmark(const Bookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  if (!InternalGotoBookmark(bookmark) || !FetchInto(GetMode::Current))
    throw EDatabaseError("No se encontró el registro.");
  hasActive_ = true;
  bof_ = eof_ = false;
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
}

bool DataSet::BookmarkValid(const Bookmark& bookmark) {
  if (!Active() || bookmark.empty()) return false;
  return InternalBookmarkValid(bookmark);
}

int DataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b) {
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return InternalCompareBookmarks(a, b);
}

// ---------------------------------------------------------------- changes

void DataSet::Edit() {
  if (IsEditState(state_)) return;
  // With no row to edit, the call becomes an insert.
  if (!hasActive_) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify())
    throw EDatabaseError("No se puede modificar un conjunto de datos de solo lectura.");
  RunEvent(BeforeEdit);
  WithErrorEvent(OnEditError, [&] {
    InternalSetToRecord(*active_);
    InternalEdit(*active_);
  });
  blockReadSize_ = 0;
  // Cancel puts this copy back and OldValue reads from it. It is taken after InternalEdit, so it
  // matches the row as the edit really starts.
  oldValues_ = active_->Clone();
  std::fill(modifiedFields_.begin(), modifiedFields_.end(), false);
  SetState(DataSetState::Edit);
  DataEventNotify(DataEvent::RecordChange);
  RunEvent(AfterEdit);
}

void DataSet::BeginInsert(bool append) {
  CheckBrowseMode();
  if (!CanModify())
    throw EDatabaseError("No se puede modificar un conjunto de datos de solo lectura.");
  RunEvent(BeforeInsert);
  blockReadSize_ = 0;
  // The former row is moved aside whole. Cancel, or a failure while the new record is being set
  // up, moves it back.
  savedActive_ = std::move(active_);
  savedHasActive_ = hasActive_;
  // The buffer that the last posted insert set aside is used again, which spares an allocation for
  // each row when many are added.
  if (freeRow_) {
    // As NewBuffer leaves a new one.
    active_ = std::move(freeRow_);
    if (calcFieldCount_ > 0 || !active_->CalcValues.empty())
      active_->CalcValues.assign(static_cast<std::size_t>(calcFieldCount_), Value());
    active_->RowBookmark.clear();
    active_->InsertBefore.clear();
  } else {
    active_ = NewBuffer();
  }
  active_->Clear();
  active_->Flag = BookmarkFlag::Inserted;
  active_->RecNo = -1;
  // In an empty dataset there is no row to insert before, so Insert acts as Append. Otherwise
  // InsertBefore names the row that was active.
  active_->Append = append || !savedHasActive_;
  if (!active_->Append) active_->InsertBefore = savedActive_->RowBookmark;
  InternalInitRecord(*active_);
  hasActive_ = true;
  std::fill(modifiedFields_.begin(), modifiedFields_.end(), false);
  SetState(DataSetState::Insert);
  try {
    CalculateFields(*active_);
    DoOnNewRecord();
  } catch (...) {
    active_ = std::move(savedActive_);
    hasActive_ = savedHasActive_;
    state_ = DataSetState::Browse;
    DataEventNotify(DataEvent::UpdateState);
    DataEventNotify(DataEvent::DataSetChange);
    throw;
  }
  // Values set by the master link, OnNewRecord or the source do not count as changes by the user.
  // Leaving the new row untouched therefore makes CheckBrowseMode cancel it, not post it.
  modified_ = false;
  DataEventNotify(DataEvent::DataSetChange);
  RunEvent(AfterInsert);
}

void DataSet::Insert() {
  BeginInsert(false);
}
void DataSet::Append() {
  BeginInsert(true);
}

void DataSet::DoOnNewRecord() {
  if (masterLink_.Active() && !masterFields_.empty()) {
    std::vector<Field*> idx = GetIndexFields();
    std::vector<Value> values = masterLink_.GetDataSet()->FieldValuesOf(masterFields_);
    // Copies the master's values by position, the first master field into the first index field
    // and so on, so the new row falls within the range the detail shows. OnNewRecord runs
    // afterwards and can still change them.
    for (std::size_t i = 0; i < values.size() && i < idx.size(); ++i) idx[i]->SetValue(values[i]);
  }
  RunEvent(OnNewRecord);
}

void DataSet::Post() {
  CheckActive();
  if (state_ == DataSetState::SetKey) {
    EndKeyEdit(true);
    return;
  }
  if (!IsEditState(state_)) return;
  // Pending values of the data sources come in first, then followers settle their own edits, and
  // only then do BeforePost and the checks see the complete row.
  UpdateRecord();
  DataEventNotify(DataEvent::CheckBrowseMode);
  RunEvent(BeforePost);
  bool inserting = state_ == DataSetState::Insert;
  // The check for required fields lies inside, so OnPostError hears of it too and a retry repeats
  // it. If the error goes out, the state is still Edit or Insert and the row's values are kept.
  WithErrorEvent(OnPostError, [&] {
    CheckRequiredFields();
    InternalPost(*active_, inserting);
  });
  oldValues_.reset();
  // Only an insert leaves a saved row. Its content is no longer needed, but the buffer serves the
  // next insert.
  if (savedActive_) freeRow_ = std::move(savedActive_);
  SetState(DataSetState::Browse);
  // Reads the row again from the source. If it cannot be fetched at its place any more, a
  // neighbour becomes active.
  ReadAround();
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterPost();
}

void DataSet::Cancel() {
  CheckActive();
  if (state_ == DataSetState::SetKey) {
    EndKeyEdit(false);
    return;
  }
  if (!IsEditState(state_)) return;
  DataEventNotify(DataEvent::CheckBrowseMode);
  RunEvent(BeforeCancel);
  bool wasEditing = state_ == DataSetState::Edit;
  InternalCancel(wasEditing);
  // An edit gets back the copy made when it began; an insert gets back the row that was active
  // before it, if there was one.
  if (wasEditing) {
    active_ = std::move(oldValues_);
  } else {
    active_ = std::move(savedActive_);
    hasActive_ = savedHasActive_;
  }
  oldValues_.reset();
  savedActive_.reset();
  SetState(DataSetState::Browse);
  if (hasActive_ && InternalGotoBookmark(active_->RowBookmark))
    ReadAround();
  else if (!hasActive_)
    InternalFirst();
  DataEventNotify(DataEvent::DataSetChange);
  RunEvent(AfterCancel);
}

void DataSet::Delete() {
  CheckActive();
  // A row not yet stored has nothing to delete, so the call just drops it; a key edit is cancelled
  // likewise. An Edit state goes on and deletes the stored row without posting the changes.
  if (state_ == DataSetState::Insert || state_ == DataSetState::SetKey) {
    Cancel();
    return;
  }
  if (!hasActive_)
    throw EDatabaseError("No se puede efectuar esta operación con el conjunto de datos vacío.");
  DataEventNotify(DataEvent::CheckBrowseMode);
  RunEvent(BeforeDelete);
  WithErrorEvent(OnDeleteError, [&] {
    InternalSetToRecord(*active_);
    InternalDelete();
  });
  oldValues_.reset();
  SetState(DataSetState::Browse);
  // The row after the deleted one becomes active, or the one before it when the last was deleted.
  // InternalDelete must leave the cursor where Next gives that following row.
  if (FetchInto(GetMode::Next)) {
    bof_ = eof_ = false;
  } else if (FetchInto(GetMode::Prior)) {
    bof_ = false;
    eof_ = true;
  } else {
    hasActive_ = false;
    bof_ = eof_ = true;
  }
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterDelete();
}

void DataSet::UpdateRecord() {
  if (!IsEditState(state_) && state_ != DataSetState::SetKey) NotEditing();
  DataEventNotify(DataEvent::UpdateRecord);
}

void DataSet::AppendRecord(const std::vector<Value>& values) {
  Append();
  SetFields(values);
}

void DataSet::InsertRecord(const std::vector<Value>& values) {
  Insert();
  SetFields(values);
}

void DataSet::SetFields(const std::vector<Value>& values) {
  if (!IsEditState(state_)) Edit();
  try {
    // Values go to fields by their position in the list: two values on three fields leave the
    // third as it was, and surplus values are ignored.
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
      fields_[i]->SetValue(values[i]);
    Post();
  } catch (...) {
    // A refused value or a failed post drops the whole row or edit, so no half-filled record stays
    // pending, and the error still reaches the caller.
    Cancel();
    throw;
  }
}

// ---------------------------------------------------------------- locate and lookup

bool DataSet::ValueMatches(const Field& field, const Value& have, const Value& wanted,
                           LocateOptions options) {
  // On a field that is not text, an empty text asks for null, just as a null value does.
  if (wanted.IsNull() || (wanted.GetKind() == Value::Kind::String && wanted.String().empty() &&
                          !IsStringType(field.DataType())))
    return have.IsNull();
  if (have.IsNull()) return false;
  if (IsStringType(field.DataType()) || field.DataType() == FieldType::Memo) {
    std::string a = have.ToString(), b = wanted.ToString();
    if (options.PartialKey) return TextStartsWith(a, b, options.CaseInsensitive);
    return CompareValues(Value(a), Value(b), options.CaseInsensitive) == 0;
  }
  // The wanted value takes the field's type first, so the text 12 finds the number 12 in an
  // integer field.
  Value w = CoerceValue(field.DataType(), 0, wanted, field.FieldName());
  return CompareValues(have, w) == 0;
}

bool DataSet::MatchesAt(RecordBuffer& row, const std::vector<Field*>& fields,
                        const std::vector<Value>& values, LocateOptions options) {
  bool match = true;
  // The temporary state makes GetValue read the row under test while the active row stays as it
  // is.
  WithTempState(DataSetState::CalcFields, &row, [&] {
    for (std::size_t i = 0; i < fields.size() && match; ++i)
      match = ValueMatches(*fields[i], fields[i]->GetValue(), values[i], options);
  });
  return match;
}

bool DataSet::LocateRecord(const std::vector<Field*>& keyFields, const std::vector<Value>& values,
                           LocateOptions options, RecordBuffer& found) {
  // Goes through the rows from the first one and stops at the first match, so its cost grows with
  // the dataset. FetchRow computes the calculated fields of each row, so these can be searched as
  // well.
  InternalFirst();
  while (FetchRow(found, GetMode::Next))
    if (MatchesAt(found, keyFields, values, options)) return true;
  return false;
}

bool DataSet::Locate(const std::string& keyFields, const std::vector<Value>& values,
                     LocateOptions options) {
  CheckBrowseMode();
  std::vector<Field*> fields = GetFieldList(keyFields);
  if (fields.size() != values.size() || fields.empty())
    throw EDatabaseError("Locate necesita un valor por cada campo de la clave.");
  DoBeforeScroll();
  std::unique_ptr<RecordBuffer> found = NewBuffer();
  bool ok = LocateRecord(fields, values, options, *found);
  // The search has moved the cursor, so on failure it goes back to the active row. BeforeScroll
  // has run by then, but neither AfterScroll nor a notice follows.
  if (hasActive_ && !ok) InternalSetToRecord(*active_);
  if (!ok) return false;
  active_ = std::move(found);
  hasActive_ = true;
  bof_ = eof_ = false;
  InternalSetToRecord(*active_);
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
  return true;
}

// Reads fields of another row without moving: the match goes into a buffer of its own, the cursor
// is put back and no scroll event runs. The result has one entry for each result field, left null
// when nothing matches. A pending edit is settled first by CheckBrowseMode.
std::vector<Value> DataSet::LookupValues(const std::string& keyFields,
                                         const std::vector<Value>& values,
                                         const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<Field*> fields = GetFieldList(keyFields);
  std::vector<Field*> results = GetFieldList(resultFields);
  if (fields.size() != values.size() || fields.empty())
    throw EDatabaseError("Lookup necesita un valor por cada campo de la clave.");
  std::unique_ptr<RecordBuffer> found = NewBuffer();
  bool ok = LocateRecord(fields, values, LocateOptions{}, *found);
  if (hasActive_) InternalSetToRecord(*active_);
  std::vector<Value> out(results.size());
  if (ok)
    WithTempState(DataSetState::CalcFields, found.get(), [&] {
      for (std::size_t i = 0; i < results.size(); ++i) out[i] = results[i]->GetValue();
    });
  return out;
}

Value DataSet::Lookup(const std::string& keyFields, const std::vector<Value>& values,
                      const std::string& resultFields) {
  std::vector<Value> v = LookupValues(keyFields, values, resultFields);
  return v.empty() ? Value() : v.front();
}

bool DataSet::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool temporary = !filtered_;
  // With the filter switched off, it is put in force for this one search through filterSearch_.
  // FilterChanged is called again afterwards, also on an exception, so the full set of rows comes
  // back.
  if (temporary) {
    filterSearch_ = true;
    filterErrorReported_ = false;
    FilterChanged();
  }
  bool found = false;
  try {
    if (restart)
      forward ? InternalFirst() : InternalLast();
    else if (hasActive_)
      InternalSetToRecord(*active_);
    else
      InternalFirst();
    found = FetchInto(forward ? GetMode::Next : GetMode::Prior);
  } catch (...) {
    if (temporary) {
      filterSearch_ = false;
      FilterChanged();
    }
    throw;
  }
  if (temporary) {
    filterSearch_ = false;
    FilterChanged();
  }
  if (!found) {
    if (hasActive_) InternalSetToRecord(*active_);
    return false;
  }
  hasActive_ = true;
  bof_ = eof_ = false;
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
  return true;
}

// ---------------------------------------------------------------- filters

bool DataSet::FilterAccepts(RecordBuffer& row) {
  if (!onFilterRecord_) return true;
  bool accept = true;
  WithTempState(DataSetState::Filter, &row, [&] {
    try {
      onFilterRecord_(*this, accept);
    } catch (...) {
      accept = false;
      // A handler that fails refuses the row, and the error does not stop the fetch. Only the
      // first one is reported: a handler failing on 1000 rows gives one message until the filter
      // is activated anew.
      if (!filterErrorReported_) {
        filterErrorReported_ = true;
        HandleException(std::current_exception());
      }
    }
  });
  return accept;
}

bool DataSet::ExpressionAccepts(RecordBuffer& /*row*/) {
  if (filter_.empty()) return true;
  throw EDatabaseError("Este conjunto de datos no admite expresiones de filtro.");
}

bool DataSet::RecordPassesFilters(RecordBuffer& row) {
  // The expression is tested first, and OnFilterRecord runs only for rows that pass it.
  return !FiltersActive() || (ExpressionAccepts(row) && FilterAccepts(row));
}

void DataSet::ActivateFilters() {
  filterErrorReported_ = false;
  FilterChanged();
  if (filtered_) First();
}

// Shared by the filter settings. A pending edit is settled even if the value turns out to be the
// same. On a closed dataset the value is just stored, and Open makes it effective through
// FilterChanged.
template <typename T>
void DataSet::ChangeFilterSetting(T& setting, T value) {
  if (Active()) CheckBrowseMode();
  if (setting == value) return;
  T previous = std::move(setting);
  setting = std::move(value);
  if (!Active()) return;
  try {
    ActivateFilters();
  } catch (...) {
    // A filter the descendant refuses (a text that does not read) leaves the previous one.
    setting = std::move(previous);
    FilterChanged();
    throw;
  }
}

void DataSet::SetFilter(const std::string& text) {
  ChangeFilterSetting(filter_, text);
}

void DataSet::SetFilterOptions(FilterOptions options) {
  ChangeFilterSetting(filterOptions_, options);
}

void DataSet::SetFiltered(bool filtered) {
  if (Active()) CheckBrowseMode();
  if (filtered == filtered_) return;
  ChangeFilterSetting(filtered_, filtered);
  // ActivateFilters moves to the first row only while a filter is on, so switching it off needs
  // this call of its own.
  if (Active() && !filtered_) First();
}

void DataSet::SetOnFilterRecord(FilterEvent handler) {
  if (Active()) CheckBrowseMode();
  // Handlers cannot be compared for equality, so each assignment activates the filters again.
  onFilterRecord_ = std::move(handler);
  if (Active()) ActivateFilters();
}

// ---------------------------------------------------------------- keys and ranges

void DataSet::InitKeyBuffers(bool reuse) {
  if (reuse) {
    // Set aside by the close: emptied, with their key states reset. Made by the open that set
    // them aside, each is there and has that open's calculated area: without calculated fields
    // then or now, they serve as they are.
    if (calcFieldCount_ == 0 && keptCalcCount_ == 0) return;
    for (KeyBuffer& k : keys_) ReuseBuffer(k.Record);
    return;
  }
  for (KeyBuffer& k : keys_) {
    k.Record = NewBuffer();
    k.Record->Clear();
    k.Modified = false;
    k.FieldCount = 0;
    k.Assigned.clear();
  }
}

void DataSet::StartKeyEdit(KeyIndex which, bool clear) {
  CheckBrowseMode();
  std::vector<Field*> idx = GetIndexFields();
  if (idx.empty()) throw EDatabaseError("No hay un índice activo.");
  KeyBuffer& k = keys_[which];
  keysWritten_ = true;
  // The key as it stood is kept in kSaved, from where EndKeyEdit restores it on cancel. There is
  // one such place, enough because only one key buffer is edited at a time.
  keys_[kSaved].Record = k.Record->Clone();
  keys_[kSaved].Modified = k.Modified;
  keys_[kSaved].FieldCount = k.FieldCount;
  keys_[kSaved].Assigned = k.Assigned;
  // Keeps the marks already set, so that EditKey and the EditRange calls go on from the present
  // key; with clear set they are wiped below.
  k.Assigned.resize(idx.size(), false);
  if (clear) {
    k.Record->Clear();
    k.Modified = false;
    k.FieldCount = 0;
    std::fill(k.Assigned.begin(), k.Assigned.end(), false);
  }
  keyEditing_ = which;
  SetState(DataSetState::SetKey);
  DataEventNotify(DataEvent::DataSetChange);
}

void DataSet::EndKeyEdit(bool keep) {
  if (!keep) {
    KeyBuffer& k = keys_[keyEditing_];
    k.Record = std::move(keys_[kSaved].Record);
    k.Modified = keys_[kSaved].Modified;
    k.FieldCount = keys_[kSaved].FieldCount;
    k.Assigned = keys_[kSaved].Assigned;
    // The saved buffer was moved away, so its place gets a new one and no key slot is left without
    // a Record.
    keys_[kSaved].Record = NewBuffer();
  }
  SetState(DataSetState::Browse);
  DataEventNotify(DataEvent::DataSetChange);
}

void DataSet::SetKey() {
  StartKeyEdit(kKey, true);
}
void DataSet::EditKey() {
  StartKeyEdit(kKey, false);
}
void DataSet::SetRangeStart() {
  StartKeyEdit(kRangeStart, true);
}
void DataSet::SetRangeEnd() {
  StartKeyEdit(kRangeEnd, true);
}
void DataSet::EditRangeStart() {
  StartKeyEdit(kRangeStart, false);
}
void DataSet::EditRangeEnd() {
  StartKeyEdit(kRangeEnd, false);
}

int DataSet::KeyFieldCount() const {
  const KeyBuffer& k = keys_[state_ == DataSetState::SetKey ? keyEditing_ : kKey];
  // A count set explicitly wins. Otherwise only the unbroken run of assigned fields from the start
  // counts: true, true, false, true gives 2, since an index cannot use a part behind a gap.
  if (k.FieldCount > 0) return k.FieldCount;
  int n = 0;
  while (static_cast<std::size_t>(n) < k.Assigned.size() && k.Assigned[static_cast<std::size_t>(n)])
    ++n;
  return n;
}

void DataSet::SetKeyFieldCount(int count) {
  keysWritten_ = true;
  keys_[state_ == DataSetState::SetKey ? keyEditing_ : kKey].FieldCount = count;
}

void DataSet::SetKeyFields(KeyIndex which, const std::vector<Value>& values) {
  std::vector<Field*> idx = GetIndexFields();
  if (idx.empty()) throw EDatabaseError("No hay un índice activo.");
  if (values.size() > idx.size()) throw EDatabaseError("Field index out of range.");
  // The buffer is filled under a borrowed SetKey state, set directly so that no notice goes out.
  // State and key are restored on an exception too. This also lets Open and MasterChanged set a
  // range without a visible key edit.
  DataSetState saved = state_;
  KeyIndex savedKey = keyEditing_;
  KeyBuffer& k = keys_[which];
  keysWritten_ = true;
  k.Record->Clear();
  k.Assigned.assign(idx.size(), false);
  state_ = DataSetState::SetKey;
  keyEditing_ = which;
  try {
    for (std::size_t i = 0; i < values.size(); ++i) {
      Value c = CoerceValue(idx[i]->DataType(), idx[i]->Size(), values[i], idx[i]->FieldName());
      SetFieldData(*k.Record, *idx[i], c);
      k.Assigned[i] = true;
    }
  } catch (...) {
    state_ = saved;
    keyEditing_ = savedKey;
    throw;
  }
  state_ = saved;
  keyEditing_ = savedKey;
  k.Modified = true;
  k.FieldCount = static_cast<int>(values.size());
}

bool DataSet::KeyBuffersEqual(KeyIndex a, KeyIndex b) const {
  const KeyBuffer& x = keys_[a];
  const KeyBuffer& y = keys_[b];
  // Two buffers never filled are equal whatever they hold. Filled ones need the same count of key
  // fields and equal values in just those; what lies behind the count is ignored.
  if (x.Modified != y.Modified) return false;
  if (!x.Modified) return true;
  auto count = [](const KeyBuffer& k) {
    if (k.FieldCount > 0) return k.FieldCount;
    int n = 0;
    while (static_cast<std::size_t>(n) < k.Assigned.size() &&
           k.Assigned[static_cast<std::size_t>(n)])
      ++n;
    return n;
  };
  int n = count(x);
  if (n != count(y)) return false;
  std::vector<Field*> idx = const_cast<DataSet*>(this)->GetIndexFields();
  for (int i = 0; i < n && static_cast<std::size_t>(i) < idx.size(); ++i) {
    const Value vx = GetFieldData(*x.Record, *idx[static_cast<std::size_t>(i)]);
    const Value vy = GetFieldData(*y.Record, *idx[static_cast<std::size_t>(i)]);
    if (!(vx == vy)) return false;
  }
  return true;
}

bool DataSet::ApplyRangeNoMove() {
  // The same range as the applied one is not set again, and false tells ApplyRange not to move to
  // the first row.
  if (KeyBuffersEqual(kRangeStart, kAppliedStart) && KeyBuffersEqual(kRangeEnd, kAppliedEnd))
    return false;
  auto count = [&](KeyIndex i) {
    KeyIndex saved = keyEditing_;
    DataSetState s = state_;
    keyEditing_ = i;
    state_ = DataSetState::SetKey;
    int n = KeyFieldCount();
    keyEditing_ = saved;
    state_ = s;
    return n;
  };
  keysWritten_ = true;
  const KeyBuffer& s = keys_[kRangeStart];
  const KeyBuffer& e = keys_[kRangeEnd];
  // A side that was not filled is passed as null, which leaves the range open at that end.
  InternalSetRange(s.Modified ? s.Record.get() : nullptr, count(kRangeStart),
                   e.Modified ? e.Record.get() : nullptr, count(kRangeEnd));
  // Recorded only after InternalSetRange has returned, so a range that failed is not taken for
  // applied and can be tried again. The copies are separate buffers: editing a range end later
  // does not alter what counts as applied.
  for (auto [from, to] : {std::pair{kRangeStart, kAppliedStart}, {kRangeEnd, kAppliedEnd}}) {
    keys_[to].Record = keys_[from].Record->Clone();
    keys_[to].Modified = keys_[from].Modified;
    keys_[to].FieldCount = keys_[from].FieldCount;
    keys_[to].Assigned = keys_[from].Assigned;
  }
  return true;
}

bool DataSet::ApplyRange() {
  CheckBrowseMode();
  if (!ApplyRangeNoMove()) return false;
  First();
  return true;
}

void DataSet::SetRange(const std::vector<Value>& startValues, const std::vector<Value>& endValues) {
  CheckBrowseMode();
  SetKeyFields(kRangeStart, startValues);
  SetKeyFields(kRangeEnd, endValues);
  ApplyRange();
}

bool DataSet::RangeApplied() const {
  return keys_[kAppliedStart].Modified || keys_[kAppliedEnd].Modified;
}

void DataSet::CancelRange() {
  CheckBrowseMode();
  if (!RangeApplied()) return;
  InternalCancelRange();
  // Only the applied copies are emptied. The start and end values stay, so a later ApplyRange sees
  // a difference and puts the same range in force again.
  for (KeyIndex i : {kAppliedStart, kAppliedEnd}) {
    keys_[i].Record->Clear();
    keys_[i].Modified = false;
    keys_[i].FieldCount = 0;
    keys_[i].Assigned.clear();
  }
  Resync();
}

bool DataSet::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  int n = KeyFieldCount();
  // An exact search: without a match active_ is unchanged, the cursor goes back to it and the
  // result is false.
  if (!InternalGotoKey(*keys_[kKey].Record, n, false) || !FetchInto(GetMode::Current)) {
    if (hasActive_) InternalSetToRecord(*active_);
    return false;
  }
  hasActive_ = true;
  bof_ = eof_ = false;
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
  return true;
}

bool DataSet::FindKey(const std::vector<Value>& values) {
  CheckBrowseMode();
  SetKeyFields(kKey, values);
  return GotoKey();
}

void DataSet::GotoNearest() {
  CheckBrowseMode();
  DoBeforeScroll();
  int n = KeyFieldCount();
  InternalGotoKey(*keys_[kKey].Record, n, true);
  // Whether or not the key exists, the row at the cursor or a neighbour becomes active, so only a
  // dataset without rows ends up with none.
  ReadAround();
  DataEventNotify(DataEvent::DataSetChange);
  DoAfterScroll();
}

void DataSet::FindNearest(const std::vector<Value>& values) {
  CheckBrowseMode();
  SetKeyFields(kKey, values);
  GotoNearest();
}

void DataSet::InternalSetRange(const RecordBuffer*, int, const RecordBuffer*, int) {
  throw EDatabaseError("Este conjunto de datos no admite rangos.");
}

void DataSet::InternalCancelRange() {
  throw EDatabaseError("Este conjunto de datos no admite rangos.");
}

bool DataSet::InternalGotoKey(const RecordBuffer&, int, bool) {
  throw EDatabaseError("Este conjunto de datos no admite búsquedas por clave.");
}

// ---------------------------------------------------------------- master/detail

void DataSet::SetMasterSource(DataSource* source) {
  // A dataset that followed itself, directly or through others, would send its own notices round
  // in a circle.
  if (source && source->IsLinkedTo(this))
    throw EDatabaseError("Circular data links are not allowed.");
  masterLink_.SetDataSource(source);
}

void DataSet::SetMasterFields(const std::string& fields) {
  masterFields_ = fields;
  if (Active() && masterLink_.Active()) MasterChanged();
}

void DataSet::GetDetailLinkFields(std::vector<Field*>& masterFields,
                                  std::vector<Field*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
}

void DataSet::MasterChanged() {
  if (masterFields_.empty()) return;
  CheckBrowseMode();
  std::vector<Value> values = masterLink_.GetDataSet()->FieldValuesOf(masterFields_);
  // Both ends get the same values, which leaves exactly the rows that match the master's. When the
  // master moves between rows with equal values, ApplyRange finds no change and the detail keeps
  // its place.
  SetKeyFields(kRangeStart, values);
  SetKeyFields(kRangeEnd, values);
  ApplyRange();
}

void DataSet::MasterDisabled() {
  CancelRange();
}

// ---------------------------------------------------------------- block reads

void DataSet::SetBlockReadSize(int size) {
  // A positive size enters BlockRead, in which MoveBy runs no scroll events. Zero or less returns
  // to Browse, with one full notice to make up for the light ones. A pending edit is settled
  // before entering.
  if (size > 0) {
    CheckActive();
    if (state_ != DataSetState::Browse && state_ != DataSetState::BlockRead) CheckBrowseMode();
    blockReadSize_ = size;
    SetState(DataSetState::BlockRead);
  } else {
    blockReadSize_ = 0;
    if (state_ == DataSetState::BlockRead) {
      SetState(DataSetState::Browse);
      DataEventNotify(DataEvent::DataSetChange);
    }
  }
  BlockReadSizeChanged();
}

}  // namespace platform
