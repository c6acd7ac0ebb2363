// Database directories of a session: opening and sharing, table lists and names, the table
// life cycle, and transactions over the directory's tables (within one process; the behaviour
// between processes is in TableProcessTest).
#include "engine/storage/DataDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/OsLayer.h"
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
using test::OnDisk;

// Gives each test a scratch folder of its own with one open database on it. The tests that need a
// second, independent user of the same files build another Database on folder.Path(), which has a
// session and directory of its own.
class DataDirectoryTest : public ::testing::Test {
 protected:
  // The database is released here and not left to the member's destructor, because that destructor
  // would run only after TearDown and so after FreeFileList.
  void TearDown() override {
    db.reset();
    FreeFileList();
  }

  ScratchFolder folder;
  // Declared after folder because its initializer reads folder.Path(). Members are destroyed in
  // reverse order, so the folder also outlives the database.
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
};

// Counts references through pairs of opens and closes. Each OpenDirectory call that finds an
// existing directory adds one use, and the directory leaves the session's list only when its last
// use is closed.
TEST(SessionDirectoriesTest, SharedByPathAndFreedByTheLastClose) {
  ScratchFolder folder;
  TDataSession session(false);
  TDataDirectory* first = session.OpenDirectory("Uno", folder.Path());
  // Another name and another spelling of the same folder: the same directory, the first name.
  TDataDirectory* second = session.OpenDirectory("Dos", "  " + folder.Path() + "  ");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_EQ(first->DatabaseName(), "Uno");
  EXPECT_EQ(first->Path(), folder.Path());

  // The memory directory is recognised by its name in either case, and it keeps an empty path. It
  // too is opened twice here, so it needs two closes below.
  TDataDirectory* memory = session.OpenDirectory("memory", "");
  EXPECT_EQ(session.OpenDirectory("MEMORY", ""), memory);
  EXPECT_TRUE(memory->IsMemory());
  EXPECT_EQ(memory->Path(), "");
  // Two entries after four opens: Uno and the memory directory.
  EXPECT_EQ(session.Directories().size(), 2u);

  // Without a path a database is in the working directory.
  EXPECT_EQ(session.OpenDirectory("Aqui", "")->Path(), session.WorkingDir());

  // The first close only lowers the count from 2 to 1, so the pointer may still be read on the
  // next line. The second close ends the directory, and first must not be used after it.
  session.CloseDirectory(first);
  EXPECT_EQ(first->RefCount(), 1);
  session.CloseDirectory(first);
  // The memory directory and Aqui remain.
  EXPECT_EQ(session.Directories().size(), 2u);
  session.CloseDirectory(memory);
  session.CloseDirectory(memory);
  EXPECT_EQ(session.Directories().size(), 1u);
  TDataSession other(false);
  // The path is one this session had open earlier, but the pointer belongs to the other session.
  // Closing it here has to leave this session's list, now only Aqui, as it was.
  session.CloseDirectory(other.OpenDirectory("Otra", folder.Path()));  // not this session's
  EXPECT_EQ(session.Directories().size(), 1u);
}

