// Index files whose page links come back to a page already passed: every walk over them (scans
// both ways, a seek, a filter's count, a range's count, freeing the tree) ends, and the ones that
// meet the damage raise 8965 naming the table and the index, never bringing rows back again.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/IndexFile.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using cursortest::CursorFixture;
using cursortest::IndexDef;
using cursortest::Row;

constexpr std::uint16_t fCodigo = 1, fNombre = 2;
// Codes 2, 4, ... 2 x kRows: an odd code lies between two keys.
constexpr std::int32_t kRows = 2000;
// "ByCode": a unique integer key (its null flag and 4 bytes), uncompressed.
constexpr std::size_t kKeyLength = 5;
constexpr std::size_t kLeafEntry = kKeyLength + 4;
constexpr std::size_t kInteriorEntry = kKeyLength + 8;

std::size_t PageAt(std::uint32_t page) {
  return static_cast<std::size_t>(page) * kIndexPageSize;
}

std::uint32_t Peek32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void Poke32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// The code a key of "ByCode" holds (its 4 bytes big-endian, the sign bit flipped).
std::int32_t CodeOf(const std::string& bytes, std::size_t key) {
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < kKeyLength; ++i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[key + i]);
  }
  return static_cast<std::int32_t>(value ^ 0x80000000u);
}

// The places of "ByCode"'s pages in the file, read from its bytes.
struct Layout {
  const std::string& Bytes;
  std::uint32_t Root = 0;
  std::vector<std::uint32_t> Leaves;  // in key order

  explicit Layout(const std::string& bytes) : Bytes(bytes) {
    Root = Peek32(bytes, offsetof(TIndexHeader, Indexes) + sizeof(TIndexDesc) +
                             offsetof(TIndexDesc, RootPage));
    std::uint32_t page = Root;
    while (Type(page) == ptRootInterior || Type(page) == ptInterior) page = Child(page, 1);
    for (; page != 0; page = Peek32(bytes, PageAt(page) + 7)) Leaves.push_back(page);
  }
  std::uint8_t Type(std::uint32_t page) const { return Bytes[PageAt(page)]; }
  int Count(std::uint32_t page) const {
    return static_cast<std::uint8_t>(Bytes[PageAt(page) + 1]) |
           static_cast<std::uint8_t>(Bytes[PageAt(page) + 2]) << 8;
  }
  // Where entry I (1-based) of an interior page holds its child's number.
  static std::size_t ChildAt(std::uint32_t page, int i) {
    return PageAt(page) + kPageHeaderSize + (i - 1) * kInteriorEntry + kKeyLength;
  }
  std::uint32_t Child(std::uint32_t page, int i) const { return Peek32(Bytes, ChildAt(page, i)); }
  // Where entry I (1-based) of a leaf holds its key.
  static std::size_t KeyAt(std::uint32_t page, int i) {
    return PageAt(page) + kPageHeaderSize + (i - 1) * kLeafEntry;
  }
  // Between the last key of leaf I and the first of the next one.
  std::int32_t AfterLeaf(std::size_t i) const {
    return CodeOf(Bytes, KeyAt(Leaves[i], Count(Leaves[i]))) + 1;
  }
  // Just above the first key below the root's entry I.
  std::int32_t InRootEntry(int i) const {
    return CodeOf(Bytes, PageAt(Root) + kPageHeaderSize + (i - 1) * kInteriorEntry) + 1;
  }
};

void SetPrior(std::string& bytes, std::uint32_t page, std::uint32_t prior) {
  Poke32(bytes, PageAt(page) + 3, prior);
}
void SetNext(std::string& bytes, std::uint32_t page, std::uint32_t next) {
  Poke32(bytes, PageAt(page) + 7, next);
}

// Table T: Codigo INTEGER with the unique index "ByCode", Nombre CHAR(20); no primary key.
class IndexCycleTest : public CursorFixture {
 protected:
  void SetUp() override {
    TTableDefinition def;
    def.Fields = {tabletest::MakeField(fCodigo, "Codigo", fldInteger),
                  tabletest::MakeField(fNombre, "Nombre", fldString, 20)};
    def.IndexCount = 1;
    def.Indexes[1] = IndexDef("ByCode", {fCodigo});
    Create(def);
    {
      TDataCursor& cursor = OpenCursor("T", true);
      for (std::int32_t i = 1; i <= kRows; ++i) {
        Row row(cursor);
        row.Int(fCodigo, 2 * i).Text(fNombre, "fila " + std::to_string(i));
        cursor.AppendRecord(row.Data(), false);
      }
    }
    cursors.clear();
    good = test::ReadText(folder / "T.IDX");
  }

