// The cores of the outside plant's ends: the aerial network's ledger rows, boxes and strips with
// the split of the box subscribers, service drops, external installations, wireless access, and
// the totals of a locality.
#include <gtest/gtest.h>

#include "CatalogoPrueba.h"
#include "client/model/core/outside_plant/CosteoAcometidas.h"
#include "client/model/core/outside_plant/CosteoCajasStrips.h"
#include "client/model/core/outside_plant/CosteoInstalaciones.h"
#include "client/model/core/outside_plant/CosteoRedAerea.h"
#include "client/model/core/outside_plant/TotalesRED.h"

namespace {

using namespace client;
using test::D;
using test::TCatalogoPrueba;

// Runs the outside plant cost functions on small hand-made inputs and checks both of their
// results: the ledger rows they return and the totals they write back into the exchange rows
// passed in. Each costing test builds exchange rows, detail rows where the function takes them,
// and the shared price catalogue, then compares items, quantities and money. Ledger rows are read
// by index, so their order is part of what is checked. The locality totals need no catalogue and
// are tested on plain exchange records.
TFilaPE Central(const std::string& id) {
  TFilaPE f;
  f.IdProyecto = 900;
  f.IdCentral = id;
  f.TipoRedPE = 1;
  return f;
}

TCatalogoPrueba Catalogo() {
  TCatalogoPrueba c;
  // Only network type 1 has a specification, so a test that sets another type on a row reaches the
  // error path.
  c.Especificaciones[1] = TEspecPE{};
  // Each price entry pairs a scale with a price, so the 10-pair boxes below cost 48 and the drops
  // of scale 1 cost 35.
  c.Precios = {{"CABLE-AEREO-4", {{999999, 2.5}}},
               {"HERRAJE", {{999999, 16}}},
               {"CAJA-EN-POSTE", {{10, 48}, {30, 85}}},
               {"CAJA-MURAL", {{10, 48}, {30, 85}}},
               {"STRIP", {{50, 130}}},
               {"ACOMETIDA", {{1, 35}, {2, 99}}},
               {"KIT-1", {{999999, 22}}},
               {"KIT-2", {{999999, 14}}},
               {"WLL", {{999999, 12.3456}}}};
  return c;
}

TEST(CosteoRedAerea, NetItemsRoundedToTwoDecimalsDirectFirst) {
  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central("C1")};
  // The last field becomes the ledger quantity. The secondary row is given first on purpose, so
  // the expected order cannot come from the input order.
  const std::vector<TAereaPE> aereas{
      {"C1", "S", "AP1", "CABLE-AEREO-4", 100, 0.1, 100},
      {"C1", "D", "AP1", " HERRAJE ", 100, 0.1, 92.125},  // 92.13, half away from zero
      {"C1", "D", "AM1", "HERRAJE", 100, 0.1, 0},         // no share on walls
      {"C1", "D", "AM1", "HERRAJE", 100, 0.1, -3},
      {"C1", "D", "AM1", "HERRAJE", std::nullopt, std::nullopt, std::nullopt},
      {"C1", "D", "AP1", "00", 100, 0.1, 5},  // only zeros
      {"C1", "D", "AP1", "  ", 100, 0.1, 5},
      {"C9", "D", "AP1", "CABLE-AEREO-4", 100, 0.1, 10},  // no InfoPE row: a ledger row only
  };
  const std::vector<TFilaELEM> e = CosteoRedAerea(filas, aereas, cat);
  // Eight inputs give three rows: a zero, negative or empty quantity and a blank or all-zero item
  // give none. The assertion stops the test here because the indexes below would otherwise run
  // past the end.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].idItem, "HERRAJE");
  EXPECT_EQ(e[0].idSubcomponente, "02");
  EXPECT_EQ(e[0].idOrigen, "SEAER");
  // 92.125 is exact in binary, so this is a true tie; rounding half to even would give 92.12
  // instead.
  EXPECT_DOUBLE_EQ(e[0].Cantidad, 92.13);
  // The total comes from the rounded quantity: 92.13 x 16 = 1474.08, while 92.125 x 16 would be
  // 1474.
  EXPECT_EQ(D(e[0].CostoTotal), 1474.08);
  EXPECT_FALSE(e[0].Capacidad);
  EXPECT_EQ(e[1].idReferencia, "C9");
  EXPECT_EQ(e[2].idSubcomponente, "03");
  EXPECT_EQ(D(e[2].CostoTotal), 250);
  // The 10 x 2.5 = 25 of C9 is not added here, because that exchange has no row to receive it.
  EXPECT_EQ(D(filas[0].CostoRedAereaDirecta), 1474.08);
  EXPECT_EQ(D(filas[0].CostoRedAereaSecundaria), 250);

