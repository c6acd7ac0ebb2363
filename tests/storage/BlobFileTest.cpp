// The BLOB file: BLOBs written and read back through the table's locks, the file's layout on
// disk, the free chain, the chain checks on crafted files (short and long chains), chains over
// scattered blocks, the block cache inside and outside transactions, the run of blocks kept
// between reads, an exclusive table's writes, and a reader in another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "tests/storage/TableTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace engine {
namespace {

using tabletest::Child;
using tabletest::Database;
using tabletest::ErrorOf;
using tabletest::ScratchFolder;
using tabletest::TableArgs;

// Bytes that differ from block to block and from BLOB to BLOB.
std::vector<std::uint8_t> Pattern(std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class BlobFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (table != nullptr) db->Close(*table);
    db.reset();
    FreeFileList();
  }

  // Creates table T with a BLOB field (block size B) and opens it shared.
  void Make(std::uint32_t blockSize = 512, bool encrypted = false) {
    TTableCreateArgs args = TableArgs(true);
    args.BlobBlockSize = blockSize;
    args.Encrypted = encrypted;
    if (encrypted) args.Password = "clave";
    ASSERT_EQ(db->Directory->CreateTable("T", false, false, args), 0);
    db->Close(*db->Directory->FindTable("T", false));
    Reopen();
  }
  void Reopen() {
    if (table != nullptr) CloseTable();
    table = &db->Open("T");
  }
  void CloseTable() {
    db->Close(*table);
    table = nullptr;
    // The directory keeps a closed table's files open for its next open, with their caches: the
    // table is closed for good, so that it opens again from what is on disk.
    db->Directory->CloseParkedTables();
  }
  TBlobFile& File() { return table->BlobFile(); }
  std::uint32_t NextBlock() { return File().GetLastBlockNumber() + 1; }

  // Writes a BLOB as a record write does: under the write lock, then written back.
  void Save(std::uint32_t& first, std::uint32_t owner, const std::vector<std::uint8_t>& bytes,
            bool flush = true) {
    table->WriteLock();
    try {
      File().SaveBlob(nullptr, first, owner, bytes.data(),
                      static_cast<std::uint32_t>(bytes.size()));
    } catch (...) {
      table->WriteUnlock();
      throw;
    }
    if (flush) table->FlushBuffers({});
    table->WriteUnlock();
  }
  void Free(std::uint32_t& first, std::uint32_t owner) {
    table->WriteLock();
    try {
      File().FreeBlob(nullptr, first, owner);
    } catch (...) {
      table->WriteUnlock();
      throw;
    }
    table->FlushBuffers({});
    table->WriteUnlock();
  }
  // Reads a BLOB as a reader does: under the read lock.
  std::vector<std::uint8_t> Load(std::uint32_t first, std::uint32_t owner) {
    std::vector<std::uint8_t> bytes;
    table->ReadLock();
    try {
      File().LoadBlob(nullptr, first, owner, bytes);
    } catch (...) {
      table->ReadUnlock();
      throw;
    }
    table->ReadUnlock();
    return bytes;
  }
  // The free chain as the blocks link it.
  std::vector<std::uint32_t> FreeChain() {
    std::vector<std::uint32_t> chain;
    table->ReadLock();
    for (std::uint32_t n = File().GetFreeChainHead(); n != 0 && chain.size() < 100;) {
      chain.push_back(n);
      TBlock* block = nullptr;
      EXPECT_TRUE(File().GetBlock(nullptr, n, block, 1, false));
      n = block->Next();
      File().ReleaseBlock(block);
    }
    table->ReadUnlock();
    return chain;
  }

