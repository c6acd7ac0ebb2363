// The cursor's table definitions: every check of a definition with its code and message, the
// normalised definition, creating, deleting, renaming, backing up and emptying tables,
// encrypted tables and their passwords, and the text-index parameters in their page chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/LocaleText.h"
#include "engine/base/OsLayer.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/TableJournal.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

// Hooks that let a table with BLOB fields and a text index be created (the BLOB layer's).
class BlobCapableHooks : public TCursorBlobHooks {
 public:
  // Overrides just the capability query, which is enough for CheckTableDefinition to accept a memo
  // field and a text index over it. The test that uses it takes the hooks away again before it
  // creates a table.
  bool SupportsBlobs() const override { return true; }
};

class CursorTableTest : public CursorFixture {};

// One way to spoil a definition and the error expected for it. `change` edits a fresh copy of the
// valid definition, `code` is the engine's error number, and `message` is the text after the
// "QUENTO Engine Error # code " prefix, which the loop puts in front. `what` labels a failed
// expectation.
struct DefinitionCase {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  std::uint16_t code;
  const char* message;
};

// Every check of a definition, in the order the checks run, with its code and message. Each
// case starts from a valid definition that already has table T on disk only for 13060.
TEST_F(CursorTableTest, EveryDefinitionCheckGivesItsCodeAndMessage) {
  // Swaps in a whole field list. The inner lambda holds its own copy of the fields because it is
  // called long after withFields has returned.
  const auto withFields = [](std::vector<TFieldDesc> fields) {
    return [fields](TTableDefinition& d) {
      d.Fields = fields;
      // The stock secondary index is keyed on field 2, which many of these field lists lack. With
      // no secondary index and the primary on field 1, the field error is the one reported, not an
      // index error.
      d.IndexCount = 0;
      d.Indexes[0] = IndexDef("", {1});
    };
  };
  // Each row checks which check fires as well as its wording, so a change that makes a definition
  // wrong in a second way may bring out another check's code. The base definition has Codigo (1,
  // integer), Nombre (2, string) and one secondary index, ByName.
  const std::vector<DefinitionCase> cases = {
      {"empty password", [](TTableDefinition& d) { d.Encrypted = true, d.Password = "   "; },
       QUENTO_INVALIDPASSWORD, "Password provided for the table 'T' is invalid"},
      {"password of 16",
       [](TTableDefinition& d) { d.Encrypted = true, d.Password = "0123456789abcdef"; },
       QUENTO_INVALIDPASSWORD, "Password provided for the table 'T' is invalid"},
      {"unknown language", [](TTableDefinition& d) { d.LanguageId = 0x7FF; },
       QUENTO_CANNOTLOADLDDRV,
       "The language driver for the table 'T' is not available or installed"},
      {"German phone book order of English",
       [](TTableDefinition& d) { d.LanguageId = 0x409, d.SortId = 1; }, QUENTO_CANNOTLOADLDDRV,
       "The language driver for the table 'T' is not available or installed"},
      {"no fields", [](TTableDefinition& d) { d.Fields.clear(); }, QUENTO_FLDLIMIT,
       "Maximum or minimum limits on number of fields, auto-increment field value, or field "
       "size exceeded in the table 'T'"},
      {"1025 fields",
       [](TTableDefinition& d) {
         // Numbers 1 to 1025 and names F1 to F1025 are valid and distinct, so the count is all
         // there is to refuse.
         d.Fields.clear();
         for (int i = 1; i <= 1025; ++i) {
           d.Fields.push_back(
               MakeField(static_cast<std::uint16_t>(i), "F" + std::to_string(i), fldInteger));
         }
       },
       QUENTO_FLDLIMIT,
       "Maximum or minimum limits on number of fields, auto-increment field value, or field "
       "size exceeded in the table 'T'"},
      {"33 indexes", [](TTableDefinition& d) { d.IndexCount = 33; }, QUENTO_INDEXLIMIT,
       "Maximum or minimum limits on number of indexes or fields in an index exceeded in the "
       "table 'T'"},
      {"BLOB block size 63", [](TTableDefinition& d) { d.BlobBlockSize = 63; }, QUENTO_BLOBLIMIT,
       "Too many blob fields or invalid blob block size specified for the table 'T'"},
      {"field name not an identifier", withFields({MakeField(1, "1Codigo", fldInteger)}),
       QUENTO_INVALIDFIELDNAME,
       "Invalid or duplicate field name '1Codigo' specified for the table 'T'"},
      {"names equal but for case",
       withFields({MakeField(1, "Codigo", fldInteger), MakeField(2, "CODIGO", fldInteger)}),
       QUENTO_INVALIDFIELDNAME,
       "Invalid or duplicate field name 'Codigo' specified for the table 'T'"},
      {"names equal after the cut to 30 characters",
       withFields({MakeField(1, std::string(30, 'A') + "xyz", fldInteger),
                   MakeField(2, std::string(30, 'A') + "uvw", fldInteger)}),
       QUENTO_INVALIDFIELDNAME,
       "Invalid or duplicate field name 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' specified for the "
       "table 'T'"},
      {"field number twice",
       withFields({MakeField(1, "Codigo", fldInteger), MakeField(1, "Otro", fldInteger)}),
       QUENTO_INVALIDFLDTYPE,
       "Invalid field definition specified for the field 'Codigo' in the table 'T'"},
      {"type 0", withFields({MakeField(1, "Codigo", fldNone)}), QUENTO_INVALIDFLDTYPE,
       "Invalid field definition specified for the field 'Codigo' in the table 'T'"},
      {"string of size 0", withFields({MakeField(1, "Nombre", fldString, 0)}),
       QUENTO_INVALIDFLDTYPE,
       "Invalid field definition specified for the field 'Nombre' in the table 'T'"},
      {"string of size 251", withFields({MakeField(1, "Nombre", fldString, 251)}),
       QUENTO_INVALIDFLDTYPE,
       "Invalid field definition specified for the field 'Nombre' in the table 'T'"},
      {"default that is no date",
       [](TTableDefinition& d) {
         // The third field and its type are valid; the default text "ayer" cannot be read as a
         // date, which gives the validity-check error and not the field-type error.
         d.Fields.push_back(MakeField(3, "Alta", fldDate));
         SetShortString(d.Fields.back().DefaultValue, "ayer");
       },
       QUENTO_INVALIDVCHKSTRUCT,
       "Invalid default, min or max validity check, or expression specified for the field "
       "'Alta' in the table 'T'"},
      {"computed field in a table", [](TTableDefinition& d) { d.Fields[1].Computed = 1; },
       QUENTO_INVALIDFLDTYPE,
       "Invalid field definition specified for the field 'Nombre' in the table 'T'"},
      {"31 secondary indexes",
       [](TTableDefinition& d) {
         // All 31 descriptors are filled in, I1 to I31 over field 2, so their number is what
         // fails. The case of 33 above changes the count alone and expects the same code.
         d.IndexCount = 31;
         for (int i = 1; i <= 31; ++i) d.Indexes[i] = IndexDef("I" + std::to_string(i), {2});
       },
       QUENTO_INDEXLIMIT,
       "Maximum or minimum limits on number of indexes or fields in an index exceeded in the "
       "table 'T'"},
      {"index name not an identifier",
       [](TTableDefinition& d) { d.Indexes[1] = IndexDef(" 9Nombre", {2}); },
       QUENTO_INVALIDINDEXNAME,
       "Invalid secondary index name ' 9Nombre' specified for the table 'T'"},
      {"index names equal but for case and blanks",
       [](TTableDefinition& d) {
         // The second index has another key field, so the name is the sole clash. " byname "
         // matches ByName once blanks and case are set aside, and the message quotes the name of
         // the index that came first.
         d.IndexCount = 2;
         d.Indexes[2] = IndexDef(" byname ", {1});
       },
       QUENTO_INDEXEXISTS, "The secondary index 'ByName' already exists for the table 'T'"},
      {"gap in the key fields",
       [](TTableDefinition& d) {
         // FieldNumbers counts from zero: the entries become 2, 0, 1. The zero in the middle would
         // pass for the end of the list if nothing followed it; the 1 after it makes it a gap, and
         // the message reports field number 0.
         d.Indexes[1] = IndexDef("ByName", {2});
         d.Indexes[1].FieldNumbers[2] = 1;
       },
       QUENTO_INVALIDIDXDESC,
       "Invalid field number '0' specified in the index 'ByName' for the table 'T'"},
      {"unknown key field", [](TTableDefinition& d) { d.Indexes[1] = IndexDef("ByName", {7}); },
       QUENTO_INVALIDIDXDESC,
       "Invalid field number '7' specified in the index 'ByName' for the table 'T'"},
      {"unknown primary key field without a default primary index",
       [](TTableDefinition& d) {
         // Turning DefaultPrimaryAllowed off makes the primary index stand on its own field list,
         // so the unknown field 9 is an error. Index 0 has an empty name here and the message
         // calls it 'Primary'.
         d.Indexes[0] = IndexDef("", {9});
         d.DefaultPrimaryAllowed = false;
       },
       QUENTO_INVALIDIDXDESC,
       "Invalid field number '9' specified in the index 'Primary' for the table 'T'"},
      {"BLOB in a key",
       [](TTableDefinition& d) {
         // These hooks have no BLOB layer either, yet the expected error is about the key field.
         // The index check therefore has to run before the BLOB-layer check, which the last case
         // reaches with the same field left out of the indexes.
         d.Fields.push_back(MakeField(3, "Nota", fldBlob));
         d.Indexes[1] = IndexDef("ByNota", {3});
       },
       QUENTO_SEARCHCOLREQD,
       "Invalid field 'Nota' specified for the index 'ByNota' in the table 'T'"},
      {"text index over an integer",
       [](TTableDefinition& d) { d.Indexes[kTextIndex] = IndexDef("", {1}); }, QUENTO_SEARCHCOLREQD,
       "Invalid field 'Codigo' specified for the index 'Sys Text' in the table 'T'"},
      {"key longer than 522 bytes",
       [](TTableDefinition& d) {
         // The 520 characters alone would fit in 522 bytes. Each string's slot is one byte longer
         // than its size and has a flag byte in front, so the key comes to 252 + 252 + 22 = 526
         // bytes even before a suffix.
         d.Fields.push_back(MakeField(3, "A", fldString, 250));
         d.Fields.push_back(MakeField(4, "B", fldString, 250));
         d.Fields.push_back(MakeField(5, "C", fldString, 20));
         d.Indexes[1] = IndexDef("Largo", {3, 4, 5});
       },
       QUENTO_INVALIDKEY, "Invalid key size specified in the index 'Largo' for the table 'T'"},
      {"secondary index without fields",
       [](TTableDefinition& d) { d.Indexes[1] = IndexDef("Vacio", {}); }, QUENTO_INVALIDKEY,
       "Invalid key size specified in the index 'Vacio' for the table 'T'"},
      {"primary index without fields where none is allowed",
       [](TTableDefinition& d) {
         // An empty field list, unlike the unknown field above, is reported as a wrong key size:
         // there is no field number to name.
         d.Indexes[0] = IndexDef("", {});
         d.DefaultPrimaryAllowed = false;
       },
       QUENTO_INVALIDKEY, "Invalid key size specified in the index 'Primary' for the table 'T'"},
      {"BLOB field on a cursor without the BLOB layer",
       [](TTableDefinition& d) { d.Fields.push_back(MakeField(3, "Nota", fldBlob)); },
       QUENTO_NOTABLOB, "Invalid blob field 'Nota' specified for the table 'T'"},
  };
  // A new definition and a new cursor for each case keep one case's changes from reaching the
  // next.
  for (const DefinitionCase& c : cases) {
    TTableDefinition def = PeopleDefinition();
    c.change(def);
    // Opened as exclusive because CreateTable refuses a shared cursor before it looks at the
    // definition; a shared one here would give 10253 in all the cases.
    TDataCursor& cursor = NewCursor("T", true);
    // The hooks' defaults: no BLOB layer.
    cursor.SetBlobHooks(std::make_unique<TCursorBlobHooks>());
    const std::string message = MessageOf([&] { cursor.CreateTable(def, false); });
    // Comparing the full text checks number and wording together.
    EXPECT_EQ(message, "QUENTO Engine Error # " + std::to_string(c.code) + " " + c.message)
        << c.what;
    // A refused definition must leave nothing behind. A stray T.DAT would also upset the following
    // cases, since creation without replacement stops at an existing table.
    EXPECT_FALSE(test::OnDisk(folder / "T.DAT")) << c.what;
    EXPECT_FALSE(cursor.IsOpen()) << c.what;
  }

  // The guards come first, and an existing table is refused without replacement.
  Create(PeopleDefinition());
  // The columns are exclusive, read-only, bad definition and message. Table T exists for all three
  // rows, so the first two also show that those guards win over 13060. The last row keeps a valid
  // definition and thus says nothing about the order of 13060 and the definition's checks.
  const std::vector<std::tuple<const char*, bool, bool, bool, const char*>> guards = {
      {"not exclusive", false, false, true, "10253 The table 'T' must be opened exclusively"},
      {"read-only", true, true, true, "11013 Access denied to table 'T'"},
      {"existing", true, false, false, "13060 The table 'T' already exists"},
  };
  for (const auto& [what, exclusive, readOnly, badDefinition, message] : guards) {
    TDataCursor& cursor = NewCursor("T", exclusive);
    cursor.SetReadOnly(readOnly);
    // Setting Encrypted without giving a password is the fault used here: if the checks ran first,
    // the first two rows would report an invalid password.
    TTableDefinition def = PeopleDefinition();
    // The guards run before the definition's checks.
    def.Encrypted = badDefinition;
    EXPECT_EQ(MessageOf([&] { cursor.CreateTable(def, false); }),
              std::string("QUENTO Engine Error # ") + message)
        << what;
  }
}

