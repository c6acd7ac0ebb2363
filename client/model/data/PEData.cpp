// The outside-plant module: its queries, the lookups, the defaults of new rows and the steps of
// processes 0 and 1 that read and write through the server.
#include "client/model/data/PEData.h"

#include <bit>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <variant>

#include "client/model/core/outside_plant/CosteoAcometidas.h"
#include "client/model/core/outside_plant/CosteoCajasStrips.h"
#include "client/model/core/outside_plant/CosteoInstalaciones.h"
#include "client/model/core/outside_plant/CosteoPrimariaDirecta.h"
#include "client/model/core/outside_plant/CosteoRedAerea.h"
#include "client/model/core/outside_plant/CosteoRedSecundaria.h"
#include "client/model/core/outside_plant/PreparacionRedes.h"
#include "client/model/core/outside_plant/TotalesRED.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/Progreso.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::ClientQuery;
using platform::FieldType;
using platform::Value;

// The clause starts with a space because it is appended straight to a "select * from X" or "delete
// from X", and an " order by" can follow it. Its two parameter names are the ones Parametros and
// AbrirSinLocalidad fill, so a rename has to be made in all three places.
constexpr const char* kDeLaLocalidad =
    " where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual";

}  // namespace

// The statements of the network preparation, in the order they run: each table of the locality
// is cleared, filled from the loops and, for the direct and secondary networks, given the
// canalized percentages of its typification.
const TPEData::Sentencia TPEData::kPreparacion[] = {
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

namespace {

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

// The field types that a new row can start at 0. Text, dates and the remaining types answer false,
// so the loops over new InfoPE and InfoRED rows leave those fields as they are.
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

// The comparison ignores case because column names are spelled differently across the statements
// and tables here (IdProyecto, idProyecto, idproyecto). An exact comparison could miss a listed
// column and so give it the wrong default.
template <typename Lista>
bool EnLista(const std::string& nombre, const Lista& lista) {
  for (const char* n : lista) {
    if (common::Mayusculas(nombre) == common::Mayusculas(n)) return true;
  }
  return false;
}

// Sets the project and the locality of a statement or dataset of one locality.
void Parametros(ClientQuery& q, std::int32_t proyecto, const std::string& localidad) {
  // An open dataset is closed before its parameters change, so the next Open runs with the new
  // values instead of going on with the rows of the previous project or locality.
  if (q.Active()) q.Close();
  q.ParamByName("idProyecto").SetAsInteger(proyecto);
  // The project is required, while the locality is set only if the statement has that parameter; a
  // statement filtered by project alone can pass through here as well. A locality parameter that
  // is not found is passed over without an error.
  if (q.GetParams().FindParam("idLocalidadActual") != nullptr)
    q.ParamByName("idLocalidadActual").SetAsString(localidad);
}

// Nearly every read of a locality's table goes through here. The dataset is left open on return,
// so the caller closes it, directly or through a CerrarAlSalir.
void AbrirLocalidad(ClientQuery& q, std::int32_t proyecto, const std::string& localidad) {
  Parametros(q, proyecto, localidad);
  q.Open();
}

// Opens a dataset of one locality for the project alone: without a locality it reads none of the
// stored rows.
ClientQuery& AbrirSinLocalidad(ClientQuery& q, std::int32_t proyecto) {
  // In SQL a comparison with NULL is never true, so with a null idLocalidadActual the where clause
  // matches no row. The dataset opens with its columns and no rows. The parameter is given the
  // string type explicitly because a null value does not show which type is meant.
  if (q.Active()) q.Close();
  q.ParamByName("idProyecto").SetAsInteger(proyecto);
  platform::Param& localidad = q.ParamByName("idLocalidadActual");
  localidad.Clear();
  localidad.SetDataType(FieldType::String);
  q.Open();
  return q;
}

// The columns every row of InfoPRIM, InfoDIR and InfoSEC_A has.
constexpr TColumna<TRedCentral> kRedes[] = {
    {"idProyecto", &TRedCentral::IdProyecto}, {"idOperador", &TRedCentral::IdOperador},
    {"idRed", &TRedCentral::idRed},           {"idLocalidad", &TRedCentral::IdLocalidad},
    {"idCentral", &TRedCentral::IdCentral},   {"Capacidad", &TRedCentral::Capacidad},
    {"ParesMetro", &TRedCentral::ParesMetro},
};

// A row of InfoPRIM, InfoDIR or InfoSEC_A; `porcentaje` names its canalized percentage (none
// for the primary network, which has no canalized columns).
TRedCentral LeerRed(const platform::DataSet& ds, const char* porcentaje) {
  // The common columns are read first and the canalized ones added in a second pass, since the
  // percentage has a different name in each table: PorcCan in InfoDIR and PorcCanProm in
  // InfoSEC_A. Both land in the same PorcCan member, so the core sees one shape. With a null
  // `porcentaje` the canalized members keep their initial values.
  TRedCentral r = LeerFila<TRedCentral>(ds, kRedes);
  if (porcentaje != nullptr) {
    const TColumna<TRedCentral> canalizada[] = {
        {porcentaje, &TRedCentral::PorcCan},
        {"PorcCanTipico", &TRedCentral::PorcCanTipico},
        {"ParesMetroCanTipico", &TRedCentral::ParesMetroCanTipico},
    };
    // Only the columns of this short list are filled here; what LeerFila has already put into r
    // stays.
    LeerColumnas(ds, r, canalizada);
  }
  return r;
}

// The pairs of an exchange's terminal elements of one type (qrySumaCantCajasStrips).
constexpr TColumna<TParesTerminales> kParesTerminales[] = {
    {"idProyecto", &TParesTerminales::IdProyecto},
    {"idCentral", &TParesTerminales::IdCentral},
    {"TipoElementoDest", &TParesTerminales::TipoElementoDest},
    {"CantPares", &TParesTerminales::CantPares},
};

// The columns of a new InfoPE row that the preparation computes.
constexpr TColumna<TFilaInfoPE> kFilasInfoPE[] = {
    {"IdProyecto", &TFilaInfoPE::IdProyecto},
    {"IdOperador", &TFilaInfoPE::IdOperador},
    {"idRed", &TFilaInfoPE::idRed},
    {"IdLocalidad", &TFilaInfoPE::IdLocalidad},
    {"IdCentral", &TFilaInfoPE::IdCentral},
    {"TipoRedPE", &TFilaInfoPE::TipoRedPE},
    {"idItemInalambrica", &TFilaInfoPE::idItemInalambrica},
    {"CantLineas", &TFilaInfoPE::CantLineas},
    {"CantLineasAlambrica", &TFilaInfoPE::CantLineasAlambrica},
    {"CantLineasInalambrica", &TFilaInfoPE::CantLineasInalambrica},
    {"CantAbonadosEnServicio", &TFilaInfoPE::CantAbonadosEnServicio},
    {"CantAbonadosAlambrica", &TFilaInfoPE::CantAbonadosAlambrica},
    {"CantAbonadosInalambrica", &TFilaInfoPE::CantAbonadosInalambrica},
    {"CantAbonadosStrips", &TFilaInfoPE::CantAbonadosStrips},
    {"CantAbonadosCajas", &TFilaInfoPE::CantAbonadosCajas},
    {"RedMural", &TFilaInfoPE::RedMural},
    {"CapacidadPrim", &TFilaInfoPE::CapacidadPrim},
    {"ParesMetroPrim", &TFilaInfoPE::ParesMetroPrim},
    {"CapacidadDir", &TFilaInfoPE::CapacidadDir},
    {"ParesMetroDir", &TFilaInfoPE::ParesMetroDir},
    {"PorcCanDir", &TFilaInfoPE::PorcCanDir},
    {"PorcCanDirTipico", &TFilaInfoPE::PorcCanDirTipico},
    {"ParesMetroCanDirTipico", &TFilaInfoPE::ParesMetroCanDirTipico},
    {"CapacidadSec", &TFilaInfoPE::CapacidadSec},
    {"ParesMetroSec", &TFilaInfoPE::ParesMetroSec},
    {"PorcCanSec", &TFilaInfoPE::PorcCanSec},
    {"PorcCanSecTipico", &TFilaInfoPE::PorcCanSecTipico},
    {"ParesMetroCanSecTipico", &TFilaInfoPE::ParesMetroCanSecTipico},
};

// The aerial percentages of an EspecPE row, and of an InfoPE row.
constexpr TColumna<TPorcRedAerea> kPorcRedAerea[] = {
    {"PorcRedAereaMuralDir", &TPorcRedAerea::MuralDir},
    {"PorcRedAereaPostesDir", &TPorcRedAerea::PostesDir},
    {"PorcRedAereaMuralSec", &TPorcRedAerea::MuralSec},
    {"PorcRedAereaPostesSec", &TPorcRedAerea::PostesSec},
};

// The sums of a locality's InfoPE rows (SumInfoPE), and the InfoRED columns they go into.
constexpr TColumna<TSumasInfoPE> kSumasInfoPE[] = {
    {"CantAbonadosStrips", &TSumasInfoPE::CantAbonadosStrips},
    {"CantAbonadosCajas", &TSumasInfoPE::CantAbonadosCajas},
    {"CantAbonadosPosteDir", &TSumasInfoPE::CantAbonadosPosteDir},
    {"CantAbonadosMuroDir", &TSumasInfoPE::CantAbonadosMuroDir},
    {"CantAbonadosPosteSec", &TSumasInfoPE::CantAbonadosPosteSec},
    {"CantAbonadosMuroSec", &TSumasInfoPE::CantAbonadosMuroSec},
    {"CantBloques", &TSumasInfoPE::CantBloques},
    {"CapacidadPrim", &TSumasInfoPE::CapacidadPrim},
    {"ParesMetroPrim", &TSumasInfoPE::ParesMetroPrim},
    {"CapacidadDir", &TSumasInfoPE::CapacidadDir},
    {"ParesMetroDir", &TSumasInfoPE::ParesMetroDir},
    {"CapacidadSec", &TSumasInfoPE::CapacidadSec},
    {"ParesMetroSec", &TSumasInfoPE::ParesMetroSec},
};
// The lines and subscribers of the locality's own exchanges in its InfoRED row.
constexpr TColumna<TTotalesRED> kTotalesRED[] = {
    {"CantLineas", &TTotalesRED::CantLineas},
    {"CantLineasAlambrica", &TTotalesRED::CantLineasAlambrica},
    {"CantLineasInalambrica", &TTotalesRED::CantLineasInalambrica},
    {"CantAbonadosEnServicio", &TTotalesRED::CantAbonadosEnServicio},
    {"CantAbonadosAlambrica", &TTotalesRED::CantAbonadosAlambrica},
    {"CantAbonadosInalambrica", &TTotalesRED::CantAbonadosInalambrica},
};

// The rows of a work table of the locality, read and closed.
std::vector<TRedCentral> LeerRedes(ClientQuery& q, std::int32_t proyecto,
                                   const std::string& localidad, const char* porcentaje) {
  // The normal path closes the dataset itself. If a row fails to read, the exception leaves it
  // open and the caller's CerrarAlSalir has to close it, so each dataset passed here must be on
  // that list.
  AbrirLocalidad(q, proyecto, localidad);
  std::vector<TRedCentral> redes;
  for (q.First(); !q.Eof(); q.Next()) redes.push_back(LeerRed(q, porcentaje));
  q.Close();
  return redes;
}

// ---- the costing of a locality ----

// The statements of the costing steps that rebuild a detail table on the server. Rows whose kit
// has no item are not stored (they would give no ledger row, and their empty key columns would
// clash); a kit listed for several gauges counts its identical rows once.

// One network and mounting of the aerial network: the cables c of the locality with their
// typical canalized share x, the exchange's InfoPE row pe, the kit of c and its items for the
// gauge of c at scale 1.
std::string InsertarAerea(const std::string& cables, const std::string& tipicos,
                          const std::string& kit, const std::string& tipoRed,
                          const std::string& porcentaje, bool sinTipo4) {
  // Traced with 1000 pair-metres, a typical canalized share of 40, a kit made for 200 pair-metres,
  // an item quantity of 2 and an aerial percentage of 50: the aerial part is 1000 * (100 - 40) /
  // 100 = 600, Factor is 600 / 200 = 3, TotalItems is 3 * 2 = 6 and NetoItems is 6 * 50 / 100 = 3.
  const std::string aereos = "c.ParesMetro * (100 - x.PorcCanTipico) / 100";
  const std::string items = "(" + aereos + ") / red.ParesMetro * det.Cantidad";
  // The row of `a` of the same project, operator, network, locality and exchange as c.
  const auto unir = [](const std::string& a) {
    // The alias is a parameter because the typical-share table x and InfoPE need the same
    // five-column match against c.
    return a + ".idProyecto=c.idProyecto and " + a + ".idOperador=c.idOperador and " + a +
           ".idRed=c.idRed and " + a + ".idLocalidad=c.idLocalidad and " + a +
           ".idCentral=c.idCentral";
  };
  // The outer joins keep a cable that has no row in x, pe or red, and its computed amounts are
  // then NULL. Only a missing kit item drops the cable, through the final test on det.idItem. With
  // `sinTipo4` the cables of type 4 are left out, and so are those with a null type, since NULL <>
  // 4 is not true. Both wall-mounted statements ask for this and both pole statements do not.
  return "INSERT INTO InfoAEREA (idProyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, "
         "ParesMetro, idRedAerea, idCalibreReferencia, TipoRed, idItem, Cantidad, PorcCanTipico, "
         "ParesMetroAereos, Factor, TotalItems, PorcAplic, NetoItems) select c.idProyecto, "
         "c.idOperador, c.idRed, c.idLocalidad, c.idCentral, c.TipoRedPE, c.ParesMetro, c." +
         kit + ", c.Calibre, '" + tipoRed + "', det.idItem, det.Cantidad, x.PorcCanTipico, " +
         aereos + ", (" + aereos + ") / red.ParesMetro, " + items + ", pe." + porcentaje + ", " +
         items + " * (pe." + porcentaje + " / 100.0) from " + cables + " c left outer join " +
         tipicos + " x on (" + unir("x") + ") left outer join InfoPE pe on (" + unir("pe") +
         ") left outer join RedAerea red on (red.idRedAerea=c." + kit +
         ") left outer join RedAereaDet det on (det.idRedAerea=c." + kit +
         " and det.Calibre=c.Calibre and det.Escala=1) where c.idProyecto=:idProyecto and "
         "c.idLocalidad=:idLocalidadActual and det.idItem is not null" +
         (sinTipo4 ? " and c.TipoRedPE<>4" : "");
}

// One network of the boxes and strips: the elements of CantCajas with the base item of their
// type and the exchange's aerial kits and percentages of that network.
std::string InsertarCajas(const std::string& tipoRed, const std::string& red) {
  // `red` is the suffix Dir or Sec that completes two InfoPE column names, for example
  // PorcRedAereaPostesDir, while `tipoRed` is the letter D or S that selects the boxes. The two
  // must name the same network. The outer joins keep a box without an InfoPE row or base item,
  // with NULL in those columns. Equivalencias needs one row per element type, as a second one
  // would store each of its boxes twice.
  return "INSERT INTO InfoCAJAS (IdProyecto, idOperador, idRed, idLocalidad, IdCentral, tipoRed, "
         "TipoElementoDest, capacidad, CantidadTotal, idItem, idRedAereaPostes, idRedAereaMural, "
         "PorcRedAereaPostes, PorcRedAereaMural) select c.idProyecto, c.idOperador, c.idRed, "
         "c.idLocalidad, c.IdCentral, c.TipoRed, c.TipoElementoDest, c.Capacidad, "
         "c.CantidadTotal, e.idEquivalente, pe.idRedAereaPostes, pe.idRedAereaMural, "
         "pe.PorcRedAereaPostes" +
         red + ", pe.PorcRedAereaMural" + red +
         " from CantCajas c left outer join InfoPE pe on (pe.IdProyecto=c.idProyecto and "
         "pe.IdCentral=c.IdCentral) left outer join Equivalencias e on "
         "(e.TipoElemento=c.TipoElementoDest) where c.idProyecto=:idProyecto and "
         "c.idLocalidad=:idLocalidadActual and c.TipoRed='" +
         tipoRed + "'";
}

// The drops: each exchange's box pairs with the items its type's drop kit lists under that type.
constexpr const char* kInsertarAcometidas =
    "INSERT INTO InfoACO (IdProyecto, IdCentral, idOperador, idRed, idLocalidad, TipoRedPE, "
    "CantParesCajasMuralesDir, CantParesCajasMuralesSec, CantTotalParesCajasDir, "
    "CantTotalParesCajasSec, idItem, escala, idRedAerea, cantidad, CantParesAcoMural, "
    "CantParesAcoPostes) select distinct c.IdProyecto, c.IdCentral, c.IdOperador, c.idRed, "
    "c.IdLocalidad, c.TipoRedPE, c.CantParesCajasMuralesDir, c.CantParesCajasMuralesSec, "
    "c.CantTotalParesCajasDir, c.CantTotalParesCajasSec, det.idItem, det.Escala, det.idRedAerea, "
    "det.Cantidad, es.CantParesAcoMural, es.CantParesAcoPostes from InfoPE c left outer join "
    "EspecPE es on (es.TipoRedPE=c.TipoRedPE) left outer join RedAereaDet det on "
    "(det.TipoRedPE=es.TipoRedPE and det.idRedAerea=es.idAcometida) where "
    "c.IdProyecto=:idProyecto and "
    "c.IdLocalidad=:idLocalidadActual and det.idItem is not null and det.idItem<>''";

// One network and mounting of the external installations: the exchanges with subscribers there
// and the items of their type's installation kit of that mounting.
std::string InsertarInstalaciones(const std::string& tipoRed, const std::string& abonados,
                                  const std::string& kit) {
  // `abonados` and `kit` are column names of InfoPE and EspecPE put into the text of the
  // statement, not values. TotalItems is the number of subscribers times the item's quantity: 120
  // subscribers and a quantity of 2 give 240. The kit is matched by its identifier alone, without
  // gauge or scale, which is why the distinct is needed to fold its repeated rows.
  return "INSERT INTO InfoABO (idProyecto, idCentral, idOperador, idLocalidad, TipoRed, "
         "idInstalacion, idItem, Cantidad, CantAbonados, TotalItems) select distinct "
         "c.IdProyecto, c.IdCentral, c.IdOperador, c.IdLocalidad, '" +
         tipoRed + "', es." + kit + ", det.idItem, det.Cantidad, c." + abonados + ", c." +
         abonados + " * det.Cantidad from InfoPE c left outer join EspecPE es on " +
         "(es.TipoRedPE=c.TipoRedPE) left outer join RedAereaDet det on (det.idRedAerea=es." + kit +
         ") where c.IdProyecto=:idProyecto and c.IdLocalidad=:idLocalidadActual and c." + abonados +
         ">0 and det.idItem is not null";
}

}  // namespace

// The statements and datasets of the costing steps, defined with the module and released with it.
std::vector<TPEData::ConsultaCosteo> TPEData::ConsultasCosteo() {
  // The list is built anew on each call, and the constructor, the destructor and ConsultasAbiertas
  // all walk it. A query added here is therefore defined, released and checked without further
  // changes. The order of the entries is not the order of execution; each costing step gives that
  // in its own Sentencias.
  const std::string loc = kDeLaLocalidad;
  return {
      {&TPEData::infoPRIM_A, "infoPRIM_A", "select * from InfoPRIM_A" + loc},
      {&TPEData::CantArmarios, "CantArmarios", "select * from CantArmarios" + loc},
      {&TPEData::qryblanqInfoAEREA, "qryblanqInfoAEREA", "delete from InfoAEREA" + loc},
      {&TPEData::qryinsInfoAereaPostes_dir, "qryinsInfoAereaPostes_dir",
       InsertarAerea("InfoDIR_A", "InfoDIR", "idRedAereaPostes", "D", "PorcRedAereaPostesDir",
                     false)},
      {&TPEData::qryinsInfoAereaMural_dir, "qryinsInfoAereaMural_dir",
       InsertarAerea("InfoDIR_A", "InfoDIR", "idRedAereaMural", "D", "PorcRedAereaMuralDir", true)},
      {&TPEData::qryinsInfoAereaPostes_Sec, "qryinsInfoAereaPostes_Sec",
       InsertarAerea("InfoSEC_C", "InfoSEC_A", "idRedAereaPostes", "S", "PorcRedAereaPostesSec",
                     false)},
      {&TPEData::qryinsInfoAereaMural_sec, "qryinsInfoAereaMural_sec",
       InsertarAerea("InfoSEC_C", "InfoSEC_A", "idRedAereaMural", "S", "PorcRedAereaMuralSec",
                     true)},
      {&TPEData::InfoAEREA, "InfoAEREA",
       "select * from InfoAEREA" + loc +
           " order by idProyecto, idCentral, idCalibreReferencia, TipoRed, idRedAerea, idItem"},
      {&TPEData::qryBlanqinfoCAJAS, "qryBlanqinfoCAJAS", "delete from InfoCAJAS" + loc},
      {&TPEData::qryinsInfoCAJAS_dir, "qryinsInfoCAJAS_dir", InsertarCajas("D", "Dir")},
      {&TPEData::qryinsInfoCAJAS_sec, "qryinsInfoCAJAS_sec", InsertarCajas("S", "Sec")},
      {&TPEData::infoCAJAS, "infoCAJAS",
       "select * from InfoCAJAS" + loc +
           " order by IdProyecto, IdCentral, tipoRed, TipoElementoDest, capacidad"},
      {&TPEData::qryBlanqInfoACO, "qryBlanqInfoACO", "delete from InfoACO" + loc},
      {&TPEData::qryInsInfoACO, "qryInsInfoACO", kInsertarAcometidas},
      {&TPEData::InfoACO, "InfoACO",
       "select * from InfoACO" + loc + " order by IdProyecto, IdCentral, idItem, escala"},
      {&TPEData::qryBlanqInfoABO, "qryBlanqInfoABO", "delete from InfoABO" + loc},
      {&TPEData::qryInsInfoABO1, "qryInsInfoABO1",
       InsertarInstalaciones("D", "CantAbonadosPosteDir", "idInstalacionesPostes")},
      {&TPEData::qryInsInfoABO2, "qryInsInfoABO2",
       InsertarInstalaciones("D", "CantAbonadosMuroDir", "idInstalacionesMural")},
      {&TPEData::qryInsInfoABO3, "qryInsInfoABO3",
       InsertarInstalaciones("S", "CantAbonadosPosteSec", "idInstalacionesPostes")},
      {&TPEData::qryInsInfoABO4, "qryInsInfoABO4",
       InsertarInstalaciones("S", "CantAbonadosMuroSec", "idInstalacionesMural")},
      {&TPEData::infoABO, "infoABO",
       "select * from InfoABO" + loc +
           " order by IdProyecto, IdCentral, TipoRed, idInstalacion, idItem"},
      {&TPEData::SumInfoPE, "SumInfoPE",
       "select idProyecto, idLocalidad, sum(CantLineas)as CantLineas, sum(CantLineasAlambrica) "
       "as  CantLineasAlambrica, sum(CantLineasInalambrica) as  CantLineasInalambrica, "
       "sum(CantAbonadosEnServicio) as CantAbonadosEnServicio, sum(CantAbonadosAlambrica) as "
       "CantAbonadosAlambrica, sum(CantAbonadosInalambrica) as CantAbonadosInalambrica, "
       "sum(CantAbonadosStrips) as    CantAbonadosStrips, sum(CantAbonadosCajas) as "
       "CantAbonadosCajas, sum(CantAbonadosPosteDir) as CantAbonadosPosteDir, "
       "sum(CantAbonadosMuroDir) as  CantAbonadosMuroDir, sum(CantAbonadosPosteSec) as  "
       "CantAbonadosPosteSec, sum(CantAbonadosMuroSec) as  CantAbonadosMuroSec, "
       "sum(CantBloques) as CantBloques, sum(CapacidadPrim) as  CapacidadPrim, "
       "sum(ParesMetroPrim) as ParesMetroPrim, sum(CapacidadDir) as CapacidadDir, "
       "sum(ParesMetroDir) as  ParesMetroDir, sum(CapacidadSec) as CapacidadSec, "
       "sum(ParesMetroSec) as ParesMetroSec from infope WHERE IdProyecto=:IdProyecto and "
       "IdLocalidad=:IdLocalidadActual group by idProyecto, idLocalidad"},
  };
}

namespace {

// The rows of a dataset of the locality, each read by `leer`; the dataset is closed after.
template <typename T, typename Leer>
std::vector<T> LeerLocalidad(ClientQuery& q, std::int32_t proyecto, const std::string& localidad,
                             Leer leer) {
  // `leer` gets the dataset placed on the current row and must neither move nor close it. If it
  // raises, the dataset stays open until the CerrarAlSalir of CostearLocalidad closes it, so each
  // query read through here belongs in the step's Lecturas.
  AbrirLocalidad(q, proyecto, localidad);
  std::vector<T> filas;
  for (q.First(); !q.Eof(); q.Next()) filas.push_back(leer(q));
  q.Close();
  return filas;
}

// The rows the costing steps read beside InfoPE: the cables of the primary, direct and
// secondary networks, the cabinets (CantArmarios), the aerial networks (InfoAEREA) and the
// boxes (infoCAJAS).
constexpr TColumna<TCablePE> kCables[] = {
    {"idCentral", &TCablePE::idCentral},
    {"ParesMetro", &TCablePE::ParesMetro},
    {"idItem", &TCablePE::idItem},
};
// The preparation makes one row per exchange, type and pair of capacities, and Cantidad counts the
// loops grouped in it. NumBloques is the primary plus the secondary capacity in hundreds, for each
// cabinet: 600 and 900 pairs give 15. The four item columns name the cabinet, its chamber, its
// earthing and its blocks.
constexpr TColumna<TArmarioPE> kArmarios[] = {
    {"IdCentral", &TArmarioPE::IdCentral},
    {"TipoRedPE", &TArmarioPE::TipoRedPE},
    {"Capacidad", &TArmarioPE::Capacidad},
    {"Cantidad", &TArmarioPE::Cantidad},
    {"NumBloques", &TArmarioPE::NumBloques},
    {"idItemArmario", &TArmarioPE::idItemArmario},
    {"idItemCamaraArm", &TArmarioPE::idItemCamaraArm},
    {"idItemTierraArm", &TArmarioPE::idItemTierraArm},
    {"idItemBloque", &TArmarioPE::idItemBloque},
};
// InsertarAerea has already worked out the last three columns. NetoItems includes the percentage
// of PorcAplic, which is not read here, so it must not be applied a second time.
constexpr TColumna<TAereaPE> kAereas[] = {
    {"idCentral", &TAereaPE::idCentral},
    {"TipoRed", &TAereaPE::TipoRed},
    {"idRedAerea", &TAereaPE::idRedAerea},
    {"idItem", &TAereaPE::idItem},
    {"ParesMetroAereos", &TAereaPE::ParesMetroAereos},
    {"Factor", &TAereaPE::Factor},
    {"NetoItems", &TAereaPE::NetoItems},
};
// The two percentages are those of the row's own network, because InsertarCajas chose between the
// Dir and Sec columns when it stored the row. Readers need no case for the network to find the
// right one.
constexpr TColumna<TCajaPE> kCajas[] = {
    {"IdCentral", &TCajaPE::IdCentral},
    {"tipoRed", &TCajaPE::tipoRed},
    {"TipoElementoDest", &TCajaPE::TipoElementoDest},
    {"idItem", &TCajaPE::idItem},
    {"capacidad", &TCajaPE::capacidad},
    {"CantidadTotal", &TCajaPE::CantidadTotal},
    {"PorcRedAereaPostes", &TCajaPE::PorcRedAereaPostes},
    {"PorcRedAereaMural", &TCajaPE::PorcRedAereaMural},
};
// The drops (InfoACO) and the external installations (infoABO).
constexpr TColumna<TAcometidaPE> kAcometidas[] = {
    {"IdCentral", &TAcometidaPE::IdCentral},
    {"idItem", &TAcometidaPE::idItem},
    {"escala", &TAcometidaPE::escala},
    {"cantidad", &TAcometidaPE::cantidad},
    {"CantParesCajasMuralesDir", &TAcometidaPE::CantParesCajasMuralesDir},
    {"CantTotalParesCajasDir", &TAcometidaPE::CantTotalParesCajasDir},
    {"CantParesCajasMuralesSec", &TAcometidaPE::CantParesCajasMuralesSec},
    {"CantTotalParesCajasSec", &TAcometidaPE::CantTotalParesCajasSec},
    {"CantParesAcoMural", &TAcometidaPE::CantParesAcoMural},
    {"CantParesAcoPostes", &TAcometidaPE::CantParesAcoPostes},
};
// TotalItems is already the quantity multiplied by the subscribers, so neither factor is read.
constexpr TColumna<TInstalacionPE> kInstalaciones[] = {
    {"IdCentral", &TInstalacionPE::IdCentral},
    {"TipoRed", &TInstalacionPE::TipoRed},
    {"idItem", &TInstalacionPE::idItem},
    {"TotalItems", &TInstalacionPE::TotalItems},
};

// The columns of an EspecPE row the costing reads, but for its splices (named by network and
// number) and its type (the one looked up).
constexpr TColumna<TEspecPE> kEspecPE[] = {
    {"CapacidadOptimaPrim", &TEspecPE::CapacidadOptimaPrim},
    {"CapacidadCableTipicoPrim", &TEspecPE::CapacidadCableTipicoPrim},
    {"CapacidadCablePromPrim", &TEspecPE::CapacidadCablePromPrim},
    {"CapacidadCablePromSec", &TEspecPE::CapacidadCablePromSec},
    {"idZanjaCalz_RP_RD", &TEspecPE::idZanjaCalz_RP_RD},
    {"idZanjaAnden_RP_RD", &TEspecPE::idZanjaAnden_RP_RD},
    {"idDucto_RP_RD", &TEspecPE::idDucto_RP_RD},
    {"idAnden_RP_RD", &TEspecPE::idAnden_RP_RD},
    {"idCalz_RP_RD", &TEspecPE::idCalz_RP_RD},
    {"escala_Ducto_RP_RD", &TEspecPE::escala_Ducto_RP_RD},
    {"Cantidad_ZanjaCalz_RP_RD", &TEspecPE::Cantidad_ZanjaCalz_RP_RD},
    {"cantidad_ZanjaAnden_RP_RD", &TEspecPE::cantidad_ZanjaAnden_RP_RD},
    {"cantidad_Ducto_RP_RD", &TEspecPE::cantidad_Ducto_RP_RD},
    {"cantidad_Anden_RP_RD", &TEspecPE::cantidad_Anden_RP_RD},
    {"cantidad_Calz_RP_RD", &TEspecPE::cantidad_Calz_RP_RD},
    {"idCamara_RP_RD", &TEspecPE::idCamara_RP_RD},
    {"Cantidad_Camara_RP_RD", &TEspecPE::Cantidad_Camara_RP_RD},
    {"NumDuctosSecA", &TEspecPE::NumDuctosSecA},
    {"NumDuctosSecB", &TEspecPE::NumDuctosSecB},
    {"NumDuctosMinSec", &TEspecPE::NumDuctosMinSec},
    {"DistPromEntrCam_RP_RD", &TEspecPE::DistPromEntrCam_RP_RD},
    {"DistPromEntrCam_RS", &TEspecPE::DistPromEntrCam_RS},
    {"CantParesArm", &TEspecPE::CantParesArm},
};

// One reader serves infoPRIM_A, InfoDIR_A and infoSEC_C, since these three columns have the same
// names in each. It is a plain function so that it can be handed to LeerLocalidad.
TCablePE LeerCable(const platform::DataSet& ds) {
  return LeerFila<TCablePE>(ds, kCables);
}

// An exchange's InfoPE row as the costing steps see it: its key and wireless item, which they
// read, and its numeric columns, which they read and write.
constexpr TColumna<TFilaPE> kClavePE[] = {
    {"IdProyecto", &TFilaPE::IdProyecto},
    {"IdCentral", &TFilaPE::IdCentral},
    {"idItemInalambrica", &TFilaPE::idItemInalambrica},
};
// LeerFilasPE reads by this list, and EscribirFilasPE compares and writes by it. A member that a
// costing step changes but that is not listed is lost without an error. The list may hold only
// integer, real and currency members, the three kinds PonerNumeroPE can write.
constexpr TColumna<TFilaPE> kNumerosPE[] = {
    {"TipoRedPE", &TFilaPE::TipoRedPE},
    {"CantLineas", &TFilaPE::CantLineas},
    {"CantAbonadosAlambrica", &TFilaPE::CantAbonadosAlambrica},
    {"CantAbonadosInalambrica", &TFilaPE::CantAbonadosInalambrica},
    {"CantAbonadosCajas", &TFilaPE::CantAbonadosCajas},
    {"CapacidadPrim", &TFilaPE::CapacidadPrim},
    {"CapacidadDir", &TFilaPE::CapacidadDir},
    {"CapacidadSec", &TFilaPE::CapacidadSec},
    {"ParesMetroPrim", &TFilaPE::ParesMetroPrim},
    {"ParesMetroSec", &TFilaPE::ParesMetroSec},
    {"ParesMetroCanDirTipico", &TFilaPE::ParesMetroCanDirTipico},
    {"ParesMetroCanSecTipico", &TFilaPE::ParesMetroCanSecTipico},
    {"PorcCanDirTipico", &TFilaPE::PorcCanDirTipico},
    {"PorcCanSec", &TFilaPE::PorcCanSec},
    {"CostoConexiones", &TFilaPE::CostoConexiones},
    {"CostoBastidor", &TFilaPE::CostoBastidor},
    {"CostoPuentes", &TFilaPE::CostoPuentes},
    {"CostoCableInt", &TFilaPE::CostoCableInt},
    {"CostoEmpalmesTerminales", &TFilaPE::CostoEmpalmesTerminales},
    {"TamanoBastidor", &TFilaPE::TamanoBastidor},
    {"CantCableInt", &TFilaPE::CantCableInt},
    {"CantEmpalmesTerminales", &TFilaPE::CantEmpalmesTerminales},
    {"DistPromEntrCam_RP_RD", &TFilaPE::DistPromEntrCam_RP_RD},
    {"LongCan_RP_RD", &TFilaPE::LongCan_RP_RD},
    {"NumMedioDuctosPrim", &TFilaPE::NumMedioDuctosPrim},
    {"CantCamaras_RP_RD", &TFilaPE::CantCamaras_RP_RD},
    {"CostoUnitZanja_RP_RD", &TFilaPE::CostoUnitZanja_RP_RD},
    {"CostoUnitDuctos_RP_RD", &TFilaPE::CostoUnitDuctos_RP_RD},
    {"CostoUnitRepav_RP_RD", &TFilaPE::CostoUnitRepav_RP_RD},
    {"CostoUnitCan_RP_RD", &TFilaPE::CostoUnitCan_RP_RD},
    {"CostoUnitCanUnDuctoMetro_RP_RD", &TFilaPE::CostoUnitCanUnDuctoMetro_RP_RD},
    {"CostoCanUnParMetro_RP_RD", &TFilaPE::CostoCanUnParMetro_RP_RD},
    {"CostoCan_RP_RD", &TFilaPE::CostoCan_RP_RD},
    {"CostoCamaras_RP_RD", &TFilaPE::CostoCamaras_RP_RD},
    {"CantCableCan_RP_RD", &TFilaPE::CantCableCan_RP_RD},
    {"CostoCableCan_RP_RD", &TFilaPE::CostoCableCan_RP_RD},
    {"CostoEmpalmes_RP", &TFilaPE::CostoEmpalmes_RP},
    {"CostoEmpalmesCan_RD", &TFilaPE::CostoEmpalmesCan_RD},
    {"DistPromEntrCamSec", &TFilaPE::DistPromEntrCamSec},
    {"LongCanSec", &TFilaPE::LongCanSec},
    {"PorcCanSecTipico", &TFilaPE::PorcCanSecTipico},
    {"CantCableCanSec", &TFilaPE::CantCableCanSec},
    {"NumMedioDuctosSec", &TFilaPE::NumMedioDuctosSec},
    {"CantCamarasSec", &TFilaPE::CantCamarasSec},
    {"NumBloques", &TFilaPE::NumBloques},
    {"CostoUnitZanjaSec", &TFilaPE::CostoUnitZanjaSec},
    {"CostoUnitDuctosSec", &TFilaPE::CostoUnitDuctosSec},
    {"CostoUnitRepavSec", &TFilaPE::CostoUnitRepavSec},
    {"CostoUnitCanSec", &TFilaPE::CostoUnitCanSec},
    {"CostoUnitCanUnDuctoMetroSec", &TFilaPE::CostoUnitCanUnDuctoMetroSec},
    {"CostoCanUnParMetroSec", &TFilaPE::CostoCanUnParMetroSec},
    {"CostoCanSec", &TFilaPE::CostoCanSec},
    {"CostoCamarasSec", &TFilaPE::CostoCamarasSec},
    {"CostoEmpalmesCanSec", &TFilaPE::CostoEmpalmesCanSec},
    {"CostoCableCanSec", &TFilaPE::CostoCableCanSec},
    {"CostoArmarios", &TFilaPE::CostoArmarios},
    {"CostoBloques", &TFilaPE::CostoBloques},
    {"CostoRedAereaDirecta", &TFilaPE::CostoRedAereaDirecta},
    {"CostoRedAereaSecundaria", &TFilaPE::CostoRedAereaSecundaria},
    {"CantTotalParesCajasDir", &TFilaPE::CantTotalParesCajasDir},
    {"CantTotalParesCajasSec", &TFilaPE::CantTotalParesCajasSec},
    {"CantParesCajasMuralesDir", &TFilaPE::CantParesCajasMuralesDir},
    {"CantParesCajasMuralesSec", &TFilaPE::CantParesCajasMuralesSec},
    {"CantAbonadosMuroDir", &TFilaPE::CantAbonadosMuroDir},
    {"CantAbonadosPosteDir", &TFilaPE::CantAbonadosPosteDir},
    {"CantAbonadosMuroSec", &TFilaPE::CantAbonadosMuroSec},
    {"CantAbonadosPosteSec", &TFilaPE::CantAbonadosPosteSec},
    {"CostoStrips", &TFilaPE::CostoStrips},
    {"CostoCajasEnPoste", &TFilaPE::CostoCajasEnPoste},
    {"CostoCajasEnMuro", &TFilaPE::CostoCajasEnMuro},
    {"CostoAcometidasMuralesDir", &TFilaPE::CostoAcometidasMuralesDir},
    {"CostoAcometidasPostesDir", &TFilaPE::CostoAcometidasPostesDir},
    {"CostoAcometidasMuralesSec", &TFilaPE::CostoAcometidasMuralesSec},
    {"CostoAcometidasPostesSec", &TFilaPE::CostoAcometidasPostesSec},
    {"CostoInstalacionesExtDir", &TFilaPE::CostoInstalacionesExtDir},
    {"CostoInstalacionesExtSec", &TFilaPE::CostoInstalacionesExtSec},
    {"CostoInalambrica", &TFilaPE::CostoInalambrica},
};

// The exchanges' InfoPE rows, in the dataset's order.
std::vector<TFilaPE> LeerFilasPE(ClientQuery& pe) {
  // The position of each row in the result matters: CostearLocalidad copies this vector, and
  // EscribirFilasPE later pairs the copy with the original by index.
  std::vector<TFilaPE> filas;
  for (pe.First(); !pe.Eof(); pe.Next()) {
    TFilaPE f = LeerFila<TFilaPE>(pe, kClavePE);
    // The key columns and the numeric ones are separate lists so that the write-back can walk the
    // numeric ones alone and never touch the key.
    LeerColumnas(pe, f, kNumerosPE);
    filas.push_back(std::move(f));
  }
  return filas;
}

// An integer into its column, which must hold it.
void PonerEntero(platform::Field& campo, std::int64_t valor, const std::string& central) {
  // The limits are those of a 32-bit integer unless the column is a Smallint, which takes -32768
  // to 32767. A value of 40000 therefore passes for an Integer column and raises for a Smallint
  // one.
  std::int64_t minimo = std::numeric_limits<std::int32_t>::min();
  std::int64_t maximo = std::numeric_limits<std::int32_t>::max();
  if (campo.DataType() == FieldType::Smallint) {
    minimo = std::numeric_limits<std::int16_t>::min();
    maximo = std::numeric_limits<std::int16_t>::max();
  }
  // A Largeint column takes the whole 64-bit range and skips the check. For the others the error
  // names the column and the exchange, so the user can find the row instead of getting a number
  // cut to fit.
  if (campo.DataType() != FieldType::Largeint && (valor < minimo || valor > maximo)) {
    throw ECalculo("Valor fuera de rango: " + campo.FieldName() + " de la central " + central +
                   ".");
  }
  campo.SetAsLargeInt(valor);
}

// A numeric column of `fila` into its field as the costing writes it: an emptied value as 0, not
// NULL, and an integer only where its column holds it.
void PonerNumeroPE(platform::Field& campo, const TColumna<TFilaPE>& c, const TFilaPE& fila) {
  // Campo is a variant of member pointers, and get_if returns a pointer to the one it holds. That
  // is why there are two stars: the first reaches the member pointer and the second belongs to the
  // access through it.
  if (const auto* entero = std::get_if<TFilaPE::Entero TFilaPE::*>(&c.Campo)) {
    PonerEntero(campo, (fila.**entero).value_or(0), fila.IdCentral);
  } else if (const auto* real = std::get_if<TFilaPE::Real TFilaPE::*>(&c.Campo)) {
    campo.SetAsFloat((fila.**real).value_or(0));
  } else {
    // This branch takes currency for granted: std::get raises std::bad_variant_access if the
    // column holds any other kind of member, such as a text.
    const auto moneda = std::get<TFilaPE::Moneda TFilaPE::*>(c.Campo);
    campo.SetAsCurrency((fila.*moneda).value_or(platform::Currency{}));
  }
}

// Edits the InfoPE rows (found by project and exchange on the dataset's index) in the columns the
// costing changed.
void EscribirFilasPE(ClientQuery& pe, const std::vector<TFilaPE>& antes,
                     const std::vector<TFilaPE>& despues) {
  // Both vectors must have the same rows in the same order, so a costing step may change its rows
  // but not add, remove or sort them. The dataset needs its index on project and exchange, which
  // CostearLocalidad sets before reading.
  for (std::size_t i = 0; i < despues.size(); ++i) {
    const TFilaPE& a = antes[i];
    const TFilaPE& d = despues[i];
    bool editando = false;
    for (const TColumna<TFilaPE>& c : kNumerosPE) {
      // The comparison is between optional values, so empty and 0 are different. A column empty
      // both before and after is skipped and stays NULL in the table; one that went from 5 to
      // empty differs and is written as 0.
      if (!std::visit([&](auto miembro) { return a.*miembro != d.*miembro; }, c.Campo)) continue;
      // The row is looked up and put into edit mode at its first changed column, and later changes
      // of the same row reuse that state. Rows without changes are not searched for at all.
      if (!editando) {
        if (!pe.FindKey({Value(d.IdProyecto), Value(d.IdCentral)}))
          throw ECalculo("No se halla la fila de InfoPE de la central " + d.IdCentral + ".");
        pe.Edit();
        editando = true;
      }
      PonerNumeroPE(pe.FieldByName(c.Nombre), c, d);
    }
    // Posting only edited rows keeps the unchanged exchanges out of what ApplyUpdates has to send.
    if (editando) pe.Post();
  }
}

// The catalogue of the costing steps over the module's Espec rows, lookups and the shared
// prices; every answer is kept for the rest of the step.
class TCatalogoServidor : public TCatalogoPE {
 public:
  // Both references must outlive the catalogue. CostearLocalidad creates one on its stack for each
  // step, so every step starts with empty maps and sees the prices and Espec rows as they are
  // then.
  TCatalogoServidor(TPEData& pe, TDefDataX& def) : pe_(pe), def_(def) {}

  // An empty entry goes into the map before the lookup, and the callback fills it if the type
  // exists. A type that does not exist is thus remembered too and answers nullptr without a second
  // search. The returned pointer stays valid while the catalogue lives, because a std::map does
  // not move its elements when others are inserted.
  const TEspecPE* Especificacion(std::int32_t tipo) override {
    auto [it, nuevo] = especificaciones_.try_emplace(tipo);
    if (nuevo)
      pe_.VerEspecPE(tipo, [&](const platform::DataSet& es) { it->second = Leer(es, tipo); });
    return it->second ? &*it->second : nullptr;
  }
  // The price depends on the item and the scale together, so both make the key. The scale is
  // matched exactly: two scales that differ in their last digit are two separate lookups.
  platform::Currency Precio(const std::string& item, long double escala) override {
    return Recordar(precios_, {item, escala}, [&] { return def_.ObtenerPrecio(item, escala); });
  }
  double TamanoBastidor(long double escala) override {
    return Recordar(bastidores_, escala, [&] { return pe_.ObtenerTamanoBastidor(escala); });
  }
  // The argument is reduced to 32 bits inside the lambda, so the check runs only for a number not
  // yet answered. A number out of range raises before anything is stored.
  std::int64_t CantidadDuctos(std::int64_t n) override {
    return Recordar(ductos_, n, [&] { return pe_.ObtenerCantidadDuctos(AEntero(n)); });
  }
  double AnchoRepavimento(std::int64_t n) override {
    return Recordar(anchos_, n, [&] { return pe_.ObtenerAnchoRepavimento(AEntero(n)); });
  }
  std::string ItemCamara(std::int64_t escala) override {
    return Recordar(camaras_, escala, [&] { return pe_.ObtenerItemCamara(AEntero(escala)); });
  }
  // Network, type and scale all select the row in BuscarTipif, so all three are part of the key.
  // Leaving one out would return the answer of another network or type.
  double Tipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                      long double escala) override {
    return Recordar(tipificaciones_, {tipoRed, tipoRedPE, escala},
                    [&] { return pe_.ObtenerTipificacion(tipoRed, tipoRedPE, escala); });
  }

 private:
  // `buscar` runs only when the key is absent, and its result is kept whatever it is, including 0
  // or an empty text. It is evaluated before the insertion, so a lookup that raises leaves no
  // entry and the next request tries again.
  template <typename Mapa, typename Buscar>
  static typename Mapa::mapped_type Recordar(Mapa& mapa, const typename Mapa::key_type& clave,
                                             Buscar buscar) {
    auto it = mapa.find(clave);
    if (it == mapa.end()) it = mapa.emplace(clave, buscar()).first;
    return it->second;
  }
  // A lookup's integer argument (a count beyond 32 bits reaches no scale).
  static std::int32_t AEntero(std::int64_t n) {
    // A count of 3000000000 raises here. A bare cast would turn it into a negative number, and the
    // "smallest scale not below it" searches would then answer with their first row.
    if (n > std::numeric_limits<std::int32_t>::max() ||
        n < std::numeric_limits<std::int32_t>::min())
      throw ECalculo("Valor fuera de rango para un entero.");
    return static_cast<std::int32_t>(n);
  }
  // The splice columns are named by network and Roman numeral, so their names are put together
  // instead of listed: network RD with index 2 reads CantEmp_RD_III and idEmp_RD_III. The type
  // comes from the argument, since kEspecPE does not contain it.
  static TEspecPE Leer(const platform::DataSet& es, std::int32_t tipo) {
    TEspecPE e = LeerFila<TEspecPE>(es, kEspecPE);
    e.TipoRedPE = tipo;
    const char* romanos[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    const auto empalme = [&](const char* red, int i) {
      const std::string sufijo = std::string(red) + "_" + romanos[i];
      return TEmpalmeEspec{Entero(es, ("CantEmp_" + sufijo).c_str()),
                           Texto(es, ("idEmp_" + sufijo).c_str())};
    };
    for (int i = 0; i < 4; ++i) e.EmpalmesPrim[static_cast<std::size_t>(i)] = empalme("RP", i);
    for (int i = 0; i < 7; ++i) e.EmpalmesDir[static_cast<std::size_t>(i)] = empalme("RD", i);
    for (int i = 0; i < 4; ++i) e.EmpalmesSec[static_cast<std::size_t>(i)] = empalme("RS", i);
    return e;
  }

  TPEData& pe_;
  TDefDataX& def_;
  // An empty optional means that the type was looked up and has no Espec row, which differs from a
  // type not asked for yet.
  std::map<std::int32_t, std::optional<TEspecPE>> especificaciones_;
  std::map<std::pair<std::string, long double>, platform::Currency> precios_;
  std::map<long double, double> bastidores_;
  std::map<std::int64_t, std::int64_t> ductos_;
  std::map<std::int64_t, double> anchos_;
  std::map<std::int64_t, std::string> camaras_;
  std::map<std::tuple<std::string, std::int32_t, long double>, double> tipificaciones_;
};

}  // namespace

// Gives each query its name and SQL through the shared data module, which the destructor needs
// again to release them. A query added here by hand must also be added to the destructor's list;
// those of kPreparacion and ConsultasCosteo are released by walking the same tables that define
// them here.
TPEData::TPEData(TDefDataX& def, TCXData& cx)
    : InfoELEM(def, "InfoELEM", TLedgerELEM::Alcance::Localidad, false), def_(def), cx_(cx) {
  // The loops are selected by project alone, which is why AbrirBucles sets one parameter and does
  // not go through AbrirLocalidad.
  DefinirConsultaModelo(
      def, Bucles, "Bucles", "select * from Bucles where idProyecto=:idProyecto", "bucles",
      "idProyecto;idCentral;TipoRed;TipoElementoOrig;idElementoOrig;TipoElementoDest;"
      "idElementoDest");
  // The three typification tables share the locality filter. The imports open them through
  // AbrirSinLocalidad and get no rows, while PrepararInfoPE opens TipifMural with a real locality
  // to read it.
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

  // The inner select finds the smallest scale not below the one asked for. With rows at 100, 200
  // and 400, a request for 150 gets the row of 200, a request for 200 gets that same row, and a
  // request for 500 gets none.
  DefinirConsulta(def, BuscarBastidores, "BuscarBastidores",
                  "select * from Bastidores where escala IN (select min(escala) from Bastidores "
                  "where Escala>=:Escala)");
  // Network and type are tested in both selects. The inner test finds the smallest fitting scale
  // of this network and type; the outer one is needed because the same scale can also exist for
  // others, whose rows would otherwise be returned too.
  DefinirConsulta(def, BuscarTipif, "BuscarTipif",
                  "select * from Tipificaciones where escala IN (select min(escala) from "
                  "Tipificaciones where (Escala>=:Escala) and (TipoRed=:TipoRed) and "
                  "(TipoRedPE=:TipoRedPE)) and (TipoRed=:TipoRed) and (TipoRedPE=:TipoRedPE)");
  // The element type appears under two parameter names, TipoElemento and TipoElemento1.
  // ObtenerCapacidadElemento has to give both the same value, or the minimum is taken over one
  // type and the row sought in another.
  DefinirConsulta(def, BuscarCapacidadElemento, "BuscarCapacidadElemento",
                  "select TipoElemento, Capacidad from CapacidadElemento where "
                  "tipoElemento=:TipoElemento and Capacidad IN (select min(capacidad) from "
                  "CapacidadElemento where TipoElemento=:TipoElemento1 and "
                  "Capacidad>=:capacidad)");
  // The same rounding up as for the frames, by number of ducts: with rows for 2, 4 and 6, a
  // request for 3 answers with the row of 4.
  DefinirConsulta(def, BuscarRelacDuctos, "BuscarRelacDuctos",
                  "select * from RelacDuctos where NumDuctos IN (select min(NumDuctos) from "
                  "RelacDuctos where NumDuctos>=:NumDuctos)");
  DefinirConsulta(def, BuscarRelacRepav, "BuscarRelacRepav",
                  "select * from RelacRepav where NumDuctos IN (select min(NumDuctos) from "
                  "RelacRepav where NumDuctos>=:NumDuctos)");
  DefinirConsulta(def, BuscarRelacCamaras, "BuscarRelacCamaras",
                  "select * from RelacCamaras where escala IN (select min(escala) from "
                  "RelacCamaras where Escala>=:Escala)");

  // The table stores pointers to members, so this->* reaches the query of this module. The names
  // and statements stay in a single place, which PrepararRedes then runs in the same order.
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

  // This delete is kept out of kPreparacion because it belongs to the step that replaces the
  // InfoPE rows: PrepararInfoPE hands it to EscribirConBlanqueo together with the new ones.
  DefinirConsulta(def, qryBlanqInfoPE, "qryBlanqInfoPE",
                  std::string("delete from InfoPE") + kDeLaLocalidad);
  DefinirConsultaModelo(def, InfoPE, "InfoPE", std::string("select * from InfoPE") + kDeLaLocalidad,
                        "InfoPE", "idProyecto;idCentral");
  // The pairs are the number of elements times their capacity, added up by exchange and element
  // type: 30 boxes of 10 pairs and 5 of 20 give 300 + 100 = 400.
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

  for (const ConsultaCosteo& c : ConsultasCosteo())
    DefinirConsulta(def, this->*c.Consulta, c.Nombre, c.Sql);

  // These are the datasets that the steps edit on the client and send back. The setting asks for
  // their changes to be stored whole or not at all, so that a rejected row does not leave a
  // locality half updated.
  for (ClientQuery* q : {&InfoDIR, &InfoDIR_A, &InfoSEC_A, &infoSEC_C, &InfoPE, &InfoRED})
    q->SetAllOrNothing(true);

  // Runs on each Append to InfoPE and sorts the columns into three cases: those named after a
  // model parameter take its value, the other numbers start at 0, and the columns of
  // kInfoPEVacios, like the text ones, are left alone. qryParametros must be open and on its row
  // by then. PrepararInfoPE builds on these defaults, and VerFilaNuevaInfoPE shows them.
  InfoPE.OnNewRecord = [this](platform::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      platform::Field& f = ds.Fields(i);
      const std::string& nombre = f.FieldName();
      if (EnLista(nombre, kInfoPEParametros)) {
        f.SetValue(def_.qryParametros.FieldByName(nombre).GetValue());
      } else if (EsNumero(f.DataType()) && !EnLista(nombre, kInfoPEVacios)) {
        f.SetAsInteger(0);
      }
    }
  };
}

