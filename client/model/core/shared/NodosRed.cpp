// Node ids, numbering and the per-node lookups of the traffic steps.
#include "client/model/core/shared/NodosRed.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace client {

namespace {

using ClaveCentral = std::tuple<std::int32_t, std::int32_t, std::string>;

// Number of each node id (first occurrence).
std::unordered_map<std::string, int> Numeros(const std::vector<TNodo>& nodos) {
  // Numbers start at 1, which leaves 0 free to mean "no node". For a repeated id, emplace leaves
  // the existing entry alone, so the lowest number stays.
  std::unordered_map<std::string, int> numeros;
  for (std::size_t i = 0; i < nodos.size(); ++i)
    numeros.emplace(nodos[i].idNodo, static_cast<int>(i + 1));
  return numeros;
}

// Parallel vectors indexed by node number; slot 0 is a filler that keeps the numbers usable as
// indexes.
struct Lado {
  std::vector<std::string> clase, central;
  std::vector<bool> encontrada;
  std::vector<int> superior, superiorRelac;
};

// Resolves one list of nodes, rows or columns, against the exchanges and the relations. The
// superior numbers are positions in that same list, so rows and columns are resolved separately
// and their numbers must not be mixed.
Lado Resolver(const std::vector<TNodo>& nodos,
              const std::map<ClaveCentral, const TCentral*>& porClave,
              const std::map<ClaveCentral, const TRelacion*>& relac) {
  const auto numeros = Numeros(nodos);
  Lado lado;
  const std::size_t n = nodos.size() + 1;
  lado.clase.assign(n, std::string());
  lado.central.assign(n, "0");
  lado.encontrada.assign(n, false);
  lado.superior.assign(n, 0);
  lado.superiorRelac.assign(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    const TNodo& nodo = nodos[i - 1];
    // Exchanges are looked up by idCentral, whereas relations below use idNodo. A node without a
    // matching exchange keeps the defaults: empty class, "0" and false.
    const auto c = porClave.find({nodo.idOperador, nodo.idRed, nodo.idCentral});
    if (c != porClave.end()) {
      lado.clase[i] = c->second->ClaseCentral;
      lado.central[i] = c->second->idCentral;
      lado.encontrada[i] = true;
    }
    const auto r = relac.find({nodo.idOperador, nodo.idRed, nodo.idNodo});
    if (r == relac.end()) {
      // Without a relation the node is its own superior, while superiorRelac stays 0, so the two
      // vectors differ only for such nodes.
      lado.superior[i] = static_cast<int>(i);
      continue;
    }
    const auto s = numeros.find(r->second->idNodoSuperior);
    // A superior that is not in this list becomes 0 in both vectors. For nodes A and B where only
    // B has a relation, to A, superior is 1, 1 and superiorRelac is 0, 1; if B pointed to an
    // absent Z, B would have 0 in both.
    const int numero = s == numeros.end() ? 0 : s->second;
    lado.superior[i] = numero;
    lado.superiorRelac[i] = numero;
  }
  return lado;
}

}  // namespace

TLineasAbonados& TLineasAbonados::operator+=(const TLineasAbonados& o) {
  CantLineasEnEquipo += o.CantLineasEnEquipo;
  CantLineasAlambrica += o.CantLineasAlambrica;
  CantLineasInalambrica += o.CantLineasInalambrica;
  CantAbonadosEnServicio += o.CantAbonadosEnServicio;
  CantAbonadosAlambrica += o.CantAbonadosAlambrica;
  CantAbonadosInalambrica += o.CantAbonadosInalambrica;
  return *this;
}

std::string NodoDeCentral(const std::string& idCentral, const std::string& claseCentral) {
  // The prefix keeps an exchange of class kClaseIX apart from one of another class with the same
  // idCentral, which would otherwise be dropped as a duplicate in NumerarNodos.
  return claseCentral == kClaseIX ? std::string(kClaseIX) + idCentral : idCentral;
}

