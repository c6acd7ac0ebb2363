// The local store: the small database "Sec" in the folder of each program's executable, opened
// through its own engine session "Secsession" (local, pessimistic locking). It holds two tables:
// - entidades: one row per installation that can be served or reached (idEntidad the key, its
//   name, the folder of its database Def, the server's address and port);
// - Usuarios: the logon names seen at this machine (ID auto-increment key, Usuario, Nombre,
//   CodCompania).
// Both programs create TSecData first and keep it, with both tables open, until they end; the
// installation chooser (EmprDlg.h) moves Entidades to the chosen row, and the programs read that
// row. An installation is never posted with idEntidad 0, and is deleted only once the user has
// confirmed it.
//
// Components are destroyed in reverse order of declaration: the tables before the database,
// the database before its session.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "platform/dataset/DataSource.h"

namespace common {

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// The values of one entidades row, as the programs read them.
struct TEntidad {
  std::int16_t idEntidad = 0;
  std::string Nombre;
  std::string Directorio;  // the folder of the installation's database Def (server)
  std::string Address;     // the server's address (client) / listening address (server)
  std::int32_t Port = 0;   // the server's port (client) / listening port (server)
};

class TSecData {
 public:
  // Sets the components up and opens the local store in `folder` (AbrirBaseDatos); the programs
  // pass nothing and get the executable's folder. Raises the engine's error
  // (EQUENTOEngineError) when the tables cannot be opened, e.g. their files are missing: the
  // program must not start then. Only one local store can exist at a time (the session name
  // is unique in the process); while it lives, SecData points to it.
  explicit TSecData(std::string folder = ExecutableFolder());
  ~TSecData();
  TSecData(const TSecData&) = delete;
  TSecData& operator=(const TSecData&) = delete;

  // Restarts the session, connects the database to the store's folder and opens Entidades (on
  // its first row), then Usuarios.
  void AbrirBaseDatos();

  // The folder the store was opened in, with its trailing "/".
  const std::string& Folder() const { return folder_; }

  // The current row of Entidades (all empty / 0 when the table has no rows).
  TEntidad EntidadActual() const;

  engine::TQUENTOSession Session1;
  engine::TQUENTODatabase Database1{&Session1};
  engine::TQUENTOTable Entidades;
  platform::DataSource dsEntidades{&Entidades};
  engine::TQUENTOTable Usuarios;
  platform::DataSource dsUsuarios{&Usuarios};

  // The values of the current run: the logged-on user's name, the local id of that user
  // (Usuarios.ID) and the executable's folder without its trailing separator. The client's
  // logon and main window set them.
  std::string NombreUsuario;
  std::int16_t IdUsuario = 0;
  std::string DirPrograma;

 private:
  void DefineEntidadesFields();
  void EntidadesBeforePost(platform::DataSet& dataSet);
  void EntidadesBeforeDelete(platform::DataSet& dataSet);

  std::string folder_;
};

// The local store of the running program (nullptr before it is created and after it is gone).
extern TSecData* SecData;

}  // namespace common
