// The exchange dimensioning alone: the stages of one exchange on worked examples, the equipment
// model and missing Espec rows, and the roll-up of remote units into their hosts.
#include <gtest/gtest.h>

#include <map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/switching/DimensionamientoCentrales.h"

namespace {

using namespace client;

// Lookups from fixed tables; every model has the same matrices.
class TBuscarFijo : public TBuscarCX {
 public:
  std::map<std::int64_t, std::string> Matrices;
  std::optional<TEspecCentral> Central;
  std::map<std::int64_t, TRectificador> Rectificadores;
  std::map<std::string, long double> Traficos;
  std::map<std::string, platform::Currency> Precios;
  std::vector<std::string> Modelos;  // the models asked for EspecCentrales

  std::string ItemSelec(std::int64_t capacidad, const std::string&) override {
    const auto m = Matrices.lower_bound(capacidad);
    return m == Matrices.end() ? std::string() : m->second;
  }
  std::optional<TEspecCentral> EspecCentral(const std::string& idEquipo) override {
    Modelos.push_back(idEquipo);
    return Central;
  }
  std::optional<TRectificador> Rectificador(std::int64_t cantAbonados) override {
    const auto r = Rectificadores.lower_bound(cantAbonados);
    if (r == Rectificadores.end()) return std::nullopt;
    return r->second;
  }
  platform::Currency Precio(const std::string& idItem) override {
    const auto p = Precios.find(idItem);
    return p == Precios.end() ? platform::Currency{} : p->second;
  }
  long double Trafico(const std::string& idCentral) override {
    const auto t = Traficos.find(idCentral);
    return t == Traficos.end() ? 0 : t->second;
  }
};

class DimensionamientoTest : public ::testing::Test {
 protected:
  DimensionamientoTest() {
    p_.idEquipoCX = "MOD";
    p_.PorcReservaTecnicaCX = 10;
    p_.FactorAplicacionTraficoCX = 100;
    p_.FactorReservaProcesadorBHCA = 15;
    p_.PotenciaPorAbonado = 1;
    p_.VoltajeCentrales = 48;
    p_.CorrienteRecarga = 20;
    p_.ReservaDeCorriente = 25;
    // Models are matched without regard to case.
    e_.ABO = {{"mod", 256, 50, "LIN", "INT"}};
    e_.TRONC = {{"Mod", 16, "TRONC"}};
    e_.PROC = {{"MOD", 250000, "PROC", 64, 0, 1, 32, "P-LLAM", "P-OYM", "P-TRONC"}};
    e_.CNTRL = {{"MOD", "SOFTW", "DISP-ES"}};
    e_.SENAL = {{"MOD", "TERM", "CTRL"}};
    b_.Matrices = {{64, "SELEC-64"}, {256, "SELEC-256"}};
    b_.Precios = {{"TRONC", platform::Currency{1'250'000}}};
    b_.Rectificadores = {{2000, {50, "RECT-50", "BAT-200"}}, {10000, {100, "RECT-100", "BAT-500"}}};
    TEspecCentral ec;
    ec.ConsumoPotenciaAirePorAbonado = 2;
    ec.ConsumoPotenciaAirePorE1 = 40;
    ec.Area = 30;
    ec.AreaAdscrita = 10;
    ec.AreaAdscritaRSU = 4;
    ec.FactorInversionesCXMDF = 2;
    ec.idAireAcondicionado = "AIRE";
    ec.idGenerador = "GEN";
    ec.idDistribuidor = "MDF";
    ec.idDDF = "DDF";
    ec.idTerreno = "TERRENO";
    ec.idEdificio = "EDIFICIO";
    b_.Central = ec;
  }

  TFilaCX Central(const std::string& id, const std::string& clase, std::int64_t wired,
                  std::int64_t e1Troncal = 0) {
    TFilaCX cx;
    cx.IdCentral = id;
    cx.ClaseCentral = clase;
    cx.idEquipo = "MOD";
    cx.CantLineasEnEquipo = wired + wired / 4;
    cx.CantAbonadosEnServicio = wired;
    cx.CantAbonadosAlambrica = wired;
    cx.E1totalesEtapaTroncal = e1Troncal;
    cx.E1Senalizacion = 3;
    return cx;
  }
  TFilaCX Dimensionar(TFilaCX cx) {
    DimensionarCentral(cx, p_, e_, b_);
    return cx;
  }

