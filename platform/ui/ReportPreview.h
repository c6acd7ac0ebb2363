// The tabular printout of a dataset: its visible grid columns as a table, one row per dataset
// row, on as many pages as it takes. Each page carries the heading lines, the title, the print
// date at the left and "Página n de m" at the right, the column titles with a rule under them,
// and the rows (each with its second line, when one is named); a text too wide for its column is
// cut with an ellipsis. A column is as wide as its width in characters or its title, whichever is
// wider; when the table is wider than the page, what the columns hold beyond their titles gives
// way, in proportion (titles wider than the page together scale down with everything).
//
// The rows are read in the dataset's order from its first row, through a quiet walk
// (DataSetWalk.h): the dataset ends on the row it stood on and its controls hear one change.
// The dataset must be open and browsing; a dataset being edited is refused rather than posted.
#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/ui/GridColumns.h"

class QPrinter;
class QWidget;

namespace platform {

struct TableReport {
  TableReport() = default;
  TableReport(QString title, QString date = {}) : Title(std::move(title)), Date(std::move(date)) {}

  QString Title;
  // The date printed in the header ("dd/MM/yyyy"); the day of printing when empty.
  QString Date;
  // Lines printed above the title on every page (the owner, the program).
  std::vector<QString> Heading;
  // A field whose text is printed on a line of its own under each row, across the page.
  std::string SecondLine;
  // The paper and margins of the preview's printer (the printer's own when not given).
  std::optional<QPageLayout> PageLayout;
};

// Prints the dataset's rows under the columns (only the visible ones) into the printer, which
// is set up by the caller (page size, orientation, output file). Raises EDatabaseError when the
// dataset is closed or not browsing. Returns the number of pages.
int PrintTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
               QPrinter& printer);

// Shows what paint draws on the printer in a modal print preview (QPrintPreviewDialog) with the
// title as its caption, from which the user prints on a printer or to a file. The preview opens
// fitting the page's width, sized for a screen of 1024 x 768 and wide enough there for its whole
// toolbar (the print button in reach). Errors while painting go to HandleException. What the
// printouts of the editors and the reports share.
void PreviewPrinter(QPrinter& printer, const QString& title,
                    const std::function<void(QPrinter&)>& paint, QWidget* parent = nullptr);

// Shows the printout in a modal print preview (PreviewPrinter).
void PreviewTable(DataSet& dataSet, const GridColumns& columns, const TableReport& report,
                  QWidget* parent = nullptr);

}  // namespace platform
