// The data file: header, descriptors, record cache, free chain and locks. The sort lives in
// DataFileSort.cpp.
#include "engine/storage/DataFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <unordered_set>

#include "engine/base/CaseMap.h"
#include "engine/base/Compression.h"
#include "engine/base/DateUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/LocaleText.h"
#include "engine/base/Scopes.h"
#include "engine/expr/Values.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/SemaphoreQueue.h"

namespace engine {

namespace {

// The read and write buffers grow in steps of 4096 bytes.
constexpr std::int32_t kIoBlock = 4096;
// A slab of cached records holds about this many bytes (at least one record, at most 256).
constexpr std::size_t kSlabBytes = 16384;
constexpr std::size_t kMaxSlabRecords = 256;
// Read-ahead reads up to this many bytes of records at once.
constexpr std::int32_t kReadAheadBytes = 8192;
// A record scan reads runs of this many bytes at most, and one read of a record batch spans
// no more: past this size a larger read saves little, while the buffer (and the smaller ones
// freed on the way up) stays resident.
constexpr std::int32_t kScanRunBytes = 64 * 1024;
// A full cache that cannot reuse a buffer grows by this many buffers.
constexpr std::size_t kCapacityStep = 64;
// Changed records are written in runs of at most this many bytes per write.
constexpr std::size_t kMaxWriteBytes = 1 << 20;
constexpr std::chrono::milliseconds kSemaphoreWait{3};
// Whether a and b are the same text in upper case, without building either copy.
bool SameUpper(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return x == y || UpperChar(static_cast<unsigned char>(x)) ==
                                UpperChar(static_cast<unsigned char>(y));
         });
}

// Stores Text cut to the field's width, its characters scrambled when Scrambled.
template <std::size_t N>
void WriteHeaderText(std::uint8_t (&field)[N], std::string_view text, bool scrambled) {
  SetShortString(field, text);
  if (scrambled && field[0] != 0) EncryptBuffer(field + 1, field[0], kTextKeyLow, kTextKeyHigh);
}

bool ValidNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// Every caller fills the buffer afresh: a buffer too small is let go before the larger one is
// taken, so the two never stand together and nothing is copied over.
void GrowBuffer(std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& allocated,
                std::size_t size) {
  // Sizes are taken in whole blocks: a buffer that holds Size holds its rounding too.
  const auto held = static_cast<std::size_t>(std::max(allocated, 0));
  if (buffer != nullptr && size > 0 && held >= size) return;
  if (buffer != nullptr && held < size) {
    buffer.reset();
    allocated = 0;
  }
  ResizeBuffer(static_cast<std::int32_t>(size), kIoBlock, buffer, allocated);
}

}  // namespace

void TDataFileOwner::WaitForLock(std::chrono::milliseconds Time) {
  std::this_thread::sleep_for(Time);
}

// ---- TRecord ----

void TRecord::SetChanged() {
  if (Changed_) return;
  Changed_ = true;
  if (!Cached_) return;
  Owner_->Changed_.push_back(this);
  Owner_->UpdateIdle(this);
}

void TRecord::Release() {
  if (UseCount_ == 0) return;
  --UseCount_;
  if (UseCount_ == 0 && Cached_) Owner_->UpdateIdle(this);
}

// ---- Life cycle ----

TDataFile::TDataFile(TDataFileOwner& Owner) : Owner_(Owner) {}

TDataFile::~TDataFile() {
  TDataFile::Close();
}

void TDataFile::Raise(std::uint16_t Code) {
  RaiseTableError(Code, Owner_.GetTableName());
}

void TDataFile::Open() {
  if (Active) return;
  TFileHandler::Open();
  TUndoOnFailure close([this] { Close(); });
  {
    ReadHeader();
    if (Header_.Version != kDataFileVersion) Raise(QUENTO_OLDVERSION);
    if (Header_.FieldCount == 0 || Header_.FieldCount > kMaxFieldCount ||
        Header_.RecordSize < kRecordHeaderSize || Header_.NextRecordNo < 1) {
      Raise(QUENTO_HEADERCORRUPT);
    }
    RecordsPerRead_ = std::max<std::int32_t>(1, kReadAheadBytes / Header_.RecordSize);
    ReadFieldDescs();
    CheckLayout();
    SetCapacity();
  }
}

void TDataFile::Close() {
  Descs_.clear();
  DropBuffers();
  TFileHandler::Close();
}

void TDataFile::CreateFile(std::uint16_t LanguageId, std::uint16_t SortId,
                           std::uint16_t UserMajorVersion, std::uint16_t UserMinorVersion,
                           bool Encrypted, std::string_view Password, std::string_view Description,
                           std::uint32_t BlobBlockSize, std::span<const TFieldDesc> Descs) {
  if (Descs.empty() || Descs.size() > kMaxFieldCount) Raise(QUENTO_FLDLIMIT);
  const std::uint32_t recordSize = CheckRecordLimits(Owner_.GetTableName(), Descs);
  std::uint16_t blobFields = 0;
  for (const TFieldDesc& desc : Descs) blobFields += desc.FieldType == fldBlob ? 1 : 0;

  DropBuffers();
  std::memset(&Header_, 0, sizeof Header_);
  Header_.LanguageId = LanguageId;
  Header_.SortId = SortId;
  Header_.UserMajorVersion = UserMajorVersion;
  Header_.UserMinorVersion = UserMinorVersion;
  Header_.Encrypted = Encrypted ? 1 : 0;
  WriteHeaderText(Header_.Password, Encrypted ? Password : std::string_view(""), Encrypted);
  WriteHeaderText(Header_.Description, Description, Encrypted);
  Header_.FieldCount = static_cast<std::uint16_t>(Descs.size());
  Header_.BlobBlockSize = BlobBlockSize;
  Header_.BlobFieldCount = blobFields;
  Descs_.assign(Descs.begin(), Descs.end());
  DescsChanged_ = true;
  Header_.Version = kDataFileVersion;
  Header_.NextRecordNo = 1;
  Header_.RecordSize = static_cast<std::uint16_t>(recordSize);
  Header_.HeaderChanged = 1;
  RecordsPerRead_ = std::max<std::int32_t>(1, kReadAheadBytes / Header_.RecordSize);
  SetCapacity();

  TFileHandler::CreateFile();
  // The new file is complete at once (descriptors, then header), so it opens even when its
  // creator dies before the first flush.
  WriteFieldDescs();
  WriteHeader(false);
}

void TDataFile::Empty() {
  // The next records written take the memory of those dropped.
  DropBuffers(true);
  TruncateAt(RecordsStart());
  if (Owner_.GetSession().ForceBufferFlush()) FlushOS();
  Header_.FreeHead = 0;
  Header_.NextRecordNo = 1;
  Header_.LastAutoInc = 0;
  MarkHeaderChanged();
}

// ---- File access ----

std::int64_t TDataFile::ReadAtShort(std::uint64_t Offset, void* Buffer, std::uint32_t Count) {
  if (!File) Raise(QUENTO_READERR);
  const std::int64_t n = ReadBufferAt(Offset, Buffer, Count, true);
  if (n < 0) Raise(QUENTO_READERR);
  return n;
}

