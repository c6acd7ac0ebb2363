// A real server and real clients on loopback: the logon and its outcomes, requests of every kind,
// typed values that come back exactly, failures with their code and text, large results and
// change logs through frames of a small bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "platform/net/ClientConnection.h"
#include "platform/net/ClientConnectionPool.h"

namespace {

using namespace platform;
using test::RowsRequest;
using test::TestServer;

// Logs a new connection on; the connection is returned logged on.
std::unique_ptr<ClientConnection> LoggedOn(const TestServer& server, const std::string& user,
                                           const std::string& password, WireLimits limits = {}) {
  auto c = std::make_unique<ClientConnection>(server.Client(limits));
  // A refused logon throws ELogonRefused out of this helper, so a test that gets a connection back
  // can send requests on it at once.
  c->Logon(user, password);
  return c;
}

// What the template store holds when a case logs on: the sample template, no row at all, a row
// with empty data, or a store that cannot be read.
enum class Store { Sample, NoRow, EmptyData, Unreachable };

TEST(ServerLogon, EveryOutcomeReachesTheClient) {
  const struct {
    const char* Label;
    Store State;
    const char* User;
    const char* Password;
    LogonOutcome Outcome;
    // Kept apart from Outcome because one outcome can go both ways: with no template row,
    // Supervisor is let in with an empty password and pedro is refused, both with NoTemplateRow.
    bool Accepted;
    bool Administrator;
    // This and the two fields beside it are compared only for accepted logons; a refusal reaches
    // the client as an exception and carries no reply to check.
    bool WholeTemplate;
    RightList Rights;
  } cases[] = {
      {"success with rights",
       Store::Sample,
       "begoña",
       "contraseña",
       LogonOutcome::Success,
       true,
       false,
       true,
       {2, 3, 5, 9, 17, 40}},
      {"success without the editor's right",
       Store::Sample,
       "pedro",
       "",
       LogonOutcome::Success,
       true,
       false,
       false,
       {1, 2}},
      {"wrong password",
       Store::Sample,
       "pedro",
       "x",
       LogonOutcome::WrongPassword,
       false,
       false,
       false,
       {}},
      {"unknown user",
       Store::Sample,
       "Nadie",
       "",
       LogonOutcome::UnknownUser,
       false,
       false,
       false,
       {}},
      {"no row 1: bootstrap",
       Store::NoRow,
       "Supervisor",
       "",
       LogonOutcome::NoTemplateRow,
       true,
       true,
       true,
       {}},
      {"no row 1: other user",
       Store::NoRow,
       "pedro",
       "",
       LogonOutcome::NoTemplateRow,
       false,
       false,
       false,
       {}},
      {"empty template: bootstrap",
       Store::EmptyData,
       "supervisor",
       "",
       LogonOutcome::EmptyTemplate,
       true,
       true,
       true,
       {}},
      {"empty template: other user",
       Store::EmptyData,
       "pedro",
       "",
       LogonOutcome::EmptyTemplate,
       false,
       false,
       false,
       {}},
      {"template unreachable",
       Store::Unreachable,
       "Supervisor",
       "",
       LogonOutcome::TemplateUnreachable,
       false,
       false,
       false,
       {}},
  };
  TestServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // All cases share one server, so each puts the store into its own state before it connects.
    switch (c.State) {
      case Store::Sample:
        server.Templates.SetRow(test::SampleTemplateBlob());
        break;
      case Store::NoRow:
        server.Templates.RemoveRow();
        break;
      case Store::EmptyData:
        server.Templates.SetRow("");
        break;
      case Store::Unreachable:
        server.Templates.SetUnreachable();
        break;
    }
    // A new connection for each case, since a refused logon leaves the connection closed. It is
    // destroyed at the end of the round, which lets the server's count fall back to zero after the
    // loop.
    ClientConnection connection(server.Client());
    try {
      const LogonReply reply = connection.Logon(c.User, c.Password);
      // Reaching this line means that Logon did not throw, so a case that should have been refused
      // fails here.
      EXPECT_TRUE(c.Accepted);
      EXPECT_EQ(reply.Outcome, c.Outcome);
      EXPECT_EQ(reply.Administrator, c.Administrator);
      EXPECT_EQ(reply.WholeTemplate, c.WholeTemplate);
      EXPECT_EQ(reply.Rights, c.Rights);
      // The connection now serves requests as that user.
      const ClientResult who = connection.Call(RowsRequest("@whoami"));
      // Compared with SameName because the server answers with the template's spelling: a logon as
      // "begoña" is reported as "Begoña".
      EXPECT_TRUE(SameName(who.Rows.at(0).at(0).Text, c.User));
      EXPECT_EQ(who.Rows[0][1], WireValue::Boolean(c.WholeTemplate));
    } catch (const ELogonRefused& e) {
      EXPECT_FALSE(c.Accepted);
      EXPECT_EQ(e.Outcome, c.Outcome);
      EXPECT_EQ(e.what(), LogonMessage(c.Outcome));
      // A refused connection is closed; nothing is served on it.
      EXPECT_TRUE(connection.Broken());
      EXPECT_THROW(connection.Call(RowsRequest("@whoami")), ELinkError);
    }
  }
  EXPECT_TRUE(server.WaitForConnections(0));
  EXPECT_EQ(server.Record.Instances, 4);  // the four @whoami of the accepted logons
}

