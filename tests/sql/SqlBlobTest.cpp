// BLOB and memo columns in SQL statements: values of every size written by INSERT from
// parameters and constants and read back by SELECT (canned, live and INTO results), UPDATE from
// constants, NULL and other BLOB columns (a later SET item sees an earlier one), INSERT ...
// SELECT copying BLOBs, memo columns in WHERE, TEXTSEARCH and TEXTOCCURS, and DELETE and UPDATE
// giving the old chains back to the free chain.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/DataQuery.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/DataTable.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::uint32_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return bytes;
}

// A BLOB parameter: its length and a pointer to Data, which must outlive the execution.
Param PBlob(const Bytes& data) {
  Param p{fldBlob, Bytes(12, 0)};
  const auto length = static_cast<std::uint32_t>(data.size());
  const std::uint8_t* pointer = data.data();
  std::memcpy(p.Bytes.data(), &length, 4);
  std::memcpy(p.Bytes.data() + 4, &pointer, sizeof pointer);
  return p;
}

Column Blob(std::string name) {
  return {std::move(name), fldBlob, 0, fldstBinary};
}
Column Memo(std::string name) {
  return {std::move(name), fldBlob, 0, fldstMemo};
}

// The BLOB of field FieldNo (cursor's list) of Record, read through an open buffer.
struct BlobRead {
  bool Null = true;
  Bytes Data;
};
BlobRead ReadBlob(TDataCursor& cursor, std::uint8_t* record, std::uint16_t fieldNo) {
  BlobRead read;
  std::uint8_t value[16] = {};
  bool isNull = false;
  cursor.GetField(fieldNo, record, isNull, value);
  if (isNull) return read;
  read.Null = false;
  std::uint32_t size = 0;
  EXPECT_EQ(cursor.OpenBlob(fieldNo, record, size, false, false, 1), 0);
  read.Data.resize(size);
  std::uint32_t got = 0;
  if (size != 0) {
    EXPECT_EQ(cursor.GetBlob(fieldNo, record, false, got, size, read.Data.data(), 0), 0);
  }
  EXPECT_EQ(cursor.FreeBlob(fieldNo, record, false), 0);
  return read;
}

// Every row of a cursor: its visible fields as text, BLOBs as their text (binary ones as
// "<n bytes>").
Rows BlobRowsOf(TDataCursor& cursor) {
  Rows rows;
  Bytes record(cursor.GetRecordSize() + 512);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string row;
    bool first = true;
    for (const TFieldDesc& desc : cursor.FieldDescs()) {
      if (desc.Hidden != 0) continue;
      std::string text;
      if (desc.FieldType == fldBlob) {
        const BlobRead blob = ReadBlob(cursor, record.data(), desc.FieldNo);
        text = blob.Null                   ? "NULL"
               : desc.SubType == fldstMemo ? std::string(blob.Data.begin(), blob.Data.end())
                                           : "<" + std::to_string(blob.Data.size()) + " bytes>";
      } else {
        text = FieldText(cursor, desc, record.data());
      }
      row += (first ? "" : "|") + text;
      first = false;
    }
    rows.push_back(row);
  }
  return rows;
}

// Doc: Codigo INTEGER (primary key), Nota MEMO, Datos BLOB, Copia MEMO.
class SqlBlobTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("Doc", {Int("Codigo"), Memo("Nota"), Blob("Datos"), Memo("Copia")}, {1});
  }
  Rows Rows_(const std::string& sql, const std::vector<Param>& params = {}, bool live = false) {
    TDataCursor* cursor = Run(sql, params, live);
    EXPECT_NE(cursor, nullptr) << sql;
    return cursor == nullptr ? Rows{} : BlobRowsOf(*cursor);
  }
  // The BLOB Datos of row Codigo as SELECT returns it (canned or live).
  BlobRead SelectDatos(std::int32_t codigo, bool live) {
    TDataCursor* cursor = Run("SELECT Datos FROM Doc WHERE Codigo = ?", {P(codigo)}, live);
    EXPECT_NE(cursor, nullptr);
    Bytes record(cursor->GetRecordSize() + 512);
    cursor->SetToBegin();
    EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);
    return ReadBlob(*cursor, record.data(), 1);
  }
  TBlobFile& DocBlobs(TDataCursor& cursor) { return cursor.Table()->BlobFile(); }
};

