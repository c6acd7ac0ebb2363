// Shared tables between real processes: each child opens its own session, directory, table and
// files after the fork, and reports what it saw through a pipe. Lock retries and waits are
// shortened (Database), so refusals come after a few milliseconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "tests/storage/TableTestSupport.h"

namespace engine {
namespace {

using tabletest::AppendRow;
using tabletest::Child;
using tabletest::Database;
using tabletest::ErrorOf;
using tabletest::MakeTable;
using tabletest::ModifyRow;
using tabletest::ReadRow;
using tabletest::ScratchFolder;
using tabletest::SlotCount;

// Checks locking, transactions and crash recovery on a small table T that two processes use at
// once. The fixture creates T with rows 1 to 3 and closes it, and the tests then play one process
// against the other. The pipe is also the clock: a side sends a byte once its locks or writes are
// in place, and the other blocks on receiving it before it looks. Both sides must therefore send
// and receive in the same order and with matching kinds, SendCode with ReceiveCode and Send with
// Receive. Expected refusals are compared as error codes, with 0 meaning that the call went
// through.
class TableProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeTable(*db, "T", 3); }
  void TearDown() override {
    db.reset();
    FreeFileList();
  }

  std::uintmax_t DataFileSize() { return std::filesystem::file_size(folder / "T.DAT"); }

  // Opens T in another process's database, begins a transaction there and locks records 2 and
  // 3, then unlocks 3 (put off to the end of the transaction).
  static TDataTable& LockTwoInTransaction(Database& mine) {
    TDataTable& t = mine.Open("T");
    mine.Directory->StartTransaction();
    // The order matters: a record locked after StartTransaction is held with its block, while one
    // locked before it is held alone.
    t.LockRecord(2);
    t.LockRecord(3);
    t.UnlockRecord(3);
    return t;
  }

  // The declaration order is needed: path is taken from folder and db is opened on path.
  // Destruction runs the other way, so the folder outlives whatever uses it.
  ScratchFolder folder;
  const std::string path = folder.Path();
  std::unique_ptr<Database> db = std::make_unique<Database>(path);
};

TEST_F(TableProcessTest, ReaderSeesTheOldStateUntilTheCommit) {
  TDataTable& table = db->Open("T");
  // The transaction stays open across the fork, so the child first meets the table with the change
  // and the append still pending.
  db->Directory->StartTransaction();
  ModifyRow(table, 2, "cambiado");
  AppendRow(table, {4, "nueva"});

  Child child([this](Child& parent) {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    parent.SendCode(static_cast<std::uint16_t>(SlotCount(t)));
    parent.Send(ReadRow(t, 2).Name == "fila 2" ? '1' : '0');
    parent.SendCode(ErrorOf([&] { t.WriteLock(); }));
    parent.Receive();  // the parent committed
    // The result of ReadLock is taken here, before ReadRow and SlotCount, because those take the
    // read lock themselves and drop what it returns.
    parent.Send(t.ReadLock() ? '1' : '0');
    t.ReadUnlock();
    parent.Send(ReadRow(t, 2).Name == "cambiado" ? '1' : '0');
    parent.SendCode(static_cast<std::uint16_t>(SlotCount(t)));
    parent.Send(ReadRow(t, 4).Name == "nueva" ? '1' : '0');
    mine.Close(t);
    return 0;
  });
  // These three answers must be read before the commit: they prove that the child looked while the
  // transaction was still open. The byte sent after the commit lets it look again.
  EXPECT_EQ(child.ReceiveCode(), 3) << "the reader saw the appended record";
  EXPECT_EQ(child.Receive(), '1') << "the reader saw the changed record";
  EXPECT_EQ(child.ReceiveCode(), 10249) << "a writer got in during the transaction";
  db->Directory->Commit(true, false);
  child.Send('c');
  EXPECT_EQ(child.Receive(), '1') << "the commit did not move the change counters";
  EXPECT_EQ(child.Receive(), '1');
  EXPECT_EQ(child.ReceiveCode(), 4);
  EXPECT_EQ(child.Receive(), '1');
  EXPECT_EQ(child.Wait(), 0);
  db->Close(table);
}

