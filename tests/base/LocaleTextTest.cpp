/*
 * Checks the language and locale ids, then comparison, case mapping and prefix matching of
 * single-byte texts under a language and a sort. Comparisons answer -1, 0 or 1, and -2 when the
 * pair has no collation, so a caller that tests only for a negative result takes a failure for
 * "less". Beside tables of expected results, some tests hold the functions against each other:
 * characters against one-character strings, and prefix matching against the order LocaleCompareStr
 * sorts by.
 */
#include "engine/base/LocaleText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

constexpr std::uint16_t kGerman = 1031;
constexpr std::uint16_t kFrench = 1036;
// Both Spanish ids have primary language 10 and differ in the sublanguage: 1 * 1024 + 10 is 1034
// and 3 * 1024 + 10 is 3082.
constexpr std::uint16_t kSpanishTraditional = 1034;
constexpr std::uint16_t kSpanishModern = 3082;

TEST(LocaleIdTest, LanguageAndLocaleIdsFollowTheWindowsLayout) {
  EXPECT_EQ(MakeLanguageId(7, 1), 1031);
  // The sort stands above the 16 bits of the language id: 65536 + 1031 = 66567.
  EXPECT_EQ(MakeLocaleId(1031, 1), 66567u);
  EXPECT_EQ(MakeLanguageId(10, 3), kSpanishModern);
}

TEST(LocaleIdTest, ValidLanguagesAreKnownPairs) {
  EXPECT_TRUE(IsValidLanguage(MakeLocaleId(kGerman, 0)));
  EXPECT_TRUE(IsValidLanguage(MakeLocaleId(kGerman, 1)));
  EXPECT_TRUE(IsValidLanguage(MakeLocaleId(kSpanishTraditional, 0)));
  EXPECT_FALSE(IsValidLanguage(MakeLocaleId(kFrench, 1)));  // phone book is German only
  EXPECT_FALSE(IsValidLanguage(MakeLocaleId(kGerman, 2)));
  EXPECT_FALSE(IsValidLanguage(MakeLocaleId(0x3FF, 0)));
  // Language 0 is refused here, although the comparisons accept it and go by bytes.
  EXPECT_FALSE(IsValidLanguage(0));
}

// A length of 0 compares the whole texts; otherwise only that many characters count, so "abcX" and
// "abcY" are equal at length 3.
struct CompareCase {
  std::uint16_t language;
  std::uint16_t sort;
  std::string s1, s2;
  std::size_t length;
  bool ignoreCase;
  int expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << c.language << "/" << c.sort << " '" << c.s1 << "' '" << c.s2 << "' length " << c.length
      << (c.ignoreCase ? " ignoring case" : "");
}

class LocaleCompareStrTest : public testing::TestWithParam<CompareCase> {};

TEST_P(LocaleCompareStrTest, Compares) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(LocaleCompareStr(c.language, c.sort, c.s1, c.s2, c.length, c.ignoreCase), c.expected)
      << c.s1 << " / " << c.s2;
}

