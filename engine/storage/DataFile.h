// The data file of a table (".DAT"): its header, its field descriptors and its fixed-length
// records, with the record cache, the free chain, the byte-range locks that coordinate processes,
// and the sort that condenses a whole file for the SQL executor.
//
// Byte layout (all integers little-endian):
//   0                       127-byte header (TDataHeader)
//   127                     field count x 768-byte TFieldDesc, field 1 first
//   127 + 768 x fields      the records; record n (1-based) at 127 + 768 x fields + (n - 1) x
//                           record size. A slot whose first byte is 1 is on the free chain: its
//                           bytes 1-4 name the next free slot (0 ends the chain).
// The header's next record number is one more than the number of record slots the header
// covers. A file may be longer only while a writer is between writing its records and writing
// its header; a tail left by a writer that died there holds rows that were never committed and
// is cut by CutUncommittedTail.
//
// Write order: records first, then the descriptors, then the header (WriteChanges), so a
// process killed while writing leaves a header that describes only what is on disk.
//
// Lock bytes (far beyond any data): record n at 0xFFFFFFFE - n, the header semaphore at
// 0xFFFFFFFF, the whole-table region 0xF4143DFD + 200000001 bytes (records 1 to 200000001).
//
// The record cache tries the four most recently used buffers first, then a hash index of the
// record numbers (constant time however large the buffer settings make the cache). Unchanged,
// unpinned buffers are kept in least-recently-used order and are the ones reused when the cache
// is full (a reused buffer stays in the index, filed under its new number); changed buffers are
// written first (sorted by record number, in runs of consecutive records, one write each), except
// while the table holds its transaction semaphore: then the cache grows in steps of 64 buffers and
// the changes stay in memory until the commit, or until the table's transaction buffer is full
// (TDataFileOwner::MayWriteOutChanges). The buffers are carved from slabs of about 16 KB, each
// buffer its bookkeeping and the record size rounded up to 8 bytes: a growing cache allocates a
// slab at a time, a dropped cache frees its slabs, and a cache trimmed to its limit moves its
// buffers out of the emptiest slabs and frees them, so the memory kept is that of the buffers
// cached (and those still pinned). A read-ahead enters only the record asked for; the records read
// with it wait in the read buffer (the run) and enter the cache when asked for, until a write over
// them or a dropped cache ends the run.
//
// A TDataFile belongs to one shared open table, which it reaches through TDataFileOwner. It is
// used by one thread at a time (the session component serialises the engine); every seek with
// the read or write that follows runs inside the shared file's section.
#pragma once

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/base/FileHandler.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/RecordIndex.h"

