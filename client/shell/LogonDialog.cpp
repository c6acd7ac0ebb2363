// The logon dialog: two fields and two buttons, built in code.
#include "client/shell/LogonDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace client {

// Asks for a user name and password in a modal dialog and hands them back as typed text, without
// checking them. PedirCredenciales creates the dialog, runs it and reads both fields before it is
// destroyed.
TLogonDialog::TLogonDialog(QWidget* parent)
    : QDialog(parent), usuario_(new QLineEdit(this)), contrasena_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Ingreso al Sistema"));
  contrasena_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Usuario:"), usuario_);
  form->addRow(QStringLiteral("Contraseña:"), contrasena_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

std::string TLogonDialog::Usuario() const {
  // Outer spaces are dropped from the name, but Contrasena keeps them, as they may belong to the
  // password.
  return usuario_->text().trimmed().toStdString();
}
std::string TLogonDialog::Contrasena() const {
  return contrasena_->text().toStdString();
}

bool PedirCredenciales(std::string& usuario, std::string& contrasena) {
  TLogonDialog dialog;
  // On cancel, both output strings keep what the caller had in them.
  if (dialog.exec() != QDialog::Accepted) return false;
  usuario = dialog.Usuario();
  contrasena = dialog.Contrasena();
  return true;
}

}  // namespace client
