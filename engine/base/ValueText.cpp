/*
 * Reads and writes value texts in two layers. Parsers return an empty optional for text they
 * refuse; the public StrTo functions turn that into EConvertError through OrFail, and the validity
 * tests report whether a value came back, so a test and its conversion share one parser. Floats
 * and currency both start from SplitDecimal, which keeps the digits exact until the final
 * rounding, while dates and times are cut at their separators and handed to EncodeDate and
 * EncodeTime. In the other direction the ToText functions build their strings digit by digit,
 * without the locale. Nothing is shared between calls.
 */
#include "engine/base/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/base/CaseMap.h"
#include "engine/base/DateUtils.h"

namespace engine {

namespace {

constexpr std::int64_t kSaturated = 1'000'000'000'000'000;  // larger than any valid part

// Only the space character counts as a blank; a tab or line break stays and makes the parsers
// refuse the text. The result is a view into the caller's characters, so it must not outlive them.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A non-empty run of decimal digits; the value saturates above any valid date or time part.
std::optional<std::int64_t> ParseDigits(std::string_view text) {
  // An empty part is refused rather than read as 0, which is what rejects texts such as "2023--01"
  // or "8:".
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    // Testing before multiplying keeps the value below 10^16, far inside 64 bits, however long the
    // run is. Later digits are still checked, so a long run with a letter at its end is refused.
    value = value >= kSaturated ? kSaturated : value * 10 + (c - '0');
  }
  return value;
}

// An optional sign followed by decimal digits, in the signed 64-bit range.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // Blanks are not trimmed here, so " 5" is no integer, while the decimal parser accepts it.
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // The negative range reaches one further than the positive one: 2^63 is allowed as a magnitude
  // only after a minus sign.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The limit is tested before the multiplication, which could otherwise wrap. With the positive
    // limit 9223372036854775807 and 922337203685477580 read so far, a digit 7 passes, since (limit
    // - 7) / 10 equals that value, and a digit 8 fails, since (limit - 8) / 10 is one less.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // Negating as unsigned wraps by definition, so a magnitude of 2^63 becomes the lowest 64-bit
  // value without a signed overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The pieces of a decimal number text: [sign] digits [. digits] [(E|e) [sign] digits].
struct DecimalText {
  bool Negative = false;
  std::string Digits;         // integer and fraction digits, leading zeros removed
  std::int64_t Exponent = 0;  // value = Digits * 10^Exponent
};

// Splits without rounding: "-0012.50" gives Negative, Digits "1250" and Exponent -2, and "0.05"
// gives Digits "5" and Exponent -2. A zero of whatever length leaves Digits empty, which callers
// must test before they use the first digit.
std::optional<DecimalText> SplitDecimal(std::string_view text) {
  DecimalText out;
  text = TrimBlanks(text);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    out.Negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0, digitCount = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digitCount)
    if (!(out.Digits.empty() && text[i] == '0')) out.Digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digitCount) {
      // Each fraction digit lowers the exponent, even a leading zero that is not stored; otherwise
      // "0.05" would read as 0.5.
      --out.Exponent;
      if (!(out.Digits.empty() && text[i] == '0')) out.Digits += text[i];
    }
  }
  // The count covers both sides of the point and includes dropped zeros, so "5.", ".5" and "0"
  // pass while "." and a lone sign fail.
  if (digitCount == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    // An exponent mark needs at least one digit after it: "1E" and "1E+" end here, and "1Ex" fails
    // at the final length test.
    if (i == text.size()) return std::nullopt;
    std::int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      exponent = exponent >= kSaturated ? kSaturated : exponent * 10 + (text[i] - '0');
    out.Exponent += negativeExponent ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

std::optional<double> TryFloat(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  // These words must match before SplitDecimal runs, which would refuse them. A signed NAN is not
  // among them and is refused.
  if (SameTextIgnoringCase(trimmed, "INF") || SameTextIgnoringCase(trimmed, "+INF"))
    return std::numeric_limits<double>::infinity();
  if (SameTextIgnoringCase(trimmed, "-INF")) return -std::numeric_limits<double>::infinity();
  if (SameTextIgnoringCase(trimmed, "NAN")) return std::numeric_limits<double>::quiet_NaN();
  const std::optional<DecimalText> decimal = SplitDecimal(trimmed);
  if (!decimal) return std::nullopt;
  const double sign = decimal->Negative ? -1.0 : 1.0;
  if (decimal->Digits.empty()) return sign * 0.0;
  // Magnitude of the leading digit: beyond the double range either way the answer is known.
  const std::int64_t magnitude =
      decimal->Exponent + static_cast<std::int64_t>(decimal->Digits.size()) - 1;
  // Digits has no leading zeros, so this power of ten is exact: "0.05" gives -2 + 1 - 1 = -2. Too
  // large a number is an error, but too small a one becomes a zero that keeps its sign.
  if (magnitude > 400) return std::nullopt;
  if (magnitude < -400) return sign * 0.0;
  // The sign and the decimal point are gone by now; "0.05" is passed on as "5e-2". from_chars
  // takes no leading plus and ignores the locale.
  const std::string canonical = decimal->Digits + "e" + std::to_string(decimal->Exponent);
  double value = 0;
  const auto [end, error] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same code, so the magnitude tells them
    // apart: "1E309" is refused, "1E-330" gives 0.
    if (magnitude > 0) return std::nullopt;
    return sign * 0.0;
  }
  if (error != std::errc() || end != canonical.data() + canonical.size()) return std::nullopt;
  return sign * value;
}

