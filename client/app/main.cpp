// Tolvane, the client of the cost model: the program entry.
//
// In this order: the application; the local store beside the executable (its entidades name the
// installations, the first one serves the logon); the shared data module; the cost data modules;
// the main window, with the forms of its actions; the shared dialogs. The user logs on before
// the window shows; a failed logon ends the program.
#include <QApplication>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "client/imports/FormasImportacion.h"
#include "client/model/ModulosDeCosto.h"
#include "client/reports/FormasInformes.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormasShell.h"
#include "client/shell/Interv.h"
#include "client/shell/MainLEClient.h"
#include "client/shell/SaveTableDlg.h"
#include "client/shell/VisibleFieldsDlg.h"
#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/BusqDlg.h"
#include "common/MemoDlg.h"
#include "common/SecData.h"
#include "common/ShowMessage.h"
#include "common/TraduccionesQt.h"
#include "common/VersionInfo.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/net/ProcessHeap.h"

int main(int argc, char** argv) {
  platform::net::KeepHeapForRequests();
  QApplication application(argc, argv);
  common::InstalarTraduccionesQt(application);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  common::SetVersionInfo(
      common::InformacionDelPrograma("Tolvane", "Tolvane - Modelo para Costos de ZORVEL",
                                     common::VersionSistema(), common::FechaCompilacion()));
  // An error that a window's action passes on is shown in an error box over the active window.
  platform::SetExceptionHandler(common::ShowException);
  std::unique_ptr<common::TSecData> secData;
  try {
    secData = std::make_unique<common::TSecData>();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  client::TDefDataX defData;
  client::TModulosDeCosto modulos(defData);
  client::TMainForm::Settings settings;
  client::RegistrarFormasShell(settings);
  client::RegistrarFormasModelo(settings, modulos);
  client::RegistrarFormasImportacion(settings, modulos);
  client::RegistrarFormasInformes(settings, modulos);
  client::TMainForm form(*secData, defData, std::move(settings));
  common::TBusqForm busq;
  common::TMemoDlgForm memo;
  client::TIntervForm interv;
  client::TSaveTableDlg saveTable;
  client::TVisibleFieldsDlg visibleFields;
  common::TfrmAboutBox about;
  common::TfrmAyuda ayuda;
  common::frmAyuda = &ayuda;
  common::frmAboutBox = &about;
  if (!form.Logon()) return 1;
  form.show();
  return application.exec();
}
