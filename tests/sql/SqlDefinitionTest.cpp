// Executing CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE and DROP INDEX: the descriptors
// they build (read back from a fresh cursor after each change), the ALTER rules (AT positions,
// REDEFINE of one attribute, the primary key added, redefined and dropped), IF [NOT] EXISTS and
// the refusals with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/OsLayer.h"

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

class SqlDefinitionTest : public ExecFixture {
 protected:
  // A fresh cursor on Name: its field names in position order, "name:type:size" each.
  std::string Layout(const std::string& name) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(name);
    cursor.Open();
    std::string layout;
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
      const TFieldDesc desc = cursor.GetFieldDef(i);
      layout += (layout.empty() ? "" : " ") + GetShortString(desc.FieldName) + ":" +
                std::to_string(desc.FieldType) + ":" + std::to_string(desc.Size);
    }
    return layout;
  }
  TFieldDesc FieldOf(const std::string& table, std::uint16_t position) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(table);
    cursor.Open();
    return cursor.GetFieldDef(position);
  }
  TIndexDesc IndexOf(const std::string& table, std::uint8_t number) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(table);
    cursor.Open();
    return cursor.GetIndexDesc(number);
  }
  bool Exists(const std::string& table) { return directory->TableExists(table, false); }
};

TEST_F(SqlDefinitionTest, CreateTableBuildsTheDescriptors) {
  Run("CREATE TABLE T (Id INTEGER NOT NULL, Nombre CHAR(12) DESCRIPTION 'el nombre' "
      "DEFAULT 'X' CHARCASE UPPER, Monto DECIMAL(10, 2), PRIMARY KEY (id) "
      "DESCRIPTION 'tabla' USER MAJOR VERSION 3)");
  EXPECT_EQ(Layout("T"), "Id:6:0 Nombre:1:12 Monto:8:0");
  const TFieldDesc nombre = FieldOf("T", 2);
  EXPECT_EQ(GetShortString(nombre.Description), "el nombre");
  EXPECT_EQ(nombre.CharCase, 2);
  EXPECT_EQ(GetShortString(nombre.DefaultValue), "X");
  EXPECT_EQ(FieldOf("T", 1).Required, 1);
  EXPECT_EQ(FieldOf("T", 3).Scale, 2);
  const TIndexDesc primary = IndexOf("T", 0);
  EXPECT_EQ(primary.FieldCount, 1);
  EXPECT_EQ(primary.FieldNumbers[0], 1);
  Run("INSERT INTO T VALUES (2, 'b', 1.5)");
  Run("INSERT INTO T VALUES (1, 'a', 2)");
  EXPECT_EQ(Select("SELECT Id, Nombre FROM T ORDER BY Id"), (Rows{"1|A", "2|B"}));
  // An existing table: refused, unless IF NOT EXISTS.
  EXPECT_EQ(ErrorOf("CREATE TABLE T (a INTEGER)"), "code 13060");
  EXPECT_EQ(ErrorOf("CREATE TABLE IF NOT EXISTS T (a INTEGER)"), "(ran)");
  EXPECT_EQ(ErrorOf("CREATE TABLE U (a INTEGER, PRIMARY KEY (b))"),
            "Invalid field name 'b' specified for index ''");
  EXPECT_FALSE(Exists("U"));
}

TEST_F(SqlDefinitionTest, IndexesAreCreatedAndDropped) {
  Run("CREATE TABLE T (Id INTEGER, Name CHAR(10))");
  Run("INSERT INTO T VALUES (1, 'b')");
  Run("INSERT INTO T VALUES (2, 'a')");
  Run("CREATE UNIQUE NOCASE INDEX ByName ON T (NAME)");
  TIndexDesc index = IndexOf("T", 1);
  EXPECT_EQ(GetShortString(index.Name), "ByName");
  EXPECT_EQ(index.Unique, 1);
  EXPECT_EQ(index.CaseInsensitive, 1);
  EXPECT_EQ(index.FieldNumbers[0], 2);
  EXPECT_EQ(ErrorOf("CREATE INDEX IF NOT EXISTS ByName ON T (Id)"), "(ran)");
  EXPECT_EQ(ErrorOf("CREATE INDEX ByX ON T (Nada)"),
            "Invalid field name 'Nada' specified for index 'ByX'");
  Run("DROP INDEX T.ByName");
  EXPECT_EQ(ErrorOf("DROP INDEX IF EXISTS T.ByName"), "(ran)");
  EXPECT_NE(ErrorOf("DROP INDEX T.ByName"), "(ran)");
  // "PRIMARY" in any case names the primary key; IF EXISTS on a default one does nothing.
  EXPECT_EQ(ErrorOf("DROP INDEX IF EXISTS T.primary"), "(ran)");
  Run("ALTER TABLE T ADD PRIMARY KEY (Id)");
  EXPECT_EQ(IndexOf("T", 0).FieldCount, 1);
  Run("DROP INDEX T.Primary");
  EXPECT_EQ(IndexOf("T", 0).FieldCount, 0);
  EXPECT_EQ(Select("SELECT Id FROM T"), (Rows{"1", "2"}));
}

