// A prepared query answered as a lookup by key: its row is held by the query and served to the
// dataset from there, the result table written only when something needs it. Whatever the
// dataset does after such an open gives what it gives over a result written by the execution
// itself (the same SELECT through the general path, which always writes its result table).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/FieldTypes.h"
#include "engine/components/QUENTOBlobStream.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/components/ComponentsTestSupport.h"

namespace engine {
namespace {

using platform::Bookmark;
using Rows = std::vector<std::string>;

// A query that tells whether its dataset serves a held row that is not in the table yet.
// Its next FailPlacements placements fail before the row is written.
class TProbeQuery : public TQUENTOQuery {
 public:
  bool ServesHeldRow() const { return heldAt_ != THeldAt::None; }
  int FailPlacements = 0;

 protected:
  void PlaceHeldRow() override {
    if (FailPlacements > 0) {
      --FailPlacements;
      throw platform::EDatabaseError("No room to place the row");
    }
    TQUENTOQuery::PlaceHeldRow();
  }
};

// The current row, fields joined by "|" through their texts ("-" for NULL).
std::string RowText(platform::DataSet& ds) {
  if (ds.Eof() && ds.Bof()) return "(empty)";
  std::string row;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const platform::Field& f = ds.Fields(i);
    row += (i ? "|" : "") + (f.IsNull() ? std::string("-") : f.AsString());
  }
  return row;
}

// The record image of the current row with its BLOB fields' bytes cleared: a BLOB field names
// a chain of its own table's BLOB file, or none while the row is held.
std::vector<std::uint8_t> WithoutBlobFields(TProbeQuery& q) {
  std::vector<std::uint8_t> bytes = q.CurrentRecordBuffer()->Data;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const TFieldDesc& desc = q.FieldDesc(q.Fields(i));
    if (desc.FieldType != fldBlob) continue;
    std::fill_n(bytes.begin() + desc.Offset, desc.PhysSize + 1u, std::uint8_t{0});
  }
  return bytes;
}

// Every row from the first, with the count and the ends as the dataset tells them.
std::string Walk(platform::DataSet& ds) {
  std::string text = "count " + std::to_string(ds.RecordCount()) + ":";
  ds.First();
  for (; !ds.Eof(); ds.Next()) text += " [" + RowText(ds) + "]";
  return text;
}

// Table T holds plain columns; table TB the same ones and a memo and a binary BLOB.
class QueryHeldRowTest : public DatabaseTest<TProbeQuery> {
 protected:
  QueryHeldRowTest() : DatabaseTest("Prueba") {}
  void SetUp() override {
    DatabaseTest::SetUp();
    for (const std::string table : {"T", "TB"}) {
      const bool blobs = table == "TB";
      Run("CREATE TABLE " + table +
          " (Id INTEGER, Nombre CHAR(20), Monto MONEY, F FLOAT, B BOOLEAN, D DATE, S SMALLINT, "
          "L LARGEINT" +
          (blobs ? ", Nota MEMO, Datos BLOB" : "") + ", PRIMARY KEY (Id))");
      Run("INSERT INTO " + table +
          " (Id, Nombre, Monto, F, B, D, S, L) VALUES (1, 'Lima', 10.5, 2.25, TRUE, "
          "'2024-02-29', -3, -9000000000); "
          "INSERT INTO " +
          table + " (Id) VALUES (2); INSERT INTO " + table +
          " (Id, Nombre, Monto, F, B, D, S, L) VALUES (3, 'Bogotá y Peñalolén', -0.01, -1e300, "
          "FALSE, '1999-12-31', 32767, 9000000000); "
          "INSERT INTO " +
          table + " (Id, Nombre) VALUES (4, '')");
    }
    // Row 1 a short memo and BLOB, row 3 long ones (many blocks), row 4 an empty memo.
    TProbeQuery& set = Query("UPDATE TB SET Nota = :nota, Datos = :datos WHERE Id = :id");
    const auto blobsOf = [&](int id, const std::string& nota, const std::string& datos) {
      set.ParamByName("id").SetAsInteger(id);
      set.ParamByName("nota").SetAsMemo(nota);
      set.ParamByName("datos").SetAsBlob(datos);
      set.ExecSQL();
    };
    blobsOf(1, "nota de Lima, año 2024", std::string("\0\1\2binario", 11));
    std::string longText, longData;
    for (int i = 0; i < 9000; ++i) {
      longText += static_cast<char>('a' + i % 26);
      longData += static_cast<char>(i * 7 % 256);
    }
    blobsOf(3, longText, longData);
    blobsOf(4, "", "");
  }
  TProbeQuery& Query(const std::string& sql) {
    TProbeQuery& q = NewComponent();
    q.SetSQL(sql);
    return q;
  }
  void Run(const std::string& sql) { Query(sql).ExecSQL(); }
  // The lookup by key, and the same SELECT through the general path (a WHERE the key index
  // cannot answer as a lookup), both prepared.
  TProbeQuery& Held(const std::string& table = "T") {
    TProbeQuery& q = Query("SELECT * FROM " + table + " WHERE Id = :id");
    q.Prepare();
    return q;
  }
  TProbeQuery& Written(const std::string& table = "T") {
    TProbeQuery& q = Query("SELECT * FROM " + table + " WHERE Id + 0 = :id");
    q.Prepare();
    return q;
  }
  static void OpenAt(TProbeQuery& q, int id) {
    q.ParamByName("id").SetAsInteger(id);
    q.Open();
  }
};

