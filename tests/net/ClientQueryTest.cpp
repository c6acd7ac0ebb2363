// The client's query against a real server on loopback, whose query service answers as each test
// scripts it: statements and typed parameters as the service receives them, result streams
// turned into typed fields and rows, change logs written back exactly (old and new values, table,
// key fields, flags), new keys merged, refused rows reported, several datasets and the
// statements before them in one request, a lost connection that is not retried.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/AppServer.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/ClientQuery.h"
#include "platform/net/NetError.h"
#include "security/MemoryTemplateStore.h"
#include "security/SecurityTestSupport.h"

namespace {

using namespace platform;

// Fills the wire definition by position, so the arguments after the name and type are easy to
// swap: subtype, size, scale, then the two flags. WF("idOperador", 5, 0, 0, 0, true) is a required
// field of type 5, which the client reads as Smallint, while WF("Precio", 7, 21) sets a subtype
// and no size.
WireFieldDef WF(const std::string& name, std::uint8_t type, std::uint8_t subType = 0,
                std::uint32_t size = 0, std::uint16_t scale = 0, bool required = false,
                bool autoIncrement = false) {
  return {name, type, subType, size, scale, required, autoIncrement};
}

// One write-back that the service has read to its end: the request's header and, for each dataset
// in the order sent, its own header with its list of changes. A request cut off on the way leaves
// no entry of this kind.
struct Resolved {
  RequestHeader Header;
  std::vector<std::pair<DatasetHeader, std::vector<Change>>> Datasets;
};

// Reads a resolve's change log whole; `seen` hears of each change as it is read.
std::vector<std::pair<DatasetHeader, std::vector<Change>>> ReadChangeLog(
    ServerCall& call, const std::function<void(const Change&)>& seen) {
  std::vector<std::pair<DatasetHeader, std::vector<Change>>> out;
  DatasetHeader header;
  // Each dataset's changes are drained before the next header is asked for, because the same
  // header variable is filled again on each turn; the copy put into the list is what keeps it. An
  // ELinkError raised while reading passes through and drops what was read so far.
  while (call.NextDataset(header)) {
    std::vector<Change> changes;
    Change change;
    while (call.NextChange(change)) {
      // Told before the change is stored and while later ones may still be on their way, which is
      // how the InsertRows test learns that the first row has arrived. The check is needed because
      // calling an empty std::function raises std::bad_function_call.
      if (seen) seen(change);
      changes.push_back(change);
    }
    out.emplace_back(header, std::move(changes));
  }
  return out;
}

// A server with "DEF_QUERY" answering through the fixture's Rows, Execute and Resolve handlers,
// and a pool logged on to it.
class ClientQueryTest : public ::testing::Test {
 protected:
  using ResolveHandler = std::function<void(
      ServerCall&, const std::vector<std::pair<DatasetHeader, std::vector<Change>>>&)>;

  // Runs on the server's side, on another thread than the test body, so what it leaves in the
  // fixture's lists and counter goes through mutex_. It keeps no state but the reference to the
  // fixture, and each request is answered by whatever handler the fixture holds at that moment.
  class ScriptedService : public QueryService {
   public:
    explicit ScriptedService(ClientQueryTest& test) : test_(test) {}
    // Rows and Execute requests are noted in headers_, write-backs in resolved_, so an empty
    // Headers() says nothing about write-backs. Both are noted before the handler runs: a request
    // that its handler refuses still counts as one that arrived.
    void Serve(ServerCall& call) override {
      const RequestHeader& h = call.Header();
      if (h.Kind != RequestKind::Resolve) {
        {
          // The lock lives only in this inner block. The handlers called after it may wait for the
          // client, and the test may ask for Headers() meanwhile; neither would get through if the
          // lock were held during the call.
          std::lock_guard<std::mutex> lock(test_.mutex_);
          test_.headers_.push_back(h);
        }
        if (h.Kind == RequestKind::Execute) return test_.OnExecute(call);
        return test_.OnRows(call);
      }
      Resolved r{h, {}};
      try {
        r.Datasets = ReadChangeLog(call, test_.OnChange);
      } catch (const ELinkError&) {
        {
          // A write-back whose stream breaks off is counted here instead of being added to
          // resolved_, and OnResolve is not called for it. The exception is raised again so that
          // the server handles the broken link as it would for a service without this counting.
          std::lock_guard<std::mutex> lock(test_.mutex_);
          ++test_.cutResolves_;
        }
        test_.cut_.notify_all();
        throw;
      }
      {
        std::lock_guard<std::mutex> lock(test_.mutex_);
        // Recorded once the whole log has been read and before OnResolve answers. Tests whose
        // handler throws or blocks depend on this order to find the write-back in Resolves().
        test_.resolved_.push_back(r);
      }
      test_.OnResolve(call, r.Datasets);
    }

   private:
    ClientQueryTest& test_;
  };

  // The service is registered before the server starts, and the port is asked of the started
  // server, so the pool settings have to come after Start. The factory captures the fixture and
  // makes a ScriptedService over it at each call. A failure to log on raises here, before the test
  // body runs.
  ClientQueryTest() {
    templates_.SetRow(test::SampleTemplateBlob());
    server_ = std::make_unique<AppServer>(ServerSettings{}, templates_);
    server_->RegisterService("DEF_QUERY", "kbmMW_1.0",
                             [this] { return std::make_unique<ScriptedService>(*this); });
    server_->Start();
    ClientSettings settings;
    settings.Port = server_->Port();
    settings.ConnectTimeout = std::chrono::milliseconds(5000);
    pool_ = std::make_unique<ClientConnectionPool>(settings);
    pool_->Logon("pedro", "");
  }

  // Points the query at the service registered in the constructor and gives it its statement.
  // Parameters named in the statement exist from SetSQL on, so tests call this first and set
  // values afterwards. Queries that go together in one request must share the pool, service and
  // session set here.
  void Prepare(ClientQuery& q, const std::string& statement) {
    q.SetConnectionPool(pool_.get());
    q.SetQueryService("DEF_QUERY");
    q.SetSessionName("DEFSESSION");
    q.SetSQL(statement);
  }

  // Returns a copy, since the service may add to the list from its own thread. The copy is a
  // temporary: take a header by value from it, or give the vector a name before keeping references
  // into it.
  std::vector<RequestHeader> Headers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return headers_;
  }
  std::vector<Resolved> Resolves() {
    std::lock_guard<std::mutex> lock(mutex_);
    return resolved_;
  }

  // The table every write-back test reads: the networks of two operators.
  static std::vector<WireFieldDef> RedesFields() {
    // The column order is part of the contract with the tests: they address idOperador as field 0,
    // Descripcion as value 2, Observaciones as 3 and Logo as 4. The first two together are the key
    // and are required; the other three may be null.
    return {WF("idOperador", 5, 0, 0, 0, true), WF("idRed", 5, 0, 0, 0, true),
            WF("Descripcion", 1, 0, 100), WF("Observaciones", 3, 22), WF("Logo", 3, 23)};
  }
  static std::vector<WireRow> RedesRows() {
    // Three rows with the keys (1,1), (1,2) and (2,1), so neither key field identifies a row by
    // itself. The blob gives its length, 6, because a std::string made from the bare literal would
    // end at the zero byte inside it.
    return {{WireValue::SmallInt(1), WireValue::SmallInt(1), WireValue::String("Red Bogotá"),
             WireValue::String("Núcleo"), WireValue::Blob(std::string("\x89PNG\0\xff", 6))},
            {WireValue::SmallInt(1), WireValue::SmallInt(2), WireValue::String("Red Cúcuta"),
             WireValue::Null(), WireValue::Null()},
            {WireValue::SmallInt(2), WireValue::SmallInt(1), WireValue::String("Red Neiva"),
             WireValue::Null(), WireValue::Null()}};
  }
  // The handler holds its own copies of the fields and rows, as it outlives this call, and gives
  // the same answer to each later request until OnRows is replaced. An empty list of rows still
  // sends the fields, so the query opens with its columns and no records.
  void AnswerWith(std::vector<WireFieldDef> fields, std::vector<WireRow> rows) {
    OnRows = [fields, rows](ServerCall& call) {
      call.SendFields(fields);
      for (const WireRow& r : rows) call.SendRow(r);
    };
  }
  // Replaces OnRows, so an answer a test had set before is gone after this call. The query is left
  // open on the first row, (1,1), with an empty change log, and the tests edit or delete from
  // there.
  void OpenRedes(ClientQuery& q) {
    AnswerWith(RedesFields(), RedesRows());
    Prepare(q, "@Redes");
    q.SetTableName("redes");
    q.SetKeyFields("idOperador;idRed");
    q.Open();
  }

