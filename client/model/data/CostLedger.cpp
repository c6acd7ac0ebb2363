// The cost ledger's datasets: select lists, defaults of new rows, and the write-back that clears
// the slices in the same transaction.
#include "client/model/data/CostLedger.h"

#include <memory>

#include "client/shell/DefDataX.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// Replaces slices of the InfoELEM table with freshly priced rows. The dataset's select list and
// filter depend on the scope (one locality or the whole project) and on whether node columns are
// wanted. Abrir sets the filter and remembers project and component, Agregar appends rows, and
// Escribir builds one delete per subcomponent from the remembered values, sends deletes and rows
// together and closes the dataset. The calls must come in that order. LocalidadActual must stay
// the same from Abrir to Escribir, because the filter, the defaults of new rows and the deletes
// each read it.
std::string Seleccion(TLedgerELEM::Alcance alcance, bool conNodos) {
  std::string sql =
      "select i.idProyecto, i.idOperador, i.idRed, i.idLocalidad, i.idComponente, "
      "i.idSubcomponente, i.idOrigen, i.idReferencia, ";
  if (conNodos) sql += "i.idNodoInicial, i.idNodoFinal, ";
  sql +=
      "i.idItem, i.Capacidad, i.Cantidad, i.CostoUnit, i.FactorUtilizacion, i.CostoTotal from "
      "InfoELEM i where i.idProyecto=:idProyecto ";
  if (alcance == TLedgerELEM::Alcance::Localidad) sql += "and i.idLocalidad=:idLocalidadActual ";
  sql += "and i.idComponente=:idComponente";
  return sql;
}

// A column absent from the select list is skipped without an error. This lets Agregar pass node
// ids to a ledger made without node columns, where they are dropped.
void Texto(platform::DataSet& ds, const char* campo, const std::string& valor) {
  if (platform::Field* f = ds.FindField(campo)) f->SetAsString(valor);
}

}  // namespace

TLedgerELEM::TLedgerELEM(TDefDataX& def, const char* nombre, Alcance alcance, bool conNodos)
    : def_(def), alcance_(alcance) {
  DefinirConsulta(def, InfoELEM, nombre, Seleccion(alcance, conNodos), "infoELEM",
                  "idProyecto;idComponente;idSubcomponente;idReferencia;idItem");
  InfoELEM.ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  InfoELEM.ParamByName("idComponente").SetDataType(platform::FieldType::String);
  if (alcance == Alcance::Localidad)
    InfoELEM.ParamByName("idLocalidadActual").SetDataType(platform::FieldType::String);
  // The ids are read at each append, not when the ledger is made, so a row takes the operator and
  // network current at that moment. The handler holds this, which is one reason the object cannot
  // be copied.
  InfoELEM.OnNewRecord = [this](platform::DataSet& ds) {
    ds.FieldByName("idProyecto").SetAsInteger(def_.ProyectoActual);
    ds.FieldByName("idOperador").SetAsInteger(def_.OperadorActual);
    ds.FieldByName("idRed").SetAsInteger(def_.RedActual);
    if (alcance_ == Alcance::Localidad) ds.FieldByName("idLocalidad").SetAsString(LocalidadActual);
  };
  InfoELEM.OnResolveError = [](platform::ClientQuery& q, const platform::ResolveErrorInfo& e) {
    throw platform::EDatabaseError(ResolveErrorText(q, e));
  };
  InfoELEM.SetAllOrNothing(true);
}

TLedgerELEM::~TLedgerELEM() {
  // Runs while InfoELEM still exists, since members are destroyed after the destructor's body.
  def_.Soltar(InfoELEM);
}

void TLedgerELEM::Abrir(std::int32_t idProyecto, const std::string& idComponente) {
  if (InfoELEM.Active()) InfoELEM.Close();
  // Kept for Escribir, whose deletes must cover the same project and component as the rows loaded
  // here.
  proyecto_ = idProyecto;
  componente_ = idComponente;
  InfoELEM.ParamByName("idProyecto").SetAsInteger(idProyecto);
  InfoELEM.ParamByName("idComponente").SetAsString(idComponente);
  if (alcance_ == Alcance::Localidad)
    InfoELEM.ParamByName("idLocalidadActual").SetAsString(LocalidadActual);
  InfoELEM.Open();
}

