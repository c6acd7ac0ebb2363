// The interconnection cost per zone: the five ledger steps and the four pools.
#include "client/model/CostosZonas.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "client/model/Aritmetica.h"
#include "client/model/Zonas.h"
#include "common/Util8.h"

namespace client {

namespace {

using platform::Currency;

// These codes are compared as text with the component codes of the ledger rows, so the leading
// zero matters.
constexpr const char* kCompPE = "01";
constexpr const char* kCompCX = "02";
constexpr const char* kCompTXLocal = "03";
constexpr const char* kCompTXRegional = "04";
constexpr const char* kCompGestion = "05";
constexpr const char* kCompSoporte = "06";
// Subcomponents are looked up inside a component: 13 within 02 and 37 within 04.
constexpr const char* kSubTroncal = "13";
constexpr const char* kSubSincronismo = "37";

// a / b (0 when b is 0), not rounded.
long double Razon(long double a, long double b, const char* que) {
  // A zero base means that nothing is shared, so the ratio is 0 and the division is never made.
  if (b == 0) return 0;
  return Finito(a / b, que);
}
// a / b to 5 decimals, halves away from zero (0 when b is 0).
long double Razon5(long double a, long double b, const char* que) {
  // For example, 1 / 3 gives 0.33333. The rounding happens before a caller multiplies by a gamma,
  // so that product may have more decimals.
  return common::Redondear(static_cast<double>(Razon(a, b, que)), 5);
}
// The value goes through Finito while it is still a long double, before it is narrowed for storage
// in a row.
double Real(long double v, const char* que) {
  return static_cast<double>(Finito(v, que));
}

// The four sums of stored rows.
struct TSumas {
  Currency CostoTotal, CostoAnual, CostoIX, CostoLE;
  // Rows must have been through Terminar first, or their CostoIX and CostoLE would not yet be set.
  void Agregar(const TFilaCostoZona& f) {
    CostoTotal = Sumar(CostoTotal, f.CostoTotal);
    CostoAnual = Sumar(CostoAnual, f.CostoAnual);
    CostoIX = Sumar(CostoIX, f.CostoIX);
    CostoLE = Sumar(CostoLE, f.CostoLE);
  }
  // Equals the annual cost, because Terminar splits CostoAnual into exactly these two parts.
  long double Total() const { return DeMoneda(Sumar(CostoIX, CostoLE)); }
};

// The E1 and minutes a node or link carries, in all and per zone.
struct TCarga {
  long double E1 = 0, E1ix = 0, Minutos = 0, MinutosIx = 0;
  void Agregar(const TCaminoIX& c) {
    E1 += c.E1;
    E1ix += c.E1ix;
    Minutos += c.Minutos;
    MinutosIx += c.MinutosIx;
  }
};

// A ledger sum as the per-reference and per-project queries group it.
struct TSumaRef {
  std::string idLocalidad, idComponente, idSubcomponente, idLinea;
  // Filled only in the sums per project; the sums per reference merge the networks and leave it at
  // 0.
  std::int32_t idRed = 0;
  Currency CostoTotal;
};

// Turns ledger sums into cost rows per zone. The constructor groups the ledger twice: by reference
// for the steps that charge a concrete exchange, ring, node or link, and by component for the
// pools. Each step finds an investment, has Llenar append a row with its annuity, sets the share
// and calls Terminar. The pools have no zone of their own, so they are spread by the costs of the
// rows already in filas_, which makes the order of the steps part of the result.
class TCalculo {
 public:
  // The three arguments are kept by reference and must live until Calcular has returned.
  TCalculo(const TEntradaCostosZonas& e, const TAnualidad& anualidad, const TProgresoIX& progreso)
      : e_(e), anualidad_(anualidad), progreso_(progreso) {
    // Per reference: grouped by locality, component, operator, origin, reference, subcomponent
    // and line, whatever the network.
    std::map<std::tuple<std::string, std::string, std::string, std::int32_t, std::string,
                        std::string, std::string>,
             Currency>
        porRef;
    // Per project: grouped by locality, component, operator, network, subcomponent and line.
    std::map<
        std::tuple<std::string, std::string, std::int32_t, std::int32_t, std::string, std::string>,
        Currency>
        porProyecto;
    // Each ledger entry is counted in both groupings. They are two views of the same money, so a
    // step reads from one of them and never adds the two.
    for (const TSumaElemIX& s : e.Ledger) {
      Currency& r = porRef[{s.idComponente, s.idReferencia, s.idLocalidad, s.idOperador, s.idOrigen,
                            s.idSubcomponente, s.idLinea}];
      r = Sumar(r, s.CostoTotal);
      Currency& p = porProyecto[{s.idLocalidad, s.idComponente, s.idOperador, s.idRed,
                                 s.idSubcomponente, s.idLinea}];
      p = Sumar(p, s.CostoTotal);
    }
    // The key positions read here must follow the order in which the tuple was filled: component,
    // reference, locality, operator, origin, subcomponent, line. Operator and origin are dropped,
    // so a reference may hold several sums that differ only in those. Walking the map keeps the
    // rows in key order from run to run.
    for (const auto& [k, costo] : porRef) {
      TSumaRef s;
      s.idComponente = std::get<0>(k);
      s.idLocalidad = std::get<2>(k);
      s.idSubcomponente = std::get<5>(k);
      s.idLinea = std::get<6>(k);
      s.CostoTotal = costo;
      porReferencia_[{std::get<0>(k), std::get<1>(k)}].push_back(std::move(s));
    }
    for (const auto& [k, costo] : porProyecto) {
      TSumaRef s;
      s.idLocalidad = std::get<0>(k);
      s.idComponente = std::get<1>(k);
      s.idRed = std::get<3>(k);
      s.idSubcomponente = std::get<4>(k);
      s.idLinea = std::get<5>(k);
      s.CostoTotal = costo;
      porComponente_[s.idComponente].push_back(std::move(s));
    }
    zonas_ = e.Zonas;
    // The trunk zone is where localities without a zone end up, so the pool passes must visit it
    // even when the input does not list it. The list is sorted again only when it was added.
    if (std::find(zonas_.begin(), zonas_.end(), kZonaTroncal) == zonas_.end()) {
      zonas_.push_back(kZonaTroncal);
      std::sort(zonas_.begin(), zonas_.end());
    }
  }

