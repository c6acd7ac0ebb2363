// A long random run of changes against a table with a unique first index and secondary indexes
// of every direction and case, checked after every step against a model of its rows: single
// inserts (some of them duplicates), INSERT ... SELECT of batches whose keys come in runs, in
// random order or with a duplicate somewhere (in the caller's transaction or the statement's own,
// with its intermediate commits), updates and deletes by ranges, transactions committed and
// rolled back, and a record cache far smaller than the table; with a transaction buffer that
// small too, transactions write their changes out long before they end. After each step the rows,
// the records each indexed condition selects and a walk along every index must be the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine::sqltest {
namespace {

struct ModelRow {
  std::optional<int> V;
  std::string S;
};
using Model = std::map<int, ModelRow>;

// How the table's first (unique) index is made.
struct Layout {
  const char* Name;
  const char* Create;
  bool InMemory = false;
  // The session's transaction buffer (0: the default): a small one has transactions write
  // their changes out long before the commit.
  std::int32_t TransactionBuffer = 0;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.Name;
}

class ChangeModelTest : public ExecFixture, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    // A few records cached per file: the cache is trimmed, its slabs tidied and records moved
    // between them all the time outside transactions.
    session->RecordBufferCount = 12;
    session->RecordBufferBytes = 600;
    if (GetParam().TransactionBuffer > 0) {
      session->TransactionBufferBytes = GetParam().TransactionBuffer;
    }
    M = GetParam().InMemory ? "MEMORY M" : "M";
    // The in-memory tables are those of the in-memory database.
    tables = GetParam().InMemory ? session->OpenDirectory("Memory", {}) : directory;
    Run(GetParam().Create);
    Run("CREATE INDEX ByV ON " + M + " (V)");
    Run("CREATE DESC INDEX ByVDown ON " + M + " (V, K)");
    Run("CREATE NOCASE INDEX ByS ON " + M + " (S)");
  }

  // S of key K: the key's digits after a "k" whose case is chosen by Upper.
  static std::string SOf(int k, bool upper) {
    std::string digits = std::to_string(k);
    digits.insert(0, 4 - std::min<std::size_t>(4, digits.size()), '0');
    return std::string(upper ? "K" : "k") + digits;
  }
  static std::string Value(const std::optional<int>& v) {
    return v ? std::to_string(*v) : std::string("NULL");
  }
  static std::string RowText(int k, const ModelRow& row) {
    return std::to_string(k) + "|" + Value(row.V) + "|" + row.S;
  }

  // Every check of the table against Expected.
  void Check(const Model& expected) {
    std::vector<std::string> rows;
    for (const auto& [k, row] : expected) rows.push_back(RowText(k, row));
    ASSERT_EQ(Select("SELECT K, V, S FROM " + M + " ORDER BY K"), rows);
    // Conditions that indexes answer, against the model.
    struct Condition {
      std::string Where;
      std::function<bool(int, const ModelRow&)> Holds;
    };
    const int pivot = static_cast<int>(checkRandom() % 22) - 1;
    const int low = static_cast<int>(checkRandom() % 700);
    const int high = low + static_cast<int>(checkRandom() % 200);
    const int key = static_cast<int>(checkRandom() % 700);
    const std::vector<Condition> conditions = {
        {"V = " + std::to_string(pivot), [&](int, const ModelRow& r) { return r.V == pivot; }},
        {"V < " + std::to_string(pivot),
         [&](int, const ModelRow& r) { return r.V && *r.V < pivot; }},
        {"V >= " + std::to_string(pivot),
         [&](int, const ModelRow& r) { return r.V && *r.V >= pivot; }},
        // "<>" is IS NOT: the NULL rows pass.
        {"V <> " + std::to_string(pivot),
         [&](int, const ModelRow& r) { return !r.V || *r.V != pivot; }},
        {"V IS NULL", [](int, const ModelRow& r) { return !r.V; }},
        {"V IS NOT NULL", [](int, const ModelRow& r) { return r.V.has_value(); }},
        {"K BETWEEN " + std::to_string(low) + " AND " + std::to_string(high),
         [&](int k, const ModelRow&) { return k >= low && k <= high; }},
        {"K > " + std::to_string(key), [&](int k, const ModelRow&) { return k > key; }},
        {"K IN (" + std::to_string(key) + ", " + std::to_string(low) + ")",
         [&](int k, const ModelRow&) { return k == key || k == low; }},
        {"UPPER(S) = '" + SOf(key, true) + "'",
         [&](int, const ModelRow& r) {
           std::string upper = r.S;
           for (char& c : upper) c = static_cast<char>(std::toupper(c));
           return upper == SOf(key, true);
         }},
        {"S = '" + SOf(key, false) + "'",
         [&](int, const ModelRow& r) { return r.S == SOf(key, false); }},
    };
    for (const Condition& c : conditions) {
      std::vector<std::string> keys;
      for (const auto& [k, row] : expected) {
        if (c.Holds(k, row)) keys.push_back(std::to_string(k));
      }
      EXPECT_EQ(Select("SELECT K FROM " + M + " WHERE " + c.Where + " ORDER BY K"), keys)
          << c.Where;
    }
    // Each index walked from its first key to its last holds every row once, in its order.
    for (const char* index : {"", "ByV", "ByVDown", "ByS"}) {
      std::vector<std::string> walked;
      std::vector<std::optional<int>> values;
      for (const WalkedRow& w : WalkIndex(*tables, "M", index, GetParam().InMemory)) {
        walked.push_back(std::to_string(w.K));
        values.push_back(w.V);
      }
      std::vector<std::string> keys;
      for (const auto& [k, row] : expected) keys.push_back(std::to_string(k));
      std::vector<std::string> sorted = walked;
      std::sort(sorted.begin(), sorted.end());
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(sorted, keys) << "index " << index;
      // NULL sorts first; the descending index runs the other way.
      if (std::string(index) == "ByV") {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "index " << index;
      }
      if (std::string(index) == "ByVDown") {
        EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend())) << "index " << index;
      }
    }
  }

  // A transaction statement for M's database: the in-memory one has no statement of its own.
  void Transaction(const std::string& sql) {
    if (!GetParam().InMemory) {
      Run(sql);
    } else if (sql == "START TRANSACTION") {
      tables->StartTransaction();
    } else if (sql == "COMMIT") {
      tables->Commit(true, false);
    } else {
      tables->Rollback();
    }
  }

  std::mt19937 checkRandom{5};
  std::string M;
  TDataDirectory* tables = nullptr;  // the directory of M
};

