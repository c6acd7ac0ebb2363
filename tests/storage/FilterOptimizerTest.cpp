// The filter optimizer against the record-by-record evaluator: random tables (NULLs, strings,
// descending, whole-descending and case-insensitive indexes, language 0 and a language with a
// collation) filtered by random conditions give the same records with the indexes on and off;
// the records read show which conditions the indexes answer, the AND chains narrowed by their
// indexed side, the 90% cost limit and the NULL rules of "<>" and of ordered string comparisons.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/expr/ExpPrepare.h"
#include "engine/storage/CursorFilters.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fId = 1;
constexpr std::uint16_t fName = 2;
constexpr std::uint16_t fNum = 3;
constexpr std::uint16_t fAmount = 4;
constexpr std::uint16_t fCode = 5;
constexpr std::uint16_t fExtra = 6;
constexpr std::uint16_t fSmall = 7;
constexpr std::uint16_t fDay = 8;
constexpr std::uint16_t fWords = 9;

constexpr std::int32_t kFirstDay = 730120;  // 2000-01-01

TIndexDesc Index(std::string_view name, std::vector<std::uint16_t> fields,
                 std::vector<bool> descending = {}, bool wholeDescending = false,
                 bool caseInsensitive = false) {
  TIndexDesc desc = IndexDef(name, std::move(fields), false);
  for (std::size_t f = 0; f < descending.size(); ++f) desc.FieldDescending[f] = descending[f];
  desc.Descending = wholeDescending ? 1 : 0;
  desc.CaseInsensitive = caseInsensitive ? 1 : 0;
  return desc;
}

// Id INTEGER (primary), Name CHAR(5), Num INTEGER, Amount FLOAT, Code CHAR(3), Extra INTEGER,
// Small SMALLINT, Day DATE. Name has a case-sensitive and a case-insensitive index, Num a
// descending field, Amount a whole-descending index, Code a descending string field before Extra
// (so Extra, a second key field, has no index of its own), Small and Day plain ones; Words
// CHAR(30) is in the text index.
TTableDefinition OptimizerTable(std::uint16_t languageId) {
  TTableDefinition def;
  def.LanguageId = languageId;
  def.Fields = {MakeField(fId, "Id", fldInteger),         MakeField(fName, "Name", fldString, 5),
                MakeField(fNum, "Num", fldInteger),       MakeField(fAmount, "Amount", fldFloat),
                MakeField(fCode, "Code", fldString, 3),   MakeField(fExtra, "Extra", fldInteger),
                MakeField(fSmall, "Small", fldSmallInt),  MakeField(fDay, "Day", fldDate),
                MakeField(fWords, "Words", fldString, 30)};
  def.Indexes[0] = IndexDef("", {fId});
  def.IndexCount = 7;
  def.Indexes[1] = Index("ByName", {fName});
  def.Indexes[2] = Index("ByNameCI", {fName}, {}, false, true);
  def.Indexes[3] = Index("ByNumDesc", {fNum}, {true});
  def.Indexes[4] = Index("ByAmount", {fAmount}, {}, true);
  def.Indexes[5] = Index("ByCodeExtra", {fCode, fExtra}, {true, false});
  def.Indexes[6] = Index("BySmall", {fSmall});
  def.Indexes[7] = Index("ByDay", {fDay});
  def.Indexes[kTextIndex] = IndexDef("", {fWords});
  return def;
}

// One row's values; a missing optional is NULL.
struct Values {
  std::int32_t Id = 0;
  std::optional<std::string> Name;
  std::optional<std::int32_t> Num;
  std::optional<double> Amount;
  std::optional<std::string> Code;
  std::int32_t Extra = 0;
  std::optional<std::int16_t> Small;
  std::optional<std::int32_t> Day;
  std::optional<std::string> Words;
};

void Put(TDataCursor& cursor, std::uint8_t* record, std::uint16_t field, const void* value,
         bool present) {
  cursor.SetField(field, record, false, false,
                  present ? static_cast<const std::uint8_t*>(value) : nullptr);
}

void AppendValues(TDataCursor& cursor, const Values& v, bool reposition = false) {
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.InitRecord(record.data());
  auto text = [](const std::optional<std::string>& s) {
    std::vector<std::uint8_t> bytes(kMaxFieldSize + 1, 0);
    if (s) std::memcpy(bytes.data(), s->data(), s->size());
    return bytes;
  };
  const auto name = text(v.Name);
  const auto code = text(v.Code);
  const auto words = text(v.Words);
  const std::int32_t num = v.Num.value_or(0);
  const double amount = v.Amount.value_or(0);
  const std::int16_t small = v.Small.value_or(0);
  const std::int32_t day = v.Day.value_or(0);
  Put(cursor, record.data(), fId, &v.Id, true);
  Put(cursor, record.data(), fName, name.data(), v.Name.has_value());
  Put(cursor, record.data(), fNum, &num, v.Num.has_value());
  Put(cursor, record.data(), fAmount, &amount, v.Amount.has_value());
  Put(cursor, record.data(), fCode, code.data(), v.Code.has_value());
  Put(cursor, record.data(), fExtra, &v.Extra, true);
  Put(cursor, record.data(), fSmall, &small, v.Small.has_value());
  Put(cursor, record.data(), fDay, &day, v.Day.has_value());
  Put(cursor, record.data(), fWords, words.data(), v.Words.has_value());
  cursor.AppendRecord(record.data(), reposition);
}

