// The index file: its header on disk, page allocation and the free chains, crafted bad files,
// temporary indexes, encryption, the caches, and the restart of a read when another process
// changed the table.
#include "engine/storage/IndexFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/FileList.h"
#include "engine/storage/IndexWalk.h"
#include "tests/storage/IndexTestSupport.h"
#include "tests/storage/TableTestSupport.h"

namespace engine {
namespace {

using indextest::CheckTableIndexFile;
using indextest::IndexSpec;
using indextest::MakeIndexDesc;
using indextest::Problems;
using indextest::TemporarySpec;
using tabletest::Child;
using tabletest::Database;
using tabletest::ErrorOf;
using tabletest::ScratchFolder;
using tabletest::TableArgs;

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Read32(const Bytes& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void Write32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// The key of an integer index on field Codigo (unique: the null flag and the value).
Bytes CodeKey(std::int32_t code) {
  Bytes key(5);
  key[0] = 1;
  IntegerToKey(code, key.data() + 1);
  return key;
}

class IndexFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  // Another process opens T (with Password when one is given) and inserts the codes From to To,
  // every Step, into its first secondary index, under its own write lock, flushed; returns once
  // that process has ended.
  void InsertKeysInAnotherProcess(int from, int to, int step, const std::string& password) {
    Child child([&](Child& self) {
      Database own(folder.Path());
      if (!password.empty()) own.Session->AddPassword(password);
      TDataCursor c(*own.Directory);
      c.SetTableName("T");
      c.Open();
      c.SetActiveIndex(1);
      c.Table()->WriteLock();
      for (int i = from; i <= to; i += step)
        c.InsertKey(CodeKey(i).data(), static_cast<std::uint32_t>(i));
      c.Table()->FlushBuffers({});
      c.Table()->WriteUnlock();
      self.Send('w');
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'w');
    EXPECT_EQ(child.Wait(), 0);
  }

  // Creates table T (Codigo INTEGER, Nombre CHAR(20)) with the given secondary indexes and opens
  // a cursor on it, exclusively unless Shared.
  void Create(const std::vector<IndexSpec>& specs, bool shared = false,
              const TTableCreateArgs& args = TableArgs()) {
    ASSERT_EQ(db->Directory->CreateTable("T", false, false, args), 0);
    TDataTable* table = db->Directory->FindTable("T", false);
    for (const IndexSpec& spec : specs) {
      table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, spec));
    }
    table->FlushBuffers({});
    if (shared) {
      db->Close(*table);
      cursor = std::make_unique<TDataCursor>(*db->Directory);
      cursor->SetTableName("T");
      cursor->Open();
    } else {
      cursor = std::make_unique<TDataCursor>(*db->Directory);
      cursor->SetTableName("T");
      cursor->SetExclusive(true);
      db->Close(*table);
      cursor->Open();
    }
  }
  TDataTable& Table() { return *cursor->Table(); }
  TIndexFile& File() { return Table().IndexFile(); }
  std::string IdxPath() const { return folder.Path() + "T.IDX"; }
  void Flush() { Table().FlushBuffers({}); }
  void Insert(std::int32_t code) {
    cursor->InsertKey(CodeKey(code).data(), static_cast<std::uint32_t>(code));
  }
  void Reopen() {
    cursor->Close();
    cursor->Open();
  }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(IndexFileTest, NewFileIsItsHeaderAndPagesGrowItOneAtATime) {
  Create({});
  const Bytes header = ReadFile(IdxPath());
  ASSERT_EQ(header.size(), kIndexPageSize);
  EXPECT_EQ(header[8], 5);
  EXPECT_EQ(Read32(header, 9), 1u);
  EXPECT_EQ(header[13], 0);
  const std::size_t deleted = 14 + 120 * 31;
  const std::size_t text = 14 + 120 * 32;
  EXPECT_EQ(std::string(header.begin() + deleted + 1, header.begin() + deleted + 12),
            "Sys Deleted");
  EXPECT_EQ(header[deleted + 31], 5);
  EXPECT_EQ(header[deleted + 36], lcNone);
  EXPECT_EQ(std::string(header.begin() + text + 1, header.begin() + text + 9), "Sys Text");
  EXPECT_EQ(header[text + 31], 68);
  EXPECT_EQ(header[text + 36], lcBoth);
  EXPECT_EQ(header[3978], 1);  // no primary key fields
  EXPECT_EQ(header[3979], 1);  // the header was written because it changed

  // The first page is page 1 at offset 4096; the next page number becomes 2.
  cursor->SetActiveIndex(kDeletedIndex);
  std::uint8_t record[64] = {};
  std::uint8_t key[kDeletedKeySize];
  SetRecordAutoInc(record, 7);
  cursor->BuildKey(record, key, record);
  cursor->InsertKey(key, 1);
  Flush();
  const Bytes file = ReadFile(IdxPath());
  ASSERT_EQ(file.size(), 2 * kIndexPageSize);
  EXPECT_EQ(Read32(file, 9), 2u);
  EXPECT_EQ(Read32(file, deleted + 86), 1u);
  EXPECT_EQ(file[kIndexPageSize], ptRootLeaf);
  EXPECT_EQ(file[kIndexPageSize + 1], 1);
}

TEST_F(IndexFileTest, FreedPagesComeBackToTheirOwnIndex) {
  Create({{"ByCode", {1}}, {"ByCode2", {1}}});
  cursor->SetActiveIndex(1);
  Insert(5);
  EXPECT_EQ(File().GetRootPage(1), 1u);
  cursor->DeleteKey(CodeKey(5).data());
  EXPECT_EQ(File().GetRootPage(1), 0u);
  EXPECT_EQ(File().GetFreeChain(1), 1u);
  // Another index takes a page from the end of the file, not the first index's free page.
  cursor->SetActiveIndex(2);
  Insert(5);
  EXPECT_EQ(File().GetRootPage(2), 2u);
  cursor->SetActiveIndex(1);
  Insert(6);
  EXPECT_EQ(File().GetRootPage(1), 1u);
  EXPECT_EQ(File().GetFreeChain(1), 0u);
  Flush();
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
}

TEST_F(IndexFileTest, ReplacingAKeyAndMissingKeys) {
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  Insert(5);
  cursor->ReplaceKey(CodeKey(5).data(), CodeKey(7).data(), 7);
  EXPECT_FALSE(cursor->FindKeyInTree(CodeKey(5).data()));
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(7).data()));
  for (auto remove :
       {+[](TDataCursor& c) { c.DeleteKey(CodeKey(5).data()); },
        +[](TDataCursor& c) { c.ReplaceKey(CodeKey(5).data(), CodeKey(6).data(), 6); }}) {
    try {
      remove(*cursor);
      ADD_FAILURE() << "a missing key was removed";
    } catch (const EQUENTOEngineError& error) {
      EXPECT_EQ(error.ErrorCode, QUENTO_INDEXCORRUPT);
      EXPECT_EQ(error.TableName, "T");
      EXPECT_EQ(error.IndexName, "ByCode");
    }
  }
  EXPECT_FALSE(cursor->FindKeyInTree(CodeKey(6).data()));
}

