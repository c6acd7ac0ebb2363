// The transmission module: local rings and their costs (process 4), the regional main paths,
// routes, nodes and link costs, signalling and synchronisation (process 5).
//
// Repetidoras and Enlaces hold the project's imported repeater sites and links; the imports
// write them through the datasets AbrirRepetidoras and AbrirEnlaces open (append, then write back
// on request), the transmission steps only read them.
//
// Process 4 (CalcularAnillosLocales) rebuilds, per locality with more than one exchange, its
// transmission nodes (infoTX), rings (InfoAnillos, InfoAnillosDet), signalling links (InfoSENAL)
// and their ledger rows of component "03"; the clearing of the project's ledger slices and of
// each locality's rows and every new row go to the server in one transaction. Process 5
// (BorrarCostosTX, CalcularTrayectos, CalcularCaminos, CalcularNodosTX, CostearTX,
// CalcularRedSincronismo) rebuilds the project's main paths, routes, links in use, transmission
// nodes and the ledger rows of component "04". The rules are the pure functions of AnillosLocales.h
// and RedRegionalTX.h; the module reads their inputs from the server and writes their results back,
// and closes what it opened however a step ends.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module; the steps read the exchanges, their
// project rows and zones of the switching module and the size classes of the investment module it
// is made with. All three must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/model/core/transmission/AnillosLocales.h"
#include "client/model/core/transmission/RedRegionalTX.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CostLedger.h"
#include "client/model/data/TablasNodos.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCAPdata;
class TCXData;
class TDefDataX;

class TTXData {
 public:
  // `def`, `cx` and `cap` must outlive the module.
  TTXData(TDefDataX& def, TCXData& cx, TCAPdata& cap);
  ~TTXData();
  TTXData(const TTXData&) = delete;
  TTXData& operator=(const TTXData&) = delete;

  // ---- the imports ----
  // (Re)opens the project's Repetidoras rows ("select * from repetidoras where
  // idProyecto=:idProyecto"; keys and current index "idProyecto;idRepetidora") or Enlaces rows
  // ("select * from enlaces where idProyecto=:idProyecto"; keys "idProyecto;idEnlace", indexes on
  // the keys (current), "idNodoOrigen", "idNodoCorresponsal" and "idLocalidadDestino") for the
  // TX-H1 and TX-H2 imports to replace and write back; the dataset stays the module's and open
  // until it is closed or the next call. Written back on request only.
  platform::ClientQuery& AbrirRepetidoras(std::int32_t idProyecto);
  platform::ClientQuery& AbrirEnlaces(std::int32_t idProyecto);
  void CerrarRepetidoras();
  void CerrarEnlaces();

