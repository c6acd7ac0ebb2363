// Restructuring a table: which path a change takes (seen in the files and backups it leaves),
// the tables reopening clean afterwards, refused changes leaving the files byte for byte as they
// were, the data-loss callback, progress, AUTOINC values, a private directory on another file
// system, and a process killed while the records are copied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/OsLayer.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/Restructure.h"
#include "tests/base/FileTestSupport.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

class BlobCapableHooks : public TCursorBlobHooks {
 public:
  bool SupportsBlobs() const override { return true; }
  std::unique_ptr<TCursorBlobHooks> CloneHooks() const override {
    return std::make_unique<BlobCapableHooks>();
  }
};

class RestructureTest : public CursorFixture {
 protected:
  // The people table: Codigo 1..Count (primary key) and Nombre "n<i mod Modulo>" (0: "n<i>").
  void MakePeople(int count, int modulo = 0, const std::string& name = "T") {
    Create(PeopleDefinition(), name);
    TDataCursor& cursor = OpenCursor(name);
    for (int i = 1; i <= count; ++i) {
      Append(cursor, i, "n" + std::to_string(modulo == 0 ? i : i % modulo));
    }
    cursor.Close();
  }

  // The definition of the table as it stands, as ALTER TABLE starts from it.
  TTableDefinition Current(const std::string& name = "T") {
    TDataCursor cursor(*db->Directory);
    cursor.SetTableName(name);
    cursor.SetBlobHooks(std::make_unique<BlobCapableHooks>());
    cursor.Open();
    TTableDefinition def;
    def.LanguageId = cursor.GetLanguageId();
    def.SortId = cursor.GetSortId();
    def.BlobBlockSize = static_cast<std::uint16_t>(cursor.GetBlobBlockSize());
    def.Description = cursor.GetDescription();
    def.Encrypted = cursor.IsEncrypted();
    def.Password = cursor.GetTablePassword();
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
      def.Fields.push_back(cursor.GetFieldDef(i));
    }
    def.IndexCount = cursor.GetIndexCount();
    for (int j = 0; j <= def.IndexCount; ++j) {
      def.Indexes[j] = cursor.GetIndexDesc(static_cast<std::uint8_t>(j));
    }
    if (cursor.IsDefaultPrimaryIndex()) def.Indexes[0] = IndexDef("", {});
    def.Indexes[kTextIndex] = cursor.GetIndexDesc(kTextIndex);
    return def;
  }

  void Restructure(const TTableDefinition& def, bool noBackup = false,
                   std::int32_t lastAutoInc = -1, const std::string& name = "T") {
    TDataCursor& cursor = NewCursor(name, true);
    cursor.SetBlobHooks(std::make_unique<BlobCapableHooks>());
    if (lossCallback) cursor.SetRestructureDataLossCallback(lossCallback);
    if (progressCallback) cursor.SetRestructureProgressCallback(progressCallback);
    cursor.RestructureTable(def, lastAutoInc, noBackup);
    EXPECT_FALSE(cursor.IsOpen());
  }

  bool Exists(const std::string& file) const { return test::OnDisk(folder / file); }

  // Every file of the folder, and whether a work table of a restructure is among them.
  // A work table or a swap record.
  bool WorkFilesLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      if (IsRestructureTableName(entry.path().stem().string()) ||
          entry.path().extension() == kSwapRecordExtension) {
        return true;
      }
    }
    return false;
  }

  // (Codigo, Nombre) of every record in the order of index Index.
  std::vector<std::pair<std::int32_t, std::string>> Rows(const std::string& index = "",
                                                         const std::string& name = "T") {
    TDataCursor& cursor = OpenCursor(name);
    cursor.SetIndexName(index);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::vector<std::pair<std::int32_t, std::string>> rows;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      rows.emplace_back(IntField(cursor, record.data(), 1), TextField(cursor, record.data(), 2));
    }
    cursor.Close();
    return rows;
  }

  // The table opens, its headers and every index tree check, and the folder lists it alone.
  void ExpectClean(const std::string& name = "T") {
    TDataCursor& cursor = OpenCursor(name);
    cursor.CheckHeaders();
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    cursor.Close();
    EXPECT_FALSE(WorkFilesLeft());
    std::vector<std::string> names;
    ASSERT_TRUE(db->Directory->GetTableNames(names));
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1);
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), IsRestructureTableName));
  }

  std::uint64_t Digest(const std::string& file) const { return FileDigest(folder / file); }

  TDataLossCallback lossCallback;
  TProgressCallback progressCallback;
};

// ---- Paths ----

struct PathCase {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  bool noBackup;
  bool indexBackup;  // T.IBK afterwards
  bool dataBackup;   // T.DBK afterwards (a full rebuild with backups)
};

