// Exchange dimensioning as pure functions over plain rows: the subscriber, trunk, link,
// switching-matrix, processor, signalling, power, climate and floor-space stages of one exchange
// of InfoCX, and the roll-up of the remote units' switching E1 into their hosts.
//
// Rules:
// - The equipment model of an exchange is its idEquipo, else the model parameter idEquipoCX; a
//   stage that needs the model is skipped when there is none, and a stage whose Espec row
//   row is missing leaves its fields as they were (the rows come in with 0 and empty items, and
//   with NULL processor counts and factors). What a stage computes is stored, 0 included.
// - Class "TS" has no subscriber stage; class "RSU" has no matrix, processor or signalling stage
//   and no trunk item. Every other class is an ordinary exchange.
// - Every count that is "the next whole number up" is taken from one division of exact
//   operands, so that a quotient that is a whole number is never pushed past it; a zero divisor
//   gives the value the stage states for it (0), never an infinity.
// - After the roll-up, a host's links, switching matrix, processors and (class "TS") floor area
//   are sized again from its grown switching E1, so they are never too small for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/Value.h"

namespace client {

// Component and subcomponents of the switching Espec rows.
inline constexpr const char* kSubcompABO = "12";
inline constexpr const char* kSubcompTRONC = "13";
inline constexpr const char* kSubcompSELEC = "14";
inline constexpr const char* kSubcompPROC = "15";
inline constexpr const char* kSubcompSENAL = "16";

// The model parameters the dimensioning reads (empty numbers as 0).
struct TParametrosCX {
  std::string idEquipoCX;                     // default equipment model
  long double PorcReservaTecnicaCX = 0;       // R, percent
  long double FactorAplicacionTraficoCX = 0;  // percent of the traffic; 0 counts as 100
  long double FactorReservaProcesadorBHCA = 0;
  long double PotenciaPorAbonado = 0;  // watts per subscriber
  long double VoltajeCentrales = 0;
  long double CorrienteRecarga = 0;
  long double ReservaDeCorriente = 0;  // percent
};

// Espec rows of one equipment model (empty numbers as 0, empty texts as "").
struct TEspecABO {
  std::string idEquipo;
  long double MaxNumLineas = 0;  // lines per line submodule
  long double Erlangs = 0;       // traffic per line submodule
  std::string idItemLIN, idItemINT;
};
struct TEspecTRONC {
  std::string idEquipo;
  std::int64_t E1 = 0;  // E1 per trunk module
  std::string idItem;
};
struct TEspecPROC {
  std::string idEquipo;
  long double Capacidad = 0;  // call attempts per processor
  std::string idItem;         // the single central processor
  std::int64_t E1llamadas = 0, LineasLlamadas = 0, CantProcOyM = 0, E1troncales = 0;
  std::string idItemProcLlamadas, idItemProcOYM, idItemProcTroncal;
};
struct TEspecCNTRL {
  std::string idEquipo, idItemSoftware, idItemDispositivoES;
};
struct TEspecSENAL {
  std::string idEquipo, idItemTerminal, idItemControl;
};

// The Espec tables of component "02", searched by model without regard to case.
struct TEspecificacionesCX {
  std::vector<TEspecABO> ABO;
  std::vector<TEspecTRONC> TRONC;
  std::vector<TEspecPROC> PROC;
  std::vector<TEspecCNTRL> CNTRL;
  std::vector<TEspecSENAL> SENAL;
};

// A row of EspecCentrales (the columns the dimensioning uses).
struct TEspecCentral {
  long double ConsumoPotenciaAirePorAbonado = 0, ConsumoPotenciaAirePorE1 = 0;
  long double Area = 0, AreaAdscrita = 0, AreaAdscritaRSU = 0;
  long double FactorInversionesCXMDF = 0;
  std::string idAireAcondicionado, idGenerador, idDistribuidor, idDDF, idTerreno, idEdificio;
};

// The rectifier set of a subscriber scale.
struct TRectificador {
  long double Corriente = 0;
  std::string idItemRectificadores, idItemBaterias;
};

// The lookups by value the stages make, one exchange at a time.
class TBuscarCX {
 public:
  virtual ~TBuscarCX() = default;
  // The item of the smallest switching matrix of the model with at least `capacidad` E1 ("" when
  // none).
  virtual std::string ItemSelec(std::int64_t capacidad, const std::string& idEquipo) = 0;
  virtual std::optional<TEspecCentral> EspecCentral(const std::string& idEquipo) = 0;
  // The rectifier set of the smallest scale not below `cantAbonados` (none above every scale).
  virtual std::optional<TRectificador> Rectificador(std::int64_t cantAbonados) = 0;
  // The unit price of an item at scale 1.
  virtual platform::Currency Precio(const std::string& idItem) = 0;
  // The busy-hour traffic the exchange originates plus the traffic it terminates.
  virtual long double Trafico(const std::string& idCentral) = 0;
};

// One InfoCX row: what the dimensioning reads and writes and the costing prices.
struct TFilaCX {
  // ---- the exchange and its E1 totals ----
  std::string IdCentral;
  std::string ClaseCentral;
  std::string idEquipo;  // the equivalent model; "" when the supplier has none
  std::int64_t CantLineasEnEquipo = 0;
  std::int64_t CantAbonadosEnServicio = 0;  // S
  std::int64_t CantAbonadosAlambrica = 0;   // W
  std::int64_t E1Senalizacion = 0;
  std::int64_t E1totalesEtapaTroncal = 0;