TEST(ServerLogon, LogonsAreCheckedFourAtATime) {
  TestServer server;
  // The delay makes the template reads overlap; with instant reads the ten logons might never meet
  // and the bound would go untested. At four at a time they need at least three rounds, 4 + 4 + 2.
  server.Templates.SetReadDelay(std::chrono::milliseconds(100));
  std::atomic<int> accepted{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 10; ++i) {
    clients.emplace_back([&] {
      ClientConnection c(server.Client());
      if (c.Logon("pedro", "").Accepted) ++accepted;
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(accepted, 10);
  // An upper bound only, since thread scheduling decides how many logons really meet.
  EXPECT_LE(server.Templates.MostReadingAtOnce(), 4);
}

// The server remembers a password that passed its check; what it answers the same credentials
// later, and other credentials, still follows the template as it stands at each logon.
TEST(ServerLogon, RepeatedLogonsFollowTheTemplate) {
  // Each template is built from the one before, so the steps add up: a new password, then the same
  // password without groups, then no such user. User 1 is the one who logs on in every step.
  SecurityTemplate changed = test::SampleTemplate();
  changed.Users[1].PasswordHash = HashPassword("nueva");
  SecurityTemplate regrouped = changed;
  // Takes away the rights that came through groups: {2, 3, 5, 9, 17, 40} shrinks to {2, 40} while
  // the password stays valid.
  regrouped.Users[1].Groups.clear();
  SecurityTemplate removed = regrouped;
  removed.Users.erase(removed.Users.begin() + 1);
  const std::string sample = test::SampleTemplateBlob();
  // The order of the steps is part of the test, because each logon meets what the server remembers
  // from the earlier ones. In the last step, "nueva" has passed several times but must fail again
  // once the sample template is back.
  const struct {
    const char* Label;
    const std::string Blob;
    const char* Password;
    LogonOutcome Outcome;
    RightList Rights;
  } steps[] = {
      {"first logon", sample, "contraseña", LogonOutcome::Success, {2, 3, 5, 9, 17, 40}},
      {"the same again", sample, "contraseña", LogonOutcome::Success, {2, 3, 5, 9, 17, 40}},
      {"wrong password after a right one", sample, "contrasena", LogonOutcome::WrongPassword, {}},
      {"the right one still", sample, "contraseña", LogonOutcome::Success, {2, 3, 5, 9, 17, 40}},
      {"password changed: the old one",
       SerializeTemplate(changed),
       "contraseña",
       LogonOutcome::WrongPassword,
       {}},
      {"password changed: the new one",
       SerializeTemplate(changed),
       "nueva",
       LogonOutcome::Success,
       {2, 3, 5, 9, 17, 40}},
      {"the new one again",
       SerializeTemplate(changed),
       "nueva",
       LogonOutcome::Success,
       {2, 3, 5, 9, 17, 40}},
      {"rights changed, same password",
       SerializeTemplate(regrouped),
       "nueva",
       LogonOutcome::Success,
       {2, 40}},
      {"user removed", SerializeTemplate(removed), "nueva", LogonOutcome::UnknownUser, {}},
      {"password changed back", sample, "nueva", LogonOutcome::WrongPassword, {}},
  };
  TestServer server;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Label);
    // The row is replaced before connecting, so the logon has to be judged by this step's template
    // and not by the one an earlier password check used.
    server.Templates.SetRow(s.Blob);
    ClientConnection connection(server.Client());
    try {
      const LogonReply reply = connection.Logon("begoña", s.Password);
      EXPECT_EQ(s.Outcome, LogonOutcome::Success);
      EXPECT_EQ(reply.Outcome, LogonOutcome::Success);
      EXPECT_EQ(reply.Rights, s.Rights);
      // The whole template goes to a user just when the rights include kRightsEditorAction, so the
      // expected value is worked out from the rights instead of being stored in each step.
      EXPECT_EQ(reply.WholeTemplate,
                std::find(s.Rights.begin(), s.Rights.end(), kRightsEditorAction) != s.Rights.end());
      const ClientResult who = connection.Call(RowsRequest("@whoami"));
      EXPECT_EQ(who.Rows.at(0).at(0).Text, "Begoña");
    } catch (const ELogonRefused& e) {
      EXPECT_EQ(e.Outcome, s.Outcome);
      // Keeps a refusal from passing in a step that expects success.
      EXPECT_NE(s.Outcome, LogonOutcome::Success);
      EXPECT_TRUE(connection.Broken());
    }
  }
}

TEST(ServerLogon, NothingIsServedBeforeTheLogon) {
  TestServer server;
  ClientConnection connection(server.Client());
  try {
    connection.Call(RowsRequest("@echo"));
    ADD_FAILURE() << "served";
  } catch (const ERequestError& e) {
    EXPECT_EQ(e.Code, kErrorNotLoggedOn);
    EXPECT_STREQ(e.what(), "La conexión no ha iniciado sesión.");
  }
  EXPECT_EQ(server.Record.Instances, 0);
  // The server closed the connection after answering.
  EXPECT_FALSE(connection.StillOpen() && server.WaitForConnections(0) && connection.StillOpen());
}

TEST(ServerRequests, TypedParametersComeBackExactly) {
  TestServer server;
  auto connection = LoggedOn(server, "Supervisor", "clave maestra");
  std::string blob;
  // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values, zero
  // included, before it repeats.
  for (int i = 0; i < 100000; ++i) blob.push_back(static_cast<char>(i * 7));
  // The values sit where a careless encoding would lose something: null beside an empty string, a
  // Word above the signed 16-bit range, a LargeInt one past 2^53 in size that a double cannot
  // hold, a sum that is not exactly 0.3, and bytes with embedded zeros, which need an explicit
  // length. The timestamp joins the date and the time as days * 86400000 + milliseconds.
  const std::vector<WireParam> params = {
      {"nulo", WireValue::Null()},
      {"nombre", WireValue::String("Señora Núñez, línea 3 — «prueba»")},
      {"vacío", WireValue::String("")},
      {"fecha", WireValue::Date(738886)},
      {"hora", WireValue::Time(45296789)},
      {"momento", WireValue::Timestamp(738886LL * 86400000 + 45296789)},
      {"precio", WireValue::Currency(-123456789)},
      {"escala", WireValue::Float64(0.1 + 0.2)},
      {"cantidad", WireValue::Bcd("-0.0001")},
      {"pequeño", WireValue::SmallInt(-7)},
      {"palabra", WireValue::Word(60000)},
      {"entero", WireValue::Integer(2147483647)},
      {"grande", WireValue::LargeInt(-9007199254740993LL)},
      {"activo", WireValue::Boolean(true)},
      {"datos", WireValue::Blob(blob)},
      {"bytes", WireValue::Bytes(std::string("\0\0\x01", 3))},
  };
  const ClientResult r = connection->Call(RowsRequest("@echo", params));
  // These two stop the test on failure, because the loop below indexes the first row and the
  // fields by parameter position.
  ASSERT_EQ(r.Rows.size(), 1u);
  ASSERT_EQ(r.Fields.size(), params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(params[i].Name);
    EXPECT_EQ(r.Fields[i].Name, params[i].Name);
    EXPECT_EQ(r.Rows[0][i], params[i].Val);
  }
  // Field 6 is "precio", the one Currency parameter; its subtype is what marks the column as
  // currency for the client.
  EXPECT_EQ(r.Fields[6].SubType, 21);  // currency
  // The service saw the request as sent.
  EXPECT_EQ(server.Record.Headers.back().Params, params);
  EXPECT_EQ(server.Record.Headers.back().Session, "DEFSESSION");
}

TEST(ServerRequests, ServiceNamesAndVersionsIgnoreCase) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  Request r = RowsRequest("@rows", {{"n", WireValue::LargeInt(2)}}, "le_seg_query");
  r.Header.Version = "KBMMW_1.0";
  EXPECT_EQ(connection->Call(r).Rows.size(), 2u);
  // The record shows the service's name in upper case although the request spelled it in lower
  // case.
  EXPECT_EQ(server.Served.back().Service, "LE_SEG_QUERY");
}

