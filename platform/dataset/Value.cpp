// Conversions, ordering and value texts of the dataset layer's values.
#include "platform/dataset/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/base/DateUtils.h"
#include "platform/dataset/DatabaseError.h"

namespace platform {

namespace {

// Converts values between kinds, orders them, and reads and writes their texts. The conversion
// methods switch on the stored kind: NULL gives zero, false or an empty result, and what cannot be
// converted ends in ConversionError or KindError, which both throw EDatabaseError. Currency is a
// count of ten-thousandths and DateTime a count of milliseconds, so splitting them into parts
// stays in integers. CompareValues builds on these conversions, and ParseDateTime takes the same
// layouts that FormatDate, FormatTime and FormatDateTime write.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// `what` names the value expected, with its article: "un número entero válido".
[[noreturn]] void ConversionError(const std::string& text, const char* what) {
  throw EDatabaseError("'" + text + "' no es " + what + ".");
}

const char* KindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Null:
      return "Null";
    case Value::Kind::Boolean:
      return "Boolean";
    case Value::Kind::Integer:
      return "Integer";
    case Value::Kind::Float:
      return "Double";
    case Value::Kind::Currency:
      return "Currency";
    case Value::Kind::DateTime:
      return "Date";
    case Value::Kind::String:
      return "String";
  }
  return "Unknown";
}

[[noreturn]] void KindError(Value::Kind from, const char* to) {
  throw EDatabaseError(std::string("No se puede convertir un valor de tipo (") + KindName(from) +
                       ") al tipo (" + to + ").");
}

