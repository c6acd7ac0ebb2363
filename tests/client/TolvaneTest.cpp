// Tolvane's start-up against the real Sorbeck on an installation made by zorvel-builder with the
// sample operator: the logon's outcomes, the connect step, the status bar, the guards, the
// remembered project, an unreachable server and a form that cannot open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SampleServer.h"
#include "client/shell/DefDataX.h"
#include "client/shell/MainLEClient.h"
#include "client/shell/QueryForm.h"
#include "client/shell/RightsEditor.h"
#include "common/ModalHelper.h"
#include "common/SecData.h"
#include "platform/dataset/Field.h"
#include "platform/net/ClientConnectionPool.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = test::SampleServer::kPassword;

// One installation and one server for the whole suite; each test works on its own copy of the
// client's folder and its own settings file.
class TolvaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::SampleServer;
    server_->Start();
    root_ = new std::string(server_->Root());
  }
  static void TearDownTestSuite() {
    server_->Remove();
    delete server_;
    delete root_;
  }

  static void StartServer() { server_->Run(); }
  static void StopServer() { server_->Stop(); }

  void SetUp() override {
    static int next = 0;
    folder_ = *root_ + "/client" + std::to_string(++next);
    fs::copy(*root_ + "/client", folder_, fs::copy_options::recursive);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder_ + "/settings"));
    sec_ = std::make_unique<common::TSecData>(folder_ + "/");
    def_ = std::make_unique<client::TDefDataX>();
  }
  void TearDown() override {
    form_.reset();
    def_.reset();
    sec_.reset();
  }

  // The window with every question answered by the test.
  client::TMainForm& Form(const std::string& user, const std::string& password) {
    client::TMainForm::Settings s;
    s.ShowMessage = [this](const std::string& m) { messages_.push_back(m); };
    s.ShowError = [this](const std::string& m) { errors_.push_back(m); };
    s.Forms = forms_;
    s.PedirCredenciales = [user, password](std::string& u, std::string& p) {
      u = user;
      p = password;
      return true;
    };
    s.ElegirEntidad = []() -> std::optional<std::int16_t> { return 1; };
    s.Terminar = [this] { ++terminated_; };
    s.EditarProyectos = [this] {
      ++editorOpened_;
      if (pick_ != 0 && def_->qryProyectos.Locate("idProyecto", {platform::Value(pick_)})) {
        def_->ProyectoActual = pick_;
        def_->OperadorActual = def_->qryProyectos.FieldByName("IdOperador").AsInteger();
        def_->RedActual = def_->qryProyectos.FieldByName("idRed").AsInteger();
      }
    };
    form_ = std::make_unique<client::TMainForm>(*sec_, *def_, std::move(s));
    return *form_;
  }

  static void RememberProject(const std::string& text) {
    QSettings registro(QStringLiteral("Ondrel"), QStringLiteral("ZORVEL"));
    registro.setValue(QStringLiteral("Parametros/Proyecto"), QString::fromStdString(text));
  }
  static QString Remembered() {
    return QSettings(QStringLiteral("Ondrel"), QStringLiteral("ZORVEL"))
        .value(QStringLiteral("Parametros/Proyecto"))
        .toString();
  }

  static test::SampleServer* server_;
  static std::string* root_;

  std::string folder_;
  std::unique_ptr<common::TSecData> sec_;
  std::unique_ptr<client::TDefDataX> def_;
  std::unique_ptr<client::TMainForm> form_;
  std::vector<std::string> messages_;
  std::vector<std::string> errors_;
  std::map<int, std::function<void()>> forms_;
  int terminated_ = 0;
  int editorOpened_ = 0;
  std::int32_t pick_ = 0;
};

test::SampleServer* TolvaneTest::server_ = nullptr;
std::string* TolvaneTest::root_ = nullptr;

