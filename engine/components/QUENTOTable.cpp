// The table component; see QUENTOTable.h.
#include "engine/components/QUENTOTable.h"

#include <algorithm>
#include <cstring>

#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/storage/DataDirectory.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace engine {

using platform::Field;

namespace {

// Releases a hold reason of the table's database at the end of a scope.
class THoldDatabase {
 public:
  // The constructor switches the reason on and the destructor switches it off without looking at
  // what it was before, so nested scopes on one table use different numbers: 3, 4 and 5 in this
  // code. The scope is declared ahead of the session lock, so on leaving the lock goes first and
  // the hold after it.
  THoldDatabase(TQUENTODBDataSet& ds, int reason) : ds_(ds), reason_(reason) {
    ds_.SetDBFlag(reason_, true);
  }
  ~THoldDatabase() { ds_.SetDBFlag(reason_, false); }
  THoldDatabase(const THoldDatabase&) = delete;
  THoldDatabase& operator=(const THoldDatabase&) = delete;

 private:
  TQUENTODBDataSet& ds_;
  int reason_;
};

constexpr std::size_t kMaxNameLength = 30;

std::string EngineName(const std::string& name, const char* what) {
  std::string bytes = ToEngineText(name, std::string(what) + " '" + name + "'");
  // The limit is on the converted bytes, the form that is stored: 30 bytes pass and 31 raise.
  // Raising here keeps SetShortString from being handed a longer name.
  if (bytes.size() > kMaxNameLength)
    throw platform::EDatabaseError(std::string(what) + " '" + name +
                                   "' is longer than 30 characters");
  return bytes;
}

}  // namespace

TQUENTOTable::TQUENTOTable() = default;

TQUENTOTable::~TQUENTOTable() {
  try {
    // Closed here because a base destructor could no longer reach this class's DestroyHandle, and
    // the lookup cursor would by then be gone as a member.
    Close();
  } catch (...) {
    // A destructor cannot pass the failure on; the cursor's table goes with the session.
  }
}

void TQUENTOTable::SetDatabaseName(const std::string& name) {
  TQUENTODBDataSet::SetDatabaseName(name);
  // Derived again on each change of database, since NewCursor and Exists pass the flag on and
  // SetTableName uses it to decide what to do with a folder part.
  inMemory_ = platform::SameName(DatabaseName(), "Memory");
  indexDefsCurrent_ = false;
}

void TQUENTOTable::SetTableName(const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '/', '\\');
  // Assigning the name already set returns before CheckInactive, so it is accepted on an open
  // table too.
  if (n == tableName_) return;
  CheckInactive();
  const std::size_t slash = n.find_last_of('\\');
  if (slash != std::string::npos) {
    // For example "data/sub/orders" becomes "data\sub\orders", which gives the database
    // "data\sub\" and the table "orders". For a table in memory the folder part is dropped and the
    // database stays as it is.
    if (!inMemory_) SetDatabaseName(n.substr(0, slash + 1));
    n = n.substr(slash + 1);
  }
  tableName_ = n;
  indexDefsCurrent_ = false;
}

void TQUENTOTable::SetExclusive(bool exclusive) {
  // NewCursor hands the setting to a cursor when it is made, so a change on an open table would
  // not reach the cursor in use.
  CheckInactive();
  exclusive_ = exclusive;
}

void TQUENTOTable::SetReadOnly(bool readOnly) {
  CheckInactive();
  readOnly_ = readOnly;
}

bool TQUENTOTable::CanModify() const {
  return TQUENTODataSet::CanModify() && !readOnly_;
}

