// What the network tests share: a memory channel, a fake query service with a shared record of
// what it served, a server on an ephemeral loopback port with the sample security template, and
// raw sockets that send hand-made bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "platform/net/AppServer.h"
#include "platform/net/ClientConnection.h"
#include "platform/net/FrameIO.h"
#include "platform/net/NetError.h"
#include "platform/net/QueryService.h"
#include "security/MemoryTemplateStore.h"
#include "security/SecurityTestSupport.h"

namespace test {

using namespace platform;

// Bytes in, bytes out: reads come from `Input` in pieces of at most `Piece` bytes.
class MemoryChannel : public ByteChannel {
 public:
  explicit MemoryChannel(std::string input = {}, std::size_t piece = 1 << 20)
      : Input(std::move(input)), Piece(piece) {}
  std::size_t ReadSome(char* data, std::size_t size, bool) override {
    const std::size_t n = std::min({size, Piece, Input.size() - Pos});
    std::copy_n(Input.data() + Pos, n, data);
    Pos += n;
    return n;
  }
  void Write(std::string_view head, std::string_view body) override {
    Output.append(head);
    Output.append(body);
  }
  std::string Input;
  std::size_t Piece;
  std::size_t Pos = 0;
  std::string Output;
};

// One frame, as the wire carries it.
inline std::string Frame(std::string_view payload, std::uint8_t flags = kFrameLast,
                         std::uint32_t length = UINT32_MAX) {
  const std::uint32_t n =
      length == UINT32_MAX ? static_cast<std::uint32_t>(payload.size()) : length;
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.push_back(static_cast<char>(flags));
  out.append(payload);
  return out;
}

// The bytes of a whole request, in frames of at most `framePayload` bytes.
inline std::string RequestBytes(const Request& request, std::uint32_t framePayload = 1 << 16) {
  MemoryChannel channel;
  MessageWriter out(ChannelSink(channel), framePayload);
  WriteRequest(out, request);
  out.Finish();
  return channel.Output;
}

inline Request RowsRequest(std::string statement, std::vector<WireParam> params = {},
                           std::string service = "DEF_QUERY") {
  Request r;
  r.Header.Service = std::move(service);
  r.Header.Session = "DEFSESSION";
  r.Header.Kind = RequestKind::Rows;
  r.Header.Statement = std::move(statement);
  r.Header.Params = std::move(params);
  return r;
}

inline WireFieldDef FieldFor(const std::string& name, ValueKind kind) {
  static constexpr std::uint8_t kTypes[] = {1, 4, 5, 12, 6, 18, 7, 7, 8, 2, 10, 11, 1, 3, 9};
  WireFieldDef f;
  f.Name = name;
  f.Type = kTypes[static_cast<int>(kind)];
  if (kind == ValueKind::Currency) f.SubType = 21;
  if (kind == ValueKind::Blob) f.SubType = 23;
  if (kind == ValueKind::String) f.Size = 100;
  if (kind == ValueKind::Bcd) f.Scale = 4;
  return f;
}

// What the fake service did, shared by all its instances.
struct ServiceRecord {
  std::mutex Mutex;
  std::vector<RequestHeader> Headers;
  std::vector<std::pair<DatasetHeader, std::vector<Change>>> Datasets;
  std::atomic<int> Instances{0};
  std::atomic<int> Running{0};
  std::atomic<int> MostRunning{0};
  std::atomic<int> SlowStarted{0};
};

inline const WireValue* ParamValue(const RequestHeader& h, const std::string& name) {
  for (const WireParam& p : h.Params) {
    if (p.Name == name) return &p.Val;
  }
  return nullptr;
}

// A query service that answers by its statement:
//   @echo         one row: the parameters as fields and values
//   @rows         rows i = 0..n-1 (parameter n): (i, "fila i")
//   @fail         fails with the parameters code and text
//   @engine       fails with an engine key violation on table Proyectos
//   @slow         waits `ms` milliseconds, then answers one row
//   @whoami       one row: the logged-on user and whether it may edit the template
//   execute       rows affected: the parameter count
//   resolve       records the change log; a change whose first new value is the string "falla"
//                 gets a resolve error, each insert a refreshed row with key 1000 + its row;
//                 with all-or-nothing an error fails the request
class FakeService : public QueryService {
 public:
  explicit FakeService(ServiceRecord& record) : record_(record) { ++record_.Instances; }

  void Serve(ServerCall& call) override {
    const int running = ++record_.Running;
    int most = record_.MostRunning;
    while (running > most && !record_.MostRunning.compare_exchange_weak(most, running)) {
    }
    struct Leave {
      ServiceRecord& R;
      ~Leave() { --R.Running; }
    } leave{record_};
    const RequestHeader& h = call.Header();
    {
      std::lock_guard<std::mutex> lock(record_.Mutex);
      record_.Headers.push_back(h);
    }
    if (h.Kind == RequestKind::Execute) {
      call.SetRowsAffected(static_cast<std::int64_t>(h.Params.size()));
      return;
    }
    if (h.Kind == RequestKind::Resolve) return Resolve(call);
    if (h.Statement == "@echo") {
      std::vector<WireFieldDef> fields;
      WireRow row;
      for (const WireParam& p : h.Params) {
        fields.push_back(FieldFor(p.Name, p.Val.Kind));
        row.push_back(p.Val);
      }
      call.SendFields(fields);
      call.SendRow(row);
    } else if (h.Statement == "@rows") {
      call.SendFields({FieldFor("i", ValueKind::Integer), FieldFor("texto", ValueKind::String)});
      const std::int64_t n = ParamValue(h, "n")->Int;
      for (std::int64_t i = 0; i < n; ++i) {
        call.SendRow({WireValue::Integer(static_cast<std::int32_t>(i)),
                      WireValue::String("fila " + std::to_string(i))});
      }
    } else if (h.Statement == "@fail") {
      throw ERequestError(static_cast<std::int32_t>(ParamValue(h, "code")->Int),
                          ParamValue(h, "text")->Text);
    } else if (h.Statement == "@engine") {
      engine::RaiseTableError(engine::QUENTO_KEYVIOL, "Proyectos", "", "", "");
    } else if (h.Statement == "@slow") {
      ++record_.SlowStarted;
      std::this_thread::sleep_for(std::chrono::milliseconds(ParamValue(h, "ms")->Int));
      call.SendFields({FieldFor("listo", ValueKind::Boolean)});
      call.SendRow({WireValue::Boolean(true)});
    } else if (h.Statement == "@whoami") {
      call.SendFields(
          {FieldFor("usuario", ValueKind::String), FieldFor("todo", ValueKind::Boolean)});
      call.SendRow({WireValue::String(call.User().UserName),
                    WireValue::Boolean(MayAccessWholeTemplate(call.User()))});
    } else {
      throw ERequestError(77, "Query " + h.Statement.substr(1) + " not defined.");
    }
  }

