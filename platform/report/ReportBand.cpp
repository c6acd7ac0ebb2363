// The band's element list.
#include "platform/report/ReportBand.h"

#include <utility>

namespace platform {

// A band holds one condition: a second call replaces the first, and an empty field name removes
// it. With a condition set, the band does not print when the report has no rows.
void ReportBand::SetPrintWhen(const std::string& field, Value value) {
  printWhenField_ = field;
  printWhenValue_ = std::move(value);
}

// Elements are painted in the order they are added, so a later one covers an earlier one where
// they overlap.
ReportElement& ReportBand::Add(ElementKind kind, QRectF box, TextStyle style,
                               const std::string& field, const std::string& format) {
  ReportElement& e = elements_.emplace_back();
  e.Kind = kind;
  e.Box = box;
  e.Style = style;
  e.FieldName = field;
  e.Format = format;
  return e;
}

ReportElement& ReportBand::AddLabel(const std::string& text, QRectF box, TextStyle style) {
  ReportElement& e = Add(ElementKind::Label, box, style);
  e.Text = text;
  return e;
}

// The name is not checked here; an unknown field raises only in Prepare.
ReportElement& ReportBand::AddField(const std::string& field, QRectF box, const std::string& format,
                                    TextStyle style) {
  return Add(ElementKind::Field, box, style, field, format);
}

ReportElement& ReportBand::AddField(DataSet& source, const std::string& field, QRectF box,
                                    const std::string& format, TextStyle style) {
  ReportElement& e = Add(ElementKind::SourceField, box, style, field, format);
  e.Source = &source;
  return e;
}

ReportElement& ReportBand::AddSum(const std::string& field, QRectF box, const std::string& format,
                                  TextStyle style) {
  return Add(ElementKind::Sum, box, style, field, format);
}

// FieldName stays empty, so Prepare resolves nothing for this element; the format and
// BlankWhenZero apply to the function's result.
ReportElement& ReportBand::AddComputed(ComputeFn compute, QRectF box, const std::string& format,
                                       TextStyle style) {
  ReportElement& e = Add(ElementKind::Computed, box, style, {}, format);
  e.Compute = std::move(compute);
  return e;
}

ReportElement& ReportBand::AddRule(QRectF box) {
  return Add(ElementKind::Rule, box, {});
}

// Only the size and boldness of the style count: PaintBand centres the caption whatever Align
// says.
ReportElement& ReportBand::AddFrame(const std::string& caption, QRectF box, TextStyle style) {
  ReportElement& e = Add(ElementKind::Frame, box, style);
  e.Text = caption;
  return e;
}

ReportElement& ReportBand::AddImage(const QImage& image, QRectF box) {
  ReportElement& e = Add(ElementKind::Image, box, {});
  e.Picture = image;
  return e;
}

}  // namespace platform
