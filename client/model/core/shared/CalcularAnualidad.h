// The levelised annual payment of an investment: the payment R that, paid every year of the
// period and grown each year at the geometric growth rate, recovers the investment net of its
// salvage value, taxes on revenue and levies, at the discount rate (WACC) of the model.
//
// All arithmetic is in long double. Every rate is given and written back in percent. The model
// parameters (WACC, income tax, growth, days between billing and collection, projection
// horizon) are the caller's values of the parameters row (TDefDataX reads them from
// qryParametros, a NULL parameter as 0).
#pragma once

#include <cstdint>

#include "platform/dataset/Value.h"

namespace client {

// The model parameters of the payment, as the parameters row holds them (rates in percent).
struct TParametrosAnualidad {
  long double WACC = 0;
  long double TarifaImpuestoRenta = 0;
  long double PorcCrecimientoGeometricoAnual = 0;
  long double DiasEntreFacturacionYRecaudo = 0;  // whole days: the fraction is cut
  long double HorizonteProyeccion = 0;           // whole years: the fraction is cut
};

// What the callers fill ("in") and copy into their result rows ("out").
struct TDatosAnualidad {
  platform::Currency Inversion;                    // in: the investment A
  std::int32_t VidaUtil = 0;                       // in: useful life N in years; 0: none of its own
  std::int16_t HorizonteProyeccion = 0;            // out: the projection horizon H used
  long double PorcCrecimientoGeometricoAnual = 0;  // the caller's: neither read nor written
  long double TarifaImpuestoRenta = 0;             // out: income tax in percent, 2 decimals
  long double TarifaGravamenesIngreso = 0;    // in, out: levy on revenue in percent, 6 decimals
  long double TarifaGravamenesInversion = 0;  // in, out: levy on investment in percent, 6 decimals
  std::int16_t DiasEntreFacturacionYRecaudo = 0;  // out: the days used
  long double TasaDescuento = 0;                  // out: WACC in percent, 2 decimals
  long double FactorF = 0;                        // out: the levy on investment as a fraction
  long double FactorK = 0;                        // out: the annuity factor K, 6 decimals
  long double FactorL = 0;                        // out: the growing-annuity factor L, 6 decimals
  long double PorcValorSalvamento = 0;            // out: the salvage share S in percent, 6 decimals
  long double PagoAnual = 0;                      // out: the annual payment R, not rounded
};

// Fills the "out" fields of datos from its "in" fields and the model parameters.
//
// With T = min(N, H) (H when N = 0) and w the WACC: K = (1 - (1 + w)^-T) / w, whose limit T is
// taken at w = 0 (so a zero WACC keeps the depreciation tax shield); L = (((1 + g) / (1 + w))^T
// - 1) / (g - w), T / (1 + g) when g = w. A rate of 100 % (tax or levy on revenue), a WACC of
// -100 % or less, or an L of 0 give a payment of 0: nothing is divided by zero.
void CalcularAnualidad(TDatosAnualidad& datos, const TParametrosAnualidad& parametros);

}  // namespace client
