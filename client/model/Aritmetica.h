// The arithmetic every calculation step of the cost model shares: the named error that ends a
// step, guarded division, and the three rounding rules kept apart.
//
// - Currency (`AMoneda`): four decimals, halves to even, as an amount is formed.
// - `common::Redondear`: n decimals, halves away from zero (two-decimal amounts, 5-decimal ratios).
// - `RoundEntero`: to a whole number, halves to even (the integer Round of the steps).
// Intermediate values are long double; nothing infinite or NaN ever leaves a step: a division by
// zero or an overflow raises ECalculo with a text that names what was being computed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/dataset/Value.h"

namespace client {

// A calculation step that cannot go on: bad input met by a step (a zero divisor, a value out of
// range, a missing catalogue row that the step cannot do without). The text is the user's.
class ECalculo : public std::runtime_error {
 public:
  explicit ECalculo(const std::string& mensaje) : std::runtime_error(mensaje) {}
};

// numerador / denominador; a zero denominator (or a result that is not finite) raises
// ECalculo("División por cero: " + que + ".").
long double Dividir(long double numerador, long double denominador, const std::string& que);
// The value itself when finite; else raises ECalculo("Valor no finito: " + que + ".").
long double Finito(long double valor, const std::string& que);

// The amount of `valor` in currency: four decimals, halves to even, computed in long double.
// Raises ECalculo when the value is not finite or out of the currency's range.
platform::Currency AMoneda(long double valor);
inline long double DeMoneda(platform::Currency c) {
  return static_cast<long double>(c.Units) / 10000.0L;
}
// The sum of two amounts, exact. Raises ECalculo when it leaves the currency's range.
platform::Currency Sumar(platform::Currency a, platform::Currency b);
// Whole number nearest to `valor`, halves to even. Raises ECalculo when not finite or beyond
// 64 bits.
std::int64_t RoundEntero(long double valor);

}  // namespace client
