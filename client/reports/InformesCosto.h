// What the five cost reports compute, apart from the server and the windows: plain rows in
// (the results the report's queries read), the staged rows out, in the order they print.
//
// Network reports (by component, subcomponent or element): investment rows of InfoCAPEX merged
// per component, per component and subcomponent, or kept one by one, followed by the
// operating-cost rows of InfoOPEX (merged per account, or kept one by one), with each row's
// share of the network's totals. The three read the same rows, so their totals agree.
//
// Service reports (per zone, or for the whole network): the interconnection costs of
// infoCOSTOSZONAS per zone (or network) and component, split into the extended-local (LE) and
// interconnection (IX) parts, with the minutes of the minutes matrix and the trunk E1 of the
// exclusive rows as denominators. A share or a cost per unit over a zero total stays empty.
//
// Amounts add exactly in currency; shares and costs per unit are divided in long double.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/Value.h"

namespace client {

// ---- network reports ----

// Who a result row belongs to, with the names its catalogues give ("" when missing).
struct TIdentificacion {
  std::int32_t IdProyecto = 0;
  std::string NombreProyecto;
  std::int32_t IdOperador = 0;
  std::string Nombre;  // the operator's
  std::int32_t IdRed = 0;
  std::string NombreRed;
};

// A row of InfoCAPEX with the names of its component, subcomponent and line of input.
struct TFilaInversion {
  TIdentificacion Id;
  std::string IdComponente, NombreComponente;
  std::string IdSubcomponente, NombreSubComponente;
  std::string IdLineaInsumo, NombreLineaInsumo;
  std::int64_t CantAbonados = 0;
  platform::Currency CostoTotal, PagoAnual, CostoPorLinea;
};

// A row of InfoOPEX with its account's description.
struct TFilaOperacion {
  TIdentificacion Id;
  std::string Codigo, Descripcion;
  std::int64_t CantAbonados = 0;
  platform::Currency ValorAnual, CostoPorLinea;
};

inline constexpr const char* kGrupoCapex = "CAPEX";
inline constexpr const char* kGrupoOpex = "OPEX";

// A printed row of a network report. Operating-cost rows have no investment (CostoTotal is
// printed empty) and "0" as component and subcomponent.
struct TFilaCostoRed {
  std::string Grupo;
  std::string IdComponente, IdSubcomponente, IdLineaInsumo;
  std::string Codigo;
  std::string NombreComponente, NombreSubComponente, NombreLineaInsumo;
  std::string Descripcion;
  TIdentificacion Id;
  std::int64_t CantAbonados = 0;
  platform::Currency CostoTotal, PagoAnual, CostoPorLinea;
  // Shares of the network's totals, in percent (0 when the total is 0).
  double PorcCostoTotal = 0, PorcPagoAnual = 0, PorcCostoPorLinea = 0;
};

enum class TDetalleRed { Componente, Subcomponente, Elemento };

struct TInformeRed {
  // By component: the investment rows, one per component (the pie chart's slices).
  std::vector<TFilaCostoRed> Capex;
  // The printed rows: investment, then operating costs.
  std::vector<TFilaCostoRed> Filas;
  // The network's totals of investment, annual payment and cost per line.
  platform::Currency TC, TP, TL;
  // By component: the subscriber count of the parameter block (the last account's; 0 without
  // operating costs).
  std::int64_t Abonados = 0;
};

// The rows of a network report from the investment rows (ordered by project, operator,
// network, component, subcomponent and line) and the operating-cost rows (ordered by account).
// Raises ECalculo when a sum leaves the currency's range.
TInformeRed ArmarCostosRed(TDetalleRed detalle, const std::vector<TFilaInversion>& inversion,
                           const std::vector<TFilaOperacion>& operacion);

// ---- service reports ----

// A row of the minutes matrix: minutes from one exchange to another, with their classes.
struct TMinutosPar {
  std::int32_t IdOperador = 0;
  std::string IdCentralOrigen, IdCentralDestino;
  std::string ClaseOrigen, ClaseDestino;
  double CantTrafico = 0;
};

// A row of the exclusive ("EXC") interconnection costs: its trunk E1.
struct TCapacidadIX {
  std::string IdZona;
  std::int32_t IdOperador = 0, IdRed = 0;
  std::string IdSubcomponente;
  double ValorBase = 0, ValorBaseIX = 0;
};

// A zone's (or the network's) minutes and trunk E1.
struct TMinutosZona {
  double CantMinutos = 0, CantMinutosIX = 0, Capacidad = 0, CapacidadIX = 0;
};

// The subcomponent whose exclusive rows count the trunk E1.
inline constexpr const char* kSubcomponenteTroncales = "13";

// Where an exchange lies: nothing when the exchange is unknown; else its zone ("" for none).
using TZonaDeCentral =
    std::function<std::optional<std::string>(std::int32_t idOperador, const std::string& central)>;

// The minutes and E1 of each zone in `zonas`: a zone counts the minutes originated in it; its IX
// minutes those it sends to an interconnection exchange ("IX") and those it receives from one;
// minutes between two interconnection exchanges count nowhere, nor those of an exchange without
// a known zone. The E1 add the exclusive rows of subcomponent "13" of each zone.
std::vector<TMinutosZona> AcumularMinutosZonas(const std::vector<std::string>& zonas,
                                               const std::vector<TMinutosPar>& minutos,
                                               const TZonaDeCentral& zonaDe,
                                               const std::vector<TCapacidadIX>& capacidades);

// The same for a whole network: every minute of a known exchange counts, zone or not; the E1
// are those of the network's exclusive rows of subcomponent "13".
TMinutosZona AcumularMinutosRed(std::int32_t idOperador, std::int32_t idRed,
                                const std::vector<TMinutosPar>& minutos,
                                const TZonaDeCentral& zonaDe,
                                const std::vector<TCapacidadIX>& capacidades);

// Who a service cost belongs to and its component, with their names ("" when missing).
struct TNombresServicio {
  std::int32_t IdProyecto = 0;
  std::string NombreProy;
  std::int32_t IdOperador = 0;
  std::string NombreOp;
  std::int32_t IdRed = 0;
  std::string NombreRed;
  std::string IdComponente, Nombre;
};

// A row of infoCOSTOSZONAS summed per zone, component (and subcomponent) and kind of cost.
struct TCostoZona : TNombresServicio {
  std::string IdZona, IdSubcomponente;
  std::string TipoCosto;  // "EXC" exclusive, "COM" shared
  platform::Currency CostoIX, CostoLE;
};

// A zone of the zone report, with its minutes and E1.
struct TZonaReporte {
  std::string IdZona, NombreZona;
  TMinutosZona Minutos;
};

// What a printed row of either service report holds besides its costs: who it belongs to, the
// component, the minutes and E1 of its zone or network (empty when the report has none), its
// costs per unit and its shares.
struct TFilaServicio : TNombresServicio {
  std::optional<TMinutosZona> Minutos;
  std::optional<platform::Currency> CostoPorMinIX, CostoPorCapIX;
  std::optional<double> Porcentaje, PorcentajeLE, PorcentajeIX;
};

// A printed row of the zone report: one zone and component.
struct TFilaInformeZona : TFilaServicio {
  std::string IdZona, NombreZona;
  platform::Currency CostoTotal, CostoLE, CostoExclusivoIX, CostoCompartidoIX, CostoTotalIX;
};

// The totals of one zone (IdZona) or one network (IdOperador, IdRed).
struct TTotalCostos {
  std::string IdZona;
  std::int32_t IdOperador = 0, IdRed = 0;
  platform::Currency CostoTotal, CostoTotalIX;
};

struct TInformeZonas {
  std::vector<TFilaInformeZona> Filas;
  std::vector<TTotalCostos> Totales;  // by zone
};

// The rows of the zone report, ordered by project, zone and component. Each cost row adds its
// own LE and IX parts to the row's total once.
TInformeZonas ArmarCostosZonas(const std::vector<TZonaReporte>& zonas,
                               const std::vector<TCostoZona>& costos);

// A printed row of the network's service report: one component.
struct TFilaCostoServicio : TFilaServicio {
  std::int64_t CantAbonados = 0;
  platform::Currency CostoTotalRed, CostoTotalCompartido, CostoExclusivoLE, CostoAsignadoLE,
      CostoTotalLE, CostoAsignadoIX, CostoExclusivoIX, CostoTotalIX;
};

struct TInformeServicio {
  std::vector<TFilaCostoServicio> Filas;
  std::vector<TTotalCostos> Totales;  // by operator and network
};

// The rows of the network's service report, ordered by project and component. A cost row with
// both parts non-zero is assigned (and shared); one with a single part non-zero is exclusive to
// that part. `minutos` is the network's (nothing when the network has no zone); the IX share
// is over the cost rows of the network (idOperador, idRed).
TInformeServicio ArmarCostosServicio(std::int32_t idOperador, std::int32_t idRed,
                                     const std::optional<TMinutosZona>& minutos,
                                     std::int64_t abonados, const std::vector<TCostoZona>& costos);

}  // namespace client
