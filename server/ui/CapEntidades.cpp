/*
 * Lets the user search, list, add, edit and delete the server's installations, and unpack an
 * installation's database files into its folder. Two datasets take turns behind dsSource_: mTable_
 * holds the example row typed as search criteria, and query_ holds the list found. ArmarConsulta
 * turns the example into SQL, EjecutarConsulta opens it and closes the example, and CloseQuery
 * brings the example back. Saving posts the row to `entidades` first and then copies its number
 * and name to the table `Entidad` in the installation's own folder. UpdateButtons derives what is
 * enabled from which dataset is open and its state.
 */
#include "server/ui/CapEntidades.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/Ayuda.h"
#include "common/BarraCatalogo.h"
#include "common/Util8.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/sql/SqlText.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Value.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/ReportPreview.h"

namespace server {

namespace {

using platform::DataSetState;
using platform::FieldType;
using platform::Value;

// A refusal of the catalogue (the message is shown as it stands).
[[noreturn]] void Fallar(const std::string& message) {
  throw std::runtime_error(message);
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A new row counts as being edited too, so the checks that protect unsaved changes cover both.
bool Editando(DataSetState state) {
  return state == DataSetState::Edit || state == DataSetState::Insert;
}

// Keeps the hourglass for its scope.
class Reloj {
 public:
  Reloj() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Reloj() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack and each restore pops one, so a copy's destructor would
  // pop a cursor it never pushed.
  Reloj(const Reloj&) = delete;
  Reloj& operator=(const Reloj&) = delete;
};

// ShowState indexes this with the numeric value of the state, so the order has to follow that of
// DataSetState.
const char* const kCaptionsEstado[] = {"Inactivo", "Consulta", "Modificar", "Insertar",
                                       "Buscar",   "Calcular", "Filtrar"};

}  // namespace

// query_ works on the database given here, while entidad_ gets only its session: its database is
// the folder of the row being saved, which Guardar sets each time.
TCapEntidadesForm::TCapEntidadesForm(engine::TQUENTOSession& session, std::string databaseName,
                                     QWidget* parent)
    : QDialog(parent),
      session_(session),
      databaseName_(std::move(databaseName)),
      entidad_(std::make_unique<engine::TQUENTOTable>()) {
  setWindowTitle(QStringLiteral("Entidades"));
  mTable_.SetName("mTable");
  query_.SetName("Query");
  query_.SetSessionName(session_.SessionName());
  query_.SetDatabaseName(databaseName_);
  query_.SetRequestLive(true);
  // The example row declares more columns than the list shows; the SELECT in ArmarConsulta reads
  // five of them.
  auto& defs = mTable_.GetFieldDefs();
  defs.Add("idEntidad", FieldType::Smallint);
  defs.Add("Nombre", FieldType::String, 80);
  defs.Add("Directorio", FieldType::String, 250);
  defs.Add("DatabaseConnnect", FieldType::String, 250);
  defs.Add("DatabaseProvider", FieldType::String, 50);
  defs.Add("Address", FieldType::String, 20);
  defs.Add("Port", FieldType::Integer);
  defs.Add("RemoteUser", FieldType::String, 20);
  defs.Add("RemotePassword", FieldType::String, 20);
  defs.Add("LEConnect", FieldType::String, 250);
  defs.Add("LEProvider", FieldType::String, 50);
  entidad_->SetSessionName(session_.SessionName());
  entidad_->SetTableName("Entidad");
  cabFile_.CompressionType = TCompressionType::typMSZIP;
  cabFile_.OnError = [this](TCABFile&, const std::string& caption, const std::string& message) {
    QMessageBox::warning(this, Q(caption), Q(message));
  };
  // An empty string means that the user chose nothing, and DefinicBtnClick then stops without a
  // message.
  ElegirArchivo = [this] {
    QFileDialog dialog(this, QStringLiteral("Base de Datos Quento"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Archivos Comprimidos (*.cab *.CAB)"));
    dialog.selectFile(QStringLiteral("RedZORVEL.cab"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  // Hidden folders are offered as well, and the dialog starts from the last folder chosen in this
  // form, if there is one.
  ElegirDirectorio = [this] {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!ultimoDirectorio_.empty()) dialog.setDirectory(Q(ultimoDirectorio_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    return dialog.selectedFiles().first().toStdString();
  };

  // The order matters: opening mTable_ fires its AfterOpen hook, which calls UpdateButtons, so the
  // buttons must exist and the hooks be connected before the Open.
  BuildControls();
  ConnectDataSets();
  dsSource_.SetDataSet(&mTable_);
  mTable_.Open();
  mTable_.EmptyTable();
  UpdateButtons();
}

TCapEntidadesForm::~TCapEntidadesForm() {
  // The controls let the data source go before the datasets close.
  dsSource_.SetDataSet(nullptr);
  // These hooks use the status panels, the buttons and dsSource_. They are cleared so that a
  // dataset closing during destruction cannot call into members that are already gone.
  query_.BeforeClose = nullptr;
  query_.AfterClose = nullptr;
  mTable_.AfterOpen = nullptr;
  mTable_.AfterClose = nullptr;
}

void TCapEntidadesForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  barraEdicion_ = new common::TBarraCatalogo(this);
  ListarBtn = barraEdicion_->Lista;
  BuscarBtn = barraEdicion_->Buscar;
  RefrescarBtn = barraEdicion_->Refrescar;
  AgregarBtn = barraEdicion_->Agregar;
  BorrarBtn = barraEdicion_->Borrar;
  GuardarBtn = barraEdicion_->Guardar;
  CancelarBtn = barraEdicion_->Cancelar;
  Navegador = barraEdicion_->Navegador;
  Navegador->SetDataSource(&dsSource_);
  // The cast is unchecked and relies on the shared bar arranging its buttons in a QHBoxLayout; it
  // lets the two extra buttons follow the bar's own.
  auto* edicion = static_cast<QHBoxLayout*>(barraEdicion_->layout());
  const auto boton = [this, edicion](QStyle::StandardPixmap icon, const char* caption,
                                     const char* hint) {
    QToolButton* b = common::TBarraCatalogo::Boton(barraEdicion_, icon, caption, hint);
    edicion->addWidget(b);
    return b;
  };
  ImprimirBtn = boton(QStyle::SP_FileDialogDetailedView, "Imprimir", "Imprimir");
  ExportarBtn = boton(QStyle::SP_DialogOpenButton, "Exportar",
                      "Extraer datos para llevar a un archivo externo.");
  ImprimirBtn->setVisible(false);
  ExportarBtn->setVisible(false);
  barraEdicion_->Imprimir = ImprimirBtn;
  barra->addWidget(barraEdicion_);
  barra->addStretch();
  AyudaBtn = new QToolButton(this);
  AyudaBtn->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  AyudaBtn->setAutoRaise(true);
  barra->addWidget(AyudaBtn);
  CerrarBtn = new QPushButton(QStringLiteral("&Cerrar"), this);
  CerrarBtn->setToolTip(QStringLiteral("Cerrar esta forma."));
  CerrarBtn->setAutoDefault(false);
  barra->addWidget(CerrarBtn);
  layout->addLayout(barra);

  // A right click on the refresh button offers the SQL editor, which works on the same lines that
  // Refrescar runs.
  RefrescarBtn->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("Editor &SQL"), this, [this] { Run([this] { SQL1Click(); }); });
  connect(RefrescarBtn, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(RefrescarBtn->mapToGlobal(at)); });

  Paginas = new QTabWidget(this);
  auto* registro = new QWidget(Paginas);
  auto* grid = new QGridLayout(registro);
  // Each box is bound to dsSource_ and not to a dataset, so the same boxes serve as search
  // criteria over mTable_ and as an editor over query_.
  auto edit = [this, registro, grid](int row, const char* label, const char* field) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), registro), row, 0);
    auto* e = new platform::DBEdit(registro);
    e->SetDataSource(&dsSource_);
    e->SetDataField(field);
    grid->addWidget(e, row, 1);
    return e;
  };
  edtIdEntidad = edit(0, "Identificación: ", "idEntidad");
  edtNombre = edit(1, "Nombre:", "Nombre");
  edtDirectorio = edit(2, "Directorio: ", "Directorio");
  bdBtn = new QToolButton(registro);
  bdBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  grid->addWidget(bdBtn, 2, 2);
  edtAddress = edit(3, "Dirección (nnn.nnn.nnn.nnn): ", "Address");
  edtPort = edit(4, "Puerto (Port):", "Port");
  grid->addWidget(new QLabel(QStringLiteral("Archivos fuentes: "), registro), 5, 0);
  DefinicBtn = new QToolButton(registro);
  DefinicBtn->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  grid->addWidget(DefinicBtn, 5, 1, Qt::AlignLeft);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(1, 1);
  Paginas->addTab(registro, QStringLiteral("&Registro"));

