// The pure rules of the transmission network: distances, rings and their splitting, the
// signalling links, the ring and regional costs, the main paths, routes and nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/DistanciaGeografica.h"
#include "client/model/core/transmission/AnillosLocales.h"
#include "client/model/core/transmission/RedRegionalTX.h"

namespace {

using client::ECalculo;
using client::TAnillo;
using client::TNodoTX;
using platform::Currency;

// Currency counts ten-thousandths, so Pesos(10) holds 100,000 units. Whole amounts are built
// directly, without a rounding step.
Currency Pesos(long long p) {
  return Currency{p * 10000};
}

// A node of group "SUP" at V&H coordinates (v, h).
TNodoTX Nodo(const std::string& id, int v, int h, const std::string& clase = "LS") {
  // The superior lies at (5000, 5000) for every node, and each identifier equals its equivalent
  // one, so nodes differ only in name, class and position.
  TNodoTX n;
  n.idProyecto = 1;
  n.idOperador = 9;
  n.idRed = 1;
  n.idLocalidad = "L1";
  n.idCentralSuperior = n.idCentralSuperiorEquiv = "SUP";
  n.latitudSup = "5000";
  n.longitudSup = "5000";
  n.idCentral = n.idCentralEquiv = id;
  n.ClaseCentral = clase;
  n.latitud = std::to_string(v);
  n.longitud = std::to_string(h);
  n.Unidades = "BCPM";
  return n;
}

// Collects the origins of the segments without the superior. In a closed ring each node starts a
// segment, so the origins alone give all its nodes.
std::set<std::string> NodosDe(const TAnillo& a) {
  std::set<std::string> s;
  for (const client::TTramo& t : a.Tramos)
    if (t.idCentralOrigen != a.idCentralSuperior) s.insert(t.idCentralOrigen);
  return s;
}

TEST(TransmisionCoreTest, DistancesFencesAndFactors) {
  // V&H distance is the square root of a tenth of the summed squares: differences of 3 and 4 give
  // sqrt(25 / 10) = 1.5811.
  EXPECT_NEAR(static_cast<double>(client::DistanciaTX("BCPM", "5000", "5000", "5003", "5004", ".")),
              1.5811, 5e-5);
  // V&H texts are read with the separator given: with "," the comma is the decimal mark, with
  // "." it is dropped like any other character.
  EXPECT_NEAR(
      static_cast<double>(client::DistanciaTX("BCPM", "5000,0", "5000", "5003", "5004", ",")),
      1.5811, 5e-5);
  // With "." as separator "5000,0" is read as 50000, so the other coordinate is 50003 to keep the
  // difference of 3.
  EXPECT_NEAR(
      static_cast<double>(client::DistanciaTX("BCPM", "5000,0", "5000", "50003", "5004", ".")),
      1.5811, 5e-5);
  // One degree of latitude on the sphere (the unit is anything but "BCPM").
  EXPECT_NEAR(static_cast<double>(client::DistanciaEsferica(0, 0, 1, 0)), 110.4, 1e-9);
  // The same degree of latitude, now written as degrees, minutes and seconds. The wider tolerance
  // leaves room for the conversion from text.
  EXPECT_NEAR(static_cast<double>(
                  client::DistanciaTX("GRAD", "1 00 00", "1 00 00", "2 00 00", "1 00 00", ".")),
              110.4, 1e-6);
  // An empty unit is treated as degrees too.
  EXPECT_NEAR(
      static_cast<double>(client::DistanciaTX("", "1 00 00", "1 00 00", "2 00 00", "1 00 00", ".")),
      110.4, 1e-6);
  // A route factor of 0 counts as not given and becomes 1.4; one that is given is kept as it is.
  EXPECT_EQ(client::FactorRuta(0), 1.4L);
  EXPECT_EQ(client::FactorRuta(1.2L), 1.2L);
  // The fence of a square plot is four times the root of its area: 4 x sqrt(20.5) = 18.11, kept to
  // one decimal as 18.1.
  EXPECT_DOUBLE_EQ(client::LongitudCerramiento(20.5L), 18.1);
  EXPECT_DOUBLE_EQ(client::LongitudCerramiento(0), 0);
  // A percentage of 0 gives the neutral factor 1 and not 0.
  EXPECT_EQ(client::FactorPorcentaje(0), 1.0L);
  EXPECT_EQ(client::FactorPorcentaje(80), 0.8L);
}

TEST(TransmisionCoreTest, TwentyNodesWithSixteenAtMostGiveRingsOfFifteenAndFive) {
  std::vector<TNodoTX> nodos;
  for (int i = 1; i <= 20; ++i)
    nodos.push_back(Nodo("N" + std::to_string(100 + i), 5000 + i, 5010));
  client::TParametrosAnillos p;
  // The maximum counts the superior as well, so a ring holds at most 15 other nodes and the 20
  // split into 15 and 5.
  p.NumMaximoNodos = 16;
  p.idProveedorTX = 1;
  // The counter is both input and output: the rings take the numbers after it, 5 and 6, and it is
  // left at the last one used.
  std::int32_t contador = 4;
  const std::vector<TAnillo> anillos = client::ArmarAnillos(nodos, "LS", "TLS", p, contador);
  ASSERT_EQ(anillos.size(), 2u);
  EXPECT_EQ(contador, 6);
  EXPECT_EQ(anillos[0].idAnillo, 5);
  EXPECT_EQ(anillos[1].idAnillo, 6);
  EXPECT_EQ(NodosDe(anillos[0]).size(), 15u);
  EXPECT_EQ(NodosDe(anillos[1]).size(), 5u);
  std::set<std::string> todos = NodosDe(anillos[0]);
  // The insertion fails for a node already in the first ring. Together with the total of 20 this
  // shows that the two rings share no node and lose none.
  for (const std::string& n : NodosDe(anillos[1])) EXPECT_TRUE(todos.insert(n).second) << n;
  EXPECT_EQ(todos.size(), 20u);
  for (const TAnillo& a : anillos) {
    // Each sub-ring keeps the node count of the whole group, 20, and not its own 15 or 5.
    EXPECT_EQ(a.NumNodos, 20);
    EXPECT_EQ(a.TipoAnillo, "LS");
    // Each sub-ring is closed at the superior and numbered 1, 2, 3 ... in ring order.
    ASSERT_EQ(a.Tramos.size(), NodosDe(a).size() + 1);
    // Walks the ring from the superior: each segment has to start at the node where the one before
    // ended, and the last has to lead back to "SUP".
    std::string nodo = "SUP";
    for (std::size_t i = 0; i < a.Tramos.size(); ++i) {
      // Segments are looked up by number, because their position in the vector is not taken to be
      // the ring order.
      const auto it = std::find_if(a.Tramos.begin(), a.Tramos.end(), [&](const client::TTramo& t) {
        return t.Segmento == static_cast<std::int32_t>(i + 1);
      });
      ASSERT_NE(it, a.Tramos.end());
      EXPECT_EQ(it->idCentralOrigen, nodo);
      EXPECT_FALSE(it->Eliminado);
      nodo = it->idCentralDestino;
    }
    EXPECT_EQ(nodo, "SUP");
  }
}

TEST(TransmisionCoreTest, ChainsTrianglesAndCheapestInsertion) {
  client::TParametrosAnillos p;
  // A routing factor of 2 makes the routed length differ clearly from the straight one: 2 x
  // 1.58114 = 3.16228.
  p.FactorLE = 2;
  std::int32_t contador = 0;
  // One node: out and back, routed with the factor.
  std::vector<TAnillo> uno = client::ArmarAnillos({Nodo("A", 5003, 5004)}, "LS", "", p, contador);
  ASSERT_EQ(uno.size(), 1u);
  ASSERT_EQ(uno[0].Tramos.size(), 2u);
  EXPECT_EQ(uno[0].Tramos[0].idCentralOrigen, "SUP");
  EXPECT_EQ(uno[0].Tramos[1].idCentralDestino, "SUP");
  EXPECT_NEAR(uno[0].Tramos[0].LongitudEnrutamiento, 2 * 1.58114, 1e-4);

  // A square around the superior: D lies between A and B, so it is inserted there.
  const std::vector<TNodoTX> cuadro = {Nodo("A", 5000, 5100), Nodo("B", 5100, 5100),
                                       Nodo("C", 5100, 5000), Nodo("D", 5050, 5101)};
  contador = 0;
  const std::vector<TAnillo> r = client::ArmarAnillos(cuadro, "LS", "", p, contador);
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::string> orden;
  std::string nodo = "SUP";
  // Puts the segments in the order of their numbers and keeps the last destination, which must be
  // the superior for the ring to be closed.
  for (int i = 1; i <= static_cast<int>(r[0].Tramos.size()); ++i)
    for (const client::TTramo& t : r[0].Tramos)
      if (t.Segmento == i) {
        orden.push_back(t.idCentralOrigen);
        nodo = t.idCentralDestino;
      }
  EXPECT_EQ(orden, (std::vector<std::string>{"SUP", "A", "D", "B", "C"}));
  EXPECT_EQ(nodo, "SUP");

  // Below NumMinimoNodos the ring is a chain in listing order.
  p.NumMinimoNodos = 10;
  contador = 0;
  const std::vector<TAnillo> cadena = client::ArmarAnillos(cuadro, "LS", "", p, contador);
  std::vector<std::string> enCadena;
  for (const client::TTramo& t : cadena[0].Tramos) enCadena.push_back(t.idCentralOrigen);
  EXPECT_EQ(enCadena, (std::vector<std::string>{"SUP", "A", "B", "C", "D"}));
}

TEST(TransmisionCoreTest, BadRingInputsEndWithANamedError) {
  client::TParametrosAnillos p;
  std::int32_t contador = 0;
  // A maximum of 1 would leave no place for a node beside the superior, and a negative one has no
  // meaning. Both must end in ECalculo.
  for (int maximo : {1, -3}) {
    p.NumMaximoNodos = maximo;
    EXPECT_THROW(client::ArmarAnillos({Nodo("A", 1, 1)}, "LS", "", p, contador), ECalculo);
  }
  // A maximum of 0 is not refused like 1 and -3, so the repeated node is what raises the error
  // below.
  p.NumMaximoNodos = 0;
  try {
    // The second A has other coordinates, so a repetition is recognised by the identifier and not
    // by the position.
    client::ArmarAnillos({Nodo("A", 5001, 5001), Nodo("B", 5002, 5002), Nodo("A", 5003, 5001)},
                         "LS", "", p, contador);
    FAIL() << "a repeated node was accepted";
  } catch (const ECalculo& e) {
    // The type alone would not tell this error from another failed calculation, so the text is
    // checked to name the repeated node.
    EXPECT_NE(std::string(e.what()).find("A aparece dos veces"), std::string::npos);
  }
}

TEST(TransmisionCoreTest, ATandemLocalExchangeBecomesTwoNodes) {
  // X is a combined tandem and local exchange under T1. Its unit text "NULL" counts as no unit and
  // comes out as "GRAD".
  client::TFilaBuildTX f;
  f.idOperador = 9;
  f.idLocalidad = "L1";
  f.idCentralSuperior = "T1";
  f.idCentral = "X";
  f.ClaseCentral = "TLS";
  f.latitud = "1";
  f.longitud = "2";
  f.latitudSup = "3";
  f.longitudSup = "4";
  f.Unidades = "NULL";
  f.LongitudLineaRecta = 7.9;
  client::TFilaBuildTX fuera = f;
  fuera.idCentral = "Y";  // its exchange lies in another locality
  std::vector<client::TCentral> centrales(3);
  centrales[0].idOperador = centrales[1].idOperador = centrales[2].idOperador = 9;
  centrales[0].idCentral = "X";
  centrales[1].idCentral = "T1";
  centrales[2].idCentral = "Y";
  centrales[0].idLocalidad = centrales[1].idLocalidad = "L1";
  centrales[2].idLocalidad = "L2";
  // Only the rows whose exchange lies in L1 are taken. Y is listed in L2 and drops out, so the two
  // nodes both come from X.
  const std::vector<TNodoTX> n = client::GenerarInfoTX({f, fuera}, centrales, "L1", 1.3);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].idCentral, "X");
  // The local half keeps the name X and hangs from a tandem half named with an "S" in front. Both
  // stand in the same place, so its superior coordinates are X's own, while the tandem half keeps
  // those of T1.
  EXPECT_EQ(n[0].idCentralSuperior, "SX");
  EXPECT_EQ(n[0].idCentralSuperiorEquiv, "X");
  EXPECT_EQ(n[0].latitudSup, "1");
  EXPECT_EQ(n[0].Ordenamiento, 0);
  EXPECT_EQ(n[0].Unidades, "GRAD");
  EXPECT_EQ(n[1].idCentral, "SX");
  EXPECT_EQ(n[1].idCentralEquiv, "X");
  // The tandem half carries "NO" as superior and class "TS", so it does not enter the ring of
  // local exchanges built below.
  EXPECT_EQ(n[1].idCentralSuperior, "NO");
  EXPECT_EQ(n[1].ClaseCentral, "TS");
  EXPECT_EQ(n[1].latitudSup, "3");
  // The local half's ring with its own tandem half has one node and is never equipped.
  client::TParametrosAnillos p;
  p.idProveedorTX = 1;
  std::int32_t contador = 0;
  std::vector<TAnillo> a = client::ArmarAnillos(n, "LS", "TLS", p, contador);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].NumNodos, 1);
  // The ring has load, and the catalogue below offers a price and equipment for whatever it is
  // asked. An empty result can then come only from the rule for this ring.
  a[0].E1Anillo = 40;
  client::TCatalogoTX cat;
  cat.Precio = [](const std::string&, long double) { return Pesos(100); };
  cat.LimitarDistancia = [](long double d) { return d; };
  cat.SDH = [](std::int32_t, std::int64_t) {
    return std::optional<client::TEquipoTX>(client::TEquipoTX{"E", "SDH", 1, 63, 10});
  };
  EXPECT_TRUE(client::CostearAnillos(a, cat, 1, 1).empty());
  EXPECT_TRUE(a[0].idItem.empty());
}