// Characters of the random texts: both cases, accented letters of Windows-1252, the letters of
// Spanish contractions ("ch", "ll") and a blank.
const std::string kAlphabet = "aAbBcChHlL\xE1\xC1\xF1\xD1 z";

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : FRandom(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(FRandom); }
  std::string Text(int low, int high) {
    std::string s;
    const int length = Int(low, high);
    for (int i = 0; i < length; ++i) {
      s += kAlphabet[static_cast<std::size_t>(Int(0, static_cast<int>(kAlphabet.size()) - 1))];
    }
    return s;
  }

  Values Row(std::int32_t id) {
    Values v;
    v.Id = id;
    if (!Chance(0.15)) v.Name = Text(0, 5);
    if (!Chance(0.15)) v.Num = Int(-5, 25);
    if (!Chance(0.15)) v.Amount = Int(-10, 20) / 2.0;
    if (!Chance(0.1)) v.Code = Text(1, 3);
    v.Extra = Int(0, 9);
    if (!Chance(0.1)) v.Small = static_cast<std::int16_t>(Int(-3, 8));
    if (!Chance(0.1)) v.Day = kFirstDay + Int(0, 40);
    if (!Chance(0.1)) {
      std::string words;
      for (int i = Int(0, 4); i > 0; --i) words += (words.empty() ? "" : " ") + Word();
      v.Words = words;
    }
    return v;
  }

  // A random condition over the table's columns, Depth levels of AND, OR and NOT at most.
  std::string Condition(int depth) {
    if (depth == 0 || Chance(0.35)) return Atom();
    switch (Int(0, 3)) {
      case 0:
        return "(" + Condition(depth - 1) + ") AND (" + Condition(depth - 1) + ")";
      case 1:
        return "(" + Condition(depth - 1) + ") OR (" + Condition(depth - 1) + ")";
      case 2:
        return "NOT (" + Condition(depth - 1) + ")";
      default:
        return Atom() + " AND " + Atom() + " AND " + Atom();
    }
  }

 private:
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }
  std::string Op() {
    static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    return ops[Int(0, 5)];
  }
  std::string DayText() {
    const int day = Int(0, 42) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "'2000-%02d-%02d'", day > 31 ? 2 : 1,
                  day > 31 ? day - 31 : day);
    return text;
  }
  // A column and a constant of its kind.
  std::pair<std::string, std::string> Operand() {
    switch (Int(0, 7)) {
      case 0:
        return {"Num", std::to_string(Int(-7, 27))};
      case 1: {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", Int(-12, 22) / 2.0);
        return {"Amount", Chance(0.3) ? std::to_string(Int(-6, 11)) : text};
      }
      case 2:
        return {"Name", Quote(Text(0, 6))};
      case 3:
        return {"Code", Quote(Text(0, 4))};
      case 4:
        return {"Small", std::to_string(Int(-4, 9))};
      case 5:
        return {"Id", std::to_string(Int(-2, 310))};
      case 6:
        return {"Day", DayText()};
      default:
        return {"Extra", std::to_string(Int(0, 10))};
    }
  }
  // A word of the Words texts: stop words, words that share prefixes, both cases, a Spanish
  // contraction and accented letters.
  std::string Word() {
    static const char* const words[] = {"the",
                                        "and",
                                        "cat",
                                        "Cat",
                                        "CATS",
                                        "hat",
                                        "chal",
                                        "ch",
                                        "dog",
                                        "llama",
                                        "\xF1"
                                        "and\xFA",
                                        "c"};
    return words[Int(0, 11)];
  }
  // TEXTSEARCH on Words: one to three search words, a prefix with "*", "*" alone, stop words.
  std::string TextSearch() {
    std::string search;
    for (int i = Int(1, 3); i > 0; --i) {
      std::string word = Word();
      if (Chance(0.3)) word = word.substr(0, static_cast<std::size_t>(Int(0, 2))) + "*";
      search += (search.empty() ? "" : " ") + word;
    }
    if (Chance(0.1)) search = Chance(0.5) ? "the and" : "*";
    const std::string function = "TEXTSEARCH(" + Quote(search) + " IN Words)";
    switch (Int(0, 4)) {
      case 0:
        return "NOT " + function;
      case 1:
        return function + " = FALSE";
      case 2:
        return function + (Chance(0.5) ? " <> TRUE" : " <> FALSE");
      default:
        return function;
    }
  }
  std::string Atom() {
    switch (Int(0, 14)) {
      case 14:
        return TextSearch();
      case 0:
      case 1:
      case 2: {
        auto [column, value] = Operand();
        return column + " " + Op() + " " + value;
      }
      case 3: {
        auto [column, low] = Operand();
        std::string high = low;
        while (Chance(0.8)) {
          auto [again, other] = Operand();
          if (again == column) {
            high = other;
            break;
          }
        }
        return column + (Chance(0.3) ? " NOT" : "") + " BETWEEN " + low + " AND " + high;
      }
      case 4: {
        auto [column, value] = Operand();
        std::string list = value;
        for (int i = Int(0, 2); i > 0; --i) {
          for (;;) {
            auto [again, other] = Operand();
            if (again == column) {
              list += ", " + other;
              break;
            }
          }
        }
        return column + (Chance(0.3) ? " NOT" : "") + " IN (" + list + ")";
      }
      case 5: {
        static const char* const columns[] = {"Name", "Num", "Amount", "Code", "Small", "Day"};
        return std::string(columns[Int(0, 5)]) + (Chance(0.5) ? " IS NOT NULL" : " IS NULL");
      }
      case 6: {
        const std::string column = Chance(0.7) ? "Name" : "Code";
        std::string pattern = Text(0, 3) + "%";
        if (Chance(0.2)) pattern = Text(0, 1) + "_" + Text(0, 1) + "%";
        if (Chance(0.1)) pattern = "%" + Text(1, 2);
        return column + (Chance(0.25) ? " NOT" : "") + " LIKE " + Quote(pattern);
      }
      case 7: {
        const std::string function = Chance(0.7) ? "UPPER" : "LOWER";
        return function + "(Name) " + Op() + " " + function + "(" + Quote(Text(1, 5)) + ")";
      }
      case 8:
        return std::string(Chance(0.5) ? "UPPER" : "LOWER") + "(Name) LIKE UPPER(" +
               Quote(Text(1, 2) + "%") + ")";
      case 9:
        return std::string(Chance(0.7) ? "Name" : "Code") + (Chance(0.7) ? " = " : " <> ") +
               Quote(Text(0, 3) + "*");
      case 10:
        return "Num + 1 > " + std::to_string(Int(-5, 25));
      case 11:
        return Chance(0.5) ? "1 = 1" : "2 < 1";
      case 12: {
        static const char* const columns[] = {"Name", "Num", "Amount", "Code"};
        return std::string(columns[Int(0, 3)]) + (Chance(0.5) ? " = NULL" : " <> NULL");
      }
      default: {
        // The constant first (a text there would be taken for a column name).
        for (;;) {
          auto [column, value] = Operand();
          if (column != "Name" && column != "Code") return value + " " + Op() + " " + column;
        }
      }
    }
  }

  std::mt19937 FRandom;
};