// CheckTableDefinition works in place: it trims names, computes offsets and key lengths and clears
// what the caller may not set. The test reads the results from `def` itself, then creates a table
// from the same `def` and reads them again from disk.
TEST_F(CursorTableTest, DefinitionsAreNormalisedOnTheWay) {
  TTableDefinition def;
  // The AUTOINC field is put second on purpose, so a wrongly reserved slot would shift Nombre. The
  // name of 30 characters is the longest that is kept uncut, and the size 9 on a small integer is
  // there to be dropped.
  def.Fields = {MakeField(1, "  Codigo  ", fldInteger), MakeField(2, "Id", fldInteger),
                MakeField(3, "Nombre", fldString, 10),
                MakeField(4, std::string(30, 'N'), fldSmallInt, 9)};
  def.Fields[1].SubType = fldstAutoInc;
  def.Indexes[0] = IndexDef("", {1});
  def.IndexCount = 1;
  def.Indexes[1] = IndexDef("ByName", {3}, false);
  // Pages in a caller's descriptor are never taken.
  def.Indexes[1].RootPage = 77;
  def.Indexes[1].FreeChain = 78;
  def.Indexes[1].RebuildMark = 1;
  def.Indexes[kTextIndex].ParamsPage = 4242;
  TDataCursor& cursor = NewCursor("T", true);
  cursor.CheckTableDefinition(def, 0);
  EXPECT_EQ(GetShortString(def.Fields[0].FieldName), "Codigo");
  // The unary plus gives the macro a promoted copy of the member instead of a reference to it.
  // Codigo starts at 9 and takes a flag byte and 4 bytes of data, so the next field with a slot of
  // its own starts at 9 + 5 = 14.
  EXPECT_EQ(+def.Fields[0].Offset, 9);
  EXPECT_EQ(+def.Fields[1].Offset, kRecordAutoIncOffset);  // AUTOINC: the header's slot
  EXPECT_EQ(+def.Fields[2].Offset, 14);                    // not moved by the AUTOINC field
  EXPECT_EQ(+def.Fields[3].Size, 0);                       // an integer's size is dropped
  // One string field of size 10, not unique: slot 11, its flag, and the AUTOINC suffix.
  EXPECT_EQ(+def.Indexes[1].KeyLength, 16);
  EXPECT_EQ(+def.Indexes[1].FieldCount, 1);
  EXPECT_EQ(+def.Indexes[1].RootPage, 0u);
  EXPECT_EQ(+def.Indexes[1].FreeChain, 0u);
  EXPECT_EQ(+def.Indexes[1].RebuildMark, 0);
  // One flag byte and a 4-byte integer. The primary index is unique, so it has no suffix, unlike
  // ByName.
  EXPECT_EQ(+def.Indexes[0].KeyLength, 5);
  EXPECT_EQ(+def.Indexes[0].Unique, 1);

  // A text index over a memo is accepted with key length 68.
  TTableDefinition memo = PeopleDefinition();
  memo.Fields.push_back(MakeField(3, "Nota", fldBlob));
  memo.Fields.back().SubType = fldstMemo;
  memo.Indexes[kTextIndex] = IndexDef("", {2, 3});
  // Must be set before the check below: with the default hooks the BLOB field Nota would be
  // refused.
  cursor.SetBlobHooks(std::make_unique<BlobCapableHooks>());
  cursor.CheckTableDefinition(memo, 0);
  EXPECT_EQ(+memo.Indexes[kTextIndex].KeyLength, kTextKeySize);
  EXPECT_EQ(+memo.Indexes[kTextIndex].FieldCount, 2);

  // The created table holds the definitions, and its parameters chain is its own.
  cursor.SetBlobHooks(nullptr);
  // `def` has already been normalised and passes through the checks a second time here, so
  // normalising must accept its own output.
  cursor.CreateTable(def, false);
  TDataCursor& reader = OpenCursor();
  const TIndexDesc byName = reader.GetIndexDesc(1);
  EXPECT_EQ(+byName.KeyLength, 16);
  EXPECT_EQ(reader.GetIndexName(1), "ByName");
  EXPECT_FALSE(reader.IsDefaultPrimaryIndex());
  const TIndexDesc text = reader.GetIndexDesc(kTextIndex);
  // The caller's 4242 has to be replaced by the page creation allotted. The root is 0 because no
  // text index was defined and there is no word tree.
  EXPECT_NE(+text.ParamsPage, 4242u);
  EXPECT_EQ(+text.RootPage, 0u);
  const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
}

