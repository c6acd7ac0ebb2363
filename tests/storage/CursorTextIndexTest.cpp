// The full-text index "Sys Text" and the text predicates: TEXTSEARCH and TEXTOCCURS on texts,
// the word keys of string and memo fields through appends, modifications and deletions (an
// auto-increment value that moves takes every key with it), filters over memo columns, and the
// records found through the index agreeing with the record-by-record evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorFilters.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fId = 1;
constexpr std::uint16_t fTitulo = 2;
constexpr std::uint16_t fNota = 3;

// A key of index 32: field number, word, auto-increment value, record number.
using TextKey = std::tuple<std::uint16_t, std::string, std::int32_t, std::uint32_t>;

// Id AUTOINC (primary key), Titulo CHAR(120), Nota MEMO; both text fields in index 32.
class CursorTextIndexTest : public CursorFixture {
 protected:
  TDataCursor& Table(const std::string& name = "T", std::uint16_t language = 0) {
    TTableDefinition def;
    TFieldDesc id = MakeField(fId, "Id", fldInteger);
    id.SubType = fldstAutoInc;
    TFieldDesc nota = MakeField(fNota, "Nota", fldBlob);
    nota.SubType = fldstMemo;
    def.Fields = {id, MakeField(fTitulo, "Titulo", fldString, 120), nota};
    def.Indexes[0] = IndexDef("", {fId});
    def.Indexes[kTextIndex] = IndexDef("", {fTitulo, fNota});
    def.LanguageId = language;
    Create(def, name);
    return OpenCursor(name);
  }
  static void SetMemo(TDataCursor& cursor, std::uint8_t* record, const std::string& text) {
    std::uint32_t size = 0;
    ASSERT_EQ(cursor.OpenBlob(fNota, record, size, true, false, 2), 0);
    ASSERT_EQ(cursor.TruncateBlob(fNota, record, false, 0), 0);
    ASSERT_EQ(cursor.PutBlob(fNota, record, false, static_cast<std::uint32_t>(text.size()),
                             reinterpret_cast<const std::uint8_t*>(text.data()), 0),
              0);
  }
  // Appends (Titulo, Nota), each NULL when absent; returns the record number.
  static std::int32_t Add(TDataCursor& cursor, const std::optional<std::string>& titulo,
                          const std::optional<std::string>& nota) {
    Row row(cursor);
    if (titulo) row.Text(fTitulo, *titulo);
    if (nota) SetMemo(cursor, row.Data(), *nota);
    cursor.AppendRecord(row.Data(), true);
    return GetRecordLink(cursor.GetRecordData());
  }
  // The cursor on record number N, its record loaded.
  static void Position(TDataCursor& cursor, std::int32_t n) {
    cursor.SetIndexNumber(kNoIndex);
    cursor.SetToRecordId(n);
    EXPECT_EQ(cursor.GetCurrentRecord(nullptr, false), 0);
    EXPECT_EQ(GetRecordLink(cursor.GetRecordData()), n);
  }
  // The cursor on record number N, locked for an edit; its record.
  static std::vector<std::uint8_t> Edit(TDataCursor& cursor, std::int32_t n) {
    Position(cursor, n);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    return record;
  }
  // The records the index gives for Search in Field, and the records the evaluation passes,
  // in record order; nothing when the index declines the search.
  static std::optional<std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>> Answers(
      TDataCursor& cursor, std::uint16_t field, const std::string& search) {
    std::unique_ptr<TRecordsBitmap> bitmap = AllocRecordsBitmap();
    const bool answered = cursor.TextSearchRecords(field, search, *bitmap);
    std::vector<std::int32_t> found;
    std::vector<std::int32_t> expected;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::vector<std::uint8_t> memo;
    cursor.SetIndexNumber(kNoIndex);
    cursor.SetToBegin();
    while (answered && cursor.GetNextRecord(record.data()) == 0) {
      const std::int32_t n = GetRecordLink(record.data());
      std::string text;
      if (field == fTitulo) {
        text = TextField(cursor, record.data(), fTitulo);
      } else if (cursor.ReadBlobContents(cursor.GetFieldDef(fNota), record.data(), memo)) {
        text.assign(memo.begin(), memo.end());
      }
      if (cursor.TextSearch(search, text)) expected.push_back(n);
      if (bitmap->GetBit(n)) found.push_back(n);
    }
    // No bit beyond the records read (a deleted record's, say).
    if (answered) {
      EXPECT_EQ(bitmap->Count(), static_cast<std::int32_t>(found.size())) << search;
    }
    ReleaseRecordsBitmap(bitmap);
    if (!answered) return std::nullopt;
    return std::make_pair(found, expected);
  }
  // Every key of index 32 on disk, checked as a tree.
  static std::set<TextKey> Keys(TDataCursor& cursor) {
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    std::set<TextKey> keys;
    for (const auto& [index, result] : check.Indexes) {
      if (index != kTextIndex) continue;
      for (const auto& [key, record] : result.Entries) {
        const auto field = static_cast<std::uint16_t>(key[1] << 8 | key[2]);
        const char* word = reinterpret_cast<const char*>(key.data() + 3);
        const auto value =
            static_cast<std::int32_t>((std::uint32_t{key[64]} << 24 | std::uint32_t{key[65]} << 16 |
                                       std::uint32_t{key[66]} << 8 | key[67]) ^
                                      0x80000000u);
        keys.insert({field, std::string(word, strnlen(word, 61)), value, record});
      }
    }
    return keys;
  }
};