  // Runs Body on a cursor of T in "ByCode" order, the index file holding Index, and gives the
  // code of the engine error it raised (0: none), checking that an error names T and the index
  // Name.
  std::uint16_t Run(const std::string& index, const std::function<void(TDataCursor&)>& body,
                    const std::string& name = "ByCode") {
    cursors.clear();
    db.reset();
    FreeFileList();
    test::WriteText(folder / "T.IDX", index);
    db = std::make_unique<tabletest::Database>(folder.Path());
    std::uint16_t code = 0;
    try {
      TDataCursor& cursor = OpenCursor("T", true);
      cursor.SetIndexName("ByCode");
      body(cursor);
    } catch (const EQUENTOEngineError& error) {
      code = static_cast<std::uint16_t>(error.ErrorCode);
      EXPECT_EQ(error.TableName, "T");
      EXPECT_EQ(error.IndexName, name);
    }
    cursors.clear();
    return code;
  }

  std::string good;
};

TEST_F(IndexCycleTest, WalksOverLinksThatComeBackEndAndReportTheIndex) {
  const Layout layout(good);
  ASSERT_GE(layout.Leaves.size(), 5u);
  ASSERT_EQ(layout.Type(layout.Root), ptRootInterior);
  ASSERT_GE(layout.Count(layout.Root), 3);
  ASSERT_EQ(layout.Type(layout.Child(layout.Root, 1)), ptLeaf);

  enum { kForward, kBackward, kSeek, kFilterCount, kRangeCount, kDrop, kOperations };
  constexpr std::uint16_t C = QUENTO_INDEXCORRUPT;
  struct Damage {
    const char* what;
    // Damages the file's bytes; gives the code the seek and the counts start from, whose walk
    // meets the damage.
    std::function<std::int32_t(const Layout&, std::string&)> damage;
    std::uint16_t codes[kOperations];
    // Leaves that begin with one key closed into a ring: a scan may pass them again until its
    // sequence number goes past twice the keys the file's pages can hold (and the leaf it is on).
    bool sameFirstKeys = false;
  };
  const std::vector<Damage> damages = {
      {"intact", [](const Layout& l, std::string&) { return l.AfterLeaf(2); }, {0, 0, 0, 0, 0, 0}},
      {"the fourth leaf and the second closed into a ring, both ways",
       [](const Layout& l, std::string& b) {
         SetNext(b, l.Leaves[3], l.Leaves[1]);
         SetPrior(b, l.Leaves[1], l.Leaves[3]);
         return l.AfterLeaf(3);
       },
       {C, C, C, C, C, 0}},
      {"two leaves that begin with one key closed into a ring, both ways",
       [](const Layout& l, std::string& b) {
         b.replace(Layout::KeyAt(l.Leaves[2], 1), kKeyLength,
                   b.substr(Layout::KeyAt(l.Leaves[1], 1), kKeyLength));
         SetNext(b, l.Leaves[2], l.Leaves[1]);
         SetPrior(b, l.Leaves[1], l.Leaves[2]);
         return l.AfterLeaf(2);
       },
       {C, C, C, C, C, 0},
       true},
      {"a leaf linked to itself both ways",
       [](const Layout& l, std::string& b) {
         SetNext(b, l.Leaves[2], l.Leaves[2]);
         SetPrior(b, l.Leaves[2], l.Leaves[2]);
         return l.AfterLeaf(2);
       },
       {C, C, C, C, C, 0}},
      // What a cut DROP INDEX left: a leaf written as a free page while the tree still names it.
      {"a leaf freed, its links back to its neighbours",
       [](const Layout& l, std::string& b) {
         b[PageAt(l.Leaves[2]) + 1] = 0;
         b[PageAt(l.Leaves[2]) + 2] = 0;
         SetNext(b, l.Leaves[2], l.Leaves[1]);
         SetPrior(b, l.Leaves[2], l.Leaves[3]);
         return l.AfterLeaf(1);
       },
       {C, C, C, C, C, C}},
      {"the root naming itself as its second child",
       [](const Layout& l, std::string& b) {
         Poke32(b, Layout::ChildAt(l.Root, 2), l.Root);
         return l.InRootEntry(2);
       },
       {0, 0, C, C, C, C}},
      {"the root naming one child twice",
       [](const Layout& l, std::string& b) {
         Poke32(b, Layout::ChildAt(l.Root, 3), l.Child(l.Root, 2));
         return l.InRootEntry(3);
       },
       {0, 0, 0, 0, 0, C}},
  };

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    const std::int32_t from = d.damage(layout, bytes);
    ASSERT_EQ(from % 2, 1);
    // What each walk reads is checked where the file is whole; a scan that ends reads every
    // row, and one that fails has read none twice (a ring of leaves that begin with one key is
    // passed again within its bound).
    const bool intact = bytes == good;
    const std::int64_t pages = Peek32(good, offsetof(TIndexHeader, NextPage));
    const std::int64_t most =
        d.sameFirstKeys ? kRows + (2 * pages + 1) * (kPageBodySize / 5) : kRows;
    const auto scan = [most](bool forward) {
      return [forward, most](TDataCursor& cursor) {
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        int rows = 0;
        try {
          forward ? cursor.SetToBegin() : cursor.SetToEnd();
          while ((forward ? cursor.GetNextRecord(record.data())
                          : cursor.GetPriorRecord(record.data())) == 0) {
            ++rows;
          }
        } catch (const EQUENTOEngineError&) {
          EXPECT_LE(rows, most);
          throw;
        }
        EXPECT_EQ(rows, kRows);
      };
    };
    const std::function<void(TDataCursor&)> operations[kOperations] = {
        scan(true),
        scan(false),
        [&](TDataCursor& cursor) {
          Row key(cursor);
          key.Int(fCodigo, from);
          std::vector<std::uint8_t> record(cursor.GetRecordSize());
          const bool found = cursor.Find(false, key.Data(), 1, true, 0, record.data());
          if (intact) {
            EXPECT_FALSE(found);
            EXPECT_EQ(cursortest::IntField(cursor, record.data(), fCodigo), from + 1);
          }
        },
        [&](TDataCursor& cursor) {
          TFilter& filter =
              cursor.AddFilter(nullptr, "Codigo > " + std::to_string(from), nullptr, nullptr);
          cursor.ActivateFilter(&filter);
          const std::int32_t count = cursor.GetRecordCount();
          if (intact) {
            EXPECT_EQ(count, kRows - from / 2);
          }
        },
        [&](TDataCursor& cursor) {
          Row key(cursor);
          key.Int(fCodigo, from);
          cursor.SetRange(false, key.Data(), 1, nullptr, 0);
          const std::int32_t count = cursor.GetRecordCount();
          if (intact) {
            EXPECT_EQ(count, kRows - from / 2);
          }
        },
        [](TDataCursor& cursor) { cursor.DeleteIndex("ByCode", true); },
    };
    for (int op = 0; op < kOperations; ++op) {
      SCOPED_TRACE(op);
      EXPECT_EQ(Run(bytes, operations[op]), d.codes[op]);
    }
  }
}