class FilterOptimizerTest : public CursorFixture {
 protected:
  // The Ids of the cursor's record set.
  static std::set<std::int32_t> Ids(TDataCursor& cursor) {
    std::set<std::int32_t> ids;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      ids.insert(IntField(cursor, record.data(), fId));
    return ids;
  }

  struct Outcome {
    std::set<std::int32_t> Ids;
    std::uint64_t RecordsRead = 0;
  };

  // The records of filter Text (built with the indexes on or off) and the records read for it.
  static Outcome Filtered(TDataCursor& cursor, const std::string& text, bool indexes,
                          bool estimate = true, bool costBased = true,
                          bool caseInsensitive = false) {
    cursor.Filters().UseIndexes = indexes;
    TFilter& filter = cursor.AddFilter(
        nullptr, text, nullptr, nullptr,
        {.EstimateCounts = estimate, .CostBased = costBased, .CaseInsensitive = caseInsensitive});
    const std::uint64_t before = cursor.Filters().RecordsRead;
    cursor.ActivateFilter(&filter);
    Outcome outcome;
    outcome.RecordsRead = cursor.Filters().RecordsRead - before;
    outcome.Ids = Ids(cursor);
    cursor.DropFilter(&filter);
    cursor.Filters().UseIndexes = true;
    return outcome;
  }

  // Deletes about one record in twelve (deleted slots among the records).
  template <class TGenerator>
  static void DeleteSome(TDataCursor& cursor, TGenerator& random) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      if (random.Chance(0.08)) cursor.DeleteRecord(record.data(), false);
    }
  }

  // Filters Count conditions from Next (estimates, the cost limit and case-insensitive comparing,
  // the last with odds NoCase, drawn by Random) with the indexes on and off, expecting the same
  // records; then one filter that stays on the cursor takes each condition in turn (as a prepared
  // query's WHERE takes its new values) and must show them too. Adds up the records read.
  template <class TGenerator, class TNext>
  static void ExpectIndexesAsScans(TDataCursor& cursor, TGenerator& random, int count,
                                   double noCase, TNext next, std::uint64_t& indexedRead,
                                   std::uint64_t& scannedRead) {
    struct Scanned {
      std::string Text;
      bool CaseInsensitive;
      std::set<std::int32_t> Ids;
    };
    std::vector<Scanned> conditions;
    for (int i = 0; i < count; ++i) {
      const std::string text = next();
      const bool estimate = random.Chance(0.7);
      const bool costBased = random.Chance(0.5);
      const bool caseInsensitive = random.Chance(noCase);
      SCOPED_TRACE(text + (estimate ? " [estimate]" : "") + (costBased ? " [cost]" : "") +
                   (caseInsensitive ? " [no case]" : ""));
      const Outcome indexed = Filtered(cursor, text, true, estimate, costBased, caseInsensitive);
      const Outcome scanned = Filtered(cursor, text, false, estimate, costBased, caseInsensitive);
      ASSERT_EQ(indexed.Ids, scanned.Ids);
      indexedRead += indexed.RecordsRead;
      scannedRead += scanned.RecordsRead;
      conditions.push_back({text, caseInsensitive, scanned.Ids});
    }
    TFilter& kept = cursor.AddFilter(nullptr, "Id > 0", nullptr, nullptr,
                                     {.EstimateCounts = true, .CostBased = true});
    cursor.ActivateFilter(&kept);
    for (const Scanned& condition : conditions) {
      SCOPED_TRACE(condition.Text + (condition.CaseInsensitive ? " [no case, kept]" : " [kept]"));
      TTokenPtr parsed = cursor.ParseFilterText(condition.Text);
      cursor.CheckFilterExpression(*parsed);
      TCursorValueReader reader(cursor);
      TEvalContext context;
      context.Reader = &reader;
      context.LanguageId = cursor.GetLanguageId();
      context.SortId = cursor.GetSortId();
      cursor.ApplyFilterExpression(
          PrepareFilterExpression(*parsed, context, {.CaseInsensitive = condition.CaseInsensitive})
              .release(),
          &kept);
      ASSERT_EQ(Ids(cursor), condition.Ids);
    }
  }
};

class FilterOptimizerDifferential
    : public FilterOptimizerTest,
      public ::testing::WithParamInterface<std::tuple<std::uint16_t, std::uint32_t>> {};

TEST_P(FilterOptimizerDifferential, IndexesGiveTheEvaluatorsRecords) {
  const auto [language, seed] = GetParam();
  Create(OptimizerTable(language));
  TDataCursor& cursor = OpenCursor();
  Generator random(seed);
  for (std::int32_t id = 1; id <= 300; ++id) AppendValues(cursor, random.Row(id));
  DeleteSome(cursor, random);
  std::uint64_t indexedRead = 0;
  std::uint64_t scannedRead = 0;
  ExpectIndexesAsScans(
      cursor, random, 250, 0.2, [&random] { return random.Condition(3); }, indexedRead,
      scannedRead);
  if (HasFatalFailure()) return;
  // The indexes do a good part of the work.
  EXPECT_LT(indexedRead * 2, scannedRead);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSeeds, FilterOptimizerDifferential,
                         ::testing::Combine(::testing::Values(std::uint16_t{0},
                                                              std::uint16_t{1034}),
                                            ::testing::Values(1u, 2u, 3u)));

// 200 rows: Id i; Name by i mod 10 "", "ab", "Ab", "abc", "b", "B", "ba", "c", "zz", "aB", NULL
// for every 20th row; Num i mod 20, NULL for every 40th row; Extra i mod 7; Code "a".."e"; Words
// by i mod 4 "the cat", "the dog", "cats and dogs", NULL.
class FilterOptimizerReads : public FilterOptimizerTest {
 protected:
  TDataCursor& Table() {
    Create(OptimizerTable(0));
    TDataCursor& cursor = OpenCursor();
    static const char* const names[] = {"", "ab", "Ab", "abc", "b", "B", "ba", "c", "zz", "aB"};
    for (std::int32_t i = 1; i <= 200; ++i) {
      Values v;
      v.Id = i;
      if (i % 20 != 0) v.Name = names[i % 10];
      if (i % 40 != 0) v.Num = i % 20;
      v.Extra = i % 7;
      v.Code = std::string(1, static_cast<char>('a' + i % 5));
      static const char* const words[] = {"the cat", "the dog", "cats and dogs"};
      if (i % 4 != 3) v.Words = words[i % 4];
      AppendValues(cursor, v);
    }
    return cursor;
  }
};

