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

// A table of twenty rows with codes 10, 20, ... 200; the record numbers in that order.
std::vector<std::int32_t> MakeTensTable(Database& db, const std::string& name) {
  CreateNavTable(db, name, 0);
  std::vector<Row> rows;
  for (int code = 10; code <= 200; code += 10) rows.push_back({code, "n", code % 3});
  return FillTable(db, name, rows);
}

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

// A cursor stepping one key at a time while a second cursor on the same table writes next to
// its position: each step lands on the key the index holds next after the write.
struct InterleavedCase {
  const char* Name;
  int Direction;     // +1 GetNextRecord, -1 GetPriorRecord
  int DeleteCode;    // record deleted through the second cursor (0: none)
  int InsertCode;    // record added through the second cursor (0: none)
  int ExpectedCode;  // the code the step lands on
  int ThenCode;      // and the one the following step lands on
};

TEST(IndexOrderReadTest, StepsSeeWritesOfASecondCursorNextToThePosition) {
  const InterleavedCase cases[] = {
      {"forward, nothing written", 1, 0, 0, 60, 70},
      {"forward, next record deleted", 1, 60, 0, 70, 80},
      {"forward, key added after", 1, 0, 55, 55, 60},
      {"forward, key added before", 1, 0, 45, 60, 70},
      {"forward, next deleted and one added after it", 1, 60, 65, 65, 70},
      {"forward, own record deleted", 1, 50, 0, 60, 70},
      {"forward, own record deleted and one added after it", 1, 50, 55, 55, 60},
      {"back, nothing written", -1, 0, 0, 40, 30},
      {"back, prior record deleted", -1, 40, 0, 30, 20},
      {"back, own record deleted", -1, 50, 0, 40, 30},
      {"back, key added before", -1, 0, 45, 45, 40},
      {"back, key added after", -1, 0, 55, 40, 30},
  };
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  int table = 0;
  for (const InterleavedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "W" + std::to_string(++table);
    const std::vector<std::int32_t> numbers = MakeTensTable(*db, name);

    auto reader = OpenCursor(*db, name);
    auto writer = OpenCursor(*db, name);
    std::vector<std::uint8_t> data(reader->GetRecordSize());
    const auto codeOf = [&] {
      bool isNull = true;
      std::int32_t code = 0;
      reader->GetField(fCodigo, data.data(), isNull, reinterpret_cast<std::uint8_t*>(&code));
      EXPECT_FALSE(isNull);
      return code;
    };
    reader->SetToBegin();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(reader->GetNextRecord(data.data()), QUENTO_NONE);
    ASSERT_EQ(codeOf(), 50);

    if (c.DeleteCode != 0) DeleteRows(*writer, {numbers[c.DeleteCode / 10 - 1]});
    if (c.InsertCode != 0) AppendRow(*writer, {c.InsertCode, "n", 0});
    const std::uint16_t result =
        c.Direction > 0 ? reader->GetNextRecord(data.data()) : reader->GetPriorRecord(data.data());
    ASSERT_EQ(result, QUENTO_NONE);
    EXPECT_EQ(codeOf(), c.ExpectedCode);
    // The walk goes on from there in key order.
    const std::uint16_t further =
        c.Direction > 0 ? reader->GetNextRecord(data.data()) : reader->GetPriorRecord(data.data());
    ASSERT_EQ(further, QUENTO_NONE);
    EXPECT_EQ(codeOf(), c.ThenCode);
    writer->Close();
    reader->Close();
  }
  db.reset();
  FreeFileList();
}

// Reads of several records at once after a second cursor wrote at or next to the reader's
// position: a block read and a run of forward steps start with the record a single step would
// land on, and a cursor put back where a step of the run left it steps on from there.
struct BlockCase {
  const char* Name;
  int DeleteCode;  // record deleted through the second cursor (0: none)
  int InsertCode;  // record added through the second cursor (0: none)
  std::vector<std::int32_t> Expected;  // the codes of the next three records
};