  // Guards headers_, resolved_ and cutResolves_. The handler functions further down are not under
  // it, so a test has to set them while no request is using them.
  std::mutex mutex_;
  std::vector<RequestHeader> headers_;
  std::vector<Resolved> resolved_;
  // Waits until `n` resolves have been cut off before their end; false after 10 s.
  bool CutResolves(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is needed because the server may notice a broken connection after the client's call
    // has already raised. The condition is "at least n" and is tested under the lock, so a cut
    // that came before this call is not missed; when the time runs out, the result is the
    // condition's last value.
    return cut_.wait_for(lock, std::chrono::seconds(10), [&] { return cutResolves_ >= n; });
  }
  // The count at this moment, without waiting. Tests take it before an action and then wait for
  // that number plus one, so that cuts left by earlier steps are not mistaken for the new one.
  int CutResolves() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cutResolves_;
  }
  int cutResolves_ = 0;  // resolves whose request ended before its end
  std::condition_variable cut_;
  std::function<void(const Change&)> OnChange;
  std::function<void(ServerCall&)> OnRows = [](ServerCall&) {};
  std::function<void(ServerCall&)> OnExecute = [](ServerCall&) {};
  // Accepts everything: it refuses no row and reports as affected the number of changes read,
  // summed over the datasets. One dataset with 1 change and another with 2 give 3.
  ResolveHandler OnResolve = [](ServerCall& call, const auto& datasets) {
    std::int64_t n = 0;
    for (const auto& d : datasets) n += static_cast<std::int64_t>(d.second.size());
    call.SetRowsAffected(n);
  };

  // Members are destroyed in the reverse of this order: the pool first, then the server, then the
  // templates, and after them the handlers, lists and mutex declared above. A service still
  // running while the server goes down therefore finds the fixture's state in place; keep the
  // server and the pool last.
  test::MemoryTemplateStore templates_;
  std::unique_ptr<AppServer> server_;
  std::unique_ptr<ClientConnectionPool> pool_;
};

// ---------------------------------------------------------------- reading

TEST_F(ClientQueryTest, ParametersOfEveryTypeTravelTypedAndComeBackAsFields) {
  // The length is given because the data has a zero byte inside, where a std::string made from the
  // bare literal would end. The 12 bytes are the 11 written ones and the literal's closing zero.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff\xfe", 12);
  // Each case follows one value through the whole trip, mostly at an edge where a wrong type would
  // show. -32768, 2147483647 and 65535 are limits of their types; -9007199254740993 is one past 2
  // to the 53rd in size, which a double cannot hold; 86399999 is the last millisecond of a day.
  const struct {
    const char* Name;
    std::function<void(Param&)> Set;
    // What the service must receive. Currency travels as a whole number of ten-thousandths, so
    // Currency{-50} is -0.0050, and as a BCD it travels as that text with its four decimals. A
    // moment is day times 86400000 plus milliseconds: day 1 with 1 ms is 86400001.
    WireValue Wire;
    FieldType Type;
    Value Back;
  } cases[] = {
      {"pequeno", [](Param& p) { p.SetAsSmallInt(-32768); }, WireValue::SmallInt(-32768),
       FieldType::Smallint, Value(-32768)},
      {"entero", [](Param& p) { p.SetAsInteger(2147483647); }, WireValue::Integer(2147483647),
       FieldType::Integer, Value(2147483647)},
      {"palabra", [](Param& p) { p.SetAsWord(65535); }, WireValue::Word(65535), FieldType::Word,
       Value(65535)},
      {"grande", [](Param& p) { p.SetAsLargeInt(-9007199254740993LL); },
       WireValue::LargeInt(-9007199254740993LL), FieldType::Largeint, Value(-9007199254740993LL)},
      {"logico", [](Param& p) { p.SetAsBoolean(true); }, WireValue::Boolean(true),
       FieldType::Boolean, Value(true)},
      {"real", [](Param& p) { p.SetAsFloat(0.1 + 0.2); }, WireValue::Float64(0.1 + 0.2),
       FieldType::Float, Value(0.1 + 0.2)},
      {"precio", [](Param& p) { p.SetAsCurrency(Currency{-123456789012345LL}); },
       WireValue::Currency(-123456789012345LL), FieldType::Currency,
       Value(Currency{-123456789012345LL})},
      {"bcd", [](Param& p) { p.SetAsBCD(Currency{-50}); }, WireValue::Bcd("-0.0050"),
       FieldType::BCD, Value(Currency{-50})},
      {"fecha", [](Param& p) { p.SetAsDate(DateTime::FromDate(2026, 2, 28)); },
       WireValue::Date(static_cast<std::int32_t>(DateTime::FromDate(2026, 2, 28).Day())),
       FieldType::Date, Value(DateTime::FromDate(2026, 2, 28))},
      {"hora", [](Param& p) { p.SetAsTime(DateTime{86399999}); }, WireValue::Time(86399999),
       FieldType::Time, Value(DateTime{86399999})},
      {"momento", [](Param& p) { p.SetAsDateTime(DateTime::FromParts(1, 1, 1, 0, 0, 0, 1)); },
       WireValue::Timestamp(86400001), FieldType::DateTime, Value(DateTime{86400001})},
      {"texto", [](Param& p) { p.SetAsString("Año niño: ñandú, pingüino ¿sí? ¡Ó!"); },
       WireValue::String("Año niño: ñandú, pingüino ¿sí? ¡Ó!"), FieldType::String,
       Value("Año niño: ñandú, pingüino ¿sí? ¡Ó!")},
      {"memo", [](Param& p) { p.SetAsMemo("Línea 1\r\nLínea 2"); },
       WireValue::String("Línea 1\r\nLínea 2"), FieldType::String, Value("Línea 1\r\nLínea 2")},
      {"imagen", [&](Param& p) { p.SetAsBlob(png); }, WireValue::Blob(png), FieldType::Blob,
       Value(png)},
      {"nulo", [](Param& p) { p.Clear(); }, WireValue::Null(), FieldType::String, Value()},
  };
  // The "1=1" lets each case add its clause with the same leading " and ". Each clause names one
  // parameter, so the statement yields as many parameters as there are cases, in the same order,
  // and the checks by position below depend on it.
  std::string sql = "select * from Tipos where 1=1";
  for (const auto& c : cases) sql += std::string(" and ") + c.Name + "=:" + c.Name;
  // One row: each parameter becomes a field of the type its value travelled with.
  OnRows = [](ServerCall& call) {
    std::vector<WireFieldDef> fields;
    WireRow row;
    for (const WireParam& p : call.Header().Params) {
      // Indexed by the numeric value of ValueKind, so the entries must follow the order of that
      // enumeration; a kind added or moved there needs the same change here. Two entries are 7:
      // the currency one becomes a Currency field through the subtype 21 set below, the other
      // stays a Float.
      static constexpr std::uint8_t kTypes[] = {1, 4, 5, 12, 6, 18, 7, 7, 8, 2, 10, 11, 1, 3, 9};
      WireFieldDef f = WF(p.Name, kTypes[static_cast<int>(p.Val.Kind)]);
      if (p.Val.Kind == ValueKind::Currency) f.SubType = 21;
      if (p.Val.Kind == ValueKind::Blob) f.SubType = 23;
      // A null carries no type of its own, so it is sent as a text field like a string, which is
      // why the case "nulo" expects a String field. The size leaves room for the longest text of
      // the cases.
      if (p.Val.Kind == ValueKind::String || p.Val.Kind == ValueKind::Null) f.Size = 100;
      if (p.Val.Kind == ValueKind::Bcd) f.Scale = 4;
      fields.push_back(f);
      row.push_back(p.Val);
    }
    call.SendFields(fields);
    call.SendRow(row);
  };
  ClientQuery q;
  Prepare(q, sql);
  ASSERT_EQ(q.GetParams().Count(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases) {
    // Gives the parameter a value first, so that Clear has something to remove. The null that
    // arrives is then one that was set on purpose, which differs from a parameter without a value:
    // that one is refused before sending.
    if (std::string(c.Name) == "nulo") q.ParamByName(c.Name).SetAsInteger(5);
    c.Set(q.ParamByName(c.Name));
  }
  q.Open();

  const std::vector<RequestHeader> headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  const RequestHeader& h = headers[0];
  EXPECT_EQ(h.Service, "DEF_QUERY");
  EXPECT_EQ(h.Version, "kbmMW_1.0");
  EXPECT_EQ(h.Session, "DEFSESSION");
  EXPECT_EQ(h.Kind, RequestKind::Rows);
  EXPECT_EQ(h.Statement, sql);
  ASSERT_EQ(h.Params.size(), std::size(cases));
  // Parameters are compared by position, as they must leave in the order in which the statement
  // names them, while the fields that came back are looked up by name.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(h.Params[i].Name, cases[i].Name);
    EXPECT_EQ(h.Params[i].Val, cases[i].Wire);
    Field& f = q.FieldByName(cases[i].Name);
    EXPECT_EQ(f.DataType(), cases[i].Type);
    EXPECT_EQ(f.GetValue(), cases[i].Back);
  }
  EXPECT_EQ(q.RecordCount(), 1);
}