// Works on decimal digits instead of a double, so that ties at the fourth decimal are seen
// exactly. INF and NAN are refused, because SplitDecimal does not know them.
std::optional<std::int64_t> TryCurrency(std::string_view text) {
  const std::optional<DecimalText> decimal = SplitDecimal(text);
  if (!decimal) return std::nullopt;
  const std::string& digits = decimal->Digits;
  if (digits.empty()) return 0;
  // Ten-thousandths = Digits * 10^(Exponent + 4); keep the digits above the unit, round the rest.
  const std::int64_t shift = decimal->Exponent + 4;
  // The number of digits left of the ten-thousandths unit. "2" has shift 4 and keep 5, giving
  // 20000; "1.23455" has shift -1 and keep 5, giving 12345 with a 5 left to round. More than 19
  // digits means at least 10^19, beyond 64 signed bits.
  const std::int64_t keep = static_cast<std::int64_t>(digits.size()) + shift;
  if (keep > 19) return std::nullopt;
  unsigned __int128 value = 0;
  for (std::int64_t i = 0; i < keep; ++i)
    value = value * 10 + (i < static_cast<std::int64_t>(digits.size()) ? digits[i] - '0' : 0);
  // A negative keep means less than a tenth of a unit, which rounds to 0 with no digit to look at.
  if (keep >= 0 && keep < static_cast<std::int64_t>(digits.size())) {
    const int first = digits[keep] - '0';
    bool beyond = false;
    for (std::size_t i = static_cast<std::size_t>(keep) + 1; i < digits.size() && !beyond; ++i)
      beyond = digits[i] != '0';
    // An exact half goes to the even neighbour: "1.23455" becomes 12346, "1.23445" stays 12344. A
    // nonzero digit after the 5 always rounds up, so "0.000051" becomes 1 while "0.00005" becomes
    // 0.
    if (first > 5 || (first == 5 && (beyond || value % 2 == 1))) ++value;
  }
  const unsigned __int128 limit =
      decimal->Negative ? static_cast<unsigned __int128>(1) << 63
                        : static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  // Checked after rounding, since the increment can itself pass the limit.
  if (value > limit) return std::nullopt;
  const auto magnitude = static_cast<std::uint64_t>(value);
  return decimal->Negative ? static_cast<std::int64_t>(0 - magnitude)
                           : static_cast<std::int64_t>(magnitude);
}