std::unique_ptr<TDataCursor> TQUENTOTable::NewCursor(bool exclusive) {
  if (tableName_.empty()) throw platform::EDatabaseError("Missing table name.");
  // Needs the database's handle, so the callers that work on a closed table take a hold first. The
  // cursor comes back configured but not open; whoever asked for it decides whether to open it,
  // create the table or delete it.
  auto cursor = std::make_unique<TDataCursor>(*Database()->Handle());
  cursor->SetTableName(ToEngineText(tableName_, "Table name"));
  cursor->SetExclusive(exclusive);
  cursor->SetReadOnly(readOnly_);
  cursor->SetInMemory(inMemory_);
  TQUENTOSession* session = &Database()->Session();
  // The callback captures the session pointer and not this table, so it does not depend on the
  // table component's lifetime; the session has to outlive the cursor.
  cursor->SetPasswordCallback([session](TDataCursor&) { return session->PasswordCallback(); });
  return cursor;
}

std::unique_ptr<TDataCursor> TQUENTOTable::CreateHandle() {
  indexDefsCurrent_ = false;
  std::unique_ptr<TDataCursor> cursor = NewCursor(exclusive_);
  cursor->Open();
  // Takes over the mode the cursor really opened in, so that CanModify refuses changes when the
  // cursor came back read-only.
  readOnly_ = cursor->ReadOnly();
  // ResolveIndexName reads the definitions through cursor_, so the new cursor is parked there for
  // the time being. A failure closes and drops it again; on success it is moved out to the caller,
  // which leaves cursor_ empty.
  cursor_ = std::move(cursor);
  {
    TUndoOnFailure close([this] {
      cursor_->Close();
      cursor_.reset();
    });
    const std::string index = ResolveIndexName();
    if (!indexText_.empty()) cursor_->SetIndexName(index);
  }
  return std::move(cursor_);
}

void TQUENTOTable::DestroyHandle() {
  // The lookup cursor is a clone of the main one, so it goes first.
  DestroyLookupCursor();
  TQUENTODataSet::DestroyHandle();
}

void TQUENTOTable::InternalInitFieldDefs() {
  if (cursor_) {
    TQUENTODataSet::InternalInitFieldDefs();
    return;
  }
  THoldDatabase hold(*this, 4);
  TQUENTOSessionLock lock(CallSession());
  // The inherited method works on cursor_, so a closed table lends it a temporary shared cursor.
  // The undo below drops that cursor on failure; otherwise a later call would take the table for
  // open.
  cursor_ = NewCursor(false);
  {
    TUndoOnFailure drop([this] { cursor_.reset(); });
    cursor_->Open();
    TQUENTODataSet::InternalInitFieldDefs();
  }
  cursor_->Close();
  cursor_.reset();
}

void TQUENTOTable::FillIndexDefs(TDataCursor& cursor) {
  indexDefs_.Clear();
  const std::vector<TFieldDesc>& descs = cursor.FieldDescs();
  // Turns one index slot into a definition. Field numbers count from 1, so with fields A, B, C the
  // numbers 3 and 1 give "C;A"; a number of 0 or past the last field is left out. Slot 0 is the
  // primary index.
  auto add = [&](std::uint8_t number) {
    const TIndexDesc d = cursor.GetIndexDesc(number);
    std::string fields;
    for (int i = 0; i < d.FieldCount; ++i) {
      const std::uint16_t n = d.FieldNumbers[i];
      if (n == 0 || n > descs.size()) continue;
      if (!fields.empty()) fields += ";";
      fields += FromEngineText(GetShortString(descs[n - 1].FieldName));
    }
    platform::IndexOptions options;
    options.Primary = number == 0;
    options.Descending = d.Descending != 0;
    options.CaseInsensitive = d.CaseInsensitive != 0;
    options.Unique = d.Unique != 0;
    indexDefs_.Add(FromEngineText(GetShortString(d.Name)), fields, options);
  };
  // A default primary index is not over fields of the table and gets no definition. The count
  // covers the secondary indexes only, so the loop runs up to and including it.
  if (!cursor.IsDefaultPrimaryIndex()) add(0);
  for (int i = 1; i <= cursor.GetIndexCount(); ++i) add(static_cast<std::uint8_t>(i));
  indexDefsCurrent_ = true;
}