// Two kinds of refusal are told apart: another cursor holding the table gives OSEACCES, while the
// cursor's own open table gives TABLEOPEN. The refused calls leave `other` usable, and it does the
// rename once `open` is closed.
TEST_F(CursorTableTest, DeleteRenameAndBackUpWorkOnClosedTablesOnly) {
  Create(PeopleDefinition());
  TDataCursor& open = OpenCursor();
  Append(open, 1, "uno");
  TDataCursor& other = NewCursor();
  EXPECT_EQ(ErrorOf([&] { other.DeleteTable(); }), QUENTO_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { other.RenameTable("U"); }), QUENTO_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { open.DeleteTable(); }), QUENTO_TABLEOPEN);
  EXPECT_EQ(ErrorOf([&] { open.SetExclusive(true); }), QUENTO_TABLEOPEN);
  // Needed before the rename below, which cannot have the table while another cursor holds it.
  open.Close();
  // The append's commit left its journal file, void, for the next commit.
  EXPECT_TRUE(test::OnDisk(folder / "T.JNL"));
  EXPECT_FALSE(TTableJournal::Exists(folder / "T.JNL"));

  other.RenameTable("U");
  EXPECT_FALSE(test::OnDisk(folder / "T.DAT"));
  // Renaming must not leave the old journal file behind under the old name.
  EXPECT_FALSE(test::OnDisk(folder / "T.JNL"));
  EXPECT_TRUE(test::OnDisk(folder / "U.DAT"));
  EXPECT_TRUE(test::OnDisk(folder / "U.IDX"));
  TDataCursor& renamed = NewCursor("U");
  renamed.BackupTableFiles();
  EXPECT_TRUE(test::OnDisk(folder / "U.DBK"));
  EXPECT_TRUE(test::OnDisk(folder / "U.IBK"));
  // The backup moves the files to their backup names; it does not copy them, so the table is gone
  // from its usual name.
  EXPECT_FALSE(test::OnDisk(folder / "U.DAT"));

  Create(PeopleDefinition(), "V");
  TDataCursor& written = OpenCursor("V");
  // The commit of this row creates V.JNL, which gives the delete below a third file to remove.
  Append(written, 1, "uno");
  written.Close();
  TDataCursor& v = NewCursor("V");
  v.DeleteTable();
  EXPECT_FALSE(test::OnDisk(folder / "V.DAT"));
  EXPECT_FALSE(test::OnDisk(folder / "V.IDX"));
  EXPECT_FALSE(test::OnDisk(folder / "V.JNL"));
  EXPECT_EQ(ErrorOf([&] { v.DeleteTable(); }), QUENTO_OSENOENT);
}

