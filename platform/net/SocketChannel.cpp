// A byte channel over a TCP socket (see SocketChannel.h).
#include "platform/net/SocketChannel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
  const bool stallBound = !betweenMessages && messageTimeout_.count() > 0;
  if (stallBound || deadline_) {
    using namespace std::chrono;
    milliseconds wait = stallBound ? messageTimeout_ : milliseconds::max();
    bool byDeadline = false;
    if (deadline_) {
      const auto left = ceil<milliseconds>(*deadline_ - steady_clock::now());
      // Checked before each read, so a peer that trickles bytes is bound as well.
      if (left.count() <= 0) throw ELinkError("The connection's time ran out.");
      if (left < wait) {
        wait = left;
        byDeadline = true;
      }
    }
    pollfd p{socket_.native_handle(), POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, static_cast<int>(std::min<milliseconds::rep>(wait.count(), INT_MAX)));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0 && byDeadline) throw ELinkError("The connection's time ran out.");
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
