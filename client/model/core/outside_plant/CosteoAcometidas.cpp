// The wall and pole drops of the direct and secondary networks.
#include "client/model/core/outside_plant/CosteoAcometidas.h"

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

// Prices the drops of each kit row and charges them to its exchange. CosteoAcometidas runs Pasada
// once for the direct and once for the secondary network, and both passes append to the same
// ledger list and add into the same exchange rows. Within a pass, each kit row is charged for wall
// boxes first, then for the rest.
void Pasada(std::vector<TFilaPE>& filas, const std::vector<TAcometidaPE>& acometidas, bool directa,
            TCatalogoPE& cat, std::vector<TFilaELEM>& elementos) {
  const char* sub = directa ? kSubDirecta : kSubSecundaria;
  for (const TAcometidaPE& a : acometidas) {
    const std::int64_t W = directa ? a.CantParesCajasMuralesDir : a.CantParesCajasMuralesSec;
    const std::int64_t T = directa ? a.CantTotalParesCajasDir : a.CantTotalParesCajasSec;
    const std::string item = Recortado(a.idItem);
    // Charges one mounting; the member pointer selects the cost column that receives the total.
    const auto cargar = [&](std::int64_t pares, std::int64_t paresPorAcometida,
                            TFilaPE::Moneda TFilaPE::*costo) {
      // Also keeps the division below from having a zero divisor.
      if (pares == 0 || paresPorAcometida == 0) return;
      const std::int64_t acometidas =
          Techo(static_cast<long double>(pares) / static_cast<long double>(paresPorAcometida));
      std::int64_t q = 0;
      // The exception leaves the costs already added to filas in place, while the ledger rows
      // gathered so far are lost.
      if (__builtin_mul_overflow(acometidas, a.cantidad, &q))
        throw ECalculo("Valor fuera de rango para un entero: acometidas de la central " +
                       a.IdCentral + ".");
      if (q <= 0 || common::EsBlancoOCero(item)) return;
      const platform::Currency unit = cat.Precio(item, a.escala);
      const platform::Currency total = ADos(Valor(unit) * q);
      elementos.push_back(ElementoPE(sub, kOrigenACO, a.IdCentral, item, q, unit, total, a.escala));
      // The ledger row stays even when filas has no row for the exchange; only the column is
      // skipped.
      if (TFilaPE* f = FilaDe(filas, a.IdCentral)) Sumar(f->*costo, total);
    };
    cargar(W, a.CantParesAcoMural,
           directa ? &TFilaPE::CostoAcometidasMuralesDir : &TFilaPE::CostoAcometidasMuralesSec);
    // Pole pairs are what the wall boxes leave: 60 in total less 25 on walls is 35, at 10 a drop 4
    // drops, at 2 items each a quantity of 8.
    cargar(T - W, a.CantParesAcoPostes,
           directa ? &TFilaPE::CostoAcometidasPostesDir : &TFilaPE::CostoAcometidasPostesSec);
  }
}

}  // namespace

std::vector<TFilaELEM> CosteoAcometidas(std::vector<TFilaPE>& filas,
                                        const std::vector<TAcometidaPE>& acometidas,
                                        TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  Pasada(filas, acometidas, true, catalogo, elementos);
  Pasada(filas, acometidas, false, catalogo, elementos);
  return elementos;
}

}  // namespace client