// A table has one object per directory, whatever the number of opens. Refusals come back as
// negative return values here, not as exceptions.
TEST_F(DataDirectoryTest, TablesAreSharedAndExclusiveUseIsRefused) {
  MakeTable(*db, "Clientes", 2);
  TDataTable* a = nullptr;
  TDataTable* b = nullptr;
  TDataTable* c = nullptr;
  TDataDirectory& dir = *db->Directory;
  ASSERT_EQ(dir.OpenTable("Clientes", a, {}), 0);
  ASSERT_EQ(dir.OpenTable(" clientes.dat ", b, {}), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->OpenCount(), 2);
  EXPECT_EQ(a->CursorCount(), 2);
  // The table already has two ordinary uses, so a request for exclusive use is refused, and the
  // refusal adds no use of its own.
  EXPECT_EQ(dir.OpenTable("Clientes", c, {.Exclusive = true}), -11013);
  // A clone of a cursor may share even an exclusive use.
  EXPECT_EQ(dir.OpenTable("Clientes", c, {.Exclusive = true, .ShareExclusive = true}), 0);
  // Three uses are open by now: the two ordinary ones and the shared exclusive one. The table
  // therefore stays listed after two closes and goes with the third.
  EXPECT_EQ(dir.CloseTable(a, false, false, false), 0);
  EXPECT_EQ(dir.CloseTable(a, false, false, false), 0);
  EXPECT_EQ(dir.Tables().size(), 1u);
  EXPECT_EQ(dir.CloseTable(a, false, false, false), 0);
  EXPECT_TRUE(dir.Tables().empty());
  // A fourth close has no use left to end and is answered with -11010.
  EXPECT_EQ(dir.CloseTable(a, false, false, false), -11010);

  // Opened exclusively, a second use is refused; the table is then open in no other way.
  ASSERT_EQ(dir.OpenTable("Clientes", a, {.Exclusive = true}), 0);
  EXPECT_EQ(dir.OpenTable("Clientes", b, {}), -11013);
  // Renaming, deleting and creating over the name are refused with the same code as a second open,
  // so an exclusive user can rely on the files staying in place.
  EXPECT_EQ(dir.RenameTable("Clientes", "Otros", false, false), -11013);
  EXPECT_EQ(dir.DeleteTable("Clientes", false), -11013);
  EXPECT_EQ(dir.CreateTable("Clientes", false, false, TableArgs()), -11013);
  db->Close(*a);
}

TEST_F(DataDirectoryTest, AnOpenTableIsFoundByEverySpellingOfItsName) {
  MakeTable(*db, "Clientes", 1);
  TDataDirectory& dir = *db->Directory;
  TDataTable* table = nullptr;
  ASSERT_EQ(dir.OpenTable("Clientes", table, {}), 0);
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"Clientes", true},
      {"CLIENTES", true},
      {" clientes.dat\t", true},
      {"Clientes.DaT", true},
      {"Cliente", false},
      {"Clientess", false},
      {"Clientes.DA", false},
      {"Clientes.DATX", false},
      {"Clientes.IDX", false},
      {"Clientes.", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The spelling goes into the failure message in quotes, so that leading blanks and the empty
    // name can be seen.
    EXPECT_EQ(dir.FindTable(c.name, false), c.found ? table : nullptr) << '"' << c.name << '"';
  }
  EXPECT_EQ(dir.FindTable("Clientes", true), nullptr) << "a memory table is another table";
  db->Close(*table);
}

// Follows the set of files behind a table through its life. The index, and the BLOB file where
// there is one, must move and disappear together with the data file.
TEST_F(DataDirectoryTest, CreateRenameDeleteAndTableNames) {
  TDataDirectory& dir = *db->Directory;
  MakeTable(*db, "Uno", 1);
  // Without rows but with the BLOB flag: the BLOB file exists from creation and does not wait for
  // a first value.
  MakeTable(*db, "Dos", 0, true);
  EXPECT_TRUE(OnDisk(folder / "Dos.BLB"));
  EXPECT_FALSE(OnDisk(folder / "Uno.BLB"));
  std::vector<std::string> names;
  ASSERT_TRUE(dir.GetTableNames(names));
  // Sorted so that the test does not depend on the order in which the directory lists its tables.
  std::sort(names.begin(), names.end());
  // Each table is listed once and without an extension, although Dos has several files.
  EXPECT_EQ(names, (std::vector<std::string>{"Dos", "Uno"}));

  EXPECT_EQ(dir.RenameTable("Dos", "Tres", false, false), 0);
  EXPECT_TRUE(dir.TableExists("tres", false));
  EXPECT_FALSE(dir.TableExists("Dos", false));
  EXPECT_TRUE(OnDisk(folder / "Tres.IDX") && OnDisk(folder / "Tres.BLB"));
  // To backup names: the data, index and BLOB backups.
  EXPECT_EQ(dir.RenameTable("Tres", "Tres", false, true), 0);
  EXPECT_TRUE(OnDisk(folder / "Tres.DBK") && OnDisk(folder / "Tres.IBK") &&
              OnDisk(folder / "Tres.BBK"));

  EXPECT_EQ(dir.DeleteTable("Uno", false), 0);
  EXPECT_FALSE(OnDisk(folder / "Uno.DAT") || OnDisk(folder / "Uno.IDX"));
  // The table is already gone. This error is raised and caught by ErrorOf as positive 11010,
  // unlike the negative codes that refused calls return.
  EXPECT_EQ(ErrorOf([&] { dir.DeleteTable("Uno", false); }), 11010);
}

