// zorvel-sample-import: fills a new installation, served by Sorbeck, with the sample operator's
// project through the import engine (client/imports/ImportacionLote.h): operators, localities and
// the project from the sample SQL (no import fills them), the project's process rows, then every
// sample workbook in import order.
//
//   zorvel-sample-import --port N [--host HOST] [--user NAME] [--sources DIR] [--logs DIR]
//                        [--project N]
//
// The password is taken from the environment variable ZORVEL_ADMIN_PASSWORD. --sources is the db
// folder (default: the source tree's); --logs the folder of the import logs (default: the
// current one). Prints one line per workbook; exit status 0 done, 1 failed, 2 wrong usage.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "client/imports/ImportacionLote.h"
#include "client/model/ModulosDeCosto.h"
#include "client/shell/DefDataX.h"
#include "platform/net/ProcessHeap.h"

namespace {

constexpr const char* kUsage =
    "usage: zorvel-sample-import --port N [--host HOST] [--user NAME] [--sources DIR]\n"
    "                            [--logs DIR] [--project N]\n";

}  // namespace

int main(int argc, char** argv) {
  platform::net::KeepHeapForRequests();
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string host = "127.0.0.1", user = "Supervisor", sources = ZORVEL_DB_DIR, logs = ".";
  long port = 0, project = 900;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--port") {
      port = std::strtol(value.c_str(), nullptr, 10);
    } else if (option == "--host") {
      host = value;
    } else if (option == "--user") {
      user = value;
    } else if (option == "--sources") {
      sources = value;
    } else if (option == "--logs") {
      logs = value;
    } else if (option == "--project") {
      project = std::strtol(value.c_str(), nullptr, 10);
    } else {
      std::cerr << "zorvel-sample-import: unknown option " << option << "\n" << kUsage;
      return 2;
    }
  }
  const char* password = std::getenv("ZORVEL_ADMIN_PASSWORD");
  if (port < 1 || port > 65535 || project < 1 || password == nullptr) {
    std::cerr << kUsage << "and the password in ZORVEL_ADMIN_PASSWORD\n";
    return 2;
  }
  QApplication application(argc, argv);
  try {
    client::TDefDataX def;
    def.Host = host;
    def.Port = static_cast<std::uint16_t>(port);
    def.ActivateTransport(user, password);
    def.AbrirCatalogos();
    client::TModulosDeCosto modulos(def);
    client::TOpcionesLote opciones;
    opciones.CarpetaLibros = sources + "/sample/workbooks";
    opciones.ArchivoSql = sources + "/sample/SampleOperator.sql";
    opciones.CarpetaBitacoras = logs;
    opciones.Nota = [](const std::string& nota) { std::cout << nota << std::endl; };
    client::ImportarMuestra(def, modulos, opciones, static_cast<std::int32_t>(project));
  } catch (const std::exception& e) {
    std::cerr << "zorvel-sample-import: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
