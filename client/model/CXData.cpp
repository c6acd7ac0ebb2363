// The switching module's exchanges, zones, hierarchy and relation table.
#include "client/model/CXData.h"

#include "client/model/ConsultasModelo.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

// Set at the end of the constructor; the destructor clears it only while it still points to the
// instance being destroyed.
TCXData* CXData = nullptr;

namespace {

// The superior's locality comes from the exchange with that id in the same network.
constexpr const char* kSqlBuscarZonas =
    "select c.idOperador, c.idRed, c.idLocalidad, c.CantLineasEnEquipo, c.CantLineasAlambrica, "
    "c.CantLineasInalambrica, c.CantAbonadosEnServicio, c.CantAbonadosAlambrica, "
    "c.CantAbonadosInalambrica, c.idCentralSuperior, cs.Descripcion as NombreCentralSuperior, "
    "c.idCentral, c.Descripcion as NombreCentral, c.ClaseCentral, cs.idLocalidad as "
    "idLocalidadSuperior from centrales c left outer join centrales cs on "
    "(cs.idOperador=c.idOperador and cs.idRed=c.idRed and cs.idcentral=c.idCentralsuperior) "
    "where (c.idOperador=:IdOperador) and (c.idRed=:idRed) and (c.ClaseCentral<>'RSU') and "
    "(c.ClaseCentral<>'IX') order by c.idLocalidad";

// Only class IX is left out here, whereas the zones query also leaves out RSU. The left join keeps
// exchanges without a superior, with a NULL superior locality.
constexpr const char* kSqlJerarquiaLoc =
    "select c.idLocalidad, cs.idLocalidad as idLocalidadSuperior, c.idCentralSuperior from "
    "Centrales c left outer join centrales cs on (cs.idOperador=c.idOperador and "
    "cs.idRed=c.idRed and cs.idCentral=c.idCentralSuperior) where (c.ClaseCentral<>'IX') and "
    "(c.idOperador=:IdOperador) and (c.idRed=:idRed)";

// Starts from the project to find its operator and network, then takes every exchange of that
// network, with or without a superior; GenerarRelacCentrales drops those without one.
constexpr const char* kSqlBuscarRelac =
    "select p.idProyecto, p.idOperador, p.idRed, c.idCentral, c.idLocalidad, c.Latitud, "
    "c.Longitud, c.Unidades, c.idCentralSuperior, cs.idLocalidad as idLocalidadSuperior, "
    "cs.Latitud as LatitudCentralSuperior, cs.Longitud as LongitudCentralSuperior, cs.Unidades "
    "as UnidadesCentralSuperior, c.ClaseCentral, cs.ClaseCentral as ClaseCentralSuperior from "
    "proyectos p inner join centrales c on (c.idOperador=p.idOperador and c.idRed=p.idRed) left "
    "outer join centrales cs on (cs.idOperador=c.idOperador and cs.idRed=c.idRed and "
    "cs.idCentral=c.idCentralSuperior) where p.idProyecto=:idProyecto";

// Opens a network query afresh: it is closed before its parameters change, so the rows read are
// those of the network just given.
void Red(platform::ClientQuery& q, std::int32_t idOperador, std::int32_t idRed) {
  if (q.Active()) q.Close();
  q.ParamByName("IdOperador").SetAsInteger(idOperador);
  q.ParamByName("idRed").SetAsInteger(idRed);
  q.Open();
}

// Leaves the table open with no rows, so that a refill replaces the previous network's rows
// instead of adding to them.
void Abrir(platform::MemTable& t) {
  if (!t.Active()) t.Open();
  t.EmptyTable();
}

}  // namespace

