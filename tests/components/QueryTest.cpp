// The query component: named parameters, their values as the engine receives them, preparing,
// opening canned and live, ExecSQL, the master data source and the errors, on real tables in a
// scratch folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTOBlobStream.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "platform/dataset/DataSource.h"
#include "tests/components/ComponentsTestSupport.h"

namespace engine {
namespace {

using platform::EDatabaseError;
using platform::FieldType;
using platform::Value;

template <typename F>
int EngineCode(F&& body) {
  try {
    body();
  } catch (const EQUENTOEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

class QueryTest : public DatabaseTest<TQUENTOQuery> {
 protected:
  QueryTest() : DatabaseTest("Prueba") {}
  void SetUp() override {
    DatabaseTest::SetUp();
    Run("CREATE TABLE Ciudad (Codigo INTEGER, Nombre CHAR(20), Corto CHAR(5), Nota MEMO, "
        "Datos BLOB, PRIMARY KEY (Codigo))");
    Run("INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (1, 'Lima', 'LIM'); "
        "INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (2, 'Cali', 'CAL'); "
        "INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (3, 'Quito', 'UIO')");
  }
  TQUENTOQuery& Query(const std::string& sql) {
    TQUENTOQuery& q = NewComponent();
    q.SetSQL(sql);
    return q;
  }
  void Run(const std::string& sql) { Query(sql).ExecSQL(); }
  Rows Select(const std::string& sql) {
    TQUENTOQuery& q = Query(sql);
    q.Open();
    return RowsOf(q);
  }
};

TEST_F(QueryTest, NamedParametersBecomeMarkersBoundByName) {
  TQUENTOQuery& q = Query(
      "SELECT Codigo FROM Ciudad WHERE Codigo >= :c AND Codigo <= :c OR Nombre = :n ORDER BY "
      "Codigo");
  EXPECT_EQ(q.StatementText(),
            "SELECT Codigo FROM Ciudad WHERE Codigo >= ? AND Codigo <= ? OR Nombre = ? ORDER BY "
            "Codigo");
  ASSERT_EQ(q.ParamCount(), 2);
  EXPECT_EQ(q.GetParams()[0].Name(), "c");
  EXPECT_EQ(q.GetParams()[1].Name(), "n");
  q.ParamByName("C").SetAsInteger(1);
  q.ParamByName("n").SetAsString("Cali");
  q.Open();
  EXPECT_EQ(RowsOf(q), (Rows{"1", "2"}));
  EXPECT_THROW(q.ParamByName("x"), EDatabaseError);
  // A changed text keeps the values of the names that remain.
  q.SetSQL("SELECT Nombre FROM Ciudad WHERE Codigo = :c");
  EXPECT_FALSE(q.Active());
  ASSERT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.ParamByName("c").AsInteger(), 1);
  q.Open();
  EXPECT_EQ(RowsOf(q), Rows{"Lima"});
}

TEST_F(QueryTest, ParameterValuesReachTheEngineInTheirEncodings) {
  Run("CREATE TABLE Tipos (Id INTEGER, S SMALLINT, F FLOAT, M MONEY, B BOOLEAN, D DATE, "
      "T TIME, TS TIMESTAMP, N NUMERIC(18, 4), L LARGEINT)");
  TQUENTOQuery& ins = Query("INSERT INTO Tipos VALUES (:id, :s, :f, :m, :b, :d, :t, :ts, :n, :l)");
  ins.ParamByName("id").SetAsInteger(7);
  ins.ParamByName("s").SetAsSmallInt(-12);
  ins.ParamByName("f").SetAsFloat(2.5);
  ins.ParamByName("m").SetAsCurrency(platform::Currency{123456});
  ins.ParamByName("b").SetAsBoolean(true);
  const platform::DateTime day = platform::DateTime::FromDay(739000);
  ins.ParamByName("d").SetAsDate(day);
  ins.ParamByName("t").SetAsTime(platform::DateTime{3723004});
  ins.ParamByName("ts").SetAsDateTime(platform::DateTime{day.Ms + 3723004});
  ins.ParamByName("n").SetAsBCD(platform::Currency{98765});
  ins.ParamByName("l").SetAsLargeInt(1LL << 40);
  ins.ExecSQL();
  EXPECT_EQ(ins.RowsAffected(), 1);
  TQUENTOQuery& q = Query("SELECT * FROM Tipos");
  q.Open();
  EXPECT_EQ(q.FieldByName("Id").AsInteger(), 7);
  EXPECT_EQ(q.FieldByName("S").AsInteger(), -12);
  EXPECT_DOUBLE_EQ(q.FieldByName("F").AsFloat(), 2.5);
  EXPECT_EQ(q.FieldByName("M").AsCurrency().Units, 123456);
  EXPECT_TRUE(q.FieldByName("B").AsBoolean());
  EXPECT_EQ(q.FieldByName("D").AsDateTime().Day(), 739000);
  EXPECT_EQ(q.FieldByName("T").AsDateTime().MsOfDay(), 3723004);
  EXPECT_EQ(q.FieldByName("TS").AsDateTime().Ms, day.Ms + 3723004);
  EXPECT_EQ(q.FieldByName("N").AsCurrency().Units, 98765);
  EXPECT_EQ(q.FieldByName("L").GetValue().ToInt64(), 1LL << 40);
}

TEST_F(QueryTest, FieldValuesReadFromTheRowAgreeWithTheCursorsOwnReading) {
  Run("CREATE TABLE Tipos (Id INTEGER, S SMALLINT, F FLOAT, M MONEY, B BOOLEAN, D DATE, "
      "T TIME, TS TIMESTAMP, N NUMERIC(18, 4), L LARGEINT, C CHAR(6))");
  Run("INSERT INTO Tipos VALUES (1, -12, 2.5, 1234.56, TRUE, '2024-02-29', '10:20:30', "
      "'2024-02-29 10:20:30', 9.8765, 1099511627776, 'Ñuñoa')");
  Run("INSERT INTO Tipos (Id) VALUES (2)");
  Run("INSERT INTO Tipos VALUES (3, 0, 0, 0, FALSE, '1899-12-30', '00:00:00', "
      "'1899-12-30 00:00:00', 0, -1, '€')");
  // The table's own order, another order with a computed column, and a live result.
  for (const char* sql :
       {"SELECT * FROM Tipos", "SELECT C, L, Id * 2 AS Doble, TS, S, B FROM Tipos ORDER BY C",
        "SELECT N, D, T, M, F FROM Tipos"}) {
    SCOPED_TRACE(sql);
    for (const bool live : {false, true}) {
      TQUENTOQuery& q = Query(sql);
      q.SetRequestLive(live);
      q.Open();
      int rows = 0;
      for (; !q.Eof(); q.Next(), ++rows) {
        for (int i = 0; i < q.FieldCount(); ++i) {
          platform::Field& f = q.Fields(i);
          std::uint8_t bytes[kMaxFieldSize + 1 + 64] = {};
          bool isNull = true;
          q.Handle()->GetField(static_cast<std::uint16_t>(f.FieldNo()),
                               q.CurrentRecordBuffer()->Data.data(), isNull, bytes);
          const platform::Value engine =
              isNull ? platform::Value() : DecodeFieldValue(q.FieldDesc(f), bytes);
          EXPECT_EQ(f.GetValue(), engine) << f.FieldName() << " row " << rows;
        }
      }
      EXPECT_EQ(rows, 3);
    }
  }
}

TEST_F(QueryTest, StringParametersLoseTrailingBlanksAndLongOnesGoAsBlobs) {
  TQUENTOQuery& ins = Query("INSERT INTO Ciudad (Codigo, Nombre, Nota) VALUES (:c, :n, :nota)");
  const std::string longText = std::string(280, 'x') + "ñ" + std::string(19, 'y');
  struct Case {
    int codigo;
    std::string nombre;
    std::string nota;
  };
  const std::vector<Case> cases = {
      {10, "Cuzco   ", "corta  "},  // trailing blanks go
      {11, "   ", ""},              // all blank and empty: NULL
      {12, "  Tacna", longText},    // leading blanks stay; 300 characters as a BLOB
  };
  for (const Case& c : cases) {
    ins.ParamByName("c").SetAsInteger(c.codigo);
    ins.ParamByName("n").SetAsString(c.nombre);
    ins.ParamByName("nota").SetAsString(c.nota);
    ins.ExecSQL();
  }
  EXPECT_EQ(Select("SELECT Codigo, Nombre, Nota FROM Ciudad WHERE Codigo >= 10"),
            (Rows{"10|Cuzco|corta", "11|<null>|<null>", "12|  Tacna|" + longText}));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Ciudad WHERE Nombre IS NULL"), Rows{"1"});
  // A string over 250 characters compares as the text it is.
  TQUENTOQuery& q = Query("SELECT Codigo FROM Ciudad WHERE Nota = :nota");
  q.ParamByName("nota").SetAsString(longText);
  q.Open();
  EXPECT_EQ(RowsOf(q), Rows{"12"});
}

TEST_F(QueryTest, BlobParametersKeepEveryByte) {
  const std::string bytes("\0\1\2\xff\0zz", 7);
  TQUENTOQuery& up = Query("UPDATE Ciudad SET Datos = :d, Nota = :m WHERE Codigo = 2");
  up.ParamByName("d").SetAsBlob(bytes);
  up.ParamByName("m").SetAsMemo("Año ¿€?");
  up.ExecSQL();
  EXPECT_EQ(up.RowsAffected(), 1);
  TQUENTOQuery& q = Query("SELECT Datos, Nota FROM Ciudad WHERE Codigo = 2");
  q.Open();
  EXPECT_EQ(q.FieldByName("Datos").GetValue().ToString(), bytes);
  EXPECT_EQ(q.FieldByName("Nota").AsString(), "Año ¿€?");
}

// A canned result's BLOBs read through the query the same whether the result lies in memory or
// moved to disk (a BLOB past the memory bound), reopened with other values, and after the
// source changed under an open result.
TEST_F(QueryTest, BlobResultsReadTheSameInMemoryAndOnDisk) {
  const auto bytes = [](int codigo, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + codigo);
    return data;
  };
  const std::vector<std::pair<int, std::size_t>> rows = {{10, 1000}, {11, 0}, {12, 5 << 20}};
  TQUENTOQuery& ins = Query("INSERT INTO Ciudad (Codigo, Nota, Datos) VALUES (:c, :m, :d)");
  for (const auto& [codigo, size] : rows) {
    ins.ParamByName("c").SetAsInteger(codigo);
    ins.ParamByName("m").SetAsMemo("nota " + std::to_string(codigo));
    ins.ParamByName("d").SetAsBlob(bytes(codigo, size));
    ins.ExecSQL();
  }
  TQUENTOQuery& q = Query("SELECT Codigo, Nota, Datos FROM Ciudad WHERE Codigo = :c");
  q.Prepare();
  for (const int codigo : {10, 12, 11, 10, 3}) {
    q.ParamByName("c").SetAsInteger(codigo);
    q.Open();
    ASSERT_FALSE(q.Eof()) << codigo;
    std::size_t size = 0;
    for (const auto& row : rows) {
      if (row.first == codigo) size = row.second;
    }
    const Value datos = q.FieldByName("Datos").GetValue();
    EXPECT_EQ(datos.IsNull(), size == 0) << codigo;
    if (size != 0) {
      EXPECT_TRUE(datos.ToString() == bytes(codigo, size)) << codigo;
    }
    EXPECT_EQ(q.FieldByName("Nota").AsString(), codigo == 3 ? "" : "nota " + std::to_string(codigo))
        << codigo;
    q.Next();
    EXPECT_TRUE(q.Eof()) << codigo;
    q.Close();
  }
  // The open result keeps the BLOB it read.
  for (const int codigo : {10, 12}) {
    TQUENTOQuery& kept = Query("SELECT Datos FROM Ciudad WHERE Codigo = " + std::to_string(codigo));
    kept.Open();
    Run("UPDATE Ciudad SET Datos = NULL WHERE Codigo = " + std::to_string(codigo));
    const std::size_t size = codigo == 10 ? 1000 : 5 << 20;
    EXPECT_TRUE(kept.Fields(0).GetValue().ToString() == bytes(codigo, size)) << codigo;
  }
}

// A canned result moved to disk whose BLOBs came from chains laid out backwards (rows deleted
// and written again into the freed blocks) and from consecutive ones: each BLOB reads whole,
// again, through a stream after the whole read, and again after going back to the first row.
TEST_F(QueryTest, BlobsOfAResultOnDiskReadAgainAndThroughAStream) {
  const auto bytes = [](int codigo, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 11 + codigo);
    return data;
  };
  const std::vector<std::pair<int, std::size_t>> rows = {
      {20, 3 << 20}, {21, 1000}, {22, 700 << 10}, {23, 3 << 20}};
  TQUENTOQuery& ins = Query("INSERT INTO Ciudad (Codigo, Datos) VALUES (:c, :d)");
  const auto insert = [&](int codigo, const std::string& data) {
    ins.ParamByName("c").SetAsInteger(codigo);
    ins.ParamByName("d").SetAsBlob(data);
    ins.ExecSQL();
  };
  insert(20, bytes(0, 3 << 20));
  Run("DELETE FROM Ciudad WHERE Codigo = 20");
  for (const auto& [codigo, size] : rows) insert(codigo, bytes(codigo, size));
  TQUENTOQuery& q = Query("SELECT Codigo, Datos FROM Ciudad WHERE Codigo >= 20 ORDER BY Codigo");
  q.Open();
  ASSERT_NE(q.Handle(), nullptr);
  EXPECT_FALSE(q.Handle()->InMemory()) << "the result is meant to lie on disk";
  for (const int pass : {1, 2}) {
    q.First();
    for (const auto& [codigo, size] : rows) {
      ASSERT_FALSE(q.Eof()) << codigo;
      EXPECT_EQ(q.FieldByName("Codigo").GetValue().ToInt64(), codigo);
      const std::string expected = bytes(codigo, size);
      const std::string whole = q.FieldByName("Datos").GetValue().ToString();
      EXPECT_TRUE(whole == expected) << codigo << " pass " << pass;
      EXPECT_TRUE(q.FieldByName("Datos").GetValue().ToString() == expected)
          << codigo << " read again, pass " << pass;
      {
        TQUENTOBlobStream stream(q.FieldByName("Datos"), TBlobStreamMode::bmRead);
        EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size)) << codigo;
        EXPECT_TRUE(stream.ReadAll() == expected) << codigo << " through a stream";
      }
      EXPECT_TRUE(q.FieldByName("Datos").GetValue().ToString() == expected)
          << codigo << " after the stream, pass " << pass;
      q.Next();
    }
    EXPECT_TRUE(q.Eof());
  }
  q.Close();
}

