// The SQL editor: its captions, memo settings, Cancel keeping the caller's text, files in and
// out, the find dialogs and their messages, completion, indent and the colouring.
#include "common/MemoDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "common/MemoFindDialog.h"
#include "common/ModalHelper.h"
#include "common/SqlHighlighter.h"
#include "common/SqlMemo.h"

namespace {

using common::MemoFindDialog;
using common::TMemoDlgForm;
using common_test::CloseNextMessageBox;
using common_test::WhenModal;

// ASSERT_TRUE returns without a value, so it cannot be used in a function that returns one. A
// failed open is only recorded here, and the caller goes on with an empty array. The file is
// opened without the Text flag, so the line breaks come back as the exact bytes on disk.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// The bytes go out untranslated, so a test decides itself between "\r\n" and "\n". A failed open
// leaves only this helper, not the calling test. The file is flushed and closed when `file` goes
// out of scope, before the caller reads it.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Types a path into the file dialog's name field, as a user would, and presses its OK.
void TypeFileName(QFileDialog* dialog, const QString& path) {
  // "fileNameEdit" is the object name inside Qt's own file dialog. A native system dialog has no
  // such child, which the next check would report.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(path);
  // QFileDialog declares accept as protected, so it is called by name through the meta-object. It
  // may leave the dialog open, which is why the callers look at isVisible afterwards.
  QMetaObject::invokeMethod(dialog, "accept");
}

TEST(MemoDlg, CaptionsButtonsAndHiddenMenus) {
  TMemoDlgForm form;
  EXPECT_EQ(form.windowTitle(), "Editor SQL");
  EXPECT_EQ(form.Button1()->text(), "C&ancelar");
  EXPECT_EQ(form.Button2()->text(), "A&ceptar");
  for (const char* hint : {"Cut", "Paste", "Save", "Open", "Copy", "Undo", "Redo", "New", "Find",
                           "Find and replace", "Print"}) {
    ASSERT_NE(form.ToolButton(QString::fromLatin1(hint)), nullptr) << hint;
    EXPECT_TRUE(form.ToolButton(QString::fromLatin1(hint))->autoRaise()) << hint;
  }
  // The form is not shown here, so isVisible would be false for any child. isHidden asks whether
  // the menu bar itself is hidden.
  EXPECT_TRUE(form.MainMenu()->isHidden());
  const QList<QAction*> menus = form.MainMenu()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "Archivo");
  EXPECT_EQ(menus[1]->text(), "Editar");
  QStringList entries;
  // The entries of both menus go into one list in order, so a moved or added entry fails the
  // comparison. A separator would count too, as an entry with empty text.
  for (QAction* menu : menus) {
    for (QAction* entry : menu->menu()->actions()) entries << entry->text();
  }
  EXPECT_EQ(entries, (QStringList{"Nuevo", "Abrir", "Guardar", "&Salir", "Cortar", "Copiar",
                                  "Pegar", "Deshacer", "Rehacer"}));
}

