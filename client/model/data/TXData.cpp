// The transmission module's datasets and processes 4 and 5 around their pure cores.
#include "client/model/data/TXData.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/SumasPares.h"
#include "client/model/data/CAPdata.h"
#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/Progreso.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::Value;

// One string serves three uses in the constructor: the key columns of the writer, the fields of
// the index and the index's own name. Changing the text here keeps all three in step, while
// writing it out again at one of those calls could select an index that was never added.
constexpr const char* kClavesRepetidoras = "idProyecto;idRepetidora";
constexpr const char* kClavesEnlaces = "idProyecto;idEnlace";

// The count per locality is what LocalidadesConAnillos filters on, so a locality with a single
// exchange still comes back here with cant = 1 and is dropped there, not in the SQL.
constexpr const char* kSqlCantCentrales =
    "select c.idLocalidad, count(c.idcentral) as cant from centrales c where "
    "(idOperador=:IdOperador) and (idRed=:idRed) group by c.idLocalidad";

// The left outer joins keep a relation row even when its exchange or its superior is not found;
// the joined columns are then null, and LeerAnillos passes over rows with a null idLocalidad. The
// aliases are the column names kFilasBuildTX reads, so renaming one means changing both. The
// ordering by superior and exchange survives the split by locality, because LeerAnillos appends
// rows in the order they arrive.
constexpr const char* kSqlBuildInfoTransmision =
    "select r.idProyecto, r.idOperador, r.idRed, c.idLocalidad, r.idCentralSuperior, "
    "cs.Descripcion as NombreCentralSuperior, cs.ClaseCentral as ClaseCentralSuperior, "
    "clasS.Nivel as NivelSup, r.idCentral, c.Descripcion as NombreCentral, c.ClaseCentral, "
    "clas.Nivel, c.latitud, c.longitud, cs.latitud as latitudSup, cs.longitud as longitudSup, "
    "c.Unidades, r.LongitudLineaRecta from RelacCentrales r left outer join centrales c on "
    "(c.idOperador=r.idOperador and c.idRed=r.idRed and c.idCentral=r.idCentral) left outer "
    "join ClasesCentral clas on (clas.ClaseCentral=c.ClaseCentral) left outer join centrales cs "
    "on (cs.idOperador=r.idOperador and cs.idRed=r.idRed and cs.idCentral=r.idCentralSuperior) "
    "left outer join ClasesCentral clasS on (clasS.ClaseCentral=cs.ClaseCentral) WHERE "
    "r.IdProyecto=:IdProyecto ORDER BY r.idProyecto, r.idCentralSuperior, r.idCentral";

// The star has to bring the columns of kCentralSenal and kSuperiorSenal as well as idLocalidad,
// under which LeerAnillos files the row. The order by idNodo fixes the order of the exchanges
// inside each locality's list.
constexpr const char* kSqlRelacSenal =
    "select * from RelacCentrales e where (e.IdProyecto=:IdProyecto) order by e.idNodo";

// The distinct covers the superior as well as the locality, so one locality can give several rows:
// with two exchanges, one under A and one under B, it appears twice. Readers must not take a row
// for a locality. Of all the columns selected, kLocalidadesTX reads idLocalidad and
// idCentralSuperior.
constexpr const char* kSqlLocalidadesTX =
    "select distinct c.idOperador, c.idRed, c.idLocalidad, loc.Nombre, c.idCentralSuperior, "
    "cSup.idCentral as idCentralPrincipal, cSup.idLocalidad as idLocalidadPrincipal, "
    "locSup.nombre as NombreLocalidadPrincipal from centrales c left outer join centrales cSup "
    "on cSup.idCentral=c.idCentralSuperior left outer join localidades loc on "
    "(loc.idLocalidad=c.idlocalidad) left outer join localidades locSup on "
    "(locSup.idLocalidad=cSup.idlocalidad) where c.idOperador=:idOperador and c.idRed=:idRed "
    "order by c.idLocalidad";

// Builds a search for the smallest catalogue size that is enough. The inner select finds the least
// value not below the parameter for the supplier, and the outer one brings the rows that have it.
// With sizes 10, 20 and 40, asking for 15 gives the row of 20 and asking for 20 gives that same
// row. Asking for 50 makes the minimum null, which matches nothing, so the callers see an empty
// result. The names go into the SQL as they are, and the constructor passes literals.
std::string BuscarPorMinimo(const char* tabla, const char* columna, const char* parametro) {
  return std::string("select * from ") + tabla + " where idProveedor=:idProveedor and " + columna +
         " IN (select min(" + columna + ") from " + tabla + " where idProveedor=:idProveedor and " +
         columna + ">=:" + parametro + ")";
}

// The parameter names are the ones Localidad fills in. The text must go on ending inside its where
// clause, because the two qryBlanqGestion statements append further "and" conditions to it.
std::string BlanqLocalidad(const char* tabla) {
  return std::string("delete from ") + tabla +
         " where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual";
}

// Makes closing possible without knowing the query's state. The readers call it before they set
// parameters, so that the Open that follows runs with the new values and not on a result left from
// an earlier call.
void Cerrar(platform::ClientQuery& q) {
  if (q.Active()) q.Close();
}

// Works on statements whose SQL came from BlanqLocalidad, since it needs both the idProyecto and
// the idLocalidadActual parameters. It only prepares the statement; running it is left to the
// caller.
void Localidad(platform::ClientQuery& q, std::int32_t idProyecto, const std::string& l) {
  Cerrar(q);
  q.ParamByName("idProyecto").SetAsInteger(idProyecto);
  q.ParamByName("idLocalidadActual").SetAsString(l);
}

// The rows of locality `l` (none when it has none).
template <class Filas>
const Filas& DeLocalidad(const std::map<std::string, Filas>& porLocalidad, const std::string& l) {
  // The function returns a reference, so the empty answer has to be an object that outlives the
  // call; the static gives one for each row type. The lookup uses find because the map is const
  // and must not gain an entry for a locality that has no rows. A reference to a found entry is
  // good for as long as the map itself.
  static const Filas ninguna;
  const auto it = porLocalidad.find(l);
  return it == porLocalidad.end() ? ninguna : it->second;
}

// ---------------------------------------------------------------- the rows' columns

// BuildInfoTransmision: the exchanges with their superior exchanges.
constexpr TColumna<TFilaBuildTX> kFilasBuildTX[] = {
    {"idProyecto", &TFilaBuildTX::idProyecto},
    {"idOperador", &TFilaBuildTX::idOperador},
    {"idRed", &TFilaBuildTX::idRed},
    {"idLocalidad", &TFilaBuildTX::idLocalidad},
    {"idCentralSuperior", &TFilaBuildTX::idCentralSuperior},
    {"NombreCentralSuperior", &TFilaBuildTX::NombreCentralSuperior},
    {"ClaseCentralSuperior", &TFilaBuildTX::ClaseCentralSuperior},
    {"NivelSup", &TFilaBuildTX::NivelSup},
    {"idCentral", &TFilaBuildTX::idCentral},
    {"NombreCentral", &TFilaBuildTX::NombreCentral},
    {"ClaseCentral", &TFilaBuildTX::ClaseCentral},
    {"Nivel", &TFilaBuildTX::Nivel},
    {"latitud", &TFilaBuildTX::latitud},
    {"longitud", &TFilaBuildTX::longitud},
    {"latitudSup", &TFilaBuildTX::latitudSup},
    {"longitudSup", &TFilaBuildTX::longitudSup},
    {"Unidades", &TFilaBuildTX::Unidades},
    {"LongitudLineaRecta", &TFilaBuildTX::LongitudLineaRecta},
};

// An exchange of the signalling network as Centrales and qryRelacSenal hold it, and its superior
// as qryRelacSenal adds it.
constexpr TColumna<TCentralSenal> kCentralSenal[] = {
    {"IdOperador", &TCentralSenal::idOperador}, {"idRed", &TCentralSenal::idRed},
    {"IdCentral", &TCentralSenal::idCentral},   {"ClaseCentral", &TCentralSenal::ClaseCentral},
    {"Latitud", &TCentralSenal::Latitud},       {"Longitud", &TCentralSenal::Longitud},
    {"Unidades", &TCentralSenal::Unidades},
};
// Kept apart from kCentralSenal because LeerAnillos applies both to a row of qryRelacSenal but
// reads the tandems, which come from Centrales, with kCentralSenal alone.
constexpr TColumna<TCentralSenal> kSuperiorSenal[] = {
    {"IdCentralSuperior", &TCentralSenal::idCentralSuperior},
    {"ClaseCentralSuperior", &TCentralSenal::ClaseCentralSuperior},
    {"LatitudCentralSuperior", &TCentralSenal::LatitudSup},
    {"LongitudCentralSuperior", &TCentralSenal::LongitudSup},
};

// infoTX, besides the project and the ring that a new row has none of.
constexpr TColumna<TNodoTX> kNodosTX[] = {
    {"NivelSup", &TNodoTX::NivelSup},
    {"idCentralSuperior", &TNodoTX::idCentralSuperior},
    {"Ordenamiento", &TNodoTX::Ordenamiento},
    {"Nivel", &TNodoTX::Nivel},
    {"idCentral", &TNodoTX::idCentral},
    {"idOperador", &TNodoTX::idOperador},
    {"idRed", &TNodoTX::idRed},
    {"idLocalidad", &TNodoTX::idLocalidad},
    {"idCentralSuperiorEquiv", &TNodoTX::idCentralSuperiorEquiv},
    {"idCentralEquiv", &TNodoTX::idCentralEquiv},
    {"NombreCentralSuperior", &TNodoTX::NombreCentralSuperior},
    {"NombreCentral", &TNodoTX::NombreCentral},
    {"ClaseCentralSuperior", &TNodoTX::ClaseCentralSuperior},
    {"ClaseCentral", &TNodoTX::ClaseCentral},
    {"latitudSup", &TNodoTX::latitudSup},
    {"longitudSup", &TNodoTX::longitudSup},
    {"latitud", &TNodoTX::latitud},
    {"longitud", &TNodoTX::longitud},
    {"Unidades", &TNodoTX::Unidades},
    {"LongitudLineaRecta", &TNodoTX::LongitudLineaRecta},
    {"FactorLE", &TNodoTX::FactorLE},
};

