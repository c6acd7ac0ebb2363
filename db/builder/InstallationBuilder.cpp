// The installation builder's steps (see InstallationBuilder.h).
#include "db/builder/InstallationBuilder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "common/TablePassword.h"
#include "db/builder/BuildError.h"
#include "db/builder/EngineFolder.h"
#include "db/builder/ImportTemplates.h"
#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/storage/TableNameLock.h"
#include "platform/security/Logon.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityTemplate.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// The first data row of the shipped templates: the sample workbooks carry their titles in row 1.
constexpr int kTemplateFirstRow = 2;

// The characters of a UTF-8 text as the engine will hold them; refuses what Windows-1252 lacks.
std::size_t EngineLength(const std::string& text, const std::string& what) {
  // Windows-1252 uses one byte per character, so the converted size is the character count. An "ñ"
  // takes two bytes in UTF-8 but counts as one here.
  const auto converted = engine::Utf8ToWin1252(text);
  if (!converted) throw BuildError(what + " holds a character that Windows-1252 cannot hold");
  return converted->size();
}

void CheckLength(const std::string& text, std::size_t most, const std::string& what) {
  if (EngineLength(text, what) > most) {
    throw BuildError(what + " \"" + text + "\" is longer than " + std::to_string(most) +
                     " characters");
  }
}

// The folder's absolute path as the local stores keep it, without a trailing "/".
std::string FolderText(const fs::path& folder) {
  // Normalizing removes "." and ".." but keeps a final "/", which the loop strips: "/data/red/"
  // becomes "/data/red". The size test keeps the root folder "/" from turning into an empty text.
  std::string text = fs::absolute(folder).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Refuses a folder that already holds one of Tables (any case, any extension), before anything
// is built: the engine would refuse to create it only once the installation is made.
void CheckNoTables(const fs::path& folder, std::initializer_list<std::string_view> tables,
                   const std::string& what) {
  std::error_code error;
  // A folder that does not exist yet cannot hold a table; PrepareFolder makes it later.
  if (!fs::is_directory(folder, error)) return;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Only the name before the last extension counts, and both sides are put in upper case, so
    // "USUARIOS.x" collides with the table "Usuarios".
    const std::string stem = engine::UpperText(entry.path().stem().string());
    for (const auto table : tables) {
      if (entry.is_regular_file() && stem == engine::UpperText(std::string(table))) {
        throw BuildError(what + " " + folder.string() + " already holds the table " +
                         std::string(table));
      }
    }
  }
}

// Nothing is created here, so a refused option leaves the disk as it was. BuildInstallation calls
// this first for that reason; a new check that needs no built file belongs here.
void CheckOptions(const BuildOptions& o) {
  if (o.Installation.empty()) throw BuildError("no installation folder was given");
  if (!fs::is_directory(o.Sources / "schema")) {
    throw BuildError("the SQL sources folder " + o.Sources.string() + " has no schema folder");
  }
  // The administrator exists only in the server's security template, so a build without a server
  // folder needs no password.
  if (!o.Server.empty() && o.AdminPassword.empty()) {
    throw BuildError("the administrator's password may not be empty");
  }
  if (o.IdEntidad <= 0) throw BuildError("the installation number must be above 0");
  if (o.Port <= 0 || o.Port > 65535) {
    throw BuildError("the port " + std::to_string(o.Port) + " is not between 1 and 65535");
  }
  if (o.Name.empty()) throw BuildError("the installation's name may not be empty");
  CheckLength(o.Name, 80, "the installation's name");
  CheckLength(o.Address, 20, "the server's address");
  // This text goes into the Directorio field of entidades, so its limit applies to the absolute
  // path and not to the path as typed.
  CheckLength(FolderText(o.Installation), 80, "the installation folder");
  // Both sides are made absolute and normalized first, so a relative cabinet path is also
  // recognized when its parent is the installation folder.
  if (!o.Cabinet.empty() &&
      fs::absolute(o.Cabinet).lexically_normal().parent_path() == FolderText(o.Installation)) {
    throw BuildError("the cabinet may not be written into the installation folder it packs");
  }
  if (!o.Server.empty()) {
    // The server's and client's folders may hold other files, since only these table names would
    // collide. The installation folder and Perfiles must instead be empty, which PrepareFolder
    // checks.
    CheckNoTables(o.Server, {"entidades", "Usuarios", "Acceso"}, "the server's folder");
    CheckNoTables(o.Server / "Perfiles", {"perfiles"}, "the security database folder");
  }
  if (!o.Client.empty()) CheckNoTables(o.Client, {"entidades", "Usuarios"}, "the client's folder");
}

