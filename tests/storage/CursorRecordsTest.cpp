// The cursor's record operations: defaults and validity checks, reading, appending, modifying
// and deleting with the key upkeep of every index and of "Sys Deleted", AUTOINC values, and
// the two lock protocols between cursors and processes.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/DateUtils.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/OsLayer.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

class BlobCapableHooks : public TCursorBlobHooks {
 public:
  bool SupportsBlobs() const override { return true; }
};

class CursorRecordsTest : public CursorFixture {
 protected:
  std::vector<std::uint8_t> Buffer(TDataCursor& cursor) {
    return std::vector<std::uint8_t>(cursor.GetRecordSize(), 0);
  }
  // The codes in the table, in the cursor's order.
  std::vector<std::int32_t> Codes(TDataCursor& cursor) {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> record = Buffer(cursor);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      codes.push_back(IntField(cursor, record.data(), 1));
    }
    return codes;
  }
  // Deletes the record whose field 1 (the primary key) is code, found through the key.
  void DeleteByCode(TDataCursor& cursor, std::int32_t code) {
    Row key(cursor);
    key.Int(1, code);
    TKeyBuffer bytes{};
    cursor.BuildKey(key.Data(), bytes.data(), key.Data());
    ASSERT_TRUE(cursor.SearchKey(bytes.data(), false, false)) << code;
    std::vector<std::uint8_t> record = Buffer(cursor);
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    cursor.DeleteRecord(record.data(), true);
  }
};

// Local time of day now, for the CURRENT_ defaults.
std::int32_t TodayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return *EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TEST_F(CursorRecordsTest, NewRecordsTakeTheFieldsDefaults) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "Codigo", fldInteger),  MakeField(2, "Alta", fldDate),
                MakeField(3, "Hora", fldTimeStamp),  MakeField(4, "Nombre", fldString, 10),
                MakeField(5, "Cuenta", fldSmallInt), MakeField(6, "Monto", fldBCD),
                MakeField(7, "Activo", fldBoolean),  MakeField(8, "Blancos", fldString, 5)};
  def.Fields[5].Scale = 2;
  SetShortString(def.Fields[1].DefaultValue, "current_date");
  SetShortString(def.Fields[2].DefaultValue, "CURRENT_TIME");
  SetShortString(def.Fields[3].DefaultValue, "sin nombre");
  SetShortString(def.Fields[4].DefaultValue, "-12");
  SetShortString(def.Fields[5].DefaultValue, "12.345");
  SetShortString(def.Fields[6].DefaultValue, "true");
  SetShortString(def.Fields[7].DefaultValue, "   ");
  Create(def);
  TDataCursor& cursor = OpenCursor();
  std::vector<std::uint8_t> record = Buffer(cursor);
  record.assign(record.size(), 0xAB);
  const std::int32_t before = TodayNumber();
  cursor.InitRecord(record.data());
  const std::int32_t after = TodayNumber();
  EXPECT_EQ(IntField(cursor, record.data(), 1), -1);  // no default: NULL
  const std::int32_t day = IntField(cursor, record.data(), 2);
  EXPECT_TRUE(day == before || day == after);
  std::uint8_t value[kMaxFieldSize + 1] = {};
  bool isNull = true;
  cursor.GetField(3, record.data(), isNull, value);
  double stamp;
  std::memcpy(&stamp, value, 8);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(static_cast<std::int64_t>(stamp) / kMsPerDay, 693594);  // 30 December 1899
  EXPECT_EQ(TextField(cursor, record.data(), 4), "sin nombre");
  cursor.GetField(5, record.data(), isNull, value);
  std::int16_t small;
  std::memcpy(&small, value, 2);
  EXPECT_EQ(small, -12);
  cursor.GetField(6, record.data(), isNull, value);
  TBcd bcd;
  std::memcpy(&bcd, value, sizeof bcd);
  EXPECT_EQ(BCDToCurrency(bcd), 123500);  // two decimals: 12.35
  cursor.GetField(7, record.data(), isNull, value);
  EXPECT_EQ(value[0], 1);
  cursor.GetField(8, record.data(), isNull, value);
  EXPECT_TRUE(isNull);  // blanks are trimmed to nothing

  Create(PeopleDefinition(), "P");
  TDataCursor& plain = OpenCursor("P");
  std::vector<std::uint8_t> zero = Buffer(plain);
  zero.assign(zero.size(), 7);
  plain.InitRecord(zero.data());
  EXPECT_EQ(zero, Buffer(plain));
}

TEST_F(CursorRecordsTest, ValidityChecksRunBeforeAnythingIsWritten) {
  TTableDefinition def = PeopleDefinition();
  def.Fields.push_back(MakeField(3, "Edad", fldInteger));
  def.Fields[1].Required = 1;
  SetShortString(def.Fields[2].MinValue, "1");
  SetShortString(def.Fields[2].MaxValue, "120");
  Create(def);
  TDataCursor& cursor = OpenCursor();
  {
    Row first(cursor);
    first.Int(1, 1).Text(2, "uno").Int(3, 40);
    cursor.AppendRecord(first.Data(), true);
  }
  const std::uint64_t dat = FileDigest(folder / "T.DAT");
  const std::uint64_t idx = FileDigest(folder / "T.IDX");
  struct Case {
    const char* what;
    std::function<void(Row&)> fill;
    std::uint16_t code;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"required NULL", [](Row& r) { r.Int(1, 5).Null(2).Int(3, 30); }, QUENTO_REQDERR, "Nombre"},
      {"NULL below the minimum", [](Row& r) { r.Int(1, 5).Text(2, "x"); }, QUENTO_MINVALERR,
       "Edad"},
      {"below the minimum", [](Row& r) { r.Int(1, 5).Text(2, "x").Int(3, 0); }, QUENTO_MINVALERR,
       "Edad"},
      {"above the maximum", [](Row& r) { r.Int(1, 5).Text(2, "x").Int(3, 121); }, QUENTO_MAXVALERR,
       "Edad"},
  };
  for (const Case& c : cases) {
    Row row(cursor);
    c.fill(row);
    try {
      cursor.AppendRecord(row.Data(), true);
      ADD_FAILURE() << c.what;
    } catch (const EQUENTOEngineError& error) {
      EXPECT_EQ(error.ErrorCode, c.code) << c.what;
      EXPECT_EQ(error.FieldName, c.field) << c.what;
    }
  }
  EXPECT_EQ(FileDigest(folder / "T.DAT"), dat);
  EXPECT_EQ(FileDigest(folder / "T.IDX"), idx);
  // The limits themselves pass.
  for (const std::int32_t age : {1, 120}) {
    Row row(cursor);
    row.Int(1, 10 + age).Text(2, "x").Int(3, age);
    cursor.AppendRecord(row.Data(), true);
  }
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{1, 11, 130}));
}

