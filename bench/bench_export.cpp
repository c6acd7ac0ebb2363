// Export of 100,000 rows x 10 columns to CSV beside `sqlite3 -csv` and Python's csv writer on
// the same data, and to Excel beside Python's xlwt (at 60,000 rows: a BIFF sheet holds at most
// 65,535). Every workload runs in its own child process (this program started with --run), so
// its time and peak memory are its own; the parent prints the times, the ours / peer ratios and
// the memory. Our export's own memory is the rise of the peak over the resident size before the
// export (the memory table holding the rows is the test data, not the export): it stays flat in
// the number of rows, which the runs at a tenth of the rows show.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "client/shell/ExportLocale.h"
#include "client/shell/ExportServices.h"
#include "client/shell/ExportTable.h"
#include "platform/memtable/MemTable.h"

namespace fs = std::filesystem;

namespace {

// Row i of the data, the same in every workload: three integers, three floats, four texts.
std::vector<platform::Value> Row(long i) {
  return {i,
          "Nombre " + std::to_string(i),
          static_cast<double>(i) * 1.25,
          "Cod-" + std::to_string(i % 97),
          i % 1000,
          static_cast<double>(i % 1000) / 8.0,
          "texto \"citado\" " + std::to_string(i),
          -i,
          static_cast<double>(i % 10000) / 1000.0,
          "x"};
}

const char* kNames[] = {"Id",       "Nombre", "Monto",    "Codigo",   "Grupo",
                        "Fraccion", "Nota",   "Negativo", "Milesima", "Marca"};

const char* kPythonCsv = R"PY(
import csv, sys
rows, out = int(sys.argv[1]), sys.argv[2]
def g(i): return "%.15g" % i
with open(out, "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(["Id","Nombre","Monto","Codigo","Grupo","Fraccion","Nota","Negativo","Milesima","Marca"])
    for i in range(1, rows + 1):
        w.writerow([i, "Nombre %d" % i, g(i * 1.25), "Cod-%d" % (i % 97), i % 1000,
                    g((i % 1000) / 8.0), 'texto "citado" %d' % i, -i, g((i % 10000) / 1000.0), "x"])
)PY";

const char* kPythonXls = R"PY(
import sys, xlwt
rows, out = int(sys.argv[1]), sys.argv[2]
book = xlwt.Workbook()
sh = book.add_sheet("Hoja1")
names = ["Id","Nombre","Monto","Codigo","Grupo","Fraccion","Nota","Negativo","Milesima","Marca"]
for c, n in enumerate(names): sh.write(0, c, n)
for i in range(1, rows + 1):
    vals = [i, "Nombre %d" % i, i * 1.25, "Cod-%d" % (i % 97), i % 1000, (i % 1000) / 8.0,
            'texto "citado" %d' % i, -i, (i % 10000) / 1000.0, "x"]
    for c, v in enumerate(vals): sh.write(i, c, v)
book.save(out)
)PY";

// Our export of the rows to the file; prints the export's milliseconds and memory rise.
int RunOurs(const std::string& kind, long rows, const std::string& out) {
  client::ExportServices services;
  services.Message = [](client::ExportMessageKind, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  client::ScopedExportServices scoped(std::move(services));
  client::ExportLocale locale;
  locale.ShortDateFormat = "dd/mm/yyyy";
  client::ScopedExportLocale pinned(locale);
  platform::MemTable table;
  using platform::FieldType;
  const FieldType types[] = {FieldType::Integer, FieldType::String,  FieldType::Float,
                             FieldType::String,  FieldType::Integer, FieldType::Float,
                             FieldType::String,  FieldType::Integer, FieldType::Float,
                             FieldType::String};
  for (int c = 0; c < 10; ++c)
    table.GetFieldDefs().Add(kNames[c], types[c], types[c] == FieldType::String ? 30 : 0);
  table.Open();
  for (long i = 1; i <= rows; ++i) table.AppendRecord(Row(i));
  table.First();
  client::TExportTable exporter;
  exporter.SetDataSet(&table);
  exporter.SetOptions({client::ExportOption::ShowColHeaders});
  exporter.ExportType = kind == "xls" ? client::TExportType::xMicrosoft_Excel
                                      : client::TExportType::xText_Comma_Delimited;
  exporter.ViewOnly = false;
  exporter.ExportFile = out;
  const long long before = bench::StatusKb("VmRSS:");
  const auto start = bench::Clock::now();
  if (!exporter.RunExport()) return 1;
  const double ms = bench::Since(start);
  std::printf("%.3f %lld\n", ms, bench::StatusKb("VmHWM:") - before);
  return 0;
}

struct Result {
  double Ms = 0;
  long PeakKiB = 0;
  long long RiseKiB = -1;
  bool Ok = false;
};

// Runs a child process and times it; with ours, reads the export's own time and memory rise.
Result Child(const std::vector<std::string>& args, bool ours, const std::string& stdoutFile = "") {
  Result r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  std::fflush(stdout);
  const auto start = bench::Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!stdoutFile.empty()) {
      FILE* f = std::freopen(stdoutFile.c_str(), "w", stdout);
      if (!f) _exit(126);
    } else {
      dup2(pipefd[1], 1);
    }
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.Ms = bench::Since(start);
  r.PeakKiB = usage.ru_maxrss;
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ours && r.Ok) {
    double ms = 0;
    long long rise = 0;
    if (std::sscanf(out.c_str(), "%lf %lld", &ms, &rise) == 2) {
      r.Ms = ms;
      r.RiseKiB = rise;
    }
  }
  return r;
}

