// The distribution of the operator's minutes over the pairs of exchanges.
#include "client/model/core/traffic/DistribucionMinutos.h"

#include <unordered_map>

#include "common/Util8.h"

namespace client {

namespace {

// Shares yearly minutes among pairs of exchanges by their part of the network's traffic.
// TSumaTraficoRed is built with the exchange classes, takes the traffic rows one by one through
// Sumar and yields four totals from Totales. DistribuirMinutos uses such totals as divisors,
// picking one kind of minutes per pair, and Parte turns a zero total into 0 minutes instead of
// dividing by it.
long double Parte(long double minutos, long double trafico, long double total) {
  return total == 0 ? 0 : minutos * trafico / total;
}

}  // namespace

TSumaTraficoRed::TSumaTraficoRed(TClasesCentrales clases)
    : clases_(std::move(clases)), lePorOrigen_(clases_.size()) {
  // Orden may exceed the number of exchanges, so the list grows to the highest one: three
  // exchanges with a top Orden of 7 need 8 slots. Sumar relies on this when it indexes without a
  // check.
  for (const auto& [clave, central] : clases_) {
    if (central.Orden >= lePorOrigen_.size()) lePorOrigen_.resize(central.Orden + 1);
  }
}

const TClaseCentral* TSumaTraficoRed::Central(const TFilaTraficoRed& fila,
                                              const std::optional<std::string>& central) const {
  if (!fila.idOperador || !fila.idRed || !central) return nullptr;
  const auto it = clases_.find({*fila.idOperador, *fila.idRed, *central});
  return it == clases_.end() ? nullptr : &it->second;
}

void TSumaTraficoRed::Sumar(const TFilaTraficoRed& f) {
  if (!f.CantTrafico) return;
  const double v = *f.CantTrafico;
  const auto esIX = [](const std::optional<std::string>& clase) {
    return clase && *clase == kClaseIX;
  };
  const TClaseCentral* origen = Central(f, f.idCentralOrigen);
  const TClaseCentral* destino = Central(f, f.idCentralDestino);
  if (destino != nullptr && esIX(destino->Clase)) origIX_ += v;
  if (origen != nullptr && esIX(origen->Clase)) termIX_ += v;
  if (f.idLocalidadOrigen && f.idLocalidadDestino) {
    if (*f.idLocalidadOrigen == *f.idLocalidadDestino) {
      if (!esIX(f.ClaseCentralOrigen) && !esIX(f.ClaseCentralDestino)) local_ += v;
    } else if (origen != nullptr && destino != nullptr && !esIX(origen->Clase) &&
               !esIX(destino->Clase)) {
      // The value is stored, not added, because floating-point sums depend on the order of their
      // terms and Totales must add these by origin, not by arrival.
      lePorOrigen_[origen->Orden].push_back(v);
    }
  }
}

TTotalesTrafico TSumaTraficoRed::Totales() const {
  double le = 0;
  for (const std::vector<double>& valores : lePorOrigen_) {
    for (double v : valores) le += v;
  }
  return {origIX_, termIX_, local_, le};
}

std::vector<TFilaMinutos> DistribuirMinutos(
    const std::vector<TCentral>& centrales,
    const std::map<std::pair<std::string, std::string>, long double>& trafico,
    const TMinutosOperador& m, const TTotalesTrafico& t) {
  std::vector<TFilaMinutos> filas;
  // Each exchange's node and its number (exchanges may share a node), and the pairs of nodes
  // already given a row.
  std::vector<std::string> nodos;
  std::vector<std::size_t> numeros;
  std::unordered_map<std::string, std::size_t> numeroDe;
  for (const TCentral& c : centrales) {
    nodos.push_back(NodoDeCentral(c.idCentral, c.ClaseCentral));
    const std::size_t siguiente = numeroDe.size();
    // emplace leaves a known node alone and returns its first number, so nodes A, B, A are
    // numbered 0, 1, 0.
    numeros.push_back(numeroDe.emplace(nodos.back(), siguiente).first->second);
  }
  std::vector<bool> hechos(numeroDe.size() * numeroDe.size());
  for (std::size_t io = 0; io < centrales.size(); ++io) {
    const TCentral& o = centrales[io];
    const std::string& nodoO = nodos[io];
    const bool origenIX = o.ClaseCentral == kClaseIX;
    for (std::size_t id = 0; id < centrales.size(); ++id) {
      const TCentral& d = centrales[id];
      const std::string& nodoD = nodos[id];
      const auto it = trafico.find({nodoO, nodoD});
      const long double x = it == trafico.end() ? 0 : it->second;
      const bool destinoIX = d.ClaseCentral == kClaseIX;
      const bool distintas = &o != &d;
      long double valor = 0;
      // The order of these tests decides the kind: a pair of two interconnection exchanges stops
      // here and takes outgoing minutes. An interconnection exchange paired with itself fails all
      // four tests and gets no row.
      if (distintas && destinoIX)
        valor = Parte(m.IXsaliente, x, t.OrigIX);
      else if (distintas && origenIX)
        valor = Parte(m.IXentrante, x, t.TermIX);
      else if (distintas && o.idLocalidad != d.idLocalidad)
        valor = Parte(m.ZORVEL, x, t.LE);
      else if (!origenIX && !destinoIX && o.idLocalidad == d.idLocalidad)
        valor = Parte(m.TRELMIK, x, t.Local);
      else
        continue;
      const std::size_t par = numeros[io] * numeroDe.size() + numeros[id];
      // Traffic is looked up by node, so a second pair of exchanges on the same two nodes would
      // count it again; the first pair wins. With 3 nodes, the pair 1, 2 has slot 1 * 3 + 2 = 5.
      if (hechos[par]) continue;
      hechos[par] = true;
      filas.push_back({&o, &d, nodoO, nodoD, common::Redondear(static_cast<double>(valor), 0)});
    }
  }
  return filas;
}

}  // namespace client