// A duplicate append is refused before anything is written: the data, index and BLOB files
// are byte for byte what they were.
TEST_F(CursorRecordsTest, DuplicateAppendLeavesTheFilesUntouched) {
  TTableDefinition def = PeopleDefinition();
  def.Fields.push_back(MakeField(3, "Nota", fldBlob));
  def.IndexCount = 2;
  def.Indexes[2] = IndexDef("UniqueName", {2});
  {
    TDataCursor& creator = NewCursor("T", true);
    creator.SetBlobHooks(std::make_unique<BlobCapableHooks>());
    creator.CreateTable(def, false);
  }
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 300; ++i) Append(cursor, i, "nombre " + std::to_string(i));
  const std::vector<std::string> files = {folder / "T.DAT", folder / "T.IDX", folder / "T.BLB"};
  std::vector<std::uint64_t> before;
  for (const std::string& file : files) before.push_back(FileDigest(file));
  ASSERT_NE(before[2], 0u);
  const std::int32_t lastAutoInc = cursor.GetLastAutoInc();
  std::vector<std::uint8_t> current(cursor.GetRecordData(),
                                    cursor.GetRecordData() + cursor.GetRecordSize());
  for (const auto& [code, name, index] : std::vector<std::tuple<int, std::string, std::string>>{
           {150, "otro", ""}, {999, "nombre 7", "UniqueName"}}) {
    Row row(cursor);
    row.Int(1, code).Text(2, name);
    try {
      cursor.AppendRecord(row.Data(), true);
      ADD_FAILURE() << name;
    } catch (const EQUENTOEngineError& error) {
      EXPECT_EQ(error.ErrorCode, QUENTO_KEYVIOL);
      EXPECT_EQ(error.IndexName, index);
    }
  }
  EXPECT_EQ(cursor.GetLastAutoInc(), lastAutoInc);
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 300);
  cursor.Close();
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(FileDigest(files[i]), before[i]) << files[i];
}

// With one unique index its insertion is the duplicate check: a duplicate at the start, the
// end or inside a tree of two levels is refused with the files as they were, and the next
// appends still take their places in key order.
TEST_F(CursorRecordsTest, DuplicateOfTheOnlyUniqueKeyIsRefusedAnywhereInTheTree) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  constexpr int kRows = 3000;
  for (int i = 1; i <= kRows; ++i) Append(cursor, 2 * i, "nombre " + std::to_string(i));
  const std::uint64_t dat = FileDigest(folder / "T.DAT");
  const std::uint64_t idx = FileDigest(folder / "T.IDX");
  for (const std::int32_t code : {2, 2 * kRows, 1000}) {
    Row row(cursor);
    row.Int(1, code).Text(2, "otro");
    EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(row.Data(), true); }), QUENTO_KEYVIOL) << code;
  }
  // The interior pages' key counts, which record numbers are found by, are as they were.
  for (const std::int32_t recNo : {1, 1000, 1500, kRows}) {
    ASSERT_TRUE(cursor.SetToRecNo(recNo)) << recNo;
    EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 1), 2 * recNo) << recNo;
  }
  cursor.Close();
  EXPECT_EQ(FileDigest(folder / "T.DAT"), dat);
  EXPECT_EQ(FileDigest(folder / "T.IDX"), idx);
  TDataCursor& again = OpenCursor();
  for (const std::int32_t code : {1, 1001, 2 * kRows + 1}) Append(again, code, "nuevo");
  for (const auto& [code, recNo] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {1, 1}, {1001, 502}, {2996, 1500}, {2 * kRows, kRows + 2}, {2 * kRows + 1, kRows + 3}}) {
    ASSERT_TRUE(again.SetToRecNo(recNo)) << code;
    EXPECT_EQ(IntField(again, again.GetRecordData(), 1), code) << recNo;
  }
  EXPECT_EQ(again.Table()->GetRecordCount(), kRows + 3);
}

// After an append the cursor stands where a search for the new record's key puts it: the same
// record and record number, and the same records one step on and one step back. Appends at the
// first, last and middle keys (with leaf splits on the way), among equal names of a non-unique
// index, and on cursors with a range or a filter that the new record may fail.
TEST_F(CursorRecordsTest, AppendLeavesTheCursorWhereASearchWould) {
  constexpr int kRows = 1500;
  struct Case {
    const char* what;
    const char* index;  // "" for the primary index
    std::function<std::int32_t(int)> code;
    std::int32_t rangeLow;  // 0: no range on Codigo
    std::int32_t rangeHigh;
    bool filter;  // only codes not divisible by 3 pass
  };
  const std::vector<Case> cases = {
      {"last key", "", [](int i) { return i; }, 0, 0, false},
      {"first key", "", [](int i) { return kRows - i; }, 0, 0, false},
      {"middle keys", "", [](int i) { return (i * 7919) % kRows; }, 0, 0, false},
      {"equal names", "ByName", [](int i) { return (i * 7919) % kRows; }, 0, 0, false},
      {"range", "", [](int i) { return (i * 7919) % kRows; }, 300, 900, false},
      {"filter", "ByName", [](int i) { return (i * 7919) % kRows; }, 0, 0, true},
      {"range on names", "ByName", [](int i) { return kRows - i; }, 2, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = "T" + std::to_string(&c - cases.data());
    Create(PeopleDefinition(), table);
    TDataCursor& cursor = OpenCursor(table);
    if (*c.index != 0) cursor.SetIndexName(c.index);
    if (c.filter) {
      TFilter& filter =
          cursor.AddFilter(nullptr, {}, nullptr,
                           [](void*, TDataCursor& owner, const std::uint8_t* record, std::int32_t) {
                             return IntField(owner, record, 1) % 3 != 0;
                           },
                           {.EstimateCounts = true, .CostBased = true});
      cursor.ActivateFilter(&filter);
    }
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    // Record number and record of the position, then of one step forward, back, and back again
    // (the codes; -1 past either end).
    const auto around = [&] {
      std::vector<std::int32_t> seen = {cursor.GetRecNo(), cursor.GetRecordID()};
      for (const bool forward : {true, false, false}) {
        const std::uint16_t result =
            forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
        seen.push_back(result == 0 ? IntField(cursor, record.data(), 1) : -1);
        seen.push_back(cursor.GetRecNo());
      }
      return seen;
    };
    for (int i = 0; i < kRows; ++i) {
      const std::int32_t code = c.code(i);
      if (i == 1 && c.rangeLow != 0) {
        // On names the bounds are the names of the bound codes.
        Row low(cursor);
        low.Int(1, c.rangeLow).Text(2, "n" + std::to_string(c.rangeLow % 7));
        Row high(cursor);
        high.Int(1, c.rangeHigh).Text(2, "n" + std::to_string(c.rangeHigh % 7));
        cursor.SetRange(false, low.Data(), 1, high.Data(), 1);
      }
      Row row(cursor);
      row.Int(1, code).Text(2, "n" + std::to_string(code % 7));
      cursor.AppendRecord(row.Data(), true);
      const std::vector<std::uint8_t> appended(cursor.GetRecordData(),
                                               cursor.GetRecordData() + cursor.GetRecordSize());
      const std::vector<std::int32_t> afterAppend = around();
      TKeyBuffer key{};
      cursor.BuildKey(appended.data(), key.data(), appended.data());
      cursor.SearchKey(key.data(), true, false);
      ASSERT_EQ(afterAppend, around()) << "code " << code;
      // The next append starts from a record, not from before the first or after the last.
      cursor.SearchKey(key.data(), true, false);
    }
  }
}

// With primary key fields a deleted slot is reused: the record in slot 5 is deleted and the
// next append takes slot 5, which "Sys Deleted" then holds as live with its new AUTOINC value.
TEST_F(CursorRecordsTest, AppendReusesTheSlotOfADeletedRecord) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Append(cursor, i * 10, "n"), i);
  Row key(cursor);
  key.Int(1, 50);
  cursor.SetToBegin();
  std::vector<std::uint8_t> record = Buffer(cursor);
  while (cursor.GetNextRecord(record.data()) == 0 && IntField(cursor, record.data(), 1) != 50) {
  }
  ASSERT_EQ(GetRecordLink(record.data()), 5);
  cursor.DeleteRecord(record.data(), true);
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 9);
  EXPECT_EQ(Append(cursor, 55, "nuevo"), 5);
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 10);
  EXPECT_EQ(GetRecordAutoInc(cursor.GetRecordData()), 11);
  const auto entries = DeletedEntries(cursor);
  ASSERT_EQ(entries.size(), 10u);
  for (const auto& [key31, recordNo] : entries) {
    EXPECT_EQ(key31[0], 0) << recordNo;  // every slot is live again
    if (recordNo == 5) {
      EXPECT_EQ(key31, (std::vector<std::uint8_t>{0, 0x80, 0, 0, 11}));
    }
  }
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{10, 20, 30, 40, 55, 60, 70, 80, 90, 100}));

  // Without primary key fields records stay in arrival order: a new slot at the end.
  Create(PeopleDefinition(false), "R");
  TDataCursor& inOrder = OpenCursor("R");
  for (int i = 1; i <= 3; ++i) Append(inOrder, i, "r");
  inOrder.SetToBegin();
  inOrder.GetNextRecord(record.data());
  inOrder.DeleteRecord(record.data(), true);
  EXPECT_EQ(Append(inOrder, 4, "r"), 4);
  EXPECT_EQ(Codes(inOrder), (std::vector<std::int32_t>{2, 3, 4}));
}

