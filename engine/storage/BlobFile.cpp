// The BLOB file: header, block cache, chains and free chain, and the reader/writer locks.
#include "engine/storage/BlobFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"
#include "engine/storage/TableFileHeader.h"

namespace engine {

namespace {

// Changed blocks go out in runs of at most this many bytes (one write each).
constexpr std::uint32_t kMaxWriteRunBytes = 1 << 20;

// Clears the read range when the read ends, also on failure.
class TReadRangeGuard {
 public:
  TReadRangeGuard(std::int64_t& offset, std::uint32_t& length) : FOffset(offset), FLength(length) {}
  ~TReadRangeGuard() {
    FOffset = 0;
    FLength = 0;
  }
  TReadRangeGuard(const TReadRangeGuard&) = delete;
  TReadRangeGuard& operator=(const TReadRangeGuard&) = delete;

 private:
  std::int64_t& FOffset;
  std::uint32_t& FLength;
};

}  // namespace

std::uint16_t CopyBlobRange(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset,
                            std::uint32_t count, std::uint8_t* destination,
                            std::uint32_t& countRead) {
  countRead = 0;
  if (static_cast<std::uint64_t>(offset) + count <= size) {
    if (count > 0) std::memcpy(destination, data + offset, count);
    countRead = count;
    return 0;
  }
  if (offset < size) {
    countRead = size - offset;
    std::memcpy(destination, data + offset, countRead);
  }
  return QUENTO_ENDOFBLOB;
}

TBlobFile::TBlobFile(TDataTable& table) : FTable(table) {
  std::memset(&FHeader, 0, sizeof FHeader);
}

TBlobFile::~TBlobFile() {
  if (Active) TBlobFile::Close();
}

void TBlobFile::RaiseError(std::uint16_t code) const {
  FTable.RaiseError(code);
}

void TBlobFile::CheckBlockSize() const {
  if (BlockSize <= kBlobBlockHeaderSize) RaiseError(QUENTO_BLOBLIMIT);
}

void TBlobFile::Open() {
  if (Active) return;
  CheckBlockSize();
  TFileHandler::Open();
  {
    TUndoOnFailure close([this] { Close(); });
    ReadHeader();
    CheckVersion();
  }
  FCache.SetCapacity(CacheLimit());
  FReadAheadBlocks = std::max<std::uint32_t>(kBlobReadAheadBytes / BlockSize, 1);
}

void TBlobFile::Close() {
  DropCachedBlocks();
  FBlockStack.ReleaseIdleSlabs(false);
  TFileHandler::Close();
}

void TBlobFile::CreateFile() {
  CheckBlockSize();
  TFileHandler::CreateFile();
  DropCachedBlocks();
  std::memset(&FHeader, 0, sizeof FHeader);
  FHeader.Version = kBlobFileVersion;
  FHeader.NextBlock = 1;
  FHeader.HeaderChanged = 1;
  FCache.SetCapacity(CacheLimit());
  FReadAheadBlocks = std::max<std::uint32_t>(kBlobReadAheadBytes / BlockSize, 1);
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

// Header ------------------------------------------------------------------------------------

void TBlobFile::ReadRawHeader(TBlobHeader& header) {
  ReadHeaderImage(*this, FTable.IsEncrypted(), header);
}

void TBlobFile::ValidateHeader(const TBlobHeader& header) {
  if (header.Version != kBlobFileVersion) RaiseError(QUENTO_OLDVERSION);
  if (header.NextBlock == 0 || header.NextBlock > kMaxBlobBlockNumber + 1) {
    RaiseError(QUENTO_HEADERCORRUPT);
  }
  // Blocks reach the file before the header that counts them, so the last block the header
  // counts starts inside the file (it may be cut short: reading it is then a read error).
  const std::int64_t size = GetFileSize();
  if (header.NextBlock > 1 && size >= 0 && BlockOffset(header.NextBlock - 1) >= size) {
    RaiseError(QUENTO_HEADERCORRUPT);
  }
}

void TBlobFile::ReadHeader() {
  TBlobHeader header;
  ReadRawHeader(header);
  ValidateHeader(header);
  FHeader = header;
  FHeader.HeaderChanged = 0;
}

bool TBlobFile::ReReadHeader() {
  // As the index file's: the counter alone, from the head mapping, while it stands.
  if (ReadChangeCount(FTable.IsEncrypted()) == FHeader.ChangeCount) return false;
  TBlobHeader header;
  ReadRawHeader(header);
  if (header.ChangeCount == FHeader.ChangeCount) return false;
  ValidateHeader(header);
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
  if (FHeader.Version != kBlobFileVersion) RaiseError(QUENTO_OLDVERSION);
}

void TBlobFile::CheckHeader() {
  CheckVersion();
  if (!IsValidBlockNumber(FHeader.FreeChainHead)) RaiseError(QUENTO_HEADERCORRUPT);
}

std::uint32_t TBlobFile::GetNextFreeBlock() const {
  const std::uint32_t head = FHeader.FreeChainHead;
  const std::uint32_t next = FHeader.NextBlock;
  return head != 0 ? head : next;
}

void TBlobFile::SetFreeChainHead(std::uint32_t block) {
  if (FHeader.FreeChainHead == block) return;
  FHeader.FreeChainHead = block;
  FHeader.HeaderChanged = 1;
}

bool TBlobFile::IsValidBlockNumber(std::uint32_t block) const {
  return block == 0 || (FHeader.NextBlock > 1 && block <= GetLastBlockNumber());
}

std::uint32_t TBlobFile::BlocksOfSize(std::uint32_t size) const {
  const std::uint32_t data = GetBlockDataSize();
  return size / data + (size % data != 0 ? 1 : 0);
}

void TBlobFile::CheckChainLink(std::uint32_t number) const {
  if (number == 0 || !IsValidBlockNumber(number)) RaiseError(QUENTO_MEMOCORRUPT);
}

// Cache ------------------------------------------------------------------------------------

std::size_t TBlobFile::CacheLimit() const {
  const TDataSession& session = FTable.Session();
  const std::size_t count = static_cast<std::size_t>(std::max(session.BlobBufferCount, 0));
  if (BlockSize == 0) return count;
  const std::size_t bytes = static_cast<std::size_t>(std::max(session.BlobBufferBytes, 0));
  return std::min(bytes / BlockSize, count);
}

std::unique_ptr<TBlock> TBlobFile::AllocBlockObject() {
  return FBlockStack.Take(GetBlockDataSize());
}

TBlock* TBlobFile::TakeCacheSlot(std::uint32_t number, bool zeroData) {
  std::unique_ptr<TBlock> object;
  if (FCache.Count() < FCache.Capacity()) {
    object = AllocBlockObject();
  } else {
    TBlock* victim = FCache.ResumeVictimSearch();
    // Outside a transaction the changed blocks are written to make room, also before a block
    // that the read in progress has brought in would go (it would be read again at once);
    // inside one, when the table's transaction buffer would be full with the growth below (a
    // share of the cache, within what the buffer leaves).
    std::size_t growth = 0;
    if (victim == nullptr || InReadRange(victim->BlockNumber())) {
      growth = FTable.GrowthWithinBuffer(FCache.Count() / 4, kBlobCacheGrowth,
                                         sizeof(TBlock) + BlockSize);
      if (FTable.MayWriteOutChanges(growth * (sizeof(TBlock) + BlockSize)) && WriteDirtyBlocks()) {
        victim = FCache.ResumeVictimSearch();
      }
    }
    if (victim != nullptr) {
      object = FCache.Remove(victim);
      if (object == nullptr) RaiseError(QUENTO_MEMOCORRUPT);
    } else {
      FCache.SetCapacity(FCache.Capacity() + growth);
      object = AllocBlockObject();
    }
  }
  if (zeroData) {
    object->Reset();
  } else {
    object->ResetHeader();
  }
  object->SetBlockNumber(number);
  return FCache.Insert(std::move(object));
}

bool TBlobFile::InReadRange(std::uint32_t number) const {
  if (FReadLength == 0) return false;
  const std::int64_t offset = BlockOffset(number);
  return offset >= FReadOffset && offset < FReadOffset + FReadLength;
}

TBlock* TBlobFile::ReadBlocks(std::uint32_t number, std::uint32_t count) {
  const std::uint32_t length = count * BlockSize;
  FReadOffset = BlockOffset(number);
  FReadLength = length;
  TReadRangeGuard guard(FReadOffset, FReadLength);
  if (FReadBuffer.size() < length) FReadBuffer.resize(length);
  // One positioned read (no seek). The blocks after the one asked may not have reached the
  // file yet (appended and still cached); only the whole blocks read are used.
  const std::int64_t read =
      ReadBufferAt(static_cast<std::uint64_t>(FReadOffset), FReadBuffer.data(), length, true);
  if (read < BlockSize) RaiseError(QUENTO_READERR);
  const auto whole = static_cast<std::uint32_t>(read / BlockSize);
  const bool encrypted = FTable.IsEncrypted();
  TBlock* result = nullptr;
  for (std::uint32_t i = whole; i-- > 0;) {
    const std::uint8_t* image = FReadBuffer.data() + static_cast<std::size_t>(i) * BlockSize;
    TBlock* block = FCache.Find(number + i);
    if (block == nullptr) {
      block = TakeCacheSlot(number + i, false);
      block->LoadFromBuffer(image, encrypted);
    } else if (!block->IsDirty() && block->UseCount() == 0) {
      block->LoadFromBuffer(image, encrypted);
    }
    if (i == 0) result = block;
  }
  return result;
}

bool TBlobFile::GetBlock(TDataCursor* cursor, std::uint32_t number, TBlock*& block,
                         std::uint32_t countHint, bool readAhead) {
  block = nullptr;
  if (number == 0) RaiseError(QUENTO_MEMOCORRUPT);
  TBlock* found = nullptr;
  if (number == FHeader.NextBlock) {
    const std::uint64_t end = static_cast<std::uint64_t>(number) * BlockSize + kBlobHeaderSize;
    if (number > kMaxBlobBlockNumber || end > kMaxBlobFileEnd) RaiseError(QUENTO_TABLEFULL);
    found = TakeCacheSlot(number, true);
    // The new block reaches the file before the header that counts it.
    found->MarkChanged();
    FHeader.NextBlock = number + 1;
    FHeader.HeaderChanged = 1;
  } else if (number > FHeader.NextBlock) {
    RaiseError(QUENTO_MEMOCORRUPT);
  } else {
    found = FCache.Find(number);
    if (found == nullptr) {
      if (!FTable.Session().StrictChangeDetection() && FTable.LockBeforeRead(cursor)) {
        return false;
      }
      std::uint32_t count = 1;
      if (readAhead) {
        count = std::min(
            {FReadAheadBlocks, std::max<std::uint32_t>(countHint, 1), FHeader.NextBlock - number});
      }
      found = ReadBlocks(number, count);
    }
  }
  if (found == nullptr || found->BlockNumber() != number) RaiseError(QUENTO_MEMOCORRUPT);
  found->Hold();
  block = found;
  return true;
}

void TBlobFile::ReleaseBlock(TBlock* block) {
  if (block == nullptr) return;
  block->Release();
  if (block->UseCount() > 0) return;
  // A clean block let go may be one the victim search passed.
  if (!block->IsDirty()) FCache.NoteVictim(block);
  if (FDetached.empty()) return;
  const auto it =
      std::find_if(FDetached.begin(), FDetached.end(),
                   [block](const std::unique_ptr<TBlock>& b) { return b.get() == block; });
  if (it == FDetached.end()) return;
  // Back to the pool.
  FDetached.erase(it);
}

TBlock* TBlobFile::GetBlockForWrite(TDataCursor* cursor, std::uint32_t number,
                                    std::uint32_t countHint, bool readAhead) {
  TBlock* block = nullptr;
  if (!GetBlock(cursor, number, block, countHint, readAhead)) RaiseError(QUENTO_MEMOCORRUPT);
  if (block->UseCount() > 1) {
    ReleaseBlock(block);
    RaiseError(QUENTO_MEMOCORRUPT);
  }
  return block;
}

bool TBlobFile::GetNextLink(TDataCursor* cursor, const TBlock& current, std::uint32_t countHint,
                            TBlock*& next) {
  next = nullptr;
  CheckChainLink(current.Next());
  TBlock* block = nullptr;
  if (!GetBlock(cursor, current.Next(), block, countHint, true)) return false;
  if (block->UseCount() > 1 || block->Prior() != current.BlockNumber()) {
    ReleaseBlock(block);
    RaiseError(QUENTO_MEMOCORRUPT);
  }
  next = block;
  return true;
}

TBlock* TBlobFile::AllocNewBlock(TDataCursor* cursor) {
  const std::uint32_t head = FHeader.FreeChainHead;
  if (head != 0) CheckChainLink(head);
  TBlock* block = GetBlockForWrite(cursor, GetNextFreeBlock(), 1, false);
  if (head != 0) {
    if (!IsValidBlockNumber(block->Next())) {
      ReleaseBlock(block);
      RaiseError(QUENTO_MEMOCORRUPT);
    }
    SetFreeChainHead(block->Next());
    block->Reset();
    block->Hold();
  }
  // A block new at the end comes emptied, changed and held once already.
  block->MarkChanged();
  return block;
}

void TBlobFile::PutOnFreeChain(TBlock* block) {
  block->SetNext(FHeader.FreeChainHead);
  SetFreeChainHead(block->BlockNumber());
}

bool TBlobFile::FreeBlob(TDataCursor* cursor, std::uint32_t& first, std::uint32_t owner) {
  if (first == 0) return true;
  CheckChainLink(first);
  TBlock* block = GetBlockForWrite(cursor, first, 1, false);
  block->SetOwner(owner);
  FreeBlockChain(cursor, block, owner, BlocksOfSize(block->TotalSize()));
  first = 0;
  return true;
}

void TBlobFile::FreeBlockChain(TDataCursor* cursor, TBlock* block, std::uint32_t owner,
                               std::uint32_t countHint) {
  TBlock* current = block;
  std::uint32_t hint = countHint > 2 ? countHint - 1 : 1;
  TOnExit release([&] { ReleaseBlock(current); });
  {
    while (current->Next() != 0) {
      TBlock* next = nullptr;
      if (!GetNextLink(cursor, *current, hint, next)) RaiseError(QUENTO_MEMOCORRUPT);
      next->SetOwner(owner);
      PutOnFreeChain(current);
      ReleaseBlock(std::exchange(current, next));
      if (hint > 1) --hint;
    }
    PutOnFreeChain(current);
  }
}

// Whole BLOBs ------------------------------------------------------------------------------

void TBlobFile::LoadBlob(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner,
                         std::vector<std::uint8_t>& data) {
  LoadChain(cursor, first, owner, data);
}

void TBlobFile::LoadBlob(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner,
                         std::string& data) {
  LoadChain(cursor, first, owner, data);
}

namespace {

// A chain walk reads at most this many bytes of blocks at once, and this many with its first
// block.
constexpr std::uint32_t kMaxChainReadBytes = 1 << 20;
constexpr std::uint32_t kFirstChainReadBytes = 4096;

// Appends Count bytes to a BLOB's contents (no zero-fill first).
void AppendBytes(std::vector<std::uint8_t>& data, const std::uint8_t* bytes, std::uint32_t count) {
  data.insert(data.end(), bytes, bytes + count);
}
void AppendBytes(std::string& data, const std::uint8_t* bytes, std::uint32_t count) {
  data.append(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

TBlock* TBlobFile::CachedBlock(std::uint32_t number) const {
  const std::vector<TBlock*>& items = FCache.Items();
  if (items.empty()) return nullptr;
  const auto it = std::lower_bound(
      items.begin(), items.end(), number,
      [](const TBlock* block, std::uint32_t value) { return block->BlockNumber() < value; });
  return it != items.end() && (*it)->BlockNumber() == number ? *it : nullptr;
}

void TBlobFile::DecodeRunLink(const TChainRun& run, std::uint32_t number, TChainLink& link) const {
  const std::uint8_t* image = run.Bytes + static_cast<std::size_t>(number - run.First) * BlockSize;
  TBlobBlockHeader header;
  std::memcpy(&header, image, sizeof header);
  link.Number = number;
  link.Prior = header.PriorBlock;
  link.Next = header.NextBlock;
  link.Used = std::min<std::uint32_t>(header.UsedLength, GetBlockDataSize());
  link.Owner = header.Owner;
  link.TotalSize = header.TotalSize;
  link.Data = image + kBlobBlockHeaderSize;
  link.Block = nullptr;
  link.Held = false;
}

bool TBlobFile::ReadChainLink(TDataCursor* cursor, std::uint32_t number, std::uint32_t countHint,
                              TChainRun& run, TChainLink& link) {
  link.Number = number;
  // A block of the last run needs no look in the cache when the cache holds none of the run's.
  const bool inRun = run.Count != 0 && number - run.First < run.Count;
  if (!inRun || !run.Uncached) {
    if (const TBlock* block = CachedBlock(number)) {
      link.Prior = block->Prior();
      link.Next = block->Next();
      link.Used = std::min<std::uint32_t>(block->UsedLength(), GetBlockDataSize());
      link.Owner = block->Owner();
      link.TotalSize = block->TotalSize();
      link.Data = nullptr;
      link.Block = block;
      link.Held = block->UseCount() > 0;
      return true;
    }
    if (!inRun && !ReadChainRun(cursor, number, countHint, run)) return false;
  }
  DecodeRunLink(run, number, link);
  return true;
}

bool TBlobFile::ReadChainRun(TDataCursor* cursor, std::uint32_t number, std::uint32_t countHint,
                             TChainRun& run) {
  if (!FTable.Session().StrictChangeDetection() && FTable.LockBeforeRead(cursor)) return false;
  // The run grows while the chain goes on where the last one ended (or, for a chain laid out
  // backwards, as a freed chain is handed out again, just before it), and starts small again
  // after a jump.
  const bool up = run.Count != 0 && number == run.First + run.Count;
  const bool down = run.Count != 0 && number + 1 == run.First;
  const std::uint32_t largest = std::max(kMaxChainReadBytes / BlockSize, FReadAheadBlocks);
  if ((up || down) && run.Count >= run.Blocks) {
    run.Blocks = std::min(run.Blocks * 2, largest);
  } else if (run.Count != 0) {
    run.Blocks = FReadAheadBlocks;
  }
  // At least as much as a chain's first read: the blocks after a chain's end are as a rule the
  // next small BLOB's, kept for its walk.
  const std::uint32_t least = std::max<std::uint32_t>(kFirstChainReadBytes / BlockSize, 1);
  std::uint32_t count = std::min(run.Blocks, std::max(countHint, least));
  std::uint32_t start = number;
  if (down) {
    count = std::min(count, number);
    start = number - count + 1;
  } else {
    count = std::min(count, FHeader.NextBlock - number);
  }
  const std::uint32_t length = count * BlockSize;
  std::uint8_t* bytes = nullptr;
  const bool kept = length <= kBlobReadAheadBytes;
  if (kept) {
    FRunCount = 0;
    if (FRunBuffer.size() < length) FRunBuffer.resize(length);
    bytes = FRunBuffer.data();
  } else {
    if (run.LargeSize < length) {
      run.Large.reset();
      run.Large = std::make_unique_for_overwrite<std::uint8_t[]>(length);
      run.LargeSize = length;
    }
    bytes = run.Large.get();
  }
  run.Count = 0;
  // The blocks after the one asked may not have reached the file yet (appended and still
  // cached); only the whole blocks read are used, and the block asked must be one of them.
  const std::int64_t read =
      ReadBufferAt(static_cast<std::uint64_t>(BlockOffset(start)), bytes, length, true);
  if (read < static_cast<std::int64_t>(number - start + 1) * BlockSize) {
    RaiseError(QUENTO_READERR);
  }
  run.First = start;
  run.Count = static_cast<std::uint32_t>(read / BlockSize);
  run.Bytes = bytes;
  const std::vector<TBlock*>& cached = FCache.Items();
  const auto it = std::lower_bound(
      cached.begin(), cached.end(), run.First,
      [](const TBlock* block, std::uint32_t value) { return block->BlockNumber() < value; });
  run.Uncached = it == cached.end() || (*it)->BlockNumber() - run.First >= run.Count;
  if (FTable.IsEncrypted()) {
    const std::uint32_t dataSize = GetBlockDataSize();
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      std::uint8_t* image = bytes + static_cast<std::size_t>(i) * BlockSize;
      DecryptBuffer(image, kBlobBlockHeaderSize, kDataKeyLow, kDataKeyHigh);
      DecryptBuffer(image + kBlobBlockHeaderSize, dataSize, kDataKeyLow, kDataKeyHigh);
    }
  }
  if (kept) {
    FRunFirst = run.First;
    FRunCount = run.Count;
  }
  return true;
}

void TBlobFile::ResumeKeptRun(TChainRun& run) {
  run.First = FRunFirst;
  run.Count = FRunCount;
  run.Bytes = FRunBuffer.data();
  // The cache may have taken blocks of the run since (changed ones among them).
  const std::vector<TBlock*>& cached = FCache.Items();
  const auto it = std::lower_bound(
      cached.begin(), cached.end(), run.First,
      [](const TBlock* block, std::uint32_t value) { return block->BlockNumber() < value; });
  run.Uncached = it == cached.end() || (*it)->BlockNumber() - run.First >= run.Count;
}

template <class TBytes>
void TBlobFile::LoadChain(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner,
                          TBytes& data) {
  data.clear();
  if (first == 0) return;
  const std::uint32_t dataSize = GetBlockDataSize();
  TChainRun run;
  for (;;) {
    run.Count = 0;
    run.Blocks = FReadAheadBlocks;
    // A small BLOB read after another one lies in the run read for that one as a rule.
    if (FRunCount != 0) ResumeKeptRun(run);
    CheckChainLink(first);
    TChainLink link;
    // The first block tells how many blocks follow: it is read with the few after it, which
    // hold a small BLOB whole when its chain runs on through them.
    if (!ReadChainLink(cursor, first, 1, run, link)) {
      continue;
    }
    if (link.Owner != owner) RaiseError(QUENTO_KEYORRECDELETED);
    const std::uint32_t size = link.TotalSize;
    // No chain of distinct blocks holds more than the file's blocks do, so a size no chain
    // reaches costs no memory.
    data.clear();
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        size, static_cast<std::uint64_t>(GetLastBlockNumber()) * dataSize)));
    std::uint32_t read = 0;
    bool restart = false;
    for (;;) {
      if (link.Owner != owner) RaiseError(QUENTO_KEYORRECDELETED);
      if (link.Held) RaiseError(QUENTO_MEMOCORRUPT);
      const std::uint32_t wanted = std::min(dataSize, size - read);
      const std::uint32_t copied = std::min(wanted, link.Used);
      if (copied > 0) {
        if (link.Block != nullptr) {
          const std::size_t at = data.size();
          data.resize(at + copied);
          link.Block->ReadData(0, copied, reinterpret_cast<std::uint8_t*>(data.data()) + at);
        } else {
          AppendBytes(data, link.Data, copied);
        }
      }
      read += copied;
      if (copied == 0 || copied < wanted || read == size || link.Next == 0) break;
      const std::uint32_t current = link.Number;
      const std::uint32_t next = link.Next;
      CheckChainLink(next);
      // A block that links to itself: the walk still holds it.
      if (next == current) RaiseError(QUENTO_MEMOCORRUPT);
      if (run.Uncached && next - run.First < run.Count) {
        DecodeRunLink(run, next, link);
      } else if (!ReadChainLink(cursor, next, BlocksOfSize(size - read), run, link)) {
        restart = true;
        break;
      }
      if (link.Held || link.Prior != current) RaiseError(QUENTO_MEMOCORRUPT);
    }
    if (restart) continue;
    if (read != size) RaiseError(QUENTO_ENDOFBLOB);
    return;
  }
}

void TBlobFile::SaveBlob(TDataCursor* cursor, std::uint32_t& first, std::uint32_t owner,
                         const std::uint8_t* data, std::uint32_t size) {
  if (size == 0) {
    FreeBlob(cursor, first, owner);
    return;
  }
  if (first == 0 && AppendNewChain(first, owner, data, size)) return;
  TBlock* block = nullptr;
  std::uint32_t oldSize = 0;
  if (first != 0) {
    CheckChainLink(first);
    block = GetBlockForWrite(cursor, first, 1, false);
    oldSize = block->TotalSize();
  } else {
    block = AllocNewBlock(cursor);
    first = block->BlockNumber();
  }
  const std::uint32_t dataSize = GetBlockDataSize();
  const std::uint32_t oldBlocks = BlocksOfSize(oldSize);
  // The position of the current block in the chain, 1 for the first.
  std::uint32_t position = 1;
  const auto oldBlocksAhead = [&] { return oldBlocks > position ? oldBlocks - position : 1; };
  TOnExit release([&] { ReleaseBlock(block); });
  {
    block->SetOwner(owner);
    block->SetTotalSize(size);
    std::uint32_t written = 0;
    for (;;) {
      const std::uint32_t count = std::min(dataSize, size - written);
      block->WriteData(0, count, data + written);
      written += count;
      if (written == size) break;
      TBlock* next = nullptr;
      if (block->Next() != 0) {
        if (!GetNextLink(cursor, *block, oldBlocksAhead(), next)) RaiseError(QUENTO_MEMOCORRUPT);
      } else {
        next = AllocNewBlock(cursor);
      }
      block->SetNext(next->BlockNumber());
      next->SetPrior(block->BlockNumber());
      next->SetOwner(owner);
      next->SetTotalSize(0);
      ReleaseBlock(std::exchange(block, next));
      ++position;
    }
    if (block->Next() != 0) {
      // The old chain was longer: its tail goes to the free chain.
      TBlock* tail = nullptr;
      if (!GetNextLink(cursor, *block, oldBlocksAhead(), tail)) RaiseError(QUENTO_MEMOCORRUPT);
      FreeBlockChain(cursor, tail, owner, oldBlocksAhead());
      block->SetNext(0);
    }
  }
}

bool TBlobFile::AppendNewChain(std::uint32_t& first, std::uint32_t owner, const std::uint8_t* data,
                               std::uint32_t size) {
  // Another process's reader, or a rollback, would need the blocks to stay in the cache until
  // the table writes them; a free block would have to be taken first.
  if (first != 0 || size == 0 || !FTable.Exclusive() || FTable.InTransaction() ||
      FHeader.FreeChainHead != 0) {
    return false;
  }
  const std::uint32_t blocks = BlocksOfSize(size);
  const std::uint32_t start = FHeader.NextBlock;
  const std::uint64_t last = static_cast<std::uint64_t>(start) + blocks - 1;
  // A chain that passes the file's largest block goes block by block, to fail where it does.
  if (last > kMaxBlobBlockNumber || last * BlockSize + kBlobHeaderSize > kMaxBlobFileEnd) {
    return false;
  }
  // The cache is sorted by number: none of the new blocks may be cached already.
  const std::vector<TBlock*>& cached = FCache.Items();
  if (!cached.empty() && cached.back()->BlockNumber() >= start) return false;
  FRunCount = 0;
  const bool encrypted = FTable.IsEncrypted();
  const std::uint32_t dataSize = GetBlockDataSize();
  const std::uint32_t runBlocks = std::max<std::uint32_t>(kMaxWriteRunBytes / BlockSize, 1);
  const std::uint32_t bufferBlocks = std::min(blocks, runBlocks);
  // The images are made in the buffer the cache's writes use (no write of those comes between).
  FWriteBuffer.resize(static_cast<std::size_t>(bufferBlocks) * BlockSize);
  std::uint8_t* const buffer = FWriteBuffer.data();
  for (std::uint32_t done = 0; done < blocks;) {
    const std::uint32_t count = std::min(runBlocks, blocks - done);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t position = done + i;  // in the chain, 0 for the first block
      const std::uint32_t offset = position * dataSize;
      const std::uint32_t used = std::min(dataSize, size - offset);
      TBlobBlockHeader header;
      header.PriorBlock = position == 0 ? 0 : start + position - 1;
      header.NextBlock = position + 1 == blocks ? 0 : start + position + 1;
      header.UsedLength = static_cast<std::uint16_t>(used);
      header.Owner = owner;
      header.TotalSize = position == 0 ? size : 0;
      std::uint8_t* image = buffer + static_cast<std::size_t>(i) * BlockSize;
      std::memcpy(image, &header, sizeof header);
      std::memcpy(image + kBlobBlockHeaderSize, data + offset, used);
      // A new block's unused bytes are zeros.
      if (used < dataSize) std::memset(image + kBlobBlockHeaderSize + used, 0, dataSize - used);
      if (encrypted) {
        EncryptBuffer(image, kBlobBlockHeaderSize, kDataKeyLow, kDataKeyHigh);
        EncryptBuffer(image + kBlobBlockHeaderSize, dataSize, kDataKeyLow, kDataKeyHigh);
      }
    }
    {
      FileSectionLock section(*this);
      Seek(0, BlockOffset(start + done));
      WriteBuffer(buffer, count * BlockSize);
    }
    // The blocks reach the file before the header that counts them.
    done += count;
    FHeader.NextBlock = start + done;
    FHeader.HeaderChanged = 1;
    FTable.SetWritten();
  }
  first = start;
  return true;
}

