// The server's main window (see MainQUENTOServerForm.h).
#include "server/ui/MainQUENTOServerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/Ayuda.h"
#include "common/SecData.h"
#include "common/TablePassword.h"
#include "common/Util8.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "platform/net/AppServer.h"
#include "platform/net/NetError.h"
#include "server/EnginePool.h"
#include "server/EngineService.h"
#include "server/EngineTemplateStore.h"
#include "server/LEDefService.h"
#include "server/LEService0.h"
#include "server/RepService.h"
#include "server/ui/CapEntidades.h"

namespace server {

namespace {

void Configure(engine::TQUENTOSession& session, const std::string& name) {
  session.SetSessionName(name);
  session.SetLockProtocol(engine::TLockProtocol::lpOptimistic);
  session.SetLockRetryCount(15);
  session.SetLockWaitTime(100);
  session.SetProgressSteps(20);
}

// Sessions of the model's database: requests that read run side by side on them.
constexpr std::size_t kDefSessions = 8;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Why the listener could not be opened, as the operator reads it.
std::string MotivoSinEscucha(const std::error_code& motivo) {
  if (motivo == std::errc::address_in_use) return "el puerto ya está en uso por otro programa.";
  if (motivo == std::errc::address_not_available)
    return "la dirección no corresponde a este equipo.";
  if (motivo == std::errc::permission_denied)
    return "el sistema no permite a este programa usar ese puerto.";
  if (motivo == std::errc::invalid_argument) return "la dirección no es válida.";
  return "el sistema no permite abrirlo (error " + std::to_string(motivo.value()) + ").";
}

}  // namespace

TMainQUENTOServerForm::TMainQUENTOServerForm(Settings settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings)) {
  setWindowTitle(QStringLiteral("Quarnel / Servidor QUENTO"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  auto* picture = new QLabel(this);
  picture->setAlignment(Qt::AlignCenter);
  picture->setAutoFillBackground(true);
  QPalette palette = picture->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 128));
  palette.setColor(QPalette::WindowText, Qt::white);
  picture->setPalette(palette);
  QFont font = picture->font();
  font.setPixelSize(28);
  font.setBold(true);
  picture->setFont(font);
  picture->setText(QStringLiteral("Servidor QUENTO"));
  setCentralWidget(picture);

  QMenuBar* menu = menuBar();
  ingresar_ = menu->addAction(QStringLiteral("&Ingresar"));
  entidades_ = menu->addAction(QStringLiteral("&Entidades"));
  QMenu* ayuda = menu->addMenu(QStringLiteral("&Ayuda"));
  QAction* contenido = ayuda->addAction(QStringLiteral("&Contenido"));
  QAction* fin = menu->addAction(QStringLiteral("&Fin"));
  connect(ingresar_, &QAction::triggered, this, [this] { Ingresar1Click(); });
  connect(entidades_, &QAction::triggered, this, [this] { Empresas1Click(); });
  connect(contenido, &QAction::triggered, this, [this] { Contenido1Click(); });
  connect(fin, &QAction::triggered, this, [this] { Exit2Click(); });

  const int widths[5] = {20, 200, 250, 90, 50};
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setFixedWidth(widths[i]);
    panels_[i]->setFrameStyle(i == 0 ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(panels_[i]);
  }
  resize(640, 420);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  Session0 = std::make_unique<engine::TQUENTOSession>();
  Configure(*Session0, "MainSession");
  Session0->SetForceBufferFlush(settings_.Server.DurableCommits);
  Session1 = std::make_unique<engine::TQUENTOSession>();
  Configure(*Session1, "DefSession");
  Session1->SetForceBufferFlush(settings_.Server.DurableCommits);
  Database0 = std::make_unique<engine::TQUENTODatabase>(Session0.get());
  Database0->SetDatabaseName("Sec");
  Database1 = std::make_unique<engine::TQUENTODatabase>(Session1.get());
  Database1->SetDatabaseName("Def");
  Accesos = std::make_unique<engine::TQUENTOTable>();
  Accesos->SetTableName("Acceso");
  pool0_ = std::make_unique<EnginePool>(*Database0);
  pool1_ = std::make_unique<EnginePool>(*Database1);
  pool1_->SetSessions(kDefSessions, [](engine::TQUENTOSession& session) {
    session.AddPassword(common::kTablePassword);
  });
  templates_ = std::make_unique<EngineTemplateStore>(*pool0_);
  FormCreate();
}

