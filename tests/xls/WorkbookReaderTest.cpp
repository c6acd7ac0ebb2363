// What the import wizards do with the reader: open, count the sheets, activate each in turn
// (from 1), read cells by row and column (from 1), the last used row and column; and what a
// reader without a workbook, a sheet number out of range and a failed open leave behind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "XlsTestSupport.h"
#include "platform/xls/WorkbookReader.h"
#include "platform/xls/XlsError.h"

namespace {

using platform::CellKind;
using platform::WorkbookReader;
using xlstest::Fixture;

TEST(WorkbookReader, WithoutAWorkbookHasNoSheetAndNoCells) {
  const WorkbookReader reader;
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.SheetCount(), 0);
  EXPECT_EQ(reader.ActiveSheet(), 0);
  EXPECT_EQ(reader.ActiveSheetName(), "");
  EXPECT_EQ(reader.MaxRow(), 0);
  EXPECT_EQ(reader.MaxCol(), 0);
  EXPECT_TRUE(reader.GetCellValue(1, 1).IsEmpty());
}

TEST(WorkbookReader, ActivatesSheetsCountedFromOne) {
  WorkbookReader reader;
  reader.OpenFile(Fixture("lo_formulas.xls"));
  ASSERT_EQ(reader.SheetCount(), 3);
  EXPECT_EQ(reader.ActiveSheet(), 1);
  const struct {
    const char* name;
    int rows, cols;
    const char* a1;
  } sheets[] = {
      {"Fórmulas", 11, 256, "Código"}, {"Vacía", 0, 0, ""}, {"Números", 2000, 6, "N0000"}};
  for (int s = 1; s <= 3; ++s) {
    reader.SetActiveSheet(s);
    EXPECT_EQ(reader.ActiveSheet(), s);
    EXPECT_EQ(reader.ActiveSheetName(), sheets[s - 1].name);
    EXPECT_EQ(reader.MaxRow(), sheets[s - 1].rows);
    EXPECT_EQ(reader.MaxCol(), sheets[s - 1].cols);
    EXPECT_EQ(reader.CellText(1, 1, ","), sheets[s - 1].a1);
  }
  for (const int wrong : {0, 4, -1}) {
    try {
      reader.SetActiveSheet(wrong);
      ADD_FAILURE() << "activated " << wrong;
    } catch (const std::out_of_range& error) {
      EXPECT_EQ(std::string(error.what()),
                "La hoja " + std::to_string(wrong) + " no existe en el libro.");
    }
  }
  EXPECT_EQ(reader.ActiveSheet(), 3);
}

TEST(WorkbookReader, ReadsCellsByRowAndColumnFromOne) {
  WorkbookReader reader;
  reader.OpenFile(Fixture("xlwt_valores.xls"));
  EXPECT_EQ(reader.GetCellValue(1, 1).AsText(","), "Código");  // A1
  EXPECT_EQ(reader.GetCellValue(2, 3).AsNumber(), 5);          // C2
  EXPECT_EQ(reader.GetCellValue(22, 256).AsText(","), "columna IV");
  // Formatted blank cells, the gap between rows and places outside the sheet are empty.
  for (const auto& [row, col] :
       {std::pair{17, 1}, {18, 2}, {19, 1}, {0, 1}, {1, 0}, {23, 1}, {1, 257}})
    EXPECT_EQ(reader.GetCellValue(row, col).Kind(), CellKind::Empty) << row << "," << col;
}

TEST(WorkbookReader, KeepsOnlyWorksheets) {
  WorkbookReader reader;
  reader.OpenFile(Fixture("crafted_mini.xls"));
  ASSERT_EQ(reader.SheetCount(), 2);  // the chart sheet between them is not one
  reader.SetActiveSheet(2);
  EXPECT_EQ(reader.ActiveSheetName(), "Vacía");
  EXPECT_EQ(reader.MaxRow(), 0);
}

TEST(WorkbookReader, KeepsItsWorkbookWhenAnotherFailsToOpen) {
  WorkbookReader reader;
  reader.OpenFile(Fixture("lo_formulas.xls"));
  reader.SetActiveSheet(3);
  EXPECT_THROW(reader.OpenFile(Fixture("crafted_filepass.xls")), platform::EXlsError);
  EXPECT_EQ(reader.SheetCount(), 3);
  EXPECT_EQ(reader.ActiveSheet(), 3);
  EXPECT_EQ(reader.CellText(1, 1, ","), "N0000");
  // A workbook opened starts on its first sheet.
  reader.OpenFile(Fixture("crafted_biff5.xls"));
  EXPECT_EQ(reader.ActiveSheet(), 1);
  EXPECT_EQ(reader.ActiveSheetName(), "Hoja Ñ");
}

}  // namespace
