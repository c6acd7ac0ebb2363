// What the costing steps of the outside plant (process 1) share, as plain values: the
// Espec row of a network type, the catalogue the steps look Espec rows, prices and sizes
// up in, an exchange's InfoPE row, and the arithmetic and ledger rows every step makes.
//
// Rules every core keeps:
// - The network type of a row is its TipoRedPE, or 1 when that is 0 or empty; a row whose type
//   has no Espec row ends the step with kMsgSinEspecPE followed by the type.
// - Three roundings, kept apart: an amount is currency, four decimals with halves to even, as it
//   is formed (AMoneda; a quantity times a price, or a sum of such products, is Importe, exact
//   and rounded once); "rounded to 2" is common::Redondear to two decimals, halves away from
//   zero (ADos); a count that a step rounds is RoundEntero, halves to even. Intermediate values
//   are long double.
// - A column a step adds to starts from its value, 0 when empty; a column no step touches keeps
//   its value, and an empty one stays empty.
// - Item codes are priced by their text as stored, unless a step says it trims them.
// - Nothing infinite or NaN leaves a core: a divisor of 0 (a duct count, a capacity, a pair count,
//   a distance) ends the step with ECalculo naming the exchange.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "platform/dataset/Value.h"

namespace client {

// Origin tags of the outside-plant ledger rows.
inline constexpr const char* kOrigenPDI = "PDI";
inline constexpr const char* kOrigenPDII = "PDII";
inline constexpr const char* kOrigenPDIII = "PDIII";
inline constexpr const char* kOrigenPDIV = "PDIV";
inline constexpr const char* kOrigenSEI = "SEI";
inline constexpr const char* kOrigenSEII = "SEII";
inline constexpr const char* kOrigenSEIII = "SEIII";
inline constexpr const char* kOrigenSEAER = "SEAER";
inline constexpr const char* kOrigenCAJST = "CAJST";
inline constexpr const char* kOrigenACO = "ACO";
inline constexpr const char* kOrigenEXT = "EXT";
inline constexpr const char* kOrigenINA = "INA";

// Outside-plant subcomponents of the ledger.
inline constexpr const char* kSubPrimaria = "01";
inline constexpr const char* kSubDirecta = "02";
inline constexpr const char* kSubSecundaria = "03";
inline constexpr const char* kSubInalambrica = "04";

// A splice of the Espec row: splices per cable and their item.
struct TEmpalmeEspec {
  std::int64_t Cantidad = 0;
  std::string idItem;
};

// The EspecPE row of a network type: the columns the costing steps read (empty as 0 or "").
struct TEspecPE {
  std::int32_t TipoRedPE = 0;
  std::int64_t CapacidadOptimaPrim = 0;
  std::int64_t CapacidadCableTipicoPrim = 0;
  std::int64_t CapacidadCablePromPrim = 0;
  std::int64_t CapacidadCablePromSec = 0;
  std::string idZanjaCalz_RP_RD, idZanjaAnden_RP_RD, idDucto_RP_RD, idAnden_RP_RD, idCalz_RP_RD;
  double escala_Ducto_RP_RD = 0;
  double Cantidad_ZanjaCalz_RP_RD = 0;
  double cantidad_ZanjaAnden_RP_RD = 0;
  double cantidad_Ducto_RP_RD = 0;
  double cantidad_Anden_RP_RD = 0;
  double cantidad_Calz_RP_RD = 0;
  std::string idCamara_RP_RD;
  std::int64_t Cantidad_Camara_RP_RD = 0;
  std::int64_t NumDuctosSecA = 0, NumDuctosSecB = 0, NumDuctosMinSec = 0;
  double DistPromEntrCam_RP_RD = 0;
  double DistPromEntrCam_RS = 0;
  std::array<TEmpalmeEspec, 4> EmpalmesPrim;  // CantEmp_RP_I .. IV, idEmp_RP_I .. IV
  std::array<TEmpalmeEspec, 7> EmpalmesDir;   // CantEmp_RD_I .. VII, idEmp_RD_I .. VII
  std::array<TEmpalmeEspec, 4> EmpalmesSec;   // CantEmp_RS_I .. IV, idEmp_RS_I .. IV
  std::int64_t CantParesArm = 0;
};

// Where the costing steps look things up. Each lookup takes the row of the smallest scale at or
// above the value; 0 (or an empty text) when no scale reaches it.
class TCatalogoPE {
 public:
  virtual ~TCatalogoPE() = default;
  // The Espec row of the network type; nullptr when the type has none.
  virtual const TEspecPE* Especificacion(std::int32_t tipoRedPE) = 0;
  // TDefDataX::ObtenerPrecio: 0 for an empty item or one without a price.
  virtual platform::Currency Precio(const std::string& item, long double escala) = 0;
  virtual double TamanoBastidor(long double escala) = 0;
  virtual std::int64_t CantidadDuctos(std::int64_t numDuctos) = 0;
  virtual double AnchoRepavimento(std::int64_t numDuctos) = 0;
  virtual std::string ItemCamara(std::int64_t escala) = 0;
  virtual double Tipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                              long double escala) = 0;
};

