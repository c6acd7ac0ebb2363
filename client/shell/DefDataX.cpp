// The shared data module: its queries' settings and the calculations over the server.
#include "client/shell/DefDataX.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "client/model/core/shared/DistanciaGeografica.h"
#include "client/shell/BuscarTipoRedPE.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"

namespace client {

// Holds the client's shared queries and the calculations that read them. The constructor gives
// each query its statement, keys, handlers and grid presentation, and publishes the module through
// this pointer. ActivateTransport then logs on and hands the connection pool to the module's
// queries and to those attached by other code. After that AbrirCatalogos opens the reference
// tables, among them the parameters and PE specifications that the annuity, distance, price and
// network-type calculations take their data from.
TDefDataX* DefDataX = nullptr;

namespace {

// The sums of infoPE that make up a network total, in the order both tables take them.
constexpr const char* kSumas[] = {"CantLineas",
                                  "CantLineasAlambrica",
                                  "CantLineasInalambrica",
                                  "CantAbonadosEnServicio",
                                  "CantAbonadosAlambrica",
                                  "CantAbonadosInalambrica",
                                  "CantAbonadosStrips",
                                  "CantAbonadosCajas",
                                  "CantAbonadosPosteDir",
                                  "CantAbonadosMuroDir",
                                  "CantAbonadosPosteSec",
                                  "CantAbonadosMuroSec",
                                  "CantBloques",
                                  "CapacidadPrim",
                                  "ParesMetroPrim",
                                  "CapacidadDir",
                                  "ParesMetroDir",
                                  "CapacidadSec",
                                  "ParesMetroSec"};

// "insert into <table> (<keys>, <sums>, <investments>, Tamano) select <keys>, sum(...), 0...,
// 0 from infoPE where IdProyecto=:IdProyecto group by <keys>".
std::string InsertTotals(const std::string& table, const std::string& keys,
                         const std::vector<std::string>& investments) {
  // Column list and value list grow in step, because the insert matches them by position.
  // CantLineas, for example, adds ", CantLineas" to one and ", sum(CantLineas)" to the other.
  std::string columns = keys;
  std::string values = keys;
  for (const char* suma : kSumas) {
    columns += std::string(", ") + suma;
    values += std::string(", sum(") + suma + ")";
  }
  // The investments are not summed from infoPE: each new row starts them at 0, as it does Tamano.
  for (const std::string& column : investments) {
    columns += ", " + column;
    values += ", 0";
  }
  columns += ", Tamano";
  values += ", 0";
  return "insert into " + table + " (" + columns + ") select " + values +
         " from infoPE where IdProyecto=:IdProyecto group by " + keys;
}

// Table, keys and write-back are optional; a query defined without them gets empty names and no
// automatic resolve on change.
void Define(platform::ClientQuery& query, const char* name, const std::string& sql,
            const std::string& table = {}, const std::string& keys = {}, bool autoResolve = false) {
  query.SetName(name);
  query.SetQueryService(kDefService);
  query.SetQueryServiceVersion(kServiceVersion);
  query.SetSessionName(kDefSession);
  query.SetSQL(sql);
  query.SetTableName(table);
  query.SetKeyFields(keys);
  query.SetAutoResolveOnChange(autoResolve);
}

// How a query's fields show in grids: a label, or hidden.
struct Presentacion {
  // The pointers are kept, not the text, and the AfterOpen handler uses them as long as the query
  // has it. They must therefore point to literals or other static text.
  const char* Campo;
  const char* Etiqueta;  // nullptr: the field's own name
  bool Visible;
};

// Applies the presentation each time the query opens (its fields come from the result stream).
void Presentar(platform::ClientQuery& query, std::vector<Presentacion> campos,
               platform::DataSet::Event luego = {}) {
  // Replaces any earlier AfterOpen of the query, so a second call for the same query would drop
  // the first presentation. Extra work at opening belongs in `luego`.
  query.AfterOpen = [campos = std::move(campos), luego = std::move(luego)](platform::DataSet& ds) {
    for (const Presentacion& p : campos) {
      platform::Field* f = ds.FindField(p.Campo);
      // A result without this field is accepted, so the list may name columns that a given
      // statement does not return.
      if (f == nullptr) continue;
      if (p.Etiqueta != nullptr) f->SetDisplayLabel(p.Etiqueta);
      f->SetVisible(p.Visible);
    }
    // Runs after the labels are set and again at each opening, which lets it attach handlers to
    // the fields of the new result.
    if (luego) luego(ds);
  };
}

}  // namespace

std::string ResolveErrorText(const platform::ClientQuery& query,
                             const platform::ResolveErrorInfo& error) {
  std::string first;
  // The first field is read only from an open query with at least one field and one row; otherwise
  // the text ends in an empty "Field[0]=". With 15 in that field it ends in "Field[0]=15".
  if (query.Active() && query.FieldCount() > 0 && !query.IsEmpty())
    first = query.Fields(0).AsString();
  return "Errortype=" + std::to_string(error.ErrorType) + ", Msg=" + error.Message +
         ", Field[0]=" + first;
}

TDefDataX::TDefDataX() {
  Define(qryOperadores, "qryOperadores", "@Operadores", "Operadores", "*");
  Define(qryProyectos, "qryProyectos", "@proyectos", "Proyectos", "idProyecto", true);
  Define(qryRedes, "qryRedes", "@Redes", {}, "*", true);
  Define(qryRedesDet, "qryRedesDet", "@RedesDet");
  Define(qryLocalidades, "qryLocalidades", "select * from localidades", "Localidades", "*");
  Define(qryParametros, "qryParametros", "select * from parametros", "Parametros", "id", true);
  qryParametros.SetAutoResolveOnClose(true);
  Define(qryTiposServicios, "qryTiposServicios", "SELECT * FROM TIPOSERVICIO");
  Define(qryEspecPE, "qryEspecPE", "select TipoRedPE, Escala from EspecPE order by Escala ");
  Define(qryAccesos, "qryAccesos", "@qryAccesos");
  Define(qryEntidad, "qryEntidad", "select * from entidad", {}, {}, true);
  Define(Procesos, "Procesos", "select * from procesos where idProyecto=:idProyecto", "Procesos",
         "idProyecto;idProceso");
  Procesos.ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  Define(qryBlanqProcesos, "qryBlanqProcesos", "delete from Procesos where idProyecto=:idProyecto");
  // Copies the rows of procesosdef into procesos for one project, with Ok at 0. The join condition
  // is an inequality: a row pairs with every project whose idDummy differs from its idProceso, and
  // the where clause keeps the requested project.
  Define(qryInsProcesos, "qryInsProcesos",
         "insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select "
         "p.idProyecto, pr.idProceso,  pr.incluir, pr.Descripcion, 0 from procesosdef pr left "
         "outer join proyectos p on p.idDummy<>pr.idProceso where idProyecto=:idProyecto");
  Define(Plantillas, "Plantillas",
         "SELECT idPlantilla, Datos FROM PLANTILLAS WHERE IDPLANTILLA=:IDPLANTILLA", "Plantillas",
         "idPlantilla");
  Plantillas.ParamByName("IDPLANTILLA").SetDataType(platform::FieldType::String);
  Define(BuscarPrecioSrv, "BuscarPrecioSrv", "@BuscarPrecio");
  // "@BuscarPrecio" names no parameters in its text, so they are added by hand. BuscarPrecio looks
  // them up by these names.
  BuscarPrecioSrv.GetParams().Add("idItem", platform::FieldType::String);
  BuscarPrecioSrv.GetParams().Add("idMoneda", platform::FieldType::Integer);
  BuscarPrecioSrv.GetParams().Add("Escala", platform::FieldType::Float);
  Define(Subcomponentes, "Subcomponentes", "select * from subcomponentes", "Subcomponentes",
         "idSubcomponente", true);
  Subcomponentes.SetAutoResolveOnClose(true);
  Define(qryBlanqInfoRED, "qryBlanqInfoRED", "delete from InfoRED where idProyecto=:idProyecto ");
  // Totals per locality, since idLocalidad is among the keys. InfoREDproy below leaves that key
  // out, so its rows add up all localities of a network, and it has three more investment columns.
  Define(qryInsInfoRED, "qryInsInfoRED",
         InsertTotals("InfoRED", "idProyecto, idOperador, idRed, idLocalidad",
                      {"InversionTerrenosCX", "InversionEdificiosCX", "InversionTotalPE",
                       "InversionTotalCX", "InversionTotalTXlocal"}));
  Define(qryBlanqInfoREDproy, "qryBlanqInfoREDproy",
         "delete from InfoREDproy where idProyecto=:idProyecto ");
  Define(qryInsInfoREDproy, "qryInsInfoREDproy",
         InsertTotals("InfoREDproy", "idProyecto, idOperador, idRed",
                      {"InversionTerrenosCX", "InversionEdificiosCX", "InversionTotalPE",
                       "InversionTotalCX", "InversionTotalTXlocal", "InversionTotalTXreg",
                       "InversionTotalGE", "InversionTotalSO"}));

  // One handler for every refused write-back of the queries the editors change.
  for (platform::ClientQuery* q :
       {&qryProyectos, &qryOperadores, &qryLocalidades, &qryRedes, &qryRedesDet, &qryParametros,
        &Procesos, &Plantillas, &Subcomponentes}) {
    // The refused query arrives as an argument, so the handler captures nothing and one body
    // serves all the queries in the list. Throwing turns the refusal into an ordinary database
    // error for the code that caused the write-back.
    q->OnResolveError = [](platform::ClientQuery& query, const platform::ResolveErrorInfo& e) {
      throw platform::EDatabaseError(ResolveErrorText(query, e));
    };
  }

  // A subcomponent whose criterion is "INVERSION" keeps it; its gamma factor stays within 0..1
  // once it exists (a new one takes any value).
  Subcomponentes.BeforeEdit = [](platform::DataSet& ds) {
    // Set afresh before each edit because the field object serves every record: after a record
    // with "INVERSION" has locked it, the next one with another criterion must unlock it. The
    // comparison is exact, including case.
    platform::Field& criterio = ds.FieldByName("Criterio");
    criterio.SetReadOnly(criterio.AsString() == "INVERSION");
  };
  Presentar(Subcomponentes,
            {{"idSubcomponente", "Subcomponente", true},
             {"idComponente", "Componente", true},
             {"Gamma", "Factor Gamma", true}},
            [](platform::DataSet& ds) {
              // Attached at every opening, as the fields come with the result. A result without
              // Gamma needs no check.
              platform::Field* gamma = ds.FindField("Gamma");
              if (gamma == nullptr) return;
              gamma->OnValidate = [](platform::Field& f) {
                // Only the Edit state is checked, which is what lets a record being inserted take
                // any value.
                if (f.GetDataSet()->State() != platform::DataSetState::Edit) return;
                const double value = f.AsFloat();
                // Both ends are allowed: 0 and 1 pass, while 1.3 is replaced by 1.0 and reported
                // with kGammaMessage. The replacement is itself in range, so validating it would
                // not raise again.
                if (value < 0 || value > 1) {
                  f.SetAsFloat(1.0);
                  throw platform::EDatabaseError(kGammaMessage);
                }
              };
            });
  Presentar(qryOperadores, {{"Estado", nullptr, false}});
  Presentar(qryRedes, {{"idRed", "Código", true},
                       {"Descripcion", "Descripción", true},
                       {"Observaciones", nullptr, false}});
  // These nine project fields are hidden under their own names; other fields of the result keep
  // the visibility they have.
  std::vector<Presentacion> proyectos;
  for (const char* campo : {"IdProyecto", "Nombre", "Fecha", "IdOperador", "idRed", "Estado",
                            "IdMoneda", "IdUsuario", "CalculadoEn"}) {
    proyectos.push_back({campo, nullptr, false});
  }
  Presentar(qryProyectos, std::move(proyectos));
  // Done last, so the shared pointer never leads to a module whose queries are still being set up.
  // A later instance takes the place of an earlier one.
  DefDataX = this;
}

TDefDataX::~TDefDataX() {
  // Clears the pointer only when it still refers to this module; a newer instance that replaced it
  // stays reachable.
  if (DefDataX == this) DefDataX = nullptr;
}

void TDefDataX::ActivateTransport(const std::string& user, const std::string& password) {
  platform::ClientSettings settings;
  settings.Host = Host;
  settings.Port = Port;
  auto pool =
      std::make_unique<platform::ClientConnectionPool>(settings, 5, std::chrono::seconds(600));
  // Logs on with the local pool first. If that throws, pool_ and the queries keep what they had.
  pool->Logon(user, password);
  // Destroys the former pool, so all queries must receive the new one right after. A query added
  // to the class also has to be added to the list below.
  pool_ = std::move(pool);
  for (platform::ClientQuery* q : adjuntas_) q->SetConnectionPool(pool_.get());
  for (platform::ClientQuery* q : {&qryOperadores,       &qryProyectos,     &qryRedes,
                                   &qryRedesDet,         &qryLocalidades,   &qryParametros,
                                   &qryTiposServicios,   &qryEspecPE,       &qryAccesos,
                                   &qryEntidad,          &Procesos,         &qryBlanqProcesos,
                                   &qryInsProcesos,      &Plantillas,       &BuscarPrecioSrv,
                                   &Subcomponentes,      &qryBlanqInfoRED,  &qryInsInfoRED,
                                   &qryBlanqInfoREDproy, &qryInsInfoREDproy}) {
    q->SetConnectionPool(pool_.get());
  }
}

// Keeps a pointer, not ownership: the caller must call Soltar before the query dies. Attaching
// twice has no further effect. Before the logon the query is only remembered, and
// ActivateTransport gives it the pool later.
void TDefDataX::Adjuntar(platform::ClientQuery& query) {
  if (std::find(adjuntas_.begin(), adjuntas_.end(), &query) == adjuntas_.end())
    adjuntas_.push_back(&query);
  if (pool_) query.SetConnectionPool(pool_.get());
}

// Only forgets the query, which keeps the pool it was given. An unattached query is ignored.
void TDefDataX::Soltar(platform::ClientQuery& query) {
  adjuntas_.erase(std::remove(adjuntas_.begin(), adjuntas_.end(), &query), adjuntas_.end());
}

// Gives a query owned elsewhere the same settings as the module's own and attaches it, so the rule
// of Adjuntar applies: Soltar before it is destroyed.
void DefinirConsulta(TDefDataX& def, platform::ClientQuery& query, const char* name,
                     const std::string& sql, const std::string& table, const std::string& keys,
                     bool autoResolve) {
  Define(query, name, sql, table, keys, autoResolve);
  def.Adjuntar(query);
}

// Closing first makes Open fetch the data again. An empty statement keeps the query's present SQL.
void Reabrir(platform::ClientQuery& query, const std::string& statement) {
  if (query.Active()) query.Close();
  if (!statement.empty()) query.SetSQL(statement);
  query.Open();
}

// The statement must contain the parameter idProyecto, as the delete and insert queries of this
// module do.
void EjecutarConProyecto(platform::ClientQuery& query, std::int32_t idProyecto) {
  if (query.Active()) query.Close();
  query.ParamByName("idProyecto").SetAsInteger(idProyecto);
  query.ExecSQL();
}

void TDefDataX::AbrirAccesos() {
  Reabrir(qryAccesos, "@qryAccesos");
}

// The first four also get their statement back, in case other code gave them a different one; the
// rest reopen with the SQL they have. Calculations that read qryParametros or qryEspecPE rely on
// this having run.
void TDefDataX::AbrirCatalogos() {
  Reabrir(qryOperadores, "@Operadores");
  Reabrir(qryProyectos, "@Proyectos");
  Reabrir(qryRedes, "@Redes");
  Reabrir(qryRedesDet, "@RedesDet");
  Reabrir(qryLocalidades);
  Reabrir(qryParametros);
  Reabrir(qryTiposServicios);
  Reabrir(qryEspecPE);
}

void TDefDataX::CalcularAnualidad(TDatosAnualidad& datos) const {
  const auto parametro = [this](const char* campo) {
    // Takes the value from the current record of qryParametros; a null parameter counts as 0.
    const platform::Value v = qryParametros.FieldValue(campo);
    return v.IsNull() ? 0.0L : static_cast<long double>(v.ToDouble());
  };
  TParametrosAnualidad p;
  p.WACC = parametro("WACC");
  p.TarifaImpuestoRenta = parametro("TarifaImpuestoRenta");
  p.PorcCrecimientoGeometricoAnual = parametro("PorcCrecimientoGeometricoAnual");
  p.DiasEntreFacturacionYRecaudo = parametro("DiasEntreFacturacionYRecaudo");
  p.HorizonteProyeccion = parametro("HorizonteProyeccion");
  // The qualifier is needed: inside the class the plain name finds this one-argument member and
  // hides the free function.
  client::CalcularAnualidad(datos, p);
}

platform::Currency TDefDataX::ObtenerPrecio(const std::string& item, long double escala) {
  const platform::Currency precio = client::ObtenerPrecio(item, escala, *this, qryParametros);
  // BuscarPrecio leaves its query open after asking the server, so it is closed here once the
  // price is known. It may not be open at all, for instance when the answer came from precios_.
  if (BuscarPrecioSrv.Active()) BuscarPrecioSrv.Close();
  return precio;
}

platform::Value TDefDataX::BuscarPrecio(const std::string& idItem, std::int32_t idMoneda,
                                        long double escala) {
  // The server is asked the scale as a double: the answers of one double are one.
  const double escalaServidor = static_cast<double>(escala);
  ClavePrecio clave{idItem, idMoneda, escalaServidor};
  // The memory of prices is optional: without precios_ every call asks the server. With it, a
  // price once found is returned unchanged, whatever happens to it on the server meanwhile.
  if (precios_) {
    const auto guardado = precios_->find(clave);
    if (guardado != precios_->end()) return guardado->second;
  }
  if (BuscarPrecioSrv.Active()) BuscarPrecioSrv.Close();
  BuscarPrecioSrv.ParamByName("idItem").SetAsString(idItem);
  BuscarPrecioSrv.ParamByName("idMoneda").SetAsInteger(idMoneda);
  BuscarPrecioSrv.ParamByName("Escala").SetAsFloat(escalaServidor);
  BuscarPrecioSrv.Open();
  platform::Value precio;
  // Without a row the price stays a default Value. That answer is remembered as well, so an item
  // with no price is asked for only once per currency and scale.
  if (!BuscarPrecioSrv.Eof()) precio = BuscarPrecioSrv.FieldByName("Precio").GetValue();
  if (precios_) precios_->emplace(std::move(clave), precio);
  return precio;
}

long double TDefDataX::LimitarDistancia(long double distancia) const {
  const platform::Value m = qryParametros.FieldValue("DistanciaMaximaEntreCentrales");
  // A null maximum is passed on as 0.
  return client::LimitarDistancia(distancia, m.IsNull() ? 0 : m.ToDouble());
}

// Each delete must come before its insert, or the project's old totals would remain beside the new
// ones. The new rows have investments and Tamano at 0, so values stored there earlier are lost and
// must be calculated again. The four statements run one by one, and an exception in one stops
// those after it.
void TDefDataX::RegenerarInfoRED(std::int32_t idProyecto) {
  EjecutarConProyecto(qryBlanqInfoRED, idProyecto);
  EjecutarConProyecto(qryInsInfoRED, idProyecto);
  EjecutarConProyecto(qryBlanqInfoREDproy, idProyecto);
  EjecutarConProyecto(qryInsInfoREDproy, idProyecto);
}

std::int32_t TDefDataX::BuscarTipoRedPE(std::int32_t tamano) {
  // The search works on the rows of qryEspecPE, which its statement delivers in ascending Escala.
  return client::BuscarTipoRedPE(tamano, qryEspecPE);
}

}  // namespace client