  // ---- results ----
  std::int64_t CantSubmodulosLinea = 0, CantSubmodulosInterfaz = 0;
  std::int64_t E1TotalesConmutacion = 0;
  std::int64_t CantModulosTroncalesBasicos = 0, CapacidadE1ModuloTroncal = 0;
  platform::Currency CostoUnitModuloTroncal;
  std::int64_t E1enlacesConexion = 0;
  // The columns a new row leaves NULL: empty until their stage computes them (0 included).
  std::optional<std::int64_t> CantProcesadoresLlamadas, CantProcesadoresOYM,
      CantProcesadoresTroncal;
  std::optional<long double> FactorInversionesCXMDF, FactorReservaProcesadorBHCA;
  std::int64_t CantTerminalesSenalizacion = 0;
  long double ConsumoPotencia = 0, CorrienteAlimentacionEquipos = 0, CorrienteTotal = 0,
              CorrienteTotalConReserva = 0;
  std::int64_t CantRectificadores = 0, CantTotalRectificadores = 0;
  long double BTU = 0, BTUconReserva = 0, BTUtotales = 0, ToneladasRefrigeracion = 0;
  long double M2central = 0;
  std::int64_t CantGeneradores = 0;
  std::string idItemLIN, idItemINT, idItemTRONC, idItemSELEC, idItemPROC, idItemProcLlamadas,
      idItemProcOYM, idItemProcTroncal, idItemSoftware, idItemDispositivoES,
      idItemTerminalesSenalizacion, idItemControlSenalizacion, idItemFuerza, idItemBaterias,
      idItemDistribuidor, idItemDDF, idItemAire, idItemTerreno, idItemEdificio, idItemGenerador;
};

// A remote unit dimensioned in this calculation (a row of kbmRSU).
struct TUnidadRSU {
  std::string idCentral;
  std::int64_t E1TotalesConmutacion = 0;
  std::string idCentralSuperior;  // its host
};

// The equipment model of the exchange ("" when neither the row nor the parameters name one).
std::string EquipoDe(const TFilaCX& cx, const TParametrosCX& p);

// Every stage for one exchange, in order.
void DimensionarCentral(TFilaCX& cx, const TParametrosCX& p, const TEspecificacionesCX& e,
                        TBuscarCX& buscar);

// Adds each unit's switching E1 to its host's (units whose host has no row are left out), sets
// every row's E1enlacesConexion again, and sizes again the matrix, processors and (class "TS")
// floor area of every host that took a unit.
void AcumularE1RSU(std::vector<TFilaCX>& filas, const std::vector<TUnidadRSU>& unidades,
                   const TParametrosCX& p, const TEspecificacionesCX& e, TBuscarCX& buscar);

}  // namespace client
