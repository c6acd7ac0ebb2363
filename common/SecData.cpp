// The local store. Entidades carries persistent fields, so that its captions, widths and hidden
// columns hold for every grid and list over it; Usuarios uses the table's own fields.
#include "common/SecData.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/ExceptionHandling.h"

namespace common {

// Sets up the session, database and two tables of the local store, opens them and guards changes
// to Entidades. The constructor configures the components first and calls AbrirBaseDatos last, so
// the fields and event handlers are in place before any row is read. The handlers veto a post or
// delete by calling Abort after the user has been told or asked. This pointer is published only
// once everything is open.
TSecData* SecData = nullptr;

namespace {

struct EntidadColumn {
  const char* Name;
  platform::FieldType Type;
  int Size;
  const char* Label;  // nullptr: the field name
  int Width;          // 0: hidden
};

// A row's label and width drive the grids: idEntidad shows as "Código" 6 wide, Nombre keeps its
// field name at 30, and LEConnect with width 0 is hidden though its value stays readable.
const EntidadColumn kEntidadColumns[] = {
    {"idEntidad", platform::FieldType::Smallint, 0, "Código", 6},
    {"Nombre", platform::FieldType::String, 80, nullptr, 30},
    {"Directorio", platform::FieldType::String, 80, nullptr, 30},
    {"Address", platform::FieldType::String, 20, "Dirección", 15},
    {"Port", platform::FieldType::Integer, 0, "Puerto", 10},
    {"DatabaseConnnect", platform::FieldType::String, 250, nullptr, 0},
    {"DatabaseProvider", platform::FieldType::String, 50, nullptr, 0},
    {"RemoteUser", platform::FieldType::String, 20, nullptr, 0},
    {"RemotePassword", platform::FieldType::String, 20, nullptr, 0},
    {"LEConnect", platform::FieldType::String, 250, nullptr, 0},
    {"LEProvider", platform::FieldType::String, 50, nullptr, 0},
};

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0) throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(path.data(), static_cast<std::size_t>(length));
  // Cuts behind the last slash: "/opt/app/prog" gives "/opt/app/".
  return exe.substr(0, exe.rfind('/') + 1);
}

TSecData::TSecData(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  Session1.SetSessionName("Secsession");
  Session1.SetLockProtocol(engine::TLockProtocol::lpPessimistic);
  Session1.SetLockRetryCount(15);
  Session1.SetLockWaitTime(100);
  Session1.SetProgressSteps(20);
  Database1.SetDatabaseName("Sec");

  Entidades.SetSessionName("SecSession");
  Entidades.SetDatabaseName("Sec");
  Entidades.SetTableName("entidades");
  DefineEntidadesFields();
  // The handlers capture this, which is one reason the object must not be copied or moved.
  Entidades.BeforePost = [this](platform::DataSet& ds) { EntidadesBeforePost(ds); };
  Entidades.BeforeDelete = [this](platform::DataSet& ds) { EntidadesBeforeDelete(ds); };

  Usuarios.SetSessionName("SecSession");
  Usuarios.SetDatabaseName("Sec");
  Usuarios.SetTableName("Usuarios");

  AbrirBaseDatos();
  // Comes after the opening: if that throws, the destructor does not run, and the pointer would be
  // left on a dead object.
  SecData = this;
}

TSecData::~TSecData() {
  // Clears the pointer only when it is this object's own.
  if (SecData == this) SecData = nullptr;
}

void TSecData::DefineEntidadesFields() {
  for (const EntidadColumn& c : kEntidadColumns) {
    platform::Field& f = Entidades.CreateField(c.Name, c.Type, c.Size);
    if (c.Label) f.SetDisplayLabel(c.Label);
    if (c.Width > 0) {
      f.SetDisplayWidth(c.Width);
    } else {
      f.SetVisible(false);
    }
  }
}

// Can be called again on an open store, because it closes first: tables, then session. The private
// directory is set while the session is inactive and the data directory while the database is
// closed. An error leaves the remaining steps undone and goes to the caller.
void TSecData::AbrirBaseDatos() {
  Usuarios.Close();
  Entidades.Close();
  Session1.SetActive(false);
  Session1.SetPrivateDir("");
  Session1.SetActive(true);
  Database1.Close();
  Database1.SetDirectory(folder_);
  Database1.Open();
  Entidades.Open();
  Usuarios.Open();
}

TEntidad TSecData::EntidadActual() const {
  TEntidad e;
  // A result with idEntidad 0 therefore means that there is no current row, as EntidadesBeforePost
  // lets no row be posted with that key.
  if (!Entidades.Active() || Entidades.IsEmpty()) return e;
  e.idEntidad = static_cast<std::int16_t>(Entidades.FieldByName("idEntidad").AsInteger());
  e.Nombre = Entidades.FieldByName("Nombre").AsString();
  e.Directorio = Entidades.FieldByName("Directorio").AsString();
  e.Address = Entidades.FieldByName("Address").AsString();
  e.Port = Entidades.FieldByName("Port").AsInteger();
  return e;
}

void TSecData::EntidadesBeforePost(platform::DataSet& ds) {
  if (ds.FieldByName("idEntidad").AsInteger() != 0) return;
  ShowMessage("Debe indicar un códdigo válido de entidad.");
  // Abort stops the post with an exception that ShowException keeps silent, so the user sees just
  // the message above.
  platform::Abort();
}

void TSecData::EntidadesBeforeDelete(platform::DataSet& ds) {
  // The question names the row as key and name, such as "3-Central". A refusal aborts before the
  // row is deleted.
  if (!Confirmar("¿Borrar Acceso a Entidad " + ds.FieldByName("idEntidad").AsString() + "-" +
                 ds.FieldByName("Nombre").AsString() + "?"))
    platform::Abort();
}

}  // namespace common
