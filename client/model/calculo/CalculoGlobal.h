// "Dimensionar y Costear Red" without its window: the runner of the global calculation of the
// current project. It opens the project, its network and localities and its process rows
// (TDefDataX::Procesos, made from procesosdef the first time), and runs the steps of the cost
// modules in their fixed order over the network's localities:
//   always first; per locality 0 then 1; the network totals (rebuilt, then completed for each
//   locality); 2; 3 in two passes over the localities; 4; 5; 6; 7 (always, neither gated nor
//   stamped); 8; 9.
// A process's steps run only when its row's Incluir is exactly 1. Each pass of a process stamps
// its row on the client (Detalle "Procesando...", the locality for 0, 1, 3 and 4, Tiempo0; then
// Detalle and the locality emptied, Tiempo1, and OK 1 when its steps ran), and a process whose
// steps ran has its Modificado cleared (processes 0 to 6 and 9).
//
// The stamps never say more than the tables hold. Before the run's first write, every process
// whose steps it will run is marked not done on the server, in one request that also carries the
// grid's edits; a process is stamped done on the server right after its last write, before the
// next process begins: 0 and 1, whose passes alternate over the localities, once the loop has
// ended. A pass whose steps did not run leaves OK as it was: the process's tables are still
// those of the run that last made them whole. So, whenever the client stops (a failure, a lost
// link, a killed process), a process row that says done names tables that one run wrote whole,
// and the next run redoes every process not done.
//
// What one transaction holds, process by process (each step's writes are all or nothing):
// - 0: per locality, PrepararRedes's statements in one transaction and the percentages computed
//   from the rows they made in a second (the client reads those rows between the two);
// - 1: per locality, each costing step reads the InfoPE rows the step before it wrote;
// - 2: the traffic chain reads the matrix and the routing the two steps before it stored, and
//   the minutes read the chain's InfoMPP and then their own infoMIN: five transactions, the
//   chain's nine node-pair tables and InfoTRCX in one of them;
// - 3: the second pass reads the InfoCX rows the first pass and AcumularE1RSU wrote;
// - 4: one transaction for every locality, its ledger slices cleared in it;
// - 5: each step reads back the paths, routes and nodes the one before stored; each ledger slice
//   is cleared in the transaction of its new rows (BorrarCostosTX clears them all first, in one);
// - 6, 8 and 9: one transaction each;
// - 7: the support steps read the investment totals the first step wrote.
// Where a process takes more than one transaction, the stamps alone tell a whole process from a
// broken one. The always-first steps, the network totals and process 7 have no stamp of their
// own and rewrite their tables in every run: a process that reads them (2, 5, 8, 9) is stamped
// done only after them in the same run, so its results rest on whole ones; a run broken among
// them leaves them unstamped half written until the next run rewrites them.
//
// Borrows the shared data module and the cost modules, which outlive it. Window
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
class TModulosDeCosto;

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

  // `def` and `modulos` are borrowed for the runner's life. The steps are the cost modules' (see
  // Pasos).
  TCalculoGlobal(TDefDataX& def, TModulosDeCosto& modulos, Avisos avisos = {});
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

  // The run (see above), on what Abrir opened. Ends at the first failure, which it tells through
  // Avisos::Error after marking the process rows it left unfinished not done and writing them
  // back; returns whether the run ended without one.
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
  // Marks not done, on the server and in one request, every process whose steps the run will
  // run; the grid's edits go with it.
  void MarcarNoHechos();
  // Sends the stamps posted since the last write-back: the processes they end are done.
  void Publicar();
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
  // The end stamp, when the row is in an edit state; OK 1 only when the pass's steps ran.
  void Fin(bool conLocalidad, bool corrio);
  // Runs the steps, their time added to Duraciones[parte]; whether there was any.
  bool CorrerPasos(const std::vector<Paso>& pasos, const std::string& localidad, int parte);
  // After a failed step: the row being passed, and every process whose passes over the
  // localities had begun and not all ended, get OK 0 on the client.
  void MarcarFallido();
  void Avisar(const std::function<void(const std::string&)>& aviso, const std::string& texto);

  TDefDataX& def_;
  TModulosDeCosto& modulos_;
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