TEST_F(FilterOptimizerReads, IndexesAnswerWhatTheyCan) {
  struct Case {
    const char* Text;
    std::int32_t Count;
    // Records read: -1 all 200, else exactly this many.
    std::int32_t Read;
  };
  const std::vector<Case> cases = {
      {"Num = 5", 10, 0},
      {"Num <> 5", 190, 0},  // the 5 NULL rows included
      {"Num > 17", 20, 0},   // 18 and 19, not the NULL rows
      {"Num <= 1", 15, 0},
      {"(Extra = 3 OR Extra = 4) AND 17 < Num", 8, 20},  // a constant before the column
      {"Num BETWEEN 3 AND 4", 20, 0},
      {"Num NOT BETWEEN 3 AND 4", 180, 0},
      {"Num IN (1, 2, 70)", 20, 0},
      {"Num IS NULL", 5, 0},
      {"Num = NULL", 5, 0},
      {"NOT (Num = 5)", 190, 0},
      {"Name < 'Ab'", 20, 0},  // "" and the 10 NULL names read as the empty text
      {"Name <= ''", 20, 0},
      {"Name >= ''", 200, -1},  // every key: declined
      {"Name > ''", 180, 0},
      {"Name = 'ab'", 20, 0},
      {"Name LIKE 'ab%'", 40, 0},
      {"Name = 'a*'", 60, 0},
      {"UPPER(Name) = UPPER('ab')", 60, 0},
      {"UPPER(Name) >= UPPER('b')", 100, 0},
      {"Num = 5 OR Num = 6", 20, 0},
      {"Name = 'toolongtext'", 0, -1},
      {"Extra = 3", 29, -1},  // a second key field
      {"Num = 5 OR Extra = 3", 37, -1},
      {"Num = 5 AND Extra = 3", 2, 10},
      {"Extra = 3 AND Num = 5", 2, 10},
      {"Extra = 3 AND Num = 5 AND Name = 'B'", 2, 10},
      {"1 = 1", 200, 0},
      {"1 = 0", 0, 0},
      {"TEXTSEARCH('cat' IN Words)", 50, 0},
      {"TEXTSEARCH('CAT*' IN Words)", 100, 0},
      {"TEXTSEARCH('the cat' IN Words)", 50, 0},  // the stop word narrows nothing
      {"NOT TEXTSEARCH('cat' IN Words)", 150, 0},
      {"TEXTSEARCH('cat' IN Words) = FALSE", 150, 0},
      {"TEXTSEARCH('cat' IN Words) <> FALSE", 50, 0},
      {"TEXTSEARCH('cat' IN Words) AND Num < 4", 5, 0},
      {"TEXTSEARCH('the' IN Words)", 200, -1},  // stop words only: every text matches
      {"TEXTSEARCH('*' IN Words)", 150, -1},
  };
  TDataCursor& cursor = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const Outcome indexed = Filtered(cursor, c.Text, true);
    EXPECT_EQ(static_cast<std::int32_t>(indexed.Ids.size()), c.Count);
    EXPECT_EQ(indexed.RecordsRead, static_cast<std::uint64_t>(c.Read < 0 ? 200 : c.Read));
    const Outcome scanned = Filtered(cursor, c.Text, false);
    EXPECT_EQ(indexed.Ids, scanned.Ids);
    EXPECT_EQ(scanned.RecordsRead, 200u);
  }
}

TEST_F(FilterOptimizerReads, CostLimitDeclinesAnIndexOverNinetyPercent) {
  TDataCursor& cursor = Table();
  // 190 of 200 keys (95%): declined with the cost limit, answered without it.
  EXPECT_EQ(Filtered(cursor, "Num >= 1", true, true, true).RecordsRead, 200u);
  EXPECT_EQ(Filtered(cursor, "Num >= 1", true, true, false).RecordsRead, 0u);
  // 195 records, but only the 5 NULL keys are read and complemented.
  EXPECT_EQ(Filtered(cursor, "Num IS NOT NULL", true, true, true).RecordsRead, 0u);
  // 80%: the index, through the complement of the range.
  const Outcome most = Filtered(cursor, "Num >= 4", true, true, true);
  EXPECT_EQ(most.RecordsRead, 0u);
  EXPECT_EQ(most.Ids.size(), 160u);
  // Beside an indexed condition the declined one is graded again, and the per-node cost test
  // sends it to the 10 records the other one leaves.
  const Outcome both = Filtered(cursor, "Num >= 1 AND Num = 3", true, true, true);
  EXPECT_EQ(both.Ids.size(), 10u);
  EXPECT_EQ(both.RecordsRead, 10u);
}

TEST_F(FilterOptimizerReads, FewCandidatesAreReadRatherThanScanned) {
  TDataCursor& cursor = Table();
  // After "Id = 7" one candidate remains: reading it costs less than the 190 keys of "Num <> 5".
  const Outcome outcome = Filtered(cursor, "Id = 7 AND Num <> 5", true);
  EXPECT_EQ(outcome.Ids, (std::set<std::int32_t>{7}));
  EXPECT_EQ(outcome.RecordsRead, 1u);
}

