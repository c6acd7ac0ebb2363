// The networks editor: its member data, the localities of each network and the writes of both
// in one transaction.
#include "client/shell/edtRedes.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/shell/CajaLookup.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSetWalk.h"

namespace client {

// Edits networks together with their localities, as a master query Query and a detail query
// QueryDet. The detail follows the row shown: a data change compares LlaveRed with cargada_, the
// key last loaded, and CargarLocalidades fetches the rows and fills kbmRedesDet, an in-memory copy
// of their keys used to refuse repeated localities. Changing a locality puts its network into
// edit, so both are saved or given up together. Guardar and BorrarFila post their changes in
// memory with escribiendo_ raised, which silences those reactions, and then
// EscribirRedYLocalidades sends both queries in one transaction.
TedtRedesForm* edtRedesForm = nullptr;

namespace {

using platform::Value;

TDefinicionCatalogo DefinicionRedes() {
  TDefinicionCatalogo d;
  d.Caption = "Redes";
  d.SeccionAyuda = "redes";
  d.Tabla = "redes";
  // A network is identified by operator and number together, so the duplicate test and the guard
  // both compare the two columns.
  d.Llaves = "idOperador;idRed";
  d.Sentencia = {
      "SELECT r.idOperador, r.idRed, r.Descripcion, r.Observaciones, op.Nombre as NombreOp",
      "FROM Redes r", "LEFT OUTER JOIN Operadores op on (op.idOperador=r.idOperador)"};
  d.OrdenLlave = "ORDER BY r.idRed";
  d.OrdenTexto = "ORDER by r.Descripcion";
  d.CampoTexto = "Descripcion";
  d.CondicionRequerida = false;
  d.Duplicado = "Select idRed From Redes where idRed = :idRed and idOperador = :idOperador";
  d.AvisoDuplicado = "Existe este Código de Red.";
  d.Guarda = {"select count(*) as Cant", "from Bucles",
              "where idOperador=:idOperador and idRed=:idRed"};
  d.MensajeGuarda = "Esta Red tiene datos en proyectos actuales. No puede ser eliminada.";
  d.EscCancela = true;
  d.RegistroAlActivar = false;
  d.ColumnasLista = {{"idOperador", ""}, {"NombreOp", ""}, {"idRed", ""}, {"Descripcion", ""}};
  d.TituloImpresion = "Catálogo de Redes";
  d.ColumnasImpresion = {{"idOperador", "Operador", true},
                         {"NombreOp", "Nombre"},
                         {"idRed", "Red", true},
                         {"Descripcion", "Descripción"}};
  return d;
}

// Holds a flag up for its scope.
class Escribiendo {
 public:
  explicit Escribiendo(bool& bandera) : bandera_(bandera) { bandera_ = true; }
  // Lowers the flag even when a post inside the scope throws. It sets false and does not restore
  // an earlier value, so two of these must not be nested on the same flag.
  ~Escribiendo() { bandera_ = false; }
  Escribiendo(const Escribiendo&) = delete;
  Escribiendo& operator=(const Escribiendo&) = delete;

