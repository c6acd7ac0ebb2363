// A prepared statement of a remote session against the fake server: the text and the parameter
// values travel to the server, the kind and counts come back, and a transaction statement the
// server ran is mirrored on the local directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/sql/QueryStatement.h"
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

// Runs prepared statements of a remote session against a fake server and checks both ends of the
// exchange. TStatementServer supplies the scripted replies, the fixture logs in and opens a
// directory through them, and each test then creates, prepares and executes a TQueryStatement on
// that directory. The server's request log shows what was sent, while the statement and the
// directory show what the client made of the replies. This helper builds the four raw bytes that a
// 32-bit argument has in the log.
std::string Int32(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

struct TStatementServer {
  // Reported in the reply to a prepare request, so a test must set it before it calls Prepare().
  std::uint8_t Kind = skUpdate;

  TAction Answer(const TLoggedRequest& request) {
    switch (request.Code) {
      case REQUEST_CONNECTPARAMS:
        return ConnectReply();
      case REQUEST_OPENDATADIR:
        // 41 stands for the opened directory and comes back as the argument of the create request;
        // 88 below does the same for the statement in the prepare request.
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(41); })};
      case REQUEST_CREATESTMT:
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(88); })};
      case REQUEST_PREPARESTMT:
        return {Reply(0, false, [this](TRequestFrame& f) {
          f.AddByte(Kind);
          f.AddBool(false);
          f.AddBool(false);
          f.AddBool(false);  // select-all
          f.AddInt32(1);     // parameter count
        })};
      case REQUEST_EXECUTESTMT:
        return {Reply(0, false, [](TRequestFrame& f) {
          // The client takes these in this order, first the execution time and then the affected
          // rows.
          f.AddDouble(0.25);
          f.AddInt32(3);
        })};
      default:
        // Requests that need no values back, such as freeing a statement, get an empty reply.
        return {Reply(0, false)};
    }
  }
};

class QueryRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession.Remote = true;
    TRemoteClient& client = FSession.RemoteClient();
    client.RemotePort = FServer.Port();
    client.RemoteUser = "ana";
    client.RemotePassword = "pw";
    client.Connect();
    // A failed login ends SetUp() here, and GoogleTest then skips the test body, so no test runs
    // with a null FDirectory.
    ASSERT_TRUE(client.Login());
    FDirectory = FSession.OpenDirectory("Def", "");
  }

  std::vector<TLoggedRequest> StatementRequests() const {
    std::vector<TLoggedRequest> requests;
    for (const TLoggedRequest& request : FServer.Requests()) {
      // Keeps the statement requests and drops those of connecting and opening the directory. The
      // range test relies on the numeric order of the request codes.
      if (request.Code >= REQUEST_CREATESTMT && request.Code <= REQUEST_FREESTMT) {
        requests.push_back(request);
      }
    }
    return requests;
  }

  TStatementServer FStatements;
  // Declared after FStatements, which its callback uses, and before FSession, so that the session
  // is destroyed while the server still exists.
  TFakeServer FServer{true, [this](const TLoggedRequest& r) { return FStatements.Answer(r); }};
  TDataSession FSession{false};
  TDataDirectory* FDirectory = nullptr;
};

TEST_F(QueryRemoteTest, TextAndParametersGoToTheServerAndTheCountsComeBack) {
  TFieldDesc param{};
  param.FieldType = 4;
  param.PhysSize = 4;
  param.Offset = 2;
  // With offset 2, byte 2 is the indicator 1 and bytes 3 to 6 hold the value 7, low byte first.
  // The bytes around them belong to no parameter and must not be sent, so the request carries five
  // bytes, 01 07 00 00 00.
  const std::uint8_t values[8] = {0, 0, 1, 7, 0, 0, 0, 0};
  {
    // The inner block ends the statement's life before the log is read; its destruction sends the
    // fourth request, the one that frees it.
    TQueryStatement statement(*FDirectory);
    statement.Prepare("UPDATE Parts SET Qty = ?");
    EXPECT_EQ(statement.StatementKind, skUpdate);
    EXPECT_EQ(statement.ParamCount, 1);
    EXPECT_EQ(statement.Execute(1, &param, values, false), nullptr);
    EXPECT_EQ(statement.RowsAffected, 3);
    EXPECT_DOUBLE_EQ(statement.ExecutionTime, 0.25);
  }
  const std::vector<TLoggedRequest> requests = StatementRequests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Code, REQUEST_CREATESTMT);
  EXPECT_EQ(requests[0].Args, std::vector<std::string>{Int32(41)});
  EXPECT_EQ(requests[1].Code, REQUEST_PREPARESTMT);
  EXPECT_EQ(requests[1].Args.at(0), Int32(88));
  EXPECT_NE(std::find(requests[1].Args.begin(), requests[1].Args.end(),
                      std::string("UPDATE Parts SET Qty = ?")),
            requests[1].Args.end());
  EXPECT_EQ(requests[2].Code, REQUEST_EXECUTESTMT);
  // Handle, parameter count, the descriptor, the indicator and value, progress wanted.
  ASSERT_EQ(requests[2].Args.size(), 5u);
  // The count takes two bytes. The explicit length keeps the zero byte, at which a plain literal
  // would stop.
  EXPECT_EQ(requests[2].Args[1], std::string("\x01\x00", 2));
  EXPECT_EQ(requests[2].Args[2].size(), sizeof(TFieldDesc));
  EXPECT_EQ(requests[2].Args[3], std::string("\x01\x07\x00\x00\x00", 5));
  EXPECT_EQ(requests[3].Code, REQUEST_FREESTMT);
}

