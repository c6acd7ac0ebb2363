// The rows of the five cost reports, computed alone from plain rows: the merging of each network
// report and the agreement of their totals, the shares over zero totals, the minutes and E1 of
// the zones and of the network, and the split of the service costs into LE and IX parts.
#include <gtest/gtest.h>

#include <map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/reports/InformesCosto.h"

using namespace client;
using platform::Currency;

namespace {

Currency Pesos(double v) {
  return Currency::FromDouble(v);
}

TFilaInversion Inversion(const char* comp, const char* sub, const char* linea, double costo,
                         double pago, double porLinea) {
  TFilaInversion f;
  f.Id.IdProyecto = 900;
  f.IdComponente = comp;
  f.NombreComponente = std::string("Componente ") + comp;
  f.IdSubcomponente = sub;
  f.NombreSubComponente = std::string("Sub ") + sub;
  f.IdLineaInsumo = linea;
  f.NombreLineaInsumo = std::string("Linea ") + linea;
  f.CostoTotal = Pesos(costo);
  f.PagoAnual = Pesos(pago);
  f.CostoPorLinea = Pesos(porLinea);
  return f;
}

TFilaOperacion Operacion(const char* codigo, double valor, double porLinea, std::int64_t abonados) {
  TFilaOperacion f;
  f.Id.IdProyecto = 900;
  f.Codigo = codigo;
  f.Descripcion = std::string("Cuenta ") + codigo;
  f.ValorAnual = Pesos(valor);
  f.CostoPorLinea = Pesos(porLinea);
  f.CantAbonados = abonados;
  return f;
}

// Investment: component 01 with two lines of subcomponent 01 (the same line twice) and one of
// 03; component 02 with one line. Operating costs: account MANT twice, GASTOS once.
const std::vector<TFilaInversion> kInversion = {
    Inversion("01", "01", "PE-CAB", 1000, 100, 10), Inversion("01", "01", "PE-CAB", 500, 50, 5),
    Inversion("01", "03", "PE-EQ", 250, 25, 2.5), Inversion("02", "13", "CX-EQ", 2250, 225, 22.5)};
const std::vector<TFilaOperacion> kOperacion = {Operacion("GASTOS", 300, 3, 1500),
                                                Operacion("MANT", 100, 1, 1500),
                                                Operacion("MANT", 20, 0.2, 1600)};

std::vector<std::string> Descripciones(const std::vector<TFilaCostoRed>& filas) {
  std::vector<std::string> d;
  for (const auto& f : filas) d.push_back(f.Grupo + ":" + f.Descripcion);
  return d;
}

}  // namespace

TEST(CostosRed, EachReportMergesItsOwnKeysAndAllAgreeOnTheTotals) {
  const struct {
    TDetalleRed Detalle;
    std::vector<std::string> Filas;
  } casos[] = {
      {TDetalleRed::Componente,
       {"CAPEX:Componente 01", "CAPEX:Componente 02", "OPEX:Cuenta GASTOS", "OPEX:Cuenta MANT"}},
      {TDetalleRed::Subcomponente,
       {"CAPEX:Sub 01", "CAPEX:Sub 03", "CAPEX:Sub 13", "OPEX:Cuenta GASTOS", "OPEX:Cuenta MANT"}},
      {TDetalleRed::Elemento,
       {"CAPEX:Linea PE-CAB", "CAPEX:Linea PE-CAB", "CAPEX:Linea PE-EQ", "CAPEX:Linea CX-EQ",
        "OPEX:Cuenta GASTOS", "OPEX:Cuenta MANT", "OPEX:Cuenta MANT"}},
  };
  for (const auto& c : casos) {
    const TInformeRed r = ArmarCostosRed(c.Detalle, kInversion, kOperacion);
    EXPECT_EQ(Descripciones(r.Filas), c.Filas);
    EXPECT_EQ(r.TC, Pesos(4000));
    EXPECT_EQ(r.TP, Pesos(400 + 420));
    EXPECT_EQ(r.TL, Pesos(40 + 4.2));
    double suma = 0;
    for (const auto& f : r.Filas) suma += f.PorcPagoAnual;
    EXPECT_NEAR(suma, 100, 1e-9);
  }
}

