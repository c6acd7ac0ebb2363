// The arithmetic every calculation step of the cost model shares: the named error that ends a
// step, guarded division, and the three rounding rules kept apart.
//
// - Currency (`AMoneda`): four decimals, halves to even, as an amount is formed. A quantity
//   times a price (`Importe`) is formed exactly and rounded once, so an amount that falls on a
//   half of the fourth decimal goes to the even neighbour, never wherever a binary rounding of
//   the price put it.
// - `common::Redondear`: n decimals, halves away from zero (two-decimal amounts, 5-decimal ratios).
// - `RoundEntero`: to a whole number, halves to even (the integer Round of the steps).
// Intermediate values are long double; nothing infinite or NaN ever leaves a step: a division by
// zero or an overflow raises ECalculo with a text that names what was being computed.
#pragma once

#include <cstdint>
#include <initializer_list>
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
// A quantity times an amount of currency, and a second factor of the quantity when it has one
// (the hundredth of a percentage): one term of `Importe`.
struct TTermino {
  long double Cantidad = 0;
  platform::Currency Precio;
  long double Factor = 1;
};
// cantidad x precio in currency, rounded once to four decimals, halves to even, computed
// exactly: the quantity counts as the decimal it reads as (the shortest decimal that converts
// back to it; to a double when it is one, so that a value read from a FLOAT column keeps the
// decimal it was stored as), multiplied by the price's ten-thousandths in whole digits. So
// 0.75 x 2000.0006 is 1500.0004: 1500.00045 is a half, and 4 the even neighbour. Raises
// ECalculo when the quantity is not finite or the amount leaves the currency's range.
platform::Currency Importe(long double cantidad, platform::Currency precio);
// The product of several factors (each the decimal it reads as) times a price, exact, rounded
// once as above: a quantity whose factors are decimals of their own (a percentage, a distance)
// is not rounded to binary on the way.
platform::Currency Importe(std::initializer_list<long double> factores, platform::Currency precio);
// The sum of the terms' products, exact, rounded once as above.
platform::Currency Importe(std::initializer_list<TTermino> terminos);
// The sum of two amounts, exact. Raises ECalculo when it leaves the currency's range.
platform::Currency Sumar(platform::Currency a, platform::Currency b);
// Whole number nearest to `valor`, halves to even. Raises ECalculo when not finite or beyond
// 64 bits.
std::int64_t RoundEntero(long double valor);
// The smallest whole number at or above the value; the whole part of the value. Both raise
// ECalculo when the value is not finite or beyond 64 bits.
std::int64_t Techo(long double valor);
std::int64_t Truncar(long double valor);

}  // namespace client