// "M\xFCller" against "Muff" separates the German sorts: by default the umlaut reads as u and l
// follows f, giving 1; in the phone book it reads as ue and e precedes f, giving -1. Literals such
// as "Stra\xDF" "e" are split because a hex escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleCompareStrTest,
    testing::Values(
        // Language 0: bytes, the terminator sorting first; case folded with locale 1033's maps.
        CompareCase{0, 0, "abc", "ABC", 0, true, 0}, CompareCase{0, 0, "abc", "ABC", 0, false, 1},
        CompareCase{0, 0, "ab", "abc", 0, false, -1}, CompareCase{0, 0, "abc", "ab", 0, true, 1},
        CompareCase{0, 0, "z", "\xC8", 0, false, -1},
        CompareCase{0, 0, "\xE9t\xE9", "\xC9T\xC9", 0, true, 0},
        CompareCase{0, 0, "abcX", "abcY", 3, false, 0},
        CompareCase{0, 0, "ab", "abc", 3, false, -1},
        CompareCase{0, 0, std::string("ab\0zz", 5), "ab", 0, false, 0},
        // German: accents ignored, case kept unless ignored; phone book reads the umlaut as e.
        CompareCase{kGerman, 0, "r\xE9sum\xE9", "resume", 0, false, 0},
        CompareCase{kGerman, 0, "abc", "ABC", 0, false, -1},
        CompareCase{kGerman, 0, "abc", "ABC", 0, true, 0},
        CompareCase{kGerman, 0, "M\xFCller", "Muff", 0, false, 1},
        CompareCase{kGerman, 1, "M\xFCller", "Muff", 0, false, -1},
        CompareCase{kGerman, 0, "\xE4", "b", 0, false, -1},
        CompareCase{kGerman, 0,
                    "Stra\xDF"
                    "e",
                    "Strasse", 0, true, 0},
        CompareCase{kGerman, 0, "abcX", "ABCY", 3, true, 0},
        // Spanish: the traditional sort keeps ch as a letter after c; both put n-tilde after n.
        CompareCase{kSpanishTraditional, 0, "cz", "ch", 0, false, -1},
        CompareCase{kSpanishModern, 0, "cz", "ch", 0, false, 1},
        CompareCase{kSpanishModern, 0,
                    "\xF1"
                    "a",
                    "nz", 0, false, 1},
        CompareCase{kSpanishModern, 0,
                    "\xD1"
                    "A",
                    "\xF1"
                    "a",
                    0, true, 0},
        // A pair without collation fails.
        CompareCase{kFrench, 1, "a", "b", 0, false, -2},
        CompareCase{0x3FF, 0, "a", "a", 0, false, -2}));

TEST(LocaleCompareCharTest, ComparesSingleCharacters) {
  EXPECT_EQ(LocaleCompareChar(0, 0, 200, 'z'), 1);  // byte order
  EXPECT_EQ(LocaleCompareChar(0, 0, 'a', 'a'), 0);
  EXPECT_EQ(LocaleCompareChar(kGerman, 0, 'a', 0xE4), 0);   // accent ignored
  EXPECT_EQ(LocaleCompareChar(kGerman, 0, 'a', 'A'), -1);   // case kept
  EXPECT_EQ(LocaleCompareChar(kGerman, 0, 0xC8, 'z'), -1);  // E grave sorts with e
  EXPECT_EQ(LocaleCompareChar(kGerman, 1, 'a', 0xE4), -1);  // phone book: a-umlaut is ae
  EXPECT_EQ(LocaleCompareChar(kFrench, 1, 'a', 'a'), -2);
}

TEST(LocaleCompareCharTest, AgreesWithStringComparisonOfOneCharacter) {
  // Both loops start at 1 because a zero byte would end the one-character string. Steps of 7 and 5
  // sample the pairs instead of trying all of them.
  for (int a = 1; a < 256; a += 7)
    for (int b = 1; b < 256; b += 5)
      ASSERT_EQ(LocaleCompareChar(kGerman, 1, a, b),
                LocaleCompareStr(kGerman, 1, std::string(1, static_cast<char>(a)),
                                 std::string(1, static_cast<char>(b)), 0, false))
          << a << " " << b;
}

TEST(LocaleCompareStrTest, CollatorsWorkOnEveryThread) {
  int results[4] = {};
  std::thread threads[4];
  for (int i = 0; i < 4; ++i)
    threads[i] = std::thread([&results, i] {
      // Each thread writes only its own slot and adds -1 two hundred times, which makes -200; a
      // comparison that failed would add -2 and miss that total.
      for (int n = 0; n < 200; ++n)
        results[i] += LocaleCompareStr(kGerman, 1, "M\xFCller", "Muff", 0, false);
    });
  for (auto& t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, -200);
}

TEST(LocaleCaseTest, MapsCaseUpToTheTerminator) {
  char buffer[] =
      "stra\xDF"
      "e \xE9t\xE9 \xFF\0abc";
  // The mapping works in place and keeps the length: sharp s has no single-byte capital here and
  // stays, while 0xFF becomes 0x9F.
  LocaleUpperCase(kGerman, 0, buffer);
  EXPECT_STREQ(buffer,
               "STRA\xDF"
               "E \xC9T\xC9 \x9F");
  // sizeof counts the literal's own terminator, so the sum points just behind the embedded zero.
  EXPECT_STREQ(buffer + sizeof "stra\xDF" "e \xE9t\xE9 \xFF", "abc");  // after the 0: untouched
  std::string text =
      "\xC0"
      "BC";
  LocaleLowerCase(0, 0, text);
  EXPECT_EQ(text,
            "\xE0"
            "bc");
}

