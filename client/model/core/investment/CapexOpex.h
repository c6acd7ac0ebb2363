// The yearly amounts of a project (process 8), as pure cores: the CAPEX lines with their
// levelised annual payments, and the OPEX lines per operating-cost account with their yearly
// values.
//
// CAPEX: one line per component, subcomponent and cost line of the ledger (the SumaELEM rows);
// its investment is the summed ledger cost in currency, its annual payment comes from the
// shared annuity routine (TDefDataX::CalcularAnualidad, over the model parameters) and is kept
// in currency, and its cost per line is the payment over the project's subscribers (left at 0
// without subscribers).
//
// OPEX: one line per account that does not collect other-OPEX items (OtrosOpex <> 1). Its base
// is the investment of its component ("01" to "06"), or for an account of no component the cost
// function of the subscribers X (class "A": 1.0206 e^14.27956 X^0.69225 up to 29 350 subscribers,
// 1.0206 e^10.28853 X^1.08023 above, in currency) or the sum of the six investments (class "O");
// any other class has base 0. Its yearly value is
//   factor x Base x (1 + r)^(D/365) x (1 + tc) / (1 - gi)
// with the factor of the project's size class / 100 for class "O" and 1 otherwise, r the discount
// rate (the WACC), D the days between billing and collection and tc, gi the contribution and
// income-levy rates; 0 when gi is 100 %. Then each other-OPEX item adds its cost to the base of
// its account's line (the line is made, with the account's own cost factors, when the account
// has none) and marks it other-OPEX: those lines are valued without the size factor. An item
// whose account is unknown ends the step with ECalculo: its cost would otherwise vanish.
// Rates are percentages; every amount is computed in long double and rounded once to currency.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/investment/TotalesInversion.h"
#include "client/model/core/shared/CalcularAnualidad.h"
#include "platform/dataset/Value.h"

namespace client {

// The model parameters the CAPEX and OPEX lines copy (qryParametros; NULL as 0).
struct TParametrosCapexOpex {
  std::int16_t HorizonteProyeccion = 0;
  double PorcCrecimientoGeometricoAnual = 0;
  double WACC = 0;
  double TarifaImpuestoRenta = 0;
  std::int32_t DiasEntreFacturacionYRecaudo = 0;
};

// A row of SumaELEM: the ledger of one component, subcomponent and cost line, with the line's
// data (NULL when the items have no line).
struct TSumaLinea {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idComponente;
  std::string idSubcomponente;
  std::string idLineaInsumo;
  std::optional<std::int32_t> EsSensibleAlTrafico;
  std::optional<std::int32_t> EsDepreciable;
  std::optional<std::int32_t> VidaUtil;
  std::optional<double> PorcValorSalvamento;
  std::optional<double> TarifaImpuestoInversion;
  long double CostoTotal = 0;
};

// An InfoCAPEX row (TasaOportunidad and TarifaCostoOperacion are not written).
struct TFilaCAPEX {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idComponente;
  std::string idSubcomponente;
  std::string idLineaInsumo;
  platform::Currency CostoTotal;
  std::int32_t CantAbonados = 0;
  std::optional<std::int32_t> EsSensibleAlTrafico;
  std::optional<std::int32_t> EsDepreciable;
  std::optional<std::int32_t> VidaUtil;
  std::int16_t HorizonteProyeccion = 0;
  std::optional<double> PorcValorSalvamento;
  double TarifaImpuestoRenta = 0;
  double PorcCrecimientoGeometricoAnual = 0;
  double WACC = 0;
  double TarifaGravamenesIngreso = 0;
  std::optional<double> TarifaGravamenesInversion;
  double TasaDescuento = 0;
  std::int32_t DiasEntreFacturacionYRecaudo = 0;
  double FactorF = 0;
  double FactorK = 0;
  double FactorL = 0;
  platform::Currency PagoAnual;
  platform::Currency CostoPorLinea;
};

// The annuity routine: fills the "out" fields of the record (TDefDataX::CalcularAnualidad).
using TAnualidad = std::function<void(TDatosAnualidad&)>;

// The CAPEX lines of the ledger sums, with their annuities. `gi`: the income levy of the
// project (percent).
std::vector<TFilaCAPEX> CalcularCapex(const std::vector<TSumaLinea>& sumas,
                                      const TParametrosCapexOpex& parametros,
                                      std::int32_t cantAbonados, double gi,
                                      const TAnualidad& anualidad);

// An account of Cuentas (NULL factors as absent).
struct TCuenta {
  std::string Codigo;
  std::string idClase;
  std::optional<std::int32_t> OtrosOpex;  // 1: the account collects the other-OPEX items
  std::optional<double> FactorCostoGran;
  std::optional<double> FactorCostoMed;
  std::optional<double> FactorCostoPeq;
  std::string idComponente;
};

// An other-OPEX item (InfoOTROSOPEXtodos): `Codigo` is its account, empty when the item or its
// account is not in the catalogues.
struct TOtroOpex {
  std::int32_t idProyecto = 0;
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string Codigo;
  std::string idComponente;
  std::string idItem;
  platform::Currency CostoTotal;
};

struct TEntradaOpex {
  std::int32_t Proyecto = 0;
  std::int32_t Operador = 0;  // the current operator and network
  std::int32_t Red = 0;
  std::int32_t CantAbonados = 0;  // InfoREDproy's subscribers (0 without the row)
  std::string Tamano;             // the size class, as stored
  double TarifaGravamenesIngreso = 0;
  double TarifaContribuciones = 0;
  TParametrosCapexOpex Parametros;
  TInversionComponentes Inversion;  // InfoREDproy's totals (0 without the row)
  std::vector<TCuenta> Cuentas;
  std::vector<TOtroOpex> OtrosOpex;
};

// An InfoOPEX row. Lines made for an other-OPEX account leave FactorAplicado and Tamano empty.
struct TFilaOPEX {
  std::int32_t idProyecto = 0;
  std::string Codigo;
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::optional<std::int32_t> OtrosOpex;  // the account's, NULL as NULL; 1 once it takes items
  std::string idClase;
  std::optional<double> FactorCostoGran;
  std::optional<double> FactorCostoMed;
  std::optional<double> FactorCostoPeq;
  std::optional<double> FactorAplicado;
  double TarifaGravamenesIngreso = 0;
  double TarifaContribuciones = 0;
  std::int32_t CantAbonados = 0;
  std::string idComponente;
  double WACC = 0;
  double TasaDescuento = 0;
  std::int32_t DiasEntreFacturacionYRecaudo = 0;
  long double Base = 0;
  std::optional<std::string> Tamano;
  platform::Currency ValorAnual;
  platform::Currency CostoPorLinea;
};

// The OPEX lines, in the order of the accounts, then the lines made for other-OPEX accounts in
// the order of their first item.
std::vector<TFilaOPEX> CalcularOpex(const TEntradaOpex& entrada);

// The cost function of class "A" accounts of no component, for X subscribers, in currency.
platform::Currency BaseClaseA(std::int64_t abonados);
// factor x base x (1 + r/100)^(dias/365) x (1 + tc/100) / (1 - gi/100) in currency; 0 when gi
// is 100.
platform::Currency ValorAnualOpex(long double factor, long double base, double r, std::int32_t dias,
                                  double tc, double gi);

}  // namespace client