// A sound index is never taken for a damaged one however many leaves one walk crosses: a
// filter's values that each lie past the end of a leaf (absent codes, asked many times) make
// one count and one scan cross a link for each of them.
TEST_F(IndexCycleTest, OneWalkCrossesLeavesAsOftenAsItsWorkAsks) {
  const Layout layout(good);
  std::string values;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t i = 0; i + 1 < layout.Leaves.size(); ++i) {
      values += (values.empty() ? "" : ", ") + std::to_string(layout.AfterLeaf(i));
    }
  }
  TDataCursor& cursor = OpenCursor("T", true);
  cursor.SetIndexName("ByCode");
  TFilter& filter = cursor.AddFilter(nullptr, "Codigo IN (" + values + ")", nullptr, nullptr);
  cursor.ActivateFilter(&filter);
  EXPECT_EQ(cursor.GetRecordCount(), 0);
}

// A cursor whose own key left the leaf it stood on finds its place again by key and moves past
// that key: a damaged inner key that leads the search back before keys the scan has read is
// reported, never read again.
TEST_F(IndexCycleTest, AScanFindingItsPlaceAgainNeverGoesBack) {
  const Layout layout(good);
  const std::uint32_t leaf = layout.Leaves[2];
  ASSERT_EQ(layout.Child(layout.Root, 3), leaf);
  const int slot = layout.Count(leaf) / 2;
  const std::int32_t stop = CodeOf(good, Layout::KeyAt(leaf, slot));

  TDataCursor& cursor = OpenCursor("T", true);
  cursor.SetIndexName("ByCode");
  cursor.SetToBegin();
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  std::int32_t code = 0;
  while (code != stop) {
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    code = cursortest::IntField(cursor, record.data(), fCodigo);
  }
  // The row's code moves past every other one, the cursor staying where its key was.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  const std::int32_t moved = 2 * kRows + 1;
  cursor.SetField(fCodigo, record.data(), false, false,
                  reinterpret_cast<const std::uint8_t*>(&moved));
  cursor.ModifyRecord(record.data(), true, false);
  // The root's third entry, as read, starts above that key: a search for it descends to the
  // second leaf, below the keys of the third one read before it.
  TIndexFile& file = cursor.Table()->IndexFile();
  TPage* root = nullptr;
  ASSERT_TRUE(file.GetPage(&cursor, 1, layout.Root, false, root));
  root->SetEntryKey(
      3, reinterpret_cast<const std::uint8_t*>(good.data()) + Layout::KeyAt(leaf, slot + 1));
  file.ReleasePage(root);

  try {
    const std::uint16_t read = cursor.GetNextRecord(record.data());
    ADD_FAILURE() << "read " << read << ": " << cursortest::IntField(cursor, record.data(), fCodigo)
                  << " after " << stop;
  } catch (const EQUENTOEngineError& error) {
    EXPECT_EQ(error.ErrorCode, QUENTO_INDEXCORRUPT);
    EXPECT_EQ(error.TableName, "T");
    EXPECT_EQ(error.IndexName, "ByCode");
  }
}

