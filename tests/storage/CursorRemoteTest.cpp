// A table cursor of a remote session against the fake server: each operation sends its request
// with the server's cursor handle and the position of the last reply, and the cursor takes its
// table state, position and counts from the replies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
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

// Codigo INTEGER, Nombre CHAR(20), Memo BLOB.
std::vector<TFieldDesc> TableFields() {
  std::vector<TFieldDesc> fields = cursortest::PeopleDefinition().Fields;
  fields.push_back(cursortest::MakeField(3, "Memo", fldBlob));
  CheckFieldDescs("Parts", fields, false, true);
  return fields;
}

const TFieldDesc& MemoField() {
  static const TFieldDesc memo = TableFields()[2];
  return memo;
}

std::string Bool(bool value) {
  return std::string(1, value ? '\1' : '\0');
}

std::string Int16(std::uint16_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 2);
}

// A record whose Memo field holds Handle (non-NULL).
std::string RecordWithBlob(std::int32_t handle, char fill = '\0') {
  std::string record(kRecordSize, fill);
  record[MemoField().Offset] = 1;
  std::memcpy(record.data() + MemoField().Offset + 1, &handle, 4);
  return record;
}

std::int32_t BlobHandle(const std::string& record) {
  std::int32_t handle;
  std::memcpy(&handle, record.data() + MemoField().Offset + 1, 4);
  return handle;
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

// The data file header of "Parts": its record size and field count, the rest zero.
TDataHeader PartsHeader() {
  TDataHeader header{};
  header.Version = kDataFileVersion;
  header.RecordSize = kRecordSize;
  header.FieldCount = static_cast<std::uint16_t>(TableFields().size());
  return header;
}

// Serves one table "Parts" of three fields: cursor handle 77, positions numbered by a counter.
// A test can answer a request code its own way (On), and pick the server version.
class TTableServer {
 public:
  using TAnswer = std::function<TAction(const TLoggedRequest&)>;

  void On(std::uint16_t code, TAnswer answer) {
    std::lock_guard lock(FMutex);
    FAnswers[code] = std::move(answer);
  }
  // A reply frame of Code whose arguments Build adds after the next position.
  TAction ReplyWithPosition(std::uint16_t code,
                            const std::function<void(TRequestFrame&)>& build = {}) {
    return {Reply(code, false, [&](TRequestFrame& f) {
      AddPosition(f, ++FStep);
      if (build) build(f);
    })};
  }

  TAction Answer(const TLoggedRequest& request) {
    {
      std::lock_guard lock(FMutex);
      const auto own = FAnswers.find(request.Code);
      if (own != FAnswers.end()) return own->second(request);
    }
    switch (request.Code) {
      case REQUEST_CONNECTPARAMS:
      case REQUEST_RECONNECT:
        return ConnectReply(FVersion);
      case REQUEST_OPENDATADIR:
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(41); })};
      case REQUEST_CREATECURSOR:
        return {Reply(0, false, [](TRequestFrame& f) { f.AddInt32(77); })};
      case REQUEST_OPENCURSOR:
        return {Reply(0, false, [this](TRequestFrame& f) {
          f.AddBool(false);  // ReadOnly
          f.AddBool(false);  // ReadOnlyMedia
          const std::vector<TFieldDesc> fields = TableFields();
          const TDataHeader header = FHeader;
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
  std::int64_t FVersion = 33000;
  // The data file header of the open reply.
  TDataHeader FHeader = PartsHeader();

 private:
  std::uint32_t FStep = 0;
  std::mutex FMutex;
  std::map<std::uint16_t, TAnswer> FAnswers;
};

class CursorRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTable.FVersion = ServerVersion();
    FSession.Remote = true;
    TRemoteClient& client = FSession.RemoteClient();
    client.RemotePort = FServer.Port();
    client.RemoteUser = "ana";
    client.RemotePassword = "pw";
    client.Connect();
    ASSERT_TRUE(client.Login());
    FDirectory = FSession.OpenDirectory("Def", "");
  }

  virtual std::int64_t ServerVersion() const { return 33000; }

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

  std::vector<TLoggedRequest> RequestsOf(std::uint16_t code) const {
    std::vector<TLoggedRequest> requests;
    for (const TLoggedRequest& request : CursorRequests()) {
      if (request.Code == code) requests.push_back(request);
    }
    return requests;
  }
  std::vector<std::uint16_t> CodesSince(std::size_t first) const {
    std::vector<std::uint16_t> codes;
    const std::vector<TLoggedRequest> requests = CursorRequests();
    for (std::size_t i = first; i < requests.size(); ++i) codes.push_back(requests[i].Code);
    return codes;
  }
  // An open cursor on "Parts".
  std::unique_ptr<TDataCursor> OpenParts(bool exclusive = false) {
    auto cursor = std::make_unique<TDataCursor>(*FDirectory);
    cursor->SetTableName("Parts");
    cursor->SetExclusive(exclusive);
    cursor->Open();
    return cursor;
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
    EXPECT_EQ(cursor.GetFieldCount(), 3);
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
  TFilter& filter = cursor.AddFilter(nullptr, "Codigo > 1", nullptr, {});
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

// Operations that work on the table's files or on in-process state have no request: on a
// remote cursor they refuse before anything is sent.
TEST_F(CursorRemoteTest, OperationsWithoutARequestRefuseARemoteSessionAndSendNothing) {
  auto cursor = OpenParts(true);
  TDataCursor closed(*FDirectory);
  closed.SetTableName("Parts");
  const TSortRequest sort{};
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"SetIndexNumber", [&] { cursor->SetIndexNumber(1); }},
      {"SetLastAutoInc", [&] { cursor->SetLastAutoInc(4); }},
      {"CopyRange", [&] { cursor->CopyRange(closed); }},
      {"RebuildDeletedIndex", [&] { cursor->RebuildDeletedIndex(); }},
      {"ApplyFilterExpression", [&] { cursor->ApplyFilterExpression(nullptr, nullptr); }},
      {"BulkProcess", [&] { cursor->BulkProcess(sort); }},
      {"BackupIndexFile", [&] { cursor->BackupIndexFile(); }},
      {"RestoreIndexFile", [&] { cursor->RestoreIndexFile(false, true); }},
      {"BackupTableFiles", [&] { closed.BackupTableFiles(); }},
  };
  const std::size_t before = FServer.Requests().size();
  for (const auto& [name, operation] : cases) {
    EXPECT_EQ(cursortest::ErrorOf(operation), QUENTO_REMOTECONNECT) << name;
  }
  EXPECT_EQ(FServer.Requests().size(), before);
}

// The table properties of an open remote cursor come from the open reply's header; a closed
// one asks the server for the header, and the server's refusal is raised with its code.
TEST_F(CursorRemoteTest, TablePropertiesComeFromTheOpenReplyOrTheHeaderRequest) {
  FTable.FHeader.UserMajorVersion = 3;
  FTable.FHeader.UserMinorVersion = 14;
  FTable.FHeader.BlobBlockSize = 2048;
  SetShortString(FTable.FHeader.Description, "Stock parts");
  {
    auto cursor = OpenParts();
    const std::size_t before = FServer.Requests().size();
    EXPECT_EQ(cursor->GetDescription(), "Stock parts");
    EXPECT_FALSE(cursor->IsEncrypted());
    EXPECT_EQ(cursor->GetTablePassword(), "");
    EXPECT_EQ(cursor->GetUserMajorVersion(), 3);
    EXPECT_EQ(cursor->GetUserMinorVersion(), 14);
    EXPECT_EQ(cursor->GetBlobBlockSize(), 2048u);
    EXPECT_EQ(FServer.Requests().size(), before) << "an open cursor asks nothing";
  }

  TDataHeader stored = PartsHeader();
  stored.UserMajorVersion = 5;
  SetShortString(stored.Description, "Closed");
  std::uint16_t refusal = 0;
  FTable.On(REQUEST_GETDATAHEADER, [&](const TLoggedRequest&) {
    if (refusal != 0) {
      return TAction{Reply(refusal, false, [](TRequestFrame& f) {
        for (int i = 0; i < 6; ++i) f.AddText(i == 2 ? "Parts" : "");
      })};
    }
    return TAction{Reply(0, false, [&](TRequestFrame& f) { f.AddRequestParam(&stored, 127); })};
  });
  TDataCursor closed(*FDirectory);
  closed.SetTableName("Parts");
  EXPECT_EQ(closed.GetDescription(), "Closed");
  EXPECT_EQ(closed.GetUserMajorVersion(), 5);
  EXPECT_EQ(closed.GetBlobBlockSize(), 512u) << "a stored 0 reads as 512";
  const std::vector<TLoggedRequest> headers = RequestsOf(REQUEST_GETDATAHEADER);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].Args, (std::vector<std::string>{Int32(77), "Parts", Bool(false)}));

  refusal = QUENTO_HEADERCORRUPT;
  EXPECT_EQ(cursortest::ErrorOf([&] { closed.IsEncrypted(); }), QUENTO_HEADERCORRUPT);
}

