// The display formats of the printed reports: how a value of a row becomes the text a report
// prints. Three families, chosen by the value's kind and the format's first character:
//
// - Pictures of numbers ("$#,#", "##0.##%", "##0.0", "#,#"): "0" is a digit always printed,
//   "#" a digit printed only when the number has one there, "." the decimal separator, a ","
//   between the integer placeholders groups the thousands; any other character before the first
//   placeholder or after the last is printed as it stands ("$", "%": a share is already a
//   percentage and is not multiplied). The count of placeholders after "." is the number of
//   decimals; the "#" among them drop trailing zeros. A number whose integer part is 0 prints no
//   integer digit unless a "0" asks for one, so "#,#" gives "" for 0 and "$#,#" gives "$".
// - Printf-like formats ("%5d", "%5.2f", "%12d", "%10.0m", "%4.1f"): "%" [-] [width]
//   [.precision] and one of d (a whole number, precision = least digits), f (fixed decimals,
//   2 by default) or m (money: the currency sign, grouped thousands, 2 decimals by default);
//   padded with blanks to the width, on the left or, with "-", on the right.
// - Dates ("dd/mmm/yyyy"): d and dd the day, m and mm the month's number, mmm the month's short
//   Spanish name ("ene" ... "dic"), yy and yyyy the year; any other character as it stands.
//
// Numbers are rounded half away from zero at the last decimal printed, on their decimal digits:
// currency and integer values exactly, floats on their first 15 significant digits (what a
// double holds for sure), so 2.675 prints as 2.68. The sign "-" goes in front of the whole text
// unless the rounded number is 0. NULL prints as the empty text whatever the format; a text
// value prints as it is. An empty format gives the plain text of the value (the locale's decimal
// separator, no grouping; dates as "dd/mm/yyyy"). A format outside this grammar raises
// EReportError naming it.
#pragma once

#include <string>
#include <string_view>

#include "platform/dataset/Value.h"

namespace platform {

// The separators and the currency sign of the user's locale, as the formats print them.
struct NumberSymbols {
  std::string Decimal = ".";
  std::string Thousands = ",";
  std::string Currency = "$";
};

// The value's text under the format (see above).
std::string FormatDisplay(const Value& value, std::string_view format,
                          const NumberSymbols& symbols);

}  // namespace platform
