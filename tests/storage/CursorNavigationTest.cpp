// The cursor's navigation: walks in every kind of index both ways, sequence and record numbers
// through the key counts, finds with whole and partial keys, ranges with and without ends, moves,
// record order over the record-set bitmap, and a reader whose table another process changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/base/CaseMap.h"
#include "engine/base/FileList.h"
#include "engine/base/LocaleText.h"
#include "tests/storage/NavigationTestSupport.h"

namespace engine {
namespace {

using namespace navtest;
using tabletest::ErrorOf;
using tabletest::ScratchFolder;

// Both parameterized fixtures run once with this language and once with 0, so an expected order
// must be computed for the language under test and not written down for one of them.
constexpr std::uint16_t kSpanish = 1034;

// Names with case and accents, so that language 0 and the collation order them differently.
std::string RandomName(std::mt19937& random) {
  // Accented letters are written as single bytes, so every syllable is two bytes long.
  static const char* const syllables[] = {"ca", "Ca", "ma",    "ra", "\xE1n", "\xC1l", "be",
                                          "Be", "do", "\xF1o", "lo", "Lu",    "za",    "ch"};
  std::string name;
  // One to four syllables give names of 2 to 8 bytes, within the 12 kept below. About a quarter of
  // the names are one syllable out of 14, so among 2000 rows many names repeat and the non-unique
  // indexes get runs of equal keys.
  const int count = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i) name += syllables[random() % std::size(syllables)];
  return name.substr(0, 12);
}

// Runs each test on table "N" in the language given by the parameter. SetUp creates only the empty
// table; a test must call FillRandom before it uses cursor or live.
class NavigationTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override { CreateNavTable(*db, "N", GetParam()); }
  void TearDown() override {
    // The cursor goes before the database it was opened on, and the shared file list is freed only
    // when neither is left.
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  // 2000 rows (codes shuffled, a few NULL names, ten groups), every ninth deleted again.
  void FillRandom() {
    // The seed depends only on the language (17 for language 0, 1051 for Spanish), so a failing
    // run can be repeated with the same data.
    std::mt19937 random(GetParam() + 17u);
    std::vector<std::int32_t> codes(2000);
    // The codes are 1, 4, 7 up to 5998, all different as the primary key needs. Shuffled, they
    // make key order differ from record order, so a walk that followed the wrong order would show.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::int32_t>(i * 3 + 1);
    std::shuffle(codes.begin(), codes.end(), random);
    auto writer = OpenCursor(*db, "N", true);
    for (const std::int32_t code : codes) {
      Row row{code, std::nullopt, static_cast<std::int32_t>(random() % 10)};
      if (random() % 25 != 0) row.Nombre = RandomName(random);
      live.push_back(AppendRow(*writer, row));
    }
    std::vector<std::int32_t> kept;
    std::vector<std::int32_t> dropped;
    // Picks the target list by record number. Records 1 to 2000 lose the 222 multiples of nine,
    // which leaves 1778 and puts gaps all through the table.
    for (const std::int32_t n : live) (n % 9 == 0 ? dropped : kept).push_back(n);
    DeleteRows(*writer, dropped);
    // From here on live holds just the remaining record numbers, still ascending; the tests derive
    // their expected orders and counts from it.
    live = kept;
    writer->Close();
    cursor = OpenCursor(*db, "N");
  }

  // Declared first and so destroyed last: the folder outlasts the database and cursor that have
  // files open in it.
  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::int32_t> live;
};

TEST_P(NavigationTest, WalksEveryIndexBothWays) {
  FillRandom();
  for (const std::uint8_t index :
       {iPrimary, iNombre, iNombreDesc, iNombreCI, iGrupoCodigo, iGrupoDesc, kNoIndex}) {
    SCOPED_TRACE("index " + std::to_string(index));
    cursor->SetIndexNumber(index);
    // IndexOrder is given no index number and takes the order from the cursor, so the index must
    // be set before this call.
    const std::vector<std::int32_t> expected = IndexOrder(*cursor, live);
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(live.size()));
    EXPECT_EQ(WalkForward(*cursor), expected);
    std::vector<std::int32_t> backward = WalkBackward(*cursor);
    // The backward walk is turned round so that one expected list serves both directions; a record
    // skipped or met twice at a page boundary breaks the equality.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
  }
}

