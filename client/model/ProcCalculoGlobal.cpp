// "Dimensionar y Costear Red": the window, the process rows and the run.
#include "client/model/ProcCalculoGlobal.h"

#include <chrono>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "client/model/CAPdata.h"
#include "client/model/CXData.h"
#include "client/model/ConsultasModelo.h"
#include "client/model/CursorEspera.h"
#include "client/model/GEdata.h"
#include "client/model/IXData.h"
#include "client/model/MINData.h"
#include "client/model/PEData.h"
#include "client/model/TRData.h"
#include "client/model/TXData.h"
#include "client/shell/DefDataX.h"
#include "common/Ayuda.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"

namespace client {

// Set by the constructor once the data is open, so it does not point to a form that failed to
// open; the destructor clears it if it still names that form.
TProcCalculoGlobalForm* ProcCalculoGlobalForm = nullptr;

namespace {

using platform::DataSetState;
using platform::Value;

constexpr const char* kProcesando = "Procesando...";

// Edit and Insert are the states with a pending row. Code here checks this before Post or Cancel,
// and Fin stamps nothing when it is false.
bool Editando(const platform::DataSet& ds) {
  return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// A time of day without its date, in milliseconds since local midnight: 01:00:00 gives 3600000.
platform::DateTime HoraDelDia() {
  return platform::DateTime{QTime::currentTime().msecsSinceStartOfDay()};
}

// The run holds the window thread, so without this the grid would not repaint between stamps. It
// also delivers clicks and keys, which is why EjecBtnClick disables the controls and done()
// refuses to close during a run.
void ProcesarMensajes() {
  QCoreApplication::processEvents();
}

}  // namespace

// A call while a form is shown does nothing. The unique_ptr frees the form when exec() returns or
// throws, and the destructor then clears the global so that the next call can make another.
void MostrarProcCalculoGlobal(TDefDataX& def, QWidget* parent) {
  if (ProcCalculoGlobalForm != nullptr) return;
  const auto forma = std::make_unique<TProcCalculoGlobalForm>(def, parent);
  forma->exec();
}

TProcCalculoGlobalForm::TProcCalculoGlobalForm(TDefDataX& def, QWidget* parent, Avisos avisos)
    : QDialog(parent), def_(def), avisos_(std::move(avisos)) {
  // Checked before any query is defined, so there is nothing to release when this throws.
  if (def_.ProyectoActual == 0) throw std::runtime_error(kMsgSinProyectoDefinido);
  proyecto_ = def_.ProyectoActual;
  DefinirConsultaModelo(
      def_, qryProyectos, "qryProyectos",
      "select p.idProyecto, p.Nombre, p.idOperador, op.Nombre as NombreOp, p.idRed, "
      "r.descripcion, p.idDummy from proyectos p left outer join operadores op on "
      "(op.idoperador=p.idOperador) left outer join redes r on "
      "(r.idOperador=p.idOperador and r.idRed=p.idRed) where p.idProyecto=:idProyecto",
      "proyectos", "idProyecto");
  DefinirConsulta(def_, qryRedes, "qryRedes",
                  "select r.idred, r.descripcion, r.idoperador from redes r where "
                  "r.idOperador=:idOperador and r.idRed=:idRed");
  DefinirConsulta(def_, qryRedesDet, "qryRedesDet",
                  "select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc from "
                  "RedesDet r left outer join localidades loc on (loc.idLocalidad=r.idlocalidad) "
                  "where idOperador=:idOperador and idRed=:idRed order by r.idLocalidad");
  dsProyectos.SetDataSet(&qryProyectos);
  dsProcesos.SetDataSet(&def_.Procesos);
  ArmarVentana();
  DefinirPasos();
  // C++ does not run the destructor of an object whose constructor threw, so the queries are
  // closed and released here. FormClose also takes the handlers off the shared Procesos, which
  // outlives this form.
  try {
    AbrirDatos();
  } catch (...) {
    FormClose();
    Soltar();
    throw;
  }
  ProcCalculoGlobalForm = this;
}

TProcCalculoGlobalForm::~TProcCalculoGlobalForm() {
  FormClose();
  // The grid and the edits are child widgets, deleted by the QWidget base after this class's
  // members are gone. They are unlinked first so that none is left holding dsProcesos or
  // dsProyectos.
  wwDBGrid1->SetDataSource(nullptr);
  for (platform::DBEdit* e : Cabecera) e->SetDataSource(nullptr);
  Soltar();
  if (ProcCalculoGlobalForm == this) ProcCalculoGlobalForm = nullptr;
}

void TProcCalculoGlobalForm::Soltar() {
  for (platform::ClientQuery* q : {&qryProyectos, &qryRedes, &qryRedesDet}) def_.Soltar(*q);
}

void TProcCalculoGlobalForm::AbrirDatos() {
  // When the shared project list is closed or lacks the project, OperadorActual and RedActual keep
  // the values they had, and Ejecutar later takes its ids from them.
  if (def_.qryProyectos.Active()) {
    def_.qryProyectos.SetIndexFieldNames("idProyecto");
    if (def_.qryProyectos.FindKey({Value(proyecto_)})) {
      def_.OperadorActual = def_.qryProyectos.FieldByName("IdOperador").AsInteger();
      def_.RedActual = def_.qryProyectos.FieldByName("idRed").AsInteger();
    }
  }

  qryProyectos.ParamByName("idProyecto").SetAsInteger(proyecto_);
  qryProyectos.Open();
  // The mark is written when it is not yet -1, so opening the window again on a marked project
  // sends no update. ApplyUpdates sends it at once, apart from the run's write-back.
  if (!qryProyectos.IsEmpty() && qryProyectos.FieldByName("idDummy").AsInteger() != -1) {
    qryProyectos.Edit();
    qryProyectos.FieldByName("idDummy").SetAsInteger(-1);
    qryProyectos.Post();
    qryProyectos.ApplyUpdates();
  }
  // Both queries take their operator and network from the project row, so qryProyectos must be
  // open by now.
  for (platform::ClientQuery* q : {&qryRedes, &qryRedesDet}) {
    q->ParamByName("idOperador").SetAsInteger(qryProyectos.FieldByName("idOperador").AsInteger());
    q->ParamByName("idRed").SetAsInteger(qryProyectos.FieldByName("idRed").AsInteger());
    q->Open();
  }

  CXData->CerrarCentrales();
  CXData->AbrirCentrales();

  platform::ClientQuery& procesos = def_.Procesos;
  // Procesos is shared and may still be open with another project's rows; it is closed before the
  // parameter changes.
  if (procesos.Active()) procesos.Close();
  procesos.ParamByName("idProyecto").SetAsInteger(proyecto_);
  procesos.Open();
  // A project without process rows gets them from the two statements, run in this order. Reabrir
  // below serves both paths and brings in the rows just inserted.
  if (procesos.IsEmpty()) {
    procesos.Close();
    EjecutarConProyecto(def_.qryBlanqProcesos, proyecto_);
    EjecutarConProyecto(def_.qryInsProcesos, proyecto_);
  }
  Reabrir(procesos);
  // BuscarProceso passes its key values in this field order: project 12 and process 3 are looked
  // up as {12, 3}. Changing the index here means changing that call too.
  procesos.SetIndexFieldNames("idProyecto;idProceso");
  // The rows are the project's processes: the grid edits them but adds or removes none.
  procesos.BeforeInsert = [](platform::DataSet&) { platform::Abort(); };
  procesos.BeforeDelete = [](platform::DataSet&) { platform::Abort(); };
}

void TProcCalculoGlobalForm::ArmarVentana() {
  setWindowTitle(QStringLiteral("Dimensionar y Costear Red"));
  auto* layout = new QVBoxLayout(this);

  auto* cabecera = new QGridLayout;
  const char* titulos[] = {"Proyecto:", "Operador:", "Red:"};
  const char* campos[] = {"idProyecto", "Nombre", "idOperador", "NombreOp", "idRed", "descripcion"};
  // Fields go in pairs, one pair to a row: an even i is a narrow id beside its label, an odd i the
  // text that takes the spare width. For i = 3, "NombreOp" lands in row 1, column 2.
  for (int i = 0; i < 6; ++i) {
    auto* edit = new platform::DBEdit(this);
    edit->SetDataSource(&dsProyectos);
    edit->SetDataField(campos[i]);
    edit->SetReadOnly(true);
    // Tab passes over the header, while a click still lets its text be selected and copied.
    edit->setFocusPolicy(Qt::ClickFocus);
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
  // Incluir and idLocalidad are the editable columns; OK is a read-only check box that the run
  // sets. The checked value "1" is the one Incluido tests for, so the two must agree.
  for (const auto& c : kColumnas) {
    platform::GridColumn& columna = columnas.Add(c.Campo);
    columna.SetTitleCaption(c.Titulo);
    columna.SetWidth(c.Ancho);
    columna.SetReadOnly(!c.Editable);
    if (c.Casilla) columna.SetCheckBox("1", "0");
  }
  wwDBGrid1->SetDataSource(&dsProcesos);
  wwDBGrid1->installEventFilter(this);
  // The column is recognised by its field name, not its position, so the columns can be reordered
  // without touching this.
  connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& actual, const QModelIndex&) {
            platform::GridColumn* c = wwDBGrid1->Model().ColumnAt(actual.column());
            if (c != nullptr && c->FieldName() == "Incluir") EntrarIncluir();
          });
  // Qt's delegate gives SubmitModelCache when Enter ends an edit, while Tab gives a hint of its
  // own. The move waits for the next turn of the event loop so that the editor has finished
  // closing, and with `this` as context it is dropped if the form goes first.
  connect(wwDBGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            if (hint == QAbstractItemDelegate::SubmitModelCache)
              QTimer::singleShot(0, this, [this] { SiguienteCelda(); });
          });
  layout->addWidget(wwDBGrid1, 1);

