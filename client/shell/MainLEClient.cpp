// The main window: logon, menus, the connect step and the status bar.
#include "client/shell/MainLEClient.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>

#include "client/shell/DefDataX.h"
#include "client/shell/LogonDialog.h"
#include "client/shell/RightsEditor.h"
#include "client/shell/edtProyectos.h"
#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/EmprDlg.h"
#include "common/SecData.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/NetError.h"

namespace client {

// Runs the client's main window from logon to daily use. Logon checks the user against the first
// entity's server and enables the actions the user has rights to. The "Ingresar" action then lets
// the user choose an entity, swaps the short menu for the full one and calls Conectar, which opens
// the data and settles the current project. From then on every menu action passes through
// Ejecutar, which applies rights and guards before opening a form. The current project, operator
// and network live in the shared data module, where 0 means none, and the status bar is redrawn
// from them.
TMainForm* MainForm = nullptr;

// Rows must stay in SecurityId order without gaps, because Ejecutar finds the guard of action n at
// index n - 1.
const TAccionSegura kAccionesSeguras[42] = {
    {1, "abOperadores", "&Operadores", "Definiciones", Guarda::Ninguna},
    {2, "abProyectos", "&Proyectos", "Archivo", Guarda::Ninguna},
    {3, "abVerificarDerechos", "&Derechos de Usuarios", "Archivo/Seguridad", Guarda::Ninguna},
    {4, "abIngresar", "&Ingresar", "Archivo/Seguridad", Guarda::Ninguna},
    {5, "abImpPELE1", "Importar Datos de Red &Primaria (PE-LE1)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {6, "abRedes", "&Redes", "Definiciones", Guarda::Ninguna},
    {7, "abParamCapexOpex", "Parámetros de CAPE&X y OPEX", "Definiciones - Parámetros",
     Guarda::Proyecto},
    {8, "abProcCalculoGlobal", "Dimensionar y Costear Red", "Procesos", Guarda::Proyecto},
    {9, "abImpCXH1", "Importar Datos de &Centrales (CX-H1)", "Archivo - Importación de Datos",
     Guarda::Red},
    {10, "abImpPELE2", "Importar Datos de Red &Directa (PE-LE2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {11, "abImpPELE3", "Importar Datos de Red &Secundaria (PE-LE3)",
     "Archivo - Importación de Datos", Guarda::Proyecto},
    {12, "abImpPELE4", "Importar Datos de Tipificación de Red D&irecta (PE-LE4)",
     "Archivo - Importación de Datos", Guarda::Proyecto},
    {13, "abImpPELE5", "Importar Datos de &Tipificación de Red Secundaria (PE-LE5)",
     "Archivo - Importación de Datos", Guarda::Proyecto},
    {14, "abImpPELE6", "Importar Datos de Tipificación de Red &Mural (PE-LE6)",
     "Archivo - Importación de Datos", Guarda::Proyecto},
    {15, "abConsSQL", "Consulta &SQL", "Consultas", Guarda::Proyecto},
    {16, "abImpTRH1", "Importar Datos de Tráfico (TR-H1)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {17, "abRepCostoRedComp", "Costo de la Red por &Componentes", "Informes", Guarda::Proyecto},
    {18, "abRepCostoRedSubc", "Costo de la Red por &Subcomponentes", "Informes", Guarda::Proyecto},
    {19, "abRepCostoRedElem", "Costo de la Red por &Elementos", "Informes", Guarda::Proyecto},
    {20, "abProcSQL", "&SQL", "Procesos", Guarda::Proyecto},
    {21, "abImpTRH2", "Importar Datos de Enrutamiento (TR-H2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {22, "abImpTXH3", "Importar Datos de &Repetidoras (TX-H1) ", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {23, "abConsSimulacTR", "Simulación del Módulo de Tráfico", "Consultas", Guarda::Proyecto},
    {24, "abImpTXH4", "Importar Datos de Enlaces (TX-H2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {25, "abParamPE", "Parámetros de &Planta Externa", "Definiciones - Parámetros",
     Guarda::Proyecto},
    {26, "abParamTR", "Parámetros de &Tráfico", "Definiciones - Parámetros", Guarda::Proyecto},
    {27, "abParamTX", "Parámetros de Transmisión", "Definiciones - Parámetros", Guarda::Proyecto},
    {28, "abparamCX", "Parámetros de C&onmutación", "Definiciones - Parámetros", Guarda::Proyecto},
    {29, "abImpRedesDet", "Importar &Redes de ZORVEL", "Procesos", Guarda::Ninguna},
    {30, "abImpTRh3", "Importar Datos de Tráfico (TR-H1)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {31, "abImpTRh4", "Importar Datos de Tráfico (TR-H2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {32, "abConsEstadoProy", "&Estado del Proyecto", "Consultas", Guarda::Proyecto},
    {33, "abLocalidades", "&Localidades", "Definiciones", Guarda::Proyecto},
    {34, "abImpCXH2", "Importar Datos de Líneas de &LE (CX-H2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {35, "abImpGEH2", "Importar Datos de Gestión de &SIG (GE-H2)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {36, "abImpGEH3", "Importar Datos de &Gestión (GE-H3)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
    {37, "abNivelesIX", "Niveles de &Interconexión", "Definiciones", Guarda::Proyecto},
    {38, "abRepIXComp", "Costos del &Servicio por Componentes", "Informes", Guarda::Proyecto},
    {39, "abRepIXZonas", "Costos del Servicio &Zonas", "Informes", Guarda::Proyecto},
    {40, "abConsMinutos", "Matrices de &Minutos", "Consultas", Guarda::Proyecto},
    {41, "abCapSubcomponentes", "Factor &Gamma para Interconexión", "Definiciones - Parámetros",
     Guarda::Ninguna},
    {42, "abProcImpMnH1", "Importar Datos de Minutos (MN-H1)", "Archivo - Importación de Datos",
     Guarda::Proyecto},
};

namespace {

// Where the current project is remembered between runs: organisation "Ondrel", program "ZORVEL",
// group "Parametros", value "Proyecto".
constexpr const char* kClaveParametros = "Parametros";
constexpr const char* kValorProyecto = "Proyecto";

// Restores the default cursor when the step ends, however it ends.
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor twice after setting it once, and Qt keeps override cursors on
  // a stack.
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace

TMainForm::TMainForm(common::TSecData& secData, TDefDataX& defData, Settings settings)
    : sec_(secData), def_(defData), settings_(std::move(settings)) {
  // Hooks that the caller left empty get the program's own dialogs; those supplied are kept. Forms
  // and CargarModulos get no default, so their users check for them.
  if (!settings_.ShowMessage) settings_.ShowMessage = common::ShowMessage;
  if (!settings_.ShowError) {
    settings_.ShowError = [](const std::string& text) {
      common::ShowMessageBox(text, common::MessageKind::Error);
    };
  }
  if (!settings_.PedirCredenciales) settings_.PedirCredenciales = PedirCredenciales;
  if (!settings_.Terminar) settings_.Terminar = [] { QCoreApplication::exit(1); };
  if (!settings_.ElegirEntidad) {
    settings_.ElegirEntidad = [this]() -> std::optional<std::int16_t> {
      std::int16_t id = 0;
      bool accepted = false;
      common::TEmprDlgForm::Instance(sec_).Execute(id, accepted);
      // A cancelled choice becomes nullopt, so that the initial id 0 is not taken for an entity.
      if (!accepted) return std::nullopt;
      return id;
    };
  }
  if (!settings_.EditarProyectos)
    settings_.EditarProyectos = [this] { TedtProyectosForm::Mostrar(def_); };
  if (!settings_.EditarDerechos) {
    settings_.EditarDerechos = [this] {
      // The pool exists only after a successful Logon; without it the action does nothing.
      if (!lePool_) return;
      TRightsEditor editor(*lePool_, this);
      editor.exec();
    };
  }

  setWindowTitle(QStringLiteral("Modelo para Costos de ZORVEL"));
  // The client area: 792 x 526, navy; the window keeps that size around its menu and status bar.
  auto* area = new QWidget(this);
  area->setFixedSize(792, 526);
  area->setAutoFillBackground(true);
  QPalette navy = area->palette();
  navy.setColor(QPalette::Window, QColor(0, 0, 128));
  area->setPalette(navy);
  setCentralWidget(area);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  sec_.DirPrograma = QCoreApplication::applicationDirPath().toStdString();

  // Odd positions are captions and even ones hold values: 2 project, 4 operator, 6 network, 8
  // user. Position 0 stays empty. Code that fills the bar relies on these indexes.
  const char* labels[9] = {"", "Proyecto:", "", "Operador:", "", "Red:", "", "Usuario:", ""};
  for (int i = 0; i < 9; ++i) {
    panels_[i] = new QLabel(QString::fromUtf8(labels[i]), this);
    if (i % 2 == 1) panels_[i]->setAlignment(Qt::AlignCenter);
    // Only the value panels 2, 4, 6 and 8 stretch, so they share the spare width while the
    // captions keep their own size.
    statusBar()->addWidget(panels_[i], i % 2 == 0 && i > 0 ? 2 : 0);
  }
  // The actions must exist before the menu that shows them.
  CrearAcciones();
  MostrarMenuInicial();
  MainForm = this;
}

TMainForm::~TMainForm() {
  // Another window may have taken over the pointer, so only its own is cleared.
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Asks the application to quit once the close has been accepted, rather than relying on this
  // being the last window open.
  if (event->isAccepted()) QCoreApplication::quit();
}

void TMainForm::Mensaje(const std::string& text) {
  settings_.ShowMessage(text);
}

void TMainForm::CrearAcciones() {
  for (const TAccionSegura& a : kAccionesSeguras) {
    auto* action = new QAction(QString::fromUtf8(a.Caption), this);
    action->setObjectName(QString::fromUtf8(a.Nombre));
    action->setData(a.SecurityId);
    // The lambda keeps its own copy of the id, as it runs long after this loop.
    const int id = a.SecurityId;
    connect(action, &QAction::triggered, this, [this, id] { Ejecutar(id); });
    acciones_.push_back(action);
  }
  // Kept out of acciones_, so AplicarDerechos cannot disable the way out.
  fin_ = new QAction(QStringLiteral("&Fin"), this);
  connect(fin_, &QAction::triggered, this, &QWidget::close);
}

void TMainForm::MostrarMenuInicial() {
  auto* bar = new QMenuBar(this);
  bar->addAction(Accion(4));
  bar->addAction(fin_);
  // The window takes ownership of the bar and deletes the one it replaces. The actions are
  // children of the window, not of the bar, so they survive and can be placed in the next menu.
  setMenuBar(bar);
}

// Builds the full menu from the same QAction objects, so enabled states set by AplicarDerechos
// carry over. Action 4 is not in it: once this menu is up, "Ingresar" is no longer offered.
void TMainForm::MostrarMenuAplicacion() {
  auto* bar = new QMenuBar(this);
  auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
    for (int id : ids) menu->addAction(Accion(id));
  };
  QMenu* archivo = bar->addMenu(QStringLiteral("&Archivo"));
  add(archivo, {2});
  QMenu* importar = archivo->addMenu(QStringLiteral("&Importar Datos"));
  // The earlier traffic wizard (16) keeps a hidden item and the routing wizard (21) has none:
  // both find their columns by header names, and the menu offers the TR-H1 and TR-H2 imports
  // (30, 31) instead. The actions stay, with their rights.
  add(importar, {29, 9, 34, 5, 10, 11, 12, 13, 14, 16, 30, 31, 42, 22, 24, 35, 36});
  Accion(16)->setVisible(false);
  archivo->addSeparator();
  add(archivo, {3});
  archivo->addAction(QStringLiteral("&Salir"), this, &QWidget::close);
  QMenu* datos = bar->addMenu(QStringLiteral("&Datos"));
  add(datos->addMenu(QStringLiteral("Par&ametros")), {7, 25, 26, 28, 27, 41});
  add(datos, {33, 1, 6, 37});
  add(bar->addMenu(QStringLiteral("&Procesos")), {8, 20});
  add(bar->addMenu(QStringLiteral("&Consultas")), {32, 15, 23, 40});
  add(bar->addMenu(QStringLiteral("&Informes")), {17, 18, 19, 38, 39});
  QMenu* ayuda = bar->addMenu(QStringLiteral("A&yuda"));
  ayuda->addAction(QStringLiteral("&Contenido"), this,
                   [] { common::MostrarAyuda(common::kAyudaCliente); });
  ayuda->addAction(QStringLiteral("&Acerca de..."), this, [] {
    if (common::frmAboutBox != nullptr) common::frmAboutBox->exec();
  });
  bar->addAction(fin_);
  setMenuBar(bar);
  applicationMenu_ = true;
  update();
}

void TMainForm::AplicarDerechos() {
  for (QAction* action : acciones_) {
    const auto id = static_cast<std::uint16_t>(action->data().toInt());
    // The binary search needs Rights in ascending order; in an unsorted list it could miss a right
    // that is there. With rights 2, 4 and 15, just those three actions are enabled, unless the
    // user is an administrator, who gets them all. Action 4 follows the same rule.
    action->setEnabled(logon_.Administrator ||
                       std::binary_search(logon_.Rights.begin(), logon_.Rights.end(), id));
  }
}

// Returns true only when the server has accepted the user; cancelling or any failure caught here
// gives false. The password stays in password_ because Conectar needs it again to activate the
// transport.
bool TMainForm::Logon() {
  std::string user;
  if (!settings_.PedirCredenciales(user, password_)) return false;
  // No entity has been chosen yet at this point, so the first one supplies the server address.
  // Conectar later uses the address of the chosen entity.
  sec_.Entidades.First();
  const common::TEntidad first = sec_.EntidadActual();
  platform::ClientSettings settings;
  settings.Host = first.Address;
  settings.Port = static_cast<std::uint16_t>(first.Port);
  sec_.NombreUsuario = user;
  try {
    lePool_ =
        std::make_unique<platform::ClientConnectionPool>(settings, 5, std::chrono::seconds(600));
    logon_ = lePool_->Logon(user, password_);
  } catch (const platform::ELogonRefused& refused) {
    // Each failure path drops the pool, so a non-null lePool_ means that the logon went through.
    lePool_.reset();
    Mensaje(platform::LogonMessage(refused.Outcome));
    return false;
  } catch (const platform::ELinkError&) {
    // No server there (or it went away): the error of a connection that cannot be made.
    lePool_.reset();
    settings_.ShowError(kMsgServidor);
    return false;
  } catch (const std::exception&) {
    // Without the template nobody can be checked: the logon fails.
    lePool_.reset();
    Mensaje(platform::LogonMessage(platform::LogonOutcome::TemplateUnreachable));
    return false;
  }
  Mensaje(platform::LogonMessage(logon_.Outcome));
  // The name returned by the server replaces the typed one, unless it is empty. Conectar looks up
  // the user's row by this name.
  sec_.NombreUsuario = logon_.UserName.empty() ? user : logon_.UserName;
  // Has to follow the logon, which fills the rights that it reads.
  AplicarDerechos();
  return true;
}

// The network guard includes the project guard, and the project is tested first so that the user
// is told about the earlier missing step. With project 7 and network 0, Guarda::Proyecto passes
// and Guarda::Red is refused.
bool TMainForm::PasaGuarda(Guarda guarda) {
  if (guarda == Guarda::Ninguna) return true;
  if (def_.ProyectoActual == 0) {
    Mensaje(kMsgProyecto);
    return false;
  }
  if (guarda == Guarda::Red && def_.RedActual == 0) {
    Mensaje(kMsgRed);
    return false;
  }
  return true;
}

void TMainForm::Ejecutar(int securityId) {
  // A disabled action does not trigger from the menu, but this also stops direct calls to
  // Ejecutar.
  if (!Accion(securityId)->isEnabled()) return;
  if (securityId == 4) {
    abIngresarExecute();
    return;
  }
  if (!PasaGuarda(kAccionesSeguras[securityId - 1].Guard)) return;
  // EAbort ends the action without a message and is caught ahead of the general handler, which
  // shows the text of other exceptions.
  try {
    if (securityId == 3) {
      settings_.EditarDerechos();
      return;
    }
    if (securityId == 2) {
      settings_.EditarProyectos();
      // The editor may have changed the current project, so the bar is drawn again.
      ActualizarBarraEstado();
      return;
    }
    // An action without a registered form does nothing and reports nothing.
    const auto form = settings_.Forms.find(securityId);
    if (form != settings_.Forms.end()) form->second();
  } catch (const platform::EAbort&) {
  } catch (const std::exception& e) {
    settings_.ShowError(e.what());
  }
}

// Cancelling the choice leaves the initial menu in place, so the user can try again.
void TMainForm::abIngresarExecute() {
  const std::optional<std::int16_t> chosen = settings_.ElegirEntidad();
  if (!chosen) return;
  // The full menu appears before the entity is located, and so also when the lookup fails and no
  // connection is made.
  MostrarMenuAplicacion();
  if (!sec_.Entidades.Locate("idEntidad", {platform::Value(static_cast<int>(*chosen))})) return;
  // Relies on the Locate above having left Entidades on the chosen row, which Conectar reads as
  // the current entity.
  Conectar();
}

// Works in a fixed order: transport, user row, catalogues, remembered project, then modules and
// status bar. A failure to activate the transport ends the program; a later one only shows its
// message and leaves the window open.
void TMainForm::Conectar() {
  panels_[2]->setText(QStringLiteral("Abriendo bases de datos..."));
  // Being a local object, it restores the cursor on the early returns and on exceptions too.
  CursorEspera cursor;
  const common::TEntidad entidad = sec_.EntidadActual();
  // Port and Host have to be in place before the transport is activated.
  def_.Port = static_cast<std::uint16_t>(entidad.Port);
  def_.Host = entidad.Address;
  // A transport that is already active is reused without a second logon.
  if (!def_.TransportActive()) {
    try {
      def_.ActivateTransport(sec_.NombreUsuario, password_);
    } catch (const platform::ELogonRefused& refused) {
      Mensaje(platform::LogonMessage(refused.Outcome));
      settings_.Terminar();
      // The default Terminar only asks the event loop to stop and then comes back here, so this
      // return is what prevents the data from being opened.
      return;
    } catch (const std::exception&) {
      settings_.ShowError(kMsgServidor);
      settings_.Terminar();
      return;
    }
  }
  try {
    platform::DataSet& usuarios = sec_.Usuarios;
    // A user without a row gets one on the first connection. Either way the dataset then stands on
    // that user's row, from which the ID is read.
    if (!usuarios.Locate("Usuario", {platform::Value(sec_.NombreUsuario)})) {
      usuarios.Append();
      usuarios.FieldByName("Usuario").SetAsString(sec_.NombreUsuario);
      usuarios.Post();
    }
    sec_.IdUsuario = static_cast<std::int16_t>(usuarios.FieldByName("ID").AsInteger());
    panels_[8]->setText(QString::fromStdString(sec_.NombreUsuario));

    Reabrir(def_.qryEntidad, "@entidad");
    def_.AbrirAccesos();
    def_.AbrirCatalogos();
    // Cleared before the remembered project is read, so nothing from an earlier connection is left
    // if none is found.
    def_.ProyectoActual = 0;
    def_.OperadorActual = 0;
    def_.RedActual = 0;

    QSettings registro(QStringLiteral("Ondrel"), QStringLiteral("ZORVEL"));
    registro.beginGroup(QString::fromUtf8(kClaveParametros));
    if (!registro.childKeys().isEmpty()) {
      const std::string texto = registro.value(kValorProyecto).toString().toStdString();
      if (!texto.empty()) {
        def_.ProyectoActual = static_cast<std::int32_t>(common::TextoANumero(texto));
        // The remembered project may no longer be in the list. If "12" was saved and no row has
        // that id, the current project goes back to 0 and the editor opens below.
        if (def_.ProyectoActual != 0 &&
            !def_.qryProyectos.Locate("idProyecto", {platform::Value(def_.ProyectoActual)})) {
          def_.ProyectoActual = 0;
        }
      }
    }
    if (def_.ProyectoActual == 0) {
      // The editor reports its choice through def_.ProyectoActual; if that is still 0 afterwards,
      // the user is told and the connection goes on without a project.
      settings_.EditarProyectos();
      if (def_.ProyectoActual == 0) Mensaje(kMsgSinProyecto);
    }
    if (def_.ProyectoActual != 0) {
      registro.setValue(kValorProyecto, QString::number(def_.ProyectoActual));
      // Writes the value out now, so that status() can reveal a failed write. The exception then
      // goes to the handler at the end and skips loading the modules.
      registro.sync();
      if (registro.status() != QSettings::NoError) throw platform::EDatabaseError(kMsgRegistro);
    }
    registro.endGroup();
    // Locates again because the editor may have chosen another project or moved the cursor.
    // Operator and network are taken from the project's row, so the three values belong together.
    if (def_.ProyectoActual != 0 &&
        def_.qryProyectos.Locate("idProyecto", {platform::Value(def_.ProyectoActual)})) {
      def_.OperadorActual = def_.qryProyectos.FieldByName("IdOperador").AsInteger();
      def_.RedActual = def_.qryProyectos.FieldByName("idRed").AsInteger();
    } else if (def_.ProyectoActual == 0) {
      def_.OperadorActual = 0;
      def_.RedActual = 0;
    }
    // Runs after project, operator and network are settled, so the modules can read them.
    if (settings_.CargarModulos) settings_.CargarModulos();
    // Also replaces the "Abriendo bases de datos..." text in panel 2.
    ActualizarBarraEstado();
  } catch (const std::exception& e) {
    Mensaje(e.what());
  }
}

// Clears the value panels first, so a value of 0, a closed query or a row not found leaves its
// panel blank instead of showing an old name. The lookups move the cursors of the shared queries.
void TMainForm::ActualizarBarraEstado() {
  for (int i : {2, 4, 6, 8}) panels_[i]->clear();
  if (def_.ProyectoActual != 0 && def_.qryProyectos.Active() &&
      def_.qryProyectos.Locate("idProyecto", {platform::Value(def_.ProyectoActual)})) {
    // Project 12 named "Norte" shows as "12-Norte".
    panels_[2]->setText(QString::number(def_.ProyectoActual) + "-" +
                        QString::fromStdString(def_.qryProyectos.FieldByName("Nombre").AsString()));
  }
  if (def_.OperadorActual != 0 && def_.qryOperadores.Active() &&
      def_.qryOperadores.Locate("idOperador", {platform::Value(def_.OperadorActual)})) {
    panels_[4]->setText(
        QString::fromStdString(def_.qryOperadores.FieldByName("Nombre").AsString()));
  }
  // The network is looked up together with its operator, so an idRed that occurs under two
  // operators still finds the right description.
  if (def_.RedActual != 0 && def_.qryRedes.Active() &&
      def_.qryRedes.Locate("idOperador;idRed", {platform::Value(def_.OperadorActual),
                                                platform::Value(def_.RedActual)})) {
    panels_[6]->setText(
        QString::fromStdString(def_.qryRedes.FieldByName("Descripcion").AsString()));
  }
  panels_[8]->setText(QString::fromStdString(" " + sec_.NombreUsuario));
}

}  // namespace client