// Parts need no leading zeros, so "2023-2-8" is read. A leading minus leaves the year empty and a
// third dash falls into the day; ParseDigits refuses both.
std::optional<std::int32_t> TryDate(std::string_view text) {
  text = TrimBlanks(text);
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto year = ParseDigits(text.substr(0, first));
  const auto month = ParseDigits(text.substr(first + 1, second - first - 1));
  const auto day = ParseDigits(text.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  return EncodeDate(*year, *month, *day);
}

// The position of "AM" or "PM" in any case, or npos.
std::size_t FindMarker(std::string_view text, char letter) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (UpperChar(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(letter) &&
        UpperChar(static_cast<unsigned char>(text[i + 1])) == 'M')
      return i;
  return std::string_view::npos;
}

std::optional<std::int32_t> TryTime(std::string_view text) {
  // A copy, because the marker is cut out of it. The later view points into this string, so both
  // erasures must come before it is taken. Only one marker is removed; a second one stays and
  // fails the digit test.
  std::string rest(text);
  bool am = false, pm = false;
  if (std::size_t at = FindMarker(rest, 'A'); at != std::string::npos) {
    am = true;
    rest.erase(at, 2);
  } else if (at = FindMarker(rest, 'P'); at != std::string::npos) {
    pm = true;
    rest.erase(at, 2);
  }
  std::string_view body = TrimBlanks(rest);
  const std::size_t colon = body.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour = ParseDigits(body.substr(0, colon));
  body.remove_prefix(colon + 1);
  const std::size_t secondColon = body.find(':');
  // Without a second colon the position is npos, and substr then takes the whole remainder; the
  // dot below works the same way.
  const auto minute = ParseDigits(body.substr(0, secondColon));
  // Parts that are absent count as 0, but a separator with nothing after it replaces the 0 with an
  // empty optional, so "8:05:" is refused.
  std::optional<std::int64_t> second = 0, millisecond = 0;
  if (secondColon != std::string_view::npos) {
    body.remove_prefix(secondColon + 1);
    const std::size_t dot = body.find('.');
    second = ParseDigits(body.substr(0, dot));
    if (dot != std::string_view::npos) {
      // The digits after the dot are a whole number of milliseconds, as TimeToText writes them.
      millisecond = ParseDigits(body.substr(dot + 1));
    }
  }
  if (!hour || !minute || !second || !millisecond) return std::nullopt;
  std::int64_t h = *hour;
  // "12:30 AM" becomes hour 0, "12:30 PM" stays 12 and "5:07 PM" becomes 17.
  if (am && h == 12) h = 0;
  if (pm && h != 12) h += 12;
  return EncodeTime(h, *minute, *second, *millisecond);
}

std::optional<double> TryDateTime(std::string_view text) {
  text = TrimBlanks(text);
  const std::size_t blank = text.find(' ');
  // The first blank ends the date, so a lone time with a marker has to be written "8:05PM"; in
  // "8:05 PM" the part before the blank is tried as a date and refused.
  if (blank != std::string_view::npos) {
    const auto date = TryDate(text.substr(0, blank));
    const auto time = TryTime(text.substr(blank + 1));
    if (!date || !time) return std::nullopt;
    // The day is widened to double before the product, which passes 32 bits from day 25 on. Day 1
    // at 08:00 gives 86400000 + 28800000 = 115200000.
    return static_cast<double>(*date) * kMsPerDay + *time;
  }
  if (text.find(':') != std::string_view::npos) {
    const auto time = TryTime(text);
    if (!time) return std::nullopt;
    return static_cast<double>(*time);
  }
  const auto date = TryDate(text);
  if (!date) return std::nullopt;
  return static_cast<double>(*date) * kMsPerDay;
}

[[noreturn]] void Fail(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' " + what);
}

template <class T>
T OrFail(std::optional<T> value, std::string_view text, const char* what) {
  if (!value) Fail(text, what);
  return *value;
}

constexpr const char* kNotFloat = "is not a valid floating point value";

// Fills from the right, so 7 in width 2 gives "07". The value must not be negative, the width must
// not exceed the 4-byte buffer, and digits beyond the width are dropped.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, width);
}

bool InRange(std::string_view text, std::int64_t low, std::int64_t high) {
  // The text is parsed in 64 bits first, so a number too large for the narrow type is compared,
  // not wrapped.
  const auto value = ParseInteger(text);
  return value && *value >= low && *value <= high;
}

}  // namespace

bool StrToBooleanValue(std::string_view text) {
  if (SameTextIgnoringCase(text, "TRUE")) return true;
  if (SameTextIgnoringCase(text, "FALSE")) return false;
  Fail(text, "is not a valid boolean");
}

double StrToFloatValue(std::string_view text) {
  return OrFail(TryFloat(text), text, kNotFloat);
}

std::int64_t StrToCurrencyValue(std::string_view text) {
  return OrFail(TryCurrency(text), text, kNotFloat);
}

std::int32_t StrToDateValue(std::string_view text) {
  return OrFail(TryDate(text), text, "is not a valid date");
}

std::int32_t StrToTimeValue(std::string_view text) {
  return OrFail(TryTime(text), text, "is not a valid time");
}

double StrToDateTimeValue(std::string_view text) {
  return OrFail(TryDateTime(text), text, "is not a valid date and time");
}

std::string DateToText(std::int32_t date) {
  const TDateParts parts = DecodeDate(date);
  std::string year = std::to_string(parts.Year < 0 ? -parts.Year : parts.Year);
  // Padding comes before the minus sign, so year -5 is written "-0005".
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (parts.Year < 0) year.insert(0, 1, '-');
  year += '-';
  AppendDigits(year, parts.Month, 2);
  year += '-';
  AppendDigits(year, parts.Day, 2);
  return year;
}

