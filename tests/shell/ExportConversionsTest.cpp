// The shared conversions of the writers and the footer formatter.
#include "client/shell/ExportConversions.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/shell/ExportLocale.h"
#include "client/shell/FooterFormat.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

// Checks the text, number, date and currency conversions, and the footer formatter, against fixed
// expected results. Most tests build a point locale and a comma locale and pass them explicitly,
// so the same text can be a number in one and plain text in the other. Tables of cases hold input
// and expected output side by side, and the loops label a failure with its input. Formatting and
// parsing are also chained, so a date written in a locale must read back to the same moment.
TEST(ExportConversions, FitTextCutsPadsAndAlignsNumbers) {
  ExportLocale point = PointLocale(), comma = CommaLocale();
  // Right asks for right alignment, but it is honoured only when Text is a number in the given
  // locale.
  struct Case {
    const char* Text;
    int Width;
    bool Right;
    const char* Symbol;
    const ExportLocale* Locale;
    const char* Expected;
  };
  // Widths count characters, not bytes, and include the symbol: "ñandúes" in 5 with ".." keeps 3
  // letters, "ñan..". At width 1 the symbol is left out and one letter stays. Control characters
  // go before padding, so "a\tb\r\n" in 3 is "ab ".
  for (const Case& c :
       {Case{"abcdefgh", 5, false, "-", &point, "abcd-"},
        Case{"abcdefgh", 1, false, "-", &point, "a"}, Case{"12.5", 6, true, "-", &point, "  12.5"},
        Case{"ab", 6, true, "-", &point, "ab    "}, Case{"12,5", 6, true, "-", &comma, "  12,5"},
        Case{"12.5", 6, true, "-", &comma, "12.5  "},
        Case{"a\tb\r\n", 3, false, "-", &point, "ab "},
        Case{"ñandúes", 5, false, "..", &point, "ñan.."},
        Case{"abc", 3, false, "-", &point, "abc"}}) {
    EXPECT_EQ(FitText(c.Text, c.Width, c.Right, c.Symbol, *c.Locale), c.Expected) << c.Text;
  }
}

TEST(ExportConversions, NumbersInTheLocalesNotation) {
  ExportLocale point = PointLocale(), comma = CommaLocale();
  EXPECT_TRUE(IsNumber("1,5", comma));
  // The point is the thousands separator here, and this check does not accept separators of
  // thousands.
  EXPECT_FALSE(IsNumber("1.5", comma));
  EXPECT_TRUE(IsNumber("-1.5e3", point));
  // C's own number parsing would accept "inf", so it has to be refused explicitly.
  EXPECT_FALSE(IsNumber("inf", point));
  EXPECT_FALSE(IsNumber("", point));
  // Blanks and thousands separators are removed while the locale's decimal comma stays. The second
  // argument is the fallback, returned below when a currency sign or an empty text leaves no
  // number.
  EXPECT_EQ(NormalizeNumber(" -1.234,5 ", "x", comma), "-1234,5");
  EXPECT_EQ(NormalizeNumber("1.234,5 €", "1234.5", comma), "1234.5");
  EXPECT_EQ(NormalizeNumber("", "7", comma), "7");
  EXPECT_EQ(DotDecimal("1,5", comma), "1.5");
  EXPECT_DOUBLE_EQ(TextToNumber("1,25", comma), 1.25);
  EXPECT_THROW(TextToNumber("1,25x", comma), EExportConvertError);
}