 private:
  bool& bandera_;
};

std::int32_t Entero(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  return f.IsNull() ? 0 : f.AsInteger();
}

}  // namespace

TedtRedesForm::TedtRedesForm(TDefDataX& def, QWidget* parent)
    : TCatalogoForm(def, DefinicionRedes(), parent) {
  auto& defs = mTable.GetFieldDefs();
  defs.Add("idOperador", platform::FieldType::Smallint);
  defs.Add("idRed", platform::FieldType::Smallint);
  defs.Add("NombreOp", platform::FieldType::String, 100);
  defs.Add("Descripcion", platform::FieldType::String, 100);
  defs.Add("Observaciones", platform::FieldType::Memo);
  DefinirConsulta(def, QueryDet, "QueryDet",
                  "select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc\n"
                  "from  RedesDet r\n"
                  "left outer join localidades loc on (loc.idLocalidad=r.idlocalidad)\n"
                  "where idOperador=:idOperador and idRed=:idRed\n"
                  "order by r.idLocalidad",
                  "RedesDet", "idOperador;idRed;idLocalidad");
  QueryDet.ParamByName("idOperador").SetDataType(platform::FieldType::Integer);
  QueryDet.ParamByName("idRed").SetDataType(platform::FieldType::Integer);
  QueryDet.AddIndex("PK", "idOperador;idRed;idLocalidad", {.Primary = true, .Unique = true});
  QueryDet.SetAllOrNothing(true);
  // Both queries share one error handler, so a refusal is reported in the same way whether it
  // comes from the network or from a locality.
  QueryDet.OnResolveError = Query.OnResolveError;
  auto& claves = kbmRedesDet.GetFieldDefs();
  claves.Add("idOperador", platform::FieldType::Smallint);
  claves.Add("idRed", platform::FieldType::Smallint);
  claves.Add("idLocalidad", platform::FieldType::String, 5);
  claves.Add("NombreLoc", platform::FieldType::String, 50);
  kbmRedesDet.AddIndex("Llave", "idOperador;idRed;idLocalidad");
  kbmRedesDet.SetIndexName("Llave");
  dsQueryDet.SetDataSet(&QueryDet);
  Construir();
  // Must follow Construir, because it attaches a check to edtIdOperador, which ConstruirRegistro
  // creates.
  ConectarDetalle();
  edtRedesForm = this;
}

TedtRedesForm::~TedtRedesForm() {
  // The handlers cleared here capture this, and the grid's source is detached from QueryDet before
  // the query is released and destroyed.
  edtIdOperador->AlSalir = nullptr;
  dsQuery.OnDataChange = nullptr;
  dsQueryDet.SetDataSet(nullptr);
  Def().Soltar(QueryDet);
  if (edtRedesForm == this) edtRedesForm = nullptr;
}

void TedtRedesForm::Mostrar(TDefDataX& def) {
  MostrarModal(edtRedesForm, [&def] { return new TedtRedesForm(def); });
}

void TedtRedesForm::ConstruirRegistro(QWidget* pagina, QGridLayout* grid) {
  edtIdOperador = new TCajaLookup(pagina);
  grid->addWidget(Etiqueta(pagina, "Operador No.", edtIdOperador), 0, 0);
  edtIdOperador->SetDataSource(&dsSource);
  edtIdOperador->SetDataField("IdOperador");
  edtIdOperador->SetLista(&Def().qryOperadores, "IdOperador", "IdOperador;Nombre");
  grid->addWidget(edtIdOperador, 0, 1);
  edtNombreOp = Caja(pagina, "NombreOp", true);
  grid->addWidget(edtNombreOp, 0, 2);
  edtIdRed = Caja(pagina, "idRed");
  grid->addWidget(Etiqueta(pagina, "Red No: ", edtIdRed), 1, 0);
  grid->addWidget(edtIdRed, 1, 1);
  edtDescripcion = Caja(pagina, "Descripcion");
  grid->addWidget(Etiqueta(pagina, "Descripción: ", edtDescripcion), 2, 0);
  grid->addWidget(edtDescripcion, 2, 1, 1, 2);
  edtObservaciones = Caja(pagina, "Observaciones");
  grid->addWidget(Etiqueta(pagina, "Observaciones:", edtObservaciones), 3, 0);
  grid->addWidget(edtObservaciones, 3, 1, 1, 2);
  wwDBGrid1 = new platform::DBGrid(pagina);
  wwDBGrid1->SetDataSource(&dsQueryDet);
  wwDBGrid1->Columns().Add("idLocalidad").SetTitleCaption("Localidad");
  wwDBGrid1->Columns().Add("NombreLoc").SetTitleCaption("Nombre");
  wwDBGrid1->Columns()[0].SetWidth(10);
  // The name is read-only because it is filled in from the locality's code when that code changes.
  wwDBGrid1->Columns()[1].SetReadOnly(true);
  grid->addWidget(wwDBGrid1, 4, 0, 1, 3);
  LocalidadesBtn = new QToolButton(pagina);
  LocalidadesBtn->setText(QStringLiteral("Localidades"));
  LocalidadesBtn->setToolTip(QStringLiteral("Localidades"));
  grid->addWidget(LocalidadesBtn, 5, 0);
  connect(LocalidadesBtn, &QToolButton::clicked, this,
          [this] { Run([this] { ElegirLocalidad(); }); });
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);
  // The operator is part of the key too, but its box is not listed here; the LlavesAl methods
  // below switch it between read-only and editable.
  CajasLlave = {edtIdRed};
}