TEST_F(IndexFileTest, DeletedIndexLeavesItsFreePagesToTheNextIndexAdded) {
  Create({{"A", {1}}, {"B", {1}}});
  cursor->SetActiveIndex(1);
  for (int i = 1; i <= 2000; ++i) Insert(i);
  const std::uint32_t pages = File().GetLastPageNumber();
  EXPECT_GT(pages, 3u);
  cursor->SetActiveIndex(2);
  Insert(1);
  cursor->SetActiveIndex(1);
  cursor->FreeIndexTree(File().GetRootPage(1));
  File().DeleteIndexDescriptor(1, true);
  EXPECT_EQ(File().GetIndexCount(), 1);
  EXPECT_EQ(File().GetIndexName(1), "B");
  Flush();
  EXPECT_TRUE(CheckTableIndexFile(*cursor).Problems.empty());
  File().AddIndexDescriptor(MakeIndexDesc(Table(), {"C", {1}}));
  cursor->SetActiveIndex(2);
  for (int i = 1; i <= 2000; ++i) Insert(i);
  EXPECT_EQ(File().GetLastPageNumber(), pages + 1) << "the new index reused the freed pages";
  Flush();
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
}

// Bad files give their codes at open or at the first page read, never a crash.
TEST_F(IndexFileTest, CraftedBadFilesGiveTheirCodes) {
  struct Case {
    const char* what;
    void (*damage)(Bytes& file);
    bool atOpen;
    std::uint16_t code;
    std::int32_t key = 1;
  } cases[] = {
      {"version 4", [](Bytes& f) { f[8] = 4; }, true, QUENTO_OLDVERSION},
      {"33 secondary indexes", [](Bytes& f) { f[13] = 33; }, true, QUENTO_HEADERCORRUPT},
      {"31 secondary indexes", [](Bytes& f) { f[13] = 31; }, true, QUENTO_HEADERCORRUPT},
      {"root past the end", [](Bytes& f) { Write32(f, 14 + 120 + 86, 99); }, true,
       QUENTO_HEADERCORRUPT},
      {"free chain past the end", [](Bytes& f) { Write32(f, 14 + 120 + 90, 99); }, true,
       QUENTO_HEADERCORRUPT},
      {"key longer than 526", [](Bytes& f) { f[14 + 120 + 32] = 3; }, true, QUENTO_HEADERCORRUPT},
      {"key length that is not its fields'", [](Bytes& f) { f[14 + 120 + 31] = 6; }, true,
       QUENTO_HEADERCORRUPT},
      {"next page far past the end", [](Bytes& f) { Write32(f, 9, 700000); }, true,
       QUENTO_HEADERCORRUPT},
      {"truncated page",
       [](Bytes& f) {
         // The last page (the leaf of the highest keys) cut short.
         f.erase(f.end() - 100, f.end());
       },
       false, QUENTO_READERR, 1000},
      {"child page 0",
       [](Bytes& f) {
         const std::uint32_t root = Read32(f, 14 + 120 + 86);
         Write32(f, root * kIndexPageSize + kPageHeaderSize + 5, 0);
       },
       false, QUENTO_INDEXCORRUPT},
      {"leaf that does not decode",
       [](Bytes& f) {
         const std::uint32_t root = Read32(f, 14 + 120 + 86);
         const std::uint32_t child = Read32(f, root * kIndexPageSize + kPageHeaderSize + 5);
         f[child * kIndexPageSize + 1] = 0xFF;
         f[child * kIndexPageSize + 2] = 0x0F;
       },
       false, QUENTO_INDEXCORRUPT},
  };
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  for (int i = 1; i <= 1000; ++i) Insert(i);
  Flush();
  cursor->Close();
  const Bytes good = ReadFile(IdxPath());
  ASSERT_GT(good.size(), 3 * kIndexPageSize);
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    WriteFile(IdxPath(), bad);
    const std::uint16_t code = ErrorOf([&] {
      cursor->Open();
      cursor->SetActiveIndex(1);
      cursor->FindKeyInTree(CodeKey(c.key).data());
    });
    EXPECT_EQ(code, c.code) << c.what;
    if (c.atOpen) {
      EXPECT_FALSE(cursor->IsOpen()) << c.what;
    } else {
      // The page that failed is not kept: the next lookup reads it again and fails alike.
      EXPECT_EQ(ErrorOf([&] { cursor->FindKeyInTree(CodeKey(c.key).data()); }), c.code) << c.what;
    }
    cursor->Close();
  }
}

