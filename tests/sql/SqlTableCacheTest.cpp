// Closed tables kept open for the next statement (the directory's parked tables): a statement
// run again must see exactly what another process, another session of this process or its own
// session did to the table in between, and a parked table must stand in nobody's way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using sqltest::ExecFixture;
using sqltest::NamesOf;
using sqltest::RowsOf;

// The descriptors of this process open on Path.
int DescriptorsOn(const std::string& path) {
  int count = 0;
  std::error_code ignored;
  // The links under /proc/self/fd hold resolved paths, so the path is resolved before it is
  // compared. The weak form accepts a file that does not exist, which lets a test ask about one
  // already removed.
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, ignored);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    // A file opened twice counts twice. A link that cannot be read gives an empty path, which does
    // not match a resolved target and is not counted.
    if (std::filesystem::read_symlink(entry.path(), ignored) == target) ++count;
  }
  return count;
}

// The engine error code of Body, 0 when it runs.
std::uint16_t CodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const EQUENTOEngineError& error) {
    return static_cast<std::uint16_t>(error.ErrorCode);
  }
  return 0;
}

// A session of its own on Folder (in a child process, or beside the fixture's), with short
// lock waits.
struct OtherSession {
  explicit OtherSession(const test::ScratchFolder& folder) {
    sqltest::UseShortLockWaits(Session);
    // This session gets a private folder of its own, so what it leaves there does not count in
    // PrivateDirEmpty, which looks only in the one named "private".
    std::filesystem::create_directories(folder / "other-private");
    Session.SetPrivateDir(folder / "other-private");
    Directory = Session.OpenDirectory("Datos", folder.Path());
  }
  void Run(const std::string& sql) {
    // The statement is local and goes on return, even when Execute throws, so it holds no table
    // between calls.
    TQueryStatement statement(*Directory);
    statement.Prepare(sql);
    statement.Execute(0, nullptr, nullptr, false);
  }
  std::vector<std::string> Select(const std::string& sql) {
    TQueryStatement statement(*Directory);
    statement.Prepare(sql);
    TDataCursor* cursor = statement.Execute(0, nullptr, nullptr, false);
    // RowsOf copies the rows into strings while the statement still lives. No cursor gives an
    // empty list, the same as a result without rows.
    return cursor == nullptr ? std::vector<std::string>{} : RowsOf(*cursor);
  }
  void Rename(const std::string& from, const std::string& to) {
    TDataCursor cursor(*Directory);
    cursor.SetTableName(from);
    cursor.RenameTable(to);
  }

  TDataSession Session{false};
  TDataDirectory* Directory = nullptr;
};

class TableCacheTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    sqltest::UseShortLockWaits(*session);
    Run("CREATE TABLE T (Id INTEGER, Nombre CHAR(12), PRIMARY KEY (Id))");
    Run("INSERT INTO T VALUES (1, 'uno')");
    Run("INSERT INTO T VALUES (2, 'dos')");
    Run("INSERT INTO T VALUES (3, 'tres')");
    // Without this the last INSERT's statement would still be alive when the test body starts.
    statement.reset();
  }

  // The rows of Sql; the statement is freed, so its tables close (and are parked).
  std::vector<std::string> Rows(const std::string& sql = "SELECT * FROM T ORDER BY Id") {
    std::vector<std::string> rows = Select(sql);
    statement.reset();
    return rows;
  }
  std::string Names(const std::string& sql = "SELECT * FROM T") {
    const std::string names = NamesOf(*Run(sql));
    statement.reset();
    return names;
  }
  std::uint16_t SelectCode(const std::string& sql = "SELECT * FROM T") {
    // CodeOf catches the engine error, so the reset below runs in both cases and a refused
    // statement is freed too before the next one.
    const std::uint16_t code = CodeOf([&] { Run(sql); });
    statement.reset();
    return code;
  }
  std::size_t Parked() const { return directory->ParkedTables().size(); }
  bool IsParked(const std::string& name) const {
    for (const auto& table : directory->ParkedTables()) {
      if (table->TableName() == name) return true;
    }
    return false;
  }
  bool PrivateDirEmpty() const { return std::filesystem::is_empty(folder / "private"); }
};

