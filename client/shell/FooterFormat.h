// The footer of an export is a pattern with one floating-point argument, the number of rows
// exported. This formatter reads the pattern itself (it is never handed to printf):
//
//   "%%" is a percent sign; a specifier is "%" [index ":"] ["-"] [width] ["." precision] type
//   where index may only be 0, width and precision are digits, and type is one of
//     f  fixed, precision decimals (2 by default)
//     n  as f with thousands separators
//     e  scientific d.dddE+ddd, precision significant digits (15 by default)
//     g  the shortest of fixed and scientific, at most precision significant digits (15)
//     m  an amount in the locale's currency format, precision decimals (the locale's)
//   all in the locale's decimal notation. Any other type ("%d", "%s" ...), a second argument,
//   "*" widths or an unfinished specifier raise EExportConvertError naming the pattern.
#pragma once

#include <string>

#include "client/shell/ExportLocale.h"

namespace client {

std::string FormatFooter(const std::string& pattern, double value, const ExportLocale& locale);

}  // namespace client