// Equal keys in "Sys Deleted" (an AUTOINC value handed out again) are told apart by record
// number: deleting one record never marks the other as deleted.
TEST_F(CursorRecordsTest, SysDeletedKeysAreMatchedByRecordNumberToo) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  Append(cursor, 1, "a");
  Append(cursor, 2, "b");
  cursor.SetLastAutoInc(0);
  Append(cursor, 3, "c");  // AUTOINC 1 again, in slot 3
  std::vector<std::uint8_t> record = Buffer(cursor);
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  ASSERT_EQ(GetRecordLink(record.data()), 1);
  cursor.DeleteRecord(record.data(), true);
  std::map<std::uint32_t, std::uint8_t> flags;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) flags[recordNo] = key[0];
  EXPECT_EQ(flags, (std::map<std::uint32_t, std::uint8_t>{{1, 1}, {2, 0}, {3, 0}}));
  // Slot 1 taken again: the deleted entry of slot 1 becomes live, not another one.
  Append(cursor, 4, "d");
  flags.clear();
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) flags[recordNo] = key[0];
  EXPECT_EQ(flags, (std::map<std::uint32_t, std::uint8_t>{{1, 0}, {2, 0}, {3, 0}}));
}

// Many equal keys in "Sys Deleted", across leaves: each AUTOINC value handed out three times,
// every record deleted, then every slot taken again. Each append finds the entry of its own
// slot among the equal keys, wherever the search first meets one of them.
TEST_F(CursorRecordsTest, FreedSlotsAreTakenAgainAmongEqualDeletedKeys) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  constexpr int kValues = 200;
  constexpr int kRecords = 3 * kValues;
  for (int i = 1; i <= kRecords; ++i) {
    if (i % kValues == 1) cursor.SetLastAutoInc(0);
    Append(cursor, i, "n");
  }
  std::vector<std::uint8_t> record = Buffer(cursor);
  for (int i = 0; i < kRecords; ++i) {
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    cursor.DeleteRecord(record.data(), true);
  }
  std::map<std::vector<std::uint8_t>, int> copies;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) ++copies[key];
  ASSERT_EQ(copies.size(), static_cast<std::size_t>(kValues));
  for (const auto& [key, count] : copies) {
    EXPECT_EQ(key[0], 1);
    EXPECT_EQ(count, 3);
  }
  for (int i = 1; i <= kRecords; ++i) Append(cursor, 1000 + i, "m");
  std::map<std::uint32_t, std::uint8_t> flags;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) flags[recordNo] = key[0];
  ASSERT_EQ(flags.size(), static_cast<std::size_t>(kRecords));
  for (const auto& [recordNo, flag] : flags) EXPECT_EQ(flag, 0) << recordNo;
  EXPECT_EQ(cursor.Table()->GetRecordCount(), kRecords);
}

// The AUTOINC value is computed once: after 2147483647 it wraps to 1 in the record, in the key
// of "Sys Deleted" and in the header alike. Given values must be new, and a higher one raises
// the table's last value.
TEST_F(CursorRecordsTest, AutoIncValuesWrapInOnePlaceAndGivenOnesMustBeNew) {
  TTableDefinition def = PeopleDefinition();
  def.Fields.push_back(MakeField(3, "Id", fldInteger));
  def.Fields.back().SubType = fldstAutoInc;
  Create(def);
  TDataCursor& cursor = OpenCursor();
  Append(cursor, 1, "a");
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 3), 1);
  cursor.SetLastAutoInc(INT32_MAX - 1);
  Append(cursor, 2, "b");
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 3), INT32_MAX);
  Append(cursor, 3, "c");
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 3), 1);
  EXPECT_EQ(cursor.GetLastAutoInc(), 1);
  std::map<std::uint32_t, std::vector<std::uint8_t>> keys;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) keys[recordNo] = key;
  EXPECT_EQ(keys[3], (std::vector<std::uint8_t>{0, 0x80, 0, 0, 1}));
  EXPECT_EQ(keys[2], (std::vector<std::uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF}));

  cursor.SetSuppressAutoInc(true);
  Row given(cursor);
  given.Int(1, 4).Text(2, "d");
  SetRecordAutoInc(given.Data(), INT32_MAX);
  EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(given.Data(), true); }), QUENTO_KEYVIOL);
  SetRecordAutoInc(given.Data(), 500);
  cursor.AppendRecord(given.Data(), true);
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 3), 500);
  EXPECT_EQ(cursor.GetLastAutoInc(), 500);
  Row lower(cursor);
  lower.Int(1, 5).Text(2, "e");
  SetRecordAutoInc(lower.Data(), 300);
  cursor.AppendRecord(lower.Data(), true);
  EXPECT_EQ(cursor.GetLastAutoInc(), 500);
}

