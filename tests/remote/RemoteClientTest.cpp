// The remote client against the fake server on loopback: framing with and without
// compression, the connect versions, reconnecting and resending, login, and refusing bad
// frames.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteRequests.h"
#include "remote/FakeServer.h"

namespace {

using namespace engine;
using namespace engine::remote;
using remote_test::ConnectReply;
using remote_test::Reply;
using remote_test::TAction;
using remote_test::TFakeServer;
using remote_test::TLoggedRequest;

// Copies the server's LAN mode to the client, which must happen before Connect because the connect
// request carries it. The timeout of 5 keeps a test from hanging on a reply that never comes.
std::unique_ptr<TRemoteClient> MakeClient(const TFakeServer& server) {
  auto client = std::make_unique<TRemoteClient>();
  client->RemotePort = server.Port();
  client->Timeout = 5;
  client->SetRemoteLAN(server.LAN());
  return client;
}

// Handlers answer both codes with ConnectReply, so a client that has lost its connection can come
// back through REQUEST_RECONNECT.
bool IsConnect(const TLoggedRequest& request) {
  return request.Code == REQUEST_CONNECTPARAMS || request.Code == REQUEST_RECONNECT;
}

// Runs Call and gives the engine error code it raised (0 when none).
template <typename Call>
int ErrorOf(Call call) {
  // Only engine errors are turned into a code; another exception passes through and fails the
  // test.
  try {
    call();
  } catch (const EQUENTOEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// Gives a braced list the type that TFakeServer::Codes returns. The call's parentheses also keep
// the commas from splitting the arguments of EXPECT_EQ.
std::vector<std::uint16_t> Codes(std::initializer_list<std::uint16_t> codes) {
  return codes;
}

TEST(RemoteClientTest, FrameSizesWithAndWithoutCompression) {
  for (const bool lan : {true, false}) {
    SCOPED_TRACE(lan ? "LAN" : "compressed");
    TFakeServer server(lan, [lan](const TLoggedRequest& request) {
      if (IsConnect(request)) return ConnectReply();
      return TAction{Reply(0, !lan, [](TRequestFrame& f) { f.AddBool(true); })};
    });
    auto client = MakeClient(server);
    client->Connect();
    // A long run of one character, so that the compressed request is certain to be shorter than
    // the plain one.
    const std::string name(300, 'x');
    EXPECT_TRUE(TableExists(*client, 5, name, false));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The connect request is never compressed: client version, LAN flag, identity, thread.
    EXPECT_EQ(requests[0].PayloadLength, 4 + 8 + 4 + 1 + 4 + requests[0].Args[2].size() + 4 + 4);
    EXPECT_EQ(requests[0].Args[1], std::string(1, lan ? 1 : 0));
    const TLoggedRequest& exists = requests[1];
    ASSERT_EQ(exists.Args.size(), 3u);
    EXPECT_EQ(exists.Args[1], name);
    // Each argument costs 4 bytes for its length: 8 for the handle, 304 for the name and 5 for the
    // flag make 317.
    const std::size_t plain = (4 + 4) + (4 + name.size()) + (4 + 1);
    if (lan) {
      EXPECT_EQ(exists.PayloadLength, plain);
    } else {
      // Builds the same request by hand and compresses what follows the 10-byte header, so the
      // expected length comes from the compressor and not from a fixed number.
      TRequestFrame same;
      same.BeginRequest();
      same.AddInt32(5);
      same.AddText(name);
      same.AddBool(false);
      EXPECT_EQ(exists.PayloadLength, CompressBuffer(same.Bytes().data() + 10, plain).size());
      EXPECT_LT(exists.PayloadLength, plain);
    }
    // The frame size counts the header too, and is based on the payload as sent, compressed or
    // not.
    EXPECT_EQ(exists.FrameSize, 10 + exists.PayloadLength);
  }
}

TEST(RemoteClientTest, ServerWithoutVersionIsTakenAs30300) {
  struct TCase {
    std::int64_t version;  // 0: the connect reply holds only the session id
    std::uint64_t expected;
    std::size_t paramArgs;  // LockProtocol is sent from 30400 on
  };
  // Version 0 makes ConnectReply leave the version out, and the client must then assume 30300 and
  // send one parameter fewer.
  for (const TCase& test : {TCase{0, 30300, 5}, TCase{30400, 30400, 6}, TCase{33000, 33000, 6}}) {
    SCOPED_TRACE(test.version);
    TFakeServer server(true, [&test](const TLoggedRequest& request) {
      if (IsConnect(request)) return ConnectReply(test.version);
      return TAction{Reply(0, false)};
    });
    auto client = MakeClient(server);
    client->Connect();
    // The session id that ConnectReply gives.
    EXPECT_EQ(client->ServerSessionId(), 7);
    EXPECT_EQ(client->ServerVersion(), test.expected);
    TRemoteSessionParams params;
    params.LockProtocol = 1;
    params.LockWaitTime = 0x1234;
    client->SendSessionParams(params);
    const TLoggedRequest sent = server.Requests().back();
    ASSERT_EQ(sent.Code, REQUEST_SESSIONPARAMS);
    ASSERT_EQ(sent.Args.size(), test.paramArgs);
    // LockWaitTime 0x1234 in little-endian order. It is at index 3 for each of the three versions,
    // so the optional LockProtocol comes behind it.
    EXPECT_EQ(sent.Args[3], std::string("\x34\x12"));
    // Looked up from the end because its index is 4 or 5, depending on whether LockProtocol was
    // sent. The length is needed for the zero byte.
    EXPECT_EQ(sent.Args.back(), std::string("\x14\x00", 2));
  }
}

// The client notices the lost connection while waiting for the reply, reconnects and sends the
// read again, all inside the one TableExists call, so the caller sees only the result.
TEST(RemoteClientTest, ReadIsResentOnceAfterReconnect) {
  TFakeServer server(false, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    // The first connection drops the request unanswered; the second answers it.
    if (request.Connection == 1) return TAction{{}, true};
    return TAction{Reply(0, true, [](TRequestFrame& f) { f.AddBool(true); })};
  });
  auto client = MakeClient(server);
  client->SetRemoteLAN(false);
  client->Connect();
  EXPECT_TRUE(TableExists(*client, 3, "Parts", false));
  EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_TABLEEXISTS, REQUEST_RECONNECT,
                                   REQUEST_TABLEEXISTS}));
  const auto requests = server.Requests();
  // The reconnect announces the session the server gave, and the pending request survives it.
  EXPECT_EQ(requests[2].Args[1], std::string("\x07\0\0\0", 4));
  // Equal arguments show that reconnecting did not overwrite the request waiting to be resent.
  EXPECT_EQ(requests[3].Args, requests[1].Args);
  EXPECT_TRUE(client->Connected());
}

