// The CAPEX and OPEX cores alone: annual payments through the shared annuity routine, the class "A"
// cost function and its two branches, the yearly values, the size factors, and the other-OPEX
// items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/model/core/investment/CapexOpex.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/CalcularAnualidad.h"

namespace {

using platform::Currency;

// Turns an expected figure into Currency, which counts whole ten-thousandths (1000000 is
// 10000000000 units), so amounts can be compared exactly and need no tolerance.
Currency Monto(long double v) {
  return client::AMoneda(v);
}

// One row feeds both parameter sets of the annuity test: N becomes the line's useful life and H
// the projection horizon, both in years, while the rates are percentages. Pago is the yearly
// payment expected for an investment of 1000000.
struct CasoAnualidad {
  const char* Nombre;
  std::int32_t N;
  int H;
  double Wacc, Renta, Crecimiento;
  int Dias;
  double GravIngreso, GravInversion;
  long double Pago;
};

// The payments can be checked by hand. For N10, 1000000 over 10 years at 10 % costs 162745.39 a
// year; less the 35 % tax saved on a depreciation of 100000, and divided by 1 - 0.35, that is
// 196531.38. For N0 nothing depreciates and the residual is 100 %, which leaves the plain return,
// 100000 / 0.65 = 153846.15. In WaccEqualsGrowth the textbook growing annuity would divide by WACC
// minus growth, which is 0.
TEST(CapexTest, AnnualPaymentsOfTheSharedRoutine) {
  const std::vector<CasoAnualidad> casos = {
      {"N10", 10, 10, 10, 35, 0, 0, 0, 0, 196531.3767L},
      {"N20", 20, 10, 10, 35, 0, 0, 0, 0, 175188.7653L},
      {"N0", 0, 10, 10, 35, 0, 0, 0, 0, 153846.1538L},
      {"AllRates", 10, 15, 12, 33, 3, 45, 2, 1, 208609.4300L},
      {"WaccEqualsGrowth", 10, 10, 5, 30, 5, 0, 0, 0, 115252.1928L},
  };
  for (const CasoAnualidad& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // The annuity routine reads its rates from this object through the lambda below, while
    // CalcularCapex gets its own structure. Both must be filled from the same case, or payment and
    // row could rest on different rates.
    client::TParametrosAnualidad parametros;
    parametros.WACC = c.Wacc;
    parametros.TarifaImpuestoRenta = c.Renta;
    parametros.PorcCrecimientoGeometricoAnual = c.Crecimiento;
    parametros.DiasEntreFacturacionYRecaudo = c.Dias;
    parametros.HorizonteProyeccion = c.H;

    client::TParametrosCapexOpex p;
    p.HorizonteProyeccion = static_cast<std::int16_t>(c.H);
    p.WACC = c.Wacc;
    p.TarifaImpuestoRenta = c.Renta;
    p.PorcCrecimientoGeometricoAnual = c.Crecimiento;
    p.DiasEntreFacturacionYRecaudo = c.Dias;
    client::TSumaLinea linea;
    linea.idComponente = "02";
    linea.idSubcomponente = "11";
    linea.idLineaInsumo = "CX-EQ";
    linea.VidaUtil = c.N;
    linea.TarifaImpuestoInversion = c.GravInversion;
    // A value that no case expects back: the row must show the share of life left after the
    // horizon, such as (20 - 10) / 20 = 50 % for N20.
    linea.PorcValorSalvamento = 5;
    linea.CostoTotal = 1000000;
    const std::vector<client::TFilaCAPEX> filas = client::CalcularCapex(
        {linea}, p, 3, c.GravIngreso,
        [&](client::TDatosAnualidad& d) { client::CalcularAnualidad(d, parametros); });
    ASSERT_EQ(filas.size(), 1u);
    const client::TFilaCAPEX& f = filas[0];
    EXPECT_EQ(f.PagoAnual, Monto(c.Pago));
    EXPECT_EQ(f.CostoPorLinea, Monto(c.Pago / 3));
    EXPECT_EQ(f.CostoTotal.Units, 1000000LL * 10000);
    EXPECT_DOUBLE_EQ(f.TasaDescuento, c.Wacc);
    EXPECT_EQ(f.TarifaGravamenesIngreso, c.GravIngreso);
    EXPECT_EQ(f.TarifaGravamenesInversion, c.GravInversion);
    // The residual share replaces the line's salvage percentage.
    EXPECT_DOUBLE_EQ(*f.PorcValorSalvamento, c.N == 0 ? 100 : c.N > c.H ? 50 : 0);
  }
}

TEST(CapexTest, ALineWithoutCostDataAndAProjectWithoutSubscribers) {
  client::TSumaLinea linea;
  linea.idComponente = "05";
  linea.idSubcomponente = "45";
  // Exactly 312.5 units, a tie that goes to the even 312. The annuity routine must receive this
  // rounded investment, not the raw total.
  linea.CostoTotal = 0.03125L;  // currency: 0.0312
  client::TDatosAnualidad recibido;
  // The lambda stands in for the annuity routine: it keeps a copy of the data prepared for it and
  // sets a fixed payment. The third argument is the subscriber count; with 0 the cost per line
  // must be 0 instead of a division by zero.
  const std::vector<client::TFilaCAPEX> filas =
      client::CalcularCapex({linea}, {}, 0, 0, [&](client::TDatosAnualidad& d) {
        recibido = d;
        d.PagoAnual = 7.00005L;
      });
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].CostoTotal.Units, 312);
  EXPECT_EQ(recibido.Inversion.Units, 312);
  // A useful life that was never set reaches the routine as 0, whereas the row's optional columns
  // stay empty.
  EXPECT_EQ(recibido.VidaUtil, 0);
  EXPECT_FALSE(filas[0].EsDepreciable.has_value());
  EXPECT_FALSE(filas[0].TarifaGravamenesInversion.has_value());
  EXPECT_EQ(filas[0].PagoAnual.Units, 70000);
  EXPECT_EQ(filas[0].CostoPorLinea.Units, 0);
}