  Grid = new platform::DBGrid(Paginas);
  Grid->SetDataSource(&dsSource_);
  Grid->SetReadOnly(true);
  Grid->SetOptions(Grid->Options() | static_cast<int>(platform::GridOption::RowSelect));
  const std::pair<const char*, int> columnas[] = {
      {"idEntidad", 10}, {"Nombre", 30}, {"Directorio", 40}, {"Address", 16}, {"Port", 8}};
  for (const auto& [campo, ancho] : columnas) Grid->Columns().Add(campo).SetWidth(ancho);
  Paginas->addTab(Grid, QStringLiteral("&Lista"));
  layout->addWidget(Paginas, 1);

  auto* estado = new QStatusBar(this);
  estado->setSizeGripEnabled(false);
  // The panels are addressed by position elsewhere: 0 is the wide one for progress messages, 1 the
  // row count, 2 the fixed label and 4 the name of the state.
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QLabel(estado);
    panel->setMinimumWidth(i == 0 ? 220 : 70);
    estado->addWidget(panel, i == 0 ? 1 : 0);
    Paneles.push_back(panel);
  }
  Paneles[2]->setText(QStringLiteral("Estado:"));
  layout->addWidget(estado);
  resize(640, 360);

  // Listing, searching and refreshing first clear the flag that Agregar leaves set. With it still
  // on, ArmarConsulta would filter by number even when none was typed, and an empty result would
  // be kept open without a message.
  connect(ListarBtn, &QToolButton::clicked, this, [this] {
    agregando_ = false;
    Run([this] { Listar(); });
  });
  connect(BuscarBtn, &QToolButton::clicked, this, [this] {
    agregando_ = false;
    Run([this] { Buscar(); });
  });
  connect(RefrescarBtn, &QToolButton::clicked, this, [this] {
    agregando_ = false;
    Run([this] { Refrescar(); });
  });
  connect(AgregarBtn, &QToolButton::clicked, this, [this] { Run([this] { Agregar(); }); });
  connect(BorrarBtn, &QToolButton::clicked, this, [this] { Run([this] { Borrar(); }); });
  connect(GuardarBtn, &QToolButton::clicked, this, [this] { Run([this] { Guardar(); }); });
  connect(CancelarBtn, &QToolButton::clicked, this, [this] { Run([this] { Cancelar(); }); });
  connect(ImprimirBtn, &QToolButton::clicked, this, [this] { Run([this] { Imprimir(); }); });
  connect(ExportarBtn, &QToolButton::clicked, this, [this] { Run([this] { Exportar(); }); });
  connect(AyudaBtn, &QToolButton::clicked, this, [this] { Run([this] { HelpBtnClick(); }); });
  connect(CerrarBtn, &QPushButton::clicked, this, &QDialog::close);
  connect(DefinicBtn, &QToolButton::clicked, this, [this] { Run([this] { DefinicBtnClick(); }); });
  connect(bdBtn, &QToolButton::clicked, this, [this] { Run([this] { bdBtnClick(); }); });
  connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { Paginas->setCurrentIndex(0); });
  // The toolbar works only on the record page; Tecla applies the same rule to its shortcut keys.
  connect(Paginas, &QTabWidget::currentChanged, this, [this](int page) {
    barraEdicion_->setEnabled(page == 0);
    if (page != 0) Grid->setFocus();
  });

  // The keys are seen by the form before its controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// The switch between example and list happens in these hooks: the controls move to query_ once it
