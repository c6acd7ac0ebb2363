// The formats of the exchanges, networks, traffic, routing, transmission, management, lines and
// minutes against a real server on the sample installation: every sample workbook imports in
// the order a new network needs; per format a table of bad rows with their exact messages (in
// the order of the errors page, with their lines); all-or-nothing formats that keep the stored
// rows; the caps of the traffic formats; the hierarchy and redefinitions of the exchanges; the
// networks list's write; and the processes each write marks.
#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "client/imports/FormasImportacion.h"
#include "client/imports/FormatoCentrales.h"
#include "client/imports/FormatosGestion.h"
#include "client/imports/FormatosTrafico.h"
#include "client/imports/FormatosTransmision.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/CXData.h"
#include "client/model/data/GEdata.h"
#include "client/model/data/MINData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"

namespace {

using client::TFormatoImportacion;
using client::TImportacion;
using test::kVacia;
using test::N;
using test::T;

// The helpers leave the outcome of the latest reading in `resultado_`, and the tests look at it
// after the helper returns. Check it before the next reading, which overwrites it. The import
// itself is returned by Comprobar, so a test can go on to its rows, its errors or its write;
// SinColumnas keeps its import to itself and gives back just the error texts.
class FormatosRedTest : public test::ImportServerTest {
 protected:
  // Reads the rows (sheet rows 2 on) with the format and compares the errors page.
  std::unique_ptr<TImportacion> Comprobar(TFormatoImportacion formato, const test::Filas& filas,
                                          const std::vector<std::string>& esperados,
                                          int titulos = 1) {
    // With the default `titulos` of 1 the first element of `filas` lands on sheet row 2, which is
    // why the expected errors start at "2:". The formats that find their columns by header name
    // pass 0 and bring their own header row, so that the first element is sheet row 1.
    auto imp = Leer(std::move(formato), Libro("casos.xls", filas, titulos));
    EXPECT_EQ(Errores(*imp), esperados);
    return imp;
  }
  // The errors of a reading of `libro` whose template gives no column for `campos`.
  std::vector<std::string> SinColumnas(TFormatoImportacion formato,
                                       const std::vector<std::string>& campos,
                                       const std::string& libro) {
    // The steps must keep this order: Abrir makes the template available, the edit blanks its
    // columns, and PrepararLectura and Leer then work from the edited template. Blanking a column
    // after the reading would change nothing in the errors returned.
    TImportacion imp(std::move(formato), *def_, carpeta_);
    imp.Abrir();
    platform::MemTable& p = imp.kbmPlantilla;
    p.Edit();
    for (const std::string& campo : campos) {
      // The validation handler is taken off first, so that it cannot object to the empty value set
      // on the next line.
      p.FieldByName(campo).OnValidate = nullptr;
      p.FieldByName(campo).SetValue(platform::Value());
    }
    p.Post();
    imp.PrepararLectura(libro);
    resultado_ = imp.Leer();
    return Errores(imp);
  }
  // Draws the marks of processes 0 to 9 as ten characters, the position being the process number.
  // For example ".111111..1" means that 1 to 6 and 9 are marked. Whatever is not exactly 1 gives a
  // dot, so a process without a row looks the same as one with Modificado at 0.
  std::string Procesos(std::int32_t proyecto) {
    std::string marcas;
    for (int p = 0; p <= 9; ++p)
      marcas +=
          Valor("select Modificado from Procesos where idProyecto=" + std::to_string(proyecto) +
                " and idProceso=" + std::to_string(p)) == "1"
              ? '1'
              : '.';
    return marcas;
  }
  // Wipes the marks that the setup or an earlier import left, so that a later Procesos shows what
  // one write did. Call it after the last setup step that could mark something and before the
  // import under test.
  void SinMarcas(std::int32_t proyecto) {
    Ejecutar("update Procesos set Modificado=0, Incluir=0 where idProyecto=" +
             std::to_string(proyecto));
  }
};

// ---- the coordinate form ----

TEST(CoordenadaTest, DegreesMinutesAndSeconds) {
  // The literals are split after the degree sign because a hexadecimal escape takes in as many hex
  // digits as follow: joined, the 36 would become part of \xB0. The cases fix the limits: up to
  // three digits of degrees, minutes and seconds below 60, at most three decimals after a point or
  // a comma, a bare final point accepted, spaces around the text ignored, one closing quote but
  // not two.
  const std::pair<const char*, bool> casos[] = {{"4\xC2\xB0"
                                                 "36'12",
                                                 true},
                                                {"-74:05:30.25", true},
                                                {"74:05:30,25", true},
                                                {"3\xC2\xB0"
                                                 "27'00\"",
                                                 true},
                                                {"  4:5:7  ", true},
                                                {"123:59:59.999", true},
                                                {"4:36:59.", true},
                                                {"4:36:60", false},
                                                {"74:60:00", false},
                                                {"4.6", false},
                                                {"", false},
                                                {"4:36:12.1234", false},
                                                {"1234:00:00", false},
                                                {"4:36", false},
                                                {"4;36;12", false},
                                                {"4:36:12x", false},
                                                {"--4:36:12", false},
                                                {"4:36:12\"\"", false}};
  for (const auto& [texto, pasa] : casos) EXPECT_EQ(client::EsCoordenada(texto), pasa) << texto;
}

// ---- the exchange redefinitions ----

std::vector<client::TCentralJerarquia> Jerarquia(
    std::initializer_list<client::TCentralJerarquia> c) {
  // Turns a braced list into a vector, so that a test can write its exchanges as plain rows and
  // pass a named object that the redefinition functions change in place.
  return c;
}

// Each row gives code, superior, class, lines, interconnection node and the mark that it is not a
// superior.
TEST(JerarquiaTest, SmallLocalExchangesBecomeRemoteUnits) {
  // A01 heads; B (small LS under the head) heads C: stays; D (small LS under the head) heads
  // nothing: becomes RSU; E (small LS under B) becomes RSU whatever its dependants, F moves up
  // to B; G has more lines, H is an interconnection node: never redefined.
  auto c = Jerarquia({{"A01", "", "TS", 50000, 0, 0},
                      {"B", "A01", "LS", 900, 0, 0},
                      {"C", "B", "RSU", 100, 0, 0},
                      {"D", "A01", "LS", 1000, 0, 0},
                      {"E", "B", "LS", 500, 0, 0},
                      {"F", "E", "RSU", 100, 0, 0},
                      {"G", "B", "LS", 1001, 0, 0},
                      {"H", "B", "LS", 10, 1, 0}});
  // The limit includes its own value: D has exactly 1000 lines and is redefined, G has 1001 and is
  // not. B has 900 and would qualify by size, but stays because it hangs from the head and has C
  // below it.
  EXPECT_EQ(client::RedefinirCentralesLS(c, 1000), (std::vector<std::string>{"D", "E"}));
  // Class and superior after the call, in the order of the rows above. F is the one whose superior
  // changes, from E to B: E has become a remote unit, so F is hung from what was E's superior.
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"TS", ""},   {"LS", "A01"}, {"RSU", "B"}, {"RSU", "A01"},
      {"RSU", "B"}, {"RSU", "B"},  {"LS", "B"},  {"LS", "B"}};
  for (std::size_t i = 0; i < c.size(); ++i)
    EXPECT_EQ(std::make_pair(c[i].ClaseCentral, c[i].idCentralSuperior), esperado[i])
        << c[i].idCentral;
}

