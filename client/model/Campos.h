// Reading a dataset's current row into the plain values of the pure cores: a NULL field reads as
// 0 or the empty text, or as nothing where the core keeps NULLs apart. Numbers keep their
// precision: a currency field is read from its ten-thousandths, never through a double.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/dataset/Value.h"

namespace platform {
class DataSet;
class Field;
}  // namespace platform

namespace client {

// The field's number (0 when NULL).
long double Numero(const platform::Field& campo);
long double Numero(const platform::DataSet& ds, const char* campo);
// The field's whole number (0 when NULL); a value with decimals is rounded half to even.
std::int64_t Entero(const platform::DataSet& ds, const char* campo);
// The field's amount in currency (0 when NULL; a float is rounded half to even).
platform::Currency Moneda(const platform::DataSet& ds, const char* campo);
// The field's text ("" when NULL).
std::string Texto(const platform::DataSet& ds, const char* campo);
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

}  // namespace client