void TedtRedesForm::ConectarDetalle() {
  ValidarAlSalir(*edtIdOperador, [this] { ValidarOperador(*edtIdOperador); });
  // The localities follow the network shown: another row, or a key typed into a new one.
  dsQuery.OnDataChange = [this](platform::DataSource&, platform::Field*) {
    // Ignored during this form's own writes, and while something walks through Query, where each
    // step would otherwise send a query to the server.
    if (escribiendo_ || !Query.Active() || platform::DataSetWalk::Running(Query)) return;
    const auto llave = LlaveRed();
    // Most field changes leave the key alone: with {1, 3} loaded, typing a description still gives
    // {1, 3} and nothing is fetched.
    if (llave == cargada_) return;
    // Reloading now would throw away localities already entered for a network whose key is still
    // being typed. They are kept, and Guardar gives them the final key.
    if (Editando(Query) && (QueryDet.ChangeCount() > 0 || Editando(QueryDet))) return;
    try {
      CargarLocalidades(llave.first, llave.second);
    } catch (...) {
      platform::HandleException(std::current_exception());
    }
  };
  // A change to a locality puts its network into edit, which is what lets Cancelar recognise that
  // there are localities to give up.
  QueryDet.BeforeInsert = [this](platform::DataSet&) { EditarRed(); };
  QueryDet.OnNewRecord = [this](platform::DataSet& det) {
    // The network's key may still be empty at this point; Guardar corrects such rows once it is
    // known.
    det.FieldByName("idOperador").SetValue(Query.FieldValue("idOperador"));
    det.FieldByName("idRed").SetValue(Query.FieldValue("idRed"));
  };
  // Takes the row's key out of kbmRedesDet before an edit or a delete. Without this, a row edited
  // and posted with its code unchanged would be refused in BeforePost as a repeat of itself, and a
  // deleted locality could not be added again.
  const auto quitarLlave = [this](platform::DataSet& det) {
    EditarRed();
    if (kbmRedesDet.Locate("idOperador;idRed;idLocalidad",
                           det.FieldValuesOf("idOperador;idRed;idLocalidad")))
      kbmRedesDet.Delete();
  };
  QueryDet.BeforeEdit = quitarLlave;
  QueryDet.BeforeDelete = quitarLlave;
  // An edit given up gives its key back.
  QueryDet.AfterCancel = [this](platform::DataSet& det) {
    if (det.IsEmpty() || !kbmRedesDet.Active()) return;
    const std::vector<Value> llave = det.FieldValuesOf("idOperador;idRed;idLocalidad");
    // A cancelled insert took no key out, and the detail then stands on another row whose key is
    // still there; the search keeps that key from being added twice.
    if (!kbmRedesDet.Locate("idOperador;idRed;idLocalidad", llave))
      kbmRedesDet.AppendRecord({llave[0], llave[1], llave[2]});
  };
  QueryDet.BeforePost = [this](platform::DataSet& det) {
    const std::vector<Value> llave = det.FieldValuesOf("idOperador;idRed;idLocalidad");
    // A row being edited has already given up its old key, so a match here belongs to another row.
    // Abort ends the post before the row is stored.
    if (kbmRedesDet.Locate("idOperador;idRed;idLocalidad", llave)) {
      common::ShowMessage("Localidad ya registrada para esta red");
      platform::Abort();
    }
    kbmRedesDet.AppendRecord({llave[0], llave[1], llave[2], det.FieldValue("NombreLoc")});
  };
  // Handles a refusal by the post itself, such as one from the unique index PK, after the test in
  // BeforePost has passed.
  QueryDet.OnPostError = [](platform::DataSet&, const std::exception&, platform::DataAction& a) {
    common::ShowMessage("Localidad ya existente.");
    a = platform::DataAction::Fail;
  };
  // The locality's name follows its code.
  QueryDet.AfterOpen = [this](platform::DataSet& det) {
    det.FieldByName("idLocalidad").OnChange = [this](platform::Field& f) {
      if (!Editando(*f.GetDataSet())) return;
      platform::ClientQuery& localidades = Def().qryLocalidades;
      // Locate moves the shared list to the locality found, and its name is read from there. A
      // code that is not in the list leaves NombreLoc unchanged.
      if (localidades.Active() && localidades.Locate("idLocalidad", {f.GetValue()}))
        f.GetDataSet()->FieldByName("NombreLoc").SetValue(localidades.FieldValue("Nombre"));
    };
  };
  // The handler already set on Query is kept in cerrar and called last, so closing still does its
  // earlier work. The key -1, -1 matches no result of LlaveRed for an empty list, which is 0, 0,
  // so the next opening loads the localities again.
  Query.AfterClose = [this, cerrar = Query.AfterClose](platform::DataSet& q) {
    QueryDet.Close();
    cargada_ = {-1, -1};
    if (cerrar) cerrar(q);
  };
}

