// The dataset over an engine cursor; see QUENTODataSet.h.
#include "engine/components/QUENTODataSet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/base/Charset.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTOSession.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTree.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/FieldDesc.h"
#include "platform/dataset/DatabaseError.h"

namespace engine {

using platform::Bookmark;
using platform::Field;
using platform::GetMode;
using platform::GetResult;
using platform::RecordBuffer;
using platform::Value;

namespace {

TEngineRecordBuffer& Rec(RecordBuffer& row) {
  return static_cast<TEngineRecordBuffer&>(row);
}
const TEngineRecordBuffer& Rec(const RecordBuffer& row) {
  return static_cast<const TEngineRecordBuffer&>(row);
}
const std::uint8_t* Bytes(const Bookmark& b) {
  return reinterpret_cast<const std::uint8_t*>(b.data());
}

// A BLOB's bytes as the value of its field (a memo's text in UTF-8); empty reads as NULL.
Value BlobValue(const engine::TFieldDesc& desc, std::string data) {
  if (data.empty()) return Value();
  if (desc.SubType == fldstMemo || desc.SubType == fldstFmtMemo) return Value(FromEngineText(data));
  return Value(std::move(data));
}

// The held row's bookmark: the position key of record 1 in record order.
constexpr std::int32_t kHeldRecord = 1;
bool IsHeldBookmark(const Bookmark& b) {
  return b.size() == sizeof kHeldRecord &&
         std::memcmp(b.data(), &kHeldRecord, sizeof kHeldRecord) == 0;
}

}  // namespace

TQUENTODataSet::TQUENTODataSet() = default;

TQUENTODataSet::~TQUENTODataSet() {
  if (cursorBorrowed_) static_cast<void>(cursor_.release());
}

TDataCursor* TQUENTODataSet::Handle() const {
  const_cast<TQUENTODataSet*>(this)->SettleCursor();
  return cursor_.get();
}

void TQUENTODataSet::SettleCursor() {
  handleAtBegin_ = false;
  stepFromFirst_ = false;
  forwardSteps_ = 0;
  if (heldAt_ != THeldAt::None) PlaceHeld();
  if (aheadFill_ == 0) return;
  const int served = aheadPos_ - 1;
  aheadFill_ = aheadPos_ = 0;
  if (!cursor_ || served < 0) return;
  TQUENTOSessionLock lock(CallSession());
  const std::size_t size = cursor_->GetRecordSize();
  const auto at = static_cast<std::size_t>(served);
  cursor_->ReturnTo(aheadPlaces_[at], aheadRecords_.data() + at * size,
                    aheadKeys_.data() + at * aheadKeySize_);
}

void TQUENTODataSet::PlaceHeld() {
  TQUENTOSessionLock lock(CallSession());
  const bool found = HeldRow() != nullptr;
  // A placement that fails leaves the row held and the dataset where it stood: the next use of
  // the cursor tries again.
  PlaceHeldRow();
  const THeldAt at = std::exchange(heldAt_, THeldAt::None);
  // Placed, the cursor stands before the row.
  if (at == THeldAt::Before) return;
  if (found) {
    if (!cursor_->SetToBookmark(reinterpret_cast<const std::uint8_t*>(&kHeldRecord), false, false))
      cursor_->RaiseError(QUENTO_RECNOTFOUND);
    // The served row's BLOB fields named the held bytes; the active row takes the table's.
    TEngineRecordBuffer* active = CurrentRecordBuffer();
    const bool blobs = std::any_of(descs_.begin(), descs_.end(),
                                   [](const TFieldDesc& d) { return d.FieldType == fldBlob; });
    if (blobs && active != nullptr && IsHeldBookmark(active->RowBookmark)) {
      const std::uint16_t code = cursor_->GetCurrentRecord(active->Data.data(), false);
      if (code != QUENTO_NONE) cursor_->RaiseError(code);
    }
  }
  if (at == THeldAt::After) cursor_->SetToEnd();
}

GetResult TQUENTODataSet::StepHeld(TEngineRecordBuffer& row) {
  stepFromFirst_ = false;
  if (heldAt_ == THeldAt::Before) {
    if (const std::uint8_t* held = HeldRow()) {
      std::memcpy(row.Data.data(), held, row.Data.size());
      row.RowBookmark.assign(reinterpret_cast<const char*>(&kHeldRecord), sizeof kHeldRecord);
      row.RecNo = -1;
      row.Flag = platform::BookmarkFlag::Current;
      heldAt_ = THeldAt::On;
      return GetResult::OK;
    }
  }
  // The row was the last one, or there is none.
  heldAt_ = THeldAt::After;
  return GetResult::EOF_;
}

bool TQUENTODataSet::ReadsAhead() {
  return State() == platform::DataSetState::Browse && callbackFilter_ == nullptr &&
         !cursor_->IsRemote() && !CallSession().StrictChangeDetection();
}

void TQUENTODataSet::ServeAhead(TEngineRecordBuffer& row) {
  const std::size_t size = row.Data.size();
  const std::size_t keySize = aheadKeySize_;
  const auto at = static_cast<std::size_t>(aheadPos_++);
  std::memcpy(row.Data.data(), aheadRecords_.data() + at * size, size);
  row.RowBookmark.assign(reinterpret_cast<const char*>(aheadKeys_.data() + at * keySize), keySize);
  row.RecNo = -1;
  row.Flag = platform::BookmarkFlag::Current;
}

const TFieldDesc& TQUENTODataSet::FieldDesc(const Field& field) const {
  return descs_.at(static_cast<std::size_t>(field.FieldNo() - 1));
}

TEngineRecordBuffer* TQUENTODataSet::CurrentRecordBuffer() const {
  return static_cast<TEngineRecordBuffer*>(ActiveBuffer());
}

void TQUENTODataSet::DestroyHandle() {
  if (cursorBorrowed_) {
    static_cast<void>(cursor_.release());
    cursorBorrowed_ = false;
    return;
  }
  if (cursor_) cursor_->Close();
  cursor_.reset();
}

TDataCursor* TQUENTODataSet::GetLookupCursor(const std::vector<Field*>&, bool) {
  return nullptr;
}

bool TQUENTODataSet::IndexFits(const TActiveIndexInfo& info, const std::vector<Field*>& fields,
                               bool caseInsensitive) {
  if (info.KeyFields.size() < fields.size() || fields.empty()) return false;
  bool hasText = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (info.KeyFields[i].FieldNo != fields[i]->FieldNo()) return false;
    hasText = hasText || info.KeyFields[i].FieldType == fldString;
  }
  return !hasText || info.CaseInsensitive == caseInsensitive;
}

