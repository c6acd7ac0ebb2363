// The server's main window: it owns everything that serves the clients (the two engine
// sessions and their databases, the pools the query services reach them through, the
// application server and its binding), runs the start-up, opens the installation the operator
// picks with "&Ingresar" and counts every request served in panel 4 of its status bar.
//
// States: started (services registered, binding set, Def not connected, nothing served);
// serving (after an "&Ingresar" that connected Def and started the listener; "&Entidades"
// disabled for good); ended ("&Fin"). A later "&Ingresar" reconnects Def to the folder chosen,
// after the request in flight, while connections and their logons stay.
// The server never serves after a failed start-up step, nor without an address and a port: the
// binding is the first entidades row at start-up, or, when there was none then, the first row
// as it stands at "&Ingresar".
//
// Commits are durable unless the settings turn it off (Settings::Server.DurableCommits) or the
// installation does (Installation::DurableCommits): a commit acknowledged to a client is then on
// the disk. Both sessions flush every commit (ForceBufferFlush): the security database's as the
// settings say, the model's as the settings and the installation served say together.
//
// Only the window's thread touches widgets: the request hook runs on the server's worker
// threads and passes each count to the window's thread as a queued call.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/AppServer.h"
#include "server/ui/Installations.h"

class QAction;
class QCloseEvent;
class QLabel;

namespace common {
class TfrmAyuda;
}
namespace engine {
class TQUENTODatabase;
class TQUENTOSession;
class TQUENTOTable;
}  // namespace engine

namespace server {

class EnginePool;
class EngineTemplateStore;

class TMainQUENTOServerForm : public QMainWindow {
 public:
  struct Settings {
    // The folder of the executable: the security database is its folder "Perfiles".
    std::string ExeDir;
    // The installations (entidades); borrowed, outlives the window.
    InstallationSource* Entidades = nullptr;
    // Picks an installation; empty: the chooser "Entidades" over the program's local store
    // (common::SecData).
    InstallationChooser Chooser;
    // Opens the installations catalogue; empty: the window shows TCapEntidadesForm modally over
    // the local store beside the executable.
    std::function<void()> OpenCatalogue;
    // Shows an error in place of the standard error box (tests); empty: the box.
    std::function<void(const std::string&)> ShowError;
    // The help window; null: the window makes its own on first use.
    common::TfrmAyuda* Help = nullptr;
    // The listener's settings (its address and port are taken from the first installation) and
    // whether commits are durable.
    platform::ServerSettings Server;
  };

  // Builds the window and runs the start-up (FormCreate).
  explicit TMainQUENTOServerForm(Settings settings, QWidget* parent = nullptr);
  // Stops the server (requests in flight end first), then closes the databases.
  ~TMainQUENTOServerForm() override;

  // The published handlers.
  void FormCreate();
  void Ingresar1Click();
  void Empresas1Click();
  void Contenido1Click();
  void Exit2Click();
  // One request served: panel 4 goes up by one. On the window's thread.
  void kbmMWServer1ServeRequest();

  void MostrarEntidad(const Installation& row);
  // Opens `row`: Def on its folder, then the listener. False (after the error box) when either
  // fails.
  bool AbrirServidor(const Installation& row);

  // What the window shows and holds, for tests and the program.
  QLabel* Panel(int index) const;
  QAction* IngresarItem() const { return ingresar_; }
  QAction* EntidadesItem() const { return entidades_; }
  bool Serving() const;
  // The port listened on while serving; 0 otherwise.
  std::uint16_t ListeningPort() const;
  // Why the start-up stopped (empty when every step ran).
  const std::string& StartupError() const { return startupError_; }
  // The binding set at start-up (or at the first "&Ingresar").
  const std::string& BindingAddress() const { return address_; }
  std::int32_t BindingPort() const { return port_; }
  const std::string& DefDirectory() const;

 protected:
  // The window closed ("&Fin" or its frame) ends the program: the application quits, closing
  // the windows the program opened beside it (the help window). Outside the program's message
  // loop it only closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Fail(const std::string& message);
  bool Bind();
  bool StartServer();
  // `served` requests served: panel 4 goes up by that many. On the window's thread.
  void CountRequests(std::int64_t served);

  Settings settings_;
  std::unique_ptr<engine::TQUENTOSession> Session0;
  std::unique_ptr<engine::TQUENTOSession> Session1;
  std::unique_ptr<engine::TQUENTODatabase> Database0;
  std::unique_ptr<engine::TQUENTODatabase> Database1;
  std::unique_ptr<engine::TQUENTOTable> Accesos;
  std::unique_ptr<EnginePool> pool0_;
  std::unique_ptr<EnginePool> pool1_;
  std::unique_ptr<EngineTemplateStore> templates_;
  std::unique_ptr<platform::AppServer> kbmMWServer1;
  std::unique_ptr<common::TfrmAyuda> ownHelp_;

  bool startupDone_ = false;
  std::string startupError_;
  std::string address_;
  std::int32_t port_ = 0;
  bool bound_ = false;
  std::optional<std::int16_t> chosen_;  // the installation chosen and accepted last

  QAction* ingresar_ = nullptr;
  QAction* entidades_ = nullptr;
  QLabel* panels_[5] = {};
  // Requests served and not yet added to panel 4; raised by the serving threads.
  std::atomic<std::int64_t> unshownRequests_{0};
};

}  // namespace server
