// Damaged table files: each kind of damage is reported with its error at the first read that
// meets it (never read as rows, an empty index or a short BLOB), and the repair brings every
// index back from the records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/storage/IndexFile.h"
#include "tests/storage/CursorTestSupport.h"
#include "tests/storage/IndexChecker.h"

namespace engine {
namespace {

using cursortest::CursorFixture;
using cursortest::IndexDef;
using cursortest::MessageOf;
using cursortest::Row;

constexpr std::uint16_t fCodigo = 1, fNombre = 2, fDatos = 3;
constexpr std::int32_t kRows = 40;
constexpr std::int32_t kDeletedRow = 5;
constexpr std::uint32_t kBlobSize = 1200;  // three 512-byte blocks, blocks 1-3 of the file

template <typename T>
void Patch(std::string& bytes, std::size_t offset, T value) {
  ASSERT_LE(offset + sizeof value, bytes.size());
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T>
T Peek(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Codigo INTEGER primary key, Nombre CHAR(20) with the index "ByName" and the text index,
// Datos BLOB; 40 rows, row 5 deleted, row 1 with a 1200-byte BLOB.
class TableDamageTest : public CursorFixture {
 public:
  void SetUp() override {
    TTableDefinition def = cursortest::PeopleDefinition();
    TFieldDesc datos = tabletest::MakeField(fDatos, "Datos", fldBlob);
    datos.SubType = fldstBinary;
    def.Fields.push_back(datos);
    def.Indexes[kTextIndex] = IndexDef("", {fNombre});
    Create(def);
    {
      TDataCursor& cursor = OpenCursor();
      for (std::int32_t i = 1; i <= kRows; ++i) {
        Row row(cursor);
        row.Int(fCodigo, i).Text(fNombre, "fila " + std::to_string((i * 7) % kRows));
        if (i == 1) {
          std::uint32_t size = 0;
          ASSERT_EQ(cursor.OpenBlob(fDatos, row.Data(), size, true, false, 2), 0);
          const std::vector<std::uint8_t> blob(kBlobSize, 0x5A);
          ASSERT_EQ(cursor.PutBlob(fDatos, row.Data(), false, kBlobSize, blob.data(), 0), 0);
        }
        cursor.AppendRecord(row.Data(), true);
      }
      Row key(cursor);
      key.Int(fCodigo, kDeletedRow);
      ASSERT_TRUE(cursor.Find(false, key.Data(), 1, false, 0, nullptr));
      cursor.DeleteRecord(nullptr, true);
    }
    cursors.clear();
    for (const char* ext : {".DAT", ".IDX", ".BLB"}) good.push_back(test::ReadText(Path(ext)));
  }

  std::string Path(const char* ext) const { return folder / ("T" + std::string(ext)); }
  void PutBack() {
    int i = 0;
    for (const char* ext : {".DAT", ".IDX", ".BLB"}) test::WriteText(Path(ext), good[i++]);
  }
  // Where record N starts in the data file.
  std::size_t RecordOffset(std::int32_t n) const {
    const std::string& data = good[0];
    const auto fields = Peek<std::uint16_t>(data, offsetof(TDataHeader, FieldCount));
    const auto size = Peek<std::uint16_t>(data, offsetof(TDataHeader, RecordSize));
    return 127 + 768u * fields + static_cast<std::size_t>(n - 1) * size;
  }
  static std::size_t DescOffset(int index) {
    return offsetof(TIndexHeader, Indexes) + static_cast<std::size_t>(index) * sizeof(TIndexDesc);
  }

  // Reads every row in the primary order, in "ByName" order and in record order, and the BLOB
  // of Codigo 1; the number of rows read each way.
  static std::vector<int> ReadEverything(TDataCursor& cursor) {
    std::vector<int> counts;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (const char* index : {"", "ByName"}) {
      cursor.SetIndexName(index);
      cursor.SetToBegin();
      int rows = 0;
      while (cursor.GetNextRecord(record.data()) == 0) ++rows;
      counts.push_back(rows);
    }
    cursor.SetIndexNumber(kNoIndex);
    cursor.SetToBegin();
    int rows = 0;
    while (cursor.GetNextRecord(record.data()) == 0) ++rows;
    counts.push_back(rows);
    cursor.SetIndexName("");
    Row key(cursor);
    key.Int(fCodigo, 1);
    EXPECT_TRUE(cursor.Find(false, key.Data(), 1, false, 0, nullptr));
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    std::uint32_t size = 0;
    const std::uint16_t opened = cursor.OpenBlob(fDatos, record.data(), size, false, false, 1);
    if (opened != 0) RaiseEngineError(opened);
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t read = 0;
    const std::uint16_t got =
        cursor.GetBlob(fDatos, record.data(), false, read, size, bytes.data(), 0);
    if (got != 0) RaiseEngineError(got);
    EXPECT_EQ(read, kBlobSize);
    EXPECT_EQ(cursor.FreeBlob(fDatos, record.data(), false), 0);
    return counts;
  }

  // The leaf entries of every index on disk, checked as trees.
  std::vector<std::pair<int, std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>>>
  Entries(TDataCursor& cursor) {
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    std::vector<std::pair<int, std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>>>
        entries;
    for (const auto& [index, result] : check.Indexes) entries.emplace_back(index, result.Entries);
    return entries;
  }

  std::vector<std::string> good;
};

std::string Message(std::uint16_t code) {
  return "QUENTO Engine Error # " + std::to_string(code) + " " + [&] {
    SetErrorContext(code, 0, 0, {}, {}, {}, "T", {}, {}, {});
    return GetErrorMessage(code);
  }();
}

// Each kind of damage, made in a copy of the files at a known place, is the error of the first
// read that meets it (or of the open, for a header the open checks).
TEST_F(TableDamageTest, EachDamageIsReportedWithItsError) {
  struct Case {
    const char* what;
    std::function<void(TableDamageTest&, std::string& dat, std::string& idx, std::string& blb)>
        damage;
    std::uint16_t code;
  };
  const std::vector<Case> cases = {
      {"intact", [](auto&, auto&, auto&, auto&) {}, 0},
      // Row 7 marked deleted in the data file: every index still names it.
      {"an index entry naming a deleted record",
       [](TableDamageTest& t, std::string& dat, auto&, auto&) { dat[t.RecordOffset(7)] = 1; },
       QUENTO_INDEXCORRUPT},
      // The last two records cut off with the data header's count, and the index's record
      // count lowered to fit: the indexes still name records 39 and 40.
      {"an index entry naming a record beyond the data",
       [](TableDamageTest& t, std::string& dat, std::string& idx, auto&) {
         dat.resize(t.RecordOffset(kRows - 1));
         Patch<std::int32_t>(dat, offsetof(TDataHeader, NextRecordNo), kRows - 1);
         Patch<std::uint32_t>(idx, offsetof(TIndexHeader, RecordCount), kRows - 3);
       },
       QUENTO_FILECORRUPT},
      {"a record count above the data's slots",
       [](auto&, auto&, std::string& idx, auto&) {
         Patch<std::uint32_t>(idx, offsetof(TIndexHeader, RecordCount), kRows + 1);
       },
       QUENTO_HEADERCORRUPT},
      {"a root page past the file's pages",
       [](TableDamageTest& t, auto&, std::string& idx, auto&) {
         Patch<std::uint32_t>(idx, t.DescOffset(1) + offsetof(TIndexDesc, RootPage), 60000);
       },
       QUENTO_HEADERCORRUPT},
      {"an index that lost its tree",
       [](TableDamageTest& t, auto&, std::string& idx, auto&) {
         Patch<std::uint32_t>(idx, t.DescOffset(1) + offsetof(TIndexDesc, RootPage), 0);
       },
       QUENTO_INDEXCORRUPT},
      {"a BLOB file header counting blocks past its end",
       [](auto&, auto&, auto&, std::string& blb) {
         Patch<std::uint32_t>(blb, offsetof(TBlobHeader, NextBlock), 40);
       },
       QUENTO_HEADERCORRUPT},
      // The first block's total size says more than the three blocks of the chain hold.
      {"a BLOB chain shorter than its size",
       [](auto&, auto&, auto&, std::string& blb) {
         Patch<std::uint32_t>(blb, sizeof(TBlobHeader) + 14, kBlobSize + 600);
       },
       QUENTO_ENDOFBLOB},
      {"index pages overwritten",
       [](auto&, auto&, std::string& idx, auto&) {
         std::fill(idx.begin() + kIndexPageSize, idx.end(), '\xA5');
       },
       QUENTO_INDEXCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dat = good[0], idx = good[1], blb = good[2];
    c.damage(*this, dat, idx, blb);
    test::WriteText(Path(".DAT"), dat);
    test::WriteText(Path(".IDX"), idx);
    test::WriteText(Path(".BLB"), blb);
    std::vector<int> counts;
    const std::string message = MessageOf([&] {
      TDataCursor& cursor = NewCursor();
      cursor.Open();
      counts = ReadEverything(cursor);
    });
    if (c.code == 0) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(counts, (std::vector<int>{kRows - 1, kRows - 1, kRows - 1}));
    } else {
      EXPECT_EQ(message, Message(c.code));
    }
    cursors.clear();
    db = std::make_unique<tabletest::Database>(folder.Path());
  }
  PutBack();
}

// Index pages overwritten, a lost tree, a root page of another index, a record count out of
// range, and a header whose page numbers lie past the file's pages (refused by every other open
// with 8961): the repair rebuilds every index (primary, secondary, "Sys Deleted", the text
// index with its stop words) from the records, with the same entries as before the damage, and
// the table reads whole.
TEST_F(TableDamageTest, TheRepairBringsBackEveryIndex) {
  std::vector<std::pair<int, std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>>>>
      before;
  TLanguageStringList stopWords;
  {
    TDataCursor& cursor = OpenCursor();
    before = Entries(cursor);
    stopWords = cursor.GetStopWords();
  }
  ASSERT_EQ(before.size(), 4u);  // primary, ByName, "Sys Deleted", the text index
  const auto root = [](int index) { return DescOffset(index) + offsetof(TIndexDesc, RootPage); };
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    std::uint16_t open;  // the error of an open and read of the damaged table
  } damages[] = {
      {"index pages overwritten",
       [](std::string& idx) { std::fill(idx.begin() + kIndexPageSize, idx.end(), '\xA5'); },
       QUENTO_INDEXCORRUPT},
      {"two indexes that lost their trees",
       [&](std::string& idx) {
         Patch<std::uint32_t>(idx, root(0), 0);
         Patch<std::uint32_t>(idx, root(kTextIndex), 0);
       },
       QUENTO_INDEXCORRUPT},
      // "ByName" read through the primary index's tree: its entries name records past the data.
      {"a root page of another index",
       [&](std::string& idx) {
         Patch<std::uint32_t>(idx, root(1), Peek<std::uint32_t>(idx, root(0)));
       },
       QUENTO_FILECORRUPT},
      {"a record count out of range, pages zeroed",
       [](std::string& idx) {
         Patch<std::uint32_t>(idx, offsetof(TIndexHeader, RecordCount), 1000);
         std::fill(idx.begin() + kIndexPageSize, idx.end(), '\0');
       },
       QUENTO_HEADERCORRUPT},
      {"root pages past the file's pages",
       [&](std::string& idx) {
         Patch<std::uint32_t>(idx, root(0), 60000);
         Patch<std::uint32_t>(idx, root(kDeletedIndex), 60001);
       },
       QUENTO_HEADERCORRUPT},
      {"a free chain and the text parameters past the file's pages",
       [](std::string& idx) {
         Patch<std::uint32_t>(idx, DescOffset(1) + offsetof(TIndexDesc, FreeChain), 70000);
         Patch<std::uint32_t>(idx, DescOffset(kTextIndex) + offsetof(TIndexDesc, ParamsPage),
                              70001);
       },
       QUENTO_HEADERCORRUPT},
      {"a next page past the file's end",
       [](std::string& idx) { Patch<std::uint32_t>(idx, offsetof(TIndexHeader, NextPage), 80000); },
       QUENTO_HEADERCORRUPT},
      {"a next page of 0",
       [](std::string& idx) { Patch<std::uint32_t>(idx, offsetof(TIndexHeader, NextPage), 0); },
       QUENTO_HEADERCORRUPT},
      {"a file cut back to its header", [](std::string& idx) { idx.resize(kIndexPageSize); },
       QUENTO_HEADERCORRUPT},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    // A new directory: the old one would take back the table it parked, with its caches.
    cursors.clear();
    db = std::make_unique<tabletest::Database>(folder.Path());
    PutBack();
    std::string idx = good[1];
    d.damage(idx);
    test::WriteText(Path(".IDX"), idx);
    for (const bool exclusive : {false, true}) {
      EXPECT_EQ(MessageOf([&] {
                  TDataCursor& cursor = NewCursor("T", exclusive);
                  cursor.Open();
                  ReadEverything(cursor);
                }),
                Message(d.open));
      cursors.clear();
    }
    db = std::make_unique<tabletest::Database>(folder.Path());
    TDataCursor& repairer = NewCursor("T", true);
    repairer.RepairIndexes();
    EXPECT_FALSE(repairer.IsOpen());
    TDataCursor& cursor = OpenCursor();
    EXPECT_EQ(Entries(cursor), before);
    EXPECT_EQ(ReadEverything(cursor), (std::vector<int>{kRows - 1, kRows - 1, kRows - 1}));
    EXPECT_EQ(cursor.GetRecordCount(), kRows - 1);
    EXPECT_EQ(cursor.GetStopWords().Count(), stopWords.Count());
    cursors.clear();
  }
}

// The repair refuses a shared or open cursor, and a unique index whose records' keys repeat,
// before it changes anything.
TEST_F(TableDamageTest, TheRepairRefusesWhatItCannotDo) {
  EXPECT_EQ(tabletest::ErrorOf([&] { NewCursor("T", false).RepairIndexes(); }),
            QUENTO_NEEDEXCLACCESS);
  TDataCursor& open = OpenCursor("T", true);
  EXPECT_EQ(tabletest::ErrorOf([&] { open.RepairIndexes(); }), QUENTO_TABLEOPEN);
  cursors.clear();
  // Row 2 given row 3's Codigo behind the index's back.
  std::string dat = good[0];
  TDataCursor& reader = OpenCursor();
  const std::uint16_t offset = reader.FieldDescs()[0].Offset;
  cursors.clear();
  std::memcpy(dat.data() + RecordOffset(2) + offset, dat.data() + RecordOffset(3) + offset, 5);
  test::WriteText(Path(".DAT"), dat);
  const std::string idx = test::ReadText(Path(".IDX"));
  EXPECT_EQ(tabletest::ErrorOf([&] { NewCursor("T", true).RepairIndexes(); }), QUENTO_KEYVIOL);
  EXPECT_EQ(test::ReadText(Path(".IDX")), idx);
  PutBack();
  // The header holds the only copy of the definitions: one that fails its checks is refused
  // with 8961, out-of-range page numbers or not, and the index file stays as it was.
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } definitions[] = {
      {"a key length the fields do not give",
       [](std::string& idx) {
         Patch<std::uint16_t>(idx, DescOffset(1) + offsetof(TIndexDesc, KeyLength), 7);
       }},
      {"a field the table lacks, root pages past the file",
       [](std::string& idx) {
         Patch<std::uint16_t>(idx, DescOffset(1) + offsetof(TIndexDesc, FieldNumbers), 9);
         Patch<std::uint32_t>(idx, DescOffset(0) + offsetof(TIndexDesc, RootPage), 60000);
       }},
      {"a key length past the largest, a next page past the file's end",
       [](std::string& idx) {
         Patch<std::uint16_t>(idx, DescOffset(1) + offsetof(TIndexDesc, KeyLength), 9000);
         Patch<std::uint32_t>(idx, offsetof(TIndexHeader, NextPage), 80000);
       }},
  };
  for (const auto& d : definitions) {
    SCOPED_TRACE(d.what);
    std::string damaged = good[1];
    d.damage(damaged);
    test::WriteText(Path(".IDX"), damaged);
    cursors.clear();
    db = std::make_unique<tabletest::Database>(folder.Path());
    EXPECT_EQ(tabletest::ErrorOf([&] { NewCursor("T", true).RepairIndexes(); }),
              QUENTO_HEADERCORRUPT);
    EXPECT_EQ(test::ReadText(Path(".IDX")), damaged);
  }
  PutBack();
}

}  // namespace
}  // namespace engine