TEST_P(NavigationTest, RecordNumbersComeFromTheKeyCounts) {
  FillRandom();
  for (const std::uint8_t index : {iNombreDesc, iGrupoDesc, kNoIndex}) {
    SCOPED_TRACE("index " + std::to_string(index));
    cursor->SetIndexNumber(index);
    const std::vector<std::int32_t> expected = IndexOrder(*cursor, live);
    const auto count = static_cast<std::int32_t>(expected.size());
    // Covers both ends, their neighbours and some positions in the middle. Record numbers count
    // from 1, so number n is compared with expected[n - 1].
    for (const std::int32_t n : {1, 2, 450, 451, 977, count - 1, count}) {
      ASSERT_TRUE(cursor->SetToRecNo(n)) << n;
      EXPECT_EQ(cursor->GetRecordID(), expected[n - 1]) << n;
      // Reaching the first or last record by its number leaves both flags clear; SetToBegin and
      // SetToEnd, by contrast, set theirs while standing on those same records.
      EXPECT_FALSE(cursor->AtBeginning() || cursor->AtEnd());
    }
    // Moves of several records at once, and past either end.
    ASSERT_TRUE(cursor->SetToRecNo(10));
    // From 10 the moves go to 310, then back 305 to 5, which is expected[4]. Ten more back would
    // pass the start, so the cursor stops on the first record with AtBeginning set; the move of
    // count + 5 does the same at the other end.
    cursor->MoveBy(300);
    EXPECT_EQ(cursor->GetRecNo(), 310);
    EXPECT_EQ(cursor->GetRecordID(), expected[309]);
    cursor->MoveBy(-305);
    EXPECT_EQ(cursor->GetRecordID(), expected[4]);
    cursor->MoveBy(-10);
    EXPECT_TRUE(cursor->AtBeginning());
    EXPECT_EQ(cursor->GetRecordID(), expected.front());
    cursor->MoveBy(count + 5);
    EXPECT_TRUE(cursor->AtEnd());
    EXPECT_EQ(cursor->GetRecordID(), expected.back());
    // Numbers outside 1 to count are refused, yet the cursor still moves: 0 sets AtBeginning and
    // count + 1 sets AtEnd.
    EXPECT_FALSE(cursor->SetToRecNo(0));
    EXPECT_TRUE(cursor->AtBeginning());
    EXPECT_FALSE(cursor->SetToRecNo(count + 1));
    EXPECT_TRUE(cursor->AtEnd());
  }
}

// The record must stay current while its position changes with each index. The names are given in
// mixed case on purpose, since index names are matched without regard to case.
TEST_P(NavigationTest, SwitchingIndexesStaysOnTheRecord) {
  FillRandom();
  cursor->SetIndexName("nombredesc");
  ASSERT_TRUE(cursor->SetToRecNo(700));
  const std::int32_t id = cursor->GetRecordID();
  for (const std::string name : {"GrupoDesc", "", "NOMBRECI", "Nombre"}) {
    cursor->SetIndexName(name);
    EXPECT_EQ(cursor->GetRecordID(), id) << name;
  }
  EXPECT_EQ(ErrorOf([&] { cursor->SetIndexName("Nada"); }), QUENTO_INVALIDINDEXNAME);
  // The refused name changed nothing: the index is still the last one set in the loop.
  EXPECT_EQ(cursor->GetActiveIndex(), iNombre);
}

// A filter that passes the records whose number is not a multiple of three.
class ThirdsFilter : public TCursorFilterHooks {
 public:
  // Reported as active without condition, so the filter applies from SetFilterHooks until the
  // hooks are replaced.
  bool HasActiveFilter(const TDataCursor&) const override { return true; }
  bool RecordPasses(TDataCursor&, std::int32_t recordNo) override { return recordNo % 3 != 0; }
};

