// Guarded division and the currency and integer roundings of the cost model.
#include "client/model/core/shared/Aritmetica.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace client {

namespace {

// 2^62 ten-thousandths leave room for sums of amounts.
constexpr long double kMaximoEscalado = 4.6e18L;

// A whole number in decimal digits, least significant first, without zeros on top (0 is no
// digit at all); a number of the exact arithmetic is such digits times a power of ten.
using TDigitos = std::vector<int>;

void Normalizar(TDigitos& d) {
  while (!d.empty() && d.back() == 0) d.pop_back();
}

TDigitos DigitosDe(std::uint64_t n) {
  TDigitos d;
  for (; n != 0; n /= 10) d.push_back(static_cast<int>(n % 10));
  return d;
}

TDigitos Producto(const TDigitos& a, const TDigitos& b) {
  if (a.empty() || b.empty()) return {};
  TDigitos p(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    int acarreo = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const int v = p[i + j] + a[i] * b[j] + acarreo;
      p[i + j] = v % 10;
      acarreo = v / 10;
    }
    for (std::size_t k = i + b.size(); acarreo != 0; ++k) {
      const int v = p[k] + acarreo;
      p[k] = v % 10;
      acarreo = v / 10;
    }
  }
  Normalizar(p);
  return p;
}

// a + b x 10^desplazamiento.
void SumarEn(TDigitos& a, const TDigitos& b, std::size_t desplazamiento) {
  if (a.size() < b.size() + desplazamiento + 1) a.resize(b.size() + desplazamiento + 1, 0);
  int acarreo = 0;
  std::size_t k = desplazamiento;
  for (std::size_t i = 0; i < b.size() || acarreo != 0; ++i, ++k) {
    if (k == a.size()) a.push_back(0);
    const int v = a[k] + (i < b.size() ? b[i] : 0) + acarreo;
    a[k] = v % 10;
    acarreo = v / 10;
  }
  Normalizar(a);
}

int Comparar(const TDigitos& a, const TDigitos& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a - b, for a at least b.
TDigitos Restar(TDigitos a, const TDigitos& b) {
  int prestamo = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int v = a[i] - (i < b.size() ? b[i] : 0) - prestamo;
    prestamo = v < 0 ? 1 : 0;
    a[i] = v + 10 * prestamo;
  }
  Normalizar(a);
  return a;
}

// The decimal a quantity reads as: its digits and the power of ten they count in.
struct TDecimal {
  bool Negativo = false;
  TDigitos Digitos;
  int Exponente = 0;
};

TDecimal DecimalDe(long double valor) {
  if (!std::isfinite(valor)) throw ECalculo("Importe no finito.");
  char texto[64];
  const auto d = static_cast<double>(valor);
  const std::to_chars_result r =
      static_cast<long double>(d) == valor
          ? std::to_chars(texto, texto + sizeof texto, d, std::chars_format::scientific)
          : std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::scientific);
  // "-d.ddde+xx": the digits, then the exponent of the first one.
  TDecimal dec;
  const char* c = texto;
  if (*c == '-') {
    dec.Negativo = true;
    ++c;
  }
  TDigitos mayorPrimero;
  for (; c != r.ptr && *c != 'e'; ++c)
    if (*c != '.') mayorPrimero.push_back(*c - '0');
  int exponente = 0;
  std::from_chars(c + 1 + (c[1] == '+' ? 1 : 0), r.ptr, exponente);
  dec.Digitos.assign(mayorPrimero.rbegin(), mayorPrimero.rend());
  dec.Exponente = exponente - static_cast<int>(mayorPrimero.size()) + 1;
  Normalizar(dec.Digitos);
  return dec;
}

// The factors' decimals times a price's ten-thousandths: digits times 10^Exponente.
struct TProducto {
  TProducto(const long double* desde, const long double* hasta, platform::Currency precio) {
    Negativo = precio.Units < 0;
    Digitos = DigitosDe(precio.Units < 0 ? 0 - static_cast<std::uint64_t>(precio.Units)
                                         : static_cast<std::uint64_t>(precio.Units));
    for (const long double* f = desde; f != hasta; ++f) {
      const TDecimal d = DecimalDe(*f);
      Negativo = Negativo != d.Negativo;
      Digitos = Producto(Digitos, d.Digitos);
      Exponente += d.Exponente;
    }
  }
  bool Negativo = false;
  TDigitos Digitos;
  int Exponente = 0;
};