// The field type comes from the wire type and subtype together: type 3 gives Memo with 22, Blob
// with 23, FmtMemo with 24, Graphic with 26 and TypedBinary with 28. Type 6 becomes AutoInc either
// by subtype 29 or by the autoincrement flag, as the fields "id" and "idAuto" show.
TEST_F(ClientQueryTest, StreamFieldDefinitionsBecomeTypedFields) {
  const struct {
    WireFieldDef Wire;
    WireValue Sent;
    FieldType Type;
    // The size expected in the client's definition. Text and byte fields keep the one sent, while
    // a BCD field takes its scale as size: "Saldo" is sent with size 0 and scale 4 and must read
    // 4.
    int Size;
    // For the BCD cases this is the value after rounding to ten-thousandths. 123.45675 is
    // 1234567.5 of them, halfway, and goes to the even 1234568; -0.00005 is -0.5 and goes to 0.
    Value Read;
  } cases[] = {
      {WF("idLocalidad", 1, 0, 5, 0, true), WireValue::String("Ñuñoa"), FieldType::String, 5,
       Value("Ñuñoa")},
      {WF("Clase", 1, 31, 3), WireValue::String("TLS"), FieldType::FixedChar, 3, Value("TLS")},
      {WF("Fecha", 2, 0, 0, 0, true), WireValue::Date(739000), FieldType::Date, 0,
       Value(DateTime::FromDay(739000))},
      {WF("Observaciones", 3, 22), WireValue::String("Canalización"), FieldType::Memo, 0,
       Value("Canalización")},
      {WF("Datos", 3, 23), WireValue::Blob(std::string("\0\x01\xff", 3)), FieldType::Blob, 0,
       Value(std::string("\0\x01\xff", 3))},
      {WF("Formato", 3, 24), WireValue::String("{\\rtf1}"), FieldType::FmtMemo, 0,
       Value("{\\rtf1}")},
      {WF("Mapa", 3, 26), WireValue::Blob("GIF89a"), FieldType::Graphic, 0, Value("GIF89a")},
      {WF("Tipado", 3, 28), WireValue::Blob("x"), FieldType::TypedBinary, 0, Value("x")},
      {WF("SelectAll", 4), WireValue::Boolean(false), FieldType::Boolean, 0, Value(false)},
      {WF("Estado", 5), WireValue::SmallInt(-3), FieldType::Smallint, 0, Value(-3)},
      {WF("IdProyecto", 6, 0, 0, 0, true), WireValue::Integer(7), FieldType::Integer, 0, Value(7)},
      {WF("id", 6, 29), WireValue::Integer(12), FieldType::AutoInc, 0, Value(12)},
      {WF("idAuto", 6, 0, 0, 0, true, true), WireValue::Integer(13), FieldType::AutoInc, 0,
       Value(13)},
      {WF("Gamma", 7), WireValue::Float64(0.35), FieldType::Float, 0, Value(0.35)},
      {WF("Precio", 7, 21), WireValue::Currency(1234567), FieldType::Currency, 0,
       Value(Currency{1234567})},
      // Decimals past the fourth round half to even.
      {WF("Saldo", 8, 0, 0, 4), WireValue::Bcd("123.45675"), FieldType::BCD, 4,
       Value(Currency{1234568})},
      {WF("Resto", 8, 0, 0, 2), WireValue::Bcd("-0.00005"), FieldType::BCD, 2, Value(Currency{0})},
      {WF("Firma", 9, 0, 4), WireValue::Bytes(std::string("\0\0\x7f\x80", 4)), FieldType::Bytes, 4,
       Value(std::string("\0\0\x7f\x80", 4))},
      {WF("Tiempo0", 10), WireValue::Time(3723004), FieldType::Time, 0, Value(DateTime{3723004})},
      {WF("Marca", 11), WireValue::Timestamp(739000LL * 86400000 + 5), FieldType::DateTime, 0,
       Value(DateTime{739000LL * 86400000 + 5})},
      {WF("Puerto", 12), WireValue::Word(4000), FieldType::Word, 0, Value(4000)},
      {WF("Sin signo", 13), WireValue::LargeInt(4000000000LL), FieldType::Largeint, 0,
       Value(4000000000LL)},
      {WF("Extendido", 14), WireValue::Float64(1e300), FieldType::Float, 0, Value(1e300)},
      {WF("Variable", 15, 0, 8), WireValue::Bytes("ab"), FieldType::VarBytes, 8, Value("ab")},
      {WF("CantAbonados", 18), WireValue::LargeInt(1LL << 40), FieldType::Largeint, 0,
       Value(1LL << 40)},
      // The same name twice (a join): the second is told apart.
      {WF("idLocalidad", 1, 0, 5), WireValue::String("11001"), FieldType::String, 5,
       Value("11001")},
  };
  std::vector<WireFieldDef> fields;
  WireRow row, nulls;
  for (const auto& c : cases) {
    fields.push_back(c.Wire);
    row.push_back(c.Sent);
    // The second row is null in each column, the required ones included. Required therefore
    // restricts what the client may post, not what it accepts from a result stream.
    nulls.push_back(WireValue::Null());
  }
  AnswerWith(fields, {row, nulls});
  ClientQuery q;
  Prepare(q, "@Todo");
  q.Open();
  ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(cases)));
  // The first field of a repeated name keeps it and the second gets the suffix "_1". Without that
  // a lookup by name could not reach the second column of a join.
  EXPECT_EQ(q.Fields(static_cast<int>(std::size(cases)) - 1).FieldName(), "idLocalidad_1");
  for (int i = 0; i < q.FieldCount(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Wire.Name);
    const FieldDef& def = q.GetFieldDefs()[i];
    EXPECT_EQ(def.DataType, c.Type);
    EXPECT_EQ(def.Size, c.Size);
    // An autoincrement field drops the required mark even when the server sends it, as "idAuto"
    // does. A new row may leave its key empty and have it numbered, so demanding a value would
    // stop that row from being posted.
    EXPECT_EQ(def.Required, c.Wire.Required && c.Type != FieldType::AutoInc);
    if (c.Type == FieldType::BCD) {
      EXPECT_EQ(def.Precision, 32);
    }
    EXPECT_EQ(q.Fields(i).GetValue(), c.Read);
  }
  q.Next();
  for (int i = 0; i < q.FieldCount(); ++i) EXPECT_TRUE(q.Fields(i).IsNull()) << i;
}

// One query goes through several failed openings and a good one at the end, without being set up
// again. It shows that a failed Open leaves neither rows nor a broken state behind, and that a
// server's error arrives with its code and text unchanged.
TEST_F(ClientQueryTest, FailuresOpeningLeaveTheQueryClosed) {
  ClientQuery q;
  Prepare(q, "@Nada");
  OnRows = [](ServerCall&) { throw ERequestError(77, "Query Nada not defined."); };
  try {
    q.Open();
    FAIL() << "opened";
  } catch (const ERequestError& e) {
    EXPECT_EQ(e.Code, 77);
    EXPECT_STREQ(e.what(), "Query Nada not defined.");
  }
  EXPECT_FALSE(q.Active());

  // A failure after some rows drops them.
  OnRows = [](ServerCall& call) {
    // The fields and ten rows are sent before the error, so the client may already have begun to
    // fill its table when the failure arrives. Open must still raise and leave the query inactive,
    // not open with part of the result.
    call.SendFields({WF("i", 6)});
    for (int i = 0; i < 10; ++i) call.SendRow({WireValue::Integer(i)});
    throw ERequestError(5, "Fallo a mitad.");
  };
  EXPECT_THROW(q.Open(), ERequestError);
  EXPECT_FALSE(q.Active());

  // A statement without rows is no result set.
  OnRows = [](ServerCall&) {};
  EXPECT_THROW(q.Open(), EDatabaseError);
  EXPECT_FALSE(q.Active());

  // The connection is still good for the next request.
  AnswerWith({WF("i", 6)}, {{WireValue::Integer(3)}});
  q.Open();
  EXPECT_EQ(q.FieldByName("i").AsInteger(), 3);
}

TEST_F(ClientQueryTest, RequestsTheClientCannotMakeAreRefusedBeforeSending) {
  ClientQuery q;
  Prepare(q, "select * from procesos where idProyecto=:idProyecto");
  try {
    q.Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No value for parameter 'idProyecto'");
  }
  // The value does not fit, as a small integer ends at 32767, but the setter takes it without
  // raising; the refusal comes when Open builds the request. A caller therefore has to guard the
  // opening, not the assignment.
  q.ParamByName("idProyecto").SetAsSmallInt(70000);
  EXPECT_THROW(q.Open(), EDatabaseError);
  ClientQuery noPool;
  noPool.SetSQL("@Redes");
  EXPECT_THROW(noPool.Open(), EDatabaseError);
  ClientQuery noStatement;
  Prepare(noStatement, "");
  EXPECT_THROW(noStatement.ExecSQL(), EDatabaseError);
  // The service notes a request before answering it, so an empty list here means that none of the
  // failures above got as far as the server.
  EXPECT_TRUE(Headers().empty());

  // A key field the result does not have.
  ClientQuery redes;
  OpenRedes(redes);
  // Key fields are not checked when they are set, nor on Edit or Post. The missing name is found
  // when ApplyUpdates prepares the request: nothing is sent and the edit stays in the log.
  redes.SetKeyFields("idOperador;idZona");
  redes.Edit();
  redes.FieldByName("Descripcion").SetAsString("Otra");
  redes.Post();
  try {
    redes.ApplyUpdates();
    FAIL() << "applied";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'idZona' not found");
  }
  EXPECT_TRUE(Resolves().empty());
  EXPECT_EQ(redes.ChangeCount(), 1);
}

