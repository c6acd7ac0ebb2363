// The installation builder: makes a new installation of the model and the local databases of
// the two programs, from the SQL files of the source tree's db folder.
//
// What it makes, in this order:
//  1. the installation's database folder (Def): every table of schema/Def.sql encrypted with the
//     server's table password, the unencrypted Entidad of schema/Entidad.sql, the catalogues of
//     seed/*.sql (file name order) and one Plantillas row per import template;
//  2. when asked, the cabinet "RedZORVEL.cab" (MSZIP, made by gcab) of that folder as it stands
//     then: the empty installation, whose Entidad has no row yet (the server's catalogue writes
//     it when an installation is registered);
//  3. the Entidad row (IdEntidad, Name) and, when asked, the sample operator of sample/*.sql;
//  4. in the server's folder: the local store Sec (entidades with the installation's row on
//     Address:Port, Usuarios), the access table Acceso and, in its folder Perfiles, the security
//     template in perfiles row ID 1 with the one user "Supervisor" and the administrator's
//     password as a salted hash;
//  5. in the client's folder: its own Sec with the same entidades row.
// The installation folder must be empty or absent, and the programs' folders may not hold those
// tables yet: both are checked before anything is made. A later failure (an engine error, gcab
// missing) stops the build and leaves what was made so far.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace db {

struct BuildOptions {
  std::filesystem::path Sources;       // the db folder: schema/, seed/, sample/
  std::filesystem::path Installation;  // the installation's database folder (required)
  std::filesystem::path Server;        // the server's folder; empty: not made
  std::filesystem::path Client;        // the client's folder; empty: not made
  std::filesystem::path Cabinet;       // the cabinet to write; empty: none
  std::string AdminPassword;           // required with Server (UTF-8, not empty)
  std::int16_t IdEntidad = 1;
  std::string Name = "Red ZORVEL";    // UTF-8, at most 80 characters
  std::string Address = "127.0.0.1";  // at most 20 characters
  std::int32_t Port = 4000;
  bool Sample = false;  // load the sample operator's data
};

// The placeholder of the table password in the schema files.
inline constexpr char kPasswordToken[] = "ZORVEL_TABLE_PASSWORD";

// Builds what Options ask for. Throws BuildError with a sentence on what failed.
void BuildInstallation(const BuildOptions& options);

}  // namespace db