TEST_P(NavigationTest, AFilterInIndexOrderWalksTheRecordSet) {
  FillRandom();
  cursor->SetFilterHooks(std::make_unique<ThirdsFilter>());
  cursor->SetIndexName("NombreDesc");
  ASSERT_TRUE(cursor->RecordSetMode());
  std::vector<std::int32_t> expected;
  // The filter must thin out the index order without rearranging it, so the expected list is the
  // full order with the multiples of three left out.
  for (const std::int32_t n : IndexOrder(*cursor, live)) {
    if (n % 3 != 0) expected.push_back(n);
  }
  EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
  EXPECT_EQ(WalkForward(*cursor, false), expected);
  std::vector<std::int32_t> backward = WalkBackward(*cursor, false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  // A find whose key belongs to a record outside the set lands on the next one inside it.
  const auto at = std::find_if(live.begin(), live.end(), [](std::int32_t n) { return n % 3 == 0; });
  ASSERT_NE(at, live.end());
  TRecord* record = cursor->GetRecordBuffer(*at);
  TKeyBuffer key{};
  // The key is built into a local buffer, so it stays usable after the record buffer is released
  // on the next line.
  cursor->BuildKey(record->Buffer(), key.data(), record->Buffer());
  cursor->ReleaseRecordBuffer(record);
  // The first argument says that the data is a finished key; FindRow passes false there because it
  // hands over a record image. The result is false although the key exists in the index, since its
  // record does not pass the filter.
  EXPECT_FALSE(cursor->Find(true, key.data(), 0, true, 0, nullptr));
  const std::vector<std::int32_t> order = IndexOrder(*cursor, live);
  auto next = std::find(order.begin(), order.end(), *at);
  while (next != order.end() && *next % 3 == 0) ++next;
  // Guards the dereference below: if only filtered records followed, there would be no next one to
  // land on.
  ASSERT_NE(next, order.end());
  EXPECT_EQ(cursor->GetRecordID(), *next);
  // Leaving the filter leaves record-set mode in index order.
  cursor->SetFilterHooks(nullptr);
  cursor->SetIndexName("Nombre");
  EXPECT_FALSE(cursor->RecordSetMode());
  EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(live.size()));
}

INSTANTIATE_TEST_SUITE_P(Languages, NavigationTest, ::testing::Values(0, kSpanish));

// ---- Finds and ranges on a small table ----

const std::vector<Row> kSmallRows = {
    {1, "Ana", 1},  {2, "bea", 1}, {3, "Bea", 2},        {4, "Carla", 2},  {5, "\xC1ngel", 3},
    {6, "Dora", 3}, {7, "Eva", 4}, {8, std::nullopt, 4}, {9, "Carmen", 5}, {10, "Beatriz", 5},
};

// Runs on ten fixed rows filled into an empty table, so record number, place in kSmallRows and
// Codigo agree: record 4 is "Carla" with code 4. Expected codes in the tests can be looked up
// directly in that list.
class SmallTableTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override {
    CreateNavTable(*db, "S", GetParam());
    numbers = FillTable(*db, "S", kSmallRows);
    cursor = OpenCursor(*db, "S");
  }
  void TearDown() override {
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  // The code of the current record.
  std::int32_t Code() {
    // Record ID 0 means that the cursor stands on no record, as in an empty range; it must not be
    // used as a subscript.
    return cursor->GetRecordID() == 0 ? 0 : kSmallRows[cursor->GetRecordID() - 1].Codigo;
  }
  std::vector<std::int32_t> Codes(const std::vector<std::int32_t>& ids) {
    std::vector<std::int32_t> codes;
    for (const std::int32_t id : ids) codes.push_back(kSmallRows[id - 1].Codigo);
    return codes;
  }
  // Finds through a record image, of which only the fields of the active index matter. A
  // fieldCount of 0 compares the whole key; partial, when not 0, limits the comparison to that
  // many leading characters, so "Carmina" with 2 matches "Carla".
  bool FindRow(const Row& row, std::int32_t fieldCount, bool nearest, std::uint8_t partial = 0) {
    const std::vector<std::uint8_t> record = MakeRecord(*cursor, row);
    return cursor->Find(false, record.data(), fieldCount, nearest, partial, nullptr);
  }
  // Names compare as the table's language orders them; NULL below every name.
  int CompareNames(const std::optional<std::string>& a, const std::string& b) {
    // Only the row's name can be NULL here; the bounds passed as b are real strings.
    if (!a) return -1;
    return LocaleCompareStr(GetParam(), 0, *a, b, 0, false);
  }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::int32_t> numbers;
};