// The row served from the query is byte for byte the record the cursor gives once the row is
// in the table, with the same bookmark; over NULLs, texts, numbers and a key not found.
// With BLOB columns, their values are the source's bytes before and after the placement, the
// other bytes the same; once placed, the row shows the table's BLOB fields.
TEST_F(QueryHeldRowTest, TheHeldRowIsTheRecordTheTableGivesOncePlaced) {
  for (const std::string table : {"T", "TB"}) {
    const bool blobs = table == "TB";
    TProbeQuery& held = Held(table);
    TProbeQuery& written = Written(table);
    for (const int id : {1, 2, 3, 4, 99, 1}) {
      SCOPED_TRACE(table + " " + std::to_string(id));
      OpenAt(held, id);
      OpenAt(written, id);
      EXPECT_TRUE(held.ServesHeldRow());
      EXPECT_FALSE(written.ServesHeldRow());
      EXPECT_EQ(held.Eof(), id == 99);
      EXPECT_EQ(RowText(held), RowText(written));
      EXPECT_TRUE(held.ServesHeldRow());
      if (id != 99) {
        const std::vector<std::uint8_t> served = held.CurrentRecordBuffer()->Data;
        const Bookmark mark = held.GetBookmark();
        if (blobs) {
          EXPECT_EQ(WithoutBlobFields(held), WithoutBlobFields(written));
        } else {
          EXPECT_EQ(served, written.CurrentRecordBuffer()->Data);
        }
        EXPECT_EQ(mark, written.GetBookmark());
        // Placed: the cursor stands on the row and reads it as the dataset now shows it.
        TDataCursor& cursor = *held.Handle();
        EXPECT_FALSE(held.ServesHeldRow());
        std::vector<std::uint8_t> read(cursor.GetRecordSize());
        ASSERT_EQ(cursor.GetCurrentRecord(read.data(), false), 0);
        EXPECT_EQ(read, held.CurrentRecordBuffer()->Data);
        if (!blobs) EXPECT_EQ(read, served);
        std::vector<std::uint8_t> key(cursor.GetKeySize());
        cursor.GetPositionKey(key.data());
        EXPECT_EQ(std::string(key.begin(), key.end()), mark);
        EXPECT_EQ(cursor.GetRecordCount(), 1);
        EXPECT_EQ(RowText(held), RowText(written));
      } else {
        EXPECT_EQ(held.Handle()->GetRecordCount(), 0);
      }
      held.Close();
      written.Close();
    }
  }
}

