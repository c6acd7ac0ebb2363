// The engine components end to end: session, database, table, BLOB stream, on real table files
// in a scratch folder.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/Scopes.h"
#include "engine/components/QUENTOBlobStream.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOSessionList.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/ExceptionHandling.h"
#include "tests/components/ComponentsTestSupport.h"

namespace engine {
namespace {

using platform::EDatabaseError;
using platform::FieldType;
using platform::Value;

class ComponentsTest : public DatabaseTest<TQUENTOTable> {
 protected:
  ComponentsTest() : DatabaseTest("Prueba") {}

  TQUENTOTable& NewTable(const std::string& name) {
    TQUENTOTable& t = NewComponent();
    t.SetTableName(name);
    return t;
  }

  // A table of Codigo (primary key) and Nombre, opened, with the given Codigos (Nombre "N").
  TQUENTOTable& CodedTable(const std::string& name, const std::vector<int>& codes) {
    TQUENTOTable& t = NewTable(name);
    t.GetFieldDefs().Add("Codigo", FieldType::Integer, 0, true);
    t.GetFieldDefs().Add("Nombre", FieldType::String, 30);
    t.IndexDefs().Add("PK", "Codigo", {.Primary = true, .Unique = true});
    t.CreateTable();
    t.GetFieldDefs().Clear();
    t.Open();
    for (const int code : codes) t.AppendRecord({code, "N"});
    return t;
  }

  // A second component on the table deletes the row of Codigo del, adds one of Codigo insert
  // and renames the row of Codigo rename to "otro" (0: not done), then closes.
  void WriteThroughAnother(const std::string& name, int del, int insert, int rename) {
    TQUENTOTable& writer = NewTable(name);
    writer.Open();
    if (del != 0) {
      ASSERT_TRUE(writer.Locate("Codigo", {del}));
      writer.Delete();
    }
    if (insert != 0) writer.AppendRecord({insert, "nuevo"});
    if (rename != 0) {
      ASSERT_TRUE(writer.Locate("Codigo", {rename}));
      writer.Edit();
      writer.FieldByName("Nombre").SetAsString("otro");
      writer.Post();
    }
    writer.Close();
  }

  // Clientes: Codigo (primary key), Nombre (case-insensitive index), Corto CHAR(5), Notas memo,
  // Foto BLOB.
  TQUENTOTable& Clientes() {
    TQUENTOTable& t = NewTable("Clientes");
    if (!t.Exists()) {
      auto& defs = t.GetFieldDefs();
      defs.Add("Codigo", FieldType::Integer, 0, true);
      defs.Add("Nombre", FieldType::String, 30);
      defs.Add("Corto", FieldType::String, 5);
      defs.Add("Notas", FieldType::Memo);
      defs.Add("Foto", FieldType::Blob);
      t.IndexDefs().Add("PorNombre", "Nombre", {.CaseInsensitive = true});
      t.IndexDefs().Add("PK", "Codigo", {.Primary = true, .Unique = true});
      t.CreateTable();
      t.GetFieldDefs().Clear();
    }
    return t;
  }

  void Fill(TQUENTOTable& t) {
    const std::vector<std::vector<Value>> rows = {
        {1, "Ana", "Bogotá"}, {2, "beto", "Ñuñoa"}, {3, "Carla", "Cali"}, {4, "Dario", "Lima"}};
    for (const auto& r : rows) t.AppendRecord(r);
  }
};

TEST_F(ComponentsTest, CreateTableListsItsPrimaryIndexFirst) {
  TQUENTOTable& t = Clientes();
  EXPECT_TRUE(t.Exists());
  t.UpdateIndexDefs();
  ASSERT_EQ(t.IndexDefs().Count(), 2);
  EXPECT_EQ(t.IndexDefs()[0].Fields, "Codigo");
  EXPECT_TRUE(t.IndexDefs()[0].Options.Primary);
  EXPECT_EQ(t.IndexDefs()[1].Name, "PorNombre");
  EXPECT_TRUE(t.IndexDefs()[1].Options.CaseInsensitive);
  t.Open();
  EXPECT_EQ(t.FieldCount(), 5);
  EXPECT_EQ(t.FieldByName("Notas").DataType(), FieldType::Memo);
  EXPECT_EQ(t.FieldByName("Foto").DataType(), FieldType::Blob);
  EXPECT_EQ(t.FieldByName("Corto").Size(), 5);
}

TEST_F(ComponentsTest, AppendEditPostCancelDelete) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  EXPECT_EQ(t.RecordCount(), 4);
  t.First();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 1);
  t.Edit();
  t.FieldByName("Nombre").SetAsString("Ana María");
  t.Post();
  t.Edit();
  t.FieldByName("Nombre").SetAsString("descartado");
  t.Cancel();
  EXPECT_EQ(t.FieldByName("Nombre").AsString(), "Ana María");
  t.Close();
  t.Open();
  EXPECT_EQ(t.FieldByName("Nombre").AsString(), "Ana María");
  t.Next();
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
  // A duplicate primary key is refused by the engine.
  const std::string text = ErrorText([&] { t.AppendRecord({1, "otra"}); });
  EXPECT_NE(text.find("QUENTO Engine Error # 9729"), std::string::npos) << text;
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 3);
}

// BLOBs written through one open dataset, by appends and by edits, far past the number of
// buffers a cursor may hold open at once: each post lets its buffers go, and every row reads
// back its own bytes.
TEST_F(ComponentsTest, ThousandsOfBlobsPostedThroughOneOpenDataset) {
  TQUENTOTable& t = Clientes();
  t.Open();
  const auto bytes = [](int n, char tag) {
    return std::string(50 + n % 700, tag) + std::to_string(n);
  };
  for (int n = 1; n <= 1000; ++n) {
    t.Append();
    t.FieldByName("Codigo").SetAsInteger(n);
    t.FieldByName("Foto").SetAsString(bytes(n, 'a'));
    t.Post();
  }
  t.First();
  for (int n = 1; n <= 300; ++n, t.Next()) {
    t.Edit();
    t.FieldByName("Foto").SetAsString(bytes(n, 'e'));
    t.Post();
  }
  t.Close();
  t.Open();
  int n = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    ++n;
    ASSERT_EQ(t.FieldByName("Foto").AsString(), bytes(n, n <= 300 ? 'e' : 'a')) << n;
  }
  EXPECT_EQ(n, 1000);
}

