/*
 * Resolves language and sort-order names to ids by scanning fixed tables, keeps text lists in
 * language order, and caches byte-order maps. A sort-order look-up goes from language id to table
 * position to the list of names, and the position in that list is the sort id. The text list sends
 * both sorting and searching through LocaleText comparisons with the same language pair, so its
 * binary searches hold only while the items are in that pair's order. The cached maps are the only
 * shared state that changes, and a mutex guards them.
 */
#include "engine/base/Languages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/base/LocaleText.h"

namespace engine {

namespace {

// Positions matter as well as contents: the German range below indexes into this table. The array
// size is fixed by kLanguageCount, so a surplus row does not compile, while a missing one leaves
// an empty entry with id 0 at the end.
constexpr std::array<TLanguageEntry, kLanguageCount> kLanguages = {{
    {"ANSI Standard", 0},
    {"Afrikaans", 1078},
    {"Albanian", 1052},
    {"Arabic (Saudi Arabia)", 1025},
    {"Arabic (Iraq)", 2049},
    {"Arabic (Egypt)", 3073},
    {"Arabic (Libya)", 4097},
    {"Arabic (Algeria)", 5121},
    {"Arabic (Morocco)", 6145},
    {"Arabic (Tunisia)", 7169},
    {"Arabic (Oman)", 8193},
    {"Arabic (Yemen)", 9217},
    {"Arabic (Syria)", 10241},
    {"Arabic (Jordan)", 11265},
    {"Arabic (Lebanon)", 12289},
    {"Arabic (Kuwait)", 13313},
    {"Arabic (U.A.E)", 14337},
    {"Arabic (Bahrain)", 15361},
    {"Arabic (Qatar)", 16385},
    {"Basque", 1069},
    {"Belarusian", 1059},
    {"Bulgarian", 1026},
    {"Catalan", 1027},
    {"Croatian", 1050},
    {"Czech", 1029},
    {"Danish", 1030},
    {"Dutch (Standard)", 1043},
    {"Dutch (Belgian)", 2067},
    {"English (USA)", 1033},
    {"English (UK)", 2057},
    {"English (Australian)", 3081},
    {"English (Canadian)", 4105},
    {"English (New Zealand)", 5129},
    {"English (Irish)", 6153},
    {"English (South Africa)", 7177},
    {"English (Jamaica)", 8201},
    {"English (Caribbean)", 9225},
    {"English (Belize)", 10249},
    {"English (Trinidad)", 11273},
    {"Estonian", 1061},
    {"Faeroese", 1080},
    {"Farsi", 1065},
    {"Finnish", 1035},
    {"French (Standard)", 1036},
    {"French (Belgian)", 2060},
    {"French (Canadian)", 3084},
    {"French (Swiss)", 4108},
    {"French (Luxembourg)", 5132},
    {"German (Standard)", 1031},
    {"German (Swiss)", 2055},
    {"German (Austrian)", 3079},
    {"German (Luxembourg)", 4103},
    {"German (Liechtenstein)", 5127},
    {"Greek", 1032},
    {"Hebrew", 1037},
    {"Hungarian", 1038},
    {"Icelandic", 1039},
    {"Indonesian", 1057},
    {"Italian (Standard)", 1040},
    {"Italian (Swiss)", 2064},
    {"Latvian", 1062},
    {"Lithuanian", 1063},
    {"Norwegian (Bokmal)", 1044},
    {"Norwegian (Nynorsk)", 2068},
    {"Polish", 1045},
    {"Portuguese (Standard)", 2070},
    {"Portuguese (Brazilian)", 1046},
    {"Romanian", 1048},
    {"Russian", 1049},
    {"Serbian (Latin)", 2074},
    {"Serbian (Cyrillic)", 3098},
    {"Slovak", 1051},
    {"Slovenian", 1060},
    {"Spanish (Castilian)", 1034},
    {"Spanish (Mexican)", 2058},
    {"Spanish (Modern)", 3082},
    {"Spanish (Guatemala)", 4106},
    {"Spanish (Costa Rica)", 5130},
    {"Spanish (Panama)", 6154},
    {"Spanish (Dominican Republic)", 7178},
    {"Spanish (Venezuela)", 8202},
    {"Spanish (Colombia)", 9226},
    {"Spanish (Peru)", 10250},
    {"Spanish (Argentina)", 11274},
    {"Spanish (Ecuador)", 12298},
    {"Spanish (Chile)", 13322},
    {"Spanish (Uruguay)", 14346},
    {"Spanish (Paraguay)", 15370},
    {"Spanish (Bolivia)", 16394},
    {"Spanish (El Salvador)", 17418},
    {"Spanish (Honduras)", 18442},
    {"Spanish (Nicaragua)", 19466},
    {"Spanish (Puerto Rico)", 20490},
    {"Swedish (Standard)", 1053},
    {"Swedish (Finland)", 2077},
    {"Thai", 1054},
    {"Turkish", 1055},
    {"Ukranian", 1058},
    {"Vietnamese", 1066},
}};

// Inclusive positions in kLanguages, not language ids; adding or moving a row ahead of the German
// ones means shifting both.
constexpr int kFirstGerman = 48;
constexpr int kLastGerman = 52;
constexpr std::string_view kDefaultOrder = "Default Order";
constexpr std::string_view kPhoneBookOrder = "German Phone Book Order";

// Compares under language 0 whatever language is being looked up, so a name resolves the same way
// everywhere. The length 0 stands for the whole texts.
bool SameName(std::string_view a, std::string_view b) {
  return LocaleCompareStr(0, 0, a, b, 0, true) == 0;
}

int FindLanguage(std::string_view name) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i)
    if (SameName(kLanguages[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// The position found is itself the sort id. For id 1031 the table position is 48, the names are
// the default and the phone book order, and the latter gives 1; for id 1033 (position 28) the same
// name gives -1. An unknown language id becomes position -1, which still offers the default order.
int FindSortOrder(std::uint16_t languageId, std::string_view name) {
  std::vector<std::string> names;
  GetSortOrderNames(GetLanguageIndex(languageId), names);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameName(names[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

const std::array<TLanguageEntry, kLanguageCount>& LanguageList() {
  return kLanguages;
}

bool LanguageExists(std::string_view name) {
  return FindLanguage(name) >= 0;
}

// A result of 0 is ambiguous, since it is also the id of "ANSI Standard"; LanguageExists tells the
// two apart.
std::uint16_t GetLanguageId(std::string_view name) {
  const int index = FindLanguage(name);
  return index >= 0 ? kLanguages[index].Id : 0;
}

int GetLanguageIndex(std::uint16_t languageId) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i)
    if (kLanguages[i].Id == languageId) return static_cast<int>(i);
  return -1;
}

void GetSortOrderNames(int position, std::vector<std::string>& list) {
  list.clear();
  // Must stay first: callers take the position in this list as the sort id, and 0 is the default.
  list.emplace_back(kDefaultOrder);
  if (position >= kFirstGerman && position <= kLastGerman) list.emplace_back(kPhoneBookOrder);
}

bool SortOrderExists(std::uint16_t languageId, std::string_view name) {
  return FindSortOrder(languageId, name) >= 0;
}

std::uint16_t GetSortId(std::uint16_t languageId, std::string_view name) {
  const int index = FindSortOrder(languageId, name);
  // Folds -1 into 0, so an unknown name sorts by the default order; SortOrderExists tells them
  // apart.
  return static_cast<std::uint16_t>(index > 0 ? index : 0);
}

int CompareCharsByLanguage(std::uint16_t languageId, std::uint16_t sortId, unsigned char c1,
                           unsigned char c2) {
  return LocaleCompareChar(languageId, sortId, c1, c2);
}

// TLanguageStringList

int TLanguageStringList::Compare(std::string_view a, std::string_view b, std::size_t length) const {
  return LocaleCompareStr(languageId_, sortId_, a, b, length, true);
}

void TLanguageStringList::SetLanguage(std::uint16_t languageId, std::uint16_t sortId) {
  languageId_ = languageId;
  sortId_ = sortId;
  // The binary searches compare with the new pair from now on, so the old order would mislead
  // them. Texts that become equal in the new language all stay, whatever Duplicates says.
  if (sorted_) Sort();
}

void TLanguageStringList::SetSorted(bool sorted) {
  // Sorts only when the flag goes from off to on; turning it off leaves the items where they are.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

int TLanguageStringList::AddObject(std::string_view text, std::intptr_t object) {
  int index = Count();
  // Find overwrites index even when it fails, then giving the insertion point. An unsorted list
  // skips this, so index stays at the end and Duplicates has no effect.
  if (sorted_ && Find(text, index)) {
    // The object passed in is dropped; the item already there keeps its own.
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError)
      throw std::invalid_argument("String list does not allow duplicates");
  }
  // Under dupAccept index is the first equal item, so the new text goes in front of its equals.
  items_.insert(items_.begin() + index, Item{std::string(text), object});
  return index;
}

void TLanguageStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  items_.erase(items_.begin() + index);
}

int TLanguageStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[i].Text, text, 0) == 0) return i;
  return -1;
}

// Halves the range from low to the last item; items before low are never looked at. A pair without
// collation compares as -2, which counts as less, so the search ends at Count() and AddObject
// appends.
bool TLanguageStringList::Search(std::string_view text, int& index, int low,
                                 std::size_t length) const {
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int order = Compare(items_[mid].Text, text, length);
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (order == 0) {
        found = true;
        // Moves low past high and so ends the loop at this match. Under dupAccept the search goes
        // on to the left instead: for b, b, b, c it matches at 1, then at 0, and returns 0.
        if (Duplicates != TDuplicates::dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

bool TLanguageStringList::Find(std::string_view text, int& index) const {
  return Search(text, index, 0, 0);
}

bool TLanguageStringList::FindPartial(std::string_view text, int& index, std::size_t n) const {
  // An n of 0 compares whole texts, as Find does. Unless duplicates are accepted, the result is
  // whichever matching item the halving meets first, not necessarily the lowest.
  return Search(text, index, std::clamp(index, 0, Count()), n);
}

bool TLanguageStringList::FindPrefix(std::string_view prefix, int& index) const {
  const auto order = [&](const std::string& item) {
    const int result = LocaleMatchPrefix(languageId_, sortId_, item, prefix);
    // -2 means the pair has no collation, so the match is made again under language 0.
    return result == -2 ? LocaleMatchPrefix(0, 0, item, prefix) : result;
  };
  int low = std::clamp(index, 0, Count());
  // One past the last candidate, unlike in Search. A match keeps narrowing to the left whatever
  // Duplicates says: for ab, ba, bb, c and prefix b, high goes to 2, then 1, then low becomes 1.
  int high = Count();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (order(items_[mid].Text) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  index = low;
  // The loop finds only where the prefix would stand, so that item, if there is one, still has to
  // be tested.
  return low < Count() && order(items_[low].Text) == 0;
}

// Leaves sorted_ alone: after a bare Sort, IndexOf still scans and AddObject still appends.
void TLanguageStringList::Sort() {
  // A pair without collation compares every two texts as -2; only a plain -1 orders, so such a
  // list keeps its order instead of breaking the sort.
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    return Compare(a.Text, b.Text, 0) == -1;
  });
}

// TLanguageCharMapsList

void TLanguageCharMapsList::BuildCharMap(std::uint16_t languageId, std::uint16_t sortId,
                                         TCharMap& map) {
  // Starting from byte order gives the identity map for the early returns, and lets the stable
  // sort keep equal ranks in byte order. The result maps position to byte, not byte to rank.
  for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
  if (languageId == 0) return;
  const CharRanks* ranks = GetCharRanks(languageId, sortId);
  if (!ranks) return;
  std::stable_sort(map.begin(), map.end(),
                   [ranks](unsigned char a, unsigned char b) { return (*ranks)[a] < (*ranks)[b]; });
}

void TLanguageCharMapsList::GetCharMap(std::uint16_t languageId, std::uint16_t sortId,
                                       TCharMap& map) {
  // Held through the build so that two threads missing on one pair do not both add it. The mutex
  // is not recursive, so BuildCharMap must not call back into GetCharMap, Clear or Count.
  std::lock_guard<std::mutex> lock(section_);
  for (const Entry& entry : entries_) {
    if (entry.LanguageId == languageId && entry.SortId == sortId) {
      // Handing out a copy keeps callers independent of later growth or clearing of entries_.
      map = entry.Map;
      return;
    }
  }
  Entry entry{languageId, sortId, {}};
  BuildCharMap(languageId, sortId, entry.Map);
  entries_.push_back(entry);
  map = entry.Map;
}

void TLanguageCharMapsList::Clear() {
  std::lock_guard<std::mutex> lock(section_);
  entries_.clear();
}

std::size_t TLanguageCharMapsList::Count() const {
  std::lock_guard<std::mutex> lock(section_);
  return entries_.size();
}

TLanguageCharMapsList& LanguageCharMaps() {
  static TLanguageCharMapsList maps;
  return maps;
}

void MapLocaleChars(std::uint16_t languageId, std::uint16_t sortId, unsigned char* buffer) {
  TCharMap map;
  LanguageCharMaps().GetCharMap(languageId, sortId, map);
  // Writes 256 bytes unconditionally, so the buffer must have that room; the cache lock is already
  // released here.
  std::memcpy(buffer, map.data(), map.size());
}

}  // namespace engine
