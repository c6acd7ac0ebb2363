// The outside-plant costing of process 1 against a real server on the sample installation: every
// ledger row of every locality (network types 1, 2 and 4, wall-mounted networks), a rerun that
// gives the same rows, a failing step that leaves what it had not written as it was, kits whose
// rows would come back empty from the left joins, and the totals row of each locality.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/PEData.h"

namespace {

const char* const kLocalidades[] = {"76001", "76002", "76003", "76004", "76005", "76006"};

class CosteoPEDataTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  // Processes 0 and 1 of a locality.
  void Costear(const std::string& l) {
    modulos_->PEData().PrepararRedes(kProyecto, l);
    modulos_->PEData().PrepararInfoPE(kProyecto, l);
    modulos_->PEData().CalcularPorcRedAerea(kProyecto, l);
    modulos_->PEData().CostearPrimariaDirecta(kProyecto, l);
    modulos_->PEData().CostearRedSecundaria(kProyecto, l);
    modulos_->PEData().CostearRedAerea(kProyecto, l);
    modulos_->PEData().CostearCajasStrips(kProyecto, l);
    modulos_->PEData().CostearAcometidas(kProyecto, l);
    modulos_->PEData().CostearInstalacionesExt(kProyecto, l);
    modulos_->PEData().CostearInalambrica(kProyecto, l);
  }

  // The outside-plant ledger of the project (or of one locality), in a fixed order.
  std::string Ledger(const std::string& localidad = {}) {
    return Volcado(
        "select idLocalidad, idSubcomponente, idOrigen, idReferencia, idItem, Capacidad, "
        "Cantidad, CostoUnit, CostoTotal, idOperador, idRed from InfoELEM where idProyecto=900 "
        "and idComponente='01'" +
        (localidad.empty() ? std::string() : " and idLocalidad='" + localidad + "'") +
        " order by idLocalidad, idSubcomponente, idOrigen, idReferencia, idItem, Cantidad");
  }
  std::string Fila(const std::string& where, const std::string& columnas) {
    return Volcado("select " + columnas +
                   " from InfoELEM where idProyecto=900 and idComponente='01' and " + where);
  }
  std::string PE(const std::string& central, const std::string& columna) {
    return Valor("select " + columna + " from InfoPE where idProyecto=900 and idCentral='" +
                 central + "'");
  }
};