// Mirrors the constructor: first the queries defined one by one, then the two tables. It uses
// def_, so the shared data module must still exist when this module is destroyed.
TPEData::~TPEData() {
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
  for (const ConsultaCosteo& c : ConsultasCosteo()) def_.Soltar(this->*c.Consulta);
}

// ---------------------------------------------------------------- the imports

ClientQuery& TPEData::AbrirBucles(std::int32_t idProyecto) {
  if (Bucles.Active()) Bucles.Close();
  Bucles.ParamByName("idProyecto").SetAsInteger(idProyecto);
  Bucles.Open();
  return Bucles;
}

// The import gets an open dataset with its columns and no rows, ready to be appended to. It is the
// module's object, not a copy.
ClientQuery& TPEData::AbrirTipifRedDir(std::int32_t idProyecto) {
  return AbrirSinLocalidad(TipifRedDir, idProyecto);
}

ClientQuery& TPEData::AbrirTipifRedSec(std::int32_t idProyecto) {
  return AbrirSinLocalidad(TipifRedSec, idProyecto);
}

// PrepararInfoPE uses this same dataset with a real locality and closes it afterwards, so an
// import has to finish with its rows before that step runs.
ClientQuery& TPEData::AbrirTipifMural(std::int32_t idProyecto) {
  return AbrirSinLocalidad(TipifMural, idProyecto);
}