// What another process does to T between two statements of ours.
struct ChangeCase {
  const char* Name;
  // Runs in the child process, so it has to work through the session it is handed; what it changes
  // in memory is not seen by the parent.
  std::function<void(OtherSession&)> Change;
  std::vector<std::string> Rows;  // what the second statement sees, empty for an error
  std::string Names;
  // Nonzero means the second statement must fail with this code, and then Rows and Names are not
  // looked at.
  std::uint16_t Error = 0;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const ChangeCase& change, std::ostream* out) {
  *out << change.Name;
}

class TableCacheChangeTest : public TableCacheTest,
                             public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(TableCacheChangeTest, SecondStatementSeesWhatAnotherProcessDid) {
  const ChangeCase& change = GetParam();
  // The first statement reads every record into the parked table's caches.
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1|uno", "2|dos", "3|tres"}));
  // The test stops here if T is not parked, since the rest could then pass without a kept table
  // being involved.
  ASSERT_TRUE(IsParked("T")) << "the closed table was not kept";

  test::ChildProcess child([&](test::ChildProcess&) {
    OtherSession other(folder);
    change.Change(other);
    return 0;
  });
  // Waiting for the child to end makes sure the change is complete before our second statement
  // runs.
  ASSERT_EQ(child.Wait(), 0);

  if (change.Error != 0) {
    EXPECT_EQ(SelectCode(), change.Error);
    return;
  }
  // Rows and Names each run and free a statement, so T has been opened and closed twice since the
  // change when the last read checks the table kept from those.
  EXPECT_EQ(Rows(), change.Rows);
  EXPECT_EQ(Names(), change.Names);
  // Unchanged since, the table is taken back and gives the same rows.
  EXPECT_EQ(Rows(), change.Rows);
  EXPECT_TRUE(IsParked("T"));
}