TEST_F(CursorRecordsTest, ModifyKeepsEveryIndexInStep) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 200; ++i) Append(cursor, i, "nombre " + std::to_string(1000 - i));
  std::vector<std::uint8_t> record = Buffer(cursor);
  cursor.SetToBegin();
  for (int i = 1; i <= 200; ++i) {
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    if (i % 3 != 0) continue;
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    Row changed(cursor);
    changed.Bytes() = record;
    changed.Int(1, 1000 + i).Text(2, "cambiado " + std::to_string(i));
    cursor.ModifyRecord(changed.Data(), true, false);
  }
  // An unchanged AUTOINC value, and a changed key refused when it is taken.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  Row taken(cursor);
  taken.Bytes() = record;
  taken.Int(1, 1);
  EXPECT_EQ(ErrorOf([&] { cursor.ModifyRecord(taken.Data(), true, false); }), QUENTO_KEYVIOL);
  cursor.CancelRecord();
  const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  for (const auto& [index, result] : check.Indexes) {
    EXPECT_EQ(result.Entries.size(), 200u) << index;
  }
  const std::vector<std::int32_t> codes = Codes(cursor);
  ASSERT_EQ(codes.size(), 200u);
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 1198);
}

// A delete after a positioning call that reads nothing (SetToRecordId) removes that record's
// own keys, not those of the record the buffer last held.
TEST_F(CursorRecordsTest, DeleteAfterSetToRecordIdRemovesThatRecordsKeys) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 10; ++i) Append(cursor, i, "nombre " + std::to_string(i));
  std::vector<std::uint8_t> record = Buffer(cursor);
  cursor.SetIndexNumber(kNoIndex);
  cursor.SetToBegin();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  cursor.SetToRecordId(7);
  cursor.DeleteRecord(nullptr, true);
  const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  cursor.SetIndexNumber(0);
  EXPECT_EQ(Codes(cursor), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
}

// Under the optimistic protocol an edit whose record another cursor changed meanwhile is
// refused with 8708, again and again, until it is cancelled.
TEST_F(CursorRecordsTest, OptimisticEditOfAChangedRecordFailsUntilCancelled) {
  db->Session->SetLockProtocol(lpOptimistic);
  Create(PeopleDefinition());
  TDataCursor& mine = OpenCursor();
  TDataCursor& theirs = OpenCursor();
  Append(mine, 1, "original");
  std::vector<std::uint8_t> record = Buffer(mine);
  mine.SetToBegin();
  ASSERT_EQ(mine.GetNextRecord(record.data()), 0);
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), true), 0);

  std::vector<std::uint8_t> other = Buffer(theirs);
  theirs.SetToBegin();
  ASSERT_EQ(theirs.GetNextRecord(other.data()), 0);
  ASSERT_EQ(theirs.GetCurrentRecord(other.data(), true), 0);
  Row changed(theirs);
  changed.Bytes() = other;
  changed.Text(2, "de ellos");
  theirs.ModifyRecord(changed.Data(), true, true);

  Row edit(mine);
  edit.Bytes() = record;
  edit.Text(2, "mio");
  EXPECT_EQ(ErrorOf([&] { mine.ModifyRecord(edit.Data(), true, true); }), QUENTO_KEYORRECDELETED);
  EXPECT_TRUE(mine.RecordChangedFlag());
  EXPECT_EQ(ErrorOf([&] { mine.ModifyRecord(edit.Data(), true, true); }), QUENTO_KEYORRECDELETED);
  mine.CancelRecord();
  EXPECT_FALSE(mine.RecordChangedFlag());
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), false), 0);
  EXPECT_EQ(TextField(mine, record.data(), 2), "de ellos");
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), true), 0);
  edit.Bytes() = record;
  edit.Text(2, "mio");
  mine.ModifyRecord(edit.Data(), true, true);
  ASSERT_EQ(theirs.GetCurrentRecord(other.data(), false), 0);
  EXPECT_EQ(TextField(theirs, other.data(), 2), "mio");

  // A read between the start of the edit and its post brings the other change in; the edit
  // still started from the older version and is refused.
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), false), 0);
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), true), 0);
  ASSERT_EQ(theirs.GetCurrentRecord(other.data(), true), 0);
  changed.Bytes() = other;
  changed.Text(2, "otra vez");
  theirs.ModifyRecord(changed.Data(), true, true);
  std::vector<std::uint8_t> look = Buffer(mine);
  ASSERT_EQ(mine.GetCurrentRecord(look.data(), false), 0);
  edit.Bytes() = record;
  edit.Text(2, "perdido");
  EXPECT_EQ(ErrorOf([&] { mine.ModifyRecord(edit.Data(), true, true); }), QUENTO_KEYORRECDELETED);
  mine.CancelRecord();
}

// Under the pessimistic protocol an edit holds its record: another cursor of the process is
// refused at once, and may go on after the edit is posted.
TEST_F(CursorRecordsTest, PessimisticEditHoldsTheRecordLock) {
  Create(PeopleDefinition());
  TDataCursor& mine = OpenCursor();
  TDataCursor& theirs = OpenCursor();
  Append(mine, 1, "uno");
  Append(mine, 2, "dos");
  std::vector<std::uint8_t> record = Buffer(mine);
  std::vector<std::uint8_t> other = Buffer(theirs);
  mine.SetToBegin();
  ASSERT_EQ(mine.GetNextRecord(record.data()), 0);
  ASSERT_EQ(mine.GetCurrentRecord(record.data(), true), 0);
  EXPECT_EQ(mine.LockedRecord(), 1);
  theirs.SetToBegin();
  ASSERT_EQ(theirs.GetNextRecord(other.data()), 0);
  EXPECT_EQ(ErrorOf([&] { theirs.GetCurrentRecord(other.data(), true); }), QUENTO_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { theirs.DeleteRecord(other.data(), true); }), QUENTO_RECLOCKFAILED);
  // A copy that is not the stored record is refused, and the lock taken for it is given back.
  ASSERT_EQ(theirs.GetNextRecord(other.data()), 0);
  std::vector<std::uint8_t> stale = other;
  stale[20] ^= 1;
  EXPECT_EQ(ErrorOf([&] { theirs.GetCurrentRecord(stale.data(), true); }), QUENTO_KEYORRECDELETED);
  EXPECT_EQ(theirs.LockedRecord(), 0);

  Row edit(mine);
  edit.Bytes() = record;
  edit.Text(2, "UNO");
  mine.ModifyRecord(edit.Data(), true, true);
  EXPECT_EQ(mine.LockedRecord(), 0);
  theirs.SetToBegin();
  ASSERT_EQ(theirs.GetNextRecord(other.data()), 0);
  ASSERT_EQ(theirs.GetCurrentRecord(other.data(), true), 0);
  EXPECT_EQ(TextField(theirs, other.data(), 2), "UNO");
  theirs.CancelRecord();
  EXPECT_EQ(theirs.LockedRecord(), 0);
  // Deleting the record of one's own edit ends the edit.
  ASSERT_EQ(theirs.GetCurrentRecord(other.data(), true), 0);
  theirs.DeleteRecord(other.data(), true);
  EXPECT_EQ(theirs.LockedRecord(), 0);
  EXPECT_EQ(Codes(mine), (std::vector<std::int32_t>{2}));
  // A cancel without an edit is nothing.
  mine.CancelRecord();

  // An exclusive cursor takes no locks and compares no copies.
  mine.Close();
  theirs.Close();
  TDataCursor& sole = OpenCursor("T", true);
  sole.SetToBegin();
  ASSERT_EQ(sole.GetNextRecord(record.data()), 0);
  ASSERT_EQ(sole.GetCurrentRecord(record.data(), true), 0);
  EXPECT_EQ(sole.LockedRecord(), 0);
  std::vector<std::uint8_t> different = record;
  different[20] ^= 1;
  sole.DeleteRecord(different.data(), true);
  EXPECT_EQ(sole.Table()->GetRecordCount(), 0);
}