// ---------------------------------------------------------------- Espec rows and lookups

void TPEData::AbrirEspecificaciones() {
  // Reabrir is called for both tables even if they are open, and the indexes are set afterwards.
  // BuscarEspecPE searches by TipoRedPE and cannot work on another order.
  Reabrir(qryResistividades);
  qryResistividades.SetIndexFieldNames("Calibre");
  Reabrir(EspecPE);
  EspecPE.SetIndexFieldNames("TipoRedPE");
}

// A successful search leaves the cursor of EspecPE on the row found, and callers such as
// PrepararRedes read its fields directly. That position lasts only until the next search. The
// method sets a missing index but does not open the table; AbrirEspecificaciones does that.
bool TPEData::BuscarEspecPE(std::int32_t tipoRedPE) {
  if (EspecPE.IndexFieldNames().empty()) EspecPE.SetIndexFieldNames("TipoRedPE");
  return EspecPE.FindKey({Value(tipoRedPE)});
}

// Maps each gauge to its resistivity. If the table is closed, both Espec tables are opened, not
// just this one. Should a gauge appear twice, the row read last wins.
std::map<double, double> TPEData::Resistividades() {
  if (!qryResistividades.Active()) AbrirEspecificaciones();
  std::map<double, double> resistividades;
  for (qryResistividades.First(); !qryResistividades.Eof(); qryResistividades.Next())
    resistividades[qryResistividades.FieldByName("Calibre").AsFloat()] =
        qryResistividades.FieldByName("Resistividad").AsFloat();
  return resistividades;
}

