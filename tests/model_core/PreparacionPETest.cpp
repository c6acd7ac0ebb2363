// The pure cores of the outside-plant preparation: typical canalized pair-metres, subscribers on
// strips and boxes, the InfoPE rows of a locality and the aerial percentages.
#include <gtest/gtest.h>

#include <limits>

#include "client/model/core/outside_plant/PreparacionInfoPE.h"
#include "client/model/core/outside_plant/PreparacionRedes.h"
#include "client/model/core/shared/Aritmetica.h"

namespace {

using namespace client;

TEST(PreparacionRedes, TheDirectNetworkTruncatesItsPairMetresTheSecondaryDoesNot) {
  // The direct network drops the fraction of the pair-metres before the percentage is applied: 50
  // % of 1234 is 617, while the secondary takes 50 % of 1234.9 = 617.45. With 0.99 pair-metres the
  // direct result is therefore 0.
  const struct {
    double Porc, ParesMetro, Dir, Sec;
  } casos[] = {
      {50, 1234.9, 617, 617.45},
      {41, 29000, 11890, 11890},
      {35, 1420.99, 497, 497.3465},  // 35/100 x 1420 stays 497 (a double product gives 496.99..)
      {0, 1234.9, 0, 0},
      {56, 0.99, 0, 0.5544},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ParesMetro);
    EXPECT_DOUBLE_EQ(ParesMetroCanTipicoDir(c.Porc, c.ParesMetro), c.Dir);
    EXPECT_DOUBLE_EQ(ParesMetroCanTipicoSec(c.Porc, c.ParesMetro), c.Sec);
  }
  // An exact comparison, because EXPECT_DOUBLE_EQ accepts a few units in the last place and would
  // let 496.99999999999994 pass as 497.
  EXPECT_EQ(ParesMetroCanTipicoDir(35, 1420.99), 497.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A value that is not a number, in either argument, must end in ECalculo and not travel on as a
  // result.
  EXPECT_THROW(ParesMetroCanTipicoDir(50, nan), ECalculo);
  EXPECT_THROW(ParesMetroCanTipicoSec(nan, 10), ECalculo);
}

TEST(PreparacionRedes, AnEmptyNetworkTypeIsOneAndZeroOnlyWhereAsked) {
  // The flag matters only for a stored 0, which becomes 1 when it is set. An empty value becomes 1
  // either way, and another type such as 4 is kept.
  EXPECT_EQ(TipoRedPEDeFila(std::nullopt, false), 1);
  EXPECT_EQ(TipoRedPEDeFila(std::nullopt, true), 1);
  EXPECT_EQ(TipoRedPEDeFila(0, false), 0);
  EXPECT_EQ(TipoRedPEDeFila(0, true), 1);
  EXPECT_EQ(TipoRedPEDeFila(4, true), 4);
}

TEST(PreparacionInfoPE, StripsAreCappedBySubscribersAndBoxesTakeTheRest) {
  // The occupied pairs are compared with the subscribers in service. When they are above, the
  // percentage is applied to the subscribers instead, so the result is 560 and not 700. In the row
  // with 800 of each, treating equal as above would give 640.
  const struct {
    double Ocupacion;
    std::int64_t Pares;
    std::int32_t EnServicio, Strips, Cajas;
  } casos[] = {
      {80, 1000, 700, 560, 140},                           // 800 exceeds 700: 80 % of 700
      {80, 500, 700, 400, 300},  {80, 1000, 800, 800, 0},  // equal is not above
      {50, 5, 100, 2, 98},                                 // 2.5 to the even 2
      {50, 7, 100, 4, 96},                                 // 3.5 to the even 4
      {80, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Pares);
    // The boxes are computed from the strips just obtained, so the two always have to be called in
    // this order.
    const std::int32_t strips = AbonadosStrips(c.Ocupacion, c.Pares, c.EnServicio);
    EXPECT_EQ(strips, c.Strips);
    EXPECT_EQ(AbonadosCajas(c.EnServicio, strips), c.Cajas);
  }
  // More strips than subscribers leaves 0 in boxes, not -60.
  EXPECT_EQ(AbonadosCajas(100, 160), 0);
  EXPECT_THROW(AbonadosStrips(std::numeric_limits<double>::infinity(), 10, 10), ECalculo);
  // More than an integer column holds, even after the cap.
  EXPECT_THROW(AbonadosStrips(1e9, 1'000'000'000, 1'000'000'000), ECalculo);
}

// Builds an exchange whose wired and wireless parts differ, 10 lines and 5 subscribers being
// wireless, so that a mix-up of the two columns shows in the row checks.
TCentral Central(const std::string& id, const std::string& localidad, const std::string& clase,
                 std::int64_t lineas, std::int64_t abonados) {
  TCentral c;
  c.idOperador = 90;
  c.idRed = 1;
  c.idCentral = id;
  c.idLocalidad = localidad;
  c.ClaseCentral = clase;
  c.TipoRedPE = 2;
  c.CantLineasEnEquipo = lineas;
  c.CantLineasAlambrica = lineas - 10;
  c.CantLineasInalambrica = 10;
  c.CantAbonadosEnServicio = abonados;
  c.CantAbonadosAlambrica = abonados - 5;
  c.CantAbonadosInalambrica = 5;
  return c;
}

// Leaves the canalized percentages and typical pair-metres at their defaults; the entries that
// need them set them afterwards.
TRedCentral Red(const std::string& id, std::int64_t capacidad, double paresMetro) {
  TRedCentral r;
  r.IdProyecto = 900;
  r.IdOperador = 90;
  r.idRed = 1;
  r.IdLocalidad = "76001";
  r.IdCentral = id;
  r.Capacidad = capacidad;
  r.ParesMetro = paresMetro;
  return r;
}

// One locality with every kind of exchange: primary and direct loops (CAP01), direct loops only
// (DIR02), no loops (SOLO1, and the
// interconnection exchange IXA), an interconnection exchange with loops (IXB), an exchange of
// another locality (OTRA1) and one with loops but not among the exchanges (FANTA).
TEntradaInfoPE Localidad() {
  TEntradaInfoPE e;
  e.Proyecto = 900;
  e.Localidad = "76001";
  e.idItemInalambrica = "INALAMBRICA-WLL";
  e.PorcOcupacionStrips = 80;
  // The order of these lists fixes the order of the rows: first the exchanges of the primary
  // network, then those found only in the direct one, and last those known only as exchanges.
  e.Primaria = {Red("CAP01", 3600, 9240000), Red("IXB", 100, 500), Red("FANTA", 10, 20)};
  TRedCentral sec = Red("CAP01", 70, 35900);
  sec.PorcCan = 34.98;
  sec.PorcCanTipico = 41;
  sec.ParesMetroCanTipico = 14719;
  e.SecundariaA = {sec};
  TRedCentral dir = Red("CAP01", 40, 29000);
  dir.PorcCan = 35;
  dir.PorcCanTipico = 41;
  dir.ParesMetroCanTipico = 11890;
  e.Directa = {dir, Red("DIR02", 30, 15600)};
  e.Centrales = {
      Central("CAP01", "76001", "TS", 24000, 700), Central("DIR02", "76001", "LS", 600, 500),
      Central("SOLO1", "76001", "LS", 300, 250),   Central("IXA", "76001", "IX", 0, 0),
      Central("IXB", "76001", "IX", 0, 0),         Central("OTRA1", "76002", "LS", 10, 10)};
  // DIR02 has strips and no boxes and SOLO1 boxes and no strips, so each kind of terminal is also
  // met alone.
  e.ParesTerminales = {{900, "CAP01", "C", 40},
                       {900, "CAP01", "S", 1000},
                       {900, "CAP01", "S", 999999},
                       {900, "DIR02", "S", 100},
                       {900, "SOLO1", "C", 30}};
  // SOLO1 is marked as wall-mounted here, yet it has no loops, and its row below keeps RedMural at
  // 0.
  e.RedMural = {{"CAP01", 1}, {"SOLO1", 1}};
  return e;
}

TEST(PreparacionInfoPE, OneRowPerExchangeWithLoopsOrOfTheLocality) {
  const TSalidaInfoPE s = ConstruirInfoPE(Localidad());
  std::vector<std::string> centrales;
  for (const TFilaInfoPE& f : s.Filas) centrales.push_back(f.IdCentral);
  // IXA is left out as an interconnection exchange without loops, and OTRA1 because it belongs to
  // another locality.
  EXPECT_EQ(centrales, (std::vector<std::string>{"CAP01", "IXB", "FANTA", "DIR02", "SOLO1"}));
  // Fatal, since the next line dereferences the optional pair of operator and network.
  ASSERT_TRUE(s.RedDeLaLocalidad);
  EXPECT_EQ(*s.RedDeLaLocalidad, std::make_pair(90, 1));

  const TFilaInfoPE& cap = s.Filas[0];  // both networks in one row, the first strips row counts
  EXPECT_EQ(cap.IdLocalidad, "76001");
  EXPECT_EQ(cap.TipoRedPE, 2);
  EXPECT_EQ(cap.CantLineas, 24000);
  EXPECT_EQ(cap.CantLineasAlambrica, 23990);
  EXPECT_EQ(cap.CantAbonadosEnServicio, 700);
  EXPECT_EQ(cap.CantAbonadosInalambrica, 5);
  // 80 % of 1000 pairs is 800, above the 700 subscribers, so strips take 80 % of 700 = 560 and
  // boxes the remaining 140.
  EXPECT_EQ(cap.CantAbonadosStrips, 560);
  EXPECT_EQ(cap.CantAbonadosCajas, 140);
  EXPECT_EQ(cap.RedMural, 1);
  EXPECT_EQ(cap.idItemInalambrica, "INALAMBRICA-WLL");
  EXPECT_EQ(cap.CapacidadPrim, 3600);
  EXPECT_EQ(cap.ParesMetroPrim, 9240000);
  EXPECT_EQ(cap.CapacidadSec, 70);
  EXPECT_EQ(cap.ParesMetroSec, 35900);
  EXPECT_EQ(cap.PorcCanSec, 34.98);
  EXPECT_EQ(cap.PorcCanSecTipico, 41);
  EXPECT_EQ(cap.ParesMetroCanSecTipico, 14719);
  EXPECT_EQ(cap.CapacidadDir, 40);
  EXPECT_EQ(cap.ParesMetroDir, 29000);
  EXPECT_EQ(cap.PorcCanDir, 35);
  EXPECT_EQ(cap.PorcCanDirTipico, 41);
  EXPECT_EQ(cap.ParesMetroCanDirTipico, 11890);

  const TFilaInfoPE& ixb = s.Filas[1];  // an interconnection exchange with loops has its row
  EXPECT_EQ(ixb.CapacidadPrim, 100);
  const TFilaInfoPE& fanta = s.Filas[2];  // loops of an unknown exchange: no lines
  EXPECT_EQ(fanta.CantLineas, 0);
  EXPECT_EQ(fanta.TipoRedPE, 0);

  const TFilaInfoPE& dir = s.Filas[3];  // strips without boxes: the boxes stay 0
  EXPECT_EQ(dir.CantLineas, 600);
  // 80 % of 100 pairs is 80, well under the 500 subscribers. The other 420 are not assigned to
  // boxes, because no box pairs are listed for this exchange.
  EXPECT_EQ(dir.CantAbonadosStrips, 80);
  EXPECT_EQ(dir.CantAbonadosCajas, 0);
  EXPECT_EQ(dir.CapacidadPrim, 0);
  EXPECT_EQ(dir.CapacidadDir, 30);
  EXPECT_EQ(dir.ParesMetroDir, 15600);

  const TFilaInfoPE& solo = s.Filas[4];  // only among the exchanges: nothing but its counts
  EXPECT_EQ(solo.IdProyecto, 900);
  EXPECT_EQ(solo.IdOperador, 90);
  EXPECT_EQ(solo.TipoRedPE, 2);
  EXPECT_EQ(solo.CantLineas, 300);
  EXPECT_EQ(solo.CantAbonadosEnServicio, 250);
  // Its box pairs and its wall-mounted mark are in the input, but without loops neither reaches
  // the row.
  EXPECT_EQ(solo.CantAbonadosCajas, 0);
  EXPECT_EQ(solo.RedMural, 0);
  EXPECT_EQ(solo.idItemInalambrica, "INALAMBRICA-WLL");
  EXPECT_EQ(solo.ParesMetroDir, 0);
}

TEST(PreparacionInfoPE, BoxesWithoutStripsTakeEverySubscriberAndALocalityMayHaveNoRed) {
  TEntradaInfoPE e = Localidad();
  // Without strips nothing is subtracted, so all 700 subscribers in service go to boxes.
  e.ParesTerminales = {{900, "CAP01", "C", 40}};
  const TSalidaInfoPE s = ConstruirInfoPE(e);
  EXPECT_EQ(s.Filas[0].CantAbonadosStrips, 0);
  EXPECT_EQ(s.Filas[0].CantAbonadosCajas, 700);

  // The loops still carry operator 90 and network 1, so the locality's network is not taken from
  // them, and an interconnection exchange does not supply it either.
  e.Centrales = {Central("IXA", "76001", "IX", 0, 0)};
  EXPECT_FALSE(ConstruirInfoPE(e).RedDeLaLocalidad);
  // 2^40 does not fit a 32-bit integer. The capacity must raise ECalculo and not be cut to its low
  // bits.
  e.Primaria[0].Capacidad = std::int64_t{1} << 40;
  EXPECT_THROW(ConstruirInfoPE(e), ECalculo);
}

TEST(PreparacionInfoPE, AerialPercentagesFollowTheWallMountedNetwork) {
  // The specification gives 30/70 for the direct network and 40/60 for the secondary one. With a
  // wall-mounted direct network only the direct pair is taken and the secondary goes wholly on
  // poles; without one, the direct pair is 0/0 and the secondary takes 40/60.
  const TPorcRedAerea espec{30, 70, 40, 60};
  const struct {
    std::int32_t RedMural;
    double ParesMetroDir;
    TPorcRedAerea Esperado;
  } casos[] = {
      {0, 5000, {0, 100, 0, 100}},
      {2, 5000, {0, 100, 0, 100}},  // only 1 marks a wall-mounted network
      {1, 0.99, {0, 0, 40, 60}},    // less than a whole pair-metre: no direct network
      {1, 0, {0, 0, 40, 60}},
      {1, 1, {30, 70, 0, 100}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ParesMetroDir);
    const TPorcRedAerea p = PorcentajesRedAerea(c.RedMural, c.ParesMetroDir, espec);
    EXPECT_EQ(p.MuralDir, c.Esperado.MuralDir);
    EXPECT_EQ(p.PostesDir, c.Esperado.PostesDir);
    EXPECT_EQ(p.MuralSec, c.Esperado.MuralSec);
    EXPECT_EQ(p.PostesSec, c.Esperado.PostesSec);
  }
}

}  // namespace