TEST_F(RestructureTest, EachChangeTakesItsPathAndTheTableReopensClean) {
  const std::vector<PathCase> cases = {
      {"a field renamed", [](auto& d) { SetShortString(d.Fields[1].FieldName, "Apellido"); }, false,
       false, false},
      {"the description and user version",
       [](auto& d) {
         d.Description = "personas";
         d.UserMajorVersion = 3;
       },
       false, false, false},
      {"an index renamed", [](auto& d) { SetShortString(d.Indexes[1].Name, "PorNombre"); }, false,
       false, false},
      {"a secondary index added",
       [](auto& d) {
         d.IndexCount = 2;
         d.Indexes[2] = IndexDef("ByNameCode", {2, 1});
       },
       false, true, false},
      {"a secondary index added, no backup",
       [](auto& d) {
         d.IndexCount = 2;
         d.Indexes[2] = IndexDef("ByNameCode", {2, 1});
       },
       true, false, false},
      {"a secondary index dropped", [](auto& d) { d.IndexCount = 0; }, false, true, false},
      {"a column's direction in an index", [](auto& d) { d.Indexes[1].FieldDescending[0] = 1; },
       false, true, false},
      {"the primary key dropped", [](auto& d) { d.Indexes[0] = IndexDef("", {}); }, false, true,
       false},
      {"a field added",
       [](auto& d) {
         d.Fields.push_back(MakeField(3, "Edad", fldInteger));
         SetShortString(d.Fields.back().DefaultValue, "7");
       },
       false, true, true},
      {"a field added, no backup",
       [](auto& d) { d.Fields.push_back(MakeField(3, "Edad", fldInteger)); }, true, false, false},
      {"a string made longer", [](auto& d) { d.Fields[1].Size = 40; }, false, true, true},
  };
  int n = 0;
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "P" + std::to_string(n++);
    MakePeople(30, 0, name);
    const auto before = Rows("", name);
    TTableDefinition def = Current(name);
    c.change(def);
    Restructure(def, c.noBackup, -1, name);
    EXPECT_EQ(Exists(name + ".IBK"), c.indexBackup);
    EXPECT_EQ(Exists(name + ".DBK"), c.dataBackup);
    ExpectClean(name);
    // Every record is there, read through every index.
    auto after = Rows("", name);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    TDataCursor& cursor = OpenCursor(name);
    for (int j = 1; j <= cursor.GetIndexCount(); ++j) {
      EXPECT_EQ(Rows(cursor.GetIndexName(static_cast<std::uint8_t>(j)), name).size(), 30u);
    }
    // The definition asked for is the definition stored.
    const TTableDefinition stored = Current(name);
    ASSERT_EQ(stored.Fields.size(), def.Fields.size());
    for (std::size_t i = 0; i < def.Fields.size(); ++i) {
      EXPECT_EQ(GetShortString(stored.Fields[i].FieldName),
                GetShortString(def.Fields[i].FieldName));
      EXPECT_EQ(stored.Fields[i].FieldNo, i + 1);
    }
    EXPECT_EQ(stored.IndexCount, def.IndexCount);
    EXPECT_EQ(stored.Description, def.Description);
    cursor.Close();
  }
}

TEST_F(RestructureTest, NewFieldsAndNullsTakeTheDefaultAndAStringItsNewSize) {
  MakePeople(5);
  {
    TDataCursor& cursor = OpenCursor();
    Row unnamed(cursor);
    unnamed.Int(1, 6).Null(2);
    cursor.AppendRecord(unnamed.Data(), false);
    cursor.Close();
  }
  TTableDefinition def = Current();
  def.Fields.push_back(MakeField(3, "Edad", fldInteger));
  SetShortString(def.Fields.back().DefaultValue, "7");
  def.Fields[1].Size = 2;  // "n1" fits, "n10" would not: cut on purpose, without a report
  SetShortString(def.Fields[1].DefaultValue, "zz");
  Restructure(def);
  TDataCursor& cursor = OpenCursor();
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.SetToBegin();
  int count = 0;
  while (cursor.GetNextRecord(record.data()) == 0) {
    ++count;
    EXPECT_EQ(IntField(cursor, record.data(), 3), 7);
    const std::string name = TextField(cursor, record.data(), 2);
    EXPECT_EQ(name.size(), 2u);
    EXPECT_EQ(name == "zz", IntField(cursor, record.data(), 1) == 6);
  }
  EXPECT_EQ(count, 6);
}

TEST_F(RestructureTest, NewStopWordsRebuildTheTextIndexAlone) {
  MakePeople(10);
  const auto before = Rows("ByName");
  TTableDefinition def = Current();
  def.StopWords = std::vector<std::string>{"la", "de", "el", "de"};
  Restructure(def);
  EXPECT_TRUE(Exists("T.IBK"));
  EXPECT_FALSE(Exists("T.DBK"));
  EXPECT_EQ(Rows("ByName"), before);
  ExpectClean();
  TDataCursor& cursor = OpenCursor();
  const TLanguageStringList& words = cursor.GetStopWords();
  ASSERT_EQ(words.Count(), 3);
  EXPECT_EQ(words.Strings(0), "de");
  // The same list again is no change at all.
  cursor.Close();
  std::filesystem::remove(folder / "T.IBK");
  Restructure(def);
  EXPECT_FALSE(Exists("T.IBK"));
}

