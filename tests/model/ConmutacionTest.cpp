// Process 3 against a real server on the sample installation: the exchanges' InfoCX rows, the
// roll-up of the remote units, the ledger rows of component "02" and a rerun that leaves the same
// rows; the buildings in the network totals; refused writes that leave the previous rows.
#include <gtest/gtest.h>

#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/switching/DimensionamientoCentrales.h"
#include "client/model/data/CAPdata.h"
#include "client/model/data/CXData.h"
#include "client/model/data/TRData.h"

namespace {

class ConmutacionTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    test::ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  void Proceso2() {
    modulos_->CXData().GenerarRelacCentrales(kProyecto);
    modulos_->TRData().GenerarMatrizTrafico(kProyecto);
    modulos_->TRData().GenerarEnrutamiento(kProyecto);
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
  }

  std::vector<std::string> Localidades() {
    std::vector<std::string> l;
    for (const std::string& fila :
         Filas("select idLocalidad from RedesDet where idOperador=90 and idRed=1 order by "
               "idLocalidad"))
      l.push_back(fila);
    return l;
  }

  // Process 3 as the global calculation runs it.
  void Proceso3() {
    client::TCXData& cx = modulos_->CXData();
    cx.AbrirUnidadesRemotas();
    const std::vector<std::string> localidades = Localidades();
    for (const std::string& l : localidades) {
      cx.PrepararInfoCX(kProyecto, l);
      cx.DimensionarCentrales(kProyecto, l);
    }
    cx.AcumularE1RSU(kProyecto);
    for (const std::string& l : localidades) cx.CostearCentrales(kProyecto, l);
    cx.CerrarUnidadesRemotas();
  }
};

// The rows of a project's switching results, in a fixed order (the ledger's own row number left
// out).
constexpr const char* kSqlInfoCX = "select * from InfoCX where idProyecto=900 order by IdCentral";
constexpr const char* kSqlLedger =
    "select idProyecto, idOperador, idRed, idLocalidad, idComponente, idSubcomponente, idOrigen, "
    "idReferencia, idItem, Capacidad, Cantidad, CostoUnit, FactorUtilizacion, CostoTotal from "
    "InfoELEM where idProyecto=900 and idComponente='02' order by idReferencia, "
    "idSubcomponente, idItem";

TEST_F(ConmutacionTest, Process3GivesExchangeRowsAndLedgerRowsAndARerunTheSame) {
  Proceso2();
  Proceso3();
  // One row per exchange but the interconnection one.
  EXPECT_EQ(Valor("select count(*) from InfoCX where idProyecto=900"), "6");
  EXPECT_EQ(Valor("select count(*) from InfoCX where idProyecto=900 and IdCentral='IX001'"), "0");
  // The remote unit's switching E1 (3 interface submodules x 16) are in its host's.
  EXPECT_EQ(Valor("select E1TotalesConmutacion from InfoCX where IdCentral='RSU01'"), "48");
  EXPECT_EQ(Valor("select E1TotalesConmutacion from InfoCX where IdCentral='NOR01'"),
            std::to_string(23 * 16 + 48));
  EXPECT_EQ(Valor("select idItemTRONC from InfoCX where IdCentral='RSU01'"), "");
  EXPECT_EQ(Valor("select idItemSELEC from InfoCX where IdCentral='RSU01'"), "");

  const auto subcomponentes = [this](const char* central) {
    std::string subs;
    for (const std::string& f :
         Filas(std::string("select distinct idSubcomponente from InfoELEM where idProyecto=900 "
                           "and idComponente='02' and idReferencia='") +
               central + "' order by idSubcomponente"))
      subs += f + "|";
    return subs;
  };
  EXPECT_EQ(subcomponentes("RSU01"), "11|12|17|19|20|");
  EXPECT_EQ(subcomponentes("CAP01"), "13|14|15|16|17|19|20|");  // the tandem
  EXPECT_EQ(subcomponentes("CAP02"), "11|12|13|14|15|16|17|19|20|");
  EXPECT_EQ(subcomponentes("IX001"), "");
  // New rows take the project's operator and network and the locality being costed.
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='02' and "
                  "idReferencia='RSU01' and idLocalidad='76004' and idOperador=90 and idRed=1"),
            Valor("select count(*) from InfoELEM where idProyecto=900 and idReferencia='RSU01'"));
  EXPECT_EQ(modulos_->CXData().LocalidadActual, Localidades().back());
  // The main distribution frame: price plus factor, times the equipped lines: (17 100 + 5) x 6 000.
  EXPECT_EQ(Valor("select CostoTotal from InfoELEM where idProyecto=900 and idReferencia='CAP02' "
                  "and idItem='MDF-PAR'"),
            "102630000");
  EXPECT_EQ(Valor("select FactorUtilizacion from InfoELEM where idProyecto=900 and "
                  "idReferencia='CAP02' and idItem='MDF-PAR'"),
            "5");
  EXPECT_FALSE(modulos_->CXData().UnidadesRemotasAbiertas());

  const std::string infoCX = Volcado(kSqlInfoCX);
  const std::string ledger = Volcado(kSqlLedger);
  Proceso3();
  EXPECT_EQ(Volcado(kSqlInfoCX), infoCX);
  EXPECT_EQ(Volcado(kSqlLedger), ledger);
  // Costing one locality again replaces its rows.
  modulos_->CXData().CostearCentrales(kProyecto, "76001");
  EXPECT_EQ(Volcado(kSqlLedger), ledger);
}