// A block of records: the position and the count asked for go out, the records read come back
// with the code that stopped the block, whose slot is zeroed.
TEST_F(CursorRemoteTest, RecordBlockCarriesTheRecordsReadAndTheStoppingCode) {
  auto cursor = OpenParts();
  FTable.On(REQUEST_READRECORDBLOCK, [](const TLoggedRequest& request) {
    if (request.Args.back() == Int32(0)) return TAction{Reply(QUENTO_KEYVIOL, false)};
    TRequestFrame f;
    f.SetRequestCode(0);
    f.BeginRequest();
    f.AddInt16(QUENTO_EOF);
    AddPosition(f, 5);
    f.AddInt32(2);
    f.AddText(std::string(kRecordSize, 'a') + std::string(kRecordSize, 'b'));
    f.EndRequest(false);
    return TAction{f.Bytes()};
  });
  std::vector<std::uint8_t> buffer(4 * kRecordSize, 'x');
  std::int32_t count = 4;
  EXPECT_EQ(cursor->ReadRecordBlock(count, buffer.data()), QUENTO_EOF);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + kRecordSize),
            std::string(kRecordSize, 'a'));
  EXPECT_EQ(std::string(buffer.begin() + kRecordSize, buffer.begin() + 2 * kRecordSize),
            std::string(kRecordSize, 'b'));
  EXPECT_EQ(std::string(buffer.begin() + 2 * kRecordSize, buffer.begin() + 3 * kRecordSize),
            std::string(kRecordSize, '\0'));
  EXPECT_EQ(std::string(buffer.begin() + 3 * kRecordSize, buffer.end()),
            std::string(kRecordSize, 'x'));
  EXPECT_TRUE(cursor->AtEnd());
  EXPECT_EQ(cursor->GetRecordID(), 105);

  // More records than asked for, and a refusal, raise.
  count = 1;
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor->ReadRecordBlock(count, buffer.data()); }),
            QUENTO_UNCOMPRESS);
  count = 0;
  EXPECT_EQ(cursor->ReadRecordBlock(count, buffer.data()), 0) << "nothing asked, nothing sent";
  const std::vector<TLoggedRequest> requests = RequestsOf(REQUEST_READRECORDBLOCK);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Args,
            (std::vector<std::string>{Int32(77), Int32(0), Bool(true), Bool(false), Int32(4)}));
  EXPECT_EQ(requests[1].Args.back(), Int32(1));
}

