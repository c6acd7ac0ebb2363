// The "Sys Deleted" index of a scratch query result (exclusive, temporary, records in arrival
// order): appends leave their keys out, and every step that reads or changes the index (a delete,
// the sort, a close that keeps the files) finds it complete and in order.
#include <gtest/gtest.h>

#include <map>

#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

class ResultTableKeysTest : public CursorFixture {
 protected:
  // Codigo INTEGER, Nombre CHAR(20), no index: the layout of a result table.
  TDataCursor& OpenResult(const std::string& name = "R") {
    TTableDefinition def;
    def.Fields = {MakeField(1, "Codigo", fldInteger), MakeField(2, "Nombre", fldString, 20)};
    Create(def, name);
    TDataCursor& cursor = NewCursor(name, true);
    cursor.SetQueryResult(true);
    cursor.SetTemporary(true);
    cursor.Open();
    return cursor;
  }
  // The deleted flag of each slot's "Sys Deleted" entry, and that each key names the AUTOINC
  // value of its record.
  std::map<std::uint32_t, int> Flags(TDataCursor& cursor) {
    cursor.Table()->FlushBuffers({.Blob = true});
    std::map<std::uint32_t, int> flags;
    for (const auto& [key, recordNo] : DeletedEntries(cursor)) {
      EXPECT_EQ(flags.count(recordNo), 0u) << "two entries for slot " << recordNo;
      flags[recordNo] = key[0];
    }
    return flags;
  }
  std::vector<std::int32_t> Codes(TDataCursor& cursor) {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      codes.push_back(IntField(cursor, record.data(), 1));
    return codes;
  }
  // Every record's bytes in the cursor's order, header (link, AUTOINC value) included.
  std::vector<std::vector<std::uint8_t>> Records(TDataCursor& cursor) {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) records.push_back(record);
    return records;
  }
  void DeleteAt(TDataCursor& cursor, int position) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    for (int i = 0; i < position; ++i) ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    cursor.DeleteRecord(record.data(), true);
  }
};

TEST_F(ResultTableKeysTest, SysDeletedIsCompleteWheneverItIsUsed) {
  TDataCursor& cursor = OpenResult();
  for (int code : {60, 50, 40, 30, 20, 10}) Append(cursor, code, "n");
  // A delete finds the keys of the records appended before it.
  DeleteAt(cursor, 2);
  EXPECT_EQ(Flags(cursor),
            (std::map<std::uint32_t, int>{{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
  // Records in arrival order: new slots at the end, the deleted one stays.
  Append(cursor, 45, "n");
  Append(cursor, 5, "n");
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{60, 40, 30, 20, 10, 45, 5}));

  // The sort renumbers the records and builds the index anew.
  TSortRequest request;
  const std::vector<TFieldDesc> keys = {cursor.GetFieldDef(1)};
  request.Fields = keys;
  ASSERT_EQ(cursor.BulkProcess(request), 7);
  cursor.Refresh();
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{5, 10, 20, 30, 40, 45, 60}));
  std::map<std::uint32_t, int> live;
  for (std::uint32_t n = 1; n <= 7; ++n) live[n] = 0;

  // Appended after the sort, deleted from: every slot has its entry.
  Append(cursor, 70, "n");
  Append(cursor, 80, "n");
  DeleteAt(cursor, 1);
  live[1] = 1;
  live[8] = 0;
  live[9] = 0;
  EXPECT_EQ(Flags(cursor), live);
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{10, 20, 30, 40, 45, 60, 70, 80}));

  // A close that keeps the files completes the index: reopened, it has every slot.
  Append(cursor, 90, "n");
  cursor.Close(false);
  TDataCursor& again = NewCursor("R", true);
  again.Open();
  live[10] = 0;
  EXPECT_EQ(Flags(again), live);
  DeleteAt(again, 9);
  EXPECT_EQ(Codes(again), (std::vector<std::int32_t>{10, 20, 30, 40, 45, 60, 70, 80}));
}

