// A prepared SELECT run again with new "?" values keeps its WHERE filter, the filter's index
// choices and its placing on the source cursor: every execution must give the rows a statement
// prepared afresh gives, whatever the values do to the ranges (empty, one key, most of the
// table, NULL) and whatever another process or this one did to the table's indexes or structure
// in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using sqltest::ExecFixture;
using sqltest::P;
using sqltest::Param;
using sqltest::PNull;
using sqltest::RowsOf;
using Rows = std::vector<std::string>;

// Runs Statement (prepared) with Params and gives its rows.
Rows RunPrepared(TQueryStatement& statement, const std::vector<Param>& params) {
  TDataCursor* cursor = sqltest::ExecuteWithParams(statement, params);
  return cursor == nullptr ? Rows{} : RowsOf(*cursor);
}

// A statement and the values of each of its runs.
struct PreparedCase {
  const char* Sql;
  std::vector<std::vector<Param>> Runs;
};

// Prepares each case's statement once, canned and then live, and expects every run to give
// what Run gives for the same values on a statement prepared for that run alone.
void ExpectRunsAsFresh(TDataDirectory& directory, const std::vector<PreparedCase>& cases,
                       Rows (*run)(TQueryStatement&, const std::vector<Param>&)) {
  for (const PreparedCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    for (const bool live : {false, true}) {
      TQueryStatement prepared(directory);
      prepared.RequestLive = live;
      prepared.Prepare(c.Sql);
      for (std::size_t i = 0; i < c.Runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + (live ? " live" : ""));
        const Rows kept = run(prepared, c.Runs[i]);
        TQueryStatement fresh(directory);
        fresh.Prepare(c.Sql);
        EXPECT_EQ(kept, run(fresh, c.Runs[i]));
      }
    }
  }
}

// T: Id (primary), K = Id * 37 mod 101 (index ByK), S a text of K mod 5 (index ByS), V = Id
// without an index; 600 rows, so that the indexes span many pages.
class SqlWherePlanTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    sqltest::UseShortLockWaits(*session);
    CreateTable("T",
                {sqltest::Int("Id"), sqltest::Int("K"), sqltest::Text("S", 6), sqltest::Int("V")},
                {1}, {{"ByK", {2}}, {"ByS", {3}}});
    static const char* const texts[] = {"ana", "bea", "cris", "dani", "eva"};
    TQueryStatement insert(*directory);
    insert.Prepare("INSERT INTO T VALUES (?, ?, ?, ?)");
    for (std::int32_t id = 1; id <= 600; ++id) {
      const std::int32_t k = id * 37 % 101;
      RunPrepared(insert, {P(id), P(k), P(std::string(texts[k % 5])), P(id)});
    }
  }

  // The rows of Sql with Params from a statement prepared for this one run.
  Rows Fresh(const std::string& sql, const std::vector<Param>& params) {
    TQueryStatement fresh(*directory);
    fresh.Prepare(sql);
    return RunPrepared(fresh, params);
  }
};

