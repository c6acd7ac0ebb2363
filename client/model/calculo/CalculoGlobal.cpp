// The global calculation's runner: the project opened, the steps of each process, the passes over
// the localities and the stamps of the process rows.
#include "client/model/calculo/CalculoGlobal.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "client/model/ModulosDeCosto.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/shell/DefDataX.h"
#include "client/shell/MensajesComunes.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::DataSetState;
using platform::Value;

constexpr const char* kProcesando = "Procesando...";

// A row being inserted counts as being edited: both states hold changes not yet posted.
bool Editando(const platform::DataSet& ds) {
  return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// The local time of day, in milliseconds since midnight.
platform::DateTime HoraDelDia() {
  const auto ahora = std::chrono::system_clock::now();
  const std::time_t segundos = std::chrono::system_clock::to_time_t(ahora);
  std::tm local{};
  localtime_r(&segundos, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ahora.time_since_epoch() %
                                                                        std::chrono::seconds(1))
                      .count();
  // For example, 13:05:02.250 gives ((13 * 60 + 5) * 60 + 2) * 1000 + 250 = 47102250.
  return platform::DateTime{((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 +
                            ms};
}

}  // namespace

TCalculoGlobal::TCalculoGlobal(TDefDataX& def, TModulosDeCosto& modulos, Avisos avisos)
    : def_(def), modulos_(modulos), avisos_(std::move(avisos)) {
  // The outer joins keep the project's row even when its operator or network has no match.
  DefinirConsultaModelo(
      def_, qryProyectos, "qryProyectos",
      "select p.idProyecto, p.Nombre, p.idOperador, op.Nombre as NombreOp, p.idRed, "
      "r.descripcion, p.idDummy from proyectos p left outer join operadores op on "
      "(op.idoperador=p.idOperador) left outer join redes r on "
      "(r.idOperador=p.idOperador and r.idRed=p.idRed) where p.idProyecto=:idProyecto",
      "proyectos", "idProyecto");
  DefinirConsulta(def_, qryRedes, "qryRedes",
                  "select r.idred, r.descripcion, r.idoperador from redes r where "
                  "r.idOperador=:idOperador and r.idRed=:idRed");
  DefinirConsulta(def_, qryRedesDet, "qryRedesDet",
                  "select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc from "
                  "RedesDet r left outer join localidades loc on (loc.idLocalidad=r.idlocalidad) "
                  "where idOperador=:idOperador and idRed=:idRed order by r.idLocalidad");
  // The steps capture this object and read its fields when they run, so they can be set up before
  // a project is known.
  DefinirPasos();
}

TCalculoGlobal::~TCalculoGlobal() {
  Cerrar();
  for (platform::ClientQuery* q : {&qryProyectos, &qryRedes, &qryRedesDet}) def_.Soltar(*q);
}

// ---------------------------------------------------------------- the project

void TCalculoGlobal::Abrir() {
  // Checked before anything is opened, so a call without a project changes nothing.
  if (def_.ProyectoActual == 0) throw std::runtime_error(kMsgSinProyectoDefinido);
  proyecto_ = def_.ProyectoActual;
  if (def_.qryProyectos.Active()) {
    // Brings the current operator and network into line with the project, because Correr takes
    // them from the shared module. If the list is closed or lacks the project, the earlier values
    // stay.
    def_.qryProyectos.SetIndexFieldNames("idProyecto");
    if (def_.qryProyectos.FindKey({Value(proyecto_)})) {
      def_.OperadorActual = def_.qryProyectos.FieldByName("IdOperador").AsInteger();
      def_.RedActual = def_.qryProyectos.FieldByName("idRed").AsInteger();
    }
  }

  qryProyectos.ParamByName("idProyecto").SetAsInteger(proyecto_);
  qryProyectos.Open();
  // Written back only when the value differs, so opening the same project again sends no update.
  if (!qryProyectos.IsEmpty() && qryProyectos.FieldByName("idDummy").AsInteger() != -1) {
    qryProyectos.Edit();
    qryProyectos.FieldByName("idDummy").SetAsInteger(-1);
    qryProyectos.Post();
    qryProyectos.ApplyUpdates();
  }
  // Both network queries take their parameters from the project's row, so they must follow its
  // opening.
  for (platform::ClientQuery* q : {&qryRedes, &qryRedesDet}) {
    q->ParamByName("idOperador").SetAsInteger(qryProyectos.FieldByName("idOperador").AsInteger());
    q->ParamByName("idRed").SetAsInteger(qryProyectos.FieldByName("idRed").AsInteger());
    q->Open();
  }

  modulos_.CXData().CerrarCentrales();
  modulos_.CXData().AbrirCentrales();

  platform::ClientQuery& procesos = def_.Procesos;
  if (procesos.Active()) procesos.Close();
  procesos.ParamByName("idProyecto").SetAsInteger(proyecto_);
  procesos.Open();
  // A project without process rows gets them here; the queries run with the dataset closed, and
  // the reopening below reads what they inserted.
  if (procesos.IsEmpty()) {
    procesos.Close();
    EjecutarConProyecto(def_.qryBlanqProcesos, proyecto_);
    EjecutarConProyecto(def_.qryInsProcesos, proyecto_);
  }
  Reabrir(procesos);
  // BuscarProceso gives its key values in this order, so it depends on this index staying current.
  procesos.SetIndexFieldNames("idProyecto;idProceso");
}

void TCalculoGlobal::Cerrar() {
  for (platform::ClientQuery* q : {&qryProyectos, &qryRedes, &qryRedesDet}) {
    if (q->Active()) q->Close();
  }
  platform::ClientQuery& procesos = def_.Procesos;
  if (procesos.Active()) {
    // A half-made edit is dropped rather than posted. Posted stamps are not written back here;
    // Ejecutar does that at the end of its run.
    if (Editando(procesos)) procesos.Cancel();
    procesos.Close();
  }
}

// ---------------------------------------------------------------- the steps of each process

void TCalculoGlobal::DefinirPasos() {
  // Nothing runs here: each list is stored and later carried out from first to last, so its order
  // is the order of calculation. Steps that leave their parameter unnamed work on the whole
  // project and ignore the locality passed to them.
  TPasos& p = Pasos;
  // The totals come last because exchanges are assigned to zones through both the zones and the
  // locality hierarchy.
  p.Iniciales = {
      [this](const std::string&) { modulos_.CXData().GenerarRelacCentrales(proyecto_); },
      [this](const std::string&) { modulos_.CXData().CalcularZonas(operador_, red_); },
      [this](const std::string&) { modulos_.CXData().CargarJerarquiaLoc(operador_, red_); },
      [this](const std::string&) { modulos_.CXData().TotalizarZonas(operador_, red_); }};

  p.Procesos[0] = {[this](const std::string& l) { modulos_.PEData().PrepararRedes(proyecto_, l); }};

  p.Procesos[1] = {
      [this](const std::string& l) { modulos_.PEData().PrepararInfoPE(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CalcularPorcRedAerea(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearPrimariaDirecta(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearRedSecundaria(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearRedAerea(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearCajasStrips(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearAcometidas(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearInstalacionesExt(proyecto_, l); },
      [this](const std::string& l) { modulos_.PEData().CostearInalambrica(proyecto_, l); }};

  // The network totals, rebuilt after the locality loop, then completed for every locality with
  // its outside-plant totals.
  p.Totales = {[this](const std::string&) { def_.RegenerarInfoRED(proyecto_); }};
  p.TotalesPorLocalidad = {
      [this](const std::string& l) { modulos_.PEData().TotalizarInfoRED(proyecto_, l); }};

  p.Procesos[2] = {
      [this](const std::string&) { modulos_.TRData().GenerarMatrizTrafico(proyecto_); },
      [this](const std::string&) { modulos_.TRData().GenerarEnrutamiento(proyecto_); },
      [this](const std::string&) { modulos_.TRData().CalcularTrafico(proyecto_, operador_, red_); },
      [this](const std::string&) { modulos_.MINData().GenerarInfoMIN(proyecto_); },
      [this](const std::string&) {
        modulos_.MINData().CalcularMinutos(proyecto_, operador_, red_);
      }};

  // Process 3: the remote units of this run are gathered in kbmRSU between the passes; the
  // exchanges' traffic and E1 totals are read once for both passes.
  p.Proceso3.Inicio = {[this](const std::string&) {
    modulos_.CXData().AbrirUnidadesRemotas();
    modulos_.CXData().RetenerTotales(proyecto_);
  }};
  p.Proceso3.PrimeraPasada = {
      [this](const std::string& l) { modulos_.CXData().PrepararInfoCX(proyecto_, l); },
      [this](const std::string& l) { modulos_.CXData().DimensionarCentrales(proyecto_, l); }};
  p.Proceso3.EntrePasadas = {
      [this](const std::string&) { modulos_.CXData().AcumularE1RSU(proyecto_); }};
  p.Proceso3.SegundaPasada = {
      [this](const std::string& l) { modulos_.CXData().CostearCentrales(proyecto_, l); }};
  p.Proceso3.Fin = {[this](const std::string&) { modulos_.CXData().CerrarUnidadesRemotas(); }};

  // This step covers the whole project; the locality given to its pass serves only for the stamp
  // in the process row.
  p.Procesos[4] = {
      [this](const std::string&) { modulos_.TXData().CalcularAnillosLocales(proyecto_); }};

  p.Procesos[5] = {
      [this](const std::string&) { modulos_.TXData().BorrarCostosTX(proyecto_); },
      [this](const std::string&) {
        modulos_.TXData().CalcularTrayectos(proyecto_, operador_, red_);
      },
      [this](const std::string&) { modulos_.TXData().CalcularCaminos(proyecto_, operador_, red_); },
      [this](const std::string&) { modulos_.TXData().CalcularNodosTX(proyecto_); },
      [this](const std::string&) { modulos_.TXData().CostearTX(proyecto_); },
      [this](const std::string&) { modulos_.TXData().CalcularRedSincronismo(proyecto_); }};

  p.Procesos[6] = {[this](const std::string&) {
    modulos_.GEdata().CalcularGestion(proyecto_, operador_, red_);
  }};

  // Process 7 runs always.
  p.Procesos[7] = {
      [this](const std::string&) { modulos_.CAPdata().CalcularInversiones(proyecto_); },
      [this](const std::string&) { modulos_.CAPdata().CalcularSoporte(proyecto_); },
      [this](const std::string&) { modulos_.CAPdata().CostearSoporte(proyecto_); }};

  p.Procesos[8] = {[this](const std::string&) { modulos_.CAPdata().CalcularCapexOpex(proyecto_); }};

  p.Procesos[9] = {[this](const std::string&) {
    modulos_.IXData().CalcularCostosIX(proyecto_, operador_, red_);
  }};
}

// ---------------------------------------------------------------- the run

bool TCalculoGlobal::Ejecutar() {
  // The result is true only if both the run and the last write-back succeed. Failures are reported
  // through the callbacks instead of being thrown on, so the caller has to look at the result.
  bool fallido = false;
  std::string fallo;
  try {
    Correr();
  } catch (const platform::EAbort&) {
    // An abort fails the run but leaves the text empty, so no error message is shown for it.
    fallido = true;
  } catch (const std::exception& e) {
    fallido = true;
    fallo = e.what();
  }
  // Comes before the last write-back, so that the failure marks are sent along with the earlier
  // stamps.
  if (fallido) MarcarFallido();
  if (!fallo.empty()) Avisar(avisos_.Error, fallo);
  // What is left to write back: where a failed run stopped.
  try {
    // Has its own try because the server may refuse the rows after the steps succeeded; that too
    // turns the run into a failed one.
    if (def_.Procesos.Active()) def_.Procesos.ApplyUpdates();
  } catch (const std::exception& e) {
    fallido = true;
    Avisar(avisos_.Error, e.what());
  }
  if (!fallido) Avisar(avisos_.Informacion, kMsgProcesoTerminado);
  return !fallido;
}

// Runs the whole calculation in a fixed order and leaves by exception at the first failing step.
// Abrir must have been called: the loops walk qryRedesDet and the stamps go to the open process
// rows.
void TCalculoGlobal::Correr() {
  // No process changes the prices: each is asked of the server once in the run.
  const TDefDataX::TRecordarPrecios precios(def_);
  // Nor the scales of the outside plant's lookups.
  const TPEData::TRecordarBusquedas busquedas(modulos_.PEData());
  // CorrerPasos adds to these times, so they have to start from zero in each run.
  Duraciones.fill(0.0);
  corrio_.fill(false);
  inconcluso_.fill(false);
  proyecto_ = def_.ProyectoActual;
  operador_ = def_.OperadorActual;
  red_ = def_.RedActual;

  // Old marks are withdrawn before the first step, so a run that breaks off does not leave earlier
  // results marked as done.
  MarcarNoHechos();
  CorrerPasos(Pasos.Iniciales, {}, kParteInicial);
  // Each locality's pass stamps OK, so after the first one the rows already look done. The flags
  // say the loop is not over: if process 0 fails on the second locality, MarcarFallido also takes
  // back the OK that process 1 received on the first.
  inconcluso_[0] = inconcluso_[1] = true;
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    // Both processes are finished for one locality before the next begins, process 0 first.
    Pasar(0, localidad, true);
    Pasar(1, localidad, true);
  }
  // Reached only when all localities went through; an exception leaves the flags set for
  // MarcarFallido.
  inconcluso_[0] = inconcluso_[1] = false;
  for (int p : {0, 1})
    if (corrio_[static_cast<std::size_t>(p)]) LimpiarModificado(p);
  Publicar();

  // The locality the list ends on: its last one, or none.
  const std::string ultima = qryRedesDet.FieldByName("idLocalidad").AsString();
  // The totals run whether or not processes 0 and 1 are included, since no process row is
  // consulted for them.
  CorrerPasos(Pasos.Totales, ultima, kParteTotales);
  // Each locality's totals row is completed, not only the last one's.
  if (!Pasos.TotalesPorLocalidad.empty()) {
    for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next())
      CorrerPasos(Pasos.TotalesPorLocalidad, qryRedesDet.FieldByName("idLocalidad").AsString(),
                  kParteTotales);
  }

  // Run once for the project: an empty locality is passed and the row's locality field is left
  // alone.
  Pasar(2, {}, false);
  if (corrio_[2]) LimpiarModificado(2);
  Publicar();
  Proceso3();
  Publicar();
  Pasar(4, ultima, true);
  if (corrio_[4]) LimpiarModificado(4);
  Publicar();
  Pasar(5, {}, false);
  if (corrio_[5]) LimpiarModificado(5);
  Publicar();
  Pasar(6, {}, false);
  if (corrio_[6]) LimpiarModificado(6);
  Publicar();
  // Called directly rather than through Pasar, so neither the row's existence nor its Incluir
  // value can hold it back, and no stamp is made.
  CorrerPasos(Pasos.Procesos[7], {}, 7);
  Pasar(8, {}, false);
  Publicar();
  Pasar(9, {}, false);
  if (corrio_[9]) LimpiarModificado(9);
  Publicar();
}

void TCalculoGlobal::MarcarNoHechos() {
  platform::ClientQuery& procesos = def_.Procesos;
  // An edit left open on the row is kept by posting it before the search moves to other rows.
  if (Editando(procesos)) procesos.Post();
  const bool hayLocalidades = !qryRedesDet.IsEmpty();
  for (int p = 0; p < 10; ++p) {
    // Process 7 is never stamped; 0 and 1 are passed only over localities.
    if (p == 7 || (p <= 1 && !hayLocalidades)) continue;
    if (!BuscarProceso(p) || !Incluido()) continue;
    const platform::Field& ok = procesos.FieldByName("OK");
    // Rows already at 0 need no update. A null is not taken for 0 and is written explicitly.
    if (!ok.IsNull() && ok.AsInteger() == 0) continue;
    EnEdicion();
    procesos.FieldByName("OK").SetAsInteger(0);
    procesos.Post();
  }
  // Sent before any step runs, so the server holds the rows as not done even if the program ends
  // midway.
  Publicar();
}

// Posting changes only the dataset; this sends the posted rows to the server. Correr calls it
// between processes, not for each locality, which keeps the round trips few.
void TCalculoGlobal::Publicar() {
  def_.Procesos.ApplyUpdates();
}

// Moves the dataset to the process's row. The calls that follow work on the current row, so on
// false they must not be made.
bool TCalculoGlobal::BuscarProceso(int proceso) {
  return def_.Procesos.FindKey({Value(proyecto_), Value(proceso)});
}

bool TCalculoGlobal::Incluido() const {
  const platform::Field& incluir = def_.Procesos.FieldByName("Incluir");
  // A null counts as not included.
  return !incluir.IsNull() && incluir.AsInteger() == 1;
}

void TCalculoGlobal::EnEdicion() {
  // Does nothing when the row is already being edited, so it can be repeated around steps that may
  // or may not have posted the row.
  if (!Editando(def_.Procesos)) def_.Procesos.Edit();
}

// Needs the row in edit and leaves it so: the start stamp stays unposted until Fin. A null pointer
// means a process without localities, whose locality field is not touched.
void TCalculoGlobal::Inicio(const std::string* localidad) {
  platform::ClientQuery& procesos = def_.Procesos;
  procesos.FieldByName("Detalle").SetAsString(kProcesando);
  if (localidad != nullptr) procesos.FieldByName("idLocalidad").SetAsString(*localidad);
  procesos.FieldByName("Tiempo0").SetAsDateTime(HoraDelDia());
  if (avisos_.Progreso) avisos_.Progreso();
}

void TCalculoGlobal::Fin(bool conLocalidad, bool corrio) {
  platform::ClientQuery& procesos = def_.Procesos;
  // If the steps have already ended the edit, nothing is stamped; callers that want the stamp
  // regardless call EnEdicion first.
  if (!Editando(procesos)) return;
  // A process that was left out keeps its earlier OK value, though its end time is still written.
  if (corrio) procesos.FieldByName("OK").SetAsInteger(1);
  procesos.FieldByName("Detalle").SetAsString("");
  if (conLocalidad) procesos.FieldByName("idLocalidad").SetAsString("");
  procesos.FieldByName("Tiempo1").SetAsDateTime(HoraDelDia());
  procesos.Post();
  if (avisos_.Progreso) avisos_.Progreso();
}

// Runs the steps in order and tells whether there were any, so a process with an empty list is not
// stamped as done. When a step throws, neither the time nor the callback of this call is recorded.
bool TCalculoGlobal::CorrerPasos(const std::vector<Paso>& pasos, const std::string& localidad,
                                 int parte) {
  const auto inicio = std::chrono::steady_clock::now();
  for (const Paso& paso : pasos) paso(localidad);
  // Added rather than assigned, because a part may run many times: with three localities,
  // processes 0 and 1 each add three times. The steady clock keeps changes of the system time out
  // of the measure.
  Duraciones[static_cast<std::size_t>(parte)] +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  if (AlCorrerParte) AlCorrerParte(parte);
  return !pasos.empty();
}

void TCalculoGlobal::Pasar(int proceso, const std::string& localidad, bool conLocalidad) {
  // A process without a row is passed over silently and its steps do not run.
  if (!BuscarProceso(proceso)) return;
  EnEdicion();
  Inicio(conLocalidad ? &localidad : nullptr);
  bool corrio = false;
  // If a step throws, Fin is not reached and the row normally stays in edit, which is how
  // MarcarFallido finds the process that failed.
  if (Incluido() &&
      CorrerPasos(Pasos.Procesos[static_cast<std::size_t>(proceso)], localidad, proceso)) {
    corrio = corrio_[static_cast<std::size_t>(proceso)] = true;
  }
  // Puts the row back in edit in case the steps posted it, as Fin would otherwise skip the stamp.
  // For the other processes such a row stays without an end stamp.
  if (proceso >= 1 && proceso <= 3) EnEdicion();
  Fin(conLocalidad, corrio);
}

// Process 3 goes over the localities twice, because the work between the passes needs what the
// first pass gathered from all of them. It therefore does not go through Pasar, but keeps the same
// stamps.
void TCalculoGlobal::Proceso3() {
  if (!BuscarProceso(3)) return;
  // The totals kept for the process go with it, however it ends.
  const struct Soltar {
    TCXData& cx;
    ~Soltar() { cx.SoltarTotales(); }
  } soltar{modulos_.CXData()};
  // The second pass stamps OK after each locality, so the flag is needed here as for processes 0
  // and 1.
  inconcluso_[3] = true;
  // Runs even when the process is not included, as does its counterpart at the end.
  CorrerPasos(Pasos.Proceso3.Inicio, {}, 3);
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    EnEdicion();
    Inicio(&localidad);
    if (Incluido() && CorrerPasos(Pasos.Proceso3.PrimeraPasada, localidad, 3)) corrio_[3] = true;
    // The first pass ends without Fin: the row stays in edit, shown as in progress, and gets its
    // OK and end time in the second pass.
    EnEdicion();
  }
  // Tested again because this step stands outside both loops and would otherwise run for a process
  // left out.
  if (Incluido()) CorrerPasos(Pasos.Proceso3.EntrePasadas, {}, 3);
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    EnEdicion();
    Inicio(&localidad);
    bool corrio = false;
    if (Incluido() && CorrerPasos(Pasos.Proceso3.SegundaPasada, localidad, 3))
      corrio = corrio_[3] = true;
    EnEdicion();
    // Stamped after each locality; the next turn opens the edit again, so the final row carries
    // the times of the last one.
    Fin(true, corrio);
  }
  CorrerPasos(Pasos.Proceso3.Fin, {}, 3);
  inconcluso_[3] = false;
  if (corrio_[3]) LimpiarModificado(3);
}

// Marks the process's data as unchanged since its calculation. Correr calls it only for processes
// whose steps ran, so one left out keeps its flag.
void TCalculoGlobal::LimpiarModificado(int proceso) {
  if (!BuscarProceso(proceso)) return;
  EnEdicion();
  def_.Procesos.FieldByName("Modificado").SetAsInteger(0);
  def_.Procesos.Post();
}

void TCalculoGlobal::MarcarFallido() {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!procesos.Active()) return;
  try {
    // The row still in edit belongs to the process that was running. It is posted first, since the
    // searches below leave it.
    if (Editando(procesos)) {
      procesos.FieldByName("OK").SetAsInteger(0);
      procesos.Post();
    }
    // Then come the processes whose loop over the localities was cut short, whose rows may carry
    // an OK from an earlier locality.
    for (std::size_t p = 0; p < inconcluso_.size(); ++p) {
      if (!inconcluso_[p] || !BuscarProceso(static_cast<int>(p))) continue;
      procesos.Edit();
      procesos.FieldByName("OK").SetAsInteger(0);
      procesos.Post();
    }
  } catch (const std::exception&) {
    // The row could not take the mark: its edit is dropped, so that the stamps posted before
    // the failure can still be written back. The server already holds it as not done.
    if (Editando(procesos)) procesos.Cancel();
  }
}

void TCalculoGlobal::Avisar(const std::function<void(const std::string&)>& aviso,
                            const std::string& texto) {
  // Callbacks are optional: calling an empty std::function would throw, even from the handling of
  // another error.
  if (aviso) aviso(texto);
}

}  // namespace client
