// Lookups by key: a prepared SELECT whose WHERE is one equality on the primary key is answered by
// seeking the key and reading its record, and the rows it returns are kept while the table stays
// unchanged. Each lookup must give the rows the general way gives (the same WHERE with a
// condition that keeps it off that path beside it), whatever the parameter's value and type, and
// never a row that a write of this session or another one has changed or removed since. (A change
// by another process: SqlLookupProcessTest, whose lookups by Id take this path.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DataQuery.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using sqltest::ExecFixture;
using sqltest::P;
using sqltest::Param;
using sqltest::PNull;
using sqltest::RowsOf;

using Rows = std::vector<std::string>;

class KeyLookupTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    Run("CREATE TABLE T (Id INTEGER, K INTEGER, Nombre CHAR(12), Activo BOOLEAN, Precio FLOAT, "
        "PRIMARY KEY (Id))");
    Run("CREATE INDEX T_K ON T (K)");
    for (int id = 1; id <= 5; ++id) {
      const std::string n = std::to_string(id);
      Run("INSERT INTO T VALUES (" + n + ", " + std::to_string(id * 10) + ", 'fila " + n + "', " +
          (id % 2 == 0 ? "TRUE" : "FALSE") + ", " + n + ".5)");
    }
    statement.reset();
  }
  void TearDown() override {
    lookup.reset();
    general.reset();
    ExecFixture::TearDown();
  }

  std::unique_ptr<TQueryStatement> Prepared(const std::string& sql) {
    auto prepared = std::make_unique<TQueryStatement>(*directory);
    prepared->Prepare(sql);
    return prepared;
  }
  static Rows RowsWith(TQueryStatement& prepared, const std::vector<Param>& params) {
    TDataCursor* cursor = sqltest::ExecuteWithParams(prepared, params);
    return cursor == nullptr ? Rows{} : RowsOf(*cursor);
  }
  // The rows, or the error that refuses the value.
  static Rows OutcomeWith(TQueryStatement& prepared, const std::vector<Param>& params) {
    try {
      return RowsWith(prepared, params);
    } catch (const EQUENTOEngineError& error) {
      return {"error " + std::to_string(error.ErrorCode)};
    }
  }
  // Runs statements through Other, a second session on the same folder (tables and caches of
  // its own, as another process has).
  std::function<void(const std::string&)> InOtherSession(TDataSession& other) {
    sqltest::UseShortLockWaits(other);
    std::filesystem::create_directories(folder / "other-private");
    other.SetPrivateDir(folder / "other-private");
    TDataDirectory* dir = other.OpenDirectory("Datos", folder.Path());
    return [dir](const std::string& sql) {
      TQueryStatement changes(*dir);
      changes.Prepare(sql);
      changes.Execute(0, nullptr, nullptr, false);
    };
  }
  Rows Lookup(const Param& key) { return RowsWith(*lookup, {key}); }
  std::uint64_t Lookups() const { return lookup->MainQuery->KeyLookups; }
  std::uint64_t Hits() const { return lookup->MainQuery->KeyLookupHits; }

  std::unique_ptr<TQueryStatement> lookup;
  std::unique_ptr<TQueryStatement> general;
};

TEST_F(KeyLookupTest, GivesTheRowsOfTheGeneralWayForEveryParameter) {
  // Columns in another order than the table's, a boolean (stored through the field layer) among
  // them.
  const std::string select = "SELECT Nombre, Id, Activo, Precio FROM T WHERE Id = ?";
  lookup = Prepared(select);
  general = Prepared(select + " AND 1 = 1");
  const std::vector<Param> keys = {P(3),  P(9), P(3), P(2.0), P(2.5), P("4"), PNull(fldInteger),
                                   P(-1), P(5), P(1), P(9),   P(3)};
  int at = 0;
  for (const Param& key : keys) {
    EXPECT_EQ(OutcomeWith(*lookup, {key}), OutcomeWith(*general, {key})) << "key " << at;
    ++at;
  }
  EXPECT_EQ(Lookup(P(4)), Rows{"fila 4|4|TRUE|4.5"});
  EXPECT_EQ(general->MainQuery->KeyLookups, 0u);
  // A NULL or a fraction cannot be a key: those went the general way, and a text is refused as
  // the general way refuses it.
  EXPECT_GE(Lookups(), keys.size() - 3);
  // The repeated keys (3, 3, 9) came from the cache.
  EXPECT_GE(Hits(), 3u);

  // The key written in the statement, on either side.
  for (const char* where : {"Id = 2", "2 = Id"}) {
    lookup = Prepared(std::string("SELECT Id, K FROM T WHERE ") + where);
    EXPECT_EQ(RowsWith(*lookup, {}), Rows{"2|20"}) << where;
    EXPECT_EQ(RowsWith(*lookup, {}), Rows{"2|20"}) << where;
    EXPECT_EQ(Lookups(), 2u) << where;
  }
}

