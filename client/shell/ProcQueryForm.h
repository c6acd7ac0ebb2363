// The statement runner "Procesos SQL": runs on the installation's database the statements that
// change data or structure and return no rows (ALTER, INSERT, UPDATE, DELETE...), the console's
// companion. One page "S&QL" with the statement (SQLMemo) and the buttons to run it and to load
// it from or save it to a file.
//
// Running ("Correr S&QL") sends the memo's text as written: it becomes the query's statement
// only when it differs from the statement in force other than in its line breaks. The runner
// puts in no value for any parameter: a statement with a ":name" (":idProyecto", ":idOperador",
// ":idRed" or any other) is refused with kMsgParametros, before anything reaches the server,
// since run without values it would change nothing and still report success. While it runs the
// button reads "&Cancel"; afterwards "Proceso realizado exitosamente." is shown. A statement the
// server refuses goes to the program's exception handler and the message is not shown.
//
// The form borrows the shared data module, which outlives it; it is created by its menu action,
// shown modally and deleted when closed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "client/shell/ConsolaSQL.h"
#include "platform/net/ClientQuery.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace client {

class TDefDataX;

inline constexpr const char* kMsgProcesoExitoso = "Proceso realizado exitosamente.";
// The refusal of a statement with parameters; %s stands for their names, ":a, :b".
inline constexpr const char* kMsgParametros =
    "La sentencia tiene parámetros sin valor (%s). Escriba sus valores en el texto antes de "
    "correrla.";

class TProcQueryForm : public QDialog {
 public:
  explicit TProcQueryForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TProcQueryForm() override;

  platform::ClientQuery InteractiveQuery;

  // What the form asks of the person; tests answer in their place. The message box and the SQL
  // file dialogs unless set (a file dialog answers empty when cancelled).
  std::function<void(const std::string&)> MostrarMensaje;
  std::function<std::string()> ElegirArchivoCargar;
  std::function<std::string()> ElegirArchivoGuardar;

  void CorrerSQL();   // "Correr S&QL"
  void CargarSQL();   // "&Cargar SQL desde Archivo..."
  void GuardarSQL();  // "&Guardar SQL a Archivo..."

  bool Corriendo() const { return corriendo_; }
  QTabWidget* Paginas() const { return paginas_; }
  QPlainTextEdit* SQLMemo() const { return memo_; }
  QPushButton* CorrerBtn() const { return botones_.Correr; }
  QPushButton* CargarBtn() const { return botones_.Cargar; }
  QPushButton* GuardarBtn() const { return botones_.Guardar; }

 private:
  TDefDataX& def_;
  bool corriendo_ = false;
  QTabWidget* paginas_;
  QPlainTextEdit* memo_;
  TBotonesSQL botones_;
};

// The runner while one exists (nullptr otherwise).
extern TProcQueryForm* ProcQueryForm;

}  // namespace client
