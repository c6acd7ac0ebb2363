// The arithmetic shared by the outside-plant costing steps.
#include "client/model/core/outside_plant/CosteoPE.h"

#include <cmath>
#include <limits>

#include "client/model/core/outside_plant/PreparacionInfoPE.h"
#include "client/model/core/outside_plant/PreparacionRedes.h"
#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

long double Valor(platform::Currency c) {
  return DeMoneda(c);
}

std::int32_t TipoRed(const std::optional<std::int64_t>& tipoRedPE) {
  if (!tipoRedPE) return TipoRedPEDeFila(std::nullopt, true);
  // The range is tested before the cast, since narrowing 4294967297 to 32 bits would give 1, a
  // valid type, instead of an error.
  if (*tipoRedPE < std::numeric_limits<std::int32_t>::min() ||
      *tipoRedPE > std::numeric_limits<std::int32_t>::max())
    throw ECalculo(kMsgSinEspecPE + std::to_string(*tipoRedPE));
  return TipoRedPEDeFila(static_cast<std::int32_t>(*tipoRedPE), true);
}

std::int32_t TipoRed(const TFilaPE& fila) {
  return TipoRed(fila.TipoRedPE);
}

// Returns the catalogue's own row, not a copy, so the reference is good only as long as the
// catalogue keeps that row.
const TEspecPE& EspecificacionDe(TCatalogoPE& catalogo, std::int32_t tipo) {
  const TEspecPE* espec = catalogo.Especificacion(tipo);
  if (espec == nullptr) throw ECalculo(kMsgSinEspecPE + std::to_string(tipo));
  return *espec;
}

platform::Currency ADos(long double valor) {
  // Finito gets the long double before it is narrowed to the double that Redondear works on.
  return AMoneda(common::Redondear(static_cast<double>(Finito(valor, "importe")), 2));
}

void Sumar(TFilaPE::Moneda& columna, platform::Currency importe) {
  // Adding a zero amount still turns an empty column into 0, so calling this is not the same as
  // leaving the column alone.
  columna = Sumar(columna.value_or(platform::Currency{}), importe);
}

void Sumar(TFilaPE::Entero& columna, std::int64_t cantidad) {
  std::int64_t suma = 0;
  // On overflow it throws before the assignment, so the column keeps its old value.
  if (__builtin_add_overflow(columna.value_or(0), cantidad, &suma))
    throw ECalculo("Valor fuera de rango para un entero.");
  columna = suma;
}

void Sumar(TFilaPE::Real& columna, long double cantidad) {
  columna = static_cast<double>(Finito(Valor(columna) + cantidad, "suma"));
}

std::string Recortado(const std::string& texto) {
  std::string t = texto;
  common::RecortarDerecha(t);
  return common::RecortarIzquierda(t);
}

// A linear search by exact text that returns the first match. The pointer goes into the vector, so
// adding or removing rows can invalidate it.
TFilaPE* FilaDe(std::vector<TFilaPE>& filas, const std::string& idCentral) {
  for (TFilaPE& f : filas) {
    if (f.IdCentral == idCentral) return &f;
  }
  return nullptr;
}

TFilaELEM ElementoPE(const char* subcomponente, const char* origen, const std::string& idCentral,
                     const std::string& item, long double cantidad, platform::Currency costoUnit,
                     platform::Currency costoTotal, std::optional<double> capacidad) {
  TFilaELEM f;
  f.idComponente = kCompPlantaExterna;
  f.idSubcomponente = subcomponente;
  f.idOrigen = origen;
  f.idReferencia = idCentral;
  f.idItem = item;
  // Left empty when the caller gives no capacity, which keeps "no capacity" apart from a capacity
  // of 0.
  f.Capacidad = capacidad;
  f.Cantidad = static_cast<double>(Finito(cantidad, "cantidad"));
  f.CostoUnit = costoUnit;
  f.CostoTotal = costoTotal;
  return f;
}

}  // namespace client
