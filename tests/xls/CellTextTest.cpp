// The text the imports read from a cell (what LeerCelda gives and TextoANumero reads back):
// numbers without exponent or thousands separators, whole numbers without decimals, the
// caller's decimal separator, 15 significant digits; booleans as a Spanish Excel shows them;
// error and empty cells as the empty text; texts as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "XlsTestSupport.h"
#include "platform/xls/WorkbookReader.h"

namespace {

using platform::CellKind;
using platform::WorkbookReader;

struct TextCase {
  const char* file;
  int sheet, row, col;
  const char* comma;  // with "," as the decimal separator
  const char* point;  // with "."
};

class CellText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CellText, IsTheTextTheImportsRead) {
  const TextCase& c = GetParam();
  WorkbookReader reader;
  reader.OpenFile(xlstest::Fixture(c.file));
  reader.SetActiveSheet(c.sheet);
  EXPECT_EQ(reader.CellText(c.row, c.col, ","), c.comma);
  EXPECT_EQ(reader.CellText(c.row, c.col, "."), c.point);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellText,
    ::testing::Values(
        // Whole numbers, whether written as RK integers or as doubles, have no decimals.
        TextCase{"xlwt_valores.xls", 1, 2, 3, "5", "5"},
        TextCase{"xlwt_valores.xls", 1, 3, 3, "5", "5"},
        TextCase{"xlwt_valores.xls", 1, 11, 3, "536870912", "536870912"},
        TextCase{"xlwt_valores.xls", 1, 12, 3, "-536870913", "-536870913"},
        TextCase{"xlwt_valores.xls", 1, 4, 3, "-0,5", "-0.5"},
        TextCase{"xlwt_valores.xls", 1, 6, 3, "1234,5678", "1234.5678"},
        // No exponent, however large or small.
        TextCase{"xlwt_valores.xls", 1, 7, 3, "100000000000000000000", "100000000000000000000"},
        TextCase{"xlwt_valores.xls", 1, 8, 3, "0,0000001", "0.0000001"},
        TextCase{"xlwt_valores.xls", 1, 15, 3, "12345678901234600000", "12345678901234600000"},
        // 15 significant digits: what Excel shows, without the binary noise of a sum.
        TextCase{"xlwt_valores.xls", 1, 9, 3, "123456789012346", "123456789012346"},
        TextCase{"xlwt_valores.xls", 1, 13, 3, "0,3", "0.3"},
        TextCase{"xlwt_valores.xls", 1, 14, 3, "0,333333333333333", "0.333333333333333"},
        TextCase{"lo_formulas.xls", 1, 4, 2, "0,3", "0.3"},
        TextCase{"lo_formulas.xls", 1, 5, 2, "1152921504606850000", "1152921504606850000"},
        // Dates read as their serial numbers: no import reads dates.
        TextCase{"xlwt_valores.xls", 1, 2, 5, "45351", "45351"},
        TextCase{"xlwt_valores.xls", 1, 4, 5, "45291,5732638889", "45291.5732638889"},
        // Booleans, stored and computed.
        TextCase{"xlwt_valores.xls", 1, 2, 4, "VERDADERO", "VERDADERO"},
        TextCase{"xlwt_valores.xls", 1, 3, 4, "FALSO", "FALSO"},
        TextCase{"lo_formulas.xls", 1, 3, 4, "FALSO", "FALSO"},
        // Errors and empty cells give the empty text; so does a place outside the sheet.
        TextCase{"lo_formulas.xls", 1, 2, 5, "", ""}, TextCase{"xlwt_valores.xls", 1, 8, 4, "", ""},
        TextCase{"xlwt_valores.xls", 1, 500, 300, "", ""},
        // Texts as they are: blanks, digits and separators kept.
        TextCase{"xlwt_valores.xls", 1, 7, 2, " con blancos ", " con blancos "},
        TextCase{"xlwt_valores.xls", 1, 9, 2, "1.234,5", "1.234,5"},
        TextCase{"lo_formulas.xls", 1, 2, 3, "F01 m°", "F01 m°"}));

// Plain digits with an optional sign and at most one decimal comma between digits.
bool Plain(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t coma = text.find(',');
  const std::size_t fin = coma == std::string::npos ? text.size() : coma;
  const auto digits = [&](std::size_t from, std::size_t to) {
    return from < to && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                    text.begin() + static_cast<std::ptrdiff_t>(to),
                                    [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  return digits(i, fin) && (coma == std::string::npos || digits(coma + 1, text.size()));
}

// Every number and date of the workbooks reads as plain digits with at most one separator,
// which parses back to the value rounded to 15 significant digits.
TEST(CellTextNumbers, ReadBackToTheValueToFifteenDigits) {
  int numbers = 0;
  for (const char* file : {"xlwt_valores.xls", "lo_formulas.xls", "crafted_mini.xls"}) {
    WorkbookReader reader;
    reader.OpenFile(xlstest::Fixture(file));
    for (int s = 1; s <= reader.SheetCount(); ++s) {
      reader.SetActiveSheet(s);
      for (int r = 1; r <= reader.MaxRow(); ++r) {
        for (int c = 1; c <= reader.MaxCol(); ++c) {
          const platform::CellValue value = reader.GetCellValue(r, c);
          if (value.Kind() != CellKind::Number && value.Kind() != CellKind::Date) continue;
          ++numbers;
          std::string text = value.AsText(",");
          ASSERT_TRUE(Plain(text)) << file << " " << r << "," << c << ": " << text;
          std::replace(text.begin(), text.end(), ',', '.');
          double back = 0;
          std::from_chars(text.data(), text.data() + text.size(), back);
          char rounded[40];
          std::snprintf(rounded, sizeof rounded, "%.15g", value.AsNumber());
          EXPECT_EQ(back, std::strtod(rounded, nullptr)) << file << " " << r << "," << c;
        }
      }
    }
  }
  EXPECT_GT(numbers, 5000);
}

}  // namespace