TEST_F(IndexFileTest, DirtyPagesOfAFileClaimingMoreThanThirtyIndexesAreRefused) {
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  Insert(1);
  File().SetIndexCount(31);
  EXPECT_EQ(ErrorOf([&] { File().WriteDirtyPages(); }), QUENTO_HEADERCORRUPT);
  File().SetIndexCount(1);
}

// A temporary index lives in a file of its own and never reaches the header on disk, also when
// a permanent index was added after it: the permanent ones close up without a gap.
TEST_F(IndexFileTest, TemporaryIndexesLeaveNoGapInTheHeader) {
  Create({{"A", {1}}});
  File().AddIndexDescriptor(MakeIndexDesc(Table(), TemporarySpec("Tmp", {2})));
  File().AddIndexDescriptor(MakeIndexDesc(Table(), {"B", {1}}));
  ASSERT_EQ(File().GetIndexCount(), 3);
  cursor->SetActiveIndex(2);
  std::vector<std::uint8_t> record(Table().DataFile().GetRecordSize(), 0);
  Bytes key(cursor->GetKeySize());
  for (int i = 1; i <= 300; ++i) {
    SetRecordAutoInc(record.data(), i);
    cursor->BuildKey(record.data(), key.data(), record.data());
    cursor->InsertKey(key.data(), static_cast<std::uint32_t>(i));
  }
  cursor->SetActiveIndex(3);
  Insert(1);
  Flush();
  const Bytes disk = ReadFile(IdxPath());
  EXPECT_EQ(disk[13], 2);
  EXPECT_EQ(disk[14 + 120 + 1], 'A');
  EXPECT_EQ(disk[14 + 240 + 1], 'B');
  EXPECT_EQ(disk[14 + 360 + 1], 0);
  EXPECT_EQ(disk.size(), 2 * kIndexPageSize) << "the temporary index's pages are elsewhere";
  // Reading the header back keeps the temporary index at its number.
  File().ReadHeader();
  EXPECT_EQ(File().GetIndexCount(), 3);
  EXPECT_EQ(File().GetIndexName(2), "Tmp");
  EXPECT_EQ(File().GetIndexName(3), "B");
  cursor->SetActiveIndex(2);
  SetRecordAutoInc(record.data(), 150);
  cursor->BuildKey(record.data(), key.data(), record.data());
  EXPECT_TRUE(cursor->FindKeyInTree(key.data()));
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
  // The temporary index's file lies in the session's private directory until the table closes.
  const auto idxFiles = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(db->Session->GetPrivateDir())) {
      count += entry.path().extension() == ".IDX";
    }
    return count;
  };
  EXPECT_EQ(idxFiles(), 1);
  Reopen();
  EXPECT_EQ(idxFiles(), 0);
  EXPECT_EQ(File().GetIndexCount(), 2);
  EXPECT_EQ(File().GetIndexName(2), "B");
  cursor->SetActiveIndex(2);
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(1).data()));
}

