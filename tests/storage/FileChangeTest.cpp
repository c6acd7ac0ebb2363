// Changes of a table's files kept whole: a drop, a rename or a backup killed once its move
// record is on disk and its first file has moved is carried out by whichever look at the table
// comes next (its open, the open of its new name, the question whether it exists, the listing
// of its folder, a create of its name); a torn record goes alone; a rename refused before
// anything moves leaves no record, and one whose new name was taken by hand goes back; a create
// names the table it was asked for, never its work table.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/OsLayer.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/TableNameLock.h"
#include "tests/base/FileTestSupport.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;
namespace fs = std::filesystem;

// Kills the process once a file of the watched folder has been deleted or renamed: the move's
// first step, its record already synced.
class TKillAtFirstMove final : public OSDiskWatch {
 public:
  void Wrote(const OSFileId&, std::uint64_t, const void*, std::size_t) override {}
  void Resized(const OSFileId&, std::uint64_t) override {}
  void Flushed(const OSFileId&) override {}
  void Created(const std::string&, const OSFileId&) override {}
  void Deleted(const std::string&) override { ::raise(SIGKILL); }
  void Renamed(const std::string&, const std::string&) override { ::raise(SIGKILL); }
  void FolderFlushed(const std::string&) override {}
};

class FileChangeTest : public CursorFixture {
 protected:
  void MakePeople(int count) {
    Create(PeopleDefinition());
    TDataCursor& cursor = OpenCursor();
    for (int i = 1; i <= count; ++i) Append(cursor, i, "n" + std::to_string(i));
    cursor.Close();
  }

  // Runs Operation on a cursor of table T in a child that is killed at its first move.
  void KillAtFirstMove(const std::function<void(TDataCursor&)>& operation) {
    db.reset();
    FreeFileList();
    test::ChildProcess child([&](test::ChildProcess&) {
      TDataSession session(false);
      TDataDirectory* directory = session.OpenDirectory("Hijo", folder.Path());
      TDataCursor cursor(*directory);
      cursor.SetTableName("T");
      TKillAtFirstMove kill;
      OSSetDiskWatch(&kill);
      operation(cursor);
      return 0;
    });
    EXPECT_EQ(child.Wait(), -1) << "the operation ended before its first move";
    db = std::make_unique<tabletest::Database>(folder.Path());
  }

  // The folder's files but the void journals the tables' writes left and the lock file of the
  // tables' names, which holds nothing.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".JNL") && name != kNameLockFile) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    EXPECT_TRUE(db->Directory->GetTableNames(names));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::size_t RowCount(const std::string& name) {
    TDataCursor& cursor = OpenCursor(name);
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    const std::size_t rows = static_cast<std::size_t>(cursor.GetRecordCount());
    EXPECT_EQ(cursor.GetIndexCount(), 1) << name << " lost its index definitions";
    cursor.Close();
    return rows;
  }
};

TEST_F(FileChangeTest, AMoveCutShortIsCarriedOutByTheNextLook) {
  struct Operation {
    const char* Name;
    std::function<void(TDataCursor&)> Run;
    std::vector<std::string> Tables;  // after it
    std::vector<std::string> Files;
  };
  const std::vector<Operation> operations = {
      {"drop", [](TDataCursor& cursor) { cursor.DeleteTable(); }, {}, {}},
      {"rename", [](TDataCursor& cursor) { cursor.RenameTable("R"); }, {"R"}, {"R.DAT", "R.IDX"}},
      {"backup", [](TDataCursor& cursor) { cursor.BackupTableFiles(); }, {}, {"T.DBK", "T.IBK"}},
  };
  struct Look {
    const char* Name;
    std::function<void()> Run;
  };
  const std::vector<Look> looks = {
      {"an open of T",
       [this] {
         TDataCursor& cursor = NewCursor("T");
         EXPECT_EQ(ErrorOf([&] { cursor.Open(); }), QUENTO_OSENOENT);
       }},
      {"an open of R",
       [this] {
         TDataCursor& cursor = NewCursor("R");
         try {
           cursor.Open();
           cursor.Close();
         } catch (const EQUENTOEngineError&) {
           // Only a rename made R: the folder's state is checked below.
         }
       }},
      {"whether T exists", [this] { EXPECT_FALSE(db->Directory->TableExists("T", false)); }},
      {"a listing", [this] { Tables(); }},
      {"a create of T",
       [this] {
         Create(PeopleDefinition());
         NewCursor("T", true).DeleteTable();
       }},
  };
  for (const Operation& operation : operations) {
    for (const Look& look : looks) {
      SCOPED_TRACE(std::string(operation.Name) + ", then " + look.Name);
      for (const std::string& name : Files()) fs::remove(folder / name);
      MakePeople(300);
      KillAtFirstMove(operation.Run);
      EXPECT_TRUE(test::OnDisk(folder / "T.MOV")) << "the move left no record";
      look.Run();
      EXPECT_EQ(Tables(), operation.Tables);
      EXPECT_EQ(Files(), operation.Files);
      for (const std::string& table : operation.Tables) EXPECT_EQ(RowCount(table), 300u);
    }
  }
}