TEST_F(RestructureTest, FieldsMovedOrDroppedAreRenumberedWithTheirIndexes) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "A", fldInteger), MakeField(2, "B", fldString, 10),
                MakeField(3, "C", fldInteger)};
  def.Indexes[0] = IndexDef("", {1});
  def.IndexCount = 1;
  def.Indexes[1] = IndexDef("ByC", {3});
  Create(def);
  {
    TDataCursor& cursor = OpenCursor();
    for (int i = 1; i <= 20; ++i) {
      Row row(cursor);
      row.Int(1, i).Text(2, "b" + std::to_string(i)).Int(3, 100 - i);
      cursor.AppendRecord(row.Data(), false);
    }
    cursor.Close();
  }
  // C first, then A; B dropped on purpose (no callback: it goes).
  TTableDefinition changed = Current();
  changed.Fields = {changed.Fields[2], changed.Fields[0]};
  Restructure(changed, true);
  ExpectClean();
  TDataCursor& cursor = OpenCursor();
  ASSERT_EQ(cursor.GetFieldCount(), 2);
  EXPECT_EQ(GetShortString(cursor.GetFieldDef(1).FieldName), "C");
  EXPECT_EQ(cursor.GetIndexDesc(0).FieldNumbers[0], 2);
  EXPECT_EQ(cursor.GetIndexDesc(1).FieldNumbers[0], 1);
  cursor.SetIndexName("ByC");
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  std::int32_t previous = 0;
  int count = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    const std::int32_t c = IntField(cursor, record.data(), 1);
    EXPECT_EQ(c, 100 - IntField(cursor, record.data(), 2));
    EXPECT_GT(c, previous);
    previous = c;
    ++count;
  }
  EXPECT_EQ(count, 20);
}

// ---- Refused changes ----

struct RefusalCase {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  std::uint16_t code;
  const char* item;  // the field or index named
};

TEST_F(RestructureTest, ChangesThatWouldLoseDataAreRefusedAndTheFilesStayAsTheyWere) {
  const std::vector<RefusalCase> cases = {
      {"a unique index over duplicates (index path)",
       [](auto& d) {
         d.IndexCount = 2;
         d.Indexes[2] = IndexDef("UniqueName", {2});
       },
       QUENTO_KEYVIOL, "UniqueName"},
      {"a unique index over duplicates (full path)",
       [](auto& d) {
         d.Fields.push_back(MakeField(3, "Edad", fldInteger));
         d.Indexes[1].Unique = 1;
       },
       QUENTO_KEYVIOL, "ByName"},
      {"text that is no number made an integer",
       [](auto& d) {
         d.Fields[1].FieldType = fldInteger;
         d.Fields[1].Size = 0;
       },
       QUENTO_INVALIDFLDTYPE, "Nombre"},
      {"codes made too small for a small integer's range",
       [](auto& d) {
         d.Fields[0].FieldType = fldSmallInt;
         SetShortString(d.Fields[0].MaxValue, "");
       },
       QUENTO_INVALIDFLDTYPE, "Codigo"},
      {"a maximum the records break", [](auto& d) { SetShortString(d.Fields[0].MaxValue, "5"); },
       QUENTO_MAXVALERR, "Codigo"},
      {"a required field holding NULLs", [](auto& d) { d.Fields[1].Required = 1; }, QUENTO_REQDERR,
       "Nombre"},
  };
  int n = 0;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "R" + std::to_string(n++);
    MakePeople(12, 5, name);
    {
      // One code beyond a small integer, one record without a name.
      TDataCursor& cursor = OpenCursor(name);
      Row big(cursor);
      big.Int(1, 70000).Text(2, "n1");
      cursor.AppendRecord(big.Data(), false);
      Row unnamed(cursor);
      unnamed.Int(1, 99).Null(2);
      cursor.AppendRecord(unnamed.Data(), false);
      cursor.Close();
    }
    const std::uint64_t data = Digest(name + ".DAT");
    const std::uint64_t index = Digest(name + ".IDX");
    TTableDefinition def = Current(name);
    c.change(def);
    try {
      Restructure(def, false, -1, name);
      ADD_FAILURE() << "accepted";
    } catch (const EQUENTOEngineError& error) {
      EXPECT_EQ(error.ErrorCode, c.code);
      EXPECT_TRUE(error.FieldName == c.item || error.IndexName == c.item)
          << error.FieldName << " / " << error.IndexName;
      EXPECT_EQ(error.TableName, name);
    }
    EXPECT_EQ(Digest(name + ".DAT"), data);
    EXPECT_EQ(Digest(name + ".IDX"), index);
    EXPECT_FALSE(Exists(name + ".IBK"));
    EXPECT_FALSE(Exists(name + ".DBK"));
    ExpectClean(name);
    EXPECT_EQ(Rows("", name).size(), 14u);
  }
}

