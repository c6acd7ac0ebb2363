// The dialog "Guardar Tabla": picks the name of a local table to keep a result in. It lists the
// tables of the working folder ("Tablas Disponibles"); selecting one shows the description and
// the time of the last update that its header keeps and copies its name into "Guardar Como"
// (a table the engine cannot read shows both empty) in two read-only boxes that look it and that
// Tab passes by; a double-click chooses it.
//
// "&Guardar" is enabled only while "Guardar Como" holds a name. Closing with it asks "This table
// already exists, do you want to overwrite it ?" when a table of that name is in the working
// folder; answered No, the dialog stays open. "&Cancelar" always closes. The dialog only chooses
// and confirms the name: it writes no table.
//
// Created once at start-up and kept for the program's life. Preparar points it at the folder of
// the local store (common::SecData, which must exist then); every showing refreshes the list.
#pragma once

#include <QDialog>
#include <string>

#include "engine/components/QUENTOTable.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace client {

class TSaveTableDlg : public QDialog {
 public:
  explicit TSaveTableDlg(QWidget* parent = nullptr);
  ~TSaveTableDlg() override;

  // Working folder := the local store's folder; the list refreshed, nothing selected, the
  // description and date cleared.
  void Preparar();
  // Shows the dialog modally; true when it closed with "&Guardar".
  bool Execute();

  const std::string& Directorio() const { return directorio_; }
  void SetDirectorio(const std::string& folder) { directorio_ = folder; }
  // The name in "Guardar Como".
  std::string Nombre() const;
  void SetNombre(const std::string& name);
  // Lists the tables of the working folder again, with nothing selected.
  void RefrescarTablas();

  QListWidget* Tablas() const { return tablas_; }                // "Tablas Disponibles"
  QPlainTextEdit* Descripcion() const { return descripcion_; }   // "Descripción"
  QLineEdit* UltimoActualizado() const { return actualizado_; }  // "Ultimo Actualizado"
  QLineEdit* GuardarComo() const { return guardarComo_; }        // "Guardar Como"
  QPushButton* GuardarBtn() const { return guardar_; }
  QPushButton* CancelarBtn() const { return cancelar_; }
  // Inspects tables only: the selected one, then the one asked about on closing.
  engine::TQUENTOTable InfoTable;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void MostrarTabla();
  void LimpiarInformacion();

  std::string directorio_;
  QListWidget* tablas_;
  QPlainTextEdit* descripcion_;
  QLineEdit* actualizado_;
  QLineEdit* guardarComo_;
  QPushButton* guardar_;
  QPushButton* cancelar_;
};

// The program's dialog: set while one exists (the start-up keeps it for the program's life).
extern TSaveTableDlg* SaveTableDlg;

}  // namespace client