TEST_F(SqlBlobTest, BlobsOfEverySizeRoundTripThroughParameters) {
  // 494 bytes fill one 512-byte block, 495 need two; 1 MB spans many.
  const std::vector<std::uint32_t> sizes = {0, 1, 494, 495, 988, 989, 1 << 20};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Bytes data = Pattern(sizes[i], static_cast<std::uint32_t>(i));
    Run("INSERT INTO Doc (Codigo, Datos) VALUES (?, ?)",
        {P(static_cast<std::int32_t>(i)), PBlob(data)});
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    for (const bool live : {false, true}) {
      const BlobRead read = SelectDatos(static_cast<std::int32_t>(i), live);
      EXPECT_EQ(read.Null, sizes[i] == 0) << sizes[i] << (live ? " live" : " canned");
      EXPECT_EQ(read.Data, Pattern(sizes[i], static_cast<std::uint32_t>(i)))
          << sizes[i] << (live ? " live" : " canned");
    }
  }
  // The live result is the table's own cursor; the canned one a table of its own.
  TDataCursor* live = Run("SELECT Datos FROM Doc", {}, true);
  EXPECT_TRUE(statement->ResultIsLive);
  EXPECT_EQ(BlobRowsOf(*live).size(), sizes.size());
}

TEST_F(SqlBlobTest, OneStatementRebindsMarkersOfShrinkingAndGrowingValues) {
  // A marker keeps its buffer from one execution to the next: a shorter value after a longer
  // one, a text after a BLOB and a number after a text must each read as themselves alone.
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("INSERT INTO Doc (Codigo, Nota, Datos) VALUES (?, ?, ?)");
  const auto run = [&](std::int32_t codigo, const std::string& nota, const Bytes& datos) {
    // The memo goes as a BLOB marker of memo subtype, the way the components send long texts.
    const Bytes notaBytes(nota.begin(), nota.end());
    std::vector<Param> params = {P(codigo), PBlob(notaBytes), PBlob(datos)};
    params[1].SubType = fldstMemo;
    ExecuteWithParams(*statement, params);
  };
  const std::vector<std::uint32_t> sizes = {700, 3, 257, 256, 255, 0, 495, 494, 1, 989, 12};
  const auto text = [](std::uint32_t size, std::uint32_t seed) {
    std::string chars(size, ' ');
    for (std::uint32_t i = 0; i < size; ++i) chars[i] = static_cast<char>('a' + (i + seed) % 26);
    return chars;
  };
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    run(static_cast<std::int32_t>(i), text(sizes[i], i), Pattern(sizes[i], i));
  }
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    for (const bool live : {false, true}) {
      EXPECT_EQ(SelectDatos(static_cast<std::int32_t>(i), live).Data, Pattern(sizes[i], i))
          << sizes[i] << (live ? " live" : " canned");
    }
    const Rows nota =
        Rows_("SELECT Nota FROM Doc WHERE Codigo = ?", {P(static_cast<std::int32_t>(i))});
    EXPECT_EQ(nota, Rows{sizes[i] == 0 ? "NULL" : text(sizes[i], i)}) << sizes[i];
  }
  // A text marker given a long text, then shorter ones.
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT Codigo FROM Doc WHERE Codigo = ? OR Nota = ?");
  EXPECT_EQ(RowsOf(*Execute({P(std::int32_t{-1}), P(text(200, 0))})), Rows{});
  EXPECT_EQ(RowsOf(*Execute({P(std::int32_t{-1}), P(text(3, 1))})), Rows{"1"});
  EXPECT_EQ(RowsOf(*Execute({P(std::int32_t{4}), P(text(255, 4))})), Rows{"4"});
}

