// The tabular printout to PDF, read back with pdftotext (an independent reader): the title,
// the date, the column titles, every row and the page numbers are there, and the table ends
// where it stood. Its preview as it opens: readable and with every button in reach.
#include "platform/ui/ReportPreview.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "ui/PreviewOpening.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

class Printout : public Localidades {
 protected:
  // Prints into a PDF and gives the text pdftotext finds in it (layout kept).
  std::string PrintToText(const GridColumns& columns, int* pages = nullptr,
                          const TableReport& report = {QStringLiteral("Localidades"),
                                                       QStringLiteral("05/03/2026")}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = dir.filePath(QStringLiteral("listado.pdf"));
    printer.setOutputFileName(file);
    int n = PrintTable(table, columns, report, printer);
    if (pages) *pages = n;
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(30000));
    EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    return pdftotext.readAllStandardOutput().toStdString();
  }
  QTemporaryDir dir;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(Printout, HoldsTheTitleDateCaptionsRowsAndPageNumber) {
  GridColumns columns;
  columns.SetDataSet(&table);
  columns.Add("idLocalidad").SetTitleCaption("Número");
  columns.Add("Nombre").SetTitleCaption("Nombre");
  columns.Add("Poblacion").SetVisible(false);
  table.MoveBy(2);
  int pages = 0;
  std::string text = PrintToText(columns, &pages);
  EXPECT_EQ(pages, 1);
  for (const char* part : {"Localidades", "05/03/2026", "Página 1 de 1", "Número", "Nombre",
                           "11001", "Bogotá", "05001", "Medellín", "13001", "Cartagena"})
    EXPECT_TRUE(Has(text, part)) << part << " missing in:\n" << text;
  EXPECT_FALSE(Has(text, "7000000")) << "a hidden column is not printed";
  EXPECT_EQ(Nombre(), "Cali") << "the table ends where it stood";
}

TEST_F(Printout, ManyRowsGoOnNumberedPages) {
  table.DisableControls();
  for (int i = 0; i < 195; ++i)
    table.AppendRecord({std::to_string(20000 + i), "Municipio " + std::to_string(i), i});
  table.First();
  table.EnableControls();
  GridColumns columns;
  columns.SetDataSet(&table);
  int pages = 0;
  std::string text = PrintToText(columns, &pages);
  ASSERT_GT(pages, 1);
  const std::string last = "Página " + std::to_string(pages) + " de " + std::to_string(pages);
  EXPECT_TRUE(Has(text, "Página 1 de " + std::to_string(pages)));
  EXPECT_TRUE(Has(text, last));
  EXPECT_TRUE(Has(text, "Municipio 0 "));
  EXPECT_TRUE(Has(text, "Municipio 194"));
  EXPECT_TRUE(Has(text, "Poblacion"));
}

TEST_F(Printout, AnEditedOrClosedTableIsRefused) {
  GridColumns columns;
  columns.SetDataSet(&table);
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
  table.Edit();
  table.FieldByName("Nombre").SetAsString("Bogotá D.C.");
  EXPECT_THROW(PrintTable(table, columns, {}, printer), EDatabaseError);
  EXPECT_EQ(table.State(), DataSetState::Edit) << "the pending edit is not posted";
  table.Cancel();
  table.Close();
  EXPECT_THROW(PrintTable(table, columns, {}, printer), EDatabaseError);
}

// Heading lines above the title, a field on a second line of each row, and a narrow column that
// keeps its title beside a column far wider than the page.
TEST_F(Printout, HeadingLinesSecondLinesAndNarrowTitlesBesideAWideColumn) {
  GridColumns columns;
  columns.SetDataSet(&table);
  columns.Add("Poblacion").SetTitleCaption("Habitantes");
  columns.Add("Nombre").SetWidth(400);
  TableReport report(QStringLiteral("Localidades"), QStringLiteral("05/03/2026"));
  report.Heading = {QStringLiteral("Ondrel"), QStringLiteral("Modelo de prueba")};
  report.SecondLine = "idLocalidad";
  int pages = 0;
  const std::string text = PrintToText(columns, &pages, report);
  EXPECT_EQ(pages, 1);
  for (const char* part : {"Ondrel", "Modelo de prueba", "Habitantes", "7000000", "Bogotá"})
    EXPECT_TRUE(Has(text, part)) << part << " missing in:\n" << text;
  // Each row's code stands on the line under it.
  const std::size_t bogota = text.find("Bogotá");
  ASSERT_NE(bogota, std::string::npos);
  const std::size_t next = text.find('\n', bogota);
  const std::string under = text.substr(next + 1, text.find('\n', next + 1) - next - 1);
  EXPECT_NE(under.find("11001"), std::string::npos) << text;
  EXPECT_LT(text.find("Ondrel"), text.find("Localidades"));
}

// The preview opens fitting the page's width, standing or lying, and within a screen of
// 1024 x 768 with its title bar, where its toolbar shows every button: print is not put away
// in the toolbar's overflow.
TEST_F(Printout, ThePreviewOpensFittingThePageWidthWithEveryButtonInReach) {
  GridColumns columns;
  columns.SetDataSet(&table);
  for (const QPageLayout::Orientation orientation :
       {QPageLayout::Portrait, QPageLayout::Landscape}) {
    SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
    TableReport report(QStringLiteral("Localidades"), QStringLiteral("05/03/2026"));
    report.PageLayout = QPageLayout(QPageSize(QPageSize::A4), orientation,
                                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    PreviewOpening seen;
    QTimer::singleShot(0, [&seen] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = LookAtOpening(*dialog);
      dialog->reject();
    });
    PreviewTable(table, columns, report);
    EXPECT_LE(seen.Size.width(), 1024);
    EXPECT_LE(seen.Size.height(), 740);
    EXPECT_TRUE(seen.FitWidth);
    EXPECT_GT(seen.PageShare, 0.9);
    EXPECT_TRUE(seen.WholeWidth);
    EXPECT_EQ(seen.Hidden, std::vector<std::string>{});
    EXPECT_THAT(seen.Shown, ::testing::Contains("Print"));
  }
}