// Flushed commits write their journals over one file: its folder entry is synced once, not at
// every commit. Between commits the file holds no journal in force.
TEST_F(CursorTableTest, FlushedCommitsWriteOverOneJournalFile) {
  Create(PeopleDefinition());
  db->Session->SetForceBufferFlush(true);
  TDataCursor& cursor = OpenCursor();
  // Taken after the table is created and opened, so folder syncs made by those steps stay out of
  // the difference.
  const std::uint64_t before = OSFolderSyncCount();
  for (int i = 1; i <= 20; ++i) {
    // Each append is a commit of its own: twenty commits, of which the first has to create T.JNL
    // and sync the folder.
    Append(cursor, i, "nombre " + std::to_string(i));
    EXPECT_FALSE(TTableJournal::Exists(folder / "T.JNL")) << i;
  }
  EXPECT_EQ(OSFolderSyncCount() - before, 1u);
  EXPECT_EQ(cursor.Table()->GetRecordCount(), 20);
}

// CreateAndOpen leaves the cursor as CreateTable and Open do: a temporary table kept open from
// its creation or a table closed and opened again (shared, or in a transaction), an existing
// table replaced, its indexes usable, the table exclusive to the cursor.
TEST_F(CursorTableTest, CreateAndOpenGivesTheTableOpenAsOpenWould) {
  struct Case {
    const char* what;
    bool temporary;
    bool transaction;
  };
  // The temporary cases cover a table kept open from its creation, the shared one a table closed
  // and opened again.
  for (const Case& c : {Case{"temporary", true, false}, Case{"shared", false, false},
                        Case{"temporary in a transaction", true, true}}) {
    Create(PeopleDefinition(), "N");
    TDataCursor& opened = OpenCursor("N");
    // The old row must be gone after CreateAndOpen; a record count of 1 below would mean the table
    // was not replaced.
    Append(opened, 7, "old");
    opened.Close();
    // The transaction has to be running before the table is created, so that creation and the
    // appends all happen inside it.
    if (c.transaction) db->Directory->StartTransaction();
    TDataCursor& cursor = NewCursor("N", true);
    cursor.SetTemporary(c.temporary);
    TTableDefinition def = PeopleDefinition();
    // One stop word of its own shows, by the count below, that the open cursor has the
    // definition's parameters.
    def.StopWords = std::vector<std::string>{"EL"};
    cursor.CreateAndOpen(def);
    ASSERT_TRUE(cursor.IsOpen()) << c.what;
    EXPECT_EQ(cursor.GetRecordCount(), 0) << c.what;
    EXPECT_EQ(cursor.FieldDescs().size(), 2u) << c.what;
    EXPECT_EQ(cursor.GetIndexCount(), 1) << c.what;
    EXPECT_EQ(cursor.GetStopWords().Count(), 1) << c.what;
    // The insertion order is c, b, a and the order by code is b, a, c. Reading "abc" is possible
    // only through the name index.
    for (const auto& [code, name] : {std::pair{3, "c"}, {1, "b"}, {2, "a"}}) {
      Append(cursor, code, name);
    }
    EXPECT_EQ(ErrorOf([&] { OpenCursor("N"); }), QUENTO_OSEACCES) << c.what;
    cursor.SetActiveIndex(1);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::string names;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) names += TextField(cursor, record.data(), 2);
    EXPECT_EQ(names, "abc") << c.what;
    if (c.transaction) db->Directory->Commit(true, false);
    // The table outlives this close in all three cases, the temporary ones included: the reader
    // below opens it and finds the three rows.
    cursor.Close(false);
    TDataCursor& reader = OpenCursor("N");
    EXPECT_EQ(reader.GetRecordCount(), 3) << c.what;
    EXPECT_EQ(reader.GetStopWords().Count(), 1) << c.what;
    const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
    EXPECT_TRUE(check.Problems.empty()) << c.what << indextest::Problems(check);
    // Closed before the delete, which fails while a cursor holds the table. Removing N lets the
    // next case create it afresh.
    reader.Close();
    NewCursor("N").DeleteTable();
  }
}

