// The switching costs of one exchange alone: the rows each class gets, the distribution frames,
// the signalling and processor rules, the air conditioning's scale and the building.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "client/model/core/switching/CostosConmutacion.h"

namespace {

using namespace client;

// Costs a single exchange that has nearly every stage filled in and checks the resulting rows and
// the building investment. The fixture supplies the exchange and a price function backed by a map;
// CostearCentral calls that function for the items it prices, and the scale it asks for is
// recorded on the way. Tests blank an item, zero a count or change a price, cost the exchange
// again and look up the rows by subcomponent and item. Money is held in ten-thousandths, hence the
// factor applied to whole pesos.
platform::Currency Pesos(std::int64_t pesos) {
  return platform::Currency{pesos * 10000};
}

class CostosConmutacionTest : public ::testing::Test {
 protected:
  CostosConmutacionTest() {
    // AIRE, PROC and TERRENO are left out on purpose: the first two show rows at a price of 0, the
    // last that no price is requested.
    precios_ = {{"LIN", Pesos(100)},    {"INT", Pesos(50)},     {"TRONC", Pesos(400)},
                {"SELEC", Pesos(9000)}, {"P-LLAM", Pesos(700)}, {"SOFTW", Pesos(300)},
                {"TERM", Pesos(20)},    {"CTRL", Pesos(600)},   {"RECT", Pesos(80)},
                {"BAT", Pesos(90)},     {"MDF", Pesos(10)},     {"DDF", Pesos(7)},
                {"EDIF", Pesos(100)}};
    // The lambda reads the map through this at each call, so a test may change prices between two
    // costings. Only the last scale asked for an item is kept.
    precio_ = [this](const std::string& item, long double escala) {
      escalas_[item] = escala;
      const auto p = precios_.find(item);
      return p == precios_.end() ? platform::Currency{} : p->second;
    };
  }

  static TFilaCX Central(const std::string& clase) {
    TFilaCX cx;
    cx.IdCentral = "X1";
    cx.ClaseCentral = clase;
    cx.CantLineasEnEquipo = 1000;
    cx.E1totalesEtapaTroncal = 5;
    cx.CantSubmodulosLinea = cx.CantSubmodulosInterfaz = 4;
    cx.CantModulosTroncalesBasicos = 2;
    cx.CantProcesadoresLlamadas = 3;
    cx.CantTerminalesSenalizacion = 6;
    cx.CantTotalRectificadores = 4;
    cx.FactorInversionesCXMDF = 2;
    cx.ToneladasRefrigeracion = 3;
    cx.M2central = 16.5L;
    cx.idItemLIN = "LIN";
    cx.idItemINT = "INT";
    cx.idItemTRONC = "TRONC";
    cx.idItemSELEC = "SELEC";
    cx.idItemPROC = "PROC";
    cx.idItemProcLlamadas = "P-LLAM";
    // An item made only of zeros counts as blank and must give no row.
    cx.idItemProcOYM = "00";
    cx.idItemSoftware = "SOFTW";
    cx.idItemTerminalesSenalizacion = "TERM";
    cx.idItemControlSenalizacion = "CTRL";
    cx.idItemFuerza = "RECT";
    cx.idItemBaterias = "BAT";
    cx.idItemAire = "AIRE";
    cx.idItemDistribuidor = "MDF";
    cx.idItemDDF = "DDF";
    cx.idItemTerreno = "TERRENO";
    cx.idItemEdificio = "EDIF";
    return cx;
  }

  // The rows of a subcomponent, by item.
  static std::map<std::string, TFilaELEM> De(const TCostosCentral& c, const std::string& sub) {
    // Keyed by item, so two rows of one subcomponent with the same item would collapse into the
    // later one; this view cannot reveal duplicates.
    std::map<std::string, TFilaELEM> filas;
    for (const TFilaELEM& f : c.Filas)
      if (f.idSubcomponente == sub) filas[f.idItem] = f;
    return filas;
  }

