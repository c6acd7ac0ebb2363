// The outside-plant module: its queries, the lookups, the defaults of new rows and the steps of
// processes 0 and 1 that read and write through the server.
#include "client/model/PEData.h"

#include <initializer_list>
#include <optional>

#include "client/model/Aritmetica.h"
#include "client/model/CXData.h"
#include "client/model/ConsultasModelo.h"
#include "client/model/CursorEspera.h"
#include "client/model/PreparacionRedes.h"
#include "client/model/Progreso.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

// The constructor sets this pointer as its last step, so it keeps its earlier value if a query
// definition throws. The destructor clears it only while it still points at the object being
// destroyed, so removing an older module does not unregister a newer one.
TPEData* PEData = nullptr;

namespace {

using platform::ClientQuery;
using platform::FieldType;
using platform::Value;

// The leading space lets the text be appended straight after a table name. The two parameter names
// are the ones Parametros fills in, so a filter with other names would need its own code to set
// them.
constexpr const char* kDeLaLocalidad =
    " where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual";

// The statements of the network preparation, in the order they run: each table of the locality
// is cleared, filled from the loops and, for the direct and secondary networks, given the
// canalized percentages of its typification.
struct Sentencia {
  // A pointer to member lets the table be constant and shared by all instances: the constructor,
  // the destructor and PrepararRedes each resolve it with this->*s.Consulta. One new entry is
  // therefore enough for a statement to be defined, run and released.
  ClientQuery TPEData::*Consulta;
  const char* Nombre;
  const char* Sql;
};

// Order matters beyond each delete and its insert. InfoSEC_A sums the ParesMetroCan that
// qryUpdtInfoSec has just written in InfoSEC, and InfoSEC_C is grouped from InfoSEC_B, so both
// sources must be finished first. PorcCanProm is thus an average weighted by pair-metres: 1000 at
// 40 % and 3000 at 80 % give 400 + 2400 = 2800 canalized out of 4000, or 70 %, not 60 %. The
// updates use a left outer join, so a row without typification ends with a null PorcCan, even in
// InfoSEC, where the insert had put 0.
constexpr Sentencia kPreparacion[] = {
    {&TPEData::qryBlanqInfoPrim, "qryBlanqInfoPrim",
     "delete from InfoPRIM where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoPrim, "qryInsInfoPrim",
     "INSERT INTO InfoPrim (idProyecto, idOperador, idRed, idLocalidad, IdCentral, TipoRedPE, "
     "Capacidad, ParesMetro) select b.IdProyecto, b.idOperador, b.idRed, b.idLocalidad, "
     "b.IdCentral, b.TipoRedPE, sum(b.capacidad) as Capacidad, sum(b.ParesMetro) as ParesMetro "
     "from Bucles b where TipoRed='P' and b.idProyecto=:idProyecto and "
     "idLocalidad=:idLocalidadActual group by b.IdProyecto, b.idOperador, b.idRed, "
     "b.idLocalidad, b.IdCentral, b.TipoRedPE"},
    {&TPEData::qryBlanqInfoPrim_A, "qryBlanqInfoPrim_A",
     "delete from InfoPRIM_A where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoPrim_A, "qryInsInfoPrim_A",
     "INSERT INTO InfoPRIM_A (idProyecto, IdCentral, Calibre, idOperador, idRed, idLocalidad, "
     "TipoRedPE, Capacidad,ParesMetro,idItem) select b.IdProyecto, b.IdCentral, b.Calibre, "
     "b.idOperador, b.IdRed, b.idLocalidad, b.TipoRedPE, sum(b.capacidad) as Capacidad, "
     "sum(b.ParesMetro) as ParesMetro, ('CABLE-PROM-PD-' +  CAST(b.TipoRedPE AS char(1)) + '-'+ "
     "CAST(b.Calibre*10 AS char(5))) AS IdItem from Bucles b where b.TipoRed='P' and "
     "b.idProyecto=:IdProyecto and idLocalidad=:idLocalidadActual group by  b.IdProyecto, "
     "b.IdCentral, b.Calibre, b.idOperador, b.idRed, b.idLocalidad, b.TipoRedPE"},
    {&TPEData::qryBlanqInfoDir, "qryBlanqInfoDir",
     "delete from InfoDIR where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoDir, "qryInsInfoDir",
     "INSERT INTO InfoDIR (idProyecto, idOperador, idRed, idLocalidad, IdCentral, TipoRedPE, "
     "Capacidad, ParesMetro) select b.IdProyecto, b.idOperador,  b.idRed, b.idLocalidad, "
     "b.IdCentral, b.TipoRedPE, sum(b.capacidad) as Capacidad, sum(b.ParesMetro) as ParesMetro "
     "from Bucles b where TipoRed='D' and b.idProyecto=:idProyecto and "
     "idLocalidad=:idLocalidadActual group by b.IdProyecto, b.idOperador,  b.idRed, "
     "b.idLocalidad, b.IdCentral, b.TipoRedPE"},
    {&TPEData::qryUpdtInfoDIR, "qryUpdtInfoDIR",
     "UPDATE InfoDir set PorcCan=t.PorcCan, ParesMetroCan= InfoDIR.paresMetro * t.PorcCan / "
     "100.0 from InfoDIR left outer join TipifRedDir t ON (t.idProyecto=InfoDIR.idProyecto and "
     "t.idCentral=InfoDIR.idCentral) where InfoDIR.idProyecto=:idProyecto and "
     "InfoDIR.idLocalidad=:idLocalidadActual"},
    {&TPEData::qryBlanqInfoDir_A, "qryBlanqInfoDir_A",
     "delete from InfoDIR_A where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoDIR_A, "qryInsInfoDIR_A",
     "INSERT INTO InfoDIR_A (idProyecto, idOperador, idRed, idLocalidad, IdCentral, calibre, "
     "TipoRedPE, Capacidad, ParesMetro, idItem) select b.IdProyecto, b.idOperador,  b.idRed, "
     "b.idLocalidad, b.IdCentral, b.calibre, b.TipoRedPE, sum(b.capacidad) as Capacidad, "
     "sum(b.ParesMetro) as ParesMetro, ('CABLE-PROM-PD-' +  CAST(b.TipoRedPE AS char(1)) + '-'+ "
     "CAST(b.Calibre*10 AS char(5))) AS IdItem from Bucles b where TipoRed='D' and "
     "b.idProyecto=:idProyecto and idLocalidad=:idLocalidadActual group by b.IdProyecto, "
     "b.idOperador,  b.idRed, b.idLocalidad, b.IdCentral, b.Calibre, b.TipoRedPE"},
    {&TPEData::qryBlanqInfoSec, "qryBlanqInfoSec",
     "delete from InfoSEC where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoSec, "qryInsInfoSec",
     "INSERT INTO InfoSEC (idProyecto, idOperador, idRed, idLocalidad, IdCentral, "
     "idElementoOrig, TipoRedPE, Capacidad, ParesMetro, porcCan, ParesMetroCan) select "
     "b.IdProyecto, b.idOperador,  b.idRed, b.idLocalidad, b.IdCentral, b.idElementoOrig, "
     "b.TipoRedPE, sum(b.capacidad) as Capacidad, sum(b.ParesMetro) as ParesMetro, 0, 0 from "
     "Bucles b where TipoRed='S' and b.idProyecto=:idProyecto and idLocalidad=:idLocalidadActual "
     "group by b.IdProyecto, b.idOperador,  b.idRed, b.idLocalidad, b.IdCentral, "
     "b.idElementoOrig, b.TipoRedPE"},
    {&TPEData::qryUpdtInfoSec, "qryUpdtInfoSec",
     "UPDATE InfoSec set PorcCan=t.PorcCan, ParesMetroCan= InfoSEC.paresMetro * t.PorcCan / "
     "100.0 from InfoSEC left outer join TipifRedSec t ON (t.idProyecto=InfoSEC.idProyecto and "
     "t.idCentral=InfoSEC.idCentral and T.idDistrito=InfoSEC.idElementoOrig) where "
     "InfoSEC.idProyecto=:idProyecto and InfoSEC.idLocalidad=:idLocalidadActual"},
    {&TPEData::qryBlanqInfoSEC_A, "qryBlanqInfoSEC_A",
     "delete from InfoSEC_A where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoSEC_A, "qryInsInfoSEC_A",
     "INSERT INTO InfoSEC_A (idProyecto, idOperador, idRed, idLocalidad, IdCentral, TipoRedPE, "
     "Capacidad, ParesMetro, ParesMetroCan) select i.IdProyecto, i.idOperador,  i.idRed, "
     "i.idLocalidad, i.IdCentral, i.TipoRedPE, sum(i.capacidad) as Capacidad, sum(i.ParesMetro) "
     "as ParesMetro, sum(ParesMetroCan) as ParesMetroCan from InfoSEC i where "
     "i.idProyecto=:idProyecto and idLocalidad=:idLocalidadActual group by i.IdProyecto, "
     "i.idOperador,  i.idRed, i.idLocalidad, i.IdCentral, i.TipoRedPE"},
    {&TPEData::qryUpdtInfoSEC_A, "qryUpdtInfoSEC_A",
     "UPDATE InfoSEC_A set PorcCanProm = 100.0 * (ParesMetroCan / ParesMetro) from InfoSEC_A "
     "where (ParesMetro>0) and (idProyecto=:idProyecto) and (idLocalidad=:idLocalidadActual)"},
    {&TPEData::qryBlanqInfoSec_B, "qryBlanqInfoSec_B",
     "delete from InfoSEC_B where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoSEC_B, "qryInsInfoSEC_B",
     "INSERT INTO InfoSEC_B (idProyecto, idOperador, idRed, idLocalidad, IdCentral, "
     "idElementoOrig, Calibre, TipoRedPE, Capacidad, ParesMetro) select b.IdProyecto, "
     "b.idOperador,  b.idRed, b.idLocalidad, b.IdCentral, b.idElementoOrig, b.calibre, "
     "b.TipoRedPE, sum(b.capacidad) as Capacidad, sum(b.ParesMetro) as ParesMetro from Bucles b "
     "where TipoRed='S' and b.idProyecto=:idProyecto and idLocalidad=:idLocalidadActual group by "
     "b.IdProyecto, b.idOperador,  b.idRed, b.idLocalidad, b.IdCentral, b.idElementoOrig, "
     "b.calibre, b.TipoRedPE"},
    {&TPEData::qryBlanqInfoSEC_C, "qryBlanqInfoSEC_C",
     "delete from InfoSEC_C where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsInfoSEC_C, "qryInsInfoSEC_C",
     "INSERT INTO InfoSEC_C (idProyecto, idOperador, idRed, idLocalidad, IdCentral, Calibre, "
     "TipoRedPE, Capacidad, ParesMetro,idItem) select i.IdProyecto, i.idOperador, i.IdRed, "
     "i.idLocalidad, i.IdCentral, i.Calibre, i.TipoRedPE, sum(i.capacidad) as Capacidad, "
     "sum(i.ParesMetro) as ParesMetro, ('CABLE-PROM-SEC-' +  CAST(i.TipoRedPE AS char(1)) + '-'+ "
     "CAST(i.Calibre*10 AS char(5))) AS IdItem from InfoSEC_B i where i.idProyecto=:IdProyecto "
     "and idLocalidad=:idLocalidadActual group by  i.IdProyecto, i.idOperador, i.idRed, "
     "i.idLocalidad, i.IdCentral, i.Calibre, i.TipoRedPE"},
    {&TPEData::qryBlanqCantArmarios, "qryBlanqCantArmarios",
     "delete from CantArmarios where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsCantArmarios, "qryInsCantArmarios",
     "INSERT INTO CantArmarios (idProyecto, idOperador, idRed, idLocalidad, IdCentral, TipoRedPE, "
     "Capacidad, CapacidadSecundaria, idItemBloque, NumBloques, tamano, idItemArmario,  "
     "IdItemCamaraArm,IdItemTierraArm, Cantidad) select b.IdProyecto, b.idOperador, b.idRed, "
     "b.idLocalidad, b.IdCentral, b.TipoRedPE, b.capacidad, b.CapacidadSecundaria, ('BLOQUE-'+ "
     "CAST(100 AS char(3))) AS IdItemBloque, ((b.Capacidad+b.CapacidadSecundaria)/100) as "
     "NumBloques, ta.Tamano, ('ARMARIO-'+ CAST(ta.Tamano AS char(5))) AS IdItemArmario, "
     "'CAMARA-ARM' AS IdItemCamaraArm, 'SIST-TIERRA-ARM' AS IdItemTierraArm, count(b.capacidad)   "
     "as Cantidad from Bucles b left outer join TamArmarios ta ON (ta.capacidad=B.Capacidad) "
     "where TipoRed='P' and b.tipoElementoDest='A'    and b.idProyecto=:idProyecto and "
     "idLocalidad=:idLocalidadActual group by b.IdProyecto, b.idOperador, b.idRed, "
     "b.idLocalidad, b.IdCentral, b.TipoRedPE, b.Capacidad, b.CapacidadSecundaria,ta.tamano"},
    {&TPEData::qryBlanqCantCajas, "qryBlanqCantCajas",
     "delete from CantCajas where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual"},
    {&TPEData::qryInsCantCajas, "qryInsCantCajas",
     "INSERT INTO CantCajas (idProyecto, idOperador, idRed, idLocalidad, IdCentral, TipoRed, "
     "TipoRedPE, TipoElementoDest, Capacidad, CantidadTotal) select b.IdProyecto, b.idOperador, "
     "b.idRed, b.idLocalidad, b.IdCentral, b.TipoRed, b.TipoRedPE, b.TipoElementoDest, "
     "b.capacidad, count(b.capacidad) as CantidadTotal from Bucles b left outer join "
     "TamArmarios ta ON (ta.capacidad=B.Capacidad) where (TipoRed='D' or TipoRed='S') and "
     "b.tipoElementoDest<>'R'    and b.idProyecto=:idProyecto and idLocalidad=:idLocalidadActual "
     "group by b.IdProyecto, b.idOperador, b.idRed, b.idLocalidad, b.IdCentral, b.TipoRed, "
     "b.TipoRedPE, b.TipoElementoDest, b.Capacidad"},
};

// The columns of a new InfoPE row that stay empty (the others that are numbers start at 0).
constexpr const char* kInfoPEVacios[] = {
    "CantParesCajasMuralesDir",  "CantParesCajasMuralesSec", "CantTotalParesCajasDir",
    "CantTotalParesCajasSec",    "CostoRedAereaDirecta",     "CostoRedAereaSecundaria",
    "CostoCajasEnPoste",         "CostoCajasEnMuro",         "CostoStrips",
    "CostoAcometidasMuralesDir", "CostoAcometidasPostesDir", "CostoAcometidasMuralesSec",
    "CostoAcometidasPostesSec",  "CostoInstalacionesExtSec", "CostoInstalacionesExtDir",
    "CostoInalambrica"};

// The columns of a new InfoPE row that take the model parameter of the same name.
constexpr const char* kInfoPEParametros[] = {"DistPromEntrCam_RP_RD", "DistPromEntrCamSec"};

// Columns of InfoPE that the preparation sets to 0 in every row it makes.
constexpr const char* kInfoPECeros[] = {"CantParesCajasMuralesDir",
                                        "CantTotalParesCajasDir",
                                        "CantParesCajasMuralesSec",
                                        "CantTotalParesCajasSec",
                                        "CantAbonadosPosteDir",
                                        "CantAbonadosMuroDir",
                                        "CantAbonadosPosteSec",
                                        "CantAbonadosMuroSec",
                                        "CantCableCanSec",
                                        "CostoCableCanSec",
                                        "CantBloques"};

// Decides which columns are zeroed in new InfoPE rows and in the InfoRED row. A type that is not
// listed counts as non-numeric, so its columns are left as the dataset created them.
bool EsNumero(FieldType t) {
  switch (t) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Largeint:
      return true;
    default:
      return false;
  }
}

