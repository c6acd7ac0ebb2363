// The global calculation killed: the client that runs it (calc-kill-cliente, a process of its own)
// is killed with SIGKILL at 30 moments spread over a run, against a real Sorbeck serving the
// sample project imported as the end-to-end test imports it. After each kill, every process row
// that says done must name tables equal to those of a whole run; a run to the end afterwards
// gives the end-to-end tables.
//
// A whole run first gives the tables every process must end with and how long each stretch of
// the run takes (the always-first steps, processes 0 and 1 over the localities, the network
// totals, then each process); the 30 kills are shared among the stretches by their length, at
// least one each, and spread evenly within each. Then the results are emptied and the kills
// begin. As a user would after a crash, the run after a kill leaves out (Incluir 0) the processes
// that say done and redoes the others; the client tells where its run is, and each kill waits for
// its stretch to begin (the first one of the run still to come when its own is left out) and
// then for its share of the stretch's length, as the runs before it measured it. When every
// process is done the results are emptied again.
//
// Two things of a run are not results of it. The ledgers' surrogate key idRegistro counts the rows
// a table ever took, so a rerun numbers its rows on from where a killed run left off: tables are
// compared without it. Process 2's routing reads the traffic matrix infoMT that the run before
// stored (a second run routes by the first run's traffic): before a run that redoes process 2,
// infoMT is emptied, as it was before the first run.
//
// Every run rewrites the tables of the steps no process row stamps: RelacCentrales (always first),
// the network totals and the investment and support results of process 7. They are held to the
// process that reads them next (RelacCentrales to 2, the others to 8) when that process ran in the
// killed run: done then, it read them whole from that run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShellServerTest.h"
#include "client/imports/ImportacionLote.h"
#include "client/model/ModulosDeCosto.h"
#include "e2e/TablasCalculo.h"

namespace {

using Reloj = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A part of a process's results: a table, or the slice of the ledger of one component; or a table
// of the unstamped steps that the process reads.
struct TParte {
  TParte(const char* tabla, const char* componente = "", bool leida = false)
      : Tabla(tabla), Componente(componente), Leida(leida) {}

  std::string Sql() const {
    return "select * from " + Tabla +
           (Componente.empty() ? "" : " where idComponente='" + Componente + "'");
  }
  std::string Nombre() const { return Componente.empty() ? Tabla : Tabla + " " + Componente; }

