// The traffic matrix generation: per-node vectors, the cap of a dominant locality, and the fill.
#include "client/model/core/traffic/GeneracionTrafico.h"

#include <cmath>
#include <unordered_map>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

// Fills one array per traffic kind, indexed by node number, and then spreads each originating
// node's values over its possible destinations. The arrays come from the sheet rows or, when TRH4
// is empty, from subscriber counts and the interconnection totals. Each stage reads what the one
// before left: IX totals first, then node vectors, locality sums, the cap on OrigLE, and last the
// matrix. The locality sums made for the cap are used again in the fill, where Termino sets the
// divisor of extended-local traffic.
constexpr long double kTopeAbonados = 50000;

// A factor of 0 means no correction, not a product of 0: (0.8, 0) gives 0.8, while (0.8, 0.5)
// gives 0.4.
long double Efectivo(long double valor, long double factor) {
  return factor != 0 ? valor * factor : valor;
}

// Computes x to the power b through the logarithm, so x must be above 0; the caller skips
// localities whose x is 0.
long double Potencia(long double x, long double b) {
  return std::exp(b * std::log(x));
}

// The per-node vectors, indexed by node number (0 unused).
struct Vectores {
  // The size passed is the node count plus one, so the 1-based node numbers index the arrays
  // directly.
  explicit Vectores(std::size_t n)
      : OrigIX(n),
        OrigLocal(n),
        OrigLE(n),
        Orig(n),
        OrigLocalIX(n),
        OrigIXLE(n),
        TermIX(n),
        TermLE(n),
        Total(n),
        Term(n),
        TermLocalIX(n),
        TermIXLE(n) {}
  std::vector<double> OrigIX, OrigLocal, OrigLE, Orig, OrigLocalIX, OrigIXLE;
  std::vector<double> TermIX, TermLE, Total, Term, TermLocalIX, TermIXLE;
};

// Extended-local sums of a locality's nodes outside class IX. The cap lowers Origen, while Termino
// keeps its first value for the fill.
struct TotalLocalidad {
  long double Origen = 0;
  long double Termino = 0;
};

}  // namespace

