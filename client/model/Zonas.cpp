// Zones, their lookups and their totals.
#include "client/model/Zonas.h"

#include <algorithm>

#include "common/Util8.h"

namespace client {

namespace {

// Gives the first row of the locality, or nullptr. The pointer leads into the vector and is good
// only until rows are added or removed.
const TZona* PorLocalidad(const std::vector<TZona>& zonas, const std::string& loc) {
  for (const TZona& z : zonas)
    if (z.idLocalidad == loc) return &z;
  return nullptr;
}

void AgregarTroncal(std::vector<TZona>& zonas, std::int32_t idOperador, std::int32_t idRed,
                    const std::string& centralTroncal) {
  const bool hay = std::any_of(zonas.begin(), zonas.end(),
                               [](const TZona& z) { return z.idZona == kZonaTroncal; });
  // The row is added once, so the totals can be worked out again on the same zones without a
  // second trunk row.
  if (hay) return;
  TZona t;
  t.idOperador = idOperador;
  t.idRed = idRed;
  t.idZona = kZonaTroncal;
  t.idCentralSuperior = centralTroncal;
  zonas.push_back(std::move(t));
}

}  // namespace

TZonasRed CalcularZonas(const std::vector<TFilaBuscarZonas>& filas, std::int32_t idOperador,
                        std::int32_t idRed) {
  TZonasRed red;
  for (const TFilaBuscarZonas& f : filas) {
    // There is no break, so a later row without a superior replaces an earlier one. With no such
    // row both trunk fields stay empty.
    if (!common::EsBlancoOCero(f.idCentralSuperior)) continue;
    red.CentralTroncal = f.idCentral;
    red.LocalidadTroncal = f.idLocalidad;
  }
  // A second pass is needed because the top exchange may be the last row read.
  for (const TFilaBuscarZonas& f : filas) {
    // Keeps the top exchange and those directly below it. With A on top in L1, C in L2 under A
    // opens zone C, while D in L3 under C opens none.
    if (f.idCentral != red.CentralTroncal && f.idCentralSuperior != red.CentralTroncal) continue;
    // An exchange in its superior's locality opens no zone: B in L1 under A in L1 is left to A's
    // zone.
    if (f.idLocalidad == f.idLocalidadSuperior) continue;
    TZona z;
    z.idOperador = f.idOperador;
    z.idRed = f.idRed;
    z.idLocalidad = f.idLocalidad;
    z.idZona = f.idCentral;
    z.NombreZona = f.NombreCentral;
    z.idCentral = f.idCentral;
    z.idCentralSuperior = f.idCentralSuperior;
    red.Zonas.push_back(std::move(z));
  }
  AgregarTroncal(red.Zonas, idOperador, idRed, red.CentralTroncal);
  return red;
}

std::string ZonaDeLocalidad(const std::vector<TZona>& zonas,
                            const std::vector<TJerarquiaLoc>& jerarquia,
                            const std::string& idLocalidad) {
  if (const TZona* propia = PorLocalidad(zonas, idLocalidad)) return propia->idZona;
  for (const TJerarquiaLoc& j : jerarquia) {
    if (j.idLocalidad != idLocalidad) continue;
    const TZona* arriba = PorLocalidad(zonas, j.idLocalidadSuperior);
    // The first hierarchy row of the locality decides, even when its superior has no zone; later
    // rows of the same locality are not tried.
    return arriba == nullptr ? std::string() : arriba->idZona;
  }
  return {};
}

std::string ZonaEntreLocalidades(const std::vector<TZona>& zonas,
                                 const std::vector<TJerarquiaLoc>& jerarquia,
                                 const std::string& localidad1, const std::string& localidad2) {
  const std::string z1 = ZonaDeLocalidad(zonas, jerarquia, localidad1);
  const std::string z2 = ZonaDeLocalidad(zonas, jerarquia, localidad2);
  // A locality with a zone paired with one without gives the trunk zone, since the two texts
  // differ.
  return z1 == z2 ? z1 : std::string(kZonaTroncal);
}

TZonasPorLocalidad::TZonasPorLocalidad(const std::vector<TZona>& zonas,
                                       const std::vector<TJerarquiaLoc>& jerarquia) {
  std::map<std::string, std::string, std::less<>> propia;
  // emplace keeps the first zone of a repeated locality, as the linear lookup does.
  for (const TZona& z : zonas) propia.emplace(z.idLocalidad, z.idZona);
  zona_ = propia;
  for (const TJerarquiaLoc& j : jerarquia) {
    if (propia.count(j.idLocalidad)) continue;
    // The superior is sought among the localities' own zones, not in zona_, so a zone is inherited
    // over one level only. With L1 in zone A, L2 under L1 gets A, but L3 under L2 gets "".
    const auto arriba = propia.find(j.idLocalidadSuperior);
    // An empty zone is stored too: it holds the place, so a later row of the same locality cannot
    // supply another answer.
    zona_.emplace(j.idLocalidad, arriba == propia.end() ? std::string() : arriba->second);
  }
}

std::string TZonasPorLocalidad::ZonaDeLocalidad(const std::string& idLocalidad) const {
  const auto it = zona_.find(idLocalidad);
  return it == zona_.end() ? std::string() : it->second;
}

std::string TZonasPorLocalidad::ZonaEntreLocalidades(const std::string& localidad1,
                                                     const std::string& localidad2) const {
  std::string z1 = ZonaDeLocalidad(localidad1);
  return z1 == ZonaDeLocalidad(localidad2) ? z1 : std::string(kZonaTroncal);
}

std::int64_t TotalizarZonas(std::vector<TZona>& zonas, const std::vector<TJerarquiaLoc>& jerarquia,
                            const std::vector<TCentral>& centrales, std::int32_t idOperador,
                            std::int32_t idRed, const std::string& centralTroncal) {
  // Only the counter part of each row is reset; its identifiers stay, and repeated calls do not
  // add up.
  for (TZona& z : zonas) static_cast<TLineasAbonados&>(z) = TLineasAbonados{};
  std::int64_t total = 0;
  for (const TCentral& c : centrales) {
    const std::string zona = ZonaDeLocalidad(zonas, jerarquia, c.idLocalidad);
    const auto z =
        std::find_if(zonas.begin(), zonas.end(), [&](const TZona& x) { return x.idZona == zona; });
    if (z != zonas.end()) *z += c;
    // Counted outside the test, so subscribers of an exchange whose zone is not found still enter
    // the network's total.
    total += c.CantAbonadosEnServicio;
  }
  AgregarTroncal(zonas, idOperador, idRed, centralTroncal);
  return total;
}

}  // namespace client
