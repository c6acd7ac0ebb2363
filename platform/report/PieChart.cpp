// The pie chart over Qt Charts: one series in a chart without axes or zoom, and without a
// legend, which would only repeat the labels beside the slices and take their room; the slices
// are made anew on every Refresh.
#include "platform/report/PieChart.h"

#include <QChart>
#include <QPieSeries>
#include <QPieSlice>

#include "platform/ui/DataSetWalk.h"

namespace platform {

PieChart::PieChart(QWidget* parent) : QChartView(parent), series_(new QPieSeries) {
  auto* chart = new QChart;
  chart->addSeries(series_);
  chart->legend()->hide();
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
  DataSetWalk walk(*dataSet_);
  dataSet_->First();
  while (!dataSet_->Eof()) {
    QPieSlice* slice =
        series_->append(QString::fromStdString(label.DisplayText()), value.AsFloat());
    slice->setLabelVisible(true);
    dataSet_->Next();
  }
  walk.Finish();
}

}  // namespace platform
