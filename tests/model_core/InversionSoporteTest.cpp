// The investment totals and the support cores alone: which components enter which totals, the
// exchanges' buildings, the size class as stored, the support base and its floors, and the
// support rows of the ledger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/model/core/investment/SoporteRed.h"
#include "client/model/core/investment/TotalesInversion.h"
#include "client/model/core/shared/Aritmetica.h"

namespace {

using platform::Currency;

// Gives an expected amount the same conversion to four decimals that the code under test applies,
// so amounts can be compared with exact equality.
Currency Monto(long double v) {
  return client::AMoneda(v);
}

TEST(TotalesInversionTest, ComponentsEnterTheirTotals) {
  // The rows with an empty component, with "07" and with "1" must enter no total. Their amounts
  // 99, 7 and 1 appear in none of the sums below, so "1" is not read as "01".
  const std::vector<client::TSumaComponente> proyecto = {
      {"", "01", 100.00005L}, {"", "01", 0.00005L}, {"", "02", 20}, {"", "03", 3}, {"", "04", 4},
      {"", "05", 5},          {"", "06", 6},        {"", "", 99},   {"", "07", 7}, {"", "1", 1}};
  // A locality takes only "01", "02" and "03" into its own totals, so the 4, 5 and 6 of L1 leave
  // TXReg, GE and SO at 0. L2 has only a row without component and still gets an entry, while the
  // row without locality gets none.
  const std::vector<client::TSumaComponente> localidades = {
      {"L1", "01", 10}, {"L1", "01", 1}, {"L1", "02", 2}, {"L1", "03", 3}, {"L1", "04", 4},
      {"L1", "05", 5},  {"L1", "06", 6}, {"L2", "", 9},   {"", "01", 50}};
  const client::TTotalesInversion t = client::CalcularTotalesInversion({}, proyecto, localidades);
  // Each sum is rounded to currency (halves to even) before it is added.
  EXPECT_EQ(t.Proyecto.PE, Monto(100.0000L));
  EXPECT_EQ(t.Proyecto.CX, Monto(20));
  EXPECT_EQ(t.Proyecto.TXlocal, Monto(3));
  EXPECT_EQ(t.Proyecto.TXReg, Monto(4));
  EXPECT_EQ(t.Proyecto.GE, Monto(5));
  EXPECT_EQ(t.Proyecto.SO, Monto(6));
  const client::TInversionLocalidad& l1 = t.Localidades.at("L1");
  EXPECT_EQ(l1.Inversion.PE, Monto(11));
  EXPECT_EQ(l1.Inversion.CX, Monto(2));
  EXPECT_EQ(l1.Inversion.TXlocal, Monto(3));
  EXPECT_EQ(l1.Inversion.TXReg.Units, 0);
  EXPECT_EQ(l1.Inversion.GE.Units, 0);
  EXPECT_EQ(l1.Inversion.SO.Units, 0);
  EXPECT_EQ(t.Localidades.at("L2").Inversion.PE.Units, 0);
  EXPECT_EQ(t.Localidades.count(""), 0u);
}

TEST(TotalesInversionTest, ExchangeBuildingsPerLocalityAndProject) {
  // L1 adds 120.5 x 650 = 78325 and 80 x 650 = 52000, which gives 130325. For L3, 33.33333 x
  // 0.3333 = 11.10999889 is rounded to 11.1100, and the project total is the sum of the
  // localities' amounts, 130336.11.
  const std::vector<client::TEdificioCX> edificios = {{"L1", 120.5L, Monto(650)},
                                                      {"L1", 80, Monto(650)},
                                                      {"L2", 0, Monto(650)},
                                                      {"L3", 33.33333L, Monto(0.3333L)}};
  const client::TTotalesInversion t = client::CalcularTotalesInversion(edificios, {}, {});
  EXPECT_EQ(t.Localidades.at("L1").InversionEdificiosCX, Monto(130325));
  EXPECT_EQ(t.Localidades.at("L2").InversionEdificiosCX.Units, 0);
  EXPECT_EQ(t.Localidades.at("L3").InversionEdificiosCX, Monto(11.1100L));
  EXPECT_EQ(t.InversionEdificiosCX, Monto(130336.11L));
}

TEST(TamanoTest, TheClassAsTheColumnStoresIt) {
  // An empty class falls back to "GRA". The stored form keeps three characters and not three
  // bytes: in UTF-8 "Ñ" takes two bytes, so a cut by bytes would leave "ÑA".
  EXPECT_EQ(client::ClaseDeTamano(""), "GRA");
  EXPECT_EQ(client::ClaseDeTamano("MED"), "MED");
  EXPECT_EQ(client::TamanoAlmacenado("GRANDE"), "GRA");
  EXPECT_EQ(client::TamanoAlmacenado("ÑAÑAS"), "ÑAÑ");
}

class SoporteTest : public ::testing::Test {
 protected:
  // The four totals add up to 1,000,000. Less the 40,000 of the exchanges' buildings, the support
  // base is 960,000, the figure behind the costs of the first test.
  void SetUp() override {
    entrada.Tamano = "MED";
    entrada.InversionTotalPE = Monto(600000);
    entrada.InversionTotalCX = Monto(300000);
    entrada.InversionTotalTXlocal = Monto(80000);
    entrada.InversionTotalGE = Monto(20000);
    entrada.InversionEdificiosCX = Monto(40000);
  }
  client::TEntradaSoporte entrada;
  // The second of the three percentages is the one class "MED" takes. "AF-OTRO" is a kind the
  // calculation does not know, and its 50 % must add neither cost nor ledger row.
  std::vector<client::TEspecSoporte> espec = {
      {"AF-TER", 2.0, 2.5, 3.0, "TERRENO-ADM"},  {"AF-EDI", 6.0, 7.0, 8.0, "EDIFICIO-ADM"},
      {"AF-MUE", 0.8, 1.0, 1.2, "MUEBLES-ADM"},  {"AF-COM", 1.5, 1.8, 2.0, "COMPUTADOR-ADM"},
      {"AF-VEH", 1.0, 1.2, 1.5, "VEHICULO-ADM"}, {"AF-OTRO", 50, 50, 50, "OTRO"}};
};

TEST_F(SoporteTest, AssetsArePercentagesOfTheNetworkLessTheBuildings) {
  client::TFilaSoporte fila;
  // Each cost is a percentage of 960,000: land 2.5 % = 24,000, furniture 1 % = 9,600, computers
  // 1.8 % = 17,280 and vehicles 1.2 % = 11,520.
  ASSERT_TRUE(client::CalcularFilaSoporte(entrada, espec, fila));
  EXPECT_EQ(fila.InversionTotalRed, Monto(960000));
  EXPECT_EQ(fila.InversionEdificiosCX, Monto(40000));
  EXPECT_EQ(fila.Terrenos.Costo, Monto(24000));
  // The exchanges' buildings come off twice, first from the base and again from the building
  // support: 7 % of 960,000 = 67,200, less 40,000 = 27,200.
  EXPECT_EQ(fila.Edificios.Costo, Monto(67200 - 40000));
  EXPECT_EQ(fila.Muebles.Costo, Monto(9600));
  EXPECT_EQ(fila.Computadores.Costo, Monto(17280));
  EXPECT_EQ(fila.Vehiculos.Costo, Monto(11520));
  EXPECT_EQ(fila.Edificios.Porc, 7.0);
  EXPECT_EQ(fila.Vehiculos.idItem, "VEHICULO-ADM");

  const std::vector<client::TFilaELEM> filas = client::FilasLedgerSoporte(fila);
  // A fatal check, because the loop indexes the five-element arrays by the number of rows.
  ASSERT_EQ(filas.size(), 5u);
  const char* subs[] = {"51", "51", "52", "52", "52"};
  const char* items[] = {"TERRENO-ADM", "EDIFICIO-ADM", "MUEBLES-ADM", "COMPUTADOR-ADM",
                         "VEHICULO-ADM"};
  for (std::size_t i = 0; i < filas.size(); ++i) {
    EXPECT_EQ(filas[i].idComponente, "06");
    EXPECT_EQ(filas[i].idSubcomponente, subs[i]);
    EXPECT_EQ(filas[i].idReferencia, "SOPORTE");
    EXPECT_EQ(filas[i].idItem, items[i]);
    EXPECT_EQ(filas[i].Cantidad, 1);
    EXPECT_EQ(filas[i].CostoUnit, filas[i].CostoTotal);
    EXPECT_TRUE(filas[i].idLocalidad.empty());
  }
  EXPECT_EQ(filas[1].CostoTotal, Monto(27200));
}

TEST_F(SoporteTest, FloorsAndUnpricedClasses) {
  // One row object serves all the calls below, so each call has to replace what the one before
  // left in it.
  client::TFilaSoporte fila;
  // Buildings of the exchanges above the building support: no building cost.
  entrada.InversionEdificiosCX = Monto(80000);
  // The base is 1,000,000 - 80,000 = 920,000 and 7 % of it is 64,400. That is less than 80,000, so
  // the cost stops at 0 and does not turn negative.
  ASSERT_TRUE(client::CalcularFilaSoporte(entrada, espec, fila));
  EXPECT_EQ(fila.Edificios.Costo.Units, 0);
  // Buildings above the whole network: a base of 0 and every cost 0.
  entrada.InversionEdificiosCX = Monto(2000000);
  ASSERT_TRUE(client::CalcularFilaSoporte(entrada, espec, fila));
  EXPECT_EQ(fila.InversionTotalRed.Units, 0);
  EXPECT_EQ(fila.Terrenos.Costo.Units, 0);
  EXPECT_EQ(fila.Edificios.Costo.Units, 0);
  // A class that is not priced: 0% everywhere, the items still written.
  entrada.InversionEdificiosCX = Monto(0);
  entrada.Tamano = "XYZ";
  ASSERT_TRUE(client::CalcularFilaSoporte(entrada, espec, fila));
  EXPECT_EQ(fila.Muebles.Porc, 0);
  EXPECT_EQ(fila.Muebles.Costo.Units, 0);
  EXPECT_EQ(client::FilasLedgerSoporte(fila).size(), 5u);
  // A kind missing from the Espec row: no item, no ledger row.
  entrada.Tamano = "GRA";
  // Removes "AF-TER", the first entry. The land item was filled by the earlier calls, so finding
  // it empty also shows that the row is reset.
  espec.erase(espec.begin());
  ASSERT_TRUE(client::CalcularFilaSoporte(entrada, espec, fila));
  EXPECT_TRUE(fila.Terrenos.idItem.empty());
  EXPECT_EQ(client::FilasLedgerSoporte(fila).front().idItem, "EDIFICIO-ADM");
  // No Espec row or no class: no row.
  EXPECT_FALSE(client::CalcularFilaSoporte(entrada, {}, fila));
  // Here an empty class means no row at all, unlike ClaseDeTamano, which turns an empty text into
  // "GRA".
  entrada.Tamano.clear();
  EXPECT_FALSE(client::CalcularFilaSoporte(entrada, espec, fila));
}

}  // namespace
