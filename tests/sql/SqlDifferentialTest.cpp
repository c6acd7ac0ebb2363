// The executor against SQLite: generated tables with NULLs, then a few hundred generated
// statements (single-table and joined SELECTs with random conditions, UPDATE, DELETE and
// INSERT ... SELECT; aggregates, GROUP BY, HAVING, DISTINCT, ORDER BY, TOP and UNION) run on
// both; the rows, or the tables after a change, must be equal. Grouped, DISTINCT and ordered
// results are compared in the order they come: grouping and DISTINCT give ascending keys with
// NULL first, as the peer's ORDER BY does.
//
// The peer's statement is written with this engine's rules where they differ by design:
//  - "=" and "<>" behave like IS and IS NOT (two NULLs are equal), also in joins;
//  - every other comparison, BETWEEN, IN and LIKE is false (never unknown) with a NULL, so NOT
//    of it is true: the peer wraps them in COALESCE(..., 0);
//  - a NULL string compares as the empty text under "<", ">", "<=", ">=" and BETWEEN;
//  - a NULL text concatenates as the empty text, and an empty text is stored as NULL;
//  - UPDATE SET a = x, b = a applies in order: the peer gets b = x;
//  - AVG over no values is 0, not NULL; COUNT is never NULL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "engine/storage/CursorFilters.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

struct Pair {
  std::string Ours;
  std::string Peer;
};

class SqlDifferentialTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &peer), SQLITE_OK);
    CreateTable("A", {Int("id"), Int("x"), Text("s", 8), Float("f")}, {1}, {{"ByX", {2}, false}});
    CreateTable("B", {Int("id"), Int("y"), Text("t", 8)}, {1}, {{"ByY", {2}, false}});
    PeerExec("CREATE TABLE A (id INTEGER PRIMARY KEY, x INTEGER, s TEXT, f REAL)");
    PeerExec("CREATE TABLE B (id INTEGER PRIMARY KEY, y INTEGER, t TEXT)");
    PeerExec("CREATE INDEX ByX ON A (x)");
    PeerExec("CREATE INDEX ByY ON B (y)");
    for (int id = 1; id <= 60; ++id) {
      Both("INSERT INTO A VALUES (" + std::to_string(id) + ", " + IntOrNull() + ", " +
           WordOrNull() + ", " + FloatOrNull() + ")");
    }
    for (int id = 1; id <= 20; ++id) {
      Both("INSERT INTO B VALUES (" + std::to_string(id) + ", " + IntOrNull() + ", " +
           WordOrNull() + ")");
    }
  }
  void TearDown() override {
    sqlite3_close(peer);
    ExecFixture::TearDown();
  }

  void PeerExec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(peer, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
  }
  void Both(const std::string& sql) {
    Run(sql);
    PeerExec(sql);
  }
  // Sorted unless InOrder: the rows as the peer gives them.
  Rows PeerRows(const std::string& sql, bool inOrder = false) {
    sqlite3_stmt* stmt = nullptr;
    Rows rows;
    if (sqlite3_prepare_v2(peer, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(peer);
      return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        std::string cell;
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_NULL:
            cell = "NULL";
            break;
          case SQLITE_INTEGER:
            cell = std::to_string(sqlite3_column_int64(stmt, i));
            break;
          case SQLITE_FLOAT: {
            char text[64];
            std::snprintf(text, sizeof text, "%.10g", sqlite3_column_double(stmt, i));
            cell = text;
            break;
          }
          default:
            cell = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            if (cell.empty()) cell = "NULL";
        }
        row += (i > 0 ? "|" : "") + cell;
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    if (!inOrder) std::sort(rows.begin(), rows.end());
    return rows;
  }
  Rows OurRows(const std::string& sql) {
    Rows rows = Select(sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  void ExpectSameTables(const std::string& after) {
    for (const char* table : {"A", "B"}) {
      const std::string sql = std::string("SELECT * FROM ") + table;
      EXPECT_EQ(OurRows(sql), PeerRows(sql)) << "table " << table << " after " << after;
    }
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string IntOrNull() { return Chance(15) ? "NULL" : std::to_string(Pick(10)); }
  std::string Word() {
    static const char* kWords[] = {"ab", "abc", "b", "ba", "cd", "c", "abd", "zz"};
    return std::string("'") + kWords[Pick(8)] + "'";
  }
  std::string WordOrNull() { return Chance(15) ? "NULL" : Word(); }
  std::string FloatOrNull() { return Chance(15) ? "NULL" : std::to_string(Pick(40) * 0.25); }

  // One condition on a column of table Alias (A: x, s, f; B: y, t).
  Pair Leaf(const std::string& alias) {
    const bool a = alias == "a" || alias == "A";
    const int kind = Pick(3);
    const std::string intColumn = alias + (a ? ".x" : ".y");
    const std::string textColumn = alias + (a ? ".s" : ".t");
    static const char* kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    if (kind == 0 || (!a && kind == 2)) {
      const std::string k = std::to_string(Pick(11) - 1);
      switch (Pick(5)) {
        case 0:
          return {intColumn + " IS NULL", intColumn + " IS NULL"};
        case 1:
          return {intColumn + " BETWEEN 2 AND " + k,
                  "COALESCE(" + intColumn + " BETWEEN 2 AND " + k + ", 0)"};
        case 2:
          return {intColumn + " IN (1, " + k + ", 7)",
                  "COALESCE(" + intColumn + " IN (1, " + k + ", 7), 0)"};
        default: {
          const std::string op = kOps[Pick(6)];
          if (op == "=") return {intColumn + " = " + k, intColumn + " IS " + k};
          if (op == "<>") return {intColumn + " <> " + k, intColumn + " IS NOT " + k};
          return {intColumn + " " + op + " " + k,
                  "COALESCE(" + intColumn + " " + op + " " + k + ", 0)"};
        }
      }
    }
    if (kind == 1) {
      const std::string w = Word();
      switch (Pick(4)) {
        case 0:
          return {textColumn + " IS NULL", textColumn + " IS NULL"};
        case 1: {
          const std::string prefix = w.substr(0, 2) + "%'";
          return {textColumn + " LIKE " + prefix,
                  "COALESCE(" + textColumn + " LIKE " + prefix + ", 0)"};
        }
        default: {
          const std::string op = kOps[Pick(6)];
          if (op == "=") return {textColumn + " = " + w, textColumn + " IS " + w};
          if (op == "<>") return {textColumn + " <> " + w, textColumn + " IS NOT " + w};
          return {textColumn + " " + op + " " + w,
                  "COALESCE(" + textColumn + ", '') " + op + " " + w};
        }
      }
    }
    const std::string k = std::to_string(Pick(20) * 0.5);
    const std::string op = kOps[2 + Pick(4)];
    return {alias + ".f " + op + " " + k, "COALESCE(" + alias + ".f " + op + " " + k + ", 0)"};
  }
  Pair Condition(const std::vector<std::string>& aliases, int depth) {
    if (depth == 0 || Chance(35)) return Leaf(aliases[Pick(static_cast<int>(aliases.size()))]);
    switch (Pick(3)) {
      case 0: {
        const Pair inner = Condition(aliases, depth - 1);
        return {"NOT (" + inner.Ours + ")", "NOT (" + inner.Peer + ")"};
      }
      default: {
        const std::string op = Pick(2) == 0 ? " AND " : " OR ";
        const Pair l = Condition(aliases, depth - 1);
        const Pair r = Condition(aliases, depth - 1);
        return {"(" + l.Ours + op + r.Ours + ")", "(" + l.Peer + op + r.Peer + ")"};
      }
    }
  }

  sqlite3* peer = nullptr;
  std::mt19937 rng{20261212};
};

TEST_F(SqlDifferentialTest, GeneratedStatementsGiveTheSameRows) {
  const std::vector<Pair> selects = {
      {"SELECT a.id, a.x, a.s, a.f FROM A a", "SELECT a.id, a.x, a.s, a.f FROM A a"},
      {"SELECT a.id, a.x + 1, a.s || 'z' FROM A a",
       "SELECT a.id, a.x + 1, COALESCE(a.s, '') || 'z' FROM A a"},
      {"SELECT a.id, b.id FROM A a, B b WHERE a.x = b.y",
       "SELECT a.id, b.id FROM A a, B b WHERE a.x IS b.y"},
      {"SELECT a.id, b.id FROM A a INNER JOIN B b ON b.y = a.x",
       "SELECT a.id, b.id FROM A a INNER JOIN B b ON b.y IS a.x"},
      {"SELECT a.id, b.id, b.t FROM A a LEFT OUTER JOIN B b ON a.x = b.y",
       "SELECT a.id, b.id, b.t FROM A a LEFT OUTER JOIN B b ON a.x IS b.y"},
      {"SELECT a.id, b.id FROM B b RIGHT OUTER JOIN A a ON b.y = a.x",
       "SELECT a.id, b.id FROM A a LEFT OUTER JOIN B b ON b.y IS a.x"},
      {"SELECT a.id, b.id FROM A a, B b WHERE (a.x = b.y OR a.s = b.t)",
       "SELECT a.id, b.id FROM A a, B b WHERE (a.x IS b.y OR a.s IS b.t)"},
      {"SELECT a.id, b.id, c.id FROM A a, B b, B c WHERE a.s = b.t AND c.y = a.x",
       "SELECT a.id, b.id, c.id FROM A a, B b, B c WHERE a.s IS b.t AND c.y IS a.x"},
  };
  int statements = 0;
  std::size_t compared = 0;
  for (int round = 0; round < 40; ++round) {
    for (const Pair& select : selects) {
      const bool joined = select.Ours.find(" b") != std::string::npos;
      const bool outer = select.Ours.find("OUTER") != std::string::npos;
      const std::vector<std::string> aliases =
          joined && !outer ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a"};
      const Pair where = Condition(aliases, 2);
      const std::string glue = select.Ours.find("WHERE") != std::string::npos ? " AND " : " WHERE ";
      const std::string ours = select.Ours + glue + where.Ours;
      const std::string peerSql = select.Peer + glue + where.Peer;
      const Rows rows = OurRows(ours);
      EXPECT_EQ(rows, PeerRows(peerSql)) << ours << "\n" << peerSql;
      compared += rows.size();
      ++statements;
    }
    // Data changes, then both tables compared.
    const Pair where = Condition({"A"}, 2);
    std::vector<Pair> changes = {
        {"UPDATE A SET x = x + 1 WHERE " + where.Ours,
         "UPDATE A SET x = x + 1 WHERE " + where.Peer},
        {"UPDATE A SET x = id, f = x WHERE " + where.Ours,
         "UPDATE A SET x = id, f = id WHERE " + where.Peer},
        {"UPDATE A SET s = s || 'q' WHERE " + where.Ours,
         "UPDATE A SET s = substr(COALESCE(s, '') || 'q', 1, 8) WHERE " + where.Peer},
        {"INSERT INTO A SELECT id + " + std::to_string(1000 * (round + 1)) +
             ", x, s, f FROM A WHERE id < 60 AND " + where.Ours,
         "INSERT INTO A SELECT id + " + std::to_string(1000 * (round + 1)) +
             ", x, s, f FROM A WHERE id < 60 AND " + where.Peer},
        {"DELETE FROM A WHERE id > 1000 AND " + where.Ours,
         "DELETE FROM A WHERE id > 1000 AND " + where.Peer},
    };
    const Pair& change = changes[static_cast<std::size_t>(round) % changes.size()];
    Run(change.Ours);
    PeerExec(change.Peer);
    EXPECT_EQ(statement->RowsAffected, sqlite3_changes(peer)) << change.Ours;
    ExpectSameTables(change.Ours);
    ++statements;
  }
  EXPECT_GE(statements, 360);
  // The conditions select something: the comparison is not one of empty results.
  EXPECT_GT(compared, 5000u);
}

// Run with the session's record buffers as they come, and with so few that grouping and
// DISTINCT outgrow the groups held in memory and the result sorts cut runs.
class SqlGroupingDifferentialTest : public SqlDifferentialTest,
                                    public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SqlGroupingDifferentialTest, GroupingDistinctOrderAndUnionGiveTheSameRows) {
  session->RecordBufferCount = GetParam();
  // {ours, peer, compared in order}; %W stands for a WHERE condition on A, %V for one on B.
  struct Shape {
    std::string Ours;
    std::string Peer;
    bool InOrder;
  };
  const std::vector<Shape> shapes = {
      {"SELECT a.x, COUNT(*), SUM(a.f), MIN(a.f), MAX(a.id), COUNT(a.s) FROM A a WHERE %W "
       "GROUP BY a.x",
       "SELECT a.x, COUNT(*), SUM(a.f), MIN(a.f), MAX(a.id), COUNT(a.s) FROM A a WHERE %W "
       "GROUP BY a.x ORDER BY a.x",
       true},
      {"SELECT a.s, AVG(a.x), SUM(a.x), RUNSUM(a.id) FROM A a WHERE %W GROUP BY a.s",
       "SELECT s, COALESCE(av, 0), sm, SUM(si) OVER (ORDER BY s ROWS UNBOUNDED PRECEDING) FROM "
       "(SELECT a.s AS s, AVG(a.x) AS av, SUM(a.x) AS sm, SUM(a.id) AS si FROM A a WHERE %W "
       "GROUP BY a.s) ORDER BY s",
       true},
      {"SELECT a.x, SUM(a.id), COUNT(a.id) FROM A a WHERE %W GROUP BY a.x "
       "HAVING SUM(a.id) > 90 OR COUNT(a.id) = 1",
       "SELECT a.x, SUM(a.id), COUNT(a.id) FROM A a WHERE %W GROUP BY a.x "
       "HAVING SUM(a.id) > 90 OR COUNT(a.id) = 1 ORDER BY a.x",
       true},
      {"SELECT a.x, SUM(a.id) FROM A a WHERE %W GROUP BY a.x ORDER BY 2 DESC, 1",
       "SELECT a.x, SUM(a.id) FROM A a WHERE %W GROUP BY a.x ORDER BY 2 DESC, 1", true},
      {"SELECT COUNT(*), COUNT(a.x), SUM(a.x), MAX(a.f) FROM A a WHERE %W",
       "SELECT COUNT(*), COUNT(a.x), SUM(a.x), MAX(a.f) FROM A a WHERE %W", true},
      {"SELECT DISTINCT a.x, a.s FROM A a WHERE %W",
       "SELECT DISTINCT a.x, a.s FROM A a WHERE %W ORDER BY 1, 2", true},
      {"SELECT DISTINCT a.s FROM A a WHERE %W ORDER BY a.s DESC",
       "SELECT DISTINCT a.s FROM A a WHERE %W ORDER BY a.s DESC", true},
      {"SELECT a.id, a.x, a.s FROM A a WHERE %W ORDER BY a.x DESC, a.s, a.id",
       "SELECT a.id, a.x, a.s FROM A a WHERE %W ORDER BY a.x DESC, a.s, a.id", true},
      {"SELECT a.id, a.f FROM A a WHERE %W ORDER BY a.f, a.id TOP 7",
       "SELECT a.id, a.f FROM A a WHERE %W ORDER BY a.f, a.id LIMIT 7", true},
      {"SELECT a.x, a.s FROM A a WHERE %W UNION SELECT b.y, b.t FROM B b WHERE %V",
       "SELECT a.x, a.s FROM A a WHERE %W UNION SELECT b.y, b.t FROM B b WHERE %V", false},
      {"SELECT a.x, a.s FROM A a WHERE %W UNION ALL SELECT b.y, b.t FROM B b WHERE %V",
       "SELECT a.x, a.s FROM A a WHERE %W UNION ALL SELECT b.y, b.t FROM B b WHERE %V", false},
      // A joined last part is canned: its rows go straight into the first part's table.
      {"SELECT a.x, a.s FROM A a WHERE %W UNION SELECT b.y, b.t FROM B b, A c WHERE b.id = c.id "
       "AND %V",
       "SELECT a.x, a.s FROM A a WHERE %W UNION SELECT b.y, b.t FROM B b, A c WHERE b.id = c.id "
       "AND %V",
       false},
      {"SELECT a.x, a.s FROM A a WHERE %W UNION ALL SELECT b.y, b.t FROM B b, A c "
       "WHERE b.id = c.id AND %V",
       "SELECT a.x, a.s FROM A a WHERE %W UNION ALL SELECT b.y, b.t FROM B b, A c "
       "WHERE b.id = c.id AND %V",
       false},
      {"SELECT a.x FROM A a WHERE %W UNION SELECT b.y FROM B b WHERE %V ORDER BY 1 DESC",
       "SELECT a.x FROM A a WHERE %W UNION SELECT b.y FROM B b WHERE %V ORDER BY 1 DESC", true},
      {"SELECT a.x, COUNT(*), SUM(b.id) FROM A a, B b WHERE a.x = b.y AND %W GROUP BY a.x",
       "SELECT a.x, COUNT(*), SUM(b.id) FROM A a, B b WHERE a.x IS b.y AND %W GROUP BY a.x "
       "ORDER BY a.x",
       true},
  };
  auto fill = [](std::string text, const Pair& a, const Pair& b, bool ours) {
    for (const auto& [mark, pair] : {std::pair{"%W", &a}, std::pair{"%V", &b}}) {
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, 2, ours ? pair->Ours : pair->Peer);
      }
    }
    return text;
  };
  std::size_t compared = 0;
  for (int round = 0; round < 12; ++round) {
    for (const Shape& shape : shapes) {
      const Pair a = Condition({"a"}, 2);
      const Pair b = Condition({"b"}, 1);
      const std::string ours = fill(shape.Ours, a, b, true);
      const std::string peerSql = fill(shape.Peer, a, b, false);
      const Rows rows = shape.InOrder ? Select(ours) : OurRows(ours);
      EXPECT_EQ(rows, PeerRows(peerSql, shape.InOrder)) << ours << "\n" << peerSql;
      compared += rows.size();
    }
  }
  EXPECT_GT(compared, 1000u);
}