void TDataFile::ReadAt(std::uint64_t Offset, void* Buffer, std::uint32_t Count) {
  if (ReadAtShort(Offset, Buffer, Count) != Count) Raise(QUENTO_READERR);
}

void TDataFile::WriteAt(std::uint64_t Offset, const void* Buffer, std::uint32_t Count) {
  if (!File) Raise(QUENTO_WRITEERR);
  EndRunOver(Offset, Count);
  if (File->WriteAt(Handle, Offset, Buffer, Count) != Count) Raise(QUENTO_WRITEERR);
}

void TDataFile::TruncateAt(std::uint64_t Offset) {
  if (!File) Raise(QUENTO_WRITEERR);
  EndRunOver(Offset, UINT64_MAX - Offset);
  if (File->WriteAt(Handle, Offset, nullptr, 0) != 0) Raise(QUENTO_WRITEERR);
  Owner_.SetWritten();
}

void TDataFile::FlushOS() {
  if (File && !File->Flush()) Raise(QUENTO_WRITEERR);
}

std::uint64_t TDataFile::RecordsStart() const {
  return kDataHeaderSize + std::uint64_t{768} * Header_.FieldCount;
}

std::uint64_t TDataFile::RecordOffset(std::int32_t RecordNo) const {
  return RecordsStart() + static_cast<std::uint64_t>(RecordNo - 1) * Header_.RecordSize;
}

// ---- Header ----

void TDataFile::ReadHeader() {
  ReadAt(0, &Header_, kDataHeaderSize);
  Header_.HeaderChanged = 0;
}

bool TDataFile::HeaderChanged() {
  // The change counter leads the header (never scrambled) and moves with every write of it:
  // while it stands the header is the one taken last. It is read from the file's head mapping;
  // the header that moved is read from the file.
  if (ReadChangeCount(false) == Header_.ChangeCount) return false;
  TDataHeader stored;
  ReadAt(0, &stored, kDataHeaderSize);
  if (stored.ChangeCount == Header_.ChangeCount) return false;
  Header_ = stored;
  return true;
}

bool TDataFile::StoredHeaderMatches() {
  const std::uint32_t descBytes = 768u * Header_.FieldCount;
  if (Descs_.size() != Header_.FieldCount) return false;
  std::vector<std::uint8_t> image(kDataHeaderSize + descBytes);
  const auto size = static_cast<std::uint32_t>(image.size());
  if (ReadAtShort(0, image.data(), size) != size) return false;
  TDataHeader stored;
  std::memcpy(&stored, image.data(), kDataHeaderSize);
  // The header as a whole, not only its counter: a file rewritten behind the engine's back
  // (a copy put back in place) is read anew too. Byte 111 tells only why it was last written.
  stored.HeaderChanged = Header_.HeaderChanged;
  if (Header_.HeaderChanged != 0 || std::memcmp(&stored, &Header_, kDataHeaderSize) != 0) {
    return false;
  }
  std::uint8_t* descs = image.data() + kDataHeaderSize;
  if (IsEncrypted()) DecryptBuffer(descs, descBytes, kDataKeyLow, kDataKeyHigh);
  return std::memcmp(descs, Descs_.data(), descBytes) == 0;
}

bool TDataFile::WriteHeader(bool Force) {
  if (!Force && Header_.HeaderChanged == 0) return false;
  ++Header_.ChangeCount;
  Header_.EngineVersion = kEngineVersion;
  Header_.LastWriteTime = LocalTimestampNow();
  WriteAt(0, &Header_, kDataHeaderSize);
  Owner_.SetWritten();
  Header_.HeaderChanged = 0;
  return true;
}

void TDataFile::MarkHeaderChanged() {
  ++Header_.ChangeCount;
  Header_.HeaderChanged = 1;
  Owner_.SetWritten();
}

void TDataFile::ReadFieldDescs() {
  const std::uint32_t bytes = 768u * Header_.FieldCount;
  Descs_.resize(Header_.FieldCount);
  ReadAt(kDataHeaderSize, Descs_.data(), bytes);
  if (IsEncrypted()) DecryptBuffer(Descs_.data(), bytes, kDataKeyLow, kDataKeyHigh);
  DescsChanged_ = false;
}

bool TDataFile::WriteFieldDescs() {
  if (!DescsChanged_) return false;
  const std::uint32_t bytes = 768u * Header_.FieldCount;
  if (IsEncrypted()) {
    GrowBuffer(WriteBuffer_, WriteBufferSize_, bytes);
    std::memcpy(WriteBuffer_.get(), Descs_.data(), bytes);
    EncryptBuffer(WriteBuffer_.get(), bytes, kDataKeyLow, kDataKeyHigh);
    WriteAt(kDataHeaderSize, WriteBuffer_.get(), bytes);
  } else {
    WriteAt(kDataHeaderSize, Descs_.data(), bytes);
  }
  if (Owner_.GetSession().ForceBufferFlush()) FlushOS();
  DescsChanged_ = false;
  Owner_.SetWritten();
  return true;
}

bool TDataFile::WriteChanges(bool ForceHeader, bool FlushOSBuffers) {
  const bool flush = FlushOSBuffers || Owner_.GetSession().ForceBufferFlush();
  bool wrote = FlushRecords();
  wrote = WriteFieldDescs() || wrote;
  // Records and descriptors reach the disk before the header that makes them part of the table,
  // also records an append wrote straight through before this call.
  const bool unsynced = File != nullptr && File->HasUnsyncedWrites();
  if (unsynced && flush && (ForceHeader || IsHeaderChanged())) FlushOS();
  if (WriteHeader(ForceHeader)) wrote = true;
  if (flush && File != nullptr && File->HasUnsyncedWrites()) FlushOS();
  return wrote;
}

void TDataFile::WriteHeaderInfo(std::string_view Password, std::string_view Description,
                                std::int32_t LastAutoInc, std::uint16_t UserMajorVersion,
                                std::uint16_t UserMinorVersion) {
  const bool encrypted = IsEncrypted();
  WriteHeaderText(Header_.Password, encrypted ? Password : std::string_view(""), encrypted);
  WriteHeaderText(Header_.Description, Description, encrypted);
  Header_.UserMajorVersion = UserMajorVersion;
  Header_.UserMinorVersion = UserMinorVersion;
  Header_.LastAutoInc = LastAutoInc;
  MarkHeaderChanged();
}

std::string TDataFile::GetDescription() const {
  return HeaderText(Header_.Description, IsEncrypted());
}

std::string TDataFile::GetPassword() const {
  return IsEncrypted() ? HeaderText(Header_.Password, true) : std::string();
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
  return Header_.BlobBlockSize == 0 ? 512 : Header_.BlobBlockSize;
}

void TDataFile::SetLastAutoInc(std::int32_t Value) {
  if (Header_.LastAutoInc == Value) return;
  Header_.LastAutoInc = Value;
  MarkHeaderChanged();
}

namespace {

std::int32_t NextInSequence(std::int32_t value) {
  return value >= 2147483647 ? 1 : value + 1;
}

}  // namespace

std::int32_t TDataFile::NextAutoInc() {
  Header_.LastAutoInc = NextInSequence(Header_.LastAutoInc);
  MarkHeaderChanged();
  return Header_.LastAutoInc;
}

