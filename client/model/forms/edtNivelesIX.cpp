// The interconnection-levels editor: the scratch table, its grid and the write of the ticks.
#include "client/model/forms/edtNivelesIX.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "client/model/data/CXData.h"
#include "client/model/data/IXData.h"
#include "client/shell/DefDataX.h"
#include "client/shell/PanelEdicion.h"
#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "engine/components/QUENTOTable.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/net/NetError.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataSetWalk.h"

namespace client {

TedtNivelesIXForm* edtNivelesIXForm = nullptr;

namespace {

using platform::FieldType;
using platform::Value;

constexpr const char* kPrefijoIX = "IX";

}  // namespace

TedtNivelesIXForm::TedtNivelesIXForm(TDefDataX& def, TCXData& cx, TIXData& ix, std::string sesion,
                                     std::string carpeta, QWidget* parent)
    : QDialog(parent),
      def_(def),
      cx_(cx),
      ix_(ix),
      sesion_(std::move(sesion)),
      carpeta_(std::move(carpeta)),
      tabla_(std::make_unique<engine::TQUENTOTable>()) {
  setWindowTitle(QStringLiteral("Niveles de Interconexión"));
  DefinirConsulta(def_, qryE1, "qryE1",
                  "select sum(E1) as E1\n"
                  "from infoE1\n"
                  "left outer join centrales co on (co.idOperador=infoE1.idOperador and\n"
                  "co.idRed=infoE1.idRed and co.idCentral=idCentralOrigen)\n"
                  "left outer join centrales cd on (cd.idOperador=infoE1.idOperador and\n"
                  "cd.idRed=infoE1.idRed and cd.idCentral=idCentralDestino)\n"
                  "where (idCentralOrigen=:idCentral)  and\n"
                  "(idProyecto=:IdProyecto)");
  qryE1.ParamByName("idCentral").SetDataType(FieldType::String);
  qryE1.ParamByName("IdProyecto").SetDataType(FieldType::Integer);

  auto* layout = new QVBoxLayout(this);
  wwDBGrid1 = new platform::DBGrid(this);
  layout->addWidget(wwDBGrid1, 1);
  auto* panel = new TPanelEdicion(&TmpSource, this, "niveles-interconexion");
  dbNavBtns = panel->dbNavBtns;
  HelpBtn = panel->AyudaBtn;
  CloseBtn = panel->CerrarBtn;
  layout->addWidget(panel);
  // "&Cerrar" asks whether to apply the ticks; closing otherwise does not.
  disconnect(CloseBtn, nullptr, this, nullptr);
  connect(CloseBtn, &QPushButton::clicked, this, [this] {
    aplicar_ = true;
    close();
  });
  resize(720, 440);

  // Opening: the project's levels, the network's top exchange, the scratch table.
  niveles_ = &ix_.AbrirNivelesIX(def_.ProyectoActual);
  cx_.CalcularZonas(def_.OperadorActual, def_.RedActual);
  cx_.CargarJerarquiaLoc(def_.OperadorActual, def_.RedActual);
  ConstruirTabla();
  // Only the ticks change: the rows are the network's exchanges and the fixed columns their
  // data, so no row is added or deleted and the fixed columns are read-only.
  tabla_->BeforeInsert = [](platform::DataSet&) { platform::Abort(); };
  tabla_->BeforeDelete = [](platform::DataSet&) { platform::Abort(); };
  TmpSource.SetDataSet(tabla_.get());
  // The six fixed columns, then the IX exchanges' check boxes; widths in characters.
  constexpr int kFijas = 6;
  const int anchos[kFijas] = {6, 20, 10, 5, 9, 6};
  for (int i = 0; i < tabla_->FieldCount(); ++i) {
    const platform::Field& campo = tabla_->Fields(i);
    platform::GridColumn& columna = wwDBGrid1->Columns().Add(campo.FieldName());
    if (campo.DataType() == FieldType::Boolean) columna.SetCheckBox("True", "False");
    columna.SetWidth(i < kFijas ? anchos[i] : 8);
    columna.SetReadOnly(i < kFijas);
  }
  // With no row to delete, Ctrl+Delete has nothing to ask.
  wwDBGrid1->SetOptions(wwDBGrid1->Options() &
                        ~static_cast<int>(platform::GridOption::ConfirmDelete));
  wwDBGrid1->SetDataSource(&TmpSource);
  edtNivelesIXForm = this;
}

TedtNivelesIXForm::~TedtNivelesIXForm() {
  wwDBGrid1->SetDataSource(nullptr);
  dbNavBtns->SetDataSource(nullptr);
  TmpSource.SetDataSet(nullptr);
  try {
    BorrarTabla();
  } catch (...) {
    common::ShowException(std::current_exception());
  }
  ix_.CerrarNivelesIX();
  def_.Soltar(qryE1);
  if (edtNivelesIXForm == this) edtNivelesIXForm = nullptr;
}

void TedtNivelesIXForm::ConstruirTabla() {
  BorrarTabla();
  nombre_ = "cen" + common::CodigoHora();
  tabla_->SetSessionName(sesion_);
  tabla_->SetDatabaseName(carpeta_);
  tabla_->SetTableName(nombre_);
  // A table of that name left by an earlier run is not ours to reuse.
  if (tabla_->Exists()) tabla_->DeleteTable();
  auto& defs = tabla_->GetFieldDefs();
  defs.Clear();
  defs.Add("idLocalidad", FieldType::String, 5);
  defs.Add("Nombre", FieldType::String, 50);
  defs.Add("idCentral", FieldType::String, 10, true);
  defs.Add("Clase", FieldType::String, 3);
  defs.Add("Abonados", FieldType::Integer);
  defs.Add("E1", FieldType::Integer);
  struct Central {
    std::string Id, Localidad, Clase, Superior;
    Value Abonados;
  };
  std::vector<Central> lista;
  cx_.RecorrerCentrales([&lista](const platform::DataSet& centrales) {
    lista.push_back({centrales.FieldByName("IdCentral").AsString(),
                     centrales.FieldByName("IdLocalidad").AsString(),
                     centrales.FieldByName("ClaseCentral").AsString(),
                     centrales.FieldByName("idCentralSuperior").AsString(),
                     centrales.FieldValue("CantAbonadosEnServicio")});
  });
  for (const Central& c : lista)
    if (c.Clase == "IX") defs.Add(kPrefijoIX + c.Id, FieldType::Boolean);
  tabla_->IndexDefs().Clear();
  tabla_->IndexDefs().Add("Primaria", "idCentral", {.Primary = true, .Unique = true});
  tabla_->CreateTable();
  tabla_->Open();
  // The grid titles the codes by the names the rest of the program gives them (a refusal names
  // them so too); the other fixed fields are words already and the IX columns keep their codes.
  tabla_->FieldByName("idLocalidad").SetDisplayLabel("Localidad");
  tabla_->FieldByName("idCentral").SetDisplayLabel("Central");

  for (const Central& c : lista) {
    if (c.Clase == "IX" || c.Clase == "RSU" || c.Superior != cx_.CentralTroncal) continue;
    if (tabla_->Locate("idCentral", {Value(c.Id)})) continue;
    tabla_->Append();
    tabla_->FieldByName("idCentral").SetAsString(c.Id);
    tabla_->FieldByName("idLocalidad").SetAsString(c.Localidad);
    if (def_.qryLocalidades.Active())
      tabla_->FieldByName("Nombre").SetValue(
          def_.qryLocalidades.Lookup("idLocalidad", {Value(c.Localidad)}, "Nombre"));
    tabla_->FieldByName("Clase").SetAsString(c.Clase);
    for (int i = 0; i < tabla_->FieldCount(); ++i)
      if (tabla_->Fields(i).DataType() == FieldType::Boolean) tabla_->Fields(i).SetAsBoolean(false);
    tabla_->FieldByName("Abonados").SetValue(c.Abonados);
    if (qryE1.Active()) qryE1.Close();
    qryE1.ParamByName("idCentral").SetAsString(c.Id);
    qryE1.ParamByName("IdProyecto").SetAsInteger(def_.ProyectoActual);
    qryE1.Open();
    const double e1 = qryE1.IsEmpty() ? 0 : qryE1.FieldByName("E1").AsFloat();
    qryE1.Close();
    if (e1 > 0) tabla_->FieldByName("E1").SetAsInteger(static_cast<std::int32_t>(e1));
    tabla_->Post();
  }

  // The saved levels: a level of an exchange that is no longer an IX exchange of the network
  // has no column and is left out.
  platform::ClientQuery& niveles = *niveles_;
  for (niveles.First(); !niveles.Eof(); niveles.Next()) {
    platform::Field* columna =
        tabla_->FindField(kPrefijoIX + niveles.FieldByName("IdCentralIX").AsString());
    if (columna == nullptr ||
        !tabla_->Locate("idCentral", {Value(niveles.FieldByName("idCentral").AsString())}))
      continue;
    tabla_->Edit();
    columna->SetAsBoolean(true);
    tabla_->Post();
  }
  tabla_->First();
}

void TedtNivelesIXForm::BorrarTabla() {
  if (nombre_.empty()) return;
  if (tabla_->Active()) tabla_->Close();
  if (tabla_->Exists()) tabla_->DeleteTable();
  nombre_.clear();
}

void TedtNivelesIXForm::AplicarNiveles() {
  if (tabla_->State() != platform::DataSetState::Browse) tabla_->Post();
  platform::ClientQuery& niveles = *niveles_;
  // The project's rows are replaced: the rows read go (the DELETE that runs first removes them
  // on the server), the ticks come in as new rows, all in one transaction.
  niveles.EmptyTable();
  std::vector<Value> fila;
  platform::DataSetWalk walk(*tabla_);
  for (tabla_->First(); !tabla_->Eof(); tabla_->Next()) {
    for (int i = 0; i < tabla_->FieldCount(); ++i) {
      const platform::Field& campo = tabla_->Fields(i);
      if (campo.DataType() != FieldType::Boolean || !campo.AsBoolean()) continue;
      const std::string ix = campo.FieldName().substr(2);
      const std::vector<Value> llave = {Value(def_.ProyectoActual), Value(ix),
                                        tabla_->FieldValue("idCentral")};
      if (niveles.Locate("idProyecto;IdCentralIX;idCentral", llave)) continue;
      niveles.Append();
      niveles.FieldByName("idProyecto").SetAsInteger(def_.ProyectoActual);
      niveles.FieldByName("IdOperador").SetAsInteger(def_.OperadorActual);
      niveles.FieldByName("idRed").SetAsInteger(def_.RedActual);
      niveles.FieldByName("IdCentralIX").SetAsString(ix);
      niveles.FieldByName("idCentral").SetValue(tabla_->FieldValue("idCentral"));
      niveles.FieldByName("IdLocalidad").SetValue(tabla_->FieldValue("idLocalidad"));
      niveles.FieldByName("ClaseCentral").SetAsString("IX");
      niveles.Post();
    }
  }
  walk.Finish();
  ix_.EscribirNivelesIX(def_.ProyectoActual);
}

void TedtNivelesIXForm::closeEvent(QCloseEvent* event) {
  if (aplicar_) {
    aplicar_ = false;
    if (common::Confirmar("¿Desea aplicar la información actual de niveles de IX?")) {
      try {
        AplicarNiveles();
      } catch (...) {
        common::ShowException(std::current_exception());
        event->ignore();
        return;
      }
    }
  }
  // Whatever button closed it: the scratch table goes.
  TmpSource.SetDataSet(nullptr);
  try {
    BorrarTabla();
  } catch (...) {
    common::ShowException(std::current_exception());
  }
  QDialog::closeEvent(event);
}

}  // namespace client
