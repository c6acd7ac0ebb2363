// The management module: its queries and the management costs around their pure core.
#include "client/model/data/GEdata.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/model/core/investment/CostosGestion.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::ClientQuery;
using platform::Value;

// The subcomponents of component "05" that the management costs rebuild ("44" is not theirs).
const std::vector<std::string> kSubcomponentesGestion = {"43", "45", "46", "47", "48", "49"};

// InfoGE's columns, by kind, and the members of the management core's row that hold them.
const std::pair<const char*, std::optional<std::int64_t> TFilaGE::*> kCuentasGE[] = {
    {"CantParesPrim", &TFilaGE::CantParesPrim}, {"CantParesSec", &TFilaGE::CantParesSec},
    {"CantParesDir", &TFilaGE::CantParesDir},   {"CantColectores", &TFilaGE::CantColectores},
    {"CantLineasLE", &TFilaGE::CantLineasLE},   {"CantLineasOp", &TFilaGE::CantLineasOp},
};
// Each entry ties a column name to the member that holds its code. A new code column needs its
// member in TFilaGE and an entry here; without the entry the value is never written. The name must
// be a field of InfoGE, because the writer looks it up with FieldByName.
const std::pair<const char*, std::optional<std::string> TFilaGE::*> kCodigosGE[] = {
    {"idProduccionSIG", &TFilaGE::idProduccionSIG},
    {"idPlataformaSIG", &TFilaGE::idPlataformaSIG},
    {"idServidorPlataformaGestionREd", &TFilaGE::idServidorPlataformaGestionREd},
    {"idSoftwareServidorGestionRed", &TFilaGE::idSoftwareServidorGestionRed},
    {"idColectoresDatos", &TFilaGE::idColectoresDatos},
    {"idEstacTrabGestionRed", &TFilaGE::idEstacTrabGestionRed},
    {"idLicClienteGestionRed", &TFilaGE::idLicClienteGestionRed},
    {"idLicAdminGestionRed", &TFilaGE::idLicAdminGestionRed},
    {"idAplicacComplGestionRed", &TFilaGE::idAplicacComplGestionRed},
    {"idServidorAplicComplGestionRed", &TFilaGE::idServidorAplicComplGestionRed},
    {"idLicClienteAplicGestionRed", &TFilaGE::idLicClienteAplicGestionRed},
    {"idPasarelasGestionRed", &TFilaGE::idPasarelasGestionRed},
    {"idServImplemGestionRed", &TFilaGE::idServImplemGestionRed},
    {"idAplicativoFA", &TFilaGE::idAplicativoFA},
    {"idServidorFA", &TFilaGE::idServidorFA},
    {"idPasarelaFA", &TFilaGE::idPasarelaFA},
    {"idAdaptadorFuentesFA", &TFilaGE::idAdaptadorFuentesFA},
    {"idEstacTrabFA", &TFilaGE::idEstacTrabFA},
    {"idLicClieFA", &TFilaGE::idLicClieFA},
    {"idServiciosFA", &TFilaGE::idServiciosFA},
    {"idMediadorCDR", &TFilaGE::idMediadorCDR},
    {"idServiciosCDR", &TFilaGE::idServiciosCDR},
    {"idServSoftwSS7", &TFilaGE::idServSoftwSS7},
    {"idTarjetasE1SS7", &TFilaGE::idTarjetasE1SS7},
    {"idLicenciaAC", &TFilaGE::idLicenciaAC},
    {"idServidorAC", &TFilaGE::idServidorAC},
    {"idBDatosAC", &TFilaGE::idBDatosAC},
    {"idEstacTrabAC", &TFilaGE::idEstacTrabAC},
    {"idServiciosAC", &TFilaGE::idServiciosAC},
};
// Amounts are held as Currency, which is why they have a table apart from the counts and codes.
// Names here are InfoGE's and can differ from those of GestionSIG: the inventory cost per pair is
// CostoParInventarioRed here and CostoParInventario there.
const std::pair<const char*, std::optional<platform::Currency> TFilaGE::*> kMontosGE[] = {
    {"CostoParCartografia", &TFilaGE::CostoParCartografia},
    {"CostoParInventarioRed", &TFilaGE::CostoParInventarioRed},
    {"CostoParConversion", &TFilaGE::CostoParConversion},
    {"CostoParAdaptacion", &TFilaGE::CostoParAdaptacion},
    {"CostoParInterfaces", &TFilaGE::CostoParInterfaces},
    {"CostoTotalCartografia", &TFilaGE::CostoTotalCartografia},
    {"CostoTotalInventarioRed", &TFilaGE::CostoTotalInventarioRed},
    {"CostoTotalConversion", &TFilaGE::CostoTotalConversion},
    {"CostoTotalAdaptacion", &TFilaGE::CostoTotalAdaptacion},
    {"CostoTotalInterfaces", &TFilaGE::CostoTotalInterfaces},
    {"CostoProduccionSIG", &TFilaGE::CostoProduccionSIG},
    {"CostoPlataformaSIG", &TFilaGE::CostoPlataformaSIG},
    {"CostoTotalSIG", &TFilaGE::CostoTotalSIG},
    {"CostoTotalSIG_LE", &TFilaGE::CostoTotalSIG_LE},
    {"CostoSistemaGestionRed", &TFilaGE::CostoSistemaGestionRed},
    {"CostoColectoresDatos", &TFilaGE::CostoColectoresDatos},
    {"CostoEstacTrabGestionRed", &TFilaGE::CostoEstacTrabGestionRed},
    {"CostoLicClienteGestionRed", &TFilaGE::CostoLicClienteGestionRed},
    {"CostoAplicacComplGestionRed", &TFilaGE::CostoAplicacComplGestionRed},
    {"CostoLicClienteAplicGestionRed", &TFilaGE::CostoLicClienteAplicGestionRed},
    {"CostoPasarelasGestionRed", &TFilaGE::CostoPasarelasGestionRed},
    {"CostoImplemGestionRed", &TFilaGE::CostoImplemGestionRed},
    {"CostoTotalGestionRed", &TFilaGE::CostoTotalGestionRed},
    {"CostoSistemaGestionFA", &TFilaGE::CostoSistemaGestionFA},
    {"CostoPasarelasFA", &TFilaGE::CostoPasarelasFA},
    {"CostoEstacTrabFA", &TFilaGE::CostoEstacTrabFA},
    {"CostoLicClieFA", &TFilaGE::CostoLicClieFA},
    {"CostoServiciosFA", &TFilaGE::CostoServiciosFA},
    {"CostoTotalFA", &TFilaGE::CostoTotalFA},
    {"CostoTotalFA_LE", &TFilaGE::CostoTotalFA_LE},
    {"CostoMediadorCDR", &TFilaGE::CostoMediadorCDR},
    {"CostoServiciosCDR", &TFilaGE::CostoServiciosCDR},
    {"CostoTotalCDR", &TFilaGE::CostoTotalCDR},
    {"CostoTotalCDR_LE", &TFilaGE::CostoTotalCDR_LE},
    {"CostoServSoftwSS7", &TFilaGE::CostoServSoftwSS7},
    {"CostoTarjetasE1SS7", &TFilaGE::CostoTarjetasE1SS7},
    {"CostoTotalSS7", &TFilaGE::CostoTotalSS7},
    {"CostoTotalSS7_LE", &TFilaGE::CostoTotalSS7_LE},
    {"CostoLicenciaAC", &TFilaGE::CostoLicenciaAC},
    {"CostoServidorAC", &TFilaGE::CostoServidorAC},
    {"CostoBDatosAC", &TFilaGE::CostoBDatosAC},
    {"CostoEstacTrabAC", &TFilaGE::CostoEstacTrabAC},
    {"CostoServiciosAC", &TFilaGE::CostoServiciosAC},
    {"CostoTotalAC", &TFilaGE::CostoTotalAC},
    {"CostoTotalAC_LE", &TFilaGE::CostoTotalAC_LE},
};

