// What every benchmark program shares: a clock, /proc status readings, a reporter that shows the
// runs as the console does and keeps each benchmark's time (the median when repeated) and counters,
// the ours / peer ratio line, and the process's peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::string key = run.run_type == Run::RT_Aggregate
                                  ? name.substr(0, name.size() - run.aggregate_name.size() - 1)
                                  : name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      if (!median && medians_.count(key) != 0) continue;
      times_[key] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) counters_[key][counter] = value;
      if (median) medians_[key] = true;
    }
  }

  bool Has(const std::string& name) const { return times_.count(name) != 0; }
  // The time per iteration of a benchmark (its median when repeated), in its display unit.
  double Time(const std::string& name) const { return times_.at(name); }
  double Counter(const std::string& name, const std::string& counter) const {
    return counters_.at(name).at(counter);
  }

  // Prints "ratio <label> ours/peer = x (ours / peer)" when both benchmarks ran.
  void PrintRatio(const std::string& label, const std::string& ours,
                  const std::string& peer) const {
    if (!Has(ours) || !Has(peer) || Time(peer) <= 0) return;
    std::printf("ratio %-34s ours/peer = %.2f (%.4g / %.4g)\n", label.c_str(),
                Time(ours) / Time(peer), Time(ours), Time(peer));
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
  std::map<std::string, bool> medians_;
};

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

// The peak resident memory of this process so far, in KiB.
inline long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