TEST_F(CursorTableTest, EmptyingKeepsTheTextIndexParameters) {
  TTableDefinition def = PeopleDefinition();
  def.StopWords = std::vector<std::string>{"EL", "LA", "LOS"};
  Create(def);
  TDataCursor& cursor = OpenCursor("T", true);
  for (int i = 1; i <= 50; ++i) Append(cursor, i, "n" + std::to_string(i));
  // The exclusive open must be in force before the table is emptied, and a second open shows that
  // it is.
  EXPECT_EQ(ErrorOf([&] { OpenCursor(); }), QUENTO_OSEACCES);
  cursor.EmptyTable();
  EXPECT_EQ(cursor.GetLastRecordNumber(), 0);
  EXPECT_EQ(cursor.GetLastAutoInc(), 0);
  // The exclusive cursor has to go before the shared reader can open the table and read what was
  // written to disk.
  cursor.Close();
  TDataCursor& reader = OpenCursor();
  EXPECT_EQ(reader.GetStopWords().Count(), 3);
  EXPECT_EQ(reader.GetStopWords().Strings(0), "EL");
  const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);

  // Opens beside `reader` since both are shared. Emptying is refused for lack of exclusive access,
  // even though the cursor is open.
  TDataCursor& shared = OpenCursor();
  EXPECT_EQ(ErrorOf([&] { shared.EmptyTable(); }), QUENTO_NEEDEXCLACCESS);
}