TEST_F(SqlBlobTest, MemoConstantsExpressionsAndConditions) {
  Run("INSERT INTO Doc (Codigo, Nota) VALUES (1, 'The cat and the hat')");
  Run("INSERT INTO Doc (Codigo, Nota) VALUES (2, 'A dog')");
  Run("INSERT INTO Doc (Codigo, Nota) VALUES (3, NULL)");
  Run("INSERT INTO Doc (Codigo, Nota) VALUES (?, ?)", {P(4), P(std::string("Cat food"))});
  EXPECT_EQ(Rows_("SELECT Codigo, Nota FROM Doc"),
            (Rows{"1|The cat and the hat", "2|A dog", "3|NULL", "4|Cat food"}));
  // A calculated memo column makes a memo result column; it is never live.
  EXPECT_EQ(
      Rows_("SELECT Nota || '!', LENGTH(Nota), UPPER(Nota) FROM Doc WHERE Codigo < 3", {}, true),
      (Rows{"The cat and the hat!|19|THE CAT AND THE HAT", "A dog!|5|A DOG"}));
  EXPECT_FALSE(statement->ResultIsLive);
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"Nota = 'A dog'", {"2"}},
      {"Nota <> 'A dog'", {"1", "3", "4"}},
      {"Nota LIKE '%cat%'", {"1"}},
      {"UPPER(Nota) LIKE '%CAT%'", {"1", "4"}},
      {"Nota IS NULL", {"3"}},
      {"Nota > 'B'", {"1", "4"}},
      {"TEXTSEARCH('cat' IN Nota)", {"1", "4"}},
      {"TEXTSEARCH('ca* hat' IN Nota)", {"1"}},
      {"NOT TEXTSEARCH('cat' IN Nota)", {"2", "3"}},
      {"TEXTOCCURS('cat hat' IN Nota) = 2", {"1"}},
  };
  for (const auto& [where, codes] : cases) {
    for (const bool live : {false, true}) {
      TDataCursor* cursor = Run("SELECT Codigo FROM Doc WHERE " + where, {}, live);
      EXPECT_EQ(RowsOf(*cursor), codes) << where << (live ? " live" : " canned");
    }
  }
  // The SQL executor's own evaluation (a calculated column) reads memos and searches them too.
  EXPECT_EQ(
      Rows_("SELECT Codigo, TEXTSEARCH('cat' IN Nota), TEXTOCCURS('cat hat' IN Nota) FROM Doc"),
      (Rows{"1|TRUE|2", "2|FALSE|0", "3|FALSE|0", "4|TRUE|1"}));
}

TEST_F(SqlBlobTest, UpdateFromConstantsNullAndOtherBlobColumns) {
  const Bytes big = Pattern(3000, 7);
  Run("INSERT INTO Doc VALUES (1, 'uno', ?, NULL)", {PBlob(big)});
  Run("INSERT INTO Doc VALUES (2, 'dos', NULL, 'vieja')");
  // SET items apply in order on the same record: Copia sees the Nota just written.
  Run("UPDATE Doc SET Nota = Nota || ' mas', Copia = Nota WHERE Codigo = 1");
  EXPECT_EQ(statement->RowsAffected, 1);
  EXPECT_EQ(Rows_("SELECT Codigo, Nota, Datos, Copia FROM Doc"),
            (Rows{"1|uno mas|<3000 bytes>|uno mas", "2|dos|NULL|vieja"}));
  EXPECT_EQ(SelectDatos(1, false).Data, big);
  // Swapping two memos: the second item reads the first one's new value.
  Run("UPDATE Doc SET Copia = Nota, Nota = Copia WHERE Codigo = 2");
  EXPECT_EQ(Rows_("SELECT Nota, Copia FROM Doc WHERE Codigo = 2"), (Rows{"dos|dos"}));
  // NULL and the empty text empty the BLOB; its blocks go back to the free chain.
  Run("UPDATE Doc SET Datos = NULL, Nota = '' WHERE Codigo = 1");
  EXPECT_EQ(Rows_("SELECT Codigo, Nota, Datos FROM Doc"), (Rows{"1|NULL|NULL", "2|dos|NULL"}));
  TDataCursor reader(*directory);
  reader.SetTableName("Doc");
  reader.Open();
  EXPECT_NE(DocBlobs(reader).GetFreeChainHead(), 0u);
}

