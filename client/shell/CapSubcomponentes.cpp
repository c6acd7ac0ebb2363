// The gamma-factor editor: its grid, and the write of a pending change on closing.
#include "client/shell/CapSubcomponentes.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "client/shell/PanelEdicion.h"
#include "common/ShowMessage.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

namespace client {

// Set at the end of the constructor and cleared by the destructor; null means there is no editor.
TCapSubcomponentesForm* CapSubcomponentesForm = nullptr;

TCapSubcomponentesForm::TCapSubcomponentesForm(TDefDataX& def, QWidget* parent)
    : QDialog(parent), def_(def) {
  setWindowTitle(QStringLiteral("Factor Gamma para Interconexión"));
  // A query that is already open is used with the rows it has. An error raised here leaves the
  // constructor before the global pointer is set.
  if (!def_.Subcomponentes.Active()) def_.Subcomponentes.Open();
  dsSubcomponentes.SetDataSet(&def_.Subcomponentes);
  auto* layout = new QVBoxLayout(this);
  Panel = new QLabel(QStringLiteral("Gamma es el factor de aplicación del subcomponente hacia "
                                    "interconexión (0=aplica para LE, 1=aplica para LE e IX)"),
                     this);
  Panel->setWordWrap(true);
  Panel->setFrameShape(QFrame::Panel);
  layout->addWidget(Panel);
  wwDBGrid1 = new platform::DBGrid(this);
  struct Columna {
    const char* Campo;
    int Ancho;
    const char* Titulo;
    bool SoloLectura;
  };
  // The codes are five characters; their columns are as wide as their titles.
  for (const Columna& c :
       {Columna{"idComponente", 10, "Componente", true},
        Columna{"idSubcomponente", 13, "Subcomponente", true},
        Columna{"Nombre", 30, "Nombre", true}, Columna{"Criterio", 12, "Criterio", false},
        Columna{"Gamma", 10, "Factor Gamma", false}}) {
    platform::GridColumn& columna = wwDBGrid1->Columns().Add(c.Campo);
    columna.SetWidth(c.Ancho);
    columna.SetTitleCaption(c.Titulo);
    columna.SetTitleAlignment(platform::Alignment::Center);
    columna.SetReadOnly(c.SoloLectura);
  }
  // Index 3 is the fourth column added above, Criterio; a change in the order of that list must be
  // followed here.
  wwDBGrid1->Columns()[3].SetPickList({"TRAFICO", "MINUTOS", "INVERSION"});
  wwDBGrid1->SetDataSource(&dsSubcomponentes);
  layout->addWidget(wwDBGrid1, 1);
  auto* panel = new TPanelEdicion(&dsSubcomponentes, this, "factor-gamma");
  dbNavBtns = panel->dbNavBtns;
  AyudaBtn = panel->AyudaBtn;
  CerrarBtn = panel->CerrarBtn;
  layout->addWidget(panel);
  resize(600, 420);
  CapSubcomponentesForm = this;
}

// The data source is a member and is destroyed before the child controls, which QWidget deletes
// later, so the grid and the navigator are detached from it first.
TCapSubcomponentesForm::~TCapSubcomponentesForm() {
  wwDBGrid1->SetDataSource(nullptr);
  dbNavBtns->SetDataSource(nullptr);
  dsSubcomponentes.SetDataSet(nullptr);
  // Clears the pointer only if it still names this form, so that another instance's registration
  // survives.
  if (CapSubcomponentesForm == this) CapSubcomponentesForm = nullptr;
}

// The lambda builds the form only when MostrarModal asks for one, and it borrows `def` just for
// this call.
void TCapSubcomponentesForm::Mostrar(TDefDataX& def) {
  MostrarModal(CapSubcomponentesForm, [&def] { return new TCapSubcomponentesForm(def); });
}

// Runs in three steps: take and post the pending row, give the exception handler back, then close
// the query. A failure in the first or the last ignores the event, and the window stays.
void TCapSubcomponentesForm::closeEvent(QCloseEvent* event) {
  platform::ClientQuery& subcomponentes = def_.Subcomponentes;
  // A value the grid's editor holds is refused inside the grid: such a refusal keeps the window
  // open too.
  bool rechazado = false;
  // Declared before the handler that refers to it, and filled with the handler being replaced. The
  // temporary handler notes the refusal and still passes the error on, so the user sees it once.
  platform::ExceptionHandler previo;
  previo = platform::SetExceptionHandler([&rechazado, &previo](std::exception_ptr error) {
    rechazado = true;
    if (previo) {
      previo(error);
    } else {
      common::ShowException(error);
    }
  });
  try {
    if (subcomponentes.Active() && (subcomponentes.State() == platform::DataSetState::Edit ||
                                    subcomponentes.State() == platform::DataSetState::Insert)) {
      // The grid may refuse the typed value without throwing; the flag then tells, and Post is
      // skipped so that the row is not written without that value.
      subcomponentes.UpdateRecord();
      if (!rechazado) subcomponentes.Post();
    }
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
  // Must happen on every path out of the post, since the temporary handler refers to locals of
  // this function.
  platform::SetExceptionHandler(std::move(previo));
  if (rechazado) {
    event->ignore();
    return;
  }
  try {
    // From here errors are shown directly, as the temporary handler is gone.
    subcomponentes.Close();
  } catch (...) {
    common::ShowException(std::current_exception());
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace client
