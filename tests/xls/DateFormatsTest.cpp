// Which number formats show dates: the built-in ones by number, the workbook's own by the date
// and time codes outside quoted text, escapes and bracketed codes.
#include <gtest/gtest.h>

#include "platform/xls/DateFormats.h"

namespace {

struct FormatCase {
  // 164 is the first number a workbook gives its own formats; rows with it expect both answers, so
  // there the format text must decide.
  std::uint16_t number;
  // Not owned; the rows point at string literals, which outlive the tests.
  const char* format;
  bool date;
};

class DateFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateFormats, ShowDatesByTheirCodes) {
  // The suite has no name generator, so test names end in a bare index; the message tells which
  // row failed.
  EXPECT_EQ(platform::IsDateFormat(GetParam().number, GetParam().format), GetParam().date)
      << GetParam().number << " " << GetParam().format;
}

// In 0.0\d the d is escaped and in [Red] it is bracketed, so neither makes a date; [h]:mm:ss still
// has mm and ss outside its brackets.
INSTANTIATE_TEST_SUITE_P(
    Formats, DateFormats,
    ::testing::Values(FormatCase{14, "", true}, FormatCase{22, "", true}, FormatCase{46, "", true},
                      FormatCase{4, "", false}, FormatCase{49, "", false},
                      FormatCase{0, "Estándar", false}, FormatCase{164, "dd/mm/yyyy", true},
                      FormatCase{164, "[$-C0A]dddd, d \"de\" mmmm \"de\" yyyy", true},
                      FormatCase{164, "[h]:mm:ss", true}, FormatCase{164, "hh:mm AM/PM", true},
                      FormatCase{164, "#,##0.00 \"días\"", false}, FormatCase{164, "0.0\\d", false},
                      FormatCase{164, "[Red]#,##0;[Blue]-0", false},
                      FormatCase{164, "_(* #,##0_);_(* (#,##0)", false},
                      FormatCase{164, "0.00E+00", false}, FormatCase{164, "General", false},
                      FormatCase{164, "\"VERDADERO\";\"VERDADERO\";\"FALSO\"", false},
                      FormatCase{164, "@", false}));

}  // namespace
