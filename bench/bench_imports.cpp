// The workbook imports at 50,000 rows: a PE-LE3 (secondary network) workbook of 50,000 loops
// over the sample operator's six exchanges, imported as the wizard imports it.
//   pele3_50k_read_ours     opening the window and "&Leer": the workbook read, every row
//                           converted and diagnosed (catalogue capacities, duplicates, boxes and
//                           the protected-box demotion), the staging table filled
//   pele3_50k_write_ours    "&Procesar": the accepted rows appended to TPEData::Bucles and sent,
//                           with the deletes of the earlier rows and the process marks, in one
//                           request and one transaction to DEF_QUERY over loopback
//   pele3_50k_write_sqlite  the same rows into a SQLite table of the layout and primary key of
//                           Bucles, with the delete of the project's secondary loops, in one
//                           transaction
// Both writes are durable: the served database syncs its commits (ForceBufferFlush), SQLite runs
// with journal_mode=DELETE, synchronous=FULL. The benchmarks run in rounds (5), each running
// every one once (the reading, our write, SQLite's write), each run one iteration; each time
// printed is the median of its rounds. The workbook is written by python3-xlwt; the installation
// (with the sample operator) is made by the installation builder and served in this process on
// an ephemeral loopback port, so the peak memory printed (peak_KiB, after each benchmark) is the
// client's and the server's together; growth_KiB is the most resident memory one reading added
// (the workbook, its cells and the staging table), as the process's allocator lets it show.
// Checks: every row is read and accepted, and after the writes the project holds 50,000
// secondary loops on both sides.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServedInstallation.h"
#include "client/imports/FormatosBucles.h"
#include "client/imports/Importacion.h"
#include "client/model/ModulosDeCosto.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace {

constexpr int kFilas = 50000;
constexpr std::int32_t kProyecto = 900;
constexpr int kRondas = 5;

// The workbook: titles in row 1 and the loops below in the shipped template's order.
void EscribirLibro(const std::string& ruta) {
  const std::string script = ruta + ".py";
  std::ofstream(script)
      << "import xlwt\n"
         "b = xlwt.Workbook(encoding='utf-8')\n"
         "s = b.add_sheet('PE-LE3')\n"
         "titulos = ['idOperador', 'idLocalidad', 'idCentral', 'idDistrito', 'TipoElemento',\n"
         "           'idElemento', 'Capacidad', 'Calibre', 'ValorBucle', 'Distancia']\n"
         "for c, t in enumerate(titulos): s.write(0, c, t)\n"
         "centrales = [('CAP01', '76001'), ('CAP02', '76001'), ('NOR01', '76002'),\n"
         "             ('NOR02', '76003'), ('RSU01', '76004'), ('RSU02', '76005')]\n"
         "tipos = [('C', 10), ('C', 20), ('C', 30), ('CP', 10), ('S', 10), ('S', 50), ('R', 100),\n"
         "         ('C', 10), ('C', 20), ('C', 10)]\n"
         "for i in range("
      << kFilas
      << "):\n"
         "    central, loc = centrales[i % 6]\n"
         "    tipo, cap = tipos[i % 10]\n"
         "    fila = [90, loc, central, 'A-%s-%02d' % (central, i % 40), tipo, 'E%06d' % i, cap,\n"
         "            [0.4, 0.5, 0.6][i % 3], 100 + i % 400, 0 if i % 4 == 0 else 300 + i % 900]\n"
         "    for c, v in enumerate(fila): s.write(i + 1, c, v)\n"
         "b.save('"
      << ruta << "')\n";
  if (std::system((std::string(ZORVEL_PYTHON) + " " + script).c_str()) != 0) std::abort();
}

