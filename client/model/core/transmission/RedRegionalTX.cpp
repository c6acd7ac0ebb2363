// The regional transmission network: main paths, routes, loads, nodes and costs.
#include "client/model/core/transmission/RedRegionalTX.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

// Rounds to four decimals. The interconnection E1 and the minutes read from the tables go through
// here before they are summed, while plain E1 does not, so moving a rounding step changes stored
// totals.
double R4(double v) {
  return common::Redondear(v, 4);
}

// Text of the ECalculo raised by the walks in CalcularTrayectos and TCaminosRed. It names the
// repeated node and the link being followed, so the user can find the loop in the imported data.
std::string MensajeCiclo(const std::string& nodo, std::int32_t enlace) {
  return "Los enlaces forman un ciclo en el nodo " + nodo + " (enlace " + std::to_string(enlace) +
         "). Verificar datos de importación.";
}

// The links in (idNodoOrigen, idEnlace) order.
std::vector<const TEnlaceTX*> PorOrigen(const std::vector<TEnlaceTX>& enlaces, bool sinBucles) {
  // The result holds pointers into `enlaces`, so the caller's vector must outlive it and must not
  // be resized meanwhile.
  std::vector<const TEnlaceTX*> v;
  for (const TEnlaceTX& e : enlaces)
    if (!sinBucles || e.idNodoOrigen != e.idNodoCorresponsal) v.push_back(&e);
  // PrimeroDesde does a binary search on this order, and PrimeroDe relies on it to give the lowest
  // idEnlace of a node. Being stable, the sort leaves links with equal origin and id in input
  // order.
  std::stable_sort(v.begin(), v.end(), [](const TEnlaceTX* a, const TEnlaceTX* b) {
    return std::tie(a->idNodoOrigen, a->idEnlace) < std::tie(b->idNodoOrigen, b->idEnlace);
  });
  return v;
}

// Binary search for the first link whose origin is not below `nodo`; `v` must come from PorOrigen.
// The index may be v.size() or point at another node's link, so callers check both before using
// it.
std::size_t PrimeroDesde(const std::vector<const TEnlaceTX*>& v, const std::string& nodo) {
  return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), nodo,
                                                   [](const TEnlaceTX* e, const std::string& n) {
                                                     return e->idNodoOrigen < n;
                                                   }) -
                                  v.begin());
}

// The link a walk follows out of `nodo`: the one with the lowest idEnlace, or null when no link
// leaves it, which is how a walk learns that it has reached the end.
const TEnlaceTX* PrimeroDe(const std::vector<const TEnlaceTX*>& v, const std::string& nodo) {
  const std::size_t i = PrimeroDesde(v, nodo);
  return i < v.size() && v[i]->idNodoOrigen == nodo ? v[i] : nullptr;
}

bool Clave(const TTramoRed& a, const TTramoRed& b) {
  return std::tie(a.idLocalidadOrigen, a.idLocalidadDestino, a.idNodoInicial, a.idNodoFinal) <
         std::tie(b.idLocalidadOrigen, b.idLocalidadDestino, b.idNodoInicial, b.idNodoFinal);
}

// Linear search by the exact four-part key; a row stored with its nodes swapped does not match.
// The pointer is good only until the vector grows.
TTramoRed* Buscar(std::vector<TTramoRed>& v, const std::string& lo, const std::string& ld,
                  const std::string& ni, const std::string& nf) {
  for (TTramoRed& t : v)
    if (t.idLocalidadOrigen == lo && t.idLocalidadDestino == ld && t.idNodoInicial == ni &&
        t.idNodoFinal == nf)
      return &t;
  return nullptr;
}

// Matches the link in the given direction only, so a caller that accepts both directions has to
// ask twice.
TEnlaceUso* BuscarEnlace(std::vector<TEnlaceUso>& v, const std::string& ni, const std::string& nf) {
  for (TEnlaceUso& e : v)
    if (e.idNodoInicial == ni && e.idNodoFinal == nf) return &e;
  return nullptr;
}

}  // namespace

// The principal locality is the one whose superior exchange is blank or zero. When several qualify
// the last one wins, and when none does the result is empty, which LocalidadesConTrayecto turns
// into an empty list.
std::string LocalidadPrincipal(const std::vector<TLocalidadTX>& localidades) {
  std::string principal;
  for (const TLocalidadTX& l : localidades)
    if (common::EsBlancoOCero(l.idCentralSuperior)) principal = l.idLocalidad;
  return principal;
}

std::vector<std::string> LocalidadesConTrayecto(const std::vector<TLocalidadTX>& localidades,
                                                const std::string& principal) {
  // The set both removes repeated localities and sorts them. ParesConCamino depends on a list
  // without repeats, because it pairs localities by position.
  std::set<std::string> s;
  if (!common::EsBlancoOCero(principal))
    for (const TLocalidadTX& l : localidades)
      if (l.idLocalidad != principal) s.insert(l.idLocalidad);
  return {s.begin(), s.end()};
}

