// The core of the primary and direct network: a one-exchange worked example through the four
// passes, the duct bank of each network type, and the divisors of 0 that end the step.
#include <gtest/gtest.h>

#include "CatalogoPrueba.h"
#include "client/model/core/outside_plant/CosteoPrimariaDirecta.h"
#include "client/model/core/outside_plant/PreparacionInfoPE.h"

namespace {

using namespace client;
using test::D;
using test::TCatalogoPrueba;

// Type 1: typical cable of 300 pairs, average primary cable of 100 (Wp = 50), 60 m between
// chambers; the canalization items priced so that Z = 120, R = 58, U = 258.
TCatalogoPrueba Catalogo() {
  // Trench and repaving prices are weighted 60 % sidewalk and 40 % roadway: 0.6 x 100 + 0.4 x 150
  // = 120 and 0.6 x 50 + 0.4 x 70 = 58. With the duct price of 80 they make the 258 per metre.
  TCatalogoPrueba c;
  TEspecPE e;
  e.TipoRedPE = 1;
  e.CapacidadCableTipicoPrim = 300;
  e.CapacidadCablePromPrim = 100;
  e.idZanjaCalz_RP_RD = "ZC";
  e.idZanjaAnden_RP_RD = "ZA";
  e.idDucto_RP_RD = "DU";
  e.idAnden_RP_RD = "AN";
  e.idCalz_RP_RD = "CZ";
  e.DistPromEntrCam_RP_RD = 60;
  // Only the first entry can give a row: the others have a quantity of 0, no item, or an item
  // without a price.
  e.EmpalmesPrim = {{{2, "EP1"}, {0, "EP2"}, {1, ""}, {1, "SIN-PRECIO"}}};
  e.EmpalmesDir[0] = {1, "ED1"};
  c.Especificaciones[1] = e;
  c.Ductos = {{6, 6}, {8, 8}, {12, 12}};
  c.Anchos = {{4, 0.5}, {8, 0.7}, {12, 0.8}};
  c.Camaras = {{6, "CAM-C2"}, {48, "CAM-C4"}};
  c.Bastidores = {{1000, 1000}, {20000, 20000}};
  // The 999 prices sit at the next scale up, so a lookup made with a wrong duct count or width
  // shows up in the totals. For 8 ducts the width is 0.7, which picks 50 and 70 for the repaving.
  c.Precios = {{"ZA", {{8, 100}, {12, 999}}},
               {"ZC", {{8, 150}, {12, 999}}},
               {"DU", {{8, 80}, {12, 999}}},
               {"AN", {{0.7, 50}, {0.8, 999}}},
               {"CZ", {{0.7, 70}, {0.8, 999}}},
               {"CAM-C2", {{999999, 950}}},
               {"CAM-C4", {{999999, 1400}}},
               {"CONEX", {{999999, 1.8}}},
               {"PUENTE", {{999999, 0.9}}},
               {"CABLE-100-5-INT", {{999999, 310}}},
               {"BASTIDOR", {{1000, 5200}, {20000, 21000}}},
               {"EMP-TERM", {{300, 95}, {999999, 180}}},
               {"EP1", {{999999, 60}}},
               {"ED1", {{999999, 60}}},
               {"CABLE-PROM-PD-1-5", {{100, 1.4}, {999999, 12.5}}},
               {"CABLE-PROM-PD-1-4", {{999999, 2.5}}}};
  return c;
}

// An exchange of 10 000 lines whose pair-metres give (Pp + Pd) / Wp = 500.
TFilaPE Central() {
  TFilaPE f;
  f.IdProyecto = 900;
  f.IdCentral = "C1";
  f.TipoRedPE = 1;
  f.CantLineas = 10000;
  f.CantAbonadosAlambrica = 8000;
  f.CapacidadPrim = 1000;
  f.CapacidadDir = 200;
  // The decimals must be dropped, not rounded: 20000 + 5000 = 25000, and 25000 / 50 is exactly
  // 500. Rounding up would give 25002 and shift the canalization cost.
  f.ParesMetroPrim = 20000.9;
  f.ParesMetroCanDirTipico = 5000.7;
  f.PorcCanDirTipico = 40;
  return f;
}

// Follows one exchange from the columns of its row to the cost rows, whose idOrigen (PDI to PDIV)
// tells which pass wrote them. The passes are checked together because both outputs must agree,
// for instance 3 chambers at 1400 in the row and 4200 in the column.
TEST(CosteoPrimariaDirecta, TheWorkedExampleThroughTheFourPasses) {
  TCatalogoPrueba cat = Catalogo();
  std::vector<TFilaPE> filas{Central()};
  // The cable of C2 belongs to no exchange in the list and must leave no row and no cost behind.
  const std::vector<TCablePE> primaria{{"C1", 1234.9, "CABLE-PROM-PD-1-5"},
                                       {"C2", 99, "CABLE-PROM-PD-1-5"}};
  const std::vector<TCablePE> directa{{"C1", 1500.7, "CABLE-PROM-PD-1-4"},
                                      {"C1", 1502, "CABLE-PROM-PD-1-4"}};
  const std::vector<TFilaELEM> e = CosteoPrimariaDirecta(filas, primaria, directa, cat);
  EXPECT_EQ(cat.DuctosPedidos, (std::vector<std::int64_t>{8}));  // M0 = Ceil((4 + 12) / 2)

  const TFilaPE& f = filas[0];
  EXPECT_EQ(D(f.CostoConexiones), 2160);  // 1200 pairs x 1.8
  // 8000 wired subscribers x 0.9; the 10 000 lines are not the quantity here.
  EXPECT_EQ(D(f.CostoPuentes), 7200);
  EXPECT_EQ(f.CantCableInt, 120);
  EXPECT_EQ(D(f.CostoCableInt), 37200);
  // The catalogue offers frames of 1000 and 20000, so 10 000 lines move up to the larger one. Its
  // row then carries the size as quantity and 21000 / 20000 = 1.05 as unit price.
  EXPECT_EQ(f.TamanoBastidor, 20000);
  EXPECT_EQ(D(f.CostoBastidor), 21000);
  EXPECT_EQ(f.CantEmpalmesTerminales, 4);  // Ceil(1200 / 300)
  EXPECT_EQ(D(f.CostoEmpalmesTerminales), 380);
  EXPECT_EQ(f.NumMedioDuctosPrim, 8);
  EXPECT_EQ(D(f.CostoUnitZanja_RP_RD), 120);
  EXPECT_EQ(D(f.CostoUnitRepav_RP_RD), 58);
  EXPECT_EQ(D(f.CostoUnitCan_RP_RD), 258);
  // 258 / 8 ducts = 32.25 per duct-metre, and 32.25 / 50 pairs = 0.645 per pair-metre, the two
  // steps whose divisors must not be 0.
  EXPECT_EQ(D(f.CostoUnitCanUnDuctoMetro_RP_RD), 32.25);
  EXPECT_EQ(D(f.CostoCanUnParMetro_RP_RD), 0.645);
  EXPECT_EQ(D(f.CostoCan_RP_RD), 32250);
  // The length is derived back from the cost, 32250 / 258 = 125 m. The chambers and the trench and
  // repaving quantities (60 % = 75, 40 % = 50) all hang on it.
  EXPECT_EQ(f.LongCan_RP_RD, 125);
  EXPECT_EQ(f.CantCamaras_RP_RD, 3);  // Round(125 / 60 + 1)
  EXPECT_EQ(D(f.CostoCamaras_RP_RD), 4200);
  EXPECT_EQ(f.DistPromEntrCam_RP_RD, 60);
  // 1234 primary pair-metres, then 40 % of 1500 and of 1502 (600.8 adds 600, costs 1502).
  EXPECT_EQ(f.CantCableCan_RP_RD, 1234 + 600 + 600);
  EXPECT_EQ(D(f.CostoCableCan_RP_RD), 4729.6);  // 1727.6 + 1500 + 1502
  EXPECT_EQ(D(f.CostoEmpalmes_RP), 480);        // 4 cables x 2 splices x 60
  // 200 direct pairs fit in one cable of 300, with one splice at 60.
  EXPECT_EQ(D(f.CostoEmpalmesCan_RD), 60);

  const struct {
    const char* Origen;
    const char* Sub;
    const char* Item;
    double Cantidad, Unit, Total;
  } esperadas[] = {
      {"PDI", "01", "BASTIDOR", 20000, 1.05, 21000},
      {"PDI", "01", "PUENTE", 8000, 0.9, 7200},
      {"PDI", "01", "CONEX", 1200, 1.8, 2160},
      {"PDI", "01", "CABLE-100-5-INT", 120, 310, 37200},
      {"PDI", "01", "EMP-TERM", 4, 95, 380},
      {"PDI", "02", "ZA", 75, 100, 7500},
      {"PDI", "02", "ZC", 50, 150, 7500},
      {"PDI", "02", "DU", 125, 10, 1250},
      {"PDI", "02", "AN", 75, 50, 3750},
      {"PDI", "02", "CZ", 50, 70, 3500},
      {"PDI", "02", "CAM-C4", 3, 1400, 4200},  // the chamber of 8 ducts
      {"PDII", "02", "CABLE-PROM-PD-1-5", 1234, 1.4, 1727.6},
      {"PDII", "02", "CABLE-PROM-PD-1-4", 600, 2.5, 1500},
      {"PDII", "02", "CABLE-PROM-PD-1-4", 600.8, 2.5, 1502},
      {"PDIII", "02", "EP1", 8, 60, 480},  // 1000 pairs / 300: 4 cables, 2 splices each
      {"PDIV", "02", "ED1", 1, 60, 60},
  };
  ASSERT_EQ(e.size(), std::size(esperadas));
  // The order of the rows is part of what is checked, since each is compared by position.
  // Capacidad is filled only in rows 5 to 10, the canalization ones, with the 8 ducts chosen.
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].idComponente, "01");
    EXPECT_EQ(e[i].idOrigen, esperadas[i].Origen);
    EXPECT_EQ(e[i].idSubcomponente, esperadas[i].Sub);
    EXPECT_EQ(e[i].idReferencia, "C1");
    EXPECT_EQ(e[i].idItem, esperadas[i].Item);
    EXPECT_DOUBLE_EQ(e[i].Cantidad, esperadas[i].Cantidad);
    EXPECT_EQ(D(e[i].CostoUnit), esperadas[i].Unit);
    EXPECT_EQ(D(e[i].CostoTotal), esperadas[i].Total);
    EXPECT_EQ(e[i].Capacidad.has_value(), i >= 5 && i <= 10);
    if (e[i].Capacidad) {
      EXPECT_EQ(*e[i].Capacidad, 8);
    }
  }
}