// Index definitions: the descriptor goes with its key length and field count computed from the
// table's fields, a deletion names the index; the server's refusal is raised.
TEST_F(CursorRemoteTest, IndexDefinitionsAreSentForTheServerToBuild) {
  FTable.On(REQUEST_ADDSECONDARYINDEX, [this](const TLoggedRequest& request) {
    TIndexDesc desc{};
    if (request.Args.at(4).size() == sizeof desc) {
      std::memcpy(&desc, request.Args[4].data(), sizeof desc);
    }
    return desc.Unique != 0 ? TAction{Reply(QUENTO_KEYVIOL, false)} : FTable.ReplyWithPosition(0);
  });
  FTable.On(REQUEST_DELETEINDEX, [this](const TLoggedRequest&) {
    TRequestFrame f;
    f.SetRequestCode(0);
    f.BeginRequest();
    f.AddByte(0);
    AddPosition(f, 3);
    f.EndRequest(false);
    return TAction{f.Bytes()};
  });
  auto shared = OpenParts();
  EXPECT_EQ(cursortest::ErrorOf([&] { shared->DeleteIndex("ByName", false); }),
            QUENTO_NEEDEXCLACCESS);
  shared->Close();
  auto cursor = OpenParts(true);
  cursor->AddIndex(cursortest::IndexDef("ByName", {2}, false));
  EXPECT_EQ(cursor->GetRecordID(), 101);
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor->AddIndex(cursortest::IndexDef("ByCode", {1})); }),
            QUENTO_KEYVIOL);
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor->AddIndex(cursortest::IndexDef("None", {9})); }),
            QUENTO_INVALIDKEY)
      << "no field of that number: refused before anything is sent";
  cursor->DeleteIndex("ByName", true);
  EXPECT_EQ(cursor->GetRecordID(), 103);

  const std::vector<TLoggedRequest> adds = RequestsOf(REQUEST_ADDSECONDARYINDEX);
  ASSERT_EQ(adds.size(), 2u);
  ASSERT_EQ(adds[0].Args.size(), 6u);
  EXPECT_EQ(adds[0].Args[1], Int32(0));
  TIndexDesc sent;
  ASSERT_EQ(adds[0].Args[4].size(), sizeof sent);
  std::memcpy(&sent, adds[0].Args[4].data(), sizeof sent);
  // CHAR(20): its key slot of 21 bytes and the NULL flag, and the record number of a
  // non-unique key.
  const std::uint16_t keyLength = sent.KeyLength;
  const std::uint8_t fieldCount = sent.FieldCount;
  EXPECT_EQ(keyLength, 21 + 1 + 4);
  EXPECT_EQ(fieldCount, 1);
  EXPECT_EQ(GetShortString(sent.Name), "ByName");
  EXPECT_EQ(adds[0].Args[5], Bool(false));
  const std::vector<TLoggedRequest> deletes = RequestsOf(REQUEST_DELETEINDEX);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Args, (std::vector<std::string>{Int32(77), Int32(1), Bool(false),
                                                       Bool(false), "ByName", Bool(true)}));
}