TEST_F(SqlWherePlanTest, NewValuesGiveTheRowsOfAFreshPrepare) {
  // Each statement runs with values that make its range empty, one key, a few keys, most of
  // the table (declined by the cost limit, or read through its complement) and NULL, and back.
  const std::vector<PreparedCase> cases = {
      {"SELECT Id FROM T WHERE K < ? ORDER BY Id",
       {{P(1)}, {P(0)}, {P(-5)}, {P(50)}, {P(100)}, {P(101)}, {PNull(fldInteger)}, {P(3)}}},
      {"SELECT Id FROM T WHERE K = ? ORDER BY Id",
       {{P(7)}, {P(500)}, {PNull(fldInteger)}, {P(7)}, {P(0)}}},
      {"SELECT Id FROM T WHERE K >= ? ORDER BY Id",
       {{P(100)}, {P(0)}, {P(60)}, {P(101)}, {PNull(fldInteger)}, {P(99)}}},
      {"SELECT Id FROM T WHERE K BETWEEN ? AND ? ORDER BY Id",
       {{P(10), P(12)},
        {P(12), P(10)},
        {P(0), P(100)},
        {P(5), PNull(fldInteger)},
        {P(40), P(40)},
        {P(9.5), P(12)},
        {P(10), P(12)},
        {P(1e12), P(3)}}},
      {"SELECT Id FROM T WHERE K NOT BETWEEN ? AND ? ORDER BY Id",
       {{P(3), P(97)}, {P(2.5), P(97)}, {P(3), P(97)}, {P(50), PNull(fldInteger)}, {P(0), P(0)}}},
      {"SELECT Id FROM T WHERE K <> ? ORDER BY Id", {{P(7)}, {P(1000)}, {PNull(fldInteger)}}},
      {"SELECT Id FROM T WHERE K IN (?, ?) ORDER BY Id",
       {{P(1), P(2)}, {P(1000), P(-1)}, {P(3), PNull(fldInteger)}, {P(2.0), P(3.5)}, {P(1), P(2)}}},
      {"SELECT Id FROM T WHERE K NOT IN (?, ?) ORDER BY Id",
       {{P(1), P(2)}, {P(1), PNull(fldInteger)}, {P(1), P(2)}}},
      {"SELECT Id FROM T WHERE S = ? ORDER BY Id",
       {{P(std::string("bea"))},
        {P(std::string("b*"))},
        {P(std::string("zz"))},
        {PNull(fldString)},
        {P(std::string("eva"))}}},
      {"SELECT Id FROM T WHERE S < ? ORDER BY Id",
       {{P(std::string("b"))}, {P(std::string(""))}, {P(std::string("zzz"))}, {PNull(fldString)}}},
      {"SELECT Id FROM T WHERE K < ? AND V > ? ORDER BY Id",
       {{P(3), P(100)}, {P(90), P(590)}, {P(0), P(0)}, {P(50), PNull(fldInteger)}}},
      {"SELECT Id FROM T WHERE K = ? OR Id = ? ORDER BY Id",
       {{P(5), P(1)}, {P(1000), P(1)}, {PNull(fldInteger), P(600)}}},
      // A value of another type than the column, one the column cannot hold and a float one.
      {"SELECT Id FROM T WHERE K < ? ORDER BY Id", {{P(2.5)}, {P(3)}, {P(1e12)}, {P(2.0)}}},
  };
  ExpectRunsAsFresh(*directory, cases, &RunPrepared);
}

// The type check of a WHERE is kept while its markers keep their types: a value of a type the
// column is not compared with is refused as by a statement prepared for it alone, and a value of
// a type it is compared with runs again, wherever the markers stand (operands of a comparison or
// of BETWEEN and IN).
TEST_F(SqlWherePlanTest, AMarkerOfAnotherTypeIsCheckedAgain) {
  const std::vector<const char*> statements = {
      "SELECT Id FROM T WHERE K < ? AND K > ? ORDER BY Id",
      "SELECT Id FROM T WHERE K BETWEEN ? AND ? ORDER BY Id",
      "SELECT Id FROM T WHERE K NOT BETWEEN ? AND ? ORDER BY Id",
      "SELECT Id FROM T WHERE K IN (?, ?) ORDER BY Id",
      "SELECT Id FROM T WHERE Id > ? AND K NOT IN (?, ?) ORDER BY Id"};
  const auto errorOf = [](TQueryStatement& statement, const std::vector<Param>& params) {
    try {
      RunPrepared(statement, params);
    } catch (const EQUENTOEngineError& e) {
      return std::to_string(e.ErrorCode) + " " + e.ExtraText;
    }
    return std::string("(ran)");
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    const bool three = std::string(sql).find("Id >") != std::string::npos;
    const auto values = [three](Param a, Param b) {
      return three ? std::vector<Param>{P(590), a, b} : std::vector<Param>{a, b};
    };
    TQueryStatement kept(*directory);
    kept.Prepare(sql);
    TQueryStatement refused(*directory);
    refused.Prepare(sql);
    const std::vector<Param> text = values(P(std::string("a")), P(40));
    const std::string error = errorOf(refused, text);
    EXPECT_NE(error, "(ran)");
    for (const auto& params :
         {values(P(60), P(40)), text, values(P(60.5), P(40)), text, values(P(30), P(50))}) {
      if (params[three ? 1 : 0].Type == fldString) {
        EXPECT_EQ(errorOf(kept, params), error);
      } else {
        EXPECT_EQ(RunPrepared(kept, params), Fresh(sql, params));
      }
    }
  }
}

