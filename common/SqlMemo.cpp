// The SQL editor's text area. The line-number margin is a child widget laid over the left
// viewport margin; its width follows the count of digits of the last line number.
#include "common/SqlMemo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

#include "common/SqlHighlighter.h"

namespace common {

namespace {

// Implements an editor with a painted line-number strip, automatic indent and a popup completion
// list. The strip is a child widget without logic of its own: it passes size and paint requests
// back to the memo, which knows the geometry of the blocks. Changes in the count of blocks and
// resizes place the strip again, while Qt's update requests keep it in step with scrolling.
// Ctrl+Space starts completion from the word before the cursor, and the chosen text comes back
// through the completer's signal.
class LineNumberArea : public QWidget {
 public:
  explicit LineNumberArea(SqlMemo* memo) : QWidget(memo), memo_(memo) {}
  QSize sizeHint() const override { return QSize(memo_->LineNumberAreaWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { memo_->PaintLineNumbers(event); }

 private:
  SqlMemo* memo_;
};

}  // namespace

SqlMemo::SqlMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      lineNumberArea_(new LineNumberArea(this)),
      styler_(new SqlHighlighter(document())),
      completer_(
          new QCompleter(QStringList{QStringLiteral("SELECT"), QStringLiteral("WHERE")}, this)) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  setFont(font);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Measured after setFont, since the tab distance is in pixels of the current font: a blank 8
  // pixels wide gives 32.
  setTabStopDistance(4 * fontMetrics().horizontalAdvance(u' '));
  QPalette colours = palette();
  // Both groups are set so that the selection looks the same when the editor loses the focus.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
    colours.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  setPalette(colours);

  completer_->setWidget(this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  // QCompleter::activated also exists with a model index, so the overload must be named.
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& completion) { InsertCompletion(completion); });

  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargin(); });
  connect(this, &QPlainTextEdit::updateRequest, this,
          [this](const QRect& rect, int dy) { UpdateLineNumberArea(rect, dy); });
  // The signals above report later changes only; the margin for the initial document has to be set
  // here.
  UpdateMargin();
}

void SqlMemo::ApplyStyler() {
  styler_->rehighlight();
}

int SqlMemo::LineNumberAreaWidth() const {
  int digits = 1;
  for (int lines = std::max(1, blockCount()); lines >= 10; lines /= 10) ++digits;
  // At least two digits are reserved, so the text does not shift on going from 9 to 10 lines. With
  // 120 lines and a "9" of 9 pixels the width is 8 + 27 = 35.
  return 8 + fontMetrics().horizontalAdvance(u'9') * std::max(digits, 2);
}

void SqlMemo::PaintLineNumbers(QPaintEvent* event) {
  QPainter painter(lineNumberArea_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Dark));
  QTextBlock block = firstVisibleBlock();
  // The content offset turns document coordinates into viewport ones, which the strip shares
  // vertically. From here down the heights are added up, and the loop ends below the exposed area.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      painter.drawText(0, top, lineNumberArea_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    top += height;
    block = block.next();
  }
}

void SqlMemo::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (completer_->popup()->isVisible()) {
    // The list takes these keys itself.
    if (enter || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab ||
        event->key() == Qt::Key_Backtab) {
      // The completer shows the key to the editor first; an ignored event goes back to the list.
      // Handling Enter here would break the line instead of accepting the entry.
      event->ignore();
      return;
    }
  }
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
    OfferCompletion();
    return;
  }
  // Enter on the numeric pad carries KeypadModifier, which is masked out so that both keys indent.
  // With Shift or Ctrl the key goes to the base class.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    const QString line = textCursor().block().text();
    qsizetype blanks = 0;
    while (blanks < line.size() && (line[blanks] == u' ' || line[blanks] == u'\t')) ++blanks;
    QTextCursor cursor = textCursor();
    // The edit block joins the new line and its indent into a single undo step.
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(line.left(blanks));
    cursor.endEditBlock();
    setTextCursor(cursor);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void SqlMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  lineNumberArea_->setGeometry(
      QRect(area.left(), area.top(), LineNumberAreaWidth(), area.height()));
}

void SqlMemo::UpdateLineNumberArea(const QRect& rect, int dy) {
  // A non-zero dy means the text was scrolled, so the strip's pixels move along; otherwise only
  // the band beside the changed rectangle is painted again.
  if (dy != 0) {
    lineNumberArea_->scroll(0, dy);
  } else {
    lineNumberArea_->update(0, rect.y(), lineNumberArea_->width(), rect.height());
  }
  if (rect.contains(viewport()->rect())) UpdateMargin();
}

void SqlMemo::UpdateMargin() {
  setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  lineNumberArea_->setGeometry(
      QRect(area.left(), area.top(), LineNumberAreaWidth(), area.height()));
}

QString SqlMemo::WordBeforeCursor() const {
  const QTextCursor cursor = textCursor();
  const QString line = cursor.block().text();
  qsizetype start = cursor.positionInBlock();
  while (start > 0 && (line[start - 1].isLetterOrNumber() || line[start - 1] == u'_')) --start;
  return line.mid(start, cursor.positionInBlock() - start);
}

void SqlMemo::OfferCompletion() {
  completer_->setCompletionPrefix(WordBeforeCursor());
  if (completer_->completionCount() == 0) return;
  // The first row is made current so that Enter accepts it without an arrow key.
  completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
  QRect place = cursorRect();
  // The cursor rectangle is only as wide as the caret, and the popup takes its width from it, so
  // it is widened to the longest entry plus the scroll bar.
  place.setWidth(completer_->popup()->sizeHintForColumn(0) +
                 completer_->popup()->verticalScrollBar()->sizeHint().width());
  completer_->complete(place);
}

void SqlMemo::InsertCompletion(const QString& completion) {
  QTextCursor cursor = textCursor();
  // Selects the typed word so that the completion replaces it: "sel" becomes "SELECT", not
  // "selECT". The word is read again here, so letters typed since the list opened are covered.
  cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                      static_cast<int>(WordBeforeCursor().size()));
  cursor.insertText(completion);
  setTextCursor(cursor);
}

}  // namespace common
