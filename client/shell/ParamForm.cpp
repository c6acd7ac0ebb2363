// The parameter sheet: its inspector over qryParametros, its checks, and the save and mark on
// closing.
#include "client/shell/ParamForm.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "client/shell/DefDataX.h"
#include "client/shell/PanelEdicion.h"
#include "common/ShowMessage.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DBNavigator.h"

namespace client {

namespace {

std::string Numero(int n) {
  return std::to_string(n);
}

}  // namespace

// The definition is moved into a member because it is read again later: the caption width when the
// sheet is shown, and the processes when it closes.
TParamForm::TParamForm(TDefDataX& def, TDefinicionHoja definicion, QWidget* parent)
    : QDialog(parent), def_(def), definicion_(std::move(definicion)) {
  setWindowTitle(QString::fromStdString(definicion_.Caption));
  dsQryParametros.SetDataSet(&def_.qryParametros);
  auto* layout = new QVBoxLayout(this);
  Inspector = new platform::DataInspector(this);
  int opciones = static_cast<int>(platform::InspectorOption::EnterMovesNext) |
                 static_cast<int>(platform::InspectorOption::HighlightActiveRow) |
                 static_cast<int>(platform::InspectorOption::CenterCaptions);
  if (definicion_.ColumnasAjustables)
    opciones |= static_cast<int>(platform::InspectorOption::SizeableColumns);
  Inspector->SetOptions(opciones);
  // The rows are in place before the source is attached, so the inspector meets the data with its
  // fields already known.
  for (const platform::InspectorItem& fila : definicion_.Filas) Inspector->AddItem(fila);
  Inspector->SetDataSource(&dsQryParametros);
  layout->addWidget(Inspector, 1);
  auto* panel = new TPanelEdicion(&dsQryParametros, this, definicion_.SeccionAyuda);
  // The panel owns these widgets; the sheet keeps plain pointers to reach them directly.
  dbNavBtns = panel->dbNavBtns;
  AyudaBtn = panel->AyudaBtn;
  CerrarBtn = panel->CerrarBtn;
  layout->addWidget(panel);
  resize(560, 480);

  // A change posted with the navigator counts as much as one still being edited at the close.
  // The handler outlives the sheet when sheets close out of order: it asks whether the sheet
  // still lives.
  afterPost_ = def_.qryParametros.AfterPost;
  // A shared cell holding the sheet's address. The handler keeps its own reference to the cell, so
  // it can still read it after the sheet is gone and finds null there.
  viva_ = std::make_shared<TParamForm*>(this);
  // Calls the handler that was installed before, so with nested sheets one post marks each living
  // sheet as changed.
  def_.qryParametros.AfterPost = [viva = viva_, previo = afterPost_](platform::DataSet& ds) {
    if (*viva != nullptr) (*viva)->cambiado_ = true;
    if (previo) previo(ds);
  };
}

TParamForm::~TParamForm() {
  *viva_ = nullptr;
  def_.qryParametros.AfterPost = afterPost_;
  // The inspector and the navigator are child widgets, deleted by the QWidget base after this
  // class's members are gone. Without detaching them here they would still point at a destroyed
  // data source.
  Inspector->SetDataSource(nullptr);
  dbNavBtns->SetDataSource(nullptr);
  dsQryParametros.SetDataSet(nullptr);
}

void TParamForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Inspector->setMinimumWidth(536);
  Inspector->SetCaptionIndent(12);
  // The sheet's width for its captions, or what the screen's font needs to show them whole.
  Inspector->SetCaptionWidth(std::max(definicion_.AnchoCaptions, Inspector->CaptionWidthHint()));
  // Leaves at least 300 pixels beside the captions: with captions of 270, the initial width of 560
  // grows to 570. A wider window keeps its width.
  resize(std::max(width(), Inspector->CaptionWidth() + 300), height());
  Inspector->SetActiveRow(0);
  Inspector->setFocus();
}

void TParamForm::closeEvent(QCloseEvent* event) {
  // A failed save or mark keeps the sheet open, so the user can correct the value and close again.
  if (!GuardarYMarcar()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Saves the pending edit, then marks the dependent processes. The order matters: posting fires
// AfterPost, which sets the changed flag tested afterwards, so an edit still open at closing
// counts as well.
bool TParamForm::GuardarYMarcar() {
  platform::ClientQuery& parametros = def_.qryParametros;
  try {
    Inspector->CommitEdit();
    if (parametros.Active() && (parametros.State() == platform::DataSetState::Edit ||
                                parametros.State() == platform::DataSetState::Insert)) {
      parametros.UpdateRecord();
      parametros.Post();
    }
    // Also keeps an empty list away from the SQL below, where "in ()" would not be valid.
    if (!cambiado_ || definicion_.Procesos.empty()) return true;
    std::string lista;
    // Processes 3 and 8 give "3, 8".
    for (int p : definicion_.Procesos) lista += (lista.empty() ? "" : ", ") + Numero(p);
    platform::ClientQuery marcar;
    DefinirConsulta(
        def_, marcar, "qryMarcarProcesos",
        "update Procesos set Modificado = 1, Incluir = 1 where idProceso in (" + lista + ")");
    // The query is a local registered with the module, so it is released on both paths before it
    // goes out of scope.
    try {
      marcar.ExecSQL();
    } catch (...) {
      def_.Soltar(marcar);
      throw;
    }
    def_.Soltar(marcar);
    // Cleared only once the update has succeeded; after a failure the flag stays set and the next
    // close tries the marking again.
    cambiado_ = false;
    return true;
  } catch (...) {
    common::ShowException(std::current_exception());
    return false;
  }
}

// Both limits are valid values. Everything is captured by value because the check runs long after
// this call returns.
TParamForm::Chequeo TParamForm::Intervalo(double minimo, double maximo, std::string mensaje) {
  return [minimo, maximo, mensaje = std::move(mensaje)](platform::Field& f) {
    const double valor = f.AsFloat();
    if (valor < minimo || valor > maximo) throw platform::EDatabaseError(mensaje);
  };
}

// With 100, both 0 and 100 pass and 100.5 is refused, with the message naming [0..100].
TParamForm::Chequeo TParamForm::Porcentaje(int maximo) {
  return Intervalo(0, maximo,
                   "Valor no válido. Intervalo de validez es [0.." + Numero(maximo) + "]");
}

TParamForm::Chequeo TParamForm::NoNegativo(const char* mensaje) {
  // The largest finite double stands for "no upper limit", so in practice the lower bound decides:
  // -0.5 is refused.
  return Intervalo(0, std::numeric_limits<double>::max(), mensaje);
}

TParamForm::Chequeo TParamForm::NN() {
  return NoNegativo("Valor no válido. Debe ser superior a cero.");
}

TParamForm::Chequeo TParamForm::NNI() {
  return NoNegativo("Valor no válido. Debe ser superior o igual a cero]");
}

TParamForm::Chequeo TParamForm::NNT() {
  return NoNegativo("Valor no válido. Debe ser igual o mayor que cero.");
}

// The check is moved in as given; an empty one leaves the row unchecked.
platform::InspectorItem TParamForm::Fila(const char* campo, const char* caption, Edicion edicion,
                                         Chequeo chequeo) {
  platform::InspectorItem fila;
  fila.Caption = caption;
  fila.DataField = campo;
  fila.ReadOnly = edicion == Edicion::SoloLectura;
  fila.Check = std::move(chequeo);
  return fila;
}

}  // namespace client
