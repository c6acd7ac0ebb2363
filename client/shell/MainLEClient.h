// Tolvane's main window "Modelo para Costos de ZORVEL": the logon against the security template
// kept on the server, the choice of an installation and the connect step ("&Ingresar"), the
// current project restored from the settings, the status bar and the 42 secured actions.
//
// Menus: InitialMenu ("&Ingresar", "&Fin") until an installation is chosen, then the application
// menu. Every secured action carries its SecurityId (1..42); an action the logged-on user holds
// no right to is disabled. The actions that open a form test their guard first: a current
// project ("Defina un proyecto antes de acceder a esta opción."), and for the CX-H1 import also
// a current network ("Defina una red antes de acceder a esta opción."). The forms that the
// program does not have yet are reached through Settings::Forms. A form that fails to open (its
// server stopped, say) tells why in an error box, as every other failure is told; so does a
// server that cannot be found at the logon or at the connect step ("No se pudo hallar la
// aplicación servidor. ..."), before the program ends.
//
// Status bar panels: 0 empty, 1 "Proyecto:", 2 the project ("id-Nombre"), 3 "Operador:", 4 the
// operator, 5 "Red:", 6 the network, 7 "Usuario:", 8 the user.
//
// The window borrows the local store and the shared data module, which outlive it; it owns the
// template's connection pool. Everything runs on the window thread.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/Reply.h"

class QAction;
class QCloseEvent;
class QLabel;

namespace common {
class TSecData;
}
namespace platform {
class ClientConnectionPool;
}

namespace client {

class TDefDataX;

// The guard of a secured action.
enum class Guarda { Ninguna, Proyecto, Red };

struct TAccionSegura {
  int SecurityId;
  const char* Nombre;
  const char* Caption;
  const char* Categoria;
  Guarda Guard;
};
// The 42 secured actions in SecurityId order.
extern const TAccionSegura kAccionesSeguras[42];

inline constexpr const char* kMsgProyecto = "Defina un proyecto antes de acceder a esta opción.";
inline constexpr const char* kMsgRed = "Defina una red antes de acceder a esta opción.";
inline constexpr const char* kMsgServidor =
    "No se pudo hallar la aplicación servidor. Verifique Dirección IP y Puerto.";
inline constexpr const char* kMsgSinProyecto =
    "No hay un proyecto definido. Es necesario seleccionar alguno antes de proseguir.";
inline constexpr const char* kMsgRegistro =
    "No pudo ser actualizado el registro de información de proyectos en registro de Windows.";

class TMainForm : public QMainWindow {
 public:
  // What the window asks of the person and of the program; tests answer in their place.
  struct Settings {
    // Shows a message modally (common::ShowMessage unless set).
    std::function<void(const std::string&)> ShowMessage;
    // Shows an error modally, in an error box (common::ShowMessageBox of kind Error unless set).
    std::function<void(const std::string&)> ShowError;
    // Asks the user name and password; false when cancelled (the logon dialog unless set).
    std::function<bool(std::string& user, std::string& password)> PedirCredenciales;
    // Runs the installation chooser; the chosen idEntidad, or nothing when not accepted.
    std::function<std::optional<std::int16_t>()> ElegirEntidad;
    // Ends the program at once (QCoreApplication::exit(1) unless set).
    std::function<void()> Terminar;
    // The projects editor: lets the user make a project current (sets the module's three ids).
    // TedtProyectosForm unless set.
    std::function<void()> EditarProyectos;
    // The rights editor of the template (TRightsEditor unless set).
    std::function<void()> EditarDerechos;
    // The connect step's last step: loads the cost data modules for the current operator and
    // network. A failure stops the connect step with its message. Nothing unless set.
    std::function<void()> CargarModulos;
    // The forms of the other actions, by SecurityId: run after the guard passed.
    std::map<int, std::function<void()>> Forms;
  };

  TMainForm(common::TSecData& secData, TDefDataX& defData, Settings settings);
  ~TMainForm() override;

  // The automatic logon: asks the credentials and checks them with the server of the first
  // installation row, showing the outcome's message. False when the logon failed (the program
  // must end then).
  bool Logon();

  // "&Ingresar": the chooser, the application menu, the connect step.
  void abIngresarExecute();
  // The connect step on the current row of the local entidades.
  void Conectar();
  void ActualizarBarraEstado();
  // Runs an action as its menu item would (its guard, then its form).
  void Ejecutar(int securityId);

  QAction* Accion(int securityId) const {
    return acciones_.at(static_cast<std::size_t>(securityId - 1));
  }
  QLabel* Panel(int index) const { return panels_[index]; }
  bool MenuAplicacion() const { return applicationMenu_; }
  // The logon's answer: the user's name and rights.
  const platform::LogonReply& Usuario() const { return logon_; }
  // The template's connection pool (null before a logon); owned here.
  platform::ClientConnectionPool* LEConnectionPool1() const { return lePool_.get(); }

 protected:
  // The window closed ("&Fin", "&Salir" or its frame) ends the program: the application quits,
  // closing the windows the program opened beside it (the help window). Outside the program's
  // message loop it only closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CrearAcciones();
  void MostrarMenuInicial();
  void MostrarMenuAplicacion();
  bool PasaGuarda(Guarda guarda);
  void AplicarDerechos();
  void Mensaje(const std::string& text);

  common::TSecData& sec_;
  TDefDataX& def_;
  Settings settings_;
  std::vector<QAction*> acciones_;
  QAction* fin_ = nullptr;
  QLabel* panels_[9] = {};
  bool applicationMenu_ = false;
  std::unique_ptr<platform::ClientConnectionPool> lePool_;
  platform::LogonReply logon_;
  std::string password_;
};

// The window of the running program (nullptr otherwise).
extern TMainForm* MainForm;

}  // namespace client