TEST_F(RestructureTest, PreconditionsAndDefinitionErrorsComeBeforeAnything) {
  MakePeople(3);
  const std::uint64_t data = Digest("T.DAT");
  const TTableDefinition def = Current();
  TDataCursor& open = OpenCursor("T", true);
  EXPECT_EQ(ErrorOf([&] { open.RestructureTable(def, -1, false); }), QUENTO_TABLEOPEN);
  open.Close();
  TDataCursor& shared = NewCursor("T", false);
  EXPECT_EQ(ErrorOf([&] { shared.RestructureTable(def, -1, false); }), QUENTO_NEEDEXCLACCESS);
  TDataCursor& readOnly = NewCursor("T", true);
  readOnly.SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { readOnly.RestructureTable(def, -1, false); }), QUENTO_OSEACCES);
  TTableDefinition empty = def;
  empty.Fields.clear();
  TDataCursor& cursor = NewCursor("T", true);
  EXPECT_EQ(ErrorOf([&] { cursor.RestructureTable(empty, -1, false); }), QUENTO_FLDLIMIT);
  EXPECT_EQ(ErrorOf([&] { cursor.RestructureTable(def, -2, false); }), QUENTO_FLDLIMIT);
  EXPECT_FALSE(cursor.IsOpen());
  db->Directory->StartTransaction();
  EXPECT_EQ(ErrorOf([&] { cursor.RestructureTable(def, -1, false); }), QUENTO_OSEACCES);
  db->Directory->Rollback();
  // A remote session's restructure goes to its server (this build has no client to reach one).
  db->Session->Remote = true;
  EXPECT_EQ(ErrorOf([&] { cursor.RestructureTable(def, -1, false); }), QUENTO_REMOTECONNECT);
  db->Session->Remote = false;
  EXPECT_EQ(Digest("T.DAT"), data);
}

TEST_F(RestructureTest, EncryptingATableRebuildsItUnderItsPassword) {
  MakePeople(20);
  const auto before = Rows();
  TTableDefinition def = Current();
  def.Encrypted = true;
  def.Password = "clave";
  Restructure(def, true);
  // The password added for the copy is gone again: the table asks for it.
  EXPECT_FALSE(db->Session->PasswordExists("clave"));
  EXPECT_EQ(ErrorOf([&] { OpenCursor(); }), QUENTO_NOTSUFFTABLERIGHTS);
  db->Session->AddPassword("clave");
  EXPECT_EQ(Rows(), before);
  ExpectClean();
  TTableDefinition plain = Current();
  EXPECT_TRUE(plain.Encrypted);
  plain.Encrypted = false;
  plain.Password.clear();
  Restructure(plain, true);
  db->Session->RemoveAllPasswords();
  EXPECT_EQ(Rows(), before);
}

TEST_F(RestructureTest, ASwapThatFailsIsUndoneAndTheOldTableStays) {
  // A backup name taken by a folder: the first (deleting the old backup) and a later step
  // (after the data file moved) fail.
  for (const char* taken : {"T.DBK", "T.IBK"}) {
    SCOPED_TRACE(taken);
    MakePeople(15);
    const std::uint64_t data = Digest("T.DAT");
    const std::uint64_t index = Digest("T.IDX");
    std::filesystem::create_directory(folder / taken);
    TTableDefinition def = Current();
    def.Fields.push_back(MakeField(3, "Edad", fldInteger));
    EXPECT_NE(ErrorOf([&] { Restructure(def); }), 0);
    EXPECT_EQ(Digest("T.DAT"), data);
    EXPECT_EQ(Digest("T.IDX"), index);
    ExpectClean();
    EXPECT_EQ(Rows().size(), 15u);
    std::filesystem::remove(folder / taken);
    TDataCursor& cursor = NewCursor("T", true);
    cursor.DeleteTable();
    for (const char* backup : {"T.DBK", "T.IBK", "T.BBK"}) std::filesystem::remove(folder / backup);
  }
}

// A swap record that is not whole was torn before its sync, so no rename had been made: the
// listing of the folder deletes it alone, and the table is untouched (the probes in
// tests/durability and KillProbeTest settle whole ones).
TEST_F(RestructureTest, ATornSwapRecordIsDroppedAlone) {
  MakePeople(12);
  const std::uint64_t data = Digest("T.DAT");
  const std::uint64_t index = Digest("T.IDX");
  for (const std::string& torn : {std::string(), std::string("QSWP\1\0\0\0\7\7", 10)}) {
    test::WriteText(folder / "T.SWP", torn);
    std::vector<std::string> names;
    ASSERT_TRUE(db->Directory->GetTableNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"T"});
    EXPECT_FALSE(Exists("T.SWP"));
    EXPECT_EQ(Digest("T.DAT"), data);
    EXPECT_EQ(Digest("T.IDX"), index);
    ExpectClean();
    EXPECT_EQ(Rows().size(), 12u);
  }
}

