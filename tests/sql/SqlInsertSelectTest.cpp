// INSERT ... SELECT writes the same stored files whichever way a value reaches its field: a
// column whose stored type and size are the field's is copied from the source record, any other
// value is evaluated and converted. Two targets with the same history (rows appended and
// deleted, so the new rows reuse freed slots) take the same rows, one through plain columns and
// one through CAST(column AS its own type), which is always evaluated; their data, index and
// BLOB files must then be byte for byte the same (but for the time of the last header write).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/DataFile.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine::sqltest {
namespace {

// The bytes of a table file; in a data file the time of its last header write reads zero.
std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  constexpr std::size_t time = offsetof(TDataHeader, LastWriteTime);
  if (path.extension() == ".DAT" && bytes.size() >= time + sizeof(double)) {
    std::fill_n(bytes.begin() + time, sizeof(double), 0);
  }
  return bytes;
}

class InsertSelectFiles : public ExecFixture {
 protected:
  // The source: every stored type the copy takes, with NULLs, texts of the full size, and a
  // memo and a text that reach the target converted.
  void CreateSource() {
    Run("CREATE TABLE Src (K INTEGER, T VARCHAR(12), F FLOAT, D DATE, B BOOLEAN, S SMALLINT, "
        "N NUMERIC(10,2), L LARGEINT, TS TIMESTAMP, M MEMO, W VARCHAR(8), PRIMARY KEY (K))");
    const std::vector<std::string> rows = {
        "1, 'uno', 1.5, '2024-01-31', TRUE, 7, 12.25, 5000000000, '2024-01-31 10:20:30', "
        "'nota uno', '42'",
        "2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
        "3, 'doce letras.', -2.75, '1999-12-31', FALSE, -3, -0.5, -1, '1999-12-31 23:59:59', "
        "'', '-8'",
        "4, 'a b', 0.1, '2000-02-29', TRUE, 32767, 99999999.99, 0, '2000-02-29 00:00:00', "
        "'otra nota', '3.5'",
        "5, 'Ñandú', 1e300, '0001-01-01', FALSE, 0, 0, 1, '0001-01-01 00:00:01', 'ñ', NULL",
    };
    for (const std::string& row : rows) Run("INSERT INTO Src VALUES (" + row + ")");
  }

  // A target with a unique primary index on K, a secondary index on T and one on D descending
  // through a unique index on (S, K); rows 10..29 appended, then every third and the last five
  // deleted, so the insertion reuses freed slots before it appends.
  void CreateTarget(const std::string& name) {
    Run("CREATE TABLE " + name +
        " (K INTEGER, T VARCHAR(12), F FLOAT, D DATE, B BOOLEAN, S SMALLINT, "
        "N NUMERIC(10,2), L LARGEINT, TS TIMESTAMP, M MEMO, W FLOAT, PRIMARY KEY (K))");
    Run("CREATE INDEX ByT ON " + name + " (T)");
    Run("CREATE UNIQUE INDEX BySK ON " + name + " (S, K)");
    for (int k = 10; k < 30; ++k) {
      const std::string v = std::to_string(k);
      Run("INSERT INTO " + name + " VALUES (" + v + ", 'fila " + v + "', " + v + ".5, '2020-01-" +
          v + "', TRUE, " + v + ", " + v + ", " + v + ", NULL, 'memo " + v + "', " + v + ")");
    }
    Run("DELETE FROM " + name + " WHERE K IN (12, 15, 18, 21, 24) OR K >= 25");
  }

  // Inserts the rows of Sql's result into Table one INSERT ... VALUES at a time in one
  // transaction, each value a parameter of its result column's type: each value is evaluated
  // and stored into its field on its own.
  void InsertRowByRow(const std::string& table, const std::string& sql) {
    TDataCursor* result = Run(sql);
    ASSERT_NE(result, nullptr);
    std::vector<std::vector<Param>> rows;
    std::vector<std::uint8_t> record(result->GetRecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      std::vector<Param> row;
      for (const TFieldDesc& desc : result->FieldDescs()) {
        if (desc.Hidden != 0) continue;
        std::uint8_t value[kMaxFieldSize + 1] = {};
        bool isNull = false;
        result->GetField(desc.FieldNo, record.data(), isNull, value);
        const std::size_t size = desc.FieldType == fldString ? sizeof value : desc.PhysSize;
        row.push_back({desc.FieldType, std::vector<std::uint8_t>(value, value + size), isNull});
      }
      rows.push_back(std::move(row));
    }
    std::string marks = "?";
    for (std::size_t i = 1; i < rows.front().size(); ++i) marks += ", ?";
    directory->StartTransaction();
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare("INSERT INTO " + table + " VALUES (" + marks + ")");
    for (const std::vector<Param>& row : rows) Execute(row);
    directory->Commit(true, false);
  }

