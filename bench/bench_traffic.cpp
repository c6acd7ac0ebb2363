// The traffic model at 300 nodes:
//   traffic_chain_300_ours      the traffic chain's pure core on a network of 300 exchanges (one
//                               tandem, 20 zone exchanges below it, 279 local exchanges and
//                               remote units below those): node lookups, MT, Medias, Porc IX,
//                               Circuitos, Varianzas, Wilkinson, E1 and signalling
//   guardar_matrices_300_ours   TTRData::GuardarMatrices of those 300 nodes: the nine node-pair
//                               tables of 90,000 rows each written through the query service over
//                               loopback, each with its clearing statement in one transaction
//   guardar_matrices_300_sqlite the same rows into SQLite tables of the same layout and primary
//                               key, each table's delete and inserts in one transaction
// Both writes are durable: the served database syncs its commits (ForceBufferFlush), SQLite runs
// with journal_mode=DELETE, synchronous=FULL. The benchmarks run in rounds (5), each running
// every one once (the chain, our write, SQLite's write), each write one iteration; each time
// printed is the median of its rounds. The installation is made by the installation builder and
// served in this process by DEF_QUERY on an ephemeral loopback port. Checks: the chain's circuits
// are added up, the same in every run, and after the writes each table holds 90,000 rows of the
// project, on both sides (otherwise a line says CHECK FAILED, and the program exits with 1).
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServedInstallation.h"
#include "client/model/core/traffic/CadenaTrafico.h"
#include "client/model/data/CAPdata.h"
#include "client/model/data/CXData.h"
#include "client/model/data/IXData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"

namespace {

constexpr int kNodos = 300;
constexpr int kZonas = 20;
constexpr std::int32_t kProyecto = 900;
constexpr int kRondas = 5;
const char* const kTablas[] = {"infoMPP", "infoMT",   "infoME", "infoMEX", "infoPORCIX",
                               "infoVZ",  "infoCIRC", "InfoE1", "infoE1iX"};
const char* const kValores[] = {"CantTrafico", "CantTrafico", "CantTrafico",
                                "CantTrafico", "Porcentaje",  "Valor",
                                "Cantidad",    "E1",          "E1"};

// The network: T at the top, Z01..Z20 below it, and the others below the zones (every seventh a
// remote unit), each in a locality of its own.
std::vector<client::TCentral> Centrales() {
  std::vector<client::TCentral> centrales;
  const auto agregar = [&](const std::string& id, const std::string& clase,
                           const std::string& superior) {
    client::TCentral c;
    c.idOperador = 90;
    c.idRed = 1;
    c.idCentral = id;
    c.ClaseCentral = clase;
    c.idCentralSuperior = superior;
    c.idLocalidad = "L" + id;
    c.CantAbonadosEnServicio = 1000;
    centrales.push_back(std::move(c));
  };
  agregar("T", "TS", "");
  char id[16];
  for (int z = 1; z <= kZonas; ++z) {
    std::snprintf(id, sizeof id, "Z%02d", z);
    agregar(id, "LS", "T");
  }
  for (int i = kZonas + 1; i < kNodos; ++i) {
    std::snprintf(id, sizeof id, "C%03d", i);
    char zona[8];
    std::snprintf(zona, sizeof zona, "Z%02d", 1 + i % kZonas);
    agregar(id, i % 7 == 0 ? "RSU" : "LS", zona);
  }
  return centrales;
}

struct Red {
  Red() : centrales(Centrales()), nodos(client::NumerarNodos(centrales)) {
    for (const client::TCentral& c : centrales)
      if (!c.idCentralSuperior.empty())
        relac.push_back({c.idOperador, c.idRed, c.idCentral, c.idCentralSuperior});
    cadena = client::PrepararNodos(nodos, nodos, centrales, relac);
    p.PerdidaRutasH = 0.1L;
    p.PerdidaRutasDirectasNoFinales = 0.01L;
    p.PerdidaRutasDirectasFinales = 0.01L;
    p.TiempoPromedioDuracIntentoLlam = 90;
    p.NumMensajesSenalPorIntento = 10;
    p.LongitudPromedioMensaje = 300;
    p.VelocidadCanal = 64000;
    p.EficienciaMaximaEnlaceSenal = 0.4L;
  }
  // Offered traffic between every pair, more within a zone; routes "D" within a zone and to the
  // tandem, "H" between zone exchanges, "T" otherwise.
  void Cargar(client::TMatriz& trafico, client::TMatriz& rutas) const {
    for (int o = 1; o <= kNodos; ++o) {
      for (int d = 1; d <= kNodos; ++d) {
        const int zo = cadena.FilaSuperior[o], zd = cadena.ColumnaSuperior[d];
        trafico.Escribir(d, o, o == d ? 3.0 : (zo == zd ? 0.8 : 0.05));
        const bool zonaO = o >= 2 && o <= kZonas + 1, zonaD = d >= 2 && d <= kZonas + 1;
        const int ruta = o == d ? 0 : zo == zd || zo == d || zd == o ? 1 : zonaO && zonaD ? 2 : 3;
        rutas.Escribir(d, o, ruta);
      }
    }
  }

