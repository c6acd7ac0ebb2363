// Export of 100,000 rows x 10 columns to CSV beside `sqlite3 -csv` and Python's csv writer on
// the same data, and to Excel beside Python's xlwt (at 60,000 rows: a BIFF sheet holds at most
// 65,535). Every workload runs in its own child process (this program started with --run), so
// its time and peak memory are its own. Each side times its export alone, of rows it already
// holds, from the first row to the file written: ours RunExport over a memory table filled
// before; sqlite3 its SELECT written to the file (.timer on, the query with its output), from a
// database file built before; Python the rows' formatting and writing (and xlwt's save), from a
// list of the rows' values built before. The runs alternate (ours, then each peer), three
// rounds; the parent prints the median times, the ours / peer ratios and the memory. Our
// export's own memory is the rise of the peak over the resident size before the export (the
// memory table holding the rows is the test data, not the export): it stays flat in the number
// of rows, which the runs at a tenth of the rows show.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Both scripts build the rows' values first, then print the milliseconds of the export alone.
const char* kPythonCsv = R"PY(
import csv, sys, time
rows, out = int(sys.argv[1]), sys.argv[2]
data = [(i, "Nombre %d" % i, i * 1.25, "Cod-%d" % (i % 97), i % 1000, (i % 1000) / 8.0,
         'texto "citado" %d' % i, -i, (i % 10000) / 1000.0, "x") for i in range(1, rows + 1)]
def g(i): return "%.15g" % i
start = time.perf_counter()
with open(out, "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(["Id","Nombre","Monto","Codigo","Grupo","Fraccion","Nota","Negativo","Milesima","Marca"])
    for r in data:
        w.writerow([r[0], r[1], g(r[2]), r[3], r[4], g(r[5]), r[6], r[7], g(r[8]), r[9]])
print("%.3f" % ((time.perf_counter() - start) * 1000))
)PY";

const char* kPythonXls = R"PY(
import sys, time, xlwt
rows, out = int(sys.argv[1]), sys.argv[2]
data = [(i, "Nombre %d" % i, i * 1.25, "Cod-%d" % (i % 97), i % 1000, (i % 1000) / 8.0,
         'texto "citado" %d' % i, -i, (i % 10000) / 1000.0, "x") for i in range(1, rows + 1)]
start = time.perf_counter()
book = xlwt.Workbook()
sh = book.add_sheet("Hoja1")
names = ["Id","Nombre","Monto","Codigo","Grupo","Fraccion","Nota","Negativo","Milesima","Marca"]
for c, n in enumerate(names): sh.write(0, c, n)
for i, vals in enumerate(data, 1):
    for c, v in enumerate(vals): sh.write(i, c, v)
book.save(out)
print("%.3f" % ((time.perf_counter() - start) * 1000))
)PY";

// The sqlite3 shell's script: the query's output to the file, timed by the shell.
std::string SqliteScript(const std::string& out) {
  return ".timer on\n.once " + out + "\nSELECT * FROM t;\n";
}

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

// Runs a child process and reads the time of its export from what it prints: ours its
// milliseconds and memory rise, Python its milliseconds, the sqlite3 shell its timer's line.
Result Child(const std::vector<std::string>& args, bool ours) {
  Result r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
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
  r.PeakKiB = usage.ru_maxrss;
  bool read = false;
  const std::size_t timer = out.find("Run Time: real ");
  if (timer != std::string::npos) {
    double seconds = 0;
    read = std::sscanf(out.c_str() + timer + 15, "%lf", &seconds) == 1;
    r.Ms = seconds * 1000;
  } else if (ours) {
    read = std::sscanf(out.c_str(), "%lf %lld", &r.Ms, &r.RiseKiB) == 2;
  } else {
    read = std::sscanf(out.c_str(), "%lf", &r.Ms) == 1;
  }
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && read;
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

constexpr int kRounds = 3;

// The runs of one side as one: the median time, the largest peak and rise, ok when all were.
Result MedianOf(std::vector<Result> runs) {
  std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.Ms < b.Ms; });
  Result median = runs[runs.size() / 2];
  for (const Result& run : runs) {
    median.PeakKiB = std::max(median.PeakKiB, run.PeakKiB);
    median.RiseKiB = std::max(median.RiseKiB, run.RiseKiB);
    median.Ok = median.Ok && run.Ok;
  }
  return median;
}

