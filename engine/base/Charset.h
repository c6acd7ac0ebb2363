// Conversion between the engine's Windows-1252 bytes and the UTF-8 text of the layers above.
//
// Engine files, records, keys and expression values hold Windows-1252 bytes; everything above
// the engine is UTF-8. The five bytes that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D)
// stand for the C1 control characters of the same value, so every byte converts and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Every byte has a character: the result is always valid UTF-8.
std::string Win1252ToUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendWin1252AsUtf8(std::string& out, std::string_view bytes);

// The Windows-1252 bytes of a UTF-8 text, or nothing when the text is not valid UTF-8 or holds
// a character that Windows-1252 cannot hold (never replaced silently).
std::optional<std::string> Utf8ToWin1252(std::string_view text);

// The UTF-8 bytes of a Unicode code point (up to U+10FFFF, not a surrogate), appended to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// The Unicode code point of one Windows-1252 byte.
char32_t Win1252ToCodePoint(unsigned char byte);

}  // namespace engine