TEST_F(QueryTest, BlobAndMemoParametersOfChangingSizesComeBackWhole) {
  // One prepared INSERT executed again with values that shrink and grow across the marker's
  // 256-byte buffer blocks and the BLOB file's 494-byte block data: a value must never keep
  // bytes of an earlier, longer one, nor lose any.
  const std::vector<std::size_t> sizes = {700, 3, 257, 256, 255, 0, 495, 494, 1, 989, 12};
  const auto binary = [](std::size_t size, std::size_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + seed);
    return bytes;
  };
  const auto text = [](std::size_t size, std::size_t seed) {
    std::string chars(size, ' ');
    for (std::size_t i = 0; i < size; ++i) chars[i] = static_cast<char>('a' + (i + seed) % 26);
    return chars;
  };
  TQUENTOQuery& ins = Query("INSERT INTO Ciudad (Codigo, Nota, Datos) VALUES (:c, :m, :d)");
  ins.Prepare();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ins.ParamByName("c").SetAsInteger(static_cast<int>(100 + i));
    ins.ParamByName("m").SetAsMemo(text(sizes[i], i));
    ins.ParamByName("d").SetAsBlob(binary(sizes[i], i));
    ins.ExecSQL();
  }
  for (const bool live : {false, true}) {
    TQUENTOQuery& q = Query("SELECT Codigo, Nota, Datos FROM Ciudad WHERE Codigo >= 100");
    q.SetRequestLive(live);
    q.Open();
    std::size_t i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
      ASSERT_LT(i, sizes.size());
      const Value nota = q.FieldByName("Nota").GetValue();
      const Value datos = q.FieldByName("Datos").GetValue();
      // An empty BLOB reads as NULL.
      EXPECT_EQ(nota.IsNull(), sizes[i] == 0) << sizes[i];
      EXPECT_EQ(datos.IsNull(), sizes[i] == 0) << sizes[i];
      EXPECT_EQ(nota.ToString(), text(sizes[i], i)) << sizes[i] << (live ? " live" : " canned");
      EXPECT_EQ(datos.ToString(), binary(sizes[i], i)) << sizes[i] << (live ? " live" : " canned");
    }
    EXPECT_EQ(i, sizes.size());
  }
  // A memo marker compared after a longer value matches the shorter text alone.
  TQUENTOQuery& q = Query("SELECT Codigo FROM Ciudad WHERE Nota = :m");
  q.Prepare();
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{2}}) {
    q.ParamByName("m").SetAsMemo(text(sizes[at], at));
    q.Open();
    EXPECT_EQ(RowsOf(q), Rows{std::to_string(100 + at)}) << sizes[at];
    q.Close();
  }
}