// Chains of conditions on the leading fields of a key of several fields (a pair table keyed by
// origin and destination, a secondary key of destination and code), run again with new values,
// give the rows of the same statement on a copy of the table without indexes: NULLs, values of
// another type, values the fields cannot hold, texts in other case and too long.
TEST_F(SqlWherePlanTest, ChainsOnAMultiFieldKeyGiveTheRowsOfAnUnindexedCopy) {
  const std::vector<sqltest::Column> columns = {sqltest::Int("O"), sqltest::Int("D"),
                                                sqltest::Text("C", 4), sqltest::Int("V")};
  CreateTable("P", columns, {1, 2, 4}, {{"ByDC", {2, 3}}});
  CreateTable("U", columns);
  static const char* const codes[] = {"a", "A", "ab", "b", ""};
  for (const char* table : {"P", "U"}) {
    TQueryStatement insert(*directory);
    insert.Prepare(std::string("INSERT INTO ") + table + " VALUES (?, ?, ?, ?)");
    for (std::int32_t v = 1; v <= 300; ++v) {
      const Param d = v % 23 == 0 ? PNull(fldInteger) : P(v % 7);
      const Param c = v % 19 == 0 ? PNull(fldString) : P(std::string(codes[v % 5]));
      RunPrepared(insert, {P(v % 6), d, c, P(v)});
    }
  }
  const Param none = PNull(fldInteger);
  const std::vector<PreparedCase> cases = {
      {"SELECT V FROM # WHERE O = ? AND D = ? ORDER BY V",
       {{P(1), P(2)},
        {P(5), P(0)},
        {P(9), P(2)},
        {none, P(2)},
        {P(1), none},
        {P(1.0), P(2)},
        {P(1.5), P(2)},
        {P(1), P(1e12)},
        {P(3), P(3)}}},
      {"SELECT V FROM # WHERE D = ? AND O = ? AND V = ?",
       {{P(2), P(1), P(37)}, {P(2), P(1), P(38)}, {P(2), P(1), none}, {P(2), P(1), P(37.5)}}},
      {"SELECT V FROM # WHERE O = ? AND D BETWEEN ? AND ? ORDER BY V",
       {{P(1), P(2), P(4)}, {P(1), P(4), P(2)}, {P(0), none, P(3)}, {P(2), P(-5), P(50)}}},
      {"SELECT V FROM # WHERE O = ? AND D > ? AND V < ? ORDER BY V",
       {{P(1), P(4), P(200)}, {P(4), P(-1), P(30)}, {P(1), none, P(300)}, {P(1), P(2.5), P(99)}}},
      {"SELECT V FROM # WHERE D = ? AND C = ? ORDER BY V",
       {{P(3), P(std::string("a"))},
        {P(3), P(std::string("A"))},
        {P(3), P(std::string(""))},
        {P(3), PNull(fldString)},
        {none, P(std::string("ab"))},
        {P(3), P(std::string("abcdef"))},
        {P(3), P(std::string("a*"))}}},
      {"SELECT V FROM # WHERE D = ? AND C LIKE 'a%' ORDER BY V", {{P(3)}, {P(4)}, {none}}},
      {"SELECT V FROM # WHERE D = ? AND C LIKE 'A_' ORDER BY V", {{P(3)}, {P(0)}}},
      {"SELECT V FROM # WHERE D = ? AND UPPER(C) = ? ORDER BY V",
       {{P(3), P(std::string("A"))}, {P(3), P(std::string("AB"))}}},
      {"SELECT V FROM # WHERE O = ? AND D = ? OR D = ? AND C = ? ORDER BY V",
       {{P(1), P(2), P(3), P(std::string("a"))}, {P(2), none, none, P(std::string("b"))}}},
  };
  for (const PreparedCase& c : cases) {
    const auto on = [&c](const char* table) {
      std::string sql = c.Sql;
      sql.replace(sql.find('#'), 1, table);
      return sql;
    };
    for (const bool live : {false, true}) {
      SCOPED_TRACE(on("P") + (live ? " [live]" : ""));
      TQueryStatement indexed(*directory);
      indexed.RequestLive = live;
      indexed.Prepare(on("P"));
      TQueryStatement unindexed(*directory);
      unindexed.Prepare(on("U"));
      for (std::size_t i = 0; i < c.Runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        auto rows = RunPrepared(indexed, c.Runs[i]);
        auto expected = RunPrepared(unindexed, c.Runs[i]);
        // The chains without ORDER BY give the rows in the index's order.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
      }
    }
  }
}