// A statement such as "@BuscarPrecio" names no parameters in its text, so the collection starts
// empty and the caller adds them. They travel in the order added, each with the type of the setter
// used: the 250 given to SetAsFloat goes as a float, not as an integer.
TEST_F(ClientQueryTest, ParametersOfANamedQueryAreDeclaredByTheCaller) {
  ClientQuery q;
  Prepare(q, "@BuscarPrecio");
  EXPECT_EQ(q.GetParams().Count(), 0);
  q.GetParams().Add("idItem", FieldType::String).SetAsString("CABLE-1200");
  q.GetParams().Add("idMoneda", FieldType::Smallint).SetAsSmallInt(2);
  q.GetParams().Add("Escala", FieldType::Float).SetAsFloat(250);
  AnswerWith({WF("Precio", 7, 21)}, {{WireValue::Currency(3000000)}});
  q.Open();
  EXPECT_EQ(q.FieldByName("Precio").AsCurrency(), Currency{3000000});
  const RequestHeader h = Headers().at(0);
  EXPECT_EQ(h.Statement, "@BuscarPrecio");
  EXPECT_EQ(h.Params, (std::vector<WireParam>{{"idItem", WireValue::String("CABLE-1200")},
                                              {"idMoneda", WireValue::SmallInt(2)},
                                              {"Escala", WireValue::Float64(250)}}));
}

// The count the service reports with SetRowsAffected comes back through RowsAffected. The query
// stays inactive, since an Execute request brings no result set, and the service sees it under its
// own request kind.
TEST_F(ClientQueryTest, ExecSQLRunsAStatementWithoutRows) {
  OnExecute = [](ServerCall& call) { call.SetRowsAffected(42); };
  ClientQuery q;
  Prepare(q, "delete from InfoMPP where idProyecto=:idProyecto");
  q.ParamByName("idProyecto").SetAsInteger(7);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 42);
  EXPECT_FALSE(q.Active());
  const RequestHeader h = Headers().at(0);
  EXPECT_EQ(h.Kind, RequestKind::Execute);
  EXPECT_EQ(h.Statement, "delete from InfoMPP where idProyecto=:idProyecto");
  EXPECT_EQ(h.Params, (std::vector<WireParam>{{"idProyecto", WireValue::Integer(7)}}));
  OnExecute = [](ServerCall&) { throw ERequestError(8711, "Table 'InfoMPP' is busy."); };
  EXPECT_THROW(q.ExecSQL(), ERequestError);
}

TEST_F(ClientQueryTest, HundredThousandRowsStreamIntoTheTable) {
  constexpr int kRows = 100000;
  OnRows = [](ServerCall& call) {
    call.SendFields({WF("i", 6, 0, 0, 0, true), WF("texto", 1, 0, 40), WF("costo", 7, 21)});
    for (int i = 0; i < kRows; ++i) {
      call.SendRow({WireValue::Integer(i), WireValue::String("Central número " + std::to_string(i)),
                    WireValue::Currency(i * 10001LL)});
    }
  };
  ClientQuery q;
  Prepare(q, "select * from InfoMPP");
  // The index is declared before opening, so it is already there as the rows stream in, and the
  // Locate on "texto" below must find its row among the hundred thousand.
  q.AddIndex("porTexto", "texto");
  q.Open();
  EXPECT_EQ(q.RecordCount(), kRows);
  EXPECT_EQ(q.FieldByName("i").AsInteger(), 0);
  q.Last();
  EXPECT_EQ(q.FieldByName("i").AsInteger(), kRows - 1);
  // The amounts are ten-thousandths: the last row, 99999, holds 99999 * 10001 = 1000089999, which
  // is 100008.9999.
  EXPECT_EQ(q.FieldByName("costo").AsCurrency(), Currency{(kRows - 1) * 10001LL});
  ASSERT_TRUE(q.Locate("texto", {Value("Central número 77777")}));
  EXPECT_EQ(q.FieldByName("i").AsInteger(), 77777);
  // Rows that come from the server are not changes. If loading them were logged, the next
  // write-back would send the whole table back.
  EXPECT_EQ(q.ChangeCount(), 0);
}

// Rows read without being held: the chosen fields of each row (names without regard to case)
// reach the function while the server is still sending, and the query's own rows stay as read.
TEST_F(ClientQueryTest, RowsReadOneByOneReachTheCallerAsTheyArrive) {
  constexpr int kRows = 20000;
  std::mutex m;
  std::condition_variable cv;
  bool firstSeen = false;
  bool waitedInVain = false;
  OnRows = [&](ServerCall& call) {
    call.SendFields({WF("i", 6, 0, 0, 0, true), WF("texto", 1, 0, 40), WF("costo", 7, 21)});
    for (int i = 0; i < kRows; ++i) {
      call.SendRow({WireValue::Integer(i), WireValue::String("Central " + std::to_string(i)),
                    WireValue::Currency(i * 10001LL)});
      // Half the rows out: the client must have had the first before the rest leave.
      if (i == kRows / 2) {
        std::unique_lock<std::mutex> lock(m);
        // The server stops at row 10000 until the client's function has run once. A client that
        // gathered the whole result first would be waiting for rows that the server is holding
        // back; the time limit turns that deadlock into a failed check.
        waitedInVain = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return firstSeen; });
      }
    }
  };
  ClientQuery q;
  Prepare(q, "select * from InfoMPP where idProyecto=:idProyecto");
  q.ParamByName("idProyecto").SetAsInteger(7);
  std::vector<std::string> seen;
  int count = 0;
  // The values come in the order of the names asked for, not in that of the table: row[0] is
  // "costo", the third column, and row[1] is "i", the first.
  q.ReadRows({"COSTO", "i"}, [&](std::vector<Value>& row) {
    if (count++ == 0) {
      {
        std::lock_guard<std::mutex> lock(m);
        firstSeen = true;
      }
      cv.notify_all();
    }
    // The count has already been raised for this row, so a remainder of 1 picks counts 1, 5001,
    // 10001 and 15001, which are rows 0, 5000, 10000 and 15000. Row 5000 costs 5000 * 10001 =
    // 50005000 ten-thousandths, shown as 5000.5.
    if (count % 5000 == 1) seen.push_back(row[0].ToString() + " " + row[1].ToString());
  });
  EXPECT_EQ(count, kRows);
  EXPECT_FALSE(waitedInVain);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 0", "5000.5 5000", "10001 10000", "15001.5 15000"}));
  EXPECT_EQ(Headers().back().Params,
            (std::vector<WireParam>{{"idProyecto", WireValue::Integer(7)}}));
  EXPECT_FALSE(q.Active());

  // A field the result lacks: raised, and no row handed.
  OnRows = [](ServerCall& call) {
    call.SendFields({WF("i", 6)});
    call.SendRow({WireValue::Integer(1)});
  };
  count = 0;
  try {
    q.ReadRows({"i", "falta"}, [&](std::vector<Value>&) { ++count; });
    ADD_FAILURE() << "read";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'falta' not found");
  }
  EXPECT_EQ(count, 0);

  // What the function raises ends the reading; the next request goes through.
  OnRows = [](ServerCall& call) {
    call.SendFields({WF("i", 6)});
    for (int i = 0; i < kRows; ++i) call.SendRow({WireValue::Integer(i)});
  };
  count = 0;
  EXPECT_THROW(q.ReadRows({"i"},
                          [&](std::vector<Value>&) {
                            // Raised on the third row with most of the 20000 still unread. The
                            // count must stay at 3, so no row is handed over after the failure,
                            // and the next ReadRows must get a full result of its own and not the
                            // remains of this one.
                            if (++count == 3) throw std::runtime_error("basta");
                          }),
               std::runtime_error);
  EXPECT_EQ(count, 3);
  count = 0;
  q.ReadRows({"i"}, [&](std::vector<Value>&) { ++count; });
  EXPECT_EQ(count, kRows);
}

// ---------------------------------------------------------------- writing back

TEST_F(ClientQueryTest, AChangeLogOfInsertsEditsAndDeletesReachesTheServerExactly) {
  ClientQuery q;
  OpenRedes(q);
  const std::vector<WireRow> original = RedesRows();
  ASSERT_TRUE(q.Locate("idOperador;idRed", {Value(1), Value(2)}));
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("Red Ñuñoa");
  q.FieldByName("Observaciones").SetAsString("Señal débil");
  q.Post();
  ASSERT_TRUE(q.Locate("idOperador;idRed", {Value(2), Value(1)}));
  q.Delete();
  q.Append();
  q.FieldByName("idOperador").SetAsInteger(2);
  q.FieldByName("idRed").SetAsInteger(9);
  q.FieldByName("Logo").SetValue(Value(std::string("\0\x01", 2)));
  q.Post();
  ASSERT_EQ(q.ChangeCount(), 3);

  // The result is the number of refused rows, so 0 means that everything was taken. Once it
  // returns, the log is empty and the written changes are not sent again.
  EXPECT_EQ(q.ApplyUpdates(), 0);
  const std::vector<Resolved> resolves = Resolves();
  ASSERT_EQ(resolves.size(), 1u);
  const Resolved& r = resolves[0];
  EXPECT_EQ(r.Header.Service, "DEF_QUERY");
  EXPECT_EQ(r.Header.Session, "DEFSESSION");
  EXPECT_FALSE(r.Header.AllOrNothing);
  EXPECT_TRUE(r.Header.PreStatements.empty());
  ASSERT_EQ(r.Datasets.size(), 1u);
  const DatasetHeader& d = r.Datasets[0].first;
  EXPECT_EQ(d.Statement, "@Redes");
  EXPECT_EQ(d.TableName, "redes");
  EXPECT_EQ(d.KeyFields, "idOperador;idRed");
  EXPECT_EQ(d.Fields, RedesFields());
  // An edit carries two complete rows, not just the fields that changed: the old one as it was
  // read and the new one with the two edited fields replaced. The old values are what the server
  // can compare or search by.
  WireRow edited = original[1];
  edited[2] = WireValue::String("Red Ñuñoa");
  edited[3] = WireValue::String("Señal débil");
  // The changes come in the order in which they were made, not in table order. A deletion has no
  // new values and an insertion no old ones, and fields left unset in the new row travel as nulls.
  const std::vector<Change> expected = {
      {WireChangeKind::Modify, original[1], edited},
      {WireChangeKind::Delete, original[2], {}},
      {WireChangeKind::Insert,
       {},
       {WireValue::SmallInt(2), WireValue::SmallInt(9), WireValue::Null(), WireValue::Null(),
        WireValue::Blob(std::string("\0\x01", 2))}},
  };
  EXPECT_EQ(r.Datasets[0].second, expected);
  EXPECT_EQ(q.ChangeCount(), 0);
  // Three rows read, one deleted and one appended leave three.
  EXPECT_EQ(q.RecordCount(), 3);

  // Nothing left to write: no request.
  EXPECT_EQ(q.ApplyUpdates(), 0);
  EXPECT_EQ(Resolves().size(), 1u);

  // "*" and an empty table name travel as given; the server decides.
  q.SetKeyFields("*");
  q.SetTableName("");
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("Otra");
  q.ApplyUpdates();  // posts the pending edit first
  const DatasetHeader star = Resolves().at(1).Datasets.at(0).first;
  EXPECT_EQ(star.KeyFields, "*");
  EXPECT_EQ(star.TableName, "");
}

