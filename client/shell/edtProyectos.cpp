// The projects editor: its member data, the current project and the checks of its boxes.
#include "client/shell/edtProyectos.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QStyle>
#include <QToolButton>

#include "client/shell/CajaLookup.h"
#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "client/shell/MainLEClient.h"
#include "client/shell/edtRedes.h"
#include "common/SecData.h"
#include "common/Util8.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/ui/DBEdit.h"

namespace client {

// Edits projects and keeps track of which one is current. Besides the usual definition, fields and
// conditions, it has two lookup boxes, operator and network, that read the shared datasets of
// TDefDataX and are checked when they are left. A choice of current project passes from
// SeleccBtnClick or Guardar to SeleccionarProyecto, which reads the list's row, and on to
// FijarProyecto, which updates the shared ids, the exchanges, the status bar and the stored
// setting. BorrarFila uses the same last step to leave no project current.
TedtProyectosForm* edtProyectosForm = nullptr;

namespace {

using platform::Value;

TDefinicionCatalogo DefinicionProyectos() {
  TDefinicionCatalogo d;
  d.Caption = "Proyectos";
  d.SeccionAyuda = "proyectos";
  d.Tabla = "Proyectos";
  d.Llaves = "idProyecto";
  // The outer joins keep projects whose operator or network is missing, with null names. Redes is
  // joined on operator and network together because a network number is unique within one
  // operator: network 3 of operator 1 and network 3 of operator 2 are different rows.
  d.Sentencia = {"SELECT p.idProyecto, p.Nombre,",
                 "p.idOperador, op.Nombre as NombreOp, p.idRed, r.Descripcion as DescripcionRed,",
                 "p.Observaciones, p.Fecha, p.idUsuario, p.Estado, p.idDummy",
                 "FROM Proyectos p",
                 "LEFT OUTER JOIN Operadores op on op.idOperador=p.idOperador",
                 "LEFT OUTER JOIN Redes r on r.idOperador=p.idOperador and r.idRed=p.idRed"};
  d.OrdenLlave = "ORDER BY p.idProyecto";
  d.OrdenTexto = "ORDER by p.Nombre";
  d.CampoTexto = "Nombre";
  d.Duplicado = "Select idProyecto From Proyectos where idProyecto = :idProyecto";
  d.AvisoDuplicado = "Existe este Código de Proyecto.";
  d.Guarda = {"select count(*) as cantidad", "from Bucles", "where idProyecto=:idProyecto"};
  d.MensajeGuarda = "El proyecto contiene datos, no puede ser borrado.";
  d.EscCancela = true;
  d.RegistroAlActivar = false;
  d.ColumnasLista = {{"IdProyecto", ""}, {"Nombre", ""},        {"Fecha", ""},  {"IdOperador", ""},
                     {"idRed", ""},      {"Observaciones", ""}, {"Estado", ""}, {"IdUsuario", ""}};
  d.TituloImpresion = "Proyectos";
  d.ColumnasImpresion = {{"IdProyecto", "Código "},  {"Nombre", "Nombre"},
                         {"IdOperador", "Operador"}, {"NombreOp", ""},
                         {"idRed", "Red"},           {"DescripcionRed", ""}};
  d.SegundaLineaImpresion = "Observaciones";
  return d;
}

// Null reads as 0, the value that this editor takes to mean no operator or no network.
std::int32_t Entero(const platform::Field& f) {
  return f.IsNull() ? 0 : f.AsInteger();
}

}  // namespace

TedtProyectosForm::TedtProyectosForm(TDefDataX& def, QWidget* parent)
    : TCatalogoForm(def, DefinicionProyectos(), parent) {
  auto& defs = mTable.GetFieldDefs();
  defs.Add("IdProyecto", platform::FieldType::Integer);
  defs.Add("Nombre", platform::FieldType::String, 50);
  defs.Add("Fecha", platform::FieldType::Date);
  defs.Add("IdOperador", platform::FieldType::Integer);
  defs.Add("idRed", platform::FieldType::Integer);
  defs.Add("Observaciones", platform::FieldType::Memo);
  defs.Add("Estado", platform::FieldType::Smallint);
  defs.Add("IdMoneda", platform::FieldType::Smallint);
  defs.Add("IdUsuario", platform::FieldType::String, 10);
  defs.Add("CalculadoEn", platform::FieldType::Date);
  defs.Add("PorcProgreso", platform::FieldType::Smallint);
  defs.Add("NombreOp", platform::FieldType::String, 100);
  defs.Add("DescripcionRed", platform::FieldType::String, 80);
  defs.Add("idDummy", platform::FieldType::Smallint);
  // Construir has to run in this constructor's body: the box pointers have nullptr initialisers
  // that run after the base constructor and would wipe boxes built there, and the base constructor
  // cannot reach the overrides of this class. The lines below dereference the boxes, so they must
  // come after it.
  Construir();
  SeleccBtn = BotonPrincipal(QStyle::SP_DialogApplyButton, "&Seleccionar",
                             "Seleccionar proyecto actual para procesamiento.");
  connect(SeleccBtn, &QToolButton::clicked, this, [this] { Run([this] { SeleccBtnClick(); }); });
  ValidarAlSalir(*edtIdOperador, [this] { ValidarOperador(*edtIdOperador); });
  ValidarAlSalir(*edtIdRed, [this] { ValidarRed(); });
  edtIdRed->AlEntrar = [this] { edtIdRedEnter(); };
  ActualizarControles();
  edtProyectosForm = this;
}

TedtProyectosForm::~TedtProyectosForm() {
  // These handlers capture this, while the boxes are child widgets that are deleted after this
  // destructor has run. Clearing them keeps a focus change during the teardown from calling into a
  // form that is already half destroyed.
  edtIdOperador->AlSalir = nullptr;
  edtIdRed->AlSalir = nullptr;
  edtIdRed->AlEntrar = nullptr;
  if (edtProyectosForm == this) edtProyectosForm = nullptr;
}

void TedtProyectosForm::Mostrar(TDefDataX& def) {
  MostrarModal(edtProyectosForm, [&def] { return new TedtProyectosForm(def); });
}

void TedtProyectosForm::ConstruirRegistro(QWidget* pagina, QGridLayout* grid) {
  edtIdProyecto = Caja(pagina, "IdProyecto");
  grid->addWidget(Etiqueta(pagina, "Proyecto No.", edtIdProyecto), 0, 0);
  grid->addWidget(edtIdProyecto, 0, 1);
  edtNombre = Caja(pagina, "Nombre");
  grid->addWidget(Etiqueta(pagina, "Nombre del proyecto:", edtNombre), 1, 0);
  grid->addWidget(edtNombre, 1, 1, 1, 2);
  edtIdOperador = new TCajaLookup(pagina);
  grid->addWidget(Etiqueta(pagina, "Operador No:", edtIdOperador), 2, 0);
  edtIdOperador->SetDataSource(&dsSource);
  edtIdOperador->SetDataField("IdOperador");
  edtIdOperador->SetLista(&Def().qryOperadores, "IdOperador", "IdOperador;Nombre");
  grid->addWidget(edtIdOperador, 2, 1);
  edtNombreOp = Caja(pagina, "NombreOp", true);
  grid->addWidget(edtNombreOp, 2, 2);
  edtIdRed = new TCajaLookup(pagina);
  grid->addWidget(Etiqueta(pagina, "Red No: ", edtIdRed), 3, 0);
  edtIdRed->SetDataSource(&dsSource);
  edtIdRed->SetDataField("idRed");
  // The box reads the shared qryRedes itself and not a copy, so the filter set by edtIdRedEnter
  // affects every user of that dataset until ValidarRed lifts it.
  edtIdRed->SetLista(&Def().qryRedes, "idRed", "idRed;Descripcion;idOperador");
  grid->addWidget(edtIdRed, 3, 1);
  edtDescripcionRed = Caja(pagina, "DescripcionRed", true);
  grid->addWidget(edtDescripcionRed, 3, 2);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);
  CajasLlave = {edtIdProyecto};
}

