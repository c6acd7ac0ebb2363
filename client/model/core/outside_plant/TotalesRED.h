// The outside-plant totals of a locality's network-totals row (InfoRED), as a pure core: the sums
// of the locality's InfoPE rows (SumInfoPE) and the lines and subscribers of the locality's own
// exchanges, of every class (an interconnection exchange without loops has no InfoPE row but its
// counts are added). A locality without InfoPE rows has 0 in the sums.
//
// Every integer total must fit the table's 32-bit column: ECalculo otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"

namespace client {

// The row of SumInfoPE: the locality's sums of InfoPE (empty sums as 0).
struct TSumasInfoPE {
  std::int64_t CantAbonadosStrips = 0, CantAbonadosCajas = 0, CantAbonadosPosteDir = 0,
               CantAbonadosMuroDir = 0, CantAbonadosPosteSec = 0, CantAbonadosMuroSec = 0,
               CantBloques = 0, CapacidadPrim = 0, CapacidadDir = 0, CapacidadSec = 0;
  double ParesMetroPrim = 0, ParesMetroDir = 0, ParesMetroSec = 0;
};

// The columns of the InfoRED row that the totals set.
struct TTotalesRED {
  TSumasInfoPE Sumas;
  std::int32_t CantLineas = 0, CantLineasAlambrica = 0, CantLineasInalambrica = 0,
               CantAbonadosEnServicio = 0, CantAbonadosAlambrica = 0, CantAbonadosInalambrica = 0;
};

// `sumas` is empty when the locality has no InfoPE rows; `centrales` are those of the current
// operator and network.
TTotalesRED TotalizarRED(const std::optional<TSumasInfoPE>& sumas,
                         const std::vector<TCentral>& centrales, const std::string& idLocalidad);

}  // namespace client
