// ORDER BY on a live result: served by an index of the table whose columns, per-column and
// whole-index descending flags and (for strings) case flag give that order, the result then
// staying live; any other ORDER BY makes the result canned and sorted. The binding refusals of a
// live request carry the ORDER BY messages.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

// T: Codigo INTEGER (primary key), Nombre CHAR(20), Grupo INTEGER, with the indexes
// 1 ByGrupo (Grupo), 2 ByNombreNoCase (Nombre, case-insensitive), 3 ByGrupoDesc (Grupo, whole
// index descending), 4 ByGrupoCodigo (Grupo, Codigo), 5 ByGrupoDescCodigo (Grupo descending,
// Codigo); five rows.
class SqlLiveOrderTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    TTableDefinition def;
    const std::vector<Column> columns = {Int("Codigo"), Text("Nombre", 20), Int("Grupo")};
    std::uint16_t number = 0;
    for (const Column& c : columns) {
      TFieldDesc desc = MakeEmptyFieldDesc();
      desc.FieldNo = ++number;
      SetShortString(desc.FieldName, c.Name);
      desc.FieldType = c.Type;
      desc.Size = c.Size;
      def.Fields.push_back(desc);
    }
    struct Index {
      const char* Name;
      std::vector<std::uint16_t> Fields;
      std::vector<std::uint8_t> Descending;
      bool WholeDescending;
      bool CaseInsensitive;
    };
    const std::vector<Index> indexes = {
        {"", {1}, {0}, false, false},
        {"ByGrupo", {3}, {0}, false, false},
        {"ByNombreNoCase", {2}, {0}, false, true},
        {"ByGrupoDesc", {3}, {1}, true, false},
        {"ByGrupoCodigo", {3, 1}, {0, 0}, false, false},
        {"ByGrupoDescCodigo", {3, 1}, {1, 0}, false, false},
    };
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      TIndexDesc& desc = def.Indexes[i];
      std::memset(&desc, 0, sizeof desc);
      SetShortString(desc.Name, indexes[i].Name);
      for (std::size_t f = 0; f < indexes[i].Fields.size(); ++f) {
        desc.FieldNumbers[f] = indexes[i].Fields[f];
        desc.FieldDescending[f] = indexes[i].Descending[f];
      }
      desc.Unique = i == 0 ? 1 : 0;
      desc.Descending = indexes[i].WholeDescending ? 1 : 0;
      desc.CaseInsensitive = indexes[i].CaseInsensitive ? 1 : 0;
    }
    def.IndexCount = static_cast<int>(indexes.size()) - 1;
    TDataCursor creator(*directory);
    creator.SetTableName("T");
    creator.SetExclusive(true);
    creator.CreateTable(def, false);
    for (const char* row :
         {"1, 'ana', 10", "2, 'Luis', 20", "3, 'Eva', 10", "4, 'juan', NULL", "5, 'Bea', 30"}) {
      Run(std::string("INSERT INTO T VALUES (") + row + ")");
    }
  }
};

