// The core of the secondary network: canalization, splices, cable in ducts and cabinets of a
// worked exchange, the exchanges it skips, and the divisors of 0 that end the step.
#include <gtest/gtest.h>

#include "CatalogoPrueba.h"
#include "client/model/core/outside_plant/CosteoRedSecundaria.h"

namespace {

using namespace client;
using test::D;
using test::TCatalogoPrueba;

// Duct counts 4 and 2 with a minimum of 2: N0 = 3, offered 4 ducts; Z = 34, R = 12, C = 66;
// cable of 30 pairs (X = 15), 10 m between chambers, 100 pairs per cabinet.
TCatalogoPrueba Catalogo() {
  // Per metre, trench is 0.6 x 30 + 0.4 x 40 = 34 and repaving 0.6 x 10 + 0.4 x 15 = 12; with the
  // duct at 20 that makes 66.
  TCatalogoPrueba c;
  TEspecPE e;
  e.TipoRedPE = 1;
  e.NumDuctosSecA = 4;
  e.NumDuctosSecB = 2;
  e.NumDuctosMinSec = 2;
  e.CapacidadCablePromSec = 30;
  e.DistPromEntrCam_RS = 10;
  e.CantParesArm = 100;
  // Only ES1 yields a row; the other entries lack a price, a quantity or an item.
  e.EmpalmesSec = {{{2, "ES1"}, {1, "SIN-PRECIO"}, {0, "ES3"}, {1, ""}}};
  c.Especificaciones[1] = e;
  c.Ductos = {{2, 2}, {4, 4}};
  c.Anchos = {{4, 0.5}};
  c.Camaras = {{6, "CAM-C2"}};
  // This 41 % differs on purpose from the 35 % in the exchange's PorcCanSec: a cable of 1000 gives
  // 410 with the first and 350 with the second, so the result tells which one was used.
  c.Tipificaciones["S1"] = {{1000, 41}};
  c.Precios = {{"ZANJA-CALZ", {{4, 40}}},
               {"ZANJA-ANDEN", {{4, 30}}},
               {"DUCTO-4-PULG", {{4, 20}}},
               {"ANDEN-CONCR", {{0.5, 10}}},
               {"CALZ-CONCR", {{0.5, 15}}},
               {"CAM-C2", {{999999, 950}}},
               {"ES1", {{999999, 60}}},
               {"CS1", {{999999, 1.2}}},
               {"ARMARIO-1200", {{999999, 2880}}},
               {"CAMARA-ARM", {{999999, 1100}}},
               {"BLOQUE-100", {{999999, 140}}}};
  return c;
}

TFilaPE Central() {
  TFilaPE f;
  f.IdProyecto = 900;
  f.IdCentral = "C1";
  f.TipoRedPE = 1;
  f.CantLineas = 5000;
  f.CapacidadSec = 250;
  f.ParesMetroSec = 4000;
  f.ParesMetroCanSecTipico = 1000;
  f.PorcCanSec = 35;
  return f;
}

// Two cabinets of 12 blocks each, so 24 blocks are costed. The blanks around the cabinet item have
// to be trimmed before the price lookup, or the catalogue would find no price.
TArmarioPE Armario(const std::string& central) {
  TArmarioPE a;
  a.IdCentral = central;
  a.TipoRedPE = 1;
  a.Capacidad = 600;
  a.Cantidad = 2;
  a.NumBloques = 12;
  a.idItemArmario = " ARMARIO-1200 ";
  a.idItemCamaraArm = "CAMARA-ARM";
  a.idItemBloque = "BLOQUE-100";
  return a;
}

// Checks the columns of the exchange and the cost rows of the same run. SEI holds canalization and
// splices, SEII cable in ducts and SEIII cabinets, in that order.
TEST(CosteoRedSecundaria, TheWorkedExampleThroughTheFourPasses) {
  TEspecPE duct;
  duct.NumDuctosSecA = 4;
  duct.NumDuctosSecB = 2;
  duct.NumDuctosMinSec = 2;
  EXPECT_EQ(MedioDuctosSecundaria(duct), 3);  // Ceil(((4 + 2) / 2 + (2 + 2) / 2) / 2)

  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central()};
  // 1000.9 is cut to 1000 before the percentage applies. The cable without an item has nothing to
  // price, so it makes no row, and the one of C2 has no exchange here.
  const std::vector<TCablePE> cables{{"C1", 1000.9, "CS1"}, {"C1", 500, ""}, {"C2", 7, "CS1"}};
  const std::vector<TFilaELEM> e =
      CosteoRedSecundaria(filas, cables, {Armario("C1"), Armario("C9")}, cat);
  EXPECT_EQ(cat.DuctosPedidos, (std::vector<std::int64_t>{3}));