TEST_F(TolvaneTest, TheLogonShowsEachOutcomeAndAcceptsOnlyTheRightPassword) {
  const struct {
    const char* User;
    const char* Password;
    bool Accepted;
    const char* Message;
  } cases[] = {
      {"Supervisor", "otra", false,
       "Advertencia: la contraseña en el modelo de seguridad es diferente del valor ingresado."},
      {"Nadie", kPassword, false,
       "Advertencia: El usuario no existe en el modelo de seguridad. Sí tiene alguna duda "
       "contacte su Administrador."},
      {"Supervisor", kPassword, true, "Satisfactoriamente Identificado ante el Sistema."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User) + "/" + c.Password);
    messages_.clear();
    client::TMainForm& form = Form(c.User, c.Password);
    EXPECT_EQ(form.Logon(), c.Accepted);
    EXPECT_EQ(messages_, std::vector<std::string>{c.Message});
    EXPECT_FALSE(form.MenuAplicacion());
  }
  EXPECT_EQ(sec_->NombreUsuario, "Supervisor");
  EXPECT_TRUE(form_->Accion(4)->isEnabled());
}

TEST_F(TolvaneTest, IngresarConnectsAndTheStatusBarShowsTheContext) {
  pick_ = 900;
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  messages_.clear();
  form.Ejecutar(4);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(form.MenuAplicacion());
  EXPECT_EQ(editorOpened_, 1);  // nothing remembered yet
  EXPECT_EQ(def_->ProyectoActual, 900);
  EXPECT_EQ(def_->OperadorActual, 90);
  EXPECT_EQ(def_->RedActual, 1);
  const std::vector<std::string> panels = {
      "",         "Proyecto:",  "900-PROYECTO DE MUESTRA", "Operador:", "", "Red:", "VALLE",
      "Usuario:", " Supervisor"};
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;  // the operator's name, checked below against the catalogue
    EXPECT_EQ(form.Panel(i)->text().toStdString(), panels[static_cast<std::size_t>(i)]) << i;
  }
  ASSERT_TRUE(def_->qryOperadores.Locate("idOperador", {platform::Value(90)}));
  EXPECT_EQ(form.Panel(4)->text().toStdString(),
            def_->qryOperadores.FieldByName("Nombre").AsString());
  EXPECT_FALSE(form.Panel(4)->text().isEmpty());
  EXPECT_EQ(Remembered(), QStringLiteral("900"));
  // Grids show the networks' code and description under their labels, and of the projects
  // only the observations and the progress.
  EXPECT_EQ(def_->qryRedes.FieldByName("idRed").DisplayLabel(), "Código");
  EXPECT_EQ(def_->qryRedes.FieldByName("Descripcion").DisplayLabel(), "Descripción");
  EXPECT_FALSE(def_->qryRedes.FieldByName("Observaciones").Visible());
  for (int i = 0; i < def_->qryProyectos.FieldCount(); ++i) {
    const platform::Field& f = def_->qryProyectos.Fields(i);
    EXPECT_EQ(f.Visible(), f.FieldName() == "Observaciones" || f.FieldName() == "PorcProgreso")
        << f.FieldName();
  }
  // The local user list records the user.
  EXPECT_TRUE(sec_->Usuarios.Locate("Usuario", {platform::Value(std::string("Supervisor"))}));
  EXPECT_EQ(sec_->IdUsuario, sec_->Usuarios.FieldByName("ID").AsInteger());
  if (const char* shot = std::getenv("ZORVEL_TOLVANE_SCREENSHOT")) {
    form.show();
    form.grab().save(QString::fromUtf8(shot));
  }
}

TEST_F(TolvaneTest, TheRememberedProjectIsReadLeniently) {
  const struct {
    const char* Remembered;
    std::int32_t Project;
    int EditorOpened;
  } cases[] = {
      {"900abc", 900, 0},  // the whole number at the front
      {"abc", 0, 1},       // no number: the editor opens
      {"12", 0, 1},        // a project that is not there any more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Remembered);
    RememberProject(c.Remembered);
    editorOpened_ = 0;
    messages_.clear();
    def_ = std::make_unique<client::TDefDataX>();
    client::TMainForm& form = Form("Supervisor", kPassword);
    ASSERT_TRUE(form.Logon());
    messages_.clear();
    form.Ejecutar(4);
    EXPECT_EQ(def_->ProyectoActual, c.Project);
    EXPECT_EQ(editorOpened_, c.EditorOpened);
    if (c.Project == 0) {
      EXPECT_EQ(messages_, std::vector<std::string>{client::kMsgSinProyecto});
      EXPECT_EQ(def_->OperadorActual, 0);
      EXPECT_EQ(form.Panel(2)->text().toStdString(), "");
    }
  }
}