TEST_F(SqlBlobTest, CountOfAMemoOrBlobColumnCountsTheValuesPresent) {
  Run("INSERT INTO Doc VALUES (1, 'uno', ?, NULL)", {PBlob(Pattern(3000, 1))});
  Run("INSERT INTO Doc VALUES (2, 'dos', NULL, 'vieja')");
  Run("INSERT INTO Doc VALUES (3, NULL, ?, NULL)", {PBlob(Pattern(10, 2))});
  // COUNT of a BLOB column counts the rows where it holds a value; nothing of it is stored.
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"SELECT COUNT(Nota), COUNT(Datos), COUNT(Copia), COUNT(*) FROM Doc", {"2|2|1|3"}},
      {"SELECT COUNT(UPPER(Nota)) FROM Doc", {"2"}},
      {"SELECT Codigo, COUNT(Datos) FROM Doc GROUP BY Codigo", {"1|1", "2|0", "3|1"}},
      {"SELECT Codigo, COUNT(Nota) FROM Doc GROUP BY Codigo HAVING COUNT(Nota) > 0",
       {"1|1", "2|1"}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(Rows_(sql), rows) << sql;
}

TEST_F(SqlBlobTest, InsertSelectAndIntoCopyTheBlobs) {
  const Bytes big = Pattern(1 << 20, 3);
  Run("INSERT INTO Doc VALUES (1, 'uno', ?, NULL)", {PBlob(big)});
  Run("INSERT INTO Doc VALUES (2, NULL, NULL, 'dos')");
  CreateTable("Otra", {Int("Codigo"), Memo("Nota"), Blob("Datos"), Memo("Copia")}, {1});
  Run("INSERT INTO Otra SELECT Codigo + 10, Nota || Copia, Datos, Copia FROM Doc");
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Rows_("SELECT * FROM Otra"), (Rows{"11|uno|<1048576 bytes>|NULL", "12|dos|NULL|dos"}));
  Run("SELECT Codigo, Datos, Nota INTO Salida FROM Otra");
  statement.reset();
  TDataCursor out(*directory);
  out.SetTableName("Salida");
  out.Open();
  EXPECT_EQ(BlobRowsOf(out), (Rows{"11|<1048576 bytes>|uno", "12|NULL|dos"}));
  Bytes record(out.GetRecordSize() + 512);
  out.SetToBegin();
  ASSERT_EQ(out.GetNextRecord(record.data()), 0);
  EXPECT_EQ(ReadBlob(out, record.data(), 2).Data, big);
}

TEST_F(SqlBlobTest, ManyRowsNeverExhaustTheOpenBuffers) {
  // 128 buffers at most may be open in a cursor: every statement frees its own.
  const Bytes data = Pattern(600, 1);
  for (std::int32_t i = 1; i <= 150; ++i) {
    Run("INSERT INTO Doc VALUES (?, 'nota', ?, NULL)", {P(i), PBlob(data)});
  }
  Run("UPDATE Doc SET Copia = Nota || ' copia', Datos = Datos");
  EXPECT_EQ(statement->RowsAffected, 150);
  EXPECT_EQ(Rows_("SELECT Codigo, Datos, Copia FROM Doc WHERE Codigo = 150"),
            (Rows{"150|<600 bytes>|nota copia"}));
  EXPECT_EQ(Rows_("SELECT Codigo, Nota || Copia FROM Doc WHERE Codigo > 148"),
            (Rows{"149|notanota copia", "150|notanota copia"}));
  EXPECT_EQ(SelectDatos(77, false).Data, data);

  // A canned result writes each row's BLOBs to its own BLOB file as the row is appended, and the
  // buffers go: a result of more rows with BLOBs than a cursor may hold open, and one prepared
  // statement run that many times, each run reading its row's BLOB.
  TDataCursor* all = Run("SELECT Codigo, Datos FROM Doc");
  ASSERT_NE(all, nullptr);
  Bytes record(all->GetRecordSize() + 512);
  all->SetToBegin();
  std::int32_t rows = 0;
  std::int32_t same = 0;
  while (all->GetNextRecord(record.data()) == 0) {
    ++rows;
    if (ReadBlob(*all, record.data(), 2).Data == data) ++same;
  }
  EXPECT_EQ(rows, 150);
  EXPECT_EQ(same, 150);
  TQueryStatement prepared(*directory);
  prepared.Prepare("SELECT Datos FROM Doc WHERE Codigo = ?");
  same = 0;
  for (std::int32_t i = 1; i <= 150; ++i) {
    TDataCursor& one = *ExecuteWithParams(prepared, {P(i)});
    one.SetToBegin();
    if (one.GetNextRecord(record.data()) == 0 && ReadBlob(one, record.data(), 1).Data == data) {
      ++same;
    }
  }
  EXPECT_EQ(same, 150);
}