TEST_F(RestructureTest, AnErrorInTheMiddleLeavesTheTableAsItWas) {
  // The progress callback fails half way, or from half way every write of the OS fails; in
  // the index path and in the full path. An index rebuild whose writes fail cannot copy its
  // ".IBK" back: it leaves its swap record, and the next listing of the folder puts the old
  // files back.
  struct Case {
    const char* what;
    bool full;
    bool osFault;
  };
  const std::vector<Case> cases = {{"index path, failing callback", false, false},
                                   {"index path, failing writes", false, true},
                                   {"full path, failing callback", true, false},
                                   {"full path, failing writes", true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "F" + std::to_string(n++);
    MakePeople(400, 0, name);
    const std::uint64_t data = Digest(name + ".DAT");
    const std::uint64_t index = Digest(name + ".IDX");
    progressCallback = [&](TDataCursor&, std::uint16_t percent) {
      if (percent < 50) return;
      if (!c.osFault) RaiseEngineError(QUENTO_WRITEERR, {}, {}, {}, "callback");
      OSInjectFault(OSFaultPoint::Write, EIO, -1);
    };
    TTableDefinition def = Current(name);
    if (c.full) {
      def.Fields.push_back(MakeField(3, "Edad", fldInteger));
    } else {
      def.Indexes[1].CaseInsensitive = 1;
    }
    EXPECT_NE(ErrorOf([&] { Restructure(def, false, -1, name); }), 0);
    OSClearFaults();
    progressCallback = nullptr;
    std::vector<std::string> names;
    ASSERT_TRUE(db->Directory->GetTableNames(names));
    EXPECT_EQ(Digest(name + ".DAT"), data);
    EXPECT_EQ(Digest(name + ".IDX"), index);
    EXPECT_FALSE(Exists(name + ".IBK"));
    EXPECT_FALSE(Exists(name + ".DBK"));
    ExpectClean(name);
    EXPECT_EQ(Rows("ByName", name).size(), 400u);
  }
}

// An index rebuild under way, met by another session half way: its listing of the folder lists
// the table and leaves the rebuild's swap record alone, and its open is refused as for any
// table in use; the rebuild then ends as if nobody had looked.
TEST_F(RestructureTest, ARebuildUnderWayIsLeftAloneByOtherSessions) {
  MakePeople(400);
  bool looked = false;
  progressCallback = [&](TDataCursor&, std::uint16_t percent) {
    if (percent < 50 || looked) return;
    looked = true;
    TDataSession other(false);
    TDataDirectory* directory = other.OpenDirectory("Otra", folder.Path());
    std::vector<std::string> names;
    ASSERT_TRUE(directory->GetTableNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"T"});
    EXPECT_TRUE(Exists("T.SWP"));
    TDataCursor cursor(*directory);
    cursor.SetTableName("t");
    EXPECT_EQ(ErrorOf([&] { cursor.Open(); }), QUENTO_OSEACCES);
    EXPECT_TRUE(Exists("T.SWP"));
  };
  TTableDefinition def = Current();
  def.Indexes[1].CaseInsensitive = 1;
  Restructure(def);
  progressCallback = nullptr;
  EXPECT_TRUE(looked);
  ExpectClean();
  EXPECT_EQ(Rows("ByName").size(), 400u);
}

// A full rebuild holds its table from its close to the swap that moves the old files away: a
// process that opens the table right then (at the swap's first pause point, once every record
// was copied) is refused as during the rest of the rebuild, and the rebuilt table is not thrown
// away for it.
test::ChildProcess* swapOpener = nullptr;
bool rebuildCopied = false;
std::uint16_t openerMet = 0;

TEST_F(RestructureTest, AFullRebuildKeepsItsTableToTheEndOfItsSwap) {
  MakePeople(400);
  test::ChildProcess opener([&](test::ChildProcess& parent) {
    TDataSession other(false);
    TDataCursor cursor(*other.OpenDirectory("Otra", folder.Path()));
    cursor.SetTableName("T");
    parent.Receive();
    parent.SendCode(ErrorOf([&] { cursor.Open(); }));
    parent.Receive();
    if (cursor.IsOpen()) cursor.Close();
    return 0;
  });
  swapOpener = &opener;
  rebuildCopied = false;
  openerMet = 0;
  progressCallback = [&](TDataCursor&, std::uint16_t) { rebuildCopied = true; };
  SetTableChangePause([](std::string_view point) {
    if (point != "names" || !rebuildCopied || swapOpener == nullptr) return;
    test::ChildProcess& child = *std::exchange(swapOpener, nullptr);
    child.Send('o');
    openerMet = child.ReceiveCode();
  });
  TTableDefinition def = Current();
  def.Fields.push_back(MakeField(3, "Edad", fldInteger));
  EXPECT_EQ(ErrorOf([&] { Restructure(def); }), 0);
  SetTableChangePause(nullptr);
  progressCallback = nullptr;
  EXPECT_EQ(swapOpener, nullptr) << "the swap never came to its pause point";
  EXPECT_EQ(openerMet, QUENTO_OSEACCES);
  opener.Send('c');
  EXPECT_EQ(opener.Wait(), 0);
  EXPECT_EQ(Current().Fields.size(), 3u);
  EXPECT_EQ(Rows("ByName").size(), 400u);
  ExpectClean();
  EXPECT_FALSE(WorkFilesLeft());
}

// ---- The data-loss callback ----

