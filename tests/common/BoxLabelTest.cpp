// TBoxLabel's pixels at the points that matter: bevels, border, the place of the text, its
// clamp and clip, the embossed disabled caption; and repainting only on a change.
#include "common/BoxLabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

using common::TBoxLabel;

// The fixture puts the first two and black into the label's palette. White and this grey are not
// set there, so the tests expect them from the label's own painting of highlights and disabled
// text. The five values differ, which lets a pixel be matched by exact comparison.
const QColor kFace(240, 240, 240);
const QColor kShadow(160, 160, 160);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);

// A label with fixed colours and an unsmoothed font, so that every pixel is one of a few.
class BoxLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name doubles as the initial caption, which RepaintsOnlyWhenAValueChanges relies on when
    // it sets "BoxLabel1" again and expects no paint.
    label_ = std::make_unique<TBoxLabel>(QStringLiteral("BoxLabel1"));
    QPalette colours = label_->palette();
    // Qt picks the colour group from the widget's state, and these tests render a label that is
    // never shown, one in a window and a disabled one. Setting all three groups keeps platform
    // colours out of each case.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      colours.setColor(group, QPalette::Button, kFace);
      colours.setColor(group, QPalette::Dark, kShadow);
      colours.setColor(group, QPalette::WindowText, kBlack);
    }
    label_->setPalette(colours);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    // Smoothed glyph edges would be blends of text and face colour, which the exact comparison in
    // Ink() would miss, so the measured rectangles would shrink.
    font.setStyleStrategy(QFont::NoAntialias);
    label_->setFont(font);
    // Set after the palette, so the label's own colour is known to be kFace whatever the
    // constructor took from the default palette. The repaint test depends on this value too.
    label_->SetColor(kFace);
  }

  QImage Render() {
    QImage image(label_->size(), QImage::Format_RGB32);
    // A new QImage has undefined contents. Magenta is none of the expected colours, so a pixel
    // that rendering leaves untouched cannot pass for face, bevel or text.
    image.fill(Qt::magenta);
    label_->render(&image);
    return image;
  }

  QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

  // The smallest rectangle holding every pixel of the colour (empty when there is none).
  static QRect Ink(const QImage& image, const QColor& colour, const QRect& within) {
    // Uniting with a null rectangle yields the other operand, so the first hit sets the result and
    // later ones stretch it: hits at (3,4) and (5,2) give left 3, top 2, right 5, bottom 4.
    // QRect's right() and bottom() are inclusive, hence the <= in both loops.
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y) {
      for (int x = within.left(); x <= within.right(); ++x) {
        if (image.pixelColor(x, y) == colour) ink |= QRect(x, y, 1, 1);
      }
    }
    return ink;
  }

  // The line height of the font in use, not of the glyphs painted. Ink is normally shorter, so
  // tests use this as a bound on the ink or to work out where the text rectangle starts.
  int TextHeight() const { return QFontMetrics(label_->font()).height(); }

  std::unique_ptr<TBoxLabel> label_;
};

TEST_F(BoxLabelTest, Defaults) {
  // A separate label, because SetUp() has already changed the palette, font and colour of label_.
  TBoxLabel label(QStringLiteral("lblArchivo"));
  EXPECT_EQ(label.objectName(), "lblArchivo");
  EXPECT_EQ(label.Caption(), "lblArchivo");
  EXPECT_EQ(label.size(), QSize(70, 20));
  EXPECT_EQ(label.Alignment(), TBoxLabel::taCenter);
  EXPECT_EQ(label.HorizontalAlign(), TBoxLabel::haCenter);
  EXPECT_EQ(label.BorderStyle(), TBoxLabel::bsNone);
  EXPECT_EQ(label.BevelOuter(), TBoxLabel::bvRaised);
  EXPECT_EQ(label.BevelInner(), TBoxLabel::bvLowered);
  EXPECT_EQ(label.BevelWidth(), 1);
  EXPECT_FALSE(label.WordWrap());
  EXPECT_EQ(label.TextBorder(), 2);
  EXPECT_TRUE(label.FormatString().isEmpty());
  EXPECT_EQ(label.Decimals(), 0);
  EXPECT_EQ(label.Color(), label.palette().color(QPalette::Button));
}