// Makes Folder (and its parents); when Empty, it may hold nothing yet.
void PrepareFolder(const fs::path& folder, bool empty, const std::string& what) {
  std::error_code error;
  // A folder that already exists is no error here, so the same call serves new and existing
  // folders.
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    throw BuildError("cannot make " + what + " " + folder.string() + ": " + error.message());
  }
  if (empty && !fs::is_empty(folder)) {
    throw BuildError(what + " " + folder.string() + " is not empty");
  }
}

// A missing folder gives an empty list, the same as a folder without .sql files. Directory order
// is unspecified, so the sort is what fixes the order in which scripts run. It compares text, not
// numbers: "10.sql" comes before "2.sql".
std::vector<fs::path> SqlFilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".sql")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Packs every file of Folder, by its bare name, into Cabinet with gcab's MSZIP compression; the
// tables' journal files stay out (void once the tables are closed, made again by the next write),
// and so does the lock file of the tables' names (it holds nothing; the next change makes it).
void PackCabinet(const fs::path& folder, const fs::path& cabinet) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The journal extension is compared in upper case, so ".jnl" is left out too, while the lock
    // file must match its name exactly. Subfolders are not entered.
    if (entry.is_regular_file() && engine::UpperText(entry.path().extension().string()) != ".JNL" &&
        name != engine::kNameLockFile) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::error_code error;
  if (!cabinet.parent_path().empty()) fs::create_directories(cabinet.parent_path(), error);
  fs::remove(cabinet, error);
  // The path must be made absolute here, because the child changes its folder before gcab starts
  // and a relative path would then point into the folder being packed.
  std::string archive = fs::absolute(cabinet).string();
  std::string program = "gcab", create = "--create", zip = "--zip";
  // execvp wants writable char pointers, so the program name and options are kept in named
  // strings. The pointers refer into those strings and into names, none of which may change or go
  // away before the call.
  std::vector<char*> argv = {program.data(), create.data(), zip.data(), archive.data()};
  for (auto& name : names) argv.push_back(name.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw BuildError("cannot start gcab: " + std::string(std::strerror(errno)));
  // The child leaves through _exit, so the parent's exit handlers and buffered output are not run
  // a second time. execvp returns only when it fails, which makes 127 mean that gcab did not
  // start; 126 means that the folder could not be entered.
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait with EINTR while gcab is still running, so only other errors
  // end the build.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      throw BuildError("cannot wait for gcab: " + std::string(std::strerror(errno)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw BuildError("gcab could not be run: install it (scripts/packages.sh lists it)");
  }
  // A child ended by a signal has no exit status, so WIFEXITED is tested before the code is read.
  // The 126 from a failed chdir is reported here as well.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw BuildError("gcab failed to make the cabinet " + archive);
  }
}

// The entidades row of the installation, in a local store Sec.
void InsertEntidad(EngineFolder& sec, const BuildOptions& o, const std::string& directory) {
  sec.Run(
      "INSERT INTO entidades (idEntidad, Nombre, Directorio, Address, Port) "
      "VALUES (?, ?, ?, ?, ?)",
      {SqlParam::Int(o.IdEntidad), SqlParam::Str(o.Name), SqlParam::Str(directory),
       SqlParam::Str(o.Address), SqlParam::Int(o.Port)});
}

// The security template with the administrator alone.
std::string AdministratorTemplate(const std::string& password) {
  // The template receives only the hash of the password; the plain text is not stored in it.
  platform::SecurityTemplate tmpl;
  platform::TemplateUser admin;
  admin.Name = std::string(platform::kAdministratorName);
  admin.PasswordHash = platform::HashPassword(password);
  tmpl.Users.push_back(std::move(admin));
  return platform::SerializeTemplate(tmpl);
}

