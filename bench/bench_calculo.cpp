// The global calculation "Dimensionar y Costear Red" through the server, on the sample operator
// (1x) and on larger ones that db/sample/make_sample.py --scale writes (10x and 100x its
// localities and exchanges). There is no peer program: it prints, per size, the whole run's
// time, the time of each process (so that their growth with the network can be read against
// the 1x run) and the client's peak memory.
//
// The installation is built and served (DEF_QUERY over loopback) by this process; the client
// runs in a child process of its own, with its own QApplication, so that its memory is its own:
// the peak is the child's high-water mark since it started (VmHWM, reset at the start), and the
// growth what the run added to the memory the child had before it.
//
// Usage: bench_calculo [sizes...]   (default: 1 10 100); ZORVEL_BENCH_RUNS runs per size (3)
// Aim: the 1x run under 2 s.
#include <sys/resource.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServedInstallation.h"
#include "bench/StepRuns.h"
#include "client/model/ModulosDeCosto.h"
#include "client/model/ProcCalculoGlobal.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace {

constexpr std::int32_t kProyecto = 900;

const char* const kPartes[] = {"0 red",     "1 planta externa", "2 trafico", "3 conmutacion",
                               "4 anillos", "5 transmision",    "6 gestion", "7 inversiones",
                               "8 capex",   "9 interconexion",  "iniciales", "totales red"};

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

std::string Valor(client::TDefDataX& def, const std::string& sql) {
  platform::ClientQuery q;
  client::DefinirConsulta(def, q, "q", sql);
  q.Open();
  const std::string v = q.Eof() ? "" : q.Fields(0).AsString();
  q.Close();
  def.Soltar(q);
  return v;
}

bench::StepResult Correr(const bench::ServedInstallation& servida) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long base = bench::StatusKb("VmRSS:");
  int argc = 1;
  char nombre[] = "bench_calculo";
  char* argv[] = {nombre, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench::StepResult r;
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
    client::TProcCalculoGlobalForm forma(
        *def, nullptr, {[](const std::string&) {}, [&error](const std::string& m) { error = m; }});
    const auto inicio = bench::Clock::now();
    const double cpu0 = CpuMs(RUSAGE_SELF);
    forma.EjecBtnClick();
    r.ms["calculo"] = bench::Since(inicio);
    r.ms["cpu cliente"] = CpuMs(RUSAGE_SELF) - cpu0;
    for (std::size_t p = 0; p < forma.Duraciones.size(); ++p)
      r.ms[kPartes[p]] = forma.Duraciones[p];
  }
  r.checks["error"] = error.empty() ? "-" : error;
  r.checks["localidades"] = Valor(*def, "select count(*) from RedesDet where idOperador=90");
  r.checks["centrales"] = Valor(*def, "select count(*) from Centrales where idOperador=90");
  r.checks["filas InfoELEM"] = Valor(*def, "select count(*) from InfoELEM");
  r.rssKb = bench::StatusKb("VmHWM:");
  r.ms["crecimiento kB"] = static_cast<double>(r.rssKb - base);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> tamanos;
  // Runs per size, whose medians are printed: ZORVEL_BENCH_RUNS, 3 by default.
  const char* runs = std::getenv("ZORVEL_BENCH_RUNS");
  const int reps = runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 3;
  for (int i = 1; i < argc; ++i) tamanos.push_back(std::atoi(argv[i]));
  if (tamanos.empty()) tamanos = {1, 10, 100};
  std::vector<bench::StepResult> resultados;
  for (int n : tamanos) {
    const std::string fuentes = Fuentes(n);
    const auto construir = bench::Clock::now();
    bench::ServedInstallation servida("calculo", true, fuentes);
    const double msConstruir = bench::Since(construir);
    // This process only serves while the children run: its processor time is the server's.
    const double cpuServidor0 = CpuMs(RUSAGE_SELF);
    const bench::StepResult r = bench::MedianOfRuns(
        "calculo", [&servida](const std::string&) { return Correr(servida); }, reps);
    const double cpuServidor = (CpuMs(RUSAGE_SELF) - cpuServidor0) / reps;
    if (n != 1) std::filesystem::remove_all(fuentes);
    std::printf(
        "== %dx: %s localities, %s exchanges, %s InfoELEM rows (installation built in %.0f ms)\n",
        n, r.checks.at("localidades").c_str(), r.checks.at("centrales").c_str(),
        r.checks.at("filas InfoELEM").c_str(), msConstruir);
    if (r.checks.at("error") != "-")
      std::printf("   the run failed: %s\n", r.checks.at("error").c_str());
    std::printf("   global calculation %10.1f ms   (loading the modules %.1f ms)\n",
                r.ms.at("calculo"), r.ms.at("carga de modulos"));
    std::printf("   processor time of a run: client %.1f ms, server %.1f ms\n",
                r.ms.at("cpu cliente"), cpuServidor);
    for (const char* parte : kPartes) {
      const double ms = r.ms.at(parte);
      const double base = resultados.empty() ? 0 : resultados.front().ms.at(parte);
      if (base > 0.05) {
        std::printf("   %-18s %10.1f ms   x%.1f of %dx\n", parte, ms, ms / base, tamanos.front());
      } else {
        std::printf("   %-18s %10.1f ms\n", parte, ms);
      }
    }
    std::printf("   client peak memory %lld kB (the run added %.0f kB)\n", r.rssKb,
                r.ms.at("crecimiento kB"));
    std::fflush(stdout);
    resultados.push_back(r);
  }
  return 0;
}
