// One thing a report band prints: a fixed text, a field of the band's row or of a second data
// source, a sum over the band's rows, a value computed from them, a bar, a captioned frame or an
// image. Elements are placed in millimetres from the top left corner of their band and never
// move or grow: the report's author sizes each box for what it holds.
//
// How texts fit their box: a text is drawn on one line, vertically centred and aligned as its
// style says. Texts of the data (a field holding text) are cut with an ellipsis when wider than
// the box; labels and numbers are drawn whole, so a figure is never shown cut.
#pragma once

#include <QImage>
#include <QRectF>
#include <functional>
#include <string>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Value.h"

namespace platform {

class BandScope;

enum class ElementKind {
  Label,        // Text
  Field,        // FieldName of the report's rows
  SourceField,  // FieldName of Source's current row
  Sum,          // the sum of FieldName over the band's rows
  Computed,     // Compute's value
  Rule,         // a filled bar covering Box
  Frame,        // a rectangle around Box with Text centred along its top
  Image,        // Picture scaled into Box, keeping its proportions
};

struct TextStyle {
  double PointSize = 8;
  bool Bold = false;
  Alignment Align = Alignment::Left;
};

using ComputeFn = std::function<Value(const BandScope&)>;

struct ReportElement {
  ElementKind Kind = ElementKind::Label;
  QRectF Box;  // millimetres from the band's top left corner
  std::string Text;
  std::string FieldName;
  DataSet* Source = nullptr;  // borrowed; must stay open until the report is prepared
  ComputeFn Compute;
  // The display format of the value (DisplayFormat.h); empty: the value's plain text.
  std::string Format;
  TextStyle Style;
  // A value equal to 0 prints as the empty text.
  bool BlankWhenZero = false;
  QImage Picture;
};

}  // namespace platform