  auto* botones = new QHBoxLayout;
  EjecBtn = new QPushButton(QStringLiteral("&Procesar"), this);
  CloseBtn = new QPushButton(QStringLiteral("&Cerrar"), this);
  HelpBtn = new QPushButton(QStringLiteral("Ay&uda"), this);
  // Push buttons in a QDialog are auto-default, so Enter could press one and even start a run.
  // Here Enter moves through the grid instead.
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

  // The size follows the font: 122 digits wide and 29 text lines high.
  const int digito = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  resize(digito * 122, fontMetrics().height() * 29);
}

// ---------------------------------------------------------------- the steps of each process

void TProcCalculoGlobalForm::DefinirPasos() {
  // The lambdas capture `this` and read proyecto_, operador_ and red_ when they are called, not
  // now. That lets the constructor build the lists once while Ejecutar refreshes the ids at the
  // start of a run.
  pasosIniciales_ = {[this](const std::string&) { CXData->GenerarRelacCentrales(proyecto_); },
                     [this](const std::string&) { CXData->CalcularZonas(operador_, red_); },
                     [this](const std::string&) { CXData->CargarJerarquiaLoc(operador_, red_); },
                     [this](const std::string&) { CXData->TotalizarZonas(operador_, red_); }};

  pasos_[0] = {[this](const std::string& l) { PEData->PrepararRedes(proyecto_, l); }};

  pasos_[1] = {[this](const std::string& l) { PEData->PrepararInfoPE(proyecto_, l); },
               [this](const std::string& l) { PEData->CalcularPorcRedAerea(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearPrimariaDirecta(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearRedSecundaria(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearRedAerea(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearCajasStrips(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearAcometidas(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearInstalacionesExt(proyecto_, l); },
               [this](const std::string& l) { PEData->CostearInalambrica(proyecto_, l); }};

  // The network totals, rebuilt after the locality loop, then completed for every locality with
  // its outside-plant totals.
  pasosTotales_ = {[this](const std::string&) { def_.RegenerarInfoRED(proyecto_); }};
  totalesPorLocalidad_ = {[this](const std::string& l) { PEData->TotalizarInfoRED(proyecto_, l); }};

  pasos_[2] = {
      [this](const std::string&) { TRData->GenerarMatrizTrafico(proyecto_); },
      [this](const std::string&) { TRData->GenerarEnrutamiento(proyecto_); },
      [this](const std::string&) { TRData->CalcularTrafico(proyecto_, operador_, red_); },
      [this](const std::string&) { MINData->GenerarInfoMIN(proyecto_); },
      [this](const std::string&) { MINData->CalcularMinutos(proyecto_, operador_, red_); }};

  // Process 3: the remote units of this run are gathered in kbmRSU between the passes; the
  // exchanges' traffic and E1 totals are read once for both passes.
  proceso3_.Inicio = {[this](const std::string&) {
    if (!CXData->kbmRSU.Active()) CXData->kbmRSU.Open();
    CXData->kbmRSU.EmptyTable();
    CXData->RetenerTotales(proyecto_);
  }};
  proceso3_.PrimeraPasada = {
      [this](const std::string& l) { CXData->PrepararInfoCX(proyecto_, l); },
      [this](const std::string& l) { CXData->DimensionarCentrales(proyecto_, l); }};
  // Runs once, after the first pass has gone over the whole list of localities and before any of
  // them is costed, so it cannot be folded into either loop.
  proceso3_.EntrePasadas = {[this](const std::string&) { CXData->AcumularE1RSU(proyecto_); }};
  proceso3_.SegundaPasada = {
      [this](const std::string& l) { CXData->CostearCentrales(proyecto_, l); }};
  // Not reached when a step fails. The table then stays open, which is why Inicio opens it only if
  // needed and empties it in either case.
  proceso3_.Fin = {[](const std::string&) {
    if (CXData->kbmRSU.Active()) CXData->kbmRSU.Close();
  }};

  pasos_[4] = {[this](const std::string&) { TXData->CalcularAnillosLocales(proyecto_); }};

  pasos_[5] = {
      [this](const std::string&) { TXData->BorrarCostosTX(proyecto_); },
      [this](const std::string&) { TXData->CalcularTrayectos(proyecto_, operador_, red_); },
      [this](const std::string&) { TXData->CalcularCaminos(proyecto_, operador_, red_); },
      [this](const std::string&) { TXData->CalcularNodosTX(proyecto_); },
      [this](const std::string&) { TXData->CostearTX(proyecto_); },
      [this](const std::string&) { TXData->CalcularRedSincronismo(proyecto_); }};

  pasos_[6] = {[this](const std::string&) { GEdata->CalcularGestion(proyecto_, operador_, red_); }};

  // Process 7 runs always.
  pasos_[7] = {[this](const std::string&) { CAPdata->CalcularInversiones(proyecto_); },
               [this](const std::string&) { CAPdata->CalcularSoporte(proyecto_); },
               [this](const std::string&) { CAPdata->CostearSoporte(proyecto_); }};

  pasos_[8] = {[this](const std::string&) { CAPdata->CalcularCapexOpex(proyecto_); }};

  pasos_[9] = {
      [this](const std::string&) { IXData->CalcularCostosIX(proyecto_, operador_, red_); }};
}

// ---------------------------------------------------------------- the run

void TProcCalculoGlobalForm::EjecBtnClick() {
  // The run delivers window events after its stamps; with these controls enabled, a click could
  // start a second run inside the first or move the grid off the row being stamped.
  for (QWidget* w : std::initializer_list<QWidget*>{EjecBtn, CloseBtn, HelpBtn, wwDBGrid1})
    w->setEnabled(false);
  corriendo_ = true;
  bool fallido = false;
  std::string fallo;
  {
    // The inner block ends the wait cursor before any message box appears.
    TCursorEspera cursor;
    try {
      Ejecutar();
    } catch (const platform::EAbort&) {
      // EAbort is the silent exception: the run counts as failed and its rows are marked, but
      // fallo stays empty and no message is shown.
      fallido = true;
    } catch (const std::exception& e) {
      fallido = true;
      fallo = e.what();
    }
    // Must come before ApplyUpdates below, so that the OK 0 marks travel in the same write-back as
    // the finished processes' stamps.
    if (fallido) MarcarFallido();
  }
  if (!fallo.empty()) Avisar(avisos_.Error, true, fallo);
  // Done after a failed run too. A failure of the write-back itself is reported and also holds
  // back the finished message.
  try {
    TCursorEspera cursor;
    def_.Procesos.ApplyUpdates();
  } catch (const std::exception& e) {
    fallido = true;
    Avisar(avisos_.Error, true, e.what());
  }
  // Must be cleared before done() at the end, which returns at once while it is true and would
  // leave the window open.
  corriendo_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{EjecBtn, CloseBtn, HelpBtn, wwDBGrid1})
    w->setEnabled(true);
  if (!fallido) Avisar(avisos_.Informacion, false, kMsgProcesoTerminado);
  done(kMrIgnore);
}

void TProcCalculoGlobalForm::CloseBtnClick() {
  done(kMrOk);
}

void TProcCalculoGlobalForm::Ejecutar() {
  // No process changes the prices: each is asked of the server once in the run.
  const TDefDataX::TRecordarPrecios precios(def_);
  // The three records start anew, since corrio_ decides which Modificado flags are cleared and
  // inconcluso_ which rows a failure marks.
  Duraciones.fill(0.0);
  corrio_.fill(false);
  inconcluso_.fill(false);
  proyecto_ = def_.ProyectoActual;
  operador_ = def_.OperadorActual;
  red_ = def_.RedActual;

  Correr(pasosIniciales_, {}, kParteInicial);
  // Raised before the loop because each locality posts both rows as done. With localities A and B
  // and a failure in process 1 at B, row 0 already holds OK 1 from B; this flag makes
  // MarcarFallido set it back to 0 together with row 1.
  inconcluso_[0] = inconcluso_[1] = true;
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    Pasar(0, localidad, true);
    Pasar(1, localidad, true);
  }
  inconcluso_[0] = inconcluso_[1] = false;
  for (int p : {0, 1})
    if (corrio_[p]) LimpiarModificado(p);

  // The locality the list ends on: its last one, or none.
  const std::string ultima = qryRedesDet.FieldByName("idLocalidad").AsString();
  Correr(pasosTotales_, ultima, kParteTotales);
  // Each locality's totals row is completed, not only the last one's.
  if (!totalesPorLocalidad_.empty()) {
    for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next())
      Correr(totalesPorLocalidad_, qryRedesDet.FieldByName("idLocalidad").AsString(),
             kParteTotales);
  }

  Pasar(2, {}, false);
  if (corrio_[2]) LimpiarModificado(2);
  Proceso3();
  // Process 4 runs once; the locality serves only to stamp the row, as its step ignores the
  // argument.
  Pasar(4, ultima, true);
  if (corrio_[4]) LimpiarModificado(4);
  Pasar(5, {}, false);
  if (corrio_[5]) LimpiarModificado(5);
  Pasar(6, {}, false);
  if (corrio_[6]) LimpiarModificado(6);
  // Called directly and not through Pasar, so neither a missing row nor its Incluir can hold it
  // back; its time still goes to Duraciones[7].
  Correr(pasos_[7], {}, 7);
  Pasar(8, {}, false);
  Pasar(9, {}, false);
  if (corrio_[9]) LimpiarModificado(9);
}

// On success the row found becomes the current one, and Incluido, EnEdicion, Inicio and Fin all
// act on the current row. Call this first whenever another process may have been current.
bool TProcCalculoGlobalForm::BuscarProceso(int proceso) {
  return def_.Procesos.FindKey({Value(proyecto_), Value(proceso)});
}

// Null and any value other than 1 count as not included.
bool TProcCalculoGlobalForm::Incluido() const {
  const platform::Field& incluir = def_.Procesos.FieldByName("Incluir");
  return !incluir.IsNull() && incluir.AsInteger() == 1;
}

// Post ends the edit, so this is called before each new stamp; on a row already in edit it does
// nothing.
void TProcCalculoGlobalForm::EnEdicion() {
  if (!Editando(def_.Procesos)) def_.Procesos.Edit();
}

// The row must be in edit. Nothing is posted here: the stamp stays in the pending row until Fin,
// so a step that throws leaves the progress text and locality in place for MarcarFallido to post.
// A null locality leaves idLocalidad as it was.
void TProcCalculoGlobalForm::Inicio(const std::string* localidad) {
  platform::ClientQuery& procesos = def_.Procesos;
  procesos.FieldByName("Detalle").SetAsString(kProcesando);
  if (localidad != nullptr) procesos.FieldByName("idLocalidad").SetAsString(*localidad);
  procesos.FieldByName("Tiempo0").SetAsDateTime(HoraDelDia());
  ProcesarMensajes();
}

// Stamps and posts the pending row, whether or not its steps were included. Without a pending edit
// it returns and leaves the row untouched, so callers that need the stamp make sure of the edit
// first.
void TProcCalculoGlobalForm::Fin(bool conLocalidad) {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!Editando(procesos)) return;
  procesos.FieldByName("OK").SetAsInteger(1);
  procesos.FieldByName("Detalle").SetAsString("");
  if (conLocalidad) procesos.FieldByName("idLocalidad").SetAsString("");
  procesos.FieldByName("Tiempo1").SetAsDateTime(HoraDelDia());
  procesos.Post();
  ProcesarMensajes();
}

bool TProcCalculoGlobalForm::Correr(const std::vector<Paso>& pasos, const std::string& localidad,
                                    int parte) {
  const auto inicio = std::chrono::steady_clock::now();
  for (const Paso& paso : pasos) paso(localidad);
  // Added, not assigned, because a part may run once per locality: passes of 10, 20 and 30 ms
  // leave 60. A step that throws skips this line, so its list's time is not counted.
  Duraciones[static_cast<std::size_t>(parte)] +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  if (AlCorrerParte) AlCorrerParte(parte);
  // False for an empty list, which keeps corrio_ false and so leaves the process's Modificado flag
  // alone.
  return !pasos.empty();
}

// A project without a row for the process skips it quietly: no steps, no stamp, and corrio_ stays
// false. The steps run between Inicio and Fin, while the row is in edit.
void TProcCalculoGlobalForm::Pasar(int proceso, const std::string& localidad, bool conLocalidad) {
  if (!BuscarProceso(proceso)) return;
  EnEdicion();
  Inicio(conLocalidad ? &localidad : nullptr);
  // Incluir is tested first, so an excluded process runs nothing. corrio_ is only ever raised
  // here: one locality that ran is enough to clear Modificado at the end.
  if (Incluido() && Correr(pasos_[static_cast<std::size_t>(proceso)], localidad, proceso))
    corrio_[static_cast<std::size_t>(proceso)] = true;
  // Fin does nothing on a row that is not in edit, so for these processes the edit is taken up
  // again in case the steps ended it. Process 3 does the same in Proceso3.
  if (proceso >= 1 && proceso <= 3) EnEdicion();
  Fin(conLocalidad);
}

void TProcCalculoGlobalForm::Proceso3() {
  if (!BuscarProceso(3)) return;
  // The totals kept for the process go with it, however it ends.
  const struct Soltar {
    ~Soltar() {
      if (CXData != nullptr) CXData->SoltarTotales();
    }
  } soltar;
  inconcluso_[3] = true;
  // Inicio and Fin run whatever Incluir holds; the two passes and the step between them are the
  // gated part.
  Correr(proceso3_.Inicio, {}, 3);
  // The first pass does not call Fin, so the row is not posted here and stays in edit from one
  // locality to the next. The second pass posts it per locality, and as Inicio sets Tiempo0 anew
  // each time, the times left at the end are those of the last locality's second pass.
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    EnEdicion();
    Inicio(&localidad);
    if (Incluido() && Correr(proceso3_.PrimeraPasada, localidad, 3)) corrio_[3] = true;
    EnEdicion();
  }
  if (Incluido()) Correr(proceso3_.EntrePasadas, {}, 3);
  for (qryRedesDet.First(); !qryRedesDet.Eof(); qryRedesDet.Next()) {
    const std::string localidad = qryRedesDet.FieldByName("idLocalidad").AsString();
    EnEdicion();
    Inicio(&localidad);
    if (Incluido() && Correr(proceso3_.SegundaPasada, localidad, 3)) corrio_[3] = true;
    EnEdicion();
    Fin(true);
  }
  Correr(proceso3_.Fin, {}, 3);
  // Lowered only after the closing steps, so a failure in them also leaves the process with OK 0.
  inconcluso_[3] = false;
  if (corrio_[3]) LimpiarModificado(3);
}

// Looks the row up again because another may be current: after the loop over processes 0 and 1 the
// current row is that of 1 when 0 is cleared.
void TProcCalculoGlobalForm::LimpiarModificado(int proceso) {
  if (!BuscarProceso(proceso)) return;
  EnEdicion();
  def_.Procesos.FieldByName("Modificado").SetAsInteger(0);
  def_.Procesos.Post();
}

void TProcCalculoGlobalForm::MarcarFallido() {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!procesos.Active()) return;
  try {
    // The row in edit is settled first, before the searches below move to other rows.
    if (Editando(procesos)) {
      procesos.FieldByName("OK").SetAsInteger(0);
      procesos.Post();
    }
    // Rows already posted with OK 1 are put back to 0 when their passes had not all ended; a
    // flagged process without a row is passed over.
    for (std::size_t p = 0; p < inconcluso_.size(); ++p) {
      if (!inconcluso_[p] || !BuscarProceso(static_cast<int>(p))) continue;
      procesos.Edit();
      procesos.FieldByName("OK").SetAsInteger(0);
      procesos.Post();
    }
  } catch (const std::exception&) {
    // The row could not take the mark: drop its edit so that the stamps posted before the
    // failure can still be written back.
    if (Editando(procesos)) procesos.Cancel();
  }
}