// Texts of every length up to a word and a half, plain or with one accented letter at each
// place (last before the terminator, first, in the middle): each reads back as written, in
// single reads and in the rows read ahead.
TEST_F(ComponentsTest, TextsReadBackWhateverTheirLengthAndWhereTheirAccentStands) {
  TQUENTOTable& t = Clientes();
  t.Open();
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 20; ++length) {
    texts.push_back(std::string(length, 'a'));
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'b');
      text.replace(at, 1, "\xC3\xB1");  // ñ: one byte stored
      texts.push_back(text);
    }
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    t.AppendRecord({static_cast<int>(i + 1), texts[i]});
  t.Close();
  t.Open();
  std::size_t i = 0;
  for (t.First(); !t.Eof(); t.Next(), ++i) {
    ASSERT_LT(i, texts.size());
    EXPECT_EQ(t.FieldByName("Nombre").AsString(), texts[i]) << i;
  }
  EXPECT_EQ(i, texts.size());
}

TEST_F(ComponentsTest, SpanishTextRoundTripsAndForeignCharactersAreRefused) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  t.AppendRecord({5, "¿Cuánto? 100 €", "Ñuñoa"});
  t.Close();
  t.Open();
  t.Last();
  EXPECT_EQ(t.FieldByName("Nombre").AsString(), "¿Cuánto? 100 €");
  EXPECT_EQ(t.FieldByName("Corto").AsString(), "Ñuñoa");  // five characters fill CHAR(5)
  t.First();
  EXPECT_EQ(t.FieldByName("Corto").AsString(), "Bogot");  // cut at five characters
  t.Edit();
  t.FieldByName("Notas").SetAsString("Año nuevo en Bogotá ¿sí? €");
  t.Post();
  EXPECT_EQ(t.FieldByName("Notas").AsString(), "Año nuevo en Bogotá ¿sí? €");
  t.Edit();
  for (const char* bad : {"北京", "Ωmega"}) {
    const std::string text = ErrorText([&] { t.FieldByName("Nombre").SetAsString(bad); });
    EXPECT_NE(text.find("Windows-1252"), std::string::npos) << text;
    EXPECT_NE(ErrorText([&] { t.FieldByName("Notas").SetAsString(bad); }).find("Windows-1252"),
              std::string::npos);
  }
  t.Cancel();
  EXPECT_EQ(t.FieldByName("Nombre").AsString(), "Ana");
}

// AsInteger, AsLargeInt and AsString read stored integers and texts from the row's bytes: every
// field of every row (NULLs, limits, Windows-1252 texts, an auto-increment value, a float and a
// date beside them) reads as its value converts, while browsing, editing, inserting and inside
// OnValidate, which reads the value being written.
TEST_F(ComponentsTest, TypedReadsOfStoredFieldsAgreeWithTheirValues) {
  TQUENTOTable& t = NewTable("Tipos");
  auto& defs = t.GetFieldDefs();
  defs.Add("Auto", FieldType::AutoInc);
  defs.Add("Chico", FieldType::Smallint);
  defs.Add("Entero", FieldType::Integer);
  defs.Add("Palabra", FieldType::Word);
  defs.Add("Grande", FieldType::Largeint);
  defs.Add("Texto", FieldType::String, 12);
  defs.Add("Real", FieldType::Float);
  defs.Add("Dia", FieldType::Date);
  t.CreateTable();
  t.GetFieldDefs().Clear();
  t.Open();
  const Value null;
  const std::vector<std::vector<Value>> rows = {
      {null, -32768, INT_MIN, 65535, -9'000'000'000'000'000'000LL, "Ñuñoa ¿sí? €", 2.5, null},
      {null, 32767, INT_MAX, 0, 9'000'000'000'000'000'000LL, "plain ascii", -1.5, null},
      {null, null, null, null, null, null, null, null},
      {null, 0, -1, 1, 0, "", 0.0, null}};
  for (const auto& r : rows) t.AppendRecord(r);
  const auto check = [&](const std::string& where) {
    for (int i = 0; i < t.FieldCount(); ++i) {
      platform::Field& f = t.Fields(i);
      const Value v = f.GetValue();
      SCOPED_TRACE(where + " " + f.FieldName() + " = " + v.ToString());
      if (f.DataType() != FieldType::Date) {
        EXPECT_EQ(f.AsString(), v.ToString());
      }
      if (f.DataType() == FieldType::Float || f.DataType() == FieldType::Date ||
          f.DataType() == FieldType::String)
        continue;
      EXPECT_EQ(f.AsLargeInt(), v.ToInt64());
      if (f.DataType() != FieldType::Largeint) {
        EXPECT_EQ(f.AsInteger(), v.ToInt64());
      }
    }
  };
  int row = 0;
  for (t.First(); !t.Eof(); t.Next()) check("row " + std::to_string(++row));
  EXPECT_EQ(row, 4);
  EXPECT_EQ(ErrorText([&] {
              t.First();
              t.FieldByName("Grande").AsInteger();
            }),
            "-9000000000000000000 no es un valor válido para el campo 'Grande'. Los valores "
            "permitidos van de -2147483648 a 2147483647.");
  std::vector<std::string> seen;
  t.FieldByName("Entero").OnValidate = [&](platform::Field& f) {
    seen.push_back(std::to_string(f.AsInteger()) + "/" + f.AsString());
  };
  t.FieldByName("Texto").OnValidate = [&](platform::Field& f) { seen.push_back(f.AsString()); };
  t.Edit();
  t.FieldByName("Entero").SetAsInteger(77);
  t.FieldByName("Texto").SetAsString("añadido");
  check("edit");
  EXPECT_EQ(t.FieldByName("Entero").AsInteger(), 77);
  EXPECT_EQ(t.FieldByName("Texto").AsString(), "añadido");
  t.Cancel();
  EXPECT_EQ(t.FieldByName("Entero").AsInteger(), INT_MIN);
  t.Append();
  check("insert");
  EXPECT_EQ(t.FieldByName("Texto").AsString(), "");
  t.Cancel();
  EXPECT_EQ(seen, (std::vector<std::string>{"77/77", "añadido"}));
}

