// The transmission module against a real server on the sample installation: the project's
// repeaters and links as the imports write them, process 4 (rings, signalling and their ledger
// rows of component "03") and process 5 (paths, routes, nodes and the ledger rows of component
// "04"), each rerun leaving the same rows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"

namespace {

// Fixture for the tests of processes 4 and 5. SetUp loads the modules, and the two helpers then
// run the steps those processes build on. A test of results calls Procesos2y3 first, then
// CalcularAnillosLocales for process 4 or Proceso5 for process 5. The SQL texts below write
// project 900, operator 90 and network 1 as literals, so they must stay in step with kProyecto,
// kOperador and kRed.
class TransmisionDataTest : public test::ModelServerTest {
 protected:
  // A derived fixture that adds exchanges must do so before CargarModulos, so it cannot call this
  // SetUp first and insert afterwards.
  void SetUp() override {
    test::ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  // Brings the project to the state the transmission module starts from: exchange relations,
  // traffic matrix, routing and traffic, then the exchanges dimensioned locality by locality. The
  // steps stay in this order, since each works on what those before it left in the project.
  void Procesos2y3() {
    modulos_->CXData().GenerarRelacCentrales(kProyecto);
    modulos_->TRData().GenerarMatrizTrafico(kProyecto);
    modulos_->TRData().GenerarEnrutamiento(kProyecto);
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
    client::TCXData& cx = modulos_->CXData();
    // The remote units stay open across the whole loop and the accumulation after it, and are
    // closed only once AcumularE1RSU has run.
    cx.AbrirUnidadesRemotas();
    // The codes are collected before any locality is dimensioned, and in key order, so that every
    // run goes through the localities in the same sequence.
    std::vector<std::string> localidades;
    for (const std::string& l :
         Filas("select idLocalidad from RedesDet where idOperador=90 and idRed=1 order by "
               "idLocalidad"))
      localidades.push_back(l);
    // Preparation and dimensioning go in pairs: a locality is dimensioned right after its own
    // PrepararInfoCX, before the next one is prepared.
    for (const std::string& l : localidades) {
      cx.PrepararInfoCX(kProyecto, l);
      cx.DimensionarCentrales(kProyecto, l);
    }
    // Takes the project and no locality, so it runs once, when the last locality has been
    // dimensioned.
    cx.AcumularE1RSU(kProyecto);
    cx.CerrarUnidadesRemotas();
  }

  // Runs process 5 whole. The old costs go first, so a second call does not add its ledger rows to
  // those of the first; then paths, routes, nodes, costs and the synchronism network follow, each
  // after the results it needs. The rerun test calls this twice and expects the same rows.
  void Proceso5() {
    client::TTXData& tx = modulos_->TXData();
    tx.BorrarCostosTX(kProyecto);
    tx.CalcularTrayectos(kProyecto, kOperador, kRed);
    tx.CalcularCaminos(kProyecto, kOperador, kRed);
    tx.CalcularNodosTX(kProyecto);
    tx.CostearTX(kProyecto);
    tx.CalcularRedSincronismo(kProyecto);
  }

  // The repair sits here and not at the end of the test that needs it, because a failed assertion
  // leaves a test early while TearDown still runs. After the other tests no repeater is called
  // X7603 and the update touches no row. It must come before the base TearDown, while the fixture
  // can still reach the server.
  void TearDown() override {
    // The site a test took away comes back.
    Ejecutar("update Repetidoras set idRepetidora='76003' where idRepetidora='X7603'");
    test::ModelServerTest::TearDown();
  }
};

// The dumps are compared as whole texts, so the rows need an order of their own and not the one
// the server happens to return. Cantidad closes the key because several rows can share locality,
// subcomponent, reference and item, as the segments of one ring do.
constexpr const char* kSqlLedger03 =
    "select idLocalidad, idSubcomponente, idReferencia, idItem, Cantidad, CostoUnit, "
    "FactorUtilizacion, CostoTotal from InfoELEM where idProyecto=900 and idComponente='03' "
    "order by idLocalidad, idSubcomponente, idReferencia, idItem, Cantidad";
// Rows of this component are read by origin and end nodes instead of by locality; capacity is
// included, so a link that changes size shows even if its cost does not.
constexpr const char* kSqlLedger04 =
    "select idSubcomponente, idOrigen, idReferencia, idNodoInicial, idNodoFinal, idItem, "
    "Capacidad, Cantidad, CostoUnit, FactorUtilizacion, CostoTotal from InfoELEM where "
    "idProyecto=900 and idComponente='04' order by idSubcomponente, idReferencia, idOrigen, "
    "idItem, Cantidad";
// Every column is taken, here and in the two queries below, so a column added to these tables
// joins the rerun comparison at once; one that changes from run to run, such as a time of writing,
// would make it fail.
constexpr const char* kSqlAnillos =
    "select * from InfoAnillos where idProyecto=900 order by idAnillo";
constexpr const char* kSqlTramos =
    "select * from InfoAnillosDet where idProyecto=900 order by idAnillo, segmento";
constexpr const char* kSqlSenal =
    "select * from InfoSENAL where idProyecto=900 order by IdCentralOrigen, IdCentralDestino";

// Covers both directions: what the module loads is measured against the server's own counts, and a
// repeater added on the client is looked for in the table.
TEST_F(TransmisionDataTest, RepeatersAndLinksOpenForTheProjectAndWriteBack) {
  client::TTXData& tx = modulos_->TXData();
  platform::ClientQuery& repetidoras = tx.AbrirRepetidoras(kProyecto);
  platform::ClientQuery& enlaces = tx.AbrirEnlaces(kProyecto);
  EXPECT_EQ(repetidoras.RecordCount(),
            std::stoi(Valor("select count(*) from Repetidoras where idProyecto=900")));
  EXPECT_EQ(enlaces.RecordCount(),
            std::stoi(Valor("select count(*) from Enlaces where idProyecto=900")));
  // FindKey searches by the fields of the current index, so the index has to be on the origin node
  // before looking up CAP02. A hit also moves the set to that row, which is why the next read
  // gives the number of that very link.
  enlaces.SetIndexName("idNodoOrigen");
  EXPECT_TRUE(enlaces.FindKey({std::string("CAP02")}));
  EXPECT_EQ(enlaces.FieldByName("idEnlace").AsInteger(), 1);
  enlaces.SetIndexName("idProyecto;idEnlace");

  // The new row is posted to the set and then applied. The last check reads the table with a query
  // of its own after the set is closed, so it passes only if the row reached the server.
  repetidoras.Append();
  repetidoras.FieldByName("idProyecto").SetAsInteger(kProyecto);
  repetidoras.FieldByName("idRepetidora").SetAsString("76009");
  repetidoras.FieldByName("idOperador").SetAsInteger(kOperador);
  repetidoras.FieldByName("idRed").SetAsInteger(kRed);
  repetidoras.FieldByName("TipoRepetidora").SetAsString("PASIVA");
  repetidoras.Post();
  repetidoras.ApplyUpdates();
  tx.CerrarRepetidoras();
  tx.CerrarEnlaces();
  // Closing ends the data and not the object: the reference obtained at the top is still valid and
  // can be asked for its state.
  EXPECT_FALSE(repetidoras.Active());
  EXPECT_EQ(Valor("select TipoRepetidora from Repetidoras where idRepetidora='76009'"), "PASIVA");
}

// The first run is checked for what it must contain, and its dumps then serve as the expected
// values of a second run. Only process 4 is repeated, so both runs start from the same results of
// processes 2 and 3.
TEST_F(TransmisionDataTest, Process4GivesRingsSignallingAndLedgerRowsAndARerunTheSame) {
  Procesos2y3();
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  // The capital (two exchanges) is the only locality with more than one; its interconnection
  // node is left out, the local exchange rings to the tandem.
  EXPECT_EQ(Valor("select count(*) from infoTX where idProyecto=900"), "1");
  EXPECT_EQ(Valor("select idCentral from infoTX where idProyecto=900"), "CAP02");
  EXPECT_EQ(Valor("select count(*) from InfoAnillos where idProyecto=900"), "1");
  EXPECT_EQ(Valor("select TipoAnillo from InfoAnillos where idProyecto=900"), "LS");
  // A ring closes on the superior exchange, so it has one segment more than it has nodes below it:
  // CAP01 to CAP02 and back makes two for a single node.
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

  // All four dumps are taken before the second run, which rewrites the tables they come from.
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
  // A complete good run comes first, because the test is about what survives when the next one
  // fails.
  Procesos2y3();
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  const std::string ledger = Volcado(kSqlLedger03);
  const std::string anillos = Volcado(kSqlAnillos);
  // With an empty ledger the comparison after the failure would hold without proving anything, so
  // the test stops here.
  ASSERT_NE(ledger, "");
  // A signalling link of another locality that the capital's new one collides with.
  Ejecutar("delete from InfoSENAL where idProyecto=900");
  Ejecutar(
      "insert into InfoSENAL (idProyecto, idOperadorOrigen, IdCentralOrigen, IdOperadorDestino, "
      "IdCentralDestino, IdLocalidad, TipoRuta) values (900, 90, 'ZZ001', 90, 'ZZ002', '76099', "
      "'T')");
  // The index admits one row per project and TipoRuta. The row of ZZ001 already holds 'T', so the
  // next link of that type is refused. The delete above is needed too: a unique index cannot be
  // created over rows that already repeat the pair.
  Ejecutar("create unique index Unico on InfoSENAL (idProyecto, TipoRuta)");
  // EXPECT and not ASSERT, so that the index is dropped below even when nothing is thrown.
  EXPECT_THROW(modulos_->TXData().CalcularAnillosLocales(kProyecto), std::exception);
  // Dropped before the checks, so that no later run in this installation meets it.
  Ejecutar("drop index InfoSENAL.Unico");
  EXPECT_EQ(Volcado(kSqlLedger03), ledger);
  EXPECT_EQ(Volcado(kSqlAnillos), anillos);
  // The dump ends each field with a bar and each row with a line break, so this text means exactly
  // one row: the made-up link is still there and no link of the failed run stayed behind.
  EXPECT_EQ(Volcado("select IdCentralOrigen from InfoSENAL where idProyecto=900"), "ZZ001|\n");
  Ejecutar("delete from InfoSENAL where idProyecto=900");
}

// The refusal comes as ECalculo, the module's own error, and without processes 2 and 3 having run.
TEST_F(TransmisionDataTest, Process4RefusesAMaximumRingSizeThatCannotSplit) {
  // The value is kept as text and written back as it was, so the test does not depend on what the
  // sample installation holds.
  const std::string antes = Valor("select NumMaximoNodos from Parametros");
  Ejecutar("update Parametros set NumMaximoNodos=1");
  // The parameters are held in a query that may already be open with the old value; closing it
  // makes the next use read the changed row. The same is done after the value is put back, so that
  // the 1 does not linger.
  def_->qryParametros.Close();
  EXPECT_THROW(modulos_->TXData().CalcularAnillosLocales(kProyecto), client::ECalculo);
  Ejecutar("update Parametros set NumMaximoNodos=" + antes);
  def_->qryParametros.Close();
}

TEST_F(TransmisionDataTest, Process5GivesPathsNodesAndLedgerRowsAndARerunTheSame) {
  // The sample's locality sites carry their locality codes: links from each locality up to the
  // capital, through the two sample repeaters for two of them.
  Procesos2y3();
  // The first of two runs: this one is checked for its contents, and its dumps are what the second
  // must reproduce.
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
  // Counts the exceptions, so zero means no other reference appears in subcomponent 37. The loop
  // above has already shown that there are rows to count.
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='04' "
                  "and idSubcomponente='37' and idReferencia<>'SINCRO'"),
            "0");
  const std::string ledger = Volcado(kSqlLedger04);
  const std::string nodos = Volcado("select * from InfoNODOS where idProyecto=900 order by idNodo");
  const std::string enlaces =
      Volcado("select * from infoENLACES where idProyecto=900 order by idNodoInicial, idNodoFinal");
  // The whole process is repeated, deletion of costs included, but not processes 2 and 3, so a
  // difference can only come from process 5 itself.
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
  // 91 and 7 differ from the operator and network of the links, so the values in each node tell
  // which of the two it was filled from. The change is made before the paths are calculated.
  Ejecutar("update Repetidoras set idOperador=91, idRed=7 where idProyecto=900");
  client::TTXData& tx = modulos_->TXData();
  // These are the middle steps of Proceso5: the nodes need the paths and routes, but neither costs
  // nor synchronism.
  tx.CalcularTrayectos(kProyecto, kOperador, kRed);
  tx.CalcularCaminos(kProyecto, kOperador, kRed);
  tx.CalcularNodosTX(kProyecto);
  // The nodes are already written, so putting the repeaters back does not alter them. It is done
  // before the checks because the ASSERT below can end the test early.
  Ejecutar("update Repetidoras set idOperador=90, idRed=1 where idProyecto=900");
  const std::string troncal = modulos_->CXData().LocalidadTroncal;
  // Without nodes besides the principal locality's, the count of wrong ones below would be zero
  // for lack of rows.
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
  // The repeater is renamed and not deleted, so its other columns survive and TearDown can undo
  // the change with one update.
  Ejecutar(
      "update Repetidoras set idRepetidora='X7603' where idProyecto=900 and "
      "idRepetidora='76003'");
  client::TTXData& tx = modulos_->TXData();
  tx.CalcularTrayectos(kProyecto, kOperador, kRed);
  tx.CalcularCaminos(kProyecto, kOperador, kRed);
  // The paths and routes stay outside the try: they must get through without the repeater, and
  // only the nodes step may refuse. An exception of another type is not caught here and fails the
  // test.
  try {
    tx.CalcularNodosTX(kProyecto);
    FAIL() << "a link without its repeater was accepted";
  } catch (const client::ECalculo& e) {
    // The text is compared byte by byte, link number and accent included, so this file and the
    // module must use the same encoding for it.
    EXPECT_STREQ(e.what(),
                 "No existe la repetidora para el enlace 3. Verificar datos de importación.");
  }
}

}  // namespace

