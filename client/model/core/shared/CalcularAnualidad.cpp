/*
 * Turns percent rates into fractions, derives the salvage share S and the recovery period T, and
 * from them the factors K and L that give the payment. The payment is then carried forward over
 * the days until collection. Inputs and results share one structure, and the rounded values are
 * written only after the payment has been computed, so rounding does not enter it.
 */
#include "client/model/core/shared/CalcularAnualidad.h"

#include <algorithm>
#include <cmath>

#include "common/Util8.h"

namespace client {

void CalcularAnualidad(TDatosAnualidad& datos, const TParametrosAnualidad& parametros) {
  const long double A = static_cast<long double>(datos.Inversion.Units) / 10000.0L;
  const std::int32_t N = datos.VidaUtil;
  const long double a = datos.TarifaGravamenesIngreso / 100;
  const long double b = datos.TarifaGravamenesInversion / 100;
  const long double w = parametros.WACC / 100;
  const long double t = parametros.TarifaImpuestoRenta / 100;
  const long double g = parametros.PorcCrecimientoGeometricoAnual / 100;
  const auto d = static_cast<std::int16_t>(parametros.DiasEntreFacturacionYRecaudo);
  const auto H = static_cast<std::int16_t>(parametros.HorizonteProyeccion);

  long double S = 1;
  long double T = H;
  if (N > 0) {
    // With N = 20 and H = 5, S is 0.75 and T is 5; with N = 3 and H = 5, S is 0 and T is 3.
    // Without a useful life the defaults stand: full salvage over the whole horizon.
    S = N > H ? static_cast<long double>(N - H) / N : 0;
    T = std::min<long double>(N, H);
  }
  long double R = 0, K = 0, L = 0;
  if (t != 1 && a != 1 && 1 + w > 0) {
    K = w != 0 ? (1 - std::pow(1 + w, -T)) / w : T;
    L = g != w ? (std::pow((1 + g) / (1 + w), T) - 1) / (g - w) : T / (1 + g);
    if (L != 0) {
      const long double D = A * S / std::pow(1 + w, T);
      // The 1/N terms combine to -t * A * K / N, the tax saved by depreciation; with N = 0 there
      // is no depreciation and they drop out.
      const long double recuperado = N > 0 ? A - D + (1 - t) * A * K * (b + 1.0L / N) - A * K / N
                                           : A - D + (1 - t) * A * K * b;
      R = recuperado / ((1 - t) * L) / (1 - a);
    }
  }
  if (1 + w > 0) R *= std::pow(1 + w, static_cast<long double>(d) / 365);

  const auto redondear = [](long double v, int decimals) {
    return static_cast<long double>(common::Redondear(static_cast<double>(v), decimals));
  };
  datos.HorizonteProyeccion = H;
  datos.TarifaImpuestoRenta = redondear(t * 100, 2);
  datos.TarifaGravamenesIngreso = redondear(a * 100, 6);
  datos.TarifaGravamenesInversion = redondear(b * 100, 6);
  datos.DiasEntreFacturacionYRecaudo = d;
  datos.TasaDescuento = redondear(w * 100, 2);
  datos.FactorF = b;
  datos.FactorK = redondear(K, 6);
  datos.FactorL = redondear(L, 6);
  datos.PorcValorSalvamento = redondear(S * 100, 6);
  datos.PagoAnual = R;
}

}  // namespace client