std::int32_t TDataFile::NextBlobSequence() {
  Header_.LastBlobSequence = NextInSequence(Header_.LastBlobSequence);
  MarkHeaderChanged();
  return Header_.LastBlobSequence;
}

// The layout every stored descriptor list keeps: each PhysSize as its type and size give it,
// auto-increment fields at 5, the others one after the other from 9, the record size at the
// end. Open refuses a file that breaks it, as records would be read and written past their end.
bool TDataFile::LayoutMatches() const {
  std::uint32_t offset = kRecordHeaderSize;
  for (const TFieldDesc& stored : Descs_) {
    TFieldDesc desc = stored;
    SetFieldPhysicalSize(desc);
    if (desc.PhysSize != stored.PhysSize) return false;
    if (stored.Computed) continue;
    if (IsAutoIncField(stored)) {
      if (stored.Offset != kRecordAutoIncOffset) return false;
      continue;
    }
    if (stored.Offset != offset) return false;
    offset += stored.PhysSize + 1u;
  }
  return offset == Header_.RecordSize;
}

void TDataFile::CheckLayout() {
  if (!LayoutMatches()) Raise(QUENTO_HEADERCORRUPT);
}

void TDataFile::CheckHeader() {
  if (Header_.Version != kDataFileVersion) Raise(QUENTO_OLDVERSION);
  if (Header_.LanguageId != 0 &&
      !IsValidLanguage(MakeLocaleId(Header_.LanguageId, Header_.SortId))) {
    Raise(QUENTO_CANNOTLOADLDDRV);
  }
  std::unordered_set<std::string> names;
  std::unordered_set<std::uint16_t> numbers;
  std::uint32_t offset = kRecordHeaderSize;
  for (std::size_t i = 0; i < Descs_.size(); ++i) {
    const TFieldDesc& stored = Descs_[i];
    TFieldDesc desc = stored;
    SetFieldPhysicalSize(desc);
    SetFieldPhysicalScale(desc);
    const std::string name = GetShortString(stored.FieldName);
    const bool variable =
        desc.FieldType == fldString || desc.FieldType == fldBytes || desc.FieldType == fldVarBytes;
    const bool valid = desc.PhysSize == stored.PhysSize && desc.PhysScale == stored.PhysScale &&
                       stored.FieldName[0] <= 30 && !name.empty() &&
                       ValidNameStart(static_cast<unsigned char>(name[0])) &&
                       names.insert(UpperText(name)).second &&
                       numbers.insert(stored.FieldNo).second && desc.FieldType != fldNone &&
                       (variable ? desc.Size <= 250 : desc.Size == 0) &&
                       IsValidValueText(GetShortString(stored.DefaultValue), desc.FieldType) &&
                       IsValidValueText(GetShortString(stored.MinValue), desc.FieldType) &&
                       IsValidValueText(GetShortString(stored.MaxValue), desc.FieldType) &&
                       (desc.FieldType == fldBCD || desc.Scale == 0) && stored.FieldNo == i + 1;
    if (!valid) Raise(QUENTO_HEADERCORRUPT);
    if (stored.Computed) continue;
    if (IsAutoIncField(stored)) {
      if (stored.Offset != kRecordAutoIncOffset) Raise(QUENTO_HEADERCORRUPT);
      continue;
    }
    if (stored.Offset != offset) Raise(QUENTO_HEADERCORRUPT);
    offset += desc.PhysSize + 1u;
  }
  if (offset != Header_.RecordSize) Raise(QUENTO_HEADERCORRUPT);

  const std::int64_t size = GetFileSize();
  const std::uint64_t start = RecordsStart();
  const std::uint64_t area = size > 0 && static_cast<std::uint64_t>(size) > start
                                 ? static_cast<std::uint64_t>(size) - start
                                 : 0;
  const std::uint64_t slots = area / Header_.RecordSize;
  if (area % Header_.RecordSize != 0 ||
      static_cast<std::uint64_t>(Header_.NextRecordNo) != slots + 1 || Header_.FreeHead < 0 ||
      static_cast<std::uint64_t>(Header_.FreeHead) > slots) {
    Raise(QUENTO_HEADERCORRUPT);
  }
}

bool TDataFile::CutUncommittedTail(bool SemaphoreHeld) {
  if (!Active || ReadOnly) return false;
  const bool take = !SemaphoreHeld && !Exclusive;
  if (take && !LockRegion(true, kSemaphoreLockOffset, 1)) return false;
  struct Unlock {
    TDataFile* File;
    bool Held;
    ~Unlock() {
      if (Held) File->LockRegion(false, kSemaphoreLockOffset, 1);
    }
  } unlock{this, take};
  TDataHeader stored;
  ReadAt(0, &stored, kDataHeaderSize);
  // A header that does not describe records says nothing about which tail is stale.
  if (stored.Version != kDataFileVersion || stored.NextRecordNo < 1 ||
      stored.RecordSize < kRecordHeaderSize || stored.FieldCount == 0) {
    return false;
  }
  const std::uint64_t end = kDataHeaderSize + std::uint64_t{768} * stored.FieldCount +
                            static_cast<std::uint64_t>(stored.NextRecordNo - 1) * stored.RecordSize;
  const std::int64_t size = GetFileSize();
  if (size < 0 || static_cast<std::uint64_t>(size) <= end) return false;
  TruncateAt(end);
  return true;
}

// ---- Descriptors ----

TFieldDesc TDataFile::GetFieldDesc(std::uint16_t Position) const {
  return Descs_.at(Position - 1u);
}

bool TDataFile::FindFieldDescByNumber(std::uint16_t FieldNo, TFieldDesc& Desc) const {
  for (std::size_t i = 0; i < Descs_.size(); ++i) {
    if (Descs_[i].FieldNo != FieldNo) continue;
    Desc = Descs_[i];
    Desc.TablePosition = static_cast<std::uint16_t>(i + 1);
    return true;
  }
  return false;
}

bool TDataFile::FindFieldDescByName(std::string_view Name, TFieldDesc& Desc) const {
  const std::uint16_t position = GetFieldPosition(Name);
  if (position == 0) return false;
  Desc = Descs_[position - 1u];
  Desc.TablePosition = position;
  return true;
}

std::uint16_t TDataFile::GetFieldPosition(std::string_view Name) const {
  for (std::size_t i = 0; i < Descs_.size(); ++i) {
    if (SameUpper(GetShortString(Descs_[i].FieldName), Name)) {
      return static_cast<std::uint16_t>(i + 1);
    }
  }
  return 0;
}

void TDataFile::UpdateFieldDesc(std::uint16_t Position, const TFieldDesc& Desc) {
  TFieldDesc& stored = Descs_.at(Position - 1u);
  stored.FieldNo = Desc.FieldNo;
  SetShortString(stored.FieldName, GetShortString(Desc.FieldName).substr(0, 30));
  stored.SubType = Desc.SubType;
  std::memcpy(stored.Description, Desc.Description, sizeof stored.Description);
  stored.Required = Desc.Required;
  std::memcpy(stored.MinValue, Desc.MinValue, sizeof stored.MinValue);
  std::memcpy(stored.MaxValue, Desc.MaxValue, sizeof stored.MaxValue);
  std::memcpy(stored.DefaultValue, Desc.DefaultValue, sizeof stored.DefaultValue);
  DescsChanged_ = true;
}

