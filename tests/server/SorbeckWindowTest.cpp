// The server's main window end to end: the start-up on a site built on disk, "&Ingresar", the
// query services answering real clients on loopback (named queries, SQL with parameters, change
// logs), the request counter, the switch to another installation while a client is connected,
// and the refusals of a server that cannot serve.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "common/Ayuda.h"
#include "engine/base/OsLayer.h"
#include "platform/net/NetError.h"
#include "server/ServerTestSupport.h"
#include "server/ui/MainQUENTOServerForm.h"

namespace servertest {
namespace {

using platform::Value;
using server::TMainQUENTOServerForm;
using Rows = std::vector<std::string>;

// Holds what the window is given: an in-memory list of installations, the answer of the chooser
// and a list that collects its error messages, so that no dialog has to be driven. A test adjusts
// entidades, server and help_ first, then calls Start, then Ingresar. The window keeps a pointer
// to entidades and its callbacks capture the fixture, so it must not outlive either.
class SorbeckWindowTest : public SiteTest {
 protected:
  // The first row listens on the fixture's port and the second on a free port of its own, so that
  // a test can tell which row gave the binding. The macro leaves SetUp when the base failed,
  // before site and port are read.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SiteTest::SetUp());
    entidades.List = {{1, "Andina S.A.", site.Def1, "127.0.0.1", port},
                      {2, "Orinoco Ltda.", site.Def2, "127.0.0.1", FreePort()}};
  }
  // The window goes first, while the site its server works on and the members its callbacks use
  // are still there.
  void TearDown() override {
    form.reset();
    SiteTest::TearDown();
  }

  // Builds the window from the fixture's members as they stand now. help_ and server are copied
  // here, so setting them later has no effect on this window, while the rows of entidades and the
  // value of choice are read when the window asks for them. A second Start needs form.reset()
  // before it: the assignment would otherwise build the new window while the old one still lives.
  void Start() {
    TMainQUENTOServerForm::Settings s;
    s.ExeDir = site.ExeDir;
    s.Entidades = &entidades;
    s.Chooser = [this](server::InstallationSource&) { return choice; };
    s.ShowError = [this](const std::string& message) { errors.push_back(message); };
    s.Help = help_;
    s.Server = server;
    form = std::make_unique<TMainQUENTOServerForm>(std::move(s));
  }
  // Calls the menu item's handler directly with the chooser's answer prepared. The answer stays in
  // choice afterwards, so a test of a cancelled choice has to reset it.
  void Ingresar(std::int16_t id) {
    choice = id;
    form->Ingresar1Click();
  }
  // The folder of Def as the window keeps it, with "/" between its parts.
  std::string DefFolder() const {
    std::string folder = form->DefDirectory();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
  }
  // The request count as the window shows it, empty until the first request is counted. The panel
  // is brought up to date by calls queued to the window's thread, so a test waits for a value with
  // WaitFor instead of reading it right after an answer.
  std::string Counter() const { return form->Panel(4)->text().toStdString(); }

  MemoryInstallations entidades;
  // Without a value, the chooser answers as if the operator had cancelled.
  std::optional<std::int16_t> choice;
  // The messages in the order the window gave them. Tests go on adding to the list, so a second
  // refusal is found at index 1.
  std::vector<std::string> errors;
  std::unique_ptr<TMainQUENTOServerForm> form;
  // Not owned. A test points it to a local of its own, which dies before TearDown runs, so such a
  // test resets form itself at its end.
  common::TfrmAyuda* help_ = nullptr;
  platform::ServerSettings server;
};

// Counts the flushes of files (OSFlushFile) while it is installed.
class FlushCounter final : public engine::OSDiskWatch {
 public:
  // The engine is given a plain pointer to this object, hence no copies. The destructor leaves no
  // watch installed, rather than restoring an earlier one, so two counters must not overlap.
  FlushCounter() { engine::OSSetDiskWatch(this); }
  ~FlushCounter() { engine::OSSetDiskWatch(nullptr); }
  FlushCounter(const FlushCounter&) = delete;
  FlushCounter& operator=(const FlushCounter&) = delete;
  // Returns the flushes since the last call and starts again from zero in one atomic step: a flush
  // arriving from another thread in between is counted in this call or in the next, never lost.
  int Take() { return flushes_.exchange(0); }

  // The interface's other events are ignored. Flushes of folders are left out too: only Flushed,
  // for a file, adds to the count.
  void Wrote(const engine::OSFileId&, std::uint64_t, const void*, std::size_t) override {}
  void Resized(const engine::OSFileId&, std::uint64_t) override {}
  void Flushed(const engine::OSFileId&) override { ++flushes_; }
  void Created(const std::string&, const engine::OSFileId&) override {}
  void Deleted(const std::string&) override {}
  void Renamed(const std::string&, const std::string&) override {}
  void FolderFlushed(const std::string&) override {}

