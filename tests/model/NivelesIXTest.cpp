// The interconnection-levels editor on the sample network: the exchanges right below the top
// exchange as rows and one check-box column per IX exchange, the ticks written to NivelesIX (or
// not, when the question is declined), read back on the next opening (a level of an exchange that
// is no longer an IX exchange skipped), a leftover scratch table made afresh, the scratch table
// deleted on closing, a write the server never takes leaving the levels as they were, and an
// exchange's E1 summed once when another operator's network has an exchange of the same code,
// and the grid's column titles, by which a refused paste names its column. Through the window:
// the fixed columns take no typing and no paste and look read-only, no row is added or deleted,
// and the ticks written name only the exchanges listed. Also the exchanges reopened when the
// projects editor changes the current project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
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
#include "platform/ui/DBNavigator.h"

namespace {

namespace fs = std::filesystem;
using client::TedtNivelesIXForm;
using platform::ConfirmAnswer;
using platform::Value;

// What the user is told while it lives: the program's exception handler and every other
// message, through the one hook that takes the message box's place.
struct Avisos {
  Avisos() : previo(platform::SetExceptionHandler(common::ShowException)) {}
  ~Avisos() { platform::SetExceptionHandler(std::move(previo)); }
  std::vector<std::string> Mensajes;
  common::ScopedMessageHook hook{[this](const std::string& m) { Mensajes.push_back(m); }};
  platform::ExceptionHandler previo;
};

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
  // The editor shown and its grid holding the focus, as a user finds them.
  platform::DBGrid& AbrirVentana() {
    TedtNivelesIXForm& f = Abrir();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    f.wwDBGrid1->setFocus();
    QApplication::processEvents();
    return *f.wwDBGrid1;
  }
  // The cell editor open in the grid, if any.
  static QLineEdit* Editor(platform::DBGrid& grid) {
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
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
// "Central"; the others are words already), and the IX exchanges' columns keep their codes: a
// refusal names a column by its title (TheFixedColumnsTakeNoTypingNorPasteAndLookReadOnly).
TEST_F(NivelesIXTest, TheGridTitlesItsColumnsAsAUserReadsThem) {
  QAbstractItemModel& model = *Abrir().wwDBGrid1->model();
  std::vector<std::string> titulos;
  for (int i = 0; i < model.columnCount(); ++i)
    titulos.push_back(model.headerData(i, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"Localidad", "Nombre", "Central", "Clase",
                                               "Abonados", "E1", "IXIX001"}));
}

// The fixed columns are the network's data: typed over or pasted on, in either row, none
// changes; the paste is refused naming the column, and nothing else is told (no engine error
// about the scratch table). Each looks read-only; the IX boxes are the grid's only input.
TEST_F(NivelesIXTest, TheFixedColumnsTakeNoTypingNorPasteAndLookReadOnly) {
  platform::DBGrid& grid = AbrirVentana();
  QAbstractItemModel& model = *grid.model();
  const std::vector<std::string> filas = Filas(form->Tabla());
  const QBrush ventana = QGuiApplication::palette().brush(QPalette::Window);
  Avisos avisos;
  const struct {
    int Columna;
    const char* Titulo;
    const char* Tecleado;
    const char* Pegado;
  } casos[] = {
      {0, "Localidad", "99999", "76002"},
      {1, "Nombre", "OTRA", "PUERTO NORTE"},
      {2, "Central", "ZZZ99", "NOR01"},  // an exchange the network lacks, another one listed
      {3, "Clase", "IX", "RSU"},
      {4, "Abonados", "abc", "123"},
      {5, "E1", "7", "abc"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Titulo);
    avisos.Mensajes.clear();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Pegado));
    for (int fila : {0, 1}) {
      const QModelIndex celda = model.index(fila, c.Columna);
      EXPECT_EQ(model.data(celda, Qt::BackgroundRole).value<QBrush>(), ventana);
      grid.setCurrentIndex(celda);
      QTest::keyClicks(&grid, c.Tecleado);
      QTest::keyClick(&grid, Qt::Key_F2);
      EXPECT_EQ(Editor(grid), nullptr);
      // Typing may have searched the column and moved; the paste goes to the same cell.
      grid.setCurrentIndex(celda);
      QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(avisos.Mensajes, std::vector<std::string>(2, std::string("El campo '") + c.Titulo +
                                                               "' no se puede modificar."));
    EXPECT_EQ(form->Tabla().State(), platform::DataSetState::Browse);
    EXPECT_EQ(Filas(form->Tabla()), filas);
  }
  EXPECT_TRUE(model.flags(model.index(0, 6)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model.data(model.index(0, 6), Qt::BackgroundRole).isValid());
}

// The rows are the network's exchanges: Down past the last row, Insert, Delete and Ctrl+Delete
// in the grid, and every button of the navigator, add or delete none, and nothing is asked. A
// tick left pending on the last row is kept.
TEST_F(NivelesIXTest, NoRowIsAddedOrDeletedThroughTheGrid) {
  platform::DBGrid& grid = AbrirVentana();
  QAbstractItemModel& model = *grid.model();
  Avisos avisos;
  platform::ScopedConfirmHook hook([&](const std::string& q) {
    questions_.push_back(q);
    return ConfirmAnswer::Yes;
  });
  grid.setCurrentIndex(model.index(1, 6));
  QTest::keyClick(&grid, Qt::Key_Space);
  const struct {
    int Fila;
    Qt::Key Tecla;
    Qt::KeyboardModifiers Modificador;
  } teclas[] = {
      {1, Qt::Key_Down, Qt::NoModifier},        {1, Qt::Key_Insert, Qt::NoModifier},
      {0, Qt::Key_Insert, Qt::NoModifier},      {1, Qt::Key_Delete, Qt::NoModifier},
      {1, Qt::Key_Delete, Qt::ControlModifier}, {0, Qt::Key_Delete, Qt::ControlModifier},
  };
  for (int columna : {6, 0}) {
    for (const auto& t : teclas) {
      SCOPED_TRACE(QKeySequence(t.Tecla | t.Modificador).toString().toStdString() + " en " +
                   std::to_string(t.Fila) + "," + std::to_string(columna));
      grid.setCurrentIndex(model.index(t.Fila, columna));
      QTest::keyClick(&grid, t.Tecla, t.Modificador);
      EXPECT_EQ(model.rowCount(), 2);
      EXPECT_EQ(form->Tabla().RecordCount(), 2);
      EXPECT_NE(form->Tabla().State(), platform::DataSetState::Insert);
    }
  }
  using platform::NavigateBtn;
  platform::DBNavigator& nav = *form->dbNavBtns;
  EXPECT_FALSE(nav.Button(NavigateBtn::Insert)->isVisible());
  EXPECT_FALSE(nav.Button(NavigateBtn::Delete)->isVisible());
  for (NavigateBtn b : {NavigateBtn::Edit, NavigateBtn::Cancel, NavigateBtn::Edit,
                        NavigateBtn::Post, NavigateBtn::Refresh}) {
    ASSERT_TRUE(nav.Button(b)->isVisible());
    ASSERT_TRUE(nav.Button(b)->isEnabled());
    nav.Button(b)->click();
  }
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(Filas(form->Tabla()),
            (std::vector<std::string>{"76001|VALLE CAPITAL|CAP02|LS|5000||False",
                                      "76002|PUERTO NORTE|NOR01|TLS|2500||True"}));
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(avisos.Mensajes.empty()) << avisos.Mensajes.front();
}

// Ticked by hand after trying to change each exchange's Central, the levels written with "Sí"
// name only the exchanges listed, and the next opening shows the same ticks.
TEST_F(NivelesIXTest, TheTicksWrittenNameOnlyTheListedExchangesAndComeBack) {
  platform::DBGrid& grid = AbrirVentana();
  QAbstractItemModel& model = *grid.model();
  const char* otra[] = {"ZZZ99", "CAP02"};
  for (int fila : {0, 1}) {
    grid.setCurrentIndex(model.index(fila, 2));
    QTest::keyClicks(&grid, otra[fila]);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(otra[fila]));
    grid.setCurrentIndex(model.index(fila, 2));
    Avisos avisos;  // the refusal of the paste, told and dismissed
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(avisos.Mensajes.size(), 1u);
  }
  // Row 0's box by a click from the other row, row 1's by Space.
  const QRect caja = grid.visualRect(model.index(0, 6));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(caja.left() + 10, caja.center().y()));
  grid.setCurrentIndex(model.index(1, 6));
  QTest::keyClick(&grid, Qt::Key_Space);
  Cerrar(ConfirmAnswer::Yes);
  EXPECT_EQ(Niveles(), (std::vector<std::string>{"900|IX001|CAP02|90|1|76001|IX",
                                                 "900|IX001|NOR01|90|1|76002|IX"}));

  platform::DBGrid& otraVez = AbrirVentana();
  QAbstractItemModel& vuelta = *otraVez.model();
  for (int fila : {0, 1}) {
    SCOPED_TRACE(fila);
    EXPECT_EQ(vuelta.data(vuelta.index(fila, 2)).toString().toStdString(),
              fila == 0 ? "CAP02" : "NOR01");
    EXPECT_EQ(vuelta.data(vuelta.index(fila, 6), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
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
