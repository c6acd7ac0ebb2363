// The query component; see QUENTOQuery.h.
#include "engine/components/QUENTOQuery.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "platform/dataset/DatabaseError.h"

namespace engine {

// The descriptors and the value buffer of one execution: per marker a descriptor and, at its
// Offset, the indicator byte and the value bytes. The BLOB bytes the buffer points to are a
// binary BLOB parameter's own value, or else live here until the execution ends.
struct TQueryParamBlock {
  std::vector<TFieldDesc> Descs;
  std::vector<std::uint8_t> Buffer;
  std::vector<std::unique_ptr<std::string>> Blobs;
  // Set when a slot starts beyond what a descriptor's offset can tell.
  bool TooLarge = false;
  // What the last execution found of the query's parameter list, kept while the list holds the
  // same objects under the same names and the markers are the same: per marker the position of
  // its parameter (-1 until looked up), per parameter its name in engine text (once converted).
  std::vector<const platform::Param*> Items;
  std::vector<std::string> Names;
  std::vector<std::string> Markers;
  std::vector<int> MarkerItems;
  std::vector<std::optional<std::string>> EngineNames;
  // Per marker, the data type its descriptor was built for; Reusable while Descs and Buffer
  // hold the whole layout of that build. A build whose parameters all have values of a fixed
  // size or are texts (no bytes or BLOB) serves the next execution with the same types, and
  // texts of the same lengths in engine text: only the value slots are written again.
  std::vector<platform::FieldType> Types;
  // Per marker, whether its parameter is a text.
  std::vector<bool> Textual;
  bool Reusable = false;
  // Per marker, the engine text of a text parameter's value for that refill (converted once).
  std::vector<std::string> Texts;
};

using platform::FieldType;
using platform::Param;

namespace {

constexpr std::size_t kMaxParamName = 30;
constexpr std::size_t kMaxStringParam = 250;
// A BLOB value in the buffer: its length, then the address of its bytes.
constexpr std::size_t kBlobValueSize = sizeof(std::uint32_t) + sizeof(const std::uint8_t*);
static_assert(kBlobValueSize <= 255, "the stored-size entry is one byte");

// Places the slot of d (PhysSize already set) at the end of the buffer: the indicator, then
// the value (at most PhysSize of its bytes, zeros after them).
void AddSlot(TQueryParamBlock& block, TFieldDesc& d, bool notNull, const void* value,
             std::size_t size) {
  const std::size_t at = block.Buffer.size();
  if (at > 0xFFFF) block.TooLarge = true;
  d.Offset = static_cast<std::uint16_t>(at);
  block.Buffer.resize(at + 1 + d.PhysSize, 0);
  block.Buffer[at] = notNull ? 1 : 0;
  size = std::min<std::size_t>(size, d.PhysSize);
  if (size != 0) std::memcpy(block.Buffer.data() + at + 1, value, size);
}

// A BLOB slot pointing at Bytes, which must stay as they are until the engine has read the
// buffer (the statement binds its markers, or a remote one sends them, first of all).
void AddBlobSlot(TQueryParamBlock& block, TFieldDesc& d, std::uint8_t subType,
                 std::string_view bytes, bool notNull) {
  d.FieldType = fldBlob;
  d.SubType = subType;
  d.PhysSize = static_cast<std::uint8_t>(kBlobValueSize);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const auto* address = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::uint8_t value[kBlobValueSize];
  std::memcpy(value, &length, sizeof length);
  std::memcpy(value + sizeof length, &address, sizeof address);
  AddSlot(block, d, notNull, value, sizeof value);
}

// A BLOB slot of bytes the block holds until the execution ends.
void AddBlobSlot(TQueryParamBlock& block, TFieldDesc& d, std::uint8_t subType, std::string bytes,
                 bool notNull) {
  block.Blobs.push_back(std::make_unique<std::string>(std::move(bytes)));
  AddBlobSlot(block, d, subType, std::string_view(*block.Blobs.back()), notNull);
}

// The engine text of a text parameter's value into Text (empty for NULL); true when it is
// longer than kMaxStringParam and goes as a memo, otherwise it has lost its trailing blanks.
bool EngineParamText(const Param& p, std::string& text) {
  const platform::Value& value = p.GetValue();
  text = value.IsNull() ? std::string() : ToEngineText(value.ToString(), "Parameter", p.Name());
  if (text.size() > kMaxStringParam) return true;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return false;
}

// Adds the descriptor and the slot of the parameter bound to marker position (from 0). The
// descriptors must have room for it (their references stay valid).
// EngineName: the parameter's name in engine text, converted here when not yet.
void AddParam(const Param& p, int position, TQueryParamBlock& block,
              std::optional<std::string>& engineName) {
  const auto [type, subType] = EngineFieldType(p.DataType());
  if (type == 0) throw platform::EDatabaseError("No value for parameter '" + p.Name() + "'");
  TFieldDesc& d = block.Descs.emplace_back();  // all zeros, as MakeEmptyFieldDesc gives it
  d.FieldNo = static_cast<std::uint16_t>(position + 1);
  if (!engineName) {
    std::string name = ToEngineText(p.Name(), "Parameter", p.Name());
    if (name.size() > kMaxParamName) name.resize(kMaxParamName);
    engineName = std::move(name);
  }
  SetShortString(d.FieldName, *engineName);
  d.FieldType = type;
  d.SubType = subType;
  const platform::Value& value = p.GetValue();
  if (platform::IsStringType(p.DataType())) {
    std::string text;
    if (EngineParamText(p, text)) {
      // A long text stays a text: as a memo it still compares with memo columns.
      AddBlobSlot(block, d, fldstMemo, std::move(text), true);
      return;
    }
    d.Size = static_cast<std::uint8_t>(text.size());
    SetFieldPhysicalSize(d);
    AddSlot(block, d, !text.empty(), text.data(), text.size());
    return;
  }
  if (platform::IsBlobType(p.DataType())) {
    const bool memo = subType == fldstMemo || subType == fldstFmtMemo;
    if (!memo && value.GetKind() == platform::Value::Kind::String) {
      // The parameter's own bytes: nothing changes them before the engine has read them.
      AddBlobSlot(block, d, subType, std::string_view(value.String()), true);
      return;
    }
    std::string bytes;
    if (!value.IsNull()) {
      if (value.GetKind() == platform::Value::Kind::String) {
        bytes = ToEngineText(value.String(), "Parameter", p.Name());
      } else {
        bytes = value.ToString();
        if (memo) bytes = ToEngineText(bytes, "Parameter", p.Name());
      }
    }
    AddBlobSlot(block, d, subType, std::move(bytes), !value.IsNull());
    return;
  }
  if (type == fldBytes || type == fldVarBytes) {
    const std::string bytes = value.ToString();
    if (bytes.size() > kMaxStringParam)
      throw platform::EDatabaseError("Parameter '" + p.Name() + "' holds more than 250 bytes");
    d.Size = static_cast<std::uint8_t>(bytes.size());
  }
  if (type == fldBCD) d.Scale = 4;
  SetFieldPhysicalSize(d);
  SetFieldPhysicalScale(d);
  if (value.IsNull()) {
    AddSlot(block, d, false, nullptr, 0);
    return;
  }
  TEncodedValue bytes;
  EncodeFieldValue(d, value, p.Name(), bytes);
  AddSlot(block, d, true, bytes.data(), d.PhysSize);
}

// Whether a parameter of this type has a descriptor that does not depend on its value.
bool FixedSizeParam(FieldType type) {
  if (platform::IsStringType(type) || platform::IsBlobType(type)) return false;
  const std::uint8_t engineType = EngineFieldType(type).first;
  return engineType != 0 && engineType != fldBytes && engineType != fldVarBytes;
}

// Whether a text parameter's slot can be written again in place: its value in engine text
// (Text, made as AddParam makes it) has the length d was built for, and d is no memo.
bool TextFitsSlot(const Param& p, const TFieldDesc& d, std::string& text) {
  if (EngineParamText(p, text) || d.FieldType == fldBlob) return false;
  return text.size() == d.Size;
}

// Writes a text parameter's value (its engine text) into the slot of d again, as AddParam left
// it for a text of that length.
void RefillTextSlot(const std::string& text, const TFieldDesc& d, TQueryParamBlock& block) {
  std::uint8_t* at = block.Buffer.data() + d.Offset;
  at[0] = text.empty() ? 0 : 1;
  std::memset(at + 1, 0, d.PhysSize);
  const std::size_t size = std::min<std::size_t>(text.size(), d.PhysSize);
  if (size != 0) std::memcpy(at + 1, text.data(), size);
}

// Writes the value of p into the slot of d again, as AddParam left it for a value of p's type.
void RefillSlot(const Param& p, const TFieldDesc& d, TQueryParamBlock& block) {
  std::uint8_t* at = block.Buffer.data() + d.Offset;
  const platform::Value& value = p.GetValue();
  if (value.IsNull()) {
    at[0] = 0;
    std::memset(at + 1, 0, d.PhysSize);
    return;
  }
  TEncodedValue bytes;
  EncodeFieldValue(d, value, p.Name(), bytes);
  at[0] = 1;
  std::memcpy(at + 1, bytes.data(), d.PhysSize);
}

// Whether the block's record of the parameter list still describes Params and Markers; else
// it starts again from them (and says so).
bool KeepParamList(TQueryParamBlock& block, const platform::Params& params,
                   const std::vector<std::string>& markers) {
  const auto count = static_cast<std::size_t>(params.Count());
  bool same = block.Items.size() == count && block.Markers == markers;
  for (std::size_t j = 0; same && j < count; ++j) {
    const Param& p = params[static_cast<int>(j)];
    same = &p == block.Items[j] && p.Name() == block.Names[j];
  }
  if (same) return true;
  block.Items.clear();
  block.Names.clear();
  for (std::size_t j = 0; j < count; ++j) {
    const Param& p = params[static_cast<int>(j)];
    block.Items.push_back(&p);
    block.Names.push_back(p.Name());
  }
  block.Markers = markers;
  block.MarkerItems.assign(markers.size(), -1);
  block.EngineNames.assign(count, std::nullopt);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the data link

void TQUENTOQueryDataLink::ActiveChanged() {
  RefreshQuery();
}

void TQUENTOQueryDataLink::RecordChanged(platform::Field* field) {
  if (field == nullptr) RefreshQuery();
}

void TQUENTOQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

void TQUENTOQueryDataLink::RefreshQuery() {
  if (!query_.Active()) return;
  query_.DisableControls();
  TOnExit enable([this] { query_.EnableControls(); });
  platform::DataSet* master = GetDataSet();
  if (master != nullptr && master->Active() && master->State() != platform::DataSetState::SetKey) {
    query_.Close();
    query_.Open();
  }
}

// ---------------------------------------------------------------- the query

TQUENTOQuery::TQUENTOQuery() = default;

TQUENTOQuery::~TQUENTOQuery() {
  try {
    Close();
    UnPrepare();
  } catch (...) {
    // A destructor cannot pass the failure on; the statement's engine objects go with the
    // session.
  }
  dataLink_.SetDataSource(nullptr);
}

void TQUENTOQuery::SetSQL(const std::string& text) {
  if (text == sql_) return;
  Close();
  UnPrepare();
  sql_ = text;
  QueryChanged();
}

void TQUENTOQuery::QueryChanged() {
  markers_.clear();
  if (paramCheck_) {
    text_ = params_.ParseSQL(sql_, true, &markers_);
  } else {
    text_ = sql_;
  }
}

void TQUENTOQuery::SetDataSource(platform::DataSource* source) {
  if (source != nullptr && source->IsLinkedTo(this))
    throw platform::EDatabaseError("Circular data links are not allowed.");
  dataLink_.SetDataSource(source);
}

void TQUENTOQuery::GetDetailLinkFields(std::vector<platform::Field*>& masterFields,
                                       std::vector<platform::Field*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  const platform::DataSet* master = dataLink_.GetDataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_.Count(); ++i) {
    platform::Field* from = master->FindField(params_[i].Name());
    if (from == nullptr) continue;
    platform::Field* to = FindField(params_[i].Name());
    if (to == nullptr) continue;
    masterFields.push_back(from);
    detailFields.push_back(to);
  }
}

void TQUENTOQuery::SetRequestLive(bool live) {
  if (live == requestLive_) return;
  CheckInactive();
  UnPrepare();
  requestLive_ = live;
}

void TQUENTOQuery::SetMaxRowCount(std::int32_t count) {
  maxRowCount_ = count;
  if (statement_) {
    TQUENTOSessionLock lock(CallSession());
    statement_->SetMaxRowCount(count);
  }
}

void TQUENTOQuery::SetReadOnly(bool readOnly) {
  CheckInactive();
  readOnly_ = readOnly;
}

bool TQUENTOQuery::CanModify() const {
  return TQUENTODataSet::CanModify() && !readOnly_;
}

void TQUENTOQuery::Prepare() {
  SetDBFlag(1, true);
  TUndoOnFailure clear([this] { SetDBFlag(1, false); });
  SetPrepare(true);
}

void TQUENTOQuery::UnPrepare() {
  SetPrepare(false);
  SetDBFlag(1, false);
  DropKeptStructure();
}

bool TQUENTOQuery::KeepsStructure() const {
  return statement_ != nullptr && DBFlag(1);
}

std::uint64_t TQUENTOQuery::LayoutToken() const {
  const TDataCursor* cursor = cursor_.get();
  const TDataQuery* main = statement_ ? statement_->MainQuery : nullptr;
  if (cursor == nullptr || main == nullptr || cursor->IsRemote() || main->HasUnion ||
      cursor != main->Result())
    return 0;
  // A result moved between memory and disk is another table (made from the same columns).
  return statementNumber_ << 1 | (cursor->InMemory() ? 1u : 0u);
}

void TQUENTOQuery::SetPrepare(bool prepare) {
  CheckInactive();
  if (prepare == Prepared()) return;
  if (prepare) {
    if (text_.size() < 2) throw platform::EDatabaseError("No SQL statement available");
    CreateStatement();
  } else {
    FreeStatement();
  }
}

void TQUENTOQuery::CreateStatement() {
  TQUENTOSessionLock lock(CallSession());
  const std::string text = ToEngineText(text_, "SQL text");
  auto statement = std::make_unique<TQueryStatement>(*Database()->Handle());
  statement->RequestLive = requestLive_;
  statement->SetMaxRowCount(maxRowCount_);
  TQUENTOSession* session = &Database()->Session();
  statement->SetPasswordCallback(
      [session](TQueryStatement&) { return session->PasswordCallback(); });
  statement->SetProgressCallback([this](TQueryStatement&, std::int32_t percent, bool& goOn) {
    if (!OnQueryProgress) return;
    bool abort = false;
    OnQueryProgress(*this, static_cast<std::uint16_t>(percent), abort);
    if (abort) goOn = false;
  });
  statement->Prepare(text);
  // The dataset reads each result itself and places a held row when it needs the table.
  statement->MainQuery->HoldsLookupRow = true;
  statement_ = std::move(statement);
  ++statementNumber_;
}

void TQUENTOQuery::FreeStatement() {
  if (!statement_) return;
  TQUENTOSessionLock lock(CallSession());
  statement_.reset();
}

void TQUENTOQuery::ReleasingDatabase() {
  FreeStatement();
}

void TQUENTOQuery::CloseDataSet() {
  Close();
  UnPrepare();
}

TDataCursor* TQUENTOQuery::GetQueryCursor() {
  if (sql_.empty()) throw platform::EDatabaseError("No SQL statement available");
  SetPrepare(true);
  platform::DataSet* master = dataLink_.GetDataSet();
  if (master != nullptr && master->Active()) {
    for (int i = 0; i < params_.Count(); ++i) {
      Param& p = params_[i];
      if (p.Bound()) continue;
      platform::Field* field = master->FindField(p.Name());
      if (field == nullptr) continue;
      p.SetDataType(field->DataType());
      p.SetValue(field->GetValue());
      p.SetBound(false);
    }
  }
  return ExecStatement();
}

TDataCursor* TQUENTOQuery::ExecStatement() {
  if (!paramBlock_) paramBlock_ = std::make_unique<TQueryParamBlock>();
  TQueryParamBlock& block = *paramBlock_;
  struct BlobRelease {
    TQueryParamBlock& Block;
    ~BlobRelease() { Block.Blobs.clear(); }
  } release{block};
  const int count = markers_.empty() ? params_.Count() : static_cast<int>(markers_.size());
  // The parameter of each marker as ParamByName finds it, looked up once while the list stays.
  const bool sameList = KeepParamList(block, params_, markers_);
  const auto itemOf = [&](int i) {
    if (markers_.empty()) return i;
    int& found = block.MarkerItems[static_cast<std::size_t>(i)];
    if (found < 0) {
      const Param* p = &params_.ParamByName(markers_[static_cast<std::size_t>(i)]);
      found = static_cast<int>(std::find(block.Items.begin(), block.Items.end(), p) -
                               block.Items.begin());
    }
    return found;
  };
  bool refill = sameList && block.Reusable && block.Descs.size() == static_cast<std::size_t>(count);
  if (refill) block.Texts.resize(static_cast<std::size_t>(count));
  for (int i = 0; refill && i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const Param& p = params_[itemOf(i)];
    refill = p.DataType() == block.Types[at] &&
             (!block.Textual[at] || TextFitsSlot(p, block.Descs[at], block.Texts[at]));
  }
  if (refill) {
    for (int i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const Param& p = params_[itemOf(i)];
      if (block.Textual[at]) {
        RefillTextSlot(block.Texts[at], block.Descs[at], block);
      } else {
        RefillSlot(p, block.Descs[at], block);
      }
    }
  } else {
    block.Reusable = false;
    block.Descs.clear();
    block.Descs.reserve(static_cast<std::size_t>(count));
    block.Buffer.clear();
    block.TooLarge = false;
    block.Types.clear();
    block.Textual.clear();
    bool fixed = true;
    for (int i = 0; i < count; ++i) {
      const int item = itemOf(i);
      const Param& p = params_[item];
      AddParam(p, i, block, block.EngineNames[static_cast<std::size_t>(item)]);
      const bool textual = platform::IsStringType(p.DataType());
      block.Types.push_back(p.DataType());
      block.Textual.push_back(textual);
      fixed = fixed && (textual || FixedSizeParam(p.DataType()));
    }
    block.Reusable = fixed && !block.TooLarge;
  }
  if (block.TooLarge) throw platform::EDatabaseError("Too many parameter values");
  TQUENTOSessionLock lock(CallSession());
  TDataCursor* cursor = nullptr;
  try {
    cursor = statement_->Execute(static_cast<std::uint16_t>(block.Descs.size()),
                                 block.Descs.empty() ? nullptr : block.Descs.data(),
                                 block.Buffer.empty() ? nullptr : block.Buffer.data(),
                                 static_cast<bool>(OnQueryProgress));
  } catch (const EQUENTOEngineError& e) {
    if (e.ErrorCode == QUENTO_SQLPARSE) {
      FreeStatement();
      SetDBFlag(1, false);
    }
    throw;
  }
  if (cursor != nullptr && cursor->ReadOnly()) readOnly_ = true;
  rowsAffected_ = statement_->RowsAffected;
  executionTime_ = statement_->ExecutionTime;
  return cursor;
}

std::unique_ptr<TDataCursor> TQUENTOQuery::CreateHandle() {
  TDataCursor* cursor = execCursor_ != nullptr ? execCursor_ : GetQueryCursor();
  execCursor_ = nullptr;
  if (cursor == nullptr) return nullptr;
  cursorBorrowed_ = true;
  // A result the execution set to its beginning last: the open's first step is there.
  const TDataQuery* main = statement_ ? statement_->MainQuery : nullptr;
  handleAtBegin_ = main != nullptr && !cursor->IsRemote() && main->ResultAtBegin &&
                   !main->HasUnion && cursor == main->Result();
  // A row the lookup holds is served from there while the open starts at the beginning.
  heldAt_ = THeldAt::None;
  if (main != nullptr && main->RowHeld() && cursor == main->Result()) {
    if (handleAtBegin_) {
      heldAt_ = THeldAt::Before;
    } else {
      statement_->MainQuery->PlaceHeldRow();
    }
  }
  return std::unique_ptr<TDataCursor>(cursor);
}

const std::uint8_t* TQUENTOQuery::HeldRow() const {
  return statement_ ? statement_->MainQuery->HeldRow() : nullptr;
}

const std::vector<std::uint8_t>* TQUENTOQuery::HeldBlob(std::uint16_t fieldNo) const {
  return statement_ ? statement_->MainQuery->HeldBlob(fieldNo) : nullptr;
}

void TQUENTOQuery::PlaceHeldRow() {
  if (statement_) statement_->MainQuery->PlaceHeldRow();
}

void TQUENTOQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(0, true);
  TUndoOnFailure clear([this] {
    execCursor_ = nullptr;
    SetDBFlag(0, false);
  });
  TDataCursor* cursor = GetQueryCursor();
  if (cursor != nullptr && statement_->MainQuery->StatementKind == skSelect) {
    execCursor_ = cursor;
    Open();
  } else {
    SetDBFlag(0, false);
  }
}

}  // namespace engine
