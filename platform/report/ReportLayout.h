// Laying a report's rows out on pages: which band prints on which page and at what height.
//
// The bands follow one another in this order: for each row, the headers of the groups that
// start there (outermost first), the detail, the footers of the groups that end there
// (innermost first); after the last row the summary. Each page starts with the page header;
// the bands after it go down the page while they fit, and a band that does not fit starts the
// next page (a band is never split; one taller than a page is printed from a page's top, and
// what does not fit is cut). A group's start may open a new page earlier: always when its group
// asks for a new page, and when it keeps together and its whole run (header, rows, nested
// groups and footer) does not fit in the rest of the page but would on a page of its own.
// Bands that do not print (height 0, or a print-when value the row lacks) take no room.
#pragma once

#include <vector>

#include "platform/report/ReportBand.h"
#include "platform/report/ReportGroup.h"
#include "platform/report/ReportRows.h"

namespace platform {

// A band placed on a page, with the row it stands for and the rows it covers (BandScope.h).
struct PlacedBand {
  const ReportBand* Band;
  double Top;  // millimetres from the top of the page's printable area
  int Row, First, Last;
};

struct ReportPage {
  // The page header first, then the bands in the order they print.
  std::vector<PlacedBand> Bands;
};

struct ReportBands {
  const ReportBand* PageHeader;
  std::vector<const ReportGroup*> Groups;  // outermost first
  const ReportBand* Detail;
  const ReportBand* Summary;
};

// Lays the rows out on pages whose printable area is pageHeight millimetres tall. There is
// always at least one page. The groups' and print-when fields must be columns of the rows
// (raises EReportError naming one that is not).
std::vector<ReportPage> LayOutPages(const ReportRows& rows, const ReportBands& bands,
                                    double pageHeight);

}  // namespace platform