TEST(CosteoPrimariaDirecta, AnExchangeWithoutLinesGetsOnlyItsSplices) {
  TCatalogoPrueba cat = Catalogo();
  // With a typical capacity of 0 the number of cables is taken as 0 instead of dividing by it, so
  // even the splice rows vanish.
  cat.Especificaciones[1].CapacidadCableTipicoPrim = 0;  // no terminal splices, no cables
  TFilaPE f = Central();
  f.CantLineas.reset();
  f.TipoRedPE = 0;  // costed as type 1
  std::vector<TFilaPE> filas{f};
  // The primary cable given for C1 must not be costed either, as an exchange without lines is
  // passed over before its cables are looked at.
  EXPECT_TRUE(CosteoPrimariaDirecta(filas, {{"C1", 10, "X"}}, {}, cat).empty());
  EXPECT_FALSE(filas[0].CostoConexiones || filas[0].NumMedioDuctosPrim ||
               filas[0].CantCableCan_RP_RD);
  // This column ends at 0 and not empty (D would give -1), unlike the columns checked just above.
  EXPECT_EQ(D(filas[0].CostoEmpalmes_RP), 0);  // added to, with nothing

  // The typical capacity is back at 300 while the lines are still missing: splices depend on the
  // pair capacities, not on the lines, so both splice rows appear.
  cat = Catalogo();
  filas = {f};
  const std::vector<TFilaELEM> e = CosteoPrimariaDirecta(filas, {}, {}, cat);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].idOrigen, "PDIII");
  EXPECT_EQ(e[1].idOrigen, "PDIV");

  // With lines but no typical cable capacity the terminal-splice row is still written, empty.
  cat.Especificaciones[1].CapacidadCableTipicoPrim = 0;
  filas = {Central()};
  const std::vector<TFilaELEM> sinCable = CosteoPrimariaDirecta(filas, {}, {}, cat);
  // Row 4 is the place of the terminal splices. It stays even when empty, so the canalization rows
  // after it keep their positions.
  EXPECT_EQ(sinCable[4].idItem, "");
  EXPECT_EQ(sinCable[4].Cantidad, 0);
  EXPECT_EQ(filas[0].CantEmpalmesTerminales, 0);
}