// The text-index parameters are asked for once; a server of 30400 or later answers them.
TEST_F(CursorRemoteTest, TextIndexParametersComeFromTheServer) {
  FTable.On(REQUEST_TEXTINDEXPARAMS, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) {
      f.AddInt32(2);
      f.AddText("the");
      f.AddText("and");
      f.AddText(" ,");
      f.AddText("-");
    })};
  });
  auto cursor = OpenParts();
  const TLanguageStringList& words = cursor->GetStopWords();
  ASSERT_EQ(words.Count(), 2);
  EXPECT_TRUE(cursor->GetSpaceChars().Contains(','));
  EXPECT_TRUE(cursor->GetSpaceChars().Contains(' '));
  EXPECT_FALSE(cursor->GetSpaceChars().Contains('-'));
  EXPECT_TRUE(cursor->GetIncludeChars().Contains('-'));
  cursor->Close();
  const std::vector<TLoggedRequest> requests = RequestsOf(REQUEST_TEXTINDEXPARAMS);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Args, std::vector<std::string>{Int32(77)});

  auto refused = OpenParts();
  FTable.On(REQUEST_TEXTINDEXPARAMS,
            [](const TLoggedRequest&) { return TAction{Reply(QUENTO_INDEXCORRUPT, false)}; });
  EXPECT_EQ(cursortest::ErrorOf([&] { refused->GetStopWords(); }), QUENTO_INDEXCORRUPT);
}

