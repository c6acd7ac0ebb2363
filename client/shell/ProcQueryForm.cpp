// The statement runner; see ProcQueryForm.h.
#include "client/shell/ProcQueryForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/shell/ConsolaSQL.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"

namespace client {

// Runs a statement typed by the user against the database and reports success. The constructor
// defines InteractiveQuery through the data module and builds the page; the destructor closes the
// query and releases it there. CorrerSQL takes the memo's text through preparation, the parameter
// check and execution, and an exception in any of these ends the run before the message.
TProcQueryForm* ProcQueryForm = nullptr;

namespace {

// Refuses the query's statement when it holds parameters: the runner gives them no value.
void RechazarParametros(platform::ClientQuery& query) {
  std::string nombres;
  platform::Params& params = query.GetParams();
  for (int i = 0; i < params.Count(); ++i) {
    // Only parameters without a value count; for a and b the list becomes ":a, :b".
    if (params[i].Bound()) continue;
    nombres += (nombres.empty() ? ":" : ", :") + params[i].Name();
  }
  if (nombres.empty()) return;
  std::string mensaje = kMsgParametros;
  // kMsgParametros must keep its %s: without it find returns npos and replace throws
  // std::out_of_range.
  mensaje.replace(mensaje.find("%s"), 2, nombres);
  throw platform::EDatabaseError(mensaje);
}

}  // namespace

TProcQueryForm::TProcQueryForm(TDefDataX& def, QWidget* parent)
    : QDialog(parent), def_(def), paginas_(new QTabWidget(this)), memo_(nullptr) {
  setObjectName(QStringLiteral("ProcQueryForm"));
  setWindowTitle(QStringLiteral("Procesos SQL"));
  DefinirConsulta(def_, InteractiveQuery, "InteractiveQuery", {}, {}, "*");

  auto* pagina = new QWidget;
  auto* titulo = new QLabel(
      QStringLiteral("Procesos con sentencias SQL:  ALTER, INSERT, UPDATE, DELETE"), pagina);
  QFont negrita = titulo->font();
  negrita.setBold(true);
  titulo->setFont(negrita);
  memo_ = CrearMemoSQL(pagina);
  botones_ = CrearBotonesSQL(
      pagina, [this] { CorrerSQL(); }, [this] { CargarSQL(); }, [this] { GuardarSQL(); });
  auto* layout = new QVBoxLayout(pagina);
  layout->addWidget(titulo);
  layout->addWidget(memo_, 1);
  layout->addLayout(
      FilaConSalir(*this, pagina, {botones_.Guardar, botones_.Cargar, botones_.Correr}));
  paginas_->addTab(pagina, QStringLiteral("S&QL"));
  auto* marco = new QVBoxLayout(this);
  marco->addWidget(paginas_);
  resize(640, 400);
  memo_->setFocus();
  ProcQueryForm = this;
}

TProcQueryForm::~TProcQueryForm() {
  // An exception leaving a destructor would end the program, so a failing Close is handed to the
  // handler here.
  try {
    InteractiveQuery.Close();
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
  // Members are destroyed after this body, so the query still exists when the data module lets it
  // go.
  def_.Soltar(InteractiveQuery);
  if (ProcQueryForm == this) ProcQueryForm = nullptr;
}

void TProcQueryForm::CorrerSQL() {
  try {
    // Lives only inside the try block, so it is gone before the handler or the success message
    // appears.
    CursorDeEspera espera;
    const std::string texto = memo_->toPlainText().toStdString();
    if (PrepararCorrida(InteractiveQuery, texto)) InteractiveQuery.SetSQL(texto);
    // Must follow SetSQL, to look at the statement about to run, and precede ExecSQL, so that a
    // refused one is never sent.
    RechazarParametros(InteractiveQuery);
    CorrerConBoton(*botones_.Correr, "&Cancel", corriendo_, [this] { InteractiveQuery.ExecSQL(); });
  } catch (...) {
    platform::HandleException(std::current_exception());
    return;
  }
  if (MostrarMensaje) {
    MostrarMensaje(kMsgProcesoExitoso);
  } else {
    common::ShowMessage(kMsgProcesoExitoso);
  }
  paginas_->setCurrentIndex(0);
  memo_->setFocus();
}

void TProcQueryForm::CargarSQL() {
  CargarSQLDesdeArchivo(*memo_, ElegirArchivoCargar);
}

void TProcQueryForm::GuardarSQL() {
  GuardarSQLAArchivo(*memo_, ElegirArchivoGuardar);
}

}  // namespace client