// `ver` gets the module's dataset placed on the row, so it must copy what it wants to keep: the
// next search moves the cursor. For an unknown type it is not called and the answer is false.
bool TPEData::VerEspecPE(std::int32_t tipoRedPE,
                         const std::function<void(const platform::DataSet&)>& ver) {
  if (!BuscarEspecPE(tipoRedPE)) return false;
  ver(EspecPE);
  return true;
}

// The common path of the server lookups: it sets the parameters, opens the query, takes one field
// of the first row and closes it. No row gives a null Value, which cannot be told from a row whose
// field is null. When respuestas_ is set, each answer is kept there and an equal question does not
// go to the server again.
Value TPEData::Buscar(ClientQuery& query,
                      const std::vector<std::pair<const char*, Value>>& parametros,
                      const char* campo) {
  // An empty `clave` means that answers are not being kept. The key joins the query's address, the
  // field and the parameters, because different lookups can have equal parameters and one query
  // could be asked for different fields.
  std::optional<std::tuple<const ClientQuery*, std::string, std::string>> clave;
  if (respuestas_) {
    // Every parameter's kind and exact value: a float by its bits.
    std::string valores;
    // Each parameter becomes name=kind:length:text; so an integer 12 for Escala gives "Escala=",
    // the number of its kind and ":2:12;". The length keeps a text that contains a separator from
    // passing for two parameters, and the kind tells a null from an empty text. Floats go in by
    // their bits because their printed form could make two close values equal.
    for (const auto& [nombre, valor] : parametros) {
      const std::string texto = valor.GetKind() == Value::Kind::Float
                                    ? std::to_string(std::bit_cast<std::uint64_t>(valor.Float()))
                                    : (valor.IsNull() ? std::string() : valor.ToString());
      valores += std::string(nombre) + '=' + std::to_string(static_cast<int>(valor.GetKind())) +
                 ':' + std::to_string(texto.size()) + ':' + texto + ';';
    }
    clave.emplace(&query, campo, std::move(valores));
    const auto it = respuestas_->find(*clave);
    // A stored null is a valid answer, meaning that this question was asked and found nothing, so
    // it is returned like any other.
    if (it != respuestas_->end()) return it->second;
  }
  if (query.Active()) query.Close();
  for (const auto& [nombre, valor] : parametros) query.ParamByName(nombre).SetValue(valor);
  query.Open();
  // The value is copied out before Close, after which the row can no longer be read. If several
  // rows share the smallest scale, the first one the server returns decides.
  Value v = query.IsEmpty() ? Value() : query.FieldByName(campo).GetValue();
  query.Close();
  if (clave) respuestas_->emplace(std::move(*clave), v);
  return v;
}