  // The exclusive switching step comes before the shared one, which needs the fractions it leaves
  // in exclusiva_. The direct steps come before the pools, which are weighed by their rows, and
  // each pool also counts in the weights of the next. The rows are moved out at the end, so this
  // is meant to be called once per object.
  std::vector<TFilaCostoZona> Calcular() {
    Progreso("Costos exclusivos de CX...");
    CostosExclusivosCX();
    Progreso("Costos compartidos de CX...");
    CostosCompartidosCX();
    Progreso("Costos compartidos de PE...");
    CostosCompartidosPE();
    Progreso("Costos compartidos de TX local...");
    CostosCompartidosTXLocal();
    Progreso("Costos compartidos de TX regional...");
    CostosCompartidosTXRegional();
    // This pool takes one subcomponent of the regional component, while the next two take their
    // whole component.
    Pasada("Costos compartidos de red de sincronismo...", [this](const std::string& z) {
      CostosCompartidosPool(z, Filas(kCompTXRegional, kSubSincronismo), "SINCRO", false);
    });
    Pasada("Costos compartidos de Gestión...", [this](const std::string& z) {
      CostosCompartidosPool(z, Filas(kCompGestion, {}), "GE", true);
    });
    Pasada("Costos compartidos de Soporte...", [this](const std::string& z) {
      CostosCompartidosPool(z, Filas(kCompSoporte, {}), "SO", false);
    });
    // Comes last, so its weights include the rows of the other three pools.
    Pasada("Costos compartidos de OPEX...",
           [this](const std::string& z) { CostosCompartidosOPEX(z); });
    return std::move(filas_);
  }

 private:
  void Progreso(const std::string& texto) {
    // The callback may be empty, in which case progress is not reported.
    if (progreso_) progreso_(texto);
  }

  // A pool step over every zone, weighed by the rows made before the pass.
  template <class Paso>
  void Pasada(const char* texto, Paso paso) {
    // Totals are taken once per pass and not per zone. Otherwise the rows added for the first zone
    // would raise its weight and the network's total before the second zone was computed.
    Totalizar();
    for (const std::string& z : zonas_) {
      Progreso(texto);
      paso(z);
    }
  }

  // A locality that is not in the map, or whose zone is empty, belongs to the trunk zone.
  std::string Zona(const std::string& idLocalidad) const {
    const auto it = e_.ZonaDeLocalidad.find(idLocalidad);
    return it == e_.ZonaDeLocalidad.end() || it->second.empty() ? kZonaTroncal : it->second;
  }
  static std::string ZonaDeCamino(const std::string& idZona) {
    return idZona.empty() ? std::string(kZonaTroncal) : idZona;
  }