INSTANTIATE_TEST_SUITE_P(RecordBuffers, SqlGroupingDifferentialTest, ::testing::Values(8192, 3));

// Table C has a composite primary key (k1, k2); conditions on its key fields, with constants and
// with "?" markers, run canned and live (then live again with other values) against the peer.
class SqlKeyedDifferentialTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    CreateTable("C", {Int("k1"), Text("k2", 8), Int("v")}, {1, 2});
    PeerExec("CREATE TABLE C (k1 INTEGER, k2 TEXT, v INTEGER, PRIMARY KEY (k1, k2))");
    static const char* kWords[] = {"ab", "abc", "b", "ba", "cd", "c", "abd", "zz"};
    for (int k1 = 0; k1 < 15; ++k1) {
      for (const char* word : kWords) {
        if (Chance(25)) continue;
        Both("INSERT INTO C VALUES (" + std::to_string(k1) + ", '" + word + "', " + IntOrNull() +
             ")");
      }
    }
  }

  // A condition with its markers' values (ours) and the same condition with the values written
  // in (the peer).
  struct Keyed {
    std::string Ours;
    std::string Peer;
    std::vector<Param> Params;
  };
  // An integer key value, as a constant or as a marker.
  void Value(Keyed& c, int value, bool marker) {
    c.Ours += marker ? "?" : std::to_string(value);
    c.Peer += std::to_string(value);
    if (marker) c.Params.push_back(P(value));
  }
  void Word(Keyed& c, const std::string& word, bool marker) {
    c.Ours += marker ? "?" : "'" + word + "'";
    c.Peer += "'" + word + "'";
    if (marker) c.Params.push_back(P(word));
  }
  Keyed KeyLeaf() {
    static const char* kWords[] = {"ab", "abc", "b", "ba", "cd", "c", "abd", "zz", "q"};
    Keyed c;
    const bool marker = Chance(50);
    const int k = Pick(17) - 1;
    const std::string w = kWords[Pick(9)];
    switch (Pick(6)) {
      case 0:
        c.Ours = c.Peer = "k1 = ";
        Value(c, k, marker);
        break;
      case 1:
        c.Ours = c.Peer = "(k1 = ";
        Value(c, k, marker);
        c.Ours += " AND k2 = ";
        c.Peer += " AND k2 = ";
        Word(c, w, Chance(50));
        c.Ours += ")";
        c.Peer += ")";
        break;
      case 2:
        c.Ours = c.Peer = "k1 BETWEEN ";
        Value(c, k, marker);
        c.Ours += " AND ";
        c.Peer += " AND ";
        Value(c, k + Pick(4), marker);
        break;
      case 3: {
        static const char* kOps[] = {"<", ">", "<=", ">=", "<>"};
        const std::string op = kOps[Pick(5)];
        c.Ours = c.Peer = "k1 " + op + " ";
        Value(c, k, marker);
        break;
      }
      case 4:
        c.Ours = c.Peer = "k2 = ";
        Word(c, w, marker);
        break;
      default: {
        const std::string v = std::to_string(Pick(10));
        c.Ours = "v = " + v;
        c.Peer = "v IS " + v;
      }
    }
    return c;
  }
  Keyed KeyCondition(int depth) {
    if (depth == 0 || Chance(40)) return KeyLeaf();
    if (Chance(20)) {
      Keyed inner = KeyCondition(depth - 1);
      return {"NOT (" + inner.Ours + ")", "NOT (" + inner.Peer + ")", inner.Params};
    }
    const std::string op = Chance(60) ? " AND " : " OR ";
    Keyed l = KeyCondition(depth - 1);
    Keyed r = KeyCondition(depth - 1);
    l.Params.insert(l.Params.end(), r.Params.begin(), r.Params.end());
    return {"(" + l.Ours + op + r.Ours + ")", "(" + l.Peer + op + r.Peer + ")", l.Params};
  }
  static Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(SqlKeyedDifferentialTest, KeyConditionsGiveTheSameRowsCannedAndLive) {
  std::size_t compared = 0;
  for (int round = 0; round < 150; ++round) {
    const Keyed where = KeyCondition(2);
    const std::string columns = Chance(50) ? "*" : "v, k2";
    const std::string ours = "SELECT " + columns + " FROM C WHERE " + where.Ours;
    const std::string peerColumns = columns == "*" ? "k1, k2, v" : "v, k2";
    const Rows expected = PeerRows("SELECT " + peerColumns + " FROM C WHERE " + where.Peer);
    for (const bool live : {false, true}) {
      TDataCursor* cursor = Run(ours, where.Params, live);
      ASSERT_NE(cursor, nullptr) << ours;
      EXPECT_EQ(statement->ResultIsLive, live) << ours;
      EXPECT_EQ(Sorted(RowsOf(*cursor)), expected) << ours << (live ? " (live)" : "");
    }
    compared += expected.size();
    // The prepared statement run again with every marker's value shifted.
    if (where.Params.empty()) continue;
    const Keyed again = [&] {
      Keyed c;
      c.Ours = where.Ours;
      std::string peer;
      std::size_t next = 0;
      for (char ch : where.Ours) {
        if (ch != '?') {
          peer += ch;
          continue;
        }
        const Param& p = where.Params[next++];
        if (p.Type == fldInteger) {
          std::int32_t value = 0;
          std::memcpy(&value, p.Bytes.data(), 4);
          c.Params.push_back(P(value + 3));
          peer += std::to_string(value + 3);
        } else {
          const std::string word(reinterpret_cast<const char*>(p.Bytes.data()));
          c.Params.push_back(P(word == "ab" ? std::string("abc") : std::string("ab")));
          peer += word == "ab" ? "'abc'" : "'ab'";
        }
      }
      // The peer's "=" on v is IS, as in KeyLeaf.
      for (std::size_t at = peer.find("v = "); at != std::string::npos; at = peer.find("v = ", at))
        peer.replace(at, 4, "v IS ");
      c.Peer = peer;
      return c;
    }();
    TDataCursor* cursor = Execute(again.Params);
    ASSERT_NE(cursor, nullptr) << ours;
    EXPECT_EQ(Sorted(RowsOf(*cursor)),
              PeerRows("SELECT " + peerColumns + " FROM C WHERE " + again.Peer))
        << ours << " (live, run again)";
  }
  // The conditions select something: the comparison is not one of empty results.
  EXPECT_GT(compared, 1000u);
}