// The scale is narrowed to double because that is what a Value holds. It happens before the
// lookup, so the key in respuestas_ is built from the narrowed number too.
double TPEData::ObtenerTamanoBastidor(long double escala) {
  return Buscar(BuscarBastidores, {{"Escala", Value(static_cast<double>(escala))}}, "Tamano")
      .ToDouble();
}

// Rounds a value up to the next tabulated scale of its network and type and returns that row's
// Valor. With scales 25, 50 and 100, a percentage of 37 takes the Valor of the row of 50.
double TPEData::ObtenerTipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                                    long double escala) {
  return Buscar(BuscarTipif,
                {{"Escala", Value(static_cast<double>(escala))},
                 {"TipoRed", Value(tipoRed)},
                 {"TipoRedPE", Value(tipoRedPE)}},
                "Valor")
      .ToDouble();
}

// Returns the smallest listed capacity of the element type that is enough for `capacidad`: with
// 10, 20 and 30 listed, 12 gives 20. The type is passed twice because the statement names it under
// two parameters.
std::int32_t TPEData::ObtenerCapacidadElemento(const std::string& tipoElemento,
                                               std::int32_t capacidad) {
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

// A scale above the last row finds nothing, and the null is turned into an empty text here, so
// callers test for an empty item and not for a null.
std::string TPEData::ObtenerItemCamara(std::int32_t escala) {
  const Value v = Buscar(BuscarRelacCamaras, {{"Escala", Value(escala)}}, "idItem");
  return v.IsNull() ? std::string() : v.ToString();
}

// ---------------------------------------------------------------- process 0

void TPEData::PrepararRedes(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera cursor;
  def_.ProyectoActual = idProyecto;
  Progreso("Primaria y directa");
  // Places the shared project dataset on the chosen project. This is skipped for project 0 and
  // while the dataset is closed, and the rest of the step does not depend on it.
  if (idProyecto != 0 && def_.qryProyectos.Active()) {
    def_.qryProyectos.SetIndexFieldNames("idProyecto");
    def_.qryProyectos.FindKey({Value(idProyecto)});
  }

  // The parameters of every statement are set before the first one runs, and all go to the server
  // in a single call. Their order matters: InfoSEC_A adds up the canalized pair-metres that
  // qryUpdtInfoSec has just put into InfoSEC, and InfoSEC_C is made from InfoSEC_B.
  std::vector<const ClientQuery*> sentencias;
  for (const Sentencia& s : kPreparacion) {
    ClientQuery& q = this->*s.Consulta;
    Parametros(q, idProyecto, idLocalidad);
    sentencias.push_back(&q);
  }
  ClientQuery::ExecSQL(sentencias);

  // Closes the four datasets on the way out, also when a lookup or a write raises.
  CerrarAlSalir cerrar({&InfoDIR, &InfoDIR_A, &InfoSEC_A, &infoSEC_C});
  AbrirLocalidad(InfoDIR, idProyecto, idLocalidad);
  for (InfoDIR.First(); !InfoDIR.Eof(); InfoDIR.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoDIR, "TipoRedPE"), false);
    // The measured percentage is rounded up to a tabulated scale, and that row's value becomes the
    // typical one. The lookup and the write are per row, so the typical pair-metres below always
    // come from the same percentage that is stored beside them.
    const double tipico = ObtenerTipificacion("D", tipo, InfoDIR.FieldByName("PorcCan").AsFloat());
    InfoDIR.Edit();
    InfoDIR.FieldByName("PorcCanTipico").SetAsFloat(tipico);
    InfoDIR.FieldByName("ParesMetroCanTipico")
        .SetAsFloat(ParesMetroCanTipicoDir(tipico, InfoDIR.FieldByName("ParesMetro").AsFloat()));
    InfoDIR.Post();
  }
  AbrirLocalidad(InfoDIR_A, idProyecto, idLocalidad);
  for (InfoDIR_A.First(); !InfoDIR_A.Eof(); InfoDIR_A.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoDIR_A, "TipoRedPE"), false);
    // A row whose type is 0 or has no Espec row is passed over and gets no kits. That does not
    // stop the step, but a cable without a kit matches no items in InsertarAerea and so adds
    // nothing to InfoAEREA.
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
    // PorcCanProm is the average that qryUpdtInfoSEC_A worked out for rows with pair-metres: 300
    // canalized out of 1200 give 25. The secondary network takes this average, where the direct
    // one uses the PorcCan of its typification.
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
    // The search leaves EspecPE on the row of this type, and the two kits are copied from there.
    // Nothing between this line and the copies may search EspecPE again.
    if (!BuscarEspecPE(TipoRedPEDeFila(EnteroOpcional(infoSEC_C, "TipoRedPE"), true))) continue;
    infoSEC_C.Edit();
    infoSEC_C.FieldByName("idRedAereaPostes")
        .SetValue(EspecPE.FieldByName("idRedAereaPostesTipica").GetValue());
    infoSEC_C.FieldByName("idRedAereaMural")
        .SetValue(EspecPE.FieldByName("idRedAereaMuralTipica").GetValue());
    infoSEC_C.Post();
  }

  // These two calls only show progress. The tables of cabinets and boxes were already filled by
  // the statements sent above.
  Progreso("Armarios");
  Progreso("Cajas");
  // Until this call the typical percentages and kits exist only on the client. The four datasets
  // are sent together, so an error in any loop above leaves none of these edits written.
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
  // Null for the primary network says that it has no canalized columns. The other two name the
  // column that holds their percentage.
  e.Primaria = LeerRedes(InfoPRIM, idProyecto, idLocalidad, nullptr);
  e.SecundariaA = LeerRedes(InfoSEC_A, idProyecto, idLocalidad, "PorcCanProm");
  e.Directa = LeerRedes(InfoDIR, idProyecto, idLocalidad, "PorcCan");
  // The core looks up the exchanges of the loops by id (upper-cased) and takes the locality's
  // own: only those are read, in the order of Centrales.
  std::set<std::string> deLosBucles;
  // The exchange identifiers are put in upper case here and again in the filter below, so that a
  // loop written with other capitals still finds its exchange. The locality, in contrast, is
  // compared exactly.
  for (const auto* redes : {&e.Primaria, &e.SecundariaA, &e.Directa})
    for (const TRedCentral& r : *redes) deLosBucles.insert(common::Mayusculas(r.IdCentral));
  e.Centrales = cx_.ListaCentrales([&](const std::string& central, const std::string& localidad) {
    return localidad == idLocalidad || deLosBucles.count(common::Mayusculas(central)) != 0;
  });
  AbrirLocalidad(qrySumaCantCajasStrips, idProyecto, idLocalidad);
  for (qrySumaCantCajasStrips.First(); !qrySumaCantCajasStrips.Eof();
       qrySumaCantCajasStrips.Next()) {
    // Each row holds the pairs of one element type in one exchange, so an exchange with both boxes
    // and strips gives more than one entry.
    e.ParesTerminales.push_back(
        LeerFila<TParesTerminales>(qrySumaCantCajasStrips, kParesTerminales));
  }
  qrySumaCantCajasStrips.Close();
  AbrirLocalidad(TipifMural, idProyecto, idLocalidad);
  for (TipifMural.First(); !TipifMural.Eof(); TipifMural.Next()) {
    e.RedMural.emplace(TipifMural.FieldByName("idCentral").AsString(),
                       TipifMural.FieldByName("RedMural").AsInteger());
  }
  TipifMural.Close();
  e.idItemInalambrica = def_.qryParametros.FieldByName("idItemInalambrica").AsString();
  e.PorcOcupacionStrips = def_.qryParametros.FieldByName("PorcOcupacionStrips").AsFloat();

  // The computation receives nothing but `e`, so every read has to be done before this line. An
  // error up to here leaves both InfoRED and InfoPE as they were.
  const TSalidaInfoPE salida = ConstruirInfoPE(e);

  AbrirLocalidad(InfoRED, idProyecto, idLocalidad);
  // The InfoRED row is created only if the locality has none yet; an existing one is kept with its
  // totals until TotalizarInfoRED updates it. RedDeLaLocalidad holds the operator and the network,
  // and without it no row is made.
  if (salida.RedDeLaLocalidad && InfoRED.IsEmpty()) {
    InfoRED.Append();
    for (int i = 0; i < InfoRED.FieldCount(); ++i) {
      platform::Field& f = InfoRED.Fields(i);
      // The numbers are set to 0 before the keys are assigned. In the reverse order this loop
      // would erase the project, operator and network just written.
      if (EsNumero(f.DataType())) f.SetAsInteger(0);
    }
    InfoRED.FieldByName("IdProyecto").SetAsInteger(idProyecto);
    InfoRED.FieldByName("idLocalidad").SetAsString(idLocalidad);
    InfoRED.FieldByName("IdOperador").SetAsInteger(salida.RedDeLaLocalidad->first);
    InfoRED.FieldByName("idRed").SetAsInteger(salida.RedDeLaLocalidad->second);
    InfoRED.Post();
  }

  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  // Empties the dataset on the client before the new rows are added. The stored rows are removed
  // by qryBlanqInfoPE, which goes along with the write below.
  InfoPE.EmptyTable();
  for (const TFilaInfoPE& fila : salida.Filas) {
    InfoPE.Append();
    // OnNewRecord has just left four of these columns empty, the pair counts of the boxes, and
    // here they become 0. The cost columns of kInfoPEVacios that are not in this list stay NULL
    // until a costing step writes them.
    for (const char* campo : kInfoPECeros) InfoPE.FieldByName(campo).SetAsInteger(0);
    AsignarColumnas(InfoPE, fila, kFilasInfoPE);
    InfoPE.Post();
  }
  // The clearing statement is not opened like a dataset, so its project and locality are set by
  // hand. With those of an earlier call it would delete the rows of another locality.
  Parametros(qryBlanqInfoPE, idProyecto, idLocalidad);
  EscribirConBlanqueo({&InfoPE, &InfoRED}, qryBlanqInfoPE);
}