TEST(TransmisionCoreTest, RingCostsPerNodeCablePerKmAndUtilisation) {
  TAnillo a;
  a.idAnillo = 3;
  a.TipoAnillo = "LS";
  a.idCentralSuperior = a.idCentralSuperiorEquiv = "SUP";
  a.NumNodos = 2;
  a.idProveedor = 1;
  // Of the 21.6 E1 only the whole 21 are asked from the catalogue and priced, while the
  // utilisation keeps the fraction: U = 21.6 / 63 = 0.342857.
  a.E1Anillo = 21.6;
  for (auto [o, d, l] :
       {std::tuple{"SUP", "A", 10.0}, std::tuple{"A", "B", 0.0}, std::tuple{"B", "SUP", 5.0}}) {
    client::TTramo t;
    t.idCentralOrigen = o;
    t.idCentralDestino = d;
    t.LongitudEnrutamiento = l;
    a.Tramos.push_back(t);
  }
  client::TCatalogoTX cat;
  cat.Precio = [](const std::string& item, long double) {
    // The equipment price of 6300 over 63 E1 gives 100 per E1. Items other than equipment and
    // cable, here the installation and the duct, cost 4.
    return item == "SDH" ? Pesos(6300) : item == "CABLE" ? Pesos(10) : Pesos(4);
  };
  cat.LimitarDistancia = [](long double d) { return d; };
  cat.SDH = [](std::int32_t, std::int64_t e) {
    EXPECT_EQ(e, 21);
    // The last number is the installation percentage of the equipment, 10, the source of the
    // factor 1.1 below.
    return std::optional<client::TEquipoTX>(client::TEquipoTX{"EQ", "SDH", 1, 63, 10});
  };
  // The cable entry has an installation item and counts in full, at 100 %. The duct applies to 50
  // % of the length and has no installation.
  cat.Especificaciones = {{"03", "24", "CABLE", "INSTAL", std::nullopt, 1, 100},
                          {"03", "23", "DUCTO", "", std::nullopt, 1, 50}};
  std::vector<TAnillo> anillos{a};
  // 0.8 is the utilisation the cable cost is divided by, and 0.5 the factor the duct cost is
  // multiplied by.
  const std::vector<client::TFilaELEM> filas = client::CostearAnillos(anillos, cat, 0.8L, 0.5L);
  const TAnillo& r = anillos[0];
  EXPECT_EQ(r.idItem, "SDH");
  EXPECT_EQ(r.CapacidadMaxE1, 63);
  // Equipment: one line per segment (every node of the ring), 21 E1 at p / 63 / U x 1.1.
  int equipos = 0;
  for (const client::TFilaELEM& f : filas)
    if (f.idSubcomponente == "21") {
      ++equipos;
      EXPECT_EQ(f.Cantidad, 21);
      // 100 / 0.342857 x 1.1 = 320.8333 per E1.
      EXPECT_EQ(f.CostoUnit, client::AMoneda(100.0L / (21.6L / 63) * 1.1L));
    }
  // The ring has two nodes but three segments, since the superior is equipped as well. The segment
  // of length 0 gets its equipment like the others.
  EXPECT_EQ(equipos, 3);
  // Cable of the 10 km segment: two cables, divided by the utilisation; installation not.
  const auto linea = [&](const char* item, double cantidad) {
    for (const client::TFilaELEM& f : filas)
      if (f.idItem == item && f.Cantidad == cantidad) return f;
    ADD_FAILURE() << item << " " << cantidad;
    return client::TFilaELEM{};
  };
  // Two cables over 10 km are 20 km: 20 x 10 / 0.8 = 250. The installation covers the same 20 km
  // at 4, without the division, so it costs 80.
  EXPECT_EQ(linea("CABLE", 20).CostoTotal, Pesos(250));
  EXPECT_EQ(linea("INSTAL", 20).CostoTotal, Pesos(80));
  EXPECT_EQ(linea("DUCTO", 5).CostoTotal, Pesos(10));  // 0.5 x 4 x (10 x 50 %)
  // Per E1 and km: (10 / 0.8 + 4 + 0) / 63 / U; the segment of length 0 stays without.
  ASSERT_TRUE(r.CostoPorE1PorKm[0].has_value());
  // 12.5 for the cable and 4 for its installation make 16.5; over 63 and U this is 16.5 / 21.6 =
  // 0.7639.
  EXPECT_EQ(*r.CostoPorE1PorKm[0], client::AMoneda(16.5L / 63 / (21.6L / 63)));
  // A cost per km cannot be formed for a length of 0, so the value is left empty and not set to 0.
  EXPECT_FALSE(r.CostoPorE1PorKm[1].has_value());
}