TEST(CostosRed, ByComponentSumsSharesAndTheSubscribersOfTheLastAccount) {
  const TInformeRed r = ArmarCostosRed(TDetalleRed::Componente, kInversion, kOperacion);
  ASSERT_EQ(r.Capex.size(), 2u);
  EXPECT_EQ(r.Capex[0].CostoTotal, Pesos(1750));
  EXPECT_EQ(r.Capex[0].PagoAnual, Pesos(175));
  EXPECT_EQ(r.Capex[0].CostoPorLinea, Pesos(17.5));
  EXPECT_DOUBLE_EQ(r.Capex[0].PorcCostoTotal, 43.75);
  EXPECT_DOUBLE_EQ(r.Capex[1].PorcCostoTotal, 56.25);
  EXPECT_EQ(r.Capex[0].Codigo, "0");
  const TFilaCostoRed& mant = r.Filas[3];
  EXPECT_EQ(mant.Grupo, "OPEX");
  EXPECT_EQ(mant.IdComponente, "0");
  EXPECT_EQ(mant.PagoAnual, Pesos(120));
  EXPECT_EQ(mant.CostoTotal, Currency{});
  EXPECT_DOUBLE_EQ(mant.PorcCostoTotal, 0);
  EXPECT_NEAR(mant.PorcPagoAnual, 100.0 * 120 / 820, 1e-12);
  EXPECT_EQ(mant.CantAbonados, 1500) << "the appended row keeps its first subscriber count";
  EXPECT_EQ(r.Abonados, 1500) << "the count of the last account appended (MANT's first row)";
}

TEST(CostosRed, WithoutInvestmentOrOperatingCostsTheSharesStayZero) {
  const TInformeRed soloOpex = ArmarCostosRed(TDetalleRed::Componente, {}, kOperacion);
  EXPECT_TRUE(soloOpex.Capex.empty());
  EXPECT_EQ(soloOpex.TC, Currency{});
  for (const auto& f : soloOpex.Filas) EXPECT_EQ(f.PorcCostoTotal, 0);
  const TInformeRed soloCapex = ArmarCostosRed(TDetalleRed::Componente, kInversion, {});
  EXPECT_EQ(soloCapex.Abonados, 0);
  const TInformeRed nada = ArmarCostosRed(TDetalleRed::Elemento, {}, {});
  EXPECT_TRUE(nada.Filas.empty());
}

namespace {

TMinutosPar Par(const char* origen, const char* claseO, const char* destino, const char* claseD,
                double minutos) {
  return {90, origen, destino, claseO, claseD, minutos};
}

// Exchanges A1 and A2 lie in zone ZA, B1 in ZB, IX1 (an interconnection exchange) in ZA, N1 has
// no zone, Q1 lies in a zone the report does not have; anything else is unknown.
std::optional<std::string> Zona(std::int32_t, const std::string& central) {
  static const std::map<std::string, std::string> zonas = {
      {"A1", "ZA"}, {"A2", "ZA"}, {"B1", "ZB"}, {"IX1", "ZA"}, {"N1", ""}, {"Q1", "ZQ"}};
  const auto it = zonas.find(central);
  if (it == zonas.end()) return std::nullopt;
  return it->second;
}

const std::vector<TMinutosPar> kMinutos = {
    Par("A1", "LS", "A2", "LS", 100),    // local to ZA
    Par("A1", "LS", "IX1", "IX", 40),    // ZA sends to IX
    Par("IX1", "IX", "B1", "TS", 30),    // ZB receives from IX (IX1's zone counts the minutes)
    Par("IX1", "IX", "IX2", "IX", 999),  // between interconnection exchanges: nowhere
    Par("N1", "LS", "IX1", "IX", 7),     // an exchange without zone
    Par("Q1", "LS", "B1", "LS", 5),      // a zone missing from the report
    Par("X9", "LS", "IX1", "IX", 11),    // an unknown exchange
};

const std::vector<TCapacidadIX> kCapacidades = {
    {"ZA", 90, 1, "13", 8, 4}, {"ZA", 90, 1, "13", 2, 1}, {"ZA", 90, 1, "14", 50, 50},
    {"ZB", 90, 1, "13", 6, 3}, {"ZX", 90, 1, "13", 1, 1}, {"ZB", 91, 1, "13", 100, 100}};

}  // namespace