  std::map<std::string, platform::Currency> precios_;
  std::map<std::string, long double> escalas_;
  TPrecioItem precio_;
};

TEST_F(CostosConmutacionTest, EachClassGetsItsSubcomponents) {
  const struct {
    const char* clase;
    // A tandem (TS) lacks the subscriber stages 11 and 12, and a remote unit (RSU) lacks 13 to 16.
    // Subcomponent 18 appears for none of the three, although the full list at the end includes
    // it.
    std::set<std::string> subcomponentes;
  } casos[] = {
      {"LS", {"11", "12", "13", "14", "15", "16", "17", "19", "20"}},
      {"TS", {"13", "14", "15", "16", "17", "19", "20"}},
      {"RSU", {"11", "12", "17", "19", "20"}},
  };
  for (const auto& c : casos) {
    std::set<std::string> subs;
    for (const TFilaELEM& f : CostearCentral(Central(c.clase), precio_).Filas) {
      subs.insert(f.idSubcomponente);
      EXPECT_EQ(f.idComponente, "02");
      EXPECT_EQ(f.idReferencia, "X1");
      EXPECT_EQ(f.idOrigen, "");
    }
    // Comparing whole sets catches an extra subcomponent as well as a missing one.
    EXPECT_EQ(subs, c.subcomponentes) << c.clase;
  }
}

TEST_F(CostosConmutacionTest, UnitPriceTimesQuantity) {
  const TCostosCentral c = CostearCentral(Central("LS"), precio_);
  // The map is a temporary, so the row is copied out. A missing item makes at() throw, which fails
  // the test.
  const TFilaELEM lin = De(c, "11").at("LIN");
  EXPECT_EQ(lin.Cantidad, 4);
  EXPECT_EQ(lin.CostoUnit, Pesos(100));
  EXPECT_EQ(lin.CostoTotal, Pesos(400));
  EXPECT_FALSE(lin.FactorUtilizacion.has_value());
  EXPECT_FALSE(lin.Capacidad.has_value());
  EXPECT_EQ(De(c, "13").at("TRONC").CostoTotal, Pesos(800));
  EXPECT_EQ(De(c, "14").at("SELEC").Cantidad, 1);
  EXPECT_EQ(De(c, "16").at("TERM").CostoTotal, Pesos(120));
  EXPECT_EQ(De(c, "17").at("BAT").Cantidad, 2);
  // The air conditioning is priced at the exchange's tons of refrigeration.
  EXPECT_EQ(De(c, "17").at("AIRE").Cantidad, 2);
  // AIRE has no price, but the request is recorded before the lookup, so its scale can still be
  // checked.
  EXPECT_EQ(escalas_.at("AIRE"), 3);
  EXPECT_EQ(escalas_.at("RECT"), 1);
}

TEST_F(CostosConmutacionTest, DistributionFrames) {
  // Price 10 plus factor 2 on 1000 lines.
  TCostosCentral c = CostearCentral(Central("LS"), precio_);
  const TFilaELEM mdf = De(c, "20").at("MDF");
  // The factor is added to the price, not multiplied: 10 + 2 = 12 a line, where a product would
  // give 20.
  EXPECT_EQ(mdf.CostoUnit, Pesos(12));
  EXPECT_EQ(mdf.CostoTotal, Pesos(12000));
  EXPECT_EQ(mdf.Cantidad, 1000);
  EXPECT_EQ(mdf.FactorUtilizacion, 2);
  const TFilaELEM ddf = De(c, "20").at("DDF");
  EXPECT_EQ(ddf.Cantidad, 5);
  EXPECT_EQ(ddf.CostoTotal, Pesos(35));
  // Here the factor is only recorded: 5 x 7 = 35, whereas adding it as above would give 40.
  EXPECT_EQ(ddf.FactorUtilizacion, 1);

  // A total of 0 writes no row: no lines, no trunk E1.
  TFilaCX sinLineas = Central("LS");
  sinLineas.CantLineasEnEquipo = 0;
  sinLineas.E1totalesEtapaTroncal = 0;
  c = CostearCentral(sinLineas, precio_);
  EXPECT_TRUE(De(c, "20").empty());
  // A price of 0 with a factor still counts.
  precios_.erase("MDF");
  c = CostearCentral(Central("LS"), precio_);
  // The missing price counts as 0, so the factor alone is charged: (0 + 2) x 1000.
  EXPECT_EQ(De(c, "20").at("MDF").CostoTotal, Pesos(2000));
}

TEST_F(CostosConmutacionTest, SignallingNeedsItsControlAndProcessorsTheirItems) {
  TFilaCX cx = Central("LS");
  // The six terminals and their item remain, yet a blank control item removes the whole signalling
  // subcomponent.
  cx.idItemControlSenalizacion = "000";
  TCostosCentral c = CostearCentral(cx, precio_);
  EXPECT_TRUE(De(c, "16").empty());

  // With processor counts there is no central processor row; blank items give no row.
  auto procesos = De(c, "15");
  // The call processors replace the central one; charging both would count the processing twice.
  EXPECT_EQ(procesos.count("PROC"), 0u);
  EXPECT_EQ(procesos.count("00"), 0u);
  EXPECT_EQ(procesos.at("P-LLAM").Cantidad, 3);
  EXPECT_EQ(procesos.at("SOFTW").Cantidad, 1);

  // The fixture sets no other processor count, so clearing this one leaves none and the central
  // processor's row returns.
  cx.CantProcesadoresLlamadas = 0;
  c = CostearCentral(cx, precio_);
  procesos = De(c, "15");
  EXPECT_EQ(procesos.at("PROC").Cantidad, 1);
  EXPECT_EQ(procesos.at("PROC").CostoTotal, platform::Currency{});  // no price: 0
}

TEST_F(CostosConmutacionTest, RowsWrittenWithEmptyItems) {
  TFilaCX cx = Central("LS");
  // A cleared line or trunk item keeps its row, with its quantity and a cost of 0, while a matrix
  // item of zeros and spaces loses its row.
  cx.idItemLIN.clear();
  cx.idItemTRONC.clear();
  cx.idItemSELEC = " 0 ";
  const TCostosCentral c = CostearCentral(cx, precio_);
  EXPECT_EQ(De(c, "11").at("").CostoTotal, platform::Currency{});
  EXPECT_EQ(De(c, "11").at("").Cantidad, 4);
  EXPECT_EQ(De(c, "13").count(""), 1u);
  EXPECT_TRUE(De(c, "14").empty());
}

TEST_F(CostosConmutacionTest, Building) {
  TCostosCentral c = CostearCentral(Central("LS"), precio_);
  // Floor area times price: 16.5 x 100. The investment is returned apart from the rows.
  EXPECT_EQ(c.InversionEdificio, Pesos(1650));
  const TFilaELEM edificio = De(c, "19").at("EDIF");
  EXPECT_EQ(edificio.Cantidad, 16.5);
  EXPECT_EQ(edificio.CostoTotal, Pesos(1650));
  EXPECT_EQ(escalas_.count("TERRENO"), 0u);  // the land is not priced

  TFilaCX sinEdificio = Central("LS");
  sinEdificio.idItemEdificio.clear();
  c = CostearCentral(sinEdificio, precio_);
  // With no building item both the investment and the row disappear.
  EXPECT_EQ(c.InversionEdificio, platform::Currency{});
  EXPECT_TRUE(De(c, "19").empty());

  // A blank item is priced but writes no row.
  precios_["000"] = Pesos(3);
  sinEdificio.idItemEdificio = "000";
  c = CostearCentral(sinEdificio, precio_);
  // 3 x 16.5 = 49.5 pesos, or 495000 units. The investment is therefore not always the sum of the
  // rows in subcomponent 19.
  EXPECT_EQ(c.InversionEdificio, platform::Currency{495000});
  EXPECT_TRUE(De(c, "19").empty());
}

TEST(SubcomponentesConmutacionTest, ElevenToTwenty) {
  // The list is fixed and in ascending order, and it holds every subcomponent whether or not an
  // exchange produces rows for it.
  EXPECT_EQ(SubcomponentesConmutacion(),
            (std::vector<std::string>{"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}));
}

}  // namespace
