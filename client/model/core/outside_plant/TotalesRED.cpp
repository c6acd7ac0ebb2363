// The outside-plant totals of a locality.
#include "client/model/core/outside_plant/TotalesRED.h"

#include <limits>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

// The value comes back unchanged and still 64 bits wide, so a caller may use this purely as a
// check. Both limits are allowed: 2147483647 passes and 2147483648 raises ECalculo naming the
// column and the locality.
std::int64_t Entero32(std::int64_t valor, const char* columna, const std::string& localidad) {
  if (valor < std::numeric_limits<std::int32_t>::min() ||
      valor > std::numeric_limits<std::int32_t>::max()) {
    throw ECalculo(std::string("Valor fuera de rango para un entero: ") + columna +
                   " de la localidad " + localidad + ".");
  }
  return valor;
}

}  // namespace

TTotalesRED TotalizarRED(const std::optional<TSumasInfoPE>& sumas,
                         const std::vector<TCentral>& centrales, const std::string& idLocalidad) {
  TTotalesRED t;
  if (sumas) t.Sumas = *sumas;
  TSumasInfoPE& s = t.Sumas;
  // Each entry refers to a field inside t and carries the column name for the error text. The
  // three ParesMetro sums are doubles and stay out of the check.
  const struct {
    std::int64_t& Valor;
    const char* Columna;
  } enteros[] = {{s.CantAbonadosStrips, "CantAbonadosStrips"},
                 {s.CantAbonadosCajas, "CantAbonadosCajas"},
                 {s.CantAbonadosPosteDir, "CantAbonadosPosteDir"},
                 {s.CantAbonadosMuroDir, "CantAbonadosMuroDir"},
                 {s.CantAbonadosPosteSec, "CantAbonadosPosteSec"},
                 {s.CantAbonadosMuroSec, "CantAbonadosMuroSec"},
                 {s.CantBloques, "CantBloques"},
                 {s.CapacidadPrim, "CapacidadPrim"},
                 {s.CapacidadDir, "CapacidadDir"},
                 {s.CapacidadSec, "CapacidadSec"}};
  // Only the check matters here: the sums keep their 64-bit type in the result, so the returned
  // value is dropped.
  for (const auto& e : enteros) Entero32(e.Valor, e.Columna, idLocalidad);

  TLineasAbonados l;
  // This filter looks at the locality alone, so the caller must already have limited the list to
  // one operator and network.
  for (const TCentral& c : centrales) {
    if (c.idLocalidad == idLocalidad) l += c;
  }
  // The range check runs before the narrowing cast, so the cast cannot alter a total; it sees the
  // accumulated total, not each exchange's own count.
  const auto a32 = [&](std::int64_t v, const char* columna) {
    return static_cast<std::int32_t>(Entero32(v, columna, idLocalidad));
  };
  t.CantLineas = a32(l.CantLineasEnEquipo, "CantLineas");
  t.CantLineasAlambrica = a32(l.CantLineasAlambrica, "CantLineasAlambrica");
  t.CantLineasInalambrica = a32(l.CantLineasInalambrica, "CantLineasInalambrica");
  t.CantAbonadosEnServicio = a32(l.CantAbonadosEnServicio, "CantAbonadosEnServicio");
  t.CantAbonadosAlambrica = a32(l.CantAbonadosAlambrica, "CantAbonadosAlambrica");
  t.CantAbonadosInalambrica = a32(l.CantAbonadosInalambrica, "CantAbonadosInalambrica");
  return t;
}

}  // namespace client
