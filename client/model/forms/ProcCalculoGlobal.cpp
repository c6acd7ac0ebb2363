// "Dimensionar y Costear Red": the window, the process rows and the run.
#include "client/model/forms/ProcCalculoGlobal.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "client/model/data/CursorEspera.h"
#include "client/shell/DefDataX.h"
#include "common/Ayuda.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"

namespace client {

// The constructor sets this as its last step, so a form whose opening failed is never seen here.
TProcCalculoGlobalForm* ProcCalculoGlobalForm = nullptr;

void MostrarProcCalculoGlobal(TDefDataX& def, TModulosDeCosto& modulos, QWidget* parent) {
  // exec() below runs a nested event loop, so this function can be reached again while the form is
  // up. A second form would replace the hooks on the shared Procesos and the global pointer.
  if (ProcCalculoGlobalForm != nullptr) return;
  // The unique_ptr frees the form on every way out, an exception included. Having a Qt parent as
  // well does no harm: a child destroyed first takes itself off its parent's list.
  const auto forma = std::make_unique<TProcCalculoGlobalForm>(def, modulos, parent);
  forma->exec();
}

// The callbacks given to Calculo capture `this` and fill pendientes_, which is declared after
// Calculo and so is built after it. They may be stored during construction but not called until
// the members exist.
TProcCalculoGlobalForm::TProcCalculoGlobalForm(TDefDataX& def, TModulosDeCosto& modulos,
                                               QWidget* parent, Avisos avisos)
    : QDialog(parent),
      Calculo(def, modulos,
              {[] { QCoreApplication::processEvents(); },
               [this](const std::string& m) { pendientes_.emplace_back(false, m); },
               [this](const std::string& m) { pendientes_.emplace_back(true, m); }}),
      def_(def),
      avisos_(std::move(avisos)) {
  // The sources get their datasets before ArmarVentana binds the header fields and the grid to
  // them.
  dsProyectos.SetDataSet(&Calculo.qryProyectos);
  dsProcesos.SetDataSet(&def_.Procesos);
  ArmarVentana();
  // The destructor does not run for a constructor that throws, so the cleanup is called by hand
  // before the error passes on.
  try {
    Calculo.Abrir();
  } catch (...) {
    FormClose();
    throw;
  }
  // The rows are the project's processes: the grid edits them but adds or removes none.
  def_.Procesos.BeforeInsert = [](platform::DataSet&) { platform::Abort(); };
  // Both hooks sit on the shared dataset, not on the form, so they would outlast this window if
  // FormClose did not take them off.
  def_.Procesos.BeforeDelete = [](platform::DataSet&) { platform::Abort(); };
  ProcCalculoGlobalForm = this;
}

// FormClose usually has run already from done(); this call covers a form destroyed without
// closing. The widgets are unbound here because the data sources, being members, die before the
// child widgets, which Qt deletes later in the base destructor.
TProcCalculoGlobalForm::~TProcCalculoGlobalForm() {
  FormClose();
  wwDBGrid1->SetDataSource(nullptr);
  for (platform::DBEdit* e : Cabecera) e->SetDataSource(nullptr);
  if (ProcCalculoGlobalForm == this) ProcCalculoGlobalForm = nullptr;
}

void TProcCalculoGlobalForm::ArmarVentana() {
  setWindowTitle(QStringLiteral("Dimensionar y Costear Red"));
  auto* layout = new QVBoxLayout(this);

  auto* cabecera = new QGridLayout;
  const char* titulos[] = {"Proyecto:", "Operador:", "Red:"};
  const char* campos[] = {"idProyecto", "Nombre", "idOperador", "NombreOp", "idRed", "descripcion"};
  // Each pair of fields makes one row, the id and then its text. For i = 3 (NombreOp), fila is 1
  // and the field goes to column 2, as column 0 holds the label.
  for (int i = 0; i < 6; ++i) {
    auto* edit = new platform::DBEdit(this);
    edit->SetDataSource(&dsProyectos);
    edit->SetDataField(campos[i]);
    edit->SetReadOnly(true);
    Cabecera[static_cast<std::size_t>(i)] = edit;
    const int fila = i / 2;
    if (i % 2 == 0) {
      cabecera->addWidget(new QLabel(QString::fromUtf8(titulos[fila]), this), fila, 0);
      edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    }
    cabecera->addWidget(edit, fila, 1 + i % 2);
  }
  cabecera->setColumnStretch(2, 1);
  layout->addLayout(cabecera);

  wwDBGrid1 = new platform::DBGrid(this);
  platform::GridColumns& columnas = wwDBGrid1->Columns();
  const struct {
    const char* Campo;
    const char* Titulo;
    int Ancho;
    bool Editable;
    bool Casilla;
  } kColumnas[] = {
      {"idProceso", "Proc", 3, false, false},           {"Incluir", "Incluir", 10, true, true},
      {"Descripcion", "Descripción", 30, false, false}, {"idLocalidad", "Loc", 5, true, false},
      {"Detalle", "Detalle", 40, false, false},         {"OK", "OK", 10, false, true}};
  for (const auto& c : kColumnas) {
    platform::GridColumn& columna = columnas.Add(c.Campo);
    columna.SetTitleCaption(c.Titulo);
    columna.SetWidth(c.Ancho);
    columna.SetReadOnly(!c.Editable);
    if (c.Casilla) columna.SetCheckBox("1", "0");
  }
  wwDBGrid1->SetDataSource(&dsProcesos);
  wwDBGrid1->installEventFilter(this);
  // This binds to the selection model the view has now. A later setModel would give the view a new
  // one, and EntrarIncluir would no longer be called.
  connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& actual, const QModelIndex&) {
            platform::GridColumn* c = wwDBGrid1->Model().ColumnAt(actual.column());
            if (c != nullptr && c->FieldName() == "Incluir") EntrarIncluir();
          });
  connect(wwDBGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // SubmitModelCache is the hint Qt's delegates give when Enter commits an edit. The
            // move waits for the next turn of the event loop so that the view finishes closing the
            // editor first.
            if (hint == QAbstractItemDelegate::SubmitModelCache)
              QTimer::singleShot(0, this, [this] { SiguienteCelda(); });
          });
  layout->addWidget(wwDBGrid1, 1);

  auto* botones = new QHBoxLayout;
  EjecBtn = new QPushButton(QStringLiteral("&Procesar"), this);
  CloseBtn = new QPushButton(QStringLiteral("&Cerrar"), this);
  HelpBtn = new QPushButton(QStringLiteral("Ay&uda"), this);
  // Push buttons in a QDialog are auto-default, so Enter could press one; here Enter has to be
  // free to walk the grid.
  for (QPushButton* b : {EjecBtn, CloseBtn, HelpBtn}) b->setAutoDefault(false);
  botones->addStretch(1);
  botones->addWidget(EjecBtn);
  botones->addWidget(CloseBtn);
  botones->addWidget(HelpBtn);
  layout->addLayout(botones);
  connect(EjecBtn, &QPushButton::clicked, this, [this] { EjecBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this,
          [] { common::MostrarAyuda(common::kAyudaCliente, "calculo-global"); });

  // The size follows the font: with digits 8 pixels wide the window opens 976 pixels wide.
  const int digito = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  resize(digito * 122, fontMetrics().height() * 29);
}