bool ParseInt64(std::string_view s, std::int64_t& out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // from_chars takes no leading '+', hence the step above. It reports overflow through ec and
  // stops at the first foreign character, so "12a" fails on p.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Reads exactly n digits at pos.
bool Digits(std::string_view s, std::size_t& pos, std::size_t minCount, std::size_t maxCount,
            int& out) {
  // pos moves past the digits read even when the result is false. Reading stops at maxCount, so a
  // further digit is left for the caller to meet.
  std::size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < maxCount && s[pos] >= '0' && s[pos] <= '9') {
    out = out * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos - start >= minCount;
}

std::string UpperForCompare(std::string_view text) {
  if (auto bytes = engine::Utf8ToWin1252(text)) return engine::UpperText(*bytes);
  return engine::UpperText(text);
}

int Sign(auto a, auto b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// The limit of 9.2e14 keeps the scaled count, at most 9.2e18, within 64 bits.
Currency Currency::FromDouble(double value) {
  // Rounds the shortest decimal text of the double, so that a value written as 0.00005 is a
  // half and goes to the even 0, whatever binary fraction stands for it.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e14)
    throw EDatabaseError("'" + FormatFloat(value) + "' no es un importe válido.");
  // Most amounts are whole ten-thousandths: below 2^33 a double is finer than 1/10000, so the
  // one count of ten-thousandths that gives the double back is its shortest text's.
  if (std::fabs(value) < 8589934592.0) {
    // 12.34 scales to 123400, which divides back to 12.34 and is taken; 0.00005 rounds to 0, which
    // does not, and goes on to the text.
    const double scaled = std::nearbyint(value * 10000.0);
    if (scaled / 10000.0 == value) return Currency{static_cast<std::int64_t>(scaled)};
  }
  // The fixed form of the smallest doubles runs to more than 300 characters. The sign is left out
  // and restored at the end, so halves round alike on both sides of zero.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  std::int64_t units = 0;
  for (char c : whole) units = units * 10 + (c - '0');
  for (std::size_t i = 0; i < 4; ++i) units = units * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  if (frac.size() > 4) {
    std::string_view rest = frac.substr(4);
    // rest is what lies beyond the fourth decimal. 0.00015 has units 1 and rest "5", an exact half
    // on an odd count, so it becomes 2; 0.000051 has units 0 and rest "51", beyond the half, so it
    // becomes 1.
    bool beyondHalf = rest.find_first_not_of('0', 1) != std::string_view::npos;
    if (rest[0] > '5' || (rest[0] == '5' && (beyondHalf || (units & 1)))) ++units;
  }
  return Currency{value < 0 ? -units : units};
}

DateTime DateTime::FromDate(int year, int month, int day) {
  auto d = engine::EncodeDate(year, month, day);
  if (!d) throw EDatabaseError("Los valores dados no forman una fecha válida.");
  return FromDay(*d);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
  auto t = engine::EncodeTime(hour, minute, second, millisecond);
  if (!t) throw EDatabaseError("Los valores dados no forman una hora válida.");
  return DateTime{FromDate(year, month, day).Ms + *t};
}

std::int64_t DateTime::Day() const {
  // Division truncates toward zero, so a negative remainder needs one day less: Ms = -1 is day -1,
  // and MsOfDay then gives kMsPerDay - 1.
  std::int64_t d = Ms / kMsPerDay;
  if (Ms % kMsPerDay < 0) --d;
  return d;
}

std::int64_t DateTime::MsOfDay() const {
  return Ms - Day() * kMsPerDay;
}

std::string Value::ToString() && {
  if (GetKind() == Kind::String) return std::move(std::get<std::string>(data_));
  return std::as_const(*this).ToString();
}

std::string Value::ToString() const& {
  switch (GetKind()) {
    case Kind::Null:
      return {};
    case Kind::Boolean:
      return Boolean() ? "True" : "False";
    case Kind::Integer:
      return std::to_string(Integer());
    case Kind::Float:
      return FormatFloat(Float());
    case Kind::Currency:
      return FormatCurrency(CurrencyValue());
    case Kind::DateTime: {
      DateTime t = DateTimeValue();
      // Day 0 stands for a bare time, so it is tested first: day 0 at midnight prints "00:00:00",
      // not a date.
      if (t.Day() == 0) return FormatTime(t);
      if (t.MsOfDay() == 0) return FormatDate(t);
      return FormatDateTime(t);
    }
    case Kind::String:
      return String();
  }
  return {};
}

std::int64_t Value::ToInt64() const {
  switch (GetKind()) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
      return Boolean() ? 1 : 0;
    case Kind::Integer:
      return Integer();
    case Kind::Float: {
      double r = std::nearbyint(Float());
      // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
      // limits also keep the cast within 64 bits.
      if (!(r >= -9.2e18 && r <= 9.2e18)) KindError(Kind::Float, "Int64");
      return static_cast<std::int64_t>(r);
    }
    case Kind::Currency: {
      // Half to even, as the float rounding above.
      std::int64_t u = CurrencyValue().Units, q = u / 10000, r = u % 10000;
      // r has the sign of u, hence the two tests: -25000 gives q -2 and r -5000, and stays -2;
      // -35000 goes from -3 to -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case Kind::DateTime:
      KindError(Kind::DateTime, "Int64");
    case Kind::String: {
      std::int64_t v = 0;
      if (!ParseInt64(String(), v)) ConversionError(String(), "un número entero válido");
      return v;
    }
  }
  return 0;
}

double Value::ToDouble() const {
  switch (GetKind()) {
    case Kind::Null:
      return 0.0;
    case Kind::Boolean:
      return Boolean() ? 1.0 : 0.0;
    case Kind::Integer:
      return static_cast<double>(Integer());
    case Kind::Float:
      return Float();
    case Kind::Currency:
      return CurrencyValue().ToDouble();
    case Kind::DateTime:
      return static_cast<double>(DateTimeValue().Ms);
    case Kind::String: {
      double v = 0;
      if (!ParseDouble(String(), v)) ConversionError(String(), "un número válido");
      return v;
    }
  }
  return 0.0;
}

Currency Value::ToCurrency() const {
  switch (GetKind()) {
    case Kind::Null:
      return {};
    case Kind::Currency:
      return CurrencyValue();
    case Kind::Integer:
      // Checked before multiplying, because signed overflow is undefined: the largest integer
      // accepted is 922337203685477.
      if (Integer() > std::numeric_limits<std::int64_t>::max() / 10000 ||
          Integer() < std::numeric_limits<std::int64_t>::min() / 10000)
        KindError(Kind::Integer, "Currency");
      return Currency{Integer() * 10000};
    case Kind::DateTime:
      KindError(Kind::DateTime, "Currency");
    default:
      // Boolean, float and text arrive here, so the text "0.12345" is rounded as a double and
      // gives 0.1234.
      return Currency::FromDouble(ToDouble());
  }
}

DateTime Value::ToDateTime() const {
  switch (GetKind()) {
    case Kind::Null:
      return {};
    case Kind::DateTime:
      return DateTimeValue();
    case Kind::String:
      return ParseDateTime(String());
    default:
      KindError(GetKind(), "Date");
  }
}

bool Value::ToBool() const {
  switch (GetKind()) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return Boolean();
    case Kind::Integer:
      return Integer() != 0;
    case Kind::Float:
      return Float() != 0.0;
    case Kind::Currency:
      return CurrencyValue().Units != 0;
    case Kind::DateTime:
      KindError(Kind::DateTime, "Boolean");
    case Kind::String: {
      std::string u = UpperForCompare(Trim(String()));
      // Only these words count, in either case and with blanks around them: the text "2" raises,
      // although the integer 2 is true.
      if (u == "TRUE" || u == "T" || u == "1" || u == "YES" || u == "Y") return true;
      if (u == "FALSE" || u == "F" || u == "0" || u == "NO" || u == "N") return false;
      ConversionError(String(), "un valor lógico válido");
    }
  }
  return false;
}

int CompareValues(const Value& a, const Value& b, bool caseInsensitive) {
  using K = Value::Kind;
  K ka = a.GetKind(), kb = b.GetKind();
  // NULL sorts before every other value, and two NULLs are equal.
  if (ka == K::Null || kb == K::Null) return Sign(ka != K::Null, kb != K::Null);
  auto numeric = [](K k) {
    return k == K::Boolean || k == K::Integer || k == K::Float || k == K::Currency;
  };
  if (numeric(ka) && numeric(kb)) {
    // Two integers or two currencies are compared in 64 bits, since a double cannot tell all
    // neighbours apart beyond 2^53; mixed numeric kinds accept that loss.
    if (ka == K::Integer && kb == K::Integer) return Sign(a.Integer(), b.Integer());
    if (ka == K::Currency && kb == K::Currency)
      return Sign(a.CurrencyValue().Units, b.CurrencyValue().Units);
    return Sign(a.ToDouble(), b.ToDouble());
  }
  if (ka == K::DateTime && kb == K::DateTime)
    return Sign(a.DateTimeValue().Ms, b.DateTimeValue().Ms);
  // What is left compares as text, byte by byte: the integer 10 against the string "9" gives -1,
  // as "1" precedes "9".
  std::string sa = a.ToString(), sb = b.ToString();
  if (caseInsensitive) {
    sa = UpperForCompare(sa);
    sb = UpperForCompare(sb);
  }
  int c = sa.compare(sb);
  return Sign(c, 0);
}

bool TextStartsWith(std::string_view text, std::string_view prefix, bool caseInsensitive) {
  if (!caseInsensitive) return text.substr(0, prefix.size()) == prefix;
  // Both are converted whole before the cut, since the prefix's length in bytes can change with
  // the encoding. A text shorter than the prefix does not match.
  std::string t = UpperForCompare(text), p = UpperForCompare(prefix);
  return t.compare(0, p.size(), p) == 0;
}

std::string FormatDate(DateTime d) {
  engine::TDateParts p = engine::DecodeDate(d.Day());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(p.Year), p.Month,
                p.Day);
  return buf;
}

