// A byte channel over a connected TCP socket (Asio), shared by the server's connections and the
// client's. Reads and writes block; a failure of the connection raises ELinkError. The socket is
// borrowed and must outlive the channel.
#pragma once

#include <asio/ip/tcp.hpp>

#include "platform/net/FrameIO.h"

namespace platform {

class SocketChannel : public ByteChannel {
 public:
  explicit SocketChannel(asio::ip::tcp::socket& socket) : socket_(socket) {}

  std::size_t ReadSome(char* data, std::size_t size) override;
  void Write(std::string_view head, std::string_view body) override;

 private:
  asio::ip::tcp::socket& socket_;
};

// Sets what both ends want of a connection: no delay for small frames, and keep-alive probes so
// that a peer that vanished without closing is noticed even while a request runs long.
void TuneSocket(asio::ip::tcp::socket& socket);

}  // namespace platform