  // Null when the line is unknown; the steps then skip the ledger sum, since no row can be built
  // without the line's useful life and tax rate.
  const TLineaInsumo* Linea(const std::string& idLinea) const {
    const auto it = e_.Lineas.find(idLinea);
    return it == e_.Lineas.end() ? nullptr : &it->second;
  }
  const TSubcomponenteIX* Subcomponente(const std::string& id) const {
    const auto it = e_.Subcomponentes.find(id);
    return it == e_.Subcomponentes.end() ? nullptr : &it->second;
  }
  // An unknown subcomponent counts with a factor of 1, which leaves the share as it is.
  long double Gamma(const std::string& sub) const {
    const TSubcomponenteIX* s = Subcomponente(sub);
    return s == nullptr ? 1.0L : s->Gamma;
  }

  // A lasting empty list, so that FilasRef can return a reference even when it finds nothing.
  static const std::vector<TSumaRef>& Vacio() {
    static const std::vector<TSumaRef> vacio;
    return vacio;
  }
  const std::vector<TSumaRef>& FilasRef(const std::string& comp, const std::string& ref) const {
    const auto it = porReferencia_.find({comp, ref});
    return it == porReferencia_.end() ? Vacio() : it->second;
  }
  // An empty `sub` takes every subcomponent of the component. These sums come from the grouping
  // per project, the one that carries idRed, which the pools need for their weights.
  std::vector<TSumaRef> Filas(const std::string& comp, const std::string& sub) const {
    std::vector<TSumaRef> r;
    const auto it = porComponente_.find(comp);
    if (it == porComponente_.end()) return r;
    for (const TSumaRef& s : it->second) {
      if (sub.empty() || s.idSubcomponente == sub) r.push_back(s);
    }
    return r;
  }

  // Appends a cost row with its annuity; the caller sets the share and finishes it.
  TFilaCostoZona& Llenar(const std::string& zona, const std::string& comp, const std::string& sub,
                         const TLineaInsumo& linea, const std::string& ref, const char* tipo,
                         const std::string& localidad, std::optional<double> ponderador,
                         Currency costoTotal) {
    TFilaCostoZona f;
    f.idZona = zona;
    f.idComponente = comp;
    f.idSubcomponente = sub;
    f.idLineaInsumo = linea.idLinea;
    f.idReferencia = ref;
    f.TipoCosto = tipo;
    // Rows of pools and of regional elements pass no locality, and the field is then left unset.
    if (!localidad.empty()) f.idLocalidad = localidad;
    f.Ponderador = ponderador;
    f.CostoTotal = costoTotal;

    // `d` carries data both ways: the inputs are set here, the annuity function is called, and the
    // row is then filled from `d`, so it records the values as they stand after the call. A line
    // without useful life or investment tax enters as 0.
    TDatosAnualidad d;
    d.Inversion = costoTotal;
    d.VidaUtil = linea.VidaUtil.value_or(0);
    d.TarifaGravamenesIngreso = e_.TarifaGravamenesIngreso;
    d.TarifaGravamenesInversion = linea.TarifaImpuestoInversion.value_or(0);
    d.PorcCrecimientoGeometricoAnual = e_.PorcCrecimientoGeometricoAnual;
    anualidad_(d);
    f.EsSensibleAlTrafico = linea.EsSensibleAlTrafico;
    f.VidaUtil = d.VidaUtil;
    f.HorizonteProyeccion = d.HorizonteProyeccion;
    f.PorcValorSalvamento = Real(d.PorcValorSalvamento, "valor de salvamento");
    f.PorcCrecimientoGeometricoAnual = e_.PorcCrecimientoGeometricoAnual;
    f.TarifaImpuestoRenta = Real(d.TarifaImpuestoRenta, "impuesto de renta");
    f.TarifaGravamenesIngreso = Real(d.TarifaGravamenesIngreso, "gravamen sobre ingresos");
    f.TarifaGravamenesInversion = Real(d.TarifaGravamenesInversion, "gravamen sobre inversión");
    f.DiasEntreFacturacionYRecaudo = d.DiasEntreFacturacionYRecaudo;
    f.WACC = Real(d.TasaDescuento, "tasa de descuento");
    f.Factork = Real(d.FactorK, "factor K de la anualidad");
    f.FactorL = Real(d.FactorL, "factor L de la anualidad");
    f.CostoAnual = AMoneda(Finito(d.PagoAnual, "pago anual"));
    filas_.push_back(std::move(f));
    // The reference points into filas_ and the next append may move the rows, so a caller must set
    // the share and call Terminar before it calls Llenar again.
    return filas_.back();
  }

