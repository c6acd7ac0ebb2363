// The switching module: the exchanges of the current operator and network, their zones and
// locality hierarchy, the exchange relation table, exchange dimensioning and switching costs.
//
// Centrales holds the exchanges of TDefDataX's current operator and network from the connect
// step on (AbrirCentrales), ordered by "idOperador;idCentral" (case-insensitive); the matrix
// builders switch to "idOperador;NumLinea;idCentral" and back. The zones (kbmZonas), the locality
// hierarchy (kbmJerarquiaLoc), CentralTroncal, LocalidadTroncal and TotalAbonados describe the
// network as it was when CalcularZonas, CargarJerarquiaLoc and TotalizarZonas last ran; the zone
// lookups answer from them. RelacCentrales is rebuilt per project by GenerarRelacCentrales.
// Exchanges are matched on (idOperador, idRed, idCentral) in every join and lookup, and an
// exchange has no superior when its idCentralSuperior is blank or zeros.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, CXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/model/Zonas.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

// The two orders of Centrales (index names and fields alike).
inline constexpr const char* kOrdenCentral = "idOperador;idCentral";
inline constexpr const char* kOrdenNumLinea = "idOperador;NumLinea;idCentral";

class TCXData {
 public:
  explicit TCXData(TDefDataX& def);
  ~TCXData();
  TCXData(const TCXData&) = delete;
  TCXData& operator=(const TCXData&) = delete;

  // ---- datasets ----
  // "select * from Centrales where idOperador=:idOperador and idRed=:idRed"; keys
  // "idOperador;idRed;idCentral", table "centrales", written back on request only.
  platform::ClientQuery Centrales;
  // The project's rows of RelacCentrales, index "idProyecto;idOperador;idRed;idNodo".
  platform::ClientQuery RelacCentrales;
  platform::ClientQuery qryBuscarZonas, qryJerarquiaLoc;
  // The rebuild of RelacCentrales: its clearing statement, the exchanges with their superiors,
  // and the writer of the new rows.
  platform::ClientQuery qryBlanqRelacCentrales, qryBuscarRelacCentrales, qryInsRelacCentrales;
  // One row per zone; indexes "idCentral", "idLocalidad", "idZona".
  platform::MemTable kbmZonas;
  // One row per exchange that is not of class "IX"; indexes "idLocalidad;idLocalidadSuperior",
  // "idLocalidad", "idLocalidadSuperior".
  platform::MemTable kbmJerarquiaLoc;

  // ---- members ----
  std::string CentralTroncal;      // the network's top exchange
  std::string LocalidadTroncal;    // its locality
  std::int64_t TotalAbonados = 0;  // subscribers in service of the network's exchanges
  std::int64_t& TotalAbonadosRed = TotalAbonados;  // the name the later steps read
  std::string LocalidadActual;                     // the locality being costed

  // ---- operations ----
  // (Re)opens Centrales for TDefDataX's current operator and network; closes it.
  void AbrirCentrales();
  void CerrarCentrales();
  // Rebuilds kbmZonas, CentralTroncal and LocalidadTroncal for the network.
  void CalcularZonas(std::int32_t idOperador, std::int32_t idRed);
  // Rebuilds kbmJerarquiaLoc for the network.
  void CargarJerarquiaLoc(std::int32_t idOperador, std::int32_t idRed);
  // The zones' line and subscriber totals from Centrales, and TotalAbonados; leaves kbmZonas
  // ordered by idCentral.
  void TotalizarZonas(std::int32_t idOperador, std::int32_t idRed);
  // The zone of a locality ("" when none); leaves kbmZonas ordered by idLocalidad.
  std::string ZonaDeLocalidad(const std::string& idLocalidad);
  std::string ZonaEntreLocalidades(const std::string& localidad1, const std::string& localidad2);
  // Replaces the project's RelacCentrales rows (one per exchange with a superior, both as nodes)
  // in one transaction.
  void GenerarRelacCentrales(std::int32_t idProyecto);

 private:
  void VolcarZonas();

  TDefDataX& def_;
  std::vector<TZona> zonas_;
  std::vector<TJerarquiaLoc> jerarquia_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TCXData* CXData;

}  // namespace client
