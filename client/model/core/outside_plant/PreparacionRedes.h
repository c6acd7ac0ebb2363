// The arithmetic of the outside-plant network preparation (process 0): the network type a work
// row is looked up with and the typical canalized pair-metres of the direct and secondary
// networks. Pure: plain values in, plain values out.
//
// The direct network truncates its pair-metres to a whole number before it applies the typical
// percentage; the secondary network applies it to the pair-metres as they are. Both are computed
// in long double and never give an infinite or NaN value (ECalculo instead).
#pragma once

#include <cstdint>
#include <optional>

namespace client {

// The network type a work row is looked up with: its own; 1 when it is empty, and with
// `ceroEsUno` also when it is 0.
std::int32_t TipoRedPEDeFila(std::optional<std::int32_t> tipoRedPE, bool ceroEsUno);

// PorcCanTipico / 100 x the pair-metres truncated to a whole number (1234.9 at 50 gives 617).
double ParesMetroCanTipicoDir(double porcCanTipico, double paresMetro);
// PorcCanTipico / 100 x the pair-metres (1234.9 at 50 gives 617.45).
double ParesMetroCanTipicoSec(double porcCanTipico, double paresMetro);

}  // namespace client