TEST_F(CosteoPEDataTest, EveryLedgerRowOfEveryLocalityAndARerunIsIdentical) {
  for (const char* l : kLocalidades) Costear(l);
  const std::string ledger = Ledger();
  const std::string detalle =
      Volcado("select * from InfoPE where idProyecto=900 order by IdCentral") +
      Volcado(
          "select * from InfoAEREA where idProyecto=900 order by idCentral, "
          "idCalibreReferencia, TipoRed, idRedAerea, idItem") +
      Volcado(
          "select * from InfoCAJAS where IdProyecto=900 order by IdCentral, tipoRed, "
          "TipoElementoDest, capacidad") +
      Volcado("select * from InfoACO where IdProyecto=900 order by IdCentral, idItem") +
      Volcado(
          "select * from InfoABO where IdProyecto=900 order by IdCentral, TipoRed, "
          "idInstalacion, idItem");
  EXPECT_EQ(modulos_->PEData().LocalidadActual(), "76006");
  EXPECT_EQ(modulos_->PEData().OrigenActual(), "INA");
  for (const char* l : kLocalidades) Costear(l);
  EXPECT_EQ(Ledger(), ledger);
  EXPECT_EQ(Volcado("select * from InfoPE where idProyecto=900 order by IdCentral") +
                Volcado("select * from InfoAEREA where idProyecto=900 order by idCentral, "
                        "idCalibreReferencia, TipoRed, idRedAerea, idItem") +
                Volcado("select * from InfoCAJAS where IdProyecto=900 order by IdCentral, "
                        "tipoRed, TipoElementoDest, capacidad") +
                Volcado("select * from InfoACO where IdProyecto=900 order by IdCentral, idItem") +
                Volcado("select * from InfoABO where IdProyecto=900 order by IdCentral, "
                        "TipoRed, idInstalacion, idItem"),
            detalle);

  // The rows of each locality by subcomponent and origin.
  EXPECT_EQ(Volcado("select idLocalidad, idSubcomponente, idOrigen, count(*) from InfoELEM "
                    "where idProyecto=900 and idComponente='01' group by idLocalidad, "
                    "idSubcomponente, idOrigen order by idLocalidad, idSubcomponente, idOrigen"),
            "76001|01|PDI|10|\n76001|02|ACO|2|\n76001|02|CAJST|2|\n76001|02|EXT|2|\n"
            "76001|02|PDI|12|\n76001|02|PDII|5|\n76001|02|PDIII|8|\n76001|02|PDIV|6|\n"
            "76001|02|SEAER|4|\n76001|03|ACO|2|\n76001|03|CAJST|2|\n76001|03|EXT|2|\n"
            "76001|03|SEAER|4|\n76001|03|SEI|16|\n76001|03|SEII|2|\n76001|03|SEIII|8|\n"
            "76001|04|INA|2|\n"
            "76002|01|PDI|5|\n76002|02|ACO|1|\n76002|02|CAJST|2|\n76002|02|EXT|1|\n"
            "76002|02|PDI|6|\n76002|02|PDII|3|\n76002|02|PDIII|4|\n76002|02|PDIV|3|\n"
            "76002|02|SEAER|2|\n76002|03|ACO|1|\n76002|03|CAJST|1|\n76002|03|EXT|1|\n"
            "76002|03|SEAER|2|\n76002|03|SEI|8|\n76002|03|SEII|1|\n76002|03|SEIII|4|\n"
            "76002|04|INA|1|\n"
            "76003|01|PDI|5|\n76003|02|ACO|2|\n76003|02|CAJST|2|\n76003|02|EXT|2|\n"
            "76003|02|PDI|6|\n76003|02|PDII|3|\n76003|02|PDIII|4|\n76003|02|PDIV|3|\n"
            "76003|02|SEAER|4|\n76003|03|ACO|1|\n76003|03|CAJST|1|\n76003|03|EXT|1|\n"
            "76003|03|SEAER|2|\n76003|03|SEI|8|\n76003|03|SEII|1|\n76003|03|SEIII|4|\n"
            "76004|01|PDI|5|\n76004|02|ACO|2|\n76004|02|CAJST|4|\n76004|02|EXT|2|\n"
            "76004|02|PDI|6|\n76004|02|PDII|1|\n76004|02|PDIV|3|\n76004|02|SEAER|2|\n"
            "76005|01|PDI|5|\n76005|02|ACO|1|\n76005|02|CAJST|1|\n76005|02|EXT|1|\n"
            "76005|02|PDI|6|\n76005|02|PDII|1|\n76005|02|PDIV|3|\n76005|02|SEAER|2|\n");

  // Type 1 (CAP01, 24 000 lines): 16 ducts for M0 = 15, 44.7688 a pair-metre over 57 236 181
  // pair-metres, 11 924.2 m, 100 chambers of 16 ducts.
  EXPECT_EQ(PE("CAP01", "NumMedioDuctosPrim"), "16");
  EXPECT_EQ(PE("CAP01", "CostoCan_RP_RD"), "5124790279.9056");
  EXPECT_EQ(Fila("idReferencia='CAP01' and idItem='CAMARA-C4'", "Capacidad, Cantidad, CostoTotal"),
            "16|100|912000000|\n");
  EXPECT_EQ(Fila("idReferencia='CAP01' and idItem='DUCTO-4-PULG' and idSubcomponente='02'",
                 "CostoUnit, CostoTotal"),
            "10687.5|127440076.59|\n");  // 171 000 / 16; 11 924.218 x 10 687.5 rounded to 2
  // The cable priced by the item code built on the server, its text as stored.
  EXPECT_EQ(Fila("idReferencia='CAP01' and idItem='CABLE-PROM-PD-1-5'", "Cantidad, CostoTotal"),
            "24336000|3115008000|\n");
  // Type 2 (NOR01, 3 000 lines): M0 = Ceil((4 + 6) / 2) = 5, offered 6.
  EXPECT_EQ(PE("NOR01", "NumMedioDuctosPrim"), "6");
  EXPECT_EQ(Fila("idReferencia='NOR01' and idOrigen='CAJST' and idSubcomponente='02'",
                 "idItem, Capacidad, CostoTotal"),
            "STRIP|50|257000|\nCAJA-EN-POSTE|20|5472000|\n");
  // Type 4 (RSU01, 400 lines over an optimal 300) with a wall-mounted network: quantities x 4/3,
  // 70 % of the aerial network and of the boxes on poles, the rest on walls.
  EXPECT_EQ(PE("RSU01", "CostoCan_RP_RD"), "7245706.6667");
  EXPECT_EQ(Fila("idReferencia='RSU01' and idItem='CAMARA-C2'", "CostoTotal"), "6840000|\n");
  EXPECT_EQ(Fila("idReferencia='RSU01' and idOrigen='CAJST' order by idItem, Cantidad",
                 "idItem, Cantidad"),
            "CAJA-EN-POSTE|27|\nCAJA-MURAL|2|\nCAJA-MURAL|12|\nCAJA-PROT-EN-POSTE|5|\n");
  EXPECT_EQ(PE("RSU01", "CantAbonadosMuroDir"), "98");  // Ceil(320 x 140 / 460)
  // A drop for two pairs of the 140 on walls, one for each of the 320 on poles.
  EXPECT_EQ(Fila("idReferencia='RSU01' and idOrigen='ACO' order by Cantidad", "Cantidad"),
            "70|\n320|\n");
  EXPECT_EQ(Fila("idReferencia='RSU01' and idOrigen='EXT' order by idItem", "idItem, Cantidad"),
            "KIT-INST-MURO|98|\nKIT-INST-POSTE|222|\n");
  // A wall-mounted type-2 network (NOR02): 30 % of its direct aerial network on walls.
  EXPECT_EQ(Fila("idReferencia='NOR02' and idItem='HERRAJE-MURO'", "idSubcomponente, Cantidad"),
            "02|1279.94|\n");
  // Wireless access at four decimals, per exchange with wireless subscribers.
  EXPECT_EQ(Fila("idSubcomponente='04' order by idReferencia", "idReferencia, CostoTotal"),
            "CAP01|998000000|\nCAP02|99800000|\nNOR01|49900000|\n");
  EXPECT_EQ(PE("CAP01", "CostoInalambrica"), "998000000");
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idLocalidad='76006'"),
            "0");
}