TEST(OpexTest, TheClassACostFunctionAndTheYearlyValue) {
  EXPECT_EQ(client::BaseClaseA(1000), Monto(193704484.8163L));
  EXPECT_EQ(client::BaseClaseA(0).Units, 0);
  // 29 350 subscribers still take the first branch, 29 351 the second.
  EXPECT_EQ(client::BaseClaseA(29350), Monto(2009515623.5773L));
  EXPECT_EQ(client::BaseClaseA(29351), Monto(2009868565.1527L));
  // 0.05 x 1000000 = 50000, carried 45 days at 12 % a year (x 1.12^(45/365), about 1.01407), then
  // x 1.02 for contributions and / 0.97 for the levy on income.
  EXPECT_EQ(client::ValorAnualOpex(0.05L, 1e6L, 12, 45, 2, 3), Monto(53317.0875L));
  // A levy of 100 % makes the divisor 1 - 100 / 100 zero, and the value is then 0, not an error.
  EXPECT_EQ(client::ValorAnualOpex(1, 1e6L, 12, 45, 2, 100).Units, 0);
  // 1 - 200 / 100 is -1, which has no real power of 45 / 365, so the calculation has to stop.
  EXPECT_THROW(client::ValorAnualOpex(1, 1e6L, -200, 45, 0, 0), client::ECalculo);
}

class OpexLineas : public ::testing::Test {
 protected:
  void SetUp() override {
    e.Proyecto = 900;
    e.Operador = 90;
    e.Red = 1;
    e.CantAbonados = 1000;
    e.Tamano = "MED";
    e.TarifaGravamenesIngreso = 3;
    e.TarifaContribuciones = 2;
    e.Parametros.WACC = 12;
    e.Parametros.DiasEntreFacturacionYRecaudo = 45;
    e.Inversion.PE = Monto(1000000);
    e.Inversion.CX = Monto(500000);
    e.Inversion.SO = Monto(250000);
    // The three decimals are percentages by size, in the order Gran, Med, Peq; with size MED the
    // middle one applies, so 5.0 becomes 0.05. The last field selects the investment used as base.
    e.Cuentas = {
        {"MANT_PE", "O", 0, 4.0, 5.0, 6.0, "01"}, {"GASTOS", "A", 0, 2.5, 2.0, 1.5, ""},
        {"TODO", "O", 0, 1.0, 2.0, 3.0, ""},      {"RARA", "X", 0, 1.0, 1.0, 1.0, ""},
        {"OTROS", "A", 1, 0.5, 0.6, 0.7, ""},
    };
  }
  // Returns a reference into the caller's vector, which must outlive it. An unknown code throws,
  // so a lost line fails the test at once.
  const client::TFilaOPEX& Linea(const std::vector<client::TFilaOPEX>& filas,
                                 const std::string& codigo) {
    for (const client::TFilaOPEX& f : filas) {
      if (f.Codigo == codigo) return f;
    }
    throw std::runtime_error("no line " + codigo);
  }
  client::TEntradaOpex e;
};

TEST_F(OpexLineas, BasesFactorsAndValuesPerAccount) {
  const std::vector<client::TFilaOPEX> filas = client::CalcularOpex(e);
  ASSERT_EQ(filas.size(), 4u);  // the other-OPEX account makes no line of its own
  const client::TFilaOPEX& pe = Linea(filas, "MANT_PE");
  EXPECT_EQ(pe.Base, 1000000);
  EXPECT_DOUBLE_EQ(*pe.FactorAplicado, 0.05);
  EXPECT_EQ(pe.ValorAnual, client::ValorAnualOpex(0.05L, 1e6L, 12, 45, 2, 3));
  EXPECT_EQ(pe.CostoPorLinea, Monto(client::DeMoneda(pe.ValorAnual) / 1000));
  EXPECT_EQ(pe.Tamano, "MED");
  EXPECT_EQ(pe.idOperador, 90);
  const client::TFilaOPEX& gastos = Linea(filas, "GASTOS");
  // Class A takes its base from the cost function at 1000 subscribers, rounded to currency, and
  // its factor is 1: the 2.0 given for MED plays no part.
  EXPECT_EQ(gastos.Base, client::DeMoneda(Monto(193704484.8163L)));
  EXPECT_EQ(*gastos.FactorAplicado, 1);
  // An empty component takes the whole investment, 1000000 + 500000 + 250000, at 2 %.
  EXPECT_EQ(Linea(filas, "TODO").Base, 1750000);
  EXPECT_DOUBLE_EQ(*Linea(filas, "TODO").FactorAplicado, 0.02);
  EXPECT_EQ(Linea(filas, "RARA").Base, 0);
}

