// The switching module's exchanges, zones, hierarchy and relation table, and process 3: the
// exchange dimensioning and the switching costs around their pure cores.
#include "client/model/data/CXData.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/SumasPares.h"
#include "client/model/core/switching/CostosConmutacion.h"
#include "client/model/data/Campos.h"
#include "client/model/data/CamposInfoCX.h"
#include "client/model/data/CerrarAlSalir.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/TablasNodos.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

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

// Remote units (RSU) stay in here, unlike in the zones query, so the localities they serve take
// part in the hierarchy. There is one row per exchange, not per locality, so a pair of localities
// can repeat. An exchange whose superior is not found in the same operator and network keeps its
// row with a null superior locality.
constexpr const char* kSqlJerarquiaLoc =
    "select c.idLocalidad, cs.idLocalidad as idLocalidadSuperior, c.idCentralSuperior from "
    "Centrales c left outer join centrales cs on (cs.idOperador=c.idOperador and "
    "cs.idRed=c.idRed and cs.idCentral=c.idCentralSuperior) where (c.ClaseCentral<>'IX') and "
    "(c.idOperador=:IdOperador) and (c.idRed=:idRed)";

// No exchange class is filtered out here. The left join also keeps exchanges without a superior;
// GenerarRelacCentrales drops those whose superior id is blank or zero. An id that matches no
// exchange of the network still gives a row, with the superior's own columns null.
constexpr const char* kSqlBuscarRelac =
    "select p.idProyecto, p.idOperador, p.idRed, c.idCentral, c.idLocalidad, c.Latitud, "
    "c.Longitud, c.Unidades, c.idCentralSuperior, cs.idLocalidad as idLocalidadSuperior, "
    "cs.Latitud as LatitudCentralSuperior, cs.Longitud as LongitudCentralSuperior, cs.Unidades "
    "as UnidadesCentralSuperior, c.ClaseCentral, cs.ClaseCentral as ClaseCentralSuperior from "
    "proyectos p inner join centrales c on (c.idOperador=p.idOperador and c.idRed=p.idRed) left "
    "outer join centrales cs on (cs.idOperador=c.idOperador and cs.idRed=c.idRed and "
    "cs.idCentral=c.idCentralSuperior) where p.idProyecto=:idProyecto";

// Serves three purposes: the write-back key of the InfoCX queries, the field list of their index
// and that index's name. AcumularE1RSU relies on the order it gives to match its two passes over
// the rows.
constexpr const char* kClavesInfoCX = "idProyecto;idCentral";

// The exchanges of a locality as the new InfoCX rows take them: the supplier and model are the
// equivalent ones of CentralEquiv (none without an equivalence row).
constexpr const char* kSqlBuscarInfoCX =
    "select p.idProyecto, c.idOperador, c.idRed, c.idLocalidad, c.IdCentral, eq.idProveedorEquiv "
    "as idProveedor, c.ClaseCentral, eq.idEquipo, c.Latitud, c.Longitud, c.Unidades, "
    "c.CantLineasEnEquipo, c.CantLineasAlambrica, c.CantLineasInalambrica, "
    "c.CantAbonadosEnServicio, c.CantAbonadosAlambrica, c.CantAbonadosInalambrica, "
    "c.TipoProcesamiento from proyectos p left outer join Centrales c on "
    "(c.idOperador=p.idOperador and c.idRed=p.idRed) left outer join CentralEquiv eq on "
    "(eq.idProveedor=c.idProveedor) where p.idProyecto=:idProyecto and "
    "c.idLocalidad=:idLocalidadActual and c.ClaseCentral<>'IX'";

// The columns a new InfoCX row copies from its exchange, and those it starts at 0.
constexpr const char* kCamposCopiados[] = {"idProyecto",
                                           "idOperador",
                                           "idRed",
                                           "idLocalidad",
                                           "IdCentral",
                                           "idProveedor",
                                           "ClaseCentral",
                                           "idEquipo",
                                           "Latitud",
                                           "Longitud",
                                           "Unidades",
                                           "CantLineasEnEquipo",
                                           "CantLineasAlambrica",
                                           "CantLineasInalambrica",
                                           "CantAbonadosEnServicio",
                                           "CantAbonadosAlambrica",
                                           "CantAbonadosInalambrica"};
// The results of the later steps, started at 0 so that a new row does not carry nulls in them. The
// trunk-stage E1 totals, E1Senalizacion and BHCA are left out because PrepararInfoCX fills them
// from the project's sums.
constexpr const char* kCamposEnCero[] = {"CantSubmodulosLinea",
                                         "CantSubmodulosInterfaz",
                                         "E1TotalesConmutacion",
                                         "CantModulosTroncalesBasicos",
                                         "CapacidadE1ModuloTroncal",
                                         "CostoUnitModuloTroncal",
                                         "E1enlacesConexion",
                                         "CantTerminalesSenalizacion",
                                         "ConsumoPotencia",
                                         "CorrienteAlimentacionEquipos",
                                         "CorrienteTotal",
                                         "CorrienteTotalConReserva",
                                         "CantRectificadores",
                                         "CantTotalRectificadores",
                                         "BTU",
                                         "BTUconReserva",
                                         "BTUtotales",
                                         "ToneladasRefrigeracion",
                                         "M2central"};

// The inner select finds the smallest capacity that reaches the request. The outer one repeats the
// three filters because that capacity may also occur under other components or models. With
// capacities 100, 500 and 1000, a request for 300 gives the 500 row and one for 500 gives it too.
// For 1200 the minimum is null, which matches nothing, so the result is empty.
constexpr const char* kSqlBuscarSelec =
    "select idComponente, idSubcomponente, idEquipo, Capacidad, idItem from especSELEC where "
    "idComponente=:idComponente and idSubcomponente=:idSubcomponente and idEquipo=:idEquipo and "
    "capacidad IN (select min(capacidad) from especSELEC where idComponente=:idComponente and "
    "idSubcomponente=:idSubcomponente and idEquipo=:idEquipo and Capacidad>=:Capacidad)";

// Takes the rectifier set with the smallest subscriber bound that reaches the count: with bounds
// 1000 and 5000, a count of 1000 gives the first and 1001 the second. A count above the largest
// bound gives no row, which the lookup class passes on as an empty optional.
constexpr const char* kSqlBuscarRectificadores =
    "select CantAbonados, Corriente, idItemRectificadores, idItemBaterias from Rectificadores "
    "where CantAbonados IN (select min(CantAbonados ) from Rectificadores where CantAbonados "
    ">=:CantAbonados)";

// A table name cannot be a bound parameter, so it is joined into the text; the callers pass
// literals from the constructor. There is no order by, so the rows come in whatever order the
// server gives them, and code that uses them must not count on one.
std::string SqlEspec(const char* tabla) {
  return std::string("select * from ") + tabla +
         " where idComponente=:idComponente and idSubComponente=:idSubComponente";
}

// The kind of processing of an exchange is a text in Centrales and a number in InfoCX; a text
// that is not a whole number stays empty.
platform::Value TipoProcesamiento(const std::string& texto) {
  // Works on a copy because both trims change the string in place. The blanks have to go first,
  // since from_chars does not skip leading ones and would refuse " 12".
  std::string t = texto;
  common::RecortarDerecha(t);
  common::RecortarIzquierda(t);
  std::int32_t n = 0;
  const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The end pointer must reach the end of the text, otherwise "12A" would pass as 12. An empty
  // text, a leading plus sign and a number too large for 32 bits also end up as the empty value,
  // which InfoCX stores instead of a misleading 0.
  if (t.empty() || error != std::errc() || fin != t.data() + t.size()) return {};
  return platform::Value(n);
}

