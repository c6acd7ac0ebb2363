// The benchmark programs' checks (bench/Checks.h): a value that differs between the sides or
// between the runs prints its CHECK FAILED line and makes the program's exit status 1; values
// that agree print nothing and leave it 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/Checks.h"

namespace {

struct Failing {
  const char* Name;
  std::function<void()> Checks;
  const char* Printed;  // what the CHECK FAILED line says (a regular expression)
};

// Runs Checks as a program does and ends as its main does, its lines on the standard error so
// that the death test reads them.
[[noreturn]] void RunAsProgram(const std::function<void()>& checks) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  checks();
  std::exit(bench::CheckStatus());
}

TEST(BenchChecks, ADifferenceEndsTheProgramWithStatusOne) {
  using Runs = std::vector<std::map<std::string, long long>>;
  const Failing cases[] = {
      {"sides differ", [] { bench::CheckSame("insert_1M count (wal/normal)", 1000000, 999999); },
       "CHECK FAILED insert_1M count \\(wal/normal\\): ours 1000000, peer 999999"},
      {"texts differ", [] { bench::CheckSame("read sum", std::string("0x1p+3"), "0x1.2p+3"); },
       "CHECK FAILED read sum: ours 0x1p\\+3, peer 0x1.2p\\+3"},
      {"runs differ",
       [] {
         bench::CheckRuns("range_count sum (ours)", std::vector<long>{7, 7, 8});
       },
       "CHECK FAILED range_count sum \\(ours\\): the runs disagree \\(7, 7, 8\\)"},
      {"a later run lacks a value",
       [] {
         const Runs runs = {{{"found", 5}, {"rows", 2}}, {{"found", 5}}};
         bench::CheckEveryRun(
             "sqlite", runs, [](const auto& run) -> const auto& { return run; });
       },
       "CHECK FAILED rows \\(sqlite\\): the runs disagree \\(2, missing\\)"},
      {"named values differ",
       [] {
         const std::map<std::string, long long> ours = {{"a n", 1}, {"b n", 2}};
         const std::map<std::string, long long> peer = {{"a n", 1}, {"b n", 3}};
         bench::CheckSameNames(ours, peer, "b ");
       },
       "CHECK FAILED b n: ours 2, peer 3"},
      {"a failure stays once later checks agree",
       [] {
         bench::CheckFailed("read_65535x11", "a run failed");
         bench::CheckSame("read_65535x11 cells", 11, 11);
       },
       "CHECK FAILED read_65535x11: a run failed"},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EXIT(RunAsProgram(c.Checks), testing::ExitedWithCode(1), c.Printed);
  }
}

TEST(BenchChecks, AgreeingValuesPrintNothingAndLeaveStatusZero) {
  using Runs = std::vector<std::map<std::string, long long>>;
  const Runs runs = {{{"found", 5}, {"rows", 2}}, {{"found", 5}, {"rows", 2}}};
  const std::map<std::string, long long> ours = {{"a n", 1}, {"b n", 2}};
  const std::map<std::string, long long> peer = {{"a n", 1}, {"b n", 3}};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(bench::CheckSame("insert_1M count", 1000000, 1000000LL));
  EXPECT_TRUE(bench::CheckSame("sum", std::string("0x1p+3"), "0x1p+3"));
  EXPECT_TRUE(bench::CheckRuns("sum (ours)", std::vector<int>{4, 4, 4}));
  EXPECT_TRUE(bench::CheckRuns("none", std::vector<int>{}));
  EXPECT_TRUE(bench::CheckEveryRun(
      "ours", runs, [](const auto& run) -> const auto& { return run; }));
  // Only the names under the prefix are compared.
  EXPECT_TRUE(bench::CheckSameNames(ours, peer, "a "));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(bench::CheckStatus(), 0);
}

}  // namespace
