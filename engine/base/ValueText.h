// The engine's value texts: conversions between typed values and the text forms in which the
// engine writes and reads them (SQL constants, default values, filter values).
//
// The forms are fixed and independent of the C and C++ locales: "." is the decimal separator;
// dates are year-month-day ("2023-02-28", the year in at least 4 digits); times are
// hours:minutes[:seconds[.milliseconds]] with an optional AM or PM; timestamps are a date, one
// blank and a time; booleans are TRUE and FALSE. Dates are day numbers (0001-01-01 = 1), times
// milliseconds since midnight, timestamps day * 86400000 + milliseconds (a double, as stored).
//
// A text that does not convert raises EConvertError with its own message; these are not engine
// errors, and callers turn them into engine errors where they need to. No input makes a
// conversion crash.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// The conversion error of the value texts ("'abc' is not a valid date").
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "TRUE" or "FALSE" without regard to case; else "'%s' is not a valid boolean".
bool StrToBooleanValue(std::string_view text);
// A decimal number with optional sign, "." fraction and exponent ("-1.5E-3"), blanks around it
// allowed; also INF, -INF and NAN as FloatToText writes them. Else "'%s' is not a valid
// floating point value".
double StrToFloatValue(std::string_view text);
// The same decimal text as a currency value (ten-thousandths), rounded half to even at the
// fourth decimal, exactly; out of range or bad: "'%s' is not a valid floating point value".
std::int64_t StrToCurrencyValue(std::string_view text);
// Year "-" month "-" day to a day number; else "'%s' is not a valid date".
std::int32_t StrToDateValue(std::string_view text);
// Hours ":" minutes [":" seconds ["." milliseconds]], with an optional AM or PM in any
// case anywhere in the text (12 AM is hour 0; PM adds 12 to hours other than 12), to
// milliseconds; else "'%s' is not a valid time".
std::int32_t StrToTimeValue(std::string_view text);
// A date, a blank and a time; without a blank a time when the text holds ":", else a date.
// Else "'%s' is not a valid date and time".
double StrToDateTimeValue(std::string_view text);

// "2023-02-28": the year padded to at least 4 digits, month and day to 2.
std::string DateToText(std::int32_t date);
// "08:05", "08:05:09", "08:05:09.250"; seconds appear when the seconds or the milliseconds are
// not 0, milliseconds (a plain number, read back as one) when they are not 0. The 12-hour form
// writes hours 1 to 12 and appends " AM" or " PM". A value outside one day is taken modulo one day.
std::string TimeToText(std::int32_t time, bool twentyFourHour = true);
// DateToText, one blank, TimeToText of a timestamp rounded to a whole millisecond; raises
// EConvertError when the timestamp is not finite or its day lies outside 32 bits.
std::string DateTimeToText(double timestamp, bool twentyFourHour = true);
// "True" or "False".
std::string BooleanToText(bool value);
// The general float text with 15 significant digits: fixed notation from 1E-5 up to 15 integer
// digits ("0.1", "-2.5", "123456789012345"), else "1.5E20", "1E-6"; "0", "INF", "-INF", "NAN".
std::string FloatToText(double value);

// Validity tests of texts that are to become typed values; they never raise.
bool IsWordString(std::string_view text);      // a decimal integer in 0..65535
bool IsSmallIntString(std::string_view text);  // a decimal integer in -32768..32767
bool IsIntegerString(std::string_view text);   // a signed 32-bit decimal integer
bool IsLargeIntString(std::string_view text);  // a signed 64-bit decimal integer
bool IsBooleanString(std::string_view text);
bool IsFloatString(std::string_view text);
bool IsBCDString(std::string_view text);
bool IsDateString(std::string_view text);
bool IsTimeString(std::string_view text);
bool IsTimeStampString(std::string_view text);

}  // namespace engine