// The exchanges of qryBuscarZonas, the zones of kbmZonas and the locality hierarchy of
// qryJerarquiaLoc.
constexpr TColumna<TFilaBuscarZonas> kFilasBuscarZonas[] = {
    {"idOperador", &TFilaBuscarZonas::idOperador},
    {"idRed", &TFilaBuscarZonas::idRed},
    {"idLocalidad", &TFilaBuscarZonas::idLocalidad},
    {"idCentral", &TFilaBuscarZonas::idCentral},
    {"NombreCentral", &TFilaBuscarZonas::NombreCentral},
    {"idCentralSuperior", &TFilaBuscarZonas::idCentralSuperior},
    {"idLocalidadSuperior", &TFilaBuscarZonas::idLocalidadSuperior},
};
// Used to read kbmZonas back into TZona rows, by column name. The table's ClaseCentral column has
// no counterpart here, and VolcarZonas writes it as null.
constexpr TColumna<TZona> kZonas[] = {
    {"idOperador", &TZona::idOperador},
    {"idRed", &TZona::idRed},
    {"idZona", &TZona::idZona},
    {"NombreZona", &TZona::NombreZona},
    {"idLocalidad", &TZona::idLocalidad},
    {"idCentral", &TZona::idCentral},
    {"idCentralSuperior", &TZona::idCentralSuperior},
    {"CantLineasEnEquipo", &TZona::CantLineasEnEquipo},
    {"CantLineasAlambrica", &TZona::CantLineasAlambrica},
    {"CantLineasInalambrica", &TZona::CantLineasInalambrica},
    {"CantAbonadosEnServicio", &TZona::CantAbonadosEnServicio},
    {"CantAbonadosAlambrica", &TZona::CantAbonadosAlambrica},
    {"CantAbonadosInalambrica", &TZona::CantAbonadosInalambrica},
};
// Feeds CargarJerarquiaLoc, which keeps the rows both in kbmJerarquiaLoc and in the jerarquia_
// vector. A null superior locality or exchange comes from an exchange at the top or one whose
// superior was not found.
constexpr TColumna<TJerarquiaLoc> kJerarquiaLoc[] = {
    {"idLocalidad", &TJerarquiaLoc::idLocalidad},
    {"idLocalidadSuperior", &TJerarquiaLoc::idLocalidadSuperior},
    {"idCentralSuperior", &TJerarquiaLoc::idCentralSuperior},
};

// A node and its superior node (RelacCentrales).
constexpr TColumna<TRelacion> kRelaciones[] = {
    {"IdOperador", &TRelacion::idOperador},
    {"idRed", &TRelacion::idRed},
    {"idNodo", &TRelacion::idNodo},
    {"idNodoSuperior", &TRelacion::idNodoSuperior},
};

// The building of an exchange in InfoCX.
constexpr TColumna<TCXData::TEdificioCentral> kEdificiosCentrales[] = {
    {"idLocalidad", &TCXData::TEdificioCentral::idLocalidad},
    {"M2central", &TCXData::TEdificioCentral::M2central},
    {"idItemEdificio", &TCXData::TEdificioCentral::idItemEdificio},
};

// The model parameters of the dimensioning (qryParametros).
constexpr TColumna<TParametrosCX> kParametrosCX[] = {
    {"PorcReservaTecnicaCX", &TParametrosCX::PorcReservaTecnicaCX},
    {"FactorAplicacionTraficoCX", &TParametrosCX::FactorAplicacionTraficoCX},
    {"FactorReservaProcesadorBHCA", &TParametrosCX::FactorReservaProcesadorBHCA},
    {"PotenciaPorAbonado", &TParametrosCX::PotenciaPorAbonado},
    {"VoltajeCentrales", &TParametrosCX::VoltajeCentrales},
    {"CorrienteRecarga", &TParametrosCX::CorrienteRecarga},
    {"ReservaDeCorriente", &TParametrosCX::ReservaDeCorriente},
    {"idEquipoCX", &TParametrosCX::idEquipoCX},
};

// The switching Espec rows of an equipment model.
constexpr TColumna<TEspecABO> kEspecABO[] = {
    {"idEquipo", &TEspecABO::idEquipo},   {"MaxNumLineas", &TEspecABO::MaxNumLineas},
    {"Erlangs", &TEspecABO::Erlangs},     {"idItemLIN", &TEspecABO::idItemLIN},
    {"idItemINT", &TEspecABO::idItemINT},
};
constexpr TColumna<TEspecTRONC> kEspecTRONC[] = {
    {"idEquipo", &TEspecTRONC::idEquipo},
    {"E1", &TEspecTRONC::E1},
    {"idItem", &TEspecTRONC::idItem},
};
constexpr TColumna<TEspecPROC> kEspecPROC[] = {
    {"idEquipo", &TEspecPROC::idEquipo},
    {"Capacidad", &TEspecPROC::Capacidad},
    {"idItem", &TEspecPROC::idItem},
    {"E1llamadas", &TEspecPROC::E1llamadas},
    {"LineasLlamadas", &TEspecPROC::LineasLlamadas},
    {"CantProcOyM", &TEspecPROC::CantProcOyM},
    {"E1troncales", &TEspecPROC::E1troncales},
    {"idItemProcLlamadas", &TEspecPROC::idItemProcLlamadas},
    {"idItemProcOYM", &TEspecPROC::idItemProcOYM},
    {"idItemProcTroncal", &TEspecPROC::idItemProcTroncal},
};
// These rows are selected with the PROC subcomponent, the same one as the processor rows, because
// LeerEspecificaciones passes kSubcompPROC for both tables.
constexpr TColumna<TEspecCNTRL> kEspecCNTRL[] = {
    {"idEquipo", &TEspecCNTRL::idEquipo},
    {"idItemSoftware", &TEspecCNTRL::idItemSoftware},
    {"idItemDispositivoES", &TEspecCNTRL::idItemDispositivoES},
};
constexpr TColumna<TEspecSENAL> kEspecSENAL[] = {
    {"idEquipo", &TEspecSENAL::idEquipo},
    {"idItemTerminal", &TEspecSENAL::idItemTerminal},
    {"idItemControl", &TEspecSENAL::idItemControl},
};

// The lookups of the dimensioning: a model's EspecCentrales row and a rectifier set.
constexpr TColumna<TEspecCentral> kEspecCentral[] = {
    {"ConsumoPotenciaAirePorAbonado", &TEspecCentral::ConsumoPotenciaAirePorAbonado},
    {"ConsumoPotenciaAirePorE1", &TEspecCentral::ConsumoPotenciaAirePorE1},
    {"Area", &TEspecCentral::Area},
    {"AreaAdscrita", &TEspecCentral::AreaAdscrita},
    {"AreaAdscritaRSU", &TEspecCentral::AreaAdscritaRSU},
    {"FactorInversionesCXMDF", &TEspecCentral::FactorInversionesCXMDF},
    {"idAireAcondicionado", &TEspecCentral::idAireAcondicionado},
    {"idGenerador", &TEspecCentral::idGenerador},
    {"idDistribuidor", &TEspecCentral::idDistribuidor},
    {"idDDF", &TEspecCentral::idDDF},
    {"idTerreno", &TEspecCentral::idTerreno},
    {"idEdificio", &TEspecCentral::idEdificio},
};
constexpr TColumna<TRectificador> kRectificadores[] = {
    {"Corriente", &TRectificador::Corriente},
    {"idItemRectificadores", &TRectificador::idItemRectificadores},
    {"idItemBaterias", &TRectificador::idItemBaterias},
};