TEST_F(KeyLookupTest, OwnWritesAreSeenAtTheNextLookup) {
  lookup = Prepared("SELECT * FROM T WHERE Id = ?");
  ASSERT_EQ(Lookup(P(2)), Rows{"2|20|fila 2|TRUE|2.5"});
  ASSERT_EQ(Lookup(P(7)), Rows{});
  ASSERT_EQ(Lookup(P(2)), Rows{"2|20|fila 2|TRUE|2.5"});
  const std::uint64_t hits = Hits();
  EXPECT_GE(hits, 1u);

  struct Step {
    const char* Sql;
    std::int32_t Key;
    Rows Expected;
  };
  const Step steps[] = {
      {"UPDATE T SET Nombre = 'dos' WHERE Id = 2", 2, {"2|20|dos|TRUE|2.5"}},
      {"INSERT INTO T VALUES (7, 70, 'siete', FALSE, 7.5)", 7, {"7|70|siete|FALSE|7.5"}},
      {"DELETE FROM T WHERE Id = 2", 2, {}},
      {"UPDATE T SET Id = 2 WHERE Id = 7", 2, {"2|70|siete|FALSE|7.5"}},
      {"UPDATE T SET K = 71 WHERE Id = 2", 2, {"2|71|siete|FALSE|7.5"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Sql);
    Run(step.Sql);
    EXPECT_EQ(Lookup(P(step.Key)), step.Expected);
    EXPECT_EQ(Hits(), hits);
  }
  EXPECT_EQ(Lookup(P(7)), Rows{});

  // Inside a transaction the change is seen before the commit, and a rollback gives the row back.
  Run("START TRANSACTION");
  Run("UPDATE T SET Nombre = 'en curso' WHERE Id = 4");
  EXPECT_EQ(Lookup(P(4)), Rows{"4|40|en curso|TRUE|4.5"});
  EXPECT_EQ(Lookup(P(4)), Rows{"4|40|en curso|TRUE|4.5"});
  Run("DELETE FROM T WHERE Id = 5");
  EXPECT_EQ(Lookup(P(5)), Rows{});
  Run("ROLLBACK");
  EXPECT_EQ(Lookup(P(4)), Rows{"4|40|fila 4|TRUE|4.5"});
  EXPECT_EQ(Lookup(P(5)), Rows{"5|50|fila 5|FALSE|5.5"});
  EXPECT_GT(Lookups(), 0u);
}

TEST_F(KeyLookupTest, AnotherSessionsChangesAreSeen) {
  lookup = Prepared("SELECT Id, Nombre FROM T WHERE Id = ?");
  for (std::int32_t id = 1; id <= 6; ++id) Lookup(P(id));
  ASSERT_EQ(Lookup(P(3)), Rows{"3|fila 3"});
  ASSERT_EQ(Lookup(P(6)), Rows{});
  ASSERT_GE(Hits(), 2u);

  TDataSession other(false);
  const auto runOther = InOtherSession(other);
  runOther("UPDATE T SET Nombre = 'otra' WHERE Id = 3");
  EXPECT_EQ(Lookup(P(3)), Rows{"3|otra"});
  runOther("DELETE FROM T WHERE Id = 1");
  EXPECT_EQ(Lookup(P(1)), Rows{});
  runOther("INSERT INTO T VALUES (6, 60, 'seis', TRUE, 6.5)");
  EXPECT_EQ(Lookup(P(6)), Rows{"6|seis"});
  // Unchanged since: the same rows again.
  EXPECT_EQ(Lookup(P(3)), Rows{"3|otra"});
  EXPECT_EQ(Lookup(P(1)), Rows{});
}

TEST_F(KeyLookupTest, KeysInRecordOrderReadInRunsAndSeeEveryChange) {
  // Keys looked up in the order of their records (every one, or one in two) read the records
  // after each one with it; a change by this session or another one to a record of that run is
  // seen by the next lookup.
  for (int id = 6; id <= 60; ++id) {
    const std::string n = std::to_string(id);
    Run("INSERT INTO T VALUES (" + n + ", " + n + "0, 'fila " + n + "', TRUE, 1.5)");
  }
  TDataSession other(false);
  const auto runOther = InOtherSession(other);
  // Before the first lookup of a key from the one named on, a change to a record further on.
  std::map<std::int32_t, std::function<void()>> changes = {
      {10, [&] { Run("UPDATE T SET Nombre = 'propia' WHERE Id = 12"); }},
      {20, [&] { runOther("UPDATE T SET Nombre = 'otra' WHERE Id = 23"); }},
      {30, [&] { runOther("DELETE FROM T WHERE Id = 32"); }},
      {40, [&] { Run("DELETE FROM T WHERE Id = 41"); }},
      {50, [&] { runOther("UPDATE T SET Id = 99 WHERE Id = 53"); }},
  };
  lookup = Prepared("SELECT Id, Nombre FROM T WHERE Id = ?");
  for (std::int32_t id = 1; id <= 60; id += id % 3 == 0 ? 2 : 1) {
    if (!changes.empty() && changes.begin()->first <= id) {
      changes.begin()->second();
      changes.erase(changes.begin());
    }
    Rows expected = {std::to_string(id) + "|fila " + std::to_string(id)};
    if (id == 12) expected = {"12|propia"};
    if (id == 23) expected = {"23|otra"};
    if (id == 32 || id == 41 || id == 53) expected = {};
    EXPECT_EQ(Lookup(P(id)), expected) << "key " << id;
  }
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(Lookup(P(99)), Rows{"99|fila 53"});
  EXPECT_EQ(Hits(), 0u);
}

TEST_F(KeyLookupTest, ACacheFarSmallerThanTheKeysStartsOverAndStaysRight) {
  session->RecordBufferBytes = 200;
  lookup = Prepared("SELECT Nombre FROM T WHERE Id = ?");
  for (int round = 0; round < 3; ++round) {
    for (std::int32_t id = 0; id <= 6; ++id) {
      const Rows expected = id >= 1 && id <= 5 ? Rows{"fila " + std::to_string(id)} : Rows{};
      EXPECT_EQ(Lookup(P(id)), expected) << "round " << round << " key " << id;
    }
  }
  EXPECT_EQ(Lookups(), 21u);
  // Entries that took the memory of those the cache let go are found under their new keys.
  const std::uint64_t hits = Hits();
  for (const std::int32_t id : {4, 4, 0, 0}) {
    const Rows expected = id == 4 ? Rows{"fila 4"} : Rows{};
    EXPECT_EQ(Lookup(P(id)), expected) << "key " << id;
  }
  EXPECT_EQ(Hits(), hits + 2);
}

// Hundreds of kept rows, under text keys of every length up to the field's (ending inside a word
// and past one) and most of them missing from the table: the cache grows several times on the
// way, and each key repeated gives its own row back from it.
TEST_F(KeyLookupTest, EveryKeptKeyIsFoundAgainAsTheCacheGrows) {
  session->RecordBufferBytes = 1 << 20;
  Run("CREATE TABLE C (Codigo CHAR(20), V INTEGER, PRIMARY KEY (Codigo))");
  const auto code = [](int i) { return "k" + std::string(i % 12, 'x') + std::to_string(i); };
  for (int i = 0; i < 100; ++i) {
    Run("INSERT INTO C VALUES ('" + code(i) + "', " + std::to_string(i) + ")");
  }
  lookup = Prepared("SELECT V FROM C WHERE Codigo = ?");
  const auto expected = [](int i) { return i < 100 ? Rows{std::to_string(i)} : Rows{}; };
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Lookup(P(code(i))), expected(i)) << code(i);
  }
  EXPECT_EQ(Hits(), 0u);
  for (int i = 299; i >= 0; --i) {
    ASSERT_EQ(Lookup(P(code(i))), expected(i)) << code(i);
  }
  EXPECT_EQ(Lookups(), 600u);
  EXPECT_EQ(Hits(), 300u);
}

