// A banded report over a data set: the printed form of the cost reports. The report's author
// gives the paper, the data set whose rows it prints, up to three nested groups and the bands
// with their elements (ReportBand.h); the report reads the rows, lays them out on pages
// (ReportLayout.h) and paints the pages on a printer, into a PDF file or in a print preview.
//
// The page is always landscape, on Letter or Legal paper, with a margin of 10 mm on each side;
// elements are placed in millimetres inside the printable area (PageWidth x PageHeight). The
// page header prints at the top of every page. Numbers and dates print through the display
// formats (DisplayFormat.h), with the separators and currency sign of the default QLocale read
// when the report is prepared.
//
// Lifetime: the data set and every second data source are borrowed; they must be open when the
// report is prepared, and may close afterwards (the pages print from what was read). Preparing
// again reads the rows again. A report is used on the window thread.
//
// Defining a report:
//
//   Report report;
//   report.SetPaper(PaperSize::Letter);
//   report.SetDataSet(&costos);
//   report.PageHeader().SetHeight(30);
//   report.PageHeader().AddLabel("Costo de Red", {0, 0, report.PageWidth(), 6}, {12, true,
//                                Alignment::Center});
//   ReportGroup& grupo = report.AddGroup("Grupo");
//   grupo.SetKeepTogether(true);
//   grupo.Footer().SetHeight(5);
//   grupo.Footer().AddSum("CostoTotal", {120, 0, 30, 5}, "$#,#", {8, true, Alignment::Right});
//   report.Detail().SetHeight(4.5);
//   report.Detail().AddField("Descripcion", {0, 0, 80, 4.5});
//   report.Detail().AddField("CostoTotal", {120, 0, 30, 4.5}, "$#,#").BlankWhenZero = true;
//   report.Preview(form);
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportGroup.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportRows.h"

class QFont;
class QPageLayout;
class QPagedPaintDevice;
class QWidget;

namespace platform {

enum class PaperSize { Letter, Legal };

// The font a text of the style prints in.
QFont ReportFont(const TextStyle& style);
// The width in millimetres of a one-line text printed in the style: what a box must give a
// caption or the widest figure of its column for it to stay inside.
double TextWidth(const std::string& text, const TextStyle& style);

class Report {
 public:
  static constexpr int kMaxGroups = 3;
  static constexpr double kMargin = 10;  // millimetres on each side

  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // The preview window's caption and the PDF document's title.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  PaperSize Paper() const { return paper_; }
  void SetPaper(PaperSize paper) { paper_ = paper; }
  // The printable area of the landscape page, in millimetres.
  double PageWidth() const;
  double PageHeight() const;

  // The rows to print (borrowed).
  DataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(DataSet* dataSet) { dataSet_ = dataSet; }

  ReportBand& PageHeader() { return pageHeader_; }
  ReportBand& Detail() { return detail_; }
  ReportBand& Summary() { return summary_; }
  // A group nested inside those added before (the first added is the outermost). Raises
  // EReportError past kMaxGroups.
  ReportGroup& AddGroup(const std::string& field);
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  ReportGroup& Group(int level) { return *groups_.at(static_cast<std::size_t>(level)); }

  // The date elements read as the print date (BandScope::PrintDate); the day the report is
  // prepared when not set.
  void SetPrintDate(DateTime date) {
    printDate_ = date;
    printDateSet_ = true;
  }

  // Reads the rows and the second sources' values and lays out the pages; returns their count.
  // Raises EReportError without a data set or for a field the rows lack, and what the data
  // sets raise (EDatabaseError: a data set closed or being edited, a field a second source
  // lacks).
  int Prepare();
  // The pages of the last Prepare (0 before any).
  int PageCount() const { return static_cast<int>(pages_.size()); }

  // Paints every page on the device (a printer, a PDF writer), preparing first when the report
  // has not been prepared; sets the device's page layout to the report's. Raises EReportError
  // when painting cannot start, and what a computed element raises.
  void Render(QPagedPaintDevice& device);
  // Prepares and writes the pages into a PDF file. Raises EReportError when the file cannot be
  // written.
  void ExportPdf(const std::string& path);
  // Prepares and shows the pages in a modal print preview, from which the user prints on a
  // printer or to a file. Errors while painting go to HandleException.
  void Preview(QWidget* parent = nullptr);

 private:
  QPageLayout PageLayout() const;
  // The text an element prints in a placed band (not for rules, frames and images).
  std::string ElementText(const ReportElement& e, const PlacedBand& band, int page) const;
  struct Canvas;
  void PaintBand(Canvas& canvas, const PlacedBand& band, int page) const;

  std::string title_;
  PaperSize paper_ = PaperSize::Letter;
  DataSet* dataSet_ = nullptr;
  ReportBand pageHeader_, detail_, summary_;
  std::vector<std::unique_ptr<ReportGroup>> groups_;
  DateTime printDate_{};
  bool printDateSet_ = false;

  // What Prepare found.
  ReportRows rows_;
  std::vector<ReportPage> pages_;
  NumberSymbols symbols_;
  DateTime preparedDate_{};
  std::unordered_map<const ReportElement*, int> columns_;    // fields and sums
  std::unordered_map<const ReportElement*, Value> sourced_;  // fields of second sources
};

}  // namespace platform