TEST_F(QueryTest, BlobChangedByAnotherQueryAfterTheRowWasReadIsReadAgain) {
  TQUENTOQuery& first = Query("UPDATE Ciudad SET Datos = :d WHERE Codigo = 2");
  first.ParamByName("d").SetAsBlob("primero");
  first.ExecSQL();
  TQUENTOQuery& q = Query("SELECT Codigo, Datos FROM Ciudad WHERE Codigo = 2");
  q.SetRequestLive(true);
  q.Open();
  ASSERT_FALSE(q.Eof());
  // Another query rewrites the BLOB of the row the open query holds in its buffer.
  TQUENTOQuery& up = Query("UPDATE Ciudad SET Datos = :d WHERE Codigo = 2");
  const std::string changed = std::string(1200, 'x') + std::string("\0y", 2);
  up.ParamByName("d").SetAsBlob(changed);
  up.ExecSQL();
  // The row's buffer names the old chain, now another BLOB's: the read never gives the old bytes
  // or a mix; it reads the row again and gives the new bytes.
  EXPECT_EQ(q.FieldByName("Datos").GetValue().ToString(), changed);
  q.Refresh();
  EXPECT_EQ(q.FieldByName("Datos").GetValue().ToString(), changed);
  // A row deleted meanwhile cannot be read again: the read still refuses the old chain.
  first.ParamByName("d").SetAsBlob("otra vez");
  first.ExecSQL();
  Run("DELETE FROM Ciudad WHERE Codigo = 2");
  EXPECT_NE(EngineCode([&] { q.FieldByName("Datos").GetValue(); }), 0);
}

