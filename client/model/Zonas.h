// The zones of a network and the locality hierarchy, as pure functions over plain rows.
//
// Zones: every exchange hanging directly from the network's top exchange in another locality
// opens a zone named after it; the top exchange's own locality is a zone; "TRONCAL" stands for
// the trunk level above them (its superior is the top exchange). The top exchange is the one
// without a superior (blank or zeros); when several qualify, the last in locality order wins.
// Remote units and interconnection exchanges never open zones, but their lines and subscribers
// count in the zone of their locality.
//
// A locality takes its own zone, else the zone of the locality one level up, else none ("").
// Lookups take the first row of a locality in the order the rows were made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/model/NodosRed.h"

namespace client {

inline constexpr const char* kZonaTroncal = "TRONCAL";

// A row of qryBuscarZonas (exchanges that are neither "RSU" nor "IX", in locality order, with the
// superior's locality).
struct TFilaBuscarZonas {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idLocalidad;
  std::string idCentral;
  std::string NombreCentral;
  std::string idCentralSuperior;
  std::string idLocalidadSuperior;  // "" when the superior is not an exchange of the network
};

// A row of kbmZonas; its counters are the sums of the exchanges of the zone.
struct TZona : TLineasAbonados {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idZona;
  std::string NombreZona;
  std::string idLocalidad;
  std::string idCentral;
  std::string idCentralSuperior;
};

// A row of kbmJerarquiaLoc: an exchange's locality and its superior's.
struct TJerarquiaLoc {
  std::string idLocalidad;
  std::string idLocalidadSuperior;
  std::string idCentralSuperior;
};

struct TZonasRed {
  std::string CentralTroncal;
  std::string LocalidadTroncal;
  std::vector<TZona> Zonas;
};

// The zones of the network (the "TRONCAL" row last, once).
TZonasRed CalcularZonas(const std::vector<TFilaBuscarZonas>& filas, std::int32_t idOperador,
                        std::int32_t idRed);

std::string ZonaDeLocalidad(const std::vector<TZona>& zonas,
                            const std::vector<TJerarquiaLoc>& jerarquia,
                            const std::string& idLocalidad);
// The zone both localities share, else "TRONCAL" (two localities without zone share "").
std::string ZonaEntreLocalidades(const std::vector<TZona>& zonas,
                                 const std::vector<TJerarquiaLoc>& jerarquia,
                                 const std::string& localidad1, const std::string& localidad2);

// The same lookups over rows that no longer change, each in logarithmic time: the zone of every
// locality the rows name, worked out once.
class TZonasPorLocalidad {
 public:
  TZonasPorLocalidad(const std::vector<TZona>& zonas, const std::vector<TJerarquiaLoc>& jerarquia);
  std::string ZonaDeLocalidad(const std::string& idLocalidad) const;
  std::string ZonaEntreLocalidades(const std::string& localidad1,
                                   const std::string& localidad2) const;

 private:
  std::map<std::string, std::string, std::less<>> zona_;  // absent: no zone
};

// Sets the zones' counters to the sums of the exchanges of their localities (every class) and
// gives the network's subscribers in service; adds the "TRONCAL" row when missing.
std::int64_t TotalizarZonas(std::vector<TZona>& zonas, const std::vector<TJerarquiaLoc>& jerarquia,
                            const std::vector<TCentral>& centrales, std::int32_t idOperador,
                            std::int32_t idRed, const std::string& centralTroncal);

}  // namespace client