// Both sides are put in upper case before comparing, so the spelling in the lists need not match
// the case in which the server reports a column.
template <typename Lista>
bool EnLista(const std::string& nombre, const Lista& lista) {
  for (const char* n : lista) {
    if (common::Mayusculas(nombre) == common::Mayusculas(n)) return true;
  }
  return false;
}

// Keeps a null column apart from a stored 0, a difference AsInteger alone would not pass on.
// TipoRedPEDeFila receives the optional and settles which network type applies to the row.
std::optional<std::int32_t> EnteroOpcional(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  if (f.IsNull()) return std::nullopt;
  return f.AsInteger();
}

// Sets the project and the locality of a statement or dataset of one locality.
void Parametros(ClientQuery& q, std::int32_t proyecto, const std::string& localidad) {
  // An open dataset still holds the rows of the previous project or locality, so it is closed
  // before its parameters change and has to be opened again to fetch the new ones.
  if (q.Active()) q.Close();
  // Some statements spell the parameter :IdProyecto and others :idProyecto, so this call depends
  // on parameter names being matched without regard to case.
  q.ParamByName("idProyecto").SetAsInteger(proyecto);
  // FindParam returns null for an absent name, so a statement filtered by project alone can also
  // pass through here.
  if (q.GetParams().FindParam("idLocalidadActual") != nullptr)
    q.ParamByName("idLocalidadActual").SetAsString(localidad);
}