// The rows of a canned result with their BLOBs byte for byte: Codigo, the memo Nota, a check of
// the BLOB Datos ("=" its expected bytes, "NULL", or "!" with the size of bytes that differ)
// and the memo expression Nota || '.'.
Rows CheckedRowsOf(TDataCursor& cursor, const std::function<Bytes(std::int32_t)>& datos) {
  Rows rows;
  Bytes record(cursor.GetRecordSize() + 512);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    const std::string codigo = FieldText(cursor, cursor.FieldDescs()[0], record.data());
    const BlobRead nota = ReadBlob(cursor, record.data(), 2);
    const BlobRead data = ReadBlob(cursor, record.data(), 3);
    const BlobRead punto = ReadBlob(cursor, record.data(), 4);
    std::string check = "NULL";
    if (!data.Null) {
      check = data.Data == datos(std::stoi(codigo)) ? "=" : "!" + std::to_string(data.Data.size());
    }
    const auto text = [](const BlobRead& memo) {
      return memo.Null ? std::string("NULL") : std::string(memo.Data.begin(), memo.Data.end());
    };
    rows.push_back(codigo + "|" + text(nota) + "|" + check + "|" + text(punto));
  }
  return rows;
}

// A canned result with BLOB and memo columns lies in memory while its records and BLOBs stay
// under the bound; BLOBs that pass it while the rows come move the result, every BLOB with it,
// to disk (also a row's memo stored before its BLOB passed the bound). Each execution shows
// its own rows alone, and a result keeps what it read when the source changes after.
TEST_F(SqlBlobTest, CannedResultsKeepTheirBlobsInMemoryOrOnDisk) {
  // Codigo 1: no BLOB; 2: an empty one (NULL); 3..6: small; 10..17: 700 KB each, 5.6 MB in
  // all; 20: 5 MB alone, bigger than the bound.
  const auto size = [](std::int32_t codigo) -> std::uint32_t {
    if (codigo <= 2) return 0;
    if (codigo < 10) return 100u * static_cast<std::uint32_t>(codigo);
    if (codigo < 20) return 700u << 10;
    return 5u << 20;
  };
  const auto datos = [&](std::int32_t codigo) {
    return Pattern(size(codigo), static_cast<std::uint32_t>(codigo));
  };
  std::vector<std::int32_t> codigos = {1, 2, 3, 4, 5, 6, 20};
  for (std::int32_t c = 10; c < 18; ++c) codigos.push_back(c);
  for (const std::int32_t c : codigos) {
    const Bytes data = datos(c);
    if (c == 1) {
      Run("INSERT INTO Doc (Codigo, Nota) VALUES (?, NULL)", {P(c)});
    } else {
      Run("INSERT INTO Doc (Codigo, Nota, Datos) VALUES (?, ?, ?)",
          {P(c), P("nota " + std::to_string(c)), PBlob(data)});
    }
  }
  const std::string sql =
      "SELECT Codigo, Nota, Datos, Nota || '.' FROM Doc WHERE Codigo >= ? AND Codigo <= ?";
  const auto row = [](std::int32_t c) {
    const std::string nota = c == 1 ? "NULL" : "nota " + std::to_string(c);
    // A NULL memo joins as an empty text.
    return std::to_string(c) + "|" + nota + "|" + (c == 1 || c == 2 ? "NULL" : "=") + "|" +
           (c == 1 ? "." : nota + ".");
  };
  struct Case {
    std::int32_t From, To;
    bool OnDisk;
  };
  const std::vector<Case> cases = {
      {3, 3, false},    // one small row
      {1, 2, false},    // no BLOB, an empty one
      {1, 6, false},    // several rows
      {10, 12, false},  // 2.1 MB
      {7, 9, false},    // none
      {10, 17, true},   // passes the bound at the sixth row
      {20, 20, true},   // passes it with its first BLOB
      {4, 5, false},    // small again: nothing of an earlier execution is left
  };
  const auto expectedOf = [&](const Case& c) {
    Rows expected;
    for (const std::int32_t codigo : codigos) {
      if (codigo >= c.From && codigo <= c.To) expected.push_back(row(codigo));
    }
    return expected;
  };
  const auto nameOf = [](const Case& c) {
    return std::to_string(c.From) + ".." + std::to_string(c.To);
  };
  // Prepared anew, the result is in memory or moves to disk by its own rows.
  for (const Case& c : cases) {
    TDataCursor* fresh = Run(sql, {P(c.From), P(c.To)});
    EXPECT_EQ(CheckedRowsOf(*fresh, datos), expectedOf(c)) << nameOf(c);
    EXPECT_EQ(fresh->InMemory(), !c.OnDisk) << nameOf(c);
    EXPECT_EQ(std::filesystem::is_empty(folder / "private"), !c.OnDisk) << nameOf(c);
    statement.reset();
    EXPECT_TRUE(std::filesystem::is_empty(folder / "private")) << nameOf(c);
  }
  // One prepared statement serves every execution; once moved, its result stays on disk.
  auto prepared = std::make_unique<TQueryStatement>(*directory);
  prepared->Prepare(sql);
  bool moved = false;
  for (const Case& c : cases) {
    moved = moved || c.OnDisk;
    TDataCursor& again = *ExecuteWithParams(*prepared, {P(c.From), P(c.To)});
    EXPECT_EQ(CheckedRowsOf(again, datos), expectedOf(c)) << nameOf(c);
    EXPECT_EQ(again.InMemory(), !moved) << nameOf(c);
  }
  prepared.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder / "private"));

  // Sorted and cut by TOP where it lies: the BLOBs go with their records.
  for (const Case& c : {Case{3, 6, false}, Case{10, 17, true}}) {
    TDataCursor* sorted = Run(sql + " ORDER BY Codigo DESC TOP 3", {P(c.From), P(c.To)});
    EXPECT_EQ(sorted->InMemory(), !c.OnDisk) << nameOf(c);
    EXPECT_EQ(CheckedRowsOf(*sorted, datos), (Rows{row(c.To), row(c.To - 1), row(c.To - 2)}))
        << nameOf(c);
  }

  // The source changes after the execution: the result keeps the BLOBs it read, in memory and
  // on disk.
  for (const Case& c : {Case{3, 6, false}, Case{10, 17, true}}) {
    const std::string name = nameOf(c);
    auto kept = std::make_unique<TQueryStatement>(*directory);
    kept->Prepare(sql);
    TDataCursor& result = *ExecuteWithParams(*kept, {P(c.From), P(c.To)});
    EXPECT_EQ(result.InMemory(), !c.OnDisk) << name;
    const Bytes other = Pattern(size(c.From) + 1, 99);
    Run("UPDATE Doc SET Datos = ?, Nota = 'otra' WHERE Codigo = ?", {PBlob(other), P(c.From)});
    Run("DELETE FROM Doc WHERE Codigo = ?", {P(c.To)});
    Rows expected;
    for (std::int32_t codigo = c.From; codigo <= c.To; ++codigo) expected.push_back(row(codigo));
    EXPECT_EQ(CheckedRowsOf(result, datos), expected) << name;
  }
}

