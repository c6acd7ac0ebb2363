// The traffic matrix generation: the subscriber mode worked by hand (two localities of one
// exchange each, with and without the cap of a dominant locality), tandem exchanges, the limit of
// the power laws, sheet mode and the refusal of a network without subscribers.
#include <gtest/gtest.h>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/GeneracionTrafico.h"

namespace {

using namespace client;

TNodo Nodo(const std::string& id, const std::string& clase, const std::string& loc,
           std::int64_t abonados) {
  TNodo n;
  n.idNodo = NodoDeCentral(id, clase);
  n.idCentral = id;
  n.ClaseCentral = clase;
  n.idLocalidad = loc;
  n.idOperador = 90;
  n.idRed = 1;
  n.CantAbonados = abonados;
  return n;
}

// Alfa1 .1, Alfa2 .5, Alfa3 .03, Betas 0: per exchange of S subscribers, 0.1 S total, half of it
// originated, 0.03 S local.
TEntradaGeneracion DosLocalidades(long double tope) {
  TEntradaGeneracion e;
  e.Nodos = {Nodo("A", "LS", "LA", 1000), Nodo("B", "LS", "LB", 1000)};
  e.AbonadosLocalidad = {{"LA", 1000}, {"LB", 1000}};
  e.Parametros.Alfa1 = 0.1L;
  e.Parametros.Alfa2 = 0.5L;
  e.Parametros.Alfa3 = 0.03L;
  e.Parametros.TrafOrigLECapitalVsResto = tope;
  return e;
}

// T[o→d]
double T(const TMatriz& m, int o, int d) {
  return m.Leer(d, o);
}

TEST(GeneracionTraficoTest, SubscriberModeAndTheCapInLocalityOrder) {
  const TMatriz libre = GenerarMatrizTrafico(DosLocalidades(1.0L));
  EXPECT_NEAR(T(libre, 1, 1), 30, 1e-12);
  EXPECT_NEAR(T(libre, 1, 2), 20, 1e-12);
  EXPECT_NEAR(T(libre, 2, 1), 20, 1e-12);
  EXPECT_NEAR(T(libre, 2, 2), 30, 1e-12);

  // LA is capped to 0.6 x 20 = 12 first; LB then sees the rest at 12 and is capped to 7.2.
  const TMatriz topado = GenerarMatrizTrafico(DosLocalidades(0.6L));
  EXPECT_NEAR(T(topado, 1, 2), 12, 1e-12);
  EXPECT_NEAR(T(topado, 2, 1), 7.2, 1e-12);
  EXPECT_NEAR(T(topado, 1, 1), 30, 1e-12);
}

TEST(GeneracionTraficoTest, TandemsCarryNoGeneratedTraffic) {
  TEntradaGeneracion e = DosLocalidades(1.0L);
  e.Nodos.push_back(Nodo("T", "TS", "LA", 0));
  const TMatriz m = GenerarMatrizTrafico(e);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(T(m, 3, i), 0);
    EXPECT_EQ(T(m, i, 3), 0);
  }
  EXPECT_NEAR(T(m, 1, 2), 20, 1e-12);
}

TEST(GeneracionTraficoTest, PowerLawsTakeAtMostFiftyThousandSubscribers) {
  TEntradaGeneracion e = DosLocalidades(1.0L);
  e.Parametros.Beta3 = 1;  // local traffic grows with the locality's size
  e.AbonadosLocalidad["LA"] = 80000;
  const TMatriz m = GenerarMatrizTrafico(e);
  // A: 0.03 x 50000^1 x 1000 local erlangs, all towards itself (S_A / N(LA) = 1000 / 80000).
  EXPECT_NEAR(T(m, 1, 1), 0.03 * 50000 * 1000 * 1000 / 80000.0, 1e-6);
}

TEST(GeneracionTraficoTest, FloorOfExtendedLocalTraffic) {
  TEntradaGeneracion e = DosLocalidades(1.0L);
  e.Parametros.UmbralTrafLEPorAbon = 0.05L;  // 50 erlangs for 1000 subscribers, above 20
  const TMatriz m = GenerarMatrizTrafico(e);
  EXPECT_NEAR(T(m, 1, 2), 50, 1e-12);
}

TEST(GeneracionTraficoTest, SheetModeTakesTheTrafficOfTheSheet) {
  TEntradaGeneracion e;
  e.Nodos = {Nodo("A", "LS", "LA", 1000), Nodo("B", "LS", "LB", 500)};
  e.AbonadosLocalidad = {{"LA", 1000}, {"LB", 500}};
  e.Parametros.TrafOrigLECapitalVsResto = 10;
  TFilaTRH4 a;
  a.idNodo = "A";
  a.CantTraficoOrigTRELMIK = 12;
  a.CantTraficoOrigZORVEL = 8;
  a.CantTraficoTermZORVEL = 6;
  TFilaTRH4 b;
  b.idNodo = "B";
  b.CantTraficoOrigZORVEL = 4;
  b.CantTraficoTermZORVEL = 3;
  e.TRH4 = {a, b};
  const TMatriz m = GenerarMatrizTrafico(e);
  EXPECT_NEAR(T(m, 1, 1), 12, 1e-12);
  EXPECT_NEAR(T(m, 1, 2), 8.0 * 3 / 3, 1e-12);  // OrigLE(A) x TermLE(B) / (9 - 6)
  EXPECT_NEAR(T(m, 2, 1), 4.0 * 6 / 6, 1e-12);
}