TEST(TransmisionCoreTest, SignallingLinksGetTheirLengthsFromTheCoordinates) {
  // In these rows the exchange comes first, then its superior. Only the local exchange C2 is to
  // give a link upwards; the remote unit R1, hanging from C2, gives none.
  client::TCentralSenal ls{9, 1, "C2", "LS", "C1", "TS", "5003", "5004", "BCPM", "5000", "5000"};
  client::TCentralSenal rsu{9, 1, "R1", "RSU", "C2", "LS", "1", "1", "BCPM", "2", "2"};
  client::TCentralSenal t1{9, 1, "C1", "TS", "", "", "5000", "5000", "BCPM", "", ""};
  client::TCentralSenal t2{9, 1, "C3", "TLS", "", "", "5000", "5010", "BCPM", "", ""};
  client::TCentralSenal t3{9, 1, "C4", "TS", "", "", "5010", "5000", "BCPM", "", ""};
  // The routing factor is passed as 0, so the default of 1.4 applies. The function at the end
  // supplies the signalling E1 of an exchange and knows only C2.
  const std::vector<client::TEnlaceSenal> e = client::GenerarInfoSenal(
      {ls, rsu}, {t1, t2, t3}, 0, ".", [](const std::string& c) -> std::optional<std::int64_t> {
        if (c == "C2") return 2;
        return std::nullopt;
      });
  // C2 to its superior, then one link per pair of tandems.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].idCentralDestino, "C1");
  EXPECT_NEAR(e[0].LongitudLineaRecta, 1.58114, 1e-5);
  EXPECT_NEAR(e[0].LongitudEnrutamiento, 1.4 * 1.58114, 1e-5);
  EXPECT_EQ(e[0].E1Senalizacion, 2);
  EXPECT_EQ(e[1].idCentralOrigen + e[1].idCentralDestino, "C1C3");
  EXPECT_EQ(e[2].idCentralOrigen + e[2].idCentralDestino, "C1C4");
  EXPECT_EQ(e[3].idCentralOrigen + e[3].idCentralDestino, "C3C4");
  // An exchange for which the function has no value gets 0 E1; its link is still listed.
  EXPECT_EQ(e[3].E1Senalizacion, 0);
  client::TCatalogoTX cat;
  cat.Precio = [](const std::string&, long double) { return Pesos(10); };
  cat.LimitarDistancia = [](long double d) { return d; };
  cat.Especificaciones = {{"03", "25", "CABLE", "", std::nullopt, 1, 100}};
  const std::vector<client::TFilaELEM> f = client::CostearSenalizacion(e, cat, 0.5L, 1);
  ASSERT_EQ(f.size(), 1u);  // only the link with signalling E1 is priced
  // 2 x 2 x 1.4 x 1.58114 = 8.8544. The cost below is worked out from the quantity actually
  // returned, so this tolerance does not spill over into the exact comparison of money.
  EXPECT_NEAR(f[0].Cantidad, 2 * 2 * 1.4 * 1.58114, 1e-4);
  EXPECT_EQ(f[0].CostoTotal, client::AMoneda(f[0].Cantidad * 10 / 0.5L));
}

