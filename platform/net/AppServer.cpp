// The application server (see AppServer.h).
#include "platform/net/AppServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "platform/net/NetError.h"
#include "platform/net/SocketChannel.h"

namespace platform {

namespace {

using asio::ip::tcp;

struct Registered {
  std::string Name;
  std::string Version;
  ServiceFactory Factory;
};

struct Connection {
  explicit Connection(tcp::socket socket)
      : Socket(std::move(socket)), Arrived(std::chrono::steady_clock::now()) {}
  tcp::socket Socket;
  std::chrono::steady_clock::time_point Arrived;
  std::thread Thread;
  std::atomic<bool> Done{false};
  std::atomic<bool> LoggedOn{false};
  bool Evicted = false;  // closed to make room; under the server's lock
};

LogonReply ToReply(const LogonResult& r) {
  LogonReply reply;
  reply.Outcome = r.Outcome;
  reply.Accepted = r.Accepted;
  reply.Administrator = r.Administrator;
  reply.WholeTemplate = MayAccessWholeTemplate(r);
  reply.UserName = r.UserName;
  reply.Rights = r.Rights;
  return reply;
}

// The payload of a reply's frames: small enough that a long result reaches the client while
// the server still reads it, so the client decodes rows as the engine reads the next ones.
constexpr std::uint32_t kReplyFramePayload = 32 * 1024;

// Holds back the frames of a reply until the request has been read whole, then writes them in
// order, and every later frame at once.
class ReplySink {
 public:
  ReplySink(ByteChannel& channel, const RequestReader& request)
      : channel_(channel), request_(request) {}

  void operator()(std::string_view header, std::string_view payload) {
    if (!request_.Consumed()) {
      held_.emplace_back(header);
      held_.back().append(payload);
      return;
    }
    for (const std::string& frame : held_) channel_.Write(frame, {});
    held_.clear();
    channel_.Write(header, payload);
  }

 private:
  ByteChannel& channel_;
  const RequestReader& request_;
  std::vector<std::string> held_;
};

}  // namespace

struct AppServer::Impl {
  Impl(ServerSettings settings, TemplateStore& templates)
      : Settings(std::move(settings)), Templates(templates) {}

  void Accept();
  void Reap();
  // Takes a new connection in, or closes it; makes room first (under Mutex).
  void Admit(tcp::socket socket);
  void Serve(Connection& connection);
  // Serves one request; false when the connection is to be closed after it.
  bool ServeRequest(MessageReader& in, ByteChannel& channel, std::string& frame, LogonResult& logon,
                    std::atomic<bool>& loggedOn);
  const Registered* Find(const std::string& name) const;
  void Notify(const ServedRequest& served) const {
    if (Hook) Hook(served);
  }
  void EndLogon() {
    std::lock_guard<std::mutex> lock(LogonMutex);
    --LogonsRunning;
    LogonTurn.notify_one();
  }

  ServerSettings Settings;
  TemplateStore& Templates;
  std::vector<Registered> Services;
  std::function<void(const ServedRequest&)> Hook;

  asio::io_context Io;
  // The connections' sockets belong to a context nobody runs: they are read and written
  // blocking on their own threads, and a socket of Io would wake the listener's thread at every
  // request that arrives, for nothing.
  asio::io_context ConnectionIo;
  std::unique_ptr<tcp::acceptor> Acceptor;
  std::unique_ptr<asio::steady_timer> RetryTimer;
  std::thread Listener;
  std::uint16_t BoundPort = 0;

  // The logons whose password passed the full check lately: the same credentials again (a
  // client's pool logging its connections on) skip the hash's cost.
  LogonCache VerifiedLogons;
  std::mutex LogonMutex;  // guards LogonsRunning
  std::condition_variable LogonTurn;
  std::size_t LogonsRunning = 0;

