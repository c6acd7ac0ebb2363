// "Dimensionar y Costear Red": the global calculation of the current project. The window shows
// the project, its operator and network and the project's process rows (TDefDataX::Procesos,
// made from procesosdef the first time), and "&Procesar" runs the processes in their fixed order
// over the network's localities:
//   always first; per locality 0 then 1; the network totals (rebuilt, then completed for each
//   locality); 2; 3 in two passes over the localities; 4; 5; 6; 7 (always, neither gated nor
//   stamped); 8; 9.
// A process's steps run only when its row's Incluir is exactly 1. Each pass of a process stamps
// its row (Detalle "Procesando...", the locality for 0, 1, 3 and 4, Tiempo0; then OK 1, Detalle
// and the locality emptied, Tiempo1) and posts it to the client's copy; the stamps, and the
// Modificado flags cleared for the processes 0 to 6 and 9 whose steps ran, reach the server in
// one write-back at the end of the run. Grid edits reach the server only with that write-back.
//
// A step that fails ends the run there: its message is shown, the process it belongs to is left
// with OK 0 (its row keeps the progress text and locality where it failed), and so is every
// process whose passes over the localities had begun and not all ended: a failure inside the
// locality loop of processes 0 and 1 leaves both not done (the partner's row was already posted
// done for the localities before), and a failure inside process 3 leaves it not done although
// its second pass had stamped it done for the localities it had ended. The stamps of the
// processes that ended before it are written back, and the cursor and buttons are restored; the
// window closes after every run. "Ay&uda" shows the client's help page at the calculation's
// section.
//
// Each process's steps are listed in DefinirPasos, one call per step in their order. A process
// whose steps are not listed yet is stamped when passed but never counts as having run, so its
// Modificado flag stays.
//
// The window borrows the shared data module and the cost modules (global pointers), which
// outlive it; it is modal and lives for one showing. Window thread only.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/MensajesComunes.h"
#include "platform/dataset/DataSource.h"
#include "platform/net/ClientQuery.h"

class QPushButton;

namespace platform {
class DBEdit;
class DBGrid;
}  // namespace platform

namespace client {

class TDefDataX;

inline constexpr const char* kMsgSinProyectoDefinido = "No hay un proyecto definido.";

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

  // FormCreate: raises kMsgSinProyectoDefinido when no project is current; sets the current
  // operator and network from the project, marks the project (idDummy -1), opens its network
  // and localities, and opens its process rows, creating them from procesosdef when it has
  // none. Server errors pass on.
  explicit TProcCalculoGlobalForm(TDefDataX& def, QWidget* parent = nullptr, Avisos avisos = {});
  ~TProcCalculoGlobalForm() override;
  TProcCalculoGlobalForm(const TProcCalculoGlobalForm&) = delete;
  TProcCalculoGlobalForm& operator=(const TProcCalculoGlobalForm&) = delete;

  // The run of "&Procesar" (see above); the window closes after it.
  void EjecBtnClick();
  // "&Cerrar": closes the window; edits not written back are dropped.
  void CloseBtnClick();

  // How long each part of the last run took, in milliseconds: the steps of the processes 0 to 9,
  // then the always-first steps (kParteInicial) and the network totals (kParteTotales).
  static constexpr int kParteInicial = 10;
  static constexpr int kParteTotales = 11;
  std::array<double, 12> Duraciones{};
  // Called after each run of a part's steps with the part's number (as Duraciones counts them):
  // where a benchmark reads the memory the part held.
  std::function<void(int)> AlCorrerParte;

  // FormClose: closes the form's queries and the process rows; then the dialog closes.
  void done(int resultado) override;

  platform::ClientQuery qryProyectos, qryRedes, qryRedesDet;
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
  // One step of a process: a call of a cost module with the run's ids and, for the processes
  // that go over the localities, the locality (the others take no notice of it).
  using Paso = std::function<void(const std::string& localidad)>;

  void DefinirPasos();
  void ArmarVentana();
  // FormCreate's reading: the current operator and network, the project marked, its network and
  // localities, its process rows.
  void AbrirDatos();
  // FormClose: the queries and the process rows closed, unsent edits dropped.
  void FormClose();
  // The form's queries leave the shared data module's link.
  void Soltar();
  // The run itself; a step's failure passes on.
  void Ejecutar();
  // The pass of a process: its row found, stamped at the start, its steps run when Incluir is
  // 1, stamped at the end. `conLocalidad` stamps idLocalidad (processes 0, 1, 3, 4).
  void Pasar(int proceso, const std::string& localidad, bool conLocalidad);
  void Proceso3();
  void LimpiarModificado(int proceso);
  // Finds the project's row of the process on the rows' index; false when there is none.
  bool BuscarProceso(int proceso);
  // Whether the current process row's Incluir is exactly 1.
  bool Incluido() const;
  void EnEdicion();
  void Inicio(const std::string* localidad);
  void Fin(bool conLocalidad);
  // Runs the steps, their time added to Duraciones[parte]; whether there was any.
  bool Correr(const std::vector<Paso>& pasos, const std::string& localidad, int parte);
  // After a failed step: the row being passed gets OK 0 and is posted.
  void MarcarFallido();
  // wwDBGrid1ColEnter, on entering Incluir: a modified process cannot be left out.
  void EntrarIncluir();
  void SiguienteCelda();
  void Avisar(const std::function<void(const std::string&)>& aviso, bool error,
              const std::string& texto);

  TDefDataX& def_;
  Avisos avisos_;
  std::int32_t proyecto_ = 0;
  std::int32_t operador_ = 0;
  std::int32_t red_ = 0;

  // The steps of each process, in order (see DefinirPasos).
  std::vector<Paso> pasosIniciales_;
  std::array<std::vector<Paso>, 10> pasos_;
  std::vector<Paso> pasosTotales_;         // after the locality loop, with the last locality
  std::vector<Paso> totalesPorLocalidad_;  // then once per locality
  struct {
    std::vector<Paso> Inicio, PrimeraPasada, EntrePasadas, SegundaPasada, Fin;
  } proceso3_;
  // Whether each process's steps ran in this run.
  std::array<bool, 10> corrio_{};
  // Processes whose passes over the localities have begun in this run and not all ended: a
  // failure leaves each of them not done, not only the one whose row it met.
  std::array<bool, 10> inconcluso_{};
  // A run is under way: the window does not close.
  bool corriendo_ = false;
};

// The form while it is shown (nullptr otherwise).
extern TProcCalculoGlobalForm* ProcCalculoGlobalForm;

// The action "Dimensionar y Costear Red": makes the form over `parent` when none is shown, shows
// it modally and frees it when it closes. The form's failure to open passes on.
void MostrarProcCalculoGlobal(TDefDataX& def, QWidget* parent);

}  // namespace client