// Record locks live on the server: the edit's lock is noted by the cursor and released by the
// request that ends the edit, or by an unlock request of its own.
TEST_F(CursorRemoteTest, RecordLockOfAnEditIsReleasedOnceAndOnlyByItsOwnRequest) {
  auto cursor = OpenParts();
  // GETCURRECORD replies: code, position, record.
  FTable.On(REQUEST_GETCURRECORD, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) {
      f.AddInt16(0);
      AddPosition(f, 2);
      f.AddText(std::string(kRecordSize, 'r'));
    })};
  });
  std::vector<std::uint8_t> record(kRecordSize, 0);
  const struct {
    const char* name;
    std::function<void()> end;
    std::vector<std::uint16_t> codes;  // after GETCURRECORD
  } edits[] = {
      {"cancel", [&] { cursor->CancelRecord(); }, {REQUEST_CANCELRECORD}},
      {"modify", [&] { cursor->ModifyRecord(record.data(), true, false); }, {REQUEST_MODIFYRECORD}},
      {"unlock", [&] { cursor->UnlockRecord(0); }, {REQUEST_WRITEUNLOCKRECORD}},
      {"delete", [&] { cursor->DeleteRecord(record.data(), false); }, {REQUEST_DELETERECORD}},
  };
  for (const auto& edit : edits) {
    const std::size_t first = CursorRequests().size();
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0) << edit.name;
    edit.end();
    // The lock is gone: a second unlock has nothing to send.
    cursor->UnlockRecord(0);
    std::vector<std::uint16_t> expected{REQUEST_GETCURRECORD};
    expected.insert(expected.end(), edit.codes.begin(), edit.codes.end());
    EXPECT_EQ(CodesSince(first), expected) << edit.name;
  }
  const std::vector<TLoggedRequest> unlocks = RequestsOf(REQUEST_WRITEUNLOCKRECORD);
  ASSERT_EQ(unlocks.size(), 1u);
  EXPECT_EQ(unlocks[0].Args,
            (std::vector<std::string>{Int32(77), Int32(2), Bool(false), Bool(false), Int32(102)}));

  // A lock named by number is sent as it is, and the server's refusal raised.
  FTable.On(REQUEST_WRITEUNLOCKRECORD,
            [](const TLoggedRequest&) { return TAction{Reply(QUENTO_UNLOCKFAILED, false)}; });
  cursor->LockRecord(7);
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor->UnlockRecord(7); }), QUENTO_UNLOCKFAILED);
  EXPECT_EQ(RequestsOf(REQUEST_WRITEUNLOCKRECORD).back().Args.back(), Int32(7));
}

// The OPENBLOB reply of a server of 31100 or later: code, the record with the server's handle in
// the field, then the BLOB's size and bytes.
TAction OpenBlobReply(std::int32_t serverHandle, const std::string& contents) {
  return {Reply(0, false, [&](TRequestFrame& f) {
    f.AddInt16(0);
    f.AddText(RecordWithBlob(serverHandle));
    f.AddInt32(static_cast<std::uint32_t>(contents.size()));
    f.AddText(contents);
  })};
}

