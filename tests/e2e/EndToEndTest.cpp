// The whole road on a fresh installation: zorvel-builder makes the schema and the catalogues
// only, Sorbeck serves it, the sample project comes in through the import engine
// (client/imports/ImportacionLote.h), "Dimensionar y Costear Red" runs every process through its
// runner, without a window, and the result tables are compared with the expected ones kept in
// tests/e2e/expected (one CSV per table: a header line, then the rows sorted; floats with 12
// significant digits, currency as the server gives it; date and time columns, the run's stamps,
// left out). A second case walks the program's menus and runs the calculation from its window.
//
// To write the expected tables again (after a change of the calculation or of the sample, which
// the commit must give a reason for):
//   ZORVEL_E2E_WRITE=1 ctest -L e2e        (or run build/tests/test_e2e with it set)
// then review the differences with `git diff tests/e2e/expected`.
// With ZORVEL_E2E_SCREENSHOTS=<folder> the run also saves the windows it shows as PNG files
// (docs/screenshots holds those of the README).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShellServerTest.h"
#include "TablasCalculo.h"
#include "client/imports/FormasImportacion.h"
#include "client/imports/ImportacionLote.h"
#include "client/model/ModulosDeCosto.h"
#include "client/model/calculo/CalculoGlobal.h"
#include "client/model/forms/ProcCalculoGlobal.h"
#include "client/reports/FormasInformes.h"
#include "client/reports/RepCostosForm.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormasShell.h"
#include "client/shell/MainLEClient.h"
#include "client/shell/edtProyectos.h"
#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/SecData.h"
#include "platform/dataset/Field.h"
#include "platform/ui/Confirmation.h"

namespace {

using e2e_test::kTablas;
using e2e_test::LeerArchivo;

// The shell's fixture on an installation of schema and catalogues alone.
class EndToEndTest : public test::ShellServerTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::SampleServer;
    server_->Start({}, false);
  }

  void SetUp() override {
    ShellServerTest::SetUp();
    modulos_ = std::make_unique<client::TModulosDeCosto>(*def_);
  }
  void TearDown() override {
    modulos_.reset();
    ShellServerTest::TearDown();
  }

  // The table as CSV text: the header, then the rows sorted.
  std::string TablaCsv(const std::string& tabla) {
    return e2e_test::ConsultaCsv(*def_, "select * from " + tabla);
  }

  // Brings the sample project in through the import engine, every workbook in order.
  std::vector<client::TResultadoLote> Importar() {
    client::TOpcionesLote opciones;
    opciones.CarpetaLibros = std::string(ZORVEL_DB_DIR) + "/sample/workbooks";
    opciones.ArchivoSql = std::string(ZORVEL_DB_DIR) + "/sample/SampleOperator.sql";
    opciones.CarpetaBitacoras = server_->Root();
    opciones.Nota = [](const std::string& n) { std::cout << "[e2e] " << n << std::endl; };
    return client::ImportarMuestra(*def_, *modulos_, opciones, kProyecto);
  }

  std::unique_ptr<client::TModulosDeCosto> modulos_;
};

TEST_F(EndToEndTest, TheSampleImportedAndCalculatedGivesTheExpectedTables) {
  // The imports, in order, every workbook through the engine.
  std::vector<client::TResultadoLote> lote;
  ASSERT_NO_THROW(lote = Importar());
  ASSERT_EQ(lote.size(), client::CodigosImportacion().size());
  for (const client::TResultadoLote& r : lote) EXPECT_GT(r.Insertados, 0) << r.Archivo;

  // The connect step's loading, then the calculation with every process included, without a
  // window. (A second run may route differently: the route kinds follow the traffic matrix the
  // previous run stored, so the tables are those of the first run of a fresh installation.)
  ASSERT_NO_THROW(modulos_->CargarModulos());
  {
    std::vector<std::string> informaciones, errores;
    client::TCalculoGlobal calculo(*def_, *modulos_,
                                   {{},
                                    [&](const std::string& m) { informaciones.push_back(m); },
                                    [&](const std::string& m) { errores.push_back(m); }});
    ASSERT_NO_THROW(calculo.Abrir());
    EXPECT_TRUE(calculo.Ejecutar());
    // For the reader of the log only (speed is measured in bench/bench_calculo).
    std::cout << "[e2e] milliseconds per process (0-9, first steps, totals):";
    for (double ms : calculo.Duraciones) std::cout << " " << static_cast<long>(ms);
    std::cout << std::endl;
    EXPECT_EQ(errores, std::vector<std::string>{});
    EXPECT_EQ(informaciones, std::vector<std::string>{client::kMsgProcesoTerminado});
  }

  // The processes' rows after the run.
  const std::string carpeta = ZORVEL_E2E_EXPECTED;
  const bool escribir = std::getenv("ZORVEL_E2E_WRITE") != nullptr;
  for (const std::string& tabla : kTablas) {
    const std::string actual = TablaCsv(tabla);
    const std::string ruta = carpeta + "/" + tabla + ".csv";
    if (escribir) {
      std::ofstream(ruta, std::ios::binary) << actual;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(ruta))
        << ruta << " is missing: run with ZORVEL_E2E_WRITE=1 to write it";
    EXPECT_EQ(actual, LeerArchivo(ruta)) << "the table " << tabla << " differs from " << ruta;
  }
  // Which processes are done, and which are left modified.
  std::string procesos;
  for (const std::string& fila : Filas("select idProceso, Incluir, OK, Modificado from Procesos "
                                       "where idProyecto=900 order by idProceso")) {
    std::string linea = fila;
    std::replace(linea.begin(), linea.end(), '|', ',');
    procesos += linea + "\n";
  }
  const std::string ruta = carpeta + "/Procesos.csv";
  if (escribir) {
    std::ofstream(ruta, std::ios::binary) << "idProceso,Incluir,OK,Modificado\n" << procesos;
  } else {
    EXPECT_EQ("idProceso,Incluir,OK,Modificado\n" + procesos, LeerArchivo(ruta));
  }
}