// When the connection drops after sending, the client can't tell whether the server started the
// transaction. Sending again could start it twice, so the loss is raised to the caller.
TEST(RemoteClientTest, WriteThatReachedTheServerIsNotResent) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    if (request.Code == REQUEST_STARTTXN) return TAction{{}, true};
    return TAction{Reply(0, false)};
  });
  auto client = MakeClient(server);
  client->Connect();
  EXPECT_EQ(ErrorOf([&] { StartTransaction(*client, 2); }), QUENTO_REMOTECOMMLOST);
  // The client stays disconnected after the error; reconnecting is left to the next request.
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_STARTTXN}));
  // The next request reconnects first.
  Commit(*client, 2, true, false);
  EXPECT_EQ(server.Codes(),
            Codes({REQUEST_CONNECTPARAMS, REQUEST_STARTTXN, REQUEST_RECONNECT, REQUEST_COMMITTXN}));
}

// A record read that takes the record's lock changes the server's state: once it reached the
// server it is not sent again, while the same read without the lock is.
TEST(RemoteClientTest, RecordReadThatLocksIsNotResent) {
  for (const bool lock : {false, true}) {
    TFakeServer server(true, [](const TLoggedRequest& request) {
      if (IsConnect(request)) return ConnectReply();
      // The first connection drops the read in both runs, so the lock flag alone decides whether
      // the second connection comes about.
      if (request.Connection == 1) return TAction{{}, true};
      return TAction{Reply(0, false, [](TRequestFrame& f) {
        // The reply a resent read gets: a 16-bit zero and then a position.
        f.AddInt16(0);
        for (int i = 0; i < 5; ++i) f.AddInt32(1);
        f.AddDouble(693594.0);
        f.AddInt32(1);
        f.AddText("k");
        f.AddBool(false);
        f.AddBool(false);
      })};
    });
    auto client = MakeClient(server);
    client->Connect();
    TRemotePosition position;
    const auto read = [&] {
      // The last argument is the record size; with nullopt the reply may end after the position,
      // as the handler's does.
      GetCurrentRecord(*client, 5, position, std::string(8, '\0'), lock, std::nullopt);
    };
    if (lock) {
      EXPECT_EQ(ErrorOf(read), QUENTO_REMOTECOMMLOST);
      // No REQUEST_RECONNECT here: the error is raised without a second try.
      EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_GETCURRECORD}));
    } else {
      EXPECT_EQ(ErrorOf(read), 0);
      EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_GETCURRECORD,
                                       REQUEST_RECONNECT, REQUEST_GETCURRECORD}));
    }
  }
}

