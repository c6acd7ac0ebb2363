// The boxes and strips and the split of the box subscribers.
#include "client/model/core/outside_plant/CosteoCajasStrips.h"

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

using platform::Currency;

// The columns of one network's pass.
struct TColumnasRed {
  // Compared with caja.tipoRed by exact content, so an element whose network is neither "D" nor
  // "S" is taken by neither pass.
  const char* TipoRed;
  const char* Subcomponente;
  // Member pointers let one Pasada fill either network's columns.
  TFilaPE::Entero TFilaPE::*TotalPares;
  TFilaPE::Entero TFilaPE::*ParesMurales;
};

constexpr TColumnasRed kDirecta{"D", kSubDirecta, &TFilaPE::CantTotalParesCajasDir,
                                &TFilaPE::CantParesCajasMuralesDir};
constexpr TColumnasRed kSecundaria{"S", kSubSecundaria, &TFilaPE::CantTotalParesCajasSec,
                                   &TFilaPE::CantParesCajasMuralesSec};

// Pairs of a group of boxes: 3 boxes of 10 pairs give 30. A product beyond 64 bits raises ECalculo
// instead of wrapping.
std::int64_t Pares(std::int64_t capacidad, std::int64_t cantidad) {
  std::int64_t pares = 0;
  if (__builtin_mul_overflow(capacidad, cantidad, &pares))
    throw ECalculo("Valor fuera de rango para un entero: pares de cajas.");
  return pares;
}

std::string ItemMural(const std::string& base) {
  // An empty base must stay empty, or cargar would see "-MURAL" and charge an element that has no
  // item.
  if (base.empty()) return {};
  const std::string item = base + "-MURAL";
  return item == "CAJA-PROT-MURAL" ? "CAJA-MURAL" : item;
}

void Pasada(std::vector<TFilaPE>& filas, const std::vector<TCajaPE>& cajas, const TColumnasRed& red,
            TCatalogoPE& cat, std::vector<TFilaELEM>& elementos) {
  for (const TCajaPE& caja : cajas) {
    if (caja.tipoRed != red.TipoRed) continue;
    long double postes = caja.PorcRedAereaPostes;
    // Applies only when both percentages are 0: with walls at 100 and poles at 0, postes stays 0
    // and every box goes to a wall.
    if (caja.PorcRedAereaPostes == 0 && caja.PorcRedAereaMural == 0) postes = 100;
    if (caja.CantidadTotal <= 0) continue;
    // May be null; the ledger row is still made, and only the additions to the exchange are
    // skipped.
    TFilaPE* f = FilaDe(filas, caja.IdCentral);
    const std::string base = Recortado(caja.idItem);
    // A ledger row of `cantidad` elements of the item, its total added to `costo`.
    const auto cargar = [&](const std::string& item, std::int64_t cantidad,
                            TFilaPE::Moneda TFilaPE::*costo) {
      if (common::EsBlancoOCero(item)) return;
      const Currency unit = cat.Precio(item, caja.capacidad);
      // The unrounded product is rounded once, to two decimals.
      const Currency total = ADos(Valor(unit) * cantidad);
      elementos.push_back(ElementoPE(red.Subcomponente, kOrigenCAJST, caja.IdCentral, item,
                                     cantidad, unit, total, static_cast<double>(caja.capacidad)));
      if (f != nullptr) Sumar(f->*costo, total);
    };

    if (caja.TipoElementoDest != "C" && caja.TipoElementoDest != "CP") {
      cargar(base, caja.CantidadTotal, &TFilaPE::CostoStrips);
      continue;
    }
    // 7 boxes at 50 % give 3.5, rounded to m = 4, which leaves t = 3 for walls.
    const std::int64_t m = RoundEntero(caja.CantidadTotal * postes / 100.0L);
    const std::int64_t t = caja.CantidadTotal - m > 0 ? caja.CantidadTotal - m : 0;
    if (m > 0) {
      // Pairs are counted before cargar tests the item, so boxes without an item still count in
      // the split of subscribers.
      if (f != nullptr) Sumar(f->*red.TotalPares, Pares(caja.capacidad, m));
      cargar(base.empty() ? base : base + "-EN-POSTE", m, &TFilaPE::CostoCajasEnPoste);
    }
    if (t >= 1) {
      if (f != nullptr) {
        Sumar(f->*red.ParesMurales, Pares(caja.capacidad, t));
        // The total takes wall pairs as well as pole pairs, because RepartirAbonados divides the
        // wall pairs by it.
        Sumar(f->*red.TotalPares, Pares(caja.capacidad, t));
      }
      cargar(ItemMural(base), t, &TFilaPE::CostoCajasEnMuro);
    }
  }
}

// Ceil(a x b / c), c not 0.
std::int64_t Parte(long double a, long double b, long double c) {
  return Techo(a * b / c);
}

// With A = 100, D = 30 and S = 60, c = Ceil(33.3) = 34 and b = 66. If 10 of the 30 direct pairs
// are on walls, Ceil(34 x 10 / 30) = 12 subscribers are on walls and 22 on poles. Taking the
// second part by subtraction keeps each sum exact.
void RepartirAbonados(TFilaPE& f) {
  const long double D = Valor(f.CantTotalParesCajasDir);
  const long double S = Valor(f.CantTotalParesCajasSec);
  const long double A = Valor(f.CantAbonadosCajas);
  const std::int64_t c = D + S != 0 ? Parte(A, D, D + S) : 0;
  const std::int64_t b = D + S != 0 ? static_cast<std::int64_t>(A) - c : 0;
  if (D != 0) f.CantAbonadosMuroDir = Parte(c, Valor(f.CantParesCajasMuralesDir), D);
  f.CantAbonadosPosteDir = c - f.CantAbonadosMuroDir.value_or(0);
  if (S != 0) f.CantAbonadosMuroSec = Parte(b, Valor(f.CantParesCajasMuralesSec), S);
  f.CantAbonadosPosteSec = b - f.CantAbonadosMuroSec.value_or(0);
}

}  // namespace

std::vector<TFilaELEM> CosteoCajasStrips(std::vector<TFilaPE>& filas,
                                         const std::vector<TCajaPE>& cajas, TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  // Both passes must end before the split, which reads their pair totals. They add to what the
  // rows already hold, so a second run on the same rows would count everything twice.
  Pasada(filas, cajas, kDirecta, catalogo, elementos);
  Pasada(filas, cajas, kSecundaria, catalogo, elementos);
  for (TFilaPE& f : filas) {
    // Called for its exception alone: a type without an Espec row ends the step here, after the
    // passes have changed the rows.
    EspecificacionDe(catalogo, TipoRed(f));
    RepartirAbonados(f);
  }
  return elementos;
}

}  // namespace client
