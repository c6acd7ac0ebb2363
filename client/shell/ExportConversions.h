// The value conversions the export writers share: control characters, fitting a text to a
// fixed width, numbers in the locale's notation, the spreadsheet formats of dates, times and
// amounts, date serials, and the creation line.
//
// Texts are UTF-8; widths, cuts and lengths count characters, never bytes. Spreadsheet dates
// are serials counted from 1899-12-30 (day 0), the time being the fraction of the day.
#pragma once

#include <string>
#include <string_view>

#include "client/shell/ExportLocale.h"
#include "client/shell/ExportTypes.h"

namespace client {

// Number of characters of a UTF-8 text, and its first n characters.
std::size_t CharCount(std::string_view text);
std::string LeftChars(std::string_view text, std::size_t n);

// The text without the characters below code 32.
std::string RemoveControlChars(std::string_view text);
// Characters from code 32 up are copied; a tab becomes tabText, a line feed lineBreak, every
// other character below 32 (carriage return too) is dropped.
std::string ConvertControls(std::string_view text, std::string_view tabText,
                            std::string_view lineBreak);
// Exactly width characters: control characters removed; a longer text cut and ended with the
// truncate symbol (when the symbol is shorter than width) or just cut; a shorter one padded
// with blanks, on the left for a number when rightAlignNumbers.
std::string FitText(std::string_view text, int width, bool rightAlignNumbers,
                    const std::string& truncateSymbol, const ExportLocale& locale);
// The first occurrence of the locale's decimal separator becomes a point.
std::string DotDecimal(std::string_view text, const ExportLocale& locale);
// Whether the text is a decimal number in the locale's notation (with a separator other than
// the point, a point is refused).
bool IsNumber(std::string_view text, const ExportLocale& locale);
// The cleaned display text (thousands separators removed) when it is a plain number, else
// value.
std::string NormalizeNumber(std::string_view displayText, std::string_view value,
                            const ExportLocale& locale);
// A number in the locale's notation as a double; raises EExportConvertError.
double TextToNumber(std::string_view text, const ExportLocale& locale);

// Formats for SYLK and Excel files.
std::string ExcelDateFormat(const ExportLocale& locale);
std::string ExcelTimeFormat(const ExportLocale& locale, TExportOptions options);
std::string ExcelDateTimeFormat(const ExportLocale& locale, TExportOptions options);
std::string ExcelCurrencyFormat(const ExportLocale& locale);

// Serial number of a date-time (days since 1899-12-30, time as the fraction).
double DateSerial(platform::DateTime t);
// Dates and times read from texts after dropping stray characters; raise EExportConvertError.
platform::DateTime TextToDate(std::string_view text, const ExportLocale& locale);
platform::DateTime TextToDateTime(std::string_view text, const ExportLocale& locale);

// "Creado: " and the current date and time in the locale's formats.
std::string TimeStampText(const ExportLocale& locale);
// count times "-".
std::string Dashes(int count);
// b inserted before every a.
std::string InsertBefore(std::string_view text, char a, char b);
// Double quotes doubled.
std::string DoubleQuotes(std::string_view text);

// UTF-8 to Windows-1252 for the formats whose code page it is; a character that code page
// cannot hold raises EExportLimitError naming it.
std::string ToWin1252(std::string_view text);

}  // namespace client
