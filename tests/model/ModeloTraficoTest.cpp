// The traffic model's data modules against a real server on the sample installation: the connect
// step's zones and totals, the exchange relation table, process 2 (traffic matrix, routing,
// traffic chain, minutes) filling every node-pair table and giving the same rows when run again,
// a refused write that leaves the previous results, and a network without exchanges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/DistribucionMinutos.h"
#include "client/model/data/CXData.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/IXData.h"
#include "client/model/data/MINData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"

namespace {

// The node-pair tables of process 2.
const char* const kTablasPares[] = {"infoMPP",    "infoMT",    "infoME",    "infoMEX",
                                    "infoPORCIX", "infoVZ",    "infoCIRC",  "InfoE1",
                                    "infoE1iX",   "infoMTMIN", "infoMEMIN", "infoMEXMIN"};

// Each test starts with the cost modules loaded, runs their steps and then reads the results back
// from the server as text. The installation is shared by the suite, so a test that alters an
// exchange, adds a level row or creates an index takes the change back itself. Otherwise the next
// test would count different rows.
class ModeloTraficoTest : public test::ModelServerTest {
 protected:
  // The base SetUp comes first because it creates modulos_, which CargarModulos is called through.
  void SetUp() override {
    test::ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }

  // The order matters: the chain calculation works from the stored matrix and routing, and the
  // minutes come after the traffic. RelacCentrales is not generated here, so a test calls
  // GenerarRelacCentrales before its first run.
  void Proceso2() {
    modulos_->TRData().GenerarMatrizTrafico(kProyecto);
    modulos_->TRData().GenerarEnrutamiento(kProyecto);
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
    modulos_->MINData().GenerarInfoMIN(kProyecto);
    modulos_->MINData().CalcularMinutos(kProyecto, kOperador, kRed);
  }

