// A byte channel over a TCP socket (see SocketChannel.h).
#include "platform/net/SocketChannel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include <array>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include "platform/net/NetError.h"

namespace platform {

namespace {

// Keep-alive: the first probe after 30 s without traffic, then every 10 s, three unanswered
// probes end the connection.
constexpr int kKeepIdle = 30;
constexpr int kKeepInterval = 10;
constexpr int kKeepCount = 3;

}  // namespace

std::size_t SocketChannel::ReadSome(char* data, std::size_t size, bool betweenMessages) {
  if (!betweenMessages && messageTimeout_.count() > 0) {
    pollfd p{socket_.native_handle(), POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, static_cast<int>(messageTimeout_.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      throw ELinkError("The peer sent nothing for " + std::to_string(messageTimeout_.count()) +
                       " ms inside a message.");
    }
  }
  std::error_code ec;
  const std::size_t got = socket_.read_some(asio::buffer(data, size), ec);
  if (ec == asio::error::eof) return 0;
  if (ec) throw ELinkError("The connection was lost: " + ec.message() + ".");
  return got;
}

void SocketChannel::Write(std::string_view head, std::string_view body) {
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(head.data(), head.size()),
                                                  asio::buffer(body.data(), body.size())};
  std::error_code ec;
  asio::write(socket_, buffers, ec);
  if (ec) throw ELinkError("The connection was lost: " + ec.message() + ".");
}

void TuneSocket(asio::ip::tcp::socket& socket) {
  std::error_code ec;
  // Reads and writes wait in the kernel: a socket left non-blocking by an asynchronous connect
  // or accept would make each wait a failed read, a poll and the read again.
  socket.native_non_blocking(false, ec);
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  const int fd = socket.native_handle();
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdle, sizeof kKeepIdle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepInterval, sizeof kKeepInterval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
}

}  // namespace platform