// infoAnillos, besides the project.
constexpr TColumna<TAnillo> kAnillos[] = {
    {"idAnillo", &TAnillo::idAnillo},
    {"idOperador", &TAnillo::idOperador},
    {"idRed", &TAnillo::idRed},
    {"idLocalidad", &TAnillo::idLocalidad},
    {"TipoAnillo", &TAnillo::TipoAnillo},
    {"idCentralSuperior", &TAnillo::idCentralSuperior},
    {"idCentralSuperiorEquiv", &TAnillo::idCentralSuperiorEquiv},
    {"NumNodos", &TAnillo::NumNodos},
    {"E1Anillo", &TAnillo::E1Anillo},
    {"E1ixAnillo", &TAnillo::E1ixAnillo},
    {"MinutosAnillo", &TAnillo::MinutosAnillo},
    {"MinutosIxAnillo", &TAnillo::MinutosIxAnillo},
    {"idProveedor", &TAnillo::idProveedor},
    {"idEquipo", &TAnillo::idEquipo},
    {"idItem", &TAnillo::idItem},
    {"CantEquipos", &TAnillo::CantEquipos},
    {"CapacidadMaxE1", &TAnillo::CapacidadMaxE1},
    {"FactorInversionesAdic", &TAnillo::FactorInversionesAdic},
    {"FactorUtilizacionEquipo", &TAnillo::FactorUtilizacionEquipo},
};

// infoAnillosDet, besides the project, the ring's columns and the segment's costs.
constexpr TColumna<TTramo> kTramosAnillo[] = {
    {"segmento", &TTramo::Segmento},
    {"idCentralOrigen", &TTramo::idCentralOrigen},
    {"idCentralDestino", &TTramo::idCentralDestino},
    {"idCentralOrigenEQuiv", &TTramo::idCentralOrigenEquiv},
    {"idCentralDestinoEQuiv", &TTramo::idCentralDestinoEquiv},
    {"Vo", &TTramo::Vo},
    {"Ho", &TTramo::Ho},
    {"Vd", &TTramo::Vd},
    {"Hd", &TTramo::Hd},
    {"LongitudLineaRecta", &TTramo::LongitudLineaRecta},
    {"LongitudEnrutamiento", &TTramo::LongitudEnrutamiento},
};

// InfoSENAL, besides the project, the locality and the columns a new link leaves at nothing:
// both ends and the link belong to the one operator.
constexpr TColumna<TEnlaceSenal> kEnlacesSenal[] = {
    {"idOperadorOrigen", &TEnlaceSenal::idOperador},
    {"IdCentralOrigen", &TEnlaceSenal::idCentralOrigen},
    {"IdOperadorDestino", &TEnlaceSenal::idOperador},
    {"IdCentralDestino", &TEnlaceSenal::idCentralDestino},
    {"IdOperador", &TEnlaceSenal::idOperador},
    {"idRed", &TEnlaceSenal::idRed},
    {"Unidades", &TEnlaceSenal::Unidades},
    {"Vo", &TEnlaceSenal::Vo},
    {"Ho", &TEnlaceSenal::Ho},
    {"Vd", &TEnlaceSenal::Vd},
    {"Hd", &TEnlaceSenal::Hd},
    {"LongitudLineaRecta", &TEnlaceSenal::LongitudLineaRecta},
    {"LongitudEnrutamiento", &TEnlaceSenal::LongitudEnrutamiento},
    {"idCentralSuperior", &TEnlaceSenal::idCentralSuperior},
    {"idRuta", &TEnlaceSenal::idRuta},
    {"ClaseCentralOrigen", &TEnlaceSenal::ClaseCentralOrigen},
    {"ClaseCentralDestino", &TEnlaceSenal::ClaseCentralDestino},
    {"E1Senalizacion", &TEnlaceSenal::E1Senalizacion},
};

// EspecTX, and the equipment BuscarEspecSDH and BuscarEspecPDH find.
constexpr TColumna<TEspecTX> kEspecTX[] = {
    {"idComponente", &TEspecTX::idComponente},
    {"idSubcomponente", &TEspecTX::idSubcomponente},
    {"idItemInsumo", &TEspecTX::idItemInsumo},
    {"idItemInstalacion", &TEspecTX::idItemInstalacion},
    {"Escala", &TEspecTX::Escala},
    {"Cantidad", &TEspecTX::Cantidad},
    {"Porcentaje", &TEspecTX::Porcentaje},
};
// One list for two tables: the equipment search in Catalogo reads both especSDH and especPDH
// through it, so a column added here must exist in both.
constexpr TColumna<TEquipoTX> kEquiposTX[] = {
    {"idEquipo", &TEquipoTX::idEquipo},
    {"idItem", &TEquipoTX::idItem},
    {"Cantidad", &TEquipoTX::Cantidad},
    {"CapacidadMax", &TEquipoTX::CapacidadMax},
    {"FactorInversionesAdic", &TEquipoTX::FactorInversionesAdic},
};

// The shelter buscarOBRATX finds.
constexpr TColumna<TObraTX> kObrasTX[] = {
    {"idCaseta", &TObraTX::idCaseta},
    {"idShelter", &TObraTX::idShelter},
    {"idCerramiento", &TObraTX::idCerramiento},
    {"Area", &TObraTX::Area},
};

// The project's links (Enlaces) and repeaters (Repetidoras), and the localities of the network.
constexpr TColumna<TEnlaceTX> kEnlacesTX[] = {
    {"idEnlace", &TEnlaceTX::idEnlace},
    {"MedioTX", &TEnlaceTX::MedioTX},
    {"idNodoOrigen", &TEnlaceTX::idNodoOrigen},
    {"idNodoCorresponsal", &TEnlaceTX::idNodoCorresponsal},
    {"DistanciaEnlace", &TEnlaceTX::DistanciaEnlace},
};
constexpr TColumna<TRepetidora> kRepetidoras[] = {
    {"idRepetidora", &TRepetidora::idRepetidora},
    {"idOperador", &TRepetidora::idOperador},
    {"idRed", &TRepetidora::idRed},
    {"NombreRepetidora", &TRepetidora::NombreRepetidora},
    {"TipoRepetidora", &TRepetidora::TipoRepetidora},
    {"Altura", &TRepetidora::Altura},
};
constexpr TColumna<TLocalidadTX> kLocalidadesTX[] = {
    {"idLocalidad", &TLocalidadTX::idLocalidad},
    {"idCentralSuperior", &TLocalidadTX::idCentralSuperior},
};

// infoTRAYECTOS and infoCAMINOS, besides the project, the network and a path's zone.
constexpr TColumna<TTramoRed> kTramosRed[] = {
    {"idLocalidadOrigen", &TTramoRed::idLocalidadOrigen},
    {"idLocalidadDestino", &TTramoRed::idLocalidadDestino},
    {"idNodoInicial", &TTramoRed::idNodoInicial},
    {"idNodoFinal", &TTramoRed::idNodoFinal},
    {"idEnlace", &TTramoRed::idEnlace},
    {"E1", &TTramoRed::E1},
    {"E1ix", &TTramoRed::E1ix},
    {"Minutos", &TTramoRed::Minutos},
    {"MinutosIX", &TTramoRed::MinutosIX},
};

// infoENLACES, besides the project and the network, which are written as the step's and read
// into kRedEnlaceUso.
constexpr TColumna<TEnlaceUso> kEnlacesUso[] = {
    {"idNodoInicial", &TEnlaceUso::idNodoInicial},
    {"idNodoFinal", &TEnlaceUso::idNodoFinal},
    {"idEnlace", &TEnlaceUso::idEnlace},
    {"DistanciaEnlace", &TEnlaceUso::DistanciaEnlace},
    {"MedioTX", &TEnlaceUso::MedioTX},
    {"E1", &TEnlaceUso::E1},
    {"E1ix", &TEnlaceUso::E1ix},
    {"Minutos", &TEnlaceUso::Minutos},
    {"MinutosIx", &TEnlaceUso::MinutosIx},
    {"CostoRadios", &TEnlaceUso::CostoRadios},
    {"CostoAntenas", &TEnlaceUso::CostoAntenas},
    {"CostoMUX", &TEnlaceUso::CostoMUX},
    {"CostoFibraEInfr", &TEnlaceUso::CostoFibraEInfr},
};
// LeerTrayectos applies this second, to a struct that kEnlacesUso has already filled. Moving these
// columns into kEnlacesUso would make EscribirEnlaces set them twice, once from the step's
// arguments and once from the struct.
constexpr TColumna<TEnlaceUso> kRedEnlaceUso[] = {
    {"idOperador", &TEnlaceUso::idOperador},
    {"idRed", &TEnlaceUso::idRed},
};

// InfoNODOS, besides the project: the node as the costing reads it back, and the equipment the
// steps size for it, which is written but never read back.
constexpr TColumna<TNodoRed> kNodosRed[] = {
    {"idNodo", &TNodoRed::idNodo},     {"NombreNodo", &TNodoRed::NombreNodo},
    {"TipoNodo", &TNodoRed::TipoNodo}, {"idOperador", &TNodoRed::idOperador},
    {"idRed", &TNodoRed::idRed},       {"E1", &TNodoRed::E1},
    {"E1ix", &TNodoRed::E1ix},         {"AlturaTorre", &TNodoRed::AlturaTorre},
};
// EscribirNodos puts these on the same appended row as kNodosRed. LeerNodos leaves them out, so
// the nodes CostearTX starts from carry the struct's initial values here and not the ones stored
// by an earlier run.
constexpr TColumna<TNodoRed> kEquipoNodoRed[] = {
    {"idItemMUX", &TNodoRed::idItemMUX},
    {"CantMUX", &TNodoRed::CantMUX},
    {"CantAntenas", &TNodoRed::CantAntenas},
    {"idItemRadioEntrante", &TNodoRed::idItemRadioEntrante},
    {"CantRadiosEntrantes", &TNodoRed::CantRadiosEntrantes},
    {"idItemRadioSaliente", &TNodoRed::idItemRadioSaliente},
    {"CantRadiosSalientes", &TNodoRed::CantRadiosSalientes},
    {"idItemTorre", &TNodoRed::idItemTorre},
};

// TipifSincro, besides whether the item goes by the multiplexers.
constexpr TColumna<TTipifSincro> kTipifSincro[] = {
    {"idItem", &TTipifSincro::idItem},
    {"Cantidad", &TTipifSincro::Cantidad},
};