// A locked read gives the stored record even where the cursor read that record before and the
// table's change counter stands where it stood then: another cursor changed the record, or a
// rollback took back the version read and a later change brought the counter back.
TEST_F(CursorRecordsTest, LockedReadGivesTheStoredRecord) {
  struct Case {
    const char* Table;
    bool Rollback;
  };
  for (const Case& c : {Case{"Changed", false}, Case{"RolledBack", true}}) {
    SCOPED_TRACE(c.Table);
    Create(PeopleDefinition(), c.Table);
    TDataCursor& mine = OpenCursor(c.Table);
    TDataCursor& theirs = OpenCursor(c.Table);
    Append(theirs, 1, "uno");
    Append(theirs, 2, "dos");
    TDataDirectory& directory = *db->Directory;
    if (c.Rollback) directory.StartTransaction();
    const auto rename = [&](std::int32_t code, const std::string& name) {
      Row edit(theirs);
      theirs.SetToBegin();
      while (theirs.GetNextRecord(edit.Data()) == 0 && IntField(theirs, edit.Data(), 1) != code) {
      }
      ASSERT_EQ(theirs.GetCurrentRecord(edit.Data(), true), 0);
      edit.Text(2, name);
      theirs.ModifyRecord(edit.Data(), true, true);
    };
    std::vector<std::uint8_t> record = Buffer(mine);
    if (c.Rollback) rename(1, "UNO");
    mine.SetToBegin();
    ASSERT_EQ(mine.GetNextRecord(record.data()), 0);
    if (c.Rollback) {
      EXPECT_EQ(TextField(mine, record.data(), 2), "UNO");
      directory.Rollback();
      directory.StartTransaction();
      rename(2, "DOS");
    } else {
      rename(1, "UNO");
    }
    ASSERT_EQ(mine.GetCurrentRecord(nullptr, true), 0);
    EXPECT_EQ(TextField(mine, mine.GetRecordData(), 2), c.Rollback ? "uno" : "UNO");
    mine.CancelRecord();
    if (c.Rollback) directory.Rollback();
  }
}

TEST_F(CursorRecordsTest, ReadingReturnsItsCodes) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  std::vector<std::uint8_t> record = Buffer(cursor);
  record.assign(record.size(), 9);
  EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), QUENTO_NOCURRREC);
  EXPECT_EQ(record, Buffer(cursor));
  EXPECT_EQ(cursor.GetNextRecord(record.data()), QUENTO_EOF);
  for (int i = 1; i <= 6; ++i) Append(cursor, i, "fila");
  cursor.SetToBegin();
  EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), QUENTO_BOF);
  EXPECT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(IntField(cursor, record.data(), 1), 1);
  EXPECT_EQ(cursor.GetNextRecord(record.data()), 0);
  std::vector<std::uint8_t> block(10 * record.size());
  std::int32_t count = 10;
  EXPECT_EQ(cursor.ReadRecordBlock(count, block.data()), QUENTO_EOF);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(IntField(cursor, block.data() + 3 * record.size(), 1), 6);
  EXPECT_EQ(cursor.GetNextRecord(record.data()), QUENTO_EOF);
  EXPECT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(IntField(cursor, record.data(), 1), 6);

  // A copy of the current record is a new record: no AUTOINC value, same fields.
  std::vector<std::uint8_t> copy = Buffer(cursor);
  EXPECT_EQ(cursor.CloneCurrentRecord(copy.data()), 0);
  EXPECT_EQ(GetRecordAutoInc(copy.data()), 0);
  EXPECT_EQ(IntField(cursor, copy.data(), 1), 6);
  EXPECT_EQ(TextField(cursor, copy.data(), 2), "fila");
}

TEST_F(CursorRecordsTest, FieldsAndBookmarks) {
  Create(PeopleDefinition(false));
  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(MessageOf([&] { cursor.GetFieldDef(0); }),
            "QUENTO Engine Error # 9985 Invalid field number or name '0' specified for the table "
            "'T'");
  EXPECT_EQ(ErrorOf([&] { cursor.GetFieldDef(3); }), QUENTO_OUTOFRANGE);
  EXPECT_EQ(cursor.FindFieldDefByName("nombre").FieldNo, 2);
  EXPECT_EQ(ErrorOf([&] { cursor.FindFieldDefByName("Apellido"); }), QUENTO_OUTOFRANGE);
  EXPECT_EQ(GetShortString(cursor.GetFieldDef(2).QualifiedName), "T.Nombre");

  // In record order a bookmark is the record number.
  for (int i = 1; i <= 8; ++i) Append(cursor, i, "x");
  EXPECT_TRUE(cursor.IsRecordOrder());
  std::int32_t three = 3;
  std::int32_t seven = 7;
  EXPECT_EQ(cursor.CompareBookmarks(reinterpret_cast<std::uint8_t*>(&three),
                                    reinterpret_cast<std::uint8_t*>(&seven)),
            -1);
  EXPECT_TRUE(cursor.SetToBookmark(reinterpret_cast<std::uint8_t*>(&seven), false, false));
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 1), 7);
  std::uint8_t bookmark[kMaxKeySize] = {};
  cursor.GetPositionKey(bookmark);
  std::int32_t position;
  std::memcpy(&position, bookmark, 4);
  EXPECT_EQ(position, 7);

  // Two cursors of the process: the second lock of a record fails at once.
  TDataCursor& other = OpenCursor();
  cursor.LockRecord(3);
  EXPECT_EQ(ErrorOf([&] { other.LockRecord(3); }), QUENTO_RECLOCKFAILED);
  cursor.UnlockRecord(3);
  other.LockRecord(3);
  other.UnlockRecord(3);
}

// Two processes append to one table at once: every record arrives once, and the indexes stay
// sound.
TEST_F(CursorRecordsTest, TwoProcessesAppendingAtOnce) {
  Create(PeopleDefinition());
  constexpr int kEach = 400;
  const auto writer = [&](int first) {
    return [&, first](tabletest::Child& self) {
      Database own(folder.Path());
      own.Session->SetLockRetryCount(200);
      own.Session->FileLockTries = 32767;
      TDataCursor cursor(*own.Directory);
      cursor.SetTableName("T");
      cursor.Open();
      self.Send('r');
      self.Receive();
      for (int i = 0; i < kEach; ++i) {
        Append(cursor, first + i, "proceso " + std::to_string(first));
      }
      return 0;
    };
  };
  tabletest::Child a(writer(1));
  tabletest::Child b(writer(100000));
  ASSERT_EQ(a.Receive(), 'r');
  ASSERT_EQ(b.Receive(), 'r');
  a.Send('g');
  b.Send('g');
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 2 * kEach);
  EXPECT_EQ(cursor.GetLastRecordNumber(), 2 * kEach);
  const std::vector<std::int32_t> codes = Codes(cursor);
  ASSERT_EQ(codes.size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(codes[i], 1 + i);
    EXPECT_EQ(codes[kEach + i], 100000 + i);
  }
  const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  for (const auto& [index, result] : check.Indexes) {
    EXPECT_EQ(result.Entries.size(), 2u * kEach) << index;
  }
}