QWidget* TedtProyectosForm::CajaInicial() const {
  return edtIdProyecto;
}

void TedtProyectosForm::ControlesMiembro(bool lista) {
  // The button is created after Construir returns, so a call made during the construction finds it
  // null.
  if (SeleccBtn != nullptr) SeleccBtn->setEnabled(lista);
}

bool TedtProyectosForm::LlaveDada() const {
  return EnteroEjemplo("IdProyecto") != 0;
}

std::string TedtProyectosForm::CondicionLlave() const {
  return " p.idProyecto = " + std::to_string(EnteroEjemplo("IdProyecto"));
}

std::string TedtProyectosForm::CondicionTexto(const std::string& citado) const {
  return " p.Nombre LIKE " + citado;
}

void TedtProyectosForm::ValoresNuevos(platform::DataSet& fila) {
  fila.FieldByName("Estado").SetAsInteger(0);
  const QDate hoy = QDate::currentDate();
  fila.FieldByName("Fecha").SetValue(
      Value(platform::DateTime::FromDate(hoy.year(), hoy.month(), hoy.day())));
  // Without security data the user is recorded as 0. The number is stored as text because
  // IdUsuario is a string field: user 7 becomes "7".
  const std::int16_t usuario = common::SecData != nullptr ? common::SecData->IdUsuario : 0;
  fila.FieldByName("idUsuario").SetAsString(std::to_string(usuario));
  fila.FieldByName("idDummy").SetAsInteger(-1);
}

