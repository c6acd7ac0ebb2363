// The primary and direct network of a locality's exchanges, as a pure core: the equipment at the
// exchange, the underground canalization, the cable laid in ducts and the splices of the primary
// and direct cables, priced into ledger rows of component "01" and into the exchanges' InfoPE
// columns (the arithmetic rules of CosteoPE.h hold).
//
// Four passes over the rows, in their order, each looking up the row's Espec row:
//  1 "PDI", the exchanges with lines: frame, jumpers, connections, internal cable and terminal
//    splices (subcomponent "01"); trenches, ducts, repaving and chambers (subcomponent "02").
//    Types 1 and 2 size a duct bank from the lines, types 3, 5 and above take 4 ducts and divide
//    their duct-metre cost by 3.5, type 4 takes its quantities from the Espec row scaled by
//    lines / optimal primary capacity. Type 4 is not priced per duct-metre or pair-metre: its
//    CostoUnitCanUnDuctoMetro_RP_RD and CostoCanUnParMetro_RP_RD are 0, and its length, chambers
//    and chamber cost keep their values; its trench, repaving and canalization unit costs are
//    those of the other types.
//  2 "PDII", the exchanges with lines: per gauge the primary cable's whole pair-metres and the
//    typical canalized share of the direct cable's whole pair-metres (subcomponent "02").
//  3 "PDIII", 4 "PDIV", every exchange: the splices of the primary and direct cables, cables =
//    Ceil(capacity / typical cable capacity), splices = splices per cable x cables; a splice
//    whose rounded cost is 0 gets no ledger row. Splice counts are not limited to 16 bits.
//
// A divisor of 0 met by pass 1 (the duct count, the average primary cable capacity, the distance
// between chambers when there is a length) raises ECalculo naming the exchange. A canalization
// without unit cost (its items unpriced) has no length. The terminal splices must fit their
// 16-bit column (ECalculo otherwise).
#pragma once

#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"

namespace client {

// A cable of an exchange and gauge: a row of infoPRIM_A, InfoDIR_A or infoSEC_C (empty pair-metres
// as 0, an empty item as "").
struct TCablePE {
  std::string idCentral;
  double ParesMetro = 0;
  std::string idItem;
};

std::vector<TFilaELEM> CosteoPrimariaDirecta(std::vector<TFilaPE>& filas,
                                             const std::vector<TCablePE>& primaria,
                                             const std::vector<TCablePE>& directa,
                                             TCatalogoPE& catalogo);

}  // namespace client
