// Text by language: comparison and case mapping of the engine's 8-bit texts under a table's
// language id and sort id.
//
// A locale id is the sort id shifted left by 16, OR the language id; a language id is the
// sub-language shifted left by 10, OR the primary language (the Windows LANGID layout).
// Language 0 ("ANSI Standard") is the plain Windows-1252 byte order with the case maps of
// locale 1033 (CaseMap.h). Every other language is collated by ICU on the Unicode characters of
// the bytes (the five bytes that Windows-1252 leaves undefined taken as the C1 controls of the
// same value): string sort, accents and other nonspace marks ignored, upper and lower case told
// apart unless case is ignored. Sort id 1 is the German phone-book order and exists only for the
// German languages; a pair (language, sort) that has no collation compares as -2.
//
// Texts are zero-terminated: a view is read up to its first 0 byte (or its end). Every routine
// may be called from any thread; the collators are cached per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The language id of a primary language (bits 0-9) and a sub-language (bits 10-15).
constexpr std::uint16_t MakeLanguageId(std::uint16_t primary, std::uint16_t sub) {
  return static_cast<std::uint16_t>((sub << 10) | primary);
}

// The locale id of a language id and a sort id.
constexpr std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) {
  return (static_cast<std::uint32_t>(sortId) << 16) | languageId;
}

// Whether the locale of a language other than 0 can be used: the language is known and the
// sort id is 0, or 1 for a German language.
bool IsValidLanguage(std::uint32_t localeId);

// The rank of every byte under the language and sort order, case kept: two characters compare
// as their ranks do (equal ranks: equal characters). Language 0 gives the byte values. nullptr
// when the pair has no collation. The table lives as long as the process.
using CharRanks = std::array<unsigned char, 256>;
const CharRanks* GetCharRanks(std::uint16_t languageId, std::uint16_t sortId);

// -1, 0 or 1 as c1 sorts before, with or after c2 under the language and sort order, case kept
// (byte values for language 0); -2 when the pair has no collation.
int LocaleCompareChar(std::uint16_t languageId, std::uint16_t sortId, unsigned char c1,
                      unsigned char c2);

// -1, 0 or 1 as s1 sorts before, with or after s2; -2 when the pair has no collation.
// length 0 compares the whole texts; otherwise at most length characters of each, a text that
// ends earlier comparing as ending there (so "ab" sorts before "abc").
int LocaleCompareStr(std::uint16_t languageId, std::uint16_t sortId, std::string_view s1,
                     std::string_view s2, std::size_t length, bool ignoreCase);

// Whether Text starts with Prefix in the language's order, case ignored: 0 when it does, -1 or
// 1 as Text sorts before or after all the texts that do; -2 when the pair has no collation.
// For language 0 the upper-cased bytes of Text start with those of Prefix. For another
// language the letters of Text begin with those of Prefix as the language reads them: accents
// and characters the language ignores do not count, a letter the language spells with two
// characters (a sharp s as ss) counts as both, and two characters the language takes for one
// letter (ch in the traditional Spanish order) count as that letter alone. The texts that start
// with a prefix stand together in the language's order, so a sorted list or an index finds
// them all from the first.
int LocaleMatchPrefix(std::uint16_t languageId, std::uint16_t sortId, std::string_view text,
                      std::string_view prefix);

// Upper- or lower-case a zero-terminated text in place (the bytes up to the first 0).
// Every language maps case as locale 1033 does without linguistic casing.
void LocaleUpperCase(std::uint16_t languageId, std::uint16_t sortId, char* text);
void LocaleLowerCase(std::uint16_t languageId, std::uint16_t sortId, char* text);
void LocaleUpperCase(std::uint16_t languageId, std::uint16_t sortId, std::string& text);
void LocaleLowerCase(std::uint16_t languageId, std::uint16_t sortId, std::string& text);

}  // namespace engine
