// The distribution of the operator's minutes: each kind in proportion to the traffic of its
// pairs, a kind without traffic gives 0, and the first kind that applies takes the pair.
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

}  // namespace
