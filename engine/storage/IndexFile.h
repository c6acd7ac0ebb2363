// The index file (".IDX") of a table: one 4096-byte header that holds the definitions of the
// table's indexes and its record count, then 4096-byte pages (page n at offset n x 4096) in
// which each index keeps its B-tree (page layout: IndexPage.h; tree: BTree.h).
//
// Header layout (little-endian, 4096 bytes):
//   0     4  change counter: raised by every header write (and by MarkHeaderChanged in a
//            transaction); other processes compare it to detect changes
//   4     4  reserved            8  1  version, 5
//   9     4  next page number: one more than the highest page ever allocated (1 in a new file)
//   13    1  number of secondary indexes (0-30)
//   14    33 x 120  index descriptors: 0 primary, 1-30 secondary, 31 "Sys Deleted", 32 "Sys Text"
//   3974  4  record count (live records of the table)
//   3978  1  default-primary flag: the table has no primary key fields
//   3979  1  header-changed byte, stored as it stands when the header is written
//   3980  116 reserved
// An encrypted table's header and each of its pages are scrambled as 4096-byte runs with the
// data key. Descriptors past the secondary count may hold the free chain of a deleted index,
// which the next index added in that slot takes over.
//
// Pages: every page belongs to exactly one index, on its tree or on its free chain (or to a
// chain of parameters pages). Each index has its own cache (TIndexCache, sized from the
// session's index buffer bytes by what its pages take in memory, CachedPageSize; a full cache
// takes up a limit the session raised meanwhile) that grows by 4 pages only when every cached
// page is dirty or pinned, and that gives up leaves before the root and interior pages every
// descent passes; idle page objects go to a pool of at most 4. Dirty pages are written sorted
// by number, each run of consecutive pages in one write; inside a transaction nothing is
// written until the commit, or until the table's transaction buffer would be full
// (TDataTable::MayWriteOutChanges), within which a growing cache stays. A page is pinned
// while a caller uses it; a pinned page is never evicted or written, and dropping the cache
// detaches it until its last pin goes.
//
// Temporary indexes keep their pages in a file of their own in the session's private directory
// (deleted when closed) and their descriptors only in memory: the header written to disk is a
// compacted copy without them, and a header read back gets them again at the same numbers, so
// the index numbers that cursors hold never move while a temporary index exists, and the file
// on disk always lists every permanent index without a gap.
//
// Locks between processes (byte-range locks on the shared file; the BLOB file takes the same):
//   writer  65536 bytes at 0xFFFEFFFF (0xFFFEFFFF..0xFFFFFFFE)
//   reader  1 byte at 0xFFFFFFFF - r, r a random token 1..65535
// Every reader byte lies inside the writer region, so a writer excludes all readers and every
// other writer, while readers exclude each other only when they draw the same token (the second
// then retries with another one). Each take makes the session's FileLockTries attempts (32767
// by default), kFileLockWait apart; the wait goes through LockWait.
//
// The table writes the header after the pages, so a reader that sees a new change counter sees
// the pages it counts. A page that is not cached is read only after the cursor's read lock
// (unless the session uses strict change detection); when that lock shows another process's
// change, the read is abandoned and the caller starts again from the root.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FileHandler.h"
#include "engine/storage/BTree.h"
#include "engine/storage/IndexCache.h"
#include "engine/storage/IndexKey.h"
#include "engine/storage/IndexPage.h"

namespace engine {

class TDataTable;
class TDataSession;
class TDataCursor;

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

inline constexpr std::uint8_t kIndexFileVersion = 5;
// The highest page number: page n ends at (n + 1) x 4096, which stays within 4 000 000 000.
inline constexpr std::uint32_t kMaxIndexPageNumber = 976561;
// The upper pages (root and interior) a full index cache keeps rather than a leaf, at least.
inline constexpr std::size_t kKeptUpperPages = 4;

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
  // 30 secondary indexes, a next page number whose page would start past the end of the file,
  // or a descriptor that names a key longer than 526 bytes or a page past the file's pages (the
  // file is closed again; the page numbers go unchecked when SetPagesUnchecked says so). Nothing
  // when already open.
  void Open() override;
  // Removes the temporary indexes, drops every cached page without writing and closes the file
  // (the table flushes first).
  void Close() override;
  // Creates the file (held exclusively until closed) with a new header in memory: version 5,
  // next page 1, the two built-in descriptors, record count 0, marked changed. The header
  // reaches the disk with the next WriteHeader.
  void CreateFile() override;
  // Drops the cached pages (each cache left with the bound TrimCaches sets) and cuts the file
  // (and the temporary indexes' file) back to the header; version 5, next page 1, record count 0,
  // and every descriptor's root page, free chain and parameters page 0 (the definitions stay).
  // Marked changed.
  void Empty();