// A server of 31100 or later sends a whole BLOB at open: reads and writes stay in the cursor,
// the changed BLOB goes with the record under the server's handle, and the last free tells the
// server.
TEST_F(CursorRemoteTest, BlobsOfANewerServerAreServedByTheCursorAndTravelWithTheRecord) {
  FTable.On(REQUEST_OPENBLOB, [](const TLoggedRequest& request) {
    if (BlobHandle(request.Args.at(2)) == 13) return TAction{Reply(QUENTO_NOTABLOB, false)};
    return OpenBlobReply(-9, "abcd");
  });
  FTable.On(REQUEST_FREEBLOB, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) { f.AddInt16(0); })};
  });
  auto cursor = OpenParts();
  std::string record = RecordWithBlob(12, 'r');
  auto* data = reinterpret_cast<std::uint8_t*>(record.data());
  std::uint32_t size = 0;
  ASSERT_EQ(cursor->OpenBlob(3, data, size, false, false, 2), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_LT(BlobHandle(record), 0) << "the record holds the cursor's own handle";
  EXPECT_NE(BlobHandle(record), -9);
  const std::size_t afterOpen = CursorRequests().size();

  std::uint8_t read[8] = {};
  std::uint32_t countRead = 0;
  EXPECT_EQ(cursor->GetBlob(3, data, false, countRead, 2, read, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), countRead), "bc");
  EXPECT_EQ(cursor->PutBlob(3, data, false, 2, reinterpret_cast<const std::uint8_t*>("XY"), 3), 0);
  EXPECT_EQ(cursor->TruncateBlob(3, data, false, 4), 0);
  EXPECT_EQ(cursor->GetBlobSize(3, data, false, size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(cursor->GetBlob(3, data, false, countRead, 8, read, 0), QUENTO_ENDOFBLOB);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), countRead), "abcX");
  EXPECT_EQ(CursorRequests().size(), afterOpen) << "served by the cursor";

  cursor->ModifyRecord(data, false, false);
  std::uint32_t again = 0;
  ASSERT_EQ(cursor->OpenBlob(3, data, again, false, false, 1), 0) << "still open: shared";
  EXPECT_EQ(cursor->FreeBlob(3, data, false), 0);
  EXPECT_EQ(CursorRequests().size(), afterOpen + 1) << "only the modify so far";
  EXPECT_EQ(cursor->FreeBlob(3, data, false, true), 0);
  EXPECT_EQ(BlobHandle(record), 12) << "the stored BLOB is back in the record";
  EXPECT_EQ(cursor->GetBlobSize(3, data, false, size), QUENTO_INVALIDBLOBHANDLE);

  std::string other = RecordWithBlob(13);
  EXPECT_EQ(cursortest::ErrorOf([&] {
              cursor->OpenBlob(3, reinterpret_cast<std::uint8_t*>(other.data()), size, false, false,
                               1);
            }),
            QUENTO_NOTABLOB)
      << "a refusing reply is raised";
  EXPECT_EQ(cursor->OpenBlob(2, data, size, false, false, 1), QUENTO_NOTABLOB);

  const std::vector<TLoggedRequest> opens = RequestsOf(REQUEST_OPENBLOB);
  ASSERT_EQ(opens.size(), 2u);
  // Field, record, mode, table descriptor, auto-free: no position for such a server.
  EXPECT_EQ(opens[0].Args,
            (std::vector<std::string>{Int32(77), Int16(3), RecordWithBlob(12, 'r'),
                                      std::string(1, '\2'), Bool(false), Bool(false)}));
  const std::vector<TLoggedRequest> modifies = RequestsOf(REQUEST_MODIFYRECORD);
  ASSERT_EQ(modifies.size(), 1u);
  const std::vector<std::string>& modify = modifies[0].Args;
  ASSERT_EQ(modify.size(), 12u);
  EXPECT_EQ(BlobHandle(modify[4]), -9) << "the record sent names the server's buffer";
  EXPECT_EQ(modify[4].substr(0, MemoField().Offset), record.substr(0, MemoField().Offset));
  // One changed buffer: the server's handle, auto-free, size and bytes.
  EXPECT_EQ(std::vector<std::string>(modify.begin() + 7, modify.end()),
            (std::vector<std::string>{Int32(1), Int32(static_cast<std::uint32_t>(-9)), Bool(false),
                                      Int32(4), "abcX"}));
  const std::vector<TLoggedRequest> frees = RequestsOf(REQUEST_FREEBLOB);
  ASSERT_EQ(frees.size(), 1u);
  EXPECT_EQ(BlobHandle(frees[0].Args.at(2)), -9);
  EXPECT_EQ(frees[0].Args.at(1), Int16(3));
  EXPECT_EQ(frees[0].Args.at(4), Bool(true)) << "the server flag";
}

