// Sorbeck, the application server: the program entry.
//
// In this order: the application; the local store (common::TSecData: the database Sec beside
// the executable, whose entidades name the installations; without its tables the program tells
// why and ends); the main window, which runs the start-up; the shared search dialog, the SQL
// editor dialog and the help window; the message loop. "&Ingresar" picks the installation with
// the chooser "Entidades" over that store.
//
// "--entidad=<idEntidad>" chooses that installation once the window is up, as "&Ingresar"
// would, without asking (for a server started by a script); a message it would show goes to the
// standard error instead, and ends the program when the server is not serving (an installation
// that is not registered, a port another program holds). Once it serves, one line on the
// standard output says where, so that a script can wait for it.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/Ayuda.h"
#include "common/BusqDlg.h"
#include "common/MemoDlg.h"
#include "common/SecData.h"
#include "common/TraduccionesQt.h"
#include "common/VersionInfo.h"
#include "platform/net/ProcessHeap.h"
#include "server/ui/Installations.h"
#include "server/ui/MainQUENTOServerForm.h"

int main(int argc, char** argv) {
  platform::net::KeepHeapForRequests();
  QApplication application(argc, argv);
  common::InstalarTraduccionesQt(application);
  QApplication::setApplicationDisplayName(QStringLiteral("Sorbeck"));
  common::SetVersionInfo(
      common::InformacionDelPrograma("Sorbeck", "Sorbeck - Servidor QUENTO de ZORVEL",
                                     common::VersionSistema(), common::FechaCompilacion()));
  const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();

  std::optional<std::int16_t> entidad;
  const QStringList arguments = QCoreApplication::arguments();
  for (const QString& a : arguments) {
    if (a.startsWith(QStringLiteral("--entidad="))) {
      entidad = static_cast<std::int16_t>(a.mid(10).toInt());
    }
  }

  std::unique_ptr<common::TSecData> store;
  try {
    store = std::make_unique<common::TSecData>();
  } catch (const std::exception& e) {
    const std::string message =
        "No se puede abrir la base de datos local Sec en " + exeDir + ".\n" + e.what();
    if (entidad) {
      std::cerr << message << std::endl;
    } else {
      QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                            QString::fromStdString(message));
    }
    return 1;
  }
  server::SecDataInstallations entidades(*store);
  server::TMainQUENTOServerForm::Settings settings;
  settings.ExeDir = exeDir;
  settings.Entidades = &entidades;
  common::TfrmAyuda ayuda;
  common::frmAyuda = &ayuda;
  settings.Help = &ayuda;
  server::TMainQUENTOServerForm* window = nullptr;
  if (entidad) {
    settings.Chooser = [&entidad](server::InstallationSource&) { return entidad; };
    // Nobody is there to close a message box: the message goes to the standard error, and a
    // server that is not serving ends.
    settings.ShowError = [&window](const std::string& message) {
      std::cerr << message << std::endl;
      if (window == nullptr || !window->Serving()) {
        QTimer::singleShot(0, [] { QApplication::exit(1); });
      }
    };
  }
  server::TMainQUENTOServerForm form(std::move(settings));
  window = &form;
  common::TBusqForm busq;
  common::TMemoDlgForm memo;
  form.show();
  if (entidad) {
    QTimer::singleShot(0, &form, [&form] {
      form.Ingresar1Click();
      if (form.Serving()) {
        std::cout << "Sorbeck atiende en " << form.BindingAddress() << ":" << form.ListeningPort()
                  << "." << std::endl;
      }
    });
  }
  return application.exec();
}
