// The pooled engine connections (see EnginePool.h).
#include "server/EnginePool.h"

#include <algorithm>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"

namespace server {

namespace {

// After a write, reads keep coming in beside waiting writes for this many times as long as the
// write held the pool, and at least this long: reads and writes that both keep coming share the
// engine's time about 3 to 1, and a write is held back by no more than that.
constexpr int kReadsTurnShare = 3;
constexpr std::chrono::steady_clock::duration kReadsTurnLeast = std::chrono::milliseconds(1);

}  // namespace

struct EnginePool::Slot {
  // The first slot: the borrowed database.
  explicit Slot(engine::TQUENTODatabase& database) : Database(&database) {}
  // A further slot: a session and a database of its own.
  Slot(std::unique_ptr<engine::TQUENTOSession> session,
       std::unique_ptr<engine::TQUENTODatabase> database)
      : OwnSession(std::move(session)),
        OwnDatabase(std::move(database)),
        Database(OwnDatabase.get()) {}
  ~Slot() {
    Statements.Clear();
    OwnDatabase.reset();
  }

  std::unique_ptr<engine::TQUENTOSession> OwnSession;
  std::unique_ptr<engine::TQUENTODatabase> OwnDatabase;
  engine::TQUENTODatabase* Database;
  StatementCache Statements;
  bool Busy = false;
  std::size_t Generation = 0;  // the pool's reconnect it follows
};

EnginePool::EnginePool(engine::TQUENTODatabase& database)
    : database_(database), connected_(database.Connected()), directory_(database.Directory()) {
  slots_.push_back(std::make_unique<Slot>(database));
}

EnginePool::~EnginePool() {
  slots_.clear();
}

void EnginePool::SetSessions(std::size_t count,
                             std::function<void(engine::TQUENTOSession&)> configure) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxSessions_ = count == 0 ? 1 : count;
  configure_ = std::move(configure);
}

namespace {

// The session a thread's last read of a pool leased (its index), to lease it again when free.
struct LastRead {
  const void* Pool = nullptr;
  std::size_t Slot = 0;
};
thread_local LastRead lastRead;

}  // namespace

EnginePool::Slot* EnginePool::Acquire(Access access) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (access != Access::Read) {
    BeginExclusive(lock, access == Access::Restructure);
    slots_[0]->Busy = true;
    ++leased_;
    return slots_[0].get();
  }
  // A read arriving while a write holds the pool, or waits for it once the reads' turn is over,
  // waits for the end of that write only: it is then let in with every read that waited,
  // before the next write.
  const bool readsTurn = std::chrono::steady_clock::now() < readsTurnEnd_;
  if (exclusive_ || (writersWaiting_ > 0 && !readsTurn)) {
    const std::size_t phase = readPhase_;
    ++readersWaiting_;
    readTurn_.wait(lock, [&] { return readPhase_ != phase; });
  } else {
    ++admittedReaders_;
  }
  // Let in: no write begins until this read has its session and has ended.
  struct Admission {
    EnginePool& pool;
    bool held = true;
    void Take() {
      held = false;
      --pool.admittedReaders_;
      ++pool.leased_;
      ++pool.readsThisTurn_;
      const std::thread::id reader = std::this_thread::get_id();
      if (pool.turnReaders_ == 0) {
        pool.turnReader_ = reader;
        pool.turnReaders_ = 1;
      } else if (pool.turnReaders_ == 1 && pool.turnReader_ != reader) {
        pool.turnReaders_ = 2;
      }
    }
    ~Admission() {
      if (!held) return;
      --pool.admittedReaders_;
      pool.WakeWriters();
    }
  } admission{*this};
  for (;;) {
    const std::size_t usable = connected_ ? maxSessions_ : 1;
    const auto take = [&](std::size_t i) {
      slots_[i]->Busy = true;
      admission.Take();
      lastRead = {this, i};
      return slots_[i].get();
    };
    if (lastRead.Pool == this && lastRead.Slot < slots_.size() && lastRead.Slot < usable &&
        !slots_[lastRead.Slot]->Busy) {
      return take(lastRead.Slot);
    }
    for (std::size_t i = 0; i < slots_.size() && i < usable; ++i) {
      if (!slots_[i]->Busy) return take(i);
    }
    if (slots_.size() < usable) break;
    ++slotWaiters_;
    freeSlot_.wait(lock);
    --slotWaiters_;
  }
  // Every session is busy and another may be made: made here, it is this lease's.
  auto session = std::make_unique<engine::TQUENTOSession>();
  session->SetSessionName(database_.Session().SessionName() + "." + std::to_string(slots_.size()));
  const engine::TQUENTOSession& first = database_.Session();
  session->SetForceBufferFlush(first.ForceBufferFlush());
  session->SetLockRetryCount(first.LockRetryCount());
  session->SetLockWaitTime(first.LockWaitTime());
  session->SetLockProtocol(first.LockProtocol());
  session->SetPrivateDir(first.PrivateDir());
  session->SetProgressSteps(first.ProgressSteps());
  session->SetStrictChangeDetection(first.StrictChangeDetection());
  session->OnPassword = first.OnPassword;
  if (configure_) configure_(*session);
  auto database = std::make_unique<engine::TQUENTODatabase>(session.get());
  database->SetDatabaseName(database_.DatabaseName());
  slots_.push_back(std::make_unique<Slot>(std::move(session), std::move(database)));
  Slot& slot = *slots_.back();
  slot.Busy = true;
  slot.Generation = generation_ - 1;  // not yet connected: Follow opens the folder
  admission.Take();
  lastRead = {this, slots_.size() - 1};
  return &slot;
}