TEST_P(SmallTableTest, BeginAndEndStandOnTheFirstAndLastRecord) {
  cursor->SetIndexName("NombreDesc");
  cursor->SetToBegin();
  EXPECT_TRUE(cursor->AtBeginning());
  EXPECT_FALSE(cursor->AtEnd());
  EXPECT_EQ(cursor->GetRecNo(), 1);
  EXPECT_EQ(cursor->GetRecordID(), IndexOrder(*cursor, numbers).front());
  cursor->SetToEnd();
  EXPECT_TRUE(cursor->AtEnd());
  EXPECT_EQ(cursor->GetRecNo(), 10);
  EXPECT_EQ(cursor->GetRecordID(), IndexOrder(*cursor, numbers).back());
  // An empty range: nowhere, both flags set.
  const std::vector<std::uint8_t> high = MakeRecord(*cursor, {0, "Dora", 0});
  const std::vector<std::uint8_t> low = MakeRecord(*cursor, {0, "Ana", 0});
  // In a descending index the start must be the greater name. Starting at "Ana" and ending at
  // "Dora" runs against the index's direction, so no key lies between.
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  cursor->SetToBegin();
  EXPECT_TRUE(cursor->AtBeginning() && cursor->AtEnd());
  EXPECT_EQ(cursor->GetRecNo(), 0);
  EXPECT_EQ(cursor->GetRecordID(), 0);
}

TEST_P(SmallTableTest, FindsWholeAndPartialKeys) {
  // Unique whole key: exact, absent without and with the nearest flag.
  EXPECT_TRUE(FindRow({6, {}, 0}, 0, false));
  // The miss for code 11 below, without the nearest flag, leaves the cursor on this record.
  EXPECT_EQ(Code(), 6);
  EXPECT_FALSE(FindRow({11, {}, 0}, 0, false));
  EXPECT_EQ(Code(), 6);
  EXPECT_FALSE(FindRow({11, {}, 0}, 0, true));
  EXPECT_EQ(Code(), 10) << "past the last key the cursor stays on the last record";
  EXPECT_FALSE(cursor->AtEnd());

  // One field of a unique two-field index.
  cursor->SetIndexName("GrupoCodigo");
  EXPECT_TRUE(FindRow({0, {}, 3}, 1, false));
  EXPECT_EQ(Code(), 5);
  EXPECT_FALSE(FindRow({0, {}, 6}, 1, false));
  // Unlike the miss on the whole unique key above, a miss on one field moves the cursor even
  // without the nearest flag: group 6 lies past every key, so it ends on the last record, code 10
  // of group 5.
  EXPECT_EQ(Code(), 10);
  cursor->SetIndexName("GrupoDesc");
  EXPECT_TRUE(FindRow({0, {}, 4}, 1, false));
  // Group 4 holds codes 7 and 8; the find lands on 7, the first of them in this index.
  EXPECT_EQ(Code(), 7);

  // A non-unique index compares its fields, never the suffix; two leading characters.
  cursor->SetIndexName("Nombre");
  EXPECT_TRUE(FindRow({0, "Bea", 0}, 0, false));
  // The index is case-sensitive: code 2 is "bea" and must not be taken for "Bea".
  EXPECT_EQ(Code(), 3);
  EXPECT_TRUE(FindRow({0, "Carmina", 0}, 0, false, 2));
  // "Ca" fits both "Carla" and "Carmen"; the find gives the first in index order.
  EXPECT_EQ(Code(), 4);
  EXPECT_FALSE(FindRow({0, "Cz", 0}, 0, false, 2));
  EXPECT_FALSE(FindRow({0, "Bez", 0}, 0, false));

  // Case-insensitive and descending indexes.
  cursor->SetIndexName("NombreCI");
  EXPECT_TRUE(FindRow({0, "BEATRIZ", 0}, 0, false));
  EXPECT_EQ(Code(), 10);
  cursor->SetIndexName("NombreDesc");
  EXPECT_TRUE(FindRow({0, "Carmen", 0}, 1, false));
  EXPECT_EQ(Code(), 9);
  EXPECT_TRUE(FindRow({0, "Dolores", 0}, 0, false, 2));
  EXPECT_EQ(Code(), 6);

  // No data, and record order, find nothing.
  EXPECT_FALSE(cursor->Find(false, nullptr, 0, true, 0, nullptr));
  cursor->SetIndexNumber(kNoIndex);
  // Record order has no key to compare, so even an existing code is not found.
  EXPECT_FALSE(FindRow({6, {}, 0}, 0, false));
}