TEST_F(ClientQueryTest, KeysTheServerWroteAreMergedIntoTheRows) {
  AnswerWith({WF("id", 6, 29, 0, 0, true, true), WF("Nombre", 1, 0, 30)},
             {{WireValue::Integer(1), WireValue::String("uno")}});
  // The server numbers new rows itself and writes the names in upper case.
  OnResolve = [](ServerCall& call, const auto& datasets) {
    const auto& changes = datasets.at(0).second;
    for (std::uint32_t i = 0; i < changes.size(); ++i) {
      // Skipped changes still count in i, because a row is sent back under the position its change
      // has in the log. Here both changes are insertions, so they get the keys 5000 and 5001.
      if (changes[i].Kind != WireChangeKind::Insert) continue;
      std::string name = changes[i].NewValues[1].Text;
      // The cast to unsigned char is needed because std::toupper is undefined for negative values,
      // which a plain char may hold for bytes above 127.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      call.SendRefreshedRow(
          {0,
           i,
           {WireValue::Integer(5000 + static_cast<std::int32_t>(i)), WireValue::String(name)}});
    }
  };
  ClientQuery q;
  Prepare(q, "select * from Departamentos");
  q.SetKeyFields("id");
  q.AddIndex("porId", "id", {true, true});
  q.Open();
  q.SetIndexName("porId");
  // The key is left null, so the client numbers the row itself: after the 1 that was read, the two
  // new rows get 2 and 3 until the server's keys replace them.
  q.AppendRecord({Value(), Value("dos")});
  q.AppendRecord({Value(), Value("tres")});
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 3);  // numbered on the client meanwhile
  EXPECT_EQ(q.ApplyUpdates(), 0);
  // The current row reads what the server wrote.
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 5001);
  EXPECT_EQ(q.FieldByName("Nombre").AsString(), "TRES");
  // The search and the Last below go by the new keys, so the merge has to update the active index
  // together with the values. The merge must not be logged as an edit either, which the zero
  // change count checks.
  ASSERT_TRUE(q.Locate("id", {Value(5000)}));
  EXPECT_EQ(q.FieldByName("Nombre").AsString(), "DOS");
  q.Last();
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 5001);
  EXPECT_EQ(q.ChangeCount(), 0);
  // The next row numbered on the client follows the server's keys.
  q.AppendRecord({Value(), Value("cuatro")});
  // Numbering goes on from the highest key now in the table, 5001, and not from the 3 the client
  // had reached by itself.
  EXPECT_EQ(q.FieldByName("id").AsInteger(), 5002);
}

