// What the SQL console and the statement runner share: their statement memo, their buttons,
// the step that starts a run, the wait cursor, and the SQL text files: the dialogs that name them
// (extension "SQL", filter "SQL Files", the titles "Select a SQL file to load" and "Enter a
// name for the SQL file"; saving asks before overwriting) and reading and writing a memo's lines.
//
// Files are written as UTF-8 with a line break after every line; a file read that is not valid
// UTF-8 is taken as Windows-1252 (the SQL files of the earlier Windows programs).
#pragma once

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace platform {
class ClientQuery;
}

namespace client {

// The statement memo: fixed-width font, no wrap, both scroll bars.
QPlainTextEdit* CrearMemoSQL(QWidget* parent);
// A button that Enter does not press; `name` is its object name.
QPushButton* CrearBoton(QWidget* parent, const char* caption, const char* name);

// The start of a run: closes the query and drops its filter. True when `texto` differs from
// the query's statement other than in carriage returns and line feeds (the caller then gives
// the query its new statement).
bool PrepararCorrida(platform::ClientQuery& query, const std::string& texto);

// The wait cursor from construction to destruction.
class CursorDeEspera {
 public:
  CursorDeEspera();
  ~CursorDeEspera();
  CursorDeEspera(const CursorDeEspera&) = delete;
  CursorDeEspera& operator=(const CursorDeEspera&) = delete;
};

// The memo := the file's lines; raises "Cannot open file \"<path>\"." and leaves the memo as
// it was when the file cannot be read.
void CargarArchivoSQL(QPlainTextEdit& memo, const std::string& path);
// Writes the memo's lines into the file; raises "Cannot create file \"<path>\"." when it
// cannot be written.
void GuardarArchivoSQL(const QPlainTextEdit& memo, const std::string& path);

// The buttons "&Cargar SQL desde Archivo..." and "&Guardar SQL a Archivo...": the file is asked
// through `elegir` when set, else with the SQL file dialog over `memo`'s window (empty:
// cancelled, nothing done); a file that cannot be read or written goes to the program's
// exception handler.
void CargarSQLDesdeArchivo(QPlainTextEdit& memo, const std::function<std::string()>& elegir);
void GuardarSQLAArchivo(const QPlainTextEdit& memo, const std::function<std::string()>& elegir);

}  // namespace client
