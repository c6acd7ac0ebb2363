// The BLOB file (".BLB") of a table with BLOB fields: a 512-byte header, then blocks of the
// table's BLOB block size B (block n at offset 512 + (n - 1) x B), each an 18-byte block header
// and B - 18 data bytes (BlobBlock.h), chained per BLOB.
//
// Header layout (little-endian, 512 bytes):
//   0   4  change counter: raised by every header write (and by MarkHeaderChanged)
//   4   4  reserved        8  1  version, 5
//   9   4  head of the free-block chain, 0 when empty
//   13  4  next block number (1 in a new file); the last block is this minus 1
//   17  1  header-changed byte, stored as it stands
//   18  494 reserved
// An encrypted table's header is scrambled as one 512-byte run with the data key.
//
// A BLOB is a chain of blocks linked forward by their next links (and back by their prior
// links), each block full except the last, every block carrying the BLOB's owner (its sequence
// number, also in the record) and the first one its total size. The record names the first
// block. Freed blocks are pushed one by one on the free chain (so a freed chain lies there in
// reverse order) and are handed out again before the file grows; the file only grows, except
// through Empty. Chains are checked as they are walked: a link outside the file's blocks, a
// block whose prior link does not name the block it was reached from (a loop, a crossed chain),
// or a block that another caller holds is 8963; an owner that differs from the record's is
// 8708; a chain that ends before its size is 8711.
//
// The block cache: blocks come from the file's pool (TBlockStack: slabs of block objects, see
// BlobBlock.h; the slabs whose blocks are all idle go back to the system when the cache is
// trimmed or dropped, and all of them when the file closes) into a cache sorted by
// number with a table of slots by number tried before the search and a recency chain
// (NumberedCache.h). Its limit is the smaller of the session's BLOB buffer bytes / B and BLOB
// buffer count. A block that is not cached is read after the reader's read lock (unless strict
// change detection), with up to 16 KB of the following blocks the caller still needs in the
// same read. A new block goes to the least recently used clean, unheld block, searched from
// where the last search stopped (the changed and held blocks it passed are not walked again);
// when none is clean, or the only clean ones are those the read in progress has just brought in,
// the changed blocks are written (never inside a transaction, whose changes must stay in memory
// so that a rollback can drop them) and, when still none is free, the cache grows by 32 blocks
// or a quarter of its size, whichever is more.
// Changed blocks are written sorted by number, each run of consecutive blocks (up to 1 MB) copied
// into the write buffer (an unencrypted block's image in one copy) and written in one write, but
// never a block held by a caller or one inside the range a read is filling.
//
// A whole BLOB (LoadBlob) is read past the cache: each link is taken from the cache when cached
// (it may be changed and not written yet), else from a run of blocks read from the file in one
// read: 4 KB from the first block on, then 16 KB, doubling up to 1 MB while the chain goes on
// through consecutive blocks (forwards, or backwards as a freed chain is handed out again), and
// after the first never more than the blocks the BLOB still needs beyond 4 KB; the walk makes the
// same checks in the same order as a walk through the cache. The last run of up to 16 KB read
// stays for the next walks (small BLOBs written one after another lie in one run), until the
// cached blocks are dropped or the file writes blocks. A new BLOB of a table no other process
// opens, saved outside a transaction while the free chain is empty, is written straight to the end
// of the file in writes of up to 1 MB, with the bytes the cache would have written.
//
// The reader and writer locks between processes are those of the index file (IndexFile.h);
// the table takes both files' writer locks together and writes this header after the blocks. A
// reader takes the index file's reader lock alone, which keeps out the writers of both files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileHandler.h"
#include "engine/storage/BlobBlock.h"
#include "engine/storage/NumberedCache.h"

