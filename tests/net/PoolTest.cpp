// The client's pool: at most five connections, each logged on with the remembered credentials,
// several clients served at once with the right answers, stale connections replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "platform/net/ClientConnectionPool.h"

namespace {

using namespace platform;
using test::RowsRequest;
using test::TestServer;

// Eight threads ask for five connections and each call holds one for about a second, so the pool
// must open its fifth and make the remaining callers wait.
TEST(Pool, AtMostFiveConnectionsEachLoggedOn) {
  TestServer server;
  ClientConnectionPool pool(server.Client());
  EXPECT_EQ(pool.Logon("Begoña", "contraseña").Rights, (RightList{2, 3, 5, 9, 17, 40}));
  // Taken after the first logon, so that logon's own template read drops out of the difference
  // checked below.
  const int readsAfterLogon = server.Templates.Reads();
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      const ClientResult r = pool.Call(RowsRequest("@slow", {{"ms", WireValue::LargeInt(1000)}}));
      // The threads only count right answers; the main thread checks the total once all have been
      // joined.
      if (r.Rows.size() == 1 && r.Rows[0][0] == WireValue::Boolean(true)) ++right;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(right, 8);
  // Scheduling decides how many calls really overlap, so the server's peak is checked as an upper
  // bound.
  EXPECT_LE(server.Record.MostRunning, 5);
  EXPECT_EQ(pool.OpenConnections(), 5u);
  // The four connections opened after the first logged on with the remembered credentials.
  EXPECT_EQ(server.Templates.Reads() - readsAfterLogon, 4);
  const ClientResult who = pool.Call(RowsRequest("@whoami"));
  EXPECT_EQ(who.Rows[0][0], WireValue::String("Begoña"));
}

TEST(Pool, FiveClientsAtOnceGetTheirOwnAnswers) {
  WireLimits limits;
  limits.MaxFramePayload = 2048;
  TestServer server(limits);
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 5; ++c) {
    clients.emplace_back([&, c] {
      ClientConnectionPool pool(server.Client(limits));
      // Clients 1 and 3 are pedro and the others Supervisor, so two users are served side by side.
      pool.Logon(c % 2 ? "pedro" : "Supervisor", c % 2 ? "" : "clave maestra");
      for (int i = 0; i < 40; ++i) {
        const std::string text = "cliente " + std::to_string(c) + " petición " + std::to_string(i);
        // The count is different for each client and round, from 0 (client 0, round 0) to 199
        // (client 4, round 39), so an answer handed to the wrong caller shows up as a wrong size.
        const std::int64_t n = (c * 40 + i) % 300;
        const ClientResult echo =
            pool.Call(RowsRequest("@echo", {{"texto", WireValue::String(text)},
                                            {"valor", WireValue::Currency(c * 1000 + i)}}));
        const ClientResult rows = pool.Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(n)}}));
        // The order of the conditions matters: the size test keeps Rows[0] from being read in an
        // empty reply, and n > 0 keeps back() from being called when no rows were asked for.
        if (echo.Rows.size() != 1 || echo.Rows[0][0].Text != text ||
            echo.Rows[0][1].Int != c * 1000 + i ||
            rows.Rows.size() != static_cast<std::size_t>(n) ||
            (n > 0 && rows.Rows.back()[1].Text != "fila " + std::to_string(n - 1))) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong, 0);
  // Five clients, 40 rounds and two calls a round give 400; logons create no service instance.
  EXPECT_EQ(server.Record.Instances, 400);
}

TEST(Pool, RefusedLogonKeepsNoCredentials) {
  TestServer server;
  ClientConnectionPool pool(server.Client());
  try {
    pool.Logon("pedro", "equivocada");
    ADD_FAILURE() << "accepted";
  } catch (const ELogonRefused& e) {
    EXPECT_EQ(e.Outcome, LogonOutcome::WrongPassword);
    EXPECT_STREQ(e.what(),
                 "Advertencia: la contraseña en el modelo de seguridad es diferente del valor "
                 "ingresado.");
  }
  EXPECT_EQ(pool.OpenConnections(), 0u);
  try {
    // The pool has no logon to repeat, and its text differs from the one the server gives a
    // connection that has not logged on.
    pool.Call(RowsRequest("@whoami"));
    ADD_FAILURE() << "served";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No se ha iniciado sesión en el servidor.");
  }
}

TEST(Pool, ConnectionsClosedByTheServerAreReplacedBeforeUse) {
  std::uint16_t port;
  // Held by pointer so that the server can be destroyed and rebuilt while the pool lives on. The
  // old one must be gone before the new one can take its port.
  auto server = std::make_unique<TestServer>();
  port = server->Server->Port();
  ClientConnectionPool pool(server->Client());
  pool.Logon("pedro", "");
  EXPECT_EQ(pool.Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(2)}})).Rows.size(), 2u);
  // The server goes away between requests and comes back on the same port.
  server.reset();
  server = std::make_unique<TestServer>(WireLimits{}, port);
  const int readsBefore = server->Templates.Reads();
  // The idle connection is found closed and replaced by a new one, logged on as before; the
  // request is sent once, on the new connection.
  EXPECT_EQ(pool.Call(RowsRequest("@rows", {{"n", WireValue::LargeInt(3)}})).Rows.size(), 3u);
  EXPECT_EQ(server->Templates.Reads() - readsBefore, 1);
  // The record belongs to the new server, so the first @rows call is not in it.
  EXPECT_EQ(server->Record.Instances, 1);
  EXPECT_EQ(pool.OpenConnections(), 1u);
}

TEST(Pool, ANewLogonReplacesTheConnectionsOfTheOldUser) {
  TestServer server;
  ClientConnectionPool pool(server.Client());
  pool.Logon("pedro", "");
  // Leaves an idle connection logged on as pedro, which the next logon must not hand out again.
  pool.Call(RowsRequest("@whoami"));
  pool.Logon("Begoña", "contraseña");
  EXPECT_EQ(pool.OpenConnections(), 1u);
  EXPECT_EQ(pool.Call(RowsRequest("@whoami")).Rows[0][0], WireValue::String("Begoña"));
}

}  // namespace
