// The management costs of a project's network (process 6), as a pure core: six systems, each a
// set of items named in EspecGE, priced into ledger rows of component "05" and summarised in the
// project's infoGE row.
//
// Blocks, in order (subcomponent, reference): information systems ("48", "SIG"), network
// management ("45", "GR"; its client licence is filed under "46", "GAC"), failure management
// ("47", "GF"), call-record mediation ("43", "CDR"), signalling network ("49", "SS7") and
// complementary applications ("46", "GAC"). An item is priced only when its EspecGE code is not
// empty: its code goes into the infoGE column of its name, its ledger row carries the quantity q,
// the unit price P (the catalogue's at scale 1, 0 when it has none, or an amount the block
// derives) and the cost q x P in currency, which also goes into the block's cost column and its
// total. The cost columns a block zeroes before its first item read 0 when their items are
// skipped; the others stay NULL.
//
// The quantities are shares of the operator's: share = Ln / Lo with Ln the network's lines and Lo
// the operator's (Lo := Ln when the operator has none, so a network without lines and an operator
// without a count share 1; a network without lines of an operator with lines shares 0). C, the
// number of collectors, is the count of failure-management rows, 2 when there are none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "platform/dataset/Value.h"

namespace client {

// The EspecGE columns that name priced items, in the order the blocks price them.
const std::vector<const char*>& ColumnasEspecGE();

// The model parameters of the management costs (qryParametros; NULL as 0).
struct TParametrosGestion {
  platform::Currency CostoCartografia;  // caps per pair (0: none)
  platform::Currency CostoInventarioRed;
  platform::Currency CostoConversion;
  platform::Currency CostoSoftware;
  platform::Currency CostoInterfaces;
  std::int32_t CantEstacTrabGestionRed = 0;
  std::int32_t CantLicenciasClienteGestionRed = 0;
  std::int32_t CantHerramientasGE = 0;
  std::int32_t CantPasarelas = 0;
  std::int32_t CantUsuariosConcurrentes = 0;
  double PorcInversionSoftw = 0;
};

// The operator's information-system costs per pair (GestionSIG).
struct TGestionSIG {
  platform::Currency CostoParCartografia;
  platform::Currency CostoParInventario;
  platform::Currency CostoParConversion;
  platform::Currency CostoParImplementacion;
  platform::Currency CostoParInterfaces;
};

struct TEntradaGestion {
  std::int32_t Proyecto = 0;
  std::int32_t Operador = 0;
  std::int32_t Red = 0;
  // EspecGE's first row: item code by column of ColumnasEspecGE (missing or empty: skipped).
  std::map<std::string, std::string> EspecGE;
  // Unit price at scale 1 by item code (missing: 0).
  std::map<std::string, platform::Currency> Precios;
  TParametrosGestion Parametros;
  std::optional<TGestionSIG> SIG;   // none without a GestionSIG row
  std::int64_t LineasRed = 0;       // Ln
  std::int64_t LineasOperador = 0;  // Lo before it falls back to Ln
  std::int64_t CantFallas = 0;      // GestionFallas rows of the network
  std::int64_t CantFallasCama = 0;  // of those, switching ones with the CAMA function
  std::int64_t CantParesPrim = 0;   // InfoPE sums of the project
  std::int64_t CantParesSec = 0;
  std::int64_t CantParesDir = 0;
  std::int64_t E1 = 0;  // E1 of the project's switching
};

// The project's infoGE row without its ids, one member per column (none: NULL).
struct TFilaGE {
  std::optional<std::int64_t> CantParesPrim;
  std::optional<std::int64_t> CantParesSec;
  std::optional<std::int64_t> CantParesDir;
  std::optional<platform::Currency> CostoParCartografia;
  std::optional<platform::Currency> CostoParInventarioRed;
  std::optional<platform::Currency> CostoParConversion;
  std::optional<platform::Currency> CostoParAdaptacion;
  std::optional<platform::Currency> CostoParInterfaces;
  std::optional<platform::Currency> CostoTotalCartografia;
  std::optional<platform::Currency> CostoTotalInventarioRed;
  std::optional<platform::Currency> CostoTotalConversion;
  std::optional<platform::Currency> CostoTotalAdaptacion;
  std::optional<platform::Currency> CostoTotalInterfaces;
  std::optional<std::string> idProduccionSIG;
  std::optional<platform::Currency> CostoProduccionSIG;
  std::optional<std::string> idPlataformaSIG;
  std::optional<platform::Currency> CostoPlataformaSIG;
  std::optional<platform::Currency> CostoTotalSIG;
  std::optional<platform::Currency> CostoTotalSIG_LE;
  std::optional<std::int64_t> CantColectores;
  std::optional<std::int64_t> CantLineasLE;
  std::optional<std::int64_t> CantLineasOp;
  std::optional<std::string> idServidorPlataformaGestionREd;
  std::optional<std::string> idSoftwareServidorGestionRed;
  std::optional<platform::Currency> CostoSistemaGestionRed;
  std::optional<std::string> idColectoresDatos;
  std::optional<platform::Currency> CostoColectoresDatos;
  std::optional<std::string> idEstacTrabGestionRed;
  std::optional<platform::Currency> CostoEstacTrabGestionRed;
  std::optional<std::string> idLicClienteGestionRed;
  std::optional<std::string> idLicAdminGestionRed;
  std::optional<platform::Currency> CostoLicClienteGestionRed;
  std::optional<std::string> idAplicacComplGestionRed;
  std::optional<std::string> idServidorAplicComplGestionRed;
  std::optional<platform::Currency> CostoAplicacComplGestionRed;
  std::optional<std::string> idLicClienteAplicGestionRed;
  std::optional<platform::Currency> CostoLicClienteAplicGestionRed;
  std::optional<std::string> idPasarelasGestionRed;
  std::optional<platform::Currency> CostoPasarelasGestionRed;
  std::optional<std::string> idServImplemGestionRed;
  std::optional<platform::Currency> CostoImplemGestionRed;
  std::optional<platform::Currency> CostoTotalGestionRed;
  std::optional<std::string> idAplicativoFA;
  std::optional<std::string> idServidorFA;
  std::optional<platform::Currency> CostoSistemaGestionFA;
  std::optional<std::string> idPasarelaFA;
  std::optional<std::string> idAdaptadorFuentesFA;
  std::optional<platform::Currency> CostoPasarelasFA;
  std::optional<std::string> idEstacTrabFA;
  std::optional<platform::Currency> CostoEstacTrabFA;
  std::optional<std::string> idLicClieFA;
  std::optional<platform::Currency> CostoLicClieFA;
  std::optional<std::string> idServiciosFA;
  std::optional<platform::Currency> CostoServiciosFA;
  std::optional<platform::Currency> CostoTotalFA;
  std::optional<platform::Currency> CostoTotalFA_LE;
  std::optional<std::string> idMediadorCDR;
  std::optional<platform::Currency> CostoMediadorCDR;
  std::optional<std::string> idServiciosCDR;
  std::optional<platform::Currency> CostoServiciosCDR;
  std::optional<platform::Currency> CostoTotalCDR;
  std::optional<platform::Currency> CostoTotalCDR_LE;
  std::optional<std::string> idServSoftwSS7;
  std::optional<platform::Currency> CostoServSoftwSS7;
  std::optional<std::string> idTarjetasE1SS7;
  std::optional<platform::Currency> CostoTarjetasE1SS7;
  std::optional<platform::Currency> CostoTotalSS7;
  std::optional<platform::Currency> CostoTotalSS7_LE;
  std::optional<std::string> idLicenciaAC;
  std::optional<platform::Currency> CostoLicenciaAC;
  std::optional<std::string> idServidorAC;
  std::optional<platform::Currency> CostoServidorAC;
  std::optional<std::string> idBDatosAC;
  std::optional<platform::Currency> CostoBDatosAC;
  std::optional<std::string> idEstacTrabAC;
  std::optional<platform::Currency> CostoEstacTrabAC;
  std::optional<std::string> idServiciosAC;
  std::optional<platform::Currency> CostoServiciosAC;
  std::optional<platform::Currency> CostoTotalAC;
  std::optional<platform::Currency> CostoTotalAC_LE;
};

struct TResultadoGestion {
  TFilaGE InfoGE;
  // The ledger rows, in the order they were priced.
  std::vector<TFilaELEM> Ledger;
};

TResultadoGestion CalcularCostosGestion(const TEntradaGestion& entrada);

// Ln / Lo with the fallbacks above.
long double ParticipacionLineas(std::int64_t lineasRed, std::int64_t lineasOperador);

}  // namespace client