TEST_F(FileChangeTest, ATornMoveRecordIsDroppedAlone) {
  MakePeople(12);
  const std::uint64_t data = FileDigest(folder / "T.DAT");
  for (const std::string& torn :
       {std::string(), std::string("QMOV\1\0\0\0\1\0", 10), std::string(300, '\xAB')}) {
    test::WriteText(folder / "T.MOV", torn);
    EXPECT_EQ(Tables(), std::vector<std::string>{"T"});
    EXPECT_FALSE(test::OnDisk(folder / "T.MOV"));
    EXPECT_EQ(FileDigest(folder / "T.DAT"), data);
    EXPECT_EQ(RowCount("T"), 12u);
  }
}

TEST_F(FileChangeTest, ARenameRefusedMovesNothing) {
  MakePeople(20);
  Create(PeopleDefinition(), "R");
  const std::vector<std::string> before = Files();
  EXPECT_EQ(ErrorOf([&] { NewCursor("T").RenameTable("R"); }), QUENTO_OSUNKNOWN);
  EXPECT_EQ(Files(), before);
  // A stray index file under the new name refuses it as well, before anything moves.
  NewCursor("R").DeleteTable();
  test::WriteText(folder / "R.IDX", "x");
  EXPECT_EQ(ErrorOf([&] { NewCursor("T").RenameTable("R"); }), QUENTO_OSUNKNOWN);
  fs::remove(folder / "R.IDX");
  EXPECT_EQ(Files(), std::vector<std::string>({"T.DAT", "T.IDX"}));
  // A new name that differs only in case names the table's own files.
  NewCursor("T").RenameTable("t");
  EXPECT_EQ(Files(), std::vector<std::string>({"t.DAT", "t.IDX"}));
  EXPECT_EQ(RowCount("t"), 20u);
}

TEST_F(FileChangeTest, ARenameWhoseNewNameWasTakenByHandGoesBack) {
  // A rename killed once its data file moved, then a file made by hand under the new name: the
  // rest of the rename cannot be carried out, so the next look undoes it, and the table is whole
  // under its old name with no record left.
  MakePeople(300);
  KillAtFirstMove([](TDataCursor& cursor) { cursor.RenameTable("R"); });
  ASSERT_TRUE(test::OnDisk(folder / "R.DAT"));
  test::WriteText(folder / "R.IDX", "hecho a mano");
  EXPECT_EQ(Tables(), std::vector<std::string>{"T"});
  EXPECT_EQ(Files(), std::vector<std::string>({"R.IDX", "T.DAT", "T.IDX"}));
  EXPECT_EQ(RowCount("T"), 300u);
}

TEST_F(FileChangeTest, ACreateNamesTheTableItWasAskedFor) {
  // The table is built beside under a work name, which its errors never name.
  const std::string gone = folder / "falta/";
  tabletest::Database missing(gone);
  TDataCursor cursor(*missing.Directory);
  cursor.SetTableName("N");
  cursor.SetExclusive(true);
  try {
    cursor.CreateTable(PeopleDefinition(), false);
    ADD_FAILURE() << "a table was made in a folder that does not exist";
  } catch (const EQUENTOEngineError& error) {
    EXPECT_EQ(error.ErrorCode, QUENTO_OSENOENT);
    EXPECT_EQ(error.TableName, gone + "N.DAT");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace engine