 private:
  std::atomic<int> flushes_{0};
};

// The two rows have different ports, so the check of ListeningPort tells the first row's binding
// from that of the chosen row.
TEST_F(SorbeckWindowTest, OpensTheChosenInstallationOnTheFirstRowsBinding) {
  Start();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quarnel / Servidor QUENTO");
  EXPECT_FALSE(form->Serving());
  EXPECT_EQ(form->BindingPort(), port);

  // The second installation is chosen; the listener still takes the first row's port.
  Ingresar(2);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(form->Serving());
  EXPECT_EQ(form->ListeningPort(), port);
  EXPECT_EQ(form->Panel(1)->text().toStdString(), " Orinoco Ltda.");
  EXPECT_TRUE(form->Panel(2)->text().isEmpty());
  EXPECT_FALSE(form->EntidadesItem()->isEnabled());
  EXPECT_TRUE(form->IngresarItem()->isEnabled());

  // A cancelled choice changes nothing; an id no row holds (the row gone since it was chosen)
  // is told, and changes nothing either.
  choice.reset();
  // The handler is called directly because Ingresar would put a value back into choice.
  form->Ingresar1Click();
  EXPECT_TRUE(errors.empty());
  Ingresar(99);
  EXPECT_EQ(errors, std::vector<std::string>{"No hay una entidad registrada con el número 99."});
  // Installation 2 is still the one served: neither the cancelled choice nor the unknown id 99
  // moved the server to another folder.
  EXPECT_EQ(DefFolder(), site.Def2);
  EXPECT_TRUE(form->Serving());
}

// The counts are exact, so a request added in the middle changes the final one: 3 spellings of the
// named query, then @Nada, the select, the update, the check after it, the insert and @proyectos
// make 9. The refused @Nada counts like the others, and the logon does not count.
TEST_F(SorbeckWindowTest, ServesNamedQueriesAndSqlAndCountsEveryRequest) {
  Start();
  Ingresar(1);
  ASSERT_TRUE(form->Serving()) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(Counter().empty());
  Client c(port, "Supervisor", "clave maestra");

  const Rows operadores = {"1|Andina|0", "2|Caribe|0", "3|Pacífico|1"};
  for (const char* text : {"@Operadores", "@OPERADORES", "@operadores"}) {
    EXPECT_EQ(c.Rows(text), operadores) << text;
  }
  EXPECT_TRUE(WaitFor([&] { return Counter() == "3"; })) << Counter();

  EXPECT_EQ(c.Error("@Nada"), "Query Nada not defined.");

  auto q = c.Query("select Nombre from Operadores where idOperador = :id");
  q->ParamByName("id").SetAsSmallInt(3);
  q->Open();
  EXPECT_EQ(q->FieldValue("Nombre").ToString(), "Pacífico");

  // The condition idOperador < 3 holds for rows 1 and 2, hence 2 rows affected and row 3 keeping
  // its Estado of 1.
  auto update = c.Query("update Operadores set Estado = :e where idOperador < :id");
  update->ParamByName("e").SetAsSmallInt(5);
  update->ParamByName("id").SetAsSmallInt(3);
  update->ExecSQL();
  EXPECT_EQ(update->RowsAffected(), 2);
  EXPECT_EQ(c.Rows("select idOperador, Estado from Operadores order by idOperador"),
            (Rows{"1|5", "2|5", "3|1"}));

  // Declared fields: the result has exactly those, in that order.
  auto insert = c.Query(
      "insert into Proyectos (idProyecto, Nombre, Fecha, idOperador, idUsuario, idDummy) "
      "values (10, 'Red troncal', :f, 1, 'ana', 4)");
  insert->ParamByName("f").SetAsDate(platform::DateTime::FromDate(2024, 3, 15));
  insert->ExecSQL();
  auto proyectos = c.Query("@proyectos");
  proyectos->Open();
  std::vector<std::string> names;
  for (int i = 0; i < proyectos->FieldCount(); ++i) {
    names.push_back(proyectos->Fields(i).FieldName());
  }
  // The insert also filled idDummy, which is absent here: a column of the table that the query
  // does not declare does not reach the client. The names come in the spelling of the declaration,
  // as in IdProyecto where the insert wrote idProyecto.
  EXPECT_EQ(names, (std::vector<std::string>{"IdProyecto", "Nombre", "Fecha", "IdOperador", "idRed",
                                             "Observaciones", "Estado", "IdMoneda", "IdUsuario",
                                             "CalculadoEn", "PorcProgreso"}));
  EXPECT_EQ(proyectos->FieldValue("Nombre").ToString(), "Red troncal");
  EXPECT_EQ(proyectos->FieldValue("Fecha").ToDateTime(), platform::DateTime::FromDate(2024, 3, 15));
  EXPECT_TRUE(WaitFor([&] { return Counter() == "9"; })) << Counter();
}

// Clients served side by side: every request is added once to the count the panel shows, which
// is read back from the panel's text.
TEST_F(SorbeckWindowTest, CountsEveryRequestOfClientsServedAtOnce) {
  Start();
  Ingresar(1);
  ASSERT_TRUE(form->Serving()) << (errors.empty() ? "" : errors.front());
  // Puts a known number in the panel to count on from: 3 clients with 30 requests each must lead
  // from 40 to 130. A counter kept apart from the text would end at 90.
  form->Panel(4)->setText("40");
  constexpr int kClients = 3;
  constexpr int kRequests = 30;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    // The logons are done here one after another, so the threads below only send queries.
    clients.push_back(std::make_unique<Client>(port, "Supervisor", "clave maestra"));
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (auto& c : clients) {
    // An answer counts only when it has the three operators, so the wait below also fails when a
    // client gets a wrong number of rows.
    threads.emplace_back([&c, &answered] {
      for (int r = 0; r < kRequests; ++r) answered += c->Rows("@Operadores").size() == 3 ? 1 : 0;
    });
  }
  // The window's thread runs its queued calls while the clients are served.
  EXPECT_TRUE(WaitFor([&] { return answered == kClients * kRequests; }));
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(WaitFor([&] { return Counter() == std::to_string(40 + kClients * kRequests); }))
      << Counter();
  // Runs whatever is still queued for the window, so that a request added twice would show as a
  // count above 130.
  QCoreApplication::processEvents();
  EXPECT_EQ(Counter(), std::to_string(40 + kClients * kRequests));
}

// With the scales 100, 300 and 500 stored, asking for 250 gives 300, a scale that is stored gives
// itself, and 600, above them all, gives no row. Asking for 100 also shows that one row comes
// back, though all three scales are at or above it.
TEST_F(SorbeckWindowTest, PriceScalesFollowTheLowestScaleAtOrAboveTheOneAsked) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  for (int scale : {100, 300, 500}) {
    auto insert =
        c.Query("insert into Precios (idItem, idMoneda, Escala, Precio) values ('X1', 1, :e, :p)");
    insert->ParamByName("e").SetAsFloat(scale);
    insert->ParamByName("p").SetAsCurrency(platform::Currency{scale * 10000});
    insert->ExecSQL();
  }
  const struct {
    double Escala;
    Rows Expected;
  } cases[] = {{250, {"300"}}, {100, {"100"}}, {500, {"500"}}, {600, {}}};
  for (const auto& t : cases) {
    auto q = c.Query("@BuscarPrecio");
    // The client holds only the name of this query, not its text, so the parameters are added by
    // name and type here. Queries sent as SQL find theirs with ParamByName.
    q->GetParams().Add("idItem").SetAsString("X1");
    q->GetParams().Add("idMoneda").SetAsSmallInt(1);
    q->GetParams().Add("Escala").SetAsFloat(t.Escala);
    q->Open();
    Rows scales;
    for (q->First(); !q->Eof(); q->Next()) scales.push_back(q->FieldValue("escala").ToString());
    EXPECT_EQ(scales, t.Expected) << t.Escala;
  }
}