namespace engine {

class TDataSession;
class TDataCursor;

// How TDataFile::GetRecord reads a record that is neither cached nor in the last run.
struct TRecordRead {
  // The following records come with it: the owner cursor's count when Navigating (in the
  // direction Forward gives), else up to records per read (forward, more along a pass).
  bool ReadAhead = false;
  bool Navigating = false;
  bool Forward = true;
};
class TDataQuery;
class TDataFile;

static_assert(std::endian::native == std::endian::little,
              "the header is read and written as little-endian host integers");

#pragma pack(push, 1)
// The 127-byte header of a data file.
struct TDataHeader {
  std::uint32_t ChangeCount;     // raised by one at every header write
  std::uint32_t BlobBlockSize;   // bytes; 0 is read as 512
  std::uint8_t Version;          // file format: 5
  std::int32_t FreeHead;         // most recently deleted reusable slot, 0 when none
  std::int32_t NextRecordNo;     // one more than the number of slots (1 in a new file)
  std::int32_t LastAutoInc;      // last auto-increment value handed out
  std::uint16_t RecordSize;      // bytes per record
  std::uint16_t FieldCount;      // 1 to 1024
  std::uint16_t BlobFieldCount;  // at most 128
  double LastWriteTime;          // local time of the last header write: day x 86400000 + ms
  std::uint8_t Description[51];  // short string, characters scrambled when encrypted
  std::uint8_t Encrypted;        // 1: records, descriptors and the two texts are scrambled
  std::uint8_t Password[16];     // short string, characters scrambled; empty when not encrypted
  std::uint16_t LanguageId;
  std::uint16_t SortId;
  std::uint16_t UserMajorVersion;
  std::uint16_t UserMinorVersion;
  std::uint8_t HeaderChanged;     // 1 when the write was due to a change, 0 when only forced
  std::int32_t LastBlobSequence;  // last BLOB sequence number handed out
  std::int64_t EngineVersion;     // 33000: version 3.30 of the last writer
  std::uint8_t Reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(TDataHeader) == 127);
static_assert(offsetof(TDataHeader, Version) == 8);
static_assert(offsetof(TDataHeader, FreeHead) == 9);
static_assert(offsetof(TDataHeader, RecordSize) == 21);
static_assert(offsetof(TDataHeader, LastWriteTime) == 27);
static_assert(offsetof(TDataHeader, Description) == 35);
static_assert(offsetof(TDataHeader, Encrypted) == 86);
static_assert(offsetof(TDataHeader, Password) == 87);
static_assert(offsetof(TDataHeader, LanguageId) == 103);
static_assert(offsetof(TDataHeader, HeaderChanged) == 111);
static_assert(offsetof(TDataHeader, LastBlobSequence) == 112);
static_assert(offsetof(TDataHeader, EngineVersion) == 116);

inline constexpr std::uint32_t kDataHeaderSize = 127;
inline constexpr std::uint8_t kDataFileVersion = 5;
inline constexpr std::int64_t kEngineVersion = 33000;
inline constexpr std::uint16_t kMaxFieldCount = 1024;
inline constexpr std::int32_t kMaxRecordCount = 200'000'000;
inline constexpr std::uint64_t kMaxDataFileSize = 4'000'000'000;
// Lock bytes of the data file.
inline constexpr std::uint64_t kRecordLockBase = 0xFFFFFFFE;  // record n at base - n
inline constexpr std::uint64_t kSemaphoreLockOffset = 0xFFFFFFFF;
inline constexpr std::uint64_t kTableLockOffset = 0xF4143DFD;
// Held by a transaction that waits for a semaphore while it holds this table's: the byte at
// this offset plus the transaction's age (TDataDirectory::TransactionAge), far above the
// 32-bit range and the share bytes of OsLayer.h, below the semaphore's queue
// (SemaphoreQueue.h).
inline constexpr std::uint64_t kWaitingAgeOffset = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kTableLockLength = 200'000'001;
// Record locks taken inside a transaction are held between processes a block at a time: block
// b covers the lock bytes of records b x 256 + 1 to (b + 1) x 256.
inline constexpr std::int32_t kRecordLockBlock = 256;

// What a data file needs of the shared open table that owns it. The table (TDataTable)
// implements it; the data file keeps a reference for its whole life.
class TDataFileOwner {
 public:
  virtual ~TDataFileOwner() = default;
  // The session the table belongs to: buffer limits, PrivateDir, ForceBufferFlush,
  // StrictChangeDetection. Lives as long as the table.
  virtual TDataSession& GetSession() = 0;
  // The table name of error messages.
  virtual std::string GetTableName() = 0;
  // The table holds its transaction semaphore (in a transaction): the cache grows instead of
  // writing, and a read may fall short of the physical end.
  virtual bool IsSemaphoreHeld() = 0;
  // The table wrote to one of its files since it was opened; SetWritten records a write.
  virtual bool HasWritten() = 0;
  virtual void SetWritten() = 0;
  // Called before a record is read from the file (unless StrictChangeDetection): takes the
  // cursor's read lock and answers whether that showed the table changed (the caches were
  // dropped; GetRecord then returns false so the cursor resynchronises). Cursor may be null.
  virtual bool LockBeforeRead(TDataCursor* Cursor) = 0;
  // The table has no primary key fields (the index file's default-primary flag): new records
  // always take a new slot at the end.
  virtual bool IsDefaultPrimary() = 0;
  // Sets the table's record count (the index file's) after a sort condensed the file.
  virtual void SetRecordCount(std::int32_t Count) = 0;
  // Records to read ahead for a navigating cursor, at most MaxCount (at least 1).
  virtual std::int32_t GetReadAheadCount(TDataCursor* Cursor, bool Forward, std::int32_t MaxCount) {
    (void)Cursor;
    (void)Forward;
    return MaxCount;
  }
  // Tries of the header semaphore and the wait between two tries (the session's lock-wait
  // hook, which may release the components' process-wide lock meanwhile).
  virtual std::int32_t GetSemaphoreTries() { return 32767; }
  virtual void WaitForLock(std::chrono::milliseconds Time);
  // Asked in a transaction by a full cache before it grows by Growth bytes: true when its
  // changes may be written out now (the table's transaction buffer would be full), after which
  // the cache takes a buffer it holds; false lets the cache grow.
  virtual bool MayWriteOutChanges(std::size_t growth = 0) {
    (void)growth;
    return false;
  }
};

// One cached record of a data file. While its use count is above 0 it is pinned: the cache
// neither reuses nor writes it. The record bytes follow the object (the bytes next to their
// bookkeeping); records live in the data file's slabs (TDataFile), the room for the bytes being
// the record size rounded up to 8 bytes.
class TRecord {
 public:
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;

