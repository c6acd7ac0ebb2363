// The CAPEX lines with their annuities and the OPEX lines with their yearly values.
#include "client/model/core/investment/CapexOpex.h"

#include <cmath>
#include <map>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

// Inclusive bound of the first curve in BaseClaseA. The two curves differ by less than 0.02 %
// here, so the base does not jump between 29350 and 29351 subscribers; changing the bound or one
// curve's constants alone would open a step.
constexpr std::int64_t kUmbralClaseA = 29350;

// The cost per subscriber of an amount; 0 without subscribers.
platform::Currency PorAbonado(platform::Currency monto, std::int32_t abonados) {
  if (abonados == 0) return {};
  return AMoneda(DeMoneda(monto) / abonados);
}

// The base of an account's line: its component's investment, or the class's cost function.
long double BaseDeCuenta(const TCuenta& cuenta, const TEntradaOpex& e) {
  // The component is tried before the class: an account with a known component takes that
  // investment even when its class is "A" or "O".
  TInversionComponentes inversion = e.Inversion;
  if (const platform::Currency* c = ColumnaDeComponente(inversion, cuenta.idComponente))
    return DeMoneda(*c);
  if (cuenta.idClase == "A") return DeMoneda(BaseClaseA(e.CantAbonados));
  if (cuenta.idClase == "O") {
    const TInversionComponentes& i = e.Inversion;
    // The six totals are added in their raw units, so the sum adds no rounding of its own.
    return DeMoneda(platform::Currency{i.PE.Units + i.CX.Units + i.TXlocal.Units + i.TXReg.Units +
                                       i.GE.Units + i.SO.Units});
  }
  return 0;
}

// Gives a percentage, which the caller divides by 100. An absent or different size code, or a NULL
// factor for the size, gives 0, and a class "O" line then gets a yearly value of 0. The reference
// `f` keeps the temporary made by the conditional alive until the return.
double FactorDeTamano(const TFilaOPEX& fila) {
  const std::string tamano = fila.Tamano.value_or("");
  const std::optional<double>& f = tamano == "GRA"   ? fila.FactorCostoGran
                                   : tamano == "MED" ? fila.FactorCostoMed
                                   : tamano == "PEQ" ? fila.FactorCostoPeq
                                                     : std::optional<double>();
  return f.value_or(0);
}

// A line's fields that every OPEX line takes from the project.
TFilaOPEX LineaOpex(const TEntradaOpex& e, std::int32_t operador, std::int32_t red) {
  TFilaOPEX f;
  f.idProyecto = e.Proyecto;
  f.idOperador = operador;
  f.idRed = red;
  f.TarifaGravamenesIngreso = e.TarifaGravamenesIngreso;
  f.TarifaContribuciones = e.TarifaContribuciones;
  f.CantAbonados = e.CantAbonados;
  f.WACC = e.Parametros.WACC;
  f.TasaDescuento = e.Parametros.WACC;
  f.DiasEntreFacturacionYRecaudo = e.Parametros.DiasEntreFacturacionYRecaudo;
  return f;
}

// Derives both results from the line's current Base and rates and overwrites earlier ones, so it
// can be called again after Base has grown. The cost per line uses the rounded yearly value.
void Valorar(TFilaOPEX& f, long double factor) {
  f.ValorAnual = ValorAnualOpex(factor, f.Base, f.TasaDescuento, f.DiasEntreFacturacionYRecaudo,
                                f.TarifaContribuciones, f.TarifaGravamenesIngreso);
  f.CostoPorLinea = PorAbonado(f.ValorAnual, f.CantAbonados);
}

}  // namespace

