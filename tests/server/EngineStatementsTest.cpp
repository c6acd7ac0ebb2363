// Results read through the server's statement runner: a result without BLOB fields is read a
// batch of records at a time and decoded from the records, one with a BLOB steps the query row
// by row. Both must give the same values, of every type, with NULLs, in every batch. Rows the
// server encodes straight to the reply's bytes must be the bytes of those values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "net/NetTestSupport.h"
#include "server/EnginePool.h"
#include "server/EngineStatements.h"
#include "server/LEDefService.h"
#include "server/ServerTestSupport.h"

namespace {

using platform::EncodedRows;
using platform::FieldType;
using platform::Value;
using platform::WireRow;
using platform::WireValue;

constexpr int kRows = 130;  // two whole batches of 64 and a part

const char kColumns[] = "Id, Corto, Nombre, Costo, Tasa, Dia, Hora, Momento, Activo, Monto, Crudo";

class EngineStatementsTest : public ::testing::Test {
 protected:
  EngineStatementsTest() : folder_(servertest::TempBase()) {
    session_.SetSessionName("StatementsTest");
    database_ = std::make_unique<engine::TQUENTODatabase>(&session_);
    database_->SetDatabaseName("StatementsTestDb");
    database_->SetDirectory(folder_.Path());
    database_->Open();
    Run("CREATE TABLE Filas (Id INTEGER, Corto SMALLINT, Nombre VARCHAR(30), Costo MONEY, "
        "Tasa FLOAT, Dia DATE, Hora TIME, Momento TIMESTAMP, Activo BOOLEAN, "
        "Monto DECIMAL(10, 2), Crudo BYTES(4), Nota MEMO, PRIMARY KEY (Id))",
        {});
    for (int i = 0; i < kRows; ++i) {
      // Every seventh row holds NULL in each field but its key.
      const bool empty = i % 7 == 3;
      const auto v = [empty](Value value) { return empty ? Value() : value; };
      Run("INSERT INTO Filas VALUES (:id, :corto, :nombre, :costo, :tasa, :dia, :hora, "
          ":momento, :activo, :monto, :crudo, :nota)",
          {{"id", FieldType::Integer, Value(i)},
           {"corto", FieldType::Smallint, v(Value(i - 65))},
           {"nombre", FieldType::String, v(Value("Señal número " + std::to_string(i)))},
           {"costo", FieldType::Currency, v(Value(platform::Currency{12345678LL * i}))},
           {"tasa", FieldType::Float, v(Value(i / 8.0))},
           {"dia", FieldType::Date, v(Value(platform::DateTime::FromDay(739000 + i)))},
           {"hora", FieldType::Time, v(Value(platform::DateTime{i * 1000LL}))},
           {"momento", FieldType::DateTime,
            v(Value(platform::DateTime::FromParts(2024, 6, 1, i % 24, 5, 7, 9)))},
           {"activo", FieldType::Boolean, v(Value(i % 2 == 0))},
           {"monto", FieldType::BCD, v(Value(platform::Currency{i * 2500LL}))},
           {"crudo", FieldType::Bytes, v(Value(std::string("\x00\xFF", 2) + "é"))},
           {"nota", FieldType::Memo, v(Value("Nota de la fila " + std::to_string(i)))}});
    }
  }
  ~EngineStatementsTest() override {
    cache_.Clear();
    database_.reset();
  }

  // The query service over the test database, on a port of its own, with Sessions pooled engine
  // sessions and the sample template's users; started at once.
  struct QueryServer {
    QueryServer(engine::TQUENTODatabase& database, std::size_t sessions) : Pool(database) {
      Pool.SetSessions(sessions, {});
      Templates.SetRow(test::SampleTemplateBlob());
      App.RegisterService("DEF_QUERY", "kbmMW_1.0",
                          [this] { return std::make_unique<server::TLEDefService>(Pool); });
      App.Start();
    }
    server::EnginePool Pool;
    test::MemoryTemplateStore Templates;
    platform::AppServer App{{}, Templates};
  };

