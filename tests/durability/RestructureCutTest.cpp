// Power cuts during restructures: a table with a primary index, a secondary index and BLOBs is
// restructured again and again by ALTER TABLE: rebuilt (a column added or dropped, with the
// primary key changed every second time), or its indexes alone rebuilt in place (the primary
// key and the description changed, a text index added); with a backup and without. The
// power-cut layer (PowerCutDisk.h) takes what a cut could leave, mostly once the swap record is
// there. Each folder so left is opened and must hold the table as it was before the
// restructure under way or after it: its fields, description and index definitions those of
// one side, every index walking every row, every BLOB there, its index file sound; listed then,
// and no swap record left after the listing. A cut of a folder that holds a swap record is also
// cut again at every change the opener's recovery makes, and each of those folders opened and
// checked the same way.
//
// POWER_CUT_CUTS sets the number of cuts (scripts/power-cut runs many), POWER_CUT_SEED the
// random seed; a failure names both, and the cut, so that it can be run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"
#include "tests/durability/PowerCutDisk.h"
#include "tests/storage/IndexTestSupport.h"

namespace engine::durability {
namespace {

using processtest::Exec;

constexpr int kRows = 24;

// The restructures, in turn.
constexpr const char* kRestructures[] = {
    "ALTER TABLE R ADD X INTEGER AT 1",
    "ALTER TABLE R DROP X NOBACKUP",
    "ALTER TABLE R ADD X INTEGER AT 1, DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id) NOBACKUP",
    "ALTER TABLE R DROP X, DROP PRIMARY KEY, ADD PRIMARY KEY (Id)",
    "ALTER TABLE R DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id) DESCRIPTION 'por valor'",
    "ALTER TABLE R DROP PRIMARY KEY, ADD PRIMARY KEY (Id) TEXT INDEX (Note) "
    "DESCRIPTION 'por clave' NOBACKUP",
};

// The BLOB of row Id: 200 to 3200 bytes.
std::string Pattern(int id) {
  std::string bytes(200 + (id * 733) % 3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((id + i * 7) & 0xFF);
  return bytes;
}

// The fields, description and index definitions of table R as a text.
std::string ShapeOf(TDataCursor& cursor) {
  std::string shape = cursor.GetDescription() + "|";
  for (const TFieldDesc& field : cursor.FieldDescs()) {
    shape += GetShortString(field.FieldName) + ":" + std::to_string(field.FieldType) + ",";
  }
  shape += cursor.IsDefaultPrimaryIndex() ? "|default" : "|";
  for (int i = 0; i <= cursor.GetIndexCount(); ++i) {
    const TIndexDesc desc = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
    shape += ";" + GetShortString(desc.Name) + "(";
    for (int j = 0; j < desc.FieldCount; ++j) shape += std::to_string(desc.FieldNumbers[j]) + " ";
    shape += desc.Unique != 0 ? ")u" : ")";
  }
  return shape;
}

// Opens table R of Folder as an opener after a cut would, then lists the folder's tables: a
// text naming what is wrong with the table, or empty; its shape in Shape.
std::string ReadTable(TQUENTOSession& session, const std::string& folder, std::string& shape) {
  {
    TDataSession storage(false);
    TDataDirectory* directory = storage.OpenDirectory("Ficheros", folder);
    TDataCursor cursor(*directory);
    cursor.SetTableName("R");
    cursor.Open();
    shape = ShapeOf(cursor);
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    if (!check.Problems.empty()) return "index file: " + indextest::Problems(check);
    cursor.Close();
    std::vector<std::string> names;
    directory->GetTableNames(names);
    if (names.size() != 1 || names[0] != "R") return "the folder does not list table R alone";
  }
  TQUENTODatabase db(&session);
  db.SetDatabaseName("Sonda");
  db.SetDirectory(folder);
  db.Open();
  for (const char* index : {"", "ByV"}) {
    TQUENTOTable table;
    table.SetSessionName(session.SessionName());
    table.SetDatabaseName("Sonda");
    table.SetTableName("R");
    table.SetIndexName(index);
    table.Open();
    std::map<int, int> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      const int id = table.FieldByName("Id").AsInteger();
      rows[id] = table.FieldByName("V").AsInteger();
      if (table.FieldByName("Note").AsString() != "n" + std::to_string(id) ||
          table.FieldByName("Data").AsString() != Pattern(id)) {
        return "row " + std::to_string(id) + " is not whole";
      }
    }
    for (int id = 1; id <= kRows; ++id) {
      if (rows.size() != kRows || rows[id] != id % 7) {
        return std::string("index '") + index + "' does not walk every row";
      }
    }
  }
  db.Close();
  if (std::filesystem::exists(folder + "R.SWP")) return "the swap record is still there";
  return {};
}

struct TCut {
  TFolderImage Image;
  int Done;  // the restructures that had returned
  int Number;
};

TEST(PowerCutTest, EveryCutOfARestructureLeavesTheOldTableOrTheNew) {
  const int cuts = test::EnvNumber("POWER_CUT_CUTS", 120);
  const int seed = test::EnvNumber("POWER_CUT_SEED", 2113);
  std::mt19937 random(static_cast<unsigned>(seed));
  test::ScratchFolder folder;
  TQUENTOSession session;
  session.SetSessionName("Obra");
  TQUENTODatabase db(&session);
  db.SetDatabaseName("Obra");
  db.SetDirectory(folder.Path());
  db.Open();
  Exec("Obra",
       "CREATE TABLE R (Id INTEGER, V INTEGER, Note CHAR(12), Data BLOB, PRIMARY KEY (Id))");
  Exec("Obra", "CREATE INDEX ByV ON R (V)");
  {
    TQUENTOQuery insert;
    insert.SetSessionName("Obra");
    insert.SetDatabaseName("Obra");
    insert.SetSQL("INSERT INTO R (Id, V, Note, Data) VALUES (:id, :v, :n, :d)");
    for (int id = 1; id <= kRows; ++id) {
      insert.ParamByName("id").SetAsInteger(id);
      insert.ParamByName("v").SetAsInteger(id % 7);
      insert.ParamByName("n").SetAsString("n" + std::to_string(id));
      insert.ParamByName("d").SetAsBlob(Pattern(id));
      insert.ExecSQL();
    }
  }
  db.Close();

  TQUENTOSession probeSession;
  probeSession.SetSessionName("Sonda");
  // The shape after each restructure that returned, the first one before any.
  std::vector<std::string> shapes(1);
  ASSERT_EQ(ReadTable(probeSession, folder.Path(), shapes[0]), "");
  int taken = 0;
  int probed = 0;
  int recoveries = 0;
  std::vector<TCut> pending;
  TPowerCutDisk disk(folder.Path());
  const std::string record = folder.Path() + "R.SWP";
  // Once the swap has begun (its record is there) one change in two is a cut; one in forty
  // while the new table is built.
  std::bernoulli_distribution cutInSwap(0.5);
  std::bernoulli_distribution cutInCopy(1.0 / 40);
  bool probing = false;
  disk.AfterChange = [&](std::uint64_t) {
    if (probing || taken >= cuts) return;
    if (std::filesystem::exists(record) ? cutInSwap(random) : cutInCopy(random)) {
      pending.push_back({disk.Cut(random), static_cast<int>(shapes.size()) - 1, ++taken});
    }
  };
  // The folder Image, opened: the table one of the two sides of restructure Done.
  const auto check = [&](const TFolderImage& image, int done, const std::string& where) {
    test::ScratchFolder copy;
    WriteImage(image, copy.Path());
    std::string shape;
    std::string why;
    try {
      why = ReadTable(probeSession, copy.Path(), shape);
    } catch (const std::exception& e) {
      why = e.what();
    }
    std::string names;
    for (const auto& [name, bytes] : image)
      names += " " + name + ":" + std::to_string(bytes.size());
    ASSERT_EQ(why, "") << where << "; the folder held" << names;
    const bool next = done + 1 < static_cast<int>(shapes.size());
    ASSERT_TRUE(shape == shapes[done] || (next && shape == shapes[done + 1]))
        << where << ": the table is neither the old one nor the new one: " << shape;
  };
  const auto probe = [&] {
    // The cuts of the recoveries are taken by a layer of their own over the folder opened.
    probing = true;
    OSSetDiskWatch(nullptr);
    for (const TCut& cut : pending) {
      const std::string where = "cut " + std::to_string(cut.Number) + " of seed " +
                                std::to_string(seed) + ", after restructure " +
                                std::to_string(cut.Done);
      check(cut.Image, cut.Done, where);
      if (::testing::Test::HasFatalFailure()) return;
      ++probed;
      if (cut.Image.count("R.SWP") == 0) continue;
      ++recoveries;
      test::ScratchFolder again;
      WriteImage(cut.Image, again.Path());
      std::vector<TFolderImage> recoveryCuts;
      {
        TPowerCutDisk inner(again.Path());
        inner.AfterChange = [&](std::uint64_t) { recoveryCuts.push_back(inner.Cut(random)); };
        std::string shape;
        ReadTable(probeSession, again.Path(), shape);
      }
      for (std::size_t i = 0; i < recoveryCuts.size(); ++i) {
        check(recoveryCuts[i], cut.Done,
              where + ", then cut " + std::to_string(i + 1) + " of its recovery");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    pending.clear();
    OSSetDiskWatch(&disk);
    probing = false;
  };
  db.Open();
  for (int k = 0; taken < cuts; ++k) {
    Exec("Obra", kRestructures[k % std::size(kRestructures)]);
    probing = true;
    std::string shape;
    const std::string why = ReadTable(probeSession, folder.Path(), shape);
    probing = false;
    ASSERT_EQ(why, "") << "after restructure " << k + 1;
    shapes.push_back(shape);
    if (pending.size() >= 16) probe();
    if (HasFatalFailure()) return;
  }
  probe();
  if (HasFatalFailure()) return;
  db.Close();
  ASSERT_TRUE(disk.Problem().empty()) << disk.Problem();
  EXPECT_EQ(probed, cuts);
  EXPECT_GT(recoveries, 0) << "no cut fell inside a swap";
  RecordProperty("restructures", static_cast<int>(shapes.size()) - 1);
  RecordProperty("recoveries", recoveries);
}

}  // namespace
}  // namespace engine::durability
