// The client's end of one connection (see ClientConnection.h).
#include "platform/net/ClientConnection.h"

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/net/NetError.h"
#include "platform/net/SocketChannel.h"

namespace platform {

using asio::ip::tcp;

struct ClientConnection::Impl {
  explicit Impl(const ClientSettings& settings)
      : Where(settings.Host + ":" + std::to_string(settings.Port)),
        Limits(settings.Limits),
        Socket(Io),
        Channel(Socket),
        In(Channel, Limits) {}

  std::string Where;  // the server as the messages name it: host and port
  WireLimits Limits;
  asio::io_context Io;
  tcp::socket Socket;
  SocketChannel Channel;
  MessageReader In;
  std::string Frame;  // the frame a request is gathered in, kept for the next request
};

ClientConnection::ClientConnection(const ClientSettings& settings)
    : impl_(std::make_unique<Impl>(settings)) {
  const std::string& where = impl_->Where;
  tcp::resolver resolver(impl_->Io);
  std::error_code ec;
  const auto endpoints = resolver.resolve(settings.Host, std::to_string(settings.Port), ec);
  if (ec) {
    throw ELinkError("No se encuentra el servidor " + where + ": " + LinkCause(ec) +
                     ". Verifique la dirección del servidor.");
  }
  std::error_code result = asio::error::would_block;
  asio::async_connect(impl_->Socket, endpoints,
                      [&result](const std::error_code& e, const tcp::endpoint&) { result = e; });
  impl_->Io.run_for(settings.ConnectTimeout);
  if (result == asio::error::would_block) {
    throw ELinkError("No se puede conectar con el servidor " + where + ": no responde en " +
                     std::to_string(settings.ConnectTimeout.count()) +
                     " ms. ¿Está Sorbeck en marcha y la red disponible?");
  }
  if (result) {
    throw ELinkError("No se puede conectar con el servidor " + where + ": " + LinkCause(result) +
                     ". ¿Está Sorbeck en marcha?");
  }
  TuneSocket(impl_->Socket);
}

ClientConnection::~ClientConnection() = default;

LogonReply ClientConnection::Logon(const std::string& user, const std::string& password) {
  Request request;
  request.Header.Kind = RequestKind::Logon;
  request.Header.User = user;
  request.Header.Password = password;
  ClientResult result = Call(request);
  if (!result.Logon) {
    broken_ = true;
    throw EWireError("El servidor respondió al inicio de sesión sin su resultado.");
  }
  if (!result.Logon->Accepted) {
    broken_ = true;
    throw ELogonRefused(result.Logon->Outcome);
  }
  return *result.Logon;
}

namespace {

// Passes rows on to the caller's sink and notes whether it raised: the reply is then left unread.
class NotingSink : public RowSink {
 public:
  explicit NotingSink(RowSink& sink) : sink_(sink) {}
  void Fields(const std::vector<WireFieldDef>& fields) override {
    Note([&] { sink_.Fields(fields); });
  }
  void AddRow(WireRow&& row) override {
    Note([&] { sink_.AddRow(std::move(row)); });
  }
  bool Raised() const { return raised_; }

 private:
  template <typename F>
  void Note(F f) {
    try {
      f();
    } catch (...) {
      raised_ = true;
      throw;
    }
  }
  RowSink& sink_;
  bool raised_ = false;
};

}  // namespace

ClientResult ClientConnection::Call(const Request& request, RowSink* sink) {
  if (broken_) {
    throw ELinkError("La conexión con el servidor " + impl_->Where +
                     " se perdió antes de esta petición.");
  }
  // Set once a frame of the request has left and until its last one has: a request ended
  // between the two can only be abandoned with the connection, which the server takes as the
  // end of the request and undoes what it did of it. Likewise a reply left unread because the
  // caller's sink raised.
  bool unfinished = false;
  std::optional<NotingSink> noting;
  if (sink != nullptr) noting.emplace(*sink);
  const auto abandoned = [&] { return unfinished || (noting && noting->Raised()); };
  try {
    const MessageWriter::FrameSink channel = ChannelSink(impl_->Channel);
    MessageWriter out(
        [&](std::string_view header, std::string_view payload) {
          unfinished = true;
          channel(header, payload);
        },
        impl_->Limits.MaxFramePayload, &impl_->Frame);
    WriteRequest(out, request);
    out.Finish();
    unfinished = false;
    if (!impl_->In.BeginMessage()) throw EConnectionLost("el servidor cerró la conexión");
    return ReadReply(impl_->In, request.Header.Version, noting ? &*noting : nullptr);
  } catch (const EConnectionLost& e) {
    // The server stopped, or the network between: the user hears which server and what to do.
    broken_ = true;
    throw EConnectionLost(e.Cause, "Se perdió la conexión con el servidor " + impl_->Where + ": " +
                                       e.Cause + ". ¿Está Sorbeck en marcha?");
  } catch (const ERequestError&) {
    if (abandoned()) broken_ = true;
    throw;
  } catch (const std::invalid_argument&) {
    if (abandoned()) broken_ = true;
    throw;
  } catch (...) {
    broken_ = true;
    throw;
  }
}

bool ClientConnection::StillOpen() {
  if (broken_) return false;
  char c;
  const ssize_t got = ::recv(impl_->Socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  // Closed, failed, or bytes nobody asked for: the connection is not to be used again.
  broken_ = true;
  return false;
}

}  // namespace platform