// A range on the field after an equality on a key of two fields, run again with windows of every
// length around the keys a count takes one by one (none, one, 31, 32, 33, more) and at every
// place, so that windows begin and end on either side of the index's leaf boundaries (1 200 keys
// over several leaves), with the conditions in either order: each run gives exactly the rows of
// its window.
TEST_F(SqlWherePlanTest, PrefixRangesOfEveryLengthAcrossLeavesGiveTheirRows) {
  CreateTable("W", {sqltest::Int("O"), sqltest::Int("D"), sqltest::Int("V")}, {1, 2});
  constexpr std::int32_t kSide = 400;
  {
    TQueryStatement insert(*directory);
    insert.Prepare("INSERT INTO W VALUES (?, ?, ?)");
    for (std::int32_t o = 0; o < 3; ++o) {
      for (std::int32_t d = 0; d < kSide; ++d) RunPrepared(insert, {P(o), P(d), P(o * 1000 + d)});
    }
  }
  for (const std::string sql : {"SELECT V FROM W WHERE O = ? AND D BETWEEN ? AND ?",
                                "SELECT V FROM W WHERE D >= ? AND D <= ? AND O = ?"}) {
    SCOPED_TRACE(sql);
    const bool oLast = sql.find("O = ?") > sql.find("D");
    TQueryStatement range(*directory);
    range.Prepare(sql);
    for (const std::int32_t o : {1, 2}) {
      for (const std::int32_t length : {0, 1, 31, 32, 33, 70}) {
        for (std::int32_t from = -3; from < kSide; from += 13) {
          const std::int32_t to = from + length - 1;
          SCOPED_TRACE(std::to_string(o) + " " + std::to_string(from) + ".." + std::to_string(to));
          Rows expected;
          for (std::int32_t d = std::max(from, 0); d <= std::min(to, kSide - 1); ++d) {
            expected.push_back(std::to_string(o * 1000 + d));
          }
          const std::vector<Param> params = oLast ? std::vector<Param>{P(from), P(to), P(o)}
                                                  : std::vector<Param>{P(o), P(from), P(to)};
          EXPECT_EQ(RunPrepared(range, params), expected);
        }
      }
    }
  }
}

// What changes the table's indexes or structure, run in another process or in this one.
struct IndexChange {
  const char* Name;
  const char* Sql;
  bool OtherProcess;
};

void PrintTo(const IndexChange& change, std::ostream* out) {
  *out << change.Name;
}

class SqlWherePlanChangeTest : public SqlWherePlanTest,
                               public ::testing::WithParamInterface<IndexChange> {
 protected:
  // Runs the change; the engine error it ends with, 0 when it ran.
  std::uint16_t Apply(const IndexChange& change) {
    const auto apply = [&](TDataDirectory& target) {
      try {
        TQueryStatement statement(target);
        statement.Prepare(change.Sql);
        statement.Execute(0, nullptr, nullptr, false);
      } catch (const EQUENTOEngineError& error) {
        return static_cast<std::uint16_t>(error.ErrorCode);
      }
      return std::uint16_t{0};
    };
    if (!change.OtherProcess) return apply(*directory);
    std::uint16_t code = 0;
    test::ChildProcess child([&](test::ChildProcess& parent) {
      TDataSession other(false);
      sqltest::UseShortLockWaits(other);
      std::filesystem::create_directories(folder / "other-private");
      other.SetPrivateDir(folder / "other-private");
      parent.SendCode(apply(*other.OpenDirectory("Datos", folder.Path())));
      return 0;
    });
    code = child.ReceiveCode();
    EXPECT_EQ(child.Wait(), 0);
    return code;
  }
};

