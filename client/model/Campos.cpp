// Field reading and writing for the data modules of the cost model.
#include "client/model/Campos.h"

#include "client/model/Aritmetica.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace client {

long double Numero(const platform::Field& campo) {
  const platform::Value v = campo.GetValue();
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

long double Numero(const platform::DataSet& ds, const char* campo) {
  return Numero(ds.FieldByName(campo));
}

std::int64_t Entero(const platform::DataSet& ds, const char* campo) {
  // Half to even means 2.5 gives 2 and 3.5 gives 4. NULL has already become 0 in Numero.
  return RoundEntero(Numero(ds, campo));
}

platform::Currency Moneda(const platform::DataSet& ds, const char* campo) {
  return AMoneda(Numero(ds, campo));
}

std::string Texto(const platform::DataSet& ds, const char* campo) {
  return ds.FieldByName(campo).AsString();
}

std::optional<std::int32_t> EnteroOpcional(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  // NULL is tested before the value is read, so a stored 0 stays distinct from no value.
  if (f.IsNull()) return std::nullopt;
  return f.AsInteger();
}

std::optional<double> RealOpcional(const platform::DataSet& ds, const char* campo) {
  const platform::Field& f = ds.FieldByName(campo);
  if (f.IsNull()) return std::nullopt;
  return f.AsFloat();
}

void Asignar(platform::DataSet& ds,
             std::initializer_list<std::pair<const char*, platform::Value>> valores) {
  // Pairs are applied in list order, so a field named twice ends with its last value.
  for (const auto& [campo, valor] : valores) ds.FieldByName(campo).SetValue(valor);
}

}  // namespace client
