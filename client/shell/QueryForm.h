// The SQL console "Consulta SQL": the user writes an SQL query, or picks one saved in the table
// CONSULTAS, runs it on the installation's database and browses the result; the result's columns
// can be hidden and ordered, and the grid exported.
//
// Page "S&QL" holds the statement (SQLMemo), the saved queries (lucConsultas: choosing one puts
// its text in the memo) and the buttons to run it and to load it from or save it to a file; page
// "Recorrer &Datos" holds the result (QueryGrid on InteractiveQuery), its navigator and the
// buttons that choose the visible fields, name a local table for the result and export the grid.
//
// Running ("Correr S&QL") closes the previous result first. The memo's text becomes the query's
// statement only when it differs from the statement in force other than in its line breaks; it
// is then the working statement, with ":idProyecto", ":idOperador" and ":idRed" (exactly so
// written) replaced by the current project, operator and network of the shared data module
// (0 when none). A placeholder written otherwise stays a parameter without a value, which the
// server refuses ("No value for parameter '...'"). While the query opens, the run button reads
// "&Cancelar". A statement the server refuses goes to the program's exception handler; the form
// stays on "S&QL" with no result open.
//
// The result can be edited in the grid, but nothing is written back to the server. The form
// borrows the shared data module and the shared dialogs (SaveTableDlg, VisibleFieldsDlg), which
// outlive it; it is created by its menu action, shown modally and deleted when closed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "client/shell/ConsolaSQL.h"
#include "client/shell/ExportDBGrid.h"
#include "platform/dataset/DataSource.h"
#include "platform/net/ClientQuery.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class DBGrid;
class DBLookupComboBox;
class DBNavigator;
}  // namespace platform

namespace client {

class TDefDataX;

class TQueryForm : public QDialog {
 public:
  // Opens the saved queries through `def`'s link (the server's error passes on).
  explicit TQueryForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TQueryForm() override;

  platform::ClientQuery InteractiveQuery;
  platform::DataSource dsQuery{&InteractiveQuery};
  platform::ClientQuery qrySeleccion;
  platform::DataSource dsSeleccion{&qrySeleccion};
  TExportDBGrid ExportDBGrid1{this};

  // What the file dialogs answer: the file chosen, empty when cancelled. The SQL file dialogs
  // unless set (tests answer them here).
  std::function<std::string()> ElegirArchivoCargar;
  std::function<std::string()> ElegirArchivoGuardar;

  // ---- the buttons' actions ----
  void CorrerSQL();                  // "Correr S&QL"
  void CargarSQL();                  // "&Cargar SQL desde Archivo..."
  void GuardarSQL();                 // "&Guardar SQL a Archivo..."
  void SeleccionarCamposVisibles();  // "Seleccionar Campos Visibles..."
  void GuardarResultado();           // "Guardar Resultado en Tabla...."
  void Exportar();                   // "E&xportar"
  // The saved query chosen in lucConsultas: its text into the memo and the working statement.
  void ElegirConsulta();
  // Replaces the three placeholders of the working statement (see above).
  void SustituirParametros();

  // The working statement and whether a statement is running.
  const std::string& Sentencia() const { return sentencia_; }
  bool Corriendo() const { return corriendo_; }

  QTabWidget* Paginas() const { return paginas_; }
  QWidget* PaginaSQL() const { return paginaSQL_; }
  QWidget* PaginaDatos() const { return paginaDatos_; }
  QPlainTextEdit* SQLMemo() const { return memo_; }
  platform::DBLookupComboBox* lucConsultas() const { return consultas_; }
  platform::DBGrid* QueryGrid() const { return grid_; }
  platform::DBNavigator* QueryNavigator() const { return navigator_; }
  QPushButton* CorrerBtn() const { return botones_.Correr; }
  QPushButton* CargarBtn() const { return botones_.Cargar; }
  QPushButton* GuardarBtn() const { return botones_.Guardar; }
  QPushButton* CamposBtn() const { return campos_; }
  QPushButton* GuardarTablaBtn() const { return guardarTabla_; }
  QPushButton* ExportarBtn() const { return exportar_; }

 private:
  void CrearPaginaSQL();
  void CrearPaginaDatos();
  bool eventFilter(QObject* watched, QEvent* event) override;

  TDefDataX& def_;
  std::string sentencia_;
  bool corriendo_ = false;
  QTabWidget* paginas_;
  QWidget* paginaSQL_;
  QWidget* paginaDatos_;
  QPlainTextEdit* memo_ = nullptr;
  platform::DBLookupComboBox* consultas_ = nullptr;
  platform::DBGrid* grid_ = nullptr;
  platform::DBNavigator* navigator_ = nullptr;
  TBotonesSQL botones_;
  QPushButton* campos_ = nullptr;
  QPushButton* guardarTabla_ = nullptr;
  QPushButton* exportar_ = nullptr;
};

// The console while one exists (nullptr otherwise).
extern TQueryForm* QueryForm;

}  // namespace client