  TParametrosCX p_;
  TEspecificacionesCX e_;
  TBuscarFijo b_;
};

TEST_F(DimensionamientoTest, SubscriberStageTakesTheLargerOfLinesAndTraffic) {
  const struct {
    const char* clase;
    std::int64_t wired;
    long double trafico, factor, reserva;
    std::int64_t submodulos;
  } casos[] = {
      // By lines 1100 / 256 = 4.297, by traffic 120 / 50 = 2.4.
      {"LS", 1000, 120, 100, 10, 5},
      {"LS", 1000, 120, 0, 10, 5},  // a factor of 0 works as 100
      {"LS", 1000, 600, 100, 10, 12},
      {"LS", 1000, 600, 50, 10, 6},
      // 50 / 21 x 21 lands just above 50 when computed as written: one submodule, not two.
      {"LS", 21, 50, 100, 0, 1},
      {"LS", 0, 600, 100, 10, 0},      // no wired subscribers carry no traffic
      {"RSU", 1000, 600, 100, 10, 5},  // a remote unit's traffic counts as 0
      {"TS", 1000, 600, 100, 10, 0},   // a tandem has no subscriber stage
  };
  for (const auto& c : casos) {
    p_.FactorAplicacionTraficoCX = c.factor;
    p_.PorcReservaTecnicaCX = c.reserva;
    b_.Traficos["X"] = c.trafico;
    const TFilaCX cx = Dimensionar(Central("X", c.clase, c.wired));
    SCOPED_TRACE(std::string(c.clase) + " " + std::to_string(c.wired));
    EXPECT_EQ(cx.CantSubmodulosLinea, c.submodulos);
    EXPECT_EQ(cx.CantSubmodulosInterfaz, c.submodulos);
    EXPECT_EQ(cx.idItemLIN, std::string(c.clase) == "TS" ? "" : "LIN");
    EXPECT_EQ(cx.idItemINT, std::string(c.clase) == "TS" ? "" : "INT");
  }
}

TEST_F(DimensionamientoTest, TrunkLinksMatrixProcessorsAndSignalling) {
  b_.Traficos["X"] = 120;
  const TFilaCX cx = Dimensionar(Central("X", "LS", 1000, 40));
  EXPECT_EQ(cx.CapacidadE1ModuloTroncal, 16);
  EXPECT_EQ(cx.CantModulosTroncalesBasicos, 3);  // 40 / 16 up
  EXPECT_EQ(cx.idItemTRONC, "TRONC");
  EXPECT_EQ(cx.CostoUnitModuloTroncal.Units, 1'250'000);
  EXPECT_EQ(cx.E1TotalesConmutacion, 80);  // 5 interface submodules x 16
  EXPECT_EQ(cx.E1enlacesConexion, 132);    // (40 + 80) x 1.1
  EXPECT_EQ(cx.idItemSELEC, "SELEC-256");
  EXPECT_EQ(cx.CantProcesadoresLlamadas, 2);  // 80 / 64 up
  EXPECT_EQ(cx.CantProcesadoresOYM, 1);
  EXPECT_EQ(cx.CantProcesadoresTroncal, 2);  // 40 / 32 up
  EXPECT_EQ(cx.idItemProcLlamadas, "P-LLAM");
  EXPECT_EQ(cx.idItemProcOYM, "P-OYM");
  EXPECT_EQ(cx.idItemProcTroncal, "P-TRONC");
  EXPECT_EQ(cx.idItemPROC, "");
  EXPECT_FALSE(cx.FactorReservaProcesadorBHCA.has_value());
  EXPECT_EQ(cx.idItemSoftware, "SOFTW");
  EXPECT_EQ(cx.idItemDispositivoES, "DISP-ES");
  EXPECT_EQ(cx.idItemTerminalesSenalizacion, "TERM");
  EXPECT_EQ(cx.idItemControlSenalizacion, "CTRL");
  EXPECT_EQ(cx.CantTerminalesSenalizacion, 3);

  // Without a matrix large enough the item stays as it was.
  b_.Matrices = {{64, "SELEC-64"}};
  TFilaCX grande = Central("X", "LS", 1000, 40);
  grande.idItemSELEC = "ANTERIOR";
  EXPECT_EQ(Dimensionar(grande).idItemSELEC, "ANTERIOR");
}

TEST_F(DimensionamientoTest, ProcessorCountsAndTheSingleCentralProcessor) {
  // E1 per call processor 0: the equipped lines (2500) per LineasLlamadas (1000).
  e_.PROC[0].E1llamadas = 0;
  e_.PROC[0].LineasLlamadas = 1000;
  TFilaCX cx = Dimensionar(Central("X", "LS", 2000, 40));
  EXPECT_EQ(cx.CantProcesadoresLlamadas, 3);

  // No counts: one central processor with the BHCA reserve.
  e_.PROC[0] = {"MOD", 250000, "PROC", 0, 0, 0, 0, "P-LLAM", "P-OYM", "P-TRONC"};
  cx = Dimensionar(Central("X", "LS", 1000, 40));
  // Counts of 0 are computed counts, not empty ones.
  EXPECT_EQ(cx.CantProcesadoresLlamadas, 0);
  EXPECT_EQ(cx.CantProcesadoresOYM, 0);
  EXPECT_EQ(cx.CantProcesadoresTroncal, 0);
  EXPECT_EQ(cx.idItemPROC, "PROC");
  EXPECT_EQ(cx.idItemProcLlamadas, "");
  EXPECT_EQ(cx.FactorReservaProcesadorBHCA, 15);

  // A capacity that truncates to 0 skips the processors, whose counts stay empty; the control
  // items still come.
  e_.PROC[0].Capacidad = 0.7L;
  cx = Dimensionar(Central("X", "LS", 1000, 40));
  EXPECT_EQ(cx.idItemPROC, "");
  EXPECT_FALSE(cx.FactorReservaProcesadorBHCA.has_value());
  EXPECT_FALSE(cx.CantProcesadoresLlamadas.has_value());
  EXPECT_EQ(cx.idItemSoftware, "SOFTW");
}

TEST_F(DimensionamientoTest, PowerClimateAndFloorArea) {
  // 2000 subscribers x 2 W with no reserve: 4000 W.
  p_.PorcReservaTecnicaCX = 0;
  TFilaCX cx = Dimensionar(Central("X", "LS", 2000, 10));
  EXPECT_EQ(cx.ConsumoPotencia, 4000);
  EXPECT_EQ(cx.BTU, 13680);
  EXPECT_EQ(cx.BTUconReserva, 20520);
  EXPECT_EQ(cx.BTUtotales, 26676);
  EXPECT_EQ(cx.ToneladasRefrigeracion, 3);
  EXPECT_DOUBLE_EQ(static_cast<double>(cx.CorrienteAlimentacionEquipos), 4000.0 / 48);
  EXPECT_DOUBLE_EQ(static_cast<double>(cx.CorrienteTotalConReserva), (4000.0 / 48 + 20) * 1.25);
  EXPECT_EQ(cx.CantRectificadores, 3);  // 129.17 A / 50 A up
  EXPECT_EQ(cx.CantTotalRectificadores, 4);
  EXPECT_EQ(cx.idItemFuerza, "RECT-50");
  EXPECT_EQ(cx.idItemBaterias, "BAT-200");
  EXPECT_EQ(cx.idItemGenerador, "GEN");
  EXPECT_EQ(cx.CantGeneradores, 1);
  EXPECT_EQ(cx.idItemAire, "AIRE");
  EXPECT_EQ(cx.idItemDistribuidor, "MDF");
  EXPECT_EQ(cx.idItemDDF, "DDF");
  EXPECT_EQ(cx.idItemTerreno, "TERRENO");
  EXPECT_EQ(cx.idItemEdificio, "EDIFICIO");
  EXPECT_EQ(cx.FactorInversionesCXMDF, 2);
  EXPECT_EQ(cx.M2central, 16);  // 2000 x 30 / 10000 + 10

  // The E1 side wins when larger; the parameter stands in for a per-subscriber figure of 0; no
  // voltage gives no current.
  b_.Central->ConsumoPotenciaAirePorAbonado = 0;
  p_.VoltajeCentrales = 0;
  cx = Dimensionar(Central("X", "LS", 2000, 100));
  EXPECT_EQ(cx.ConsumoPotencia, 4000);  // 100 E1 x 40 W over 2000 x 1 W
  EXPECT_EQ(cx.CorrienteAlimentacionEquipos, 0);
  EXPECT_EQ(cx.CorrienteTotal, 20);

  // Beyond every rectifier scale: no set, no rectifiers but the spare one.
  cx = Dimensionar(Central("X", "LS", 20000, 10));
  EXPECT_EQ(cx.idItemFuerza, "");
  EXPECT_EQ(cx.CantRectificadores, 0);
  EXPECT_EQ(cx.CantTotalRectificadores, 1);
}

TEST_F(DimensionamientoTest, FloorAreaOfATandemFollowsItsLinks) {
  b_.Central->Area = 5;
  b_.Central->AreaAdscrita = 20;
  // 10 links with no reserve and no switching stage.
  p_.PorcReservaTecnicaCX = 0;
  e_.TRONC.clear();
  const TFilaCX cx = Dimensionar(Central("T", "TS", 0, 10));
  EXPECT_EQ(cx.E1enlacesConexion, 10);
  EXPECT_EQ(cx.M2central, 20.5);  // 10 x 5 / 100 + 20
  const TFilaCX rsu = Dimensionar(Central("R", "RSU", 1000, 0));
  EXPECT_EQ(rsu.M2central, 1000 * 5 / 10000.0 + 4);  // the remote unit's attached area
}

TEST_F(DimensionamientoTest, ARemoteUnitHasOnlyItsSubscriberTrunkAndPlantStages) {
  const TFilaCX cx = Dimensionar(Central("R", "RSU", 1000, 0));
  EXPECT_EQ(cx.CantSubmodulosLinea, 5);
  EXPECT_EQ(cx.idItemTRONC, "");
  EXPECT_EQ(cx.CostoUnitModuloTroncal.Units, 0);
  EXPECT_EQ(cx.E1TotalesConmutacion, 80);
  EXPECT_EQ(cx.idItemSELEC, "");
  EXPECT_EQ(cx.idItemPROC + cx.idItemProcLlamadas + cx.idItemSoftware, "");
  EXPECT_EQ(cx.idItemControlSenalizacion, "");
  EXPECT_EQ(cx.CantTerminalesSenalizacion, 0);
  EXPECT_EQ(cx.idItemEdificio, "EDIFICIO");
}

TEST_F(DimensionamientoTest, TheModelComesFromTheRowElseTheParameters) {
  // No equivalent model: the default one.
  TFilaCX cx = Central("X", "LS", 1000, 40);
  cx.idEquipo.clear();
  cx = Dimensionar(cx);
  EXPECT_EQ(cx.idItemTRONC, "TRONC");
  ASSERT_FALSE(b_.Modelos.empty());
  EXPECT_EQ(b_.Modelos.back(), "MOD");

  // No model at all: only the links, from the E1 of the trunk stage.
  p_.idEquipoCX.clear();
  cx = Central("X", "LS", 1000, 40);
  cx.idEquipo.clear();
  b_.Modelos.clear();
  cx = Dimensionar(cx);
  EXPECT_EQ(cx.CantSubmodulosLinea, 0);
  EXPECT_EQ(cx.E1TotalesConmutacion, 0);
  EXPECT_EQ(cx.E1enlacesConexion, 44);
  EXPECT_EQ(cx.idItemSELEC, "");
  EXPECT_EQ(cx.M2central, 0);
  EXPECT_TRUE(b_.Modelos.empty());

  // A model without Espec rows leaves their stages as they came.
  cx = Central("X", "LS", 1000, 40);
  cx.idEquipo = "OTRO";
  b_.Central.reset();
  cx = Dimensionar(cx);
  EXPECT_EQ(cx.CantSubmodulosLinea, 0);
  EXPECT_EQ(cx.CapacidadE1ModuloTroncal, 0);
  EXPECT_EQ(cx.idItemTerminalesSenalizacion, "");
  EXPECT_EQ(cx.ConsumoPotencia, 0);
  EXPECT_EQ(cx.idItemEdificio, "");
}

TEST_F(DimensionamientoTest, TheRollUpSizesTheHostAgain) {
  // Host H: 500 wired (3 submodules, 48 switching E1) and 4 trunk E1: (4 + 48) x 1.1 = 58
  // links, a 64-E1 matrix and one call processor. Its units R1 (80 E1) and R2 (16 E1) take it
  // past 64.
  std::vector<TFilaCX> filas = {
      Dimensionar(Central("H", "LS", 500, 4)), Dimensionar(Central("R1", "RSU", 1000, 0)),
      Dimensionar(Central("R2", "RSU", 100, 0)), Dimensionar(Central("T", "TS", 0, 20))};
  ASSERT_EQ(filas[0].E1enlacesConexion, 58);
  ASSERT_EQ(filas[0].idItemSELEC, "SELEC-64");
  ASSERT_EQ(filas[0].CantProcesadoresLlamadas, 1);
  const std::vector<TUnidadRSU> unidades = {{"R1", filas[1].E1TotalesConmutacion, "H"},
                                            {"R2", filas[2].E1TotalesConmutacion, "H"},
                                            {"R9", 500, "NINGUNA"}};
  ASSERT_EQ(unidades[1].E1TotalesConmutacion, 16);
  AcumularE1RSU(filas, unidades, p_, e_, b_);
  EXPECT_EQ(filas[0].E1TotalesConmutacion, 48 + 80 + 16);
  EXPECT_EQ(filas[0].E1enlacesConexion, 163);  // (4 + 144) x 1.1 up
  EXPECT_EQ(filas[0].idItemSELEC, "SELEC-256");
  EXPECT_EQ(filas[0].CantProcesadoresLlamadas, 3);  // 144 / 64 up
  // The units and the tandem keep what they had.
  EXPECT_EQ(filas[1].E1TotalesConmutacion, 80);
  EXPECT_EQ(filas[1].E1enlacesConexion, 88);
  EXPECT_EQ(filas[3].E1enlacesConexion, 22);

  // A tandem host's floor area follows its grown links.
  std::vector<TFilaCX> tandem = {Dimensionar(Central("T", "TS", 0, 20))};
  AcumularE1RSU(tandem, {{"R1", 80, "T"}}, p_, e_, b_);
  EXPECT_EQ(tandem[0].E1enlacesConexion, 110);  // (20 + 80) x 1.1
  EXPECT_EQ(tandem[0].M2central, 110 * 30 / 100.0 + 10);
}

}  // namespace
