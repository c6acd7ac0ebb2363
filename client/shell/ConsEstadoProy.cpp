// The project state view: its row, its inspector and its counts.
#include "client/shell/ConsEstadoProy.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "common/ShowMessage.h"
#include "platform/ui/DataInspector.h"

namespace client {

// Shows how far the current project's input tables are filled, by asking the server for one count
// after another and putting each into a single in-memory row that an inspector displays. Two
// constant tables drive it: their entries define the row's fields and the inspector's lines, and
// the second also supplies the statements. Ejecutar rebuilds the row from the ids held by the
// shared data module and posts it; ContarRegistros then finds that row again and fills in the
// counts, so it needs Ejecutar's row first.
TConsEstadoProyectoForm* ConsEstadoProyectoForm = nullptr;

namespace {

using platform::FieldType;
using platform::Value;

// Each entry serves twice in the constructor, as a field definition of kbmDatos and as an
// inspector line. Tamano is the length of a text field and 0 for an integer.
struct Identificacion {
  const char* Campo;
  FieldType Tipo;
  int Tamano;
  const char* Caption;
};

// Ejecutar assigns these fields one by one by name, so an entry added here stays empty until it
// gets its assignment there.
const Identificacion kIdentificacion[] = {
    {"idProyecto", FieldType::Integer, 0, "Proyecto No."},
    {"Nombre", FieldType::String, 50, "Nombre del Proyecto"},
    {"idOperador", FieldType::Integer, 0, "Operador No."},
    {"NombreOp", FieldType::String, 80, "Nombre del Operador"},
    {"idRed", FieldType::Integer, 0, "Red No."},
    {"DescripcionRed", FieldType::String, 80, "Descripción de la red"},
};

// A count: its field, caption and statement (":P", ":O" and ":R" stand for the project, operator
// and network ids, written as decimal text).
struct Cuenta {
  const char* Campo;
  const char* Caption;
  const char* Sentencia;
};

// The order is both that of the inspector's lines and that of the requests. Each statement must
// name its result Kont, the column ContarRegistros reads. The counts that filter on :O alone cover
// the whole operator, so projects of the same operator show the same figures.
const Cuenta kCuentas[] = {
    {"CantRegistrosCXH1", "Registros sobre Centrales (CXH1)",
     "Select count(*) as Kont from Centrales where idOperador= :O and idRed = :R"},
    {"CantRegistrosPELE1", "Registros sobre Primaria (PELE1)",
     "Select count(*) as Kont from Bucles where TipoRed='P' and idProyecto= :P"},
    {"CantRegistrosPELE2", "Registros sobre Directa (PELE2)",
     "Select count(*) as Kont from Bucles where TipoRed='D' and idProyecto= :P"},
    {"CantRegistrosPELE3", "Registros sobre Secundaria (PELE3)",
     "Select count(*) as Kont from Bucles where TipoRed='S' and idProyecto= :P"},
    {"CantRegistrosPELE4", "Registros sobre Tipificación de Red Directa (PE-LE4)",
     "Select count(*) as Kont from TipifRedDir where idProyecto= :P"},
    {"CantRegistrosPELE5", "Registros sobre Tipificación de Red Secundaria (PE-LE5)",
     "Select count(*) as Kont from TipifRedSec where idProyecto= :P"},
    {"CantRegistrosPELE6", "Registros sobre Tipificación de Red Mural (PE-LE6)",
     "Select count(*) as Kont from TipifMural where idProyecto= :P"},
    {"CantRegistrosTRH3", "Registros sobre Tráfico (TRH3)",
     "Select count(*) as Kont from TRH3 where idProyecto= :P"},
    {"CantRegistrosTRH4", "Registros sobre Tráfico (TRH4)",
     "Select count(*) as Kont from TRH4 where idProyecto= :P"},
    {"CantRegistrosTXH3", "Registros sobre Repetidoras (TXH3)",
     "Select count(*) as Kont from Repetidoras where idProyecto= :P"},
    {"CantRegistrosTXH4", "Registros sobre Enlaces (TXH4)",
     "Select count(*) as Kont from Enlaces where idProyecto= :P"},
    {"CantRegistrosGestionAplic", "Registros sobre Gestion Aplic",
     "Select count(*) as Kont from GestionAplic where idOperador = :O"},
    {"CantRegistrosGestionConsumos", "Registros sobre Gestión Consumos",
     "Select count(*) as Kont from GestionConsumos where idOperador = :O"},
    {"CantRegistrosGestionFallas", "Registros sobre Gestión Fallas",
     "Select count(*) as Kont from GestionFallas where idOperador = :O"},
    {"CantRegistrosGestionLE", "Registros sobre Gestion LE",
     "Select count(*) as Kont from cxh2 where idOperador = :O"},
    {"CantRegistrosGestionCCS7", "Registros sobre Gestion CCS7",
     "Select count(*) as Kont from GestionRedCCS7 where idOperador = :O"},
    {"CantRegistrosGestionSIG", "Registros sobre Gestion SIG",
     "Select count(*) as Kont from GestionSIG where idOperador = :O"},
};

// The statement with the ids written in.
std::string Sentencia(const char* patron, const TDefDataX& def) {
  // With operator 3 and network 2, "idOperador= :O and idRed = :R" becomes "idOperador= 3 and
  // idRed = 2".
  std::string s = patron;
  const std::pair<const char*, std::int32_t> ids[] = {
      {":P", def.ProyectoActual}, {":O", def.OperadorActual}, {":R", def.RedActual}};
  // Searching again from the start ends because the decimal text put in holds no colon. The match
  // is on two characters only, so a longer name such as ":Red" would turn into "2ed" for network
  // 2.
  for (const auto& [marca, id] : ids)
    for (std::size_t at = s.find(marca); at != std::string::npos; at = s.find(marca))
      s.replace(at, 2, std::to_string(id));
  return s;
}

}  // namespace

TConsEstadoProyectoForm::TConsEstadoProyectoForm(TDefDataX& def, QWidget* parent)
    : QDialog(parent), def_(def) {
  setWindowTitle(QStringLiteral("Estado del Proyecto"));
  // Paired with Soltar in the destructor.
  DefinirConsulta(def_, query1, "query1", "");
  auto& defs = kbmDatos.GetFieldDefs();
  for (const Identificacion& i : kIdentificacion) defs.Add(i.Campo, i.Tipo, i.Tamano);
  for (const Cuenta& c : kCuentas) defs.Add(c.Campo, FieldType::Integer);
  kbmDatos.AddIndex("Proyecto", "idProyecto");
  kbmDatos.SetIndexName("Proyecto");
  dsDatos.SetDataSet(&kbmDatos);

  auto* layout = new QVBoxLayout(this);
  diDatos = new platform::DataInspector(this);
  const auto fila = [this](const char* campo, const char* caption) {
    platform::InspectorItem item;
    item.Caption = caption;
    item.DataField = campo;
    item.ReadOnly = true;
    diDatos->AddItem(item);
  };
  for (const Identificacion& i : kIdentificacion) fila(i.Campo, i.Caption);
  for (const Cuenta& c : kCuentas) fila(c.Campo, c.Caption);
  diDatos->SetDataSource(&dsDatos);
  layout->addWidget(diDatos, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  EjecutarBtn = new QPushButton(QStringLiteral("&Ejecutar"), this);
  SalirBtn = new QPushButton(QStringLiteral("&Salir"), this);
  // Without this, Enter in the dialog could press a button and start a whole run of counts.
  EjecutarBtn->setAutoDefault(false);
  SalirBtn->setAutoDefault(false);
  botones->addWidget(EjecutarBtn);
  botones->addWidget(SalirBtn);
  layout->addLayout(botones);
  // A refused request raises out of Ejecutar; it is caught here because an exception must not pass
  // through Qt's signal delivery.
  connect(EjecutarBtn, &QPushButton::clicked, this, [this] {
    try {
      Ejecutar();
    } catch (...) {
      common::ShowException(std::current_exception());
    }
  });
  connect(SalirBtn, &QPushButton::clicked, this, &QDialog::close);
  resize(660, 620);
  ConsEstadoProyectoForm = this;
}

TConsEstadoProyectoForm::~TConsEstadoProyectoForm() {
  // The inspector is a child widget, deleted by the QWidget base only after the members dsDatos
  // and kbmDatos are gone. Unhooking it here keeps it from reaching a destroyed source.
  diDatos->SetDataSource(nullptr);
  dsDatos.SetDataSet(nullptr);
  def_.Soltar(query1);
  // A later instance may have taken the pointer over, and then it must stay.
  if (ConsEstadoProyectoForm == this) ConsEstadoProyectoForm = nullptr;
}

void TConsEstadoProyectoForm::Mostrar(TDefDataX& def) {
  MostrarModal(ConsEstadoProyectoForm, [&def] { return new TConsEstadoProyectoForm(def); });
}

void TConsEstadoProyectoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  diDatos->setMinimumWidth(630);
  diDatos->SetCaptionIndent(12);
  // Captions get at least 300 pixels and the values about 360. A hint of 340 widens the form from
  // 660 to 700; a hint of 280 leaves it at 660. The form is never made narrower here.
  diDatos->SetCaptionWidth(std::max(300, diDatos->CaptionWidthHint()));
  resize(std::max(width(), diDatos->CaptionWidth() + 360), height());
}

void TConsEstadoProyectoForm::Ejecutar() {
  if (!kbmDatos.Active()) kbmDatos.Open();
  // A count that failed in the previous run left the row in edit state; that edit is dropped
  // before the table is emptied.
  if (kbmDatos.State() != platform::DataSetState::Browse) kbmDatos.Cancel();
  kbmDatos.EmptyTable();
  // The names of the current ids, whatever row the shared lists stand on.
  const auto nombre = [](platform::ClientQuery& lista, const std::string& llaves,
                         const std::vector<Value>& valores, const char* campo) {
    // A shared list that is not open gives an empty value, so the name stays blank while the id is
    // still shown.
    return lista.Active() ? lista.Lookup(llaves, valores, campo) : Value();
  };
  kbmDatos.Append();
  kbmDatos.FieldByName("idProyecto").SetAsInteger(def_.ProyectoActual);
  kbmDatos.FieldByName("Nombre").SetValue(
      nombre(def_.qryProyectos, "idProyecto", {Value(def_.ProyectoActual)}, "Nombre"));
  kbmDatos.FieldByName("idOperador").SetAsInteger(def_.OperadorActual);
  kbmDatos.FieldByName("NombreOp")
      .SetValue(nombre(def_.qryOperadores, "idOperador", {Value(def_.OperadorActual)}, "Nombre"));
  kbmDatos.FieldByName("idRed").SetAsInteger(def_.RedActual);
  // A network number is looked up together with its operator, so both ids form the key.
  kbmDatos.FieldByName("DescripcionRed")
      .SetValue(nombre(def_.qryRedes, "idOperador;idRed",
                       {Value(def_.OperadorActual), Value(def_.RedActual)}, "Descripcion"));
  // The row is posted before counting because ContarRegistros locates it by project and opens its
  // own edit.
  kbmDatos.Post();
  ContarRegistros();
}

void TConsEstadoProyectoForm::ContarRegistros() {
  // No row for the current project, as when the project changed after the last Ejecutar, means
  // nothing is counted.
  if (!kbmDatos.Locate("idProyecto", {Value(def_.ProyectoActual)})) return;
  // One edit spans all the counts. If a request raises, the post below is not reached and the row
  // stays in edit with the counts made so far.
  kbmDatos.Edit();
  for (const Cuenta& c : kCuentas) {
    // The previous turn of the loop, or a run that broke off, can leave the query open; it is
    // closed before it takes another statement.
    if (query1.Active()) query1.Close();
    query1.SetSQL(Sentencia(c.Sentencia, def_));
    query1.Open();
    // An empty result, a missing Kont column and a null all count as 0.
    const platform::Field* kont = query1.IsEmpty() ? nullptr : query1.FindField("Kont");
    kbmDatos.FieldByName(c.Campo).SetAsInteger(
        kont == nullptr || kont->IsNull() ? 0 : kont->AsInteger());
  }
  query1.Close();
  kbmDatos.Post();
}

}  // namespace client
