// The server's pool of engine sessions: a read leases the session its thread had last while that
// one is free, a thread new to the pool the lowest free one, and a read whose session is busy
// another free one (made when none is) instead of waiting; a write always has the first.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

TEST(EnginePool, AReadTakesTheSessionItsThreadHadLastWhileThatOneIsFree) {
  servertest::Folder folder(servertest::TempBase());
  engine::TQUENTOSession session;
  session.SetSessionName("PoolTest");
  engine::TQUENTODatabase database(&session);
  database.SetDatabaseName("PoolTestDb");
  database.SetDirectory(folder.Path());
  database.Open();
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
  database.Close();
}

}  // namespace