TEST_F(CosteoPEDataTest, AFailedStepLeavesWhatItHadNotWrittenAsItWas) {
  Costear("76002");
  const std::string antes = Ledger("76002");
  const std::string pe = Volcado("select * from InfoPE where idProyecto=900 and idCentral='NOR01'");

  // A kit without pair-metres: the aerial network cannot be sized.
  Ejecutar("update RedAerea set ParesMetro=0 where idRedAerea='AP2'");
  try {
    modulos_->PEData().CostearRedAerea(kProyecto, "76002");
    ADD_FAILURE();
  } catch (const client::ECalculo& e) {
    EXPECT_STREQ(e.what(),
                 "División por cero: los pares-metro de la red aérea AP2 de la central NOR01.");
  }
  Ejecutar("update RedAerea set ParesMetro=1000 where idRedAerea='AP2'");
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());

  // A network type without an Espec row, met after the primary and direct rows were computed:
  // the slices it replaces keep their rows.
  Ejecutar("update InfoPE set TipoRedPE=3 where idProyecto=900 and idCentral='NOR01'");
  try {
    modulos_->PEData().CostearPrimariaDirecta(kProyecto, "76002");
    ADD_FAILURE();
  } catch (const client::ECalculo& e) {
    EXPECT_STREQ(e.what(), "No hay especificaciones de Planta Externa para el tipo de Red: 3");
  }
  Ejecutar("update InfoPE set TipoRedPE=2 where idProyecto=900 and idCentral='NOR01'");
  EXPECT_EQ(Ledger("76002"), antes);
  EXPECT_EQ(Volcado("select * from InfoPE where idProyecto=900 and idCentral='NOR01'"), pe);
}

TEST_F(CosteoPEDataTest, ARefusedLedgerRowWritesNeitherTheLedgerNorInfoPE) {
  Ejecutar("delete from InfoELEM where idProyecto=900");
  Costear("76002");
  // The wireless row of NOR01 clashes, on a unique index made for the test, with a row of
  // another locality that takes its place.
  Ejecutar(
      "create unique index Unico on InfoELEM (idProyecto, idOrigen, idReferencia, idItem, "
      "Cantidad)");
  Ejecutar("delete from InfoELEM where idProyecto=900 and idSubcomponente='04'");
  Ejecutar(
      "insert into InfoELEM (idProyecto, idLocalidad, idComponente, idSubcomponente, "
      "idOrigen, idReferencia, idItem, Cantidad) values (900, '76009', '01', '04', 'INA', "
      "'NOR01', 'INALAMBRICA-WLL', 50)");
  const std::string antes = Ledger("76002");
  EXPECT_ANY_THROW(modulos_->PEData().CostearInalambrica(kProyecto, "76002"));
  Ejecutar("drop index InfoELEM.Unico");
  Ejecutar("delete from InfoELEM where idProyecto=900 and idLocalidad='76009'");
  EXPECT_EQ(Ledger("76002"), antes);
  EXPECT_EQ(PE("NOR01", "CostoInalambrica"), "49900000");  // not twice that, a second addition
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());
}

