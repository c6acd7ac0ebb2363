// "Dimensionar y Costear Red": the window of the global calculation. It shows the project, its
// operator and network and the project's process rows, and "&Procesar" runs the calculation
// (TCalculoGlobal, client/model/calculo, which owns the steps, the passes and the stamps) with
// the grid, the buttons and the cursor held while it runs and the rows shown as they are
// stamped. Grid edits reach the server with the run's first write-back; closing the window
// without a run drops them. The window closes after every run. "Ay&uda" shows the client's help
// page at the calculation's section.
//
// The window borrows the shared data module and the cost modules (global pointers), which
// outlive it; it is modal and lives for one showing. Window thread only.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/model/calculo/CalculoGlobal.h"
#include "client/shell/MensajesComunes.h"
#include "platform/dataset/DataSource.h"

class QPushButton;

namespace platform {
class DBEdit;
class DBGrid;
}  // namespace platform

namespace client {

class TDefDataX;
class TModulosDeCosto;

class TProcCalculoGlobalForm : public QDialog {
 public:
  // The modal results of the buttons: "&Cerrar" OK, "&Procesar" Ignore.
  static constexpr int kMrOk = 1;
  static constexpr int kMrIgnore = 5;

  // What the window tells the person (message boxes unless set; tests answer in their place).
  struct Avisos {
    std::function<void(const std::string&)> Informacion;  // "Proceso Terminado."
    std::function<void(const std::string&)> Error;        // the failure of a step
  };

  // FormCreate: the runner opens the project (TCalculoGlobal::Abrir, whose failures pass on:
  // kMsgSinProyectoDefinido when no project is current).
  // `def` and `modulos` must outlive the form.
  TProcCalculoGlobalForm(TDefDataX& def, TModulosDeCosto& modulos, QWidget* parent = nullptr,
                         Avisos avisos = {});
  ~TProcCalculoGlobalForm() override;
  TProcCalculoGlobalForm(const TProcCalculoGlobalForm&) = delete;
  TProcCalculoGlobalForm& operator=(const TProcCalculoGlobalForm&) = delete;

  // The run of "&Procesar": the controls disabled and the wait cursor while it runs, then its
  // outcome shown ("Proceso Terminado." or the failure); the window closes after it.
  void EjecBtnClick();
  // "&Cerrar": closes the window; edits not written back are dropped.
  void CloseBtnClick();

  // FormClose: closes the runner's queries and the process rows; then the dialog closes.
  void done(int resultado) override;

  // The runner, with the form's queries (qryProyectos, qryRedes, qryRedesDet).
  TCalculoGlobal Calculo;
  platform::DataSource dsProyectos, dsProcesos;
  platform::DBGrid* wwDBGrid1;
  QPushButton* EjecBtn;
  QPushButton* CloseBtn;
  QPushButton* HelpBtn;
  // The header's read-only fields, in order: project id and name, operator id and name, network
  // id and description.
  std::array<platform::DBEdit*, 6> Cabecera;

 protected:
  // FormActivate: the focus goes to "&Procesar".
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void ArmarVentana();
  // FormClose: the runner's queries and the process rows closed, unsent edits dropped.
  void FormClose();
  // wwDBGrid1ColEnter, on entering Incluir: a modified process cannot be left out.
  void EntrarIncluir();
  void SiguienteCelda();
  void Avisar(const std::function<void(const std::string&)>& aviso, bool error,
              const std::string& texto);

  TDefDataX& def_;
  Avisos avisos_;
  // What the last run told (failure or not, text), shown once the cursor and controls are back.
  std::vector<std::pair<bool, std::string>> pendientes_;
  // A run is under way: the window does not close.
  bool corriendo_ = false;
};

// The form while it is shown (nullptr otherwise).
extern TProcCalculoGlobalForm* ProcCalculoGlobalForm;

// The action "Dimensionar y Costear Red": makes the form over `parent` when none is shown, shows
// it modally and frees it when it closes. The form's failure to open passes on.
void MostrarProcCalculoGlobal(TDefDataX& def, TModulosDeCosto& modulos, QWidget* parent);

}  // namespace client
