// Whether a cell's number format shows a date or a time, which is how a workbook tells a date
// from a number: both are stored as numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Format is the workbook's own string for the format number, empty when the workbook gives
// none (then the built-in formats decide: 14 to 22 and 45 to 47, and the East Asian date
// formats 27 to 36 and 50 to 58). A format string shows a date when, outside quoted text,
// escaped characters and bracketed codes (colours, conditions, locales), it holds a d, m, y,
// h or s, or an elapsed-time code such as [h].
bool IsDateFormat(std::uint16_t formatNumber, std::string_view format);

}  // namespace platform