TEST(ServerRequests, FailuresKeepTheirCodeAndText) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  // Turns a failed call into its code and text so that both are compared at once. A call that
  // succeeds gives {0, "served"}, which matches none of the expected pairs; another type of
  // exception escapes and fails the test.
  const auto failure = [&](const Request& r) -> std::pair<std::int32_t, std::string> {
    try {
      connection->Call(r);
    } catch (const ERequestError& e) {
      return {e.Code, e.what()};
    }
    return {0, "served"};
  };
  EXPECT_EQ(failure(RowsRequest("@fail", {{"code", WireValue::Integer(4711)},
                                          {"text", WireValue::String("Año inválido: «2025»")}})),
            (std::pair<std::int32_t, std::string>{4711, "Año inválido: «2025»"}));
  // The name in the message has lost its leading @.
  EXPECT_EQ(failure(RowsRequest("@Nada")),
            (std::pair<std::int32_t, std::string>{77, "Query Nada not defined."}));
  // An engine error travels with the engine's code and message.
  std::string engineText;
  try {
    // Raises the same error locally to get the expected text, so the test follows the engine's
    // wording instead of repeating it.
    engine::RaiseTableError(engine::QUENTO_KEYVIOL, "Proyectos", "", "", "");
  } catch (const engine::EQUENTOEngineError& e) {
    engineText = e.what();
  }
  EXPECT_EQ(failure(RowsRequest("@engine")),
            (std::pair<std::int32_t, std::string>{engine::QUENTO_KEYVIOL, engineText}));
  // The connection still serves after failures.
  EXPECT_EQ(connection->Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(1)}})).Rows.size(),
            1u);
  // Guards the index size() - 2 below. The last two entries are the @engine request, which failed,
  // and the @rows request after it, which did not.
  ASSERT_GE(server.Served.size(), 4u);
  EXPECT_TRUE(server.Served[server.Served.size() - 2].Failed);
  EXPECT_FALSE(server.Served.back().Failed);
}