TEST_F(TableProcessTest, RollbackRestoresTheTable) {
  // Measured before the transaction, so that the size after the rollback shows whether the
  // appended row left anything in the file.
  const std::uintmax_t size = DataFileSize();
  TDataTable& table = db->Open("T");
  db->Directory->StartTransaction();
  ModifyRow(table, 1, "cambiado");
  AppendRow(table, {4, "nueva"});
  db->Directory->Rollback();
  EXPECT_EQ(DataFileSize(), size);
  // Read through the same open table that made the change, so this covers what the session holds
  // in memory. The child below checks the same from the files.
  EXPECT_EQ(ReadRow(table, 1).Name, "fila 1");

  Child child([this](Child& parent) {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    parent.SendCode(static_cast<std::uint16_t>(SlotCount(t)));
    parent.Send(ReadRow(t, 1).Name == "fila 1" ? '1' : '0');
    // AppendRow takes the write lock, which would be refused with 10249 if the rolled-back
    // transaction still held the table.
    parent.SendCode(ErrorOf([&] { AppendRow(t, {4, "otra"}); }));
    mine.Close(t);
    return 0;
  });
  EXPECT_EQ(child.ReceiveCode(), 3);
  EXPECT_EQ(child.Receive(), '1');
  EXPECT_EQ(child.ReceiveCode(), 0) << "the rolled-back transaction kept its semaphore";
  EXPECT_EQ(child.Wait(), 0);
  // The parent's table was open all along and finds the child's row in slot 4, the number its own
  // rolled-back append had used.
  EXPECT_EQ(ReadRow(table, 4).Name, "otra");
  db->Close(table);
}

TEST_F(TableProcessTest, RecordHeldByAnotherProcessIsRefusedUntilTheHolderIsKilled) {
  Child holder([this](Child& parent) {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    // Locked before the transaction starts, so record 2 alone is held and the parent can still
    // lock record 3.
    t.LockRecord(2);
    t.ReadUnlock();
    mine.Directory->StartTransaction();  // and the semaphore, until it dies
    parent.Send('1');
    // Nothing is ever sent to this child, so it stays blocked here with its locks until it is
    // killed.
    parent.Receive();
    return 0;
  });
  ASSERT_EQ(holder.Receive(), '1');
  TDataTable& table = db->Open("T");
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(2); }), 10258);
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(3); }), 0);
  table.ReadUnlock();
  EXPECT_EQ(ErrorOf([&] { table.WriteLock(); }), 10249);
  // A killed process runs no unlock, rollback or close. Waiting for its end makes sure its locks
  // are gone with it before they are tried again.
  holder.Kill();
  EXPECT_EQ(holder.Wait(), -1);

  EXPECT_EQ(ErrorOf([&] { table.LockRecord(2); }), 0);
  table.ReadUnlock();
  table.UnlockRecord(2);
  table.UnlockRecord(3);
  db->Close(table);
  // Opened afresh, so the headers are checked as the killed process left them. The append then
  // shows that its transaction no longer keeps writers out.
  TDataTable& again = db->Open("T");
  again.CheckHeaders();
  EXPECT_EQ(AppendRow(again, {4, "cuatro"}), 4);
  EXPECT_EQ(SlotCount(again), 4);
  db->Close(again);
}

// Inside a transaction record locks are held a block of 256 records at a time: another process
// finds every record of the block locked until the transaction ends, and the records of other
// blocks free.
TEST_F(TableProcessTest, RecordLocksOfATransactionHoldTheirBlockUntilItEnds) {
  Child holder([this](Child& parent) {
    Database mine(path);
    TDataTable& t = LockTwoInTransaction(mine);
    parent.Send('1');
    parent.Receive();
    // Given up before the rollback, so no record lock outlives the transaction, unlike in the next
    // test.
    t.UnlockRecord(2);
    mine.Directory->Rollback();
    parent.Send('2');
    parent.Receive();
    mine.Close(t);
    return 0;
  });
  ASSERT_EQ(holder.Receive(), '1');
  TDataTable& table = db->Open("T");
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(2); }), 10258);
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(3); }), 10258);
  // The holder never locked record 1, but 1 to 256 form one block. Record 257 begins the next and
  // can be locked although T has only three rows.
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(1); }), 10258);
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(257); }), 0);
  table.ReadUnlock();
  table.UnlockRecord(257);
  holder.Send('x');
  ASSERT_EQ(holder.Receive(), '2');
  // The holder still has its table open here, so it is the end of the transaction that freed the
  // block, not the end of the process.
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(3); }), 0);
  table.ReadUnlock();
  table.UnlockRecord(3);
  holder.Send('x');
  EXPECT_EQ(holder.Wait(), 0);
  db->Close(table);
}