// The regional network of four localities: L2 and L3 reach the principal L1 through the
// repeater R; L4 has no link of its own.
struct RedRegional {
  // Each link is stored in one direction only, towards the principal. A route between L2 and L3
  // therefore has to use the link of L3 against its stored direction.
  std::vector<client::TEnlaceTX> enlaces = {
      {1, "FIBRA", "L2", "R", 10}, {2, "RADIO", "R", "L1", 20}, {3, "RADIO", "L3", "R", 5}};
  std::vector<client::TCentral> centrales;
  // C4 is a remote unit in L4 whose superior C2 lies in L2. This dependence across localities
  // produces the pair L4-L2.
  RedRegional() {
    for (auto [id, loc, clase, sup] :
         {std::tuple{"C1", "L1", "TS", ""}, std::tuple{"C2", "L2", "LS", "C1"},
          std::tuple{"C3", "L3", "LS", "C1"}, std::tuple{"C4", "L4", "RSU", "C2"}}) {
      client::TCentral c;
      c.idOperador = 9;
      c.idCentral = id;
      c.idLocalidad = loc;
      c.ClaseCentral = clase;
      c.idCentralSuperior = sup;
      centrales.push_back(c);
    }
  }
};

TEST(TransmisionCoreTest, MainPathsRoutesAndLoads) {
  RedRegional red;
  const std::vector<client::TLocalidadTX> locs = {
      {"L1", ""}, {"L2", "C1"}, {"L3", "C1"}, {"L4", "C2"}};
  // L1 is the entry without a superior exchange. It is left out of the localities that need a
  // path, since every path ends there.
  const std::string principal = client::LocalidadPrincipal(locs);
  EXPECT_EQ(principal, "L1");
  const std::vector<std::string> base = client::LocalidadesConTrayecto(locs, principal);
  EXPECT_EQ(base, (std::vector<std::string>{"L2", "L3", "L4"}));
  const std::set<client::TParLocalidades> pares =
      client::ParesConCamino(base, principal, red.centrales);
  // L4's remote unit hangs from L2: that pair is stored from L4.
  EXPECT_EQ(
      pares,
      (std::set<client::TParLocalidades>{
          {"L2", "L1"}, {"L2", "L3"}, {"L3", "L1"}, {"L3", "L4"}, {"L4", "L1"}, {"L4", "L2"}}));
  // L4 stays in the list although no link starts there, and it contributes no path rows.
  client::TTrayectos t = client::CalcularTrayectos(base, principal, "L1", red.enlaces);
  ASSERT_EQ(t.Trayectos.size(), 4u);  // L2: 1, 2; L3: 3, 2
  ASSERT_EQ(t.Enlaces.size(), 4u);    // three links and the principal's own row
  // The principal's own row comes first and has -1 as link number, as it stands for no real link.
  EXPECT_EQ(t.Enlaces[0].idNodoInicial, "L1");
  EXPECT_EQ(t.Enlaces[0].idEnlace, -1);

  client::TValoresPorPar e1ix, memin, mexmin;
  // The minutes of both directions belong to one route, so L2-L3 carries 100 + 50 = 150.
  memin.Poner("C2", "C3", 100);
  memin.Poner("C3", "C2", 50);
  // The values can be read only once they are closed; reading earlier throws, so this has to come
  // before the first Cargar.
  for (client::TValoresPorPar* v : {&e1ix, &memin, &mexmin}) v->Cerrar();
  client::TCaminosRed rutas(pares, principal, red.enlaces, t, red.centrales,
                            [](const std::string&, const std::string&) { return "Z"; });
  // The first row loads 3 E1 between L2 and L3. The second is the uplink of a local exchange to
  // its own superior, which carries one more, 2 + 1 = 3.
  for (const client::TFilaE1& f : std::vector<client::TFilaE1>{
           {9, "C2", "C3", "C2", "C3", "LS", "LS", 3}, {9, "C2", "C1", "C2", "C1", "LS", "TS", 2}})
    rutas.Cargar(f, e1ix, memin, mexmin);
  // Terminar returns the route rows and also adds their loads to the links in t, which are checked
  // at the end.
  const std::vector<client::TTramoRed> caminos = rutas.Terminar(t);
  // L2 to L3 meets L3's path at R: link 1 up, link 3 down; L2 to L1 carries 2 + 1 E1.
  std::vector<std::string> filas;
  for (const client::TTramoRed& c : caminos)
    filas.push_back(c.idLocalidadOrigen + c.idLocalidadDestino + ":" + c.idNodoInicial + "-" +
                    c.idNodoFinal + "=" + std::to_string(static_cast<int>(c.E1)) + "/" +
                    std::to_string(static_cast<int>(c.Minutos)));
  // The paths of L2 and L3 both run through R, so their route turns there and leaves out link
  // R-L1. Link 3 is listed as L3-R, as stored, though the route runs the other way.
  EXPECT_EQ(filas, (std::vector<std::string>{"L2L1:L2-R=3/0", "L2L1:R-L1=3/0", "L2L3:L2-R=3/150",
                                             "L2L3:L3-R=3/150"}));
  // Loads on the links: link 1 carries both routes of L2, link 3 the route to L3.
  for (const client::TEnlaceUso& e : t.Enlaces) {
    // Both routes of L2 leave over this link, with 3 E1 each.
    if (e.idEnlace == 1) {
      EXPECT_EQ(e.E1, 6);
    }
    if (e.idEnlace == 3) {
      EXPECT_EQ(e.E1, 3);
    }
  }
}