TEST(ServerRequests, UnknownServiceOrVersionIsAnsweredAndClosed) {
  TestServer server;
  {
    // Each half has its own scope, so its connection is destroyed before the server is expected to
    // reach zero connections.
    auto connection = LoggedOn(server, "pedro", "");
    try {
      connection->Call(RowsRequest("@rows", {}, "REP_QUERY"));
      ADD_FAILURE() << "served";
    } catch (const ERequestError& e) {
      EXPECT_EQ(e.Code, kErrorUnknownService);
      EXPECT_STREQ(e.what(), "El servicio \"REP_QUERY\" no está registrado.");
    }
  }
  {
    auto connection = LoggedOn(server, "pedro", "");
    Request r = RowsRequest("@rows");
    r.Header.Version = "kbmMW_2.0";
    try {
      connection->Call(r);
      ADD_FAILURE() << "served";
    } catch (const ELinkError& e) {
      // The server answers with the version it serves, which the client refuses.
      EXPECT_STREQ(e.what(),
                   "El servidor respondió con la versión \"kbmMW_1.0\" en lugar de \"kbmMW_2.0\".");
    }
    // Unlike a failure reported by a service, a reply in another version leaves the connection
    // unusable.
    EXPECT_TRUE(connection->Broken());
  }
  // Both requests were turned down before a service instance was created for them.
  EXPECT_EQ(server.Record.Instances, 0);
  EXPECT_TRUE(server.WaitForConnections(0));
}

