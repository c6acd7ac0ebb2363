// The local transmission network of a locality: its exchanges as transmission nodes, the rings
// laid through every group of nodes under one superior (a chain, or a triangle grown by cheapest
// insertion and split into sub-rings of at most NumMaximoNodos nodes), the signalling links, and
// the prices of ring equipment, fibre, installation and infrastructure (component "03").
//
// Pure rules: plain rows in, plain rows out. Distances come from the coordinates' unit ("BCPM":
// V&H, any other: degrees on the sphere); a routed length is the straight-line length times
// FactorLE (1.4 when 0). A ring walk that meets a repeated node or does not come back to its
// start raises ECalculo instead of looping.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "client/model/core/shared/NodosRed.h"
#include "platform/dataset/Value.h"

namespace client {

// The distance between two points in the unit's rule; V&H coordinates are read with the
// decimal separator `separador`.
long double DistanciaTX(const std::string& unidades, const std::string& lat1,
                        const std::string& lon1, const std::string& lat2, const std::string& lon2,
                        const std::string& separador);
// The route factor: FactorLE, or 1.4 when it is 0.
long double FactorRuta(long double factorLE);
// The perimeter of a square fence of area `area`, to one decimal.
double LongitudCerramiento(long double area);

// A row of the exchanges of a locality with their superiors (RelacCentrales joined to the
// exchanges and their classes).
struct TFilaBuildTX {
  std::int32_t idProyecto = 0, idOperador = 0, idRed = 0;
  std::string idLocalidad, idCentralSuperior, NombreCentralSuperior, ClaseCentralSuperior;
  std::int32_t NivelSup = 0;
  std::string idCentral, NombreCentral, ClaseCentral;
  std::int32_t Nivel = 0;
  std::string latitud, longitud, latitudSup, longitudSup, Unidades;
  double LongitudLineaRecta = 0;
};

// A row of infoTX: one transmission node of a locality.
struct TNodoTX {
  std::int32_t idProyecto = 0, idOperador = 0, idRed = 0;
  std::string idLocalidad;
  std::int32_t NivelSup = 0;
  std::string idCentralSuperior, idCentralSuperiorEquiv, NombreCentralSuperior,
      ClaseCentralSuperior;
  std::int32_t Nivel = 0;
  std::string idCentral, idCentralEquiv, NombreCentral, ClaseCentral;
  std::string latitud, longitud, latitudSup, longitudSup, Unidades;
  double LongitudLineaRecta = 0;
  std::int32_t Ordenamiento = 0;
  double FactorLE = 0;
};

// The nodes of locality L: every row whose exchange and superior are both in `centrales`, in L
// and not of class "IX"; a tandem-local ("TLS") exchange X becomes its local half (superior "SX")
// and its tandem half "SX" (superior "NO").
std::vector<TNodoTX> GenerarInfoTX(const std::vector<TFilaBuildTX>& filas,
                                   const std::vector<TCentral>& centrales,
                                   const std::string& idLocalidad, double factorLE);

// One segment of a ring.
struct TTramo {
  std::int32_t Segmento = 0;
  std::string idCentralOrigen, idCentralDestino, idCentralOrigenEquiv, idCentralDestinoEquiv;
  std::string Vo, Ho, Vd, Hd;
  double LongitudLineaRecta = 0, LongitudEnrutamiento = 0;
  bool Eliminado = false;
  std::int32_t idAnilloTemp = 0;
};

// A ring (row of InfoAnillos) with its segments (rows of InfoAnillosDet).
struct TAnillo {
  std::int32_t idAnillo = 0;
  std::int32_t idOperador = 0, idRed = 0;
  std::string idLocalidad, TipoAnillo, idCentralSuperior, idCentralSuperiorEquiv;
  std::int32_t NumNodos = 0;
  std::optional<std::int32_t> idProveedor;
  double E1Anillo = 0, E1ixAnillo = 0, MinutosAnillo = 0, MinutosIxAnillo = 0;
  // Equipment (CostearAnillos).
  std::string idEquipo, idItem;
  std::int32_t CantEquipos = 0;
  std::int64_t CapacidadMaxE1 = 0;
  std::optional<double> FactorUtilizacionEquipo, FactorInversionesAdic;
  std::vector<TTramo> Tramos;
  // Per segment, after costing: cost per E1 and km and per E1 of the segment (none when the
  // segment is not priced).
  std::vector<std::optional<platform::Currency>> CostoPorE1PorKm, CostoPorE1Segmento;
};

struct TParametrosAnillos {
  double FactorLE = 0;
  std::int32_t NumMinimoNodos = 0;
  std::int32_t NumMaximoNodos = 0;
  std::optional<std::int32_t> idProveedorTX;
  // The decimal separator of V&H coordinate texts: the user's locale's.
  std::string SeparadorDecimal = ".";
};

// Raises ECalculo when NumMaximoNodos cannot split a ring (1 or less, other than 0).
void ValidarParametrosAnillos(const TParametrosAnillos& p);

// The rings of one class pair (c1 alone when c2 is empty) of the locality's nodes: groups per
// (superior, class) in the order the grouping query gives them, each built and saved with the
// next ring numbers (`contador` is advanced).
std::vector<TAnillo> ArmarAnillos(const std::vector<TNodoTX>& nodos, const std::string& c1,
                                  const std::string& c2, const TParametrosAnillos& p,
                                  std::int32_t& contador);

// The segments of one group as the ring walk lays them (before saving): exposed for tests.
// Returns the segment list with the sub-ring number of each segment and the number of sub-rings
// to save (0: one ring, saved as sub-ring 0).
struct TRingWalk {
  std::vector<TTramo> Tramos;
  std::int32_t SubAnillos = 0;
};
TRingWalk TrazarAnillo(const std::vector<const TNodoTX*>& listados, std::int32_t cantidad,
                       const TParametrosAnillos& p);

// The traffic each ring carries: `trafico` gives, for an exchange of the project's InfoCX (none
// when it has no row), its E1, E1ix, minutes and interconnection minutes.
struct TTraficoCentral {
  long double E1 = 0, E1ix = 0, Minutos = 0, MinutosIx = 0;
};
void CalcularTraficoAnillos(
    std::vector<TAnillo>& anillos,
    const std::function<std::optional<TTraficoCentral>(const std::string&)>& trafico);

// ---- costs ----

// A row of EspecTX.
struct TEspecTX {
  std::string idComponente, idSubcomponente, idItemInsumo, idItemInstalacion;
  std::optional<double> Escala;
  double Cantidad = 0, Porcentaje = 0;
};
// A row of EspecSDH or EspecPDH.
struct TEquipoTX {
  std::string idEquipo, idItem;
  double Cantidad = 0;
  std::int64_t CapacidadMax = 0;
  double FactorInversionesAdic = 0;
};

// What the costing asks of the catalogues.
struct TCatalogoTX {
  std::function<platform::Currency(const std::string& item, long double escala)> Precio;
  std::function<long double(long double)> LimitarDistancia;
  // Smallest SDH (PDH) equipment of the supplier not below the capacity.
  std::function<std::optional<TEquipoTX>(std::int32_t proveedor, std::int64_t capacidad)> SDH;
  std::function<std::optional<TEquipoTX>(std::int32_t proveedor, std::int64_t capacidad)> PDH;
  std::vector<TEspecTX> Especificaciones;  // of the component being priced
};

// A percentage parameter as a factor: p / 100, 1 when p is 0.
long double FactorPorcentaje(long double porcentaje);

// The material and installation lines of one Espec row: the material quantity is
// `base` x Cantidad x Porcentaje / 100, priced at the row's Escala (1 when empty) and times f;
// the installation quantity is w. The lines copy `plantilla` (component, subcomponent, reference,
// origin, nodes) and go to `filas`. Returns the installation price (0 without its item).
platform::Currency LineasEspecificacion(const TCatalogoTX& cat, const TEspecTX& e, long double base,
                                        long double w, long double f, const TFilaELEM& plantilla,
                                        std::vector<TFilaELEM>& filas);

// The infrastructure lines of an Espec row over a length: appends them to `filas`; returns
// the sum of f x installation price.
platform::Currency CostearPorEspecificacion(const TCatalogoTX& cat, const std::string& comp,
                                            const std::string& sub, long double d, long double f,
                                            const std::string& referencia,
                                            std::vector<TFilaELEM>& filas);

// Prices the rings: equipment per node, cable, installation and infrastructure per segment;
// fills the rings' equipment columns and the segments' costs per E1; returns the ledger rows.
std::vector<TFilaELEM> CostearAnillos(std::vector<TAnillo>& anillos, const TCatalogoTX& cat,
                                      long double fu, long double fo);

// ---- signalling ----

// A signalling link (row of InfoSENAL).
struct TEnlaceSenal {
  std::int32_t idOperador = 0, idRed = 0;
  std::string idCentralOrigen, idCentralDestino, Unidades, Vo, Ho, Vd, Hd;
  double LongitudLineaRecta = 0, LongitudEnrutamiento = 0;
  std::string idCentralSuperior, ClaseCentralOrigen, ClaseCentralDestino;
  std::int32_t idRuta = 0;
  std::int64_t E1Senalizacion = 0;
};
// An exchange of the locality as the signalling network reads it.
struct TCentralSenal {
  std::int32_t idOperador = 0, idRed = 0;
  std::string idCentral, ClaseCentral, idCentralSuperior, ClaseCentralSuperior, Latitud, Longitud,
      Unidades, LatitudSup, LongitudSup;
};

// The links of a locality: every exchange but remote units and interconnection nodes to its
// superior (`relacion`, its length from the coordinates), then the mesh between the tandem
// exchanges (`tandems`, in id order); each link's E1 from `e1` (0 when none).
std::vector<TEnlaceSenal> GenerarInfoSenal(
    const std::vector<TCentralSenal>& relacion, const std::vector<TCentralSenal>& tandems,
    double factorLE, const std::string& separadorDecimal,
    const std::function<std::optional<std::int64_t>(const std::string&)>& e1);

// The signalling cable, installation and infrastructure lines of the links.
std::vector<TFilaELEM> CostearSenalizacion(const std::vector<TEnlaceSenal>& enlaces,
                                           const TCatalogoTX& cat, long double fu, long double fo);

}  // namespace client
