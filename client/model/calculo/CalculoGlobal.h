// "Dimensionar y Costear Red" without its window: the runner of the global calculation of the
// current project. It opens the project, its network and localities and its process rows
// (TDefDataX::Procesos, made from procesosdef the first time), and runs the steps of the cost
// modules in their fixed order over the network's localities:
//   always first; per locality 0 then 1; the network totals (rebuilt, then completed for each
//   locality); 2; 3 in two passes over the localities; 4; 5; 6; 7 (always, neither gated nor
//   stamped); 8; 9.
// A process's steps run only when its row's Incluir is exactly 1. Each pass of a process stamps
// its row (Detalle "Procesando...", the locality for 0, 1, 3 and 4, Tiempo0; then OK 1, Detalle
// and the locality emptied, Tiempo1) and posts it to the client's copy; the stamps, and the
// Modificado flags cleared for the processes 0 to 6 and 9 whose steps ran, reach the server in
// one write-back at the end of the run.
//
// A step that fails ends the run there: the process it belongs to is left with OK 0 (its row
// keeps the progress text and locality where it failed), and so is every process whose passes
// over the localities had begun and not all ended: a failure inside the locality loop of
// processes 0 and 1 leaves both not done (the partner's row was already posted done for the
// localities before), and a failure inside process 3 leaves it not done although its second pass
// had stamped it done for the localities it had ended. The stamps of the processes that ended
// before it are written back.
//
// Borrows the shared data module and the cost modules (global pointers), which outlive it. Window
// thread only; knows no window: it tells its progress and its outcome through Avisos.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

inline constexpr const char* kMsgSinProyectoDefinido = "No hay un proyecto definido.";

class TCalculoGlobal {
 public:
  // What a run tells whoever drives it; each may be empty.
  struct Avisos {
    // After each start and end stamp of a process row: the window shows the rows.
    std::function<void()> Progreso;
    // "Proceso Terminado." at the end of a run that did not fail.
    std::function<void(const std::string&)> Informacion;
    // The text of the failure that ended a run (none for a silent abort).
    std::function<void(const std::string&)> Error;
  };

  // One step: a call of a cost module with the run's ids and, for the processes that go over the
  // localities, the locality (the others take no notice of it).
  using Paso = std::function<void(const std::string& localidad)>;

  // The parts of a run as Duraciones counts them: the processes 0 to 9, then these two.
  static constexpr int kParteInicial = 10;
  static constexpr int kParteTotales = 11;

  // The steps of each part, in their order.
  struct TPasos {
    std::vector<Paso> Iniciales;                 // always first
    std::array<std::vector<Paso>, 10> Procesos;  // 0 and 1 per locality; 7 always; 3 below
    std::vector<Paso> Totales;                   // after the locality loop, with its last locality
    std::vector<Paso> TotalesPorLocalidad;       // then once per locality
    struct {
      std::vector<Paso> Inicio, PrimeraPasada, EntrePasadas, SegundaPasada, Fin;
    } Proceso3;
  };

  // `def` is borrowed for the runner's life. The steps are the cost modules' (see Pasos).
  explicit TCalculoGlobal(TDefDataX& def, Avisos avisos = {});
  ~TCalculoGlobal();
  TCalculoGlobal(const TCalculoGlobal&) = delete;
  TCalculoGlobal& operator=(const TCalculoGlobal&) = delete;

  // Raises kMsgSinProyectoDefinido when no project is current; sets the current operator and
  // network from the project, marks the project (idDummy -1), opens its network and localities,
  // reloads the exchanges of the switching module, and opens the project's process rows,
  // creating them from procesosdef when it has none. Server errors pass on.
  void Abrir();
  // Closes the queries and the process rows; edits not written are dropped.
  void Cerrar();

  // The run (see above), on what Abrir opened, its stamps written back at its end. Ends at the
  // first failure, which it tells through Avisos::Error after marking the process rows it left
  // unfinished not done; returns whether the run ended without one.
  bool Ejecutar();

  // The steps of the run; a caller may change them before Ejecutar.
  TPasos Pasos;

  // How long each part of the last run took, in milliseconds.
  std::array<double, 12> Duraciones{};
  // Called after each run of a part's steps with the part's number: where a benchmark reads the
  // memory the part held.
  std::function<void(int)> AlCorrerParte;

  // The project with its operator's name and network's description; its network; its
  // localities (in idLocalidad order).
  platform::ClientQuery qryProyectos, qryRedes, qryRedesDet;

 private:
  void DefinirPasos();
  // The run itself; a step's failure passes on.
  void Correr();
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
  // The end stamp, when the row is in an edit state.
  void Fin(bool conLocalidad);
  // Runs the steps, their time added to Duraciones[parte]; whether there was any.
  bool CorrerPasos(const std::vector<Paso>& pasos, const std::string& localidad, int parte);
  // After a failed step: the row being passed, and every process whose passes over the
  // localities had begun and not all ended, get OK 0 on the client.
  void MarcarFallido();
  void Avisar(const std::function<void(const std::string&)>& aviso, const std::string& texto);

  TDefDataX& def_;
  Avisos avisos_;
  std::int32_t proyecto_ = 0;
  std::int32_t operador_ = 0;
  std::int32_t red_ = 0;
  // Whether each process's steps ran in this run.
  std::array<bool, 10> corrio_{};
  // Processes whose passes over the localities have begun in this run and not all ended.
  std::array<bool, 10> inconcluso_{};
};

}  // namespace client
