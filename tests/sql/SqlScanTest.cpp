// The per-row shortcuts of a scan: result columns copied from their source's stored bytes, and
// single-group aggregates read straight from the source records. Each must give the bytes the
// general path (evaluate the value, store it through the field writer) gives.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

// Each field of each row of a result: its indicator and every stored byte, in hex.
Rows StoredRowsOf(TDataCursor& cursor, std::size_t columns) {
  Rows rows;
  std::vector<std::uint8_t> record(cursor.GetRecordSize() + 512);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string row;
    for (std::size_t i = 0; i < columns && i < cursor.FieldDescs().size(); ++i) {
      const TFieldDesc& desc = cursor.FieldDescs()[i];
      row += i == 0 ? "" : "|";
      for (std::size_t b = 0; b <= desc.PhysSize; ++b) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", record[desc.Offset + b]);
        row += hex;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Every byte of each record of a result (header, columns and whatever lies between), in hex.
Rows RecordImagesOf(TDataCursor& cursor) {
  Rows rows;
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string row;
    for (const std::uint8_t b : record) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      row += hex;
    }
    rows.push_back(row);
  }
  return rows;
}

class SqlScanTest : public ExecFixture {
 protected:
  // The stored bytes of the first Columns result columns of Sql, or its error text.
  Rows StoredRows(const std::string& sql, std::size_t columns) {
    try {
      TDataCursor* cursor = Run(sql);
      if (cursor == nullptr) return {"(no result)"};
      return StoredRowsOf(*cursor, columns);
    } catch (const EQUENTOEngineError& e) {
      return {"error " + std::to_string(e.ErrorCode) + ": " + e.ExtraText};
    }
  }
};

TEST_F(SqlScanTest, AggregatesReadFromStoredColumnsMatchTheGeneralPath) {
  // Every number, date and time type; the first row all NULL, so each group starts NULL, then
  // negative, zero (a negative zero for the float) and positive values.
  CreateTable("N",
              {Int("id"),
               {"sm", fldSmallInt},
               {"w", fldWord},
               Int("i"),
               {"l", fldLargeInt},
               Float("f"),
               {"m", fldFloat, 0, fldstMoney},
               {"b", fldBCD},
               Date("d"),
               {"t", fldTime},
               {"ts", fldTimeStamp}},
              {1});
  CreateTable("J", {Int("id"), Float("f")}, {1});
  Run("INSERT INTO N (id) VALUES (1)");
  Run("INSERT INTO N VALUES (2, -7, 7, -70000, -5000000000, -0.0, -1.25, -3.5, "
      "'2001-02-03', '10:20:30', '2001-02-03 10:20:30')");
  Run("INSERT INTO N VALUES (3, 0, 0, 0, 0, 2.5, 0, 0, '1999-12-31', '00:00:00', "
      "'1999-12-31 23:59:59')");
  Run("INSERT INTO N VALUES (4, 12, 65535, 2147483000, 7000000000, 1e300, 99.99, "
      "12.25, '2030-06-15', '23:59:59', '2030-06-15 00:00:01')");
  Run("INSERT INTO N (id, f) VALUES (5, NULL)");
  Run("INSERT INTO J VALUES (2, 0.5)");
  Run("INSERT INTO J VALUES (4, NULL)");

  int compared = 0;
  for (const char* column : {"sm", "w", "i", "l", "f", "m", "b", "d", "t", "ts"}) {
    const std::string c = column;
    const std::string list =
        "COUNT(*), COUNT(" + c + "), SUM(" + c + "), MIN(" + c + "), MAX(" + c + ")";
    for (const char* where :
         {"", " WHERE id > 1", " WHERE id >= 4", " WHERE id > 100", " WHERE id = 1"}) {
      // AVG takes the general path for the whole row.
      const std::string fast = "SELECT " + list + " FROM N" + where;
      const std::string general = "SELECT " + list + ", AVG(" + c + ") FROM N" + where;
      const Rows expected = StoredRows(general, 5);
      EXPECT_EQ(StoredRows(fast, 5), expected) << fast;
      if (expected.size() == 1 && expected[0].rfind("error", 0) != 0) ++compared;
      // One aggregate alone, and each kind on its own.
      for (const char* single : {"COUNT", "SUM", "MIN", "MAX"}) {
        const std::string alone = std::string(single) + "(" + c + ")";
        EXPECT_EQ(StoredRows("SELECT " + alone + " FROM N" + where, 1),
                  StoredRows("SELECT " + alone + ", AVG(" + c + ") FROM N" + where, 1))
            << alone << where;
      }
    }
  }
  // Most types sum; the comparison must not pass by both sides failing.
  EXPECT_GE(compared, 30);

  // Read values: the NULL first row does not count, the negative zero adds in.
  EXPECT_EQ(Select("SELECT COUNT(*), COUNT(f), SUM(f), MIN(f), MAX(f) FROM N WHERE id < 4"),
            (Rows{"3|2|2.5|-0|2.5"}));
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(i), MIN(sm), MAX(w) FROM N"),
            (Rows{"5|2147413000|-7|65535"}));
  EXPECT_EQ(Select("SELECT COUNT(*), COUNT(i), SUM(i) FROM N WHERE id = 1"), (Rows{"1|0|NULL"}));

  // A joined table past its last match reads as NULL.
  const std::string joined = "COUNT(*), COUNT(j.f), SUM(j.f), MIN(j.f), MAX(j.f)";
  EXPECT_EQ(
      StoredRows("SELECT " + joined + " FROM N n LEFT OUTER JOIN J j ON n.id = j.id", 5),
      StoredRows("SELECT " + joined + ", AVG(j.f) FROM N n LEFT OUTER JOIN J j ON n.id = j.id", 5));
  EXPECT_EQ(Select("SELECT " + joined + " FROM N n LEFT OUTER JOIN J j ON n.id = j.id"),
            (Rows{"5|1|0.5|0.5|0.5"}));
}

