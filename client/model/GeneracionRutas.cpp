// The routing plan: all pairs, route kinds from the traffic, superior and interconnection routes.
#include "client/model/GeneracionRutas.h"

#include <tuple>

#include "common/Util8.h"

namespace client {

namespace {

using ClaveRuta = std::tuple<std::int32_t, std::int32_t, std::string, std::string>;

void Poner(TFilaRuta& r, const char* tipo, int id) {
  r.TipoRuta = tipo;
  r.idRuta = id;
}

// The route of the key, appended without kind or classes when missing, made direct.
void Directa(std::map<ClaveRuta, TFilaRuta>& rutas, std::int32_t proyecto, std::int32_t operador,
             std::int32_t red, const std::string& origen, const std::string& destino,
             const std::string& centralOrigen, const std::string& centralDestino) {
  // An existing route keeps its exchanges and classes; only its kind and route number change.
  auto [it, nueva] = rutas.try_emplace({operador, red, origen, destino});
  if (nueva) {
    it->second.idProyecto = proyecto;
    it->second.idOperador = operador;
    it->second.idRed = red;
    it->second.idNodoOrigen = origen;
    it->second.idNodoDestino = destino;
    it->second.IdCentralOrigen = centralOrigen;
    it->second.IdCentralDestino = centralDestino;
  }
  Poner(it->second, "D", kIdRutaDirecta);
}

}  // namespace

std::vector<TFilaRuta> GenerarRutas(const TEntradaRutas& e) {
  const auto trafico = [&](const std::string& a, const std::string& b) -> long double {
    const auto it = e.TraficoMT.find({a, b});
    return it == e.TraficoMT.end() ? 0 : it->second;
  };
  // The key allows one route per operator, network and node pair, and its order, not that of the
  // exchanges, becomes the order of the result.
  std::map<ClaveRuta, TFilaRuta> rutas;
  for (const TCentral& h : e.Centrales) {
    const std::string nodoH = NodoDeCentral(h.idCentral, h.ClaseCentral);
    for (const TCentral& v : e.Centrales) {
      if (h.idCentral == v.idCentral) continue;
      const std::string nodoV = NodoDeCentral(v.idCentral, v.ClaseCentral);
      auto [it, nueva] = rutas.try_emplace({h.idOperador, h.idRed, nodoH, nodoV});
      if (!nueva) continue;
      TFilaRuta& r = it->second;
      // Every new pair starts as "T" and stays so unless the traffic tests below are reached and
      // raise it. Pairs with an RSU or interconnection exchange, or with both ends on one node,
      // skip those tests.
      r = {e.idProyecto, h.idOperador, h.idRed,        nodoH,          nodoV,   h.idCentral,
           v.idCentral,  "T",          h.ClaseCentral, v.ClaseCentral, kIdRutaT};
      if (nodoH == nodoV || h.ClaseCentral == kClaseRSU || v.ClaseCentral == kClaseRSU) continue;
      if (h.ClaseCentral == kClaseIX || v.ClaseCentral == kClaseIX) continue;
      const long double ida = trafico(h.idCentral, v.idCentral);
      const long double vuelta = trafico(v.idCentral, h.idCentral);
      // One direction reaching a threshold is enough. With UmbralRutaH 10 and UmbralRutaD 50,
      // traffic of 12 and 3 gives "H"; 50 and 3 gives "D", because a value equal to the threshold
      // counts as reaching it.
      if (e.UmbralRutaH > ida && e.UmbralRutaH > vuelta) continue;
      if (e.UmbralRutaD > ida && e.UmbralRutaD > vuelta)
        Poner(r, "H", kIdRutaH);
      else
        Poner(r, "D", kIdRutaDirecta);
    }
  }
  // Runs after the pair loop so that "D" overrides whatever the traffic chose. Both directions are
  // set, and this is how an RSU exchange can get a direct route.
  for (const TCentral& h : e.Centrales) {
    if (common::EsBlancoOCero(h.idCentralSuperior)) continue;
    const std::string nodoH = NodoDeCentral(h.idCentral, h.ClaseCentral);
    // The superior's id serves as its node unchanged, so a superior that matches no node in the
    // pairs above adds a new route.
    Directa(rutas, e.idProyecto, h.idOperador, h.idRed, nodoH, h.idCentralSuperior, h.idCentral,
            h.idCentralSuperior);
    Directa(rutas, e.idProyecto, h.idOperador, h.idRed, h.idCentralSuperior, nodoH,
            h.idCentralSuperior, h.idCentral);
  }
  // Interconnection levels override in the same way, in both directions; here only the
  // interconnection end is converted to a node.
  for (const TNivelIX& n : e.Niveles) {
    const std::string nodoIX = NodoDeCentral(n.IdCentralIX, n.ClaseCentral);
    Directa(rutas, e.idProyecto, n.IdOperador, n.idRed, nodoIX, n.idCentral, n.IdCentralIX,
            n.idCentral);
    Directa(rutas, e.idProyecto, n.IdOperador, n.idRed, n.idCentral, nodoIX, n.idCentral,
            n.IdCentralIX);
  }
  std::vector<TFilaRuta> salida;
  salida.reserve(rutas.size());
  // The rows are moved out, which leaves the map's values spent; nothing reads them afterwards.
  for (auto& [clave, fila] : rutas) salida.push_back(std::move(fila));
  return salida;
}

}  // namespace client