// The edits stay in the client's dataset until ApplyUpdates sends them together, while the delete
// of row 3 through a second query runs at once. That order makes row 3 vanish between the reading
// of the dataset and the writing of its edit.
TEST_F(SorbeckWindowTest, ResolvesEditedDeletedAndVanishedRowsIntoTheTableTheClientNames) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  auto q = c.Query("@Operadores");
  q->SetTableName("Operadores");
  q->SetKeyFields("*");
  q->Open();
  ASSERT_TRUE(q->Locate("idOperador", {Value(1)}));
  q->Edit();
  q->SetFieldValue("Nombre", Value("Andina Móvil"));
  q->Post();
  ASSERT_TRUE(q->Locate("idOperador", {Value(2)}));
  q->Delete();
  // Row 3 vanishes on the server before its edit is written: the edit inserts it again.
  c.Query("delete from Operadores where idOperador = 3")->ExecSQL();
  ASSERT_TRUE(q->Locate("idOperador", {Value(3)}));
  q->Edit();
  q->SetFieldValue("Estado", Value(9));
  q->Post();
  q->Append();
  q->SetFieldValue("idOperador", Value(4));
  q->SetFieldValue("Nombre", Value("Ñandú"));
  q->Post();
  // Returns the number of rows refused, so 0 means that the two edits, the delete and the append
  // were all written.
  EXPECT_EQ(q->ApplyUpdates(), 0);
  // Row 3 has its old Nombre although only Estado was edited: the insert that replaces the failed
  // update takes the whole row from the client's copy. Row 4 was appended without an Estado and
  // holds NULL.
  EXPECT_EQ(c.Rows("@Operadores"), (Rows{"1|Andina Móvil|0", "3|Pacífico|9", "4|Ñandú|NULL"}));
}

// Key 1 belongs to Andina already, so the first appended row is refused and the second, with the
// new key 8, goes in. One refusal neither throws nor undoes the rest, unlike the all-or-nothing
// resolver of TestDebCred.
TEST_F(SorbeckWindowTest, RefusedRowsAreReportedAndTheOthersWritten) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  auto q = c.Query("select * from Operadores");
  q->SetTableName("Operadores");
  q->SetKeyFields("idOperador");
  q->Open();
  q->AppendRecord({Value(1), Value("Repetido"), Value(0)});
  q->AppendRecord({Value(8), Value("Nuevo"), Value(0)});
  std::vector<std::string> refused;
  q->OnResolveError = [&](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
    // Values holds the refused row in the order of the fields, so index 1 is Nombre.
    refused.push_back(e.Values.at(1).ToString());
  };
  EXPECT_EQ(q->ApplyUpdates(), 1);
  EXPECT_EQ(refused, (Rows{"Repetido"}));
  EXPECT_EQ(c.Rows("select idOperador, Nombre from Operadores where idOperador in (1, 8)"),
            (Rows{"1|Andina", "8|Nuevo"}));
}

