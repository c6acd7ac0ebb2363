// INSERT ... SELECT whose row fails half-way (a key the unique index holds already, a NULL in a
// required column) while the keys of the rows before it wait to go in by runs: the rows the
// statement keeps (those before the failure in the caller's transaction, committed afterwards;
// those of the last intermediate commit in its own, also when its commits are flushed and the
// changes after that commit were written out early) have every key in both indexes, no key of
// another row is left behind, and the table takes the remaining rows afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine::sqltest {
namespace {

class InsertSelectError : public ExecFixture {
 protected:
  // The keys of T in the order of index Index (empty: the primary one), from a cursor's walk.
  std::vector<std::string> Walk(const std::string& index) {
    TDataCursor cursor(*directory);
    cursor.SetTableName("T");
    cursor.Open();
    cursor.SetIndexName(index);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::vector<std::string> keys;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      keys.push_back(FieldText(cursor, cursor.FieldDescs()[0], record.data()));
    }
    return keys;
  }
};

TEST_F(InsertSelectError, RowsBeforeAFailureKeepEveryKey) {
  struct Case {
    std::string Name;
    bool Between;             // the new keys fall between the table's keys (else past them all)
    bool Required;            // the failing row has a NULL V (else a duplicate key)
    int Interval;             // 0: in the caller's transaction
    bool Flushed = false;     // commits flushed (the session's ForceBufferFlush)
    bool WrittenOut = false;  // every change written out at once (TransactionBufferBytes 1)
  };
  const std::vector<Case> cases = {
      {"DuplicatePastTheEndInTransaction", false, false, 0},
      {"DuplicateBetweenKeysInTransaction", true, false, 0},
      {"RequiredPastTheEndInTransaction", false, true, 0},
      {"RequiredBetweenKeysInTransaction", true, true, 0},
      {"DuplicatePastTheEndEvery50", false, false, 50},
      {"RequiredBetweenKeysEvery50", true, true, 50},
      {"RequiredPastTheEndEveryRow", false, true, 1},
      {"DuplicateBetweenKeysEvery50Flushed", true, false, 50, true},
      {"RequiredPastTheEndEvery50Flushed", false, true, 50, true},
      // Pages the last commit wrote are written again before the failure.
      {"DuplicateBetweenKeysEvery50FlushedWrittenOut", true, false, 50, true, true},
  };
  constexpr int kRows = 300;
  constexpr int kFailing = 137;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Run("CREATE TABLE T (K INTEGER, V INTEGER NOT NULL, PRIMARY KEY (K))");
    Run("CREATE INDEX ByV ON T (V)");
    Run("CREATE TABLE S (O INTEGER, K INTEGER, V INTEGER, PRIMARY KEY (O))");
    // T: 1000, 1003, ...; the rows' keys 1001, 1004, ... between them, or from 5000 on.
    std::vector<int> existing;
    for (int j = 0; j < 400; ++j) existing.push_back(1000 + 3 * j);
    {
      TQueryStatement insert(*directory);
      insert.Prepare("INSERT INTO T VALUES (?, ?)");
      for (const int k : existing) ExecuteWithParams(insert, {P(k), P(k % 7)});
    }
    std::vector<int> keys;
    {
      TQueryStatement insert(*directory);
      insert.Prepare("INSERT INTO S VALUES (?, ?, ?)");
      for (int o = 0; o < kRows; ++o) {
        int k = c.Between ? 1001 + 3 * o : 5000 + o;
        if (o == kFailing && !c.Required) k = 1000 + 3 * 50;
        keys.push_back(k);
        const bool null = o == kFailing && c.Required;
        ExecuteWithParams(insert, {P(o), P(k), null ? PNull(fldInteger) : P(k % 7)});
      }
    }
    if (c.Interval == 0) directory->StartTransaction();
    const std::string interval =
        c.Interval == 0 ? "" : " COMMIT INTERVAL " + std::to_string(c.Interval);
    const std::int32_t buffer = session->TransactionBufferBytes;
    session->SetForceBufferFlush(c.Flushed);
    if (c.WrittenOut) session->TransactionBufferBytes = 1;
    EXPECT_EQ(ErrorOf("INSERT INTO T SELECT K, V FROM S" + interval),
              "code " + std::to_string(c.Required ? QUENTO_REQDERR : QUENTO_KEYVIOL));
    session->SetForceBufferFlush(false);
    session->TransactionBufferBytes = buffer;
    if (c.Interval == 0) directory->Commit(true, false);
    const int kept = c.Interval == 0 ? kFailing : kFailing / c.Interval * c.Interval;
    std::vector<int> expected = existing;
    expected.insert(expected.end(), keys.begin(), keys.begin() + kept);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> texts;
    for (const int k : expected) texts.push_back(std::to_string(k));
    EXPECT_EQ(Walk(""), texts);
    std::vector<std::string> byV = Walk("ByV");
    std::sort(byV.begin(), byV.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(byV, texts);
    for (int o = 0; o < kRows; o += 7) {
      const std::string k = std::to_string(keys[static_cast<std::size_t>(o)]);
      const bool in = o < kept || (o == kFailing && !c.Required);
      EXPECT_EQ(Select("SELECT K FROM T WHERE K = " + k).size(), in ? 1u : 0u) << k;
    }
    // The rows after the failure go in as well.
    Run("INSERT INTO T SELECT K, V FROM S WHERE O > " + std::to_string(kFailing));
    expected.insert(expected.end(), keys.begin() + kFailing + 1, keys.end());
    std::sort(expected.begin(), expected.end());
    texts.clear();
    for (const int k : expected) texts.push_back(std::to_string(k));
    EXPECT_EQ(Walk(""), texts);
    byV = Walk("ByV");
    std::sort(byV.begin(), byV.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(byV, texts);
    Run("DROP TABLE T");
    Run("DROP TABLE S");
  }
}

}  // namespace
}  // namespace engine::sqltest
