// The first steps of the outside-plant dimensioning of a locality (process 1), as pure cores: the
// InfoPE rows of the locality's exchanges, built from the work tables of the network preparation,
// the exchanges of the network, the pairs of their terminal elements and the wall-mounted
// typification; and the percentages of each exchange's aerial network on poles and on walls.
//
// One InfoPE row per exchange that has primary loops (in the order of the primary rows), then
// per exchange with direct loops only (in the order of the direct rows), then per exchange of
// the locality that is not of class "IX" and has no row yet (in the order of the exchanges). An
// exchange with primary and direct loops has one row with both parts. Exchanges are matched by
// operator and exchange id, the id without regard to ASCII case, as the exchanges' index does.
// Numbers are computed in long double; a count that does not fit its integer column raises
// ECalculo.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"

namespace client {

// A row of InfoPRIM, InfoDIR or InfoSEC_A: an exchange's primary, direct or secondary network
// (empty values as 0). PorcCan is the direct network's canalized percentage, the secondary
// network's average one (PorcCanProm); the primary network has no percentages.
struct TRedCentral {
  std::int32_t IdProyecto = 0;
  std::int32_t IdOperador = 0;
  std::int32_t idRed = 0;
  std::string IdLocalidad;
  std::string IdCentral;
  std::int64_t Capacidad = 0;
  double ParesMetro = 0;
  double PorcCan = 0;
  double PorcCanTipico = 0;
  double ParesMetroCanTipico = 0;
};

// The pairs of an exchange's terminal elements of one destination type ("S" strips, "C" boxes),
// in the order of qrySumaCantCajasStrips (the first row of an exchange and type counts).
struct TParesTerminales {
  std::int32_t IdProyecto = 0;
  std::string IdCentral;
  std::string TipoElementoDest;
  std::int64_t CantPares = 0;
};

struct TEntradaInfoPE {
  std::int32_t Proyecto = 0;
  std::string Localidad;
  std::vector<TRedCentral> Primaria;     // InfoPRIM of the locality
  std::vector<TRedCentral> SecundariaA;  // InfoSEC_A of the locality
  std::vector<TRedCentral> Directa;      // InfoDIR of the locality
  std::vector<TCentral> Centrales;       // of the current operator and network
  std::vector<TParesTerminales> ParesTerminales;
  std::map<std::string, std::int32_t> RedMural;  // TipifMural of the locality, by exchange
  std::string idItemInalambrica;                 // model parameters
  double PorcOcupacionStrips = 0;
};

// The columns of InfoPE that the preparation sets; every other column keeps the defaults of a
// new row, and the counts of boxes, pole and wall subscribers, blocks and secondary cable in
// ducts are 0.
struct TFilaInfoPE {
  std::int32_t IdProyecto = 0;
  std::int32_t IdOperador = 0;
  std::int32_t idRed = 0;
  std::string IdLocalidad;
  std::string IdCentral;
  std::int32_t TipoRedPE = 0;
  std::string idItemInalambrica;
  std::int32_t CantLineas = 0;
  std::int32_t CantLineasAlambrica = 0;
  std::int32_t CantLineasInalambrica = 0;
  std::int32_t CantAbonadosEnServicio = 0;
  std::int32_t CantAbonadosAlambrica = 0;
  std::int32_t CantAbonadosInalambrica = 0;
  std::int32_t CantAbonadosStrips = 0;
  std::int32_t CantAbonadosCajas = 0;
  std::int32_t RedMural = 0;
  std::int32_t CapacidadPrim = 0;
  double ParesMetroPrim = 0;
  std::int32_t CapacidadDir = 0;
  double ParesMetroDir = 0;
  double PorcCanDir = 0;
  double PorcCanDirTipico = 0;
  double ParesMetroCanDirTipico = 0;
  std::int32_t CapacidadSec = 0;
  double ParesMetroSec = 0;
  double PorcCanSec = 0;
  double PorcCanSecTipico = 0;
  double ParesMetroCanSecTipico = 0;
};

struct TSalidaInfoPE {
  std::vector<TFilaInfoPE> Filas;
  // The operator and network of the first exchange of the locality that is not of class "IX":
  // the locality's InfoRED row takes them when it has none. Empty when there is no such exchange.
  std::optional<std::pair<std::int32_t, std::int32_t>> RedDeLaLocalidad;
};

TSalidaInfoPE ConstruirInfoPE(const TEntradaInfoPE& entrada);

// Subscribers served from strips: Round(O x pairs / 100), or Round(O x subscribers / 100) when
// that exceeds the subscribers in service (Round to the nearest, halves to even). With O = 80,
// 1000 pairs and 700 subscribers: 560.
std::int32_t AbonadosStrips(double porcOcupacion, std::int64_t paresStrips,
                            std::int32_t abonadosEnServicio);
// Subscribers served from boxes: those in service less those on strips, never below 0.
std::int32_t AbonadosCajas(std::int32_t abonadosEnServicio, std::int32_t abonadosStrips);

// The percentages of an exchange's aerial network on walls and on poles, direct and secondary.
struct TPorcRedAerea {
  double MuralDir = 0;
  double PostesDir = 0;
  double MuralSec = 0;
  double PostesSec = 0;
};

inline constexpr const char* kMsgSinEspecPE =
    "No hay especificaciones de Planta Externa para el tipo de Red: ";

// Without a wall-mounted network (RedMural not 1) everything hangs on poles. With one, the
// network that exists takes the Espec row's percentages: the direct one when it has at least
// one whole pair-metre, else the secondary one (the direct percentages 0); the secondary network
// of an exchange with a direct network hangs on poles.
TPorcRedAerea PorcentajesRedAerea(std::int32_t redMural, double paresMetroDir,
                                  const TPorcRedAerea& especificacion);

}  // namespace client
