// The index file: header, record count and the reader/writer locks between processes.
#include "engine/storage/IndexFile.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// Reader tokens 1..65535 from a generator seeded per process, so that processes forked from
// one parent do not draw the same tokens.
std::uint16_t NextReaderToken() {
  thread_local std::minstd_rand generator;
  thread_local pid_t seeded_for = 0;
  if (seeded_for != getpid()) {
    seeded_for = getpid();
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

TIndexFile::TIndexFile(TDataTable& table) : FTable(table) {
  std::memset(&FHeader, 0, sizeof FHeader);
}

TIndexFile::~TIndexFile() {
  if (Active) TIndexFile::Close();
}

void TIndexFile::RaiseError(std::uint16_t code) const {
  FTable.RaiseError(code);
}

void TIndexFile::Open() {
  if (Active) return;
  TFileHandler::Open();
  try {
    ReadHeader();
    if (FHeader.Version != kIndexFileVersion) RaiseError(QUENTO_OLDVERSION);
    if (FHeader.SecondaryCount > 32) RaiseError(QUENTO_HEADERCORRUPT);
  } catch (...) {
    Close();
    throw;
  }
}

void TIndexFile::Close() {
  DropCachedPages();
  TFileHandler::Close();
}

void TIndexFile::CreateFile() {
  TFileHandler::CreateFile();
  std::memset(&FHeader, 0, sizeof FHeader);
  FHeader.Version = kIndexFileVersion;
  FHeader.NextPage = 1;
  SetBuiltInDescriptor(FHeader.Indexes[kDeletedIndex], "Sys Deleted", 5, 0);
  SetBuiltInDescriptor(FHeader.Indexes[kTextIndex], "Sys Text", 68, 3);
  FHeader.HeaderChanged = 1;
}

void TIndexFile::Empty() {
  DropCachedPages();
  {
    FileSectionLock section(*this);
    Seek(0, kIndexPageSize);
    WriteBuffer(nullptr, 0);
  }
  if (FTable.Session().ForceBufferFlush()) FlushBuffers();
  FHeader.Version = kIndexFileVersion;
  FHeader.NextPage = 1;
  FHeader.RecordCount = 0;
  for (TIndexDesc& desc : FHeader.Indexes) {
    desc.RootPage = 0;
    desc.FreeChain = 0;
    desc.ParamsPage = 0;
  }
  FHeader.HeaderChanged = 1;
}

void TIndexFile::ReadRawHeader(TIndexHeader& header) {
  {
    FileSectionLock section(*this);
    Seek(0, 0);
    ReadBuffer(&header, sizeof header, false);
  }
  if (FTable.IsEncrypted()) DecryptBuffer(&header, sizeof header, kDataKeyLow, kDataKeyHigh);
}

void TIndexFile::ReadHeader() {
  ReadRawHeader(FHeader);
  FHeader.HeaderChanged = 0;
}

bool TIndexFile::ReReadHeader() {
  TIndexHeader header;
  ReadRawHeader(header);
  if (header.ChangeCount == FHeader.ChangeCount) return false;
  FHeader = header;
  FHeader.HeaderChanged = 0;
  return true;
}

bool TIndexFile::WriteHeader(bool force) {
  if (!force && FHeader.HeaderChanged == 0) return false;
  ++FHeader.ChangeCount;
  TIndexHeader image = FHeader;
  if (FTable.IsEncrypted()) EncryptBuffer(&image, sizeof image, kDataKeyLow, kDataKeyHigh);
  {
    FileSectionLock section(*this);
    Seek(0, 0);
    WriteBuffer(&image, sizeof image);
  }
  FTable.SetWritten();
  FHeader.HeaderChanged = 0;
  return true;
}

void TIndexFile::MarkHeaderChanged() {
  ++FHeader.ChangeCount;
  FHeader.HeaderChanged = 1;
  FTable.SetWritten();
}

void TIndexFile::CheckHeader() {
  if (FHeader.Version != kIndexFileVersion) RaiseError(QUENTO_OLDVERSION);
  if (FHeader.SecondaryCount > kMaxSecondaryIndexes || FHeader.NextPage == 0) {
    RaiseError(QUENTO_HEADERCORRUPT);
  }
  if (FHeader.Indexes[0].Name[0] != 0) RaiseError(QUENTO_HEADERCORRUPT);
  const std::uint32_t last_page = GetLastPageNumber();
  const auto valid_page = [last_page](std::uint32_t page) { return page <= last_page; };
  for (int i = 0; i <= kTextIndex; ++i) {
    if (i > FHeader.SecondaryCount && i != kTextIndex) continue;
    const TIndexDesc& desc = FHeader.Indexes[i];
    if (desc.FieldCount > 16 || !valid_page(desc.RootPage) || !valid_page(desc.FreeChain) ||
        !valid_page(desc.ParamsPage)) {
      RaiseError(QUENTO_HEADERCORRUPT);
    }
  }
}

void TIndexFile::SetRecordCount(std::int32_t count) {
  FHeader.RecordCount = static_cast<std::uint32_t>(count);
  FHeader.HeaderChanged = 1;
}

void TIndexFile::IncRecordCount() {
  SetRecordCount(GetRecordCount() + 1);
}

void TIndexFile::DecRecordCount() {
  SetRecordCount(GetRecordCount() - 1);
}

void TIndexFile::SetDefaultPrimary(bool value) {
  FHeader.DefaultPrimary = value ? 1 : 0;
  if (value) {
    TIndexDesc& primary = FHeader.Indexes[0];
    const std::uint32_t free_chain = primary.FreeChain;
    const std::uint32_t params_page = primary.ParamsPage;
    std::memset(&primary, 0, sizeof primary);
    primary.FreeChain = free_chain;
    primary.ParamsPage = params_page;
  }
  FHeader.HeaderChanged = 1;
}

TIndexDesc TIndexFile::GetIndexDescriptor(int i) const {
  return FHeader.Indexes[i];
}

bool TIndexFile::WriteDirtyPages() {
  return false;
}

void TIndexFile::DropCachedPages() {}

void TIndexFile::TrimCaches() {}

bool TIndexFile::ReadLock(std::uint16_t& token) {
  return TakeReaderLock(*this, FTable.Session(), token);
}

bool TIndexFile::ReadUnlock(std::uint16_t token) {
  return ReleaseReaderLock(*this, token);
}

bool TIndexFile::WriteLock() {
  return TakeWriterLock(*this, FTable.Session());
}

bool TIndexFile::WriteUnlock() {
  return ReleaseWriterLock(*this);
}

}  // namespace engine
