// Languages and sort orders: the engine's list of language names with their Windows language ids,
// the sort-order names, the string list that sorts and searches by language, and the
// process-wide cache of character-order maps.
//
// The language list is fixed (99 entries, "ANSI Standard" 0 first) and only read. Every language
// has the sort order "Default Order" (sort id 0); the five German languages, positions 48 to 52,
// also have "German Phone Book Order" (sort id 1). Names are compared without regard to case.
// A character-order map holds the 256 byte values in the order of the language and sort order;
// characters that compare equal keep the order of their byte values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TLanguageEntry {
  std::string_view Name;
  std::uint16_t Id;
};

inline constexpr std::size_t kLanguageCount = 99;

// The language list in its fixed order.
const std::array<TLanguageEntry, kLanguageCount>& LanguageList();

// Whether Name is in the list.
bool LanguageExists(std::string_view name);
// The id of the first entry named Name; 0 when there is none.
std::uint16_t GetLanguageId(std::string_view name);
// The position of the first entry with that id; -1 when there is none.
int GetLanguageIndex(std::uint16_t languageId);
// Empties List and adds the sort-order names of the language at Position ("Default Order"
// alone for any position but 48 to 52).
void GetSortOrderNames(int position, std::vector<std::string>& list);
// Whether Name is a sort order of the language.
bool SortOrderExists(std::uint16_t languageId, std::string_view name);
// The sort id of Name for the language; 0 when it is none of its sort orders.
std::uint16_t GetSortId(std::uint16_t languageId, std::string_view name);

// LocaleCompareChar of two bytes (-2 when the pair has no collation).
int CompareCharsByLanguage(std::uint16_t languageId, std::uint16_t sortId, unsigned char c1,
                           unsigned char c2);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A list of texts, each with an integer object (the full-text index keeps a word count there),
// ordered and searched by LocaleCompareStr of its language and sort order ignoring case. A
// sorted list inserts new texts in order, handling an equal text by Duplicates. Not
// synchronised: each list belongs to one user.
class TLanguageStringList {
 public:
  struct Item {
    std::string Text;
    std::intptr_t Object = 0;
  };

  explicit TLanguageStringList(std::uint16_t languageId = 0, std::uint16_t sortId = 0)
      : languageId_(languageId), sortId_(sortId) {}

  std::uint16_t LanguageId() const { return languageId_; }
  std::uint16_t SortId() const { return sortId_; }
  // Changes the language; a sorted list is sorted again.
  void SetLanguage(std::uint16_t languageId, std::uint16_t sortId);

  bool Sorted() const { return sorted_; }
  // Turning Sorted on sorts the list.
  void SetSorted(bool sorted);
  TDuplicates Duplicates = TDuplicates::dupIgnore;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(index).Text; }
  std::intptr_t Objects(int index) const { return items_.at(index).Object; }
  void SetObject(int index, std::intptr_t object) { items_.at(index).Object = object; }
  std::size_t Capacity() const { return items_.capacity(); }
  void SetCapacity(std::size_t capacity) { items_.reserve(capacity); }
  const std::vector<Item>& Items() const { return items_; }

  // Appends Text (a sorted list inserts it in order) and returns its position. In a sorted list
  // an equal text already there is kept alone under dupIgnore (its position is returned) and
  // refused with std::invalid_argument under dupError.
  int Add(std::string_view text) { return AddObject(text, 0); }
  int AddObject(std::string_view text, std::intptr_t object);
  void Delete(int index);
  void Clear() { items_.clear(); }
  // The position of Text (Find in a sorted list, else the first equal item); -1 when absent.
  int IndexOf(std::string_view text) const;

  // Binary search of a sorted list. Index receives the position of the match (with duplicates
  // accepted, the first of the equal items) or the position where Text would be inserted.
  bool Find(std::string_view text, int& index) const;
  // The same comparing only the first N characters of the items and of Text, starting the
  // search at the position that Index holds on entry.
  bool FindPartial(std::string_view text, int& index, std::size_t n) const;
  // Binary search of a sorted list for the first item that starts with Prefix in the list's
  // language, case ignored (LocaleMatchPrefix; the bytes for a language without collation),
  // from the position Index holds on entry. Index receives the position of that item, or where
  // one would stand. The items that start with Prefix follow one another from there.
  bool FindPrefix(std::string_view prefix, int& index) const;
  // Sorts by the language comparison (equal texts keep their order).
  void Sort();

 private:
  int Compare(std::string_view a, std::string_view b, std::size_t length) const;
  bool Search(std::string_view text, int& index, int low, std::size_t length) const;

  std::uint16_t languageId_;
  std::uint16_t sortId_;
  bool sorted_ = false;
  std::vector<Item> items_;
};

using TCharMap = std::array<unsigned char, 256>;

// The process-wide cache of character-order maps. Entries are built on first use, kept until
// Clear, and built once even when threads ask for the same new map together.
class TLanguageCharMapsList {
 public:
  TLanguageCharMapsList() = default;
  TLanguageCharMapsList(const TLanguageCharMapsList&) = delete;
  TLanguageCharMapsList& operator=(const TLanguageCharMapsList&) = delete;

  // Copies the map of the pair into Map, building and caching it on a miss.
  void GetCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map);
  // The map of the pair, built without the cache (identity for language 0 and for a pair that
  // has no collation).
  static void BuildCharMap(std::uint16_t languageId, std::uint16_t sortId, TCharMap& map);
  // Frees every entry.
  void Clear();
  // The number of cached maps.
  std::size_t Count() const;

 private:
  struct Entry {
    std::uint16_t LanguageId;
    std::uint16_t SortId;
    TCharMap Map;
  };
  mutable std::mutex section_;
  std::vector<Entry> entries_;
};

// The process-wide instance, alive for the whole process.
TLanguageCharMapsList& LanguageCharMaps();

// Fills the 256-byte buffer with the character-order map of the pair from the process-wide cache.
void MapLocaleChars(std::uint16_t languageId, std::uint16_t sortId, unsigned char* buffer);

}  // namespace engine