// Every other use of the dataset after a held open places the row first, or answers as the
// placed table would: the same outcome as over a result the execution wrote.
TEST_F(QueryHeldRowTest, EveryOtherUseGivesWhatTheWrittenResultGives) {
  using Step = std::function<std::string(TProbeQuery&)>;
  struct Case {
    const char* name;
    bool keepsHeld;  // a row found stays held after the step (over no row, the dataset
                     // itself answers most steps)
    Step step;
  };
  const auto fields = [](TProbeQuery& q) { return RowText(q); };
  const std::vector<Case> cases = {
      {"fields and the end", true,
       [&](TProbeQuery& q) {
         std::string text = fields(q) + " bof " + std::to_string(q.Bof());
         q.Next();
         return text + " eof " + std::to_string(q.Eof()) + " " + fields(q);
       }},
      {"RecordCount", true, [](TProbeQuery& q) { return std::to_string(q.RecordCount()); }},
      {"First after the end", true,
       [&](TProbeQuery& q) {
         q.Next();
         q.First();
         std::string text = fields(q) + " eof " + std::to_string(q.Eof());
         q.Next();
         return text + " then eof " + std::to_string(q.Eof());
       }},
      {"Prior after the end", false,
       [&](TProbeQuery& q) {
         q.Next();
         q.Prior();
         return fields(q) + " bof " + std::to_string(q.Bof()) + " eof " + std::to_string(q.Eof());
       }},
      {"Last and Prior", false,
       [&](TProbeQuery& q) {
         q.Last();
         std::string text = fields(q);
         q.Prior();
         return text + " bof " + std::to_string(q.Bof()) + " " + fields(q);
       }},
      {"the cursor after the end", false,
       [&](TProbeQuery& q) {
         q.Next();
         // Where the dataset stands is where its cursor stands for the cursor's own user.
         TDataCursor& cursor = *q.Handle();
         const int next = cursor.GetNextRecord(nullptr);
         const int prior = cursor.GetPriorRecord(nullptr);
         return std::to_string(next) + " " + std::to_string(prior);
       }},
      {"the cursor on the row", false,
       [&](TProbeQuery& q) {
         TDataCursor& cursor = *q.Handle();
         std::vector<std::uint8_t> record(cursor.GetRecordSize());
         const int current = cursor.GetCurrentRecord(record.data(), false);
         const int next = cursor.GetNextRecord(nullptr);
         return std::to_string(current) + " " + std::to_string(next) + " " +
                std::to_string(!q.Eof() && record == q.CurrentRecordBuffer()->Data);
       }},
      {"a BLOB stream", false,
       [&](TProbeQuery& q) {
         platform::Field* datos = q.FindField("Datos");
         if (datos == nullptr || q.Eof()) {
           static_cast<void>(q.Handle());
           return std::string("none");
         }
         std::string text;
         {
           TQUENTOBlobStream stream(*datos, TBlobStreamMode::bmRead);
           text = std::to_string(stream.Size()) + " " + std::to_string(stream.ReadAll().size());
         }
         return text + " " + fields(q);
       }},
      {"a range (refused over a result in record order)", true,
       [&](TProbeQuery& q) {
         const std::string error = ErrorText([&] {
           q.SetRange({platform::Value(1)}, {platform::Value(3)});
           q.CancelRange();
         });
         return error + " " + fields(q);
       }},
      {"RecNo", false, [](TProbeQuery& q) { return std::to_string(q.RecNo()); }},
      {"Walk", true, [](TProbeQuery& q) { return Walk(q); }},
      {"Locate", false,
       [&](TProbeQuery& q) {
         const bool hit = q.Locate("Id", {q.FieldByName("Id").GetValue()}, {});
         const bool miss = q.Locate("Id", {platform::Value(77)}, {});
         return std::to_string(hit) + std::to_string(miss) + " " + fields(q);
       }},
      {"bookmarks", false,
       [&](TProbeQuery& q) {
         const Bookmark mark = q.GetBookmark();
         q.Next();
         const bool valid = q.BookmarkValid(mark);
         if (!mark.empty()) q.GotoBookmark(mark);
         return std::to_string(valid) + " " + fields(q) + " eof " + std::to_string(q.Eof());
       }},
      {"Refresh", false,
       [&](TProbeQuery& q) {
         q.Refresh();
         return fields(q) + " " + Walk(q);
       }},
      {"Edit and Post", false,
       [&](TProbeQuery& q) {
         if (q.Eof()) return std::string("none");
         q.Edit();
         q.FieldByName("Nombre").SetAsString("Quito");
         q.FieldByName("Monto").Clear();
         q.Post();
         return fields(q) + " " + Walk(q);
       }},
      {"Edit and Cancel", false,
       [&](TProbeQuery& q) {
         if (q.Eof()) return std::string("none");
         q.Edit();
         q.FieldByName("Nombre").SetAsString("Quito");
         q.Cancel();
         return fields(q) + " " + Walk(q);
       }},
      {"Append", false,
       [&](TProbeQuery& q) {
         q.Append();
         q.FieldByName("Id").SetAsInteger(50);
         q.Post();
         return fields(q) + " " + Walk(q);
       }},
      {"Delete", false,
       [&](TProbeQuery& q) {
         if (q.Eof()) return std::string("none");
         q.Delete();
         return fields(q) + " " + Walk(q);
       }},
      {"Filter", false,
       [&](TProbeQuery& q) {
         q.SetFilter("Nombre = 'Lima'");
         q.SetFiltered(true);
         std::string text = Walk(q);
         q.SetFiltered(false);
         q.SetFilter("");
         return text + " / " + Walk(q);
       }},
      {"block reads", false,
       [&](TProbeQuery& q) {
         q.SetBlockReadSize(10);
         std::string text = fields(q);
         q.Next();
         text += " eof " + std::to_string(q.Eof());
         q.SetBlockReadSize(0);
         return text + " " + Walk(q);
       }},
  };
  for (const std::string table : {"T", "TB"}) {
    TProbeQuery& held = Held(table);
    TProbeQuery& written = Written(table);
    for (const Case& c : cases) {
      for (const int id : {1, 2, 3, 99}) {
        SCOPED_TRACE(table + " " + c.name + " id " + std::to_string(id));
        OpenAt(held, id);
        OpenAt(written, id);
        ASSERT_TRUE(held.ServesHeldRow());
        const std::string fromHeld = c.step(held);
        EXPECT_EQ(fromHeld, c.step(written));
        if (id != 99) {
          EXPECT_EQ(held.ServesHeldRow(), c.keepsHeld);
        }
        // What the step left is what the table holds.
        EXPECT_EQ(Walk(held), Walk(written));
        held.Close();
        written.Close();
      }
    }
  }
}

