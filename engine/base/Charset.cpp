/*
 * Converts between Windows-1252 bytes and UTF-8, going through code points in both directions.
 * Only bytes 80-9F can have a code point that differs from their value, so one small table serves
 * both ways: indexed by byte when decoding, searched by code point when encoding. The conversion
 * from UTF-8 validates as it goes and returns nothing at the first sequence it cannot convert.
 */
#include "engine/base/Charset.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Code points of bytes 80-9F; the undefined ones map to the C1 control of the same value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points equal to their byte return at once; the rest are searched in the table, so 20AC, at
// index 0, gives 80, and 0100 gives nothing.
std::optional<unsigned char> CodePointToWin1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

// The lead byte carries the sequence length and the top bits, each later byte six more: 20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t Win1252ToCodePoint(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
}

std::string Win1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendWin1252AsUtf8(out, bytes);
  return out;
}

void AppendWin1252AsUtf8(std::string& out, std::string_view bytes) {
  // Runs of ASCII, the same in both, are copied whole.
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    std::uint64_t word;
    // Tests eight bytes at once for a set high bit; memcpy allows any alignment. The byte loop
    // below then finds the exact end of the run.
    while (bytes.size() - end >= sizeof word) {
      std::memcpy(&word, bytes.data() + end, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      end += sizeof word;
    }
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + i, end - i);
    if (end == bytes.size()) break;
    AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(bytes[end])));
    i = end + 1;
  }
}

std::optional<std::string> Utf8ToWin1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // A stray continuation byte gives -1; the size test ensures the whole sequence is present
    // before its later bytes are read.
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    // The mask keeps the lead's payload bits: 1F, 0F or 07 for one, two or three continuation
    // bytes.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not valid UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, below the two-byte minimum of 80.
    if (cp < kMinimum[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return std::nullopt;
    const auto byte = CodePointToWin1252(cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += extra + 1;
  }
  return out;
}

}  // namespace engine