// One range to try. Start and End follow the direction of the index, so for a descending one Start
// is the greater name; an empty optional leaves that side open.
struct RangeCase {
  std::uint8_t Index;
  std::optional<std::string> Start;
  std::optional<std::string> End;
  std::int32_t FieldCount = 1;
};

TEST_P(SmallTableTest, RangesWithAndWithoutEnds) {
  const std::vector<RangeCase> cases = {
      {iNombre, "Bea", "Carla"},
      {iNombre, "Bea", std::nullopt},
      {iNombre, std::nullopt, "Bea"},
      {iNombre, std::nullopt, std::nullopt},
      {iNombreDesc, "Dora", "Bea"},
      {iNombreDesc, "Carla", std::nullopt},
      {iNombreDesc, std::nullopt, "Carla"},
      {iNombreCI, "BEA", "bea"},
      {iNombre, "Carla", "Bea"},
      {iNombreDesc, "Bea", "Dora"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Index) + " " + c.Start.value_or("-") + " .. " +
                 c.End.value_or("-"));
    cursor->SetIndexNumber(c.Index);
    const bool down = c.Index == iNombreDesc;
    // The case-insensitive index sees "BEA" and "bea" as one key, so names and bounds are
    // upper-cased before the comparison and that range must hold both codes 2 and 3. Other indexes
    // compare the names as stored.
    const auto fold = [&](const std::optional<std::string>& name) {
      return c.Index == iNombreCI && name ? std::optional<std::string>(UpperText(*name)) : name;
    };
    // The rows between the ends in the index's direction, in the index's order.
    std::vector<std::int32_t> expected;
    for (const std::int32_t id : IndexOrder(*cursor, numbers)) {
      const std::optional<std::string> name = fold(kSmallRows[id - 1].Nombre);
      const int sign = down ? -1 : 1;
      // The sign turns the comparison round for a descending index. A NULL name compares as -1,
      // which becomes 1 there: it passes any Start and fails any End, so it appears only when the
      // end is open, as the last key.
      if (c.Start && sign * CompareNames(name, *fold(c.Start)) < 0) continue;
      if (c.End && sign * CompareNames(name, *fold(c.End)) > 0) continue;
      expected.push_back(id);
    }
    std::vector<std::uint8_t> start;
    std::vector<std::uint8_t> end;
    if (c.Start) start = MakeRecord(*cursor, {0, c.Start, 0});
    if (c.End) end = MakeRecord(*cursor, {0, c.End, 0});
    // A null pointer leaves that side open. The two vectors hold the bounds and must live until
    // this call.
    cursor->SetRange(false, c.Start ? start.data() : nullptr, c.FieldCount,
                     c.End ? end.data() : nullptr, c.FieldCount);
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(WalkForward(*cursor), expected);
    // The reversed ranges such as "Carla" to "Bea" are empty and have no last record to go to.
    if (!expected.empty()) {
      EXPECT_TRUE(cursor->SetToRecNo(static_cast<std::int32_t>(expected.size())));
      EXPECT_EQ(cursor->GetRecordID(), expected.back());
    }
    // Without the reset the next case would begin with this range still set.
    cursor->ResetRange();
    EXPECT_EQ(cursor->GetRecordCount(), 10);
  }
}

TEST_P(SmallTableTest, AnOpenEndedRangeRunsToTheEndOfTheIndex) {
  // The cases of the fault, written out: descending from "Carla" reaches the NULL name last.
  cursor->SetIndexName("NombreDesc");
  const std::vector<std::uint8_t> start = MakeRecord(*cursor, {0, "Carla", 0});
  cursor->SetRange(false, start.data(), 1, nullptr, 0);
  const std::vector<std::int32_t> down = Codes(WalkForward(*cursor));
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down.front(), 4);
  EXPECT_EQ(down.back(), 8);
  // The same bound now serves as the end, so the two ranges cover the index from both sides.
  cursor->SetRange(false, nullptr, 0, start.data(), 1);
  const std::vector<std::int32_t> up = Codes(WalkForward(*cursor));
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.back(), 4);
  // How many rows fall on each side depends on the language's order, but the sum does not: ten
  // rows, with "Carla" counted twice.
  EXPECT_EQ(up.size() + down.size(), 11u) << "Carla lies in both";
  // A range without either end is the whole index.
  cursor->SetRange(false, nullptr, 0, nullptr, 0);
  EXPECT_EQ(cursor->GetRecordCount(), 10);
}

