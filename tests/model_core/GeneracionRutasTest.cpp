// The routing plan: route kinds from the traffic of both directions, the pairs that keep "T", and
// the direct routes of superiors and interconnection levels.
#include <gtest/gtest.h>

#include "client/model/core/traffic/GeneracionRutas.h"

namespace {

using namespace client;

TCentral Central(const std::string& id, const std::string& clase, const std::string& superior) {
  TCentral c;
  c.idOperador = 90;
  c.idRed = 1;
  c.idCentral = id;
  c.ClaseCentral = clase;
  c.idCentralSuperior = superior;
  return c;
}

const TFilaRuta* Ruta(const std::vector<TFilaRuta>& rutas, const std::string& o,
                      const std::string& d) {
  for (const TFilaRuta& r : rutas)
    if (r.idNodoOrigen == o && r.idNodoDestino == d) return &r;
  return nullptr;
}

TEntradaRutas Entrada() {
  TEntradaRutas e;
  e.idProyecto = 900;
  e.Centrales = {Central("T", "TS", "000"), Central("A", "LS", "T"),  Central("B", "LS", "T"),
                 Central("C", "LS", "T"),   Central("R", "RSU", "A"), Central("X", "IX", "T")};
  e.UmbralRutaH = 5;
  e.UmbralRutaD = 20;
  return e;
}

TEST(GeneracionRutasTest, KindsFromTheTrafficOfBothDirections) {
  TEntradaRutas e = Entrada();
  e.TraficoMT = {{{"A", "B"}, 30},    {{"B", "A"}, 2},   {{"A", "C"}, 8},  {{"C", "A"}, 1},
                 {{"B", "C"}, 4.99L}, {{"A", "R"}, 100}, {{"A", "X"}, 100}};
  const std::vector<TFilaRuta> rutas = GenerarRutas(e);
  const struct {
    const char* o;
    const char* d;
    const char* tipo;
    int id;
  } casos[] = {
      {"A", "B", "D", 1},   {"B", "A", "D", 1},  // the larger direction decides
      {"A", "C", "H", 2},   {"C", "A", "H", 2},
      {"B", "C", "T", 3},   {"A", "R", "D", 1},  // a unit and its host: direct whatever the traffic
      {"B", "R", "T", 3},                        // other pairs with a unit keep "T"
      {"A", "IXX", "T", 3},                      // and so do pairs with an interconnection exchange
      {"A", "T", "D", 1},   {"T", "A", "D", 1},
      {"IXX", "T", "D", 1}, {"T", "IXX", "D", 1},
  };
  for (const auto& c : casos) {
    const TFilaRuta* r = Ruta(rutas, c.o, c.d);
    ASSERT_NE(r, nullptr) << c.o << "→" << c.d;
    EXPECT_EQ(r->TipoRuta, c.tipo) << c.o << "→" << c.d;
    EXPECT_EQ(r->idRuta, c.id) << c.o << "→" << c.d;
  }
  // One route per ordered pair of exchanges; "000" is no exchange and gets no route.
  EXPECT_EQ(rutas.size(), 6u * 5u);
  EXPECT_EQ(Ruta(rutas, "T", "000"), nullptr);
  const TFilaRuta* ab = Ruta(rutas, "A", "B");
  EXPECT_EQ(ab->IdCentralOrigen, "A");
  EXPECT_EQ(ab->ClaseCentralDestino, "LS");
  EXPECT_EQ(ab->idProyecto, 900);
}

TEST(GeneracionRutasTest, InterconnectionLevelsAreDirect) {
  TEntradaRutas e = Entrada();
  e.Niveles = {{"X", "B", "IX", 90, 1}};
  const std::vector<TFilaRuta> rutas = GenerarRutas(e);
  EXPECT_EQ(Ruta(rutas, "IXX", "B")->TipoRuta, "D");
  EXPECT_EQ(Ruta(rutas, "B", "IXX")->TipoRuta, "D");
  EXPECT_EQ(Ruta(rutas, "IXX", "C")->TipoRuta, "T");
  EXPECT_EQ(Ruta(rutas, "B", "IXX")->IdCentralDestino, "X");
}

TEST(GeneracionRutasTest, WithoutTrafficEveryOrdinaryPairGoesThroughTheTandem) {
  const std::vector<TFilaRuta> rutas = GenerarRutas(Entrada());
  EXPECT_EQ(Ruta(rutas, "B", "C")->TipoRuta, "T");
  EXPECT_EQ(Ruta(rutas, "C", "B")->idRuta, 3);
}

// The routes come in key order (operator, network, origin, destination), each key once: an
// exchange listed twice under one node (another operator's "A") gives its pairs once, with the
// values of its first pair in the order of Centrales, and the routes to a superior that is no
// exchange of the list take their place in the order.
TEST(GeneracionRutasTest, RoutesComeInKeyOrderEachKeyOnce) {
  TEntradaRutas e;
  e.idProyecto = 900;
  TCentral otro = Central("A", "TS", "000");
  otro.idOperador = 91;
  e.Centrales = {otro, Central("T", "TS", "000"), Central("B", "LS", "T"), Central("A", "LS", "Q")};
  e.UmbralRutaH = 5;
  e.UmbralRutaD = 20;
  std::vector<std::string> rutas;
  for (const TFilaRuta& r : GenerarRutas(e)) {
    rutas.push_back(std::to_string(r.idOperador) + " " + r.idNodoOrigen + ">" + r.idNodoDestino +
                    " " + r.TipoRuta + " " + r.ClaseCentralOrigen + ">" + r.ClaseCentralDestino);
  }
  EXPECT_EQ(rutas, (std::vector<std::string>{"90 A>B T LS>LS", "90 A>Q D >", "90 A>T T LS>TS",
                                             "90 B>A T LS>TS", "90 B>T D LS>TS", "90 Q>A D >",
                                             "90 T>A T TS>TS", "90 T>B D TS>LS", "91 A>B T TS>LS",
                                             "91 A>T T TS>TS"}));
}

}  // namespace