void TQUENTODataSet::InternalOpen() {
  TQUENTOSessionLock lock(CallSession());
  cursor_ = CreateHandle();
  if (!cursor_) throw platform::EDatabaseError("Error creating table handle.");
  // Once per open of a query executed per key: no scope's reads of the uncaught-error count.
  RunUndoingOnFailure(
      [this] {
        UpdateFieldDefs();
        PrepareCursor();
      },
      [this] { DestroyHandle(); });
}

void TQUENTODataSet::InternalClose() {
  // A borrowed cursor is only let go (its owner closes it) and has no lookup cursor beside it:
  // the close calls the engine only to settle rows read ahead, which takes the lock itself.
  std::optional<TQUENTOSessionLock> lock;
  if (!cursorBorrowed_) lock.emplace(CallSession());
  // A borrowed cursor is left on the active row for its owner; a row the owner holds stays
  // held (the owner places it when asked).
  heldAt_ = THeldAt::None;
  SettleCursor();
  DestroyLookupCursor();
  expressionFilter_ = callbackFilter_ = nullptr;
  block_.clear();
  blockFill_ = blockPos_ = 0;
  DestroyHandle();
  // Kept to tell whether the next open's result is laid out the same.
  if (!KeepsStructure()) {
    descs_.clear();
    layoutCursor_ = nullptr;
    layoutToken_ = 0;
    origins_.clear();
    labels_.clear();
  }
}

void TQUENTODataSet::InternalInitFieldDefs() {
  platform::FieldDefs& defs = GetFieldDefs();
  if (!cursor_) {
    defs.Clear();
    return;
  }
  TQUENTOSessionLock lock(CallSession());
  const std::vector<TFieldDesc>& descs = cursor_->FieldDescs();
  // The descriptors of the last open give the definitions made from them then: the same ones
  // byte for byte, or the same cursor under the same token of its source.
  const std::uint64_t token = LayoutToken();
  const bool vouched = token != 0 && token == layoutToken_ && cursor_.get() == layoutCursor_;
  layoutCursor_ = cursor_.get();
  layoutToken_ = token;
  if (descs.size() == descs_.size() &&
      (vouched ||
       std::memcmp(descs.data(), descs_.data(), descs.size() * sizeof(TFieldDesc)) == 0) &&
      FieldDefsKept())
    return;
  defs.Clear();
  descs_ = descs;
  origins_.clear();
  labels_.clear();
  for (std::size_t i = 0; i < descs_.size(); ++i) {
    const TFieldDesc& d = descs_[i];
    if (!ListedField(d)) continue;
    const platform::FieldType type = LibraryFieldType(d.FieldType, d.SubType);
    int size = 0;
    if (d.FieldType == fldString || d.FieldType == fldBytes || d.FieldType == fldVarBytes)
      size = d.Size;
    if (d.FieldType == fldBCD) size = d.Scale;
    platform::FieldDef& def = defs.Add(defs.UniqueName(FromEngineText(GetShortString(d.FieldName))),
                                       type, size, d.Required != 0);
    def.FieldNo = static_cast<int>(i + 1);
    if (d.FieldType == fldBCD) def.Precision = 32;
  }
}

void TQUENTODataSet::InternalAfterFieldsBound() {
  if (origins_.size() != descs_.size()) {
    // Converted once per layout of the source.
    origins_.clear();
    labels_.clear();
    for (const TFieldDesc& d : descs_) {
      origins_.push_back(FromEngineText(GetShortString(d.QualifiedName)));
      labels_.push_back(FromEngineText(GetShortString(d.Description)));
    }
    originsGiven_ = false;
  }
  // Fields taken back from the last open, which gave them these origins, hold them still.
  if (originsGiven_ && FieldsTakenBackAsBound() && !AutoDisplayLabels) return;
  for (int i = 0; i < FieldCount(); ++i) {
    Field& f = Fields(i);
    if (f.Kind() != platform::FieldKind::Data || f.FieldNo() == 0) continue;
    const auto at = static_cast<std::size_t>(f.FieldNo() - 1);
    SetSourceOrigin(f, origins_.at(at));
    const std::string& label = labels_.at(at);
    if (AutoDisplayLabels && !label.empty()) f.SetDisplayLabel(label);
  }
  originsGiven_ = true;
}