TEST(MemoDlg, MemoSettings) {
  TMemoDlgForm form;
  common::SqlMemo* memo = form.AdvMemo1();
  EXPECT_EQ(memo->font().family(), "Courier New");
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  // Four spaces of the memo's own font: with spaces 8 pixels wide the tab stop is 32. A font
  // change that leaves the tab stop alone fails here.
  EXPECT_EQ(memo->tabStopDistance(), 4 * memo->fontMetrics().horizontalAdvance(u' '));
  EXPECT_EQ(memo->palette().color(QPalette::Active, QPalette::Highlight), QColor(0, 0, 128));
  EXPECT_EQ(memo->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
  EXPECT_NE(memo->Styler(), nullptr);
  EXPECT_GT(memo->LineNumberAreaWidth(), 0);
}

// Both rounds use the same form. The cancelled round leaves its typed WHERE in the memo, so the
// second passes only if Execute loads the caller's statement afresh; otherwise the clause would
// appear twice.
TEST(MemoDlg, CancelKeepsTheCallersTextAndAcceptTakesTheEdit) {
  TMemoDlgForm form;
  for (const bool accept : {false, true}) {
    std::string statement = "SELECT * FROM Proyectos";
    // The answer must be armed before Execute, which returns only once the form is closed. The
    // references it captures stay valid because the callback runs inside that call.
    WhenModal([&](QWidget* modal) {
      if (modal != &form) return false;
      form.AdvMemo1()->moveCursor(QTextCursor::End);
      QTest::keyClicks(form.AdvMemo1(), " WHERE idProyecto = 1");
      (accept ? form.Button2() : form.Button1())->click();
      return true;
    });
    EXPECT_EQ(form.Execute(statement), accept);
    EXPECT_EQ(statement,
              accept ? "SELECT * FROM Proyectos WHERE idProyecto = 1" : "SELECT * FROM Proyectos");
  }
}

TEST(MemoDlg, ToolButtonsActOnTheMemo) {
  TMemoDlgForm form;
  form.SetText("uno");
  form.AdvMemo1()->moveCursor(QTextCursor::End);
  // The text is typed rather than set, so that it enters the undo history. Qt joins consecutive
  // typed characters into one step, so a single Undo takes back all of " dos".
  QTest::keyClicks(form.AdvMemo1(), " dos");
  form.ToolButton("Undo")->click();
  EXPECT_EQ(form.Text(), "uno");
  form.ToolButton("Redo")->click();
  EXPECT_EQ(form.Text(), "uno dos");
  form.AdvMemo1()->selectAll();
  form.ToolButton("Cut")->click();
  EXPECT_EQ(form.Text(), "");
  // Cut left "uno dos" on the clipboard. Pasting it twice into the empty memo must put the second
  // copy after the first, which shows that the cursor follows the pasted text.
  form.ToolButton("Paste")->click();
  form.ToolButton("Paste")->click();
  EXPECT_EQ(form.Text(), "uno dosuno dos");
  form.ToolButton("New")->click();
  EXPECT_EQ(form.Text(), "");
}

TEST(MemoDlg, FilesInAndOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TMemoDlgForm form;

  // Windows lines and a Windows-1252 letter; the last line break opens no line.
  const QString ansi = dir.filePath("consulta.sql");
  // The byte F1 followed by "o" is not valid UTF-8, so the loader has to fall back to Windows-1252
  // to get "ñ". The escape ends at the "o", which is no hexadecimal digit.
  WriteAll(ansi, "SELECT * FROM A\xF1os\r\nWHERE x = 1\r\n");
  ASSERT_TRUE(form.LoadFromFile(ansi));
  EXPECT_EQ(form.Text(), "SELECT * FROM Años\nWHERE x = 1");
  EXPECT_EQ(form.StylerApplications(), 1);

  // UTF-8 stays UTF-8; capital "SQL" does not colour again.
  const QString upper = dir.filePath("QUERY.SQL");
  WriteAll(upper, "select 'ñ'\n");
  ASSERT_TRUE(form.LoadFromFile(upper));
  EXPECT_EQ(form.Text(), "select 'ñ'");
  EXPECT_EQ(form.StylerApplications(), 1);

  // A failed load must return false and leave the memo's text as it was, not empty it.
  EXPECT_FALSE(form.LoadFromFile(dir.filePath("missing.sql")));
  EXPECT_EQ(form.Text(), "select 'ñ'");

  form.SetText("SELECT 1\nFROM Años");
  const QString saved = dir.filePath("out.sql");
  ASSERT_TRUE(form.SaveToFile(saved));
  // Saving writes UTF-8 with "\n" breaks and ends the last line with one the memo's text lacks.
  // Loading drops that final break again, so the round trip below gives back the same text.
  EXPECT_EQ(ReadAll(saved), QByteArray("SELECT 1\nFROM A\xC3\xB1os\n"));
  ASSERT_TRUE(form.LoadFromFile(saved));
  EXPECT_EQ(form.Text(), "SELECT 1\nFROM Años");
  // Saving does not create the folders of the path; it reports the failure.
  EXPECT_FALSE(form.SaveToFile(dir.filePath("no/such/folder/x.sql")));
}

TEST(MemoDlg, OpenAndSaveDialogs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath("pagina.htm");
  WriteAll(source, "SELECT 2\n");
  TMemoDlgForm form;

  QStringList filters;
  // The callback can run several times: if accept leaves the dialog open it returns false, and the
  // next poll types the path again. It counts as handled only when the dialog is gone.
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return false;
    filters = dialog->nameFilters();
    TypeFileName(dialog, source);
    return !dialog->isVisible();
  });
  form.ToolButton("Open")->click();
  EXPECT_EQ(filters,
            (QStringList{"HTML files (*.htm)", "Pascal files (*.pas)", "All files (*.*)"}));
  EXPECT_EQ(form.Text(), "SELECT 2");

  const QString target = dir.filePath("guardado.sql");
  QStringList proposed;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return false;
    filters = dialog->nameFilters();
    // Only the first pass sees the name the form proposes. A later pass would read back the path
    // typed by this test.
    if (proposed.isEmpty()) proposed = dialog->selectedFiles();
    TypeFileName(dialog, target);
    return !dialog->isVisible();
  });
  form.ToolButton("Save")->click();
  EXPECT_EQ(filters, QStringList{"Archivo SQL (*.sql)"});
  ASSERT_EQ(proposed.size(), 1);
  // selectedFiles gives full paths, so only the end is compared: the proposed name is the bare
  // extension, whatever the folder.
  EXPECT_TRUE(proposed[0].endsWith("/.sql")) << proposed[0].toStdString();
  EXPECT_EQ(ReadAll(target), QByteArray("SELECT 2\n"));
}

