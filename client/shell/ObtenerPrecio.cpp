/*
 * Finds an item's price by scanning price rows and falls back from currency 1 to a converted
 * currency 2. The free function puts its questions through the abstract interface, so the scan
 * here is just one possible source of answers. Amounts stay in integer ten-thousandths throughout,
 * and a NULL becomes 0 before any arithmetic.
 */
#include "client/shell/ObtenerPrecio.h"

#include <optional>

#include "platform/dataset/DataSet.h"

namespace client {

namespace {

platform::Currency ComoMoneda(const platform::Value& v) {
  return v.IsNull() ? platform::Currency{} : v.ToCurrency();
}

// a x b in currency arithmetic: the exact product of the ten-thousandths, brought back to four
// decimals by rounding half to even.
platform::Currency Multiplicar(platform::Currency a, platform::Currency b) {
  // The 128-bit product cannot overflow. 3 x 5000 units gives 15000: quotient 1, remainder 5000, a
  // tie on an odd quotient, so 2; 1 x 5000 is a tie on 0 and stays 0.
  const __int128 producto = static_cast<__int128>(a.Units) * b.Units;
  __int128 cociente = producto / 10000;
  const __int128 resto = producto % 10000;
  const __int128 doble = 2 * (resto < 0 ? -resto : resto);
  // The sign comes from the product because the quotient may already have been cut to 0: -6000
  // must round to -1.
  if (doble > 10000 || (doble == 10000 && cociente % 2 != 0)) cociente += producto < 0 ? -1 : 1;
  return platform::Currency{static_cast<std::int64_t>(cociente)};
}

}  // namespace

platform::Value TPreciosDataSet::BuscarPrecio(const std::string& idItem, std::int32_t idMoneda,
                                              long double escala) {
  std::optional<long double> mejorEscala;
  platform::Value precio;
  for (precios_.First(); !precios_.Eof(); precios_.Next()) {
    if (precios_.FieldByName("IdItem").AsString() != idItem ||
        precios_.FieldValue("IdMoneda").IsNull() ||
        precios_.FieldValue("IdMoneda").ToInt64() != idMoneda)
      continue;
    const platform::Value e = precios_.FieldValue("Escala");
    if (e.IsNull()) continue;
    const long double valor = e.ToDouble();
    // Asked for 100 over scales 50, 500, 200, this skips 50, takes 500, then replaces it with 200.
    // On equal scales the first row met wins.
    if (valor < escala || (mejorEscala && valor >= *mejorEscala)) continue;
    mejorEscala = valor;
    precio = precios_.FieldValue("Precio");
  }
  return precio;
}

platform::Currency ObtenerPrecio(const std::string& item, long double escala,
                                 TBuscarPrecio& buscarPrecioSrv,
                                 const platform::DataSet& qryParametros) {
  if (item.empty()) return {};
  const platform::Value tasa = qryParametros.FieldValue("TasaCambio");
  const platform::Currency enMoneda1 = ComoMoneda(buscarPrecioSrv.BuscarPrecio(item, 1, escala));
  if (enMoneda1.Units != 0) return enMoneda1;
  const platform::Currency enMoneda2 = ComoMoneda(buscarPrecioSrv.BuscarPrecio(item, 2, escala));
  // A rate is needed only past this point; a NULL one makes the result 0.
  if (enMoneda2.Units == 0) return {};
  return Multiplicar(enMoneda2, ComoMoneda(tasa));
}

}  // namespace client