// Each ledger sum gives one line, in the same order. The line is filled first, then copied into
// the annuity's record, and the record's results are copied back.
std::vector<TFilaCAPEX> CalcularCapex(const std::vector<TSumaLinea>& sumas,
                                      const TParametrosCapexOpex& parametros,
                                      std::int32_t cantAbonados, double gi,
                                      const TAnualidad& anualidad) {
  std::vector<TFilaCAPEX> filas;
  filas.reserve(sumas.size());
  for (const TSumaLinea& s : sumas) {
    TFilaCAPEX f;
    f.idOperador = s.idOperador;
    f.idRed = s.idRed;
    f.idComponente = s.idComponente;
    f.idSubcomponente = s.idSubcomponente;
    f.idLineaInsumo = s.idLineaInsumo;
    f.CostoTotal = AMoneda(s.CostoTotal);
    f.CantAbonados = cantAbonados;
    f.EsSensibleAlTrafico = s.EsSensibleAlTrafico;
    f.EsDepreciable = s.EsDepreciable;
    f.VidaUtil = s.VidaUtil;
    f.HorizonteProyeccion = parametros.HorizonteProyeccion;
    f.PorcValorSalvamento = s.PorcValorSalvamento;
    f.TarifaImpuestoRenta = parametros.TarifaImpuestoRenta;
    f.PorcCrecimientoGeometricoAnual = parametros.PorcCrecimientoGeometricoAnual;
    f.WACC = parametros.WACC;
    f.TarifaGravamenesIngreso = gi;
    f.TarifaGravamenesInversion = s.TarifaImpuestoInversion;
    f.TasaDescuento = parametros.WACC;
    f.DiasEntreFacturacionYRecaudo = parametros.DiasEntreFacturacionYRecaudo;

    TDatosAnualidad datos;
    // The annuity starts from the investment already rounded to currency, so the payment agrees
    // with the CostoTotal kept in the line.
    datos.Inversion = f.CostoTotal;
    // NULL goes to the annuity as 0, while the line's own VidaUtil stays NULL; the investment levy
    // below is treated the same way.
    datos.VidaUtil = f.VidaUtil.value_or(0);
    datos.TasaDescuento = f.TasaDescuento;
    datos.TarifaImpuestoRenta = f.TarifaImpuestoRenta;
    datos.PorcCrecimientoGeometricoAnual = f.PorcCrecimientoGeometricoAnual;
    datos.DiasEntreFacturacionYRecaudo = static_cast<std::int16_t>(f.DiasEntreFacturacionYRecaudo);
    datos.HorizonteProyeccion = f.HorizonteProyeccion;
    datos.TarifaGravamenesIngreso = f.TarifaGravamenesIngreso;
    datos.TarifaGravamenesInversion = f.TarifaGravamenesInversion.value_or(0);
    datos.PorcValorSalvamento = f.PorcValorSalvamento.value_or(0);
    anualidad(datos);
    // The discount rate and, below, the salvage percentage are read back from the record, so the
    // line shows what the routine left there. The WACC field keeps the parameter's value, and a
    // NULL salvage percentage becomes a number.
    f.TasaDescuento = static_cast<double>(datos.TasaDescuento);
    f.FactorF = static_cast<double>(Finito(datos.FactorF, "factor F de la anualidad"));
    f.FactorK = static_cast<double>(Finito(datos.FactorK, "factor K de la anualidad"));
    f.FactorL = static_cast<double>(Finito(datos.FactorL, "factor L de la anualidad"));
    f.PagoAnual = AMoneda(Finito(datos.PagoAnual, "pago anual"));
    f.PorcValorSalvamento = static_cast<double>(datos.PorcValorSalvamento);
    f.CostoPorLinea = PorAbonado(f.PagoAnual, f.CantAbonados);
    filas.push_back(std::move(f));
  }
  return filas;
}

// Zero subscribers give 0 and one gives about 1.62 million. Doubling the subscribers multiplies
// the amount by about 1.62 on the first curve and by about 2.11 on the second.
platform::Currency BaseClaseA(std::int64_t abonados) {
  const long double x = static_cast<long double>(abonados);
  if (abonados <= kUmbralClaseA)
    return AMoneda(1.0206L * std::exp(14.27956L) * std::pow(x, 0.69225L));
  return AMoneda(1.0206L * std::exp(10.28853L) * std::pow(x, 1.08023L));
}