TCXData::TCXData(TDefDataX& def) : def_(def) {
  DefinirConsultaModelo(def, Centrales, "Centrales",
                        "select * from Centrales where idOperador=:idOperador and idRed=:idRed",
                        "centrales", "idOperador;idRed;idCentral");
  // Only the idCentral order ignores case; the NumLinea order is added with the default options.
  platform::IndexOptions sinMayusculas;
  sinMayusculas.CaseInsensitive = true;
  Centrales.AddIndex(kOrdenCentral, kOrdenCentral, sinMayusculas);
  Centrales.AddIndex(kOrdenNumLinea, kOrdenNumLinea);
  Centrales.SetIndexName(kOrdenCentral);
  DefinirConsultaModelo(def, RelacCentrales, "RelacCentrales",
                        "Select * from RelacCentrales where idProyecto=:idProyecto",
                        "RelacCentrales", "idProyecto;idOperador;idRed;idNodo");
  RelacCentrales.AddIndex("PorNodo", "idProyecto;idOperador;idRed;idNodo");
  RelacCentrales.SetIndexName("PorNodo");
  DefinirConsultaModelo(def, qryBuscarZonas, "qryBuscarZonas", kSqlBuscarZonas);
  DefinirConsultaModelo(def, qryJerarquiaLoc, "qryJerarquiaLoc", kSqlJerarquiaLoc);
  DefinirConsultaModelo(def, qryBlanqRelacCentrales, "qryBlanqRelacCentrales",
                        "delete from RelacCentrales where idProyecto=:idProyecto");
  DefinirConsultaModelo(def, qryBuscarRelacCentrales, "qryBuscarRelacCentrales", kSqlBuscarRelac);
  DefinirEscritura(def, qryInsRelacCentrales, "qryInsRelacCentrales", "RelacCentrales",
                   "idProyecto;idOperador;idRed;idNodo");

  // The order of these definitions is a contract with VolcarZonas, which appends its values by
  // position. A field added, removed or moved here needs the same change there, or values land in
  // the wrong columns.
  platform::FieldDefs& z = kbmZonas.GetFieldDefs();
  z.Add("idOperador", platform::FieldType::Integer);
  z.Add("idRed", platform::FieldType::Integer);
  z.Add("idZona", platform::FieldType::String, 10);
  z.Add("NombreZona", platform::FieldType::String, 80);
  z.Add("idLocalidad", platform::FieldType::String, 5);
  z.Add("idCentral", platform::FieldType::String, 10);
  z.Add("ClaseCentral", platform::FieldType::String, 3);
  z.Add("idCentralSuperior", platform::FieldType::String, 10);
  for (const char* contador :
       {"CantLineasEnEquipo", "CantLineasAlambrica", "CantLineasInalambrica",
        "CantAbonadosEnServicio", "CantAbonadosAlambrica", "CantAbonadosInalambrica"})
    z.Add(contador, platform::FieldType::Integer);
  kbmZonas.SetName("kbmZonas");
  for (const char* campo : {"idCentral", "idLocalidad", "idZona"}) kbmZonas.AddIndex(campo, campo);

  // CargarJerarquiaLoc appends by position too, so these three fields must keep this order.
  platform::FieldDefs& j = kbmJerarquiaLoc.GetFieldDefs();
  j.Add("idLocalidad", platform::FieldType::String, 5);
  j.Add("idLocalidadSuperior", platform::FieldType::String, 5);
  j.Add("idCentralSuperior", platform::FieldType::String, 10);
  kbmJerarquiaLoc.SetName("kbmJerarquiaLoc");
  for (const char* campos :
       {"idLocalidad;idLocalidadSuperior", "idLocalidad", "idLocalidadSuperior"})
    kbmJerarquiaLoc.AddIndex(campos, campos);
  kbmJerarquiaLoc.SetIndexName("idLocalidad");
  // Published last, once the datasets and their indexes are defined, so nobody reaches a
  // half-built module through the pointer.
  CXData = this;
}

TCXData::~TCXData() {
  if (CXData == this) CXData = nullptr;
  // The list must match the queries defined in the constructor: each one goes back to the data
  // module here, before the members themselves are destroyed. This is why def_ must still be alive
  // at this point.
  for (platform::ClientQuery* q :
       {&Centrales, &RelacCentrales, &qryBuscarZonas, &qryJerarquiaLoc, &qryBlanqRelacCentrales,
        &qryBuscarRelacCentrales, &qryInsRelacCentrales})
    def_.Soltar(*q);
}

