// Data sources, data links and field data links: the notices of a dataset reach the links
// attached to its sources in the order they were attached.
#include "platform/dataset/DataSource.h"

#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace platform {

// ---------------------------------------------------------------- DataLink

DataLink::~DataLink() {
  // RemoveLink is called directly, so no ActiveChanged or EditingChanged is raised; the derived
  // part of the object is already gone here.
  if (dataSource_) dataSource_->RemoveLink(this);
}

void DataLink::SetDataSource(DataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddLink(this);
  UpdateActive();
}

DataSet* DataLink::GetDataSet() const {
  return dataSource_ ? dataSource_->GetDataSet() : nullptr;
}

void DataLink::SetReadOnly(bool r) {
  // Turning read-only on during an edit ends Editing() and discards the modified mark, while the
  // dataset stays in its edit state.
  if (readOnly_ == r) return;
  readOnly_ = r;
  UpdateEditing();
}

bool DataLink::Edit() {
  // In Edit or Insert state no new edit starts, and the result is simply editing_, which
  // UpdateEditing last computed from the source's state.
  if (!readOnly_ && dataSource_ && dataSource_->AutoEdit() &&
      dataSource_->State() == DataSetState::Browse)
    dataSource_->Edit();
  return editing_;
}

void DataLink::UpdateRecord() {
  if (!modified_ || updating_) return;
  // While updating_ is set, nested calls return at once and Notify drops FieldChange, so a field
  // written by UpdateData does not make the link reload and reset itself halfway.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // modified_ stays true after a failure, so the pending change is tried again at the next
    // UpdateRecord.
    updating_ = false;
    throw;
  }
  updating_ = false;
  modified_ = false;
}

void DataLink::UpdateActive() {
  DataSet* ds = GetDataSet();
  bool active = dataSource_ && dataSource_->Enabled() && ds && ds->Active();
  if (active != active_) {
    // Stored before the call because overrides read Active(), as FieldDataLink::UpdateField does.
    active_ = active;
    ActiveChanged();
  }
  // Runs even when active_ is unchanged: a move from Browse to Edit alters just the editing flag.
  UpdateEditing();
}

void DataLink::UpdateEditing() {
  DataSetState s = dataSource_ ? dataSource_->State() : DataSetState::Inactive;
  bool editing =
      active_ && !readOnly_ &&
      (s == DataSetState::Edit || s == DataSetState::Insert || s == DataSetState::SetKey);
  // Edit to Insert leaves editing true, so modified_ survives; Browse to Edit or back clears it.
  if (editing != editing_) {
    editing_ = editing;
    modified_ = false;
    EditingChanged();
  }
}

void DataLink::Notify(DataEvent event, Field* field, int info) {
  if (!active_) return;
  switch (event) {
    case DataEvent::FieldChange:
      if (!updating_) RecordChanged(field);
      break;
    case DataEvent::RecordChange:
      RecordChanged(nullptr);
      break;
    case DataEvent::DataSetChange:
      DataSetChanged();
      break;
    case DataEvent::DataSetScroll:
      DataSetScrolled(info);
      break;
    case DataEvent::LayoutChange:
      LayoutChanged();
      break;
    case DataEvent::UpdateRecord:
      UpdateRecord();
      break;
    case DataEvent::CheckBrowseMode:
      CheckBrowseMode();
      break;
    case DataEvent::FocusControl:
      FocusControl(field);
      break;
    // DataSource::Notify handles this event itself and does not pass it on.
    case DataEvent::UpdateState:
      break;
  }
}

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(DataSet* dataSet) {
  SetDataSet(dataSet);
}

