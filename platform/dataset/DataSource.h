// Data sources and data links: how widgets, detail datasets and other followers learn what a
// dataset does. A dataset notifies each data source attached to it; a data source notifies
// each data link attached to it. While the dataset's controls are disabled no notice reaches
// the links; when they are enabled again each link gets one whole-dataset change (and a state
// change when the state moved meanwhile).
//
// Lifetimes: a data source and a data link refer to each other by plain pointers; whichever is
// destroyed first detaches itself. A dataset detaches its data sources when it is destroyed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

class DataSet;
class DataSource;
class Field;

enum class DataSetState {
  Inactive,
  Browse,
  Edit,
  Insert,
  SetKey,
  CalcFields,
  Filter,
  NewValue,
  OldValue,
  InternalCalc,
  BlockRead,
};

enum class DataEvent {
  FieldChange,      // one field of the current row was written
  RecordChange,     // the current row changed as a whole (edit began, cancel, block row)
  DataSetChange,    // anything may have changed: open, refresh, post, delete, filter, range
  DataSetScroll,    // the current row moved to another row
  LayoutChange,     // fields were added, removed, moved, shown or hidden
  UpdateRecord,     // a post is coming: links write their pending edits into the row
  UpdateState,      // the state changed
  CheckBrowseMode,  // the dataset is about to leave its row
  FocusControl,     // a field asks for its control to take the focus
};

class DataLink {
 public:
  DataLink() = default;
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;
  virtual ~DataLink();

  DataSource* GetDataSource() const { return dataSource_; }
  // Attaches to source (nullptr detaches); the source must outlive the attachment.
  void SetDataSource(DataSource* source);
  DataSet* GetDataSet() const;
  // Attached to an enabled source whose dataset is open.
  bool Active() const { return active_; }
  // The dataset is in edit, insert or set-key state (and the link not read-only).
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r);
  // Starts an edit when the source's AutoEdit allows it; returns Editing().
  bool Edit();
  // Takes this link's pending change into the row (UpdateData) when it is modified.
  void UpdateRecord();
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  void Reset() { modified_ = false; }

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void RecordChanged(Field* /*field*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(Field* /*field*/) {}

 private:
  friend class DataSource;
  void Notify(DataEvent event, Field* field, int info);
  void UpdateActive();
  void UpdateEditing();

  DataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool modified_ = false;
  bool updating_ = false;
};

class DataSource {
 public:
  using Event = std::function<void(DataSource&)>;
  using DataChangeEvent = std::function<void(DataSource&, Field*)>;

  // The dataset is borrowed; it must outlive the attachment (or be detached first).
  explicit DataSource(DataSet* dataSet = nullptr);
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  ~DataSource();

  DataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(DataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool a) { autoEdit_ = a; }
  // The dataset's state, Inactive when there is none or the source is disabled.
  DataSetState State() const { return state_; }
  // Puts the dataset in edit state when it is browsing (AutoEdit is the caller's to check).
  void Edit();
  // Whether following this source's dataset (and its masters) leads to dataSet.
  bool IsLinkedTo(const DataSet* dataSet) const;

  Event OnStateChange;
  DataChangeEvent OnDataChange;
  Event OnUpdateData;

 private:
  friend class DataSet;
  friend class DataLink;
  // Passes an event of the dataset to the links and raises the source's own events.
  void Notify(DataEvent event, Field* field, int info);
  void UpdateState();
  void AddLink(DataLink* link);
  void RemoveLink(DataLink* link);

  DataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  DataSetState state_ = DataSetState::Inactive;
  std::vector<DataLink*> links_;
};

// A data link bound to one field of the source's dataset by name: what a data-aware box uses.
class FieldDataLink : public DataLink {
 public:
  using Event = std::function<void()>;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // The field of that name while the link is active (nullptr otherwise).
  Field* GetField() const { return field_; }
  // Active, the dataset can modify, the field is not read-only and the link not read-only.
  bool CanModify() const;

  Event OnDataChange;  // the field's value (or the row) changed: show it again
  Event OnEditingChange;
  Event OnUpdateData;  // write the control's text into the field now
  Event OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void RecordChanged(Field* field) override;
  void LayoutChanged() override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string fieldName_;
  Field* field_ = nullptr;
};

}  // namespace platform
