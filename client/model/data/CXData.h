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
// Process 3 (the global calculation calls it in two passes over the network's localities):
// PrepararInfoCX and DimensionarCentrales per locality, AcumularE1RSU once, then
// CostearCentrales per locality. PrepararInfoCX replaces the locality's InfoCX rows (one per
// exchange that is not of class "IX") in one transaction; the dimensioning and the roll-up edit
// them in place and write them back all or nothing; kbmRSU carries the remote units from the
// first pass to the roll-up. The rules are the pure functions of DimensionamientoCentrales.h and
// CostosConmutacion.h. CostearCentrales sets LocalidadActual before it appends a ledger row, and
// clears the locality's switching slices ("02", "11" to "20") and writes its new rows, with the
// buildings it adds to the InfoRED and InfoREDproy rows, in one transaction. Each operation
// shows the hourglass while it works and closes the datasets it opened however it ends.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module, which must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/interconnection/Zonas.h"
#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/switching/DimensionamientoCentrales.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CostLedger.h"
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
  bool CentralesAbiertas() const { return Centrales.Active(); }
  // Whether Centrales is open for that operator and network.
  bool CentralesDe(std::int32_t idOperador, std::int32_t idRed);
  // The exchanges of Centrales in its order (it must be open); with `incluir`, only those it takes.
  std::vector<TCentral> ListaCentrales(const TIncluirCentral& incluir = {});
  // The exchanges of Centrales in the order "idOperador;NumLinea;idCentral" (the order
  // "idOperador;idCentral" is set back however it ends).
  std::vector<TCentral> CentralesPorNumLinea();
  // Shows each row of Centrales, in its order, to `fila`; the current row stays where it was.
  void RecorrerCentrales(const std::function<void(const platform::DataSet&)>& fila);
  // Reopens Centrales for an operator and network, for the CX-H1 import to replace its rows and
  // write them back.
  platform::ClientQuery& AbrirCentralesDe(std::int32_t idOperador, std::int32_t idRed);
  // Reopens CXH2 for an operator, for the CX-H2 import to replace its rows and write them back.
  platform::ClientQuery& AbrirCXH2(std::int32_t idOperador);

  // The project's RelacCentrales rows: (re)opened, closed, and read (none when closed).
  void AbrirRelacCentrales(std::int32_t idProyecto);
  void CerrarRelacCentrales();
  std::vector<TRelacion> Relaciones();
  // The rows of kbmZonas in its current order (none when it is closed) and the count of
  // kbmJerarquiaLoc's.
  std::vector<TZona> FilasDeZonas();
  int CantidadJerarquiaLoc();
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

  // ---- process 3 ----
  // Replaces the locality's InfoCX rows, one per exchange of the project's network in the
  // locality that is not of class "IX", with their E1 totals and signalling from the traffic
  // results of process 2 (0 without them).
  void PrepararInfoCX(std::int32_t idProyecto, const std::string& idLocalidad);
  // Dimensions every InfoCX row of the locality; the switching E1 of each remote unit with an
  // equipment model go into kbmRSU (opened when closed) with its host.
  void DimensionarCentrales(std::int32_t idProyecto, const std::string& idLocalidad);
  // Rolls the E1 of kbmRSU's units up into their hosts, sets every row's E1enlacesConexion
  // again and sizes the hosts' matrix and processors again, for the whole project.
  void AcumularE1RSU(std::int32_t idProyecto);
  // The remote units of this calculation (kbmRSU): opened empty before the first pass, closed
  // after the roll-up; whether they are open, and whether a unit is among them.
  void AbrirUnidadesRemotas();
  void CerrarUnidadesRemotas();
  bool UnidadesRemotasAbiertas() const { return kbmRSU.Active(); }
  bool UnidadRemotaAnotada(const std::string& idCentral);
  // The signalling E1 of each of the project's InfoCX rows, by exchange.
  std::map<std::string, std::int64_t> E1Senalizacion(std::int32_t idProyecto);
  // The building of each of the project's InfoCX rows, in the order of their keys.
  struct TEdificioCentral {
    std::string idLocalidad;
    long double M2central = 0;
    std::string idItemEdificio;
  };
  std::vector<TEdificioCentral> EdificiosCentrales(std::int32_t idProyecto);
  // The exchanges' traffic (infoMPP), E1 totals (InfoE1, infoE1iX) and signalling (InfoTRCX),
  // and the switching Espec rows, that the steps above read: after RetenerTotales, each table is
  // read once, the first time a step needs it, and what it gives kept for every exchange until
  // SoltarTotales (the global calculation keeps them through process 3, which changes none of
  // those tables). Otherwise every step reads them anew.
  void RetenerTotales(std::int32_t idProyecto);
  void SoltarTotales();
  // The item of the smallest switching matrix of the component, subcomponent and model with at
  // least `capacidad` E1; "" when there is none.
  std::string BuscarItemSelec(const std::string& idComponente, const std::string& idSubcomponente,
                              std::int64_t capacidad, const std::string& idEquipo);
  // Prices the locality's dimensioned exchanges into the ledger: replaces its rows of component
  // "02", subcomponents "11" to "20". The locality's InfoRED row gets its exchanges' building
  // investment (land at 0); the project's InfoREDproy row has it added, never cleared here (the
  // investment totals rebuild it).
  void CostearCentrales(std::int32_t idProyecto, const std::string& idLocalidad);
  // Whether the costing's ledger is open (a step closes it however it ends).
  bool LedgerAbierto() const { return InfoELEM.InfoELEM.Active(); }

 private:
  // "select * from Centrales where idOperador=:idOperador and idRed=:idRed"; keys
  // "idOperador;idRed;idCentral", table "centrales", written back on request only.
  platform::ClientQuery Centrales;
  // "select * from CXH2 where idOperador=:idOperador": the operator's lines in extended-local
  // service (key idOperador), written by the CX-H2 import.
  platform::ClientQuery CXH2;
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

  // InfoCX: the rows of a project and locality ("Select * from InfoCX where idProyecto=
  // :idProyecto and idLocalidad=:idLocalidadActual"); InfoCXproy: all rows of a project. Keys
  // "idProyecto;idCentral", table "infoCX", index on the keys, written back on request only.
  platform::ClientQuery InfoCX, InfoCXproy;
  // The rebuild of a locality's rows: its clearing statement, the exchanges of the locality with
  // their equivalent supplier and model (CentralEquiv), and the writer of the new rows.
  platform::ClientQuery qryBlanqInfoCX, qryBuscarInfoCX, qryInsInfoCX;
  // The switching Espec rows of a component and subcomponent (parameters idComponente and
  // idSubComponente).
  platform::ClientQuery EspecABO, EspecTRONC, EspecPROC, EspecCNTRL, EspecSENAL;
  // The lookups by value: an equipment model's row of EspecCentrales, the rectifier set of the
  // smallest subscriber scale not below :CantAbonados, the smallest switching matrix of at least
  // :Capacidad E1.
  platform::ClientQuery BuscarEspecCentrales, BuscarRectificadores, BuscarSelec;
  // The remote units dimensioned in this calculation: idCentral, E1TotalesConmutacion,
  // idCentralSuperior (the host, from Centrales); index "idCentral".
  platform::MemTable kbmRSU;

  // The module's per-locality ledger of component "02" (new rows take LocalidadActual).
  TLedgerELEM InfoELEM;

  void VolcarZonas();
  // Leaves kbmZonas ordered by idLocalidad.
  void ZonasPorLocalidad();
  // The zone lookups over zonas_ and jerarquia_ as they are now; leaves kbmZonas ordered by
  // idLocalidad.
  const TZonasPorLocalidad& IndiceZonas();
  TParametrosCX ParametrosCX();
  TEspecificacionesCX LeerEspecificaciones();
  void AbrirInfoCX(std::int32_t idProyecto, const std::string& idLocalidad);
  // The unit's row of kbmRSU with its switching E1 and its host.
  void AnotarRSU(const TFilaCX& cx, std::int32_t idOperador);

  struct TSumasCX;
  // The totals of the project for one step: those kept since RetenerTotales, else new ones.
  TSumasCX& Sumas(std::int32_t idProyecto, std::unique_ptr<TSumasCX>& propias);

  TDefDataX& def_;
  std::vector<TZona> zonas_;
  std::vector<TJerarquiaLoc> jerarquia_;
  std::optional<TZonasPorLocalidad> indiceZonas_;  // made on the first lookup after a change
  std::unique_ptr<TSumasCX> retenidas_;

  // What process 3 reads of the traffic results (the exchanges' signalling E1 and BHCA of
  // InfoTRCX) and the network totals it adds the exchanges' buildings to: its own queries over
  // those tables, so that the switching module needs no other module.
  platform::ClientQuery qryInfoTRCX;
  // Index and keys "idProyecto;idLocalidad" and "idProyecto", written back only with the ledger.
  platform::ClientQuery InfoRED, InfoREDproy;
};

}  // namespace client
