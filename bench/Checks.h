// The check values of the benchmark programs: every value that differs between ours and the
// peer, or between the runs of one side, comes here. A difference prints a line
//
//     CHECK FAILED <line>: <what differed>
//
// on the standard output among the program's lines, and the program, which ends with
// `return bench::CheckStatus();`, exits with status 1 once its lines are printed.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// Whether a check of this program has failed so far (benchmarks on threads may check too).
inline std::atomic<bool>& ChecksFailed() {
  static std::atomic<bool> failed{false};
  return failed;
}

// A check value as the lines print it.
inline std::string CheckText(const std::string& value) {
  return value;
}
inline std::string CheckText(const char* value) {
  return value;
}
template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
std::string CheckText(T value) {
  return std::to_string(value);
}

// A check of Line that failed, What saying what differed: prints the CHECK FAILED line and makes
// the program's exit status 1.
inline void CheckFailed(const std::string& line, const std::string& what) {
  std::printf("CHECK FAILED %s: %s\n", line.c_str(), what.c_str());
  std::fflush(stdout);
  ChecksFailed() = true;
}

// Ours' check value of Line beside the peer's: whether they are the same (a failed check naming
// both when not).
template <class A, class B>
bool CheckSame(const std::string& line, const A& ours, const B& peer) {
  const std::string oursText = CheckText(ours), peerText = CheckText(peer);
  if (oursText == peerText) return true;
  CheckFailed(line, "ours " + oursText + ", peer " + peerText);
  return false;
}

// A check value of Line in every run of one side: whether all runs gave the same (a failed check
// naming every run's value when not).
template <class T>
bool CheckRuns(const std::string& line, const std::vector<T>& values) {
  std::string texts;
  bool same = true;
  for (const T& value : values) {
    const std::string text = CheckText(value);
    same = same && text == CheckText(values.front());
    texts += (texts.empty() ? "" : ", ") + text;
  }
  if (!same) CheckFailed(line, "the runs disagree (" + texts + ")");
  return same;
}

// The named check values of every run of one side (Checks gives a run's map of names to values),
// compared name by name with CheckRuns; Side follows each name on the line ("insert_1M count
// (ours)"). A name that a run lacks counts as "missing" there.
template <class Run, class Checks>
bool CheckEveryRun(const std::string& side, const std::vector<Run>& runs, Checks checksOf) {
  std::set<std::string> names;
  for (const Run& run : runs) {
    for (const auto& [name, value] : checksOf(run)) names.insert(name);
  }
  bool same = true;
  for (const std::string& name : names) {
    std::vector<std::string> values;
    for (const Run& run : runs) {
      const auto& checks = checksOf(run);
      const auto found = checks.find(name);
      values.push_back(found == checks.end() ? "missing" : CheckText(found->second));
    }
    same = CheckRuns(name + " (" + side + ")", values) && same;
  }
  return same;
}

// The named check values of ours beside the peer's, name by name with CheckSame (a name one side
// lacks counts as "missing" there); those whose names begin with Prefix when it is given.
template <class Map>
bool CheckSameNames(const Map& ours, const Map& peer, const std::string& prefix = "") {
  std::set<std::string> names;
  for (const Map* side : {&ours, &peer}) {
    for (const auto& [name, value] : *side) {
      if (name.rfind(prefix, 0) == 0) names.insert(name);
    }
  }
  bool same = true;
  for (const std::string& name : names) {
    const auto o = ours.find(name), p = peer.find(name);
    same = CheckSame(name, o == ours.end() ? "missing" : CheckText(o->second),
                     p == peer.end() ? "missing" : CheckText(p->second)) &&
           same;
  }
  return same;
}

// The status a program ends with: 1 once a check failed, 0 otherwise.
inline int CheckStatus() {
  return ChecksFailed() ? 1 : 0;
}

}  // namespace bench
