// Transactions of several processes over the same two tables, taken in opposite orders: half of
// the processes update A then B, the other half B then A, each statement opening its table
// inside the transaction. Every process measures the time it spends waiting for locks in each
// transaction (the lock-retry hook's sleeps, retries of a transaction that had to give way
// included); none may wait a second. A transaction that gives way (10249, when two of them
// wait for each other) is rolled back and run again, and every transaction counts once in the
// end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/OsLayer.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/SemaphoreQueue.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"

namespace engine {
namespace {

constexpr char kDatabase[] = "Orden";
constexpr int kProcesses = 8;
constexpr int kTransactions = 24;

std::unique_ptr<TQUENTODatabase> OpenDatabase(const std::string& folder) {
  return processtest::OpenDatabase(kDatabase, folder);
}

std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) {
  return processtest::Query(kDatabase, sql);
}

int Value(const std::string& table) {
  auto q = Query("SELECT V FROM " + table + " WHERE Id = 1");
  q->Open();
  return q->Fields(0).AsInteger();
}

// What a process reports: its longest wait in one transaction (ms), the times a transaction
// gave way, and the transactions it committed.
struct TReport {
  int LongestWaitMs = -1;
  int Refusals = 0;
  int Commits = 0;
};

// Runs the process's transactions and reports on Fd; never returns.
[[noreturn]] void Worker(const std::string& folder, bool aFirst, int fd) {
  TReport report;
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  try {
    auto db = OpenDatabase(folder);
    {
      // First the same work on a table of the process's own: what a fresh process pays the
      // first time it runs each path (loading, first touches of its memory) is not taken for
      // waiting on the others.
      const std::string own = "W" + std::to_string(::getpid());
      Query("CREATE TABLE " + own + " (Id INTEGER, V INTEGER, PRIMARY KEY (Id))")->ExecSQL();
      Query("INSERT INTO " + own + " (Id, V) VALUES (1, 0)")->ExecSQL();
      db->StartTransaction();
      Query("UPDATE " + own + " SET V = V + 1 WHERE Id = 1")->ExecSQL();
      db->Commit();
    }
    // Statements made afresh in each transaction: each opens its table inside it.
    const std::string first =
        std::string("UPDATE ") + (aFirst ? "A" : "B") + " SET V = V + 1 WHERE Id = 1";
    const std::string second =
        std::string("UPDATE ") + (aFirst ? "B" : "A") + " SET V = V + 1 WHERE Id = 1";
    std::chrono::milliseconds waited{0};
    SetLockWaitHook([&waited](std::chrono::milliseconds time) {
      waited += time;
      std::this_thread::sleep_for(time);
    });
    report.LongestWaitMs = 0;
    for (int t = 0; t < kTransactions; ++t) {
      waited = std::chrono::milliseconds{0};
      for (;;) {
        try {
          db->StartTransaction();
          Query(first)->ExecSQL();
          Query(second)->ExecSQL();
          db->Commit();
          break;
        } catch (const EQUENTOEngineError& e) {
          if (e.ErrorCode != QUENTO_LOCKTIMEOUT) throw;
          db->Rollback();
          ++report.Refusals;
          // As any caller given way to: a pause of its own before the next try (counted as
          // waiting), so that the two do not meet again at once.
          const std::chrono::milliseconds pause{random() % (2 + 4 * report.Refusals % 20)};
          waited += pause;
          std::this_thread::sleep_for(pause);
        }
      }
      ++report.Commits;
      report.LongestWaitMs = std::max(report.LongestWaitMs, static_cast<int>(waited.count()));
    }
  } catch (const std::exception& e) {
    report.LongestWaitMs = -1;
    [[maybe_unused]] auto n = ::write(2, e.what(), std::strlen(e.what()));
  }
  [[maybe_unused]] auto n = ::write(fd, &report, sizeof report);
  std::_Exit(0);
}

using processtest::Fork;

// Tables A and B with one row (Id 1, V 0) each, made by a process of their own.
void MakeTables(const std::string& folder) {
  int fd = -1;
  pid_t pid = Fork(fd, [&](int out) {
    auto db = OpenDatabase(folder);
    for (const char* table : {"A", "B"}) {
      Query(std::string("CREATE TABLE ") + table + " (Id INTEGER, V INTEGER, PRIMARY KEY (Id))")
          ->ExecSQL();
      Query(std::string("INSERT INTO ") + table + " (Id, V) VALUES (1, 0)")->ExecSQL();
    }
    const int done = 1;
    [[maybe_unused]] auto n = ::write(out, &done, sizeof done);
    db.reset();
    std::_Exit(0);
  });
  ASSERT_GT(pid, 0);
  int done = 0;
  ASSERT_EQ(::read(fd, &done, sizeof done), static_cast<ssize_t>(sizeof done));
  ::close(fd);
  ::waitpid(pid, nullptr, 0);
}

TEST(LockOrderTest, OppositeOrdersNeverWaitASecond) {
  test::ScratchFolder scratch;
  const std::string folder = scratch.Path();
  ASSERT_NO_FATAL_FAILURE(MakeTables(folder));
  int fd = -1;

  std::vector<std::pair<pid_t, int>> workers;
  for (int i = 0; i < kProcesses; ++i) {
    workers.emplace_back(Fork(fd, [&](int out) { Worker(folder, i % 2 == 0, out); }), fd);
    ASSERT_GT(workers.back().first, 0);
  }
  int refusals = 0;
  int longest = 0;
  for (const auto& [worker, readEnd] : workers) {
    TReport report;
    const bool read = ::read(readEnd, &report, sizeof report) == sizeof report;
    ::close(readEnd);
    ::waitpid(worker, nullptr, 0);
    ASSERT_TRUE(read && report.LongestWaitMs >= 0) << "a process failed";
    EXPECT_EQ(report.Commits, kTransactions);
    EXPECT_LT(report.LongestWaitMs, 1000) << "a transaction waited a second for its locks";
    refusals += report.Refusals;
    longest = std::max(longest, report.LongestWaitMs);
  }
  RecordProperty("refusals", refusals);
  RecordProperty("longest_wait_ms", longest);
  std::printf("%d transactions, %d gave way once, longest wait %d ms\n", kProcesses * kTransactions,
              refusals, longest);

  auto db = OpenDatabase(folder);
  EXPECT_EQ(Value("A"), kProcesses * kTransactions);
  EXPECT_EQ(Value("B"), kProcesses * kTransactions);
}

// A transaction killed while it waits for A's semaphore, holding B's: its place in A's queue
// and its waiting mark on B go with it, so that the next transaction over both tables takes
// them without a single wait once A's holder committed.
TEST(LockOrderTest, AKilledWaiterHoldsNoOneBack) {
  test::ScratchFolder scratch;
  const std::string folder = scratch.Path();
  ASSERT_NO_FATAL_FAILURE(MakeTables(folder));
  const auto update = [](const char* table) {
    Query(std::string("UPDATE ") + table + " SET V = V + 1 WHERE Id = 1")->ExecSQL();
  };
  test::ChildProcess holder([&](test::ChildProcess& parent) {
    auto db = OpenDatabase(folder);
    db->StartTransaction();
    update("A");
    parent.Send('h');
    parent.Receive();
    db->Commit();
    parent.Send('c');
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'h');
  test::ChildProcess waiter([&](test::ChildProcess& parent) {
    auto db = OpenDatabase(folder);
    db->StartTransaction();
    update("B");
    parent.Send('w');
    update("A");
    return 0;
  });
  ASSERT_EQ(waiter.Receive(), 'w');

  const OSHandle a = OSOpenFile(folder + "A.DAT", kModeReadShared, false);
  const OSHandle b = OSOpenFile(folder + "B.DAT", kModeReadShared, false);
  ASSERT_NE(a, kInvalidOSHandle);
  ASSERT_NE(b, kInvalidOSHandle);
  const auto queued = [&] { return !OSLockFree(a, kSemaphoreQueueOffset, kSemaphoreQueueOffset); };
  const auto marked = [&] { return !OSLockFree(b, kWaitingAgeOffset, kWaitingAgeOffset << 15); };
  for (int i = 0; i < 2000 && !(queued() && marked()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(queued() && marked()) << "the waiter never queued";
  waiter.Kill();
  waiter.Wait();
  EXPECT_FALSE(queued()) << "a killed waiter kept its place";
  EXPECT_FALSE(marked()) << "a killed waiter kept its mark";
  OSCloseFile(a);
  OSCloseFile(b);

  holder.Send('g');
  EXPECT_EQ(holder.Receive(), 'c');
  EXPECT_EQ(holder.Wait(), 0);
  test::ChildProcess next([&](test::ChildProcess& parent) {
    auto db = OpenDatabase(folder);
    int waits = 0;
    SetLockWaitHook([&waits](std::chrono::milliseconds) { ++waits; });
    db->StartTransaction();
    update("B");
    update("A");
    db->Commit();
    parent.SendCode(static_cast<std::uint16_t>(waits));
    parent.SendCode(static_cast<std::uint16_t>(Value("A") * 100 + Value("B")));
    return 0;
  });
  EXPECT_EQ(next.ReceiveCode(), 0) << "lock waits";
  EXPECT_EQ(next.ReceiveCode(), 201) << "A 2 and B 1: the killed transaction left nothing";
  EXPECT_EQ(next.Wait(), 0);
}

}  // namespace
}  // namespace engine