void MakeSqlite(const std::string& path, long rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE t(Id INTEGER, Nombre TEXT, Monto REAL, Codigo TEXT, Grupo INTEGER, "
               "Fraccion REAL, Nota TEXT, Negativo INTEGER, Milesima REAL, Marca TEXT);BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (long i = 1; i <= rows; ++i) {
    std::vector<platform::Value> r = Row(i);
    for (int c = 0; c < 10; ++c) {
      const platform::Value& v = r[static_cast<std::size_t>(c)];
      if (v.GetKind() == platform::Value::Kind::Integer)
        sqlite3_bind_int64(st, c + 1, v.Integer());
      else if (v.GetKind() == platform::Value::Kind::Float)
        sqlite3_bind_double(st, c + 1, v.Float());
      else
        sqlite3_bind_text(st, c + 1, v.String().c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void Line(const char* name, long rows, const Result& r) {
  std::printf("%-22s rows %6ld  %9.1f ms  peak %7ld KiB", name, rows, r.Ms, r.PeakKiB);
  if (r.RiseKiB >= 0) std::printf("  export rise %6lld KiB", r.RiseKiB);
  std::printf("%s\n", r.Ok ? "" : "  FAILED");
}

void Ratio(const char* label, const Result& ours, const Result& peer) {
  if (ours.Ok && peer.Ok && peer.Ms > 0)
    std::printf("ratio %-34s ours/peer = %.2f (%.4g / %.4g)\n", label, ours.Ms / peer.Ms, ours.Ms,
                peer.Ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run")
    return RunOurs(argv[2], std::atol(argv[3]), argv[4]);
  const fs::path folder = bench::MakeRunFolder("benchexport");
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::ofstream(folder / "peer_csv.py") << kPythonCsv;
  std::ofstream(folder / "peer_xls.py") << kPythonXls;
  const std::string python = "/usr/bin/python3";

  const long kCsvRows = 100000, kXlsRows = 60000;
  for (long rows : {kCsvRows / 10, kCsvRows}) {
    Result ours =
        Child({self, "--run", "csv", std::to_string(rows), (folder / "ours.csv").string()}, true);
    Line("ours csv", rows, ours);
    if (rows != kCsvRows) continue;
    MakeSqlite((folder / "peer.db").string(), rows);
    Result sqlite =
        Child({"sqlite3", "-csv", "-header", (folder / "peer.db").string(), "SELECT * FROM t"},
              false, (folder / "sqlite.csv").string());
    Line("sqlite3 -csv", rows, sqlite);
    Result py = Child({python, (folder / "peer_csv.py").string(), std::to_string(rows),
                       (folder / "python.csv").string()},
                      false);
    Line("python csv", rows, py);
    std::printf("sizes: ours %ld, sqlite3 %ld, python %ld bytes\n",
                static_cast<long>(fs::file_size(folder / "ours.csv")),
                static_cast<long>(fs::file_size(folder / "sqlite.csv")),
                static_cast<long>(fs::file_size(folder / "python.csv")));
    Ratio("csv 100k x 10 vs sqlite3 -csv", ours, sqlite);
    Ratio("csv 100k x 10 vs python csv", ours, py);
  }
  for (long rows : {kXlsRows / 10, kXlsRows}) {
    Result ours =
        Child({self, "--run", "xls", std::to_string(rows), (folder / "ours.xls").string()}, true);
    Line("ours excel", rows, ours);
    if (rows != kXlsRows) continue;
    Result py = Child({python, (folder / "peer_xls.py").string(), std::to_string(rows),
                       (folder / "python.xls").string()},
                      false);
    Line("python xlwt", rows, py);
    Ratio("excel 60k x 10 vs python xlwt", ours, py);
  }
  fs::remove_all(folder);
  return 0;
}