// A write of a shared table whose files fail part way (any one of its writes refused by the
// disk) is taken back whole: the cursor, the table and the files are as before it, and the next
// write does not carry the refused change to the disk with its own.
TEST_F(CursorRecordsTest, AWriteTheDiskRefusesLeavesTheTableAsItWas) {
  Create(PeopleDefinition());
  std::vector<std::int32_t> codes;
  {
    TDataCursor& filler = OpenCursor();
    for (int i = 1; i <= 200; ++i) {
      Append(filler, i, "nombre " + std::to_string(i));
      codes.push_back(i);
    }
  }
  enum class TWrite { Append, Modify, Delete };
  const std::vector<std::string> files = {folder / "T.DAT", folder / "T.IDX"};
  const auto digests = [&] {
    std::vector<std::uint64_t> digests;
    for (const std::string& file : files) digests.push_back(FileDigest(file));
    return digests;
  };
  for (const TWrite write : {TWrite::Append, TWrite::Modify, TWrite::Delete}) {
    // The write that fails: the first, the second ... until the change goes through whole.
    for (int skip = 0;; ++skip) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(write) << ", " << skip
                                      << " writes before the failing one");
      TDataCursor& cursor = OpenCursor();
      Row key(cursor);
      key.Int(1, 50);
      TKeyBuffer bytes{};
      cursor.BuildKey(key.Data(), bytes.data(), key.Data());
      ASSERT_TRUE(cursor.SearchKey(bytes.data(), false, false));
      std::vector<std::uint8_t> record = Buffer(cursor);
      ASSERT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
      const std::vector<std::uint64_t> before = digests();
      int code = 0;
      OSInjectFault(OSFaultPoint::Write, EIO, 1, skip);
      try {
        switch (write) {
          case TWrite::Append:
            Append(cursor, 1000, "nuevo");
            break;
          case TWrite::Modify: {
            Row row(cursor);
            row.Int(1, 1001).Text(2, "cambiado");
            cursor.ModifyRecord(row.Data(), true, true);
            break;
          }
          case TWrite::Delete:
            cursor.DeleteRecord(record.data(), true);
            break;
        }
      } catch (const EQUENTOEngineError& error) {
        code = error.ErrorCode;
      }
      OSClearFaults();
      if (code == 0) {
        // Whole: put back as it was for the next kind.
        ASSERT_GT(skip, 0);
        if (write == TWrite::Append) DeleteByCode(cursor, 1000);
        if (write == TWrite::Modify) {
          DeleteByCode(cursor, 1001);
          Append(cursor, 50, "nombre 50");
        }
        if (write == TWrite::Delete) Append(cursor, 50, "nombre 50");
        cursors.clear();
        break;
      }
      EXPECT_EQ(cursor.Table()->GetRecordCount(), 200);
      EXPECT_EQ(Codes(cursor), codes);
      EXPECT_EQ(digests(), before);
      // The next write stores its own change only.
      Append(cursor, 2000, "despues");
      DeleteByCode(cursor, 2000);
      cursors.clear();
      TDataCursor& reader = OpenCursor();
      EXPECT_EQ(Codes(reader), codes);
      ASSERT_EQ(reader.SearchKey(bytes.data(), false, false), true);
      ASSERT_EQ(reader.GetCurrentRecord(record.data(), false), 0);
      EXPECT_EQ(TextField(reader, record.data(), 2), "nombre 50");
      const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
      EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
      cursors.clear();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

using namespace cursortest;

class CursorLifeTest : public CursorFixture {};

// A clone stands on the same record with the same index and range, and moves on its own; an
// exclusive cursor's clone shares the table in the same process. SetToCursor on a record
// deleted meanwhile returns 8710 without raising.
TEST_F(CursorLifeTest, ClonesStandWhereTheSourceStands) {
  Create(PeopleDefinition());
  TDataCursor& source = OpenCursor("T", true);
  for (int i = 1; i <= 20; ++i) Append(source, i, "n" + std::to_string(100 - i));
  source.SetIndexName("ByName");
  const std::string from = "n85";
  const std::string to = "n90";
  {
    Row start(source);
    start.Text(2, from);
    Row end(source);
    end.Text(2, to);
    source.SetRange(false, start.Data(), 1, end.Data(), 1);
  }
  ASSERT_EQ(source.GetRecordCount(), 6);
  std::vector<std::uint8_t> record(source.GetRecordSize());
  source.SetToBegin();
  source.GetNextRecord(record.data());
  source.GetNextRecord(record.data());
  ASSERT_EQ(TextField(source, record.data(), 2), "n86");

  EXPECT_EQ(ErrorOf([&] { OpenCursor(); }), QUENTO_OSEACCES);
  std::unique_ptr<TDataCursor> clone = source.Clone();
  EXPECT_EQ(clone->GetActiveIndex(), 1);
  EXPECT_EQ(clone->GetRecordCount(), 6);
  EXPECT_EQ(TextField(*clone, clone->GetRecordData(), 2), "n86");
  ASSERT_EQ(clone->GetNextRecord(record.data()), 0);
  EXPECT_EQ(TextField(*clone, record.data(), 2), "n87");
  EXPECT_EQ(TextField(source, source.GetRecordData(), 2), "n86");

  // The clone deletes the source's record: the source no longer finds it.
  clone->SetToCursor(source);
  ASSERT_EQ(clone->GetCurrentRecord(record.data(), false), 0);
  clone->DeleteRecord(record.data(), true);
  std::unique_ptr<TDataCursor> other = clone->Clone();
  EXPECT_EQ(other->SetToCursor(source), QUENTO_RECNOTFOUND);
  other.reset();
  clone.reset();
  source.Close();

  // Read-only cursors write nothing.
  TDataCursor& reader = NewCursor();
  reader.SetReadOnly(true);
  reader.Open();
  Row row(reader);
  row.Int(1, 77).Text(2, "x");
  EXPECT_EQ(ErrorOf([&] { reader.AppendRecord(row.Data(), true); }), QUENTO_OSEACCES);
  reader.SetToBegin();
  ASSERT_EQ(reader.GetNextRecord(record.data()), 0);
  EXPECT_EQ(ErrorOf([&] { reader.DeleteRecord(record.data(), true); }), QUENTO_OSEACCES);
  EXPECT_EQ(reader.GetRecordCount(), 19);
}

// Refresh brings another process's change in and stays on the current record.
TEST_F(CursorLifeTest, RefreshSeesAnotherProcessesChanges) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 5; ++i) Append(cursor, i * 10, "n");
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.SetToBegin();
  cursor.GetNextRecord(record.data());
  cursor.GetNextRecord(record.data());
  ASSERT_EQ(IntField(cursor, record.data(), 1), 20);
  tabletest::Child child([&](tabletest::Child&) {
    Database own(folder.Path());
    TDataCursor writer(*own.Directory);
    writer.SetTableName("T");
    writer.Open();
    Append(writer, 15, "nuevo");
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);
  cursor.Refresh();
  EXPECT_EQ(cursor.GetRecordCount(), 6);
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 1), 20);
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(IntField(cursor, record.data(), 1), 15);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