// ---------------------------------------------------------------- the run

void TProcCalculoGlobalForm::EjecBtnClick() {
  // Calculo's first callback pumps the event loop during the run, so clicks and keys still arrive;
  // disabling the controls keeps them from starting a second run or editing rows.
  for (QWidget* w : std::initializer_list<QWidget*>{EjecBtn, CloseBtn, HelpBtn, wwDBGrid1})
    w->setEnabled(false);
  corriendo_ = true;
  pendientes_.clear();
  {
    TCursorEspera cursor;
    Calculo.Ejecutar();
  }
  // This must be cleared before done() below, which returns at once while it is set.
  corriendo_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{EjecBtn, CloseBtn, HelpBtn, wwDBGrid1})
    w->setEnabled(true);
  for (const auto& [error, texto] : pendientes_)
    Avisar(error ? avisos_.Error : avisos_.Informacion, error, texto);
  done(kMrIgnore);
}

void TProcCalculoGlobalForm::CloseBtnClick() {
  done(kMrOk);
}

// ---------------------------------------------------------------- the window's handlers

void TProcCalculoGlobalForm::done(int resultado) {
  // Qt brings Esc and the title bar's close button here through reject(), so this one test holds
  // the window open during a run.
  if (corriendo_) return;
  FormClose();
  QDialog::done(resultado);
}

