// The routing plan: all pairs, route kinds from the traffic, superior and interconnection routes.
#include "client/model/core/traffic/GeneracionRutas.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/Util8.h"

namespace client {

namespace {

// A route's key: operator, network, origin node, destination node.
auto Clave(const TFilaRuta& r) {
  return std::tie(r.idOperador, r.idRed, r.idNodoOrigen, r.idNodoDestino);
}
bool Antes(const TFilaRuta& a, const TFilaRuta& b) {
  return Clave(a) < Clave(b);
}

void Poner(TFilaRuta& r, const char* tipo, int id) {
  r.TipoRuta = tipo;
  r.idRuta = id;
}

// The routes in key order, each key once, and those that later steps add (few: a superior or
// an interconnection exchange that is not among the network's exchanges), kept apart until the
// end so that the ordered ones are never moved to make room.
struct TRutas {
  std::vector<TFilaRuta> Ordenadas;
  std::map<std::tuple<std::int32_t, std::int32_t, std::string, std::string>, TFilaRuta> Agregadas;

  // The route of the key, appended without kind or classes when missing, made direct.
  void Directa(std::int32_t proyecto, std::int32_t operador, std::int32_t red,
               const std::string& origen, const std::string& destino,
               const std::string& centralOrigen, const std::string& centralDestino) {
    TFilaRuta buscada;
    buscada.idOperador = operador;
    buscada.idRed = red;
    buscada.idNodoOrigen = origen;
    buscada.idNodoDestino = destino;
    const auto it = std::lower_bound(Ordenadas.begin(), Ordenadas.end(), buscada, Antes);
    if (it != Ordenadas.end() && !Antes(buscada, *it)) {
      Poner(*it, "D", kIdRutaDirecta);
      return;
    }
    auto [agregada, nueva] = Agregadas.try_emplace({operador, red, origen, destino});
    if (nueva) {
      agregada->second = std::move(buscada);
      agregada->second.idProyecto = proyecto;
      agregada->second.IdCentralOrigen = centralOrigen;
      agregada->second.IdCentralDestino = centralDestino;
    }
    Poner(agregada->second, "D", kIdRutaDirecta);
  }
};

}  // namespace

std::vector<TFilaRuta> GenerarRutas(const TEntradaRutas& e) {
  const auto trafico = [&](const std::string& a, const std::string& b) -> long double {
    const auto it = e.TraficoMT.find({a, b});
    return it == e.TraficoMT.end() ? 0 : it->second;
  };
  // The route of a pair of exchanges by the traffic between them.
  const auto ruta = [&](const TCentral& h, const std::string& nodoH, const TCentral& v,
                        const std::string& nodoV) {
    TFilaRuta r{e.idProyecto, h.idOperador, h.idRed,        nodoH,          nodoV,   h.idCentral,
                v.idCentral,  "T",          h.ClaseCentral, v.ClaseCentral, kIdRutaT};
    if (nodoH == nodoV || h.ClaseCentral == kClaseRSU || v.ClaseCentral == kClaseRSU) return r;
    if (h.ClaseCentral == kClaseIX || v.ClaseCentral == kClaseIX) return r;
    const long double ida = trafico(h.idCentral, v.idCentral);
    const long double vuelta = trafico(v.idCentral, h.idCentral);
    if (e.UmbralRutaH > ida && e.UmbralRutaH > vuelta) return r;
    if (e.UmbralRutaD > ida && e.UmbralRutaD > vuelta)
      Poner(r, "H", kIdRutaH);
    else
      Poner(r, "D", kIdRutaDirecta);
    return r;
  };

  // Every ordered pair of distinct exchanges, made straight in key order: the origins by
  // operator, network and node, the destinations by node. Pairs of one key (exchanges listed
  // under the same node) take the route of the first such pair of Centrales: the earliest
  // origin, then its earliest destination.
  struct TConNodo {
    const TCentral* Central;
    std::string Nodo;
  };
  std::vector<TConNodo> origenes;
  for (const TCentral& c : e.Centrales)
    origenes.push_back({&c, NodoDeCentral(c.idCentral, c.ClaseCentral)});
  std::vector<TConNodo> destinos = origenes;
  const auto claveOrigen = [](const TConNodo& n) {
    return std::tie(n.Central->idOperador, n.Central->idRed, n.Nodo);
  };
  std::stable_sort(origenes.begin(), origenes.end(), [&](const TConNodo& a, const TConNodo& b) {
    return claveOrigen(a) < claveOrigen(b);
  });
  std::stable_sort(destinos.begin(), destinos.end(),
                   [](const TConNodo& a, const TConNodo& b) { return a.Nodo < b.Nodo; });
  TRutas rutas;
  rutas.Ordenadas.reserve(e.Centrales.size() * e.Centrales.size());
  for (std::size_t i = 0, finH = 0; i < origenes.size(); i = finH) {
    for (finH = i + 1;
         finH < origenes.size() && claveOrigen(origenes[finH]) == claveOrigen(origenes[i]);)
      ++finH;
    for (std::size_t k = 0, finV = 0; k < destinos.size(); k = finV) {
      for (finV = k + 1; finV < destinos.size() && destinos[finV].Nodo == destinos[k].Nodo;) ++finV;
      [&] {
        for (std::size_t h = i; h < finH; ++h)
          for (std::size_t v = k; v < finV; ++v)
            if (origenes[h].Central->idCentral != destinos[v].Central->idCentral) {
              rutas.Ordenadas.push_back(ruta(*origenes[h].Central, origenes[h].Nodo,
                                             *destinos[v].Central, destinos[v].Nodo));
              return;
            }
      }();
    }
  }
  std::vector<TFilaRuta>& ordenadas = rutas.Ordenadas;
  for (const TCentral& h : e.Centrales) {
    if (common::EsBlancoOCero(h.idCentralSuperior)) continue;
    const std::string nodoH = NodoDeCentral(h.idCentral, h.ClaseCentral);
    rutas.Directa(e.idProyecto, h.idOperador, h.idRed, nodoH, h.idCentralSuperior, h.idCentral,
                  h.idCentralSuperior);
    rutas.Directa(e.idProyecto, h.idOperador, h.idRed, h.idCentralSuperior, nodoH,
                  h.idCentralSuperior, h.idCentral);
  }
  for (const TNivelIX& n : e.Niveles) {
    const std::string nodoIX = NodoDeCentral(n.IdCentralIX, n.ClaseCentral);
    rutas.Directa(e.idProyecto, n.IdOperador, n.idRed, nodoIX, n.idCentral, n.IdCentralIX,
                  n.idCentral);
    rutas.Directa(e.idProyecto, n.IdOperador, n.idRed, n.idCentral, nodoIX, n.idCentral,
                  n.IdCentralIX);
  }
  const auto medio = static_cast<std::ptrdiff_t>(ordenadas.size());
  for (auto& [clave, fila] : rutas.Agregadas) ordenadas.push_back(std::move(fila));
  std::inplace_merge(ordenadas.begin(), ordenadas.begin() + medio, ordenadas.end(), Antes);
  return std::move(ordenadas);
}

}  // namespace client