  // Reads the header from the file (under the file's section), checked as at Open, with the
  // temporary indexes kept at their numbers; the changed flag is then clear.
  void ReadHeader();
  // Reads the header's change counter; when it differs from the one in memory, reads and takes
  // the header (as ReadHeader) and returns true; otherwise keeps the header in memory (with its own
  // changes) and returns false.
  bool ReReadHeader();
  // Whether the file holds temporary indexes (dropped when it closes).
  bool HasTemporaryIndexes() const;
  // When Force or the header is marked changed: raises the change counter and writes the header
  // without the temporary indexes (scrambled for an encrypted table); the table learns that it
  // wrote. Returns whether it wrote.
  bool WriteHeader(bool force);
  // Raises the change counter and marks the header changed without writing (in a transaction).
  void MarkHeaderChanged();
  // Validates the header against the table's fields: 12035 for a version other than 5; 8961
  // for a bad secondary count, index name, field list, key length or page number.
  void CheckHeader();
  // For a repair, which throws every page away (Empty) before it reads one: the header's page
  // numbers (next page, root pages, free chains, parameters pages) are taken unchecked by Open,
  // ReadHeader and CheckHeader; everything else in it is checked as ever. Set while closed.
  void SetPagesUnchecked(bool value) { FPagesUnchecked = value; }

  bool IsHeaderChanged() const { return FHeader.HeaderChanged != 0; }
  std::uint32_t GetChangeCount() const { return FHeader.ChangeCount; }
  const TIndexHeader& Header() const { return FHeader; }
  // While this file object (Id, unique in the process) shows the same stamp, its header holds
  // what it held when the stamp was read: the stamp moves with every change marked (the
  // descriptors' setters all mark theirs), a header taken from the file and the temporary
  // indexes dropped. What was learnt from the index definitions holds while it stands.
  std::uint64_t Id() const { return FId; }
  std::uint64_t HeaderStamp() const { return FHeaderStamp; }

  // The table's record count; each change marks the header changed.
  std::int32_t GetRecordCount() const { return static_cast<std::int32_t>(FHeader.RecordCount); }
  void SetRecordCount(std::int32_t count);
  void IncRecordCount();
  void DecRecordCount();

  // The table has no primary key fields: it keeps its records in arrival order. Setting it
  // clears descriptor 0 except its free chain and parameters page.
  bool GetDefaultPrimary() const { return FHeader.DefaultPrimary != 0; }
  void SetDefaultPrimary(bool value);

  // Descriptors. I is an index number 0..32.
  // The number of secondary indexes.
  int GetIndexCount() const { return FHeader.SecondaryCount; }
  void SetIndexCount(int count);
  // A copy of descriptor I.
  TIndexDesc GetIndexDescriptor(int i) const;
  // The name of index I (empty for the primary index).
  std::string GetIndexName(int i) const;
  // Its 16 field numbers.
  std::array<std::uint16_t, kMaxIndexFields> GetIndexFields(int i) const;
  // Stores the definition of Desc in slot I (name cut to 30 characters, key length, flags,
  // field count, field flags and numbers, temporary flag); root page and rebuild mark 0, bytes
  // 102-119 cleared; the free chain and parameters page stay. Marks the header changed.
  void SetIndexDescriptor(int i, const TIndexDesc& desc);
  // Stores only name and field numbers.
  void SetIndexNameAndFields(int i, std::string_view name,
                             const std::array<std::uint16_t, kMaxIndexFields>& fields);
  // Adds a secondary index as number count + 1 (taking over a free chain left in that slot by a
  // deleted permanent index, unless it is temporary). 9487 when 30 exist or it names more than
  // 16 fields, 10010 without a name, 10022 for a name that starts with no letter, underscore or
  // character 128-254, 10027 for a name in use, 12292 for a BLOB field. A temporary index gets
  // its file in the session's private directory when it is the first.
  void AddIndexDescriptor(const TIndexDesc& desc);
  // Defines the primary index: 9993 when one is defined, 9487 for more than 16 fields, 12292
  // for a BLOB field. Without fields the table gets the default primary index.
  void SetPrimaryIndex(const TIndexDesc& desc);
  // Index 0: the default primary index. A secondary index I with Compact set is taken out, the
  // following ones move down a place, and its descriptor (with its free chain) is kept in the
  // slot freed at the end for the next index added. The caller freed its tree before.
  void DeleteIndexDescriptor(int i, bool compact);
  // Whether index 0 .. count has the name (case-insensitive, untrimmed).
  bool IndexNameExists(std::string_view name) const;
  // Clears descriptor I except its free chain and parameters page.
  void ClearIndexDescriptor(int i);
  bool IsTemporaryIndex(int i) const { return FHeader.Indexes[i].Temporary != 0; }
  // What the pages of index I take from its descriptor.
  TPageFormat GetPageFormat(int i) const {
    const TIndexDesc& desc = FHeader.Indexes[i];
    TPageFormat format;
    format.Index = static_cast<std::uint8_t>(i);
    format.KeyLength = desc.KeyLength;
    format.Unique = desc.Unique != 0;
    format.KeyCounts = i != kTextIndex && desc.NoKeyCounts == 0;
    format.Compression = desc.Compression;
    return format;
  }