// The order of the exchanges fixes the order of the nodes, and so the numbers that Numeros later
// assigns.
std::vector<TNodo> NumerarNodos(const std::vector<TCentral>& centrales) {
  std::vector<TNodo> nodos;
  std::set<std::string> vistos;
  for (const TCentral& c : centrales) {
    std::string id = NodoDeCentral(c.idCentral, c.ClaseCentral);
    // Duplicates are judged by node id alone, without operator or network; the first exchange
    // supplies all the node's data and later ones are skipped, their subscribers not added.
    if (!vistos.insert(id).second) continue;
    nodos.push_back({std::move(id), c.idCentral, c.ClaseCentral, c.idLocalidad, c.idOperador,
                     c.idRed, c.CantAbonadosEnServicio});
  }
  return nodos;
}

TNodosCadena PrepararNodos(const std::vector<TNodo>& filas, const std::vector<TNodo>& columnas,
                           const std::vector<TCentral>& centrales,
                           const std::vector<TRelacion>& relaciones) {
  // Both maps point into the caller's vectors and live only during this call, while the result
  // holds its own strings. On a repeated key the first exchange or relation wins.
  std::map<ClaveCentral, const TCentral*> porClave;
  for (const TCentral& c : centrales)
    porClave.emplace(ClaveCentral{c.idOperador, c.idRed, c.idCentral}, &c);
  std::map<ClaveCentral, const TRelacion*> relac;
  for (const TRelacion& r : relaciones)
    relac.emplace(ClaveCentral{r.idOperador, r.idRed, r.idNodo}, &r);

  TNodosCadena n;
  n.NumFilas = static_cast<int>(filas.size());
  n.NumColumnas = static_cast<int>(columnas.size());
  Lado f = Resolver(filas, porClave, relac);
  Lado c = Resolver(columnas, porClave, relac);
  n.ClaseFila = std::move(f.clase);
  n.CentralFila = std::move(f.central);
  n.EncontradaFila = std::move(f.encontrada);
  n.FilaSuperior = std::move(f.superior);
  n.FilaSuperiorRelac = std::move(f.superiorRelac);
  // The columns' central and encontrada vectors are not carried over; only rows keep them.
  n.ClaseColumna = std::move(c.clase);
  n.ColumnaSuperior = std::move(c.superior);
  n.ColumnaSuperiorRelac = std::move(c.superiorRelac);
  return n;
}

namespace {

// Bounds-checked read shared by the lookups below. Valid numbers run from 1 to cuenta, so the
// vector needs cuenta + 1 slots, as PrepararNodos builds it; any other number, 0 included, yields
// fuera. A lookup can therefore be fed a superior of 0.
template <typename T>
T En(const std::vector<T>& v, int i, int cuenta, T fuera) {
  return i >= 1 && i <= cuenta ? v[static_cast<std::size_t>(i)] : fuera;
}

}  // namespace

std::string ClaseDeFila(const TNodosCadena& n, int fila) {
  return En(n.ClaseFila, fila, n.NumFilas, std::string());
}

std::string ClaseDeColumna(const TNodosCadena& n, int columna) {
  return En(n.ClaseColumna, columna, n.NumColumnas, std::string());
}

std::string CentralDeFila(const TNodosCadena& n, int fila) {
  return En(n.CentralFila, fila, n.NumFilas, std::string("0"));
}

int FilaSuperior(const TNodosCadena& n, int fila) {
  return En(n.FilaSuperior, fila, n.NumFilas, 0);
}

int ColumnaSuperior(const TNodosCadena& n, int columna) {
  return En(n.ColumnaSuperior, columna, n.NumColumnas, 0);
}

// The arguments are column then row, but the pair is row then column. A 0 here can also mean that
// the node has no relation, where FilaSuperior and ColumnaSuperior return the node itself.
std::pair<int, int> SuperioresDe(const TNodosCadena& n, int columna, int fila) {
  return {En(n.FilaSuperiorRelac, fila, n.NumFilas, 0),
          En(n.ColumnaSuperiorRelac, columna, n.NumColumnas, 0)};
}

}  // namespace client
