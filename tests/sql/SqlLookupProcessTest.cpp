// Prepared lookups run again and again on a table that stays open, while another process changes
// the table between two runs: each run must see the other process's change at once (records,
// the index it looks up through, the record count), on a plain and on an encrypted table, and a
// table emptied or restructured by the other side gives rows or errors, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using sqltest::ExecFixture;
using sqltest::P;
using sqltest::RowsOf;

using Rows = std::vector<std::string>;

// What the other process does, and what our lookups see after it: the row of Id 2, of Id 4, the
// Ids whose K is 20 and the count.
struct LookupCase {
  const char* Name;
  std::vector<std::string> Statements;
  Rows ById2, ById4, ByK20;
  std::string Count;
  // The error that refuses the other process's change (0: it runs).
  std::uint16_t Refused = 0;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << c.Name;
}

class LookupProcessTest : public ExecFixture,
                          public ::testing::WithParamInterface<std::tuple<bool, LookupCase>> {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    sqltest::UseShortLockWaits(*session);
    session->AddPassword("clave");
    const std::string encrypted = Encrypted() ? " ENCRYPTED WITH 'clave'" : "";
    Run("CREATE TABLE T (Id INTEGER, K INTEGER, Nombre CHAR(12), PRIMARY KEY (Id)" + encrypted +
        ")");
    Run("CREATE INDEX T_K ON T (K)");
    for (int id = 1; id <= 3; ++id) {
      Run("INSERT INTO T VALUES (" + std::to_string(id) + ", " + std::to_string(id * 10) +
          ", 'fila " + std::to_string(id) + "')");
    }
    statement.reset();
  }
  void TearDown() override {
    byId.reset();
    byK.reset();
    count.reset();
    ExecFixture::TearDown();
  }
  bool Encrypted() const { return std::get<0>(GetParam()); }

  std::unique_ptr<TQueryStatement> Prepared(const std::string& sql) {
    auto prepared = std::make_unique<TQueryStatement>(*directory);
    prepared->Prepare(sql);
    return prepared;
  }
  static Rows Lookup(TQueryStatement& prepared, std::int32_t key) {
    TDataCursor* cursor = sqltest::ExecuteWithParams(prepared, {P(key)});
    return cursor == nullptr ? Rows{} : RowsOf(*cursor);
  }
  std::string Count() {
    TDataCursor* cursor = count->Execute(0, nullptr, nullptr, false);
    const Rows rows = cursor == nullptr ? Rows{} : RowsOf(*cursor);
    return rows.size() == 1 ? rows[0] : "?";
  }

  std::unique_ptr<TQueryStatement> byId;
  std::unique_ptr<TQueryStatement> byK;
  std::unique_ptr<TQueryStatement> count;
};

TEST_P(LookupProcessTest, NextLookupSeesTheOtherProcessAtOnce) {
  const LookupCase& change = std::get<1>(GetParam());
  byId = Prepared("SELECT * FROM T WHERE Id = ?");
  byK = Prepared("SELECT Id FROM T WHERE K = ?");
  count = Prepared("SELECT COUNT(*) FROM T");
  // Every key looked up once: the files' headers, index pages and records are taken.
  for (std::int32_t id = 1; id <= 4; ++id) Lookup(*byId, id);
  ASSERT_EQ(Lookup(*byId, 2), Rows{"2|20|fila 2"});
  ASSERT_EQ(Lookup(*byK, 20), Rows{"2"});
  ASSERT_EQ(Count(), "3");

  test::ChildProcess child([&](test::ChildProcess& parent) {
    TDataSession other(false);
    sqltest::UseShortLockWaits(other);
    other.AddPassword("clave");
    std::filesystem::create_directories(folder / "other-private");
    other.SetPrivateDir(folder / "other-private");
    TDataDirectory* dir = other.OpenDirectory("Datos", folder.Path());
    std::uint16_t code = 0;
    try {
      for (const std::string& sql : change.Statements) {
        TQueryStatement statement(*dir);
        statement.Prepare(sql);
        statement.Execute(0, nullptr, nullptr, false);
      }
    } catch (const EQUENTOEngineError& error) {
      code = static_cast<std::uint16_t>(error.ErrorCode);
    }
    parent.SendCode(code);
    return 0;
  });
  EXPECT_EQ(child.ReceiveCode(), change.Refused);
  ASSERT_EQ(child.Wait(), 0);

  EXPECT_EQ(Lookup(*byId, 2), change.ById2);
  EXPECT_EQ(Lookup(*byId, 4), change.ById4);
  EXPECT_EQ(Lookup(*byK, 20), change.ByK20);
  EXPECT_EQ(Count(), change.Count);
  // And again, with nothing changed in between.
  EXPECT_EQ(Lookup(*byId, 2), change.ById2);
  EXPECT_EQ(Lookup(*byK, 20), change.ByK20);
}

const LookupCase kCases[] = {
    {"Insert", {"INSERT INTO T VALUES (4, 20, 'cuatro')"}, {"2|20|fila 2"}, {"4|20|cuatro"},
     {"2", "4"}, "4"},
    {"Update", {"UPDATE T SET K = 21, Nombre = 'DOS' WHERE Id = 2"}, {"2|21|DOS"}, {}, {}, "3"},
    {"UpdateKeyOntoAnother", {"UPDATE T SET K = 20 WHERE Id = 3"}, {"2|20|fila 2"}, {},
     {"2", "3"}, "3"},
    {"Delete", {"DELETE FROM T WHERE Id = 2"}, {}, {}, {}, "2"},
    {"Emptied", {"DELETE FROM T"}, {}, {}, {}, "0"},
    {"EmptiedAndFilledAgain",
     {"DELETE FROM T", "INSERT INTO T VALUES (4, 20, 'otra')", "INSERT INTO T VALUES (2, 5, 'x')"},
     {"2|5|x"}, {"4|20|otra"}, {"4"}, "2"},
    {"ManyRows",
     {"INSERT INTO T SELECT Id + 10, K, Nombre FROM T", "INSERT INTO T SELECT Id + 100, K, Nombre "
                                                        "FROM T",
      "DELETE FROM T WHERE Id = 102"},
     {"2|20|fila 2"}, {}, {"2", "12", "112"}, "11"},
    // A restructure needs the table to itself: it is refused while our statements hold it, and
    // the rows the other side added before it stand.
    {"Restructured",
     {"INSERT INTO T VALUES (4, 20, 'cuatro')", "ALTER TABLE T ADD Extra INTEGER"},
     {"2|20|fila 2"}, {"4|20|cuatro"}, {"2", "4"}, "4", QUENTO_OSEACCES},
};

INSTANTIATE_TEST_SUITE_P(
    Changes, LookupProcessTest,
    ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCases)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) ? "Encrypted" : "Plain") +
             std::get<1>(info.param).Name;
    });

}  // namespace
}  // namespace engine
