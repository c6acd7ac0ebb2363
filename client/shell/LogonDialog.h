// The logon dialog of the client: "Usuario" and "Contraseña" (hidden as typed), "Aceptar" and
// "Cancelar". It only asks; the check is the server's (the security template lives there).
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace client {

class TLogonDialog : public QDialog {
 public:
  explicit TLogonDialog(QWidget* parent = nullptr);
  QLineEdit* EdtUsuario() const { return usuario_; }
  QLineEdit* EdtContrasena() const { return contrasena_; }
  std::string Usuario() const;
  std::string Contrasena() const;

 private:
  QLineEdit* usuario_;
  QLineEdit* contrasena_;
};

// Shows the dialog modally; true with the name and password typed when accepted.
bool PedirCredenciales(std::string& usuario, std::string& contrasena);

}  // namespace client