// 6,000 rows over many index leaves (Num i mod 97, NULL for every 50th row; Name by i mod 7):
// ranges that start and end inside leaves, span whole leaves or the whole index, through the
// keys and through their complement, come straight from the index as the evaluator finds them;
// first with every record present, then with deleted ones among them.
TEST_F(FilterOptimizerTest, IndexRangesOverManyLeaves) {
  Create(OptimizerTable(0));
  TDataCursor& cursor = OpenCursor();
  static const char* const names[] = {"a", "bb", "c", "dd", "e", "ff", "g"};
  for (std::int32_t i = 1; i <= 6000; ++i) {
    Values v;
    v.Id = i;
    if (i % 50 != 0) v.Num = (i * 31) % 97;
    v.Name = names[i % 7];
    AppendValues(cursor, v);
  }
  // Every key but the NULL ones (98%) is declined by the cost limit and read record by record.
  const std::set<std::string> declined = {"Num <= 96", "Num >= 0"};
  const std::vector<std::string> conditions = {
      "Num = 40",    "Num < 1",         "Num < 50",   "Num >= 50",
      "Num > 95",    "Num <= 96",       "Num >= 0",   "Num <> 40",
      "Num IS NULL", "Num IS NOT NULL", "Num > 200",  "Num BETWEEN 10 AND 12",
      "Num IN (3, 70)", "Id > 5990",    "Id <= 3000", "Name = 'dd'",
      "Name < 'c'",  "Name > 'a'"};
  for (const bool deleted : {false, true}) {
    if (deleted) {
      std::vector<std::uint8_t> record(cursor.GetRecordSize());
      cursor.SetToBegin();
      std::int32_t n = 0;
      while (cursor.GetNextRecord(record.data()) == 0) {
        if (++n % 9 == 0) cursor.DeleteRecord(record.data(), false);
      }
    }
    for (const std::string& text : conditions) {
      SCOPED_TRACE(text + (deleted ? " [deleted rows]" : ""));
      const Outcome indexed = Filtered(cursor, text, true);
      const Outcome scanned = Filtered(cursor, text, false);
      EXPECT_EQ(indexed.Ids, scanned.Ids);
      if (declined.count(text) == 0) {
        EXPECT_EQ(indexed.RecordsRead, 0u);
      }
    }
  }
}

TEST_F(FilterOptimizerReads, FilterBitmapsFollowWrites) {
  TDataCursor& cursor = Table();
  TFilter& filter = cursor.AddFilter(nullptr, "Num = 5", nullptr, nullptr,
                                     {.EstimateCounts = true, .CostBased = true});
  cursor.ActivateFilter(&filter);
  EXPECT_EQ(cursor.GetRecordCount(), 10);
  Values v;
  v.Id = 500;
  v.Num = 5;
  AppendValues(cursor, v, true);
  EXPECT_EQ(cursor.GetRecordCount(), 11);
  EXPECT_EQ(Ids(cursor).count(500), 1u);
}

// A kept filter takes key lookups of the unique index on Id, as a prepared query's WHERE takes
// its values: the key's record is the record set only when nothing else narrows the cursor; a
// range, another filter and deleted records still do.
TEST_F(FilterOptimizerReads, AKeptKeyLookupMeetsTheRangeOtherFiltersAndDeletes) {
  TDataCursor& cursor = Table();
  TFilter& kept = cursor.AddFilter(nullptr, "Id > 0", nullptr, nullptr,
                                   {.EstimateCounts = true, .CostBased = true});
  cursor.ActivateFilter(&kept);
  const auto lookUp = [&](std::int32_t id) {
    TTokenPtr parsed = cursor.ParseFilterText("Id = " + std::to_string(id));
    cursor.CheckFilterExpression(*parsed);
    TCursorValueReader reader(cursor);
    TEvalContext context;
    context.Reader = &reader;
    cursor.ApplyFilterExpression(PrepareFilterExpression(*parsed, context).release(), &kept);
    const std::set<std::int32_t> ids = Ids(cursor);
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(ids.size())) << id;
    return ids;
  };
  using Set = std::set<std::int32_t>;
  const auto record = [&](std::int32_t id) {
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
    cursor.InitRecord(buffer.data());
    Put(cursor, buffer.data(), fId, &id, true);
    return buffer;
  };
  struct Case {
    const char* Narrowing;
    std::int32_t Id;
    Set Expected;
  };
  const std::vector<Case> cases = {
      {"", 5, {5}},           {"", 0, {}},          {"", 201, {}},
      {"filter", 12, {12}},   {"filter", 6, {}},    {"range", 15, {15}},
      {"range", 5, {}},       {"range", 21, {}},    {"deleted", 7, {}},
      {"deleted", 8, {8}},    {"", 7, {}},          {"", 9, {9}},
  };
  cursor.SetIndexNumber(0);
  const std::vector<std::uint8_t> low = record(10);
  const std::vector<std::uint8_t> high = record(20);
  TFilter* other = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Narrowing) + " Id = " + std::to_string(c.Id));
    const std::string narrowing = c.Narrowing;
    if (narrowing == "filter" && other == nullptr) {
      // Extra = Id mod 7.
      other = &cursor.AddFilter(nullptr, "Extra = 5", nullptr, nullptr,
                                {.EstimateCounts = true, .CostBased = true});
      cursor.ActivateFilter(other);
    } else if (narrowing != "filter" && other != nullptr) {
      cursor.DropFilter(other);
      other = nullptr;
    }
    if (narrowing == "range") {
      cursor.SetRange(false, low.data(), 1, high.data(), 1);
    } else {
      cursor.ResetRange();
    }
    if (narrowing == "deleted" && lookUp(7) == Set{7}) {
      std::vector<std::uint8_t> found(cursor.GetRecordSize());
      cursor.SetToBegin();
      ASSERT_EQ(cursor.GetNextRecord(found.data()), 0);
      cursor.DeleteRecord(found.data(), false);
    }
    EXPECT_EQ(lookUp(c.Id), c.Expected);
  }
}

