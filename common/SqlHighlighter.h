// The SQL editor's syntax colouring: keywords, double-quoted strings, line comments that start
// with "'" and block comments enclosed in "{" and "}" (which may span lines: a block's state
// says whether it ends inside a comment).
//
// Words are the runs of characters between the delimiters " ,;:.(){}[]=-*/^%<>#", tab, carriage
// return and line feed; a word is a keyword when it equals one of Keywords() without regard to
// case.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace common {

class SqlHighlighter : public QSyntaxHighlighter {
 public:
  // Colours `document`, which must outlive the highlighter (Qt parents it to the document).
  explicit SqlHighlighter(QTextDocument* document);

  // The keywords, in lower case and alphabetical order.
  static const QStringList& Keywords();

  const QTextCharFormat& KeywordFormat() const { return keyword_; }
  const QTextCharFormat& StringFormat() const { return string_; }
  const QTextCharFormat& CommentFormat() const { return comment_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat keyword_;
  QTextCharFormat string_;
  QTextCharFormat comment_;
};

}  // namespace common