  // Whether index I has no tree although the table holds records: every permanent index but
  // the text index and the default primary one keeps a key for each record ("Sys Deleted" one
  // for each slot), so its tree was lost.
  bool LostTree(int i) const {
    if (FHeader.RecordCount == 0 || FHeader.Indexes[i].RootPage != 0) return false;
    if (i == kDeletedIndex) return true;
    return i <= FHeader.SecondaryCount && !IsTemporaryIndex(i) &&
           !(i == kPrimaryIndex && GetDefaultPrimary());
  }
  // Page numbers of index I; each setter marks the header changed when the value changes.
  std::uint32_t GetRootPage(int i) const { return FHeader.Indexes[i].RootPage; }
  void SetRootPage(int i, std::uint32_t pageNo);
  std::uint32_t GetFreeChain(int i) const { return FHeader.Indexes[i].FreeChain; }
  void SetFreeChain(int i, std::uint32_t pageNo);
  std::uint32_t GetParamsPage(int i) const { return FHeader.Indexes[i].ParamsPage; }
  void SetParamsPage(int i, std::uint32_t pageNo);
  // The next page number of the file that holds index I's pages (the temporary indexes' file
  // for a temporary index).
  std::uint32_t GetNextPageNumber(int i) const {
    return IsTemporaryIndex(i) ? FTempNextPage : FHeader.NextPage;
  }
  void SetNextPageNumber(int i, std::uint32_t pageNo);
  std::uint32_t GetNextPageNumber() const { return FHeader.NextPage; }
  std::uint32_t GetLastPageNumber() const { return FHeader.NextPage - 1; }