TEST_F(ComponentsTest, LocateThroughIndexesAndWithoutOne) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  struct Case {
    std::string fields;
    Value value;
    platform::LocateOptions options;
    int code;  // 0: not found
  };
  const std::vector<Case> cases = {
      {"Codigo", 3, {}, 3},                              // the active primary index
      {"Nombre", "BETO", {.CaseInsensitive = true}, 2},  // the lookup cursor on PorNombre
      {"Nombre", "BETO", {}, 0},                         // case matters: no index, a scan
      {"Nombre", "car", {true, true}, 3},                // partial key through the index
      {"Corto", "Ñuñoa", {}, 2},                         // no index on Corto
      {"Corto", "Bog*", {.PartialKey = true}, 1},        // partial key by scan
      {"Corto", "Bog", {.PartialKey = true}, 1},         // the same without the "*"
      {"Corto", "Bog*", {}, 0},                          // "*" is a character otherwise
      {"Corto", "ñUÑOA", {.CaseInsensitive = true}, 2},  // case-insensitive scan
      {"Codigo", 99, {}, 0},
  };
  for (const Case& c : cases) {
    t.First();
    const bool found = t.Locate(c.fields, {c.value}, c.options);
    EXPECT_EQ(found, c.code != 0) << c.fields << " " << c.value.ToString();
    if (found) {
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.code) << c.value.ToString();
    }
  }
  EXPECT_EQ(t.Lookup("Nombre", {"dario"}, "Codigo").ToInt64(), 0);
  // Several key fields without a fitting index: every one must match.
  EXPECT_TRUE(t.Locate("Corto;Codigo", {"Lima", 4}));
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 4);
  EXPECT_FALSE(t.Locate("Corto;Codigo", {"Lima", 3}));
  // The dataset's own filter limits the scan.
  t.SetFilter("Codigo > 2");
  t.SetFiltered(true);
  EXPECT_FALSE(t.Locate("Corto", {"Bogotá"}));
  EXPECT_TRUE(t.Locate("Corto", {"Cali"}));
  t.SetFiltered(false);
  // With a range applied Locate searches the dataset's own rows only.
  t.SetRange({2}, {3});
  EXPECT_FALSE(t.Locate("Nombre", {"Ana"}, {.CaseInsensitive = true}));
  EXPECT_TRUE(t.Locate("Nombre", {"carla"}, {.CaseInsensitive = true}));
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
}

// A table opened afresh (the database closed and opened again) finds every row by a Locate
// without an index from the first call on. Its cursor's bitmaps come from the process's pool,
// which hands them back cleared but with the size they had: the first filter took such a size
// for a record set already built, and found nothing.
TEST_F(ComponentsTest, LocateWithoutAnIndexFindsRowsRightAfterAFreshOpen) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  // A filter of some size handed back to the pool.
  EXPECT_TRUE(t.Locate("Corto", {"Cali"}));
  t.Close();
  db->Close();
  db->Open();
  for (const char* corto : {"Lima", "Ñuñoa", "Cali"}) {
    TQUENTOTable& again = NewTable("Clientes");
    again.Open();
    EXPECT_TRUE(again.Locate("Corto", {corto})) << corto;
    EXPECT_EQ(again.FieldByName("Corto").AsString(), corto);
    again.Close();
  }
}

// A Locate without an index steps from before the first row to the first match in the active
// index's order, wherever the cursor stood; a value no row has leaves it found nothing.
TEST_F(ComponentsTest, LocateWithoutAnIndexFindsTheFirstMatchInTheActiveOrder) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  t.AppendRecord({5, "Abel", "Lima"});
  const struct {
    const char* index;
    int first;
    int next;
  } cases[] = {{"", 4, 5}, {"PorNombre", 5, 1}};
  for (const auto& c : cases) {
    t.SetIndexName(c.index);
    for (const bool fromLast : {false, true}) {
      if (fromLast) {
        t.Last();
      } else {
        t.First();
        t.Next();
      }
      ASSERT_TRUE(t.Locate("Corto", {"Lima"})) << c.index;
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.first) << c.index << " " << fromLast;
      EXPECT_FALSE(t.Locate("Corto", {"Quito"})) << c.index;
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.first) << c.index << " " << fromLast;
      // The rows go on from there in the index's order (read ahead from the second step on,
      // with keys of the index's size).
      t.Next();
      ASSERT_FALSE(t.Eof()) << c.index;
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.next) << c.index << " " << fromLast;
    }
  }
}

TEST_F(ComponentsTest, BlockReadsServeRowsAndLeaveTheCursorOnTheLastOne) {
  TQUENTOTable& t = Clientes();
  t.Open();
  for (int i = 1; i <= 10; ++i) t.AppendRecord({i, "N" + std::to_string(i)});
  struct Case {
    int blockSize;
    int steps;    // Next calls in block reads
    int current;  // the row reached
    bool eof;
  };
  const std::vector<Case> cases = {
      {3, 4, 5, false},   // stopped inside the second block
      {3, 2, 3, false},   // stopped at the end of a full block
      {4, 20, 10, true},  // read to the end: the last block is partly filled
      {INT_MAX, 9, 10, false},
  };
  for (const Case& c : cases) {
    t.First();
    t.SetBlockReadSize(c.blockSize);
    std::vector<int> seen = {t.FieldByName("Codigo").AsInteger()};
    for (int i = 0; i < c.steps && !t.Eof(); ++i) {
      t.Next();
      if (!t.Eof()) seen.push_back(t.FieldByName("Codigo").AsInteger());
    }
    EXPECT_EQ(t.Eof(), c.eof) << c.blockSize;
    t.SetBlockReadSize(0);
    ASSERT_EQ(static_cast<int>(seen.size()), c.current) << c.blockSize;
    for (int i = 0; i < c.current; ++i) EXPECT_EQ(seen[i], i + 1) << c.blockSize;
    EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.current) << c.blockSize;
    // Browsing goes on from the row reached, and the row can be edited.
    t.Prior();
    EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.current - 1) << c.blockSize;
    t.Next();
    t.Edit();
    t.FieldByName("Nombre").SetAsString("visto");
    t.Post();
    EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.current) << c.blockSize;
    t.Next();
    EXPECT_EQ(t.Eof(), c.current == 10) << c.blockSize;
    if (!t.Eof()) {
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), c.current + 1) << c.blockSize;
    }
  }
  EXPECT_EQ(t.Lookup("Codigo", {5}, "Nombre").ToString(), "visto");
}