  // A kit without pair-metres leaves the factor empty: the step ends naming it.
  try {
    CosteoRedAerea(filas, {{"C1", "D", "AP7", "HERRAJE", 100, std::nullopt, std::nullopt}}, cat);
    // Reached only when nothing was thrown; FAIL returns from the test, so it does not fall into
    // the handler.
    FAIL();
  } catch (const ECalculo& x) {
    EXPECT_STREQ(x.what(),
                 "División por cero: los pares-metro de la red aérea AP7 de la central C1.");
  }
}

TEST(CosteoCajasStrips, BoxesSplitByTheAerialPercentagesAndSubscribersByPairs) {
  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central("C1")};
  filas[0].CantAbonadosCajas = 10;
  filas[0].CantTotalParesCajasSec = 0;  // as InfoPE starts
  // The last two fields are the pole and wall percentages. For 5 boxes at 50/50 the pole part is
  // cut to 2 and the walls take the remaining 3, so no box is lost or counted twice.
  const std::vector<TCajaPE> cajas{
      {"C1", "S", "C", "CAJA", 10, 4, 0, 0},           // no percentages: all 4 on poles
      {"C1", "D", "C", "CAJA", 10, 5, 50, 50},         // 2.5 to 2 on poles, 3 on walls
      {"C1", "D", "CP", " CAJA-PROT", 10, 1, 0, 100},  // wall: charged as CAJA-MURAL
      {"C1", "D", "S", "STRIP", 50, 1, 100, 0},
      {"C1", "D", "S", "00", 50, 1, 100, 0},  // only zeros: no row
      {"C1", "D", "C", "CAJA", 10, 0, 100, 0},
      {"C1", "D", "C", "CAJA", 10, -2, 100, 0},
  };
  const std::vector<TFilaELEM> e = CosteoCajasStrips(filas, cajas, cat);
  // Direct rows come before secondary ones although the input starts with a secondary box. Each
  // total is boxes times the price for 10 pairs, such as 3 x 48 = 144.
  const struct {
    const char* Sub;
    const char* Item;
    double Cantidad, Total;
  } esperadas[] = {{"02", "CAJA-EN-POSTE", 2, 96},
                   {"02", "CAJA-MURAL", 3, 144},
                   {"02", "CAJA-MURAL", 1, 48},
                   {"02", "STRIP", 1, 130},
                   {"03", "CAJA-EN-POSTE", 4, 192}};
  ASSERT_EQ(e.size(), std::size(esperadas));
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].idOrigen, "CAJST");
    EXPECT_EQ(e[i].idSubcomponente, esperadas[i].Sub);
    EXPECT_EQ(e[i].idItem, esperadas[i].Item);
    EXPECT_EQ(e[i].Cantidad, esperadas[i].Cantidad);
    EXPECT_EQ(D(e[i].CostoTotal), esperadas[i].Total);
  }
  EXPECT_EQ(e[3].Capacidad, 50);
  const TFilaPE& f = filas[0];
  // Boxes count by their pairs: (2 + 3 + 1) x 10 = 60. The strip's 50 pairs stay out, otherwise
  // the subscriber split below would shift.
  EXPECT_EQ(f.CantTotalParesCajasDir, 60);  // 20 on poles, 40 on walls
  EXPECT_EQ(f.CantParesCajasMuralesDir, 40);
  EXPECT_EQ(f.CantTotalParesCajasSec, 40);
  // With no secondary box on a wall the field stays empty, not 0, yet the split below still yields
  // 0 wall subscribers.
  EXPECT_FALSE(f.CantParesCajasMuralesSec);
  EXPECT_EQ(D(f.CostoCajasEnPoste), 96 + 192);
  // Both wall rows add up here, the protected box included: 144 + 48.
  EXPECT_EQ(D(f.CostoCajasEnMuro), 192);
  EXPECT_EQ(D(f.CostoStrips), 130);
  // 10 subscribers over 60 direct and 40 secondary pairs: 6 and 4.
  EXPECT_EQ(f.CantAbonadosMuroDir, 4);  // Ceil(6 x 40 / 60)
  // Poles take what the rounded-up wall share leaves, 6 - 4, so the two parts still add up to the
  // network's subscribers.
  EXPECT_EQ(f.CantAbonadosPosteDir, 2);
  EXPECT_EQ(f.CantAbonadosMuroSec, 0);
  EXPECT_EQ(f.CantAbonadosPosteSec, 4);

  // Without secondary pairs the wall subscribers of that network stay as they were.
  std::vector<TFilaPE> sinSec{Central("C1")};
  sinSec[0].CantAbonadosCajas = 7;
  // Set beforehand because the function leaves this field alone here; the 0 checked below is this
  // one.
  sinSec[0].CantAbonadosMuroSec = 0;
  CosteoCajasStrips(sinSec, {{"C1", "D", "C", "CAJA", 10, 1, 0, 100}}, cat);
  // The only box is on a wall, so all 7 subscribers go there: Ceil(7 x 10 / 10).
  EXPECT_EQ(sinSec[0].CantAbonadosMuroDir, 7);
  EXPECT_EQ(sinSec[0].CantAbonadosPosteDir, 0);
  EXPECT_EQ(sinSec[0].CantAbonadosMuroSec, 0);
  EXPECT_EQ(sinSec[0].CantAbonadosPosteSec, 0);

  sinSec[0].TipoRedPE = 2;
  try {
    // The box list is empty and the call still throws, so the specification is required even when
    // there is nothing to cost.
    CosteoCajasStrips(sinSec, {}, cat);
    FAIL();
  } catch (const ECalculo& x) {
    EXPECT_STREQ(x.what(), "No hay especificaciones de Planta Externa para el tipo de Red: 2");
  }
}

