// A table cursor of a remote session against the fake server: each operation sends its request
// with the server's cursor handle and the position of the last reply, and the cursor takes its
// table state, position and counts from the replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "remote/FakeServer.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace remote;
using remote_test::ConnectReply;
using remote_test::Reply;
using remote_test::TAction;
using remote_test::TFakeServer;
using remote_test::TLoggedRequest;

constexpr std::uint16_t kRecordSize = 64;

std::string Int32(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::vector<TFieldDesc> TableFields() {
  std::vector<TFieldDesc> fields = cursortest::PeopleDefinition().Fields;
  CheckFieldDescs("Parts", fields, false, true);
  return fields;
}

// A position whose sequence number, record id and key follow Step (the count stays 3).
void AddPosition(TRequestFrame& f, std::uint32_t step) {
  f.AddInt32(step);        // sequence number
  f.AddInt32(100 + step);  // record id
  f.AddInt32(3);           // record count
  f.AddInt32(9);           // next record number - 1
  f.AddInt32(17);          // last AUTOINC value
  f.AddDouble(693594.0);
  f.AddInt32(3);  // index record count
  f.AddText(Int32(step));
  f.AddBool(step == 0);
  f.AddBool(step == 5);
}

// Serves one table "Parts" of two fields: cursor handle 77, positions numbered by a counter.
class TTableServer {
 public:
  TAction Answer(const TLoggedRequest& request) {
    switch (request.Code) {
      case REQUEST_CONNECTPARAMS:
      case REQUEST_RECONNECT:
        return ConnectReply();
      case REQUEST_OPENDATADIR:
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(41); })};
      case REQUEST_CREATECURSOR:
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(77); })};
      case REQUEST_OPENCURSOR:
        return {Reply(0, false, [this](TRequestFrame& f) {
          f.AddBool(false);  // ReadOnly
          f.AddBool(false);  // ReadOnlyMedia
          const std::vector<TFieldDesc> fields = TableFields();
          TDataHeader header{};
          header.Version = kDataFileVersion;
          header.RecordSize = kRecordSize;
          header.FieldCount = static_cast<std::uint16_t>(fields.size());
          header.LanguageId = 0;
          f.AddRequestParam(&header, sizeof header);
          for (const TFieldDesc& field : fields) f.AddRequestParam(&field, sizeof field);
          f.AddInt32(5);                   // index change counter
          f.AddText(std::string(512, 0));  // BLOB header
          AddPosition(f, 0);
          f.AddByte(0);  // active index
        })};
      case REQUEST_GETNEXTRECORD:
        return {Reply(0, false, [this](TRequestFrame& f) {
          f.AddInt16(0);
          AddPosition(f, ++FStep);
          std::string record(kRecordSize, 'r');
          f.AddText(record);
        })};
      case REQUEST_ADDEXPRFILTER:
        return {Reply(0, false, [](TRequestFrame& f) {
          f.AddInt32(5);  // the server's filter number
          f.AddByte(2);   // optimisation level
        })};
      case REQUEST_SETTOBEGIN:
      case REQUEST_SETTOEND:
      case REQUEST_APPENDRECORD:
      case REQUEST_MODIFYRECORD:
      case REQUEST_DELETERECORD:
      case REQUEST_ACTIVATEFILTER:
      case REQUEST_DROPFILTER:
        return {Reply(0, false, [this](TRequestFrame& f) { AddPosition(f, ++FStep); })};
      case REQUEST_RESTRUCTURETABLE:
        return {Reply(FRefuseRestructure, false, [](TRequestFrame& f) {
          for (int i = 0; i < 6; ++i) f.AddText(i == 2 ? "Parts" : "");
        })};
      default:
        return {Reply(0, false)};
    }
  }

  std::uint16_t FRefuseRestructure = 0;

 private:
  std::uint32_t FStep = 0;
};

class CursorRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession.Remote = true;
    TRemoteClient& client = FSession.RemoteClient();
    client.RemotePort = FServer.Port();
    client.RemoteUser = "ana";
    client.RemotePassword = "pw";
    client.Connect();
    ASSERT_TRUE(client.Login());
    FDirectory = FSession.OpenDirectory("Def", "");
  }

  // The requests after the login and the directory's opening.
  std::vector<TLoggedRequest> CursorRequests() const {
    std::vector<TLoggedRequest> requests;
    for (const TLoggedRequest& request : FServer.Requests()) {
      if (request.Code != REQUEST_CONNECTPARAMS && request.Code != REQUEST_LOGIN &&
          request.Code != REQUEST_OPENDATADIR) {
        requests.push_back(request);
      }
    }
    return requests;
  }

  TTableServer FTable;
  TFakeServer FServer{true, [this](const TLoggedRequest& r) { return FTable.Answer(r); }};
  TDataSession FSession{false};
  TDataDirectory* FDirectory = nullptr;
};

TEST_F(CursorRemoteTest, OpenNavigateAndChangeRecordsThroughTheServer) {
  std::vector<std::uint8_t> record(kRecordSize, 0);
  {
    TDataCursor cursor(*FDirectory);
    cursor.SetTableName("Parts");
    cursor.Open();
    EXPECT_EQ(cursor.GetFieldCount(), 2);
    EXPECT_EQ(cursor.GetRecordSize(), kRecordSize);
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    EXPECT_TRUE(cursor.AtBeginning());

    cursor.SetToBegin();
    EXPECT_EQ(cursor.GetRecNo(), 1);
    EXPECT_EQ(cursor.GetRecordID(), 101);
    EXPECT_EQ(cursor.GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursor.GetRecNo(), 2);
    EXPECT_EQ(record, std::vector<std::uint8_t>(kRecordSize, 'r'));
    EXPECT_EQ(cursor.GetKeySize(), 4);

    std::vector<std::uint8_t> added(kRecordSize, 0);
    cursor.AppendRecord(added.data(), true);
    cursor.ModifyRecord(added.data(), true, false);
    cursor.DeleteRecord(added.data(), true);
    EXPECT_EQ(cursor.GetRecordID(), 105);
    EXPECT_TRUE(cursor.AtEnd());
    cursor.Close();
  }

  const std::vector<TLoggedRequest> requests = CursorRequests();
  std::vector<std::uint16_t> codes;
  for (const TLoggedRequest& request : requests) codes.push_back(request.Code);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{
                       REQUEST_CREATECURSOR, REQUEST_OPENCURSOR, REQUEST_SETTOBEGIN,
                       REQUEST_GETNEXTRECORD, REQUEST_APPENDRECORD, REQUEST_MODIFYRECORD,
                       REQUEST_DELETERECORD, REQUEST_CLOSECURSOR, REQUEST_FREECURSOR}));
  ASSERT_EQ(requests.size(), 9u);
  // Create names the directory; every other request starts with the cursor handle.
  EXPECT_EQ(requests[0].Args, std::vector<std::string>{Int32(41)});
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Args.at(0), Int32(77));
  EXPECT_EQ(requests[1].Args,
            (std::vector<std::string>{Int32(77), "Parts", std::string(1, '\0'),
                                      std::string(1, '\0'), std::string(1, '\0')}));
  // Each positioned request sends back the position of the reply before it.
  EXPECT_EQ(requests[2].Args, (std::vector<std::string>{Int32(77), Int32(0), std::string(1, '\1'),
                                                        std::string(1, '\0')}));
  EXPECT_EQ(requests[3].Args, (std::vector<std::string>{Int32(77), Int32(1), std::string(1, '\0'),
                                                        std::string(1, '\0'), Int32(1)}));
  // Append: position, the record, reposition; a server of 33000 takes the BLOB count too.
  EXPECT_EQ(requests[4].Args.at(1), Int32(2));
  EXPECT_EQ(requests[4].Args.at(4), std::string(kRecordSize, '\0'));
  EXPECT_EQ(requests[4].Args.at(5), std::string(1, '\1'));
  EXPECT_EQ(requests[4].Args.at(6), Int32(0));
  // Modify: unlock, then reposition.
  EXPECT_EQ(requests[5].Args.at(5), std::string(1, '\1'));
  EXPECT_EQ(requests[5].Args.at(6), std::string(1, '\0'));
  EXPECT_EQ(requests[6].Args.size(), 6u);
}