TEST_F(SqlDefinitionTest, AlterTableFollowsItsRules) {
  Run("CREATE TABLE T (A INTEGER, B CHAR(5) DESCRIPTION 'bee' DEFAULT 'q', PRIMARY KEY (A))");
  Run("INSERT INTO T VALUES (1, 'x')");
  // ADD ... AT 1: the first position, the highest field number; AT 0 and past the end append.
  Run("ALTER TABLE T ADD C INTEGER AT 1, ADD D INTEGER AT 0, ADD E INTEGER AT 99");
  EXPECT_EQ(Layout("T"), "C:6:0 A:6:0 B:1:5 D:6:0 E:6:0");
  EXPECT_EQ(Select("SELECT A, B, C FROM T"), (Rows{"1|x|NULL"}));
  // REDEFINE of one attribute keeps the rest.
  // The new character case applies to the stored values too.
  Run("ALTER TABLE T REDEFINE B CHARCASE UPPER");
  const TFieldDesc b = FieldOf("T", 3);
  EXPECT_EQ(GetShortString(b.FieldName), "B");
  EXPECT_EQ(b.Size, 5);
  EXPECT_EQ(b.CharCase, 2);
  EXPECT_EQ(GetShortString(b.Description), "bee");
  EXPECT_EQ(GetShortString(b.DefaultValue), "q");
  // REDEFINE with a new name and type, moved to the end; DROP removes a column.
  Run("ALTER TABLE T REDEFINE B Bee CHAR(8) AT 9, DROP D");
  EXPECT_EQ(Layout("T"), "C:6:0 A:6:0 E:6:0 Bee:1:8");
  EXPECT_EQ(Select("SELECT A, Bee FROM T"), (Rows{"1|X"}));
  // The primary key: ADD over an existing one is refused; DROP then ADD in one statement works.
  EXPECT_EQ(ErrorOf("ALTER TABLE T ADD PRIMARY KEY (C)"),
            "Cannot REDEFINE the primary key using the ADD keyword");
  Run("ALTER TABLE T DROP PRIMARY KEY, ADD PRIMARY KEY (E, A)");
  TIndexDesc primary = IndexOf("T", 0);
  EXPECT_EQ(primary.FieldCount, 2);
  EXPECT_EQ(primary.FieldNumbers[0], 3);
  EXPECT_EQ(primary.FieldNumbers[1], 2);
  Run("ALTER TABLE T REDEFINE PRIMARY KEY (A)");
  EXPECT_EQ(IndexOf("T", 0).FieldCount, 1);
  Run("ALTER TABLE T DROP PRIMARY KEY");
  EXPECT_EQ(IndexOf("T", 0).FieldCount, 0);
  EXPECT_EQ(ErrorOf("ALTER TABLE T DROP Nada"), "Column Nada not found");
  EXPECT_EQ(ErrorOf("ALTER TABLE T REDEFINE Nada INTEGER"), "Column Nada not found");
  EXPECT_EQ(Select("SELECT A, Bee FROM T"), (Rows{"1|X"}));
}

TEST_F(SqlDefinitionTest, DropTableAndIfExists) {
  Run("CREATE TABLE T (A INTEGER)");
  EXPECT_TRUE(Exists("T"));
  Run("DROP TABLE T");
  EXPECT_FALSE(Exists("T"));
  EXPECT_EQ(ErrorOf("DROP TABLE IF EXISTS T"), "(ran)");
  EXPECT_EQ(ErrorOf("DROP TABLE T"), "code 11010");
}

// Each change of a table's files in a database folder syncs that folder at each of its steps: a
// create or a rebuild (a table built beside and swapped in) once its work table is made, once
// its swap record is written, once the old files left (when there were any) and once the new
// ones came; a drop or a rename (a move) once its records are written, once the files moved and
// once the records went, each folder it touches. A flushed commit into a new, renamed or rebuilt
// table is not lost with the folder entry in a crash, nor is the change half made. A canned
// result that a statement fills syncs once; a statement's temporary result in the private
// folder syncs nothing, however often it runs.
TEST_F(SqlDefinitionTest, TableFileChangesSyncTheirFolder) {
  CreateTable("T", {Int("A"), Text("B", 10)});
  Run("INSERT INTO T VALUES (1, 'x')");
  std::filesystem::create_directory(folder / "otra");
  const auto rename = [&](const std::string& from, const std::string& to) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(from);
    cursor.RenameTable(to);
  };
  struct Case {
    std::string Change;
    std::function<void()> Make;
    std::uint64_t Syncs;
  };
  const std::vector<Case> cases = {
      {"CREATE TABLE", [&] { Run("CREATE TABLE N (A INTEGER)"); }, 3},
      {"SELECT INTO", [&] { Run("SELECT A, B INTO S FROM T"); }, 1},
      {"restructure by copy and swap", [&] { Run("ALTER TABLE T ADD C INTEGER"); }, 4},
      {"rename", [&] { rename("N", "R"); }, 3},
      {"rename into another folder", [&] { rename("R", folder / "otra/R"); }, 6},
      {"DROP TABLE", [&] { Run("DROP TABLE S"); }, 3},
      {"temporary result on disk, run twice",
       [&] {
         // A UNION's result lies on disk.
         TDataCursor* result = Run("SELECT A FROM T UNION ALL SELECT A FROM T");
         ASSERT_NE(result, nullptr);
         EXPECT_FALSE(result->InMemory());
         EXPECT_NE(result->Directory().Path().find("private"), std::string::npos);
         EXPECT_EQ(RowsOf(*Execute({})).size(), 2u);
       },
       0},
      {"temporary result in memory", [&] { EXPECT_EQ(Select("SELECT A FROM T").size(), 1u); }, 0},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = OSFolderSyncCount();
    c.Make();
    EXPECT_EQ(OSFolderSyncCount() - before, c.Syncs) << c.Change;
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "otra/R.DAT"));
  EXPECT_EQ(Select("SELECT A, B, C FROM T"), (Rows{"1|x|NULL"}));
}