TEST(TransmisionCoreTest, LinkCyclesEndWithANamedError) {
  // From L2 the links lead to A, on to B and back to A, never to L1. Without a check the walk
  // towards the principal would not end.
  const std::vector<client::TEnlaceTX> ciclo = {
      {1, "FIBRA", "L2", "A", 1}, {2, "FIBRA", "A", "B", 1}, {3, "FIBRA", "B", "A", 1}};
  EXPECT_THROW(client::CalcularTrayectos({"L2"}, "L1", "L1", ciclo), ECalculo);
  // The route builder has to detect the cycle too: it gets no computed paths here, only the links.
  EXPECT_THROW(client::TCaminosRed({{"L2", "L1"}}, "L1", ciclo, {}, {},
                                   [](const std::string&, const std::string&) { return ""; }),
               ECalculo);
}

TEST(TransmisionCoreTest, PairValuesByDirectionTheLaterKept) {
  // A to B and B to A are separate entries. The second value put for A to B replaces the first,
  // and the other direction is untouched.
  client::TValoresPorPar v;
  v.Poner("A", "B", 1);
  v.Poner("B", "A", 2);
  v.Poner("A", "B", 3);
  // The object has two phases: values are put until Cerrar and read only after it. A call in the
  // wrong phase is a programming error, hence logic_error and not ECalculo.
  EXPECT_THROW(v.Valor("A", "B"), std::logic_error);
  v.Cerrar();
  EXPECT_EQ(v.Valor("A", "B"), 3);
  EXPECT_EQ(v.Valor("B", "A"), 2);
  // A pair that was never put gives an empty optional, which can be told from a stored 0.
  EXPECT_EQ(v.Valor("A", "A"), std::nullopt);
  EXPECT_EQ(v.Valor("A", "C"), std::nullopt);
  EXPECT_THROW(v.Poner("C", "A", 4), std::logic_error);
}

