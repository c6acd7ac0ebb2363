// Transactions larger than the session's transaction buffer (TransactionBufferBytes, set small
// here): their changed records, index pages and BLOB blocks are written out before the commit.
// A rollback, or a process that dies before the commit (its files copied as they stand, with
// the journal), leaves the table exactly as it was: rows, index order, memos; a commit keeps
// every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/TableJournal.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine::sqltest {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

struct Row {
  int V = 0;
  std::string N;
};
using Model = std::map<int, Row>;

Column Memo(std::string name) {
  return {std::move(name), fldBlob, 0, fldstMemo};
}

// A memo of 200 to 245 bytes, its length telling the row and the round apart.
std::string MemoOf(int k, int round) {
  std::string text = std::to_string(k) + ":";
  text.append(static_cast<std::size_t>(200 + (k * 37 + round * 11) % 40),
              static_cast<char>('a' + (k + round) % 26));
  return text;
}

class TransactionBufferTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    session->TransactionBufferBytes = 64 << 10;
    CreateTable("W", {Int("K"), Int("V"), Memo("N")}, {1}, {{"ByV", {2}}});
    CreateTable("X", {Int("K"), Int("V"), Memo("N")}, {1}, {{"ByV", {2}}});
    for (const char* table : {"W", "X"}) {
      Insert(table, 1, 300, 0);
    }
  }

  // Rows First..Last of Table (V = k mod 50), in one statement each; the model follows.
  void Insert(const std::string& table, int first, int last, int round) {
    TQueryStatement insert(*directory);
    insert.Prepare("INSERT INTO " + table + " VALUES (?, ?, ?)");
    for (int k = first; k <= last; ++k) {
      const Row row{k % 50, MemoOf(k, round)};
      ExecuteWithParams(insert, {P(k), P(row.V), P(row.N)});
      models[table][k] = row;
    }
  }

  // A transaction's work on Table, far beyond the buffer: appends, memo and key rewrites,
  // deletes. (Rows, index order and memo lengths are checked.)
  void Change(const std::string& table, int from = 1000) {
    Insert(table, from, from + 1500, 1);
    Run("UPDATE " + table + " SET V = V + 7, N = N || 'x' WHERE K <= 150");
    for (auto& [k, row] : models[table]) {
      if (k <= 150) {
        row.V += 7;
        row.N += "x";
      }
    }
    Run("DELETE FROM " + table + " WHERE K BETWEEN 200 AND 260");
    std::erase_if(models[table],
                  [](const auto& entry) { return entry.first >= 200 && entry.first <= 260; });
  }

  static Rows Expected(const Model& model) {
    Rows rows;
    for (const auto& [k, row] : model) {
      rows.push_back(std::to_string(k) + "|" + std::to_string(row.V) + "|" +
                     std::to_string(row.N.size()));
    }
    return rows;
  }
  static Rows ExpectedByV(const Model& model) {
    std::multimap<std::pair<int, int>, int> order;
    for (const auto& [k, row] : model) order.emplace(std::make_pair(row.V, k), k);
    Rows rows;
    for (const auto& [key, k] : order) {
      rows.push_back(std::to_string(key.first) + "|" + std::to_string(k));
    }
    return rows;
  }

  // The table's rows in key order and its keys in the order of ByV, through Directory.
  static std::pair<Rows, Rows> State(TDataDirectory& dir, const std::string& table) {
    const auto select = [&](const std::string& sql) {
      TQueryStatement query(dir);
      query.Prepare(sql);
      TDataCursor* cursor = ExecuteWithParams(query, {});
      return cursor == nullptr ? Rows{} : RowsOf(*cursor);
    };
    return {select("SELECT K, V, LENGTH(N) FROM " + table + " ORDER BY K"),
            select("SELECT V, K FROM " + table + " ORDER BY V, K")};
  }
  void ExpectState(TDataDirectory& dir, const std::string& table, const Model& model) {
    const auto [rows, byV] = State(dir, table);
    EXPECT_EQ(rows, Expected(model)) << table;
    EXPECT_EQ(byV, ExpectedByV(model)) << table;
  }
  // A journal in force (a void one is the file a commit leaves for the next).
  bool JournalOf(const std::string& table) const {
    return TTableJournal::Exists(folder / (table + ".JNL"));
  }
  bool CommitFilesLeft() const {
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if ((name.ends_with(".JNL") && TTableJournal::Exists(entry.path().string())) ||
          name.ends_with(".MJL")) {
        return true;
      }
    }
    return false;
  }

  std::map<std::string, Model> models;
};

