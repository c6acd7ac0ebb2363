// The operator's yearly minutes spread over the pairs of exchanges, as a pure function: each
// kind of minutes (outgoing and incoming interconnection, extended-local, local) in proportion to
// the busy-hour traffic of the pair (infoMPP) within the network's traffic of that kind.
//
// Pairs towards an interconnection exchange take the outgoing minutes, pairs from one the
// incoming minutes (a pair of two takes the outgoing), pairs of ordinary exchanges in different
// localities the extended-local minutes and pairs within a locality (an exchange with itself
// included) the local minutes. A kind whose network total is 0 gives 0. Minutes are whole
// numbers (half away from zero).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/model/core/shared/NodosRed.h"

namespace client {

// The operator's minutes (MnH1; all 0 without a row).
struct TMinutosOperador {
  long double IXsaliente = 0;
  long double IXentrante = 0;
  long double TRELMIK = 0;
  long double ZORVEL = 0;
};

// The network's busy-hour traffic of each kind (the totals queries of the traffic module).
struct TTotalesTrafico {
  long double OrigIX = 0;  // towards interconnection exchanges
  long double TermIX = 0;  // from them
  long double Local = 0;
  long double LE = 0;
};

// A row of infoMIN (the project's ids come from the caller).
struct TFilaMinutos {
  const TCentral* Origen = nullptr;
  const TCentral* Destino = nullptr;
  std::string idNodoOrigen;
  std::string idNodoDestino;
  double CantTrafico = 0;
};

// One row per pair that takes minutes, origins and destinations in the order of `centrales`.
// `trafico`: infoMPP's CantTrafico by (idNodoOrigen, idNodoDestino). The rows point into
// `centrales`, which must outlive them.
std::vector<TFilaMinutos> DistribuirMinutos(
    const std::vector<TCentral>& centrales,
    const std::map<std::pair<std::string, std::string>, long double>& trafico,
    const TMinutosOperador& minutos, const TTotalesTrafico& totales);

}  // namespace client