TEST_P(SmallTableTest, FindsStayInsideTheRange) {
  cursor->SetIndexName("Nombre");
  const std::vector<std::uint8_t> low = MakeRecord(*cursor, {0, "Bea", 0});
  const std::vector<std::uint8_t> high = MakeRecord(*cursor, {0, "Carla", 0});
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_FALSE(FindRow({0, "Ana", 0}, 0, true));
  // A find outside the range is drawn to the nearer edge instead of leaving it, and still returns
  // false.
  EXPECT_EQ(Code(), 3) << "below the range: its first record";
  EXPECT_FALSE(FindRow({0, "Eva", 0}, 0, true));
  EXPECT_EQ(Code(), 4) << "above the range: its last record";
  EXPECT_TRUE(FindRow({0, "Beatriz", 0}, 0, false));
  EXPECT_EQ(Code(), 10);
  // Numbers count from the start of the range: "Bea" is 1, "Beatriz" 2 and "Carla" 3, whatever
  // stands before them in the index.
  EXPECT_EQ(cursor->GetRecNo(), 2);
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallTableTest, ::testing::Values(0, kSpanish));

// ---- Record order ----

TEST(RecordOrderTest, WalksTheExistingRecordsByNumber) {
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  CreateNavTable(*db, "R", 0, false);
  std::vector<Row> rows;
  for (int i = 1; i <= 700; ++i) rows.push_back({i, "fila", i % 7});
  FillTable(*db, "R", rows);
  {
    auto writer = OpenCursor(*db, "R", true);
    std::vector<std::int32_t> dropped;
    // Every fifth record goes, 140 in all, so 560 remain and each block of five numbers holds four
    // live records. The numbers below follow from that.
    for (int n = 5; n <= 700; n += 5) dropped.push_back(n);
    DeleteRows(*writer, dropped);
  }
  auto cursor = OpenCursor(*db, "R", true);
  ASSERT_TRUE(cursor->IsRecordOrder());
  std::vector<std::int32_t> expected;
  for (int n = 1; n <= 700; ++n) {
    if (n % 5 != 0) expected.push_back(n);
  }
  EXPECT_EQ(cursor->GetRecordCount(), 560);
  EXPECT_EQ(WalkForward(*cursor), expected);
  std::vector<std::int32_t> backward = WalkBackward(*cursor);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);

  ASSERT_TRUE(cursor->SetToRecNo(100));
  // 100 records fill 25 blocks of four; the 25th block is 121 to 125, and its last live record is
  // 124.
  EXPECT_EQ(cursor->GetRecordID(), 124);
  cursor->SetToRecordId(250);
  EXPECT_EQ(cursor->GetRecordID(), 251) << "a deleted record gives the next one";
  // The 250 numbers before record 251 hold 200 live records, so it is number 201.
  EXPECT_EQ(cursor->GetRecNo(), 201);
  // Counting includes the current record: forward 251 to 254, stopped by the gap at 255; backward
  // only 251, since 250 is deleted.
  EXPECT_EQ(cursor->CountConsecutiveRecords(10, 1), 4);
  EXPECT_EQ(cursor->CountConsecutiveRecords(10, -1), 1);

  // A record deleted through the cursor leaves the record set at once, and the cursor moves to
  // the next one.
  cursor->LoadCurrentRecord();
  cursor->DeleteRecord(nullptr, true);
  EXPECT_EQ(cursor->GetRecordCount(), 559);
  EXPECT_EQ(cursor->GetRecordID(), 252);
  // One written comes in, at the end.
  const std::int32_t added = AppendRow(*cursor, {9999, "nueva", 0});
  // The slots freed above are not taken again in this table; the new record goes after number 700.
  EXPECT_EQ(added, 701);
  EXPECT_EQ(cursor->GetRecordID(), added);
  EXPECT_EQ(cursor->GetRecordCount(), 560);
  cursor->SetToEnd();
  EXPECT_TRUE(cursor->AtEnd());
  EXPECT_EQ(cursor->GetRecordID(), added);
  cursor.reset();
  db.reset();
  FreeFileList();
}

