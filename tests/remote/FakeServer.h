// A small database server for the remote client's tests: listens on an ephemeral loopback
// port, serves one connection at a time, reads each request frame (inflating its payload
// unless the server is LAN or the frame is a connect or reconnect request), logs it and does
// what the test's handler says: send bytes (a reply, or anything else), close the connection,
// or both.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/remote/RemoteFrame.h"
#include "engine/remote/RemoteRequests.h"

namespace remote_test {

using engine::remote::TRequestFrame;

// Filled in by the server thread. Connection numbers accepted connections from 1, and the two
// sizes are the header's own, so on a compressed connection they measure compressed bytes while
// Args holds the inflated arguments.
struct TLoggedRequest {
  int Connection = 0;
  std::uint16_t Code = 0;
  std::uint32_t FrameSize = 0;
  std::uint32_t PayloadLength = 0;
  std::vector<std::string> Args;
};

// Bytes go out before Close takes effect. Empty Bytes with Close false leaves the request
// unanswered on an open connection.
struct TAction {
  std::vector<std::uint8_t> Bytes;
  bool Close = false;
};

// A reply frame with Code and the arguments Build adds.
inline std::vector<std::uint8_t> Reply(std::uint16_t code, bool compress,
                                       const std::function<void(TRequestFrame&)>& build = {}) {
  TRequestFrame frame;
  frame.SetRequestCode(code);
  frame.BeginRequest();
  if (build) build(frame);
  // The flag must suit the connection: tests pass true only for a server that is not LAN, and
  // never for a connect reply.
  frame.EndRequest(compress);
  return frame.Bytes();
}

// The connect reply: session id 7, then the version unless none is given.
inline TAction ConnectReply(std::int64_t version = 33000) {
  return {Reply(0, false,
                [version](TRequestFrame& f) {
                  f.AddInt32(7);
                  if (version > 0) f.AddInt64(static_cast<std::uint64_t>(version));
                }),
          false};
}

class TFakeServer {
 public:
  using THandler = std::function<TAction(const TLoggedRequest&)>;

  // LAN: payloads travel uncompressed both ways.
  TFakeServer(bool lan, THandler handler) : FLAN(lan), FHandler(std::move(handler)) {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 from the value initialization, so bind picks a free one and getsockname has
    // to read it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(FListen, 4);
    socklen_t size = sizeof address;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size);
    FPort = ntohs(address.sin_port);
    // Started last, when the socket and port are set. Clients may connect before the thread
    // accepts, since the kernel queues them from listen on.
    FThread = std::thread([this] { Serve(); });
  }
  ~TFakeServer() {
    // The flag comes first so the join can end, and the socket is closed only after the thread has
    // stopped polling it.
    FStop = true;
    FThread.join();
    close(FListen);
  }
  TFakeServer(const TFakeServer&) = delete;
  TFakeServer& operator=(const TFakeServer&) = delete;

  int Port() const { return FPort; }
  bool LAN() const { return FLAN; }
  // Returns a copy made under the lock, so a test can walk it while the server thread goes on
  // logging.
  std::vector<TLoggedRequest> Requests() const {
    std::lock_guard lock(FMutex);
    return FLog;
  }
  // Forgets the requests logged so far.
  void ClearLog() {
    std::lock_guard lock(FMutex);
    FLog.clear();
  }
  std::vector<std::uint16_t> Codes() const {
    std::vector<std::uint16_t> codes;
    for (const auto& request : Requests()) codes.push_back(request.Code);
    return codes;
  }

 private:
  // Waits in slices of 20 ms so that FStop is noticed while nothing arrives; false means the
  // server is stopping.
  bool WaitReadable(int handle) {
    pollfd entry{handle, POLLIN, 0};
    while (!FStop) {
      if (poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  // Loops because TCP may deliver a frame in pieces. Size 0 succeeds at once, which covers a frame
  // without payload.
  bool ReadExactly(int handle, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
      if (!WaitReadable(handle)) return false;
      const ssize_t got = recv(handle, out, size, 0);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  void Serve() {
    int connection = 0;
    while (WaitReadable(FListen)) {
      const int handle = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (handle < 0) continue;
      ++connection;
      // Returns when the connection ends, so a reconnecting client is accepted after its old
      // connection and gets the next number.
      ServeConnection(handle, connection);
      close(handle);
    }
  }

  void ServeConnection(int handle, int connection) {
    while (true) {
      std::vector<std::uint8_t> frame(engine::remote::kFrameHeaderSize);
      if (!ReadExactly(handle, frame.data(), frame.size())) return;
      const auto header = engine::remote::ReadFrameHeader(frame.data());
      // Comes before the resize, because the size to allocate is read from the wire.
      if (!engine::remote::IsValidFrameHeader(header)) return;
      frame.resize(header.FrameSize);
      if (!ReadExactly(handle, frame.data() + 10, header.PayloadLength)) return;
      TLoggedRequest request{connection, header.Code, header.FrameSize, header.PayloadLength, {}};
      std::vector<std::uint8_t> payload(frame.begin() + 10, frame.end());
      const bool connectFrame = header.Code == engine::remote::REQUEST_CONNECTPARAMS ||
                                header.Code == engine::remote::REQUEST_RECONNECT;
      if (!FLAN && !connectFrame && !payload.empty()) {
        payload = engine::UncompressBuffer(payload.data(), payload.size());
      }
      // Each argument is a 4-byte length and its bytes: arguments of 4 and 1 bytes move at from 0
      // to 8 to 13. The loop condition keeps the subtraction below from wrapping.
      for (std::size_t at = 0; at + 4 <= payload.size();) {
        std::uint32_t length;
        std::memcpy(&length, payload.data() + at, 4);
        if (length > payload.size() - at - 4) break;
        request.Args.emplace_back(reinterpret_cast<const char*>(payload.data() + at + 4), length);
        at += 4 + length;
      }
      {
        // Logged before the handler runs, so a client that has its reply finds the request in the
        // log. The lock is released first, which lets a handler call Requests().
        std::lock_guard lock(FMutex);
        FLog.push_back(request);
      }
      const TAction action = FHandler(request);
      if (!action.Bytes.empty()) {
        // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a
        // SIGPIPE that would end the test process.
        send(handle, action.Bytes.data(), action.Bytes.size(), MSG_NOSIGNAL);
      }
      if (action.Close) return;
    }
  }

  const bool FLAN;
  const THandler FHandler;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FMutex;
  std::vector<TLoggedRequest> FLog;
  std::thread FThread;
};

}  // namespace remote_test
