// The cursor's index definitions: adding an index builds its keys from every record, a unique
// index over repeated keys is refused and leaves the files as they were, deleting indexes by
// name, and rebuilding "Sys Deleted" from the data file.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/FileList.h"
#include "tests/storage/NavigationTestSupport.h"

namespace engine {
namespace {

using namespace navtest;
using indextest::CheckTableIndexFile;
using indextest::Problems;
using tabletest::ErrorOf;
using tabletest::ScratchFolder;

class IndexDefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateNavTable(*db, "T", 0);
    std::vector<Row> rows;
    for (int i = 1; i <= 900; ++i) {
      rows.push_back({i * 7 % 901, "nombre " + std::to_string(i % 300), i % 13});
    }
    numbers = FillTable(*db, "T", rows);
    auto writer = OpenCursor(*db, "T", true);
    std::vector<std::int32_t> dropped;
    for (int n = 10; n <= 900; n += 10) dropped.push_back(n);
    DeleteRows(*writer, dropped);
    writer->Close();
    std::erase_if(numbers, [](std::int32_t n) { return n % 10 == 0; });
  }
  void TearDown() override {
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  TIndexDesc Desc(const IndexSpec& spec) { return MakeIndexDesc(*cursor->Table(), spec); }
  void CheckIndexFile() {
    cursor->Table()->FlushBuffers({});
    const TIndexFileCheck check = CheckTableIndexFile(*cursor);
    EXPECT_TRUE(check.Problems.empty()) << Problems(check);
  }
  std::string Files() { return FileBytes(folder / "T.DAT") + FileBytes(folder / "T.IDX"); }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::int32_t> numbers;
};

TEST_F(IndexDefsTest, AddedIndexesHoldTheKeyOfEveryRecord) {
  cursor = OpenCursor(*db, "T", true);
  cursor->AddIndex(Desc(IndexSpec("PorGrupo", {fGrupo}, false, lcBoth)));
  IndexSpec unique("NombreCodigo", {fNombre, fCodigo}, true, lcLeading);
  unique.FieldDescending = {true, false};
  cursor->AddIndex(Desc(unique));
  EXPECT_EQ(cursor->GetIndexCount(), iIndexCount + 2);
  EXPECT_TRUE(cursor->AtBeginning()) << "before the first record afterwards";
  for (const std::string name : {"PorGrupo", "NombreCodigo"}) {
    cursor->SetIndexName(name);
    EXPECT_EQ(WalkForward(*cursor), IndexOrder(*cursor, numbers)) << name;
  }
  CheckIndexFile();
}

TEST_F(IndexDefsTest, AUniqueIndexOverRepeatedKeysLeavesTheFilesAsTheyWere) {
  // A deleted index leaves its free pages in the slot that the new index would take over.
  cursor = OpenCursor(*db, "T", true);
  cursor->DeleteIndex("NombreCI", true);
  cursor.reset();
  const std::string before = Files();

  cursor = OpenCursor(*db, "T", true);
  const std::int32_t count = cursor->GetTotalRecordCount();
  EXPECT_EQ(ErrorOf([&] { cursor->AddIndex(Desc(IndexSpec("Grupo", {fGrupo}))); }), QUENTO_KEYVIOL);
  EXPECT_EQ(cursor->GetIndexCount(), iIndexCount - 1);
  EXPECT_EQ(cursor->GetTotalRecordCount(), count) << "no record removed";
  cursor->SetIndexName("Nombre");
  EXPECT_EQ(WalkForward(*cursor), IndexOrder(*cursor, numbers));
  cursor.reset();
  EXPECT_TRUE(Files() == before) << "the data and index files changed";

  // A temporary unique index is refused alike, on a shared cursor.
  cursor = OpenCursor(*db, "T");
  IndexSpec temporary("Temporal", {fGrupo});
  temporary.Temporary = true;
  EXPECT_EQ(ErrorOf([&] { cursor->AddIndex(Desc(temporary)); }), QUENTO_KEYVIOL);
  EXPECT_EQ(cursor->GetIndexCount(), iIndexCount - 1);
  EXPECT_EQ(cursor->GetTotalRecordCount(), count);

  // The same index over distinct keys is built, in the slot with the free pages.
  cursor.reset();
  cursor = OpenCursor(*db, "T", true);
  cursor->AddIndex(Desc(IndexSpec("Codigo2", {fCodigo})));
  cursor->SetIndexName("Codigo2");
  EXPECT_EQ(WalkForward(*cursor), IndexOrder(*cursor, numbers));
  CheckIndexFile();
}

TEST_F(IndexDefsTest, AddingAndDeletingRefuseWhatTheyMust) {
  cursor = OpenCursor(*db, "T");
  EXPECT_EQ(ErrorOf([&] { cursor->AddIndex(Desc(IndexSpec("Otro", {fGrupo}, false))); }),
            QUENTO_NEEDEXCLACCESS);
  EXPECT_EQ(ErrorOf([&] { cursor->DeleteIndex("Nombre", true); }), QUENTO_NEEDEXCLACCESS);
  cursor.reset();
  cursor = std::make_unique<TDataCursor>(*db->Directory);
  cursor->SetTableName("T");
  cursor->SetExclusive(true);
  cursor->SetReadOnly(true);
  cursor->Open();
  EXPECT_EQ(ErrorOf([&] { cursor->AddIndex(Desc(IndexSpec("Otro", {fGrupo}, false))); }),
            QUENTO_OSEACCES);
  cursor.reset();
  cursor = OpenCursor(*db, "T", true);
  EXPECT_EQ(ErrorOf([&] { cursor->AddIndex(Desc(IndexSpec("Vacio", {}))); }), QUENTO_INVALIDKEY);
  EXPECT_EQ(ErrorOf([&] { cursor->DeleteIndex("Ninguno", true); }), QUENTO_INVALIDINDEXNAME);
  EXPECT_EQ(cursor->GetIndexCount(), iIndexCount);
}

TEST_F(IndexDefsTest, KeysLongerThanTheLimitAreRefused) {
  TTableCreateArgs args;
  args.Fields = {MakeField(1, "A", fldString, 250), MakeField(2, "B", fldString, 250),
                 MakeField(3, "C", fldString, 250)};
  CheckFieldDescs("L", args.Fields, false, true);
  ASSERT_EQ(db->Directory->CreateTable("L", false, false, args), 0);
  db->Close(*db->Directory->FindTable("L", false));
  cursor = OpenCursor(*db, "L", true);
  EXPECT_EQ(ErrorOf([&] {
              cursor->AddIndex(Desc(IndexSpec("ABC", {1, 2, 3}, false)));
            }),
            QUENTO_INVALIDKEY);
  cursor->AddIndex(Desc(IndexSpec("AB", {1, 2}, false)));
  EXPECT_EQ(cursor->GetIndexCount(), 1);
}

TEST_F(IndexDefsTest, DeletingIndexesByName) {
  cursor = OpenCursor(*db, "T", true);
  cursor->SetIndexName("GrupoDesc");
  cursor->DeleteIndex("  nombreci ", true);
  EXPECT_EQ(cursor->GetIndexCount(), iIndexCount - 1);
  EXPECT_EQ(cursor->GetActiveIndex(), iPrimary);
  cursor->SetIndexName("GrupoDesc");
  EXPECT_EQ(cursor->GetActiveIndex(), iGrupoDesc - 1) << "the following indexes move down";
  EXPECT_EQ(WalkForward(*cursor), IndexOrder(*cursor, numbers));
  // The primary index: the table keeps its records in their own order from then on.
  cursor->DeleteIndex("", true);
  EXPECT_TRUE(cursor->IsRecordOrder());
  EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(numbers.size()));
  EXPECT_EQ(WalkForward(*cursor), numbers);
  CheckIndexFile();
}