// Three localities with several exchanges each, every one with a ring: the capital gains a local
// exchange under its tandem; Puerto Norte two local exchanges under its tandem-local exchange and
// two remote units under one of them; San Marcos three remote units under its local exchange,
// whose own superior is in Puerto Norte, and a local exchange under that same foreign superior.
// The localities with a single exchange (La Esperanza, Alto Mirador) get nothing. Process 4 reads
// the project's links, exchanges, tandems and signalling E1 once and hands each locality its own;
// the rows below are what reading each locality's inputs on their own gives on this network, so
// a row that lands in the wrong locality, or a node lost or borrowed from another locality, shows
// here.
class AnillosPorLocalidadTest : public TransmisionDataTest {
 protected:
  // Calls ModelServerTest's SetUp directly and skips that of TransmisionDataTest, which would load
  // the modules too soon. TearDown is still the inherited one.
  void SetUp() override {
    // The exchanges go in before the modules load the network; the suite's installation is its
    // own, so nothing is taken out afterwards.
    test::ModelServerTest::SetUp();
    // Makes an SQL literal by doubling each single quote. The coordinates need it, as they mark
    // minutes with one: 3°29'40" becomes '3°29''40"'.
    auto texto = [](const std::string& s) {
      std::string r = "'";
      for (char ch : s) r += ch == '\'' ? std::string("''") : std::string(1, ch);
      return r + "'";
    };
    struct Central {
      const char *id, *localidad, *clase, *superior, *latitud, *longitud;
      int lineas, numLinea;
    };
    // NOR03 stands before NOR05 and NOR06, which name it as their superior; the remaining
    // superiors are not in this list and must come from the sample installation. Each exchange has
    // its own numLinea, from 9 to 17.
    for (const Central& c : std::initializer_list<Central>{
             {"CAP03", "76001", "LS", "CAP01", "3°29'40\"", "76°29'10\"", 4000, 9},
             {"NOR03", "76002", "LS", "NOR01", "3°54'10\"", "77°02'05\"", 1200, 10},
             {"NOR04", "76002", "LS", "NOR01", "3°50'30\"", "77°06'45\"", 900, 11},
             {"NOR05", "76002", "RSU", "NOR03", "3°55'50\"", "77°00'30\"", 300, 12},
             {"NOR06", "76002", "RSU", "NOR03", "3°56'20\"", "77°03'15\"", 250, 13},
             {"MAR01", "76003", "RSU", "NOR02", "4°06'30\"", "76°57'10\"", 350, 14},
             {"MAR02", "76003", "RSU", "NOR02", "4°03'55\"", "76°59'50\"", 280, 15},
             {"MAR03", "76003", "RSU", "NOR02", "4°07'05\"", "77°00'20\"", 200, 16},
             {"MAR04", "76003", "LS", "NOR01", "4°04'10\"", "76°56'30\"", 700, 17},
         }) {
      const std::string lineas = std::to_string(c.lineas);
      // Four fifths of the lines, in integers: 4000 gives 3200 and 250 gives 200. The product goes
      // first, since 4 / 5 on its own would be 0.
      const std::string abonados = std::to_string(c.lineas * 4 / 5);
      // The exchange's code also serves as its description, and all its lines and subscribers are
      // entered as wired, with zeros for the wireless ones.
      Ejecutar(
          "insert into Centrales (IdOperador, idRed, IdCentral, IdLocalidad, Descripcion, "
          "IdProveedor, ClaseCentral, idCentralSuperior, EsNodoIX, Latitud, Longitud, "
          "CantLineasEnEquipo, CantLineasAlambrica, CantLineasInalambrica, "
          "CantAbonadosEnServicio, CantAbonadosAlambrica, CantAbonadosInalambrica, "
          "TipoProcesamiento, TipoRedPE, NumLinea) values (90, 1, " +
          texto(c.id) + ", " + texto(c.localidad) + ", " + texto(c.id) + ", 1, " + texto(c.clase) +
          ", " + texto(c.superior) + ", 0, " + texto(c.latitud) + ", " + texto(c.longitud) + ", " +
          lineas + ", " + lineas + ", 0, " + abonados + ", " + abonados + ", 0, '0', 2, " +
          std::to_string(c.numLinea) + ")");
    }
    modulos_->CargarModulos();
  }
};

