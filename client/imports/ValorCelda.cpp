/*
 * Converts the text of a workbook cell into a value for a database field, or into a Spanish
 * message saying why it cannot be stored. ConvertirCelda reads numbers with LeerNumero, applies
 * the requested conversion and lets EnCampo test the result against the field's type; FallaDeCampo
 * applies the same limits to a value that already exists. A NULL from EnCampo means "does not
 * fit", and the callers turn it into the message. No function here keeps state between calls.
 */
#include "client/imports/ValorCelda.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/Util8.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldType.h"

namespace client {

namespace {

using platform::FieldType;
using platform::Value;

// Characters of a text shown whole in a message.
constexpr std::size_t kTextoMostrado = 30;

struct TRango {
  long double Minimo, Maximo;
};

TRango RangoEntero(FieldType tipo) {
  switch (tipo) {
    case FieldType::Smallint:
      return {-32768.0L, 32767.0L};
    case FieldType::Word:
      return {0.0L, 65535.0L};
    case FieldType::Largeint:
      return {static_cast<long double>(std::numeric_limits<std::int64_t>::min()),
              static_cast<long double>(std::numeric_limits<std::int64_t>::max())};
    // Integer types without a case of their own are held to the 32-bit range.
    default:
      return {static_cast<long double>(std::numeric_limits<std::int32_t>::min()),
              static_cast<long double>(std::numeric_limits<std::int32_t>::max())};
  }
}

bool EsNumerico(FieldType tipo) {
  return platform::IsIntegerType(tipo) || tipo == FieldType::Float || tipo == FieldType::Currency;
}

std::string NoCabe(const std::string& mostrado) {
  return "el valor " + mostrado + " no cabe en el campo.";
}

std::string TextoLargo(std::size_t caracteres, int tamano) {
  return "el texto tiene " + std::to_string(caracteres) + " caracteres y el campo admite " +
         std::to_string(tamano) + ".";
}

// The value of a number for a field of the type (NULL when it does not fit).
Value EnCampo(long double x, FieldType tipo) {
  if (platform::IsIntegerType(tipo)) {
    // The fraction is dropped before the range test: 32767.9 fits a Smallint as 32767, while 32768
    // does not. The negated comparison also refuses a NaN.
    const long double entero = std::trunc(x);
    const TRango rango = RangoEntero(tipo);
    if (!(entero >= rango.Minimo && entero <= rango.Maximo)) return Value();
    return Value(static_cast<std::int64_t>(entero));
  }
  const double real = static_cast<double>(x);
  // Refuses infinities, including a long double too large for a double.
  if (!std::isfinite(real)) return Value();
  if (tipo == FieldType::Float) return Value(real);
  try {
    return Value(platform::Currency::FromDouble(real));
  } catch (const platform::EDatabaseError&) {
    return Value();  // beyond the currency's range: the caller says so in Spanish
  }
}

}  // namespace

// Rebuilds the number with '.' as its decimal mark and without a leading '+', the form
// std::from_chars accepts. With "," as separator, "+1,50" becomes "1.50", while "1.234,5" is
// refused at the point, as are blanks, exponents and a second separator. At least one digit is
// required, so an empty text or a lone sign gives no number.
std::optional<long double> LeerNumero(std::string_view texto, std::string_view separador) {
  std::string numero;
  std::size_t i = 0;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) {
    if (texto[i] == '-') numero += '-';
    ++i;
  }
  bool digitos = false, decimales = false;
  while (i < texto.size()) {
    const char c = texto[i];
    if (c >= '0' && c <= '9') {
      numero += c;
      digitos = true;
      ++i;
    } else if (!decimales && !separador.empty() && texto.substr(i, separador.size()) == separador) {
      numero += '.';
      decimales = true;
      i += separador.size();
    } else {
      return std::nullopt;
    }
  }
  if (!digitos) return std::nullopt;
  long double valor = 0;
  const char* fin = numero.data() + numero.size();
  const auto [resto, error] = std::from_chars(numero.data(), fin, valor, std::chars_format::fixed);
  // A number too large for long double becomes an infinity, which EnCampo refuses; the person is
  // told that it does not fit, not that it is no number.
  if (error == std::errc::result_out_of_range) return numero[0] == '-' ? -HUGE_VALL : HUGE_VALL;
  if (error != std::errc() || resto != fin) return std::nullopt;
  return valor;
}