void TLedgerELEM::Agregar(const TFilaELEM& fila) {
  InfoELEM.Append();
  // In a per-locality ledger the row's own idLocalidad is ignored and the default from
  // LocalidadActual stands.
  if (alcance_ == Alcance::Proyecto) Texto(InfoELEM, "idLocalidad", fila.idLocalidad);
  Texto(InfoELEM, "idComponente", fila.idComponente);
  Texto(InfoELEM, "idSubcomponente", fila.idSubcomponente);
  Texto(InfoELEM, "idOrigen", fila.idOrigen);
  Texto(InfoELEM, "idReferencia", fila.idReferencia);
  Texto(InfoELEM, "idNodoInicial", fila.idNodoInicial);
  Texto(InfoELEM, "idNodoFinal", fila.idNodoFinal);
  Texto(InfoELEM, "idItem", fila.idItem);
  // Capacity and utilization factor are optional: without a value the column stays NULL, while a
  // value of 0 is written as 0.
  if (fila.Capacidad) InfoELEM.FieldByName("Capacidad").SetAsFloat(*fila.Capacidad);
  InfoELEM.FieldByName("Cantidad").SetAsFloat(fila.Cantidad);
  InfoELEM.FieldByName("CostoUnit").SetAsCurrency(fila.CostoUnit);
  if (fila.FactorUtilizacion)
    InfoELEM.FieldByName("FactorUtilizacion").SetAsFloat(*fila.FactorUtilizacion);
  InfoELEM.FieldByName("CostoTotal").SetAsCurrency(fila.CostoTotal);
  InfoELEM.Post();
}

void TLedgerELEM::Escribir(const std::vector<std::string>& subcomponentes,
                           const std::vector<platform::ClientQuery*>& otras,
                           const std::vector<const platform::ClientQuery*>& otrasPrimero) {
  // Each delete covers one subcomponent, so a list of six gives six statements. A subcomponent
  // left out of the list keeps its old rows, and new rows appended for it would be added beside
  // them.
  const std::string borrar =
      std::string("delete from InfoELEM where idProyecto=:idProyecto and ") +
      (alcance_ == Alcance::Localidad ? "idLocalidad=:idLocalidadActual and " : "") +
      "idComponente=:idComponente and idsubComponente=:idsubComponente";
  std::vector<std::unique_ptr<platform::ClientQuery>> blanqueos;
  std::vector<const platform::ClientQuery*> primero;
  for (const std::string& sub : subcomponentes) {
    auto q = std::make_unique<platform::ClientQuery>();
    DefinirConsulta(def_, *q, "qryBlanqInfoELEM", borrar);
    def_.Soltar(*q);
    q->SetConnectionPool(def_.ClientConnectionPool1());
    q->ParamByName("idProyecto").SetAsInteger(proyecto_);
    q->ParamByName("idComponente").SetAsString(componente_);
    q->ParamByName("idsubComponente").SetAsString(sub);
    if (alcance_ == Alcance::Localidad)
      q->ParamByName("idLocalidadActual").SetAsString(LocalidadActual);
    // The request borrows the pointer and blanqueos owns the query. Moving the unique_ptr does not
    // move the query itself, so the pointer stays good until blanqueos goes out of scope, after
    // ApplyUpdates.
    primero.push_back(q.get());
    blanqueos.push_back(std::move(q));
  }
  // The ledger's deletes come first and the caller's statements follow in the order given.
  primero.insert(primero.end(), otrasPrimero.begin(), otrasPrimero.end());
  std::vector<platform::ClientQuery*> escritas = {&InfoELEM};
  escritas.insert(escritas.end(), otras.begin(), otras.end());
  platform::ClientQuery::ApplyUpdates(escritas, primero);
  InfoELEM.Close();
}

}  // namespace client
