/*
 * Tests the string helpers for splitting, padding, searching, trimming, replacing and dequoting,
 * then the character classes and the character set. Most cases pin down edges: empty patterns,
 * missing delimiters, overlapping matches and text made up entirely of the trimmed character.
 * Positions are counted from 1, which leaves 0 to mean not found.
 */
#include "engine/base/TextUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

TEST(TextUtilsTest, SplitStringKeepsEmptyItemsBetweenBlanks) {
  // The old item shows that the list is replaced, not added to.
  std::vector<std::string> list{"stale"};
  SplitString("one  two", list);
  EXPECT_EQ(list, (std::vector<std::string>{"one", "", "two"}));
  // A blank at the very end adds no empty item, unlike the doubled blank above.
  SplitString("one two ", list);
  EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
  SplitString("", list);
  EXPECT_TRUE(list.empty());
}

TEST(TextUtilsTest, ExtractTokenRemovesTheTokenAndDelimiter) {
  std::string s = "a::b::c";
  EXPECT_EQ(ExtractToken(s, "::"), "a");
  EXPECT_EQ(s, "b::c");
  // With no delimiter found, the whole rest is the token and the source becomes empty.
  EXPECT_EQ(ExtractToken(s, ";"), "b::c");
  EXPECT_EQ(s, "");
}

TEST(TextUtilsTest, PaddingCuttingAndPositions) {
  EXPECT_EQ(PadLeft("42", 5, '0'), "00042");
  // Padding never shortens: text already longer than the width comes back whole.
  EXPECT_EQ(PadLeft("123456", 5, '0'), "123456");
  EXPECT_EQ(LeftStr("abcdef", 2), "ab");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("ab", 9), "ab");
  // The last "ab" starts at index 4, hence position 5.
  EXPECT_EQ(LastPos("ab", "xabyab"), 5u);
  EXPECT_EQ(LastPos("zz", "xabyab"), 0u);
  EXPECT_EQ(StrPosIndex("ab", "xabyab"), 2u);
  EXPECT_EQ(StrPosIndex("", "xab"), 0u);
}

TEST(TextUtilsTest, TrimsCharactersInPlace) {
  // The trimming functions write into their argument, so each case needs its own char array, not a
  // literal.
  char both[] = "xxabcxx";
  StrTrimChar(both, 'x');
  EXPECT_STREQ(both, "abc");
  char left[] = "--a-";
  StrTrimLeftChar(left, '-');
  EXPECT_STREQ(left, "a-");
  char right[] = "--a-";
  StrTrimRightChar(right, '-');
  EXPECT_STREQ(right, "--a");
  char all[] = "xxx";
  StrTrimChar(all, 'x');
  EXPECT_STREQ(all, "");
}

TEST(TextUtilsTest, CountsAndReplacesWithoutOverlap) {
  EXPECT_EQ(StrCountOf("aa", "aaaaa"), 2u);
  EXPECT_EQ(StrCountOf("", "aaa"), 0u);
  // Matches are taken from the left without overlap: "aaaaa" holds two "aa" and a remaining "a",
  // giving "bba".
  EXPECT_EQ(StrReplaceAll("aa", "b", "aaaaa"), "bba");
  EXPECT_EQ(StrReplacedLength("aa", "b", "aaaaa"), 3u);
  // Replaced text is not searched again, otherwise putting "aa" for "a" would never end.
  EXPECT_EQ(StrReplaceAll("a", "aa", "aba"), "aabaa");
  EXPECT_EQ(StrReplacedLength("a", "aa", "aba"), 5u);
  EXPECT_EQ(StrReplaceAll("", "x", "abc"), "abc");
  EXPECT_EQ(StrReplaceAll("b", "b", "abc"), "abc");
}

TEST(TextUtilsTest, RemoveLineBreaks) {
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(TextUtilsTest, DequoteStringCollapsesPairsFromTheEnd) {
  EXPECT_EQ(DequoteString('"', R"("""")"), R"("")");
  // Of three quotes the last two become one and the first stays, which leaves two.
  EXPECT_EQ(DequoteString('"', R"(""")"), R"("")");
  EXPECT_EQ(DequoteString('"', R"(a""b''c)"), R"(a"b''c)");
  EXPECT_EQ(DequoteString('\'', R"(a""b''c)"), R"(a""b'c)");
  // Given '[', doubled quotes of both kinds collapse; with a quote character only that kind does.
  EXPECT_EQ(DequoteString('[', R"(a""b''c)"), R"(a"b'c)");
  EXPECT_EQ(DequoteString('"', R"("'")"), R"("'")");
  EXPECT_EQ(DequoteString('"', ""), "");
}

TEST(CharacterClassTest, ClassesOfCharacters) {
  EXPECT_TRUE(IsIdentStartChar('_'));
  EXPECT_TRUE(IsIdentStartChar(128));
  EXPECT_TRUE(IsIdentStartChar(254));
  // Codes from 128 up count as letters, except 255.
  EXPECT_FALSE(IsIdentStartChar(255));
  EXPECT_FALSE(IsIdentStartChar('1'));
  EXPECT_TRUE(IsIdentChar('1'));
  EXPECT_TRUE(IsIdentSpecialChar('@'));
  EXPECT_FALSE(IsIdentSpecialChar('#'));
  for (char c : std::string("*+,-./:;<=>\\`")) EXPECT_TRUE(IsSeparatorChar(c)) << c;
  EXPECT_FALSE(IsSeparatorChar(0));
  EXPECT_FALSE(IsSeparatorChar(' '));
  EXPECT_FALSE(IsSeparatorChar('?'));
}

TEST(CharSetTest, RoundTripsThroughTextWithoutCodeZero) {
  // The literal is split because "\xFFA" would be read as a single escape, and the length is given
  // because the text contains a zero character.
  const TCharSet set =
      StringToCharSet(std::string("zA\0a\xFF"
                                  "A",
                                  6));
  EXPECT_TRUE(set.Contains(0));
  // Code 255 is bit 7 of byte 31, so this fixes the bit order within a byte.
  EXPECT_EQ(set.Bits[0xFF / 8], 0x80);
  // The text lists the codes in ascending order, with the second 'A' merged and code zero left
  // out.
  EXPECT_EQ(CharSetToString(set), "Aaz\xFF");
  EXPECT_EQ(StringToCharSet(CharSetToString(set)), [&] {
    TCharSet copy = set;
    copy.Exclude(0);
    return copy;
  }());
}

}  // namespace
}  // namespace engine
