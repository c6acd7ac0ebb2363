/*
 * Scans a number format once, from left to right, and answers at the first sign of a date. The
 * format number matters only when it is 0 or comes without a string; otherwise the string alone
 * decides. Quoted text, escaped characters and brackets are stepped over, so their letters do not
 * count as date letters.
 */
#include "platform/xls/DateFormats.h"

namespace platform {

namespace {

bool IsDateLetter(char c) {
  switch (c) {
    case 'd':
    case 'D':
    case 'm':
    case 'M':
    case 'y':
    case 'Y':
    case 'h':
    case 'H':
    case 's':
    case 'S':
      return true;
    default:
      return false;
  }
}

bool IsBuiltInDate(std::uint16_t n) {
  return (n >= 14 && n <= 22) || (n >= 45 && n <= 47) || (n >= 27 && n <= 36) ||
         (n >= 50 && n <= 58);
}

}  // namespace

bool IsDateFormat(std::uint16_t formatNumber, std::string_view format) {
  // Format 0 is "General" whatever a writer calls it in its own language.
  if (formatNumber == 0) return false;
  if (format.empty()) return IsBuiltInDate(formatNumber);
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '"') {
      const std::size_t close = format.find('"', i + 1);
      // An unclosed quote or bracket ends the scan, and the format is no date.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown (or spaced, or repeated) as it is
    } else if (c == '[') {
      const std::size_t close = format.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view code = format.substr(i + 1, close - i - 1);
      // [h] and [mm] pass, while [Red] is stepped over although it holds a d.
      bool elapsed = !code.empty();
      for (const char k : code)
        elapsed = elapsed && (k == 'h' || k == 'H' || k == 'm' || k == 'M' || k == 's' || k == 'S');
      if (elapsed) return true;
      i = close;
    } else if (IsDateLetter(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
