// What a connection that has not logged on may cost the server: a request other than a logon is
// refused before its body is read; a logon request past its small bound is closed without a
// reply; a connection that has not logged on in time is closed, however it spends that time;
// strangers hold only part of the slots, so logged-on users keep theirs and a user about to log
// on always finds one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using test::LogonBytes;
using test::RawSocket;
using test::RowsRequest;
using test::TestServer;

// The first frames (16 KiB) of a request whose body is 1 MiB, in frames of `framePayload`
// bytes: the rest is withheld.
std::string StartOfALargeRequest(RequestKind kind, std::uint32_t framePayload) {
  Request r = RowsRequest(std::string(1 << 20, 'x'));
  r.Header.Kind = kind;
  if (kind == RequestKind::Resolve) {
    r.Header.Statement.clear();
    r.Header.PreStatements.push_back({std::string(1 << 20, 'x'), {}});
  }
  return test::RequestBytes(r, framePayload).substr(0, 16 * 1024);
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

TEST(Strangers, ARequestBeforeTheLogonIsRefusedBeforeItsBodyIsRead) {
  // Neither time-out comes into it: the refusal is at once.
  TestServer server([](ServerSettings& s) { s.LogonTimeout = 60s; });
  const struct {
    RequestKind Kind;
    std::uint32_t FramePayload;
    bool Answered;  // small frames: refused by its kind; a frame past the logon's bound: closed
  } cases[] = {
      {RequestKind::Rows, 512, true},
      {RequestKind::Execute, 512, true},
      {RequestKind::Resolve, 512, true},
      {RequestKind::Rows, 1 << 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    SCOPED_TRACE(c.FramePayload);
    RawSocket raw(server.Server->Port());
    const auto start = std::chrono::steady_clock::now();
    raw.Send(StartOfALargeRequest(c.Kind, c.FramePayload));
    bool closed = false;
    const std::string reply = raw.ReadUntilClosed(closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reply.find("La conexión no ha iniciado sesión.") != std::string::npos, c.Answered);
    EXPECT_LT(Since(start), 3s);
  }
  EXPECT_EQ(server.Record.Instances, 0);
}

TEST(Strangers, ALogonRequestPastItsBoundIsClosedWithoutAReply) {
  TestServer server([](ServerSettings& s) { s.MaxLogonRequest = 1024; });
  const struct {
    const char* Label;
    std::string Bytes;
  } cases[] = {
      {"a long user name", LogonBytes(std::string(2000, 'u'), "")},
      {"a long password", LogonBytes("pedro", std::string(2000, 'p'))},
      // The bound counts the message, not one frame: small frames do not pass it either.
      {"a long password in small frames", test::RequestBytes(
                                              [] {
                                                Request r;
                                                r.Header.Kind = RequestKind::Logon;
                                                r.Header.User = "pedro";
                                                r.Header.Password = std::string(2000, 'p');
                                                return r;
                                              }(),
                                              100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    RawSocket raw(server.Server->Port());
    raw.Send(c.Bytes);
    bool closed = false;
    EXPECT_EQ(raw.ReadUntilClosed(closed), "");
    EXPECT_TRUE(closed);
  }
  // A logon within the bound passes, and the bound goes with it: a request after the logon may
  // be far longer.
  ClientConnection connection(server.Client());
  connection.Logon("pedro", "");
  const ClientResult r =
      connection.Call(RowsRequest("@echo", {{"b", WireValue::Blob(std::string(100000, 'b'))}}));
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0][0].Text.size(), 100000u);
}

TEST(Strangers, AConnectionThatDoesNotLogOnInTimeIsClosed) {
  TestServer server([](ServerSettings& s) { s.LogonTimeout = 400ms; });
  const std::string logon = LogonBytes("pedro", "");
  const struct {
    const char* Label;
    std::string Bytes;     // sent at once
    bool Trickle = false;  // then the logon, one byte every 50 ms
  } cases[] = {
      {"silent", ""},
      {"half a logon", logon.substr(0, logon.size() / 2)},
      {"a logon trickled", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    RawSocket raw(server.Server->Port());
    const auto start = std::chrono::steady_clock::now();
    raw.Send(c.Bytes);
    bool closed = false;
    if (c.Trickle) {
      for (std::size_t i = 0; i < logon.size() && !closed; ++i) {
        raw.Send(logon.substr(i, 1));
        raw.ReadUntilClosed(closed, 50);
      }
    }
    if (!closed) {
      EXPECT_EQ(raw.ReadUntilClosed(closed), "");
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(Since(start), 350ms);
    EXPECT_LT(Since(start), 3s);
  }
  // Logged on in time, a connection may then stay idle past it.
  RawSocket raw(server.Server->Port());
  raw.Send(logon);
  EXPECT_FALSE(raw.ReadFrame().empty());
  std::this_thread::sleep_for(800ms);
  bool closed = true;
  raw.ReadUntilClosed(closed, 10);
  EXPECT_FALSE(closed);
}

TEST(Strangers, StrangersCannotTakeTheSlotsOfUsers) {
  TestServer server([](ServerSettings& s) {
    s.MaxConnections = 8;
    s.MaxPendingLogons = 3;
  });
  const auto loggedOn = [&] {
    auto c = std::make_unique<ClientConnection>(server.Client());
    c->Logon("pedro", "");
    return c;
  };
  std::vector<std::unique_ptr<ClientConnection>> users;
  for (int i = 0; i < 4; ++i) users.push_back(loggedOn());
  // Three hundred peers connect and never log on.
  std::vector<std::unique_ptr<RawSocket>> strangers;
  for (int i = 0; i < 300; ++i) {
    strangers.push_back(std::make_unique<RawSocket>(server.Server->Port()));
  }
  // A user still logs on, and every logged-on user is still served.
  users.push_back(loggedOn());
  for (auto& user : users) {
    EXPECT_EQ(user->Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(2)}})).Rows.size(), 2u);
  }
  EXPECT_LE(server.Server->OpenConnections(), 8u);
  // With every slot logged on, a stranger is closed as it arrives.
  for (int i = 0; i < 3; ++i) users.push_back(loggedOn());
  RawSocket late(server.Server->Port());
  bool closed = false;
  EXPECT_EQ(late.ReadUntilClosed(closed), "");
  EXPECT_TRUE(closed);
  for (auto& user : users) {
    EXPECT_EQ(user->Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(1)}})).Rows.size(), 1u);
  }
}

}  // namespace
