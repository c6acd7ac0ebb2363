// The InfoPE rows of a locality and the aerial percentages of an exchange.
#include "client/model/core/outside_plant/PreparacionInfoPE.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

// Builds the rows of a locality's exchanges in three stages that share one growing vector. Each
// primary row starts a row, a direct row joins the row of the same project and exchange or starts
// its own, and the locality's exchanges still without a row come last; the later stages search
// what the earlier ones added, so their order matters. Rows started by loops pass through one
// filler for lines, subscribers, terminal elements and wall-mounted typification. Counts go
// through this range check, which raises ECalculo rather than let a value wrap. The aerial
// percentages are computed apart from the rows.
std::int32_t AEntero32(std::int64_t valor, const std::string& que) {
  if (valor < std::numeric_limits<std::int32_t>::min() ||
      valor > std::numeric_limits<std::int32_t>::max()) {
    throw ECalculo("Valor fuera de rango para un entero: " + que + ".");
  }
  return static_cast<std::int32_t>(valor);
}

// The first match wins. The result points into `centrales` and is good only while that vector is
// unchanged.
const TCentral* BuscarCentral(const std::vector<TCentral>& centrales, std::int32_t operador,
                              const std::string& central) {
  const std::string clave = common::Mayusculas(central);
  for (const TCentral& c : centrales) {
    if (c.idOperador == operador && common::Mayusculas(c.idCentral) == clave) return &c;
  }
  return nullptr;
}

// The lines and subscribers of an exchange into the row's integer columns.
void CopiarLineasAbonados(const TCentral& c, TFilaInfoPE& fila) {
  const std::string de = " de " + c.idCentral;
  fila.TipoRedPE = c.TipoRedPE;
  fila.CantLineas = AEntero32(c.CantLineasEnEquipo, "líneas" + de);
  fila.CantLineasAlambrica = AEntero32(c.CantLineasAlambrica, "líneas alámbricas" + de);
  fila.CantLineasInalambrica = AEntero32(c.CantLineasInalambrica, "líneas inalámbricas" + de);
  fila.CantAbonadosEnServicio = AEntero32(c.CantAbonadosEnServicio, "abonados" + de);
  fila.CantAbonadosAlambrica = AEntero32(c.CantAbonadosAlambrica, "abonados alámbricos" + de);
  fila.CantAbonadosInalambrica = AEntero32(c.CantAbonadosInalambrica, "abonados inalámbricos" + de);
}

// Unlike BuscarCentral, this compares the exchange id exactly, so an id that differs only in case
// finds no pairs.
const TParesTerminales* BuscarPares(const std::vector<TParesTerminales>& pares,
                                    std::int32_t proyecto, const std::string& central,
                                    const char* tipo) {
  for (const TParesTerminales& p : pares) {
    if (p.IdProyecto == proyecto && p.IdCentral == central && p.TipoElementoDest == tipo) return &p;
  }
  return nullptr;
}

// The pointer lets the caller fill the row in place; adding a row to `filas` may invalidate it.
TFilaInfoPE* BuscarFila(std::vector<TFilaInfoPE>& filas, std::int32_t proyecto,
                        const std::string& central) {
  for (TFilaInfoPE& f : filas) {
    if (f.IdProyecto == proyecto && f.IdCentral == central) return &f;
  }
  return nullptr;
}

// Fills a new row whose project and exchange are set from the exchange of `operador`, the
// terminal elements and the wall-mounted typification (the values of a new row stay where none
// is found).
void LlenarFilaInfoPE(const TEntradaInfoPE& e, TFilaInfoPE& fila, std::int32_t operador) {
  fila.idItemInalambrica = e.idItemInalambrica;
  if (!fila.IdCentral.empty()) {
    if (const TCentral* c = BuscarCentral(e.Centrales, operador, fila.IdCentral))
      CopiarLineasAbonados(*c, fila);
  }
  // Must follow the copy of the subscribers above, since the strip count is limited by
  // CantAbonadosEnServicio; the box count below needs the strip count in turn.
  if (const TParesTerminales* s =
          BuscarPares(e.ParesTerminales, fila.IdProyecto, fila.IdCentral, "S")) {
    fila.CantAbonadosStrips =
        AbonadosStrips(e.PorcOcupacionStrips, s->CantPares, fila.CantAbonadosEnServicio);
  }
  // Only the presence of a "C" row matters, not its pairs: the boxes take the subscribers the
  // strips leave. With no "S" row the strip count is still 0 and the boxes take them all.
  if (BuscarPares(e.ParesTerminales, fila.IdProyecto, fila.IdCentral, "C") != nullptr) {
    fila.CantAbonadosCajas = AbonadosCajas(fila.CantAbonadosEnServicio, fila.CantAbonadosStrips);
  }
  const auto mural = e.RedMural.find(fila.IdCentral);
  if (mural != e.RedMural.end()) fila.RedMural = mural->second;
}

TFilaInfoPE FilaNueva(std::int32_t proyecto, std::int32_t operador, std::int32_t red,
                      const std::string& localidad, const std::string& central) {
  TFilaInfoPE fila;
  fila.IdProyecto = proyecto;
  fila.IdOperador = operador;
  fila.idRed = red;
  fila.IdLocalidad = localidad;
  fila.IdCentral = central;
  return fila;
}

// Takes only the keys of the work row; the loop quantities go to different columns for each
// network, so the caller copies them.
TFilaInfoPE FilaNueva(const TRedCentral& r) {
  return FilaNueva(r.IdProyecto, r.IdOperador, r.idRed, r.IdLocalidad, r.IdCentral);
}

}  // namespace