// A kept filter "Alt = value" given each lookup's value in place, as a prepared query's WHERE is:
// once a unique index answered it alone, the next values are sought straight in that index
// (TCursorFilters::RegradeKeyed). Between the lookups another cursor deletes, inserts and changes
// keys, and adds and drops the one index on Alt; every lookup must give the records of a filter
// made afresh for its value, and the direct way must be taken exactly where it applies.
TEST_F(FilterOptimizerTest, AKeyLookedUpAgainGivesTheRecordsOfAFreshFilter) {
  constexpr std::uint16_t fAlt = 2;
  constexpr std::int32_t kNull = -1;
  TTableDefinition def;
  def.Fields = {MakeField(fId, "Id", fldInteger), MakeField(fAlt, "Alt", fldInteger)};
  def.Indexes[0] = IndexDef("", {fId});
  def.IndexCount = 0;
  Create(def);
  // Ids 1..300 with Alt = Id * 10 in records 1..300, and Id 301 with a NULL Alt.
  TDataCursor& other = OpenCursor();
  for (std::int32_t id = 1; id <= 301; ++id) {
    Row row(other);
    row.Int(fId, id);
    if (id <= 300) {
      row.Int(fAlt, id * 10);
    } else {
      row.Null(fAlt);
    }
    other.AppendRecord(row.Data(), false);
  }
  // The record of Other's whose Alt is Alt, read into Record; false when there is none.
  const auto find = [&](std::int32_t alt, std::vector<std::uint8_t>& record) {
    record.assign(other.GetRecordSize(), 0);
    other.SetToBegin();
    while (other.GetNextRecord(record.data()) == 0) {
      if (IntField(other, record.data(), fAlt) == alt) return true;
    }
    return false;
  };
  int added = 0;
  const auto change = [&](const std::string& what, std::int32_t alt, std::int32_t to) {
    std::vector<std::uint8_t> record;
    if (what == "add index") {
      TIndexDesc desc = IndexDef("ByAlt" + std::to_string(++added), {fAlt});
      desc.Temporary = 1;
      other.AddIndex(desc);
    } else if (what == "drop index") {
      other.DeleteIndexByNumber(static_cast<std::uint8_t>(other.GetIndexCount()), true);
    } else if (what == "delete") {
      ASSERT_TRUE(find(alt, record));
      other.DeleteRecord(record.data(), false);
    } else if (what == "insert") {
      Row row(other);
      row.Int(fId, 1000 + alt).Int(fAlt, alt);
      other.AppendRecord(row.Data(), false);
    } else if (what == "change") {
      ASSERT_TRUE(find(alt, record));
      ASSERT_EQ(other.GetCurrentRecord(record.data(), true), 0);
      other.SetField(fAlt, record.data(), false, false,
                     reinterpret_cast<const std::uint8_t*>(&to));
      other.ModifyRecord(record.data(), true, false);
    }
  };
  const auto fresh = [&](std::int32_t alt) {
    TDataCursor cursor(*db->Directory);
    cursor.SetTableName("T");
    cursor.Open();
    const std::string text = "Alt = " + (alt == kNull ? std::string("NULL") : std::to_string(alt));
    TFilter& filter = cursor.AddFilter(nullptr, text, nullptr, nullptr,
                                       {.EstimateCounts = true, .CostBased = true});
    cursor.ActivateFilter(&filter);
    const std::set<std::int32_t> ids = Ids(cursor);
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(ids.size()));
    cursor.Close();
    return ids;
  };

  TDataCursor& cursor = OpenCursor();
  TFilter& kept = cursor.AddFilter(nullptr, "Alt = 10", nullptr, nullptr,
                                   {.EstimateCounts = true, .CostBased = true});
  cursor.ActivateFilter(&kept);
  TExpToken* const tree = kept.Expression;
  ASSERT_TRUE(tree != nullptr && tree->Right != nullptr);
  TExpToken& value = *tree->Right;
  ASSERT_EQ(value.DataType, fldInteger);

  struct Step {
    const char* Change;
    std::int32_t ChangeAlt;
    std::int32_t ChangeTo;
    std::int32_t Alt;
    bool Direct;
  };
  const std::vector<Step> steps = {
      // No index on Alt yet: every record is read.
      {"", 0, 0, 20, false},
      // A new index answers the next grading, whose records then lead the direct way.
      {"add index", 0, 0, 30, false},
      {"", 0, 0, 40, true},
      {"", 0, 0, 45, true},
      {"", 0, 0, 99999, true},
      // The record deleted by the other cursor, then its key inserted again (a new record).
      {"delete", 40, 0, 40, true},
      {"insert", 40, 0, 40, true},
      {"", 0, 0, 30, true},
      // The key of the record found last changed, and then another's.
      {"change", 30, 35, 30, true},
      {"", 0, 0, 35, true},
      {"change", 50, 55, 50, true},
      {"", 0, 0, 55, true},
      // NULL is no key sought: the general grading, and once more after it.
      {"", 0, 0, kNull, false},
      {"", 0, 0, 60, false},
      {"", 0, 0, 70, true},
      // Another index added (the definitions change; the same index answers) and dropped.
      {"add index", 0, 0, 80, true},
      {"drop index", 0, 0, 80, true},
      // The one index on Alt dropped: read record by record again.
      {"drop index", 0, 0, 90, false},
      {"", 0, 0, 100, false},
      {"add index", 0, 0, 100, false},
      {"", 0, 0, 110, true},
      {"delete", 110, 0, 110, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Change) + " " + std::to_string(step.ChangeAlt) + ", Alt = " +
                 std::to_string(step.Alt));
    change(step.Change, step.ChangeAlt, step.ChangeTo);
    std::memset(value.Data.get(), 0, static_cast<std::size_t>(value.BufferSize));
    value.IsNull = step.Alt == kNull ? 1 : 0;
    if (step.Alt != kNull) std::memcpy(value.Data.get(), &step.Alt, sizeof step.Alt);
    const std::uint64_t before = cursor.Filters().KeyedRegrades;
    cursor.ApplyFilterExpression(tree, &kept);
    EXPECT_EQ(cursor.Filters().KeyedRegrades - before, step.Direct ? 1u : 0u);
    const std::set<std::int32_t> ids = Ids(cursor);
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(ids.size()));
    EXPECT_EQ(ids, fresh(step.Alt));
  }
}

// ---- AND chains answered from a multi-field index ----

constexpr std::uint16_t cOrg = 2;
constexpr std::uint16_t cDst = 3;
constexpr std::uint16_t cProj = 4;
constexpr std::uint16_t cCode = 5;
constexpr std::uint16_t cAmt = 6;
constexpr std::uint16_t cDay = 7;
constexpr std::uint16_t cTag = 8;