void AbrirLocalidad(ClientQuery& q, std::int32_t proyecto, const std::string& localidad) {
  Parametros(q, proyecto, localidad);
  q.Open();
}

// Closes the datasets a step opened when it ends, however it ends: an edit left pending is
// cancelled, unsent changes are dropped.
class CerrarAlSalir {
 public:
  // Declare the guard before the first dataset is opened, so that an exception in any later line
  // still closes what was opened. It stores plain pointers and owns nothing; the queries must
  // outlive it, as the members of TPEData do.
  CerrarAlSalir(std::initializer_list<ClientQuery*> consultas) : consultas_(consultas) {}
  ~CerrarAlSalir() {
    for (ClientQuery* q : consultas_) {
      // A listed dataset may be closed already, because its reader finished with it, or may never
      // have been opened, because an earlier step threw. Both cases are passed over, so a step can
      // list everything it might open.
      if (!q->Active()) continue;
      if (q->State() != platform::DataSetState::Browse) q->Cancel();
      q->Close();
    }
  }
  // A copy would close the same datasets when its own scope ended, possibly while the step was
  // still reading them.
  CerrarAlSalir(const CerrarAlSalir&) = delete;
  CerrarAlSalir& operator=(const CerrarAlSalir&) = delete;

 private:
  std::vector<ClientQuery*> consultas_;
};