void TedtProyectosForm::Listar() {
  TCatalogoForm::Listar();
  // The operator and network boxes take their choices from these two shared lists, so listing the
  // projects also brings the choices up to date.
  Reabrir(Def().qryOperadores, "@Operadores");
  Reabrir(Def().qryRedes, "@Redes");
  edtIdProyecto->setFocus();
}

void TedtProyectosForm::Buscar() {
  TCatalogoForm::Buscar();
  edtIdProyecto->setFocus();
}

void TedtProyectosForm::Refrescar() {
  TCatalogoForm::Refrescar();
  edtIdProyecto->setFocus();
}

void TedtProyectosForm::Guardar() {
  // The text still being typed is taken into the row before the question is asked. Answering no
  // leaves the row unposted and nothing is written.
  TomarEdicion();
  if (!common::Confirmar("¿Datos correctos?")) return;
  if (!Query.Active()) return;
  if (Editando(Query)) Query.Post();
  Resolver(Query);
  // The shared list is reopened after the write so that it reads the project as saved.
  Reabrir(Def().qryProyectos, "@Proyectos");
  if (!Query.IsEmpty() && !Query.FieldByName("idProyecto").IsNull()) {
    const char* pregunta =
        Def().ProyectoActual != 0
            ? "¿Desea usar este proyecto como proyecto por defecto?"
            : "No hay un proyecto definido para cálculos ¿Usa este proyecto como proyecto por "
              "defecto?";
    // The choice must come before CerrarConsulta below: SeleccionarProyecto reads the ids from the
    // open query, and on a closed one it would set the current project to none.
    if (common::Confirmar(pregunta)) SeleccionarProyecto();
  }
  if (Query.RecordCount() == 1) CerrarConsulta();
}

void TedtProyectosForm::SeleccBtnClick() {
  if (!common::Confirmar("¿Seleccionar este proyecto como proyecto actual?")) return;
  SeleccionarProyecto();
}