// Id INTEGER (primary), Org SMALLINT, Dst INTEGER, Proj CHAR(4), Code CHAR(5), Amt FLOAT, Day
// DATE, Tag INTEGER. ByPair (Org, Dst, Id) is unique; Proj and Code have a case-insensitive
// index and a case-sensitive one with Code descending; ByDstDay (Dst, Day descending, Amt) is
// descending as a whole; ByAmtTag (Amt, Tag) a plain one.
TTableDefinition PairTable(std::uint16_t languageId) {
  TTableDefinition def;
  def.LanguageId = languageId;
  def.Fields = {MakeField(fId, "Id", fldInteger),       MakeField(cOrg, "Org", fldSmallInt),
                MakeField(cDst, "Dst", fldInteger),     MakeField(cProj, "Proj", fldString, 4),
                MakeField(cCode, "Code", fldString, 5), MakeField(cAmt, "Amt", fldFloat),
                MakeField(cDay, "Day", fldDate),        MakeField(cTag, "Tag", fldInteger)};
  def.Indexes[0] = IndexDef("", {fId});
  def.IndexCount = 5;
  def.Indexes[1] = IndexDef("ByPair", {cOrg, cDst, fId}, true);
  def.Indexes[2] = Index("ByProjCodeCI", {cProj, cCode}, {}, false, true);
  def.Indexes[3] = Index("ByProjCode", {cProj, cCode}, {false, true});
  def.Indexes[4] = Index("ByDstDay", {cDst, cDay, cAmt}, {false, true, false}, true);
  def.Indexes[5] = Index("ByAmtTag", {cAmt, cTag});
  return def;
}

struct PairValues {
  std::int32_t Id = 0;
  std::optional<std::int16_t> Org;
  std::optional<std::int32_t> Dst;
  std::optional<std::string> Proj;
  std::optional<std::string> Code;
  std::optional<double> Amt;
  std::optional<std::int32_t> Day;
  std::int32_t Tag = 0;
};

void AppendPair(TDataCursor& cursor, const PairValues& v) {
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.InitRecord(record.data());
  auto text = [](const std::optional<std::string>& s) {
    std::vector<std::uint8_t> bytes(kMaxFieldSize + 1, 0);
    if (s) std::memcpy(bytes.data(), s->data(), s->size());
    return bytes;
  };
  const auto proj = text(v.Proj);
  const auto code = text(v.Code);
  const std::int16_t org = v.Org.value_or(0);
  const std::int32_t dst = v.Dst.value_or(0);
  const double amt = v.Amt.value_or(0);
  const std::int32_t day = v.Day.value_or(0);
  Put(cursor, record.data(), fId, &v.Id, true);
  Put(cursor, record.data(), cOrg, &org, v.Org.has_value());
  Put(cursor, record.data(), cDst, &dst, v.Dst.has_value());
  Put(cursor, record.data(), cProj, proj.data(), v.Proj.has_value());
  Put(cursor, record.data(), cCode, code.data(), v.Code.has_value());
  Put(cursor, record.data(), cAmt, &amt, v.Amt.has_value());
  Put(cursor, record.data(), cDay, &day, v.Day.has_value());
  Put(cursor, record.data(), cTag, &v.Tag, true);
  cursor.AppendRecord(record.data(), false);
}

// Random rows and AND chains over the pair table: equalities on leading fields in any order,
// NULLs, ranges, lists and prefixes on the next field, constants the keys cannot hold.
class PairGenerator {
 public:
  explicit PairGenerator(std::uint32_t seed) : FRandom(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(FRandom); }

  PairValues Row(std::int32_t id) {
    PairValues v;
    v.Id = id;
    if (!Chance(0.1)) v.Org = static_cast<std::int16_t>(Int(-1, 3));
    if (!Chance(0.1)) v.Dst = Int(0, 6);
    if (!Chance(0.1)) v.Proj = Pick(kProjects);
    if (!Chance(0.1)) v.Code = Pick(kCodes);
    if (!Chance(0.1)) v.Amt = Int(-4, 4) / 2.0;
    if (!Chance(0.1)) v.Day = kFirstDay + Int(0, 5);
    v.Tag = Int(0, 5);
    return v;
  }

  // Two to four conditions joined by AND, now and then inside an OR or a NOT or beside one.
  std::string Chain() {
    std::string chain = Atom();
    for (int i = Int(1, 3); i > 0; --i) chain += " AND " + Atom();
    switch (Int(0, 9)) {
      case 0:
        return "(" + chain + ") OR " + Atom();
      case 1:
        return "NOT (" + chain + ")";
      case 2:
        return chain + " AND (" + Atom() + " OR " + Atom() + ")";
      default:
        return chain;
    }
  }

 private:
  static inline const std::vector<std::string> kProjects = {"",   "ab",   "Ab",   "AB", "b",
                                                            "ba", "\xE1", "\xC1", "ch"};
  static inline const std::vector<std::string> kCodes = {"",  "x",    "X",    "x1", "xy",
                                                         "y", "\xF1", "\xD1", "zz"};
  std::string Pick(const std::vector<std::string>& list) {
    return list[static_cast<std::size_t>(Int(0, static_cast<int>(list.size()) - 1))];
  }
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }
  std::string Day() {
    char text[32];
    std::snprintf(text, sizeof text, "'2000-01-%02d'", Int(0, 6) + 1);
    return text;
  }
  // A column and a constant of its kind, or one the column's key cannot hold exactly.
  std::pair<std::string, std::string> Operand() {
    switch (Int(0, 8)) {
      case 0:
        return {"Org", Chance(0.1) ? (Chance(0.5) ? "70000" : "1.5") : std::to_string(Int(-2, 4))};
      case 1:
      case 2: {
        static const char* const odd[] = {"2.5", "2.0", "-0.0", "3000000000"};
        return {"Dst", Chance(0.1) ? odd[Int(0, 3)] : std::to_string(Int(-1, 7))};
      }
      case 3:
        return {"Proj", Quote(Chance(0.1) ? "toolong" : Pick(kProjects))};
      case 4:
        return {"Code", Quote(Pick(kCodes))};
      case 5:
        return {"Amt", Chance(0.3) ? std::to_string(Int(-2, 2)) : std::to_string(Int(-5, 5) / 2.0)};
      case 6:
        return {"Day", Day()};
      case 7:
        return {"Tag", std::to_string(Int(0, 6))};
      default:
        return {"Id", std::to_string(Int(0, 130))};
    }
  }
  std::string Atom() {
    auto [column, value] = Operand();
    switch (Int(0, 19)) {
      case 0:
        return column + (Chance(0.5) ? " IS NULL" : " IS NOT NULL");
      case 1:
        return column + (Chance(0.8) ? " = NULL" : " <> NULL");
      case 2:
      case 3: {
        static const char* const ops[] = {"<", "<=", ">", ">=", "<>"};
        return column + " " + ops[Int(0, 4)] + " " + value;
      }
      case 4: {
        for (;;) {
          auto [again, high] = Operand();
          if (again == column) return column + " BETWEEN " + value + " AND " + high;
        }
      }
      case 5: {
        for (;;) {
          auto [again, other] = Operand();
          if (again == column) {
            return column + (Chance(0.2) ? " NOT" : "") + " IN (" + value + ", " + other + ")";
          }
        }
      }
      case 6:
        if (column == "Proj" || column == "Code") {
          return column + " LIKE " + Quote(Pick(column == "Proj" ? kProjects : kCodes) + "%");
        }
        return value + " = " + column;  // the constant first
      case 7:
        if (column == "Proj" || column == "Code") return "UPPER(" + column + ") = " + value;
        return column + " = " + value;
      default:
        return column + " = " + value;
    }
  }

  std::mt19937 FRandom;
};

