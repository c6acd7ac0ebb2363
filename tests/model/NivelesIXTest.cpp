// The interconnection-levels editor on the sample network: the exchanges right below the top
// exchange as rows and one check-box column per IX exchange, the ticks written to NivelesIX (or
// not, when the question is declined), read back on the next opening (a level of an exchange that
// is no longer an IX exchange skipped), a leftover scratch table made afresh, the scratch table
// deleted on closing, a write the server never takes leaving the levels as they were, and an
// exchange's E1 summed once when another operator's network has an exchange of the same code,
// and the grid's column titles, by which a refused paste names its column. Also the exchanges
// reopened when the projects editor changes the current project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ModelFixture.h"
#include "client/model/forms/edtNivelesIX.h"
#include "common/SecData.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "engine/components/QUENTOTable.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/DBGrid.h"

namespace {

namespace fs = std::filesystem;
using client::TedtNivelesIXForm;
using platform::ConfirmAnswer;
using platform::Value;

class NivelesIXTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    carpeta_ = server_->Root() + "/niveles";
    fs::create_directories(carpeta_);
    sec_ = std::make_unique<common::TSecData>(server_->ClientFolder() + "/");
    modulos_->CXData().AbrirCentrales();
  }
  void TearDown() override {
    form.reset();
    sec_.reset();
    Ejecutar("delete from NivelesIX");
    ModelServerTest::TearDown();
  }
  TedtNivelesIXForm& Abrir() {
    form.reset();
    form = std::make_unique<TedtNivelesIXForm>(*def_, modulos_->CXData(), modulos_->IXData(),
                                               sec_->Session1.SessionName(), carpeta_);
    form->show();
    return *form;
  }
  // Closes with "&Cerrar", answering the question.
  void Cerrar(ConfirmAnswer answer) {
    platform::ScopedConfirmHook hook([&](const std::string& q) {
      questions_.push_back(q);
      return answer;
    });
    form->CloseBtn->click();
  }
  std::vector<std::string> Niveles() {
    std::vector<std::string> filas;
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q",
                            "select idProyecto, IdCentralIX, idCentral, IdOperador, idRed, "
                            "IdLocalidad, ClaseCentral from NivelesIX order by idCentral");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) fila += (i ? "|" : "") + q.Fields(i).AsString();
      filas.push_back(fila);
    }
    q.Close();
    def_->Soltar(q);
    return filas;
  }
  std::vector<std::string> Filas(engine::TQUENTOTable& t) {
    std::vector<std::string> filas;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string fila;
      for (int i = 0; i < t.FieldCount(); ++i) fila += (i ? "|" : "") + t.Fields(i).AsString();
      filas.push_back(fila);
    }
    return filas;
  }

  std::string carpeta_;
  std::unique_ptr<common::TSecData> sec_;
  std::unique_ptr<TedtNivelesIXForm> form;
  std::vector<std::string> questions_;
};