TEST(ServerRequests, OneServiceInstancePerRequestAndTheHookSeesEach) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  // The first round asks for no rows, so an empty result is counted as a request too.
  for (int i = 0; i < 5; ++i)
    connection->Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(i)}}));
  Request execute = RowsRequest("delete from Procesos where idProyecto=:idProyecto",
                                {{"idProyecto", WireValue::Integer(7)}});
  execute.Header.Kind = RequestKind::Execute;
  const ClientResult done = connection->Call(execute);
  // A statement that returns no result set is told apart from an empty one by HasFields; only the
  // number of affected rows comes back.
  EXPECT_FALSE(done.HasFields);
  EXPECT_EQ(done.RowsAffected, 1);
  EXPECT_EQ(server.Record.Instances, 6);
  ASSERT_EQ(server.Served.size(), 7u);  // the logon and six requests
  EXPECT_EQ(server.Served[0].Kind, RequestKind::Logon);
  // Entry 0 is the logon and entries 1 to 5 are the @rows calls, which puts the execute request at
  // 6.
  EXPECT_EQ(server.Served[6].Kind, RequestKind::Execute);
  EXPECT_EQ(server.Served[6].Service, "DEF_QUERY");
}

// Counts and checks rows as they arrive, keeping none.
class CheckingSink : public RowSink {
 public:
  void Fields(const std::vector<WireFieldDef>& fields) override { FieldCount = fields.size(); }
  // Count doubles as the number expected in the next row, so row k must hold k and "fila k". After
  // a lost or repeated row the later ones no longer match either, and a change of order shows as
  // well.
  void AddRow(WireRow&& row) override {
    // The size is tested first, so a short row is counted as wrong without reading past its end.
    if (row.size() != 2 || row[0].Int != Count || row[1].Text != "fila " + std::to_string(Count)) {
      ++Wrong;
    }
    ++Count;
  }
  std::size_t FieldCount = 0;
  std::int64_t Count = 0;
  int Wrong = 0;
};

TEST(ServerRequests, AMillionRowsStreamThroughSmallFrames) {
  // Both sides refuse a frame over 4 KiB: every frame of the reply stayed within the bound.
  WireLimits limits;
  limits.MaxFramePayload = 4096;
  TestServer server(limits);
  auto connection = LoggedOn(server, "pedro", "", limits);
  CheckingSink sink;
  // The rows go to the sink as they arrive and the result keeps none, so the client never holds
  // the million rows in memory.
  const ClientResult r =
      connection->Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(1000000)}}), &sink);
  EXPECT_EQ(sink.FieldCount, 2u);
  EXPECT_EQ(sink.Count, 1000000);
  EXPECT_EQ(sink.Wrong, 0);
  EXPECT_TRUE(r.Rows.empty());
}

// Builds a resolve request in which row failingRow of every dataset carries the name "falla",
// which the test service rejects. With -1 no row fails. The name is placed in the new values, so
// failingRow must not point at a deletion, which has none.
Request ResolveRequest(int datasets, int changesPerDataset, bool allOrNothing, int failingRow) {
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Session = "DEFSESSION";
  r.Header.Kind = RequestKind::Resolve;
  r.Header.AllOrNothing = allOrNothing;
  r.Header.PreStatements = {
      {"DELETE FROM infoMT WHERE idProyecto=:idProyecto", {{"idProyecto", WireValue::Integer(7)}}}};
  for (int d = 0; d < datasets; ++d) {
    ResolveDataset set;
    set.Header = {
        "select * from infoMT",
        d == 0 ? "infoMT" : "infoME",
        "idProyecto;Origen",
        {test::FieldFor("Origen", ValueKind::String), test::FieldFor("Valor", ValueKind::Currency),
         test::FieldFor("Nota", ValueKind::Blob)}};
    for (int i = 0; i < changesPerDataset; ++i) {
      // The kind runs through the values 1, 2 and 3 in turn, so rows 0, 3 and 6 share one kind,
      // rows 1, 4 and 7 the next.
      const WireChangeKind kind = static_cast<WireChangeKind>(1 + i % 3);
      // Odd rows carry a null note, so nulls and blobs alternate in the same column.
      const WireRow now = {
          WireValue::String(i == failingRow ? "falla" : "Nodo " + std::to_string(i)),
          WireValue::Currency(i * 10000LL), i % 2 ? WireValue::Null() : WireValue::Blob("n")};
      // The old name stays "Nodo i" even for the failing row, so only its new values cause the
      // failure.
      const WireRow old = {WireValue::String("Nodo " + std::to_string(i)), WireValue::Null(),
                           WireValue::Null()};
      Change c{kind, {}, {}};
      // An insertion has no old values and a deletion no new ones; the missing side stays an empty
      // row, and a modification carries both.
      if (kind != WireChangeKind::Insert) c.OldValues = old;
      if (kind != WireChangeKind::Delete) c.NewValues = now;
      set.Changes.push_back(c);
    }
    r.Datasets.push_back(set);
  }
  return r;
}

