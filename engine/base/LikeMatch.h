// SQL LIKE matching of the engine's 8-bit texts.
//
// "%" matches any run of characters, none included; "_" matches any one character; any other
// pattern character matches a value character that the language and sort order find equal
// (CompareCharsByLanguage; equal bytes for language 0, accents ignored and case kept for the
// others). There is no escape character. A pattern whose remainder is only "%" matches whatever
// remains of the value, nothing included.
//
// The matcher remembers only the last "%": on a mismatch it retries the text after that "%" one
// value character further on, which is enough for patterns without an escape character. It
// allocates nothing; both texts are read up to their first 0 byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

bool LikeMatch(std::uint16_t languageId, std::uint16_t sortId, std::string_view value,
               std::string_view pattern);

}  // namespace engine
