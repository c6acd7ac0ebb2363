// The display formats. Every number is first turned into its decimal digits (Decimal below),
// rounded there, and only then laid into the format, so no step rounds twice in binary.
#include "platform/report/DisplayFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/base/DateUtils.h"
#include "platform/report/ReportError.h"

namespace platform {

namespace {

// A non-negative number as decimal digits: the value is 0.Digits x 10^Exponent, so Exponent is
// the count of digits before the decimal point (0 or less for a number below 1). No digits: 0.
struct Decimal {
  // Kept apart from the digits, so it can stay true after rounding has left zero; the formatters
  // test IsZero before they print a sign.
  bool Negative = false;
  std::string Digits;
  // May be larger than the number of digits, as for 1e20, or negative: 0.0005 is "5" with exponent
  // -3.
  int Exponent = 0;

  // Rounds half away from zero to the given count of decimals.
  void Round(int decimals) {
    // The number of leading digits that survive. For 1234.5, "12345" with exponent 4, rounding to
    // 0 decimals keeps 4.
    const long keep = static_cast<long>(Exponent) + decimals;
    if (keep >= static_cast<long>(Digits.size())) return;
    // The first digit lies at least one place beyond the one that decides the rounding, so the
    // value is under half a unit: 0.004 to one decimal gives keep = -1 and becomes 0. With keep =
    // 0 the first digit still decides, so 0.6 can round up to 1.
    if (keep < 0) {
      Digits.clear();
      return;
    }
    const bool up = Digits[static_cast<std::size_t>(keep)] >= '5';
    Digits.resize(static_cast<std::size_t>(keep));
    if (!up) return;
    // Carries through trailing nines. For 9.96 to one decimal, "99" becomes "00", then a "1" goes
    // in front and the exponent rises from 1 to 2: "100" is 10.0. An empty string takes the same
    // path, which is how 0.6 becomes 1.
    std::size_t i = Digits.size();
    while (i > 0 && Digits[i - 1] == '9') Digits[--i] = '0';
    if (i == 0) {
      Digits.insert(Digits.begin(), '1');
      ++Exponent;
    } else {
      ++Digits[i - 1];
    }
  }

  // Also true when there are no digits, since the search then finds nothing.
  bool IsZero() const { return Digits.find_first_not_of('0') == std::string::npos; }

  // The digits before the point, without leading zeros ("" for a number below 1).
  std::string Integer() const {
    // Places past the stored digits are filled with zeros, so "1" with exponent 3 gives "100". The
    // callers supply the "0" themselves when they want one for an empty result.
    std::string s;
    for (int i = 0; i < Exponent; ++i)
      s += static_cast<std::size_t>(i) < Digits.size() ? Digits[static_cast<std::size_t>(i)] : '0';
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string() : s.substr(first);
  }

  // The first count digits after the point.
  std::string Fraction(int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) {
      // A negative position is a zero between the point and the first digit: 0.05 is "5" with
      // exponent -1, so two decimals give "05". Positions past the end are zeros as well.
      const long p = static_cast<long>(Exponent) + i;
      s += p >= 0 && p < static_cast<long>(Digits.size()) ? Digits[static_cast<std::size_t>(p)]
                                                          : '0';
    }
    return s;
  }
};

Decimal FromUnsigned(std::uint64_t magnitude, bool negative, int scale) {
  Decimal d;
  d.Negative = negative;
  if (magnitude != 0) d.Digits = std::to_string(magnitude);
  // Moves the point left by scale places: 12345 with scale 4 has exponent 5 - 4 = 1, which is
  // 1.2345.
  d.Exponent = static_cast<int>(d.Digits.size()) - scale;
  return d;
}

std::uint64_t Magnitude(std::int64_t v) {
  // The negation is done in unsigned arithmetic because the lowest int64_t has no positive
  // counterpart; it gives 9223372036854775808 here.
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Fifteen significant digits of a double: what it holds for sure.
Decimal FromDouble(double v) {
  Decimal d;
  d.Negative = std::signbit(v);
  if (v == 0) return d;
  char buf[40];
  // One digit before the point and 14 after it make the fifteen. For 1.005, stored slightly below
  // that, the text is 1.00500000000000e+00, so rounding to two decimals sees a 5 and gives 1.01.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  const std::string text = buf;  // "d.dddddddddddddde+XX"
  // The value must be finite, because the text of an infinity or a NaN has no exponent to find.
  // FormatDisplay answers those before it comes here.
  const std::size_t e = text.find('e');
  d.Digits = text.substr(0, 1) + text.substr(2, e - 2);
  // The printed exponent counts from after the first digit, while Decimal puts the point in front
  // of it, hence the + 1.
  d.Exponent = std::atoi(text.c_str() + e + 1) + 1;
  return d;
}

bool IsNumber(const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Integer:
    case Value::Kind::Float:
    case Value::Kind::Currency:
    case Value::Kind::Boolean:
      return true;
    default:
      return false;
  }
}

// The value must be of a kind IsNumber accepts, since the default branch reads it as a Float.
// Integers and currency go through their whole units, so they are not cut to fifteen digits.
Decimal ToDecimal(const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Integer:
      return FromUnsigned(Magnitude(v.Integer()), v.Integer() < 0, 0);
    case Value::Kind::Currency:
      return FromUnsigned(Magnitude(v.CurrencyValue().Units), v.CurrencyValue().Units < 0, 4);
    case Value::Kind::Boolean:
      return FromUnsigned(v.Boolean() ? 1 : 0, false, 0);
    default:
      return FromDouble(v.Float());
  }
}

