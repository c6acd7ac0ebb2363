// The help window driven as a person drives it, for the tests of the windows that show it: a
// page of two sections far apart under a scratch current directory, and the mouse and keys given
// to the help window the way the window system gives them, so that a window a modal one blocks
// never gets them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Ayuda.h"

namespace common_test {

// Makes `dir` the current directory for its lifetime.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentPath() { std::filesystem::current_path(previous_); }
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path previous_;
};

// The client's help page, "\WebHelp\zorvel.htm" under a scratch folder made the current
// directory: two sections far apart, the first with a link "Ir a Dos" to the second.
class TwoSectionHelp {
 public:
  TwoSectionHelp() {
    EXPECT_TRUE(dir_.isValid());
    EXPECT_TRUE(QDir(dir_.path()).mkpath("WebHelp"));
    QByteArray html = "<html><body><h2><a name=\"uno\">Uno</a></h2>";
    html += "<p><a href=\"#dos\">Ir a Dos</a></p>";
    for (int i = 0; i < 200; ++i) html += "<p>Texto</p>";
    html += "<h2><a name=\"dos\">Dos</a></h2>";
    for (int i = 0; i < 200; ++i) html += "<p>Fin</p>";
    html += "</body></html>";
    QFile file(dir_.filePath("WebHelp/zorvel.htm"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    file.close();
    current_.emplace(dir_.path().toStdString());
  }

 private:
  QTemporaryDir dir_;
  std::optional<ScopedCurrentPath> current_;
};

// What the shown help window does with a click on the page's link (it scrolls to the second
// section) and with the key "Home" (back to the top). Empty when both worked, else what failed.
inline std::string HelpTakesInput(common::TfrmAyuda& help) {
  QTextBrowser* browser = help.Browser();
  if (!help.isVisible()) return "the help is not shown";
  browser->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  const QTextCursor link = browser->document()->find("Ir a Dos");
  if (link.isNull()) return "no link on the page";
  QTextCursor middle(link);
  middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
  const QPoint at = browser->viewport()->mapTo(&help, browser->cursorRect(middle).center());
  QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  if (browser->verticalScrollBar()->value() == 0) return "the link's click did nothing";
  browser->setFocus();
  QTest::keyClick(help.windowHandle(), Qt::Key_Home);
  QApplication::processEvents();
  if (browser->verticalScrollBar()->value() != 0) return "the key did nothing";
  return {};
}

}  // namespace common_test