// Sets the columns of the row being appended to `infoGE` that the core gave a value; the others
// stay NULL.
void EscribirFilaGE(platform::DataSet& infoGE, const TFilaGE& fila) {
  // The lambda is generic because the three tables point to members of different types: integers,
  // strings and currency.
  const auto poner = [&](const auto& columnas) {
    for (const auto& [columna, miembro] : columnas) {
      // The test asks whether the optional holds a value, not whether the value is zero. A cost of
      // 0 is therefore written as 0, and only a member the core left unset stays NULL.
      if (fila.*miembro) infoGE.FieldByName(columna).SetValue(Value(*(fila.*miembro)));
    }
  };
  poner(kCuentasGE);
  poner(kCodigosGE);
  poner(kMontosGE);
}

// Closes the query before changing its parameters, so that the new values take effect at the
// opening. An empty list serves a query without parameters, such as especGE.
void Abrir(ClientQuery& q, const std::vector<std::pair<const char*, Value>>& parametros) {
  if (q.Active()) q.Close();
  for (const auto& [nombre, valor] : parametros) q.ParamByName(nombre).SetValue(valor);
  q.Open();
}

// The management parameters of qryParametros, and the operator's costs per pair (GestionSIG).
constexpr TColumna<TParametrosGestion> kParametrosGestion[] = {
    {"CostoCartografia", &TParametrosGestion::CostoCartografia},
    {"CostoInventarioRed", &TParametrosGestion::CostoInventarioRed},
    {"CostoConversion", &TParametrosGestion::CostoConversion},
    {"CostoSoftware", &TParametrosGestion::CostoSoftware},
    {"CostoInterfaces", &TParametrosGestion::CostoInterfaces},
    {"CantEstacTrabGestionRed", &TParametrosGestion::CantEstacTrabGestionRed},
    {"CantLicenciasClienteGestionRed", &TParametrosGestion::CantLicenciasClienteGestionRed},
    {"CantHerramientasGE", &TParametrosGestion::CantHerramientasGE},
    {"CantPasarelas", &TParametrosGestion::CantPasarelas},
    {"CantUsuariosConcurrentes", &TParametrosGestion::CantUsuariosConcurrentes},
    {"PorcInversionSoftw", &TParametrosGestion::PorcInversionSoftw},
};
// Costs per pair of one operator and network. The names on the left must match the columns that
// the select on GestionSIG returns.
constexpr TColumna<TGestionSIG> kGestionSIG[] = {
    {"CostoParCartografia", &TGestionSIG::CostoParCartografia},
    {"CostoParInventario", &TGestionSIG::CostoParInventario},
    {"CostoParConversion", &TGestionSIG::CostoParConversion},
    {"CostoParImplementacion", &TGestionSIG::CostoParImplementacion},
    {"CostoParInterfaces", &TGestionSIG::CostoParInterfaces},
};