// The two kinds of table are kept apart: the memory directory must not see EnDisco, which lives in
// the folder of the other directory in the same session.
TEST_F(DataDirectoryTest, MemoryDirectoryListsOnlyMemoryTables) {
  MakeTable(*db, "EnDisco", 0);
  TDataDirectory* memory = db->Session->OpenDirectory("Memory", "");
  ASSERT_EQ(memory->CreateTable("Temporal", true, false, TableArgs()), 0);
  // CreateTable leaves the new table open, so it can be fetched with FindTable and needs the
  // CloseTable below.
  TDataTable* table = memory->FindTable("Temporal", true);
  AppendRow(*table, {7, "siete"});
  EXPECT_EQ(memory->CloseTable(table, false, false, false), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(memory->GetTableNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"Temporal"});
  EXPECT_TRUE(memory->TableExists("Temporal", true));
  EXPECT_FALSE(memory->TableExists("EnDisco", true));

  // The row is still there after the table was closed completely. A memory table keeps its
  // contents between uses and ends only with DeleteTable.
  ASSERT_EQ(memory->OpenTable("Temporal", table, {.InMemory = true}), 0);
  EXPECT_EQ(ReadRow(*table, 1).Name, "siete");
  memory->CloseTable(table, false, false, false);
  EXPECT_EQ(memory->DeleteTable("Temporal", true), 0);
  EXPECT_FALSE(memory->TableExists("Temporal", true));
}

TEST_F(DataDirectoryTest, UniqueTableNameSkipsNamesInUse) {
  // Generated names start with at most five digits of the current thread's id, followed by a
  // counter from 0. The test builds the same prefix to occupy the first two names.
  const std::string prefix = std::to_string(OSGetCurrentThreadId()).substr(0, 5);
  MakeTable(*db, prefix + "0", 0);
  MakeTable(*db, prefix + "1", 0);
  EXPECT_EQ(db->Directory->GetUniqueTableName(false), prefix + "2.DAT");
  // Names on disk do not count as used for a memory table, so the counter stays at 0 here while
  // the disk name above went on to 2.
  EXPECT_EQ(db->Directory->GetUniqueTableName(true), prefix + "0.DAT");
}

TEST_F(DataDirectoryTest, RollbackUndoesEveryTableIncludingOnesOpenedMeanwhile) {
  MakeTable(*db, "A", 2);
  MakeTable(*db, "B", 2);
  TDataTable& a = db->Open("A");
  TDataDirectory& dir = *db->Directory;
  dir.StartTransaction();
  dir.StartTransaction();  // no nesting: still one transaction
  ModifyRow(a, 1, "cambiado");
  AppendRow(a, {3, "nueva"});
  // Opened after StartTransaction, yet it joins the running transaction at once. Otherwise its
  // change would survive the rollback.
  TDataTable& b = db->Open("B");
  EXPECT_TRUE(b.InTransaction());
  ModifyRow(b, 2, "cambiado");
  // Inside the transaction the table reads its own uncommitted change.
  EXPECT_EQ(ReadRow(a, 1).Name, "cambiado");
  // One rollback is enough although StartTransaction was called twice.
  dir.Rollback();
  EXPECT_FALSE(dir.InTransaction());
  EXPECT_FALSE(a.InTransaction() || a.SemaphoreHeld());
  EXPECT_EQ(ReadRow(a, 1).Name, "fila 1");
  EXPECT_EQ(SlotCount(a), 2);
  EXPECT_EQ(ReadRow(b, 2).Name, "fila 2");
  // The data file must have the length for exactly two records, 1663 bytes plus twice the record
  // size, so the appended third row has left no tail behind.
  EXPECT_EQ(std::filesystem::file_size(folder / "A.DAT"),
            127u + 2 * 768 + 2u * a.DataFile().GetRecordSize());
  db->Close(a);
  db->Close(b);
}