void TCXData::AbrirCentrales() {
  if (Centrales.Active()) Centrales.Close();
  Centrales.ParamByName("idOperador").SetAsInteger(def_.OperadorActual);
  Centrales.ParamByName("idRed").SetAsInteger(def_.RedActual);
  Centrales.Open();
}

void TCXData::CerrarCentrales() {
  if (Centrales.Active()) Centrales.Close();
}

// First step of the zone figures. The query's rows are copied to plain structures, the free
// function of the same name works out the zones and the top exchange, and the result is kept in
// zonas_ and mirrored in kbmZonas. TotalizarZonas needs this step and CargarJerarquiaLoc done
// beforehand for the same network; those two do not depend on each other.
void TCXData::CalcularZonas(std::int32_t idOperador, std::int32_t idRed) {
  Red(qryBuscarZonas, idOperador, idRed);
  std::vector<TFilaBuscarZonas> filas;
  for (qryBuscarZonas.First(); !qryBuscarZonas.Eof(); qryBuscarZonas.Next()) {
    TFilaBuscarZonas f;
    f.idOperador = static_cast<std::int32_t>(Entero(qryBuscarZonas, "idOperador"));
    f.idRed = static_cast<std::int32_t>(Entero(qryBuscarZonas, "idRed"));
    f.idLocalidad = Texto(qryBuscarZonas, "idLocalidad");
    f.idCentral = Texto(qryBuscarZonas, "idCentral");
    f.NombreCentral = Texto(qryBuscarZonas, "NombreCentral");
    f.idCentralSuperior = Texto(qryBuscarZonas, "idCentralSuperior");
    f.idLocalidadSuperior = Texto(qryBuscarZonas, "idLocalidadSuperior");
    filas.push_back(std::move(f));
  }
  qryBuscarZonas.Close();
  // The qualifier is needed: inside the class the plain name finds the member, which hides the
  // free function.
  TZonasRed red = client::CalcularZonas(filas, idOperador, idRed);
  CentralTroncal = std::move(red.CentralTroncal);
  LocalidadTroncal = std::move(red.LocalidadTroncal);
  zonas_ = std::move(red.Zonas);
  VolcarZonas();
}

// Fills two copies from the same rows: jerarquia_, which the zone calculations and lookups use,
// and kbmJerarquiaLoc, the same data as a dataset. They are emptied and filled together so that
// they cannot differ.
void TCXData::CargarJerarquiaLoc(std::int32_t idOperador, std::int32_t idRed) {
  Red(qryJerarquiaLoc, idOperador, idRed);
  jerarquia_.clear();
  Abrir(kbmJerarquiaLoc);
  for (qryJerarquiaLoc.First(); !qryJerarquiaLoc.Eof(); qryJerarquiaLoc.Next()) {
    TJerarquiaLoc j{Texto(qryJerarquiaLoc, "idLocalidad"),
                    Texto(qryJerarquiaLoc, "idLocalidadSuperior"),
                    Texto(qryJerarquiaLoc, "idCentralSuperior")};
    // Appended before the move below, which would leave the strings of `j` in an unspecified
    // state.
    kbmJerarquiaLoc.AppendRecord({j.idLocalidad, j.idLocalidadSuperior, j.idCentralSuperior});
    jerarquia_.push_back(std::move(j));
  }
  qryJerarquiaLoc.Close();
}

// Combines the zones, the hierarchy and the top exchange of the earlier steps with the rows now in
// Centrales, so Centrales must already hold this same network. The parameters do not reload
// anything. TotalAbonadosRed changes as well, being a reference to TotalAbonados.
void TCXData::TotalizarZonas(std::int32_t idOperador, std::int32_t idRed) {
  TotalAbonados = client::TotalizarZonas(zonas_, jerarquia_, LeerCentrales(Centrales), idOperador,
                                         idRed, CentralTroncal);
  // kbmZonas was filled before the totals existed, so it is written again from zonas_.
  VolcarZonas();
  kbmZonas.SetIndexName("idCentral");
}

