// The local rings of a locality, their costs and the signalling network: the pure rules.
#include "client/model/core/transmission/AnillosLocales.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/DistanciaGeografica.h"
#include "common/Util8.h"

namespace client {

namespace {

// Turns exchange rows into ring nodes, joins the nodes under each superior into closed rings, and
// prices their equipment, cable and infrastructure. GenerarInfoTX feeds ArmarAnillos, which has
// TrazarAnillo walk each group and cut it into sub-rings when it is too large.
// CalcularTraficoAnillos must run before CostearAnillos, which sizes equipment by E1Anillo and
// skips rings without it. Signalling takes its own path, from GenerarInfoSenal to
// CostearSenalizacion, and shares the distance rule and the specification pricing with the rings.
constexpr const char* kPseudoSuperior = "NO";

// A point of the ring walk: a node id, the exchange it stands for and its coordinates.
struct TPunto {
  std::string id, equiv, lat, lon;
  // An id of "0" counts as not set, like a blank one, so the ring walk takes its start from the
  // next node's superior.
  bool Puesto() const { return !(common::EsBlancoOCero(id) || id == "0"); }
};

double Metros(long double v) {
  return static_cast<double>(Finito(v, "longitud de tramo"));
}

// Holds the units, route factor and decimal separator of one ring, so that its segments and the
// detours compared during insertion are measured by the same rule.
class TCaminante {
 public:
  TCaminante(std::string unidades, long double f, std::string separador)
      : u_(std::move(unidades)), f_(f), s_(std::move(separador)) {}

  TTramo Tramo(std::int32_t numero, const TPunto& o, const TPunto& d, std::int32_t sub) const {
    TTramo t;
    t.Segmento = numero;
    t.idCentralOrigen = o.id;
    t.idCentralOrigenEquiv = o.equiv;
    t.idCentralDestino = d.id;
    t.idCentralDestinoEquiv = d.equiv;
    t.Vo = o.lat;
    t.Ho = o.lon;
    t.Vd = d.lat;
    t.Hd = d.lon;
    t.LongitudLineaRecta = Metros(DistanciaTX(u_, o.lat, o.lon, d.lat, d.lon, s_));
    // Derived from the straight length already stored as a double: 1000 with a factor of 1.4 gives
    // 1400.
    t.LongitudEnrutamiento = Metros(t.LongitudLineaRecta * f_);
    t.idAnilloTemp = sub;
    return t;
  }
  long double Distancia(const std::string& lat1, const std::string& lon1, const std::string& lat2,
                        const std::string& lon2) const {
    return DistanciaTX(u_, lat1, lon1, lat2, lon2, s_);
  }

