// The BLOB file (".BLB") of a table with BLOB fields: a 512-byte header, then blocks of the
// table's BLOB block size B (block n at offset 512 + (n - 1) x B), each an 18-byte block header
// and B - 18 data bytes, chained per BLOB.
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
// The reader and writer locks between processes are those of the index file (IndexFile.h);
// the table takes both files' locks together. This unit keeps the header and the locks; the
// blocks and their cache come with the BLOB access layer, which extends this class. The table
// writes the header after the blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/FileHandler.h"

namespace engine {

class TDataTable;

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

class TBlobFile : public TFileHandler {
 public:
  // The owning table gives the session, the error context, the encrypted flag and the
  // transaction state, and learns of every write; it outlives this object.
  explicit TBlobFile(TDataTable& table);
  ~TBlobFile() override;

  // The block size B; the table sets it (from the data file header) before Open or CreateFile.
  std::uint16_t BlockSize = 512;

  // Opens the file and reads its header: 12035 for a version other than 5 (the file is closed
  // again). Nothing when already open.
  void Open() override;
  // Closes the file; nothing cached is written (the table flushes first).
  void Close() override;
  // Creates the file (held exclusively until closed) with a new header in memory: version 5,
  // free chain 0, next block 1, marked changed; written by the next WriteHeader.
  void CreateFile() override;
  // Cuts the file to its header; version 5, next block 1, free chain 0, marked changed.
  void Empty();

  void ReadHeader();
  // Reads the header; takes it and returns true when its change counter differs from the one
  // in memory, else keeps the one in memory and returns false.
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
  std::uint32_t GetLastBlockNumber() const { return FHeader.NextBlock - 1; }
  // The free-chain head, or the next block number when the chain is empty.
  std::uint32_t GetNextFreeBlock() const;
  void SetFreeChainHead(std::uint32_t block);
  std::uint32_t GetBlockDataSize() const { return BlockSize - kBlobBlockHeaderSize; }
  // 0, or 1..last block number when the file has blocks.
  bool IsValidBlockNumber(std::uint32_t block) const;

  // The block cache: writing the changed blocks (whether anything was written), dropping every
  // cached block without writing, and shrinking the cache to the session's limit. The blocks
  // arrive with the BLOB access layer; until then no block is ever cached.
  bool WriteDirtyBlocks();
  void DropCachedBlocks();
  void TrimCache();

  // Reader and writer locks between processes; false when they cannot be had or released.
  bool ReadLock(std::uint16_t& token);
  bool ReadUnlock(std::uint16_t token);
  bool WriteLock();
  bool WriteUnlock();

 private:
  void ReadRawHeader(TBlobHeader& header);

  TDataTable& FTable;
  TBlobHeader FHeader;
};

}  // namespace engine
