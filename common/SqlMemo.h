// The SQL editor's text area: a plain-text editor with line numbers from 1 in a margin,
// automatic indent (a new line takes the leading blanks of the line before), tabs of four
// characters, no word wrap, white selected text on navy, SQL colouring, and a completion list
// of "SELECT" and "WHERE" offered on Ctrl+Space.
#pragma once

#include <QPlainTextEdit>

class QCompleter;

namespace common {

class SqlHighlighter;

class SqlMemo : public QPlainTextEdit {
 public:
  explicit SqlMemo(QWidget* parent = nullptr);

  // The colouring of the text; owned by the document.
  SqlHighlighter* Styler() const { return styler_; }
  // The completion list; owned by the memo.
  QCompleter* Completer() const { return completer_; }

  // Colours the whole text again.
  void ApplyStyler();

  // The width of the line-number margin for the current count of lines.
  int LineNumberAreaWidth() const;
  // Paints the line numbers of the visible blocks into the margin widget.
  void PaintLineNumbers(QPaintEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateLineNumberArea(const QRect& rect, int dy);
  void UpdateMargin();
  void OfferCompletion();
  void InsertCompletion(const QString& completion);
  QString WordBeforeCursor() const;

  QWidget* lineNumberArea_;
  SqlHighlighter* styler_;
  QCompleter* completer_;
};

}  // namespace common