// Writing, dropping and trimming ---------------------------------------------------------------

bool TBlobFile::WriteDirtyBlocks() {
  FWriteList.clear();
  for (const auto& block : FCache.Items()) {
    if (block->IsDirty() && block->UseCount() == 0 && !InReadRange(block->BlockNumber())) {
      FWriteList.push_back(block);
    }
  }
  if (FWriteList.empty()) return false;
  FRunCount = 0;
  const bool encrypted = FTable.IsEncrypted();
  const std::size_t maxRun = std::max<std::size_t>(kMaxWriteRunBytes / BlockSize, 1);
  for (std::size_t first = 0; first < FWriteList.size();) {
    std::size_t end = first + 1;
    while (end < FWriteList.size() && end - first < maxRun &&
           FWriteList[end]->BlockNumber() == FWriteList[end - 1]->BlockNumber() + 1) {
      ++end;
    }
    const std::size_t count = end - first;
    FWriteBuffer.resize(count * BlockSize);
    for (std::size_t i = 0; i < count; ++i) {
      FWriteList[first + i]->SaveToBuffer(FWriteBuffer.data() + i * BlockSize, encrypted);
    }
    {
      FileSectionLock section(*this);
      Seek(0, BlockOffset(FWriteList[first]->BlockNumber()));
      WriteBuffer(FWriteBuffer.data(), static_cast<std::uint32_t>(count * BlockSize));
    }
    for (std::size_t i = first; i < end; ++i) FWriteList[i]->ClearChanged();
    FCache.ForgetVictimSearch();
    FTable.SetWritten();
    first = end;
  }
  FWriteList.clear();
  return true;
}

void TBlobFile::DirtyRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) const {
  for (const auto& block : FCache.Items()) {
    if (block->IsDirty()) {
      out.emplace_back(static_cast<std::uint64_t>(BlockOffset(block->BlockNumber())), BlockSize);
    }
  }
}

void TBlobFile::DropCachedBlocks() {
  FRunCount = 0;
  for (auto& block : FCache.TakeAll()) {
    // The others go back to the pool.
    if (block->UseCount() > 0) FDetached.push_back(std::move(block));
  }
  FBlockStack.ReleaseIdleSlabs(true);
}

void TBlobFile::TrimCache() {
  const std::size_t limit = CacheLimit();
  for (int pass = 0; pass < 2 && FCache.Count() > limit; ++pass) {
    if (pass == 1 && (FTable.InTransaction() || !WriteDirtyBlocks())) break;
    // The blocks taken go back to the pool.
    FCache.TakeVictims(FCache.Count() - limit);
  }
  FCache.SetCapacity(std::max(FCache.Count(), limit));
  FBlockStack.ReleaseIdleSlabs(true);
}

// Locks ------------------------------------------------------------------------------------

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
