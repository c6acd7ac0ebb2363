// Readers write cells in row order almost always; Finish sorts only when they did not.
#include "platform/xls/Sheet.h"

#include <algorithm>

namespace platform {

Sheet::Sheet(std::string name, const std::vector<std::string>& strings, bool date1904)
    : name_(std::move(name)), strings_(strings), date1904_(date1904) {}

void Sheet::AddNumber(std::uint16_t row, std::uint8_t col, double value, bool date) {
  Add({row, col, date ? CellKind::Date : CellKind::Number, 0, value});
}

// The code field serves several kinds: a string's index here, 1 or 0 for a boolean, the error's
// code in AddError.
void Sheet::AddText(std::uint16_t row, std::uint8_t col, std::uint32_t stringIndex) {
  Add({row, col, CellKind::Text, stringIndex, 0});
}

void Sheet::AddBoolean(std::uint16_t row, std::uint8_t col, bool value) {
  Add({row, col, CellKind::Boolean, value ? 1u : 0u, 0});
}

void Sheet::AddError(std::uint16_t row, std::uint8_t col, std::uint8_t code) {
  Add({row, col, CellKind::Error, code, 0});
}

// Must run after the last cell is added and before Cell, which searches by the order and the row
// index built here.
void Sheet::Finish() {
  const auto before = [](const StoredCell& a, const StoredCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  if (!std::is_sorted(cells_.begin(), cells_.end(), before))
    std::stable_sort(cells_.begin(), cells_.end(), before);
  // Of cells at the same place, the one written last wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // In sorted cells, not being before the next one means being at the same place.
    if (kept > 0 && !before(cells_[kept - 1], cells_[i])) {
      cells_[kept - 1] = cells_[i];
    } else {
      cells_[kept++] = cells_[i];
    }
  }
  cells_.resize(kept);
  cells_.shrink_to_fit();
  rowStart_.assign(1, 0);
  maxCol_ = 0;
  // After this, rowStart_[r] is where 0-based row r begins and rowStart_[r + 1] where it ends:
  // cells in rows 0, 0 and 2 give 0, 2, 2, 3, so row 1 is the empty range from 2 to 2.
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    while (rowStart_.size() <= cells_[i].row) rowStart_.push_back(static_cast<std::uint32_t>(i));
    maxCol_ = std::max(maxCol_, cells_[i].col + 1);
  }
  if (!cells_.empty()) rowStart_.push_back(static_cast<std::uint32_t>(cells_.size()));
}

// Row and column count from 1 here, while the stored ones count from 0. A place outside the used
// area, or one with no stored cell, gives an empty value.
CellValue Sheet::Cell(int row, int col) const {
  if (row < 1 || row > MaxRow() || col < 1 || col > maxCol_) return {};
  const auto first = cells_.begin() + rowStart_[row - 1];
  const auto last = cells_.begin() + rowStart_[row];
  const auto it = std::lower_bound(first, last, col - 1,
                                   [](const StoredCell& cell, int c) { return cell.col < c; });
  if (it == last || it->col != col - 1) return {};
  switch (it->kind) {
    case CellKind::Number:
      return CellValue::Number(it->number, date1904_);
    case CellKind::Date:
      return CellValue::Date(it->number, date1904_);
    case CellKind::Text:
      return CellValue::Text(strings_[it->code]);
    case CellKind::Boolean:
      return CellValue::Boolean(it->code != 0);
    case CellKind::Error:
      return CellValue::Error(static_cast<std::uint8_t>(it->code));
    case CellKind::Empty:
      break;
  }
  return {};
}

}  // namespace platform