TEST_F(NivelesIXTest, TheExchangesBelowTheTopOneAreTickedAgainstTheIXExchanges) {
  TedtNivelesIXForm& f = Abrir();
  // CAP02 and NOR01 hang from CAP01; NOR02 is one level further, RSU and IX exchanges have no
  // rows. No infoE1 rows: E1 stays empty.
  EXPECT_EQ(Filas(f.Tabla()),
            (std::vector<std::string>{"76001|VALLE CAPITAL|CAP02|LS|5000||False",
                                      "76002|PUERTO NORTE|NOR01|TLS|2500||False"}));
  ASSERT_EQ(f.wwDBGrid1->Columns().Count(), 7);
  EXPECT_EQ(f.wwDBGrid1->Columns()[6].FieldName(), "IXIX001");
  EXPECT_TRUE(f.wwDBGrid1->Columns()[6].IsCheckBox());
  const std::string archivo = f.NombreTabla();
  EXPECT_EQ(archivo.rfind("cen", 0), 0u);
  EXPECT_EQ(archivo.size(), 8u);

  // CAP02 is attached to IX001: ticked in the grid, written on "&Cerrar".
  QAbstractItemModel& model = *f.wwDBGrid1->model();
  f.Tabla().First();
  EXPECT_TRUE(model.setData(model.index(0, 6), Qt::Checked, Qt::CheckStateRole));
  f.Tabla().Post();
  if (const char* carpeta = std::getenv("ZORVEL_SCREENSHOTS")) {
    QApplication::processEvents();
    f.grab().save(QString::fromUtf8(carpeta) + "/edtNivelesIX.png");
  }
  Cerrar(ConfirmAnswer::Yes);
  EXPECT_EQ(questions_,
            std::vector<std::string>{"¿Desea aplicar la información actual de niveles de IX?"});
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(Niveles(), std::vector<std::string>{"900|IX001|CAP02|90|1|76001|IX"});
  engine::TQUENTOTable scratch;
  scratch.SetSessionName(sec_->Session1.SessionName());
  scratch.SetDatabaseName(carpeta_);
  scratch.SetTableName(archivo);
  EXPECT_FALSE(scratch.Exists()) << "the scratch table is deleted on closing";

  // Read back, a level of an exchange that is no longer an IX exchange left out; declining the
  // question writes nothing.
  Ejecutar(
      "insert into NivelesIX (idProyecto, IdCentralIX, idCentral, IdOperador, idRed, "
      "IdLocalidad, ClaseCentral) values (900, 'IX999', 'NOR01', 90, 1, '76002', 'IX')");
  TedtNivelesIXForm& g = Abrir();
  EXPECT_EQ(Filas(g.Tabla())[0], "76001|VALLE CAPITAL|CAP02|LS|5000||True");
  EXPECT_EQ(Filas(g.Tabla())[1], "76002|PUERTO NORTE|NOR01|TLS|2500||False");
  g.Tabla().First();
  g.Tabla().Edit();
  g.Tabla().FieldByName("IXIX001").SetAsBoolean(false);
  g.Tabla().Post();
  Cerrar(ConfirmAnswer::No);
  EXPECT_EQ(Niveles().size(), 2u);

  // Applied, the project's levels are exactly the ticks.
  TedtNivelesIXForm& h = Abrir();
  h.Tabla().Last();
  h.Tabla().Edit();
  h.Tabla().FieldByName("IXIX001").SetAsBoolean(true);
  h.Tabla().Post();
  Cerrar(ConfirmAnswer::Yes);
  EXPECT_EQ(Niveles(), (std::vector<std::string>{"900|IX001|CAP02|90|1|76001|IX",
                                                 "900|IX001|NOR01|90|1|76002|IX"}));
}

// The grid titles its fixed columns as the rest of the program names those fields ("Localidad",
// "Central"; the others are words already), the IX exchanges' columns keep their codes, and a
// paste too long for a cell is refused naming the column by its title.
TEST_F(NivelesIXTest, TheGridTitlesItsColumnsAsAUserReadsThemAndARefusalNamesThem) {
  TedtNivelesIXForm& f = Abrir();
  platform::DBGrid& grid = *f.wwDBGrid1;
  QAbstractItemModel& model = *grid.model();
  std::vector<std::string> titulos;
  for (int i = 0; i < model.columnCount(); ++i)
    titulos.push_back(model.headerData(i, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"Localidad", "Nombre", "Central", "Clase",
                                               "Abonados", "E1", "IXIX001"}));

  // The refusals the grid passes to the program's handler, kept.
  std::vector<std::string> mensajes;
  struct Captura {
    explicit Captura(std::vector<std::string>& m)
        : anterior(platform::SetExceptionHandler([&m](std::exception_ptr e) {
            try {
              std::rethrow_exception(e);
            } catch (const std::exception& x) {
              m.push_back(x.what());
            }
          })) {}
    ~Captura() { platform::SetExceptionHandler(std::move(anterior)); }
    platform::ExceptionHandler anterior;
  } captura(mensajes);
  const struct {
    int Columna;
    const char* Pegado;
    const char* Mensaje;
  } casos[] = {
      {0, "7600199", "Con el texto pegado, «Localidad» tendría 7 caracteres; el campo admite 5."},
      {2, "CAP02CAP02CAP02",
       "Con el texto pegado, «Central» tendría 15 caracteres; el campo admite 10."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Pegado);
    mensajes.clear();
    const QModelIndex celda = model.index(0, c.Columna);
    grid.setCurrentIndex(celda);
    static_cast<QAbstractItemView&>(grid).edit(celda);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    const QString antes = editor->text();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Pegado));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(mensajes, std::vector<std::string>{c.Mensaje});
    EXPECT_EQ(editor->text(), antes);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
  }
}

