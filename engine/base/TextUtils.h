// Text routines of the engine over its 8-bit (Windows-1252) texts: splitting, padding, searching
// and replacing, quote collapsing, character classes and 256-bit character sets.
//
// Texts are ordinary strings here; code that stores a result in a 255-character field cuts it
// there. Positions are 1-based where they are returned (0: not found). The in-place trims of
// zero-terminated texts work up to the first 0 byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The text before the first Delimiter, removed from S with the delimiter; without one (or with
// an empty Delimiter) all of S, leaving S empty.
std::string ExtractToken(std::string& s, std::string_view delimiter);
// Empties List and adds the items of S split at each single blank: two blanks in a row give an
// empty item, a trailing blank no empty last item.
void SplitString(std::string s, std::vector<std::string>& list);
// S with C prepended until it is Length characters long.
std::string PadLeft(std::string_view s, std::size_t length, char c);
std::string LeftStr(std::string_view s, std::size_t n);
std::string RightStr(std::string_view s, std::size_t n);
// 1-based position of the last occurrence of Sub in S; 0 when none or Sub is empty.
std::size_t LastPos(std::string_view sub, std::string_view s);
// Remove every leading, trailing, or leading and trailing C from a zero-terminated text in place.
void StrTrimLeftChar(char* s, char c);
void StrTrimRightChar(char* s, char c);
void StrTrimChar(char* s, char c);
// 1-based position of the first occurrence of Sub in S; 0 when none or Sub is empty.
std::size_t StrPosIndex(std::string_view sub, std::string_view s);
// The number of non-overlapping occurrences of Sub, searching on after each match (0 for an
// empty Sub).
std::size_t StrCountOf(std::string_view sub, std::string_view s);
// The length of S after StrReplaceAll.
std::size_t StrReplacedLength(std::string_view oldText, std::string_view newText,
                              std::string_view s);
// S with every non-overlapping occurrence of Old replaced by New from left to right (S itself
// when Old is empty or equal to New).
std::string StrReplaceAll(std::string_view oldText, std::string_view newText, std::string_view s);
// S without any CR or LF.
std::string RemoveLineBreaks(std::string_view s);
// Collapses doubled quotes, scanning from the end: a pair of double quotes when Quote is '"', of
// single quotes when it is '\'', of either kind for any other Quote. Four quotes become two, and
// so do three. Enclosing quotes stay.
std::string DequoteString(char quote, std::string_view s);

// Character classes.
bool IsIdentStartChar(unsigned char c);  // A-Z, a-z, _, 128 to 254
bool IsDigitChar(unsigned char c);
bool IsIdentChar(unsigned char c);
bool IsIdentSpecialChar(unsigned char c);  // ! $ @
bool IsSeparatorChar(unsigned char c);     // * + , - . / : ; < = > \ and the backquote

// A set of characters: 32 bytes, bit c (byte c / 8, bit c % 8) for character code c.
struct TCharSet {
  std::array<std::uint8_t, 32> Bits{};

  bool Contains(unsigned char c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  void Include(unsigned char c) { Bits[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }
  void Exclude(unsigned char c) { Bits[c >> 3] &= static_cast<std::uint8_t>(~(1u << (c & 7))); }
  bool operator==(const TCharSet&) const = default;
};
static_assert(sizeof(TCharSet) == 32);

// The characters of the set in ascending order from code 1 to 255 (code 0 never appears).
std::string CharSetToString(const TCharSet& set);
// The set of the characters of S.
TCharSet StringToCharSet(std::string_view s);

}  // namespace engine