  // The record bytes: the file's record size (valid while the record is cached or held).
  std::uint8_t* Buffer() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  const std::uint8_t* Buffer() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
  // Bytes of room behind the object.
  std::int32_t Capacity() const { return Capacity_; }
  std::int32_t RecordNo() const { return RecordNo_; }
  std::uint16_t UseCount() const { return UseCount_; }
  bool IsChanged() const { return Changed_; }
  // The caller changed the bytes: the buffer must be written.
  void SetChanged();
  // Unpins: use count - 1, not below 0.
  void Release();

 private:
  friend class TDataFile;
  friend class TRecordScan;

  TRecord(TDataFile* Owner, std::int32_t Capacity) : Owner_(Owner), Capacity_(Capacity) {}

  TDataFile* Owner_;
  std::int32_t Capacity_;
  std::int32_t RecordNo_ = 0;
  std::uint16_t UseCount_ = 0;
  bool Changed_ = false;
  bool Cached_ = false;  // in the owner's cache (not a free record of a slab)
  bool Idle_ = false;    // linked in the owner's list of reusable buffers
  // The list of reusable buffers; a free record of a slab links the free ones by IdleNext_.
  TRecord* IdlePrev_ = nullptr;
  TRecord* IdleNext_ = nullptr;
};

// The callbacks of SortRecords. Records are whole records of the file (record size bytes).
// Accumulate(Query, First, Data, Group): adds Data into the group's output record Group.
using TSortAccumulate =
    std::function<void(TDataQuery* Query, bool First, std::uint8_t* Data, std::uint8_t* Group)>;
// Finish(Query, Output): completes an output record (averages).
using TSortFinish = std::function<void(TDataQuery* Query, std::uint8_t* Output)>;
// Filter(Query, Output): false drops the output record (HAVING).
using TSortFilter = std::function<bool(TDataQuery* Query, std::uint8_t* Output)>;

// What SortRecords is asked to do.
struct TSortRequest {
  // The sort fields: FieldType, SubType, PhysSize, Offset and Descending are used.
  std::span<const TFieldDesc> Fields;
  // Output records to produce (complete groups that passed the filter when grouping); negative
  // for all.
  std::int32_t Limit = -1;
  // Strings compare upper-cased by the table's language.
  bool CaseInsensitive = false;
  // Keep only the first record of each run of equal keys.
  bool Distinct = false;
  // Condense each run of equal keys into its first record through Accumulate.
  bool Grouping = false;
  TSortAccumulate Accumulate;
  // Run on every output record when set (with grouping: once its group is complete).
  TSortFinish Finish;
  TSortFilter Filter;
  TDataQuery* Query = nullptr;
};

class TDataFile : public TFileHandler {
 public:
  // Owner must outlive the data file.
  explicit TDataFile(TDataFileOwner& Owner);
  // Closes the file (cached changes are not written: the table flushes first).
  ~TDataFile() override;

