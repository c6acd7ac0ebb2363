// POSIX sockets under the remote engine client.
#include "engine/remote/RemoteSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/base/OsError.h"

namespace engine::remote {

namespace {

// Wraps one TCP descriptor in calls that wait with poll and report failure by return value,
// leaving the cause in SetOSError. Open tries the resolved addresses in turn until one connects;
// FHandle is -1 whenever there is no connection, and the other calls test for that first. Write
// and Read may handle fewer bytes than asked, so callers loop, and 0 means the connection is
// finished or failed.
struct TAddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Returns the events seen, 0 on timeout or -1 on error. poll also reports POLLERR and POLLHUP
// unasked, so a positive result does not prove that the requested event occurred. A signal
// restarts the wait with the full timeout.
int PollFor(int handle, short events, std::chrono::milliseconds timeout) {
  pollfd entry{handle, events, 0};
  int result;
  do {
    result = poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    SetOSError(errno);
    return -1;
  }
  return result == 0 ? 0 : entry.revents;
}

// Connects one address without blocking longer than Timeout; the descriptor or -1.
int ConnectOne(const addrinfo& address, std::chrono::milliseconds timeout) {
  const int handle =
      socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (handle < 0) {
    SetOSError(errno);
    return -1;
  }
  const int flags = fcntl(handle, F_GETFL);
  // Non-blocking only for the connect, so that the wait is bounded by our timeout and not the
  // system's.
  fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  int result = connect(handle, address.ai_addr, address.ai_addrlen);
  if (result < 0 && errno == EINPROGRESS) {
    if (PollFor(handle, POLLOUT, timeout) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      // Writability only says that the attempt ended. SO_ERROR tells how: 0 for connected, or for
      // example ECONNREFUSED.
      getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size);
      errno = error;
      result = error == 0 ? 0 : -1;
    } else {
      errno = ETIMEDOUT;
    }
  }
  if (result < 0) {
    SetOSError(errno);
    close(handle);
    return -1;
  }
  // Back to the original mode: Read relies on a blocking recv, while Write asks for non-blocking
  // behaviour per call.
  fcntl(handle, F_SETFL, flags);
  const int on = 1;
  // Sends small frames at once instead of holding them back to be merged with later data.
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return handle;
}

}  // namespace

bool TRemoteSocket::Open(const std::string& host, const std::string& service,
                         std::chrono::milliseconds timeout) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
    // getaddrinfo returns its own error codes, not errno values, so one fixed system error stands
    // for them.
    SetOSError(EHOSTUNREACH);
    return false;
  }
  const std::unique_ptr<addrinfo, TAddrInfoFree> list(found);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    // Each address gets the whole timeout: three silent addresses at 300 seconds can take 900.
    FHandle = ConnectOne(*address, timeout);
    if (FHandle >= 0) return true;
  }
  return false;
}

void TRemoteSocket::Close() {
  if (FHandle < 0) return;
  close(FHandle);
  // Forgetting the number makes a second Close harmless; the system may already have given it to
  // another file.
  FHandle = -1;
}

std::size_t TRemoteSocket::Write(const void* data, std::size_t length,
                                 std::chrono::milliseconds timeout) {
  if (FHandle < 0) return 0;
  while (true) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
    // that would end the process by default.
    const ssize_t written = send(FHandle, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Also retries after an error event, so that send itself reports the real cause.
      if (PollFor(FHandle, POLLOUT, timeout) > 0) continue;
      SetOSError(ETIMEDOUT);
      return 0;
    }
    SetOSError(written < 0 ? errno : EPIPE);
    return 0;
  }
}

TRemoteSocket::TWait TRemoteSocket::WaitForData(std::chrono::milliseconds timeout) {
  if (FHandle < 0) return TWait::Closed;
  const int events = PollFor(FHandle, POLLIN, timeout);
  if (events < 0) return TWait::Closed;
  if (events == 0) return TWait::TimedOut;
  // Data, or the end of the connection, which the next read reports as 0 bytes.
  return (events & (POLLIN | POLLHUP)) != 0 ? TWait::Ready : TWait::Closed;
}

std::size_t TRemoteSocket::Read(void* data, std::size_t length) {
  if (FHandle < 0) return 0;
  while (true) {
    // Blocks when nothing has arrived, so call WaitForData first to keep the wait bounded.
    const ssize_t read = recv(FHandle, data, length, 0);
    if (read > 0) return static_cast<std::size_t>(read);
    if (read < 0 && errno == EINTR) continue;
    SetOSError(read < 0 ? errno : ECONNRESET);
    return 0;
  }
}

}  // namespace engine::remote