TEST_P(SqlWherePlanChangeTest, ChangesOfTheTableMeetTheKeptPlan) {
  const IndexChange& change = GetParam();
  const std::string sql = "SELECT Id, K FROM T WHERE K < ? ORDER BY Id";
  auto prepared = std::make_unique<TQueryStatement>(*directory);
  prepared->Prepare(sql);
  ASSERT_EQ(RunPrepared(*prepared, {P(2)}), Fresh(sql, {P(2)}));
  ASSERT_EQ(RunPrepared(*prepared, {P(4)}), Fresh(sql, {P(4)}));
  // While the prepared statement holds the table, nobody changes its indexes or structure.
  EXPECT_EQ(Apply(change), QUENTO_OSEACCES);
  for (const std::int32_t value : {3, 0, 60, 200, 1}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunPrepared(*prepared, {P(value)}), Fresh(sql, {P(value)}));
  }
  // Once it lets the table go, the change is made; the statement prepared again (the table
  // taken back from the parked ones or opened anew) plans on what the table is now.
  prepared.reset();
  ASSERT_EQ(Apply(change), 0);
  prepared = std::make_unique<TQueryStatement>(*directory);
  prepared->Prepare(sql);
  for (const std::int32_t value : {3, 0, 60, 1}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunPrepared(*prepared, {P(value)}), Fresh(sql, {P(value)}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SqlWherePlanChangeTest,
    ::testing::Values(IndexChange{"DropIndexOtherProcess", "DROP INDEX T.ByK", true},
                      IndexChange{"DropIndexThisProcess", "DROP INDEX T.ByK", false},
                      IndexChange{"AddIndexOtherProcess", "CREATE INDEX ByKV ON T (K, V)", true},
                      IndexChange{"AddIndexThisProcess", "CREATE INDEX ByKV ON T (K, V)", false},
                      IndexChange{"RestructureOtherProcess", "ALTER TABLE T ADD W INTEGER", true},
                      IndexChange{"RestructureThisProcess", "ALTER TABLE T DROP V", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A temporary index needs no exclusive use: another cursor of this process adds one on K while
// the statement holds the table, which changes the table's index definitions under the kept
// filter; the same statement prepared with another text plans for its own column.
TEST_F(SqlWherePlanTest, ATemporaryIndexOrANewTextIsPlannedAnew) {
  const std::string sql = "SELECT Id FROM T WHERE K >= ? ORDER BY Id";
  TQueryStatement prepared(*directory);
  prepared.Prepare(sql);
  ASSERT_EQ(RunPrepared(prepared, {P(99)}), Fresh(sql, {P(99)}));
  TDataCursor other(*directory);
  other.SetTableName("T");
  other.Open();
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, "Temporal");
  desc.FieldNumbers[0] = 2;
  desc.FieldNumbers[1] = 4;
  desc.FieldDescending[0] = 1;
  desc.Temporary = 1;
  other.AddIndex(desc);
  for (const std::int32_t value : {95, 0, 101, 50}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunPrepared(prepared, {P(value)}), Fresh(sql, {P(value)}));
  }
  const std::string byText = "SELECT Id FROM T WHERE S >= ? ORDER BY Id";
  prepared.Prepare(byText);
  for (const char* text : {"dani", "a", "zz"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RunPrepared(prepared, {P(std::string(text))}), Fresh(byText, {P(std::string(text))}));
  }
}

// Lookups by key on U: A and B the composite primary key, C a text with a unique index without
// case, D an integer with a unique index (one NULL), E a text with a unique descending index,
// F an integer with an index of its own (not unique); 200 rows, the one with D = 30 deleted.
class SqlKeyLookupTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    sqltest::UseShortLockWaits(*session);
    CreateTable("U",
                {sqltest::Int("A"), sqltest::Int("B"), sqltest::Text("C", 8), sqltest::Int("D"),
                 sqltest::Text("E", 8), sqltest::Int("F")},
                {1, 2});
    Run("CREATE UNIQUE NOCASE INDEX ByC ON U (C)");
    Run("CREATE UNIQUE INDEX ByD ON U (D)");
    Run("CREATE UNIQUE DESC INDEX ByE ON U (E)");
    Run("CREATE INDEX ByF ON U (F)");
    TQueryStatement insert(*directory);
    insert.Prepare("INSERT INTO U VALUES (?, ?, ?, ?, ?, ?)");
    for (std::int32_t i = 0; i < 200; ++i) {
      char c[16];
      char e[16];
      std::snprintf(c, sizeof c, "%s%03d", i % 2 == 0 ? "c" : "C", i);
      std::snprintf(e, sizeof e, "e%03d", i);
      RunPrepared(insert, {P(i / 10), P(i % 10), P(std::string(c)),
                           i == 7 ? PNull(fldInteger) : P(i * 3), P(std::string(e)), P(i % 7)});
    }
    Run("DELETE FROM U WHERE D = 30");
  }

  // The rows of a run of Statement, or the error it ends with.
  static Rows RowsOrError(TQueryStatement& statement, const std::vector<Param>& params) {
    try {
      return RunPrepared(statement, params);
    } catch (const EQUENTOEngineError& error) {
      return {"error " + std::to_string(error.ErrorCode) + ": " + error.ExtraText};
    }
  }
  Rows Fresh(const std::string& sql, const std::vector<Param>& params) {
    TQueryStatement fresh(*directory);
    fresh.Prepare(sql);
    return RowsOrError(fresh, params);
  }

  // Runs Sql in a statement of a session of its own (another process when OtherProcess).
  void RunElsewhere(const std::string& sql, bool otherProcess) {
    const auto apply = [&](TDataDirectory& target) {
      TQueryStatement statement(target);
      statement.Prepare(sql);
      statement.Execute(0, nullptr, nullptr, false);
    };
    const auto inSession = [&](const char* privateName) {
      TDataSession other(false);
      sqltest::UseShortLockWaits(other);
      std::filesystem::create_directories(folder / privateName);
      other.SetPrivateDir(folder / privateName);
      apply(*other.OpenDirectory("Datos", folder.Path()));
    };
    if (!otherProcess) return inSession("session-private");
    test::ChildProcess child([&](test::ChildProcess&) {
      inSession("process-private");
      return 0;
    });
    EXPECT_EQ(child.Wait(), 0) << sql;
  }
};