// The parameters of a table that never wrote any are the defaults; 800 stop words need several
// pages of the chain and come back exactly, and a shorter list written over them frees the
// pages it no longer needs.
TEST_F(CursorTableTest, StopWordsRoundTripThroughTheParametersPages) {
  TTableDefinition def = PeopleDefinition();
  Create(def);
  {
    TDataCursor& fresh = OpenCursor();
    TLanguageStringList defaults;
    TCharSet space;
    TCharSet include;
    GetDefaultTextIndexParams(defaults, space, include);
    EXPECT_EQ(fresh.GetStopWords().Count(), defaults.Count());
    EXPECT_EQ(fresh.GetSpaceChars(), space);
    EXPECT_EQ(fresh.GetIncludeChars(), include);
    fresh.Close();
  }
  TLanguageStringList words;
  // Set before the words are added, so the list is sorted and free of duplicates from the start.
  words.Duplicates = TDuplicates::dupIgnore;
  words.SetSorted(true);
  // 7919 shares no factor with 100000, so the 800 remainders are all different and dupIgnore drops
  // none. They come unsorted: i = 1 gives 7919, i = 13 gives 102947 % 100000 = 2947.
  for (int i = 0; i < 800; ++i) words.Add("palabra" + std::to_string(i * 7919 % 100000));
  TCharSet space = StringToCharSet(" ,;");
  TCharSet include = StringToCharSet("abcdefghijklmnopqrstuvwxyz0123456789");
  {
    TDataCursor& writer = OpenCursor("T", true);
    writer.SetTextIndexParams(&words, space, include);
    writer.Close();
  }
  // Counts the index file's pages less the first, page 0. The table has no rows and the word tree
  // has no root, so the count stands for the parameters chain.
  const auto paramsPages = [&] {
    TDataCursor& reader = OpenCursor();
    const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
    EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
    const std::uint32_t root = +reader.GetIndexDesc(kTextIndex).RootPage;
    reader.Close();
    EXPECT_EQ(root, 0u);  // the word tree stays empty
    return std::filesystem::file_size(folder / "T.IDX") / kIndexPageSize - 1;
  };
  const auto pagesWithWords = paramsPages();
  // A word takes a 4-byte length, 7 letters and up to 5 digits, about 12,700 bytes for all 800. A
  // page takes items up to offset 4084, so three pages is a cautious lower bound.
  EXPECT_GE(pagesWithWords, 3u);
  {
    TDataCursor& reader = OpenCursor();
    const TLanguageStringList& read = reader.GetStopWords();
    ASSERT_EQ(read.Count(), 800);
    for (int i = 0; i < 800; ++i) EXPECT_EQ(read.Strings(i), words.Strings(i));
    EXPECT_EQ(reader.GetSpaceChars(), space);
    EXPECT_EQ(reader.GetIncludeChars(), include);
    reader.Close();
  }
  {
    TDataCursor& writer = OpenCursor("T", true);
    // A null list stands for no stop words at all: the reader below gets a count of 0, not the
    // default list.
    writer.SetTextIndexParams(nullptr, space, include);
    writer.Close();
  }
  TDataCursor& reader = OpenCursor();
  EXPECT_EQ(reader.GetStopWords().Count(), 0);
  EXPECT_EQ(reader.GetIncludeChars(), include);
  const TIndexFileCheck check = indextest::CheckTableIndexFile(reader);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  // The chain's other pages went to the text index's free chain.
  EXPECT_NE(+reader.GetIndexDesc(kTextIndex).FreeChain, 0u);
}

