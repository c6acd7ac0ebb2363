// Shared conversions of the export writers.
#include "client/shell/ExportConversions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/base/Charset.h"

namespace client {

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, so a byte that fails this test starts a
// character. CharCount and LeftChars both rest on it.
bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Cuts blanks and control bytes at both ends. The unsigned casts matter: with a signed char, the
// bytes of a UTF-8 letter would be negative, compare as below the blank and be cut too.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Succeeds only when the whole string is consumed, so "12abc" and the empty string fail. It reads
// point notation regardless of the process locale, which is why callers run DotDecimal first.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::size_t CharCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

// Stops at the first byte of character n + 1, not right after the first byte of character n, so
// the continuation bytes of the last kept character are copied too. A text with n characters or
// fewer comes back whole.
std::string LeftChars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string RemoveControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

std::string ConvertControls(std::string_view text, std::string_view tabText,
                            std::string_view lineBreak) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 32)
      out += c;
    else if (c == '\t')
      out += tabText;
    else if (c == '\n')
      out += lineBreak;
  }
  return out;
}

std::string FitText(std::string_view text, int width, bool rightAlignNumbers,
                    const std::string& truncateSymbol, const ExportLocale& locale) {
  std::string t = RemoveControlChars(text);
  // A negative width counts as 0; cast directly to an unsigned type it would become a huge width.
  std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  std::size_t len = CharCount(t), sym = CharCount(truncateSymbol);
  // The symbol takes its place out of the width: with width 10 and "..." the first 7 characters
  // are kept and the result is again 10 long. A symbol as wide as the field would leave no room
  // for text, so the next line cuts without it.
  if (len > w && sym < w) return LeftChars(t, w - sym) + truncateSymbol;
  if (len > w) return LeftChars(t, w);
  // Both cases with len > w have returned by now, so the unsigned subtraction cannot wrap around.
  std::string pad(w - len, ' ');
  if (rightAlignNumbers && IsNumber(t, locale)) return pad + t;
  return t + pad;
}

// Replaces one separator only. With a comma as separator "1,5" becomes "1.5", while "1,2,3"
// becomes "1.2,3", which ParseDouble then refuses.
std::string DotDecimal(std::string_view text, const ExportLocale& locale) {
  std::string t(text);
  if (locale.DecimalSeparator != "." && !locale.DecimalSeparator.empty()) {
    std::size_t p = t.find(locale.DecimalSeparator);
    if (p != std::string::npos) t.replace(p, locale.DecimalSeparator.size(), ".");
  }
  return t;
}

bool IsNumber(std::string_view text, const ExportLocale& locale) {
  double v;
  std::string t = DotDecimal(text, locale);
  // Only plain decimal notation: no "inf", "nan" or hexadecimal forms.
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
        c != 'e' && c != 'E')
      return false;
  if (!ParseDouble(t, v)) return false;
  // Looks at the original text, because in t the locale's separator has already turned into a
  // point. With a decimal comma, "1.5" parses as a number but is refused here.
  return locale.DecimalSeparator == "." || text.find('.') == std::string_view::npos;
}