TEST_F(SqlKeyLookupTest, PreparedLookupsGiveTheRowsOfAFreshPrepare) {
  const auto text = [](const char* value) { return P(std::string(value)); };
  // Each statement runs with a key that is there, the deleted one, one that is absent, NULL,
  // values of other types and back to a present key.
  const std::vector<PreparedCase> cases = {
      {"SELECT A, B, D FROM U WHERE D = ?",
       {{P(3)},
        {P(30)},
        {P(31)},
        {PNull(fldInteger)},
        {P(597)},
        {P(6.0)},
        {P(6.5)},
        {P(0)},
        {P(3)}}},
      {"SELECT A, B FROM U WHERE 30 = D OR D = ?", {{P(9)}, {P(30)}, {PNull(fldInteger)}}},
      // The primary key in full, and only its first field.
      {"SELECT A, B, D FROM U WHERE A = ? AND B = ?",
       {{P(3), P(4)}, {P(1), P(0)}, {P(50), P(1)}, {P(3), PNull(fldInteger)}, {P(19), P(9)}}},
      {"SELECT A, B FROM U WHERE A = ?", {{P(3)}, {P(1)}, {P(99)}, {PNull(fldInteger)}, {P(0)}}},
      {"SELECT A, B FROM U WHERE B = ? AND A = ?", {{P(4), P(3)}, {P(0), P(1)}, {P(9), P(19)}}},
      // Not unique: every matching row.
      {"SELECT A, B FROM U WHERE F = ?", {{P(3)}, {P(0)}, {P(7)}, {PNull(fldInteger)}, {P(6)}}},
      // A unique index without case does not answer a comparison with case.
      {"SELECT A, B FROM U WHERE C = ?",
       {{text("c004")},
        {text("C004")},
        {text("C005")},
        {text("c005")},
        {PNull(fldString)},
        {text("c01*")},
        {text("c004")}}},
      {"SELECT A, B FROM U WHERE UPPER(C) = ?", {{text("C005")}, {text("c005")}, {text("C010")}}},
      // A descending unique index; a "*" in a value is a character of it.
      {"SELECT A, B FROM U WHERE E = ?",
       {{text("e007")},
        {text("e0*")},
        {text("e010")},
        {text("e")},
        {PNull(fldString)},
        {text("e199")}}},
      {"SELECT A, B FROM U WHERE E LIKE 'e00%' AND D <> ?", {{P(3)}, {P(6)}, {PNull(fldInteger)}}},
      {"SELECT A, B FROM U WHERE E LIKE 'e0_1' OR D = ?", {{P(3)}, {P(33)}, {P(30)}}},
      // A written "*" makes a prefix match, whatever the parameter.
      {"SELECT A, B FROM U WHERE E = 'e01*' AND D <> ?", {{P(33)}, {P(36)}, {PNull(fldInteger)}}},
      {"SELECT A, B FROM U WHERE D = ? OR D = ?",
       {{P(3), P(6)}, {P(30), P(33)}, {PNull(fldInteger), P(9)}, {P(31), P(32)}}},
      {"SELECT A, B FROM U WHERE D IN (?, ?) AND F = ?",
       {{P(3), P(6), P(1)}, {P(3), P(6), P(2)}, {P(30), P(300), P(2)}}},
  };
  ExpectRunsAsFresh(*directory, cases, &RowsOrError);
}