// An item moves to the next page only when it would reach offset 4084: a length at 4079 stays,
// one at 4080 moves. Words of 4071 and 4072 characters put the next length at those offsets.
TEST_F(CursorTableTest, ParameterItemsCrossPagesAtTheirBoundary) {
  Create(PeopleDefinition());
  // With 4071 the next length starts at 4079 and ends at 4083, below the limit. With 4072 it would
  // run from 4080 to 4084 and so has to move. The second round writes over the chain of the first.
  for (const std::size_t length : {4071u, 4072u}) {
    TLanguageStringList words;
    words.Add(std::string(length, 'a'));
    words.Add("zeta");
    TDataCursor& writer = OpenCursor("T", true);
    writer.SetTextIndexParams(&words, GetDefaultSpaceChars(), GetDefaultIncludeChars());
    // The file is read directly next, so the writer must have closed it first.
    writer.Close();
    // Count (4), length (4), the word: the next length starts at 8 + length.
    const std::string file = test::ReadText(folder / "T.IDX");
    TDataCursor& reader = OpenCursor();
    const std::uint32_t first = +reader.GetIndexDesc(kTextIndex).ParamsPage;
    // The boundary offsets count from the end of the page header, not from the start of the page.
    const std::size_t body = first * kIndexPageSize + kPageHeaderSize;
    if (length == 4071) {
      std::int32_t next = 0;
      std::memcpy(&next, file.data() + body + 4079, 4);
      EXPECT_EQ(next, 4);
    } else {
      // Had the length 4 of "zeta" been put here, its low byte would show as a 4; zeros mean that
      // it moved on.
      EXPECT_EQ(file.substr(body + 4080, 3), std::string(3, '\0'));
    }
    ASSERT_EQ(reader.GetStopWords().Count(), 2);
    EXPECT_EQ(reader.GetStopWords().Strings(1), "zeta");
    reader.Close();
  }
}

