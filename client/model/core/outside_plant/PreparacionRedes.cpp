// The arithmetic of the outside-plant network preparation.
#include "client/model/core/outside_plant/PreparacionRedes.h"

#include <cmath>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

// Holds small independent calculations: a default for the network type, and two percentage shares
// that differ in whether the pair-metres are cut to a whole number first.
std::int32_t TipoRedPEDeFila(std::optional<std::int32_t> tipoRedPE, bool ceroEsUno) {
  if (!tipoRedPE || (ceroEsUno && *tipoRedPE == 0)) return 1;
  return *tipoRedPE;
}

double ParesMetroCanTipicoDir(double porcCanTipico, double paresMetro) {
  // Truncating first keeps the fraction out of the share: 99.9 at 10 percent gives 9.9, not 9.99.
  const long double enteros = std::truncl(Finito(paresMetro, "pares-metro de la red directa"));
  return static_cast<double>(Finito(static_cast<long double>(porcCanTipico) / 100.0L * enteros,
                                    "pares-metro canalizados de la red directa"));
}

double ParesMetroCanTipicoSec(double porcCanTipico, double paresMetro) {
  return static_cast<double>(Finito(static_cast<long double>(porcCanTipico) / 100.0L * paresMetro,
                                    "pares-metro canalizados de la red secundaria"));
}

}  // namespace client