  std::filesystem::path BlobPath() const { return folder / "T.BLB"; }
  std::vector<std::uint8_t> FileBytes() const {
    std::ifstream in(BlobPath(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Reads block Number, with Count blocks of read-ahead, into the cache under the read lock.
  void ReadIntoCache(std::uint32_t number, std::uint32_t count) {
    table->ReadLock();
    TBlock* block = nullptr;
    EXPECT_TRUE(File().GetBlock(nullptr, number, block, count, true));
    File().ReleaseBlock(block);
    table->ReadUnlock();
  }
  // Closes the table and puts Bytes back as the whole BLOB file.
  void RestoreFileBytes(const std::vector<std::uint8_t>& bytes) {
    CloseTable();
    std::ofstream out(BlobPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Patch(std::uint64_t offset, std::uint32_t value) {
    std::fstream out(BlobPath(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(&value), 4);
  }
  void Patch16(std::uint64_t offset, std::uint16_t value) {
    std::fstream out(BlobPath(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(&value), 2);
  }
  void PatchByte(std::uint64_t offset, std::uint8_t value) {
    std::fstream out(BlobPath(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(&value), 1);
  }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  TDataTable* table = nullptr;
};

TEST_F(BlobFileTest, NewFileHoldsOnlyItsHeader) {
  Make();
  const std::vector<std::uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes[8], 5);             // version
  EXPECT_EQ(ReadU32(bytes, 9), 0u);   // free chain
  EXPECT_EQ(ReadU32(bytes, 13), 1u);  // next block
  EXPECT_EQ(File().ReadAheadBlocks(), 32u);
  EXPECT_EQ(File().CacheLimit(), 64u);
}

TEST_F(BlobFileTest, BlobsOfEverySizeRoundTrip) {
  Make();
  const std::uint32_t sizes[] = {0,   1,   493,   494,    495,      987,
                                 988, 989, 16384, 100000, 494 * 33, 10 * 1024 * 1024};
  std::vector<std::uint32_t> firsts;
  std::uint32_t owner = 100;
  for (std::uint32_t size : sizes) {
    const std::uint32_t nextBefore = NextBlock();
    std::uint32_t first = 0;
    ++owner;
    Save(first, owner, Pattern(size, owner));
    EXPECT_EQ(first == 0, size == 0) << size;
    EXPECT_EQ(NextBlock() - nextBefore, File().BlocksOfSize(size)) << size;
    firsts.push_back(first);
  }
  // Read back from the disk by a table opened afresh.
  Reopen();
  owner = 100;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    ++owner;
    EXPECT_EQ(Load(firsts[i], owner), Pattern(sizes[i], owner)) << sizes[i];
  }
  // The cache stayed within the session's limit through the large BLOB.
  table->FlushBuffers({.Trim = true});
  EXPECT_LE(File().Cache().Count(), File().CacheLimit());
}

TEST_F(BlobFileTest, BlockBoundaryOnDisk) {
  Make();
  std::uint32_t one = 0;
  std::uint32_t two = 0;
  Save(one, 7, Pattern(494, 1));
  Save(two, 8, Pattern(495, 2));
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(two, 2u);
  const std::vector<std::uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 512u + 3 * 512u);
  EXPECT_EQ(ReadU32(bytes, 13), 4u);
  struct Expected {
    std::uint32_t Block, Prior, Next, Used, Owner, Total;
  };
  const Expected blocks[] = {{1, 0, 0, 494, 7, 494}, {2, 0, 3, 494, 8, 495}, {3, 2, 0, 1, 8, 0}};
  for (const Expected& e : blocks) {
    const std::size_t at = 512 + (e.Block - 1) * 512;
    EXPECT_EQ(ReadU32(bytes, at), e.Prior) << e.Block;
    EXPECT_EQ(ReadU32(bytes, at + 4), e.Next) << e.Block;
    EXPECT_EQ(bytes[at + 8] | bytes[at + 9] << 8, static_cast<int>(e.Used)) << e.Block;
    EXPECT_EQ(ReadU32(bytes, at + 10), e.Owner) << e.Block;
    EXPECT_EQ(ReadU32(bytes, at + 14), e.Total) << e.Block;
  }
  const std::vector<std::uint8_t> data = Pattern(495, 2);
  EXPECT_EQ(bytes[2 * 512 + 18], data[0]);
  EXPECT_EQ(bytes[3 * 512 + 18], data[494]);
}

TEST_F(BlobFileTest, ShrinkingFreesTheTailLastBlockFirst) {
  Make();
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  Save(a, 1, Pattern(10, 1));       // block 1
  Save(b, 2, Pattern(3 * 494, 2));  // blocks 2, 3, 4
  Free(a, 1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(FreeChain(), (std::vector<std::uint32_t>{1}));
  Save(b, 3, Pattern(100, 3));
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(FreeChain(), (std::vector<std::uint32_t>{4, 3, 1}));
  EXPECT_EQ(Load(b, 3), Pattern(100, 3));
  // The next block handed out is the last one freed; growing keeps the BLOB's own blocks.
  std::uint32_t c = 0;
  Save(c, 4, Pattern(5, 4));
  EXPECT_EQ(c, 4u);
  Save(b, 5, Pattern(3 * 494, 5));
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(FreeChain(), std::vector<std::uint32_t>{});
  EXPECT_EQ(NextBlock(), 5u) << "the file grew while free blocks were left";
  Reopen();
  EXPECT_EQ(Load(b, 5), Pattern(3 * 494, 5));
  EXPECT_EQ(Load(c, 4), Pattern(5, 4));
}

TEST_F(BlobFileTest, RewrittenBlobRefusesTheOldOwner) {
  Make();
  std::uint32_t first = 0;
  Save(first, 41, Pattern(1000, 1));
  EXPECT_EQ(ErrorOf([&] { Load(first, 40); }), QUENTO_KEYORRECDELETED);
  Save(first, 42, Pattern(1200, 2));
  EXPECT_EQ(ErrorOf([&] { Load(first, 41); }), QUENTO_KEYORRECDELETED);
  EXPECT_EQ(Load(first, 42), Pattern(1200, 2));
  // Nothing stays held after a refusal.
  for (const auto& block : File().Cache().Items()) EXPECT_EQ(block->UseCount(), 0);
}

TEST_F(BlobFileTest, OverwriteInsideTheSizeIsSaved) {
  Make();
  std::uint32_t first = 0;
  std::vector<std::uint8_t> bytes = Pattern(3 * 494, 1);
  Save(first, 5, bytes);
  // The same size and owner, bytes changed in the middle block only.
  bytes[600] ^= 0xFF;
  Save(first, 5, bytes);
  Reopen();
  EXPECT_EQ(Load(first, 5), bytes);
}

TEST(CopyBlobRangeTest, ReadsPastTheEndGiveTheBytesUpToTheEnd) {
  const std::vector<std::uint8_t> data = Pattern(100, 9);
  struct Case {
    std::uint32_t Offset, Count, Read;
    std::uint16_t Code;
  } const cases[] = {{0, 100, 100, 0},
                     {40, 60, 60, 0},
                     {40, 100, 60, QUENTO_ENDOFBLOB},
                     {99, 10, 1, QUENTO_ENDOFBLOB},
                     {100, 10, 0, QUENTO_ENDOFBLOB},
                     {200, 1, 0, QUENTO_ENDOFBLOB},
                     {1, 0xFFFFFFFF, 99, QUENTO_ENDOFBLOB}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(100, 0xEE);
    std::uint32_t read = 7;
    EXPECT_EQ(CopyBlobRange(data.data(), 100, c.Offset, c.Count, out.data(), read), c.Code)
        << c.Offset << "+" << c.Count;
    EXPECT_EQ(read, c.Read);
    if (c.Read > 0) {
      EXPECT_EQ(std::memcmp(out.data(), data.data() + c.Offset, c.Read), 0);
    }
    if (c.Read < 100) {
      EXPECT_EQ(out[c.Read], 0xEE) << "copied past the end";
    }
  }
}

// A 3-block BLOB (blocks 1, 2, 3, owner 9) with one field of one block changed on disk.
TEST_F(BlobFileTest, BrokenChainsAreRefused) {
  enum Op { kLoad, kFree, kShrink };
  struct Case {
    const char* What;
    std::uint32_t Block;
    std::uint32_t FieldOffset;  // in the block header
    std::uint32_t Value;
    Op Operation;
    std::uint16_t Code;
  } const cases[] = {
      {"next link past the file", 2, 4, 99, kLoad, QUENTO_MEMOCORRUPT},
      {"next link 0 before the size", 2, 4, 0, kLoad, QUENTO_ENDOFBLOB},
      {"first block's size past the chain", 1, 14, 494 * 3 + 1, kLoad, QUENTO_ENDOFBLOB},
      {"size of 4 GB", 1, 14, 0xFFFFFFFF, kLoad, QUENTO_ENDOFBLOB},
      {"a loop back into the chain", 3, 4, 2, kFree, QUENTO_MEMOCORRUPT},
      {"a loop onto itself", 2, 4, 2, kLoad, QUENTO_MEMOCORRUPT},
      {"a crossed chain", 3, 0, 1, kLoad, QUENTO_MEMOCORRUPT},
      {"a tail past the file", 3, 4, 7, kShrink, QUENTO_MEMOCORRUPT},
      {"another owner in the middle", 2, 10, 8, kLoad, QUENTO_KEYORRECDELETED},
  };
  Make();
  std::uint32_t first = 0;
  Save(first, 9, Pattern(3 * 494, 1));
  ASSERT_EQ(first, 1u);
  const std::vector<std::uint8_t> good = FileBytes();
  for (const Case& c : cases) {
    RestoreFileBytes(good);
    Patch(512 + (c.Block - 1) * 512 + c.FieldOffset, c.Value);
    Reopen();
    std::uint32_t handle = first;
    const std::uint16_t code = ErrorOf([&] {
      switch (c.Operation) {
        case kLoad:
          Load(handle, 9);
          break;
        case kFree:
          Free(handle, 9);
          break;
        case kShrink:
          Save(handle, 10, Pattern(10, 2));
          break;
      }
    });
    EXPECT_EQ(code, c.Code) << c.What;
    for (const auto& block : File().Cache().Items()) {
      EXPECT_EQ(block->UseCount(), 0) << c.What << ": block " << block->BlockNumber() << " held";
    }
    table->DropBuffers(true, true);
  }
}

// A 100-block BLOB (blocks 1..100, owner 9), read in runs of many blocks, with fields of one
// block changed on disk: each fault is found where the walk reaches it, as in a short chain.
TEST_F(BlobFileTest, BrokenLinksDeepInALongChainAreRefused) {
  struct Field {
    std::uint32_t Offset;  // in the block header
    std::uint32_t Value;
  };
  struct Case {
    const char* What;
    std::uint32_t Block;
    std::vector<Field> Fields;
    std::uint16_t Code;
  } const cases[] = {
      {"next link past the file", 70, {{4, 1000}}, QUENTO_MEMOCORRUPT},
      {"next link 0 before the size", 70, {{4, 0}}, QUENTO_ENDOFBLOB},
      {"a loop back to an earlier block", 70, {{4, 30}}, QUENTO_MEMOCORRUPT},
      {"a link to itself", 70, {{4, 70}}, QUENTO_MEMOCORRUPT},
      {"a prior link that names another block", 70, {{0, 12}}, QUENTO_MEMOCORRUPT},
      {"another owner", 70, {{10, 8}}, QUENTO_KEYORRECDELETED},
      {"a block used short", 70, {{8, 100}}, QUENTO_ENDOFBLOB},
      {"the last block's owner", 100, {{10, 8}}, QUENTO_KEYORRECDELETED},
      // The first block is reached from no other: linked to itself, naming itself as prior.
      {"a first block linked to itself", 1, {{4, 1}, {0, 1}}, QUENTO_MEMOCORRUPT},
      {"a first block's size past the chain", 1, {{14, 100 * 494 + 1}}, QUENTO_ENDOFBLOB},
  };
  Make();
  std::uint32_t first = 0;
  const std::vector<std::uint8_t> data = Pattern(100 * 494, 1);
  Save(first, 9, data);
  ASSERT_EQ(first, 1u);
  const std::vector<std::uint8_t> good = FileBytes();
  for (const Case& c : cases) {
    RestoreFileBytes(good);
    for (const Field& field : c.Fields) {
      const std::uint64_t at = 512 + (c.Block - 1) * 512ull + field.Offset;
      if (field.Offset == 8) {
        Patch16(at, static_cast<std::uint16_t>(field.Value));
      } else {
        Patch(at, field.Value);
      }
    }
    Reopen();
    EXPECT_EQ(ErrorOf([&] { Load(first, 9); }), c.Code) << c.What;
    for (const auto& block : File().Cache().Items()) {
      EXPECT_EQ(block->UseCount(), 0) << c.What << ": block " << block->BlockNumber() << " held";
    }
  }
  // The last block cut short: the runs before it are whole, the read of the last one fails.
  RestoreFileBytes(good);
  std::filesystem::resize_file(BlobPath(), 512 + 99 * 512 + 100);
  Reopen();
  EXPECT_EQ(ErrorOf([&] { Load(first, 9); }), QUENTO_READERR);
}

// BLOBs whose chains do not run through consecutive blocks: a freed chain handed out again
// (backwards), one that goes on at the file's end once the free blocks are used, and two chains
// grown in turn over each other's blocks; read from a cold and from a warm cache, and again
// once the blocks between one's links are freed.
TEST_F(BlobFileTest, ChainsOverScatteredBlocksReadWhole) {
  Make();
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  Save(a, 1, Pattern(200 * 494, 1));  // blocks 1 .. 200
  Save(b, 2, Pattern(10, 2));         // block 201
  Free(a, 1);                         // the free chain runs 200, 199, .. 1
  std::uint32_t back = 0;
  Save(back, 3, Pattern(150 * 494, 3));  // blocks 200 .. 51
  EXPECT_EQ(back, 200u);
  std::uint32_t mixed = 0;
  Save(mixed, 4, Pattern(120 * 494 + 7, 4));  // blocks 50 .. 1, then 202 .. 272
  EXPECT_EQ(mixed, 50u);
  EXPECT_EQ(NextBlock(), 273u);
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  Save(x, 5, Pattern(3 * 494, 5));
  Save(y, 6, Pattern(3 * 494, 6));
  Save(x, 7, Pattern(40 * 494, 7));
  Save(y, 8, Pattern(40 * 494 + 1, 8));
  struct Blob {
    const char* What;
    const std::uint32_t& First;
    std::uint32_t Owner;
    std::uint32_t Size;
  } const blobs[] = {{"backwards", back, 3, 150 * 494},
                     {"backwards, then forwards", mixed, 4, 120 * 494 + 7},
                     {"one block", b, 2, 10},
                     {"grown over the other", x, 7, 40 * 494},
                     {"grown over the first", y, 8, 40 * 494 + 1}};
  for (const bool cold : {false, true}) {
    if (cold) Reopen();
    for (const Blob& blob : blobs) {
      EXPECT_EQ(Load(blob.First, blob.Owner), Pattern(blob.Size, blob.Owner))
          << blob.What << (cold ? ", cold" : ", warm");
    }
  }
  Free(y, 8);
  Reopen();
  EXPECT_EQ(Load(x, 7), Pattern(40 * 494, 7));
  EXPECT_EQ(Load(mixed, 4), Pattern(120 * 494 + 7, 4));
}

// A block changed in the cache and not written yet (inside a transaction) is read from the
// cache, the blocks around it from the file; the rollback gives the file's bytes back.
TEST_F(BlobFileTest, AChangedBlockInTheCacheIsReadOverTheFile) {
  Make();
  std::uint32_t first = 0;
  const std::vector<std::uint8_t> bytes = Pattern(100 * 494, 1);
  Save(first, 1, bytes);
  Reopen();
  db->Directory->StartTransaction();
  const std::vector<std::uint8_t> other = Pattern(494, 2);
  table->WriteLock();
  TBlock* block = nullptr;
  ASSERT_TRUE(File().GetBlock(nullptr, 60, block, 1, false));
  block->WriteData(0, 494, other.data());
  File().ReleaseBlock(block);
  table->WriteUnlock();
  std::vector<std::uint8_t> expected = bytes;
  std::copy(other.begin(), other.end(), expected.begin() + 59 * 494);
  EXPECT_EQ(Load(first, 1), expected);
  db->Directory->Rollback();
  EXPECT_EQ(Load(first, 1), bytes);
}

// A table no other process opens writes a new BLOB outside a transaction straight to the end of
// the file: the file holds the same bytes as a shared table's, encrypted or not, whether the
// BLOB takes free blocks, rewrites its own chain or is new. Inside a transaction the new
// blocks still stay in memory until the commit.
TEST_F(BlobFileTest, AnExclusiveTableWritesTheSameBytes) {
  for (const bool encrypted : {false, true}) {
    const auto write = [&](bool exclusive) {
      Make(512, encrypted);
      if (exclusive) {
        CloseTable();
        table = &db->Open("T", true);
      }
      // 1.1 MB passes one write of 1 MB.
      const std::uint32_t sizes[] = {1, 494, 495, 70000, 1100000, 3000};
      std::vector<std::uint32_t> firsts;
      std::uint32_t owner = 0;
      for (const std::uint32_t size : sizes) {
        std::uint32_t first = 0;
        ++owner;
        Save(first, owner, Pattern(size, owner));
        firsts.push_back(first);
      }
      Free(firsts[3], 4);
      std::uint32_t reused = 0;
      Save(reused, 20, Pattern(200 * 494, 20));  // the free blocks, then the end
      Save(firsts[1], 21, Pattern(2000, 21));    // its own chain, grown
      std::uint32_t last = 0;
      Save(last, 22, Pattern(5000, 22));
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        if (i == 1 || i == 3) continue;
        EXPECT_EQ(Load(firsts[i], static_cast<std::uint32_t>(i + 1)),
                  Pattern(sizes[i], static_cast<std::uint32_t>(i + 1)))
            << sizes[i] << (exclusive ? " exclusive" : " shared");
      }
      EXPECT_EQ(Load(reused, 20), Pattern(200 * 494, 20));
      EXPECT_EQ(Load(firsts[1], 21), Pattern(2000, 21));
      EXPECT_EQ(Load(last, 22), Pattern(5000, 22));
      CloseTable();
      std::vector<std::uint8_t> bytes = FileBytes();
      for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        std::filesystem::remove(folder / (std::string("T") + extension));
      }
      return bytes;
    };
    const std::vector<std::uint8_t> shared = write(false);
    const std::vector<std::uint8_t> exclusive = write(true);
    ASSERT_EQ(shared.size(), exclusive.size()) << encrypted;
    EXPECT_TRUE(shared == exclusive) << (encrypted ? "encrypted" : "plain");
  }
  Make();
  CloseTable();
  table = &db->Open("T", true);
  const auto size = std::filesystem::file_size(BlobPath());
  db->Directory->StartTransaction();
  std::uint32_t first = 0;
  Save(first, 1, Pattern(20 * 494, 1));
  EXPECT_EQ(std::filesystem::file_size(BlobPath()), size)
      << "a block was written before the commit";
  db->Directory->Rollback();
  EXPECT_EQ(NextBlock(), 1u);
  EXPECT_EQ(std::filesystem::file_size(BlobPath()), size);
}

TEST_F(BlobFileTest, CraftedHeadersAreRefused) {
  Make();
  CloseTable();
  PatchByte(8, 4);
  EXPECT_EQ(ErrorOf([&] { Reopen(); }), QUENTO_OLDVERSION);
  PatchByte(8, 5);
  Patch(13, 0);
  EXPECT_EQ(ErrorOf([&] { Reopen(); }), QUENTO_HEADERCORRUPT);
  // A header that counts blocks the file cannot hold.
  Patch(13, 2);
  EXPECT_EQ(ErrorOf([&] { Reopen(); }), QUENTO_HEADERCORRUPT);
  Patch(13, 1);
  Reopen();
  std::uint32_t first = 0;
  Save(first, 1, Pattern(600, 1));
  CloseTable();
  Patch(9, 3);
  Reopen();
  EXPECT_EQ(ErrorOf([&] { table->CheckHeaders(); }), QUENTO_HEADERCORRUPT);
  CloseTable();
  Patch(9, 0);
  // The last block cut short: the file still starts it, reading it fails.
  std::filesystem::resize_file(BlobPath(), 512 + 512 + 100);
  Reopen();
  EXPECT_EQ(ErrorOf([&] { Load(first, 1); }), QUENTO_READERR);
  // Nor can a handle name the block the file would append next.
  EXPECT_EQ(ErrorOf([&] { Load(3, 1); }), QUENTO_MEMOCORRUPT);
  EXPECT_EQ(NextBlock(), 3u);
}

TEST_F(BlobFileTest, TheFileStopsGrowingAtItsLargestBlock) {
  Make(4096);
  CloseTable();
  // With 4096-byte blocks the last block that ends within 4 000 000 000 bytes is 976562. The
  // file holds (sparsely) the blocks before it.
  Patch(13, 976562);
  std::filesystem::resize_file(BlobPath(), 512 + 976561ull * 4096);
  Reopen();
  table->WriteLock();
  TBlock* block = File().AllocNewBlock(nullptr);
  EXPECT_EQ(block->BlockNumber(), 976562u);
  File().ReleaseBlock(block);
  EXPECT_EQ(ErrorOf([&] { File().AllocNewBlock(nullptr); }), QUENTO_TABLEFULL);
  table->DropBuffers(true, true);
  table->WriteUnlock();
}

TEST_F(BlobFileTest, ReadAheadReadsTheBlocksStillNeeded) {
  Make();
  std::uint32_t first = 0;
  Save(first, 3, Pattern(40 * 494, 3));
  Reopen();
  table->ReadLock();
  TBlock* block = nullptr;
  ASSERT_TRUE(File().GetBlock(nullptr, 1, block, 5, true));
  File().ReleaseBlock(block);
  std::vector<std::uint32_t> cached;
  for (const auto& b : File().Cache().Items()) cached.push_back(b->BlockNumber());
  EXPECT_EQ(cached, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(File().GetBlock(nullptr, 6, block, 100, true));
  File().ReleaseBlock(block);
  EXPECT_EQ(File().Cache().Count(), 5u + 32u) << "read ahead is 16 KB of blocks";
  table->ReadUnlock();
}

// The run read for one small BLOB holds the next ones, and their walks take it instead of
// reading again; a block changed in the cache is still taken over it, and once this file writes
// blocks, or drops its cached ones, the run is read anew.
TEST_F(BlobFileTest, TheRunReadForOneBlobServesTheNextUntilBlocksChange) {
  db->Session->BlobBufferBytes = 4 * 512;
  Make();
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  Save(a, 1, Pattern(2 * 494, 1));
  Save(b, 2, Pattern(2 * 494, 2));
  Save(c, 3, Pattern(10 * 494, 3));
  ASSERT_EQ(b, 3u);
  Reopen();
  EXPECT_EQ(Load(a, 1), Pattern(2 * 494, 1));
  EXPECT_EQ(Load(b, 2), Pattern(2 * 494, 2));
  // Inside a transaction the changed blocks are in the cache only.
  db->Directory->StartTransaction();
  Save(b, 4, Pattern(2 * 494, 4));
  EXPECT_EQ(Load(b, 4), Pattern(2 * 494, 4));
  db->Directory->Rollback();
  EXPECT_EQ(Load(a, 1), Pattern(2 * 494, 1));
  EXPECT_EQ(Load(b, 2), Pattern(2 * 494, 2));
  // Rewritten in place and written; then pushed out of the cache by a read of other blocks.
  Save(b, 5, Pattern(2 * 494, 5));
  ASSERT_EQ(b, 3u);
  ReadIntoCache(c, 4);
  for (const auto& cached : File().Cache().Items()) {
    ASSERT_GT(cached->BlockNumber(), 4u) << "a block of B is still cached";
  }
  EXPECT_EQ(Load(b, 5), Pattern(2 * 494, 5));
  EXPECT_EQ(Load(a, 1), Pattern(2 * 494, 1));
  EXPECT_EQ(Load(c, 3), Pattern(10 * 494, 3));
}

TEST_F(BlobFileTest, TransactionKeepsEveryBlockInMemoryUntilTheCommit) {
  db->Session->BlobBufferBytes = 4 * 512;
  Make();
  std::uint32_t before = 0;
  Save(before, 1, Pattern(700, 1));
  const auto size = std::filesystem::file_size(BlobPath());

  db->Directory->StartTransaction();
  std::uint32_t first = 0;
  Save(first, 2, Pattern(20 * 494, 2));
  Save(before, 3, Pattern(10, 3));
  EXPECT_EQ(std::filesystem::file_size(BlobPath()), size) << "a block was written to make room";
  EXPECT_GE(File().Cache().Count(), 20u);
  db->Directory->Rollback();
  EXPECT_EQ(File().Cache().Count(), 0u);
  EXPECT_EQ(NextBlock(), 3u);
  EXPECT_EQ(Load(before, 1), Pattern(700, 1));

  db->Directory->StartTransaction();
  first = 0;
  Save(first, 4, Pattern(20 * 494, 4));
  db->Directory->Commit(true, false);
  EXPECT_LE(File().Cache().Count(), 4u);
  Reopen();
  EXPECT_EQ(Load(first, 4), Pattern(20 * 494, 4));

  // Outside a transaction a small cache writes changed blocks to make room.
  std::uint32_t other = 0;
  const auto committed = std::filesystem::file_size(BlobPath());
  Save(other, 5, Pattern(20 * 494, 5), false);
  EXPECT_GT(std::filesystem::file_size(BlobPath()), committed);
  EXPECT_LE(File().Cache().Count(), 4u);
  table->FlushBuffers({});
  Reopen();
  EXPECT_EQ(Load(other, 5), Pattern(20 * 494, 5));
}

// A cache (64 blocks) nearly full of changed blocks: outside a transaction a block read writes
// them to make room rather than giving up the blocks it has just read ahead; inside one it keeps
// every changed block, and the committed BLOBs read whole beside them.
TEST_F(BlobFileTest, ReadingBesideManyChangedBlocks) {
  Make();
  std::uint32_t a = 0;
  std::uint32_t c = 0;
  Save(a, 1, Pattern(40 * 494, 1));
  Save(c, 2, Pattern(4 * 494, 2));
  Reopen();
  // C's four blocks come into the cache, clean.
  ReadIntoCache(c, 4);
  std::uint32_t b = 0;
  Save(b, 3, Pattern(60 * 494, 3), false);
  ASSERT_EQ(File().Cache().Count(), 64u);
  ReadIntoCache(a, 40);
  std::size_t readAhead = 0;
  for (const auto& cached : File().Cache().Items()) readAhead += cached->BlockNumber() <= 32;
  EXPECT_EQ(readAhead, 32u) << "the read gave up blocks it had just read";
  table->FlushBuffers({});

  db->Session->BlobBufferBytes = 4 * 512;
  Reopen();
  db->Directory->StartTransaction();
  std::uint32_t d = 0;
  Save(d, 4, Pattern(30 * 494, 4));
  std::size_t changed = 0;
  for (const auto& cached : File().Cache().Items()) changed += cached->IsDirty();
  EXPECT_EQ(changed, 30u);
  EXPECT_EQ(Load(a, 1), Pattern(40 * 494, 1));
  EXPECT_EQ(Load(b, 3), Pattern(60 * 494, 3));
  changed = 0;
  for (const auto& cached : File().Cache().Items()) changed += cached->IsDirty();
  EXPECT_EQ(changed, 30u) << "a changed block was dropped inside the transaction";
  EXPECT_EQ(Load(d, 4), Pattern(30 * 494, 4));
  db->Directory->Commit(true, false);
  Reopen();
  EXPECT_EQ(Load(d, 4), Pattern(30 * 494, 4));
  EXPECT_EQ(Load(a, 1), Pattern(40 * 494, 1));
}

TEST_F(BlobFileTest, HeldBlocksSurviveADrop) {
  Make();
  std::uint32_t first = 0;
  Save(first, 1, Pattern(3 * 494, 1));
  table->ReadLock();
  TBlock* block = nullptr;
  ASSERT_TRUE(File().GetBlock(nullptr, 2, block, 1, false));
  File().DropCachedBlocks();
  EXPECT_EQ(File().Cache().Count(), 0u);
  EXPECT_EQ(block->BlockNumber(), 2u) << "a held block was recycled";
  File().ReleaseBlock(block);
  table->ReadUnlock();
  EXPECT_EQ(Load(first, 1), Pattern(3 * 494, 1));
}

TEST_F(BlobFileTest, EncryptedBlocksAreScrambledAsTwoRuns) {
  Make(512, true);
  std::uint32_t first = 0;
  const std::vector<std::uint8_t> data = Pattern(600, 8);
  Save(first, 77, data);
  const std::vector<std::uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 512u + 2 * 512u);
  std::uint8_t header[18] = {};
  std::memcpy(header, bytes.data() + 512, 18);
  DecryptBuffer(header, 18, kDataKeyLow, kDataKeyHigh);
  std::uint32_t owner;
  std::memcpy(&owner, header + 10, 4);
  EXPECT_EQ(owner, 77u);
  std::uint8_t firstByte = data[0];
  EncryptBuffer(&firstByte, 1, kDataKeyLow, kDataKeyHigh);
  EXPECT_EQ(bytes[512 + 18], firstByte) << "the data is not scrambled from the key's start";
  EXPECT_NE(std::memcmp(bytes.data() + 512 + 18, data.data(), 494), 0);
  Reopen();
  EXPECT_EQ(Load(first, 77), data);
}

// The pool hands out blocks carved from slabs, takes given-back blocks again before it carves
// new ones, keeps the slabs of blocks of each data size apart, and gives back exactly the slabs
// whose blocks are all idle.
TEST(BlockStackTest, BlocksAreReusedAndIdleSlabsGoBack) {
  TBlockStack pool;
  std::vector<std::unique_ptr<TBlock>> blocks;
  // More than two slabs of 512-byte blocks.
  const std::size_t perSlab = kBlockSlabBytes / (sizeof(TBlock) + 494);
  for (std::size_t i = 0; i < 2 * perSlab + 10; ++i) blocks.push_back(pool.Take(494));
  EXPECT_EQ(pool.SlabCount(), 3u);
  EXPECT_EQ(pool.BlocksInUse(), blocks.size());
  // Each block's image lies apart from every other.
  std::vector<const std::uint8_t*> images;
  for (const auto& b : blocks) images.push_back(b->Image());
  std::sort(images.begin(), images.end());
  for (std::size_t i = 1; i < images.size(); ++i) ASSERT_GE(images[i] - images[i - 1], 512);

  // A block given back is the next one handed out; no slab is made for it.
  const TBlock* given = blocks[5].get();
  blocks[5].reset();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(given)) << "an idle block can be used unnoticed";
  EXPECT_FALSE(__asan_address_is_poisoned(blocks[6]->Image() + 511));
#endif
  blocks[5] = pool.Take(494);
  EXPECT_EQ(blocks[5].get(), given);
  EXPECT_EQ(pool.SlabCount(), 3u);

  // Another data size gets a slab of its own.
  std::unique_ptr<TBlock> large = pool.Take(4078);
  EXPECT_EQ(pool.SlabCount(), 4u);
  EXPECT_EQ(large->DataSize(), 4078u);

  // The first slab's blocks all idle (one of the second still in use): only the first slab and
  // the slab of the large block, once idle, go back.
  for (std::size_t i = 0; i < perSlab; ++i) blocks[i].reset();
  large.reset();
  pool.ReleaseIdleSlabs(true);
  EXPECT_EQ(pool.SlabCount(), 2u);
  EXPECT_EQ(pool.BlocksInUse(), blocks.size() - perSlab);
  for (std::size_t i = perSlab; i < blocks.size() - 1; ++i) blocks[i].reset();
  pool.ReleaseIdleSlabs(true);
  EXPECT_EQ(pool.SlabCount(), 1u) << "the slab of the block still in use went back";
  // Nothing in use: one idle slab stays for the next blocks, unless none is to stay.
  blocks.clear();
  pool.ReleaseIdleSlabs(true);
  EXPECT_EQ(pool.SlabCount(), 1u);
  pool.ReleaseIdleSlabs(false);
  EXPECT_EQ(pool.SlabCount(), 0u);
  blocks.push_back(pool.Take(494));
  EXPECT_EQ(pool.SlabCount(), 1u);
}

// A block keeps its header in its stored form right before its data: the image is the block as
// an unencrypted table stores it, and loading an image gives back every field.
TEST(BlockStackTest, TheImageIsTheStoredBlock) {
  TBlockStack pool;
  std::unique_ptr<TBlock> block = pool.Take(494);
  block->Reset();
  const std::vector<std::uint8_t> data = Pattern(300, 4);
  block->SetPrior(0x01020304);
  block->SetNext(0x0A0B0C0D);
  block->SetOwner(0x11223344);
  block->SetTotalSize(0x55667788);
  block->WriteData(0, 300, data.data());
  ASSERT_EQ(block->ImageSize(), 512u);
  std::vector<std::uint8_t> expected(512, 0);
  const std::uint8_t header[18] = {4, 3,    2,    1,    0x0D, 0x0C, 0x0B, 0x0A, 44,
                                   1, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  std::memcpy(expected.data(), header, 18);
  std::memcpy(expected.data() + 18, data.data(), 300);
  EXPECT_EQ(std::vector<std::uint8_t>(block->Image(), block->Image() + 512), expected);
  std::vector<std::uint8_t> saved(512);
  block->SaveToBuffer(saved.data(), false);
  EXPECT_EQ(saved, expected);

  std::unique_ptr<TBlock> copy = pool.Take(494);
  copy->LoadFromBuffer(expected.data(), false);
  EXPECT_EQ(copy->Prior(), 0x01020304u);
  EXPECT_EQ(copy->Next(), 0x0A0B0C0Du);
  EXPECT_EQ(copy->UsedLength(), 300u);
  EXPECT_EQ(copy->Owner(), 0x11223344u);
  EXPECT_EQ(copy->TotalSize(), 0x55667788u);
  EXPECT_FALSE(copy->IsDirty());
  std::vector<std::uint8_t> read(300);
  EXPECT_EQ(copy->ReadData(0, 300, read.data()), 300u);
  EXPECT_EQ(read, data);
}

// A transaction larger than several slabs: a rollback drops every block and gives the slabs
// back, the BLOB written before it is untouched; the same transaction committed leaves only
// what the bounded cache needs, and a reopen reads every byte back.
TEST_F(BlobFileTest, BigTransactionsGiveTheirSlabsBack) {
  Make();
  std::uint32_t before = 0;
  Save(before, 1, Pattern(3000, 1));
  const std::uint32_t size = 3 * kBlockSlabBytes;
  const std::vector<std::uint8_t> big = Pattern(size, 2);
  const std::vector<std::uint8_t> other = Pattern(size / 3, 3);

  db->Directory->StartTransaction();
  std::uint32_t first = 0;
  Save(first, 2, big);
  EXPECT_GE(File().BlockPool().SlabCount(), 3u);
  db->Directory->Rollback();
  EXPECT_EQ(File().Cache().Count(), 0u);
  EXPECT_EQ(File().BlockPool().BlocksInUse(), 0u);
  EXPECT_LE(File().BlockPool().SlabCount(), 1u);
  EXPECT_EQ(NextBlock(), 8u);
  EXPECT_EQ(Load(before, 1), Pattern(3000, 1));

  db->Directory->StartTransaction();
  first = 0;
  Save(first, 3, big);
  std::uint32_t second = 0;
  Save(second, 4, other);
  Save(before, 5, Pattern(5000, 5));
  db->Directory->Commit(true, false);
  EXPECT_LE(File().Cache().Count(), File().CacheLimit());
  EXPECT_EQ(File().BlockPool().BlocksInUse(), File().Cache().Count());
  EXPECT_LE(File().BlockPool().SlabCount(), 2u);
  Reopen();
  EXPECT_EQ(Load(first, 3), big);
  EXPECT_EQ(Load(second, 4), other);
  EXPECT_EQ(Load(before, 5), Pattern(5000, 5));
  File().DropCachedBlocks();
  EXPECT_EQ(File().BlockPool().BlocksInUse(), 0u);
  EXPECT_LE(File().BlockPool().SlabCount(), 1u);
}

TEST_F(BlobFileTest, AnotherProcessReadsTheCommittedBlob) {
  Make();
  std::uint32_t first = 0;
  Save(first, 1, Pattern(5 * 494, 1));
  const std::string path = folder.Path();
  Child child([&](Child& parent) {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    std::vector<std::uint8_t> bytes;
    const auto load = [&](std::uint32_t owner) {
      t.ReadLock();
      t.BlobFile().LoadBlob(nullptr, first, owner, bytes);
      t.ReadUnlock();
    };
    load(1);
    parent.SendResult(bytes == Pattern(5 * 494, 1));
    parent.Receive();  // the parent rewrote the BLOB in place
    load(2);
    parent.SendResult(bytes == Pattern(7 * 494, 2));
    mine.Close(t);
    return 0;
  });
  EXPECT_EQ(child.Receive(), '1');
  Save(first, 2, Pattern(7 * 494, 2));
  EXPECT_EQ(first, 1u);
  child.Send('w');
  EXPECT_EQ(child.Receive(), '1') << "the reader kept blocks cached before the change";
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace engine
