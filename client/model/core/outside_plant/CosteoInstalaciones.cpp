// The external installations and the wireless access lines.
#include "client/model/core/outside_plant/CosteoInstalaciones.h"

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

// The filter names the network to leave out: the secondary pass excludes "D" and the direct pass
// excludes "S". The subcomponent and the cost column passed in must belong to the network that
// remains.
void Pasada(std::vector<TFilaPE>& filas, const std::vector<TInstalacionPE>& instalaciones,
            const char* excluida, const char* subcomponente, TFilaPE::Moneda TFilaPE::*costo,
            TCatalogoPE& cat, std::vector<TFilaELEM>& elementos) {
  for (const TInstalacionPE& i : instalaciones) {
    if (i.TipoRed == excluida || i.TotalItems <= 0) continue;
    const std::string item = Recortado(i.idItem);
    if (item.empty()) continue;
    const platform::Currency unit = cat.Precio(item, 1);
    // A price of 12.3456 for 3 items gives 37.0368, stored as 37.04; the wireless total below
    // keeps the four decimals.
    const platform::Currency total = ADos(Valor(unit) * i.TotalItems);
    elementos.push_back(
        ElementoPE(subcomponente, kOrigenEXT, i.IdCentral, item, i.TotalItems, unit, total));
    // An installation of an exchange without a row stays in the ledger and adds to no column.
    if (TFilaPE* f = FilaDe(filas, i.IdCentral)) Sumar(f->*costo, total);
  }
}

}  // namespace

std::vector<TFilaELEM> CosteoInstalacionesExt(std::vector<TFilaPE>& filas,
                                              const std::vector<TInstalacionPE>& instalaciones,
                                              TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  Pasada(filas, instalaciones, "D", kSubSecundaria, &TFilaPE::CostoInstalacionesExtSec, catalogo,
         elementos);
  Pasada(filas, instalaciones, "S", kSubDirecta, &TFilaPE::CostoInstalacionesExtDir, catalogo,
         elementos);
  return elementos;
}

std::vector<TFilaELEM> CosteoInalambrica(std::vector<TFilaPE>& filas, TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  for (TFilaPE& f : filas) {
    // Comes before the test for wireless data, so a type without an Espec row raises even for an
    // exchange with no wireless subscribers.
    EspecificacionDe(catalogo, TipoRed(f));
    const long double abonados = Valor(f.CantAbonadosInalambrica);
    // A row skipped here keeps its CostoInalambrica as it was, empty included.
    if (f.idItemInalambrica.empty() || abonados <= 0) continue;
    const platform::Currency unit = catalogo.Precio(f.idItemInalambrica, 1);
    const platform::Currency total = Importe(abonados, unit);
    elementos.push_back(ElementoPE(kSubInalambrica, kOrigenINA, f.IdCentral, f.idItemInalambrica,
                                   abonados, unit, total));
    Sumar(f.CostoInalambrica, total);
  }
  return elementos;
}

}  // namespace client
