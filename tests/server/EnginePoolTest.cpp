// The server's pool of engine sessions: a read leases the session its thread had last while that
// one is free, a thread new to the pool the lowest free one, and a read whose session is busy
// another free one (made when none is) instead of waiting; a write always has the first. Reads
// and writes take turns: a read waits for the one write ahead of it, not for every write queued.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "server/EnginePool.h"
#include "server/ServerTestSupport.h"

namespace {

using Access = server::EnginePool::Access;

// A thread of its own that takes and gives back a lease of a pool when told, one step at a time,
// so that the pool sees the same thread at every step.
class LeaseThread {
 public:
  explicit LeaseThread(server::EnginePool& pool) : pool_(pool), thread_([this] { Loop(); }) {}
  ~LeaseThread() {
    Do(nullptr);
    thread_.join();
  }
  LeaseThread(const LeaseThread&) = delete;
  LeaseThread& operator=(const LeaseThread&) = delete;

  // Takes a lease on the thread and keeps it; the database leased.
  engine::TQUENTODatabase* Take(Access access = Access::Read) {
    engine::TQUENTODatabase* database = nullptr;
    Do([&] {
      lease_.emplace(pool_, access);
      database = &lease_->Database();
    });
    return database;
  }
  // Gives the lease back, on the thread.
  void Give() {
    Do([&] { lease_.reset(); });
  }

 private:
  // Runs `step` on the thread and waits for it; null ends the thread.
  void Do(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = std::move(step);
    stop_ = !step_;
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
  }
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_; });
      if (stop_) {
        lease_.reset();
        pending_ = false;
        changed_.notify_all();
        return;
      }
      step_();
      pending_ = false;
      changed_.notify_all();
    }
  }

  server::EnginePool& pool_;
  std::optional<server::EnginePool::Lease> lease_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> step_;
  bool pending_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// A database open on a folder of its own through a session of its own, for a pool to borrow
// (the pool goes first).
struct OpenDatabase {
  explicit OpenDatabase(const std::string& name) {
    Session.SetSessionName(name);
    Database.SetDatabaseName(name + "Db");
    Database.SetDirectory(Folder.Path());
    Database.Open();
  }
  ~OpenDatabase() { Database.Close(); }
  servertest::Folder Folder{servertest::TempBase()};
  engine::TQUENTOSession Session;
  engine::TQUENTODatabase Database{&Session};
};

TEST(EnginePool, AReadTakesTheSessionItsThreadHadLastWhileThatOneIsFree) {
  OpenDatabase opened("PoolTest");
  engine::TQUENTODatabase& database = opened.Database;
  {
    server::EnginePool pool(database);
    pool.SetSessions(3, {});
    LeaseThread a(pool), b(pool), c(pool);

    // New to the pool: the lowest free session each, the second made as the first is busy.
    EXPECT_EQ(a.Take(), &database);
    engine::TQUENTODatabase* second = b.Take();
    EXPECT_NE(second, &database);
    b.Give();
    a.Give();

    // Every session free: each thread takes its own again, not the lowest.
    EXPECT_EQ(b.Take(), second);
    EXPECT_EQ(a.Take(), &database);
    b.Give();
    a.Give();

    // A thread new to the pool starts at the lowest free session, and becomes its holder: b, whose
    // session c took, reads on another free one (made now) rather than waiting for its own.
    EXPECT_EQ(a.Take(), &database);
    EXPECT_EQ(c.Take(), second);
    engine::TQUENTODatabase* third = b.Take();
    EXPECT_NE(third, &database);
    EXPECT_NE(third, second);
    b.Give();
    c.Give();
    a.Give();
    EXPECT_EQ(c.Take(), second);
    EXPECT_EQ(b.Take(), third);
    b.Give();
    c.Give();

    // A write has the first database, whatever session its thread read on last; the thread's
    // next read still takes the session it read on.
    EXPECT_EQ(b.Take(Access::Write), &database);
    b.Give();
    EXPECT_EQ(b.Take(), third);
    b.Give();
  }
}

