// The catalogue editor's template: its controls, its statement, its writes and its keys.
#include "client/shell/CatalogoForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPageSize>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/shell/CajaLookup.h"
#include "client/shell/DefDataX.h"
#include "client/shell/ExportDBGrid.h"
#include "client/shell/edtOperadores.h"
#include "common/Ayuda.h"
#include "common/BarraCatalogo.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "engine/sql/SqlText.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Value.h"
#include "platform/net/NetError.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/FieldEditing.h"

namespace client {

namespace {

using platform::DataSetState;
using platform::Value;

// Indexed by the numeric value of DataSetState, so the order must follow that enumeration.
const char* const kEstados[] = {"Inactivo", "Consulta", "Modificar", "Insertar",
                                "Buscar",   "Calcular", "Filtrar"};

// Heading of a failed query; EjecutarConsulta adds the detail below it only when the server could
// not be reached.
constexpr const char* kMsgErrorSQL = "Error en ejecución de comando SQL.";

// Keeps the hourglass for its scope.
class Reloj {
 public:
  // Qt stacks override cursors: each construction pushes one and the destructor pops it, also when
  // an exception leaves the scope. A copy would pop twice, hence the deleted copies.
  Reloj() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Reloj() { QApplication::restoreOverrideCursor(); }
  Reloj(const Reloj&) = delete;
  Reloj& operator=(const Reloj&) = delete;
};

}  // namespace

// Prepares the datasets only. The controls and the event handlers come with Construir, which has
// to run before the form is used.
TCatalogoForm::TCatalogoForm(TDefDataX& def, TDefinicionCatalogo definicion, QWidget* parent)
    : QDialog(parent), def_(def), definicion_(std::move(definicion)) {
  setWindowTitle(QString::fromStdString(definicion_.Caption));
  Query.SetName("Query");
  mTable.SetName("mTable");
  TestQuery.SetName("TestQuery");
  Guarda.SetName("Guarda");
  DefinirConsulta(def_, Query, "Query", "", definicion_.Tabla, definicion_.Llaves);
  DefinirConsulta(def_, TestQuery, "TestQuery", definicion_.Duplicado, {}, "*");
  std::string guarda;
  // The lines are joined with a newline between them and none in front, so an empty definition
  // gives an empty statement.
  for (const std::string& linea : definicion_.Guarda)
    guarda += (guarda.empty() ? "" : "\n") + linea;
  DefinirConsulta(def_, Guarda, "Guarda", guarda);
  // Turns a row the server refuses into an exception, which leaves ApplyUpdates and reaches Run,
  // where it is shown.
  Query.OnResolveError = [](platform::ClientQuery& q, const platform::ResolveErrorInfo& e) {
    throw platform::EDatabaseError(ResolveErrorText(q, e));
  };
  // Imprimir reaches the preview only through this member, so assigning another function redirects
  // the printout.
  Previsualizar = [this](platform::DataSet& ds, const platform::GridColumns& columnas,
                         const platform::TableReport& informe) {
    platform::PreviewTable(ds, columnas, informe, this);
  };
}

// The handlers are removed because the datasets may still close after this body, and those
// handlers would touch controls and form state on the way to destruction.
TCatalogoForm::~TCatalogoForm() {
  // The controls let the data sources go before the datasets close.
  dsSource.SetDataSet(nullptr);
  Query.BeforeClose = nullptr;
  Query.AfterClose = nullptr;
  mTable.AfterOpen = nullptr;
  mTable.AfterClose = nullptr;
  dsQuery.OnStateChange = nullptr;
  def_.Soltar(Query);
  def_.Soltar(TestQuery);
  def_.Soltar(Guarda);
}

// The order matters: the controls must exist before their labels are gathered, and the labels and
// handlers must be in place before mTable opens, as its AfterOpen uses them. The form starts with
// the boxes on the empty example record in mTable, where search values are typed, while
// ActiveSource and dsQuery stay on Query.
void TCatalogoForm::Construir() {
  ConstruirBarras();
  for (QLabel* etiqueta : tsInfo->findChildren<QLabel*>()) {
    QWidget* caja = etiqueta->buddy();
    auto* edit = qobject_cast<platform::DBEdit*>(caja);
    // The buddy is either the edit itself or a compound control such as TCajaLookup, whose edit is
    // found among its children.
    if (edit == nullptr && caja != nullptr) edit = caja->findChild<platform::DBEdit*>();
    if (edit != nullptr && !edit->DataField().empty())
      etiquetas_.emplace_back(edit->DataField(),
                              platform::CaptionName(etiqueta->text().toStdString()));
  }
  ConectarDatos();
  dsSource.SetDataSet(&mTable);
  ActiveSource.SetDataSet(&Query);
  dsQuery.SetDataSet(&Query);
  if (!mTable.Active()) mTable.Open();
  mTable.EmptyTable();
  ActualizarControles();
}

// Builds the bars, the record page, the list page and the status line, then connects them. The
// event filters go in last because the sweep reaches only the children that exist by then.
void TCatalogoForm::ConstruirBarras() {
  auto* layout = new QVBoxLayout(this);
  auto* barras = new QHBoxLayout;
  barraEdicion_ = new common::TBarraCatalogo(this);
  ListBtn = barraEdicion_->Lista;
  SearchBtn = barraEdicion_->Buscar;
  RefreshBtn = barraEdicion_->Refrescar;
  AddBtn = barraEdicion_->Agregar;
  DelBtn = barraEdicion_->Borrar;
  PostBtn = barraEdicion_->Guardar;
  CancelBtn = barraEdicion_->Cancelar;
  dbNavBtns = barraEdicion_->Navegador;
  dbNavBtns->SetDataSource(&ActiveSource);
  barras->addWidget(barraEdicion_);
  barras->addStretch();

  barraPrincipal_ = new QHBoxLayout;
  PrintBtn = BotonPrincipal(QStyle::SP_FileDialogDetailedView, "Imprimir", "Imprimir");
  ExportBtn = BotonPrincipal(QStyle::SP_DialogOpenButton, "Exportar",
                             "Extraer datos para llevar a un archivo externo.");
  HelpBtn = BotonPrincipal(QStyle::SP_MessageBoxQuestion, "Ayuda", "Ayuda");
  // The edit bar does not own a print button of its own here; it is given the one of the main bar.
  barraEdicion_->Imprimir = PrintBtn;
  CloseBtn = new QPushButton(QStringLiteral("&Cerrar"), this);
  CloseBtn->setToolTip(QStringLiteral("Cerrar esta forma."));
  // In a dialog a push button is auto-default, and Enter in a box could press it and close the
  // form.
  CloseBtn->setAutoDefault(false);
  barraPrincipal_->addWidget(CloseBtn);
  barras->addLayout(barraPrincipal_);
  layout->addLayout(barras);

  RefreshBtn->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("Editor &SQL"), this, [this] { Run([this] { SQL1Click(); }); });
  connect(RefreshBtn, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(RefreshBtn->mapToGlobal(at)); });

  Paginas = new QTabWidget(this);
  tsInfo = new QWidget(Paginas);
  auto* grid = new QGridLayout(tsInfo);
  ConstruirRegistro(tsInfo, grid);
  Paginas->addTab(tsInfo, QStringLiteral("&Registro"));
  ListdbGrid = new platform::DBGrid(Paginas);
  // The list and the boxes share dsSource, so the row chosen in the list is the one the record
  // page shows.
  ListdbGrid->SetDataSource(&dsSource);
  ListdbGrid->SetReadOnly(true);
  ListdbGrid->SetOptions(ListdbGrid->Options() | static_cast<int>(platform::GridOption::RowSelect));
  for (const TColumnaCatalogo& c : definicion_.ColumnasLista) {
    platform::GridColumn& columna = ListdbGrid->Columns().Add(c.Campo);
    if (!c.Titulo.empty()) columna.SetTitleCaption(c.Titulo);
  }
  Paginas->addTab(ListdbGrid, QStringLiteral("&Lista"));
  layout->addWidget(Paginas, 1);

  auto* estado = new QStatusBar(this);
  estado->setSizeGripEnabled(false);
  RzStatusMsg = new QLabel(estado);
  RzStatusRec = new QLabel(estado);
  RzDBStateStatus1 = new QLabel(estado);
  RzStatusMsg->setMinimumWidth(220);
  RzStatusRec->setMinimumWidth(70);
  RzDBStateStatus1->setMinimumWidth(70);
  estado->addWidget(RzStatusMsg, 1);
  estado->addWidget(RzStatusRec);
  estado->addWidget(RzDBStateStatus1);
  layout->addWidget(estado);
  resize(660, 420);

  // Listing, searching and refreshing first drop the adding flag. Left over from an earlier
  // Agregar, it would force the key condition and let an empty result stay open.
  const auto limpiando = [this](const std::function<void()>& accion) {
    return [this, accion] {
      agregando_ = false;
      Run(accion);
    };
  };
  connect(ListBtn, &QToolButton::clicked, this, limpiando([this] { Listar(); }));
  connect(SearchBtn, &QToolButton::clicked, this, limpiando([this] { Buscar(); }));
  connect(RefreshBtn, &QToolButton::clicked, this, limpiando([this] { Refrescar(); }));
  connect(AddBtn, &QToolButton::clicked, this, [this] { Run([this] { Agregar(); }); });
  connect(DelBtn, &QToolButton::clicked, this, [this] { Run([this] { Borrar(); }); });
  connect(PostBtn, &QToolButton::clicked, this, [this] { Run([this] { Guardar(); }); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { Run([this] { Cancelar(); }); });
  connect(PrintBtn, &QToolButton::clicked, this, [this] { Run([this] { Imprimir(); }); });
  connect(ExportBtn, &QToolButton::clicked, this, [this] { Run([this] { Exportar(); }); });
  connect(HelpBtn, &QToolButton::clicked, this, [this] { Run([this] { HelpBtnClick(); }); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
  // The double-clicked row is already the current one, so showing it takes only a change of page.
  connect(ListdbGrid, &QAbstractItemView::doubleClicked, this,
          [this] { Paginas->setCurrentIndex(0); });
  // The bar acts on the record page only. The visibility check avoids moving the focus while the
  // form is not on screen yet.
  connect(Paginas, &QTabWidget::currentChanged, this, [this](int pagina) {
    barraEdicion_->setEnabled(pagina == 0);
    if (pagina != 0 && isVisible()) ListdbGrid->setFocus();
  });

  // The form sees the keys before its controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// With three buttons and "&Cerrar" the layout counts 4, so a new one goes in at 3, just before it;
// while CloseBtn is null it goes at the end. The filter is installed here for buttons added after
// the sweep in ConstruirBarras; installing it twice does not make it run twice.
QToolButton* TCatalogoForm::BotonPrincipal(QStyle::StandardPixmap icon, const char* caption,
                                           const char* hint) {
  QToolButton* b = common::TBarraCatalogo::Boton(this, icon, caption, hint);
  // Before "&Cerrar", which stays last.
  barraPrincipal_->insertWidget(std::max(0, barraPrincipal_->count() - (CloseBtn ? 1 : 0)), b);
  b->installEventFilter(this);
  return b;
}

// The box is tied to dsSource rather than to a dataset, so it turns by itself from the example
// record to the query's rows and back.
platform::DBEdit* TCatalogoForm::Caja(QWidget* pagina, const char* campo, bool soloLectura) {
  auto* e = new platform::DBEdit(pagina);
  e->SetDataSource(&dsSource);
  e->SetDataField(campo);
  e->SetReadOnly(soloLectura);
  return e;
}

// The buddy link does more than move the focus: Construir follows it to learn which field the
// label names.
QLabel* TCatalogoForm::Etiqueta(QWidget* pagina, const char* texto, QWidget* caja) {
  auto* etiqueta = new QLabel(QString::fromUtf8(texto), pagina);
  etiqueta->setBuddy(caja);
  return etiqueta;
}

// Opening and closing Query drive the form between its two modes. AfterOpen points the boxes at
// the rows found, BeforeClose points them back at mTable while Query is still open, and AfterClose
// makes sure that mTable is open and empty for the next search.
void TCatalogoForm::ConectarDatos() {
  Query.BeforeOpen = [this](platform::DataSet&) {
    RzStatusMsg->setText(QStringLiteral("Efectuando búsqueda..."));
  };
  Query.AfterOpen = [this](platform::DataSet& q) {
    // An open that succeeded proves the server answered, so closeEvent may refresh the shared data
    // again.
    servidorAusente_ = false;
    Etiquetar(q);
    // Done at each opening, before dsSource turns to the dataset, so that the boxes find the memo
    // text ready.
    MostrarMemos(q);
    RzStatusMsg->clear();
    dsSource.SetDataSet(&Query);
    RzStatusRec->setText(QString::number(q.RecordCount()) + QStringLiteral(" reg."));
    listaAbierta_ = true;
  };
  Query.BeforeClose = [this](platform::DataSet&) { dsSource.SetDataSet(&mTable); };
  Query.AfterClose = [this](platform::DataSet&) {
    RzStatusMsg->clear();
    RzStatusRec->clear();
    if (!mTable.Active()) {
      mTable.Open();
      mTable.EmptyTable();
    }
    ActualizarControles();
  };
  const auto cuenta = [this](platform::DataSet& q) {
    RzStatusRec->setText(QString::number(q.RecordCount()) + QStringLiteral(" reg."));
  };
  Query.AfterPost = cuenta;
  Query.AfterDelete = cuenta;
  // Throwing here stops the post: the row stays in insertion, with what was typed.
  Query.BeforePost = [this](platform::DataSet&) {
    if (VerificarLlaveDuplicada())
      throw platform::EDatabaseError("Llave duplicada. El registro no puede ser insertado.");
  };
  // Covers every way into editing, including typing straight into a box, so the key is locked
  // whichever way it starts.
  Query.BeforeEdit = [this](platform::DataSet&) { LlavesAlEditar(); };
  Query.OnNewRecord = [this](platform::DataSet& q) { ValoresNuevos(q); };
  mTable.AfterOpen = [this](platform::DataSet& ejemplo) {
    Etiquetar(ejemplo);
    MostrarMemos(ejemplo);
    ActualizarControles();
  };
  mTable.AfterClose = [this](platform::DataSet&) { ActualizarControles(); };
  dsQuery.OnStateChange = [this](platform::DataSource&) { ActualizarControles(); };
  ActiveSource.OnStateChange = [this](platform::DataSource& s) {
    const auto estado = static_cast<std::size_t>(s.State());
    // A state beyond the table shows an empty text instead of reading past its end.
    RzDBStateStatus1->setText(estado < std::size(kEstados) ? QString::fromUtf8(kEstados[estado])
                                                           : QString());
  };
  RzDBStateStatus1->setText(QString::fromUtf8(kEstados[0]));
}

void TCatalogoForm::MostrarMemos(platform::DataSet& ds) {
  // A box shows a memo's text rather than the "(Memo)" of a grid.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    platform::Field& f = ds.Fields(i);
    if (f.DataType() != platform::FieldType::Memo) continue;
    f.OnGetText = [](platform::Field& memo, std::string& text, bool) { text = memo.AsString(); };
  }
}

// Fills only labels that are still empty, so one set by the dataset wins; fields without a box are
// left alone.
void TCatalogoForm::Etiquetar(platform::DataSet& ds) const {
  for (const auto& [campo, etiqueta] : etiquetas_) {
    platform::Field* f = ds.FindField(campo);
    if (f != nullptr && f->DisplayLabel().empty()) f->SetDisplayLabel(etiqueta);
  }
}

// Exceptions end here, since they must not travel through Qt's event loop. A lost connection is
// also remembered for closeEvent. The controls are refreshed whether the action worked or failed,
// as it may have changed the state before failing.
void TCatalogoForm::Run(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::ELinkError&) {
    servidorAusente_ = true;
    QApplication::restoreOverrideCursor();
    common::ShowException(std::current_exception());
  } catch (...) {
    QApplication::restoreOverrideCursor();
    common::ShowException(std::current_exception());
  }
  ActualizarControles();
}

// Insertion counts as editing: both hold a row that is not posted yet.
bool TCatalogoForm::Editando(const platform::DataSet& ds) {
  return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// Everything follows from two facts: whether Query is open and whether it is being edited. With an
// open list at rest, deleting, printing, exporting and the list page are available; once a row is
// edited these go off and saving comes on.
void TCatalogoForm::ActualizarControles() {
  // The datasets can raise events before the pages are built.
  if (Paginas == nullptr) return;
  const bool abierta = Query.Active();
  const bool editando = abierta && Editando(Query);
  const bool lista = abierta && !editando;
  Paginas->setTabEnabled(1, lista);
  ListBtn->setEnabled(mTable.Active() && !abierta);
  SearchBtn->setEnabled(mTable.Active() && !abierta);
  RefreshBtn->setEnabled(!editando);
  AddBtn->setEnabled(!editando);
  DelBtn->setEnabled(lista);
  // A change the server refused stays in the log: it can be written again.
  PostBtn->setEnabled(editando || (lista && CambiosPendientes()));
  dbNavBtns->setEnabled(lista);
  PrintBtn->setEnabled(lista);
  ExportBtn->setEnabled(lista);
  // Outside editing, the same button empties the list instead of undoing a change, and its icon
  // says which of the two it will do.
  const bool limpiar = !editando && listaAbierta_;
  CancelBtn->setIcon(style()->standardIcon(limpiar ? QStyle::SP_DialogResetButton
                                                   : QStyle::SP_DialogCancelButton));
  // Runs last, so what it sets is not overwritten by the rules above.
  ControlesMiembro(lista);
}

// Brings the form back to the example record. Closing an open Query does this through AfterClose;
// the steps below cover a Query that was not open, when that handler does not run.
void TCatalogoForm::CerrarConsulta() {
  Query.Close();
  // A list that failed to open has had no close to clear them.
  RzStatusMsg->clear();
  RzStatusRec->clear();
  if (mTable.Active()) return;
  mTable.Open();
  mTable.EmptyTable();
}

// Gives 0 both for an empty field and for a closed example table, so callers cannot tell these
// from a typed 0.
std::int32_t TCatalogoForm::EnteroEjemplo(const char* campo) const {
  if (!mTable.Active()) return 0;
  const platform::Field& f = mTable.FieldByName(campo);
  return f.IsNull() ? 0 : f.AsInteger();
}

// The example table is closed while a list is open, and the answer is then empty.
std::string TCatalogoForm::TextoEjemplo(const char* campo) const {
  if (!mTable.Active()) return {};
  return mTable.FieldByName(campo).AsString();
}

// Typed text is spliced into the statement rather than passed as a parameter, so it has to become
// an SQL literal first.
std::string TCatalogoForm::Citar(const std::string& text) {
  return engine::SqlStringLiteral(text);
}

// A value still held by the focused control is not in the record yet; without this step the search
// would miss the last thing typed.
void TCatalogoForm::TomarEjemplo() {
  if (mTable.Active() && Editando(mTable)) mTable.UpdateRecord();
}

// Builds sentenciaSQL_ as the base statement, at most one WHERE line, and the order. A given key
// wins over the text; text alone also switches to the text order. The clauses must go in this
// sequence, with the order last.
void TCatalogoForm::ArmarConsulta() {
  std::string orden = definicion_.OrdenLlave;
  bool condicion = false;
  sentenciaSQL_ = definicion_.Sentencia;
  // When adding, the key condition is used even if no key was given, so that the whole table is
  // not fetched just to append a row.
  if (LlaveDada() || agregando_) {
    sentenciaSQL_.push_back("WHERE " + CondicionLlave());
    condicion = true;
  } else {
    const std::string texto = TextoEjemplo(definicion_.CampoTexto.c_str());
    if (!texto.empty()) {
      if (platform::Utf8Length(texto) < static_cast<std::size_t>(MinCaracteres))
        throw platform::EDatabaseError("Incluya por lo menos " + std::to_string(MinCaracteres) +
                                       " caracteres en búsquedas alfanuméricas.");
      // The % is joined before quoting, so it ends up inside the literal: AB becomes 'AB%'.
      sentenciaSQL_.push_back("WHERE " + CondicionTexto(Citar(texto + "%")));
      orden = definicion_.OrdenTexto;
      condicion = true;
    }
  }
  sentenciaSQL_.push_back(orden);
  // Only a search (mode 1) demands a condition; a full listing (mode 0) passes without one. The
  // emptied statement is the signal that makes EjecutarConsulta return at once.
  if (definicion_.CondicionRequerida && modoConsulta_ == 1 && !condicion) {
    sentenciaSQL_.clear();
    common::ShowMessageBox(
        "La consulta requiere una condición de búsqueda. Utilice alguno de los campos "
        "disponibles.",
        common::MessageKind::Error);
  }
}

// Runs the lines of sentenciaSQL_. It ends in one of two states: Query open and mTable closed, or
// Query closed and mTable ready for another search.
void TCatalogoForm::EjecutarConsulta() {
  if (sentenciaSQL_.empty()) return;
  // A listing runs only while its button could be pressed; searches and refreshes are not held by
  // this.
  if (!(ListBtn->isVisibleTo(this) && ListBtn->isEnabled()) && modoConsulta_ == 0) return;
  {
    Reloj reloj;
    try {
      // Closing first passes through AfterClose, which opens the example table for a moment; the
      // last line of this method closes it again.
      if (Query.Active()) Query.Close();
      std::string texto;
      for (const std::string& linea : sentenciaSQL_) texto += linea + "\n";
      Query.SetSQL(texto);
      Query.Open();
      // Runs inside the try, so an error raised by TrasConsulta closes the list as a failed query
      // does.
      if (!Query.IsEmpty()) TrasConsulta();
    } catch (const platform::ELinkError& e) {
      // The server stopped or cannot be reached: under the heading, what failed and what to do.
      servidorAusente_ = true;
      CerrarConsulta();
      throw platform::EDatabaseError(std::string(kMsgErrorSQL) + "\n" + e.what());
    } catch (...) {
      CerrarConsulta();
      throw platform::EDatabaseError(kMsgErrorSQL);
    }
  }
  // No rows sends the user back to the example record with a notice, except when adding: then the
  // empty Query stays open to take the new row.
  if (Query.IsEmpty() && !agregando_) {
    CerrarConsulta();
    common::ShowMessageBox("No se halló información con este criterio de búsqueda.",
                           common::MessageKind::Information);
    return;
  }
  // From here Query alone is active, which is also what turns the list and search buttons off.
  if (Query.Active()) mTable.Close();
}

// Mode 0. The typed values are taken first, since the statement is built from them.
void TCatalogoForm::Listar() {
  TomarEjemplo();
  modoConsulta_ = 0;
  ArmarConsulta();
  EjecutarConsulta();
}

// Mode 1: the same path as Listar, but subject to the required condition.
void TCatalogoForm::Buscar() {
  TomarEjemplo();
  modoConsulta_ = 1;
  ArmarConsulta();
  EjecutarConsulta();
}

// Mode 2. Runs the last statement as it stands, without reading the example record again; with no
// statement yet there is nothing to repeat.
void TCatalogoForm::Refrescar() {
  if (sentenciaSQL_.empty()) return;
  modoConsulta_ = 2;
  EjecutarConsulta();
}

// Hands over the very lines that Refrescar will run.
void TCatalogoForm::SQL1Click() {
  common::TBarraCatalogo::EditarSentencia(sentenciaSQL_, this);
}

// A row can only be appended to an open Query, so one is opened first when there is none, with the
// adding flag allowing it to be empty. If an open list is there, it is used as it is.
void TCatalogoForm::Agregar() {
  agregando_ = true;
  if (!Query.Active()) {
    TomarEjemplo();
    ArmarConsulta();
    EjecutarConsulta();
  }
  // The statement may have been left empty or not run; there is then nothing to append to.
  if (!Query.Active()) return;
  // A row already being edited or inserted is kept rather than starting another.
  if (!Editando(Query)) Query.Append();
  Paginas->setCurrentIndex(0);
  // Unlocks the key boxes that an earlier edit left read-only, as a new row needs its key typed.
  LlavesAlAgregar();
  if (QWidget* caja = CajaInicial()) caja->setFocus();
}

// Called before each post, but asks the server only for an insertion with its whole key filled in.
// With a two-field key and one field null it answers false without a query.
bool TCatalogoForm::VerificarLlaveDuplicada() {
  if (Query.State() != DataSetState::Insert) return false;
  const std::vector<std::string> llaves = platform::SplitFieldNames(definicion_.Llaves);
  for (const std::string& llave : llaves)
    if (Query.FieldByName(llave).IsNull()) return false;
  bool existe = false;
  try {
    if (TestQuery.Active()) TestQuery.Close();
    TestQuery.SetSQL(definicion_.Duplicado);
    // The parameters are matched by name, so definicion_.Duplicado must have one for every field
    // listed in Llaves.
    for (const std::string& llave : llaves)
      TestQuery.ParamByName(llave).SetValue(Query.FieldByName(llave).GetValue());
    TestQuery.Open();
    existe = !TestQuery.IsEmpty();
    TestQuery.Close();
  } catch (...) {
    // A check that could not be completed answers true, and BeforePost then refuses the row.
    if (TestQuery.Active()) TestQuery.Close();
    return true;
  }
  if (existe) common::ShowMessageBox(definicion_.AvisoDuplicado, common::MessageKind::Warning);
  return existe;
}

// Saving can start with the focus still in a lookup box, whose AlSalir has not run. The value is
// written to the row first, then the check of the box holding the focus is run by hand; if it
// throws, Guardar stops before asking for confirmation.
void TCatalogoForm::TomarEdicion() {
  if (!Query.Active() || !Editando(Query)) return;
  Query.UpdateRecord();
  QWidget* foco = focusWidget();
  if (foco == nullptr) return;
  for (const auto& [caja, validar] : validaciones_)
    if (caja->isAncestorOf(foco)) validar();
}

// Two stages: Post closes the row locally, after the duplicate check, and Resolver sends the
// pending changes to the server. When no row is being edited only the second one runs, which is
// how a change refused earlier is sent again.
void TCatalogoForm::Guardar() {
  TomarEdicion();
  if (!common::Confirmar("¿Datos correctos?")) return;
  if (!Query.Active()) return;
  AntesDeGuardar();
  if (Editando(Query)) Query.Post();
  Resolver(Query);
  servidorAusente_ = false;
  // A list of a single row gives way to the example record once saved; with two or more it stays
  // open.
  if (Query.RecordCount() == 1) CerrarConsulta();
}

void TCatalogoForm::Resolver(platform::ClientQuery& query) {
  query.ApplyUpdates();
}

// Asks the user first, then the guard query, and only then deletes.
void TCatalogoForm::Borrar() {
  if (!Query.Active() || Query.IsEmpty()) return;
  if (!common::Confirmar("¿Borrar registro actual?")) return;
  if (!definicion_.Guarda.empty()) {
    platform::Params& params = Guarda.GetParams();
    bool llaves = true;
    // The guard's parameters carry the names of the row's fields and take their values from it.
    for (int i = 0; i < params.Count(); ++i) {
      platform::Param& p = params[i];
      const Value v = Query.FieldValue(p.Name());
      llaves = llaves && !v.IsNull();
      p.SetValue(v);
    }
    // With a null among those values the count is not asked for and the deletion goes on.
    if (llaves) {
      if (Guarda.Active()) Guarda.Close();
      Guarda.Open();
      // The first field of the first row is the count of what still uses the record: 3 shows the
      // message and keeps the row, while 0 or no row lets it go.
      const std::int32_t cuenta = Guarda.IsEmpty() ? 0 : Guarda.Fields(0).AsInteger();
      Guarda.Close();
      if (cuenta > 0) {
        common::ShowMessageBox(definicion_.MensajeGuarda, common::MessageKind::Warning);
        return;
      }
    }
  }
  BorrarFila();
  servidorAusente_ = false;
}

// Delete only removes the row locally; the server learns of it through Resolver.
void TCatalogoForm::BorrarFila() {
  Query.Delete();
  Resolver(Query);
}

// What it undoes depends on the state: the example values when no list is open, the row being
// edited, or else the whole list. The last two ask first.
void TCatalogoForm::Cancelar() {
  if (!Query.Active()) {
    if (Editando(mTable)) mTable.Cancel();
    mTable.EmptyTable();
  } else if (Editando(Query)) {
    if (!common::Confirmar("¿Cancelar modificaciones?")) return;
    // Read before Cancel, which ends the insertion and loses the answer.
    const bool insertando = Query.State() == DataSetState::Insert;
    Query.Cancel();
    // The list was opened only to add to it, and there is nothing left to show.
    if (insertando && Query.IsEmpty()) CerrarConsulta();
  } else if (common::Confirmar("¿Desea limpiar lista actual?")) {
    CerrarConsulta();
  }
  LlavesAlCancelar();
}

void TCatalogoForm::LlavesAlEditar() {
  for (platform::DBEdit* caja : CajasLlave) caja->SetReadOnly(true);
}

void TCatalogoForm::LlavesAlAgregar() {
  for (platform::DBEdit* caja : CajasLlave) caja->SetReadOnly(false);
}

void TCatalogoForm::LlavesAlCancelar() {
  LlavesAlAgregar();
}

// Checks the operator code of the row being edited and copies the operator's name next to it;
// outside editing it does nothing. It is meant for ValidarAlSalir, which shows what it throws.
void TCatalogoForm::ValidarOperador(TCajaLookup& caja) {
  if (!Query.Active() || !Editando(Query)) return;
  const platform::Field& id = Query.FieldByName("IdOperador");
  const std::int32_t operador = id.IsNull() ? 0 : id.AsInteger();
  if (operador == 0) throw platform::EDatabaseError("Indique un código válido de Operador.");
  platform::ClientQuery& operadores = def_.qryOperadores;
  // Locate moves the current row of the shared operators query, and the name is read from that
  // row.
  if (operadores.Active() && operadores.Locate("idOperador", {Value(operador)})) {
    Query.FieldByName("NombreOp").SetAsString(operadores.FieldByName("Nombre").AsString());
    return;
  }
  Enfocar(&caja);
  if (!common::Confirmar("Operador no existente, ¿Crear?"))
    throw platform::EDatabaseError("Código de Operador no hallado.");
  TedtOperadoresForm::Mostrar(def_);
}

// Waits for the event loop, because focus set from inside a focus-out event would be overtaken by
// the change under way. With the box as context, the call is dropped if the box is deleted first.
void TCatalogoForm::Enfocar(QWidget* caja) {
  QTimer::singleShot(0, caja, [caja] { caja->setFocus(); });
}

// The check is kept twice: in validaciones_, where TomarEdicion finds it by box, and in the box's
// own AlSalir. The copy is made first, since the second use moves the function away.
void TCatalogoForm::ValidarAlSalir(TCajaLookup& caja, std::function<void()> validar) {
  validaciones_.emplace_back(&caja, validar);
  caja.AlSalir = [this, &caja, validar = std::move(validar)] {
    try {
      // This runs from a focus event, outside Run, so the error has to be caught here; the user is
      // then sent back to the box.
      validar();
    } catch (...) {
      common::ShowException(std::current_exception());
      Enfocar(&caja);
    }
    ActualizarControles();
  };
}

// Prints all of Query with its own set of columns, independent of those of the list grid.
void TCatalogoForm::Imprimir() {
  platform::GridColumns columnas;
  columnas.SetDataSet(&Query);
  for (const TColumnaCatalogo& c : definicion_.ColumnasImpresion) {
    platform::GridColumn& columna = columnas.Add(c.Campo);
    columna.SetTitleCaption(c.Titulo);
    if (c.Derecha) {
      columna.SetAlignment(platform::Alignment::Right);
      columna.SetTitleAlignment(platform::Alignment::Right);
    }
  }
  platform::TableReport informe;
  informe.Title = QString::fromStdString(definicion_.TituloImpresion);
  // The month is named in Spanish whatever the system's locale is.
  informe.Date =
      QLocale(QLocale::Spanish).toString(QDate::currentDate(), QStringLiteral("dd/MMM/yy"));
  informe.Heading = {QStringLiteral("Ondrel"),
                     QStringLiteral("Modelo de Costos Eficientes para ZORVEL")};
  informe.SecondLine = definicion_.SegundaLineaImpresion;
  // Margins are in millimetres: 6.35 is a quarter of an inch.
  informe.PageLayout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                   QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
  Previsualizar(Query, columnas, informe);
  columnas.SetDataSet(nullptr);
}

// Exports what the list grid shows, its columns included.
void TCatalogoForm::Exportar() {
  TExportDBGrid exportar(this);
  exportar.SetDBGrid(ListdbGrid);
  exportar.SetTitle(definicion_.Caption);
  exportar.Execute();
}

void TCatalogoForm::HelpBtnClick() {
  common::MostrarAyuda(common::kAyudaCliente, definicion_.SeccionAyuda);
}

// Returns true when the key was used and must go no further. It is shared by the event filter, for
// keys aimed at the child controls, and keyPressEvent, for those that reach the form.
bool TCatalogoForm::Tecla(QKeyEvent* event) {
  // Asked first, so while it says no, even Escape and Enter keep their usual meaning.
  if (!TeclasActivas()) return false;
  if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Escape &&
      definicion_.EscCancela) {
    Run([this] { Cancelar(); });
    return true;
  }
  const std::optional<common::TBarraCatalogo::Accion> accion =
      common::TBarraCatalogo::AccionDeTecla(*event);
  if (!accion) return false;
  // Enter moves on from either page; the other keys act on the record page only.
  const bool avanzar = *accion == common::TBarraCatalogo::Accion::BuscarYAvanzar;
  if (Paginas->currentIndex() != 0 && !avanzar) return false;
  // On the list page Enter skips this and only moves the focus.
  if (Paginas->currentIndex() == 0) barraEdicion_->Pulsar(*accion);
  if (avanzar) focusNextChild();
  return true;
}

bool TCatalogoForm::eventFilter(QObject* watched, QEvent* event) {
  // A key the form takes stops there; one it leaves may pass up to the parent controls, whose
  // filter asks again and gets the same answer, so each key acts once.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      Tecla(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TCatalogoForm::keyPressEvent(QKeyEvent* event) {
  if (Tecla(event)) return;
  // Escape does not close the form behind the user's back: closing goes through "&Cerrar".
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Each showing puts the focus back in the starting box; the page is changed first so that the box
// can be seen.
void TCatalogoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (definicion_.RegistroAlActivar) Paginas->setCurrentIndex(0);
  if (QWidget* caja = CajaInicial()) caja->setFocus();
}

void TCatalogoForm::closeEvent(QCloseEvent* event) {
  if (Query.Active() && Editando(Query)) {
    // Cancelar asks for confirmation. If the user declines, or it fails, the row is still being
    // edited and the second test keeps the form open.
    Run([this] { Cancelar(); });
    if (Query.Active() && Editando(Query)) {
      event->ignore();
      return;
    }
  }
  // Asked before anything is closed, so a refusal leaves the list as it was.
  if (!AlCerrar()) {
    event->ignore();
    return;
  }
  // Query goes first: its AfterClose opens the example table again, which the next line then
  // closes.
  Query.Close();
  mTable.Close();
  // A server the form's last request could not reach has been told: the shared lookup keeps
  // its rows rather than failing, and being told, again.
  if (!servidorAusente_) {
    try {
      RefrescarCompartidos();
    } catch (...) {
      // A failed refresh is shown but does not keep the form open.
      common::ShowException(std::current_exception());
    }
  }
  QDialog::closeEvent(event);
}

}  // namespace client
