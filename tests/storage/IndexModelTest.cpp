// Model-based test of the indexes: random inserts and deletes of record keys in six indexes of a
// table, against an oracle that orders the records by their field values as the engine must
// (NULLs first, strings bytewise or by the language's collation, case folded where the index
// ignores case, descending fields and whole-descending indexes reversed, equal values of a
// non-unique index in the order the records arrived). After each batch the pages are written
// and the index file on disk goes through the invariant checker, its leaves compared with the
// oracle; the table is closed and opened again half way and at the end.
//
// The eight instances (four compression modes, language 0 and Spanish) make 200 000 operations
// together; ctest runs them in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/FileList.h"
#include "engine/base/LocaleText.h"
#include "tests/storage/IndexTestSupport.h"
#include "tests/storage/TableTestSupport.h"

namespace engine {
namespace {

using indextest::CheckTableIndexFile;
using indextest::IndexSpec;
using indextest::MakeIndexDesc;
using indextest::Problems;
using tabletest::Database;
using tabletest::MakeField;
using tabletest::ScratchFolder;

constexpr int kOperations = 25000;
constexpr int kBatches = 10;

// Field numbers of the test table.
enum : std::uint16_t { fCodigo = 1, fNombre, fTag, fGrande1, fGrande2, fImporte, fTotal };

// One record as the oracle sees it: the values read back from the record buffer.
struct Row {
  std::uint32_t RecordNo = 0;  // also its auto-increment value
  std::optional<std::int32_t> Codigo;
  std::optional<std::string> Nombre;
  std::optional<std::uint8_t> Tag;
  std::optional<std::string> Grande1;
  std::optional<std::string> Grande2;
  std::optional<double> Importe;
  std::optional<std::int64_t> Total;
  std::vector<std::uint8_t> Record;
};

template <class T>
int CompareValues(const T& a, const T& b) {
  return (a > b) - (a < b);
}

// Orders two optional values: NULL before every value.
template <class T, class F>
int CompareOptional(const std::optional<T>& a, const std::optional<T>& b, F compare) {
  if (!a || !b) return int(a.has_value()) - int(b.has_value());
  return compare(*a, *b);
}

struct ModelIndex {
  IndexSpec Spec;
  std::vector<Row> Rows;
};

class IndexModelTest : public ::testing::TestWithParam<std::tuple<std::uint8_t, std::uint16_t>> {
 protected:
  void SetUp() override {
    compression = std::get<0>(GetParam());
    language = std::get<1>(GetParam());
    random.seed(compression * 7919u + language);
    // Language 0 keeps the default caches (2 pages an index), so pages are evicted and written
    // all the time; the collated language runs with larger ones.
    if (language != 0) db->Session->IndexBufferBytes = 1 << 20;
    TTableCreateArgs args;
    args.LanguageId = language;
    args.Fields = {MakeField(fCodigo, "Codigo", fldInteger),
                   MakeField(fNombre, "Nombre", fldString, 20),
                   MakeField(fTag, "Tag", fldBytes, 1),
                   MakeField(fGrande1, "Grande1", fldString, 250),
                   MakeField(fGrande2, "Grande2", fldString, 250),
                   MakeField(fImporte, "Importe", fldFloat),
                   MakeField(fTotal, "Total", fldLargeInt)};
    CheckFieldDescs("M", args.Fields, false, true);
    ASSERT_EQ(db->Directory->CreateTable("M", false, false, args), 0);
    TDataTable* table = db->Directory->FindTable("M", false);

    auto add = [&](IndexSpec spec) {
      spec.Compression = compression;
      table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, spec));
      indexes.push_back(ModelIndex{std::move(spec), {}});
    };
    add(IndexSpec("TagU", {fTag}));                        // K = 2
    add(IndexSpec("TagN", {fTag}, false));                 // K = 6
    IndexSpec nameCi("NomCI", {fNombre, fCodigo}, false);  // K = 31
    nameCi.CaseInsensitive = true;
    nameCi.FieldDescending = {false, true};
    add(nameCi);
    IndexSpec descending("Desc", {fNombre, fCodigo});  // K = 27
    descending.Descending = true;
    add(descending);
    add(IndexSpec("Largo", {fGrande1, fGrande2, fImporte, fTotal}, false));  // K = 526
    IndexSpec amounts("Importes", {fImporte, fTotal});                       // K = 18
    amounts.FieldDescending = {true, false};
    add(amounts);
    table->FlushBuffers({});
    db->Close(*table);
    cursor = std::make_unique<TDataCursor>(*db->Directory);
    cursor->SetTableName("M");
    cursor->SetExclusive(true);
    cursor->Open();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      cursor->SetActiveIndex(static_cast<std::uint8_t>(i + 1));
      keyLengths.push_back(cursor->GetKeySize());
    }
    ASSERT_EQ(keyLengths.front(), 2);
    ASSERT_EQ(keyLengths[1], 6);
    ASSERT_EQ(keyLengths[4], 526);
  }

  void TearDown() override {
    cursor.reset();
    db.reset();
    FreeFileList();
  }

  std::string RandomText(std::size_t maxLength) {
    static const unsigned char letters[] = {'a', 'A',  'b',  'B',  'c', 'C',
                                            ' ', 0xE1, 0xC1, 0xF1, 0xD1};  // á Á ñ Ñ
    const std::size_t length = random() % (maxLength + 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(letters[random() % 11]);
    return text;
  }

  // A long text with long runs shared between records, so the leading counts matter.
  std::string LongText() {
    std::string text(random() % 251, 'x');
    for (char& c : text) {
      if (random() % 40 == 0) c = 'y';
    }
    if (!text.empty() && random() % 2) text[random() % text.size()] = 'a';
    return text;
  }

  Row NewRow() {
    Row row;
    row.RecordNo = ++autoInc;
    TDataTable& table = *cursor->Table();
    row.Record.assign(table.DataFile().GetRecordSize(), 0);
    std::uint8_t* record = row.Record.data();
    SetRecordLink(record, static_cast<std::int32_t>(row.RecordNo));
    SetRecordAutoInc(record, static_cast<std::int32_t>(row.RecordNo));
    TFieldWriteContext context;
    context.LanguageId = language;
    auto put = [&](std::uint16_t field, const void* value) {
      SetRecordField(table.DataFile().GetFieldDesc(field), record,
                     static_cast<const std::uint8_t*>(value), context);
    };
    auto maybe = [&]() { return random() % 10 != 0; };
    if (maybe()) {
      const std::int32_t code = static_cast<std::int32_t>(random() % 101) - 50;
      put(fCodigo, &code);
    }
    if (maybe()) {
      const std::string name = RandomText(12);
      put(fNombre, name.c_str());
    }
    if (maybe()) {
      const std::uint8_t tag = static_cast<std::uint8_t>(random());
      put(fTag, &tag);
    }
    const std::string g1 = LongText();
    const std::string g2 = LongText();
    put(fGrande1, g1.c_str());
    put(fGrande2, g2.c_str());
    if (maybe()) {
      static const double amounts[] = {-2.5, -1.0, -0.0, 0.0, 0.5, 1.0, 1e10, -1e-10};
      const double amount = random() % 3 == 0 ? amounts[random() % 8]
                                              : (static_cast<double>(random() % 20001) - 10000) / 8;
      put(fImporte, &amount);
    }
    if (maybe()) {
      const std::int64_t total = static_cast<std::int64_t>(random() % 1000) - 500;
      put(fTotal, &total);
    }
    ReadBack(row);
    return row;
  }

  // The values as the record stores them (trimmed texts, empty texts as NULL).
  void ReadBack(Row& row) {
    TDataTable& table = *cursor->Table();
    std::uint8_t value[256];
    auto get = [&](std::uint16_t field) {
      std::memset(value, 0, sizeof value);
      return GetRecordField(table.DataFile().GetFieldDesc(field), row.Record.data(), value);
    };
    auto text = [&]() { return std::string(reinterpret_cast<const char*>(value)); };
    if (get(fCodigo)) row.Codigo = *reinterpret_cast<std::int32_t*>(value);
    if (get(fNombre)) row.Nombre = text();
    if (get(fTag)) row.Tag = value[0];
    if (get(fGrande1)) row.Grande1 = text();
    if (get(fGrande2)) row.Grande2 = text();
    if (get(fImporte)) {
      double amount;
      std::memcpy(&amount, value, 8);
      row.Importe = amount;
    }
    if (get(fTotal)) {
      std::int64_t total;
      std::memcpy(&total, value, 8);
      row.Total = total;
    }
  }

  int CompareText(const std::string& a, const std::string& b, bool caseInsensitive) const {
    std::string x = a;
    std::string y = b;
    if (caseInsensitive) {
      LocaleUpperCase(language, 0, x);
      LocaleUpperCase(language, 0, y);
    }
    if (language == 0) return CompareValues(x, y);
    return LocaleCompareStr(language, 0, x, y, 0, false);
  }

  // The oracle's order of two rows in index I: field by field, then arrival for a non-unique
  // index; 0 only for rows a unique index takes as the same key.
  int CompareRows(const ModelIndex& index, const Row& a, const Row& b) const {
    const IndexSpec& spec = index.Spec;
    int result = 0;
    for (std::size_t f = 0; f < spec.Fields.size() && result == 0; ++f) {
      const bool ci = spec.CaseInsensitive;
      auto text = [&](const std::string& x, const std::string& y) { return CompareText(x, y, ci); };
      switch (spec.Fields[f]) {
        case fCodigo:
          result = CompareOptional(a.Codigo, b.Codigo, CompareValues<std::int32_t>);
          break;
        case fNombre:
          result = CompareOptional(a.Nombre, b.Nombre, text);
          break;
        case fTag:
          result = CompareOptional(a.Tag, b.Tag, CompareValues<std::uint8_t>);
          break;
        case fGrande1:
          result = CompareOptional(a.Grande1, b.Grande1, text);
          break;
        case fGrande2:
          result = CompareOptional(a.Grande2, b.Grande2, text);
          break;
        case fImporte:
          result = CompareOptional(a.Importe, b.Importe, CompareValues<double>);
          break;
        case fTotal:
          result = CompareOptional(a.Total, b.Total, CompareValues<std::int64_t>);
          break;
      }
      if (f < spec.FieldDescending.size() && spec.FieldDescending[f]) result = -result;
    }
    if (result == 0 && !spec.Unique) result = CompareValues(a.RecordNo, b.RecordNo);
    return spec.Descending ? -result : result;
  }

  std::vector<std::uint8_t> KeyOf(const Row& row) const {
    std::vector<std::uint8_t> key(kMaxKeySize);
    cursor->BuildKey(row.Record.data(), key.data(), row.Record.data());
    return key;
  }

  void Operate(int batch) {
    const std::size_t i = random() % indexes.size();
    ModelIndex& index = indexes[i];
    cursor->SetActiveIndex(static_cast<std::uint8_t>(i + 1));
    // The trees grow for six batches, shrink for two, grow and shrink once more.
    const bool growthBatch = batch < 6 || batch == 8;
    const bool growing = growthBatch ? random() % 10 < 8 : random() % 10 < 2;
    if (growing || index.Rows.empty()) {
      Row row = NewRow();
      const std::vector<std::uint8_t> key = KeyOf(row);
      const bool duplicate =
          index.Spec.Unique &&
          std::any_of(index.Rows.begin(), index.Rows.end(),
                      [&](const Row& other) { return CompareRows(index, other, row) == 0; });
      ASSERT_EQ(cursor->KeyExists(key.data()), duplicate) << index.Spec.Name;
      if (duplicate) return;
      cursor->InsertKey(key.data(), row.RecordNo);
      index.Rows.push_back(std::move(row));
    } else {
      const std::size_t victim = random() % index.Rows.size();
      const std::vector<std::uint8_t> key = KeyOf(index.Rows[victim]);
      ASSERT_TRUE(cursor->FindKeyInTree(key.data())) << index.Spec.Name;
      cursor->DeleteKey(key.data());
      index.Rows[victim] = std::move(index.Rows.back());
      index.Rows.pop_back();
    }
  }

  void CheckAgainstOracle(const std::string& when) {
    cursor->Table()->FlushBuffers({.Trim = true});
    const TIndexFileCheck check = CheckTableIndexFile(*cursor);
    ASSERT_TRUE(check.Problems.empty()) << when << "\n" << Problems(check);
    std::map<int, const TIndexCheckResult*> results;
    for (const auto& [number, result] : check.Indexes) results[number] = &result;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      ModelIndex& index = indexes[i];
      std::stable_sort(index.Rows.begin(), index.Rows.end(),
                       [&](const Row& a, const Row& b) { return CompareRows(index, a, b) < 0; });
      const auto it = results.find(static_cast<int>(i + 1));
      const std::size_t stored = it == results.end() ? 0 : it->second->Entries.size();
      ASSERT_EQ(stored, index.Rows.size()) << when << " " << index.Spec.Name;
      for (std::size_t r = 0; r < stored; ++r) {
        ASSERT_EQ(it->second->Entries[r].second, index.Rows[r].RecordNo)
            << when << " " << index.Spec.Name << " position " << r;
      }
    }
  }

  std::uint8_t compression = 0;
  std::uint16_t language = 0;
  std::mt19937 random;
  std::uint32_t autoInc = 0;
  ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::unique_ptr<TDataCursor> cursor;
  std::vector<ModelIndex> indexes;
  std::vector<std::uint16_t> keyLengths;
};

TEST_P(IndexModelTest, RandomInsertsAndDeletesMatchTheOracle) {
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int op = 0; op < kOperations / kBatches; ++op) {
      ASSERT_NO_FATAL_FAILURE(Operate(batch));
    }
    ASSERT_NO_FATAL_FAILURE(CheckAgainstOracle("batch " + std::to_string(batch)));
    if (batch == kBatches / 2 || batch == kBatches - 1) {
      cursor->Close();
      cursor->Open();
      ASSERT_NO_FATAL_FAILURE(CheckAgainstOracle("reopened after batch " + std::to_string(batch)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndLanguages, IndexModelTest,
    ::testing::Combine(::testing::Values(lcNone, lcLeading, lcTrailing, lcBoth),
                       ::testing::Values(std::uint16_t{0}, std::uint16_t{1034})),
    [](const auto& info) {
      return "Mode" + std::to_string(std::get<0>(info.param)) + "Language" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace engine
