// The global calculation "Dimensionar y Costear Red" through the server, on the sample operator
// (1x) and on larger ones that db/sample/make_sample.py --scale writes (10x and 100x its
// localities and exchanges). There is no peer program: it prints, per size, the whole run's
// time, the time of each process (so that their growth with the network can be read against
// the 1x run), and the peak memory of the client and of the server. The runs of a size must
// count the same localities, exchanges and InfoELEM rows, and none may fail: otherwise a line
// says CHECK FAILED and the program exits with 1.
//
// The installation is built and served (DEF_QUERY over loopback) by this process; the client
// runs in a child process of its own, with its own QApplication, so that its memory is its own:
// the peak is the child's high-water mark since it started (VmHWM, reset at the start), and the
// growth what the run added to the memory the child had before it. The processor times of the
// client and of the server cover the same window, the calculation itself: the child reads its
// own and the serving parent's process clocks before and after it (medians of the runs). The
// server's peak is the parent's high-water mark over the child's run (reset as the child starts,
// once the installation is open and served), beside what it held at that start.
//
// Each run calculates on a fresh copy of the installation as built. At the end, a table gives
// for each part how many times longer it took at each size than at the one before, beside how
// many times the localities, the exchanges, the ledger rows and the exchange pairs grew; a
// second one divides the growth of each part whose work is known by the growth of that work
// (localities for processes 0, 1, 3 and the network totals, exchanges for 4, exchange pairs for
// 2, 5 and 9) and marks with "!" a part that grew more than 1.3 times faster than its work.
//
// Usage: bench_calculo [sizes...]   (default: 1 10 100); ZORVEL_BENCH_RUNS runs per size (3 up
// to 10x, 1 beyond). Aims (docs/benchmarks.md): 1x in 0.5 s, 10x in 3 s, 100x in 30 s. With
// ZORVEL_CALCULO_DUMP=folder, the first run of each size writes every table of the database
// after the calculation to folder/<size>x.txt (see VolcarTablas): two builds that calculate
// alike write the same files.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServedInstallation.h"
#include "bench/StepRuns.h"
#include "client/model/ModulosDeCosto.h"
#include "client/model/calculo/CalculoGlobal.h"
#include "client/shell/DefDataX.h"
#include "db/builder/InstallationBuilder.h"
#include "platform/dataset/Field.h"