// The rows of a resolve go in through one insert prepared for their dataset: a refused row in
// the middle does not stop the rows after it, and each row is written with its own values, NULLs
// in their places, in one resolve as in the next.
TEST_F(SorbeckWindowTest, EachInsertedRowIsWrittenOrRefusedWithItsOwnValues) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  const struct {
    std::vector<std::vector<Value>> Appended;
    Rows Refused;
  } resolves[] = {
      {{{Value(10), Value("Diez"), Value(5)},
        {Value(1), Value("Repetido"), Value(0)},
        {Value(11), Value(), Value(7)},
        {Value(10), Value("Otra vez"), Value(0)},
        {Value(12), Value("Doce"), Value()}},
       {"1|Repetido", "10|Otra vez"}},
      {{{Value(12), Value("Doce otra"), Value(1)}, {Value(13), Value("Trece"), Value(3)}},
       {"12|Doce otra"}},
  };
  // The second resolve depends on the first, which left key 12 in the table. In the first, the
  // second row with key 10 collides with one inserted moments before in the same resolve, not with
  // a row that was there at the start.
  for (const auto& r : resolves) {
    auto q = c.Query("select * from Operadores");
    q->SetTableName("Operadores");
    q->SetKeyFields("idOperador");
    q->Open();
    std::vector<std::string> refused;
    q->OnResolveError = [&](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
      refused.push_back(e.Values.at(0).ToString() + "|" + e.Values.at(1).ToString());
    };
    for (const std::vector<Value>& row : r.Appended) q->AppendRecord(row);
    EXPECT_EQ(q->ApplyUpdates(), static_cast<int>(r.Refused.size()));
    EXPECT_EQ(refused, r.Refused);
  }
  // Row 1 is read as well, to show that the refused row with its key did not overwrite Andina.
  // Rows 11 and 12 have their NULLs in different columns, so a value left over from the row before
  // would show in one of them.
  EXPECT_EQ(c.Rows("select idOperador, Nombre, Estado from Operadores where idOperador = 1 or "
                   "idOperador >= 10 order by idOperador"),
            (Rows{"1|Andina|0", "10|Diez|5", "11|NULL|7", "12|Doce|NULL", "13|Trece|3"}));
}

// Inserted rows are appended in a run whose index entries wait: an UPDATE or DELETE after them
// in the same resolve finds the table whole, and a row that an edit of a vanished row inserts
// again meets the appended rows' keys.
TEST_F(SorbeckWindowTest, StatementsAfterInsertedRowsSeeThemInTheTable) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // The changes are made in an order that mixes the kinds: two appends, an edit, a delete, the
  // edit of a vanished row and a last append. Row 3 is deleted on the server after Open, so the
  // dataset still has it to edit.
  auto q = c.Query("@Operadores");
  q->SetTableName("Operadores");
  q->SetKeyFields("idOperador");
  q->Open();
  c.Query("delete from Operadores where idOperador = 3")->ExecSQL();
  q->AppendRecord({Value(20), Value("Veinte"), Value(2)});
  q->AppendRecord({Value(30), Value("Treinta"), Value(1)});
  ASSERT_TRUE(q->Locate("idOperador", {Value(1)}));
  q->Edit();
  q->SetFieldValue("Nombre", Value("Andina Móvil"));
  q->Post();
  ASSERT_TRUE(q->Locate("idOperador", {Value(2)}));
  q->Delete();
  ASSERT_TRUE(q->Locate("idOperador", {Value(3)}));
  q->Edit();
  // The update of row 3 finds nothing and becomes an insert with key 30, which the row appended
  // above already took. This is the one refusal expected, reported with the new key 30 and not the
  // old 3.
  q->SetFieldValue("idOperador", Value(30));
  q->Post();
  q->AppendRecord({Value(25), Value(""), Value(5)});
  std::vector<std::string> refused;
  q->OnResolveError = [&](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
    refused.push_back(e.Values.at(0).ToString());
  };
  EXPECT_EQ(q->ApplyUpdates(), 1);
  EXPECT_EQ(refused, Rows{"30"});
  EXPECT_EQ(c.Rows("@Operadores"),
            (Rows{"1|Andina Móvil|0", "20|Veinte|2", "25|NULL|5", "30|Treinta|1"}));
  // Asks for the key itself: 30 is held once, by the appended row.
  EXPECT_EQ(c.Rows("select count(*) from Operadores where idOperador = 30"), Rows{"1"});
}