// The log holds a single edit, so the valid address in an answer is dataset 0, change 0. Each case
// breaks one part: change 1, dataset 1, or a row with one value for five fields. The answer is
// refused as a whole, and the same edit is sent again in the next case.
TEST_F(ClientQueryTest, AnAnswerThatDoesNotMatchTheRowsSentTakesNothingIn) {
  ClientQuery q;
  OpenRedes(q);
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("Red Ibagué");
  q.Post();
  const struct {
    const char* Label;
    std::function<void(ServerCall&)> Answer;
  } cases[] = {
      {"refusal of a row not sent",
       [](ServerCall& call) {
         call.SendResolveError({0, 1, 3, "?"});
       }},
      {"refusal in a dataset not sent",
       [](ServerCall& call) {
         call.SendResolveError({1, 0, 3, "?"});
       }},
      {"row sent back short",
       [](ServerCall& call) {
         call.SendRefreshedRow({0, 0, {WireValue::SmallInt(1)}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    OnResolve = [&](ServerCall& call, const auto&) { c.Answer(call); };
    EXPECT_THROW(q.ApplyUpdates(), EDatabaseError);
    EXPECT_EQ(q.ChangeCount(), 1);
    EXPECT_EQ(q.FieldByName("Descripcion").AsString(), "Red Ibagué");
  }
}

// Refuses every change whose third new value is "falla", and each deletion of operator 2.
void RefuseSome(ServerCall& call,
                const std::vector<std::pair<DatasetHeader, std::vector<Change>>>& datasets) {
  for (std::uint32_t d = 0; d < datasets.size(); ++d) {
    const auto& changes = datasets[d].second;
    for (std::uint32_t i = 0; i < changes.size(); ++i) {
      const Change& c = changes[i];
      // The test looks at the old values for a deletion because its new values are empty; indexing
      // them would read past the end. It relies on tables shaped like the one of the fixture, with
      // a small integer first and a text third.
      if (c.Kind == WireChangeKind::Delete ? c.OldValues[0] == WireValue::SmallInt(2)
                                           : c.NewValues[2] == WireValue::String("falla")) {
        // A refusal names the dataset and the change by their positions in the request, both from
        // 0, then an error type and a text. The row number in the text is thus a place in the log,
        // and it shifts once accepted changes have left it.
        call.SendResolveError({d, i, 3, "Llave duplicada en fila " + std::to_string(i)});
      }
    }
  }
}

TEST_F(ClientQueryTest, RefusedRowsReachOnResolveErrorAndStayInTheLog) {
  ClientQuery q;
  OpenRedes(q);
  OnResolve = RefuseSome;
  struct Seen {
    std::int32_t Type;
    std::string Message;
    ChangeKind Kind;
    std::string FirstField;  // the current row's first field while the handler runs
    std::vector<Value> Values;
  };
  std::vector<Seen> seen;
  // Notes where the query stands during each call, because the handler may read the current row.
  // For a refused insertion the query has been moved to that row, hence the "7"; a deleted row is
  // no longer in the table, so its data comes in e.Values.
  q.OnResolveError = [&](ClientQuery& query, const ResolveErrorInfo& e) {
    seen.push_back({e.ErrorType, e.Message, e.Kind, query.Fields(0).AsString(), e.Values});
  };
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("bien");
  q.Post();
  ASSERT_TRUE(q.Locate("idOperador;idRed", {Value(2), Value(1)}));
  q.Delete();
  q.AppendRecord({Value(7), Value(1), Value("falla")});
  q.First();

  // The log holds the edit of (1,1), the deletion of (2,1) and the insertion of (7,1), at
  // positions 0, 1 and 2. The last two are refused and counted. The First just before makes sure
  // that it is the write-back that moves the query to the refused row.
  EXPECT_EQ(q.ApplyUpdates(), 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Type, 3);
  EXPECT_EQ(seen[0].Message, "Llave duplicada en fila 1");
  EXPECT_EQ(seen[0].Kind, ChangeKind::Deleted);
  EXPECT_EQ(seen[0].Values.at(2), Value("Red Neiva"));
  EXPECT_EQ(seen[1].Message, "Llave duplicada en fila 2");
  EXPECT_EQ(seen[1].Kind, ChangeKind::Inserted);
  EXPECT_EQ(seen[1].FirstField, "7");
  // The edit was written; the two refused changes wait for the next write-back.
  ASSERT_EQ(q.ChangeCount(), 2);
  EXPECT_EQ(q.GetChanges()[0].Kind, ChangeKind::Deleted);
  EXPECT_EQ(q.GetChanges()[1].Kind, ChangeKind::Inserted);
  q.ApplyUpdates();
  // The accepted edit is gone and the two refused changes are sent again, now at positions 0 and
  // 1. That is why the messages checked from here on speak of "fila 0".
  EXPECT_EQ(Resolves().back().Datasets.at(0).second.size(), 2u);

  // The data modules' handlers raise the shared text; the write-back stops with it.
  q.OnResolveError = [](ClientQuery& query, const ResolveErrorInfo& e) {
    throw EDatabaseError("Errortype=" + std::to_string(e.ErrorType) + ", Msg=" + e.Message +
                         ", Field[0]=" + query.Fields(0).AsString());
  };
  try {
    q.ApplyUpdates();
    FAIL() << "applied";
  } catch (const EDatabaseError& e) {
    // The first refusal is the deletion; the query stands where the last handler left it.
    EXPECT_STREQ(e.what(), "Errortype=3, Msg=Llave duplicada en fila 0, Field[0]=7");
  }

  // Without a handler the refusal is an error all the same.
  q.OnResolveError = nullptr;
  try {
    q.ApplyUpdates();
    FAIL() << "applied";
  } catch (const EResolveError& e) {
    // The exception takes the text of the first refusal and adds how many there were, while Errors
    // holds them all in log order.
    EXPECT_STREQ(e.what(), "Llave duplicada en fila 0 (2 filas rechazadas)");
    ASSERT_EQ(e.Errors.size(), 2u);
    EXPECT_EQ(e.Errors[1].Kind, ChangeKind::Inserted);
  }
  EXPECT_EQ(q.ChangeCount(), 2);
}

TEST_F(ClientQueryTest, AllOrNothingIsCarriedAndAFailureKeepsTheWholeLog) {
  ClientQuery q;
  OpenRedes(q);
  q.SetAllOrNothing(true);
  OnResolve = [](ServerCall& call, const auto& datasets) {
    // The refusals of single rows are sent before the whole request fails. The client must let the
    // final failure win: it raises the server's error and keeps the accepted edit in the log too,
    // since the server has undone everything.
    RefuseSome(call, datasets);
    throw ERequestError(9, "El lote se deshizo: una fila falló.");
  };
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("bien");
  q.Post();
  q.AppendRecord({Value(7), Value(1), Value("falla")});

  // Without a handler the server's error is raised as it came.
  try {
    q.ApplyUpdates();
    FAIL() << "applied";
  } catch (const ERequestError& e) {
    EXPECT_EQ(e.Code, 9);
    EXPECT_STREQ(e.what(), "El lote se deshizo: una fila falló.");
  }
  EXPECT_TRUE(Resolves().at(0).Header.AllOrNothing);
  EXPECT_EQ(q.ChangeCount(), 2);
  // The three rows read and the appended one: the failed write-back does not take back what was
  // posted on the client.
  EXPECT_EQ(q.RecordCount(), 4);

  // The handler hears of the failure once, with the server's code and text, while the query
  // stands where it stood; the shared text it raises is what the caller gets.
  std::vector<std::string> seen;
  q.OnResolveError = [&](ClientQuery& query, const ResolveErrorInfo& e) {
    seen.push_back(e.Message);
    throw EDatabaseError("Errortype=" + std::to_string(e.ErrorType) + ", Msg=" + e.Message +
                         ", Field[0]=" + query.Fields(0).AsString());
  };
  q.First();
  try {
    q.ApplyUpdates();
    FAIL() << "applied";
  } catch (const ERequestError&) {
    // Caught apart from the next clause to tell the server's own error from the text that the
    // handler raises. Reaching this point would mean that the handler's exception had not replaced
    // the original one.
    FAIL() << "the handler was passed over";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Errortype=9, Msg=El lote se deshizo: una fila falló., Field[0]=1");
  }
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(q.ChangeCount(), 2);

  // A handler that does not raise does not turn the failure into success.
  q.OnResolveError = [&](ClientQuery&, const ResolveErrorInfo& e) { seen.push_back(e.Message); };
  EXPECT_THROW(q.ApplyUpdates(), ERequestError);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(q.ChangeCount(), 2);

  // Several queries: the first that sent changes reports it.
  ClientQuery other;
  OpenRedes(other);
  bool otherCalled = false;
  other.OnResolveError = [&](ClientQuery&, const ResolveErrorInfo&) { otherCalled = true; };
  // The query "other" is listed first but has an empty log, so the failure is reported to q, whose
  // handler runs for the third time.
  EXPECT_THROW(ClientQuery::ApplyUpdates({&other, &q}), ERequestError);
  EXPECT_FALSE(otherCalled);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ClientQueryTest, AutoResolveWritesEachPostAndDeleteAndBeforeClosing) {
  ClientQuery q;
  OpenRedes(q);
  q.SetAutoResolveOnChange(true);
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("Red Pasto");
  q.Post();
  // Post has already sent its change when it returns, with no call to ApplyUpdates. The log is
  // emptied each time, so the following deletion travels alone in a second request.
  ASSERT_EQ(Resolves().size(), 1u);
  EXPECT_EQ(Resolves()[0].Datasets.at(0).second.at(0).Kind, WireChangeKind::Modify);
  q.Delete();
  ASSERT_EQ(Resolves().size(), 2u);
  EXPECT_EQ(Resolves()[1].Datasets.at(0).second.at(0).Kind, WireChangeKind::Delete);
  EXPECT_EQ(q.ChangeCount(), 0);

  // A refused post: the row stays posted on the client, its change in the log, and the post
  // raises.
  OnResolve = RefuseSome;
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("falla");
  // The post takes effect on the client before the write-back is tried. After the exception the
  // query is therefore back in browse state with the new text, and what remains pending is the
  // change, not the edit.
  EXPECT_THROW(q.Post(), EResolveError);
  EXPECT_EQ(q.State(), DataSetState::Browse);
  EXPECT_EQ(q.FieldByName("Descripcion").AsString(), "falla");
  EXPECT_EQ(q.ChangeCount(), 1);

  // On close: the log goes first; a refusal keeps the query open with its log.
  q.SetAutoResolveOnChange(false);
  q.SetAutoResolveOnClose(true);
  EXPECT_THROW(q.Close(), EResolveError);
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(q.ChangeCount(), 1);
  // With the automatic sending on change switched off, this Post stays on the client. It updates
  // the change already pending for the row, so Close sends "arreglada" and the refused text is not
  // sent again.
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("arreglada");
  q.Post();
  // Refused write-backs are in the list as well, so the check compares with the count before
  // closing instead of a fixed number.
  const std::size_t before = Resolves().size();
  q.Close();
  EXPECT_FALSE(q.Active());
  ASSERT_EQ(Resolves().size(), before + 1);
  EXPECT_EQ(Resolves().back().Datasets.at(0).second.at(0).NewValues.at(2),
            WireValue::String("arreglada"));
}

TEST_F(ClientQueryTest, SeveralDatasetsAndTheStatementsBeforeThemGoInOneRequest) {
  const std::vector<WireFieldDef> fields = {
      WF("idProyecto", 6, 0, 0, 0, true), WF("idNodoOrigen", 1, 0, 10, 0, true),
      WF("idNodoDestino", 1, 0, 10, 0, true), WF("CantTrafico", 7)};
  AnswerWith(fields, {});
  ClientQuery mpp, mt, blanqMpp, blanqMt;
  for (ClientQuery* q : {&mpp, &mt}) {
    Prepare(*q, q == &mpp ? "select * from InfoMPP where idProyecto=:idProyecto"
                          : "select * from InfoMT where idProyecto=:idProyecto");
    q->ParamByName("idProyecto").SetAsInteger(7);
    q->SetKeyFields("idProyecto;idNodoOrigen;idNodoDestino");
    q->Open();
    q->AppendRecord({Value(7), Value("CEN01"), Value("IXCEN02"), Value(12.5)});
  }
  mt.AppendRecord({Value(7), Value("CEN02"), Value("CEN01"), Value(3.0)});
  mt.SetTableName("infoMT");
  // These two queries are never opened. ApplyUpdates takes only their statements and parameters,
  // which the server receives ahead of the datasets, in the order of the list.
  for (ClientQuery* q : {&blanqMpp, &blanqMt}) {
    Prepare(*q, q == &blanqMpp ? "delete from InfoMPP where idProyecto=:idProyecto"
                               : "delete from InfoMT where idProyecto=:idProyecto");
    q->ParamByName("idProyecto").SetAsInteger(7);
  }
  // The server refuses the second row of the second dataset.
  OnResolve = [](ServerCall& call, const auto& datasets) {
    ASSERT_EQ(datasets.size(), 2u);
    // Dataset 1 and change 1 point to the second row of mt, the one from "CEN02". The client has
    // to turn those positions back into the right query and row: mt's handler runs on that row and
    // mpp's is not called.
    call.SendResolveError({1, 1, 3, "Llave duplicada"});
  };
  int mppErrors = 0;
  std::vector<std::string> mtErrors;
  mpp.OnResolveError = [&](ClientQuery&, const ResolveErrorInfo&) { ++mppErrors; };
  mt.OnResolveError = [&](ClientQuery& q, const ResolveErrorInfo& e) {
    mtErrors.push_back(e.Message + " " + q.FieldByName("idNodoOrigen").AsString());
  };
  // The result adds up the refusals of all the queries. Afterwards each log is settled by itself:
  // mpp's is empty, and mt keeps the refused row and drops the accepted one.
  EXPECT_EQ(ClientQuery::ApplyUpdates({&mpp, &mt}, {&blanqMpp, &blanqMt}), 1);

  const std::vector<Resolved> resolves = Resolves();
  ASSERT_EQ(resolves.size(), 1u);
  const Resolved& r = resolves[0];
  ASSERT_EQ(r.Header.PreStatements.size(), 2u);
  EXPECT_EQ(r.Header.PreStatements[0],
            (PreStatement{"delete from InfoMPP where idProyecto=:idProyecto",
                          {{"idProyecto", WireValue::Integer(7)}}}));
  EXPECT_EQ(r.Header.PreStatements[1].Statement, "delete from InfoMT where idProyecto=:idProyecto");
  ASSERT_EQ(r.Datasets.size(), 2u);
  EXPECT_EQ(r.Datasets[0].first.Statement, "select * from InfoMPP where idProyecto=:idProyecto");
  EXPECT_EQ(r.Datasets[1].first.TableName, "infoMT");
  EXPECT_EQ(r.Datasets[0].second.size(), 1u);
  EXPECT_EQ(r.Datasets[1].second.size(), 2u);
  EXPECT_EQ(r.Datasets[1].second[1].NewValues[1], WireValue::String("CEN02"));
  EXPECT_EQ(mppErrors, 0);
  EXPECT_EQ(mtErrors, (std::vector<std::string>{"Llave duplicada CEN02"}));
  EXPECT_EQ(mpp.ChangeCount(), 0);
  EXPECT_EQ(mt.ChangeCount(), 1);

  // Any query asking for all-or-nothing makes the request so.
  mpp.SetAllOrNothing(true);
  OnResolve = [](ServerCall&, const auto&) {};
  // The second query, mpp, has nothing to write but still counts: its setting makes the whole
  // request all-or-nothing, and it travels as a dataset without changes, so the positions keep
  // matching the list of queries.
  ClientQuery::ApplyUpdates({&mt, &mpp}, {&blanqMt});
  EXPECT_TRUE(Resolves().back().Header.AllOrNothing);
  EXPECT_EQ(Resolves().back().Datasets.at(1).second.size(), 0u);

  // The statements run even when no dataset has a change.
  ClientQuery::ApplyUpdates({&mpp}, {&blanqMpp});
  EXPECT_EQ(Resolves().size(), 3u);

  // Queries on other links, or one query twice, are refused before anything is sent.
  ClientQuery other;
  OpenRedes(other);
  other.SetSessionName("Kestrum");
  EXPECT_THROW(ClientQuery::ApplyUpdates({&mpp, &other}), EDatabaseError);
  other.SetSessionName("defsession");
  ClientQuery::ApplyUpdates({&mpp, &other});  // names compare without case; nothing to send
  // The clearing statement gives the call something to send, so the exception shows that the
  // repeated query is refused beforehand and not merely skipped for having no changes.
  EXPECT_THROW(ClientQuery::ApplyUpdates({&mpp, &mpp}, {&blanqMpp}), EDatabaseError);
  EXPECT_EQ(Resolves().size(), 3u);
}

// Statements without datasets travel as a write-back request that holds just the statements to run
// first, marked all-or-nothing without the caller asking. They are thus found in Resolves(), not
// in Headers().
TEST_F(ClientQueryTest, StatementsRunTogetherInOneAllOrNothingRequest) {
  ClientQuery borrar, insertar;
  Prepare(borrar, "delete from InfoPRIM where idProyecto=:idProyecto");
  Prepare(insertar, "insert into InfoPRIM select * from Bucles where idProyecto=:idProyecto");
  for (ClientQuery* q : {&borrar, &insertar}) q->ParamByName("idProyecto").SetAsInteger(7);
  ClientQuery::ExecSQL({&borrar, &insertar});
  ASSERT_EQ(Resolves().size(), 1u);
  const Resolved r = Resolves()[0];
  EXPECT_TRUE(r.Header.AllOrNothing);
  EXPECT_TRUE(r.Datasets.empty());
  ASSERT_EQ(r.Header.PreStatements.size(), 2u);
  EXPECT_EQ(r.Header.PreStatements[1],
            (PreStatement{"insert into InfoPRIM select * from Bucles where idProyecto=:idProyecto",
                          {{"idProyecto", WireValue::Integer(7)}}}));

  // The server's failure is the caller's; nothing is sent for no statement or for statements
  // that take different links.
  OnResolve = [](ServerCall&, const auto&) { throw ERequestError(5, "Fallo a mitad."); };
  EXPECT_THROW(ClientQuery::ExecSQL({&borrar, &insertar}), ERequestError);
  ClientQuery::ExecSQL({});
  insertar.SetSessionName("Kestrum");
  EXPECT_THROW(ClientQuery::ExecSQL({&borrar, &insertar}), EDatabaseError);
  // The first call and the one that the server failed. The empty list and the mismatched sessions
  // added none.
  EXPECT_EQ(Resolves().size(), 2u);
}

// Rows inserted without being held: each leaves as it is made, coerced to its field, in one
// all-or-nothing request after the clearing statement, and the query's own rows stay as read.
TEST_F(ClientQueryTest, InsertedRowsLeaveAsTheyAreMadeInOneAllOrNothingRequest) {
  constexpr int kRows = 40000;  // about 2 MB on the wire: several frames
  AnswerWith(
      {WF("idProyecto", 6, 0, 0, 0, true), WF("idNodo", 1, 0, 10, 0, true), WF("Costo", 7, 21),
       WF("Nota", 1, 0, 40)},
      {{WireValue::Integer(3), WireValue::String("X"), WireValue::Null(), WireValue::Null()}});
  ClientQuery q, blanqueo;
  Prepare(q, "select * from InfoMPP where idProyecto=:idProyecto");
  q.ParamByName("idProyecto").SetAsInteger(7);
  q.SetKeyFields("idProyecto;idNodo");
  q.Open();
  Prepare(blanqueo, "delete from InfoMPP where idProyecto=:idProyecto");
  blanqueo.ParamByName("idProyecto").SetAsInteger(7);

  // Atomic because the maker raises it on the client's thread while OnChange reads it on the
  // server's side.
  std::atomic<int> made{0};
  // Halfway through, the maker waits until the server has read a row: were the rows held until
  // the last one, the server would never see one and the wait would run out.
  std::mutex seenMutex;
  std::condition_variable seenChanged;
  int madeWhenFirstSeen = -1;  // rows the client had made as the server read the first one
  bool waitRanOut = false;
  OnChange = [&](const Change&) {
    std::lock_guard<std::mutex> lock(seenMutex);
    // Set at the first change only; the later calls find it no longer negative. The lock matters
    // because the maker tests this same value in its wait.
    if (madeWhenFirstSeen < 0) madeWhenFirstSeen = made.load();
    seenChanged.notify_all();
  };
  // Makes one row for each call and returns false when there are no more. The slots come ready,
  // one for each field; the fourth is left alone and travels as null, and the extra value added to
  // the first row has to be ignored.
  const auto rows = [&](std::vector<Value>& row) {
    if (made == kRows) return false;
    if (made == kRows / 2) {
      std::unique_lock<std::mutex> lock(seenMutex);
      waitRanOut = !seenChanged.wait_for(lock, std::chrono::seconds(60),
                                         [&] { return madeWhenFirstSeen >= 0; });
    }
    row[0] = 7;
    row[1] = "N" + std::to_string(made.load());
    row[2] = made.load();  // an integer into a currency field
    // Values past the fields are not sent.
    if (made == 0) row.emplace_back("no va");
    ++made;
    return true;
  };
  EXPECT_EQ(q.InsertRows(rows, {&blanqueo}), kRows);

  ASSERT_EQ(Resolves().size(), 1u);
  const Resolved r = Resolves()[0];
  EXPECT_TRUE(r.Header.AllOrNothing);
  EXPECT_EQ(r.Header.PreStatements,
            (std::vector<PreStatement>{{"delete from InfoMPP where idProyecto=:idProyecto",
                                        {{"idProyecto", WireValue::Integer(7)}}}}));
  ASSERT_EQ(r.Datasets.size(), 1u);
  EXPECT_EQ(r.Datasets[0].first.Statement, "select * from InfoMPP where idProyecto=:idProyecto");
  EXPECT_EQ(r.Datasets[0].first.KeyFields, "idProyecto;idNodo");
  const std::vector<Change>& changes = r.Datasets[0].second;
  ASSERT_EQ(changes.size(), static_cast<std::size_t>(kRows));
  // Row 12345 gives the whole number 12345 to a currency field, so it must arrive as 123450000
  // ten-thousandths: the value is converted to its field's type and not taken as already scaled.
  EXPECT_EQ(changes[12345], (Change{WireChangeKind::Insert,
                                    {},
                                    {WireValue::Integer(7), WireValue::String("N12345"),
                                     WireValue::Currency(12345 * 10000LL), WireValue::Null()}}));
  // The first rows reached the server before the last was made.
  EXPECT_FALSE(waitRanOut);
  // The maker stands still at 20000 rows until the server has seen one, so the number cannot be
  // higher. The check on the wait is needed beside it, since a value still at -1 would also pass
  // here.
  EXPECT_LE(madeWhenFirstSeen, kRows / 2);
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.ChangeCount(), 0);
  EXPECT_EQ(q.FieldByName("idNodo").AsString(), "X");
}

// Rows of several tables, none held, go in one all-or-nothing request: the clearing statements
// first, then each table's rows in turn, each coerced to its own writer's fields; what makes a
// later table's rows raise cuts the whole request off, the earlier table's rows with it.
TEST_F(ClientQueryTest, InsertedRowsOfSeveralTablesGoInOneRequest) {
  AnswerWith({WF("idProyecto", 6, 0, 0, 0, true), WF("idNodo", 1, 0, 10, 0, true)}, {});
  ClientQuery mpp, trcx, blanqMpp, blanqTrcx;
  Prepare(mpp, "select * from InfoMPP where 1=0");
  // The condition "1=0" brings no rows but does bring the fields, and those are what InsertRows
  // converts each value to. That is why a writer has to be open, and why a closed one is refused
  // further down.
  mpp.Open();
  AnswerWith({WF("idCentral", 1, 0, 10), WF("BHCA", 7)}, {});
  Prepare(trcx, "select * from InfoTRCX where 1=0");
  trcx.Open();
  Prepare(blanqMpp, "delete from InfoMPP");
  Prepare(blanqTrcx, "delete from InfoTRCX");
  const auto filas = [](int cuantas, std::function<void(int, std::vector<Value>&)> poner) {
    // The counter lives inside the closure, and each copy of it counts for itself. InsertRows
    // works on copies, so "pares" can be passed again later and starts from row 0 each time.
    return [cuantas, poner, n = 0](std::vector<Value>& row) mutable {
      if (n == cuantas) return false;
      poner(n++, row);
      return true;
    };
  };
  constexpr int kPares = 20000;  // several frames before the second table begins
  const auto pares = filas(kPares, [](int n, std::vector<Value>& row) {
    row[0] = 7;
    row[1] = "N" + std::to_string(n);
  });
  const auto centrales = filas(3, [](int n, std::vector<Value>& row) {
    row[0] = "C" + std::to_string(n);
    row[1] = n;  // an integer into a float field
  });
  EXPECT_EQ(ClientQuery::InsertRows({{&mpp, pares}, {&trcx, centrales}}, {&blanqMpp, &blanqTrcx}),
            kPares + 3);
  ASSERT_EQ(Resolves().size(), 1u);
  const Resolved r = Resolves()[0];
  EXPECT_TRUE(r.Header.AllOrNothing);
  ASSERT_EQ(r.Header.PreStatements.size(), 2u);
  EXPECT_EQ(r.Header.PreStatements[1].Statement, "delete from InfoTRCX");
  ASSERT_EQ(r.Datasets.size(), 2u);
  EXPECT_EQ(r.Datasets[0].first.Statement, "select * from InfoMPP where 1=0");
  EXPECT_EQ(r.Datasets[0].second.size(), static_cast<std::size_t>(kPares));
  EXPECT_EQ(r.Datasets[1].first.Statement, "select * from InfoTRCX where 1=0");
  EXPECT_EQ(r.Datasets[1].second,
            (std::vector<Change>{
                {WireChangeKind::Insert, {}, {WireValue::String("C0"), WireValue::Float64(0)}},
                {WireChangeKind::Insert, {}, {WireValue::String("C1"), WireValue::Float64(1)}},
                {WireChangeKind::Insert, {}, {WireValue::String("C2"), WireValue::Float64(2)}}}));

  // A failure in the second table's rows: the request is cut off, the server keeps nothing.
  const int cutBefore = CutResolves();
  const auto fallida = filas(3, [](int n, std::vector<Value>&) {
    // Fails on the third row of the second table, when the 20000 rows of the first have been made
    // and the request is well under way. The exception must reach the caller with its own text.
    if (n == 2) throw std::runtime_error("sin memoria");
  });
  try {
    ClientQuery::InsertRows({{&mpp, pares}, {&trcx, fallida}}, {&blanqMpp});
    ADD_FAILURE() << "written";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "sin memoria");
  }
  EXPECT_TRUE(CutResolves(cutBefore + 1));
  // The cut request is not among those read to the end: the list still holds just the successful
  // one.
  EXPECT_EQ(Resolves().size(), 1u);

  // Nothing is sent for a writer given twice, a closed one or one on another link.
  EXPECT_THROW(ClientQuery::InsertRows({{&mpp, pares}, {&mpp, pares}}), EDatabaseError);
  trcx.Close();
  EXPECT_THROW(ClientQuery::InsertRows({{&mpp, pares}, {&trcx, centrales}}), EDatabaseError);
  EXPECT_THROW(ClientQuery::InsertRows(std::vector<ClientQuery::RowSource>{}), EDatabaseError);
  EXPECT_EQ(Resolves().size(), 1u);
}

// A failure once rows have left: the server's is reported through OnResolveError and raised
// with the link kept; one of the client's own (what makes the rows raises, a row a field
// refuses) is raised as it is, and the request is cut off with its connection, so the server
// never takes it as ended.
TEST_F(ClientQueryTest, AFailureHalfWayThroughInsertedRowsEndsTheRequestUnfinished) {
  AnswerWith({WF("idProyecto", 6, 0, 0, 0, true), WF("idNodo", 1, 0, 10, 0, true)}, {});
  ClientQuery q, blanqueo;
  Prepare(q, "select * from InfoMPP where 1=0");
  q.Open();
  Prepare(blanqueo, "delete from InfoMPP");
  std::vector<std::string> reported;
  q.OnResolveError = [&](ClientQuery&, const ResolveErrorInfo& e) {
    reported.push_back(e.Message);
  };
  constexpr int kRows = 30000;
  const auto filas = [](int failAt, std::function<void(std::vector<Value>&)> fail) {
    return [failAt, fail, n = 0](std::vector<Value>& row) mutable {
      if (n == kRows) return false;
      row[0] = 7;
      row[1] = "N" + std::to_string(n);
      // The row is filled first and then spoiled, so "fail" can raise, blank a value or remove
      // one. With failAt at -1 no row matches, and the empty function given along with it is not
      // called.
      if (n++ == failAt) fail(row);
      return true;
    };
  };
  const struct {
    const char* Name;
    std::function<bool(std::vector<Value>&)> Rows;
    bool ServerFails;
    const char* Message;
    bool Cut;
  } cases[] = {
      {"the server refuses", filas(-1, nullptr), true, "Llave duplicada", false},
      {"making a row raises",
       filas(25000, [](std::vector<Value>&) { throw std::runtime_error("sin memoria"); }), false,
       "sin memoria", true},
      {"a required value is missing", filas(25000, [](std::vector<Value>& row) { row[1] = {}; }),
       false, "El campo 'idNodo' debe tener un valor.", true},
      {"a row is short", filas(25000, [](std::vector<Value>& row) { row.pop_back(); }), false,
       "Una fila no tiene un valor por cada campo.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    OnResolve = [&](ServerCall&, const auto&) {
      // Raised after the whole request has been read, since OnResolve runs at that point. This is
      // why the link stays usable and nothing is counted as cut in this case, unlike in the
      // failures of the client's own.
      if (c.ServerFails) throw ERequestError(3, "Llave duplicada");
    };
    reported.clear();
    const int cutBefore = CutResolves();
    try {
      q.InsertRows(c.Rows, {&blanqueo});
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // OnResolveError hears of what the server refuses. A failure in making or converting a row
    // goes straight to the caller and must leave this list empty.
    EXPECT_EQ(reported, c.ServerFails ? std::vector<std::string>{"Llave duplicada"}
                                      : std::vector<std::string>{});
    // The server sees the request cut off (it may notice after the client has moved on).
    if (c.Cut) {
      EXPECT_TRUE(CutResolves(cutBefore + 1));
    }
    // An exact count after the wait: one cut for a failure on the client and none for the server's
    // refusal, for which there was nothing to wait for.
    EXPECT_EQ(CutResolves(), cutBefore + (c.Cut ? 1 : 0));
    // Only the refused request was read to its end.
    EXPECT_EQ(Resolves().size(), 1u);
  }
  // The pool goes on with a new connection.
  OnResolve = [](ServerCall&, const auto&) {};
  // A full insertion through the same query shows that the cut connections were not reused and
  // that nothing of the unfinished requests is left in its way.
  EXPECT_EQ(q.InsertRows(filas(-1, nullptr), {&blanqueo}), kRows);
}

TEST_F(ClientQueryTest, ALostConnectionDuringAWriteBackIsAnErrorAndIsNotRetried) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false;
  OnResolve = [&](ServerCall&, const auto&) {
    std::unique_lock<std::mutex> lock(m);
    started = true;
    cv.notify_all();
    // Holds the write-back open after its log was read and before an answer is given, so the
    // connection is lost while the client cannot know whether its changes were written. The time
    // limit keeps a failed test from hanging.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
  };
  ClientQuery q;
  OpenRedes(q);
  q.Edit();
  q.FieldByName("Descripcion").SetAsString("Red Tunja");
  q.Post();
  q.Next();
  q.Delete();
  // The server goes away while the write-back is being served.
  std::thread stopper([&] {
    {
      std::unique_lock<std::mutex> lock(m);
      // The lock is given up at the end of this block, before Stop: the handler needs the same
      // mutex to wake from its wait, and the test needs it to set "release".
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return started; });
    }
    server_->Stop();
  });
  EXPECT_THROW(q.ApplyUpdates(), ELinkError);
  {
    std::lock_guard<std::mutex> lock(m);
    // The handler is released only after ApplyUpdates has raised, so the error comes from the lost
    // connection and not from a late answer. The join must follow before the locals go: the
    // stopper uses them, and destroying a thread still joinable ends the program.
    release = true;
  }
  cv.notify_all();
  stopper.join();
  // One write-back arrived, so the client did not send it again by itself; a repeat could apply
  // the same changes twice. Both changes stay in the log, and it is up to the caller to decide.
  EXPECT_EQ(Resolves().size(), 1u);
  EXPECT_EQ(q.ChangeCount(), 2);
  EXPECT_EQ(q.GetChanges()[0].NewValues.at(2), Value("Red Tunja"));
  // A second attempt fails to connect and sends nothing.
  EXPECT_THROW(q.ApplyUpdates(), ELinkError);
  EXPECT_EQ(Resolves().size(), 1u);
}

}  // namespace