  // Opens the file (FileName, InMemory, Exclusive set by the table), reads the header, checks
  // the version (12035), refuses a field count of 0 or above 1024, a record size below 9, a
  // next record number below 1 and descriptors whose layout does not give the record size
  // (8961), reads the descriptors and sizes the cache from the session's buffer limits. On any
  // failure the file is closed again and the error passes on.
  void Open() override;
  // Frees the descriptors, drops the cache without writing and closes the file.
  void Close() override;
  // A new file for the descriptors (PhysSize, Offset and the other derived members already
  // set, as CheckFieldDescs leaves them): checks 0 or more than 1024 fields (9492), more than
  // 128 BLOB fields (9498) and a record size above 65535 (9477) before anything is created,
  // then creates the file (emptying one that exists) and writes descriptors and header.
  void CreateFile(std::uint16_t LanguageId, std::uint16_t SortId, std::uint16_t UserMajorVersion,
                  std::uint16_t UserMinorVersion, bool Encrypted, std::string_view Password,
                  std::string_view Description, std::uint32_t BlobBlockSize,
                  std::span<const TFieldDesc> Descs);
  // Cuts the file after the descriptors and drops the cache: no records, free head 0, next
  // record number 1, last auto-increment 0; the header is marked changed (its change counter
  // keeps rising, so other processes see the change).
  void Empty();

  // Header.
  // Reads the 127 header bytes from the file; clears the header-changed flag.
  void ReadHeader();
  // Reads the header from the file; when its change counter differs from the one in memory,
  // takes it (byte 111 included) and returns true.
  bool HeaderChanged();
  // Whether the header and the field descriptors on disk are those in memory, with no header
  // change pending (one read of both).
  bool StoredHeaderMatches();
  // Writes the header when Force or the header-changed flag is set: raises the change counter,
  // stamps engine version and time, writes, sets the table's written flag. Whether it wrote.
  bool WriteHeader(bool Force);
  // Raises the change counter in memory and sets the header-changed and written flags.
  void MarkHeaderChanged();
  // Reads / writes the whole descriptor area (scrambled for encrypted tables). WriteFieldDescs
  // writes only when the descriptors changed and returns whether it wrote.
  void ReadFieldDescs();
  bool WriteFieldDescs();
  // Writes in the crash-safe order: changed records, descriptors, then the header (when changed
  // or forced). With FlushOS or the session's ForceBufferFlush, what was written before the
  // header is flushed before it, and the header after it. Whether anything was written.
  bool WriteChanges(bool ForceHeader, bool FlushOS);
  // Stores password (cut to 15, scrambled; empty when not encrypted), description (cut to 50,
  // scrambled when encrypted), the user versions and the last auto-increment; marks changed.
  void WriteHeaderInfo(std::string_view Password, std::string_view Description,
                       std::int32_t LastAutoInc, std::uint16_t UserMajorVersion,
                       std::uint16_t UserMinorVersion);
  std::string GetDescription() const;
  std::string GetPassword() const;
  // A copy of the header image.
  TDataHeader GetHeader() const { return Header_; }
  // The deep consistency check, in this order: version 5 (else 12035); a language other than 0
  // must have a collation for its sort id (else 15878); then 8961 for: a descriptor whose
  // PhysSize or PhysScale differs from what its type gives, whose name is empty, longer than 30,
  // not starting with a letter, "_" or a character 128-254, or repeated (case-insensitive),
  // whose number is repeated or not its position, whose type is 0, whose size breaks its type
  // (at most 250 for strings and bytes, else 0), whose default, minimum or maximum text is not
  // a value of its type, whose scale is not 0 outside BCD, or whose offset is not 5 for an
  // auto-increment field and the running offset otherwise; a record size other than the final
  // offset; a record area that is not whole records, a next record number other than slots + 1
  // or a free head outside 0..slots.
  void CheckHeader();
  // With the header semaphore (taken here with one try unless SemaphoreHeld; nothing happens
  // when another opener holds it, as a live writer may own the tail) or an exclusive file:
  // re-reads the header and cuts the file after the last slot the header covers, dropping rows
  // that a writer killed before its header write left behind. Whether it cut.
  bool CutUncommittedTail(bool SemaphoreHeld);

