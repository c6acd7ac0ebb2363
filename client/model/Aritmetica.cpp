// Guarded division and the currency and integer roundings of the cost model.
#include "client/model/Aritmetica.h"

#include <cmath>

namespace client {

long double Dividir(long double numerador, long double denominador, const std::string& que) {
  if (denominador == 0) throw ECalculo("División por cero: " + que + ".");
  const long double r = numerador / denominador;
  // A tiny divisor that is not zero can still overflow the quotient, and a NaN operand also ends
  // here.
  if (!std::isfinite(r)) throw ECalculo("División por cero: " + que + ".");
  return r;
}

long double Finito(long double valor, const std::string& que) {
  if (!std::isfinite(valor)) throw ECalculo("Valor no finito: " + que + ".");
  return valor;
}

platform::Currency AMoneda(long double valor) {
  if (!std::isfinite(valor)) throw ECalculo("Importe no finito.");
  // Units are ten-thousandths, so 1.5 becomes 15000.
  const long double escalado = valor * 10000.0L;
  // 2^62 ten-thousandths leave room for sums of amounts.
  if (std::fabs(escalado) > 4.6e18L) throw ECalculo("Importe fuera de rango.");
  // Under the default rounding mode 2.5 units give 2 and 3.5 give 4. The range test comes first
  // because converting an out-of-range value to an integer is undefined.
  return platform::Currency{static_cast<std::int64_t>(std::nearbyintl(escalado))};
}

platform::Currency Sumar(platform::Currency a, platform::Currency b) {
  platform::Currency suma;
  // The builtin reports the overflow, where a plain signed addition would be undefined.
  if (__builtin_add_overflow(a.Units, b.Units, &suma.Units))
    throw ECalculo("Importe fuera de rango.");
  return suma;
}

std::int64_t RoundEntero(long double valor) {
  // The limit sits just under 2^63 (about 9.223e18), so the rounded value still fits the cast.
  if (!std::isfinite(valor) || std::fabs(valor) > 9.2e18L)
    throw ECalculo("Valor fuera de rango para un entero.");
  return static_cast<std::int64_t>(std::nearbyintl(valor));
}

}  // namespace client
