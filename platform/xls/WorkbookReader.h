// The workbook reader of the import wizards: opens an Excel 97-2003 (or 5.0/95) workbook file,
// tells how many worksheets it has, makes one of them active, and gives the values of the
// active sheet's cells and its last used row and column. Sheets, rows and columns count from 1.
//
// The whole workbook is read when it is opened; the reader then holds its values (about 16
// bytes a cell, plus the texts) until another workbook is opened or the reader is destroyed.
// A reader with no workbook has no sheets; its active sheet is 0 and every cell is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xls/CellValue.h"

namespace platform {

class Sheet;
class Workbook;

class WorkbookReader {
 public:
  WorkbookReader();
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader&) = delete;
  WorkbookReader& operator=(const WorkbookReader&) = delete;

  // Reads the workbook file (a UTF-8 path); its first sheet becomes active. Throws EXlsError
  // with the file's name in the message when the file cannot be read as a workbook; the
  // workbook open before stays open then.
  void OpenFile(const std::string& fileName);
  // The same from the bytes of a file (which need not outlive the call).
  void OpenBytes(std::span<const std::uint8_t> bytes);

  bool IsOpen() const { return workbook_ != nullptr; }
  // The number of worksheets (0 when none is open).
  int SheetCount() const;
  // The active sheet, from 1 (0 when none is open).
  int ActiveSheet() const { return activeSheet_; }
  // Makes the sheet active; throws std::out_of_range unless 1 <= Sheet <= SheetCount().
  void SetActiveSheet(int sheet);
  // The active sheet's name (empty when none is open).
  std::string ActiveSheetName() const;

  // The value of the active sheet's cell by row and column (from 1); an empty cell, or one
  // outside the sheet, is empty.
  CellValue GetCellValue(int row, int col) const;
  // The cell's text as the imports read it (CellValue::AsText).
  std::string CellText(int row, int col, std::string_view decimalSeparator) const;
  // The active sheet's last used row and column (from 1): the last that hold a value; 0 for
  // an empty sheet.
  int MaxRow() const;
  int MaxCol() const;

 private:
  const Sheet* Active() const;
  void Open(std::vector<std::uint8_t> file);

  std::unique_ptr<Workbook> workbook_;
  int activeSheet_ = 0;
};

}  // namespace platform