TEST_F(QueryTest, SpanishTextGoesThroughParametersUnchanged) {
  TQUENTOQuery& ins = Query("INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (:c, :n, :k)");
  ins.ParamByName("c").SetAsInteger(20);
  ins.ParamByName("n").SetAsString("Bogotá ¿€?");
  ins.ParamByName("k").SetAsString("Ñuñoa");
  ins.ExecSQL();
  TQUENTOQuery& q = Query("SELECT Nombre, Corto FROM Ciudad WHERE Corto = :k");
  q.ParamByName("k").SetAsString("Ñuñoa");
  q.Open();
  EXPECT_EQ(RowsOf(q), Rows{"Bogotá ¿€?|Ñuñoa"});
  EXPECT_EQ(q.FieldByName("Corto").AsString().size(), 7u);  // five characters, two of 2 bytes
  // A character Windows-1252 cannot hold is refused, in a parameter and in the text.
  ins.ParamByName("c").SetAsInteger(21);
  ins.ParamByName("n").SetAsString("Ωmega");
  EXPECT_NE(ErrorText([&] { ins.ExecSQL(); }).find("Windows-1252"), std::string::npos);
  EXPECT_NE(
      ErrorText([&] { Select("SELECT * FROM Ciudad WHERE Nombre = 'Ω'"); }).find("Windows-1252"),
      std::string::npos);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Ciudad WHERE Codigo = 21"), Rows{"0"});
}