TEST_F(IndexFileTest, ProcessKilledWhileATemporaryIndexExistsLeavesEveryPermanentIndex) {
  Create({{"A", {1}}}, true);
  cursor->Close();
  Child child([&](Child& self) {
    Database own(folder.Path());
    TDataCursor c(*own.Directory);
    c.SetTableName("T");
    c.Open();
    TDataTable& table = *c.Table();
    table.WriteLock();
    table.IndexFile().AddIndexDescriptor(MakeIndexDesc(table, TemporarySpec("Tmp", {2})));
    table.IndexFile().AddIndexDescriptor(MakeIndexDesc(table, {"B", {1}}));
    c.SetActiveIndex(3);
    c.InsertKey(CodeKey(9).data(), 9);
    table.FlushBuffers({});
    table.WriteUnlock();
    self.Send('w');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'w');
  child.Kill();
  child.Wait();
  cursor->Open();
  ASSERT_EQ(File().GetIndexCount(), 2);
  EXPECT_EQ(File().GetIndexName(1), "A");
  EXPECT_EQ(File().GetIndexName(2), "B");
  cursor->SetActiveIndex(2);
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(9).data()));
  Table().ReadUnlock();
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
}

TEST_F(IndexFileTest, EncryptedTablesScrambleHeaderAndPages) {
  TTableCreateArgs args = TableArgs();
  args.Encrypted = true;
  args.Password = "clave";
  db->Session->AddPassword("clave");
  Create({{"ByCode", {1}, true, lcLeading}}, false, args);
  cursor->SetActiveIndex(1);
  for (int i = 1; i <= 500; ++i) Insert(i);
  Flush();
  const Bytes disk = ReadFile(IdxPath());
  EXPECT_NE(disk[8], 5);
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
  ASSERT_EQ(check.Indexes.size(), 1u);
  EXPECT_EQ(check.Indexes[0].second.Entries.size(), 500u);
  Reopen();
  cursor->SetActiveIndex(1);
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(250).data()));
}

// A cache grows by 4 pages only when every page it holds is pinned or dirty: briefly during a
// split outside a transaction, and with every page changed inside one. Trimming after a flush
// shrinks it back to the session's limit (3 pages by default).
TEST_F(IndexFileTest, CachesGrowOnlyWhenEveryPageIsBusyAndTrimBack) {
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  const std::size_t limit = File().CacheLimit(1);
  ASSERT_EQ(limit, 3u);
  for (int i = 1; i <= 3000; ++i) Insert(i);
  EXPECT_LE(File().Cache(1).Count(), limit);
  Table().FlushBuffers({.Trim = true});
  EXPECT_LE(File().Cache(1).Count(), limit);
  Reopen();
  cursor->SetActiveIndex(1);
  db->Directory->StartTransaction();
  for (int i = 3001; i <= 6000; ++i) Insert(i);
  EXPECT_GT(File().Cache(1).Count(), limit + 4);
  EXPECT_EQ(File().Cache(1).Capacity() % 4, limit % 4);
  db->Directory->Commit(true, false);
  File().TrimCaches();
  EXPECT_LE(File().Cache(1).Count(), limit);
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
  EXPECT_EQ(check.Indexes[0].second.Entries.size(), 6000u);
}