// A remote unit of kbmRSU.
constexpr TColumna<TUnidadRSU> kUnidadesRSU[] = {
    {"idCentral", &TUnidadRSU::idCentral},
    {"E1TotalesConmutacion", &TUnidadRSU::E1TotalesConmutacion},
    {"idCentralSuperior", &TUnidadRSU::idCentralSuperior},
};

}  // namespace

// The totals of TTRData's queries of the same names, every exchange's at once; each group read
// when first asked for.
struct TCXData::TSumasCX {
  // Both sums are filled in one pass over infoMPP, one keyed by the origin exchange and the other
  // by the destination. The dimensioning adds the two, so a flow from A to B counts once for A and
  // once for B.
  struct TTrafico {
    TSumaPorCentral Orig{TSumaPar::Origen}, Term{TSumaPar::Destino};  // TrafTotalMPPOrig, -Term
  };
  // Two of these sums come from InfoE1 and share one pass; ix comes from its own table, infoE1iX.
  // They are loaded together, so a caller that has the group can use the three without another
  // request.
  struct TE1 {
    TSumaPorCentral Totales{TSumaPar::SinLocal};                      // E1Totales
    TSumaPorCentral ix{TSumaPar::Origen};                             // E1ixTotales
    TSumaPorCentral TotalesIX{TSumaPar::SinLocal, TLadoIX::Destino};  // E1TotalesIX
  };

  // The signalling E1 and BHCA of each exchange in InfoTRCX.
  struct TSenal {
    // Held as raw values rather than numbers, so that a null in InfoTRCX reaches InfoCX as a null
    // and is not turned into 0.
    platform::Value E1Senalizacion, BHCA;
  };
  using TSenales = std::unordered_map<std::string, TSenal>;

  // The struct is an aggregate, and Sumas and RetenerTotales create it with a positional list: the
  // module, the project and four empty groups. Reordering or adding members here means changing
  // both of those lists as well.
  TDefDataX& def;
  std::int32_t Proyecto;
  std::optional<TTrafico> trafico;
  std::optional<TE1> e1;
  std::optional<TSenales> senales;
  std::optional<TEspecificacionesCX> especificaciones;

  // The sums are built in a local and moved in once complete. If the query throws, the group stays
  // empty and the next request reads it again, instead of finding half a total.
  const TTrafico& Trafico() {
    if (!trafico) {
      TTrafico t;
      SumarPares(def, "infoMPP", "CantTrafico", Proyecto, {&t.Orig, &t.Term});
      trafico = std::move(t);
    }
    return *trafico;
  }
  // Two tables have to be read before the group counts as loaded. A failure in the second leaves
  // e1 empty, so the first is read again next time and the two parts cannot come from different
  // attempts.
  const TE1& E1() {
    if (!e1) {
      TE1 t;
      SumarPares(def, "InfoE1", "E1", Proyecto, {&t.Totales, &t.TotalesIX});
      SumarPares(def, "infoE1iX", "E1", Proyecto, {&t.ix});
      e1 = std::move(t);
    }
    return *e1;
  }
  // `infoTRCX` is the module's query of the project's rows.
  const TSenales& Senales(platform::ClientQuery& infoTRCX) {
    // The query passed in is used on the first call alone; later calls return the stored map and
    // do not touch it. If an exchange had several rows, the last one read would win. The returned
    // reference lives as long as this object does.
    if (!senales) {
      CerrarAlSalir cerrar{&infoTRCX};
      AbrirConProyecto(infoTRCX, Proyecto);
      TSenales s;
      for (infoTRCX.First(); !infoTRCX.Eof(); infoTRCX.Next())
        s[Texto(infoTRCX, "idCentral")] = {infoTRCX.FieldValue("E1Senalizacion"),
                                           infoTRCX.FieldValue("BHCA")};
      senales = std::move(s);
    }
    return *senales;
  }
};

namespace {

// The lookups of the dimensioning: the catalogues asked of the server one exchange at a time
// (the module's lookups of an equipment model and of a rectifier set), the traffic from the
// project's totals.
class TBuscarCXServidor : public TBuscarCX {
 public:
  // Holds references to the module and to its two lookup queries, so an instance must not outlive
  // the step that builds it. Traffic comes in as a function so that infoMPP is summed when the
  // dimensioning first asks for it, and not at all if it does not.
  TBuscarCXServidor(TCXData& cx, TDefDataX& def, platform::ClientQuery& especCentrales,
                    platform::ClientQuery& rectificadores,
                    std::function<long double(const std::string&)> trafico)
      : cx_(cx),
        def_(def),
        especCentrales_(especCentrales),
        rectificadores_(rectificadores),
        trafico_(std::move(trafico)) {}

  std::string ItemSelec(std::int64_t capacidad, const std::string& idEquipo) override {
    return cx_.BuscarItemSelec(kCompConmutacion, kSubcompSELEC, capacidad, idEquipo);
  }
  // Closes the query before setting the parameter and again after reading, so each request runs
  // the statement anew for its own model. A model without an EspecCentrales row gives an empty
  // optional, which is distinct from a row whose values are zero.
  std::optional<TEspecCentral> EspecCentral(const std::string& idEquipo) override {
    platform::ClientQuery& q = especCentrales_;
    if (q.Active()) q.Close();
    q.ParamByName("idEquipo").SetAsString(idEquipo);
    q.Open();
    std::optional<TEspecCentral> ec;
    if (!q.IsEmpty()) ec = LeerFila<TEspecCentral>(q, kEspecCentral);
    q.Close();
    return ec;
  }
  // The row is copied out before the query closes, so the result does not depend on the dataset.
  // An empty optional means that no rectifier bound reaches the count.
  std::optional<TRectificador> Rectificador(std::int64_t cantAbonados) override {
    platform::ClientQuery& q = rectificadores_;
    if (q.Active()) q.Close();
    q.ParamByName("CantAbonados").SetAsLargeInt(cantAbonados);
    q.Open();
    std::optional<TRectificador> r;
    if (!q.IsEmpty()) r = LeerFila<TRectificador>(q, kRectificadores);
    q.Close();
    return r;
  }
  // Asks for the price at scale 1 and keeps no copy, so a repeated item is requested again.
  // CostearCentrales has its own price table for that reason.
  platform::Currency Precio(const std::string& idItem) override {
    return def_.ObtenerPrecio(idItem, 1);
  }
  long double Trafico(const std::string& idCentral) override { return trafico_(idCentral); }

 private:
  TCXData& cx_;
  TDefDataX& def_;
  platform::ClientQuery& especCentrales_;
  platform::ClientQuery& rectificadores_;
  std::function<long double(const std::string&)> trafico_;
};

// The query is closed first because new parameter values take effect when it is opened. It is left
// open on purpose: the caller walks the rows and closes it.
void Red(platform::ClientQuery& q, std::int32_t idOperador, std::int32_t idRed) {
  if (q.Active()) q.Close();
  q.ParamByName("IdOperador").SetAsInteger(idOperador);
  q.ParamByName("idRed").SetAsInteger(idRed);
  q.Open();
}

// Leaves the table open and empty whatever its state was, which lets the loaders below run again
// without doubling their rows. The field definitions and indexes stay in place.
void Abrir(platform::MemTable& t) {
  if (!t.Active()) t.Open();
  t.EmptyTable();
}

}  // namespace