TEST(MinutosServicio, ZonesCountOriginatedMinutesAndBothDirectionsOfInterconnection) {
  const std::vector<TMinutosZona> z =
      AcumularMinutosZonas({"ZA", "ZB"}, kMinutos, Zona, kCapacidades);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0].CantMinutos, 100 + 40 + 30);
  EXPECT_EQ(z[0].CantMinutosIX, 40);
  EXPECT_EQ(z[1].CantMinutos, 0);
  EXPECT_EQ(z[1].CantMinutosIX, 30);
  EXPECT_EQ(z[0].Capacidad, 10);
  EXPECT_EQ(z[0].CapacidadIX, 5);
  EXPECT_EQ(z[1].Capacidad, 106) << "a zone's E1 are its rows', whatever their network";
  EXPECT_EQ(z[1].CapacidadIX, 103);
}

TEST(MinutosServicio, TheNetworkCountsEveryKnownExchangeZoneOrNot) {
  const TMinutosZona red = AcumularMinutosRed(90, 1, kMinutos, Zona, kCapacidades);
  EXPECT_EQ(red.CantMinutos, 100 + 40 + 30 + 7 + 5);
  EXPECT_EQ(red.CantMinutosIX, 40 + 30 + 7);
  EXPECT_EQ(red.Capacidad, 17) << "the E1 of network 90/1 only";
  EXPECT_EQ(red.CapacidadIX, 9);
}

namespace {

TCostoZona Costo(const char* zona, const char* comp, const char* sub, const char* tipo, double le,
                 double ix, std::int32_t operador = 90) {
  TCostoZona c;
  c.IdProyecto = 900;
  c.IdOperador = operador;
  c.IdRed = 1;
  c.IdZona = zona;
  c.IdComponente = comp;
  c.Nombre = std::string("Componente ") + comp;
  c.IdSubcomponente = sub;
  c.TipoCosto = tipo;
  c.CostoLE = Pesos(le);
  c.CostoIX = Pesos(ix);
  return c;
}

}  // namespace

TEST(CostosZonas, EachRowAddsItsOwnPartsOnceAndSharesGoOverTheZone) {
  const std::vector<TZonaReporte> zonas = {{"ZA", "Zona A", {170, 40, 10, 5}},
                                           {"ZB", "Zona B", {0, 0, 6, 0}}};
  const std::vector<TCostoZona> costos = {
      Costo("ZB", "02", "", "EXC", 0, 0),   Costo("ZA", "02", "", "EXC", 100, 50),
      Costo("ZA", "02", "", "COM", 30, 20), Costo("ZA", "01", "", "COM", 70, 30),
      Costo("ZZ", "01", "", "EXC", 10, 10),
  };
  const TInformeZonas r = ArmarCostosZonas(zonas, costos);
  ASSERT_EQ(r.Filas.size(), 4u);
  // Ordered by project, zone and component.
  EXPECT_EQ(r.Filas[0].IdZona + r.Filas[0].IdComponente, "ZA01");
  EXPECT_EQ(r.Filas[1].IdZona + r.Filas[1].IdComponente, "ZA02");
  EXPECT_EQ(r.Filas[3].IdZona, "ZZ");
  const TFilaInformeZona& za02 = r.Filas[1];
  EXPECT_EQ(za02.CostoLE, Pesos(130));
  EXPECT_EQ(za02.CostoTotal, Pesos(200)) << "100 + 50 + 30 + 20, each LE once";
  EXPECT_EQ(za02.CostoExclusivoIX, Pesos(50));
  EXPECT_EQ(za02.CostoCompartidoIX, Pesos(20));
  EXPECT_EQ(za02.CostoTotalIX, Pesos(70));
  EXPECT_EQ(za02.NombreZona, "Zona A");
  EXPECT_DOUBLE_EQ(*za02.Porcentaje, 70.0);
  EXPECT_DOUBLE_EQ(*za02.PorcentajeLE, 65.0);
  EXPECT_DOUBLE_EQ(*za02.PorcentajeIX, 35.0);
  EXPECT_EQ(*za02.CostoPorMinIX, Pesos(1.75));
  EXPECT_EQ(*za02.CostoPorCapIX, Pesos(14));
  // A zone without IX minutes, IX E1 or costs: no costs per unit, no shares.
  const TFilaInformeZona& zb = r.Filas[2];
  EXPECT_FALSE(zb.CostoPorMinIX);
  EXPECT_FALSE(zb.CostoPorCapIX);
  EXPECT_FALSE(zb.Porcentaje);
  EXPECT_FALSE(zb.PorcentajeLE);
  // A zone the report lacks: no name, minutes or costs per unit.
  EXPECT_FALSE(r.Filas[3].Minutos);
  EXPECT_FALSE(r.Filas[3].CostoPorMinIX);
  ASSERT_EQ(r.Totales.size(), 3u);
  EXPECT_EQ(r.Totales[0].IdZona, "ZA");
  EXPECT_EQ(r.Totales[0].CostoTotal, Pesos(300));
  EXPECT_EQ(r.Totales[0].CostoTotalIX, Pesos(100));
}

