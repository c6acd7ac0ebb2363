// The reports' rows. Rows are found by their keys through maps of positions, so a report over
// many rows stays linear; the order of insertion (or the index order the report prints in) is
// kept apart from the lookups.
#include "client/reports/InformesCosto.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

using platform::Currency;

// The currency totals of all these reports are summed through here, so a change in how amounts add
// affects every one of them.
Currency Mas(Currency a, Currency b) {
  return Sumar(a, b);
}

// 100 x parte / total, nothing when the total is 0.
std::optional<double> Porcentaje(Currency parte, Currency total) {
  if (total.Units == 0) return std::nullopt;
  // Both amounts are in the same units, so the scale cancels out: 250 units of 1000 give 25.
  // Working in long double keeps the product by 100 from overflowing the integer units.
  return static_cast<double>(100.0L * static_cast<long double>(parte.Units) /
                             static_cast<long double>(total.Units));
}

// The network rows carry plain numbers, so a zero total shows as 0 there, while the zone and
// service rows keep the empty value.
double PorcentajeOCero(Currency parte, Currency total) {
  return Porcentaje(parte, total).value_or(0);
}

// An amount over a count, nothing when the count is 0.
std::optional<Currency> PorUnidad(Currency monto, double cantidad) {
  if (cantidad == 0) return std::nullopt;
  // An amount of 10 over a count of 4 gives 2.5, turned back into currency by AMoneda.
  return AMoneda(DeMoneda(monto) / static_cast<long double>(cantidad));
}

// Fills only the keys and texts. The amounts stay at their defaults because ArmarCostosRed adds
// them for every input row, the first one included. Descripcion ends as the name of the deepest
// level asked for, since each level overwrites the one before.
TFilaCostoRed FilaInversion(const TFilaInversion& f, TDetalleRed detalle) {
  TFilaCostoRed r;
  r.Grupo = kGrupoCapex;
  r.IdComponente = f.IdComponente;
  r.NombreComponente = f.NombreComponente;
  r.Codigo = "0";
  r.Id = f.Id;
  r.CantAbonados = f.CantAbonados;
  r.Descripcion = f.NombreComponente;
  if (detalle != TDetalleRed::Componente) {
    r.IdSubcomponente = f.IdSubcomponente;
    r.NombreSubComponente = f.NombreSubComponente;
    r.Descripcion = f.NombreSubComponente;
  }
  if (detalle == TDetalleRed::Elemento) {
    r.IdLineaInsumo = f.IdLineaInsumo;
    r.NombreLineaInsumo = f.NombreLineaInsumo;
    r.Descripcion = f.NombreLineaInsumo;
  }
  return r;
}

// The counterpart of FilaInversion: investment rows carry "0" as account code, and operation rows
// carry "0" as component and subcomponent.
TFilaCostoRed FilaOperacion(const TFilaOperacion& f) {
  TFilaCostoRed r;
  r.Grupo = kGrupoOpex;
  r.IdComponente = "0";
  r.IdSubcomponente = "0";
  r.Codigo = f.Codigo;
  r.Descripcion = f.Descripcion;
  r.Id = f.Id;
  r.CantAbonados = f.CantAbonados;
  return r;
}

}  // namespace

