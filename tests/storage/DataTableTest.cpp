// Shared open tables within one process: opening and closing the three files, their headers,
// change detection, and the locks. Two sessions of one process share the open files, so their
// byte-range locks conflict as two processes' do; that is how these tests make a lock fail part
// way. Between real processes: TableProcessTest.
#include "engine/storage/DataTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/OsLayer.h"
#include "engine/storage/SemaphoreQueue.h"
#include "engine/storage/TableJournal.h"
#include "tests/storage/TableTestSupport.h"

namespace engine {
namespace {

using tabletest::AppendRow;
using tabletest::Database;
using tabletest::ErrorOf;
using tabletest::MakeTable;
using tabletest::ModifyRow;
using tabletest::ReadRow;
using tabletest::ScratchFolder;
using tabletest::SlotCount;
using tabletest::TableArgs;

// Records every lock wait and what the waiting table held at that moment.
struct WaitLog {
  WaitLog() {
    SetLockWaitHook([this](std::chrono::milliseconds time) {
      waits.push_back(time);
      if (watched) held.push_back(watched->ReadLocked() || watched->WriteLocked());
    });
  }
  ~WaitLog() { SetLockWaitHook({}); }

  std::vector<std::chrono::milliseconds> waits;
  std::vector<bool> held;
  TDataTable* watched = nullptr;
};

class DataTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    other.reset();
    db.reset();
    OSClearFaults();
    FreeFileList();
  }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  // A second session of the process: its tables share the first one's open files.
  std::unique_ptr<Database> other = std::make_unique<Database>(folder.Path());
};

