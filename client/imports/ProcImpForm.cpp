/*
 * Puts one import engine behind a dialog and decides when each of its steps may run. A file name
 * opens a workbook, a reading fills the engine's tables that the grids show, and a write stores
 * the rows; the engine reports back through callbacks that feed the status panels and message
 * boxes. Controls start their steps through Ejecutar, which shows failures, while direct callers
 * of the step methods receive the exceptions. The engine handles window events while it counts
 * rows, so ocupada_ guards against a second step or a close, and cerrada_ ensures that the engine
 * is closed once.
 */
#include "client/imports/ProcImpForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/model/data/CursorEspera.h"
#include "common/BoxLabel.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/SheetModel.h"

namespace client {

namespace {

// The window processes pending messages at most this often while it reads.
constexpr int kIntervaloMensajesMs = 40;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TProcImpForm::TProcImpForm(TFormatoImportacion formato, TDefDataX& def, std::string carpeta,
                           QWidget* parent, Avisos avisos)
    : QDialog(parent),
      ExportTable1(this),
      importacion_(std::make_unique<TImportacion>(std::move(formato), def, std::move(carpeta))),
      avisos_(std::move(avisos)) {
  // Callbacks left unset get a default here, so the steps can call them without testing; calling
  // an empty std::function would throw.
  if (!avisos_.Mensaje) avisos_.Mensaje = common::ShowMessage;
  if (!avisos_.Error) {
    avisos_.Error = [](const std::string& m) {
      common::ShowMessageBox(m, common::MessageKind::Error);
    };
  }
  if (!avisos_.Informacion) {
    avisos_.Informacion = [](const std::string& m) {
      common::ShowMessageBox(m, common::MessageKind::Information);
    };
  }
  if (!avisos_.ElegirArchivo) {
    avisos_.ElegirArchivo = [this] {
      return QFileDialog::getOpenFileName(this, QStringLiteral("Abrir Archivos"), QString(),
                                          QStringLiteral("Archivos Excel (*.XLS *.xls)"))
          .toStdString();
    };
  }
  TImportacion& imp = *importacion_;
  setObjectName(Q(imp.Formato().NombreVentana));
  setWindowTitle(Q(imp.Formato().Titulo));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // The controls must exist before the engine's callbacks are set, since those write to panels_.
  CrearControles();

  imp.Avisos.Avisar = [this](TImportacion::TAviso tipo, const std::string& m) {
    (tipo == TImportacion::TAviso::Error ? avisos_.Error : avisos_.Informacion)(m);
  };
  imp.Avisos.Paso = [this](const std::string& paso) { panels_[1]->setText(Q(paso)); };
  // Limits repainting by time. A count of 0 clears the panel and 1 is shown at once; later counts
  // are dropped until 40 ms have passed. With a row every 10 ms, row 1 is shown, rows 2 to 4
  // return early and row 5 is shown.
  imp.Avisos.Progreso = [this](int cuenta) {
    if (cuenta == 0) {
      panels_[2]->clear();
      return;
    }
    if (cuenta > 1 && reloj_.isValid() && reloj_.elapsed() < kIntervaloMensajesMs) return;
    panels_[2]->setText(QString::number(cuenta));
    // Clicks and close requests are delivered here, in the middle of the engine's loop. That is
    // why Ocupar must have run before a step that counts rows.
    QCoreApplication::processEvents();
    reloj_.start();
  };
  // The callbacks are already in place, so notices raised while opening reach the window. If this
  // throws, the destructor does not run, and FormClose is not called for an engine that never
  // opened.
  imp.Abrir();
  dsPlantilla.SetDataSet(&imp.kbmPlantilla);
  dsOrig.SetDataSet(&imp.Orig);
  dsErrores.SetDataSet(&imp.Errores);
  dbGrid_->SetDataSource(&dsPlantilla);
  wwDBGrid2_->SetDataSource(&dsOrig);
  wwDBGrid1_->SetDataSource(&dsErrores);
  // The error columns are added by hand, following the table's own fields, so that "Errado" can be
  // a check box that maps the texts "True" and "False".
  platform::GridColumns& columnas = wwDBGrid1_->Columns();
  for (int i = 0; i < imp.Errores.FieldCount(); ++i) {
    platform::GridColumn& c = columnas.Add(imp.Errores.Fields(i).FieldName());
    if (imp.Errores.Fields(i).FieldName() == "Errado") c.SetCheckBox("True", "False");
    c.SetReadOnly(true);
  }
  hoja_->SetReader(&imp.Libro);
  ExportTable1.SetDataSet(&imp.Errores);
  // A format that finds its columns by their headers keeps no template.
  dbGrid_->setVisible(imp.Formato().Ubicacion == TUbicacion::Plantilla);
}

TProcImpForm::~TProcImpForm() {
  // Covers a window destroyed without passing through done(). The exception is handled here
  // because one that escapes a destructor ends the program.
  if (!cerrada_) {
    try {
      FormClose();
    } catch (...) {
      platform::HandleException(std::current_exception());
    }
  }
  // The grids and the sheet model are child objects, deleted by the QWidget base after this
  // class's members are gone. They are detached now so that they do not outlive the tables and the
  // reader they point to.
  ExportTable1.SetDataSet(nullptr);
  dbGrid_->SetDataSource(nullptr);
  wwDBGrid2_->SetDataSource(nullptr);
  wwDBGrid1_->SetDataSource(nullptr);
  hoja_->SetReader(nullptr);
}

void TProcImpForm::CrearControles() {
  auto* principal = new QVBoxLayout(this);
  auto* archivo = new QHBoxLayout;
  boxLabel1_ = new common::TBoxLabel(QStringLiteral("BoxLabel1"), this);
  boxLabel1_->SetCaption(QStringLiteral("&Archivo: "));
  boxLabel1_->setFixedSize(70, 22);
  edtFileName_ = new QLineEdit(this);
  edtFileName_->setObjectName(QStringLiteral("EdtFileName"));
  speedButton1_ = new QToolButton(this);
  speedButton1_->setObjectName(QStringLiteral("SpeedButton1"));
  speedButton1_->setText(QStringLiteral("..."));
  speedButton1_->setAutoRaise(true);
  archivo->addWidget(boxLabel1_);
  archivo->addWidget(edtFileName_, 1);
  archivo->addWidget(speedButton1_);
  const auto boton = [this](const char* nombre, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(QString::fromUtf8(nombre));
    // In a QDialog an auto-default button is pressed by Enter, but here Enter moves the focus (see
    // eventFilter).
    b->setAutoDefault(false);
    return b;
  };
  leerBtn_ = boton("LeerBtn", "&Leer");
  ejecBtn_ = boton("EjecBtn", "&Procesar");
  printBtn_ = boton("PrintBtn", "&Errores");
  closeBtn_ = boton("CloseBtn", "&Cerrar");
  archivo->addWidget(leerBtn_);
  archivo->addWidget(ejecBtn_);
  archivo->addWidget(printBtn_);
  archivo->addWidget(closeBtn_);
  principal->addLayout(archivo);

  pageControl1_ = new QTabWidget(this);
  pageControl1_->setObjectName(QStringLiteral("PageControl1"));
  // The pages are created without a parent because addTab hands them to the tab widget, which then
  // owns them.
  tsHoja_ = new QWidget;
  tsHoja_->setObjectName(QStringLiteral("tsHoja"));
  tsDatos_ = new QWidget;
  tsDatos_->setObjectName(QStringLiteral("tsDatos"));
  tsErrores_ = new QWidget;
  tsErrores_->setObjectName(QStringLiteral("tsErrores"));
  pageControl1_->addTab(tsHoja_, QStringLiteral("&Hoja Original"));
  pageControl1_->addTab(tsDatos_, QStringLiteral("&Datos"));
  pageControl1_->addTab(tsErrores_, QStringLiteral("&Errores"));

  auto* divisor = new QSplitter(Qt::Horizontal, tsHoja_);
  dbGrid_ = new platform::DBGrid(divisor);
  dbGrid_->setObjectName(QStringLiteral("dbGrid"));
  dbGrid_->SetOptions(static_cast<int>(platform::GridOption::Editing) |
                      static_cast<int>(platform::GridOption::Titles) |
                      static_cast<int>(platform::GridOption::Indicator) |
                      static_cast<int>(platform::GridOption::CancelOnExit));
  grid_ = new QTableView(divisor);
  grid_->setObjectName(QStringLiteral("Grid"));
  hoja_ = new platform::SheetModel(grid_);
  hoja_->SetDecimalSeparator(common::DecimalSeparator());
  grid_->setModel(hoja_);
  // Spare width is shared one part to the template grid and three to the workbook.
  divisor->setStretchFactor(0, 1);
  divisor->setStretchFactor(1, 3);
  (new QVBoxLayout(tsHoja_))->addWidget(divisor);

  wwDBGrid2_ = new platform::DBGrid(tsDatos_);
  wwDBGrid2_->setObjectName(QStringLiteral("wwDBGrid2"));
  wwDBGrid2_->SetReadOnly(true);
  (new QVBoxLayout(tsDatos_))->addWidget(wwDBGrid2_);
  wwDBGrid1_ = new platform::DBGrid(tsErrores_);
  wwDBGrid1_->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1_->SetReadOnly(true);
  (new QVBoxLayout(tsErrores_))->addWidget(wwDBGrid1_);
  principal->addWidget(pageControl1_, 1);

  auto* barra = new QStatusBar(this);
  barra->setObjectName(QStringLiteral("StatusBar1"));
  barra->setSizeGripEnabled(false);
  // Only the last panel stretches, so it takes the width left over by the others.
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(barra);
    barra->addWidget(panels_[i], i == 4 ? 1 : 0);
  }
  panels_[0]->setText(QStringLiteral("ROZ"));
  panels_[1]->setMinimumWidth(140);
  panels_[2]->setMinimumWidth(80);
  principal->addWidget(barra);
  resize(820, 520);