TEST_F(ComponentsTest, ForwardReadsSeeRowsChangedAfterTheyWereReadAhead) {
  TQUENTOTable& reader = Clientes();
  reader.Open();
  for (int i = 1; i <= 600; ++i) reader.AppendRecord({i, "N" + std::to_string(i)});
  TQUENTOTable& writer = NewTable("Clientes");
  writer.Open();
  reader.First();
  for (int i = 0; i < 10; ++i) reader.Next();
  ASSERT_TRUE(writer.Locate("Codigo", {300}));
  writer.Edit();
  writer.FieldByName("Nombre").SetAsString("cambiado");
  writer.Post();
  ASSERT_TRUE(writer.Locate("Codigo", {400}));
  writer.Delete();
  int rows = 11;
  std::string at300;
  for (reader.Next(); !reader.Eof(); reader.Next(), ++rows)
    if (reader.FieldByName("Codigo").AsInteger() == 300)
      at300 = reader.FieldByName("Nombre").AsString();
  EXPECT_EQ(at300, "cambiado");
  EXPECT_EQ(rows, 599);
}

// Forward steps read rows ahead; a second table component writing between two steps is seen
// by the next step as if every step read its row alone, and whatever else the reader does
// next works on its active row.
TEST_F(ComponentsTest, ForwardStepsSeeWritesBetweenThemAndActOnTheActiveRow) {
  struct Case {
    const char* Name;
    int Delete;  // Codigo deleted through the writer once the reader stands on 200 (0: none)
    int Insert;  // Codigo added through the writer (0: none)
    int Rename;  // Codigo whose Nombre the writer changes to "otro" (0: none)
    int Then;    // the Codigo of the reader's next row
    int Count;   // the rows the reader reads from there to the end
  };
  const Case cases[] = {
      {"nothing written", 0, 0, 0, 210, 40},
      {"the reader's own row deleted", 200, 0, 0, 210, 40},
      {"the next row deleted", 210, 0, 0, 220, 39},
      {"a row deleted further on", 350, 0, 0, 210, 39},
      {"a row added right after", 0, 205, 0, 205, 41},
      {"the next row changed", 0, 0, 210, 210, 40},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "Pasos" + std::to_string(++table);
    std::vector<int> codes;
    for (int i = 1; i <= 60; ++i) codes.push_back(i * 10);
    TQUENTOTable& reader = CodedTable(name, codes);
    reader.First();
    while (reader.FieldByName("Codigo").AsInteger() != 200) reader.Next();
    WriteThroughAnother(name, c.Delete, c.Insert, c.Rename);
    if (HasFatalFailure()) return;
    reader.Next();
    ASSERT_FALSE(reader.Eof());
    EXPECT_EQ(reader.FieldByName("Codigo").AsInteger(), c.Then);
    if (c.Rename != 0) {
      EXPECT_EQ(reader.FieldByName("Nombre").AsString(), "otro");
    }
    int count = 0;
    for (; !reader.Eof(); reader.Next()) ++count;
    EXPECT_EQ(count, c.Count);
    reader.Close();
  }
}

// The step from the beginning reads the row after the first one with it; a write between the
// open and the next step is seen by that step as if it read its row alone, on a table of one
// row (where the open learnt it was at the end) as on longer ones.
TEST_F(ComponentsTest, TheStepAfterTheFirstRowSeesWritesMadeSinceTheOpen) {
  struct Case {
    const char* Name;
    int Rows;               // rows of the table before the open: Codigo 10, 20 ...
    int Delete;             // Codigo deleted through the writer (0: none)
    int Insert;             // Codigo added through the writer (0: none)
    int Rename;             // Codigo whose Nombre the writer changes to "otro" (0: none)
    std::vector<int> Then;  // the Codigos the reader's steps read after the first row
  };
  const Case cases[] = {
      {"one row, nothing written", 1, 0, 0, 0, {}},
      {"one row, a row added after it", 1, 0, 20, 0, {20}},
      {"one row, it is deleted", 1, 10, 0, 0, {}},
      {"two rows, nothing written", 2, 0, 0, 0, {20}},
      {"two rows, the second deleted", 2, 20, 0, 0, {}},
      {"two rows, the second changed", 2, 0, 0, 20, {20}},
      {"two rows, a row added between", 2, 0, 15, 0, {15, 20}},
      {"three rows, the first deleted", 3, 10, 0, 0, {20, 30}},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "Primeros" + std::to_string(++table);
    std::vector<int> codes;
    for (int i = 1; i <= c.Rows; ++i) codes.push_back(i * 10);
    TQUENTOTable& reader = CodedTable(name, codes);
    reader.Close();
    reader.Open();
    ASSERT_FALSE(reader.Eof());
    EXPECT_EQ(reader.FieldByName("Codigo").AsInteger(), 10);
    WriteThroughAnother(name, c.Delete, c.Insert, c.Rename);
    if (HasFatalFailure()) return;
    std::vector<int> then;
    for (reader.Next(); !reader.Eof(); reader.Next()) {
      then.push_back(reader.FieldByName("Codigo").AsInteger());
      if (then.back() == c.Rename) {
        EXPECT_EQ(reader.FieldByName("Nombre").AsString(), "otro");
      }
    }
    EXPECT_EQ(then, c.Then);
    reader.Close();
  }
}

TEST_F(ComponentsTest, AfterForwardStepsTheCursorStandsOnTheActiveRow) {
  TQUENTOTable& t = Clientes();
  t.Open();
  for (int i = 1; i <= 50; ++i) t.AppendRecord({i, "N" + std::to_string(i)});
  const auto cursorCode = [&] {
    // The engine cursor as others use it (the BLOB stream, the server's row reader).
    TDataCursor& cursor = *t.Handle();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    bool isNull = true;
    std::int32_t code = 0;
    cursor.GetField(1, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&code));
    return code;
  };
  t.First();
  for (int i = 0; i < 4; ++i) t.Next();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 5);
  EXPECT_EQ(cursorCode(), 5);
  // Stepping on after the cursor was used reads on from the active row.
  t.Next();
  t.Next();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 7);
  t.Prior();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 6);
  for (int i = 0; i < 10; ++i) t.Next();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 16);
  t.Delete();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 17);
  for (int i = 0; i < 5; ++i) t.Next();
  t.Edit();
  t.FieldByName("Nombre").SetAsString("editado");
  t.Post();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 22);
  t.Next();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 23);
  EXPECT_EQ(t.Lookup("Codigo", {22}, "Nombre").ToString(), "editado");
  EXPECT_FALSE(t.Locate("Codigo", {16}));
  int rows = 0;
  for (t.First(); !t.Eof(); t.Next()) ++rows;
  EXPECT_EQ(rows, 49);
  t.Last();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 50);
}