TEST(MemoDlg, PrintOnlyAfterThePrinterDialog) {
  TMemoDlgForm form;
  form.SetText("SELECT 3");
  bool shown = false;
  // The dialog is rejected, so the test needs no printing. `shown` proves that the button went
  // through the dialog; without it a button that did nothing would pass.
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    if (dialog == nullptr) return false;
    shown = true;
    dialog->reject();
    return true;
  });
  form.ToolButton("Print")->click();
  EXPECT_TRUE(shown);
}

TEST(MemoDlg, FindAndItsMessage) {
  TMemoDlgForm form;
  form.SetText("select a from b\nwhere a = 'Select'\nSELECTED");
  // The click returns with the dialog still open, so the find window runs no modal loop and the
  // test can go on using the memo beside it.
  form.ToolButton("Find")->click();
  MemoFindDialog* find = form.FindDialog();
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isVisible());
  EXPECT_EQ(find->ReplaceEdit(), nullptr);
  find->FindEdit()->setText("select");

  // The search starts from the cursor, so it is put at the start first. From there the matches
  // without regard to case are at 0, at 27 (inside the quotes) and at 35 (the start of
  // "SELECTED").
  QTextCursor start = form.AdvMemo1()->textCursor();
  start.movePosition(QTextCursor::Start);
  form.AdvMemo1()->setTextCursor(start);
  EXPECT_TRUE(find->FindNext());
  EXPECT_EQ(form.AdvMemo1()->textCursor().selectionStart(), 0);
  EXPECT_TRUE(find->FindNext());
  EXPECT_EQ(form.AdvMemo1()->textCursor().selectedText(), "Select");
  find->WholeWordBox()->setChecked(true);
  QString message;
  // FindNext does not return until its message box is closed, so the closing is armed first. The
  // search does not wrap: the whole word at 0 would otherwise be found again.
  CloseNextMessageBox(&message);
  EXPECT_FALSE(find->FindNext());  // "SELECTED" is no whole word "select"
  EXPECT_EQ(message, "Text Not Found");

  find->WholeWordBox()->setChecked(false);
  find->MatchCaseBox()->setChecked(true);
  find->UpButton()->setChecked(true);
  // Going up with the case matched, "Select" at 27 does not count, and the hit is the lower-case
  // word at 0.
  EXPECT_TRUE(find->FindNext());
  EXPECT_EQ(form.AdvMemo1()->textCursor().selectionStart(), 0);
}

TEST(MemoDlg, ReplaceAndItsMessage) {
  TMemoDlgForm form;
  form.SetText("a = b AND a2 = a");
  form.ToolButton("Find and replace")->click();
  MemoFindDialog* replace = form.ReplaceDialog();
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->UpButton(), nullptr);
  replace->FindEdit()->setText("a");
  replace->ReplaceEdit()->setText("x");
  replace->WholeWordBox()->setChecked(true);
  form.AdvMemo1()->moveCursor(QTextCursor::Start);

  EXPECT_TRUE(replace->ReplaceOne());  // nothing selected yet: finds the first "a"
  EXPECT_EQ(form.Text(), "a = b AND a2 = a");
  EXPECT_TRUE(replace->ReplaceOne());  // replaces it, selects the next
  EXPECT_EQ(form.Text(), "x = b AND a2 = a");
  // The "A" of "AND" and the "a" of "a2" are passed over as parts of longer words, so the next hit
  // is the last character, at 15.
  EXPECT_EQ(form.AdvMemo1()->textCursor().selectionStart(), 15);

  form.SetText("a = b AND a2 = a AND A = 1");
  // The hits are at 0, 15 and 21. The capital "A" counts because the case is not matched, and it
  // becomes a lower-case "x" like the others.
  EXPECT_EQ(replace->ReplaceAll(), 3);
  EXPECT_EQ(form.Text(), "x = b AND a2 = x AND x = 1");
  // One undo brings back all three words, so ReplaceAll has to make its changes as a single edit
  // step.
  form.AdvMemo1()->undo();
  EXPECT_EQ(form.Text(), "a = b AND a2 = a AND A = 1");

  QString message;
  CloseNextMessageBox(&message);
  replace->FindEdit()->setText("zzz");
  EXPECT_EQ(replace->ReplaceAll(), 0);
  EXPECT_EQ(message, "Text Not Found!");
  // Each arming answers one box only, so it is repeated. The text is cleared so that the second
  // check cannot pass on the first box's message.
  message.clear();
  CloseNextMessageBox(&message);
  EXPECT_FALSE(replace->ReplaceOne());
  EXPECT_EQ(message, "Text Not Found!");
}