bool TQUENTODataSet::KeptBufferFits(const RecordBuffer& buffer) const {
  return cursor_ && Rec(buffer).Data.size() == cursor_->GetRecordSize();
}

std::unique_ptr<RecordBuffer> TQUENTODataSet::AllocRecordBuffer() {
  return std::make_unique<TEngineRecordBuffer>(cursor_ ? cursor_->GetRecordSize() : 0);
}

void TQUENTODataSet::InternalInitRecord(RecordBuffer& row) {
  TQUENTOSessionLock lock(CallSession());
  cursor_->InitRecord(Rec(row).Data.data());
}

void TQUENTODataSet::InternalFirst() {
  if (heldAt_ != THeldAt::None) {
    // Back before the held row, which is the whole result: still held.
    heldAt_ = THeldAt::Before;
    handleAtBegin_ = false;
    forwardSteps_ = 0;
    stepFromFirst_ = true;
    return;
  }
  if (std::exchange(handleAtBegin_, false) && aheadFill_ == 0) {
    forwardSteps_ = 0;
    stepFromFirst_ = true;
    return;
  }
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  cursor_->SetToBegin();
  stepFromFirst_ = true;
}

void TQUENTODataSet::InternalLast() {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  cursor_->SetToEnd();
}

void TQUENTODataSet::ReadCurrentInto(TEngineRecordBuffer& row) {
  const std::size_t keySize = cursor_->GetKeySize();
  row.RowBookmark.assign(keySize, '\0');
  cursor_->GetPositionKey(reinterpret_cast<std::uint8_t*>(row.RowBookmark.data()));
  row.RecNo = -1;
  row.Flag = platform::BookmarkFlag::Current;
}

GetResult TQUENTODataSet::GetRecord(RecordBuffer& row, GetMode mode) {
  TEngineRecordBuffer& r = Rec(row);
  // A step through a held row reads the query's copy of it, which no other call changes: no
  // engine call, no lock.
  if (heldAt_ != THeldAt::None && mode == GetMode::Next && ReadsAhead()) return StepHeld(r);
  TQUENTOSessionLock lock(CallSession());
  if (mode == GetMode::Next && ReadsAhead()) {
    if (aheadFill_ > 0) {
      if (!cursor_->TableChanged()) {
        if (aheadPos_ < aheadFill_) {
          ServeAhead(r);
          return GetResult::OK;
        }
        if (aheadEnded_) {
          // The read ended after the last row: the cursor stands after it already.
          aheadFill_ = aheadPos_ = 0;
          return GetResult::EOF_;
        }
      }
      // Changed since the rows were read: the step goes on from the last row served, finding
      // the change as a step from there would.
      const int steps = forwardSteps_;
      SettleCursor();
      forwardSteps_ = steps;
    }
    // From the second forward step in a row on, rows are read ahead: 8, doubling to 128. The
    // first step from the beginning reads the row after the first one too (the engine leaves
    // it out unless its record is at hand): a dataset of one row, opened and stepped through,
    // then learns it is at the end without another engine read.
    // Rows served from a read leave the flag alone: the step after First always reads (First
    // settles the cursor), and every other path here settles it too, which clears the flag.
    const bool fromFirst = std::exchange(stepFromFirst_, false);
    if (++forwardSteps_ >= 2 || (fromFirst && forwardSteps_ == 1)) {
      std::int32_t count = forwardSteps_ >= 2 ? 8 << std::min(forwardSteps_ - 2, 4) : 2;
      const std::size_t size = r.Data.size();
      const std::size_t keySize = cursor_->GetKeySize();
      // Each buffer by its own bytes: the record and key sizes change with the table and the
      // index while the buffers stay.
      const auto rows = static_cast<std::size_t>(count);
      if (aheadRecords_.size() < rows * size) aheadRecords_.resize(rows * size);
      if (aheadKeys_.size() < rows * keySize) aheadKeys_.resize(rows * keySize);
      if (aheadPlaces_.size() < rows) aheadPlaces_.resize(rows);
      const std::uint16_t code = cursor_->ReadForwardSteps(count, aheadRecords_.data(),
                                                           aheadKeys_.data(), aheadPlaces_.data());
      if (code != QUENTO_NONE && code != QUENTO_EOF) cursor_->RaiseError(code);
      if (count == 0) return GetResult::EOF_;
      aheadFill_ = count;
      aheadKeySize_ = keySize;
      aheadPos_ = 0;
      aheadEnded_ = code == QUENTO_EOF;
      ServeAhead(r);
      return GetResult::OK;
    }
  } else {
    SettleCursor();
  }
  if (mode == GetMode::Next && State() == platform::DataSetState::BlockRead && !block_.empty()) {
    const std::size_t size = r.Data.size();
    if (blockPos_ == blockFill_) {
      if (blockEnded_) return GetResult::EOF_;
      std::int32_t count = static_cast<std::int32_t>(block_.size() / size);
      const std::uint16_t code = cursor_->ReadRecordBlock(count, block_.data());
      if (code != QUENTO_NONE && code != QUENTO_EOF) cursor_->RaiseError(code);
      blockEnded_ = code == QUENTO_EOF;
      blockFill_ = count;
      blockPos_ = 0;
      if (count == 0) return GetResult::EOF_;
    }
    std::memcpy(r.Data.data(), block_.data() + static_cast<std::size_t>(blockPos_++) * size, size);
    // A block row has no bookmark: the cursor stands past it.
    r.RowBookmark.clear();
    r.RecNo = -1;
    r.Flag = platform::BookmarkFlag::Current;
    return GetResult::OK;
  }
  std::uint16_t code;
  switch (mode) {
    case GetMode::Current:
      code = cursor_->GetCurrentRecord(r.Data.data(), false);
      break;
    case GetMode::Next:
      code = cursor_->GetNextRecord(r.Data.data());
      break;
    default:
      code = cursor_->GetPriorRecord(r.Data.data());
      break;
  }
  switch (code) {
    case QUENTO_NONE:
      ReadCurrentInto(r);
      return GetResult::OK;
    case QUENTO_BOF:
      return GetResult::BOF;
    case QUENTO_EOF:
    case QUENTO_NOCURRREC:
      return GetResult::EOF_;
    default:
      cursor_->RaiseError(code);
  }
}