// has opened and return to mTable_ before it closes, so whoever opens or closes the query need not
// do it.
void TCapEntidadesForm::ConnectDataSets() {
  query_.BeforeOpen = [this](platform::DataSet&) {
    Paneles[0]->setText(QStringLiteral("Efectuando búsqueda..."));
    Paneles[1]->clear();
  };
  query_.AfterOpen = [this](platform::DataSet& q) {
    Paneles[0]->clear();
    Paneles[1]->setText(QString::number(q.RecordCount()) + QStringLiteral(" reg."));
    dsSource_.SetDataSet(&query_);
  };
  query_.BeforeClose = [this](platform::DataSet&) { dsSource_.SetDataSet(&mTable_); };
  query_.AfterClose = [this](platform::DataSet&) {
    Paneles[0]->clear();
    Paneles[1]->clear();
  };
  // Shared by post and delete, the two operations that can change the number of rows while the
  // list stays open.
  const auto cuenta = [this](platform::DataSet& q) {
    Paneles[1]->setText(QString::number(q.RecordCount()) + QStringLiteral(" reg."));
  };
  query_.AfterPost = cuenta;
  query_.AfterDelete = cuenta;
  // The list asks for a live result; where the engine gives a copy instead, every posted row is
  // written to `entidades` before the copy takes it (a refused write leaves the row as it was
  // being edited), and every deleted row is deleted from `entidades` before it leaves the copy.
  query_.BeforePost = [this](platform::DataSet&) {
    if (!ResultadoVivo()) EscribirEnEntidades(query_.State() == DataSetState::Insert);
  };
  query_.BeforeDelete = [this](platform::DataSet&) {
    if (!ResultadoVivo()) BorrarDeEntidades(query_.FieldValue("idEntidad"));
  };

  mTable_.AfterOpen = [this](platform::DataSet&) { UpdateButtons(); };
  mTable_.AfterClose = [this](platform::DataSet&) { UpdateButtons(); };
  dsSource_.OnStateChange = [this](platform::DataSource&) {
    UpdateButtons();
    ShowState();
  };
  dsSource_.OnDataChange = [this](platform::DataSource&, platform::Field*) { UpdateButtons(); };
}