namespace engine {

class TDataTable;
class TDataCursor;

#pragma pack(push, 1)
struct TBlobHeader {
  std::uint32_t ChangeCount;
  std::uint32_t Reserved1;
  std::uint8_t Version;
  std::uint32_t FreeChainHead;
  std::uint32_t NextBlock;
  std::uint8_t HeaderChanged;
  std::uint8_t Reserved2[494];
};
#pragma pack(pop)

static_assert(sizeof(TBlobHeader) == 512);
static_assert(offsetof(TBlobHeader, NextBlock) == 13);
static_assert(offsetof(TBlobHeader, HeaderChanged) == 17);

inline constexpr std::uint32_t kBlobHeaderSize = 512;
inline constexpr std::uint32_t kBlobBlockHeaderSize = 18;
inline constexpr std::uint8_t kBlobFileVersion = 5;
// A new block's number stays within this, and its end within kMaxBlobFileEnd bytes.
inline constexpr std::uint32_t kMaxBlobBlockNumber = 2000000000;
inline constexpr std::uint64_t kMaxBlobFileEnd = 4000000000;
// Read-ahead reads at most this many bytes of blocks at once.
inline constexpr std::uint32_t kBlobReadAheadBytes = 16384;
// The cache grows by at least this many blocks when every cached block is changed or held.
inline constexpr std::size_t kBlobCacheGrowth = 32;

using TBlobCache = TNumberedCache<TBlock, &TBlock::BlockNumber>;

// Reading Count bytes at Offset of a BLOB's Size bytes of contents Data: copies what lies
// within the contents to Destination and gives the number copied in CountRead; 0 when all
// Count bytes were there, else 8711 (a read past the end copies the bytes up to the end).
std::uint16_t CopyBlobRange(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset,
                            std::uint32_t count, std::uint8_t* destination,
                            std::uint32_t& countRead);

class TBlobFile : public TFileHandler {
 public:
  // The owning table gives the session, the error context, the encrypted flag and the
  // transaction state, and learns of every write; it outlives this object.
  explicit TBlobFile(TDataTable& table);
  ~TBlobFile() override;

  // The block size B; the table sets it (from the data file header) before Open or CreateFile.
  std::uint16_t BlockSize = 512;

  // Opens the file and reads its header: 9498 for a block size of 18 bytes or less, 12035 for
  // a version other than 5, 8961 for a next block number of 0, past the largest block, or whose
  // last block would start past the end of the file (the file is closed again). Sizes the cache
  // to the session's limit. Nothing when already open.
  void Open() override;
  // Drops every cached block without writing and closes the file (the table flushes first).
  void Close() override;
  // Creates the file (held exclusively until closed) with a new header in memory: version 5,
  // free chain 0, next block 1, marked changed; written by the next WriteHeader.
  void CreateFile() override;
  // Drops the cached blocks and cuts the file to its header; version 5, next block 1, free
  // chain 0, marked changed.
  void Empty();

  // Reads the header (8961 as at Open).
  void ReadHeader();
  // Reads the header; takes it and returns true when its change counter differs from the one
  // in memory, else keeps the one in memory and returns false. The table then drops the blocks.
  bool ReReadHeader();
  // When Force or the header is marked changed: raises the change counter and writes the header;
  // the table learns that it wrote. Returns whether it wrote.
  bool WriteHeader(bool force);
  // Raises the change counter and marks the header changed without writing.
  void MarkHeaderChanged();
  // 12035 unless the version is 5.
  void CheckVersion();
  // CheckVersion, then 8961 when the free-chain head is not a valid block number.
  void CheckHeader();

  bool IsHeaderChanged() const { return FHeader.HeaderChanged != 0; }
  std::uint32_t GetChangeCount() const { return FHeader.ChangeCount; }
  const TBlobHeader& Header() const { return FHeader; }
  std::uint32_t GetLastBlockNumber() const {
    return FHeader.NextBlock > 0 ? FHeader.NextBlock - 1 : 0;
  }
  std::uint32_t GetFreeChainHead() const { return FHeader.FreeChainHead; }
  // The free-chain head, or the next block number when the chain is empty.
  std::uint32_t GetNextFreeBlock() const;
  void SetFreeChainHead(std::uint32_t block);
  std::uint32_t GetBlockDataSize() const { return BlockSize - kBlobBlockHeaderSize; }
  // 0, or 1..last block number when the file has blocks.
  bool IsValidBlockNumber(std::uint32_t block) const;
  // The number of blocks that hold Size bytes.
  std::uint32_t BlocksOfSize(std::uint32_t size) const;