  mutable std::mutex Mutex;  // guards the members below
  std::list<std::unique_ptr<Connection>> Connections;
  bool Started = false;
  bool Stopping = false;
};

AppServer::AppServer(ServerSettings settings, TemplateStore& templates)
    : impl_(std::make_unique<Impl>(std::move(settings), templates)) {
  if (impl_->Settings.MaxConcurrentLogons == 0) impl_->Settings.MaxConcurrentLogons = 1;
}

AppServer::~AppServer() {
  Stop();
}

void AppServer::RegisterService(const std::string& name, const std::string& version,
                                ServiceFactory factory) {
  impl_->Services.push_back({name, version, std::move(factory)});
}

void AppServer::SetRequestHook(std::function<void(const ServedRequest&)> hook) {
  impl_->Hook = std::move(hook);
}

void AppServer::Start() {
  Impl& s = *impl_;
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(s.Settings.Address, ec);
  if (ec) {
    throw EListenError("La dirección \"" + s.Settings.Address + "\" no es válida.",
                       std::make_error_code(std::errc::invalid_argument));
  }
  auto acceptor = std::make_unique<tcp::acceptor>(s.Io);
  const tcp::endpoint endpoint(address, s.Settings.Port);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // The socket calls' codes are the system's errno values, whatever category asio gives them.
    const std::error_code reason(ec.value(), std::system_category());
    throw EListenError("No se puede atender en " + s.Settings.Address + ":" +
                           std::to_string(s.Settings.Port) + ": " + LinkCause(reason) + ".",
                       reason);
  }
  s.BoundPort = acceptor->local_endpoint().port();
  s.Acceptor = std::move(acceptor);
  s.RetryTimer = std::make_unique<asio::steady_timer>(s.Io);
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Started = true;
  }
  s.Accept();
  s.Listener = std::thread([&s] { s.Io.run(); });
}

std::uint16_t AppServer::Port() const {
  return impl_->BoundPort;
}

std::size_t AppServer::OpenConnections() const {
  std::lock_guard<std::mutex> lock(impl_->Mutex);
  std::size_t open = 0;
  for (const auto& c : impl_->Connections) open += c->Done || c->Evicted ? 0 : 1;
  return open;
}

void AppServer::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    if (!s.Started || s.Stopping) return;
    s.Stopping = true;
  }
  asio::post(s.Io, [&s] {
    std::error_code ec;
    s.Acceptor->close(ec);
    s.RetryTimer->cancel();
  });
  s.Listener.join();
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    // Shutting a socket down wakes its thread's blocking read; the socket stays open (and its
    // descriptor reserved) until its thread closes it, under this lock.
    for (auto& c : s.Connections) {
      if (!c->Done) ::shutdown(c->Socket.native_handle(), SHUT_RDWR);
    }
    connections.swap(s.Connections);
  }
  for (auto& c : connections) c->Thread.join();
}

void AppServer::Impl::Accept() {
  Acceptor->async_accept(ConnectionIo, [this](const std::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or a connection reset before it was taken: try again shortly.
      RetryTimer->expires_after(std::chrono::milliseconds(50));
      RetryTimer->async_wait([this](const std::error_code& wait) {
        if (!wait) Accept();
      });
      return;
    }
    {
      std::lock_guard<std::mutex> lock(Mutex);
      if (Stopping) return;
      Reap();
      Admit(std::move(socket));
    }
    Accept();
  });
}

void AppServer::Impl::Admit(tcp::socket socket) {
  std::size_t open = 0;
  std::size_t pending = 0;
  Connection* oldest = nullptr;  // the stranger that arrived first
  for (const auto& c : Connections) {
    if (c->Done || c->Evicted) continue;
    ++open;
    if (c->LoggedOn) continue;
    ++pending;
    if (oldest == nullptr) oldest = c.get();
  }
  const std::size_t maxPending = std::max<std::size_t>(Settings.MaxPendingLogons, 1);
  if ((pending >= maxPending || open >= Settings.MaxConnections) && oldest != nullptr) {
    // Wakes its thread's read; the thread closes the socket. A connection that logs on
    // meanwhile is closed all the same: it was the oldest stranger.
    oldest->Evicted = true;
    ::shutdown(oldest->Socket.native_handle(), SHUT_RDWR);
    --open;
  }
  if (open >= Settings.MaxConnections) return;  // every slot logged on: the socket closes
  auto connection = std::make_unique<Connection>(std::move(socket));
  Connection& c = *connection;
  Connections.push_back(std::move(connection));
  c.Thread = std::thread([this, &c] { Serve(c); });
}

void AppServer::Impl::Reap() {
  for (auto it = Connections.begin(); it != Connections.end();) {
    if ((*it)->Done) {
      (*it)->Thread.join();
      it = Connections.erase(it);
    } else {
      ++it;
    }
  }
}

void AppServer::Impl::Serve(Connection& connection) {
  TuneSocket(connection.Socket);
  SocketChannel channel(connection.Socket, Settings.MessageTimeout);
  MessageReader in(channel, Settings.Limits);
  // A stranger: its logon request is small and must come in time.
  channel.SetDeadline(connection.Arrived + Settings.LogonTimeout);
  in.SetMessageBound(Settings.MaxLogonRequest);
  std::string frame;  // the frame a reply is gathered in, kept for the next reply
  LogonResult logon;
  bool bounded = true;
  try {
    while (in.BeginMessage()) {
      if (!ServeRequest(in, channel, frame, logon, connection.LoggedOn)) break;
      if (bounded && connection.LoggedOn) {
        bounded = false;
        channel.SetDeadline(std::nullopt);
        in.SetMessageBound(0);
      }
    }
  } catch (const std::exception&) {
    // Bytes that break the wire format, a lost client, or no memory for a request: the
    // connection is closed and the others go on.
  }
  // Closed here, not when the thread is reaped: a peer still sending is reset at once instead
  // of filling the socket's buffer and waiting. Under the lock, so that no other thread shuts
  // down a descriptor that a new socket has taken meanwhile.
  std::error_code ec;
  connection.Socket.shutdown(tcp::socket::shutdown_both, ec);
  std::lock_guard<std::mutex> lock(Mutex);
  connection.Socket.close(ec);
  connection.Done = true;
}