  // Connected steps go through Ejecutar because an exception must not travel out of a slot into
  // Qt's event loop.
  connect(boxLabel1_, &common::TBoxLabel::Click, this,
          [this] { Ejecutar(&TProcImpForm::BoxLabel1Click); });
  connect(speedButton1_, &QToolButton::clicked, this,
          [this] { Ejecutar(&TProcImpForm::SpeedButton1Click); });
  connect(edtFileName_, &QLineEdit::textChanged, this,
          [this] { Ejecutar(&TProcImpForm::EdtFileNameChange); });
  connect(leerBtn_, &QPushButton::clicked, this, [this] { Ejecutar(&TProcImpForm::LeerBtnClick); });
  connect(ejecBtn_, &QPushButton::clicked, this, [this] { Ejecutar(&TProcImpForm::EjecBtnClick); });
  connect(printBtn_, &QPushButton::clicked, this,
          [this] { Ejecutar(&TProcImpForm::PrintBtnClick); });
  // Closing needs no Ejecutar: it goes through closeEvent and done(), which handle a failure
  // themselves.
  connect(closeBtn_, &QPushButton::clicked, this, &QDialog::close);
  edtFileName_->installEventFilter(this);
  speedButton1_->installEventFilter(this);
  for (QPushButton* b : {leerBtn_, ejecBtn_, printBtn_, closeBtn_}) b->installEventFilter(this);
  dbGrid_->installEventFilter(this);
}

void TProcImpForm::Ejecutar(void (TProcImpForm::*paso)()) {
  try {
    (this->*paso)();
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
}

bool TProcImpForm::eventFilter(QObject* watched, QEvent* event) {
  // Losing the focus counts as finishing the file name. It is ignored while busy, because
  // disabling the edit also takes its focus away, and after closing, when the engine must not open
  // another workbook.
  if (event->type() == QEvent::FocusOut && watched == edtFileName_ && !ocupada_ && !cerrada_) {
    Ejecutar(&TProcImpForm::EdtFileNameExit);
  } else if (event->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(event);
    if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
      // Enter moves on: to the next cell in the template grid, to the next control elsewhere.
      if (watched == dbGrid_) {
        const QModelIndex actual = dbGrid_->currentIndex();
        // In the last column the sibling is invalid and the cell stays where it is, but the key is
        // still consumed.
        const QModelIndex siguiente = actual.sibling(actual.row(), actual.column() + 1);
        if (siguiente.isValid()) dbGrid_->setCurrentIndex(siguiente);
        return true;
      }
      // Returning true afterwards keeps the key from the control itself: Enter on "&Leer" moves on
      // and does not press it.
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TProcImpForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown again after being hidden; the initial state is set only the first time.
  if (!activada_) {
    activada_ = true;
    FormActivate();
  }
}

void TProcImpForm::FormActivate() {
  wwDBGrid1_->hide();
  printBtn_->hide();
  // Signals are blocked so that clearing the name does not run EdtFileNameChange, which would
  // empty the rows read.
  edtFileName_->blockSignals(true);
  edtFileName_->clear();
  edtFileName_->blockSignals(false);
  leerBtn_->setEnabled(false);
  ejecBtn_->setEnabled(false);
}

void TProcImpForm::BoxLabel1Click() {
  edtFileName_->setFocus();
}

void TProcImpForm::SpeedButton1Click() {
  const std::string elegido = avisos_.ElegirArchivo();
  // The format decides two things: whether cancelling keeps the current name or clears it, and
  // whether a failed opening shows the reader's own error or the general "not found" message.
  const bool lectorInforma = importacion_->Formato().Examinar == TExaminar::ErrorDelLector;
  if (elegido.empty() && lectorInforma) return;
  // A changed text runs EdtFileNameChange at once, so the old rows are dropped before the new
  // workbook is opened.
  edtFileName_->setText(Q(elegido));
  if (elegido.empty()) return;
  edtFileName_->setFocus();
  archivo_ = edtFileName_->text().toStdString();
  if (common::EsBlancoOCero(archivo_)) return;
  if (lectorInforma) {
    AbrirLibro(archivo_);
    return;
  }
  try {
    AbrirLibro(archivo_);
  } catch (...) {
    throw std::runtime_error(kMsgArchivoNoHallado);
  }
}

void TProcImpForm::EdtFileNameChange() {
  // Formats that need an open workbook wait for AbrirLibro to enable reading; the others may read
  // as soon as a name is typed. The write is withdrawn and the rows are emptied because they
  // belong to the previous name.
  leerBtn_->setEnabled(!importacion_->Formato().LeerConLibroAbierto);
  ejecBtn_->setEnabled(false);
  importacion_->Orig.EmptyTable();
}

void TProcImpForm::EdtFileNameExit() {
  // Stored before the blank test, so that a later reading receives the empty name and not the
  // previous one.
  archivo_ = edtFileName_->text().toStdString();
  // Leaving the edit blank opens nothing; "&Leer" reports the missing name.
  if (archivo_.empty()) return;
  AbrirLibro(archivo_);
}

void TProcImpForm::AbrirLibro(const std::string& nombre) {
  importacion_->AbrirLibro(nombre);
  // The model shows the engine's workbook and has to be told that it changed. When opening throws,
  // neither this nor the enabling below runs.
  hoja_->Reload();
  leerBtn_->setEnabled(true);
}

void TProcImpForm::Ocupar(bool ocupada) {
  // Set before the controls are disabled: disabling the focused edit sends a FocusOut, and
  // eventFilter would otherwise open the workbook again.
  ocupada_ = ocupada;
  for (QWidget* w : std::initializer_list<QWidget*>{leerBtn_, closeBtn_, edtFileName_,
                                                    speedButton1_, dbGrid_, printBtn_})
    w->setEnabled(!ocupada);
  // The write button is only ever disabled here. Whether it comes back depends on the outcome of
  // the step, so the callers enable it after Ocupar(false).
  if (ocupada) ejecBtn_->setEnabled(false);
}

void TProcImpForm::LeerBtnClick() {
  TImportacion& imp = *importacion_;
  // Runs before the confirmation, so answering no still leaves the window with nothing to write.
  imp.PrepararLectura(archivo_);
  // The rows read before are gone: nothing is left to write until this reading offers it.
  ejecBtn_->setEnabled(false);
  if (!common::Confirmar(kMsgContinuar)) return;
  Ocupar(true);
  TResultadoLectura r;
  try {
    // A clock left running by an earlier reading must not hold back the first counts of this one.
    reloj_.invalidate();
    r = imp.Leer();
    hoja_->Reload();
  } catch (...) {
    // The sheet is refreshed after a failure too, and the controls are released before the
    // exception goes on; otherwise the window could not be closed.
    hoja_->Reload();
    Ocupar(false);
    throw;
  }
  if (r.MostrarErrores) {
    wwDBGrid1_->show();
    printBtn_->show();
  }
  pageControl1_->setCurrentWidget(tsHoja_);
  Ocupar(false);
  ejecBtn_->setVisible(true);
  // Has to follow Ocupar(false). The message comes last, when the buttons already show the final
  // state behind the box.
  ejecBtn_->setEnabled(r.Ofrecer);
  if (!r.Mensaje.empty()) avisos_.Mensaje(r.Mensaje);
}

void TProcImpForm::EjecBtnClick() {
  TImportacion& imp = *importacion_;
  panels_[1]->setText(QStringLiteral("Procesando..."));
  Ocupar(true);
  {
    // The inner block ends the wait cursor before the final message is shown.
    TCursorEspera espera;
    try {
      imp.Grabar();
    } catch (...) {
      panels_[1]->clear();
      Ocupar(false);
      // The rows are still in memory after a failed write, so it can be tried again without
      // another reading.
      ejecBtn_->setEnabled(true);
      throw;
    }
  }
  Ocupar(false);
  ejecBtn_->setEnabled(false);
  // Corrects what Ocupar(false) enabled: a format that reads from an open workbook has to open one
  // again first.
  leerBtn_->setEnabled(!imp.Formato().LeerConLibroAbierto);
  panels_[1]->setText(QStringLiteral("Proceso Terminado"));
  avisos_.Informacion(kMsgProcesoTerminado);
}

void TProcImpForm::PrintBtnClick() {
  ExportTable1.SetDataSet(&importacion_->Errores);
  ExportTable1.Execute();
}

void TProcImpForm::FormClose() {
  // Set before Cerrar, so that a failure there does not make the destructor close the engine a
  // second time.
  cerrada_ = true;
  importacion_->Cerrar();
}

void TProcImpForm::closeEvent(QCloseEvent* event) {
  if (ocupada_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TProcImpForm::done(int result) {
  // Escape reaches done() through reject() without a close event, so the busy test is needed here
  // as well as in closeEvent.
  if (ocupada_) return;
  // A failure while closing the engine is shown, and the dialog still ends.
  if (!cerrada_) Ejecutar(&TProcImpForm::FormClose);
  QDialog::done(result);
}

}  // namespace client
