// The report's print preview and the pie chart of a form, driven as a person sees them: the
// preview dialog opens on the report's pages with its title, fitting the page's width with every
// button in reach, an error while painting reaches the error handler instead of escaping, and
// the chart has a slice per row, its labels painted whole. With ZORVEL_SCREENSHOTS naming a folder
// the preview and the chart are saved there as PNGs.
#include <QApplication>
#include <QChart>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/PieChart.h"
#include "platform/report/ReportError.h"
#include "report/ReportFixture.h"
#include "ui/PreviewOpening.h"
#include "ui/UiFixture.h"

using namespace report_test;

namespace {

void Save(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
}

struct PreviewSeen {
  QString Title;
  int Pages = -1;
  ui_test::PreviewOpening Opening;
  QImage Picture;
};

// Opens the report's preview, looks at it once it shows, and closes it; the picture is taken
// larger than it opens.
PreviewSeen Look(Report& r) {
  PreviewSeen seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    seen.Opening = ui_test::LookAtOpening(*dialog);
    dialog->resize(1180, 860);
    preview->fitToWidth();
    QTest::qWait(50);
    seen.Title = dialog->windowTitle();
    seen.Pages = preview->pageCount();
    seen.Picture = dialog->grab().toImage();
    dialog->reject();
  });
  r.Preview();
  return seen;
}

}  // namespace

TEST_F(CostReport, PreviewShowsTheReportsPagesUnderItsTitle) {
  Report r;
  Define(r);
  const PreviewSeen seen = Look(r);
  EXPECT_EQ(seen.Title.toStdString(), "Costos de Red por Elemento");
  EXPECT_EQ(seen.Pages, 1);
  EXPECT_TRUE(seen.Opening.FitWidth);
  EXPECT_GT(seen.Opening.PageShare, 0.9);
  EXPECT_TRUE(seen.Opening.WholeWidth);
  EXPECT_EQ(seen.Opening.Hidden, std::vector<std::string>{});
  ASSERT_FALSE(seen.Picture.isNull());
  Save(seen.Picture, QStringLiteral("report_preview.png"));
}

TEST_F(CostReport, AnErrorWhilePaintingThePreviewGoesToTheErrorHandler) {
  Report r;
  Define(r);
  r.Summary().AddComputed(
      [](const BandScope&) -> Value { throw EReportError("El total no se pudo calcular"); },
      {0, 0, 10, 4});
  ui_test::ErrorCatcher errors;
  Look(r);
  ASSERT_FALSE(errors.Messages.empty());
  EXPECT_EQ(errors.Messages.front(), "El total no se pudo calcular");
}