std::string Grouped(const std::string& digits, const std::string& separator) {
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where a multiple of three digits remains: in "1234567", before the
    // digits at 1 and 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += separator;
    s += digits[i];
  }
  return s;
}

[[noreturn]] void BadFormat(std::string_view format, const char* why) {
  throw EReportError("El formato de presentación '" + std::string(format) +
                     "' no es válido: " + why + ".");
}

// A picture of a number (see the header).
std::string FormatPicture(const Value& value, std::string_view format,
                          const NumberSymbols& symbols) {
  // The text before first and after last is copied as literal: in "##0.##%" last is the final "#",
  // so "%" becomes the suffix. A picture may also begin at its point, as ".00" does.
  const std::size_t first = format.find_first_of("0#.");
  const std::size_t last = format.find_last_of("0#");
  if (first == std::string_view::npos || last == std::string_view::npos || last < first)
    BadFormat(format, "no tiene posiciones de dígito");
  int intPlaces = 0, minInt = 0, decPlaces = 0, minDec = 0;
  bool point = false, grouping = false;
  for (std::size_t i = first; i <= last; ++i) {
    const char c = format[i];
    if (c == '.') {
      if (point) BadFormat(format, "tiene dos puntos decimales");
      point = true;
    } else if (c == ',') {
      if (point) BadFormat(format, "tiene un separador de miles entre los decimales");
      grouping = true;
    } else if (c == '0' || c == '#') {
      if (point) {
        ++decPlaces;
        // Holds the position of the last "0", so a "#" before it is printed too: "0.#0" asks for
        // two decimals.
        if (c == '0') minDec = decPlaces;
      } else {
        ++intPlaces;
        // The first "0" and the placeholders after it set the least digits: "##0" gives 1 and
        // "0,000" gives 4.
        if (c == '0' && minInt == 0)
          minInt = 1;
        else if (minInt > 0)
          ++minInt;
      }
    } else {
      BadFormat(format, "tiene un literal entre las posiciones de dígito");
    }
  }
  Decimal d = ToDecimal(value);
  // Rounding has to come before the parts are taken, because a carry can lengthen the whole part:
  // 9.96 under "0.0" prints as 10.0.
  d.Round(decPlaces);
  std::string whole = d.Integer();
  // Padded before grouping, so the added zeros are grouped too: 7 under "0,000" becomes "0007" and
  // then "0,007".
  if (static_cast<int>(whole.size()) < minInt)
    whole.insert(0, static_cast<std::size_t>(minInt) - whole.size(), '0');
  if (grouping) whole = Grouped(whole, symbols.Thousands);
  // Taken at full length first and then trimmed down to minDec: 12.5 under "0.0##" gives "500" and
  // then "5". If nothing remains, the separator is left out as well.
  std::string fraction = d.Fraction(decPlaces);
  while (static_cast<int>(fraction.size()) > minDec && fraction.back() == '0') fraction.pop_back();
  std::string text(format.substr(0, first));
  text += whole;
  if (!fraction.empty()) text += symbols.Decimal + fraction;
  text += format.substr(last + 1);
  return d.Negative && !d.IsZero() ? "-" + text : text;
}