  std::vector<client::TCentral> centrales;
  std::vector<client::TNodo> nodos;
  std::vector<client::TRelacion> relac;
  client::TNodosCadena cadena;
  client::TParametrosCadena p;
};

const Red& LaRed() {
  static Red red;
  return red;
}

// The circuits' total of every run of the chain (as a hexadecimal float), which must agree.
std::vector<std::string>& CircuitosPorCorrida() {
  static std::vector<std::string> totales;
  return totales;
}

void OursChain(benchmark::State& state) {
  const Red& red = LaRed();
  double circuitos = 0;
  for (auto _ : state) {
    using client::TMatriz;
    TMatriz trafico(kNodos, kNodos), rutas(kNodos, kNodos), mt(kNodos, kNodos), me(kNodos, kNodos),
        mex(kNodos, kNodos), desborde(kNodos, kNodos), porcIX(kNodos, kNodos), circ(kNodos, kNodos),
        vz(kNodos, kNodos), e1(kNodos, kNodos), e1IX(kNodos, kNodos);
    red.Cargar(trafico, rutas);
    try {
      const client::TNodosCadena c =
          client::PrepararNodos(red.nodos, red.nodos, red.centrales, red.relac);
      client::CalcularMT(c, trafico, mt);
      client::CalcularMedias(c, trafico, mt, rutas, red.p.PerdidaRutasH, me, mex, desborde);
      client::CalcularPorcTraficoIX(c, me, mex, porcIX);
      client::CalcularCircuitos(c, rutas, me, red.p, circ);
      client::CalcularVarianzas(c, mt, circ, rutas, vz);
      client::AplicarWilkinson(c, me, vz, desborde, red.p, circ);
      client::CalcularE1(c, circ, porcIX, e1, e1IX);
      benchmark::DoNotOptimize(client::CalcularSenalizacion(c, trafico, me, red.p).size());
    } catch (const std::exception& e) {
      bench::CheckInRun(state, false, "traffic_chain_300_ours", e.what());
      return;
    }
    circuitos = 0;
    for (int o = 1; o <= kNodos; ++o)
      for (int d = 1; d <= kNodos; ++d) circuitos += circ.Leer(d, o);
  }
  state.counters["circuits"] = circuitos;
  char total[64];
  std::snprintf(total, sizeof total, "%a", circuitos);
  CircuitosPorCorrida().push_back(total);
}

struct Site {
  Site() : served("bench-traffic"), folder(served.folder), def(served.Connect()) {
    served.SetDurable(true);
    cx = std::make_unique<client::TCXData>(*def);
    cap = std::make_unique<client::TCAPdata>(*def, *cx);
    ix = std::make_unique<client::TIXData>(*def, *cx, *cap);
    tr = std::make_unique<client::TTRData>(*def, *cx, *ix);

    sqlite3_open((folder + "peer.db").c_str(), &peer);
    sqlite3_exec(peer, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    for (const char* tabla : kTablas) {
      sqlite3_exec(peer,
                   ("CREATE TABLE " + std::string(tabla) +
                    " (idProyecto INTEGER, idNodoOrigen VARCHAR(10), idNodoDestino VARCHAR(10), "
                    "idOperador INTEGER, idRed INTEGER, idCentralOrigen VARCHAR(10), "
                    "idCentralDestino VARCHAR(10), ClaseCentralOrigen VARCHAR(5), "
                    "ClaseCentralDestino VARCHAR(5), Valor FLOAT, idOperadorOrigen INTEGER, "
                    "idLocalidadOrigen VARCHAR(5), idOperadorDestino INTEGER, "
                    "idLocalidadDestino VARCHAR(5), PRIMARY KEY (idProyecto, idNodoOrigen, "
                    "idNodoDestino))")
                       .c_str(),
                   nullptr, nullptr, nullptr);
    }
  }
  ~Site() {
    sqlite3_close(peer);
    tr.reset();
    ix.reset();
    cap.reset();
    cx.reset();
    def.reset();
  }
  long Filas(const std::string& tabla) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def, q, "q",
                            "select count(*) as n from " + tabla + " where idProyecto=900");
    q.Open();
    const long n = static_cast<long>(q.Fields(0).AsLargeInt());
    q.Close();
    def->Soltar(q);
    return n;
  }

