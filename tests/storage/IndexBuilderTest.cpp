// Indexes built in bulk (AddIndex) against their twins kept one key at a time by the record
// writes: the same entries in the same order, valid trees (the index checker), the same walks in
// both directions, counts, finds and ranges; across key kinds, compression modes, a language
// other than 0 and sizes around page boundaries up to four levels; and still valid after more
// inserts and deletes. A unique index over repeated keys is refused with the table unchanged,
// also when its keys are sorted through runs on disk.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tests/storage/NavigationTestSupport.h"

namespace engine {
namespace {

using namespace navtest;
using indextest::CheckTableIndexFile;
using indextest::Problems;
using tabletest::ErrorOf;
using tabletest::ScratchFolder;

constexpr std::uint16_t kSpanish = 1034;
constexpr std::uint16_t fLargo = 4;
// CHAR(250): with the code, a 256-byte unique key; 15 entries to a leaf and to an interior page.
constexpr std::uint8_t kLargoSize = 250;
constexpr int kLargoLeaf = 15;

// The twins kept by the record writes (secondary numbers 1..5, the primary on Codigo is 0).
struct Twin {
  IndexSpec Spec;
  std::uint8_t Number;
};

std::vector<Twin> Twins() {
  std::vector<Twin> twins;
  twins.push_back({IndexSpec("Codigo", {fCodigo}), 0});
  twins.push_back({IndexSpec("Nombre", {fNombre}, false), 1});
  IndexSpec descending("NombreDesc", {fNombre, fCodigo});
  descending.Descending = true;
  twins.push_back({descending, 2});
  IndexSpec caseless("NombreCI", {fNombre}, false);
  caseless.CaseInsensitive = true;
  twins.push_back({caseless, 3});
  IndexSpec groupDown("GrupoDesc", {fGrupo, fCodigo});
  groupDown.FieldDescending = {true, false};
  twins.push_back({groupDown, 4});
  twins.push_back({IndexSpec("Largo", {fLargo, fCodigo}), 5});
  return twins;
}

void CreateTable(Database& db, std::uint16_t language) {
  TTableCreateArgs args;
  args.LanguageId = language;
  args.Fields = {
      MakeField(fCodigo, "Codigo", fldInteger), MakeField(fNombre, "Nombre", fldString, 12),
      MakeField(fGrupo, "Grupo", fldInteger), MakeField(fLargo, "Largo", fldString, kLargoSize)};
  CheckFieldDescs("B", args.Fields, false, true);
  ASSERT_EQ(db.Directory->CreateTable("B", false, false, args), 0);
  TDataTable* table = db.Directory->FindTable("B", false);
  for (const Twin& twin : Twins()) {
    if (twin.Number == 0) {
      table->IndexFile().SetPrimaryIndex(MakeIndexDesc(*table, twin.Spec));
    } else {
      table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, twin.Spec));
    }
  }
  table->FlushBuffers({});
  db.Close(*table);
}

// Names in mixed case with accents and repeats, so that case folding and collation matter.
std::string NameOf(std::int32_t n) {
  static const char* const kNames[] = {"\xc1ngel",
                                       "angel",
                                       "Bego\xf1"
                                       "a",
                                       "bego\xf1"
                                       "a",
                                       "Zoe",
                                       "\xe9lida",
                                       "Elena",
                                       "ELENA",
                                       "",
                                       "nu\xf1"
                                       "ez"};
  return std::string(kNames[n % 10]) + std::to_string(n % 37);
}

std::int32_t AppendOne(TDataCursor& cursor, std::int32_t code, const std::string& largo) {
  std::vector<std::uint8_t> record = MakeRecord(
      cursor, {code, code % 11 == 0 ? std::optional<std::string>() : NameOf(code), code % 17});
  std::vector<std::uint8_t> text(kLargoSize + 1u, 0);
  std::memcpy(text.data(), largo.data(), std::min<std::size_t>(largo.size(), kLargoSize));
  SetRecordField(cursor.Table()->DataFile().GetFieldDesc(fLargo), record.data(), text.data(), {});
  cursor.AppendRecord(record.data(), true);
  return GetRecordLink(cursor.GetRecordData());
}

std::string LargoOf(std::int32_t code) {
  return std::string(200, 'x') + NameOf(code);
}