// Called from done(), the destructor and the failed constructor, often twice for one form, so
// whatever is added here must bear repeating.
void TProcCalculoGlobalForm::FormClose() {
  Calculo.Cerrar();
  def_.Procesos.BeforeInsert = nullptr;
  def_.Procesos.BeforeDelete = nullptr;
}

void TProcCalculoGlobalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EjecBtn->setFocus();
}

bool TProcCalculoGlobalForm::eventFilter(QObject* objeto, QEvent* evento) {
  // Keys reach the grid itself only while no cell editor has the focus.
  if (objeto == wwDBGrid1 && evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      SiguienteCelda();
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

// Goes right, then to the start of the next row: with six columns, column 5 of row 2 leads to
// column 0 of row 3. On the last cell nothing moves. Landing on Incluir fires currentChanged and
// so runs EntrarIncluir.
void TProcCalculoGlobalForm::SiguienteCelda() {
  const QAbstractItemModel* modelo = wwDBGrid1->model();
  const QModelIndex actual = wwDBGrid1->currentIndex();
  if (!actual.isValid()) return;
  int fila = actual.row();
  int columna = actual.column() + 1;
  if (columna >= modelo->columnCount()) {
    columna = 0;
    ++fila;
  }
  if (fila < modelo->rowCount()) wwDBGrid1->setCurrentIndex(modelo->index(fila, columna));
}

// The read-only flag belongs to the field, not to a row, so it is set anew at each entry according
// to the current row's Modificado.
void TProcCalculoGlobalForm::EntrarIncluir() {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!procesos.Active() || procesos.IsEmpty()) return;
  try {
    platform::Field& incluir = procesos.FieldByName("Incluir");
    if (procesos.FieldByName("Modificado").AsInteger() != 1) {
      incluir.SetReadOnly(false);
      return;
    }
    // A modified row found at 0 is put back to 1. The lock is lifted before the write because an
    // earlier entry may have left it on, and it is set again below.
    if (incluir.AsInteger() == 0) {
      if (procesos.State() == platform::DataSetState::Browse) procesos.Edit();
      incluir.SetReadOnly(false);
      incluir.SetAsInteger(1);
    }
    incluir.SetReadOnly(true);
  } catch (...) {
    // Qt does not support exceptions leaving a slot, and this runs from one, so the error is
    // reported here.
    platform::HandleException(std::current_exception());
  }
  wwDBGrid1->viewport()->update();
}

void TProcCalculoGlobalForm::Avisar(const std::function<void(const std::string&)>& aviso,
                                    bool error, const std::string& texto) {
  // An empty std::function tests false, which is how an unset notice falls back to a message box.
  if (aviso) {
    aviso(texto);
    return;
  }
  const QString titulo = QApplication::applicationName();
  if (error) {
    QMessageBox::critical(this, titulo, QString::fromStdString(texto));
  } else {
    QMessageBox::information(this, titulo, QString::fromStdString(texto));
  }
}

}  // namespace client