// A folder sync the OS refuses is reported as a failing flush is (9218). A change of a table's
// files whose sync fails before the change is on its way is undone (a rebuild's or a create's
// swap) or never begun (a drop's or a rename's move): the table stays as it was, with no work
// table or record left. One whose sync fails after its files moved leaves its record, and the
// next look at the table carries it out: the table is then as the change leaves it.
TEST_F(SqlDefinitionTest, RefusedFolderSyncIsAWriteError) {
  CreateTable("T", {Int("A")});
  Run("INSERT INTO T VALUES (1)");
  const auto leftovers = [&] {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("~restruct-") != std::string::npos || name.ends_with(".SWP") ||
          name.ends_with(".MOV")) {
        names += " " + name;
      }
    }
    return names;
  };
  for (int skip = 0; skip < 4; ++skip) {
    OSInjectFault(OSFaultPoint::SyncFolder, EIO, 1, skip);
    EXPECT_EQ(ErrorOf("ALTER TABLE T ADD B INTEGER"), "code 9218") << "sync " << skip + 1;
    OSClearFaults();
    EXPECT_EQ(Select("SELECT * FROM T"), (Rows{"1"})) << "sync " << skip + 1;
    EXPECT_EQ(leftovers(), "") << "sync " << skip + 1;
  }
  EXPECT_EQ(ErrorOf("ALTER TABLE T ADD B INTEGER"), "(ran)");
  const auto rename = [&](const std::string& from, const std::string& to) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(from);
    try {
      cursor.RenameTable(to);
      return std::string("(ran)");
    } catch (const EQUENTOEngineError& error) {
      return "code " + std::to_string(error.ErrorCode);
    }
  };
  struct Case {
    const char* Change;
    std::function<std::string()> Make;
    const char* Before;  // the tables there before the change, and after it
    const char* After;
    int Syncs;
  };
  const std::vector<Case> cases = {
      {"CREATE TABLE", [&] { return ErrorOf("CREATE TABLE N (A INTEGER)"); }, "T", "N T", 3},
      {"rename", [&] { return rename("N", "R"); }, "N T", "R T", 3},
      {"DROP TABLE", [&] { return ErrorOf("DROP TABLE N"); }, "N T", "T", 3},
      {"SELECT INTO", [&] { return ErrorOf("SELECT A INTO N FROM T"); }, "T", "N T", 1},
  };
  const auto tables = [&] {
    std::vector<std::string> names;
    directory->GetTableNames(names);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
  };
  for (const Case& c : cases) {
    for (int skip = 0; skip < c.Syncs; ++skip) {
      const std::string before = tables();
      OSInjectFault(OSFaultPoint::SyncFolder, EIO, 1, skip);
      EXPECT_EQ(c.Make(), "code 9218") << c.Change << ", sync " << skip + 1;
      OSClearFaults();
      const std::string after = tables();
      EXPECT_TRUE(after == before || after == c.After)
          << c.Change << ", sync " << skip + 1 << ": " << after;
      EXPECT_EQ(leftovers(), "") << c.Change << ", sync " << skip + 1;
      // Back where the case starts, for the next sync.
      if (after != c.Before) {
        if (c.After == std::string("N T")) Run("DROP TABLE N");
        if (std::string(c.Change) == "DROP TABLE") Run("CREATE TABLE N (A INTEGER)");
        if (std::string(c.Change) == "rename") EXPECT_EQ(rename("R", "N"), "(ran)");
      }
      ASSERT_EQ(tables(), c.Before) << c.Change;
    }
    EXPECT_EQ(c.Make(), "(ran)") << c.Change;
    EXPECT_EQ(tables(), c.After) << c.Change;
    if (std::string(c.Change) == "rename") EXPECT_EQ(rename("R", "N"), "(ran)");
  }
  EXPECT_EQ(Select("SELECT A, B FROM T"), (Rows{"1|NULL"}));
}

TEST_F(SqlDefinitionTest, ParserRefusesAttributesOutOfOrder) {
  EXPECT_NE(ErrorOf("CREATE TABLE T (A INTEGER DEFAULT 1 NOT NULL)"), "(ran)");
  EXPECT_FALSE(Exists("T"));
}

}  // namespace
}  // namespace engine