void TQUENTOTable::UpdateIndexDefs() {
  if (indexDefsCurrent_) return;
  THoldDatabase hold(*this, 5);
  TQUENTOSessionLock lock(CallSession());
  if (cursor_) {
    FillIndexDefs(*cursor_);
    return;
  }
  // The temporary cursor is a local, so an error while reading frees it and leaves the definitions
  // marked out of date.
  std::unique_ptr<TDataCursor> temp = NewCursor(false);
  temp->Open();
  FillIndexDefs(*temp);
  temp->Close();
}

std::string TQUENTOTable::ResolveIndexName() {
  if (indexText_.empty()) return {};
  if (!byFields_) return ToEngineText(indexText_, "Index name");
  // FillIndexDefs clears the list before it reads. Marked out of date first, the list is read
  // again later if this reading fails halfway. A search by fields needs cursor_ to be set, which
  // CreateHandle and SetIndex see to.
  indexDefsCurrent_ = false;
  {
    TQUENTOSessionLock lock(CallSession());
    FillIndexDefs(*cursor_);
  }
  return ToEngineText(indexDefs_.GetIndexForFields(indexText_).Name, "Index name");
}

void TQUENTOTable::SetIndex(const std::string& text, bool byFields) {
  if (text == indexText_ && byFields == byFields_) return;
  // On a closed table the text is only stored; CreateHandle resolves it at the next opening, so an
  // unknown index shows up there.
  if (!Active()) {
    indexText_ = text;
    byFields_ = byFields;
    return;
  }
  CheckBrowseMode();
  const std::string oldText = indexText_;
  const bool oldByFields = byFields_;
  indexText_ = text;
  byFields_ = byFields;
  {
    TUndoOnFailure restore([&] {
      indexText_ = oldText;
      byFields_ = oldByFields;
    });
    // Resolved before anything is cancelled, so a failure here leaves the range and the lookup
    // cursor untouched and the undo restores both settings. The range goes before the switch
    // because its bounds belong to the old index's fields.
    const std::string name = ResolveIndexName();
    CancelRange();
    TQUENTOSessionLock lock(CallSession());
    SettleCursor();
    DestroyLookupCursor();
    cursor_->SetIndexName(name);
  }
  // The master's range has to be built again on the new index before First looks for the first
  // record, or First would land outside the detail rows.
  if (MasterSource() != nullptr) MasterChanged();
  First();
}

void TQUENTOTable::GetDetailLinkFields(std::vector<Field*>& masterFields,
                                       std::vector<Field*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  platform::DataSet* master = MasterSource() != nullptr ? MasterSource()->GetDataSet() : nullptr;
  if (master == nullptr || MasterFields().empty()) return;
  masterFields = master->GetFieldList(MasterFields());
  UpdateIndexDefs();
  const platform::IndexDef* index = nullptr;
  if (!indexText_.empty()) {
    index = byFields_ ? indexDefs_.FindIndexForFields(indexText_) : indexDefs_.Find(indexText_);
  } else {
    for (const platform::IndexDef& def : indexDefs_) {
      if (!def.Options.Primary) continue;
      index = &def;
      break;
    }
  }
  // A table with the default primary index has no primary definition, so without an index setting
  // the master list is filled and the detail list stays empty. Callers have to allow for lists of
  // unequal length.
  if (index == nullptr) return;
  for (const std::string& name : platform::SplitFieldNames(index->Fields))
    if (Field* field = FindField(name)) detailFields.push_back(field);
}