// The ledger's subcomponents of local transmission.
const std::initializer_list<const char*> kSubcompTXLocal = {"21", "22", "23", "24",
                                                            "26", "25", "27"};

}  // namespace

// Gives the datasets their names, SQL and key columns; the parameters are set later by the step
// that opens or runs each one. Two ledger writers are built because the scopes differ: process 4
// writes its lines by locality through InfoELEM, while process 5 and the synchronism step write
// for the project as a whole through InfoELEMproy. `def` is stored by reference and used again in
// the destructor, so it has to outlive this object.
TTXData::TTXData(TDefDataX& def, TCXData& cx, TCAPdata& cap)
    : InfoELEM(def, "InfoELEM", TLedgerELEM::Alcance::Localidad, true),
      InfoELEMproy(def, "InfoELEMproy", TLedgerELEM::Alcance::Proyecto, true),
      def_(def),
      cx_(cx),
      cap_(cap) {
  DefinirConsultaModelo(def, Repetidoras, "Repetidoras",
                        "select * from repetidoras where idProyecto=:idProyecto", "Repetidoras",
                        kClavesRepetidoras);
  // The field list doubles as the index name, which is why the same constant selects the index on
  // the next line.
  Repetidoras.AddIndex(kClavesRepetidoras, kClavesRepetidoras);
  Repetidoras.SetIndexName(kClavesRepetidoras);
  DefinirConsultaModelo(def, Enlaces, "Enlaces",
                        "select * from enlaces where idProyecto=:idProyecto", "Enlaces",
                        kClavesEnlaces);
  // Four indexes are added, each named after its own field, and the one on the key columns is made
  // current just below. The other three can be selected by field name without being declared
  // again.
  for (const char* campos :
       {kClavesEnlaces, "idNodoOrigen", "idNodoCorresponsal", "idLocalidadDestino"})
    Enlaces.AddIndex(campos, campos);
  Enlaces.SetIndexName(kClavesEnlaces);

  DefinirConsultaModelo(def, CantCentrales, "CantCentrales", kSqlCantCentrales);
  DefinirConsultaModelo(def, BuildInfoTransmision, "BuildInfoTransmision",
                        kSqlBuildInfoTransmision);
  DefinirConsultaModelo(def, qryRelacSenal, "qryRelacSenal", kSqlRelacSenal);
  DefinirEscritura(def, infoTX, "infoTX", "infoTX", "idProyecto;idLocalidad;idCentral");
  DefinirEscritura(def, infoAnillos, "infoAnillos", "InfoAnillos", "idProyecto;idAnillo");
  DefinirEscritura(def, infoAnillosDet, "infoAnillosDet", "InfoAnillosDet",
                   "idProyecto;idAnillo;segmento");
  DefinirEscritura(def, InfoSENAL, "InfoSENAL", "InfoSENAL",
                   "idProyecto;idOperadorOrigen;IdCentralOrigen;IdOperadorDestino;"
                   "IdCentralDestino");
  // The locality clearings defined from here to qryBlanqGestion41 serve as templates.
  // CalcularAnillosLocales copies their SQL into a new statement for each locality, because one
  // query holds one set of parameter values and the deletes of all localities wait to be sent
  // together.
  DefinirConsultaModelo(def, qryBlanqInfoTX, "qryBlanqInfoTX", BlanqLocalidad("infoTX"));
  DefinirConsultaModelo(def, qryBlanqInfoAnillos, "qryBlanqInfoAnillos",
                        BlanqLocalidad("infoAnillos"));
  DefinirConsultaModelo(def, qryBlanqInfoAnillosDet, "qryBlanqInfoAnillosDet",
                        BlanqLocalidad("infoAnillosDet"));
  DefinirConsultaModelo(def, qryBlanqInfoSENAL, "qryBlanqInfoSENAL", BlanqLocalidad("InfoSENAL"));
  DefinirConsultaModelo(def, qryBlanqGestion40, "qryBlanqGestion40",
                        BlanqLocalidad("InfoELEM") +
                            " and idComponente='05' and "
                            "idsubComponente='40'");
  DefinirConsultaModelo(def, qryBlanqGestion41, "qryBlanqGestion41",
                        BlanqLocalidad("InfoELEM") +
                            " and idComponente='05' and "
                            "idsubComponente='41'");
  // Has no locality condition, so it clears a subcomponent over the whole project. BlanqueosLedger
  // uses its text as the template for one statement per subcomponent.
  DefinirConsultaModelo(def, qryBlanqInfoELEMproy, "qryBlanqInfoELEMproy",
                        "delete from InfoELEM where idProyecto=:idProyecto and "
                        "idComponente=:idComponente and idsubComponente=:idsubComponente");
  // Adds up the minutes of an exchange in both directions and leaves out what stays inside it.
  // With rows A-B of 10, B-A of 5 and A-A of 7, exchange A gets 15. The exchange appears under two
  // parameter names, idCentral1 and idCentral2, which must both be given the same value for the
  // sum to mean this.
  const auto minutos = [](const char* tabla) {
    return std::string("select sum(CantTrafico) as CantMinutos from ") + tabla +
           " where (idCentralOrigen<>idCentralDestino) and ((idCentralOrigen=:idCentral1) or "
           "(idCentralDestino=:idCentral2)) and (idProyecto=:idProyecto)";
  };
  // The conditions differ from one total to the next. E1Totales counts what leaves the exchange
  // except to itself, so rows A-B of 2, B-A of 2 and A-A of 3 give 2 for A; E1ixTotales counts
  // every row that leaves it. TSumasAnillos computes the same sums in memory by its TSumaPar
  // kinds, so a condition changed here has to be changed there too, or the rings and the totals
  // shown will disagree.
  totales_ = {{&E1Totales, "E1Totales",
               "select sum(E1) as E1 from InfoE1 where (idCentralOrigen<>idCentralDestino) "
               "and (idCentralOrigen=:idCentral) and (idProyecto=:idProyecto)"},
              {&E1ixTotales, "E1ixTotales",
               "select sum(E1) as E1 from InfoE1ix where (idCentralOrigen=:idCentral ) "
               "and (idProyecto=:idProyecto)"},
              {&MEMINtotales, "MEMINtotales", minutos("InfoMEMIN")},
              {&MEXMINTotales, "MEXMINTotales", minutos("InfoMEXMIN")}};
  for (const TTotal& t : totales_) DefinirConsultaModelo(def, *t.Consulta, t.Nombre, t.Sql);

  DefinirConsultaModelo(def, EspecTX, "EspecTX",
                        "select * from especTX where idComponente=:idComponente");
  DefinirConsultaModelo(def, BuscarEspecSDH, "BuscarEspecSDH",
                        BuscarPorMinimo("especSDH", "capacidad", "Capacidad"));
  DefinirConsultaModelo(def, BuscarEspecPDH, "BuscarEspecPDH",
                        BuscarPorMinimo("especPDH", "capacidad", "Capacidad"));
  DefinirConsultaModelo(def, buscarANTENAS, "buscarANTENAS",
                        BuscarPorMinimo("especANTENAS", "distancia", "Distancia"));
  DefinirConsultaModelo(def, BuscarREnlac, "BuscarREnlac",
                        BuscarPorMinimo("especR_Enlac", "distancia", "Distancia"));
  DefinirConsultaModelo(def, BuscarTipifTORRES, "BuscarTipifTORRES",
                        "select * from TipifTORRES where escala IN (select min(escala) from "
                        "TipifTORRES where (Escala>=:Escala))");
  DefinirConsultaModelo(def, especSELTORR, "especSELTORR", "select * from especSELTORR");
  DefinirConsultaModelo(def, especTORRES, "especTORRES", "select * from especTORRES");
  // Matches the count of radios and the node type exactly, unlike the searches by minimum above: a
  // count that the table does not list gives no row, not the next larger one.
  DefinirConsultaModelo(def, buscarOBRATX, "buscarOBRATX",
                        "select CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento "
                        "from especOBRATX where (CantRadios=:CantRadios) and "
                        "(TipoNodo=:TipoNodo)");
  // The seven Aplica columns pair with the seven idItem columns by their number. CatalogoRegional
  // builds both names from one loop index, so the numbering has to stay parallel and without gaps.
  DefinirConsultaModelo(def, buscarENERGIATX, "buscarENERGIATX",
                        "select CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, "
                        "Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, "
                        "idItem6, idItem7 from especENERGIATX where (CantRadios=:CantRadios) and "
                        "(TipoNodo=:TipoNodo)");

  DefinirConsultaModelo(def, qryLocalidadesTX, "qryLocalidadesTX", kSqlLocalidadesTX);
  // infoTRAYECTOS and infoCAMINOS share their key and the columns of kTramosRed, which is what
  // lets EscribirTramos fill either one.
  DefinirEscritura(def, infoTRAYECTOS, "infoTRAYECTOS", "infoTRAYECTOS",
                   "idProyecto;idLocalidadOrigen;idLocalidadDestino;idNodoInicial;idNodoFinal");
  DefinirEscritura(def, infoCAMINOS, "infoCAMINOS", "infoCAMINOS",
                   "idProyecto;idLocalidadOrigen;idLocalidadDestino;idNodoInicial;idNodoFinal");
  DefinirEscritura(def, infoENLACES, "infoENLACES", "infoENLACES",
                   "idProyecto;idNodoInicial;idNodoFinal");
  DefinirEscritura(def, InfoNODOS, "InfoNODOS", "InfoNODOS", "idProyecto;idNodo");
  // The dataset's name and its delete both come from the table name, so for instance "infoENLACES"
  // gives qryBlanqinfoENLACES over that table. The temporary string behind c_str() lives until the
  // call ends.
  for (auto [q, tabla] :
       {std::pair{&qryBlanqInfoTRAYECTOS, "infoTRAYECTOS"},
        std::pair{&qryBlanqInfoCAMINOS, "infoCAMINOS"},
        std::pair{&qryBlanqInfoENLACES, "infoENLACES"}, std::pair{&qryBlanqInfoNODOS, "InfoNODOS"}})
    DefinirConsultaModelo(def, *q, (std::string("qryBlanq") + tabla).c_str(),
                          std::string("delete from ") + tabla + " where idProyecto=:idProyecto");
  // Defines a plain read of a project's rows. The five uses below pass no ordering, so code that
  // consumes these tables must not count on the rows arriving in a particular order.
  const auto delProyecto = [&](platform::ClientQuery& q, const char* nombre, const char* tabla,
                               const char* orden) {
    DefinirConsultaModelo(def, q, nombre,
                          std::string("select * from ") + tabla + " where idProyecto=:idProyecto" +
                              (orden ? orden : ""));
  };
  delProyecto(InfoE1, "InfoE1", "InfoE1", nullptr);
  delProyecto(InfoE1ix, "InfoE1ix", "InfoE1ix", nullptr);
  delProyecto(InfoMEMIN, "InfoMEMIN", "InfoMEMIN", nullptr);
  delProyecto(InfoMEXMIN, "InfoMEXMIN", "InfoMEXMIN", nullptr);
  delProyecto(InfoREDproy, "InfoREDproy", "InfoREDproy", nullptr);
  // This query and the two after it read tables that also have a writer of their own. Keeping the
  // reading apart lets a step hold the stored rows in memory and then fill the writer with the
  // rows that replace them. They are ordered by the tables' keys, so the calculations meet the
  // rows in the same order on every run.
  DefinirConsultaModelo(def, qryLeerTrayectos, "qryLeerTrayectos",
                        "select * from infoTRAYECTOS where idProyecto=:idProyecto order by "
                        "idLocalidadOrigen, idLocalidadDestino, idNodoInicial, idNodoFinal");
  DefinirConsultaModelo(def, qryLeerEnlacesUso, "qryLeerEnlacesUso",
                        "select * from infoENLACES where idProyecto=:idProyecto order by "
                        "idNodoInicial, idNodoFinal");
  DefinirConsultaModelo(def, qryLeerNodos, "qryLeerNodos",
                        "select * from InfoNODOS where idProyecto=:idProyecto order by idNodo");
  DefinirConsultaModelo(def, TipifSincro, "TipifSincro",
                        "select * from TipifSincro where Tamano=:Tamano");
  // Counts ledger rows that have an item, not the quantities on them: a row for three units adds
  // 1, and a row with a null idItem adds nothing. Subcomponent 21 belongs to local transmission
  // and 31 to regional, so the figure reflects whatever the steps of processes 4 and 5 have stored
  // by then.
  DefinirConsultaModelo(def, ContarCantEquiposSDH, "ContarCantEquiposSDH",
                        "select count(idItem) as cantEquipos from infoELEM WHERE "
                        "(IdProyecto=:IdProyecto) and ((idSubcomponente='21') or "
                        "(idSubcomponente='31'))");
}

