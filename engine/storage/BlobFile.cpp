// The BLOB file: header and the reader/writer locks between processes.
#include "engine/storage/BlobFile.h"

#include <cstring>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"
#include "engine/storage/TableFileHeader.h"

namespace engine {

TBlobFile::TBlobFile(TDataTable& table) : FTable(table) {
  std::memset(&FHeader, 0, sizeof FHeader);
}

TBlobFile::~TBlobFile() {
  if (Active) TBlobFile::Close();
}

void TBlobFile::Open() {
  if (Active) return;
  TFileHandler::Open();
  try {
    ReadHeader();
    CheckVersion();
  } catch (...) {
    Close();
    throw;
  }
}

void TBlobFile::Close() {
  DropCachedBlocks();
  TFileHandler::Close();
}

void TBlobFile::CreateFile() {
  TFileHandler::CreateFile();
  std::memset(&FHeader, 0, sizeof FHeader);
  FHeader.Version = kBlobFileVersion;
  FHeader.NextBlock = 1;
  FHeader.HeaderChanged = 1;
}

void TBlobFile::Empty() {
  DropCachedBlocks();
  {
    FileSectionLock section(*this);
    Seek(0, kBlobHeaderSize);
    WriteBuffer(nullptr, 0);
  }
  if (FTable.Session().ForceBufferFlush()) FlushBuffers();
  FHeader.Version = kBlobFileVersion;
  FHeader.NextBlock = 1;
  FHeader.FreeChainHead = 0;
  FHeader.HeaderChanged = 1;
}

void TBlobFile::ReadRawHeader(TBlobHeader& header) {
  ReadHeaderImage(*this, FTable.IsEncrypted(), header);
}

void TBlobFile::ReadHeader() {
  ReadRawHeader(FHeader);
  FHeader.HeaderChanged = 0;
}

bool TBlobFile::ReReadHeader() {
  TBlobHeader header;
  ReadRawHeader(header);
  if (header.ChangeCount == FHeader.ChangeCount) return false;
  FHeader = header;
  FHeader.HeaderChanged = 0;
  return true;
}

bool TBlobFile::WriteHeader(bool force) {
  if (!force && FHeader.HeaderChanged == 0) return false;
  ++FHeader.ChangeCount;
  WriteHeaderImage(*this, FTable.IsEncrypted(), FHeader);
  FTable.SetWritten();
  FHeader.HeaderChanged = 0;
  return true;
}

void TBlobFile::MarkHeaderChanged() {
  ++FHeader.ChangeCount;
  FHeader.HeaderChanged = 1;
  FTable.SetWritten();
}

void TBlobFile::CheckVersion() {
  if (FHeader.Version != kBlobFileVersion) FTable.RaiseError(QUENTO_OLDVERSION);
}

void TBlobFile::CheckHeader() {
  CheckVersion();
  if (!IsValidBlockNumber(FHeader.FreeChainHead)) FTable.RaiseError(QUENTO_HEADERCORRUPT);
}

std::uint32_t TBlobFile::GetNextFreeBlock() const {
  return FHeader.FreeChainHead != 0 ? FHeader.FreeChainHead : FHeader.NextBlock;
}

void TBlobFile::SetFreeChainHead(std::uint32_t block) {
  if (FHeader.FreeChainHead == block) return;
  FHeader.FreeChainHead = block;
  FHeader.HeaderChanged = 1;
}

bool TBlobFile::IsValidBlockNumber(std::uint32_t block) const {
  return block == 0 || (FHeader.NextBlock > 1 && block <= GetLastBlockNumber());
}

bool TBlobFile::WriteDirtyBlocks() {
  return false;
}

void TBlobFile::DropCachedBlocks() {}

void TBlobFile::TrimCache() {}

bool TBlobFile::ReadLock(std::uint16_t& token) {
  return TakeReaderLock(*this, FTable.Session(), token);
}

bool TBlobFile::ReadUnlock(std::uint16_t token) {
  return ReleaseReaderLock(*this, token);
}

bool TBlobFile::WriteLock() {
  return TakeWriterLock(*this, FTable.Session());
}

bool TBlobFile::WriteUnlock() {
  return ReleaseWriterLock(*this);
}

}  // namespace engine
