// The blocking TCP client socket of the remote engine client.
//
// One socket per connected session. Reads and writes block; every wait is bounded by the
// caller's timeout and reported as such, so the caller decides whether to wait again. SIGPIPE
// is never raised (writes use MSG_NOSIGNAL); failures set the thread's OS error
// (SetOSError) and are reported through the return values. The descriptor is closed by Close
// or the destructor.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace engine::remote {

class TRemoteSocket {
 public:
  enum class TWait { Ready, TimedOut, Closed };

  TRemoteSocket() = default;
  ~TRemoteSocket() { Close(); }
  TRemoteSocket(const TRemoteSocket&) = delete;
  TRemoteSocket& operator=(const TRemoteSocket&) = delete;

  // Connects to Host (a name or an address) at Service (a service name or a port number in
  // decimal), waiting at most Timeout; false when no address could be reached.
  bool Open(const std::string& host, const std::string& service, std::chrono::milliseconds timeout);
  void Close();
  bool IsOpen() const { return FHandle >= 0; }

  // Writes up to Length bytes, waiting at most Timeout for room; the number written, 0 when
  // the connection failed or the wait ran out.
  std::size_t Write(const void* data, std::size_t length, std::chrono::milliseconds timeout);
  // Waits at most Timeout for data to read (or the peer's end of the connection).
  TWait WaitForData(std::chrono::milliseconds timeout);
  // Reads up to Length available bytes; 0 when the peer closed the connection or it failed.
  std::size_t Read(void* data, std::size_t length);

 private:
  int FHandle = -1;
};

}  // namespace engine::remote