  // CostoIX = the factor (Beta where set, else Lambda; none reads as 0) x CostoAnual; CostoLE the
  // rest of the annual cost.
  static void Terminar(TFilaCostoZona& f) {
    // Beta wins when both are set. With a factor of 0.25 and an annual cost of 1000.00, CostoIX is
    // 250.00 and CostoLE 750.00.
    const std::optional<double> factor = f.Beta ? f.Beta : f.Lambda;
    f.CostoIX = factor ? Importe(*factor, f.CostoAnual) : Currency{};
    // Taken by subtraction in whole units, so the two parts add up to the annual cost exactly,
    // whatever the rounding of CostoIX.
    f.CostoLE = Currency{f.CostoAnual.Units - f.CostoIX.Units};
  }

  // ---- switching ----

  void CostosExclusivosCX() {
    for (const TCentralCX& c : e_.Centrales) {
      // The zero test also protects the division below.
      if (!c.EsNodoIX || c.E1Troncal == 0) continue;
      // More exclusive E1 than trunk E1 is bad data: the exclusive row takes the whole, never
      // more, so the shared row is never negative.
      const long double fraccion = std::min(1.0L, static_cast<long double>(c.E1TroncalIXExcl) /
                                                      static_cast<long double>(c.E1Troncal));
      if (fraccion == 0) continue;
      const auto item = e_.LineaDeItem.find(c.idItemTRONC);
      // Without a line for the trunk item no exclusive row can be written. Nothing is noted in
      // exclusiva_ either, so the shared step keeps the full trunk cost.
      if (item == e_.LineaDeItem.end()) continue;
      const TLineaInsumo* linea = Linea(item->second);
      if (linea == nullptr) continue;
      // The trunk modules of every line, so that what the shared step takes off comes here.
      Currency troncal;
      for (const TSumaRef& s : FilasRef(kCompCX, c.idCentral)) {
        if (s.idSubcomponente == kSubTroncal) troncal = Sumar(troncal, s.CostoTotal);
      }
      // With 30 exclusive E1 out of 120 and trunk modules worth 8000.00, this row takes 2000.00
      // and leaves 6000.00 to the shared step.
      TFilaCostoZona& f = Llenar(Zona(c.idLocalidad), kCompCX, kSubTroncal, *linea, c.idCentral,
                                 kCostoExclusivo, c.idLocalidad, {}, Importe(fraccion, troncal));
      f.ValorBaseIX = static_cast<double>(c.E1TroncalIXExcl);
      f.ValorBase = static_cast<double>(c.E1Troncal);
      // The whole annual cost of an exclusive row goes to CostoIX.
      f.Lambda = 1;
      Terminar(f);
      // Noted only once the row exists, so that the shared step never takes off an amount that was
      // not charged here.
      exclusiva_[c.idCentral] = fraccion;
    }
  }

  void CostosCompartidosCX() {
    for (const TCentralCX& c : e_.Centrales) {
      const std::string zona = Zona(c.idLocalidad);
      // Only an exchange whose exclusive row was written gives up part of its trunk modules.
      const auto ex = exclusiva_.find(c.idCentral);
      const long double fraccion = ex == exclusiva_.end() ? 0 : ex->second;
      // Subcomponents outside 11 to 20 produce no rows in this step. The loop is outermost so that
      // an exchange's rows come out in subcomponent order.
      for (int n = 11; n <= 20; ++n) {
        const std::string sub = std::to_string(n);
        const bool troncalOSenal = sub == kSubTroncal || sub == "16";
        for (const TSumaRef& s : FilasRef(kCompCX, c.idCentral)) {
          if (s.idSubcomponente != sub) continue;
          Currency inversion = s.CostoTotal;
          // The complement of the exclusive fraction, applied to each ledger sum of the trunk
          // modules. Without an exclusive row the amount is left untouched.
          if (sub == kSubTroncal && fraccion > 0) inversion = Importe(1 - fraccion, s.CostoTotal);
          const TLineaInsumo* linea = Linea(s.idLinea);
          // A fraction of 1 leaves nothing to share, so no trunk row is written for that exchange.
          if (inversion.Units == 0 || linea == nullptr) continue;
          TFilaCostoZona& f = Llenar(zona, s.idComponente, sub, *linea, c.idCentral,
                                     kCostoCompartido, c.idLocalidad, 1.0, inversion);
          const TSubcomponenteIX* sc = Subcomponente(sub);
          // Minutes are used only when the subcomponent asks for them; an unknown subcomponent is
          // shared by traffic.
          const TTotalesCentral& q =
              sc != nullptr && sc->Criterio == "MINUTOS" ? c.Minutos : c.Trafico;
          // Local traffic is taken off twice for subcomponents 13 and 16 and once for the others.
          // With Total 1000, Local 200 and IX 150, the base is 600 and the ratio 0.25 in the first
          // case, and 800 and 0.1875 in the second.
          const long double base = troncalOSenal ? q.Total - 2 * q.Local : q.Total - q.Local;
          const long double parte = Gamma(sub) * Razon5(q.IX, base, "participación de CX");
          if (troncalOSenal)
            f.Beta = Real(std::min<long double>(parte, 1), "beta");
          else
            f.Lambda = Real(parte, "lambda");
          f.ValorBaseIX = Real(q.IX, "tráfico de interconexión");
          f.ValorBase = Real(base, "tráfico");
          Terminar(f);
        }
      }
    }
  }