using namespace cursortest;

class CursorFilesTest : public CursorFixture {};

// An index file that went missing is created empty at the next open: "Sys Deleted" and the
// record count are rebuilt from the data file, and the table reads in record order.
TEST_F(CursorFilesTest, AMissingIndexFileIsRebuiltFromTheDataFile) {
  Create(PeopleDefinition());
  {
    TDataCursor& cursor = OpenCursor();
    for (int i = 1; i <= 30; ++i) Append(cursor, i, "n");
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    // After a delete the cursor stands on the next record; no two deleted ones follow each other.
    while (cursor.GetNextRecord(record.data()) == 0) {
      if (IntField(cursor, record.data(), 1) % 10 == 0) cursor.DeleteRecord(record.data(), true);
    }
    EXPECT_EQ(cursor.GetTotalRecordCount(), 27);
  }
  cursors.clear();
  std::filesystem::remove(folder / "T.IDX");
  TDataCursor& cursor = OpenCursor();
  EXPECT_TRUE(cursor.IsRecordOrder());
  EXPECT_EQ(cursor.GetTotalRecordCount(), 27);
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  int count = 0;
  while (cursor.GetNextRecord(record.data()) == 0) {
    EXPECT_NE(IntField(cursor, record.data(), 1) % 10, 0);
    ++count;
  }
  EXPECT_EQ(count, 27);
  std::map<std::uint32_t, std::uint8_t> flags;
  for (const auto& [key, recordNo] : DeletedEntries(cursor)) flags[recordNo] = key[0];
  ASSERT_EQ(flags.size(), 30u);
  EXPECT_EQ(flags[10], 1);
  EXPECT_EQ(flags[11], 0);
  // A second opener does not build it again.
  TDataCursor& second = OpenCursor();
  EXPECT_EQ(second.GetTotalRecordCount(), 27);
  EXPECT_EQ(DeletedEntries(second).size(), 30u);
}

TEST_F(CursorFilesTest, TheIndexFileIsBackedUpAndRestored) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor("T", true);
  for (int i = 1; i <= 10; ++i) Append(cursor, i, "n");
  cursor.BackupIndexFile();
  EXPECT_TRUE(test::OnDisk(folder / "T.IBK"));
  for (int i = 11; i <= 20; ++i) Append(cursor, i, "n");
  cursor.FlushBuffers({.Force = true, .Data = true, .Index = true});
  cursor.RestoreIndexFile(false, true);
  EXPECT_FALSE(test::OnDisk(folder / "T.IBK"));
  EXPECT_EQ(cursor.GetTotalRecordCount(), 10);
  EXPECT_EQ(ErrorOf([&] { OpenCursor().BackupIndexFile(); }), QUENTO_OSEACCES);
}

// A record locked by another process is refused after the lock retries, and free again once
// that process lets it go.
TEST_F(CursorFilesTest, RecordLocksHoldBetweenProcesses) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 3; ++i) Append(cursor, i, "n");
  tabletest::Child child([&](tabletest::Child& self) {
    Database own(folder.Path());
    TDataCursor editor(*own.Directory);
    editor.SetTableName("T");
    editor.Open();
    std::vector<std::uint8_t> record(editor.GetRecordSize());
    editor.SetToBegin();
    editor.GetNextRecord(record.data());
    editor.GetCurrentRecord(record.data(), true);
    self.Send('l');
    self.Receive();
    editor.CancelRecord();
    self.Send('u');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'l');
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(ErrorOf([&] { cursor.GetCurrentRecord(record.data(), true); }), QUENTO_RECLOCKFAILED);
  EXPECT_EQ(cursor.LockedRecord(), 0);
  child.Send('c');
  ASSERT_EQ(child.Receive(), 'u');
  EXPECT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  cursor.CancelRecord();
  child.Send('e');
  EXPECT_EQ(child.Wait(), 0);
}

// An append run (INSERT ... SELECT) puts the "Sys Deleted" keys in and takes the freed ones out
// in runs. Two tables with the same history take the same records, one record by one, the
// other in a run flushed every 97 records, then more after the freed slots are used up: the
// data files must be byte for byte the same and every index must hold the same entries, in the
// same order, in a sound tree. The histories free the slots in every order the free chain can
// take against the keys: descending and ascending AUTOINC values, scattered, and equal values
// (the keys of the freed slots repeat, in an order the chain does not follow).
class AppendRunTest : public CursorRecordsTest {
 protected:
  static constexpr int kRecords = 1500;

  enum class Freed { Ascending, Descending, Scattered, EqualKeys };

  // The codes deleted, in the order deleted.
  static std::vector<std::int32_t> DeleteOrder(Freed freed) {
    std::vector<std::int32_t> codes;
    for (int i = 1; i <= kRecords; ++i) {
      switch (freed) {
        case Freed::Ascending:
          codes.push_back(i);
          break;
        case Freed::Descending:
        case Freed::EqualKeys:
          codes.push_back(kRecords + 1 - i);
          break;
        case Freed::Scattered:
          // Two of every three, in an order unrelated to the slots.
          if (i % 3 != 0) codes.push_back(static_cast<std::int32_t>((i * 7919L) % kRecords) + 1);
          break;
      }
    }
    return codes;
  }

  void MakeHistory(const std::string& name, Freed freed) {
    Create(PeopleDefinition(), name);
    TDataCursor& cursor = OpenCursor(name);
    TDataDirectory& directory = *db->Directory;
    directory.StartTransaction();
    for (int i = 1; i <= kRecords; ++i) {
      // Every AUTOINC value handed out three times.
      if (freed == Freed::EqualKeys && i % (kRecords / 3) == 1) cursor.SetLastAutoInc(0);
      Append(cursor, i, "n" + std::to_string(i % 13));
    }
    for (const std::int32_t code : DeleteOrder(freed)) {
      DeleteByCode(cursor, code);
      if (HasFatalFailure()) return;
    }
    // Rebuilt, equal keys stand in record order: the free chain, last freed first, then meets
    // its slots' keys away from the last of their equals.
    if (freed == Freed::EqualKeys) cursor.RebuildDeletedIndex();
    directory.Commit(true, false);
  }

  // Appends the records of codes From..To; in a run when Run, flushed every 97 records.
  void AppendRecords(const std::string& name, int from, int to, bool run) {
    TDataCursor& cursor = OpenCursor(name);
    TDataDirectory& directory = *db->Directory;
    directory.StartTransaction();
    if (run) cursor.BeginAppendRun();
    for (int code = from; code <= to; ++code) {
      Row row(cursor);
      row.Int(1, code).Text(2, "m" + std::to_string(code % 17));
      cursor.AppendRecord(row.Data(), false);
      if (run && (code - from) % 97 == 96) cursor.FlushAppendRun();
    }
    if (run) cursor.EndAppendRun();
    directory.Commit(true, false);
  }