// A copy of the current record is a new record: its BLOBs come over whole and are appended as
// BLOBs of its own, after which the cursor's buffers are gone.
TEST_F(CursorRemoteTest, CloneOfARecordBringsItsBlobsAndAppendsThem) {
  FTable.On(REQUEST_CLONECURRECORD, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) {
      f.AddInt16(0);
      AddPosition(f, 4);
      f.AddText(RecordWithBlob(21, 'c'));
    })};
  });
  FTable.On(REQUEST_OPENBLOB, [](const TLoggedRequest&) { return OpenBlobReply(-30, "memo"); });
  auto cursor = OpenParts();
  std::string copy(kRecordSize, '\0');
  auto* data = reinterpret_cast<std::uint8_t*>(copy.data());
  ASSERT_EQ(cursor->CloneCurrentRecord(data), 0);
  EXPECT_EQ(cursor->GetRecordID(), 104);
  std::uint32_t size = 0;
  EXPECT_EQ(cursor->GetBlobSize(3, data, false, size), 0);
  EXPECT_EQ(size, 4u);
  cursor->AppendRecord(data, true);
  EXPECT_EQ(cursor->GetBlobSize(3, data, false, size), QUENTO_INVALIDBLOBHANDLE)
      << "the append freed the buffers";

  const std::vector<TLoggedRequest> clones = RequestsOf(REQUEST_CLONECURRECORD);
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_EQ(clones[0].Args,
            (std::vector<std::string>{Int32(77), Int32(0), Bool(true), Bool(false)}));
  const std::vector<TLoggedRequest> opens = RequestsOf(REQUEST_OPENBLOB);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].Args.at(2), RecordWithBlob(21, 'c'));
  EXPECT_EQ(opens[0].Args.at(5), Bool(true)) << "auto-free";
  const std::vector<std::string> append = RequestsOf(REQUEST_APPENDRECORD).at(0).Args;
  ASSERT_EQ(append.size(), 11u);
  EXPECT_EQ(BlobHandle(append[4]), -30);
  EXPECT_EQ(std::vector<std::string>(append.begin() + 6, append.end()),
            (std::vector<std::string>{Int32(1), Int32(static_cast<std::uint32_t>(-30)), Bool(true),
                                      Int32(4), "memo"}));
  // The free after the append is local: the server saved and freed its buffers with it.
  EXPECT_TRUE(RequestsOf(REQUEST_FREEALLBLOBS).empty());
}

// A server older than 31100 keeps the BLOBs: every operation is a request, and the record
// carries the server's handle.
class CursorRemoteOlderServerTest : public CursorRemoteTest {
 protected:
  std::int64_t ServerVersion() const override { return 31000; }
};