// The handler drops every read, on the first connection and on the second. The client must give up
// after one resend, since otherwise it would go on reconnecting for as long as the server accepts.
TEST(RemoteClientTest, SecondLossOfAReadPassesOn) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    return TAction{{}, true};
  });
  auto client = MakeClient(server);
  client->Connect();
  EXPECT_EQ(ErrorOf([&] { GetTableNames(*client, 1); }), QUENTO_REMOTECOMMLOST);
  EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_GETTABLENAMES, REQUEST_RECONNECT,
                                   REQUEST_GETTABLENAMES}));
}

// The client asks the handler for a new name and password after each refusal and gives up after
// the third, raising the error and disconnecting.
TEST(RemoteClientTest, ThreeInvalidLoginsRaise11287) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    // Argument 0 is the user and argument 1 the password. A refusal leaves the connection open, so
    // the next try uses the same one.
    if (request.Args.at(1) == "right") return TAction{Reply(0, false)};
    return TAction{Reply(QUENTO_REMOTEINVLOGIN, false)};
  });
  struct TCase {
    std::vector<std::string> passwords;  // what the handler gives, one per call
    int error;
    std::size_t logins;
  };
  // The fourth password is there to show that it is never asked for: asked must stop at 3. In the
  // second row "right" succeeds at the second try.
  for (const TCase& test :
       {TCase{{"a", "b", "c", "d"}, QUENTO_REMOTEINVLOGIN, 3}, TCase{{"a", "right"}, 0, 2}}) {
    // The client of one row is gone before the next connects, which matters because the single
    // server takes one connection at a time.
    auto client = MakeClient(server);
    client->Connect();
    std::size_t asked = 0;
    client->SetLoginHandler([&](std::string& user, std::string& password) {
      user = "ana";
      password = test.passwords.at(asked++);
      return true;
    });
    // The log runs on over both rows and already holds this client's connect request, so only the
    // difference counts the logins.
    const std::size_t before = server.Requests().size();
    try {
      EXPECT_TRUE(client->Login());
      // Reached only if Login did not raise, so it fails a row that expects an error.
      EXPECT_EQ(test.error, 0);
      EXPECT_TRUE(client->LoggedIn());
    } catch (const EQUENTOEngineError& e) {
      EXPECT_EQ(e.ErrorCode, test.error);
      // The default host, as the test sets none. The user name is the one the login handler filled
      // in.
      EXPECT_EQ(e.ServerName, "127.0.0.1");
      EXPECT_EQ(e.UserName, "ana");
      EXPECT_FALSE(client->Connected());
    }
    EXPECT_EQ(asked, test.logins);
    EXPECT_EQ(server.Requests().size() - before, test.logins);
  }
}

// A handler that returns false is a cancelled login: Login returns false without raising, sends no
// login request and closes the connection.
TEST(RemoteClientTest, DeclinedLoginEndsSilentlyDisconnected) {
  TFakeServer server(true, [](const TLoggedRequest&) { return ConnectReply(); });
  auto client = MakeClient(server);
  client->Connect();
  client->SetLoginHandler([](std::string&, std::string&) { return false; });
  EXPECT_FALSE(client->Login());
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS}));
}

