// The ledger rows of the aerial network.
#include "client/model/core/outside_plant/CosteoRedAerea.h"

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

// Turns aerial kit rows into ledger rows and adds each total to a cost column of the exchange. The
// public function first checks all rows for a missing factor, so that error comes before anything
// is priced or added. It then runs this pass once per network type, handing it the target column
// as a member pointer so that both networks share one body.
void Pasada(std::vector<TFilaPE>& filas, const std::vector<TAereaPE>& aereas, const char* tipoRed,
            const char* subcomponente, TFilaPE::Moneda TFilaPE::*costo, TCatalogoPE& cat,
            std::vector<TFilaELEM>& elementos) {
  for (const TAereaPE& a : aereas) {
    if (a.TipoRed != tipoRed || !a.NetoItems || *a.NetoItems <= 0) continue;
    const std::string item = Recortado(a.idItem);
    if (common::EsBlancoOCero(item)) continue;
    const long double cantidad = common::Redondear(*a.NetoItems, 2);
    const platform::Currency unit = cat.Precio(item, 1);
    // The total is taken from the rounded quantity, so it agrees with the quantity of the ledger
    // row: 2.346 items are priced as 2.35.
    const platform::Currency total = ADos(Valor(unit) * cantidad);
    elementos.push_back(
        ElementoPE(subcomponente, kOrigenSEAER, a.idCentral, item, cantidad, unit, total));
    if (TFilaPE* f = FilaDe(filas, a.idCentral)) Sumar(f->*costo, total);
  }
}

}  // namespace

std::vector<TFilaELEM> CosteoRedAerea(std::vector<TFilaPE>& filas,
                                      const std::vector<TAereaPE>& aereas, TCatalogoPE& catalogo) {
  for (const TAereaPE& a : aereas) {
    if (!a.idRedAerea.empty() && !a.Factor && a.ParesMetroAereos)
      throw ECalculo("División por cero: los pares-metro de la red aérea " + a.idRedAerea +
                     " de la central " + a.idCentral + ".");
  }
  std::vector<TFilaELEM> elementos;
  Pasada(filas, aereas, "D", kSubDirecta, &TFilaPE::CostoRedAereaDirecta, catalogo, elementos);
  Pasada(filas, aereas, "S", kSubSecundaria, &TFilaPE::CostoRedAereaSecundaria, catalogo,
         elementos);
  return elementos;
}

}  // namespace client