TEST_F(RestructureTest, TheDataLossCallbackDecidesForEachReason) {
  std::vector<std::pair<int, std::string>> asked;
  bool goOn = true;
  bool dontAsk = false;
  lossCallback = [&](TDataCursor&, std::uint8_t reason, std::string_view text, bool& continueFlag,
                     bool& dontAskAgain) {
    asked.emplace_back(reason, std::string(text));
    continueFlag = goOn;
    dontAskAgain = dontAsk;
  };

  // A dropped field is asked about once per record, until told not to ask again.
  MakePeople(4, 2, "Drop");
  TTableDefinition drop = Current("Drop");
  drop.Fields.pop_back();
  drop.IndexCount = 0;
  Restructure(drop, true, -1, "Drop");
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>(4, {dlFieldDropped, "Nombre"})));
  asked.clear();
  dontAsk = true;
  MakePeople(4, 2, "Once");
  TTableDefinition once = Current("Once");
  once.Fields.pop_back();
  once.IndexCount = 0;
  Restructure(once, true, -1, "Once");
  EXPECT_EQ(asked.size(), 1u);
  dontAsk = false;

  // Duplicates let go: the full path leaves the later ones out, the index path removes them.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full path" : "index path");
    asked.clear();
    const std::string name = full ? "DupFull" : "DupIndex";
    MakePeople(10, 4, name);
    TTableDefinition def = Current(name);
    def.Indexes[1].Unique = 1;
    if (full) def.Fields.push_back(MakeField(3, "Edad", fldInteger));
    Restructure(def, false, -1, name);
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>(6, {dlKeyViolation, "ByName"})));
    const auto rows = Rows("ByName", name);
    EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::string>>{
                        {4, "n0"}, {1, "n1"}, {2, "n2"}, {3, "n3"}}));
    ExpectClean(name);
    TDataCursor& cursor = OpenCursor(name);
    EXPECT_EQ(cursor.GetTotalRecordCount(), 4);
    EXPECT_EQ(DeletedEntries(cursor).size(), full ? 4u : 10u);
    cursor.Close();
  }

  // A value that does not convert, let go: the failed conversion's 0 is stored.
  asked.clear();
  MakePeople(3, 0, "Convert");
  TTableDefinition convert = Current("Convert");
  convert.Fields[1].FieldType = fldInteger;
  convert.Fields[1].Size = 0;
  convert.IndexCount = 0;
  Restructure(convert, true, -1, "Convert");
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>(3, {dlValueNotConverted, "Nombre"})));
  EXPECT_EQ(Rows("", "Convert").front().first, 1);

  // Told to stop: the error of the case, and the table as it was.
  goOn = false;
  MakePeople(3, 0, "Stop");
  const std::uint64_t data = Digest("Stop.DAT");
  TTableDefinition stop = Current("Stop");
  stop.Fields.pop_back();
  stop.IndexCount = 0;
  EXPECT_EQ(ErrorOf([&] { Restructure(stop, true, -1, "Stop"); }), QUENTO_INVALIDFLDTYPE);
  EXPECT_EQ(Digest("Stop.DAT"), data);
  ExpectClean("Stop");
}

// A record let go for a duplicate while the text index is rebuilt in the same restructure: the
// rebuilt text index never held its words, so none are taken out; the records kept are
// searchable by every word they hold. With and without BLOB fields (their removal goes
// another way).
TEST_F(RestructureTest, ARecordLetGoTakesNoWordsFromARebuiltTextIndex) {
  lossCallback = [](TDataCursor&, std::uint8_t, std::string_view, bool& goOn, bool&) {
    goOn = true;
  };
  for (const bool blob : {false, true}) {
    SCOPED_TRACE(blob ? "with a BLOB field" : "without BLOB fields");
    const std::string name = blob ? "Blob" : "Plain";
    TTableDefinition def = PeopleDefinition();
    if (blob) def.Fields.push_back(MakeField(3, "Datos", fldBlob));
    def.Indexes[kTextIndex] = IndexDef("", {2});
    Create(def, name);
    {
      TDataCursor& cursor = OpenCursor(name);
      for (int i = 1; i <= 10; ++i) Append(cursor, i, "nombre " + std::to_string(i % 4));
    }
    cursors.clear();
    TTableDefinition changed = Current(name);
    changed.Indexes[1].Unique = 1;
    changed.StopWords = std::vector<std::string>{"la", "de"};
    TDataCursor& cursor = NewCursor(name, true);
    cursor.SetRestructureDataLossCallback(lossCallback);
    EXPECT_EQ(ErrorOf([&] { cursor.RestructureTable(changed, -1, false); }), 0);
    cursors.clear();
    EXPECT_EQ(Rows("ByName", name).size(), 4u);
    ExpectClean(name);
    TDataCursor& reader = OpenCursor(name);
    const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
    for (const auto& [index, result] : check.Indexes) {
      if (index == kTextIndex) {
        EXPECT_EQ(result.Entries.size(), 8u);
      }
    }
    cursors.clear();
  }
}

// ---- Progress and AUTOINC ----

TEST_F(RestructureTest, DuplicatesAreDecidedAsIfTheRecordsWentInOneByOne) {
  // Record 2 repeats record 1's name and is let go; record 3 repeats only record 2's code, so it
  // stays; record 4 repeats record 1's code. Both paths keep the same records.
  std::vector<std::pair<int, std::string>> asked;
  lossCallback = [&](TDataCursor&, std::uint8_t reason, std::string_view text, bool& goOn, bool&) {
    asked.emplace_back(reason, std::string(text));
    goOn = true;
  };
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full path" : "index path");
    asked.clear();
    const std::string name = full ? "CascadeFull" : "CascadeIndex";
    Create(PeopleDefinition(false), name);
    TDataCursor& cursor = OpenCursor(name);
    for (const auto& [code, text] : std::vector<std::pair<int, std::string>>{
             {1, "a"}, {2, "a"}, {2, "b"}, {1, "c"}, {3, "d"}}) {
      Append(cursor, code, text);
    }
    cursor.Close();
    TTableDefinition def = Current(name);
    def.Indexes[1].Unique = 1;
    def.IndexCount = 2;
    def.Indexes[2] = IndexDef("ByCode", {1});
    if (full) def.Fields.push_back(MakeField(3, "Edad", fldInteger));
    Restructure(def, true, -1, name);
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{dlKeyViolation, "ByName"},
                                                               {dlKeyViolation, "ByCode"}}));
    EXPECT_EQ(Rows("ByCode", name),
              (std::vector<std::pair<std::int32_t, std::string>>{{1, "a"}, {2, "b"}, {3, "d"}}));
    ExpectClean(name);
  }
}