// A record lock kept past the end of its transaction (an edit begun inside it) keeps only its
// own record locked for other processes: its block is cut back when the transaction ends.
TEST_F(TableProcessTest, RecordLockKeptPastTheTransactionHoldsOnlyItsRecord) {
  Child holder([this](Child& parent) {
    Database mine(path);
    TDataTable& t = LockTwoInTransaction(mine);
    // Record 2 is still locked at the commit and stays so, while the unlock of record 3 that was
    // put off now takes effect.
    mine.Directory->Commit(true, false);
    parent.Send('1');
    parent.Receive();
    t.UnlockRecord(2);
    parent.Send('2');
    parent.Receive();
    mine.Close(t);
    return 0;
  });
  ASSERT_EQ(holder.Receive(), '1');
  TDataTable& table = db->Open("T");
  // Records 1 and 256 are the two ends of the block that was held, and 257 lies just outside it.
  // Only record 2 may be refused.
  const struct {
    std::int32_t record;
    int error;
  } cases[] = {{1, 0}, {2, 10258}, {3, 0}, {4, 0}, {256, 0}, {257, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { table.LockRecord(c.record); }), c.error) << "record " << c.record;
    table.ReadUnlock();
  }
  // Only the locks that were granted are given back, after all have been tried, so the parent held
  // five records beside the holder's one.
  for (const auto& c : cases) {
    if (c.error == 0) table.UnlockRecord(c.record);
  }
  holder.Send('x');
  ASSERT_EQ(holder.Receive(), '2');
  EXPECT_EQ(ErrorOf([&] { table.LockRecord(2); }), 0) << "the kept record's own unlock";
  table.ReadUnlock();
  table.UnlockRecord(2);
  holder.Send('x');
  EXPECT_EQ(holder.Wait(), 0);
  db->Close(table);
}

TEST_F(TableProcessTest, WriterKilledBeforeItsHeaderLeavesOnlyCommittedRows) {
  TDataTable& table = db->Open("T");
  const std::uint64_t recordSize = table.DataFile().GetRecordSize();
  db->Close(table);
  Child writer([this](Child& parent) {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    for (int i = 4; i <= 50; ++i) AppendRow(t, {i, "fila " + std::to_string(i)});
    // The next rows reach the file, their header never does.
    t.WriteLock();
    // These steps follow AppendRow but leave out IncRecordCount and FlushBuffers, so ten records
    // are written that no header counts.
    for (int i = 51; i <= 60; ++i) {
      TRecord* record = t.DataFile().AllocNewRecord(nullptr);
      std::memset(record->Buffer(), 0, t.DataFile().GetRecordSize());
      SetRecordLink(record->Buffer(), record->RecordNo());
      tabletest::PutRow(t, record->Buffer(), {i, "perdida"});
      record->SetChanged();
      record->Release();
    }
    t.DataFile().FlushRecords();
    parent.Send('w');
    parent.Receive();
    return 0;
  });
  ASSERT_EQ(writer.Receive(), 'w');
  writer.Kill();
  writer.Wait();
  // The part before the rows comes to 127 + 1536 = 1663 bytes, followed by 50 committed rows: the
  // first 3 and the 47 appended.
  const std::uint64_t committed = 127 + 2 * 768 + 50 * recordSize;
  // Must be checked before T is opened again, since opening it cuts the ten extra records off.
  EXPECT_EQ(DataFileSize(), committed + 10 * recordSize);

  TDataTable& reopened = db->Open("T");
  EXPECT_EQ(DataFileSize(), committed) << "the uncommitted tail was not cut";
  reopened.CheckHeaders();
  EXPECT_EQ(SlotCount(reopened), 50);
  EXPECT_EQ(reopened.GetRecordCount(), 50);
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(ReadRow(reopened, i).Code, i);
  // The new row takes number 51, which a lost row had used, and must read back as "nueva" rather
  // than "perdida".
  EXPECT_EQ(AppendRow(reopened, {51, "nueva"}), 51);
  EXPECT_EQ(ReadRow(reopened, 51).Name, "nueva");
  db->Close(reopened);
}

TEST_F(TableProcessTest, WriterKilledWhileAppendingLeavesEveryCommittedRow) {
  // The return type is written out because the endless loop has no return statement to deduce int
  // from.
  Child writer([this](Child& parent) -> int {
    Database mine(path);
    TDataTable& t = mine.Open("T");
    for (int i = 4;; ++i) {
      AppendRow(t, {i, "fila " + std::to_string(i)});
      // Sent only after AppendRow has flushed and unlocked, so each number the parent receives
      // stands for a committed row.
      parent.SendCode(static_cast<std::uint16_t>(i));
    }
  });
  std::uint16_t last = 0;
  while (last < 400) {
    last = writer.ReceiveCode();
    // Row numbers start at 4, so 0 can only mean that no number came.
    ASSERT_NE(last, 0) << "the writer failed";
  }
  writer.Kill();
  writer.Wait();

  TDataTable& table = db->Open("T");
  table.CheckHeaders();
  const std::int32_t slots = SlotCount(table);
  // The writer may have committed more rows than the parent had read numbers for: with last at
  // 400, 405 slots are as right as 400.
  EXPECT_GE(slots, last);
  for (int i = 1; i <= slots; ++i) ASSERT_EQ(ReadRow(table, i).Code, i);
  // The size must match the slot count exactly, so a record caught between its write and its
  // header may not remain in the file.
  EXPECT_EQ(DataFileSize(),
            127 + 2 * 768 + std::uintmax_t(slots) * table.DataFile().GetRecordSize());
  EXPECT_EQ(AppendRow(table, {slots + 1, "nueva"}), slots + 1);
  db->Close(table);
}

}  // namespace
}  // namespace engine