// Another session or process changes, deletes and adds keys between two runs of a prepared
// lookup: each run sees the table as it is then.
TEST_F(SqlKeyLookupTest, KeysChangedElsewhereBetweenRunsAreSeen) {
  for (const bool otherProcess : {false, true}) {
    SCOPED_TRACE(otherProcess ? "other process" : "other session");
    for (const bool live : {false, true}) {
      SCOPED_TRACE(live ? "live" : "canned");
      const std::string sql = "SELECT A, B, D FROM U WHERE D = ?";
      TQueryStatement prepared(*directory);
      prepared.RequestLive = live;
      prepared.Prepare(sql);
      ASSERT_EQ(RunPrepared(prepared, {P(33)}), Rows{"1|1|33"});
      RunElsewhere("UPDATE U SET D = 100000 WHERE D = 33", otherProcess);
      EXPECT_EQ(RunPrepared(prepared, {P(33)}), Rows{});
      EXPECT_EQ(RunPrepared(prepared, {P(100000)}), Rows{"1|1|100000"});
      RunElsewhere("DELETE FROM U WHERE D = 100000", otherProcess);
      EXPECT_EQ(RunPrepared(prepared, {P(100000)}), Rows{});
      RunElsewhere("INSERT INTO U (A, B, C, D, E, F) VALUES (1, 1, 'x', 33, 'x', 0)", otherProcess);
      EXPECT_EQ(RunPrepared(prepared, {P(33)}), Rows{"1|1|33"});
      EXPECT_EQ(RunPrepared(prepared, {P(33)}), Fresh(sql, {P(33)}));
      // Back as it was for the next round.
      RunElsewhere("DELETE FROM U WHERE D = 33", otherProcess);
      RunElsewhere("INSERT INTO U VALUES (1, 1, 'c011', 33, 'e011', 4)", otherProcess);
    }
  }
}

}  // namespace
}  // namespace engine