  const TFilaPE& f = filas[0];
  EXPECT_EQ(f.NumMedioDuctosSec, 4);  // the duct count offered, not N0
  EXPECT_EQ(D(f.CostoUnitZanjaSec), 34);
  EXPECT_EQ(D(f.CostoUnitDuctosSec), 20);
  EXPECT_EQ(D(f.CostoUnitRepavSec), 12);
  EXPECT_EQ(D(f.CostoUnitCanSec), 66);
  // 66 / 4 ducts = 16.5, then / 15 pairs = 1.1 per pair-metre, and x 1000 typical canalized
  // pair-metres gives the 1100.
  EXPECT_EQ(D(f.CostoUnitCanUnDuctoMetroSec), 16.5);
  EXPECT_EQ(D(f.CostoCanUnParMetroSec), 1.1);
  EXPECT_EQ(D(f.CostoCanSec), 1100);
  EXPECT_EQ(f.LongCanSec, 16.67);  // 1100 / 66 rounded to 2
  EXPECT_EQ(f.CantCamarasSec, 3);  // Round(1.667 + 1)
  EXPECT_EQ(D(f.CostoCamarasSec), 2850);
  EXPECT_EQ(f.DistPromEntrCamSec, 10);
  // 250 pairs at 100 per cabinet need 3 cabinets, rounded up.
  EXPECT_EQ(D(f.CostoEmpalmesCanSec), 360);  // 3 cabinets x 2 splices x 60
  EXPECT_EQ(f.PorcCanSecTipico, 41);
  EXPECT_EQ(f.CantCableCanSec, 410 + 205);  // the cable without item adds its quantity
  EXPECT_EQ(D(f.CostoCableCanSec), 492);
  // Only the cabinets of C1 count: 2 x 2880 + 2 x 1100. Those of C9 produce rows but have no
  // exchange row to add to.
  EXPECT_EQ(D(f.CostoArmarios), 5760 + 2200);
  EXPECT_EQ(f.NumBloques, 24);
  EXPECT_EQ(D(f.CostoBloques), 3360);

  const struct {
    const char* Origen;
    const char* Central;
    const char* Item;
    double Cantidad, Unit, Total;
  } esperadas[] = {
      {"SEI", "C1", "ZANJA-ANDEN", 10, 30, 300},  // 0.6 x 16.67 rounded to 2
      {"SEI", "C1", "ZANJA-CALZ", 6.67, 40, 266.8},
      {"SEI", "C1", "DUCTO-4-PULG", 16.67, 5, 333.4},  // L x PD, unit PD / N
      {"SEI", "C1", "ANDEN-CONCR", 10.002, 10, 100.02},
      {"SEI", "C1", "CALZ-CONCR", 6.668, 15, 100.02},
      {"SEI", "C1", "CAM-C2", 3, 950, 2850},
      {"SEI", "C1", "ES1", 6, 60, 360},
      {"SEII", "C1", "CS1", 410, 1.2, 492},
      {"SEIII", "C1", "ARMARIO-1200", 2, 2880, 5760},
      {"SEIII", "C1", "CAMARA-ARM", 2, 1100, 2200},
      {"SEIII", "C1", "BLOQUE-100", 24, 140, 3360},
      {"SEIII", "C9", "ARMARIO-1200", 2, 2880, 5760},  // an exchange without InfoPE row
      {"SEIII", "C9", "CAMARA-ARM", 2, 1100, 2200},
      {"SEIII", "C9", "BLOQUE-100", 24, 140, 3360},
  };
  ASSERT_EQ(e.size(), std::size(esperadas));
  // Rows are compared by position. Trench quantities are rounded to 2 decimals (0.4 x 16.67 =
  // 6.668 becomes 6.67) while the repaving ones keep 6.668, so the two must not share one
  // variable. Only the first six rows carry a duct capacity; the splice row, though also SEI, does
  // not.
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].idSubcomponente, "03");
    EXPECT_EQ(e[i].idOrigen, esperadas[i].Origen);
    EXPECT_EQ(e[i].idReferencia, esperadas[i].Central);
    EXPECT_EQ(e[i].idItem, esperadas[i].Item);
    EXPECT_DOUBLE_EQ(e[i].Cantidad, esperadas[i].Cantidad);
    EXPECT_EQ(D(e[i].CostoUnit), esperadas[i].Unit);
    EXPECT_EQ(D(e[i].CostoTotal), esperadas[i].Total);
    EXPECT_EQ(e[i].Capacidad.has_value(), i < 6);
  }
}

