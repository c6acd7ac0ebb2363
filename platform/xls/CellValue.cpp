// Numbers become text through to_chars: whole numbers below 10^15 as integers, others in the
// correctly rounded scientific form of 15 significant digits, whose digits are then laid out
// without the exponent.
#include "platform/xls/CellValue.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "engine/base/DateUtils.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

std::string NumberText(double value, std::string_view separator) {
  char buffer[32];
  // Whole numbers below 10^15 have at most 15 digits: written as integers, the common case.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    // The cast to an integer also turns negative zero into a plain "0".
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
    return std::string(buffer, end);
  }
  // "d.dddddddddddddde±x": correctly rounded to 15 significant digits.
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
  const std::string_view text(buffer, end - buffer);
  const bool negative = text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  const std::size_t e = text.find('e');
  std::string digits;
  digits += text[first];
  // Skips the point after the first digit and stops before the exponent: "1.25000000000000e-01"
  // leaves "125" once the trailing zeros are dropped.
  digits.append(text.substr(first + 2, e - first - 2));
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), end, exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";
  std::string out = negative ? "-" : "";
  // Three layouts follow. 0.00125 has exponent -3, so before is -2 and two zeros go between the
  // separator and "125". 1.5e20 has before 21 and two digits, so 19 zeros are appended. 1234.5 has
  // before 4, which splits "12345" after the fourth digit.
  const int before = exponent + 1;  // digits before the decimal separator
  if (before <= 0) {
    out += "0";
    out += separator;
    out.append(static_cast<std::size_t>(-before), '0');
    out += digits;
  } else if (static_cast<std::size_t>(before) >= digits.size()) {
    out += digits;
    out.append(before - digits.size(), '0');
  } else {
    out += digits.substr(0, before);
    out += separator;
    out += digits.substr(before);
  }
  return out;
}

const char* ErrorName(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return "#?";
  }
}

// The result is a view into the argument's characters, so it must not outlive them. Text made of
// blanks only comes back empty.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Only ASCII letters of text are raised; upper must already be in capitals or nothing matches.
bool EqualsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

// flag_ has two meanings: the 1904 date system for numbers and dates, the truth value for
// booleans. Read it only after checking kind_.
CellValue CellValue::Number(double value, bool date1904) {
  CellValue cell;
  cell.kind_ = CellKind::Number;
  cell.number_ = value;
  cell.flag_ = date1904;
  return cell;
}

CellValue CellValue::Date(double serial, bool date1904) {
  CellValue cell = Number(serial, date1904);
  cell.kind_ = CellKind::Date;
  return cell;
}

CellValue CellValue::Text(std::string text) {
  CellValue cell;
  cell.kind_ = CellKind::Text;
  cell.text_ = std::move(text);
  return cell;
}

CellValue CellValue::Boolean(bool value) {
  CellValue cell;
  cell.kind_ = CellKind::Boolean;
  cell.flag_ = value;
  return cell;
}

CellValue CellValue::Error(std::uint8_t code) {
  CellValue cell;
  cell.kind_ = CellKind::Error;
  cell.code_ = code;
  return cell;
}

std::string CellValue::ErrorText() const {
  return kind_ == CellKind::Error ? ErrorName(code_) : "";
}

// An error cell gives empty text here, just like an empty cell, whereas AsNumber throws for it;
// ErrorText gives its name.
std::string CellValue::AsText(std::string_view decimalSeparator) const {
  switch (kind_) {
    case CellKind::Number:
    case CellKind::Date:
      return NumberText(number_, decimalSeparator);
    case CellKind::Text:
      return text_;
    case CellKind::Boolean:
      return flag_ ? "VERDADERO" : "FALSO";
    case CellKind::Empty:
    case CellKind::Error:
      break;
  }
  return {};
}

double CellValue::AsNumber() const {
  switch (kind_) {
    case CellKind::Empty:
      return 0;
    case CellKind::Number:
    case CellKind::Date:
      return number_;
    case CellKind::Boolean:
      return flag_ ? 1 : 0;
    case CellKind::Text: {
      const std::string_view text = Trimmed(text_);
      double value = 0;
      // from_chars takes only a point as decimal separator, whatever separator AsText was given.
      // The end check demands that the whole text be used, so "12,5" stops at the comma and is
      // refused. It also parses "inf" and "nan", which the isfinite test turns away.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          !std::isfinite(value))
        throw EXlsError::Conversion("El texto \"" + text_ + "\" de la celda no es un número.");
      return value;
    }
    case CellKind::Error:
      break;
  }
  throw EXlsError::Conversion(std::string("La celda tiene el error ") + ErrorName(code_) +
                              " y no un valor.");
}

std::int64_t CellValue::AsInteger() const {
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(AsNumber());
  // The limits lie just inside the 64-bit range, about 9.22e18, because casting a larger double is
  // undefined. Written as a negation, the test also catches NaN.
  if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
    throw EXlsError::Conversion("El número de la celda no cabe en un entero.");
  return static_cast<std::int64_t>(rounded);
}

// Text must be one of the four words, so the text "1" is refused although the number 1 is true. An
// empty cell is false through AsNumber, and an error cell throws there.
bool CellValue::AsBoolean() const {
  if (kind_ == CellKind::Text) {
    const std::string_view text = Trimmed(text_);
    if (EqualsUpper(text, "VERDADERO") || EqualsUpper(text, "TRUE")) return true;
    if (EqualsUpper(text, "FALSO") || EqualsUpper(text, "FALSE")) return false;
    throw EXlsError::Conversion("El texto \"" + text_ + "\" de la celda no es un valor lógico.");
  }
  return AsNumber() != 0;
}

std::int64_t CellValue::AsDateTime() const {
  if (kind_ != CellKind::Number && kind_ != CellKind::Date)
    throw EXlsError::Conversion("La celda no contiene una fecha.");
  const auto refuse = [] {
    return EXlsError::Conversion("El número de la celda no es una fecha.");
  };
  // The negated form refuses NaN too, and the upper bound keeps the cast to a day number in range.
  if (!(number_ >= 0 && number_ < 3'000'000)) throw refuse();
  std::int64_t day = static_cast<std::int64_t>(std::floor(number_));
  std::int64_t ms = std::llround((number_ - static_cast<double>(day)) * engine::kMsPerDay);
  // Rounding can fill the day: 1.9999999999 yields a full day of milliseconds, which must become
  // day 2 at midnight.
  if (ms == engine::kMsPerDay) {
    ++day;
    ms = 0;
  }
  // Excel's 1900 system counts a 29 February 1900 that never existed, as serial 60. Serials from
  // 61 therefore count from 30 December 1899 (61 is 1 March 1900), and 1 to 59 from the 31st (59
  // is 28 February). Serial 60 has no real date and is refused; 0, a time alone, takes 30
  // December.
  std::optional<std::int32_t> epoch;
  if (flag_) {
    epoch = engine::EncodeDate(1904, 1, 1);
  } else if (day >= 61 || day == 0) {
    epoch = engine::EncodeDate(1899, 12, 30);
  } else if (day < 60) {
    epoch = engine::EncodeDate(1899, 12, 31);
  } else {
    throw refuse();
  }
  const std::int64_t dayNumber = *epoch + day;
  if (dayNumber > engine::kMaxDay) throw refuse();
  return dayNumber * engine::kMsPerDay + ms;
}

}  // namespace platform