  // The data file's bytes, but for the time of its last header write.
  std::vector<char> DataBytes(const std::string& name) {
    std::ifstream in(std::filesystem::path(folder.Path()) / (name + ".DAT"), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t time = offsetof(TDataHeader, LastWriteTime);
    if (bytes.size() >= time + sizeof(double)) std::fill_n(bytes.begin() + time, sizeof(double), 0);
    return bytes;
  }
  std::map<int, std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>> Entries(
      const std::string& name, bool equalKeys = false) {
    TDataCursor& cursor = OpenCursor(name);
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor, equalKeys);
    EXPECT_TRUE(check.Problems.empty()) << name << ": " << indextest::Problems(check);
    std::map<int, std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>> entries;
    for (const auto& [index, result] : check.Indexes) entries[index] = result.Entries;
    return entries;
  }
};

TEST_F(AppendRunTest, RunLeavesTheFilesOfSingleAppends) {
  const std::vector<std::pair<const char*, Freed>> cases = {
      {"Ascending", Freed::Ascending},
      {"Descending", Freed::Descending},
      {"Scattered", Freed::Scattered},
      {"EqualKeys", Freed::EqualKeys},
  };
  for (const auto& [label, freed] : cases) {
    SCOPED_TRACE(label);
    const std::string single = std::string(label) + "1";
    const std::string run = std::string(label) + "R";
    MakeHistory(single, freed);
    MakeHistory(run, freed);
    // Two statements, each compared: the first leaves freed slots, the second starts where it
    // left the chain and the keys and goes on past the freed slots.
    const int half = kRecords / 2;
    for (const auto& [from, to] :
         {std::pair{10001, 10000 + half}, std::pair{10001 + half, 10000 + kRecords + 300}}) {
      AppendRecords(single, from, to, false);
      AppendRecords(run, from, to, true);
      EXPECT_TRUE(DataBytes(single) == DataBytes(run)) << "the data files differ";
      const auto expected = Entries(single);
      const auto entries = Entries(run);
      ASSERT_EQ(expected.count(kDeletedIndex), 1u);
      ASSERT_EQ(entries.size(), expected.size());
      for (const auto& [index, keys] : expected) {
        EXPECT_TRUE(entries.at(index) == keys) << "index " << index << " differs";
      }
    }
    EXPECT_EQ(
        Entries(run).at(kDeletedIndex).size(),
        static_cast<std::size_t>(kRecords + 300 + (freed == Freed::Scattered ? kRecords / 3 : 0)));
  }
}

// A run's keys wait for its flush: a transaction rolled back drops them with the records, and
// the table reopened holds its "Sys Deleted" entries as the data file gives them.
TEST_F(AppendRunTest, RollbackDropsTheRunAndTheTableReopensSound) {
  MakeHistory("T", Freed::Scattered);
  const auto before = Entries("T");
  TDataCursor& cursor = OpenCursor("T");
  TDataDirectory& directory = *db->Directory;
  directory.StartTransaction();
  cursor.BeginAppendRun();
  for (int code = 20001; code <= 20400; ++code) {
    Row row(cursor);
    row.Int(1, code).Text(2, "r");
    cursor.AppendRecord(row.Data(), false);
    if (code == 20200) cursor.FlushAppendRun();
  }
  directory.Rollback();
  cursor.EndAppendRun();
  cursors.clear();
  db.reset();
  FreeFileList();
  db = std::make_unique<Database>(folder.Path());
  EXPECT_EQ(Entries("T"), before);
  TDataCursor& reopened = OpenCursor("T");
  EXPECT_EQ(reopened.Table()->GetRecordCount(), kRecords / 3);
  // The freed slots are taken again as before the rollback.
  AppendRecords("T", 30001, 30010, true);
  const auto entries = Entries("T");
  EXPECT_EQ(entries.at(kDeletedIndex).size(), before.at(kDeletedIndex).size());
}

// The secondary keys of a run go in sorted, not in the order of their appends: the indexes
// must hold the entries single appends leave, equal keys in the order of their records. The
// table's secondary indexes take their keys in no order and repeat them: an integer one
// (bytewise keys), a descending one, one of compressed leaves, and a case-insensitive text one
// (keys compared through their fields). The target has records and freed slots first; the runs
// are flushed every 97 records and split leaves all over each tree. Halfway, the AUTOINC value
// is set back 40 within a run, over records of one Grupo: the keys of 40 pairs of records are
// then equal in full, suffix included, and lie in record order.
TEST_F(AppendRunTest, SecondaryKeysInNoOrderLeaveTheIndexesOfSingleAppends) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "Codigo", fldInteger), MakeField(2, "Grupo", fldInteger),
                MakeField(3, "Nombre", fldString, 20)};
  def.Indexes[0] = IndexDef("", {1});
  def.IndexCount = 4;
  def.Indexes[1] = IndexDef("ByGrupo", {2}, false);
  def.Indexes[2] = IndexDef("ByGrupoDown", {2, 1}, false);
  def.Indexes[2].Descending = 1;
  def.Indexes[3] = IndexDef("ByNombre", {3, 2}, false);
  def.Indexes[3].Compression = lcBoth;
  def.Indexes[4] = IndexDef("ByNombreNoCase", {3}, false);
  def.Indexes[4].CaseInsensitive = 1;
  const auto append = [&](TDataCursor& cursor, int code) {
    Row row(cursor);
    const int scrambled = static_cast<int>((code * 7919L) % 3001);
    row.Int(1, code).Int(2, code >= 2480 && code < 2560 ? 7 : scrambled % 41 - 20);
    row.Text(3, std::string(scrambled % 2 ? "Nom" : "nom") + std::to_string(scrambled % 97));
    cursor.AppendRecord(row.Data(), false);
  };
  for (const bool run : {false, true}) {
    const std::string name = run ? "Run" : "Single";
    Create(def, name);
    TDataCursor& cursor = OpenCursor(name);
    TDataDirectory& directory = *db->Directory;
    directory.StartTransaction();
    for (int code = 1; code <= 600; ++code) append(cursor, code);
    for (int code = 5; code <= 600; code += 5) {
      DeleteByCode(cursor, code);
      if (HasFatalFailure()) return;
    }
    directory.Commit(true, false);
    directory.StartTransaction();
    if (run) cursor.BeginAppendRun();
    for (int code = 1001; code <= 4000; ++code) {
      if (code == 2520) cursor.SetLastAutoInc(cursor.GetLastAutoInc() - 40);
      append(cursor, code);
      if (run && (code - 1001) % 97 == 96) cursor.FlushAppendRun();
    }
    if (run) cursor.EndAppendRun();
    directory.Commit(true, false);
  }
  EXPECT_TRUE(DataBytes("Single") == DataBytes("Run")) << "the data files differ";
  const auto expected = Entries("Single", true);
  const auto entries = Entries("Run", true);
  ASSERT_EQ(expected.size(), 6u);
  ASSERT_EQ(entries.size(), expected.size());
  for (const auto& [index, keys] : expected) {
    EXPECT_EQ(keys.size(), 3480u) << "index " << index;
    EXPECT_TRUE(entries.at(index) == keys) << "index " << index << " differs";
  }
}

}  // namespace
}  // namespace engine