TValorCelda ConvertirCelda(const std::string& texto, const TCampoOrig& campo,
                           TConversion conversion, bool negativo, std::string_view separador) {
  // The comparison is exact: "SI" gives 1, but "si", an empty text or anything else gives 0
  // without an error.
  if (conversion == TConversion::Bandera)
    return {Value(texto == "SI" || texto == "1" || texto == "VERDADERO" ? 1 : 0), {}};
  if (conversion == TConversion::Inicial) return {Value(platform::Utf8Left(texto, 1)), {}};
  if (conversion == TConversion::SegunCampo && !EsNumerico(campo.Tipo)) {
    // Length is counted in characters, not bytes, so accented letters count once. A size of 0 or
    // less sets no limit.
    const std::size_t caracteres = platform::Utf8Length(texto);
    if (campo.Tamano > 0 && caracteres > static_cast<std::size_t>(campo.Tamano))
      return {Value(), TextoLargo(caracteres, campo.Tamano)};
    return {Value(texto), {}};
  }
  // An empty cell counts as zero for a numeric conversion, not as NULL.
  long double x = 0;
  if (!texto.empty()) {
    const std::optional<long double> numero = LeerNumero(texto, separador);
    if (!numero)
      return {Value(), "el valor " + TextoParaMensaje(texto, separador) + " no es un número."};
    x = *numero;
  }
  switch (conversion) {
    case TConversion::Porcentaje:
      // A cell holding the fraction 0.25 is stored as 25.
      x *= 100.0L;
      break;
    case TConversion::Redondeo2:
      x = common::Redondear(static_cast<double>(x), 2);
      break;
    case TConversion::EnteroReal:
      // Drops the fraction even when the field could hold it: 7.9 becomes 7.
      x = std::trunc(x);
      break;
    case TConversion::SegunCampo:
    case TConversion::Bandera:
    case TConversion::Inicial:
      break;
  }
  Value valor = EnCampo(x, campo.Tipo);
  if (valor.IsNull()) return {Value(), NoCabe(TextoParaMensaje(texto, separador))};
  // Tests x and not the stored value: -0.4 in an integer field would be stored as 0, yet it is
  // still refused when negatives are not allowed.
  if (!negativo && x < 0)
    return {Value(), "el valor " + TextoParaMensaje(texto, separador) + " no puede ser negativo."};
  return {std::move(valor), {}};
}

std::string FallaDeCampo(const Value& valor, const TCampoOrig& campo) {
  if (valor.IsNull()) return {};
  if (EsNumerico(campo.Tipo)) {
    // A currency value for a currency field is accepted directly, without a detour through double.
    if (valor.GetKind() == Value::Kind::Currency && campo.Tipo == FieldType::Currency) return {};
    const long double x = valor.GetKind() == Value::Kind::Integer
                              ? static_cast<long double>(valor.Integer())
                              : static_cast<long double>(valor.ToDouble());
    return EnCampo(x, campo.Tipo).IsNull() ? NoCabe(TextoParaMensaje(valor.ToString(), "."))
                                           : std::string();
  }
  if (!platform::IsStringType(campo.Tipo) || campo.Tamano <= 0) return {};
  const std::size_t caracteres = platform::Utf8Length(valor.ToString());
  return caracteres > static_cast<std::size_t>(campo.Tamano) ? TextoLargo(caracteres, campo.Tamano)
                                                             : std::string();
}

std::string LugarCelda(const std::string& hoja, int fila, const std::string& columna) {
  return "Hoja " + hoja + ", fila " + std::to_string(fila) + ", columna " + columna + ": ";
}

std::string LetrasColumna(int columna) {
  std::string letras;
  // Columns count from 1 and there is no zero digit, hence the "- 1". For 28, 27 % 26 gives 'B',
  // then 27 / 26 = 1 gives 'A': "AB". 26 gives "Z", and 0 or less gives an empty text.
  for (; columna > 0; columna = (columna - 1) / 26)
    letras.insert(letras.begin(), static_cast<char>('A' + (columna - 1) % 26));
  return letras;
}

std::string TextoParaMensaje(const std::string& texto, std::string_view separador) {
  if (platform::Utf8Length(texto) <= kTextoMostrado) return texto;
  // A long number is shortened to six significant digits, not cut, because cutting its digits
  // could change its size: a third written with 40 decimals shows as 0.333333, with the caller's
  // separator.
  if (const std::optional<long double> numero = LeerNumero(texto, separador)) {
    char breve[48];
    std::snprintf(breve, sizeof breve, "%.6Lg", *numero);
    std::string mostrado = breve;
    if (const std::size_t punto = mostrado.find('.'); punto != std::string::npos)
      mostrado.replace(punto, 1, separador);
    return mostrado;
  }
  return platform::Utf8Left(texto, kTextoMostrado) + "...";
}

}  // namespace client
