// The index file: header and descriptors, pages and their caches, the temporary indexes'
// file, and the reader/writer locks between processes.
#include "engine/storage/IndexFile.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/TableFileHeader.h"

namespace engine {

namespace {

// This process's id, kept up to date in a forked child, without a system call on each read lock.
pid_t ProcessId() {
  static pid_t id = [] {
    pthread_atfork(nullptr, nullptr, [] { id = getpid(); });
    return getpid();
  }();
  return id;
}

// Reader tokens 1..65535 from a generator seeded per process, so that processes forked from
// one parent do not draw the same tokens.
std::uint16_t NextReaderToken() {
  thread_local std::minstd_rand generator;
  thread_local pid_t seeded_for = 0;
  if (seeded_for != ProcessId()) {
    seeded_for = ProcessId();
    generator.seed(std::random_device{}() ^ static_cast<unsigned>(seeded_for));
  }
  const auto r = static_cast<std::uint16_t>(generator() & 0xFFFF);
  return r == 0 ? 1 : r;
}

// Makes up to the session's tries of Attempt, waiting between two of them.
template <typename F>
bool TryRepeatedly(const TDataSession& session, F attempt) {
  const std::int32_t tries = session.FileLockTries < 1 ? 1 : session.FileLockTries;
  for (std::int32_t i = 1;; ++i) {
    if (attempt()) return true;
    if (i >= tries) return false;
    LockWait(kFileLockWait);
  }
}

void SetBuiltInDescriptor(TIndexDesc& desc, const char* name, std::uint16_t key_length,
                          std::uint8_t compression) {
  std::memset(&desc, 0, sizeof desc);
  const std::size_t length = std::strlen(name);
  desc.Name[0] = static_cast<std::uint8_t>(length);
  std::memcpy(desc.Name + 1, name, length);
  desc.KeyLength = key_length;
  desc.Compression = compression;
}

// Dirty pages go out in runs of at most this many pages (one write each).
constexpr std::size_t kMaxWriteRun = 256;

// The name of a descriptor (its short string, at most 30 characters).
std::string DescName(const TIndexDesc& desc) {
  return std::string(reinterpret_cast<const char*>(desc.Name + 1),
                     std::min<std::size_t>(desc.Name[0], 30));
}

void SetDescName(TIndexDesc& desc, std::string_view name) {
  const std::size_t length = std::min<std::size_t>(name.size(), 30);
  std::memset(desc.Name, 0, sizeof desc.Name);
  desc.Name[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(desc.Name + 1, name.data(), length);
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A secondary index name starts with a letter, an underscore or a character 128-254.
bool ValidNameStart(std::string_view trimmed) {
  if (trimmed.empty()) return false;
  const auto c = static_cast<unsigned char>(UpperChar(trimmed[0]));
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 128 && c <= 254);
}

bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b);
}

// A temporary index keeps in memory, in its reserved bytes, the free chain and parameters page
// that its slot held for the main file before it took the slot.
std::uint32_t StashedFreeChain(const TIndexDesc& desc) {
  std::uint32_t value;
  std::memcpy(&value, desc.Reserved2, 4);
  return value;
}

std::uint32_t StashedParamsPage(const TIndexDesc& desc) {
  std::uint32_t value;
  std::memcpy(&value, desc.Reserved2 + 4, 4);
  return value;
}

void Stash(TIndexDesc& desc, std::uint32_t freeChain, std::uint32_t paramsPage) {
  std::memcpy(desc.Reserved2, &freeChain, 4);
  std::memcpy(desc.Reserved2 + 4, &paramsPage, 4);
}

// What a temporary index's slot holds on disk: only the main file's free chain and parameters
// page it kept.
TIndexDesc Remnant(const TIndexDesc& temporary) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.FreeChain = StashedFreeChain(temporary);
  desc.ParamsPage = StashedParamsPage(temporary);
  return desc;
}

}  // namespace

bool TakeReaderLock(TFileHandler& file, const TDataSession& session, std::uint16_t& token) {
  return TryRepeatedly(session, [&] {
    const std::uint16_t r = NextReaderToken();
    if (!file.LockRegion(true, kReaderLockBase - r, 1)) return false;
    token = r;
    return true;
  });
}

bool ReleaseReaderLock(TFileHandler& file, std::uint16_t token) {
  return token != 0 && file.LockRegion(false, kReaderLockBase - token, 1);
}

bool TakeWriterLock(TFileHandler& file, const TDataSession& session) {
  return TryRepeatedly(session,
                       [&] { return file.LockRegion(true, kWriterLockOffset, kWriterLockLength); });
}

bool ReleaseWriterLock(TFileHandler& file) {
  return file.LockRegion(false, kWriterLockOffset, kWriterLockLength);
}

namespace {

std::atomic<std::uint64_t> gIndexFileIds{0};

}  // namespace

TIndexFile::TIndexFile(TDataTable& table) : FTable(table), FId(++gIndexFileIds) {
  std::memset(&FHeader, 0, sizeof FHeader);
}

TIndexFile::~TIndexFile() {
  if (Active) TIndexFile::Close();
}

TDataSession& TIndexFile::Session() const {
  return FTable.Session();
}

std::string TIndexFile::GetTableName() const {
  return FTable.TableName();
}

std::string TIndexFile::GetDatabaseName() const {
  return FTable.Directory().GetDisplayName();
}

void TIndexFile::RaiseError(std::uint16_t code, int index) const {
  const std::string name = index >= 0 && index < kIndexCount ? GetIndexName(index) : std::string();
  RaiseEngineError(code, {}, {}, GetDatabaseName(), GetTableName(), {}, name);
}

