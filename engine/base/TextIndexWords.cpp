/*
 * Supplies the default stop words and character sets of the full-text index and cuts a text into
 * counted words. ParseTextWords makes one pass, gathering characters in a buffer and handing it to
 * AddWord at a space character and at the end of the text. Code 0 is in neither default set, so
 * under the defaults it is skipped without ending a word.
 */
#include "engine/base/TextIndexWords.h"

#include <array>
#include <string>

namespace engine {

namespace {

constexpr std::array<std::string_view, 22> kStopWords = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

constexpr std::intptr_t kMaxCount = 65535;

void AddWord(TLanguageStringList& list, const std::string& word) {
  int index = 0;
  if (list.Find(word, index)) {
    // The item's object is the count; once it reaches 65535, further occurrences leave it there.
    if (list.Objects(index) < kMaxCount) list.SetObject(index, list.Objects(index) + 1);
  } else {
    list.AddObject(word, 1);
  }
}

}  // namespace

void GetDefaultTextIndexParams(TLanguageStringList& stopWords, TCharSet& spaceChars,
                               TCharSet& includeChars) {
  stopWords.SetCapacity(kStopWords.size());
  for (std::string_view word : kStopWords) stopWords.Add(word);
  spaceChars = GetDefaultSpaceChars();
  includeChars = GetDefaultIncludeChars();
}

TCharSet GetDefaultSpaceChars() {
  // Every new table (a statement's result too) takes the defaults: they are worked out once.
  static const TCharSet defaults = [] {
    TCharSet set;
    for (int c = 1; c <= 32; ++c) set.Include(static_cast<unsigned char>(c));
    for (int c = 33; c < 256; ++c)
      if (IsSeparatorChar(static_cast<unsigned char>(c))) set.Include(static_cast<unsigned char>(c));
    return set;
  }();
  return defaults;
}

TCharSet GetDefaultIncludeChars() {
  static const TCharSet defaults = [] {
    TCharSet set;
    for (int c = 33; c < 256; ++c)
      if (IsIdentChar(static_cast<unsigned char>(c))) set.Include(static_cast<unsigned char>(c));
    return set;
  }();
  return defaults;
}

void ParseTextWords(std::string_view text, TLanguageStringList& list, bool wildcards,
                    const TCharSet& includeChars, const TCharSet& spaceChars) {
  std::string word;
  word.reserve(kMaxTextWordLength);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool wildcard = wildcards && c == '*';
    // Tested first, so a character in both sets ends the word. With the default sets "AB*C D"
    // gives "AB", "C" and "D", or "AB*C" and "D" with wildcards; "DON'T" gives "DONT".
    if (spaceChars.Contains(c) && !wildcard) {
      if (!word.empty()) AddWord(list, word);
      word.clear();
    } else if ((includeChars.Contains(c) || wildcard) && word.size() < kMaxTextWordLength) {
      word += ch;
    }
  }
  if (!word.empty()) AddWord(list, word);
}

}  // namespace engine