  void Run(const std::string& sql, const std::vector<server::StatementParam>& params) {
    server::RunStatement(*database_, sql, params, nullptr, &cache_);
  }
  // The rows of Filas whose Id is below `below`, in Id order, through the cache.
  std::vector<WireRow> Read(const std::string& columns, int below) {
    server::WholeResult r =
        server::ReadAll(*database_, "select " + columns + " from Filas where Id < :below",
                        {{"below", FieldType::Integer, Value(below)}}, &cache_);
    std::sort(r.Rows.begin(), r.Rows.end(),
              [](const WireRow& a, const WireRow& b) { return a[0].Int < b[0].Int; });
    return r.Rows;
  }

  servertest::Folder folder_;
  engine::TQUENTOSession session_;
  std::unique_ptr<engine::TQUENTODatabase> database_;
  server::StatementCache cache_;
};

TEST_F(EngineStatementsTest, BatchedAndSteppedReadsGiveTheSameValues) {
  // Growing and then shrinking: a kept statement's run gives its own rows only, however many the
  // run before it gave.
  for (int below : {0, 1, 63, 64, 65, 128, kRows, 65, 1, 0}) {
    SCOPED_TRACE("rows below " + std::to_string(below));
    // Each text twice: the second run is the cached statement's.
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<WireRow> batched = Read(kColumns, below);
      const std::vector<WireRow> stepped = Read(std::string(kColumns) + ", Nota", below);
      ASSERT_EQ(batched.size(), static_cast<std::size_t>(below));
      ASSERT_EQ(stepped.size(), batched.size());
      for (std::size_t i = 0; i < batched.size(); ++i) {
        const WireRow& row = batched[i];
        const WireRow first(stepped[i].begin(), stepped[i].end() - 1);
        EXPECT_EQ(row, first) << "row " << i;
        EXPECT_EQ(row[0], WireValue::Integer(static_cast<std::int32_t>(i)));
        if (i % 7 == 3) {
          for (std::size_t f = 1; f < row.size(); ++f) EXPECT_TRUE(row[f].IsNull()) << f;
          EXPECT_TRUE(stepped[i].back().IsNull());
          continue;
        }
        EXPECT_EQ(row[1], WireValue::SmallInt(static_cast<std::int16_t>(i - 65)));
        EXPECT_EQ(row[2], WireValue::String("Señal número " + std::to_string(i)));
        EXPECT_EQ(row[3], WireValue::Currency(12345678LL * static_cast<std::int64_t>(i)));
        EXPECT_EQ(row[4], WireValue::Float64(static_cast<double>(i) / 8.0));
        EXPECT_EQ(row[5], WireValue::Date(static_cast<std::int32_t>(739000 + i)));
        EXPECT_EQ(row[6], WireValue::Time(static_cast<std::int32_t>(i * 1000)));
        EXPECT_EQ(row[8], WireValue::Boolean(i % 2 == 0));
        EXPECT_EQ(row[10], WireValue::Bytes(std::string("\x00\xFF", 2) + "é"));
        EXPECT_EQ(stepped[i].back(), WireValue::String("Nota de la fila " + std::to_string(i)));
      }
    }
  }
}

// The rows of `sql` encoded for the reply, as the server sends them, against the same rows read
// as values and then encoded.
void ExpectEncodedAsDecoded(engine::TQUENTODatabase& database, server::StatementCache& cache,
                            const std::string& sql,
                            const std::vector<server::StatementParam>& params) {
  const server::WholeResult decoded = server::ReadAll(database, sql, params, &cache);
  EncodedRows expected;
  for (const WireRow& row : decoded.Rows) {
    platform::WireBuffer& out = expected.BeginRow();
    for (const WireValue& v : row) platform::WriteValue(out, v);
  }
  std::vector<platform::WireFieldDef> fields;
  std::string encoded;
  std::size_t count = 0;
  server::ResultReceiver receiver;
  receiver.Fields = [&](const std::vector<platform::WireFieldDef>& f) { fields = f; };
  receiver.Row = [](const WireRow&) { ADD_FAILURE() << "a row came decoded"; };
  receiver.Rows = [&](const EncodedRows& rows) {
    EXPECT_GT(rows.Count(), 0u);
    encoded.append(rows.Bytes());
    count += rows.Count();
  };
  server::RunStatement(database, sql, params, &receiver, &cache);
  EXPECT_EQ(fields, decoded.Fields);
  EXPECT_EQ(count, decoded.Rows.size());
  EXPECT_EQ(encoded, expected.Bytes());
}