// A resolve writes the columns its table has when it runs: a field of the result that the table
// lacks is left out until a column of that name is added, and written once it is; a column
// dropped is no longer named (an INSERT that named it would fail).
TEST_F(SorbeckWindowTest, EachResolveWritesTheColumnsTheTableHasThen) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // The steps share one table and build on each other, so their order matters. Row 40 is written
  // before Pais exists and reads NULL once it is added, row 41 is written with Chile, and row 42
  // goes in after the column is dropped.
  const struct {
    const char* Restructure;  // run before the resolve, on the same connection
    int Id;
    const char* Check;
    Rows Expected;
  } steps[] = {
      {nullptr,
       40,
       "select idOperador, Nombre from Operadores where idOperador >= 40",
       {"40|Nuevo"}},
      {"ALTER TABLE Operadores ADD Pais VARCHAR(100)",
       41,
       "select idOperador, Pais from Operadores where idOperador >= 40 order by idOperador",
       {"40|NULL", "41|Chile"}},
      {"ALTER TABLE Operadores DROP Pais",
       42,
       "select idOperador, Nombre from Operadores where idOperador >= 40 order by idOperador",
       {"40|Nuevo", "41|Nuevo", "42|Nuevo"}},
  };
  for (const auto& step : steps) {
    if (step.Restructure != nullptr) c.Query(step.Restructure)->ExecSQL();
    // The alias gives the result a field named Pais at every step, whether or not the table has
    // such a column. The query is made anew after the change of structure.
    auto q = c.Query("select idOperador, Nombre, Nombre as Pais from Operadores");
    q->SetTableName("Operadores");
    q->SetKeyFields("idOperador");
    q->Open();
    q->AppendRecord({Value(step.Id), Value("Nuevo"), Value("Chile")});
    EXPECT_EQ(q->ApplyUpdates(), 0) << step.Id;
    EXPECT_EQ(c.Rows(step.Check), step.Expected) << step.Id;
  }
}

// An engine error reaches the client with the table named as the client knows it: never the
// installation's folder, never a table's file.
TEST_F(SorbeckWindowTest, EngineErrorsNameTheTableNotTheServersFiles) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // The table must appear quoted and in the letters the client typed, so NoExiste and noexiste are
  // tried apart.
  const struct {
    const char* Statement;
    const char* Table;
  } cases[] = {{"select * from NoExiste", "'NoExiste'"},
               {"select * from noexiste n where n.a = 1", "'noexiste'"},
               {"insert into NoExiste (a) values (1)", "'NoExiste'"},
               {"delete from NoExiste", "'NoExiste'"}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Statement);
    const std::string error = c.Error(t.Statement);
    EXPECT_NE(error.find("QUENTO Engine Error # "), std::string::npos) << error;
    EXPECT_NE(error.find(t.Table), std::string::npos) << error;
    EXPECT_EQ(error.find(site.Def1), std::string::npos) << error;
    EXPECT_EQ(error.find(".DAT"), std::string::npos) << error;
  }
  // A row the server refuses in a resolve: its message as well.
  auto q = c.Query("select * from Operadores");
  q->SetTableName("Operadores");
  q->SetKeyFields("idOperador");
  q->Open();
  q->AppendRecord({Value(1), Value("Repetido"), Value(0)});
  std::vector<std::string> refused;
  q->OnResolveError = [&](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
    refused.push_back(e.Message);
  };
  EXPECT_EQ(q->ApplyUpdates(), 1);
  // Stops the test here if nothing was reported, since refused[0] is read next.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].find(site.Def1), std::string::npos) << refused[0];
  EXPECT_EQ(refused[0].find(".DAT"), std::string::npos) << refused[0];
}

// The third row repeats the code of the first. The call throws instead of returning a count of
// refusals, and the table must be empty afterwards: the rows Z and Y that came before the failure
// are gone as well.
TEST_F(SorbeckWindowTest, AllOrNothingLeavesTheTableAsItWas) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // TestDebCred's resolver writes all or nothing.
  auto q = c.Query("@TestDebCred");
  q->GetParams().Add("Code").SetAsString("Z");
  q->Open();
  q->AppendRecord({Value("Z"), Value(1.0)});
  q->AppendRecord({Value("Y"), Value(2.0)});
  q->AppendRecord({Value("Z"), Value(3.0)});
  EXPECT_THROW(q->ApplyUpdates(), platform::ERequestError);
  EXPECT_EQ(c.Rows("select * from TestDebCred"), Rows{});
}

TEST_F(SorbeckWindowTest, AnInsertThroughTestNovAddsItsValueToTestDebCred) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // The second step adds to what the first left: 5 creates the row A with 5, then 3 brings it to
  // 8. TestDebCred keeps one row for the code while TestNov keeps both inserts.
  const struct {
    int Id;
    double Valor;
    Rows Expected;
  } steps[] = {{1, 5, {"A|5"}}, {2, 3, {"A|8"}}};
  for (const auto& s : steps) {
    auto q = c.Query("@TestNov");
    q->Open();
    q->AppendRecord({Value("A"), Value(s.Id), Value(s.Valor)});
    EXPECT_EQ(q->ApplyUpdates(), 0);
    EXPECT_EQ(c.Rows("select Code, valor from TestDebCred"), s.Expected);
  }
  EXPECT_EQ(c.Rows("select Code, ID, valor from TestNov order by ID"), (Rows{"A|1|5", "A|2|3"}));
}