TEST_F(TolvaneTest, GuardedActionsRefuseWithoutProjectOrNetwork) {
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  form.Ejecutar(4);
  ASSERT_EQ(def_->ProyectoActual, 0);
  messages_.clear();
  for (int id : {8, 9, 15, 33}) form.Ejecutar(id);
  EXPECT_EQ(messages_, std::vector<std::string>(4, client::kMsgProyecto));
  // With a project but no network only the CX-H1 import refuses.
  def_->ProyectoActual = 900;
  def_->RedActual = 0;
  messages_.clear();
  form.Ejecutar(9);
  form.Ejecutar(8);
  form.Ejecutar(41);
  EXPECT_EQ(messages_, std::vector<std::string>{client::kMsgRed});
}

// A logon with no server there: the connect message, in the error box that every other error
// comes in (the window's own boxes, not the test's), and the logon fails (the program ends).
TEST_F(TolvaneTest, ALogonWithNoServerThereTellsTheConnectMessageInAnErrorBox) {
  // The first installation, whose server checks the logon, points where nobody listens.
  sec_->Entidades.First();
  sec_->Entidades.Edit();
  sec_->Entidades.FieldByName("Port").SetAsInteger(test::FreePort());
  sec_->Entidades.Post();
  client::TMainForm::Settings s;
  s.PedirCredenciales = [](std::string& u, std::string& p) {
    u = "Supervisor";
    p = kPassword;
    return true;
  };
  client::TMainForm form(*sec_, *def_, std::move(s));
  std::vector<std::pair<QMessageBox::Icon, std::string>> boxes;
  common_test::WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    boxes.emplace_back(box->icon(), box->text().toStdString());
    box->done(QMessageBox::Ok);
    return true;
  });
  EXPECT_FALSE(form.Logon());
  EXPECT_EQ(boxes, (std::vector<std::pair<QMessageBox::Icon, std::string>>{
                       {QMessageBox::Critical, client::kMsgServidor}}));
}

// The connect step with the chosen server gone: the same message in the same error box, and the
// program ends.
TEST_F(TolvaneTest, AnUnreachableServerEndsTheProgramWithTheConnectMessage) {
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  // The chosen installation now points where nobody listens.
  sec_->Entidades.First();
  sec_->Entidades.Edit();
  sec_->Entidades.FieldByName("Port").SetAsInteger(test::FreePort());
  sec_->Entidades.Post();
  messages_.clear();
  form.Ejecutar(4);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(errors_, std::vector<std::string>{client::kMsgServidor});
  EXPECT_EQ(terminated_, 1);
  EXPECT_FALSE(def_->qryProyectos.Active());
}

// A form that cannot open, here the SQL console (it reads the saved queries as it opens) with its
// server stopped, tells why in an error box, as every other failure is told, and not in the plain
// box of the window's messages.
TEST_F(TolvaneTest, AFormThatCannotOpenTellsWhyInAnErrorBox) {
  forms_[15] = [this] {
    client::TQueryForm consola(*def_);
    consola.exec();
  };
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  pick_ = 900;
  form.Ejecutar(4);
  ASSERT_EQ(def_->ProyectoActual, 900);
  messages_.clear();
  StopServer();
  form.Ejecutar(15);
  StartServer();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_FALSE(errors_.front().empty());
}