  // ---- outside plant and local transmission ----

  void CostosCompartidosPE() {
    for (const TCentralPE& p : e_.CentralesPE) {
      const std::string zona = Zona(p.idLocalidad);
      // Both ratios are computed once per exchange; the criterion of each subcomponent then picks
      // one of them below.
      const long double trafico = Razon5(p.Trafico.IX, p.Trafico.Total, "participación de PE");
      const long double minutos = Razon5(p.Minutos.IX, p.Minutos.Total, "participación de PE");
      for (const TSumaRef& s : FilasRef(kCompPE, p.idCentral)) {
        const TLineaInsumo* linea = Linea(s.idLinea);
        if (linea == nullptr) continue;
        TFilaCostoZona& f = Llenar(zona, s.idComponente, s.idSubcomponente, *linea, p.idCentral,
                                   kCostoCompartido, s.idLocalidad, 1.0, s.CostoTotal);
        // An unknown subcomponent leaves the row without a factor, so Terminar puts its whole
        // annual cost into CostoLE. This differs from the steps that use Gamma, where the missing
        // factor reads as 1.
        if (const TSubcomponenteIX* sc = Subcomponente(s.idSubcomponente)) {
          const bool porMinutos = sc->Criterio == "MINUTOS";
          const TTotalesCentral& q = porMinutos ? p.Minutos : p.Trafico;
          f.Lambda = Real(sc->Gamma * (porMinutos ? minutos : trafico), "lambda");
          f.ValorBaseIX = Real(q.IX, "interconexión");
          f.ValorBase = Real(q.Total, "total");
        }
        Terminar(f);
      }
    }
  }

  void CostosCompartidosTXLocal() {
    std::set<std::string> anillos;
    for (const TAnilloIX& a : e_.Anillos) {
      // The number is recorded even if the ring has no ledger rows, because the signalling step
      // must skip any route with the same number.
      anillos.insert(std::to_string(a.idAnillo));
      const std::string zona = Zona(a.idLocalidad);
      // Segments are added up before dividing, so busier ones weigh more: 20 of 100 and 40 of 300
      // give 60 / 400 = 0.15, not the mean of the two ratios.
      long double total = 0, ix = 0;
      for (const TTotalesCentral& s : a.Segmentos) {
        total += s.Total;
        ix += s.IX;
      }
      const long double parte = Razon5(ix, total, "participación del anillo");
      const std::string ref = std::to_string(a.idAnillo);
      for (const TSumaRef& s : FilasRef(kCompTXLocal, ref)) {
        const TLineaInsumo* linea = Linea(s.idLinea);
        if (linea == nullptr) continue;
        TFilaCostoZona& f = Llenar(zona, s.idComponente, s.idSubcomponente, *linea, ref,
                                   kCostoCompartido, a.idLocalidad, {}, s.CostoTotal);
        f.ValorBaseIX = Real(ix, "tráfico de interconexión");
        f.ValorBase = Real(total, "tráfico");
        f.Lambda = Real(Gamma(s.idSubcomponente) * parte, "lambda");
        Terminar(f);
      }
    }
    // Must follow the loop, once the set of ring numbers is complete.
    CostosCompartidosSenalizacion(anillos);
  }