TEST(JerarquiaTest, FlaggedExchangesHangFromTheHead) {
  // Two exchanges without superior: the head is the greater code not flagged.
  auto c = Jerarquia({{"A", "", "TS", 1, 0, 0},
                      {"B", "", "TS", 1, 0, 0},
                      {"C", "A", "TLS", 1, 0, 1},
                      {"D", "C", "LS", 5000, 0, 0},
                      {"E", "", "TS", 1, 0, 1}});
  // A, B and E have no superior. E is flagged and drops out, and B is greater than A.
  EXPECT_EQ(client::CentralCabecera(c), "B");
  // The result names the flagged exchanges C and E. D is not in it although its superior changes
  // too: it hung from C, which no longer serves as one, so it goes to the head B.
  EXPECT_EQ(client::RedefinirNoSuperiores(c), (std::vector<std::string>{"C", "E"}));
  EXPECT_EQ(c[2].idCentralSuperior, "B");
  EXPECT_EQ(c[3].idCentralSuperior, "B");
  EXPECT_EQ(c[4].idCentralSuperior, "B");
  // No head: a flagged exchange is left without superior.
  auto sola = Jerarquia({{"A", "", "TS", 1, 0, 1}, {"B", "A", "TLS", 1, 0, 1}});
  // A is the one exchange without a superior and it is flagged, so the search ends with an empty
  // code. B is flagged as well and hung from A; with no head to take it, its superior is cleared.
  EXPECT_EQ(client::CentralCabecera(sola), "");
  client::RedefinirNoSuperiores(sola);
  EXPECT_EQ(sola[1].idCentralSuperior, "");
}

// ---- every sample workbook, in order ----

TEST_F(FormatosRedTest, EverySampleWorkbookImportsInOrder) {
  ProyectoDoce();
  // Emptied first, so that the 9 repeaters and 8 links counted at the end can come from nothing
  // but the two imports.
  Ejecutar("delete from Repetidoras where idProyecto=12");
  Ejecutar("delete from Enlaces where idProyecto=12");
  const std::map<std::string, std::string> libros = {{"TRAFICO", "TRAFICO.xls"},
                                                     {"ENRUTAMIENTO", "ENRUTAMIENTO.xls"}};
  // The order of the codes matters: the checks of a later format look up what an earlier one
  // stored, as the traffic does with the exchanges. A change in that order would show here as
  // errors in a workbook that is correct.
  for (const std::string& codigo : client::CodigosImportacion()) {
    const auto it = libros.find(codigo);
    const std::string libro = Muestra(it != libros.end() ? it->second : codigo + ".xls");
    // ImportarLibro reads, and writes if the reading allows it, in one call. Its result keeps both
    // halves apart: Lectura and Errores for the reading, Grabado and Escritura for the write. The
    // checks below need both, because a reading without errors does not prove that rows were
    // inserted.
    const client::TResultadoImportacion r =
        client::ImportarLibro(client::FormatoPorCodigo(*modulos_, codigo), *def_, carpeta_, libro);
    EXPECT_TRUE(r.Lectura.Ok) << codigo;
    EXPECT_TRUE(r.Errores.empty()) << codigo << ": " << (r.Errores.empty() ? "" : r.Errores[0]);
    EXPECT_TRUE(r.Grabado) << codigo;
    EXPECT_EQ(r.Escritura.Rechazados, 0) << codigo;
    EXPECT_GT(r.Escritura.Insertados, 0) << codigo;
  }
  // What the imports wrote is what the sample holds.
  EXPECT_EQ(Valor("select count(*) from Repetidoras where idProyecto=12"), "9");
  EXPECT_EQ(Valor("select count(*) from Enlaces where idProyecto=12"), "8");
  // The expected value is read from project 900, which holds the sample data, instead of being
  // written here.
  EXPECT_EQ(Valor("select idNodo from TRH3 where idProyecto=12"),
            Valor("select idNodo from TRH3 where idProyecto=900"));
  EXPECT_EQ(Valor("select count(*) from trh4 where idProyecto=12"), "5");
  // The node code of such an exchange is its own code with IX put before it, even when the code
  // already begins with those letters: IX001 gives IXIX001.
  EXPECT_EQ(Valor("select idNodoDestino from Trafico where idProyecto=12 and "
                  "idCentralOrigen='CAP01' and idCentralDestino='IX001'"),
            "IXIX001");
  EXPECT_EQ(Valor("select count(*) from Enrutamiento where idProyecto=12"), "7");
  EXPECT_EQ(Valor("select RelacionImpulsosPorMin from MnH1 where idProyecto=12"),
            Valor("select RelacionImpulsosPorMin from MnH1 where idProyecto=900"));
  EXPECT_EQ(Valor("select count(*) from Centrales where idOperador=90 and idRed=1"), "7");
  EXPECT_EQ(Valor("select idCentralSuperior from Centrales where idCentral='CAP01'"), "");
  EXPECT_EQ(Valor("select ClaseCentral from Centrales where idCentral='NOR02'"), "LS");
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idOperador=90 and idRed=1"), "4");
  EXPECT_EQ(Valor("select count(*) from RedesDet where idOperador=90 and idRed=1"), "6");
}

// ---- CX-H1 ----

// A CX-H1 row, in the shipped template's order; `cambios` replace cells by position.
std::vector<std::string> Central(const std::string& codigo, const std::string& clase,
                                 const std::string& superior,
                                 std::map<int, std::string> cambios = {}) {
  std::vector<std::string> fila = {N(90),
                                   T("76001"),
                                   T(codigo),
                                   T("NOMBRE"),
                                   N(1),
                                   T(clase),
                                   T(superior),
                                   N(0),
                                   T("3\xC2\xB0"
                                     "27'00\""),
                                   T("76:31:00"),
                                   N(1000),
                                   N(900),
                                   N(100),
                                   N(800),
                                   N(50),
                                   T("1"),
                                   N(0)};
  // The key is a position from 0 to 16. The access is unchecked, so a key outside that range is
  // undefined behaviour and not a failed test.
  for (const auto& [i, v] : cambios) fila[static_cast<std::size_t>(i)] = v;
  return fila;
}