TEST_F(ConmutacionTest, TheRollUpCrossingAMatrixSizeGivesTheLargerMatrix) {
  // NOR01 needs some 430 links by itself and some 490 with its remote unit's 48 switching E1: a
  // 450-E1 matrix fits it only before the roll-up.
  Ejecutar(
      "insert into EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) "
      "values ('02', '14', 'CX-ALFA-1', 450, 'SELEC-ALFA-450')");
  Proceso2();
  client::TCXData& cx = modulos_->CXData();
  cx.AbrirUnidadesRemotas();
  for (const std::string& l : Localidades()) {
    cx.PrepararInfoCX(kProyecto, l);
    cx.DimensionarCentrales(kProyecto, l);
  }
  const std::string antes = Valor("select idItemSELEC from InfoCX where IdCentral='NOR01'");
  const std::string enlacesAntes =
      Valor("select E1enlacesConexion from InfoCX where IdCentral='NOR01'");
  cx.AcumularE1RSU(kProyecto);
  cx.CerrarUnidadesRemotas();
  Ejecutar("delete from EspecSELEC where idItem='SELEC-ALFA-450'");
  const int enlaces =
      std::stoi(Valor("select E1enlacesConexion from InfoCX where IdCentral='NOR01'"));
  EXPECT_LE(std::stoi(enlacesAntes), 450);
  EXPECT_GT(enlaces, 450);
  EXPECT_EQ(antes, "SELEC-ALFA-450");
  EXPECT_EQ(Valor("select idItemSELEC from InfoCX where IdCentral='NOR01'"), "SELEC-ALFA-1024");
  EXPECT_EQ(Valor("select CantProcesadoresLlamadas from InfoCX where IdCentral='NOR01'"),
            "7");  // 416 / 64 up
}

