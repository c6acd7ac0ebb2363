// The console's helpers: TStringy's literal replacement, search and word count, line-break
// removal, enabling a window's controls at once, and the folder browser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "client/shell/QUENTOUt.h"
#include "client/shell/Stringy.h"

namespace {

using client::TStringy;

TEST(TStringyTest, ReplaceIsLiteralLeftToRightAndNeverCascades) {
  const struct {
    const char* Text;
    const char* Old;
    const char* New;
    int Count;
    const char* Result;
  } cases[] = {
      {":id,:id", ":id", "7", 2, "7,7"},
      {"select 1", ":id", "7", 0, "select 1"},
      // An empty old text replaces nothing (and ends).
      {"abc", "", "x", 0, "abc"},
      {"", "a", "b", 0, ""},
      // Occurrences do not overlap.
      {"aaa", "aa", "b", 1, "ba"},
      // The text put in is not searched again.
      {"aa", "a", "aa", 2, "aaaa"},
      {":idRed:idRed", ":idRed", ":idRed:idRed", 2, ":idRed:idRed:idRed:idRed"},
      // Exact case only; a longer name that begins with the old text is replaced in part.
      {"x=:IDPROYECTO or y=:idProyecto", ":idProyecto", "12", 1, "x=:IDPROYECTO or y=12"},
      {":idProyectoX", ":idProyecto", "12", 1, "12X"},
      {"año=:a, ñ=:a", ":a", "ü", 2, "año=ü, ñ=ü"},
  };
  // Each case checks the returned count and the resulting text. For "aaa" with "aa" replaced by
  // "b", the first match uses up two characters and the one left is too short to match, giving 1
  // and "ba".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringy s(c.Text);
    EXPECT_EQ(s.Replace(c.Old, c.New), c.Count);
    EXPECT_EQ(s.Text, c.Result);
  }
}

// Positions start at 1. The two negative results differ: -2 means there is no text to search for,
// either because FindFirst has not been called or because it was given an empty text, while -1
// means that no further match exists.
TEST(TStringyTest, FindWalksForwardByCharacters) {
  TStringy s("xabyab");
  EXPECT_EQ(s.FindNext(), -2);
  EXPECT_EQ(s.FindFirst("ab"), 2);
  // The next search starts one character after the start of the match, not after its end: the
  // match at 2 leaves SearchPos at 3.
  EXPECT_EQ(s.SearchPos, 3);
  EXPECT_EQ(s.FindNext(), 5);
  EXPECT_EQ(s.FindNext(), -1);
  // A failed search also moves SearchPos, here to 8, two past the six characters of the text.
  EXPECT_EQ(s.SearchPos, 8);
  EXPECT_EQ(s.FindFirst(""), -2);
  // Positions count characters, not bytes.
  TStringy t("ñañab");
  // In UTF-8 each ñ takes two bytes, so counting bytes would put the second ñ at 4 and "ab" at 6
  // instead of 3 and 4.
  EXPECT_EQ(t.FindFirst("ñ"), 1);
  EXPECT_EQ(t.FindNext(), 3);
  EXPECT_EQ(t.FindFirst("ab"), 4);
}

TEST(TStringyTest, WordsAreRunsBetweenBlanksTabsAndLineBreaks) {
  const struct {
    const char* Text;
    int Words;
  } cases[] = {
      {"", 0}, {"   ", 0}, {"select", 1}, {"  select *\tfrom\r\nBucles ", 4}, {"a,b;c", 1}};
  // The constructor already counts, since WordCount is read from a fresh object. Punctuation does
  // not split words, so "a,b;c" is one, and a lone "*" is a word, which makes four in the longest
  // case.
  for (const auto& c : cases) EXPECT_EQ(TStringy(c.Text).WordCount, c.Words) << c.Text;
  TStringy s("uno");
  s.Text = "uno dos";
  // Text is assigned directly here, so CountWords is called to bring WordCount, 1 for "uno", into
  // line with the new text.
  s.CountWords();
  EXPECT_EQ(s.WordCount, 2);
}

TEST(ConsoleHelpersTest, StripLineBreaksRemovesEveryCarriageReturnAndLineFeed) {
  // Nothing is put in place of a break, so "from\rX" closes up to "fromX"; the blank before the
  // first break is kept because it is not part of it.
  EXPECT_EQ(client::StripLineBreaks("select *\r\nfrom\rX\n\n"), "select *fromX");
  EXPECT_EQ(client::StripLineBreaks("sin saltos"), "sin saltos");
}

TEST(ConsoleHelpersTest, OwnedControlsAreDisabledAndEnabledAtAnyDepth) {
  QWidget owner;
  auto* layout = new QVBoxLayout(&owner);
  auto* edit = new QLineEdit(&owner);
  auto* group = new QGroupBox(&owner);
  // The check box is a child of the group and not of the owner, which makes it the case for
  // controls below the first level.
  auto* inner = new QCheckBox(group);
  layout->addWidget(edit);
  layout->addWidget(group);
  client::DisableOwnedControls(owner);
  // Qt reports the children of a disabled widget as disabled too, so the owner must still be
  // enabled for the checks below to show that the controls themselves were switched off.
  EXPECT_TRUE(owner.isEnabled());
  for (QWidget* w :
       {static_cast<QWidget*>(edit), static_cast<QWidget*>(group), static_cast<QWidget*>(inner)}) {
    EXPECT_FALSE(w->isEnabled());
  }
  client::EnableOwnedControls(owner);
  EXPECT_TRUE(edit->isEnabled());
  // This covers the group as well: a check box inside a disabled group would still report itself
  // disabled.
  EXPECT_TRUE(inner->isEnabled());
}

TEST(ConsoleHelpersTest, BrowseForFolderGivesTheFolderPickedAndKeepsThePathOnCancel) {
  const std::string start = QDir::tempPath().toStdString();
  const std::string picked = std::filesystem::current_path().string();
  // Must be called before BrowseForFolder, which does not return until its dialog closes. The
  // timer fires once the dialog's event loop is running, after this lambda has returned, so accept
  // and folder are captured by value.
  const auto answer = [](bool accept, const std::string& folder) {
    QTimer::singleShot(0, [accept, folder] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Select the directory");
      EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
      if (!accept) {
        dialog->reject();
        return;
      }
      dialog->setDirectory(QString::fromStdString(folder));
      dialog->selectFile(QString::fromStdString(folder));
      // QFileDialog::accept is protected, so it is invoked by name through the meta-object system.
      QMetaObject::invokeMethod(dialog, "accept");
    });
  };
  // The path goes in and comes out through the same variable: a cancelled dialog leaves start in
  // it, an accepted one replaces it with the folder picked.
  std::string path = start;
  answer(false, picked);
  EXPECT_FALSE(client::BrowseForFolder(path));
  EXPECT_EQ(path, start);
  answer(true, picked);
  EXPECT_TRUE(client::BrowseForFolder(path));
  EXPECT_EQ(path, picked);
}

}  // namespace