// The session's limit is read again when a cache is full: a limit raised while the table is open
// lets its caches keep every page of a walk through the tree (a second walk reads nothing: the
// pages are gone from the file by then), and a lowered one trims them back.
TEST_F(IndexFileTest, CachesFollowTheSessionsLimitWhileTheTableStaysOpen) {
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  for (int i = 1; i <= 3000; ++i) Insert(i);
  Table().FlushBuffers({.Trim = true});
  ASSERT_LE(File().Cache(1).Count(), 3u);
  const auto walk = [&] {
    for (int i = 1; i <= 3000; i += 7) {
      if (!cursor->FindKeyInTree(CodeKey(i).data())) return false;
    }
    return true;
  };
  ASSERT_TRUE(walk());
  EXPECT_LE(File().Cache(1).Count(), 7u) << "the default limit keeps a few pages only";
  db->Session->IndexBufferBytes = static_cast<std::int32_t>(64 * File().CachedPageSize(1));
  ASSERT_TRUE(walk());
  EXPECT_GT(File().Cache(1).Count(), 7u);
  EXPECT_EQ(File().Cache(1).Capacity(), 64u);
  std::filesystem::resize_file(IdxPath(), kIndexPageSize);
  EXPECT_TRUE(walk());
  db->Session->IndexBufferBytes = 16384;
  File().TrimCaches();
  EXPECT_LE(File().Cache(1).Count(), 3u);
  EXPECT_EQ(File().Cache(1).Capacity(), 3u);
  EXPECT_EQ(ErrorOf([&] { walk(); }), QUENTO_READERR);
}

// The session's bytes buy as many pages as those pages take in memory, by the index's layout: a
// budget of exactly a tree's pages keeps the whole tree (a second walk reads nothing: the pages
// are gone from the file by then), one byte less does not. A compressed leaf's decoded entries
// take about twice the page.
struct CacheBudgetCase {
  std::uint8_t Compression;
  std::size_t PageSize;
  std::int32_t Less;
};

class IndexCacheBudgetTest : public IndexFileTest,
                             public ::testing::WithParamInterface<CacheBudgetCase> {};