std::int32_t AbonadosStrips(double porcOcupacion, std::int64_t paresStrips,
                            std::int32_t abonadosEnServicio) {
  const long double o = Finito(porcOcupacion, "porcentaje de ocupación de strips");
  std::int64_t abonados = RoundEntero(o * static_cast<long double>(paresStrips) / 100.0L);
  // The limit is tested on the rounded count: at 80 percent, 500 pairs give 400, which stands when
  // 700 subscribers are in service.
  if (abonados > abonadosEnServicio) {
    abonados = RoundEntero(o * static_cast<long double>(abonadosEnServicio) / 100.0L);
  }
  return AEntero32(abonados, "abonados en strips");
}

std::int32_t AbonadosCajas(std::int32_t abonadosEnServicio, std::int32_t abonadosStrips) {
  // Widened to 64 bits so that the subtraction cannot overflow before the range check.
  const std::int64_t abonados =
      static_cast<std::int64_t>(abonadosEnServicio) - static_cast<std::int64_t>(abonadosStrips);
  // An occupation above 100 percent can put more subscribers on strips than are in service; 100 in
  // service with 110 on strips would give -10, and is held at 0.
  return AEntero32(std::max<std::int64_t>(abonados, 0), "abonados en cajas");
}

TSalidaInfoPE ConstruirInfoPE(const TEntradaInfoPE& e) {
  TSalidaInfoPE salida;
  std::vector<TFilaInfoPE>& filas = salida.Filas;

  for (const TRedCentral& prim : e.Primaria) {
    TFilaInfoPE fila = FilaNueva(prim);
    fila.ParesMetroPrim = prim.ParesMetro;
    fila.CapacidadPrim = AEntero32(prim.Capacidad, "capacidad primaria de " + prim.IdCentral);
    LlenarFilaInfoPE(e, fila, prim.IdOperador);
    // The first secondary row of the same project and exchange counts. Secondary rows are read
    // only here, so an exchange without a primary row keeps its secondary columns at 0.
    for (const TRedCentral& sec : e.SecundariaA) {
      if (sec.IdProyecto != prim.IdProyecto || sec.IdCentral != prim.IdCentral) continue;
      fila.CapacidadSec = AEntero32(sec.Capacidad, "capacidad secundaria de " + sec.IdCentral);
      fila.ParesMetroSec = sec.ParesMetro;
      fila.PorcCanSec = sec.PorcCan;
      fila.PorcCanSecTipico = sec.PorcCanTipico;
      fila.ParesMetroCanSecTipico = sec.ParesMetroCanTipico;
      break;
    }
    filas.push_back(std::move(fila));
  }

  for (const TRedCentral& dir : e.Directa) {
    // Several direct rows of one exchange meet in the same row, where the values of the last one
    // remain.
    TFilaInfoPE* fila = BuscarFila(filas, dir.IdProyecto, dir.IdCentral);
    if (fila == nullptr) {
      TFilaInfoPE nueva = FilaNueva(dir);
      LlenarFilaInfoPE(e, nueva, dir.IdOperador);
      filas.push_back(std::move(nueva));
      // Taken after push_back, which may move the rows to new storage.
      fila = &filas.back();
    }
    fila->CapacidadDir = AEntero32(dir.Capacidad, "capacidad directa de " + dir.IdCentral);
    fila->ParesMetroDir = dir.ParesMetro;
    fila->PorcCanDir = dir.PorcCan;
    fila->PorcCanDirTipico = dir.PorcCanTipico;
    fila->ParesMetroCanDirTipico = dir.ParesMetroCanTipico;
  }

  for (const TCentral& c : e.Centrales) {
    if (c.idLocalidad != e.Localidad || c.ClaseCentral == kClaseIX) continue;
    if (BuscarFila(filas, e.Proyecto, c.idCentral) == nullptr) {
      // A row of the exchange alone: its lines and subscribers, nothing of loops, terminal
      // elements or wall-mounted typification.
      TFilaInfoPE fila = FilaNueva(e.Proyecto, c.idOperador, c.idRed, c.idLocalidad, c.idCentral);
      fila.idItemInalambrica = e.idItemInalambrica;
      CopiarLineasAbonados(c, fila);
      filas.push_back(std::move(fila));
    }
    // Outside the test above on purpose of order: an exchange that already had a row counts too,
    // so the pair comes from the first one that passes the filter.
    if (!salida.RedDeLaLocalidad) salida.RedDeLaLocalidad = std::make_pair(c.idOperador, c.idRed);
  }
  return salida;
}

TPorcRedAerea PorcentajesRedAerea(std::int32_t redMural, double paresMetroDir,
                                  const TPorcRedAerea& especificacion) {
  TPorcRedAerea p;
  // Percentages that a branch does not set stay at 0, so here nothing hangs on walls.
  if (redMural != 1) {
    p.PostesDir = 100;
    p.PostesSec = 100;
  } else if (std::trunc(Finito(paresMetroDir, "pares-metro de la red directa")) <= 0) {
    // Pair-metres are cut to a whole number first, so 0.9 counts as no direct network and both
    // direct percentages stay 0.
    p.MuralSec = especificacion.MuralSec;
    p.PostesSec = especificacion.PostesSec;
  } else {
    p.MuralDir = especificacion.MuralDir;
    p.PostesDir = especificacion.PostesDir;
    p.PostesSec = 100;
  }
  return p;
}

}  // namespace client