// Equalities and ranges on the leading key fields are answered from the key index: the cursor
// reads no record one by one, or only those the key's run leaves for a further condition.
TEST_F(SqlKeyedDifferentialTest, KeyConditionsAreServedByTheIndex) {
  struct Case {
    std::string Sql;
    std::vector<Param> Params;
    std::uint64_t MaxRecordsRead;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM C WHERE k1 = 4", {}, 0},
      {"SELECT * FROM C WHERE k1 = ?", {P(4)}, 0},
      {"SELECT v FROM C WHERE k1 BETWEEN ? AND ?", {P(3), P(5)}, 0},
      {"SELECT v FROM C WHERE k1 > 12", {}, 0},
      // The key's run on k1 leaves at most eight records for k2.
      {"SELECT * FROM C WHERE k1 = 4 AND k2 = 'abc'", {}, 8},
      {"SELECT * FROM C WHERE k2 = ? AND k1 = ?", {P(std::string("abc")), P(4)}, 8},
  };
  for (const Case& c : cases) {
    for (const bool live : {false, true}) {
      Run(c.Sql, c.Params, live);
      TDataCursor& source = *statement->MainQuery->SourceTables.front()->Cursor;
      EXPECT_LE(source.Filters().RecordsRead, c.MaxRecordsRead) << c.Sql << (live ? " (live)" : "");
    }
  }
}

// A live result whose key condition reads a column it does not show follows later changes of the
// table: rows that come to pass appear, rows that stop passing leave.
TEST_F(SqlKeyedDifferentialTest, ALiveKeyedResultFollowsChangesOfTheTable) {
  TDataCursor* cursor = Run("SELECT k2, v FROM C WHERE k1 = ?", {P(4)}, true);
  ASSERT_TRUE(statement->ResultIsLive);
  const std::string peerSql = "SELECT k2, v FROM C WHERE k1 = 4";
  EXPECT_EQ(Sorted(RowsOf(*cursor)), PeerRows(peerSql));
  for (const char* change :
       {"UPDATE C SET k1 = 4, k2 = k2 || 'x' WHERE k1 = 5", "DELETE FROM C WHERE k2 = 'ab'",
        "INSERT INTO C VALUES (4, 'q', 1)", "UPDATE C SET k1 = k1 + 40"}) {
    TQueryStatement other(*directory);
    other.Prepare(change);
    other.Execute(0, nullptr, nullptr, false);
    PeerExec(change);
    cursor->Refresh();
    EXPECT_EQ(Sorted(RowsOf(*cursor)), PeerRows(peerSql)) << change;
  }
}

}  // namespace
}  // namespace engine