  // Pages. Index is the index the page belongs to; Cursor (may be null) is the cursor whose
  // read lock is taken before a page is read from the file. A page returned is pinned until
  // ReleasePage.
  // Page PageNo: from the cache, or read from the file, or, when PageNo is the next page
  // number of the index's file, a new empty page at its end. NewPage: only the page header is
  // decoded (a page taken from the free chain). False, with no page, when the read lock showed
  // another process's change: the caller starts again from the root. 8965 for page 0, a page
  // beyond the next page number, or one that does not decode; 9479 past the largest page;
  // 9217 for a page the file does not hold.
  bool GetPage(TDataCursor* cursor, std::uint8_t index, std::uint32_t pageNo, bool newPage,
               TPage*& page) {
    // Every descent asks for pages the cache holds: those are taken here, anything else (a
    // page to read or to add, or an error to raise) by ReadPage.
    if (pageNo != 0 && pageNo < GetNextPageNumber(index) && GetPageFormat(index).IsValid()) {
      if (TPage* found = FCaches[index].Find(pageNo)) {
        found->LastUse = ++FUses;
        found->Pin();
        page = found;
        return true;
      }
    }
    return ReadPage(cursor, index, pageNo, newPage, page);
  }
  // Unpins: use count - 1, never below 0.
  void ReleasePage(TPage* page) {
    page->Unpin();
    if (page->UseCount() > 0 || FDetached.empty()) return;
    FreeDetached(page);
  }
  // A cleared, pinned page for the index: the head of its free chain, or a new page at the end
  // of its file.
  TPage* AllocateIndexPage(TDataCursor* cursor, std::uint8_t index);
  // Makes Page (emptied or unlinked by the caller) the head of the index's free chain; it is
  // written as a free page.
  void FreeIndexPage(std::uint8_t index, TPage* page);
  // The root page, pinned; false when the index is empty or (Restart set) the read asked for a
  // restart.
  bool ReadRootPage(TDataCursor* cursor, std::uint8_t index, TPage*& page, bool& restart);
  // The first parameters page, pinned (read again while a read asks for a restart); false when
  // the index has none.
  bool ReadParamsPage(TDataCursor* cursor, std::uint8_t index, TPage*& page);
  // The pool of idle page objects: a cleared object (pooled or new), and its return.
  std::unique_ptr<TPage> AllocPage();
  void FreePage(std::unique_ptr<TPage>& page);
  // The cache of index I.
  const TIndexCache& Cache(int i) const { return FCaches[i]; }
  // The pages of every cache (the parked ones too).
  std::size_t CachedPageCount() const;
  // The memory those pages take, about: CachedPageSize each.
  std::size_t CachedPageBytes() const;
  // What one cached page of index I (kIndexCount: a parked page, of no known format) takes
  // in memory, about: where the entries keep their stored layout (interior pages, uncompressed
  // leaves) the page's 4 KB and 256 bytes for its object and the allocations' overhead; in an
  // index whose leaves are compressed, whose decoded entries take more room than packed, twice
  // the page.
  std::size_t CachedPageSize(int i) const;
  // The pages index I's cache keeps: the session's IndexBufferBytes over CachedPageSize(I).
  std::uint32_t CacheLimit(int i) const;