TCXData::TCXData(TDefDataX& def)
    : InfoELEM(def, "InfoELEM", TLedgerELEM::Alcance::Localidad, false), def_(def) {
  DefinirConsultaModelo(def, Centrales, "Centrales",
                        "select * from Centrales where idOperador=:idOperador and idRed=:idRed",
                        "centrales", "idOperador;idRed;idCentral");
  // Exchange ids are matched without regard to case in this order; AnotarRSU asks for the same
  // when it looks up a unit's superior. The constant is used both as the index name and as its
  // field list.
  platform::IndexOptions sinMayusculas;
  sinMayusculas.CaseInsensitive = true;
  Centrales.AddIndex(kOrdenCentral, kOrdenCentral, sinMayusculas);
  Centrales.AddIndex(kOrdenNumLinea, kOrdenNumLinea);
  Centrales.SetIndexName(kOrdenCentral);
  DefinirConsultaModelo(def, CXH2, "CXH2", "select * from CXH2 where idOperador=:idOperador",
                        "CXH2", "idOperador");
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

  // The order of these fields is a contract with VolcarZonas, which appends its rows by position.
  // A field added or moved here needs the same change there, or values land in the wrong columns.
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

  // CargarJerarquiaLoc appends by position in this order: locality, superior locality, superior
  // exchange.
  platform::FieldDefs& j = kbmJerarquiaLoc.GetFieldDefs();
  j.Add("idLocalidad", platform::FieldType::String, 5);
  j.Add("idLocalidadSuperior", platform::FieldType::String, 5);
  j.Add("idCentralSuperior", platform::FieldType::String, 10);
  kbmJerarquiaLoc.SetName("kbmJerarquiaLoc");
  for (const char* campos :
       {"idLocalidad;idLocalidadSuperior", "idLocalidad", "idLocalidadSuperior"})
    kbmJerarquiaLoc.AddIndex(campos, campos);
  kbmJerarquiaLoc.SetIndexName("idLocalidad");

  DefinirConsultaModelo(def, InfoCX, "InfoCX",
                        "Select * from InfoCX where idProyecto=:idProyecto and "
                        "idLocalidad=:idLocalidadActual",
                        "infoCX", kClavesInfoCX);
  DefinirConsultaModelo(def, InfoCXproy, "InfoCXproy",
                        "Select * from InfoCX where idProyecto=:idProyecto", "infoCX",
                        kClavesInfoCX);
  // These two are edited in place and sent back with ApplyUpdates, while new rows go through
  // qryInsInfoCX together with the delete. They read the same table, one for a locality and one
  // for the whole project, so an edit made through one is not seen by the other until it is
  // written and reopened.
  for (platform::ClientQuery* q : {&InfoCX, &InfoCXproy}) {
    q->AddIndex(kClavesInfoCX, kClavesInfoCX);
    q->SetIndexName(kClavesInfoCX);
    q->SetAllOrNothing(true);
  }
  DefinirConsultaModelo(def, qryBlanqInfoCX, "qryBlanqInfoCX",
                        "delete from InfoCX where idProyecto=:idProyecto and "
                        "idLocalidad=:idLocalidadActual");
  DefinirConsultaModelo(def, qryBuscarInfoCX, "qryBuscarInfoCX", kSqlBuscarInfoCX);
  DefinirEscritura(def, qryInsInfoCX, "qryInsInfoCX", "infoCX", kClavesInfoCX);
  DefinirConsultaModelo(def, EspecABO, "EspecABO", SqlEspec("especABO"));
  DefinirConsultaModelo(def, EspecTRONC, "EspecTRONC", SqlEspec("especTRONC"));
  DefinirConsultaModelo(def, EspecPROC, "EspecPROC", SqlEspec("especPROC"));
  DefinirConsultaModelo(def, EspecCNTRL, "EspecCNTRL", SqlEspec("especCNTRL"));
  DefinirConsultaModelo(def, EspecSENAL, "EspecSENAL", SqlEspec("especSENAL"));
  DefinirConsultaModelo(def, BuscarEspecCentrales, "BuscarEspecCentrales",
                        "select * from EspecCentrales where idEquipo=:idEquipo");
  DefinirConsultaModelo(def, BuscarRectificadores, "BuscarRectificadores",
                        kSqlBuscarRectificadores);
  DefinirConsultaModelo(def, BuscarSelec, "BuscarSelec", kSqlBuscarSelec);

  // AnotarRSU fills this table by position, so the field order must match its AppendRecord call.
  // The table gathers the remote units of successive localities, which is why it is a member and
  // not a local of the dimensioning step.
  platform::FieldDefs& r = kbmRSU.GetFieldDefs();
  r.Add("idCentral", platform::FieldType::String, 10);
  r.Add("E1TotalesConmutacion", platform::FieldType::Integer);
  r.Add("idCentralSuperior", platform::FieldType::String, 10);
  kbmRSU.SetName("kbmRSU");
  kbmRSU.AddIndex("idCentral", "idCentral");
  kbmRSU.SetIndexName("idCentral");

  DefinirConsultaModelo(def, qryInfoTRCX, "qryInfoTRCX",
                        "select idCentral, E1Senalizacion, BHCA from InfoTRCX where "
                        "idProyecto=:idProyecto");
  DefinirInfoRED(def, InfoRED, InfoREDproy, true);
}

// Hands back to the shared module the queries that the constructor defined on it, which is why
// that module must still exist at this point. A query added to the constructor belongs in this
// list too. The memory tables are absent because they were not defined through the module.
TCXData::~TCXData() {
  for (platform::ClientQuery* q : {&Centrales,
                                   &CXH2,
                                   &RelacCentrales,
                                   &qryBuscarZonas,
                                   &qryJerarquiaLoc,
                                   &qryBlanqRelacCentrales,
                                   &qryBuscarRelacCentrales,
                                   &qryInsRelacCentrales,
                                   &InfoCX,
                                   &InfoCXproy,
                                   &qryBlanqInfoCX,
                                   &qryBuscarInfoCX,
                                   &qryInsInfoCX,
                                   &EspecABO,
                                   &EspecTRONC,
                                   &EspecPROC,
                                   &EspecCNTRL,
                                   &EspecSENAL,
                                   &BuscarEspecCentrales,
                                   &BuscarRectificadores,
                                   &BuscarSelec,
                                   &qryInfoTRCX,
                                   &InfoRED,
                                   &InfoREDproy})
    def_.Soltar(*q);
}

// Opens the operator and network currently chosen in the shared module. AbrirCentralesDe uses the
// same dataset for a given pair, so the last of the two to run decides what the other methods read
// from Centrales.
void TCXData::AbrirCentrales() {
  if (Centrales.Active()) Centrales.Close();
  Centrales.ParamByName("idOperador").SetAsInteger(def_.OperadorActual);
  Centrales.ParamByName("idRed").SetAsInteger(def_.RedActual);
  Centrales.Open();
}

void TCXData::CerrarCentrales() {
  if (Centrales.Active()) Centrales.Close();
}

// Compares the parameters, not the rows, so an open network without exchanges still counts as
// loaded. This holds because the methods that open Centrales set both parameters just before
// opening it.
bool TCXData::CentralesDe(std::int32_t idOperador, std::int32_t idRed) {
  return Centrales.Active() &&
         Centrales.ParamByName("idOperador").GetValue().ToInt64() == idOperador &&
         Centrales.ParamByName("idRed").GetValue().ToInt64() == idRed;
}

std::vector<TCentral> TCXData::ListaCentrales(const TIncluirCentral& incluir) {
  return LeerCentrales(Centrales, incluir);
}