// A row of InfoPRIM, InfoDIR or InfoSEC_A; `porcentaje` names its canalized percentage (none
// for the primary network).
TRedCentral LeerRed(const platform::DataSet& ds, const char* porcentaje) {
  TRedCentral r;
  r.IdProyecto = ds.FieldByName("idProyecto").AsInteger();
  r.IdOperador = ds.FieldByName("idOperador").AsInteger();
  r.idRed = ds.FieldByName("idRed").AsInteger();
  r.IdLocalidad = ds.FieldByName("idLocalidad").AsString();
  r.IdCentral = ds.FieldByName("idCentral").AsString();
  r.Capacidad = ds.FieldByName("Capacidad").AsLargeInt();
  r.ParesMetro = ds.FieldByName("ParesMetro").AsFloat();
  // InfoDIR passes PorcCan and InfoSEC_A passes PorcCanProm, the weighted average. With a null
  // name the three percentage fields keep the initial values of TRedCentral, since these columns
  // are not read at all for InfoPRIM.
  if (porcentaje != nullptr) {
    r.PorcCan = ds.FieldByName(porcentaje).AsFloat();
    r.PorcCanTipico = ds.FieldByName("PorcCanTipico").AsFloat();
    r.ParesMetroCanTipico = ds.FieldByName("ParesMetroCanTipico").AsFloat();
  }
  return r;
}

// The rows of a work table of the locality, read and closed.
std::vector<TRedCentral> LeerRedes(ClientQuery& q, std::int32_t proyecto,
                                   const std::string& localidad, const char* porcentaje) {
  // The rows are copied into a vector, so the calculation works without a cursor and does not
  // depend on the dataset's position. If a field read throws, the Close below is skipped and the
  // caller's CerrarAlSalir does that job.
  AbrirLocalidad(q, proyecto, localidad);
  std::vector<TRedCentral> redes;
  for (q.First(); !q.Eof(); q.Next()) redes.push_back(LeerRed(q, porcentaje));
  q.Close();
  return redes;
}

}  // namespace