TEST(ExportConversions, TextsThatDoNotConvertAreNamedInSpanish) {
  const ExportLocale l = PointLocale();
  // Each entry pairs a conversion with its exact message, which quotes the rejected text.
  // 29/02/2023 fails because 2023 is not a leap year.
  const struct {
    const char* Label;
    std::function<void()> Convert;
    const char* Message;
  } cases[] = {
      {"number", [&] { TextToNumber("1,25x", CommaLocale()); }, "'1,25x' no es un número válido."},
      {"number", [&] { TextToNumber("abc", l); }, "'abc' no es un número válido."},
      {"date", [&] { TextToDate("30/02/2024", l); }, "'30/02/2024' no es una fecha válida."},
      {"date", [&] { ParseLocaleDate("pronto", l); }, "'pronto' no es una fecha válida."},
      {"time", [&] { ParseLocaleTime("25:00", l); }, "'25:00' no es una hora válida."},
      {"date and time", [&] { TextToDateTime("29/02/2023 10:00", l); },
       "'29/02/2023 10:00' no es una fecha y hora válida."},
      {"footer", [&] { FormatFooter("Total: %d", 1, l); },
       "El formato 'Total: %d' no es válido o no corresponde a un número con decimales."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // Only the conversion error is caught; any other exception leaves the loop and fails the test.
    try {
      c.Convert();
      ADD_FAILURE() << "converted";
    } catch (const EExportConvertError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(ExportConversions, SpreadsheetFormatsFromTheLocale) {
  ExportLocale l = PointLocale();
  // The capital MM is lowered for the spreadsheet, giving dd/mm/yyyy.
  l.ShortDateFormat = "dd/MM/yyyy";
  EXPECT_EQ(ExcelDateFormat(l), "dd/mm/yyyy");
  EXPECT_EQ(ExcelTimeFormat(l, {}), "h:mm");
  l.TimeAMString = "AM";
  l.TimePMString = "PM";
  // The AM/PM part appears once the locale has designators, and the 24-hour option below removes
  // it again.
  EXPECT_EQ(ExcelTimeFormat(l, {ExportOption::TimeDisplaySeconds}), "h:mm:ss\\ AM/PM");
  EXPECT_EQ(ExcelTimeFormat(l, {ExportOption::Time24HourFormat}), "h:mm");
  EXPECT_EQ(ExcelDateTimeFormat(l, {ExportOption::Time24HourFormat}), "dd/mm/yyyy h:mm");
  // The part before the semicolon formats positive amounts and the part after it negative ones, in
  // red. The _) leaves a gap as wide as a parenthesis, to line up with negatives written in them.
  EXPECT_EQ(ExcelCurrencyFormat(l), "\"$\"#,##0.00_);[Red]\"-$\"#,##0.00");
  l.CurrencyFormat = 3;
  l.NegCurrFormat = 15;
  l.CurrencyString = "€";
  EXPECT_EQ(ExcelCurrencyFormat(l), "#,##0.00\" €\"_);[Red]\\(#,##0.00\" €\"\\)");
  // This value yields no negative pattern, so only the colour remains after the semicolon.
  l.NegCurrFormat = 16;
  EXPECT_EQ(ExcelCurrencyFormat(l), "#,##0.00\" €\"_);[Red]");
}

TEST(ExportConversions, DatesAreSerialsFrom18991230AndParseBackFromTheLocaleText) {
  ExportLocale l = PointLocale();
  EXPECT_DOUBLE_EQ(DateSerial(Day(1899, 12, 30)), 0.0);
  EXPECT_DOUBLE_EQ(DateSerial(Day(2024, 1, 15)), 45306.0);
  // The time is the fraction of a day: 18 of 24 hours is 0.75.
  EXPECT_DOUBLE_EQ(DateSerial(platform::DateTime::FromParts(2024, 1, 15, 18, 0, 0)), 45306.75);
  platform::DateTime t = platform::DateTime::FromParts(2024, 2, 29, 7, 5, 9);
  EXPECT_EQ(FormatLocaleDateTime(t, l), "29/02/2024 07:05:09");
  EXPECT_EQ(TextToDateTime(FormatLocaleDateTime(t, l), l), t);
  // Square brackets around the date are ignored.
  EXPECT_EQ(TextToDate("[29/02/2024]", l), Day(2024, 2, 29));
  EXPECT_THROW(TextToDate("30/02/2024", l), EExportConvertError);
  EXPECT_THROW(TextToDate("pronto", l), EExportConvertError);
  l.LongTimeFormat = "h:nn:ss ampm";
  l.TimeAMString = "a. m.";
  l.TimePMString = "p. m.";
  platform::DateTime pm = platform::DateTime::FromParts(2024, 2, 29, 19, 5, 0);
  EXPECT_EQ(FormatLocaleTime(pm, l), "7:05:00 p. m.");
  // The designator contains a blank and points, yet must be read whole: 7:05 with "p. m." has to
  // return to 19:05.
  EXPECT_EQ(TextToDateTime(FormatLocaleDateTime(pm, l), l), pm);
}

TEST(ExportConversions, ControlCharactersAndSmallHelpers) {
  // CR and LF together make one break, not two, and the control character with no replacement is
  // dropped.
  EXPECT_EQ(ConvertControls("a\tb\r\nc\x01", "<T>", "<BR>"), "a<T>b<BR>c");
  EXPECT_EQ(RemoveControlChars("a\tb\n"), "ab");
  EXPECT_EQ(InsertBefore("a;b;", ';', ';'), "a;;b;;");
  EXPECT_EQ(Dashes(3), "---");
  EXPECT_EQ(Dashes(-1), "");
  EXPECT_EQ(TimeStampText(PointLocale()).substr(0, 8), "Creado: ");
}

TEST(FooterFormat, OneFloatArgumentInTheLocalesNotation) {
  ExportLocale point = PointLocale(), comma = CommaLocale();
  struct Case {
    const char* Pattern;
    double Value;
    const ExportLocale* Locale;
    const char* Expected;
  };
  // Without a precision, %f writes two decimals, so 1.5 gives "1,50". %n adds thousands
  // separators, %m follows the locale's currency layout, and %e writes 15 significant digits and a
  // three-digit exponent.
  for (const Case& c :
       {Case{"Total: %.0f", 12, &point, "Total: 12"},
        Case{"Sin formato", 12, &point, "Sin formato"}, Case{"%f", 1.5, &comma, "1,50"},
        Case{"100%% de %0:.1f", 3, &point, "100% de 3.0"},
        Case{"%n", 1234567.891, &comma, "1.234.567,89"}, Case{"[%6.1f]", 2.5, &point, "[   2.5]"},
        Case{"[%-6.0f]", 2, &point, "[2     ]"}, Case{"%g", 0.5, &point, "0.5"},
        Case{"%e", 1234.5, &point, "1.23450000000000E+003"}, Case{"%m", -3, &comma, "-3,00 €"}}) {
    EXPECT_EQ(FormatFooter(c.Pattern, c.Value, *c.Locale), c.Expected) << c.Pattern;
  }
  // There is a single argument, so a second specifier, index 1 or a * width has nothing to take. A
  // percent sign at the end is refused too.
  for (const char* bad : {"%d", "%s", "%x", "%.0f %.0f", "%1:f", "%*f", "abc %"})
    EXPECT_THROW(FormatFooter(bad, 1, point), EExportConvertError) << bad;
}

// A precision whose text is longer than any fixed buffer is written whole, not cut short (a cut
// scientific text lost its exponent).
TEST(FooterFormat, LongPrecisionsAreWrittenWhole) {
  const ExportLocale point = PointLocale();
  EXPECT_EQ(FormatFooter("%.600f", 1, point), "1." + std::string(600, '0'));
  // For %e the precision counts significant digits: 1, 2 and 507 zeros make 509.
  EXPECT_EQ(FormatFooter("%.509e", 12, point), "1.2" + std::string(507, '0') + "E+001");
}