TEST(RemoteClientTest, BadReplyFramesAreRefused) {
  // Writes a bare 10-byte header with code 0 and whatever sizes it is given, consistent or not.
  auto header = [](std::uint32_t frameSize, std::uint32_t payload) {
    std::vector<std::uint8_t> bytes(10);
    engine::remote::WriteFrameHeader(bytes.data(), {frameSize, 0, payload});
    return bytes;
  };
  // The header announces 40 bytes but only 20 are sent before the connection closes.
  std::vector<std::uint8_t> truncated = header(40, 30);
  truncated.resize(20);
  // The sizes agree (10 + 5 = 15), so the frame itself is accepted. Its argument then claims
  // 0x1000 = 4096 bytes while one is left.
  std::vector<std::uint8_t> longArgument = header(15, 5);
  longArgument.insert(longArgument.end(), {0x00, 0x10, 0x00, 0x00, 0x01});
  struct TCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int error;
  };
  // The first two rows have sizes that agree, 0xFFFFFFF0 being 0xFFFFFFE6 + 10, so only the upper
  // bound can refuse them. In "sizes disagree" a frame of 12 would leave a payload of 2, not 9.
  const std::vector<TCase> cases = {
      {"huge frame size", header(0xFFFFFFF0u, 0xFFFFFFE6u), QUENTO_REMOTECOMMLOST},
      {"size beyond the bound", header(kMaxFrameSize + 1, kMaxFrameSize - 9),
       QUENTO_REMOTECOMMLOST},
      {"size below the header", header(6, 0), QUENTO_REMOTECOMMLOST},
      {"truncated frame", truncated, QUENTO_REMOTECOMMLOST},
      {"sizes disagree", header(12, 9), QUENTO_REMOTECOMMLOST},
      {"argument past the end", longArgument, QUENTO_UNCOMPRESS},
      {"compressed garbage", header(14, 4), QUENTO_REMOTECOMMLOST},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The bad argument must reach the reader as it is, hence LAN for that row. The others run
    // compressed, which the garbage row needs in order to fail while inflating.
    const bool lan = test.error == QUENTO_UNCOMPRESS;
    TFakeServer server(lan, [&test](const TLoggedRequest& request) {
      if (IsConnect(request)) return ConnectReply();
      std::vector<std::uint8_t> bytes = test.bytes;
      // Picks out the "compressed garbage" row by its frame size of 14 and adds the 4 payload
      // bytes its header announces.
      if (bytes.size() == 10 && engine::remote::ReadFrameHeader(bytes.data()).FrameSize == 14) {
        bytes.insert(bytes.end(), {1, 2, 3, 4});
      }
      // Closing after the bytes makes a frame that is too short end as a lost connection instead
      // of a wait for the timeout.
      return TAction{bytes, true};
    });
    auto client = MakeClient(server);
    client->Connect();
    EXPECT_EQ(ErrorOf([&] { TableExists(*client, 1, "t", false); }), test.error);
  }
}

TEST(RemoteClientTest, ErrorReplyCarriesTheServersTexts) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    return TAction{Reply(QUENTO_REMOTENODB, false, [](TRequestFrame& f) {
      // By position: the user, the database, three texts left empty and the extra text.
      for (const char* text : {"ana", "Def", "", "", "", "more"}) f.AddText(text);
    })};
  });
  auto client = MakeClient(server);
  client->RemoteHost = "localhost";
  client->Connect();
  try {
    OpenDataDir(*client, "Def");
    FAIL() << "no error";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_REMOTENODB);
    // Not part of the reply: the client fills in its own RemoteHost, which is why the test sets
    // one that differs from the default.
    EXPECT_EQ(e.ServerName, "localhost");
    EXPECT_EQ(e.UserName, "ana");
    EXPECT_EQ(e.DatabaseName, "Def");
    EXPECT_EQ(e.ExtraText, "more");
  }
  // An error reported by the server is a complete reply, so unlike a lost frame it leaves the
  // connection usable.
  EXPECT_TRUE(client->Connected());
}