// The constructor describes the queries; parameters are set and rows fetched later, by the steps
// and lookups. LocalidadActual is initialized from a member of InfoELEM, and members are built in
// the order the class declares them, so InfoELEM has to stay declared before LocalidadActual.
TPEData::TPEData(TDefDataX& def)
    : InfoELEM(def, "InfoELEM", TLedgerELEM::Alcance::Localidad, false),
      LocalidadActual(InfoELEM.LocalidadActual),
      def_(def) {
  DefinirConsultaModelo(
      def, Bucles, "Bucles", "select * from Bucles where idProyecto=:idProyecto", "bucles",
      "idProyecto;idCentral;TipoRed;TipoElementoOrig;idElementoOrig;TipoElementoDest;"
      "idElementoDest");
  DefinirConsulta(def, TipifRedDir, "TipifRedDir",
                  std::string("select * from TipifRedDir") + kDeLaLocalidad, "TipifRedDir",
                  "idProyecto;idCentral");
  DefinirConsulta(def, TipifRedSec, "TipifRedSec",
                  std::string("select * from TipifRedSec") + kDeLaLocalidad, "TipifRedSec",
                  "idProyecto;idCentral;idDistrito");
  DefinirConsulta(def, TipifMural, "TipifMural",
                  std::string("select * from TipifMural") + kDeLaLocalidad, "TipifMural",
                  "idProyecto;idCentral");
  DefinirConsulta(def, qryResistividades, "qryResistividades", "select * from Resistividades");
  DefinirConsulta(def, EspecPE, "EspecPE", "select * from EspecPE");

  // The lookup tables are read by steps: the row taken is the one with the smallest Escala not
  // below the value asked for. With steps 10, 20 and 50, a value of 12 takes row 20, 50 takes row
  // 50 itself, and 60 finds no row.
  DefinirConsulta(def, BuscarBastidores, "BuscarBastidores",
                  "select * from Bastidores where escala IN (select min(escala) from Bastidores "
                  "where Escala>=:Escala)");
  // The network filters are needed twice. Inside, they find the smallest step of that TipoRed and
  // TipoRedPE; outside, they reject rows of other networks that happen to have the same Escala.
  // Dropping the outer pair could return another network's Valor.
  DefinirConsulta(def, BuscarTipif, "BuscarTipif",
                  "select * from Tipificaciones where escala IN (select min(escala) from "
                  "Tipificaciones where (Escala>=:Escala) and (TipoRed=:TipoRed) and "
                  "(TipoRedPE=:TipoRedPE)) and (TipoRed=:TipoRed) and (TipoRedPE=:TipoRedPE)");
  // The element type appears under two parameter names, and both must get the same value. With
  // different values, the minimum capacity of one type would be searched for among the rows of the
  // other.
  DefinirConsulta(def, BuscarCapacidadElemento, "BuscarCapacidadElemento",
                  "select TipoElemento, Capacidad from CapacidadElemento where "
                  "tipoElemento=:TipoElemento and Capacidad IN (select min(capacidad) from "
                  "CapacidadElemento where TipoElemento=:TipoElemento1 and "
                  "Capacidad>=:capacidad)");
  // Same step rule, by number of ducts: with rows for 2, 4 and 8, a request for 5 uses the row for
  // 8. The repaving table below works the same way.
  DefinirConsulta(def, BuscarRelacDuctos, "BuscarRelacDuctos",
                  "select * from RelacDuctos where NumDuctos IN (select min(NumDuctos) from "
                  "RelacDuctos where NumDuctos>=:NumDuctos)");
  DefinirConsulta(def, BuscarRelacRepav, "BuscarRelacRepav",
                  "select * from RelacRepav where NumDuctos IN (select min(NumDuctos) from "
                  "RelacRepav where NumDuctos>=:NumDuctos)");
  DefinirConsulta(def, BuscarRelacCamaras, "BuscarRelacCamaras",
                  "select * from RelacCamaras where escala IN (select min(escala) from "
                  "RelacCamaras where Escala>=:Escala)");

  for (const Sentencia& s : kPreparacion) DefinirConsulta(def, this->*s.Consulta, s.Nombre, s.Sql);
  DefinirConsultaModelo(def, InfoPRIM, "InfoPRIM",
                        std::string("select * from InfoPRIM") + kDeLaLocalidad, "InfoPRIM",
                        "idProyecto;idCentral");
  DefinirConsultaModelo(def, InfoDIR, "InfoDIR",
                        std::string("select * from InfoDIR") + kDeLaLocalidad, "InfoDIR",
                        "idProyecto;idCentral");
  DefinirConsultaModelo(def, InfoDIR_A, "InfoDIR_A",
                        std::string("select * from InfoDIR_A") + kDeLaLocalidad, "InfoDIR_A",
                        "idProyecto;idCentral;Calibre");
  DefinirConsultaModelo(def, InfoSEC_A, "InfoSEC_A",
                        std::string("select * from InfoSEC_A") + kDeLaLocalidad, "InfoSEC_A",
                        "idProyecto;idCentral");
  DefinirConsultaModelo(def, infoSEC_C, "infoSEC_C",
                        std::string("select * from InfoSEC_C") + kDeLaLocalidad, "InfoSEC_C",
                        "idProyecto;idCentral;Calibre");

  // This delete is kept out of kPreparacion because InfoPE belongs to process 1: PrepararInfoPE
  // hands it over together with the new rows, whereas process 0 leaves InfoPE alone.
  DefinirConsulta(def, qryBlanqInfoPE, "qryBlanqInfoPE",
                  std::string("delete from InfoPE") + kDeLaLocalidad);
  DefinirConsultaModelo(def, InfoPE, "InfoPE", std::string("select * from InfoPE") + kDeLaLocalidad,
                        "InfoPE", "idProyecto;idCentral");
  // Turns counts of elements into pairs: 12 boxes of 10 pairs and 3 of 20 in the same group give
  // 120 + 60 = 180. TipoRed is not among the grouping columns, so direct and secondary pairs with
  // the same destination type are added together.
  DefinirConsulta(def, qrySumaCantCajasStrips, "qrySumaCantCajasStrips",
                  "select idproyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, "
                  "TipoElementoDest, sum(CantidadTotal*Capacidad) AS CantPares from CantCajas "
                  "where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual group by "
                  "idproyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, "
                  "TipoElementoDest order by idproyecto, idOperador, idRed, idLocalidad, "
                  "idCentral, TipoRedPE, TipoElementoDest");
  DefinirConsultaModelo(def, InfoRED, "InfoRED",
                        "select * from InfoRED i where i.idProyecto=:idProyecto and "
                        "i.idLocalidad=:idLocalidadActual",
                        "infoRED", "idProyecto;idLocalidad");

  // These are the six datasets that processes 0 and 1 edit and send to the server. InfoPRIM is
  // only read by those processes, so it is not in the list.
  for (ClientQuery* q : {&InfoDIR, &InfoDIR_A, &InfoSEC_A, &infoSEC_C, &InfoPE, &InfoRED})
    q->SetAllOrNothing(true);

  // Fills the defaults of an appended row before the step writes its own values. It reads the
  // model parameters from qryParametros, which must therefore be open and placed on its row
  // whenever an InfoPE row is added.
  InfoPE.OnNewRecord = [this](platform::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      platform::Field& f = ds.Fields(i);
      const std::string& nombre = f.FieldName();
      // This test comes before the numeric one so that a parameter column takes its model value;
      // if it were tested later, a numeric parameter would be set to 0 instead.
      if (EnLista(nombre, kInfoPEParametros)) {
        f.SetValue(def_.qryParametros.FieldByName(nombre).GetValue());
      } else if (EsNumero(f.DataType()) && !EnLista(nombre, kInfoPEVacios)) {
        f.SetAsInteger(0);
      }
    }
  };
  PEData = this;
}

TPEData::~TPEData() {
  if (PEData == this) PEData = nullptr;
  // The body of a destructor runs before the members are destroyed, so each query is handed to
  // Soltar while it still exists; def_ has to outlive this object. A query newly defined in the
  // constructor must be added here too, unless it is an entry of kPreparacion, which the last loop
  // covers.
  for (ClientQuery* q : {&Bucles,
                         &TipifRedDir,
                         &TipifRedSec,
                         &TipifMural,
                         &qryResistividades,
                         &EspecPE,
                         &BuscarBastidores,
                         &BuscarTipif,
                         &BuscarCapacidadElemento,
                         &BuscarRelacDuctos,
                         &BuscarRelacRepav,
                         &BuscarRelacCamaras,
                         &InfoPRIM,
                         &InfoDIR,
                         &InfoDIR_A,
                         &InfoSEC_A,
                         &infoSEC_C,
                         &qryBlanqInfoPE,
                         &InfoPE,
                         &qrySumaCantCajasStrips,
                         &InfoRED}) {
    def_.Soltar(*q);
  }
  for (const Sentencia& s : kPreparacion) def_.Soltar(this->*s.Consulta);
}

// ---------------------------------------------------------------- specifications and lookups

void TPEData::AbrirEspecificaciones() {
  Reabrir(qryResistividades);
  qryResistividades.SetIndexFieldNames("Calibre");
  Reabrir(EspecPE);
  EspecPE.SetIndexFieldNames("TipoRedPE");
}

