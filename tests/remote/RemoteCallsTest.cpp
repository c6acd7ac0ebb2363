// The request layouts of the client calls, and the parts that depend on the server's version,
// checked argument by argument at the fake server; each reply is read back in its layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Adds a position in the order the client reads it: five integers, the write time, another
// integer, the key and two flags. The time 693594.0 is the offset the client subtracts, so it
// reads back as 0.
void AddPosition(TRequestFrame& f) {
  for (int i = 0; i < 5; ++i) f.AddInt32(9);
  f.AddDouble(693594.0);
  f.AddInt32(9);
  f.AddText("kkkkkk");
  f.AddBool(false);
  f.AddBool(false);
}

// One row of the layout test. The version goes into the connect reply, and call runs the client
// function along with its own checks on the result. An empty reply function makes the server
// answer with a bare header.
struct TCase {
  const char* name;
  std::int64_t version;
  std::function<void(TRemoteClient&)> call;
  std::uint16_t code;                 // 0: no request expected
  std::vector<std::size_t> argSizes;  // the request's arguments after the handle
  std::function<void(TRequestFrame&)> reply;
};

// The six-byte key is the 6 that opens several expected size lists; the 1, 1 behind it are the
// position's two flags.
TRemotePosition Position() {
  TRemotePosition position;
  position.Key = "kkkkkk";
  return position;
}

// The strings have telling lengths, such as 5 for the description, 768 for a field and 120 for an
// index, so that they can be recognized in a list of sizes.
TRemoteTableDef TableDef() {
  TRemoteTableDef def;
  def.Password = "pw";
  def.Description = "parts";
  def.FieldDescs = {std::string(768, 'f'), std::string(768, 'g')};
  def.IndexDescs = {std::string(120, 'i')};
  def.TextIndexDesc = std::string(120, 't');
  def.TextIndexParams.StopWords = std::vector<std::string>{"a", "the"};
  def.TextIndexParams.SpaceChars = " ,";
  return def;
}

// The arguments of the table definition after name and flags: language ... BLOB block size,
// field count, the fields, index count, the indexes.
std::vector<std::size_t> TableDefSizes(bool withTextIndex) {
  // The 5 is "parts". The 2 before the first 768 is the width of the field count, not its value,
  // and the 1 before 120 is likewise the width of the index count.
  std::vector<std::size_t> sizes = {2, 2, 2, 2, 1, 2, 5, 2, 2, 768, 768, 1, 120};
  // Here 120 is the text index description, 1 and 3 are the stop words "a" and "the", and 2 is the
  // space characters. The 0 is an empty argument, which is still sent.
  if (withTextIndex) sizes.insert(sizes.end(), {120, 4, 1, 3, 2, 0});
  sizes.push_back(1);
  return sizes;
}