  // Blocks. Cursor (may be null) is the reader whose read lock is taken before a block is read
  // from the file. A block returned is held until ReleaseBlock.
  // Block Number: from the cache, read from the file (with ReadAhead, up to 16 KB of the
  // CountHint blocks the caller needs from it on in the same read), or, when Number is the next
  // block number, a new empty block at the end of the file (changed, so that it is written). False,
  // with no block, when the read lock showed another process's change: the caller starts its
  // operation again. 8963 for block 0 or a block past the next block number, 9479 past the file's
  // largest block, 9217 for a block the file does not hold.
  bool GetBlock(TDataCursor* cursor, std::uint32_t number, TBlock*& block, std::uint32_t countHint,
                bool readAhead);
  // Ends one use of the block (none: nothing).
  void ReleaseBlock(TBlock* block);
  // A held, emptied block for a new link of a chain: the head of the free chain (which moves
  // on to its next link), or a new block at the end. The caller sets its owner and links.
  TBlock* AllocNewBlock(TDataCursor* cursor);
  // Makes the block the head of the free chain.
  void PutOnFreeChain(TBlock* block);
  // Puts the whole chain that starts at First on the free chain; First becomes 0. Nothing for
  // First 0. Returns true.
  bool FreeBlob(TDataCursor* cursor, std::uint32_t& first, std::uint32_t owner);
  // Puts the chain from the held Block on on the free chain, releasing every block (Block too,
  // also on failure). CountHint: the blocks of the chain from Block on.
  void FreeBlockChain(TDataCursor* cursor, TBlock* block, std::uint32_t owner,
                      std::uint32_t countHint);

  // A BLOB's chain as a whole.
  // Reads the BLOB whose chain starts at First into Data (empty for First 0), starting again
  // when the read lock showed another process's change: 8708 when a block's owner is not Owner,
  // 8963 for a broken chain, 8711 when the chain ends before the BLOB's size.
  void LoadBlob(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner,
                std::vector<std::uint8_t>& data);
  void LoadBlob(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner, std::string& data);
  // Writes Size bytes as the BLOB whose chain starts at First (0: a new chain, whose first
  // block First becomes), every block carrying Owner: the existing blocks are rewritten in
  // place, missing ones allocated, surplus ones freed. Size 0 frees the chain (First becomes
  // 0). Under the table's write lock.
  void SaveBlob(TDataCursor* cursor, std::uint32_t& first, std::uint32_t owner,
                const std::uint8_t* data, std::uint32_t size);

  // The block cache: writing the changed blocks (whether anything was written), dropping every
  // cached block without writing (a held one is kept apart until released), and shrinking the
  // cache to the session's limit by dropping the least recently used clean blocks (after
  // writing the changed ones, outside a transaction); its capacity is then the larger of the
  // blocks left and the limit.
  bool WriteDirtyBlocks();
  // Adds the places (offset, length) WriteDirtyBlocks would write to Out.
  void DirtyRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) const;
  void DropCachedBlocks();
  void TrimCache();
  const TBlobCache& Cache() const { return FCache; }
  const TBlockStack& BlockPool() const { return FBlockStack; }
  // The smaller of the session's BLOB buffer bytes / B and BLOB buffer count.
  std::size_t CacheLimit() const;
  std::uint32_t ReadAheadBlocks() const { return FReadAheadBlocks; }

  // Reader and writer locks between processes; false when they cannot be had or released.
  bool ReadLock(std::uint16_t& token);
  bool ReadUnlock(std::uint16_t token);
  bool WriteLock();
  bool WriteUnlock();

  // Raises Code with the table and database as context.
  [[noreturn]] void RaiseError(std::uint16_t code) const;