 private:
  std::string u_;
  long double f_;
  std::string s_;
};

TPunto Punto(const TNodoTX& n) {
  return {n.idCentral, n.idCentralEquiv, n.latitud, n.longitud};
}
TPunto Superior(const TNodoTX& n) {
  return {n.idCentralSuperior, n.idCentralSuperiorEquiv, n.latitudSup, n.longitudSup};
}
TPunto Origen(const TTramo& t) {
  return {t.idCentralOrigen, t.idCentralOrigenEquiv, t.Vo, t.Ho};
}
TPunto Destino(const TTramo& t) {
  return {t.idCentralDestino, t.idCentralDestinoEquiv, t.Vd, t.Hd};
}

std::string MensajeCiclo(const std::string& superior) {
  return "El anillo de " + superior +
         " no se cierra: un nodo repetido o un ciclo en sus tramos. Verificar datos de centrales.";
}

// Numbers the segments of the ring (sub-ring b) in ring order from s.
void NumerarTramos(std::vector<TTramo>& temp, const TPunto& s, std::int32_t b) {
  // Follows the links from destination to next origin until it is back at s or no segment
  // continues. With b at 0 it accepts segments of any sub-ring and marks them 0; otherwise it
  // stays within sub-ring b. Numbers restart at 1 on each call, so they are unique only within a
  // sub-ring.
  std::int32_t c = 0;
  std::string nodo = s.id;
  const std::size_t limite = temp.size();
  for (;;) {
    auto it = std::find_if(temp.begin(), temp.end(), [&](const TTramo& t) {
      return t.idCentralOrigen == nodo && (b == 0 || t.idAnilloTemp == b);
    });
    if (it == temp.end()) return;
    // More steps than segments means the walk is going round a loop that does not pass through s,
    // and it would never end.
    if (static_cast<std::size_t>(c) >= limite) throw ECalculo(MensajeCiclo(s.id));
    it->Segmento = ++c;
    it->idAnilloTemp = b;
    nodo = it->idCentralDestino;
    if (nodo == s.id) return;
  }
}

// Walks the ring from s and cuts it at each t-th segment, so a sub-ring holds s and up to t - 1
// other nodes. With t = 4 and nodes 1 to 6, the segment 3→4 is replaced by 3→s, closing sub-ring
// 1, and s→4, opening sub-ring 2.
void PartirAnillo(std::vector<TTramo>& temp, const TPunto& s, std::int32_t t,
                  const TCaminante& cam) {
  std::vector<TTramo> tempX;
  std::int32_t m = 0;
  for (const TTramo& x : temp) m = std::max(m, x.Segmento);
  std::int32_t a = 1, i = 1;
  std::string nodo = s.id;
  std::size_t pasos = 0;
  for (;;) {
    auto it = std::find_if(temp.begin(), temp.end(),
                           [&](const TTramo& x) { return x.idCentralOrigen == nodo; });
    if (it == temp.end()) break;
    if (++pasos > temp.size()) throw ECalculo(MensajeCiclo(s.id));
    it->idAnilloTemp = a;
    // The segment that returns to s is not cut, as it already closes the current sub-ring.
    if (i >= t && it->idCentralDestino != s.id) {
      // The cut segment stays in the vector, but its mark of -1 keeps it out of later numbering
      // and out of the finished rings, which look for 0 or higher.
      it->Eliminado = true;
      it->idAnilloTemp = -1;
      // These numbers are provisional and repeat from one cut to the next; the numbering of each
      // sub-ring afterwards replaces them.
      tempX.push_back(cam.Tramo(m + 1, Origen(*it), s, a));
      tempX.push_back(cam.Tramo(m + 2, s, Destino(*it), a + 1));
      ++a;
      // Stands for the new segment s→destination, the first of the next sub-ring; the increment
      // below then counts the segment that follows it.
      i = 1;
    }
    nodo = it->idCentralDestino;
    if (nodo == s.id) break;
    ++i;
  }
  // Added only after the walk. Inserting earlier could invalidate the iterator and would put a
  // second segment with the same origin in the path of the search.
  temp.insert(temp.end(), tempX.begin(), tempX.end());
}

}  // namespace

// Only "BCPM" takes the V-H formula and uses the separator; other units are treated as geographic
// coordinates.
long double DistanciaTX(const std::string& unidades, const std::string& lat1,
                        const std::string& lon1, const std::string& lat2, const std::string& lon2,
                        const std::string& separador) {
  if (unidades == "BCPM") return DistanciaVH(lat1, lon1, lat2, lon2, separador);
  return DistanciaGeografica(lat1, lon1, lat2, lon2);
}

// A factor of 0 counts as not given and becomes 1.4, so route lengths do not collapse to 0.
long double FactorRuta(long double factorLE) {
  return factorLE == 0 ? 1.4L : factorLE;
}

double LongitudCerramiento(long double area) {
  // Written as a negated comparison so that NaN is refused along with negative areas.
  if (!(area >= 0)) throw ECalculo("Área de nodo negativa o no válida.");
  // The perimeter of a square of that area, to one decimal: 10000 gives 400.
  return common::Redondear(static_cast<double>(4 * std::sqrt(area)), 1);
}

// 0 is read as no reduction and gives 1, the same as 100; 25 gives 0.25.
long double FactorPorcentaje(long double porcentaje) {
  return porcentaje == 0 ? 1.0L : porcentaje / 100.0L;
}

// Keeps a row only when the exchange and its superior are both found for the operator, both lie in
// the locality and neither is of class IX. A TLS row yields two nodes, other rows one.
std::vector<TNodoTX> GenerarInfoTX(const std::vector<TFilaBuildTX>& filas,
                                   const std::vector<TCentral>& centrales,
                                   const std::string& idLocalidad, double factorLE) {
  std::map<std::pair<std::int32_t, std::string>, const TCentral*> porId;
  // emplace does not overwrite, so the first exchange listed wins when operator and id are
  // repeated.
  for (const TCentral& c : centrales) porId.emplace(std::make_pair(c.idOperador, c.idCentral), &c);
  const auto buscar = [&](std::int32_t op, const std::string& id) -> const TCentral* {
    auto it = porId.find({op, id});
    return it == porId.end() ? nullptr : it->second;
  };
  std::vector<TNodoTX> nodos;
  for (const TFilaBuildTX& f : filas) {
    const TCentral* c = buscar(f.idOperador, f.idCentral);
    const TCentral* s = buscar(f.idOperador, f.idCentralSuperior);
    if (c == nullptr || s == nullptr || c->idLocalidad != idLocalidad ||
        s->idLocalidad != idLocalidad || c->ClaseCentral == "IX" || s->ClaseCentral == "IX")
      continue;
    TNodoTX n;
    n.idProyecto = f.idProyecto;
    n.idOperador = f.idOperador;
    n.idRed = f.idRed;
    n.idLocalidad = f.idLocalidad;
    n.NivelSup = f.NivelSup;
    n.idCentralSuperior = n.idCentralSuperiorEquiv = f.idCentralSuperior;
    n.NombreCentralSuperior = f.NombreCentralSuperior;
    n.ClaseCentralSuperior = f.ClaseCentralSuperior;
    n.idCentral = n.idCentralEquiv = f.idCentral;
    n.NombreCentral = f.NombreCentral;
    n.ClaseCentral = f.ClaseCentral;
    n.Nivel = f.Nivel;
    n.latitud = f.latitud;
    n.longitud = f.longitud;
    n.latitudSup = f.latitudSup;
    n.longitudSup = f.longitudSup;
    n.Unidades = f.Unidades == "NULL" ? "GRAD" : f.Unidades;
    n.LongitudLineaRecta = f.LongitudLineaRecta;
    // The truncated distance is a sort key for ArmarAnillos: 850.9 and 850.2 tie at 850 and are
    // then ordered by level and id.
    n.Ordenamiento = static_cast<std::int32_t>(Truncar(f.LongitudLineaRecta));
    n.FactorLE = factorLE;
    if (f.ClaseCentral != "TLS") {
      nodos.push_back(std::move(n));
      continue;
    }
    // The tandem-local exchange: its local half hangs from its own tandem half.
    TNodoTX tandem = n;
    n.NivelSup = 1;
    // For exchange A1 the local half keeps the id A1 and hangs from SA1, at the same coordinates.
    // Both halves keep A1 as their equivalent id, so an id that differs from its equivalent marks
    // a tandem half.
    n.idCentralSuperior = "S" + f.idCentral;
    n.idCentralSuperiorEquiv = f.idCentral;
    n.NombreCentralSuperior = f.NombreCentral;
    n.ClaseCentralSuperior = "TS";
    n.latitudSup = f.latitud;
    n.longitudSup = f.longitud;
    n.Ordenamiento = 0;
    nodos.push_back(std::move(n));
    tandem.NivelSup = 0;
    // With one shared superior, the tandem halves of an operator and network fall into the same
    // group in ArmarAnillos. The superior's coordinates are still those of the original row, and
    // the ring starts there.
    tandem.idCentralSuperior = tandem.idCentralSuperiorEquiv = kPseudoSuperior;
    tandem.idCentral = "S" + f.idCentral;
    tandem.idCentralEquiv = f.idCentral;
    tandem.Nivel = 1;
    tandem.ClaseCentral = "TS";
    tandem.LongitudLineaRecta = 0;
    tandem.Ordenamiento = 0;
    nodos.push_back(std::move(tandem));
  }
  return nodos;
}

void ValidarParametrosAnillos(const TParametrosAnillos& p) {
  // A maximum of 1 would make the divisor t - 1 in TrazarAnillo zero; 0 selects the default
  // instead.
  if (p.NumMaximoNodos != 0 && p.NumMaximoNodos < 2)
    throw ECalculo(
        "El número máximo de nodos por anillo (NumMaximoNodos) debe ser 0 o al menos 2.");
}

// Builds a closed ring from the superior of the first node listed. Groups below NumMinimoNodos are
// joined in list order; larger ones grow by insertion. The order of the list therefore shapes the
// result. After insertions the vector is not in ring order; Segmento carries that order.
TRingWalk TrazarAnillo(const std::vector<const TNodoTX*>& listados, std::int32_t cantidad,
                       const TParametrosAnillos& p) {
  ValidarParametrosAnillos(p);
  TRingWalk r;
  if (listados.empty()) return r;
  {
    // Segments are followed by origin id, so a repeated node would give two possible ways on from
    // the same point.
    std::set<std::string> vistos;
    for (const TNodoTX* n : listados)
      if (!vistos.insert(n->idCentral).second)
        throw ECalculo("El nodo " + n->idCentral + " aparece dos veces en el anillo de " +
                       n->idCentralSuperior + ". Verificar datos de centrales.");
  }
  // The units of the first node apply to the whole ring.
  const TCaminante cam(listados.front()->Unidades, FactorRuta(p.FactorLE), p.SeparadorDecimal);
  std::vector<TTramo>& temp = r.Tramos;
  std::int32_t k = 1;
  TPunto s, x;
  // s is the fixed start and x the point reached last. A node with the same id as x adds no
  // segment.
  const auto agregar = [&](const TNodoTX& n) {
    if (!s.Puesto()) s = Superior(n);
    if (!x.Puesto()) x = Superior(n);
    if (!common::EsBlancoOCero(x.id) && x.id != n.idCentral) {
      temp.push_back(cam.Tramo(k++, x, Punto(n), 0));
      x = Punto(n);
    }
  };
  const auto cerrar = [&] {
    if (x.id != "0") temp.push_back(cam.Tramo(k++, x, s, 0));
  };
  // This path returns without renumbering, because its segments were created in ring order and
  // already carry 1, 2, 3 and sub-ring 0.
  if (cantidad < p.NumMinimoNodos) {
    for (const TNodoTX* n : listados) agregar(*n);
    cerrar();
    return r;
  }
  // The starting ring is a triangle of the superior and the two first nodes, or a go-and-return
  // pair of segments when there is only one node.
  agregar(*listados[0]);
  if (listados.size() > 1) agregar(*listados[1]);
  cerrar();
  for (std::size_t j = 2; j < listados.size(); ++j) {
    const TNodoTX& n = *listados[j];
    // Cheapest insertion: the first segment of least detour (a detour of exactly 0 taken first
    // gives way to the next segment, as the running minimum starts at 0).
    std::int32_t m = 0;
    std::optional<std::int32_t> b;
    long double minimo = 0;
    for (const TTramo& t : temp) {
      if (t.Eliminado) continue;
      m = std::max(m, t.Segmento);
      // The length gained by passing through n: distances of 6 and 7 against a segment of 10 give
      // a detour of 3.
      const long double neta = cam.Distancia(t.Vo, t.Ho, n.latitud, n.longitud) +
                               cam.Distancia(t.Vd, t.Hd, n.latitud, n.longitud) -
                               t.LongitudLineaRecta;
      if (minimo == 0 || neta < minimo) {
        minimo = neta;
        b = t.Segmento;
      }
    }
    if (!b) continue;
    auto it =
        std::find_if(temp.begin(), temp.end(), [&](const TTramo& t) { return t.Segmento == *b; });
    if (it == temp.end()) continue;
    const TPunto o = Origen(*it), d = Destino(*it);
    temp.erase(it);
    // Numbering above the current maximum keeps Segmento unique during insertion, which the lookup
    // by number relies on. Replacing segment 3 of 3 adds 4 and 5.
    temp.push_back(cam.Tramo(m + 1, o, Punto(n), 0));
    temp.push_back(cam.Tramo(m + 2, Punto(n), d, 0));
  }
  // Insertion leaves gaps and appends at the end, so ring order is restored here by following the
  // links.
  NumerarTramos(temp, s, 0);
  const std::int32_t t = p.NumMaximoNodos == 0 ? 16 : p.NumMaximoNodos;
  if (cantidad > t) {
    // Divided by t - 1 because the superior takes a place in each sub-ring: 20 nodes with t = 16
    // give 20 / 15, rounded up to 2.
    r.SubAnillos = static_cast<std::int32_t>(Techo(Dividir(cantidad, t - 1, "sub-anillos")));
    PartirAnillo(temp, s, t, cam);
    for (std::int32_t sub = 1; sub <= r.SubAnillos; ++sub) NumerarTramos(temp, s, sub);
  }
  return r;
}

// Yields one ring per group, or one per sub-ring when the walk was split. contador belongs to the
// caller and is raised before use, so ring ids continue across calls.
std::vector<TAnillo> ArmarAnillos(const std::vector<TNodoTX>& nodos, const std::string& c1,
                                  const std::string& c2, const TParametrosAnillos& p,
                                  std::int32_t& contador) {
  ValidarParametrosAnillos(p);
  // The groups: per class (c1, then c2), per superior, with their counts.
  struct TGrupo {
    const TNodoTX* primero;
    std::int32_t Cantidad;
  };
  std::vector<TGrupo> grupos;
  std::vector<std::string> clases{c1};
  if (!c2.empty() && c2 != c1) clases.push_back(c2);
  for (const std::string& clase : clases) {
    std::map<std::tuple<std::int32_t, std::int32_t, std::string, std::string>, TGrupo> porClave;
    for (const TNodoTX& n : nodos) {
      if (n.ClaseCentral != clase) continue;
      // The first node of a key represents the group and supplies its operator, network, locality
      // and superior; the count starts at 0 and is raised just below for that node too.
      auto [it, nuevo] = porClave.try_emplace(
          std::make_tuple(n.idOperador, n.idRed, n.idCentralSuperior, n.idCentralSuperiorEquiv),
          TGrupo{&n, 0});
      ++it->second.Cantidad;
    }
    for (auto& [clave, g] : porClave) grupos.push_back(g);
  }
  // Falls back to c1 so that an empty c2 does not select nodes whose class is empty.
  const std::string segunda = c2.empty() ? c1 : c2;
  std::vector<TAnillo> anillos;
  for (const TGrupo& g : grupos) {
    std::vector<const TNodoTX*> listados;
    for (const TNodoTX& n : nodos)
      if ((n.ClaseCentral == c1 || n.ClaseCentral == segunda) &&
          n.idCentralSuperior == g.primero->idCentralSuperior)
        listados.push_back(&n);
    // Nearer nodes come first within a superior level, and the id settles remaining ties. The
    // first node fixes the ring's start and units, and the next ones the order of insertion.
    std::stable_sort(listados.begin(), listados.end(), [](const TNodoTX* a, const TNodoTX* b) {
      return std::tie(a->NivelSup, a->Ordenamiento, a->Nivel, a->idCentral) <
             std::tie(b->NivelSup, b->Ordenamiento, b->Nivel, b->idCentral);
    });
    const TRingWalk walk = TrazarAnillo(listados, g.Cantidad, p);
    const std::int32_t ultimo = walk.SubAnillos == 0 ? 0 : walk.SubAnillos;
    // An unsplit ring runs once with b = 0; a split one runs from 1 to SubAnillos, which leaves
    // out the cut segments marked -1.
    for (std::int32_t b = walk.SubAnillos == 0 ? 0 : 1; b <= ultimo; ++b) {
      TAnillo a;
      a.idAnillo = ++contador;
      a.idOperador = g.primero->idOperador;
      a.idRed = g.primero->idRed;
      a.idLocalidad = g.primero->idLocalidad;
      a.TipoAnillo = c1;
      a.idCentralSuperior = g.primero->idCentralSuperior;
      a.idCentralSuperiorEquiv = g.primero->idCentralSuperiorEquiv;
      // The count of the whole group, repeated on each of its sub-rings.
      a.NumNodos = g.Cantidad;
      a.idProveedor = p.idProveedorTX;
      for (const TTramo& t : walk.Tramos)
        if (t.idAnilloTemp == b) a.Tramos.push_back(t);
      anillos.push_back(std::move(a));
    }
  }
  return anillos;
}

// Adds up the traffic of each segment's origin. In a closed ring a node is the origin of one
// segment, so it counts once, and the superior is left out. Origins without traffic data add
// nothing.
void CalcularTraficoAnillos(
    std::vector<TAnillo>& anillos,
    const std::function<std::optional<TTraficoCentral>(const std::string&)>& trafico) {
  for (TAnillo& a : anillos) {
    a.E1Anillo = a.E1ixAnillo = 0;
    // E1 sums start from 0, but minutes start from what the ring already holds, so a second call
    // adds the minutes again.
    long double e1 = 0, e1ix = 0, min = a.MinutosAnillo, minIx = a.MinutosIxAnillo;
    for (const TTramo& t : a.Tramos) {
      if (t.idCentralOrigen.empty() || t.idCentralOrigen == a.idCentralSuperior) continue;
      const std::optional<TTraficoCentral> tr = trafico(t.idCentralOrigen);
      if (!tr) continue;
      e1 += tr->E1;
      // Interconnection figures are rounded to 4 decimals per node before adding; the other two
      // sums keep full precision.
      e1ix += common::Redondear(static_cast<double>(tr->E1ix), 4);
      min += tr->Minutos;
      minIx += common::Redondear(static_cast<double>(tr->MinutosIx), 4);
    }
    a.E1Anillo = static_cast<double>(Finito(e1, "E1 del anillo"));
    a.E1ixAnillo = static_cast<double>(Finito(e1ix, "E1 de interconexión del anillo"));
    a.MinutosAnillo = static_cast<double>(Finito(min, "minutos del anillo"));
    a.MinutosIxAnillo = static_cast<double>(Finito(minIx, "minutos de interconexión del anillo"));
  }
}

// ---------------------------------------------------------------- costs

namespace {

TFilaELEM Linea(const std::string& comp, const std::string& sub, const std::string& ref,
                const std::string& item) {
  TFilaELEM f;
  f.idComponente = comp;
  f.idSubcomponente = sub;
  f.idReferencia = ref;
  f.idItem = item;
  return f;
}

// Returns the first match, ignoring case, or null when the catalogue has none; callers test for
// null before pricing cable.
const TEspecTX* Especificacion(const TCatalogoTX& cat, const std::string& comp,
                               const std::string& sub) {
  for (const TEspecTX& e : cat.Especificaciones)
    if (common::Mayusculas(e.idComponente) == common::Mayusculas(comp) &&
        common::Mayusculas(e.idSubcomponente) == common::Mayusculas(sub))
      return &e;
  return nullptr;
}

}  // namespace

// Appends up to two rows, one for material and one for installation. It returns only the
// installation unit price; the cost of the material is found in its row alone.
platform::Currency LineasEspecificacion(const TCatalogoTX& cat, const TEspecTX& e, long double base,
                                        long double w, long double f, const TFilaELEM& plantilla,
                                        std::vector<TFilaELEM>& filas) {
  if (!e.idItemInsumo.empty()) {
    // A base of 200 with Cantidad 3 and Porcentaje 50 gives 300. The factor f is not part of this
    // quantity, but it does enter CostoTotal: with f = 0.5 the total is 150 times the price.
    const long double q = base * e.Cantidad * e.Porcentaje / 100.0L;
    const platform::Currency precio =
        cat.Precio(e.idItemInsumo, e.Escala.value_or(0) == 0 ? 1 : *e.Escala);
    TFilaELEM l = plantilla;
    l.idItem = e.idItemInsumo;
    l.FactorUtilizacion = static_cast<double>(f);
    l.Cantidad = static_cast<double>(q);
    l.CostoUnit = precio;
    l.CostoTotal = Importe({f, base, e.Cantidad, e.Porcentaje, 0.01L}, precio);
    filas.push_back(l);
  }
  platform::Currency p;
  if (!e.idItemInstalacion.empty()) {
    p = cat.Precio(e.idItemInstalacion, 1);
    TFilaELEM l = plantilla;
    l.idItem = e.idItemInstalacion;
    l.Cantidad = static_cast<double>(w);
    l.CostoUnit = p;
    l.CostoTotal = Importe(w, p);
    filas.push_back(l);
  }
  return p;
}

// Prices each specification of the component pair, here compared with exact case, and returns the
// sum of f times the installation unit prices. That sum is a rate per unit of length, not the
// total of the rows added.
platform::Currency CostearPorEspecificacion(const TCatalogoTX& cat, const std::string& comp,
                                            const std::string& sub, long double d, long double f,
                                            const std::string& referencia,
                                            std::vector<TFilaELEM>& filas) {
  platform::Currency total;
  for (const TEspecTX& e : cat.Especificaciones) {
    if (e.idComponente.empty() || e.idSubcomponente.empty() || e.idComponente != comp ||
        e.idSubcomponente != sub)
      continue;
    // The limited and rounded distance serves both as base for the material and as installed
    // quantity.
    const long double w = common::Redondear(static_cast<double>(cat.LimitarDistancia(d)), 4);
    const platform::Currency p =
        LineasEspecificacion(cat, e, w, w, f, Linea(comp, sub, referencia, {}), filas);
    total = Sumar(total, Importe(f, p));
  }
  return total;
}

// Prices rings segment by segment and also writes to them: equipment, utilization and cost per E1.
// Those costs keep one entry per segment, empty where none could be derived.
std::vector<TFilaELEM> CostearAnillos(std::vector<TAnillo>& anillos, const TCatalogoTX& cat,
                                      long double fu, long double fo) {
  std::vector<TFilaELEM> filas;
  platform::Currency pc, pi;
  for (TAnillo& a : anillos) {
    // Cleared before the checks below, so a ring that is skipped keeps no equipment or costs from
    // an earlier run.
    a.idItem.clear();
    a.CantEquipos = 0;
    a.CapacidadMaxE1 = 0;
    a.CostoPorE1PorKm.assign(a.Tramos.size(), std::nullopt);
    a.CostoPorE1Segmento.assign(a.Tramos.size(), std::nullopt);
    const std::int32_t s = a.idProveedor.value_or(0);
    // Whole E1s only: 12.7 counts as 12, and a ring with less than 1 gets no equipment.
    const std::int64_t e = Truncar(a.E1Anillo);
    const long double k =
        (a.TipoAnillo == "TS" || a.TipoAnillo == "TLS" || a.TipoAnillo == "LS") ? 2 : 1;
    // A single-node ring is priced only if its superior is a real exchange. A TLS local half alone
    // under its own tandem half has differing superior ids and is skipped.
    if (!((a.NumNodos > 1 || a.idCentralSuperior == a.idCentralSuperiorEquiv) && s != 0 && e > 0))
      continue;
    const std::optional<TEquipoTX> eq = cat.SDH(s, e);
    if (!eq || eq->idItem.empty()) continue;
    const std::int64_t m = eq->CapacidadMax;
    const long double adic = eq->FactorInversionesAdic / 100.0L;
    // Uses the untruncated E1, so 30 E1 on a capacity of 60 give 0.5. A capacity of 0 counts as
    // full use, which avoids the division.
    const long double u = m == 0 ? 1.0L : a.E1Anillo / static_cast<long double>(m);
    a.idItem = eq->idItem;
    a.idEquipo = eq->idEquipo;
    a.CantEquipos = static_cast<std::int32_t>(Truncar(eq->Cantidad));
    a.CapacidadMaxE1 = m;
    a.FactorUtilizacionEquipo = static_cast<double>(u);
    a.FactorInversionesAdic = static_cast<double>(adic);
    const std::string ref = std::to_string(a.idAnillo);
    for (std::size_t i = 0; i < a.Tramos.size(); ++i) {
      const TTramo& t = a.Tramos[i];
      // No equipment is charged for the segment leaving a superior that is a tandem half,
      // recognised by its differing equivalent id.
      if (!(t.idCentralOrigen == a.idCentralSuperior &&
            a.idCentralSuperior != a.idCentralSuperiorEquiv)) {
        const platform::Currency p = cat.Precio(a.idItem, 1);
        const platform::Currency p1 =
            m == 0 ? p : AMoneda(Dividir(DeMoneda(p), m, "precio por E1 del anillo"));
        // Dividing by the utilization loads the idle capacity onto the E1s in use. A price of 6000
        // for 60 E1, half used and with 10% added, gives 100 / 0.5 * 1.1 = 220 per E1, or 6600 for
        // 30.
        const platform::Currency unit =
            Importe(Dividir(1, u, "utilización del anillo") * (adic + 1), p1);
        TFilaELEM l = Linea(kCompTXLocal, "21", ref, a.idItem);
        l.Cantidad = static_cast<double>(e);
        l.CostoUnit = unit;
        l.CostoTotal = Importe(e, unit);
        filas.push_back(l);
      }
      const long double lon = t.LongitudEnrutamiento;
      // Placed after the equipment row, so a segment of length 0 still has its equipment charged
      // but gets no cable or cost per E1.
      if (!(lon > 0)) continue;
      const TEspecTX* cable = Especificacion(cat, kCompTXLocal, "24");
      if (cable != nullptr && !cable->idItemInsumo.empty()) {
        pc = cat.Precio(cable->idItemInsumo, 1);
        TFilaELEM l = Linea(kCompTXLocal, "24", ref, cable->idItemInsumo);
        l.FactorUtilizacion = static_cast<double>(fu);
        l.Cantidad = static_cast<double>(k * lon);
        l.CostoUnit = pc;
        // Utilization raises the cost but not the quantity shown: k = 2, length 100 and fu = 0.5
        // give a quantity of 200 and a cost of 400 times the price.
        l.CostoTotal = Importe(Dividir(lon * k, fu, "utilización del cable"), pc);
        filas.push_back(l);
      }
      if (cable != nullptr && !cable->idItemInstalacion.empty()) {
        pi = cat.Precio(cable->idItemInstalacion, 1);
        TFilaELEM l = Linea(kCompTXLocal, "24", ref, cable->idItemInstalacion);
        l.Cantidad = static_cast<double>(k * lon);
        l.CostoUnit = pi;
        l.CostoTotal = Importe({k, lon}, pi);
        filas.push_back(l);
      }
      const platform::Currency kkm =
          AMoneda(Dividir(DeMoneda(pc), fu, "utilización del cable") + DeMoneda(pi));
      // Adds the infrastructure rows and also returns their rate per unit of length, which joins
      // the cable rate below.
      const platform::Currency infra =
          CostearPorEspecificacion(cat, kCompTXLocal, "23", lon, fo, ref, filas);
      if (u != 0 && m != 0) {
        // Dividing by capacity and then by utilization equals dividing by the ring's E1: a rate of
        // 300 with m = 60 and u = 0.5 gives 10.
        const platform::Currency porKm =
            AMoneda((DeMoneda(kkm) + DeMoneda(infra)) / static_cast<long double>(m) / u);
        a.CostoPorE1PorKm[i] = porKm;
        a.CostoPorE1Segmento[i] = Importe(lon, porKm);
      }
    }
  }
  return filas;
}

// ---------------------------------------------------------------- signalling

std::vector<TEnlaceSenal> GenerarInfoSenal(
    const std::vector<TCentralSenal>& relacion, const std::vector<TCentralSenal>& tandems,
    double factorLE, const std::string& separadorDecimal,
    const std::function<std::optional<std::int64_t>(const std::string&)>& e1) {
  const long double f = FactorRuta(factorLE);
  std::vector<TEnlaceSenal> enlaces;
  // Measures the link in the units of its origin exchange x and applies the route factor to the
  // straight length.
  const auto enlace = [&](const TCentralSenal& x, const std::string& destino,
                          const std::string& claseDestino, const std::string& vd,
                          const std::string& hd) {
    TEnlaceSenal l;
    l.idOperador = x.idOperador;
    l.idRed = x.idRed;
    l.idCentralOrigen = x.idCentral;
    l.idCentralDestino = destino;
    l.Unidades = x.Unidades;
    l.Vo = x.Latitud;
    l.Ho = x.Longitud;
    l.Vd = vd;
    l.Hd = hd;
    l.LongitudLineaRecta =
        Metros(DistanciaTX(x.Unidades, l.Vo, l.Ho, l.Vd, l.Hd, separadorDecimal));
    l.LongitudEnrutamiento = Metros(l.LongitudLineaRecta * f);
    l.ClaseCentralOrigen = x.ClaseCentral;
    l.ClaseCentralDestino = claseDestino;
    return l;
  };
  // Links to superiors go in first, so the tandem mesh below can leave out pairs they already
  // join.
  for (const TCentralSenal& c : relacion) {
    if (c.ClaseCentral == "RSU" || c.ClaseCentral == "IX") continue;
    TEnlaceSenal l =
        enlace(c, c.idCentralSuperior, c.ClaseCentralSuperior, c.LatitudSup, c.LongitudSup);
    l.idCentralSuperior = c.idCentralSuperior;
    enlaces.push_back(std::move(l));
  }
  const auto unido = [&](const std::string& a, const std::string& b) {
    return std::any_of(enlaces.begin(), enlaces.end(), [&](const TEnlaceSenal& l) {
      return (l.idCentralOrigen == a && l.idCentralDestino == b) ||
             (l.idCentralOrigen == b && l.idCentralDestino == a);
    });
  };
  // unido looks in both directions and at links added in this same loop, so once A–B is in, B–A is
  // not added. Three tandems with no previous links give three.
  for (const TCentralSenal& x : tandems)
    for (const TCentralSenal& y : tandems)
      if (x.idCentral != y.idCentral && !unido(x.idCentral, y.idCentral))
        enlaces.push_back(enlace(x, y.idCentral, y.ClaseCentral, y.Latitud, y.Longitud));
  // An origin without a figure gets 0, and CostearSenalizacion then charges nothing for the link.
  for (TEnlaceSenal& l : enlaces) l.E1Senalizacion = e1(l.idCentralOrigen).value_or(0);
  return enlaces;
}

std::vector<TFilaELEM> CostearSenalizacion(const std::vector<TEnlaceSenal>& enlaces,
                                           const TCatalogoTX& cat, long double fu, long double fo) {
  std::vector<TFilaELEM> filas;
  const TEspecTX* cable = Especificacion(cat, kCompTXLocal, "25");
  for (const TEnlaceSenal& l : enlaces) {
    const long double lon = l.LongitudEnrutamiento;
    if (!(l.E1Senalizacion > 0 && lon > 0)) continue;
    // Two per E1 over the limited length: 3 E1 over 100 give 600. The cable cost is later divided
    // by fu, while the installation cost is not.
    const long double q = l.E1Senalizacion * 2 * cat.LimitarDistancia(lon);
    const std::string ref = std::to_string(l.idRuta);
    if (cable != nullptr && !cable->idItemInsumo.empty()) {
      const platform::Currency p = cat.Precio(cable->idItemInsumo, 1);
      TFilaELEM f = Linea(kCompTXLocal, "25", ref, cable->idItemInsumo);
      f.FactorUtilizacion = static_cast<double>(fu);
      f.Cantidad = static_cast<double>(q);
      f.CostoUnit = p;
      f.CostoTotal = Importe(Dividir(q, fu, "utilización del cable"), p);
      filas.push_back(f);
    }
    if (cable != nullptr && !cable->idItemInstalacion.empty()) {
      const platform::Currency p = cat.Precio(cable->idItemInstalacion, 1);
      TFilaELEM f = Linea(kCompTXLocal, "25", ref, cable->idItemInstalacion);
      f.Cantidad = static_cast<double>(q);
      f.CostoUnit = p;
      f.CostoTotal = Importe({l.E1Senalizacion * 2.0L, cat.LimitarDistancia(lon)}, p);
      filas.push_back(f);
    }
    // The returned rate is not needed here; only the rows added count, and they carry the
    // reference "0" instead of the route id.
    CostearPorEspecificacion(cat, kCompTXLocal, "26", lon, fo, "0", filas);
  }
  return filas;
}

}  // namespace client