  // The signalling links of each locality and route, shared as a ring is, by the traffic of the
  // links' origin exchanges. A route number that is also a ring's was taken with the ring.
  void CostosCompartidosSenalizacion(const std::set<std::string>& anillos) {
    // Several links can share a locality and a route; their traffic is added up first, so each
    // ledger sum is charged once per group and not once per link.
    std::map<std::pair<std::string, std::string>, TTotalesCentral> grupos;
    for (const TSenalIX& s : e_.Senales) {
      TTotalesCentral& g = grupos[{s.idLocalidad, std::to_string(s.idRuta)}];
      g.Total += s.Origen.Total;
      g.IX += s.Origen.IX;
    }
    for (const auto& [clave, g] : grupos) {
      const auto& [localidad, ref] = clave;
      if (anillos.count(ref) != 0) continue;
      const std::string zona = Zona(localidad);
      const long double parte = Razon5(g.IX, g.Total, "participación de la señalización");
      for (const TSumaRef& s : FilasRef(kCompTXLocal, ref)) {
        const TLineaInsumo* linea = Linea(s.idLinea);
        // The same route number may have rows in other localities, and those belong to another
        // group.
        if (s.idLocalidad != localidad || linea == nullptr) continue;
        TFilaCostoZona& f = Llenar(zona, s.idComponente, s.idSubcomponente, *linea, ref,
                                   kCostoCompartido, localidad, {}, s.CostoTotal);
        f.ValorBaseIX = Real(g.IX, "tráfico de interconexión");
        f.ValorBase = Real(g.Total, "tráfico");
        f.Lambda = Real(Gamma(s.idSubcomponente) * parte, "lambda");
        Terminar(f);
      }
    }
  }

  // ---- regional transmission ----

  // The rows of one element (node or link) for each zone that uses it.
  void RepartirElemento(const std::string& ref, const TCarga& t, const std::string& zona,
                        const TCarga& z) {
    // `t` is the load of the whole element and `z` the load of this zone. If the zone has 30 of
    // 120 E1 it takes 0.25 of the cost. An element without E1 has nothing to divide by, so the
    // trunk zone takes it whole and the other zones get nothing.
    const long double parteZona =
        t.E1 == 0 ? (zona == kZonaTroncal ? 1 : 0) : Razon(z.E1, t.E1, "participación de la zona");
    if (parteZona == 0) return;
    // These are ratios inside the zone's own load, not the element's: with 6 interconnection E1
    // out of the zone's 30, the ratio is 0.2.
    const long double trafico = Razon(z.E1ix, z.E1, "participación de E1");
    const long double minutos = Razon(z.MinutosIx, z.Minutos, "participación de minutos");
    for (const TSumaRef& s : FilasRef(kCompTXRegional, ref)) {
      const TLineaInsumo* linea = Linea(s.idLinea);
      if (linea == nullptr) continue;
      // The stored weight is rounded to 5 decimals, but the cost is computed with the unrounded
      // one.
      TFilaCostoZona& f = Llenar(
          zona, s.idComponente, s.idSubcomponente, *linea, ref, kCostoCompartido, {},
          common::Redondear(static_cast<double>(parteZona), 5), Importe(parteZona, s.CostoTotal));
      f.ValorBaseIX = Real(z.E1ix, "E1 de interconexión");
      f.ValorBase = Real(z.E1, "E1");
      const TSubcomponenteIX* sc = Subcomponente(s.idSubcomponente);
      // Used as it stands when the subcomponent is unknown; otherwise the criterion chooses the
      // ratio and its gamma is applied.
      long double lambda = trafico;
      if (sc != nullptr) lambda = sc->Gamma * (sc->Criterio == "MINUTOS" ? minutos : trafico);
      f.Lambda = Real(lambda, "lambda");
      Terminar(f);
    }
  }

  void CostosCompartidosTXRegional() {
    std::map<std::string, TCarga> nodos;
    std::map<std::pair<std::string, std::string>, TCarga> nodosPorZona;
    std::map<std::int32_t, TCarga> enlaces;
    std::map<std::pair<std::int32_t, std::string>, TCarga> enlacesPorZona;
    for (const TCaminoIX& c : e_.Caminos) {
      const std::string zona = ZonaDeCamino(c.idZona);
      // A path without E1 adds nothing to its nodes, though it still counts for its link below,
      // where its minutes are kept.
      if (c.E1 != 0 || c.E1ix != 0) {
        // A path loads both of its end nodes in full.
        for (const std::string* nodo : {&c.idNodoInicial, &c.idNodoFinal}) {
          nodos[*nodo].Agregar(c);
          nodosPorZona[{*nodo, zona}].Agregar(c);
        }
      }
      enlaces[c.idEnlace].Agregar(c);
      enlacesPorZona[{c.idEnlace, zona}].Agregar(c);
    }
    // The maps per zone and per element are filled together, so the element looked up here is
    // already present and the subscript inserts nothing.
    for (const auto& [clave, z] : nodosPorZona)
      RepartirElemento(clave.first, nodos[clave.first], clave.second, z);
    for (const auto& [clave, z] : enlacesPorZona)
      RepartirElemento(std::to_string(clave.first), enlaces[clave.first], clave.second, z);
  }