// Gives each exchange its aerial percentages from its type's Espec row, its mural network and its
// direct pair-metres. It must run after PrepararInfoPE and before CostearRedAerea and
// CostearCajasStrips, whose statements read these columns from the stored InfoPE.
void TPEData::CalcularPorcRedAerea(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera cursor;
  Progreso("Porcentajes de red aérea");
  origenActual_ = "CALRA";
  CerrarAlSalir cerrar({&InfoPE});
  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  InfoPE.SetIndexFieldNames("idProyecto;idCentral");
  for (InfoPE.First(); !InfoPE.Eof(); InfoPE.Next()) {
    const std::int32_t tipo = TipoRedPEDeFila(EnteroOpcional(InfoPE, "TipoRedPE"), true);
    // Here a type without an Espec row stops the step, where PrepararRedes merely passes over it.
    // Nothing is lost, since the changes are sent only after the loop, by ApplyUpdates.
    if (!BuscarEspecPE(tipo)) throw ECalculo(kMsgSinEspecPE + std::to_string(tipo));
    const TPorcRedAerea espec = LeerFila<TPorcRedAerea>(EspecPE, kPorcRedAerea);
    const TPorcRedAerea p =
        PorcentajesRedAerea(InfoPE.FieldByName("RedMural").AsInteger(),
                            InfoPE.FieldByName("ParesMetroDir").AsFloat(), espec);
    // The edited columns are not part of the index, so posting does not move the row and the loop
    // still visits each exchange once. The four column names are the same in EspecPE and InfoPE,
    // so one list serves for reading and writing.
    InfoPE.Edit();
    AsignarColumnas(InfoPE, p, kPorcRedAerea);
    InfoPE.Post();
  }
  InfoPE.ApplyUpdates();
}