// Runs while the datasets and def_ still exist, since the members are destroyed after this body
// ends. The shared data module must therefore be alive when this object goes.
TTXData::~TTXData() {
  for (platform::ClientQuery* q : {&Repetidoras,
                                   &Enlaces,
                                   &CantCentrales,
                                   &BuildInfoTransmision,
                                   &qryRelacSenal,
                                   &infoTX,
                                   &infoAnillos,
                                   &infoAnillosDet,
                                   &InfoSENAL,
                                   &qryBlanqInfoTX,
                                   &qryBlanqInfoAnillos,
                                   &qryBlanqInfoAnillosDet,
                                   &qryBlanqInfoSENAL,
                                   &qryBlanqGestion40,
                                   &qryBlanqGestion41,
                                   &qryBlanqInfoELEMproy,
                                   &E1Totales,
                                   &E1ixTotales,
                                   &MEMINtotales,
                                   &MEXMINTotales,
                                   &EspecTX,
                                   &BuscarEspecSDH,
                                   &BuscarEspecPDH,
                                   &buscarANTENAS,
                                   &BuscarREnlac,
                                   &BuscarTipifTORRES,
                                   &especSELTORR,
                                   &especTORRES,
                                   &buscarOBRATX,
                                   &buscarENERGIATX,
                                   &qryLocalidadesTX,
                                   &infoTRAYECTOS,
                                   &infoCAMINOS,
                                   &infoENLACES,
                                   &InfoNODOS,
                                   &qryBlanqInfoTRAYECTOS,
                                   &qryBlanqInfoCAMINOS,
                                   &qryBlanqInfoENLACES,
                                   &qryBlanqInfoNODOS,
                                   &InfoE1,
                                   &InfoE1ix,
                                   &InfoMEMIN,
                                   &InfoMEXMIN,
                                   &InfoREDproy,
                                   &TipifSincro,
                                   &ContarCantEquiposSDH})
    def_.Soltar(*q);
}

// Gives out the module's own dataset, left open for the caller until CerrarRepetidoras.
// LeerRepetidoras goes through the same dataset and closes it at the end, so a caller cannot keep
// it open across CalcularNodosTX.
platform::ClientQuery& TTXData::AbrirRepetidoras(std::int32_t idProyecto) {
  AbrirConProyecto(Repetidoras, idProyecto);
  return Repetidoras;
}

// As with the repeaters, the dataset is shared with the calculations: LeerEnlaces reopens and
// closes it, so running CalcularTrayectos or CalcularCaminos ends whatever reading a caller had
// under way.
platform::ClientQuery& TTXData::AbrirEnlaces(std::int32_t idProyecto) {
  AbrirConProyecto(Enlaces, idProyecto);
  return Enlaces;
}

void TTXData::CerrarRepetidoras() {
  Cerrar(Repetidoras);
}

void TTXData::CerrarEnlaces() {
  Cerrar(Enlaces);
}

// ---------------------------------------------------------------- shared reading

TParametrosAnillos TTXData::ParametrosAnillos() {
  // Read afresh on each call, once to validate before process 4 starts and once more for each
  // locality. The supplier is read as an optional integer, so a project without one is told apart
  // from a supplier numbered 0. The decimal separator travels with the parameters so that the
  // calculation functions need not ask for it themselves.
  TParametrosAnillos p;
  p.FactorLE = static_cast<double>(ParametroModelo(def_, "FactorLE"));
  p.SeparadorDecimal = common::DecimalSeparator();
  p.NumMinimoNodos = static_cast<std::int32_t>(ParametroModelo(def_, "NumMinimoNodos"));
  p.NumMaximoNodos = static_cast<std::int32_t>(ParametroModelo(def_, "NumMaximoNodos"));
  p.idProveedorTX = EnteroOpcional(def_.qryParametros, "idProveedorTX");
  return p;
}

// Packs what the costing functions need into callbacks, so that they never touch a dataset. The
// component's specifications are loaded here at once, while prices and equipment are looked up
// when asked for. The callbacks hold `this`, so the catalogue must not outlive the module.
TCatalogoTX TTXData::Catalogo(const std::string& componente) {
  TCatalogoTX c;
  // An empty item code means that nothing was chosen, so it gets a default Currency and no price
  // lookup is made for it.
  c.Precio = [this](const std::string& item, long double escala) {
    return item.empty() ? platform::Currency{} : def_.ObtenerPrecio(item, escala);
  };
  c.LimitarDistancia = [this](long double d) { return def_.LimitarDistancia(d); };
  // Runs one query per call and closes it before returning, so the same dataset can be used again
  // straight away. An empty result, when the supplier has no equipment of that capacity or more,
  // comes back as no value and is left for the costing to deal with. If several rows share the
  // smallest sufficient capacity, the first one the server gives is taken.
  const auto equipo = [](platform::ClientQuery& q, std::int32_t proveedor,
                         std::int64_t capacidad) -> std::optional<TEquipoTX> {
    Cerrar(q);
    q.ParamByName("idProveedor").SetAsInteger(proveedor);
    q.ParamByName("Capacidad").SetValue(Value(capacidad));
    q.Open();
    std::optional<TEquipoTX> e;
    if (!q.IsEmpty()) e = LeerFila<TEquipoTX>(q, kEquiposTX);
    q.Close();
    return e;
  };
  c.SDH = [this, equipo](std::int32_t p, std::int64_t cap) {
    return equipo(BuscarEspecSDH, p, cap);
  };
  c.PDH = [this, equipo](std::int32_t p, std::int64_t cap) {
    return equipo(BuscarEspecPDH, p, cap);
  };
  Cerrar(EspecTX);
  EspecTX.ParamByName("idComponente").SetAsString(componente);
  EspecTX.Open();
  for (EspecTX.First(); !EspecTX.Eof(); EspecTX.Next())
    c.Especificaciones.push_back(LeerFila<TEspecTX>(EspecTX, kEspecTX));
  EspecTX.Close();
  return c;
}

// Rounds a height up to the catalogue's next step and gives that row's Valor. With steps of 20, 30
// and 40, a height of 25 takes the row of 30. A height above the last step finds no row and gives
// 0, so 0 means "no typical tower" and not a height.
std::int32_t TTXData::AlturaTipicaTorre(std::int32_t altura) {
  Cerrar(BuscarTipifTORRES);
  BuscarTipifTORRES.ParamByName("Escala").SetAsInteger(altura);
  BuscarTipifTORRES.Open();
  const std::int32_t v = BuscarTipifTORRES.IsEmpty() ? 0 : Int(BuscarTipifTORRES, "Valor");
  BuscarTipifTORRES.Close();
  return v;
}

TRespuestaTotal TTXData::ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                        const std::optional<std::string>& idCentral) {
  // The namespace has to be written out: inside the class the plain name finds this member first,
  // not the function of TablasNodos.h. The same goes for client::CalcularTrayectos,
  // client::CalcularNodosTX and client::CostearTX below.
  return client::ConsultarTotal(totales_, nombre, idProyecto, idCentral);
}

// ---------------------------------------------------------------- process 4

TSentencias TTXData::BlanqueosLedger(std::int32_t idProyecto, const char* componente,
                                     std::initializer_list<const char*> subcomponentes) {
  // Makes a separate statement for each subcomponent so that each keeps its own parameter values
  // while they wait together. Nothing is run here. The returned list owns the statements, so it
  // has to live until they have been sent.
  TSentencias blanqueos;
  for (const char* sub : subcomponentes) {
    blanqueos.push_back(NuevaSentencia(def_, "qryBlanqInfoELEMproy", qryBlanqInfoELEMproy.SQL()));
    platform::ClientQuery& q = *blanqueos.back();
    q.ParamByName("idProyecto").SetAsInteger(idProyecto);
    q.ParamByName("idComponente").SetAsString(componente);
    q.ParamByName("idsubComponente").SetAsString(sub);
  }
  return blanqueos;
}

