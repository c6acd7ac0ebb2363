// A byte channel over a connected TCP socket (Asio), shared by the server's connections and the
// client's. Reads and writes block; a failure of the connection raises ELinkError. Inside a
// message the wait for bytes can be bounded (the server's bound on a peer that stalls half-way
// through a request); between messages it is not. A deadline, when set, bounds every read
// (the server's bound on a connection that does not log on). The socket is borrowed and must
// outlive the channel.
#pragma once

#include <asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "platform/net/FrameIO.h"

namespace platform {

class SocketChannel : public ByteChannel {
 public:
  // `messageTimeout` bounds each wait for bytes inside a message; zero waits for ever.
  explicit SocketChannel(asio::ip::tcp::socket& socket,
                         std::chrono::milliseconds messageTimeout = std::chrono::milliseconds(0))
      : socket_(socket), messageTimeout_(messageTimeout) {}

  std::size_t ReadSome(char* data, std::size_t size, bool betweenMessages) override;
  void Write(std::string_view head, std::string_view body) override;

  // From now on a read still waiting at `deadline` fails with ELinkError; nullopt lifts it.
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    deadline_ = deadline;
  }

 private:
  asio::ip::tcp::socket& socket_;
  std::chrono::milliseconds messageTimeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Sets what both ends want of a connection: blocking reads and writes, no delay for small
// frames, and keep-alive probes so that a peer that vanished without closing is noticed even
// while a request runs long.
void TuneSocket(asio::ip::tcp::socket& socket);

// What a failed socket call or name lookup means, as a phrase that follows a colon in the
// programs' messages: "conexión rechazada", "el otro extremo cortó la conexión".
std::string LinkCause(const std::error_code& ec);

}  // namespace platform