// A prepared SELECT by primary key answers by seeking the key and reading the one record: the
// row's BLOBs are copied into the result at every execution (none kept from an earlier one), a
// BLOB beyond the in-memory bound moves the result to disk, and a changed BLOB is seen at once.
TEST_F(SqlBlobTest, LookupsByKeyCopyTheirRowsBlobsAtEveryExecution) {
  // Codigo 1: no BLOB; 2: an empty one (NULL); 3 and 4: small; 20: 5 MB, bigger than the bound.
  const auto datos = [](std::int32_t codigo) {
    const std::uint32_t size = codigo <= 2 ? 0 : codigo < 20 ? 300u * codigo : 5u << 20;
    return Pattern(size, static_cast<std::uint32_t>(codigo));
  };
  for (const std::int32_t c : {1, 2, 3, 4, 20}) {
    if (c == 1) {
      Run("INSERT INTO Doc (Codigo) VALUES (?)", {P(c)});
    } else {
      const Bytes data = datos(c);
      Run("INSERT INTO Doc (Codigo, Nota, Datos, Copia) VALUES (?, ?, ?, 'copia')",
          {P(c), P("nota " + std::to_string(c)), PBlob(data)});
    }
  }
  const std::string sql = "SELECT Codigo, Nota, Datos, Copia FROM Doc WHERE Codigo = ?";
  TQueryStatement lookup(*directory);
  lookup.Prepare(sql);
  TQueryStatement general(*directory);
  general.Prepare(sql + " AND 1 = 1");
  struct Case {
    std::int32_t Codigo;
    Rows Expected;
  };
  const std::vector<Case> cases = {
      {3, {"3|nota 3|=|copia"}},
      {1, {"1|NULL|NULL|NULL"}},
      {2, {"2|nota 2|NULL|copia"}},
      {4, {"4|nota 4|=|copia"}},
      {9, {}},
      {20, {"20|nota 20|=|copia"}},
      {3, {"3|nota 3|=|copia"}},
      {20, {"20|nota 20|=|copia"}},
      {4, {"4|nota 4|=|copia"}},
  };
  // The result's BLOB file holds the one row's BLOBs: a key looked up again finds it as long
  // as the first time, whatever came between.
  std::map<std::int32_t, std::uint32_t> blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Codigo);
    TDataCursor& found = *ExecuteWithParams(lookup, {P(c.Codigo)});
    const std::uint32_t last = found.Table()->BlobFile().GetLastBlockNumber();
    EXPECT_EQ(blocks.try_emplace(c.Codigo, last).first->second, last);
    EXPECT_EQ(CheckedRowsOf(found, datos), c.Expected);
    EXPECT_EQ(CheckedRowsOf(*ExecuteWithParams(general, {P(c.Codigo)}), datos), c.Expected);
  }
  EXPECT_EQ(lookup.MainQuery->KeyLookups, cases.size());
  EXPECT_EQ(lookup.MainQuery->KeyLookupHits, 0u);
  EXPECT_EQ(general.MainQuery->KeyLookups, 0u);

  // The BLOB and memo rewritten, then the row deleted: each lookup shows the table as it is.
  const Bytes other = Pattern(700, 77);
  Run("UPDATE Doc SET Datos = ?, Nota = 'otra' WHERE Codigo = 3", {PBlob(other)});
  TDataCursor& changed = *ExecuteWithParams(lookup, {P(3)});
  EXPECT_EQ(CheckedRowsOf(changed, [&](std::int32_t) { return other; }), Rows{"3|otra|=|copia"});
  Run("DELETE FROM Doc WHERE Codigo = 3");
  EXPECT_EQ(CheckedRowsOf(*ExecuteWithParams(lookup, {P(3)}), datos), Rows{});
}