TEST_F(IndexDefsTest, SysDeletedIsRebuiltFromTheDataFile) {
  cursor = OpenCursor(*db, "T", true);
  cursor->RebuildDeletedIndex();
  EXPECT_EQ(cursor->GetTotalRecordCount(), static_cast<std::int32_t>(numbers.size()));
  // One key per slot: the live ones first, then the deleted ones, each by number.
  cursor->SetIndexNumber(kDeletedIndex);
  std::vector<std::int32_t> expected = numbers;
  for (int n = 10; n <= 900; n += 10) expected.push_back(n);
  cursor->SetToBegin();
  std::vector<std::int32_t> walked;
  cursor->SeekRangeStart();
  while (!cursor->AtEnd() && walked.size() <= expected.size()) {
    walked.push_back(cursor->GetRecordID());
    cursor->MoveBy(1);
  }
  EXPECT_EQ(walked, expected);
  CheckIndexFile();

  // A missing index file is recreated empty on open: the records keep their own order.
  cursor.reset();
  std::filesystem::remove(folder / "T.IDX");
  cursor = OpenCursor(*db, "T", true);
  EXPECT_TRUE(cursor->IsRecordOrder());
  EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(numbers.size()));
  EXPECT_EQ(WalkForward(*cursor), numbers);
}

}  // namespace
}  // namespace engine