TEST_F(BoxLabelTest, DefaultFrameIsRaisedOutsideAndSunkenInside) {
  // Without text, the sample points near the centre, such as (35,10), show the bare face. The
  // label keeps its default 70 by 20 size, so the last column is 69 and the last row 19.
  label_->SetCaption(QString());
  const QImage image = Render();
  const struct {
    int x, y;
    QColor colour;
  } points[] = {
      // Outer raised bevel: white top and left (bottom-left corner included), shadow right
      // and bottom (top-right corner included).
      {0, 0, kWhite},
      {35, 0, kWhite},
      {68, 0, kWhite},
      {69, 0, kShadow},
      {0, 10, kWhite},
      {0, 19, kWhite},
      {69, 10, kShadow},
      {69, 19, kShadow},
      {1, 19, kShadow},
      {35, 19, kShadow},
      // Inner lowered bevel one pixel in: shadow top and left, white right and bottom.
      {1, 1, kShadow},
      {35, 1, kShadow},
      {68, 1, kWhite},
      {1, 18, kShadow},
      {1, 10, kShadow},
      {68, 10, kWhite},
      {68, 18, kWhite},
      {2, 18, kWhite},
      // Inside: the face colour.
      {2, 2, kFace},
      {67, 17, kFace},
      {35, 10, kFace},
  };
  for (const auto& p : points) {
    EXPECT_EQ(At(image, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(BoxLabelTest, SingleBorderWithoutBevelsIsBlack) {
  // With both bevels gone nothing is inset before the border, so it lies on the outermost pixels
  // and the face begins at (1,1).
  label_->SetBevelOuter(TBoxLabel::bvNone);
  label_->SetBevelInner(TBoxLabel::bvNone);
  label_->SetBorderStyle(TBoxLabel::bsSingle);
  label_->SetCaption(QString());
  const QImage image = Render();
  for (const QPoint p : {QPoint(0, 0), QPoint(69, 0), QPoint(0, 19), QPoint(69, 19), QPoint(35, 0),
                         QPoint(35, 19), QPoint(0, 10), QPoint(69, 10)}) {
    EXPECT_EQ(At(image, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
  }
  EXPECT_EQ(At(image, 1, 1), kFace);
  EXPECT_EQ(At(image, 68, 18), kFace);
}

TEST_F(BoxLabelTest, BorderInsideARaisedBevelTakesTheBevelsLastColour) {
  label_->SetBorderStyle(TBoxLabel::bsSingle);
  label_->SetBevelWidth(2);
  label_->SetCaption(QString());
  const QImage image = Render();
  // Two rows of outer bevel.
  EXPECT_EQ(At(image, 10, 0), kWhite);
  EXPECT_EQ(At(image, 10, 1), kWhite);
  EXPECT_EQ(At(image, 69, 10), kShadow);
  EXPECT_EQ(At(image, 68, 10), kShadow);
  // The border at offset 2, drawn with the shadow of the outer bevel.
  for (const QPoint p : {QPoint(2, 2), QPoint(67, 2), QPoint(2, 17), QPoint(67, 17)}) {
    EXPECT_EQ(At(image, p.x(), p.y()), kShadow) << p.x() << "," << p.y();
  }
  // The lowered inner bevel at offset 3 and 4; the face from 5 on.
  EXPECT_EQ(At(image, 10, 3), kShadow);
  EXPECT_EQ(At(image, 10, 4), kShadow);
  EXPECT_EQ(At(image, 66, 10), kWhite);
  EXPECT_EQ(At(image, 65, 10), kWhite);
  EXPECT_EQ(At(image, 10, 5), kFace);
  // The last face pixel: the frame takes 2 + 1 + 2 = 5 pixels on each side, leaving columns 5 to
  // 64 and rows 5 to 14.
  EXPECT_EQ(At(image, 64, 14), kFace);
}

TEST_F(BoxLabelTest, CaptionCentredInsideTheDefaultFrame) {
  label_->SetCaption(QStringLiteral("Abc"));
  const QImage image = Render();
  const QRect ink = Ink(image, kBlack, image.rect());
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 2);
  EXPECT_LE(ink.right(), 67);
  // 34.5 is the middle of columns 0 to 69. The tolerance covers rounding and the blank space
  // glyphs carry at their sides.
  EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 34.5, 2.0);
  // lrint() rounds halves to the even number in the default rounding mode: a height of 13 gives
  // 3.5 and so 4, while 15 gives 2.5 and so 2. Adding 0.5 and truncating would differ in the
  // second case.
  const int top = static_cast<int>(std::lrint(10 - TextHeight() / 2.0));
  EXPECT_GE(ink.top(), top);
  EXPECT_LT(ink.bottom(), top + TextHeight());
  // The frame stays as it was.
  EXPECT_EQ(At(image, 0, 0), kWhite);
  EXPECT_EQ(At(image, 68, 1), kWhite);
}

// The wizards' file-name captions: right-justified, a single border, no bevels.
TEST_F(BoxLabelTest, RightAndLeftJustifiedKeepClearOfTheBorder) {
  label_->SetBevelOuter(TBoxLabel::bvNone);
  label_->SetBevelInner(TBoxLabel::bvNone);
  label_->SetBorderStyle(TBoxLabel::bsSingle);
  label_->SetCaption(QStringLiteral("&Archivo: "));
  // Border and text are both black here, so the search must leave out the outermost pixel on each
  // side or the ink would span the whole label.
  const QRect inside(1, 1, 68, 18);

  label_->SetAlignment(TBoxLabel::taRightJustify);
  QRect ink = Ink(Render(), kBlack, inside);
  ASSERT_FALSE(ink.isEmpty());
  // Right edge of the text rectangle: 70 - o - m - 1 = 67 (exclusive); the trailing blank
  // leaves a few pixels free.
  EXPECT_LE(ink.right(), 66);
  EXPECT_GE(ink.right(), 56);

  label_->SetAlignment(TBoxLabel::taLeftJustify);
  ink = Ink(Render(), kBlack, inside);
  ASSERT_FALSE(ink.isEmpty());
  // Left edge: o + m = 2.
  EXPECT_GE(ink.left(), 2);
  EXPECT_LE(ink.left(), 3);
  // "&" underlines the "A" and is not painted itself: the ink starts with the "A".
  QFontMetrics metrics(label_->font());
  EXPECT_LE(ink.width(), metrics.horizontalAdvance(QStringLiteral("Archivo: ")) + 1);
}

TEST_F(BoxLabelTest, VerticalPlacement) {
  label_->resize(70, 40);
  label_->SetCaption(QStringLiteral("Xy"));
  const int h = TextHeight();

  // This property places the text vertically, despite its name; left and right belong to
  // SetAlignment().
  label_->SetHorizontalAlign(TBoxLabel::haTop);
  QRect ink = Ink(Render(), kBlack, QRect(0, 0, 70, 40));
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.top(), 2);  // shifted down by the offset of the two bevels
  EXPECT_LT(ink.bottom(), 2 + h);
  const int topInk = ink.top();

  label_->SetHorizontalAlign(TBoxLabel::haBottom);
  ink = Ink(Render(), kBlack, QRect(0, 0, 70, 40));
  EXPECT_LT(ink.bottom(), 38);
  EXPECT_GE(ink.top(), 38 - h);
  // Caption and font are unchanged, so the gap between the text rectangle's top and the first ink
  // cancels out and the difference is exact. With a height of 13 the text top moves from 2 to 25,
  // that is by 23.
  EXPECT_EQ(ink.top() - topInk, (38 - h) - 2);

  label_->SetHorizontalAlign(TBoxLabel::haCenter);
  ink = Ink(Render(), kBlack, QRect(0, 0, 70, 40));
  // For the same height of 13, 20 - 6.5 = 13.5 rounds to 14, which is 12 below the top placement.
  EXPECT_EQ(ink.top() - topInk, static_cast<int>(std::lrint(20 - h / 2.0)) - 2);
}

TEST_F(BoxLabelTest, WideCaptionIsClippedToTheClampedRectangle) {
  label_->SetCaption(QStringLiteral("Un texto mucho más largo que el control"));
  for (const auto alignment :
       {TBoxLabel::taLeftJustify, TBoxLabel::taCenter, TBoxLabel::taRightJustify}) {
    label_->SetAlignment(alignment);
    const QImage image = Render();
    const QRect ink = Ink(image, kBlack, image.rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 2) << alignment;
    EXPECT_LE(ink.right(), 67) << alignment;
    // Row 10 runs through the middle of the text, so overflowing glyphs would overwrite these
    // frame pixels first.
    EXPECT_EQ(At(image, 1, 10), kShadow) << alignment;
    EXPECT_EQ(At(image, 68, 10), kWhite) << alignment;
    EXPECT_EQ(At(image, 69, 10), kShadow) << alignment;
  }
}

TEST_F(BoxLabelTest, WordWrapBreaksAtBlanks) {
  label_->resize(70, 60);
  label_->SetCaption(QStringLiteral("uno dos tres cuatro"));
  const int lineHeight = TextHeight();
  // The unwrapped caption fits one line height. This baseline shows that the extra height measured
  // below comes from SetWordWrap() alone.
  EXPECT_LT(Ink(Render(), kBlack, QRect(0, 0, 70, 60)).height(), lineHeight + 1);
  label_->SetWordWrap(true);
  const QRect ink = Ink(Render(), kBlack, QRect(0, 0, 70, 60));
  EXPECT_GT(ink.height(), lineHeight);
  EXPECT_GE(ink.left(), 2);
  EXPECT_LE(ink.right(), 67);
}

TEST_F(BoxLabelTest, DisabledCaptionIsEmbossed) {
  label_->resize(90, 24);
  label_->SetCaption(QStringLiteral("Texto"));
  label_->setEnabled(false);
  const QImage image = Render();
  // The area within the two bevels of a 90 by 24 label, columns 2 to 87 and rows 2 to 21. The
  // bevels contain white, which would otherwise count as part of the embossed copy.
  const QRect inside(2, 2, 86, 20);
  const QRect grey = Ink(image, kGrey, inside);
  const QRect white = Ink(image, kWhite, inside);
  ASSERT_FALSE(grey.isEmpty());
  EXPECT_TRUE(Ink(image, kBlack, inside).isEmpty());
  // The white copy lies one pixel right and down of the grey one.
  EXPECT_EQ(white.right(), grey.right() + 1);
  EXPECT_EQ(white.bottom(), grey.bottom() + 1);
  for (int y = grey.top(); y <= grey.bottom(); ++y) {
    for (int x = grey.left(); x <= grey.right(); ++x) {
      // Grey lies over white where the copies overlap, so a diagonal neighbour that is itself grey
      // proves nothing and is skipped. Any other must show the white copy: grey at (10,8) needs
      // white at (11,9). The extra pixel stays within the image, since the search stops short of
      // the frame.
      if (image.pixelColor(x, y) == kGrey && image.pixelColor(x + 1, y + 1) != kGrey) {
        EXPECT_EQ(image.pixelColor(x + 1, y + 1), kWhite) << x + 1 << "," << y + 1;
      }
    }
  }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    // Returning false lets the event go on to the label, which still paints normally.
    return false;
  }
};

TEST_F(BoxLabelTest, RepaintsOnlyWhenAValueChanges) {
  QWidget window;
  window.resize(200, 100);
  // Paint events reach only a visible widget, so the label needs a real window. As a child added
  // before show(), it appears together with the window.
  label_->setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PaintCounter counter;
  label_->installEventFilter(&counter);
  // Paints still pending from the first exposure are delivered now, before the counter is reset,
  // so they are not charged to the setters.
  QCoreApplication::processEvents();
  counter.count = 0;

  // Each call repeats the value already held, either a constructor default or one given in
  // SetUp(). Changing a default means changing its entry here as well.
  const std::function<void()> sameValues[] = {
      [&] { label_->SetAlignment(TBoxLabel::taCenter); },
      [&] { label_->SetHorizontalAlign(TBoxLabel::haCenter); },
      [&] { label_->SetBorderStyle(TBoxLabel::bsNone); },
      [&] { label_->SetBevelOuter(TBoxLabel::bvRaised); },
      [&] { label_->SetBevelInner(TBoxLabel::bvLowered); },
      [&] { label_->SetBevelWidth(1); },
      [&] { label_->SetWordWrap(false); },
      [&] { label_->SetTextBorder(2); },
      [&] { label_->SetDecimals(0); },
      [&] { label_->SetFormatString(QString()); },
      [&] { label_->SetCaption(QStringLiteral("BoxLabel1")); },
      [&] { label_->SetColor(kFace); },
  };
  for (const auto& set : sameValues) set();
  // A requested update is painted from the event loop, not inside the setter, so the loop must run
  // before the count means anything.
  QTest::qWait(20);
  EXPECT_EQ(counter.count, 0);

  const std::function<void()> changes[] = {
      [&] { label_->SetAlignment(TBoxLabel::taLeftJustify); },
      [&] { label_->SetBevelWidth(3); },
      [&] { label_->SetTextBorder(5); },
      [&] { label_->SetCaption(QStringLiteral("Otro")); },
      [&] { label_->SetColor(Qt::yellow); },
  };
  // Qt merges update requests made close together into one paint. Resetting and waiting for each
  // change keeps one setter's paint from hiding another that requested none. More than one paint
  // is accepted, as the window system may cause its own.
  for (const auto& change : changes) {
    counter.count = 0;
    change();
    QTest::qWait(20);
    EXPECT_GE(counter.count, 1);
  }
  // The window would delete its child on leaving this scope, and label_ would then delete it
  // again. Detaching it returns sole ownership to the fixture.
  label_->setParent(nullptr);
}

TEST_F(BoxLabelTest, ClickAndDoubleClick) {
  QSignalSpy clicks(label_.get(), &TBoxLabel::Click);
  QSignalSpy doubleClicks(label_.get(), &TBoxLabel::DblClick);
  QTest::mouseClick(label_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseDClick(label_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(doubleClicks.count(), 1);
  QTest::mouseClick(label_.get(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  // Still the single click from the first left press: neither the simulated double click nor the
  // right button may add to it.
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
