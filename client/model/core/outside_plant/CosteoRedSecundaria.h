// The secondary network of a locality's exchanges, as a pure core: its canalization, the splices
// of the cabinets, the cable laid in ducts, and the cabinets with their chambers, earthing and
// blocks, priced into ledger rows of component "01", subcomponent "03", and into the exchanges'
// InfoPE columns (the arithmetic rules of CosteoPE.h hold).
//
// Four passes, each looking up the Espec row of the row's type:
//  1 "SEI", per exchange with lines and secondary pair-metres whose duct counts give a half-duct
//    count: trenches, ducts, repaving (fixed items) and chambers, sized by the duct count N that
//    RelacDuctos gives for the half-duct count. The canalization's length is rounded to 2.
//  2 "SEI", per exchange with secondary capacity: the splices of its cabinets, cabinets =
//    Ceil(capacity / pairs per cabinet); a splice whose rounded cost is 0 gets no ledger row.
//  3 "SEII", per exchange with lines: the typical canalized share (from the typifications, by its
//    average canalized percentage) of each gauge's whole pair-metres; a cable without item adds
//    its quantity but gets no ledger row.
//  4 "SEIII", per cabinet row: cabinet, chamber and earthing when it has a capacity, its blocks
//    when it has some; their costs are added to the exchange's row when it has one.
//
// A divisor of 0 met by pass 1 (the duct count N, the average secondary cable capacity, the
// distance between chambers) raises ECalculo naming the exchange; a canalization without unit
// cost (its items unpriced) has no length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"
#include "client/model/core/outside_plant/CosteoPrimariaDirecta.h"

namespace client {

// A row of CantArmarios: the cabinets of an exchange of one capacity (empty numbers as 0, empty
// items as "").
struct TArmarioPE {
  std::string IdCentral;
  std::optional<std::int64_t> TipoRedPE;
  std::int64_t Capacidad = 0;
  std::int64_t Cantidad = 0;
  double NumBloques = 0;
  std::string idItemArmario, idItemCamaraArm, idItemTierraArm, idItemBloque;
};

// The half-duct count of the secondary canalization: Ceil of the mean of the means of each duct
// count with the minimum (4, 2 and minimum 2 give 3).
std::int64_t MedioDuctosSecundaria(const TEspecPE& especificacion);

// `cables` are the rows of infoSEC_C, `armarios` those of CantArmarios.
std::vector<TFilaELEM> CosteoRedSecundaria(std::vector<TFilaPE>& filas,
                                           const std::vector<TCablePE>& cables,
                                           const std::vector<TArmarioPE>& armarios,
                                           TCatalogoPE& catalogo);

}  // namespace client
