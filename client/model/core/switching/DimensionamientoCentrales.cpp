// The stages of the exchange dimensioning and the host roll-up.
#include "client/model/core/switching/DimensionamientoCentrales.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/NodosRed.h"
#include "common/Util8.h"

namespace client {

namespace {

// Air conditioning: BTU per kilowatt, then with the reserve (x 1.5) and the installation factor
// (x 1.3) as exact whole numbers; BTU per ton of refrigeration.
constexpr long double kBTUPorKW = 3420;
// 3420 x 3 / 2 is 5130, and 5130 x 13 / 10 on the next line is 6669. Multiplying before dividing
// keeps both whole, whereas 1.3 has no exact binary form.
constexpr long double kBTUconReservaPorKW = kBTUPorKW * 3 / 2;
constexpr long double kBTUtotalesPorKW = kBTUconReservaPorKW * 13 / 10;
constexpr long double kBTUPorTonelada = 11000;

// The first row of the model, compared in upper case, or null when the model is empty or has no
// row. The pointer refers into the vector passed in, so it lasts only while that vector is
// unchanged.
template <class T>
const T* DelEquipo(const std::vector<T>& filas, const std::string& equipo) {
  if (equipo.empty()) return nullptr;
  const std::string buscado = common::Mayusculas(equipo);
  for (const T& f : filas)
    if (common::Mayusculas(f.idEquipo) == buscado) return &f;
  return nullptr;
}

// (R + 100) / 100 applied to `valor` in one division.
long double ConReserva(long double valor, long double porcentaje) {
  // 200 with 15 percent is 200 x 115 / 100 = 230 exactly; a rounded factor 1.15 could land just
  // above it and make Techo give 231.
  return valor * (porcentaje + 100) / 100;
}

// The next whole number up from a / b; 0 when b is 0.
std::int64_t TechoCociente(long double a, long double b, const char* que) {
  return b == 0 ? 0 : Techo(Dividir(a, b, que));
}

// Sizes line submodules by lines and by traffic and keeps the larger need; interface submodules
// match them one to one. Troncales multiplies that interface count, so this stage must run first.
void Abonados(TFilaCX& cx, const TParametrosCX& p, const TEspecificacionesCX& e,
              const std::string& equipo, TBuscarCX& buscar) {
  if (cx.ClaseCentral == kClaseTS) return;
  const TEspecABO* abo = DelEquipo(e.ABO, equipo);
  if (abo == nullptr) return;
  const long double r = p.PorcReservaTecnicaCX;
  const long double f = p.FactorAplicacionTraficoCX != 0 ? p.FactorAplicacionTraficoCX : 100;
  // A remote unit is sized by its lines alone, without a traffic lookup.
  const long double t = cx.ClaseCentral == kClaseRSU ? 0 : buscar.Trafico(cx.IdCentral);
  const auto w = static_cast<long double>(cx.CantAbonadosAlambrica);
  // The wired subscribers' share of the traffic, (T / W) x W, is T itself whenever there are
  // wired subscribers; it is taken as T so that no rounding of the quotient moves it.
  const long double tw = w != 0 ? t : 0;
  // With R = 10, W = 1000 and 128 lines per submodule this is 110 x 1000 / 12800 = 8.59. A
  // capacity of 0 drops this criterion instead of dividing by it.
  const long double porLineas =
      abo->MaxNumLineas != 0
          ? Dividir((r + 100) * w, 100 * abo->MaxNumLineas, "submódulos de línea por líneas")
          : 0;
  const long double porTrafico =
      abo->Erlangs != 0 ? Dividir(f * tw, 100 * abo->Erlangs, "submódulos de línea por tráfico")
                        : 0;
  // Rounded up once, after the comparison: 8.59 by lines against 2 by traffic gives 9 submodules.
  cx.CantSubmodulosLinea = Techo(std::max(porLineas, porTrafico));
  cx.idItemLIN = abo->idItemLIN;
  cx.CantSubmodulosInterfaz = cx.CantSubmodulosLinea;
  cx.idItemINT = abo->idItemINT;
}

void Troncales(TFilaCX& cx, const TEspecificacionesCX& e, const std::string& equipo,
               TBuscarCX& buscar) {
  // Stays 0 when the model has no trunk row, which makes the switching E1 below 0 as well.
  std::int64_t k = 0;
  if (const TEspecTRONC* tronc = DelEquipo(e.TRONC, equipo)) {
    k = tronc->E1;
    cx.CapacidadE1ModuloTroncal = k;
    if (k != 0)
      cx.CantModulosTroncalesBasicos =
          TechoCociente(static_cast<long double>(cx.E1totalesEtapaTroncal),
                        static_cast<long double>(k), "módulos troncales");
    // A remote unit's item is emptied, so no price is looked up and CostoUnitModuloTroncal keeps
    // its value.
    cx.idItemTRONC = cx.ClaseCentral == kClaseRSU ? std::string() : tronc->idItem;
    if (!cx.idItemTRONC.empty()) cx.CostoUnitModuloTroncal = buscar.Precio(cx.idItemTRONC);
  }
  // Assigned, not added: dimensioning an exchange again discards any E1 that AcumularE1RSU had
  // added. 9 interface submodules at 4 E1 give 36.
  cx.E1TotalesConmutacion = cx.CantSubmodulosInterfaz * k;
}

// Needs the switching E1 from Troncales. 60 trunk E1 plus 36 switching E1 with a 10 percent
// reserve make 105.6, stored as 106; Matriz and the "TS" floor area read this figure.
void Enlaces(TFilaCX& cx, const TParametrosCX& p) {
  cx.E1enlacesConexion =
      Techo(ConReserva(static_cast<long double>(cx.E1totalesEtapaTroncal + cx.E1TotalesConmutacion),
                       p.PorcReservaTecnicaCX));
}

void Matriz(TFilaCX& cx, const std::string& equipo, TBuscarCX& buscar) {
  std::string item = buscar.ItemSelec(cx.E1enlacesConexion, equipo);
  // When no matrix is large enough, the item already in the row stays.
  if (!item.empty()) cx.idItemSELEC = std::move(item);
}

// Chooses between specialised processors and one central processor, then fills the software and
// input/output items. It reads the switching E1, so AcumularE1RSU calls it again for hosts that
// have grown.
void Procesadores(TFilaCX& cx, const TParametrosCX& p, const TEspecificacionesCX& e,
                  const std::string& equipo) {
  const TEspecPROC* proc = DelEquipo(e.PROC, equipo);
  // A capacity below 1 truncates to 0 and skips the sizing, leaving the earlier counts and items;
  // the CNTRL items further down are still set.
  if (proc != nullptr && std::trunc(proc->Capacidad) != 0) {
    // What a previous sizing of this exchange chose gives way to this one.
    cx.idItemProcLlamadas.clear();
    cx.idItemProcOYM.clear();
    cx.idItemProcTroncal.clear();
    cx.idItemPROC.clear();
    cx.FactorReservaProcesadorBHCA.reset();
    // Without E1 per call processor, the processors follow the exchange's equipped lines:
    // LineasLlamadas counts lines per call processor, and a count of switching E1 divided by it
    // would give one processor to every exchange below that many E1, whatever its size.
    if (proc->E1llamadas != 0)
      cx.CantProcesadoresLlamadas =
          TechoCociente(static_cast<long double>(cx.E1TotalesConmutacion),
                        static_cast<long double>(proc->E1llamadas), "procesadores de llamadas");
    else
      cx.CantProcesadoresLlamadas =
          TechoCociente(static_cast<long double>(cx.CantLineasEnEquipo),
                        static_cast<long double>(proc->LineasLlamadas), "procesadores de llamadas");
    cx.CantProcesadoresOYM = proc->CantProcOyM;
    cx.CantProcesadoresTroncal =
        TechoCociente(static_cast<long double>(cx.E1totalesEtapaTroncal),
                      static_cast<long double>(proc->E1troncales), "procesadores de troncales");
    // The three counts were assigned just above, so they can be dereferenced here. A count of 0
    // leaves its item empty, and the costing then writes no row for it.
    if (*cx.CantProcesadoresLlamadas > 0) cx.idItemProcLlamadas = proc->idItemProcLlamadas;
    if (*cx.CantProcesadoresOYM > 0) cx.idItemProcOYM = proc->idItemProcOYM;
    if (*cx.CantProcesadoresTroncal > 0) cx.idItemProcTroncal = proc->idItemProcTroncal;
    // With no specialised processor at all, the central one takes over, and only then is the BHCA
    // reserve factor filled.
    if (*cx.CantProcesadoresLlamadas == 0 && *cx.CantProcesadoresOYM == 0 &&
        *cx.CantProcesadoresTroncal == 0) {
      cx.FactorReservaProcesadorBHCA = p.FactorReservaProcesadorBHCA;
      cx.idItemPROC = proc->idItem;
    }
  }
  if (const TEspecCNTRL* cntrl = DelEquipo(e.CNTRL, equipo)) {
    cx.idItemSoftware = cntrl->idItemSoftware;
    cx.idItemDispositivoES = cntrl->idItemDispositivoES;
  }
}

void Senalizacion(TFilaCX& cx, const TEspecificacionesCX& e, const std::string& equipo) {
  const TEspecSENAL* senal = DelEquipo(e.SENAL, equipo);
  // A model without a signalling row empties both items, which makes the costing leave out
  // subcomponent "16"; the terminal count is still stored.
  cx.idItemTerminalesSenalizacion = senal != nullptr ? senal->idItemTerminal : std::string();
  cx.idItemControlSenalizacion = senal != nullptr ? senal->idItemControl : std::string();
  cx.CantTerminalesSenalizacion = cx.E1Senalizacion;
}

// Class "TS" grows with its links, other classes with their subscribers. 106 links at Area 50 plus
// 20 attached give 106 x 50 / 100 + 20 = 73; 5000 subscribers with the same figures give 5000 x 50
// / 10000 + 20 = 45.
void Area(TFilaCX& cx, const TEspecCentral& ec) {
  const long double adscrita = cx.ClaseCentral == kClaseRSU ? ec.AreaAdscritaRSU : ec.AreaAdscrita;
  if (cx.ClaseCentral == kClaseTS)
    cx.M2central = static_cast<long double>(cx.E1enlacesConexion) * ec.Area / 100 + adscrita;
  else
    cx.M2central = static_cast<long double>(cx.CantAbonadosEnServicio) * ec.Area / 10000 + adscrita;
}

// Works from consumption to current, rectifiers and cooling, each step feeding the next, then
// copies the building items and computes the floor area.
void FuerzaClimaEdificio(TFilaCX& cx, const TParametrosCX& p, const TEspecCentral& ec,
                         TBuscarCX& buscar) {
  const long double r = p.PorcReservaTecnicaCX;
  const auto s = static_cast<long double>(cx.CantAbonadosEnServicio);
  const long double pe = ec.ConsumoPotenciaAirePorE1;
  // The model's own figure wins; 0 there falls back to the general parameter.
  const long double ps = ec.ConsumoPotenciaAirePorAbonado != 0 ? ec.ConsumoPotenciaAirePorAbonado
                                                               : p.PotenciaPorAbonado;
  const long double porAbonados = ps * s;
  const long double porE1 = pe * static_cast<long double>(cx.E1totalesEtapaTroncal);
  // The larger demand is taken, not the sum: 10000 by subscribers against 6000 by E1, with a 10
  // percent reserve, gives 11000.
  const long double consumo = Finito(ConReserva(std::max(porAbonados, porE1), r), "consumo");
  cx.ConsumoPotencia = consumo;
  cx.CorrienteAlimentacionEquipos =
      p.VoltajeCentrales != 0 ? Dividir(consumo, p.VoltajeCentrales, "corriente") : 0;
  cx.CorrienteTotal = cx.CorrienteAlimentacionEquipos + p.CorrienteRecarga;
  cx.CorrienteTotalConReserva = ConReserva(cx.CorrienteTotal, p.ReservaDeCorriente);

  const std::optional<TRectificador> rect = buscar.Rectificador(cx.CantAbonadosEnServicio);
  // Without a rectifier set the current is 0, so TechoCociente gives 0 rectifiers and the total
  // below becomes 1; the empty item keeps that 1 out of the costs.
  const long double corriente = rect ? rect->Corriente : 0;
  cx.idItemFuerza = rect ? rect->idItemRectificadores : std::string();
  cx.idItemBaterias = rect ? rect->idItemBaterias : std::string();
  cx.CantRectificadores = TechoCociente(cx.CorrienteTotalConReserva, corriente, "rectificadores");
  cx.CantTotalRectificadores = cx.CantRectificadores + 1;
  if (!ec.idGenerador.empty()) {
    cx.idItemGenerador = ec.idGenerador;
    cx.CantGeneradores = 1;
  }
  cx.idItemAire = ec.idAireAcondicionado;

  // Each figure from the consumption in one product and one division, so that the tons of a
  // consumption whose BTU are a whole number of tons stay that number.
  cx.BTU = consumo * kBTUPorKW / 1000;
  cx.BTUconReserva = consumo * kBTUconReservaPorKW / 1000;
  cx.BTUtotales = consumo * kBTUtotalesPorKW / 1000;
  // A consumption of 11000 gives 11000 x 6669 / 11000000 = 6.669, so 7 tons. This is the scale at
  // which the costing prices the air conditioning.
  cx.ToneladasRefrigeracion =
      static_cast<long double>(Techo(consumo * kBTUtotalesPorKW / (1000 * kBTUPorTonelada)));

  cx.idItemDistribuidor = ec.idDistribuidor;
  cx.idItemDDF = ec.idDDF;
  cx.FactorInversionesCXMDF = ec.FactorInversionesCXMDF;
  cx.idItemTerreno = ec.idTerreno;
  cx.idItemEdificio = ec.idEdificio;
  // For class "TS" this reads E1enlacesConexion, so Enlaces must already have run.
  Area(cx, ec);
}

}  // namespace

std::string EquipoDe(const TFilaCX& cx, const TParametrosCX& p) {
  return cx.idEquipo.empty() ? p.idEquipoCX : cx.idEquipo;
}

// The order matters: Abonados gives the interface count to Troncales, Troncales the switching E1
// to Enlaces, and Enlaces the links to Matriz and Area. Without a model only Enlaces has an
// effect, working on the E1 already in the row.
void DimensionarCentral(TFilaCX& cx, const TParametrosCX& p, const TEspecificacionesCX& e,
                        TBuscarCX& buscar) {
  const std::string equipo = EquipoDe(cx, p);
  const bool rsu = cx.ClaseCentral == kClaseRSU;
  Abonados(cx, p, e, equipo, buscar);
  if (!equipo.empty()) Troncales(cx, e, equipo, buscar);
  Enlaces(cx, p);
  if (equipo.empty()) return;
  if (!rsu) {
    Matriz(cx, equipo, buscar);
    Procesadores(cx, p, e, equipo);
    Senalizacion(cx, e, equipo);
  }
  if (const std::optional<TEspecCentral> ec = buscar.EspecCentral(equipo))
    FuerzaClimaEdificio(cx, p, *ec, buscar);
}

// Run it once after the rows are dimensioned: it adds to E1TotalesConmutacion, so a second run
// over the same rows would count each unit twice.
void AcumularE1RSU(std::vector<TFilaCX>& filas, const std::vector<TUnidadRSU>& unidades,
                   const TParametrosCX& p, const TEspecificacionesCX& e, TBuscarCX& buscar) {
  // Row positions, held once each, so a host with several units is sized again only once, after
  // all of them are added.
  std::set<std::size_t> hosts;
  for (const TUnidadRSU& u : unidades) {
    const auto host = std::find_if(filas.begin(), filas.end(), [&](const TFilaCX& f) {
      // Exact comparison, unlike the search by model, which ignores case.
      return f.IdCentral == u.idCentralSuperior;
    });
    if (host == filas.end()) continue;
    host->E1TotalesConmutacion += u.E1TotalesConmutacion;
    hosts.insert(static_cast<std::size_t>(host - filas.begin()));
  }
  // Must come after all the additions and before Matriz, which picks the matrix by this figure.
  // Rows that took no unit get the same links again if their E1 and the reserve have not changed.
  for (TFilaCX& f : filas) Enlaces(f, p);
  for (const std::size_t i : hosts) {
    TFilaCX& host = filas[i];
    const std::string equipo = EquipoDe(host, p);
    // A host left out here still keeps its larger E1 and links.
    if (equipo.empty() || host.ClaseCentral == kClaseRSU) continue;
    Matriz(host, equipo, buscar);
    Procesadores(host, p, e, equipo);
    // Only the "TS" area depends on links. Other areas follow subscribers, and power follows
    // subscribers and trunk E1, none of which the roll-up changes.
    if (host.ClaseCentral == kClaseTS)
      if (const std::optional<TEspecCentral> ec = buscar.EspecCentral(equipo)) Area(host, *ec);
  }
}

}  // namespace client