TEST_F(SqlBlobTest, DeleteGivesTheBlocksBack) {
  const Bytes data = Pattern(5000, 9);
  for (std::int32_t i = 1; i <= 4; ++i) {
    Run("INSERT INTO Doc VALUES (?, 'nota', ?, NULL)", {P(i), PBlob(data)});
  }
  TDataCursor reader(*directory);
  reader.SetTableName("Doc");
  reader.Open();
  const std::uint32_t blocks = DocBlobs(reader).GetLastBlockNumber();
  EXPECT_EQ(DocBlobs(reader).GetFreeChainHead(), 0u);
  Run("DELETE FROM Doc WHERE Codigo > 2");
  EXPECT_EQ(statement->RowsAffected, 2);
  reader.Refresh();
  EXPECT_NE(DocBlobs(reader).GetFreeChainHead(), 0u);
  // The freed blocks hold the next rows' BLOBs: the file does not grow.
  for (std::int32_t i = 3; i <= 4; ++i) {
    Run("INSERT INTO Doc VALUES (?, 'nota', ?, NULL)", {P(i), PBlob(data)});
  }
  reader.Refresh();
  EXPECT_EQ(DocBlobs(reader).GetLastBlockNumber(), blocks);
  EXPECT_EQ(SelectDatos(4, false).Data, data);
  EXPECT_EQ(SelectDatos(1, false).Data, data);
}

}  // namespace
}  // namespace engine