// One client call spans two exchanges. The server answers the first request with a callback code,
// the client runs the Password callback and sends its result, and the reply to that is the final
// one.
TEST(RemoteClientTest, ServerCallbackIsAnsweredBeforeTheFinalReply) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    if (request.Code == REQUEST_GETDATAHEADER) {
      return TAction{Reply(QUENTO_REMOTECALLBACK, false, [](TRequestFrame& f) { f.AddInt32(0); })};
    }
    return TAction{Reply(0, false, [](TRequestFrame& f) { f.AddText(std::string(127, 'h')); })};
  });
  auto client = MakeClient(server);
  client->Connect();
  TCursorCallbacks callbacks;
  int asked = 0;
  // Returns true and counts its calls, so the check below can tell that it ran exactly once.
  callbacks.Password = [&] { return ++asked > 0; };
  EXPECT_EQ(GetDataHeader(*client, 9, "secret", false, callbacks), std::string(127, 'h'));
  EXPECT_EQ(asked, 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.back().Code, REQUEST_CALLBACKRESPONSE);
  // The response has a single one-byte argument, the callback's true.
  EXPECT_EQ(requests.back().Args, std::vector<std::string>{std::string(1, 1)});
}

// Gives nearly every field its own value, so that two fields read in the wrong order would show.
TEST(RemoteClientTest, PositionRepliesRoundTrip) {
  TFakeServer server(false, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    return TAction{Reply(0, true, [](TRequestFrame& f) {
      f.AddInt32(4);
      f.AddInt32(17);
      f.AddInt32(250);
      f.AddInt32(300);
      f.AddInt32(12);
      // The offset 693594.0 is taken off again by the client, leaving 46000.5.
      f.AddDouble(693594.0 + 46000.5);
      f.AddInt32(250);
      f.AddText("key\0bytes");
      f.AddBool(false);
      f.AddBool(true);
    })};
  });
  auto client = MakeClient(server);
  client->Connect();
  TRemotePosition from;
  // Bytes of 0xff show that the key is sent unchanged, as binary data and not as text.
  from.Key = std::string(6, '\xff');
  const TRemotePosition got = SetToRecNo(*client, 11, from, 4);
  EXPECT_EQ(got.SequenceNumber, 4);
  EXPECT_EQ(got.RecordId, 17);
  EXPECT_EQ(got.RecordCount, 250);
  // The reply's fourth integer is 300, the last number used, and the client adds one.
  EXPECT_EQ(got.Counters.NextRecordNumber, 301u);
  EXPECT_EQ(got.Counters.LastAutoInc, 12u);
  EXPECT_DOUBLE_EQ(got.Counters.LastWriteTime, 46000.5);
  EXPECT_EQ(got.Counters.IndexRecordCount, 250u);
  EXPECT_EQ(got.Key, "key");
  EXPECT_FALSE(got.AtBeginning);
  EXPECT_TRUE(got.AtEnd);
  const auto sent = server.Requests().back();
  // Handle 11, the key, the two flags of an otherwise untouched position, and record number 4.
  EXPECT_EQ(sent.Args,
            (std::vector<std::string>{std::string("\x0b\0\0\0", 4), from.Key, std::string(1, 1),
                                      std::string(1, 1), std::string("\x04\0\0\0", 4)}));
}

TEST(RemoteClientTest, LogoutSendsWithoutAwaitingAReply) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    if (request.Code == REQUEST_LOGIN) return TAction{Reply(0, false)};
    // Nothing is sent back for the logout, so a client that waited for a reply would run into its
    // timeout.
    return TAction{};
  });
  auto client = MakeClient(server);
  // With the user and password set beforehand, Login needs no login handler.
  client->RemoteUser = "ana";
  client->RemotePassword = "pw";
  client->Connect();
  ASSERT_TRUE(client->Login());
  client->Logout();
  EXPECT_FALSE(client->LoggedIn());
  EXPECT_FALSE(client->Connected());
  // Logout may return before the server thread has read the request, so the test looks every 5 ms,
  // for at most about a second, until the third code is logged.
  for (int i = 0; i < 200 && server.Codes().size() < 3; ++i) usleep(5000);
  EXPECT_EQ(server.Codes(), Codes({REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_LOGOUT}));
}