TEST_F(EngineStatementsTest, EncodedRowsAreTheBytesOfTheDecodedRows) {
  // Texts beyond ASCII (the bytes of Windows-1252 that are not Latin-1 among them) and the
  // extremes of the numbers.
  Run("INSERT INTO Filas VALUES (:id, :corto, :nombre, :costo, :tasa, :dia, :hora, :momento, "
      ":activo, :monto, :crudo, :nota)",
      {{"id", FieldType::Integer, Value(-7)},
       {"corto", FieldType::Smallint, Value(-32768)},
       {"nombre", FieldType::String, Value("€‰“Ñandú”ŸÿžŽ " + std::string(10, 'x'))},
       {"costo", FieldType::Currency, Value(platform::Currency{-922337203685477LL})},
       {"tasa", FieldType::Float, Value(-1.0e300)},
       {"dia", FieldType::Date, Value(platform::DateTime::FromDay(1))},
       {"hora", FieldType::Time, Value(platform::DateTime{86399999})},
       {"momento", FieldType::DateTime, Value(platform::DateTime::FromParts(1, 1, 1, 0, 0, 0, 1))},
       {"activo", FieldType::Boolean, Value(false)},
       {"monto", FieldType::BCD, Value(platform::Currency{-12345600LL})},
       {"crudo", FieldType::Bytes, Value(std::string("\0\0\0\0", 4))},
       {"nota", FieldType::Memo, Value(std::string())}});
  Run("CREATE TABLE Tipos (Clave AUTOINC, Palabra WORD, Grande LARGEINT, Letra CHAR(1), "
      "PRIMARY KEY (Clave))",
      {});
  for (int i = 0; i < 70; ++i) {
    Run("INSERT INTO Tipos (Palabra, Grande, Letra) VALUES (:p, :g, :l)",
        {{"p", FieldType::Word, i % 5 == 0 ? Value() : Value(65535 - i)},
         {"g", FieldType::Largeint, Value(static_cast<long long>(-9223372036854775807LL + i))},
         {"l", FieldType::String, i % 3 == 0 ? Value() : Value(std::string(1, 'a' + i % 26))}});
  }
  for (int below : {-6, 1, 63, 64, 65, kRows}) {
    SCOPED_TRACE("rows below " + std::to_string(below));
    const std::vector<server::StatementParam> params = {
        {"below", FieldType::Integer, Value(below)}};
    for (const std::string& columns :
         {std::string(kColumns), std::string(kColumns) + ", Nota", std::string("Id * 2, Nombre")}) {
      SCOPED_TRACE(columns);
      ExpectEncodedAsDecoded(*database_, cache_,
                             "select " + columns + " from Filas where Id < :below", params);
    }
  }
  ExpectEncodedAsDecoded(*database_, cache_, "select * from Tipos", {});
  ExpectEncodedAsDecoded(*database_, cache_, "select Letra, count(*) from Tipos group by Letra",
                         {});
}