TEST_F(CursorTextIndexTest, TextSearchAndTextOccursFollowTheWords) {
  TDataCursor& cursor = Table();
  const struct {
    const char* Search;
    const char* Text;
    bool Found;
    std::int32_t Occurs;
  } cases[] = {
      {"CAT HAT", "THE HAT OF THE CAT", true, 2},
      {"CAT DOG", "THE HAT OF THE CAT", false, 1},
      {"CA*", "THE HAT OF THE CAT", true, 1},
      {"THE", "THE HAT OF THE CAT", true, 0},
      {"CAT", "CAT CAT DOG", true, 2},
      {"C*", "CAT COW CAT", true, 3},
      {"CAT CAT", "CAT CAT DOG", true, 2},
      {"cat", "Cat cAT", true, 2},
      {"*", "a b b", true, 3},
      {"*", "", false, 0},
      {"CAT", "", false, 0},
      {"", "CAT", true, 0},
      {"THE A", "", true, 0},
      {"C*T", "CAT", false, 0},
      {"DOG*", "CAT DO", false, 0},
      {"h*", "THE HAT", true, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor.TextSearch(c.Search, c.Text), c.Found) << c.Search << " | " << c.Text;
    EXPECT_EQ(cursor.TextOccurs(c.Search, c.Text), c.Occurs) << c.Search << " | " << c.Text;
  }
  // Words are kept to 61 characters: a 70-character word is its first 61.
  const std::string longWord = std::string(61, 'Q') + std::string(9, 'R');
  EXPECT_TRUE(cursor.TextSearch(std::string(61, 'Q'), longWord));
  EXPECT_TRUE(cursor.TextSearch(longWord, std::string(61, 'Q') + "ZZZ"));
}

// The keys of both fields follow every write: one key per distinct word that is no stop word,
// with the record's auto-increment value and number.
TEST_F(CursorTextIndexTest, WordKeysFollowAppendModifyAndDelete) {
  TDataCursor& cursor = Table();
  const std::int32_t first = Add(cursor, "THE CAT AND THE HAT", "Dog bird dog");
  const std::int32_t v = GetRecordAutoInc(cursor.GetRecordData());
  const auto r = static_cast<std::uint32_t>(first);
  EXPECT_EQ(Keys(cursor), (std::set<TextKey>{{fTitulo, "CAT", v, r},
                                             {fTitulo, "HAT", v, r},
                                             {fNota, "BIRD", v, r},
                                             {fNota, "DOG", v, r}}));
  // The title loses HAT; the memo, not opened, keeps its keys.
  std::vector<std::uint8_t> record = Edit(cursor, first);
  std::vector<std::uint8_t> text(kMaxFieldSize + 1, 0);
  std::memcpy(text.data(), "THE CAT", 7);
  cursor.SetField(fTitulo, record.data(), false, false, text.data());
  cursor.ModifyRecord(record.data(), true, true);
  EXPECT_EQ(
      Keys(cursor),
      (std::set<TextKey>{{fTitulo, "CAT", v, r}, {fNota, "BIRD", v, r}, {fNota, "DOG", v, r}}));
  // The memo rewritten through its buffer: BIRD goes, FISH comes.
  record = Edit(cursor, first);
  SetMemo(cursor, record.data(), "dog fish");
  cursor.ModifyRecord(record.data(), true, true);
  EXPECT_EQ(
      Keys(cursor),
      (std::set<TextKey>{{fTitulo, "CAT", v, r}, {fNota, "DOG", v, r}, {fNota, "FISH", v, r}}));
  // NULL fields and stop words add nothing.
  Add(cursor, std::nullopt, std::nullopt);
  Add(cursor, "the of a", "and or");
  EXPECT_EQ(Keys(cursor).size(), 3u);
  // Deleting the record removes its words.
  Position(cursor, first);
  cursor.DeleteRecord(nullptr, true);
  EXPECT_TRUE(Keys(cursor).empty());
}

