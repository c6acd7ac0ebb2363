// The client's pool of connections to one server: at most a fixed number (5 by default), each
// logged on with the credentials the session logged on with.
//
// Logon opens the first connection and remembers the user and password when the server accepts
// them. A call takes an idle connection (one idle longer than the cache age, or found closed by
// the server, is dropped first), else opens a new one and logs it on with the remembered
// credentials, else waits until another call gives one back. A connection whose link failed is
// dropped, never reused, and the failed request is not sent again. Safe to use from several
// threads; each call holds its connection for the whole request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/ClientConnection.h"

namespace platform {

class ClientConnectionPool {
 public:
  ClientConnectionPool(ClientSettings settings, std::size_t maxConnections = 5,
                       std::chrono::seconds maxIdleAge = std::chrono::seconds(600));
  ClientConnectionPool(const ClientConnectionPool&) = delete;
  ClientConnectionPool& operator=(const ClientConnectionPool&) = delete;

  // Logs on with `user` and `password` on a new connection; on success the credentials are kept
  // for every connection the pool opens later, and the connections logged on as someone else
  // are closed. Throws ELogonRefused (credentials not kept) or ELinkError.
  LogonReply Logon(const std::string& user, const std::string& password);

  // Runs a request on a pooled connection; see ClientConnection::Call. Throws EDatabaseError
  // before any logon, and ELogonRefused when a new connection's logon is refused.
  ClientResult Call(const Request& request, RowSink* sink = nullptr);

  // Connections open now, idle or in use.
  std::size_t OpenConnections() const;
  // Closes the idle connections.
  void CloseIdle();

 private:
  struct Idle {
    std::unique_ptr<ClientConnection> Connection;
    std::chrono::steady_clock::time_point Since;
    std::uint64_t Generation;
  };

  std::unique_ptr<ClientConnection> Acquire(std::uint64_t& generation);
  void Release(std::unique_ptr<ClientConnection> connection, std::uint64_t generation);

  const ClientSettings settings_;
  const std::size_t maxConnections_;
  const std::chrono::seconds maxIdleAge_;

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable released_;
  std::vector<Idle> idle_;
  std::size_t open_ = 0;
  std::optional<std::pair<std::string, std::string>> credentials_;
  std::uint64_t generation_ = 0;  // raised by each accepted logon
};

}  // namespace platform
