// A row of the cost ledger InfoELEM as the pure cores of the costing steps compute it, and the
// ledger's component codes. The data modules write these rows through TLedgerELEM
// (client/model/data/CostLedger.h), whose dataset defaults fill the project, operator and
// network, and the locality of a per-locality ledger unless the row sets it.
//
// A row whose component is empty counts as component "99" and enters no investment total.
#pragma once

#include <optional>
#include <string>

#include "platform/dataset/Value.h"

namespace client {

// Component codes of the ledger.
inline constexpr const char* kCompPlantaExterna = "01";
inline constexpr const char* kCompConmutacion = "02";
inline constexpr const char* kCompTXLocal = "03";
inline constexpr const char* kCompTXRegional = "04";
inline constexpr const char* kCompGestion = "05";
inline constexpr const char* kCompSoporte = "06";
inline constexpr const char* kCompSinComponente = "99";

// One ledger row as a step computes it (project, operator and network come from the dataset's
// defaults; the locality too for a per-locality ledger, unless set here).
struct TFilaELEM {
  std::string idLocalidad;  // per-project ledgers only; empty otherwise
  std::string idComponente;
  std::string idSubcomponente;
  std::string idOrigen;
  std::string idReferencia;
  std::string idNodoInicial;  // transmission writers only
  std::string idNodoFinal;
  std::string idItem;
  std::optional<double> Capacidad;
  double Cantidad = 0;
  platform::Currency CostoUnit;
  std::optional<double> FactorUtilizacion;
  platform::Currency CostoTotal;
};

}  // namespace client