TEST_F(QueryTest, ErrorsOfTextAndParameters) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "No SQL statement available"},
      {" ", "No SQL statement available"},
      {"SELECT * FROM Ciudad WHERE Codigo = :nadie", "No value for parameter 'nadie'"},
  };
  for (const Case& c : cases) {
    TQUENTOQuery& q = Query(c.sql);
    EXPECT_EQ(ErrorText([&] { q.Open(); }), c.expected) << c.sql;
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(ErrorText([&] { q.ExecSQL(); }), c.expected) << c.sql;
  }
  // A refused text is engine error 11949 and leaves the query unprepared; once mended, the next
  // Open prepares it again.
  TQUENTOQuery& q = Query("SELEC * FROM Ciudad");
  EXPECT_EQ(EngineCode([&] { q.Prepare(); }), QUENTO_SQLPARSE);
  EXPECT_FALSE(q.Prepared());
  q.SetSQL("SELECT Codigo FROM Ciudad WHERE Nombre = Codigo +");
  EXPECT_EQ(EngineCode([&] { q.Open(); }), QUENTO_SQLPARSE);
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(ErrorText([&] { q.SetSQL("SELECT Codigo FROM Ciudad WHERE Codigo = 3"); }),
            "(no error)");
  q.Open();
  EXPECT_EQ(RowsOf(q), Rows{"3"});
  // Preparing and unpreparing an open query are refused.
  EXPECT_EQ(ErrorText([&] { q.UnPrepare(); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorText([&] { q.ExecSQL(); }), "Cannot perform this operation on an open dataset");
  // A statement without rows cannot be opened as a dataset.
  EXPECT_EQ(ErrorText([&] { Query("DELETE FROM Ciudad WHERE Codigo = 99").Open(); }),
            "Error creating table handle.");
}

TEST_F(QueryTest, PreparedQueriesRunAgainWithNewValues) {
  TQUENTOQuery& q = Query("SELECT Nombre FROM Ciudad WHERE Codigo = :c");
  // Without Prepare the statement lives for one opening only.
  q.ParamByName("c").SetAsInteger(1);
  q.Open();
  EXPECT_TRUE(q.Prepared());
  q.Close();
  EXPECT_FALSE(q.Prepared());
  q.Prepare();
  for (int codigo : {1, 2, 3}) {
    q.ParamByName("c").SetAsInteger(codigo);
    q.Open();
    EXPECT_EQ(q.FieldByName("Nombre").AsString(), (Rows{"Lima", "Cali", "Quito"}[codigo - 1]));
    q.Close();
    EXPECT_TRUE(q.Prepared());
  }
  q.UnPrepare();
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.Database(), nullptr);
}