// Reads the row the dataset is on; it neither opens the dataset nor moves it.
TParametrosGestion LeerParametros(const platform::DataSet& p) {
  return LeerFila<TParametrosGestion>(p, kParametrosGestion);
}

// A dataset of an operator and network, (re)opened for them.
ClientQuery& DeOperadorYRed(ClientQuery& q, std::int32_t idOperador, std::int32_t idRed) {
  if (q.Active()) q.Close();
  q.ParamByName("idOperador").SetAsInteger(idOperador);
  q.ParamByName("idRed").SetAsInteger(idRed);
  q.Open();
  return q;
}

// The first row's value of a field, 0 when the query has no row.
std::int64_t PrimerEntero(ClientQuery& q, const char* campo) {
  // Covers a query that returns no rows, such as a grouped sum over nothing. A sum without group
  // by returns one row with NULL even when nothing matched, so it passes this test and Entero
  // reads the NULL.
  if (q.IsEmpty()) return 0;
  q.First();
  return Entero(q, campo);
}

}  // namespace

// The ledger has project scope and no node columns, so its deletes carry no locality condition and
// cover the whole project.
TGEdata::TGEdata(TDefDataX& def)
    : InfoELEMproy(def, "InfoELEMproy", TLedgerELEM::Alcance::Proyecto, false), def_(def) {
  DefinirConsultaModelo(def, GestionSIG, "GestionSIG",
                        "select * from GestionSIG where idOperador=:idOperador and idRed=:idRed",
                        "GestionSIG", "idOperador;idRed");
  DefinirConsultaModelo(def, GestionFallas, "GestionFallas",
                        "select * from GestionFallas where idOperador=:idOperador and idRed=:idRed",
                        "GestionFallas", "id");
  // A count without group by gives exactly one row, so an operator with no matching rows reads as
  // 0.
  DefinirConsulta(def, BuscarTamanoEmpr, "BuscarTamanoEmpr",
                  "select count(*) as cantidad from GestionFallas where idComponente='CX' and "
                  "TieneFuncionCama=1 and idOperador=:idOperador and idRed=:idRed");
  // Exchanges of class IX are left out of the sum. So are those whose class is NULL, since in SQL
  // a comparison with NULL is not true.
  DefinirConsulta(def, SumaLineasLE, "SumaLineasLE",
                  "select sum(c.CantLineasEnEquipo) as CantLineas from Centrales c where "
                  "c.clasecentral<>'IX' and c.IdOperador=:IdOperador and c.idRed=:idRed");
  DefinirConsulta(def, GestionLineasLE, "GestionLineasLE",
                  "select * from CXH2 where idOperador=:idOperador");
  // Grouping by the project that the filter fixes gives one row, or none when the project has no
  // rows in InfoPE. PrimerEntero then returns 0 for the three sums.
  DefinirConsulta(def, BuscarPares, "BuscarPares",
                  "select idProyecto, sum(capacidadPrim) as CantParesPrim, sum(capacidadSec) as "
                  "CantParesSec, sum(capacidadDir) as CantParesDir from InfoPE where "
                  "idProyecto=:idProyecto group by idProyecto");
  // Without a group by, a project with no rows in infocx still gives one row, whose E1 is NULL.
  DefinirConsulta(def, E1Totales, "E1Totales",
                  "select sum(e1totalesConmutacion) AS E1 from infocx WHERE "
                  "IDPROYECTO=:idProyecto");
  DefinirConsulta(def, especGE, "especGE", "select * from EspecGE");
  DefinirConsultaModelo(def, infoGE, "infoGE", "select * from InfoGE where idProyecto=:idProyecto",
                        "InfoGE", "idProyecto");
  DefinirConsulta(def, qryBlanqInfoGE, "qryBlanqInfoGE",
                  "delete from InfoGE where idProyecto=:idProyecto");
  DefinirConsulta(def, qryBlanqInfoSIG, "qryBlanqInfoSIG",
                  "delete from InfoSIG where idProyecto=:idProyecto");
  // InfoGE's row travels in the ledger's transaction, so this writer has the same all-or-nothing
  // setting as the ledger.
  infoGE.SetAllOrNothing(true);
  for (ClientQuery* q : {&qryBlanqInfoGE, &qryBlanqInfoSIG})
    q->ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
}