// The sums of the queries E1Totales, E1ixTotales, MEMINtotales and MEXMINTotales, every
// exchange's at once, the tables read the first time an exchange's are asked for.
struct TTXData::TSumasAnillos {
  TDefDataX& def;
  std::int32_t Proyecto;
  bool leidas = false;
  TSumaPorCentral E1{TSumaPar::SinLocal}, E1ix{TSumaPar::Origen}, MEMIN{TSumaPar::EntreCentrales},
      MEXMIN{TSumaPar::EntreCentrales};

  // The first call reads four whole tables and later calls only look up the exchange. That is why
  // one object is shared by reference among all localities: a copy per locality would read the
  // tables again each time. If no exchange is ever asked for, none of the tables is read.
  TTraficoCentral operator()(const std::string& idCentral) {
    if (!leidas) {
      SumarPares(def, "InfoE1", "E1", Proyecto, {&E1});
      SumarPares(def, "InfoE1ix", "E1", Proyecto, {&E1ix});
      SumarPares(def, "InfoMEMIN", "CantTrafico", Proyecto, {&MEMIN});
      SumarPares(def, "InfoMEXMIN", "CantTrafico", Proyecto, {&MEXMIN});
      leidas = true;
    }
    return {E1(idCentral), E1ix(idCentral), MEMIN(idCentral), MEXMIN(idCentral)};
  }
};

// What every locality of process 4 reads, read once for the project and split by locality (in
// the order each read gives), so that the work grows with the exchanges, not with exchanges times
// localities.
struct TTXData::TLecturasAnillos {
  // By locality: the link rows of BuildInfoTransmision, the exchanges under a superior of
  // qryRelacSenal, the tandems (by idCentral) and the exchanges.
  std::map<std::string, std::vector<TFilaBuildTX>> Nodos;
  // Both hold the same type, but only the entries of Relacion carry data on a superior; those of
  // Tandems have the superior's fields at their initial values.
  std::map<std::string, std::vector<TCentralSenal>> Relacion, Tandems;
  std::map<std::string, std::vector<TCentral>> Centrales;
  // InfoCX's signalling E1, by exchange.
  std::map<std::string, std::int64_t> E1Senal;
};

// The nodes, rings, signalling links and ledger rows of one locality.
struct TTXData::TRedLocalidad {
  std::vector<TNodoTX> Nodos;
  std::vector<TAnillo> Anillos;
  std::vector<TEnlaceSenal> Senal;
  // Ring lines come first and signalling lines after them, the order in which CalcularLocalidad
  // joins them and EscribirLocalidad adds them to the ledger.
  std::vector<TFilaELEM> Lineas;
};

// Takes the operator and network from the current project's own row, and falls back on
// OperadorActual and RedActual when the project is not in the list. Localities with two or more
// exchanges are returned: counts of 1, 2 and 5 give the last two. A lone exchange has no other to
// form a ring with inside its locality.
std::vector<std::string> TTXData::LocalidadesConAnillos() {
  CerrarAlSalir cerrar{&CantCentrales};
  std::int32_t o = def_.OperadorActual, n = def_.RedActual;
  if (!def_.qryProyectos.Active()) def_.qryProyectos.Open();
  // A successful search moves the cursor of qryProyectos, which belongs to the shared data module,
  // and the two reads below depend on it standing on that project.
  if (def_.qryProyectos.Locate("idProyecto", {Value(def_.ProyectoActual)})) {
    o = Int(def_.qryProyectos, "IdOperador");
    n = Int(def_.qryProyectos, "idRed");
  }
  Cerrar(CantCentrales);
  CantCentrales.ParamByName("IdOperador").SetAsInteger(o);
  CantCentrales.ParamByName("idRed").SetAsInteger(n);
  CantCentrales.Open();
  std::vector<std::string> localidades;
  for (CantCentrales.First(); !CantCentrales.Eof(); CantCentrales.Next())
    if (Entero(CantCentrales, "cant") > 1)
      localidades.push_back(Texto(CantCentrales, "idLocalidad"));
  CantCentrales.Close();
  return localidades;
}

// Reads everything once, then works locality by locality in memory, and sends the result at the
// end. The writers stay open through the whole loop and gather the rows of all localities, so an
// exception halfway leaves the loop before anything has been cleared or stored.
void TTXData::CalcularAnillosLocales(std::int32_t idProyecto) {
  TCursorEspera espera;
  // Comes before any writer is opened, so parameters that are not acceptable stop the process with
  // the earlier results still in place.
  ValidarParametrosAnillos(ParametrosAnillos());
  const std::vector<std::string> localidades = LocalidadesConAnillos();

  // Every locality's rows, the clearing of the rows they replace and of the project's whole
  // ledger slices of local transmission go to the server in one transaction at the end.
  CerrarAlSalir escrituras{&infoTX,        &infoAnillos,       &infoAnillosDet,
                           &InfoSENAL,     &InfoELEM.InfoELEM, &BuildInfoTransmision,
                           &qryRelacSenal, &E1Totales,         &E1ixTotales,
                           &MEMINtotales,  &MEXMINTotales};
  for (platform::ClientQuery* q : {&infoTX, &infoAnillos, &infoAnillosDet, &InfoSENAL})
    AbrirEscritura(*q);
  // The ledger starts with no locality set; EscribirLocalidad sets it before adding each
  // locality's lines.
  InfoELEM.LocalidadActual.clear();
  InfoELEM.Abrir(idProyecto, kCompTXLocal);
  // These seven deletes cover the project, not just the localities about to be calculated. Ledger
  // lines of a locality that no longer qualifies for rings therefore go as well.
  TSentencias blanqueos = BlanqueosLedger(idProyecto, kCompTXLocal, kSubcompTXLocal);
  // Runs on through all localities without starting again, because infoAnillos is keyed by project
  // and ring number alone. Restarting it for each locality would give two localities the same ring
  // numbers.
  std::int32_t contador = 0;
  TSumasAnillos sumas{def_, idProyecto};
  const TLecturasAnillos lecturas = LeerAnillos(idProyecto);
  for (const std::string& l : localidades) {
    EscribirLocalidad(idProyecto, l, CalcularLocalidad(l, contador, sumas, lecturas));
    // Adds six deletes per locality to the seven of the ledger, so ten localities send 6 x 10 + 7
    // = 67 statements. The queries named here are never run themselves; only their SQL is copied.
    for (const platform::ClientQuery* q :
         {&qryBlanqInfoTX, &qryBlanqInfoAnillos, &qryBlanqInfoAnillosDet, &qryBlanqInfoSENAL,
          &qryBlanqGestion40, &qryBlanqGestion41}) {
      blanqueos.push_back(NuevaSentencia(def_, "qryBlanqLocalidad", q->SQL()));
      Localidad(*blanqueos.back(), idProyecto, l);
    }
  }
  // The first argument is empty because the ledger's clearing is already among `blanqueos`, unlike
  // in EscribirCostosTX, which passes its subcomponents there.
  InfoELEM.Escribir({}, {&infoTX, &infoAnillos, &infoAnillosDet, &InfoSENAL},
                    Sentencias(blanqueos));
}

TTXData::TLecturasAnillos TTXData::LeerAnillos(std::int32_t idProyecto) {
  // A locality gets an entry in a map only when it has a row for it, so the maps must be read
  // through DeLocalidad and not with at().
  TLecturasAnillos r;
  // The nodes.
  Cerrar(BuildInfoTransmision);
  BuildInfoTransmision.ParamByName("idProyecto").SetAsInteger(idProyecto);
  BuildInfoTransmision.Open();
  for (BuildInfoTransmision.First(); !BuildInfoTransmision.Eof(); BuildInfoTransmision.Next()) {
    // A link whose exchange is missing belongs to no locality.
    if (BuildInfoTransmision.FieldByName("idLocalidad").IsNull()) continue;
    TFilaBuildTX f = LeerFila<TFilaBuildTX>(BuildInfoTransmision, kFilasBuildTX);
    // The row's own locality is the key: operator[] has finished with it by the time push_back
    // takes the contents of `f`, so the move does not spoil the lookup.
    r.Nodos[f.idLocalidad].push_back(std::move(f));
  }
  BuildInfoTransmision.Close();
  // A locality's nodes are made of its own exchanges alone.
  for (TCentral& c : cx_.ListaCentrales()) r.Centrales[c.idLocalidad].push_back(std::move(c));

  // The signalling E1 of the exchanges.
  r.E1Senal = cx_.E1Senalizacion(idProyecto);

  // The exchanges under a superior and the tandems, for the signalling links.
  Cerrar(qryRelacSenal);
  qryRelacSenal.ParamByName("idProyecto").SetAsInteger(idProyecto);
  qryRelacSenal.Open();
  for (qryRelacSenal.First(); !qryRelacSenal.Eof(); qryRelacSenal.Next()) {
    const platform::DataSet& q = qryRelacSenal;
    // An exchange without a locality cannot be filed under one, and reading the null as text would
    // gather all such rows under a blank key.
    if (q.FieldByName("idLocalidad").IsNull()) continue;
    TCentralSenal c = LeerFila<TCentralSenal>(q, kCentralSenal);
    LeerColumnas(q, c, kSuperiorSenal);
    // The superior may be missing in more than one form, empty, blank or zero, and all of them
    // mean that the exchange hangs from none. Such an exchange has no link to a superior, so it is
    // left out of Relacion; it can still be among the tandems, which are gathered separately
    // below.
    if (c.idCentralSuperior.empty() || common::EsBlancoOCero(c.idCentralSuperior)) continue;
    r.Relacion[Texto(q, "idLocalidad")].push_back(std::move(c));
  }
  qryRelacSenal.Close();
  // Tandems are taken from Centrales and not from the relation rows, so one that has no superior
  // is still found. Classes other than TS and TLS are passed over.
  cx_.RecorrerCentrales([&](const platform::DataSet& c) {
    const std::string clase = Texto(c, "ClaseCentral");
    if (clase != "TS" && clase != "TLS") return;
    r.Tandems[Texto(c, "IdLocalidad")].push_back(LeerFila<TCentralSenal>(c, kCentralSenal));
  });
  for (auto& [localidad, tandems] : r.Tandems)
    std::sort(tandems.begin(), tandems.end(), [](const TCentralSenal& a, const TCentralSenal& b) {
      // Gives the tandems an order of their own, so the signalling links do not depend on the
      // order in which Centrales happens to be sorted at the time.
      return a.idCentral < b.idCentral;
    });
  return r;
}

