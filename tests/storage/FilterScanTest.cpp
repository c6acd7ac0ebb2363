// The record-by-record scan of a filter over a table larger than one file read, against a model
// of the rows: conditions that run as a program and conditions that the tree evaluator tests,
// NULL values, and a transaction whose appended, changed and deleted records live only in the
// record cache while the filter is activated.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataDirectory.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fCodigo = 1;
constexpr std::uint16_t fGrupo = 2;
constexpr std::uint16_t fNombre = 3;
constexpr int kRows = 3000;  // about 110 KB of records: several reads of a scan

struct ModelRow {
  std::optional<std::int32_t> Grupo;
  std::string Nombre;
};

class FilterScanTest : public CursorFixture {
 protected:
  // Codigo INTEGER (primary key), Grupo INTEGER, Nombre CHAR(20); Grupo NULL on every 7th row.
  TDataCursor& Table() {
    TTableDefinition def;
    def.Fields = {MakeField(fCodigo, "Codigo", fldInteger), MakeField(fGrupo, "Grupo", fldInteger),
                  MakeField(fNombre, "Nombre", fldString, 20)};
    def.Indexes[0] = IndexDef("", {fCodigo});
    Create(def);
    TDataCursor& cursor = OpenCursor();
    for (std::int32_t code = 1; code <= kRows; ++code) {
      Put(cursor, code, code % 7 == 0 ? std::nullopt : std::optional(code % 100));
    }
    return cursor;
  }
  void Put(TDataCursor& cursor, std::int32_t code, std::optional<std::int32_t> grupo) {
    Row row(cursor);
    row.Int(fCodigo, code).Text(fNombre, "N" + std::to_string(code));
    if (grupo) {
      row.Int(fGrupo, *grupo);
    } else {
      row.Null(fGrupo);
    }
    cursor.AppendRecord(row.Data(), false);
    model[code] = {grupo, "N" + std::to_string(code)};
  }
  // Positions on Code's record and gives its bytes.
  static std::vector<std::uint8_t> Seek(TDataCursor& cursor, std::int32_t code) {
    Row search(cursor);
    search.Int(fCodigo, code);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    EXPECT_TRUE(cursor.Find(false, search.Data(), 1, false, 0, record.data())) << code;
    return record;
  }

  struct Case {
    const char* Text;
    std::function<bool(std::int32_t code, const ModelRow&)> Passes;
  };
  static std::vector<Case> Cases() {
    return {
        {"Grupo + 1 > 50",
         [](std::int32_t, const ModelRow& r) { return r.Grupo && *r.Grupo + 1 > 50; }},
        {"Grupo * 3 - Codigo < 0 AND NOT (Grupo = 5)",
         [](std::int32_t code, const ModelRow& r) {
           return r.Grupo && *r.Grupo * 3 - code < 0 && *r.Grupo != 5;
         }},
        {"Grupo IS NULL", [](std::int32_t, const ModelRow& r) { return !r.Grupo; }},
        {"Grupo = NULL OR Grupo >= 98",
         [](std::int32_t, const ModelRow& r) { return !r.Grupo || *r.Grupo >= 98; }},
        {"Nombre > 'N29' AND Grupo < 10",
         [](std::int32_t, const ModelRow& r) {
           return r.Nombre > "N29" && r.Grupo && *r.Grupo < 10;
         }},
    };
  }

  void ExpectCounts(TDataCursor& cursor) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.Text);
      std::int32_t expected = 0;
      for (const auto& [code, row] : model) expected += c.Passes(code, row) ? 1 : 0;
      TFilter& filter = cursor.AddFilter(nullptr, c.Text, nullptr, nullptr);
      cursor.ActivateFilter(&filter);
      EXPECT_EQ(cursor.GetRecordCount(), expected);
      cursor.DropFilter(&filter);
    }
  }

  std::map<std::int32_t, ModelRow> model;
};