TEST_F(RestructureTest, ProgressClimbsByTheSessionsIntervalToOneHundred) {
  MakePeople(200);
  for (const bool full : {true, false}) {
    std::vector<int> reports;
    progressCallback = [&](TDataCursor&, std::uint16_t percent) { reports.push_back(percent); };
    TTableDefinition def = Current();
    if (full) {
      def.Fields[1].Size = 30 + def.Fields[1].Size;
    } else {
      def.Indexes[1].Descending = def.Indexes[1].Descending == 0 ? 1 : 0;
    }
    Restructure(def, true);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 5);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(reports.size(), 20u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
}

TEST_F(RestructureTest, AutoIncValuesAreKeptAndTheLastValueOnlyRises) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "Id", fldInteger), MakeField(2, "Nombre", fldString, 20)};
  def.Fields[0].SubType = fldstAutoInc;
  def.Indexes[0] = IndexDef("", {1});
  Create(def);
  {
    TDataCursor& cursor = OpenCursor();
    for (int i = 0; i < 6; ++i) {
      Row row(cursor);
      row.Text(2, "x" + std::to_string(i));
      cursor.AppendRecord(row.Data(), true);
    }
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(nullptr), 0);
    ASSERT_EQ(cursor.GetNextRecord(nullptr), 0);
    cursor.DeleteRecord(nullptr, true);
    cursor.Close();
  }
  TTableDefinition changed = Current();
  changed.Fields.push_back(MakeField(3, "Edad", fldInteger));
  Restructure(changed);
  auto rows = Rows();
  std::vector<std::int32_t> ids;
  for (const auto& row : rows) ids.push_back(row.first);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 4, 5, 6}));
  {
    TDataCursor& cursor = OpenCursor();
    EXPECT_EQ(cursor.GetLastAutoInc(), 6);
    cursor.Close();
  }
  // A wanted value below the current one changes nothing; above it, it is taken.
  Restructure(Current(), false, 3);
  Restructure(Current(), false, 50);
  TDataCursor& cursor = OpenCursor("T", true);
  EXPECT_EQ(cursor.GetLastAutoInc(), 50);
  Row row(cursor);
  row.Text(2, "nuevo");
  cursor.AppendRecord(row.Data(), true);
  EXPECT_EQ(IntField(cursor, cursor.GetRecordData(), 1), 51);
}

// ---- BLOBs ----

TEST_F(RestructureTest, BlobsAreCopiedAndATextMayBecomeAMemo) {
  TTableDefinition def = PeopleDefinition();
  def.Fields.push_back(MakeField(3, "Nota", fldBlob));
  def.Fields.back().SubType = fldstMemo;
  {
    TDataCursor creator(*db->Directory);
    creator.SetTableName("T");
    creator.SetExclusive(true);
    creator.SetBlobHooks(std::make_unique<BlobCapableHooks>());
    creator.CreateTable(def, false);
  }
  const auto content = [](int i) { return std::string(700 + i * 50, static_cast<char>('a' + i)); };
  {
    TDataCursor& cursor = NewCursor("T", true);
    cursor.SetBlobHooks(std::make_unique<BlobCapableHooks>());
    cursor.Open();
    for (int i = 1; i <= 4; ++i) {
      Row row(cursor);
      row.Int(1, i).Text(2, "n" + std::to_string(i));
      if (i != 2) {
        const TFieldDesc memo = cursor.GetFieldDef(3);
        const std::string text = content(i);
        std::uint32_t first = 0;
        const auto owner =
            static_cast<std::uint32_t>(cursor.Table()->DataFile().NextBlobSequence());
        cursor.Table()->BlobFile().SaveBlob(&cursor, first, owner,
                                            reinterpret_cast<const std::uint8_t*>(text.data()),
                                            static_cast<std::uint32_t>(text.size()));
        cursor.WriteFieldData(memo, row.Data(), false, false,
                              reinterpret_cast<const std::uint8_t*>(&first));
        std::memcpy(row.Data() + memo.Offset + 5, &owner, 4);
      }
      cursor.AppendRecord(row.Data(), false);
    }
    cursor.Close();
  }
  // Nombre becomes a memo, Nota moves first and the block size changes.
  TTableDefinition changed = Current();
  changed.Fields = {changed.Fields[2], changed.Fields[0], changed.Fields[1]};
  changed.Fields[2].FieldType = fldBlob;
  changed.Fields[2].SubType = fldstMemo;
  changed.Fields[2].Size = 0;
  changed.IndexCount = 0;
  changed.BlobBlockSize = 128;
  Restructure(changed);
  EXPECT_TRUE(Exists("T.BBK"));
  TDataCursor& cursor = NewCursor("T");
  cursor.SetBlobHooks(std::make_unique<BlobCapableHooks>());
  cursor.Open();
  cursor.CheckHeaders();
  EXPECT_EQ(cursor.GetBlobBlockSize(), 128u);
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  const auto blobOf = [&](std::uint16_t field) {
    const TFieldDesc desc = cursor.GetFieldDef(field);
    std::uint32_t first;
    std::uint32_t owner;
    std::memcpy(&first, record.data() + desc.Offset + 1, 4);
    std::memcpy(&owner, record.data() + desc.Offset + 5, 4);
    std::vector<std::uint8_t> data;
    cursor.Table()->BlobFile().LoadBlob(&cursor, first, owner, data);
    return std::string(data.begin(), data.end());
  };
  cursor.SetToBegin();
  int count = 0;
  while (cursor.GetNextRecord(record.data()) == 0) {
    const std::int32_t code = IntField(cursor, record.data(), 2);
    EXPECT_EQ(blobOf(1), code == 2 ? std::string() : content(code));
    EXPECT_EQ(blobOf(3), "n" + std::to_string(code));
    ++count;
  }
  EXPECT_EQ(count, 4);

  // A memo made a plain field would lose its text: refused.
  cursor.Close();
  TTableDefinition plain = Current();
  plain.Fields[0].FieldType = fldString;
  plain.Fields[0].SubType = 0;
  plain.Fields[0].Size = 10;
  EXPECT_EQ(ErrorOf([&] { Restructure(plain); }), QUENTO_INVALIDFLDTYPE);
}