// Wraps the work of the slots: an exception is reported here, since Qt does not support one
// escaping through its event loop. The buttons are brought up to date whether the action succeeded
// or failed.
void TCapEntidadesForm::Run(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    platform::HandleException(std::current_exception());
  }
  UpdateButtons();
}

// The form is in one of three modes: filling the example, browsing the list or editing a row of
// it. An open query wins while both datasets are briefly open. For example, browsing enables
// deleting and disables searching. The cancel button is never disabled here, as it has a meaning
// in each mode.
void TCapEntidadesForm::UpdateButtons() {
  const bool abierta = query_.Active();
  const bool editando = abierta && Editando(query_.State());
  const bool recorriendo = abierta && !editando;
  const bool ejemplo = mTable_.Active() && !abierta;
  // The grid page is reachable only while browsing, so a row being edited cannot be left by moving
  // through the grid.
  Paginas->setTabEnabled(1, recorriendo);
  RefrescarBtn->setEnabled(!editando);
  AgregarBtn->setEnabled(!editando);
  BorrarBtn->setEnabled(recorriendo);
  GuardarBtn->setEnabled(editando);
  Navegador->setEnabled(recorriendo);
  ImprimirBtn->setEnabled(recorriendo);
  ExportarBtn->setEnabled(recorriendo);
  ListarBtn->setEnabled(ejemplo);
  BuscarBtn->setEnabled(ejemplo);
  CancelarBtn->setIcon(style()->standardIcon(editando ? QStyle::SP_DialogCancelButton
                                                      : QStyle::SP_DialogResetButton));
}

// A state beyond the captions blanks the panel instead of reading past the array.
void TCapEntidadesForm::ShowState() {
  const auto state = static_cast<std::size_t>(dsSource_.State());
  Paneles[4]->setText(state < std::size(kCaptionsEstado) ? QString::fromUtf8(kCaptionsEstado[state])
                                                         : QString());
}

void TCapEntidadesForm::CloseQuery() {
  query_.Close();
  // A list that failed to open has had no close to clear them.
  Paneles[0]->clear();
  Paneles[1]->clear();
  // An example that is still open keeps what was typed, so a search that found nothing can be
  // corrected and repeated. It is emptied only when it has to be reopened.
  if (mTable_.Active()) return;
  mTable_.Open();
  mTable_.EmptyTable();
}