TEST(ServerResolve, ChangeLogsReachTheServiceAndErrorsComeBack) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  // Kept by name so that what the service recorded can be compared with exactly what was sent,
  // dataset by dataset and in the same order.
  const Request sent = ResolveRequest(2, 6, false, 3);
  const ClientResult r = connection->Call(sent);
  ASSERT_EQ(server.Record.Datasets.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(server.Record.Datasets[d].first, sent.Datasets[d].Header);
    EXPECT_EQ(server.Record.Datasets[d].second, sent.Datasets[d].Changes);
  }
  EXPECT_EQ(server.Record.Headers.back().PreStatements, sent.Header.PreStatements);
  // Row 3 of each dataset (a modification to "falla") fails; the others are written.
  EXPECT_EQ(r.ResolveErrors, (std::vector<ResolveError>{{0, 3, 3, "Llave duplicada en fila 3"},
                                                        {1, 3, 3, "Llave duplicada en fila 3"}}));
  // Two datasets of six changes with one failure each: 12 - 2 = 10.
  EXPECT_EQ(r.RowsAffected, 10);
  // Rows 0 and 3 are inserts; row 3 failed, so each dataset refreshes row 0 only.
  EXPECT_EQ(r.RefreshedRows, (std::vector<RefreshedRow>{{0, 0, {WireValue::Integer(1000)}},
                                                        {1, 0, {WireValue::Integer(1000)}}}));
}

TEST(ServerResolve, AMalformedChangeLogIsNotSent) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  Request r = ResolveRequest(2, 3, false, -1);
  // Leaves two old values for three fields. The fault is in the second dataset, so the first one
  // is still well formed.
  r.Datasets[1].Changes[2].OldValues.pop_back();
  EXPECT_THROW(connection->Call(r), std::invalid_argument);
  // The request was rejected before any of it went out, so the stream is still between messages
  // and the connection can be used for the next call.
  EXPECT_FALSE(connection->Broken());
  EXPECT_EQ(connection->Call(ResolveRequest(1, 3, false, -1)).RowsAffected, 3);
  // Only the well-formed request reached a service.
  EXPECT_EQ(server.Record.Instances, 1);
}

TEST(ServerResolve, AllOrNothingFailsTheWholeRequest) {
  TestServer server;
  auto connection = LoggedOn(server, "pedro", "");
  try {
    // The same kind of row failure that is listed in ResolveErrors without all-or-nothing here
    // ends the call with an exception, and no partial result comes back.
    connection->Call(ResolveRequest(1, 6, true, 4));
    ADD_FAILURE() << "resolved";
  } catch (const ERequestError& e) {
    EXPECT_EQ(e.Code, 9);
    EXPECT_STREQ(e.what(), "El lote se deshizo: una fila falló.");
  }
  // The failure was an ordinary answer to a complete request, so the connection stays usable.
  EXPECT_FALSE(connection->Broken());
}

TEST(ServerResolve, LargeChangeLogStreamsThroughSmallFrames) {
  WireLimits limits;
  limits.MaxFramePayload = 4096;
  TestServer server(limits);
  auto connection = LoggedOn(server, "pedro", "", limits);
  // The failing row is the very last, so its error can come back only if the whole log was read.
  // Here the large message travels from client to server, under the same small bound on both
  // sides.
  const ClientResult r = connection->Call(ResolveRequest(1, 200000, false, 199999));
  EXPECT_EQ(r.RowsAffected, 199999);
  EXPECT_EQ(r.ResolveErrors.size(), 1u);
  // One row in three is refreshed, those with i % 3 == 0: 0, 3, up to 199998, which makes 199998 /
  // 3 + 1 = 66667. The failing row 199999 leaves a remainder of 1, so it takes none away.
  EXPECT_EQ(r.RefreshedRows.size(), 66667u);
}

}  // namespace
