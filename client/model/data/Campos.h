// The fields of a dataset's current row as plain values: the one set of readers and setters the
// data modules use.
//
// Reading takes NULL as 0 or "" (the optional readers as nothing); a currency value read as a
// number comes from its ten-thousandths, never through a double. Setting needs the row in edit or
// insert, except Agregar, which appends and posts the row itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/dataset/DataSet.h"

namespace client {

// Empty text for NULL; the value's text otherwise.
std::string Texto(const platform::DataSet& ds, const char* campo);
// 0 for NULL. A currency value is read from its ten-thousandths, never through a double.
long double Numero(const platform::DataSet& ds, const char* campo);
long double Numero(const platform::Value& v);
// Numero as a double.
double Real(const platform::DataSet& ds, const char* campo);
std::int64_t Entero(const platform::DataSet& ds, const char* campo);
// Entero cut to 32 bits.
std::int32_t Int(const platform::DataSet& ds, const char* campo);
// The amount in currency (0 for NULL; a float is rounded half to even at four decimals).
platform::Currency Moneda(const platform::DataSet& ds, const char* campo);
// Nothing for NULL.
std::optional<std::int32_t> EnteroOpcional(const platform::DataSet& ds, const char* campo);
std::optional<double> RealOpcional(const platform::DataSet& ds, const char* campo);

// A value that may be NULL.
template <class T>
platform::Value Opcional(const std::optional<T>& v) {
  return v ? platform::Value(*v) : platform::Value();
}
// Sets fields of the current row (in edit or insert) from name and value pairs.
void Asignar(platform::DataSet& ds,
             std::initializer_list<std::pair<const char*, platform::Value>> valores);
// Appends a row, sets its fields as Asignar does and posts it.
void Agregar(platform::DataSet& ds,
             std::initializer_list<std::pair<const char*, platform::Value>> valores);

}  // namespace client