// The text index's parameters chain whose second page links back to its first: reading the
// stop words and writing fewer over them (which frees the pages the chain no longer uses) raise
// 8965 at the page met again, never reading it twice or freeing a page the chain keeps.
TEST_F(IndexCycleTest, AParametersChainThatComesBackIsReported) {
  TLanguageStringList words;
  words.Duplicates = TDuplicates::dupIgnore;
  words.SetSorted(true);
  for (int i = 0; i < 800; ++i) words.Add("palabra" + std::to_string(i * 7919 % 100000));
  {
    TDataCursor& writer = OpenCursor("T", true);
    writer.SetTextIndexParams(&words, GetDefaultSpaceChars(), GetDefaultIncludeChars());
    writer.Close();
  }
  cursors.clear();
  std::string bytes = test::ReadText(folder / "T.IDX");
  const std::uint32_t first =
      Peek32(bytes, offsetof(TIndexHeader, Indexes) + kTextIndex * sizeof(TIndexDesc) +
                        offsetof(TIndexDesc, ParamsPage));
  const std::uint32_t second = Peek32(bytes, PageAt(first) + 7);
  ASSERT_NE(second, 0u);
  ASSERT_NE(Peek32(bytes, PageAt(second) + 7), 0u);
  SetNext(bytes, second, first);
  const std::string text = "Sys Text";
  EXPECT_EQ(Run(
                bytes, [](TDataCursor& cursor) { cursor.GetStopWords(); }, text),
            QUENTO_INDEXCORRUPT);
  EXPECT_EQ(Run(
                bytes,
                [](TDataCursor& cursor) {
                  cursor.SetTextIndexParams(nullptr, GetDefaultSpaceChars(),
                                            GetDefaultIncludeChars());
                  cursor.WriteTextIndexParams();
                },
                text),
            QUENTO_INDEXCORRUPT);
}

}  // namespace
}  // namespace engine