TEST_P(ChangeModelTest, EveryStepLeavesTheModelsRowsAndKeys) {
  std::mt19937 rng(11);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto randomValue = [&]() -> std::optional<int> {
    if (pick(8) == 0) return std::nullopt;
    return pick(20);
  };
  Model model;
  std::optional<Model> saved;  // the model at the start of the caller's transaction
  int batch = 0;
  for (int step = 0; step < 160; ++step) {
    const int what = pick(100);
    std::string done;
    if (what < 25) {
      const int k = 1 + pick(600);
      const ModelRow row{randomValue(), SOf(k, pick(2) == 0)};
      done = "INSERT " + std::to_string(k);
      const std::string error = ErrorOf("INSERT INTO " + M + " VALUES (" + std::to_string(k) +
                                        ", " + Value(row.V) + ", '" + row.S + "')");
      // A key of another case is the same key of a case-insensitive first index.
      const bool duplicate = model.count(k) != 0;
      EXPECT_EQ(error, duplicate ? "code " + std::to_string(QUENTO_KEYVIOL) : "(ran)") << done;
      if (!duplicate) model[k] = row;
    } else if (what < 55) {
      // A batch of rows whose keys ascend past the table's, fill the gaps between its keys,
      // descend or come in any order; now and then one of them is a duplicate.
      const std::string source = "Src" + std::to_string(++batch);
      Run("CREATE TABLE " + source + " (O INTEGER, K INTEGER, V INTEGER, S VARCHAR(8), " +
          "PRIMARY KEY (O))");
      const int count = 1 + pick(250);
      const int shape = pick(4);
      std::vector<int> keys;
      int next = 1 + pick(650);
      for (int i = 0; i < count; ++i) {
        if (shape == 0) next += 1 + pick(3);
        if (shape == 1) next += 1;
        if (shape == 2) next -= 1 + pick(2);
        if (shape == 3) next = 1 + pick(900);
        keys.push_back(next);
      }
      if (pick(3) == 0) keys[static_cast<std::size_t>(pick(count))] = keys[0];
      std::vector<std::pair<int, ModelRow>> rows;
      {
        TQueryStatement insert(*directory);
        insert.Prepare("INSERT INTO " + source + " VALUES (?, ?, ?, ?)");
        for (int i = 0; i < count; ++i) {
          const ModelRow row{randomValue(), SOf(keys[static_cast<std::size_t>(i)], pick(2) == 0)};
          rows.emplace_back(keys[static_cast<std::size_t>(i)], row);
          ExecuteWithParams(insert, {P(i), P(keys[static_cast<std::size_t>(i)]),
                                     row.V ? P(*row.V) : PNull(fldInteger), P(row.S)});
        }
      }
      const bool interval = !saved && pick(2) == 0;
      const int every = 1 + pick(40);
      done = "INSERT ... SELECT " + std::to_string(count) + " shape " + std::to_string(shape) +
             (interval ? " every " + std::to_string(every) : "");
      std::size_t first = rows.size();  // the first duplicate
      Model after = model;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (after.count(rows[i].first) != 0) {
          first = i;
          break;
        }
        after[rows[i].first] = rows[i].second;
      }
      const std::string error =
          ErrorOf("INSERT INTO " + M + " SELECT K, V, S FROM " + source +
                  (interval ? " COMMIT INTERVAL " + std::to_string(every) : ""));
      const bool duplicate = first < rows.size();
      EXPECT_EQ(error, duplicate ? "code " + std::to_string(QUENTO_KEYVIOL) : "(ran)") << done;
      // The rows before a duplicate stay in the caller's transaction; the statement's own keeps
      // those of its last intermediate commit.
      std::size_t kept = first;
      if (duplicate && !saved) {
        const auto each = static_cast<std::size_t>(statement->MainQuery->CommitInterval);
        kept = first / each * each;
      }
      for (std::size_t i = 0; i < kept; ++i) model[rows[i].first] = rows[i].second;
    } else if (what < 65) {
      const int low = pick(700);
      const int high = low + pick(120);
      const std::optional<int> v = randomValue();
      done = "UPDATE " + std::to_string(low) + ".." + std::to_string(high);
      Run("UPDATE " + M + " SET V = " + Value(v) + " WHERE K BETWEEN " + std::to_string(low) +
          " AND " + std::to_string(high));
      for (auto& [k, row] : model) {
        if (k >= low && k <= high) row.V = v;
      }
    } else if (what < 78) {
      const int low = pick(700);
      const int high = low + pick(150);
      done = "DELETE " + std::to_string(low) + ".." + std::to_string(high);
      Run("DELETE FROM " + M + " WHERE K BETWEEN " + std::to_string(low) + " AND " +
          std::to_string(high));
      std::erase_if(model,
                    [&](const auto& entry) { return entry.first >= low && entry.first <= high; });
    } else if (what < 86) {
      const int v = pick(20);
      done = "DELETE V " + std::to_string(v);
      Run("DELETE FROM " + M + " WHERE V = " + std::to_string(v));
      std::erase_if(model, [&](const auto& entry) { return entry.second.V == v; });
    } else if (!saved) {
      done = "START TRANSACTION";
      Transaction("START TRANSACTION");
      saved = model;
    } else if (what < 94) {
      done = "COMMIT";
      Transaction("COMMIT");
      saved.reset();
    } else {
      done = "ROLLBACK";
      Transaction("ROLLBACK");
      model = *saved;
      saved.reset();
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + done);
    Check(model);
    if (HasFatalFailure() || HasFailure()) return;
  }
  if (saved) Transaction("COMMIT");
  Check(model);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChangeModelTest,
    ::testing::Values(
        Layout{"KeyAscending",
               "CREATE TABLE M (K INTEGER, V INTEGER, S VARCHAR(8), PRIMARY KEY (K))"},
        Layout{"TextDescendingNoCase",
               "CREATE TABLE M (K INTEGER, V INTEGER, S VARCHAR(8), "
               "CONSTRAINT pk UNIQUE DESC NOCASE PRIMARY KEY (S))"},
        Layout{"KeyAscendingWrittenOut",
               "CREATE TABLE M (K INTEGER, V INTEGER, S VARCHAR(8), PRIMARY KEY (K))", false,
               24 << 10},
        Layout{"TextDescendingNoCaseWrittenOut",
               "CREATE TABLE M (K INTEGER, V INTEGER, S VARCHAR(8), "
               "CONSTRAINT pk UNIQUE DESC NOCASE PRIMARY KEY (S))",
               false, 24 << 10},
        // An in-memory table: its files grow past their first 64 KB blocks.
        Layout{"InMemory",
               "CREATE TABLE MEMORY M (K INTEGER, V INTEGER, S VARCHAR(8), PRIMARY KEY (K))",
               true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace engine::sqltest
