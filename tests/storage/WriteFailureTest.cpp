// A write outside a transaction that fails part way is put back from the table's journal.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/OsLayer.h"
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

}  // namespace
}  // namespace engine