  // Records.
  // The cached record RecordNo, pinned, read from the file when needed (as Read says); RecordNo
  // equal to the next record number makes a new slot at the end (9479 beyond the limits). False,
  // with Record null, when the read lock showed the table changed. 8962 for RecordNo 0 or beyond
  // the next slot, or a record missing after reading.
  bool GetRecord(TDataCursor* Cursor, std::int32_t RecordNo, TRecord*& Record,
                 const TRecordRead& Read = {});
  void ReleaseRecord(TRecord* Record) { Record->Release(); }
  // Puts Bytes (record size bytes, as a cached buffer holds them) as the whole new version of
  // the stored record RecordNo into its cached buffer, which is marked changed: a record not
  // cached takes a buffer without being read. 8962 for RecordNo 0 or not below the next slot.
  void OverwriteRecord(std::int32_t RecordNo, const std::uint8_t* Bytes);
  // Copies record RecordNo (record size bytes, as a cached buffer holds it) into Out when the
  // last read-ahead run holds it and the cache holds no newer bytes, entering nothing into the
  // cache: a
  // reader stepping forward through a run leaves the cached buffers of other readers in place.
  // False (Out untouched) otherwise.
  bool CopyFromRun(std::int32_t RecordNo, std::uint8_t* Out);
  // Whether record RecordNo is cached or waits in the run (a read of it touches no file).
  bool HoldsRecord(std::int32_t RecordNo) {
    return (RecordNo >= RunFirst_ && RecordNo < RunFirst_ + RunCount_) ||
           FindCached(RecordNo) != nullptr;
  }
  // Brings the records of Records (a reader's next ones in its own order; reordered here) into
  // the cache, unpinned, under one read check: those neither cached nor in the run are read in
  // record order, neighbours less than a read-ahead apart in one read. False, with nothing
  // read, when the read lock showed the table changed (the caches were dropped).
  bool ReadRecordBatch(TDataCursor* Cursor, std::vector<std::int32_t>& Records);
  // The pinned buffer of the slot for a new record: the free head, or a new slot at the end
  // when there is none or the owner IsDefaultPrimary. Its bytes are as the slot held them.
  TRecord* AllocNewRecord(TDataCursor* Cursor);
  // Where WriteRecordRun puts its records: into new slots at the end, or over the file's
  // records (Empty followed by the append: the old records are overwritten in the same write
  // and the file is cut only where they reach past the new ones; the last auto-increment is
  // Count).
  enum class TRunPlace { Append, Replace };
  // Writes Count whole records (record size bytes each, as a cached buffer holds them) with one
  // write, past the cache, and returns the first slot's number (9479 beyond the limits, nothing
  // written). For a file that nobody reads meanwhile (a scratch result), outside a transaction.
  // Records written from slot 1 on (up to a scan run's bytes) become the run read ahead. Records
  // may be null when Count is 0.
  std::int32_t WriteRecordRun(const std::uint8_t* Records, std::int32_t Count, TRunPlace Place);
  // Marks a record deleted and puts it at the head of the free chain.
  void FreeRecord(TRecord* Record);
  // Writes the changed, unpinned records in runs of consecutive numbers. Whether it wrote.
  bool FlushRecords();
  // Adds the places (offset, length) FlushRecords would write to Out: a flushed commit's
  // journal saves what they hold before the first of them is written.
  void ChangedRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& Out) const;
  // Gives every cached record back to the pool without writing. KeepSlabs: the unpinned
  // records go to the free list and every slab stays (a file emptied to be filled again).
  void DropBuffers(bool keepSlabs = false);
  // Raised by every DropBuffers: a record copy taken before may no longer be what the file
  // holds, even where the change counters agree again (a rollback re-reads the header).
  std::uint64_t GetDropCount() const { return DropCount_; }
  // Shrinks the cache to its limit, dropping the least recently used unchanged, unpinned
  // buffers (writing the changed ones once when needed, unless in a transaction).
  void TrimBuffers();
  // Gives back the memory an idle file need not keep: the unchanged, unpinned buffers beyond the
  // cache limit (nothing is written) and the slabs they leave empty, the room the look-up kept
  // from when it held more, and write and batch buffers grown past 64 KB. The records kept stay
  // cached.
  void ReleaseSpareMemory();

  // Locks (true on success; the table decides retries and errors).
  bool LockRecord(std::int32_t RecordNo);
  bool UnlockRecord(std::int32_t RecordNo);
  // The lock bytes of every record of block Block (one region, one try).
  bool LockRecordBlock(std::int32_t Block);
  bool UnlockRecordBlock(std::int32_t Block);
  // Cuts the held lock of Block back to the bytes of Records (ascending, all of the block),
  // each then locked on its own as LockRecord takes it; the kept bytes are never free between.
  bool CutRecordBlock(std::int32_t Block, const std::vector<std::int32_t>& Records);
  // Tries the header semaphore GetSemaphoreTries times (at most MaxTries), waiting 3 ms
  // between tries, in the queue of its waiters (SemaphoreQueue.h) with the age of the moment
  // the wait began.
  bool LockSemaphore(std::int32_t MaxTries = INT32_MAX);
  bool UnlockSemaphore();
  bool UnlockTable();