TEST_P(IndexCacheBudgetTest, CachesHoldThePagesTheirBytesPayFor) {
  const CacheBudgetCase& c = GetParam();
  Create({{"ByCode", {1}, true, c.Compression}});
  cursor->SetActiveIndex(1);
  for (int i = 1; i <= 20000; ++i) Insert(i);
  Flush();
  const std::size_t pages = File().GetLastPageNumber();
  ASSERT_GT(pages, 30u);
  ASSERT_EQ(File().CachedPageSize(1), c.PageSize);
  db->Session->IndexBufferBytes = static_cast<std::int32_t>(pages * c.PageSize) - c.Less;
  Reopen();
  cursor->SetActiveIndex(1);
  const auto walk = [&] {
    for (int i = 1; i <= 20000; i += 5) {
      if (!cursor->FindKeyInTree(CodeKey(i).data())) return false;
    }
    return true;
  };
  ASSERT_TRUE(walk());
  EXPECT_LE(File().CachedPageBytes(), static_cast<std::size_t>(db->Session->IndexBufferBytes));
  std::filesystem::resize_file(IdxPath(), kIndexPageSize);
  if (c.Less == 0) {
    EXPECT_TRUE(walk());
  } else {
    EXPECT_EQ(ErrorOf([&] { walk(); }), QUENTO_READERR);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, IndexCacheBudgetTest,
                         ::testing::Values(CacheBudgetCase{lcNone, kIndexPageSize + 256, 0},
                                           CacheBudgetCase{lcNone, kIndexPageSize + 256, 1},
                                           CacheBudgetCase{lcLeading, 2 * kIndexPageSize, 0},
                                           CacheBudgetCase{lcLeading, 2 * kIndexPageSize, 1}));

// A full cache gives up leaves and keeps the root and interior pages that every descent passes:
// with room for six pages, once the upper levels of a three-level tree are cached, lookups all
// over it read leaves only. The interior pages are spoiled on disk once cached here; every
// later lookup, counted or not, still finds its key.
TEST_F(IndexFileTest, UpperLevelsStayCachedWhileLeavesComeAndGo) {
  Create({{"ByName", {2}}});
  cursor->SetActiveIndex(1);
  const std::uint16_t k = File().GetPageFormat(1).KeyLength;
  const auto nameKey = [k](int i) {
    Bytes key(k, 0);
    key[0] = 1;
    const std::string digits = std::to_string(1000000 + i);
    std::memcpy(key.data() + 1, digits.data(), digits.size());
    return key;
  };
  constexpr int kKeys = 12000;
  for (int i = 0; i < kKeys; ++i) {
    cursor->InsertKey(nameKey(i).data(), static_cast<std::uint32_t>(i + 1));
  }
  Table().FlushBuffers({.Trim = true});
  db->Session->IndexBufferBytes = static_cast<std::int32_t>(6 * File().CachedPageSize(1));
  const std::size_t limit = File().CacheLimit(1);
  // Each lookup as a grading makes it: a walk of its own, with or without the key's sequence.
  const auto lookUp = [&](int i, bool counted) {
    TIndexWalk walk(File(), cursor.get(), 1, cursor->KeyOrder());
    TLeafPos pos(walk.Pages());
    const Bytes key = nameKey(i);
    const TStep step =
        counted ? walk.SeekFirst(key.data(), k, pos) : walk.SeekFirstUncounted(key.data(), k, pos);
    return step == TStep::Ok && walk.Compare(pos.Key(), key.data(), k) == 0 &&
           pos.Record() == static_cast<std::uint32_t>(i + 1) &&
           pos.Sequence == (counted ? i + 1 : 0);
  };
  for (int i = 0; i < kKeys; i += 40) ASSERT_TRUE(lookUp(i, true)) << i;
  // The root and every interior page under it are cached by now.
  const auto cached = [&](std::uint32_t pageNo) -> const TPage* {
    for (const TPage* page : File().Cache(1).Items()) {
      if (page->PageNo() == pageNo) return page;
    }
    return nullptr;
  };
  const TPage* root = cached(File().GetRootPage(1));
  ASSERT_NE(root, nullptr);
  ASSERT_FALSE(root->IsLeaf());
  std::vector<std::uint32_t> upper{root->PageNo()};
  for (int e = 1; e <= root->Count(); ++e) upper.push_back(root->GetEntryValue(e));
  ASSERT_GE(upper.size(), 3u) << "a root over two interior pages at least";
  for (std::uint32_t pageNo : upper) {
    const TPage* page = cached(pageNo);
    ASSERT_NE(page, nullptr) << pageNo;
    EXPECT_FALSE(page->IsLeaf()) << pageNo;
  }
  {
    std::fstream file(IdxPath(), std::ios::binary | std::ios::in | std::ios::out);
    const Bytes zeros(kIndexPageSize, 0);
    for (std::uint32_t pageNo : upper) {
      file.seekp(static_cast<std::streamoff>(pageNo) * kIndexPageSize);
      file.write(reinterpret_cast<const char*>(zeros.data()), kIndexPageSize);
    }
  }
  for (int n = 0; n < 3000; ++n) {
    const int i = (n * 7919) % kKeys;
    ASSERT_TRUE(lookUp(i, n % 2 == 0)) << i;
  }
  EXPECT_LE(File().Cache(1).Count(), limit);
}

// A page read that follows another process's change starts the search again from the root.
TEST_F(IndexFileTest, ReadAfterAnotherProcessChangedTheTableRestarts) {
  Create({{"ByCode", {1}}}, true);
  TDataTable& table = Table();
  // Two pages: the leaf of the last key is not cached when it is looked up.
  db->Session->IndexBufferBytes = static_cast<std::int32_t>(2 * File().CachedPageSize(1));
  cursor->SetActiveIndex(1);
  table.WriteLock();
  for (int i = 1; i <= 2000; i += 2) Insert(i);
  table.FlushBuffers({.Trim = true});
  table.WriteUnlock();
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(1).data()));
  table.ReadUnlock();
  InsertKeysInAnotherProcess(2, 2000, 2, "");
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(1998).data()));
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(1999).data()));
  table.ReadUnlock();
  const TIndexFileCheck check = CheckTableIndexFile(*cursor);
  EXPECT_TRUE(check.Problems.empty()) << Problems(check);
  EXPECT_EQ(check.Indexes[0].second.Entries.size(), 2000u);
}