// The rows read ahead are held in buffers the first long run of steps sizes; a later run on a
// longer index key, or on a table with longer records, must not outgrow them.
TEST_F(ComponentsTest, ForwardReadsAfterAnIndexOrTableSwitchHoldTheirLongerKeysAndRecords) {
  TQUENTOTable& t = NewTable("Cortos");
  t.GetFieldDefs().Add("Codigo", FieldType::Integer, 0, true);
  t.IndexDefs().Add("PK", "Codigo", {.Primary = true, .Unique = true});
  t.CreateTable();
  t.GetFieldDefs().Clear();
  t.Open();
  for (int i = 1; i <= 300; ++i) t.AppendRecord({i});
  TQUENTOTable& c = Clientes();
  c.Open();
  for (int i = 1; i <= 300; ++i) c.AppendRecord({i, "N" + std::to_string(1000 + i)});
  c.Close();
  int rows = 0;
  for (t.First(); !t.Eof(); t.Next()) ++rows;
  EXPECT_EQ(rows, 300);
  // The same component on the longer records of Clientes, then on its text index.
  t.Close();
  t.SetTableName("Clientes");
  t.Open();
  long long sum = 0;
  for (t.First(); !t.Eof(); t.Next()) sum += t.FieldByName("Codigo").AsInteger();
  EXPECT_EQ(sum, 300 * 301 / 2);
  t.SetIndexName("PorNombre");
  std::vector<std::string> names;
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("Nombre").AsString());
  ASSERT_EQ(names.size(), 300u);
  EXPECT_EQ(names.front(), "N1001");
  EXPECT_EQ(names.back(), "N1300");
}

TEST_F(ComponentsTest, RangesFindKeyAndIndexSwitch) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  t.SetRange({2}, {3});
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 2);
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_TRUE(t.FindKey({4}));
  EXPECT_EQ(t.FieldByName("Nombre").AsString(), "Dario");
  EXPECT_FALSE(t.FindKey({42}));
  t.SetIndexName("PorNombre");
  t.First();
  std::vector<std::string> names;
  for (; !t.Eof(); t.Next()) names.push_back(t.FieldByName("Nombre").AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"Ana", "beto", "Carla", "Dario"}));
  EXPECT_TRUE(t.FindKey({"CARLA"}));
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
  t.SetIndexFieldNames("Codigo");
  t.Last();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 4);
  EXPECT_NE(ErrorText([&] { t.SetIndexFieldNames("Corto"); }), "(no error)");
}

TEST_F(ComponentsTest, FiltersAndAFailingFilterEvent) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  t.SetFilter("Codigo > 2");
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 2);
  t.SetFilter("");
  int reported = 0;
  auto previous = platform::SetExceptionHandler([&](std::exception_ptr) { ++reported; });
  t.SetOnFilterRecord([](platform::DataSet& ds, bool& accept) {
    if (ds.FieldByName("Codigo").AsInteger() % 2 == 0) throw std::runtime_error("fallo");
    accept = true;
  });
  EXPECT_EQ(t.RecordCount(), 2);  // the rows whose event failed are left out
  platform::SetExceptionHandler(previous);
  EXPECT_GE(reported, 1);
}

TEST_F(ComponentsTest, MasterDetail) {
  TQUENTOTable& clientes = Clientes();
  clientes.Open();
  Fill(clientes);
  TQUENTOTable& pedidos = NewTable("Pedidos");
  pedidos.GetFieldDefs().Add("Id", FieldType::AutoInc);
  pedidos.GetFieldDefs().Add("Cliente", FieldType::Integer);
  pedidos.GetFieldDefs().Add("Monto", FieldType::Currency);
  pedidos.IndexDefs().Add("", "Id", {.Primary = true, .Unique = true});
  pedidos.IndexDefs().Add("PorCliente", "Cliente");
  pedidos.CreateTable();
  pedidos.GetFieldDefs().Clear();
  pedidos.Open();
  for (int c : {1, 1, 2, 4, 4, 4})
    pedidos.AppendRecord({Value(), c, platform::Currency{c * 12345}});
  pedidos.Close();

  platform::DataSource source;
  source.SetDataSet(&clientes);
  pedidos.SetIndexFieldNames("Cliente");
  pedidos.SetMasterSource(&source);
  pedidos.SetMasterFields("Codigo");
  pedidos.Open();
  const std::vector<int> expected = {2, 1, 0, 3};
  clientes.First();
  for (int n : expected) {
    EXPECT_EQ(pedidos.RecordCount(), n) << clientes.FieldByName("Codigo").AsInteger();
    clientes.Next();
  }
  clientes.First();
  pedidos.Append();  // takes the master's key
  pedidos.FieldByName("Monto").SetAsFloat(1.5);
  pedidos.Post();
  EXPECT_EQ(pedidos.RecordCount(), 3);
  EXPECT_EQ(pedidos.FieldByName("Cliente").AsInteger(), 1);
  EXPECT_EQ(pedidos.FieldByName("Id").AsInteger(), 7);
}

// The link fields of a detail table: the master's MasterFields and the fields of the active
// index, whichever way it was chosen; the primary index when none was.
TEST_F(ComponentsTest, DetailLinkFieldsFollowTheActiveIndex) {
  TQUENTOTable& clientes = Clientes();
  clientes.Open();
  TQUENTOTable& pedidos = NewTable("Pedidos");
  pedidos.GetFieldDefs().Add("Id", FieldType::Integer, 0, true);
  pedidos.GetFieldDefs().Add("Cliente", FieldType::Integer);
  pedidos.GetFieldDefs().Add("Monto", FieldType::Currency);
  pedidos.IndexDefs().Add("", "Id", {.Primary = true, .Unique = true});
  pedidos.IndexDefs().Add("PorCliente", "Cliente");
  pedidos.IndexDefs().Add("PorClienteMonto", "Cliente;Monto");
  pedidos.CreateTable();
  pedidos.GetFieldDefs().Clear();
  platform::DataSource source;
  source.SetDataSet(&clientes);
  pedidos.SetMasterSource(&source);
  std::vector<platform::Field*> from, to;
  pedidos.Open();
  pedidos.GetDetailLinkFields(from, to);
  EXPECT_TRUE(from.empty() && to.empty());  // no MasterFields
  pedidos.Close();
  struct Case {
    std::string indexName, indexFields;
    std::vector<std::string> detail;
  };
  for (const Case& c : {Case{"PorClienteMonto", "", {"Cliente", "Monto"}},
                        Case{"", "cliente", {"Cliente"}}, Case{"", "", {"Id"}}}) {
    c.indexFields.empty() ? pedidos.SetIndexName(c.indexName)
                          : pedidos.SetIndexFieldNames(c.indexFields);
    pedidos.SetMasterFields("Codigo");
    pedidos.Open();
    pedidos.GetDetailLinkFields(from, to);
    ASSERT_EQ(from.size(), 1u) << c.indexName << c.indexFields;
    EXPECT_EQ(from[0], &clientes.FieldByName("Codigo"));
    std::vector<std::string> names;
    for (platform::Field* f : to) names.push_back(f->FieldName());
    EXPECT_EQ(names, c.detail) << c.indexName << c.indexFields;
    for (platform::Field* f : to) EXPECT_EQ(f->GetDataSet(), &pedidos);
    pedidos.Close();
  }
}