void TIndexFile::Open() {
  if (Active) return;
  TFileHandler::Open();
  TUndoOnFailure close([this] { Close(); });
  ReadHeader();
}

void TIndexFile::Close() {
  DropTemporaryIndexes();
  DropCachedPages(false);
  TFileHandler::Close();
}

void TIndexFile::CreateFile() {
  TFileHandler::CreateFile();
  DropTemporaryIndexes();
  DropCachedPages(false);
  std::memset(&FHeader, 0, sizeof FHeader);
  FHeader.Version = kIndexFileVersion;
  FHeader.NextPage = 1;
  SetBuiltInDescriptor(FHeader.Indexes[kDeletedIndex], "Sys Deleted", kDeletedKeySize, lcNone);
  SetBuiltInDescriptor(FHeader.Indexes[kTextIndex], "Sys Text", kTextKeySize, lcBoth);
  MarkChanged();
}

void TIndexFile::Empty() {
  // The pages of both files go, in one pass over the caches, which are left with the bounds
  // TrimCaches gives empty caches. A file that holds no page (next page 1, no temporary
  // indexes' file: a small result's, emptied at each execution) has none cached and no page
  // number in its descriptors; its caches keep the bounds its last emptying gave them while the
  // limit stands.
  const std::int32_t bytes = Session().IndexBufferBytes;
  const bool pageless = FHeader.NextPage == 1 && FTempFile == nullptr && FParkedCache.Count() == 0;
  if (!pageless || bytes != FEmptyCacheBound) {
    for (int i = 0; i < kIndexCount; ++i) {
      if (FCaches[i].Count() != 0) DropCache(FCaches[i]);
      FCaches[i].SetCapacity(CacheLimit(i));
    }
    if (FParkedCache.Count() != 0) DropCache(FParkedCache);
    FEmptyCacheBound = bytes;
  }
  // An in-memory file that holds its header page alone (a small result's) is as the cut would
  // leave it: its size, read in one entry of its section, tells.
  if (!InMemory || GetFileSize() != kIndexPageSize) {
    FileSectionLock section(*this);
    Seek(0, kIndexPageSize);
    WriteBuffer(nullptr, 0);
  }
  if (FTempFile != nullptr) {
    FileSectionLock section(*FTempFile);
    FTempFile->Seek(0, kIndexPageSize);
    FTempFile->WriteBuffer(nullptr, 0);
  }
  FTempNextPage = 1;
  if (Session().ForceBufferFlush()) FlushBuffers();
  FHeader.Version = kIndexFileVersion;
  FHeader.NextPage = 1;
  FHeader.RecordCount = 0;
  if (!pageless) {
    for (TIndexDesc& desc : FHeader.Indexes) {
      desc.RootPage = 0;
      desc.FreeChain = 0;
      desc.ParamsPage = 0;
      if (desc.Temporary != 0) Stash(desc, 0, 0);
    }
  }
  MarkChanged();
}

// Header ------------------------------------------------------------------------------------

void TIndexFile::ReadRawHeader(TIndexHeader& header) {
  ReadHeaderImage(*this, FTable.IsEncrypted(), header);
}