// On success EspecPE is left on the row found, and callers read its columns straight from there,
// so nothing may move that dataset between the call and the reads. Unlike the step lookups, this
// one wants an exact match: type 3 does not fall through to type 4.
bool TPEData::BuscarEspecPE(std::int32_t tipoRedPE) {
  // FindKey compares against the index fields, so one is supplied if none has been set.
  if (EspecPE.IndexFieldNames().empty()) EspecPE.SetIndexFieldNames("TipoRedPE");
  return EspecPE.FindKey({Value(tipoRedPE)});
}

// Common path of the step lookups: set the parameters, open, take one column of the first row,
// close. The result is an empty Value when no step is large enough, and callers that must tell
// this from real data have to check for null before converting.
Value TPEData::Buscar(ClientQuery& query,
                      const std::vector<std::pair<const char*, Value>>& parametros,
                      const char* campo) {
  // The query can still be open if an earlier lookup threw between Open and Close; closing it here
  // makes the next Open use the new parameters.
  if (query.Active()) query.Close();
  for (const auto& [nombre, valor] : parametros) query.ParamByName(nombre).SetValue(valor);
  query.Open();
  // The value is taken out before Close, because the field has no current row to read from once
  // the dataset is closed.
  Value v = query.IsEmpty() ? Value() : query.FieldByName(campo).GetValue();
  query.Close();
  return v;
}

double TPEData::ObtenerTamanoBastidor(long double escala) {
  return Buscar(BuscarBastidores, {{"Escala", Value(static_cast<double>(escala))}}, "Tamano")
      .ToDouble();
}

// PrepararRedes calls this with D or S and the row's own canalized percentage as the scale. With
// steps at 20, 40 and 60 for that network type, a percentage of 35 returns the Valor of step 40.
double TPEData::ObtenerTipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                                    long double escala) {
  return Buscar(BuscarTipif,
                {{"Escala", Value(static_cast<double>(escala))},
                 {"TipoRed", Value(tipoRed)},
                 {"TipoRedPE", Value(tipoRedPE)}},
                "Valor")
      .ToDouble();
}

std::int32_t TPEData::ObtenerCapacidadElemento(const std::string& tipoElemento,
                                               std::int32_t capacidad) {
  // The same type goes to both parameters, as the statement requires. If an element comes in
  // capacities 10, 20 and 50, asking for 30 yields 50, the next size that holds it.
  return static_cast<std::int32_t>(Buscar(BuscarCapacidadElemento,
                                          {{"TipoElemento", Value(tipoElemento)},
                                           {"TipoElemento1", Value(tipoElemento)},
                                           {"capacidad", Value(capacidad)}},
                                          "Capacidad")
                                       .ToInt64());
}

std::int32_t TPEData::ObtenerCantidadDuctos(std::int32_t numDuctos) {
  return static_cast<std::int32_t>(
      Buscar(BuscarRelacDuctos, {{"NumDuctos", Value(numDuctos)}}, "Cantidad").ToInt64());
}

double TPEData::ObtenerAnchoRepavimento(std::int32_t numDuctos) {
  return Buscar(BuscarRelacRepav, {{"NumDuctos", Value(numDuctos)}}, "Ancho").ToDouble();
}

std::string TPEData::ObtenerItemCamara(std::int32_t escala) {
  const Value v = Buscar(BuscarRelacCamaras, {{"Escala", Value(escala)}}, "idItem");
  // An empty string covers two cases: no row reaches the scale, or the row found has a null
  // idItem. The caller cannot tell them apart.
  return v.IsNull() ? std::string() : v.ToString();
}

// ---------------------------------------------------------------- process 0