TEST_F(ConmutacionTest, E1TotalsComeFromTheTrafficResults) {
  Proceso2();
  Ejecutar(
      "update InfoE1 set E1=2.5 where idProyecto=900 and idNodoOrigen='CAP02' and "
      "idNodoDestino='IXIX001'");
  Ejecutar("update infoE1iX set E1=1.5 where idProyecto=900 and idNodoOrigen='CAP02'");
  Ejecutar(
      "update InfoTRCX set E1Senalizacion=4, BHCA=1234.5 where idProyecto=900 and "
      "idCentral='CAP02'");
  const std::string base = Valor(
      "select sum(E1) from InfoE1 where idProyecto=900 and idCentralOrigen='CAP02' and "
      "idCentralDestino<>'CAP02' and idNodoDestino<>'IXIX001'");
  const std::string fila = "from InfoCX where idProyecto=900 and IdCentral='CAP02'";
  modulos_->CXData().PrepararInfoCX(kProyecto, "76001");
  // Whole E1 are rounded half to even: 2.5 gives 2.
  EXPECT_EQ(Valor("select E1TotalesEtapaTroncal_ix_excl " + fila), "2");
  EXPECT_EQ(Valor("select E1totalesEtapaTroncal " + fila),
            std::to_string(client::RoundEntero(std::stold(base) + 2.5L)));
  EXPECT_EQ(Valor("select E1TotalesEtapaTroncal_ix " + fila),
            Valor("select sum(E1) from infoE1iX where idProyecto=900 and "
                  "idCentralOrigen='CAP02'"));
  EXPECT_EQ(Valor("select E1Senalizacion " + fila), "4");
  EXPECT_EQ(Valor("select BHCA " + fila), "1234.5");
  EXPECT_EQ(Valor("select idEquipo " + fila), "CX-BETA-2");
  EXPECT_EQ(Valor("select TipoProcesamiento " + fila), "1");
  EXPECT_EQ(Valor("select count(*) from InfoCX where idProyecto=900 and idLocalidad='76001'"), "2");

  // Without traffic results every E1 total is 0 and the links come from the switching stage.
  for (const char* tabla : {"InfoE1", "infoE1iX", "InfoTRCX"})
    Ejecutar(std::string("delete from ") + tabla + " where idProyecto=900");
  modulos_->CXData().PrepararInfoCX(kProyecto, "76001");
  modulos_->CXData().DimensionarCentrales(kProyecto, "76001");
  EXPECT_EQ(Valor("select E1totalesEtapaTroncal " + fila), "0");
  EXPECT_EQ(Valor("select E1TotalesEtapaTroncal_ix " + fila), "0");
  EXPECT_EQ(Valor("select E1Senalizacion " + fila), "0");
  EXPECT_EQ(Valor("select E1enlacesConexion " + fila),
            std::to_string(client::Techo(std::stold(Valor("select E1TotalesConmutacion " + fila)) *
                                         115 / 100)));
}

// Kept totals are read once: a change of the traffic results after the first step shows only
// once they are let go (the global calculation keeps them through process 3 alone).
TEST_F(ConmutacionTest, KeptTotalsAreReadOnceAndLetGo) {
  Proceso2();
  const std::string fila =
      "select E1TotalesEtapaTroncal_ix from InfoCX where idProyecto=900 and IdCentral='CAP02'";
  const std::string senal =
      "select E1Senalizacion from InfoCX where idProyecto=900 and IdCentral='CAP02'";
  client::TCXData& cx = modulos_->CXData();
  cx.RetenerTotales(kProyecto);
  cx.PrepararInfoCX(kProyecto, "76001");
  const std::string antes = Valor(fila);
  const std::string senalAntes = Valor(senal);
  Ejecutar("update infoE1iX set E1=E1+100 where idProyecto=900 and idCentralOrigen='CAP02'");
  Ejecutar(
      "update InfoTRCX set E1Senalizacion=E1Senalizacion+7 where idProyecto=900 and "
      "idCentral='CAP02'");
  cx.PrepararInfoCX(kProyecto, "76001");
  EXPECT_EQ(Valor(fila), antes);
  EXPECT_EQ(Valor(senal), senalAntes);
  cx.SoltarTotales();
  cx.PrepararInfoCX(kProyecto, "76001");
  EXPECT_EQ(Valor(fila), Valor("select sum(E1) from infoE1iX where idProyecto=900 and "
                               "idCentralOrigen='CAP02'"));
  EXPECT_NE(Valor(fila), antes);
  EXPECT_EQ(Valor(senal), Valor("select E1Senalizacion from InfoTRCX where idProyecto=900 and "
                                "idCentral='CAP02'"));
  EXPECT_NE(Valor(senal), senalAntes);
}

TEST_F(ConmutacionTest, AnExchangeWithoutAnEquivalentModelTakesTheDefault) {
  Proceso2();
  Ejecutar("update Centrales set IdProveedor=99 where idOperador=90 and idCentral='NOR02'");
  modulos_->CXData().PrepararInfoCX(kProyecto, "76003");
  modulos_->CXData().DimensionarCentrales(kProyecto, "76003");
  Ejecutar("update Centrales set IdProveedor=2 where idOperador=90 and idCentral='NOR02'");
  const std::string fila = "from InfoCX where idProyecto=900 and IdCentral='NOR02'";
  EXPECT_EQ(Valor("select idEquipo " + fila), "");
  EXPECT_EQ(Valor("select idProveedor " + fila), "");
  EXPECT_EQ(Valor("select idItemTRONC " + fila), "TRONC-ALFA");
  EXPECT_EQ(Valor("select idItemLIN " + fila), "LIN-ALFA");
}