// Investment rows come first, then operation rows, and the percentages last, because TP and TL are
// complete only when both groups have been added.
TInformeRed ArmarCostosRed(TDetalleRed detalle, const std::vector<TFilaInversion>& inversion,
                           const std::vector<TFilaOperacion>& operacion) {
  TInformeRed informe;
  // At element level each input row becomes a row of its own; the other two levels merge rows with
  // equal keys.
  const bool fusionar = detalle != TDetalleRed::Elemento;
  std::map<std::pair<std::string, std::string>, std::size_t> capex;
  for (const TFilaInversion& f : inversion) {
    std::size_t i = informe.Capex.size();
    if (fusionar) {
      // At component level the second half of the key is the same for all rows. Inputs (A, 1) and
      // (A, 2) therefore share one row there, but make two at subcomponent level.
      const auto clave = std::make_pair(
          f.IdComponente, detalle == TDetalleRed::Subcomponente ? f.IdSubcomponente : "");
      // `i` is the position a new row would take. emplace leaves an existing key alone, and `it`
      // then gives the position of the row to add to. Positions are kept, not pointers, because
      // push_back may move the rows.
      const auto [it, nueva] = capex.emplace(clave, i);
      if (nueva)
        informe.Capex.push_back(FilaInversion(f, detalle));
      else
        i = it->second;
    } else {
      informe.Capex.push_back(FilaInversion(f, detalle));
    }
    TFilaCostoRed& r = informe.Capex[i];
    r.CostoTotal = Mas(r.CostoTotal, f.CostoTotal);
    r.PagoAnual = Mas(r.PagoAnual, f.PagoAnual);
    r.CostoPorLinea = Mas(r.CostoPorLinea, f.CostoPorLinea);
    informe.TC = Mas(informe.TC, f.CostoTotal);
    informe.TP = Mas(informe.TP, f.PagoAnual);
    informe.TL = Mas(informe.TL, f.CostoPorLinea);
  }
  // Filas starts as a copy of the investment rows, so with three of them the first account lands
  // at position 3. From here on the two lists are separate.
  informe.Filas = informe.Capex;

  std::map<std::string, std::size_t> cuentas;
  for (const TFilaOperacion& f : operacion) {
    std::size_t i = informe.Filas.size();
    // Without merging, the pair is made up with `true`, so every row counts as new and `it` is not
    // dereferenced.
    const auto [it, nueva] =
        fusionar ? cuentas.emplace(f.Codigo, i) : std::make_pair(cuentas.end(), true);
    if (nueva) {
      informe.Filas.push_back(FilaOperacion(f));
      // The count comes from the last account row added, and keeps its default when there are no
      // operation rows.
      informe.Abonados = f.CantAbonados;
    } else {
      i = it->second;
    }
    // Operation rows add no CostoTotal, so TC is investment alone while TP and TL cover both
    // groups.
    TFilaCostoRed& r = informe.Filas[i];
    r.PagoAnual = Mas(r.PagoAnual, f.ValorAnual);
    r.CostoPorLinea = Mas(r.CostoPorLinea, f.CostoPorLinea);
    informe.TP = Mas(informe.TP, f.ValorAnual);
    informe.TL = Mas(informe.TL, f.CostoPorLinea);
  }

  // Both lists are walked because Filas holds copies. Capex rows are also measured against the
  // joint totals: a yearly payment of 300 beside 100 of operation shows 75, not 100.
  for (std::vector<TFilaCostoRed>* filas : {&informe.Capex, &informe.Filas})
    for (TFilaCostoRed& r : *filas) {
      r.PorcCostoTotal = PorcentajeOCero(r.CostoTotal, informe.TC);
      r.PorcPagoAnual = PorcentajeOCero(r.PagoAnual, informe.TP);
      r.PorcCostoPorLinea = PorcentajeOCero(r.CostoPorLinea, informe.TL);
    }
  return informe;
}

namespace {

constexpr const char* kClaseIX = "IX";

// Adds a pair's minutes to the origin's and the destination's counters (either may be null).
void SumarMinutos(const TMinutosPar& m, TMinutosZona* origen, TMinutosZona* destino) {
  // Traffic between two IX exchanges is not counted. For 100 minutes from an ordinary exchange to
  // an IX one, the origin gets 100 in both counters and the destination nothing. The other way
  // round, the origin gets 100 in CantMinutos and the destination 100 in CantMinutosIX.
  const bool origenIX = m.ClaseOrigen == kClaseIX;
  const bool destinoIX = m.ClaseDestino == kClaseIX;
  if (origenIX && destinoIX) return;
  if (origen != nullptr) {
    origen->CantMinutos += m.CantTrafico;
    if (destinoIX) origen->CantMinutosIX += m.CantTrafico;
  }
  if (destino != nullptr && origenIX) destino->CantMinutosIX += m.CantTrafico;
}

}  // namespace

// The result runs parallel to `zonas`: element i belongs to zonas[i]. If a zone is listed twice,
// emplace keeps its first position and the later element stays untouched.
std::vector<TMinutosZona> AcumularMinutosZonas(const std::vector<std::string>& zonas,
                                               const std::vector<TMinutosPar>& minutos,
                                               const TZonaDeCentral& zonaDe,
                                               const std::vector<TCapacidadIX>& capacidades) {
  std::vector<TMinutosZona> total(zonas.size());
  std::map<std::string, std::size_t> posicion;
  for (std::size_t i = 0; i < zonas.size(); ++i) posicion.emplace(zonas[i], i);
  // Returns null for an exchange without a zone or with a zone not listed, and SumarMinutos then
  // skips that end only. The pointers stay valid because `total` is not resized after its
  // creation.
  auto contador = [&](std::int32_t operador, const std::string& central) -> TMinutosZona* {
    const std::optional<std::string> zona = zonaDe(operador, central);
    if (!zona) return nullptr;
    const auto it = posicion.find(*zona);
    return it == posicion.end() ? nullptr : &total[it->second];
  };
  for (const TMinutosPar& m : minutos)
    SumarMinutos(m, contador(m.IdOperador, m.IdCentralOrigen),
                 contador(m.IdOperador, m.IdCentralDestino));
  for (const TCapacidadIX& c : capacidades) {
    if (c.IdSubcomponente != kSubcomponenteTroncales) continue;
    const auto it = posicion.find(c.IdZona);
    if (it == posicion.end()) continue;
    total[it->second].Capacidad += c.ValorBase;
    total[it->second].CapacidadIX += c.ValorBaseIX;
  }
  return total;
}

