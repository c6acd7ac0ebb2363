/*
 * Presents a workbook reader's active sheet to Qt views, keeping only the sheet's extent and
 * asking the reader for each cell on demand. SetReader and Reload take the extent inside a model
 * reset, and the row and column counts answer from it until the next Reload. Model indexes count
 * from 0 and the reader's cells from 1, so data adds one to both. Text and alignment are chosen by
 * the cell's kind, with dates formatted apart from the other values.
 */
#include "platform/ui/SheetModel.h"

#include "engine/base/DateUtils.h"
#include "platform/xls/WorkbookReader.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

// A date cell as "dd/mm/yyyy hh:mm:ss" (without the time at midnight, without the date below
// one day); the number's text when it is not a date the engine can hold.
QString DateText(const CellValue& value, const std::string& separator) {
  std::int64_t timestamp = 0;
  try {
    timestamp = value.AsDateTime();
  } catch (const EXlsError&) {
    return QString::fromStdString(value.AsText(separator));
  }
  const engine::TDateParts date = engine::DecodeDate(timestamp / engine::kMsPerDay);
  // Milliseconds are cut off, not rounded. 45,296 seconds give 12:34:56: 45,296 / 3600 is 12,
  // 45,296 / 60 % 60 is 34 and 45,296 % 60 is 56.
  const std::int64_t seconds = timestamp % engine::kMsPerDay / 1000;
  const QString time = QStringLiteral("%1:%2:%3")
                           .arg(seconds / 3600, 2, 10, QChar('0'))
                           .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                           .arg(seconds % 60, 2, 10, QChar('0'));
  if (value.AsNumber() < 1) return time;
  const QString day = QStringLiteral("%1/%2/%3")
                          .arg(date.Day, 2, 10, QChar('0'))
                          .arg(date.Month, 2, 10, QChar('0'))
                          .arg(date.Year, 4, 10, QChar('0'));
  return seconds == 0 ? day : day + QChar(' ') + time;
}

}  // namespace

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetModel::SetReader(const WorkbookReader* reader) {
  reader_ = reader;
  Reload();
}

void SheetModel::SetDecimalSeparator(const std::string& separator) {
  separator_ = separator;
  // An empty sheet has no valid corner indexes to report, so the signal is skipped. Only the text
  // depends on the separator, hence the single role.
  if (rows_ > 0 && columns_ > 0)
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void SheetModel::Reload() {
  beginResetModel();
  rows_ = reader_ ? reader_->MaxRow() : 0;
  columns_ = reader_ ? reader_->MaxCol() : 0;
  endResetModel();
}

QString SheetModel::ColumnLetters(int column) {
  QString letters;
  // Base 26 without a zero digit, hence the minus one at each step. For 28, 27 % 26 gives "B" and
  // 27 / 26 leaves 1, which puts "A" in front: "AB". Zero or less gives an empty string.
  for (; column > 0; column = (column - 1) / 26) letters.prepend(QChar('A' + (column - 1) % 26));
  return letters;
}

// A table's cells have no children, so a valid parent has no rows.
int SheetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  if (reader_ == nullptr || !index.isValid() ||
      (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
    return {};
  const CellValue value = reader_->GetCellValue(index.row() + 1, index.column() + 1);
  if (role == Qt::TextAlignmentRole) {
    switch (value.Kind()) {
      case CellKind::Number:
      case CellKind::Date:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      case CellKind::Boolean:
      case CellKind::Error:
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
      default:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  switch (value.Kind()) {
    case CellKind::Empty:
      return {};
    case CellKind::Date:
      return DateText(value, separator_);
    case CellKind::Error:
      return QString::fromStdString(value.ErrorText());
    default:
      return QString::fromStdString(value.AsText(separator_));
  }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  return orientation == Qt::Horizontal ? ColumnLetters(section + 1) : QString::number(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace platform