TEST_F(CosteoPEDataTest, KitsWithoutItemsGiveNoDetailRowsAndNoFailure) {
  Costear("76004");
  // A type without an Espec row: the installation kits of both mountings come back empty from
  // the left joins; such rows are not stored, so the two of them do not clash.
  Ejecutar("update InfoPE set TipoRedPE=3 where idProyecto=900 and idCentral='RSU01'");
  modulos_->PEData().CostearInstalacionesExt(kProyecto, "76004");
  modulos_->PEData().CostearAcometidas(kProyecto, "76004");
  Ejecutar("update InfoPE set TipoRedPE=4 where idProyecto=900 and idCentral='RSU01'");
  EXPECT_EQ(Valor("select count(*) from InfoABO where IdProyecto=900 and idLocalidad='76004'"),
            "0");
  EXPECT_EQ(Valor("select count(*) from InfoACO where IdProyecto=900 and idLocalidad='76004'"),
            "0");
  // A cable whose kit has no items for its gauge gives no aerial rows.
  Ejecutar("update InfoDIR_A set idRedAereaPostes='XX' where idProyecto=900 and idCentral='RSU01'");
  modulos_->PEData().CostearRedAerea(kProyecto, "76004");
  EXPECT_EQ(Valor("select count(*) from InfoAEREA where idProyecto=900 and idLocalidad='76004'"),
            "0");
}

// A drop kit defined under two network types: an exchange takes the kit's rows of its own type
// alone. RSU01 is of type 4, whose drop kit is AC4; the rows put under types 1 and 2 (one of
// them the same item with another quantity) change nothing.
TEST_F(CosteoPEDataTest, DropsTakeTheKitRowsOfTheExchangesNetworkType) {
  const auto acometidas = [this] {
    return Volcado(
               "select idItem, escala, TipoRedPE, cantidad from InfoACO where IdProyecto=900 and "
               "IdCentral='RSU01' order by idItem, escala") +
           Fila(
               "idOrigen='ACO' and idReferencia='RSU01' order by idSubcomponente, idItem, Cantidad",
               "idSubcomponente, idItem, Cantidad, CostoUnit, CostoTotal") +
           PE("RSU01", "CostoAcometidasMuralesDir") + "|" + PE("RSU01", "CostoAcometidasPostesDir");
  };
  Costear("76004");
  const std::string propias = acometidas();
  ASSERT_NE(Valor("select count(*) from InfoACO where IdProyecto=900 and IdCentral='RSU01'"), "0");
  Ejecutar(
      "insert into RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) values "
      "('AC4', 2, 0.5, 1.0, 'ACOMETIDA-PAR', 5)");
  Ejecutar(
      "insert into RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) values "
      "('AC4', 1, 0.5, 1.0, 'KIT-INST-MURO', 2)");
  EXPECT_NO_THROW(Costear("76004"));
  Ejecutar("delete from RedAereaDet where idRedAerea='AC4' and TipoRedPE<>4");
  EXPECT_EQ(acometidas(), propias);
}

TEST_F(CosteoPEDataTest, TheTotalsRowOfEachLocalityCountsItsOwnExchanges) {
  for (const char* l : {"76001", "76002"}) Costear(l);
  Ejecutar(
      "delete from InfoPE where idProyecto=900 and idLocalidad<>'76001' and "
      "idLocalidad<>'76002'");
  def_->RegenerarInfoRED(kProyecto);
  for (const char* l : {"76001", "76002", "76006"})
    modulos_->PEData().TotalizarInfoRED(kProyecto, l);
  const std::string columnas =
      "idLocalidad, CantLineas, CantLineasAlambrica, CantAbonadosEnServicio, "
      "CantAbonadosInalambrica, CantAbonadosCajas, CantAbonadosPosteDir, CantAbonadosPosteSec, "
      "CapacidadPrim, ParesMetroSec, CantBloques, InversionTotalPE";
  // 76001: CAP01, CAP02 and the interconnection exchange IX001, which has no InfoPE row.
  EXPECT_EQ(Volcado("select " + columnas +
                    " from InfoRED where IdProyecto=900 order by "
                    "idLocalidad"),
            "76001|30000|27800|25000|1100|25000|2299|22701|28800|12703200|0|0|\n"
            "76002|3000|2900|2500|50|2460|253|2207|3600|1974600|0|0|\n");
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());
}

}  // namespace
