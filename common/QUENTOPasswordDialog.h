// The table password dialog: asked when an encrypted table is opened and none of the session's
// passwords fits and the session has no OnPassword handler. The user adds passwords to the
// session's list or removes them; the engine then tries the table again with the list.
// Changes to the list take effect at once and stay when the dialog is cancelled.
//
// The engine knows no window: the programs install ShowPasswordDialog into the session
// component with InstallPasswordDialog() (engine::SetPasswordDialogHook).
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace engine {
class TQUENTOSession;
}

namespace common {

class TQUENTOPasswordDialog : public QDialog {
 public:
  // A dialog working on session, which outlives it.
  TQUENTOPasswordDialog(engine::TQUENTOSession& session, QWidget* parent = nullptr);

  engine::TQUENTOSession& Session() const { return session_; }
  // A password was added with the Add button.
  bool PasswordAdded() const { return passwordAdded_; }

  QLineEdit* Edit() const { return edit_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* RemoveAllButton() const { return removeAll_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void EditChange();
  void AddButtonClick();
  void RemoveButtonClick();
  void RemoveAllButtonClick();
  void OKButtonClick();

  engine::TQUENTOSession& session_;
  bool passwordAdded_ = false;
  QGroupBox* group_;
  QLineEdit* edit_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* removeAll_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// Shows the dialog modally for session; true when it was closed with OK.
bool ShowPasswordDialog(engine::TQUENTOSession& session);
// Installs ShowPasswordDialog as the session component's password dialog.
void InstallPasswordDialog();

}  // namespace common