TDataCursor* TQUENTOTable::GetLookupCursor(const std::vector<Field*>& keyFields,
                                           bool caseInsensitive) {
  std::string names;
  for (Field* f : keyFields) names += f->FieldName() + ";";
  // The clone is reused for the same fields in the same order and the same case rule. Names are
  // joined with a semicolon after each, as in "A;B;", so the stored text is never empty for a real
  // key.
  if (lookupCursor_ && platform::SameName(names, lookupFields_) && lookupCase_ == caseInsensitive)
    return lookupCursor_.get();
  DestroyLookupCursor();
  if (cursor_->RangeActive()) return nullptr;
  const std::vector<TFieldDesc>& descs = cursor_->FieldDescs();
  // First pass: an index over exactly these fields; second: one that begins with them.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = cursor_->IsDefaultPrimaryIndex() ? 1 : 0; i <= cursor_->GetIndexCount(); ++i) {
      const TIndexDesc d = cursor_->GetIndexDesc(static_cast<std::uint8_t>(i));
      // A descending index is passed over, as is one with fewer fields than the key.
      if (d.Descending || d.FieldCount < keyFields.size()) continue;
      if (pass == 0 && d.FieldCount != keyFields.size()) continue;
      bool fits = true, hasText = false;
      for (std::size_t k = 0; k < keyFields.size() && fits; ++k) {
        fits = d.FieldNumbers[k] == keyFields[k]->FieldNo();
        hasText = hasText || descs[d.FieldNumbers[k] - 1].FieldType == fldString;
      }
      // The case rule counts only when a text field is in the key: a search on an integer field
      // can use either kind of index, one on a string field needs an index of the same kind.
      if (!fits || (hasText && (d.CaseInsensitive != 0) != caseInsensitive)) continue;
      lookupCursor_ = cursor_->Clone();
      lookupCursor_->SetIndexNumber(static_cast<std::uint8_t>(i));
      // Set only once the clone is on its index. If the switch raises, the stored names are still
      // empty, so the next call does not reuse the half-prepared clone.
      lookupFields_ = names;
      lookupCase_ = caseInsensitive;
      return lookupCursor_.get();
    }
  }
  return nullptr;
}

void TQUENTOTable::DestroyLookupCursor() {
  if (lookupCursor_) lookupCursor_->Close();
  lookupCursor_.reset();
  lookupFields_.clear();
}

bool TQUENTOTable::Exists() {
  if (Active()) return true;
  if (tableName_.empty()) return false;
  THoldDatabase hold(*this, 3);
  TQUENTOSessionLock lock(CallSession());
  TDataDirectory* dir = Database()->Handle();
  return dir != nullptr && dir->TableExists(ToEngineText(tableName_, "Table name"), inMemory_);
}

std::string TQUENTOTable::GetTableDescription() {
  THoldDatabase hold(*this, 3);
  TQUENTOSessionLock lock(CallSession());
  if (TDataCursor* open = Handle()) return FromEngineText(open->GetDescription());
  return FromEngineText(NewCursor(false)->GetDescription());
}

platform::DateTime TQUENTOTable::GetLastUpdated() {
  THoldDatabase hold(*this, 3);
  TQUENTOSessionLock lock(CallSession());
  TDataCursor* open = Handle();
  const TDataHeader header =
      open != nullptr ? open->GetDataHeader() : NewCursor(false)->GetDataHeader();
  return platform::DateTime{static_cast<std::int64_t>(header.LastWriteTime)};
}