TEST_F(FormatosRedTest, ExchangesMessages) {
  using namespace client;
  // A row collects all its messages instead of stopping at the first. Row 9 shows it: -1 wired
  // lines are fewer than 800 subscribers, -2 wireless fewer than 50, their sum -3 is not 1000, and
  // both are below zero, five messages in all. Its superior ZZZ is judged in the later pass over
  // the hierarchy. Row 8 has the latitude 5290, which gets no message, while 4:36:60 in row 6
  // does.
  auto imp = Comprobar(
      FormatoCXH1(modulos_->CXData(), *def_),
      {Central("A01", "TS", "no"),                                  // 2
       Central("B01", "LS", "a01"),                                 // 3
       Central("C01", "RSU", "B01", {{0, N(91)}, {7, N(1)}}),       // 4
       Central("", "LS", "A01", {{1, T("76009")}}),                 // 5
       Central("B01", "XX", "A01", {{8, T("4:36:60")}}),            // 6
       Central("D01", "LS", "D01", {{4, N(9)}, {15, T("2")}}),      // 7
       Central("E01", "IX", "C01", {{8, T("5290")}, {10, N(10)}}),  // 8
       Central("F01", "LS", "ZZZ", {{11, N(-1)}, {12, N(-2)}}),     // 9
       Central("G01", "LS", "", {{7, N(2)}})},                      // 10
      {"4: " + std::string(kMsgOperadorAjeno),
       "4: Se está reportando una RSU como nodo de interconexión.",
       "5: " + std::string(kMsgSinCentral), "5: " + std::string(kMsgLocalidadAjena),
       "6: " + std::string(kMsgCentralRepetida),
       "6: Clase de central no es válida (debe ser TS, TLS, LS, RSU o IX.)",
       "6: " + std::string(kMsgLatitud), "7: Código de proveedor, no existente.",
       "7: El valor de Tipo de Procesamiento es incorrecto, debe ser 0 o 1.",
       "8: El Número de líneas en equipo es menor que el número de abonados en servicio.",
       "8: La suma de líneas de alámbrica más inalámbrica difieren de la cantidad de líneas de "
       "la central.",
       "9: La cantidad de líneas alámbricas es menor que la cantidad de abonados alámbricos.",
       "9: La cantidad de líneas inalámbricas es menor que la cantidad de abonados inalámbricos.",
       "9: La suma de líneas de alámbrica más inalámbrica difieren de la cantidad de líneas de "
       "la central.",
       "9: La cantidad de líneas alámbricas es menor que cero.",
       "9: La cantidad de líneas inalámbricas es menor que cero.",
       "10: El valor de Nodo de interconexión es incorrecto, debe ser 0 o 1.",
       // The hierarchy, in exchange-code order, once every row is read.
       "7: " + std::string(kMsgSuperiorPropio), "8: " + std::string(kMsgRSUSuperior),
       "9: " + std::string(kMsgSuperiorNoReportado), "10: " + std::string(kMsgSuperiorNulo)});
  // With errors on the page the user is not offered the write.
  EXPECT_FALSE(resultado_.Ofrecer);
  // The RSU error carries the superior's row; superiors "no" and "a01" read as none and A01.
  imp->Errores.Last();
  // The last four errors are those of the hierarchy, for D01, E01, F01 and G01. Two steps back
  // from the last is the one of E01, and its IdCentral holds C01, the remote unit given as
  // superior.
  imp->Errores.Prior();
  imp->Errores.Prior();
  EXPECT_EQ(imp->Errores.FieldByName("IdCentral").AsString(), "C01");
  imp->Orig.First();
  // The text "no" states that the exchange has no superior and is accepted for A01. An empty cell
  // is different: G01, in row 10, gets the message of the null superior.
  EXPECT_TRUE(imp->Orig.FieldByName("idCentralSuperior").IsNull());
  imp->Orig.Next();
  EXPECT_EQ(imp->Orig.FieldByName("idCentralSuperior").AsString(), "A01");
  // The subscribers in service are not a cell of the sheet but the sum of the wired and wireless
  // ones, 800 + 50.
  EXPECT_EQ(imp->Orig.FieldByName("CantAbonadosEnServicio").AsInteger(), 850);
  // NumLinea keeps the sheet row, 3 for the second row of data, and the error texts carry that
  // number.
  EXPECT_EQ(imp->Orig.FieldByName("NumLinea").AsInteger(), 3);
}

// A small exchange: 500 lines, 440 subscribers.
const std::map<int, std::string> kPequena = {
    {10, N(500)}, {11, N(450)}, {12, N(50)}, {13, N(400)}, {14, N(40)}};

// CX-H1 rows have no network column, so the network written is that of the current project. The
// setup moves project 12 to network 2, adds 13 to the same network and leaves 14 in network 1, so
// that the marks can be told apart by network. The small exchanges have 500 lines, which puts them
// within the size that is redefined, and their parts add up (450 + 50), so no line message stops
// the write.
TEST_F(FormatosRedTest, ExchangesWriteRedefinesAndMarksEveryProjectOfTheNetwork) {
  using namespace client;
  ProyectoDoce();
  Ejecutar("delete from Centrales where idOperador=90 and idRed=2");
  Ejecutar("delete from Proyectos where idProyecto in (13, 14)");
  Ejecutar("delete from Procesos where idProyecto in (13, 14)");
  // The rows use the locality 76001, which has to belong to network 2, or they would be refused
  // for a locality outside the network.
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (90, 2, '76001')");
  for (const char* p : {"13, 'RED DOS', '2026-02-01', 90, 2", "14, 'OTRA', '2026-02-01', 90, 1"})
    Ejecutar(std::string("insert into Proyectos (idProyecto, Nombre, Fecha, idOperador, idRed, "
                         "Estado, idMoneda, idUsuario, PorcProgreso, idDummy) values (") +
             p + ", 0, 1, 'Supervisor', 0, -1)");
  // The process rows of 13 and 14 were deleted above. They are created here so that there is
  // something to mark.
  for (std::int32_t p : {13, 14}) client::EjecutarConProyecto(def_->qryInsProcesos, p);
  Ejecutar("update Proyectos set idRed=2 where idProyecto=12");
  // The tables were changed directly, so the catalogues already open must be read again before the
  // import checks its rows against them.
  def_->AbrirCatalogos();
  // Comes last in the setup, so that the marks found at the end are those of the write.
  for (std::int32_t p : {12, 13, 14}) SinMarcas(p);
  const std::string libro =
      Libro("cx.xls",
            {Central("A01", "TS", "NO"), Central("B01", "LS", "A01", kPequena),
             Central("C01", "LS", "B01", kPequena), Central("D01", "TLS", "A01", {{16, N(1)}})});
  const TResultadoImportacion r =
      ImportarLibro(FormatoCXH1(modulos_->CXData(), *def_), *def_, carpeta_, libro);
  ASSERT_TRUE(r.Grabado) << (r.Errores.empty() ? "" : r.Errores[0]);
  // B01 hangs from the head and heads C01: it stays; C01 heads nothing: a remote unit.
  EXPECT_EQ(Valor("select ClaseCentral from Centrales where idOperador=90 and idRed=2 and "
                  "idCentral='B01'"),
            "LS");
  EXPECT_EQ(Valor("select ClaseCentral from Centrales where idOperador=90 and idRed=2 and "
                  "idCentral='C01'"),
            "RSU");
  EXPECT_EQ(Valor("select idCentralSuperior from Centrales where idOperador=90 and idRed=2 and "
                  "idCentral='C01'"),
            "B01");
  EXPECT_EQ(Valor("select count(*) from Centrales where idOperador=90 and idRed=2"), "4");
  // Processes 1 to 6 and 9 of both projects of network 2, none of network 1's.
  EXPECT_EQ(Procesos(12), ".111111..1");
  // Project 13 was never the current one. Its marks show that the write reaches the projects that
  // share the network, since they use the same exchanges.
  EXPECT_EQ(Procesos(13), ".111111..1");
  EXPECT_EQ(Procesos(14), "..........");
  // The exchanges must be open again once the write has ended, ready for whoever uses them next.
  EXPECT_TRUE(modulos_->CXData().CentralesAbiertas());
  // Puts project 12 back in network 1 and removes what the setup added. The catalogues are read
  // once more at the end, so that they do not keep the deleted rows.
  Ejecutar("delete from Centrales where idOperador=90 and idRed=2");
  Ejecutar("delete from RedesDet where idOperador=90 and idRed=2");
  Ejecutar("update Proyectos set idRed=1 where idProyecto=12");
  Ejecutar("delete from Proyectos where idProyecto in (13, 14)");
  Ejecutar("delete from Procesos where idProyecto in (13, 14)");
  def_->AbrirCatalogos();
}

// ---- the networks list ----