void TIndexFile::ValidateHeader(const TIndexHeader& header) const {
  if (header.Version != kIndexFileVersion) RaiseError(QUENTO_OLDVERSION);
  if (header.SecondaryCount > kMaxSecondaryIndexes) RaiseError(QUENTO_HEADERCORRUPT);
  for (int i = 0; i < kIndexCount; ++i) {
    const TIndexDesc& desc = header.Indexes[i];
    const bool used = i <= header.SecondaryCount || i >= kDeletedIndex;
    if (used && (desc.KeyLength > kMaxKeySize || desc.Compression > lcBoth ||
                 desc.FieldCount > kMaxIndexFields)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
  }
}

bool TIndexFile::PagesInRange(const TIndexHeader& header, std::int64_t size) {
  if (header.NextPage == 0 || header.NextPage > kMaxIndexPageNumber + 1) return false;
  const std::uint32_t last = header.NextPage - 1;
  for (int i = 0; i < kIndexCount; ++i) {
    const TIndexDesc& desc = header.Indexes[i];
    // Slots past the count keep only a free chain and a parameters page of interest.
    if (desc.FreeChain > last || desc.ParamsPage > last) return false;
    const bool used = i <= header.SecondaryCount || i >= kDeletedIndex;
    if (used && desc.RootPage > last) return false;
  }
  // Pages reach the file before the header that counts them, so the last page the header
  // counts starts inside the file (it may be cut short: reading it is then a read error).
  return size < 0 || static_cast<std::int64_t>(last) * kIndexPageSize < size;
}

void TIndexFile::TakeHeader(const TIndexHeader& header) {
  ValidateHeader(header);
  if (!FPagesUnchecked && !PagesInRange(header, GetFileSize())) RaiseError(QUENTO_HEADERCORRUPT);
  std::vector<std::pair<int, TIndexDesc>> temporary;
  for (int i = 1; i <= FHeader.SecondaryCount; ++i) {
    if (IsTemporaryIndex(i)) temporary.emplace_back(i, FHeader.Indexes[i]);
  }
  // The main file's pages cached under the old numbers are of no use with the new header.
  for (int i = 0; i < kIndexCount; ++i) {
    if (!IsTemporaryIndex(i)) DropCache(FCaches[i]);
  }
  DropCache(FParkedCache);
  std::array<TIndexCache, kIndexCount> oldCaches;
  for (const auto& [slot, desc] : temporary) oldCaches[slot] = std::move(FCaches[slot]);
  FHeader = header;
  FHeader.HeaderChanged = 0;
  ++FHeaderStamp;
  if (temporary.empty()) return;
  const int permanent = FHeader.SecondaryCount;
  const int count = permanent + static_cast<int>(temporary.size());
  if (count > kMaxSecondaryIndexes) RaiseError(QUENTO_HEADERCORRUPT);
  // Each temporary index takes back a slot after the permanent ones, with what it holds.
  std::vector<TIndexDesc> list(FHeader.Indexes + 1, FHeader.Indexes + 1 + permanent);
  std::vector<int> slots;
  for (std::size_t t = 0; t < temporary.size(); ++t) {
    TIndexDesc desc = temporary[t].second;
    const TIndexDesc& remnant = FHeader.Indexes[permanent + 1 + t];
    Stash(desc, remnant.FreeChain, remnant.ParamsPage);
    const int position = std::min<int>(temporary[t].first, static_cast<int>(list.size()) + 1);
    list.insert(list.begin() + (position - 1), desc);
    slots.push_back(position);
  }
  std::copy(list.begin(), list.end(), FHeader.Indexes + 1);
  FHeader.SecondaryCount = static_cast<std::uint8_t>(count);
  for (std::size_t t = 0; t < temporary.size(); ++t) {
    FCaches[slots[t]] = std::move(oldCaches[temporary[t].first]);
  }
}

void TIndexFile::ReadHeader() {
  TIndexHeader header;
  ReadRawHeader(header);
  TakeHeader(header);
}

bool TIndexFile::ReReadHeader() {
  // The change counter leads the header and moves with every write of it: while it stands, the
  // rest is the header taken last, so the counter's bytes are all that is read, from the file's
  // head mapping.
  const std::uint32_t changeCount = ReadChangeCount(FTable.IsEncrypted());
  if (changeCount == FHeader.ChangeCount) return false;
  TIndexHeader header;
  ReadRawHeader(header);
  if (header.ChangeCount == FHeader.ChangeCount) return false;
  TakeHeader(header);
  return true;
}

TIndexHeader TIndexFile::CompactHeader() const {
  TIndexHeader image = FHeader;
  std::vector<TIndexDesc> permanent;
  std::vector<TIndexDesc> remnants;
  for (int i = 1; i <= FHeader.SecondaryCount; ++i) {
    if (IsTemporaryIndex(i)) {
      remnants.push_back(Remnant(FHeader.Indexes[i]));
    } else {
      permanent.push_back(FHeader.Indexes[i]);
    }
  }
  if (remnants.empty()) return image;
  int slot = 1;
  for (const TIndexDesc& desc : permanent) image.Indexes[slot++] = desc;
  for (const TIndexDesc& desc : remnants) image.Indexes[slot++] = desc;
  for (int i = FHeader.SecondaryCount + 1; i <= kMaxSecondaryIndexes; ++i) {
    image.Indexes[slot++] = FHeader.Indexes[i];
  }
  image.SecondaryCount = static_cast<std::uint8_t>(permanent.size());
  return image;
}

bool TIndexFile::WriteHeader(bool force) {
  if (!force && FHeader.HeaderChanged == 0) return false;
  ++FHeader.ChangeCount;
  WriteHeaderImage(*this, FTable.IsEncrypted(), CompactHeader());
  FTable.SetWritten();
  FHeader.HeaderChanged = 0;
  return true;
}

void TIndexFile::MarkHeaderChanged() {
  ++FHeader.ChangeCount;
  MarkChanged();
  FTable.SetWritten();
}

void TIndexFile::CheckHeader() {
  if (FHeader.Version != kIndexFileVersion) RaiseError(QUENTO_OLDVERSION);
  if (FHeader.SecondaryCount > kMaxSecondaryIndexes) RaiseError(QUENTO_HEADERCORRUPT);
  const std::uint32_t last = GetLastPageNumber();
  const auto pagesValid = [&](const TIndexDesc& desc) {
    return desc.RootPage <= last && desc.FreeChain <= last && desc.ParamsPage <= last;
  };
  const bool defaultPrimary = GetDefaultPrimary();
  const TDataFile& data = FTable.DataFile();
  for (int i = 0; i <= FHeader.SecondaryCount; ++i) {
    const TIndexDesc& desc = FHeader.Indexes[i];
    const std::string name = DescName(desc);
    if (i > 0) {
      if (!ValidNameStart(Trimmed(name))) RaiseError(QUENTO_HEADERCORRUPT);
      for (int j = 1; j < i; ++j) {
        if (SameName(Trimmed(DescName(FHeader.Indexes[j])), Trimmed(name))) {
          RaiseError(QUENTO_HEADERCORRUPT);
        }
      }
    } else if (!name.empty() || (!defaultPrimary && desc.Unique == 0)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
    if (desc.FieldCount > kMaxIndexFields) RaiseError(QUENTO_HEADERCORRUPT);
    std::size_t fieldsLength = 0;
    bool ended = false;
    for (std::size_t f = 0; f < kMaxIndexFields; ++f) {
      const std::uint16_t number = desc.FieldNumbers[f];
      if (number == 0) {
        ended = true;
        continue;
      }
      if (ended) RaiseError(QUENTO_HEADERCORRUPT);
      TFieldDesc field;
      if (!data.FindFieldDescByNumber(number, field)) {
        if (i == 0 && defaultPrimary) break;
        RaiseError(QUENTO_HEADERCORRUPT);
      }
      if (field.FieldType == fldBlob) RaiseError(QUENTO_HEADERCORRUPT);
      fieldsLength += GetFieldKeySize(field) + 1u;
    }
    const bool keyless = i == 0 && defaultPrimary;
    if (fieldsLength > kMaxKeyFieldsSize || (fieldsLength == 0 && !keyless)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
    // The key length must be the one the fields give, or pages would be read with another
    // entry size than they were written with.
    if (!keyless && desc.KeyLength != fieldsLength + (desc.Unique != 0 ? 0 : kKeySuffixSize)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
    if (!FPagesUnchecked && !IsTemporaryIndex(i) && !pagesValid(desc)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
  }
  const TIndexDesc& text = FHeader.Indexes[kTextIndex];
  if (text.FieldCount > kMaxIndexFields || (!FPagesUnchecked && !pagesValid(text))) {
    RaiseError(QUENTO_HEADERCORRUPT);
  }
  bool ended = false;
  for (std::uint16_t number : text.FieldNumbers) {
    if (number == 0) {
      ended = true;
      continue;
    }
    TFieldDesc field;
    if (ended || !data.FindFieldDescByNumber(number, field) ||
        !(field.FieldType == fldString ||
          (field.FieldType == fldBlob && field.SubType == fldstMemo))) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
  }
}

// Record count and descriptors -------------------------------------------------------------

void TIndexFile::SetRecordCount(std::int32_t count) {
  FHeader.RecordCount = static_cast<std::uint32_t>(count);
  MarkChanged();
}

void TIndexFile::IncRecordCount() {
  SetRecordCount(GetRecordCount() + 1);
}

void TIndexFile::DecRecordCount() {
  SetRecordCount(GetRecordCount() - 1);
}

void TIndexFile::SetDefaultPrimary(bool value) {
  FHeader.DefaultPrimary = value ? 1 : 0;
  if (value) ClearIndexDescriptor(0);
  MarkChanged();
}

void TIndexFile::ClearIndexDescriptor(int i) {
  TIndexDesc& desc = FHeader.Indexes[i];
  const std::uint32_t freeChain = desc.FreeChain;
  const std::uint32_t paramsPage = desc.ParamsPage;
  std::memset(&desc, 0, sizeof desc);
  desc.FreeChain = freeChain;
  desc.ParamsPage = paramsPage;
  FEmptyCacheBound = kNoCacheBound;
  MarkChanged();
}

void TIndexFile::SetIndexCount(int count) {
  FHeader.SecondaryCount = static_cast<std::uint8_t>(count);
  MarkChanged();
}

TIndexDesc TIndexFile::GetIndexDescriptor(int i) const {
  return FHeader.Indexes[i];
}

std::string TIndexFile::GetIndexName(int i) const {
  return DescName(FHeader.Indexes[i]);
}

std::array<std::uint16_t, kMaxIndexFields> TIndexFile::GetIndexFields(int i) const {
  std::array<std::uint16_t, kMaxIndexFields> fields;
  std::memcpy(fields.data(), FHeader.Indexes[i].FieldNumbers,
              sizeof FHeader.Indexes[i].FieldNumbers);
  return fields;
}

void TIndexFile::SetIndexDescriptor(int i, const TIndexDesc& source) {
  TIndexDesc& desc = FHeader.Indexes[i];
  SetDescName(desc, DescName(source));
  desc.KeyLength = source.KeyLength;
  desc.Descending = source.Descending;
  desc.CaseInsensitive = source.CaseInsensitive;
  desc.Unique = source.Unique;
  desc.Compression = source.Compression;
  desc.FieldCount = source.FieldCount;
  std::memcpy(desc.FieldDescending, source.FieldDescending, sizeof desc.FieldDescending);
  std::memcpy(desc.FieldNumbers, source.FieldNumbers, sizeof desc.FieldNumbers);
  desc.NoKeyCounts = source.NoKeyCounts;
  desc.Temporary = source.Temporary;
  desc.RootPage = 0;
  desc.RebuildMark = 0;
  std::memset(desc.Reserved2, 0, sizeof desc.Reserved2);
  // The index's cache bound follows its compression.
  FEmptyCacheBound = kNoCacheBound;
  MarkChanged();
}

void TIndexFile::SetIndexNameAndFields(int i, std::string_view name,
                                       const std::array<std::uint16_t, kMaxIndexFields>& fields) {
  SetDescName(FHeader.Indexes[i], name);
  std::memcpy(FHeader.Indexes[i].FieldNumbers, fields.data(),
              sizeof FHeader.Indexes[i].FieldNumbers);
  MarkChanged();
}

void TIndexFile::AddIndexDescriptor(const TIndexDesc& desc) {
  const int count = FHeader.SecondaryCount;
  if (count >= kMaxSecondaryIndexes || desc.FieldCount > kMaxIndexFields) {
    RaiseError(QUENTO_INDEXLIMIT);
  }
  const std::string name = DescName(desc);
  const std::string_view trimmed = Trimmed(name);
  if (trimmed.empty()) RaiseError(QUENTO_INDEXNAMEREQUIRED);
  if (!ValidNameStart(trimmed)) {
    RaiseEngineError(QUENTO_INVALIDINDEXNAME, {}, {}, GetDatabaseName(), GetTableName(), {}, name);
  }
  for (int i = 1; i <= count; ++i) {
    if (SameName(Trimmed(GetIndexName(i)), trimmed)) {
      RaiseEngineError(QUENTO_INDEXEXISTS, {}, {}, GetDatabaseName(), GetTableName(), {}, name);
    }
  }
  for (std::size_t f = 0; f < desc.FieldCount && f < kMaxIndexFields; ++f) {
    TFieldDesc field;
    if (!FTable.DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field) ||
        field.FieldType == fldBlob) {
      RaiseEngineError(QUENTO_SEARCHCOLREQD, {}, {}, GetDatabaseName(), GetTableName(),
                       GetShortString(field.FieldName), name);
    }
  }
  const int slot = count + 1;
  const bool temporary = desc.Temporary != 0;
  if (temporary && FTempFile == nullptr) {
    // A unique name in the private directory, opened again as a file deleted when it closes.
    auto file = std::make_unique<TFileHandler>();
    file->InMemory = InMemory;
    file->CreateUniqueFile(Session().GetPrivateDir(), ".IDX");
    file->Close();
    file->Temporary = true;
    file->Exclusive = true;
    file->Open();
    FTempFile = std::move(file);
    FTempNextPage = 1;
  }
  TIndexDesc& target = FHeader.Indexes[slot];
  const std::uint32_t freeChain = target.FreeChain;
  const std::uint32_t paramsPage = target.ParamsPage;
  SetIndexDescriptor(slot, desc);
  if (temporary) {
    // The slot's free chain stays the main file's, kept aside until the temporary index goes.
    for (auto& page : FCaches[slot].TakeAll()) FParkedCache.Insert(std::move(page));
    target.FreeChain = 0;
    target.ParamsPage = 0;
    Stash(target, freeChain, paramsPage);
  }
  FHeader.SecondaryCount = static_cast<std::uint8_t>(slot);
  MarkChanged();
}

void TIndexFile::SetPrimaryIndex(const TIndexDesc& desc) {
  if (FHeader.Indexes[0].KeyLength != 0) RaiseError(QUENTO_PRIMARYKEYREDEFINE);
  if (desc.FieldCount > kMaxIndexFields) RaiseError(QUENTO_INDEXLIMIT);
  if (desc.FieldCount == 0) {
    SetDefaultPrimary(true);
    return;
  }
  FHeader.DefaultPrimary = 0;
  for (std::size_t f = 0; f < desc.FieldCount; ++f) {
    TFieldDesc field;
    if (!FTable.DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field) ||
        field.FieldType == fldBlob) {
      RaiseEngineError(QUENTO_SEARCHCOLREQD, {}, {}, GetDatabaseName(), GetTableName(),
                       GetShortString(field.FieldName), "Primary");
    }
  }
  TIndexDesc primary = desc;
  SetDescName(primary, {});
  primary.Unique = 1;
  primary.Temporary = 0;
  SetIndexDescriptor(0, primary);
}

void TIndexFile::DeleteIndexDescriptor(int i, bool compact) {
  if (i == 0) {
    SetDefaultPrimary(true);
    return;
  }
  const int count = FHeader.SecondaryCount;
  if (compact && i >= 1 && i <= count) {
    const bool temporary = IsTemporaryIndex(i);
    const TIndexDesc removed = temporary ? Remnant(FHeader.Indexes[i]) : FHeader.Indexes[i];
    std::move(FHeader.Indexes + i + 1, FHeader.Indexes + count + 1, FHeader.Indexes + i);
    FHeader.Indexes[count] = removed;
    // The caches follow their indexes. The deleted index's pages (freed by the caller) wait
    // among the parked pages until they are written or the index that takes over its free
    // chain reads them; a temporary index's pages go with its file.
    std::rotate(FCaches.begin() + i, FCaches.begin() + i + 1, FCaches.begin() + count + 1);
    if (temporary) {
      DropCache(FCaches[count]);
    } else {
      for (auto& page : FCaches[count].TakeAll()) FParkedCache.Insert(std::move(page));
    }
    FHeader.SecondaryCount = static_cast<std::uint8_t>(count - 1);
  }
  MarkChanged();
}

bool TIndexFile::IndexNameExists(std::string_view name) const {
  for (int i = 0; i <= FHeader.SecondaryCount; ++i) {
    if (SameName(GetIndexName(i), name)) return true;
  }
  return false;
}

bool TIndexFile::HasTemporaryIndexes() const {
  if (FTempFile != nullptr) return true;
  for (int i = 1; i <= FHeader.SecondaryCount; ++i) {
    if (IsTemporaryIndex(i)) return true;
  }
  return false;
}

void TIndexFile::DropTemporaryIndexes() {
  bool any = false;
  for (int i = 1; i <= FHeader.SecondaryCount; ++i) {
    if (!IsTemporaryIndex(i)) continue;
    any = true;
    DropCache(FCaches[i]);
  }
  if (any) {
    // The permanent indexes close up with their caches.
    int slot = 1;
    for (int i = 1; i <= FHeader.SecondaryCount; ++i) {
      if (IsTemporaryIndex(i)) continue;
      if (slot != i) FCaches[slot] = std::move(FCaches[i]);
      ++slot;
    }
    FHeader = CompactHeader();
    ++FHeaderStamp;
  }
  if (FTempFile != nullptr) {
    FTempFile->Close();
    // The registry keeps an in-memory file until it is deleted.
    if (FTempFile->InMemory) GetFileList().DeleteFile(FTempFile->FileName, true);
    FTempFile.reset();
  }
  FTempNextPage = 1;
}

// Page numbers ---------------------------------------------------------------------------

void TIndexFile::SetRootPage(int i, std::uint32_t pageNo) {
  if (FHeader.Indexes[i].RootPage == pageNo) return;
  FHeader.Indexes[i].RootPage = pageNo;
  MarkChanged();
}

void TIndexFile::SetFreeChain(int i, std::uint32_t pageNo) {
  if (FHeader.Indexes[i].FreeChain == pageNo) return;
  FHeader.Indexes[i].FreeChain = pageNo;
  MarkChanged();
}

void TIndexFile::SetParamsPage(int i, std::uint32_t pageNo) {
  if (FHeader.Indexes[i].ParamsPage == pageNo) return;
  FHeader.Indexes[i].ParamsPage = pageNo;
  MarkChanged();
}

void TIndexFile::SetNextPageNumber(int i, std::uint32_t pageNo) {
  if (IsTemporaryIndex(i)) {
    FTempNextPage = pageNo;
  } else if (FHeader.NextPage != pageNo) {
    FHeader.NextPage = pageNo;
    MarkChanged();
  }
}

// Pages ------------------------------------------------------------------------------------

std::size_t TIndexFile::CachedPageSize(int i) const {
  constexpr std::size_t kStoredLayout = kIndexPageSize + 256;
  constexpr std::size_t kDecoded = 2 * kIndexPageSize;
  if (i >= kIndexCount) return kDecoded;
  return FHeader.Indexes[i].Compression != lcNone ? kDecoded : kStoredLayout;
}

std::uint32_t TIndexFile::CacheLimit(int i) const {
  const std::int32_t bytes = Session().IndexBufferBytes;
  return bytes > 0 ? static_cast<std::uint32_t>(static_cast<std::size_t>(bytes) / CachedPageSize(i))
                   : 0;
}

TFileHandler& TIndexFile::PageFile(int i) {
  if (!IsTemporaryIndex(i)) return *this;
  if (FTempFile == nullptr) RaiseError(QUENTO_INDEXCORRUPT, i);
  return *FTempFile;
}

bool TIndexFile::CacheOfFile(int i, bool temporary) const {
  if (i >= kDeletedIndex) return !temporary;
  return IsTemporaryIndex(i) == temporary;
}

std::unique_ptr<TPage> TIndexFile::AllocPage() {
  std::unique_ptr<TPage> page = FPageStack.TakeIdle();
  if (page == nullptr) page = std::make_unique<TPage>();
  return page;
}

void TIndexFile::FreePage(std::unique_ptr<TPage>& page) {
  FPageStack.Keep(page);
}

void TIndexFile::DropCache(TIndexCache& cache) {
  FEmptyCacheBound = kNoCacheBound;
  if (cache.Count() == 0) return;
  for (auto& page : cache.TakeAll()) {
    if (page->UseCount() > 0) {
      FDetached.push_back(std::move(page));
    } else {
      FPageStack.Keep(page);
    }
  }
}

TPage* TIndexFile::FindVictim(const TIndexCache& cache) {
  return cache.FindVictim([](const TPage& page) { return !page.IsLeaf(); },
                          std::max<std::size_t>(kKeptUpperPages, cache.Capacity() / 2));
}

TPage* TIndexFile::TakePageObject(std::uint8_t index, std::uint32_t pageNo,
                                  const TPageFormat& format) {
  TIndexCache& cache = FCaches[index];
  // A full cache looks at the session's limit again: one raised since the cache was sized (as
  // for a table parked or kept open across the change) lets it grow at once; a lowered one
  // takes effect at the next trim.
  if (cache.Count() >= cache.Capacity()) {
    const std::size_t limit = CacheLimit(index);
    if (limit > cache.Capacity()) cache.SetCapacity(limit);
  }
  // In a transaction a page more is had only within what the table's buffer leaves: the
  // capacity a cache kept after giving pages to another (below), or took while its pages were
  // pinned, does not take the table past its buffer.
  const bool temporary = IsTemporaryIndex(index);
  const auto room = [&] {
    return temporary || FTable.GrowthWithinBuffer(1, 0, CachedPageSize(index)) != 0;
  };
  std::unique_ptr<TPage> object;
  bool full = cache.Count() >= cache.Capacity();
  if (!full && !room()) full = true;
  if (!full) {
    object = AllocPage();
  } else {
    TPage* victim = FindVictim(cache);
    // What the cache grows by when no page can go: a share of itself, within what the table's
    // transaction buffer leaves for the main file's pages.
    std::size_t growth = 0;
    if (victim == nullptr) {
      growth = temporary ? std::max<std::size_t>(4, cache.Count() / 4)
                         : FTable.GrowthWithinBuffer(cache.Count() / 4, 4, CachedPageSize(index));
      // In a transaction only the main file's pages are written out, once its buffer would
      // be full with that growth.
      if ((temporary ? !FTable.InTransaction()
                     : FTable.MayWriteOutChanges(growth * CachedPageSize(index))) &&
          WriteDirtyPages(temporary)) {
        victim = FindVictim(cache);
      }
    }
    // A transaction's caches do not shrink until its end, and the caches of indexes whose
    // keys come in order (the primary key of appended records, "Sys Deleted") would keep pages
    // they never use again while an index whose keys come anywhere misses. So the page the
    // table used longest ago goes, in whichever cache: each cache comes to hold what is used.
    // A cache that has none to give while the table is at its buffer takes one all the same.
    std::uint8_t owner = index;
    TPage* older = nullptr;
    if (FTable.InTransaction() && !temporary) {
      if (victim != nullptr) {
        older = OlderVictimElsewhere(index, victim->LastUse, owner);
      } else if (!room()) {
        older = OlderVictimElsewhere(index, UINT64_MAX, owner);
      }
    }
    if (older != nullptr) {
      TIndexCache& from = FCaches[owner];
      object = from.Remove(older);
      if (object == nullptr) RaiseError(QUENTO_INDEXCORRUPT);
      if (from.Capacity() > from.Count()) from.SetCapacity(from.Capacity() - 1);
      cache.SetCapacity(cache.Capacity() + 1);
    } else if (victim != nullptr) {
      // The victim becomes the new page where it stands: no object changes hands.
      TPage* reused = cache.Reuse(victim, [&](TPage& page) { page.Reset(pageNo, format); });
      if (reused == nullptr) RaiseError(QUENTO_INDEXCORRUPT);
      reused->LastUse = ++FUses;
      return reused;
    } else {
      // Inside a transaction the changed pages stay until the commit (or until the table's
      // transaction buffer is full), and every search for a victim passes them all: the cache
      // grows by a share of itself, so a transaction that changes many pages searches a number
      // of times that grows with the logarithm of them.
      cache.SetCapacity(cache.Capacity() + growth);
      object = AllocPage();
    }
  }
  object->Reset(pageNo, format);
  object->LastUse = ++FUses;
  return cache.Insert(std::move(object));
}

TPage* TIndexFile::OlderVictimElsewhere(std::uint8_t index, std::uint64_t than,
                                        std::uint8_t& owner) const {
  TPage* oldest = nullptr;
  for (int i = 0; i < kIndexCount; ++i) {
    if (i == index || FCaches[i].Count() == 0 || !CacheOfFile(i, false)) continue;
    TPage* candidate = FindVictim(FCaches[i]);
    if (candidate != nullptr && candidate->LastUse < than &&
        (oldest == nullptr || candidate->LastUse < oldest->LastUse)) {
      oldest = candidate;
      owner = static_cast<std::uint8_t>(i);
    }
  }
  return oldest;
}

TPage* TIndexFile::AdoptParkedPage(std::uint8_t index, std::uint32_t pageNo,
                                   const TPageFormat& format) {
  TPage* parked = FParkedCache.Find(pageNo);
  if (parked == nullptr) return nullptr;
  std::unique_ptr<TPage> page = FParkedCache.Remove(parked);
  if (!page->Adopt(format)) RaiseError(QUENTO_INDEXCORRUPT, index);
  return FCaches[index].Insert(std::move(page));
}

bool TIndexFile::ReadPage(TDataCursor* cursor, std::uint8_t index, std::uint32_t pageNo,
                          bool newPage, TPage*& page) {
  page = nullptr;
  const TPageFormat format = GetPageFormat(index);
  if (pageNo == 0 || !format.IsValid()) RaiseError(QUENTO_INDEXCORRUPT);
  const std::uint32_t next = GetNextPageNumber(index);
  TPage* found = nullptr;
  if (pageNo == next) {
    if (pageNo > kMaxIndexPageNumber) RaiseError(QUENTO_TABLEFULL);
    found = TakePageObject(index, pageNo, format);
    SetNextPageNumber(index, next + 1);
  } else if (pageNo > next) {
    RaiseError(QUENTO_INDEXCORRUPT);
  } else if (FParkedCache.Count() != 0 && !IsTemporaryIndex(index)) {
    // GetPage found no such page in the index's cache (its only caller, which searched it for
    // every page number that gets here).
    found = AdoptParkedPage(index, pageNo, format);
  }
  if (found == nullptr) {
    if (!Session().StrictChangeDetection() && FTable.LockBeforeRead(cursor)) return false;
    const bool temporary = IsTemporaryIndex(index);
    TFileHandler& file = PageFile(index);
    const bool allowShort =
        FTable.HasWritten() && (temporary || FTable.InTransaction() || Temporary);
    // The page is read straight into the object that keeps it; a read or a page that fails
    // takes the object out of the cache again.
    found = TakePageObject(index, pageNo, format);
    try {
      std::uint8_t* buffer = found->LoadBuffer();
      const std::int64_t read = file.ReadBufferAt(
          static_cast<std::uint64_t>(pageNo) * kIndexPageSize, buffer, kIndexPageSize, allowShort);
      if (read < 0) RaiseError(QUENTO_READERR);
      if (read < kIndexPageSize) {
        // A page allocated but not yet written reads as an empty page.
        std::memset(buffer, 0, kIndexPageSize);
      } else if (FTable.IsEncrypted()) {
        DecryptBuffer(buffer, kIndexPageSize, kDataKeyLow, kDataKeyHigh);
      }
      const bool storedEmpty = buffer[1] == 0 && buffer[2] == 0;
      if (!found->LoadFromBuffer(buffer, newPage) || (newPage && !storedEmpty)) {
        RaiseError(QUENTO_INDEXCORRUPT);
      }
    } catch (...) {
      std::unique_ptr<TPage> bad = FCaches[index].Remove(found);
      if (bad != nullptr) FreePage(bad);
      throw;
    }
    if (newPage) found->SetFree(true);
  }
  if (found->PageNo() != pageNo) RaiseError(QUENTO_INDEXCORRUPT);
  found->Pin();
  page = found;
  return true;
}

void TIndexFile::FreeDetached(TPage* page) {
  const auto it = std::find_if(FDetached.begin(), FDetached.end(),
                               [page](const std::unique_ptr<TPage>& p) { return p.get() == page; });
  if (it == FDetached.end()) return;
  std::unique_ptr<TPage> detached = std::move(*it);
  FDetached.erase(it);
  FreePage(detached);
}

TPage* TIndexFile::AllocateIndexPage(TDataCursor* cursor, std::uint8_t index) {
  const std::uint32_t head = GetFreeChain(index);
  const std::uint32_t pageNo = head != 0 ? head : GetNextPageNumber(index);
  TPage* page = nullptr;
  if (!GetPage(cursor, index, pageNo, true, page)) RaiseError(QUENTO_INDEXCORRUPT);
  if (head != 0) {
    // Only a page on the free chain may be taken from it.
    if (!page->IsFree()) {
      ReleasePage(page);
      RaiseError(QUENTO_INDEXCORRUPT, index);
    }
    SetFreeChain(index, page->Next());
  }
  page->Clear();
  return page;
}

void TIndexFile::FreeIndexPage(std::uint8_t index, TPage* page) {
  page->SetNext(GetFreeChain(index));
  page->SetFree(true);
  page->MarkDirty();
  SetFreeChain(index, page->PageNo());
}

bool TIndexFile::ReadRootPage(TDataCursor* cursor, std::uint8_t index, TPage*& page,
                              bool& restart) {
  page = nullptr;
  restart = false;
  const std::uint32_t root = GetRootPage(index);
  if (root == 0) return false;
  restart = !GetPage(cursor, index, root, false, page);
  return !restart;
}

bool TIndexFile::ReadParamsPage(TDataCursor* cursor, std::uint8_t index, TPage*& page) {
  page = nullptr;
  for (;;) {
    const std::uint32_t first = GetParamsPage(index);
    if (first == 0) return false;
    if (GetPage(cursor, index, first, false, page)) return true;
  }
}

bool TIndexFile::WriteDirtyPages(bool temporary) {
  if (FHeader.SecondaryCount > kMaxSecondaryIndexes) RaiseError(QUENTO_HEADERCORRUPT);
  if (temporary && FTempFile == nullptr) return false;
  std::vector<TPage*> dirty;
  const auto collect = [&dirty](const TIndexCache& cache) {
    for (const auto& page : cache.Items()) {
      if (page->IsDirty() && page->UseCount() == 0) dirty.push_back(page);
    }
  };
  for (int i = 0; i < kIndexCount; ++i) {
    if (CacheOfFile(i, temporary)) collect(FCaches[i]);
  }
  if (!temporary) collect(FParkedCache);
  if (dirty.empty()) return false;
  std::sort(dirty.begin(), dirty.end(),
            [](const TPage* a, const TPage* b) { return a->PageNo() < b->PageNo(); });
  TFileHandler& file = temporary ? *FTempFile : *this;
  const bool encrypted = FTable.IsEncrypted();
  for (std::size_t first = 0; first < dirty.size();) {
    std::size_t end = first + 1;
    while (end < dirty.size() && end - first < kMaxWriteRun &&
           dirty[end]->PageNo() == dirty[end - 1]->PageNo() + 1) {
      ++end;
    }
    const std::size_t count = end - first;
    FWriteBuffer.resize(count * kIndexPageSize);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t* image = FWriteBuffer.data() + i * kIndexPageSize;
      if (!dirty[first + i]->SaveToBuffer(image)) RaiseError(QUENTO_INDEXCORRUPT);
      if (encrypted) EncryptBuffer(image, kIndexPageSize, kDataKeyLow, kDataKeyHigh);
    }
    {
      FileSectionLock section(file);
      file.Seek(0, static_cast<std::int64_t>(dirty[first]->PageNo()) * kIndexPageSize);
      file.WriteBuffer(FWriteBuffer.data(), static_cast<std::uint32_t>(count * kIndexPageSize));
    }
    for (std::size_t i = first; i < end; ++i) dirty[i]->ClearDirty();
    FTable.SetWritten();
    first = end;
  }
  return true;
}

std::size_t TIndexFile::CachedPageCount() const {
  std::size_t count = FParkedCache.Count();
  for (const TIndexCache& cache : FCaches) count += cache.Count();
  return count;
}

std::size_t TIndexFile::CachedPageBytes() const {
  std::size_t bytes = FParkedCache.Count() * CachedPageSize(kIndexCount);
  for (int i = 0; i < kIndexCount; ++i) {
    if (FCaches[i].Count() != 0) bytes += FCaches[i].Count() * CachedPageSize(i);
  }
  return bytes;
}

void TIndexFile::DirtyRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) const {
  const auto collect = [&out](const TIndexCache& cache) {
    for (const auto& page : cache.Items()) {
      if (page->IsDirty()) {
        out.emplace_back(std::uint64_t{page->PageNo()} * kIndexPageSize, kIndexPageSize);
      }
    }
  };
  for (int i = 0; i < kIndexCount; ++i) {
    if (CacheOfFile(i, false)) collect(FCaches[i]);
  }
  collect(FParkedCache);
}

void TIndexFile::DropCachedPages(bool temporary) {
  for (int i = 0; i < kIndexCount; ++i) {
    if (FCaches[i].Count() != 0 && CacheOfFile(i, temporary)) DropCache(FCaches[i]);
  }
  if (!temporary) DropCache(FParkedCache);
}

void TIndexFile::TrimCaches() {
  if (Session().IndexBufferBytes != FEmptyCacheBound) FEmptyCacheBound = kNoCacheBound;
  for (int i = 0; i < kIndexCount; ++i) {
    TIndexCache& cache = FCaches[i];
    const std::uint32_t limit = CacheLimit(i);
    bool wrote = false;
    while (cache.Count() > limit) {
      TPage* victim = FindVictim(cache);
      if (victim == nullptr && !wrote && !FTable.InTransaction()) {
        wrote = true;
        WriteDirtyPages(IsTemporaryIndex(i));
        victim = FindVictim(cache);
      }
      if (victim == nullptr) break;
      std::unique_ptr<TPage> page = cache.Remove(victim);
      FreePage(page);
    }
    cache.SetCapacity(std::max<std::size_t>(cache.Count(), limit));
  }
  // Parked pages are kept only while dirty.
  if (FParkedCache.Count() == 0) return;
  for (auto& page : FParkedCache.TakeAll()) {
    if (page->IsDirty() || page->UseCount() > 0) {
      FParkedCache.Insert(std::move(page));
    } else {
      FreePage(page);
    }
  }
}

// Locks ------------------------------------------------------------------------------------

bool TIndexFile::ReadLock(std::uint16_t& token) {
  return TakeReaderLock(*this, Session(), token);
}

bool TIndexFile::ReadUnlock(std::uint16_t token) {
  return ReleaseReaderLock(*this, token);
}

bool TIndexFile::WriteLock() {
  return TakeWriterLock(*this, Session());
}

bool TIndexFile::WriteUnlock() {
  return ReleaseWriterLock(*this);
}

}  // namespace engine