TEST(CosteoPrimariaDirecta, EachNetworkTypeSizesItsDuctBankItsOwnWay) {
  // Type 2 adds 3 instead of 2: M0 = Ceil(8.5) = 9, offered 12.
  TCatalogoPrueba cat = Catalogo();
  // The same specification under another type number, so that any difference in the result comes
  // from the type alone.
  cat.Especificaciones[2] = cat.Especificaciones[1];
  std::vector<TFilaPE> filas{Central()};
  filas[0].TipoRedPE = 2;
  CosteoPrimariaDirecta(filas, {}, {}, cat);
  EXPECT_EQ(cat.DuctosPedidos, (std::vector<std::int64_t>{9}));
  // 9 is not offered and 12 is the next count up. The chamber is then asked for with the 12
  // offered, not with the 9 computed.
  EXPECT_EQ(filas[0].NumMedioDuctosPrim, 12);
  EXPECT_EQ(cat.CamarasPedidas, (std::vector<std::int64_t>{12}));

  // Types 3, 5 and above: 4 ducts recorded, the duct-metre cost over 3.5, prices the mean of
  // scales 4 and 3.
  for (std::int32_t tipo : {3, 5, 7}) {
    SCOPED_TRACE(tipo);
    // Starts from a new catalogue each time, which also empties the recorded requests; otherwise
    // those of the previous type would be counted again.
    cat = Catalogo();
    cat.Especificaciones[tipo] = cat.Especificaciones[1];
    // Prices at both scales make the mean visible: ducts (70 + 80) / 2 = 75, trench (110 + 130) /
    // 2 = 120 and repaving (48 + 68) / 2 = 58, the last through the widths 0.4 and 0.5.
    cat.Precios["DU"] = {{3, 70}, {4, 80}};
    cat.Precios["ZA"] = {{3, 90}, {4, 110}};
    cat.Precios["ZC"] = {{3, 140}, {4, 160}};
    cat.Anchos = {{3, 0.4}, {4, 0.5}};
    cat.Precios["AN"] = {{0.4, 40}, {0.5, 60}};
    cat.Precios["CZ"] = {{0.4, 60}, {0.5, 80}};
    filas = {Central()};
    filas[0].TipoRedPE = tipo;
    const std::vector<TFilaELEM> e = CosteoPrimariaDirecta(filas, {}, {}, cat);
    // These types have a fixed duct bank, so the catalogue must not be asked for a duct count.
    EXPECT_TRUE(cat.DuctosPedidos.empty());
    EXPECT_EQ(cat.CamarasPedidas, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(filas[0].NumMedioDuctosPrim, 4);
    EXPECT_EQ(D(filas[0].CostoUnitDuctos_RP_RD), 75);
    EXPECT_EQ(D(filas[0].CostoUnitCan_RP_RD), 253);                  // 120 + 75 + 58
    EXPECT_EQ(D(filas[0].CostoUnitCanUnDuctoMetro_RP_RD), 72.2857);  // 253 / 3.5
    EXPECT_EQ(e[5].Capacidad, 4);
    EXPECT_EQ(D(e[7].CostoUnit), 18.75);  // the duct row's unit price is PDU / M
  }

  // Type 4: the Espec row's quantities x lines / optimal capacity; its chambers unrounded.
  cat = Catalogo();
  // Starts as a copy of type 1, then gets the quantities of a whole network of optimal capacity,
  // which are scaled to the exchange.
  TEspecPE e4 = cat.Especificaciones[1];
  e4.escala_Ducto_RP_RD = 4.5;  // to the even 4
  e4.CapacidadOptimaPrim = 4000;
  e4.cantidad_Ducto_RP_RD = 10;
  e4.Cantidad_ZanjaCalz_RP_RD = 4;
  e4.cantidad_ZanjaAnden_RP_RD = 6;
  e4.cantidad_Anden_RP_RD = 6;
  e4.cantidad_Calz_RP_RD = 4;
  e4.idCamara_RP_RD = "CAM-C2";
  e4.Cantidad_Camara_RP_RD = 1;
  cat.Especificaciones[4] = e4;
  cat.Precios["DU"] = {{4, 80}};
  filas = {Central()};
  filas[0].TipoRedPE = 4;
  const std::vector<TFilaELEM> e = CosteoPrimariaDirecta(filas, {}, {}, cat);
  // 10000 / 4000 = 2.5, so 10 m of duct become 25 and one chamber becomes 2.5.
  const double f = 10000.0 / 4000;
  EXPECT_EQ(filas[0].NumMedioDuctosPrim, 4);
  EXPECT_DOUBLE_EQ(e[7].Cantidad, 10 * f);
  EXPECT_DOUBLE_EQ(e[10].Cantidad, 1 * f);
  EXPECT_EQ(e[10].idItem, "CAM-C2");
  // 4f x 150 + 6f x 100 + 10f x 80 + 6f x 50 + 4f x 70 + f x 950, summed, then rounded once.
  EXPECT_EQ(D(filas[0].CostoCan_RP_RD), 8825);
  // This unit cost is written as 0, while the length and the chamber count stay empty: type 4
  // takes its quantities from the specification and derives no length.
  EXPECT_EQ(D(filas[0].CostoUnitCanUnDuctoMetro_RP_RD), 0);
  EXPECT_FALSE(filas[0].LongCan_RP_RD || filas[0].CantCamaras_RP_RD);
}

// Each case spoils one input of an otherwise valid exchange, so the message shows which divisor
// was caught. The text is compared whole, including the exchange or type it names.
TEST(CosteoPrimariaDirecta, ADivisorOfZeroOrAMissingSpecificationEndsTheStep) {
  const struct {
    const char* Caso;
    void (*Preparar)(TCatalogoPrueba&, TFilaPE&);
    const char* Mensaje;
  } casos[] = {
      {"no duct count at or above M0", [](TCatalogoPrueba& c, TFilaPE&) { c.Ductos.clear(); },
       "División por cero: el número de ductos de la central C1."},
      {"type 4 with 0 ducts",
       [](TCatalogoPrueba& c, TFilaPE& f) {
         // The copied type 1 row sets no duct scale for type 4, which leaves 0 ducts to divide by.
         c.Especificaciones[4] = c.Especificaciones[1];
         f.TipoRedPE = 4;
       },
       "División por cero: el número de ductos de la central C1."},
      {"average cable of 0",
       [](TCatalogoPrueba& c, TFilaPE&) { c.Especificaciones[1].CapacidadCablePromPrim = 0; },
       "División por cero: la capacidad promedio del cable primario de la central C1."},
      {"no distance between chambers",
       [](TCatalogoPrueba& c, TFilaPE&) { c.Especificaciones[1].DistPromEntrCam_RP_RD = 0; },
       "División por cero: la distancia entre cámaras de la central C1."},
      {"a type without an Espec row, even without lines",
       [](TCatalogoPrueba&, TFilaPE& f) {
         f.TipoRedPE = 3;
         f.CantLineas = 0;
       },
       "No hay especificaciones de Planta Externa para el tipo de Red: 3"},
      {"terminal splices beyond 16 bits",
       [](TCatalogoPrueba& c, TFilaPE&) { c.Especificaciones[1].CapacidadCableTipicoPrim = 1; },
       nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    TCatalogoPrueba cat = Catalogo();
    TFilaPE f = Central();
    // The case without a message is the overflow one. (40000 + 200) / 1 = 40200 terminal splices
    // exceed 32767, the most a signed 16-bit count can hold, and must raise an error instead of
    // wrapping to a negative number.
    f.CapacidadPrim = c.Mensaje != nullptr ? 1000 : 40000;
    c.Preparar(cat, f);
    std::vector<TFilaPE> filas{f};
    try {
      CosteoPrimariaDirecta(filas, {}, {}, cat);
      ADD_FAILURE();
    } catch (const ECalculo& e) {
      EXPECT_STREQ(e.what(), c.Mensaje != nullptr
                                 ? c.Mensaje
                                 : "Valor fuera de rango: empalmes terminales de la central C1.");
    }
  }

  // Unpriced canalization items: no cost per metre, so no length and no chambers.
  TCatalogoPrueba cat = Catalogo();
  // With a cost per metre of 0 the length would be 0 / 0. It is set to 0, and the chambers follow
  // as 0, although 0 / 60 + 1 would round to 1.
  for (const char* item : {"ZA", "ZC", "DU", "AN", "CZ"}) cat.Precios.erase(item);
  std::vector<TFilaPE> filas{Central()};
  CosteoPrimariaDirecta(filas, {}, {}, cat);
  EXPECT_EQ(filas[0].LongCan_RP_RD, 0);
  EXPECT_EQ(filas[0].CantCamaras_RP_RD, 0);

  // Splices beyond 16 bits are counted in full.
  cat = Catalogo();
  // 600000 / 30 = 20000 cables x 2 splices = 40000, beyond the 16-bit limit that ends the step for
  // terminal splices.
  cat.Especificaciones[1].CapacidadCableTipicoPrim = 30;
  filas = {Central()};
  filas[0].CapacidadPrim = 600000;
  filas[0].CapacidadDir = 0;
  // Without lines the terminal splices, which would overflow here, are not computed; with no
  // direct capacity either, a single splice row remains.
  filas[0].CantLineas = 0;
  const std::vector<TFilaELEM> e = CosteoPrimariaDirecta(filas, {}, {}, cat);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].Cantidad, 40000);
}

}  // namespace