TEST(CostosServicio, AssignedExclusiveAndSharedColumnsAddUpToTheNetworkTotal) {
  const std::vector<TCostoZona> costos = {
      Costo("ZA", "02", "13", "EXC", 100, 50),  // both parts: assigned and shared
      Costo("ZB", "02", "13", "EXC", 0, 40),    // IX only: exclusive IX
      Costo("ZA", "02", "14", "COM", 25, 0),    // LE only: exclusive LE
      Costo("ZA", "02", "15", "COM", 0, 0),     // nothing
      Costo("ZA", "01", "01", "COM", 60, 20),
      Costo("ZA", "01", "01", "COM", 5, 5, 91),  // another operator's row
  };
  const TMinutosZona minutos{500, 100, 10, 4};
  const TInformeServicio r = ArmarCostosServicio(90, 1, minutos, 27000, costos);
  ASSERT_EQ(r.Filas.size(), 2u);
  const TFilaCostoServicio& c02 = r.Filas[1];
  EXPECT_EQ(c02.IdComponente, "02");
  EXPECT_EQ(c02.CantAbonados, 27000);
  EXPECT_EQ(c02.CostoAsignadoLE, Pesos(100));
  EXPECT_EQ(c02.CostoAsignadoIX, Pesos(50));
  EXPECT_EQ(c02.CostoTotalCompartido, Pesos(150));
  EXPECT_EQ(c02.CostoExclusivoIX, Pesos(40));
  EXPECT_EQ(c02.CostoExclusivoLE, Pesos(25));
  EXPECT_EQ(c02.CostoTotalLE, Pesos(125));
  EXPECT_EQ(c02.CostoTotalIX, Pesos(90));
  EXPECT_EQ(c02.CostoTotalRed, Pesos(215));
  for (const auto& f : r.Filas) EXPECT_EQ(Sumar(f.CostoTotalLE, f.CostoTotalIX), f.CostoTotalRed);
  EXPECT_DOUBLE_EQ(*c02.Porcentaje, 100.0 * 90 / 110) << "over network 90/1's IX costs";
  EXPECT_EQ(*c02.CostoPorMinIX, Pesos(0.9));
  EXPECT_EQ(*c02.CostoPorCapIX, Pesos(22.5));
  // Without the network's minutes (no zone of it), no costs per unit.
  const TInformeServicio sin = ArmarCostosServicio(90, 1, std::nullopt, 0, costos);
  EXPECT_FALSE(sin.Filas[0].CostoPorMinIX);
  EXPECT_FALSE(sin.Filas[0].Minutos);
  // With minutes but no IX E1: costs per minute only.
  const TInformeServicio sinE1 = ArmarCostosServicio(90, 1, TMinutosZona{5, 10, 0, 0}, 0, costos);
  EXPECT_TRUE(sinE1.Filas[1].CostoPorMinIX);
  EXPECT_FALSE(sinE1.Filas[1].CostoPorCapIX);
}