// Takes a lease on a thread of its own as soon as it is made, notes when it holds it, and gives
// it back when told.
class Leaser {
 public:
  Leaser(server::EnginePool& pool, Access access, std::string name, std::vector<std::string>& log,
         std::mutex& logMutex)
      : thread_([&pool, access, name, &log, &logMutex, this] {
          server::EnginePool::Lease lease(pool, access);
          {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(name);
          }
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [this] { return give_; });
        }) {
    // Long enough for the thread to be waiting in the pool when the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ~Leaser() { Give(); }
  void Give() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      give_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool give_ = false;
  std::thread thread_;
};

TEST(EnginePool, ReadsAndWritesTakeTurns) {
  OpenDatabase opened("PoolTurns");
  engine::TQUENTODatabase& database = opened.Database;
  {
    server::EnginePool pool(database);
    pool.SetSessions(4, {});
    std::vector<std::string> log;
    std::mutex logMutex;
    using Log = std::vector<std::string>;
    // Who holds or has held a lease, once the threads had time to move.
    const auto held = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      std::lock_guard<std::mutex> lock(logMutex);
      return log;
    };
    const auto lease = [&](Access access, const char* name) {
      return std::make_unique<Leaser>(pool, access, name, log, logMutex);
    };
    auto r1 = lease(Access::Read, "r1");
    // Behind the read: a write; behind it a read, a second write and another read.
    auto w1 = lease(Access::Write, "w1");
    auto r2 = lease(Access::Read, "r2");
    auto w2 = lease(Access::Write, "w2");
    auto r3 = lease(Access::Read, "r3");
    EXPECT_EQ(held(), (Log{"r1"}));
    // The first write waited for the read in, and nobody passed it.
    r1->Give();
    EXPECT_EQ(held(), (Log{"r1", "w1"}));
    // Its end lets in both reads that came while writes waited, before the second write.
    w1->Give();
    Log now = held();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(Log(now.begin() + 2, now.end()),
              (now[2] == "r2" ? Log{"r2", "r3"} : Log{"r3", "r2"}));
    // The reads' turn (three times as long as the write held the pool): a read that comes in it
    // goes in too, though a write waits.
    auto r4 = lease(Access::Read, "r4");
    EXPECT_EQ(held().back(), "r4");
    r2->Give();
    r3->Give();
    r4->Give();
    // The second write goes in once the turn is over and the reads have ended; a read that
    // comes meanwhile waits for it.
    for (int i = 0; i < 50 && held().back() != "w2"; ++i) {
    }
    EXPECT_EQ(held().back(), "w2");
    auto r5 = lease(Access::Read, "r5");
    EXPECT_EQ(held().back(), "w2");
    w2->Give();
    EXPECT_EQ(held().back(), "r5");
  }
}

// One connection's requests come one after another: its own reads in a reads' turn do not hold
// its next write back until the turn ends; another connection's read in the turn does.
TEST(EnginePool, AThreadsOwnReadsDoNotHoldItsWriteBack) {
  OpenDatabase opened("PoolOwnReads");
  {
    server::EnginePool pool(opened.Database);
    pool.SetSessions(2, {});
    LeaseThread a(pool), b(pool);
    using Clock = std::chrono::steady_clock;
    // A write that holds the pool 400 ms opens a reads' turn of 1.2 s.
    const auto writeLong = [&a] {
      a.Take(Access::Write);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      a.Give();
    };
    const auto readThenWrite = [&](LeaseThread& reader) {
      reader.Take();
      reader.Give();
      const auto start = Clock::now();
      a.Take(Access::Write);
      a.Give();
      return Clock::now() - start;
    };
    writeLong();
    EXPECT_LT(readThenWrite(a), std::chrono::milliseconds(600));
    writeLong();
    EXPECT_GE(readThenWrite(b), std::chrono::milliseconds(600));
  }
}

}  // namespace
