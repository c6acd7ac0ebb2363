// What every benchmark program shares: a private scratch folder, a clock, /proc status readings,
// a reporter that shows the runs as the console does and keeps each benchmark's time (the median
// of its runs) and counters, the ours / peer ratio line, the registration of pairs in alternating
// rounds, the process's peak memory, and the checks (bench/Checks.h).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/Checks.h"

namespace bench {

// A new private folder (mode 0700, made by mkdtemp) for a program's or a run's scratch files,
// under $TMPDIR when it is an absolute path and under /tmp otherwise, named Name and a unique
// suffix; the path ends with "/". Every file a benchmark writes goes into such a folder, which
// its maker removes. A folder that cannot be made ends the program.
inline std::string MakeRunFolder(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && base[0] == '/' ? base : "/tmp") + "/" + name + "-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  return path + "/";
}

// A benchmark's key: its function name and arguments, without the decorations the library adds
// to a run's name for its options ("/repeats:5", "/iterations:3", "/real_time", "/threads:5",
// "/min_time:..."). Both the runs and the names a program asks for go through it, so a name
// given with or without those parts finds the same benchmark.
inline std::string BenchmarkKey(const std::string& name) {
  static const char* const kDecorations[] = {"min_time:",   "min_warmup_time:", "iterations:",
                                             "repeats:",    "threads:",         "real_time",
                                             "manual_time", "process_time"};
  std::string key;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t to = name.find('/', from);
    if (to == std::string::npos) to = name.size();
    const std::string part = name.substr(from, to - from);
    bool decoration = false;
    for (const char* prefix : kDecorations) {
      if (part.rfind(prefix, 0) == 0) decoration = true;
    }
    if (!decoration) key += (key.empty() ? "" : "/") + part;
    from = to + 1;
  }
  return key;
}

// Shows the runs as the console does and keeps, per benchmark key, the time of every run (a
// benchmark registered several times, or repeated, has one per run; its time is their median;
// with only the aggregates reported, the median aggregate) and the counters of its last run.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  bool ReportContext(const Context& context) override {
    // Printed once, however many times the benchmarks are run.
    if (contextShown_) return true;
    contextShown_ = true;
    return ConsoleReporter::ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const std::string key = BenchmarkKey(name);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        medians_[key] = run.GetAdjustedRealTime();
      } else {
        samples_[key].push_back(run.GetAdjustedRealTime());
      }
      for (const auto& [counter, value] : run.counters) counters_[key][counter] = value;
    }
  }

  bool Has(const std::string& name) const {
    const std::string key = BenchmarkKey(name);
    return samples_.count(key) != 0 || medians_.count(key) != 0;
  }
  // The time per iteration of a benchmark (the median of its runs), in its display unit.
  double Time(const std::string& name) const {
    const std::string key = BenchmarkKey(name);
    const auto found = samples_.find(key);
    if (found == samples_.end()) return medians_.at(key);
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  // How many runs the time of a benchmark is the median of (0 when only aggregates came).
  int Runs(const std::string& name) const {
    const auto found = samples_.find(BenchmarkKey(name));
    return found == samples_.end() ? 0 : static_cast<int>(found->second.size());
  }
  double Counter(const std::string& name, const std::string& counter) const {
    return counters_.at(BenchmarkKey(name)).at(counter);
  }

  // Prints "ratio <label> ours/peer = x (ours / peer)" when both benchmarks ran, and says which
  // did not run otherwise (a filter left it out, or a name that matches no benchmark).
  void PrintRatio(const std::string& label, const std::string& ours,
                  const std::string& peer) const {
    if (!Has(ours) || !Has(peer) || Time(peer) <= 0) {
      std::printf("ratio %-34s not run (%s%s%s)\n", label.c_str(), Has(ours) ? "" : ours.c_str(),
                  !Has(ours) && !Has(peer) ? ", " : "", Has(peer) ? "" : peer.c_str());
      return;
    }
    std::printf("ratio %-34s ours/peer = %.2f (%.4g / %.4g)\n", label.c_str(),
                Time(ours) / Time(peer), Time(ours), Time(peer));
  }

 private:
  bool contextShown_ = false;
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

// Registers Rounds runs of every pair a program compares, in rounds: Pairs registers each pair
// once, ours then its peer, so the runs go ours, peer, ours, peer... and drift in the machine
// falls on both sides alike. TimeReporter takes the median of each side's runs.
template <class F>
void RegisterAlternating(int rounds, F pairs) {
  for (int round = 0; round < rounds; ++round) pairs();
}

// A check inside a benchmark on Google Benchmark: when Same is false, the run ends with the
// library's error (What), so that its ratio line says "not run", and the check of Line fails
// (CheckFailed). Returns Same.
inline bool CheckInRun(benchmark::State& state, bool same, const std::string& line,
                       const std::string& what) {
  if (same) return true;
  state.SkipWithError(what.c_str());
  CheckFailed(line, what);
  return false;
}

using Clock = std::chrono::steady_clock;

// Milliseconds since Start.
inline double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A "Name: value kB" line of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when missing.
inline long long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return 0;
}

// Resets this process's peak resident memory (VmHWM) to what it holds now; false where the
// kernel refuses (/proc/self/clear_refs).
inline bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// The peak resident memory of this process so far, in KiB.
inline long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
