// The SQL console; see QueryForm.h.
#include "client/shell/QueryForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "client/shell/ConsolaSQL.h"
#include "client/shell/DefDataX.h"
#include "client/shell/SaveTableDlg.h"
#include "client/shell/Stringy.h"
#include "client/shell/VisibleFieldsDlg.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBNavigator.h"

namespace client {

// Runs SQL typed in a memo, or copied from a saved row, and shows the rows in a grid on a second
// page. The constructor defines both queries through the shared data module, builds the pages and
// opens the saved list; after that the buttons and the combo box drive the work. CorrerSQL takes
// the memo's text, puts the current ids into it and opens InteractiveQuery, which the grid, the
// navigator and the field dialog share. The widgets point at data sources that are members of the
// form, so they are detached before those members go.
TQueryForm* QueryForm = nullptr;

namespace {

// Runs `uso` on the program's shared dialog, or on one of its own when the program has none.
template <typename Dialog>
void ConDialogo(Dialog* compartido, QWidget* parent, const std::function<void(Dialog&)>& uso) {
  if (compartido != nullptr) {
    uso(*compartido);
    return;
  }
  // This dialog lives only for the call, so `uso` must not keep a reference to it. Building a
  // TSaveTableDlg also sets the global SaveTableDlg and its destructor clears it, so the next call
  // again finds none and builds another.
  Dialog propio(parent);
  uso(propio);
}

}  // namespace

TQueryForm::TQueryForm(TDefDataX& def, QWidget* parent)
    : QDialog(parent),
      def_(def),
      paginas_(new QTabWidget(this)),
      paginaSQL_(new QWidget),
      paginaDatos_(new QWidget) {
  setObjectName(QStringLiteral("QueryForm"));
  setWindowTitle(QStringLiteral("Consulta SQL"));
  DefinirConsulta(def_, InteractiveQuery, "InteractiveQuery", {}, {}, "*");
  DefinirConsulta(def_, qrySeleccion, "qrySeleccion", "Select *\nfrom CONSULTAS", "Consultas",
                  "idConsulta");
  // With this index in force the saved queries come out ordered by description, ignoring case.
  qrySeleccion.AddIndex("Descripcion", "Descripcion", {.CaseInsensitive = true});
  qrySeleccion.SetIndexName("Descripcion");

  CrearPaginaSQL();
  CrearPaginaDatos();
  paginas_->addTab(paginaSQL_, QStringLiteral("S&QL"));
  paginas_->addTab(paginaDatos_, QStringLiteral("Recorrer &Datos"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(paginas_);
  resize(720, 480);

  // There is no result yet to choose fields from or to save; CorrerSQL enables both buttons once a
  // query has opened.
  campos_->setEnabled(false);
  guardarTabla_->setEnabled(false);
  paginas_->setCurrentWidget(paginaSQL_);
  memo_->setFocus();
  QueryForm = this;
  try {
    Reabrir(qrySeleccion);
  } catch (...) {
    // A constructor that throws never has its destructor run, so the detaching is done here. The
    // members, data sources included, are destroyed before QDialog deletes the child widgets that
    // point at them.
    QueryForm = nullptr;
    consultas_->removeEventFilter(this);
    consultas_->SetListSource(nullptr);
    grid_->SetDataSource(nullptr);
    navigator_->SetDataSource(nullptr);
    def_.Soltar(qrySeleccion);
    def_.Soltar(InteractiveQuery);
    throw;
  }
}

TQueryForm::~TQueryForm() {
  consultas_->removeEventFilter(this);
  consultas_->SetListSource(nullptr);
  grid_->SetDataSource(nullptr);
  navigator_->SetDataSource(nullptr);
  ExportDBGrid1.SetDBGrid(nullptr);
  // An exception leaving a destructor ends the program, so a failed close is reported and the
  // queries are still released below.
  try {
    InteractiveQuery.Close();
    qrySeleccion.Close();
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
  def_.Soltar(qrySeleccion);
  def_.Soltar(InteractiveQuery);
  if (QueryForm == this) QueryForm = nullptr;
}

void TQueryForm::CrearPaginaSQL() {
  auto* grupo = new QGroupBox(QStringLiteral("Consultas SQL"), paginaSQL_);
  auto* seleccion = new QLabel(QStringLiteral("Selección: "), grupo);
  consultas_ = new platform::DBLookupComboBox(grupo);
  consultas_->setObjectName(QStringLiteral("lucConsultas"));
  seleccion->setBuddy(consultas_);
  consultas_->SetListSource(&dsSeleccion);
  consultas_->SetKeyField("idConsulta");
  consultas_->SetListField("Descripcion;Usuario;idConsulta");
  // The widths pair by position with the names in SetListField: 60 for Descripcion, 20 for
  // Usuario, 10 for idConsulta. A field added there needs a width and a higher loop bound here.
  const int anchos[] = {60, 20, 10};
  for (int i = 0; i < 3; ++i) consultas_->Columns()[i].SetWidth(anchos[i]);
  consultas_->SetShowTitles(true);
  consultas_->setMinimumWidth(360);
  consultas_->installEventFilter(this);
  connect(consultas_, &QComboBox::activated, this, [this] { ElegirConsulta(); });
  auto* fila = new QHBoxLayout(grupo);
  fila->addWidget(seleccion);
  fila->addWidget(consultas_, 1);

  memo_ = CrearMemoSQL(paginaSQL_);

  botones_ = CrearBotonesSQL(
      paginaSQL_, [this] { CorrerSQL(); }, [this] { CargarSQL(); }, [this] { GuardarSQL(); });
  auto* layout = new QVBoxLayout(paginaSQL_);
  layout->addWidget(grupo);
  layout->addWidget(memo_, 1);
  layout->addLayout(
      FilaConSalir(*this, paginaSQL_, {botones_.Correr, botones_.Cargar, botones_.Guardar}));
}

void TQueryForm::CrearPaginaDatos() {
  grid_ = new platform::DBGrid(paginaDatos_);
  grid_->setObjectName(QStringLiteral("QueryGrid"));
  grid_->SetDataSource(&dsQuery);
  ExportDBGrid1.SetDBGrid(grid_);
  navigator_ = new platform::DBNavigator(paginaDatos_);
  navigator_->setObjectName(QStringLiteral("QueryNavigator"));
  using platform::DBNavigator;
  using platform::NavigateBtn;
  navigator_->SetVisibleButtons(
      DBNavigator::ButtonBit(NavigateBtn::First) | DBNavigator::ButtonBit(NavigateBtn::Prior) |
      DBNavigator::ButtonBit(NavigateBtn::Next) | DBNavigator::ButtonBit(NavigateBtn::Last));
  navigator_->SetDataSource(&dsQuery);

  campos_ = CrearBoton(paginaDatos_, "Seleccionar Campos Visibles...", "CamposBtn");
  guardarTabla_ = CrearBoton(paginaDatos_, "Guardar Resultado en Tabla....", "GuardarTablaBtn");
  exportar_ = CrearBoton(paginaDatos_, "E&xportar", "ExportarBtn");
  connect(campos_, &QPushButton::clicked, this, [this] { SeleccionarCamposVisibles(); });
  connect(guardarTabla_, &QPushButton::clicked, this, [this] { GuardarResultado(); });
  connect(exportar_, &QPushButton::clicked, this, [this] { Exportar(); });
  // A click in a cell passes the focus through the button and back, so the grid takes up the
  // cell clicked afresh.
  connect(grid_, &QTableView::clicked, this, [this] {
    campos_->setFocus();
    grid_->setFocus();
  });

  auto* nota = new QLabel(
      QStringLiteral("Si el resultado actual contiene BLOBs, simplemente use  doble-click en el "
                     "campo a ver y/o modifcar su contenido"),
      paginaDatos_);
  nota->setWordWrap(true);
  auto* layout = new QVBoxLayout(paginaDatos_);
  layout->addWidget(grid_, 1);
  layout->addWidget(nota);
  layout->addLayout(
      FilaConSalir(*this, paginaDatos_, {campos_, navigator_, guardarTabla_, exportar_}));
}

// Sees the combo box's keys before the box does; returning true stops them there. Delete clears
// the choice. A printable key, say "c", opens the list and is then handed to its view, so the
// first letter already counts in the search. Arrow keys carry no printable text and take the
// normal path.
bool TQueryForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == consultas_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      consultas_->SetKeyValue(platform::Value());
      return true;
    }
    // Typing drops the list down and starts the search in it.
    if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
      consultas_->showPopup();
      QApplication::sendEvent(consultas_->view(), key);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Changes sentencia_ alone, so the memo keeps its placeholders for a run on another project. With
// ProyectoActual 7, "where p = :idProyecto" becomes "where p = 7".
void TQueryForm::SustituirParametros() {
  TStringy texto(sentencia_);
  texto.Replace(":idProyecto", std::to_string(def_.ProyectoActual));
  texto.Replace(":idOperador", std::to_string(def_.OperadorActual));
  texto.Replace(":idRed", std::to_string(def_.RedActual));
  sentencia_ = texto.Text;
}

void TQueryForm::CorrerSQL() {
  try {
    CursorDeEspera espera;
    const std::string texto = memo_->toPlainText().toStdString();
    // When this returns false the query keeps the SQL it had, replaced ids included, and is simply
    // opened again.
    if (PrepararCorrida(InteractiveQuery, texto)) {
      sentencia_ = texto;
      SustituirParametros();
      InteractiveQuery.SetSQL(sentencia_);
    }
    CorrerConBoton(*botones_.Correr, "&Cancelar", corriendo_, [this] { InteractiveQuery.Open(); });
    // Reached only when Open has returned; a throw goes to the catch, which brings the statement
    // back into view.
    campos_->setEnabled(true);
    guardarTabla_->setEnabled(true);
    paginas_->setCurrentWidget(paginaDatos_);
    grid_->setFocus();
  } catch (...) {
    paginas_->setCurrentWidget(paginaSQL_);
    platform::HandleException(std::current_exception());
  }
}

void TQueryForm::ElegirConsulta() {
  // The key is null after Delete has cleared the box; the memo then keeps its text.
  if (!qrySeleccion.Active() || qrySeleccion.IsEmpty() || consultas_->KeyValue().IsNull()) return;
  const QString texto = QString::fromStdString(qrySeleccion.FieldByName("sql").AsString());
  memo_->setPlainText(texto);
  sentencia_ = texto.toStdString();
}

void TQueryForm::CargarSQL() {
  CargarSQLDesdeArchivo(*memo_, ElegirArchivoCargar);
}

void TQueryForm::GuardarSQL() {
  GuardarSQLAArchivo(*memo_, ElegirArchivoGuardar);
}

void TQueryForm::SeleccionarCamposVisibles() {
  ConDialogo<TVisibleFieldsDlg>(VisibleFieldsDlg, this, [this](TVisibleFieldsDlg& dialogo) {
    dialogo.SetDataSet(&InteractiveQuery);
    dialogo.Execute();
  });
}

void TQueryForm::GuardarResultado() {
  ConDialogo<TSaveTableDlg>(SaveTableDlg, this, [](TSaveTableDlg& dialogo) {
    dialogo.setWindowTitle(QStringLiteral("Guardar Resultado de la Consulta como"));
    dialogo.Preparar();
    // Filling in a name also enables the dialog's save button, which is off while the name is
    // empty.
    dialogo.SetNombre("Nuevo");
    dialogo.Execute();
  });
}

void TQueryForm::Exportar() {
  try {
    ExportDBGrid1.Execute();
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
}

}  // namespace client