void TPEData::PrepararRedes(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera cursor;
  def_.ProyectoActual = idProyecto;
  Progreso("Primaria y directa");
  // Moves the project list to the project being prepared. It is skipped for project 0 or a closed
  // list, and the result of the search is not used, so a project absent from the list does not
  // stop the preparation.
  if (idProyecto != 0 && def_.qryProyectos.Active()) {
    def_.qryProyectos.SetIndexFieldNames("idProyecto");
    def_.qryProyectos.FindKey({Value(idProyecto)});
  }

  // All parameters are set before anything runs, and the statements go to the server in a single
  // call, in the order of kPreparacion.
  std::vector<const ClientQuery*> sentencias;
  for (const Sentencia& s : kPreparacion) {
    ClientQuery& q = this->*s.Consulta;
    Parametros(q, idProyecto, idLocalidad);
    sentencias.push_back(&q);
  }
  ClientQuery::ExecSQL(sentencias);

  CerrarAlSalir cerrar({&InfoDIR, &InfoDIR_A, &InfoSEC_A, &infoSEC_C});
  AbrirLocalidad(InfoDIR, idProyecto, idLocalidad);
  for (InfoDIR.First(); !InfoDIR.Eof(); InfoDIR.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoDIR, "TipoRedPE"), false);
    // The row's own PorcCan serves as the scale, so the typical percentage is that of the next
    // step at or above it. The lookup uses a different query and does not disturb the position in
    // InfoDIR.
    const double tipico = ObtenerTipificacion("D", tipo, InfoDIR.FieldByName("PorcCan").AsFloat());
    // Posted rows stay in the dataset until ApplyUpdates at the end. If a later row or table
    // throws, the guard closes the datasets and none of these edits is sent.
    InfoDIR.Edit();
    InfoDIR.FieldByName("PorcCanTipico").SetAsFloat(tipico);
    InfoDIR.FieldByName("ParesMetroCanTipico")
        .SetAsFloat(ParesMetroCanTipicoDir(tipico, InfoDIR.FieldByName("ParesMetro").AsFloat()));
    InfoDIR.Post();
  }
  AbrirLocalidad(InfoDIR_A, idProyecto, idLocalidad);
  for (InfoDIR_A.First(); !InfoDIR_A.Eof(); InfoDIR_A.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoDIR_A, "TipoRedPE"), false);
    // A row of type 0, or of a type without a specification, is skipped rather than treated as an
    // error, and its two aerial network columns stay as the insert left them.
    if (tipo == 0 || !BuscarEspecPE(tipo)) continue;
    InfoDIR_A.Edit();
    InfoDIR_A.FieldByName("idRedAereaPostes")
        .SetValue(EspecPE.FieldByName("idRedAereaPostesTipica").GetValue());
    InfoDIR_A.FieldByName("idRedAereaMural")
        .SetValue(EspecPE.FieldByName("idRedAereaMuralTipica").GetValue());
    InfoDIR_A.Post();
  }

  Progreso("Secundaria");
  AbrirLocalidad(InfoSEC_A, idProyecto, idLocalidad);
  for (InfoSEC_A.First(); !InfoSEC_A.Eof(); InfoSEC_A.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoSEC_A, "TipoRedPE"), false);
    // The secondary network uses PorcCanProm as its scale, because InfoSEC_A joins all the
    // districts of a central and network type and only their weighted average is available at this
    // level.
    const double tipico =
        ObtenerTipificacion("S", tipo, InfoSEC_A.FieldByName("PorcCanProm").AsFloat());
    InfoSEC_A.Edit();
    InfoSEC_A.FieldByName("PorcCanTipico").SetAsFloat(tipico);
    InfoSEC_A.FieldByName("ParesMetroCanTipico")
        .SetAsFloat(ParesMetroCanTipicoSec(tipico, InfoSEC_A.FieldByName("ParesMetro").AsFloat()));
    InfoSEC_A.Post();
  }
  AbrirLocalidad(infoSEC_C, idProyecto, idLocalidad);
  for (infoSEC_C.First(); !infoSEC_C.Eof(); infoSEC_C.Next()) {
    // Here TipoRedPEDeFila gets true, where the direct table passes false, and there is no
    // separate test for 0: a row is skipped only if the resulting type has no specification.
    if (!BuscarEspecPE(TipoRedPEDeFila(EnteroOpcional(infoSEC_C, "TipoRedPE"), true))) continue;
    infoSEC_C.Edit();
    infoSEC_C.FieldByName("idRedAereaPostes")
        .SetValue(EspecPE.FieldByName("idRedAereaPostesTipica").GetValue());
    infoSEC_C.FieldByName("idRedAereaMural")
        .SetValue(EspecPE.FieldByName("idRedAereaMuralTipica").GetValue());
    infoSEC_C.Post();
  }

  // No work goes with these two messages: CantArmarios and CantCajas were already filled by the
  // statements at the end of kPreparacion.
  Progreso("Armarios");
  Progreso("Cajas");
  // The four tables are sent together and only after every loop has finished, so a failure in the
  // secondary part also holds back the direct rows.
  ClientQuery::ApplyUpdates({&InfoDIR, &InfoDIR_A, &InfoSEC_A, &infoSEC_C});
  Progreso("");
}

// ---------------------------------------------------------------- process 1

