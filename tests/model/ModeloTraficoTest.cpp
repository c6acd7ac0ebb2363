// The traffic model's data modules against a real server on the sample installation: the connect
// step's zones and totals, the exchange relation table, process 2 (traffic matrix, routing,
// traffic chain, minutes) filling every node-pair table and giving the same rows when run again,
// a refused write that leaves the previous results, and a network without exchanges.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ModelFixture.h"
#include "client/model/Aritmetica.h"
#include "client/model/CXData.h"
#include "client/model/IXData.h"
#include "client/model/MINData.h"
#include "client/model/TRData.h"

namespace {

// The node-pair tables of process 2.
const char* const kTablasPares[] = {"infoMPP",    "infoMT",    "infoME",    "infoMEX",
                                    "infoPORCIX", "infoVZ",    "infoCIRC",  "InfoE1",
                                    "infoE1iX",   "infoMTMIN", "infoMEMIN", "infoMEXMIN"};

class ModeloTraficoTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    test::ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  void Proceso2() {
    client::TRData->GenerarMatrizTrafico(kProyecto);
    client::TRData->GenerarEnrutamiento(kProyecto);
    client::TRData->CalcularTrafico(kProyecto, kOperador, kRed);
    client::MINData->GenerarInfoMIN(kProyecto);
    client::MINData->CalcularMinutos(kProyecto, kOperador, kRed);
  }

  // Every row of a project's table as text, in key order.
  std::vector<std::string> Filas(const std::string& tabla,
                                 const std::string& orden = "idNodoOrigen, idNodoDestino") {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q",
                            "select * from " + tabla + " where idProyecto=900 order by " + orden);
    q.Open();
    std::vector<std::string> filas;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) fila += q.Fields(i).AsString() + "|";
      filas.push_back(fila);
    }
    q.Close();
    def_->Soltar(q);
    return filas;
  }
  std::string Conteo(const std::string& tabla) {
    return Valor("select count(*) from " + tabla + " where idProyecto=900");
  }
};

TEST_F(ModeloTraficoTest, ConnectStepComputesZonesAndTotals) {
  client::TCXData& cx = *client::CXData;
  EXPECT_EQ(cx.CentralTroncal, "CAP01");
  EXPECT_EQ(cx.LocalidadTroncal, "76001");
  EXPECT_EQ(cx.TotalAbonados, 29570);
  EXPECT_EQ(cx.TotalAbonadosRed, 29570);
  ASSERT_TRUE(cx.kbmZonas.Locate("idZona", {"CAP01"}));
  EXPECT_EQ(cx.kbmZonas.FieldByName("CantAbonadosEnServicio").AsInteger(), 25250);
  ASSERT_TRUE(cx.kbmZonas.Locate("idZona", {"NOR01"}));
  EXPECT_EQ(cx.kbmZonas.FieldByName("CantAbonadosEnServicio").AsInteger(), 4320);
  ASSERT_TRUE(cx.kbmZonas.Locate("idZona", {"TRONCAL"}));
  EXPECT_EQ(cx.kbmZonas.FieldByName("idCentralSuperior").AsString(), "CAP01");
  EXPECT_EQ(cx.kbmZonas.RecordCount(), 3);
  EXPECT_EQ(cx.ZonaDeLocalidad("76003"), "NOR01");
  EXPECT_EQ(cx.ZonaDeLocalidad("76005"), "CAP01");
  EXPECT_EQ(cx.ZonaEntreLocalidades("76002", "76004"), "NOR01");
  EXPECT_EQ(cx.ZonaEntreLocalidades("76001", "76004"), "TRONCAL");
  EXPECT_EQ(cx.kbmJerarquiaLoc.RecordCount(), 6);
}

TEST_F(ModeloTraficoTest, RelationTableTakesNodesAndSkipsBlankOrZeroSuperiors) {
  Ejecutar(
      "update Centrales set idCentralSuperior='000' where idOperador=90 and idCentral='NOR02'");
  client::CXData->GenerarRelacCentrales(kProyecto);
  Ejecutar(
      "update Centrales set idCentralSuperior='NOR01' where idOperador=90 and "
      "idCentral='NOR02'");
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idProyecto=900"), "5");
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idNodo='NOR02'"), "0");
  EXPECT_EQ(Valor("select idNodoSuperior from RelacCentrales where idNodo='IXIX001'"), "CAP01");
  EXPECT_EQ(Valor("select idLocalidadSuperior from RelacCentrales where idNodo='RSU01'"), "76002");
  client::CXData->GenerarRelacCentrales(kProyecto);
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idProyecto=900"), "6");
}