std::pair<std::int32_t, std::int32_t> TedtRedesForm::LlaveRed() const {
  // An empty list gives 0, 0, but a first row being inserted counts as a network, with its
  // unfilled parts as 0: operator 4 and no number yet gives 4, 0.
  if (!Query.Active() || (Query.IsEmpty() && !Editando(Query))) return {0, 0};
  return {Entero(Query, "idOperador"), Entero(Query, "idRed")};
}

void TedtRedesForm::CargarLocalidades(std::int32_t operador, std::int32_t red) {
  if (QueryDet.Active()) QueryDet.Close();
  QueryDet.ParamByName("idOperador").SetAsInteger(operador);
  QueryDet.ParamByName("idRed").SetAsInteger(red);
  QueryDet.Open();
  cargada_ = {operador, red};
  if (!kbmRedesDet.Active()) kbmRedesDet.Open();
  // The copy is emptied and refilled from the rows just read, so it holds the keys of this network
  // and none of the one shown before.
  kbmRedesDet.EmptyTable();
  platform::DataSetWalk walk(QueryDet);
  for (QueryDet.First(); !QueryDet.Eof(); QueryDet.Next())
    kbmRedesDet.AppendRecord({QueryDet.FieldValue("idOperador"), QueryDet.FieldValue("idRed"),
                              QueryDet.FieldValue("idLocalidad"),
                              QueryDet.FieldValue("NombreLoc")});
  walk.Finish();
}

void TedtRedesForm::EditarRed() {
  // Does nothing during the form's own writes; otherwise deleting or re-keying localities would
  // put the network back into edit.
  if (escribiendo_ || !Query.Active() || Editando(Query)) return;
  Query.Edit();
}

void TedtRedesForm::TrasConsulta() {
  const auto llave = LlaveRed();
  // Loads without comparing with cargada_, so a repeated query that lands on the same network
  // still fetches its localities afresh.
  CargarLocalidades(llave.first, llave.second);
}

bool TedtRedesForm::LlaveDada() const {
  // The network number alone decides whether a key was given, although CondicionLlave also uses
  // the operator: 2 and 3 give " r.idOperador = 2 AND r.idRed = 3".
  return EnteroEjemplo("idRed") != 0;
}

std::string TedtRedesForm::CondicionLlave() const {
  return " r.idOperador = " + std::to_string(EnteroEjemplo("idOperador")) +
         " AND r.idRed = " + std::to_string(EnteroEjemplo("idRed"));
}

