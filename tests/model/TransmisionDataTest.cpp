// The transmission module against a real server on the sample installation: the project's
// repeaters and links as the imports write them, process 4 (rings, signalling and their ledger
// rows of component "03") and process 5 (paths, routes, nodes and the ledger rows of component
// "04"), each rerun leaving the same rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"

namespace {

class TransmisionDataTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    test::ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  void Procesos2y3() {
    modulos_->CXData().GenerarRelacCentrales(kProyecto);
    modulos_->TRData().GenerarMatrizTrafico(kProyecto);
    modulos_->TRData().GenerarEnrutamiento(kProyecto);
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
    client::TCXData& cx = modulos_->CXData();
    cx.AbrirUnidadesRemotas();
    std::vector<std::string> localidades;
    for (const std::string& l :
         Filas("select idLocalidad from RedesDet where idOperador=90 and idRed=1 order by "
               "idLocalidad"))
      localidades.push_back(l);
    for (const std::string& l : localidades) {
      cx.PrepararInfoCX(kProyecto, l);
      cx.DimensionarCentrales(kProyecto, l);
    }
    cx.AcumularE1RSU(kProyecto);
    cx.CerrarUnidadesRemotas();
  }

  void Proceso5() {
    client::TTXData& tx = modulos_->TXData();
    tx.BorrarCostosTX(kProyecto);
    tx.CalcularTrayectos(kProyecto, kOperador, kRed);
    tx.CalcularCaminos(kProyecto, kOperador, kRed);
    tx.CalcularNodosTX(kProyecto);
    tx.CostearTX(kProyecto);
    tx.CalcularRedSincronismo(kProyecto);
  }

  void TearDown() override {
    // The site a test took away comes back.
    Ejecutar("update Repetidoras set idRepetidora='76003' where idRepetidora='X7603'");
    test::ModelServerTest::TearDown();
  }
};

constexpr const char* kSqlLedger03 =
    "select idLocalidad, idSubcomponente, idReferencia, idItem, Cantidad, CostoUnit, "
    "FactorUtilizacion, CostoTotal from InfoELEM where idProyecto=900 and idComponente='03' "
    "order by idLocalidad, idSubcomponente, idReferencia, idItem, Cantidad";
constexpr const char* kSqlLedger04 =
    "select idSubcomponente, idOrigen, idReferencia, idNodoInicial, idNodoFinal, idItem, "
    "Capacidad, Cantidad, CostoUnit, FactorUtilizacion, CostoTotal from InfoELEM where "
    "idProyecto=900 and idComponente='04' order by idSubcomponente, idReferencia, idOrigen, "
    "idItem, Cantidad";
constexpr const char* kSqlAnillos =
    "select * from InfoAnillos where idProyecto=900 order by idAnillo";
constexpr const char* kSqlTramos =
    "select * from InfoAnillosDet where idProyecto=900 order by idAnillo, segmento";
constexpr const char* kSqlSenal =
    "select * from InfoSENAL where idProyecto=900 order by IdCentralOrigen, IdCentralDestino";

TEST_F(TransmisionDataTest, RepeatersAndLinksOpenForTheProjectAndWriteBack) {
  client::TTXData& tx = modulos_->TXData();
  tx.AbrirRepetidoras(kProyecto);
  tx.AbrirEnlaces(kProyecto);
  EXPECT_EQ(tx.Repetidoras.RecordCount(),
            std::stoi(Valor("select count(*) from Repetidoras where idProyecto=900")));
  EXPECT_EQ(tx.Enlaces.RecordCount(),
            std::stoi(Valor("select count(*) from Enlaces where idProyecto=900")));
  tx.Enlaces.SetIndexName("idNodoOrigen");
  EXPECT_TRUE(tx.Enlaces.FindKey({std::string("CAP02")}));
  EXPECT_EQ(tx.Enlaces.FieldByName("idEnlace").AsInteger(), 1);
  tx.Enlaces.SetIndexName("idProyecto;idEnlace");

  tx.Repetidoras.Append();
  tx.Repetidoras.FieldByName("idProyecto").SetAsInteger(kProyecto);
  tx.Repetidoras.FieldByName("idRepetidora").SetAsString("76009");
  tx.Repetidoras.FieldByName("idOperador").SetAsInteger(kOperador);
  tx.Repetidoras.FieldByName("idRed").SetAsInteger(kRed);
  tx.Repetidoras.FieldByName("TipoRepetidora").SetAsString("PASIVA");
  tx.Repetidoras.Post();
  tx.Repetidoras.ApplyUpdates();
  tx.CerrarRepetidoras();
  tx.CerrarEnlaces();
  EXPECT_FALSE(tx.Repetidoras.Active());
  EXPECT_EQ(Valor("select TipoRepetidora from Repetidoras where idRepetidora='76009'"), "PASIVA");
}