TEST_F(CursorRemoteOlderServerTest, EveryBlobOperationIsARequest) {
  const auto codeAndRecord = [](std::uint16_t code, std::int32_t handle) {
    return TAction{Reply(0, false, [=](TRequestFrame& f) {
      f.AddInt16(code);
      f.AddText(RecordWithBlob(handle));
    })};
  };
  FTable.On(REQUEST_OPENBLOB, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) {
      f.AddInt16(0);
      f.AddText(RecordWithBlob(-44));
      AddPosition(f, 3);
    })};
  });
  FTable.On(REQUEST_GETBLOBSIZE, [](const TLoggedRequest&) {
    return TAction{Reply(0, false, [](TRequestFrame& f) {
      f.AddInt16(0);
      f.AddInt32(6);
    })};
  });
  FTable.On(REQUEST_GETBLOB, [](const TLoggedRequest& request) {
    const bool huge = request.Args.at(4) == Int32(2);
    return TAction{Reply(0, false, [=](TRequestFrame& f) {
      f.AddInt16(QUENTO_ENDOFBLOB);
      f.AddInt32(3);
      f.AddText(huge ? "abcdef" : "abc");
    })};
  });
  FTable.On(REQUEST_PUTBLOB, [=](const TLoggedRequest&) { return codeAndRecord(0, -45); });
  FTable.On(REQUEST_TRUNCATEBLOB, [=](const TLoggedRequest&) { return codeAndRecord(0, -46); });
  FTable.On(REQUEST_FREEBLOB, [=](const TLoggedRequest&) { return codeAndRecord(0, 12); });
  auto cursor = OpenParts();
  std::string record = RecordWithBlob(12);
  auto* data = reinterpret_cast<std::uint8_t*>(record.data());
  std::uint32_t size = 0;
  ASSERT_EQ(cursor->OpenBlob(3, data, size, true, false, 2), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(BlobHandle(record), -44);
  EXPECT_EQ(cursor->GetRecordID(), 103);
  std::uint8_t read[8] = {};
  std::uint32_t countRead = 0;
  EXPECT_EQ(cursor->GetBlob(3, data, false, countRead, 8, read, 3), QUENTO_ENDOFBLOB);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), countRead), "abc");
  EXPECT_EQ(cursortest::ErrorOf([&] { cursor->GetBlob(3, data, false, countRead, 2, read, 0); }),
            QUENTO_UNCOMPRESS)
      << "more bytes than asked for";
  EXPECT_EQ(cursor->PutBlob(3, data, false, 2, reinterpret_cast<const std::uint8_t*>("XY"), 1), 0);
  EXPECT_EQ(BlobHandle(record), -45);
  EXPECT_EQ(cursor->TruncateBlob(3, data, false, 1), 0);
  EXPECT_EQ(BlobHandle(record), -46);
  EXPECT_EQ(cursor->FreeBlob(3, data, false), 0);
  EXPECT_EQ(BlobHandle(record), 12);
  cursor->FreeAllBlobs(false, true);

  EXPECT_EQ(CodesSince(2),
            (std::vector<std::uint16_t>{REQUEST_OPENBLOB, REQUEST_GETBLOBSIZE, REQUEST_GETBLOB,
                                        REQUEST_GETBLOB, REQUEST_PUTBLOB, REQUEST_TRUNCATEBLOB,
                                        REQUEST_FREEBLOB, REQUEST_FREEALLBLOBS}));
  const std::vector<TLoggedRequest> requests = CursorRequests();
  // Open: the position first, then field, record, mode, table descriptor, auto-free.
  EXPECT_EQ(requests[2].Args,
            (std::vector<std::string>{Int32(77), Int32(0), Bool(true), Bool(false), Int16(3),
                                      RecordWithBlob(12), std::string(1, '\2'), Bool(false),
                                      Bool(true)}));
  EXPECT_EQ(requests[4].Args, (std::vector<std::string>{Int32(77), Int16(3), RecordWithBlob(-44),
                                                        Int32(3), Int32(8), Bool(false)}));
  EXPECT_EQ(requests[6].Args, (std::vector<std::string>{Int32(77), Int16(3), RecordWithBlob(-44),
                                                        Int32(1), Int32(2), "XY", Bool(false)}));
  EXPECT_EQ(requests[7].Args, (std::vector<std::string>{Int32(77), Int16(3), RecordWithBlob(-45),
                                                        Int32(1), Bool(false)}));
  EXPECT_EQ(requests[8].Args, (std::vector<std::string>{Int32(77), Int16(3), RecordWithBlob(-46),
                                                        Bool(false), Bool(false)}));
  EXPECT_EQ(requests[9].Args, (std::vector<std::string>{Int32(77), Bool(false)}))
      << "an older server is told even of a local free";
}

}  // namespace
}  // namespace engine