// ---------------------------------------------------------------- process 1: the costing

void TPEData::CostearLocalidad(std::int32_t idProyecto, const std::string& idLocalidad,
                               const TPasoCosteo& paso, const Costeo& costeo) {
  TCursorEspera cursor;
  if (paso.Progreso != nullptr) Progreso(paso.Progreso);
  InfoELEM.LocalidadActual = idLocalidad;
  CerrarAlSalir cerrar({&InfoPE, &InfoELEM.InfoELEM});
  // The datasets that `costeo` opens are added to the list here, so they are closed even if the
  // calculation raises halfway.
  for (ClientQuery* q : paso.Lecturas) cerrar.Agregar(q);

  // The statements run on the server and read InfoPE as it is stored, not as this client may hold
  // it. Hence they come before the calculation, which reads their result, and after the steps
  // whose InfoPE columns they use have been written.
  if (!paso.Sentencias.empty()) {
    std::vector<const ClientQuery*> sentencias;
    for (ClientQuery* q : paso.Sentencias) {
      Parametros(*q, idProyecto, idLocalidad);
      sentencias.push_back(q);
    }
    ClientQuery::ExecSQL(sentencias);
  }

  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  InfoPE.SetIndexFieldNames("idProyecto;idCentral");
  // `antes` keeps the rows as read and `filas` is the copy that the calculation may change.
  // Comparing the two later shows which columns to write.
  const std::vector<TFilaPE> antes = LeerFilasPE(InfoPE);
  std::vector<TFilaPE> filas = antes;
  TCatalogoServidor catalogo(*this, def_);
  // This call can fail, for example on a price, and at that point neither InfoPE nor the ledger
  // has been touched. The origin is recorded only after it succeeds.
  const std::vector<TFilaELEM> elementos = costeo(filas, catalogo);
  origenActual_ = paso.Origen;

  // The edits stay in the local dataset for now. They are stored by InfoELEM.Escribir below, which
  // receives InfoPE along with the ledger so that costs and ledger rows are sent by the same call.
  EscribirFilasPE(InfoPE, antes, filas);
  InfoELEM.Abrir(idProyecto, kCompPlantaExterna);
  for (const TFilaELEM& e : elementos) InfoELEM.Agregar(e);
  // The subcomponents are those the step declares; the aerial network, the boxes, the drops and
  // the external installations declare none.
  InfoELEM.Escribir(paso.Subcomponentes, {&InfoPE});
  InfoPE.Close();
}