TEST_F(FormatosRedTest, NetworksListMessagesAndWrite) {
  using namespace client;
  Ejecutar("delete from Redes where idOperador=90 and idRed in (7, 8)");
  Ejecutar("delete from RedesDet where idOperador=90 and idRed in (7, 8)");
  // Network 7 is stored with a description and with the localities 76001 and 76003, while the
  // sheet brings 76001 and 76002 and another description. A kept network and a replaced one
  // therefore give different results in the queries below.
  Ejecutar("insert into Redes (idOperador, idRed, Descripcion) values (90, 7, 'GUARDADA')");
  for (const char* l : {"76001", "76003"})
    Ejecutar(std::string("insert into RedesDet (idOperador, idRed, idLocalidad) values (90, 7, '") +
             l + "')");
  def_->AbrirCatalogos();
  const auto fila = [](const std::string& op, const std::string& red, const std::string& loc) {
    return std::vector<std::string>{op, red, T("DEPTO " + red), loc, T("NOMBRE")};
  };
  // These are sheet rows 2 to 11. Network 7 has two good rows. Network 8 has a good one and one
  // with an empty locality, besides a row of the unknown operator 77. Network 9 has an unknown
  // locality and a repeated one. Rows 8 and 11 end up without a network.
  test::Filas filas = {fila(N(90), N(7), T("76001")),   fila(N(90), N(7), T("76002")),
                       fila(N(90), N(8), T("76004")),   fila(N(90), N(9), T("99999")),
                       fila(N(77), N(8), T("76005")),   fila(N(90), N(8), kVacia),
                       fila(N(90), kVacia, T("76006")), fila(N(90), N(9), T("76003")),
                       fila(N(90), N(9), T("76003")),   fila(N(90), N(-1), T("76001"))};
  // Row 11 gets two messages for one cell: the negative value is refused when the cell is read,
  // which leaves the row without a network, and that is refused in turn. Row 7, with the empty
  // locality, gets none.
  auto imp = Comprobar(
      FormatoRedes(*def_), filas,
      {"5: " + std::string(kMsgLocalidadNoExiste), "6: " + std::string(kMsgOperadorNoExiste),
       "8: " + std::string(kMsgRedNoReportada), "10: " + std::string(kMsgDuplicado),
       "11: Hoja Hoja1, fila 11, columna idRed: el valor -1 no puede ser negativo.",
       "11: " + std::string(kMsgRedNoReportada)});
  // The empty locality is counted but not taken.
  EXPECT_EQ(resultado_.Filas, 10);
  EXPECT_EQ(resultado_.Tomadas, 9);
  EXPECT_EQ(resultado_.Mensaje, kMsgLeidoParcial);
  // The rows without a network (none given, a negative one) may be rows of any network: every
  // one keeps its localities.
  const TResultadoEscritura nada = imp->Grabar();
  EXPECT_EQ(nada.Insertados, 0);
  // Rechazados counts the rows that were not written, not just those with a message: five rows
  // have errors, but the four good ones are held back with them, which makes the 9 taken.
  EXPECT_EQ(nada.Rechazados, 9);
  EXPECT_EQ(Filas("select idLocalidad from RedesDet where idOperador=90 and idRed=7 order by "
                  "idLocalidad"),
            (std::vector<std::string>{"76001", "76003"}));
  EXPECT_EQ(Valor("select count(*) from Redes where idOperador=90 and idRed=8"), "0");
  // The log tells why the old rows were kept, and this text is the one for rejected rows whose
  // network is unknown. The second write below leaves the other text, for a network with rejected
  // rows of its own.
  std::vector<std::string> lineas = Lineas(imp->Bitacora().NombreArchivo());
  EXPECT_NE(std::find(lineas.begin(), lineas.end(),
                      "Registros anteriores conservados en Operador: 0090 Red: 7, por filas "
                      "rechazadas sin clave en la hoja."),
            lineas.end());

  // Without them, the networks whose rows were all accepted are written.
  filas.erase(filas.begin() + 9);
  filas.erase(filas.begin() + 6);
  // The repeated row is reported at 9 instead of 10, because the row erased before it moved it up.
  imp = Comprobar(FormatoRedes(*def_), filas,
                  {"5: " + std::string(kMsgLocalidadNoExiste),
                   "6: " + std::string(kMsgOperadorNoExiste), "9: " + std::string(kMsgDuplicado)});
  const TResultadoEscritura w = imp->Grabar();
  // Seven rows are taken. The two of network 7 and the one of network 8 are inserted; the three of
  // network 9 and the one of operator 77 are rejected. The row of operator 77 names network 8 as
  // well, but does not hold back operator 90's network 8, so a network is told apart by operator
  // and number together.
  EXPECT_EQ(w.Insertados, 3);
  EXPECT_EQ(w.Rechazados, 4);
  // Network 7 keeps its description and has its localities replaced; 8 is new; 9, with a
  // rejected row, is not written at all, though one of its rows was accepted.
  EXPECT_EQ(Valor("select Descripcion from Redes where idOperador=90 and idRed=7"), "GUARDADA");
  EXPECT_EQ(Valor("select Descripcion from Redes where idOperador=90 and idRed=8"), "DEPTO 8");
  EXPECT_EQ(Filas("select idLocalidad from RedesDet where idOperador=90 and idRed=7 order by "
                  "idLocalidad"),
            (std::vector<std::string>{"76001", "76002"}));
  EXPECT_EQ(Valor("select count(*) from RedesDet where idOperador=90 and idRed=8"), "1");
  EXPECT_EQ(Valor("select count(*) from Redes where idOperador=90 and idRed=9"), "0");
  EXPECT_EQ(Valor("select count(*) from RedesDet where idOperador=90 and idRed=9"), "0");
  lineas = Lineas(imp->Bitacora().NombreArchivo());
  EXPECT_NE(std::find(lineas.begin(), lineas.end(),
                      "Registros anteriores conservados en Operador: 0090 Red: 9, por filas "
                      "rechazadas en la hoja."),
            lineas.end());
  // The shared lists were read again.
  EXPECT_TRUE(def_->qryRedes.Locate("idOperador;idRed", {platform::Value(90), platform::Value(8)}));
  Ejecutar("delete from Redes where idOperador=90 and idRed in (7, 8)");
  Ejecutar("delete from RedesDet where idOperador=90 and idRed in (7, 8)");
}

TEST_F(FormatosRedTest, MissingColumns) {
  using namespace client;
  // The networks list: a row without network is refused, not a failure of the reading.
  EXPECT_EQ(SinColumnas(FormatoRedes(*def_), {"idRed"}, Muestra("REDES.xls")).front(),
            "1: Columna idRed, no hallada en formato REDES.");
  // The same workbook with the full template has no errors, so the column blanked above was lost
  // to that import alone and the template itself was not damaged.
  EXPECT_EQ(Errores(*Leer(FormatoRedes(*def_), Muestra("REDES.xls"))).size(), 0u);
  // Without the column each row lacks its network and is refused one by one; the last message is
  // for row 7.
  EXPECT_EQ(SinColumnas(FormatoRedes(*def_), {"idRed"}, Muestra("REDES.xls")).back(),
            "7: " + std::string(kMsgRedNoReportada));
  EXPECT_FALSE(resultado_.Ofrecer);
  // CX-H1: both subscriber columns missing are announced together, before their own messages.
  EXPECT_EQ(SinColumnas(FormatoCXH1(modulos_->CXData(), *def_),
                        {"CoordX", "AbonServicioAlam", "AbonServicioInal", "NoEsSuperior"},
                        Muestra("CX-H1.xls")),
            (std::vector<std::string>{
                "1: Columna Latitud o CoordX, no hallada en formato CX-H1.",
                "1: Columna AbonServicio, no hallada en formato CX-H1.",
                "1: Columna AbonServicioAlam, no hallada en formato CX-H1.",
                "1: Columna AbonServicioInal, no hallada en formato CX-H1.",
                "2: El valor de latitud es incorrecto.", "3: El valor de latitud es incorrecto.",
                "4: El valor de latitud es incorrecto.", "5: El valor de latitud es incorrecto.",
                "6: El valor de latitud es incorrecto.", "7: El valor de latitud es incorrecto."}));
  // With one of the two subscriber columns present, the joint AbonServicio message does not appear
  // and the rows raise nothing.
  EXPECT_EQ(
      SinColumnas(FormatoCXH1(modulos_->CXData(), *def_), {"AbonServicioInal"},
                  Muestra("CX-H1.xls")),
      (std::vector<std::string>{"1: Columna AbonServicioInal, no hallada en formato CX-H1."}));
  // TX-H1: reported and not offered, but not an error of the diagnosis.
  avisos_.clear();
  EXPECT_EQ(SinColumnas(FormatoTXH1(modulos_->TXData()), {"NombreLocalidad"}, Muestra("TX-H1.xls")),
            (std::vector<std::string>{"1: Columna Localidad, no hallada."}));
  EXPECT_TRUE(resultado_.Ok);
  EXPECT_FALSE(resultado_.Ofrecer);
  // TR-H1: the locality is optional; the others carry the format's code.
  EXPECT_EQ(SinColumnas(FormatoTRH1(modulos_->TRData(), modulos_->CXData()),
                        {"idLocalidad", "CantTraficoTermIXLE"}, Muestra("TR-H1.xls")),
            (std::vector<std::string>{"1: Columna CantTraficoTermIXLE, no hallada en TR-H1.",
                                      "2: " + std::string(kMsgCentralOtraLocalidad)}));
  EXPECT_EQ(SinColumnas(FormatoGEH3(modulos_->GEdata(), *def_), {"idOperador", "TieneFuncionCama"},
                        Muestra("GE-H3.xls")),
            (std::vector<std::string>{"1: Columna idOperador, no hallada en formato GE-H3",
                                      "1: FuncionCama, no existente.",
                                      "1: No se leyó ninguna fila: el formato GE-H3 no indica la "
                                      "columna idOperador."}));
  // The column is spelled in the message as the format writes it, not as the template field is
  // named. Only the first error is compared; the ones that follow depend on the workbook.
  EXPECT_EQ(
      SinColumnas(FormatoMNH1(modulos_->MINData()), {"IXSaliente"}, Muestra("Mn-H1.xls")).front(),
      "1: Columna IXsaliente, no hallada en formato Mn-H1.");
}