// ---- Record cache ----

std::size_t TDataFile::GetCacheLimit() {
  const TDataSession& session = Owner_.GetSession();
  std::size_t limit = static_cast<std::size_t>(std::max(session.RecordBufferCount, 0));
  if (Header_.RecordSize > 0) {
    limit = std::min(limit, static_cast<std::size_t>(std::max(session.RecordBufferBytes, 0)) /
                                Header_.RecordSize);
  }
  return std::max<std::size_t>(limit, 1);
}

void TDataFile::SetCapacity() {
  Capacity_ = GetCacheLimit();
}

void TDataFile::LinkIdle(TRecord* Record) {
  Record->Idle_ = true;
  Record->IdlePrev_ = nullptr;
  Record->IdleNext_ = IdleHead_;
  if (IdleHead_) IdleHead_->IdlePrev_ = Record;
  IdleHead_ = Record;
  if (!IdleTail_) IdleTail_ = Record;
}

void TDataFile::UnlinkIdle(TRecord* Record) {
  if (!Record->Idle_) return;
  (Record->IdlePrev_ ? Record->IdlePrev_->IdleNext_ : IdleHead_) = Record->IdleNext_;
  (Record->IdleNext_ ? Record->IdleNext_->IdlePrev_ : IdleTail_) = Record->IdlePrev_;
  Record->IdlePrev_ = Record->IdleNext_ = nullptr;
  Record->Idle_ = false;
}

void TDataFile::UpdateIdle(TRecord* Record) {
  const bool idle = Record->Cached_ && !Record->Changed_ && Record->UseCount_ == 0;
  if (idle && !Record->Idle_) LinkIdle(Record);
  if (!idle && Record->Idle_) UnlinkIdle(Record);
}

void TDataFile::Touch(TRecord* Record) {
  std::size_t position = 3;
  for (std::size_t i = 0; i < 4; ++i) {
    if (Recent_[i] == Record) {
      position = i;
      break;
    }
  }
  for (std::size_t i = position; i > 0; --i) Recent_[i] = Recent_[i - 1];
  Recent_[0] = Record;
}

TRecord* TDataFile::FindCached(std::int32_t RecordNo) {
  for (TRecord* record : Recent_) {
    if (record && record->RecordNo_ == RecordNo) return record;
  }
  return Cache_.Find(RecordNo);
}

std::size_t TDataFile::GetCachedBytes() const {
  return Cache_.Count() * RecordStride() + Cache_.Bytes() + Changed_.capacity() * sizeof(TRecord*);
}

void TDataFile::InsertCached(TRecord* Record) {
  Record->Cached_ = true;
  LowestCached_ = std::min(LowestCached_, Record->RecordNo_);
  HighestCached_ = std::max(HighestCached_, Record->RecordNo_);
  Cache_.Insert(Record->RecordNo_, Record);
}

TRecord* TDataFile::RemoveCached(TRecord* Record) {
  UnlinkIdle(Record);
  for (std::size_t i = 0; i < 4; ++i) {
    if (Recent_[i] != Record) continue;
    for (std::size_t j = i; j < 3; ++j) Recent_[j] = Recent_[j + 1];
    Recent_[3] = nullptr;
    break;
  }
  Cache_.Erase(Record->RecordNo_);
  Record->Cached_ = false;
  return Record;
}

std::vector<TRecord*> TDataFile::CachedInOrder() const {
  std::vector<TRecord*> records;
  records.reserve(Cache_.Count());
  Cache_.ForEach([&](TRecord* record) { records.push_back(record); });
  std::sort(records.begin(), records.end(),
            [](const TRecord* a, const TRecord* b) { return a->RecordNo_ < b->RecordNo_; });
  return records;
}

TRecord* TDataFile::TakeBuffer(std::int32_t RecordNo, bool Clear) {
  TRecord* record = nullptr;
  if (Cache_.Count() >= Capacity_) {
    if (!IdleTail_ && (!Owner_.IsSemaphoreHeld() || Owner_.MayWriteOutChanges())) {
      FlushRecords();
    }
    if (IdleTail_) {
      // The least recently used idle buffer (unchanged and unpinned) stays cached, filed under
      // the new number; a recent-buffer entry that points at it finds it under that number.
      record = IdleTail_;
      UnlinkIdle(record);
      // The next buffer to be reused has long left the processor's caches: fetch it meanwhile.
      if (TRecord* next = IdleTail_) {
        __builtin_prefetch(next);
        __builtin_prefetch(next->IdlePrev_);
        __builtin_prefetch(next->Buffer() + 56, 1);
        Cache_.Prefetch(next->RecordNo_);
      }
      Cache_.Retarget(record->RecordNo_, RecordNo);
      record->RecordNo_ = RecordNo;
      LowestCached_ = std::min(LowestCached_, RecordNo);
      HighestCached_ = std::max(HighestCached_, RecordNo);
      if (Clear) std::memset(record->Buffer(), 0, Header_.RecordSize);
      return record;
    }
    Capacity_ += kCapacityStep;
  }
  record = NewRecord();
  if (Clear) std::memset(record->Buffer(), 0, Header_.RecordSize);
  record->RecordNo_ = RecordNo;
  InsertCached(record);
  return record;
}

TRecord* TDataFile::NewRecord() {
  if (FreeRecords_ == nullptr) {
    const std::int32_t stride = static_cast<std::int32_t>(RecordStride());
    const std::int32_t count = static_cast<std::int32_t>(
        std::clamp<std::size_t>(kSlabBytes / static_cast<std::size_t>(stride), 1, kMaxSlabRecords));
    TSlab slab;
    slab.Memory.reset(new std::uint8_t[static_cast<std::size_t>(count) * stride]);
    slab.Count = count;
    slab.Stride = stride;
    // Linked so that the first record is taken first.
    for (std::int32_t i = count; i-- > 0;) {
      TRecord* free =
          new (slab.Record(i)) TRecord(this, stride - static_cast<std::int32_t>(sizeof(TRecord)));
      free->IdleNext_ = FreeRecords_;
      FreeRecords_ = free;
    }
    Slabs_.push_back(std::move(slab));
    SlabRecords_ += static_cast<std::size_t>(count);
  }
  TRecord* record = FreeRecords_;
  FreeRecords_ = record->IdleNext_;
  record->IdleNext_ = nullptr;
  record->UseCount_ = 0;
  record->Changed_ = false;
  return record;
}

void TDataFile::ReturnRecord(TRecord* Record) {
  Record->Changed_ = false;
  Record->IdlePrev_ = nullptr;
  Record->IdleNext_ = FreeRecords_;
  FreeRecords_ = Record;
}