  // Sorts the records by the request's fields and writes them back renumbered 1, 2, 3 ... from
  // the first slot, condensed as asked; sorts in memory when every record is cached, else in
  // runs written to temporary ".TMP" files of the session's private directory and merged.
  // Deleted slots are left out. Equal keys keep their file order. Returns the output count.
  std::int32_t SortRecords(const TSortRequest& Request);

  // Header accessors.
  std::uint32_t GetChangeCount() const { return Header_.ChangeCount; }
  std::uint16_t GetFieldCount() const { return Header_.FieldCount; }
  std::uint16_t GetBlobFieldCount() const { return Header_.BlobFieldCount; }
  std::uint16_t GetRecordSize() const { return Header_.RecordSize; }
  std::uint32_t GetBlobBlockSize() const;
  std::uint16_t GetLanguageId() const { return Header_.LanguageId; }
  std::uint16_t GetSortId() const { return Header_.SortId; }
  std::uint16_t GetUserMajorVersion() const { return Header_.UserMajorVersion; }
  std::uint16_t GetUserMinorVersion() const { return Header_.UserMinorVersion; }
  bool IsEncrypted() const { return Header_.Encrypted != 0; }
  std::int32_t GetLastRecordNumber() const { return Header_.NextRecordNo - 1; }
  std::int32_t GetFreeHead() const { return Header_.FreeHead; }
  std::int32_t GetLastAutoInc() const { return Header_.LastAutoInc; }
  // Marks the header changed when the value differs.
  void SetLastAutoInc(std::int32_t Value);
  // Raise the stored value by one (2147483647 wraps to 1), mark the header changed, return it.
  std::int32_t NextAutoInc();
  std::int32_t NextBlobSequence();
  // The header must be written (kept in the image's byte 111).
  bool IsHeaderChanged() const { return Header_.HeaderChanged != 0; }

  // Descriptors. Position is 1-based.
  TFieldDesc GetFieldDesc(std::uint16_t Position) const;
  const std::vector<TFieldDesc>& FieldDescs() const { return Descs_; }
  // Copy of the first descriptor with that number / name (case-insensitive), its TablePosition
  // set; Desc is untouched and false returned when none matches.
  bool FindFieldDescByNumber(std::uint16_t FieldNo, TFieldDesc& Desc) const;
  bool FindFieldDescByName(std::string_view Name, TFieldDesc& Desc) const;
  // 1-based position of the field, 0 when none.
  std::uint16_t GetFieldPosition(std::string_view Name) const;
  // Overwrites FieldNo, FieldName (30 characters), SubType, Description, Required, MinValue,
  // MaxValue and DefaultValue of a stored descriptor; the descriptors must be written.
  void UpdateFieldDesc(std::uint16_t Position, const TFieldDesc& Desc);

  // Cache state.
  std::size_t GetCachedCount() const { return Cache_.Count(); }
  // The memory the cached records take, about: their buffers in the slabs, and the look-up
  // table and list of changed records that keep track of them.
  std::size_t GetCachedBytes() const;
  std::size_t GetCacheCapacity() const { return Capacity_; }
  // The slabs the records are carved from.
  std::size_t GetSlabCount() const { return Slabs_.size(); }
  // min(record buffer bytes / record size, record buffer count) of the session.
  std::size_t GetCacheLimit();
  std::int32_t GetRecordsPerRead() const { return RecordsPerRead_; }
  // File offset of record n.
  std::uint64_t RecordOffset(std::int32_t RecordNo) const;
  // The whole-file offset where the records start: 127 + 768 x fields.
  std::uint64_t RecordsStart() const;

 private:
  friend class TRecord;
  friend class TDataFileSorter;
  friend class TRecordScan;

  // The handler's plain creation is reached only through the CreateFile above.
  using TFileHandler::CreateFile;