// Each SetDataSource(nullptr) removes the link from links_, which is what ends the loop, and tells
// the link that it is inactive.
DataSource::~DataSource() {
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void DataSource::SetDataSet(DataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Checked before anything changes, so a throw leaves the source on its old dataset.
  if (dataSet && dataSet->MasterSource() == this)
    throw EDatabaseError("Circular data links are not allowed.");
  if (dataSet_) {
    auto& list = dataSet_->dataSources_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The links pass through inactive, so that none keeps a field of the old dataset when the
    // new one stands in the same state.
    dataSet_ = nullptr;
    UpdateState();
  }
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->dataSources_.push_back(this);
  // Swapping one browsing dataset for another on an enabled source raises OnStateChange twice:
  // Browse to Inactive, then Inactive to Browse.
  UpdateState();
}

void DataSource::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  UpdateState();
}

void DataSource::Edit() {
  if (dataSet_ && state_ == DataSetState::Browse) dataSet_->Edit();
}

bool DataSource::IsLinkedTo(const DataSet* target) const {
  const DataSet* d = dataSet_;
  // Starts with the source's own dataset and climbs through master sources; the limit of 1000 ends
  // the walk if the masters form a loop.
  for (int hops = 0; d && hops < 1000; ++hops) {
    if (d == target) return true;
    const DataSource* s = d->MasterSource();
    d = s ? s->dataSet_ : nullptr;
  }
  return false;
}

void DataSource::AddLink(DataLink* link) {
  links_.push_back(link);
}

void DataSource::RemoveLink(DataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void DataSource::UpdateState() {
  DataSetState s = (enabled_ && dataSet_) ? dataSet_->State() : DataSetState::Inactive;
  if (s == state_) {
    // The loop runs over a copy, since callbacks may attach or detach links and so change links_.
    for (DataLink* l : std::vector<DataLink*>(links_)) l->UpdateActive();
    return;
  }
  DataSetState prior = state_;
  // Set before the links are told, because UpdateEditing reads it through State().
  state_ = s;
  for (DataLink* l : std::vector<DataLink*>(links_)) l->UpdateActive();
  if (OnStateChange) OnStateChange(*this);
  // Opening (Inactive to Browse) raises both events; Browse to Edit raises OnStateChange alone.
  if ((prior == DataSetState::Inactive || s == DataSetState::Inactive) && OnDataChange)
    OnDataChange(*this, nullptr);
}

void DataSource::Notify(DataEvent event, Field* field, int info) {
  // Must precede the Inactive test below, or a source could never learn that its dataset has
  // opened.
  if (event == DataEvent::UpdateState) {
    UpdateState();
    return;
  }
  if (state_ == DataSetState::Inactive) return;
  for (DataLink* l : std::vector<DataLink*>(links_)) l->Notify(event, field, info);
  switch (event) {
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange:
      if (OnDataChange) OnDataChange(*this, event == DataEvent::FieldChange ? field : nullptr);
      break;
    case DataEvent::UpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- FieldDataLink

void FieldDataLink::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
}

bool FieldDataLink::CanModify() const {
  DataSet* ds = GetDataSet();
  return Active() && !ReadOnly() && field_ && !field_->ReadOnly() && ds && ds->CanModify();
}

void FieldDataLink::UpdateField() {
  DataSet* ds = GetDataSet();
  // An inactive link or an empty name gives nullptr, so no field pointer is kept once the link
  // goes inactive.
  Field* f = (Active() && ds && !fieldName_.empty()) ? ds->FindField(fieldName_) : nullptr;
  if (f != field_) {
    field_ = f;
    if (OnDataChange) OnDataChange();
  }
}

void FieldDataLink::ActiveChanged() {
  // Resolved first so that an OnActiveChange handler finds the current field in GetField().
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void FieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void FieldDataLink::RecordChanged(Field* field) {
  if (field == nullptr || field == field_) {
    if (OnDataChange) OnDataChange();
    // Comes after OnDataChange, so a Modified() call made while the control reloads does not count
    // as a user's edit.
    Reset();
  }
}

void FieldDataLink::LayoutChanged() {
  // The field is looked up again before the base call, which ends in RecordChanged(nullptr) and
  // reloads the control even if the field is the same.
  UpdateField();
  DataLink::LayoutChanged();
}

void FieldDataLink::UpdateData() {
  if (field_ && OnUpdateData) OnUpdateData();
}

}  // namespace platform