void TDataFile::MoveRecord(TRecord* From, TRecord* To) {
  To->RecordNo_ = From->RecordNo_;
  To->UseCount_ = 0;
  To->Changed_ = false;
  To->Cached_ = true;
  To->Idle_ = From->Idle_;
  To->IdlePrev_ = From->IdlePrev_;
  To->IdleNext_ = From->IdleNext_;
  std::memcpy(To->Buffer(), From->Buffer(), Header_.RecordSize);
  if (To->Idle_) {
    (To->IdlePrev_ ? To->IdlePrev_->IdleNext_ : IdleHead_) = To;
    (To->IdleNext_ ? To->IdleNext_->IdlePrev_ : IdleTail_) = To;
  }
  for (TRecord*& recent : Recent_) {
    if (recent == From) recent = To;
  }
  Cache_.Replace(To->RecordNo_, To);
  From->Cached_ = false;
  From->Idle_ = false;
  From->IdlePrev_ = From->IdleNext_ = nullptr;
}

void TDataFile::TidySlabs() {
  // Per slab: the records it must keep where they are (pinned, changed, or no longer cached
  // but still pinned), and the cached ones that may move.
  const std::size_t slabs = Slabs_.size();
  std::vector<std::int32_t> held(slabs, 0);
  std::vector<bool> fixed(slabs, false);
  for (std::size_t s = 0; s < slabs; ++s) {
    TSlab& slab = Slabs_[s];
    for (std::int32_t i = 0; i < slab.Count; ++i) {
      const TRecord* record = slab.Record(i);
      if (!record->Cached_ && record->UseCount_ == 0) continue;
      ++held[s];
      if (record->UseCount_ > 0 || record->Changed_ || !record->Cached_) fixed[s] = true;
    }
    // A slab made for another record size (the file was opened on another table since) takes
    // no records.
    if (held[s] > 0 && slab.Stride - static_cast<std::int32_t>(sizeof(TRecord)) <
                           static_cast<std::int32_t>(Header_.RecordSize)) {
      fixed[s] = true;
    }
  }
  const auto usable = [&](std::size_t s) {
    return Slabs_[s].Stride - static_cast<std::int32_t>(sizeof(TRecord)) >=
           static_cast<std::int32_t>(Header_.RecordSize);
  };
  // The slabs that stay: those that must, then the fullest of the others until the free
  // records of those that stay can take the cached records of those that go.
  std::vector<bool> keep(fixed);
  std::size_t room = 0;
  std::size_t moving = 0;
  std::vector<std::size_t> others;
  for (std::size_t s = 0; s < slabs; ++s) {
    if (fixed[s]) {
      if (usable(s)) room += static_cast<std::size_t>(Slabs_[s].Count - held[s]);
    } else if (held[s] > 0) {
      others.push_back(s);
      moving += static_cast<std::size_t>(held[s]);
    }
  }
  std::sort(others.begin(), others.end(),
            [&](std::size_t a, std::size_t b) { return held[a] > held[b]; });
  for (std::size_t s : others) {
    if (room >= moving) break;
    keep[s] = true;
    room += static_cast<std::size_t>(Slabs_[s].Count - held[s]);
    moving -= static_cast<std::size_t>(held[s]);
  }
  // The free list is made anew from the slabs that stay; the cached records of the others
  // move into it.
  FreeRecords_ = nullptr;
  for (std::size_t s = slabs; s-- > 0;) {
    if (!keep[s] || !usable(s)) continue;
    TSlab& slab = Slabs_[s];
    for (std::int32_t i = slab.Count; i-- > 0;) {
      TRecord* record = slab.Record(i);
      if (!record->Cached_ && record->UseCount_ == 0) ReturnRecord(record);
    }
  }
  // (The free records of the slabs that stay are enough: no slab is added meanwhile.)
  for (std::size_t s = 0; s < slabs; ++s) {
    if (keep[s] || held[s] == 0) continue;
    for (std::int32_t i = 0; i < Slabs_[s].Count; ++i) {
      TRecord* record = Slabs_[s].Record(i);
      if (record->Cached_) MoveRecord(record, NewRecord());
    }
  }
  std::size_t kept = 0;
  SlabRecords_ = 0;
  for (std::size_t s = 0; s < Slabs_.size(); ++s) {
    if (s < slabs && !keep[s]) continue;
    if (kept != s) Slabs_[kept] = std::move(Slabs_[s]);
    SlabRecords_ += static_cast<std::size_t>(Slabs_[kept].Count);
    ++kept;
  }
  Slabs_.resize(kept);
}

void TDataFile::LoadRecord(TRecord* Record, const std::uint8_t* Bytes) {
  std::uint8_t* data = Record->Buffer();
  std::memcpy(data, Bytes, Header_.RecordSize);
  if (IsEncrypted()) DecryptBuffer(data, Header_.RecordSize, kDataKeyLow, kDataKeyHigh);
  if (!IsRecordDeleted(data)) SetRecordLink(data, Record->RecordNo_);
}

bool TDataFile::GetRecord(TDataCursor* Cursor, std::int32_t RecordNo, TRecord*& Record,
                          const TRecordRead& Read) {
  Record = nullptr;
  bool Forward = Read.Forward;
  if (RecordNo <= 0 || RecordNo > Header_.NextRecordNo) Raise(QUENTO_FILECORRUPT);
  if (RecordNo == Header_.NextRecordNo) {
    if (RecordNo > kMaxRecordCount ||
        RecordsStart() + static_cast<std::uint64_t>(RecordNo) * Header_.RecordSize >
            kMaxDataFileSize) {
      Raise(QUENTO_TABLEFULL);
    }
    TRecord* record = TakeBuffer(RecordNo, true);
    record->UseCount_ = 1;
    Touch(record);
    ++Header_.NextRecordNo;
    MarkHeaderChanged();
    Record = record;
    return true;
  }
  if (TRecord* record = FindCached(RecordNo)) {
    ++record->UseCount_;
    UnlinkIdle(record);
    Touch(record);
    Record = record;
    return true;
  }
  if (RecordNo >= RunFirst_ && RecordNo < RunFirst_ + RunCount_) {
    // Read ahead with an earlier record: taken as if it had been cached then. The bytes are
    // copied first, as making room may write records over the run and end it.
    RunRecord_.assign(RunBytes(RecordNo), RunBytes(RecordNo) + Header_.RecordSize);
    TRecord* record = TakeBuffer(RecordNo, false);
    LoadRecord(record, RunRecord_.data());
    record->UseCount_ = 1;
    Touch(record);
    Record = record;
    return true;
  }
  if (!Owner_.GetSession().StrictChangeDetection() && Owner_.LockBeforeRead(Cursor)) {
    return false;
  }
  std::int32_t count = 1;
  if (Read.ReadAhead) {
    if (Read.Navigating) {
      count = std::clamp(Owner_.GetReadAheadCount(Cursor, Forward, RecordsPerRead_), 1,
                         RecordsPerRead_);
    } else {
      Forward = true;
      // A read that goes on forward from the previous one (within its length past its end)
      // reads twice as much, up to a scan run: a pass over the table takes few reads.
      const bool following = RecordNo >= AheadEnd_ && RecordNo - AheadEnd_ < AheadCount_;
      count = following ? std::min(AheadCount_ * 2,
                                   std::max<std::int32_t>(RecordsPerRead_,
                                                          kScanRunBytes / Header_.RecordSize))
                        : RecordsPerRead_;
      count = std::min(count, Header_.NextRecordNo - RecordNo);
      AheadEnd_ = RecordNo + count;
      AheadCount_ = count;
    }
  } else {
    Forward = true;
  }
  count = std::min(count, Forward ? Header_.NextRecordNo - RecordNo : RecordNo);
  TRecord* record = ReadRecords(RecordNo, std::max(count, 1), Forward);
  Touch(record);
  Record = record;
  return true;
}