// Borrows the dataset's index for one reading and puts the usual order back on both the normal and
// the throwing path. Without that, a later ListaCentrales would come out in line-number order.
std::vector<TCentral> TCXData::CentralesPorNumLinea() {
  Centrales.SetIndexName(kOrdenNumLinea);
  std::vector<TCentral> centrales;
  try {
    centrales = LeerCentrales(Centrales);
  } catch (...) {
    Centrales.SetIndexName(kOrdenCentral);
    throw;
  }
  Centrales.SetIndexName(kOrdenCentral);
  return centrales;
}

// The callback gets the live dataset placed on the current row, so it must not move, close or
// reorder it. Controls are disabled so that bound views do not follow the walk. The bookmark is
// empty when there was no current row, and it is checked again before use because the callback may
// have changed what is there.
void TCXData::RecorrerCentrales(const std::function<void(const platform::DataSet&)>& fila) {
  const platform::Bookmark donde = Centrales.GetBookmark();
  Centrales.DisableControls();
  try {
    for (Centrales.First(); !Centrales.Eof(); Centrales.Next()) fila(Centrales);
  } catch (...) {
    Centrales.EnableControls();
    throw;
  }
  if (!donde.empty() && Centrales.BookmarkValid(donde)) Centrales.GotoBookmark(donde);
  Centrales.EnableControls();
}

// The returned reference is the module's own dataset, not a copy. Opening another network, or
// closing the exchanges, changes it under a caller that still holds it.
platform::ClientQuery& TCXData::AbrirCentralesDe(std::int32_t idOperador, std::int32_t idRed) {
  if (Centrales.Active()) Centrales.Close();
  Centrales.ParamByName("idOperador").SetAsInteger(idOperador);
  Centrales.ParamByName("idRed").SetAsInteger(idRed);
  Centrales.Open();
  return Centrales;
}

platform::ClientQuery& TCXData::AbrirCXH2(std::int32_t idOperador) {
  if (CXH2.Active()) CXH2.Close();
  CXH2.ParamByName("idOperador").SetAsInteger(idOperador);
  CXH2.Open();
  return CXH2;
}

void TCXData::AbrirRelacCentrales(std::int32_t idProyecto) {
  AbrirConProyecto(RelacCentrales, idProyecto);
}

void TCXData::CerrarRelacCentrales() {
  if (RelacCentrales.Active()) RelacCentrales.Close();
}

// Returns an empty list both when the project has no relations and when RelacCentrales is closed,
// so AbrirRelacCentrales has to come first. The walk leaves the dataset's cursor at the end.
std::vector<TRelacion> TCXData::Relaciones() {
  std::vector<TRelacion> relaciones;
  platform::ClientQuery& r = RelacCentrales;
  if (r.Active())
    for (r.First(); !r.Eof(); r.Next()) relaciones.push_back(LeerFila<TRelacion>(r, kRelaciones));
  return relaciones;
}

// The rows come in the order of whichever index was set last: by exchange after TotalizarZonas, by
// locality once a zone has been looked up. A caller that needs a fixed order has to sort them
// itself.
std::vector<TZona> TCXData::FilasDeZonas() {
  std::vector<TZona> filas;
  if (!kbmZonas.Active()) return filas;
  for (kbmZonas.First(); !kbmZonas.Eof(); kbmZonas.Next())
    filas.push_back(LeerFila<TZona>(kbmZonas, kZonas));
  return filas;
}

int TCXData::CantidadJerarquiaLoc() {
  return kbmJerarquiaLoc.Active() ? kbmJerarquiaLoc.RecordCount() : 0;
}

// Starts a new collection of remote units. Call it before dimensioning the first locality, not
// between localities, because emptying the table would lose the units that AcumularE1RSU still has
// to add to their hosts.
void TCXData::AbrirUnidadesRemotas() {
  Abrir(kbmRSU);
}

void TCXData::CerrarUnidadesRemotas() {
  if (kbmRSU.Active()) kbmRSU.Close();
}

// Locate moves the table's cursor when it finds the unit. A closed table answers false, the same
// as a unit that was not recorded.
bool TCXData::UnidadRemotaAnotada(const std::string& idCentral) {
  return kbmRSU.Active() && kbmRSU.Locate("idCentral", {idCentral});
}

// Uses the project-wide InfoCX query, which EdificiosCentrales and AcumularE1RSU also open, so
// none of them may run inside another's loop. The guard covers a throw while reading. The map is
// in order of exchange id.
std::map<std::string, std::int64_t> TCXData::E1Senalizacion(std::int32_t idProyecto) {
  CerrarAlSalir cerrar{&InfoCXproy};
  std::map<std::string, std::int64_t> e1;
  AbrirConProyecto(InfoCXproy, idProyecto);
  for (InfoCXproy.First(); !InfoCXproy.Eof(); InfoCXproy.Next())
    e1[Texto(InfoCXproy, "idCentral")] = Entero(InfoCXproy, "E1Senalizacion");
  InfoCXproy.Close();
  return e1;
}

std::vector<TCXData::TEdificioCentral> TCXData::EdificiosCentrales(std::int32_t idProyecto) {
  CerrarAlSalir cerrar{&InfoCXproy};
  std::vector<TEdificioCentral> edificios;
  AbrirConProyecto(InfoCXproy, idProyecto);
  for (InfoCXproy.First(); !InfoCXproy.Eof(); InfoCXproy.Next())
    edificios.push_back(LeerFila<TEdificioCentral>(InfoCXproy, kEdificiosCentrales));
  InfoCXproy.Close();
  return edificios;
}

// First of three steps: the zones, then CargarJerarquiaLoc, then TotalizarZonas, which needs the
// results of both. The vector zonas_ is the working copy, and kbmZonas is refilled from it. The
// client:: prefix is required because this method hides the free function of the same name.
void TCXData::CalcularZonas(std::int32_t idOperador, std::int32_t idRed) {
  Red(qryBuscarZonas, idOperador, idRed);
  std::vector<TFilaBuscarZonas> filas;
  for (qryBuscarZonas.First(); !qryBuscarZonas.Eof(); qryBuscarZonas.Next())
    filas.push_back(LeerFila<TFilaBuscarZonas>(qryBuscarZonas, kFilasBuscarZonas));
  qryBuscarZonas.Close();
  TZonasRed red = client::CalcularZonas(filas, idOperador, idRed);
  CentralTroncal = std::move(red.CentralTroncal);
  LocalidadTroncal = std::move(red.LocalidadTroncal);
  zonas_ = std::move(red.Zonas);
  // The locality index is built from zonas_ and jerarquia_, so replacing either one makes it
  // stale. It is dropped here and built again on the next lookup.
  indiceZonas_.reset();
  VolcarZonas();
}

// Refills the vector and the memory table in the same loop so that the two hold the same rows. The
// query is read to the end and closed; later lookups work from the vector through the zone index.
void TCXData::CargarJerarquiaLoc(std::int32_t idOperador, std::int32_t idRed) {
  Red(qryJerarquiaLoc, idOperador, idRed);
  jerarquia_.clear();
  indiceZonas_.reset();
  Abrir(kbmJerarquiaLoc);
  for (qryJerarquiaLoc.First(); !qryJerarquiaLoc.Eof(); qryJerarquiaLoc.Next()) {
    TJerarquiaLoc j = LeerFila<TJerarquiaLoc>(qryJerarquiaLoc, kJerarquiaLoc);
    kbmJerarquiaLoc.AppendRecord({j.idLocalidad, j.idLocalidadSuperior, j.idCentralSuperior});
    jerarquia_.push_back(std::move(j));
  }
  qryJerarquiaLoc.Close();
}