TEST(IndexOrderReadTest, BlockReadsAndForwardRunsSeeWritesOfASecondCursor) {
  const BlockCase cases[] = {
      {"nothing written", 0, 0, {60, 70, 80}},
      {"own record deleted", 50, 0, {60, 70, 80}},
      {"next record deleted", 60, 0, {70, 80, 90}},
      {"key added after", 0, 55, {55, 60, 70}},
  };
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  int table = 0;
  for (const BlockCase& c : cases) {
    for (const bool run : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (run ? ", forward steps" : ", block read"));
      const std::string name = "K" + std::to_string(++table);
      const std::vector<std::int32_t> numbers = MakeTensTable(*db, name);

      auto reader = OpenCursor(*db, name);
      auto writer = OpenCursor(*db, name);
      const std::size_t size = reader->GetRecordSize();
      const std::size_t keySize = reader->GetKeySize();
      std::vector<std::uint8_t> data(size);
      const auto codeOf = [&](const std::uint8_t* record) {
        bool isNull = true;
        std::int32_t code = 0;
        reader->GetField(fCodigo, record, isNull, reinterpret_cast<std::uint8_t*>(&code));
        EXPECT_FALSE(isNull);
        return code;
      };
      reader->SetToBegin();
      for (int i = 0; i < 5; ++i) ASSERT_EQ(reader->GetNextRecord(data.data()), QUENTO_NONE);
      ASSERT_EQ(codeOf(data.data()), 50);

      if (c.DeleteCode != 0) DeleteRows(*writer, {numbers[c.DeleteCode / 10 - 1]});
      if (c.InsertCode != 0) AppendRow(*writer, {c.InsertCode, "n", 0});
      std::vector<std::uint8_t> block(3 * size);
      std::vector<std::uint8_t> keys(3 * keySize);
      std::vector<TDataCursor::TStepPlace> places(3);
      // Forward steps may stop before a record the file must give: the reader calls again.
      std::int32_t read = 0;
      while (read < 3) {
        std::int32_t count = 3 - read;
        const std::uint16_t code =
            run ? reader->ReadForwardSteps(count, block.data() + read * size,
                                           keys.data() + read * keySize, places.data() + read)
                : reader->ReadRecordBlock(count, block.data() + read * size);
        ASSERT_EQ(code, QUENTO_NONE);
        ASSERT_GT(count, 0);
        if (!run) {
          ASSERT_EQ(count, 3);
        }
        read += count;
      }
      std::vector<std::int32_t> codes;
      for (int i = 0; i < read; ++i) codes.push_back(codeOf(block.data() + i * size));
      EXPECT_EQ(codes, c.Expected);
      if (!run) continue;
      // Each row's key is its bookmark.
      for (int i = 0; i < read; ++i) {
        ASSERT_TRUE(writer->SetToBookmark(keys.data() + i * keySize, false, false));
        ASSERT_EQ(writer->GetCurrentRecord(data.data(), false), QUENTO_NONE);
        EXPECT_EQ(codeOf(data.data()), c.Expected[i]);
      }
      // Back on the first row read: the current record is that row's, and the steps go on
      // from it, past a record the second cursor deletes meanwhile.
      reader->ReturnTo(places[0], block.data(), keys.data());
      ASSERT_EQ(reader->GetCurrentRecord(data.data(), false), QUENTO_NONE);
      EXPECT_EQ(codeOf(data.data()), c.Expected[0]);
      DeleteRows(*writer, {numbers[c.Expected[1] / 10 - 1]});
      ASSERT_EQ(reader->GetNextRecord(data.data()), QUENTO_NONE);
      EXPECT_EQ(codeOf(data.data()), c.Expected[2]);
      ASSERT_EQ(reader->GetPriorRecord(data.data()), QUENTO_NONE);
      EXPECT_EQ(codeOf(data.data()), c.Expected[0]);
      writer->Close();
      reader->Close();
    }
  }
  db.reset();
  FreeFileList();
}

}  // namespace
}  // namespace engine
