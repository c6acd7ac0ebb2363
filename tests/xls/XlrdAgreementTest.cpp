// The reader against python3-xlrd on workbooks of every writer we have: python3-xlwt,
// LibreOffice's Excel 97 filter, workbooks written byte by byte (the mini stream, every kind of
// CONTINUE boundary, odd records, the 1904 date system, Excel 5.0/95), and a 65,535-row sheet
// made by xlwt at run time, whose file is large enough to list its FAT through DIFAT sectors.
#include <gtest/gtest.h>

#include "XlsTestSupport.h"

namespace {

using xlstest::ExpectSameAsXlrd;
using xlstest::Fixture;

class XlrdAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(XlrdAgreement, ReadsTheValuesXlrdReads) {
  ExpectSameAsXlrd(Fixture(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlrdAgreement,
                         ::testing::Values("xlwt_valores.xls", "lo_formulas.xls",
                                           "crafted_mini.xls", "crafted_biff5.xls"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(XlrdAgreementLarge, ReadsAFullSheetOfElevenColumns) {
  const xlstest::TempFolder folder;
  const std::string path = folder / "grande.xls";
  xlstest::Python(
      "-c '\nimport xlwt, sys\nbook = xlwt.Workbook()\nsheet = book.add_sheet(\"Datos\")\n"
      "for r in range(65535):\n"
      "    for c in range(11):\n"
      "        sheet.write(r, c, \"CX%05d\" % r if c == 0 else r * 11 + c if c % 2 else (r + c) / "
      "8)\n"
      "book.save(sys.argv[1])\n' " +
      path);
  // Above 109 FAT sectors of 512 bytes the FAT is listed in DIFAT sectors too.
  ASSERT_GT(xlstest::ReadBytes(path).size(), 109u * 128 * 512);
  ExpectSameAsXlrd(path);
}

}  // namespace