// Needs zonas_, jerarquia_ and CentralTroncal from the two steps before it, and the exchanges read
// from whatever network Centrales has open, so that one must match the operator and network given.
// The zones are updated in place, which is why the table is written out again afterwards.
void TCXData::TotalizarZonas(std::int32_t idOperador, std::int32_t idRed) {
  TotalAbonados = client::TotalizarZonas(zonas_, jerarquia_, LeerCentrales(Centrales), idOperador,
                                         idRed, CentralTroncal);
  indiceZonas_.reset();  // the "TRONCAL" row may be new
  VolcarZonas();
  kbmZonas.SetIndexName("idCentral");
}

void TCXData::ZonasPorLocalidad() {
  // Setting the index it already has would sort the table again: the transmission paths ask
  // for a zone once per pair of localities.
  if (kbmZonas.IndexName() != "idLocalidad" || kbmZonas.RangeApplied())
    kbmZonas.SetIndexName("idLocalidad");
}

// Setting the table's index is a side effect that happens even when the lookup object already
// exists. The object itself is built once and reused for the many lookups by pair of localities.
// The reference holds until CalcularZonas, CargarJerarquiaLoc or TotalizarZonas drops it.
const TZonasPorLocalidad& TCXData::IndiceZonas() {
  ZonasPorLocalidad();
  if (!indiceZonas_) indiceZonas_.emplace(zonas_, jerarquia_);
  return *indiceZonas_;
}

std::string TCXData::ZonaDeLocalidad(const std::string& idLocalidad) {
  return IndiceZonas().ZonaDeLocalidad(idLocalidad);
}

std::string TCXData::ZonaEntreLocalidades(const std::string& localidad1,
                                          const std::string& localidad2) {
  return IndiceZonas().ZonaEntreLocalidades(localidad1, localidad2);
}

// Empties the table and copies zonas_ into it by position. The bare Value in seventh place is
// ClaseCentral, which the zone rows do not carry; leaving it out would shift the superior and the
// counters by one column.
void TCXData::VolcarZonas() {
  Abrir(kbmZonas);
  for (const TZona& z : zonas_) {
    kbmZonas.AppendRecord({z.idOperador, z.idRed, z.idZona, z.NombreZona, z.idLocalidad,
                           z.idCentral, platform::Value(), z.idCentralSuperior,
                           z.CantLineasEnEquipo, z.CantLineasAlambrica, z.CantLineasInalambrica,
                           z.CantAbonadosEnServicio, z.CantAbonadosAlambrica,
                           z.CantAbonadosInalambrica});
  }
}

void TCXData::GenerarRelacCentrales(std::int32_t idProyecto) {
  // Only the delete's project is set here; the statement goes out at the end together with the new
  // rows. The old relations therefore remain on the server while the new ones are being prepared.
  ProyectoDe(qryBlanqRelacCentrales, idProyecto);
  AbrirConProyecto(qryBuscarRelacCentrales, idProyecto);
  AbrirEscritura(qryInsRelacCentrales);
  platform::ClientQuery& fuente = qryBuscarRelacCentrales;
  platform::ClientQuery& nueva = qryInsRelacCentrales;
  for (fuente.First(); !fuente.Eof(); fuente.Next()) {
    const std::string superior = Texto(fuente, "idCentralSuperior");
    // An exchange at the top of the hierarchy has no superior, stored as a blank or as zero, and a
    // relation without an upper end has no meaning. Such an exchange still appears in the table as
    // the superior of others.
    if (common::EsBlancoOCero(superior)) continue;
    nueva.Append();
    // The source select names its columns exactly as RelacCentrales does, which lets one list
    // serve both sides. A column renamed in the select has to be renamed here as well.
    for (const char* campo :
         {"idProyecto", "idOperador", "idRed", "idCentral", "idLocalidad", "Latitud", "Longitud",
          "Unidades", "idCentralSuperior", "idLocalidadSuperior", "LatitudCentralSuperior",
          "LongitudCentralSuperior", "UnidadesCentralSuperior", "ClaseCentral",
          "ClaseCentralSuperior"})
      nueva.FieldByName(campo).SetValue(fuente.FieldValue(campo));
    // Node ids depend on the class of the exchange as well as on its id, and both ends go through
    // the same function. That way a node's id as a subordinate equals its id when it appears as
    // another's superior.
    nueva.FieldByName("idNodo").SetAsString(
        NodoDeCentral(Texto(fuente, "idCentral"), Texto(fuente, "ClaseCentral")));
    nueva.FieldByName("idNodoSuperior")
        .SetAsString(NodoDeCentral(superior, Texto(fuente, "ClaseCentralSuperior")));
    nueva.Post();
  }
  fuente.Close();
  EscribirConBlanqueo({&nueva}, qryBlanqRelacCentrales);
}

// ---- process 3 -------------------------------------------------------------------------------

TParametrosCX TCXData::ParametrosCX() {
  // The parameters belong to the shared module and are opened on first need, then left open for
  // its other users. The values are taken from the row the query stands on, and changes made on
  // the server are not seen until it is reopened.
  if (!def_.qryParametros.Active()) def_.qryParametros.Open();
  return LeerFila<TParametrosCX>(def_.qryParametros, kParametrosCX);
}

TEspecificacionesCX TCXData::LeerEspecificaciones() {
  // The five statements differ in the table and share the same two parameters, so one helper opens
  // them. It leaves the query open on its first row for the loop that follows, and the guard below
  // closes the five together at the end.
  const auto abrir = [](platform::ClientQuery& q, const char* sub) {
    if (q.Active()) q.Close();
    q.ParamByName("idComponente").SetAsString(kCompConmutacion);
    q.ParamByName("idSubComponente").SetAsString(sub);
    q.Open();
    q.First();
  };
  CerrarAlSalir cerrar{&EspecABO, &EspecTRONC, &EspecPROC, &EspecCNTRL, &EspecSENAL};
  TEspecificacionesCX e;
  abrir(EspecABO, kSubcompABO);
  for (; !EspecABO.Eof(); EspecABO.Next())
    e.ABO.push_back(LeerFila<TEspecABO>(EspecABO, kEspecABO));
  abrir(EspecTRONC, kSubcompTRONC);
  for (; !EspecTRONC.Eof(); EspecTRONC.Next())
    e.TRONC.push_back(LeerFila<TEspecTRONC>(EspecTRONC, kEspecTRONC));
  abrir(EspecPROC, kSubcompPROC);
  for (; !EspecPROC.Eof(); EspecPROC.Next())
    e.PROC.push_back(LeerFila<TEspecPROC>(EspecPROC, kEspecPROC));
  abrir(EspecCNTRL, kSubcompPROC);
  for (; !EspecCNTRL.Eof(); EspecCNTRL.Next())
    e.CNTRL.push_back(LeerFila<TEspecCNTRL>(EspecCNTRL, kEspecCNTRL));
  abrir(EspecSENAL, kSubcompSENAL);
  for (; !EspecSENAL.Eof(); EspecSENAL.Next())
    e.SENAL.push_back(LeerFila<TEspecSENAL>(EspecSENAL, kEspecSENAL));
  return e;
}

// Closes first because the two parameters take effect on opening. The dataset stays open
// afterwards, and the calling steps name it in their own guards so that it closes when they end.
void TCXData::AbrirInfoCX(std::int32_t idProyecto, const std::string& idLocalidad) {
  if (InfoCX.Active()) InfoCX.Close();
  InfoCX.ParamByName("idProyecto").SetAsInteger(idProyecto);
  InfoCX.ParamByName("idLocalidadActual").SetAsString(idLocalidad);
  InfoCX.Open();
}