std::set<TParLocalidades> ParesConCamino(const std::vector<std::string>& localidades,
                                         const std::string& principal,
                                         const std::vector<TCentral>& centrales) {
  std::map<std::string, std::string> localidadDe;
  // emplace keeps the first row of a repeated exchange id, so later rows cannot move the exchange
  // to another locality.
  for (const TCentral& c : centrales) localidadDe.emplace(c.idCentral, c.idLocalidad);
  // The localities the remote units of each locality hang from.
  std::set<TParLocalidades> colgadas;
  for (const TCentral& c : centrales) {
    if (c.ClaseCentral != "RSU") continue;
    const auto it = localidadDe.find(c.idCentralSuperior);
    if (it != localidadDe.end()) colgadas.emplace(c.idLocalidad, it->second);
  }
  // Whether a remote unit of locality b hangs from an exchange of locality a.
  const auto cuelga = [&](const std::string& b, const std::string& a) {
    return colgadas.count({b, a}) > 0;
  };
  std::set<TParLocalidades> pares;
  const std::size_t n = localidades.size();
  // First pass: each locality is paired with the principal one and with those after it in the
  // list, in that direction. A pair (a, later) is left out when a remote unit of the later
  // locality hangs from a.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& a = localidades[i];
    pares.insert({a, principal});
    for (std::size_t j = i + 1; j < n; ++j)
      if (!cuelga(localidades[j], a) && a != localidades[j]) pares.insert({a, localidades[j]});
  }
  // Second pass, for pairs the first one left out: they enter in the opposite direction. With
  // localities L1 and L2 and a remote unit of L2 hanging from L1, the first pass skips (L1, L2)
  // and this one adds (L2, L1). If units hang both ways, neither pair is made. The count checks
  // keep a pair already present from also entering reversed.
  for (std::size_t i = n; i-- > 0;) {
    const std::string& a = localidades[i];
    pares.insert({a, principal});
    for (std::size_t j = 0; j < i; ++j) {
      const std::string& b = localidades[j];
      if (!cuelga(b, a) && a != b && !pares.count({b, a}) && !pares.count({a, b}))
        pares.insert({a, b});
    }
  }
  return pares;
}

TTrayectos CalcularTrayectos(const std::vector<std::string>& localidades,
                             const std::string& principal, const std::string& troncal,
                             const std::vector<TEnlaceTX>& enlaces) {
  TTrayectos r;
  // Links from a node to itself are kept here, unlike in TCaminosRed, so they appear among the
  // rows and the walk below has to step past them.
  const std::vector<const TEnlaceTX*> v = PorOrigen(enlaces, false);
  for (const std::string& l : localidades) {
    std::string nodo = l;
    std::size_t i = PrimeroDesde(v, nodo);
    // A locality id doubles as the node id where its walk starts. With no link leaving that node,
    // the locality gets no main path.
    if (i >= v.size() || v[i]->idNodoOrigen != nodo) continue;
    std::set<std::string> vistos{nodo};
    for (std::size_t pasos = 0;; ++pasos) {
      const TEnlaceTX& e = *v[i];
      // Stops a walk that has taken more steps than there are links. The set of visited nodes
      // catches ordinary cycles; this bound also covers steps that do not enter a new node.
      if (pasos > v.size()) throw ECalculo(MensajeCiclo(nodo, e.idEnlace));
      const std::string& o = e.idNodoOrigen;
      const std::string& c = e.idNodoCorresponsal;
      if (Buscar(r.Trayectos, l, principal, o, c) == nullptr) {
        TTramoRed t;
        t.idLocalidadOrigen = l;
        t.idLocalidadDestino = principal;
        t.idNodoInicial = o;
        t.idNodoFinal = c;
        t.idEnlace = e.idEnlace;
        r.Trayectos.push_back(t);
      }
      // Paths of several localities share links near the principal one, so a link is stored once
      // however many paths use it, while Trayectos keeps a row for each locality.
      if (BuscarEnlace(r.Enlaces, o, c) == nullptr) {
        TEnlaceUso u;
        u.idNodoInicial = o;
        u.idNodoFinal = c;
        u.idEnlace = e.idEnlace;
        u.DistanciaEnlace = e.DistanciaEnlace;
        u.MedioTX = e.MedioTX;
        r.Enlaces.push_back(u);
      }
      if (c != nodo) {
        if (!vistos.insert(c).second) throw ECalculo(MensajeCiclo(c, e.idEnlace));
        nodo = c;
        i = PrimeroDesde(v, nodo);
        if (i >= v.size() || v[i]->idNodoOrigen != nodo) break;
      } else {
        // A link from a node to itself: the next link in origin order.
        if (++i >= v.size() || v[i]->idEnlace == e.idEnlace) break;
      }
    }
  }
  // Adds an entry for the trunk node unless a link from it to itself is already there. Its final
  // node is left unset and its id is -1, marking that it is no real link. CostearTX goes through
  // this list by initial node, so the entry gives the trunk node its turn there.
  if (BuscarEnlace(r.Enlaces, troncal, troncal) == nullptr) {
    TEnlaceUso u;
    u.idNodoInicial = troncal;
    u.idEnlace = -1;
    r.Enlaces.push_back(u);
  }
  std::stable_sort(r.Trayectos.begin(), r.Trayectos.end(), Clave);
  std::stable_sort(
      r.Enlaces.begin(), r.Enlaces.end(), [](const TEnlaceUso& a, const TEnlaceUso& b) {
        return std::tie(a.idNodoInicial, a.idNodoFinal) < std::tie(b.idNodoInicial, b.idNodoFinal);
      });
  return r;
}