// A client that goes away while its result streams costs the server that connection only: the
// session it leased and the statement it was read through serve the next requests, and a
// write, which waits for every lease, runs.
TEST_F(EngineStatementsTest, AClientLostMidResultLeavesTheServerServing) {
  QueryServer server(*database_, 2);
  platform::AppServer& app = server.App;
  platform::Request logon;
  logon.Header.Kind = platform::RequestKind::Logon;
  logon.Header.User = "pedro";
  // Over a megabyte of rows: the server is still reading them when the client leaves.
  const std::string join = "select a.Id, a.Nombre, b.Id, b.Nombre from Filas a, Filas b";
  {
    test::RawSocket raw(app.Port());
    ASSERT_TRUE(raw.Connected());
    raw.Send(test::RequestBytes(logon) + test::RequestBytes(test::RowsRequest(join)));
    std::string got;
    bool closed = false;
    while (got.size() < 40000 && !closed) got += raw.ReadUntilClosed(closed, 20);
    ASSERT_FALSE(closed);
  }  // gone, with the rest of the result unread
  platform::ClientSettings settings;
  settings.Port = app.Port();
  platform::ClientConnection client(settings);
  client.Logon("pedro", "");
  EXPECT_EQ(client.Call(test::RowsRequest(join)).Rows.size(), std::size_t{kRows} * kRows);
  platform::Request insert = test::RowsRequest("INSERT INTO Filas (Id) VALUES (5000)");
  insert.Header.Kind = platform::RequestKind::Execute;
  EXPECT_EQ(client.Call(insert).RowsAffected, 1);
  EXPECT_EQ(client.Call(test::RowsRequest("select Id from Filas where Id = 5000")).Rows.size(), 1u);
  bool one = false;
  for (int i = 0; i < 500 && !one; ++i) {
    one = app.OpenConnections() == 1;
    if (!one) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(one);
  app.Stop();
}

// Clients served at once, each on its connection, while another writes: every reader gets the
// row it asked for, none another's or a mixed one, and every row written is there at the end.
// The requests of all of them pass the engine's call section one at a time.
TEST_F(EngineStatementsTest, ClientsAtOnceGetTheirOwnRowsBesideAWriter) {
  QueryServer server(*database_, 3);
  platform::AppServer& app = server.App;
  platform::ClientSettings settings;
  settings.Port = app.Port();
  constexpr int kReaders = 5;
  constexpr int kReads = 60;
  constexpr int kWrites = 40;
  std::vector<std::thread> clients;
  for (int t = 0; t < kReaders; ++t) {
    clients.emplace_back([&settings, t] {
      platform::ClientConnection client(settings);
      client.Logon("pedro", "");
      for (int i = 0; i < kReads; ++i) {
        const int id = (t * 37 + i * 11) % kRows;
        const platform::ClientResult r = client.Call(test::RowsRequest(
            "select Id, Nombre from Filas where Id = :id", {{"id", WireValue::Integer(id)}}));
        ASSERT_EQ(r.Rows.size(), 1u) << "reader " << t << " id " << id;
        EXPECT_EQ(r.Rows[0][0], WireValue::Integer(id));
        EXPECT_EQ(r.Rows[0][1], id % 7 == 3
                                    ? WireValue::Null()
                                    : WireValue::String("Señal número " + std::to_string(id)));
      }
    });
  }
  clients.emplace_back([&settings] {
    platform::ClientConnection client(settings);
    client.Logon("pedro", "");
    for (int i = 0; i < kWrites; ++i) {
      platform::Request insert = test::RowsRequest(
          "INSERT INTO Filas (Id, Nombre) VALUES (:id, :n)",
          {{"id", WireValue::Integer(1000 + i)}, {"n", WireValue::String("Nueva")}});
      insert.Header.Kind = platform::RequestKind::Execute;
      EXPECT_EQ(client.Call(insert).RowsAffected, 1);
    }
  });
  for (std::thread& c : clients) c.join();
  platform::ClientConnection client(settings);
  client.Logon("pedro", "");
  const platform::ClientResult written =
      client.Call(test::RowsRequest("select Id from Filas where Nombre = 'Nueva'"));
  EXPECT_EQ(written.Rows.size(), std::size_t{kWrites});
  app.Stop();
}

// A connection's thread keeps what it learnt of the texts it ran last (their parameters, whether
// they only read): texts beyond those it keeps, texts too long to keep, and a text that names
// its parameters otherwise than the one before it each bind their own values, round after round.
// A loop over more texts than the cache holds keeps most of them prepared from one turn to the
// next (dropping the least recently run would prepare every text of every turn again), and a
// later loop over other texts takes the room of the earlier one once that has gone unused.
TEST_F(EngineStatementsTest, ALoopLongerThanTheCacheKeepsMostOfItsTextsPrepared) {
  constexpr std::size_t kCapacity = server::StatementCache::kCapacity;
  const auto turn = [this](const std::string& loop, std::size_t texts) {
    const std::size_t before = cache_.Preparations();
    for (std::size_t k = 0; k < texts; ++k) {
      const int id = static_cast<int>(k % kRows);
      const std::vector<WireRow> rows =
          server::ReadAll(
              *database_,
              "select Id from Filas where Id = :id /* " + loop + std::to_string(k) + " */",
              {{"id", FieldType::Integer, Value(id)}}, &cache_)
              .Rows;
      EXPECT_EQ(rows.size(), 1u);
    }
    return cache_.Preparations() - before;
  };
  const std::size_t texts = kCapacity + kCapacity / 4;
  EXPECT_EQ(turn("a", texts), texts);
  // Three quarters of the texts stay prepared (the fixture's INSERT holds one place).
  for (int i = 0; i < 3; ++i) EXPECT_LE(turn("a", texts), texts / 4);
  // Another loop: its first turns prepare its texts while the first loop's go stale, its later
  // turns find most of them prepared.
  for (int i = 0; i < 3; ++i) turn("b", texts);
  EXPECT_LE(turn("b", texts), texts / 4);
}

TEST_F(EngineStatementsTest, EachTextBindsItsOwnParametersAcrossManyTexts) {
  QueryServer server(*database_, 2);
  platform::ClientSettings settings;
  settings.Port = server.App.Port();
  platform::ClientConnection client(settings);
  client.Logon("pedro", "");
  constexpr int kTexts = 40;
  const std::string padding = " /*" + std::string(5000, 'x') + "*/";
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kTexts; ++k) {
      const std::string name = "p" + std::to_string(k);
      // Some texts name the parameter twice, one takes the key as its second parameter, and
      // every fifth text is too long to be kept.
      std::string sql = "select Id, Corto from Filas where Id = :" + name;
      std::vector<platform::WireParam> params{{name, WireValue::Integer((k * 3 + round) % kRows)}};
      if (k % 3 == 1) sql += " and Id = :" + name;
      if (k % 3 == 2) {
        sql = "select Id, Corto from Filas where Corto = :c" + name + " or Id = :" + name;
        params.insert(params.begin(), {"c" + name, WireValue::Integer(-1000)});
      }
      if (k % 5 == 4) sql += padding;
      const platform::ClientResult r = client.Call(test::RowsRequest(sql, params));
      ASSERT_EQ(r.Rows.size(), 1u) << sql.substr(0, 80) << " round " << round;
      EXPECT_EQ(r.Rows[0][0], WireValue::Integer((k * 3 + round) % kRows));
    }
    // A write among them still runs as one.
    platform::Request update =
        test::RowsRequest("update Filas set Corto = :corto where Id = :id",
                          {{"corto", WireValue::SmallInt(static_cast<std::int16_t>(round))},
                           {"id", WireValue::Integer(0)}});
    update.Header.Kind = platform::RequestKind::Execute;
    EXPECT_EQ(client.Call(update).RowsAffected, 1);
  }
  server.App.Stop();
}

}  // namespace

namespace {

// A SELECT reads only unless it writes INTO a table; keywords count in any case and only outside
// comments, quoted texts and names.
TEST(EngineStatementsReadsOnly, TellsReadsFromWrites) {
  const struct {
    const char* Sql;
    bool Reads;
  } cases[] = {
      {"select * from Centrales", true},
      {"  SeLeCt Nombre FROM Centrales", true},
      {"select Nombre into Copia from Centrales", false},
      {"SELECT a FROM t INTO x", false},
      {"select 'into' from t", true},
      {"select \"into\" from t", true},
      {"select [into] from t", true},
      {"select a -- into x\n from t", true},
      {"select a /* into x */ from t", true},
      {"select intox, xinto from t", true},
      {"selecting from t", false},
      {"insert into t select * from u", false},
      {"update t set a = 1", false},
      {"-- select\ndelete from t", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(server::ReadsOnly(c.Sql), c.Reads) << c.Sql;
}

}  // namespace