// ---- traffic and routing by header names ----

// A row of the pair formats: operator, origin operator, origin exchange, destination operator,
// destination exchange, service, last column (two of them for the traffic: the first is a
// repeated header whose rightmost column wins).
std::vector<std::string> Par(const std::string& op, const std::string& opOrigen,
                             const std::string& origen, const std::string& opDestino,
                             const std::string& destino, const std::string& servicio,
                             std::vector<std::string> ultimas) {
  // Both localities are 76001 for any exchange, so a test row differs just in operators,
  // exchanges, service and the final cells.
  std::vector<std::string> fila = {op,        opOrigen,   T("76001"), T(origen),
                                   opDestino, T("76001"), T(destino), T(servicio)};
  fila.insert(fila.end(), ultimas.begin(), ultimas.end());
  return fila;
}

TEST_F(FormatosRedTest, TrafficByHeaderNames) {
  using namespace client;
  ProyectoDoce();
  // The headers are on the second row, below a title, and are written with spaces, a tab and mixed
  // case: they have to be found by name wherever they are. The numbers beside the rows are those
  // expected in the errors, and here they count the rows read and not the sheet rows, so the
  // skipped row, with operator 0, uses up no number.
  const test::Filas filas = {
      {T("REPORTE DE TRAFICO")},
      {T(" idOperador\t"), T("IdOperadorOrigen"), T("IDLOCALIDADORIGEN"), T("idCentralOrigen"),
       T("IDOPERADORDESTINO"), T("IDLOCALIDADDESTINO"), T("IDCENTRALDESTINO"), T("Servicio"),
       T("CantTrafico"), T("CANTTRAFICO")},
      Par(N(90), N(90), "CAP01", N(90), "CAP02", "ZORVEL", {N(-1), N(10)}),   // 1
      Par(N(0), N(90), "CAP01", N(90), "CAP02", "ZORVEL", {N(1), N(1)}),      // skipped
      Par(N(90), N(90), "CAP01", N(91), "IX001", "IXLD", {N(1), N(5)}),       // 2
      Par(N(91), N(77), "CAP01", N(90), "ZZZ", "XX", {N(1), N(-1)}),          // 3
      Par(N(90), N(90), "ZZZ", N(90), "CAP01", "IXTM", {N(1), N(1)}),         // 4
      Par(N(90), N(90), "CAP01", N(90), "CAP02", "ZORVEL", {N(1), N(1)}),     // 5
      Par(N(90), N(90), "CAP01", N(91), "X12345678A", "IXLD", {N(1), N(1)}),  // 6
      Par(N(90), N(90), "CAP01", N(91), "X12345678B", "IXLD", {N(1), N(1)}),  // 7
  };
  // Row 1 has no message because its rightmost traffic, 10, is used and the -1 is ignored. Row 5
  // repeats the exchanges and service of row 1 and is a duplicate although the traffic differs.
  // Rows 6 and 7 name exchanges that differ in the last letter alone; the node code is cut to its
  // length and both become the same, which is reported in the second.
  auto imp =
      Comprobar(FormatoTrafico(modulos_->TRData()), filas,
                {"3: " + std::string(kMsgOperadorAjeno), "3: " + std::string(kMsgOperadorOrigen),
                 "3: " + std::string(kMsgCentralDestino), "3: " + std::string(kMsgTrafico),
                 "3: " + std::string(kMsgServicio), "4: " + std::string(kMsgCentralOrigen),
                 "5: " + std::string(kMsgDuplicado), "6: " + std::string(kMsgCentralDestino),
                 "7: " + std::string(kMsgCentralDestino), "7: " + std::string(kMsgNodoCortado)},
                0);
  // The row with operator 0 is not counted: eight rows in the sheet, 7 read.
  EXPECT_EQ(resultado_.Filas, 7);
  EXPECT_FALSE(resultado_.Ofrecer);
  EXPECT_EQ(avisos_.back(), "El diagnóstico arroja inconsistencias");
  imp->Orig.First();
  EXPECT_EQ(imp->Orig.FieldByName("CantTrafico").AsFloat(), 10);
  imp->Orig.Next();
  // CAP01 is its own node, while the exchange of operator 91 gets the IX prefix.
  EXPECT_EQ(imp->Orig.FieldByName("idNodoOrigen").AsString(), "CAP01");
  EXPECT_EQ(imp->Orig.FieldByName("idNodoDestino").AsString(), "IXIX001");
  EXPECT_EQ(imp->Orig.FieldByName("Servicio").AsString(), "IXLD");

  // A sheet without the key headers; one with every header and no row is offered.
  auto sin = std::make_unique<TImportacion>(FormatoTrafico(modulos_->TRData()), *def_, carpeta_);
  // The import is built by hand because this reading ends in an exception. A missing key header
  // leaves no way to tell what the columns are, so it is thrown; the missing CantTrafico further
  // down is an entry of the errors page.
  sin->Abrir();
  sin->PrepararLectura(Libro("sin.xls", {{T("IDOPERADOR"), T("IDCENTRALORIGEN")}}, 0));
  try {
    sin->Leer();
    // Reached just when Leer returns normally. Without this the test would pass with no exception
    // at all, since the comparison is inside the handler.
    ADD_FAILURE() << "read without headers";
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(),
              std::string(kMsgSinEncabezados) + ": falta el encabezado IDCENTRALDESTINO.");
  }
  const std::string ninguna =
      "No se leyó ninguna fila: la columna idOperador (A) de la hoja Hoja1 está vacía o en cero "
      "desde la fila 2.";
  // With the title left out the headers are on row 1, so the message speaks of row 2 on. The page
  // has an entry and yet the write is offered, so Ofrecer cannot be deduced from an empty errors
  // page.
  Comprobar(FormatoTrafico(modulos_->TRData()), {filas[1]}, {"1: " + ninguna}, 0);
  EXPECT_TRUE(resultado_.Ok);
  EXPECT_TRUE(resultado_.Ofrecer);
  EXPECT_EQ(resultado_.Mensaje, ninguna);
  // A sheet without one of the columns is refused before its rows.
  Comprobar(
      FormatoTrafico(modulos_->TRData()),
      {{T("IDOPERADOR"), T("IDOPERADORORIGEN"), T("IDLOCALIDADORIGEN"), T("IDCENTRALORIGEN"),
        T("IDOPERADORDESTINO"), T("IDLOCALIDADDESTINO"), T("IDCENTRALDESTINO"), T("SERVICIO")},
       filas[2]},
      {"1: Columna CantTrafico, no hallada.",
       "1: No se leyó ninguna fila: la fila 1 de la hoja Hoja1 no tiene los encabezados del "
       "formato TRAFICO."},
      0);
  // The sheet has a row with operator 90, but it is not read: the missing header stops the reading
  // before the rows.
  EXPECT_EQ(resultado_.Filas, 0);
  EXPECT_FALSE(resultado_.Ofrecer);
}

