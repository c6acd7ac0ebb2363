// A write outside a transaction that fails part way is put back from the table's journal.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/OsLayer.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/TableJournal.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

class WriteFailureTest : public CursorFixture {
 protected:
  void TearDown() override {
    OSClearFaults();
    CursorFixture::TearDown();
  }
};

// A flushed append, edit and delete whose flush is refused after the records and index pages
// reached the files: each raises 9218 and leaves the files exactly as before, with no journal
// in force beside them; the indexes stay whole and the table takes the next write.
TEST_F(WriteFailureTest, AWriteFailingPartWayIsPutBack) {
  Create(PeopleDefinition());
  TDataCursor& cursor = OpenCursor();
  for (int i = 1; i <= 300; ++i) Append(cursor, i, "nombre " + std::to_string(i));
  // One commit renaming every row leaves a long void journal: the shorter journals of the
  // failing writes below are written over its start, and putting them back reads them alone
  // (its records past theirs carry another salt).
  db->Directory->StartTransaction();
  {
    cursor.SetIndexNumber(kNoIndex);
    cursor.SetToBegin();
    std::vector<std::uint8_t> bytes(cursor.GetRecordSize());
    while (cursor.GetNextRecord(bytes.data()) == 0) {
      ASSERT_EQ(cursor.GetCurrentRecord(bytes.data(), true), 0);
      Row renamed(cursor);
      renamed.Bytes() = bytes;
      renamed.Text(2, "otro " + std::to_string(IntField(cursor, bytes.data(), 1)));
      cursor.ModifyRecord(renamed.Data(), true, false);
    }
  }
  db->Directory->Commit(true, false);
  ASSERT_GT(std::filesystem::file_size(folder / "T.JNL"), 8u * TTableJournal::kPageSize);
  db->Session->SetForceBufferFlush(true);
  const std::vector<std::string> files = {folder / "T.DAT", folder / "T.IDX"};
  const auto digests = [&] {
    std::vector<std::uint64_t> out;
    for (const std::string& file : files) out.push_back(FileDigest(file));
    return out;
  };
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  // Each case on a cursor of its own, placed on the record first.
  const auto edit = [&](TDataCursor& on, std::int32_t recordId) {
    on.SetIndexNumber(kNoIndex);
    on.SetToBegin();
    for (std::int32_t i = 1; i <= recordId; ++i) ASSERT_EQ(on.GetNextRecord(record.data()), 0);
    ASSERT_EQ(on.GetCurrentRecord(record.data(), true), 0);
  };
  const struct {
    const char* Name;
    std::function<void(TDataCursor&)> Write;
  } cases[] = {
      {"append", [&](TDataCursor& on) { Append(on, 301, "nueva"); }},
      {"edit",
       [&](TDataCursor& on) {
         edit(on, 150);
         Row changed(on);
         changed.Bytes() = record;
         changed.Int(1, 1150).Text(2, "cambiado");
         on.ModifyRecord(changed.Data(), true, false);
       }},
      {"delete",
       [&](TDataCursor& on) {
         edit(on, 10);
         on.DeleteRecord(nullptr, true);
       }},
  };
  for (const auto& c : cases) {
    TDataCursor& on = OpenCursor();
    const std::vector<std::uint64_t> before = digests();
    OSInjectFault(OSFaultPoint::Flush, EIO, 1);
    EXPECT_EQ(ErrorOf([&] { c.Write(on); }), QUENTO_WRITEERR) << c.Name;
    OSClearFaults();
    on.Close();
    EXPECT_EQ(digests(), before) << c.Name << ": the failed write stayed in the files";
    EXPECT_FALSE(TTableJournal::Exists(folder / "T.JNL")) << c.Name;
  }
  const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  for (const auto& [index, result] : check.Indexes) {
    EXPECT_EQ(result.Entries.size(), 300u) << index;
  }
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 300);
  Append(cursor, 301, "nueva");
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 301);
}

