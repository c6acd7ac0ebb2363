// One request's round trip through the remote client against a small in-process server on
// loopback: a TABLEEXISTS request answered by one byte, uncompressed (LAN) and compressed, and
// an APPENDRECORD of a 4 KiB record answered by a position. There is no peer to compare with:
// the program prints absolute times per round trip.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteFrame.h"
#include "engine/remote/RemoteRequests.h"

namespace {

using namespace engine::remote;

// Answers every request at once, on one connection at a time, until destroyed.
class TEchoServer {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back for the
  // client. The thread starts last, once the socket listens; a client that connects before the
  // first accept waits in the backlog.
  explicit TEchoServer(bool lan) : FLAN(lan) {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(FListen, 4);
    socklen_t size = sizeof address;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  // The thread polls FListen until it sees FStop, so the socket is closed only after the join. An
  // idle thread notices the stop within about 20 ms, the length of one poll.
  ~TEchoServer() {
    FStop = true;
    FThread.join();
    close(FListen);
  }
  int Port() const { return FPort; }

 private:
  // Waits in short slices so that a silent peer cannot hold up the destructor. False means the
  // server is stopping; a hang-up counts as readable and shows up in the recv that follows.
  bool Readable(int handle) {
    pollfd entry{handle, POLLIN, 0};
    while (!FStop) {
      if (poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }
  // TCP may deliver a frame in pieces, so this loops until size bytes have arrived. A size of 0,
  // as for a frame without payload, succeeds without touching the socket.
  bool ReadExactly(int handle, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
      if (!Readable(handle)) return false;
      const ssize_t got = recv(handle, out, size, 0);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::vector<std::uint8_t> Answer(std::uint16_t code) {
    const bool connect = code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT;
    TRequestFrame reply;
    reply.SetRequestCode(0);
    reply.BeginRequest();
    if (connect) {
      reply.AddInt32(1);
      reply.AddInt64(33000);
    } else if (code == REQUEST_TABLEEXISTS) {
      reply.AddBool(true);
    } else {
      // Every code other than the two connects and TABLEEXISTS ends here, so benchmarking another
      // request needs a branch of its own.
      for (int i = 0; i < 5; ++i) reply.AddInt32(0);
      reply.AddDouble(0);
      reply.AddInt32(0);
      reply.AddText(std::string(8, 'k'));
      reply.AddBool(false);
      reply.AddBool(false);
    }
    // Connect replies stay uncompressed in both modes, matching Serve, which does not uncompress
    // connect requests either.
    reply.EndRequest(!FLAN && !connect);
    return reply.Bytes();
  }
  void Serve() {
    while (Readable(FListen)) {
      const int handle = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (handle < 0) continue;
      std::vector<std::uint8_t> frame;
      while (true) {
        frame.resize(kFrameHeaderSize);
        if (!ReadExactly(handle, frame.data(), frame.size())) break;
        const TFrameHeader header = ReadFrameHeader(frame.data());
        if (!IsValidFrameHeader(header)) break;
        // The header passed its check before its sizes are used. Resizing keeps the header bytes
        // and may move the buffer, hence the fresh data() below.
        frame.resize(header.FrameSize);
        if (!ReadExactly(handle, frame.data() + kFrameHeaderSize, header.PayloadLength)) break;
        const bool connect =
            header.Code == REQUEST_CONNECTPARAMS || header.Code == REQUEST_RECONNECT;
        // Answer looks only at the code, but unpacking here puts the server's decompression into
        // the measured round trip.
        if (!FLAN && !connect && header.PayloadLength > 0) {
          engine::UncompressBuffer(frame.data() + kFrameHeaderSize, header.PayloadLength);
        }
        const std::vector<std::uint8_t> reply = Answer(header.Code);
        // Without MSG_NOSIGNAL, a client that has already closed would end the whole process with
        // SIGPIPE.
        send(handle, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(handle);
    }
  }

  const bool FLAN;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// The lan value must equal the server's, or one side would unpack data the other never packed.
void Connect(TRemoteClient& client, const TEchoServer& server, bool lan) {
  client.RemotePort = server.Port();
  client.SetRemoteLAN(lan);
  client.Connect();
}

void BM_TableExists(benchmark::State& state) {
  const bool lan = state.range(0) != 0;
  // Declared before the client, the server outlives it. Connecting happens outside the timed loop.
  TEchoServer server(lan);
  TRemoteClient client;
  Connect(client, server, lan);
  for (auto _ : state) benchmark::DoNotOptimize(TableExists(client, 1, "Parts", false));
  state.SetLabel(lan ? "LAN" : "compressed");
}
BENCHMARK(BM_TableExists)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_AppendRecord4K(benchmark::State& state) {
  const bool lan = state.range(0) != 0;
  TEchoServer server(lan);
  TRemoteClient client;
  Connect(client, server, lan);
  std::string record(4096, '\0');
  // The letters run from a to w and repeat every 23 bytes (index 22 is w, 23 is a again), so the
  // record compresses very well and the compressed timing reflects that.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('a' + i % 23);
  const TRemotePosition position;
  for (auto _ : state) benchmark::DoNotOptimize(AppendRecord(client, 1, position, record, true));
  state.SetLabel(lan ? "LAN" : "compressed");
  // Counts record bytes before compression, without framing or replies: 1,000 iterations give
  // 4,096,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_AppendRecord4K)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("remote client round trips on loopback; no peer: absolute times per request\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