void TDataFile::OverwriteRecord(std::int32_t RecordNo, const std::uint8_t* Bytes) {
  if (RecordNo <= 0 || RecordNo >= Header_.NextRecordNo) Raise(QUENTO_FILECORRUPT);
  TRecord* record = FindCached(RecordNo);
  if (record != nullptr) {
    UnlinkIdle(record);
  } else {
    record = TakeBuffer(RecordNo, false);
  }
  Touch(record);
  std::memcpy(record->Buffer(), Bytes, Header_.RecordSize);
  // A changed buffer is never idle: it stays out of the idle list until it is written.
  if (!record->Changed_) {
    record->Changed_ = true;
    Changed_.push_back(record);
  }
}

bool TDataFile::CopyFromRun(std::int32_t RecordNo, std::uint8_t* Out) {
  // Without changed records a cached buffer holds the run's bytes (a write over the run ends
  // it), so the cache is looked into only while it holds changed ones.
  if (RecordNo < RunFirst_ || RecordNo >= RunFirst_ + RunCount_ ||
      RecordNo >= Header_.NextRecordNo || (!Changed_.empty() && FindCached(RecordNo) != nullptr)) {
    return false;
  }
  std::memcpy(Out, RunBytes(RecordNo), Header_.RecordSize);
  if (IsEncrypted()) DecryptBuffer(Out, Header_.RecordSize, kDataKeyLow, kDataKeyHigh);
  if (!IsRecordDeleted(Out)) SetRecordLink(Out, RecordNo);
  return true;
}

const std::uint8_t* TDataFile::RunBytes(std::int32_t RecordNo) const {
  return ReadBuffer_.get() + static_cast<std::size_t>(RecordNo - RunFirst_) * Header_.RecordSize;
}

void TDataFile::EndRunOver(std::uint64_t Offset, std::uint64_t Count) {
  if (RunCount_ == 0) return;
  const std::uint64_t start = RecordOffset(RunFirst_);
  const std::uint64_t end = start + static_cast<std::uint64_t>(RunCount_) * Header_.RecordSize;
  if (Offset < end && Offset + Count > start) RunCount_ = 0;
}

TRecord* TDataFile::ReadRecords(std::int32_t RecordNo, std::int32_t Count, bool Forward) {
  RunCount_ = 0;
  const std::int32_t first = Forward ? RecordNo : RecordNo - Count + 1;
  const std::uint32_t size = Header_.RecordSize;
  const std::uint32_t bytes = static_cast<std::uint32_t>(Count) * size;
  GrowBuffer(ReadBuffer_, ReadBufferSize_, bytes);
  struct Reading {
    TDataFile* File;
    ~Reading() {
      File->ReadingLow_ = 0;
      File->ReadingHigh_ = -1;
    }
  } reading{this};
  ReadingLow_ = first;
  ReadingHigh_ = first + Count - 1;
  const std::int64_t got = ReadAtShort(RecordOffset(first), ReadBuffer_.get(), bytes);
  if (got < bytes && !((Exclusive || Owner_.IsSemaphoreHeld()) && Owner_.HasWritten())) {
    Raise(QUENTO_READERR);
  }
  const std::int32_t records = static_cast<std::int32_t>(got / size);
  if (RecordNo - first >= records) Raise(QUENTO_FILECORRUPT);
  // The run stands before a buffer is taken: records that making room writes over it end it.
  RunFirst_ = first;
  RunCount_ = records;
  TRecord* record = TakeBuffer(RecordNo, false);
  LoadRecord(record, ReadBuffer_.get() + static_cast<std::size_t>(RecordNo - first) * size);
  record->UseCount_ = 1;
  return record;
}

bool TDataFile::ReadRecordBatch(TDataCursor* Cursor, std::vector<std::int32_t>& Records) {
  std::erase_if(Records, [&](std::int32_t n) {
    return n <= 0 || n >= Header_.NextRecordNo || HoldsRecord(n);
  });
  // Half the cache stays for the records the reader and others hold besides the batch.
  const std::size_t room = std::max<std::size_t>(Capacity_ / 2, 1);
  if (Records.size() > room) Records.resize(room);
  if (Records.empty()) return true;
  if (!Owner_.GetSession().StrictChangeDetection() && Owner_.LockBeforeRead(Cursor)) {
    return false;
  }
  std::sort(Records.begin(), Records.end());
  Records.erase(std::unique(Records.begin(), Records.end()), Records.end());
  const std::uint32_t size = Header_.RecordSize;
  const std::int32_t spanLimit = std::max<std::int32_t>(1, kScanRunBytes / size);
  std::size_t first = 0;
  while (first < Records.size()) {
    // Neighbours closer than a read-ahead share one read, the bytes between them read too.
    const std::int32_t low = Records[first];
    std::size_t last = first;
    while (last + 1 < Records.size() && Records[last + 1] - Records[last] <= RecordsPerRead_ &&
           Records[last + 1] - low < spanLimit) {
      ++last;
    }
    const std::size_t bytes = static_cast<std::size_t>(Records[last] - low + 1) * size;
    if (BatchBuffer_.size() < bytes) BatchBuffer_.resize(bytes);
    const std::int64_t got = ReadAtShort(RecordOffset(low), BatchBuffer_.data(), bytes);
    if (got < static_cast<std::int64_t>(bytes) &&
        !((Exclusive || Owner_.IsSemaphoreHeld()) && Owner_.HasWritten())) {
      Raise(QUENTO_READERR);
    }
    const std::int64_t whole = got / size;
    for (std::size_t i = first; i <= last && Records[i] - low < whole; ++i) {
      TRecord* record = TakeBuffer(Records[i], false);
      LoadRecord(record, BatchBuffer_.data() + static_cast<std::size_t>(Records[i] - low) * size);
      UpdateIdle(record);
    }
    first = last + 1;
  }
  return true;
}

TRecord* TDataFile::AllocNewRecord(TDataCursor* Cursor) {
  for (;;) {
    const bool reuse = Header_.FreeHead != 0 && !Owner_.IsDefaultPrimary();
    const std::int32_t number = reuse ? Header_.FreeHead : Header_.NextRecordNo;
    TRecord* record = nullptr;
    // A free chain left by deleting a run of records goes down through that run (each slot
    // freed goes to the head): the slots after a reused one are read with it, downwards when
    // the previous reused slot was the next one up.
    const bool forward = !(reuse && LastReused_ == number + 1);
    // False means the read lock found the table changed and dropped the cache: the header
    // was read again, so the slot is chosen again.
    if (!GetRecord(Cursor, number, record,
                   {.ReadAhead = reuse, .Navigating = true, .Forward = forward}))
      continue;
    LastReused_ = reuse ? number : 0;
    if (reuse) {
      const std::uint8_t* data = record->Buffer();
      Header_.FreeHead = IsRecordDeleted(data) ? GetRecordLink(data) : 0;
      MarkHeaderChanged();
    }
    return record;
  }
}