TTXData::TRedLocalidad TTXData::CalcularLocalidad(const std::string& l, std::int32_t& contador,
                                                  TSumasAnillos& sumas,
                                                  const TLecturasAnillos& lecturas) {
  // Besides setting this member, the method changes only `contador` and `sumas`. It writes no
  // rows: everything it makes is returned for EscribirLocalidad, which keeps calculation and
  // storage apart.
  LocalidadActual = l;
  const TParametrosAnillos p = ParametrosAnillos();
  std::vector<TNodoTX> nodos = GenerarInfoTX(DeLocalidad(lecturas.Nodos, l),
                                             DeLocalidad(lecturas.Centrales, l), l, p.FactorLE);

  // The rings and their traffic.
  std::vector<TAnillo> anillos;
  // Rings are built in three passes by exchange class: RSU alone, LS together with TLS, and TS
  // alone; an empty second class means there is none. All passes share the counter, so their order
  // also decides how the rings are numbered, and changing it would renumber the stored rings.
  for (auto [c1, c2] : {std::pair{"RSU", ""}, std::pair{"LS", "TLS"}, std::pair{"TS", ""}}) {
    std::vector<TAnillo> a = ArmarAnillos(nodos, c1, c2, p, contador);
    anillos.insert(anillos.end(), a.begin(), a.end());
  }
  const std::map<std::string, std::int64_t>& e1Senal = lecturas.E1Senal;
  // An exchange without a signalling entry counts as unknown and yields no value, which is not the
  // same as traffic of zero. The test comes before the call to `sumas`, so the traffic tables are
  // read only once a known exchange turns up.
  CalcularTraficoAnillos(anillos,
                         [&](const std::string& central) -> std::optional<TTraficoCentral> {
                           if (!e1Senal.count(central)) return std::nullopt;
                           return sumas(central);
                         });

  // Costs of the rings, the signalling links and their costs.
  const TCatalogoTX cat = Catalogo(kCompTXLocal);
  const long double fu = FactorPorcentaje(ParametroModelo(def_, "FactorUtilizacionCableTX"));
  const long double fo = FactorPorcentaje(ParametroModelo(def_, "FactorOcupacCanalizTX"));
  std::vector<TFilaELEM> lineas = CostearAnillos(anillos, cat, fu, fo);

  // Here too the search tells a missing exchange, which gives no value, from one whose signalling
  // E1 is stored as 0.
  std::vector<TEnlaceSenal> senal = GenerarInfoSenal(
      DeLocalidad(lecturas.Relacion, l), DeLocalidad(lecturas.Tandems, l), p.FactorLE,
      p.SeparadorDecimal, [&](const std::string& central) -> std::optional<std::int64_t> {
        auto it = e1Senal.find(central);
        if (it == e1Senal.end()) return std::nullopt;
        return it->second;
      });
  // Costed with the same catalogue and the same two factors as the rings, so both parts of a
  // locality use one set of prices and occupancies.
  const std::vector<TFilaELEM> lineasSenal = CostearSenalizacion(senal, cat, fu, fo);
  lineas.insert(lineas.end(), lineasSenal.begin(), lineasSenal.end());
  // The values are given by position and must follow the order in which TRedLocalidad declares its
  // members.
  return {std::move(nodos), std::move(anillos), std::move(senal), std::move(lineas)};
}

// Only appends rows to the open writers; nothing reaches the server until CalcularAnillosLocales
// calls InfoELEM.Escribir. It therefore needs those writers, and the ledger, to be open already.
void TTXData::EscribirLocalidad(std::int32_t idProyecto, const std::string& l,
                                const TRedLocalidad& r) {
  for (const TNodoTX& x : r.Nodos)
    AgregarFila(infoTX, x, kNodosTX,
                {{"idProyecto", idProyecto}, {"idAnillo", 0}, {"TipoAnillo", ""}});
  for (const TAnillo& a : r.Anillos) {
    AgregarFila(infoAnillos, a, kAnillos, {{"idProyecto", idProyecto}});
    // Goes by index because the two cost lists run parallel to the segments and may be shorter.
    // With four segments and three costs, the fourth row is stored with a null cost and the list
    // is not read past its end.
    for (std::size_t i = 0; i < a.Tramos.size(); ++i)
      AgregarFila(
          infoAnillosDet, a.Tramos[i], kTramosAnillo,
          {{"idProyecto", idProyecto},
           {"idAnillo", a.idAnillo},
           {"idOperador", a.idOperador},
           {"idREd", a.idRed},
           {"idLocalidad", a.idLocalidad},
           {"Unidades", ""},
           {"CostoPorE1PorKm",
            i < a.CostoPorE1PorKm.size() ? Opcional(a.CostoPorE1PorKm[i]) : Value()},
           {"CostoPorE1Segmento",
            i < a.CostoPorE1Segmento.size() ? Opcional(a.CostoPorE1Segmento[i]) : Value()}});
  }
  for (const TEnlaceSenal& s : r.Senal)
    AgregarFila(InfoSENAL, s, kEnlacesSenal,
                {{"idProyecto", idProyecto},
                 {"IdLocalidad", l},
                 {"TipoRuta", "T"},
                 {"TrafSenalizacion", 0.0},
                 {"CostoPorE1PorKm", platform::Currency{}},
                 {"CostoPorE1PorRuta", platform::Currency{}},
                 {"idProveedor", 0},
                 {"idItem", ""},
                 {"CantEquipos", 0}});
  // Has to be set before the lines are added, because Agregar is given the line and not the
  // locality.
  InfoELEM.LocalidadActual = l;
  for (const TFilaELEM& f : r.Lineas) InfoELEM.Agregar(f);
}

// ---------------------------------------------------------------- process 5

void TTXData::BorrarCostosTX(std::int32_t idProyecto) {
  // Clears eight subcomponents, including 37, the one EscribirSincronismo stores. CostearTX
  // replaces the other seven and leaves 37 alone, so this is the method that removes regional
  // costs and synchronism together.
  const TSentencias blanqueos = BlanqueosLedger(idProyecto, kCompTXRegional,
                                                {"31", "32", "33", "34", "36", "35", "37", "38"});
  // Runs the deletes at once and with no rows to follow, unlike the steps that hand over their
  // clearing along with the new data.
  platform::ClientQuery::ExecSQL(Sentencias(blanqueos));
}

std::vector<TEnlaceTX> TTXData::LeerEnlaces(std::int32_t idProyecto) {
  AbrirEnlaces(idProyecto);
  std::vector<TEnlaceTX> v;
  for (Enlaces.First(); !Enlaces.Eof(); Enlaces.Next())
    v.push_back(LeerFila<TEnlaceTX>(Enlaces, kEnlacesTX));
  CerrarEnlaces();
  return v;
}

std::vector<TLocalidadTX> TTXData::LeerLocalidadesTX(std::int32_t idOperador, std::int32_t idRed) {
  // Returns one entry per pair of locality and superior exchange, so a locality can occur more
  // than once; LocalidadPrincipal and LocalidadesConTrayecto receive the list in that form.
  Cerrar(qryLocalidadesTX);
  qryLocalidadesTX.ParamByName("idOperador").SetAsInteger(idOperador);
  qryLocalidadesTX.ParamByName("idRed").SetAsInteger(idRed);
  qryLocalidadesTX.Open();
  std::vector<TLocalidadTX> v;
  for (qryLocalidadesTX.First(); !qryLocalidadesTX.Eof(); qryLocalidadesTX.Next())
    v.push_back(LeerFila<TLocalidadTX>(qryLocalidadesTX, kLocalidadesTX));
  qryLocalidadesTX.Close();
  return v;
}

TTrayectos TTXData::LeerTrayectos(std::int32_t idProyecto) {
  // Gives back what CalcularTrayectos or, later, CalcularCaminos stored, so what the loads hold
  // depends on which of them ran last. For a project without stored paths both lists are empty.
  TTrayectos t;
  platform::ClientQuery& q = qryLeerTrayectos;
  platform::ClientQuery& e = qryLeerEnlacesUso;
  // Closes both queries even if a read throws; the explicit Close calls below release each one as
  // soon as it has been read.
  CerrarAlSalir cerrar{&q, &e};
  AbrirConProyecto(q, idProyecto);
  for (q.First(); !q.Eof(); q.Next()) t.Trayectos.push_back(LeerFila<TTramoRed>(q, kTramosRed));
  q.Close();
  AbrirConProyecto(e, idProyecto);
  for (e.First(); !e.Eof(); e.Next()) {
    TEnlaceUso u = LeerFila<TEnlaceUso>(e, kEnlacesUso);
    LeerColumnas(e, u, kRedEnlaceUso);
    t.Enlaces.push_back(std::move(u));
  }
  e.Close();
  return t;
}

void TTXData::EscribirEnlaces(const std::vector<TEnlaceUso>& enlaces, std::int32_t idOperador,
                              std::int32_t idRed) {
  for (const TEnlaceUso& u : enlaces)
    AgregarFila(
        infoENLACES, u, kEnlacesUso,
        {{"idProyecto", def_.ProyectoActual}, {"idOperador", idOperador}, {"idRed", idRed}});
}

void TTXData::EscribirTramos(platform::ClientQuery& q, const std::vector<TTramoRed>& tramos,
                             std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed,
                             bool conZona) {
  // Serves both tables of path segments. The zone column is touched only when `conZona` is true,
  // which is the case for infoCAMINOS; for infoTRAYECTOS the field is not even looked up.
  for (const TTramoRed& t : tramos) {
    q.Append();
    Asignar(q, {{"idProyecto", idProyecto}, {"idOperador", idOperador}, {"idRed", idRed}});
    AsignarColumnas(q, t, kTramosRed);
    if (conZona) q.FieldByName("idZona").SetAsString(t.idZona);
    q.Post();
  }
}

