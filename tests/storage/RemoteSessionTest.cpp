// A remote session and its directories against the fake server: each operation with a remote
// branch sends its request through the session's client instead of touching files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "remote/FakeServer.h"

namespace engine {
namespace {

using namespace remote;
using remote_test::ConnectReply;
using remote_test::Reply;
using remote_test::TAction;
using remote_test::TFakeServer;
using remote_test::TLoggedRequest;

// The scripted server side of these tests: it picks a reply by request code alone and keeps no
// state. Opening any directory yields handle 41, the number the client must then send back. Codes
// without a case, such as login, commit or close, get a reply with no values added.
TAction Answer(const TLoggedRequest& request) {
  switch (request.Code) {
    case REQUEST_CONNECTPARAMS:
    case REQUEST_RECONNECT:
      return ConnectReply();
    case REQUEST_OPENDATADIR:
      return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(41); })};
    case REQUEST_GETTABLENAMES:
      return {Reply(0, false, [](TRequestFrame& f) {
        f.AddInt32(2);
        f.AddText("Parts");
        f.AddText("Prices");
      })};
    // The second argument is compared as the table name, so "Parts" exists and "Other" does not.
    case REQUEST_TABLEEXISTS:
      return {
          Reply(0, false, [&request](TRequestFrame& f) { f.AddBool(request.Args[1] == "Parts"); })};
    default:
      return {Reply(0, false)};
  }
}

// Copies the value's four bytes in host order, the form in which logged arguments are compared: on
// a little-endian machine 41 gives 29 00 00 00 in hex.
std::string Int32(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

TEST(RemoteSessionTest, DirectoryOperationsTravelWithTheServersHandle) {
  TFakeServer server(true, Answer);
  TDataSession session(false);
  session.Remote = true;
  TRemoteClient& client = session.RemoteClient();
  client.RemotePort = server.Port();
  client.RemoteUser = "ana";
  client.RemotePassword = "pw";
  client.Connect();
  ASSERT_TRUE(client.Login());

  TDataDirectory* directory = session.OpenDirectory("Def", "");
  EXPECT_EQ(directory->Handle, 41u);
  EXPECT_EQ(session.OpenDirectory(" def ", ""), directory);  // shared by name, no request
  std::vector<std::string> names;
  EXPECT_TRUE(directory->GetTableNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"Parts", "Prices"}));
  EXPECT_TRUE(directory->TableExists("Parts", false));
  EXPECT_FALSE(directory->TableExists("Other", false));
  directory->StartTransaction(false);
  directory->Commit(true, true, false);
  session.AddPassword("Secreto");
  EXPECT_TRUE(session.Passwords().empty());  // kept by the server, not here
  session.SetLockWaitTime(250);              // a logged-in session resends its settings
  // Both opens returned the same directory, so it is closed twice; the list below expects a single
  // REQUEST_CLOSEDATADIR for the pair.
  session.CloseDirectory(directory);
  session.CloseDirectory(directory);

  const auto requests = server.Requests();
  std::vector<std::uint16_t> codes;
  for (const auto& request : requests) codes.push_back(request.Code);
  // The whole sequence must match in order, so an extra request fails the test too. The indexes
  // used below are positions in this list: 3 is the table names, 7 the commit, 9 the session
  // settings, 10 the close.
  EXPECT_EQ(codes,
            (std::vector<std::uint16_t>{
                REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_OPENDATADIR, REQUEST_GETTABLENAMES,
                REQUEST_TABLEEXISTS, REQUEST_TABLEEXISTS, REQUEST_STARTTXN, REQUEST_COMMITTXN,
                REQUEST_ADDPASSWORD, REQUEST_SESSIONPARAMS, REQUEST_CLOSEDATADIR}));
  EXPECT_EQ(requests[3].Args, std::vector<std::string>{Int32(41)});
  // The handle and two one-byte flags of value 1; the false passed third to Commit is not among
  // the arguments.
  EXPECT_EQ(requests[7].Args,
            (std::vector<std::string>{Int32(41), std::string(1, 1), std::string(1, 1)}));
  // 250 is FA hex, sent as two bytes with the low one first. The explicit length 2 keeps the zero
  // byte, which would otherwise end the literal.
  EXPECT_EQ(requests[9].Args[3], std::string("\xfa\x00", 2));
  EXPECT_EQ(requests[10].Args, std::vector<std::string>{Int32(41)});
}

TEST(RemoteSessionTest, UnreachableServerRaises11280AndKeepsNothingLocally) {
  int port;
  {
    // The server lives only in this block, just long enough to supply a port number that nothing
    // listens on afterwards.
    TFakeServer gone(true, Answer);
    port = gone.Port();
  }
  TDataSession session(false);
  session.Remote = true;
  session.RemoteClient().RemotePort = port;
  session.RemoteClient().Timeout = 2;
  try {
    // No Connect was called, so the password request itself has to run into the missing server.
    session.AddPassword("Secreto");
    FAIL() << "a remote session added a password locally";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_REMOTECONNECT);
  }
  EXPECT_TRUE(session.Passwords().empty());
  EXPECT_THROW(session.RemoveAllPasswords(), EQUENTOEngineError);
}

}  // namespace
}  // namespace engine