TEST_F(ComponentsTest, BlobStreamsWriteReadSeekAndTruncate) {
  TQUENTOTable& t = Clientes();
  t.Open();
  Fill(t);
  t.First();
  std::string image(70000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  t.Edit();
  {
    TQUENTOBlobStream s(t.FieldByName("Foto"), TBlobStreamMode::bmWrite);
    EXPECT_EQ(s.Write(image.data(), 40000), 40000u);
    EXPECT_EQ(s.Write(image.data() + 40000, 30000), 30000u);
  }
  t.Post();
  t.Close();
  t.Open();
  {
    TQUENTOBlobStream s(t.FieldByName("Foto"), TBlobStreamMode::bmRead);
    EXPECT_EQ(s.Size(), 70000);
    EXPECT_EQ(s.ReadAll(), image);
    EXPECT_EQ(s.Seek(-10, TSeekOrigin::soEnd), 69990);
    char tail[32];
    EXPECT_EQ(s.Read(tail, sizeof tail), 10u);
    EXPECT_EQ(s.Read(tail, sizeof tail), 0u);
  }
  EXPECT_EQ(t.FieldByName("Foto").AsString(), image);
  EXPECT_NE(ErrorText([&] { TQUENTOBlobStream(t.FieldByName("Foto"), TBlobStreamMode::bmWrite); }),
            "(no error)");
  t.Edit();
  {
    TQUENTOBlobStream s(t.FieldByName("Foto"), TBlobStreamMode::bmReadWrite);
    s.Seek(100, TSeekOrigin::soBeginning);
    s.Truncate();
  }
  t.Post();
  EXPECT_EQ(t.FieldByName("Foto").AsString(), image.substr(0, 100));
  t.Edit();
  t.FieldByName("Foto").Clear();
  t.Post();
  EXPECT_TRUE(t.FieldByName("Foto").IsNull());
}

TEST_F(ComponentsTest, TransactionCommittedAndRolledBack) {
  TQUENTOTable& t = Clientes();
  t.Open();
  EXPECT_EQ(ErrorText([&] { db->Commit(); }), "Database Prueba has no active transaction.");
  db->StartTransaction();
  EXPECT_EQ(ErrorText([&] { db->StartTransaction(); }),
            "Database Prueba already has an active transaction.");
  Fill(t);
  db->Commit(true);
  db->StartTransaction();
  t.AppendRecord({9, "temporal"});
  t.First();
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 4);
  db->Rollback();
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 4);
  t.First();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 1);
  EXPECT_FALSE(t.Locate("Codigo", {9}));
}

// Rows appended through the table in one transaction, in the order of an index whose keys
// arrive out of order: after each append the cursor stands on the row at its place in that
// order (its number counted from the index's key counts), a repeated primary key is refused
// with nothing of it left in either index, the rows stay after the commit, and a rolled-back
// batch leaves nothing behind.
TEST_F(ComponentsTest, AppendedRowsTakeTheirPlaceInTheActiveIndex) {
  TQUENTOTable& t = NewTable("Lecturas");
  t.GetFieldDefs().Add("Codigo", FieldType::Integer, 0, true);
  t.GetFieldDefs().Add("Clave", FieldType::Integer);
  t.GetFieldDefs().Add("Nombre", FieldType::String, 20);
  t.IndexDefs().Add("PK", "Codigo", {.Primary = true, .Unique = true});
  t.IndexDefs().Add("PorClave", "Clave");
  t.CreateTable();
  t.GetFieldDefs().Clear();
  t.SetIndexName("PorClave");
  t.Open();
  constexpr int kRows = 3000;
  constexpr int kKeys = 400;
  const auto keyOf = [](int codigo) { return (codigo * 7919) % kKeys; };
  // The model: rows per key value; an appended row follows the rows of its key appended before.
  std::vector<int> perKey(kKeys, 0);
  db->StartTransaction();
  for (int codigo = 1; codigo <= kRows; ++codigo) {
    const int key = keyOf(codigo);
    int before = perKey[static_cast<std::size_t>(key)];
    for (int k = 0; k < key; ++k) before += perKey[static_cast<std::size_t>(k)];
    t.AppendRecord({codigo, key, "fila " + std::to_string(codigo)});
    ++perKey[static_cast<std::size_t>(key)];
    ASSERT_EQ(t.Handle()->GetRecNo(), before + 1) << codigo;
    ASSERT_EQ(t.FieldByName("Codigo").AsInteger(), codigo);
    if (codigo % 97 == 0) {
      ASSERT_EQ(t.RecNo(), before + 1) << codigo;
    }
  }
  const std::string text = ErrorText([&] { t.AppendRecord({17, 0, "repetida"}); });
  EXPECT_NE(text.find("QUENTO Engine Error # 9729"), std::string::npos) << text;
  t.Cancel();
  db->Commit(true);
  const auto walk = [&t](const std::string& index) {
    t.SetIndexName(index);
    int rows = 0;
    long long last = -1;
    bool ordered = true;
    const std::string field = index == "PorClave" ? "Clave" : "Codigo";
    for (t.First(); !t.Eof(); t.Next()) {
      const long long value = t.FieldByName(field).AsInteger();
      ordered = ordered && value >= last;
      last = value;
      ++rows;
    }
    EXPECT_TRUE(ordered) << index;
    return rows;
  };
  EXPECT_EQ(walk("PorClave"), kRows);
  EXPECT_EQ(walk(""), kRows);
  EXPECT_EQ(t.RecordCount(), kRows);

  t.SetIndexName("PorClave");
  db->StartTransaction();
  for (int codigo = kRows + 1; codigo <= kRows + 500; ++codigo) {
    t.AppendRecord({codigo, keyOf(codigo), "descartada"});
  }
  EXPECT_EQ(t.RecordCount(), kRows + 500);
  db->Rollback();
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), kRows);
  EXPECT_EQ(walk("PorClave"), kRows);
  EXPECT_EQ(walk(""), kRows);
  EXPECT_FALSE(t.Locate("Codigo", {kRows + 1}));
  EXPECT_TRUE(t.Locate("Codigo", {kRows}));
}