  // Every row of a project's table as text, in key order.
  std::vector<std::string> Filas(const std::string& tabla,
                                 const std::string& orden = "idNodoOrigen, idNodoDestino") {
    // The qualified call is needed because this overload hides the base one of the same name. An
    // unqualified call with a single string would take the whole query as a table name. The fixed
    // order makes two snapshots comparable as vectors.
    return ModelServerTest::Filas("select * from " + tabla + " where idProyecto=900 order by " +
                                  orden);
  }
  // The count comes back as text, so the tests compare it with strings such as "49".
  std::string Conteo(const std::string& tabla) {
    return Valor("select count(*) from " + tabla + " where idProyecto=900");
  }
};

TEST_F(ModeloTraficoTest, ConnectStepComputesZonesAndTotals) {
  client::TCXData& cx = modulos_->CXData();
  EXPECT_EQ(cx.CentralTroncal, "CAP01");
  EXPECT_EQ(cx.LocalidadTroncal, "76001");
  EXPECT_EQ(cx.TotalAbonados, 29570);
  EXPECT_EQ(cx.TotalAbonadosRed, 29570);
  const std::vector<client::TZona> zonas = cx.FilasDeZonas();
  // The iterator points into the local zonas, and an unknown id gives end(). That is why an
  // ASSERT_NE, which stops the test, stands before each dereference.
  const auto zona = [&zonas](const std::string& id) {
    return std::find_if(zonas.begin(), zonas.end(),
                        [&id](const client::TZona& z) { return z.idZona == id; });
  };
  ASSERT_NE(zona("CAP01"), zonas.end());
  // The two exchange zones share out the whole network: 25250 + 4320 = 29570, the total expected
  // above.
  EXPECT_EQ(zona("CAP01")->CantAbonadosEnServicio, 25250);
  ASSERT_NE(zona("NOR01"), zonas.end());
  EXPECT_EQ(zona("NOR01")->CantAbonadosEnServicio, 4320);
  ASSERT_NE(zona("TRONCAL"), zonas.end());
  EXPECT_EQ(zona("TRONCAL")->idCentralSuperior, "CAP01");
  EXPECT_EQ(zonas.size(), 3u);
  EXPECT_EQ(cx.ZonaDeLocalidad("76003"), "NOR01");
  EXPECT_EQ(cx.ZonaDeLocalidad("76005"), "CAP01");
  // The answer depends on both ends: 76004 gives NOR01 together with 76002, but TRONCAL together
  // with 76001.
  EXPECT_EQ(cx.ZonaEntreLocalidades("76002", "76004"), "NOR01");
  EXPECT_EQ(cx.ZonaEntreLocalidades("76001", "76004"), "TRONCAL");
  EXPECT_EQ(cx.CantidadJerarquiaLoc(), 6);
}

TEST_F(ModeloTraficoTest, RelationTableTakesNodesAndSkipsBlankOrZeroSuperiors) {
  Ejecutar(
      "update Centrales set idCentralSuperior='000' where idOperador=90 and idCentral='NOR02'");
  // The table is generated while NOR02 has the superior '000'. Putting NOR01 back straight
  // afterwards does not disturb the checks, which read the stored RelacCentrales and not
  // Centrales.
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  Ejecutar(
      "update Centrales set idCentralSuperior='NOR01' where idOperador=90 and "
      "idCentral='NOR02'");
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idProyecto=900"), "5");
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idNodo='NOR02'"), "0");
  // The relation is kept by node name, which can differ from the exchange's: exchange IX001 is
  // node IXIX001.
  EXPECT_EQ(Valor("select idNodoSuperior from RelacCentrales where idNodo='IXIX001'"), "CAP01");
  EXPECT_EQ(Valor("select idLocalidadSuperior from RelacCentrales where idNodo='RSU01'"), "76002");
  // A second generation replaces the rows instead of adding to them. With NOR02 back the count is
  // 6, where adding would have given 5 + 6 = 11.
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idProyecto=900"), "6");
}

TEST_F(ModeloTraficoTest, Process2FillsEveryNodePairTableAndARerunGivesTheSameRows) {
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  Proceso2();
  // Seven nodes give 7 * 7 = 49 ordered pairs, each node paired with itself included.
  for (const char* tabla : kTablasPares) EXPECT_EQ(Conteo(tabla), "49") << tabla;
  EXPECT_EQ(Conteo("InfoTRCX"), "6");
  // Routes leave out the pair of a node with itself: 7 * 6 = 42.
  EXPECT_EQ(Conteo("Enrutamiento"), "42");
  // The sheet's local traffic of CAP02 (24.5) spread by subscribers over its locality, where the
  // tandem CAP01 holds 20000 of the 25000 and takes none.
  EXPECT_EQ(Valor("select CantTrafico from trafico where idProyecto=900 and idNodoOrigen='CAP02' "
                  "and idNodoDestino='CAP02'"),
            "4.9");
  // These two are compared as early as the second run. The other tables are captured only after
  // it, because their first rows may rest on route kinds chosen before any traffic between
  // exchanges was stored.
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
  // The snapshot of the second run is what the third must repeat, table by table. InfoTRCX is kept
  // apart because its rows are ordered by idCentral and not by a node pair.
  std::map<std::string, std::vector<std::string>> antes;
  for (const char* tabla : kTablasPares) antes[tabla] = Filas(tabla);
  antes["Enrutamiento"] = Filas("Enrutamiento");
  const std::vector<std::string> trcx = Filas("InfoTRCX", "idCentral");
  Proceso2();
  for (const auto& [tabla, filas] : antes) EXPECT_EQ(Filas(tabla), filas) << tabla;
  EXPECT_EQ(Filas("InfoTRCX", "idCentral"), trcx);
  // The modules hold no matrices once a run is over; the results live in the tables.
  EXPECT_FALSE(modulos_->TRData().HayMatrices());
  EXPECT_FALSE(modulos_->MINData().HayMatrices());
}

TEST_F(ModeloTraficoTest, InterconnectionLevelsGiveDirectRoutes) {
  Ejecutar(
      "insert into NivelesIX (idProyecto, IdCentralIX, idCentral, IdOperador, idRed, "
      "IdLocalidad, ClaseCentral) values (900, 'IX001', 'NOR01', 90, 1, '76002', 'IX')");
  // Routing is generated while the level row exists. The row can go right afterwards, since the
  // checks read the stored Enrutamiento, and later tests then route without it.
  modulos_->TRData().GenerarEnrutamiento(kProyecto);
  Ejecutar("delete from NivelesIX where idProyecto=900");
  // Pairs are ordered, so each direction has its own route row and is asked for separately.
  const auto ruta = [this](const char* o, const char* d) {
    return Valor(std::string("select TipoRuta from Enrutamiento where idProyecto=900 and "
                             "idNodoOrigen='") +
                 o + "' and idNodoDestino='" + d + "'");
  };
  // One level row for NOR01 makes the route direct both ways. NOR02 has no such row, so its route
  // to the same IX node stays "T".
  EXPECT_EQ(ruta("IXIX001", "NOR01"), "D");
  EXPECT_EQ(ruta("NOR01", "IXIX001"), "D");
  EXPECT_EQ(ruta("NOR02", "IXIX001"), "T");
  EXPECT_EQ(ruta("IXIX001", "CAP01"), "D");  // the IX exchange and its superior
  EXPECT_FALSE(modulos_->IXData().NivelesIXAbiertos());
}

TEST_F(ModeloTraficoTest, ARefusedWriteLeavesThePreviousResults) {
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  modulos_->TRData().GenerarMatrizTrafico(kProyecto);
  modulos_->TRData().GenerarEnrutamiento(kProyecto);
  // Two earlier results with distinct values, and a unique index on the value that the new
  // rows (many of them 0) break.
  Ejecutar("delete from infoVZ where idProyecto=900");
  // The old values 1 and 2 must differ, or the unique index could not be created over them.
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(900, 'X', 'Y', 1)");
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(900, 'Y', 'X', 2)");
  // With the project in the key, values need only be distinct within project 900, so the second 0
  // written there is refused.
  Ejecutar("create unique index Unico on infoVZ (idProyecto, Valor)");
  try {
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
    // ADD_FAILURE lets the test go on to drop the index. FAIL would return here and leave Unico in
    // place for the tests that follow.
    ADD_FAILURE() << "written";
  } catch (const std::exception& e) {
    // The module's own text for a refused write, on the row the writer stood on.
    const std::string texto = e.what();
    // rfind with position 0 looks only at the start of the text, so this is a prefix test.
    EXPECT_EQ(texto.rfind("Errortype=", 0), 0u) << texto;
    EXPECT_NE(texto.find(", Msg="), std::string::npos) << texto;
    EXPECT_NE(texto.find(", Field[0]="), std::string::npos) << texto;
  }
  // The index goes before the checks, so nothing that happens in them can leave it behind.
  Ejecutar("drop index infoVZ.Unico");
  // Both old rows survive, so neither the removal of the previous rows nor part of the new ones
  // has stayed.
  EXPECT_EQ(Conteo("infoVZ"), "2");
  EXPECT_EQ(Valor("select Valor from infoVZ where idProyecto=900 and idNodoOrigen='Y'"), "2");
  // The matrices are released on the failing path too.
  EXPECT_FALSE(modulos_->TRData().HayMatrices());
}

// A node-pair table whose write fails half-way, after thousands of its rows have left for the
// server: on the client (a cell that is not a number) or on the server (a row its unique index
// refuses). The table keeps its previous rows whole, and so does the table written before it in
// the same call; a write that succeeds replaces them all.
TEST_F(ModeloTraficoTest, AMatrixWriteThatFailsHalfWayLeavesThePreviousRowsWhole) {
  // A project number of its own keeps these made-up nodes away from the sample rows of project
  // 900.
  constexpr int kProyectoPrueba = 960;
  constexpr int kNodos = 80;  // 6,400 rows: several frames of the request
  std::vector<client::TNodo> nodos;
  for (int i = 0; i < kNodos; ++i) {
    // Counting from 100 keeps the names equally long, so text order and number order agree. Node 3
    // is N102 and node 70 is N169, the pair named in the cases below.
    const std::string n = "N" + std::to_string(100 + i);
    nodos.push_back({n, n, "TLS", "76001", kOperador, kRed, 0});
  }
  platform::MemTable filas, columnas;
  client::DefinirTablaNodos(filas, true);
  client::DefinirTablaNodos(columnas, false);
  client::LlenarTablaNodos(filas, nodos, kProyectoPrueba);
  client::LlenarTablaNodos(columnas, nodos, kProyectoPrueba);
  platform::ClientQuery lectura, blanqueo, escritura, lecturaMT, blanqueoMT, escrituraMT;
  const client::TTablaParNodos tabla{
      "infoVZ", &lectura, &blanqueo, &escritura, {"Lectura", "Blanqueo", "Escritura"}, "Valor", -1};
  // This table stands first in the call to GuardarMatrices, so its rows have already been written
  // when infoVZ fails. It shows whether the failure takes back the whole call or just one table.
  const client::TTablaParNodos antes{"infoMT",
                                     &lecturaMT,
                                     &blanqueoMT,
                                     &escrituraMT,
                                     {"LecturaMT", "BlanqueoMT", "EscrituraMT"},
                                     "CantTrafico",
                                     -1};
  client::DefinirTablaParNodos(*def_, tabla);
  client::DefinirTablaParNodos(*def_, antes);
  // Releases the queries from the data module however the test ends. It is declared after them, so
  // its destructor runs while they still exist.
  struct Soltar {
    client::TDefDataX& def;
    std::vector<platform::ClientQuery*> q;
    ~Soltar() {
      for (platform::ClientQuery* c : q) def.Soltar(*c);
    }
  } soltar{*def_, {&lectura, &blanqueo, &escritura, &lecturaMT, &blanqueoMT, &escrituraMT}};
  // Equal values do no harm in infoMT, because the unique index is on infoVZ alone.
  const client::TMatriz ceros(kNodos, kNodos);
  const auto guardar = [&](const client::TMatriz& m) {
    client::GuardarMatrices({{&antes, &ceros}, {&tabla, &m}}, filas, columnas, kNodos, kNodos,
                            kProyectoPrueba, kOperador, kRed);
  };
  // The fixture's Conteo is tied to project 900, so this test needs its own count.
  const auto conteo = [&] {
    return Valor("select count(*) from infoVZ where idProyecto=" + std::to_string(kProyectoPrueba));
  };
  Ejecutar("delete from infoVZ where idProyecto=960");
  Ejecutar("delete from infoMT where idProyecto=960");
  Ejecutar(
      "insert into infoMT (idProyecto, idNodoOrigen, idNodoDestino, CantTrafico) values "
      "(960, 'X', 'Y', 7)");
  // The old values are negative so that they cannot clash with the matrix, whose cells start at
  // 1001. A refusal can then come only from the cell a case changes.
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(960, 'X', 'Y', -1)");
  Ejecutar(
      "insert into infoVZ (idProyecto, idNodoOrigen, idNodoDestino, Valor) values "
      "(960, 'Y', 'X', -2)");
  Ejecutar("create unique index Unico on infoVZ (idProyecto, Valor)");
  // Every cell its own value: column c, row r holds c*1000+r.
  client::TMatriz matriz(kNodos, kNodos);
  // Rows stop at 80, well below 1000, so no two cells share a value: they run from 1001 to 80080.
  for (int c = 1; c <= kNodos; ++c)
    for (int r = 1; r <= kNodos; ++r) matriz.Escribir(c, r, c * 1000 + r);

  // The second case repeats 1001, the value of column 1, row 1, so the unique index refuses it.
  // Counted column by column, the failing cell is number 69 * 80 + 3 = 5523 of 6400.
  const struct {
    const char* Caso;
    int Columna, Fila;  // the cell that fails
    double Valor;
    const char* Mensaje;  // the start of the failure's text
  } casos[] = {
      {"a cell that is not a number", 70, 3, std::nan(""), "Valor no finito: infoVZ N102 - N169."},
      {"a row the server refuses", 70, 3, 1001, "Errortype="},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    // Each case spoils a fresh copy, so the full matrix stays good for the write that must
    // succeed.
    client::TMatriz m = matriz;
    m.Escribir(caso.Columna, caso.Fila, caso.Valor);
    try {
      guardar(m);
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(caso.Mensaje, 0), 0u) << e.what();
    }
    // The same two rows are expected after both cases, so the second also starts from the state
    // the first left untouched.
    EXPECT_EQ(conteo(), "2");
    EXPECT_EQ(ModelServerTest::Filas("select idNodoOrigen, Valor from infoVZ where idProyecto=960 "
                                     "order by idNodoOrigen"),
              (std::vector<std::string>{"X|-1", "Y|-2"}));
    // The zeros sent to infoMT before the failure are gone and the old 7 is back.
    EXPECT_EQ(ModelServerTest::Filas("select idNodoOrigen, CantTrafico from infoMT where "
                                     "idProyecto=960"),
              (std::vector<std::string>{"X|7"}));
  }
  // The index is still in force here and accepts the matrix because its values are all different.
  guardar(matriz);
  Ejecutar("drop index infoVZ.Unico");
  // Exactly 80 * 80 = 6400 rows: had the old -1 and -2 stayed, there would be 6402.
  EXPECT_EQ(conteo(), std::to_string(kNodos * kNodos));
  EXPECT_EQ(Valor("select count(*) from infoMT where idProyecto=960"),
            std::to_string(kNodos * kNodos));
  Ejecutar("delete from infoMT where idProyecto=960");
  // The row of the matrix is the origin and the column the destination, so N102 to N169 is column
  // 70, row 3: 70 * 1000 + 3 = 70003.
  EXPECT_EQ(Valor("select Valor from infoVZ where idProyecto=960 and idNodoOrigen='N102' and "
                  "idNodoDestino='N169'"),
            "70003");
  Ejecutar("delete from infoVZ where idProyecto=960");
}

