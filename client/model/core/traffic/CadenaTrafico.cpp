// The steps of the traffic chain. Loops go over origins (rows) and, inside, destinations
// (columns); sums are formed in extended precision and stored as doubles.
#include "client/model/core/traffic/CadenaTrafico.h"

#include <cmath>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/ErlangB.h"
#include "common/Util8.h"

namespace client {

namespace {

// Turns offered traffic per origin-destination pair into link loads, circuits, E1 links and
// signalling figures, each step leaving a matrix for the next. CalcularMT folds remote units onto
// their hosts, and CalcularMedias spreads the result over direct and tandem links.
// CalcularCircuitos must run before CalcularVarianzas, which reads the group sizes;
// AplicarWilkinson comes after both, as it needs the variances and overwrites circuits on the
// links to superiors. CalcularE1 then takes the finished circuits and the shares from
// CalcularPorcTraficoIX.
constexpr int kRutaDirecta = 1;
constexpr int kRutaH = 2;
constexpr int kRutaT = 3;

int Ruta(const TMatriz& rutas, int o, int d) {
  return static_cast<int>(rutas.Leer(d, o));
}

// X[o→d] += v.
void Mas(TMatriz& m, int o, int d, long double v) {
  m.Sumar(d, o, v);
}

// The tandem that carries the overflow of o→d when the pair does not go through both superiors
// g (of o) and h (of d).
int Tandem(const TNodosCadena& n, const TMatriz& rutas, int o, int d, int g, int h) {
  if (Ruta(rutas, g, d) == kRutaT) return h;
  if (Ruta(rutas, o, h) == kRutaT) return g;
  // A node without a superior gives h = 0, which the range test keeps from being used as an index.
  // If the tests above do not decide, g = 5 with h = 0 yields g, and both at 0 yield 0, which
  // callers take as no tandem.
  const int superiorDeH = h >= 1 && h <= n.NumColumnas ? n.ColumnaSuperior[h] : 0;
  return superiorDeH == g ? h : g;
}

bool PorAmbosSuperiores(const TMatriz& rutas, int o, int d, int g, int h) {
  return Ruta(rutas, o, h) == kRutaT && Ruta(rutas, g, d) == kRutaT;
}

}  // namespace

// Adds the whole traffic of a pair to every hop between its ends: 5 erlangs from remote unit 3
// (host 1) to remote unit 4 (host 2) add 5 to 3→1, 1→2 and 2→4. mt must not be the same matrix as
// trafico, or hops already added would be read again as offered traffic.
void CalcularMT(const TNodosCadena& n, const TMatriz& trafico, TMatriz& mt) {
  for (int o = 1; o <= n.NumFilas; ++o) {
    const bool origenRSU = n.FilaEs(o, kClaseRSU);
    for (int d = 1; d <= n.NumColumnas; ++d) {
      const long double x = trafico.Leer(d, o);
      if (x == 0) continue;
      const bool destinoRSU = n.ColumnaEs(d, kClaseRSU);
      if (!origenRSU) {
        if (!destinoRSU) {
          Mas(mt, o, d, x);
          continue;
        }
        const int h = n.ColumnaSuperior[d];
        if (o == h) {
          Mas(mt, o, d, x);
        } else {
          Mas(mt, o, h, x);
          Mas(mt, h, d, x);
        }
        continue;
      }
      const int g = n.FilaSuperior[o];
      if (d == g) {
        Mas(mt, o, d, x);
        continue;
      }
      Mas(mt, o, g, x);
      if (!destinoRSU) {
        Mas(mt, g, d, x);
      } else {
        const int h = n.ColumnaSuperior[d];
        // Two remote units of one host go up and straight back down; without this test the host
        // would be charged traffic to itself.
        if (g != h) Mas(mt, g, h, x);
        Mas(mt, h, d, x);
      }
    }
  }
}

void CalcularMedias(const TNodosCadena& n, const TMatriz& trafico, const TMatriz& mt,
                    const TMatriz& rutas, long double perdidaRutasH, TMatriz& me, TMatriz& mex,
                    TMatriz& desborde) {
  for (int o = 1; o <= n.NumFilas; ++o) {
    for (int d = 1; d <= n.NumColumnas; ++d) {
      const long double t = mt.Leer(d, o);
      if (t == 0) continue;
      const int r = Ruta(rutas, o, d);
      const bool ix = n.ColumnaEs(d, kClaseIX) || n.FilaEs(o, kClaseIX);
      const auto llevar = [&](int a, int b, long double v) {
        Mas(me, a, b, v);
        if (ix) Mas(mex, a, b, v);
      };
      if (r == 0) Mas(me, o, d, t);
      if (r == kRutaDirecta || r == kRutaH) llevar(o, d, t);
      if (r != kRutaH && r != kRutaT) continue;
      // Route H passes on only the part its own group loses, route T everything: 10 erlangs at a
      // loss of 0.01 put 0.1 on the tandem legs under H and 10 under T.
      const long double ov = t * (r == kRutaH ? perdidaRutasH : 1.0L);
      const int g = n.FilaSuperior[o];
      const int h = n.ColumnaSuperior[d];
      if (PorAmbosSuperiores(rutas, o, d, g, h)) {
        if (g != 0) llevar(o, g, ov);
        if (h != 0) llevar(h, d, ov);
        llevar(g, h, ov);
        // desborde takes the full t, not ov, because AplicarWilkinson hands it on as the
        // first-choice traffic to which the final loss target applies.
        Mas(desborde, o, g, t);
        Mas(desborde, h, d, t);
        Mas(desborde, g, h, t);
        continue;
      }
      const int tandem = Tandem(n, rutas, o, d, g, h);
      if (tandem != 0) llevar(o, tandem, ov);
      if (h != 0) llevar(tandem, d, ov);
      if (h != 0 && tandem != 0) {
        Mas(desborde, o, tandem, t);
        Mas(desborde, tandem, d, t);
      }
    }
  }
  // Interconnection traffic of a remote unit also rides its link to the host.
  for (int o = 1; o <= n.NumFilas; ++o) {
    // mt already starts a remote unit's interconnection traffic at its host, so the ix test above
    // cannot tell which part of the host link is interconnection. That part is taken here from the
    // unfolded trafico; me needs nothing, as the leg came with mt.
    if (!n.FilaEs(o, kClaseRSU)) continue;
    const int g = n.FilaSuperior[o];
    for (int d = 1; d <= n.NumColumnas; ++d) {
      if (!n.ColumnaEs(d, kClaseIX)) continue;
      Mas(mex, g, o, trafico.Leer(o, d));
      Mas(mex, o, g, trafico.Leer(d, o));
    }
  }
}

void CalcularPorcTraficoIX(const TNodosCadena& n, const TMatriz& me, const TMatriz& mex,
                           TMatriz& porcIX) {
  for (int r = 1; r <= n.NumFilas; ++r) {
    for (int c = 1; c <= n.NumColumnas; ++c) {
      // Both directions are summed, so the two cells of a pair get the same share: mex 1 and 0
      // over me 2 and 1 gives 0.3333 in each.
      const long double m = static_cast<long double>(me.Leer(c, r)) + me.Leer(r, c);
      if (m == 0) continue;
      const long double ix = static_cast<long double>(mex.Leer(c, r)) + mex.Leer(r, c);
      const long double porc = porcIX.Leer(c, r) + Dividir(ix, m, "porcentaje de tráfico IX");
      porcIX.Escribir(c, r, common::Redondear(static_cast<double>(porc), 4));
    }
  }
}

void CalcularCircuitos(const TNodosCadena& n, const TMatriz& rutas, const TMatriz& me,
                       const TParametrosCadena& p, TMatriz& circuitos) {
  for (int r = 1; r <= n.NumFilas; ++r) {
    for (int c = 1; c <= n.NumColumnas; ++c) {
      const int ruta = Ruta(rutas, r, c);
      if (ruta != kRutaDirecta && ruta != kRutaH) continue;
      const long double perdida =
          ruta == kRutaH ? p.PerdidaRutasH : p.PerdidaRutasDirectasNoFinales;
      circuitos.Escribir(c, r, CircuitosParaPerdida(me.Leer(c, r), perdida));
    }
  }
}

void CalcularVarianzas(const TNodosCadena& n, const TMatriz& mt, const TMatriz& circuitos,
                       const TMatriz& rutas, TMatriz& vz) {
  for (int o = 1; o <= n.NumFilas; ++o) {
    for (int d = 1; d <= n.NumColumnas; ++d) {
      const long double a = mt.Leer(d, o);
      if (a == 0) continue;
      const int r = Ruta(rutas, o, d);
      if (r == 0 || r == kRutaDirecta || r == kRutaH) Mas(vz, o, d, a);
      if (r != kRutaH && r != kRutaT) continue;
      long double v = a;
      if (r == kRutaH) {
        const int nc = static_cast<int>(std::trunc(static_cast<long double>(circuitos.Leer(d, o))));
        const long double b = ErlangB(nc, a);
        // b * a is the mean overflow. For a = 2 and nc = 2, b is 0.4 and the overflow 0.8, so v =
        // 0.8 * (1 - 0.8 + 2 / 1.8), about 1.05: more than the mean, as overflow comes in bursts.
        v = b * a * (1 - b * a + Dividir(a, nc + 1 - a + b * a, "varianza de desborde (Riordan)"));
      }
      const int g = n.FilaSuperior[o];
      const int h = n.ColumnaSuperior[d];
      if (PorAmbosSuperiores(rutas, o, d, g, h)) {
        Mas(vz, g, d, v);
        Mas(vz, o, h, v);
        if (h != g) Mas(vz, g, h, v);
        continue;
      }
      const int tandem = Tandem(n, rutas, o, d, g, h);
      if (tandem != 0) {
        Mas(vz, o, tandem, v);
        Mas(vz, tandem, d, v);
      }
    }
  }
}

void AplicarWilkinson(const TNodosCadena& n, const TMatriz& me, const TMatriz& vz,
                      const TMatriz& desborde, const TParametrosCadena& p, TMatriz& circuitos) {
  const long double pf = p.PerdidaRutasDirectasFinales;
  const auto enlace = [&](int a, int b) {
    const long double m = me.Leer(b, a);
    // An idle link keeps the circuits it had; going on would divide its variance by a zero mean.
    if (m == 0) return;
    circuitos.Escribir(b, a, CircuitosWilkinson(pf, m, vz.Leer(b, a), desborde.Leer(b, a)));
  };
  for (int b = 1; b <= n.NumFilas; ++b) {
    const int g = n.FilaSuperiorRelac[static_cast<std::size_t>(b)];
    enlace(b, g);
    enlace(g, b);
  }
}

std::int64_t E1ParaCircuitos(long double s) {
  const std::int64_t q = RoundEntero(std::trunc(s) / 30);
  // The remainder uses the untruncated s: with q = 1, 33 leaves 3 and stays at one link, while
  // 33.5 leaves 3.5 and takes two. A quotient rounded up adds no extra link: for 50, q = 2 leaves
  // -10 and the answer is 2.
  const long double resto = s - 30.0L * q;
  return resto > 3 ? q + 1 : q;
}

void CalcularE1(const TNodosCadena& n, const TMatriz& circuitos, const TMatriz& porcIX, TMatriz& e1,
                TMatriz& e1IX) {
  for (int r = 1; r <= n.NumFilas; ++r) {
    for (int c = 1; c <= n.NumColumnas; ++c) {
      const long double s = static_cast<long double>(circuitos.Leer(c, r)) + circuitos.Leer(r, c);
      const std::int64_t e = E1ParaCircuitos(s);
      Mas(e1, r, c, e);
      Mas(e1IX, r, c, porcIX.Leer(c, r) * static_cast<long double>(e));
    }
  }
}

std::vector<TSenalizacion> CalcularSenalizacion(const TNodosCadena& n, const TMatriz& trafico,
                                                const TMatriz& me, const TParametrosCadena& p) {
  std::vector<TSenalizacion> salida;
  for (int b = 1; b <= n.NumFilas; ++b) {
    const auto i = static_cast<std::size_t>(b);
    if (n.ClaseFila[i] == kClaseRSU) continue;
    if (!n.EncontradaFila[i] || n.ClaseFila[i] == kClaseIX) continue;
    const long double local = trafico.Leer(b, b);
    long double origen = 0, termino = 0, medias = 0, haciaRSU = 0;
    for (int d = 1; d <= n.NumColumnas; ++d) {
      origen += trafico.Leer(d, b);
      medias += me.Leer(d, b);
      if (n.ColumnaEs(d, kClaseRSU) && n.ColumnaSuperiorRelac[static_cast<std::size_t>(d)] == b)
        haciaRSU += me.Leer(d, b);
    }
    for (int d = 1; d <= n.NumFilas; ++d) termino += trafico.Leer(b, d);
    origen -= local;
    termino -= local;
    medias -= origen;
    const long double total = local + origen + termino + medias;

    TSenalizacion s;
    s.idCentral = n.CentralFila[i];
    // Erlangs times 3600 over the attempt time in seconds gives attempts per hour: 10 erlangs at
    // 90 seconds make 400. A zero attempt time skips this line but still ends the step in the
    // division for senal.
    if (total != 0 && p.TiempoPromedioDuracIntentoLlam != 0)
      s.BHCA = static_cast<double>(std::trunc(total * 3600 / p.TiempoPromedioDuracIntentoLlam));
    // Relayed traffic weighs double, less what goes down to b's own remote units: medias 5,
    // haciaRSU 1, origen 3 and termino 2 give 13.
    const long double carga = 2 * (medias - haciaRSU) + origen + termino;
    const long double senal =
        Dividir(p.LongitudPromedioMensaje * p.NumMensajesSenalPorIntento * carga,
                2 * p.TiempoPromedioDuracIntentoLlam * p.VelocidadCanal,
                "tráfico de señalización (tiempo promedio de intento o velocidad del canal en 0)");
    s.TrafSenalizacion = static_cast<double>(senal);
    // Truncating and adding 1 gives an idle exchange one link and an exact ratio of 2 three;
    // efficiency 0 leaves the field at 0.
    if (p.EficienciaMaximaEnlaceSenal != 0)
      s.E1Senalizacion =
          static_cast<std::int32_t>(std::trunc(senal / p.EficienciaMaximaEnlaceSenal) + 1);
    salida.push_back(std::move(s));
  }
  return salida;
}

}  // namespace client