TEST_F(KeyLookupTest, TextKeysCompareAsTheGeneralWay) {
  Run("CREATE TABLE C (Codigo CHAR(8), V INTEGER, PRIMARY KEY (Codigo))");
  Run("INSERT INTO C VALUES ('abc', 1)");
  Run("INSERT INTO C VALUES ('ABD', 2)");
  Run("INSERT INTO C VALUES ('a b', 3)");
  lookup = Prepared("SELECT V FROM C WHERE Codigo = ?");
  general = Prepared("SELECT V FROM C WHERE Codigo = ? AND 1 = 1");
  for (const char* key : {"abc", "ABC", "abc ", "abd", "ABD", "a b", "a", "abc*", ""}) {
    EXPECT_EQ(Lookup(P(std::string(key))), RowsWith(*general, {P(std::string(key))}))
        << "'" << key << "'";
  }
  EXPECT_EQ(Lookup(P(std::string("ABD"))), Rows{"2"});
}

// Keys of several fields (a pair of exchanges, a project and a code): equalities on every field
// of the primary key, in any order, are looked up as one key and give the rows of the general way
// for every value (NULLs, fractions, values out of the field's range, texts in other case or too
// long); a part of the key goes the general way.
TEST_F(KeyLookupTest, CompositeKeysAreLookedUpAsOneKey) {
  Run("CREATE TABLE D (A INTEGER, B SMALLINT, C CHAR(4), V CHAR(4), PRIMARY KEY (A, B, C))");
  for (const char* values : {"(1, 1, 'x', 'uux')", "(1, 2, 'x', 'udx')", "(1, 2, 'X', 'udX')",
                             "(2, 1, 'x', 'dux')", "(2, 1, '', 'du')", "(-3, 0, 'x', 'mtx')"}) {
    Run(std::string("INSERT INTO D VALUES ") + values);
  }
  const std::vector<std::vector<Param>> keys = {
      {P(1), P(2), P(std::string("x"))},   {P(1), P(2), P(std::string("X"))},
      {P(1), P(2), P(std::string("x"))},   {P(2.0), P(1), P(std::string("x"))},
      {P(2.5), P(1), P(std::string("x"))}, {P(1), P(70000), P(std::string("x"))},
      {P(1), P(2.0), P(std::string("X"))}, {PNull(fldInteger), P(2), P(std::string("x"))},
      {P(1), P(2), PNull(fldString)},      {P(2), P(1), P(std::string(""))},
      {P(1), P(2), P(std::string("xx"))},  {P(1), P(2), P(std::string("toolong"))},
      {P(-3), P(0), P(std::string("x"))},  {P(std::string("1")), P(2), P(std::string("x"))},
      {P(1), P(1), P(std::string("x"))},   {P(9), P(9), P(std::string("x"))},
  };
  for (const char* where : {"A = ? AND B = ? AND C = ?", "C = ? AND (A = ? AND B = ?)"}) {
    const bool textFirst = where[0] == 'C';
    lookup = Prepared(std::string("SELECT V, A FROM D WHERE ") + where);
    general = Prepared(std::string("SELECT V, A FROM D WHERE ") + where + " AND 1 = 1");
    int at = 0;
    for (std::vector<Param> key : keys) {
      if (textFirst) std::rotate(key.begin(), key.begin() + 2, key.end());
      EXPECT_EQ(OutcomeWith(*lookup, key), OutcomeWith(*general, key)) << where << " key " << at;
      ++at;
    }
    EXPECT_EQ(RowsWith(*lookup, textFirst ? std::vector<Param>{P(std::string("X")), P(1), P(2)}
                                          : std::vector<Param>{P(1), P(2), P(std::string("X"))}),
              Rows{"udX|1"});
    // The keys that can be keys were looked up, the repeated one from the cache.
    EXPECT_GE(Lookups(), 10u) << where;
    EXPECT_GE(Hits(), 1u) << where;
    EXPECT_EQ(general->MainQuery->KeyLookups, 0u) << where;
  }
  // A part of the key.
  lookup = Prepared("SELECT V FROM D WHERE A = ? AND B = ?");
  EXPECT_EQ(RowsWith(*lookup, {P(1), P(2)}), (Rows{"udx", "udX"}));
  EXPECT_EQ(RowsWith(*lookup, {P(2), P(1)}), (Rows{"dux", "du"}));
  EXPECT_EQ(Lookups(), 0u);
  // Another session's change to a row already looked up is seen.
  lookup = Prepared("SELECT V FROM D WHERE A = ? AND B = ? AND C = ?");
  EXPECT_EQ(RowsWith(*lookup, {P(2), P(1), P(std::string("x"))}), Rows{"dux"});
  TDataSession other(false);
  InOtherSession(other)("UPDATE D SET V = 'otro' WHERE A = 2 AND B = 1 AND C = 'x'");
  EXPECT_EQ(RowsWith(*lookup, {P(2), P(1), P(std::string("x"))}), Rows{"otro"});
  EXPECT_EQ(Lookups(), 2u);
}

}  // namespace
}  // namespace engine