std::string FormatTime(DateTime t) {
  std::int64_t ms = t.MsOfDay();
  char buf[32];
  int h = static_cast<int>(ms / 3'600'000), m = static_cast<int>(ms / 60'000 % 60),
      s = static_cast<int>(ms / 1000 % 60), z = static_cast<int>(ms % 1000);
  // 45296007 ms gives 12:34:56.007; three digits are needed because ParseDateTime reads ".7" as
  // 700 ms.
  if (z != 0)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, m, s, z);
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  return buf;
}

std::string FormatDateTime(DateTime t) {
  return FormatDate(t) + " " + FormatTime(t);
}

std::string FormatFloat(double v) {
  char buf[64];
  // Fifteen significant digits hide binary residue, 0.1 + 0.2 printing as "0.3", but a double may
  // not read back exactly from this text.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string FormatCurrency(Currency c) {
  std::int64_t u = c.Units;
  bool negative = u < 0;
  // Work on the magnitude without overflowing at the smallest value.
  unsigned long long m =
      negative ? 0ULL - static_cast<unsigned long long>(u) : static_cast<unsigned long long>(u);
  std::string text = std::to_string(m / 10000);
  // -12500 units leave frac 2500 and give "-1.25"; the padding keeps 500 units at "0.05" rather
  // than "0.5". frac is not zero here, so the stripping loop ends before the text runs out.
  if (unsigned frac = static_cast<unsigned>(m % 10000)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return negative ? "-" + text : text;
}

DateTime ParseDateTime(std::string_view text) {
  std::string_view s = Trim(text);
  std::size_t pos = 0;
  std::int64_t day = 0, ms = 0;
  bool ok = !s.empty();
  auto parseTime = [&](std::size_t& p) {
    int h = 0, m = 0, sec = 0, z = 0;
    if (!Digits(s, p, 1, 2, h) || p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!Digits(s, p, 2, 2, m)) return false;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!Digits(s, p, 2, 2, sec)) return false;
      if (p < s.size() && s[p] == '.') {
        ++p;
        std::size_t start = p;
        if (!Digits(s, p, 1, 3, z)) return false;
        // The digits are a decimal fraction of a second: ".5" is read as 5 and raised to 500 ms.
        for (std::size_t n = p - start; n < 3; ++n) z *= 10;
      }
    }
    auto t = engine::EncodeTime(h, m, sec, z);
    if (!t) return false;
    ms = *t;
    return true;
  };
  int y = 0, mo = 0, d = 0;
  // Tries a year on a position of its own: in "08:30" the 08 is not followed by '-', so pos is
  // still 0 for parseTime. A time alone keeps day 0.
  std::size_t probe = 0;
  if (ok && Digits(s, probe, 1, 4, y) && probe < s.size() && s[probe] == '-') {
    pos = probe + 1;
    ok = Digits(s, pos, 1, 2, mo) && pos < s.size() && s[pos] == '-';
    if (ok) {
      ++pos;
      ok = Digits(s, pos, 1, 2, d);
    }
    if (ok) {
      auto dn = engine::EncodeDate(y, mo, d);
      ok = dn.has_value();
      if (ok) day = *dn;
    }
    if (ok && pos < s.size()) {
      ok = s[pos] == ' ' || s[pos] == 'T';
      ++pos;
      ok = ok && parseTime(pos);
    }
  } else if (ok) {
    ok = parseTime(pos);
  }
  if (!ok || pos != s.size()) ConversionError(std::string(text), "una fecha y hora válida");
  return DateTime{day * DateTime::kMsPerDay + ms};
}

std::size_t Utf8Length(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "año" has 4 bytes and
  // length 3.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Utf8Left(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stopping at the lead byte after the n-th character keeps that character whole: "año" cut
      // to 2 gives the 3 bytes of "añ".
      if (count == n) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}

}  // namespace platform