TEST_F(FilterScanTest, CountsMatchTheRowsInTheFileAndInTheCache) {
  TDataCursor& cursor = Table();
  ExpectCounts(cursor);

  db->Directory->StartTransaction();
  for (std::int32_t code = kRows + 1; code <= kRows + 60; ++code) Put(cursor, code, code % 100);
  for (std::int32_t code : {3, 500, 1499, 2999}) {
    std::vector<std::uint8_t> record = Seek(cursor, code);
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    Row changed(cursor);
    changed.Bytes() = record;
    changed.Int(fGrupo, 99);
    cursor.ModifyRecord(changed.Data(), true, false);
    model[code].Grupo = 99;
  }
  for (std::int32_t code : {10, 1000, 2500}) {
    std::vector<std::uint8_t> record = Seek(cursor, code);
    cursor.DeleteRecord(record.data(), false);
    model.erase(code);
  }
  ExpectCounts(cursor);
  db->Directory->Commit(true, false);
  ExpectCounts(cursor);
}

// Computed columns follow the stored record: a filter on one sees it worked out for each record
// (the scan never reads past the stored bytes), expression and callback filters alike.
TEST_F(FilterScanTest, ComputedColumnsAreWorkedOutForTheScan) {
  TDataCursor& cursor = Table();
  std::vector<TFieldDesc> fields = cursor.FieldDescs();
  TFieldDesc doble = MakeField(4, "Doble", fldInteger);
  doble.Computed = 1;
  fields.push_back(doble);
  cursor.SetFieldDescs(fields);
  TTokenPtr expression = NewToken();  // marks the column as computed; the hook does the work
  cursor.FieldRuntime(4).Expression = expression.get();
  cursor.SetComputedFieldEvaluator(
      [](TDataCursor& c, std::uint16_t position, std::uint8_t* record) {
        bool isNull = false;
        std::int32_t grupo = 0;
        c.GetField(fGrupo, record, isNull, reinterpret_cast<std::uint8_t*>(&grupo));
        const std::int32_t value = grupo * 2;
        c.SetField(position, record, false, true,
                   isNull ? nullptr : reinterpret_cast<const std::uint8_t*>(&value));
      });
  std::int32_t expected = 0;
  for (const auto& [code, row] : model) expected += row.Grupo && *row.Grupo * 2 > 150 ? 1 : 0;
  for (const bool callback : {false, true}) {
    SCOPED_TRACE(callback ? "callback" : "expression");
    TFilter& filter =
        callback ? cursor.AddFilter(
                       nullptr, {}, nullptr,
                       [](void*, TDataCursor& c, const std::uint8_t* record, std::int32_t) {
                         bool isNull = false;
                         std::int32_t value = 0;
                         c.GetField(4, record, isNull, reinterpret_cast<std::uint8_t*>(&value));
                         return !isNull && value > 150;
                       })
                 : cursor.AddFilter(nullptr, "Doble > 150", nullptr, nullptr);
    cursor.ActivateFilter(&filter);
    EXPECT_EQ(cursor.GetRecordCount(), expected);
    cursor.DropFilter(&filter);
  }
  cursor.FieldRuntime(4).Expression = nullptr;
}

