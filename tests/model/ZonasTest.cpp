// Zones, the zone of a locality and of a pair, and the zone totals, on a network worked by hand.
#include <gtest/gtest.h>

#include "client/model/Zonas.h"

namespace {

using namespace client;

TFilaBuscarZonas Fila(const std::string& central, const std::string& loc,
                      const std::string& superior, const std::string& locSuperior) {
  return {90, 1, loc, central, "NOMBRE " + central, superior, locSuperior};
}

// TOP in L1 at the top; Z1 (L2) and Z2 (L3) below it open zones; Y (L1) below TOP does not;
// D (L4) hangs from Z1, E (L5) from D.
std::vector<TFilaBuscarZonas> Red() {
  return {Fila("TOP", "L1", "", ""),     Fila("Y", "L1", "TOP", "L1"),
          Fila("Z1", "L2", "TOP", "L1"), Fila("Z2", "L3", "TOP", "L1"),
          Fila("D", "L4", "Z1", "L2"),   Fila("E", "L5", "D", "L4")};
}

std::vector<TJerarquiaLoc> Jerarquia() {
  return {{"L1", "", ""},      {"L1", "L1", "TOP"}, {"L2", "L1", "TOP"},
          {"L3", "L1", "TOP"}, {"L4", "L2", "Z1"},  {"L5", "L4", "D"}};
}

TEST(ZonasTest, ZonesOfTheTopExchange) {
  const TZonasRed red = CalcularZonas(Red(), 90, 1);
  EXPECT_EQ(red.CentralTroncal, "TOP");
  EXPECT_EQ(red.LocalidadTroncal, "L1");
  ASSERT_EQ(red.Zonas.size(), 4u);
  EXPECT_EQ(red.Zonas[0].idZona, "TOP");
  EXPECT_EQ(red.Zonas[0].NombreZona, "NOMBRE TOP");
  EXPECT_EQ(red.Zonas[1].idZona, "Z1");
  EXPECT_EQ(red.Zonas[2].idZona, "Z2");
  EXPECT_EQ(red.Zonas[3].idZona, "TRONCAL");
  EXPECT_EQ(red.Zonas[3].idLocalidad, "");
  EXPECT_EQ(red.Zonas[3].idCentralSuperior, "TOP");
}

TEST(ZonasTest, BlankOrZerosMeansNoSuperiorAndTheLastTopWins) {
  std::vector<TFilaBuscarZonas> filas = {Fila("A", "L1", "000", ""), Fila("B", "L2", "  ", ""),
                                         Fila("C", "L3", "A", "L1")};
  const TZonasRed red = CalcularZonas(filas, 90, 1);
  EXPECT_EQ(red.CentralTroncal, "B");
  EXPECT_EQ(red.LocalidadTroncal, "L2");
  // Running twice over the same rows still gives one "TRONCAL".
  const TZonasRed vacia = CalcularZonas({}, 90, 1);
  ASSERT_EQ(vacia.Zonas.size(), 1u);
  EXPECT_EQ(vacia.Zonas[0].idZona, "TRONCAL");
  EXPECT_EQ(vacia.Zonas[0].idCentralSuperior, "");
}

// The lookups over the rows and over their index answer alike.
TEST(ZonasTest, ZoneOfALocalityClimbsOneLevel) {
  const std::vector<TZona> zonas = CalcularZonas(Red(), 90, 1).Zonas;
  std::vector<TJerarquiaLoc> j = Jerarquia();
  // A later row of a locality is never read: L5 stays without zone.
  j.push_back({"L5", "L3", "Z2"});
  const TZonasPorLocalidad indice(zonas, j);
  const struct {
    const char* loc;
    const char* zona;
  } casos[] = {{"L1", "TOP"}, {"L2", "Z1"}, {"L3", "Z2"},   {"L4", "Z1"},
               {"L5", ""},    {"L9", ""},   {"", "TRONCAL"}};
  for (const auto& c : casos) {
    EXPECT_EQ(ZonaDeLocalidad(zonas, j, c.loc), c.zona) << c.loc;
    EXPECT_EQ(indice.ZonaDeLocalidad(c.loc), c.zona) << c.loc;
  }
  const struct {
    const char *l1, *l2, *zona;
  } pares[] = {{"L2", "L4", "Z1"}, {"L2", "L3", "TRONCAL"}, {"L5", "L9", ""}, {"L1", "L1", "TOP"}};
  for (const auto& p : pares) {
    EXPECT_EQ(ZonaEntreLocalidades(zonas, j, p.l1, p.l2), p.zona) << p.l1 << p.l2;
    EXPECT_EQ(indice.ZonaEntreLocalidades(p.l1, p.l2), p.zona) << p.l1 << p.l2;
  }
}

TEST(ZonasTest, TotalsCountEveryClassAndTheNetwork) {
  std::vector<TZona> zonas = CalcularZonas(Red(), 90, 1).Zonas;
  zonas.pop_back();  // TotalizarZonas puts "TRONCAL" back
  const auto central = [](const std::string& id, const std::string& clase, const std::string& loc,
                          std::int64_t abonados) {
    TCentral c;
    c.idCentral = id;
    c.ClaseCentral = clase;
    c.idLocalidad = loc;
    c.CantAbonadosEnServicio = abonados;
    c.CantLineasEnEquipo = abonados + 10;
    return c;
  };
  const std::int64_t total = TotalizarZonas(
      zonas, Jerarquia(),
      {central("TOP", "TS", "L1", 0), central("Y", "LS", "L1", 100), central("R", "RSU", "L4", 7),
       central("X", "IX", "L2", 3), central("E", "LS", "L5", 50)},
      90, 1, "TOP");
  EXPECT_EQ(total, 160);
  ASSERT_EQ(zonas.size(), 4u);
  EXPECT_EQ(zonas[0].CantAbonadosEnServicio, 100);
  EXPECT_EQ(zonas[0].CantLineasEnEquipo, 120);
  EXPECT_EQ(zonas[1].CantAbonadosEnServicio, 10);  // the remote unit of L4 and the IX of L2
  EXPECT_EQ(zonas[2].CantAbonadosEnServicio, 0);
  EXPECT_EQ(zonas[3].idZona, "TRONCAL");
}

}  // namespace