TEST_F(TransactionBufferTest, RollbackAndCommitOfTransactionsWrittenOutEarly) {
  struct Case {
    const char* Name;
    std::vector<std::string> Tables;
    bool Commit;
  };
  const std::vector<Case> cases = {
      {"one table rolled back", {"W"}, false},
      {"one table committed", {"W"}, true},
      // The second journal exists before the commit makes its master: the master is named in a
      // record of it.
      {"two tables committed", {"W", "X"}, true},
      {"two tables rolled back", {"W", "X"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::map<std::string, Model> before = models;
    directory->StartTransaction();
    const int from = 1000 + 2000 * static_cast<int>(&c - cases.data());
    for (const std::string& table : c.Tables) Change(table, from);
    for (const std::string& table : c.Tables) {
      // Written out before the commit: the journal keeps the old bytes.
      EXPECT_TRUE(JournalOf(table)) << table;
      TDataTable* shared = directory->FindTable(table, false);
      ASSERT_NE(shared, nullptr);
      EXPECT_TRUE(shared->ChangesWrittenOut());
      EXPECT_LT(shared->CachedBytes(), std::size_t{4} << 20);
    }
    if (c.Commit) {
      directory->Commit(true, false);
    } else {
      directory->Rollback();
      models = before;
    }
    EXPECT_FALSE(CommitFilesLeft());
    for (const char* table : {"W", "X"}) ExpectState(*directory, table, models[table]);
    if (HasFailure()) return;
  }
}

// Appends in key order use a leaf or two of the primary index and of "Sys Deleted" at a time;
// a random index's keys fall in any of its leaves. Once the buffer is full, the random index's
// cache takes the pages the other two stopped using (it kept a third of the buffer when each
// cache gave up only its own pages, and missed all the more). A cache that grows stays within
// the buffer: the table's caches never hold more than it and a step of growth (4 pages, 64
// records) beyond (a cache grown by a quarter of itself went a quarter of the buffer past).
TEST_F(TransactionBufferTest, ARandomIndexTakesTheBufferFromIndexesAppendedInOrder) {
  session->TransactionBufferBytes = 160 << 10;
  CreateTable("R", {Int("K"), Int("V")}, {1}, {{"ByV", {2}}});
  Model model;
  directory->StartTransaction();
  std::size_t most = 0;
  TDataTable* shared = nullptr;
  {
    TQueryStatement insert(*directory);
    insert.Prepare("INSERT INTO R VALUES (?, ?)");
    for (int k = 1; k <= 12000; ++k) {
      const int v = static_cast<int>((k * 7919LL) % 10007);
      ExecuteWithParams(insert, {P(k), P(v)});
      model[k] = Row{v, ""};
      if (shared == nullptr) shared = directory->FindTable("R", false);
      ASSERT_NE(shared, nullptr);
      most = std::max(most, shared->CachedBytes());
    }
  }
  const std::size_t step = 4 * shared->IndexFile().CachedPageSize(1) + 64 * 64;
  EXPECT_LE(most, std::size_t{160 << 10} + step);
  EXPECT_TRUE(shared->ChangesWrittenOut());
  const TIndexFile& index = shared->IndexFile();
  const std::size_t inOrder =
      index.Cache(kPrimaryIndex).Count() + index.Cache(kDeletedIndex).Count();
  EXPECT_GT(index.Cache(1).Count(), 2 * inOrder)
      << "primary " << index.Cache(kPrimaryIndex).Count() << ", Sys Deleted "
      << index.Cache(kDeletedIndex).Count() << ", ByV " << index.Cache(1).Count();
  directory->Commit(true, false);
  TQueryStatement select(*directory);
  select.Prepare("SELECT V, K FROM R ORDER BY V, K");
  TDataCursor* cursor = ExecuteWithParams(select, {});
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(RowsOf(*cursor), ExpectedByV(model));
}

TEST_F(TransactionBufferTest, ADeadWritersFilesWrittenOutEarlyReopenAsBefore) {
  const Model before = models["W"];
  directory->StartTransaction();
  Change("W");
  ASSERT_TRUE(JournalOf("W"));
  // The files as a process killed now leaves them.
  test::ScratchFolder copy;
  for (const char* extension : {".DAT", ".IDX", ".BLB", ".JNL"}) {
    fs::copy_file(folder / ("W" + std::string(extension)), copy / ("W" + std::string(extension)));
  }
  directory->Rollback();
  TDataSession other(false);
  TDataDirectory* reopened = other.OpenDirectory("Copia", copy.Path());
  ExpectState(*reopened, "W", before);
  EXPECT_FALSE(TTableJournal::Exists(copy / "W.JNL"));
  other.CloseDirectory(reopened);
}

}  // namespace
}  // namespace engine::sqltest
