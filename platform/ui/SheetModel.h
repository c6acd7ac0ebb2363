// The grid model of a workbook: a read-only QAbstractTableModel over the active sheet of a
// WorkbookReader, for the grid in which the import wizards show the workbook they read.
//
// Rows and columns run to the sheet's last used row and column; the headers are the row
// numbers and the column letters ("A" ... "IV"), as a spreadsheet shows them. A cell shows the
// text the imports read from it (CellValue::AsText, with the model's decimal separator), except
// a date, shown as "dd/mm/yyyy" with "hh:mm:ss" when it has a time (a time alone below one
// day), and an error, shown as Excel names it ("#DIV/0!"). Numbers and dates lie to the right,
// booleans and errors in the middle, texts to the left.
//
// The model asks the reader for a cell when the view paints it and copies nothing. Reload
// (after the reader opened a workbook or changed its active sheet) takes the active sheet's
// extent again and resets the views. The reader is borrowed: it must outlive the model, or be
// replaced (SetReader) before it goes.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>

namespace platform {

class WorkbookReader;

class SheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SheetModel(QObject* parent = nullptr);

  // Shows the reader's active sheet (nothing for nullptr).
  void SetReader(const WorkbookReader* reader);
  const WorkbookReader* Reader() const { return reader_; }
  // The decimal separator of the numbers shown ("." until set; the wizards give the user's).
  void SetDecimalSeparator(const std::string& separator);
  // Shows the reader's active sheet as it is now.
  void Reload();

  // The letters of a column counted from 1: 1 "A", 26 "Z", 27 "AA", 256 "IV".
  static QString ColumnLetters(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const WorkbookReader* reader_ = nullptr;
  std::string separator_ = ".";
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace platform
