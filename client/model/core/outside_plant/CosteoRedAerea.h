// The aerial part of the direct and secondary networks, as a pure core: the ledger rows of the
// kit items that the server computed into InfoAEREA (items per aerial pair-metre of each gauge
// and mounting), and their costs on the exchanges' InfoPE rows.
//
// Direct rows ("D") first, then secondary ones ("S"), each in the order given: a row whose net
// items are above 0 and whose trimmed item is neither blank nor only zeros gives a ledger row
// "SEAER" of subcomponent "02" (direct) or "03" (secondary), quantity = the net items rounded to
// 2, unit price at scale 1, total rounded to 2, added to CostoRedAereaDirecta or
// CostoRedAereaSecundaria of the exchange's row when it has one.
//
// A kit whose pair-metres are 0 or empty leaves the server's factor empty where the aerial
// pair-metres are not: that row raises ECalculo naming the kit and the exchange, rather than
// costing the aerial network at nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"

namespace client {

// A row of InfoAEREA (empty texts as "").
struct TAereaPE {
  std::string idCentral;
  std::string TipoRed;
  std::string idRedAerea;
  std::string idItem;
  std::optional<double> ParesMetroAereos;
  std::optional<double> Factor;
  std::optional<double> NetoItems;
};

std::vector<TFilaELEM> CosteoRedAerea(std::vector<TFilaPE>& filas,
                                      const std::vector<TAereaPE>& aereas, TCatalogoPE& catalogo);

}  // namespace client
