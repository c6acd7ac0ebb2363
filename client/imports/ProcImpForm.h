// The window of every import wizard ("Importar Datos de Red Primaria (Formato PE-LE1)" and its
// siblings): one format's engine (Importacion.h) under the frame's controls.
//
// Controls: the framed label "&Archivo: " (a click focuses the file edit), the file edit and its
// browse button, "&Leer", "&Procesar", "&Errores" (the errors' export) and "&Cerrar"; the pages
// "&Hoja Original" (the template grid beside the workbook), "&Datos" (the rows read) and
// "&Errores" (the errors, with the rejection flag as a check box); a status bar of five panels
// ("ROZ", the step, the rows counted).
//
// States: "&Leer" is enabled by a workbook opened or a change of the file name; "&Procesar" only
// by a reading whose outcome offers it, and a change of the file name, a reading that does not
// offer it or a completed write disable it again. While a reading or a write runs, every control
// that could start another step or close the window is disabled and closing is refused; the
// window processes pending messages every few hundredths of a second. A failed write is shown as
// the failure it is: "Proceso Terminado." appears only after a write that succeeded, and
// "&Procesar" stays available (nothing was written).
//
// Made by its menu action, shown modally and destroyed on close; the log file lives as long as
// the window, and the template is stored back when it closes. The shared data module is borrowed
// and must outlive the window.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>

#include "client/imports/Importacion.h"
#include "client/shell/ExportTable.h"
#include "platform/dataset/DataSource.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;

namespace common {
class TBoxLabel;
}
namespace platform {
class DBGrid;
class SheetModel;
}  // namespace platform

namespace client {

class TProcImpForm : public QDialog {
  Q_OBJECT

 public:
  // What the window asks of the person: common::ShowMessageBox of the box's kind and the file
  // dialog unless set (tests answer in their place). Confirmations go through common::Confirmar.
  struct Avisos {
    std::function<void(const std::string&)> Mensaje;      // a plain box
    std::function<void(const std::string&)> Error;        // an error box
    std::function<void(const std::string&)> Informacion;  // an information box
    // The open dialog ("Abrir Archivos"): the chosen file, empty when cancelled.
    std::function<std::string()> ElegirArchivo;
  };

  // Runs the window's creation (TImportacion::Abrir); its failures ("No hay un proyecto
  // definido.") pass on and no window is made. `carpeta`: the program's folder (log files).
  TProcImpForm(TFormatoImportacion formato, TDefDataX& def, std::string carpeta,
               QWidget* parent = nullptr, Avisos avisos = {});
  ~TProcImpForm() override;

  TImportacion& Importacion() { return *importacion_; }
  // The workbook file the window works with (set by the browse button and by leaving the edit).
  const std::string& NombreArchivo() const { return archivo_; }

  // ---- the steps as the controls run them; failures pass on to the caller ----
  void FormActivate();
  void SpeedButton1Click();
  void EdtFileNameChange();
  void EdtFileNameExit();
  void BoxLabel1Click();
  void LeerBtnClick();
  void EjecBtnClick();
  void PrintBtnClick();

  // ---- components ----
  common::TBoxLabel* BoxLabel1() const { return boxLabel1_; }
  QLineEdit* EdtFileName() const { return edtFileName_; }
  QToolButton* SpeedButton1() const { return speedButton1_; }
  QPushButton* LeerBtn() const { return leerBtn_; }
  QPushButton* EjecBtn() const { return ejecBtn_; }
  QPushButton* PrintBtn() const { return printBtn_; }
  QPushButton* CloseBtn() const { return closeBtn_; }
  QTabWidget* PageControl1() const { return pageControl1_; }
  QWidget* tsHoja() const { return tsHoja_; }
  QWidget* tsDatos() const { return tsDatos_; }
  QWidget* tsErrores() const { return tsErrores_; }
  platform::DBGrid* dbGrid() const { return dbGrid_; }
  QTableView* Grid() const { return grid_; }
  platform::DBGrid* wwDBGrid2() const { return wwDBGrid2_; }
  platform::DBGrid* wwDBGrid1() const { return wwDBGrid1_; }
  QLabel* Panel(int i) const { return panels_[i]; }
  bool Ocupada() const { return ocupada_; }

  TExportTable ExportTable1;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CrearControles();
  void AbrirLibro(const std::string& nombre);
  // Disables (or enables again) every control that could start a step or close the window.
  void Ocupar(bool ocupada);
  // Runs a step of a control, showing its failure.
  void Ejecutar(void (TProcImpForm::*paso)());
  void FormClose();

  std::unique_ptr<TImportacion> importacion_;
  Avisos avisos_;
  std::string archivo_;
  bool ocupada_ = false;
  bool activada_ = false;
  bool cerrada_ = false;
  QElapsedTimer reloj_;

  platform::DataSource dsPlantilla, dsOrig, dsErrores;
  platform::SheetModel* hoja_ = nullptr;
  common::TBoxLabel* boxLabel1_ = nullptr;
  QLineEdit* edtFileName_ = nullptr;
  QToolButton* speedButton1_ = nullptr;
  QPushButton *leerBtn_ = nullptr, *ejecBtn_ = nullptr, *printBtn_ = nullptr, *closeBtn_ = nullptr;
  QTabWidget* pageControl1_ = nullptr;
  QWidget *tsHoja_ = nullptr, *tsDatos_ = nullptr, *tsErrores_ = nullptr;
  platform::DBGrid *dbGrid_ = nullptr, *wwDBGrid2_ = nullptr, *wwDBGrid1_ = nullptr;
  QTableView* grid_ = nullptr;
  QLabel* panels_[5] = {};
};

}  // namespace client