TEST_F(TransmisionDataTest, Process4GivesRingsSignallingAndLedgerRowsAndARerunTheSame) {
  Procesos2y3();
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  // The capital (two exchanges) is the only locality with more than one; its interconnection
  // node is left out, the local exchange rings to the tandem.
  EXPECT_EQ(Valor("select count(*) from infoTX where idProyecto=900"), "1");
  EXPECT_EQ(Valor("select idCentral from infoTX where idProyecto=900"), "CAP02");
  EXPECT_EQ(Valor("select count(*) from InfoAnillos where idProyecto=900"), "1");
  EXPECT_EQ(Valor("select TipoAnillo from InfoAnillos where idProyecto=900"), "LS");
  EXPECT_EQ(Valor("select count(*) from InfoAnillosDet where idProyecto=900"), "2");
  EXPECT_NE(Valor("select E1Anillo from InfoAnillos where idProyecto=900"), "0");
  EXPECT_NE(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='03' "
                  "and idSubcomponente='21'"),
            "0");
  EXPECT_NE(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='03' "
                  "and idSubcomponente='24' and idLocalidad='76001'"),
            "0");
  // The local exchange's signalling link to its tandem is measured from the coordinates.
  EXPECT_EQ(Valor("select count(*) from InfoSENAL where idProyecto=900 and "
                  "IdCentralOrigen='CAP02' and IdCentralDestino='CAP01' and "
                  "LongitudLineaRecta>0"),
            "1");

  const std::string ledger = Volcado(kSqlLedger03);
  const std::string anillos = Volcado(kSqlAnillos);
  const std::string tramos = Volcado(kSqlTramos);
  const std::string senal = Volcado(kSqlSenal);
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  EXPECT_EQ(Volcado(kSqlLedger03), ledger);
  EXPECT_EQ(Volcado(kSqlAnillos), anillos);
  EXPECT_EQ(Volcado(kSqlTramos), tramos);
  EXPECT_EQ(Volcado(kSqlSenal), senal);
}

// Process 4 writes every locality and clears the project's ledger slices in one transaction:
// a row the server refuses leaves the ledger rows, the rings and the signalling of the run
// before it as they were.
TEST_F(TransmisionDataTest, Process4RefusedLeavesThePreviousRunWhole) {
  Procesos2y3();
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  const std::string ledger = Volcado(kSqlLedger03);
  const std::string anillos = Volcado(kSqlAnillos);
  ASSERT_NE(ledger, "");
  // A signalling link of another locality that the capital's new one collides with.
  Ejecutar("delete from InfoSENAL where idProyecto=900");
  Ejecutar(
      "insert into InfoSENAL (idProyecto, idOperadorOrigen, IdCentralOrigen, IdOperadorDestino, "
      "IdCentralDestino, IdLocalidad, TipoRuta) values (900, 90, 'ZZ001', 90, 'ZZ002', '76099', "
      "'T')");
  Ejecutar("create unique index Unico on InfoSENAL (idProyecto, TipoRuta)");
  EXPECT_THROW(modulos_->TXData().CalcularAnillosLocales(kProyecto), std::exception);
  Ejecutar("drop index InfoSENAL.Unico");
  EXPECT_EQ(Volcado(kSqlLedger03), ledger);
  EXPECT_EQ(Volcado(kSqlAnillos), anillos);
  EXPECT_EQ(Volcado("select IdCentralOrigen from InfoSENAL where idProyecto=900"), "ZZ001|\n");
  Ejecutar("delete from InfoSENAL where idProyecto=900");
}