TGEdata::~TGEdata() {
  // This list must match the queries defined in the constructor, so a query added there has to be
  // added here too. The ledger is not in it because its own destructor releases its dataset.
  for (ClientQuery* q :
       {&GestionSIG, &GestionFallas, &BuscarTamanoEmpr, &SumaLineasLE, &GestionLineasLE,
        &BuscarPares, &E1Totales, &especGE, &infoGE, &qryBlanqInfoGE, &qryBlanqInfoSIG}) {
    def_.Soltar(*q);
  }
}

// The dataset is returned open and still belongs to the module. CalcularGestion uses and closes
// the same one, so a caller that holds the reference must open it again after a calculation. The
// same goes for GestionFallas.
ClientQuery& TGEdata::AbrirGestionSIG(std::int32_t idOperador, std::int32_t idRed) {
  return DeOperadorYRed(GestionSIG, idOperador, idRed);
}

ClientQuery& TGEdata::AbrirGestionFallas(std::int32_t idOperador, std::int32_t idRed) {
  return DeOperadorYRed(GestionFallas, idOperador, idRed);
}

// Works in three stages: it gathers the inputs from the queries into one plain structure, has the
// core compute the costs, and replaces the project's management rows in one transaction. Nothing
// is written to the server before the last statement, so an error in the earlier stages leaves the
// stored results as they were.
void TGEdata::CalcularGestion(std::int32_t idProyecto, std::int32_t idOperador,
                              std::int32_t idRed) {
  TCursorEspera espera;
  // Declared after the cursor and so destroyed before it: the datasets are closed first, then the
  // cursor is restored. An append interrupted before its Post is cancelled here. The two clearing
  // statements are not listed because they are never opened.
  CerrarAlSalir cerrar{&especGE,      &GestionSIG,           &GestionFallas, &BuscarTamanoEmpr,
                       &SumaLineasLE, &GestionLineasLE,      &BuscarPares,   &E1Totales,
                       &infoGE,       &InfoELEMproy.InfoELEM};
  TEntradaGestion e;
  e.Proyecto = idProyecto;
  e.Operador = idOperador;
  e.Red = idRed;
  // The parameters are read from the row qryParametros is on. This method does not open that
  // dataset, so it must be open already.
  e.Parametros = LeerParametros(def_.qryParametros);

  Abrir(especGE, {});
  if (!especGE.IsEmpty()) {
    especGE.First();
    // The core supplies the list of columns, so a column it starts to need is read without a
    // change here, provided EspecGE has it. An empty code is stored too, so the core finds an
    // entry for each column.
    for (const char* columna : ColumnasEspecGE()) {
      const std::string codigo = Texto(especGE, columna);
      e.EspecGE[columna] = codigo;
      // Prices are keyed by code, not by column, and each code is looked up once. If three columns
      // hold the same code, ObtenerPrecio is called for the first only and Precios gets one entry.
      // An empty code gets none.
      if (!codigo.empty() && !e.Precios.count(codigo))
        e.Precios[codigo] = def_.ObtenerPrecio(codigo, 1);
    }
  }
  especGE.Close();

  const Value operador(idOperador), red(idRed);
  // Two pairs of ids are in use: GestionSIG and GestionFallas are filtered by the arguments, while
  // the line and size queries take the ids current in def_, as do the defaults of the ledger's
  // rows. The inputs describe a single network when the caller passes the current ids.
  const Value operadorActual(def_.OperadorActual), redActual(def_.RedActual);
  Abrir(GestionSIG, {{"idOperador", operador}, {"idRed", red}});
  if (!GestionSIG.IsEmpty()) {
    // Only the first row counts. Without a row, e.SIG keeps the values it was constructed with.
    GestionSIG.First();
    e.SIG = LeerFila<TGestionSIG>(GestionSIG, kGestionSIG);
  }
  GestionSIG.Close();
  Abrir(GestionFallas, {{"idOperador", operador}, {"idRed", red}});
  // Taken before the dataset is closed, since the count is that of the loaded rows.
  e.CantFallas = GestionFallas.RecordCount();
  GestionFallas.Close();
  Abrir(BuscarTamanoEmpr, {{"idOperador", operadorActual}, {"idRed", redActual}});
  e.CantFallasCama = PrimerEntero(BuscarTamanoEmpr, "cantidad");
  Abrir(SumaLineasLE, {{"IdOperador", operadorActual}, {"idRed", redActual}});
  e.LineasRed = PrimerEntero(SumaLineasLE, "CantLineas");
  Abrir(GestionLineasLE, {{"idOperador", operadorActual}});
  e.LineasOperador = PrimerEntero(GestionLineasLE, "CantLineasLE");
  // One opening serves the three sums below, which are columns of the same row.
  AbrirConProyecto(BuscarPares, idProyecto);
  e.CantParesPrim = PrimerEntero(BuscarPares, "CantParesPrim");
  e.CantParesSec = PrimerEntero(BuscarPares, "CantParesSec");
  e.CantParesDir = PrimerEntero(BuscarPares, "CantParesDir");
  AbrirConProyecto(E1Totales, def_.ProyectoActual);
  e.E1 = PrimerEntero(E1Totales, "E1");

  // The core runs before the ledger is opened, so an exception from it leaves no rows pending in
  // either writer.
  const TResultadoGestion r = CalcularCostosGestion(e);
  // Fixes the project and component that Escribir later puts in its deletes.
  InfoELEMproy.Abrir(idProyecto, kCompGestion);
  // The subcomponents of these rows must be among kSubcomponentesGestion, or a rerun would add to
  // the old rows instead of replacing them.
  for (const TFilaELEM& f : r.Ledger) InfoELEMproy.Agregar(f);
  // On a rerun the dataset opens with the project's previous row, and the append puts a second one
  // beside it. The key idProyecto is still met only once on the server, because the old row is
  // deleted there before the new one is inserted.
  AbrirConProyecto(infoGE, idProyecto);
  infoGE.Append();
  // The constructor gives infoGE no handler for new rows, unlike the ledger, so the three ids are
  // set by hand.
  infoGE.FieldByName("idProyecto").SetAsInteger(idProyecto);
  infoGE.FieldByName("idOperador").SetAsInteger(idOperador);
  infoGE.FieldByName("idRed").SetAsInteger(idRed);
  EscribirFilaGE(infoGE, r.InfoGE);
  infoGE.Post();
  // Both statements need their project before the request below, which sends them with the values
  // they hold at that moment.
  ProyectoDe(qryBlanqInfoGE, idProyecto);
  ProyectoDe(qryBlanqInfoSIG, idProyecto);
  // Eight deletes go first: six for the ledger's subcomponents, then InfoGE and InfoSIG. The new
  // ledger rows and the InfoGE row follow in the same transaction. InfoSIG is only cleared, as no
  // row is written to it here. Escribir closes the ledger but leaves infoGE open, and it is closed
  // when this method ends.
  InfoELEMproy.Escribir(kSubcomponentesGestion, {&infoGE}, {&qryBlanqInfoGE, &qryBlanqInfoSIG});
}

}  // namespace client
