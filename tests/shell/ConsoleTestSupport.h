// The fixture of the console's tests: one sample installation and one Sorbeck for the whole
// suite; per test, a copy of the client's folder with its local store, the shared data module
// connected with the sample project current (project 900, operator 90, network 1), the two shared
// dialogs, and the errors the forms pass on and the confirmations they ask, recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellServerTest.h"
#include "client/shell/DefDataX.h"
#include "client/shell/SaveTableDlg.h"
#include "client/shell/VisibleFieldsDlg.h"
#include "common/SecData.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/Confirmation.h"

namespace test {

class ConsoleTest : public ShellServerTest {
 protected:
  void SetUp() override {
    ShellServerTest::SetUp();
    static int next = 0;
    folder_ = server_->Root() + "/console" + std::to_string(++next) + "/";
    std::filesystem::copy(server_->ClientFolder(), folder_,
                          std::filesystem::copy_options::recursive);
    sec_ = std::make_unique<common::TSecData>(folder_);
    saveTable_ = std::make_unique<client::TSaveTableDlg>();
    visibleFields_ = std::make_unique<client::TVisibleFieldsDlg>();
    previousHandler_ = platform::SetExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& error) {
        errors_.push_back(error.what());
      }
    });
  }
  void TearDown() override {
    platform::SetExceptionHandler(std::move(previousHandler_));
    visibleFields_.reset();
    saveTable_.reset();
    sec_.reset();
    ShellServerTest::TearDown();
  }

  // Whether the test's client folder holds a file of this table name (any extension).
  bool HayTabla(const std::string& name) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().stem() == name) return true;
    }
    return false;
  }
  // Runs `step` on the modal window that `open` shows, once it is up.
  template <typename Window>
  static void EnVentanaModal(const std::function<void(Window&)>& step,
                             const std::function<void()>& open) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* window = dynamic_cast<Window*>(modal);
      if (window == nullptr) {
        ADD_FAILURE() << "the expected window is not up";
        if (modal != nullptr) modal->close();
        return;
      }
      ran = true;
      step(*window);
      // A step that stopped half-way must not leave the test waiting on the window.
      if (window->isVisible()) window->close();
    });
    open();
    EXPECT_TRUE(ran);
  }

  std::string folder_;
  std::unique_ptr<common::TSecData> sec_;
  std::unique_ptr<client::TSaveTableDlg> saveTable_;
  std::unique_ptr<client::TVisibleFieldsDlg> visibleFields_;
  std::vector<std::string> errors_;
  platform::ExceptionHandler previousHandler_;
};

// One of the two forms with a statement memo (the console, the runner) over the fixture's shared
// data module.
template <typename Form>
class ConsoleFormTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    form_ = std::make_unique<Form>(*def_);
  }
  void TearDown() override {
    form_.reset();
    ConsoleTest::TearDown();
  }

  // Types the statement into the memo and presses "Correr S&QL".
  void Correr(const std::string& sql) {
    form_->SQLMemo()->setPlainText(QString::fromStdString(sql));
    QTest::mouseClick(form_->CorrerBtn(), Qt::LeftButton);
  }
  std::string Memo() const { return form_->SQLMemo()->toPlainText().toStdString(); }

  std::unique_ptr<Form> form_;
};

}  // namespace test
