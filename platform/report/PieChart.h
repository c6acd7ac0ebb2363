// The pie chart of a data set, shown on a form: one slice per row, named by one field and sized
// by another. A legend names every slice with its share of the whole; a slice of at least 5 % also
// has its share drawn beside it, so that thin slices never crowd their labels together. Every
// label is drawn whole, never cut short, at any size from the 520 x 320 a cost form gives it.
// The chart has a title and nothing to zoom or pan. It reads the rows when told to (Refresh),
// through a quiet walk (DataSetWalk.h), so the data set's user sees no move; a closed or empty data
// set gives an empty pie.
#pragma once

#include <QChartView>
#include <string>

#include "platform/dataset/DataSet.h"

class QPieSeries;

namespace platform {

class PieChart : public QChartView {
 public:
  explicit PieChart(QWidget* parent = nullptr);

  void SetTitle(const std::string& title);
  // The rows (borrowed; must outlive the chart or be set back to nullptr) and the fields that
  // label and size the slices.
  void SetDataSet(DataSet* dataSet) { dataSet_ = dataSet; }
  void SetLabelField(const std::string& field) { labelField_ = field; }
  void SetValueField(const std::string& field) { valueField_ = field; }

  // Makes the slices anew from the rows. Raises EDatabaseError for a field the data set lacks.
  void Refresh();

  // The slices, in the rows' order, each labelled with its share ("58.0 %").
  const QPieSeries& Series() const { return *series_; }

 private:
  DataSet* dataSet_ = nullptr;
  std::string labelField_, valueField_;
  QPieSeries* series_;  // owned by the chart
};

}  // namespace platform
