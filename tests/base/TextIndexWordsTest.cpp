/*
 * Tests the splitting of text into counted index words and the default stop words and character
 * sets it uses. ParseTextWords adds to a sorted TLanguageStringList in which an item's text is the
 * word and its object the count. The tests copy that list into a map to compare both at once. The
 * list's language decides which spellings are one word, so it is fixed when the list is made.
 */
#include "engine/base/TextIndexWords.h"

#include <gtest/gtest.h>

#include <map>

namespace engine {
namespace {

// Copying into a map makes the comparison independent of the list's own order, which follows its
// language.
std::map<std::string, std::intptr_t> Words(const TLanguageStringList& list) {
  std::map<std::string, std::intptr_t> out;
  for (const auto& item : list.Items()) out[item.Text] = item.Object;
  return out;
}

TLanguageStringList WordList(std::uint16_t language = 0) {
  TLanguageStringList list(language, 0);
  list.SetSorted(true);
  return list;
}

TEST(TextIndexParamsTest, DefaultsListTheStopWordsAndCharacterSets) {
  TLanguageStringList stopWords = WordList();
  TCharSet space, include;
  GetDefaultTextIndexParams(stopWords, space, include);
  ASSERT_EQ(stopWords.Count(), 22);
  EXPECT_EQ(stopWords.Strings(0), "A");
  EXPECT_EQ(stopWords.Strings(21), "WILL");
  EXPECT_GE(stopWords.Capacity(), 22u);
  // The blank set holds codes 1 to 32 and the listed punctuation.
  EXPECT_EQ(CharSetToString(space),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                        "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F "
                        "*+,-./:;<=>\\`"));
  EXPECT_TRUE(include.Contains('a'));
  EXPECT_TRUE(include.Contains('_'));
  EXPECT_TRUE(include.Contains('7'));
  EXPECT_TRUE(include.Contains(0xE9));
  EXPECT_FALSE(include.Contains(0xFF));
  EXPECT_FALSE(include.Contains('!'));
}

TEST(ParseTextWordsTest, CountsDistinctWordsIgnoringCase) {
  TLanguageStringList list = WordList();
  // "The", "the" and "the" of "the-hat" count 3 under the spelling met first, since '-' ends a
  // word.
  ParseTextWords("The cat, the CAT; the-hat! x", list, false, GetDefaultIncludeChars(),
                 GetDefaultSpaceChars());
  EXPECT_EQ(Words(list),
            (std::map<std::string, std::intptr_t>{{"The", 3}, {"cat", 2}, {"hat", 1}, {"x", 1}}));
  // A second call adds to the counts already in the list, so "hat" goes from 1 to 2.
  ParseTextWords("hat", list, false, GetDefaultIncludeChars(), GetDefaultSpaceChars());
  EXPECT_EQ(Words(list)["hat"], 2);
}

TEST(ParseTextWordsTest, SkippedCharactersDoNotEndAWord) {
  TLanguageStringList list = WordList();
  // '!' and 0xFF are in neither set, so they are dropped and the letters on both sides join.
  ParseTextWords("don!t st\xFFop", list, false, GetDefaultIncludeChars(), GetDefaultSpaceChars());
  EXPECT_EQ(Words(list), (std::map<std::string, std::intptr_t>{{"dont", 1}, {"stop", 1}}));
}

TEST(ParseTextWordsTest, WildcardsJoinWordsOnlyWhenAsked) {
  TLanguageStringList plain = WordList(), wild = WordList();
  // Without wildcards '*' is just a blank character, so the lone one yields no word.
  ParseTextWords("cat* *", plain, false, GetDefaultIncludeChars(), GetDefaultSpaceChars());
  ParseTextWords("cat* *", wild, true, GetDefaultIncludeChars(), GetDefaultSpaceChars());
  EXPECT_EQ(Words(plain), (std::map<std::string, std::intptr_t>{{"cat", 1}}));
  EXPECT_EQ(Words(wild), (std::map<std::string, std::intptr_t>{{"*", 1}, {"cat*", 1}}));
}

TEST(ParseTextWordsTest, LongWordsAreCutAtTheKeyWidthAndCountsAreCapped) {
  TLanguageStringList list = WordList();
  const std::string longWord(75, 'w');
  // 75 letters are cut to 61; the second word differs only in its 62nd character, so after the cut
  // both are one word.
  ParseTextWords(longWord + " " + longWord.substr(0, 61) + "x", list, false,
                 GetDefaultIncludeChars(), GetDefaultSpaceChars());
  EXPECT_EQ(Words(list), (std::map<std::string, std::intptr_t>{{std::string(61, 'w'), 2}}));

  TLanguageStringList many = WordList();
  // Starting at 65534, three more finds would make 65537, but the count stops at 65535.
  many.AddObject("a", 65534);
  ParseTextWords("a a a", many, false, GetDefaultIncludeChars(), GetDefaultSpaceChars());
  EXPECT_EQ(many.Objects(0), 65535);
}

TEST(ParseTextWordsTest, LanguageDecidesWhichWordsAreEqual) {
  TLanguageStringList list = WordList(1036);
  // Under language 1036 the accent and the case are both ignored, so the three spellings share one
  // item, named by the first.
  ParseTextWords("caf\xE9 CAFE cafe", list, false, GetDefaultIncludeChars(),
                 GetDefaultSpaceChars());
  EXPECT_EQ(Words(list), (std::map<std::string, std::intptr_t>{{"caf\xE9", 3}}));
}

}  // namespace
}  // namespace engine