// The loads the routes of L2 take from InfoE1 rows given in turn: each loaded route row with
// its E1, E1ix, minutes and interconnection minutes.
TEST(TransmisionCoreTest, RouteLoadsFromTheRowsInTheirOrder) {
  RedRegional red;
  // A remote unit of L2 hanging from the principal's tandem.
  client::TCentral rsu;
  rsu.idOperador = 9;
  rsu.idCentral = "C5";
  rsu.idLocalidad = "L2";
  rsu.ClaseCentral = "RSU";
  rsu.idCentralSuperior = "C1";
  red.centrales.push_back(rsu);
  // Computed once for all the cases, with L4 left out. Each case works on a copy of it.
  const client::TTrayectos base = client::CalcularTrayectos({"L2", "L3"}, "L1", "L1", red.enlaces);
  client::TValoresPorPar e1ix, memin, mexmin;
  // More than four decimals on purpose: 0.123456 becomes 0.1235, and the minutes 1.00004 and
  // 2.00006 of the two directions together become 3.0001.
  e1ix.Poner("C2", "C3", 0.123456);
  memin.Poner("C2", "C3", 1.00004);
  memin.Poner("C3", "C2", 2.00006);
  mexmin.Poner("C3", "C2", 5);
  for (client::TValoresPorPar* v : {&e1ix, &memin, &mexmin}) v->Cerrar();
  using Filas = std::vector<client::TFilaE1>;
  // The expected texts give origin and destination locality, the link's end nodes, and then E1,
  // E1ix, minutes and interconnection minutes. In the case of the added E1, N1 to N6 are no known
  // exchanges, so the second pair of identifiers, C2 and C3, decides the route.
  const struct {
    const char* caso;
    Filas filas;
    std::vector<std::string> cargados;
  } casos[] = {
      {"a local exchange's uplink to its superior carries one E1 more",
       {{9, "C2", "C1", "C2", "C1", "LS", "TS", 2}},
       {"L2L1 L2-R 3/0/0/0", "L2L1 R-L1 3/0/0/0"}},
      {"a remote unit's does not",
       {{9, "C5", "C1", "C5", "C1", "RSU", "TS", 2}},
       {"L2L1 L2-R 2/0/0/0", "L2L1 R-L1 2/0/0/0"}},
      {"E1ix and minutes of both directions at four decimals",
       {{9, "C2", "C3", "C2", "C3", "LS", "LS", 1}},
       {"L2L3 L2-R 1/0.1235/3.0001000000000002/5", "L2L3 L3-R 1/0.1235/3.0001000000000002/5"}},
      {"the E1 add up in the order the rows come",
       {{9, "N1", "N2", "C2", "C3", "LS", "LS", 0.1},
        {9, "N3", "N4", "C2", "C3", "LS", "LS", 0.2},
        {9, "N5", "N6", "C2", "C3", "LS", "LS", 0.3}},
       {"L2L3 L2-R 0.60000000000000009/0/0/0", "L2L3 L3-R 0.60000000000000009/0/0/0"}},
      {"rows without E1, of interconnection or of unknown exchanges load nothing",
       {{9, "C2", "C3", "C2", "C3", "LS", "LS", 0},
        {9, "C2", "C3", "C2", "C3", "IX", "LS", 4},
        {9, "C2", "C3", "C2", "C3", "LS", "IX", 4},
        {8, "C2", "C3", "C2", "C3", "LS", "LS", 4},
        {9, "C2", "C9", "C2", "C9", "LS", "LS", 4}},
       {}},
      {"a pair without a route loads nothing", {{9, "C3", "C2", "C3", "C2", "LS", "LS", 4}}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // A fresh copy, because Terminar writes loads into it and those of one case would otherwise
    // add to the next.
    client::TTrayectos t = base;
    // Only two pairs have a route here. The row from C3 to C2 asks for L3-L2, which is not among
    // them, and so loads nothing.
    client::TCaminosRed rutas({{"L2", "L1"}, {"L2", "L3"}}, "L1", red.enlaces, t, red.centrales,
                              [](const std::string& a, const std::string& b) { return a + b; });
    for (const client::TFilaE1& f : c.filas) rutas.Cargar(f, e1ix, memin, mexmin);
    std::vector<std::string> cargados;
    for (const client::TTramoRed& r : rutas.Terminar(t)) {
      // The zone function joins its two arguments, so this shows that it is called with origin and
      // destination in that order.
      EXPECT_EQ(r.idZona, r.idLocalidadOrigen + r.idLocalidadDestino);
      char cargas[160];
      // Seventeen significant digits tell any two doubles apart. Adding 0.1, 0.2 and 0.3 in turn
      // gives 0.60000000000000009, whereas starting from 0.3 gives 0.59999999999999998, so a
      // change in the order of addition fails the test.
      std::snprintf(cargas, sizeof cargas, "%.17g/%.17g/%.17g/%.17g", r.E1, r.E1ix, r.Minutos,
                    r.MinutosIX);
      cargados.push_back(r.idLocalidadOrigen + r.idLocalidadDestino + " " + r.idNodoInicial + "-" +
                         r.idNodoFinal + " " + cargas);
    }
    EXPECT_EQ(cargados, c.cargados);
  }
}

TEST(TransmisionCoreTest, NodesNeedTheirRepeaters) {
  std::vector<client::TEnlaceUso> enlaces(2);
  enlaces[0].idNodoInicial = "L2";
  enlaces[0].idNodoFinal = "R";
  enlaces[0].idEnlace = 7;
  enlaces[0].E1 = 3;
  enlaces[0].idOperador = 90;
  enlaces[0].idRed = 2;
  enlaces[1].idNodoInicial = "R";
  enlaces[1].idNodoFinal = "L1";
  enlaces[1].idEnlace = 8;  // not loaded: no node
  // The tower height passes through this function, and the added 1 makes its use visible: 40
  // becomes 41.
  const auto altura = [](std::int32_t a) { return a + 1; };
  try {
    // With no repeaters at all, the loaded link 7 finds none for its node, and the error has to
    // name that link.
    client::CalcularNodosTX(enlaces, {}, "L1", altura);
    FAIL() << "a link without its repeater was accepted";
  } catch (const ECalculo& e) {
    EXPECT_STREQ(e.what(),
                 "No existe la repetidora para el enlace 7. Verificar datos de importación.");
  }
  // R is not among the repeaters, and this is accepted: the only link that starts there has no
  // load, and link 7 needs only the node where it begins.
  const std::vector<client::TNodoRed> n = client::CalcularNodosTX(
      enlaces, {{"L2", 9, 1, "SITIO 2", "ACTIVA", 40}, {"L1", 9, 1, "CAPITAL", "TERMINAL", 20}},
      "L1", altura);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].idNodo, "L2");
  EXPECT_EQ(n[0].AlturaTorre, 41);
  EXPECT_EQ(n[0].E1, 3);
  // A link's node takes the link's operator and network, not its repeater's; the principal
  // node, which ends no link, takes its repeater's.
  EXPECT_EQ(n[0].idOperador, 90);
  EXPECT_EQ(n[0].idRed, 2);
  EXPECT_EQ(n[1].idNodo, "L1");
  // The principal node has no outgoing link to take a load from, so its E1 is empty and not 0.
  EXPECT_FALSE(n[1].E1.has_value());
  EXPECT_EQ(n[1].idOperador, 9);
  EXPECT_EQ(n[1].idRed, 1);
}

