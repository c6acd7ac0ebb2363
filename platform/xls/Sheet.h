// One worksheet of a workbook as read: its name and its cells with a value (blank cells, which
// hold only a format, are not kept).
//
// Cells are kept in one vector sorted by row and column, 16 bytes each, with the index of each
// row's first cell beside it, so a cell is found by a binary search within its row and the
// memory grows with the cells, not with the sheet's extent. Texts are indexes into the
// workbook's list of strings, which the sheet borrows: the workbook outlives its sheets.
// A cell written twice keeps the value written last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xls/CellValue.h"

namespace platform {

class Sheet {
 public:
  // The largest row and column a BIFF8 sheet can hold (counted from 1).
  static constexpr int kMaxRows = 65536;
  static constexpr int kMaxColumns = 256;

  Sheet(std::string name, const std::vector<std::string>& strings, bool date1904);
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& Name() const { return name_; }
  // The last row and the last column (from 1) that hold a cell with a value; 0 when none.
  int MaxRow() const { return static_cast<int>(rowStart_.size()) - 1; }
  int MaxCol() const { return maxCol_; }
  // The value of a cell by row and column (from 1); empty outside the sheet.
  CellValue Cell(int row, int col) const;

  // Building, by the workbook's reader: room for Count cells first, then the cells with row
  // and column from 0 (the column below kMaxColumns), in any order; Finish once after the last.
  void Reserve(std::size_t count) { cells_.reserve(count); }
  void AddNumber(std::uint16_t row, std::uint8_t col, double value, bool date);
  void AddText(std::uint16_t row, std::uint8_t col, std::uint32_t stringIndex);
  void AddBoolean(std::uint16_t row, std::uint8_t col, bool value);
  void AddError(std::uint16_t row, std::uint8_t col, std::uint8_t code);
  void Finish();

 private:
  struct StoredCell {
    std::uint16_t row;
    std::uint8_t col;
    CellKind kind;
    std::uint32_t code;  // a text's string index, a boolean's value or an error's code
    double number;
  };
  static_assert(sizeof(StoredCell) == 16);

  void Add(const StoredCell& cell) { cells_.push_back(cell); }

  std::string name_;
  const std::vector<std::string>& strings_;
  bool date1904_;
  std::vector<StoredCell> cells_;
  std::vector<std::uint32_t> rowStart_ = {0};  // row r's cells: [rowStart_[r], rowStart_[r + 1])
  int maxCol_ = 0;
};

}  // namespace platform
