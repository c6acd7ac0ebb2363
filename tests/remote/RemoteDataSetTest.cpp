// The dataset over a cursor of a remote session, against a fake server that keeps a small table
// as the server's own cursor would: rows in key order, positions with the row's key, a delete
// that takes the row out of the server's record set when asked to reposition (and then stands on
// the row that followed, or on the one before when the last row went).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/QUENTODataSet.h"
#include "engine/components/QUENTOSessionList.h"
#include "engine/remote/RemoteClient.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FieldDesc.h"
#include "remote/FakeServer.h"

namespace engine {
namespace {

using namespace remote;
using remote_test::ConnectReply;
using remote_test::Reply;
using remote_test::TAction;
using remote_test::TFakeServer;
using remote_test::TLoggedRequest;

std::string Int32(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Codigo INTEGER, Nombre CHAR(20).
std::vector<TFieldDesc> Fields() {
  std::vector<TFieldDesc> fields(2, MakeEmptyFieldDesc());
  fields[0].FieldNo = 1;
  SetShortString(fields[0].FieldName, "Codigo");
  fields[0].FieldType = fldInteger;
  fields[1].FieldNo = 2;
  SetShortString(fields[1].FieldName, "Nombre");
  fields[1].FieldType = fldString;
  fields[1].Size = 20;
  CheckFieldDescs("Ciudad", fields, false, true);
  return fields;
}

// The server's cursor over "Ciudad": its rows' codes in key order and where it stands (0 before
// the first row, rows + 1 after the last). The position key is the row's code.
class TCityServer {
 public:
  TAction Answer(const TLoggedRequest& request) {
    std::lock_guard lock(FMutex);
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
          f.AddBool(false);
          f.AddBool(false);
          const std::vector<TFieldDesc> fields = Fields();
          TDataHeader header{};
          header.Version = kDataFileVersion;
          header.RecordSize = RecordSize();
          header.FieldCount = static_cast<std::uint16_t>(fields.size());
          f.AddRequestParam(&header, sizeof header);
          for (const TFieldDesc& field : fields) f.AddRequestParam(&field, sizeof field);
          f.AddInt32(5);
          f.AddText(std::string(512, 0));
          AddPosition(f);
          f.AddByte(0);
        })};
      case REQUEST_SETTOBEGIN:
      case REQUEST_SETTOEND:
        FAt = request.Code == REQUEST_SETTOBEGIN ? 0 : Count() + 1;
        return {Reply(0, false, [this](TRequestFrame& f) { AddPosition(f); })};
      case REQUEST_GETCURRECORD:
      case REQUEST_GETNEXTRECORD:
      case REQUEST_GETPRIORRECORD: {
        const bool forward = request.Code != REQUEST_GETPRIORRECORD;
        if (request.Code != REQUEST_GETCURRECORD)
          FAt = std::clamp(FAt + (forward ? 1 : -1), 0, Count() + 1);
        const bool found = FAt >= 1 && FAt <= Count();
        return {Reply(0, false, [&](TRequestFrame& f) {
          f.AddInt16(found ? 0 : (forward ? QUENTO_EOF : QUENTO_BOF));
          AddPosition(f);
          f.AddText(found ? Record(FRows[FAt - 1]) : std::string(RecordSize(), '\0'));
        })};
      }
      case REQUEST_SETTOBOOKMARK: {
        std::int32_t code = 0;
        std::memcpy(&code, request.Args.at(1).data(), sizeof code);
        const auto row = std::find(FRows.begin(), FRows.end(), code);
        const bool found = row != FRows.end();
        if (found) FAt = static_cast<int>(row - FRows.begin()) + 1;
        return {Reply(0, false, [&](TRequestFrame& f) {
          f.AddBool(found);
          AddPosition(f);
        })};
      }
      case REQUEST_DELETERECORD: {
        FRepositions.push_back(request.Args.at(5) == std::string(1, '\1'));
        // The row's slot is gone from the file; only a reposition takes it out of the record
        // set, and leaves the cursor on the row that took its place (or the last one).
        if (FRepositions.back()) {
          FRows.erase(FRows.begin() + (FAt - 1));
          FAt = std::min(FAt, Count());
        }
        return {Reply(0, false, [this](TRequestFrame& f) { AddPosition(f); })};
      }
      default:
        return {Reply(0, false)};
    }
  }

  std::vector<bool> Repositions() {
    std::lock_guard lock(FMutex);
    return FRepositions;
  }

 private:
  int Count() const { return static_cast<int>(FRows.size()); }
  static std::uint16_t RecordSize() {
    const std::vector<TFieldDesc> fields = Fields();
    return static_cast<std::uint16_t>(fields.back().Offset + fields.back().PhysSize + 1);
  }
  static std::string Record(int code) {
    const std::vector<TFieldDesc> fields = Fields();
    std::string record(RecordSize(), '\0');
    record[fields[0].Offset] = 1;
    const std::int32_t value = code;
    std::memcpy(record.data() + fields[0].Offset + 1, &value, sizeof value);
    return record;
  }
  void AddPosition(TRequestFrame& f) const {
    const bool on = FAt >= 1 && FAt <= Count();
    f.AddInt32(static_cast<std::uint32_t>(FAt));
    f.AddInt32(on ? static_cast<std::uint32_t>(100 + FRows[FAt - 1]) : 0);
    f.AddInt32(static_cast<std::uint32_t>(Count()));
    f.AddInt32(9);
    f.AddInt32(0);
    f.AddDouble(693594.0);
    f.AddInt32(static_cast<std::uint32_t>(Count()));
    f.AddText(Int32(on ? static_cast<std::uint32_t>(FRows[FAt - 1]) : 0));
    f.AddBool(FAt == 0);
    f.AddBool(FAt > Count());
  }

  std::mutex FMutex;
  std::vector<int> FRows{1, 2, 3, 4};
  int FAt = 0;
  std::vector<bool> FRepositions;
};