// Builds sentenciaSQL_ from the example row. The number takes precedence over the name: 7 gives
// "WHERE en.idEntidad =7" whatever the name says, while the name "Cent" alone gives LIKE 'Cent%'
// ordered by name. With neither, the statement selects every row.
void TCapEntidadesForm::ArmarConsulta() {
  std::string orden = "ORDER BY en.idEntidad";
  std::string condicion;
  sentenciaSQL_.clear();
  sentenciaSQL_.push_back("SELECT en.idEntidad, en.Nombre, en.Directorio, en.Address, en.port ");
  sentenciaSQL_.push_back("FROM Entidades en");
  const auto agregarCondicion = [this, &condicion](const std::string& c) {
    sentenciaSQL_.push_back((condicion.empty() ? "WHERE " : "AND ") + c);
    condicion = c;
  };
  // With the example closed, the number reads as 0 and the name as empty, so no criteria are taken
  // from it.
  const Value id = mTable_.Active() ? mTable_.FieldValue("idEntidad") : Value();
  const std::int32_t numero = id.IsNull() ? 0 : mTable_.FieldByName("idEntidad").AsInteger();
  const std::string nombre = mTable_.Active() ? mTable_.FieldByName("Nombre").AsString() : "";
  // When adding, the condition is set even for number 0, so the form does not load the full list
  // just to append a row.
  if (numero != 0 || agregando_) {
    agregarCondicion(" en.idEntidad =" + std::to_string(numero));
    modoConsulta_ = 1;
  } else if (!nombre.empty()) {
    // The minimum is measured in characters, not bytes, so accented letters count once.
    if (platform::Utf8Length(nombre) < MinCaracteres)
      Fallar("Incluya por lo menos " + std::to_string(MinCaracteres) +
             " caracteres en búsquedas alfanuméricas.");
    agregarCondicion(" en.Nombre LIKE " + engine::SqlStringLiteral(nombre + "%"));
    orden = "ORDER by en.Nombre";
    modoConsulta_ = 1;
  }
  sentenciaSQL_.push_back(orden);
  // Listar sets mode 0 and is exempt from this demand. Emptying the statement is what stops the
  // caller, because EjecutarConsulta returns at once when there is none.
  if (condicion.empty() && modoConsulta_ != 0 && condicionRequerida_ > 0) {
    sentenciaSQL_.clear();
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("La consulta requiere una condición de búsqueda. Utilice "
                                         "alguno de los campos disponibles."),
                          QMessageBox::Ok);
  }
}

// Opens the statement and, on success, leaves the list as the only open dataset. The example is
// closed last, so an empty result or an error on a first search does not lose the criteria.
void TCapEntidadesForm::EjecutarConsulta() {
  if (sentenciaSQL_.empty()) return;
  // In mode 0 the query runs only if the list button could be pressed; searches (1) and refreshes
  // (2) pass regardless of it.
  if (!(ListarBtn->isVisible() && ListarBtn->isEnabled()) && modoConsulta_ == 0) return;
  {
    Reloj reloj;
    try {
      if (query_.Active()) query_.Close();
      std::string texto;
      for (const std::string& linea : sentenciaSQL_) texto += linea + "\n";
      query_.SetSQL(texto);
      query_.Open();
    } catch (...) {
      // The list is gone: back to an empty example rather than to neither.
      CloseQuery();
      // The engine's own message gives way to this general one, which travels up to Run to be
      // shown.
      Fallar("Error en ejecución de comando SQL.");
    }
  }
  // Adding needs an open query even with no rows, since Agregar appends to it.
  if (query_.IsEmpty() && !agregando_) {
    CloseQuery();
    QMessageBox::information(
        this, windowTitle(),
        QStringLiteral("No se halló información con este criterio de búsqueda."));
    return;
  }
  if (query_.Active()) mTable_.Close();
}

// Mode 0 is only the starting point: ArmarConsulta still applies a number or name typed in the
// example, and then sets the mode to 1.
void TCapEntidadesForm::Listar() {
  modoConsulta_ = 0;
  ArmarConsulta();
  EjecutarConsulta();
}

void TCapEntidadesForm::Buscar() {
  // The example is brought out of editing first, because ArmarConsulta reads its fields next.
  if (mTable_.Active()) mTable_.CheckBrowseMode();
  modoConsulta_ = 1;
  ArmarConsulta();
  EjecutarConsulta();
}

// Runs the last statement again without looking at the example. Mode 2 gets past the check on the
// list button, which is disabled while a list is open.
void TCapEntidadesForm::Refrescar() {
  if (sentenciaSQL_.empty()) return;
  modoConsulta_ = 2;
  EjecutarConsulta();
}

