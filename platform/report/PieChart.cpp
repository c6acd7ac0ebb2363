// The pie chart over Qt Charts: one series in a chart without axes or zoom. The legend, at the
// right, names every slice with its share of the whole; on the pie a slice is labelled with its
// share alone, outside it, and only when it holds at least kPorcentajeEtiquetado of the whole, so
// that the thin slices of a few percent, which lie side by side, never print their labels over
// each other, and no name is cut short beside the pie. Qt Charts cuts a label that finds no room
// ("16.3..."): the pie is drawn smaller than Qt's default, leaving room beside it for the share
// labels, and the legend is kept as wide as its longest name asks, so that the layout never
// narrows it. The slices are made anew on every Refresh.
#include "platform/report/PieChart.h"

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <vector>

#include "platform/ui/DataSetWalk.h"

namespace platform {

namespace {

constexpr double kPorcentajeEtiquetado = 5.0;

// The pie's diameter as a share of the plot area (Qt's default is 0.7): at the smallest size a
// form gives the chart (520 x 320) a share label beside the pie's widest point still fits.
constexpr double kTamanoPastel = 0.6;

}  // namespace

PieChart::PieChart(QWidget* parent) : QChartView(parent), series_(new QPieSeries) {
  auto* chart = new QChart;
  series_->setPieSize(kTamanoPastel);
  chart->addSeries(series_);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->legend()->show();
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
}

void PieChart::SetTitle(const std::string& title) {
  chart()->setTitle(QString::fromStdString(title));
}

void PieChart::Refresh() {
  series_->clear();
  if (!dataSet_ || !dataSet_->Active() || dataSet_->IsEmpty()) return;
  Field& label = dataSet_->FieldByName(labelField_);
  Field& value = dataSet_->FieldByName(valueField_);
  std::vector<std::pair<QString, double>> rows;
  DataSetWalk walk(*dataSet_);
  dataSet_->First();
  while (!dataSet_->Eof()) {
    rows.emplace_back(QString::fromStdString(label.DisplayText()), value.AsFloat());
    dataSet_->Next();
  }
  walk.Finish();
  double total = 0;
  for (const auto& [texto, v] : rows) total += v;
  std::vector<QString> shares;
  for (const auto& [texto, v] : rows) {
    const double share = total > 0 ? 100.0 * v / total : 0.0;
    shares.push_back(QLocale().toString(share, 'f', 1) + QStringLiteral(" %"));
    QPieSlice* slice = series_->append(shares.back(), v);
    slice->setLabelPosition(QPieSlice::LabelOutside);
    slice->setLabelVisible(share >= kPorcentajeEtiquetado);
  }
  const QList<QLegendMarker*> markers = chart()->legend()->markers(series_);
  for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(rows.size()); ++i) {
    const auto n = static_cast<std::size_t>(i);
    markers[i]->setLabel(rows[n].first + QStringLiteral("  ") + shares[n]);
  }
  QLegend* legend = chart()->legend();
  legend->setMinimumWidth(0);
  legend->setMinimumWidth(legend->effectiveSizeHint(Qt::PreferredSize).width());
}

}  // namespace platform