// A dataset over the server's "Ciudad".
class TRemoteCities : public TQUENTODataSet {
 public:
  explicit TRemoteCities(TDataDirectory& directory) : FDirectory(directory) {}
  ~TRemoteCities() override { Close(); }
  TQUENTOSession& CallSession() override { return Sessions().DefaultSession(); }

 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override {
    auto cursor = std::make_unique<TDataCursor>(FDirectory);
    cursor->SetTableName("Ciudad");
    cursor->Open();
    return cursor;
  }

 private:
  TDataDirectory& FDirectory;
};

// A remote session logged on to the fake server, with its database directory open.
class RemoteDataSetTest : public ::testing::Test {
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

  TCityServer FTable;
  TFakeServer FServer{true, [this](const TLoggedRequest& r) { return FTable.Answer(r); }};
  TDataSession FSession{false};
  TDataDirectory* FDirectory = nullptr;
};

std::vector<int> Codes(platform::DataSet& ds) {
  std::vector<int> codes;
  for (ds.First(); !ds.Eof(); ds.Next()) codes.push_back(ds.FieldByName("Codigo").AsInteger());
  return codes;
}

// A bookmark is the key of the server's position, so going back to it finds the row.
TEST_F(RemoteDataSetTest, BookmarksHoldTheServersPositionKey) {
  TRemoteCities cities(*FDirectory);
  cities.Open();
  cities.Next();
  cities.Next();
  const platform::Bookmark third = cities.GetBookmark();
  EXPECT_EQ(third, Int32(3));
  cities.First();
  cities.GotoBookmark(third);
  EXPECT_EQ(cities.FieldByName("Codigo").AsInteger(), 3);
  cities.Close();
}

// A delete asks the server to reposition, so the row leaves the server's record set: the rows
// and the count no longer hold it, and the row after it (or before the last) becomes active.
TEST_F(RemoteDataSetTest, DeleteTakesTheRowOutOfTheServersRecordSet) {
  TRemoteCities cities(*FDirectory);
  cities.Open();
  EXPECT_EQ(Codes(cities), (std::vector<int>{1, 2, 3, 4}));
  cities.First();
  cities.Next();
  ASSERT_EQ(cities.FieldByName("Codigo").AsInteger(), 2);
  cities.Delete();
  EXPECT_EQ(cities.FieldByName("Codigo").AsInteger(), 3);
  EXPECT_FALSE(cities.Eof());
  EXPECT_EQ(cities.RecordCount(), 3);
  cities.Last();
  cities.Delete();
  EXPECT_EQ(cities.FieldByName("Codigo").AsInteger(), 3);
  EXPECT_TRUE(cities.Eof());
  EXPECT_EQ(Codes(cities), (std::vector<int>{1, 3}));
  EXPECT_EQ(FTable.Repositions(), (std::vector<bool>{true, true}));
  cities.Close();
}

}  // namespace
}  // namespace engine