// With no list open, one is fetched for the number typed and the new row is appended to it: typing
// 12 lists installation 12 if it exists, and otherwise gives an empty list to append to. With a
// list already open, the row is appended there.
void TCapEntidadesForm::Agregar() {
  agregando_ = true;
  if (!query_.Active()) {
    if (mTable_.Active()) mTable_.CheckBrowseMode();
    ArmarConsulta();
    EjecutarConsulta();
  }
  // The query stays closed if ArmarConsulta left no statement to run, and then there is nothing to
  // append to.
  if (!query_.Active()) return;
  if (!Editando(query_.State())) query_.Append();
  Paginas->setCurrentIndex(0);
  edtIdEntidad->setFocus();
}

void TCapEntidadesForm::Guardar() {
  // What was typed goes into the row before the question: a value the row refuses is told once,
  // with nothing asked over it, and stays in its box for correcting.
  if (query_.Active() && Editando(query_.State())) query_.UpdateRecord();
  if (!common::Confirmar("¿Datos correctos?")) return;
  // The table is about to be pointed at another folder, so it must not stay open on the previous
  // one.
  if (entidad_->Active()) entidad_->Close();
  if (!query_.Active()) return;
  const Value directorio = query_.FieldValue("Directorio");
  if (directorio.IsNull() || query_.FieldByName("Directorio").AsString().empty())
    Fallar("No hay un directorio definido para la base de datos.");
  const std::string carpeta = query_.FieldByName("Directorio").AsString();
  // The folder serves as the database name, so Exists looks for `Entidad` inside it. The files
  // must therefore have been extracted before a first save.
  entidad_->SetDatabaseName(carpeta);
  if (!entidad_->Exists())
    Fallar(
        "No se ha poblado la base de datos. Use el botón de archivos fuentes para cargar la base "
        "de datos.");
  // Both values are read before the post, after which a live result may no longer stand on this
  // row.
  const Value id = query_.FieldValue("idEntidad");
  const Value nombre = query_.FieldValue("Nombre");
  // The rows the list holds: a new row counts even when a live result's condition leaves it out
  // (the add flow lists the number typed, or 0), and an edited row still counts when its new
  // values leave a live result.
  const int filas = query_.RecordCount() + (query_.State() == DataSetState::Insert ? 1 : 0);
  // The installations row first: a refused post (a duplicate number, a folder too long for its
  // column) leaves `Entidad` untouched.
  if (Editando(query_.State())) query_.Post();
  // If this fails, the row already posted to `entidades` stays and the list remains open, so the
  // save can be tried again.
  WriteEntidad(id, nombre);
  // Adding to an empty list counts 0 + 1 = 1 and returns the form to an empty example; a longer
  // list stays open for further work.
  if (filas == 1) CloseQuery();
}

// The post and delete hooks depend on this answer: taking a copy for a live result would lose the
// change, and the reverse would write it twice. A closed query has no handle and counts as not
// live.
bool TCapEntidadesForm::ResultadoVivo() const {
  return query_.Handle() != nullptr && query_.Handle()->QuerySource();
}

// Each call opens a separate table that the caller owns, so locating or editing in it does not
// move the list's current row.
std::unique_ptr<engine::TQUENTOTable> TCapEntidadesForm::TablaEntidades() {
  auto tabla = std::make_unique<engine::TQUENTOTable>();
  tabla->SetSessionName(session_.SessionName());
  tabla->SetDatabaseName(databaseName_);
  tabla->SetTableName("entidades");
  tabla->Open();
  return tabla;
}

void TCapEntidadesForm::EscribirEnEntidades(bool insertando) {
  const std::unique_ptr<engine::TQUENTOTable> tabla = TablaEntidades();
  if (insertando) {
    tabla->Append();
  } else {
    // The row is sought by its number from before the edit: when 5 is changed to 8, the stored row
    // is still 5.
    if (!tabla->Locate("idEntidad", {query_.FieldByName("idEntidad").OldValue()}))
      throw platform::EDatabaseError("La entidad ya no está en la tabla de entidades.");
    tabla->Edit();
  }
  try {
    for (int i = 0; i < query_.FieldCount(); ++i) {
      const platform::Field& campo = query_.Fields(i);
      // Values are matched by column name, so on an edit the columns of `entidades` that the list
      // does not select keep what they hold.
      platform::Field* columna = tabla->FindField(campo.FieldName());
      if (columna == nullptr || campo.Kind() != platform::FieldKind::Data) continue;
      columna->SetValue(campo.GetValue());
    }
    tabla->Post();
  } catch (...) {
    // The half-written row is dropped and the error passed on, which makes the query's own post
    // fail as well.
    tabla->Cancel();
    throw;
  }
}