// A modification that gives the record another auto-increment value moves every key of both
// fields, the stored memo's included although no buffer holds it.
TEST_F(CursorTextIndexTest, AMovedAutoIncValueMovesEveryKey) {
  TDataCursor& cursor = Table();
  cursor.SetSuppressAutoInc(true);
  Row row(cursor);
  row.Int(fId, 5).Text(fTitulo, "red fox");
  SetMemo(cursor, row.Data(), "blue whale");
  cursor.AppendRecord(row.Data(), true);
  const auto r = static_cast<std::uint32_t>(GetRecordLink(cursor.GetRecordData()));
  std::vector<std::uint8_t> record = Edit(cursor, static_cast<std::int32_t>(r));
  const std::int32_t moved = 77;
  cursor.SetField(fId, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&moved));
  cursor.ModifyRecord(record.data(), true, true);
  EXPECT_EQ(Keys(cursor), (std::set<TextKey>{{fTitulo, "FOX", 77, r},
                                             {fTitulo, "RED", 77, r},
                                             {fNota, "BLUE", 77, r},
                                             {fNota, "WHALE", 77, r}}));
  // The moved keys are the ones a deletion looks for.
  Position(cursor, static_cast<std::int32_t>(r));
  cursor.DeleteRecord(nullptr, true);
  EXPECT_TRUE(Keys(cursor).empty());
}

