// The user and rights administration ("&Derechos de Usuarios"): the security template's users,
// groups, passwords and rights to the 42 secured actions, read from and written to row ID 1 of
// perfiles through "LE_SEG_QUERY" ("@perfiles", session "LESession"). Only the administrator and
// the holders of the editor's right reach it; the server refuses the template to anyone else.
//
// Passwords are hashed here, before they leave the client; the template never holds one in
// clear. The administrator "Supervisor" cannot be removed, so that the template always lets
// someone in to mend it.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/net/ClientQuery.h"
#include "platform/security/SecurityTemplate.h"

class QListWidget;
class QPushButton;

namespace platform {
class ClientConnectionPool;
}

namespace client {

// The template's query over `pool` (borrowed; it must outlive the query), not opened.
std::unique_ptr<platform::ClientQuery> CrearPerfiles(platform::ClientConnectionPool& pool);
// The template row ID 1 holds (empty when there is none or its Data is empty). Opens (again)
// the query. Throws ESecurityError for a blob that is not a template, the server's error else.
platform::SecurityTemplate LeerPlantilla(platform::ClientQuery& perfiles);
// Writes the template into row ID 1: reopens the query, inserts the row when the table is empty
// or edits its first row, posts and writes back. A refused write raises "Error: " + the server's
// message.
void GuardarPlantilla(platform::ClientQuery& perfiles, const platform::SecurityTemplate& plantilla);

// Adds a user with the hash of `password`, or sets the password of the user of that name.
void FijarContrasena(platform::SecurityTemplate& plantilla, const std::string& usuario,
                     const std::string& password);

class TRightsEditor : public QDialog {
 public:
  // Reads the template through `pool` (borrowed); a failure to read it raises before the
  // dialog shows.
  TRightsEditor(platform::ClientConnectionPool& pool, QWidget* parent = nullptr);
  ~TRightsEditor() override;

  const platform::SecurityTemplate& Plantilla() const { return plantilla_; }
  QListWidget* Usuarios() const { return usuarios_; }
  QListWidget* Grupos() const { return grupos_; }
  QListWidget* Derechos() const { return derechos_; }
  QListWidget* Miembros() const { return miembros_; }

  // The editor's operations, as its buttons run them.
  void AgregarUsuario(const std::string& nombre, const std::string& password);
  void AgregarGrupo(const std::string& nombre);
  // Removes the selected user (not the administrator) or group.
  void Eliminar();
  // Writes the template back; the dialog closes accepted when it was written.
  void Guardar();

 private:
  void MostrarLista();
  void MostrarSeleccion();
  void DerechoCambiado();
  void MiembroCambiado();
  platform::RightList* DerechosSeleccionados();

  std::unique_ptr<platform::ClientQuery> perfiles_;
  platform::SecurityTemplate plantilla_;
  QListWidget* usuarios_;
  QListWidget* grupos_;
  QListWidget* derechos_;
  QListWidget* miembros_;
  bool mostrando_ = false;
};

}  // namespace client
