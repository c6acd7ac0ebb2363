// The table password dialog driven offscreen: its enabling rules, what each button does to the
// session's password list, and the session's order of asking (OnPassword first, else the
// dialog installed by the program).
#include "common/QUENTOPasswordDialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "engine/components/QUENTOSession.h"
#include "engine/storage/DataSession.h"
#include "tests/common/ModalHelper.h"

namespace {

using common::TQUENTOPasswordDialog;

// Each test gets its own active session with an empty password list. The list is read from the
// engine's session rather than from the dialog, so the checks see what the buttons really changed.
class PasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.SetSessionName("PwSession");
    session.SetActive(true);
  }
  const std::vector<std::string>& Passwords() { return session.EngineSession()->Passwords(); }
  engine::TQUENTOSession session;
};

TEST_F(PasswordDialogTest, CaptionsAndEnablingRules) {
  TQUENTOPasswordDialog dialog(session);
  EXPECT_EQ(dialog.windowTitle(), "Enter password");
  EXPECT_EQ(dialog.AddButton()->text(), "&Add");
  EXPECT_EQ(dialog.RemoveButton()->text(), "&Remove");
  EXPECT_EQ(dialog.RemoveAllButton()->text(), "Re&move all");
  EXPECT_EQ(dialog.OKButton()->text(), "&OK");
  EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
  EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog.OKButton()->isEnabled());
  EXPECT_FALSE(dialog.AddButton()->isEnabled());
  // "Remove all" needs no text in the field, so it is enabled from the start, unlike Add and OK.
  EXPECT_TRUE(dialog.RemoveAllButton()->isEnabled());
  dialog.Edit()->setText(QString::fromUtf8("año2024"));
  EXPECT_TRUE(dialog.AddButton()->isEnabled());
  EXPECT_TRUE(dialog.OKButton()->isEnabled());
  QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.PasswordAdded());
  EXPECT_TRUE(dialog.Edit()->text().isEmpty());
  EXPECT_FALSE(dialog.AddButton()->isEnabled());
  EXPECT_TRUE(dialog.OKButton()->isEnabled());  // a password was added
  ASSERT_EQ(Passwords().size(), 1u);
  EXPECT_EQ(Passwords()[0], "a\xf1o2024");  // kept as the engine's Windows-1252 bytes
  // Add emptied the field, and Remove takes out the password written there, so it has to be
  // entered again.
  dialog.Edit()->setText(QString::fromUtf8("año2024"));
  QTest::mouseClick(dialog.RemoveButton(), Qt::LeftButton);
  EXPECT_TRUE(Passwords().empty());
  // These two go straight into the session, past the dialog, so "Remove all" must clear the
  // session's whole list and not just what the dialog added.
  session.AddPassword("uno");
  session.AddPassword("dos");
  QTest::mouseClick(dialog.RemoveAllButton(), Qt::LeftButton);
  EXPECT_TRUE(Passwords().empty());
}

TEST_F(PasswordDialogTest, OkAddsTheTextAndCancelKeepsChanges) {
  common::InstallPasswordDialog();
  // PasswordCallback blocks while the dialog is up, so the answer is armed first. OK adds the
  // typed text without a click on Add.
  common_test::WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<TQUENTOPasswordDialog*>(w);
    if (d == nullptr) return false;
    QTest::keyClicks(d->Edit(), "secreta");
    QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    return true;
  });
  EXPECT_TRUE(session.PasswordCallback());
  ASSERT_EQ(Passwords().size(), 1u);
  EXPECT_EQ(Passwords()[0], "secreta");

  common_test::WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<TQUENTOPasswordDialog*>(w);
    if (d == nullptr) return false;
    QTest::keyClicks(d->Edit(), "otra");
    QTest::mouseClick(d->AddButton(), Qt::LeftButton);
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    return true;
  });
  // Cancel decides only the result. "otra" was stored when Add was clicked, so the list holds it
  // beside "secreta".
  EXPECT_FALSE(session.PasswordCallback());
  EXPECT_EQ(Passwords().size(), 2u);  // the change stays

  // With OnPassword assigned no dialog appears.
  bool asked = false;
  // The value left in `go` becomes the callback's result. No modal answer is armed here, since the
  // handler takes the dialog's place.
  session.OnPassword = [&](engine::TQUENTOSession&, bool& go) {
    asked = true;
    go = false;
  };
  EXPECT_FALSE(session.PasswordCallback());
  EXPECT_TRUE(asked);
  // The installed hook belongs to the engine, not to this session, so it is removed for the tests
  // that run later in the same program.
  engine::SetPasswordDialogHook({});
}

}  // namespace
