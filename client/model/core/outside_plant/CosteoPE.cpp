// The columns of an InfoPE row and the arithmetic shared by the outside-plant costing steps.
#include "client/model/core/outside_plant/CosteoPE.h"

#include <cmath>
#include <limits>

#include "client/model/core/outside_plant/PreparacionInfoPE.h"
#include "client/model/core/outside_plant/PreparacionRedes.h"
#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

using F = TFilaPE;

TColumnaPE E(const char* nombre, F::Entero F::*m) {
  return {nombre, m, nullptr, nullptr};
}
TColumnaPE R(const char* nombre, F::Real F::*m) {
  return {nombre, nullptr, m, nullptr};
}
TColumnaPE M(const char* nombre, F::Moneda F::*m) {
  return {nombre, nullptr, nullptr, m};
}

}  // namespace

const std::vector<TColumnaPE>& ColumnasPE() {
  static const std::vector<TColumnaPE> columnas = {
      E("TipoRedPE", &F::TipoRedPE),
      E("CantLineas", &F::CantLineas),
      E("CantAbonadosAlambrica", &F::CantAbonadosAlambrica),
      E("CantAbonadosInalambrica", &F::CantAbonadosInalambrica),
      E("CantAbonadosCajas", &F::CantAbonadosCajas),
      E("CapacidadPrim", &F::CapacidadPrim),
      E("CapacidadDir", &F::CapacidadDir),
      E("CapacidadSec", &F::CapacidadSec),
      R("ParesMetroPrim", &F::ParesMetroPrim),
      R("ParesMetroSec", &F::ParesMetroSec),
      R("ParesMetroCanDirTipico", &F::ParesMetroCanDirTipico),
      R("ParesMetroCanSecTipico", &F::ParesMetroCanSecTipico),
      R("PorcCanDirTipico", &F::PorcCanDirTipico),
      R("PorcCanSec", &F::PorcCanSec),
      M("CostoConexiones", &F::CostoConexiones),
      M("CostoBastidor", &F::CostoBastidor),
      M("CostoPuentes", &F::CostoPuentes),
      M("CostoCableInt", &F::CostoCableInt),
      M("CostoEmpalmesTerminales", &F::CostoEmpalmesTerminales),
      R("TamanoBastidor", &F::TamanoBastidor),
      E("CantCableInt", &F::CantCableInt),
      E("CantEmpalmesTerminales", &F::CantEmpalmesTerminales),
      R("DistPromEntrCam_RP_RD", &F::DistPromEntrCam_RP_RD),
      R("LongCan_RP_RD", &F::LongCan_RP_RD),
      E("NumMedioDuctosPrim", &F::NumMedioDuctosPrim),
      E("CantCamaras_RP_RD", &F::CantCamaras_RP_RD),
      M("CostoUnitZanja_RP_RD", &F::CostoUnitZanja_RP_RD),
      M("CostoUnitDuctos_RP_RD", &F::CostoUnitDuctos_RP_RD),
      M("CostoUnitRepav_RP_RD", &F::CostoUnitRepav_RP_RD),
      M("CostoUnitCan_RP_RD", &F::CostoUnitCan_RP_RD),
      M("CostoUnitCanUnDuctoMetro_RP_RD", &F::CostoUnitCanUnDuctoMetro_RP_RD),
      M("CostoCanUnParMetro_RP_RD", &F::CostoCanUnParMetro_RP_RD),
      M("CostoCan_RP_RD", &F::CostoCan_RP_RD),
      M("CostoCamaras_RP_RD", &F::CostoCamaras_RP_RD),
      E("CantCableCan_RP_RD", &F::CantCableCan_RP_RD),
      M("CostoCableCan_RP_RD", &F::CostoCableCan_RP_RD),
      M("CostoEmpalmes_RP", &F::CostoEmpalmes_RP),
      M("CostoEmpalmesCan_RD", &F::CostoEmpalmesCan_RD),
      R("DistPromEntrCamSec", &F::DistPromEntrCamSec),
      R("LongCanSec", &F::LongCanSec),
      R("PorcCanSecTipico", &F::PorcCanSecTipico),
      R("CantCableCanSec", &F::CantCableCanSec),
      E("NumMedioDuctosSec", &F::NumMedioDuctosSec),
      E("CantCamarasSec", &F::CantCamarasSec),
      E("NumBloques", &F::NumBloques),
      M("CostoUnitZanjaSec", &F::CostoUnitZanjaSec),
      M("CostoUnitDuctosSec", &F::CostoUnitDuctosSec),
      M("CostoUnitRepavSec", &F::CostoUnitRepavSec),
      M("CostoUnitCanSec", &F::CostoUnitCanSec),
      M("CostoUnitCanUnDuctoMetroSec", &F::CostoUnitCanUnDuctoMetroSec),
      M("CostoCanUnParMetroSec", &F::CostoCanUnParMetroSec),
      M("CostoCanSec", &F::CostoCanSec),
      M("CostoCamarasSec", &F::CostoCamarasSec),
      M("CostoEmpalmesCanSec", &F::CostoEmpalmesCanSec),
      M("CostoCableCanSec", &F::CostoCableCanSec),
      M("CostoArmarios", &F::CostoArmarios),
      M("CostoBloques", &F::CostoBloques),
      M("CostoRedAereaDirecta", &F::CostoRedAereaDirecta),
      M("CostoRedAereaSecundaria", &F::CostoRedAereaSecundaria),
      E("CantTotalParesCajasDir", &F::CantTotalParesCajasDir),
      E("CantTotalParesCajasSec", &F::CantTotalParesCajasSec),
      E("CantParesCajasMuralesDir", &F::CantParesCajasMuralesDir),
      E("CantParesCajasMuralesSec", &F::CantParesCajasMuralesSec),
      E("CantAbonadosMuroDir", &F::CantAbonadosMuroDir),
      E("CantAbonadosPosteDir", &F::CantAbonadosPosteDir),
      E("CantAbonadosMuroSec", &F::CantAbonadosMuroSec),
      E("CantAbonadosPosteSec", &F::CantAbonadosPosteSec),
      M("CostoStrips", &F::CostoStrips),
      M("CostoCajasEnPoste", &F::CostoCajasEnPoste),
      M("CostoCajasEnMuro", &F::CostoCajasEnMuro),
      M("CostoAcometidasMuralesDir", &F::CostoAcometidasMuralesDir),
      M("CostoAcometidasPostesDir", &F::CostoAcometidasPostesDir),
      M("CostoAcometidasMuralesSec", &F::CostoAcometidasMuralesSec),
      M("CostoAcometidasPostesSec", &F::CostoAcometidasPostesSec),
      M("CostoInstalacionesExtDir", &F::CostoInstalacionesExtDir),
      M("CostoInstalacionesExtSec", &F::CostoInstalacionesExtSec),
      M("CostoInalambrica", &F::CostoInalambrica),
  };
  return columnas;
}