// An exchange's InfoPE row as the costing steps read and write it: every numeric column is
// empty (nullopt) or holds its value.
struct TFilaPE {
  std::int32_t IdProyecto = 0;
  std::string IdCentral;
  std::string idItemInalambrica;

  using Entero = std::optional<std::int64_t>;
  using Real = std::optional<double>;
  using Moneda = std::optional<platform::Currency>;

  Entero TipoRedPE, CantLineas, CantAbonadosAlambrica, CantAbonadosInalambrica, CantAbonadosCajas,
      CapacidadPrim, CapacidadDir, CapacidadSec;
  Real ParesMetroPrim, ParesMetroSec, ParesMetroCanDirTipico, ParesMetroCanSecTipico,
      PorcCanDirTipico, PorcCanSec;

  // Primary and direct network.
  Moneda CostoConexiones, CostoBastidor, CostoPuentes, CostoCableInt, CostoEmpalmesTerminales;
  Real TamanoBastidor;
  Entero CantCableInt, CantEmpalmesTerminales;
  Real DistPromEntrCam_RP_RD, LongCan_RP_RD;
  Entero NumMedioDuctosPrim, CantCamaras_RP_RD;
  Moneda CostoUnitZanja_RP_RD, CostoUnitDuctos_RP_RD, CostoUnitRepav_RP_RD, CostoUnitCan_RP_RD,
      CostoUnitCanUnDuctoMetro_RP_RD, CostoCanUnParMetro_RP_RD, CostoCan_RP_RD, CostoCamaras_RP_RD;
  Entero CantCableCan_RP_RD;
  Moneda CostoCableCan_RP_RD, CostoEmpalmes_RP, CostoEmpalmesCan_RD;

  // Secondary network.
  Real DistPromEntrCamSec, LongCanSec, PorcCanSecTipico, CantCableCanSec;
  Entero NumMedioDuctosSec, CantCamarasSec, NumBloques;
  Moneda CostoUnitZanjaSec, CostoUnitDuctosSec, CostoUnitRepavSec, CostoUnitCanSec,
      CostoUnitCanUnDuctoMetroSec, CostoCanUnParMetroSec, CostoCanSec, CostoCamarasSec,
      CostoEmpalmesCanSec, CostoCableCanSec, CostoArmarios, CostoBloques;

  // Aerial network, boxes and strips, service drops, external installations, wireless access.
  Moneda CostoRedAereaDirecta, CostoRedAereaSecundaria;
  Entero CantTotalParesCajasDir, CantTotalParesCajasSec, CantParesCajasMuralesDir,
      CantParesCajasMuralesSec, CantAbonadosMuroDir, CantAbonadosPosteDir, CantAbonadosMuroSec,
      CantAbonadosPosteSec;
  Moneda CostoStrips, CostoCajasEnPoste, CostoCajasEnMuro, CostoAcometidasMuralesDir,
      CostoAcometidasPostesDir, CostoAcometidasMuralesSec, CostoAcometidasPostesSec,
      CostoInstalacionesExtDir, CostoInstalacionesExtSec, CostoInalambrica;
};

// ---- the arithmetic of the steps ----

inline long double Valor(const TFilaPE::Entero& v) {
  return static_cast<long double>(v.value_or(0));
}
inline long double Valor(const TFilaPE::Real& v) {
  return static_cast<long double>(v.value_or(0));
}
long double Valor(platform::Currency c);
inline long double Valor(const TFilaPE::Moneda& v) {
  return v ? Valor(*v) : 0.0L;
}

// The type the row is costed with (1 for 0 or empty) and its Espec row; a type without one
// raises ECalculo(kMsgSinEspecPE + the type).
std::int32_t TipoRed(const TFilaPE& fila);
std::int32_t TipoRed(const std::optional<std::int64_t>& tipoRedPE);
const TEspecPE& EspecificacionDe(TCatalogoPE& catalogo, std::int32_t tipo);

// The value rounded to two decimals, halves away from zero, as an amount.
platform::Currency ADos(long double valor);

// Adds to a column (empty counts as 0).
void Sumar(TFilaPE::Moneda& columna, platform::Currency importe);
void Sumar(TFilaPE::Entero& columna, std::int64_t cantidad);
void Sumar(TFilaPE::Real& columna, long double cantidad);

// The text without the characters of code 32 or less at either end.
std::string Recortado(const std::string& texto);

// The row of the exchange (nullptr when it has none).
TFilaPE* FilaDe(std::vector<TFilaPE>& filas, const std::string& idCentral);

// A ledger row of component "01" for the exchange.
TFilaELEM ElementoPE(const char* subcomponente, const char* origen, const std::string& idCentral,
                     const std::string& item, long double cantidad, platform::Currency costoUnit,
                     platform::Currency costoTotal, std::optional<double> capacidad = std::nullopt);

}  // namespace client
