// The SQL editor's find and find-and-replace dialogs: one modeless dialog class in two modes
// over a text editor that outlives it. A search runs from the editor's cursor towards the end
// (or the start, searching up) without wrapping and selects what it finds; a failed search
// shows "Text Not Found" (find) or "Text Not Found!" (find and replace) in a message box.
#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace common {

class MemoFindDialog : public QDialog {
 public:
  enum class Mode { Find, Replace };

  // A dialog searching `editor` (which must outlive it), shown over `parent`.
  MemoFindDialog(Mode mode, QPlainTextEdit* editor, QWidget* parent);

  Mode DialogMode() const { return mode_; }
  // "Text Not Found" or "Text Not Found!".
  QString NotFoundText() const;

  QLineEdit* FindEdit() const { return findEdit_; }
  QLineEdit* ReplaceEdit() const { return replaceEdit_; }  // nullptr in find mode
  QCheckBox* WholeWordBox() const { return wholeWord_; }
  QCheckBox* MatchCaseBox() const { return matchCase_; }
  QRadioButton* UpButton() const { return up_; }  // nullptr in replace mode

  // Selects the next occurrence; on failure shows the not-found message and returns false.
  bool FindNext();
  // Replaces the selection when it is the text searched for, then selects the next
  // occurrence; shows the not-found message when there is no next one. True when anything
  // was replaced or found.
  bool ReplaceOne();
  // Replaces every occurrence in the text as one undo step; returns the count and shows the
  // not-found message when it is 0.
  int ReplaceAll();

 private:
  QTextDocument::FindFlags Flags() const;
  bool Search();
  void ShowNotFound();

  Mode mode_;
  QPlainTextEdit* editor_;
  QLineEdit* findEdit_;
  QLineEdit* replaceEdit_ = nullptr;
  QCheckBox* wholeWord_;
  QCheckBox* matchCase_;
  QRadioButton* up_ = nullptr;
};

}  // namespace common