long double Valor(platform::Currency c) {
  return DeMoneda(c);
}

std::int32_t TipoRed(const std::optional<std::int64_t>& tipoRedPE) {
  if (!tipoRedPE) return TipoRedPEDeFila(std::nullopt, true);
  if (*tipoRedPE < std::numeric_limits<std::int32_t>::min() ||
      *tipoRedPE > std::numeric_limits<std::int32_t>::max())
    throw ECalculo(kMsgSinEspecPE + std::to_string(*tipoRedPE));
  return TipoRedPEDeFila(static_cast<std::int32_t>(*tipoRedPE), true);
}

std::int32_t TipoRed(const TFilaPE& fila) {
  return TipoRed(fila.TipoRedPE);
}

const TEspecPE& EspecificacionDe(TCatalogoPE& catalogo, std::int32_t tipo) {
  const TEspecPE* espec = catalogo.Especificacion(tipo);
  if (espec == nullptr) throw ECalculo(kMsgSinEspecPE + std::to_string(tipo));
  return *espec;
}

platform::Currency ADos(long double valor) {
  return AMoneda(common::Redondear(static_cast<double>(Finito(valor, "importe")), 2));
}

void Sumar(TFilaPE::Moneda& columna, platform::Currency importe) {
  columna = Sumar(columna.value_or(platform::Currency{}), importe);
}

void Sumar(TFilaPE::Entero& columna, std::int64_t cantidad) {
  std::int64_t suma = 0;
  if (__builtin_add_overflow(columna.value_or(0), cantidad, &suma))
    throw ECalculo("Valor fuera de rango para un entero.");
  columna = suma;
}

void Sumar(TFilaPE::Real& columna, long double cantidad) {
  columna = static_cast<double>(Finito(Valor(columna) + cantidad, "suma"));
}

std::string Recortado(const std::string& texto) {
  std::string t = texto;
  common::RecortarDerecha(t);
  return common::RecortarIzquierda(t);
}

TFilaPE* FilaDe(std::vector<TFilaPE>& filas, const std::string& idCentral) {
  for (TFilaPE& f : filas) {
    if (f.IdCentral == idCentral) return &f;
  }
  return nullptr;
}

TFilaELEM ElementoPE(const char* subcomponente, const char* origen, const std::string& idCentral,
                     const std::string& item, long double cantidad, platform::Currency costoUnit,
                     platform::Currency costoTotal, std::optional<double> capacidad) {
  TFilaELEM f;
  f.idComponente = kCompPlantaExterna;
  f.idSubcomponente = subcomponente;
  f.idOrigen = origen;
  f.idReferencia = idCentral;
  f.idItem = item;
  f.Capacidad = capacidad;
  f.Cantidad = static_cast<double>(Finito(cantidad, "cantidad"));
  f.CostoUnit = costoUnit;
  f.CostoTotal = costoTotal;
  return f;
}

}  // namespace client