std::string TedtRedesForm::CondicionTexto(const std::string& citado) const {
  return " r.idOperador = " + std::to_string(EnteroEjemplo("idOperador")) +
         " AND r.Descripcion LIKE " + citado;
}

QWidget* TedtRedesForm::CajaInicial() const {
  return edtIdOperador;
}

bool TedtRedesForm::TeclasActivas() const {
  // The grid takes its own keys (Enter, Escape, Insert ...) while it has the focus.
  const QWidget* foco = QApplication::focusWidget();
  // The grid is compared separately because isAncestorOf does not count a widget as its own
  // ancestor; the second test covers a cell editor inside the grid.
  return foco == nullptr || (foco != wwDBGrid1 && !wwDBGrid1->isAncestorOf(foco));
}

bool TedtRedesForm::CambiosPendientes() const {
  // The localities are counted as well, so a change to them is noticed even when the network's own
  // fields are untouched.
  return Query.ChangeCount() > 0 || QueryDet.ChangeCount() > 0;
}

void TedtRedesForm::LlavesAlEditar() {
  // The localities carry the operator and network numbers of their row, so neither may change
  // while an existing network is edited.
  edtIdOperador->SetReadOnly(true);
  edtIdRed->SetReadOnly(true);
}

void TedtRedesForm::LlavesAlAgregar() {
  edtIdOperador->SetReadOnly(false);
  edtIdRed->SetReadOnly(false);
}

void TedtRedesForm::LlavesAlCancelar() {
  edtIdOperador->SetReadOnly(false);
}

void TedtRedesForm::Listar() {
  TCatalogoForm::Listar();
  edtIdOperador->setFocus();
}

void TedtRedesForm::Refrescar() {
  TCatalogoForm::Refrescar();
  edtIdOperador->setFocus();
}

void TedtRedesForm::TomarEdicion() {
  // The text in the grid's cell is taken first, so that a save includes a code still being typed.
  if (QueryDet.Active() && Editando(QueryDet)) QueryDet.UpdateRecord();
  TCatalogoForm::TomarEdicion();
}

void TedtRedesForm::Guardar() {
  TomarEdicion();
  if (!common::Confirmar("¿Datos correctos?")) return;
  if (!Query.Active()) return;
  // The open locality is posted before the network, so a repeated one stops the save while the
  // network is still in edit.
  if (QueryDet.Active() && Editando(QueryDet)) QueryDet.Post();
  if (Editando(Query)) {
    // The duplicate-key test runs in the post, before anything is written.
    const bool nueva = Query.State() == platform::DataSetState::Insert;
    const Value operador = Query.FieldValue("idOperador");
    const Value red = Query.FieldValue("idRed");
    // Raised so that posting the network does not reload the localities and lose those not yet
    // written, and so that the edits below do not put the network back into edit.
    const Escribiendo escribiendo(escribiendo_);
    Query.Post();
    // Localities added before the network's key was typed take it now.
    if (nueva && QueryDet.Active()) {
      // A locality added under operator 4 before the number was typed holds 4 and null; once 3 is
      // typed, it is rewritten as 4, 3. The edit and the post run the handlers of QueryDet, which
      // move the key in kbmRedesDet as well.
      platform::DataSetWalk walk(QueryDet);
      for (QueryDet.First(); !QueryDet.Eof(); QueryDet.Next()) {
        if (QueryDet.FieldValue("idOperador") == operador && QueryDet.FieldValue("idRed") == red)
          continue;
        QueryDet.Edit();
        QueryDet.FieldByName("idOperador").SetValue(operador);
        QueryDet.FieldByName("idRed").SetValue(red);
        QueryDet.Post();
      }
      walk.Finish();
    }
  }
  // Runs even when no row was in edit, so changes left over from a write that failed earlier are
  // sent too.
  EscribirRedYLocalidades();
  if (Query.RecordCount() == 1) CerrarConsulta();
}