void EnginePool::Release(Access access, Slot& slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  slot.Busy = false;
  --leased_;
  if (slotWaiters_ > 0) freeSlot_.notify_one();
  if (access != Access::Read) {
    EndExclusiveLocked();
  } else {
    WakeWriters();
  }
}

void EnginePool::WakeWriters() {
  // Only the last read out can let a write in: the others would wake the writes for nothing.
  if (writersWaiting_ > 0 && leased_ == 0 && admittedReaders_ == 0) writeTurn_.notify_all();
}

void EnginePool::Follow(Slot& slot) {
  std::string directory;
  bool durable = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot.Generation == generation_) return;
    directory = directory_;
    durable = durableCommits_;
  }
  slot.Database->Session().SetForceBufferFlush(durable);
  slot.Statements.Clear();
  if (slot.Database->Connected()) slot.Database->Close();
  slot.Database->SetDirectory(directory);
  slot.Database->Open();
  std::lock_guard<std::mutex> lock(mutex_);
  slot.Generation = generation_;
}

void EnginePool::BeginExclusive(std::unique_lock<std::mutex>& lock, bool restructure) {
  ++writersWaiting_;
  const std::size_t ticket = nextWriter_++;
  for (;;) {
    // The reads' turn holds a write back only while reads come: without them it has ended.
    // A client's requests come one after another: its own reads hold its write back for
    // nothing, as no read of it can come while it waits.
    const bool othersRead =
        readsThisTurn_ > 0 && (turnReaders_ > 1 || turnReader_ != std::this_thread::get_id());
    const bool readsTurn = othersRead && std::chrono::steady_clock::now() < readsTurnEnd_;
    const bool first = ticket == servingWriter_ && !exclusive_;
    if (first && !readsTurn && leased_ == 0 && admittedReaders_ == 0) break;
    if (first && readsTurn) {
      writeTurn_.wait_until(lock, readsTurnEnd_);
    } else {
      writeTurn_.wait(lock);
    }
  }
  --writersWaiting_;
  ++servingWriter_;
  exclusive_ = true;
  exclusiveSince_ = std::chrono::steady_clock::now();
  // No session is leased: none keeps a table open that the coming statements may change.
  if (restructure) ClearStatements();
}

void EnginePool::EndExclusive() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndExclusiveLocked();
}

void EnginePool::EndExclusiveLocked() {
  exclusive_ = false;
  const auto now = std::chrono::steady_clock::now();
  readsTurnEnd_ = now + std::max<std::chrono::steady_clock::duration>(
                            kReadsTurnShare * (now - exclusiveSince_), kReadsTurnLeast);
  admittedReaders_ += readersWaiting_;
  readersWaiting_ = 0;
  readsThisTurn_ = 0;
  turnReaders_ = 0;
  ++readPhase_;
  readTurn_.notify_all();
  writeTurn_.notify_all();
}

void EnginePool::ClearStatements() {
  for (auto& slot : slots_) slot->Statements.Clear();
}

EnginePool::Lease::Lease(EnginePool& pool, Access access)
    : pool_(pool), access_(access), slot_(pool.Acquire(access)) {
  if (!slot_->OwnSession) return;  // the borrowed database is the pool's own
  try {
    pool_.Follow(*slot_);
  } catch (...) {
    pool_.Release(access_, *slot_);
    throw;
  }
}

EnginePool::Lease::~Lease() {
  engine::TQUENTODatabase& database = Database();
  try {
    if (database.InTransaction()) database.Rollback();
  } catch (const std::exception&) {
    // The request's own outcome has gone to the client; a rollback that fails leaves the
    // directory to the engine's own recovery when it is next opened.
  }
  pool_.Release(access_, *slot_);
}

engine::TQUENTODatabase& EnginePool::Lease::Database() const {
  return *slot_->Database;
}

StatementCache& EnginePool::Lease::Statements() const {
  return slot_->Statements;
}

void EnginePool::Reconnect(const std::string& directory, bool durableCommits) {
  std::unique_lock<std::mutex> lock(mutex_);
  BeginExclusive(lock);
  lock.unlock();
  struct End {
    EnginePool& pool;
    ~End() { pool.EndExclusive(); }
  } end{*this};
  bool connected = false;
  try {
    database_.Session().SetActive(true);
    database_.Session().SetForceBufferFlush(durableCommits);
    database_.Close();
    database_.SetDirectory(directory);
    database_.Open();
    connected = true;
  } catch (...) {
    std::lock_guard<std::mutex> relock(mutex_);
    connected_ = false;
    ++generation_;
    throw;
  }
  std::lock_guard<std::mutex> relock(mutex_);
  connected_ = connected;
  directory_ = directory;
  durableCommits_ = durableCommits;
  ++generation_;
}

bool EnginePool::Connected() {
  std::unique_lock<std::mutex> lock(mutex_);
  BeginExclusive(lock, false);
  const bool connected = database_.Connected();
  EndExclusiveLocked();
  return connected;
}

}  // namespace server