void TPEData::PrepararInfoPE(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera cursor;
  Progreso("Preparación inicial de InfoPE");
  CerrarAlSalir cerrar(
      {&InfoPRIM, &InfoSEC_A, &InfoDIR, &qrySumaCantCajasStrips, &TipifMural, &InfoPE, &InfoRED});

  TEntradaInfoPE e;
  e.Proyecto = idProyecto;
  e.Localidad = idLocalidad;
  e.Primaria = LeerRedes(InfoPRIM, idProyecto, idLocalidad, nullptr);
  e.SecundariaA = LeerRedes(InfoSEC_A, idProyecto, idLocalidad, "PorcCanProm");
  e.Directa = LeerRedes(InfoDIR, idProyecto, idLocalidad, "PorcCan");
  // The centrals come from the other module, so CXData must already be set and its Centrales
  // dataset ready to be read.
  e.Centrales = LeerCentrales(CXData->Centrales);
  AbrirLocalidad(qrySumaCantCajasStrips, idProyecto, idLocalidad);
  for (qrySumaCantCajasStrips.First(); !qrySumaCantCajasStrips.Eof();
       qrySumaCantCajasStrips.Next()) {
    // The values are matched by position, so they must follow the order of the members in the
    // structure that ParesTerminales holds.
    e.ParesTerminales.push_back({qrySumaCantCajasStrips.FieldByName("idProyecto").AsInteger(),
                                 qrySumaCantCajasStrips.FieldByName("idCentral").AsString(),
                                 qrySumaCantCajasStrips.FieldByName("TipoElementoDest").AsString(),
                                 qrySumaCantCajasStrips.FieldByName("CantPares").AsLargeInt()});
  }
  qrySumaCantCajasStrips.Close();
  AbrirLocalidad(TipifMural, idProyecto, idLocalidad);
  for (TipifMural.First(); !TipifMural.Eof(); TipifMural.Next()) {
    // A central without a TipifMural row gets no entry, which leaves the choice of its RedMural to
    // ConstruirInfoPE.
    e.RedMural.emplace(TipifMural.FieldByName("idCentral").AsString(),
                       TipifMural.FieldByName("RedMural").AsInteger());
  }
  TipifMural.Close();
  e.idItemInalambrica = def_.qryParametros.FieldByName("idItemInalambrica").AsString();
  e.PorcOcupacionStrips = def_.qryParametros.FieldByName("PorcOcupacionStrips").AsFloat();

  const TSalidaInfoPE salida = ConstruirInfoPE(e);

  AbrirLocalidad(InfoRED, idProyecto, idLocalidad);
  // The locality has one general InfoRED row, added only if there is none; an existing row keeps
  // its data on later runs. RedDeLaLocalidad holds operator and network in that order, and when it
  // is empty no row is created.
  if (salida.RedDeLaLocalidad && InfoRED.IsEmpty()) {
    InfoRED.Append();
    for (int i = 0; i < InfoRED.FieldCount(); ++i) {
      platform::Field& f = InfoRED.Fields(i);
      // The zeros go in before the identifiers: some of those are numeric columns too, and filling
      // them afterwards would wipe the project, operator and network.
      if (EsNumero(f.DataType())) f.SetAsInteger(0);
    }
    InfoRED.FieldByName("IdProyecto").SetAsInteger(idProyecto);
    InfoRED.FieldByName("idLocalidad").SetAsString(idLocalidad);
    InfoRED.FieldByName("IdOperador").SetAsInteger(salida.RedDeLaLocalidad->first);
    InfoRED.FieldByName("idRed").SetAsInteger(salida.RedDeLaLocalidad->second);
    InfoRED.Post();
  }

  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  // The rows are rebuilt from nothing, so the aerial percentages that CalcularPorcRedAerea stored
  // in an earlier run are lost and that step has to be run again after this one.
  InfoPE.EmptyTable();
  for (const TFilaInfoPE& fila : salida.Filas) {
    InfoPE.Append();
    const auto entero = [&](const char* campo, std::int32_t v) {
      InfoPE.FieldByName(campo).SetAsInteger(v);
    };
    const auto real = [&](const char* campo, double v) { InfoPE.FieldByName(campo).SetAsFloat(v); };
    // Four of these columns, the wall-box and total box pairs of both networks, are also in
    // kInfoPEVacios, so the new-row defaults leave them empty. This loop is what gives them a 0 in
    // prepared rows, while a row added elsewhere keeps them null.
    for (const char* campo : kInfoPECeros) entero(campo, 0);
    entero("IdProyecto", fila.IdProyecto);
    entero("IdOperador", fila.IdOperador);
    entero("idRed", fila.idRed);
    InfoPE.FieldByName("IdLocalidad").SetAsString(fila.IdLocalidad);
    InfoPE.FieldByName("IdCentral").SetAsString(fila.IdCentral);
    entero("TipoRedPE", fila.TipoRedPE);
    InfoPE.FieldByName("idItemInalambrica").SetAsString(fila.idItemInalambrica);
    entero("CantLineas", fila.CantLineas);
    entero("CantLineasAlambrica", fila.CantLineasAlambrica);
    entero("CantLineasInalambrica", fila.CantLineasInalambrica);
    entero("CantAbonadosEnServicio", fila.CantAbonadosEnServicio);
    entero("CantAbonadosAlambrica", fila.CantAbonadosAlambrica);
    entero("CantAbonadosInalambrica", fila.CantAbonadosInalambrica);
    entero("CantAbonadosStrips", fila.CantAbonadosStrips);
    entero("CantAbonadosCajas", fila.CantAbonadosCajas);
    entero("RedMural", fila.RedMural);
    entero("CapacidadPrim", fila.CapacidadPrim);
    real("ParesMetroPrim", fila.ParesMetroPrim);
    entero("CapacidadDir", fila.CapacidadDir);
    real("ParesMetroDir", fila.ParesMetroDir);
    real("PorcCanDir", fila.PorcCanDir);
    real("PorcCanDirTipico", fila.PorcCanDirTipico);
    real("ParesMetroCanDirTipico", fila.ParesMetroCanDirTipico);
    entero("CapacidadSec", fila.CapacidadSec);
    real("ParesMetroSec", fila.ParesMetroSec);
    real("PorcCanSec", fila.PorcCanSec);
    real("PorcCanSecTipico", fila.PorcCanSecTipico);
    real("ParesMetroCanSecTipico", fila.ParesMetroCanSecTipico);
    InfoPE.Post();
  }
  // The delete gets its project and locality here, before it is handed over with the new rows. It
  // clears InfoPE alone; InfoRED is sent in the same call but its existing row is not deleted.
  Parametros(qryBlanqInfoPE, idProyecto, idLocalidad);
  EscribirConBlanqueo({&InfoPE, &InfoRED}, qryBlanqInfoPE);
}

// Runs after PrepararInfoPE, whose rows supply RedMural and ParesMetroDir, and overwrites the four
// aerial percentages of each central. It can be repeated, because it reads none of the columns it
// writes.
void TPEData::CalcularPorcRedAerea(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera cursor;
  Progreso("Porcentajes de red aérea");
  OrigenActual = "CALRA";
  CerrarAlSalir cerrar({&InfoPE});
  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  // The rows are walked in key order, and the loop changes no key column, so posting a row does
  // not move it and Next neither skips nor repeats one.
  InfoPE.SetIndexFieldNames("idProyecto;idCentral");
  for (InfoPE.First(); !InfoPE.Eof(); InfoPE.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoPE, "TipoRedPE"), true);
    // Process 0 skips a type without specification, but here it is an error that names the type.
    // As nothing is sent until the loop ends, one such row leaves the stored percentages of the
    // whole locality unchanged.
    if (!BuscarEspecPE(tipo)) throw ECalculo(kMsgSinEspecPE + std::to_string(tipo));
    // The four percentages are matched by position: wall and pole for the direct network, then
    // wall and pole for the secondary. A change in the member order of TPorcRedAerea would swap
    // them without a compile error.
    const TPorcRedAerea espec{EspecPE.FieldByName("PorcRedAereaMuralDir").AsFloat(),
                              EspecPE.FieldByName("PorcRedAereaPostesDir").AsFloat(),
                              EspecPE.FieldByName("PorcRedAereaMuralSec").AsFloat(),
                              EspecPE.FieldByName("PorcRedAereaPostesSec").AsFloat()};
    // The specification gives only the typical split; the row's RedMural and its direct
    // pair-metres are passed with it so that the result fits this central.
    const TPorcRedAerea p =
        PorcentajesRedAerea(InfoPE.FieldByName("RedMural").AsInteger(),
                            InfoPE.FieldByName("ParesMetroDir").AsFloat(), espec);
    InfoPE.Edit();
    InfoPE.FieldByName("PorcRedAereaMuralDir").SetAsFloat(p.MuralDir);
    InfoPE.FieldByName("PorcRedAereaPostesDir").SetAsFloat(p.PostesDir);
    InfoPE.FieldByName("PorcRedAereaMuralSec").SetAsFloat(p.MuralSec);
    InfoPE.FieldByName("PorcRedAereaPostesSec").SetAsFloat(p.PostesSec);
    InfoPE.Post();
  }
  InfoPE.ApplyUpdates();
}

}  // namespace client
