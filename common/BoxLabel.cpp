// TBoxLabel's painting. Lines are drawn as the classic line-to call draws them: from the start
// point up to, but not including, the end point; rectangles take their right and bottom edges
// as exclusive bounds.
#include "common/BoxLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace common {

namespace {

// A horizontal or vertical line from (x1, y1) towards (x2, y2), the end point left out.
void LineTo(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2) {
  if (y1 == y2 && x1 != x2) {
    // Going left or up, the start shifts by one so that the end point stays out: from x = 9 to x =
    // 0 it fills the nine pixels 1 to 9. A line of no length, or a slanted one, draws nothing.
    const int left = x2 > x1 ? x1 : x2 + 1;
    painter.fillRect(left, y1, std::abs(x2 - x1), 1, colour);
  } else if (x1 == x2 && y1 != y2) {
    const int top = y2 > y1 ? y1 : y2 + 1;
    painter.fillRect(x1, top, 1, std::abs(y2 - y1), colour);
  }
}

// Draws a bevel `inset` pixels inside the edges; returns the colour last drawn with.
QColor DrawBevel(QPainter& painter, TBoxLabel::TBevelCut cut, int width, int inset, int w, int h,
                 const QColor& shadow) {
  // Any cut other than bvRaised gets the lowered colours, so callers must rule out bvNone first.
  const QColor light = cut == TBoxLabel::bvRaised ? QColor(Qt::white) : shadow;
  const QColor dark = cut == TBoxLabel::bvRaised ? shadow : QColor(Qt::white);
  for (int k = 0; k < width; ++k) {
    const int near = k + inset;
    const int right = w - k - inset - 1;
    const int bottom = h - k - inset - 1;
    // The order of the four lines settles the corners. At 70 x 20 with k and inset 0, the top line
    // covers x 1 to 69 and the left line y 0 to 19; the right line then repaints the top right
    // corner dark, while the bottom line stops at x = 1 and leaves the bottom left corner light.
    LineTo(painter, light, right, near, near, near);
    LineTo(painter, light, near, near, near, h - k - inset);
    LineTo(painter, dark, right, near, right, bottom);
    LineTo(painter, dark, right, bottom, near, bottom);
  }
  return dark;
}

}  // namespace

TBoxLabel::TBoxLabel(const QString& name, QWidget* parent)
    : QWidget(parent), caption_(name), color_(palette().color(QPalette::Button)) {
  setObjectName(name);
  resize(70, 20);
}

// The template's body is in this source file, so the setters that use it belong here as well. Both
// arguments must have exactly the same type for T to be deduced.
template <typename T>
void TBoxLabel::Store(T& member, const T& value) {
  if (member == value) return;
  member = value;
  // This only schedules a paint, so several setters called in a row normally end in a single
  // repaint.
  update();
}

void TBoxLabel::SetAlignment(TAlignment value) {
  Store(alignment_, value);
}
void TBoxLabel::SetHorizontalAlign(THorizontalAlign value) {
  Store(horizontalAlign_, value);
}
void TBoxLabel::SetBorderStyle(TBorderStyle value) {
  Store(borderStyle_, value);
}
void TBoxLabel::SetBevelOuter(TBevelCut value) {
  Store(bevelOuter_, value);
}
void TBoxLabel::SetBevelInner(TBevelCut value) {
  Store(bevelInner_, value);
}
void TBoxLabel::SetBevelWidth(int value) {
  // A negative width is stored and read back as given; painting counts it as 0.
  Store(bevelWidth_, value);
}
void TBoxLabel::SetWordWrap(bool value) {
  Store(wordWrap_, value);
}
void TBoxLabel::SetTextBorder(int value) {
  Store(textBorder_, value);
}
void TBoxLabel::SetFormatString(const QString& value) {
  Store(formatString_, value);
}
void TBoxLabel::SetDecimals(std::int8_t value) {
  Store(decimals_, value);
}
void TBoxLabel::SetCaption(const QString& value) {
  Store(caption_, value);
}
void TBoxLabel::SetColor(const QColor& value) {
  Store(color_, value);
}

void TBoxLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  // A graphic control's client area is the whole control.
  const int cw = w;
  const int ch = h;
  const int bevel = std::max(0, bevelWidth_);
  const QColor shadow = palette().color(QPalette::Dark);
  painter.fillRect(0, 0, w, h, color_);

  // m and o grow by the same steps, so they are equal once the frames are drawn. With the default
  // bevels of width 1 and no border both end at 2; a border makes it 3.
  int m = 0;
  int o = 0;
  QColor pen = Qt::black;  // the pen before any bevel is drawn
  if (bevelOuter_ != bvNone) {
    pen = DrawBevel(painter, bevelOuter_, bevel, 0, w, h, shadow);
    m += bevel;
    o = bevel;
  }
  if (borderStyle_ == bsSingle) {
    // The rectangle (o, o, w - o, h - o), outlined with the current pen.
    const int right = w - o - 1;
    const int bottom = h - o - 1;
    // A label too small for the rectangle gets no outline, yet the border still counts in m and o.
    if (right >= o && bottom >= o) {
      painter.fillRect(o, o, right - o + 1, 1, pen);
      painter.fillRect(o, bottom, right - o + 1, 1, pen);
      painter.fillRect(o, o, 1, bottom - o + 1, pen);
      painter.fillRect(right, o, 1, bottom - o + 1, pen);
    }
    o += 1;
    m += 1;
  }
  if (bevelInner_ != bvNone) {
    DrawBevel(painter, bevelInner_, bevel, o, w, h, shadow);
    m += bevel;
    o += bevel;
  }

  const int wrap = wordWrap_ ? Qt::TextWordWrap : 0;
  // Measuring uses the same wrap and mnemonic flags as drawing, or the rectangle would not fit the
  // drawn text.
  const QRect measured = fontMetrics().boundingRect(
      QRect(0, 0, cw, ch), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | wrap, caption_);
  const int textWidth = measured.width();
  const int textHeight = measured.height();
  // The text rectangle as left, top, right, bottom, right and bottom exclusive.
  int left = 0;
  int top = 0;
  int right = textWidth;
  int bottom = textHeight;
  switch (horizontalAlign_) {
    case haTop:
      top += o;
      bottom += o;
      break;
    case haCenter:
      // Rounded half to even.
      top = static_cast<int>(std::lrint(ch / 2.0 - textHeight / 2.0));
      bottom = textHeight + top;
      break;
    case haBottom:
      top = ch - textHeight - o;
      bottom = ch - o;
      break;
  }
  switch (alignment_) {
    case taLeftJustify:
      // As o equals m, the text starts at twice the frame's thickness: at x = 4 with the default
      // bevels.
      left += o + m;
      right += o + m;
      break;
    case taRightJustify:
      // With width 70, a text 30 wide and o and m at 2, the text takes 35 to 65.
      left = cw - textWidth - o - m - 1;
      right = cw - o - m - 1;
      break;
    case taCenter:
      // The rectangle spans the whole inner width; the alignment flag centres the text inside it.
      left = o;
      right = cw - o;
      break;
  }
  // Text larger than the label is cut at the frame: a left-aligned caption 100 wide in a label of
  // 70 with m = 2 runs from 4 to 68, not to 104. If nothing is left between the margins, only the
  // background and frames are painted.
  left = std::max(left, m);
  top = std::max(top, m);
  right = std::min(right, cw - m);
  bottom = std::min(bottom, ch - m);
  if (right <= left || bottom <= top) return;

  const QRect text(left, top, right - left, bottom - top);
  const int horizontal = alignment_ == taLeftJustify    ? Qt::AlignLeft
                         : alignment_ == taRightJustify ? Qt::AlignRight
                                                        : Qt::AlignHCenter;
  const int flags = horizontal | Qt::AlignTop | Qt::TextShowMnemonic | wrap;
  const auto drawCaption = [&](const QRect& where, const QColor& colour) {
    painter.save();
    painter.setClipRect(where);
    painter.setPen(colour);
    painter.drawText(where, flags, caption_);
    painter.restore();
  };
  if (isEnabled()) {
    drawCaption(text, palette().color(QPalette::WindowText));
  } else {
    // White goes first so that the grey copy covers it. Its clip rectangle moves with it, which
    // keeps the last column and row of the highlight.
    drawCaption(text.translated(1, 1), Qt::white);
    drawCaption(text, QColor(128, 128, 128));
  }
}

void TBoxLabel::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held cancels the pending click.
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void TBoxLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  // The signal goes last, when pressed_ is already reset and the base class has handled the
  // release.
  if (click) emit Click();
}

void TBoxLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class handles a double click by calling mousePressEvent, which sets pressed_ again. A
  // full double click therefore emits Click, DblClick and, on the second release, Click once more.
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DblClick();
}

}  // namespace common
