// TBoxLabel: a label that paints its caption inside an optional one-pixel border and up to two
// bevels, with separate horizontal and vertical placement of the text.
//
// Painting, in pixels from the top-left corner (W x H the size): the background is filled with
// Color; an outer bevel of BevelWidth lines (raised: white top and left, button shadow right and
// bottom; lowered: the other way round); a border rectangle inside it, drawn with the colour of
// the last bevel line (black when there is no outer bevel); an inner bevel inside that. The
// margin m counts the pixels the bevels and the border take from each side, the offset o those
// before the inner edge; the caption is measured with the label's font (wrapped at the width
// when WordWrap is set), placed by Alignment and HorizontalAlign (which, despite its name,
// places the text vertically), clamped to the margin and clipped to its rectangle. A disabled
// label paints its caption embossed: white one pixel right and down, then grey (128, 128, 128).
// An "&" in the caption underlines the next character.
//
// Every property setter repaints only when the value changes. TextBorder, FormatString and
// Decimals are kept for the forms that set them; painting does not use them.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace common {

class TBoxLabel : public QWidget {
  Q_OBJECT

 public:
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };
  enum THorizontalAlign { haTop, haCenter, haBottom };
  enum TBorderStyle { bsSingle, bsNone };
  enum TBevelCut { bvRaised, bvNone, bvLowered };

  // A label 70 x 20 whose object name and caption are `name`, coloured as a button face.
  explicit TBoxLabel(const QString& name, QWidget* parent = nullptr);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  THorizontalAlign HorizontalAlign() const { return horizontalAlign_; }
  void SetHorizontalAlign(THorizontalAlign value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  int TextBorder() const { return textBorder_; }
  void SetTextBorder(int value);
  const QString& FormatString() const { return formatString_; }
  void SetFormatString(const QString& value);
  std::int8_t Decimals() const { return decimals_; }
  void SetDecimals(std::int8_t value);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& value);
  const QColor& Color() const { return color_; }
  void SetColor(const QColor& value);

  QSize sizeHint() const override { return QSize(70, 20); }

 signals:
  void Click();
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  template <typename T>
  void Store(T& member, const T& value);

  TAlignment alignment_ = taCenter;
  THorizontalAlign horizontalAlign_ = haCenter;
  TBorderStyle borderStyle_ = bsNone;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvLowered;
  int bevelWidth_ = 1;
  bool wordWrap_ = false;
  int textBorder_ = 2;
  QString formatString_;
  std::int8_t decimals_ = 0;
  QString caption_;
  QColor color_;
  bool pressed_ = false;
};

}  // namespace common