// Executions one after the other: a miss, a hit, the row held each time and placed only when
// asked; a close with the row still held leaves the next execution its own result. ExecSQL
// opens the same way.
TEST_F(QueryHeldRowTest, ReexecutionsHoldTheirOwnRows) {
  for (const std::string table : {"T", "TB"}) {
    TProbeQuery& held = Held(table);
    TProbeQuery& written = Written(table);
    const std::vector<int> keys = {99, 1, 1, 98, 3, 2, 99, 3, 4, 1};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(table + " " + std::to_string(i));
      const bool exec = i % 2 == 1;
      held.ParamByName("id").SetAsInteger(keys[i]);
      written.ParamByName("id").SetAsInteger(keys[i]);
      if (exec) {
        held.ExecSQL();
        written.ExecSQL();
      } else {
        held.Open();
        written.Open();
      }
      EXPECT_TRUE(held.ServesHeldRow());
      // Every third one placed before it closes.
      if (i % 3 == 2) static_cast<void>(held.Handle());
      EXPECT_EQ(Walk(held), Walk(written));
      held.Close();
      written.Close();
    }
  }
}

// Where the row cannot be served from the query (a filter on the dataset, an event filter, a
// master's range), it is placed at the open and the dataset reads the table.
TEST_F(QueryHeldRowTest, AnOpenThatCannotServeTheHeldRowPlacesIt) {
  for (const bool onEvent : {false, true}) {
    SCOPED_TRACE(onEvent);
    TProbeQuery& held = Held();
    TProbeQuery& written = Written();
    for (TProbeQuery* q : {&held, &written}) {
      if (onEvent) {
        q->SetOnFilterRecord([](platform::DataSet& ds, bool& accept) {
          accept = ds.FieldByName("Nombre").AsString() == "Lima";
        });
      } else {
        q->SetFilter("Nombre = 'Lima'");
      }
      q->SetFiltered(true);
    }
    for (const int id : {1, 2}) {
      OpenAt(held, id);
      OpenAt(written, id);
      EXPECT_FALSE(held.ServesHeldRow());
      EXPECT_EQ(Walk(held), Walk(written));
      held.Close();
      written.Close();
    }
  }
}