TEST_F(CursorTableTest, EncryptedTablesNeedTheirPassword) {
  TTableDefinition def = PeopleDefinition();
  def.Encrypted = true;
  def.Password = "Secreto";
  def.Description = "Tabla cifrada";
  db->Session->AddPassword("Secreto");
  Create(def);
  {
    TDataCursor& cursor = OpenCursor();
    Append(cursor, 1, "uno");
    EXPECT_EQ(cursor.GetTablePassword(), "Secreto");
  }
  // Destroys the fixture's cursors, and with them the open table. References taken earlier are
  // dead from here on, which is why the cursor above lives in its own block.
  cursors.clear();
  // From here the session can open the table only with a password that a callback supplies.
  db->Session->RemoveAllPasswords();

  TDataCursor& closed = NewCursor();
  // The encrypted flag and the description can be read on a closed cursor with no password known.
  EXPECT_TRUE(closed.IsEncrypted());
  EXPECT_EQ(closed.GetDescription(), "Tabla cifrada");
  // Without a callback, and with one that gives up: 10498, the cursor closed.
  EXPECT_EQ(ErrorOf([&] { closed.Open(); }), QUENTO_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(closed.IsOpen());
  int asked = 0;
  closed.SetPasswordCallback([&](TDataCursor&) {
    ++asked;
    return false;
  });
  EXPECT_EQ(ErrorOf([&] { closed.Open(); }), QUENTO_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(asked, 1);
  // Deleting asks for the password as opening does, so the same callback is called a second time
  // and its refusal keeps the file.
  EXPECT_EQ(ErrorOf([&] { closed.DeleteTable(); }), QUENTO_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(test::OnDisk(folder / "T.DAT"));

  // A callback that gives a wrong password (passwords count case) is asked again; the right
  // one opens.
  asked = 0;
  // Returning true means "try again with what the session now has". The first call adds "secreto",
  // which does not match, and the second adds "Secreto".
  closed.SetPasswordCallback([&](TDataCursor&) {
    db->Session->AddPassword(++asked == 1 ? "secreto" : "Secreto");
    return true;
  });
  closed.Open();
  EXPECT_EQ(asked, 2);
  std::vector<std::uint8_t> record(closed.GetRecordSize());
  EXPECT_EQ(closed.GetNextRecord(record.data()), 0);
  EXPECT_EQ(TextField(closed, record.data(), 2), "uno");
  // The data file keeps neither password nor name in clear.
  EXPECT_EQ(test::ReadText(folder / "T.DAT").find("Secreto"), std::string::npos);

  // This cursor is never opened; a table that is not encrypted reports an empty password.
  TDataCursor& plain = NewCursor("P");
  Create(PeopleDefinition(), "P");
  EXPECT_EQ(plain.GetTablePassword(), "");
}

// Files that are not what they claim give engine errors at open, and the cursor stays closed.
TEST_F(CursorTableTest, CraftedFilesGiveEngineErrors) {
  Create(PeopleDefinition());
  {
    TDataCursor& cursor = OpenCursor();
    for (int i = 1; i <= 20; ++i) Append(cursor, i, "fila " + std::to_string(i));
  }
  // Closes the table before its bytes are read and later overwritten.
  cursors.clear();
  const std::string good = test::ReadText(folder / "T.DAT");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::uint16_t code;
  };
  // Each entry spoils one thing in a valid file of 20 rows. A file too short for its header is a
  // read error, while a header that can be read but disagrees with the fields or the records is a
  // corrupt one.
  const std::vector<Case> cases = {
      {"version byte", [](std::string& f) { f[8] = 4; }, QUENTO_OLDVERSION},
      {"truncated header", [](std::string& f) { f.resize(60); }, QUENTO_READERR},
      {"record size that is not the fields'", [](std::string& f) { f[21] = 7; },
       QUENTO_HEADERCORRUPT},
      {"a descriptor's type", [](std::string& f) { f[127 + 84] = 0; }, QUENTO_HEADERCORRUPT},
      {"truncated record", [](std::string& f) { f.resize(f.size() - 10); }, QUENTO_HEADERCORRUPT},
      {"free head past the records", [](std::string& f) { f[9] = 100; }, QUENTO_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.damage(bad);
    test::WriteText(folder / "T.DAT", bad);
    TDataCursor& cursor = NewCursor();
    EXPECT_EQ(ErrorOf([&] { cursor.Open(); }), c.code) << c.what;
    EXPECT_FALSE(cursor.IsOpen()) << c.what;
    // Lets go of the cursor before the next case writes T.DAT again.
    cursors.clear();
  }
  // A header of another version reads as zeros with its version byte kept.
  std::string old = good;
  old[8] = 4;
  test::WriteText(folder / "T.DAT", old);
  // Reading the header this way does not raise the old-version error that Open gives for the same
  // byte, so a caller can still find out the version.
  const TDataHeader header = NewCursor().GetDataHeader();
  EXPECT_EQ(header.Version, 4);
  EXPECT_EQ(+header.RecordSize, 0);
  EXPECT_EQ(+header.FieldCount, 0);
}

}  // namespace
}  // namespace engine