TEST_F(TolvaneTest, SharedModuleRebuildsNetworkTotalsAndKeepsGammaInRange) {
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  pick_ = 900;
  form.Ejecutar(4);
  ASSERT_EQ(def_->ProyectoActual, 900);

  platform::ClientQuery sql;
  sql.SetConnectionPool(def_->ClientConnectionPool1());
  sql.SetQueryService(client::kDefService);
  for (const char* row :
       {"insert into infoPE (IdProyecto, IdCentral, IdOperador, idRed, IdLocalidad, CantLineas, "
        "ParesMetroPrim) values (900, 'A', 90, 1, '76001', 10, 1.5)",
        "insert into infoPE (IdProyecto, IdCentral, IdOperador, idRed, IdLocalidad, CantLineas, "
        "ParesMetroPrim) values (900, 'B', 90, 1, '76001', 5, 2)",
        "insert into infoPE (IdProyecto, IdCentral, IdOperador, idRed, IdLocalidad, CantLineas, "
        "ParesMetroPrim) values (900, 'C', 90, 1, '76002', 7, 0)"}) {
    sql.SetSQL(row);
    sql.ExecSQL();
  }
  def_->RegenerarInfoRED(900);
  def_->RegenerarInfoRED(900);  // a second run replaces the rows
  sql.SetSQL(
      "select idLocalidad, CantLineas, ParesMetroPrim, Tamano, InversionTotalPE from InfoRED "
      "where idProyecto = 900 order by idLocalidad");
  sql.Open();
  std::vector<std::string> rows;
  for (sql.First(); !sql.Eof(); sql.Next()) {
    rows.push_back(sql.Fields(0).AsString() + "|" + sql.Fields(1).AsString() + "|" +
                   sql.Fields(2).AsString() + "|" + sql.Fields(3).AsString() + "|" +
                   std::to_string(sql.Fields(4).AsFloat()));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"76001|15|3.5|0|0.000000", "76002|7|0|0|0.000000"}));
  sql.SetSQL("select CantLineas from InfoREDproy where idProyecto = 900");
  sql.Open();
  ASSERT_FALSE(sql.IsEmpty());
  EXPECT_EQ(sql.Fields(0).AsInteger(), 22);

  // Gamma out of 0..1 on an existing subcomponent is refused and left at 1.
  client::Reabrir(def_->Subcomponentes);
  ASSERT_FALSE(def_->Subcomponentes.IsEmpty());
  for (double gamma : {1.5, -0.1}) {
    def_->Subcomponentes.Edit();
    try {
      def_->Subcomponentes.FieldByName("Gamma").SetAsFloat(gamma);
      ADD_FAILURE() << gamma;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), client::kGammaMessage);
    }
    EXPECT_EQ(def_->Subcomponentes.FieldByName("Gamma").AsFloat(), 1.0);
    def_->Subcomponentes.Cancel();
  }
}

TEST_F(TolvaneTest, TheRightsEditorWritesUsersWhoseRightsEnableTheirActions) {
  client::TMainForm& admin = Form("Supervisor", kPassword);
  ASSERT_TRUE(admin.Logon());
  {
    client::TRightsEditor editor(*admin.LEConnectionPool1());
    ASSERT_NE(editor.Plantilla().FindUser("Supervisor"), nullptr);
    editor.AgregarGrupo("Consultas");
    editor.AgregarUsuario("Begoña", "contraseña");
    // Begoña's own right: the global calculation; her group's: the SQL console.
    editor.Usuarios()->setCurrentRow(editor.Usuarios()->count() - 1);
    editor.Derechos()->item(7)->setCheckState(Qt::Checked);
    editor.Miembros()->item(0)->setCheckState(Qt::Checked);
    editor.Grupos()->setCurrentRow(0);
    editor.Derechos()->item(14)->setCheckState(Qt::Checked);
    editor.Guardar();
  }
  // The hash, never the password, went to the server.
  {
    auto perfiles = client::CrearPerfiles(*admin.LEConnectionPool1());
    const platform::SecurityTemplate t = client::LeerPlantilla(*perfiles);
    const platform::TemplateUser* user = t.FindUser("Begoña");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->PasswordHash.rfind("$argon2", 0), 0u);
    EXPECT_EQ(t.RightsOf(*user), (platform::RightList{8, 15}));
  }
  messages_.clear();
  client::TMainForm& begona = Form("Begoña", "contraseña");
  ASSERT_TRUE(begona.Logon());
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Satisfactoriamente Identificado ante el Sistema."});
  for (int id = 1; id <= 42; ++id) {
    EXPECT_EQ(begona.Accion(id)->isEnabled(), id == 8 || id == 15) << id;
  }
  // Without the editor's right the template is not served.
  EXPECT_THROW(client::TRightsEditor editor(*begona.LEConnectionPool1()), std::exception);
}

