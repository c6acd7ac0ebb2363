// The distribution of the operator's minutes: each kind in proportion to the traffic of its
// pairs, a kind without traffic gives 0, and the first kind that applies takes the pair; the
// network's totals of each kind summed from infoMPP's rows as the server's queries sum them.
#include <gtest/gtest.h>

#include "client/model/core/traffic/DistribucionMinutos.h"

namespace {

using namespace client;

TCentral Central(const std::string& id, const std::string& clase, const std::string& loc) {
  TCentral c;
  c.idOperador = 90;
  c.idRed = 1;
  c.idCentral = id;
  c.ClaseCentral = clase;
  c.idLocalidad = loc;
  return c;
}

double Minutos(const std::vector<TFilaMinutos>& filas, const std::string& o, const std::string& d) {
  for (const TFilaMinutos& f : filas)
    if (f.idNodoOrigen == o && f.idNodoDestino == d) return f.CantTrafico;
  return -1;  // no row
}

TEST(DistribucionMinutosTest, EachKindInProportionToItsTraffic) {
  const std::vector<TCentral> centrales = {Central("A", "LS", "L1"), Central("B", "LS", "L1"),
                                           Central("C", "LS", "L2"), Central("X", "IX", "L1"),
                                           Central("Y", "IX", "L2")};
  const std::map<std::pair<std::string, std::string>, long double> trafico = {
      {{"A", "A"}, 3},   {{"A", "B"}, 1},   {{"A", "C"}, 2},   {{"C", "A"}, 6},
      {{"A", "IXX"}, 1}, {{"C", "IXX"}, 3}, {{"IXX", "A"}, 5}, {{"IXX", "IXY"}, 1}};
  TMinutosOperador m;
  m.TRELMIK = 1000;
  m.ZORVEL = 800;
  m.IXsaliente = 400;
  m.IXentrante = 0;
  const TTotalesTrafico t{5, 5, 4, 8};
  const std::vector<TFilaMinutos> filas = DistribuirMinutos(centrales, trafico, m, t);
  EXPECT_EQ(Minutos(filas, "A", "A"), 750);  // 1000 x 3 / 4
  EXPECT_EQ(Minutos(filas, "A", "B"), 250);
  EXPECT_EQ(Minutos(filas, "A", "C"), 200);  // 800 x 2 / 8
  EXPECT_EQ(Minutos(filas, "C", "A"), 600);
  EXPECT_EQ(Minutos(filas, "A", "IXX"), 80);  // 400 x 1 / 5
  EXPECT_EQ(Minutos(filas, "C", "IXX"), 240);
  EXPECT_EQ(Minutos(filas, "IXX", "IXY"), 80);  // two interconnection exchanges: outgoing
  EXPECT_EQ(Minutos(filas, "IXX", "A"), 0);     // no incoming minutes
  EXPECT_EQ(Minutos(filas, "B", "C"), 0);       // a pair without traffic still gets its row
  EXPECT_EQ(Minutos(filas, "IXX", "IXX"), -1);  // an interconnection exchange with itself: none
  // 5 x 5 pairs less the two interconnection exchanges with themselves.
  EXPECT_EQ(filas.size(), 23u);
}

// Exchanges listed under one node (another operator's "A") give each pair of nodes one row,
// that of the first pair in the order of the exchanges.
TEST(DistribucionMinutosTest, APairOfNodesTakesOneRow) {
  TCentral otra = Central("A", "LS", "L2");
  otra.idOperador = 91;
  const std::vector<TCentral> centrales = {Central("A", "LS", "L1"), Central("B", "LS", "L1"),
                                           otra};
  TMinutosOperador m;
  m.TRELMIK = 1000;
  m.ZORVEL = 800;
  const std::vector<TFilaMinutos> filas = DistribuirMinutos(
      centrales, {{{"A", "B"}, 2}, {{"B", "A"}, 2}}, m, TTotalesTrafico{0, 0, 4, 4});
  std::vector<std::string> vistas;
  for (const TFilaMinutos& f : filas) {
    vistas.push_back(f.idNodoOrigen + ">" + f.idNodoDestino + " " +
                     std::to_string(f.Origen->idOperador) + ">" +
                     std::to_string(f.Destino->idOperador) + " " +
                     std::to_string(static_cast<int>(f.CantTrafico)));
  }
  // A(90) with itself is local; A(90) and A(91) are one node: the pair is the first one's.
  EXPECT_EQ(vistas, (std::vector<std::string>{"A>A 90>90 0", "A>B 90>90 500", "B>A 90>90 500",
                                              "B>B 90>90 0"}));
}

TEST(DistribucionMinutosTest, AKindWithoutNetworkTrafficGivesZero) {
  const std::vector<TCentral> centrales = {Central("A", "LS", "L1"), Central("X", "IX", "L1")};
  TMinutosOperador m;
  m.IXsaliente = 400;
  const std::vector<TFilaMinutos> filas =
      DistribuirMinutos(centrales, {{{"A", "IXX"}, 3}}, m, TTotalesTrafico{});
  EXPECT_EQ(Minutos(filas, "A", "IXX"), 0);
}

TEST(DistribucionMinutosTest, WholeMinutesHalfAwayFromZero) {
  const std::vector<TCentral> centrales = {Central("A", "LS", "L1"), Central("B", "LS", "L1")};
  TMinutosOperador m;
  m.TRELMIK = 5;
  const std::vector<TFilaMinutos> filas =
      DistribuirMinutos(centrales, {{{"A", "B"}, 1}, {{"B", "A"}, 1}, {{"A", "A"}, 2}}, m,
                        TTotalesTrafico{0, 0, 4, 0});
  EXPECT_EQ(Minutos(filas, "A", "B"), 1);  // 1.25
  EXPECT_EQ(Minutos(filas, "A", "A"), 3);  // 2.5
}

// An infoMPP row of operator 90, network 1.
TFilaTraficoRed Fila(const char* origen, const char* destino, const char* locO, const char* locD,
                     std::optional<double> trafico, const char* claseO = nullptr,
                     const char* claseD = nullptr) {
  const auto opcional = [](const char* s) {
    return s == nullptr ? std::nullopt : std::optional<std::string>(s);
  };
  return {90,
          1,
          opcional(origen),
          opcional(destino),
          opcional(locO),
          opcional(locD),
          opcional(claseO),
          opcional(claseD),
          trafico};
}

TEST(DistribucionMinutosTest, NetworkTotalsOfEachKind) {
  // Centrales: A with no class, B ordinary, X an interconnection exchange; N is of class "IX"
  // for another operator only.
  const TClasesCentrales clases = {{{90, 1, "A"}, {std::nullopt, 0}},
                                   {{90, 1, "B"}, {"LS", 1}},
                                   {{90, 1, "X"}, {"IX", 2}},
                                   {{91, 1, "N"}, {"IX", 3}}};
  const struct {
    TFilaTraficoRed fila;
    TTotalesTrafico totales;
  } casos[] = {
      {Fila("B", "X", "L1", "L2", 1), {1, 0, 0, 0}},
      {Fila("X", "B", "L2", "L1", 2), {0, 2, 0, 0}},
      // Two interconnection exchanges: both kinds; in one locality, not local.
      {Fila("X", "X", "L2", "L2", 4, "IX", "IX"), {4, 4, 0, 0}},
      {Fila("A", "B", "L1", "L1", 8), {0, 0, 8, 0}},
      {Fila("A", "B", "L1", "L1", 8, "LS"), {0, 0, 8, 0}},
      // Local takes the row's own classes, whatever Centrales holds.
      {Fila("A", "B", "L1", "L1", 8, nullptr, "IX"), {0, 0, 0, 0}},
      {Fila("A", "B", "L1", "L2", 16), {0, 0, 0, 16}},
      // An exchange Centrales lacks for the row's operator joins nothing.
      {Fila("A", "N", "L1", "L2", 32), {0, 0, 0, 0}},
      {Fila("N", "X", "L1", "L2", 32), {32, 0, 0, 0}},
      {Fila("A", "Q", "L1", "L1", 64), {0, 0, 64, 0}},
      // A NULL locality is neither local nor between localities; NULL traffic adds nothing.
      {Fila("A", "X", nullptr, "L2", 128), {128, 0, 0, 0}},
      {Fila("A", "B", "L1", nullptr, 128), {0, 0, 0, 0}},
      {Fila("B", "X", "L1", "L2", std::nullopt), {0, 0, 0, 0}},
      {Fila(nullptr, "X", "L1", "L2", 256), {256, 0, 0, 0}},
  };
  TSumaTraficoRed todas(clases);
  TTotalesTrafico esperadas;
  for (const auto& c : casos) {
    TSumaTraficoRed una(clases);
    una.Sumar(c.fila);
    const TTotalesTrafico t = una.Totales();
    const std::string caso = (c.fila.idCentralOrigen ? *c.fila.idCentralOrigen : "NULL") + "-" +
                             (c.fila.idCentralDestino ? *c.fila.idCentralDestino : "NULL");
    EXPECT_EQ(t.OrigIX, c.totales.OrigIX) << caso;
    EXPECT_EQ(t.TermIX, c.totales.TermIX) << caso;
    EXPECT_EQ(t.Local, c.totales.Local) << caso;
    EXPECT_EQ(t.LE, c.totales.LE) << caso;
    todas.Sumar(c.fila);
    esperadas.OrigIX += c.totales.OrigIX;
    esperadas.TermIX += c.totales.TermIX;
    esperadas.Local += c.totales.Local;
    esperadas.LE += c.totales.LE;
  }
  const TTotalesTrafico t = todas.Totales();
  EXPECT_EQ(t.OrigIX, esperadas.OrigIX);
  EXPECT_EQ(t.TermIX, esperadas.TermIX);
  EXPECT_EQ(t.Local, esperadas.Local);
  EXPECT_EQ(t.LE, esperadas.LE);
}

TEST(DistribucionMinutosTest, TotalsAddInTheServersOrder) {
  // Added in the order given, 1e16 + 1 + 1 stays 1e16 (each 1 is half a unit and rounds to
  // even); added in Centrales' order of the origins (A before B), 1 + 1 + 1e16 is 1e16 + 2.
  const TClasesCentrales clases = {{{90, 1, "A"}, {std::nullopt, 0}},
                                   {{90, 1, "B"}, {std::nullopt, 1}},
                                   {{90, 1, "X"}, {"IX", 2}}};
  TSumaTraficoRed suma(clases);
  for (const TFilaTraficoRed& f : {Fila("B", "X", "L1", "L2", 1e16), Fila("A", "X", "L1", "L2", 1),
                                   Fila("A", "X", "L1", "L2", 1), Fila("B", "A", "L1", "L2", 1e16),
                                   Fila("A", "B", "L2", "L1", 1), Fila("A", "B", "L2", "L1", 1)}) {
    suma.Sumar(f);
  }
  const TTotalesTrafico t = suma.Totales();
  EXPECT_EQ(t.OrigIX, 1e16L);
  EXPECT_EQ(t.LE, 1e16L + 2);
}

}  // namespace
