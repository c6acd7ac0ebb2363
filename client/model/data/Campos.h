// The fields of a dataset's current row as plain values: the one set of readers and setters the
// data modules use, and the column maps that read or write a whole plain row by name.
//
// Reading takes NULL as 0 or "" (the optional readers as nothing); a currency value read as a
// number comes from its ten-thousandths, never through a double. Setting needs the row in edit or
// insert, except Agregar and AgregarFila, which append and post the row themselves. A column
// missing from the dataset raises "Field '%s' not found" on reading and on setting.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// A column of a plain row type: its name in the dataset and the member that holds its value.
template <class Fila>
struct TColumna {
  using Miembro =
      std::variant<std::string Fila::*, std::int16_t Fila::*, std::int32_t Fila::*,
                   std::int64_t Fila::*, double Fila::*, long double Fila::*,
                   platform::Currency Fila::*, std::optional<std::string> Fila::*,
                   std::optional<std::int32_t> Fila::*, std::optional<std::int64_t> Fila::*,
                   std::optional<double> Fila::*, std::optional<long double> Fila::*,
                   std::optional<platform::Currency> Fila::*>;
  const char* Nombre;
  Miembro Campo;
};

// A field read into a member by the member's type: text as Texto, std::int16_t as Entero cut to
// 16 bits, std::int32_t as Int, std::int64_t as Entero, double as Real, long double as Numero,
// currency as Moneda, and an optional as nothing for NULL (std::optional<std::int32_t> as
// EnteroOpcional, std::optional<double> as RealOpcional, the others as their plain reader or the
// field's currency).
void LeerCampo(const platform::DataSet& ds, const char* campo, std::string& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::int16_t& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::int32_t& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::int64_t& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, double& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, long double& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, platform::Currency& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::string>& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::int32_t>& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::int64_t>& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<double>& v);
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<long double>& v);
void LeerCampo(const platform::DataSet& ds, const char* campo,
               std::optional<platform::Currency>& v);

// A member's value as a field takes it: an empty optional as NULL.
template <class T>
platform::Value ValorCampo(const T& v) {
  return platform::Value(v);
}
template <class T>
platform::Value ValorCampo(const std::optional<T>& v) {
  return Opcional(v);
}

// Reads the columns of the current row into their members of `fila`; the other members keep
// their values.
template <class Fila>
void LeerColumnas(const platform::DataSet& ds, Fila& fila,
                  std::span<const TColumna<std::type_identity_t<Fila>>> columnas) {
  for (const TColumna<Fila>& c : columnas)
    std::visit([&](auto miembro) { LeerCampo(ds, c.Nombre, fila.*miembro); }, c.Campo);
}
// The current row as a plain row: its columns read, the other members as a new row has them.
template <class Fila>
Fila LeerFila(const platform::DataSet& ds, std::span<const TColumna<Fila>> columnas) {
  Fila fila;
  LeerColumnas(ds, fila, columnas);
  return fila;
}
// Sets the columns of the current row (in edit or insert) from their members of `fila`.
template <class Fila>
void AsignarColumnas(platform::DataSet& ds, const Fila& fila,
                     std::span<const TColumna<std::type_identity_t<Fila>>> columnas) {
  for (const TColumna<Fila>& c : columnas)
    std::visit([&](auto miembro) { ds.FieldByName(c.Nombre).SetValue(ValorCampo(fila.*miembro)); },
               c.Campo);
}
// Appends a row with the fields in `otros` (as Asignar sets them) and the columns of `fila`,
// and posts it.
template <class Fila>
void AgregarFila(platform::DataSet& ds, const Fila& fila,
                 std::span<const TColumna<std::type_identity_t<Fila>>> columnas,
                 std::initializer_list<std::pair<const char*, platform::Value>> otros = {}) {
  ds.Append();
  Asignar(ds, otros);
  AsignarColumnas(ds, fila, columnas);
  ds.Post();
}

}  // namespace client
