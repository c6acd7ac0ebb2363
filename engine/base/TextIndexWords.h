// The default parameters of the full-text index and the splitting of a text into its words.
//
// A word is at most 61 characters, the width of the word slot of a text-index key; characters
// beyond that are skipped without ending the word. Each word of a word list carries its number
// of occurrences (at most 65535) as the item's object.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/base/Languages.h"
#include "engine/base/TextUtils.h"

namespace engine {

inline constexpr std::size_t kMaxTextWordLength = 61;

// Adds the 22 default stop words ("A", "AN", "AND" ... "WILL") to StopWords and sets the two
// character sets to their defaults.
void GetDefaultTextIndexParams(TLanguageStringList& stopWords, TCharSet& spaceChars,
                               TCharSet& includeChars);
// Codes 1 to 32 and every separator character.
TCharSet GetDefaultSpaceChars();
// Every identifier character from code 33 up (letters, digits, "_", codes 128 to 254).
TCharSet GetDefaultIncludeChars();

// Adds the distinct words of Text to List (a sorted list that ignores duplicates): a character
// in SpaceChars ends a word ("*" excepted when Wildcards is set), a character in IncludeChars
// (or "*" with Wildcards) joins it, any other character is skipped. A word already in List has
// its count raised.
void ParseTextWords(std::string_view text, TLanguageStringList& list, bool wildcards,
                    const TCharSet& includeChars, const TCharSet& spaceChars);

}  // namespace engine