TMainQUENTOServerForm::~TMainQUENTOServerForm() {
  if (kbmMWServer1) kbmMWServer1->Stop();
  kbmMWServer1.reset();
  Accesos.reset();
  // The pools keep prepared statements and sessions of their own on the databases.
  templates_.reset();
  pool1_.reset();
  pool0_.reset();
  Database1.reset();
  Database0.reset();
  Session1.reset();
  Session0.reset();
}

void TMainQUENTOServerForm::Fail(const std::string& message) {
  if (settings_.ShowError) {
    settings_.ShowError(message);
  } else {
    QMessageBox::critical(this, QApplication::applicationDisplayName(), Q(message));
  }
}

void TMainQUENTOServerForm::FormCreate() {
  try {
    // 1. The table password of the model's tables, for both sessions.
    Session0->AddPassword(common::kTablePassword);
    Session1->AddPassword(common::kTablePassword);
    // 2. The services are registered with the server each time it is built (StartServer).
    // 3.
    Session1->SetActive(true);
    // 4. The access table in the working folder (the folder as it is now, through the default
    // session): it must be there; its row is not read.
    if (Database0->Connected()) Database0->Close();
    if (!Accesos->Active()) {
      Accesos->SetDatabaseName(std::filesystem::current_path().string());
      Accesos->Open();
    }
    // 5. The security database beside the executable.
    Database0->Close();
    Database0->SetDirectory((std::filesystem::path(settings_.ExeDir) / "Perfiles").string());
    Database0->Open();
    // 6. The binding: the first installation.
    Bind();
    // 7. Again, now that the session is active.
    Session1->AddPassword(common::kTablePassword);
    startupDone_ = true;
  } catch (const std::exception& e) {
    startupError_ = e.what();
    Fail(startupError_);
  }
}

bool TMainQUENTOServerForm::Bind() {
  const std::vector<Installation> rows = settings_.Entidades->Rows();
  if (rows.empty()) {
    address_.clear();
    port_ = 0;
    bound_ = false;
    return false;
  }
  address_ = rows.front().Address;
  port_ = rows.front().Port;
  bound_ = true;
  return true;
}