platform::Currency ValorAnualOpex(long double factor, long double base, double r, std::int32_t dias,
                                  double tc, double gi) {
  const long double g = static_cast<long double>(gi) / 100;
  // A levy of 100 would make the divisor below zero. As an example of the normal path, factor 1,
  // base 1000, r 10, 365 days, tc 5 and gi 20 give 1000 x 1.1 x 1.05 / 0.8 = 1443.75.
  if (g == 1) return {};
  const long double valor =
      factor * base *
      std::pow(1 + static_cast<long double>(r) / 100, static_cast<long double>(dias) / 365) *
      (1 + static_cast<long double>(tc) / 100) / (1 - g);
  return AMoneda(Finito(valor, "valor anual de OPEX"));
}

std::vector<TFilaOPEX> CalcularOpex(const TEntradaOpex& e) {
  std::vector<TFilaOPEX> filas;
  // Maps an account code to the position of its line. Positions stay valid when `filas` grows,
  // where pointers to its elements would not.
  std::map<std::string, std::size_t> porCodigo;
  for (const TCuenta& c : e.Cuentas) {
    // These accounts get a line only if an item below names them. A NULL OtrosOpex does not equal
    // 1, so that account is valued here.
    if (c.OtrosOpex == 1) continue;
    TFilaOPEX f = LineaOpex(e, e.Operador, e.Red);
    f.Codigo = c.Codigo;
    f.idClase = c.idClase;
    f.OtrosOpex = c.OtrosOpex;
    f.FactorCostoGran = c.FactorCostoGran;
    f.FactorCostoMed = c.FactorCostoMed;
    f.FactorCostoPeq = c.FactorCostoPeq;
    f.idComponente = c.idComponente;
    f.Tamano = e.Tamano;
    // Rounded to currency before it is used, so the yearly value is computed from the same base
    // the line stores.
    f.Base = DeMoneda(AMoneda(BaseDeCuenta(c, e)));
    // A class "O" account with a size factor of 12 is valued with 0.12.
    const long double factor = f.idClase == "O" ? FactorDeTamano(f) / 100.0L : 1.0L;
    f.FactorAplicado = static_cast<double>(factor);
    Valorar(f, factor);
    porCodigo.emplace(f.Codigo, filas.size());
    filas.push_back(std::move(f));
  }

  for (const TOtroOpex& item : e.OtrosOpex) {
    const TCuenta* cuenta = nullptr;
    for (const TCuenta& c : e.Cuentas) {
      // An item without a code matches no account, not even one whose own code is empty, and so
      // ends in the error below.
      if (!item.Codigo.empty() && c.Codigo == item.Codigo) cuenta = &c;
    }
    if (cuenta == nullptr)
      throw ECalculo("El elemento '" + item.idItem +
                     "' de otros OPEX no tiene una cuenta de costos; su costo no puede asignarse.");
    // The position is entered before the line exists; the push_back in the branch below must
    // follow for it to be right. Later items with the same code find this line and add to it.
    auto [it, nueva] = porCodigo.emplace(item.Codigo, filas.size());
    if (nueva) {
      TFilaOPEX f = LineaOpex(e, item.idOperador, item.idRed);
      // Project, operator and network come from the item here, not from the current ones in `e`.
      f.idProyecto = item.idProyecto;
      f.Codigo = item.Codigo;
      f.idClase = "A";
      f.FactorCostoGran = cuenta->FactorCostoGran;
      f.FactorCostoMed = cuenta->FactorCostoMed;
      f.FactorCostoPeq = cuenta->FactorCostoPeq;
      f.idComponente = item.idComponente;
      filas.push_back(std::move(f));
    }
    // An ordinary account's line that receives an item keeps the base it had: 1000 with items of
    // 200 and 50 ends at 1250.
    TFilaOPEX& f = filas[it->second];
    f.OtrosOpex = 1;
    f.Base += DeMoneda(item.CostoTotal);
  }
  // Valued only now because every item may still raise a base; a value from the first loop is
  // replaced.
  for (TFilaOPEX& f : filas) {
    if (f.OtrosOpex == 1) Valorar(f, 1);
  }
  return filas;
}

}  // namespace client
