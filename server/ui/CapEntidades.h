// The installations catalogue of the server: a query-by-example editor over the local table
// `entidades` (one row per installation: number, name, database folder, address and port), which
// also names each installation inside its own folder (the one-row table `Entidad`) and installs
// an installation's database from a cabinet archive.
//
// Two modes, switched by the data source that feeds the edits and the grid:
// - example mode: the example table `mTable` is open (one row typed on "&Registro") and `Query`
//   is closed; list, search, refresh and add act;
// - list mode: `Query` holds the rows of the last statement built from the example
//   (`SentenciaSQL`) and `mTable` is closed; rows are browsed, edited, added and deleted there.
// Closing `Query` opens the example table again, empty. The buttons, the "&Lista" page and the
// keys follow the mode and `Query`'s state (UpdateButtons).
//
// `Query` is the engine's query component asking for a live result: the engine serves the list
// over `entidades` itself when it can, else as a copy of the rows. In a copy a posted row is
// written into `entidades` first (a refused write leaves the row being edited) and a deleted row
// is deleted from `entidades` first; either way the list shows the change without being run
// again.
//
// Saving checks the row first (a folder given, `Entidad` present there), then posts it to
// `entidades`, and only then writes `Entidad` in the folder, so a refused save writes neither
// table. A refusal is raised as an exception; the buttons and keys pass it to the program's
// exception handler (platform::HandleException), which shows it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/QUENTOQuery.h"
#include "platform/dataset/DataSource.h"
#include "platform/memtable/MemTable.h"
#include "server/CABFile.h"

class QLabel;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace engine {
class TQUENTOSession;
class TQUENTOTable;
}  // namespace engine

namespace common {
class TBarraCatalogo;
class TfrmAyuda;
}  // namespace common

namespace platform {
class DBEdit;
class DBGrid;
class DBNavigator;
}  // namespace platform

namespace server {

class TCapEntidadesForm : public QDialog {
  Q_OBJECT

 public:
  // `session` is the server's local session ("Secsession"), borrowed for the form's life; its
  // database `databaseName` ("Sec": declared in the session, or a folder) holds `entidades`.
  // The session carries no table password: `Entidad` opens through it as well.
  explicit TCapEntidadesForm(engine::TQUENTOSession& session, std::string databaseName = "Sec",
                             QWidget* parent = nullptr);
  ~TCapEntidadesForm() override;

  // What the user picks in the file dialogs; an empty text means cancelled. By default they run
  // the archive's open-file dialog and the folder dialog; tests answer them here.
  std::function<std::string()> ElegirArchivo;
  std::function<std::string()> ElegirDirectorio;

  // ---- the catalogue's operations (they raise their refusals) ----
  void ArmarConsulta();
  void EjecutarConsulta();
  void Listar();
  void Buscar();
  void Refrescar();
  void Agregar();
  void Guardar();
  void Borrar();
  void Cancelar();
  void Imprimir();
  void Exportar();
  // Install from a cabinet archive, the folder button, the SQL editor, help.
  void DefinicBtnClick();
  void bdBtnClick();
  void SQL1Click();
  void HelpBtnClick();

  // ---- state ----
  const std::vector<std::string>& SentenciaSQL() const { return sentenciaSQL_; }
  std::uint8_t ModoConsulta() const { return modoConsulta_; }
  bool Agregando() const { return agregando_; }
  static constexpr std::uint16_t MinCaracteres = 3;

  // ---- components and controls (owned by the form) ----
  platform::MemTable& mTable() { return mTable_; }
  engine::TQUENTOQuery& Query() { return query_; }
  platform::DataSource& dsSource() { return dsSource_; }
  TCABFile& CABFile1() { return cabFile_; }
  QTabWidget* Paginas = nullptr;  // "&Registro", "&Lista"
  QToolButton* ListarBtn = nullptr;
  QToolButton* BuscarBtn = nullptr;
  QToolButton* RefrescarBtn = nullptr;
  QToolButton* AgregarBtn = nullptr;
  QToolButton* BorrarBtn = nullptr;
  QToolButton* GuardarBtn = nullptr;
  QToolButton* CancelarBtn = nullptr;
  platform::DBNavigator* Navegador = nullptr;
  QToolButton* ImprimirBtn = nullptr;
  QToolButton* ExportarBtn = nullptr;
  QToolButton* AyudaBtn = nullptr;
  QPushButton* CerrarBtn = nullptr;
  QToolButton* DefinicBtn = nullptr;  // beside "Archivos fuentes: "
  QToolButton* bdBtn = nullptr;       // beside the folder
  platform::DBEdit* edtIdEntidad = nullptr;
  platform::DBEdit* edtNombre = nullptr;
  platform::DBEdit* edtDirectorio = nullptr;
  platform::DBEdit* edtAddress = nullptr;
  platform::DBEdit* edtPort = nullptr;
  platform::DBGrid* Grid = nullptr;
  // Status panes: message, record count, field ("Estado:"), auxiliary, dataset state.
  std::vector<QLabel*> Paneles;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectDataSets();
  // Runs an action of a button or key, passing its refusal to the exception handler.
  void Run(const std::function<void()>& action);
  // A key of the form or its controls (pressed or released): the toolbar's button it presses;
  // true when the key was taken.
  bool Tecla(QKeyEvent* event);
  // Enables the buttons and the list page for the mode and Query's state.
  void UpdateButtons();
  void ShowState();
  // Closes Query (also one that failed to open) and clears the status panes of the list; the
  // example table opens again, empty, when it was closed.
  void CloseQuery();
  // Whether `Query`'s result is the table itself (live) rather than a copy of its rows.
  bool ResultadoVivo() const;
  // `entidades`, open, through the form's session and database.
  std::unique_ptr<engine::TQUENTOTable> TablaEntidades();
  // Writes the row being posted in `Query` (a copy) into `entidades`.
  void EscribirEnEntidades(bool insertando);
  // Deletes the row of that number from `entidades` (`Query` is a copy).
  void BorrarDeEntidades(const platform::Value& idEntidad);
  // Writes the installation's name into `Entidad` (already pointed at the folder).
  void WriteEntidad(const platform::Value& id, const platform::Value& nombre);

  engine::TQUENTOSession& session_;
  std::string databaseName_;
  platform::MemTable mTable_;
  engine::TQUENTOQuery query_;
  platform::DataSource dsSource_;
  std::unique_ptr<engine::TQUENTOTable> entidad_;
  TCABFile cabFile_;
  std::vector<std::string> sentenciaSQL_;
  std::uint8_t modoConsulta_ = 0;
  bool agregando_ = false;
  int condicionRequerida_ = 100;
  std::string ultimoDirectorio_;
  std::unique_ptr<common::TfrmAyuda> ayuda_;
  common::TBarraCatalogo* barraEdicion_ = nullptr;
};

}  // namespace server