TEST(MemoDlg, AutomaticIndentAndCompletion) {
  TMemoDlgForm form;
  common::SqlMemo* memo = form.AdvMemo1();
  form.SetText("  SELECT *");
  memo->moveCursor(QTextCursor::End);
  // The new line takes over the two leading spaces of the line above, so "FROM t" is typed without
  // any.
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "FROM t");
  EXPECT_EQ(form.Text(), "  SELECT *\n  FROM t");

  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "wh");
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  QAbstractItemView* popup = memo->Completer()->popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(memo->Completer()->currentCompletion(), "WHERE");
  // The key goes to the popup, which has the keyboard while it is open. The completion replaces
  // the typed "wh" instead of adding to it, so the line ends as "WHERE", not "whERE".
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(form.Text(), "  SELECT *\n  FROM t\n  WHERE");
}

// The format the highlighter gave the character at `position` of block `line`.
QTextCharFormat FormatAt(const QTextDocument* document, int line, int position) {
  const QTextBlock block = document->findBlockByNumber(line);
  // A syntax highlighter keeps its formats in the block's layout, not in the document's own
  // character formats, so a text cursor would not show them. A range includes its start but not
  // its end: start 12 and length 4 cover 12 to 15.
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (position >= range.start && position < range.start + range.length) return range.format;
  }
  return QTextCharFormat();
}

TEST(SqlHighlighter, KeywordsStringsAndComments) {
  TMemoDlgForm form;
  form.SetText(
      "SELECT name FROM t WHERE x = \"a b\" ' note select\n"
      "selected {block\n"
      "still select} from Update");
  const QTextDocument* document = form.AdvMemo1()->document();
  const common::SqlHighlighter* styler = form.AdvMemo1()->Styler();
  // Only colour, weight and italics are compared, so other properties of a format do not matter
  // here.
  const auto is = [](const QTextCharFormat& format, const QTextCharFormat& wanted) {
    return format.foreground() == wanted.foreground() &&
           format.fontWeight() == wanted.fontWeight() && format.fontItalic() == wanted.fontItalic();
  };
  EXPECT_TRUE(is(FormatAt(document, 0, 0), styler->KeywordFormat()));   // SELECT
  EXPECT_FALSE(is(FormatAt(document, 0, 7), styler->KeywordFormat()));  // name
  EXPECT_TRUE(is(FormatAt(document, 0, 12), styler->KeywordFormat()));  // FROM
  EXPECT_TRUE(is(FormatAt(document, 0, 19), styler->KeywordFormat()));  // WHERE
  EXPECT_TRUE(is(FormatAt(document, 0, 29), styler->StringFormat()));   // "a b"
  EXPECT_TRUE(is(FormatAt(document, 0, 33), styler->StringFormat()));
  EXPECT_TRUE(is(FormatAt(document, 0, 35), styler->CommentFormat()));  // ' note select
  // Position 45 lies inside the word "select", which must keep the comment's format although it is
  // a keyword.
  EXPECT_TRUE(is(FormatAt(document, 0, 45), styler->CommentFormat()));
  EXPECT_FALSE(is(FormatAt(document, 1, 0), styler->KeywordFormat()));  // selected
  EXPECT_TRUE(is(FormatAt(document, 1, 9), styler->CommentFormat()));   // {block
  // The comment opened by "{" on the line before goes on here, so the highlighter must carry its
  // state from block to block. The "}" at 12 still belongs to the comment, and keywords count
  // again after it.
  EXPECT_TRUE(is(FormatAt(document, 2, 6), styler->CommentFormat()));   // still select}
  EXPECT_TRUE(is(FormatAt(document, 2, 12), styler->CommentFormat()));
  EXPECT_TRUE(is(FormatAt(document, 2, 14), styler->KeywordFormat()));  // from
  EXPECT_TRUE(is(FormatAt(document, 2, 19), styler->KeywordFormat()));  // Update
  EXPECT_EQ(common::SqlHighlighter::Keywords().size(), 47);
}

}  // namespace
