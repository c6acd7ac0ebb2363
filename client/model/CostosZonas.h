// The interconnection cost per zone (process 9), as a pure core: every element cost of the ledger,
// and the operating costs, split zone by zone between interconnection (CostoIX) and the local
// service (CostoLE).
//
// A cost row holds an investment (CostoTotal), its annual payment (CostoAnual, from the shared
// annuity routine over the cost line's life and levies) and a share factor (Lambda, or Beta for
// switching subcomponents "13" and "16"); CostoIX = factor x CostoAnual in currency and CostoLE =
// CostoAnual - CostoIX, so the two always add up to the annual payment. A factor left unset reads
// as 0. Row types: "EXC" (used by interconnection alone, factor 1), "COM" (shared).
//
// The steps, in order, each appending rows:
//  1. exclusive switching: an interconnection exchange's trunk modules (subcomponent "13") times
//     its exclusive E1 fraction, as "EXC", on the trunk item's cost line;
//  2. shared switching: subcomponents "11" to "20" of every exchange, "13" reduced by the
//     exclusive fraction when step 1 wrote the exchange's "EXC" row, shared by the exchange's
//     interconnection traffic or minutes over its non-internal total;
//  3. outside plant (component "01") per exchange, by traffic or minutes share;
//  4. local transmission (component "03") per ring, by the traffic share of the ring's segments;
//     then the signalling links of each locality (their cable and infrastructure, filed under the
//     link's route number, which is no ring's), by the traffic share of the links' origins;
//  5. regional transmission (component "04") per node and per link: split among the zones of the
//     routes over it by their E1s ("TRONCAL" takes an element whose routes carry none), each part
//     shared by the routes' interconnection E1s or minutes;
//  6. four pools, each over every zone in turn, weighed by the investment the zones bear in the
//     rows made before the pool: synchronisation ("04"/"37"), management ("05"), support ("06")
//     and the operating-cost accounts ("09"/"99", not annuitised).
// A cost whose locality or route has no zone is borne by "TRONCAL", so every row has a zone and
// the pools' zone weights add up to 1. Ledger rows whose cost line is unknown give no row; ratios
// over a zero quantity are 0; nothing infinite or NaN is written (ECalculo).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/model/CapexOpex.h"
#include "platform/dataset/Value.h"