// The result keeps the locale's decimal separator; only grouping is removed. With "," for
// thousands and "." for decimals, "1,234.50" becomes "1234.50", while "$5" falls back to value
// because its first character is neither a minus, a digit nor the separator.
std::string NormalizeNumber(std::string_view displayText, std::string_view value,
                            const ExportLocale& locale) {
  std::string t = Trim(displayText);
  if (t.empty()) return std::string(value);
  // An empty separator would match at each position without advancing i, and the loop below would
  // never end.
  if (!locale.ThousandSeparator.empty()) {
    std::string cleaned;
    for (std::size_t i = 0; i < t.size();) {
      if (t.compare(i, locale.ThousandSeparator.size(), locale.ThousandSeparator) == 0) {
        i += locale.ThousandSeparator.size();
      } else {
        cleaned += t[i++];
      }
    }
    t = cleaned;
  }
  const std::string& dec = locale.DecimalSeparator;
  std::size_t i = 0;
  // The test for an empty separator has the same purpose here: the scan below must advance on a
  // match.
  auto isDec = [&](std::size_t at) { return !dec.empty() && t.compare(at, dec.size(), dec) == 0; };
  // A text made up of thousands separators alone is empty by now, and t[0] is read next.
  if (t.empty()) return std::string(value);
  if (t[0] == '-' || std::isdigit(static_cast<unsigned char>(t[0])))
    i = 1;
  else if (isDec(0))
    i = dec.size();
  else
    return std::string(value);
  while (i < t.size()) {
    if (std::isdigit(static_cast<unsigned char>(t[i])))
      ++i;
    else if (isDec(i))
      i += dec.size();
    else
      return std::string(value);
  }
  return t;
}

double TextToNumber(std::string_view text, const ExportLocale& locale) {
  double v;
  std::string t = Trim(DotDecimal(text, locale));
  // std::from_chars also reads "inf" and "nan", hence the finiteness test. Thousands separators
  // are not removed on this path, so "1,234" with a decimal point raises the error, which quotes
  // the text as it was passed in.
  if (!ParseDouble(t, v) || !std::isfinite(v))
    throw EExportConvertError("'" + std::string(text) + "' no es un número válido.");
  return v;
}

// Keeps the letters d, m and y in lower case plus the characters of the date separator, and drops
// the rest: "d. m. yyyy" with separator "." gives "d.m.yyyy".
std::string ExcelDateFormat(const ExportLocale& locale) {
  std::string out;
  for (char c : locale.ShortDateFormat) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'm' || l == 'd' || l == 'y')
      out += l;
    else if (locale.DateSeparator.find(c) != std::string::npos)
      out += c;
  }
  return out;
}

std::string ExcelTimeFormat(const ExportLocale& locale, TExportOptions options) {
  std::string f = "h:mm";
  if (options.Has(ExportOption::TimeDisplaySeconds)) f += ":ss";
  // A locale whose designators are blank gets the 24-hour form even without Time24HourFormat. The
  // backslash makes the blank before AM/PM a literal in the format.
  if (!options.Has(ExportOption::Time24HourFormat) && !Trim(locale.TimeAMString).empty() &&
      !Trim(locale.TimePMString).empty())
    f += "\\ AM/PM";
  return f;
}

std::string ExcelDateTimeFormat(const ExportLocale& locale, TExportOptions options) {
  return ExcelDateFormat(locale) + " " + ExcelTimeFormat(locale, options);
}

std::string ExcelCurrencyFormat(const ExportLocale& locale) {
  // "S" stands for the currency symbol, "Z" for the zeros of the decimals.
  static const char* kPositive[] = {"\"S\"#,##0.Z", "#,##0.Z\"S\"", "\"S \"#,##0.Z",
                                    "#,##0.Z\" S\""};
  // The position in each table is the code that CurrencyCode in ExportLocale.cpp returns, so the
  // two pairs of tables must keep the same order.
  static const char* kNegative[] = {
      "\\(\"S\"#,##0.Z\\)", "\"-S\"#,##0.Z",   "\"S-\"#,##0.Z",       "\"S\"#,##0.Z\\-",
      "\\(#,##0.Z\"S\"\\)", "\\-#,##0.Z\"S\"", "#,##0.Z\"-S\"",       "#,##0.Z\"S-\"",
      "\\-#,##0.Z\" S\"",   "\"-S \"#,##0.Z",  "#,##0.Z\" S-\"",      "\"S \"#,##0.Z\\-",
      "\"S -\"#,##0.Z",     "#,##0.Z\"- S\"",  "\\(\"S \"#,##0.Z\\)", "\\(#,##0.Z\" S\"\\)"};
  std::string zeros(static_cast<std::size_t>(std::max(0, locale.CurrencyDecimals)), '0');
  // Replaces each S and Z of the pattern, so neither letter can be used in a pattern for anything
  // else.
  auto fill = [&](const char* pattern) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
      if (*p == 'S')
        out += locale.CurrencyString;
      else if (*p == 'Z')
        out += zeros;
      else
        out += *p;
    }
    return out;
  };
  // A code outside the table gives an empty section instead of reading past the array.
  std::string p = locale.CurrencyFormat >= 0 && locale.CurrencyFormat <= 3
                      ? fill(kPositive[locale.CurrencyFormat])
                      : "";
  std::string n = locale.NegCurrFormat >= 0 && locale.NegCurrFormat <= 15
                      ? fill(kNegative[locale.NegCurrFormat])
                      : "";
  // The "_)" leaves a gap as wide as a closing bracket, so positive amounts line up with bracketed
  // negative ones. With "$", two decimals and both codes 0 the result is
  // "$"#,##0.00_);[Red]\("$"#,##0.00\).
  return p + "_);[Red]" + n;
}