// ---- A reader and a writer in two processes ----

TEST(NavigationProcessTest, AReaderSeesEveryRecordOnceWhileAnotherProcessWrites) {
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  CreateNavTable(*db, "P", 0);
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) {
    char name[13];
    // Original records get even numbers only, so record id carries 2 * (id - 1) and the writer can
    // later put odd names between any two of them.
    std::snprintf(name, sizeof name, "n%05d", i * 2);
    rows.push_back({i + 1, std::string(name), i % 10});
  }
  FillTable(*db, "P", rows);

  // Every record cached, two index pages: the first read after the writer's change is a page.
  db->Session->RecordBufferBytes = 1 << 22;
  db->Session->RecordBufferCount = 1 << 16;
  auto cursor = OpenCursor(*db, "P");
  cursor->SetIndexName("Nombre");
  std::vector<std::int32_t> seen;
  // Makes one locked read of the next record and returns false at the end. SetToBegin already
  // stands on the first record, so the first step must seek there; MoveBy(1) would skip it.
  const auto step = [&] {
    cursor->BeginRead();
    if (cursor->AtBeginning()) {
      cursor->SeekRangeStart();
    } else {
      cursor->MoveBy(1);
    }
    cursor->LoadCurrentRecord();
    cursor->ReadUnlock();
    // A step past the last record leaves the cursor on it with AtEnd set, so adding it then would
    // list it twice.
    if (!cursor->AtEnd()) seen.push_back(cursor->GetRecordID());
    return !cursor->AtEnd();
  };
  cursor->SetToBegin();
  // A full pass first, to bring every record into the cache before the writer changes anything.
  while (step() && seen.size() < 3000) {
  }
  ASSERT_EQ(seen.size(), 3000u);
  cursor->SetToBegin();
  seen.clear();
  // The size is tested before the step, so the reader stops exactly on record 1500, whose name is
  // n02998.
  while (seen.size() < 1500 && step()) {
  }
  const std::uint32_t restarts = cursor->GetRestartCount();

  // The writer puts 400 names just before and after the reader's position into the same
  // leaves, which split under it.
  tabletest::Child writer([&](tabletest::Child&) {
    auto own = std::make_unique<Database>(folder.Path());
    auto other = OpenCursor(*own, "P");
    for (int i = 0; i < 400; ++i) {
      char name[13];
      // The names run from n02601 to n03399, around the reader's n02998: 199 fall before it and
      // 201 after.
      std::snprintf(name, sizeof name, "n%05d", 2 * (1300 + i) + 1);
      AppendRow(*other, {5000 + i, std::string(name), 0});
    }
    return 0;
  });
  // The writer has finished before the reader takes another step, so the outcome does not depend
  // on timing.
  ASSERT_EQ(writer.Wait(), 0);

  while (step()) {
  }
  // Shows that the reader did notice the change and started a read again; without this the test
  // could pass on cached pages alone.
  EXPECT_GT(cursor->GetRestartCount(), restarts);
  // Each original record once, and everything in the order of the names: the records the writer
  // put after the position are met in their place (those it put where the reader had already
  // passed on its cached pages are not).
  const auto nameOf = [](std::int32_t id) {
    // Gives the number in a record's name. The writer's first record is 3001, and 2 * (3001 -
    // 1701) + 1 is 2601, its first name.
    return id <= 3000 ? 2 * (id - 1) : 2 * (id - 1701) + 1;
  };
  std::vector<std::int32_t> originals;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i > 0) {
      // Strictly less, so a record met twice fails just as one out of order does.
      EXPECT_LT(nameOf(seen[i - 1]), nameOf(seen[i])) << i;
    }
    if (seen[i] <= 3000) originals.push_back(seen[i]);
  }
  std::vector<std::int32_t> all(3000);
  for (int i = 0; i < 3000; ++i) all[i] = i + 1;
  EXPECT_EQ(originals, all);
  // At least one of the writer's records must have been met, or the reader walked only the old
  // state of the index.
  EXPECT_GT(seen.size(), 3000u);
  cursor.reset();
  db.reset();
  FreeFileList();
}

}  // namespace
}  // namespace engine
