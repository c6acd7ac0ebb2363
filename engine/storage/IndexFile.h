// The index file (".IDX") of a table: one 4096-byte header that holds the definitions of the
// table's indexes and its record count, then 4096-byte pages (page n at offset n x 4096) in
// which each index keeps its B-tree.
//
// Header layout (little-endian, 4096 bytes):
//   0     4  change counter: raised by every header write (and by MarkHeaderChanged in a
//            transaction); other processes compare it to detect changes
//   4     4  reserved            8  1  version, 5
//   9     4  next page number (1 in a new file)
//   13    1  number of secondary indexes (0-30)
//   14    33 x 120  index descriptors: 0 primary, 1-30 secondary, 31 "Sys Deleted", 32 "Sys Text"
//   3974  4  record count (live records of the table)
//   3978  1  default-primary flag: the table has no primary key fields
//   3979  1  header-changed byte, stored as it stands when the header is written
//   3980  116 reserved
// An encrypted table's header is scrambled as one 4096-byte run with the data key.
//
// Locks between processes (byte-range locks on the shared file; the BLOB file takes the same):
//   writer  65536 bytes at 0xFFFEFFFF (0xFFFEFFFF..0xFFFFFFFE)
//   reader  1 byte at 0xFFFFFFFF - r, r a random token 1..65535
// Every reader byte lies inside the writer region, so a writer excludes all readers and every
// other writer, while readers exclude each other only when they draw the same token (the second
// then retries with another one). Each take makes the session's FileLockTries attempts (32767
// by default), kFileLockWait apart; the wait goes through LockWait.
//
// This unit keeps the header, the record count and the locks; the pages and their caches come
// with the B-tree, which extends this class. The table writes the header after the pages, so a
// reader that sees a new change counter sees the pages it counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/FileHandler.h"

namespace engine {

class TDataTable;
class TDataSession;

#pragma pack(push, 1)
// One index definition as the header stores it (120 bytes).
struct TIndexDesc {
  std::uint8_t Name[31];  // short string; empty for the primary index
  std::uint16_t KeyLength;
  std::uint8_t Descending;
  std::uint8_t CaseInsensitive;
  std::uint8_t Unique;
  std::uint8_t Compression;  // leaf pages: 0 none, 1 leading count, 2 trailing count, 3 both
  std::uint8_t FieldCount;   // 0-16
  std::uint8_t FieldDescending[16];
  std::uint16_t FieldNumbers[16];  // unused entries 0, no zero before a non-zero
  std::uint32_t RootPage;          // 0: the index is empty
  std::uint32_t FreeChain;         // first page of this index's free pages, 0 none
  std::uint8_t RebuildMark;
  std::uint8_t Reserved1;
  std::uint32_t ParamsPage;  // first full-text parameters page, 0 none
  std::uint8_t NoKeyCounts;
  std::uint8_t Temporary;
  std::uint8_t Reserved2[18];
};

struct TIndexHeader {
  std::uint32_t ChangeCount;
  std::uint32_t Reserved1;
  std::uint8_t Version;
  std::uint32_t NextPage;
  std::uint8_t SecondaryCount;
  TIndexDesc Indexes[33];
  std::uint32_t RecordCount;
  std::uint8_t DefaultPrimary;
  std::uint8_t HeaderChanged;
  std::uint8_t Reserved2[116];
};
#pragma pack(pop)

static_assert(sizeof(TIndexDesc) == 120);
static_assert(offsetof(TIndexDesc, KeyLength) == 31);
static_assert(offsetof(TIndexDesc, FieldDescending) == 38);
static_assert(offsetof(TIndexDesc, FieldNumbers) == 54);
static_assert(offsetof(TIndexDesc, RootPage) == 86);
static_assert(offsetof(TIndexDesc, ParamsPage) == 96);
static_assert(offsetof(TIndexDesc, Temporary) == 101);
static_assert(sizeof(TIndexHeader) == 4096);
static_assert(offsetof(TIndexHeader, Indexes) == 14);
static_assert(offsetof(TIndexHeader, RecordCount) == 3974);
static_assert(offsetof(TIndexHeader, HeaderChanged) == 3979);

inline constexpr std::uint32_t kIndexPageSize = 4096;
inline constexpr std::uint8_t kIndexFileVersion = 5;
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr int kDeletedIndex = 31;  // "Sys Deleted"
inline constexpr int kTextIndex = 32;     // "Sys Text"

// The reader and writer regions of the index and BLOB files.
inline constexpr std::uint64_t kWriterLockOffset = 0xFFFEFFFF;
inline constexpr std::uint64_t kWriterLockLength = 65536;
inline constexpr std::uint64_t kReaderLockBase = 0xFFFFFFFF;
// The wait between two tries of a reader, writer or semaphore lock.
inline constexpr std::chrono::milliseconds kFileLockWait{3};

// Takes a reader lock on File (a new random token before each attempt) and gives its token;
// false after the session's tries. The caller releases it with ReleaseReaderLock.
bool TakeReaderLock(TFileHandler& file, const TDataSession& session, std::uint16_t& token);
bool ReleaseReaderLock(TFileHandler& file, std::uint16_t token);
// Takes the writer lock on File, waiting until no reader holds a byte; false after the tries.
bool TakeWriterLock(TFileHandler& file, const TDataSession& session);
bool ReleaseWriterLock(TFileHandler& file);

class TIndexFile : public TFileHandler {
 public:
  // The owning table gives the session, the error context, the encrypted flag and the
  // transaction state, and learns of every write; it outlives this object.
  explicit TIndexFile(TDataTable& table);
  ~TIndexFile() override;