// Stores a value for the ordered pair: the origin's number goes in the high 32 bits and the
// destination's in the low 32, so (A, B) and (B, A) are different keys. Values are only appended
// here; Cerrar must run before the first Valor.
void TValoresPorPar::Poner(const std::string& origen, const std::string& destino, double valor) {
  if (cerrado_) throw std::logic_error("TValoresPorPar: Poner after Cerrar");
  const std::uint64_t clave = static_cast<std::uint64_t>(Nodo(origen)) << 32 | Nodo(destino);
  valores_.emplace_back(clave, valor);
}

// Numbers follow first appearance: a new id takes the map's size before insertion, and a known id
// keeps its number. Keys stay compact because they hold these numbers instead of the texts.
std::uint32_t TValoresPorPar::Nodo(const std::string& id) {
  return nodos_.try_emplace(id, static_cast<std::uint32_t>(nodos_.size())).first->second;
}

// Sorts by key and compacts in place. The sort must be stable, since insertion order decides which
// repeated value survives: (k1, 5), (k2, 7), (k1, 9) sorts to (k1, 5), (k1, 9), (k2, 7) and ends
// as (k1, 9), (k2, 7).
void TValoresPorPar::Cerrar() {
  std::stable_sort(valores_.begin(), valores_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // A pair given more than once keeps the last of its values.
  std::size_t n = 0;
  for (const auto& v : valores_) {
    if (n > 0 && valores_[n - 1].first == v.first) {
      valores_[n - 1].second = v.second;
    } else {
      valores_[n++] = v;
    }
  }
  valores_.resize(n);
  valores_.shrink_to_fit();
  cerrado_ = true;
}

// Looks both ids up without adding them, then searches the sorted keys. An unknown id or a pair
// never given yields none, which callers can tell apart from a stored zero.
std::optional<double> TValoresPorPar::Valor(const std::string& origen,
                                            const std::string& destino) const {
  if (!cerrado_) throw std::logic_error("TValoresPorPar: Valor before Cerrar");
  const auto o = nodos_.find(origen);
  const auto d = nodos_.find(destino);
  if (o == nodos_.end() || d == nodos_.end()) return std::nullopt;
  const std::uint64_t clave = static_cast<std::uint64_t>(o->second) << 32 | d->second;
  const auto it = std::lower_bound(valores_.begin(), valores_.end(), clave,
                                   [](const auto& v, std::uint64_t k) { return v.first < k; });
  if (it == valores_.end() || it->first != clave) return std::nullopt;
  return it->second;
}

// Gives an id its index in `nombres`, so a number turns back into its text by plain indexing. The
// two containers must grow together; adding to one elsewhere would break the match.
std::uint32_t TCaminosRed::Numero(std::vector<std::string>& nombres,
                                  std::unordered_map<std::string, std::uint32_t>& numeros,
                                  const std::string& id) {
  const auto [it, nuevo] = numeros.try_emplace(id, static_cast<std::uint32_t>(nombres.size()));
  if (nuevo) nombres.push_back(id);
  return it->second;
}

TCaminosRed::TCaminosRed(
    const std::set<TParLocalidades>& pares, const std::string& principal,
    const std::vector<TEnlaceTX>& enlaces, const TTrayectos& trayectos,
    const std::vector<TCentral>& centrales,
    const std::function<std::string(const std::string&, const std::string&)>& zona)
    : principal_(principal) {
  for (const TCentral& c : centrales)
    centrales_.try_emplace({c.idOperador, c.idCentral},
                           TCentralRuta{c.idLocalidad, c.idCentralSuperior, c.ClaseCentral});
  // Links from a node to itself are dropped, because PrimeroDe could otherwise return the same
  // node again and the walk would be reported as a cycle.
  const std::vector<const TEnlaceTX*> v = PorOrigen(enlaces, true);
  // The main path of b: its rows by final node (the first row where several end at one node).
  std::map<std::tuple<std::string, std::string>, const TTramoRed*, std::less<>> porFinal;
  for (const TTramoRed& t : trayectos.Trayectos)
    porFinal.emplace(std::tie(t.idLocalidadOrigen, t.idNodoFinal), &t);
  const auto enTrayecto = [&](const std::string& b, const std::string& nodo) -> const TTramoRed* {
    const auto it = porFinal.find(std::tie(b, nodo));
    return it == porFinal.end() ? nullptr : it->second;
  };
  // The pair's rows by node numbers: a row is added once.
  std::set<std::pair<std::uint32_t, std::uint32_t>> claves;
  for (const auto& [a, b] : pares) {
    // A pair whose origin has no outgoing link is not registered at all, so Cargar will later find
    // no entry for it and ignore its traffic.
    const TEnlaceTX* e = PrimeroDe(v, a);
    if (e == nullptr) continue;
    const auto par = static_cast<std::uint32_t>(pares_.size());
    TPar p;
    p.Origen = Numero(localidades_, numLocalidad_, a);
    p.Destino = Numero(localidades_, numLocalidad_, b);
    // Every row of the pair lies in the zone of its two localities.
    p.Zona = zona(a, b);
    pares_.push_back(std::move(p));
    // Index from the two locality numbers, packed as in TValoresPorPar, to the position in pares_.
    // Cargar uses it to reach the pair's totals without touching the rows.
    parDe_.emplace(static_cast<std::uint64_t>(pares_.back().Origen) << 32 | pares_.back().Destino,
                   par);
    const std::size_t desde = filas_.size();
    claves.clear();
    // Adds a row to the current pair and says whether it was new. The number of the pair ties the
    // row to its totals, so the load is held once and not copied to every row until Terminar.
    const auto agregar = [&](const std::string& ni, const std::string& nf, std::int32_t idEnlace) {
      const std::uint32_t i = Numero(nodos_, numNodo_, ni), f = Numero(nodos_, numNodo_, nf);
      if (!claves.emplace(i, f).second) return false;
      filas_.push_back({par, i, f, idEnlace});
      return true;
    };
    std::set<std::string> vistos{a};
    while (e != nullptr) {
      const std::string o = e->idNodoOrigen, c = e->idNodoCorresponsal;
      // Climbs from a link by link. The walk is done once a newly added link touches b, as happens
      // when b lies above a.
      if (agregar(o, c, e->idEnlace) && (b == o || b == c)) break;
      // The climb has met the main path of b, so the rest is b's own path read from this node back
      // down to b. With links A-N, B-N and N-P and the pair (A, B), the climb adds (A, N), finds N
      // on the path of B, adds (B, N) and stops. The descending rows keep the direction of the
      // main path.
      if (const TTramoRed* t = enTrayecto(b, c)) {
        std::set<std::string> bajados;
        while (t != nullptr) {
          if (!bajados.insert(t->idNodoInicial).second)
            throw ECalculo(MensajeCiclo(t->idNodoInicial, t->idEnlace));
          agregar(t->idNodoInicial, t->idNodoFinal, t->idEnlace);
          if (t->idNodoInicial == b) break;
          t = enTrayecto(b, t->idNodoInicial);
        }
        break;
      }
      if (!vistos.insert(c).second) throw ECalculo(MensajeCiclo(c, e->idEnlace));
      // When no link leaves c the loop ends without reaching b, and the rows gathered so far
      // remain.
      e = PrimeroDe(v, c);
    }
    // The pairs come in key order; the rows of one pair go in node order.
    std::sort(filas_.begin() + static_cast<std::ptrdiff_t>(desde), filas_.end(),
              [this](const TFila& x, const TFila& y) {
                // Node numbers reflect first appearance, not alphabetical order, so the comparison
                // has to go through the names.
                return std::tie(nodos_[x.NodoInicial], nodos_[x.NodoFinal]) <
                       std::tie(nodos_[y.NodoInicial], nodos_[y.NodoFinal]);
              });
  }
}

// Adds one traffic row to the totals of its locality pair. It may be called many times before
// Terminar, which then spreads each total over the pair's rows. The three value tables must
// already be closed, or Valor raises logic_error.
void TCaminosRed::Cargar(const TFilaE1& f, const TValoresPorPar& e1ix, const TValoresPorPar& memin,
                         const TValoresPorPar& mexmin) {
  // A row without E1 is dropped whole, including its minutes and interconnection E1.
  if (f.E1 == 0 || f.ClaseCentralOrigen == "IX" || f.ClaseCentralDestino == "IX") return;
  const auto central = [&](const std::string& id) -> const TCentralRuta* {
    const auto it = centrales_.find({f.idOperador, id});
    return it == centrales_.end() ? nullptr : &it->second;
  };
  const TCentralRuta* co = central(f.idCentralOrigen);
  const TCentralRuta* cd = central(f.idCentralDestino);
  const std::string lo = co ? co->idLocalidad : std::string();
  const std::string ld = cd ? cd->idLocalidad : std::string();
  if (common::EsBlancoOCero(lo) || common::EsBlancoOCero(ld)) return;
  const auto o = numLocalidad_.find(lo);
  const auto d = numLocalidad_.find(ld);
  if (o == numLocalidad_.end() || d == numLocalidad_.end()) return;
  const auto it = parDe_.find(static_cast<std::uint64_t>(o->second) << 32 | d->second);
  // Pairs are directional: a row from lo to ld counts only when exactly (lo, ld) was registered,
  // and a row in the direction that was left out adds nothing.
  if (it == parDe_.end()) return;
  // The uplink to the exchange's own superior in the principal locality carries one E1 more.
  const bool alSuperior =
      ld == principal_ && co != nullptr && f.idCentralDestino == co->idCentralSuperior;
  const bool local = co != nullptr && (co->ClaseCentral == "LS" || co->ClaseCentral == "TLS");
  const std::optional<double> ix = e1ix.Valor(f.idNodoOrigen, f.idNodoDestino);
  const std::optional<double> m1 = memin.Valor(f.idNodoOrigen, f.idNodoDestino);
  const std::optional<double> m2 = memin.Valor(f.idNodoDestino, f.idNodoOrigen);
  const std::optional<double> x1 = mexmin.Valor(f.idNodoOrigen, f.idNodoDestino);
  const std::optional<double> x2 = mexmin.Valor(f.idNodoDestino, f.idNodoOrigen);
  TPar& p = pares_[it->second];
  // For example, a row of 4 E1 from an "LS" exchange to its superior in the principal locality
  // adds 5, while the same row from an exchange of class "RSU" adds 4.
  p.E1 += f.E1 + ((alSuperior && local) ? 1 : 0);
  // Each value is rounded before it is added, so the total is a sum of rounded terms. Minutes are
  // taken in both directions of the node pair, but the interconnection E1 only in the row's own
  // direction.
  if (ix) p.E1ix += R4(*ix);
  if (m1) p.Minutos += R4(*m1);
  if (m2) p.Minutos += R4(*m2);
  if (x1) p.MinutosIX += R4(*x1);
  if (x2) p.MinutosIX += R4(*x2);
}

// Turns the pair totals into loaded rows and adds them to the main paths and links in `trayectos`.
// Those loads are zeroed first, so running it twice does not double them; the totals in pares_ are
// read and left as they are.
std::vector<TTramoRed> TCaminosRed::Terminar(TTrayectos& trayectos) const {
  // The loads are this run's alone.
  for (TTramoRed& t : trayectos.Trayectos) t.E1 = t.E1ix = t.Minutos = t.MinutosIX = 0;
  for (TEnlaceUso& u : trayectos.Enlaces) u.E1 = u.E1ix = u.Minutos = u.MinutosIx = 0;
  // The loads of the main paths and of the links: the first row of each key, as stored.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, TTramoRed*, std::less<>>
      tramo;
  for (TTramoRed& t : trayectos.Trayectos)
    tramo.emplace(
        std::tie(t.idLocalidadOrigen, t.idLocalidadDestino, t.idNodoInicial, t.idNodoFinal), &t);
  std::map<std::tuple<std::string, std::string>, TEnlaceUso*, std::less<>> enlace;
  for (TEnlaceUso& u : trayectos.Enlaces)
    enlace.emplace(std::tie(u.idNodoInicial, u.idNodoFinal), &u);
  const auto buscar = [](auto& indice, const auto& clave) {
    const auto it = indice.find(clave);
    return it == indice.end() ? nullptr : it->second;
  };
  std::vector<TTramoRed> cargados;
  for (const TFila& c : filas_) {
    const TPar& p = pares_[c.Par];
    if (p.E1 == 0 && p.E1ix == 0 && p.Minutos == 0 && p.MinutosIX == 0) continue;
    const std::string& lo = localidades_[p.Origen];
    const std::string& ld = localidades_[p.Destino];
    const std::string& ni = nodos_[c.NodoInicial];
    const std::string& nf = nodos_[c.NodoFinal];
    TTramoRed r;
    r.idLocalidadOrigen = lo;
    r.idLocalidadDestino = ld;
    r.idNodoInicial = ni;
    r.idNodoFinal = nf;
    r.idEnlace = c.idEnlace;
    r.idZona = p.Zona;
    r.E1 = p.E1;
    r.E1ix = p.E1ix;
    r.Minutos = p.Minutos;
    r.MinutosIX = p.MinutosIX;
    cargados.push_back(std::move(r));
    // A pair with minutes but no E1 of either kind still yields its row in the result, but adds
    // nothing to the main paths or links.
    if (p.E1 == 0 && p.E1ix == 0) continue;
    if (lo == principal_ && ld == principal_) continue;
    // The main path to load is that of the end which is not the principal locality; when neither
    // end is, it is the origin's path.
    const std::string& l = lo != principal_ ? lo : ld;
    TTramoRed* t = buscar(tramo, std::tie(l, principal_, ni, nf));
    // The pair's route may cross a link in the opposite direction to the stored row, so the
    // swapped nodes are tried next. A row found neither way is not on this main path and is
    // skipped.
    if (t == nullptr) t = buscar(tramo, std::tie(l, principal_, nf, ni));
    if (t != nullptr) {
      t->E1 += p.E1;
      t->E1ix += R4(p.E1ix);
      t->Minutos += p.Minutos;
      t->MinutosIX += R4(p.MinutosIX);
    }
    // Links are shared by all localities, so this search has no locality in its key and also finds
    // the part of the route that descends to the destination.
    TEnlaceUso* u = buscar(enlace, std::tie(ni, nf));
    if (u == nullptr) u = buscar(enlace, std::tie(nf, ni));
    if (u != nullptr) {
      u->E1 += p.E1;
      u->E1ix += R4(p.E1ix);
      u->Minutos += p.Minutos;
      u->MinutosIx += R4(p.MinutosIX);
    }
  }
  return cargados;
}

// Builds a node for the lower end of each loaded link, so the links must have passed through
// TCaminosRed::Terminar first. A loaded link whose node has no repeater stops the calculation.
std::vector<TNodoRed> CalcularNodosTX(const std::vector<TEnlaceUso>& enlaces,
                                      const std::vector<TRepetidora>& repetidoras,
                                      const std::string& troncal,
                                      const std::function<std::int32_t(std::int32_t)>& altura) {
  std::vector<TNodoRed> nodos;
  const auto repetidora = [&](const std::string& id) -> const TRepetidora* {
    for (const TRepetidora& r : repetidoras)
      if (r.idRepetidora == id) return &r;
    return nullptr;
  };
  const auto existe = [&](const std::string& id) {
    return std::any_of(nodos.begin(), nodos.end(),
                       [&](const TNodoRed& n) { return n.idNodo == id; });
  };
  // A node takes its site from the repeater; its operator and network from the link it ends,
  // or from the repeater for the principal node, which ends none.
  const auto nodo = [&](const TRepetidora& r, std::int32_t idOperador, std::int32_t idRed) {
    TNodoRed n;
    n.idNodo = r.idRepetidora;
    n.TipoNodo = r.TipoRepetidora;
    n.AlturaTorre = altura(r.Altura);
    n.NombreNodo = r.NombreRepetidora;
    n.idOperador = idOperador;
    n.idRed = idRed;
    return n;
  };
  for (const TEnlaceUso& e : enlaces) {
    if (e.E1 == 0 && e.E1ix == 0) continue;
    // When several loaded links leave one node, the first in list order sets its E1, operator and
    // network, and the others are passed over.
    if (existe(e.idNodoInicial)) continue;
    const TRepetidora* r = repetidora(e.idNodoInicial);
    if (r == nullptr)
      throw ECalculo("No existe la repetidora para el enlace " + std::to_string(e.idEnlace) +
                     ". Verificar datos de importación.");
    TNodoRed n = nodo(*r, e.idOperador, e.idRed);
    n.E1 = e.E1;
    n.E1ix = R4(e.E1ix);
    nodos.push_back(std::move(n));
  }
  // The trunk node is added last, without E1, and only if no loaded link already produced it.
  // Unlike above, a missing repeater here is not an error.
  if (const TRepetidora* r = repetidora(troncal); r != nullptr && !existe(troncal))
    nodos.push_back(nodo(*r, r->idOperador, r->idRed));
  return nodos;
}

// Prices the network in stages for each link: multiplexer, then radio or fibre, then the lower
// node's infrastructure. Besides returning ledger rows, it fills the cost columns of the links and
// the item columns of the nodes, so it needs the loads and nodes computed beforehand.
std::vector<TFilaELEM> CostearTX(std::vector<TEnlaceUso>& enlaces, std::vector<TNodoRed>& nodos,
                                 const TCatalogoRegional& cat, long double fu, long double fo) {
  std::vector<TFilaELEM> filas;
  const auto precio = [&](const std::string& item) { return cat.Base.Precio(item, 1); };
  const auto buscarNodo = [&](const std::string& id) -> TNodoRed* {
    for (TNodoRed& n : nodos)
      if (n.idNodo == id) return &n;
    return nullptr;
  };
  // The costs and counts are this run's alone.
  for (TEnlaceUso& e : enlaces)
    e.CostoRadios = e.CostoAntenas = e.CostoMUX = e.CostoFibraEInfr = {};
  // Counting has to finish before pricing starts: the infrastructure of a node depends on its
  // incoming and outgoing radios together, and those come from links anywhere in the list.
  for (TNodoRed& n : nodos) n.CantAntenas = n.CantRadiosEntrantes = n.CantRadiosSalientes = 0;
  for (const TEnlaceUso& e : enlaces) {
    if (e.MedioTX != "RADIO") continue;
    if (TNodoRed* n = buscarNodo(e.idNodoInicial)) {
      ++n->CantAntenas;
      ++n->CantRadiosSalientes;
    }
    if (TNodoRed* n = buscarNodo(e.idNodoFinal)) {
      ++n->CantAntenas;
      ++n->CantRadiosEntrantes;
    }
  }
  const TEspecTX* cable = nullptr;
  const TEspecTX* item38 = nullptr;
  // Only the first row of each subcomponent is used; the pointers stay null when there is none,
  // and the lines that depend on them are then left out.
  for (const TEspecTX& s : cat.Base.Especificaciones) {
    if (cable == nullptr && s.idSubcomponente == "34") cable = &s;
    if (item38 == nullptr && s.idSubcomponente == "38") item38 = &s;
  }
  for (TEnlaceUso& e : enlaces) {
    if (e.idNodoInicial == e.idNodoFinal) continue;
    const std::string& n = e.idNodoInicial;
    const std::string ref = std::to_string(e.idEnlace);
    const auto lineaEnlace = [&](const std::string& sub, const std::string& origen,
                                 const std::string& item) {
      TFilaELEM f;
      f.idComponente = kCompTXRegional;
      f.idSubcomponente = sub;
      f.idOrigen = origen;
      f.idReferencia = ref;
      f.idNodoInicial = e.idNodoInicial;
      f.idNodoFinal = e.idNodoFinal;
      f.idItem = item;
      return f;
    };
    // A: the multiplexer of the lower node.
    TNodoRed* nodo = n.empty() ? nullptr : buscarNodo(n);
    if (nodo != nullptr && nodo->TipoNodo != "PASIVA") {
      const double e1 = nodo->E1.value_or(0);
      std::optional<TEquipoTX> eq;
      std::string sub;
      // Above 16 E1 an SDH multiplexer is sought whatever the medium. From there down to just
      // above 0 a PDH one is sought, but only on fibre: 10 E1 over radio gets no multiplexer line.
      if (e1 > 16) {
        eq = cat.Base.SDH(1, RoundEntero(e1));
        sub = "31";
      } else if (e1 > 0 && e.MedioTX == "FIBRA") {
        eq = cat.Base.PDH(1, RoundEntero(e1));
        sub = "32";
        // With no PDH equipment in the catalogue an empty one stands in, so a line with quantity 0
        // is still written. A missing SDH equipment leaves no line.
        if (!eq) eq.emplace();
      }
      if (eq) {
        nodo->idItemMUX = eq->idItem;
        nodo->CantMUX = eq->Cantidad;
        if (!eq->idItem.empty() || sub == "32") {
          const platform::Currency p = precio(eq->idItem);
          TFilaELEM f = lineaEnlace(sub, n, eq->idItem);
          f.Capacidad = e1;
          f.Cantidad = eq->Cantidad;
          f.CostoUnit = p;
          f.CostoTotal = Importe(eq->Cantidad, p);
          e.CostoMUX = Sumar(e.CostoMUX, f.CostoTotal);
          filas.push_back(f);
        }
      }
    }
    // B: the link.
    if (e.MedioTX == "RADIO") {
      for (const bool inferior : {true, false}) {
        TNodoRed* x = buscarNodo(inferior ? e.idNodoInicial : e.idNodoFinal);
        if (x == nullptr) continue;
        // The antenna is chosen by the link's length, so both ends get the same model; the radio
        // further down is chosen by the E1 of each node and may differ between ends.
        const std::optional<std::string> antena = cat.Antena(RoundEntero(e.DistanciaEnlace));
        if (antena && !antena->empty()) {
          const platform::Currency p = precio(*antena);
          TFilaELEM f = lineaEnlace("32", x->idNodo, *antena);
          f.Capacidad = e.E1;
          f.Cantidad = 1;
          f.CostoUnit = f.CostoTotal = p;
          e.CostoAntenas = Sumar(e.CostoAntenas, p);
          filas.push_back(f);
        }
        const std::string radio = cat.Radio(RoundEntero(x->E1.value_or(0))).value_or("");
        (inferior ? x->idItemRadioSaliente : x->idItemRadioEntrante) = radio;
        if (!radio.empty()) {
          const platform::Currency p = precio(radio);
          TFilaELEM f = lineaEnlace("32", x->idNodo, radio);
          f.Capacidad = e.E1;
          // Half a radio is charged at each end, so a link whose two nodes are both present adds
          // up to 2 x 0.5 = 1, provided both ends have a radio item. Antennas are charged whole at
          // each end.
          f.Cantidad = 0.5;
          f.CostoUnit = p;
          f.CostoTotal = Importe(0.5L, p);
          e.CostoRadios = Sumar(e.CostoRadios, f.CostoTotal);
          filas.push_back(f);
        }
      }
    } else if (e.MedioTX == "FIBRA" && e.DistanciaEnlace > 0) {
      const long double d = e.DistanciaEnlace;
      // Stays 0 when the specification has no cable item. The installation quantity is k x d, so
      // without cable an installation line shows quantity 0.
      long double k = 0;
      if (cable != nullptr && !cable->idItemInsumo.empty()) {
        k = 1;
        const platform::Currency p = precio(cable->idItemInsumo);
        TFilaELEM f = lineaEnlace("34", n, cable->idItemInsumo);
        f.FactorUtilizacion = static_cast<double>(fu);
        f.Capacidad = e.E1;
        // The quantity is the real length, while the total also carries the utilisation: with d =
        // 20 and fu = 0.8 the line shows 20 but is charged as 20 / 0.8 = 25 units.
        f.Cantidad = static_cast<double>(k * d);
        f.CostoUnit = p;
        // Divided by the utilisation, as the local rings' and the signalling cable are: the
        // spare capacity of a cable adds to the cost of what is used, never takes from it.
        f.CostoTotal = Importe(Dividir(d * k, fu, "utilización del cable"), p);
        e.CostoFibraEInfr = Sumar(e.CostoFibraEInfr, f.CostoTotal);
        filas.push_back(f);
      }
      if (cable != nullptr && !cable->idItemInstalacion.empty()) {
        const platform::Currency p = precio(cable->idItemInstalacion);
        TFilaELEM f = lineaEnlace("34", n, cable->idItemInstalacion);
        f.Capacidad = e.E1;
        f.Cantidad = static_cast<double>(k * d);
        f.CostoUnit = p;
        f.CostoTotal = Importe({k, d}, p);
        e.CostoFibraEInfr = Sumar(e.CostoFibraEInfr, f.CostoTotal);
        filas.push_back(f);
      }
      // The infrastructure of the Espec row over the link's length.
      for (const TEspecTX& s : cat.Base.Especificaciones) {
        if (s.idComponente != kCompTXRegional || s.idSubcomponente != "33") continue;
        const long double w =
            common::Redondear(static_cast<double>(cat.Base.LimitarDistancia(d)), 4);
        // LineasEspecificacion appends a variable number of lines, so the previous size marks
        // where the new ones begin and only those are added to the link's cost.
        const std::size_t desde = filas.size();
        LineasEspecificacion(cat.Base, s, d, w, fo, lineaEnlace("33", n, {}), filas);
        for (std::size_t i = desde; i < filas.size(); ++i)
          e.CostoFibraEInfr = Sumar(e.CostoFibraEInfr, filas[i].CostoTotal);
      }
    }
    // C: the infrastructure of the lower node of a link that is not fibre.
    if (e.MedioTX == "FIBRA" || nodo == nullptr) continue;
    const std::int32_t r = nodo->CantRadiosEntrantes + nodo->CantRadiosSalientes;
    const auto lineaNodo = [&](const std::string& sub, const std::string& item) {
      TFilaELEM f;
      f.idComponente = kCompTXRegional;
      f.idSubcomponente = sub;
      f.idReferencia = nodo->idNodo;
      f.idItem = item;
      f.Capacidad = r;
      return f;
    };
    // Collects the tower's area and, except on "TERMINAL" nodes, that of the works; the fence
    // further down is measured from this sum, so it must come after both.
    long double area = 0;
    if (const std::optional<std::string> tipo = cat.TipoTorre(r, nodo->TipoNodo)) {
      if (const auto torre = cat.Torre(*tipo, nodo->AlturaTorre)) {
        area = torre->second;
        if (!torre->first.empty()) {
          nodo->idItemTorre = torre->first;
          const platform::Currency p = precio(torre->first);
          TFilaELEM f = lineaNodo("33", torre->first);
          f.Cantidad = nodo->AlturaTorre;
          f.CostoUnit = p;
          f.CostoTotal = Importe(nodo->AlturaTorre, p);
          filas.push_back(f);
        }
      }
    }
    const std::optional<TObraTX> obra = cat.Obra(r, nodo->TipoNodo);
    // A "TERMINAL" node gets no hut or shelter line, yet it can still have a fence, measured from
    // the tower area alone.
    if (nodo->TipoNodo != "TERMINAL") {
      if (obra) area += obra->Area;
      for (const std::string& item :
           {obra ? obra->idCaseta : std::string(), obra ? obra->idShelter : std::string()}) {
        if (common::EsBlancoOCero(item)) continue;
        TFilaELEM f = lineaNodo("33", item);
        f.Cantidad = 1;
        f.CostoUnit = f.CostoTotal = precio(item);
        filas.push_back(f);
      }
    }
    if (obra && !common::EsBlancoOCero(obra->idCerramiento)) {
      // The fence is charged by perimeter, not by area: a tower area of 64 plus works of 36 gives
      // 100, a square of side 10 and a length of 40.
      const double largo = LongitudCerramiento(area);
      const platform::Currency p = precio(obra->idCerramiento);
      TFilaELEM f = lineaNodo("33", obra->idCerramiento);
      f.Cantidad = largo;
      f.CostoUnit = p;
      f.CostoTotal = Importe(largo, p);
      filas.push_back(f);
    }
    if (item38 != nullptr && !common::EsBlancoOCero(item38->idItemInsumo)) {
      TFilaELEM f = lineaNodo("38", item38->idItemInsumo);
      // The line template fills the capacity with the number of radios; this item does not depend
      // on them, so the field is emptied.
      f.Capacidad.reset();
      f.Cantidad = 1;
      f.CostoUnit = f.CostoTotal = precio(item38->idItemInsumo);
      filas.push_back(f);
    }
    for (const std::string& item : cat.Energia(r, nodo->TipoNodo)) {
      if (common::EsBlancoOCero(item)) continue;
      TFilaELEM f = lineaNodo("33", item);
      f.Cantidad = 1;
      // Power items are priced at a scale equal to the node's radio count, whereas the other items
      // here use scale 1.
      f.CostoUnit = f.CostoTotal = cat.Base.Precio(item, r);
      filas.push_back(f);
    }
  }
  return filas;
}

// Writes one synchronisation line per input row, all under the reference "SINCRO" and with no
// nodes.
std::vector<TFilaELEM> CostearSincronismo(
    const std::vector<TTipifSincro>& tipificacion, std::int64_t equiposSDH,
    const std::function<platform::Currency(const std::string&, long double)>& precio) {
  std::vector<TFilaELEM> filas;
  for (const TTipifSincro& t : tipificacion) {
    long double q = t.Cantidad;
    // Rows flagged this way are quantities per SDH multiplexer: 2 units with 5 multiplexers make
    // 10. With none the line remains, with quantity 0.
    if (t.SegunMultiplexores) q *= static_cast<long double>(equiposSDH);
    const platform::Currency p = precio(t.idItem, 1);
    TFilaELEM f;
    f.idComponente = kCompTXRegional;
    f.idSubcomponente = "37";
    f.idReferencia = "SINCRO";
    f.idItem = t.idItem;
    f.Cantidad = static_cast<double>(q);
    f.CostoUnit = p;
    f.CostoTotal = Importe(q, p);
    filas.push_back(f);
  }
  return filas;
}

}  // namespace client