// Takes the first list by value and grows that copy, so calls can be nested to put the name and
// flags before a table definition and the trailing flags after it.
std::vector<std::size_t> Join(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every row gets its own server and client. The handle is compared by value and the other
// arguments by width, so an argument that is missing, added or of another width for the row's
// version shows up.
TEST(RemoteCallsTest, RequestLayoutsFollowTheServersVersion) {
  const std::string record(40, 'r');
  const std::vector<TCase> cases = {
      {"find with record",
       33000,
       [&](TRemoteClient& c) {
         // In the expected sizes, 6, 1, 1 is the position and 3 is the text "key". The reply puts
         // the found flag first, then a position, then the 40-byte record.
         const TRemoteFound found = Find(c, 8, Position(), "key", 2, true, 3, record.size());
         EXPECT_TRUE(found.Found);
         EXPECT_EQ(found.Record, record);
       },
       REQUEST_FIND,
       {6, 1, 1, 3, 4, 1, 1, 1},
       [&](TRequestFrame& f) {
         f.AddBool(true);
         AddPosition(f);
         f.AddText(record);
       }},
      {"create table, old server",
       30300,
       [](TRemoteClient& c) { CreateTable(c, 8, "Parts", false, true, TableDef(), false); },
       REQUEST_CREATETABLE,
       Join({5, 1, 1}, Join(TableDefSizes(false), {1})),
       {}},
      {"create table, text index from 30400",
       30400,
       [](TRemoteClient& c) { CreateTable(c, 8, "Parts", false, true, TableDef(), true); },
       REQUEST_CREATETABLE,
       Join({5, 1, 1}, Join(TableDefSizes(true), {1})),
       {}},
      {"restructure",
       33000,
       [](TRemoteClient& c) { RestructureTable(c, 8, "Parts", false, TableDef(), 77, true, 0, 0); },
       REQUEST_RESTRUCTURETABLE,
       Join({5, 1}, Join(TableDefSizes(true), {4, 1, 1, 1})),
       {}},
      {"callback filter before 31100",
       31000,
       [](TRemoteClient& c) {
         // This server gets just two one-byte flags after the handle and answers with the filter
         // number alone.
         EXPECT_EQ(AddCallbackFilter(c, 8, {.AfterOthers = true, .EstimateCounts = true}), 5u);
       },
       REQUEST_ADDCALLBACKFILTER,
       {1, 1},
       [](TRequestFrame& f) { f.AddInt32(5); }},
      {"expression filter from 31100",
       31100,
       [](TRemoteClient& c) {
         // The 5 in the expected sizes is the expression "tree!". This reply carries a level byte
         // behind the filter number, which is where the 2 checked below comes from.
         const TRemoteFilter filter =
             AddExprFilter(c, 8, "tree!", {.Owns = true, .CostBased = true});
         EXPECT_EQ(filter.Number, 6u);
         EXPECT_EQ(filter.OptimizeLevel, 2);
       },
       REQUEST_ADDEXPRFILTER,
       {4, 5, 1, 1, 1, 1},
       [](TRequestFrame& f) {
         f.AddInt32(6);
         f.AddByte(2);
       }},
      {"cancel record before 30900 sends nothing",
       30800,
       [](TRemoteClient& c) { EXPECT_FALSE(CancelRecord(c, 8)); },
       0,
       {},
       {}},
      {"append with BLOB buffers from 32700",
       32700,
       [&](TRemoteClient& c) {
         // Behind the record and a flag come a 4-byte count, then 4, 1, 4, 4 for the buffer
         // holding "blob" and 4, 1, 4 for the empty one, which gets no argument for its bytes.
         AppendRecord(c, 8, Position(), record, true, {{3, true, "blob"}, {4, false, ""}});
       },
       REQUEST_APPENDRECORD,
       {6, 1, 1, 40, 1, 4, 4, 1, 4, 4, 4, 1, 4},
       AddPosition},
      {"modify before 31100 sends no BLOBs",
       31000,
       [&](TRemoteClient& c) {
         // A BLOB buffer is passed in, yet the expected sizes end with the two flags: for this
         // version the client has to leave it out.
         ModifyRecord(c, 8, Position(), record, true, true, {{3, true, "blob"}});
       },
       REQUEST_MODIFYRECORD,
       {6, 1, 1, 40, 1, 1},
       AddPosition},
      {"open BLOB on an old server",
       31000,
       [&](TRemoteClient& c) {
         const TRemoteBlob blob = OpenBlob(c, 8, Position(), 2, record, 1, true, false);
         // On this version the request begins with the position and the reply ends with one, and
         // no BLOB contents arrive. From 31100, as the next row shows, the position is gone from
         // the request and the reply holds the contents.
         EXPECT_TRUE(blob.Position.has_value());
         EXPECT_FALSE(blob.Data.has_value());
       },
       REQUEST_OPENBLOB,
       {6, 1, 1, 2, 40, 1, 1, 1},
       [&](TRequestFrame& f) {
         f.AddInt16(0);
         f.AddText(record);
         AddPosition(f);
       }},
      {"open BLOB kept on the client",
       31100,
       [&](TRemoteClient& c) {
         const TRemoteBlob blob = OpenBlob(c, 8, Position(), 2, record, 1, true, false);
         EXPECT_EQ(blob.Data, "contents");
       },
       REQUEST_OPENBLOB,
       {2, 40, 1, 1, 1},
       [&](TRequestFrame& f) {
         f.AddInt16(0);
         f.AddText(record);
         // The count must match the text that follows: "contents" has 8 bytes.
         f.AddInt32(8);
         f.AddText("contents");
       }},
      {"execute with parameters from 30900",
       30900,
       [](TRemoteClient& c) {
         // The explicit length 5 is needed because the value contains zero bytes; built from the
         // bare literal, the string would stop after two bytes. The expected 768 and 5 are this
         // parameter's two strings.
         const TRemoteExecuted done = ExecuteStatement(
             c, 8, {{std::string(768, 'd'), std::string("\x01\x05\0\0\0", 5), {}}}, true);
         EXPECT_EQ(done.RowsAffected, 12u);
       },
       REQUEST_EXECUTESTMT,
       {2, 768, 5, 1},
       [](TRequestFrame& f) {
         f.AddDouble(0.5);
         f.AddInt32(12);
       }},
      {"prepare on 32800",
       32800,
       [](TRemoteClient& c) {
         // The statement's 8 characters are the 8 in the expected sizes. The parameter count 3
         // comes last in the reply, after a byte and three flags.
         const TRemotePrepared prepared = PrepareStatement(c, 8, "SELECT 1", true, 0);
         EXPECT_EQ(prepared.ParamCount, 3u);
         EXPECT_EQ(prepared.SelectAll, true);
       },
       REQUEST_PREPARESTMT,
       {4, 8, 1, 4},
       [](TRequestFrame& f) {
         f.AddByte(1);
         f.AddBool(true);
         f.AddBool(false);
         f.AddBool(true);
         f.AddInt32(3);
       }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Declared before the client, so the client is destroyed first and the server's thread is
    // joined afterwards. The handler refers to the row, which outlives both.
    TFakeServer server(false, [&test](const TLoggedRequest& request) {
      if (request.Code == REQUEST_CONNECTPARAMS) return ConnectReply(test.version);
      // Compressed, because the server is created as not LAN.
      return TAction{Reply(0, true, test.reply)};
    });
    TRemoteClient client;
    client.RemotePort = server.Port();
    // Has to agree with the server's mode and be set before Connect, since the connect request
    // announces it.
    client.SetRemoteLAN(false);
    client.Connect();
    test.call(client);
    const auto requests = server.Requests();
    // Only the connect request may be in the log, which shows that the call decided from the
    // version without asking the server.
    if (test.code == 0) {
      EXPECT_EQ(requests.size(), 1u);
      continue;
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Code, test.code);
    ASSERT_FALSE(requests[1].Args.empty());
    // Handle 8 travels as four little-endian bytes. The length is given because the literal holds
    // zeros.
    EXPECT_EQ(requests[1].Args[0], std::string("\x08\0\0\0", 4));
    std::vector<std::size_t> sizes;
    // Starts at 1 to pass over the handle checked above.
    for (std::size_t i = 1; i < requests[1].Args.size(); ++i) {
      sizes.push_back(requests[1].Args[i].size());
    }
    EXPECT_EQ(sizes, test.argSizes);
  }
}

// Each reply is a well-formed frame whose contents contradict themselves or the call. The client
// must raise QUENTO_UNCOMPRESS instead of trusting the announced count or length.
TEST(RemoteCallsTest, ReplyCountsBeyondTheReplyAreRefused) {
  struct TCase {
    const char* name;
    std::function<void(TRemoteClient&)> call;
    std::function<void(TRequestFrame&)> reply;
  };
  const std::vector<TCase> cases = {
      {"table names", [](TRemoteClient& c) { GetTableNames(c, 1); },
       [](TRequestFrame& f) {
         // Announces 2147483647 names, though a single one follows.
         f.AddInt32(0x7fffffff);
         f.AddText("only one");
       }},
      {"record block larger than asked",
       [](TRemoteClient& c) { ReadRecordBlock(c, 1, Position(), 2, 10); },
       [](TRequestFrame& f) {
         f.AddInt16(0);
         AddPosition(f);
         // A million records are announced and none follow.
         f.AddInt32(1000000);
       }},
      {"BLOB bytes beyond the count", [](TRemoteClient& c) { GetBlob(c, 1, 2, "rec", 0, 4, true); },
       [](TRequestFrame& f) {
         f.AddInt16(0);
         // The count 0x40000000 is far above the 4 bytes asked for, and the reply ends right after
         // it.
         f.AddInt32(0x40000000);
       }},
      {"record of the wrong size",
       [](TRemoteClient& c) { GetCurrentRecord(c, 1, Position(), std::string(10, 0), false, 10); },
       [](TRequestFrame& f) {
         f.AddInt16(0);
         AddPosition(f);
         // One byte more than the record size of 10 that the call names.
         f.AddText(std::string(11, 'x'));
       }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A LAN server, so the reply reaches the argument reader without being inflated first.
    TFakeServer server(true, [&test](const TLoggedRequest& request) {
      if (request.Code == REQUEST_CONNECTPARAMS) return ConnectReply();
      return TAction{Reply(0, false, test.reply)};
    });
    TRemoteClient client;
    client.RemotePort = server.Port();
    client.Connect();
    try {
      test.call(client);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const EQUENTOEngineError& e) {
      EXPECT_EQ(e.ErrorCode, QUENTO_UNCOMPRESS);
    }
  }
}

}  // namespace
