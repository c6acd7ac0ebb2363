// The catalogue editors' edit toolbar, its keys and the statement's editing.
#include "common/BarraCatalogo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <memory>

#include "common/MemoDlg.h"
#include "platform/ui/DBNavigator.h"

namespace common {

// Builds a row of captioned edit buttons with a record navigator, and turns key events into clicks
// on those buttons. AccionDeTecla maps an event to an Accion without touching any button, and
// Pulsar then clicks the button for that action, so whatever is connected to the button's click
// also serves the key. EditarSentencia stands apart from the widget's state: it joins a list of
// lines into one text, runs the SQL editor on it and splits the result again.
TBarraCatalogo::TBarraCatalogo(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto boton = [this, layout](QStyle::StandardPixmap icon, const char* caption,
                                    const char* hint) {
    QToolButton* b = Boton(this, icon, caption, hint);
    layout->addWidget(b);
    return b;
  };
  Lista = boton(QStyle::SP_FileDialogListView, "Lista",
                "Preparar Lista de todos los registros la tabla. [F2]");
  Buscar = boton(QStyle::SP_FileDialogContentsView, "Buscar",
                 "Buscar de acuerdo con valores dados. [F3]");
  Refrescar = boton(QStyle::SP_BrowserReload, "Refrescar",
                    "Refrescar o buscar según consulta SQL personalizada. Clic-Derecho para ir a "
                    "editor SQL. [F4]");
  Agregar = boton(QStyle::SP_FileIcon, "Agregar", "Agregar un nuevo registro. [F9] [Ctrl-N]");
  Borrar = boton(QStyle::SP_TrashIcon, "Eliminar", "Eliminar el registro actual. [F6] [Ctrl-D]");
  Guardar = boton(QStyle::SP_DialogSaveButton, "Guardar",
                  "Guardar los cambios efectuados. [F10] [Ctrl-S]");
  Cancelar = boton(QStyle::SP_DialogResetButton, "Cancelar",
                   "Cancelar modificaciones actuales / Limpiar consulta actual.");
  Navegador = new platform::DBNavigator(this);
  using platform::NavigateBtn;
  const std::pair<NavigateBtn, const char*> botones[] = {{NavigateBtn::First, "Primer registro"},
                                                         {NavigateBtn::Prior, "Anterior registro"},
                                                         {NavigateBtn::Next, "Siguiente registro"},
                                                         {NavigateBtn::Last, "Ultimo registro"}};
  int visibles = 0;
  for (const auto& [b, hint] : botones) {
    // The bits are collected in the loop that sets the hints, so a button added to the table
    // becomes visible and gets its hint together.
    visibles |= platform::DBNavigator::ButtonBit(b);
    Navegador->Button(b)->setToolTip(QString::fromUtf8(hint));
  }
  Navegador->SetVisibleButtons(visibles);
  Navegador->setToolTip(QStringLiteral("Recorrer la lista actual."));
  layout->addWidget(Navegador);
}

QToolButton* TBarraCatalogo::Boton(QWidget* parent, QStyle::StandardPixmap icon,
                                   const char* caption, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setText(QString::fromUtf8(caption));
  // A tool button shows only its icon by default; this style puts the caption under it.
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setToolTip(QString::fromUtf8(hint));
  b->setAutoRaise(true);
  return b;
}

std::optional<TBarraCatalogo::Accion> TBarraCatalogo::AccionDeTecla(const QKeyEvent& event) {
  // A held key sends repeated events; dropping them makes one long press count as one action.
  if (event.isAutoRepeat()) return std::nullopt;
  if (event.type() == QEvent::KeyRelease) {
    // Ctrl must still be down when the letter is released: letting go of Ctrl first gives no
    // action.
    if (!(event.modifiers() & Qt::ControlModifier)) return std::nullopt;
    switch (event.key()) {
      case Qt::Key_B:
        return Accion::Buscar;
      case Qt::Key_N:
        return Accion::Agregar;
      case Qt::Key_D:
        return Accion::Borrar;
      case Qt::Key_S:
        return Accion::Guardar;
      case Qt::Key_P:
        return Accion::Imprimir;
      default:
        return std::nullopt;
    }
  }
  // Every event that is not a release is matched here. The function keys ignore modifiers, so
  // Shift+F9 acts as F9.
  switch (event.key()) {
    case Qt::Key_F10:
      return Accion::Guardar;
    case Qt::Key_F9:
      return Accion::Agregar;
    case Qt::Key_F3:
      return Accion::Buscar;
    case Qt::Key_F4:
      return Accion::Refrescar;
    case Qt::Key_F5:
      return Accion::Borrar;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event.modifiers() & Qt::ControlModifier) return std::nullopt;
      return Accion::BuscarYAvanzar;
    default:
      return std::nullopt;
  }
}

void TBarraCatalogo::Pulsar(Accion accion) {
  QToolButton* boton = nullptr;
  switch (accion) {
    case Accion::Lista:
      boton = Lista;
      break;
    case Accion::Buscar:
    // Both searches click the same button; the separate value only tells the caller that the focus
    // should move on afterwards.
    case Accion::BuscarYAvanzar:
      boton = Buscar;
      break;
    case Accion::Refrescar:
      boton = Refrescar;
      break;
    case Accion::Agregar:
      boton = Agregar;
      break;
    case Accion::Borrar:
      boton = Borrar;
      break;
    case Accion::Guardar:
      boton = Guardar;
      break;
    case Accion::Imprimir:
      boton = Imprimir;
      break;
  }
  // Imprimir stays null until a form sets it, so the pointer is tested before the button's state.
  if (boton != nullptr && boton->isEnabled()) boton->click();
}

bool TBarraCatalogo::EditarSentencia(std::vector<std::string>& lineas, QWidget* parent) {
  std::string texto;
  // Each item gets a closing newline, the last one too: {"a", "b"} becomes "a\nb\n".
  for (const std::string& linea : lineas) texto += linea + "\n";
  std::unique_ptr<TMemoDlgForm> propio;
  TMemoDlgForm* editor = MemoDlgForm;
  // The shared editor is used when there is one, and parent then plays no part. Otherwise propio
  // owns a temporary editor until this method returns.
  if (editor == nullptr) {
    propio = std::make_unique<TMemoDlgForm>(parent);
    editor = propio.get();
  }
  if (!editor->Execute(texto)) return false;
  lineas.clear();
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fin = texto.find('\n', inicio);
    // The last line may lack its newline. For "a\n\nb" the loop stores "a", "" and "b", keeping
    // the blank line; for "a\nb\n" it stops at the end of the text and adds no empty third item.
    // An empty text leaves the list empty.
    if (fin == std::string::npos) fin = texto.size();
    lineas.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + 1;
  }
  return true;
}

}  // namespace common