const Registered* AppServer::Impl::Find(const std::string& name) const {
  for (const Registered& r : Services) {
    if (SameText(r.Name, name)) return &r;
  }
  return nullptr;
}

bool AppServer::Impl::ServeRequest(MessageReader& in, ByteChannel& channel, std::string& frame,
                                   LogonResult& logon, std::atomic<bool>& loggedOn) {
  RequestReader request(in);
  RequestHeader header = request.ReadStart();
  if (!loggedOn && header.Kind != RequestKind::Logon) {
    // Refused before its body is read: the answer goes out at once and the connection closes
    // with the rest of the request unread.
    Notify({header.Service, header.Kind, true});
    MessageWriter out(ChannelSink(channel), kReplyFramePayload);
    ReplyWriter reply(out, kLinkVersion);
    reply.End(true, kErrorNotLoggedOn, "La conexión no ha iniciado sesión.", 0);
    return false;
  }
  request.ReadBody(header);
  ReplySink sink(channel, request);
  MessageWriter out(
      [&sink](std::string_view head, std::string_view payload) { sink(head, payload); },
      std::min(Settings.Limits.MaxFramePayload, kReplyFramePayload), &frame);

  // Answers with a failure; the connection is then closed.
  const auto refuse = [&](std::int32_t code, const std::string& text, std::string_view version) {
    request.SkipRest();
    Notify({header.Service, header.Kind, true});
    ReplyWriter reply(out, version);
    reply.End(true, code, text, 0);
    return false;
  };

  if (header.Kind == RequestKind::Logon) {
    if (!SameText(header.Version, kLinkVersion)) {
      return refuse(
          kErrorWrongVersion,
          "El servidor no atiende la versión \"" + header.Version + "\" del inicio de sesión.",
          kLinkVersion);
    }
    if (loggedOn) {
      return refuse(kErrorNotLoggedOn, "La conexión ya inició sesión.", kLinkVersion);
    }
    {
      std::unique_lock<std::mutex> lock(LogonMutex);
      LogonTurn.wait(lock, [this] { return LogonsRunning < Settings.MaxConcurrentLogons; });
      ++LogonsRunning;
    }
    try {
      logon = CheckLogon(Templates, header.User, header.Password, &VerifiedLogons);
    } catch (...) {
      EndLogon();
      throw;
    }
    EndLogon();
    // Set before the answer leaves: a client that has it is no stranger whose slot a newcomer
    // may take.
    loggedOn = logon.Accepted;
    Notify({{}, RequestKind::Logon, !logon.Accepted});
    ReplyWriter reply(out, kLinkVersion);
    reply.Logon(ToReply(logon));
    reply.End(false, 0, {}, 0);
    return logon.Accepted;
  }

  const Registered* service = Find(header.Service);
  if (service == nullptr) {
    return refuse(kErrorUnknownService,
                  "El servicio \"" + header.Service + "\" no está registrado.", kLinkVersion);
  }
  if (!SameText(header.Version, service->Version)) {
    return refuse(
        kErrorWrongVersion,
        "El servicio \"" + service->Name + "\" no atiende la versión \"" + header.Version + "\".",
        service->Version);
  }

  ReplyWriter reply(out, service->Version);
  ServerCall call(header, logon, request, reply);
  bool failed = true;
  std::int32_t code = kErrorInternal;
  std::string text;
  try {
    std::unique_ptr<QueryService> instance = service->Factory();
    instance->Serve(call);
    failed = false;
    code = 0;
  } catch (const ERequestError& e) {
    code = e.Code;
    text = e.what();
  } catch (const engine::EQUENTOEngineError& e) {
    code = e.ErrorCode;
    text = e.what();
  } catch (const std::exception& e) {
    if (call.Broken()) throw;
    text = e.what();
  }
  if (call.Broken()) throw ELinkError("La conexión falló mientras se atendía una petición.");
  request.SkipRest();
  Notify({service->Name, header.Kind, failed});
  reply.End(failed, code, text, failed ? 0 : call.RowsAffected());
  return true;
}

}  // namespace platform