  // Opens the file and reads its header: 12035 for a version other than 5, 8961 for more than
  // 32 secondary indexes (the file is closed again). Nothing when already open.
  void Open() override;
  // Closes the file; nothing cached is written (the table flushes first).
  void Close() override;
  // Creates the file (held exclusively until closed) with a new header in memory: version 5,
  // next page 1, the two built-in descriptors, record count 0, marked changed. The header
  // reaches the disk with the next WriteHeader.
  void CreateFile() override;
  // Cuts the file back to its header; version 5, next page 1, record count 0, and every
  // descriptor's root page, free chain and parameters page 0 (the definitions stay). Marked
  // changed.
  void Empty();

  // Reads the header from the file (under the file's section); the changed flag is then clear.
  void ReadHeader();
  // Reads the header; when its change counter differs from the one in memory, takes it and
  // returns true; otherwise keeps the header in memory (with its own changes) and returns false.
  bool ReReadHeader();
  // When Force or the header is marked changed: raises the change counter and writes the header
  // (scrambled for an encrypted table); the table learns that it wrote. Returns whether it wrote.
  bool WriteHeader(bool force);
  // Raises the change counter and marks the header changed without writing (in a transaction).
  void MarkHeaderChanged();
  // Checks the stored header: 12035 for a version other than 5, 8961 for a secondary count
  // above 30, a primary descriptor with a name, or a page number beyond the file's pages.
  void CheckHeader();

  bool IsHeaderChanged() const { return FHeader.HeaderChanged != 0; }
  std::uint32_t GetChangeCount() const { return FHeader.ChangeCount; }
  const TIndexHeader& Header() const { return FHeader; }

  // The table's record count; each change marks the header changed.
  std::int32_t GetRecordCount() const { return static_cast<std::int32_t>(FHeader.RecordCount); }
  void SetRecordCount(std::int32_t count);
  void IncRecordCount();
  void DecRecordCount();

  // The table has no primary key fields: it keeps its records in arrival order. Setting it
  // clears descriptor 0 except its free chain and parameters page.
  bool GetDefaultPrimary() const { return FHeader.DefaultPrimary != 0; }
  void SetDefaultPrimary(bool value);
  // The number of secondary indexes.
  int GetIndexCount() const { return FHeader.SecondaryCount; }
  // A copy of descriptor I (0..32).
  TIndexDesc GetIndexDescriptor(int i) const;
  std::uint32_t GetNextPageNumber() const { return FHeader.NextPage; }
  std::uint32_t GetLastPageNumber() const { return FHeader.NextPage - 1; }

  // The page caches: writing the dirty pages (whether anything was written), dropping every
  // cached page without writing, and shrinking the caches to the session's limit. The pages
  // arrive with the B-tree; until then no page is ever cached.
  bool WriteDirtyPages();
  void DropCachedPages();
  void TrimCaches();

  // Reader and writer locks between processes; false when they cannot be had or released.
  bool ReadLock(std::uint16_t& token);
  bool ReadUnlock(std::uint16_t token);
  bool WriteLock();
  bool WriteUnlock();

 private:
  // Reads 4096 bytes at offset 0 into Header, unscrambled.
  void ReadRawHeader(TIndexHeader& header);
  [[noreturn]] void RaiseError(std::uint16_t code) const;

  TDataTable& FTable;
  TIndexHeader FHeader;
};

}  // namespace engine