// ---------------------------------------------------------------- the window's handlers

void TProcCalculoGlobalForm::done(int resultado) {
  // In QDialog, Esc and the title bar's close button also end in done(), so this one test keeps
  // the window open through a run.
  if (corriendo_) return;
  FormClose();
  QDialog::done(resultado);
}

// Normally runs twice, from done() and from the destructor, so each close first checks Active. The
// handlers are removed because Procesos is shared and would go on refusing inserts and deletes for
// its other users.
void TProcCalculoGlobalForm::FormClose() {
  for (platform::ClientQuery* q : {&qryProyectos, &qryRedes, &qryRedesDet}) {
    if (q->Active()) q->Close();
  }
  platform::ClientQuery& procesos = def_.Procesos;
  if (procesos.Active()) {
    if (Editando(procesos)) procesos.Cancel();
    procesos.Close();
  }
  procesos.BeforeInsert = nullptr;
  procesos.BeforeDelete = nullptr;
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
      // The key is consumed, so the dialog does not act on it as well.
      SiguienteCelda();
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

// Goes right, then to the start of the next row: with 6 columns, row 2 column 5 leads to row 3
// column 0. On the last cell of the last row it stays put.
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

void TProcCalculoGlobalForm::EntrarIncluir() {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!procesos.Active() || procesos.IsEmpty()) return;
  try {
    platform::Field& incluir = procesos.FieldByName("Incluir");
    // Read-only is set on the field, not on one row, so it may remain from a modified row visited
    // earlier and has to be lifted here.
    if (procesos.FieldByName("Modificado").AsInteger() != 1) {
      incluir.SetReadOnly(false);
      return;
    }
    // A modified process left out is put back in. Read-only is lifted before the value is written
    // and set again below; the change stays in the pending row, as nothing is posted here.
    if (incluir.AsInteger() == 0) {
      if (procesos.State() == DataSetState::Browse) procesos.Edit();
      incluir.SetReadOnly(false);
      incluir.SetAsInteger(1);
    }
    incluir.SetReadOnly(true);
  } catch (...) {
    // This runs inside a Qt signal, and exceptions must not travel through Qt's event code, so
    // they are handled here.
    platform::HandleException(std::current_exception());
  }
  wwDBGrid1->viewport()->update();
}

void TProcCalculoGlobalForm::Avisar(const std::function<void(const std::string&)>& aviso,
                                    bool error, const std::string& texto) {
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