  bench::ServedInstallation served;
  const std::string folder;
  std::unique_ptr<client::TDefDataX> def;
  std::unique_ptr<client::TCXData> cx;
  std::unique_ptr<client::TCAPdata> cap;
  std::unique_ptr<client::TIXData> ix;
  std::unique_ptr<client::TTRData> tr;
  sqlite3* peer = nullptr;
};

Site& TheSite() {
  static Site site;
  return site;
}

void OursGuardar(benchmark::State& state) {
  Site& site = TheSite();
  const Red& red = LaRed();
  client::TTRData& tr = *site.tr;
  tr.NumerarNodos(kProyecto, red.nodos);
  for (auto _ : state) {
    state.PauseTiming();
    tr.CrearMatrices(kNodos, kNodos);
    red.Cargar(*tr.MatTrafico, *tr.MatRutas);
    state.ResumeTiming();
    tr.GuardarMatrices(kProyecto, 90, kNodos, kNodos, 1);
  }
  for (const char* tabla : kTablas) {
    const long filas = site.Filas(tabla);
    bench::CheckInRun(state, filas == kNodos * kNodos, "guardar_matrices_300_ours",
                      "wrong row count in " + std::string(tabla) + " (" + std::to_string(filas) +
                          ", expected " + std::to_string(kNodos * kNodos) + ")");
  }
}

void PeerGuardar(benchmark::State& state) {
  Site& site = TheSite();
  const Red& red = LaRed();
  client::TMatriz trafico(kNodos, kNodos), rutas(kNodos, kNodos);
  red.Cargar(trafico, rutas);
  for (auto _ : state) {
    for (const char* tabla : kTablas) {
      sqlite3_exec(site.peer, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_exec(site.peer,
                   ("DELETE FROM " + std::string(tabla) + " WHERE idProyecto=900").c_str(), nullptr,
                   nullptr, nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(site.peer,
                         ("INSERT INTO " + std::string(tabla) +
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                             .c_str(),
                         -1, &st, nullptr);
      for (int c = 1; c <= kNodos; ++c) {
        const client::TNodo& d = red.nodos[static_cast<std::size_t>(c - 1)];
        for (int r = 1; r <= kNodos; ++r) {
          const client::TNodo& o = red.nodos[static_cast<std::size_t>(r - 1)];
          sqlite3_bind_int(st, 1, kProyecto);
          sqlite3_bind_text(st, 2, o.idNodo.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 3, d.idNodo.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_int(st, 4, 90);
          sqlite3_bind_int(st, 5, 1);
          sqlite3_bind_text(st, 6, o.idCentral.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 7, d.idCentral.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 8, o.ClaseCentral.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 9, d.ClaseCentral.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_double(st, 10, trafico.Leer(c, r));
          sqlite3_bind_int(st, 11, 0);
          sqlite3_bind_text(st, 12, o.idLocalidad.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_int(st, 13, 0);
          sqlite3_bind_text(st, 14, d.idLocalidad.c_str(), -1, SQLITE_STATIC);
          sqlite3_step(st);
          sqlite3_reset(st);
        }
      }
      sqlite3_finalize(st);
      sqlite3_exec(site.peer, "COMMIT", nullptr, nullptr, nullptr);
    }
  }
  for (const char* tabla : kTablas) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        site.peer, ("SELECT count(*) FROM " + std::string(tabla) + " WHERE idProyecto=900").c_str(),
        -1, &st, nullptr);
    sqlite3_step(st);
    const int filas = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    bench::CheckInRun(state, filas == kNodos * kNodos, "guardar_matrices_300_sqlite",
                      "wrong row count in " + std::string(tabla) + " (" + std::to_string(filas) +
                          ", expected " + std::to_string(kNodos * kNodos) + ")");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterAlternating(kRondas, [] {
    benchmark::RegisterBenchmark("traffic_chain_300_ours", OursChain)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("guardar_matrices_300_ours", OursGuardar)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("guardar_matrices_300_sqlite", PeerGuardar)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatio("traffic guardar_matrices_300", "guardar_matrices_300_ours",
                      "guardar_matrices_300_sqlite");
  std::printf(
      "traffic guardar_matrices_300: both durable (ours ForceBufferFlush; SQLite "
      "DELETE/FULL); medians of %d alternated runs\n",
      kRondas);
  if (!CircuitosPorCorrida().empty())
    bench::CheckRuns("traffic_chain_300_ours circuits", CircuitosPorCorrida());
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return bench::CheckStatus();
}