// Each case's Name becomes part of a test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, TableCacheChangeTest,
    ::testing::Values(
        ChangeCase{"Insert", [](OtherSession& o) { o.Run("INSERT INTO T VALUES (4, 'cuatro')"); },
                   {"1|uno", "2|dos", "3|tres", "4|cuatro"}, "Id|Nombre"},
        ChangeCase{"Update",
                   [](OtherSession& o) { o.Run("UPDATE T SET Nombre = 'DOS' WHERE Id = 2"); },
                   {"1|uno", "2|DOS", "3|tres"}, "Id|Nombre"},
        ChangeCase{"Delete", [](OtherSession& o) { o.Run("DELETE FROM T WHERE Id = 1"); },
                   {"2|dos", "3|tres"}, "Id|Nombre"},
        ChangeCase{"AddColumn", [](OtherSession& o) { o.Run("ALTER TABLE T ADD Extra INTEGER"); },
                   {"1|uno|NULL", "2|dos|NULL", "3|tres|NULL"}, "Id|Nombre|Extra"},
        ChangeCase{"RedefineColumn",
                   [](OtherSession& o) { o.Run("ALTER TABLE T REDEFINE Nombre Nom CHAR(12)"); },
                   {"1|uno", "2|dos", "3|tres"}, "Id|Nom"},
        ChangeCase{"DropAndCreate",
                   [](OtherSession& o) {
                     // The new T has one more column between the old two and no primary key, so a
                     // layout kept from the first statement could not give 7|70|siete.
                     o.Run("DROP TABLE T");
                     o.Run("CREATE TABLE T (Id INTEGER, Otro INTEGER, Nombre CHAR(12))");
                     o.Run("INSERT INTO T VALUES (7, 70, 'siete')");
                   },
                   {"7|70|siete"}, "Id|Otro|Nombre"},
        ChangeCase{"RenameAndCreateAnew",
                   [](OtherSession& o) {
                     // The new T has the same column names and types as the old one, so only the
                     // row 8|ocho tells the two apart; the old records are now in U.
                     o.Rename("T", "U");
                     o.Run("CREATE TABLE T (Id INTEGER, Nombre CHAR(12))");
                     o.Run("INSERT INTO T VALUES (8, 'ocho')");
                   },
                   {"8|ocho"}, "Id|Nombre"},
        ChangeCase{"RenameAway", [](OtherSession& o) { o.Rename("T", "U"); }, {}, {},
                   QUENTO_OSENOENT},
        ChangeCase{"IndexFileRemoved",
                   [](OtherSession& o) {
                     // The file is removed directly, not through a statement, and the rows must
                     // still come back in Id order.
                     std::filesystem::remove(o.Directory->Path() + "T.IDX");
                   },
                   {"1|uno", "2|dos", "3|tres"}, "Id|Nombre"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TableCacheTest, ParkedTableLeavesNoLockForAnotherProcess) {
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1|uno", "2|dos", "3|tres"}));
  ASSERT_TRUE(IsParked("T"));

  // The two processes take turns: the child sends the code of its exclusive open and waits, the
  // parent tries its SELECT and sends a byte, then the child closes, drops and recreates T,
  // sending a code for each of the two statements.
  test::ChildProcess child([&](test::ChildProcess& parent) {
    OtherSession other(folder);
    TDataCursor cursor(*other.Directory);
    cursor.SetTableName("T");
    // An exclusive open is the strictest probe here: it needs the table to itself, so a lock left
    // by the parked table would show.
    cursor.SetExclusive(true);
    parent.SendCode(CodeOf([&] { cursor.Open(); }));
    parent.Receive();  // the parent tried its statement
    cursor.Close(false);
    parent.SendCode(CodeOf([&] { other.Run("DROP TABLE T"); }));
    parent.SendCode(CodeOf([&] { other.Run("CREATE TABLE T (Id INTEGER)"); }));
    return 0;
  });
  EXPECT_EQ(child.ReceiveCode(), 0) << "our parked table kept the other process out";
  // While the other process holds the table exclusively, our statement is refused as before.
  EXPECT_EQ(SelectCode(), QUENTO_OSEACCES);
  child.Send('g');
  EXPECT_EQ(child.ReceiveCode(), 0) << "the drop was refused";
  EXPECT_EQ(child.ReceiveCode(), 0);
  EXPECT_EQ(child.Wait(), 0);
  // T is now the child's empty table with one column; old rows, or the column Nombre below, would
  // come from what was parked.
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_EQ(Names(), "Id");
  EXPECT_TRUE(PrivateDirEmpty());
}

TEST_F(TableCacheTest, OwnDefinitionStatementsAfterAParkedClose) {
  ASSERT_EQ(Rows().size(), 3u);
  ASSERT_TRUE(IsParked("T"));
  Run("ALTER TABLE T ADD Extra INTEGER");
  statement.reset();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|uno|NULL", "2|dos|NULL", "3|tres|NULL"}));
  Run("UPDATE T SET Extra = Id * 10");
  statement.reset();
  EXPECT_EQ(Rows("SELECT Id, Extra FROM T ORDER BY Id"),
            (std::vector<std::string>{"1|10", "2|20", "3|30"}));

  Run("DROP TABLE T");
  statement.reset();
  // The drop must both take T off the parked list and remove its file, so that no kept entry
  // answers the SELECT below for a table that is gone.
  EXPECT_FALSE(IsParked("T"));
  EXPECT_FALSE(test::OnDisk(folder / "T.DAT"));
  EXPECT_EQ(SelectCode(), QUENTO_OSENOENT);
  Run("CREATE TABLE T (A INTEGER, B INTEGER)");
  Run("INSERT INTO T VALUES (5, 6)");
  statement.reset();
  EXPECT_EQ(Rows("SELECT * FROM T"), std::vector<std::string>{"5|6"});

  // Renaming and emptying (an exclusive open) a parked table of this session.
  {
    // Rows has just closed T, so the rename meets it parked. The cursor is only given a name here
    // and is not opened by the test.
    TDataCursor cursor(*directory);
    cursor.SetTableName("T");
    cursor.RenameTable("V");
  }
  EXPECT_EQ(SelectCode(), QUENTO_OSENOENT);
  EXPECT_EQ(Rows("SELECT * FROM V"), std::vector<std::string>{"5|6"});
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("V");
    cursor.SetExclusive(true);
    cursor.Open();
    cursor.EmptyTable();
    cursor.Close(false);
  }
  EXPECT_EQ(Rows("SELECT * FROM V"), std::vector<std::string>{});
  EXPECT_TRUE(PrivateDirEmpty());
}