  [[noreturn]] void Raise(std::uint16_t Code);
  // Positioned transfers inside the shared file's section; errors name the table.
  void ReadAt(std::uint64_t Offset, void* Buffer, std::uint32_t Count);
  std::int64_t ReadAtShort(std::uint64_t Offset, void* Buffer, std::uint32_t Count);
  void WriteAt(std::uint64_t Offset, const void* Buffer, std::uint32_t Count);
  // Count records as they go to the file: Records itself, or an encrypted table's copy of them
  // in the write buffer.
  const std::uint8_t* RecordsToWrite(const std::uint8_t* Records, std::int32_t Count);
  void TruncateAt(std::uint64_t Offset);
  void FlushOS();
  bool LayoutMatches() const;
  void CheckLayout();

  // The cache: look-up (recent buffers first, then the index), a buffer for a record number
  // (reusing the least recently used idle one when full; cleared unless the caller fills it),
  // insertion and removal.
  TRecord* FindCached(std::int32_t RecordNo);
  TRecord* TakeBuffer(std::int32_t RecordNo, bool Clear);
  void InsertCached(TRecord* Record);
  TRecord* RemoveCached(TRecord* Record);
  // The cached records in record-number order.
  std::vector<TRecord*> CachedInOrder() const;
  void Touch(TRecord* Record);
  // Reads Count records ending (backward) or starting (forward) at RecordNo as the new run;
  // RecordNo itself goes to the cache and is returned pinned.
  TRecord* ReadRecords(std::int32_t RecordNo, std::int32_t Count, bool Forward);
  // The bytes of a record of the run as the file holds them.
  const std::uint8_t* RunBytes(std::int32_t RecordNo) const;
  // Ends the run when the file bytes [Offset, Offset + Count) overlap it.
  void EndRunOver(std::uint64_t Offset, std::uint64_t Count);
  void LoadRecord(TRecord* Record, const std::uint8_t* Bytes);
  // Links or unlinks a record in the idle list as its state asks.
  void UpdateIdle(TRecord* Record);
  void LinkIdle(TRecord* Record);
  void UnlinkIdle(TRecord* Record);
  void SetCapacity();
  // Record memory: a free record of a slab (a new slab when none is free), and the return of
  // an unpinned record that left the cache. (A pinned record that leaves the cache, as a
  // dropped cache leaves one, is free once released and the slabs are next tidied.)
  TRecord* NewRecord();
  // The bytes a record takes in its slab: its object and buffer, 8-byte aligned.
  std::size_t RecordStride() const {
    return (sizeof(TRecord) + std::max<std::size_t>(Header_.RecordSize, 1) + 7) / 8 * 8;
  }
  void ReturnRecord(TRecord* Record);
  // Gives back the slabs that hold no cached or pinned record, first moving the cached records
  // that may move (unpinned and unchanged) out of the emptiest slabs while the slabs hold more
  // than the cache needs; the free list is made anew from the slabs that stay.
  void TidySlabs();
  // Moves a cached, unpinned, unchanged record into the free record To.
  void MoveRecord(TRecord* From, TRecord* To);