// ---- The work table's place ----

TEST_F(RestructureTest, NoBackupWithThePrivateDirectoryOnAnotherFileSystem) {
  struct stat shm;
  struct stat here;
  if (stat("/dev/shm", &shm) != 0 || stat(folder.Path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "/dev/shm is not another file system here";
  }
  std::string privateDir = "/dev/shm/restructure-XXXXXX";
  ASSERT_NE(mkdtemp(privateDir.data()), nullptr);
  db->Session->SetPrivateDir(privateDir);
  MakePeople(50);
  const auto before = Rows();
  TTableDefinition def = Current();
  def.Fields.push_back(MakeField(3, "Edad", fldInteger));
  Restructure(def, true);
  EXPECT_EQ(Rows(), before);
  EXPECT_FALSE(Exists("T.DBK"));
  ExpectClean();
  EXPECT_TRUE(std::filesystem::is_empty(privateDir));
  std::filesystem::remove_all(privateDir);
}

TEST_F(RestructureTest, AProcessKilledDuringTheCopyLeavesTheOldTable) {
  MakePeople(3000, 0);
  const auto before = Rows("ByName");
  const std::uint64_t data = Digest("T.DAT");
  const std::uint64_t index = Digest("T.IDX");
  const std::string path = folder.Path();
  TTableDefinition wider = Current();
  wider.Fields.push_back(MakeField(3, "Edad", fldInteger));
  test::ChildProcess child([&](test::ChildProcess& self) {
    tabletest::Database own(path);
    TDataCursor cursor(*own.Directory);
    cursor.SetTableName("T");
    cursor.SetExclusive(true);
    cursor.SetRestructureProgressCallback([&](TDataCursor&, std::uint16_t percent) {
      if (percent >= 50) {
        self.Send('c');
        pause();
      }
    });
    cursor.RestructureTable(wider, -1, false);
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'c');
  EXPECT_TRUE(WorkFilesLeft());
  child.Kill();
  EXPECT_EQ(child.Wait(), -1);

  // The old table, whole; the killed copy is hidden, then cleaned up by the next rebuild.
  EXPECT_EQ(Digest("T.DAT"), data);
  EXPECT_EQ(Digest("T.IDX"), index);
  EXPECT_EQ(Rows("ByName"), before);
  std::vector<std::string> names;
  ASSERT_TRUE(db->Directory->GetTableNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"T"});
  Restructure(wider, true);
  ExpectClean();
  EXPECT_EQ(Rows("ByName"), before);
}

TEST_F(RestructureTest, InMemoryTablesAreRebuiltInMemory) {
  TDataDirectory* memory = db->Session->OpenDirectory("Memory", "");
  const auto cursorOn = [&]() {
    auto cursor = std::make_unique<TDataCursor>(*memory);
    cursor->SetTableName("M");
    cursor->SetInMemory(true);
    return cursor;
  };
  {
    auto creator = cursorOn();
    creator->SetExclusive(true);
    creator->CreateTable(PeopleDefinition(), false);
    auto cursor = cursorOn();
    cursor->Open();
    for (int i = 1; i <= 10; ++i) Append(*cursor, i, "m" + std::to_string(i));
  }
  TTableDefinition def = PeopleDefinition();
  def.Fields.push_back(MakeField(3, "Edad", fldInteger));
  auto restructurer = cursorOn();
  restructurer->SetExclusive(true);
  restructurer->RestructureTable(def, -1, false);
  std::vector<std::string> names;
  ASSERT_TRUE(memory->GetTableNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"M"});
  auto reader = cursorOn();
  reader->Open();
  EXPECT_EQ(reader->GetFieldCount(), 3);
  EXPECT_EQ(reader->GetTotalRecordCount(), 10);
  EXPECT_FALSE(EngineFileExists("M.DBK", true));
  reader->Close();
  db->Session->CloseDirectory(memory);
}

}  // namespace
}  // namespace engine