TEST_F(TransmisionDataTest, Process4RefusesAMaximumRingSizeThatCannotSplit) {
  const std::string antes = Valor("select NumMaximoNodos from Parametros");
  Ejecutar("update Parametros set NumMaximoNodos=1");
  def_->qryParametros.Close();
  EXPECT_THROW(modulos_->TXData().CalcularAnillosLocales(kProyecto), client::ECalculo);
  Ejecutar("update Parametros set NumMaximoNodos=" + antes);
  def_->qryParametros.Close();
}

TEST_F(TransmisionDataTest, Process5GivesPathsNodesAndLedgerRowsAndARerunTheSame) {
  // The sample's locality sites carry their locality codes: links from each locality up to the
  // capital, through the two sample repeaters for two of them.
  Procesos2y3();
  Proceso5();
  EXPECT_NE(Valor("select count(*) from infoTRAYECTOS where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select count(*) from infoTRAYECTOS where idProyecto=900 and "
                  "idLocalidadOrigen='76003'"),
            "3");  // 76003 - RP001 - 76002 - 76001
  EXPECT_NE(Valor("select count(*) from infoCAMINOS where idProyecto=900"), "0");
  EXPECT_NE(Valor("select count(*) from InfoNODOS where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select count(*) from infoENLACES where idProyecto=900 and idEnlace=-1"), "1");
  for (const char* sub : {"33", "34", "37"})
    EXPECT_NE(Valor(std::string("select count(*) from InfoELEM where idProyecto=900 and "
                                "idComponente='04' and idSubcomponente='") +
                    sub + "'"),
              "0")
        << sub;
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='04' "
                  "and idSubcomponente='37' and idReferencia<>'SINCRO'"),
            "0");
  const std::string ledger = Volcado(kSqlLedger04);
  const std::string nodos = Volcado("select * from InfoNODOS where idProyecto=900 order by idNodo");
  const std::string enlaces =
      Volcado("select * from infoENLACES where idProyecto=900 order by idNodoInicial, idNodoFinal");
  Proceso5();
  EXPECT_EQ(Volcado(kSqlLedger04), ledger);
  EXPECT_EQ(Volcado("select * from InfoNODOS where idProyecto=900 order by idNodo"), nodos);
  EXPECT_EQ(Volcado("select * from infoENLACES where idProyecto=900 order by idNodoInicial, "
                    "idNodoFinal"),
            enlaces);
}

// Repeaters recorded under another operator and network: each link's node takes the link's,
// the principal locality's node (which ends no loaded link) its repeater's.
TEST_F(TransmisionDataTest, NodesTakeTheOperatorAndNetworkOfTheirLinks) {
  Procesos2y3();
  Ejecutar("update Repetidoras set idOperador=91, idRed=7 where idProyecto=900");
  client::TTXData& tx = modulos_->TXData();
  tx.CalcularTrayectos(kProyecto, kOperador, kRed);
  tx.CalcularCaminos(kProyecto, kOperador, kRed);
  tx.CalcularNodosTX(kProyecto);
  Ejecutar("update Repetidoras set idOperador=90, idRed=1 where idProyecto=900");
  const std::string troncal = modulos_->CXData().LocalidadTroncal;
  ASSERT_NE(
      Valor("select count(*) from InfoNODOS where idProyecto=900 and idNodo<>'" + troncal + "'"),
      "0");
  EXPECT_EQ(Valor("select count(*) from InfoNODOS where idProyecto=900 and idNodo<>'" + troncal +
                  "' and (idOperador<>90 or idRed<>1)"),
            "0");
  EXPECT_EQ(Volcado("select idOperador, idRed from InfoNODOS where idProyecto=900 and idNodo='" +
                    troncal + "'"),
            "91|7|\n");
}

TEST_F(TransmisionDataTest, ALoadedLinkWithoutItsRepeaterEndsProcess5) {
  Procesos2y3();
  Ejecutar(
      "update Repetidoras set idRepetidora='X7603' where idProyecto=900 and "
      "idRepetidora='76003'");
  client::TTXData& tx = modulos_->TXData();
  tx.CalcularTrayectos(kProyecto, kOperador, kRed);
  tx.CalcularCaminos(kProyecto, kOperador, kRed);
  try {
    tx.CalcularNodosTX(kProyecto);
    FAIL() << "a link without its repeater was accepted";
  } catch (const client::ECalculo& e) {
    EXPECT_STREQ(e.what(),
                 "No existe la repetidora para el enlace 3. Verificar datos de importación.");
  }
}

}  // namespace
