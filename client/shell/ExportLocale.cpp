// Regional settings of the export writers, taken from Qt's locale data, and the date and time
// texts written and read with them.
#include "client/shell/ExportLocale.h"

#include <QLocale>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/shell/ExportTypes.h"

namespace client {

namespace {

// The one slot shared by CurrentExportLocale and ScopedExportLocale; empty means that nothing is
// pinned.
std::optional<ExportLocale>& Pinned() {
  static std::optional<ExportLocale> pinned;
  return pinned;
}

// A Qt date or time pattern in the letters the export formats use.
std::string FromQtPattern(const QString& pattern, bool time) {
  // Minutes become n so that they differ from months, and the time zone is dropped with the blanks
  // before it. For a time, "h:mm:ss AP t" becomes "h:nn:ss ampm".
  std::string out;
  const std::string p = pattern.toStdString();
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\'') {
      // Text in single quotes is literal and is copied without its quotes; an unclosed quote runs
      // to the end of the pattern.
      std::size_t j = p.find('\'', i + 1);
      if (j == std::string::npos) j = p.size();
      out += p.substr(i + 1, j - i - 1);
      i = j;
    } else if (c == 'M') {
      out += 'm';
    } else if (c == 'm' && time) {
      out += 'n';
    } else if (c == 'H') {
      // Both hour letters become h; whether the clock has 12 or 24 hours is then told by the
      // presence of "ampm".
      out += 'h';
    } else if (c == 'A' || c == 'a' || c == 'p' || c == 'P') {
      out += "ampm";
      if (i + 1 < p.size() && (p[i + 1] == 'p' || p[i + 1] == 'P')) ++i;
    } else if (c == 't') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      while (i + 1 < p.size() && p[i + 1] == 't') ++i;
    } else if (c == 'd' && time) {
      continue;
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Finds the separator as the first character that is neither a listed letter nor a blank:
// "mm/dd/yyyy" with "dmy" gives "/". Without one the result is empty.
std::string FirstNonLetters(const std::string& format, const char* letters) {
  for (char c : format)
    if (!std::strchr(letters, std::tolower(static_cast<unsigned char>(c))) && c != ' ')
      return std::string(1, c);
  return "";
}

// The place of symbol, sign and blank in a formatted amount, as the 0-3 and 0-15 codes.
int CurrencyCode(const std::string& text, const std::string& symbol, bool negative) {
  // The text is reduced to a shape and looked up here. For "-$1.00" the sign, the symbol and one
  // "1" for all the digits give "-$1", code 1; the point is ignored. The order must match the
  // pattern tables of ExcelCurrencyFormat.
  static const char* kPositive[] = {"$1", "1$", "$ 1", "1 $"};
  static const char* kNegative[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                    "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                    "$ -1", "1- $", "($ 1)", "(1 $)"};
  std::string shape;
  bool digits = false;
  for (std::size_t i = 0; i < text.size();) {
    // The symbol is tested before single characters, so that one of several bytes is taken as a
    // unit.
    if (!symbol.empty() && text.compare(i, symbol.size(), symbol) == 0) {
      shape += '$';
      i += symbol.size();
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      if (!digits) shape += '1';
      digits = true;
    } else if (c == '-' || c == '(' || c == ')' || c == ' ') {
      shape += static_cast<char>(c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      // The bytes C2 A0 are a no-break space in UTF-8; it counts as a blank, so an amount written
      // with it still matches a table entry.
      shape += ' ';
      ++i;
    }
    ++i;
  }
  const char* const* table = negative ? kNegative : kPositive;
  int count = negative ? 16 : 4;
  for (int k = 0; k < count; ++k)
    if (shape == table[k]) return k;
  // A shape that is not in the table falls back to "-$1" for negative amounts and "$1" for
  // positive ones.
  return negative ? 1 : 0;
}

// Reads at most max digits and leaves i after them. The limit lets formats without separators
// work: "20240305" under "yyyymmdd" splits into 2024, 03 and 05. With callers passing 2 or 4, the
// value cannot overflow.
int Digits(const std::string& s, std::size_t& i, std::size_t max) {
  int v = 0;
  std::size_t n = 0;
  while (i < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  // The message is empty because the readers run inside Convert, which raises the final error with
  // the whole text.
  if (n == 0) throw EExportConvertError("");
  return v;
}

std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

bool StartsWithNoCase(const std::string& s, std::size_t i, const std::string& what) {
  // An empty designator matches nothing, so a locale without AM and PM does not have its times
  // shifted.
  if (what.empty() || i + what.size() > s.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[i + k])) !=
        std::tolower(static_cast<unsigned char>(what[k])))
      return false;
  return true;
}

struct Ymd {
  int Y, M, D;
};

// Counts years from 1 March, which puts the leap day at the end of the year. Day 1 gives z = 306,
// day 306 of year 0, month index 10, and so 1 January of year 1. The divisions need z to be 0 or
// more.
Ymd CivilFromDay(std::int64_t day) {
  // Day 1 is 0001-01-01; shift to days since 0000-03-01.
  std::int64_t z = day + 305;
  // The Gregorian calendar repeats every 400 years, which is 146097 days.
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not spill
  // into the next.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, each five months have 153 days, so this division gives the month index, with
  // March as 0.
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year and so belong to the next calendar year.
  int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return {y, m, d};
}

}  // namespace

ExportLocale ExportLocaleFromQt(const QLocale& q) {
  ExportLocale l;
  l.DecimalSeparator = QString(q.decimalPoint()).toStdString();
  l.ThousandSeparator = QString(q.groupSeparator()).toStdString();
  l.ShortDateFormat = FromQtPattern(q.dateFormat(QLocale::ShortFormat), false);
  l.LongTimeFormat = FromQtPattern(q.timeFormat(QLocale::LongFormat), true);
  // Both separators are read out of the converted formats, so the formats must be set first.
  l.DateSeparator = FirstNonLetters(l.ShortDateFormat, "dmy");
  l.TimeSeparator = FirstNonLetters(l.LongTimeFormat, "hnsampm");
  if (l.TimeSeparator.empty()) l.TimeSeparator = ":";
  if (l.LongTimeFormat.find("ampm") != std::string::npos) {
    l.TimeAMString = q.amText().toStdString();
    l.TimePMString = q.pmText().toStdString();
  } else {
    // The fields start out as "AM" and "PM"; left in place for a 24-hour locale, they would make
    // ExcelTimeFormat add a designator.
    l.TimeAMString.clear();
    l.TimePMString.clear();
  }
  l.CurrencyString = q.currencySymbol().toStdString();
  // Qt formats a sample amount of 1 and of -1, and the position codes are read off the resulting
  // texts.
  l.CurrencyFormat = CurrencyCode(q.toCurrencyString(1.0).toStdString(), l.CurrencyString, false);
  l.NegCurrFormat = CurrencyCode(q.toCurrencyString(-1.0).toStdString(), l.CurrencyString, true);
  QString amount = q.toCurrencyString(1.0);
  // Counts the digits after the last decimal point of the sample, stopping at the first other
  // character: "1,00 €" gives 2. A currency without decimals shows no point and gives 0.
  int dot = amount.lastIndexOf(q.decimalPoint());
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < amount.size() && amount[i].isDigit(); ++i) ++decimals;
  l.CurrencyDecimals = decimals;
  return l;
}

ExportLocale CurrentExportLocale() {
  if (Pinned()) return *Pinned();
  return ExportLocaleFromQt(QLocale());
}

// Saves what was pinned before, possibly nothing, so that nested pins work as long as they end in
// reverse order.
ScopedExportLocale::ScopedExportLocale(const ExportLocale& locale) : previous_(Pinned()) {
  Pinned() = locale;
}

ScopedExportLocale::~ScopedExportLocale() {
  Pinned() = previous_;
}

// Works on runs of the same letter, whose length sets the padding: 5 March 2024 is "5/3/24" under
// "d/m/yy" and "05/03/2024" under "dd/mm/yyyy". Other runs are copied as they stand.
std::string FormatLocaleDate(platform::DateTime d, const ExportLocale& locale) {
  Ymd c = CivilFromDay(d.Day());
  const std::string& f = locale.ShortDateFormat;
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    std::size_t n = 1;
    while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == ch) ++n;
    if (ch == 'd') {
      out += n >= 2 ? Two(c.D) : std::to_string(c.D);
    } else if (ch == 'm') {
      out += n >= 2 ? Two(c.M) : std::to_string(c.M);
    } else if (ch == 'y') {
      char b[16];
      if (n <= 2)
        std::snprintf(b, sizeof b, "%02d", c.Y % 100);
      else
        std::snprintf(b, sizeof b, "%04d", c.Y);
      out += b;
    } else {
      out.append(f, i, n);
    }
    i += n;
  }
  return out;
}