TEST(TransmisionCoreTest, RegionalCostsOfFibreRadioAndNodes) {
  std::vector<client::TEnlaceUso> enlaces(2);
  // A fibre link and a radio link that meet at B, so each kind of line can be traced to its link,
  // and the node lines to B.
  enlaces[0] = {"A", "B", 1, 10, "FIBRA", 16, 0, 0, 0, {}, {}, {}, {}};
  enlaces[1] = {"B", "C", 2, 12, "RADIO", 20, 0, 0, 0, {}, {}, {}, {}};
  std::vector<client::TNodoRed> nodos(2);
  nodos[0].idNodo = "A";
  nodos[0].TipoNodo = "ACTIVA";
  nodos[0].E1 = 16;
  nodos[1].idNodo = "B";
  nodos[1].TipoNodo = "ACTIVA";
  // Exactly halfway between two integers, to show the rounding: halves go to the even number, so
  // 16 is asked and not 17.
  nodos[1].E1 = 16.5;
  nodos[1].AlturaTorre = 30;
  client::TCatalogoRegional cat;
  // A single price of 10 for everything, so each cost below shows directly the quantity and factor
  // behind it.
  cat.Base.Precio = [](const std::string&, long double) { return Pesos(10); };
  cat.Base.LimitarDistancia = [](long double d) { return d; };
  cat.Base.SDH = [](std::int32_t, std::int64_t c) {
    EXPECT_EQ(c, 16);  // Round(16.5), halves to even
    return std::optional<client::TEquipoTX>(client::TEquipoTX{"S", "SDH", 1, 16, 0});
  };
  cat.Base.PDH = [](std::int32_t, std::int64_t) {
    return std::optional<client::TEquipoTX>(client::TEquipoTX{"P", "PDH", 2, 16, 0});
  };
  cat.Base.Especificaciones = {{"04", "34", "CABLE", "", std::nullopt, 1, 100}};
  cat.Antena = [](std::int64_t) { return std::optional<std::string>("ANT"); };
  cat.Radio = [](std::int64_t) { return std::optional<std::string>("RAD"); };
  cat.TipoTorre = [](std::int32_t, const std::string&) { return std::optional<std::string>("T"); };
  cat.Torre = [](const std::string&, std::int32_t) {
    // The tower takes an area of 16.5 and the hut below 4. The 20.5 of both together is what the
    // fence has to enclose.
    return std::optional<std::pair<std::string, double>>({"TORRE", 16.5});
  };
  cat.Obra = [](std::int32_t, const std::string&) {
    return std::optional<client::TObraTX>(client::TObraTX{"CASETA", "", "CERCA", 4});
  };
  cat.Energia = [](std::int32_t, const std::string&) {
    return std::vector<std::string>{"BATERIA"};
  };
  const std::vector<client::TFilaELEM> f = client::CostearTX(enlaces, nodos, cat, 0.5L, 1);
  // The references tell the levels apart: 1 and 2 are link numbers and B is the node. Node A,
  // where only the fibre starts, gets no tower, hut, fence or battery.
  std::vector<std::string> lineas;
  for (const client::TFilaELEM& l : f)
    lineas.push_back(l.idSubcomponente + ":" + l.idItem + "@" + l.idReferencia);
  EXPECT_EQ(lineas,
            (std::vector<std::string>{"32:PDH@1", "34:CABLE@1", "31:SDH@2", "32:ANT@2", "32:RAD@2",
                                      "33:TORRE@B", "33:CASETA@B", "33:CERCA@B", "33:BATERIA@B"}));
  // The fibre cable is divided by the utilisation factor.
  EXPECT_EQ(f[1].CostoTotal, Pesos(200));
  EXPECT_EQ(enlaces[0].CostoFibraEInfr, Pesos(200));
  EXPECT_EQ(enlaces[0].CostoMUX, Pesos(20));
  // The fence of tower and hut: 4 x sqrt(20.5) to one decimal.
  EXPECT_DOUBLE_EQ(f[7].Cantidad, 18.1);
  EXPECT_EQ(f[4].CostoTotal, Pesos(5));  // half a radio at each end
  EXPECT_EQ(nodos[1].CantRadiosSalientes, 1);
  EXPECT_EQ(nodos[1].idItemRadioSaliente, "RAD");
  // Pricing again starts from nothing: the same lines, costs and radio counts.
  EXPECT_EQ(client::CostearTX(enlaces, nodos, cat, 0.5L, 1).size(), f.size());
  EXPECT_EQ(enlaces[0].CostoFibraEInfr, Pesos(200));
  EXPECT_EQ(nodos[1].CantRadiosSalientes, 1);
}

}  // namespace