const std::uint8_t* TDataFile::RecordsToWrite(const std::uint8_t* Records, std::int32_t Count) {
  if (!IsEncrypted()) return Records;
  const std::uint32_t size = Header_.RecordSize;
  const std::uint32_t bytes = static_cast<std::uint32_t>(Count) * size;
  GrowBuffer(WriteBuffer_, WriteBufferSize_, bytes);
  std::memcpy(WriteBuffer_.get(), Records, bytes);
  for (std::int32_t i = 0; i < Count; ++i) {
    EncryptBuffer(WriteBuffer_.get() + static_cast<std::size_t>(i) * size, size, kDataKeyLow,
                  kDataKeyHigh);
  }
  return WriteBuffer_.get();
}

std::int32_t TDataFile::WriteRecordRun(const std::uint8_t* Records, std::int32_t Count,
                                       TRunPlace Place) {
  const bool replace = Place == TRunPlace::Replace;
  const std::int32_t first = replace ? 1 : Header_.NextRecordNo;
  if (Count < 0 && replace) Raise(QUENTO_TABLEFULL);
  if (Count <= 0 && !replace) return first;
  const std::int64_t last = std::int64_t{first} + Count - 1;
  const std::uint32_t size = Header_.RecordSize;
  if (last > kMaxRecordCount ||
      RecordsStart() + static_cast<std::uint64_t>(last) * size > kMaxDataFileSize) {
    Raise(QUENTO_TABLEFULL);
  }
  const std::uint64_t oldEnd = RecordOffset(Header_.NextRecordNo);
  // The next records written take the memory of those dropped.
  if (replace) DropBuffers(true);
  const std::uint32_t bytes = static_cast<std::uint32_t>(Count) * size;
  const std::uint8_t* out = Count > 0 ? RecordsToWrite(Records, Count) : Records;
  if (Count > 0) WriteAt(RecordOffset(first), out, bytes);
  if (replace) {
    // A file in memory holds no bytes past its header's records (only this process writes it,
    // and every write of a record lies below the header's next record number), so a file no
    // longer than the new records needs no cut. A file on disk is cut at the new end in any
    // case.
    const std::uint64_t end = RecordOffset(first) + bytes;
    if (!InMemory || oldEnd > end) {
      TruncateAt(end);
    } else {
      Owner_.SetWritten();
    }
    if (Owner_.GetSession().ForceBufferFlush()) FlushOS();
  }
  // The first records of the file, as they were written, stand as the run read ahead: a small
  // result read from its beginning takes them from there instead of reading them back (later
  // appends do not write over them).
  if (first == 1 && Count > 0 && bytes <= static_cast<std::uint32_t>(kScanRunBytes)) {
    GrowBuffer(ReadBuffer_, ReadBufferSize_, bytes);
    std::memcpy(ReadBuffer_.get(), out, bytes);
    RunFirst_ = first;
    RunCount_ = Count;
  }
  if (replace) {
    Header_.FreeHead = 0;
    Header_.LastAutoInc = Count;
  }
  Header_.NextRecordNo = static_cast<std::int32_t>(last + 1);
  MarkHeaderChanged();
  return first;
}

void TDataFile::FreeRecord(TRecord* Record) {
  std::uint8_t* data = Record->Buffer();
  SetRecordDeleted(data, true);
  SetRecordLink(data, Owner_.IsDefaultPrimary() ? 0 : Header_.FreeHead);
  Header_.FreeHead = Record->RecordNo_;
  Record->SetChanged();
  MarkHeaderChanged();
}

bool TDataFile::FlushRecords() {
  const std::uint32_t size = Header_.RecordSize;
  const std::size_t runLimit = std::max<std::size_t>(1, kMaxWriteBytes / size);
  std::vector<TRecord*> run;
  bool wrote = false;
  auto writeRun = [&] {
    if (run.empty()) return;
    GrowBuffer(WriteBuffer_, WriteBufferSize_, run.size() * size);
    std::uint8_t* out = WriteBuffer_.get();
    for (TRecord* record : run) {
      std::memcpy(out, record->Buffer(), size);
      if (IsEncrypted()) EncryptBuffer(out, size, kDataKeyLow, kDataKeyHigh);
      out += size;
    }
    WriteAt(RecordOffset(run.front()->RecordNo_), WriteBuffer_.get(),
            static_cast<std::uint32_t>(run.size() * size));
    for (TRecord* record : run) {
      record->Changed_ = false;
      UpdateIdle(record);
    }
    run.clear();
    wrote = true;
  };
  // The changed records to write, by record number (appends come in order already); those
  // pinned or being read stay changed.
  std::vector<std::pair<std::int32_t, TRecord*>> changed;
  changed.reserve(Changed_.size());
  std::size_t kept = 0;
  for (TRecord* record : Changed_) {
    if (record->UseCount_ == 0 &&
        (record->RecordNo_ < ReadingLow_ || record->RecordNo_ > ReadingHigh_)) {
      changed.emplace_back(record->RecordNo_, record);
    } else {
      Changed_[kept++] = record;
    }
  }
  Changed_.resize(kept);
  if (!std::is_sorted(changed.begin(), changed.end())) std::sort(changed.begin(), changed.end());
  for (const auto& [number, record] : changed) {
    if (!run.empty() && (run.back()->RecordNo_ + 1 != number || run.size() >= runLimit)) {
      writeRun();
    }
    run.push_back(record);
  }
  writeRun();
  if (wrote) Owner_.SetWritten();
  return wrote;
}

void TDataFile::ChangedRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& Out) const {
  const std::uint64_t size = Header_.RecordSize;
  for (const TRecord* record : Changed_) Out.emplace_back(RecordOffset(record->RecordNo_), size);
}

void TDataFile::DropBuffers(bool keepSlabs) {
  ++DropCount_;
  RunCount_ = 0;
  IdleHead_ = IdleTail_ = nullptr;
  for (TRecord*& recent : Recent_) recent = nullptr;
  Changed_.clear();
  Cache_.Drain([&](TRecord* record) {
    record->Cached_ = false;
    record->Idle_ = false;
    record->IdlePrev_ = record->IdleNext_ = nullptr;
    if (keepSlabs && record->UseCount_ == 0) ReturnRecord(record);
  });
  LowestCached_ = INT32_MAX;
  HighestCached_ = 0;
  if (!keepSlabs) TidySlabs();
}

void TDataFile::TrimBuffers() {
  const std::size_t limit = GetCacheLimit();
  bool wrote = false;
  while (Cache_.Count() > limit) {
    if (IdleTail_) {
      ReturnRecord(RemoveCached(IdleTail_));
      continue;
    }
    if (wrote || Owner_.IsSemaphoreHeld()) break;
    FlushRecords();
    wrote = true;
  }
  Capacity_ = std::max(Cache_.Count(), limit);
  // The slabs are tidied once they hold more than two slabs' worth of records beyond the
  // cache's.
  const std::size_t slack =
      2 * (Slabs_.empty() ? 1 : static_cast<std::size_t>(Slabs_.back().Count));
  if (SlabRecords_ > Cache_.Count() + slack) TidySlabs();
}