TEST_F(ComponentsTest, CreateTableRefusesWhatTheEngineWouldCut) {
  struct Case {
    const char* what;
    std::function<void(TQUENTOTable&)> define;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"size", [](TQUENTOTable& t) { t.GetFieldDefs().Add("Largo", FieldType::String, 251); },
       "outside 1 to 250"},
      {"field name",
       [](TQUENTOTable& t) { t.GetFieldDefs().Add(std::string(31, 'c'), FieldType::Integer); },
       "longer than 30 characters"},
      {"index fields",
       [](TQUENTOTable& t) {
         std::string fields;
         for (int i = 0; i < 17; ++i) {
           t.GetFieldDefs().Add("F" + std::to_string(i), FieldType::Smallint);
           fields += (i ? ";F" : "F") + std::to_string(i);
         }
         t.IndexDefs().Add("Ancho", fields);
       },
       "more than 16 fields"},
      {"character", [](TQUENTOTable& t) { t.GetFieldDefs().Add("Ωmega", FieldType::Integer); },
       "Windows-1252"},
  };
  for (const Case& c : cases) {
    TQUENTOTable& t = NewTable(std::string("Mala_") + c.what[0]);
    c.define(t);
    const std::string text = ErrorText([&] { t.CreateTable(); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    EXPECT_FALSE(t.Exists()) << c.what;
  }
}

TEST_F(ComponentsTest, MissingTableAndDeleteTable) {
  TQUENTOTable& t = NewTable("NoEsta");
  EXPECT_FALSE(t.Exists());
  const std::string text = ErrorText([&] { t.Open(); });
  EXPECT_EQ(text.rfind("QUENTO Engine Error # ", 0), 0u) << text;
  EXPECT_NE(text.find("NoEsta"), std::string::npos) << text;
  TQUENTOTable& c = Clientes();
  c.DeleteTable();
  EXPECT_FALSE(c.Exists());
  EXPECT_EQ(ErrorText([&] { NewTable("").Open(); }), "Missing table name.");
}

TEST_F(ComponentsTest, DescriptionAndLastUpdateComeFromTheHeaderOpenOrClosed) {
  TQUENTOQuery create;
  create.SetDatabaseName("Prueba");
  create.SetSQL(
      "CREATE TABLE Resumen (Codigo INTEGER, PRIMARY KEY (Codigo) DESCRIPTION 'Año 2024')");
  create.ExecSQL();
  TQUENTOTable& t = NewTable("Resumen");
  EXPECT_EQ(t.GetTableDescription(), "Año 2024");
  const platform::DateTime created = t.GetLastUpdated();
  EXPECT_GT(created.Day(), platform::DateTime::FromDate(2024, 1, 1).Day());
  t.Open();
  t.AppendRecord({1});
  EXPECT_EQ(t.GetTableDescription(), "Año 2024");
  EXPECT_GE(t.GetLastUpdated(), created);
  t.Close();
  EXPECT_EQ(Clientes().GetTableDescription(), "");
  const std::string text = ErrorText([&] { NewTable("NoEsta").GetTableDescription(); });
  EXPECT_EQ(text.rfind("QUENTO Engine Error # ", 0), 0u) << text;
}

TEST_F(ComponentsTest, SessionsDatabasesAndPasswords) {
  EXPECT_EQ(Sessions().FindSession("")->SessionName(), "Default");
  TQUENTOSession s;
  s.SetSessionName("Trabajo");
  EXPECT_EQ(Sessions().FindSession("TRABAJO"), &s);
  TQUENTOSession other;
  EXPECT_EQ(ErrorText([&] { other.SetSessionName("trabajo"); }),
            "Session name trabajo already exists.");
  EXPECT_EQ(ErrorText([&] { Sessions().GetSession("Nadie"); }), "Session name Nadie is not valid.");
  s.SetProgressSteps(150);
  EXPECT_EQ(s.ProgressSteps(), 20);
  s.SetActive(true);
  EXPECT_TRUE(Sessions().DefaultSession().Active());
  EXPECT_EQ(ErrorText([&] { s.SetSessionName("Otro"); }),
            "Cannot perform this operation on an active session.");

  // The password question: OnPassword first, else the installed dialog.
  int dialogs = 0;
  SetPasswordDialogHook([&](TQUENTOSession& session) {
    ++dialogs;
    session.AddPassword("clave");
    return true;
  });
  EXPECT_TRUE(s.PasswordCallback());
  EXPECT_EQ(dialogs, 1);
  s.OnPassword = [](TQUENTOSession&, bool& go) { go = false; };
  EXPECT_FALSE(s.PasswordCallback());
  EXPECT_EQ(dialogs, 1);
  SetPasswordDialogHook({});

  TQUENTODatabase d1(&s), d2(&s);
  d1.SetDatabaseName("Sec");
  EXPECT_EQ(ErrorText([&] { d2.SetDatabaseName("SEC"); }), "Database name SEC already exists.");
  EXPECT_EQ(ErrorText([&] { d2.SetDatabaseName("C:/Datos"); }),
            "Database name C:\\Datos is not valid.");
  d1.SetDirectory(folder.Path());
  d1.Open();
  EXPECT_EQ(ErrorText([&] { d1.SetDirectory("/otra"); }),
            "Cannot perform this operation on an open database.");
  // A table naming a folder directly gets a temporary database, kept while connections are kept.
  TQUENTOTable& t = Clientes();
  TQUENTOTable direct;
  direct.SetSessionName("Trabajo");
  direct.SetTableName(folder.Path() + "Clientes");
  EXPECT_EQ(direct.TableName(), "Clientes");
  direct.Open();
  ASSERT_NE(direct.Database(), nullptr);
  EXPECT_TRUE(direct.Database()->Temporary());
  direct.Close();
  EXPECT_EQ(s.GetTableNames(folder.Path()), std::vector<std::string>{"Clientes"});
  (void)t;
}

// Sessions whose databases fail to close (every change of the disk failing from then on) are
// stopped all the same, with the engine when the default session stops, and the first failure
// is the one raised: by the session list's close, and by the default session's stop, which stops
// every other session first.
TEST_F(ComponentsTest, EverySessionEndsWhenTheirClosesFail) {
  const struct {
    const char* what;
    const char* prefix;
    std::function<void()> stop;
    const char* first;  // the table whose close fails first
  } cases[] = {
      {"the session list closes", "Lista", [] { Sessions().CloseAll(); }, "Lista2"},
      {"the default session stops", "Defecto", [] { Sessions().DefaultSession().SetActive(false); },
       "Defecto0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<TQUENTOSession>> sessions;
    std::vector<std::unique_ptr<TQUENTODatabase>> databases;
    std::vector<std::unique_ptr<TQUENTOTable>> tables;
    for (int n = 0; n < 3; ++n) {
      const std::string name = c.prefix + std::to_string(n);
      sessions.push_back(std::make_unique<TQUENTOSession>());
      sessions.back()->SetSessionName(name);
      databases.push_back(std::make_unique<TQUENTODatabase>(sessions.back().get()));
      databases.back()->SetDatabaseName(name);
      databases.back()->SetDirectory(folder.Path());
      databases.back()->Open();
      tables.push_back(std::make_unique<TQUENTOTable>());
      TQUENTOTable& t = *tables.back();
      t.SetSessionName(name);
      t.SetDatabaseName(name);
      t.SetTableName(name);
      t.GetFieldDefs().Add("Codigo", FieldType::Integer, 0, true);
      t.CreateTable();
      t.SetExclusive(true);
      t.Open();
      for (int i = 0; i < 50; ++i) t.AppendRecord({i});
    }
    OSInjectFault(OSFaultPoint::Change, EIO, -1);
    const std::string error = ErrorText(c.stop);
    OSClearFaults();
    EXPECT_EQ(error, std::string("QUENTO Engine Error # 9218 Error writing to the table '") +
                         c.first + "'");
    for (const auto& session : sessions) EXPECT_FALSE(session->Active()) << session->SessionName();
    EXPECT_FALSE(Sessions().DefaultSession().Active());
    tables.clear();
    databases.clear();
    sessions.clear();
    Sessions().DefaultSession().SetActive(true);
  }
}

// A session component's scratch files never go to the current directory: with PrivateDir empty
// (as it starts, or emptied while it runs) they go to the folder its engine session made for
// itself alone, else to the folder named. A temporary index, whose pages take a scratch file
// (as the unique check of CREATE UNIQUE INDEX does), shows where they go while it exists.
TEST_F(ComponentsTest, ScratchFilesGoToThePrivateFolderNeverTheCurrentOne) {
  CodedTable("Temporal", {1, 2, 3});
  const test::ScratchFolder here;
  const test::ScratchFolder named;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  TOnExit back([&] { std::filesystem::current_path(saved); });
  TQUENTOSession s;
  s.SetSessionName("Temporales");
  s.SetActive(true);
  TQUENTODatabase d(&s);
  d.SetDatabaseName("Temporales");
  d.SetDirectory(folder.Path());
  d.Open();
  const std::string own = s.EngineSession()->GetPrivateDir();
  EXPECT_NE(own, s.EngineSession()->WorkingDir());
  const auto scratchFiles = [](const std::string& dir) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      count += entry.path().extension() == ".IDX";
    }
    return count;
  };
  const struct {
    const char* what;
    std::function<void()> set;
    std::string dir;
  } cases[] = {
      {"never set", [] {}, own},
      {"a folder named", [&] { s.SetPrivateDir(named.Path()); }, named.Path()},
      {"emptied while the session runs", [&] { s.SetPrivateDir(""); }, own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(s.EngineSession()->GetPrivateDir(), c.dir);
    TDataCursor cursor(*d.Handle());
    cursor.SetTableName("Temporal");
    cursor.Open();
    TIndexDesc desc;
    std::memset(&desc, 0, sizeof desc);
    SetShortString(desc.Name, "Scratch");
    desc.FieldNumbers[0] = 1;
    desc.Temporary = 1;
    cursor.AddIndex(desc);
    EXPECT_EQ(scratchFiles(c.dir), 1);
    EXPECT_TRUE(std::filesystem::is_empty(here.Path()));
    cursor.Close();
    EXPECT_EQ(scratchFiles(c.dir), 0);
  }
}

// Four threads, each with its own session and database on one folder, append and read one
// table at once; every row arrives once and every read sees whole rows.
TEST_F(ComponentsTest, FourSessionsHammerOneDatabase) {
  Clientes();
  kept.clear();
  constexpr int kThreads = 4, kRows = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      try {
        TQUENTOSession session;
        session.SetSessionName("Hilo" + std::to_string(n));
        session.SetLockWaitTime(5);
        session.SetLockRetryCount(200);
        TQUENTODatabase database(&session);
        database.SetDatabaseName("Comun");
        database.SetDirectory(folder.Path());
        TQUENTOTable t;
        t.SetSessionName(session.SessionName());
        t.SetDatabaseName("Comun");
        t.SetTableName("Clientes");
        t.Open();
        for (int i = 0; i < kRows; ++i) {
          const int code = n * 1000 + i;
          t.AppendRecord({code, "Ñandú " + std::to_string(code), "Añá"});
          if (i % 25 == 0) {
            t.First();
            while (!t.Eof()) {
              if (t.FieldByName("Nombre").AsString() !=
                  "Ñandú " + std::to_string(t.FieldByName("Codigo").AsInteger()))
                ++failures;
              t.Next();
            }
          }
        }
        t.Close();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  TQUENTOTable& t = Clientes();
  t.Open();
  EXPECT_EQ(t.RecordCount(), kThreads * kRows);
  int count = 0;
  for (t.First(); !t.Eof(); t.Next()) ++count;
  EXPECT_EQ(count, kThreads * kRows);
}

}  // namespace
}  // namespace engine