bool TQUENTODataSet::InternalGotoBookmark(const Bookmark& bookmark) {
  SettleCursor();
  if (bookmark.size() != cursor_->GetKeySize()) return false;
  TQUENTOSessionLock lock(CallSession());
  return cursor_->SetToBookmark(Bytes(bookmark), false, false);
}

void TQUENTODataSet::InternalSetToRecord(const RecordBuffer& row) {
  const Bookmark& bookmark = row.RowBookmark;
  if (heldAt_ != THeldAt::None) {
    // On the held row already for the dataset.
    if (heldAt_ == THeldAt::On && IsHeldBookmark(bookmark)) return;
    SettleCursor();
  }
  if (aheadFill_ > 0) {
    // The last row served is where the cursor stands for the dataset.
    const std::size_t keySize = aheadKeySize_;
    if (aheadPos_ > 0 && bookmark.size() == keySize &&
        std::memcmp(bookmark.data(),
                    aheadKeys_.data() + static_cast<std::size_t>(aheadPos_ - 1) * keySize,
                    keySize) == 0) {
      return;
    }
    SettleCursor();
  }
  if (!bookmark.empty() && bookmark.size() == cursor_->GetKeySize() && !cursor_->AtBeginning() &&
      !cursor_->AtEnd()) {
    TKeyBuffer here;  // GetPositionKey writes the key's bytes, which alone are compared
    TQUENTOSessionLock lock(CallSession());
    cursor_->GetPositionKey(here.data());
    if (std::memcmp(here.data(), bookmark.data(), bookmark.size()) == 0) return;
  }
  InternalGotoBookmark(bookmark);
}

bool TQUENTODataSet::InternalBookmarkValid(const Bookmark& bookmark) {
  return InternalGotoBookmark(bookmark);
}

int TQUENTODataSet::InternalCompareBookmarks(const Bookmark& a, const Bookmark& b) {
  TQUENTOSessionLock lock(CallSession());
  return cursor_->CompareBookmarks(Bytes(a), Bytes(b));
}

int TQUENTODataSet::GetRecordCount() {
  // A held row is the whole result.
  if (heldAt_ != THeldAt::None) return HeldRow() != nullptr ? 1 : 0;
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  return cursor_->GetRecordCount();
}

void TQUENTODataSet::InternalSetRecNo(int recNo) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  cursor_->SetToRecNo(recNo);
}

int TQUENTODataSet::InternalGetRecNo(const RecordBuffer& row) {
  if (row.RowBookmark.empty()) return -1;
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  if (!cursor_->SetToBookmark(Bytes(row.RowBookmark), false, false)) return -1;
  return cursor_->GetRecNo();
}

void TQUENTODataSet::InternalRefresh() {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  cursor_->Refresh();
}

Value TQUENTODataSet::ReadBlob(const RecordBuffer& row, const Field& field,
                               const TFieldDesc& desc) const {
  // The engine writes the open buffer's handle into the record and puts the stored block
  // back when the BLOB is freed, so the row's bytes are the same before and after.
  std::uint8_t* record = const_cast<std::uint8_t*>(Rec(row).Data.data());
  const std::uint16_t fieldNo = static_cast<std::uint16_t>(field.FieldNo());
  // A local table's BLOB is read straight into the value's bytes; a remote one through an open
  // buffer.
  const bool direct = !cursor_->IsRemote();
  std::string data;
  std::uint32_t size = 0;
  // The load of a BLOB rewritten since the row was read raises 8708 rather than returning it:
  // taken as the code, so that the row is read again and the open retried once.
  const auto open = [&]() -> std::uint16_t {
    try {
      return direct ? cursor_->ReadWholeBlob(fieldNo, record, false, data)
                    : cursor_->OpenBlob(fieldNo, record, size, false, false, 1);
    } catch (const EQUENTOEngineError& error) {
      if (error.ErrorCode != QUENTO_KEYORRECDELETED) throw;
      return QUENTO_KEYORRECDELETED;
    }
  };
  std::uint16_t code = open();
  if (code == QUENTO_KEYORRECDELETED) {
    // Changed by another user meanwhile: read the record again and retry once.
    cursor_->Refresh();
    if (!row.RowBookmark.empty() && cursor_->SetToBookmark(Bytes(row.RowBookmark), false, false) &&
        cursor_->GetCurrentRecord(record, false) == QUENTO_NONE)
      code = open();
  }
  cursor_->CheckBlobResult(code, GetShortString(desc.FieldName));
  if (direct) {
    if (data.empty()) return Value();
  } else {
    if (size == 0) {
      cursor_->FreeBlob(fieldNo, record, false);
      return Value();
    }
    data.assign(size, '\0');
    std::uint32_t read = 0;
    code = cursor_->GetBlob(fieldNo, record, false, read, size,
                            reinterpret_cast<std::uint8_t*>(data.data()), 0);
    cursor_->FreeBlob(fieldNo, record, false);
    if (code != QUENTO_ENDOFBLOB) cursor_->CheckBlobResult(code, GetShortString(desc.FieldName));
    data.resize(read);
  }
  return BlobValue(desc, std::move(data));
}

