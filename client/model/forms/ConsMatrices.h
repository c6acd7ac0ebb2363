// The frame the two matrix views share ("Simulación del Módulo de Tráfico", "Matrices de
// Minutos"): a notebook of grids of nodes by nodes, the buttons "&Cargar", "Calcular" and
// "&Cerrar", a status bar with two text panes and a clock, and the export of a grid through a
// memory table of one float field per node column.
//
// Grids: row 0 and column 0 carry the node ids (kbmColumnas at Column, kbmFilas at Row); the cell
// at row r, column c shows the matrix value from row node r to column node c, in the general
// number format of the user's locale (shortest form, up to 15 significant digits); cells never
// set stay empty. The concrete view says what "&Cargar" and "Calcular" do; a failure of either is
// shown to the user and leaves the grids as far as they got.
//
// Made by its menu action on the window thread and shown modally; the view's matrices live in the
// traffic (or minutes) module until the view is destroyed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/traffic/Matriz.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/ExportTable.h"
#include "platform/memtable/MemTable.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace client {

inline constexpr const char* kMsgCargarPrimero = "Cargue las matrices antes de calcular.";

class TConsMatricesForm : public QDialog {
 public:
  ~TConsMatricesForm() override;

  // Tells the user (common::ShowMessage unless replaced).
  std::function<void(const std::string&)> Mensaje;

  // "&Cargar" and "Calcular" as their buttons run them. "Calcular" before "&Cargar" is refused
  // with kMsgCargarPrimero; after a run it stays disabled until the next "&Cargar".
  void btnLoadClick();
  void Button2Click();

  QPushButton* btnLoad() const { return btnLoad_; }
  QPushButton* Button2() const { return button2_; }
  QTabWidget* Pestanas() const { return pestanas_; }
  QLabel* Panel(int i) const { return paneles_[i]; }

  platform::MemTable kbmMatriz;
  TExportTable ExportTable1;

  // The text of a value in a grid.
  static QString Formato(double valor);

 protected:
  TConsMatricesForm(QWidget* parent, const QString& caption);

  // A tab with its grid (named `nombre`) and, when `boton` is not empty, an export button that
  // runs `exportar`.
  QTableWidget* AgregarPestana(const QString& titulo, const char* nombre, const QString& boton,
                               std::function<void()> exportar);
  // Sizes the grid to the nodes plus one and writes their ids into row 0 and column 0.
  static void Dimensionar(QTableWidget* grid, const std::vector<TNodo>& filas,
                          const std::vector<TNodo>& columnas);
  static void Celda(QTableWidget* grid, int fila, int columna, const QString& texto);
  // Every cell of the matrix, or only the cells given.
  static void MostrarMatriz(QTableWidget* grid, const TMatriz& m);
  static void MostrarCeldas(QTableWidget* grid, const TMatriz& m, const TCeldas& celdas);
  // Status pane 2 := the step's title, and the window repaints.
  void Paso(const QString& titulo);
  // Exports the grid: one row per grid row below the headers, "Central" from column 0 of
  // `nodos`, one float per column named after the grid's row 0; cells that read as 0 stay empty.
  void Exportar(QTableWidget* grid, QTableWidget* nodos, const std::string& titulo);

  virtual void Cargar() = 0;
  // Whether "&Cargar" has made the matrices "Calcular" works on.
  virtual bool Cargada() const = 0;
  virtual void Calcular() = 0;

 private:
  QTabWidget* pestanas_;
  QPushButton* btnLoad_;
  QPushButton* button2_;
  QLabel* paneles_[3];
};

}  // namespace client