// Separates two outcomes. Without lines, secondary pair-metres or ducts, canalization is skipped
// and its columns stay empty; with 0 typical canalized pair-metres it is computed, and all six
// rows are written with quantity 0.
TEST(CosteoRedSecundaria, ExchangesWithoutCanalizationKeepTheirColumns) {
  const struct {
    const char* Caso;
    void (*Preparar)(TCatalogoPrueba&, TFilaPE&);
    std::size_t Filas;  // canalization rows written
  } casos[] = {
      {"no lines", [](TCatalogoPrueba&, TFilaPE& f) { f.CantLineas = 0; }, 0},
      {"no secondary pair-metres", [](TCatalogoPrueba&, TFilaPE& f) { f.ParesMetroSec.reset(); },
       0},
      {"duct counts of 0",
       [](TCatalogoPrueba& c, TFilaPE&) {
         c.Especificaciones[1].NumDuctosSecA = 0;
         c.Especificaciones[1].NumDuctosSecB = 0;
         c.Especificaciones[1].NumDuctosMinSec = 0;
       },
       0},
      {"no typical canalized pair-metres",
       [](TCatalogoPrueba&, TFilaPE& f) { f.ParesMetroCanSecTipico = 0; }, 6},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TCatalogoPrueba cat = Catalogo();
    // Splice rows carry the origin SEI too, so they have to be kept out for the count below to
    // mean canalization alone.
    cat.Especificaciones[1].CantParesArm = 0;  // no cabinets, so no splices
    TFilaPE f = Central();
    c.Preparar(cat, f);
    std::vector<TFilaPE> filas{f};
    const std::vector<TFilaELEM> e = CosteoRedSecundaria(filas, {}, {}, cat);
    std::size_t canalizacion = 0;
    for (const TFilaELEM& x : e) canalizacion += x.idOrigen == "SEI";
    EXPECT_EQ(canalizacion, c.Filas);
    if (c.Filas == 0) {
      EXPECT_FALSE(filas[0].NumMedioDuctosSec || filas[0].CostoCanSec || filas[0].LongCanSec);
    } else {
      for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(e[i].Cantidad, 0) << i;
      EXPECT_EQ(D(filas[0].CostoCanSec), 0);
      // 0 and not 1: the extra chamber of the Round(length / distance + 1) rule is not added when
      // there is no length.
      EXPECT_EQ(filas[0].CantCamarasSec, 0);
    }
    // The splice cost is written as 0 even for an exchange whose canalization was skipped, so it
    // does not stay empty like the others.
    EXPECT_EQ(D(filas[0].CostoEmpalmesCanSec), 0);
  }
}

// Each case changes one value of the worked example. An exchange with pairs to cost cannot be left
// with a missing divisor, so the step throws and names the exchange, or the network type when its
// specification is missing.
TEST(CosteoRedSecundaria, ADivisorOfZeroOrAMissingSpecificationEndsTheStep) {
  const struct {
    const char* Caso;
    void (*Preparar)(TCatalogoPrueba&, std::vector<TArmarioPE>&);
    const char* Mensaje;
  } casos[] = {
      {"no duct count at or above N0",
       [](TCatalogoPrueba& c, std::vector<TArmarioPE>&) { c.Ductos.clear(); },
       "División por cero: el número de ductos de la red secundaria de la central C1."},
      {"average cable of 0",
       [](TCatalogoPrueba& c, std::vector<TArmarioPE>&) {
         c.Especificaciones[1].CapacidadCablePromSec = 0;
       },
       "División por cero: la capacidad promedio del cable de la red secundaria de la central "
       "C1."},
      {"no distance between chambers",
       [](TCatalogoPrueba& c, std::vector<TArmarioPE>&) {
         // Length is already known at this point, 16.67 m, but the chamber count divides it by
         // this distance.
         c.Especificaciones[1].DistPromEntrCam_RS = 0;
       },
       "División por cero: la distancia entre cámaras de la red secundaria de la central C1."},
      {"a cabinet of a type without an Espec row",
       [](TCatalogoPrueba&, std::vector<TArmarioPE>& a) { a[0].TipoRedPE = 4; },
       "No hay especificaciones de Planta Externa para el tipo de Red: 4"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TCatalogoPrueba cat = Catalogo();
    std::vector<TArmarioPE> armarios{Armario("C1")};
    c.Preparar(cat, armarios);
    std::vector<TFilaPE> filas{Central()};
    try {
      CosteoRedSecundaria(filas, {}, armarios, cat);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE();
    } catch (const ECalculo& e) {
      EXPECT_STREQ(e.what(), c.Mensaje);
    }
  }
}

}  // namespace