// The id is never set by the client. After ApplyUpdates the dataset itself, not opened again, must
// hold the number the server gave, so the row is found by its Texto and its id read from there.
TEST_F(SorbeckWindowTest, NewAutoIncrementKeysComeBackToTheClient) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  c.Query("CREATE TABLE Bitacora (id AUTOINC, Texto VARCHAR(20), PRIMARY KEY (id))")->ExecSQL();
  auto q = c.Query("select * from Bitacora");
  q->SetTableName("Bitacora");
  q->SetKeyFields("id");
  q->Open();
  q->Append();
  q->SetFieldValue("Texto", Value("uno"));
  q->Post();
  q->Append();
  q->SetFieldValue("Texto", Value("dos"));
  q->Post();
  EXPECT_EQ(q->ApplyUpdates(), 0);
  ASSERT_TRUE(q->Locate("Texto", {Value("dos")}));
  EXPECT_EQ(q->FieldValue("id").ToInt64(), 2);
  EXPECT_EQ(c.Rows("select * from Bitacora"), (Rows{"1|uno", "2|dos"}));
}

TEST_F(SorbeckWindowTest, ATransactionLeftOpenByARequestIsRolledBack) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // Both statements travel in one request, which ends without a COMMIT. The next request of the
  // same client must read the old name, so the change did not stay pending on the connection.
  c.Query("START TRANSACTION; UPDATE Operadores SET Nombre = 'X' WHERE idOperador = 1")->ExecSQL();
  EXPECT_EQ(c.Rows("select Nombre from Operadores where idOperador = 1"), Rows{"Andina"});
}

TEST_F(SorbeckWindowTest, TheSecurityTemplateGoesOnlyToThoseWhoMayEditRights) {
  Start();
  Ingresar(1);
  for (const auto& [user, password] :
       {std::pair<std::string, std::string>{"Supervisor", "clave maestra"},
        {"Begoña", "contraseña"}}) {
    Client c(port, user, password);
    // The service is named here with other capitals than below, and the query as well: neither
    // name depends on case.
    auto q = c.Query("@perfiles", "LE_seg_QUERY");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1) << user;
    EXPECT_EQ(q->FieldValue("Data").ToString(), test::SampleTemplateBlob()) << user;
    // Even a user who receives the template cannot run SQL of his own through this service.
    EXPECT_EQ(c.Error("select * from perfiles", "LE_SEG_QUERY"),
              "El servicio de seguridad solo ejecuta su consulta @Perfiles.");
  }
  // This user can log on, so the refusal comes from his missing permission and not from the logon.
  Client pedro(port, "pedro", "");
  EXPECT_EQ(pedro.Error("@perfiles", "LE_SEG_QUERY"),
            "La plantilla de seguridad solo se entrega al administrador y a los usuarios que "
            "tienen permiso para la acción Derechos de Usuarios: pídalo al administrador.");
}

TEST_F(SorbeckWindowTest, TheAdministratorWritesTheFirstTemplateThroughPerfiles) {
  // Emptied before Start, so that the server finds no template from its first logon on.
  FolderSql(site.ExeDir + "/Perfiles").Run("DELETE FROM perfiles");
  Start();
  Ingresar(1);
  EXPECT_THROW(Client(port, "Supervisor", "clave maestra"), platform::ELogonRefused);
  {
    Client bootstrap(port, "Supervisor", "");
    auto q = bootstrap.Query("@Perfiles", "LE_SEG_QUERY");
    q->SetKeyFields("*");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 0);
    // Written through the security service itself, with the client's ordinary append and resolve.
    // From then on the two logons change places: the one refused above is accepted and the one
    // used here is refused.
    q->AppendRecord({Value(1), Value(test::SampleTemplateBlob())});
    EXPECT_EQ(q->ApplyUpdates(), 0);
  }
  // The next logon reads the template just written.
  Client c(port, "Supervisor", "clave maestra");
  EXPECT_EQ(c.Rows("select count(*) from Operadores"), Rows{"3"});
  EXPECT_THROW(Client(port, "Supervisor", ""), platform::ELogonRefused);
}

TEST_F(SorbeckWindowTest, TheReportServiceAnswersWithACleanError) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  // The message names a known query as it is declared, so @QRYSAMPLES is told as qrySamples. A
  // name not defined gets the same answer as from the other service, and SQL text has a message of
  // its own.
  const struct {
    const char* Statement;
    const char* Error;
  } cases[] = {
      {"@qrySaldos",
       "La consulta qrySaldos no se puede ejecutar: el servicio de informes no tiene base de "
       "datos en este servidor."},
      {"@QRYSAMPLES",
       "La consulta qrySamples no se puede ejecutar: el servicio de informes no tiene base de "
       "datos en este servidor."},
      {"@Nada", "Query Nada not defined."},
      {"select * from samples",
       "El servicio de informes no tiene base de datos en este servidor: no ejecuta textos SQL."},
  };
  for (const auto& t : cases) EXPECT_EQ(c.Error(t.Statement, "REP_QUERY"), t.Error);
  // The connection is still good.
  EXPECT_EQ(c.Rows("select count(*) from Operadores"), Rows{"3"});
}