std::string FormatLocaleTime(platform::DateTime t, const ExportLocale& locale) {
  std::int64_t ms = t.MsOfDay();
  int h = static_cast<int>(ms / 3600000), n = static_cast<int>(ms / 60000 % 60),
      s = static_cast<int>(ms / 1000 % 60);
  const std::string& f = locale.LongTimeFormat;
  // Without both designators the hour stays on the 24-hour clock, because morning and evening
  // could not be told apart.
  bool twelve = f.find("ampm") != std::string::npos && !locale.TimeAMString.empty() &&
                !locale.TimePMString.empty();
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    // Must come before the run logic, which would take the letters m of "ampm" for minutes.
    if (f.compare(i, 4, "ampm") == 0) {
      out += twelve ? (h < 12 ? locale.TimeAMString : locale.TimePMString) : "";
      i += 4;
      continue;
    }
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    std::size_t k = 1;
    while (i + k < f.size() && std::tolower(static_cast<unsigned char>(f[i + k])) == ch) ++k;
    int v = -1;
    // Hours 0 and 12 both show as 12, and 13 shows as 1: 13:05:09 under "hh:nn:ss ampm" gives
    // "01:05:09 PM".
    if (ch == 'h') v = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
    if (ch == 'n' || ch == 'm') v = n;
    if (ch == 's') v = s;
    if (v >= 0)
      out += k >= 2 ? Two(v) : std::to_string(v);
    else
      out.append(f, i, k);
    i += k;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string FormatLocaleDateTime(platform::DateTime t, const ExportLocale& locale) {
  // Midnight is written as the date alone, and ParseLocaleDateTime reads a date alone back as
  // midnight.
  if (t.MsOfDay() == 0) return FormatLocaleDate(t, locale);
  return FormatLocaleDate(t, locale) + " " + FormatLocaleTime(t, locale);
}

namespace {

// Reads a date at i; leaves i after it.
platform::DateTime ReadDate(const std::string& s, std::size_t& i, const ExportLocale& locale) {
  // The format drives the reading: digits are taken for d, m and y, and other characters must
  // match exactly. The -1 values reveal a part that the format does not contain.
  int y = -1, m = -1, d = -1;
  bool shortYear = false;
  const std::string& f = locale.ShortDateFormat;
  for (std::size_t k = 0; k < f.size();) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(f[k])));
    std::size_t n = 1;
    while (k + n < f.size() && std::tolower(static_cast<unsigned char>(f[k + n])) == ch) ++n;
    if (ch == 'd') {
      d = Digits(s, i, 2);
    } else if (ch == 'm') {
      m = Digits(s, i, 2);
    } else if (ch == 'y') {
      std::size_t start = i;
      y = Digits(s, i, n <= 2 ? 2 : 4);
      // Goes by the digits found, not by the format, so "24" under "yyyy" also counts as a short
      // year.
      shortYear = i - start <= 2;
    } else {
      for (std::size_t c = 0; c < n; ++c) {
        if (i >= s.size() || s[i] != f[k + c]) throw EExportConvertError("");
        ++i;
      }
    }
    k += n;
  }
  if (y < 0 || m < 0 || d < 0) throw EExportConvertError("");
  // Two-digit years from 0 to 49 fall in the 2000s and from 50 to 99 in the 1900s: 49 is 2049, 50
  // is 1950.
  if (shortYear) y += y < 50 ? 2000 : 1900;
  return platform::DateTime::FromDate(y, m, d);
}