Value TQUENTODataSet::GetFieldData(const RecordBuffer& row, const Field& field) const {
  const TFieldDesc& desc = FieldDesc(field);
  // The field's bytes are copied; they are not cleared before.
  std::uint8_t value[kMaxFieldSize + 1 + 64];
  if (desc.FieldType != fldBlob && desc.FieldNo == field.FieldNo()) {
    // A stored value comes from the row's own bytes and the dataset's copy of its descriptor
    // (the one the cursor finds for that number): no engine state is read, so no call lock.
    // Every value but an auto-increment one is decoded where it lies, after its indicator.
    const std::uint8_t* record = Rec(row).Data.data();
    if (!IsAutoIncField(desc)) {
      return record[desc.Offset] != 0 ? DecodeFieldValue(desc, record + desc.Offset + 1) : Value();
    }
    return GetRecordField(desc, record, value) ? DecodeFieldValue(desc, value) : Value();
  }
  if (desc.FieldType == fldBlob && heldAt_ != THeldAt::None && IsHeldBookmark(row.RowBookmark)) {
    // The held row's BLOB: a copy of the query's bytes, no engine call.
    const std::vector<std::uint8_t>* held = HeldBlob(static_cast<std::uint16_t>(field.FieldNo()));
    if (held == nullptr) return Value();
    return BlobValue(desc, std::string(held->begin(), held->end()));
  }
  TQUENTOSessionLock lock(const_cast<TQUENTODataSet*>(this)->CallSession());
  const_cast<TQUENTODataSet*>(this)->SettleCursor();
  if (desc.FieldType == fldBlob) return ReadBlob(row, field, desc);
  bool isNull = true;
  cursor_->GetField(static_cast<std::uint16_t>(field.FieldNo()), Rec(row).Data.data(), isNull,
                    value);
  return isNull ? Value() : DecodeFieldValue(desc, value);
}

namespace {

// The descriptor of a stored field that GetFieldData decodes where it lies (no BLOB, no
// auto-increment value), else null.
const TFieldDesc* StoredDesc(const std::vector<TFieldDesc>& descs, const Field& field) {
  const auto at = static_cast<std::size_t>(field.FieldNo() - 1);
  if (at >= descs.size()) return nullptr;
  const TFieldDesc& desc = descs[at];
  if (desc.FieldType == fldBlob || desc.FieldNo != field.FieldNo() || IsAutoIncField(desc))
    return nullptr;
  return &desc;
}

}  // namespace

bool TQUENTODataSet::GetFieldInteger(const RecordBuffer& row, const Field& field,
                                     std::int64_t& value) const {
  const TFieldDesc* desc = StoredDesc(descs_, field);
  if (desc == nullptr) return false;
  const std::uint8_t* record = Rec(row).Data.data();
  const std::uint8_t* bytes = record + desc->Offset + 1;
  // Code 19 holds a large integer as 18 does.
  const std::uint8_t type = desc->FieldType == 19 ? fldLargeInt : desc->FieldType;
  if (!LoadStoredInteger(type, bytes, value)) return false;
  // NULL reads as 0.
  if (record[desc->Offset] == 0) value = 0;
  return true;
}

bool TQUENTODataSet::GetFieldText(const RecordBuffer& row, const Field& field,
                                  std::string& text) const {
  const TFieldDesc* desc = StoredDesc(descs_, field);
  if (desc == nullptr || desc->FieldType != fldString) return false;
  const std::uint8_t* record = Rec(row).Data.data();
  text.clear();
  // NULL reads as the empty text.
  if (record[desc->Offset] == 0) return true;
  const char* bytes = reinterpret_cast<const char*>(record + desc->Offset + 1);
  // Up to the terminator; plain ASCII is the same in UTF-8.
  const std::size_t size = desc->PhysSize;
  std::size_t n = 0;
  std::uint64_t high = 0;
  // Eight bytes at a time; the lowest flagged byte of a word is its first terminator (a false
  // flag can only stand above a true one), and the bytes below it are the text's.
  bool ended = false;
  for (; n + 8 <= size; n += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + n, sizeof word);
    const std::uint64_t zeros = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    if (zeros != 0) {
      const int length = std::countr_zero(zeros) >> 3;
      if constexpr (std::endian::native == std::endian::little) {
        if (length > 0) high |= word & (~std::uint64_t{0} >> (64 - 8 * length));
        n += static_cast<std::size_t>(length);
        ended = true;
      }
      break;
    }
    high |= word;
  }
  if (!ended)
    for (; n < size && bytes[n] != 0; ++n) high |= static_cast<unsigned char>(bytes[n]);
  if ((high & 0x8080808080808080ULL) == 0) {
    text.assign(bytes, n);
  } else {
    AppendWin1252AsUtf8(text, std::string_view(bytes, n));
  }
  return true;
}

