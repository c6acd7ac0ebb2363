// The routing plan of a project, as a pure function: one route per ordered pair of exchanges of
// the network, of kind "T" (through the tandems) unless the traffic the previous calculation left
// between the two (infoMT, both directions) reaches the thresholds of a high-usage route "H" or a
// direct route "D"; an exchange and its superior, and an exchange and the interconnection
// exchanges it is attached to (NivelesIX), are always linked by direct routes.
//
// Pairs with an exchange of class "RSU" or "IX" keep "T" unless they are such a superior or
// interconnection pair. The superior's id is used as a node id as it stands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/model/core/shared/NodosRed.h"

namespace client {

inline constexpr int kIdRutaDirecta = 1;
inline constexpr int kIdRutaH = 2;
inline constexpr int kIdRutaT = 3;

// A row of Enrutamiento.
struct TFilaRuta {
  std::int32_t idProyecto = 0;
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idNodoOrigen;
  std::string idNodoDestino;
  std::string IdCentralOrigen;
  std::string IdCentralDestino;
  std::string TipoRuta;
  std::string ClaseCentralOrigen;
  std::string ClaseCentralDestino;
  int idRuta = 0;
};

// A row of NivelesIX.
struct TNivelIX {
  std::string IdCentralIX;
  std::string idCentral;
  std::string ClaseCentral;
  std::int32_t IdOperador = 0;
  std::int32_t idRed = 0;
};

struct TEntradaRutas {
  std::int32_t idProyecto = 0;
  std::vector<TCentral> Centrales;
  // infoMT traffic of the project by (idCentralOrigen, idCentralDestino).
  std::map<std::pair<std::string, std::string>, long double> TraficoMT;
  std::vector<TNivelIX> Niveles;
  long double UmbralRutaH = 0;
  long double UmbralRutaD = 0;
};

// The project's routes in key order (idOperador, idRed, idNodoOrigen, idNodoDestino).
std::vector<TFilaRuta> GenerarRutas(const TEntradaRutas& entrada);

}  // namespace client