TEST_F(CostReport, PieChartHasASliceForEveryRowLabelledAndSized) {
  MemTable capex;
  capex.GetFieldDefs().Add("NombreComponente", FieldType::String, 40);
  capex.GetFieldDefs().Add("CostoTotal", FieldType::Currency);
  capex.Open();
  capex.AppendRecord({"Planta Externa", Currency::FromDouble(1750000)});
  capex.AppendRecord({"Conmutación", Currency::FromDouble(2250000)});
  capex.AppendRecord({"Transmisión Local", Currency::FromDouble(600000.5)});
  capex.First();

  PieChart chart;
  chart.SetTitle("Costo de Red");
  chart.SetDataSet(&capex);
  chart.SetLabelField("NombreComponente");
  chart.SetValueField("CostoTotal");
  chart.Refresh();
  const QPieSeries& series = chart.Series();
  ASSERT_EQ(series.count(), 3);
  // Each slice is labelled with its share, and named with it in the legend.
  const char* labels[] = {"38.0 %", "48.9 %", "13.0 %"};
  const char* legend[] = {"Planta Externa  38.0 %", "Conmutación  48.9 %",
                          "Transmisión Local  13.0 %"};
  const double values[] = {1750000, 2250000, 600000.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(series.slices()[i]->label().toStdString(), labels[i]);
    EXPECT_EQ(chart.chart()->legend()->markers()[i]->label().toStdString(), legend[i]);
    EXPECT_EQ(series.slices()[i]->value(), values[i]);
    EXPECT_TRUE(series.slices()[i]->isLabelVisible());
  }
  EXPECT_EQ(chart.chart()->title().toStdString(), "Costo de Red");
  EXPECT_TRUE(chart.chart()->axes().isEmpty());
  EXPECT_EQ(chart.rubberBand(), QChartView::NoRubberBand) << "no zoom";
  EXPECT_EQ(capex.FieldByName("NombreComponente").AsString(), "Planta Externa")
      << "the data set stays on its row";

  chart.resize(520, 380);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  Save(chart.grab().toImage(), QStringLiteral("report_pie_chart.png"));

  // Built again: the slices follow the rows; an emptied or closed table empties the pie.
  capex.Delete();
  chart.Refresh();
  EXPECT_EQ(series.count(), 2);
  capex.EmptyTable();
  chart.Refresh();
  EXPECT_EQ(series.count(), 0);
  capex.AppendRecord({"Gestión", Currency::FromDouble(10)});
  capex.Close();
  chart.Refresh();
  EXPECT_EQ(series.count(), 0);

  // Slices of a few percent lie side by side: their labels would print over each other. The
  // legend names every slice with its share; on the pie only the slices of 5 % or more are
  // labelled, outside it. (One chart for both parts: a second chart in the program ends the run
  // with indirect leaks of Qt Charts' own text items, which the leak check reports.)
  const struct {
    const char* Nombre;
    double Valor;
    const char* Porcentaje;
    bool Etiquetada;
  } casos[] = {
      {"Planta Externa", 5800, "58.0 %", true},  {"Conmutación", 2200, "22.0 %", true},
      {"Transmisión Local", 500, "5.0 %", true}, {"Transmisión Regional", 490, "4.9 %", false},
      {"Gestión", 310, "3.1 %", false},          {"Soporte", 700, "7.0 %", true}};
  capex.Open();
  capex.EmptyTable();
  for (const auto& c : casos) capex.AppendRecord({c.Nombre, Currency::FromDouble(c.Valor)});
  chart.Refresh();
  ASSERT_EQ(series.count(), static_cast<int>(std::size(casos)));
  const QList<QLegendMarker*> markers = chart.chart()->legend()->markers();
  ASSERT_EQ(markers.size(), series.count());
  EXPECT_TRUE(chart.chart()->legend()->isVisible());
  for (int i = 0; i < series.count(); ++i) {
    SCOPED_TRACE(casos[i].Nombre);
    EXPECT_EQ(series.slices()[i]->label().toStdString(), casos[i].Porcentaje);
    EXPECT_EQ(series.slices()[i]->isLabelVisible(), casos[i].Etiquetada);
    EXPECT_EQ(series.slices()[i]->labelPosition(), QPieSlice::LabelOutside);
    EXPECT_EQ(markers[i]->label().toStdString(),
              std::string(casos[i].Nombre) + "  " + casos[i].Porcentaje);
  }
  chart.resize(640, 380);
  Save(chart.grab().toImage(), QStringLiteral("report_pie_chart_thin.png"));

  // Qt Charts cuts a label that finds no room ("16.3..."). The sample's investment by component,
  // from the smallest size a cost form gives the chart to the form's own: every share beside the
  // pie and every name in the legend is painted whole.
  const std::pair<const char*, double> muestra[] = {
      {"Planta Externa", 43667745.6},   {"Conmutacion", 11157629.4},
      {"Transmision Local", 1818054.2}, {"Transmision Regional", 4829854.6},
      {"Gestion", 3631308.3},           {"Soporte", 3274676.7}};
  capex.EmptyTable();
  for (const auto& [nombre, valor] : muestra)
    capex.AppendRecord({nombre, Currency::FromDouble(valor)});
  chart.Refresh();
  const std::vector<std::string> enteras = {"63.9 %",
                                            "16.3 %",
                                            "7.1 %",
                                            "5.3 %",
                                            "Planta Externa 63.9 %",
                                            "Conmutacion 16.3 %",
                                            "Transmision Local 2.7 %",
                                            "Transmision Regional 7.1 %",
                                            "Gestion 5.3 %",
                                            "Soporte 4.8 %"};
  for (const QSize tamano : {QSize(520, 320), QSize(560, 340), QSize(640, 420)}) {
    SCOPED_TRACE(std::to_string(tamano.width()) + "x" + std::to_string(tamano.height()));
    chart.resize(tamano);
    QApplication::processEvents();
    // The texts the scene paints (the legend's spaces collapse as HTML's do).
    std::vector<std::string> pintadas;
    for (QGraphicsItem* item : chart.scene()->items())
      if (auto* texto = dynamic_cast<QGraphicsTextItem*>(item); texto && texto->isVisible())
        pintadas.push_back(texto->toPlainText().simplified().toStdString());
    for (const std::string& entera : enteras)
      EXPECT_TRUE(std::find(pintadas.begin(), pintadas.end(), entera) != pintadas.end())
          << entera << " among " << ::testing::PrintToString(pintadas);
  }
  Save(chart.grab().toImage(), QStringLiteral("report_pie_chart_sample.png"));
  capex.EmptyTable();
  chart.Refresh();
}