std::string TimeToText(std::int32_t time, bool twentyFourHour) {
  // The second modulo step lifts negative values into the day: -1 becomes 86399999, written
  // 23:59:59.999. Widening first keeps the sum clear of 32-bit overflow.
  const std::int64_t ms = ((static_cast<std::int64_t>(time) % kMsPerDay) + kMsPerDay) % kMsPerDay;
  std::int64_t hour = ms / 3'600'000;
  const std::int64_t minute = ms / 60'000 % 60;
  const std::int64_t second = ms / 1000 % 60;
  const std::int64_t millisecond = ms % 1000;
  const char* suffix = "";
  if (!twentyFourHour) {
    // The suffix has to be chosen before the hour is reduced. Hour 0 gives 12 AM, 12 gives 12 PM
    // and 13 gives 01 PM.
    suffix = hour >= 12 ? " PM" : " AM";
    if (hour >= 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  std::string text;
  AppendDigits(text, hour, 2);
  text += ':';
  AppendDigits(text, minute, 2);
  if (second != 0 || millisecond != 0) {
    text += ':';
    AppendDigits(text, second, 2);
  }
  if (millisecond != 0) {
    text += '.';
    // No padding here: 5 milliseconds are written ".5", which TryTime reads back as 5, not 500.
    text += std::to_string(millisecond);
  }
  text += suffix;
  return text;
}

std::string DateTimeToText(double timestamp, bool twentyFourHour) {
  // The bound comes before llround and the 32-bit cast, both of which need a finite value in
  // range.
  if (!std::isfinite(timestamp) ||
      std::fabs(timestamp) >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) *
                                  static_cast<double>(kMsPerDay))
    throw EConvertError("'" + FloatToText(timestamp) + "' is not a valid date and time");
  const auto ms = static_cast<std::int64_t>(std::llround(timestamp));
  std::int64_t day = ms / kMsPerDay;
  std::int64_t time = ms % kMsPerDay;
  // Division truncates toward zero, so an instant before day 0 has to borrow a day: -1 gives day
  // -1 and 86399999 milliseconds.
  if (time < 0) {
    time += kMsPerDay;
    --day;
  }
  return DateToText(static_cast<std::int32_t>(day)) + " " +
         TimeToText(static_cast<std::int32_t>(time), twentyFourHour);
}

std::string BooleanToText(bool value) {
  return value ? "True" : "False";
}

// The exponent is taken from the rounded text, not from the value: 999999999999999.9 rounds up to
// 1.00000000000000e+15 and so is written "1E15", not as 15 digits. Negative zero is written "0".
std::string FloatToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits, rounded, in the form d.ddddddddddddddde[+-]x.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const std::string_view scientific(buffer, result.ptr - buffer);
  const bool negative = scientific.front() == '-';
  const std::size_t mantissaStart = negative ? 1 : 0;
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (std::size_t i = mantissaStart; i < e; ++i)
    if (scientific[i] != '.') digits += scientific[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);
  std::string text = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  if (exponent >= -5 && exponent < 15) {
    // The three fixed forms: 0.00012 has exponent -4 and gets three zeros after the point; 1200
    // has digits "12" and exponent 3 and gets two zeros appended; 2.5 has exponent 0 and is split
    // after its first digit.
    if (exponent < 0) {
      text += "0.";
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text += digits;
    } else if (count <= exponent + 1) {
      text += digits;
      text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      text.append(digits, 0, exponent + 1);
      text += '.';
      text.append(digits, exponent + 1);
    }
  } else {
    text += digits.front();
    if (count > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

bool IsWordString(std::string_view text) {
  return InRange(text, 0, 65535);
}
bool IsSmallIntString(std::string_view text) {
  return InRange(text, -32768, 32767);
}
bool IsIntegerString(std::string_view text) {
  return InRange(text, std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max());
}
bool IsLargeIntString(std::string_view text) {
  return ParseInteger(text).has_value();
}
bool IsBooleanString(std::string_view text) {
  return SameTextIgnoringCase(text, "TRUE") || SameTextIgnoringCase(text, "FALSE");
}
bool IsFloatString(std::string_view text) {
  return TryFloat(text).has_value();
}
// The currency parser decides, so a text with more than four decimals passes, while INF and
// numbers beyond the currency range do not.
bool IsBCDString(std::string_view text) {
  return TryCurrency(text).has_value();
}
bool IsDateString(std::string_view text) {
  return TryDate(text).has_value();
}
bool IsTimeString(std::string_view text) {
  return TryTime(text).has_value();
}
bool IsTimeStampString(std::string_view text) {
  return TryDateTime(text).has_value();
}

}  // namespace engine