template <typename T>
T ValueAt(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST_F(DataTableTest, NewIndexAndBlobFilesCarryTheirHeaders) {
  MakeTable(*db, "T", 0, true);
  const std::string index = test::ReadText(folder / "T.IDX");
  ASSERT_EQ(index.size(), 4096u);
  EXPECT_EQ(index[8], 5);
  EXPECT_EQ(ValueAt<std::uint32_t>(index, 9), 1u);  // next page
  EXPECT_EQ(index.substr(14 + 120 * 31, 12), std::string("\x0bSys Deleted"));
  EXPECT_EQ(ValueAt<std::uint16_t>(index, 14 + 120 * 31 + 31), 5);
  EXPECT_EQ(index.substr(14 + 120 * 32, 9), std::string("\x08Sys Text"));
  EXPECT_EQ(ValueAt<std::uint16_t>(index, 14 + 120 * 32 + 31), 68);
  EXPECT_EQ(index[14 + 120 * 32 + 36], 3);
  EXPECT_EQ(ValueAt<std::uint32_t>(index, 3974), 0u);  // record count
  EXPECT_EQ(index[3978], 1);                           // no primary key fields
  EXPECT_EQ(index[3979], 1);                           // written because it changed

  const std::string blob = test::ReadText(folder / "T.BLB");
  ASSERT_EQ(blob.size(), 512u);
  EXPECT_EQ(ValueAt<std::uint32_t>(blob, 0), 1u);  // written once
  EXPECT_EQ(blob[8], 5);
  EXPECT_EQ(ValueAt<std::uint32_t>(blob, 9), 0u);   // free chain
  EXPECT_EQ(ValueAt<std::uint32_t>(blob, 13), 1u);  // next block

  TDataTable& table = db->Open("T");
  EXPECT_FALSE(table.IndexCreated());
  EXPECT_EQ(table.BlobFile().GetLastBlockNumber(), 0u);
  EXPECT_EQ(table.BlobFile().GetNextFreeBlock(), 1u);
  EXPECT_EQ(table.BlobFile().GetBlockDataSize(), 494u);
  table.CheckHeaders();
  db->Close(table);
}

TEST_F(DataTableTest, MissingIndexFileIsCreatedEmptyAtOpen) {
  MakeTable(*db, "T", 3);
  std::filesystem::remove(folder / "T.IDX");
  TDataTable& table = db->Open("T");
  EXPECT_TRUE(table.IndexCreated());
  EXPECT_EQ(std::filesystem::file_size(folder / "T.IDX"), 4096u);
  EXPECT_EQ(ReadRow(table, 3).Name, "fila 3");
  table.CheckHeaders();
  db->Close(table);
}

TEST_F(DataTableTest, CorruptHeadersAreRefused) {
  MakeTable(*db, "T", 0, true);
  const auto patch = [&](const std::string& file, std::size_t offset, std::uint8_t value) {
    std::fstream out(folder / file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.put(static_cast<char>(value));
  };
  const auto openError = [&] { return ErrorOf([&] { db->Open("T"); }); };

  patch("T.IDX", 13, 33);  // secondary indexes
  EXPECT_EQ(openError(), 8961);
  EXPECT_TRUE(db->Directory->Tables().empty()) << "a failed open leaves no table behind";
  patch("T.IDX", 13, 0);
  patch("T.IDX", 8, 4);
  EXPECT_EQ(openError(), 12035);
  patch("T.IDX", 8, 5);
  patch("T.BLB", 8, 4);
  EXPECT_EQ(openError(), 12035);
  patch("T.BLB", 8, 5);
  patch("T.BLB", 9, 7);  // free chain beyond the last block
  TDataTable& table = db->Open("T");
  EXPECT_EQ(ErrorOf([&] { table.CheckHeaders(); }), 8961);
  db->Close(table);
  // The other files' handles were given back: the table can be deleted.
  EXPECT_EQ(db->Directory->DeleteTable("T", false), 0);
}

TEST_F(DataTableTest, ReaderNoticesCommittedChangesThroughTheCounters) {
  MakeTable(*db, "T", 2);
  TDataTable& writer = db->Open("T");
  TDataTable& reader = other->Open("T");
  EXPECT_EQ(ReadRow(reader, 1).Name, "fila 1");
  ModifyRow(writer, 1, "nuevo");
  AppendRow(writer, {3, "tres"});
  EXPECT_TRUE(reader.ReadLock());
  reader.ReadUnlock();
  EXPECT_FALSE(reader.ReadLock()) << "nothing changed since";
  reader.ReadUnlock();
  EXPECT_EQ(ReadRow(reader, 1).Name, "nuevo");
  EXPECT_EQ(SlotCount(reader), 3);
  EXPECT_EQ(reader.GetRecordCount(), 3);
  db->Close(writer);
  other->Close(reader);
}

// A flushed write whose flush fails leaves nothing a crash could keep half of. A table without a
// journal (exclusive) has what its headers count on the disk before the headers: the failure
// leaves the old headers over complete data. A journaled table writes records, pages and headers
// in any order, its journal synced first: the files as the failure leaves them, with the
// journal, open with the old headers.
TEST_F(DataTableTest, AFailedFlushLeavesTheOldHeadersToACrash) {
  MakeTable(*db, "T", 2);
  MakeTable(*db, "E", 2);
  db->Session->SetForceBufferFlush(true);
  // The data file's change counter (its first 4 bytes) is left out: the journal moves it before
  // anything else is written, so that other openers look for the journal.
  const auto headers = [](const std::string& in, const std::string& table) {
    return test::ReadText(in + table + ".DAT").substr(4, kDataHeaderSize - 4) +
           test::ReadText(in + table + ".IDX").substr(0, 4096);
  };

  TDataTable& exclusive = db->Open("E", true);
  const std::string exclusiveBefore = headers(folder.Path(), "E");
  AppendRow(exclusive, {3, "fila 3"}, false);
  OSInjectFault(OSFaultPoint::Flush, EIO, 1);
  EXPECT_EQ(ErrorOf([&] { exclusive.FlushBuffers({.Data = true, .Index = true}); }), 9218);
  EXPECT_EQ(headers(folder.Path(), "E"), exclusiveBefore)
      << "a header was written before the records it counts were flushed";
  db->Close(exclusive);

  TDataTable& table = db->Open("T");
  const std::string before = headers(folder.Path(), "T");
  OSInjectFault(OSFaultPoint::Flush, EIO, 1);
  EXPECT_EQ(ErrorOf([&] { AppendRow(table, {3, "fila 3"}); }), 9218);
  {
    ScratchFolder copy;
    for (const char* extension : {".DAT", ".IDX", ".JNL"}) {
      std::filesystem::copy_file(folder / (std::string("T") + extension),
                                 copy / (std::string("T") + extension));
    }
    Database crashed(copy.Path());
    crashed.Close(crashed.Open("T"));
    EXPECT_EQ(headers(copy.Path(), "T"), before);
    EXPECT_FALSE(TTableJournal::Exists(copy / "T.JNL"));
  }

  // Flushed again, the append is complete, and every file is flushed to its last write.
  table.FlushBuffers({.Data = true, .Index = true});
  table.WriteUnlock();
  EXPECT_NE(headers(folder.Path(), "T"), before);
  for (TFileHandler* file : {static_cast<TFileHandler*>(&table.DataFile()),
                             static_cast<TFileHandler*>(&table.IndexFile())}) {
    EXPECT_FALSE(file->File->HasUnsyncedWrites()) << file->FileName;
  }
  TDataTable& reader = other->Open("T");
  EXPECT_EQ(ReadRow(reader, 3).Name, "fila 3");
  EXPECT_EQ(SlotCount(reader), 3);
  other->Close(reader);
  db->Close(table);
}

TEST_F(DataTableTest, LockFlagsAreSingleFlags) {
  MakeTable(*db, "T", 1);
  TDataTable& table = db->Open("T");
  table.ReadLock();
  EXPECT_FALSE(table.ReadLock());
  EXPECT_FALSE(table.LockForTransaction()) << "the read lock covers the statement";
  table.ReadUnlock();
  EXPECT_FALSE(table.ReadLocked());
  table.ReadUnlock();

  table.LockForTransaction();
  EXPECT_TRUE(table.StatementLocked());
  TDataTable& writer = other->Open("T");
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 10249) << "a statement lock keeps writers out";
  table.UnlockForTransaction();
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 0);
  EXPECT_FALSE(writer.WriteLock());
  EXPECT_EQ(ErrorOf([&] { table.ReadLock(); }), 10249) << "a writer keeps readers out";
  writer.WriteUnlock();
  db->Close(table);
  other->Close(writer);
}