// The answer comes from zonas_ and jerarquia_, not from kbmZonas. The change of index is a side
// effect that stays after the call, so code walking kbmZonas in another order must set its index
// again.
std::string TCXData::ZonaDeLocalidad(const std::string& idLocalidad) {
  kbmZonas.SetIndexName("idLocalidad");
  return client::ZonaDeLocalidad(zonas_, jerarquia_, idLocalidad);
}

std::string TCXData::ZonaEntreLocalidades(const std::string& localidad1,
                                          const std::string& localidad2) {
  kbmZonas.SetIndexName("idLocalidad");
  return client::ZonaEntreLocalidades(zonas_, jerarquia_, localidad1, localidad2);
}

// Rewrites kbmZonas whole from zonas_, which is the master copy; edits made directly in the table
// are lost at the next call.
void TCXData::VolcarZonas() {
  Abrir(kbmZonas);
  for (const TZona& z : zonas_) {
    // The empty Value holds the place of ClaseCentral, the seventh field, which stays NULL.
    // Without it idCentralSuperior and the counters would each shift one column to the left.
    kbmZonas.AppendRecord({z.idOperador, z.idRed, z.idZona, z.NombreZona, z.idLocalidad,
                           z.idCentral, platform::Value(), z.idCentralSuperior,
                           z.CantLineasEnEquipo, z.CantLineasAlambrica, z.CantLineasInalambrica,
                           z.CantAbonadosEnServicio, z.CantAbonadosAlambrica,
                           z.CantAbonadosInalambrica});
  }
}

// Builds all the new rows in the writer query first and leaves the server's table alone until the
// last call, which receives the rows together with the clearing statement. An error while the rows
// are being built therefore comes before the old ones are replaced.
void TCXData::GenerarRelacCentrales(std::int32_t idProyecto) {
  ProyectoDe(qryBlanqRelacCentrales, idProyecto);
  AbrirConProyecto(qryBuscarRelacCentrales, idProyecto);
  AbrirEscritura(qryInsRelacCentrales);
  platform::ClientQuery& fuente = qryBuscarRelacCentrales;
  platform::ClientQuery& nueva = qryInsRelacCentrales;
  for (fuente.First(); !fuente.Eof(); fuente.Next()) {
    const std::string superior = Texto(fuente, "idCentralSuperior");
    // An exchange at the top has no relation to record: a superior that is empty or "0000" yields
    // no row.
    if (common::EsBlancoOCero(superior)) continue;
    nueva.Append();
    // Copied by name, so each name must exist both in the select, as a column or alias, and in
    // RelacCentrales. If the superior's code matches no exchange, the left join gives NULL for its
    // locality, position, units and class, and the row is still built.
    for (const char* campo :
         {"idProyecto", "idOperador", "idRed", "idCentral", "idLocalidad", "Latitud", "Longitud",
          "Unidades", "idCentralSuperior", "idLocalidadSuperior", "LatitudCentralSuperior",
          "LongitudCentralSuperior", "UnidadesCentralSuperior", "ClaseCentral",
          "ClaseCentralSuperior"})
      nueva.FieldByName(campo).SetValue(fuente.FieldValue(campo));
    // Both ends go through NodoDeCentral with their own id and class, so an exchange gets the same
    // node code whether it appears as the lower end or as the superior.
    nueva.FieldByName("idNodo").SetAsString(
        NodoDeCentral(Texto(fuente, "idCentral"), Texto(fuente, "ClaseCentral")));
    nueva.FieldByName("idNodoSuperior")
        .SetAsString(NodoDeCentral(superior, Texto(fuente, "ClaseCentralSuperior")));
    nueva.Post();
  }
  fuente.Close();
  EscribirConBlanqueo({&nueva}, qryBlanqRelacCentrales);
}

}  // namespace client