  // ---- the pools ----

  void Totalizar() {
    // Everything is rebuilt from filas_ on each pass, so the totals include the rows of the pools
    // already done.
    costos_.clear();
    costosDet_.clear();
    zonasSumas_.clear();
    zonasDet_.clear();
    zonasComp_.clear();
    for (const TFilaCostoZona& f : filas_) {
      // Mode 2 holds the regional transmission rows and mode 1 all the others, so that an
      // operating cost can be weighed within one of the two groups.
      const int modo = f.idComponente == kCompTXRegional ? 2 : 1;
      // Rows are totalled under the network of the input. A pool sum of another network finds no
      // total, gets a weight of 0 and makes no row.
      Currency& red = costos_[e_.Red];
      red = Sumar(red, f.CostoTotal);
      Currency& det = costosDet_[{e_.Red, modo}];
      det = Sumar(det, f.CostoTotal);
      zonasSumas_[f.idZona].Agregar(f);
      zonasDet_[{f.idZona, modo}].Agregar(f);
      zonasComp_[{f.idZona, f.idComponente.substr(0, 2)}].Agregar(f);
    }
  }
  // Returns an empty value for a missing key and, unlike operator[], does not add the key to the
  // map.
  template <class K, class V>
  static V Buscar(const std::map<K, V>& m, const K& k) {
    const auto it = m.find(k);
    return it == m.end() ? V{} : it->second;
  }

  // Two ratios are at work: the zone's part of the network's investment decides how much of the
  // pool it takes, and the interconnection part of the zone's annual cost decides how that is
  // split. A zone with 300.00 of 1200.00 takes 0.25 of the pool; if 60.00 of its 100.00 a year are
  // interconnection, Lambda is 0.6 with a gamma of 1.
  void CostosCompartidosPool(const std::string& zona, const std::vector<TSumaRef>& pool,
                             const char* ref, bool gestion) {
    const TSumas sumas = Buscar(zonasSumas_, zona);
    const long double zonaIX = DeMoneda(sumas.CostoIX);
    const long double zonaTotal = sumas.Total();
    const long double parteZona = Razon(zonaIX, zonaTotal, "participación de la zona");
    for (const TSumaRef& s : pool) {
      const long double peso =
          Razon(DeMoneda(sumas.CostoTotal), DeMoneda(Buscar(costos_, s.idRed)), "peso de la zona");
      const Currency inversion = Importe(peso, s.CostoTotal);
      const TLineaInsumo* linea = Linea(s.idLinea);
      // A zone with no weight gets no row instead of a row of zeros.
      if (inversion.Units == 0 || linea == nullptr) continue;
      TFilaCostoZona& f =
          Llenar(zona, s.idComponente, s.idSubcomponente, *linea, ref, kCostoCompartido, {},
                 common::Redondear(static_cast<double>(peso), 5), inversion);
      const long double gamma = Gamma(s.idSubcomponente);
      if (!gestion) {
        f.ValorBaseIX = Real(zonaIX, "costo de interconexión");
        f.ValorBase = Real(zonaTotal, "costo");
        f.Lambda = Real(gamma * parteZona, "lambda");
      } else {
        // The zone's overall split is the starting point; subcomponents 45, 48 and 49 replace it
        // with the split of just the components they are tied to.
        long double ix = zonaIX, total = zonaTotal;
        std::vector<const char*> comps;
        if (s.idSubcomponente == "45") comps = {kCompCX, kCompTXLocal, kCompTXRegional};
        if (s.idSubcomponente == "48") comps = {kCompPE};
        if (s.idSubcomponente == "49") comps = {kCompCX};
        if (!comps.empty()) {
          // Reset before adding, because the zone's totals already include these components.
          ix = 0;
          total = 0;
          for (const char* c : comps) {
            const TSumas sc = Buscar(zonasComp_, std::pair<std::string, std::string>(zona, c));
            ix += DeMoneda(sc.CostoIX);
            total += sc.Total();
          }
        }
        f.ValorBaseIX = Real(ix, "costo de interconexión");
        f.ValorBase = Real(total, "costo");
        f.Lambda = Real(gamma * Razon(ix, total, "participación de gestión"), "lambda");
        const std::string& sub = s.idSubcomponente;
        // These four carry no interconnection cost: with Lambda at 0 the annual cost goes wholly
        // to CostoLE. ValorBase keeps the zone's total set above.
        if (sub == "43" || sub == "44" || sub == "46" || sub == "47") {
          f.ValorBaseIX = 0;
          f.Lambda = 0;
        }
      }
      Terminar(f);
    }
  }