 private:
  void Resolve(ServerCall& call) {
    DatasetHeader header;
    std::uint32_t dataset = 0;
    bool anyError = false;
    std::int64_t applied = 0;
    while (call.NextDataset(header)) {
      std::vector<Change> changes;
      Change change;
      std::uint32_t row = 0;
      while (call.NextChange(change)) {
        const bool fails =
            !change.NewValues.empty() && change.NewValues[0] == WireValue::String("falla");
        if (fails) {
          anyError = true;
          call.SendResolveError(
              {dataset, row, 3, "Llave duplicada en fila " + std::to_string(row)});
        } else {
          ++applied;
          if (change.Kind == WireChangeKind::Insert) {
            call.SendRefreshedRow(
                {dataset, row, {WireValue::Integer(1000 + static_cast<int>(row))}});
          }
        }
        if (record_.Datasets.size() < 8) changes.push_back(change);
        ++row;
      }
      {
        std::lock_guard<std::mutex> lock(record_.Mutex);
        record_.Datasets.emplace_back(header, std::move(changes));
      }
      ++dataset;
    }
    if (anyError && call.Header().AllOrNothing) {
      throw ERequestError(9, "El lote se deshizo: una fila falló.");
    }
    call.SetRowsAffected(applied);
  }

  ServiceRecord& record_;
};

// A server on an ephemeral loopback port with "DEF_QUERY" and "LE_SEG_QUERY" (both fake
// services of version kbmMW_1.0) and the sample template.
struct TestServer {
  explicit TestServer(WireLimits limits = {}, std::uint16_t port = 0,
                      std::chrono::milliseconds messageTimeout = std::chrono::milliseconds(120000),
                      std::size_t maxConnections = 256)
      : TestServer([&](ServerSettings& settings) {
          settings.Port = port;
          settings.Limits = limits;
          settings.MessageTimeout = messageTimeout;
          settings.MaxConnections = maxConnections;
        }) {}
  // With the default settings as `adjust` leaves them.
  explicit TestServer(const std::function<void(ServerSettings&)>& adjust) {
    Templates.SetRow(SampleTemplateBlob());
    ServerSettings settings;
    adjust(settings);
    Server = std::make_unique<AppServer>(settings, Templates);
    for (const char* name : {"DEF_QUERY", "LE_SEG_QUERY"}) {
      Server->RegisterService(name, "kbmMW_1.0",
                              [this] { return std::make_unique<FakeService>(Record); });
    }
    Server->SetRequestHook([this](const ServedRequest& served) {
      std::lock_guard<std::mutex> lock(Record.Mutex);
      Served.push_back(served);
    });
    Server->Start();
  }

  ClientSettings Client(WireLimits limits = {}) const {
    ClientSettings s;
    s.Port = Server->Port();
    s.Limits = limits;
    s.ConnectTimeout = std::chrono::milliseconds(5000);
    return s;
  }

  // Waits until the server has no connection open beyond `count` (up to five seconds).
  bool WaitForConnections(std::size_t count) const {
    for (int i = 0; i < 500; ++i) {
      if (Server->OpenConnections() <= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  MemoryTemplateStore Templates;
  ServiceRecord Record;
  std::vector<ServedRequest> Served;
  std::unique_ptr<AppServer> Server;
};

// The bytes of a logon request.
inline std::string LogonBytes(const std::string& user, const std::string& password) {
  Request r;
  r.Header.Kind = RequestKind::Logon;
  r.Header.User = user;
  r.Header.Password = password;
  return RequestBytes(r);
}

// A plain TCP socket to the server, for bytes no client of ours would send.
class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Ends the stream towards the server; its replies can still be read.
  void EndSending() const { ::shutdown(fd_, SHUT_WR); }
  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // One whole frame from the server (empty when none came within five seconds).
  std::string ReadFrame() const {
    std::string out;
    bool closed = false;
    for (int i = 0; i < 500 && !closed; ++i) {
      if (out.size() >= 5) {
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k)
          n |= std::uint32_t{static_cast<unsigned char>(out[k])} << (8 * k);
        if (out.size() >= 5 + n) return out;
      }
      out += ReadUntilClosed(closed, 10);
    }
    return {};
  }
  // Everything the server sends until it closes the connection; `closed` false when it had not
  // closed it after `ms` milliseconds.
  std::string ReadUntilClosed(bool& closed, int ms = 5000) const {
    std::string out;
    closed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return out;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = true;
        return out;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace test