// Noon on 1900-01-01 gives 2.5: two whole days after 1899-12-30 plus half a day.
double DateSerial(platform::DateTime t) {
  static const std::int64_t kDay0 = platform::DateTime::FromDate(1899, 12, 30).Day();
  return static_cast<double>(t.Day() - kDay0) +
         static_cast<double>(t.MsOfDay()) / platform::DateTime::kMsPerDay;
}

namespace {

// Keeps digits, blanks and the strings in extra, tried in list order at each position. With "/" in
// extra, "lun 05/03/2024" becomes " 05/03/2024"; the date reader strips the leading blank. Empty
// entries are skipped because they would match without moving i.
std::string KeepOnly(std::string_view text, const std::vector<std::string>& extra) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c) || c == ' ') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    bool kept = false;
    for (const std::string& e : extra)
      if (!e.empty() && text.compare(i, e.size(), e) == 0) {
        out += e;
        i += e.size();
        kept = true;
        break;
      }
    if (!kept) ++i;
  }
  return out;
}

}  // namespace

platform::DateTime TextToDate(std::string_view text, const ExportLocale& locale) {
  return ParseLocaleDate(KeepOnly(text, {locale.DateSeparator}), locale);
}

platform::DateTime TextToDateTime(std::string_view text, const ExportLocale& locale) {
  return ParseLocaleDateTime(KeepOnly(text, {locale.DateSeparator, locale.TimeSeparator,
                                             locale.TimeAMString, locale.TimePMString}),
                             locale);
}

// Formats date and time separately, since FormatLocaleDateTime leaves out the time at midnight.
std::string TimeStampText(const ExportLocale& locale) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0.
  platform::DateTime t = platform::DateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                                       tm.tm_hour, tm.tm_min, tm.tm_sec);
  return "Creado: " + FormatLocaleDate(t, locale) + " " + FormatLocaleTime(t, locale);
}

std::string Dashes(int count) {
  // A negative count gives an empty string; cast to an unsigned size it would ask for an enormous
  // one.
  return std::string(static_cast<std::size_t>(std::max(0, count)), '-');
}

std::string InsertBefore(std::string_view text, char a, char b) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == a) out += b;
    out += c;
  }
  return out;
}

std::string DoubleQuotes(std::string_view text) {
  return InsertBefore(text, '"', '"');
}

std::string ToWin1252(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  // ASCII bytes are the same in UTF-8 and Windows-1252, so such a text needs no conversion.
  if (ascii) return std::string(text);
  std::optional<std::string> bytes = engine::Utf8ToWin1252(text);
  if (!bytes)
    throw EExportLimitError("El texto \"" + std::string(text) +
                            "\" contiene caracteres que este formato de archivo no admite "
                            "(Windows-1252).");
  return *bytes;
}

}  // namespace client