// Kept totals are used when they belong to this project. Otherwise the new object goes into the
// caller's pointer and dies with the step, so the next step reads fresh data. That pointer must
// outlive the returned reference, which is why the callers declare it first.
TCXData::TSumasCX& TCXData::Sumas(std::int32_t idProyecto, std::unique_ptr<TSumasCX>& propias) {
  if (retenidas_ && retenidas_->Proyecto == idProyecto) return *retenidas_;
  propias.reset(new TSumasCX{def_, idProyecto, {}, {}, {}, {}});
  return *propias;
}

// Nothing is read yet; each group loads on first use and then serves later steps. Over 200
// localities the E1 pairs are summed once instead of 200 times. While the totals are held, changes
// to the traffic, the E1, the signalling or the specifications go unnoticed for this project, so
// call this after those are written. Calling it again starts afresh.
void TCXData::RetenerTotales(std::int32_t idProyecto) {
  retenidas_.reset(new TSumasCX{def_, idProyecto, {}, {}, {}, {}});
}

void TCXData::SoltarTotales() {
  retenidas_.reset();
}

// First step for a locality: it replaces the InfoCX rows that DimensionarCentrales then fills and
// CostearCentrales prices. The E1 sums and the signalling rows have to exist by now, since they
// are copied into the new rows. Running it again discards earlier dimensioning results for the
// locality.
void TCXData::PrepararInfoCX(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&qryBuscarInfoCX, &qryInsInfoCX};
  std::unique_ptr<TSumasCX> propias;
  TSumasCX& sumas = Sumas(idProyecto, propias);
  const TSumasCX::TE1& e1 = sumas.E1();
  // The delete and the select take the same project and locality, so the rows cleared are those of
  // the locality being rebuilt and the other localities keep theirs.
  for (platform::ClientQuery* q : {&qryBlanqInfoCX, &qryBuscarInfoCX}) {
    if (q->Active()) q->Close();
    q->ParamByName("idProyecto").SetAsInteger(idProyecto);
    q->ParamByName("idLocalidadActual").SetAsString(idLocalidad);
  }
  qryBuscarInfoCX.Open();
  const TSumasCX::TSenales& senales = sumas.Senales(qryInfoTRCX);

  AbrirEscritura(qryInsInfoCX);
  platform::ClientQuery& fuente = qryBuscarInfoCX;
  platform::ClientQuery& nueva = qryInsInfoCX;
  for (fuente.First(); !fuente.Eof(); fuente.Next()) {
    const std::string central = Texto(fuente, "IdCentral");
    nueva.Append();
    for (const char* campo : kCamposCopiados)
      nueva.FieldByName(campo).SetValue(fuente.FieldValue(campo));
    nueva.FieldByName("TipoProcesamiento")
        .SetValue(TipoProcesamiento(Texto(fuente, "TipoProcesamiento")));
    for (const char* campo : kCamposEnCero) nueva.FieldByName(campo).SetAsInteger(0);
    // The two trunk-stage totals are rounded to whole E1 while the ix part keeps its fraction: a
    // sum of 12.3 is stored as 12 in the first and as 12.3 in the second.
    nueva.FieldByName("E1totalesEtapaTroncal").SetAsLargeInt(RoundEntero(e1.Totales(central)));
    nueva.FieldByName("E1TotalesEtapaTroncal_ix").SetAsFloat(static_cast<double>(e1.ix(central)));
    nueva.FieldByName("E1TotalesEtapaTroncal_ix_excl")
        .SetAsLargeInt(RoundEntero(e1.TotalesIX(central)));
    // An exchange without an InfoTRCX row gets 0 in both columns. One that has a row gets that
    // row's values as they are, nulls included.
    const auto s = senales.find(central);
    nueva.FieldByName("E1Senalizacion")
        .SetValue(s != senales.end() ? s->second.E1Senalizacion : platform::Value(0));
    nueva.FieldByName("BHCA").SetValue(s != senales.end() ? s->second.BHCA : platform::Value(0));
    nueva.Post();
  }
  EscribirConBlanqueo({&nueva}, qryBlanqInfoCX);
}

// Adds the unit the first time and afterwards updates its E1 alone. The superior is found in
// Centrales when that is open and stays null otherwise, and it is not looked up again for a unit
// already recorded. Opening the table here does not empty it, so units from earlier localities
// remain.
void TCXData::AnotarRSU(const TFilaCX& cx, std::int32_t idOperador) {
  if (!kbmRSU.Active()) kbmRSU.Open();
  if (!kbmRSU.Locate("idCentral", {cx.IdCentral})) {
    platform::LocateOptions sinMayusculas;
    sinMayusculas.CaseInsensitive = true;
    platform::Value superior;
    // The key has the operator and the exchange but no network, because Centrales is opened for a
    // single network at a time. The search moves the cursor of Centrales.
    if (Centrales.Active() &&
        Centrales.Locate(kOrdenCentral, {idOperador, cx.IdCentral}, sinMayusculas))
      superior = Centrales.FieldValue("idCentralSuperior");
    kbmRSU.AppendRecord({cx.IdCentral, 0, superior});
  }
  // A unit dimensioned again replaces its E1 rather than adding them twice.
  kbmRSU.Edit();
  kbmRSU.FieldByName("E1TotalesConmutacion").SetAsLargeInt(cx.E1TotalesConmutacion);
  kbmRSU.Post();
}

// Second step for a locality, working on the rows PrepararInfoCX wrote. Besides updating them it
// records the remote units in kbmRSU, which AcumularE1RSU adds to their hosts once the localities
// are done; a host may lie in another locality, so that cannot happen here.
void TCXData::DimensionarCentrales(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&InfoCX, &BuscarEspecCentrales, &BuscarRectificadores, &BuscarSelec};
  const TParametrosCX p = ParametrosCX();
  std::unique_ptr<TSumasCX> propias;
  TSumasCX& sumas = Sumas(idProyecto, propias);
  // The catalogues do not depend on the locality. With retained totals they are read for the first
  // locality and reused for the rest; otherwise they last for this call.
  if (!sumas.especificaciones) sumas.especificaciones = LeerEspecificaciones();
  const TEspecificacionesCX& e = *sumas.especificaciones;
  TBuscarCXServidor buscar(*this, def_, BuscarEspecCentrales, BuscarRectificadores,
                           [&sumas](const std::string& idCentral) {
                             const TSumasCX::TTrafico& t = sumas.Trafico();
                             return t.Orig(idCentral) + t.Term(idCentral);
                           });
  AbrirInfoCX(idProyecto, idLocalidad);
  // The rows are edited while being walked in the order of project and exchange. The edits must
  // leave those two columns alone, since a changed key would move the row within the index and the
  // walk could skip or repeat rows.
  for (InfoCX.First(); !InfoCX.Eof(); InfoCX.Next()) {
    // The row as read is kept next to the one being computed because EscribirFilaCX takes both,
    // the earlier state and the new one.
    const TFilaCX antes = LeerFilaCX(InfoCX);
    TFilaCX cx = antes;
    DimensionarCentral(cx, p, e, buscar);
    InfoCX.Edit();
    EscribirFilaCX(InfoCX, antes, cx);
    InfoCX.Post();
    // A remote unit enters its host's roll-up from its trunk stage, which needs a model.
    if (cx.ClaseCentral == kClaseRSU && !EquipoDe(cx, p).empty())
      AnotarRSU(cx, static_cast<std::int32_t>(Entero(InfoCX, "IdOperador")));
  }
  // The edits have stayed in the local dataset until now. If an exchange fails in the loop, the
  // guard closes InfoCX and nothing of this locality has been sent, although units already
  // recorded in kbmRSU stay there.
  InfoCX.ApplyUpdates();
}

