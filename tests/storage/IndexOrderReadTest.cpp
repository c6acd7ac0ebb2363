// Forward reads in index order over records scattered in the file: the records of the next steps
// are read in batches, and every step must still hand out the record the index names, with the
// bytes the file holds, whatever the cache size, range and index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/NavigationTestSupport.h"

namespace engine {
namespace {

using namespace navtest;
using tabletest::ScratchFolder;

struct ReadCase {
  const char* Name;
  int CacheRecords;         // the session's record buffer count
  const char* Index;        // active index
  int LowGroup, HighGroup;  // range on the first field (Grupo), none when LowGroup < 0
};

TEST(IndexOrderReadTest, StepsHandOutTheRecordsOfTheIndexInItsOrder) {
  const ReadCase cases[] = {
      {"whole index, small cache", 8, "GrupoCodigo", -1, 0},
      {"whole index, cache below a batch", 100, "GrupoCodigo", -1, 0},
      {"whole index, large cache", 100000, "GrupoCodigo", -1, 0},
      {"names", 64, "Nombre", -1, 0},
      {"range of groups", 64, "GrupoCodigo", 3, 5},
      {"range of one group", 8, "GrupoDesc", 7, 7},
  };
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  CreateNavTable(*db, "B", 0);
  // Codes and groups shuffled against the record order; every seventh record deleted again.
  std::mt19937 random(20261212);
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "n%05u", static_cast<unsigned>(random() % 100000));
    rows.push_back({i * 5 + 1, std::string(name), static_cast<std::int32_t>(random() % 10)});
  }
  std::shuffle(rows.begin(), rows.end(), random);
  const std::vector<std::int32_t> numbers = FillTable(*db, "B", rows);
  {
    auto writer = OpenCursor(*db, "B", true);
    std::vector<std::int32_t> dropped;
    for (const std::int32_t n : numbers)
      if (n % 7 == 0) dropped.push_back(n);
    DeleteRows(*writer, dropped);
    writer->Close();
  }
  std::vector<std::int32_t> codeOf(numbers.size() + 1, 0);
  std::vector<std::int32_t> groupOf(numbers.size() + 1, 0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    codeOf[numbers[i]] = rows[i].Codigo;
    groupOf[numbers[i]] = rows[i].Grupo;
  }

  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    db->Session->RecordBufferCount = c.CacheRecords;
    auto cursor = OpenCursor(*db, "B");
    cursor->SetIndexName(c.Index);
    if (c.LowGroup >= 0) {
      const std::vector<std::uint8_t> low = MakeRecord(*cursor, {0, std::nullopt, c.LowGroup});
      const std::vector<std::uint8_t> high = MakeRecord(*cursor, {0, std::nullopt, c.HighGroup});
      cursor->SetRange(false, low.data(), 1, high.data(), 1);
    }
    // The order the index gives, walked without loading a record.
    const std::vector<std::int32_t> expected = WalkForward(*cursor, false);
    ASSERT_GT(expected.size(), 10u);
    for (const std::int32_t n : expected) {
      ASSERT_NE(n % 7, 0);
      if (c.LowGroup >= 0) {
        ASSERT_GE(groupOf[n], c.LowGroup);
        ASSERT_LE(groupOf[n], c.HighGroup);
      }
    }

    // Twice: the second pass meets the records the first left in the cache.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::uint8_t> data(cursor->GetRecordSize());
      std::vector<std::int32_t> seen;
      cursor->SetToBegin();
      while (cursor->GetNextRecord(data.data()) == QUENTO_NONE) {
        const std::int32_t n = cursor->GetRecordID();
        seen.push_back(n);
        bool isNull = true;
        std::int32_t code = 0;
        cursor->GetField(fCodigo, data.data(), isNull, reinterpret_cast<std::uint8_t*>(&code));
        ASSERT_FALSE(isNull);
        ASSERT_EQ(code, codeOf[n]) << "record " << n;
        if (seen.size() > expected.size()) break;
      }
      EXPECT_EQ(seen, expected) << "pass " << pass;
    }
    // Back from the end after the batches: the same records the other way.
    std::vector<std::uint8_t> data(cursor->GetRecordSize());
    std::vector<std::int32_t> back;
    cursor->SetToEnd();
    while (cursor->GetPriorRecord(data.data()) == QUENTO_NONE && back.size() <= expected.size())
      back.push_back(cursor->GetRecordID());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, expected);
    cursor->Close();
  }
  db.reset();
  FreeFileList();
}

}  // namespace
}  // namespace engine
