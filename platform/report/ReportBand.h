// A band of a report: a strip of the page's full width and a fixed height holding elements.
// The report prints its bands in a fixed order (page header on every page; group headers, the
// detail once per row, group footers; the summary at the end), each at the height it was given.
// A band of height 0 prints nothing and takes no room.
//
// A band may be limited to the rows whose field holds one value (SetPrintWhen): it is then
// printed only when the row it stands for (BandScope.h) has that value, and takes no room
// otherwise. The elements are kept in a deque: a reference AddX returns stays valid for the
// band's life.
#pragma once

#include <deque>
#include <string>

#include "platform/report/ReportElement.h"

namespace platform {

class ReportBand {
 public:
  ReportBand() = default;
  ReportBand(const ReportBand&) = delete;
  ReportBand& operator=(const ReportBand&) = delete;

  double Height() const { return height_; }
  // In millimetres.
  void SetHeight(double height) { height_ = height; }

  // Prints the band only for rows whose field equals the value (compared as CompareValues
  // does, with case).
  void SetPrintWhen(const std::string& field, Value value);
  const std::string& PrintWhenField() const { return printWhenField_; }
  const Value& PrintWhenValue() const { return printWhenValue_; }

  // Boxes are in millimetres from the band's top left corner.
  ReportElement& AddLabel(const std::string& text, QRectF box, TextStyle style = {});
  // A field of the report's rows, in the row the band stands for.
  ReportElement& AddField(const std::string& field, QRectF box, const std::string& format = {},
                          TextStyle style = {});
  // A field of a second data source, read from its current row when the report is prepared.
  // The source is borrowed.
  ReportElement& AddField(DataSet& source, const std::string& field, QRectF box,
                          const std::string& format = {}, TextStyle style = {});
  // The sum of a field over the rows the band stands for (a group's rows in its footer, every
  // row in the summary).
  ReportElement& AddSum(const std::string& field, QRectF box, const std::string& format = {},
                        TextStyle style = {});
  // A value computed when the band prints, from its rows, sums, the page and the date.
  ReportElement& AddComputed(ComputeFn compute, QRectF box, const std::string& format = {},
                             TextStyle style = {});
  ReportElement& AddRule(QRectF box);
  ReportElement& AddFrame(const std::string& caption, QRectF box, TextStyle style = {});
  ReportElement& AddImage(const QImage& image, QRectF box);

  const std::deque<ReportElement>& Elements() const { return elements_; }

 private:
  ReportElement& Add(ElementKind kind, QRectF box, TextStyle style, const std::string& field = {},
                     const std::string& format = {});

  double height_ = 0;
  std::string printWhenField_;
  Value printWhenValue_;
  std::deque<ReportElement> elements_;
};

}  // namespace platform