void TCapEntidadesForm::BorrarDeEntidades(const Value& idEntidad) {
  const std::unique_ptr<engine::TQUENTOTable> tabla = TablaEntidades();
  // A row that is no longer there is not an error, since the result is the one wanted.
  if (tabla->Locate("idEntidad", {idEntidad})) tabla->Delete();
}

// Updates or adds the installation's row in its own database, which Guardar must have selected
// beforehand. A null number writes nothing, and the table ends up closed on every path.
void TCapEntidadesForm::WriteEntidad(const Value& id, const Value& nombre) {
  entidad_->Open();
  try {
    entidad_->First();
    if (!id.IsNull()) {
      // For a number already present only the name is replaced, and the row's other columns are
      // left alone.
      if (entidad_->Locate("idEntidad", {id})) {
        entidad_->Edit();
        entidad_->SetFieldValue("Nombre", nombre);
      } else {
        entidad_->Append();
        entidad_->SetFieldValue("idEntidad", id);
        entidad_->SetFieldValue("Nombre", nombre);
      }
      entidad_->Post();
    }
  } catch (...) {
    // A pending edit is cancelled before closing, so that the close does not meet an unfinished
    // row.
    if (entidad_->Active() && Editando(entidad_->State())) entidad_->Cancel();
    entidad_->Close();
    throw;
  }
  entidad_->Close();
}

// Only the row in `entidades` goes: the installation's folder and its `Entidad` table are not
// touched here.
void TCapEntidadesForm::Borrar() {
  if (!query_.Active() || query_.IsEmpty()) return;
  if (!common::Confirmar("¿Borrar registro actual?")) return;
  // The list then stands on the row that followed the deleted one (or on the new last row).
  query_.Delete();
}

// What is cancelled depends on the mode: the example is emptied without asking, an edited row is
// dropped after a question, and a list being browsed is closed after another.
void TCapEntidadesForm::Cancelar() {
  if (mTable_.Active()) {
    mTable_.Cancel();
    mTable_.EmptyTable();
  } else if (query_.Active() && Editando(query_.State())) {
    if (!common::Confirmar("¿Cancelar modificaciones?")) return;
    // The state has to be noted first, since Cancel ends the insertion.
    const bool insertando = query_.State() == DataSetState::Insert;
    query_.Cancel();
    // Cancelling the only new row, as after adding a number that was not found, leaves nothing to
    // browse, so the form returns to the example.
    if (insertando && query_.IsEmpty()) CloseQuery();
  } else if (query_.Active() && common::Confirmar("¿Desea limpiar lista actual?")) {
    CloseQuery();
  }
}

void TCapEntidadesForm::Imprimir() {
  platform::GridColumns columnas;
  columnas.SetDataSet(&query_);
  columnas.Add("idEntidad");
  columnas.Add("Nombre");
  platform::PreviewTable(query_, columnas, {QStringLiteral("Entidades"), QString()}, this);
  // The local columns let go of query_ before they are destroyed.
  columnas.SetDataSet(nullptr);
}

void TCapEntidadesForm::Exportar() {}

// Unpacks a cabinet file into the folder of the current row. Errors are caught here and not in
// Run, so that the message can open with the extraction text.
void TCapEntidadesForm::DefinicBtnClick() {
  QApplication::processEvents();
  const std::string archivo = ElegirArchivo();
  if (archivo.empty()) return;
  const std::string error = "Error al extraer archivos";
  try {
    cabFile_.CABFile = archivo;
    // This is the example or the list, whichever the controls show, so files can be extracted for
    // a row not yet saved.
    platform::DataSet& fila = *dsSource_.GetDataSet();
    // A folder just typed may still be only in its box; this moves it into the field read below.
    if (Editando(fila.State())) fila.UpdateRecord();
    platform::Field* campo = fila.FindField("Directorio");
    if (campo == nullptr || campo->IsNull() || campo->AsString().empty())
      Fallar("No hay un directorio definido para la base de datos.");
    const std::string directorio = campo->AsString();
    cabFile_.TargetPath = directorio + "/";
    bool extraidos;
    {
      // The inner block ends the hourglass before any message box appears.
      Reloj reloj;
      // Extraction starts only if the listing succeeded; whichever step failed, the text shown
      // comes from LastErrorText.
      extraidos = cabFile_.ListFiles() && cabFile_.ExtractFiles();
    }
    if (!extraidos) Fallar(cabFile_.LastErrorText());
    QMessageBox::information(this, windowTitle(),
                             Q("Archivos de ZORVEL instalados en " + directorio));
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), Q(error + "\n" + e.what()));
  }
}