namespace {

constexpr std::int32_t kProyecto = 900;

const char* const kPartes[] = {"0 red",     "1 planta externa", "2 trafico", "3 conmutacion",
                               "4 anillos", "5 transmision",    "6 gestion", "7 inversiones",
                               "8 capex",   "9 interconexion",  "iniciales", "totales red"};

// What a part's work grows with: the network's localities, its exchanges or its exchange pairs.
enum class Trabajo { Localidades, Centrales, Pares };
const char* const kNombresTrabajo[] = {"localities", "exchanges", "exchange pairs"};
const std::pair<const char*, Trabajo> kTrabajos[] = {
    {"0 red", Trabajo::Localidades},     {"1 planta externa", Trabajo::Localidades},
    {"2 trafico", Trabajo::Pares},       {"3 conmutacion", Trabajo::Localidades},
    {"4 anillos", Trabajo::Centrales},   {"5 transmision", Trabajo::Pares},
    {"9 interconexion", Trabajo::Pares}, {"totales red", Trabajo::Localidades},
};
// A part may grow this many times faster than its work before it is flagged.
constexpr double kCrecimientoMaximo = 1.3;

// A db folder for size n: the source tree's schema and seed, the sample operator n times over.
std::string Fuentes(int n) {
  if (n == 1) return ZORVEL_DB_DIR;
  namespace fs = std::filesystem;
  const std::string carpeta = bench::MakeRunFolder("calculo-fuentes-" + std::to_string(n));
  fs::create_directory_symlink(fs::path(ZORVEL_DB_DIR) / "schema", carpeta + "schema");
  fs::create_directory_symlink(fs::path(ZORVEL_DB_DIR) / "seed", carpeta + "seed");
  fs::create_directory(carpeta + "sample");
  const std::string orden = std::string(ZORVEL_PYTHON) + " " + ZORVEL_DB_DIR +
                            "/sample/make_sample.py --scale " + std::to_string(n) + " " + carpeta +
                            "sample/SampleOperator.sql";
  if (std::system(orden.c_str()) != 0) {
    std::fprintf(stderr, "make_sample.py --scale %d failed\n", n);
    std::exit(1);
  }
  return carpeta;
}

// The processor time of this process (RUSAGE_SELF: every thread of it), user and system.
double CpuMs(int quien) {
  rusage uso{};
  getrusage(quien, &uso);
  return (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1e3 +
         (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e3;
}

// The processor time of the parent, which serves the child's run (every thread of it), read
// from its process clock, so that the child times the server over the same window as itself.
double CpuMsServidor() {
  static const clockid_t reloj = [] {
    clockid_t id{};
    if (clock_getcpuclockid(getppid(), &id) != 0) std::abort();
    return id;
  }();
  timespec t{};
  clock_gettime(reloj, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string Valor(client::TDefDataX& def, const std::string& sql) {
  platform::ClientQuery q;
  client::DefinirConsulta(def, q, "q", sql);
  q.Open();
  const std::string v = q.Eof() ? "" : q.Fields(0).AsString();
  q.Close();
  def.Soltar(q);
  return v;
}

// Writes every table of the installation database in `carpeta` (its .DAT files), as the server
// of `def` reads it, to `archivo`: each table's name, then its rows sorted, one a line, floats
// with 17 significant digits; date, time and BLOB columns left out (the run stamps its
// processes with the hour).
void VolcarTablas(client::TDefDataX& def, const std::string& carpeta, const std::string& archivo) {
  std::vector<std::string> tablas;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
    std::string ext = entrada.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".DAT") tablas.push_back(entrada.path().stem().string());
  }
  std::sort(tablas.begin(), tablas.end());
  std::ofstream out(archivo, std::ios::binary);
  for (const std::string& tabla : tablas) {
    platform::ClientQuery q;
    client::DefinirConsulta(def, q, "qryVolcado", "select * from " + tabla);
    q.Open();
    std::vector<std::string> filas;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) {
        const platform::Field& f = q.Fields(i);
        using platform::FieldType;
        const FieldType t = f.DataType();
        if (t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime ||
            t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic ||
            t == FieldType::FmtMemo || t == FieldType::Bytes || t == FieldType::VarBytes)
          continue;
        if (f.IsNull()) {
          fila += "|-";
        } else if (t == FieldType::Float) {
          char numero[40];
          std::snprintf(numero, sizeof numero, "|%.17g", f.AsFloat());
          fila += numero;
        } else {
          fila += "|" + f.AsString();
        }
      }
      filas.push_back(std::move(fila));
    }
    q.Close();
    def.Soltar(q);
    std::sort(filas.begin(), filas.end());
    out << "== " << tabla << " (" << filas.size() << " rows)\n";
    for (const std::string& fila : filas) out << fila << "\n";
  }
}

bench::StepResult Correr(const bench::ServedInstallation& servida, const std::string& volcado) {
  bench::ResetPeak();
  const long long base = bench::StatusKb("VmRSS:");
  int argc = 1;
  char nombre[] = "bench_calculo";
  char* argv[] = {nombre, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench::StepResult r;
  long long pico = 0;
  auto def = servida.Connect();
  def->AbrirCatalogos();
  def->ProyectoActual = kProyecto;
  def->OperadorActual = 90;
  def->RedActual = 1;
  client::EjecutarConProyecto(def->qryBlanqProcesos, kProyecto);
  client::EjecutarConProyecto(def->qryInsProcesos, kProyecto);
  std::string error;
  {
    client::TModulosDeCosto modulos(*def);
    const auto carga = bench::Clock::now();
    modulos.CargarModulos();
    r.ms["carga de modulos"] = bench::Since(carga);
    client::TCalculoGlobal calculo(*def, modulos,
                                   {{}, {}, [&error](const std::string& m) { error = m; }});
    calculo.Abrir();
    // Each part's peak (the high-water mark since the last part's end, reset there) over what
    // the child had at its start (pages it shares with the serving parent, whose size differs
    // from run to run), and what the client's heap still held after it.
    calculo.AlCorrerParte = [&r, &pico, base](int parte) {
      const long long hwm = bench::StatusKb("VmHWM:");
      double& suyo = r.ms[std::string("pico ") + kPartes[parte]];
      suyo = std::max(suyo, static_cast<double>(hwm - base));
      pico = std::max(pico, hwm);
      // What the heap still holds (freed blocks left out) after the part.
      const struct mallinfo2 heap = mallinfo2();
      r.ms[std::string("retenido ") + kPartes[parte]] =
          static_cast<double>(heap.uordblks + heap.hblkhd) / 1024.0;
      bench::ResetPeak();
    };
    const auto inicio = bench::Clock::now();
    const double cpu0 = CpuMs(RUSAGE_SELF);
    const double servidor0 = CpuMsServidor();
    calculo.Ejecutar();
    r.ms["calculo"] = bench::Since(inicio);
    r.ms["cpu cliente"] = CpuMs(RUSAGE_SELF) - cpu0;
    r.ms["cpu servidor"] = CpuMsServidor() - servidor0;
    for (std::size_t p = 0; p < calculo.Duraciones.size(); ++p)
      r.ms[kPartes[p]] = calculo.Duraciones[p];
  }
  r.checks["error"] = error.empty() ? "-" : error;
  r.checks["localidades"] = Valor(*def, "select count(*) from RedesDet where idOperador=90");
  r.checks["centrales"] = Valor(*def, "select count(*) from Centrales where idOperador=90");
  r.checks["filas InfoELEM"] = Valor(*def, "select count(*) from InfoELEM");
  r.rssKb = std::max(pico, bench::StatusKb("VmHWM:"));
  r.ms["crecimiento kB"] = static_cast<double>(r.rssKb - base);
  // After the client's peak is taken; the server's still counts the dump's reads.
  if (!volcado.empty()) VolcarTablas(*def, servida.folder + "def", volcado);
  return r;
}

// The amount of `trabajo` in the network of run `r`.
double CuantoTrabajo(const bench::StepResult& r, Trabajo trabajo) {
  const double centrales = std::atof(r.checks.at("centrales").c_str());
  switch (trabajo) {
    case Trabajo::Localidades:
      return std::atof(r.checks.at("localidades").c_str());
    case Trabajo::Centrales:
      return centrales;
    case Trabajo::Pares:
      return centrales * centrales;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> tamanos;
  for (int i = 1; i < argc; ++i) tamanos.push_back(std::atoi(argv[i]));
  if (tamanos.empty()) tamanos = {1, 10, 100};
  // Runs per size, whose medians are printed: ZORVEL_BENCH_RUNS, else 3 up to 10x and 1 beyond.
  const char* runs = std::getenv("ZORVEL_BENCH_RUNS");
  const int repsFijas = runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 0;
  const char* const volcados = std::getenv("ZORVEL_CALCULO_DUMP");
  std::vector<bench::StepResult> resultados;
  for (int n : tamanos) {
    const int reps = repsFijas > 0 ? repsFijas : (n <= 10 ? 3 : 1);
    const std::string fuentes = Fuentes(n);
    // The installation is built once; every run calculates on a fresh copy of it (a second
    // calculation on the same data may route differently: the route kinds follow the traffic
    // matrix the previous run stored).
    const std::string plantilla = bench::MakeRunFolder("calculo-instalacion-" + std::to_string(n));
    const auto construir = bench::Clock::now();
    db::BuildOptions opciones;
    opciones.Sources = fuentes;
    opciones.Installation = plantilla + "def";
    opciones.Sample = true;
    db::BuildInstallation(opciones);
    const double msConstruir = bench::Since(construir);
    std::vector<bench::StepResult> corridas;
    for (int rep = 0; rep < reps; ++rep) {
      const bench::ServedInstallation servida("calculo",
                                              bench::ServedInstallation::CopyOf{plantilla + "def"});
      bench::ResetPeak();
      const long long servidorBase = bench::StatusKb("VmRSS:");
      const std::string volcado = volcados != nullptr && rep == 0
                                      ? std::string(volcados) + "/" + std::to_string(n) + "x.txt"
                                      : std::string();
      corridas.push_back(bench::InChild("calculo", [&servida, &volcado](const std::string&) {
        return Correr(servida, volcado);
      }));
      const long long servidorPico = bench::StatusKb("VmHWM:");
      corridas.back().ms["pico servidor"] = static_cast<double>(servidorPico);
      corridas.back().ms["crecimiento servidor"] = static_cast<double>(servidorPico - servidorBase);
    }
    const bench::StepResult r = bench::MedianOf(corridas, std::to_string(n) + "x");
    std::filesystem::remove_all(plantilla);
    if (n != 1) std::filesystem::remove_all(fuentes);
    std::printf(
        "== %dx: %s localities, %s exchanges, %s InfoELEM rows (installation built in %.0f ms; "
        "median of %d runs, each on a fresh copy)\n",
        n, r.checks.at("localidades").c_str(), r.checks.at("centrales").c_str(),
        r.checks.at("filas InfoELEM").c_str(), msConstruir, reps);
    if (r.checks.at("error") != "-")
      bench::CheckFailed(std::to_string(n) + "x", "the run failed: " + r.checks.at("error"));
    std::printf("   global calculation %10.1f ms   (loading the modules %.1f ms)\n",
                r.ms.at("calculo"), r.ms.at("carga de modulos"));
    std::printf("   processor time of the calculation: client %.1f ms, server %.1f ms\n",
                r.ms.at("cpu cliente"), r.ms.at("cpu servidor"));
    const auto kB = [&r](const std::string& clave) {
      const auto it = r.ms.find(clave);
      return it == r.ms.end() ? 0.0 : it->second;
    };
    std::printf("   %-18s %10s    %14s %14s\n", "part", "time", "peak added", "heap after");
    for (const char* parte : kPartes) {
      std::printf("   %-18s %10.1f ms %11.0f kB %11.0f kB\n", parte, r.ms.at(parte),
                  kB(std::string("pico ") + parte), kB(std::string("retenido ") + parte));
    }
    std::printf("   client peak memory %lld kB (the run added %.0f kB)\n", r.rssKb,
                r.ms.at("crecimiento kB"));
    std::printf("   server peak memory %.0f kB (the run added %.0f kB)\n", r.ms.at("pico servidor"),
                r.ms.at("crecimiento servidor"));
    std::fflush(stdout);
    resultados.push_back(r);
  }

  // How each part grows from one size to the next, beside how the network grows.
  if (resultados.size() < 2) return bench::CheckStatus();
  std::printf("\n%-18s", "growth");
  for (std::size_t i = 1; i < tamanos.size(); ++i) {
    char titulo[32];
    std::snprintf(titulo, sizeof titulo, "%dx/%dx", tamanos[i], tamanos[i - 1]);
    std::printf(" %10s", titulo);
  }
  std::printf("\n");
  const auto fila = [&](const std::string& nombre, auto valor) {
    std::printf("%-18s", nombre.c_str());
    for (std::size_t i = 1; i < resultados.size(); ++i) {
      const double antes = valor(resultados[i - 1]), ahora = valor(resultados[i]);
      if (antes > 0.05) {
        std::printf(" %10.1f", ahora / antes);
      } else {
        std::printf(" %10s", "-");
      }
    }
    std::printf("\n");
  };
  for (const char* cuenta : {"localidades", "centrales", "filas InfoELEM"})
    fila(cuenta,
         [cuenta](const bench::StepResult& x) { return std::atof(x.checks.at(cuenta).c_str()); });
  fila("node pairs", [](const bench::StepResult& x) {
    const double c = std::atof(x.checks.at("centrales").c_str());
    return c * c;
  });
  for (const char* parte : {"calculo", "cpu cliente", "cpu servidor"})
    fila(parte, [parte](const bench::StepResult& x) { return x.ms.at(parte); });
  for (const char* parte : kPartes)
    fila(parte, [parte](const bench::StepResult& x) { return x.ms.at(parte); });
  for (const char* parte : kPartes) {
    fila(std::string("peak ") + parte, [parte](const bench::StepResult& x) {
      const auto it = x.ms.find(std::string("pico ") + parte);
      return it == x.ms.end() ? 0.0 : it->second;
    });
  }
  fila("client peak", [](const bench::StepResult& x) { return static_cast<double>(x.rssKb); });
  fila("memory added", [](const bench::StepResult& x) { return x.ms.at("crecimiento kB"); });
  fila("server peak", [](const bench::StepResult& x) { return x.ms.at("pico servidor"); });

  // Each part's growth over the growth of the work it does; "!" marks a part that grew faster
  // than 1.3 times its work.
  std::printf("\n%-18s", "growth / its work");
  for (std::size_t i = 1; i < tamanos.size(); ++i) {
    char titulo[32];
    std::snprintf(titulo, sizeof titulo, "%dx/%dx", tamanos[i], tamanos[i - 1]);
    std::printf(" %10s", titulo);
  }
  std::printf("   work\n");
  for (const auto& [parte, trabajo] : kTrabajos) {
    std::printf("%-18s", parte);
    for (std::size_t i = 1; i < resultados.size(); ++i) {
      const double antes = resultados[i - 1].ms.at(parte), ahora = resultados[i].ms.at(parte);
      const double obra =
          CuantoTrabajo(resultados[i], trabajo) / CuantoTrabajo(resultados[i - 1], trabajo);
      if (antes > 0.05 && obra > 0) {
        const double relativo = ahora / antes / obra;
        std::printf(" %8.2f %s", relativo, relativo > kCrecimientoMaximo ? "!" : " ");
      } else {
        std::printf(" %10s", "-");
      }
    }
    std::printf("   %s\n", kNombresTrabajo[static_cast<int>(trabajo)]);
  }
  return bench::CheckStatus();
}