TEST_F(TableCacheTest, AnotherSessionOfThisProcessIsNotHeldBack) {
  ASSERT_EQ(Rows().size(), 3u);
  ASSERT_TRUE(IsParked("T"));
  OtherSession other(folder);
  EXPECT_EQ(other.Select("SELECT Nombre FROM T WHERE Id = 2"), std::vector<std::string>{"dos"});
  // The read below would give "dos" if records cached before this update were used again.
  other.Run("UPDATE T SET Nombre = 'otro' WHERE Id = 2");
  EXPECT_EQ(Rows("SELECT Nombre FROM T WHERE Id = 2"), std::vector<std::string>{"otro"});

  // The other session drops, renames and recreates the table this session has parked.
  EXPECT_EQ(CodeOf([&] { other.Run("DROP TABLE T"); }), 0);
  EXPECT_EQ(SelectCode(), QUENTO_OSENOENT);
  other.Run("CREATE TABLE T (Z INTEGER)");
  other.Run("INSERT INTO T VALUES (9)");
  EXPECT_EQ(Rows("SELECT * FROM T"), std::vector<std::string>{"9"});
  EXPECT_EQ(CodeOf([&] { other.Rename("T", "W"); }), 0);
  EXPECT_EQ(SelectCode(), QUENTO_OSENOENT);
  EXPECT_EQ(Rows("SELECT * FROM W"), std::vector<std::string>{"9"});
  EXPECT_EQ(other.Select("SELECT * FROM W"), std::vector<std::string>{"9"});
}

TEST_F(TableCacheTest, EncryptedTableAsksEachStatementForItsPassword) {
  session->AddPassword("clave");
  Run("CREATE TABLE E (Id INTEGER, ENCRYPTED WITH 'clave')");
  Run("INSERT INTO E VALUES (1)");
  Run("INSERT INTO E VALUES (2)");
  statement.reset();
  EXPECT_EQ(Rows("SELECT * FROM E ORDER BY Id"), (std::vector<std::string>{"1", "2"}));
  ASSERT_TRUE(IsParked("E"));

  // E was parked while the password was known. The refusal below shows that the rights are asked
  // for again and not taken from the table kept open.
  session->RemovePassword("clave");
  EXPECT_EQ(SelectCode("SELECT * FROM E"), QUENTO_NOTSUFFTABLERIGHTS);
  OtherSession other(folder);
  EXPECT_EQ(CodeOf([&] { other.Select("SELECT * FROM E"); }), QUENTO_NOTSUFFTABLERIGHTS);
  session->AddPassword("clave");
  EXPECT_EQ(Rows("SELECT * FROM E ORDER BY Id"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TableCacheTest, ParkedTablesAreBoundedAndCloseWithTheirDirectory) {
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(DescriptorsOn(folder / "T.DAT"), 1) << "the closed table was not kept open";
  const std::size_t bound = TDataDirectory::kParkedTables;
  // T is already parked, so the loop offers one table more than the list holds: with a bound of 3,
  // say, T and X0 to X2 make four, and T has to go.
  for (std::size_t i = 0; i < bound; ++i) {
    const std::string name = "X" + std::to_string(i);
    Run("CREATE TABLE " + name + " (A INTEGER)");
    statement.reset();
    EXPECT_EQ(Rows("SELECT * FROM " + name), std::vector<std::string>{});
  }
  EXPECT_EQ(Parked(), bound);
  // T was parked longest ago: it went when the list was full.
  EXPECT_EQ(DescriptorsOn(folder / "T.DAT"), 0);
  // X0 is the next oldest and must still be open, so no more than the oldest went.
  EXPECT_EQ(DescriptorsOn(folder / "X0.DAT"), 1);

  session->CloseDirectory(directory);
  directory = nullptr;
  for (std::size_t i = 0; i < bound; ++i) {
    EXPECT_EQ(DescriptorsOn(folder / ("X" + std::to_string(i) + ".DAT")), 0);
    // The path need not exist for this count, so the check also holds for a table without an .IDX
    // file.
    EXPECT_EQ(DescriptorsOn(folder / ("X" + std::to_string(i) + ".IDX")), 0);
  }
  EXPECT_TRUE(PrivateDirEmpty());
}

}  // namespace
}  // namespace engine