// One counter for the whole network. idOperador and idRed select only the capacities; which
// minutes count depends on whether zonaDe finds a zone for the exchange. Both ends can point to
// the same counter, so 100 minutes from an IX exchange to an ordinary one raise both of its
// figures by 100.
TMinutosZona AcumularMinutosRed(std::int32_t idOperador, std::int32_t idRed,
                                const std::vector<TMinutosPar>& minutos,
                                const TZonaDeCentral& zonaDe,
                                const std::vector<TCapacidadIX>& capacidades) {
  TMinutosZona red;
  auto contador = [&](std::int32_t operador, const std::string& central) -> TMinutosZona* {
    return zonaDe(operador, central) ? &red : nullptr;
  };
  for (const TMinutosPar& m : minutos)
    SumarMinutos(m, contador(m.IdOperador, m.IdCentralOrigen),
                 contador(m.IdOperador, m.IdCentralDestino));
  for (const TCapacidadIX& c : capacidades)
    if (c.IdSubcomponente == kSubcomponenteTroncales && c.IdOperador == idOperador &&
        c.IdRed == idRed) {
      red.Capacidad += c.ValorBase;
      red.CapacidadIX += c.ValorBaseIX;
    }
  return red;
}

namespace {

constexpr const char* kTipoExclusivo = "EXC";
constexpr const char* kTipoCompartido = "COM";

// Assigns only the TNombresServicio part of the row, so the row's own amounts are not touched.
void CopiarNombres(TFilaServicio& r, const TCostoZona& c) {
  static_cast<TNombresServicio&>(r) = c;
}

struct TTotales {
  Currency CostoTotal, CostoTotalIX;
};

}  // namespace

// Costs are first merged by project, zone and component, with totals kept by zone; the second pass
// derives the ratios, which need those totals finished. The rows come out in key order, not in
// input order.
TInformeZonas ArmarCostosZonas(const std::vector<TZonaReporte>& zonas,
                               const std::vector<TCostoZona>& costos) {
  std::map<std::tuple<std::int32_t, std::string, std::string>, TFilaInformeZona> filas;
  std::map<std::string, TTotales> totales;
  for (const TCostoZona& c : costos) {
    const auto [it, nueva] = filas.try_emplace({c.IdProyecto, c.IdZona, c.IdComponente});
    TFilaInformeZona& r = it->second;
    if (nueva) {
      CopiarNombres(r, c);
      r.IdZona = c.IdZona;
    }
    r.CostoLE = Mas(r.CostoLE, c.CostoLE);
    r.CostoTotal = Mas(Mas(r.CostoTotal, c.CostoLE), c.CostoIX);
    // A cost of any other type still enters CostoTotalIX, so the exclusive and shared parts need
    // not add up to it.
    if (c.TipoCosto == kTipoExclusivo) r.CostoExclusivoIX = Mas(r.CostoExclusivoIX, c.CostoIX);
    if (c.TipoCosto == kTipoCompartido) r.CostoCompartidoIX = Mas(r.CostoCompartidoIX, c.CostoIX);
    r.CostoTotalIX = Mas(r.CostoTotalIX, c.CostoIX);
    TTotales& t = totales[c.IdZona];
    t.CostoTotalIX = Mas(t.CostoTotalIX, c.CostoIX);
    t.CostoTotal = Mas(Mas(t.CostoTotal, c.CostoLE), c.CostoIX);
  }
  // Holds pointers into `zonas`, which must not change while the map is in use.
  std::map<std::string, const TZonaReporte*> porZona;
  for (const TZonaReporte& z : zonas) porZona.emplace(z.IdZona, &z);  // the zone's first row

  TInformeZonas salida;
  salida.Filas.reserve(filas.size());
  for (auto& [clave, r] : filas) {
    // A zone missing from `zonas` keeps its row and amounts, but has no name or minutes, so its
    // unit costs stay empty.
    if (const auto z = porZona.find(r.IdZona); z != porZona.end()) {
      r.NombreZona = z->second->NombreZona;
      r.Minutos = z->second->Minutos;
    }
    // This is the component's share of its zone's IX cost, 30 of 120 being 25, whereas the two
    // ratios below divide the row's own total.
    r.Porcentaje = Porcentaje(r.CostoTotalIX, totales[r.IdZona].CostoTotalIX);
    r.PorcentajeLE = Porcentaje(r.CostoLE, r.CostoTotal);
    r.PorcentajeIX = Porcentaje(r.CostoTotalIX, r.CostoTotal);
    if (r.Minutos) {
      r.CostoPorMinIX = PorUnidad(r.CostoTotalIX, r.Minutos->CantMinutosIX);
      r.CostoPorCapIX = PorUnidad(r.CostoTotalIX, r.Minutos->CapacidadIX);
    }
    salida.Filas.push_back(std::move(r));
  }
  for (const auto& [zona, t] : totales) {
    TTotalCostos total;
    total.IdZona = zona;
    total.CostoTotal = t.CostoTotal;
    total.CostoTotalIX = t.CostoTotalIX;
    salida.Totales.push_back(std::move(total));
  }
  return salida;
}