TEST_P(FilterOptimizerDifferential, ChainsOnLeadingKeyFieldsGiveTheEvaluatorsRecords) {
  const auto [language, seed] = GetParam();
  Create(PairTable(language));
  TDataCursor& cursor = OpenCursor();
  PairGenerator random(seed);
  for (std::int32_t id = 1; id <= 120; ++id) AppendPair(cursor, random.Row(id));
  DeleteSome(cursor, random);
  std::uint64_t indexedRead = 0;
  std::uint64_t scannedRead = 0;
  ExpectIndexesAsScans(
      cursor, random, 300, 0.25, [&random] { return random.Chain(); }, indexedRead, scannedRead);
  if (HasFatalFailure()) return;
  EXPECT_LT(indexedRead * 3, scannedRead);
}

// 600 rows: Org i mod 5 (NULL every 50th), Dst i mod 7 (NULL every 45th), Proj "p" + i mod 3 in
// turn lower and upper case, Code "c" + i mod 4, Amt i mod 6 halved, Day i mod 9, Tag i mod 10.
// Chains on an index's leading fields come from the index alone (no record read), or leave the
// records of their keys to the other conditions; anything the keys cannot hold exactly is left
// to the records.
TEST_F(FilterOptimizerTest, ChainsOnLeadingKeyFieldsAreAnsweredFromTheIndex) {
  Create(PairTable(0));
  TDataCursor& cursor = OpenCursor();
  for (std::int32_t i = 1; i <= 600; ++i) {
    PairValues v;
    v.Id = i;
    if (i % 50 != 0) v.Org = static_cast<std::int16_t>(i % 5);
    if (i % 45 != 0) v.Dst = i % 7;
    v.Proj = std::string(i % 2 == 0 ? "p" : "P") + std::to_string(i % 3);
    v.Code = "c" + std::to_string(i % 4);
    v.Amt = (i % 6) / 2.0;
    v.Day = kFirstDay + i % 9;
    v.Tag = i % 10;
    AppendPair(cursor, v);
  }
  struct Case {
    const char* Text;
    // Records read: -1 all 600, else exactly this many.
    std::int32_t Read;
  };
  const std::vector<Case> cases = {
      {"Org = 1 AND Dst = 2", 0},
      {"Dst = 2 AND Org = 1", 0},
      {"2 = Dst AND Org = 1", 0},
      {"Org = 1 AND Dst = 2 AND Id = 16", 0},
      {"Org = 1 AND Dst = 2 AND Id = 17", 0},
      {"Org = 1 AND Dst > 4", 0},
      {"Org = 1 AND Dst <= 1", 0},
      {"Org = 1 AND Dst BETWEEN 2 AND 3", 0},
      {"Org = 1 AND Dst IN (1, 3, 9)", 0},
      {"Org = 1 AND Dst IS NULL", 0},
      {"Org = 1 AND Dst = NULL", 0},
      {"Org IS NULL AND Dst = 3", 0},
      {"Org = NULL AND Dst = 3 AND Id = 150", 0},
      {"Org = 1 AND Dst = 2 AND Tag = 6", 17},  // the others read the chain's 17 records
      {"Tag = 6 AND Dst = 2 AND Org = 1", 17},
      {"Org = 1 AND Dst = 2 AND (Tag = 6 OR Tag = 1)", 17},
      // No integer is 2.5, no SMALLINT 70000: the other equality's records are read.
      {"Org = 1 AND Dst = 2.5", 120},
      {"Org = 70000 AND Dst = 2", 84},
      {"Org = 1 AND Dst = 2.0", 0},  // the constant taken as the integer 2
      {"Dst = 2 AND Day = '2000-01-05' AND Amt = 1.5", 0},
      {"Dst = 2 AND Day > '2000-01-05'", 0},
      {"Dst = 2 AND Day < '2000-01-05'", 0},
      {"Dst IS NULL AND Day >= '2000-01-05'", 0},
      {"Amt = 1 AND Tag = 5", 0},  // the integer taken as a FLOAT
      {"Amt = 1.0 AND Tag >= 5", 0},
      {"Proj = 'p1' AND Code = 'c3'", 0},
      {"Proj = 'P1' AND Code > 'c1'", 0},
      {"Proj = 'p1' AND Code LIKE 'c%'", 0},
      {"Proj = 'p1' AND Code = 'toolong'", 100},
      // Two indexes, each answering its own equalities.
      {"Proj = 'p1' AND Org = 2 AND Code = 'c3' AND Dst = 5", 0},
  };
  TDataCursor& indexed = cursor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const Outcome with = Filtered(indexed, c.Text, true);
    const Outcome without = Filtered(indexed, c.Text, false);
    EXPECT_EQ(with.Ids, without.Ids);
    EXPECT_EQ(with.RecordsRead, static_cast<std::uint64_t>(c.Read < 0 ? 600 : c.Read));
    // Without case, the case-insensitive index answers the strings.
    const Outcome noCase = Filtered(indexed, c.Text, true, true, true, true);
    EXPECT_EQ(noCase.Ids, Filtered(indexed, c.Text, false, true, true, true).Ids);
  }
}
}  // namespace
}  // namespace engine
