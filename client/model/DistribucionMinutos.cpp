// The distribution of the operator's minutes over the pairs of exchanges.
#include "client/model/DistribucionMinutos.h"

#include <set>

#include "common/Util8.h"

namespace client {

namespace {

// A zero total gives 0 instead of a division by zero. With 1000 minutes, traffic 2 and total 8,
// the share is 1000 * 2 / 8 = 250.
long double Parte(long double minutos, long double trafico, long double total) {
  return total == 0 ? 0 : minutos * trafico / total;
}

}  // namespace

std::vector<TFilaMinutos> DistribuirMinutos(
    const std::vector<TCentral>& centrales,
    const std::map<std::pair<std::string, std::string>, long double>& trafico,
    const TMinutosOperador& m, const TTotalesTrafico& t) {
  std::vector<TFilaMinutos> filas;
  std::set<std::pair<std::string, std::string>> hechos;
  for (const TCentral& o : centrales) {
    const std::string nodoO = NodoDeCentral(o.idCentral, o.ClaseCentral);
    const bool origenIX = o.ClaseCentral == kClaseIX;
    for (const TCentral& d : centrales) {
      const std::string nodoD = NodoDeCentral(d.idCentral, d.ClaseCentral);
      const auto it = trafico.find({nodoO, nodoD});
      const long double x = it == trafico.end() ? 0 : it->second;
      const bool destinoIX = d.ClaseCentral == kClaseIX;
      const bool distintas = &o != &d;
      long double valor = 0;
      // The order of the tests decides the class: a pair of two different interconnection
      // exchanges counts as outgoing, since the destination is tested first. An ordinary exchange
      // paired with itself falls to the local case, and only an interconnection exchange paired
      // with itself gets no row.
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
      // Different exchanges can map to the same node pair; the first one met supplies the row and
      // later ones are dropped.
      if (!hechos.insert({nodoO, nodoD}).second) continue;
      // Each row is rounded separately, so the rows may not add up exactly to the minutes shared
      // out.
      filas.push_back({&o, &d, nodoO, nodoD, common::Redondear(static_cast<double>(valor), 0)});
    }
  }
  return filas;
}

}  // namespace client