// A text starts with a prefix as the language reads both, case ignored; the texts that do stand
// together in the language's order, whatever they hold.
TEST(LocaleMatchPrefixTest, TextsStartWithAPrefixAsTheLanguageReadsThem) {
  // Expected places the text against the run of texts that have the prefix: -1 before it, 0 in it,
  // 1 after it, and -2 without a collation. "ca" is too short for "cat" and sorts before it. Sharp
  // s and t read as "sst", whose second s precedes the t of "st", hence -1.
  const struct {
    std::uint16_t Language;
    const char* Text;
    const char* Prefix;
    int Expected;
  } cases[] = {
      {0, "Cat", "cA", 0},
      {0, "cab", "cat", -1},
      {0, "d", "cat", 1},
      {0, "ca", "cat", -1},
      {0, "chico", "c", 0},
      {0,
       "\xDF"
       "x",
       "s", 1},
      {kSpanishTraditional, "Cat", "cA", 0},
      {kSpanishTraditional, "r\xE9sum\xE9", "RESU", 0},
      {kSpanishTraditional,
       "\x8F"
       "cat",
       "c", 0},  // an ignored character
      {kSpanishTraditional,
       "c\xAD"
       "at",
       "ca", 0},
      {kSpanishTraditional,
       "\xDF"
       "x",
       "s", 0},  // a sharp s reads ss
      {kSpanishTraditional,
       "\xDF"
       "x",
       "ss", 0},
      {kSpanishTraditional,
       "\xDF"
       "t",
       "st", -1},
      {kSpanishTraditional, "N\xBA", "no", 0},
      {kSpanishTraditional, "chico", "c", 1},  // ch is a letter after c
      {kSpanishTraditional, "chico", "ch", 0},
      {kSpanishTraditional, "cz", "c", 0},
      {kSpanishTraditional, "ca\xF1on", "can", 1},
      {kSpanishModern, "chico", "c", 0},
      {kFrench, "abc", "a", 0},
      {kFrench, "abc", "b", -1},
      {kFrench, "abc", "", 0},
      {kGerman, "abc", "a", 0},
      {0x3FF, "abc", "a", -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleMatchPrefix(c.Language, 0, c.Text, c.Prefix), c.Expected)
        << c.Language << " '" << c.Text << "' '" << c.Prefix << "'";
  }
  // Texts of letters, accents, ignored characters and two-letter letters, sorted: for every
  // prefix the texts that start with it follow one another, after those that sort before them.
  const std::string letters = "acCehlLnsS\xDF\xE9\xF1\xBA\x8F\xAD";
  std::vector<std::string> texts;
  // The fixed seed gives the same 400 texts on every run, so a failure can be repeated.
  std::uint32_t seed = 11;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    // Lengths run from 1 to 4. The upper bits are used because the low bits of such a generator
    // repeat with short periods.
    for (std::uint32_t n = 1 + (seed >> 16) % 4; n > 0; --n) {
      seed = seed * 1103515245u + 12345u;
      text += letters[(seed >> 16) % letters.size()];
    }
    texts.push_back(text);
  }
  for (const std::uint16_t language : {std::uint16_t{0}, kSpanishTraditional, kGerman}) {
    std::vector<std::string> sorted = texts;
    // Case is ignored here because the prefix match ignores it too; the two orders must agree for
    // the check below to hold.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      return LocaleCompareStr(language, 0, a, b, 0, true) < 0;
    });
    for (const std::string& prefix : texts) {
      // Along the sorted texts the answer may only rise, from -1 through 0 to 1. Starting at -1
      // also makes a failure of -2 break the check.
      int last = -1;
      for (const std::string& text : sorted) {
        const int order = LocaleMatchPrefix(language, 0, text, prefix);
        ASSERT_GE(order, last) << language << " '" << text << "' '" << prefix << "'";
        last = order;
      }
    }
  }
}

}  // namespace
}  // namespace engine