// There are no statements because both cable tables come from PrepararRedes. The two networks are
// costed in one step and share it, so its ledger rows cover both subcomponents.
void TPEData::CostearPrimariaDirecta(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Progreso = "Dimensionamiento y costos de Primaria y directa";
  paso.Subcomponentes = {kSubPrimaria, kSubDirecta};
  paso.Origen = kOrigenPDIV;
  paso.Lecturas = {&infoPRIM_A, &InfoDIR_A};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto primaria = LeerLocalidad<TCablePE>(infoPRIM_A, idProyecto, idLocalidad, LeerCable);
    const auto directa = LeerLocalidad<TCablePE>(InfoDIR_A, idProyecto, idLocalidad, LeerCable);
    return CosteoPrimariaDirecta(f, primaria, directa, c);
  });
}

// Reads the cables by gauge and the cabinets, both made by PrepararRedes, so like the primary step
// it rebuilds nothing on the server.
void TPEData::CostearRedSecundaria(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Progreso = "Dimensionamiento y costos de red secundaria";
  paso.Subcomponentes = {kSubSecundaria};
  paso.Origen = kOrigenSEIII;
  paso.Lecturas = {&infoSEC_C, &CantArmarios};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto cables = LeerLocalidad<TCablePE>(infoSEC_C, idProyecto, idLocalidad, LeerCable);
    const auto armarios = LeerLocalidad<TArmarioPE>(
        CantArmarios, idProyecto, idLocalidad,
        [](const platform::DataSet& ds) { return LeerFila<TArmarioPE>(ds, kArmarios); });
    return CosteoRedSecundaria(f, cables, armarios, c);
  });
}

// The delete goes first, then one insert for each combination of network and mounting. They use
// the kits stored by PrepararRedes and the percentages stored by CalcularPorcRedAerea, and both
// must be there already.
void TPEData::CostearRedAerea(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Progreso = "Dimensionamiento y costos de red aérea";
  paso.Sentencias = {&qryblanqInfoAEREA, &qryinsInfoAereaPostes_dir, &qryinsInfoAereaMural_dir,
                     &qryinsInfoAereaPostes_Sec, &qryinsInfoAereaMural_sec};
  paso.Origen = kOrigenSEAER;
  paso.Lecturas = {&InfoAEREA};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto aereas = LeerLocalidad<TAereaPE>(
        InfoAEREA, idProyecto, idLocalidad,
        [](const platform::DataSet& ds) { return LeerFila<TAereaPE>(ds, kAereas); });
    return CosteoRedAerea(f, aereas, c);
  });
}

// InfoCAJAS is cleared and filled once for the direct and once for the secondary network. The
// calculation then gets the boxes of both in one list and tells them apart by tipoRed.
void TPEData::CostearCajasStrips(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Progreso = "Cálculos sobre cajas y strips";
  paso.Sentencias = {&qryBlanqinfoCAJAS, &qryinsInfoCAJAS_dir, &qryinsInfoCAJAS_sec};
  paso.Origen = kOrigenCAJST;
  paso.Lecturas = {&infoCAJAS};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto cajas = LeerLocalidad<TCajaPE>(
        infoCAJAS, idProyecto, idLocalidad,
        [](const platform::DataSet& ds) { return LeerFila<TCajaPE>(ds, kCajas); });
    return CosteoCajasStrips(f, cajas, c);
  });
}

// The insert copies the box pair counts of each exchange from the stored InfoPE, where
// PrepararInfoPE starts them at 0. They must have been filled and written before this step for the
// drops to have pairs to work on.
void TPEData::CostearAcometidas(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Progreso = "Dimensionamiento y costos de acometidas";
  paso.Sentencias = {&qryBlanqInfoACO, &qryInsInfoACO};
  paso.Origen = kOrigenACO;
  paso.Lecturas = {&InfoACO};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto acometidas = LeerLocalidad<TAcometidaPE>(
        InfoACO, idProyecto, idLocalidad,
        [](const platform::DataSet& ds) { return LeerFila<TAcometidaPE>(ds, kAcometidas); });
    return CosteoAcometidas(f, acometidas, c);
  });
}

// The four inserts cover direct and secondary, on poles and on walls, each with its own subscriber
// column of InfoPE. An exchange with 0 subscribers in one of them gives no rows there. The step
// sets no progress text, so the previous message stays.
void TPEData::CostearInstalacionesExt(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Sentencias = {&qryBlanqInfoABO, &qryInsInfoABO1, &qryInsInfoABO2, &qryInsInfoABO3,
                     &qryInsInfoABO4};
  paso.Origen = kOrigenEXT;
  paso.Lecturas = {&infoABO};
  CostearLocalidad(idProyecto, idLocalidad, paso, [&](std::vector<TFilaPE>& f, TCatalogoPE& c) {
    const auto instalaciones = LeerLocalidad<TInstalacionPE>(
        infoABO, idProyecto, idLocalidad,
        [](const platform::DataSet& ds) { return LeerFila<TInstalacionPE>(ds, kInstalaciones); });
    return CosteoInstalacionesExt(f, instalaciones, c);
  });
}

// Works from the InfoPE rows and the catalogue alone, with no detail table to rebuild or read,
// which is why Sentencias and Lecturas stay empty.
void TPEData::CostearInalambrica(std::int32_t idProyecto, const std::string& idLocalidad) {
  TPasoCosteo paso;
  paso.Subcomponentes = {kSubInalambrica};
  paso.Origen = kOrigenINA;
  CostearLocalidad(idProyecto, idLocalidad, paso,
                   [](std::vector<TFilaPE>& f, TCatalogoPE& c) { return CosteoInalambrica(f, c); });
}

// Puts the locality's totals into its InfoRED row. The sums are made by the server over the stored
// InfoPE rows, so it has to run after the costing steps have written theirs.
void TPEData::TotalizarInfoRED(std::int32_t idProyecto, const std::string& idLocalidad) {
  CerrarAlSalir cerrar({&SumInfoPE, &InfoRED});
  AbrirLocalidad(SumInfoPE, idProyecto, idLocalidad);
  // With no InfoPE rows the grouped select returns no row at all, instead of a row of zeros. The
  // empty optional passes that on to TotalizarRED.
  std::optional<TSumasInfoPE> sumas;
  if (!SumInfoPE.IsEmpty()) sumas = LeerFila<TSumasInfoPE>(SumInfoPE, kSumasInfoPE);
  SumInfoPE.Close();

  AbrirLocalidad(InfoRED, idProyecto, idLocalidad);
  InfoRED.SetIndexFieldNames("idProyecto;idLocalidad");
  // Without an InfoRED row there is nothing to update and the method ends quietly. PrepararInfoPE
  // is the step that creates it.
  if (!InfoRED.FindKey({Value(idProyecto), Value(idLocalidad)})) return;
  // Lines and subscribers come from the list of the locality's own exchanges. SumInfoPE adds up
  // columns of the same names too, but kSumasInfoPE does not read them.
  const TTotalesRED t =
      TotalizarRED(sumas, cx_.ListaCentrales([&](const std::string&, const std::string& localidad) {
        return localidad == idLocalidad;
      }),
                   idLocalidad);
  InfoRED.Edit();
  AsignarColumnas(InfoRED, t.Sumas, kSumasInfoPE);
  AsignarColumnas(InfoRED, t, kTotalesRED);
  InfoRED.Post();
  InfoRED.ApplyUpdates();
}

// ---------------------------------------------------------------- the state of the datasets

bool TPEData::ConsultasAbiertas() const {
  for (const ClientQuery* q :
       {&BuscarBastidores, &BuscarTipif, &BuscarCapacidadElemento, &BuscarRelacDuctos,
        &BuscarRelacRepav, &BuscarRelacCamaras, &InfoPRIM, &InfoDIR, &InfoDIR_A, &InfoSEC_A,
        &infoSEC_C, &qryBlanqInfoPE, &InfoPE, &qrySumaCantCajasStrips, &InfoRED,
        &InfoELEM.InfoELEM}) {
    if (q->Active()) return true;
  }
  for (const Sentencia& s : kPreparacion)
    if ((this->*s.Consulta).Active()) return true;
  for (const ConsultaCosteo& c : ConsultasCosteo())
    if ((this->*c.Consulta).Active()) return true;
  return false;
}

// Shows `ver` a new InfoPE row with the defaults given by OnNewRecord. The row is never posted, so
// closing the dataset discards it and nothing reaches the table. The dataset is valid only during
// the call.
void TPEData::VerFilaNuevaInfoPE(std::int32_t idProyecto, const std::string& idLocalidad,
                                 const std::function<void(const platform::DataSet&)>& ver) {
  CerrarAlSalir cerrar({&InfoPE});
  AbrirLocalidad(InfoPE, idProyecto, idLocalidad);
  InfoPE.Append();
  ver(InfoPE);
}

// The same for a new ledger row of the outside-plant component: appended, shown and dropped when
// the dataset closes, also if `ver` raises.
void TPEData::VerFilaNuevaELEM(std::int32_t idProyecto,
                               const std::function<void(const platform::DataSet&)>& ver) {
  CerrarAlSalir cerrar({&InfoELEM.InfoELEM});
  InfoELEM.Abrir(idProyecto, kCompPlantaExterna);
  InfoELEM.InfoELEM.Append();
  ver(InfoELEM.InfoELEM);
}

}  // namespace client