void TMainQUENTOServerForm::Ingresar1Click() {
  if (!startupDone_) {
    Fail("El servidor no puede atender a los clientes porque su arranque no terminó:\n" +
         startupError_);
    return;
  }
  try {
    if (!bound_ && !Bind()) {
      Fail(
          "No hay entidades registradas. Agregue una en \"Entidades\": el servidor atiende en "
          "la dirección y el puerto de la primera.");
      return;
    }
    std::optional<std::int16_t> choice;
    if (settings_.Chooser) {
      choice = settings_.Chooser(*settings_.Entidades);
    } else if (common::SecData != nullptr) {
      choice = ChooseInstallation(*common::SecData);
    }
    chosen_ = choice;
    if (!choice) return;
    for (const Installation& row : settings_.Entidades->Rows()) {
      if (row.idEntidad != *choice) continue;
      if (AbrirServidor(row)) entidades_->setEnabled(false);
      return;
    }
    // Only a choice made without the chooser (the command line) can name no row.
    Fail("No hay una entidad registrada con el número " + std::to_string(*choice) + ".");
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

bool TMainQUENTOServerForm::AbrirServidor(const Installation& row) {
  panels_[2]->setText(QStringLiteral("Abriendo bases de datos..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The engine opens a folder that does not exist as an empty database: such an installation
  // would answer every request with a missing table, so it is not opened.
  std::string folder = row.Directorio;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    panels_[2]->clear();
    Fail("No existe la carpeta de la base de datos de la entidad: " + row.Directorio);
    return false;
  }
  try {
    pool1_->Reconnect(row.Directorio, settings_.Server.DurableCommits && row.DurableCommits);
  } catch (const std::exception& e) {
    panels_[2]->clear();
    Fail(e.what());
    return false;
  }
  if (!Serving() && !StartServer()) {
    panels_[2]->clear();
    return false;
  }
  panels_[2]->clear();
  MostrarEntidad(row);
  return true;
}

bool TMainQUENTOServerForm::StartServer() {
  if (address_.empty() || port_ <= 0 || port_ > 65535) {
    Fail(
        "La primera entidad no tiene dirección o puerto válidos: corríjala en \"Entidades\" "
        "antes de Ingresar.");
    return false;
  }
  platform::ServerSettings s = settings_.Server;
  s.Address = address_;
  s.Port = static_cast<std::uint16_t>(port_);
  auto server = std::make_unique<platform::AppServer>(s, *templates_);
  EnginePool& def = *pool1_;
  EnginePool& sec = *pool0_;
  server->RegisterService("LE_SEG_QUERY", EngineService::kVersion,
                          [&sec] { return std::make_unique<TLEService0>(sec); });
  server->RegisterService("DEF_QUERY", EngineService::kVersion,
                          [&def] { return std::make_unique<TLEDefService>(def); });
  server->RegisterService("REP_QUERY", EngineService::kVersion,
                          [] { return std::make_unique<TRepService>(); });
  server->SetRequestHook([this](const platform::ServedRequest& served) {
    if (served.Service.empty()) return;  // a logon is not a request of a service
    // Counted here, shown by the window's thread: one queued call stands for every request
    // served until it runs, so the window's thread is not woken (nor an event made) per request.
    if (unshownRequests_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    QMetaObject::invokeMethod(
        this, [this] { CountRequests(unshownRequests_.exchange(0, std::memory_order_acq_rel)); },
        Qt::QueuedConnection);
  });
  try {
    server->Start();
  } catch (const platform::EListenError& e) {
    Fail("No se puede atender en " + address_ + ":" + std::to_string(port_) + ": " +
         MotivoSinEscucha(e.Reason));
    return false;
  }
  kbmMWServer1 = std::move(server);
  return true;
}

void TMainQUENTOServerForm::MostrarEntidad(const Installation& row) {
  for (int i = 1; i <= 3; ++i) panels_[i]->clear();
  panels_[1]->setText(Q(" " + row.Nombre));
}

void TMainQUENTOServerForm::Empresas1Click() {
  if (settings_.OpenCatalogue) {
    settings_.OpenCatalogue();
    return;
  }
  // The catalogue edits entidades of the local store beside the executable through the local
  // session "Secsession", without the table password (Entidad is not encrypted): the program's
  // store's when it has one (a session's name is unique in the process), else its own.
  if (common::SecData != nullptr) {
    TCapEntidadesForm catalogo(common::SecData->Session1, settings_.ExeDir, this);
    catalogo.exec();
    return;
  }
  engine::TQUENTOSession session;
  session.SetSessionName("Secsession");
  TCapEntidadesForm catalogo(session, settings_.ExeDir, this);
  catalogo.exec();
}

void TMainQUENTOServerForm::Contenido1Click() {
  common::TfrmAyuda* help = settings_.Help;
  if (help == nullptr) {
    if (!ownHelp_) ownHelp_ = std::make_unique<common::TfrmAyuda>();
    help = ownHelp_.get();
  }
  help->MostrarPagina(common::kAyudaServidor);
}

void TMainQUENTOServerForm::Exit2Click() {
  if (kbmMWServer1) {
    kbmMWServer1->Stop();
    kbmMWServer1.reset();
  }
  close();
}

void TMainQUENTOServerForm::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}

void TMainQUENTOServerForm::kbmMWServer1ServeRequest() {
  CountRequests(1);
}

void TMainQUENTOServerForm::CountRequests(std::int64_t served) {
  if (served == 0) return;
  const long double shown = common::TextoANumero(panels_[4]->text().toStdString());
  const std::int64_t count = static_cast<std::int64_t>(std::trunc(shown)) + served;
  panels_[4]->setText(QString::number(count));
}

QLabel* TMainQUENTOServerForm::Panel(int index) const {
  return panels_[index];
}

bool TMainQUENTOServerForm::Serving() const {
  return kbmMWServer1 != nullptr;
}

std::uint16_t TMainQUENTOServerForm::ListeningPort() const {
  return kbmMWServer1 ? kbmMWServer1->Port() : 0;
}

const std::string& TMainQUENTOServerForm::DefDirectory() const {
  return Database1->Directory();
}

}  // namespace server
