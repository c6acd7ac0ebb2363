// The fixture of the editors' tests: one sample installation and one Sorbeck for the whole suite
// (project 900 of operator 90, network 1), the shared data module connected to it with its
// catalogues open and the sample project current, and the questions and messages of the forms
// answered and kept by the test: every message (common::ShowMessage, and the refusals passed to
// the exception handler) lands in Messages; every question is answered by Answers in order (Yes
// when none is left) and kept in Questions.
//
// Screenshots: with ZORVEL_SCREENSHOTS naming a folder, Shot saves a form's picture there.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ShellServerTest.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/Confirmation.h"

namespace editors_test {

using platform::ConfirmAnswer;

class EditorTest : public test::ShellServerTest {
 public:
  // Saves a picture of the widget as <name>.png in ZORVEL_SCREENSHOTS, when set.
  static void Shot(QWidget& widget, const char* name) {
    const char* folder = std::getenv("ZORVEL_SCREENSHOTS");
    if (folder == nullptr) return;
    QDir().mkpath(QString::fromUtf8(folder));
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
  }

 protected:
  // ---- the answers and the messages ----
  std::deque<ConfirmAnswer> Answers;
  std::vector<std::string> Questions;
  std::vector<std::string> Messages;
  platform::ScopedConfirmHook confirm_{[this](const std::string& q) {
    Questions.push_back(q);
    if (Answers.empty()) return ConfirmAnswer::Yes;
    const ConfirmAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }};
  common::ScopedMessageHook message_{[this](const std::string& m) { Messages.push_back(m); }};
  struct Handler {
    Handler() : previous(platform::SetExceptionHandler(common::ShowException)) {}
    ~Handler() { platform::SetExceptionHandler(std::move(previous)); }
    platform::ExceptionHandler previous;
  } handler_;
};

}  // namespace editors_test