TEST(CosteoAcometidas, DropsPerWallAndPolePairsOfEachNetwork) {
  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central("C1")};
  TAcometidaPE a;
  a.IdCentral = "C1";
  a.idItem = "ACOMETIDA";
  // The scale selects the price, 35 and not the 99 of scale 2, and is also written as the row's
  // capacity.
  a.escala = 1;
  // Items used per drop. It multiplies the number of drops: 8 secondary wall pairs need one drop
  // of 10 pairs, which makes a quantity of 2.
  a.cantidad = 2;
  a.CantParesCajasMuralesDir = 25;  // 3 wall drops of 10 pairs: 6
  a.CantTotalParesCajasDir = 30;    // 5 pole pairs, 1 a drop: 10
  a.CantParesCajasMuralesSec = 8;   // more wall pairs than pairs: no pole drops
  a.CantTotalParesCajasSec = 4;
  a.CantParesAcoMural = 10;
  a.CantParesAcoPostes = 1;
  // A copy that differs only in its item, so the missing rows can be due to nothing else.
  TAcometidaPE ceros = a;
  ceros.idItem = "00";
  const std::vector<TFilaELEM> e = CosteoAcometidas(filas, {a, ceros}, cat);
  const struct {
    const char* Sub;
    double Cantidad, Total;
  } esperadas[] = {{"02", 6, 210}, {"02", 10, 350}, {"03", 2, 70}};
  ASSERT_EQ(e.size(), std::size(esperadas));
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].idOrigen, "ACO");
    EXPECT_EQ(e[i].idSubcomponente, esperadas[i].Sub);
    EXPECT_EQ(e[i].Cantidad, esperadas[i].Cantidad);
    EXPECT_EQ(D(e[i].CostoTotal), esperadas[i].Total);
    EXPECT_EQ(e[i].Capacidad, 1);
  }
  EXPECT_EQ(D(filas[0].CostoAcometidasMuralesDir), 210);
  EXPECT_EQ(D(filas[0].CostoAcometidasPostesDir), 350);
  EXPECT_EQ(D(filas[0].CostoAcometidasMuralesSec), 70);
  // Wall pairs exceed total pairs (8 against 4), so the cost stays empty instead of turning
  // negative.
  EXPECT_FALSE(filas[0].CostoAcometidasPostesSec);
}

