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
#include <optional>
#include <string>
#include <tuple>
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

// An infoMPP row as the network's totals read it; an absent value is a NULL.
struct TFilaTraficoRed {
  std::optional<std::int32_t> idOperador;
  std::optional<std::int32_t> idRed;
  std::optional<std::string> idCentralOrigen;
  std::optional<std::string> idCentralDestino;
  std::optional<std::string> idLocalidadOrigen;
  std::optional<std::string> idLocalidadDestino;
  std::optional<std::string> ClaseCentralOrigen;
  std::optional<std::string> ClaseCentralDestino;
  std::optional<double> CantTrafico;
};

// An exchange of Centrales: its class (absent for NULL) and its place among Centrales' rows as
// the server reads them.
struct TClaseCentral {
  std::optional<std::string> Clase;
  std::size_t Orden = 0;
};
// The exchanges of Centrales by (operator, network, exchange).
using TClasesCentrales =
    std::map<std::tuple<std::int32_t, std::int32_t, std::string>, TClaseCentral>;

// The network's totals of infoMPP, summed as the server's totals queries sum them: each a
// double, NULL traffic left out, 0 when no row counts.
// - OrigIX: rows whose destination exchange (the row's operator, network and idCentralDestino)
//   is in Centrales with class "IX"; TermIX the same for the origin;
// - Local: rows within one locality where neither of the row's own classes is "IX";
// - LE: rows between localities whose two exchanges are in Centrales, neither of class "IX".
// The rows are given in the order the server reads infoMPP. OrigIX, TermIX and Local add them
// in that order; LE adds them exchange of origin by exchange of origin in the order of
// Centrales (its query reads Centrales first), each exchange's rows in the order given.
class TSumaTraficoRed {
 public:
  explicit TSumaTraficoRed(TClasesCentrales clases);

  void Sumar(const TFilaTraficoRed& fila);
  TTotalesTrafico Totales() const;

 private:
  // The exchange at one end of the row, or nullptr when Centrales has none (the row does not
  // join).
  const TClaseCentral* Central(const TFilaTraficoRed& fila,
                               const std::optional<std::string>& central) const;

  TClasesCentrales clases_;
  double origIX_ = 0, termIX_ = 0, local_ = 0;
  std::vector<std::vector<double>> lePorOrigen_;  // by the origin's place in Centrales
};

// One row per pair that takes minutes, origins and destinations in the order of `centrales`.
// `trafico`: infoMPP's CantTrafico by (idNodoOrigen, idNodoDestino). The rows point into
// `centrales`, which must outlive them.
std::vector<TFilaMinutos> DistribuirMinutos(
    const std::vector<TCentral>& centrales,
    const std::map<std::pair<std::string, std::string>, long double>& trafico,
    const TMinutosOperador& minutos, const TTotalesTrafico& totales);

}  // namespace client
