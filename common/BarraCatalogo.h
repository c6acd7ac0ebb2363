// The edit toolbar of the catalogue editors (the client's editors of operators, localities,
// networks and projects, and the server's installations catalogue): "Lista", "Buscar",
// "Refrescar", "Agregar", "Eliminar", "Guardar", "Cancelar" with their hints, and a navigator of
// first, prior, next and last. A button carries its caption under its picture, so that a disabled
// one shows so. The form enables the buttons; the keys press them (Pulsar), so a key acts
// exactly as its button does and only while the button is enabled.
//
// Keys (AccionDeTecla): on key-down F10 "Guardar", F9 "Agregar", F3 "Buscar", F4 "Refrescar",
// F5 "Eliminar", Enter "Buscar" (after which the form moves the focus on); released with Ctrl
// held, B "Buscar", N "Agregar", D "Eliminar", S "Guardar", P the form's print button.
#pragma once

#include <QStyle>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QToolButton;

namespace platform {
class DBNavigator;
}

namespace common {

class TBarraCatalogo : public QWidget {
  Q_OBJECT

 public:
  enum class Accion {
    Lista,
    Buscar,
    BuscarYAvanzar,
    Refrescar,
    Agregar,
    Borrar,
    Guardar,
    Imprimir
  };

  explicit TBarraCatalogo(QWidget* parent = nullptr);

  // The buttons, owned by the toolbar.
  QToolButton* Lista = nullptr;
  QToolButton* Buscar = nullptr;
  QToolButton* Refrescar = nullptr;
  QToolButton* Agregar = nullptr;
  QToolButton* Borrar = nullptr;
  QToolButton* Guardar = nullptr;
  QToolButton* Cancelar = nullptr;
  platform::DBNavigator* Navegador = nullptr;
  // The form's print button (elsewhere on the form), which Ctrl+P presses; none by default.
  QToolButton* Imprimir = nullptr;

  // A button of the toolbar's look, for the form's other toolbar.
  static QToolButton* Boton(QWidget* parent, QStyle::StandardPixmap icon, const char* caption,
                            const char* hint);
  // The action a key asks for; none for any other key (and for a repeated key).
  static std::optional<Accion> AccionDeTecla(const QKeyEvent& event);
  // Presses the action's button as a click does (nothing while it is disabled).
  void Pulsar(Accion accion);

  // Edits a statement, one line per item, in the program's SQL editor (one of its own when the
  // program has none); the lines change only when the editor closed with "A&ceptar".
  static bool EditarSentencia(std::vector<std::string>& lineas, QWidget* parent);
};

}  // namespace common