void TQUENTODataSet::WriteBlob(std::uint8_t* record, const Field& field, const TFieldDesc& desc,
                               const Value& value) {
  const std::uint16_t fieldNo = static_cast<std::uint16_t>(field.FieldNo());
  const std::string name = GetShortString(desc.FieldName);
  std::string data;
  if (!value.IsNull()) {
    data = value.ToString();
    if (desc.SubType == fldstMemo || desc.SubType == fldstFmtMemo)
      data = ToEngineText(data, "Field", field.FieldName());
  }
  std::uint32_t size = 0;
  cursor_->CheckBlobResult(cursor_->OpenBlob(fieldNo, record, size, false, false, 2), name);
  cursor_->CheckBlobResult(cursor_->TruncateBlob(fieldNo, record, false, 0), name);
  if (!data.empty())
    cursor_->CheckBlobResult(
        cursor_->PutBlob(fieldNo, record, false, static_cast<std::uint32_t>(data.size()),
                         reinterpret_cast<const std::uint8_t*>(data.data()), 0),
        name);
}

void TQUENTODataSet::SetFieldData(RecordBuffer& row, const Field& field, const Value& value) {
  const TFieldDesc& desc = FieldDesc(field);
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  std::uint8_t* record = Rec(row).Data.data();
  const std::uint16_t fieldNo = static_cast<std::uint16_t>(field.FieldNo());
  if (desc.FieldType == fldBlob) {
    WriteBlob(record, field, desc, value);
  } else if (value.IsNull()) {
    cursor_->SetField(fieldNo, record, false, false, nullptr);
  } else {
    TEncodedValue bytes;
    EncodeFieldValue(desc, value, field.FieldName(), bytes);
    cursor_->SetField(fieldNo, record, false, false, bytes.data());
  }
}

bool TQUENTODataSet::InternalCanModify() const {
  return cursor_ && !cursor_->ReadOnly();
}

void TQUENTODataSet::InternalEdit(RecordBuffer& row) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  TEngineRecordBuffer& r = Rec(row);
  if (!r.RowBookmark.empty()) cursor_->SetToBookmark(Bytes(r.RowBookmark), false, false);
  const std::uint16_t code = cursor_->GetCurrentRecord(r.Data.data(), true);
  if (code != QUENTO_NONE) cursor_->RaiseError(code);
}

void TQUENTODataSet::InternalPost(RecordBuffer& row, bool inserting) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  if (inserting) {
    cursor_->AppendRecord(Rec(row).Data.data(), true);
  } else {
    cursor_->ModifyRecord(Rec(row).Data.data(), true, true);
  }
  // The BLOB buffers the edit opened (WriteBlob) are written with the record: they go with it.
  cursor_->FreeAllBlobs(true);
}

void TQUENTODataSet::InternalCancel(bool wasEditing) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  if (wasEditing) cursor_->CancelRecord();
  cursor_->FreeAllBlobs(true);
}

void TQUENTODataSet::InternalDelete() {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  // The record leaves the cursor's record set (a query's result, a table in record order or
  // under a filter), else the rows and the count would still hold it: the delete repositions,
  // which updates the record set where it lives (in a remote session on the server). The cursor
  // then stands on the row that followed, or on the one before when the last row went; the
  // dataset's next step must read the row that followed, so from the one after the deleted
  // row's place the cursor steps back once. A remote cursor tells its place by the server's
  // row number (the server alone knows its index's order), a local one by its key.
  const bool remote = cursor_->IsRemote();
  const std::int32_t number = remote ? cursor_->GetRecNo() : 0;
  const std::size_t keySize = cursor_->GetKeySize();
  std::vector<std::uint8_t> deleted(keySize), reached(keySize);
  if (!remote) cursor_->GetPositionKey(deleted.data());
  cursor_->DeleteRecord(nullptr, true);
  if (cursor_->AtBeginning() || cursor_->AtEnd()) return;
  bool followed = false;
  if (remote) {
    followed = cursor_->GetRecNo() >= number;
  } else {
    cursor_->GetPositionKey(reached.data());
    followed = cursor_->CompareBookmarks(deleted.data(), reached.data()) < 0;
  }
  if (followed) cursor_->GetPriorRecord(nullptr);
}

void TQUENTODataSet::DropFilters() {
  if (callbackFilter_) cursor_->DropFilter(callbackFilter_);
  if (expressionFilter_) cursor_->DropFilter(expressionFilter_);
  callbackFilter_ = expressionFilter_ = nullptr;
}