TEST_F(SorbeckWindowTest, ChoosingAnotherInstallationServesItsFolderToConnectedClients) {
  Start();
  Ingresar(1);
  Client c(port, "Supervisor", "clave maestra");
  EXPECT_EQ(c.Rows("select idOperador from Operadores"), (Rows{"1", "2", "3"}));
  Ingresar(2);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(DefFolder(), site.Def2);
  EXPECT_EQ(c.Rows("select idOperador from Operadores"), Rows{"7"});
  // The client was moved to the other folder on the connection it already had: its pool did not
  // open a second one.
  EXPECT_EQ(c.Pool.OpenConnections(), 1u);
  Ingresar(1);
  EXPECT_EQ(c.Rows("select idOperador from Operadores"), (Rows{"1", "2", "3"}));
}

// A commit answered to a client is on the disk: its files were flushed before the answer. An
// installation whose settings say "ForceBufferFlush=False", or a server whose settings turn
// durable commits off, leaves its commits to the operating system.
TEST_F(SorbeckWindowTest, CommitsAreFlushedUnlessTheSettingsOrTheInstallationSayNot) {
  // Index 1 is the row with id 2. Row 1 is left as it is, to show the default.
  entidades.List[1].DurableCommits = false;
  FlushCounter flushes;
  // The first Take throws away flushes made before, such as those of a switch. The second runs
  // once the client has its answer, so it counts only what was flushed by then.
  const auto update = [&](Client& c) {
    flushes.Take();
    auto q = c.Query("update Operadores set Estado = Estado + 1");
    q->ExecSQL();
    return flushes.Take();
  };
  Start();
  Ingresar(1);
  {
    Client c(port, "Supervisor", "clave maestra");
    EXPECT_GT(update(c), 0) << "by default";
    Ingresar(2);
    EXPECT_EQ(update(c), 0) << "an installation that says not";
    Ingresar(1);
    EXPECT_GT(update(c), 0) << "back on the installation that does not say";
  }
  // The settings are copied in Start, so the change needs a new window, and the old one must be
  // gone before the new server listens on the same port.
  form.reset();
  server.DurableCommits = false;
  Start();
  Ingresar(1);
  ASSERT_TRUE(errors.empty()) << errors.front();
  Client c(port, "Supervisor", "clave maestra");
  // Installation 1 flushed its commits above, so this 0 comes from the server's settings: they
  // turn flushing off for an installation that does not ask for it.
  EXPECT_EQ(update(c), 0) << "settings that say not";
}

TEST_F(SorbeckWindowTest, RequestsInFlightWhileSwitchingSeeOneFolderWhole) {
  Start();
  Ingresar(1);
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};
  // Written by the reader thread alone and read here only after join, so it needs no lock.
  std::vector<std::string> torn;
  std::thread reader([&] {
    try {
      Client c(port, "Supervisor", "clave maestra");
      while (!stop) {
        const Rows rows = c.Rows("select idOperador from Operadores");
        // The two folders hold operators 1, 2, 3 and operator 7. Any other answer, such as an
        // empty one or rows of both, is recorded as wrong.
        if (rows != Rows{"1", "2", "3"} && rows != Rows{"7"}) {
          torn.push_back(std::to_string(rows.size()) + " rows");
        }
        ++served;
      }
    } catch (const std::exception& e) {
      torn.push_back(e.what());
      served = 1 << 20;
    }
  });
  for (int i = 0; i < 6; ++i) {
    // The goal is fixed when the lambda is made. Two more answers are awaited because the first
    // may belong to a request already under way at the last switch, while the second was asked
    // after it.
    ASSERT_TRUE(WaitFor([&, goal = served + 2] { return served >= goal; }));
    Ingresar(i % 2 == 0 ? 2 : 1);
  }
  stop = true;
  reader.join();
  EXPECT_TRUE(torn.empty()) << torn.size() << " wrong answers, the first: " << torn.front();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The files of the access database are removed before Start. The failure is told once at start-up
