// Reading and setting the fields of the current row, one by one and by column map.
#include "client/model/data/Campos.h"

#include "client/model/core/shared/Aritmetica.h"
#include "platform/dataset/Field.h"

namespace client {

// Reads and sets fields of whatever row the dataset is on, so the caller positions it first;
// nothing is kept between calls. The number readers share one conversion: Real and Moneda go
// through Numero, and Int cuts what Entero returns. The LeerCampo overloads, picked by the
// member's type, mostly forward to these readers, so a column map and a direct call treat NULL
// alike. Agregar builds on Asignar.
std::string Texto(const platform::DataSet& ds, const char* campo) {
  return ds.FieldByName(campo).AsString();
}

long double Numero(const platform::DataSet& ds, const char* campo) {
  return Numero(ds.FieldByName(campo).GetValue());
}

// Integers go straight to long double, because a double holds whole numbers exactly only up to
// 2^53. Kinds without a case of their own pass through a double.
long double Numero(const platform::Value& v) {
  switch (v.GetKind()) {
    case platform::Value::Kind::Null:
      return 0;
    case platform::Value::Kind::Currency:
      return DeMoneda(v.CurrencyValue());
    case platform::Value::Kind::Integer:
      return static_cast<long double>(v.Integer());
    default:
      return static_cast<long double>(v.ToDouble());
  }
}

double Real(const platform::DataSet& ds, const char* campo) {
  return static_cast<double>(Numero(ds, campo));
}

std::int64_t Entero(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  return f.IsNull() ? 0 : f.AsLargeInt();
}

// The cast checks no range and keeps the low 32 bits: 4294967297 comes back as 1.
std::int32_t Int(const platform::DataSet& ds, const char* campo) {
  return static_cast<std::int32_t>(Entero(ds, campo));
}

platform::Currency Moneda(const platform::DataSet& ds, const char* campo) {
  return AMoneda(Numero(ds, campo));
}

// Reads with AsInteger instead of cutting Entero's 64-bit value, so it does not share Int's path.
std::optional<std::int32_t> EnteroOpcional(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  if (f.IsNull()) return std::nullopt;
  return f.AsInteger();
}

std::optional<double> RealOpcional(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  if (f.IsNull()) return std::nullopt;
  return f.AsFloat();
}

// The pairs are set in the order given. A missing column raises midway, with the earlier fields
// already set.
void Asignar(platform::DataSet& ds,
             std::initializer_list<std::pair<const char*, platform::Value>> valores) {
  for (const auto& [campo, valor] : valores) ds.FieldByName(campo).SetValue(valor);
}

// Post comes last, so an error while setting a field leaves the new row unposted and the caller
// has to deal with it.
void Agregar(platform::DataSet& ds,
             std::initializer_list<std::pair<const char*, platform::Value>> valores) {
  ds.Append();
  Asignar(ds, valores);
  ds.Post();
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::string& v) {
  v = Texto(ds, campo);
}

// Keeps the low 16 bits without a range check: 65537 becomes 1.
void LeerCampo(const platform::DataSet& ds, const char* campo, std::int16_t& v) {
  v = static_cast<std::int16_t>(Entero(ds, campo));
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::int32_t& v) {
  v = Int(ds, campo);
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::int64_t& v) {
  v = Entero(ds, campo);
}

void LeerCampo(const platform::DataSet& ds, const char* campo, double& v) {
  v = Real(ds, campo);
}

void LeerCampo(const platform::DataSet& ds, const char* campo, long double& v) {
  v = Numero(ds, campo);
}

void LeerCampo(const platform::DataSet& ds, const char* campo, platform::Currency& v) {
  v = Moneda(ds, campo);
}

// Keeps NULL apart from an empty text, which the plain string overload merges.
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::string>& v) {
  const platform::Field& f = ds.FieldByName(campo);
  v = f.IsNull() ? std::nullopt : std::optional<std::string>(f.AsString());
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::int32_t>& v) {
  v = EnteroOpcional(ds, campo);
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<std::int64_t>& v) {
  const platform::Field& f = ds.FieldByName(campo);
  v = f.IsNull() ? std::nullopt : std::optional<std::int64_t>(f.AsLargeInt());
}

void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<double>& v) {
  v = RealOpcional(ds, campo);
}

// Goes through the Value overload of Numero, so a currency field keeps its exact ten-thousandths.
void LeerCampo(const platform::DataSet& ds, const char* campo, std::optional<long double>& v) {
  const platform::Field& f = ds.FieldByName(campo);
  v = f.IsNull() ? std::nullopt : std::optional<long double>(Numero(f.GetValue()));
}

// Takes the field's own currency, without the detour through long double that Moneda makes.
void LeerCampo(const platform::DataSet& ds, const char* campo,
               std::optional<platform::Currency>& v) {
  const platform::Field& f = ds.FieldByName(campo);
  v = f.IsNull() ? std::nullopt : std::optional<platform::Currency>(f.AsCurrency());
}

}  // namespace client
