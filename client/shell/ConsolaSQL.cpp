// What the console and the runner share; see ConsolaSQL.h.
#include "client/shell/ConsolaSQL.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "client/shell/QUENTOUt.h"
#include "common/ArchivoTexto.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/net/ClientQuery.h"

namespace client {

namespace {

// Asks the file with the SQL file dialog (or `elegir`) and runs `accion` on it; its failure
// goes to the exception handler.
void ConArchivoSQL(const QPlainTextEdit& memo, const std::function<std::string()>& elegir,
                   QFileDialog::AcceptMode mode,
                   const std::function<void(const std::string&)>& accion) {
  // An empty path stands for "nothing chosen", whichever way the file is asked for.
  std::string path;
  if (elegir) {
    path = elegir();
  } else {
    // The mode decides the title and whether the file must exist already: loading accepts only an
    // existing file, saving any name.
    const bool abrir = mode == QFileDialog::AcceptOpen;
    QFileDialog dialog(memo.window(),
                       abrir ? QStringLiteral("Select a SQL file to load")
                             : QStringLiteral("Enter a name for the SQL file"),
                       QString(), QStringLiteral("SQL Files (*.SQL)"));
    dialog.setAcceptMode(mode);
    // A name typed without extension when saving, such as "consulta", becomes "consulta.SQL".
    dialog.setDefaultSuffix(QStringLiteral("SQL"));
    dialog.setFileMode(abrir ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().first().toStdString();
  }
  // A cancelled choice ends silently, without running the action.
  if (path.empty()) return;
  // Only the action is guarded; an exception raised by `elegir` itself goes on to the caller.
  try {
    accion(path);
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
}

}  // namespace

QPlainTextEdit* CrearMemoSQL(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QStringLiteral("SQLMemo"));
  // Long statements stay on their own lines and are reached with the scroll bar, so the lines seen
  // are those of the text.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed(QStringLiteral("Courier New"));
  // Where Courier New is not installed, the hint asks Qt for another typewriter face.
  fixed.setStyleHint(QFont::TypeWriter);
  memo->setFont(fixed);
  return memo;
}

QPushButton* CrearBoton(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);
  return button;
}

TBotonesSQL CrearBotonesSQL(QWidget* parent, const std::function<void()>& correr,
                            const std::function<void()>& cargar,
                            const std::function<void()>& guardar) {
  // The run button's caption is written again in CorrerConBoton, which restores it after a run;
  // the two must stay equal.
  TBotonesSQL botones{CrearBoton(parent, "Correr S&QL", "CorrerBtn"),
                      CrearBoton(parent, "&Cargar SQL desde Archivo...", "CargarBtn"),
                      CrearBoton(parent, "&Guardar SQL a Archivo...", "GuardarBtn")};
  // `parent` is the connection's context, so the callbacks are disconnected when it is destroyed.
  // What they capture must live as long as it does.
  QObject::connect(botones.Correr, &QPushButton::clicked, parent, correr);
  QObject::connect(botones.Cargar, &QPushButton::clicked, parent, cargar);
  QObject::connect(botones.Guardar, &QPushButton::clicked, parent, guardar);
  return botones;
}

QHBoxLayout* FilaConSalir(QDialog& form, QWidget* parent,
                          std::initializer_list<QWidget*> controls) {
  QPushButton* salir = CrearBoton(parent, "&Salir", "SalirBtn");
  // Closing, rather than accepting or rejecting, sends the form through its closeEvent.
  QObject::connect(salir, &QPushButton::clicked, &form, &QDialog::close);
  // The row is returned without a parent layout; the caller must place it in one.
  auto* fila = new QHBoxLayout;
  for (QWidget* control : controls) fila->addWidget(control);
  fila->addStretch();
  fila->addWidget(salir);
  return fila;
}

// Leaves the query closed and unfiltered, and tells whether `texto` differs from the statement it
// holds, both compared after StripLineBreaks. The new text is not stored here; that is left to the
// caller.
bool PrepararCorrida(platform::ClientQuery& query, const std::string& texto) {
  query.Close();
  query.SetFiltered(false);
  query.SetFilter({});
  return StripLineBreaks(texto) != StripLineBreaks(query.SQL());
}

void CorrerConBoton(QPushButton& boton, const char* mientras, bool& corriendo,
                    const std::function<void()>& paso) {
  // Its destructor puts the caption and the flag back even when `paso` raises, so a failed run
  // does not leave the button showing the running text. It holds references, so button and flag
  // must outlive the run.
  struct Restaurar {
    QPushButton& boton;
    bool& corriendo;
    ~Restaurar() {
      corriendo = false;
      boton.setText(QStringLiteral("Correr S&QL"));
    }
  };
  boton.setText(QString::fromUtf8(mientras));
  corriendo = true;
  Restaurar restaurar{boton, corriendo};
  paso();
}

// Qt keeps override cursors on a stack, so each object adds one level and its destructor removes
// one; nested waits keep the wait cursor until the outermost ends.
CursorDeEspera::CursorDeEspera() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

CursorDeEspera::~CursorDeEspera() {
  QApplication::restoreOverrideCursor();
}

void CargarSQLDesdeArchivo(QPlainTextEdit& memo, const std::function<std::string()>& elegir) {
  ConArchivoSQL(memo, elegir, QFileDialog::AcceptOpen, [&memo](const std::string& path) {
    const std::optional<QString> text = common::LeerArchivoTexto(QString::fromStdString(path));
    // The memo is touched only after the file was read, so a failed load keeps the text being
    // edited. The exception is caught in ConArchivoSQL and shown by its handler.
    if (!text)
      throw std::runtime_error(common::NoSePuedeAbrir(QString::fromStdString(path)).toStdString());
    // Replacing the whole text also clears the memo's undo history.
    memo.setPlainText(*text);
  });
}

void GuardarSQLAArchivo(const QPlainTextEdit& memo, const std::function<std::string()>& elegir) {
  ConArchivoSQL(memo, elegir, QFileDialog::AcceptSave, [&memo](const std::string& path) {
    if (!common::EscribirArchivoTexto(QString::fromStdString(path), memo.toPlainText()))
      throw std::runtime_error(common::NoSePuedeCrear(QString::fromStdString(path)).toStdString());
  });
}

}  // namespace client