// A side's line; a failed run fails the program's checks (bench::CheckFailed).
void Line(const char* name, long rows, const Result& r) {
  std::printf("%-22s rows %6ld  %9.1f ms  peak %7ld KiB", name, rows, r.Ms, r.PeakKiB);
  if (r.RiseKiB >= 0) std::printf("  export rise %6lld KiB", r.RiseKiB);
  std::printf("%s\n", r.Ok ? "" : "  FAILED");
  if (!r.Ok) bench::CheckFailed(name + (" rows " + std::to_string(rows)), "a run failed");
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
  std::ofstream(folder / "peer_csv.sql") << SqliteScript((folder / "sqlite.csv").string());
  const std::string python = "/usr/bin/python3";

  const long kCsvRows = 100000, kXlsRows = 60000;
  MakeSqlite((folder / "peer.db").string(), kCsvRows);
  // Runs each side once a round, in the order given: the median time, the largest memory.
  const auto rounds = [&](const std::vector<std::function<Result()>>& sides) {
    std::vector<std::vector<Result>> runs(sides.size());
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < sides.size(); ++i) runs[i].push_back(sides[i]());
    }
    std::vector<Result> medians;
    for (const auto& side : runs) medians.push_back(MedianOf(side));
    return medians;
  };
  for (long rows : {kCsvRows / 10, kCsvRows}) {
    const auto ours = [&] {
      return Child({self, "--run", "csv", std::to_string(rows), (folder / "ours.csv").string()},
                   true);
    };
    if (rows != kCsvRows) {
      Line("ours csv", rows, rounds({ours})[0]);
      continue;
    }
    const auto medians =
        rounds({ours,
                [&] {
                  return Child({"sqlite3", "-csv", "-header", (folder / "peer.db").string(),
                                ".read " + (folder / "peer_csv.sql").string()},
                               false);
                },
                [&] {
                  return Child({python, (folder / "peer_csv.py").string(), std::to_string(rows),
                                (folder / "python.csv").string()},
                               false);
                }});
    Line("ours csv", rows, medians[0]);
    Line("sqlite3 -csv", rows, medians[1]);
    Line("python csv", rows, medians[2]);
    std::printf("sizes: ours %ld, sqlite3 %ld, python %ld bytes\n",
                static_cast<long>(fs::file_size(folder / "ours.csv")),
                static_cast<long>(fs::file_size(folder / "sqlite.csv")),
                static_cast<long>(fs::file_size(folder / "python.csv")));
    Ratio("csv 100k x 10 vs sqlite3 -csv", medians[0], medians[1]);
    Ratio("csv 100k x 10 vs python csv", medians[0], medians[2]);
  }
  for (long rows : {kXlsRows / 10, kXlsRows}) {
    const auto ours = [&] {
      return Child({self, "--run", "xls", std::to_string(rows), (folder / "ours.xls").string()},
                   true);
    };
    if (rows != kXlsRows) {
      Line("ours excel", rows, rounds({ours})[0]);
      continue;
    }
    const auto medians =
        rounds({ours, [&] {
                  return Child({python, (folder / "peer_xls.py").string(), std::to_string(rows),
                                (folder / "python.xls").string()},
                               false);
                }});
    Line("ours excel", rows, medians[0]);
    Line("python xlwt", rows, medians[1]);
    Ratio("excel 60k x 10 vs python xlwt", medians[0], medians[1]);
  }
  std::printf("medians of %d rounds, each side's export timed alone (see the program's header)\n",
              kRounds);
  fs::remove_all(folder);
  return bench::CheckStatus();
}