TEST_F(NivelesIXTest, TheE1OfAnExchangeCountOnceWhenAnotherOperatorUsesItsCode) {
  // CAP02's links, and a second operator whose network has exchanges named CAP02 and CAP01 too:
  // each link joins only its own operator's and network's exchanges.
  Ejecutar(
      "insert into infoE1 (idProyecto, idNodoOrigen, idNodoDestino, idOperador, idRed, "
      "idCentralOrigen, idCentralDestino, E1) values (900, 'CAP02', 'CAP01', 90, 1, 'CAP02', "
      "'CAP01', 3)");
  Ejecutar(
      "insert into infoE1 (idProyecto, idNodoOrigen, idNodoDestino, idOperador, idRed, "
      "idCentralOrigen, idCentralDestino, E1) values (900, 'CAP02', 'NOR01', 90, 1, 'CAP02', "
      "'NOR01', 2)");
  for (const char* central : {"CAP01", "CAP02"}) {
    Ejecutar(std::string("insert into Centrales (IdOperador, idRed, IdCentral, IdLocalidad, "
                         "ClaseCentral) values (91, 1, '") +
             central + "', '76001', 'LS')");
  }
  const std::vector<std::string> filas = Filas(Abrir().Tabla());
  form.reset();
  Ejecutar("delete from Centrales where IdOperador=91");
  Ejecutar("delete from infoE1 where idProyecto=900");
  EXPECT_EQ(filas, (std::vector<std::string>{"76001|VALLE CAPITAL|CAP02|LS|5000|5|False",
                                             "76002|PUERTO NORTE|NOR01|TLS|2500||False"}));
}

TEST_F(NivelesIXTest, ALeftoverScratchTableIsMadeAfresh) {
  // A table of the name the editor will take, left with a row by an earlier run (tried until
  // the ten-second slot holds between the two).
  for (int intento = 0; intento < 3; ++intento) {
    const std::string nombre = "cen" + common::CodigoHora();
    engine::TQUENTOTable viejo;
    viejo.SetSessionName(sec_->Session1.SessionName());
    viejo.SetDatabaseName(carpeta_);
    viejo.SetTableName(nombre);
    if (viejo.Exists()) viejo.DeleteTable();
    viejo.GetFieldDefs().Add("idCentral", platform::FieldType::String, 10);
    viejo.CreateTable();
    viejo.Open();
    viejo.AppendRecord({Value("VIEJA")});
    viejo.Close();
    TedtNivelesIXForm& f = Abrir();
    if (f.NombreTabla() != nombre) {
      form.reset();
      viejo.DeleteTable();
      continue;
    }
    EXPECT_EQ(Filas(f.Tabla()).size(), 2u);
    EXPECT_FALSE(f.Tabla().Locate("idCentral", {Value("VIEJA")}));
    return;
  }
  FAIL() << "the clock moved on every try";
}

TEST_F(NivelesIXTest, AWriteTheServerNeverTakesLeavesTheLevelsAsTheyWere) {
  Ejecutar(
      "insert into NivelesIX (idProyecto, IdCentralIX, idCentral, IdOperador, idRed, "
      "IdLocalidad, ClaseCentral) values (900, 'IX001', 'NOR01', 90, 1, '76002', 'IX')");
  TedtNivelesIXForm& f = Abrir();
  f.Tabla().First();
  f.Tabla().Edit();
  f.Tabla().FieldByName("IXIX001").SetAsBoolean(true);
  f.Tabla().Post();
  std::vector<std::string> messages;
  common::ScopedMessageHook hook([&](const std::string& m) { messages.push_back(m); });
  server_->Stop();
  Cerrar(ConfirmAnswer::Yes);
  server_->Run();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(f.isVisible()) << "a refused write keeps the editor open";
  EXPECT_EQ(Niveles(), std::vector<std::string>{"900|IX001|NOR01|90|1|76002|IX"});
}

TEST_F(NivelesIXTest, ChangingTheCurrentProjectReopensTheExchanges) {
  ASSERT_TRUE(def_->ReabrirCentrales);
  def_->ProyectoActual = 0;
  def_->ReabrirCentrales();
  EXPECT_FALSE(modulos_->CXData().CentralesAbiertas());
  def_->ProyectoActual = kProyecto;
  def_->ReabrirCentrales();
  ASSERT_TRUE(modulos_->CXData().CentralesAbiertas());
  EXPECT_EQ(modulos_->CXData().ListaCentrales().size(), 7u);
}

}  // namespace