TEST_F(DataTableTest, WriteLockTakenPartWayGivesBackTheSemaphore) {
  MakeTable(*db, "T", 1);
  TDataTable& reader = db->Open("T");
  TDataTable& writer = other->Open("T");
  reader.ReadLock();
  // The semaphore is had, the index writer region is not.
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 10249);
  EXPECT_FALSE(writer.WriteLocked());
  reader.ReadUnlock();
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 0) << "the first attempt kept the semaphore";
  writer.WriteUnlock();
  db->Close(reader);
  other->Close(writer);
}

TEST_F(DataTableTest, WriteLockFailingAtTheBlobFileGivesBackIndexAndSemaphore) {
  MakeTable(*db, "T", 1, true);
  TDataTable& holder = db->Open("T");
  TDataTable& writer = other->Open("T");
  std::uint16_t token = 0;
  ASSERT_TRUE(holder.BlobFile().ReadLock(token));
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 10249);
  EXPECT_TRUE(holder.IndexFile().WriteLock()) << "the index writer region was kept";
  holder.IndexFile().WriteUnlock();
  holder.BlobFile().ReadUnlock(token);
  EXPECT_EQ(ErrorOf([&] { writer.WriteLock(); }), 0) << "the semaphore was kept";
  writer.WriteUnlock();
  db->Close(holder);
  other->Close(writer);
}

// The read and statement locks are the index file's reader byte alone: a writer takes the BLOB
// file's writer region only with the index file's, which that byte keeps out.
TEST_F(DataTableTest, ReadLocksTakeTheIndexReaderByteAlone) {
  MakeTable(*db, "T", 1, true);
  TDataTable& holder = db->Open("T");
  TDataTable& reader = other->Open("T");
  ASSERT_TRUE(holder.BlobFile().WriteLock());
  EXPECT_EQ(ErrorOf([&] { reader.ReadLock(); }), 0);
  reader.ReadUnlock();
  EXPECT_EQ(ErrorOf([&] { reader.LockForTransaction(); }), 0);
  holder.BlobFile().WriteUnlock();
  EXPECT_EQ(ErrorOf([&] { holder.WriteLock(); }), 10249) << "a writer got past a reader";
  EXPECT_FALSE(holder.WriteLocked());
  reader.UnlockForTransaction();
  EXPECT_EQ(ErrorOf([&] { holder.WriteLock(); }), 0);
  holder.WriteUnlock();
  db->Close(holder);
  other->Close(reader);
}

