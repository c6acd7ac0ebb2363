// The pooled engine connections of the server: the engine database (with its session) through
// which the query services reach one folder's tables, and further sessions of their own on the
// same folder, so that requests that only read run side by side.
//
// A request holds a lease from its first engine call to its reply's end, so the transaction of
// one request never mixes with another's. A lease to read takes the session its thread leased
// last when that one is free (it has that connection's statements prepared, and its engine
// state is still in the caches of the core the thread runs on: a session passed from thread to
// thread makes every hold of the engine's call section longer), else the lowest free session
// (whose prepared statements are the warmest). A lease to write waits until no other lease is
// held, keeps out every new one meanwhile, and always takes the first database: writes and
// statements that change tables run one at a time (no transaction waits out another session's
// locks). A statement that may change a table's structure never finds the table held open by a
// statement another session keeps prepared (every session's statement cache is emptied first);
// one that changes rows only leaves them prepared (they hold their tables open shared, as the
// rows' writer does). Reconnecting to another folder waits in the same way: requests in flight
// finish first, and every request after it reads the new folder.
// When a lease ends with a transaction still open, it is rolled back.
//
// Reads and writes take turns, so neither starves: writes go one after another in the order
// they came; a write's end opens the reads' turn, which lasts three times as long as that
// write held the pool (at least 1 ms): every read that waited goes in, and reads that come
// meanwhile go in too, though writes wait. A read that comes while a write holds the pool, or
// waits for it after the reads' turn, waits for the end of that one write. The next write waits
// for the reads' turn to end (at once when no read came in it, or when every read in it came on
// the write's own thread: one connection's requests come one at a time, so its own reads are no
// stream to share with) and for the reads let in to end.
// Under a steady stream of both, reads have about three quarters of the engine's time and writes
// one quarter; either alone has all of it.
//
// The further sessions are made when a read finds every session busy, up to the number allowed
// (SetSessions), only while the pool's database is connected; each copies the first session's
// settings, gets what the configure callback adds (the table passwords) and opens the folder the
// first database has open. They follow a reconnect when next leased.
//
// Lock order: the pool's lock before the process-wide call section of the engine components;
// the pool's lock is never held across a statement.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/EngineStatements.h"

namespace engine {
class TQUENTODatabase;
class TQUENTOSession;
}  // namespace engine

namespace server {

class EnginePool {
  struct Slot;  // one session of the pool, its database and its prepared statements

 public:
  // Read: a statement that only reads, beside other reads. Write: statements that change rows
  // only (INSERT, UPDATE, DELETE), one at a time with nothing beside; the other sessions keep
  // their prepared statements. Restructure: anything else (statements that may make, change or
  // drop a table), as a write, after every session's prepared statements are emptied.
  enum class Access { Read, Write, Restructure };

  // Borrows the database (and through it its session); both outlive the pool. The database's
  // connection and folder as they are now are what further sessions open.
  explicit EnginePool(engine::TQUENTODatabase& database);
  // Frees the further sessions and every prepared statement (before the borrowed database goes).
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Lets up to `count` reading requests run at once (1, the default, serves one request at a
  // time). `configure` is called on each further session before it starts (after the first
  // session's settings are copied), to add the table passwords. Before the first lease.
  void SetSessions(std::size_t count, std::function<void(engine::TQUENTOSession&)> configure);

  // Holds one session of the pool for one request; rolls back a transaction left open when it
  // ends.
  class Lease {
   public:
    explicit Lease(EnginePool& pool, Access access = Access::Restructure);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    engine::TQUENTODatabase& Database() const;
    // The prepared statements of the leased session.
    StatementCache& Statements() const;

   private:
    EnginePool& pool_;
    Access access_;
    // Taken under the pool's lock: the slot itself stays put while other leases add slots.
    Slot* slot_;
  };

  // Waits for the requests in flight, then disconnects the database, points it at `directory`
  // and connects it again (the engine's error passes on, leaving it disconnected). Its session
  // flushes every commit (ForceBufferFlush) when `durableCommits` is set, and every further
  // session follows it with the folder.
  void Reconnect(const std::string& directory, bool durableCommits);
  // Whether the database is connected now (waits for the requests in flight).
  bool Connected();

 private:
  Slot* Acquire(Access access);
  void Release(Access access, Slot& slot);
  // Brings a further session to the folder of the pool (called by its lease, outside the lock).
  void Follow(Slot& slot);
  // Waits for its turn and until nothing is leased, and keeps new leases out; EndExclusive
  // lets them in again, the reads that waited first. With `restructure`, every session's
  // prepared statements are emptied.
  void BeginExclusive(std::unique_lock<std::mutex>& lock, bool restructure = true);
  void EndExclusive();
  void EndExclusiveLocked();
  // Wakes the writes when nothing is leased or let in any more (under the lock).
  void WakeWriters();
  void ClearStatements();

  engine::TQUENTODatabase& database_;
  std::vector<std::unique_ptr<Slot>> slots_;  // slot 0 is the borrowed database
  std::size_t maxSessions_ = 1;
  std::function<void(engine::TQUENTOSession&)> configure_;

  std::mutex mutex_;                  // guards the members below and the slots' Busy and Generation
  std::condition_variable readTurn_;  // reads waiting for the end of a write
  std::condition_variable freeSlot_;  // reads let in, waiting for a free session
  std::condition_variable writeTurn_;  // writes waiting for their turn
  std::size_t slotWaiters_ = 0;
  std::size_t leased_ = 0;
  bool exclusive_ = false;
  std::size_t writersWaiting_ = 0;
  std::size_t nextWriter_ = 0;       // the ticket the next write to come takes
  std::size_t servingWriter_ = 0;    // the ticket whose turn it is
  std::size_t readersWaiting_ = 0;   // reads waiting for the write ahead of them to end
  std::size_t admittedReaders_ = 0;  // reads let in that have no session yet
  std::size_t readPhase_ = 0;        // counts the ends of writes
  std::chrono::steady_clock::time_point exclusiveSince_;  // when the last write began
  std::size_t readsThisTurn_ = 0;  // reads that went in since the last write ended
  // The threads (connections) those reads came on: 0, 1 (turnReader_) or 2 for more than one.
  int turnReaders_ = 0;
  std::thread::id turnReader_;
  // Until then reads go in beside waiting writes.
  std::chrono::steady_clock::time_point readsTurnEnd_;
  bool connected_ = false;
  std::string directory_;
  bool durableCommits_ = false;
  std::size_t generation_ = 0;  // counts reconnects
};

}  // namespace server