// What a walk through one menu action saw: the windows it opened (class and title) and the
// texts of the message boxes that came up.
struct TPaso {
  std::vector<std::string> Ventanas;
  std::vector<std::string> Cajas;
  int PaginasVista = -1;
  // The sections the forms' "Ayuda" buttons showed.
  std::vector<std::string> Ayudas;
};

// What the help window shows: the page's file, when it is one that exists, and its section when
// the page has it ("" otherwise).
struct TAyudaMostrada {
  std::string Pagina;
  std::string Seccion;
};

TAyudaMostrada AyudaMostrada(const common::TfrmAyuda& ayuda) {
  const QUrl fuente = ayuda.Browser()->source();
  TAyudaMostrada mostrada;
  if (fuente.isLocalFile() && std::filesystem::is_regular_file(fuente.toLocalFile().toStdString()))
    mostrada.Pagina = fuente.toLocalFile().toStdString();
  const std::string seccion = fuente.fragment().toStdString();
  if (ayuda.TieneSeccion(seccion)) mostrada.Seccion = seccion;
  return mostrada;
}

// Answers every modal window the action brings up, from inside its loop: a message box is
// kept and closed; a print preview has its pages counted and is closed; any other window is the
// action's form: it must fit a screen of 1024 x 768, and its "Ayuda" button, when it has one,
// must show a help page that exists at a section the page has; it is saved (with
// ZORVEL_E2E_SCREENSHOTS), "&Procesar" is pressed on the global calculation, a cost report
// waits for its builder and previews, then the form is closed. A window left open for three
// minutes fails the walk and is closed.
// The action's windows are noted as they show, not when the answering finds them: a window may
// close by itself before that (the about box closes at each tick of a timer that runs from its
// creation on, whenever the box is shown).
class TRespondedor : public QObject {
 public:
  TRespondedor(TPaso& paso, std::string nombre) : paso_(paso), nombre_(std::move(nombre)) {
    qApp->installEventFilter(this);
    QObject::connect(&reloj_, &QTimer::timeout, [this] { Responder(); });
    reloj_.start(10);
  }
  ~TRespondedor() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Show && objeto->isWidgetType()) {
      auto* ventana = static_cast<QWidget*>(objeto);
      if (ventana->isWindow() && ventana->isModal()) Anotar(*ventana);
    }
    return false;
  }

 private:
  // Notes a window of the action once; message boxes and previews are answered, not noted.
  void Anotar(QWidget& ventana) {
    if (qobject_cast<QMessageBox*>(&ventana) != nullptr ||
        qobject_cast<QPrintPreviewDialog*>(&ventana) != nullptr ||
        !anotadas_.insert(&ventana).second) {
      return;
    }
    paso_.Ventanas.push_back(std::string(ventana.metaObject()->className()) + " \"" +
                             ventana.windowTitle().toStdString() + "\"");
  }

  void Responder() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (modal->property("e2eVisto").toBool()) {
      if (modal->property("e2eDesde").toLongLong() + 180000 < QDateTime::currentMSecsSinceEpoch()) {
        ADD_FAILURE() << modal->metaObject()->className() << " left open";
        modal->close();
      }
      return;
    }
    modal->setProperty("e2eVisto", true);
    modal->setProperty("e2eDesde", QDateTime::currentMSecsSinceEpoch());
    if (auto* caja = qobject_cast<QMessageBox*>(modal)) {
      paso_.Cajas.push_back(caja->text().toStdString());
      // The window the box speaks for, as it stands then (the global calculation closes its
      // form once the box is answered).
      if (QWidget* debajo = caja->parentWidget(); debajo != nullptr) {
        Guardar(*debajo->window(), nombre_ + "-fin.png");
      }
      if (caja->defaultButton() != nullptr) {
        caja->defaultButton()->click();
      } else {
        caja->done(QMessageBox::Ok);
      }
      return;
    }
    // What may bring up windows of its own runs outside this timer's call: a timer does not
    // fire again while its call is running.
    QPointer<QWidget> ventana(modal);
    QTimer::singleShot(0, modal, [this, ventana] {
      if (ventana) Atender(*ventana);
    });
  }

  void Atender(QWidget& modal) {
    if (auto* vista = qobject_cast<QPrintPreviewDialog*>(&modal)) {
      vista->resize(1180, 860);
      auto* paginas = vista->findChild<QPrintPreviewWidget*>();
      if (paginas != nullptr) {
        paginas->fitToWidth();
        QTest::qWait(50);
        paso_.PaginasVista = paginas->pageCount();
      }
      Guardar(*vista, nombre_ + "-vista.png");
      vista->reject();
      return;
    }
    Anotar(modal);
    QPointer<QWidget> vigente(&modal);
    // It fits a screen of 1024 x 768 with its title bar.
    EXPECT_LE(modal.width(), 1024) << modal.windowTitle().toStdString();
    EXPECT_LE(modal.height(), 740) << modal.windowTitle().toStdString();
    for (QAbstractButton* boton : modal.findChildren<QAbstractButton*>()) {
      if (boton->text().remove('&') != QStringLiteral("Ayuda") || !boton->isVisible()) continue;
      boton->click();
      ASSERT_NE(common::frmAyuda, nullptr);
      const TAyudaMostrada mostrada = AyudaMostrada(*common::frmAyuda);
      EXPECT_FALSE(mostrada.Pagina.empty()) << "no help page";
      EXPECT_FALSE(mostrada.Seccion.empty())
          << "the page has no section "
          << common::frmAyuda->Browser()->source().fragment().toStdString();
      paso_.Ayudas.push_back(mostrada.Seccion);
      common::frmAyuda->hide();
    }
    if (auto* calculo = dynamic_cast<client::TProcCalculoGlobalForm*>(&modal)) {
      Guardar(modal, nombre_ + ".png");
      QTest::mouseClick(calculo->EjecBtn, Qt::LeftButton);
    } else if (auto* informe = qobject_cast<client::TRepCostosForm*>(&modal)) {
      for (int i = 0; i < 6000 && vigente && !informe->PrintBtn->isEnabled(); ++i) QTest::qWait(10);
      if (vigente && informe->PrintBtn->isEnabled()) {
        Guardar(modal, nombre_ + ".png");
        informe->PrintBtn->click();
      } else {
        ADD_FAILURE() << "the report was not built";
      }
    }
    if (!vigente) return;
    if (qobject_cast<client::TRepCostosForm*>(&modal) == nullptr &&
        dynamic_cast<client::TProcCalculoGlobalForm*>(&modal) == nullptr) {
      Guardar(modal, nombre_ + ".png");
    }
    if (auto* dialogo = qobject_cast<QDialog*>(&modal)) {
      dialogo->reject();
    } else {
      modal.close();
    }
  }

  static void Guardar(QWidget& ventana, const std::string& archivo) {
    const char* carpeta = std::getenv("ZORVEL_E2E_SCREENSHOTS");
    if (carpeta == nullptr || *carpeta == '\0') return;
    QApplication::processEvents();
    ventana.grab().save(QString::fromStdString(std::string(carpeta) + "/" + archivo));
  }

  TPaso& paso_;
  std::string nombre_;
  std::set<const QWidget*> anotadas_;
  QTimer reloj_;
};