// The sum of the products, rounded once to whole ten-thousandths, halves to even. The positive
// and the negative products are summed apart at the smallest exponent, then the smaller sum is
// taken from the larger.
platform::Currency ImporteDe(const std::vector<TProducto>& productos) {
  int minimo = 0;
  for (const TProducto& p : productos)
    if (!p.Digitos.empty()) minimo = std::min(minimo, p.Exponente);
  TDigitos positivos, negativos;
  for (const TProducto& p : productos)
    if (!p.Digitos.empty())
      SumarEn(p.Negativo ? negativos : positivos, p.Digitos,
              static_cast<std::size_t>(p.Exponente - minimo));
  const bool negativo = Comparar(positivos, negativos) < 0;
  const TDigitos total = negativo ? Restar(negativos, positivos) : Restar(positivos, negativos);

  // The whole ten-thousandths, then the digits below them for the rounding.
  const auto fraccion = static_cast<std::size_t>(-minimo);
  long double tope = 0;
  std::uint64_t entero = 0;
  for (std::size_t i = total.size(); i-- > fraccion;) {
    tope = tope * 10 + total[i];
    if (tope > kMaximoEscalado) throw ECalculo("Importe fuera de rango.");
    entero = entero * 10 + static_cast<std::uint64_t>(total[i]);
  }
  if (fraccion > 0 && fraccion <= total.size()) {
    const int primero = total[fraccion - 1];
    bool resto = false;
    for (std::size_t i = 0; i + 1 < fraccion; ++i) resto = resto || total[i] != 0;
    if (primero > 5 || (primero == 5 && (resto || entero % 2 == 1))) ++entero;
    if (static_cast<long double>(entero) > kMaximoEscalado)
      throw ECalculo("Importe fuera de rango.");
  }
  const auto unidades = static_cast<std::int64_t>(entero);
  return platform::Currency{negativo ? -unidades : unidades};
}

}  // namespace

long double Dividir(long double numerador, long double denominador, const std::string& que) {
  if (denominador == 0) throw ECalculo("División por cero: " + que + ".");
  const long double r = numerador / denominador;
  if (!std::isfinite(r)) throw ECalculo("División por cero: " + que + ".");
  return r;
}

long double Finito(long double valor, const std::string& que) {
  if (!std::isfinite(valor)) throw ECalculo("Valor no finito: " + que + ".");
  return valor;
}

platform::Currency AMoneda(long double valor) {
  if (!std::isfinite(valor)) throw ECalculo("Importe no finito.");
  const long double escalado = valor * 10000.0L;
  if (std::fabs(escalado) > kMaximoEscalado) throw ECalculo("Importe fuera de rango.");
  return platform::Currency{static_cast<std::int64_t>(std::nearbyintl(escalado))};
}

platform::Currency Importe(long double cantidad, platform::Currency precio) {
  return ImporteDe({TProducto(&cantidad, &cantidad + 1, precio)});
}

platform::Currency Importe(std::initializer_list<long double> factores, platform::Currency precio) {
  return ImporteDe({TProducto(factores.begin(), factores.end(), precio)});
}

platform::Currency Importe(std::initializer_list<TTermino> terminos) {
  std::vector<TProducto> productos;
  for (const TTermino& t : terminos) {
    const long double factores[] = {t.Cantidad, t.Factor};
    productos.emplace_back(factores, factores + 2, t.Precio);
  }
  return ImporteDe(productos);
}

platform::Currency Sumar(platform::Currency a, platform::Currency b) {
  platform::Currency suma;
  if (__builtin_add_overflow(a.Units, b.Units, &suma.Units))
    throw ECalculo("Importe fuera de rango.");
  return suma;
}

std::int64_t RoundEntero(long double valor) {
  if (!std::isfinite(valor) || std::fabs(valor) > 9.2e18L)
    throw ECalculo("Valor fuera de rango para un entero.");
  return static_cast<std::int64_t>(std::nearbyintl(valor));
}

std::int64_t Techo(long double valor) {
  return RoundEntero(std::ceil(Finito(valor, "valor")));
}

std::int64_t Truncar(long double valor) {
  return RoundEntero(std::trunc(Finito(valor, "valor")));
}

}  // namespace client