TEST_F(SqlScanTest, TextColumnsCopiedFromTheSourceAreStoredAsTheFieldWriterStoresThem) {
  CreateTable("T", {Int("id"), Text("s", 8)}, {1});
  // Rows written through the field writer: NULL, empty (stored NULL), a full-size text, trailing
  // blanks (cut), leading blanks (kept) and Windows-1252 letters.
  Run("INSERT INTO T VALUES (1, NULL)");
  Run("INSERT INTO T VALUES (2, '')");
  Run("INSERT INTO T VALUES (3, 'abcdefgh')");
  Run("INSERT INTO T VALUES (4, 'ab   ')");
  Run("INSERT INTO T VALUES (5, '  x')");
  Run("INSERT INTO T VALUES (6, '\xf1"
      "and\xfa')");
  // Rows whose stored bytes another writer left untidy: blanks before the terminator, bytes
  // after it, only blanks, and no terminator within the size.
  struct Raw {
    std::int32_t Id;
    const char* Bytes;  // the 9 stored bytes after the indicator
  };
  const Raw raws[] = {{7, "cd  \0zz\0\0"},
                      {8, "ef\0\x01\x02\x03\x04\x05\x06"},
                      {9, "    \0\0\0\0\0"},
                      {10, "ijklmnopq"}};
  {
    TDataCursor writer(*directory);
    writer.SetTableName("T");
    writer.Open();
    std::vector<std::uint8_t> record(writer.GetRecordSize() + 16);
    const TFieldDesc id = writer.FieldDescs()[0];
    const TFieldDesc s = writer.FieldDescs()[1];
    for (const Raw& raw : raws) {
      writer.InitRecord(record.data());
      writer.SetField(id.FieldNo, record.data(), false, false,
                      reinterpret_cast<const std::uint8_t*>(&raw.Id));
      record[s.Offset] = 1;
      std::memcpy(record.data() + s.Offset + 1, raw.Bytes, s.PhysSize);
      writer.AppendRecord(record.data(), false);
    }
  }
  EXPECT_EQ(Select("SELECT id, s FROM T"), (Rows{"1|NULL", "2|NULL", "3|abcdefgh", "4|ab", "5|  x",
                                                 "6|\xf1"
                                                 "and\xfa",
                                                 "7|cd", "8|ef", "9|NULL", "10|ijklmnop"}));
  // The copied bytes are those the field writer stores for the value the general path reads:
  // an expression column (id + 0) does not change how s is filled, a CAST to the same size goes
  // through the writer.
  const Rows copied = StoredRows("SELECT s FROM T", 1);
  const Rows written = StoredRows("SELECT CAST(s AS CHAR(8)) FROM T", 1);
  EXPECT_EQ(copied, written);
  ASSERT_EQ(copied.size(), 10u);
  // Row 7: "cd", then zeros.
  EXPECT_EQ(copied[6], "01636400000000000000");
  // Row 9: only blanks: NULL.
  EXPECT_EQ(copied[8], "00000000000000000000");
}