struct Site {
  Site() : served("bench-imports", true), folder(served.folder), def(served.Connect()) {
    served.SetDurable(true);
    def->AbrirCatalogos();
    def->ProyectoActual = kProyecto;
    modulos = std::make_unique<client::TModulosDeCosto>(*def);
    libro = folder + "PE-LE3-50k.xls";
    EscribirLibro(libro);

    sqlite3_open((folder + "peer.db").c_str(), &peer);
    sqlite3_exec(peer, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(peer,
                 "CREATE TABLE Bucles (idProyecto INTEGER, IdCentral VARCHAR(10), TipoRed "
                 "VARCHAR(1), TipoElementoOrig VARCHAR(2), IdElementoOrig VARCHAR(15), "
                 "TipoElementoDest VARCHAR(2), IdElementoDest VARCHAR(15), IdOperador INTEGER, "
                 "idRed INTEGER, IdLocalidad VARCHAR(5), Calibre FLOAT, Capacidad INTEGER, "
                 "CapacidadSecundaria INTEGER, ValorBucle FLOAT, Distancia FLOAT, ParesMetro "
                 "FLOAT, TipoRedPE SMALLINT, PRIMARY KEY (idProyecto, IdCentral, TipoRed, "
                 "TipoElementoOrig, IdElementoOrig, TipoElementoDest, IdElementoDest))",
                 nullptr, nullptr, nullptr);
  }
  ~Site() {
    sqlite3_close(peer);
    modulos.reset();
    def.reset();
  }

  // A window of the PE-LE3 wizard that has read the workbook.
  std::unique_ptr<client::TImportacion> Leido(long* kib = nullptr) {
    const long long antes = bench::StatusKb("VmRSS:");
    auto imp = std::make_unique<client::TImportacion>(client::FormatoPELE3(modulos->PEData()), *def,
                                                      folder);
    imp->Avisos.FechaHora = [] { return std::string("-"); };
    imp->Abrir();
    imp->PrepararLectura(libro);
    leido = imp->Leer();
    if (kib != nullptr) *kib = static_cast<long>(bench::StatusKb("VmRSS:") - antes);
    return imp;
  }

  long Secundarios() {
    platform::ClientQuery q;
    client::DefinirConsulta(*def, q, "q",
                            "select count(*) as n from Bucles where idProyecto=900 and "
                            "TipoRed='S'");
    q.Open();
    const long n = static_cast<long>(q.Fields(0).AsLargeInt());
    q.Close();
    def->Soltar(q);
    return n;
  }

  bench::ServedInstallation served;
  const std::string folder;
  std::unique_ptr<client::TDefDataX> def;
  std::unique_ptr<client::TModulosDeCosto> modulos;
  std::string libro;
  client::TResultadoLectura leido;
  sqlite3* peer = nullptr;
};

Site& TheSite() {
  static Site site;
  return site;
}

void OursRead(benchmark::State& state) {
  Site& site = TheSite();
  long kib = 0;
  for (auto _ : state) {
    long creci = 0;
    auto imp = site.Leido(&creci);
    kib = std::max(kib, creci);
    state.PauseTiming();
    imp->Cerrar();
    imp.reset();
    state.ResumeTiming();
  }
  bench::CheckInRun(
      state, site.leido.Tomadas == kFilas && site.leido.Filas == kFilas && site.leido.Ok,
      "pele3_50k_read_ours",
      "not every row read and accepted (" + std::to_string(site.leido.Filas) + " read, " +
          std::to_string(site.leido.Tomadas) + " accepted of " + std::to_string(kFilas) + ")");
  state.counters["rows"] = site.leido.Tomadas;
  state.counters["growth_KiB"] = static_cast<double>(kib);
  state.counters["peak_KiB"] = static_cast<double>(bench::PeakMemoryKiB());
}

void OursWrite(benchmark::State& state) {
  Site& site = TheSite();
  client::TResultadoEscritura w;
  for (auto _ : state) {
    state.PauseTiming();
    auto imp = site.Leido();
    state.ResumeTiming();
    w = imp->Grabar();
    state.PauseTiming();
    imp->Cerrar();
    imp.reset();
    state.ResumeTiming();
  }
  const auto stored = site.Secundarios();
  bench::CheckInRun(state, w.Insertados == kFilas && stored == kFilas, "pele3_50k_write_ours",
                    "wrong row count (" + std::to_string(w.Insertados) + " inserted, " +
                        std::to_string(stored) + " stored, expected " + std::to_string(kFilas) +
                        ")");
  state.counters["rows"] = w.Insertados;
  state.counters["peak_KiB"] = static_cast<double>(bench::PeakMemoryKiB());
}

// The rows as the import writes them.
struct FilaBucle {
  std::string central, tipoOrig, orig, tipoDest, dest, localidad;
  double calibre, valor, distancia, pares;
  long capacidad, tipoRedPE;
};

// The rows of one reading, taken once for every run of SQLite's side.
const std::vector<FilaBucle>& FilasLeidas() {
  static const std::vector<FilaBucle> filas = [] {
    std::vector<FilaBucle> filas;
    auto imp = TheSite().Leido();
    platform::MemTable& o = imp->Orig;
    for (o.First(); !o.Eof(); o.Next()) {
      filas.push_back(
          {o.FieldByName("idCentral").AsString(), o.FieldByName("TipoElementoOrig").AsString(),
           o.FieldByName("idElementoOrig").AsString(), o.FieldByName("TipoElementoDest").AsString(),
           o.FieldByName("idElementoDest").AsString(), o.FieldByName("IdLocalidad").AsString(),
           o.FieldByName("Calibre").AsFloat(), o.FieldByName("ValorBucle").AsFloat(),
           o.FieldByName("Distancia").AsFloat(), o.FieldByName("ParesMetro").AsFloat(),
           o.FieldByName("Capacidad").AsInteger(), o.FieldByName("TipoRedPE").AsInteger()});
    }
    imp->Cerrar();
    return filas;
  }();
  return filas;
}

void PeerWrite(benchmark::State& state) {
  Site& site = TheSite();
  const std::vector<FilaBucle>& filas = FilasLeidas();
  for (auto _ : state) {
    sqlite3_exec(site.peer, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(site.peer, "DELETE FROM Bucles WHERE idProyecto=900 AND TipoRed='S'", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(site.peer,
                       "INSERT INTO Bucles VALUES (900, ?, 'S', ?, ?, ?, ?, 90, 1, ?, ?, ?, NULL, "
                       "?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (const FilaBucle& f : filas) {
      sqlite3_bind_text(st, 1, f.central.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, f.tipoOrig.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, f.orig.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, f.tipoDest.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 5, f.dest.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 6, f.localidad.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(st, 7, f.calibre);
      sqlite3_bind_int64(st, 8, f.capacidad);
      sqlite3_bind_double(st, 9, f.valor);
      sqlite3_bind_double(st, 10, f.distancia);
      sqlite3_bind_double(st, 11, f.pares);
      sqlite3_bind_int64(st, 12, f.tipoRedPE);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(site.peer, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(site.peer, "SELECT count(*) FROM Bucles WHERE idProyecto=900", -1, &st,
                     nullptr);
  sqlite3_step(st);
  const int stored = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  bench::CheckInRun(state, stored == kFilas, "pele3_50k_write_sqlite",
                    "wrong row count (" + std::to_string(stored) + " stored, expected " +
                        std::to_string(kFilas) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterAlternating(kRondas, [] {
    const struct {
      const char* Nombre;
      void (*Correr)(benchmark::State&);
    } pruebas[] = {{"pele3_50k_read_ours", OursRead},
                   {"pele3_50k_write_ours", OursWrite},
                   {"pele3_50k_write_sqlite", PeerWrite}};
    for (const auto& p : pruebas) {
      benchmark::RegisterBenchmark(p.Nombre, p.Correr)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatio("imports pele3_50k_write", "pele3_50k_write_ours", "pele3_50k_write_sqlite");
  std::printf(
      "imports pele3_50k_write: both durable (ours ForceBufferFlush; SQLite DELETE/FULL); "
      "medians of %d alternated runs\n",
      kRondas);
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return bench::CheckStatus();
}
