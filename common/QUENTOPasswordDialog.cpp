// The table password dialog; see QUENTOPasswordDialog.h.
#include "common/QUENTOPasswordDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "engine/components/QUENTOSession.h"
#include "platform/dataset/ExceptionHandling.h"

namespace common {

// Edits a session's password list directly from a small fixed-size form: the buttons call the
// session at once, and no list is kept here. Typing runs EditChange, which decides which buttons
// are usable, and passwordAdded_ remembers that a password went in, so that OK is then possible
// with an empty field. Calls into the session go through Guarded, so an engine error is reported
// and the dialog stays open. ShowPasswordDialog wraps the form in a modal call whose result tells
// whether OK closed it.
TQUENTOPasswordDialog::TQUENTOPasswordDialog(engine::TQUENTOSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("QUENTOPasswordDialog"));
  setWindowTitle(QStringLiteral("Enter password"));
  setFixedSize(273, 132);
  group_ = new QGroupBox(QStringLiteral("Password"), this);
  group_->setObjectName(QStringLiteral("GroupBox1"));
  group_->setGeometry(8, 8, 257, 81);
  edit_ = new QLineEdit(group_);
  edit_->setObjectName(QStringLiteral("Edit"));
  edit_->setGeometry(16, 18, 225, 21);
  edit_->setEchoMode(QLineEdit::Password);
  add_ = new QPushButton(QStringLiteral("&Add"), group_);
  add_->setObjectName(QStringLiteral("AddButton"));
  add_->setGeometry(16, 46, 65, 25);
  add_->setEnabled(false);
  // Push buttons in a dialog become the default when focused; turning that off on the others keeps
  // Enter on OK wherever the focus is.
  add_->setAutoDefault(false);
  remove_ = new QPushButton(QStringLiteral("&Remove"), group_);
  remove_->setObjectName(QStringLiteral("RemoveButton"));
  remove_->setGeometry(88, 46, 65, 25);
  remove_->setEnabled(false);
  remove_->setAutoDefault(false);
  removeAll_ = new QPushButton(QStringLiteral("Re&move all"), group_);
  removeAll_->setObjectName(QStringLiteral("RemoveAllButton"));
  removeAll_->setGeometry(160, 46, 81, 25);
  removeAll_->setAutoDefault(false);
  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName(QStringLiteral("OKButton"));
  ok_->setGeometry(109, 98, 75, 25);
  ok_->setDefault(true);
  // The field starts empty and no signal has fired yet, so the disabled states are set by hand to
  // match what EditChange would give.
  ok_->setEnabled(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(190, 98, 75, 25);
  cancel_->setAutoDefault(false);
  setTabOrder(edit_, add_);
  setTabOrder(add_, remove_);
  setTabOrder(remove_, removeAll_);
  setTabOrder(removeAll_, ok_);
  setTabOrder(ok_, cancel_);
  connect(edit_, &QLineEdit::textChanged, this, [this] { EditChange(); });
  connect(add_, &QPushButton::clicked, this, [this] { AddButtonClick(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
  connect(removeAll_, &QPushButton::clicked, this, [this] { RemoveAllButtonClick(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  edit_->setFocus();
}

void TQUENTOPasswordDialog::EditChange() {
  const bool hasText = !edit_->text().isEmpty();
  add_->setEnabled(hasText);
  remove_->setEnabled(hasText);
  // After an Add the field is empty but OK must stay usable, hence the second condition.
  ok_->setEnabled(hasText || passwordAdded_);
}

// A password the engine refuses (a character Windows-1252 cannot hold) is reported to the
// program's handler and leaves the dialog as it was.
template <typename Fn>
static bool Guarded(Fn fn) {
  try {
    fn();
    return true;
  } catch (...) {
    // Has to run inside the handler, because std::current_exception() is null once the catch block
    // is left.
    platform::HandleException(std::current_exception());
    return false;
  }
}

void TQUENTOPasswordDialog::AddButtonClick() {
  // On a refusal the typed text stays in the field for correction and passwordAdded_ is untouched.
  if (!Guarded([&] { session_.AddPassword(edit_->text().toStdString()); })) return;
  // Set before clear(), whose textChanged signal runs EditChange at once and reads this flag.
  passwordAdded_ = true;
  edit_->clear();
  EditChange();
  edit_->setFocus();
}

void TQUENTOPasswordDialog::RemoveButtonClick() {
  if (!Guarded([&] { session_.RemovePassword(edit_->text().toStdString()); })) return;
  edit_->clear();
  edit_->setFocus();
}

void TQUENTOPasswordDialog::RemoveAllButtonClick() {
  // The result is not needed: whether or not the call succeeds, the typed text stays and the focus
  // returns to the field.
  Guarded([&] { session_.RemoveAllPasswords(); });
  edit_->setFocus();
}

void TQUENTOPasswordDialog::OKButtonClick() {
  // Text still in the field is added too, so typing a password and pressing Enter is enough
  // without Add. The dialog closes only when the session took it.
  if (Guarded([&] { session_.AddPassword(edit_->text().toStdString()); })) accept();
}

bool ShowPasswordDialog(engine::TQUENTOSession& session) {
  // Without an active window the parent is null and the dialog stands alone.
  TQUENTOPasswordDialog dialog(session, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

void InstallPasswordDialog() {
  engine::SetPasswordDialogHook(ShowPasswordDialog);
}

}  // namespace common