void BuildDef(EngineSession& session, const BuildOptions& o) {
  const std::string password = common::kTablePassword;
  {
    // The inner block matters: its end destroys def, which closes the tables before PackCabinet
    // reads their files. Packing while the folder is open would break the rule that journals may
    // be left out.
    EngineFolder def(session, "Def", o.Installation);
    def.RunScript(o.Sources / "schema" / "Def.sql", kPasswordToken, password);
    def.RunScript(o.Sources / "schema" / "Entidad.sql");
    // The seed scripts run after both schema scripts, so the tables they fill already exist.
    for (const auto& file : SqlFilesOf(o.Sources / "seed")) def.RunScript(file);
    for (const auto& tmpl : ImportTemplates()) {
      def.Run("INSERT INTO Plantillas (idPlantilla, Datos) VALUES (?, ?)",
              {SqlParam::Str(std::string(tmpl.Code)),
               SqlParam::Bin(TemplateStream(tmpl, kTemplateFirstRow))});
    }
  }
  // The folder is closed: every table is on disk as an empty installation ships it.
  if (!o.Cabinet.empty()) PackCabinet(o.Installation, o.Cabinet);
  // The folder is opened again only after packing, which keeps the Entidad row and the sample data
  // out of the cabinet.
  EngineFolder def(session, "Def", o.Installation);
  def.Run("INSERT INTO Entidad (idEntidad, Nombre) VALUES (?, ?)",
          {SqlParam::Int(o.IdEntidad), SqlParam::Str(o.Name)});
  if (o.Sample) {
    const auto files = SqlFilesOf(o.Sources / "sample");
    // Since a missing folder and an empty one both give no files, this refuses either; without it,
    // a requested sample would be skipped silently.
    if (files.empty()) throw BuildError("no sample data in " + (o.Sources / "sample").string());
    for (const auto& file : files) def.RunScript(file);
  }
}

// Folder is where the store is made, while directory is the installation's path written into its
// row. The server and the client differ only in folder and database name, and both get the same
// row.
void BuildLocalStore(EngineSession& session, const BuildOptions& o, const fs::path& folder,
                     const std::string& name, const std::string& directory) {
  EngineFolder sec(session, name, folder);
  sec.RunScript(o.Sources / "schema" / "Sec.sql");
  InsertEntidad(sec, o, directory);
}

void BuildServer(EngineSession& session, const BuildOptions& o, const std::string& directory) {
  PrepareFolder(o.Server, false, "the server's folder");
  BuildLocalStore(session, o, o.Server, "Sec", directory);
  {
    // The block closes the access table before the security database is begun.
    EngineFolder access(session, "Acceso", o.Server);
    access.RunScript(o.Sources / "schema" / "Acceso.sql");
  }
  const fs::path perfilesFolder = o.Server / "Perfiles";
  // Perfiles must be empty although the server's folder around it need not be.
  PrepareFolder(perfilesFolder, true, "the security database folder");
  EngineFolder perfiles(session, "Perfiles", perfilesFolder);
  // Like Def.sql, this script carries the password token, which is replaced before its statements
  // run.
  perfiles.RunScript(o.Sources / "schema" / "Perfiles.sql", kPasswordToken, common::kTablePassword);
  perfiles.Run("INSERT INTO perfiles (ID, Data) VALUES (1, ?)",
               {SqlParam::Bin(AdministratorTemplate(o.AdminPassword))});
}

}  // namespace

void BuildInstallation(const BuildOptions& options) {
  CheckOptions(options);
  const std::string directory = FolderText(options.Installation);
  PrepareFolder(options.Installation, true, "the installation folder");
  // One session serves all the folders. Each EngineFolder is local to a helper, so it is closed
  // before the session is destroyed, also when an exception ends the build.
  EngineSession session({common::kTablePassword});
  BuildDef(session, options);
  if (!options.Server.empty()) BuildServer(session, options, directory);
  if (!options.Client.empty()) {
    std::error_code error;
    // When both programs share a folder, the Sec made by BuildServer serves the client too;
    // running Sec.sql there again would create tables that already exist. The comparison is by
    // file identity, so a link or another spelling of the path is recognized. A client folder that
    // does not exist yet counts as not shared.
    const bool shared =
        !options.Server.empty() && fs::equivalent(options.Server, options.Client, error);
    if (!shared) {
      PrepareFolder(options.Client, false, "the client's folder");
      BuildLocalStore(session, options, options.Client, "SecCliente", directory);
    }
  }
}

}  // namespace db
