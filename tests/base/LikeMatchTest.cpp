/*
 * Runs LikeMatch over tables of values and patterns, where "%" stands for any run of characters,
 * an empty one included, and "_" for exactly one. The tables feed one parameterized test, which
 * passes sort 0; the plain tests at the end cover embedded zero bytes and a pair without a
 * collation. Language 0 compares bytes, so case and accents count, while the other languages
 * compare by their collation.
 */
#include "engine/base/LikeMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

struct LikeCase {
  std::uint16_t language;
  std::string value;
  std::string pattern;
  bool expected;
};

// googletest finds this overload by argument-dependent lookup and prints a failing case as
// readable text instead of raw bytes.
void PrintTo(const LikeCase& c, std::ostream* os) {
  *os << c.language << ": '" << c.value << "' LIKE '" << c.pattern << "'";
}

class LikeMatchTest : public testing::TestWithParam<LikeCase> {};

TEST_P(LikeMatchTest, Matches) {
  const LikeCase& c = GetParam();
  EXPECT_EQ(LikeMatch(c.language, 0, c.value, c.pattern), c.expected)
      << "'" << c.value << "' LIKE '" << c.pattern << "'";
}

// The pattern has to cover the whole value, so "ab" does not match "abc". "_%_%_" needs at least
// three characters: "abc" matches with both "%" empty, and "ab" is one short.
INSTANTIATE_TEST_SUITE_P(
    Basics, LikeMatchTest,
    testing::Values(LikeCase{0, "abc", "a%c", true}, LikeCase{0, "abc", "%b%", true},
                    LikeCase{0, "abc", "a_c", true}, LikeCase{0, "abc", "%", true},
                    LikeCase{0, "abc", "ab", false}, LikeCase{0, "abc", "abcd%", false},
                    LikeCase{0, "ab", "ab%", true}, LikeCase{0, "abc", "abc", true},
                    LikeCase{0, "abc", "ABC", false}, LikeCase{0, "", "", true},
                    LikeCase{0, "", "_", false}, LikeCase{0, "a", "", false},
                    LikeCase{0, "", "%", true}, LikeCase{0, "abc", "____", false},
                    LikeCase{0, "abc", "___", true}, LikeCase{0, "abc", "%_", true},
                    LikeCase{0, "abc", "_%_%_", true}, LikeCase{0, "ab", "_%_%_", false}));

// A remainder made only of "%" matches whatever is left, nothing included, on every path.
INSTANTIATE_TEST_SUITE_P(
    PercentRuns, LikeMatchTest,
    testing::Values(LikeCase{0, "abc", "abc%%", true}, LikeCase{0, "", "%%", true},
                    LikeCase{0, "", "%%%", true}, LikeCase{0, "abc", "%%", true},
                    LikeCase{0, "abc", "a%%", true}, LikeCase{0, "abc", "%c%%", true},
                    LikeCase{0, "abc", "%%c", true}, LikeCase{0, "abc", "a%%b%%c%%", true},
                    LikeCase{0, "abcabc", "%b%%", true}, LikeCase{0, "abc", "%d%%", false},
                    LikeCase{0, "abc", "abc_%%", false}));

// Backtracking to the last "%".
INSTANTIATE_TEST_SUITE_P(
    Retries, LikeMatchTest,
    testing::Values(LikeCase{0, "aaab", "%ab", true}, LikeCase{0, "abcabd", "%abd", true},
                    LikeCase{0, "abcabd", "a%bd", true}, LikeCase{0, "abcab", "%abd", false},
                    LikeCase{0, "mississippi", "%issip%", true},
                    LikeCase{0, "mississippi", "m%iss%ppi", true},
                    LikeCase{0, "mississippi", "%s_i%i", true},
                    LikeCase{0, "mississippi", "%sss%", false}, LikeCase{0, "x%y", "x%%y", true},
                    LikeCase{0, "x_y", "x_y", true}, LikeCase{0, "\xE9t\xE9", "_t_", true},
                    LikeCase{0, "\xE9t\xE9", "et%", false}));

// Other languages compare characters by the language: accents ignored, case kept.
INSTANTIATE_TEST_SUITE_P(Languages, LikeMatchTest,
                         testing::Values(LikeCase{1036, "caf\xE9", "cafe", true},
                                         LikeCase{1036, "CAF\xC9", "%fe", false},
                                         LikeCase{1036, "CAF\xC9", "%FE", true},
                                         LikeCase{1031, "\xC4pfel", "A%", true},
                                         LikeCase{1031, "\xC4pfel", "a%", false},
                                         LikeCase{3082, "ni\xF1o", "%n_", false},
                                         LikeCase{3082, "ni\xF1o", "%\xF1o", true},
                                         LikeCase{1031, "abc", "abc%%", true}));

// The explicit length keeps the bytes after the zero in the std::string, since building it from
// the bare literal would stop there. Read up to the zero, the value is "ab" and the second pattern
// is "a%".
TEST(LikeMatchTest, TextsEndAtTheirFirstZeroByte) {
  EXPECT_TRUE(LikeMatch(0, 0, std::string("ab\0cd", 5), "ab"));
  EXPECT_TRUE(LikeMatch(0, 0, "abc", std::string("a%\0x", 4)));
}

// Wildcards compare no characters, so "_%" still matches; a literal needs a comparison, and
// without a collation even 'a' against 'a' is no match.
TEST(LikeMatchTest, APairWithoutCollationMatchesOnlyWildcards) {
  EXPECT_TRUE(LikeMatch(1036, 1, "abc", "_%"));
  EXPECT_FALSE(LikeMatch(1036, 1, "abc", "a%"));
}

}  // namespace
}  // namespace engine
