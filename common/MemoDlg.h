// The SQL text editor "Editor SQL": a modal window over an SQL memo, with a top panel of flat
// buttons (cut, paste, save, open, copy, undo, redo, new, find, find and replace, print), a
// bottom panel with "C&ancelar" and "A&ceptar", and the hidden menus "Archivo" and "Editar".
//
// Created once at start-up and kept for the program's life. A caller puts its statement in,
// runs the editor and takes the text back only when it closed with "A&ceptar"; Execute(text)
// does the three steps, so "C&ancelar" always leaves the caller's text as it was.
//
// Files are written as UTF-8; a file read that is not valid UTF-8 is taken as Windows-1252
// (the SQL files of the earlier Windows programs).
#pragma once

#include <QDialog>
#include <string>

class QMenuBar;
class QPushButton;
class QToolButton;

namespace common {

class MemoFindDialog;
class SqlMemo;

class TMemoDlgForm : public QDialog {
 public:
  explicit TMemoDlgForm(QWidget* parent = nullptr);

  // Shows the editor modally; true when it closed with "A&ceptar".
  bool Execute();
  // Puts `statement` into the editor, shows it modally and, only when it closed with
  // "A&ceptar", writes the edited text back into `statement`. True for "A&ceptar".
  bool Execute(std::string& statement);

  // The editor's text (UTF-8), and replacing it (which also clears the undo history).
  std::string Text() const;
  void SetText(const std::string& text);

  // Loads a file into the memo (colouring it again when the name ends in "sql", exactly
  // that, lower case). False, with the memo unchanged, when the file cannot be read.
  bool LoadFromFile(const QString& path);
  // Writes the memo's lines to a file; false when it cannot be written.
  bool SaveToFile(const QString& path) const;

  // The button actions.
  void NewText();
  void OpenFile();  // the open dialog, then LoadFromFile
  void SaveFile();  // the save dialog, then SaveToFile
  void ShowFind();
  void ShowReplace();
  void PrintText();  // the printer set-up dialog, then printing the memo

  SqlMemo* AdvMemo1() const { return memo_; }
  QPushButton* Button1() const { return cancel_; }  // "C&ancelar"
  QPushButton* Button2() const { return accept_; }  // "A&ceptar"
  QMenuBar* MainMenu() const { return menu_; }
  // The tool button with the given hint ("Save", "Open", "Find" ...), nullptr when none.
  QToolButton* ToolButton(const QString& hint) const;
  MemoFindDialog* FindDialog() const { return findDialog_; }        // nullptr until first used
  MemoFindDialog* ReplaceDialog() const { return replaceDialog_; }  // nullptr until first used

  // The number of times LoadFromFile coloured the text again (the "sql" rule).
  int StylerApplications() const { return stylerApplications_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowCannotMessage(const QString& message);

  SqlMemo* memo_;
  QPushButton* cancel_;
  QPushButton* accept_;
  QMenuBar* menu_;
  QList<QToolButton*> toolButtons_;
  MemoFindDialog* findDialog_ = nullptr;
  MemoFindDialog* replaceDialog_ = nullptr;
  int stylerApplications_ = 0;
};

// The program's SQL editor: set by the start-up, which owns it for the program's life.
extern TMemoDlgForm* MemoDlgForm;

}  // namespace common