TEST(CosteoInstalaciones, ExternalInstallationsSecondaryFirstAndWirelessToFourDecimals) {
  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central("C1")};
  // Direct rows are given first but come out last, the reverse of the order in the aerial, box and
  // drop ledgers. The padded item must be trimmed to find its price, giving 3 x 22 = 66.
  const std::vector<TInstalacionPE> instalaciones{{"C1", "D", "KIT-1", 40},
                                                  {"C1", "D", "KIT-2", 120},
                                                  {"C1", "S", " KIT-1 ", 3},
                                                  {"C1", "S", "   ", 5},  // blanks: no row
                                                  {"C1", "S", "KIT-1", 0}};
  const std::vector<TFilaELEM> e = CosteoInstalacionesExt(filas, instalaciones, cat);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].idSubcomponente, "03");
  EXPECT_EQ(e[0].idItem, "KIT-1");
  EXPECT_EQ(e[1].idSubcomponente, "02");
  EXPECT_EQ(e[1].Cantidad, 40);
  EXPECT_EQ(e[2].Cantidad, 120);
  EXPECT_EQ(e[2].idOrigen, "EXT");
  EXPECT_EQ(D(filas[0].CostoInstalacionesExtSec), 66);
  EXPECT_EQ(D(filas[0].CostoInstalacionesExtDir), 880 + 1680);

  // Only C1 has both an item and subscribers; the other two each lack one of them, and either gap
  // is enough for no row and no cost.
  std::vector<TFilaPE> inal{Central("C1"), Central("C2"), Central("C3")};
  inal[0].idItemInalambrica = "WLL";
  inal[0].CantAbonadosInalambrica = 3;
  inal[1].CantAbonadosInalambrica = 3;  // no item
  inal[2].idItemInalambrica = "WLL";    // no wireless subscribers
  const std::vector<TFilaELEM> w = CosteoInalambrica(inal, cat);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].idSubcomponente, "04");
  EXPECT_EQ(w[0].idOrigen, "INA");
  // Units are ten-thousandths, so comparing the integer shows that no rounding to cents took
  // place.
  EXPECT_EQ(w[0].CostoTotal.Units, 370368);  // 12.3456 x 3, not 37.04
  EXPECT_EQ(D(inal[0].CostoInalambrica), 37.0368);
  EXPECT_FALSE(inal[1].CostoInalambrica || inal[2].CostoInalambrica);

  inal[2].TipoRedPE = 9;
  // C3 still has no wireless subscribers, so the specification is looked up even for an exchange
  // that would add no row.
  EXPECT_THROW(CosteoInalambrica(inal, cat), ECalculo);
}

TEST(TotalesRED, TheLocalitySumsAndTheLinesOfItsOwnExchanges) {
  // The three counts differ from one another, so a sum taken from the wrong field would show.
  const auto central = [](const char* id, const char* localidad, std::int64_t lineas) {
    TCentral c;
    c.idCentral = id;
    c.idLocalidad = localidad;
    c.CantLineasEnEquipo = lineas;
    c.CantLineasAlambrica = lineas - 1;
    c.CantAbonadosEnServicio = lineas / 2;
    return c;
  };
  const std::vector<TCentral> centrales{central("A", "76001", 100), central("IX", "76001", 10),
                                        central("B", "76002", 1000)};
  TSumasInfoPE s;
  s.CantAbonadosCajas = 40;
  s.ParesMetroPrim = 12.5;
  const TTotalesRED t = TotalizarRED(s, centrales, "76001");
  // A and IX belong to the locality: 100 + 10. B is left out, and its 1000 lines would make a
  // mistake obvious.
  EXPECT_EQ(t.CantLineas, 110);
  EXPECT_EQ(t.CantLineasAlambrica, 108);
  EXPECT_EQ(t.CantAbonadosEnServicio, 55);
  EXPECT_EQ(t.Sumas.CantAbonadosCajas, 40);
  EXPECT_EQ(t.Sumas.ParesMetroPrim, 12.5);

  // No sums and no matching exchange give zeros, not an error.
  const TTotalesRED vacia = TotalizarRED(std::nullopt, centrales, "76009");
  EXPECT_EQ(vacia.CantLineas, 0);
  EXPECT_EQ(vacia.Sumas.CapacidadPrim, 0);

  // One more than a signed 32-bit integer can hold; the total is refused instead of being wrapped
  // or cut.
  s.CapacidadPrim = std::int64_t{1} << 31;
  EXPECT_THROW(TotalizarRED(s, centrales, "76001"), ECalculo);
}

}  // namespace
