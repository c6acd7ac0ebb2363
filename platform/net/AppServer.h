// The application server: the TCP listener, one worker thread per connection, the query services
// registered by name, and the logon every connection passes before it may run anything.
//
// Each connection is served on its own thread, one request at a time: the connection logs on
// (user and password checked against the security template), then sends requests, each naming a
// service (compared without regard to case) and its version. For every request the server makes
// a new instance of the service, lets it serve the request, calls the request hook and ends the
// reply with the outcome (the exception's code and exact text on failure).
// A connection is closed, and only that connection, when its bytes break the wire format (a
// malformed, oversized or truncated frame or message), when it stalls inside a request longer
// than the message time-out, when its logon is refused, and after
// answering a request for an unknown service, of a wrong version or sent before the logon.
//
// Before its logon a connection is a stranger, and what it may cost the server is bounded: it
// may send only a logon request of at most MaxLogonRequest bytes (any other kind is refused as
// soon as the kind is read, its body unread, and the connection closed); it must have logged on
// within LogonTimeout of its arrival; and strangers hold at most MaxPendingLogons of the
// MaxConnections slots. A stranger arriving when they are all held, or when every slot is
// held, takes the place of the oldest stranger (that one is closed): peers that connect and
// wait cannot keep a user from logging on, nor take a logged-on user's slot.
// Nothing is written to a connection while a request is still arriving: the reply of a resolve
// is held back until its change log has been read whole, so neither side blocks the other.
//
// A password that passed the full check is remembered in memory (LogonCache.h): the same user
// logging on again with the same password, while the template keeps the same hash, passes
// without the hash's cost for 15 minutes after that check; any other password takes the full
// check as always.
//
// Lock order: the server's connection list lock and its logon lock are never held while a
// request is served or a password checked, nor one while taking the other; the logon cache's
// lock is held only inside its own calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/QueryService.h"
#include "platform/net/WireLimits.h"
#include "platform/security/TemplateStore.h"

namespace platform {

struct ServerSettings {
  std::string Address = "127.0.0.1";
  std::uint16_t Port = 0;  // 0: an ephemeral port, read back with AppServer::Port
  WireLimits Limits;
  // Connections open at once. One arriving beyond them takes the slot of the oldest connection
  // not yet logged on, or is closed when every slot is logged on.
  std::size_t MaxConnections = 256;
  // Slots that connections not yet logged on may hold (at least 1).
  std::size_t MaxPendingLogons = 32;
  // The bytes of a logon request (its frames' payload); the only request read before a logon.
  std::uint32_t MaxLogonRequest = 4096;
  // How long after its arrival a connection may take to log on before it is closed.
  std::chrono::milliseconds LogonTimeout{10000};
  // How long a connection may send nothing in the middle of a request before it is closed (its
  // thread, and whatever the request holds, are not kept by a peer that stalls). Between requests
  // a connection may stay idle as long as the client keeps it.
  std::chrono::milliseconds MessageTimeout{120000};
  // Logons checked at once; the others wait their turn. Each check of a password hash takes
  // 64 MiB for a moment, so connections that only log on cannot exhaust the server's memory.
  std::size_t MaxConcurrentLogons = 4;
  // For the program that serves engine databases (the server itself does not read it): a commit
  // acknowledged to a client is on the disk, each session flushing every commit (its table
  // journals synced before anything is written in place, the commit point synced), so that a
  // power cut loses none. False: commits are whole across a kill of the server but reach the
  // disk when the operating system writes them, so that a power cut may lose the last ones or
  // leave a table half written; they cost less.
  bool DurableCommits = true;
};

// What the request hook learns of each request served.
struct ServedRequest {
  std::string Service;  // empty for a logon
  RequestKind Kind = RequestKind::Rows;
  bool Failed = false;  // the reply ended in failure, or the logon was refused
};

class AppServer {
 public:
  // Borrows `templates`, which must outlive the server and take reads from several threads.
  AppServer(ServerSettings settings, TemplateStore& templates);
  // Stops the server.
  ~AppServer();
  AppServer(const AppServer&) = delete;
  AppServer& operator=(const AppServer&) = delete;

  // Registers a service under `name` for requests of `version`. Before Start.
  void RegisterService(const std::string& name, const std::string& version, ServiceFactory factory);
  // Called on the worker thread for each request served, as its reply is about to end (so a
  // client that has its answer finds the request counted); must be safe to call from several
  // threads at once. Before Start.
  void SetRequestHook(std::function<void(const ServedRequest&)> hook);

  // Binds the address and port and starts accepting. Throws EListenError when the address is not
  // one or cannot be bound.
  void Start();
  // The port listened on (the ephemeral one chosen when the settings asked for 0).
  std::uint16_t Port() const;
  // Stops accepting, closes every connection and waits for their threads (a request being
  // served runs to its end first). The server cannot be started again.
  void Stop();
  // Connections open now (one closed to make room no longer counts, though its thread may
  // still be ending).
  std::size_t OpenConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
