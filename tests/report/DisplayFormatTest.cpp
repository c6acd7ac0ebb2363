// The display formats of the reports, value by value: the pictures, the printf-like formats and
// the dates, with the separators of a "." locale and of a Colombian "," locale, the rounding at
// the last digit printed, signs, zeros and the formats that are refused.
#include "platform/report/DisplayFormat.h"

#include <gtest/gtest.h>

#include "platform/report/ReportError.h"

using namespace platform;

namespace {

const NumberSymbols kPoint{".", ",", "$"};
const NumberSymbols kComma{",", ".", "$"};

struct Case {
  Value In;
  const char* Format;
  const char* Point;  // with kPoint
  const char* Comma;  // with kComma
};

Currency Money(double v) {
  return Currency::FromDouble(v);
}

}  // namespace

TEST(DisplayFormat, NumbersUnderEveryFormatOfTheReports) {
  const Case cases[] = {
      // Money: no decimals, grouped; half a peso rounds away from zero; 0 has no digit.
      {Money(1234567.5), "$#,#", "$1,234,568", "$1.234.568"},
      {Money(-1234.5), "$#,#", "-$1,235", "-$1.235"},
      {999.4999, "$#,#", "$999", "$999"},
      {0.0, "$#,#", "$", "$"},
      {Money(-0.4), "$#,#", "$", "$"},
      {1234567, "#,#", "1,234,567", "1.234.567"},
      {0, "#,#", "", ""},
      {999.5, "#,#", "1,000", "1.000"},
      // Shares already in percent: up to two decimals, trailing zeros dropped, "%" as it is.
      {12.5, "##0.##%", "12.5%", "12,5%"},
      {12.345, "##0.##%", "12.35%", "12,35%"},
      {100.0 / 3, "##0.##%", "33.33%", "33,33%"},
      {0.0, "##0.##%", "0%", "0%"},
      {100.0, "##0.##%", "100%", "100%"},
      {0.004, "##0.##%", "0%", "0%"},
      {99.95, "##0.0", "100.0", "100,0"},
      {0.0, "##0.0", "0.0", "0,0"},
      {-0.04, "##0.0", "0.0", "0,0"},
      {-7.25, "##0.0", "-7.3", "-7,3"},
      // The parameter block and the computed shares.
      {30, "%5d", "   30", "   30"},
      {-7, "%5d", "   -7", "   -7"},
      {123456, "%5d", "123456", "123456"},
      {10.5, "%5d", "   11", "   11"},
      {1500000, "%12d", "     1500000", "     1500000"},
      {42, "%-6d", "42    ", "42    "},
      {12.5, "%5.2f", "12.50", "12,50"},
      {2.675, "%5.2f", " 2.68", " 2,68"},
      {0.125, "%5.2f", " 0.13", " 0,13"},
      {Money(2850.5), "%10.0m", "    $2,851", "    $2.851"},
      {0.0, "%10.0m", "        $0", "        $0"},
      {-1500.0, "%10.0m", "   -$1,500", "   -$1.500"},
      {0.0, "%4.1f", " 0.0", " 0,0"},
      {100.0 / 3, "%4.1f", "33.3", "33,3"},
      {100.0, "%4.1f", "100.0", "100,0"},
      // A number beyond 15 significant digits, a currency's exact ten-thousandths.
      {1e20, "#,#", "100,000,000,000,000,000,000", "100.000.000.000.000.000.000"},
      {Currency{12345}, "##0.####", "1.2345", "1,2345"},
      // No format: the plain text with the locale's separator.
      {1234.5, "", "1234.5", "1234,5"},
      {Money(10.25), "", "10.25", "10,25"},
      {-3, "", "-3", "-3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDisplay(c.In, c.Format, kPoint), c.Point)
        << c.In.ToString() << " under '" << c.Format << "'";
    EXPECT_EQ(FormatDisplay(c.In, c.Format, kComma), c.Comma)
        << c.In.ToString() << " under '" << c.Format << "' with a comma";
  }
}

TEST(DisplayFormat, NullAndTextsIgnoreTheFormat) {
  for (const char* format : {"$#,#", "%5d", "dd/mmm/yyyy", ""}) {
    EXPECT_EQ(FormatDisplay(Value(), format, kPoint), "") << format;
    EXPECT_EQ(FormatDisplay(Value("Conmutación"), format, kPoint), "Conmutación") << format;
  }
}

TEST(DisplayFormat, DatesWithSpanishMonthNames) {
  const char* months[] = {"ene", "feb", "mar", "abr", "may", "jun",
                          "jul", "ago", "sep", "oct", "nov", "dic"};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(FormatDisplay(DateTime::FromDate(2026, m, 7), "dd/mmm/yyyy", kPoint),
              std::string("07/") + months[m - 1] + "/2026");
  const DateTime d = DateTime::FromParts(2009, 3, 5, 14, 30, 0);
  EXPECT_EQ(FormatDisplay(d, "d/m/yy", kPoint), "5/3/09");
  EXPECT_EQ(FormatDisplay(d, "dd-mm-yyyy", kPoint), "05-03-2009");
  EXPECT_EQ(FormatDisplay(DateTime::FromDate(2009, 3, 5), "", kPoint), "05/03/2009");
  EXPECT_EQ(FormatDisplay(d, "", kPoint), "05/03/2009 14:30:00");
}

TEST(DisplayFormat, FormatsOutsideTheGrammarAreRefusedByName) {
  const std::pair<Value, const char*> bad[] = {
      {Value(1.5), "abc"},
      {Value(1.5), "#x#"},
      {Value(1.5), "#.#.#"},
      {Value(1.5), "#.#,#"},
      {Value(1.5), "%5s"},
      {Value(1.5), "%5.f"},
      {Value(1.5), "%5d years"},
      {Value(true), "%q"},
      {Value(DateTime::FromDate(2026, 1, 1)), "dd/mmmm/yyyy"},
      {Value(1), "%999d"},
  };
  for (const auto& [value, format] : bad) {
    try {
      FormatDisplay(value, format, kPoint);
      ADD_FAILURE() << "'" << format << "' was accepted";
    } catch (const EReportError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + format + "'"), std::string::npos)
          << e.what();
    }
  }
}