TEST_F(OpexLineas, EachLineCopiesItsAccountsOtherOpexMark) {
  // Unlike the mark 1 in the fixture, an empty mark, 0 and 2 all leave the account its own line,
  // and empty must not turn into 0.
  e.Cuentas = {{"NULA", "A", std::nullopt, 1.0, 1.0, 1.0, ""},
               {"CERO", "A", 0, 1.0, 1.0, 1.0, ""},
               {"DOS", "A", 2, 1.0, 1.0, 1.0, ""}};
  const std::vector<client::TFilaOPEX> filas = client::CalcularOpex(e);
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_FALSE(Linea(filas, "NULA").OtrosOpex.has_value());
  EXPECT_EQ(Linea(filas, "CERO").OtrosOpex, 0);
  EXPECT_EQ(Linea(filas, "DOS").OtrosOpex, 2);
}

TEST_F(OpexLineas, ASizeOutsideTheThreeClassesAppliesNoFactor) {
  e.Tamano = "XYZ";
  const std::vector<client::TFilaOPEX> filas = client::CalcularOpex(e);
  const client::TFilaOPEX& pe = Linea(filas, "MANT_PE");
  // The factor is present and 0, not empty, and so brings the yearly value to 0.
  EXPECT_EQ(*pe.FactorAplicado, 0);
  EXPECT_EQ(pe.ValorAnual.Units, 0);
}

TEST_F(OpexLineas, OtherOpexItemsJoinOrMakeTheirAccountsLine) {
  // Two items share OTROS: their amounts add up to 33600 in one line, which keeps the component of
  // the first, "02", and not "04".
  e.OtrosOpex = {
      {900, 90, 1, "OTROS", "02", "OPEX-ENERGIA", Monto(22200)},
      {900, 90, 1, "MANT_PE", "01", "OPEX-PE", Monto(1000)},
      {900, 90, 1, "OTROS", "04", "OPEX-ARRIENDO", Monto(11400)},
  };
  const std::vector<client::TFilaOPEX> filas = client::CalcularOpex(e);
  ASSERT_EQ(filas.size(), 5u);
  // An account with a line of its own turns into an other-OPEX line: the item adds to its base,
  // and its value is taken without the size factor, which stays as it was applied.
  const client::TFilaOPEX& pe = Linea(filas, "MANT_PE");
  EXPECT_EQ(pe.OtrosOpex, 1);
  EXPECT_EQ(pe.Base, 1001000);
  EXPECT_DOUBLE_EQ(*pe.FactorAplicado, 0.05);
  EXPECT_EQ(pe.ValorAnual, client::ValorAnualOpex(1, 1001000, 12, 45, 2, 3));
  // The collecting account gets one line, with the account's cost factors.
  const client::TFilaOPEX& otros = Linea(filas, "OTROS");
  EXPECT_EQ(otros.OtrosOpex, 1);
  EXPECT_EQ(otros.idClase, "A");
  EXPECT_EQ(otros.Base, 33600);
  EXPECT_EQ(otros.idComponente, "02");
  EXPECT_EQ(otros.FactorCostoGran, 0.5);
  EXPECT_EQ(otros.FactorCostoMed, 0.6);
  EXPECT_EQ(otros.FactorCostoPeq, 0.7);
  EXPECT_FALSE(otros.FactorAplicado.has_value());
  EXPECT_FALSE(otros.Tamano.has_value());
  EXPECT_EQ(otros.ValorAnual, client::ValorAnualOpex(1, 33600, 12, 45, 2, 3));
  EXPECT_EQ(otros.CostoPorLinea, Monto(client::DeMoneda(otros.ValorAnual) / 1000));
}

TEST_F(OpexLineas, AnItemWithoutAnAccountEndsTheStep) {
  // The account is what ties an item to a line; without one the step throws, and the message must
  // name the item so that the user can find it.
  e.OtrosOpex = {{900, 90, 1, "", "02", "SIN-CUENTA", Monto(500)}};
  try {
    client::CalcularOpex(e);
    FAIL() << "no error";
  } catch (const client::ECalculo& error) {
    EXPECT_NE(std::string(error.what()).find("SIN-CUENTA"), std::string::npos);
  }
}

}  // namespace