class BulkIndexTest : public ::testing::TestWithParam<std::tuple<std::uint16_t, int>> {
 protected:
  void SetUp() override { CreateTable(*db, std::get<0>(GetParam())); }
  void TearDown() override {
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  // Fills N rows one at a time (codes scattered), so the twins are kept key by key.
  void Fill(int n) {
    cursor = OpenCursor(*db, "B", true);
    for (int i = 1; i <= n; ++i) {
      const std::int32_t code = (i * 7919) % 100003;
      numbers.push_back(AppendOne(*cursor, code, LargoOf(code)));
    }
  }
  // A bulk copy of every twin, in compression mode none and in one compressed mode.
  void AddBulkIndexes() {
    int k = 0;
    for (const Twin& twin : Twins()) {
      for (const std::uint8_t mode : {std::uint8_t(lcNone), std::uint8_t(1 + k++ % 3)}) {
        IndexSpec spec = twin.Spec;
        spec.Name = "B" + std::to_string(mode) + twin.Spec.Name;
        spec.Compression = mode;
        cursor->AddIndex(MakeIndexDesc(*cursor->Table(), spec));
        bulk.emplace_back(spec.Name, twin.Spec.Name.empty() ? "" : twin.Spec.Name);
      }
    }
  }
  // Index names of the twins (the primary one by its number).
  void SelectTwin(const std::string& name) {
    if (name == "Codigo") {
      cursor->SetIndexNumber(kPrimaryIndex);
    } else {
      cursor->SetIndexName(name);
    }
  }

  // Every bulk index agrees with its twin, and the whole file is valid.
  void ExpectTwinsAgree() {
    cursor->Table()->FlushBuffers({});
    const TIndexFileCheck check = CheckTableIndexFile(*cursor);
    ASSERT_TRUE(check.Problems.empty()) << Problems(check);
    std::map<int, const TIndexCheckResult*> results;
    for (const auto& [number, result] : check.Indexes) results[number] = &result;
    TIndexFile& file = cursor->Table()->IndexFile();
    const auto numberOf = [&](const std::string& name) {
      for (int i = 0; i <= file.GetIndexCount(); ++i) {
        if (file.GetIndexName(i) == name) return i;
      }
      return name == "Codigo" ? 0 : -1;
    };
    for (const auto& [name, twin] : bulk) {
      SCOPED_TRACE(name);
      const int b = numberOf(name);
      const int t = numberOf(twin);
      ASSERT_GE(b, 0);
      ASSERT_GE(t, 0);
      const auto entries = [&](int i) {
        const auto found = results.find(i);
        return found == results.end() ? decltype(found->second->Entries){} : found->second->Entries;
      };
      EXPECT_EQ(entries(b), entries(t));
      if (results.count(b)) depths[name] = results[b]->Depth;
      EXPECT_EQ(entries(b).size(), numbers.size());

      SelectTwin(twin);
      const std::vector<std::int32_t> forward = WalkForward(*cursor);
      const std::vector<std::int32_t> backward = WalkBackward(*cursor);
      cursor->SetIndexName(name);
      EXPECT_EQ(WalkForward(*cursor), forward);
      EXPECT_EQ(WalkBackward(*cursor), backward);
      EXPECT_EQ(forward, IndexOrder(*cursor, numbers));
      EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(numbers.size()));

      // Finds and ranges on a few keys of the table and one past them.
      for (std::size_t i = 0; i < forward.size();
           i += std::max<std::size_t>(forward.size() / 5, 1)) {
        TRecord* record = cursor->GetRecordBuffer(forward[i]);
        const std::vector<std::uint8_t> data(record->Buffer(),
                                             record->Buffer() + cursor->GetRecordSize());
        cursor->ReleaseRecordBuffer(record);
        const auto probe = [&](const std::string& index) {
          SelectTwin(index);
          const bool found = cursor->Find(false, data.data(), 1, false, 0, nullptr);
          const std::int32_t at = cursor->GetRecNo();
          cursor->SetRange(false, data.data(), 1, data.data(), 1);
          const std::int32_t count = cursor->GetRecordCount();
          cursor->SetRange(false, data.data(), 1, nullptr, 0);
          const std::int32_t after = cursor->GetRecordCount();
          cursor->ResetRange();
          return std::make_tuple(found, at, count, after);
        };
        const auto mine = probe(name);
        EXPECT_EQ(mine, probe(twin)) << "key of record " << forward[i];
        EXPECT_TRUE(std::get<0>(mine));
        EXPECT_GE(std::get<2>(mine), 1);
      }
    }
  }

  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::int32_t> numbers;
  std::vector<std::pair<std::string, std::string>> bulk;
  std::map<std::string, int> depths;
};

