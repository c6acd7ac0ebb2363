// The tabular printout of a dataset: its visible grid columns as a table, one row per dataset
// row, on as many pages as it takes. Each page carries the title, the print date at the left and
// "Página n de m" at the right, the column titles with a rule under them, and the rows; a text
// too wide for its column is cut with an ellipsis. A column is as wide as its width in
// characters or its title, whichever is wider; the columns are scaled down together when the
// table is wider than the page.
//
// The rows are read in the dataset's order from its first row, through a quiet walk
// (DataSetWalk.h): the dataset ends on the row it stood on and its controls hear one change.
// The dataset must be open and browsing; a dataset being edited is refused rather than posted.
#pragma once

#include <QString>
#include <functional>

#include "platform/dataset/DataSet.h"
#include "platform/ui/GridColumns.h"

class QPrinter;
class QWidget;

namespace platform {

struct TableReport {
  QString Title;
  // The date printed in the header ("dd/MM/yyyy"); the day of printing when empty.
  QString Date;
};

// Prints the dataset's rows under the columns (only the visible ones) into the printer, which
// is set up by the caller (page size, orientation, output file). Raises EDatabaseError when the
// dataset is closed or not browsing. Returns the number of pages.
int PrintTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
               QPrinter& printer);

// Shows what paint draws on the printer in a modal print preview (QPrintPreviewDialog) with the
// title as its caption, from which the user prints on a printer or to a file. Errors while
// painting go to HandleException. What the printouts of the editors and the reports share.
void PreviewPrinter(QPrinter& printer, const QString& title,
                    const std::function<void(QPrinter&)>& paint, QWidget* parent = nullptr);

// Shows the printout in a modal print preview (PreviewPrinter).
void PreviewTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
                  QWidget* parent = nullptr);

}  // namespace platform