TEST_F(ModeloTraficoTest, Process2FillsEveryNodePairTableAndARerunGivesTheSameRows) {
  client::CXData->GenerarRelacCentrales(kProyecto);
  Proceso2();
  for (const char* tabla : kTablasPares) EXPECT_EQ(Conteo(tabla), "49") << tabla;
  EXPECT_EQ(Conteo("InfoTRCX"), "6");
  EXPECT_EQ(Conteo("Enrutamiento"), "42");
  // The sheet's local traffic of CAP02 (24.5) spread by subscribers over its locality, where the
  // tandem CAP01 holds 20000 of the 25000 and takes none.
  EXPECT_EQ(Valor("select CantTrafico from trafico where idProyecto=900 and idNodoOrigen='CAP02' "
                  "and idNodoDestino='CAP02'"),
            "4.9");
  const std::vector<std::string> trafico = Filas("trafico");
  const std::vector<std::string> mt = Filas("infoMT");

  // The route kinds follow the traffic between exchanges the first run stored; from then on
  // every run gives the same rows.
  Proceso2();
  EXPECT_EQ(Filas("trafico"), trafico);
  EXPECT_EQ(Filas("infoMT"), mt);
  EXPECT_EQ(Valor("select TipoRuta from Enrutamiento where idProyecto=900 and idNodoOrigen='CAP02' "
                  "and idNodoDestino='NOR01'"),
            "D");
  std::map<std::string, std::vector<std::string>> antes;
  for (const char* tabla : kTablasPares) antes[tabla] = Filas(tabla);
  antes["Enrutamiento"] = Filas("Enrutamiento");
  const std::vector<std::string> trcx = Filas("InfoTRCX", "idCentral");
  Proceso2();
  for (const auto& [tabla, filas] : antes) EXPECT_EQ(Filas(tabla), filas) << tabla;
  EXPECT_EQ(Filas("InfoTRCX", "idCentral"), trcx);
  EXPECT_FALSE(client::TRData->HayMatrices());
  EXPECT_FALSE(client::MINData->HayMatrices());
}

TEST_F(ModeloTraficoTest, InterconnectionLevelsGiveDirectRoutes) {
  Ejecutar(
      "insert into NivelesIX (idProyecto, IdCentralIX, idCentral, IdOperador, idRed, "
      "IdLocalidad, ClaseCentral) values (900, 'IX001', 'NOR01', 90, 1, '76002', 'IX')");
  client::TRData->GenerarEnrutamiento(kProyecto);
  Ejecutar("delete from NivelesIX where idProyecto=900");
  const auto ruta = [this](const char* o, const char* d) {
    return Valor(std::string("select TipoRuta from Enrutamiento where idProyecto=900 and "
                             "idNodoOrigen='") +
                 o + "' and idNodoDestino='" + d + "'");
  };
  EXPECT_EQ(ruta("IXIX001", "NOR01"), "D");
  EXPECT_EQ(ruta("NOR01", "IXIX001"), "D");
  EXPECT_EQ(ruta("NOR02", "IXIX001"), "T");
  EXPECT_EQ(ruta("IXIX001", "CAP01"), "D");  // the IX exchange and its superior
  EXPECT_FALSE(client::IXData->NivelesIX.Active());
}

TEST_F(ModeloTraficoTest, ARefusedWriteLeavesThePreviousResults) {
  client::CXData->GenerarRelacCentrales(kProyecto);
  client::TRData->GenerarMatrizTrafico(kProyecto);
  client::TRData->GenerarEnrutamiento(kProyecto);
  // Two earlier results with distinct values, and a unique index on the value that the new
  // rows (many of them 0) break.
  Ejecutar("delete from infoVZ where idProyecto=900");
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(900, 'X', 'Y', 1)");
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(900, 'Y', 'X', 2)");
  Ejecutar("create unique index Unico on infoVZ (idProyecto, Valor)");
  EXPECT_ANY_THROW(client::TRData->CalcularTrafico(kProyecto, kOperador, kRed));
  Ejecutar("drop index infoVZ.Unico");
  EXPECT_EQ(Conteo("infoVZ"), "2");
  EXPECT_EQ(Valor("select Valor from infoVZ where idProyecto=900 and idNodoOrigen='Y'"), "2");
  EXPECT_FALSE(client::TRData->HayMatrices());
}

TEST_F(ModeloTraficoTest, ANetworkWithoutExchangesEndsAsFailed) {
  client::CXData->GenerarRelacCentrales(kProyecto);
  Proceso2();
  def_->OperadorActual = 91;
  client::CXData->AbrirCentrales();
  for (auto paso : {+[] { client::TRData->CalcularTrafico(900, 91, 1); },
                    +[] { client::MINData->CalcularMinutos(900, 91, 1); }}) {
    try {
      paso();
      FAIL();
    } catch (const client::ECalculo& e) {
      EXPECT_STREQ(e.what(), "No hay datos de tráfico. El cálculo finaliza.");
    }
  }
  EXPECT_EQ(Conteo("infoME"), "49");
  EXPECT_EQ(Conteo("infoMEMIN"), "49");
}

}  // namespace
