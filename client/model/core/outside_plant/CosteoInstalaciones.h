// The external installations at the subscribers and the wireless access lines, as pure cores.
//
// External installations: the rows the server put into infoABO (per exchange, network, mounting
// kit and item: subscribers x the item's quantity per subscriber), secondary rows first, then
// direct ones. A row with items above 0 and a trimmed item that is not empty gives a ledger row
// "EXT", subcomponent "03" (secondary) or "02" (direct), priced at scale 1, total rounded to 2,
// added to the exchange's CostoInstalacionesExtSec or CostoInstalacionesExtDir.
//
// Wireless access: each exchange with a wireless item and wireless subscribers gives a ledger row
// "INA", subcomponent "04", of the item as stored, total = price x subscribers as an amount of
// four decimals (12.3456 x 3 = 37.0368), added to its CostoInalambrica. Each row's Espec row
// is looked up.
#pragma once

#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"

namespace client {

// A row of infoABO (empty numbers as 0, empty texts as "").
struct TInstalacionPE {
  std::string IdCentral;
  std::string TipoRed;
  std::string idItem;
  std::int64_t TotalItems = 0;
};

std::vector<TFilaELEM> CosteoInstalacionesExt(std::vector<TFilaPE>& filas,
                                              const std::vector<TInstalacionPE>& instalaciones,
                                              TCatalogoPE& catalogo);

std::vector<TFilaELEM> CosteoInalambrica(std::vector<TFilaPE>& filas, TCatalogoPE& catalogo);

}  // namespace client