TEST_F(TolvaneTest, SharedModulePricesResolvesAndLocksTheInvestmentCriterion) {
  client::TMainForm& form = Form("Supervisor", kPassword);
  ASSERT_TRUE(form.Logon());
  pick_ = 900;
  form.Ejecutar(4);
  ASSERT_TRUE(def_->qryParametros.Active());

  platform::ClientQuery sql;
  sql.SetConnectionPool(def_->ClientConnectionPool1());
  sql.SetQueryService(client::kDefService);
  for (const char* row : {"insert into Precios values ('ZZDOLAR', 2, 10, 2.5, 0)",
                          "insert into Precios values ('ZZESCALA', 1, 10, 4, 0)",
                          "insert into Precios values ('ZZESCALA', 1, 100, 9, 0)"}) {
    sql.SetSQL(row);
    sql.ExecSQL();
  }
  const double tasa = def_->qryParametros.FieldByName("TasaCambio").AsFloat();
  const struct {
    const char* Item;
    long double Escala;
    double Precio;
  } prices[] = {
      {"ZZDOLAR", 5, 2.5 * tasa},  // currency 2 only: converted
      {"ZZESCALA", 50, 9},         // the smallest scale not below 50
      {"ZZESCALA", 200, 0},        // no scale at or above 200
      {"", 10, 0},                 // no item: nothing asked
  };
  for (const auto& p : prices) {
    EXPECT_EQ(def_->ObtenerPrecio(p.Item, p.Escala), platform::Currency::FromDouble(p.Precio))
        << p.Item << " " << static_cast<double>(p.Escala);
    EXPECT_FALSE(def_->BuscarPrecioSrv.Active());
  }
  // During a calculation run the answers are kept: a price changed meanwhile is seen by the
  // next run, a question not asked before goes to the server.
  {
    const client::TDefDataX::TRecordarPrecios recordar(*def_);
    EXPECT_EQ(def_->ObtenerPrecio("ZZESCALA", 50), platform::Currency::FromDouble(9));
    sql.SetSQL("update Precios set Precio=11 where idItem='ZZESCALA' and Escala=100");
    sql.ExecSQL();
    EXPECT_EQ(def_->ObtenerPrecio("ZZESCALA", 50), platform::Currency::FromDouble(9));
    EXPECT_EQ(def_->ObtenerPrecio("ZZESCALA", 60), platform::Currency::FromDouble(11));
  }
  EXPECT_EQ(def_->ObtenerPrecio("ZZESCALA", 50), platform::Currency::FromDouble(11));

  // A refused write-back names the server's error and the first field of the row.
  def_->Procesos.ParamByName("idProyecto").SetAsInteger(7);
  client::Reabrir(def_->Procesos);
  for (int i = 0; i < 2; ++i) {
    def_->Procesos.Append();
    def_->Procesos.FieldByName("idProyecto").SetAsInteger(7);
    def_->Procesos.FieldByName("idProceso").SetAsInteger(3);
    def_->Procesos.Post();
  }
  try {
    def_->Procesos.ApplyUpdates();
    ADD_FAILURE() << "the second row was written";
  } catch (const platform::EDatabaseError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Errortype=", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(", Field[0]=7")) << text;
  }

  // Only the criterion "INVERSION" is locked when a subcomponent is edited.
  client::Reabrir(def_->Subcomponentes);
  int locked = 0;
  for (def_->Subcomponentes.First(); !def_->Subcomponentes.Eof(); def_->Subcomponentes.Next()) {
    const bool inversion = def_->Subcomponentes.FieldByName("Criterio").AsString() == "INVERSION";
    def_->Subcomponentes.Edit();
    EXPECT_EQ(def_->Subcomponentes.FieldByName("Criterio").ReadOnly(), inversion);
    def_->Subcomponentes.Cancel();
    locked += inversion ? 1 : 0;
  }
  EXPECT_GT(locked, 0);
  EXPECT_LT(locked, def_->Subcomponentes.RecordCount());
}

}  // namespace