TEST(RemoteClientTest, TraceTextsNameTheRequestsAndReplies) {
  TFakeServer server(true, [](const TLoggedRequest& request) {
    if (IsConnect(request)) return ConnectReply();
    return TAction{Reply(0, false)};
  });
  auto client = MakeClient(server);
  client->RemoteTrace = true;
  std::vector<std::string> traces;
  client->SetTraceHandler([&](const std::string& text) {
    traces.push_back(text);
    // Thrown on purpose: the client must swallow what a trace handler throws, or the first trace
    // would already break off Connect.
    throw std::runtime_error("swallowed");
  });
  client->Connect();
  RemoveAllPasswords(*client);
  ASSERT_EQ(traces.size(), 4u);
  const std::string port = std::to_string(server.Port());
  // A search with rfind from position 0 matches only at the start, which leaves out the elapsed
  // time that differs on each run.
  EXPECT_EQ(traces[0].rfind("Connection to port " + port + " at host 127.0.0.1 completed in ", 0),
            0u);
  EXPECT_EQ(
      traces[2].rfind("Send request - Code: REQUEST_DELALLPASSWORDS Size: 10 Total Time: ", 0), 0u);
  // Size 10 is a bare header, as neither the request nor its reply has arguments.
  EXPECT_EQ(traces[3].rfind("Receive reply - Code: QUENTO_NONE Size: 10 Total Time: ", 0), 0u);
}

TEST(RemoteClientTest, NothingListeningRaises11280) {
  int port;
  {
    // Borrowed only for its port. Leaving the block closes the listening socket, so the port is a
    // real one on which nobody answers.
    TFakeServer gone(true, [](const TLoggedRequest&) { return TAction{}; });
    port = gone.Port();
  }
  TRemoteClient client;
  client.RemotePort = port;
  client.Timeout = 2;
  EXPECT_EQ(ErrorOf([&] { client.Connect(); }), QUENTO_REMOTECONNECT);
  EXPECT_FALSE(client.Connected());
}

// A finished request frame serves as the reply, since both share one layout. The four integers
// read back in order, and the fifth read must raise instead of running past the end.
TEST(RemoteFrameTest, ReadingPastTheLastArgumentRaises15002) {
  TRequestFrame frame;
  frame.SetRequestCode(0);
  frame.BeginRequest();
  for (std::uint32_t i = 0; i < 4; ++i) frame.AddInt32(i);
  frame.EndRequest(false);
  TReplyReader reply;
  reply.DecodeReply(frame.Bytes(), false);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reply.ReadInt32(), i);
  EXPECT_EQ(ErrorOf([&] { reply.ReadReplyParam(); }), QUENTO_UNCOMPRESS);
  // An argument of another width than its field is refused, not copied.
  reply.DecodeReply(frame.Bytes(), false);
  EXPECT_EQ(ErrorOf([&] { reply.ReadInt16(); }), QUENTO_UNCOMPRESS);
}

TEST(RemoteFrameTest, RequestBeyondTheFrameBoundIsRefusedBeforeCopying) {
  TRequestFrame frame;
  frame.BeginRequest();
  // Only 4 bytes exist behind the huge length, so copying before the check would read far outside
  // the array.
  const char small[4] = {};
  // The length is checked before the bytes are touched.
  EXPECT_EQ(ErrorOf([&] { frame.AddRequestParam(small, std::size_t{kMaxFrameSize} + 1); }),
            QUENTO_REMOTEINVREQUEST);
  frame.AddInt32(1);
  // Counts the integer alone, 4 bytes of length and 4 of value: the refused argument has left
  // nothing in the frame.
  EXPECT_EQ(frame.PlainPayloadLength(), 8u);
}

TEST(RemoteFrameTest, RequestNames) {
  struct TCase {
    std::uint16_t code;
    const char* name;
  };
  // The rows sit on the edges of the known codes: 116 and 120 enclose a gap, 138 is followed by
  // another unnamed code, and 65535 is the largest a code can be. A code without a name gives an
  // empty text.
  for (const TCase& test :
       {TCase{0, "REQUEST_RECONNECT"}, TCase{82, "REQUEST_CONNECTPARAMS"},
        TCase{116, "REQUEST_EXPORTTABLE"}, TCase{117, ""}, TCase{118, ""}, TCase{119, ""},
        TCase{120, "REQUEST_TEXTINDEXPARAMS"}, TCase{138, "REQUEST_DELETERECORDBLOCK"},
        TCase{139, ""}, TCase{65535, ""}}) {
    EXPECT_EQ(GetRequestName(test.code), test.name) << test.code;
  }
}

}  // namespace