TEST_F(SqlLiveOrderTest, AnIndexGivingTheOrderKeepsTheResultLive) {
  struct Case {
    std::string Sql;
    int Index;  // the live cursor's index; -1: a canned result
    Rows Expected;
  };
  const std::vector<Case> cases = {
      {"SELECT Codigo, Grupo FROM T ORDER BY Grupo", 1, {"4|NULL", "1|10", "3|10", "2|20", "5|30"}},
      {"SELECT Codigo FROM T ORDER BY Codigo", 0, {"1", "2", "3", "4", "5"}},
      {"SELECT Codigo FROM T ORDER BY T.Codigo", 0, {"1", "2", "3", "4", "5"}},
      {"SELECT Nombre, Codigo FROM T ORDER BY 2",
       0,
       {"ana|1", "Luis|2", "Eva|3", "juan|4", "Bea|5"}},
      // A result name finds its column.
      {"SELECT Grupo AS G FROM T ORDER BY G", 1, {"NULL", "10", "10", "20", "30"}},
      // Every item descending: the whole-index descending one.
      {"SELECT Grupo FROM T ORDER BY Grupo DESC", 3, {"30", "20", "10", "10", "NULL"}},
      // More items than ByGrupo has: the two-column index.
      {"SELECT Grupo, Codigo FROM T ORDER BY Grupo, Codigo",
       4,
       {"NULL|4", "10|1", "10|3", "20|2", "30|5"}},
      {"SELECT Grupo, Codigo FROM T ORDER BY Grupo DESC, Codigo",
       5,
       {"30|5", "20|2", "10|1", "10|3", "NULL|4"}},
      // Strings: the case flag must agree.
      {"SELECT Nombre FROM T ORDER BY Nombre NOCASE", 2, {"ana", "Bea", "Eva", "juan", "Luis"}},
      {"SELECT Nombre FROM T ORDER BY Nombre", -1, {"Bea", "Eva", "Luis", "ana", "juan"}},
      // No index in that order, or a step a live result cannot take: canned and sorted.
      {"SELECT Codigo FROM T ORDER BY Codigo DESC", -1, {"5", "4", "3", "2", "1"}},
      {"SELECT Codigo, Grupo FROM T ORDER BY Codigo, Grupo",
       -1,
       {"1|10", "2|20", "3|10", "4|NULL", "5|30"}},
      {"SELECT DISTINCT Grupo FROM T ORDER BY Grupo", -1, {"NULL", "10", "20", "30"}},
      {"SELECT Codigo FROM T ORDER BY Codigo TOP 2", -1, {"1", "2"}},
      {"SELECT Codigo FROM T WHERE Grupo = 10 ORDER BY Codigo", 0, {"1", "3"}},
  };
  for (const Case& c : cases) {
    TDataCursor* cursor = Run(c.Sql, {}, true);
    ASSERT_NE(cursor, nullptr) << c.Sql;
    EXPECT_EQ(statement->ResultIsLive, c.Index >= 0) << c.Sql;
    if (c.Index >= 0) {
      EXPECT_EQ(cursor->GetActiveIndex(), c.Index) << c.Sql;
    }
    EXPECT_EQ(RowsOf(*cursor), c.Expected) << c.Sql;
  }
  // Without a live request the same ORDER BY sorts a canned result.
  TDataCursor* cursor = Run("SELECT Codigo, Grupo FROM T ORDER BY Grupo");
  EXPECT_FALSE(statement->ResultIsLive);
  EXPECT_EQ(RowsOf(*cursor), (Rows{"4|NULL", "1|10", "3|10", "2|20", "5|30"}));
}

TEST_F(SqlLiveOrderTest, ALiveOrderedResultShowsChangesOfTheTable) {
  TDataCursor* cursor =
      Run("SELECT Codigo, Grupo FROM T WHERE Grupo >= 20 ORDER BY Grupo", {}, true);
  ASSERT_TRUE(statement->ResultIsLive);
  EXPECT_EQ(RowsOf(*cursor), (Rows{"2|20", "5|30"}));
  TQueryStatement insert(*directory);
  insert.Prepare("INSERT INTO T VALUES (6, 'Ciro', 25)");
  insert.Execute(0, nullptr, nullptr, false);
  cursor->Refresh();
  EXPECT_EQ(RowsOf(*cursor), (Rows{"2|20", "6|25", "5|30"}));
}

TEST_F(SqlLiveOrderTest, LiveRequestsRefuseUnknownOrderByColumns) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT Codigo, Grupo FROM T ORDER BY 3",
       "Invalid column number '3' specified in ORDER BY clause"},
      {"SELECT Codigo FROM T ORDER BY Grupo",
       "Invalid column name 'Grupo' or table correlation name '' specified in ORDER BY clause"},
      {"SELECT Codigo FROM T ORDER BY X.Codigo",
       "Invalid column name 'Codigo' or table correlation name 'X' specified in ORDER BY clause"},
  };
  for (const auto& [sql, message] : cases) {
    std::string error = "(ran)";
    try {
      Run(sql, {}, true);
    } catch (const EQUENTOEngineError& e) {
      error = e.ExtraText;
    }
    EXPECT_EQ(error, message) << sql;
  }
}

}  // namespace
}  // namespace engine