// Records appended a block at a time are the records single appends store: the same slots,
// links, AUTOINC values and counts, and "Sys Deleted" keys that a delete and the sort find
// complete, also with single appends before, between and after the blocks.
TEST_F(ResultTableKeysTest, BlockAppendsStoreWhatSingleAppendsStore) {
  TDataCursor& single = OpenResult("S");
  TDataCursor& blocks = OpenResult("B");
  auto row = [](TDataCursor& cursor, int code) {
    Row r(cursor);
    r.Int(1, code).Text(2, "n" + std::to_string(code));
    return r.Bytes();
  };
  const std::vector<std::vector<int>> parts = {{60}, {50, 40, 30, 20}, {10}, {70}, {35, 25}};
  for (std::size_t p = 0; p < parts.size(); ++p) {
    std::vector<std::uint8_t> block;
    for (int code : parts[p]) {
      single.AppendRecord(row(single, code).data(), false);
      const std::vector<std::uint8_t> bytes = row(blocks, code);
      block.insert(block.end(), bytes.begin(), bytes.end());
    }
    // Parts 0 and 2 go one by one on both sides.
    if (p == 0 || p == 2) {
      for (int code : parts[p]) blocks.AppendRecord(row(blocks, code).data(), false);
    } else {
      ASSERT_TRUE(
          blocks.AppendRecordBlock(block.data(), static_cast<std::int32_t>(parts[p].size())));
    }
    EXPECT_EQ(blocks.GetRecordCount(), single.GetRecordCount()) << "after part " << p;
  }
  // Appends that do not reposition are seen once the cursors refresh, as the SQL executor does.
  single.Refresh();
  blocks.Refresh();
  ASSERT_EQ(Records(single).size(), 9u);
  EXPECT_EQ(Records(blocks), Records(single));
  EXPECT_EQ(blocks.Table()->DataFile().GetLastAutoInc(), 9);
  EXPECT_EQ(blocks.Table()->DataFile().GetLastRecordNumber(), 9);

  DeleteAt(single, 3);
  DeleteAt(blocks, 3);
  EXPECT_EQ(Flags(blocks), Flags(single));
  EXPECT_EQ(Records(blocks), Records(single));

  TSortRequest request;
  const std::vector<TFieldDesc> keys = {single.GetFieldDef(1)};
  request.Fields = keys;
  ASSERT_EQ(single.BulkProcess(request), 8);
  ASSERT_EQ(blocks.BulkProcess(request), 8);
  single.Refresh();
  blocks.Refresh();
  EXPECT_EQ(Codes(blocks), (std::vector<std::int32_t>{10, 20, 25, 30, 35, 50, 60, 70}));
  EXPECT_EQ(Records(blocks), Records(single));
}

// A table that keeps keys or is not a scratch result refuses a block append and is left as it
// was.
TEST_F(ResultTableKeysTest, BlockAppendIsRefusedByOtherTables) {
  Create(PeopleDefinition(), "P");
  TDataCursor& cursor = NewCursor("P", true);
  cursor.Open();
  Append(cursor, 1, "a");
  Row row(cursor);
  row.Int(1, 2).Text(2, "b");
  EXPECT_FALSE(cursor.AppendRecordBlock(row.Data(), 1));
  EXPECT_EQ(cursor.GetRecordCount(), 1);
  EXPECT_EQ(cursor.Table()->DataFile().GetLastRecordNumber(), 1);
}

// A table of its own records (not a query result) gets its index at once from the sort.
TEST_F(ResultTableKeysTest, TheSortRebuildsSysDeletedOfAnOrdinaryTable) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "Codigo", fldInteger), MakeField(2, "Nombre", fldString, 20)};
  Create(def, "P");
  TDataCursor& cursor = NewCursor("P", true);
  cursor.Open();
  for (int code : {30, 10, 20, 40}) Append(cursor, code, "n");
  DeleteAt(cursor, 4);
  TSortRequest request;
  const std::vector<TFieldDesc> keys = {cursor.GetFieldDef(1)};
  request.Fields = keys;
  ASSERT_EQ(cursor.BulkProcess(request), 3);
  cursor.Refresh();
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{10, 20, 30}));
  cursor.Table()->FlushBuffers({.Blob = true});
  std::map<std::uint32_t, std::vector<std::uint8_t>> entries;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) entries[recordNo] = key;
  EXPECT_EQ(entries,
            (std::map<std::uint32_t, std::vector<std::uint8_t>>{
                {1, {0, 0x80, 0, 0, 1}}, {2, {0, 0x80, 0, 0, 2}}, {3, {0, 0x80, 0, 0, 3}}}));
  DeleteAt(cursor, 2);
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{10, 30}));
}

}  // namespace
}  // namespace engine