void TQUENTODataSet::FilterChanged() {
  if (!cursor_) return;
  // Without a filter before or after (an opening without filters), nothing on the cursor
  // changes.
  if (expressionFilter_ == nullptr && callbackFilter_ == nullptr && Filter().empty() &&
      !HasOnFilterRecord())
    return;
  TQUENTOSessionLock lock(CallSession());
  DestroyLookupCursor();
  // Without filters before or after, the cursor is not used and stays where it stood.
  const bool atBegin = handleAtBegin_ && callbackFilter_ == nullptr && expressionFilter_ == nullptr;
  DropFilters();
  SettleCursor();
  const platform::FilterOptions options = GetFilterOptions();
  if (!Filter().empty()) {
    expressionFilter_ = &cursor_->AddFilter(
        nullptr, ToEngineText(Filter(), "Filter"), nullptr, {},
        {.CaseInsensitive = options.CaseInsensitive, .NoPartialCompare = options.NoPartialCompare});
  }
  if (HasOnFilterRecord()) {
    callbackFilter_ = &cursor_->AddFilter(
        nullptr, {}, nullptr,
        [this](void*, TDataCursor& c, const std::uint8_t* record, std::int32_t) {
          TEngineRecordBuffer row(c.GetRecordSize());
          std::memcpy(row.Data.data(), record, row.Data.size());
          return FilterAccepts(row);
        },
        {.AfterOthers = true});
  }
  if (FiltersActive()) {
    if (expressionFilter_) cursor_->ActivateFilter(expressionFilter_);
    if (callbackFilter_) cursor_->ActivateFilter(callbackFilter_);
  }
  handleAtBegin_ = atBegin && callbackFilter_ == nullptr && expressionFilter_ == nullptr;
}

bool TQUENTODataSet::LocateRecord(const std::vector<Field*>& keyFields,
                                  const std::vector<Value>& values, platform::LocateOptions options,
                                  RecordBuffer& found) {
  TQUENTOSessionLock lock(CallSession());
  TDataCursor* search = nullptr;
  SettleCursor();
  if (IndexFits(cursor_->IndexInfo(), keyFields, options.CaseInsensitive)) {
    search = cursor_.get();
  } else if (!cursor_->RangeActive()) {
    search = GetLookupCursor(keyFields, options.CaseInsensitive);
  }
  if (search == nullptr) return FilterLocate(keyFields, values, options, found);
  // The search row: the values written through the engine encodings.
  TEngineRecordBuffer scratch(cursor_->GetRecordSize());
  cursor_->InitRecord(scratch.Data.data());
  int fieldCount = static_cast<int>(keyFields.size());
  std::uint8_t partialLength = 0;
  for (std::size_t i = 0; i < keyFields.size(); ++i) {
    Field& f = *keyFields[i];
    Value v = platform::CoerceValue(f.DataType(), 0, values[i], f.FieldName());
    const bool last = i + 1 == keyFields.size();
    if (last && options.PartialKey && platform::IsStringType(f.DataType()) && !v.IsNull()) {
      std::string text = v.ToString();
      if (!text.empty() && text.back() == '*') text.pop_back();
      partialLength = static_cast<std::uint8_t>(
          std::min<std::size_t>(ToEngineText(text, "Locate value").size(), kMaxFieldSize));
      fieldCount = static_cast<int>(i);
      v = Value(text);
      if (partialLength == 0) {
        if (i == 0) return FilterLocate(keyFields, values, options, found);
        continue;
      }
    }
    SetFieldData(scratch, f, v);
  }
  if (!search->Find(false, scratch.Data.data(), fieldCount, false, partialLength, nullptr))
    return false;
  if (search != cursor_.get() && cursor_->SetToCursor(*search) != QUENTO_NONE) return false;
  TEngineRecordBuffer& out = Rec(found);
  if (cursor_->GetCurrentRecord(out.Data.data(), false) != QUENTO_NONE) return false;
  ReadCurrentInto(out);
  return true;
}