// A and B of one locality each and X, an interconnection exchange, that hands E = 20 erlangs to
// the network's exchanges and receives G = 8 from them.
TEntradaGeneracion HojaConInterconexion() {
  TEntradaGeneracion e;
  e.Nodos = {Nodo("A", "LS", "LA", 1000), Nodo("B", "LS", "LB", 500), Nodo("X", "IX", "LX", 0)};
  e.AbonadosLocalidad = {{"LA", 1000}, {"LB", 500}};
  e.Parametros.TrafOrigLECapitalVsResto = 10;
  TFilaTRH4 a, b, x;
  a.idNodo = "A";
  a.CantTraficoOrigIX = 3;
  a.CantTraficoTermIX = 1;
  b.idNodo = "B";
  b.CantTraficoOrigIX = 1;
  b.CantTraficoTermIX = 3;
  x.idNodo = "IXX";
  x.CantTraficoOrigIX = 8;
  x.CantTraficoTermIX = 20;
  e.TRH4 = {a, b, x};
  return e;
}

TEST(GeneracionTraficoTest, InterconnectionTrafficIsSpreadByTheSharesOfEachDirection) {
  constexpr int A = 1, B = 2, X = 3;
  // Sheet mode: the sheet's shares are scaled so that the network originates E and terminates
  // G: A originates 3/4 of 20 = 15 and terminates 1/4 of 8 = 2; B 5 and 6.
  const TMatriz hoja = GenerarMatrizTrafico(HojaConInterconexion());
  EXPECT_NEAR(T(hoja, A, X), 15, 1e-12);  // TermIX(X) x OrigIX(A) / E
  EXPECT_NEAR(T(hoja, X, A), 2, 1e-12);   // OrigIX(X) x TermIX(A) / G
  EXPECT_NEAR(T(hoja, B, X), 5, 1e-12);
  EXPECT_NEAR(T(hoja, X, B), 6, 1e-12);
  EXPECT_EQ(T(hoja, X, X), 0);

  // Subscriber mode: each exchange's share is its subscribers over the network's (H = 2000),
  // E = 10 handed to the network, G = 4 received from it.
  TEntradaGeneracion abonados = DosLocalidades(1.0L);
  abonados.Nodos.push_back(Nodo("X", "IX", "LX", 0));
  TFilaTRH3 x;
  x.idNodo = "IXX";
  x.CantTraficoTermIXLD = 10;
  x.CantTraficoOrigIXLD = 4;
  abonados.TRH3 = {x};
  const TMatriz m = GenerarMatrizTrafico(abonados);
  EXPECT_NEAR(T(m, A, X), 5, 1e-12);  // 1000 x 10 / 2000
  EXPECT_NEAR(T(m, X, A), 2, 1e-12);  // 1000 x 4 / 2000
  EXPECT_NEAR(T(m, B, X), 5, 1e-12);
  EXPECT_NEAR(T(m, X, B), 2, 1e-12);
}

TEST(GeneracionTraficoTest, NoExtendedLocalTrafficTowardsARestThatTerminatesNone) {
  // LB terminates no extended-local traffic: LA's 8 erlangs have nowhere to go (0 of 0), and LB
  // terminating nothing sends nothing either. No pair is refused and none is NaN.
  TEntradaGeneracion e;
  e.Nodos = {Nodo("A", "LS", "LA", 1000), Nodo("B", "LS", "LB", 500)};
  e.AbonadosLocalidad = {{"LA", 1000}, {"LB", 500}};
  e.Parametros.TrafOrigLECapitalVsResto = 10;
  TFilaTRH4 a, b;
  a.idNodo = "A";
  a.CantTraficoOrigZORVEL = 8;
  a.CantTraficoTermZORVEL = 6;
  b.idNodo = "B";
  b.CantTraficoOrigZORVEL = 4;
  e.TRH4 = {a, b};
  const TMatriz m = GenerarMatrizTrafico(e);
  for (int o = 1; o <= 2; ++o) {
    for (int d = 1; d <= 2; ++d) EXPECT_EQ(T(m, o, d), 0) << o << "→" << d;
  }

  // A rest whose terminating traffic cancels out while one of its exchanges terminates some is
  // a division by zero, named.
  e.Nodos.push_back(Nodo("C", "LS", "LC", 500));
  e.AbonadosLocalidad["LC"] = 500;
  e.TRH4[1].CantTraficoTermZORVEL = 3;
  TFilaTRH4 c;
  c.idNodo = "C";
  c.CantTraficoTermZORVEL = -3;
  e.TRH4.push_back(c);
  try {
    GenerarMatrizTrafico(e);
    FAIL() << "generated";
  } catch (const ECalculo& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("División por cero: ") + kMsgRestoSinTerminoLE + ".");
  }
}

TEST(GeneracionTraficoTest, NoSubscribersInSubscriberModeIsRefused) {
  TEntradaGeneracion e = DosLocalidades(1.0L);
  e.AbonadosLocalidad.clear();
  EXPECT_THROW(GenerarMatrizTrafico(e), ECalculo);
}

}  // namespace