// Runs once per project, after DimensionarCentrales has gone through its localities and before
// CostearCentrales, because it changes the rows the costs are computed from. With kbmRSU closed
// the list of units is empty and the core receives just the exchanges.
void TCXData::AcumularE1RSU(std::int32_t idProyecto) {
  TCursorEspera espera;
  CerrarAlSalir cerrar{&InfoCXproy, &BuscarEspecCentrales, &BuscarSelec};
  const TParametrosCX p = ParametrosCX();
  std::unique_ptr<TSumasCX> propias;
  TSumasCX& sumas = Sumas(idProyecto, propias);
  if (!sumas.especificaciones) sumas.especificaciones = LeerEspecificaciones();
  const TEspecificacionesCX& e = *sumas.especificaciones;
  TBuscarCXServidor buscar(*this, def_, BuscarEspecCentrales, BuscarRectificadores,
                           [&sumas](const std::string& idCentral) {
                             const TSumasCX::TTrafico& t = sumas.Trafico();
                             return t.Orig(idCentral) + t.Term(idCentral);
                           });
  std::vector<TUnidadRSU> unidades;
  if (kbmRSU.Active())
    for (kbmRSU.First(); !kbmRSU.Eof(); kbmRSU.Next())
      unidades.push_back(LeerFila<TUnidadRSU>(kbmRSU, kUnidadesRSU));
  AbrirConProyecto(InfoCXproy, idProyecto);
  // The whole project is read before computing, since a host and its remote units can be far apart
  // in the order. The untouched copy stays in antes, and filas is what the core modifies.
  std::vector<TFilaCX> antes;
  for (InfoCXproy.First(); !InfoCXproy.Eof(); InfoCXproy.Next())
    antes.push_back(LeerFilaCX(InfoCXproy));
  std::vector<TFilaCX> filas = antes;
  client::AcumularE1RSU(filas, unidades, p, e, buscar);
  // The second walk pairs rows by position, so it needs the same index order and number of rows as
  // the first. The core must therefore neither reorder nor resize filas, and the edits must not
  // change the index columns.
  std::size_t i = 0;
  for (InfoCXproy.First(); !InfoCXproy.Eof(); InfoCXproy.Next(), ++i) {
    InfoCXproy.Edit();
    EscribirFilaCX(InfoCXproy, antes[i], filas[i]);
    InfoCXproy.Post();
  }
  InfoCXproy.ApplyUpdates();
}

// Returns an empty text when no capacity reaches the request, and the first row's item if several
// share the chosen capacity. The query is closed before returning, so calls for different
// components and models can follow one another.
std::string TCXData::BuscarItemSelec(const std::string& idComponente,
                                     const std::string& idSubcomponente, std::int64_t capacidad,
                                     const std::string& idEquipo) {
  if (BuscarSelec.Active()) BuscarSelec.Close();
  BuscarSelec.ParamByName("idComponente").SetAsString(idComponente);
  BuscarSelec.ParamByName("idSubcomponente").SetAsString(idSubcomponente);
  BuscarSelec.ParamByName("idEquipo").SetAsString(idEquipo);
  BuscarSelec.ParamByName("Capacidad").SetAsLargeInt(capacidad);
  BuscarSelec.Open();
  std::string item = BuscarSelec.IsEmpty() ? std::string() : Texto(BuscarSelec, "idItem");
  BuscarSelec.Close();
  return item;
}

// Last step for a locality: it turns the dimensioned rows into ledger rows and building
// investment. It reads InfoCX from the server again, so the dimensioning and the remote units'
// roll-up must already have been written.
void TCXData::CostearCentrales(std::int32_t idProyecto, const std::string& idLocalidad) {
  TCursorEspera espera;
  LocalidadActual = idLocalidad;
  // The ledger works by locality, so it has to know the locality before Abrir runs further down.
  InfoELEM.LocalidadActual = LocalidadActual;
  platform::ClientQuery& infoRED = InfoRED;
  platform::ClientQuery& infoREDproy = InfoREDproy;
  CerrarAlSalir cerrar{&InfoCX, &InfoELEM.InfoELEM, &infoRED, &infoREDproy};

  // The locality's building and land investment is computed again here; the project's row only
  // takes each locality's buildings, as the investment totals rebuild it for the whole project.
  if (infoRED.Active()) infoRED.Close();
  infoRED.ParamByName("idProyecto").SetAsInteger(idProyecto);
  infoRED.ParamByName("idLocalidadActual").SetAsString(idLocalidad);
  infoRED.Open();
  // Locate does two jobs: it tells whether the locality has a row and leaves the cursor on it, so
  // that the edit which follows a true result touches the right one.
  const auto filaLocalidad = [&] {
    return infoRED.Locate("idProyecto;idLocalidad", {idProyecto, idLocalidad});
  };
  // The amounts are set to zero before the loop because sumarEdificio adds to what it finds;
  // without this a second run would double the locality's buildings. A locality without an infoRED
  // row is skipped here and again in the loop.
  if (filaLocalidad()) {
    infoRED.Edit();
    infoRED.FieldByName("InversionEdificiosCX").SetAsCurrency({});
    infoRED.FieldByName("InversionTerrenosCX").SetAsCurrency({});
    infoRED.Post();
  }
  AbrirConProyecto(infoREDproy, idProyecto);

  AbrirInfoCX(idProyecto, idLocalidad);
  InfoELEM.Abrir(idProyecto, kCompConmutacion);
  // The exchanges of a locality share most of their items: each price is asked once.
  std::map<std::pair<std::string, long double>, platform::Currency> precios;
  // The scale is part of the key because the price is asked for with it: the same item at scales 1
  // and 3 makes two entries. Scales are compared exactly, so a tiny difference costs one more
  // request and does not give a wrong price. The table lasts for this call, so later price changes
  // are picked up.
  const TPrecioItem precio = [this, &precios](const std::string& item, long double escala) {
    const auto clave = std::make_pair(item, escala);
    const auto p = precios.find(clave);
    if (p != precios.end()) return p->second;
    return precios[clave] = def_.ObtenerPrecio(item, escala);
  };
  const auto sumarEdificio = [](platform::ClientQuery& q, platform::Currency monto) {
    q.Edit();
    platform::Field& f = q.FieldByName("InversionEdificiosCX");
    f.SetAsCurrency(Sumar(f.AsCurrency(), monto));
    q.Post();
  };
  // Ledger rows pile up in the open dataset, and the building amount goes to both totals. With
  // exchanges worth 100 and 250 the locality's row goes from 0 to 100 and then 350, while the
  // project's row grows by 350 from whatever it held.
  for (InfoCX.First(); !InfoCX.Eof(); InfoCX.Next()) {
    const TCostosCentral costos = CostearCentral(LeerFilaCX(InfoCX), precio);
    for (const TFilaELEM& fila : costos.Filas) InfoELEM.Agregar(fila);
    // Skips the two edits when there is no building amount. The test comes after the ledger rows
    // are added, so an exchange without a building still has its other costs recorded.
    if (costos.InversionEdificio.Units == 0) continue;
    if (filaLocalidad()) sumarEdificio(infoRED, costos.InversionEdificio);
    if (!infoREDproy.IsEmpty()) {
      infoREDproy.First();
      sumarEdificio(infoREDproy, costos.InversionEdificio);
    }
  }
  // The two totals queries are passed along so that their edits are written together with the
  // ledger rows. The subcomponent list marks which switching rows this step is responsible for.
  InfoELEM.Escribir(SubcomponentesConmutacion(), {&infoRED, &infoREDproy});
}

}  // namespace client