// Filters over the string and the memo column evaluate TEXTSEARCH and TEXTOCCURS record by
// record.
TEST_F(CursorTextIndexTest, FiltersSearchStringAndMemoColumns) {
  TDataCursor& cursor = Table();
  Add(cursor, "cat cow cat", "a dog");
  Add(cursor, "cat", "no dogs here");
  Add(cursor, std::nullopt, "dog dog");
  Add(cursor, "car", std::nullopt);
  const auto ids = [&](const std::string& text) {
    TFilter& filter = cursor.AddFilter(nullptr, text, nullptr, nullptr,
                                       {.EstimateCounts = true, .CostBased = true});
    cursor.ActivateFilter(&filter);
    std::vector<std::int32_t> result;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      result.push_back(IntField(cursor, record.data(), fId));
    }
    cursor.DropFilter(&filter);
    return result;
  };
  EXPECT_EQ(ids("TEXTSEARCH('dog' IN Nota)"), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(ids("TEXTSEARCH('do*' IN Nota)"), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(ids("TEXTOCCURS('c*' IN Titulo) = 3"), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(ids("TEXTSEARCH('the' IN Titulo)"), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(ids("Nota IS NULL"), (std::vector<std::int32_t>{4}));
}

// The records the index gives for a search are the records the evaluation passes, after
// appends, modifications and deletions, in language 0 and in a collated language; searches the
// index cannot answer (stop words alone, "*", a prefix of a stop word) are declined.
TEST_F(CursorTextIndexTest, IndexAnswersAgreeWithTheEvaluation) {
  const std::vector<std::string> vocabulary = {"cat",
                                               "Car",
                                               "COW",
                                               "dog",
                                               "the",
                                               "a",
                                               "thing",
                                               "zebra",
                                               "\xD1"
                                               "and\xFA",
                                               "ca\xF1\xF3n"};
  for (const std::uint16_t language : {std::uint16_t{0}, std::uint16_t{1034}}) {
    TDataCursor& cursor = Table("L" + std::to_string(language), language);
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    const auto words = [&]() -> std::optional<std::string> {
      const std::uint32_t count = next(5);
      if (count == 0) return std::nullopt;
      std::string text;
      for (std::uint32_t i = 0; i < count; ++i) text += vocabulary[next(10)] + ", ";
      return text;
    };
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < 60; ++i) numbers.push_back(Add(cursor, words(), words()));
    for (int i = 0; i < 15; ++i) {
      std::vector<std::uint8_t> record = Edit(cursor, numbers[next(60)]);
      const std::optional<std::string> title = words();
      std::vector<std::uint8_t> text(kMaxFieldSize + 1, 0);
      if (title) std::memcpy(text.data(), title->data(), title->size());
      cursor.SetField(fTitulo, record.data(), false, false, title ? text.data() : nullptr);
      if (i % 2 == 0) SetMemo(cursor, record.data(), words().value_or(""));
      cursor.ModifyRecord(record.data(), true, true);
    }
    for (int i = 0; i < 10; ++i) {
      Position(cursor, numbers[static_cast<std::size_t>(i * 6)]);
      cursor.DeleteRecord(nullptr, true);
    }
    const std::vector<std::pair<std::string, bool>> searches = {{"cat", true},
                                                                {"CA*", true},
                                                                {"c*", true},
                                                                {"cow dog", true},
                                                                {"the cat", true},
                                                                {"zebra*", true},
                                                                {"\xF1"
                                                                 "and\xFA",
                                                                 true},
                                                                {"CA\xD1*", true},
                                                                {"missing", true},
                                                                {"the", false},
                                                                {"the a", false},
                                                                {"*", false},
                                                                {"th*", false},
                                                                {"thing", true},
                                                                {"", false}};
    std::size_t matched = 0;
    for (const std::uint16_t field : {fTitulo, fNota}) {
      for (const auto& [search, answerable] : searches) {
        const auto answers = Answers(cursor, field, search);
        EXPECT_EQ(answers.has_value(), answerable) << language << " " << field << " " << search;
        if (!answers) continue;
        EXPECT_EQ(answers->first, answers->second) << language << " " << field << " " << search;
        matched += answers->first.size();
      }
    }
    // The searches find records (the sets compared are not all empty).
    EXPECT_GT(matched, 100u) << language;
  }
}

// Words the language reads alike although their letters differ (a sharp s and SS, an ordinal
// indicator and O, characters the language ignores, accents) and prefixes over them: the records
// the index gives are the records the evaluation passes, in language 0 and in traditional
// Spanish, after the appends and after every record took another case's text.
TEST_F(CursorTextIndexTest, WordsReadAlikeAreFoundAlikeThroughTheIndex) {
  const struct {
    std::uint16_t Language;
    const char* Search;
    const char* Text;
    bool Found;
  } cases[] = {
      {1034, "SS",
       "stra\xDF"
       "e \xDF",
       true},
      {1034, "\xDF", "ss", true},
      {1034, "NO", "N\xBA 5", true},
      {1034, "n\xBA", "no", true},
      {1034, "RESUME", "r\xE9sum\xE9", true},
      {1034,
       "\x8F"
       "e",
       "e", true},
      {1034, "c*",
       "CAT C\x17\xF6\x9C\x9A\xDB`OW ca\x06\x8B`\xFF\xFFt\x17\x08h\x06\x8F"
       "e \x14\xFF\x08tTHE>t",
       true},
      {1034, "s*",
       "\xDF"
       "x sz",
       true},
      {1034, "ca*",
       "c\xAD"
       "at",
       true},
      {1034, "st*",
       "\xDF"
       "t",
       false},
      {1034, "ca\xF1*", "CA\xD1ON", true},
      {1034, "can*", "ca\xF1on", false},
      // Traditional Spanish reads ch and ll as letters of their own, after c and l.
      {1034, "c*", "chico llama", false},
      {1034, "ch*", "chico", true},
      {1034, "l*", "llama", false},
      {0, "c*", "chico", true},
      {0, "SS", "\xDF", false},
      {0, "\xDF*",
       "\xDF"
       "e",
       true},
      {0, "\xC9t\xE9", "\xE9T\xC9", true},
  };
  for (const std::uint16_t language : {std::uint16_t{0}, std::uint16_t{1034}}) {
    TDataCursor& cursor = Table("W" + std::to_string(language), language);
    std::vector<std::string> texts;
    std::vector<std::string> searches;
    std::vector<bool> found;
    for (const auto& c : cases) {
      if (c.Language != language) continue;
      texts.emplace_back(c.Text);
      searches.emplace_back(c.Search);
      found.push_back(c.Found);
    }
    std::vector<std::int32_t> numbers;
    for (const std::string& text : texts) numbers.push_back(Add(cursor, text, text));
    const auto compare = [&](bool own) {
      for (std::size_t i = 0; i < searches.size(); ++i) {
        for (const std::uint16_t field : {fTitulo, fNota}) {
          const auto answers = Answers(cursor, field, searches[i]);
          ASSERT_TRUE(answers.has_value()) << language << " " << searches[i];
          EXPECT_EQ(answers->first, answers->second) << language << " " << searches[i];
          if (!own) continue;
          const bool passes = std::find(answers->second.begin(), answers->second.end(),
                                        numbers[i]) != answers->second.end();
          EXPECT_EQ(passes, found[i]) << language << " " << searches[i] << " in " << texts[i];
        }
      }
    };
    compare(true);
    // Every record takes the next case's text, its words replaced through the old ones.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      std::vector<std::uint8_t> record = Edit(cursor, numbers[i]);
      const std::string& text = texts[(i + 1) % texts.size()];
      std::vector<std::uint8_t> title(kMaxFieldSize + 1, 0);
      std::memcpy(title.data(), text.data(), text.size());
      cursor.SetField(fTitulo, record.data(), false, false, title.data());
      SetMemo(cursor, record.data(), text);
      cursor.ModifyRecord(record.data(), true, true);
    }
    compare(false);
  }
}

}  // namespace
}  // namespace engine
