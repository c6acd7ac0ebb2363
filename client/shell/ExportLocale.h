// The regional settings the export writers read: decimal and thousands separators, the short
// date and long time formats, the AM/PM designators, the currency settings and the list
// separator of delimited files.
//
// The settings come from the default QLocale (the user's, unless the program or a test sets
// another) at the time of each export; a test pins them with ScopedExportLocale. Date and time
// formats use the letters d, m, y for dates and h, n, s for times (n: minutes; m right after h
// also means minutes), and "ampm" for the designator, so that one format both writes the texts
// of date fields and reads them back.
#pragma once

#include <optional>
#include <string>

#include "platform/dataset/Value.h"

class QLocale;

namespace client {

struct ExportLocale {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string ShortDateFormat = "mm/dd/yyyy";
  std::string LongTimeFormat = "hh:nn:ss ampm";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  int CurrencyFormat = 0;     // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 0;      // 0 to 15, the order of sign, symbol and blank of a negative amount
  int CurrencyDecimals = 2;   // digits after the decimal separator of amounts
  std::string ListSeparator;  // empty: none set by the user
};

// The settings of a Qt locale.
ExportLocale ExportLocaleFromQt(const QLocale& locale);
// The settings in effect: the pinned ones, else those of the default QLocale.
ExportLocale CurrentExportLocale();

// Pins the settings for its lifetime (tests, benchmarks).
class ScopedExportLocale {
 public:
  explicit ScopedExportLocale(const ExportLocale& locale);
  ~ScopedExportLocale();
  ScopedExportLocale(const ScopedExportLocale&) = delete;
  ScopedExportLocale& operator=(const ScopedExportLocale&) = delete;

 private:
  std::optional<ExportLocale> previous_;
};

// Texts of dates and times in the locale's short date and long time formats.
std::string FormatLocaleDate(platform::DateTime d, const ExportLocale& locale);
std::string FormatLocaleTime(platform::DateTime t, const ExportLocale& locale);
std::string FormatLocaleDateTime(platform::DateTime t, const ExportLocale& locale);

// Reads a date in the short date format (2- or 4-digit year), a time of day ("h:n[:s]" with an
// optional designator), or a date, a blank and a time. Raises EExportConvertError naming the
// text when it does not convert.
platform::DateTime ParseLocaleDate(const std::string& text, const ExportLocale& locale);
platform::DateTime ParseLocaleTime(const std::string& text, const ExportLocale& locale);
platform::DateTime ParseLocaleDateTime(const std::string& text, const ExportLocale& locale);

}  // namespace client
