// Formatter of footer patterns (see the header for the accepted specifiers).
#include "client/shell/FooterFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "client/shell/ExportTypes.h"

namespace client {

namespace {

// Expands a footer pattern with one number by reading the pattern itself and building the text
// piece by piece. FormatFooter walks the pattern, parses each specifier and hands the value to the
// helper for its type. The helpers first print the number with '.' as its decimal point, then
// reshape exponent, grouping or currency, and the locale's separators go in last. Any pattern that
// cannot be used ends here, in an exception that quotes the whole pattern.
[[noreturn]] void Invalid(const std::string& pattern) {
  throw EExportConvertError("El formato '" + pattern +
                            "' no es válido o no corresponde a un número con decimales.");
}

// The whole text, however long the precision makes it.
std::string Printf(const char* fmt, int prec, double v) {
  // With a null buffer, snprintf only returns the length needed, without the terminator; the
  // second call then writes into a string of exactly that size.
  const int size = std::snprintf(nullptr, 0, fmt, prec, v);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, fmt, prec, v);
  return text;
}

std::string LocalDecimal(std::string s, const ExportLocale& l) {
  std::size_t p = s.find('.');
  if (p != std::string::npos) s.replace(p, 1, l.DecimalSeparator);
  return s;
}

// The minus sign is taken off first, or it would count as a digit and "-123" would become "-,123".
// A separator goes wherever a multiple of three digits remains: "1234567.50" gives "1,234,567.50".
std::string Grouped(std::string fixed, const ExportLocale& l) {
  bool neg = !fixed.empty() && fixed[0] == '-';
  if (neg) fixed.erase(0, 1);
  std::size_t dot = fixed.find('.');
  std::string intPart = fixed.substr(0, dot),
              rest = dot == std::string::npos ? "" : fixed.substr(dot);
  std::string out;
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    if (i > 0 && (intPart.size() - i) % 3 == 0) out += l.ThousandSeparator;
    out += intPart[i];
  }
  // Only the fraction goes through LocalDecimal, because a thousands separator may itself be '.'.
  return (neg ? "-" : "") + out + LocalDecimal(rest, l);
}

// Scientific form with a signed exponent of at least three digits.
std::string Scientific(double v, int prec) {
  // %E counts decimals, not significant digits, hence one less: 12345.678 with prec 3 prints
  // "1.23E+04" and leaves as "1.23E+004".
  std::string s = Printf("%.*E", std::max(0, prec - 1), v);
  std::size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  char sign = exp[0];
  std::string digits = exp.substr(1);
  while (digits.size() < 3) digits.insert(0, "0");
  return mant + "E" + sign + digits;
}

std::string General(double v, int prec) {
  // Zero has no logarithm, so it must leave before log10.
  if (v == 0) return "0";
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  if (exponent >= prec || exponent < -5) {
    std::string s = Scientific(v, prec);
    std::size_t e = s.find('E');
    std::string mant = s.substr(0, e);
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    // Skips the 'E' and its sign, then drops leading zeros down to two digits: 1e15 with prec 15
    // ends as "1E+15".
    std::string exp = s.substr(e + 2);
    while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
    return mant + "E" + s[e + 1] + exp;
  }
  return Printf("%.*G", prec, v);
}

std::string Money(double v, int prec, const ExportLocale& l) {
  std::string amount = Grouped(Printf("%.*f", prec, std::fabs(v)), l);
  const std::string& s = l.CurrencyString;
  // A negative amount that rounds to zero takes the positive layout: -0.004 with two decimals
  // gives "0.00", which holds nothing but zeros and separators.
  if (v >= 0 || amount.find_first_not_of("0.,") == std::string::npos) {
    switch (l.CurrencyFormat) {
      case 1:
        return amount + s;
      case 2:
        return s + " " + amount;
      case 3:
        return amount + " " + s;
      default:
        return s + amount;
    }
  }
  switch (l.NegCurrFormat) {
    case 0:
      return "(" + s + amount + ")";
    case 2:
      return s + "-" + amount;
    case 3:
      return s + amount + "-";
    case 4:
      return "(" + amount + s + ")";
    case 5:
      return "-" + amount + s;
    case 6:
      return amount + "-" + s;
    case 7:
      return amount + s + "-";
    case 8:
      return "-" + amount + " " + s;
    case 9:
      return "-" + s + " " + amount;
    case 10:
      return amount + " " + s + "-";
    case 11:
      return s + " " + amount + "-";
    case 12:
      return s + " -" + amount;
    case 13:
      return amount + "- " + s;
    case 14:
      return "(" + s + " " + amount + ")";
    case 15:
      return "(" + amount + " " + s + ")";
    default:
      return "-" + s + amount;
  }
}

}  // namespace

std::string FormatFooter(const std::string& pattern, double value, const ExportLocale& locale) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= pattern.size()) Invalid(pattern);
    if (pattern[i] == '%') {
      out += '%';
      continue;
    }
    auto number = [&](int& v) {
      bool any = false;
      v = 0;
      while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) {
        // Tested before each further digit, so "1234" passes and "12345" is refused, long before
        // the int could overflow.
        if (v > 1000) Invalid(pattern);
        v = v * 10 + (pattern[i++] - '0');
        any = true;
      }
      return any;
    };
    int index = -1, width = 0, prec = -1;
    std::size_t start = i;
    // Leading digits are an index only when ':' follows. In "%8.1f" the 8 is followed by '.', so
    // the position goes back and the 8 is read again as the width.
    if (number(index) && i < pattern.size() && pattern[i] == ':') {
      if (index != 0) Invalid(pattern);
      ++i;
      // An explicit "0:" allows the argument to be used again: "%0:f %0:n" is accepted, "%f %f" is
      // not.
      used = false;
    } else {
      i = start;
    }
    bool left = false;
    if (i < pattern.size() && pattern[i] == '-') {
      left = true;
      ++i;
    }
    number(width);
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      if (!number(prec)) prec = 0;
    }
    if (i >= pattern.size() || used) Invalid(pattern);
    std::string piece;
    switch (std::tolower(static_cast<unsigned char>(pattern[i]))) {
      case 'f':
        piece = LocalDecimal(Printf("%.*f", prec < 0 ? 2 : prec, value), locale);
        break;
      case 'n':
        piece = Grouped(Printf("%.*f", prec < 0 ? 2 : prec, value), locale);
        break;
      case 'e':
        piece = LocalDecimal(Scientific(value, prec < 0 ? 15 : std::max(1, prec)), locale);
        break;
      case 'g':
        piece = LocalDecimal(General(value, prec < 0 ? 15 : std::max(1, prec)), locale);
        break;
      case 'm':
        piece = Money(value, prec < 0 ? locale.CurrencyDecimals : prec, locale);
        break;
      default:
        Invalid(pattern);
    }
    used = true;
    // The width is a minimum: a longer piece is never cut.
    if (static_cast<int>(piece.size()) < width) {
      std::string pad(static_cast<std::size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

}  // namespace client