// A printf-like format (see the header).
std::string FormatPrintf(const Value& value, std::string_view format,
                         const NumberSymbols& symbols) {
  // FormatDisplay has already seen the "%" at position 0.
  std::size_t i = 1;
  const bool left = i < format.size() && format[i] == '-';
  if (left) ++i;
  // Reads digits at i, moves i past them and tells whether there were any. The limit of 255 is
  // tested at each digit, so the number cannot overflow.
  auto number = [&](int& out) {
    bool any = false;
    out = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      out = out * 10 + (format[i++] - '0');
      if (out > 255) BadFormat(format, "tiene un ancho o una precisión mayor que 255");
      any = true;
    }
    return any;
  };
  int width = 0, precision = 0;
  number(width);
  bool hasPrecision = false;
  if (i < format.size() && format[i] == '.') {
    ++i;
    hasPrecision = number(precision);
    if (!hasPrecision) BadFormat(format, "falta la precisión después del punto");
  }
  // Exactly one character must be left, which makes format[i] below a valid read and refuses both
  // "%5" and "%5d kg".
  if (i + 1 != format.size()) BadFormat(format, "no es una sola conversión");
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
  if (!IsNumber(value)) BadFormat(format, "el valor no es un número");
  Decimal d = ToDecimal(value);
  std::string text;
  switch (kind) {
    case 'd': {
      // A fraction is rounded, not cut: 2.5 prints as 3.
      d.Round(0);
      text = d.Integer();
      // At least one digit is asked for because Integer gives "" for 0; with "%.3d", 7 prints as
      // 007.
      if (static_cast<int>(text.size()) < std::max(precision, 1))
        text.insert(0, static_cast<std::size_t>(std::max(precision, 1)) - text.size(), '0');
      break;
    }
    case 'f':
    case 'm': {
      const int decimals = hasPrecision ? precision : 2;
      d.Round(decimals);
      text = d.Integer();
      if (text.empty()) text = "0";
      if (kind == 'm') text = symbols.Currency + Grouped(text, symbols.Thousands);
      if (decimals > 0) text += symbols.Decimal + d.Fraction(decimals);
      break;
    }
    default:
      BadFormat(format, "tiene una conversión distinta de d, f o m");
  }
  // The sign goes in after the currency sign and before the padding, so it stands first and counts
  // in the width: -1234.5 under "%10.0m" is "-$1,235" with three blanks in front. Text longer than
  // the width is not cut.
  if (d.Negative && !d.IsZero()) text.insert(0, "-");
  // The width counts characters, not the bytes of a sign such as "€".
  const std::size_t length = Utf8Length(text);
  if (length < static_cast<std::size_t>(width)) {
    const std::string pad(static_cast<std::size_t>(width) - length, ' ');
    text = left ? text + pad : pad + text;
  }
  return text;
}

const char* const kMonths[] = {"ene", "feb", "mar", "abr", "may", "jun",
                               "jul", "ago", "sep", "oct", "nov", "dic"};

std::string TwoDigits(long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02ld", v);
  return buf;
}

// A date picture (see the header).
std::string FormatDate(DateTime date, std::string_view format) {
  const engine::TDateParts p = engine::DecodeDate(date.Day());
  std::string text;
  std::size_t i = 0;
  while (i < format.size()) {
    // Letters are grouped into runs without regard to case, so "DD/MM/YYYY" works like
    // "dd/mm/yyyy".
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    std::size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == c)
      ++run;
    if (c == 'd' && run <= 2) {
      text += run == 2 ? TwoDigits(p.Day) : std::to_string(p.Day);
    } else if (c == 'm' && run <= 3) {
      text += run == 3 ? kMonths[p.Month - 1]
                       : (run == 2 ? TwoDigits(p.Month) : std::to_string(p.Month));
    } else if (c == 'y' && (run == 2 || run == 4)) {
      const long year = static_cast<long>(p.Year);
      // The year within its century keeps its leading zero: 2005 under "yy" prints as 05.
      text += run == 4 ? std::to_string(year) : TwoDigits(year % 100);
    } else if (c == 'd' || c == 'm' || c == 'y') {
      BadFormat(format, "tiene una parte de fecha desconocida");
    } else {
      // Copied from the format itself, not from the lower-cased c, so literals keep their case.
      // There is no quoting: a d, m or y inside a word is read as a date part.
      text.append(format.substr(i, run));
    }
    i += run;
  }
  return text;
}

// The plain text of a value under an empty format.
std::string PlainText(const Value& value, const NumberSymbols& symbols) {
  switch (value.GetKind()) {
    case Value::Kind::Float:
    case Value::Kind::Currency: {
      std::string text = value.ToString();
      const std::size_t dot = text.find('.');
      if (dot != std::string::npos) text.replace(dot, 1, symbols.Decimal);
      return text;
    }
    case Value::Kind::DateTime: {
      const DateTime t = value.DateTimeValue();
      std::string text = FormatDate(t, "dd/mm/yyyy");
      // A time of exactly midnight is left out, so such a value prints as a date alone.
      if (t.MsOfDay() != 0) text += " " + platform::FormatTime(t);
      return text;
    }
    default:
      return value.ToString();
  }
}

}  // namespace

std::string FormatDisplay(const Value& value, std::string_view format,
                          const NumberSymbols& symbols) {
  if (value.IsNull()) return {};
  if (value.GetKind() == Value::Kind::String) return value.String();
  if (value.GetKind() == Value::Kind::Float && !std::isfinite(value.Float()))
    return std::isnan(value.Float()) ? "NAN" : (value.Float() < 0 ? "-INF" : "INF");
  // Must come before front(), which is undefined on an empty view.
  if (format.empty()) return PlainText(value, symbols);
  // Tested before the date branch, so a date under a "%" format is refused by FormatPrintf as not
  // a number.
  if (format.front() == '%') return FormatPrintf(value, format, symbols);
  if (value.GetKind() == Value::Kind::DateTime) return FormatDate(value.DateTimeValue(), format);
  return FormatPicture(value, format, symbols);
}

}  // namespace platform