 private:
  // One block as a chain walk sees it: a cached block (which may be changed or held), or one
  // decoded from the run of blocks the walk read from the file. Data stays valid until the
  // walk reads its next block.
  struct TChainLink {
    std::uint32_t Number = 0;
    std::uint32_t Prior = 0;
    std::uint32_t Next = 0;
    std::uint32_t Used = 0;  // data bytes in use, at most B - 18
    std::uint32_t Owner = 0;
    std::uint32_t TotalSize = 0;
    const std::uint8_t* Data = nullptr;  // the data of a block read from the file
    const TBlock* Block = nullptr;       // or the cached block
    bool Held = false;                   // a cached block another caller holds
  };
  // The blocks a chain walk read from the file in one read, unscrambled: First .. First +
  // Count - 1 at Bytes. Blocks is the length of the walk's next read while the chain runs on
  // through consecutive blocks; it grows as they do.
  struct TChainRun {
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
    std::uint32_t Blocks = 0;
    std::uint8_t* Bytes = nullptr;
    bool Uncached = false;  // the cache holds none of the run's blocks
    std::unique_ptr<std::uint8_t[]> Large;
    std::uint32_t LargeSize = 0;
  };
  // LoadBlob into either kind of byte container: the chain is walked without the cache (a
  // cached block is taken from it, as it may be newer than the file), the blocks it does not
  // hold read from the file in runs that grow while the chain's blocks follow one another.
  template <class TBytes>
  void LoadChain(TDataCursor* cursor, std::uint32_t first, std::uint32_t owner, TBytes& data);
  // The block Number of a chain walk; CountHint is the blocks the walk still needs from it on.
  // False when the read lock showed another process's change (the walk starts again).
  bool ReadChainLink(TDataCursor* cursor, std::uint32_t number, std::uint32_t countHint,
                     TChainRun& run, TChainLink& link);
  // The block Number of the run (one of its blocks) as the walk sees it.
  void DecodeRunLink(const TChainRun& run, std::uint32_t number, TChainLink& link) const;
  // Starts a chain walk's run as the kept run, its blocks taken unless the cache holds one.
  void ResumeKeptRun(TChainRun& run);
  // Reads the run of blocks from Number on (or, for a chain going backwards, up to it) that
  // holds block Number (a run of at most kBlobReadAheadBytes into the kept run's buffer, which it
  // becomes); false as ReadChainLink.
  bool ReadChainRun(TDataCursor* cursor, std::uint32_t number, std::uint32_t countHint,
                    TChainRun& run);
  // The cached block Number without changing its recency, or null.
  TBlock* CachedBlock(std::uint32_t number) const;
  // SaveBlob of a new chain into a file no other process opens, outside a transaction, while
  // the free chain is empty: its blocks are appended at the end of the file in large writes
  // instead of through the cache. False (nothing done) when it does not apply.
  bool AppendNewChain(std::uint32_t& first, std::uint32_t owner, const std::uint8_t* data,
                      std::uint32_t size);
  void ReadRawHeader(TBlobHeader& header);
  // 12035 / 8961 for a header read from the file that cannot be used safely (as at Open).
  void ValidateHeader(const TBlobHeader& header);
  void CheckBlockSize() const;
  // 8963 unless Number is one of the file's blocks (1..last).
  void CheckChainLink(std::uint32_t number) const;
  // GetBlock for the writing operations, which run under the write lock and so never see
  // another process's change: a request to start again is 8963.
  TBlock* GetBlockForWrite(TDataCursor* cursor, std::uint32_t number, std::uint32_t countHint,
                           bool readAhead);
  // The next block of a chain walk from the held Current, held: 8963 for a link outside the
  // file, a block held by another caller or one whose prior link is not Current. False (no
  // block) when the read asked for a restart.
  bool GetNextLink(TDataCursor* cursor, const TBlock& current, std::uint32_t countHint,
                   TBlock*& next);
  // A block object of this file's data size from the pool.
  std::unique_ptr<TBlock> AllocBlockObject();
  // A cleared block object cached as Number (not cached yet), its data zeroed when ZeroData
  // (else left for the caller to load): a new one while the cache holds fewer than its
  // capacity, else the least recently used clean, unheld block, else one more with the
  // capacity raised. Outside a transaction the changed blocks are written first when no block
  // is clean and unheld or the only ones are those the read in progress brought in.
  TBlock* TakeCacheSlot(std::uint32_t number, bool zeroData);
  // Reads blocks Number .. Number + Count - 1 (those the file holds, at least Number) and
  // caches those not cached or cached clean and unheld; returns block Number.
  TBlock* ReadBlocks(std::uint32_t number, std::uint32_t count);
  bool InReadRange(std::uint32_t number) const;
  std::int64_t BlockOffset(std::uint32_t number) const {
    return kBlobHeaderSize + static_cast<std::int64_t>(number - 1) * BlockSize;
  }

  TDataTable& FTable;
  TBlobHeader FHeader;
  // Before the cache and the detached blocks, which give their blocks back to it.
  TBlockStack FBlockStack;
  TBlobCache FCache;
  // Blocks dropped from the cache while held; pooled when their last use ends.
  std::vector<std::unique_ptr<TBlock>> FDetached;
  std::vector<TBlock*> FWriteList;
  std::vector<std::uint8_t> FReadBuffer;
  // The last run of at most kBlobReadAheadBytes a chain walk read (blocks FRunFirst .. FRunFirst
  // + FRunCount - 1, unscrambled), kept for the walks that follow: the next small BLOBs lie in
  // it as a rule. It holds what the file held when it was read, so it goes wherever the cached
  // blocks go without being written (another process's change, a rollback) and whenever this
  // file writes blocks; a walk still takes a cached block before it.
  std::vector<std::uint8_t> FRunBuffer;
  std::uint32_t FRunFirst = 0;
  std::uint32_t FRunCount = 0;
  std::vector<std::uint8_t> FWriteBuffer;
  // The file range ReadBlocks is filling (length 0 otherwise).
  std::int64_t FReadOffset = 0;
  std::uint32_t FReadLength = 0;
  std::uint32_t FReadAheadBlocks = 1;
};

}  // namespace engine