// First step of process 5. It finds the principal locality, derives the localities and pairs that
// need a path, calculates the paths over the project's links and stores them. It also leaves
// TrayectosBase and CaminosBase in the module.
void TTXData::CalcularTrayectos(std::int32_t idProyecto, std::int32_t idOperador,
                                std::int32_t idRed) {
  Progreso("Trayectos principales...");
  TCursorEspera espera;
  CerrarAlSalir cerrar{&infoTRAYECTOS, &infoENLACES, &qryLocalidadesTX, &Enlaces};
  const std::vector<TLocalidadTX> localidades = LeerLocalidadesTX(idOperador, idRed);
  const std::string principal = LocalidadPrincipal(localidades);
  // These two members outlast the call on purpose: CalcularCaminos reads CaminosBase and does not
  // work it out again, so this step has to run first on the same module. TrayectosBase must be set
  // before CaminosBase, which is derived from it.
  TrayectosBase = LocalidadesConTrayecto(localidades, principal);
  CaminosBase = ParesConCamino(TrayectosBase, principal, cx_.ListaCentrales());
  const TTrayectos t = client::CalcularTrayectos(TrayectosBase, principal, cx_.LocalidadTroncal,
                                                 LeerEnlaces(idProyecto));
  // Remembered for EscribirCostosTX, which is not given an operator or network. Until this step
  // has run, that method uses the current ones.
  operador_ = idOperador;
  red_ = idRed;
  EscribirTrayectos(t, idProyecto, idOperador, idRed);
}

void TTXData::EscribirTrayectos(const TTrayectos& t, std::int32_t idProyecto,
                                std::int32_t idOperador, std::int32_t idRed) {
  // Both writers are filled before the server is touched, and the two deletes travel in the same
  // call as the new rows. Running the deletes separately beforehand would leave the project
  // without paths if the insert then failed.
  AbrirEscritura(infoTRAYECTOS);
  AbrirEscritura(infoENLACES);
  EscribirTramos(infoTRAYECTOS, t.Trayectos, idProyecto, idOperador, idRed, false);
  EscribirEnlaces(t.Enlaces, idOperador, idRed);
  ProyectoDe(qryBlanqInfoTRAYECTOS, idProyecto);
  ProyectoDe(qryBlanqInfoENLACES, idProyecto);
  platform::ClientQuery::ApplyUpdates({&infoTRAYECTOS, &infoENLACES},
                                      {&qryBlanqInfoTRAYECTOS, &qryBlanqInfoENLACES});
}

namespace {

// The value `campo` of the project's rows of a table of a row per pair of nodes, by pair, read
// as the rows arrive.
TValoresPorPar ValoresPorPar(platform::ClientQuery& q, std::int32_t idProyecto, const char* campo) {
  // The column names passed to the reader set the positions used below: 0 is the origin node, 1
  // the destination and 2 the value. Cerrar marks the end of loading and must come before the
  // first lookup, so the caller receives a table that is ready to use.
  TValoresPorPar valores;
  LeerConProyecto(q, idProyecto, {"idNodoOrigen", "idNodoDestino", campo},
                  [&](std::vector<platform::Value>& v) {
                    valores.Poner(v[0].ToString(), v[1].ToString(),
                                  static_cast<double>(Numero(v[2])));
                  });
  valores.Cerrar();
  return valores;
}

}  // namespace

// Second step of process 5, after CalcularTrayectos. It reads the stored paths back, loads the
// traffic of every node pair onto them, and stores paths, links and routes again with their loads.
// infoTRAYECTOS and infoENLACES are thus written twice: first as calculated, then loaded.
void TTXData::CalcularCaminos(std::int32_t idProyecto, std::int32_t idOperador,
                              std::int32_t idRed) {
  Progreso("Caminos...");
  TCursorEspera espera;
  CerrarAlSalir cerrar{&infoTRAYECTOS, &infoENLACES, &infoCAMINOS, &InfoE1,
                       &InfoE1ix,      &InfoMEMIN,   &InfoMEXMIN,  &qryLocalidadesTX};
  const std::string principal = LocalidadPrincipal(LeerLocalidadesTX(idOperador, idRed));
  TTrayectos t = LeerTrayectos(idProyecto);
  TCaminosRed rutas(CaminosBase, principal, LeerEnlaces(idProyecto), t, cx_.ListaCentrales(),
                    [this](const std::string& a, const std::string& b) {
                      return cx_.ZonaEntreLocalidades(a, b);
                    });
  // Tables of a row per pair of nodes: the values of three kept by pair, InfoE1's rows loaded
  // on the routes as they arrive, none held.
  const TValoresPorPar e1ix = ValoresPorPar(InfoE1ix, idProyecto, "E1");
  // The three tables of values have to be complete before InfoE1 is read, because each of its rows
  // is loaded at once with the values of its pair from all three.
  const TValoresPorPar memin = ValoresPorPar(InfoMEMIN, idProyecto, "CantTrafico");
  const TValoresPorPar mexmin = ValoresPorPar(InfoMEXMIN, idProyecto, "CantTrafico");
  LeerFilasE1(idProyecto, [&](const TFilaE1& f) { rutas.Cargar(f, e1ix, memin, mexmin); });
  // Closes the calculation, so it must follow the last InfoE1 row. It works on `t`, the paths read
  // at the start, and those are what EscribirCaminos stores along with the routes returned here.
  const std::vector<TTramoRed> caminos = rutas.Terminar(t);
  EscribirCaminos(t, caminos, idProyecto, idOperador, idRed);
}

void TTXData::LeerFilasE1(std::int32_t idProyecto,
                          const std::function<void(const TFilaE1&)>& fila) {
  // One record is reused for all rows. Every field the query brings is assigned again on each row,
  // so nothing carries over, but the callback must copy whatever it wants to keep after returning.
  TFilaE1 f;
  // The positions v[0] to v[7] below follow this list, so a column inserted in the middle shifts
  // all those after it.
  LeerConProyecto(InfoE1, idProyecto,
                  {"idOperador", "idNodoOrigen", "idNodoDestino", "idCentralOrigen",
                   "idCentralDestino", "ClaseCentralOrigen", "ClaseCentralDestino", "E1"},
                  [&](std::vector<platform::Value>& v) {
                    // A null operator is read as 0, since ToInt64 is called only when there is a
                    // value.
                    f.idOperador = static_cast<std::int32_t>(v[0].IsNull() ? 0 : v[0].ToInt64());
                    f.idNodoOrigen = std::move(v[1]).ToString();
                    f.idNodoDestino = std::move(v[2]).ToString();
                    f.idCentralOrigen = std::move(v[3]).ToString();
                    f.idCentralDestino = std::move(v[4]).ToString();
                    f.ClaseCentralOrigen = std::move(v[5]).ToString();
                    f.ClaseCentralDestino = std::move(v[6]).ToString();
                    f.E1 = static_cast<double>(Numero(v[7]));
                    fila(f);
                  });
}

void TTXData::EscribirCaminos(const TTrayectos& t, const std::vector<TTramoRed>& caminos,
                              std::int32_t idProyecto, std::int32_t idOperador,
                              std::int32_t idRed) {
  // Replaces three tables together. Paths and links are part of it, although CalcularTrayectos has
  // already stored them, because their loads were unknown until now; sending all three in one call
  // keeps the loads of paths, links and routes from the same calculation.
  for (platform::ClientQuery* q : {&infoTRAYECTOS, &infoENLACES, &infoCAMINOS}) AbrirEscritura(*q);
  EscribirTramos(infoTRAYECTOS, t.Trayectos, idProyecto, idOperador, idRed, false);
  EscribirTramos(infoCAMINOS, caminos, idProyecto, idOperador, idRed, true);
  EscribirEnlaces(t.Enlaces, idOperador, idRed);
  for (platform::ClientQuery* q :
       {&qryBlanqInfoTRAYECTOS, &qryBlanqInfoENLACES, &qryBlanqInfoCAMINOS})
    ProyectoDe(*q, idProyecto);
  platform::ClientQuery::ApplyUpdates(
      {&infoTRAYECTOS, &infoENLACES, &infoCAMINOS},
      {&qryBlanqInfoTRAYECTOS, &qryBlanqInfoENLACES, &qryBlanqInfoCAMINOS});
}

std::vector<TNodoRed> TTXData::LeerNodos(std::int32_t idProyecto) {
  std::vector<TNodoRed> v;
  platform::ClientQuery& q = qryLeerNodos;
  {
    // The inner block ends the guard's life before the return, so the query is closed by the time
    // the list is handed back.
    CerrarAlSalir cerrar{&q};
    AbrirConProyecto(q, idProyecto);
    for (q.First(); !q.Eof(); q.Next()) v.push_back(LeerFila<TNodoRed>(q, kNodosRed));
  }
  return v;
}

namespace {

// Shared by CalcularNodosTX and CostearTX, which both store whole nodes. The row is complete only
// after both column lists have been applied, so Post comes last.
void EscribirNodos(platform::ClientQuery& q, const std::vector<TNodoRed>& nodos,
                   std::int32_t idProyecto) {
  for (const TNodoRed& n : nodos) {
    q.Append();
    q.FieldByName("idProyecto").SetAsInteger(idProyecto);
    AsignarColumnas(q, n, kNodosRed);
    AsignarColumnas(q, n, kEquipoNodoRed);
    q.Post();
  }
}

}  // namespace

// Derives the nodes from the stored links and the repeaters, so the paths must have been stored
// before. Of what LeerTrayectos returns, only the links are used. Tower heights go through
// AlturaTipicaTorre, which makes a query each time the calculation asks for one.
void TTXData::CalcularNodosTX(std::int32_t idProyecto) {
  Progreso("Nodos TX ...");
  TCursorEspera espera;
  CerrarAlSalir cerrar{&InfoNODOS, &Repetidoras};
  const TTrayectos t = LeerTrayectos(idProyecto);
  const std::vector<TRepetidora> reps = LeerRepetidoras(idProyecto);
  const std::vector<TNodoRed> nodos =
      client::CalcularNodosTX(t.Enlaces, reps, cx_.LocalidadTroncal,
                              [this](std::int32_t altura) { return AlturaTipicaTorre(altura); });
  EscribirNodosTX(nodos, idProyecto);
}

std::vector<TRepetidora> TTXData::LeerRepetidoras(std::int32_t idProyecto) {
  AbrirRepetidoras(idProyecto);
  std::vector<TRepetidora> reps;
  for (Repetidoras.First(); !Repetidoras.Eof(); Repetidoras.Next())
    reps.push_back(LeerFila<TRepetidora>(Repetidoras, kRepetidoras));
  CerrarRepetidoras();
  return reps;
}

// Replaces the project's nodes as a whole. CostearTX later reads these rows and writes them again
// with their equipment, so running this step again drops the equipment sized by an earlier
// costing.
void TTXData::EscribirNodosTX(const std::vector<TNodoRed>& nodos, std::int32_t idProyecto) {
  AbrirEscritura(InfoNODOS);
  EscribirNodos(InfoNODOS, nodos, idProyecto);
  ProyectoDe(qryBlanqInfoNODOS, idProyecto);
  platform::ClientQuery::ApplyUpdates({&InfoNODOS}, {&qryBlanqInfoNODOS});
}