TEST_F(DataTableTest, FailedCommitWriteLockKeepsTheTransactionsSemaphore) {
  MakeTable(*db, "T", 1);
  TDataTable& table = db->Open("T");
  TDataTable& reader = other->Open("T");
  db->Directory->StartTransaction();
  ASSERT_TRUE(table.SemaphoreHeld());
  reader.ReadLock();
  // Inside the transaction a change reaches no file, so a reader is not in its way...
  ModifyRow(table, 1, "nuevo");
  // ...but the commit's writer region is.
  EXPECT_EQ(ErrorOf([&] { db->Directory->Commit(false, false); }), 10249);
  EXPECT_TRUE(table.InTransaction() && table.SemaphoreHeld());
  EXPECT_FALSE(table.WriteLocked());
  reader.ReadUnlock();
  EXPECT_FALSE(reader.DataFile().LockSemaphore()) << "the transaction's semaphore was released";
  EXPECT_EQ(ReadRow(reader, 1).Name, "fila 1");
  db->Directory->Commit(true, false);
  EXPECT_TRUE(reader.DataFile().LockSemaphore());
  reader.DataFile().UnlockSemaphore();
  EXPECT_EQ(ReadRow(reader, 1).Name, "nuevo");
  db->Close(table);
  other->Close(reader);
}

TEST_F(DataTableTest, RecordLocks) {
  MakeTable(*db, "T", 3);
  TDataTable& table = db->Open("T");
  TDataTable& rival = other->Open("T");
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(0); }), 10258);
  EXPECT_EQ(ErrorOf([&] { table.UnlockRecord(2); }), 10242) << "not held";

  table.LockRecord(2);
  EXPECT_TRUE(table.ReadLocked()) << "the read lock is left to the caller";
  table.ReadUnlock();
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(2); }), 10258);
  EXPECT_FALSE(rival.ReadLocked()) << "a refused record lock holds no read lock";
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(3); }), 0);
  rival.ReadUnlock();
  rival.UnlockRecord(3);
  table.UnlockRecord(2);
  EXPECT_FALSE(table.IsRecordLockHeld(2));
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(2); }), 0);
  rival.ReadUnlock();
  rival.UnlockRecord(2);

  // Inside a transaction a record is locked once and released at the end.
  db->Directory->StartTransaction();
  table.LockRecord(1);
  EXPECT_FALSE(table.LockRecord(1));
  table.UnlockRecord(1);
  EXPECT_TRUE(table.IsRecordLockHeld(1));
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(1); }), 10258);
  db->Directory->Commit(true, false);
  EXPECT_FALSE(table.IsRecordLockHeld(1));
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(1); }), 0);
  rival.ReadUnlock();
  rival.UnlockRecord(1);
  db->Close(table);
  other->Close(rival);
}

TEST_F(DataTableTest, ExclusiveTablesAndReadOnlyMediaTakeNoLocks) {
  MakeTable(*db, "T", 1);
  {
    TDataTable& table = db->Open("T", true);
    EXPECT_FALSE(table.LockRecord(1));
    EXPECT_FALSE(table.ReadLock());
    EXPECT_FALSE(table.WriteLock());
    EXPECT_FALSE(table.ReadLocked() || table.WriteLocked());
    db->Close(table);
  }
  OSInjectFault(OSFaultPoint::WriteProbe, EROFS, -1);
  TDataTable& table = db->Open("T");
  EXPECT_TRUE(table.ReadOnlyMedia() && table.ReadOnly());
  EXPECT_FALSE(table.LockRecord(1));
  EXPECT_FALSE(table.ReadLock());
  EXPECT_FALSE(table.WriteLock());
  EXPECT_FALSE(table.LockForTransaction());
  db->Directory->StartTransaction();
  EXPECT_FALSE(table.InTransaction() || table.SemaphoreHeld());
  EXPECT_EQ(ReadRow(table, 1).Name, "fila 1");
  db->Directory->Rollback();
  db->Close(table);
}

TEST_F(DataTableTest, TemporaryExclusiveTableDropsItsChangesOnDiscard) {
  TDataDirectory* memory = db->Session->OpenDirectory("Memory", "");
  ASSERT_EQ(memory->CreateTable("Tmp", true, true, TableArgs()), 0);
  TDataTable* table = memory->FindTable("Tmp", true);
  AppendRow(*table, {1, "no queda"}, false);
  EXPECT_EQ(memory->CloseTable(table, true, false, false), 0);
  ASSERT_EQ(memory->OpenTable("Tmp", table, {.InMemory = true}), 0);
  EXPECT_EQ(SlotCount(*table), 0);
  // Without the discard flag an exclusive table writes what it kept.
  memory->CloseTable(table, false, false, false);
  ASSERT_EQ(
      memory->OpenTable("Tmp", table, {.Exclusive = true, .InMemory = true, .Temporary = true}), 0);
  AppendRow(*table, {1, "queda"}, false);
  memory->CloseTable(table, false, false, false);
  ASSERT_EQ(memory->OpenTable("Tmp", table, {.InMemory = true}), 0);
  EXPECT_EQ(ReadRow(*table, 1).Name, "queda");
  memory->CloseTable(table, false, false, false);
  memory->DeleteTable("Tmp", true);
}

