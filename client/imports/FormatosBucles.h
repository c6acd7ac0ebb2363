// The three loop imports of the outside plant, which write the project's table Bucles through
// TPEData::Bucles, each with its own network type: PE-LE1 the primary network ("P", exchange to
// cabinet), PE-LE2 the direct network ("D", exchange to box or strip) and PE-LE3 the secondary
// network ("S", district cabinet to box or strip).
//
// Each row is one loop. Besides the sheet's values it gets its network type, its origin element
// (the exchange "X", or the district's cabinet "A" in PE-LE3), the exchange's outside-plant
// network type and, when the sheet gives no distance, one derived from the loop value:
//
//   Distancia = ValorBucle / (2 x Resistividad) + 0.49, rounded to the nearest whole number
//
// ValorBucle is the loop's resistance in ohms (both wires of the pair) and Resistividad the
// resistance of one wire of the gauge in ohms per metre (Resistividades, found by Calibre), so
// the quotient is the length of the pair in metres; adding 0.49 before rounding (half to even)
// takes any fraction above 0.01 to the next metre. A gauge without a resistivity, or a loop value
// of 0, leaves the distance at 0. ParesMetro = Capacidad x Distancia.
//
// The direct and secondary imports count the boxes of 20 pairs or fewer per exchange and
// capacity; where the share of protected boxes ("CP") passes the maximum of the exchange's
// network type, a warning names the exchange and the first protected boxes of the sheet become
// ordinary ones ("C") until the share is within it.
#pragma once

#include "client/imports/FormatoImportacion.h"

namespace client {

class TPEData;

inline constexpr const char* kMsgCapacidad2000 =
    "Capacidad del elemento no puede ser menor o igual a cero, o mayor a 2000.";
inline constexpr const char* kMsgCapacidadSecundaria =
    "Capacidad secundaria del elemento no puede ser menor o igual a cero, o mayor a 2000.";
inline constexpr const char* kMsgCalibre = "Calibre no es válido (debe ser 0.4, 0.5 o 0.6)";
inline constexpr const char* kMsgTipoAoR = "Tipo de Elemento no válido (debe ser A o R).";
inline constexpr const char* kMsgTipoCajas = "Tipo de Elemento no válido (debe ser C, CP, S o R).";
inline constexpr const char* kMsgCapacidadCaja = "Capacidad no válida, de Caja o Strip.";
inline constexpr const char* kMsgValorYDistancia =
    "ValorBucle y Distancia, ambos son menores o iguales a cero.";

// `pe` must outlive the format (it is the program's outside-plant module).
TFormatoImportacion FormatoPELE1(TPEData& pe);
TFormatoImportacion FormatoPELE2(TPEData& pe);
TFormatoImportacion FormatoPELE3(TPEData& pe);

// The derived distance of a loop (see above): 0 unless both values are non-zero.
double DistanciaDerivada(double valorBucle, double resistividad);
// Whether a gauge is 0.4, 0.5 or 0.6: ten times it, computed in double and rounded half to
// even, is 4, 5 or 6 (so 0.35 and 0.45 pass, 0.3 fails).
bool CalibreValido(double calibre);

}  // namespace client
