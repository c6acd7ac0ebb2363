// Table operations raced by live processes: N processes (4, or the first argument) loop for S
// seconds (10, or the second) over the mix of tests/durability/TableRaceMix.h on the four tables
// of one folder (100 rows each at the start), and the program prints how many operations a
// second they got done, refused and ended with a fault, in all and for each operation. The runs
// are repeated R times (3, or the third argument), each on a fresh folder, and the medians
// printed.
//
// No peer: the figures compare builds of the engine (before and after a change of how table
// operations meet, runs alternated; docs/benchmarks.md). A fault is printed, with its first
// message, and makes the program exit with status 1.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/FileList.h"
#include "tests/durability/TableRaceMix.h"

namespace {

using namespace engine::racemix;

// Runs one worker in a child process; its tally's text comes back through Pipe.
pid_t StartWorker(const std::string& folder, int number, double seconds, int& pipe) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    engine::FreeFileList();
    std::string text;
    try {
      text = RunWorker("W" + std::to_string(number), folder, 7919u * (number + 1), seconds).Text();
    } catch (const std::exception& e) {
      text = std::string("fault worker: ") + e.what() + "\n";
    }
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::_Exit(0);
  }
  ::close(fds[1]);
  pipe = fds[0];
  return pid;
}

// One run: the workers' tallies added up.
TTally RunOnce(int processes, double seconds) {
  const std::string folder = bench::MakeRunFolder("race");
  BuildTables(folder);
  std::vector<std::pair<pid_t, int>> workers;
  for (int w = 0; w < processes; ++w) {
    int pipe = -1;
    const pid_t pid = StartWorker(folder, w, seconds, pipe);
    if (pid > 0) workers.emplace_back(pid, pipe);
  }
  TTally sum;
  for (const auto& [pid, pipe] : workers) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe);
    ::waitpid(pid, nullptr, 0);
    sum.Add(text);
  }
  std::filesystem::remove_all(folder);
  return sum;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = argc > 1 ? std::atoi(argv[1]) : 4;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  // Per line: the operations a second of each run, and their mean milliseconds.
  std::map<std::string, std::vector<double>> rates;
  std::map<std::string, std::vector<double>> means;
  std::vector<std::string> faults;
  for (int round = 0; round < rounds; ++round) {
    const TTally tally = RunOnce(processes, seconds);
    faults.insert(faults.end(), tally.Faults.begin(), tally.Faults.end());
    std::map<std::string, TTally::TCount> lines;
    for (const auto& [what, count] : tally.Counts) {
      const std::string outcome = what.substr(what.rfind(' ') + 1);
      const std::string kind = outcome == "done"    ? "done"
                               : outcome == "fault" ? "faults"
                                                    : "refused";
      for (const std::string& line : {kind, what.substr(0, what.rfind(' ')) + " " + kind}) {
        lines[line].Count += count.Count;
        lines[line].Micros += count.Micros;
      }
    }
    for (const auto& [line, count] : lines) {
      rates[line].push_back(count.Count / seconds);
      means[line].push_back(count.Micros / 1000 / count.Count);
    }
  }
  std::printf("%d processes, %.0f s a run, medians of %d runs\n", processes, seconds, rounds);
  std::printf("%-22s %10s %10s\n", "", "a second", "ms each");
  for (const auto& [line, values] : rates) {
    std::printf("%-22s %10.1f %10.2f\n", line.c_str(), Median(values), Median(means[line]));
  }
  if (!faults.empty()) {
    std::printf("CHECK FAILED race: %zu faults, the first: %s\n", faults.size(),
                faults.front().c_str());
    return 1;
  }
  return 0;
}