// A prepared query looks its markers' parameters up once, yet each execution must bind them as
// the parameter list stands then: rebuilt in another order and case, or without a name.
TEST_F(QueryTest, MarkersFollowTheParameterListWhenItChangesBetweenExecutions) {
  TQUENTOQuery& q = Query(
      "SELECT Codigo FROM Ciudad WHERE Codigo >= :desde AND Codigo <= :hasta ORDER BY Codigo");
  q.Prepare();
  q.ParamByName("desde").SetAsInteger(1);
  q.ParamByName("hasta").SetAsInteger(2);
  q.Open();
  EXPECT_EQ(RowsOf(q), (Rows{"1", "2"}));
  q.Close();
  platform::Params& params = q.GetParams();
  params.Clear();
  params.Add("HASTA").SetAsInteger(3);
  params.Add("Desde").SetAsInteger(2);
  q.Open();
  EXPECT_EQ(RowsOf(q), (Rows{"2", "3"}));
  q.Close();
  params[1].SetAsInteger(3);
  q.Open();
  EXPECT_EQ(RowsOf(q), Rows{"3"});
  q.Close();
  // A list assigned as a whole, in the other order.
  platform::Params assigned;
  assigned.Add("desde").SetAsInteger(1);
  assigned.Add("hasta").SetAsInteger(2);
  params = assigned;
  q.Open();
  EXPECT_EQ(RowsOf(q), (Rows{"1", "2"}));
  q.Close();
  params.Clear();
  params.Add("desde").SetAsInteger(1);
  EXPECT_EQ(ErrorText([&] { q.Open(); }), "No se encontró el parámetro 'hasta'.");
  EXPECT_FALSE(q.Active());
}

