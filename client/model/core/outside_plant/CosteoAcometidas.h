// The service drops leaving the distribution boxes, as a pure core: for each exchange and item of
// its drop kit (the rows the server put into InfoACO), wall drops from the pairs of its wall-
// mounted boxes and pole drops from the pairs of its other boxes, direct network first, then
// secondary.
//
// Drops = Ceil(pairs / pairs per drop) (no drops when either is 0); quantity = drops x the item's
// quantity per drop (25 wall pairs, 10 pairs a drop, 2 a drop: 6). A quantity above 0 of an item
// that is neither blank nor only zeros gives a ledger row "ACO", subcomponent "02" (direct) or
// "03" (secondary), capacity = the kit row's scale, priced at that scale, total rounded to 2,
// added to the exchange's CostoAcometidas column of that network and mounting.
#pragma once

#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"

namespace client {

// A row of InfoACO (empty numbers as 0, an empty item as "").
struct TAcometidaPE {
  std::string IdCentral;
  std::string idItem;
  double escala = 0;
  std::int64_t cantidad = 0;
  std::int64_t CantParesCajasMuralesDir = 0, CantTotalParesCajasDir = 0;
  std::int64_t CantParesCajasMuralesSec = 0, CantTotalParesCajasSec = 0;
  std::int64_t CantParesAcoMural = 0, CantParesAcoPostes = 0;
};

std::vector<TFilaELEM> CosteoAcometidas(std::vector<TFilaPE>& filas,
                                        const std::vector<TAcometidaPE>& acometidas,
                                        TCatalogoPE& catalogo);

}  // namespace client
