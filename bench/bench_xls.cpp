// The workbook reader beside python3-xlrd on the largest sheet an import reads: 65,535 rows of
// 11 columns (two of texts, six of whole numbers, three of decimals; 9.6 MB), written once by
// python3-xlwt. One run opens the workbook and reads every cell of the sheet as text (ours: the
// import text of each cell, as LeerCelda reads it; xlrd: each value and its str()), counting the
// cells and adding the numbers, which must come out the same on both sides and in every run (a
// difference says CHECK FAILED and the program exits with 1), and the characters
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
  std::string total;  // the sum of the numbers, as a hexadecimal float written by printf's %a
  long beforeKiB = 0, peakKiB = 0;
  long chars = 0;  // the characters of every cell's text
};

Run Parse(const std::string& line) {
  Run run;
  char total[64] = {};
  if (std::sscanf(line.c_str(), "%lf %ld %63s %ld %ld %ld", &run.ms, &run.cells, total,
                  &run.beforeKiB, &run.peakKiB, &run.chars) != 6)
    run.ms = -1;
  // Python writes its hexadecimal floats otherwise than printf; strtod reads both exactly, and
  // the one form makes the totals of both sides compare as texts.
  std::snprintf(total, sizeof total, "%a", std::strtod(total, nullptr));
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

  std::vector<Run> ours, theirs;
  bool complete = true;
  for (int rep = 0; rep < kReps && complete; ++rep) {
    ours.push_back(ReadWithOurs(book));
    theirs.push_back(Parse(Output(std::string(ZORVEL_PYTHON) + " " + peer + " " + book)));
    complete = ours.back().ms >= 0 && theirs.back().ms >= 0;
  }
  if (!complete) bench::CheckFailed("read_65535x11", "a run failed");
  if (complete) {
    // Every run of each side gives the cells and the sum of the first, and ours those of xlrd.
    const auto each = [](const std::vector<Run>& runs, auto field) {
      std::vector<std::string> values;
      for (const Run& run : runs) values.push_back(bench::CheckText(field(run)));
      return values;
    };
    const auto cells = [](const Run& run) { return run.cells; };
    const auto total = [](const Run& run) { return run.total; };
    bench::CheckRuns("read_65535x11 cells (ours)", each(ours, cells));
    bench::CheckRuns("read_65535x11 cells (xlrd)", each(theirs, cells));
    bench::CheckRuns("read_65535x11 sum (ours)", each(ours, total));
    bench::CheckRuns("read_65535x11 sum (xlrd)", each(theirs, total));
    bench::CheckSame("read_65535x11 cells", ours.front().cells, theirs.front().cells);
    bench::CheckSame("read_65535x11 sum", ours.front().total, theirs.front().total);
    const auto median = [](const std::vector<Run>& runs) {
      std::vector<double> ms;
      for (const Run& run : runs) ms.push_back(run.ms);
      std::sort(ms.begin(), ms.end());
      return ms[ms.size() / 2];
    };
    const double o = median(ours), p = median(theirs);
    const Run &lastOurs = ours.back(), &lastPeer = theirs.back();
    std::printf("ratio read_65535x11 ours/peer = %.2f (%.1f ms / %.1f ms)\n", o / p, o, p);
    std::printf("check read_65535x11 %ld cells summing %s, xlrd %ld summing %s\n", lastOurs.cells,
                lastOurs.total.c_str(), lastPeer.cells, lastPeer.total.c_str());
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
  return bench::CheckStatus();
}