// The text index's upkeep, failing while Fail is set: the last step of a record's removal before
// its slot is freed.
class FailingWordRemoval : public TCursorBlobs {
 public:
  explicit FailingWordRemoval(bool& fail) : FFail(fail) {}
  void RemoveTextWords(TDataCursor& cursor, const std::uint8_t* record,
                       std::int32_t recordNo) override {
    if (FFail) RaiseEngineError(QUENTO_WRITEERR, {}, {}, {}, "words");
    TCursorBlobs::RemoveTextWords(cursor, record, recordNo);
  }
  std::unique_ptr<TCursorBlobHooks> CloneHooks() const override {
    return std::make_unique<FailingWordRemoval>(FFail);
  }

 private:
  bool& FFail;
};

// A record's removal failing after its keys went and its "Sys Deleted" key was moved: a delete
// takes its write back, a restructure letting a duplicate go puts the index file back; either
// way the files are as they were, the indexes whole, and the next removal goes through.
TEST_F(WriteFailureTest, ARemovalFailingPartWayIsTakenBackByEachCaller) {
  TTableDefinition def = PeopleDefinition();
  def.Indexes[kTextIndex] = IndexDef("", {2});
  // Only the restructure turns "ByName" unique: the records repeating a name are let go.
  TTableDefinition unique = def;
  unique.Indexes[1].Unique = 1;
  bool fail = false;
  const TDataLossCallback goOn = [](TDataCursor&, std::uint8_t, std::string_view, bool& go, bool&) {
    go = true;
  };
  const struct {
    const char* Name;
    bool Exclusive;
    std::function<void(TDataCursor&)> Remove;
  } cases[] = {
      {"delete", false,
       [](TDataCursor& on) {
         on.Open();
         on.SetIndexNumber(kNoIndex);
         on.SetToBegin();
         std::vector<std::uint8_t> record(on.GetRecordSize());
         for (int i = 1; i <= 3; ++i) ASSERT_EQ(on.GetNextRecord(record.data()), 0);
         on.DeleteRecord(nullptr, true);
       }},
      {"restructure", true,
       [&](TDataCursor& on) {
         on.SetRestructureDataLossCallback(goOn);
         on.RestructureTable(unique, -1, false);
       }},
  };
  // The indexes whole, over Left live records, as a new cursor of the directory reads them.
  const auto expectWhole = [&](const std::string& name, std::int32_t left) {
    TDataCursor& cursor = OpenCursor(name);
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    EXPECT_EQ(cursor.Table()->GetRecordCount(), left);
    for (const auto& [index, result] : check.Indexes) {
      // "Sys Deleted" keeps every slot; the text index holds two words a record.
      const std::size_t entries = index == kDeletedIndex ? 10u
                                  : index == kTextIndex  ? 2u * static_cast<std::size_t>(left)
                                                         : static_cast<std::size_t>(left);
      EXPECT_EQ(result.Entries.size(), entries) << index;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = c.Name;
    Create(def, name);
    {
      TDataCursor& cursor = OpenCursor(name);
      for (int i = 1; i <= 10; ++i) Append(cursor, i, "nombre " + std::to_string(i % 4));
    }
    cursors.clear();
    const std::vector<std::string> files = {folder / (name + ".DAT"), folder / (name + ".IDX")};
    const auto digests = [&] {
      std::vector<std::uint64_t> out;
      for (const std::string& file : files) out.push_back(FileDigest(file));
      return out;
    };
    const std::vector<std::uint64_t> before = digests();
    for (const bool failing : {true, false}) {
      fail = failing;
      TDataCursor& on = NewCursor(name, c.Exclusive);
      on.SetBlobHooks(std::make_unique<FailingWordRemoval>(fail));
      EXPECT_EQ(ErrorOf([&] { c.Remove(on); }), failing ? QUENTO_WRITEERR : 0);
      const std::int32_t left = failing ? 10 : c.Exclusive ? 4 : 9;
      // What the table holds in its caches, then in its files.
      expectWhole(name, left);
      cursors.clear();
      db = std::make_unique<tabletest::Database>(folder.Path());
      expectWhole(name, left);
      cursors.clear();
      if (failing) {
        EXPECT_EQ(digests(), before) << "the failed removal stayed in the files";
        EXPECT_FALSE(std::filesystem::exists(folder / (name + ".IBK")));
      }
    }
  }
}

}  // namespace
}  // namespace engine