  // Spreads yearly expenses over the zones. GASTOS and SEG_INV are weighed by the zone's whole
  // investment; the other codes by its investment in one mode only, regional for MANT_TX_RE and
  // the rest for the others.
  void CostosCompartidosOPEX(const std::string& zona) {
    const TSumas sumas = Buscar(zonasSumas_, zona);
    const long double parteZona =
        Razon(DeMoneda(sumas.CostoIX), sumas.Total(), "participación de la zona");
    const long double gamma = Gamma("99");
    for (const TOpexIX& o : e_.Opex) {
      const bool general = o.Codigo == "GASTOS" || o.Codigo == "SEG_INV";
      const int modo = o.Codigo == "MANT_TX_RE" ? 2 : 1;
      long double peso = 0;
      TSumas det;
      if (general) {
        peso = Razon(DeMoneda(sumas.CostoTotal), DeMoneda(Buscar(costos_, o.idRed)),
                     "peso de la zona");
      } else {
        det = Buscar(zonasDet_, std::pair<std::string, int>(zona, modo));
        // If the zone has 200.00 of the network's 800.00 in this mode, it takes 0.25, so a yearly
        // amount of 1000.00 charges it 250.00.
        peso = Razon(DeMoneda(det.CostoTotal),
                     DeMoneda(Buscar(costosDet_, std::pair<std::int32_t, int>(o.idRed, modo))),
                     "peso de la zona");
      }
      const Currency costo = Importe(peso, o.ValorAnual);
      if (costo.Units == 0) continue;
      // Built here and not through Llenar because the amount is already yearly: it needs no
      // annuity, and CostoTotal and CostoAnual are equal.
      TFilaCostoZona f;
      f.idZona = zona;
      f.idComponente = "09";
      f.idSubcomponente = "99";
      f.idLineaInsumo = "OPEX";
      f.idReferencia = o.Codigo;
      f.TipoCosto = kCostoCompartido;
      f.Ponderador = common::Redondear(static_cast<double>(peso), 5);
      f.CostoTotal = costo;
      f.CostoAnual = costo;
      if (general) {
        f.ValorBaseIX = Real(DeMoneda(sumas.CostoIX), "costo de interconexión");
        f.ValorBase = Real(sumas.Total(), "costo");
      } else {
        // The base values come from the mode's rows, while Lambda below uses the ratio of the
        // whole zone in both cases.
        f.ValorBaseIX = Real(DeMoneda(det.CostoIX), "costo de interconexión");
        f.ValorBase = Real(DeMoneda(det.CostoAnual), "costo");
      }
      f.Lambda = Real(gamma * parteZona, "lambda");
      // The row is finished before it is moved into filas_, since `f` must not be read after the
      // move.
      Terminar(f);
      filas_.push_back(std::move(f));
    }
  }

  const TEntradaCostosZonas& e_;
  const TAnualidad& anualidad_;
  const TProgresoIX& progreso_;
  std::vector<std::string> zonas_;
  std::map<std::pair<std::string, std::string>, std::vector<TSumaRef>> porReferencia_;
  std::map<std::string, std::vector<TSumaRef>> porComponente_;
  // Fraction of the trunk modules taken by the exclusive row, by exchange; an exchange without
  // such a row has no entry.
  std::map<std::string, long double> exclusiva_;
  // Both the result and the input of the pools: a row added here counts in the weights from the
  // next pass on.
  std::vector<TFilaCostoZona> filas_;
  // The sums of the rows made before the current pass.
  std::map<std::int32_t, Currency> costos_;
  // Keyed by network and mode, and zonasDet_ by zone and mode; the two must use the same mode rule
  // to be divided by each other.
  std::map<std::pair<std::int32_t, int>, Currency> costosDet_;
  std::map<std::string, TSumas> zonasSumas_;
  std::map<std::pair<std::string, int>, TSumas> zonasDet_;
  // Keyed by zone and component; read only by the management pool.
  std::map<std::pair<std::string, std::string>, TSumas> zonasComp_;
};

}  // namespace

std::vector<TFilaCostoZona> CalcularCostosZonas(const TEntradaCostosZonas& entrada,
                                                const TAnualidad& anualidad,
                                                const TProgresoIX& progreso) {
  return TCalculo(entrada, anualidad, progreso).Calcular();
}

}  // namespace client
