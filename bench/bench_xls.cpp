// The workbook reader beside python3-xlrd on the largest sheet an import reads: 65,535 rows of
// 11 columns (two of texts, six of whole numbers, three of decimals; 9.6 MB), written once by
// python3-xlwt. One run opens the workbook and reads every cell of the sheet as text (ours: the
// import text of each cell, as LeerCelda reads it; xlrd: each value and its str()), counting the
// cells and adding the numbers, which must come out the same on both sides, and the characters
// of the texts (printed for each side and not compared, as the texts differ in form: ours the
// import's text, xlrd Python's str(); counting them uses every text, so none can be left out). Each
// run has a process of its own (ours a fork, xlrd a python3), 5 of each alternately; prints the
// median times, the ratio ours / peer, and the peak resident memory of each process with what it
// had before opening the workbook.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/xls/WorkbookReader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReps = 5;

const char kMakeWorkbook[] = R"(
import sys, xlwt
book = xlwt.Workbook()
sheet = book.add_sheet("Datos")
for r in range(65535):
    for c in range(11):
        if c in (0, 3):
            sheet.write(r, c, "CX%05d-%d" % (r, c))
        elif c in (5, 8, 9):
            sheet.write(r, c, r * 1.25 + c / 8)
        else:
            sheet.write(r, c, r * 11 + c)
book.save(sys.argv[1])
)";

const char kReadWithXlrd[] = R"(
import resource, sys, time, xlrd
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
cells, total, chars = 0, 0.0, 0
for row in sheet.get_rows():
    for cell in row:
        text = str(cell.value)
        chars += len(text)
        if cell.ctype != xlrd.XL_CELL_EMPTY:
            cells += 1
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            total += cell.value
ms = (time.perf_counter() - start) * 1000
print(ms, cells, total.hex(), before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, chars)
)";

struct Run {
  double ms = -1;
  long cells = 0;
  std::string total;  // the sum of the numbers, as a hexadecimal float
  long beforeKiB = 0, peakKiB = 0;
  long chars = 0;  // the characters of every cell's text
};

Run Parse(const std::string& line) {
  Run run;
  char total[64] = {};
  if (std::sscanf(line.c_str(), "%lf %ld %63s %ld %ld %ld", &run.ms, &run.cells, total,
                  &run.beforeKiB, &run.peakKiB, &run.chars) != 6)
    run.ms = -1;
  run.total = total;
  return run;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (::pclose(pipe) != 0) out.clear();
  }
  return out;
}

// Ours, in a child process: the line the child writes on its pipe.
Run ReadWithOurs(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = bench::StatusKb("VmHWM:");
    const auto start = bench::Clock::now();
    platform::WorkbookReader reader;
    reader.OpenFile(path);
    long cells = 0;
    long chars = 0;
    double total = 0;
    for (int r = 1; r <= reader.MaxRow(); ++r) {
      for (int c = 1; c <= reader.MaxCol(); ++c) {
        const platform::CellValue value = reader.GetCellValue(r, c);
        chars += static_cast<long>(value.AsText(",").size());
        if (!value.IsEmpty()) ++cells;
        if (value.Kind() == platform::CellKind::Number) total += value.AsNumber();
      }
    }
    const double ms = bench::Since(start);
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%.3f %ld %a %ld %lld %ld\n", ms, cells, total,
                                before, bench::StatusKb("VmHWM:"), chars);
    if (::write(fds[1], line, n) != n) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return Parse(out);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path folder = bench::MakeRunFolder("benchxls");
  const std::string book = (folder / "grande.xls").string();
  const std::string maker = (folder / "make.py").string();
  const std::string peer = (folder / "peer.py").string();
  std::FILE* f = std::fopen(maker.c_str(), "w");
  std::fputs(kMakeWorkbook, f);
  std::fclose(f);
  f = std::fopen(peer.c_str(), "w");
  std::fputs(kReadWithXlrd, f);
  std::fclose(f);
  if (std::system((std::string(ZORVEL_PYTHON) + " " + maker + " " + book).c_str()) != 0) {
    std::fprintf(stderr, "xlwt could not write the workbook\n");
    return 1;
  }
  std::printf("workbook 65535 rows x 11 columns, %.1f MB\n", fs::file_size(book) / 1e6);

  std::vector<double> ours, theirs;
  Run lastOurs, lastPeer;
  int status = 0;
  for (int rep = 0; rep < kReps; ++rep) {
    lastOurs = ReadWithOurs(book);
    lastPeer = Parse(Output(std::string(ZORVEL_PYTHON) + " " + peer + " " + book));
    if (lastOurs.ms < 0 || lastPeer.ms < 0) {
      std::printf("check read_65535x11 FAILED: a run failed\n");
      status = 1;
      break;
    }
    ours.push_back(lastOurs.ms);
    theirs.push_back(lastPeer.ms);
  }
  if (status == 0) {
    // Both totals are hexadecimal floats, which strtod reads exactly.
    if (lastOurs.cells != lastPeer.cells || std::strtod(lastOurs.total.c_str(), nullptr) !=
                                                std::strtod(lastPeer.total.c_str(), nullptr)) {
      std::printf("check read_65535x11 FAILED: %ld cells summing %s, xlrd %ld summing %s\n",
                  lastOurs.cells, lastOurs.total.c_str(), lastPeer.cells, lastPeer.total.c_str());
      status = 1;
    }
    const double o = Median(ours), p = Median(theirs);
    std::printf("ratio read_65535x11 ours/peer = %.2f (%.1f ms / %.1f ms)\n", o / p, o, p);
    std::printf("texts read_65535x11 ours %ld characters, xlrd %ld\n", lastOurs.chars,
                lastPeer.chars);
    std::printf(
        "memory read_65535x11 peak ours %.1f MB (%.1f MB before), xlrd %.1f MB (%.1f MB "
        "before); ratio of the growth %.2f\n",
        lastOurs.peakKiB / 1024.0, lastOurs.beforeKiB / 1024.0, lastPeer.peakKiB / 1024.0,
        lastPeer.beforeKiB / 1024.0,
        double(lastOurs.peakKiB - lastOurs.beforeKiB) /
            double(lastPeer.peakKiB - lastPeer.beforeKiB));
  }
  fs::remove_all(folder);
  return status;
}
