// Appends records to a table in a run (see TableAppender.h).
#include "engine/components/TableAppender.h"

#include <unordered_map>

#include "engine/base/CaseMap.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/FieldDesc.h"
#include "platform/dataset/DatabaseError.h"

namespace engine {

TTableAppender::TTableAppender(TQUENTODatabase& database, const std::string& table,
                               const std::vector<std::string>& fields)
    : session_(database.Session()) {
  TQUENTOSessionLock lock(session_);
  auto cursor = std::make_unique<TDataCursor>(*database.Handle());
  cursor->SetTableName(ToEngineText(table, "Table name"));
  TQUENTOSession* session = &session_;
  cursor->SetPasswordCallback([session](TDataCursor&) { return session->PasswordCallback(); });
  cursor->Open();
  const std::vector<TFieldDesc>& descs = cursor->FieldDescs();
  // The table's field names, upper-cased once, each to the first descriptor of that name: a
  // wide table's names converted again for every field given cost more than opening it.
  std::unordered_map<std::string, std::size_t> byName;
  byName.reserve(descs.size());
  for (std::size_t i = 0; i < descs.size(); ++i) {
    byName.try_emplace(UpperText(FromEngineText(GetShortString(descs[i].FieldName))), i);
  }
  for (const std::string& name : fields) {
    const auto place = byName.find(UpperText(name));
    if (place == byName.end()) {
      throw platform::EDatabaseError("Field '" + name + "' not found in table " + table + ".");
    }
    const TFieldDesc* found = &descs[place->second];
    places_.push_back(place->second);
    types_.push_back(LibraryFieldType(found->FieldType, found->SubType));
    names_.push_back(name);
  }
  record_.resize(cursor->GetRecordSize());
  cursor->BeginAppendRun();
  cursor_ = std::move(cursor);
}

TTableAppender::~TTableAppender() {
  TQUENTOSessionLock lock(session_);
  try {
    cursor_->EndAppendRun();
  } catch (...) {
    // Flush reports a failure to put the keys in; here the caller is already leaving by an
    // error of its own, and its transaction goes back.
  }
  cursor_.reset();
}

void TTableAppender::Append(const std::vector<platform::Value>& values) {
  if (values.size() != places_.size()) {
    throw platform::EDatabaseError("The record takes " + std::to_string(places_.size()) +
                                   " values, not " + std::to_string(values.size()) + ".");
  }
  TQUENTOSessionLock lock(session_);
  CheckWhole();
  try {
    std::uint8_t* record = record_.data();
    cursor_->InitRecord(record);
    const std::vector<TFieldDesc>& descs = cursor_->FieldDescs();
    TEncodedValue bytes;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const TFieldDesc& desc = descs[places_[i]];
      if (values[i].IsNull()) {
        cursor_->SetField(desc.FieldNo, record, false, false, nullptr);
        continue;
      }
      EncodeFieldValue(desc, values[i], names_[i], bytes);
      cursor_->SetField(desc.FieldNo, record, false, false, bytes.data());
    }
    cursor_->AppendRecord(record, false);
  } catch (...) {
    // The record left nothing; the keys of those before it go in before the error is seen.
    // That error is the one reported: a failure to put the keys in is dropped in its favour.
    try {
      PutKeysIn();
    } catch (...) {
      // Said above.
    }
    throw;
  }
}

void TTableAppender::Flush() {
  TQUENTOSessionLock lock(session_);
  CheckWhole();
  PutKeysIn();
}

void TTableAppender::PutKeysIn() {
  // A failed flush has dropped the keys it was putting in: the records appended so far have
  // lost index entries, which every later call reports, so that no caller commits them.
  lost_ = true;
  cursor_->FlushAppendRun();
  lost_ = false;
}

void TTableAppender::CheckWhole() const {
  if (lost_) {
    throw platform::EDatabaseError(
        "The index entries of the records appended to the table could not be written.");
  }
}

}  // namespace engine