// A count or factor a stage computes is stored even when it is 0 (a NULL would say the stage
// never ran); one whose stage does not run stays NULL.
TEST_F(ConmutacionTest, ComputedCountsAndFactorsAreStoredEvenWhenZero) {
  struct Caso {
    std::vector<std::string> cambios, deshacer;
    const char* columna;
    const char* esperado;
  };
  const std::string bhca = Valor("select FactorReservaProcesadorBHCA from Parametros");
  const Caso casos[] = {
      {{"update EspecPROC set E1llamadas=0, LineasLlamadas=0"},
       {"update EspecPROC set E1llamadas=64, LineasLlamadas=8000"},
       "CantProcesadoresLlamadas",
       "0"},
      {{"update EspecPROC set CantProcOyM=0"},
       {"update EspecPROC set CantProcOyM=1"},
       "CantProcesadoresOYM",
       "0"},
      {{"update EspecPROC set E1troncales=0"},
       {"update EspecPROC set E1troncales=32"},
       "CantProcesadoresTroncal",
       "0"},
      {{"update EspecCentrales set FactorInversionesCXMDF=0"},
       {"update EspecCentrales set FactorInversionesCXMDF=5"},
       "FactorInversionesCXMDF",
       "0"},
      // No processor counts: one central processor, with the parameter's reserve.
      {{"update EspecPROC set E1llamadas=0, LineasLlamadas=0, CantProcOyM=0, E1troncales=0",
        "update Parametros set FactorReservaProcesadorBHCA=0"},
       {"update EspecPROC set E1llamadas=64, LineasLlamadas=8000, CantProcOyM=1, E1troncales=32",
        "update Parametros set FactorReservaProcesadorBHCA=" + bhca},
       "FactorReservaProcesadorBHCA",
       "0"},
      // A capacity that truncates to 0 skips the processor stage.
      {{"update EspecPROC set Capacidad=0.5"},
       {"update EspecPROC set Capacidad=250000"},
       "CantProcesadoresTroncal",
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    for (const std::string& sql : c.cambios) Ejecutar(sql);
    def_->qryParametros.Close();
    modulos_->CXData().PrepararInfoCX(kProyecto, "76003");
    modulos_->CXData().DimensionarCentrales(kProyecto, "76003");
    for (const std::string& sql : c.deshacer) Ejecutar(sql);
    def_->qryParametros.Close();
    EXPECT_EQ(Valor(std::string("select ") + c.columna +
                    " from InfoCX where idProyecto=900 and IdCentral='NOR02'"),
              c.esperado);
  }
}

// A remote unit enters its host's roll-up from its trunk stage: only with an equipment model,
// its supplier's equivalent or else the default one.
TEST_F(ConmutacionTest, ARemoteUnitWithoutAModelStaysOutOfTheRollUp) {
  Ejecutar("update Centrales set IdProveedor=99 where idOperador=90 and idCentral='RSU01'");
  const std::string modelo = Valor("select idEquipoCX from Parametros");
  const std::pair<std::string, bool> casos[] = {{"", false}, {modelo, true}};
  client::TCXData& cx = modulos_->CXData();
  for (const auto& [equipoCX, anotada] : casos) {
    SCOPED_TRACE("idEquipoCX '" + equipoCX + "'");
    Ejecutar("update Parametros set idEquipoCX='" + equipoCX + "'");
    def_->qryParametros.Close();
    cx.AbrirUnidadesRemotas();
    cx.PrepararInfoCX(kProyecto, "76004");
    cx.DimensionarCentrales(kProyecto, "76004");
    EXPECT_EQ(cx.UnidadRemotaAnotada("RSU01"), anotada);
  }
  cx.CerrarUnidadesRemotas();
  Ejecutar("update Parametros set idEquipoCX='" + modelo + "'");
  def_->qryParametros.Close();
  Ejecutar("update Centrales set IdProveedor=1 where idOperador=90 and idCentral='RSU01'");
}

TEST_F(ConmutacionTest, ARefusedRebuildLeavesThePreviousRows) {
  Ejecutar("delete from InfoCX where idProyecto=900");
  Ejecutar(
      "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idLocalidad) values (900, "
      "'VIEJA', 90, '76001')");
  // The locality's two exchanges break a unique index made for the test: the server refuses the
  // second after the clearing statement has run.
  Ejecutar("create unique index Unico on InfoCX (IdProyecto, idLocalidad)");
  EXPECT_ANY_THROW(modulos_->CXData().PrepararInfoCX(kProyecto, "76001"));
  Ejecutar("drop index InfoCX.Unico");
  EXPECT_EQ(Volcado("select IdCentral from InfoCX where idProyecto=900"), "VIEJA|\n");
  Ejecutar("delete from InfoCX where idProyecto=900");
}

TEST_F(ConmutacionTest, BuildingsGoIntoTheNetworkTotalsWithTheLedgerRows) {
  Proceso2();
  // Earlier totals: every locality's but 76005's, whose buildings then count only in the
  // project's row.
  Ejecutar("delete from InfoRED where idProyecto=900");
  Ejecutar("delete from InfoREDproy where idProyecto=900");
  for (const char* l : {"76001", "76002", "76003", "76004"})
    Ejecutar(std::string("insert into InfoRED (IdProyecto, IdOperador, idRed, idLocalidad, "
                         "InversionEdificiosCX, InversionTerrenosCX) values (900, 90, 1, '") +
             l + "', 999, 888)");
  Ejecutar(
      "insert into InfoREDproy (IdProyecto, IdOperador, idRed, InversionEdificiosCX, "
      "InversionTerrenosCX) values (900, 90, 1, 0, 0)");
  const auto numero = [this](const std::string& sql) { return std::stold(Valor(sql)); };
  const auto edificios = [&](const std::string& donde) {
    return numero(
        "select sum(CostoTotal) from InfoELEM where idProyecto=900 and idComponente='02' and "
        "idSubcomponente='19'" +
        donde);
  };
  Proceso3();
  EXPECT_EQ(numero("select InversionEdificiosCX from InfoRED where idLocalidad='76001'"),
            edificios(" and idLocalidad='76001'"));
  EXPECT_GT(edificios(" and idLocalidad='76001'"), 0);
  EXPECT_EQ(Valor("select InversionTerrenosCX from InfoRED where idLocalidad='76001'"), "0");
  EXPECT_EQ(numero("select InversionEdificiosCX from InfoREDproy where idProyecto=900"),
            edificios(""));

  // A refused ledger write leaves the ledger and the totals as they were: one transaction. A row
  // of another project takes the place of CAP01's trunk modules under a unique index made for
  // the test, which the new row of CAP01 then breaks.
  Ejecutar(
      "update InfoELEM set idProyecto=901 where idProyecto=900 and idReferencia='CAP01' and "
      "idSubcomponente='13'");
  Ejecutar("create unique index Unico on InfoELEM (idReferencia, idSubcomponente, idItem)");
  Ejecutar(
      "update InfoRED set InversionEdificiosCX=5, InversionTerrenosCX=6 where idProyecto=900 and "
      "idLocalidad='76001'");
  Ejecutar("update InfoREDproy set InversionEdificiosCX=7 where idProyecto=900");
  const std::string sqlTotales = "select * from InfoRED where idProyecto=900 order by idLocalidad";
  const std::string antes = Volcado(sqlTotales) +
                            Volcado("select * from InfoREDproy where idProyecto=900") +
                            Volcado(kSqlLedger);
  EXPECT_ANY_THROW(modulos_->CXData().CostearCentrales(kProyecto, "76001"));
  Ejecutar("drop index InfoELEM.Unico");
  Ejecutar("delete from InfoELEM where idProyecto=901");
  EXPECT_EQ(Volcado(sqlTotales) + Volcado("select * from InfoREDproy where idProyecto=900") +
                Volcado(kSqlLedger),
            antes);
  EXPECT_FALSE(modulos_->CAPdata().TotalesAbiertos());
  EXPECT_FALSE(modulos_->CXData().LedgerAbierto());
}

}  // namespace
