// What bad peers get: malformed, oversized and truncated bytes close that connection only; a
// client killed in the middle of a request leaves the server serving; a server lost in the middle
// of a request is an error for the client, and the request is not sent again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "net/NetTestSupport.h"
#include "platform/net/ClientConnectionPool.h"

namespace {

using namespace platform;
using test::Frame;
using test::LogonBytes;
using test::RawSocket;
using test::RowsRequest;
using test::TestServer;

// A pool that stays logged on beside the bad connections and must keep its answers.
void ExpectServing(const TestServer& server) {
  ClientConnectionPool pool(server.Client());
  pool.Logon("pedro", "");
  const ClientResult r = pool.Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(3)}}));
  EXPECT_EQ(r.Rows.size(), 3u);
}

TEST(Robustness, BadBytesCloseOnlyThatConnection) {
  WireLimits limits;
  limits.MaxFramePayload = 1024;
  const std::string logon = LogonBytes("pedro", "");
  const std::string request =
      test::RequestBytes(RowsRequest("@rows", {{"n", WireValue::LargeInt(1)}}));
  std::string pastBound = test::RequestBytes(RowsRequest("@echo", {{"b", WireValue::Blob("abc")}}));
  pastBound.replace(pastBound.find("abc") - 4, 4, "\xFF\xFF\xFF\x7F");
  const struct {
    const char* Label;
    std::string Bytes;
    bool AfterLogon;
  } cases[] = {
      {"oversized frame", Frame(std::string(1025, 'x')), false},
      {"oversized length alone", Frame("", kFrameLast, 0x40000000), false},
      {"unknown flags", Frame(logon.substr(5), 0x80), false},
      {"garbage", "GET / HTTP/1.1\r\n\r\n", false},
      {"truncated frame", logon.substr(0, logon.size() - 3), false},
      {"truncated message", Frame(request.substr(5, 20), 0), true},
      {"bytes after the request", Frame(request.substr(5) + "zz"), true},
      {"value past the bound", pastBound, true},
  };
  TestServer server(limits);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    RawSocket raw(server.Server->Port());
    ASSERT_TRUE(raw.Connected());
    bool closed = true;
    if (c.AfterLogon) {
      raw.Send(logon);
      EXPECT_FALSE(raw.ReadFrame().empty());  // the logon's reply; the connection stays
    }
    raw.Send(c.Bytes);
    raw.EndSending();  // a truncated frame or message is noticed at the end of the stream
    EXPECT_EQ(raw.ReadUntilClosed(closed), "");  // closed without a reply
    EXPECT_TRUE(closed);
    ExpectServing(server);
  }
  EXPECT_TRUE(server.WaitForConnections(0));
  EXPECT_EQ(server.Record.Instances, 8);  // only the good pools' requests were served
}

// Runs `child` in a forked process that the test kills once `ready` holds; the server goes on
// serving. The child uses plain system calls only (the parent has threads).
void KillClientWhen(const char* label, const TestServer& server, const std::string& bytes,
                    const std::function<bool()>& ready) {
  SCOPED_TRACE(label);
  const std::uint16_t port = server.Server->Port();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) ::_exit(2);
      sent += static_cast<std::size_t>(n);
    }
    for (;;) ::pause();
  }
  for (int i = 0; i < 1000 && !ready(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ready());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(Robustness, ClientKilledMidRequestLeavesTheServerServing) {
  WireLimits limits;
  limits.MaxFramePayload = 1024;
  TestServer server(limits);
  const std::string logon = LogonBytes("pedro", "");
  // Killed while the server executes its request.
  KillClientWhen(
      "while the server executes", server,
      logon + test::RequestBytes(RowsRequest("@slow", {{"ms", WireValue::LargeInt(300)}})),
      [&] { return server.Record.SlowStarted == 1; });
  // Killed while the server streams a reply the client does not read.
  KillClientWhen(
      "while the reply streams", server,
      logon + test::RequestBytes(RowsRequest("@rows", {{"n", WireValue::LargeInt(2000000)}})),
      [&] { return server.Record.Instances == 2; });
  // Killed half-way through sending a change log.
  Request resolve;
  resolve.Header.Service = "DEF_QUERY";
  resolve.Header.Kind = RequestKind::Resolve;
  ResolveDataset set;
  set.Header.TableName = "infoMT";
  set.Header.Fields = {test::FieldFor("v", ValueKind::Integer)};
  for (int i = 0; i < 5000; ++i)
    set.Changes.push_back({WireChangeKind::Insert, {}, {WireValue::Integer(i)}});
  resolve.Datasets.push_back(set);
  const std::string changes = test::RequestBytes(resolve, 1024);
  KillClientWhen("while the change log arrives", server,
                 logon + changes.substr(0, changes.size() / 2),
                 [&] { return server.Record.Instances == 3; });
  EXPECT_TRUE(server.WaitForConnections(0));
  ExpectServing(server);
  EXPECT_TRUE(server.WaitForConnections(0));
}

TEST(Robustness, APeerThatStallsInsideARequestIsClosed) {
  TestServer server({}, 0, std::chrono::milliseconds(300));
  RawSocket raw(server.Server->Port());
  raw.Send(LogonBytes("pedro", ""));
  EXPECT_FALSE(raw.ReadFrame().empty());
  // Idle between requests: the connection stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  bool closed = true;
  raw.ReadUntilClosed(closed, 10);
  EXPECT_FALSE(closed);
  // Half a request, then nothing: closed once the time-out passes.
  const std::string request = test::RequestBytes(RowsRequest("@rows"));
  raw.Send(request.substr(0, request.size() / 2));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raw.ReadUntilClosed(closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(server.Record.Instances, 0);
}

TEST(Robustness, ConnectionsPastTheBoundAreClosed) {
  TestServer server({}, 0, std::chrono::milliseconds(120000), 2);
  ClientConnectionPool first(server.Client()), second(server.Client());
  first.Logon("pedro", "");
  second.Logon("pedro", "");
  RawSocket third(server.Server->Port());
  bool closed = false;
  EXPECT_EQ(third.ReadUntilClosed(closed), "");
  EXPECT_TRUE(closed);
  // The first two still serve; once one closes, a new connection is taken again.
  EXPECT_EQ(first.Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(1)}})).Rows.size(), 1u);
  second.CloseIdle();
  ASSERT_TRUE(server.WaitForConnections(1));
  ClientConnectionPool again(server.Client());
  EXPECT_EQ(again.Logon("pedro", "").Outcome, LogonOutcome::Success);
}