TEST_F(FormatosRedTest, RoutingByHeaderNames) {
  using namespace client;
  const test::Filas filas = {
      {T("IDOPERADOR"), T("IDOPERADORORIGEN"), T("IDLOCALIDADORIGEN"), T("IDCENTRALORIGEN"),
       T("IDOPERADORDESTINO"), T("IDLOCALIDADDESTINO"), T("IDCENTRALDESTINO"), T("SERVICIO"),
       T("TIPORUTA")},
      Par(N(90), N(90), "CAP01", N(90), "CAP02", "ZORVEL", {T("directa")}),  // 2
      Par(N(90), N(90), "CAP01", N(91), "ZZZ", "IXLD", {T("h")}),            // 3
      Par(N(90), N(90), "ZZZ", N(90), "YYY", "ZORVEL", {T("x")}),            // 4
      Par(N(90), N(90), "CAP01", N(90), "CAP02", "ZORVEL", {N(0)}),          // 5
      Par(N(91), N(90), "CAP02", N(90), "CAP01", "ZORVEL", {T("T")}),        // 6
  };
  auto imp =
      Comprobar(FormatoEnrutamiento(modulos_->TRData()), filas,
                {"4: " + std::string(kMsgCentralOrigen), "4: " + std::string(kMsgCentralDestino),
                 "4: " + std::string(kMsgTipoRuta), "5: " + std::string(kMsgDuplicado),
                 "5: " + std::string(kMsgSinTipoRuta), "6: " + std::string(kMsgOperadorAjeno)},
                0);
  imp->Orig.First();
  // The route type is kept as one capital letter: "directa" gives D, and the "h" of the next row
  // gives H.
  EXPECT_EQ(imp->Orig.FieldByName("TipoRuta").AsString(), "D");
  imp->Orig.Next();
  EXPECT_EQ(imp->Orig.FieldByName("idNodoDestino").AsString(), "IXZZZ");
  EXPECT_EQ(imp->Orig.FieldByName("TipoRuta").AsString(), "H");
}

// ---- TR-H1 and TR-H2 ----

std::vector<std::string> TraficoIX(const std::string& op, const std::string& loc,
                                   const std::string& central, std::vector<double> v) {
  // Five fixed cells and then the traffic values, eight of them in the rows of these tests. The
  // first is the originated IXLD traffic, the second the terminated one and the seventh the
  // originated TRELMIK.
  std::vector<std::string> fila = {op, T(loc), T("LOC"), T(central), T("OPERADOR")};
  for (double x : v) fila.push_back(N(x));
  return fila;
}

TEST_F(FormatosRedTest, TRH1Messages) {
  using namespace client;
  // Row 3 is a duplicate of row 2 although its locality differs, so the locality is not part of
  // the key. Row 4 has traffic in the first and the seventh value, which belong to two services,
  // and a row may carry just one. Row 5 shows a chain: ABC is not a number, which leaves no
  // operator, and the checks on the exchange and the zeros still run.
  auto imp =
      Comprobar(FormatoTRH1(modulos_->TRData(), modulos_->CXData()),
                {TraficoIX(N(90), "76002", "IX001", {0.125, 0, 0, 0, 0, 0, 0, 0}),
                 TraficoIX(N(90), "76001", "IX001", {0, 0, 0, 0, 0, 5, 0, 0}),
                 TraficoIX(N(90), "76001", "CAP01", {1, 0, 0, 0, 0, 0, 1, 0}),
                 TraficoIX(T("ABC"), "76001", "ZZZ", {0, 0, 0, 0, 0, 0, 0, 0}),
                 TraficoIX(N(90), "76001", "CAP02", {-0.125, 0, 0, 0, 0, 0, 0, 0})},
                {"2: " + std::string(kMsgCentralOtraLocalidad), "3: " + std::string(kMsgDuplicado),
                 "4: " + std::string(kMsgDebeSerIX), "4: " + std::string(kMsgUnServicio),
                 "5: Hoja Hoja1, fila 5, columna idOperador: el valor ABC no es un número.",
                 "5: " + std::string(kMsgSinOperador), "5: " + std::string(kMsgCentralNoExiste),
                 "5: " + std::string(kMsgCeros), "6: " + std::string(kMsgDebeSerIX),
                 "6: " + std::string(kMsgNegativos)});
  EXPECT_FALSE(resultado_.Ofrecer);
  imp->Orig.First();
  // The traffic is rounded to two decimals with the half going away from zero, on both sides:
  // 0.125 gives 0.13 and -0.125 gives -0.13. The value is exact in binary, so it is a true half
  // and not the result of a representation error.
  EXPECT_EQ(imp->Orig.FieldByName("CantTraficoOrigIXLD").AsFloat(), 0.13);
  EXPECT_EQ(imp->Orig.FieldByName("idNodo").AsString(), "IXIX001");
  imp->Orig.Last();
  EXPECT_EQ(imp->Orig.FieldByName("CantTraficoOrigIXLD").AsFloat(), -0.13);
}

// The caps are a factor times the subscribers of the locality. The setup builds a network with a
// single exchange that has subscribers, L201 with 2000, so that the limits are round: 0.5 × 2000 =
// 1000 for the IX traffic and 0.02 × 2000 = 40 for TRELMIK.
TEST_F(FormatosRedTest, TRH1CapsPerSubscriber) {
  using namespace client;
  ProyectoDoce();
  Ejecutar("delete from Centrales where idOperador=90 and idRed=2");
  Ejecutar("delete from RedesDet where idOperador=90 and idRed=2");
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (90, 2, '76001')");
  for (const std::string c : {"'IX201', 'IX', 0", "'IX202', 'IX', 0", "'L201', 'LS', 2000"})
    Ejecutar(std::string("insert into Centrales (IdOperador, idRed, IdCentral, "
                         "ClaseCentral, CantAbonadosEnServicio) values (90, 2, ") +
             c + ")");
  // The rows name 76001, and an exchange of another locality would get a message of its own and
  // hide the result of the caps.
  Ejecutar("update Centrales set IdLocalidad='76001' where idOperador=90 and idRed=2");
  Ejecutar("update Proyectos set idRed=2 where idProyecto=12");
  Ejecutar("update Parametros set tope_trh1_a=0.5, tope_trh1_b=0.02");
  def_->AbrirCatalogos();
  const auto leer = [&](double ix, double trelmik) {
    return Comprobar(FormatoTRH1(modulos_->TRData(), modulos_->CXData()),
                     {TraficoIX(N(90), "76001", "IX201", {ix, 0, 0, 0, 0, 0, 0, 0}),
                      TraficoIX(N(90), "76001", "IX202", {0, 0, 0, 0, 0, 0, trelmik, 0})},
                     {});
  };
  // Exactly on the caps, 1000 and 40, is still accepted.
  leer(1000, 40);
  EXPECT_TRUE(resultado_.Ofrecer);
  avisos_.clear();
  auto imp =
      Leer(FormatoTRH1(modulos_->TRData(), modulos_->CXData()),
           Libro("tope.xls", {TraficoIX(N(90), "76001", "IX201", {1000.01, 0, 0, 0, 0, 0, 0, 0}),
                              TraficoIX(N(90), "76001", "IX202", {0, 0, 0, 0, 0, 0, 40.01, 0})}));
  EXPECT_EQ(Errores(*imp),
            (std::vector<std::string>{
                "0: " + std::string(kMsgTopeOrigIX),
                "0: Localidad 76001: Cantidad no válida, de tráfico originado de TRELMIK."}));
  EXPECT_FALSE(resultado_.Ofrecer);
  // A cap of 0 is the default 0.025.
  Ejecutar("update Parametros set tope_trh1_a=0");
  // The parameter was changed in the table, and the reading takes it from the open query, which
  // has to be read again. With 0.025 the cap is 50 for the 2000 subscribers, and 50.01 exceeds it.
  // The value is now in the second cell, so the message is the one for terminated traffic.
  Reabrir(def_->qryParametros);
  imp = Leer(FormatoTRH1(modulos_->TRData(), modulos_->CXData()),
             Libro("cero.xls", {TraficoIX(N(90), "76001", "IX201", {0, 50.01, 0, 0, 0, 0, 0, 0})}));
  EXPECT_EQ(Errores(*imp), (std::vector<std::string>{"0: " + std::string(kMsgTopeTermIX)}));
  // Puts the factors and the network of project 12 back, because the other readings take them from
  // the same tables.
  Ejecutar("update Parametros set tope_trh1_a=0.025, tope_trh1_b=0.02");
  Ejecutar("delete from Centrales where idOperador=90 and idRed=2");
  Ejecutar("delete from RedesDet where idOperador=90 and idRed=2");
  Ejecutar("update Proyectos set idRed=1 where idProyecto=12");
  def_->AbrirCatalogos();
}

