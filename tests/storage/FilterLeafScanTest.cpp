// A filter of one condition that an index answers takes its records straight from the index
// leaves, a whole leaf at a time where its last key is within the range and by a binary search
// in the leaf where the range ends. With runs of equal keys far longer than a leaf, every range
// starts and ends inside leaves, on their first and last slots and across them; against the
// record-by-record evaluator the records must be the same for ascending, descending (a field or
// the whole key) and case-insensitive indexes, NULL keys, deleted records and an empty table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/storage/CursorFilters.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fId = 1;
constexpr std::uint16_t fNum = 2;
constexpr std::uint16_t fName = 3;
constexpr std::uint16_t fDown = 4;
constexpr std::uint16_t fWhole = 5;

TIndexDesc Secondary(std::string_view name, std::uint16_t field, bool fieldDescending,
                     bool wholeDescending, bool caseInsensitive) {
  TIndexDesc desc = IndexDef(name, {field}, false);
  desc.FieldDescending[0] = fieldDescending ? 1 : 0;
  desc.Descending = wholeDescending ? 1 : 0;
  desc.CaseInsensitive = caseInsensitive ? 1 : 0;
  return desc;
}

// Id (primary); Num, Down and Whole hold the same value (an ascending, a descending-field and a
// whole-descending index); Name a text of both cases with a case-sensitive and a
// case-insensitive index.
TTableDefinition LeafTable() {
  TTableDefinition def;
  def.Fields = {MakeField(fId, "Id", fldInteger), MakeField(fNum, "Num", fldInteger),
                MakeField(fName, "Name", fldString, 6), MakeField(fDown, "Down", fldInteger),
                MakeField(fWhole, "Whole", fldInteger)};
  def.Indexes[0] = IndexDef("", {fId});
  def.IndexCount = 5;
  def.Indexes[1] = Secondary("ByNum", fNum, false, false, false);
  def.Indexes[2] = Secondary("ByDown", fDown, true, false, false);
  def.Indexes[3] = Secondary("ByWhole", fWhole, false, true, false);
  def.Indexes[4] = Secondary("ByName", fName, false, false, false);
  def.Indexes[5] = Secondary("ByNameCI", fName, false, false, true);
  return def;
}

class FilterLeafScanTest : public CursorFixture {
 protected:
  std::set<std::int32_t> Filtered(TDataCursor& cursor, const std::string& text, bool indexes,
                                  bool caseInsensitive) {
    cursor.Filters().UseIndexes = indexes;
    TFilter& filter = cursor.AddFilter(
        nullptr, text, nullptr, nullptr,
        {.EstimateCounts = true, .CostBased = true, .CaseInsensitive = caseInsensitive});
    cursor.ActivateFilter(&filter);
    std::set<std::int32_t> ids;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) ids.insert(IntField(cursor, record.data(), fId));
    cursor.DropFilter(&filter);
    cursor.Filters().UseIndexes = true;
    return ids;
  }

  // BothCases: each condition also as a filter that ignores case.
  void ExpectSameRecords(TDataCursor& cursor, const std::vector<std::string>& conditions,
                         bool bothCases = false) {
    const std::vector<bool> cases = bothCases ? std::vector<bool>{false, true}
                                              : std::vector<bool>{false};
    for (const std::string& text : conditions) {
      for (const bool ignoreCase : cases) {
        SCOPED_TRACE(text + (ignoreCase ? " [no case]" : ""));
        ASSERT_EQ(Filtered(cursor, text, true, ignoreCase),
                  Filtered(cursor, text, false, ignoreCase));
      }
    }
  }

  // Conditions on each indexed column around Value.
  static std::vector<std::string> Around(int value) {
    std::vector<std::string> conditions;
    const std::string v = std::to_string(value);
    for (const char* column : {"Num", "Down", "Whole"}) {
      const std::string c = column;
      for (const char* op : {" = ", " < ", " <= ", " > ", " >= ", " <> "}) {
        conditions.push_back(c + op + v);
      }
      conditions.push_back(c + " BETWEEN " + v + " AND " + std::to_string(value + 1));
      conditions.push_back(c + " IN (" + v + ", " + std::to_string(value + 3) + ")");
    }
    return conditions;
  }
};

TEST_F(FilterLeafScanTest, RangesThroughLeavesGiveTheEvaluatorsRecords) {
  Create(LeafTable());
  TDataCursor& cursor = OpenCursor();
  // The empty table first.
  ExpectSameRecords(cursor,
                    {"Num = 3", "Num >= 0", "Down < 2", "Whole <> 1", "Name = 'ab'", "Num IS NULL",
                     "Name LIKE 'a%'", "UPPER(Name) = 'AB'"},
                    true);
  // 4,000 rows, 6 values (and NULL for every 13th row): runs of about 600 equal keys, longer
  // than a leaf holds.
  static const char* const names[] = {"ab", "AB", "aB", "abc", "b", "B", "", "zz", "Zz", "a"};
  for (std::int32_t id = 1; id <= 4000; ++id) {
    Row row(cursor);
    row.Int(fId, id);
    const std::int32_t value = (id * 7) % 6;
    if (id % 13 == 0) {
      row.Null(fNum).Null(fDown).Null(fWhole).Null(fName);
    } else {
      row.Int(fNum, value).Int(fDown, value).Int(fWhole, value);
      row.Text(fName, names[(id * 3) % 10]);
    }
    cursor.AppendRecord(row.Data(), false);
  }
  const std::vector<std::string> texts = {
      "Name = 'ab'",    "Name = 'AB'",      "Name < 'b'",        "Name >= 'aB'",
      "Name > 'Zz'",    "Name <> 'b'",      "Name IS NULL",      "Name IS NOT NULL",
      "Name LIKE 'a%'", "Name LIKE 'A%'",   "Name LIKE 'ab%'",   "UPPER(Name) = 'AB'",
      "UPPER(Name) < 'B'", "LOWER(Name) LIKE 'z%'", "Name = ''",  "Num IS NULL",
      "Whole IS NOT NULL", "Down IS NULL",  "Num > 5",           "Down < 0"};
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "some deleted" : "none deleted");
    if (deleted) {
      // Every 5th record and a long stretch in the middle go.
      std::vector<std::uint8_t> record(cursor.GetRecordSize());
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) {
        const std::int32_t id = IntField(cursor, record.data(), fId);
        if (id % 5 == 0 || (id > 1500 && id < 2600)) cursor.DeleteRecord(record.data(), false);
      }
    }
    for (const int value : {-1, 0, 1, 4, 5, 6}) {
      SCOPED_TRACE(value);
      ExpectSameRecords(cursor, Around(value));
    }
    ExpectSameRecords(cursor, texts, true);
  }
}

}  // namespace
}  // namespace engine