  // Writes the dirty, unpinned pages of the main file (Temporary clear: the permanent indexes
  // and indexes 31 and 32) or of the temporary indexes' file, sorted, each run of consecutive
  // pages in one write. 8961 when the header claims more than 30 secondary indexes. Whether
  // anything was written.
  bool WriteDirtyPages(bool temporary = false);
  // Adds the places (offset, length) WriteDirtyPages would write in the main file to Out.
  void DirtyRanges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) const;
  // Gives back every cached page of the same indexes without writing.
  void DropCachedPages(bool temporary = false);
  // Shrinks every cache to the session's limit (writing dirty pages when none is clean, outside
  // a transaction), then sets its capacity to the larger of its count and the limit.
  void TrimCaches();

  // Reader and writer locks between processes; false when they cannot be had or released.
  bool ReadLock(std::uint16_t& token);
  bool ReadUnlock(std::uint16_t token);
  bool WriteLock();
  bool WriteUnlock();

  // The owning table's name and database name, for engine errors.
  std::string GetTableName() const;
  std::string GetDatabaseName() const;
  // Raises Code with the table and database, and the index's name when Index is 0..32.
  [[noreturn]] void RaiseError(std::uint16_t code, int index = -1) const;

 private:
  // Reads 4096 bytes at offset 0 into Header, unscrambled.
  void ReadRawHeader(TIndexHeader& header);
  // 12035 / 8961 for a header read from the file that this engine cannot use safely: its
  // version, counts and key lengths; its page numbers unless unchecked.
  void ValidateHeader(const TIndexHeader& header) const;
  // Whether every page number of Header lies within its pages (next page, root pages, free
  // chains, parameters pages), and its pages within a file of Size bytes (< 0: unknown).
  static bool PagesInRange(const TIndexHeader& header, std::int64_t size);
  // Takes Header read from the file, putting the temporary indexes in memory back at their
  // numbers.
  void TakeHeader(const TIndexHeader& header);
  // Header without its temporary indexes: the permanent ones close up; the slots after them
  // keep the free chains that the temporary ones' slots held, then the slots past the count.
  TIndexHeader CompactHeader() const;
  void MarkChanged() {
    FHeader.HeaderChanged = 1;
    ++FHeaderStamp;
  }
  TDataSession& Session() const;
  // The file that holds index I's pages.
  TFileHandler& PageFile(int i);
  // The page a full cache gives up: its least recently used clean, unpinned leaf. The pages
  // above the leaves, which every descent passes, are passed over: the least recently used of
  // them goes only when no leaf can, or when more than half the capacity (at least
  // kKeptUpperPages) of them lie past the last leaf that could. Null when every page is dirty
  // or pinned.
  static TPage* FindVictim(const TIndexCache& cache);
  // In a transaction: the FindVictim page of another index's cache of the main file used before
  // Than (null when none was), which a full cache of index Index takes instead of its own.
  TPage* OlderVictimElsewhere(std::uint8_t index, std::uint64_t than, std::uint8_t& owner) const;
  // A page object in index I's cache for page PageNo: a new one while the cache holds fewer
  // than its capacity (raised first to the session's limit when that is larger), else the
  // FindVictim page (after writing the file's dirty pages once, outside a transaction), else
  // one more with the capacity raised by 4.
  TPage* TakePageObject(std::uint8_t index, std::uint32_t pageNo, const TPageFormat& format);
  // GetPage for a page the cache does not hold.
  bool ReadPage(TDataCursor* cursor, std::uint8_t index, std::uint32_t pageNo, bool newPage,
                TPage*& page);
  // Frees Page, unpinned, when it is one of the detached pages.
  void FreeDetached(TPage* page);
  // A parked page PageNo moved into index I's cache, or null.
  TPage* AdoptParkedPage(std::uint8_t index, std::uint32_t pageNo, const TPageFormat& format);
  // Gives a cache's pages back: to the pool, or detached while pinned.
  void DropCache(TIndexCache& cache);
  // Whether cache I holds pages of the main file (Temporary clear) or of the temporary file.
  bool CacheOfFile(int i, bool temporary) const;
  void DropTemporaryIndexes();

  TDataTable& FTable;
  TIndexHeader FHeader;
  std::array<TIndexCache, kIndexCount> FCaches;
  // Main-file pages that no index's cache holds: the freed pages of a deleted index, and those
  // of a slot a temporary index took. Written and dropped with the main file's pages, trimmed
  // once clean, and moved into an index's cache when the index reads one.
  TIndexCache FParkedCache;
  TPageStack FPageStack{kPageStackSize};
  // Pages dropped from a cache while pinned; freed when their last pin goes.
  std::vector<std::unique_ptr<TPage>> FDetached;
  // The temporary indexes' file and its next page number.
  std::unique_ptr<TFileHandler> FTempFile;
  std::uint32_t FTempNextPage = 1;
  bool FPagesUnchecked = false;
  std::vector<std::uint8_t> FWriteBuffer;
  // The session's IndexBufferBytes from which Empty gave every cache its bound, while they all
  // still have it (DropCache, a trim under another setting and a descriptor changed forget
  // it); kNoCacheBound when not known.
  static constexpr std::int64_t kNoCacheBound = INT64_MIN;
  std::int64_t FEmptyCacheBound = kNoCacheBound;
  // Pages handed out so far (TPage::LastUse).
  std::uint64_t FUses = 0;
  const std::uint64_t FId;
  std::uint64_t FHeaderStamp = 0;
};

// The pages of one index of an index file as one cursor (or none) reaches them: what the tree
// operations work through. Borrows the file and the cursor.
class TIndexPages final : public TIndexPageAccess {
 public:
  TIndexPages(TIndexFile& file, TDataCursor* cursor, std::uint8_t index)
      : FFile(file), FCursor(cursor), FIndex(index) {}

  bool GetPage(std::uint32_t pageNo, TPage*& page) override {
    return FFile.GetPage(FCursor, FIndex, pageNo, false, page);
  }
  void ReleasePage(TPage* page) override { FFile.ReleasePage(page); }
  TPage* AllocatePage() override { return FFile.AllocateIndexPage(FCursor, FIndex); }
  void FreePage(TPage* page) override { FFile.FreeIndexPage(FIndex, page); }
  std::uint32_t GetRootPage() override { return FFile.GetRootPage(FIndex); }
  void SetRootPage(std::uint32_t pageNo) override { FFile.SetRootPage(FIndex, pageNo); }
  std::uint32_t GetNextPageNumber() override { return FFile.GetNextPageNumber(FIndex); }
  [[noreturn]] void RaiseError(std::uint16_t code, bool withIndex) override {
    FFile.RaiseError(code, withIndex ? FIndex : -1);
  }

 private:
  TIndexFile& FFile;
  TDataCursor* FCursor;
  std::uint8_t FIndex;
};

}  // namespace engine