TEST_F(FormatosRedTest, TRH2Messages) {
  using namespace client;
  const auto fila = [](const std::string& loc, const std::string& central, std::vector<double> v) {
    std::vector<std::string> f = {N(90), T(loc), T("LOC"), T(central), T("NOMBRE")};
    for (double x : v) f.push_back(N(x));
    return f;
  };
  Comprobar(
      FormatoTRH2(modulos_->TRData(), modulos_->CXData()),
      {fila("76001", "CAP02", {0, 0, 0, 0, 0}), fila("76002", "NOR01", {62.5, 0, 0, 0, 0}),
       fila("76003", "NOR02", {37.51, 0, -1, 0, -2}), fila("76001", "CAP01", {0, 0, 0, 0, 0}),
       fila("76001", "IX001", {0, 0, 0, 0, 0}), fila("76001", "CAP02", {0, 0, 0, 0, 0}),
       fila("76001", "ZZZ", {0, 0, 0, 0, 0})},
      {"4: Valor de Tráfico Originado TRELMIK por encima del máximo valor permitido.",
       "4: " + std::string(kMsgNegativos), "5: " + std::string(kMsgClaseTS),
       "6: " + std::string(kMsgNoDebeSerIX), "7: " + std::string(kMsgDuplicado),
       "8: " + std::string(kMsgCentralNoExiste), "0: RSU01" + std::string(kMsgCentralFaltante),
       "0: RSU02" + std::string(kMsgCentralFaltante)});
  EXPECT_FALSE(resultado_.Ofrecer);
}

// ---- transmission ----

TEST_F(FormatosRedTest, RepeatersMessagesAndAllOrNothing) {
  using namespace client;
  const auto fila = [](const std::string& op, const std::string& id, const std::string& tipo,
                       const std::string& red, const std::string& propiedad,
                       const std::string& altura) {
    return std::vector<std::string>{op,          T("VALLE"),   T("CALI"), T(id),
                                    T("NOMBRE"), N(1),         T(tipo),   T(red),
                                    N(1),        T(propiedad), altura,    T("TORRE")};
  };
  // Sheet row 2 is good and in lower case, so the texts are compared without regard to case. The
  // heights mark the limits: 1 and 120 pass, 121 and an empty cell do not. The code of row 3, cut
  // to five characters, would be the R0001 of row 2.
  const test::Filas filas = {fila(N(90), "r0001", "activa", "zorvel", "propia", N(1)),
                             fila(N(90), "R0001X", "ACTIVO", "LD", "PROPIA", N(120)),
                             fila(N(91), "R0003", "PASIVA", "XX", "AJENA", N(121)),
                             fila(T("ABC"), "R0004", "TERMINAL", "TMR", "ARRENDADA", kVacia)};
  // A code longer than its field is refused whole, never cut to one that exists.
  Comprobar(FormatoTXH1(modulos_->TXData()), filas,
            {"3: Hoja Hoja1, fila 3, columna idRepetidora: el texto tiene 6 caracteres y el campo "
             "admite 5.",
             "3: " + std::string(kMsgTipoRepetidora), "4: " + std::string(kMsgOperadorAjeno),
             "4: " + std::string(kMsgRedPertenencia), "4: " + std::string(kMsgPropiedad),
             "4: " + std::string(kMsgAltura),
             "5: Hoja Hoja1, fila 5, columna idOperador: el valor ABC no es un número.",
             "5: " + std::string(kMsgSinOperador), "5: " + std::string(kMsgAltura)});
  EXPECT_FALSE(resultado_.Ofrecer);
  // A workbook with one bad row writes nothing: the stored repeaters stay.
  const std::string antes = Valor("select count(*) from Repetidoras where idProyecto=900");
  // A good row with a bad one. The bad one alone gives the three errors: the operator that is not
  // a number, the operator that is therefore missing, and the height.
  const TResultadoImportacion r = ImportarLibro(FormatoTXH1(modulos_->TXData()), *def_, carpeta_,
                                                Libro("una.xls", {filas[0], filas[3]}));
  EXPECT_FALSE(r.Grabado);
  EXPECT_EQ(r.Errores.size(), 3u);
  EXPECT_EQ(Valor("select count(*) from Repetidoras where idProyecto=900"), antes);
}

TEST_F(FormatosRedTest, LinksMessages) {
  using namespace client;
  const auto fila = [](const std::string& op, int id, const std::string& medio,
                       const std::string& a, const std::string& b, double km) {
    return std::vector<std::string>{op,   N(id),  T(medio), T(a),      T("A"),
                                    T(b), T("B"), N(km),    T("76001")};
  };
  // The distances mark the limits: 0 and 250 pass, 250.5 and -1 do not. Either end may be a
  // locality code such as 76001 or an exchange code such as CAP02, and row 3 has the same node at
  // both ends without a message. Row 4 repeats the number 2, and neither CAP011 nor ZZZ is a known
  // node.
  Comprobar(
      FormatoTXH2(modulos_->TXData(), *def_),
      {fila(N(90), 1, "fibra", "76001", "CAP02", 0), fila(N(90), 2, "RADIO", "76001", "76001", 250),
       fila(N(90), 2, "COBRE", "CAP011", "ZZZ", 250.5),
       fila(N(91), 3, "FIBRA", "76001", "CAP02", -1)},
      {"4: " + std::string(kMsgMedioTX), "4: " + std::string(kMsgEnlaceDuplicado),
       "4: " + std::string(kMsgSinNodoOrigen), "4: " + std::string(kMsgSinNodoCorresponsal),
       "4: " + std::string(kMsgDistanciaEnlace), "5: " + std::string(kMsgOperadorAjeno),
       "5: " + std::string(kMsgDistanciaEnlace)});
  EXPECT_FALSE(resultado_.Ofrecer);
}

// ---- management, lines and minutes ----

