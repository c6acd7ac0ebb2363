// The project state view "Estado del Proyecto": for the current project, how many rows each
// imported input table holds on the server, so that a user sees which workbooks were imported
// before running the calculation. "&Ejecutar" fills one row of kbmDatos (the project, operator
// and network with their names, then 17 counts, each one request to the server, in order) shown
// in a data inspector; every run counts again. The names are those of the current ids, looked up
// in the shared lists. A count that fails is shown, and the counts after it are not made.
#pragma once

#include <QDialog>

#include "platform/dataset/DataSource.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

class QPushButton;

namespace platform {
class DataInspector;
}

namespace client {

class TDefDataX;

class TConsEstadoProyectoForm : public QDialog {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, ConsEstadoProyectoForm points
  // to it.
  explicit TConsEstadoProyectoForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TConsEstadoProyectoForm() override;

  // Shows the view modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  // "&Ejecutar": the identifying fields, then ContarRegistros.
  void Ejecutar();
  // Fills the count fields of the current project's row.
  void ContarRegistros();

  platform::ClientQuery query1;
  platform::MemTable kbmDatos;
  platform::DataSource dsDatos;
  platform::DataInspector* diDatos = nullptr;
  QPushButton* EjecutarBtn = nullptr;
  QPushButton* SalirBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TDefDataX& def_;
};

extern TConsEstadoProyectoForm* ConsEstadoProyectoForm;

}  // namespace client
