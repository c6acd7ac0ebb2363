// The client's connection pool (see ClientConnectionPool.h).
#include "platform/net/ClientConnectionPool.h"

#include <utility>

#include "platform/net/NetError.h"

namespace platform {

// Lends logged-on connections to requests from several threads and keeps open_ within
// maxConnections_. A slot is counted in open_ under the mutex before a connection is built, so the
// slow connecting and logging on run unlocked, and a failure there gives the slot back. Call goes
// through Acquire and Release, while Logon makes its own connection and hands it in through
// Release. The generation taken with the credentials decides whether a returned connection may be
// reused. A maximum of 0 becomes 1, since with 0 a logon would wait forever.
ClientConnectionPool::ClientConnectionPool(ClientSettings settings, std::size_t maxConnections,
                                           std::chrono::seconds maxIdleAge)
    : settings_(std::move(settings)),
      maxConnections_(maxConnections == 0 ? 1 : maxConnections),
      maxIdleAge_(maxIdleAge) {}

LogonReply ClientConnectionPool::Logon(const std::string& user, const std::string& password) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return open_ < maxConnections_ || !idle_.empty(); });
    // At the limit the wait guarantees an idle entry. The front one, idle longest, is closed so
    // that its slot can be taken: with a limit of 5 and 5 open, open_ goes to 4 and back to 5.
    if (open_ >= maxConnections_) {
      idle_.erase(idle_.begin());
      --open_;
    }
    ++open_;
  }
  std::unique_ptr<ClientConnection> connection;
  LogonReply reply;
  try {
    connection = std::make_unique<ClientConnection>(settings_);
    reply = connection->Logon(user, password);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_;
    released_.notify_one();
    throw;
  }
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    credentials_ = {user, password};
    // A connection lent out before this point carries an older number, so Release drops it when
    // its request ends.
    generation = ++generation_;
    // Connections logged on as before are not to serve the new user.
    open_ -= idle_.size();
    idle_.clear();
  }
  Release(std::move(connection), generation);
  return reply;
}

std::unique_ptr<ClientConnection> ClientConnectionPool::Acquire(std::uint64_t& generation) {
  std::pair<std::string, std::string> credentials;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!credentials_) throw EDatabaseError("No se ha iniciado sesión en el servidor.");
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      while (!idle_.empty()) {
        Idle entry = std::move(idle_.back());
        idle_.pop_back();
        // Entries are tried newest first. One that fails a test is closed as `entry` goes out of
        // scope, and its slot is given up below.
        if (entry.Generation == generation_ && now - entry.Since <= maxIdleAge_ &&
            entry.Connection->StillOpen()) {
          generation = entry.Generation;
          return std::move(entry.Connection);
        }
        --open_;
      }
      if (open_ < maxConnections_) break;
      released_.wait(lock);
    }
    ++open_;
    credentials = *credentials_;
    generation = generation_;
  }
  try {
    auto connection = std::make_unique<ClientConnection>(settings_);
    connection->Logon(credentials.first, credentials.second);
    return connection;
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_;
    released_.notify_one();
    throw;
  }
}

void ClientConnectionPool::Release(std::unique_ptr<ClientConnection> connection,
                                   std::uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connection->Broken() || generation != generation_) {
    --open_;
  } else {
    idle_.push_back({std::move(connection), std::chrono::steady_clock::now(), generation});
  }
  released_.notify_one();
}

ClientResult ClientConnectionPool::Call(const Request& request, RowSink* sink) {
  std::uint64_t generation = 0;
  std::unique_ptr<ClientConnection> connection = Acquire(generation);
  try {
    ClientResult result = connection->Call(request, sink);
    Release(std::move(connection), generation);
    return result;
  } catch (...) {
    Release(std::move(connection), generation);
    throw;
  }
}

std::size_t ClientConnectionPool::OpenConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

void ClientConnectionPool::CloseIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ -= idle_.size();
  idle_.clear();
  released_.notify_all();
}

}  // namespace platform
