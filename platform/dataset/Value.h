// The values that cross the dataset layer: a field's content, a parameter, a locate key or a
// lookup result. Above the engine every text is UTF-8.
//
// Invariants kept here:
// - `Currency` is a 64-bit count of ten-thousandths; a float becomes currency by rounding half
//   to even at the fourth decimal.
// - `DateTime` is a count of milliseconds: day number * 86400000 + milliseconds of the day,
//   where 0001-01-01 is day 1. A date is a DateTime without a time part, a time one with day 0.
// - Texts of values use "." as the decimal separator on every machine; dates read and write as
//   "yyyy-mm-dd", times as "hh:mm:ss[.zzz]", timestamps as both joined by a blank.
// - BLOBs and byte fields travel as `std::string` holding the raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

struct Currency {
  std::int64_t Units = 0;  // ten-thousandths

  static Currency FromDouble(double value);  // half to even at 4 decimals; out of range raises
  double ToDouble() const { return static_cast<double>(Units) / 10000.0; }
  auto operator<=>(const Currency&) const = default;
};

struct DateTime {
  std::int64_t Ms = 0;  // day * 86400000 + milliseconds of the day

  static constexpr std::int64_t kMsPerDay = 86'400'000;
  // Nothing valid when the date does not exist: raises EDatabaseError.
  static DateTime FromDate(int year, int month, int day);
  static DateTime FromParts(int year, int month, int day, int hour, int minute, int second,
                            int millisecond = 0);
  static DateTime FromDay(std::int64_t dayNumber) { return DateTime{dayNumber * kMsPerDay}; }
  std::int64_t Day() const;      // the day number (0 for a pure time)
  std::int64_t MsOfDay() const;  // 0 .. 86399999
  DateTime DatePart() const { return FromDay(Day()); }
  DateTime TimePart() const { return DateTime{MsOfDay()}; }
  auto operator<=>(const DateTime&) const = default;
};

class Value {
 public:
  enum class Kind { Null, Boolean, Integer, Float, Currency, DateTime, String };

  Value() = default;
  Value(bool v) : data_(v) {}
  Value(int v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(long double v) : data_(static_cast<double>(v)) {}
  Value(platform::Currency v) : data_(v) {}
  Value(platform::DateTime v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(std::string_view v) : data_(std::string(v)) {}
  Value(const char* v) : data_(std::string(v)) {}

  Kind GetKind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return GetKind() == Kind::Null; }

  // Conversions; a value that does not convert raises EDatabaseError naming it. NULL gives
  // the empty text, 0, false or the zero timestamp. A text value about to go (a field's value
  // read into a text, a BLOB's bytes) gives its text up instead of copying it.
  std::string ToString() const&;
  std::string ToString() &&;
  std::int64_t ToInt64() const;
  double ToDouble() const;
  platform::Currency ToCurrency() const;
  platform::DateTime ToDateTime() const;
  bool ToBool() const;

  // The stored alternative; only valid for that kind.
  bool Boolean() const { return std::get<bool>(data_); }
  std::int64_t Integer() const { return std::get<std::int64_t>(data_); }
  double Float() const { return std::get<double>(data_); }
  platform::Currency CurrencyValue() const { return std::get<platform::Currency>(data_); }
  platform::DateTime DateTimeValue() const { return std::get<platform::DateTime>(data_); }
  const std::string& String() const { return std::get<std::string>(data_); }

  // Same kind and same content (no conversion).
  bool operator==(const Value& other) const { return data_ == other.data_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, platform::Currency, platform::DateTime,
               std::string>
      data_;
};

// Orders two values: NULL before anything; numbers (integers, floats, currency, booleans)
// by their numeric value; timestamps by time; texts by bytes, or by the upper case of the
// Windows-1252 language-0 map when caseInsensitive. Values of unrelated kinds compare as texts.
int CompareValues(const Value& a, const Value& b, bool caseInsensitive = false);

// Whether text starts with prefix, with or without case.
bool TextStartsWith(std::string_view text, std::string_view prefix, bool caseInsensitive);

// The text forms of the value texts above.
std::string FormatDate(DateTime d);
std::string FormatTime(DateTime t);
std::string FormatDateTime(DateTime t);
std::string FormatFloat(double v);       // at most 15 significant digits
std::string FormatCurrency(Currency c);  // up to four decimals, trailing zeros dropped
// Reads "yyyy-mm-dd", "hh:mm[:ss[.zzz]]" or both joined by a blank; raises on anything else.
DateTime ParseDateTime(std::string_view text);

// The number of characters of a UTF-8 text and its first n characters.
std::size_t Utf8Length(std::string_view text);
std::string Utf8Left(std::string_view text, std::size_t n);

}  // namespace platform