TEST_P(BulkIndexTest, ABulkBuiltIndexEqualsItsTwinAndStaysValidUnderChanges) {
  const int n = std::get<1>(GetParam());
  Fill(n);
  AddBulkIndexes();
  ExpectTwinsAgree();
  if (n == 4200) {
    EXPECT_EQ(depths["B0Largo"], 4) << "full leaves of 15, interior pages of 15";
  }
  if (n == kLargoLeaf) {
    EXPECT_EQ(depths["B0Largo"], 1) << "one full leaf";
  }
  if (n == kLargoLeaf + 1) {
    EXPECT_EQ(depths["B0Largo"], 2);
  }

  // Records written and deleted after the build: splits, merges and balances on bulk pages.
  for (int i = 1; i <= n / 3 + 3; ++i) {
    const std::int32_t code = 200000 + (i * 4049) % 50000;
    numbers.push_back(AppendOne(*cursor, code, LargoOf(code)));
  }
  std::vector<std::int32_t> dropped;
  for (std::size_t i = 0; i < numbers.size(); i += 2) dropped.push_back(numbers[i]);
  DeleteRows(*cursor, dropped);
  std::erase_if(numbers, [&](std::int32_t r) {
    return std::find(dropped.begin(), dropped.end(), r) != dropped.end();
  });
  ExpectTwinsAgree();

  // Closed and opened again, the file reads the same.
  cursor->Close();
  cursor = OpenCursor(*db, "B", true);
  ExpectTwinsAgree();
}

// 0 and 1 key, one leaf and one leaf + 1 of the long key (15 entries), the same for the 5-byte
// key of Codigo (453), and enough long keys for four levels with the sort spilling to disk.
INSTANTIATE_TEST_SUITE_P(Sizes, BulkIndexTest,
                         ::testing::Combine(::testing::Values(std::uint16_t{0}, kSpanish),
                                            ::testing::Values(0, 1, kLargoLeaf, kLargoLeaf + 1, 453,
                                                              454, 4200)));

TEST(BulkIndexRefusal, AUniqueIndexOverRepeatedKeysIsRefusedWithTheTableUnchanged) {
  ScratchFolder folder;
  auto db = std::make_unique<Database>(folder.Path());
  CreateTable(*db, 0);
  {
    // Two equal long keys far apart: with 4200 long keys the sort goes through runs on disk,
    // and the two land in different runs.
    auto cursor = OpenCursor(*db, "B", true);
    for (int i = 1; i <= 4200; ++i) {
      AppendOne(*cursor, i, std::to_string(i == 4100 ? 7 : i) + LargoOf(i == 4100 ? 7 : i));
    }
  }
  const std::string before = FileBytes(folder / "B.DAT") + FileBytes(folder / "B.IDX");
  auto cursor = OpenCursor(*db, "B", true);
  const int count = cursor->GetIndexCount();
  try {
    cursor->AddIndex(MakeIndexDesc(*cursor->Table(), IndexSpec("SoloLargo", {fLargo})));
    ADD_FAILURE() << "the repeated key was taken";
  } catch (const EQUENTOEngineError& error) {
    EXPECT_EQ(error.ErrorCode, QUENTO_KEYVIOL);
    EXPECT_EQ(error.IndexName, "SoloLargo");
  }
  EXPECT_EQ(cursor->GetIndexCount(), count);
  cursor.reset();
  EXPECT_TRUE(FileBytes(folder / "B.DAT") + FileBytes(folder / "B.IDX") == before)
      << "the data and index files changed";
  // The non-unique form of the same index is built.
  cursor = OpenCursor(*db, "B", true);
  EXPECT_EQ(
      ErrorOf([&] {
        cursor->AddIndex(MakeIndexDesc(*cursor->Table(), IndexSpec("LargoRep", {fLargo}, false)));
      }),
      0);
  EXPECT_EQ(cursor->GetIndexCount(), count + 1);
  cursor.reset();
  db.reset();
  FreeFileList();
}

}  // namespace
}  // namespace engine
