// Workload steps run each in a child process of their own, so that a step's peak memory and page
// cache state are its own: the step writes its timings, check values and peak memory back
// through a pipe, and the medians of several runs are taken step by step; the runs of a pair
// alternate between its sides.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"

namespace bench {

// What one run of a step measured: milliseconds per timed part, check values, peak memory.
struct StepResult {
  std::map<std::string, double> ms;
  std::map<std::string, std::string> checks;
  long long rssKb = 0;
};

// Reads what child Pid writes to the pipe end Fd until it closes it, then waits for the child:
// whether it ended with status 0.
inline bool ReadChild(int fd, pid_t pid, std::string& text) {
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs Body(folder) in a child process with a fresh folder (removed afterwards) and reads its
// result back; a failed child ends the program.
template <class F>
StepResult InChild(const std::string& name, F body) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    const std::string folder = MakeRunFolder(name);
    std::string text;
    try {
      const StepResult result = body(folder);
      text = std::to_string(result.rssKb) + "\n";
      for (const auto& [part, ms] : result.ms) {
        text += "ms " + part + "\t" + std::to_string(ms) + "\n";
      }
      for (const auto& [check, value] : result.checks) {
        text += "check " + check + "\t" + value + "\n";
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "benchmark failed: %s\n", error.what());
      _exit(4);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
  }
  close(ends[1]);
  std::string text;
  if (!ReadChild(ends[0], pid, text)) {
    std::fprintf(stderr, "a benchmark process failed\n");
    std::exit(1);
  }
  StepResult result;
  result.rssKb = std::atoll(text.c_str());
  std::size_t line = text.find('\n');
  while (line != std::string::npos && line + 1 < text.size()) {
    const std::size_t end = text.find('\n', line + 1);
    const std::string row = text.substr(line + 1, end - line - 1);
    const std::size_t tab = row.find('\t');
    if (row.rfind("ms ", 0) == 0) {
      result.ms[row.substr(3, tab - 3)] = std::atof(row.c_str() + tab + 1);
    } else if (row.rfind("check ", 0) == 0) {
      result.checks[row.substr(6, tab - 6)] = row.substr(tab + 1);
    }
    line = end;
  }
  return result;
}

// Runs this program again (/proc/self/exe) with Args in a process of its own and returns what it
// printed; a run that fails ends the program with What and its output.
inline std::string RunProgramAgain(const std::vector<std::string>& args, const std::string& what) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  close(ends[1]);
  std::string output;
  if (!ReadChild(ends[0], pid, output)) {
    std::fprintf(stderr, "run %s failed: %s\n", what.c_str(), output.c_str());
    std::exit(2);
  }
  return output;
}

// Reps rounds, each running every one of Bodies once through RunOne (which runs a body in a
// process of its own and returns its result), so that the runs of the sides alternate; the runs
// of each body, in the order of Bodies.
template <class R, class Body, class RunOne>
std::vector<std::vector<R>> RunInRounds(int reps, const std::vector<Body>& bodies, RunOne runOne) {
  std::vector<std::vector<R>> runs(bodies.size());
  for (int rep = 0; rep < reps; ++rep) {
    for (std::size_t i = 0; i < bodies.size(); ++i) runs[i].push_back(runOne(bodies[i]));
  }
  return runs;
}

// The medians of a list of runs of Side, part by part; the checks of the first run (each run's
// checks compared with the others', CheckEveryRun) and the largest peak memory.
inline StepResult MedianOf(const std::vector<StepResult>& runs, const std::string& side) {
  StepResult median = runs.front();
  for (auto& [part, ms] : median.ms) {
    std::vector<double> values;
    for (const StepResult& run : runs) values.push_back(run.ms.at(part));
    std::sort(values.begin(), values.end());
    ms = values[values.size() / 2];
  }
  CheckEveryRun(
      side, runs, [](const StepResult& run) -> const auto& { return run.checks; });
  for (const StepResult& run : runs) median.rssKb = std::max(median.rssKb, run.rssKb);
  return median;
}

// The medians of Reps runs of each side of a pair, ours and the peer alternating (ours, peer,
// ours, peer...), so that a change in the machine's load falls on both sides alike; the runs of
// each side checked to agree (the sides named "ours" and "peer", followed by Config when given).
template <class Ours, class Peer>
std::pair<StepResult, StepResult> MedianOfPairs(const std::string& name, Ours ours, Peer peer,
                                                int reps, const std::string& config = "") {
  using Body = std::function<StepResult(const std::string&)>;
  const auto runs = RunInRounds<StepResult>(reps, std::vector<Body>{ours, peer},
                                            [&](const Body& body) { return InChild(name, body); });
  const std::string where = config.empty() ? "" : ", " + config;
  return {MedianOf(runs[0], "ours" + where), MedianOf(runs[1], "peer" + where)};
}

}  // namespace bench