TEST_F(SqlScanTest, AScanReadInBlocksGivesEveryRowWhereverItsBlockEnds) {
  // 1000 rows, then gaps: every tenth row deleted and a run of 50, so blocks of records end
  // anywhere; grp repeats every 7 rows, NULL on every 13th. T is read in the order of its
  // primary index, U (no index) in record order.
  std::vector<std::int32_t> kept;
  for (std::int32_t id = 1; id <= 1000; ++id) {
    if (id % 10 != 0 && !(id > 300 && id <= 350)) kept.push_back(id);
  }
  auto ids = [&](auto pass, std::size_t most) {
    Rows rows;
    for (const std::int32_t id : kept) {
      if (pass(id) && rows.size() < most) rows.push_back(std::to_string(id));
    }
    return rows;
  };
  const auto all = [](std::int32_t) { return true; };
  const std::size_t none = kept.size();
  for (const std::string table : {"T", "U"}) {
    SCOPED_TRACE(table);
    CreateTable(table, {Int("id"), Int("grp")},
                table == "T" ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{});
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare("INSERT INTO " + table + " VALUES (?, ?)");
    for (std::int32_t id = 1; id <= 1000; ++id) {
      Execute({P(id), id % 13 == 0 ? PNull(fldInteger) : P(id % 7)});
    }
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare("DELETE FROM " + table + " WHERE id = ?");
    for (std::int32_t id = 1; id <= 1000; ++id) {
      if (id % 10 == 0 || (id > 300 && id <= 350)) Execute({P(id)});
    }
    struct Case {
      std::string Sql;
      Rows Expected;
    };
    const Case cases[] = {
        {"SELECT id FROM " + table, ids(all, none)},
        {"SELECT id FROM " + table + " TOP 37", ids(all, 37)},
        {"SELECT id FROM " + table + " WHERE id > 500",
         ids([](std::int32_t id) { return id > 500; }, none)},
        {"SELECT id FROM " + table + " WHERE grp = 3 AND id < 200",
         ids([](std::int32_t id) { return id % 13 != 0 && id % 7 == 3 && id < 200; }, none)},
        {"SELECT DISTINCT grp FROM " + table, {"NULL", "0", "1", "2", "3", "4", "5", "6"}},
        {"SELECT COUNT(*), MIN(id), MAX(id) FROM " + table,
         {std::to_string(kept.size()) + "|1|999"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Select(c.Sql), c.Expected) << c.Sql;

    // Progress counts every row; a stop request ends the scan at the row that asked for it.
    session->SetProgressSteps(10);
    std::vector<std::int32_t> reports;
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->SetProgressCallback([&](TQueryStatement&, std::int32_t percent, bool& go) {
      reports.push_back(percent);
      if (percent >= 40) go = false;
    });
    statement->Prepare("SELECT id FROM " + table);
    const std::size_t stopRow = (40 * kept.size() + 99) / 100;
    EXPECT_EQ(RowsOf(*Execute({})), ids(all, stopRow));
    EXPECT_EQ(reports, (std::vector<std::int32_t>{10, 20, 30, 40, 100}));

    // A statement run again reads from the start, and sees the rows added in between.
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare("SELECT id FROM " + table + " WHERE id > 990 ORDER BY id");
    const Rows last = {"991", "992", "993", "994", "995", "996", "997", "998", "999"};
    EXPECT_EQ(RowsOf(*Execute({})), last);
    {
      TQueryStatement insert(*directory);
      insert.Prepare("INSERT INTO " + table + " VALUES (1001, 1)");
      insert.Execute(0, nullptr, nullptr, false);
    }
    Rows more = last;
    more.push_back("1001");
    EXPECT_EQ(RowsOf(*Execute({})), more);
  }
}

// A result whose columns are all copies is not cleared before each row: every byte of its
// records is still what the general path, which clears each row and writes each value, stores.
// Long values follow short ones and NULLs follow values, so a byte left over would show.
TEST_F(SqlScanTest, RowsOfCopiedColumnsLeaveNoBytesOfTheRowBefore) {
  CreateTable("T", {Int("id"), Text("s", 8), {"l", fldLargeInt}}, {1});
  Run("INSERT INTO T VALUES (1, 'abcdefgh', 9000000000)");
  Run("INSERT INTO T VALUES (2, 'ab', NULL)");
  Run("INSERT INTO T VALUES (3, NULL, -1)");
  Run("INSERT INTO T VALUES (4, 'abcdefg', 5)");
  Run("INSERT INTO T (id) VALUES (5)");
  const auto images = [&](const std::string& sql) {
    TDataCursor* cursor = Run(sql);
    return cursor == nullptr ? Rows{"(no result)"} : RecordImagesOf(*cursor);
  };
  const Rows copied = images("SELECT id, s, l FROM T");
  ASSERT_EQ(copied.size(), 5u);
  EXPECT_EQ(copied, images("SELECT CAST(id AS INTEGER), CAST(s AS CHAR(8)), l FROM T"));
  EXPECT_EQ(Select("SELECT id, s, l FROM T"),
            (Rows{"1|abcdefgh|9000000000", "2|ab|NULL", "3|NULL|-1", "4|abcdefg|5", "5|NULL|NULL"}));
}

}  // namespace
}  // namespace engine
