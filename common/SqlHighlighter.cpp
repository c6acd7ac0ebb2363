// The SQL editor's syntax colouring, one block (line) at a time.
#include "common/SqlHighlighter.h"

#include <QSet>

namespace common {

namespace {

// Colours the text one block at a time, carrying only one fact from a block to the next: whether
// it ends inside a brace comment. The constructor fixes the three formats. highlightBlock, which
// Qt calls for a changed block, first finishes a comment left open above, then scans left to
// right, each branch passing over the piece it has dealt with. Qt goes on to the following block
// when a block's end state changes, so typing a brace recolours the lines below.
constexpr int kNormal = 0;
constexpr int kInBlockComment = 1;

bool IsDelimiter(QChar c) {
  static const QString delimiters = QStringLiteral(" ,;:.(){}[]=-*/^%<>#\t\r\n");
  return delimiters.contains(c);
}

}  // namespace

SqlHighlighter::SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  keyword_.setForeground(QColor(0, 0, 128));
  keyword_.setFontWeight(QFont::Bold);
  string_.setForeground(QColor(128, 0, 0));
  comment_.setForeground(QColor(0, 128, 0));
  comment_.setFontItalic(true);
}

const QStringList& SqlHighlighter::Keywords() {
  static const QStringList keywords = {
      "and",        "begin",    "break",  "by",    "close",     "continue", "create",
      "deallocate", "declare",  "delete", "do",    "else",      "end",      "exec",
      "fetch",      "for",      "from",   "group", "having",    "if",       "inner",
      "insert",     "join",     "left",   "like",  "not",       "on",       "open",
      "or",         "order",    "outer",  "proc",  "procedure", "repeat",   "return",
      "right",      "rollback", "select", "set",   "to",        "trans",    "transaction",
      "until",      "update",   "values", "where", "while"};
  return keywords;
}

void SqlHighlighter::highlightBlock(const QString& text) {
  static const QSet<QString> keywords(Keywords().begin(), Keywords().end());
  const qsizetype length = text.size();
  qsizetype i = 0;
  setCurrentBlockState(kNormal);
  // The first block has no predecessor and Qt reports -1 for it, so it starts as normal text.
  if (previousBlockState() == kInBlockComment) {
    const qsizetype close = text.indexOf(u'}');
    if (close < 0) {
      setFormat(0, static_cast<int>(length), comment_);
      setCurrentBlockState(kInBlockComment);
      return;
    }
    setFormat(0, static_cast<int>(close + 1), comment_);
    i = close + 1;
  }
  while (i < length) {
    const QChar c = text[i];
    // Tested before the delimiters, because "{" is one of them and would otherwise be skipped.
    if (c == u'{') {
      const qsizetype close = text.indexOf(u'}', i + 1);
      const qsizetype end = close < 0 ? length : close + 1;
      setFormat(static_cast<int>(i), static_cast<int>(end - i), comment_);
      if (close < 0) setCurrentBlockState(kInBlockComment);
      i = end;
    } else if (c == u'\'') {
      setFormat(static_cast<int>(i), static_cast<int>(length - i), comment_);
      i = length;
    } else if (c == u'"') {
      // Searching from i would find the opening quote itself. An unclosed string is coloured to
      // the end of the line and sets no state, so the next line starts normal.
      const qsizetype close = text.indexOf(u'"', i + 1);
      const qsizetype end = close < 0 ? length : close + 1;
      setFormat(static_cast<int>(i), static_cast<int>(end - i), string_);
      i = end;
    } else if (IsDelimiter(c)) {
      ++i;
    } else {
      qsizetype end = i;
      // Quotes are not delimiters, so the word has to stop at them explicitly: in select"a" the
      // word is select, and the string branch takes over at the quote.
      while (end < length && !IsDelimiter(text[end]) && text[end] != u'"' && text[end] != u'\'') {
        ++end;
      }
      if (keywords.contains(text.mid(i, end - i).toLower())) {
        setFormat(static_cast<int>(i), static_cast<int>(end - i), keyword_);
      }
      i = end;
    }
  }
}

}  // namespace common