void TedtRedesForm::EscribirRedYLocalidades() {
  std::vector<platform::ClientQuery*> consultas;
  if (QueryDet.Active()) consultas.push_back(&QueryDet);
  consultas.push_back(&Query);
  // All or nothing: a refusal reaches the queries' handler, which raises the shared text.
  platform::ClientQuery::ApplyUpdates(consultas);
  // The localities as the server now holds them, for the network the list stands on.
  if (Query.Active()) {
    // Reached when the write has succeeded; if it throws, the changes stay in both queries for
    // another attempt. The reload goes straight to CargarLocalidades because the key is usually
    // the one already in cargada_.
    const auto llave = LlaveRed();
    CargarLocalidades(llave.first, llave.second);
  }
}

void TedtRedesForm::BorrarFila() {
  {
    // Keeps the deletes from putting the doomed network into edit or loading the localities of
    // another row halfway. The flag is lowered at the end of this block, before the write.
    const Escribiendo escribiendo(escribiendo_);
    if (QueryDet.Active()) {
      QueryDet.First();
      while (!QueryDet.IsEmpty()) QueryDet.Delete();
    }
    // Localities and network are deleted in memory first, so the call below sends them to the
    // server as one change.
    Query.Delete();
  }
  EscribirRedYLocalidades();
}

void TedtRedesForm::Cancelar() {
  // Noted beforehand because the base's Cancelar may end the edit. The test after it looks again,
  // so the localities are reloaded when the edit has really ended and kept when it goes on.
  const bool editando = Query.Active() && Editando(Query);
  if (editando && QueryDet.Active() && Editando(QueryDet)) QueryDet.Cancel();
  TCatalogoForm::Cancelar();
  // A network edit given up drops the localities not yet written.
  if (editando && Query.Active() && !Editando(Query)) {
    const auto llave = LlaveRed();
    // Localities posted to QueryDet but not yet written disappear here: two added and then given
    // up are gone after the reload. The key has not changed, so the data-change handler would not
    // do this.
    CargarLocalidades(llave.first, llave.second);
  }
}

bool TedtRedesForm::AlCerrar() {
  QueryDet.Close();
  return true;
}

void TedtRedesForm::RefrescarCompartidos() {
  Reabrir(Def().qryRedes, "@Redes");
}

void TedtRedesForm::ElegirLocalidad() {
  platform::ClientQuery& localidades = Def().qryLocalidades;
  // The picker shows the shared list of localities and adds to the open detail, so it needs both
  // datasets open.
  if (!QueryDet.Active() || !localidades.Active()) return;
  QDialog dialogo(this);
  dialogo.setWindowTitle(QStringLiteral("Localidades"));
  auto* layout = new QVBoxLayout(&dialogo);
  // The grid browses the shared dataset itself, so the row the user stops on is that dataset's
  // current row and can be read after the dialog closes.
  platform::DataSource fuente(&localidades);
  auto* lista = new platform::DBGrid(&dialogo);
  lista->SetDataSource(&fuente);
  lista->SetReadOnly(true);
  lista->SetOptions(lista->Options() | static_cast<int>(platform::GridOption::RowSelect));
  layout->addWidget(lista);
  auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
  connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
  connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
  connect(lista, &QAbstractItemView::doubleClicked, &dialogo, &QDialog::accept);
  layout->addWidget(botones);
  dialogo.resize(420, 360);
  if (dialogo.exec() != QDialog::Accepted || localidades.IsEmpty()) return;
  // Taken before the detail is touched, because setting the code below makes the change handler
  // search this same list.
  const Value elegida = localidades.FieldValue("idLocalidad");
  // A locality already being edited gets the chosen code in place of its own; otherwise a new row
  // is added, which also puts the network into edit. The row is left unposted, so the test for
  // repeats comes when it is posted.
  if (!Editando(QueryDet)) QueryDet.Append();
  QueryDet.FieldByName("idLocalidad").SetValue(elegida);
}

}  // namespace client
