// The common routines both programs link: plain functions that the data modules, editors,
// consultation views, workbook imports and the shared data module call.
//
// Texts are UTF-8. The routines that look at single characters (trims, masks, upper case,
// column letters) only ever act on ASCII characters, so the bytes of any other character pass
// through untouched. No routine keeps state. Confirmar, DecimalSeparator and TextoANumero's
// one-argument form reach Qt (Util8Qt.cpp); the others build without it (library common_util).
#pragma once

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// A text that is not a number where one is required (the message quotes the text).
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// The column number of spreadsheet column letters: "A" = 1 ... "Z" = 26, "AA" = 27 ...
// "IV" = 256, after trimming blanks and ignoring case; 0 for anything else.
std::int16_t ColumnaANumero(std::string_view text);

// Whether ColumnaANumero of the text is above 0.
bool EsColumnaValida(std::string_view text);

// Asks the message with the confirmation box of the window layer (platform/ui/Confirmation.h,
// whose hook tests answer); true only for Yes (No, Cancel and closing the box give false).
bool Confirmar(const std::string& message);

// Whether every character of the text is a blank or the digit "0" (the empty text is).
bool EsBlancoOCero(std::string_view text);

// The value's decimal digits (with its "-" when negative) written into the mask from the right,
// one per mask character whatever it is; digits that do not fit are dropped from the left.
// The mask characters left over: "#" becomes a blank, "@" a "0" (a blank for a negative
// value), any other stays. ("@@@", 7) gives "007", ("@@@", -5) gives " -5".
std::string AplicarMascara(std::string_view mask, std::int32_t value);

// The value rounded to the given count of decimals (a negative count rounds to tens, hundreds
// ...), half away from zero. The value is scaled by 10 one step at a time in long double, so
// the result follows the binary value of the double: 2.345 (just above the half) gives 2.35,
// 2.675 (just below) gives 2.67. A value too large to scale is returned as it is.
double Redondear(double value, int decimals);

// The decimal separator of the user's locale (the default QLocale: the system's unless the
// program or a test sets another). The one place the lenient number routines read it from.
std::string DecimalSeparator();

// Lenient text to number: keeps the digits and the decimal separator and deletes every other
// character; a "(", ")" or "-" anywhere makes the number negative; an empty remainder is 0.
// "(1.234,5)" with a comma separator gives -1234.5, "12-" gives -12, "abc" gives 0.
// Throws EConvertError when the remainder is not a number (two separators, a separator alone)
// or lies beyond the range of long double.
long double TextoANumero(std::string_view text);
// TextoANumero with the given decimal separator instead of the locale's: for callers that must
// not reach Qt (the model's cores), which are handed the separator.
long double TextoANumero(std::string_view text, std::string_view separator);

// Delete the characters with a code of 32 or less from the end (the start) of the caller's
// variable itself and return the trimmed text.
std::string RecortarDerecha(std::string& text);
std::string RecortarIzquierda(std::string& text);

// One digit of base 36: 0 to 9 give "0" to "9", any other n the character with code n + 55
// (10 gives "A", 35 gives "Z"; values outside 0 to 35 are not guarded).
char DigitoBase36(int n);

// The current local date and time, read once.
std::tm AhoraLocal();

// A five-character code of a local time for scratch table names: base-36 digits of the day
// and the hour, the minute as two digits and a base-36 digit of the tens of seconds. The 25th
// at 14:07:38 gives "PE073". It repeats every month and is unique only to ten seconds.
std::string CodigoHora(const std::tm& time);
// CodigoHora of the current local time.
std::string CodigoHora();

// ASCII upper case: "a" to "z" only, every other character stays.
std::string Mayusculas(std::string_view text);

// The stamp "yymmdd_hhmm" of a local time for log file names ("031215_0930").
std::string FechaHoraArchivo(const std::tm& time);

}  // namespace common