// The seventeen totals the cost steps read, each against a small project of its own whose rows
// carry powers of two, so that every sum names the rows it took; the network's four read with
// the rows of infoMPP alike. Operator 91 has an exchange
// "NOR01" of class "IX" that must not be mistaken for the network's; "TMP01" has no class.
TEST_F(ModeloTraficoTest, TotalsQueriesSumTheirRows) {
  struct Nodo {
    const char* central;
    const char* nodo;
    const char* clase;  // nullptr: no class
    const char* localidad;
  };
  // CAP01 and CAP02 share a locality and NOR01 lies in another, which separates local traffic from
  // the rest. The IX exchange also sits in 76001, so a total that looked at locality alone would
  // wrongly take its rows as local.
  const Nodo cap01{"CAP01", "CAP01", "TS", "76001"}, cap02{"CAP02", "CAP02", "LS", "76001"},
      nor01{"NOR01", "NOR01", "TLS", "76002"}, ix{"IX001", "IXIX001", "IX", "76001"},
      tmp{"TMP01", "TMP01", nullptr, "76009"};
  // A missing class must reach the server as an unquoted NULL, not as an empty or quoted text.
  const auto texto = [](const char* t) { return t ? "'" + std::string(t) + "'" : "NULL"; };
  // Runs before and after the test, since rows left by an interrupted run would be added to the
  // sums. Exchanges are deleted by operator and name, so operator 90 keeps its own NOR01.
  const auto limpiar = [&] {
    for (const char* tabla : {"infoMPP", "infoME", "infoMEX", "InfoE1", "infoE1iX"})
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto in (950, 951)");
    Ejecutar("delete from Centrales where idOperador=91 and idCentral='NOR01'");
    Ejecutar("delete from Centrales where idOperador=90 and idCentral='TMP01'");
  };
  limpiar();
  Ejecutar(
      "insert into Centrales (IdOperador, idRed, IdCentral, IdLocalidad, ClaseCentral) values "
      "(91, 1, 'NOR01', '76002', 'IX')");
  Ejecutar(
      "insert into Centrales (IdOperador, idRed, IdCentral, IdLocalidad) values "
      "(90, 1, 'TMP01', '76009')");
  // The value is put into the statement as it stands, so it must be a valid SQL number.
  const auto par = [&](const char* tabla, const char* campo, int proyecto, const Nodo& o,
                       const Nodo& d, const char* valor) {
    Ejecutar(std::string("insert into ") + tabla +
             " (idProyecto, idNodoOrigen, idNodoDestino, idOperador, idRed, idCentralOrigen, "
             "idCentralDestino, ClaseCentralOrigen, ClaseCentralDestino, idLocalidadOrigen, "
             "idLocalidadDestino, " +
             campo + ") values (" + std::to_string(proyecto) + ", '" + o.nodo + "', '" + d.nodo +
             "', 90, 1, '" + o.central + "', '" + d.central + "', " + texto(o.clase) + ", " +
             texto(d.clase) + ", '" + o.localidad + "', '" + d.localidad + "', " + valor + ")");
  };
  par("infoMPP", "CantTrafico", 950, cap02, cap02, "1");
  par("infoMPP", "CantTrafico", 950, cap02, nor01, "2");
  par("infoMPP", "CantTrafico", 950, nor01, cap02, "4");
  par("infoMPP", "CantTrafico", 950, cap02, ix, "8");
  par("infoMPP", "CantTrafico", 950, ix, cap02, "16");
  par("infoMPP", "CantTrafico", 950, nor01, ix, "32");
  par("infoMPP", "CantTrafico", 950, cap02, cap01, "64");
  // The destination without a class still counts in CAP02's outgoing total and in the network's
  // traffic between localities. A condition on class that let NULL drop the row would lose 256.
  par("infoMPP", "CantTrafico", 950, cap02, tmp, "256");
  // The two rows of project 951 repeat pairs of 950 with 128 and 512, so a query that forgot the
  // project would show it in its sum.
  par("infoMPP", "CantTrafico", 951, cap02, nor01, "128");
  par("infoMPP", "CantTrafico", 951, ix, cap02, "512");
  par("infoME", "CantTrafico", 950, cap02, cap02, "1");
  par("infoME", "CantTrafico", 950, cap02, nor01, "2");
  par("infoME", "CantTrafico", 950, nor01, cap02, "4");
  par("infoME", "CantTrafico", 950, cap02, cap01, "8");
  par("infoME", "CantTrafico", 950, nor01, cap01, "16");
  par("infoME", "CantTrafico", 951, cap02, nor01, "32");
  par("infoMEX", "CantTrafico", 950, cap02, ix, "16");
  par("infoMEX", "CantTrafico", 950, ix, cap02, "32");
  // CAP02's pair with itself counts in both infoMEX totals: 16 + 64 = 80 going out and 32 + 64 =
  // 96 coming in.
  par("infoMEX", "CantTrafico", 950, cap02, cap02, "64");
  par("infoMEX", "CantTrafico", 950, nor01, ix, "128");
  // E1Totales leaves out this pair of CAP02 with itself and gives 2 + 4 = 6, while E1ixTotales
  // keeps its own such pair: 0.5 + 0.25 = 0.75.
  par("InfoE1", "E1", 950, cap02, cap02, "1");
  par("InfoE1", "E1", 950, cap02, nor01, "2");
  par("InfoE1", "E1", 950, cap02, ix, "4");
  par("InfoE1", "E1", 950, nor01, ix, "8");
  par("InfoE1", "E1", 951, cap02, ix, "16");
  par("infoE1iX", "E1", 950, cap02, ix, "0.5");
  par("infoE1iX", "E1", 950, cap02, cap02, "0.25");
  par("infoE1iX", "E1", 950, nor01, ix, "8");

  client::TTRData& tr = modulos_->TRData();
  // The four network totals split the rows of project 950 without overlap: 40 + 16 + 65 + 262 =
  // 383, the sum of its eight infoMPP values.
  const struct {
    const char* consulta;
    const char* campo;
    const char* central;  // nullptr: a network total
    double total;
  } casos[] = {
      {"TrafTotalMPPOrig", "Traf", "CAP02", 1 + 2 + 8 + 64 + 256},
      {"TrafTotalMPPTerm", "Traf", "CAP02", 1 + 4 + 16},
      {"TrafTotalMPPlocal", "Traf", "CAP02", 1},
      {"TrafTotalMPPOrigIX", "Traf", "CAP02", 8},
      {"TrafTotalMPPtermIX", "Traf", "CAP02", 16},
      {"TrafTotalMEorig", "Traf", "CAP02", 1 + 2 + 8},
      {"TrafTotalMEterm", "Traf", "CAP02", 1 + 4},
      {"TrafTotalMElocal", "Traf", "CAP02", 1},
      {"TrafTotalMEorigIX", "Traf", "CAP02", 16 + 64},
      {"TrafTotalMEtermIX", "Traf", "CAP02", 32 + 64},
      {"E1Totales", "E1", "CAP02", 2 + 4},
      {"E1ixTotales", "E1", "CAP02", 0.5 + 0.25},
      {"E1TotalesIX", "E1", "CAP02", 4},
      {"TrafTotalMPPRedOrigIX", "Traf", nullptr, 8 + 32},
      {"TrafTotalMPPRedTermIX", "Traf", nullptr, 16},
      {"TrafTotalMPPLocalRed", "Traf", nullptr, 1 + 64},
      {"TrafTotalMPPLERed", "Traf", nullptr, 2 + 4 + 256},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.consulta);
    // The null pointer is turned into an empty optional first, because a std::string must not be
    // built from it.
    const std::optional<std::string> central =
        c.central == nullptr ? std::nullopt : std::optional<std::string>(c.central);
    // The exchange is refused by a network total and required by an exchange's.
    EXPECT_THROW(tr.ConsultarTotal(c.consulta, 950,
                                   central ? std::nullopt : std::optional<std::string>("CAP02")),
                 std::invalid_argument);
    const client::TRespuestaTotal r = tr.ConsultarTotal(c.consulta, 950, central);
    EXPECT_EQ(r.Filas, 1) << r.Sql;
    EXPECT_EQ(r.Campos, std::vector<std::string>{c.campo}) << r.Sql;
    EXPECT_DOUBLE_EQ(static_cast<double>(r.Valor), c.total) << r.Sql;
  }
  // The network's four totals read with the project's rows in one pass give the same sums.
  platform::ClientQuery infoMPP;
  client::DefinirConsultaModelo(*def_, infoMPP, "infoMPP",
                                "select * from infoMPP where idProyecto=:idProyecto");
  struct Soltar {
    client::TDefDataX& def;
    platform::ClientQuery& q;
    ~Soltar() { def.Soltar(q); }
  } soltar{*def_, infoMPP};
  // Filled by LeerTraficoRed in the same pass, keyed by origin and destination node.
  std::map<std::pair<std::string, std::string>, long double> porPar;
  const client::TTotalesTrafico red = client::LeerTraficoRed(*def_, infoMPP, 950, porPar);
  EXPECT_EQ(red.OrigIX, 8 + 32);
  EXPECT_EQ(red.TermIX, 16);
  EXPECT_EQ(red.Local, 1 + 64);
  EXPECT_EQ(red.LE, 2 + 4 + 256);
  // The count alone would not reveal rows of project 951, whose pairs also occur in 950; the sums
  // above would.
  EXPECT_EQ(porPar.size(), 8u);
  // The key takes node names, hence IXIX001 and not IX001. The extra parentheses keep the macro
  // from splitting at the comma, and the size is checked first because operator[] adds a missing
  // pair.
  EXPECT_EQ((porPar[{"NOR01", "IXIX001"}]), 32);
  // A name outside the seventeen is refused even when an exchange is given.
  EXPECT_THROW(tr.ConsultarTotal("MinTotalMEorig", 950, "CAP02"), std::invalid_argument);
  limpiar();
}

TEST_F(ModeloTraficoTest, ANetworkWithoutExchangesEndsAsFailed) {
  // Full results for operator 90 are stored first, so that the end of the test can show they were
  // kept.
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  Proceso2();
  def_->OperadorActual = 91;
  // The exchanges are reopened after the operator changes, so that the calculations find none for
  // operator 91.
  modulos_->CXData().AbrirCentrales();
  // Both steps are wrapped in std::function because two lambdas have different types and could not
  // share one list.
  for (const std::function<void()>& paso :
       {std::function<void()>([this] { modulos_->TRData().CalcularTrafico(900, 91, 1); }),
        std::function<void()>([this] { modulos_->MINData().CalcularMinutos(900, 91, 1); })}) {
    try {
      paso();
      FAIL();
    } catch (const client::ECalculo& e) {
      EXPECT_STREQ(e.what(), "No hay datos de tráfico. El cálculo finaliza.");
    }
  }
  // Both calculations stopped before touching the project's earlier rows, so each table still has
  // its 7 * 7 pairs.
  EXPECT_EQ(Conteo("infoME"), "49");
  EXPECT_EQ(Conteo("infoMEMIN"), "49");
}

}  // namespace