  void ExpectSameFiles(const std::string& a, const std::string& b) {
    for (const char* ext : {".DAT", ".IDX", ".BLB"}) {
      const std::vector<char> first = FileBytes(folder / (a + ext));
      const std::vector<char> second = FileBytes(folder / (b + ext));
      EXPECT_FALSE(first.empty()) << a << ext;
      EXPECT_TRUE(first == second) << a << ext << " and " << b << ext << " differ";
    }
  }
};

TEST_F(InsertSelectFiles, CopiedColumnsWriteTheFilesOfEvaluatedValues) {
  CreateSource();
  CreateTarget("Copied");
  CreateTarget("Evaluated");
  struct Case {
    std::string Columns;  // the select list; a memo reaches the row-by-row target as text
    std::string Texts;
  };
  const std::vector<Case> cases = {
      // Every column of the same type and size but the memo (a BLOB, never copied) and W, a
      // text converted to a float.
      {"K, T, F, D, B, S, N, L, TS, M, W",
       "K, T, F, D, B, S, N, L, TS, CAST(M AS VARCHAR(200)), W"},
      // Shifted keys, a shorter text into a longer field, an integer into a float.
      {"K + 100, W, F, D, B, S, N, L, TS, M, K",
       "K + 100, W, F, D, B, S, N, L, TS, CAST(M AS VARCHAR(200)), K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Columns);
    Run("INSERT INTO Copied SELECT " + c.Columns + " FROM Src");
    EXPECT_EQ(statement->RowsAffected, 5);
    InsertRowByRow("Evaluated", "SELECT " + c.Texts + " FROM Src");
    EXPECT_EQ(Select("SELECT * FROM Copied"), Select("SELECT * FROM Evaluated"));
    statement.reset();
    ExpectSameFiles("Copied", "Evaluated");
  }
}

// A plain SELECT of one other table hands INSERT ... SELECT its rows straight from that table's
// cursor; a sub-select in the WHERE makes the rows be copied into a result table first. Both ways
// must insert the same rows in the same order with the same values and progress: the targets'
// files are then byte for byte the same. The source's record order is neither its key order nor
// the order of its secondary index, it has freed slots reused, NULLs and memos.
class InsertSelectSource : public InsertSelectFiles {
 protected:
  void SetUp() override {
    InsertSelectFiles::SetUp();
    Run("CREATE TABLE LSrc (K INTEGER, V INTEGER, T VARCHAR(10), M MEMO, PRIMARY KEY (K))");
    Run("CREATE INDEX ByV ON LSrc (V)");
    for (int i = 0; i < 20; ++i) AddSourceRow((i * 7) % 20 + 1);
    Run("DELETE FROM LSrc WHERE K IN (3, 8, 13)");
    AddSourceRow(22);
    AddSourceRow(21);
    Run("CREATE TABLE Nothing (N INTEGER)");
  }
  void AddSourceRow(int k) {
    const std::string key = std::to_string(k);
    Run("INSERT INTO LSrc VALUES (" + key + ", " + std::to_string((k * 3) % 11) + ", " +
        (k % 5 == 0 ? std::string("NULL") : "'" + std::string(1, static_cast<char>('a' + k % 4)) +
                                                  key + "'") +
        ", " + (k % 4 == 0 ? std::string("NULL") : "'memo " + key + "'") + ")");
  }
  void CreateTarget(const std::string& name) {
    // No primary key: a second run appends the same rows again.
    Run("CREATE TABLE " + name + " (K INTEGER, V INTEGER, T VARCHAR(10), M MEMO)");
    Run("CREATE INDEX ByV ON " + name + " (V)");
  }
  // Runs the prepared statement with Params and returns its progress reports, one per row.
  std::vector<std::int32_t> Reports(const std::vector<Param>& params) {
    std::vector<std::int32_t> reports;
    statement->SetProgressCallback(
        [&](TQueryStatement&, std::int32_t percent, bool&) { reports.push_back(percent); });
    Execute(params);
    return reports;
  }
};

TEST_F(InsertSelectSource, ReadFromTheSourceOrCopiedFirstTheTargetsAreTheSame) {
  session->SetProgressSteps(101);
  const std::vector<std::string> wheres = {
      "",                              // every row, in record order
      "WHERE V <= ?",                  // a range of the secondary index
      "WHERE K >= ? AND K < 19",       // a range of the primary index
      "WHERE T LIKE 'b%' OR V = ?",    // read through the records
      "WHERE V > ? AND V < 0",         // nothing
      "WHERE M IS NOT NULL AND K > ?"  // a memo tested
  };
  int n = 0;
  for (const std::string& where : wheres) {
    SCOPED_TRACE(where);
    const std::string live = "Live" + std::to_string(n);
    const std::string copied = "Copied" + std::to_string(n++);
    CreateTarget(live);
    CreateTarget(copied);
    const std::string absent = "K NOT IN (SELECT N FROM Nothing)";
    const std::string copiedWhere = where.empty() ? "WHERE " + absent : where + " AND " + absent;
    // Each prepared statement runs twice with other values: the second run takes its rows
    // through the filter the first one left, and appends them after the first run's.
    for (const int value : {5, 2}) {
      std::vector<Param> params;
      if (where.find('?') != std::string::npos) params.push_back(P(value));
      std::vector<std::int32_t> reports[2];
      std::int32_t rows[2] = {};
      int side = 0;
      for (const auto& [table, condition] :
           {std::pair<std::string, std::string>{live, where}, {copied, copiedWhere}}) {
        statement = std::make_unique<TQueryStatement>(*directory);
        statement->Prepare("INSERT INTO " + table + " (K, V, T, M) SELECT K, V, T, M FROM LSrc " +
                           condition);
        reports[side] = Reports(params);
        rows[side++] = statement->RowsAffected;
      }
      EXPECT_EQ(rows[0], rows[1]) << value;
      // The copy reports its own reading of the rows first: the INSERT's reports follow.
      ASSERT_LE(reports[0].size(), reports[1].size());
      EXPECT_TRUE(std::equal(reports[0].begin(), reports[0].end(),
                             reports[1].end() - static_cast<std::ptrdiff_t>(reports[0].size())))
          << value;
    }
    EXPECT_EQ(Select("SELECT * FROM " + live), Select("SELECT * FROM " + copied));
    statement.reset();
    ExpectSameFiles(live, copied);
  }
  // The copy of every row, its columns as they stand, reads the rows of the source itself.
  CreateTarget("Whole");
  Run("INSERT INTO Whole SELECT * FROM LSrc");
  EXPECT_EQ(statement->RowsAffected, 19);
  EXPECT_EQ(Select("SELECT * FROM Whole"), Select("SELECT * FROM LSrc"));
}

// A SELECT from the INSERT's own target (also reached through another path to the same folder)
// reads the rows as they were before the statement; one with ORDER BY or DISTINCT gives its rows
// in its own order and without repeats.
TEST_F(InsertSelectSource, SourcesThatAreCopiedFirst) {
  std::filesystem::create_directory_symlink(folder.Path(), folder / "alias");
  const std::string alias = "\"" + (std::filesystem::path(folder / "alias") / "Self").string() + "\"";
  Run("CREATE TABLE Self (K INTEGER, V INTEGER)");
  for (int k = 1; k <= 3; ++k) {
    Run("INSERT INTO Self VALUES (" + std::to_string(k) + ", " + std::to_string(10 * k) + ")");
  }
  Run("INSERT INTO Self SELECT * FROM Self");
  EXPECT_EQ(statement->RowsAffected, 3);
  Run("INSERT INTO Self SELECT K, V FROM " + alias + " WHERE V > 10");
  EXPECT_EQ(statement->RowsAffected, 4);
  EXPECT_EQ(Select("SELECT * FROM Self"),
            (std::vector<std::string>{"1|10", "2|20", "3|30", "1|10", "2|20", "3|30", "2|20",
                                      "3|30", "2|20", "3|30"}));
  CreateTarget("Ordered");
  Run("INSERT INTO Ordered SELECT * FROM LSrc ORDER BY V DESC, K");
  EXPECT_EQ(Select("SELECT * FROM Ordered"), Select("SELECT * FROM LSrc ORDER BY V DESC, K"));
  Run("CREATE TABLE Values1 (V INTEGER)");
  Run("INSERT INTO Values1 SELECT DISTINCT V FROM LSrc");
  const std::int32_t inserted = statement->RowsAffected;
  const std::vector<std::string> distinct = Select("SELECT DISTINCT V FROM LSrc");
  EXPECT_EQ(Select("SELECT * FROM Values1"), distinct);
  EXPECT_EQ(inserted, static_cast<std::int32_t>(distinct.size()));
}

// INSERT ... SELECT puts the "Sys Deleted" keys of its rows in by runs. A duplicate key in the
// middle leaves the rows the statement rules keep: with its own transaction those up to the last
// intermediate commit, in the caller's transaction those before the duplicate until the caller
// commits or rolls back. The table reopened must then read and change as its records say: a
// record-order read finds its live slots through "Sys Deleted", and a delete and a second
// INSERT ... SELECT take keys out and put them in again.
class InsertSelectRun : public ExecFixture {
 protected:
  void Reopen() {
    statement.reset();
    directory = nullptr;
    session.reset();
    FreeFileList();
    session = std::make_unique<TDataSession>(false);
    session->SetPrivateDir(folder / "private");
    directory = session->OpenDirectory("Datos", folder.Path());
  }
  // The rows of Sql, sorted.
  std::vector<std::string> Sorted(const std::string& sql) {
    std::vector<std::string> rows = Select(sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(InsertSelectRun, DuplicateInTheMiddleKeepsTheRowsTheStatementRulesKeep) {
  struct Case {
    std::string Name;
    std::string Options;  // after the statement
    bool CallerTransaction = false;
    bool CallerCommits = false;
    int Kept = 0;  // the source rows that stay
  };
  const std::vector<Case> cases = {
      {"OwnTransaction", " COMMIT INTERVAL 50", false, false, 100},
      {"CallerCommits", "", true, true, 129},
      {"CallerRollsBack", "", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = "T" + c.Name;
    const std::string source = "S" + c.Name;
    CreateTable(target, {Int("K"), Int("V")}, {1});
    CreateTable(source, {Int("K"), Int("V")}, {1});
    // The target keeps keys 3, 6, .., 300: 200 slots freed among its live ones.
    std::vector<std::string> expected;
    for (int k = 1; k <= 300; ++k) {
      Run("INSERT INTO " + target + " VALUES (" + std::to_string(k) + ", " + std::to_string(-k) +
          ")");
      if (k % 3 == 0) expected.push_back(std::to_string(k) + "|" + std::to_string(-k));
    }
    Run("DELETE FROM " + target + " WHERE K - CAST(K / 3 AS INTEGER) * 3 <> 0");
    // The source's 130th row repeats a key of the target.
    for (int i = 1; i <= 300; ++i) {
      const int k = i == 130 ? 3 : 1000 + i;
      Run("INSERT INTO " + source + " VALUES (" + std::to_string(k) + ", " + std::to_string(i) +
          ")");
      if (i <= c.Kept) expected.push_back(std::to_string(k) + "|" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    if (c.CallerTransaction) directory->StartTransaction();
    EXPECT_EQ(ErrorOf("INSERT INTO " + target + " SELECT K, V FROM " + source + " ORDER BY V" +
                      c.Options),
              "code " + std::to_string(QUENTO_KEYVIOL));
    if (c.CallerTransaction) {
      if (c.CallerCommits) {
        directory->Commit(true, false);
      } else {
        directory->Rollback();
      }
    }
    Reopen();
    EXPECT_EQ(Sorted("SELECT K, V FROM " + target), expected);
    // Out again and in again: every key the statement left is found where it must be.
    Run("DELETE FROM " + target + " WHERE K > 1000 OR K < 150");
    Run("INSERT INTO " + target + " SELECT K + 5000, V FROM " + source + " WHERE K <> 3");
    EXPECT_EQ(statement->RowsAffected, 299);
    Reopen();
    std::vector<std::string> after;
    for (const std::string& row : expected) {
      const int k = std::stoi(row.substr(0, row.find('|')));
      if (k <= 1000 && k >= 150) after.push_back(row);
    }
    for (int i = 1; i <= 300; ++i) {
      if (i != 130) after.push_back(std::to_string(6000 + i) + "|" + std::to_string(i));
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Sorted("SELECT K, V FROM " + target), after);
  }
}

// The keys of the rows go into the primary index and a secondary one by runs: a key above the
// ones before it, below the next key of the tree, follows without a descent of its own; any
// other key starts a new run. Whatever order the keys come in, and wherever a duplicate lies (a
// key of the tree, the next key above the run, a key of the statement's earlier rows), the
// statement stops at the same row as one key at a time would, and both indexes hold exactly the
// rows kept, in key order, before and after the table is reopened.
TEST_F(InsertSelectRun, KeysGoInByRunsAndADuplicateStopsAtItsRow) {
  struct Case {
    std::string Name;
    std::vector<int> Existing;  // keys of the target before the statement
    std::vector<int> Source;    // keys of the rows, in their order
  };
  std::vector<int> past;
  std::vector<int> between;
  std::vector<int> descending;
  for (int k = 31; k <= 330; ++k) past.push_back(k);
  for (int k = 1; k <= 29; ++k) {
    if (k % 10 != 0) between.push_back(k);
  }
  for (int k = 300; k >= 1; --k) descending.push_back(k);
  const std::vector<Case> cases = {
      {"AscendingPastTheEnd", {10, 20, 30}, past},
      {"AscendingBetweenTheTreesKeys", {10, 20, 30}, between},
      {"Descending", {}, descending},
      {"DuplicateOfTheTreesNextKey", {10, 20}, {11, 12, 13, 20, 14}},
      {"DuplicateOfAnEarlierRow", {100}, {1, 2, 3, 4, 2, 5}},
      {"DuplicateOfTheRowBefore", {}, {1, 2, 3, 3, 4}},
      {"DuplicateBelowTheRun", {5}, {6, 7, 8, 5, 9}},
      {"DuplicateAfterAFlushOfTheRun", {}, {1, 2, 3, 0, 1}},
  };
  // V repeats its values: the secondary index holds equal keys.
  const auto value = [](int k) { return (k * 37) % 11; };
  const auto row = [&](int k) { return std::to_string(k) + "|" + std::to_string(value(k)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = "K" + c.Name;
    const std::string source = "R" + c.Name;
    CreateTable(target, {Int("K"), Int("V")}, {1}, {{"ByV", {2}, false}});
    // The source's rows in the order of their keys O: the order of the rows.
    CreateTable(source, {Int("O"), Int("K"), Int("V")}, {1});
    std::vector<int> kept = c.Existing;
    for (int k : c.Existing) {
      Run("INSERT INTO " + target + " VALUES (" + std::to_string(k) + ", " +
          std::to_string(value(k)) + ")");
    }
    bool duplicate = false;
    for (std::size_t i = 0; i < c.Source.size(); ++i) {
      const int k = c.Source[i];
      Run("INSERT INTO " + source + " VALUES (" + std::to_string(i) + ", " + std::to_string(k) +
          ", " + std::to_string(value(k)) + ")");
      duplicate = duplicate || std::find(kept.begin(), kept.end(), k) != kept.end();
      if (!duplicate) kept.push_back(k);
    }
    // Inside the caller's transaction, committed: the rows before a duplicate stay.
    directory->StartTransaction();
    EXPECT_EQ(ErrorOf("INSERT INTO " + target + " SELECT K, V FROM " + source),
              duplicate ? "code " + std::to_string(QUENTO_KEYVIOL) : "(ran)");
    directory->Commit(true, false);
    std::vector<int> byK = kept;
    std::sort(byK.begin(), byK.end());
    std::vector<int> byV = byK;
    std::stable_sort(byV.begin(), byV.end(), [&](int a, int b) { return value(a) < value(b); });
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "as written" : "reopened");
      // Each index walked from its first key to its last.
      for (const auto& [index, order] :
           {std::pair<std::string, const std::vector<int>*>{"", &byK}, {"ByV", &byV}}) {
        std::vector<std::string> walked;
        for (const WalkedRow& w : WalkIndex(*directory, target, index)) {
          walked.push_back(std::to_string(w.K) + "|" + std::to_string(w.V.value_or(0)));
        }
        std::vector<std::string> expected;
        for (int k : *order) expected.push_back(row(k));
        if (index == "ByV") {
          // Equal V keys lie in the order of their records: compare them as sets per value.
          std::sort(walked.begin(), walked.end(), [&](const std::string& a, const std::string& b) {
            const int va = std::stoi(a.substr(a.find('|') + 1));
            const int vb = std::stoi(b.substr(b.find('|') + 1));
            return va != vb ? va < vb : a < b;
          });
          std::sort(expected.begin(), expected.end(),
                    [&](const std::string& a, const std::string& b) {
                      const int va = std::stoi(a.substr(a.find('|') + 1));
                      const int vb = std::stoi(b.substr(b.find('|') + 1));
                      return va != vb ? va < vb : a < b;
                    });
        }
        EXPECT_EQ(walked, expected) << "index " << index;
      }
      // Every key kept is found, and a key refused is not there twice.
      for (int k : byK) {
        EXPECT_EQ(Select("SELECT V FROM " + target + " WHERE K = " + std::to_string(k)),
                  std::vector<std::string>{std::to_string(value(k))})
            << k;
      }
      Reopen();
    }
  }
}

}  // namespace
}  // namespace engine::sqltest