void TQUENTOTable::CreateTable() {
  CheckInactive();
  platform::FieldDefs& fieldDefs = GetFieldDefs();
  // Without definitions the table takes its shape from the field components; calculated and other
  // non-data fields have no column and are skipped.
  if (fieldDefs.Empty()) {
    for (int i = 0; i < FieldCount(); ++i) {
      Field& f = Fields(i);
      if (f.Kind() != platform::FieldKind::Data) continue;
      fieldDefs.Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
    }
  }
  TTableDefinition def;
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const platform::FieldDef& fd = fieldDefs[i];
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = static_cast<std::uint16_t>(i + 1);
    SetShortString(desc.FieldName, EngineName(fd.Name, "Field name"));
    const auto [type, subType] = EngineFieldType(fd.DataType);
    if (type == 0)
      throw platform::EDatabaseError("Field '" + fd.Name + "' has a type a table cannot hold");
    desc.FieldType = type;
    desc.SubType = subType;
    if (type == fldString || type == fldBytes || type == fldVarBytes) {
      if (fd.Size < 1 || fd.Size > kMaxFieldSize)
        throw platform::EDatabaseError("Field '" + fd.Name + "' size " + std::to_string(fd.Size) +
                                       " is outside 1 to 250");
      desc.Size = static_cast<std::uint8_t>(fd.Size);
    }
    if (type == fldBCD) desc.Scale = static_cast<std::uint8_t>(fd.Size);
    desc.Required = fd.Required ? 1 : 0;
    def.Fields.push_back(desc);
  }
  // The primary index goes first.
  std::vector<platform::IndexDef> indexes(indexDefs_.begin(), indexDefs_.end());
  auto primary = std::find_if(indexes.begin(), indexes.end(),
                              [](const platform::IndexDef& d) { return d.Options.Primary; });
  if (primary != indexes.end() && primary != indexes.begin())
    std::rotate(indexes.begin(), primary, primary + 1);
  indexDefs_.Clear();
  for (const platform::IndexDef& d : indexes) indexDefs_.Add(d.Name, d.Fields, d.Options);
  const bool hasPrimary = !indexes.empty() && indexes.front().Options.Primary;
  // Slot 0 belongs to the primary index. With P, A, B the slots are 0, 1, 2 and the count is 2;
  // with only A and B the slots are 1 and 2 and the count is again 2.
  int slot = hasPrimary ? 0 : 1;
  for (const platform::IndexDef& d : indexes) {
    TIndexDesc& desc = def.Indexes[slot++];
    std::memset(&desc, 0, sizeof desc);
    SetShortString(desc.Name, EngineName(d.Name, "Index name"));
    desc.Descending = d.Options.Descending ? 1 : 0;
    if (d.Options.Descending) std::memset(desc.FieldDescending, 1, sizeof desc.FieldDescending);
    desc.CaseInsensitive = d.Options.CaseInsensitive ? 1 : 0;
    desc.Unique = d.Options.Unique ? 1 : 0;
    const std::vector<std::string> names = platform::SplitFieldNames(d.Fields);
    if (names.size() > kMaxIndexFields)
      throw platform::EDatabaseError("Index '" + d.Name + "' has more than 16 fields");
    for (std::size_t k = 0; k < names.size(); ++k) {
      const int at = fieldDefs.IndexOf(names[k]);
      if (at < 0) throw platform::EDatabaseError("Field '" + names[k] + "' not found");
      desc.FieldNumbers[k] = static_cast<std::uint16_t>(at + 1);
    }
  }
  def.IndexCount =
      hasPrimary ? static_cast<int>(indexes.size()) - 1 : static_cast<int>(indexes.size());
  SetShortString(def.Indexes[32].Name, "Sys Text");
  def.Indexes[32].Compression = 3;
  def.BlobBlockSize = 512;
  THoldDatabase hold(*this, 3);
  TQUENTOSessionLock lock(CallSession());
  std::unique_ptr<TDataCursor> creator = NewCursor(true);
  // NewCursor passed on the component's read-only setting, which must not stop the table from
  // being created.
  creator->SetReadOnly(false);
  creator->CreateTable(std::move(def), false);
  indexDefsCurrent_ = false;
}

void TQUENTOTable::DeleteTable() {
  CheckInactive();
  THoldDatabase hold(*this, 3);
  TQUENTOSessionLock lock(CallSession());
  // An exclusive cursor, so the files are not deleted under another user of the table.
  std::unique_ptr<TDataCursor> deleter = NewCursor(true);
  deleter->DeleteTable();
}

}  // namespace engine