TEST(Robustness, ServerLostMidRequestIsAnErrorAndNotRetried) {
  TestServer server;
  ClientConnectionPool pool(server.Client());
  pool.Logon("pedro", "");
  std::thread stopper([&] {
    while (server.Record.SlowStarted == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server.Server->Stop();
  });
  try {
    pool.Call(RowsRequest("@slow", {{"ms", WireValue::LargeInt(500)}}));
    ADD_FAILURE() << "answered";
  } catch (const EConnectionLost& e) {
    // Closed between messages, closed under the reply or reset: the server and what to do.
    EXPECT_STREQ(e.what(), ("Se perdió la conexión con el servidor 127.0.0.1:" +
                            std::to_string(server.Server->Port()) + ": " + e.Cause +
                            ". ¿Está Sorbeck en marcha?")
                               .c_str());
    EXPECT_TRUE(e.Cause == "el servidor cerró la conexión" ||
                e.Cause == "el otro extremo cerró la conexión a mitad de un mensaje" ||
                e.Cause == "el otro extremo cortó la conexión")
        << e.Cause;
  }
  stopper.join();
  EXPECT_EQ(server.Record.SlowStarted, 1);  // sent once, never again
  EXPECT_EQ(pool.OpenConnections(), 0u);
}

TEST(Robustness, ConnectFailuresAreLinkErrors) {
  std::uint16_t port;
  {
    TestServer server;
    port = server.Server->Port();
  }
  ClientSettings refused;
  refused.Port = port;
  try {
    ClientConnection c(refused);
    ADD_FAILURE() << "connected";
  } catch (const ELinkError& e) {
    EXPECT_EQ(std::string(e.what()),
              "No se puede conectar con el servidor 127.0.0.1:" + std::to_string(port) +
                  ": conexión rechazada. ¿Está Sorbeck en marcha?");
  }
  ClientSettings unknown;
  unknown.Host = "servidor-que-no-existe.invalid";
  try {
    ClientConnection c(unknown);
    ADD_FAILURE() << "connected";
  } catch (const ELinkError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("No se encuentra el servidor servidor-que-no-existe.invalid:4000: ", 0),
              0u)
        << text;
    EXPECT_TRUE(text.ends_with(". Verifique la dirección del servidor.")) << text;
  }
  // A listener that never accepts: once its queue is full, connections get no answer and the
  // time-out ends the wait.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ClientSettings silent;
  silent.Port = ntohs(addr.sin_port);
  silent.ConnectTimeout = std::chrono::milliseconds(300);
  std::vector<std::unique_ptr<ClientConnection>> queued;
  std::string failure;
  for (int i = 0; i < 8 && failure.empty(); ++i) {
    try {
      queued.push_back(std::make_unique<ClientConnection>(silent));
    } catch (const ELinkError& e) {
      failure = e.what();
    }
  }
  EXPECT_EQ(failure,
            "No se puede conectar con el servidor 127.0.0.1:" + std::to_string(silent.Port) +
                ": no responde en 300 ms. ¿Está Sorbeck en marcha y la red disponible?");
  ::close(fd);
}

}  // namespace