void TCapEntidadesForm::bdBtnClick() {
  QApplication::processEvents();
  const std::string carpeta = ElegirDirectorio();
  if (!common::EsBlancoOCero(carpeta)) {
    // The folder is remembered even if the length check then refuses it, so the next dialog opens
    // there.
    ultimoDirectorio_ = carpeta;
    platform::DataSet& fila = *dsSource_.GetDataSet();
    // A folder the column cannot hold is refused, never cut.
    const platform::Field& directorio = fila.FieldByName("Directorio");
    if (platform::Utf8Length(carpeta) > static_cast<std::size_t>(directorio.Size()))
      Fallar("El campo Directorio admite hasta " + std::to_string(directorio.Size()) +
             " caracteres.");
    // A row being browsed must enter editing before a field can be set; one already being edited
    // or inserted is left in its state.
    if (fila.State() == DataSetState::Browse) fila.Edit();
    fila.SetFieldValue("Directorio", Value(carpeta));
  }
  edtDirectorio->setFocus();
}

void TCapEntidadesForm::SQL1Click() {
  common::TBarraCatalogo::EditarSentencia(sentenciaSQL_, this);
}

// The program's shared help window is preferred. Without one, the form creates its own on first
// use and keeps it for later calls.
void TCapEntidadesForm::HelpBtnClick() {
  common::TfrmAyuda* ayuda = common::frmAyuda;
  if (ayuda == nullptr) {
    if (!ayuda_) ayuda_ = std::make_unique<common::TfrmAyuda>();
    ayuda = ayuda_.get();
  }
  ayuda->MostrarPagina(common::kAyudaServidor, "entidades");
}

// Returns true when the key was a shortcut of the bar and has been used up. On the list page it
// returns false at once, leaving the keys to the grid.
bool TCapEntidadesForm::Tecla(QKeyEvent* event) {
  if (Paginas->currentIndex() != 0) return false;
  const std::optional<common::TBarraCatalogo::Accion> accion =
      common::TBarraCatalogo::AccionDeTecla(*event);
  if (!accion) return false;
  barraEdicion_->Pulsar(*accion);
  // This action also moves on to the next control, after the bar has carried it out.
  if (*accion == common::TBarraCatalogo::Accion::BuscarYAvanzar) focusNextChild();
  return true;
}

// Releases are passed on as well as presses, and AccionDeTecla decides which of them means
// something. Returning true keeps a shortcut from reaching the box that has the focus.
bool TCapEntidadesForm::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      Tecla(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TCapEntidadesForm::keyPressEvent(QKeyEvent* event) {
  if (Tecla(event)) return;
  // Escape does not close the form behind the user's back: closing goes through "&Cerrar".
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Runs at each showing, so a form reopened after being left on the list starts again on the record
// page with the focus on the number.
void TCapEntidadesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  DefinicBtn->setVisible(true);
  Paginas->setCurrentIndex(0);
  edtIdEntidad->setFocus();
}

// A row being edited keeps the form open, so changes are neither lost nor saved silently; the user
// has to save or cancel first.
void TCapEntidadesForm::closeEvent(QCloseEvent* event) {
  if (query_.Active() && Editando(query_.State())) {
    event->ignore();
    try {
      // The exception is thrown and caught on the spot, so that the refusal is shown in the same
      // way as the other errors.
      Fallar("Complete modificaciones y guarde antes de salir.");
    } catch (...) {
      platform::HandleException(std::current_exception());
    }
    return;
  }
  dsSource_.SetDataSet(&mTable_);
  query_.Close();
  mTable_.Close();
  QDialog::closeEvent(event);
}

}  // namespace server
