// The value of one cell of a worksheet, as the import wizards read it: empty, a number, a date
// (a number whose cell is formatted as a date or a time), a text, a boolean or an error (a
// formula's error result, or a stored number that is not finite).
//
// Conversions follow what a spreadsheet's value gives when asked for another type: an empty
// cell is 0, "" and false; a boolean is 1 or 0; a number is true when not 0. Asking for what a
// value cannot be (a number from a text that is none, anything but text from an error) throws
// EXlsError (Conversion).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class CellKind : std::uint8_t { Empty, Number, Date, Text, Boolean, Error };

class CellValue {
 public:
  // An empty cell.
  CellValue() = default;
  // A number, and whether its workbook counts dates in the 1904 system (for AsDateTime).
  static CellValue Number(double value, bool date1904 = false);
  // A date or time as the workbook stores it: days since the epoch of its date system.
  static CellValue Date(double serial, bool date1904);
  static CellValue Text(std::string text);
  static CellValue Boolean(bool value);
  // Excel's error code: 00 #NULL!, 07 #DIV/0!, 0F #VALUE!, 17 #REF!, 1D #NAME?, 24 #NUM!,
  // 2A #N/A.
  static CellValue Error(std::uint8_t code);

  CellKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == CellKind::Empty; }

  // The text the imports read, which the lenient number reader of the client reads back:
  // a text as it is; a number or a date's serial with up to 15 significant digits, never an
  // exponent nor a thousands separator, whole numbers without decimals (5.0 gives "5"), and
  // DecimalSeparator before the decimals; a boolean as "VERDADERO" or "FALSO", as a Spanish
  // Excel shows it; an error and an empty cell as the empty text.
  std::string AsText(std::string_view decimalSeparator) const;
  // A number or a date's serial; a text in the plain form "-12.5" (blanks around it allowed).
  double AsNumber() const;
  // AsNumber rounded to the nearest whole number, half to even.
  std::int64_t AsInteger() const;
  // A text reads true for "VERDADERO" or "TRUE" and false for "FALSO" or "FALSE", in any case.
  bool AsBoolean() const;
  // The engine timestamp (day number x 86,400,000 + milliseconds, rounded to the nearest
  // millisecond) of a date or a number taken as a serial date. Serial 1 is 1900-01-01 in the
  // 1900 system, which counts the day 1900-02-29 that never was (serial 60, refused): serials
  // from 61 on are days after 1899-12-30, and so are times of day below 1. Serial 0 is
  // 1904-01-01 in the 1904 system.
  std::int64_t AsDateTime() const;
  // The code of an error cell (0 for others).
  std::uint8_t ErrorCode() const { return kind_ == CellKind::Error ? code_ : 0; }
  // An error cell's error as Excel shows it ("#DIV/0!"); empty for others.
  std::string ErrorText() const;

 private:
  CellKind kind_ = CellKind::Empty;
  bool flag_ = false;  // a boolean's value; for a number or a date, the 1904 system
  std::uint8_t code_ = 0;
  double number_ = 0;
  std::string text_;
};

}  // namespace platform