TEST_F(CursorRemoteTest, FilterTextTravelsAsATreeAndIsActivatedByTheServersNumber) {
  TDataCursor cursor(*FDirectory);
  cursor.SetTableName("Parts");
  cursor.Open();
  TFilter& filter = cursor.AddFilter(nullptr, "Codigo > 1", nullptr, false, {}, false, false, false,
                                     false, false);
  EXPECT_EQ(filter.RemoteHandle, 5u);
  EXPECT_EQ(filter.OptimizeLevel, 2);
  cursor.ActivateFilter(&filter);
  EXPECT_TRUE(filter.Active);
  EXPECT_EQ(cursor.GetRecNo(), 1);
  cursor.DropFilter(&filter);
  EXPECT_EQ(cursor.Filters().Count(), 0u);
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor.DropFilter(&filter); }), QUENTO_NOSUCHFILTER);

  std::vector<TLoggedRequest> requests;
  for (const TLoggedRequest& request : CursorRequests()) {
    if (request.Code == REQUEST_ADDEXPRFILTER || request.Code == REQUEST_ACTIVATEFILTER ||
        request.Code == REQUEST_DROPFILTER) {
      requests.push_back(request);
    }
  }
  ASSERT_EQ(requests.size(), 3u);
  // The tree's length, then the tree, owns, after-others, cost-based, estimate-counts.
  const std::vector<std::string>& add = requests[0].Args;
  ASSERT_EQ(add.size(), 7u);
  EXPECT_EQ(add[1], Int32(static_cast<std::uint32_t>(add[2].size())));
  EXPECT_GT(add[2].size(), 0u);
  EXPECT_EQ(add[3], std::string(1, '\1'));
  EXPECT_EQ(requests[1].Args.back(), Int32(5));
  EXPECT_EQ(requests[2].Args.back(), Int32(5));
}

TEST_F(CursorRemoteTest, RestructureSendsTheDefinitionAndRaisesTheServersRefusal) {
  TDataCursor cursor(*FDirectory);
  cursor.SetTableName("Parts");
  cursor.SetExclusive(true);
  TTableDefinition definition = cursortest::PeopleDefinition();
  cursor.RestructureTable(definition, 40, true);

  FTable.FRefuseRestructure = QUENTO_KEYVIOL;
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor.RestructureTable(definition, -1, false); }),
            QUENTO_KEYVIOL);
  EXPECT_FALSE(cursor.IsOpen());

  std::vector<TLoggedRequest> requests;
  for (const TLoggedRequest& request : CursorRequests()) {
    if (request.Code == REQUEST_RESTRUCTURETABLE) requests.push_back(request);
  }
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<std::string>& args = requests[0].Args;
  EXPECT_EQ(args[0], Int32(77));
  EXPECT_EQ(args[1], "Parts");
  // Language .. BLOB block size, then the field count and the two 768-byte descriptors.
  EXPECT_EQ(args[11], std::string("\x02\x00", 2));
  EXPECT_EQ(args[12].size(), 768u);
  EXPECT_EQ(args[13].size(), 768u);
  EXPECT_EQ(args[14], std::string(1, '\1'));  // one secondary index
  EXPECT_EQ(args[15].size(), 120u);
  EXPECT_EQ(args[16].size(), 120u);
}

TEST_F(CursorRemoteTest, OperationsWithoutABranchStillRefuseARemoteSession) {
  TDataCursor cursor(*FDirectory);
  cursor.SetTableName("Parts");
  cursor.Open();
  std::int32_t count = 1;
  std::vector<std::uint8_t> buffer(kRecordSize);
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor.ReadRecordBlock(count, buffer.data()); }),
            QUENTO_REMOTECONNECT);
}

}  // namespace
}  // namespace engine