// A prepared query keeps the layout of its parameter values while their types stay; each
// execution must still bind the values of that moment: NULL, a value of another kind put into
// the same type, a parameter changing its type and changing it back.
TEST_F(QueryTest, PreparedQueriesBindEachExecutionsValuesWhateverTheirTypes) {
  TQUENTOQuery& q = Query(
      "SELECT Codigo FROM Ciudad WHERE Codigo >= :desde AND Codigo <= :hasta ORDER BY Codigo");
  q.Prepare();
  platform::Param& desde = q.ParamByName("desde");
  platform::Param& hasta = q.ParamByName("hasta");
  struct Step {
    std::string Name;
    std::function<void()> Set;
    Rows Expected;
  };
  const std::vector<Step> steps = {
      {"integers",
       [&] {
         desde.SetAsInteger(1);
         hasta.SetAsInteger(2);
       },
       {"1", "2"}},
      {"other integers",
       [&] {
         desde.SetAsInteger(2);
         hasta.SetAsInteger(3);
       },
       {"2", "3"}},
      {"NULL", [&] { desde.Clear(); }, {}},
      {"value again", [&] { desde.SetAsInteger(2); }, {"2", "3"}},
      {"a float into the integer", [&] { hasta.SetValue(Value(2.0)); }, {"2"}},
      {"float type", [&] { desde.SetAsFloat(1.5); }, {"2"}},
      {"small integer type", [&] { desde.SetAsSmallInt(1); }, {"1", "2"}},
      {"integer again", [&] { desde.SetAsInteger(2); }, {"2"}},
      {"large integers",
       [&] {
         desde.SetAsLargeInt(1);
         hasta.SetAsLargeInt(1);
       },
       {"1"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Set();
    q.Open();
    EXPECT_EQ(RowsOf(q), step.Expected);
    q.Close();
  }
  EXPECT_TRUE(q.Prepared());
}

// Text parameters of a prepared query are written again in place while their engine text keeps
// its length; each execution must still bind the text of that moment: another text of the same
// length, one whose trailing blanks go, longer and shorter ones, NULL, a long one as a memo, one
// of the same length in Windows-1252 but not in UTF-8, and a refused character between two.
TEST_F(QueryTest, PreparedQueriesBindEachExecutionsTexts) {
  TQUENTOQuery& q = Query("SELECT Codigo FROM Ciudad WHERE Nombre = :n ORDER BY Codigo");
  q.Prepare();
  platform::Param& nombre = q.ParamByName("n");
  struct Step {
    std::string Text;
    Rows Expected;
    bool Refused = false;  // a character Windows-1252 lacks
  };
  const std::vector<Step> steps = {
      {"Lima", {"1"}},  {"Cali", {"2"}}, {"Cali  ", {"2"}}, {"Quito", {"3"}},
      {"Lima ", {"1"}}, {"", {}},        {"Lima", {"1"}},   {std::string(300, 'x'), {}},
      {"Cali", {"2"}},  {"Limá", {}},    {"Lima", {"1"}},   {"Ωima", {}, true},
      {"Cali", {"2"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Text);
    nombre.SetAsString(step.Text);
    if (step.Refused) {
      EXPECT_NE(ErrorText([&] { q.Open(); }).find("Windows-1252"), std::string::npos);
      EXPECT_FALSE(q.Active());
      continue;
    }
    q.Open();
    EXPECT_EQ(RowsOf(q), step.Expected);
    q.Close();
  }
  EXPECT_TRUE(q.Prepared());
}

TEST_F(QueryTest, ExecSqlOpensOnRowsAndCountsChanges) {
  TQUENTOQuery& up = Query("UPDATE Ciudad SET Corto = :k WHERE Codigo >= :desde");
  up.ParamByName("k").SetAsString("X");
  up.ParamByName("desde").SetAsInteger(2);
  up.ExecSQL();
  EXPECT_FALSE(up.Active());
  EXPECT_EQ(up.RowsAffected(), 2);
  EXPECT_GE(up.ExecutionTime(), 0.0);
  TQUENTOQuery& sel = Query("SELECT Codigo FROM Ciudad WHERE Corto = 'X'");
  sel.ExecSQL();
  EXPECT_TRUE(sel.Active());
  EXPECT_EQ(RowsOf(sel), (Rows{"2", "3"}));
  sel.Close();
  EXPECT_EQ(sel.Database(), nullptr);
}

TEST_F(QueryTest, LiveResultsChangeTheTableAndCannedOnesTheirCopy) {
  struct Case {
    bool live;
    std::string after;
  };
  for (const Case& c : {Case{false, "Cali"}, Case{true, "Santiago de Cali"}}) {
    TQUENTOQuery& q = Query("SELECT Codigo, Nombre FROM Ciudad WHERE Codigo >= :desde");
    q.SetRequestLive(c.live);
    q.ParamByName("desde").SetAsInteger(2);
    q.Open();
    EXPECT_EQ(RowsOf(q), (Rows{"2|Cali", "3|Quito"})) << c.live;
    ASSERT_TRUE(q.CanModify()) << c.live;
    q.First();
    q.Edit();
    q.FieldByName("Nombre").SetAsString("Santiago de Cali");
    q.Post();
    EXPECT_EQ(RowsOf(q), (Rows{"2|Santiago de Cali", "3|Quito"})) << c.live;
    EXPECT_EQ(Select("SELECT Nombre FROM Ciudad WHERE Codigo = 2"), Rows{c.after}) << c.live;
  }
  // ReadOnly (set while closed) keeps any result from being changed.
  TQUENTOQuery& q = Query("SELECT Codigo FROM Ciudad");
  q.SetRequestLive(true);
  q.SetReadOnly(true);
  q.Open();
  EXPECT_FALSE(q.CanModify());
  EXPECT_THROW(q.SetReadOnly(false), EDatabaseError);
}

// Deleting the middle row of a result: a live one deletes it from the table, a canned one from
// its own copy only; the rows around it stay, and a reopened result counts what is left.
TEST_F(QueryTest, DeleteRemovesTheRowFromLiveResultsAndFromCannedCopiesOnly) {
  Run("INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (4, 'Cuzco', 'CUZ')");
  struct Case {
    bool live;
    std::string sql;
    Rows tableAfter;
  };
  const Rows all{"1", "2", "3", "4"};
  const Rows withoutCali{"1", "3", "4"};
  for (const Case& c :
       {Case{false, "SELECT Codigo, Nombre FROM Ciudad", all},
        Case{false, "SELECT Codigo, Nombre FROM Ciudad ORDER BY Codigo", all},
        Case{true, "SELECT Codigo, Nombre FROM Ciudad", withoutCali},
        Case{true, "SELECT Codigo, Nombre FROM Ciudad ORDER BY Codigo", withoutCali}}) {
    TQUENTOQuery& q = Query(c.sql);
    q.SetRequestLive(c.live);
    q.Open();
    ASSERT_TRUE(q.CanModify()) << c.sql;
    ASSERT_TRUE(q.Locate("Codigo", {Value(2)})) << c.sql;
    q.Delete();
    EXPECT_EQ(q.FieldByName("Codigo").AsInteger(), 3) << c.sql;
    EXPECT_EQ(q.RecordCount(), 3) << c.sql;
    EXPECT_EQ(RowsOf(q), (Rows{"1|Lima", "3|Quito", "4|Cuzco"})) << c.live << c.sql;
    q.Close();
    q.Open();
    EXPECT_EQ(q.RecordCount(), static_cast<int>(c.tableAfter.size())) << c.live << c.sql;
    q.Close();
    EXPECT_EQ(Select("SELECT Codigo FROM Ciudad ORDER BY Codigo"), c.tableAfter) << c.live << c.sql;
    if (c.live) Run("INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (2, 'Cali', 'CAL')");
  }
}

// Deleting the first or the last row of a result leaves its neighbour active: the row after the
// first, the row before the last (then at the end); the count drops by one either way.
TEST_F(QueryTest, DeletingTheFirstOrLastRowLeavesItsNeighbourActive) {
  struct Case {
    bool live;
    std::string sql;
  };
  struct Row {
    int deleted, active;
    bool eof;
    const char* values;
  };
  const Row rows[] = {{1, 2, false, "'Lima', 'LIM'"}, {3, 2, true, "'Quito', 'UIO'"}};
  for (const Case& c : {Case{false, "SELECT Codigo FROM Ciudad"},
                        Case{false, "SELECT Codigo FROM Ciudad ORDER BY Codigo DESC"},
                        Case{true, "SELECT Codigo FROM Ciudad"},
                        Case{true, "SELECT Codigo FROM Ciudad ORDER BY Codigo"}}) {
    for (const Row& r : rows) {
      TQUENTOQuery& q = Query(c.sql);
      q.SetRequestLive(c.live);
      q.Open();
      const bool descending = c.sql.find("DESC") != std::string::npos;
      const int deleted = descending ? 4 - r.deleted : r.deleted;
      ASSERT_TRUE(q.Locate("Codigo", {Value(deleted)})) << c.sql;
      q.Delete();
      EXPECT_EQ(q.FieldByName("Codigo").AsInteger(), descending ? 4 - r.active : r.active)
          << c.live << c.sql << deleted;
      EXPECT_EQ(q.Eof(), r.eof) << c.live << c.sql << deleted;
      EXPECT_EQ(q.RecordCount(), 2) << c.live << c.sql << deleted;
      q.Close();
      if (c.live)
        Run("INSERT INTO Ciudad (Codigo, Nombre, Corto) VALUES (" + std::to_string(deleted) + ", " +
            rows[deleted == 1 ? 0 : 1].values + ")");
    }
  }
}

TEST_F(QueryTest, MasterDataSourceFillsParametersWithoutValues) {
  Run("CREATE TABLE Barrio (Ciudad INTEGER, Nombre CHAR(20))");
  Run("INSERT INTO Barrio VALUES (1, 'Miraflores'); INSERT INTO Barrio VALUES (1, 'Barranco'); "
      "INSERT INTO Barrio VALUES (3, 'La Floresta')");
  TQUENTOQuery& master = Query("SELECT Codigo FROM Ciudad ORDER BY Codigo");
  master.Open();
  platform::DataSource source(&master);
  TQUENTOQuery& detail = Query("SELECT Nombre FROM Barrio WHERE Ciudad = :Codigo ORDER BY Nombre");
  detail.SetDataSource(&source);
  detail.Open();
  EXPECT_EQ(RowsOf(detail), (Rows{"Barranco", "Miraflores"}));
  master.Next();
  EXPECT_EQ(RowsOf(detail), Rows{});
  master.Next();
  EXPECT_EQ(RowsOf(detail), Rows{"La Floresta"});
  EXPECT_FALSE(detail.ParamByName("Codigo").Bound());
  // A value of its own wins over the master's.
  detail.ParamByName("Codigo").SetAsInteger(1);
  master.First();
  EXPECT_EQ(RowsOf(detail), (Rows{"Barranco", "Miraflores"}));
  master.Last();
  EXPECT_EQ(RowsOf(detail), (Rows{"Barranco", "Miraflores"}));
  // A source leading back to the query is refused.
  platform::DataSource own(&detail);
  EXPECT_EQ(ErrorText([&] { detail.SetDataSource(&own); }), "Circular data links are not allowed.");
  detail.Close();
  detail.SetDataSource(nullptr);
}

// The detail fields of a query are its fields named after parameters that the master has too:
// a parameter the master lacks, or one without a result column of its name, makes no pair.
TEST_F(QueryTest, DetailLinkFieldsPairParametersWithMasterFields) {
  Run("CREATE TABLE Barrio (Ciudad INTEGER, Nombre CHAR(20))");
  TQUENTOQuery& master = Query("SELECT Codigo, Corto FROM Ciudad");
  master.Open();
  platform::DataSource source(&master);
  TQUENTOQuery& detail = Query(
      "SELECT Ciudad AS Codigo, Nombre FROM Barrio "
      "WHERE Ciudad = :codigo OR Nombre = :Nombre OR Nombre = :Corto");
  std::vector<platform::Field*> from{&master.Fields(1)}, to{&master.Fields(1)};
  detail.GetDetailLinkFields(from, to);
  EXPECT_TRUE(from.empty() && to.empty());  // no master yet
  detail.SetDataSource(&source);
  detail.ParamByName("Nombre").SetAsString("Centro");
  detail.Open();
  detail.GetDetailLinkFields(from, to);
  ASSERT_EQ(from.size(), 1u);
  ASSERT_EQ(to.size(), 1u);
  EXPECT_EQ(from[0], &master.FieldByName("Codigo"));
  EXPECT_EQ(to[0], &detail.FieldByName("Codigo"));
  detail.Close();
  detail.SetDataSource(nullptr);
}

}  // namespace
}  // namespace engine