// The change check of an encrypted index file reads the header's scrambled change counter alone:
// it finds no change while nobody wrote, takes the header another process wrote, and then finds
// no change again.
TEST_F(IndexFileTest, ChangeCheckOfAnEncryptedFileTakesOnlyAMovedHeader) {
  TTableCreateArgs args = TableArgs();
  args.Encrypted = true;
  args.Password = "clave";
  db->Session->AddPassword("clave");
  Create({{"ByCode", {1}, true, lcLeading}}, true, args);
  TDataTable& table = Table();
  cursor->SetActiveIndex(1);
  table.WriteLock();
  for (int i = 1; i <= 10; ++i) Insert(i);
  table.FlushBuffers({.Trim = true});
  table.WriteUnlock();
  const std::uint32_t pages = File().GetLastPageNumber();
  EXPECT_FALSE(File().ReReadHeader());
  InsertKeysInAnotherProcess(11, 3000, 1, "clave");
  EXPECT_TRUE(File().ReReadHeader());
  EXPECT_GT(File().GetLastPageNumber(), pages);
  EXPECT_FALSE(File().ReReadHeader());
  File().DropCachedPages();
  EXPECT_TRUE(cursor->FindKeyInTree(CodeKey(2999).data()));
  table.ReadUnlock();
}

// A page allocated but not written yet reads as an empty page inside a transaction (after the
// table wrote); the same short read outside one is a read error.
TEST_F(IndexFileTest, ShortReadsOnlyInsideATransaction) {
  Create({{"ByCode", {1}}});
  cursor->SetActiveIndex(1);
  Insert(1);
  Flush();
  db->Directory->StartTransaction();
  for (int i = 2; i <= 2000; ++i) Insert(i);
  const std::uint32_t last = File().GetLastPageNumber();
  ASSERT_GT(last, 2u);
  File().DropCachedPages();
  TPage* page = nullptr;
  ASSERT_TRUE(File().GetPage(nullptr, 1, last, false, page));
  EXPECT_EQ(page->Count(), 0);
  File().ReleasePage(page);
  db->Directory->Rollback();
  EXPECT_EQ(File().GetLastPageNumber(), 1u);
  File().SetNextPageNumber(1, 3);
  EXPECT_EQ(ErrorOf([&] { File().GetPage(nullptr, 1, 2, false, page); }), QUENTO_READERR);
  File().SetNextPageNumber(1, 2);
}

TEST_F(IndexFileTest, DescriptorChecks) {
  Create({{"Primero", {1}}});
  struct Case {
    IndexSpec spec;
    std::uint16_t code;
  } cases[] = {
      {{"", {1}}, QUENTO_INDEXNAMEREQUIRED},
      {{"9abc", {1}}, QUENTO_INVALIDINDEXNAME},
      {{" primero ", {2}}, QUENTO_INDEXEXISTS},
      {{"Otro", {7}}, QUENTO_SEARCHCOLREQD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { File().AddIndexDescriptor(MakeIndexDesc(Table(), c.spec)); }), c.code)
        << c.spec.Name;
  }
  EXPECT_TRUE(File().IndexNameExists("PRIMERO"));
  EXPECT_FALSE(File().IndexNameExists(" Primero"));
  for (int i = 2; i <= 30; ++i) {
    File().AddIndexDescriptor(MakeIndexDesc(Table(), {"I" + std::to_string(i), {1}}));
  }
  EXPECT_EQ(ErrorOf([&] {
              File().AddIndexDescriptor(MakeIndexDesc(Table(), {"Z", {1}}));
            }),
            QUENTO_INDEXLIMIT);
  // Deleting one of 30 keeps the other 29 in order.
  File().DeleteIndexDescriptor(5, true);
  EXPECT_EQ(File().GetIndexCount(), 29);
  EXPECT_EQ(File().GetIndexName(4), "I4");
  EXPECT_EQ(File().GetIndexName(5), "I6");
  EXPECT_EQ(File().GetIndexName(29), "I30");
  File().CheckHeader();
  // The primary index: once only.
  File().SetPrimaryIndex(MakeIndexDesc(Table(), {"", {1}}));
  EXPECT_FALSE(File().GetDefaultPrimary());
  EXPECT_EQ(ErrorOf([&] {
              File().SetPrimaryIndex(MakeIndexDesc(Table(), {"", {1}}));
            }),
            QUENTO_PRIMARYKEYREDEFINE);
  File().CheckHeader();
}

}  // namespace
}  // namespace engine