// Closing a table inside a transaction must not lose its changes. The directory keeps the object
// open until the transaction ends, which is why a can still be queried after db->Close.
TEST_F(DataDirectoryTest, TablesClosedDuringATransactionStayUntilItEnds) {
  MakeTable(*db, "A", 1);
  TDataDirectory& dir = *db->Directory;
  dir.StartTransaction();
  TDataTable& a = db->Open("A");
  ModifyRow(a, 1, "cambiado");
  db->Close(a);
  ASSERT_EQ(dir.Tables().size(), 1u);
  EXPECT_TRUE(a.IsOpen());
  // The commit writes the change and then frees the closed table, so the reference a is dead from
  // here on and the table is opened anew.
  dir.Commit(true, false);
  EXPECT_TRUE(dir.Tables().empty());
  TDataTable& again = db->Open("A");
  EXPECT_EQ(ReadRow(again, 1).Name, "cambiado");
  db->Close(again);
}

// Commit with false as its first argument writes the changes but keeps the transaction going, so a
// later rollback returns to this commit and not to the start.
TEST_F(DataDirectoryTest, IntermediateCommitKeepsTheTransaction) {
  MakeTable(*db, "A", 2);
  MakeTable(*db, "B", 1);
  TDataDirectory& dir = *db->Directory;
  TDataTable& a = db->Open("A");
  dir.StartTransaction();
  ModifyRow(a, 1, "escrito");
  a.LockRecord(2);
  a.UnlockRecord(2);  // deferred until the commit
  EXPECT_TRUE(a.IsRecordLockHeld(2));
  dir.Commit(false, false);

  // The directory and its tables are still in the transaction, with the semaphore; the record
  // lock was released and the commit's changes are on disk.
  EXPECT_TRUE(dir.InTransaction());
  EXPECT_TRUE(a.InTransaction() && a.SemaphoreHeld());
  EXPECT_FALSE(a.WriteLocked());
  EXPECT_FALSE(a.IsRecordLockHeld(2));
  // A second session on the same folder reads from disk and competes for the locks, which shows
  // what the commit really wrote and still holds.
  Database other(folder.Path());
  TDataTable& watcher = other.Open("A");
  EXPECT_EQ(ReadRow(watcher, 1).Name, "escrito");
  EXPECT_EQ(ErrorOf([&] { watcher.WriteLock(); }), 10249) << "the semaphore was released";
  EXPECT_FALSE(watcher.WriteLocked());

  // A record locked again after its deferred release keeps its lock through the commit.
  a.LockRecord(1);
  a.UnlockRecord(1);
  // False because the lock was never given up: the release was only pending, and locking again
  // cancels it.
  EXPECT_FALSE(a.LockRecord(1));
  dir.Commit(false, false);
  EXPECT_TRUE(a.IsRecordLockHeld(1));
  EXPECT_EQ(ErrorOf([&] { watcher.LockRecord(1); }), 10258);
  a.UnlockRecord(1);

  // A table opened after the intermediate commit is covered by the transaction.
  TDataTable& b = db->Open("B");
  EXPECT_TRUE(b.InTransaction() && b.SemaphoreHeld());
  ModifyRow(a, 2, "perdido");
  ModifyRow(b, 1, "perdido");
  dir.Rollback();
  // Row 1 was committed before and stays, while row 2 and table B go back to their state at that
  // commit.
  EXPECT_EQ(ReadRow(a, 1).Name, "escrito");
  EXPECT_EQ(ReadRow(a, 2).Name, "fila 2");
  EXPECT_EQ(ReadRow(b, 1).Name, "fila 1");
  EXPECT_FALSE(a.SemaphoreHeld() || b.SemaphoreHeld());
  EXPECT_EQ(ErrorOf([&] { watcher.WriteLock(); }), 0) << "a semaphore leaked";
  watcher.WriteUnlock();
  other.Close(watcher);
  db->Close(a);
  db->Close(b);
}

// A final commit after an intermediate one must write the later change and give back the semaphore
// that the first one kept.
TEST_F(DataDirectoryTest, FinalCommitReleasesEverything) {
  MakeTable(*db, "A", 1);
  TDataDirectory& dir = *db->Directory;
  TDataTable& a = db->Open("A");
  dir.StartTransaction();
  ModifyRow(a, 1, "uno");
  dir.Commit(false, false);
  ModifyRow(a, 1, "dos");
  dir.Commit(true, true);
  EXPECT_FALSE(dir.InTransaction() || a.InTransaction() || a.SemaphoreHeld() || a.WriteLocked());
  Database other(folder.Path());
  TDataTable& watcher = other.Open("A");
  EXPECT_EQ(ReadRow(watcher, 1).Name, "dos");
  EXPECT_EQ(ErrorOf([&] { watcher.WriteLock(); }), 0);
  watcher.WriteUnlock();
  other.Close(watcher);
  db->Close(a);
}

