/*
 * Checks the fixed language table, the sort orders a language offers, the 256-entry character maps
 * and a string list that sorts by a language and sort pair. The map tests first hold a map built
 * by BuildCharMap against LocaleCompareChar, then use BuildCharMap as the reference for the cache
 * and for MapLocaleChars. The list tests cover duplicates, prefix search and a pair without a
 * collation.
 */
#include "engine/base/Languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "engine/base/LocaleText.h"

namespace engine {
namespace {

constexpr std::uint16_t kGerman = 1031;

TEST(LanguageListTest, HoldsTheLanguagesInTheirFixedOrder) {
  const auto& list = LanguageList();
  EXPECT_EQ(list.front().Name, "ANSI Standard");
  EXPECT_EQ(list.front().Id, 0);
  EXPECT_EQ(list[28].Name, "English (USA)");
  EXPECT_EQ(list[48].Name, "German (Standard)");
  EXPECT_EQ(list[52].Name, "German (Liechtenstein)");
  EXPECT_EQ(list[73].Name, "Spanish (Castilian)");
  EXPECT_EQ(list.back().Name, "Vietnamese");
  EXPECT_EQ(list.back().Id, 1066);
  // A set drops repeats, so equal sizes at the end mean that no id occurs twice.
  std::set<std::uint16_t> ids;
  for (const auto& entry : list) {
    EXPECT_FALSE(entry.Name.empty());
    ids.insert(entry.Id);
  }
  EXPECT_EQ(ids.size(), list.size());
}

// Id 0 is left out because IsValidLanguage refuses it: that language compares by bytes.
TEST(LanguageListTest, EveryLanguageButAnsiHasACollation) {
  for (const auto& entry : LanguageList())
    if (entry.Id != 0) {
      EXPECT_TRUE(IsValidLanguage(MakeLocaleId(entry.Id, 0))) << entry.Name;
    }
}

TEST(LanguageLookupTest, NamesAreFoundWithoutRegardToCase) {
  EXPECT_TRUE(LanguageExists("german (standard)"));
  EXPECT_EQ(GetLanguageId("german (standard)"), kGerman);
  EXPECT_EQ(GetLanguageId("SPANISH (MODERN)"), 3082);
  EXPECT_FALSE(LanguageExists("Klingon"));
  // An unknown name gives 0, which is also the id of ANSI Standard, so only LanguageExists tells
  // the two apart.
  EXPECT_EQ(GetLanguageId("Klingon"), 0);
  EXPECT_EQ(GetLanguageId("ANSI Standard"), 0);
  EXPECT_EQ(GetLanguageIndex(kGerman), 48);
  EXPECT_EQ(GetLanguageIndex(0), 0);
  EXPECT_EQ(GetLanguageIndex(9999), -1);
}

TEST(SortOrderTest, PhoneBookOrderOnlyForGermanLanguages) {
  // The leftover entry shows that GetSortOrderNames replaces the contents of the vector and does
  // not append to them.
  std::vector<std::string> names{"stale"};
  GetSortOrderNames(48, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Default Order", "German Phone Book Order"}));
  GetSortOrderNames(52, names);
  EXPECT_EQ(names.size(), 2u);
  // 47 and 53 lie just outside the German entries checked at 48 and 52, and -1 is no position;
  // each still offers the default order.
  for (int position : {-1, 47, 53, 98}) {
    GetSortOrderNames(position, names);
    EXPECT_EQ(names, std::vector<std::string>{"Default Order"}) << position;
  }
  EXPECT_TRUE(SortOrderExists(kGerman, "German Phone Book Order"));
  EXPECT_TRUE(SortOrderExists(3079, "german phone book order"));
  EXPECT_EQ(GetSortId(kGerman, "German Phone Book Order"), 1);
  EXPECT_EQ(GetSortId(kGerman, "Default Order"), 0);
  EXPECT_FALSE(SortOrderExists(1036, "German Phone Book Order"));
  EXPECT_EQ(GetSortId(1036, "German Phone Book Order"), 0);
  EXPECT_TRUE(SortOrderExists(9999, "Default Order"));
  EXPECT_FALSE(SortOrderExists(kGerman, "Nonsense"));
}

// Gives the rank of a character code in a map; a missing code would give the map's size, 256.
int PositionOf(const TCharMap& map, unsigned char c) {
  return static_cast<int>(std::find(map.begin(), map.end(), c) - map.begin());
}

TEST(CharMapTest, LanguageZeroIsTheIdentity) {
  TCharMap map;
  TLanguageCharMapsList::BuildCharMap(0, 0, map);
  for (int r = 0; r < 256; ++r) EXPECT_EQ(map[r], r);
}

TEST(CharMapTest, EveryLanguageMapHoldsEachCodeOnceInCollationOrder) {
  for (std::uint16_t sort : {0, 1}) {
    TCharMap map;
    TLanguageCharMapsList::BuildCharMap(kGerman, sort, map);
    EXPECT_EQ(std::set<unsigned char>(map.begin(), map.end()).size(), 256u);
    for (int r = 1; r < 256; ++r) {
      const int order = LocaleCompareChar(kGerman, sort, map[r - 1], map[r]);
      ASSERT_LE(order, 0) << r;
      // Codes the collation holds equal, such as a and a-umlaut in the default order, need a
      // second rule to fix their places: the lower byte comes first.
      if (order == 0) {
        ASSERT_LT(map[r - 1], map[r]) << "ties keep byte order at " << r;
      }
    }
  }
}

TEST(CharMapTest, PhoneBookPlacesUmlautsAfterTheirVowel) {
  TCharMap standard, phoneBook;
  TLanguageCharMapsList::BuildCharMap(kGerman, 0, standard);
  TLanguageCharMapsList::BuildCharMap(kGerman, 1, phoneBook);
  // Default order: the umlaut ties with a and follows the other a's by byte value.
  EXPECT_EQ(PositionOf(standard, 0xE4), PositionOf(standard, 0xE3) + 1);
  EXPECT_LT(PositionOf(standard, 0xE4), PositionOf(standard, 'A'));
  // Phone book: a-umlaut sorts as "ae", after every kind of a and before b.
  EXPECT_GT(PositionOf(phoneBook, 0xE4), PositionOf(phoneBook, 0xC5));
  EXPECT_LT(PositionOf(phoneBook, 0xE4), PositionOf(phoneBook, 'b'));
  EXPECT_GT(PositionOf(phoneBook, 0xF6), PositionOf(phoneBook, 0xD8));  // o-umlaut after O-slash
}

// Four threads ask for the same pair at once; whichever comes first, one entry results and all
// four copies equal a map built directly.
TEST(CharMapTest, CacheBuildsEachPairOnceAcrossThreads) {
  TLanguageCharMapsList cache;
  TCharMap maps[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i)
    threads[i] = std::thread([&cache, &maps, i] { cache.GetCharMap(kGerman, 1, maps[i]); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache.Count(), 1u);
  TCharMap built;
  TLanguageCharMapsList::BuildCharMap(kGerman, 1, built);
  for (const auto& map : maps) EXPECT_EQ(map, built);
  TCharMap again;
  // German with sort 1 is already held and adds nothing; the pair 0 and 0 is new and makes the
  // count 2.
  cache.GetCharMap(kGerman, 1, again);
  cache.GetCharMap(0, 0, again);
  EXPECT_EQ(cache.Count(), 2u);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(CharMapTest, MapLocaleCharsFillsTheBuffer) {
  unsigned char buffer[256] = {};
  MapLocaleChars(kGerman, 0, buffer);
  TCharMap built;
  TLanguageCharMapsList::BuildCharMap(kGerman, 0, built);
  EXPECT_TRUE(std::equal(built.begin(), built.end(), buffer));
}

TEST(CompareCharsByLanguageTest, IsTheLocaleCharacterComparison) {
  EXPECT_EQ(CompareCharsByLanguage(0, 0, 'a', 'b'), -1);
  EXPECT_EQ(CompareCharsByLanguage(kGerman, 0, 0xE9, 'e'), 0);
  // Sort 1 has no collation for language 1036, so even two equal characters give -2.
  EXPECT_EQ(CompareCharsByLanguage(1036, 1, 'a', 'a'), -2);
}

std::vector<std::string> Texts(const TLanguageStringList& list) {
  std::vector<std::string> out;
  for (const auto& item : list.Items()) out.push_back(item.Text);
  return out;
}

TEST(LanguageStringListTest, SortedListIgnoresCaseAndHandlesDuplicates) {
  TLanguageStringList list(kGerman, 0);
  list.SetSorted(true);
  list.Add("pear");
  list.Add("Apple");
  list.Add("\xE4pfel");             // accents ignored: "apfel" sorts before "apple"
  EXPECT_EQ(list.Add("APPLE"), 1);  // ignored duplicate: position of the one there
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"\xE4pfel", "Apple", "pear"}));

  list.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(list.Add("PEAR"), std::invalid_argument);

  // With duplicates accepted, PEAR and Pear join pear at positions 2 to 4, behind the two entries
  // at 0 and 1.
  list.Duplicates = TDuplicates::dupAccept;
  list.Add("PEAR");
  list.Add("Pear");
  int index = -1;
  EXPECT_TRUE(list.Find("pEaR", index));
  EXPECT_EQ(index, 2);  // the first of the equal items
  EXPECT_FALSE(list.Find("banana", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(list.IndexOf("zebra"), -1);
}

// The index is both input and output: it gives the position to start from and receives the match,
// or the place the prefix would take when there is none.
TEST(LanguageStringListTest, FindPartialComparesPrefixesFromTheGivenStart) {
  TLanguageStringList list(0, 0);
  list.SetSorted(true);
  for (const char* word : {"CAR", "CART", "CARTON", "DOG"}) list.Add(word);
  int index = 0;
  EXPECT_TRUE(list.FindPartial("cart", index, 4));
  EXPECT_EQ(index, 1);
  index = 3;
  EXPECT_FALSE(list.FindPartial("cart", index, 4));  // the search starts past the matches
  index = 0;
  // With two characters compared, "cb" follows the three words in CA and precedes DO, so its place
  // is 3.
  EXPECT_FALSE(list.FindPartial("cb", index, 2));
  EXPECT_EQ(index, 3);
}

// Comparisons under this pair give -2 and not an order, so sorting has nothing to go by and must
// leave b, c, a.
TEST(LanguageStringListTest, SortingUnderAPairWithoutCollationKeepsTheOrder) {
  TLanguageStringList list(1036, 1);
  for (const char* word : {"b", "c", "a"}) list.Add(word);
  list.SetSorted(true);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "c", "a"}));
  // The list is still marked sorted, so a new language re-sorts its items at once.
  list.SetLanguage(0, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace engine
