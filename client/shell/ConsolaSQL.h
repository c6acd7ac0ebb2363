// What the SQL console and the statement runner share: their statement memo, their buttons, the
// step that starts a run, the wait cursor, and the SQL text files (common/ArchivoTexto.h), named
// in dialogs with the extension "SQL", the filter "SQL Files" and the titles "Select a SQL file to
// load" and "Enter a name for the SQL file" (saving asks before overwriting).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

class QDialog;
class QHBoxLayout;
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

// The three buttons of an SQL page, made on `parent` with their actions, not yet laid out.
struct TBotonesSQL {
  QPushButton* Correr = nullptr;   // "Correr S&QL"
  QPushButton* Cargar = nullptr;   // "&Cargar SQL desde Archivo..."
  QPushButton* Guardar = nullptr;  // "&Guardar SQL a Archivo..."
};
TBotonesSQL CrearBotonesSQL(QWidget* parent, const std::function<void()>& correr,
                            const std::function<void()>& cargar,
                            const std::function<void()>& guardar);
// A row of controls on the left and, on the right, a "&Salir" button that closes `form`.
QHBoxLayout* FilaConSalir(QDialog& form, QWidget* parent, std::initializer_list<QWidget*> controls);

// The start of a run: closes the query and drops its filter. True when `texto` differs from
// the query's statement other than in carriage returns and line feeds (the caller then gives
// the query its new statement).
bool PrepararCorrida(platform::ClientQuery& query, const std::string& texto);

// Runs `paso` (the request of a run) with `boton` reading `mientras` and `corriendo` true;
// afterwards, whether or not it succeeded, the button reads "Correr S&QL" again and `corriendo`
// is false. The failure passes on.
void CorrerConBoton(QPushButton& boton, const char* mientras, bool& corriendo,
                    const std::function<void()>& paso);

// The wait cursor from construction to destruction.
class CursorDeEspera {
 public:
  CursorDeEspera();
  ~CursorDeEspera();
  CursorDeEspera(const CursorDeEspera&) = delete;
  CursorDeEspera& operator=(const CursorDeEspera&) = delete;
};

// The buttons "&Cargar SQL desde Archivo..." and "&Guardar SQL a Archivo...": the file is asked
// through `elegir` when set, else with the SQL file dialog over `memo`'s window (empty:
// cancelled, nothing done). A file that cannot be read ("Cannot open file \"<path>\".") or
// written ("Cannot create file \"<path>\".") goes to the program's exception handler, the memo
// left as it was.
void CargarSQLDesdeArchivo(QPlainTextEdit& memo, const std::function<std::string()>& elegir);
void GuardarSQLAArchivo(const QPlainTextEdit& memo, const std::function<std::string()>& elegir);

}  // namespace client