  TDataFileOwner& Owner_;
  TDataHeader Header_{};
  bool DescsChanged_ = false;
  std::vector<TFieldDesc> Descs_;
  std::int32_t RecordsPerRead_ = 1;
  std::size_t Capacity_ = 0;
  // The cached buffers by record number, and those of them that are changed.
  TRecordIndex<TRecord> Cache_;
  std::vector<TRecord*> Changed_;
  std::uint64_t DropCount_ = 0;
  // Bounds of every record number cached since the cache was last dropped.
  std::int32_t LowestCached_ = INT32_MAX;
  std::int32_t HighestCached_ = 0;
  // The four most recently used buffers, most recent first (null when fewer).
  TRecord* Recent_[4] = {};
  // Unchanged, unpinned buffers: head most recently used, tail the next to reuse.
  TRecord* IdleHead_ = nullptr;
  TRecord* IdleTail_ = nullptr;
  // The memory of the records: slabs of records side by side, each record the object and its
  // room (Stride bytes in all). A cache that grows takes a slab at a time, so a transaction's
  // records cost no allocation each, and a dropped cache gives its records back a slab at a
  // time. Free records are linked from FreeRecords_.
  struct TSlab {
    std::unique_ptr<std::uint8_t[]> Memory;
    std::int32_t Count = 0;
    std::int32_t Stride = 0;
    TRecord* Record(std::int32_t I) {
      return reinterpret_cast<TRecord*>(Memory.get() + static_cast<std::size_t>(I) * Stride);
    }
  };
  std::vector<TSlab> Slabs_;
  std::size_t SlabRecords_ = 0;  // records of all slabs
  TRecord* FreeRecords_ = nullptr;
  // The last read-ahead run, in ReadBuffer_ as the file holds it: records RunFirst_ to
  // RunFirst_ + RunCount_ - 1 (none when RunCount_ is 0). Only the record asked for enters the
  // cache; the others are taken from the run when asked for, as long as nothing wrote over it
  // and the cache was not dropped since, so a read-ahead costs the cache nothing.
  std::unique_ptr<std::uint8_t[]> ReadBuffer_;
  std::int32_t ReadBufferSize_ = 0;
  std::int32_t RunFirst_ = 0;
  std::int32_t RunCount_ = 0;
  std::vector<std::uint8_t> RunRecord_;
  // The end (one past) and length of the last forward read-ahead: the next one that follows it
  // reads more.
  std::int32_t AheadEnd_ = 0;
  std::int32_t AheadCount_ = 0;
  // The bytes ReadRecordBatch reads before they enter the cache.
  std::vector<std::uint8_t> BatchBuffer_;
  std::unique_ptr<std::uint8_t[]> WriteBuffer_;
  std::int32_t WriteBufferSize_ = 0;
  // Records being read at the moment (excluded from FlushRecords): [ReadingLow_, ReadingHigh_].
  std::int32_t ReadingLow_ = 0;
  std::int32_t ReadingHigh_ = -1;
  // The free slot AllocNewRecord reused last (0 when it took a new slot).
  std::int32_t LastReused_ = 0;
};

// A forward pass over the records of a data file for a reader that visits them in ascending
// number order and only reads them (a filter evaluating its condition record by record). The
// file is read in runs straight into the scan's own buffer: a run starts at 8 KB and doubles up
// to 256 KB while the records asked for follow the previous run. While the cache holds changed
// records, a record it holds is handed out from the cache instead, pinned until the next call
// (a cached record that is not changed has the file's bytes, so without changed records the
// cache is not looked into: that look-up would cost more than the file read). Records
// read are not entered in the cache, so a scan does no cache bookkeeping per record and does
// not push out the buffers that other readers use. Nothing may write the table's records while
// a scan is open (its caller holds the read lock); a run read from the file is not read again.
class TRecordScan {
 public:
  // File must outlive the scan; Cursor (may be null) is the one the read lock is taken for.
  TRecordScan(TDataFile& File, TDataCursor* Cursor);
  // Unpins the cached record handed out last.
  ~TRecordScan();
  TRecordScan(const TRecordScan&) = delete;
  TRecordScan& operator=(const TRecordScan&) = delete;

  // The bytes of record RecordNo as the cache holds them (decrypted, the record number in the
  // link of an existing record), valid until the next call or the end of the scan. RecordNo is
  // above the number asked before and at most the last record number; 8962 otherwise, for a
  // record missing from the file, or when the read lock showed the table changed three times.
  const std::uint8_t* Record(std::int32_t RecordNo);

 private:
  void ReadRun(std::int32_t RecordNo);

  TDataFile& File_;
  TDataCursor* Cursor_;
  TRecord* Pinned_ = nullptr;
  std::unique_ptr<std::uint8_t[]> Buffer_;
  std::int32_t BufferSize_ = 0;
  // The run in the buffer: records First_ to First_ + Count_ - 1, read RunBytes_ at a time.
  std::int32_t First_ = 0;
  std::int32_t Count_ = 0;
  std::int32_t RunBytes_ = 0;
};

// The text of a short-string field of the data file header (its description or password),
// unscrambled when Scrambled (an encrypted table's).
template <std::size_t N>
std::string HeaderText(const std::uint8_t (&field)[N], bool scrambled) {
  std::string text = GetShortString(field);
  if (scrambled && !text.empty()) {
    DecryptBuffer(text.data(), static_cast<std::uint32_t>(text.size()), kTextKeyLow, kTextKeyHigh);
  }
  return text;
}

}  // namespace engine