void TedtProyectosForm::SeleccionarProyecto() {
  // With no row to take, the previous choice is not kept: the current project becomes none. A
  // project without operator or network is accepted, and the missing ids become 0.
  if (!Query.Active() || Query.IsEmpty() || Query.FieldByName("idProyecto").IsNull()) {
    FijarProyecto(0, 0, 0);
    return;
  }
  FijarProyecto(Query.FieldByName("idProyecto").AsInteger(),
                Entero(Query.FieldByName("idOperador")), Entero(Query.FieldByName("idRed")));
}

void TedtProyectosForm::FijarProyecto(std::int32_t proyecto, std::int32_t operador,
                                      std::int32_t red) {
  TDefDataX& def = Def();
  // The three ids are stored first because ReabrirCentrales and ActualizarBarraEstado receive no
  // arguments and have to find the current project elsewhere.
  def.ProyectoActual = proyecto;
  def.OperadorActual = operador;
  def.RedActual = red;
  if (def.ReabrirCentrales) def.ReabrirCentrales();
  if (MainForm != nullptr) MainForm->ActualizarBarraEstado();
  QSettings registro(QStringLiteral("Ondrel"), QStringLiteral("ZORVEL"));
  registro.setValue(QStringLiteral("Parametros/Proyecto"), QString::number(proyecto));
  // sync writes the setting now, so that status can report a failure here; otherwise QSettings
  // would write it later and the failure would pass unnoticed. The error is raised last, when the
  // ids, exchanges and status bar have already changed.
  registro.sync();
  if (registro.status() != QSettings::NoError) throw platform::EDatabaseError(kMsgRegistro);
}

void TedtProyectosForm::BorrarFila() {
  // The number is read before the delete, because afterwards the query stands on another row or on
  // none.
  const Value borrado = Query.FieldValue("idProyecto");
  TCatalogoForm::BorrarFila();
  // The current project is gone: no project is current any more.
  if (!borrado.IsNull() && borrado.ToInt64() == Def().ProyectoActual) FijarProyecto(0, 0, 0);
}

void TedtProyectosForm::edtIdRedEnter() {
  // While the row has no operator the list stays unfiltered and offers the networks of all
  // operators. With operator 4 the filter is "idOperador=4".
  if (!Query.Active() || Query.FieldByName("idOperador").IsNull()) return;
  platform::ClientQuery& redes = Def().qryRedes;
  if (!redes.Active()) return;
  redes.SetFilter("idOperador=" + std::to_string(Query.FieldByName("idOperador").AsInteger()));
  redes.SetFiltered(true);
  redes.Refresh();
}

void TedtProyectosForm::ValidarRed() {
  platform::ClientQuery& redes = Def().qryRedes;
  // The filter is lifted before any of the returns below, since the dataset is shared and would
  // otherwise stay restricted after the box is left. Locate further down also needs the full list.
  if (redes.Active()) {
    redes.SetFilter("");
    redes.SetFiltered(false);
    redes.Refresh();
  }
  if (!Query.Active() || !Editando(Query)) return;
  const std::int32_t operador = Entero(Query.FieldByName("idOperador"));
  const std::int32_t red = Entero(Query.FieldByName("idRed"));
  // An empty network is not looked up; the focus goes to the operator box.
  if (red == 0) {
    Enfocar(edtIdOperador);
    return;
  }
  if (redes.Active() && redes.Locate("idOperador;idRed", {Value(operador), Value(red)})) {
    // DescripcionRed comes from the join in the SELECT, which does not run again while the row is
    // edited, so the description is copied from the list to match the new number.
    Query.FieldByName("DescripcionRed").SetValue(redes.FieldValue("Descripcion"));
    return;
  }
  Enfocar(edtIdRed);
  // On yes the typed number stays in the row while the networks editor is open, and it is checked
  // again the next time the box is left. On no the number is cleared.
  if (common::Confirmar("Red no existente, ¿Crear?")) {
    TedtRedesForm::Mostrar(Def());
    return;
  }
  Query.FieldByName("idRed").Clear();
  Enfocar(edtIdOperador);
}

}  // namespace client