// Like the zone report, but keyed by project and component, so the costs of all zones fall into
// one row.
TInformeServicio ArmarCostosServicio(std::int32_t idOperador, std::int32_t idRed,
                                     const std::optional<TMinutosZona>& minutos,
                                     std::int64_t abonados, const std::vector<TCostoZona>& costos) {
  std::map<std::pair<std::int32_t, std::string>, TFilaCostoServicio> filas;
  std::map<std::pair<std::int32_t, std::int32_t>, TTotales> totales;
  for (const TCostoZona& c : costos) {
    const auto [it, nueva] = filas.try_emplace({c.IdProyecto, c.IdComponente});
    TFilaCostoServicio& r = it->second;
    if (nueva) {
      CopiarNombres(r, c);
      r.CantAbonados = abonados;
    }
    const Currency le = c.CostoLE, ix = c.CostoIX;
    const Currency ambos = Mas(le, ix);
    r.CostoTotalRed = Mas(r.CostoTotalRed, ambos);
    r.CostoTotalLE = Mas(r.CostoTotalLE, le);
    r.CostoTotalIX = Mas(r.CostoTotalIX, ix);
    // Each input row is classed by itself, before summing. Rows of LE 50 with IX 0 and LE 30 with
    // IX 20 give 50 exclusive to LE, 30 and 20 assigned, and 50 shared, out of 100 in all.
    // Classing the sums would call the whole 100 shared.
    if (le.Units != 0 && ix.Units != 0) {
      r.CostoAsignadoLE = Mas(r.CostoAsignadoLE, le);
      r.CostoAsignadoIX = Mas(r.CostoAsignadoIX, ix);
      r.CostoTotalCompartido = Mas(r.CostoTotalCompartido, ambos);
    } else if (le.Units != 0) {
      r.CostoExclusivoLE = Mas(r.CostoExclusivoLE, le);
    } else if (ix.Units != 0) {
      r.CostoExclusivoIX = Mas(r.CostoExclusivoIX, ix);
    }
    TTotales& t = totales[{c.IdOperador, c.IdRed}];
    t.CostoTotalIX = Mas(t.CostoTotalIX, ix);
    t.CostoTotal = Mas(t.CostoTotal, ambos);
  }
  // find is used because operator[] would insert an empty total, which the last loop would then
  // output. Without a total for this network the percentages stay empty.
  const auto red = totales.find({idOperador, idRed});
  TInformeServicio salida;
  salida.Filas.reserve(filas.size());
  for (auto& [clave, r] : filas) {
    // Every row carries the same minutes, so each unit cost is the component's IX cost over the
    // one shared count.
    r.Minutos = minutos;
    if (red != totales.end()) {
      r.Porcentaje = Porcentaje(r.CostoTotalIX, red->second.CostoTotalIX);
      r.PorcentajeLE = Porcentaje(r.CostoTotalLE, r.CostoTotalRed);
      r.PorcentajeIX = Porcentaje(r.CostoTotalIX, r.CostoTotalRed);
    }
    if (minutos) {
      r.CostoPorMinIX = PorUnidad(r.CostoTotalIX, minutos->CantMinutosIX);
      r.CostoPorCapIX = PorUnidad(r.CostoTotalIX, minutos->CapacidadIX);
    }
    salida.Filas.push_back(std::move(r));
  }
  // Here `red` is the map's key, operator and then network, and hides the iterator of that name
  // above. All networks found in the costs get a total, not just the one asked for.
  for (const auto& [red, t] : totales) {
    TTotalCostos total;
    total.IdOperador = red.first;
    total.IdRed = red.second;
    total.CostoTotal = t.CostoTotal;
    total.CostoTotalIX = t.CostoTotalIX;
    salida.Totales.push_back(std::move(total));
  }
  return salida;
}

}  // namespace client