TEST_F(FormatosRedTest, ManagementLinesAndMinutesMessages) {
  using namespace client;
  // The interface cost has to be above zero: 0.01 passes, 0 and an empty cell do not. Row 3 is a
  // duplicate of row 2 although row 2 was refused, so rejected rows also count for the
  // repetitions. Operator 91 exists but is another's, while 77 does not exist and gets that
  // message alone.
  Comprobar(FormatoGEH2(modulos_->GEdata()),
            {{N(90), N(-1), N(0), N(0), N(0), N(0.01)},
             {N(90), N(1), N(1), N(1), N(1), N(0)},
             {N(91), N(1), N(1), N(1), N(1), kVacia},
             {N(77), N(1), N(1), N(1), N(1), N(1)}},
            {"2: Hoja Hoja1, fila 2, columna CostoParCartografia: el valor -1 no puede ser "
             "negativo.",
             "3: " + std::string(kMsgDuplicado), "3: " + std::string(kMsgCostoInterfaces),
             "4: " + std::string(kMsgOperadorAjeno), "4: " + std::string(kMsgCostoInterfaces),
             "5: " + std::string(kMsgOperadorNoExiste)});
  EXPECT_FALSE(resultado_.Ofrecer);
  // The operator is the whole key here, so the second row for 90 is a duplicate whatever its
  // lines. Both 0 and -3 are refused.
  auto lineas =
      Comprobar(FormatoCXH2(modulos_->CXData()),
                {{N(90), N(12.5)}, {N(90), N(0)}, {N(91), N(-3)}, {T("X"), N(5)}},
                {"3: " + std::string(kMsgDuplicado), "3: " + std::string(kMsgLineasLE),
                 "4: " + std::string(kMsgOperadorAjeno), "4: " + std::string(kMsgLineasLE),
                 "5: Hoja Hoja1, fila 5, columna idOperador: el valor X no es un número.",
                 "5: " + std::string(kMsgSinOperador)});
  lineas->Orig.First();
  // The field holds whole lines, and 12.5 is stored as 12.
  EXPECT_EQ(lineas->Orig.FieldByName("CantLineasLE").AsInteger(), 12);
  const auto minutos = [](int red, double trelmik, double entrante, double pulsos, double lineas) {
    return std::vector<std::string>{N(90), N(red),      T("VALLE"), N(trelmik), N(1),
                                    N(1),  N(entrante), N(pulsos),  N(lineas)};
  };
  // Row 3 repeats network 1 and has zero TRELMIK minutes. Networks 2 and 3 are not the project's,
  // but their rows are still checked to the end. The 0.5 and 0.9 of row 5 are refused, although
  // they are above zero: the decimals are dropped, as in the 2.7 of row 2, which is stored as 2.
  auto imp = Comprobar(
      FormatoMNH1(modulos_->MINData()),
      {minutos(1, 1, 1, 2.7, 1), minutos(1, 0, 1, 1, 1), minutos(2, 1, 0, 1, 1),
       minutos(3, 1, 1, 0.5, 0.9)},
      {"3: " + std::string(kMsgDuplicado),
       "3: Valor de TRELMIK no es correcto, debe ser mayor o igual a cero.",
       "3: " + std::string(kMsgMinutosCero), "4: " + std::string(kMsgRedAjena),
       "4: " + std::string(kMsgMinutosCero), "5: " + std::string(kMsgRedAjena),
       "5: Valor de RelacionImpulsosPorMin no es correcto, debe ser mayor o igual a cero.",
       "5: Valor de LineasEnServicio no es correcto, debe ser mayor o igual a cero.",
       "5: " + std::string(kMsgMinutosCero)});
  imp->Orig.First();
  EXPECT_EQ(imp->Orig.FieldByName("RelacionImpulsosPorMin").AsFloat(), 2);
  EXPECT_FALSE(resultado_.Ofrecer);
}

TEST_F(FormatosRedTest, WritesMarkTheProcessesTheirDataFeeds) {
  using namespace client;
  ProyectoDoce();
  // Clears the marks before the first write; the same is done before each import whose marks are
  // compared below, or the earlier ones would add to them.
  SinMarcas(12);
  // GE-H3 replaces the rows of the operator's network; the equipment feeds the management
  // costs too.
  const TResultadoImportacion r = ImportarLibro(
      FormatoGEH3(modulos_->GEdata(), *def_), *def_, carpeta_,
      Libro("geh3.xls", {{N(90), T("cx"), T("EQ1"), N(1), N(1), T("G"), T("si")},
                         {N(90), T("TX"), T("EQ1"), N(1), N(1), T("G"), T("TRUE")},
                         {N(90), T("GE"), T("EQ1"), N(1), N(1), T("G"), T("verdadero")}}));
  EXPECT_EQ(r.Lectura.Mensaje, kMsgLeidoCorrecto);
  EXPECT_EQ(r.Escritura.Insertados, 3);
  EXPECT_EQ(r.Escritura.Rechazados, 0);
  // Of the three texts si, TRUE and verdadero, two are stored as 1. The remaining row is not
  // refused: the three are inserted.
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idOperador=90 and idRed=1 and "
                  "TieneFuncionCama=1"),
            "2");
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idOperador=90 and idRed=1"), "3");
  // Processes 0, 1 and 6.
  EXPECT_EQ(Procesos(12), "11....1...");
  // A rejected component or an equipment given twice keeps the network's rows as they are.
  const TResultadoImportacion rechazo = ImportarLibro(
      FormatoGEH3(modulos_->GEdata(), *def_), *def_, carpeta_,
      Libro("geh3-mal.xls", {{N(90), T("CX"), T("EQ9"), N(1), N(1), T("G"), T("SI")},
                             {N(90), T("SW"), T("EQ9"), N(1), N(1), T("G"), T("SI")},
                             {N(90), T("CX"), T("EQ9"), N(2), N(1), T("G"), T("SI")}}));
  EXPECT_EQ(rechazo.Errores, (std::vector<std::string>{"3: " + std::string(kMsgComponente),
                                                       "4: " + std::string(kMsgDuplicado)}));
  EXPECT_EQ(rechazo.Escritura.Insertados, 0);
  EXPECT_EQ(rechazo.Escritura.Rechazados, 3);
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idOperador=90 and idRed=1"), "3");
  // No row of EQ9 got in, which the count of 3 above would not show if one had replaced an older
  // row.
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idEquipo='EQ9'"), "0");
  // MN-H1: the minutes feed process 2 besides the outside plant; the log names the key.
  SinMarcas(12);
  ASSERT_TRUE(ImportarLibro(FormatoMNH1(modulos_->MINData()), *def_, carpeta_, Muestra("Mn-H1.xls"))
                  .Grabado);
  EXPECT_EQ(Procesos(12), "111.......");
  std::vector<std::string> log;
  // The log is looked for by the beginning of its name, with the operator padded to three digits
  // and the format's code. If nothing matches, `log` stays empty and the check below fails. If
  // several files match, the last one visited is used.
  for (const auto& e : std::filesystem::directory_iterator(carpeta_))
    if (e.path().filename().string().rfind("P090_Mn-H1_", 0) == 0) log = Lineas(e.path());
  // The text is compared whole, including the missing space between 0012 and Operador.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Registros anteriores eliminados en Proyecto: 0012Operador: 0090 Red: 1"),
            log.end());
  // TX-H1 marks the transmission processes.
  SinMarcas(12);
  ASSERT_TRUE(ImportarLibro(FormatoTXH1(modulos_->TXData()), *def_, carpeta_, Muestra("TX-H1.xls"))
                  .Grabado);
  // Processes 4 and 5, and no longer 0 to 2, because the marks of the minutes were cleared before
  // this import.
  EXPECT_EQ(Procesos(12), "....11....");
  // GE-H3 again, with the sample: the rows of the operator's network are replaced.
  ASSERT_TRUE(
      ImportarLibro(FormatoGEH3(modulos_->GEdata(), *def_), *def_, carpeta_, Muestra("GE-H3.xls"))
          .Grabado);
  // The sample brings 4 rows and 3 were stored: 4 and not 7 shows that they were replaced and not
  // added.
  EXPECT_EQ(Valor("select count(*) from GestionFallas where idOperador=90 and idRed=1"), "4");
}

}  // namespace