TEST_F(DataTableTest, LockWaitsGoThroughTheHookWithNothingHalfTaken) {
  MakeTable(*db, "T", 2);
  TDataTable& table = db->Open("T");
  TDataTable& rival = other->Open("T");
  WaitLog log;
  log.watched = &rival;

  // Record lock: LockRetryCount waits of LockWaitTime, the read lock given up during each.
  table.LockRecord(1);
  table.ReadUnlock();
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(1); }), 10258);
  EXPECT_EQ(log.waits, std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(5)));
  EXPECT_EQ(log.held, std::vector<bool>(2, false));

  // No retries: one try, no wait.
  log.waits.clear();
  other->Session->SetLockRetryCount(0);
  EXPECT_EQ(ErrorOf([&] { rival.LockRecord(1); }), 10258);
  EXPECT_TRUE(log.waits.empty());
  table.UnlockRecord(1);

  // Semaphore, writer and reader locks: FileLockTries - 1 waits of 3 ms each.
  const std::vector<std::chrono::milliseconds> fileWaits(9, std::chrono::milliseconds(3));
  db->Directory->StartTransaction();
  log.waits.clear();
  log.held.clear();
  EXPECT_EQ(ErrorOf([&] { rival.WriteLock(); }), 10249);
  EXPECT_EQ(log.waits, fileWaits);
  EXPECT_EQ(log.held, std::vector<bool>(9, false));
  db->Directory->Rollback();

  table.WriteLock();
  log.waits.clear();
  EXPECT_EQ(ErrorOf([&] { rival.ReadLock(); }), 10249);
  EXPECT_EQ(log.waits, fileWaits);
  table.WriteUnlock();

  table.ReadLock();
  log.waits.clear();
  EXPECT_EQ(ErrorOf([&] { rival.WriteLock(); }), 10249);
  EXPECT_EQ(log.waits, fileWaits);
  table.ReadUnlock();
  db->Close(table);
  other->Close(rival);
}

// Waiters for a semaphore, of the two sessions of the process (which conflict as two processes
// do): the oldest goes first whatever the order of their tries, a newcomer does not pass the
// waiters when the semaphore falls free, a waiter that leaves holds no one back, and two of
// one age both find a place.
TEST_F(DataTableTest, SemaphoreGoesToTheOldestWaiterFirst) {
  MakeTable(*db, "T", 1);
  TDataTable& mine = db->Open("T");
  TDataTable& theirs = other->Open("T");
  TDataFile& a = mine.DataFile();
  TDataFile& b = theirs.DataFile();
  const auto release = [&] { ASSERT_TRUE(a.UnlockSemaphore()); };

  TSemaphoreQueue holder(a, 1000);
  ASSERT_TRUE(holder.TryTake()) << "no one queues: taken at once";
  TSemaphoreQueue young(b, 3000);
  TSemaphoreQueue old(a, 2000);
  EXPECT_FALSE(young.TryTake());
  EXPECT_FALSE(old.TryTake());
  release();
  EXPECT_FALSE(young.TryTake()) << "an older waiter queues";
  EXPECT_TRUE(old.TryTake());
  EXPECT_FALSE(young.TryTake()) << "the semaphore is held";
  release();
  TSemaphoreQueue newcomer(b, 4000);
  EXPECT_FALSE(newcomer.TryTake()) << "a newcomer passed a waiter";
  EXPECT_TRUE(young.TryTake());
  release();
  EXPECT_TRUE(newcomer.TryTake());

  {
    TSemaphoreQueue gone(b, 5000);
    EXPECT_FALSE(gone.TryTake());
  }
  TSemaphoreQueue twin1(a, 6000);
  TSemaphoreQueue twin2(b, 6000);
  EXPECT_FALSE(twin1.TryTake());
  EXPECT_FALSE(twin2.TryTake());
  release();
  EXPECT_NE(twin1.TryTake(), twin2.TryTake()) << "one of the two of one age goes first";
  release();
  EXPECT_TRUE(twin1.TryTake() || twin2.TryTake());
  release();
  db->Close(mine);
  other->Close(theirs);
}

}  // namespace
}  // namespace engine