bool TQUENTODataSet::FilterLocate(const std::vector<Field*>& keyFields,
                                  const std::vector<Value>& values, platform::LocateOptions options,
                                  RecordBuffer& found) {
  // The lookup filter: for each key field "column = constant", the constant in the field's
  // engine encoding; a text compares as a prefix with the partial-key option (a trailing "*"
  // marks the prefix too) and without case when asked.
  TExpToken* tree = nullptr;
  TTokenPtr owner;
  for (std::size_t i = 0; i < keyFields.size(); ++i) {
    Field& f = *keyFields[i];
    const TFieldDesc& desc = FieldDesc(f);
    if (values[i].IsNull() || desc.FieldType == fldBlob || f.Kind() != platform::FieldKind::Data)
      return ScanLocate(keyFields, values, options, found);
    TTokenPtr column = NewToken();
    column->Kind = tkColumn;
    column->ColumnName = GetShortString(desc.FieldName);
    column->Text = column->ColumnName;
    TTokenPtr constant = NewToken();
    constant->Kind = tkConstant;
    if (desc.FieldType == fldString) {
      std::string text = ToEngineText(values[i].ToString(), "Locate value");
      const bool prefix = options.PartialKey && i + 1 == keyFields.size();
      if (prefix && (text.empty() || text.back() != '*')) text += '*';
      if (!prefix && text.find('*') != std::string::npos)
        return ScanLocate(keyFields, values, options, found);
      constant->DataType = fldString;
      constant->SetDataSize(static_cast<std::int32_t>(text.size()) + 1);
      std::memcpy(constant->Data.get(), text.data(), text.size());
      constant->Text = text;
    } else {
      const Value v = platform::CoerceValue(f.DataType(), 0, values[i], f.FieldName());
      TEncodedValue bytes;
      EncodeFieldValue(desc, v, f.FieldName(), bytes);
      constant->DataType = desc.FieldType;
      constant->SubType = desc.SubType;
      constant->Scale = desc.Scale;
      constant->SetDataSize(desc.PhysSize);
      std::memcpy(constant->Data.get(), bytes.data(), desc.PhysSize);
      constant->Text = v.ToString();
    }
    TTokenPtr compare = NewToken();
    compare->Kind = tkBinary;
    compare->Operator = opEqual;
    compare->Text = "=";
    compare->DataType = fldBoolean;
    compare->SetDataSize(2);
    column->Parent = constant->Parent = compare.get();
    compare->Left = column.release();
    compare->Right = constant.release();
    owner.release();
    AppendCondition(tree, compare.release());
    if (tree->Left != nullptr) tree->Left->Parent = tree;
    if (tree->Right != nullptr) tree->Right->Parent = tree;
    owner.reset(tree);
  }
  cursor_->CheckFilterExpression(*owner);
  TCursorValueReader reader(*cursor_);
  TEvalContext context;
  context.Reader = &reader;
  context.LanguageId = cursor_->GetLanguageId();
  context.SortId = cursor_->GetSortId();
  TTokenPtr prepared = PrepareFilterExpression(
      *owner, context,
      {.NoPartialMatch = !options.PartialKey, .CaseInsensitive = options.CaseInsensitive});
  TFilter* filter = &cursor_->AddFilter(nullptr, {}, prepared.get(), {},
                                        {.OwnsTree = true,
                                         .CaseInsensitive = options.CaseInsensitive,
                                         .NoPartialCompare = !options.PartialKey});
  prepared.release();
  bool ok = false;
  {
    TOnExit drop([&] { cursor_->DropFilter(filter); });
    cursor_->ActivateFilter(filter);
    // From before the first record the first step finds the first match: placing the cursor on
    // the first record as SetToBegin does would walk the index to it twice more.
    if (cursor_->IsRemote()) {
      cursor_->SetToBegin();
    } else {
      cursor_->ResetPosition();
    }
    TEngineRecordBuffer& out = Rec(found);
    ok = cursor_->GetNextRecord(out.Data.data()) == QUENTO_NONE;
    if (ok) ReadCurrentInto(out);
  }
  return ok;
}

bool TQUENTODataSet::ScanLocate(const std::vector<Field*>& keyFields, std::vector<Value> values,
                                platform::LocateOptions options, RecordBuffer& found) {
  // A partial text key may end with "*": the characters before it are compared.
  Value& last = values.back();
  if (options.PartialKey && last.GetKind() == Value::Kind::String && !last.String().empty() &&
      last.String().back() == '*')
    last = Value(last.String().substr(0, last.String().size() - 1));
  return DataSet::LocateRecord(keyFields, values, options, found);
}

std::vector<Field*> TQUENTODataSet::GetIndexFields() {
  std::vector<Field*> result;
  if (!cursor_ || cursor_->IsRecordOrder()) return result;
  for (const TFieldDesc& key : cursor_->IndexInfo().KeyFields) {
    Field* match = nullptr;
    for (int i = 0; i < FieldCount() && match == nullptr; ++i)
      if (Fields(i).Kind() == platform::FieldKind::Data && Fields(i).FieldNo() == key.FieldNo)
        match = &Fields(i);
    if (match == nullptr) break;
    result.push_back(match);
  }
  return result;
}

void TQUENTODataSet::InternalSetRange(const RecordBuffer* start, int startCount,
                                      const RecordBuffer* end, int endCount) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  DestroyLookupCursor();
  cursor_->SetRange(false, start ? Rec(*start).Data.data() : nullptr, startCount,
                    end ? Rec(*end).Data.data() : nullptr, endCount);
}

void TQUENTODataSet::BlockReadSizeChanged() {
  SettleCursor();
  const std::size_t size = cursor_ ? cursor_->GetRecordSize() : 0;
  if (BlockReadSize() > 0 && size > 0) {
    const std::size_t rows = BlockReadSize() == INT_MAX ? std::max<std::size_t>(1, 65536 / size)
                                                        : static_cast<std::size_t>(BlockReadSize());
    block_.assign(rows * size, 0);
    blockFill_ = blockPos_ = 0;
    blockEnded_ = false;
    return;
  }
  if (block_.empty()) return;
  // Back from the rows read but not served to the last one served, which becomes the active
  // row with its bookmark. None served: the active row still has its own.
  const int served = blockPos_;
  const int back = blockFill_ - blockPos_ + (blockEnded_ ? 1 : 0);
  block_.clear();
  blockFill_ = blockPos_ = 0;
  TEngineRecordBuffer* active = CurrentRecordBuffer();
  if (served == 0 || active == nullptr) return;
  TQUENTOSessionLock lock(CallSession());
  for (int i = 0; i < back; ++i) cursor_->GetPriorRecord(nullptr);
  ReadCurrentInto(*active);
}

void TQUENTODataSet::InternalCancelRange() {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  DestroyLookupCursor();
  cursor_->ResetRange();
}

bool TQUENTODataSet::InternalGotoKey(const RecordBuffer& key, int fieldCount, bool nearest) {
  TQUENTOSessionLock lock(CallSession());
  SettleCursor();
  const bool found = cursor_->Find(false, Rec(key).Data.data(), fieldCount, nearest, 0, nullptr);
  return found || (nearest && !cursor_->AtEnd() && cursor_->GetRecordCount() > 0);
}

}  // namespace engine
