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
      if (left.count() <= 0) throw ELinkError("Se agotó el tiempo de la conexión.");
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
    if (ready == 0 && byDeadline) throw ELinkError("Se agotó el tiempo de la conexión.");
    if (ready == 0) {
      throw ELinkError("El otro extremo no envió nada en " +
                       std::to_string(messageTimeout_.count()) + " ms a mitad de un mensaje.");
    }
  }
  std::error_code ec;
  const std::size_t got = socket_.read_some(asio::buffer(data, size), ec);
  if (ec == asio::error::eof) return 0;
  if (ec) throw EConnectionLost(LinkCause(ec));
  return got;
}

void SocketChannel::Write(std::string_view head, std::string_view body) {
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(head.data(), head.size()),
                                                  asio::buffer(body.data(), body.size())};
  std::error_code ec;
  asio::write(socket_, buffers, ec);
  if (ec) throw EConnectionLost(LinkCause(ec));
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

std::string LinkCause(const std::error_code& given) {
  // Asio's own system category maps its codes to no portable condition: they are errno values.
  const std::error_code ec = given.category() == asio::error::get_system_category()
                                 ? std::error_code(given.value(), std::system_category())
                                 : given;
  if (ec == asio::error::host_not_found) return "no hay ninguna máquina con ese nombre";
  if (ec == asio::error::host_not_found_try_again) {
    return "no se pudo consultar el nombre de la máquina; vuelva a intentarlo";
  }
  if (ec == asio::error::no_data) return "el nombre de la máquina no tiene dirección";
  if (ec == asio::error::eof) return "el otro extremo cerró la conexión";
  if (ec == std::errc::connection_refused) return "conexión rechazada";
  if (ec == std::errc::connection_reset) return "el otro extremo cortó la conexión";
  if (ec == std::errc::broken_pipe) return "el otro extremo cerró la conexión";
  if (ec == std::errc::connection_aborted) return "la conexión se interrumpió";
  if (ec == std::errc::timed_out) return "no hubo respuesta a tiempo";
  if (ec == std::errc::host_unreachable) return "no hay ruta hasta la máquina";
  if (ec == std::errc::network_unreachable || ec == std::errc::network_down) {
    return "la red no está disponible";
  }
  if (ec == std::errc::address_in_use) return "la dirección ya está en uso";
  if (ec == std::errc::address_not_available) return "la dirección no pertenece a esta máquina";
  if (ec == std::errc::permission_denied) return "permiso denegado";
  return "error del sistema " + std::to_string(ec.value()) + " (" + ec.message() + ")";
}

}  // namespace platform
