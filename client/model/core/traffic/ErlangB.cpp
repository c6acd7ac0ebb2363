// Erlang-B recursion, the circuit search and the equivalent-random method.
#include "client/model/core/traffic/ErlangB.h"

#include <cmath>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

// Sizes trunk groups with the Erlang-B recursion, which starts at blocking 1 and adds one circuit
// per turn (2 erlangs give 0.667, then 0.4); CircuitosParaPerdida runs it until the target is met,
// and CircuitosWilkinson applies that search to an equivalent group.
long double ErlangB(int n, long double a) {
  Finito(a, "tráfico ofrecido");
  long double r = 1;
  for (int i = 1; i <= n; ++i) r = a * r / (a * r + i);
  return r;
}

int CircuitosParaPerdida(long double a, long double b) {
  Finito(a, "tráfico ofrecido");
  Finito(b, "pérdida objetivo");
  if (!(a > 0)) return 0;
  if (b >= 1) return 0;
  if (a > 2000) throw ECalculo(kMsgLimiteErlang);
  if (!(b > 0)) throw ECalculo(kMsgPerdidaNoPositiva);
  int n = 0;
  long double c = 1;
  while (c > b) {
    ++n;
    c = a * c / (a * c + n);
  }
  return n;
}

int CircuitosWilkinson(const long double& b, long double m, long double v, long double z) {
  const long double pico = Dividir(v, m, "varianza sobre media (Wilkinson)");
  if (pico <= 1) return CircuitosParaPerdida(m, b);
  // Traffic burstier than Poisson is replaced by a larger Poisson load offered to an imaginary
  // group ahead of this one: m = 10 and v = 20 give pico 2, 26 erlangs and 17.36 circuits, of
  // which 17 are subtracted from the search result.
  const long double aEquivalente = v + 3 * pico * (pico - 1);
  const long double nEquivalente =
      Dividir(aEquivalente, 1 - Dividir(1, m + pico, "grupo equivalente (Wilkinson)"),
              "grupo equivalente (Wilkinson)") -
      (m + 1);
  const long double bEquivalente = Dividir(b * z, aEquivalente, "tráfico equivalente (Wilkinson)");
  const long double adelante = std::trunc(Finito(nEquivalente, "grupo equivalente (Wilkinson)"));
  const long double circuitos = CircuitosParaPerdida(aEquivalente, bEquivalente) - adelante;
  return circuitos > 0 ? static_cast<int>(circuitos) : 0;
}

}  // namespace client