// and kept in StartupError; Ingresar then refuses with a second message that repeats it, so the
// operator sees the cause again.
TEST_F(SorbeckWindowTest, AMissingAccessTableStopsTheStartUpAndNothingIsServed) {
  for (const auto& file : std::filesystem::directory_iterator(site.Work)) {
    std::filesystem::remove(file.path());
  }
  Start();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Acceso"), std::string::npos) << errors[0];
  EXPECT_EQ(form->StartupError(), errors[0]);
  EXPECT_EQ(form->BindingPort(), 0);
  Ingresar(1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(
      errors[1],
      "El servidor no puede atender a los clientes porque su arranque no terminó:\n" + errors[0]);
  EXPECT_FALSE(form->Serving());
  EXPECT_TRUE(form->EntidadesItem()->isEnabled());
}

TEST_F(SorbeckWindowTest, WithoutInstallationsIngresarSaysWhyUntilTheCatalogueHasOne) {
  const std::vector<server::Installation> rows = entidades.List;
  entidades.List.clear();
  Start();
  // An empty catalogue is no start-up error: the window opens without a binding, and the message
  // comes only when the operator tries to serve.
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->BindingAddress(), "");
  EXPECT_EQ(form->BindingPort(), 0);
  Ingresar(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "No hay entidades registradas. Agregue una en \"Entidades\": el servidor atiende en "
            "la dirección y el puerto de la primera.");
  EXPECT_FALSE(form->Serving());

  // A first row without a port is refused too; then a good one is taken as it stands.
  entidades.List = rows;
  // Row 2 still has a good port, but the refusal shows that it does not stand in for the first
  // row.
  entidades.List[0].Port = 0;
  Ingresar(1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1],
            "La primera entidad no tiene dirección o puerto válidos: corríjala en \"Entidades\" "
            "antes de Ingresar.");
  EXPECT_FALSE(form->Serving());
}

// The binding is empty after Start and must be read again at Ingresar, or the server would have no
// port to listen on.
TEST_F(SorbeckWindowTest, RowsAddedAfterStartUpGiveTheBinding) {
  const std::vector<server::Installation> rows = entidades.List;
  entidades.List.clear();
  Start();
  entidades.List = rows;
  Ingresar(1);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->ListeningPort(), port);
  Client c(port, "Supervisor", "clave maestra");
  EXPECT_EQ(c.Rows("select count(*) from Operadores"), Rows{"3"});
}

TEST_F(SorbeckWindowTest, AnInstallationWhoseFolderCannotOpenIsNotServed) {
  // Only the folder is wrong. The row's address and port stay valid, so it still gives the binding
  // when the second installation is chosen below.
  entidades.List[0].Directorio = site.Root / "no-existe";
  Start();
  Ingresar(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "No existe la carpeta de la base de datos de la entidad: " +
                           entidades.List[0].Directorio);
  EXPECT_FALSE(form->Serving());
  EXPECT_TRUE(form->EntidadesItem()->isEnabled());
  EXPECT_TRUE(form->Panel(2)->text().isEmpty());
  // The next choice that opens serves.
  Ingresar(2);
  EXPECT_TRUE(form->Serving());
  EXPECT_FALSE(form->EntidadesItem()->isEnabled());
}

TEST_F(SorbeckWindowTest, FinBeforeIngresarClosesWithoutServing) {
  Start();
  form->show();
  form->Exit2Click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Serving());
}

TEST_F(SorbeckWindowTest, ContenidoShowsTheHelpPageOfTheWorkingFolder) {
  std::filesystem::create_directories(site.Work + "/WebHelp");
  // The stream is a temporary, closed at the end of the statement, so the page is complete on disk
  // before the window reads it.
  std::ofstream(site.Work + "/WebHelp/ZORVEL.htm") << "<html><body>Ayuda de ZORVEL</body></html>";
  common::TfrmAyuda help;
  help_ = &help;
  Start();
  form->Contenido1Click();
  EXPECT_TRUE(help.isVisible());
  EXPECT_TRUE(help.Browser()->toPlainText().contains(QStringLiteral("Ayuda de ZORVEL")));
  // The window holds a pointer to help, a local that dies at the end of this test, before
  // TearDown.
  form.reset();
}

// "&Fin" while serving, with the help window open, as the program's message loop runs it: the
// server stops and the program ends, the help window closing with it. A program still running a
// minute on fails and is ended.
TEST_F(SorbeckWindowTest, FinWithTheHelpOpenEndsTheProgram) {
  common::TfrmAyuda help;
  help_ = &help;
  Start();
  Ingresar(1);
  ASSERT_TRUE(form->Serving());
  form->show();
  form->Contenido1Click();
  ASSERT_TRUE(help.isVisible());
  // Runs as soon as the loop below has started. Called before exec, the request to quit would be
  // lost and the loop would go on.
  QTimer::singleShot(0, form.get(), [this] { form->Exit2Click(); });
  QTimer stillRunning;
  stillRunning.setSingleShot(true);
  // Ends the loop with code 2, so that a program that did not stop fails the check for 0 instead
  // of hanging the test.
  QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  stillRunning.start(60000);
  EXPECT_EQ(QApplication::exec(), 0) << "the program went on running";
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(help.isVisible());
  EXPECT_FALSE(form->Serving());
  form.reset();
}

TEST_F(SorbeckWindowTest, Screenshot) {
  Start();
  Ingresar(1);
  {
    Client c(port, "Supervisor", "clave maestra");
    c.Rows("@Operadores");
    c.Rows("@Proyectos");
  }
  // Both requests must show in the panel before the picture is taken.
  ASSERT_TRUE(WaitFor([&] { return Counter() == "2"; }));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QImage image = form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Without this variable the test only checks that the window can be drawn; with it, the picture
  // is saved in that folder, which is created if needed.
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/sorbeck.png")));
  }
}

}  // namespace
}  // namespace servertest