// Hours and minutes are required, seconds and designator optional. The result is in milliseconds:
// "1:05 PM" becomes 13:05, or 47100000.
std::int64_t ReadTime(const std::string& s, std::size_t& i, const ExportLocale& locale) {
  int h = Digits(s, i, 2), n = 0, sec = 0;
  const std::string& sep = locale.TimeSeparator;
  auto separator = [&]() {
    if (s.compare(i, sep.size(), sep) == 0) {
      i += sep.size();
      return true;
    }
    return false;
  };
  if (!separator()) throw EExportConvertError("");
  n = Digits(s, i, 2);
  if (separator()) sec = Digits(s, i, 2);
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size()) {
    if (StartsWithNoCase(s, i, locale.TimeAMString)) {
      // 12 AM is hour 0, while 12 PM stays 12 and earlier PM hours gain 12. The range check comes
      // after this step, so it sees the final hour.
      if (h == 12) h = 0;
      i += locale.TimeAMString.size();
    } else if (StartsWithNoCase(s, i, locale.TimePMString)) {
      if (h < 12) h += 12;
      i += locale.TimePMString.size();
    }
  }
  if (h > 23 || n > 59 || sec > 59) throw EExportConvertError("");
  return ((h * 60 + n) * 60 + sec) * 1000LL;
}

// `what` names the value expected, with its article: "una fecha válida".
template <typename Fn>
platform::DateTime Convert(const std::string& text, const char* what, Fn fn) {
  std::string s = text;
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  try {
    std::size_t i = 0;
    platform::DateTime r = fn(s, i);
    while (i < s.size() && s[i] == ' ') ++i;
    // Anything left over after the value means that the text did not convert; it then reaches the
    // same throw as a reader's error.
    if (i == s.size()) return r;
  } catch (const std::exception&) {
  }
  throw EExportConvertError("'" + text + "' no es " + what + ".");
}

}  // namespace

platform::DateTime ParseLocaleDate(const std::string& text, const ExportLocale& locale) {
  return Convert(text, "una fecha válida",
                 [&](const std::string& s, std::size_t& i) { return ReadDate(s, i, locale); });
}

platform::DateTime ParseLocaleTime(const std::string& text, const ExportLocale& locale) {
  return Convert(text, "una hora válida", [&](const std::string& s, std::size_t& i) {
    return platform::DateTime{ReadTime(s, i, locale)};
  });
}

platform::DateTime ParseLocaleDateTime(const std::string& text, const ExportLocale& locale) {
  return Convert(text, "una fecha y hora válida", [&](const std::string& s, std::size_t& i) {
    platform::DateTime d = ReadDate(s, i, locale);
    while (i < s.size() && s[i] == ' ') ++i;
    // Reads a time only if something follows the date, and adds it to the date's midnight.
    if (i < s.size()) d.Ms += ReadTime(s, i, locale);
    return d;
  });
}

}  // namespace client