namespace {

// The item of the smallest row of supplier 1 not below `valor` (parameter Distancia).
std::optional<std::string> PorDistancia(platform::ClientQuery& q, std::int64_t valor) {
  // The supplier is fixed at 1 here, while the SDH and PDH searches take theirs as an argument. A
  // value above the largest in the table gives no item. The query is closed before returning, so
  // each call starts clean.
  Cerrar(q);
  q.ParamByName("idProveedor").SetAsInteger(1);
  q.ParamByName("Distancia").SetValue(Value(valor));
  q.Open();
  std::optional<std::string> item;
  if (!q.IsEmpty()) item = Texto(q, "idItem");
  q.Close();
  return item;
}

// Opens the rows of a count of radios and a node type.
void RadiosTipo(platform::ClientQuery& q, std::int32_t r, const std::string& tipo) {
  // Leaves the query open for the caller to read, and the caller closes it, as Obra and Energia do
  // below.
  Cerrar(q);
  q.ParamByName("CantRadios").SetAsInteger(r);
  q.ParamByName("TipoNodo").SetAsString(tipo);
  q.Open();
}

}  // namespace

// Adds the regional lookups to the common catalogue. TipoTorre and Torre search two datasets that
// are opened here and left open, so both must stay open for as long as the catalogue is in use;
// CostearTX's guard closes them when the costing is over. The other callbacks open and close their
// own query on each call.
TCatalogoRegional TTXData::CatalogoRegional() {
  TCatalogoRegional cat;
  cat.Base = Catalogo(kCompTXRegional);
  cat.Antena = [this](std::int64_t d) { return PorDistancia(buscarANTENAS, d); };
  cat.Radio = [this](std::int64_t c) { return PorDistancia(BuscarREnlac, c); };
  Reabrir(especSELTORR);
  Reabrir(especTORRES);
  cat.TipoTorre = [this](std::int32_t r, const std::string& tipo) -> std::optional<std::string> {
    if (!especSELTORR.Locate("CantRadios;TipoNodo", {Value(r), Value(tipo)})) return std::nullopt;
    return Texto(especSELTORR, "TipoTorre");
  };
  cat.Torre = [this](const std::string& tipo,
                     std::int32_t altura) -> std::optional<std::pair<std::string, double>> {
    // Needs an exact height, so a caller has to pass one that the table lists, not any height in
    // between.
    if (!especTORRES.Locate("idProveedor;TipoTorre;Altura", {Value(1), Value(tipo), Value(altura)}))
      return std::nullopt;
    return std::pair{Texto(especTORRES, "idItem"), Real(especTORRES, "AreaRequerida")};
  };
  cat.Obra = [this](std::int32_t r, const std::string& tipo) -> std::optional<TObraTX> {
    RadiosTipo(buscarOBRATX, r, tipo);
    std::optional<TObraTX> o;
    if (!buscarOBRATX.IsEmpty()) o = LeerFila<TObraTX>(buscarOBRATX, kObrasTX);
    buscarOBRATX.Close();
    return o;
  };
  cat.Energia = [this](std::int32_t r, const std::string& tipo) {
    RadiosTipo(buscarENERGIATX, r, tipo);
    // Collects the items whose flag is 1, in column order. With Aplica1 = 1, Aplica2 = 0 and
    // Aplica3 = 1 the answer is idItem1 and idItem3. No row for the pair, or no flag set, gives an
    // empty list, so the caller cannot tell these two cases apart.
    std::vector<std::string> items;
    if (!buscarENERGIATX.IsEmpty())
      for (int i = 1; i <= 7; ++i)
        if (Entero(buscarENERGIATX, ("Aplica" + std::to_string(i)).c_str()) == 1)
          items.push_back(Texto(buscarENERGIATX, ("idItem" + std::to_string(i)).c_str()));
    buscarENERGIATX.Close();
    return items;
  };
  return cat;
}

// Stores nodes, links and ledger lines in a single call to InfoELEMproy.Escribir, so the equipment
// on the nodes, the costs on the links and the ledger come from the same run. The rows must be
// complete on the three writers before that call.
void TTXData::EscribirCostosTX(std::int32_t idProyecto, const std::vector<TEnlaceUso>& enlaces,
                               const std::vector<TNodoRed>& nodos,
                               const std::vector<TFilaELEM>& lineas) {
  AbrirEscritura(InfoNODOS);
  AbrirEscritura(infoENLACES);
  EscribirNodos(InfoNODOS, nodos, idProyecto);
  // A remembered value of 0 means that CalcularTrayectos has not run on this module, for example
  // when a project is costed from paths stored in an earlier session; the current operator and
  // network are used then.
  EscribirEnlaces(enlaces, operador_ ? operador_ : def_.OperadorActual,
                  red_ ? red_ : def_.RedActual);
  InfoELEMproy.Abrir(idProyecto, kCompTXRegional);
  for (const TFilaELEM& f : lineas) InfoELEMproy.Agregar(f);
  ProyectoDe(qryBlanqInfoNODOS, idProyecto);
  ProyectoDe(qryBlanqInfoENLACES, idProyecto);
  // Subcomponent 37 is left out because it belongs to the synchronism step: costing the network
  // again must not delete those lines.
  InfoELEMproy.Escribir({"31", "32", "33", "34", "35", "36", "38"}, {&InfoNODOS, &infoENLACES},
                        {&qryBlanqInfoNODOS, &qryBlanqInfoENLACES});
}

// Last costing step, working on what the earlier ones stored. The links and nodes are read, costed
// in memory and written back in full, which is why they are not const here: the costing receives
// them to complete as well as to read.
void TTXData::CostearTX(std::int32_t idProyecto) {
  Progreso("Costos de TX ...");
  TCursorEspera espera;
  CerrarAlSalir cerrar{&InfoNODOS,       &infoENLACES,   &InfoELEMproy.InfoELEM,
                       &especSELTORR,    &especTORRES,   &buscarOBRATX,
                       &buscarENERGIATX, &buscarANTENAS, &BuscarREnlac};
  TTrayectos t = LeerTrayectos(idProyecto);
  std::vector<TNodoRed> nodos = LeerNodos(idProyecto);
  const TCatalogoRegional cat = CatalogoRegional();
  const long double fu = FactorPorcentaje(ParametroModelo(def_, "FactorUtilizacionCableTX_Reg"));
  const long double fo = FactorPorcentaje(ParametroModelo(def_, "FactorOcupacionTX_Reg"));
  const std::vector<TFilaELEM> lineas = client::CostearTX(t.Enlaces, nodos, cat, fu, fo);
  EscribirCostosTX(idProyecto, t.Enlaces, nodos, lineas);
}

// Gathers the inputs of the synchronism network, or gives no value when it does not apply: when
// the technology is something other than SDH, or when the number of subscribers has no size code.
// A blank technology counts as SDH.
std::optional<TTXData::TLecturaSincronismo> TTXData::LeerSincronismo(std::int32_t idProyecto) {
  if (!def_.qryParametros.Active()) def_.qryParametros.Open();
  std::string tecnologia = Texto(def_.qryParametros, "TipoTecnologiaTX");
  if (tecnologia.empty()) tecnologia = "SDH";
  if (tecnologia != "SDH") return std::nullopt;
  AbrirConProyecto(InfoREDproy, idProyecto);
  // A project without a network summary row counts as having 0 subscribers, and the size code is
  // still asked for with that figure.
  const std::int64_t abonados =
      InfoREDproy.IsEmpty() ? 0 : Entero(InfoREDproy, "CantAbonadosEnServicio");
  InfoREDproy.Close();
  const std::string tamano = cap_.CodigoTamano(abonados);
  if (tamano.empty()) return std::nullopt;
  TLecturaSincronismo r;
  Cerrar(TipifSincro);
  TipifSincro.ParamByName("Tamano").SetAsString(tamano);
  TipifSincro.Open();
  for (TipifSincro.First(); !TipifSincro.Eof(); TipifSincro.Next()) {
    TTipifSincro t = LeerFila<TTipifSincro>(TipifSincro, kTipifSincro);
    t.SegunMultiplexores = Entero(TipifSincro, "AplicaSegunMultiplexores") == 1;
    r.Tipificacion.push_back(std::move(t));
  }
  TipifSincro.Close();
  AbrirConProyecto(ContarCantEquiposSDH, idProyecto);
  // The count comes from the stored ledger, so the result depends on the local and regional
  // costings having been stored before this step; run earlier, it would see fewer equipments or
  // none.
  r.EquiposSDH = ContarCantEquiposSDH.IsEmpty() ? 0 : Entero(ContarCantEquiposSDH, "cantEquipos");
  ContarCantEquiposSDH.Close();
  return r;
}

void TTXData::EscribirSincronismo(std::int32_t idProyecto, const std::vector<TFilaELEM>& lineas) {
  InfoELEMproy.Abrir(idProyecto, kCompTXRegional);
  for (const TFilaELEM& f : lineas) InfoELEMproy.Agregar(f);
  // Replaces subcomponent 37 and no other, the counterpart of the list in EscribirCostosTX. That
  // is what lets the two steps be repeated independently of each other.
  InfoELEMproy.Escribir({"37"});
}

void TTXData::CalcularRedSincronismo(std::int32_t idProyecto) {
  Progreso("Red de sincronismo...");
  CerrarAlSalir cerrar{&InfoREDproy, &TipifSincro, &ContarCantEquiposSDH, &InfoELEMproy.InfoELEM};
  const std::optional<TLecturaSincronismo> l = LeerSincronismo(idProyecto);
  // Leaves before the ledger is opened, so when the synchronism network does not apply, nothing is
  // written or cleared.
  if (!l) return;
  // Works like the other costings, on values and a price callback only. An item with a blank code
  // is given the default price here too, as in Catalogo.
  const std::vector<TFilaELEM> lineas = CostearSincronismo(
      l->Tipificacion, l->EquiposSDH, [this](const std::string& item, long double escala) {
        return item.empty() ? platform::Currency{} : def_.ObtenerPrecio(item, escala);
      });
  EscribirSincronismo(idProyecto, lineas);
}

}  // namespace client