  std::string Tabla;
  std::string Componente;  // InfoELEM only
  bool Leida;
};

// The stamped processes in the order a run passes them, with their results.
const std::vector<std::pair<int, std::vector<TParte>>>& Procesos() {
  static const std::vector<std::pair<int, std::vector<TParte>>> procesos = {
      {0,
       {{"InfoPRIM"},
        {"InfoPRIM_A"},
        {"InfoDIR"},
        {"InfoDIR_A"},
        {"InfoSEC"},
        {"InfoSEC_A"},
        {"InfoSEC_B"},
        {"InfoSEC_C"},
        {"CantArmarios"},
        {"CantCajas"}}},
      {1, {{"InfoPE"}, {"InfoAEREA"}, {"InfoCAJAS"}, {"InfoACO"}, {"InfoABO"}, {"InfoELEM", "01"}}},
      {2,
       {{"RelacCentrales", "", true},
        {"Trafico"},
        {"Enrutamiento"},
        {"InfoMPP"},
        {"InfoMT"},
        {"InfoME"},
        {"InfoMEX"},
        {"InfoPORCIX"},
        {"InfoVZ"},
        {"InfoCIRC"},
        {"InfoE1"},
        {"InfoE1IX"},
        {"InfoTRCX"},
        {"InfoMIN"},
        {"InfoMTMIN"},
        {"InfoMEMIN"},
        {"InfoMEXMIN"}}},
      {3, {{"InfoCX"}, {"InfoELEM", "02"}}},
      {4, {{"InfoTX"}, {"InfoAnillos"}, {"InfoAnillosDet"}, {"InfoSENAL"}, {"InfoELEM", "03"}}},
      {5, {{"InfoTRAYECTOS"}, {"InfoCAMINOS"}, {"InfoENLACES"}, {"InfoNODOS"}, {"InfoELEM", "04"}}},
      {6, {{"InfoGE"}, {"InfoSIG"}, {"InfoELEM", "05"}}},
      {8,
       {{"InfoCAPEX"},
        {"InfoOPEX"},
        {"InfoRED", "", true},
        {"InfoREDproy", "", true},
        {"InfoSOPORTE", "", true},
        {"InfoELEM", "06", true}}},
      {9, {{"InfoCOSTOSZONAS"}}}};
  return procesos;
}

// The stretches of a run in its order: the parts of the runner (10 the always-first steps, 11 the
// network totals), 0 standing for processes 0 and 1, whose passes alternate.
const std::vector<int> kTramos = {10, 0, 11, 2, 3, 4, 5, 6, 7, 8, 9};

std::size_t PosicionTramo(int tramo) {
  return static_cast<std::size_t>(std::find(kTramos.begin(), kTramos.end(), tramo) -
                                  kTramos.begin());
}

// Where each stretch of a run began, from what the client printed: the first "paso" of its parts.
std::map<int, Ms> Comienzos(const std::string& salida) {
  std::map<int, Ms> comienzos;
  std::istringstream lineas(salida);
  std::string palabra;
  int parte = 0;
  long long ms = 0;
  while (lineas >> palabra) {
    if (palabra != "paso" || !(lineas >> parte >> ms)) continue;
    comienzos.emplace(parte == 1 ? 0 : parte, Ms(ms));
  }
  return comienzos;
}

// The client program, started on the server's port: its pid and the read end of its stdout.
struct TCliente {
  pid_t Pid = 0;
  int Salida = -1;
  std::string Leido;  // what it printed so far
};

class CalculoKillTest : public test::ShellServerTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::SampleServer;
    server_->Start({}, false);
  }

  TCliente Arrancar() {
    int tubo[2];
    EXPECT_EQ(pipe(tubo), 0);
    const std::string puerto = std::to_string(server_->Port());
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(tubo[1], STDOUT_FILENO);
      close(tubo[0]);
      close(tubo[1]);
      setenv("ZORVEL_ADMIN_PASSWORD", test::SampleServer::kPassword, 1);
      execl(ZORVEL_CALC_CLIENTE, ZORVEL_CALC_CLIENTE, puerto.c_str(), static_cast<char*>(nullptr));
      _exit(3);
    }
    close(tubo[1]);
    return {pid, tubo[0], {}};
  }

  // Reads what the client prints until `basta` holds for it (true), or to its end when `basta` is
  // empty (true); false when it ends first or two minutes pass.
  static bool Leer(TCliente& c, const std::function<bool(const std::string&)>& basta) {
    const auto limite = Reloj::now() + std::chrono::minutes(2);
    while (!basta || !basta(c.Leido)) {
      if (Reloj::now() > limite) return false;
      pollfd p{c.Salida, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(c.Salida, buffer, sizeof buffer);
      if (n <= 0) return !basta;
      c.Leido.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  static bool Iniciado(TCliente& c) {
    return Leer(c, [](const std::string& t) { return t.find("inicio\n") != std::string::npos; });
  }

  // Waits for the client's end (killing it after two minutes); its exit status, or -1 when a
  // signal ended it.
  static int Esperar(TCliente& c) {
    if (!Leer(c, nullptr)) {
      ADD_FAILURE() << "the client did not end";
      kill(c.Pid, SIGKILL);
    }
    int estado = 0;
    waitpid(c.Pid, &estado, 0);
    close(c.Salida);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  // The processes marked done on the server.
  std::vector<int> Hechos() {
    std::vector<int> hechos;
    for (const std::string& p : Filas("select idProceso from Procesos where idProyecto=900 and "
                                      "OK=1 order by idProceso"))
      hechos.push_back(std::stoi(p));
    return hechos;
  }

  std::string Csv(const TParte& parte) {
    return e2e_test::ConsultaCsv(*def_, parte.Sql(), {"idRegistro"});
  }

  // The results as before the first run: every table the calculation writes empty, no process
  // done, every process included.
  void Vaciar() {
    for (const std::string& tabla : e2e_test::kTablas) Ejecutar("delete from " + tabla);
    Ejecutar("update Procesos set OK=0, Incluir=1 where idProyecto=900");
  }
};

TEST_F(CalculoKillTest, AClientKilledAnywhereLeavesNoProcessDoneOverTablesOfAnotherRun) {
  // For the reader of the log: how long each phase took.
  auto fase = Reloj::now();
  const auto anotar = [&fase](const char* que) {
    std::cout << "[calc-kill] " << que << " in "
              << std::chrono::duration_cast<Ms>(Reloj::now() - fase).count() << " ms" << std::endl;
    fase = Reloj::now();
  };
  {
    client::TModulosDeCosto modulos(*def_);
    client::TOpcionesLote opciones;
    opciones.CarpetaLibros = std::string(ZORVEL_DB_DIR) + "/sample/workbooks";
    opciones.ArchivoSql = std::string(ZORVEL_DB_DIR) + "/sample/SampleOperator.sql";
    opciones.CarpetaBitacoras = server_->Root();
    ASSERT_NO_THROW(client::ImportarMuestra(*def_, modulos, opciones, kProyecto));
  }
  anotar("the sample imported");

  // A whole run: its tables are the end-to-end test's; how long each stretch took.
  TCliente limpio = Arrancar();
  ASSERT_TRUE(Iniciado(limpio));
  const auto inicio = Reloj::now();
  ASSERT_EQ(Esperar(limpio), 0);
  const Ms duracion = std::chrono::duration_cast<Ms>(Reloj::now() - inicio);
  std::map<int, Ms> largo;  // of each stretch
  {
    const std::map<int, Ms> comienzos = Comienzos(limpio.Leido);
    for (std::size_t t = 0; t < kTramos.size(); ++t) {
      ASSERT_EQ(comienzos.count(kTramos[t]), 1u) << kTramos[t];
      const Ms fin = t + 1 < kTramos.size() ? comienzos.at(kTramos[t + 1]) : duracion;
      largo[kTramos[t]] = std::max(Ms(1), fin - comienzos.at(kTramos[t]));
    }
  }
  std::map<std::string, std::string> completas, referencia;
  for (const std::string& tabla : e2e_test::kTablas) {
    EXPECT_EQ(e2e_test::ConsultaCsv(*def_, "select * from " + tabla),
              e2e_test::LeerArchivo(std::string(ZORVEL_E2E_EXPECTED) + "/" + tabla + ".csv"))
        << tabla;
    completas[tabla] = e2e_test::ConsultaCsv(*def_, "select * from " + tabla, {"idRegistro"});
  }
  for (const auto& [proceso, partes] : Procesos())
    for (const TParte& parte : partes) referencia[parte.Nombre()] = Csv(parte);
  ASSERT_EQ(Hechos(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
  anotar("a whole run and its tables read");

  // The kills' places: a stretch and how far into it, one kill per stretch and the rest shared
  // by the stretches' lengths (the largest remainders first).
  constexpr int kMuertes = 30;
  std::map<int, int> cuantas;
  {
    const int resto = kMuertes - static_cast<int>(kTramos.size());
    std::vector<std::pair<double, int>> fracciones;
    int dadas = 0;
    for (int t : kTramos) {
      const double parte = resto * static_cast<double>(largo[t].count()) / duracion.count();
      cuantas[t] = 1 + static_cast<int>(parte);
      dadas += static_cast<int>(parte);
      fracciones.emplace_back(parte - static_cast<int>(parte), t);
    }
    std::sort(fracciones.rbegin(), fracciones.rend());
    for (std::size_t i = 0; dadas < resto; ++i, ++dadas) ++cuantas[fracciones[i].second];
  }
  std::vector<std::pair<int, double>> lugares;
  for (int t : kTramos)
    for (int i = 0; i < cuantas[t]; ++i) lugares.emplace_back(t, (i + 0.5) / cuantas[t]);
  std::cout << "[calc-kill] a whole run: " << duracion.count() << " ms; stretch (ms, kills):";
  for (int t : kTramos)
    std::cout << " " << t << " (" << largo[t].count() << ", " << cuantas[t] << ")";
  std::cout << std::endl;

  Vaciar();
  int enMedio = 0;  // kills that left some processes done and some not
  for (int k = 0; k < kMuertes; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    std::vector<int> hechos = Hechos();
    if (hechos.size() == Procesos().size()) {
      Vaciar();
      hechos.clear();
    }
    const auto hecho = [&hechos](int p) {
      return std::find(hechos.begin(), hechos.end(), p) != hechos.end();
    };
    Ejecutar("update Procesos set Incluir=0 where idProyecto=900 and OK=1");
    Ejecutar("update Procesos set Incluir=1 where idProyecto=900 and (OK<>1 or OK is null)");
    if (!hecho(2)) Ejecutar("delete from infoMT where idProyecto=900");

    // The stretch the kill waits for: its own when the run goes through it, else the next one
    // the run goes through (the last one before it when none comes after).
    const auto corre = [&hecho](int t) {
      return t == 10 || t == 11 || t == 7 || (t == 0 ? !hecho(0) || !hecho(1) : !hecho(t));
    };
    const auto [propio, fraccion] = lugares[static_cast<std::size_t>(k)];
    std::size_t posicion = PosicionTramo(propio);
    while (posicion < kTramos.size() && !corre(kTramos[posicion])) ++posicion;
    if (posicion == kTramos.size()) {
      posicion = PosicionTramo(propio);
      while (!corre(kTramos[posicion])) --posicion;
    }
    const int tramo = kTramos[posicion];
    const Ms espera = std::chrono::duration_cast<Ms>(largo[tramo] * fraccion);

    TCliente cliente = Arrancar();
    ASSERT_TRUE(Iniciado(cliente));
    const bool llego =
        Leer(cliente, [tramo](const std::string& t) { return Comienzos(t).count(tramo) > 0; });
    std::this_thread::sleep_for(espera);
    kill(cliente.Pid, SIGKILL);
    const int estado = Esperar(cliente);

    // What the run showed of the stretches' lengths serves the kills after it.
    const std::map<int, Ms> vistos = Comienzos(cliente.Leido);
    for (auto t = vistos.begin(); t != vistos.end(); ++t) {
      std::size_t siguiente = PosicionTramo(t->first) + 1;
      while (siguiente < kTramos.size() && !vistos.count(kTramos[siguiente])) ++siguiente;
      if (siguiente < kTramos.size())
        largo[t->first] = std::max(Ms(1), vistos.at(kTramos[siguiente]) - t->second);
    }

    const std::vector<int> antes = hechos;
    hechos = Hechos();
    std::string lista;
    for (int p : hechos) lista += (lista.empty() ? "" : ",") + std::to_string(p);
    std::cout << "[calc-kill] kill " << k << ": stretch " << tramo << ", " << espera.count()
              << " ms into it" << (llego ? "" : " (not reached)")
              << (estado == -1 ? "" : " (after the run's end)") << "; done "
              << (lista.empty() ? "none" : lista) << std::endl;
    if (!hechos.empty() && hechos.size() < Procesos().size()) ++enMedio;
    for (const auto& [proceso, partes] : Procesos()) {
      if (!hecho(proceso)) continue;
      const bool corrio = std::find(antes.begin(), antes.end(), proceso) == antes.end();
      for (const TParte& parte : partes) {
        if (parte.Leida && !corrio) continue;
        EXPECT_EQ(Csv(parte), referencia[parte.Nombre()])
            << "process " << proceso << " says done over " << parte.Nombre();
      }
    }
  }
  EXPECT_GE(enMedio, kMuertes / 3) << "the kills fell outside the runs";
  anotar("the kills");

  // A run of every process after the kills ends as the whole run did.
  Ejecutar("update Procesos set Incluir=1 where idProyecto=900");
  Ejecutar("delete from infoMT where idProyecto=900");
  TCliente ultimo = Arrancar();
  ASSERT_TRUE(Iniciado(ultimo));
  ASSERT_EQ(Esperar(ultimo), 0);
  EXPECT_EQ(Hechos(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
  for (const std::string& tabla : e2e_test::kTablas) {
    EXPECT_EQ(e2e_test::ConsultaCsv(*def_, "select * from " + tabla, {"idRegistro"}),
              completas[tabla])
        << tabla;
  }
  anotar("a last whole run and its tables read");
}

}  // namespace