// Forward steps in record order through a filter that passes records far apart in the file (more
// than one read ahead between them): the records of the following steps are read in batches,
// and every step must still hand out the record's own bytes, whatever the cache size, with the
// changes a second cursor makes ahead of the reader and in both directions.
TEST_F(FilterScanTest, SparseRecordSetStepsHandOutEachRecordInRecordOrder) {
  struct SparseCase {
    const char* Name;
    int CacheRecords;
    const char* Text;
    std::function<bool(std::int32_t code, const ModelRow&)> Passes;
  };
  const SparseCase cases[] = {
      {"every 1000th, small cache", 8, "Grupo = 7",
       [](std::int32_t, const ModelRow& r) { return r.Grupo == 7; }},
      {"every 1000th, large cache", 100000, "Grupo = 7",
       [](std::int32_t, const ModelRow& r) { return r.Grupo == 7; }},
      {"two groups, uneven gaps", 64, "Grupo = 3 OR Grupo = 640",
       [](std::int32_t, const ModelRow& r) { return r.Grupo == 3 || r.Grupo == 640; }},
      {"sparse then dense", 64, "Grupo = 5 OR Codigo > 11900",
       [](std::int32_t code, const ModelRow& r) { return r.Grupo == 5 || code > 11900; }},
  };
  TTableDefinition def;
  def.Fields = {MakeField(fCodigo, "Codigo", fldInteger), MakeField(fGrupo, "Grupo", fldInteger),
                MakeField(fNombre, "Nombre", fldString, 20)};
  def.Indexes[0] = IndexDef("", {fCodigo});
  Create(def);
  {
    TDataCursor& writer = OpenCursor();
    for (std::int32_t code = 1; code <= 12000; ++code) Put(writer, code, code % 1000);
    writer.Close();
  }
  const auto nameOf = [](TDataCursor& cursor, const std::uint8_t* record) {
    bool isNull = true;
    std::vector<std::uint8_t> text(kMaxFieldSize + 1, 0);
    cursor.GetField(fNombre, record, isNull, text.data());
    return std::string(reinterpret_cast<const char*>(text.data()));
  };
  const auto codeOf = [](TDataCursor& cursor, const std::uint8_t* record) {
    bool isNull = true;
    std::int32_t code = 0;
    cursor.GetField(fCodigo, record, isNull, reinterpret_cast<std::uint8_t*>(&code));
    return code;
  };
  for (const SparseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    db->Session->RecordBufferCount = c.CacheRecords;
    TDataCursor& reader = OpenCursor();
    TDataCursor& writer = OpenCursor();
    reader.SetIndexNumber(kNoIndex);
    TFilter& filter = reader.AddFilter(nullptr, c.Text, nullptr, nullptr);
    reader.ActivateFilter(&filter);
    std::vector<std::int32_t> expected;
    for (const auto& [code, row] : model)
      if (c.Passes(code, row)) expected.push_back(code);
    ASSERT_GT(expected.size(), 10u);

    std::vector<std::uint8_t> data(reader.GetRecordSize());
    std::vector<std::int32_t> seen;
    reader.SetToBegin();
    while (reader.GetNextRecord(data.data()) == QUENTO_NONE && seen.size() <= expected.size()) {
      const std::int32_t code = codeOf(reader, data.data());
      seen.push_back(code);
      EXPECT_EQ(nameOf(reader, data.data()), model[code].Nombre) << "code " << code;
      if (seen.size() == 3 && c.CacheRecords >= 1000) {
        // The steps so far brought the next records of the set in with them.
        EXPECT_TRUE(reader.Table()->DataFile().HoldsRecord(expected[3]));
      }
      if (seen.size() == 3) {
        // Ahead of the reader, after its batch was read: the second record on is renamed.
        const std::int32_t renamed = expected[4];
        std::vector<std::uint8_t> record = Seek(writer, renamed);
        ASSERT_EQ(writer.GetCurrentRecord(record.data(), true), 0);
        Row changed(writer);
        changed.Bytes() = record;
        changed.Text(fNombre, "Renamed");
        writer.ModifyRecord(changed.Data(), true, false);
        model[renamed].Nombre = "Renamed";
      }
    }
    EXPECT_EQ(seen, expected);
    // Back from the end: the same records the other way.
    std::vector<std::int32_t> back;
    reader.SetToEnd();
    while (reader.GetPriorRecord(data.data()) == QUENTO_NONE && back.size() <= expected.size()) {
      const std::int32_t code = codeOf(reader, data.data());
      back.push_back(code);
      EXPECT_EQ(nameOf(reader, data.data()), model[code].Nombre) << "code " << code;
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, expected);
    reader.DropFilter(&filter);
    writer.Close();
    reader.Close();
  }
}

}  // namespace
}  // namespace engine