namespace client {

inline constexpr const char* kCostoExclusivo = "EXC";
inline constexpr const char* kCostoCompartido = "COM";

// A LineasELEM row (NULL as absent).
struct TLineaInsumo {
  std::string idLinea;
  std::optional<std::int32_t> EsSensibleAlTrafico;
  std::optional<std::int32_t> VidaUtil;
  std::optional<double> TarifaImpuestoInversion;
};

// A Subcomponentes row: Gamma (NULL as 0) and the sharing criterion ("MINUTOS": by minutes).
struct TSubcomponenteIX {
  double Gamma = 0;
  std::string Criterio;
};

// The traffic or minutes of one exchange: originating plus terminating (internal counted twice),
// the interconnection part, and the internal part.
struct TTotalesCentral {
  long double Total = 0;
  long double IX = 0;
  long double Local = 0;
};

// An InfoCX row with the exchange's switching-matrix traffic and minutes.
struct TCentralCX {
  std::string idCentral;
  std::string idLocalidad;
  std::int64_t E1Troncal = 0;        // E1totalesEtapaTroncal
  std::int64_t E1TroncalIXExcl = 0;  // E1TotalesEtapaTroncal_ix_excl
  std::string idItemTRONC;
  bool EsNodoIX = false;  // an interconnection node in Centrales or listed in NivelesIX
  TTotalesCentral Trafico, Minutos;
};

// An infoPE row with the exchange's traffic (infoMPP) and minutes (infoMIN).
struct TCentralPE {
  std::string idCentral;
  std::string idLocalidad;
  TTotalesCentral Trafico, Minutos;
};

// A ring with the infoMPP traffic of the origin exchange of each of its segments.
struct TAnilloIX {
  std::int32_t idAnillo = 0;
  std::string idLocalidad;
  std::vector<TTotalesCentral> Segmentos;
};

// A signalling link that carries signalling (InfoSENAL, E1Senalizacion above 0): its locality,
// its route number (the reference of its ledger rows) and the infoMPP traffic of its origin.
struct TSenalIX {
  std::string idLocalidad;
  std::int32_t idRuta = 0;
  TTotalesCentral Origen;
};

// An infoCAMINOS row: one link of a route between two localities.
struct TCaminoIX {
  std::int32_t idRed = 0;
  std::string idNodoInicial;
  std::string idNodoFinal;
  std::int32_t idEnlace = 0;
  std::string idZona;
  long double E1 = 0, E1ix = 0, Minutos = 0, MinutosIx = 0;
};

// The ledger summed per operator, network, locality, component, origin, reference, subcomponent
// and the cost line of the items (idLinea: "" when the item has none in LineasELEM).
struct TSumaElemIX {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idLocalidad;
  std::string idComponente;
  std::string idOrigen;
  std::string idReferencia;
  std::string idSubcomponente;
  std::string idLinea;
  platform::Currency CostoTotal;
};

// An InfoOPEX row.
struct TOpexIX {
  std::string Codigo;
  std::int32_t idRed = 0;
  platform::Currency ValorAnual;
};

struct TEntradaCostosZonas {
  std::int32_t Proyecto = 0;
  std::int32_t Operador = 0;
  std::int32_t Red = 0;
  std::vector<std::string> Zonas;                      // the network's zones, in idZona order
  std::map<std::string, std::string> ZonaDeLocalidad;  // "" or absent: no zone
  std::map<std::string, TLineaInsumo> Lineas;          // by idLinea
  std::map<std::string, std::string> LineaDeItem;      // Elementos: idItem -> idLineaInsumo
  std::map<std::string, TSubcomponenteIX> Subcomponentes;
  double TarifaGravamenesIngreso = 0;  // of the locality "11001"
  double PorcCrecimientoGeometricoAnual = 0;
  std::vector<TCentralCX> Centrales;  // in InfoCX order
  std::vector<TCentralPE> CentralesPE;
  std::vector<TAnilloIX> Anillos;
  std::vector<TSenalIX> Senales;
  std::vector<TCaminoIX> Caminos;
  std::vector<TSumaElemIX> Ledger;
  std::vector<TOpexIX> Opex;
};

// An infoCOSTOSZONAS row (TasaOportunidad and TarifaCostoOperacion are never written).
struct TFilaCostoZona {
  std::string idZona;
  std::string idComponente;
  std::string idSubcomponente;
  std::string idLineaInsumo;
  std::string idReferencia;
  std::string TipoCosto;
  std::optional<std::string> idLocalidad;
  std::optional<std::int32_t> VidaUtil;
  std::optional<std::int32_t> EsSensibleAlTrafico;
  std::optional<std::int32_t> HorizonteProyeccion;
  std::optional<double> PorcValorSalvamento;
  std::optional<double> TarifaImpuestoRenta;
  std::optional<double> PorcCrecimientoGeometricoAnual;
  std::optional<double> TarifaGravamenesIngreso;
  std::optional<double> TarifaGravamenesInversion;
  std::optional<double> WACC;
  std::optional<std::int32_t> DiasEntreFacturacionYRecaudo;
  std::optional<double> Ponderador;
  std::optional<double> Factork;
  std::optional<double> FactorL;
  std::optional<double> ValorBaseIX;
  std::optional<double> ValorBase;
  platform::Currency CostoTotal;
  platform::Currency CostoAnual;
  std::optional<double> Lambda;
  std::optional<double> Beta;
  platform::Currency CostoIX;
  platform::Currency CostoLE;
};

// The progress text of each step as it starts ("Costos exclusivos de CX..." and the rest).
using TProgresoIX = std::function<void(const std::string&)>;

// The rows of process 9, in the order the steps make them.
std::vector<TFilaCostoZona> CalcularCostosZonas(const TEntradaCostosZonas& entrada,
                                                const TAnualidad& anualidad,
                                                const TProgresoIX& progreso = {});

}  // namespace client