// Starting takes the semaphore of each open table. When B refuses, A must not be left in a
// transaction or holding its semaphore.
TEST_F(DataDirectoryTest, StartFailureRollsBackEveryTable) {
  MakeTable(*db, "A", 1);
  MakeTable(*db, "B", 1);
  TDataTable& a = db->Open("A");
  TDataTable& b = db->Open("B");
  Database other(folder.Path());
  TDataTable& blocker = other.Open("B");
  other.Directory->StartTransaction();  // holds B's semaphore
  EXPECT_EQ(ErrorOf([&] { db->Directory->StartTransaction(); }), 10249);
  EXPECT_FALSE(db->Directory->InTransaction());
  EXPECT_FALSE(a.InTransaction() || a.SemaphoreHeld() || b.InTransaction() || b.SemaphoreHeld());
  other.Directory->Rollback();
  // With the blocker gone the same call succeeds, so the failed attempt left nothing that stands
  // in its way.
  db->Directory->StartTransaction();
  EXPECT_TRUE(a.SemaphoreHeld() && b.SemaphoreHeld());
  db->Directory->Rollback();
  other.Close(blocker);
  db->Close(a);
  db->Close(b);
}

TEST_F(DataDirectoryTest, FailedFinalCommitDropsWhatItCouldNotWrite) {
  MakeTable(*db, "A", 1);
  TDataTable& a = db->Open("A");
  TDataDirectory& dir = *db->Directory;
  dir.StartTransaction();
  ModifyRow(a, 1, "nunca");
  Database other(folder.Path());
  TDataTable& reader = other.Open("A");
  reader.ReadLock();  // the commit's writer lock cannot be had
  // The commit raises the lock error, but a final commit ends the transaction even so: the flags
  // below are all cleared and the change is discarded, not kept for another try.
  EXPECT_EQ(ErrorOf([&] { dir.Commit(true, false); }), 10249);
  EXPECT_FALSE(dir.InTransaction() || a.InTransaction() || a.SemaphoreHeld() || a.WriteLocked());
  reader.ReadUnlock();
  // Nothing of the failed transaction reaches the file later.
  a.FlushBuffers({.Data = true, .Index = true, .Blob = true});
  EXPECT_EQ(ReadRow(reader, 1).Name, "fila 1");
  EXPECT_EQ(ReadRow(a, 1).Name, "fila 1");
  other.Close(reader);
  db->Close(a);
}

TEST_F(DataDirectoryTest, FreeingTheSessionRollsBackItsTransactions) {
  MakeTable(*db, "A", 1);
  TDataTable& a = db->Open("A");
  db->Directory->StartTransaction();
  ModifyRow(a, 1, "perdido");
  // Frees the directory and its tables with the transaction still open. The reference a is invalid
  // afterwards, so the check goes through a new database.
  db->Session.reset();
  Database other(folder.Path());
  TDataTable& again = other.Open("A");
  EXPECT_EQ(ReadRow(again, 1).Name, "fila 1");
  EXPECT_EQ(ErrorOf([&] { again.WriteLock(); }), 0) << "the semaphore outlived the session";
  again.WriteUnlock();
  other.Close(again);
}

TEST_F(DataDirectoryTest, ClosingTheDirectoryRollsBack) {
  MakeTable(*db, "A", 1);
  TDataTable& a = db->Open("A");
  db->Directory->StartTransaction();
  ModifyRow(a, 1, "perdido");
  // The directory pointer is replaced straight away by a new open of the same folder, because
  // db->Open and db->Close work through it.
  db->Session->CloseDirectory(db->Directory);
  db->Directory = db->Session->OpenDirectory("Datos", folder.Path());
  TDataTable& again = db->Open("A");
  EXPECT_EQ(ReadRow(again, 1).Name, "fila 1");
  EXPECT_EQ(ErrorOf([&] { again.WriteLock(); }), 0);
  again.WriteUnlock();
  db->Close(again);
}

}  // namespace
}  // namespace engine