// A row whose BLOBs would not leave the result in memory is written by the execution, which
// moves the result to disk as before; on disk, rows of any size are held.
TEST_F(QueryHeldRowTest, ARowTooLargeForAResultInMemoryIsWrittenAtOnce) {
  const std::string large(4 << 20, 'x');
  TProbeQuery& insert = Query("INSERT INTO TB (Id, Datos) VALUES (5, :datos)");
  insert.ParamByName("datos").SetAsBlob(large);
  insert.ExecSQL();
  TProbeQuery& held = Held("TB");
  struct Case {
    int id;
    bool held;
    bool inMemory;  // the result once placed
  };
  for (const Case& c :
       {Case{1, true, true}, Case{5, false, false}, Case{1, true, false}, Case{5, true, false}}) {
    SCOPED_TRACE(c.id);
    OpenAt(held, c.id);
    EXPECT_EQ(held.ServesHeldRow(), c.held);
    EXPECT_EQ(held.FieldByName("Datos").AsString().size(), c.id == 5 ? large.size() : 11u);
    EXPECT_EQ(held.Handle()->InMemory(), c.inMemory);
    EXPECT_EQ(held.FieldByName("Datos").AsString().size(), c.id == 5 ? large.size() : 11u);
    held.Close();
  }
}

// A placement that fails raises its error to the dataset's caller and leaves the row held, the
// dataset where it stood: the next use places it and finds this execution's row, not the one
// the table still held from the last.
TEST_F(QueryHeldRowTest, AFailedPlacementRaisesAndIsTriedAgain) {
  TProbeQuery& held = Held();
  TProbeQuery& written = Written();
  OpenAt(held, 3);
  static_cast<void>(held.Handle());
  held.Close();
  const std::vector<std::pair<const char*, std::function<void(TProbeQuery&)>>> steps = {
      {"Last", [](TProbeQuery& q) { q.Last(); }},
      {"Edit", [](TProbeQuery& q) { q.Edit(); }},
      {"Locate", [](TProbeQuery& q) { q.Locate("Id", {platform::Value(1)}, {}); }},
      {"Handle", [](TProbeQuery& q) { static_cast<void>(q.Handle()); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    OpenAt(held, 1);
    OpenAt(written, 1);
    held.FailPlacements = 1;
    EXPECT_EQ(ErrorText([&] { step(held); }), "No room to place the row");
    EXPECT_TRUE(held.ServesHeldRow());
    if (held.State() != platform::DataSetState::Browse) held.Cancel();
    EXPECT_EQ(RowText(held), RowText(written));
    step(held);
    step(written);
    if (held.State() != platform::DataSetState::Browse) held.Cancel();
    if (written.State() != platform::DataSetState::Browse) written.Cancel();
    EXPECT_EQ(RowText(held), RowText(written));
    EXPECT_EQ(Walk(held), Walk(written));
    held.Close();
    written.Close();
  }
}

}  // namespace
}  // namespace engine