TMatriz GenerarMatrizTrafico(const TEntradaGeneracion& e) {
  const std::vector<TNodo>& nodos = e.Nodos;
  const int n = static_cast<int>(nodos.size());
  const auto nodo = [&](int i) -> const TNodo& { return nodos[static_cast<std::size_t>(i - 1)]; };
  const auto esIX = [&](int i) { return nodo(i).ClaseCentral == kClaseIX; };
  const auto esTS = [&](int i) { return nodo(i).ClaseCentral == kClaseTS; };
  const auto abonadosLoc = [&](const std::string& loc) -> long double {
    const auto it = e.AbonadosLocalidad.find(loc);
    return it == e.AbonadosLocalidad.end() ? 0 : it->second;
  };
  std::unordered_map<std::string, int> numero;
  // Counting down lets the lowest number overwrite the others when an idNodo is repeated. Ids not
  // found give 0, and their sheet rows are skipped.
  for (int i = n; i >= 1; --i) numero[nodo(i).idNodo] = i;
  const auto numeroDe = [&](const std::string& id) {
    const auto it = numero.find(id);
    return it == numero.end() ? 0 : it->second;
  };

  Vectores v(static_cast<std::size_t>(n) + 1);
  for (const TFilaTRH3& f : e.TRH3) {
    const int r = numeroDe(f.idNodo);
    if (r == 0) continue;
    v.OrigIX[r] =
        static_cast<double>(f.CantTraficoOrigIXLD + f.CantTraficoOrigIXTM + f.CantTraficoOrigIXLE);
    v.OrigLocalIX[r] = static_cast<double>(f.CantTraficoOrigTRELMIK);
    v.OrigIXLE[r] = static_cast<double>(f.CantTraficoOrigIXLE);
    v.TermIX[r] =
        static_cast<double>(f.CantTraficoTermIXLD + f.CantTraficoTermIXTM + f.CantTraficoTermIXLE);
    v.TermLocalIX[r] = static_cast<double>(f.CantTraficoTermTRELMIK);
    v.TermIXLE[r] = static_cast<double>(f.CantTraficoTermIXLE);
  }
  // Runs after the TRH3 loop and replaces OrigIX and TermIX for the nodes it lists, so the IX
  // totals below see these values. Rows are assigned, not added: the last row of a node wins.
  for (const TFilaTRH4& f : e.TRH4) {
    const int r = numeroDe(f.idNodo);
    if (r == 0) continue;
    v.OrigIX[r] = static_cast<double>(f.CantTraficoOrigIX);
    v.OrigLocal[r] = static_cast<double>(f.CantTraficoOrigTRELMIK);
    v.OrigLE[r] = static_cast<double>(f.CantTraficoOrigZORVEL);
    v.TermIX[r] = static_cast<double>(f.CantTraficoTermIX);
    v.TermLE[r] = static_cast<double>(f.CantTraficoTermZORVEL);
  }

  // Traffic handed to other operators (E), received from them (G), subscribers (H).
  long double entregado = 0, recibido = 0, abonadosRed = 0;
  for (int i = 1; i <= n; ++i) {
    if (!esIX(i)) continue;
    entregado += v.TermIX[i];
    recibido += v.OrigIX[i];
  }
  for (const auto& [loc, abonados] : e.AbonadosLocalidad) abonadosRed += abonados;

  const TParametrosGeneracion& p = e.Parametros;
  const bool modoAbonados = e.TRH4.empty();
  if (modoAbonados) {
    const long double alfa1 = Efectivo(p.Alfa1, p.Alfa1_fm);
    const long double beta1 = Efectivo(p.Beta1, p.Beta1_fm);
    const long double alfa3 = Efectivo(p.Alfa3, p.Alfa3_fm);
    const long double beta3 = Efectivo(p.Beta3, p.Beta3_fm);
    for (int i = 1; i <= n; ++i) {
      if (esIX(i)) continue;
      const long double s = nodo(i).CantAbonados;
      // A node gets its subscribers' share of the interconnection total: 200 of 1000 subscribers
      // with 50 handed over gives 10.
      v.OrigIX[i] = static_cast<double>(Dividir(
          s * entregado, abonadosRed, "abonados en servicio de la red (modo por abonados)"));
      v.TermIX[i] = static_cast<double>(
          Dividir(s * recibido, abonadosRed, "abonados en servicio de la red (modo por abonados)"));
    }
    for (int i = 1; i <= n; ++i) {
      if (esIX(i)) continue;
      long double x = abonadosLoc(nodo(i).idLocalidad);
      // Only the base of the power laws is capped; the node's own subscribers s still multiply the
      // result in full.
      if (x > kTopeAbonados) x = kTopeAbonados;
      if (x == 0) continue;
      const long double s = nodo(i).CantAbonados;
      v.Total[i] = static_cast<double>(alfa1 * Potencia(x, beta1) * s);
      v.Orig[i] = static_cast<double>(p.Alfa2 * Potencia(x, p.Beta2) * v.Total[i]);
      v.Term[i] = static_cast<double>(static_cast<long double>(v.Total[i]) - v.Orig[i]);
      v.OrigLocal[i] = static_cast<double>(alfa3 * Potencia(x, beta3) * s);
    }
    for (int i = 1; i <= n; ++i) {
      const long double piso = p.UmbralTrafLEPorAbon * nodo(i).CantAbonados;
      // Local traffic starts and ends in the locality, so OrigLocal is taken from both sides. What
      // remains is extended-local, but not below the floor: 60 - 30 - 10 = 20 becomes 25 when piso
      // is 25.
      long double orig = static_cast<long double>(v.Orig[i]) - v.OrigLocal[i] - v.OrigIX[i];
      long double term = static_cast<long double>(v.Term[i]) - v.OrigLocal[i] - v.TermIX[i];
      if (orig < piso) orig = piso;
      if (term < piso) term = piso;
      v.OrigLE[i] = static_cast<double>(orig);
      v.TermLE[i] = static_cast<double>(term);
    }
  }

  long double sumaOrigLE = 0, sumaTermLE = 0;
  std::map<std::string, TotalLocalidad> porLocalidad;
  for (int i = 1; i <= n; ++i) {
    if (esIX(i)) continue;
    sumaOrigLE += v.OrigLE[i];
    sumaTermLE += v.TermLE[i];
  }
  for (int i = 1; i <= n; ++i) {
    if (esIX(i)) continue;
    TotalLocalidad& t = porLocalidad[nodo(i).idLocalidad];
    t.Origen += v.OrigLE[i];
    t.Termino += v.TermLE[i];
  }
  // A locality may originate at most TrafOrigLECapitalVsResto times what the rest originates;
  // the cap applies in locality order, each with the network sum as the caps before left it.
  for (auto& [loc, t] : porLocalidad) {
    // With a factor of 0.5 and localities of 300 and 100, the first drops to 50 and the network
    // sum to 150; the second is then limited to 0.5 * (150 - 100) = 25.
    const long double limite = p.TrafOrigLECapitalVsResto * (sumaOrigLE - t.Origen);
    if (!(t.Origen > limite)) continue;
    const long double antes = t.Origen;
    t.Origen = limite;
    sumaOrigLE += limite - antes;
    if (antes == 0) continue;
    for (int i = 1; i <= n; ++i) {
      if (esIX(i) || nodo(i).idLocalidad != loc) continue;
      // One ratio for the whole locality keeps the proportions between its nodes.
      v.OrigLE[i] = static_cast<double>(v.OrigLE[i] * limite / antes);
    }
  }

  // Sheet values are rescaled so that the nodes' sum meets the IX total: 30 and 10 against 80
  // become 60 and 20. Subscriber mode already derived its shares from that total.
  if (!modoAbonados) {
    long double o = 0;
    for (int i = 1; i <= n; ++i)
      if (!esIX(i)) o += v.OrigIX[i];
    if (o != 0) {
      for (int i = 1; i <= n; ++i)
        if (!esIX(i)) v.OrigIX[i] = static_cast<double>(v.OrigIX[i] * entregado / o);
    }
    long double t = 0;
    for (int i = 1; i <= n; ++i)
      if (!esIX(i)) t += v.TermIX[i];
    if (t != 0) {
      for (int i = 1; i <= n; ++i)
        if (!esIX(i)) v.TermIX[i] = static_cast<double>(v.TermIX[i] * recibido / t);
    }
  }

  TMatriz matriz(n, n);
  // Takes origin then destination, and swaps them into the column, row order of Escribir.
  const auto poner = [&](int o, int d, long double valor) {
    matriz.Escribir(d, o, static_cast<double>(valor));
  };
  for (int w = 1; w <= n; ++w) {
    if (esTS(w) || esIX(w)) continue;
    const std::string& locW = nodo(w).idLocalidad;
    const long double sW = nodo(w).CantAbonados;
    const long double nW = abonadosLoc(locW);
    for (int x = 1; x <= n; ++x) {
      if (!esIX(x)) continue;
      const std::string& locX = nodo(x).idLocalidad;
      if ((v.TermLocalIX[x] != 0 || v.OrigLocalIX[x] != 0) && locX == locW && nW != 0) {
        poner(w, x, v.TermLocalIX[x] * sW / nW);
        poner(x, w, v.OrigLocalIX[x] * sW / nW);
      }
      // For an IX in the same locality this can overwrite the cells written just above. The
      // extended-local block below cannot collide with either, because its conditions exclude
      // both.
      if ((v.TermIX[x] != 0 || v.OrigIX[x] != 0) && v.TermIXLE[x] == 0 && v.OrigIXLE[x] == 0) {
        if (entregado != 0) poner(w, x, v.TermIX[x] * v.OrigIX[w] / entregado);
        if (recibido != 0) poner(x, w, v.OrigIX[x] * v.TermIX[w] / recibido);
      }
      const long double nX = abonadosLoc(locX);
      if ((v.TermIXLE[x] != 0 || v.OrigIXLE[x] != 0) && locX != locW && abonadosRed != nX) {
        // The divisor is the subscribers outside the locality of x, as only those nodes share this
        // traffic.
        poner(w, x, v.TermIXLE[x] * sW / (abonadosRed - nX));
        poner(x, w, v.OrigIXLE[x] * sW / (abonadosRed - nX));
      }
    }
    // x also takes the value w, so the diagonal receives the traffic that stays within the
    // exchange.
    for (int x = 1; x <= n; ++x) {
      if (esTS(x) || esIX(x) || nodo(x).idLocalidad != locW) continue;
      const long double nX = abonadosLoc(nodo(x).idLocalidad);
      if (nX != 0) poner(w, x, v.OrigLocal[w] * nodo(x).CantAbonados / nX);
    }
    const auto propia = porLocalidad.find(locW);
    const long double terminoPropio = propia == porLocalidad.end() ? 0 : propia->second.Termino;
    if (terminoPropio == 0) continue;
    const long double restoTermino = sumaTermLE - terminoPropio;
    for (int x = 1; x <= n; ++x) {
      if (esTS(x) || esIX(x) || nodo(x).idLocalidad == locW) continue;
      // OrigLE is the capped value. With OrigLE 40 and TermLE 30 out of 120 terminated in the
      // rest, the pair gets 40 * 30 / 120 = 10.
      const long double parte = static_cast<long double>(v.OrigLE[w]) * v.TermLE[x];
      // The rest of the network terminating nothing gives this pair nothing (0 of 0).
      if (parte == 0 && restoTermino == 0) continue;
      poner(w, x, Dividir(parte, restoTermino, kMsgRestoSinTerminoLE));
    }
  }
  return matriz;
}

}  // namespace client