// An exchange enters infoTX, and so a ring, only when its superior is in its own locality. NOR01,
// NOR02 and MAR04 hang from exchanges elsewhere, so they appear as origins in InfoSENAL but not in
// infoTX, although NOR01 and NOR02 still head rings of their own.
TEST_F(AnillosPorLocalidadTest, Process4GivesEachLocalityItsOwnRowsAsAReadPerLocalityDid) {
  Procesos2y3();
  modulos_->TXData().CalcularAnillosLocales(kProyecto);
  // The figures can be checked against each other. Ring 4 has 3 nodes and so 4 segments. Routed
  // length is 1.4 times the straight line: 5.0746 gives 7.1045. A segment's cost per E1 is that
  // length times the cost per kilometre, which falls as the ring's E1 grow: 17926500 with 2,
  // 8963250 with 4. In the ledger, equipment has a row per segment, each with the ring's E1: 3
  // rows of 9 make 27 in ring 1. Its CABLE-FO-24 is twice the routed 30.8189, while the RSU rings
  // carry theirs once.
  const struct {
    const char* tabla;
    const char* sql;
    std::vector<std::string> filas;
  } casos[] = {
      {"infoTX",
       "select idLocalidad, idCentral, idCentralSuperior, Ordenamiento, Nivel, NivelSup, "
       "idCentralEquiv, idCentralSuperiorEquiv, LongitudLineaRecta from infoTX where "
       "idProyecto=900 order by idLocalidad, idCentralSuperior, idCentral",
       {
           "76001|CAP02|CAP01|0|2|0|CAP02|CAP01|0",
           "76001|CAP03|CAP01|0|2|0|CAP03|CAP01|0",
           "76002|NOR03|NOR01|0|2|1|NOR03|NOR01|0",
           "76002|NOR04|NOR01|0|2|1|NOR04|NOR01|0",
           "76002|NOR05|NOR03|0|3|2|NOR05|NOR03|0",
           "76002|NOR06|NOR03|0|3|2|NOR06|NOR03|0",
           "76003|MAR01|NOR02|0|3|2|MAR01|NOR02|0",
           "76003|MAR02|NOR02|0|3|2|MAR02|NOR02|0",
           "76003|MAR03|NOR02|0|3|2|MAR03|NOR02|0",
       }},
      {"InfoAnillos",
       "select idLocalidad, idAnillo, TipoAnillo, idCentralSuperior, NumNodos, E1Anillo, "
       "E1ixAnillo, MinutosAnillo, MinutosIxAnillo, idEquipo, CantEquipos, CapacidadMaxE1 from "
       "InfoAnillos where idProyecto=900 order by idAnillo",
       {
           "76001|1|LS|CAP01|2|9|1.8|0|0|SDH-STM1-1|1|16",
           "76002|2|RSU|NOR03|2|2|0|0|0|SDH-STM1-1|1|16",
           "76002|3|LS|NOR01|2|4|0|0|0|SDH-STM1-1|1|16",
           "76003|4|RSU|NOR02|3|2|0|0|0|SDH-STM1-1|1|16",
       }},
      {"InfoAnillosDet",
       "select idLocalidad, idAnillo, segmento, idCentralOrigen, idCentralDestino, "
       "LongitudLineaRecta, LongitudEnrutamiento, CostoPorE1PorKm, CostoPorE1Segmento from "
       "InfoAnillosDet where idProyecto=900 order by idAnillo, segmento",
       {
           "76001|1|1|CAP01|CAP02|5.07461235358953|7.10445729502534|3983666.6667|28301789.7112",
           "76001|1|2|CAP02|CAP03|10.9880240821171|15.3832337149639|3983666.6667|61281675.3764",
           "76001|1|3|CAP03|CAP01|5.95088351298171|8.33123691817439|3983666.6667|33188870.8033",
           "76002|2|1|NOR03|NOR05|4.22520481180228|5.91528673652319|17926500|106040387.6823",
           "76002|2|2|NOR05|NOR06|5.13122212966882|7.18371098153634|17926500|128778794.9105",
           "76002|2|3|NOR06|NOR03|4.52549919133231|6.33569886786524|17926500|113576905.7548",
           "76002|3|1|NOR01|NOR03|4.88419776396669|6.83787686955337|8963250|61289599.851",
           "76002|3|2|NOR03|NOR04|10.9046823779441|15.2665553291218|8963250|136837952.0538",
           "76002|3|3|NOR04|NOR01|6.06818074319029|8.49545304046641|8963250|76146869.465",
           "76003|4|1|NOR02|MAR01|3.64696737148675|5.10575432008145|17926500|91528304.8189",
           "76003|4|2|MAR01|MAR03|5.90994274066941|8.27391983693718|17926500|148322423.9569",
           "76003|4|3|MAR03|MAR02|5.89848584175235|8.25788017845329|17926500|148034889.019",
           "76003|4|4|MAR02|NOR02|3.18759959695955|4.46263943574337|17926500|79999505.8449",
       }},
      {"InfoSENAL",
       "select IdLocalidad, IdCentralOrigen, IdCentralDestino, ClaseCentralOrigen, "
       "ClaseCentralDestino, LongitudLineaRecta, LongitudEnrutamiento, E1Senalizacion, idRuta "
       "from InfoSENAL where idProyecto=900 order by IdLocalidad, IdCentralOrigen, "
       "IdCentralDestino",
       {
           "76001|CAP02|CAP01|LS|TS|5.07461235358953|7.10445729502534|1|0",
           "76001|CAP03|CAP01|LS|TS|5.95088351298171|8.33123691817439|1|0",
           "76002|NOR01|CAP01|TLS|TS|77.4032090438885|108.364492661444|1|0",
           "76002|NOR03|NOR01|LS|TLS|4.88419776396669|6.83787686955337|1|0",
           "76002|NOR04|NOR01|LS|TLS|6.06818074319029|8.49545304046641|1|0",
           "76003|MAR04|NOR01|LS|TLS|25.4563563273711|35.6388988583195|1|0",
           "76003|NOR02|NOR01|LS|TLS|25.1588397600294|35.2223756640412|1|0",
       }},
      {"InfoELEM",
       "select idLocalidad, idSubcomponente, idReferencia, idItem, count(*), sum(Cantidad), "
       "sum(CostoTotal) from InfoELEM where idProyecto=900 and idComponente='03' group by "
       "idLocalidad, idSubcomponente, idReferencia, idItem order by idLocalidad, "
       "idSubcomponente, idReferencia, idItem",
       {
           "76001|21|1|SDH-STM1-1|3|27|158031720.0009",
           "76001|23|1|DUCTO-TX|3|18.49134|379442296.8",
           "76001|23|1|INST-DUCTO-TX|3|30.8189|702670920",
           "76001|23|1|INST-POSTE-TX|3|30.8189|131904892",
           "76001|23|1|POSTE-TX|3|246.5512|105474603.36",
           "76001|24|1|CABLE-FO-24|3|61.6378558563273|768932251.8078",
           "76001|24|1|INST-CABLE-FO|3|61.6378558563273|439477912.2557",
           "76001|25|0|CABLE-FO-12|2|30.8713884263995|307942099.5534",
           "76001|25|0|INST-CABLE-FO|2|30.8713884263995|220112999.4803",
           "76001|26|0|DUCTO-TX|2|9.26142|190044338.4",
           "76001|26|0|INST-DUCTO-TX|2|15.4357|351933960",
           "76001|26|0|INST-POSTE-TX|2|15.4357|66064796",
           "76001|26|0|POSTE-TX|2|123.4856|52827139.68",
           "76002|21|2|SDH-STM1-1|3|6|158031720",
           "76002|21|3|SDH-STM1-1|3|12|158031720",
           "76002|23|2|DUCTO-TX|3|11.66082|239280026.4",
           "76002|23|2|INST-DUCTO-TX|3|19.4347|443111160",
           "76002|23|2|INST-POSTE-TX|3|19.4347|83180516",
           "76002|23|2|POSTE-TX|3|155.4776|66513317.28",
           "76002|23|3|DUCTO-TX|3|18.36|376747200",
           "76002|23|3|INST-DUCTO-TX|3|30.6|697680000",
           "76002|23|3|INST-POSTE-TX|3|30.6|130968000",
           "76002|23|3|POSTE-TX|3|244.8|104725440",
           "76002|24|2|CABLE-FO-24|3|19.4346965859248|242447839.9094",
           "76002|24|2|INST-CABLE-FO|3|19.4346965859248|138569386.6577",
           "76002|24|3|CABLE-FO-24|3|61.1997704782831|763467136.7166",
           "76002|24|3|INST-CABLE-FO|3|61.1997704782831|436354363.5102",
           "76002|25|0|CABLE-FO-12|3|247.395645142927|2467771560.3007",
           "76002|25|0|INST-CABLE-FO|3|247.395645142927|1763930949.8691",
           "76002|26|0|DUCTO-TX|3|74.21874|1522968544.8",
           "76002|26|0|INST-DUCTO-TX|3|123.6979|2820312120",
           "76002|26|0|INST-POSTE-TX|3|123.6979|529427012",
           "76002|26|0|POSTE-TX|3|989.5832|423343692.96",
           "76003|21|4|SDH-STM1-1|4|8|210708960",
           "76003|23|4|DUCTO-TX|4|15.66012|321345662.4",
           "76003|23|4|INST-DUCTO-TX|4|26.1002|595084560",
           "76003|23|4|INST-POSTE-TX|4|26.1002|111708856",
           "76003|23|4|POSTE-TX|4|208.8016|89325324.48",
           "76003|24|4|CABLE-FO-24|4|26.1001937712153|325599917.2959",
           "76003|24|4|INST-CABLE-FO|4|26.1001937712153|186094381.5889",
           "76003|25|0|CABLE-FO-12|2|141.722549044722|1413682426.7211",
           "76003|25|0|INST-CABLE-FO|2|141.722549044722|1010481774.6888",
           "76003|26|0|DUCTO-TX|2|42.51678|872444325.6",
           "76003|26|0|INST-DUCTO-TX|2|70.8613|1615637640",
           "76003|26|0|INST-POSTE-TX|2|70.8613|303286364",
           "76003|26|0|POSTE-TX|2|566.8904|242515713.12",
       }},
  };
  // Each list is compared whole and as text, so a missing row, an extra one, a different order or
  // a change in the last printed digit all fail. The table's name in the message tells which of
  // the five it was, and the others are still checked.
  for (const auto& c : casos) EXPECT_EQ(Filas(c.sql), c.filas) << c.tabla;
}
