// Feeds arbitrary texts to the value-text conversions and to LikeMatch.
//
// Input: a selector byte, then the text. The conversions must either convert or raise
// EConvertError, and what converts must come back unchanged through its text form. For
// LikeMatch the text is split at its first 0xFF byte into value and pattern, and the result must
// agree with a plain dynamic-programming matcher.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/LikeMatch.h"
#include "engine/base/LocaleText.h"
#include "engine/base/ValueText.h"

namespace {

template <class F>
void Converts(F convert) {
  try {
    convert();
  } catch (const engine::EConvertError&) {
  }
}

// LIKE by dynamic programming over (value position, pattern position).
bool ReferenceLike(std::uint16_t language, std::string_view value, std::string_view pattern) {
  std::vector<std::vector<char>> match(value.size() + 1, std::vector<char>(pattern.size() + 1));
  match[value.size()][pattern.size()] = 1;
  for (std::size_t j = pattern.size(); j-- > 0;)
    match[value.size()][j] = pattern[j] == '%' && match[value.size()][j + 1];
  for (std::size_t i = value.size(); i-- > 0;) {
    for (std::size_t j = pattern.size(); j-- > 0;) {
      const char c = pattern[j];
      if (c == '%') {
        match[i][j] = match[i][j + 1] || match[i + 1][j];
      } else {
        const bool same =
            c == '_' || engine::LocaleCompareChar(language, 0, static_cast<unsigned char>(c),
                                                  static_cast<unsigned char>(value[i])) == 0;
        match[i][j] = same && match[i + 1][j + 1];
      }
    }
  }
  return match[0][0];
}

std::string_view UpToZero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using namespace engine;
  switch (selector % 8) {
    case 0:
      Converts([&] {
        const std::int32_t day = StrToDateValue(text);
        if (StrToDateValue(DateToText(day)) != day) std::abort();
      });
      break;
    case 1:
      Converts([&] {
        const std::int32_t ms = StrToTimeValue(text);
        if (StrToTimeValue(TimeToText(ms, selector & 8)) != ms) std::abort();
      });
      break;
    case 2:
      Converts([&] {
        const double ts = StrToDateTimeValue(text);
        if (StrToDateTimeValue(DateTimeToText(ts, selector & 8)) != ts) std::abort();
      });
      break;
    case 3:
      Converts([&] {
        const double value = StrToFloatValue(text);
        const double again = StrToFloatValue(FloatToText(value));
        // Fifteen significant digits keep the value within a relative 1e-14.
        if (std::isfinite(value) && std::fabs(again - value) > std::fabs(value) * 1e-14)
          std::abort();
      });
      break;
    case 4:
      Converts([&] { StrToCurrencyValue(text); });
      Converts([&] { StrToBooleanValue(text); });
      break;
    default: {
      const std::size_t split = text.find('\xFF');
      if (split == std::string_view::npos) break;
      const std::string_view value = text.substr(0, split);
      const std::string_view pattern = text.substr(split + 1);
      const std::uint16_t language = selector % 8 == 7 ? 1031 : 0;
      const bool ours = LikeMatch(language, 0, value, pattern);
      if (value.size() <= 200 && pattern.size() <= 200 &&
          ours != ReferenceLike(language, UpToZero(value), UpToZero(pattern)))
        std::abort();
      break;
    }
  }
  return 0;
}