// A BLOB parameter's value in the caller's buffer is its length and a pointer to its bytes: the
// request carries the indicator and the length with the pointer's place zeroed, then the bytes.
TEST_F(QueryRemoteTest, BlobParametersSendTheirBytesAndNeverTheAddress) {
  struct TCase {
    const char* Name;
    bool NotNull;
    std::string Bytes;
    std::string SentLength;
    std::string SentBytes;
  };
  const std::vector<TCase> cases = {
      {"memo", true, "a long memo", Int32(11), "a long memo"},
      {"empty", true, "", Int32(0), ""},
      {"NULL", false, "ignored", Int32(0), ""},
  };
  // Four bytes of length and a pointer: 12 bytes where pointers take 8.
  constexpr std::size_t kValueSize = 4 + sizeof(const std::uint8_t*);
  for (const TCase& c : cases) {
    TFieldDesc param{};
    param.FieldType = fldBlob;
    param.SubType = fldstMemo;
    param.PhysSize = kValueSize;
    param.Offset = 3;
    // The filler makes stray bytes visible: any byte from before the indicator would show up in
    // the request as ee.
    std::vector<std::uint8_t> buffer(param.Offset + 1 + kValueSize, 0xEE);
    buffer[param.Offset] = c.NotNull ? 1 : 0;
    const auto length = static_cast<std::uint32_t>(c.Bytes.size());
    const auto* address = reinterpret_cast<const std::uint8_t*>(c.Bytes.data());
    std::memcpy(buffer.data() + param.Offset + 1, &length, 4);
    // The pointer follows one indicator byte and four length bytes. It is copied bytewise because
    // that place need not be aligned. In the NULL case the length and pointer are filled in too,
    // yet neither may reach the server.
    std::memcpy(buffer.data() + param.Offset + 5, &address, sizeof address);
    {
      TQueryStatement statement(*FDirectory);
      statement.Prepare("UPDATE Parts SET Notes = ?");
      statement.Execute(1, &param, buffer.data(), true);
    }
    // Index 2 follows create and prepare. It holds for each case only because the log is cleared
    // at the end of the loop body.
    const TLoggedRequest execute = StatementRequests().at(2);
    ASSERT_EQ(execute.Code, REQUEST_EXECUTESTMT) << c.Name;
    // Handle, parameter count, the descriptor, indicator and value, the bytes, progress wanted.
    ASSERT_EQ(execute.Args.size(), 6u) << c.Name;
    // For the memo this is 01, then 0b 00 00 00 for its 11 bytes, then zeros where the pointer
    // stood.
    const std::string value =
        std::string(1, c.NotNull ? '\1' : '\0') + c.SentLength + std::string(sizeof address, '\0');
    EXPECT_EQ(execute.Args[3], value) << c.Name;
    EXPECT_EQ(execute.Args[4], c.SentBytes) << c.Name;
    EXPECT_EQ(execute.Args[5], std::string(1, '\1')) << c.Name;
    FServer.ClearLog();
  }
}

TEST_F(QueryRemoteTest, TransactionStatementsAreMirroredAndSelectResultsRefused) {
  TQueryStatement statement(*FDirectory);
  FStatements.Kind = skStartTransaction;
  statement.Prepare("START TRANSACTION");
  statement.Execute(0, nullptr, nullptr, false);
  EXPECT_TRUE(FDirectory->InTransaction());
  FStatements.Kind = skCommit;
  statement.Prepare("COMMIT");
  statement.Execute(0, nullptr, nullptr, false);
  EXPECT_FALSE(FDirectory->InTransaction());

  FStatements.Kind = skSelect;
  statement.Prepare("SELECT * FROM Parts");
  // Counted after Prepare(), so only a request sent by Execute() could change it. An equal count
  // afterwards shows that the SELECT was refused on the client.
  const std::size_t before = FServer.Requests().size();
  try {
    statement.Execute(0, nullptr, nullptr, false);
    FAIL() << "a remote SELECT returned no result cursor silently";
  } catch (const EQUENTOEngineError& error) {
    EXPECT_EQ(error.ErrorCode, QUENTO_REMOTECONNECT);
  }
  EXPECT_EQ(FServer.Requests().size(), before);
}

}  // namespace
}  // namespace engine