// The program's main window on the sample as a user finds it: logged on, "&Ingresar" on the
// installation with the project remembered, then every action of the menu in turn, each of
// which must open its form without an error; the global calculation is run from its form and
// the five cost reports previewed. Last, with the help window open, "&Fin" ends the program.
TEST_F(EndToEndTest, EveryMenuActionOpensItsFormOnTheSample) {
  if (Valor("select count(*) from Centrales where idOperador=90") == "0") {
    ASSERT_NO_THROW(Importar());
  }
  // The window brings its own shared module and cost modules, as the program does.
  modulos_.reset();
  def_.reset();
  const std::string carpeta = server_->Root() + "/cliente-menu";
  std::filesystem::remove_all(carpeta);
  std::filesystem::copy(server_->ClientFolder(), carpeta, std::filesystem::copy_options::recursive);
  // The help pages as the build installs them, under the folder the program runs in.
  std::filesystem::copy(std::string(ZORVEL_BUILD_DIR) + "/WebHelp", carpeta + "/WebHelp",
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path previa = std::filesystem::current_path();
  std::filesystem::current_path(carpeta);
  struct Volver {
    std::filesystem::path Carpeta;
    ~Volver() { std::filesystem::current_path(Carpeta); }
  } volver{previa};
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(carpeta + "/settings"));

  common::TSecData sec(carpeta + "/");
  client::TDefDataX def;
  client::TModulosDeCosto modulos(def);
  std::vector<std::string> mensajes;
  client::TMainForm::Settings ajustes;
  client::RegistrarFormasShell(ajustes);
  client::RegistrarFormasModelo(ajustes, modulos);
  client::RegistrarFormasImportacion(ajustes, modulos);
  client::RegistrarFormasInformes(ajustes, modulos);
  ajustes.ShowMessage = [&mensajes](const std::string& m) { mensajes.push_back(m); };
  ajustes.PedirCredenciales = [](std::string& u, std::string& p) {
    u = test::SampleServer::kUser;
    p = test::SampleServer::kPassword;
    return true;
  };
  ajustes.ElegirEntidad = []() -> std::optional<std::int16_t> { return 1; };
  ajustes.Terminar = [] { ADD_FAILURE() << "the program was ended"; };
  // The connect step finds no project remembered: the user makes the sample's current in the
  // projects editor (here in the user's place); later the editor opens as on the menu.
  bool conectado = false;
  ajustes.EditarProyectos = [&conectado, &def] {
    if (conectado) {
      client::TedtProyectosForm::Mostrar(def);
      return;
    }
    conectado = true;
    ASSERT_TRUE(def.qryProyectos.Locate("idProyecto", {platform::Value(kProyecto)}));
    def.ProyectoActual = kProyecto;
    def.OperadorActual = def.qryProyectos.FieldByName("IdOperador").AsInteger();
    def.RedActual = def.qryProyectos.FieldByName("idRed").AsInteger();
  };
  client::TMainForm ventana(sec, def, std::move(ajustes));
  common::TfrmAyuda ayuda;
  common::TfrmAboutBox acercaDe;
  common::frmAyuda = &ayuda;
  common::frmAboutBox = &acercaDe;
  // The about box closes at each tick of its timer, which runs from its creation on: a tick that
  // comes as the box shows closes it before the walk answers it (as a loaded machine may make
  // happen at the usual six seconds). The walk must count it all the same.
  acercaDe.TmrUnload()->setInterval(1);
  struct Soltar {
    ~Soltar() {
      common::frmAyuda = nullptr;
      common::frmAboutBox = nullptr;
    }
  } soltar;
  ASSERT_TRUE(ventana.Logon());
  mensajes.clear();
  TPaso ingreso;
  {
    TRespondedor respondedor(ingreso, "ingreso");
    ventana.Accion(4)->trigger();
  }
  EXPECT_EQ(ingreso.Ventanas, std::vector<std::string>{});
  EXPECT_EQ(ingreso.Cajas, std::vector<std::string>{});
  ASSERT_TRUE(ventana.MenuAplicacion());
  ASSERT_EQ(def.ProyectoActual, kProyecto);
  ASSERT_EQ(mensajes, std::vector<std::string>{});
  ventana.show();

  // Every item of the menus as the user finds them (hidden ones left out), but those that end
  // the program; the reports ask whether to generate: yes.
  std::vector<QAction*> items;
  const std::function<void(QMenu&)> recorrer = [&](QMenu& menu) {
    for (QAction* a : menu.actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      if (a->menu() != nullptr) {
        recorrer(*a->menu());
      } else if (a->text() != QStringLiteral("&Salir")) {
        items.push_back(a);
      }
    }
  };
  for (QAction* a : ventana.menuBar()->actions()) {
    if (a->menu() != nullptr && a->isVisible()) recorrer(*a->menu());
  }
  // Every secured action is there but "&Ingresar" (of the first menu), the hidden 16 and 21,
  // which no menu holds; and the help menu's two.
  std::vector<int> ids;
  for (QAction* a : items) ids.push_back(a->data().toInt());
  std::sort(ids.begin(), ids.end());
  std::vector<int> esperados = {0, 0};
  for (int id = 1; id <= 42; ++id) {
    if (id != 4 && id != 16 && id != 21) esperados.push_back(id);
  }
  ASSERT_EQ(ids, esperados);
  platform::ScopedConfirmHook si([](const std::string&) { return platform::ConfirmAnswer::Yes; });
  int ayudas = 0;
  // The actions whose forms have an "Ayuda" button, and the section each showed.
  std::map<int, std::vector<std::string>> secciones;
  for (QAction* item : items) {
    const int id = item->data().toInt();
    const std::string texto = item->text().toStdString();
    SCOPED_TRACE(texto + " (" + std::to_string(id) + ")");
    char nombre[32];
    if (id > 0) {
      std::snprintf(nombre, sizeof nombre, "accion-%02d", id);
    } else {
      std::snprintf(nombre, sizeof nombre, "ayuda-%d", ++ayudas);
    }
    TPaso paso;
    {
      TRespondedor respondedor(paso, nombre);
      item->trigger();
    }
    // The help window is not modal: it counts when it shows, at the top of the client's guide.
    if (ayuda.isVisible()) {
      paso.Ventanas.push_back("common::TfrmAyuda");
      const TAyudaMostrada mostrada = AyudaMostrada(ayuda);
      EXPECT_EQ(std::filesystem::path(mostrada.Pagina).filename(), "zorvel.htm");
      ayuda.hide();
    }
    if (!paso.Ayudas.empty()) secciones[id] = paso.Ayudas;
    std::cout << "[e2e] " << id << " " << texto << ":";
    for (const std::string& v : paso.Ventanas) std::cout << " " << v;
    for (const std::string& c : paso.Cajas) std::cout << " [" << c << "]";
    if (paso.PaginasVista >= 0) std::cout << " preview of " << paso.PaginasVista << " page(s)";
    std::cout << std::endl;
    EXPECT_EQ(paso.Ventanas.size(), 1u);
    EXPECT_EQ(mensajes, std::vector<std::string>{});
    mensajes.clear();
    if (id == 8) {
      EXPECT_EQ(paso.Cajas, std::vector<std::string>{client::kMsgProcesoTerminado});
    } else {
      EXPECT_EQ(paso.Cajas, std::vector<std::string>{});
    }
    if (id == 17 || id == 18 || id == 19 || id == 38 || id == 39) {
      EXPECT_GE(paso.PaginasVista, 1) << "the report previews";
    }
  }
  // Every form with an "Ayuda" button opened the guide at its own section.
  const std::map<int, std::vector<std::string>> esperadas = {{1, {"operadores"}},
                                                             {2, {"proyectos"}},
                                                             {6, {"redes"}},
                                                             {7, {"parametros-capex-opex"}},
                                                             {8, {"calculo-global"}},
                                                             {25, {"parametros-planta-externa"}},
                                                             {26, {"parametros-trafico"}},
                                                             {27, {"parametros-transmision"}},
                                                             {28, {"parametros-conmutacion"}},
                                                             {33, {"localidades"}},
                                                             {37, {"niveles-interconexion"}},
                                                             {41, {"factor-gamma"}}};
  EXPECT_EQ(secciones, esperadas);

  // "A&yuda" / "&Contenido", then "&Fin" as the program's message loop runs it: the program
  // ends, and the help window beside the main window closes with it. A program still running a
  // minute on fails and is ended.
  QAction* contenido = nullptr;
  QAction* fin = nullptr;
  for (QAction* a : ventana.menuBar()->actions()) {
    if (a->text() == QStringLiteral("&Fin")) fin = a;
    if (a->menu() == nullptr || a->text() != QStringLiteral("A&yuda")) continue;
    for (QAction* b : a->menu()->actions()) {
      if (b->text() == QStringLiteral("&Contenido")) contenido = b;
    }
  }
  ASSERT_NE(contenido, nullptr);
  ASSERT_NE(fin, nullptr);
  contenido->trigger();
  ASSERT_TRUE(ayuda.isVisible());
  QTimer::singleShot(0, fin, &QAction::trigger);
  QTimer sigueCorriendo;
  sigueCorriendo.setSingleShot(true);
  QObject::connect(&sigueCorriendo, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  sigueCorriendo.start(60000);
  EXPECT_EQ(QApplication::exec(), 0) << "the program went on running";
  EXPECT_FALSE(ventana.isVisible());
  EXPECT_FALSE(ayuda.isVisible());
}

}  // namespace