  // ---- process 4: local rings, their costs and the signalling network ----
  // Process 4 for the project: every locality of the current network with more than one
  // exchange, in one transaction with the clearing of the project's ledger rows of local
  // transmission ("03", "21" to "27"). Raises ECalculo (before anything is changed) when
  // NumMaximoNodos is 1 or less other than 0.
  void CalcularAnillosLocales(std::int32_t idProyecto);
  // The typical tower height for a declared height (0 when no row).
  std::int32_t AlturaTipicaTorre(std::int32_t altura);
  // The totals query `nombre` of an exchange's traffic (E1Totales, E1ixTotales, MEMINtotales,
  // MEXMINTotales) run for the project and exchange, as ConsultarTotal of TablasNodos.h answers
  // it; the rings take the same sums from one read of each table.
  TRespuestaTotal ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                 const std::optional<std::string>& idCentral);

  // ---- process 5: the regional network ----
  // Deletes the project's ledger rows of regional transmission ("04", "31" to "38"), in one
  // transaction.
  void BorrarCostosTX(std::int32_t idProyecto);
  void CalcularTrayectos(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);
  void CalcularCaminos(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);
  void CalcularNodosTX(std::int32_t idProyecto);
  void CostearTX(std::int32_t idProyecto);
  void CalcularRedSincronismo(std::int32_t idProyecto);

 private:
  // ---- the imports' datasets (written back on request only) ----
  platform::ClientQuery Repetidoras, Enlaces;

  // ---- process 4 ----
  std::string LocalidadActual;  // the locality process 4 is working on
  platform::ClientQuery CantCentrales, BuildInfoTransmision, qryRelacSenal;
  // The writers of infoTX, InfoAnillos, InfoAnillosDet and InfoSENAL, and their clearing
  // statements for a project and locality.
  platform::ClientQuery infoTX, infoAnillos, infoAnillosDet, InfoSENAL;
  platform::ClientQuery qryBlanqInfoTX, qryBlanqInfoAnillos, qryBlanqInfoAnillosDet,
      qryBlanqInfoSENAL, qryBlanqGestion40, qryBlanqGestion41, qryBlanqInfoELEMproy;
  // The traffic of an exchange (parameters idCentral, idProyecto; the minutes also idCentral1,
  // idCentral2), in totales_ by name.
  platform::ClientQuery E1Totales, E1ixTotales, MEMINtotales, MEXMINTotales;
  std::vector<TTotal> totales_;
  // Catalogues.
  platform::ClientQuery EspecTX, BuscarEspecSDH, BuscarEspecPDH, buscarANTENAS, BuscarREnlac,
      BuscarTipifTORRES, especSELTORR, especTORRES, buscarOBRATX, buscarENERGIATX;
  // The module's ledgers: per locality (component "03") and per project (component "04").
  TLedgerELEM InfoELEM, InfoELEMproy;

  // ---- process 5 ----
  platform::ClientQuery qryLocalidadesTX, infoTRAYECTOS, infoCAMINOS, infoENLACES, InfoNODOS,
      qryBlanqInfoTRAYECTOS, qryBlanqInfoCAMINOS, qryBlanqInfoENLACES, qryBlanqInfoNODOS;
  // The project's stored paths, links in use and nodes, read back by the later steps.
  platform::ClientQuery qryLeerTrayectos, qryLeerEnlacesUso, qryLeerNodos;
  platform::ClientQuery InfoE1, InfoE1ix, InfoMEMIN, InfoMEXMIN, InfoREDproy, TipifSincro,
      ContarCantEquiposSDH;
  // The localities with a main path and the pairs with a route, from the last CalcularTrayectos.
  std::vector<std::string> TrayectosBase;
  std::set<TParLocalidades> CaminosBase;

  TParametrosAnillos ParametrosAnillos();
  TCatalogoTX Catalogo(const std::string& componente);
  std::vector<TEnlaceTX> LeerEnlaces(std::int32_t idProyecto);
  std::vector<TLocalidadTX> LeerLocalidadesTX(std::int32_t idOperador, std::int32_t idRed);
  TTrayectos LeerTrayectos(std::int32_t idProyecto);
  std::vector<TNodoRed> LeerNodos(std::int32_t idProyecto);
  // The project's repeaters, read through Repetidoras (closed after).
  std::vector<TRepetidora> LeerRepetidoras(std::int32_t idProyecto);
  // Replaces the project's transmission nodes, in one transaction.
  void EscribirNodosTX(const std::vector<TNodoRed>& nodos, std::int32_t idProyecto);
  void EscribirEnlaces(const std::vector<TEnlaceUso>& enlaces, std::int32_t idOperador,
                       std::int32_t idRed);
  // The catalogues of the regional costing: those of Catalogo for component "04", and the
  // antennas, radios, towers, civil works and power items, looked up as the costing asks.
  // especSELTORR and especTORRES are opened; the lookups need them open.
  TCatalogoRegional CatalogoRegional();
  // Replaces the project's nodes and links in use with those costed and writes the ledger rows
  // of component "04" ("31" to "36", "38"), in one transaction.
  void EscribirCostosTX(std::int32_t idProyecto, const std::vector<TEnlaceUso>& enlaces,
                        const std::vector<TNodoRed>& nodos, const std::vector<TFilaELEM>& lineas);
  // What the synchronisation costing reads: the items of the company's size class and the
  // count of the project's SDH equipment rows. Nothing when the technology is not SDH or the
  // subscribers have no size class.
  struct TLecturaSincronismo {
    std::vector<TTipifSincro> Tipificacion;
    std::int64_t EquiposSDH = 0;
  };
  std::optional<TLecturaSincronismo> LeerSincronismo(std::int32_t idProyecto);
  // Writes the synchronisation's ledger rows (component "04", subcomponent "37").
  void EscribirSincronismo(std::int32_t idProyecto, const std::vector<TFilaELEM>& lineas);
  // Replaces the project's main paths and links in use, in one transaction.
  void EscribirTrayectos(const TTrayectos& t, std::int32_t idProyecto, std::int32_t idOperador,
                         std::int32_t idRed);
  // Shows each of the project's InfoE1 rows to `fila` as it arrives; none is held.
  void LeerFilasE1(std::int32_t idProyecto, const std::function<void(const TFilaE1&)>& fila);
  // Replaces the project's main paths, links in use and routes, in one transaction.
  void EscribirCaminos(const TTrayectos& t, const std::vector<TTramoRed>& caminos,
                       std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);
  void EscribirTramos(platform::ClientQuery& q, const std::vector<TTramoRed>& tramos,
                      std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed,
                      bool conZona);

  // The exchanges' E1 and minutes totals of the rings, every exchange's from one read of each
  // table.
  struct TSumasAnillos;
  // The project's link rows, exchanges, signalling E1 and tandems, read once and split by
  // locality.
  struct TLecturasAnillos;
  TLecturasAnillos LeerAnillos(std::int32_t idProyecto);
  // The localities of the current project's network (TDefDataX's current operator and network
  // when the project is not listed) with more than one exchange.
  std::vector<std::string> LocalidadesConAnillos();
  // One locality's nodes, rings, signalling links and their ledger rows, from what LeerAnillos
  // read, the model parameters and the catalogues; `contador` numbers the rings of the run.
  struct TRedLocalidad;
  TRedLocalidad CalcularLocalidad(const std::string& idLocalidad, std::int32_t& contador,
                                  TSumasAnillos& sumas, const TLecturasAnillos& lecturas);
  // Appends them to the open writers.
  void EscribirLocalidad(std::int32_t idProyecto, const std::string& idLocalidad,
                         const TRedLocalidad& red);
  // The statements that delete the project's ledger rows of the component's subcomponents, one
  // per subcomponent.
  TSentencias BlanqueosLedger(std::int32_t idProyecto, const char* componente,
                              std::initializer_list<const char*> subcomponentes);

  TDefDataX& def_;
  TCXData& cx_;
  TCAPdata& cap_;
  std::int32_t operador_ = 0, red_ = 0;  // of the last CalcularTrayectos
};

}  // namespace client