void TDataFile::ReleaseSpareMemory() {
  const std::size_t limit = GetCacheLimit();
  while (Cache_.Count() > limit && IdleTail_) ReturnRecord(RemoveCached(IdleTail_));
  Capacity_ = std::max(Cache_.Count(), limit);
  // Tidying frees a slab only when the free records of the others can take its cached ones (or
  // when it no longer fits the record size): with fewer free records than the smallest slab
  // holds, and every slab fit, there is nothing to free and the slabs stay as they are.
  const std::size_t spare = SlabRecords_ - std::min(SlabRecords_, Cache_.Count());
  const bool freeable = std::any_of(Slabs_.begin(), Slabs_.end(), [&](const TSlab& slab) {
    return static_cast<std::size_t>(slab.Count) <= spare ||
           slab.Stride - static_cast<std::int32_t>(sizeof(TRecord)) <
               static_cast<std::int32_t>(Header_.RecordSize);
  });
  if (freeable) TidySlabs();
  Cache_.Shrink();
  // Buffers of an ordinary statement's size stay, so that the next one allocates nothing.
  constexpr std::size_t kKeptBuffer = 65536;
  if (static_cast<std::size_t>(std::max(WriteBufferSize_, 0)) > kKeptBuffer) {
    WriteBuffer_.reset();
    WriteBufferSize_ = 0;
  }
  if (BatchBuffer_.capacity() > kKeptBuffer) std::vector<std::uint8_t>().swap(BatchBuffer_);
}

// ---- Locks ----

bool TDataFile::LockRecord(std::int32_t RecordNo) {
  return LockRegion(true, kRecordLockBase - static_cast<std::uint32_t>(RecordNo), 1);
}

bool TDataFile::UnlockRecord(std::int32_t RecordNo) {
  return LockRegion(false, kRecordLockBase - static_cast<std::uint32_t>(RecordNo), 1);
}

// Block b's bytes run down from record b x 256 + 1: the region starts at the last record's byte.
bool TDataFile::LockRecordBlock(std::int32_t Block) {
  const std::uint64_t last = static_cast<std::uint64_t>(Block + 1) * kRecordLockBlock;
  return LockRegion(true, kRecordLockBase - last, kRecordLockBlock);
}

bool TDataFile::UnlockRecordBlock(std::int32_t Block) {
  const std::uint64_t last = static_cast<std::uint64_t>(Block + 1) * kRecordLockBlock;
  return LockRegion(false, kRecordLockBase - last, kRecordLockBlock);
}

bool TDataFile::CutRecordBlock(std::int32_t Block, const std::vector<std::int32_t>& Records) {
  const std::uint64_t last = static_cast<std::uint64_t>(Block + 1) * kRecordLockBlock;
  // The bytes run down as the record numbers go up: the kept ranges go in the other order.
  std::vector<OSLockRange> keep;
  keep.reserve(Records.size());
  for (auto record = Records.rbegin(); record != Records.rend(); ++record) {
    keep.push_back({kRecordLockBase - static_cast<std::uint32_t>(*record), 1});
  }
  return ShrinkRegion(kRecordLockBase - last, kRecordLockBlock, keep);
}

bool TDataFile::LockSemaphore(std::int32_t MaxTries) {
  const std::int32_t tries = std::max(std::min(Owner_.GetSemaphoreTries(), MaxTries), 1);
  TSemaphoreQueue queue(*this, NewWaitAge());
  for (std::int32_t attempt = 1;; ++attempt) {
    if (queue.TryTake()) return true;
    if (attempt >= tries) return false;
    Owner_.WaitForLock(kSemaphoreWait);
  }
}

bool TDataFile::UnlockSemaphore() {
  return LockRegion(false, kSemaphoreLockOffset, 1);
}

bool TDataFile::UnlockTable() {
  return LockRegion(false, kTableLockOffset, kTableLockLength);
}

// ---- Record scans ----

TRecordScan::TRecordScan(TDataFile& File, TDataCursor* Cursor) : File_(File), Cursor_(Cursor) {}

TRecordScan::~TRecordScan() {
  if (Pinned_) Pinned_->Release();
}

const std::uint8_t* TRecordScan::Record(std::int32_t RecordNo) {
  if (Pinned_) {
    Pinned_->Release();
    Pinned_ = nullptr;
  }
  // A read that showed another process's change dropped the cache and re-read the header: the
  // record is looked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (RecordNo <= 0 || RecordNo >= File_.Header_.NextRecordNo) break;
    if (!File_.Changed_.empty() && RecordNo >= File_.LowestCached_ &&
        RecordNo <= File_.HighestCached_) {
      if (TRecord* cached = File_.FindCached(RecordNo)) {
        ++cached->UseCount_;
        File_.UnlinkIdle(cached);
        Pinned_ = cached;
        return cached->Buffer();
      }
    }
    if (RecordNo < First_ || RecordNo >= First_ + Count_) {
      if (!File_.Owner_.GetSession().StrictChangeDetection() &&
          File_.Owner_.LockBeforeRead(Cursor_)) {
        Count_ = 0;
        continue;
      }
      ReadRun(RecordNo);
    }
    return Buffer_.get() + static_cast<std::size_t>(RecordNo - First_) * File_.Header_.RecordSize;
  }
  File_.Raise(QUENTO_FILECORRUPT);
}

void TRecordScan::ReadRun(std::int32_t RecordNo) {
  const std::uint32_t size = File_.Header_.RecordSize;
  // The run doubles while the scan goes on near where the last one ended.
  const bool following = Count_ > 0 && RecordNo >= First_ && RecordNo < First_ + 2 * Count_;
  RunBytes_ = following ? std::min(RunBytes_ * 2, kScanRunBytes) : kReadAheadBytes;
  const std::int32_t count =
      std::min(std::max<std::int32_t>(1, RunBytes_ / size), File_.Header_.NextRecordNo - RecordNo);
  const std::uint32_t bytes = static_cast<std::uint32_t>(count) * size;
  GrowBuffer(Buffer_, BufferSize_, bytes);
  Count_ = 0;
  const std::int64_t got = File_.ReadAtShort(File_.RecordOffset(RecordNo), Buffer_.get(), bytes);
  // Inside a transaction the records past the file's end are in the cache alone.
  if (got < bytes &&
      !((File_.Exclusive || File_.Owner_.IsSemaphoreHeld()) && File_.Owner_.HasWritten())) {
    File_.Raise(QUENTO_READERR);
  }
  const std::int32_t records = static_cast<std::int32_t>(got / size);
  if (records == 0) File_.Raise(QUENTO_FILECORRUPT);
  for (std::int32_t i = 0; i < records; ++i) {
    std::uint8_t* data = Buffer_.get() + static_cast<std::size_t>(i) * size;
    if (File_.IsEncrypted()) DecryptBuffer(data, size, kDataKeyLow, kDataKeyHigh);
    if (!IsRecordDeleted(data)) SetRecordLink(data, RecordNo + i);
  }
  First_ = RecordNo;
  Count_ = records;
}

}  // namespace engine
