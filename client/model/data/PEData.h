// The outside-plant module: the outside-plant datasets and Espec row lookups, the preparation
// of each locality's networks (process 0) and the dimensioning and costing of its outside plant
// (process 1).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module; the outside plant's steps read the
// exchanges of the switching module it is made with. Both must outlive it.
//
// Datasets and their write-back:
// - The datasets are the module's own: callers get what they need through its members. The
//   imports write the project's loops and typifications into the datasets AbrirBucles and
//   AbrirTipif* open for them (Bucles, TipifRedDir, TipifRedSec, TipifMural) and resolve them
//   themselves.
// - EspecPE and qryResistividades are loaded by AbrirEspecificaciones (the connect step) and stay
//   open; a step reads the Espec rows as they were loaded.
// - Each lookup opens its query, reads one field of the first row and closes it: the row of the
//   smallest scale at or above the value; 0 (or an empty text) when no scale reaches it.
// - A step that clears a locality's rows and writes new ones sends both in one server
//   transaction; a step that fails closes the datasets it opened (their unsent changes are
//   dropped) and restores the cursor.
// - A refused row of a written dataset raises "Errortype=%d, Msg=%s, Field[0]=%s".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"
#include "client/model/core/outside_plant/PreparacionInfoPE.h"
#include "client/model/data/CostLedger.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCXData;
class TDefDataX;

class TPEData {
 public:
  // `def` and `cx` must outlive the module.
  TPEData(TDefDataX& def, TCXData& cx);
  ~TPEData();
  TPEData(const TPEData&) = delete;
  TPEData& operator=(const TPEData&) = delete;

  // ---- the imports ----
  // The project's loops (Bucles), (re)opened for the loop imports to append to and send.
  platform::ClientQuery& AbrirBucles(std::int32_t idProyecto);
  // TipifRedDir, TipifRedSec and TipifMural, (re)opened for the project alone: without a locality
  // they read none of the stored rows. The typification imports append to them and send.
  platform::ClientQuery& AbrirTipifRedDir(std::int32_t idProyecto);
  platform::ClientQuery& AbrirTipifRedSec(std::int32_t idProyecto);
  platform::ClientQuery& AbrirTipifMural(std::int32_t idProyecto);

  // ---- Espec rows ----
  // (Re)opens qryResistividades, then EspecPE. Server errors pass on.
  void AbrirEspecificaciones();
  // The resistivity of each gauge (Calibre -> Resistividad) of qryResistividades, which is
  // loaded first when it is not.
  std::map<double, double> Resistividades();
  // Shows the EspecPE row of the network type, as loaded, to `ver`; false, and `ver` not called,
  // when the type has none. EspecPE must be open.
  bool VerEspecPE(std::int32_t tipoRedPE, const std::function<void(const platform::DataSet&)>& ver);

  // ---- lookups of the smallest scale at or above a value ----
  // Tamano of Bastidores.
  double ObtenerTamanoBastidor(long double escala);
  // Valor of Tipificaciones of the kind ("D" direct, "S" secondary) and network type.
  double ObtenerTipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                             long double escala);
  // Capacidad of CapacidadElemento of the element type.
  std::int32_t ObtenerCapacidadElemento(const std::string& tipoElemento, std::int32_t capacidad);
  // Cantidad of RelacDuctos.
  std::int32_t ObtenerCantidadDuctos(std::int32_t numDuctos);
  // Ancho of RelacRepav.
  double ObtenerAnchoRepavimento(std::int32_t numDuctos);
  // idItem of RelacCamaras.
  std::string ObtenerItemCamara(std::int32_t escala);

  // Keeps the lookups' answers for its lifetime (a calculation run, during which no process
  // changes the scales they read): the same question comes up for locality after locality.
  class TRecordarBusquedas {
   public:
    explicit TRecordarBusquedas(TPEData& pe) : pe_(pe) { pe_.respuestas_.emplace(); }
    ~TRecordarBusquedas() { pe_.respuestas_.reset(); }
    TRecordarBusquedas(const TRecordarBusquedas&) = delete;
    TRecordarBusquedas& operator=(const TRecordarBusquedas&) = delete;

   private:
    TPEData& pe_;
  };

  // ---- the cost ledger of the costing steps ----
  // The locality the costing of a locality is at (empty after creation): the default of the
  // ledger's new rows, which also take the current project, operator and network of the shared
  // data module.
  const std::string& LocalidadActual() const { return InfoELEM.LocalidadActual; }
  // The origin tag the costing steps write into InfoELEM.idOrigen.
  const std::string& OrigenActual() const { return origenActual_; }

  // ---- process 0: the work tables of a locality ----
  // Rebuilds the ten work tables of the locality from the project's loops and typifications:
  // every clearing, insert and update statement in one transaction, then the typical canalized
  // percentages and pair-metres (InfoDIR, InfoSEC_A) and the typical aerial networks (InfoDIR_A,
  // infoSEC_C) in a second. Sets the shared current project to `idProyecto` and leaves the
  // shared projects query on it.
  void PrepararRedes(std::int32_t idProyecto, const std::string& idLocalidad);

  // ---- process 1 ----
  // Replaces the locality's InfoPE rows, one per exchange that has loops or lies in the
  // locality (see PreparacionInfoPE.h; the exchanges are those of TCXData::Centrales, which must
  // be open), and gives the locality an InfoRED row when it has none, in one transaction.
  void PrepararInfoPE(std::int32_t idProyecto, const std::string& idLocalidad);
  // Sets the aerial percentages of the locality's InfoPE rows. An exchange whose network type
  // (1 for 0 or empty) has no EspecPE row raises kMsgSinEspecPE + the type, and nothing is
  // written.
  void CalcularPorcRedAerea(std::int32_t idProyecto, const std::string& idLocalidad);

  // ---- process 1: the costing of a locality ----
  // Each step costs the locality's exchanges (their InfoPE rows, in the order of the exchange
  // ids) in a pure core (CosteoPE.h and the cores named below), sets LocalidadActual to the
  // locality and OrigenActual to its last origin tag, and sends its ledger rows of component
  // "01" (with the clearing of the subcomponents it replaces) and its InfoPE changes in one
  // transaction. The steps that rebuild a detail table first rebuild it on the server in one
  // transaction of their own, then cost its rows. An exchange whose network type has no EspecPE
  // row, or a divisor of 0, ends the step with ECalculo; what it had not written stays as it was.

  // Equipment, canalization, cable in ducts and splices of the primary and direct networks
  // (CosteoPrimariaDirecta.h): replaces subcomponents "01" and "02".
  void CostearPrimariaDirecta(std::int32_t idProyecto, const std::string& idLocalidad);
  // The secondary network (CosteoRedSecundaria.h): replaces subcomponent "03".
  void CostearRedSecundaria(std::int32_t idProyecto, const std::string& idLocalidad);
  // The aerial network (CosteoRedAerea.h), from InfoAEREA rebuilt from the direct and secondary
  // cables, their kits and the aerial percentages. Adds to subcomponents "02" and "03".
  void CostearRedAerea(std::int32_t idProyecto, const std::string& idLocalidad);
  // Boxes and strips (CosteoCajasStrips.h), from infoCAJAS rebuilt from CantCajas. Adds to "02"
  // and "03".
  void CostearCajasStrips(std::int32_t idProyecto, const std::string& idLocalidad);
  // Service drops (CosteoAcometidas.h), from InfoACO rebuilt from InfoPE and the drop kits. Adds
  // to "02" and "03".
  void CostearAcometidas(std::int32_t idProyecto, const std::string& idLocalidad);
  // External installations (CosteoInstalaciones.h), from infoABO rebuilt from InfoPE and the
  // installation kits. Adds to "02" and "03".
  void CostearInstalacionesExt(std::int32_t idProyecto, const std::string& idLocalidad);
  // Wireless access (CosteoInstalaciones.h): replaces subcomponent "04".
  void CostearInalambrica(std::int32_t idProyecto, const std::string& idLocalidad);
  // Completes the locality's InfoRED row (when it has one) with its InfoPE sums and the lines and
  // subscribers of its own exchanges (TotalesRED.h; TCXData::Centrales must be open).
  void TotalizarInfoRED(std::int32_t idProyecto, const std::string& idLocalidad);

  // ---- the state of the datasets ----
  // Whether a query of the steps, of the lookups or of the ledger is open (the imports' datasets
  // and the Espec rows, which stay loaded, aside): each closes those it opened however it ends.
  bool ConsultasAbiertas() const;
  // Shows a new InfoPE row of the project and locality, with the defaults new rows take, to
  // `ver`; the row is dropped and InfoPE closed.
  void VerFilaNuevaInfoPE(std::int32_t idProyecto, const std::string& idLocalidad,
                          const std::function<void(const platform::DataSet&)>& ver);
  // Shows a new row of the ledger, opened for the project and component "01", with the defaults
  // new rows take, to `ver`; the row is dropped and the ledger closed.
  void VerFilaNuevaELEM(std::int32_t idProyecto,
                        const std::function<void(const platform::DataSet&)>& ver);

 private:
  // ---- datasets of the imports ----
  platform::ClientQuery Bucles, TipifRedDir, TipifRedSec, TipifMural;

  // ---- Espec rows ----
  // Resistividades (client index Calibre) and EspecPE (client index TipoRedPE).
  platform::ClientQuery qryResistividades, EspecPE;
  // Puts EspecPE on the first row of the network type (exact search on its index); false when
  // the type has none. EspecPE must be open.
  bool BuscarEspecPE(std::int32_t tipoRedPE);

  // ---- lookups of the smallest scale at or above a value ----
  platform::ClientQuery BuscarBastidores, BuscarTipif, BuscarCapacidadElemento, BuscarRelacDuctos,
      BuscarRelacRepav, BuscarRelacCamaras;

  // ---- the cost ledger of the costing steps ----
  TLedgerELEM InfoELEM;
  std::string origenActual_;

  // ---- process 0: the work tables of a locality ----
  platform::ClientQuery qryBlanqInfoPrim, qryInsInfoPrim, qryBlanqInfoPrim_A, qryInsInfoPrim_A,
      qryBlanqInfoDir, qryInsInfoDir, qryUpdtInfoDIR, qryBlanqInfoDir_A, qryInsInfoDIR_A,
      qryBlanqInfoSec, qryInsInfoSec, qryUpdtInfoSec, qryBlanqInfoSEC_A, qryInsInfoSEC_A,
      qryUpdtInfoSEC_A, qryBlanqInfoSec_B, qryInsInfoSEC_B, qryBlanqInfoSEC_C, qryInsInfoSEC_C,
      qryBlanqCantArmarios, qryInsCantArmarios, qryBlanqCantCajas, qryInsCantCajas;
  // The work tables of (project, locality) the steps read and complete.
  platform::ClientQuery InfoPRIM, InfoDIR, InfoDIR_A, InfoSEC_A, infoSEC_C;

  // ---- process 1 ----
  platform::ClientQuery qryBlanqInfoPE, InfoPE, qrySumaCantCajasStrips, InfoRED;
  platform::ClientQuery infoPRIM_A, CantArmarios;
  platform::ClientQuery qryblanqInfoAEREA, qryinsInfoAereaPostes_dir, qryinsInfoAereaMural_dir,
      qryinsInfoAereaPostes_Sec, qryinsInfoAereaMural_sec, InfoAEREA;
  platform::ClientQuery qryBlanqinfoCAJAS, qryinsInfoCAJAS_dir, qryinsInfoCAJAS_sec, infoCAJAS;
  platform::ClientQuery qryBlanqInfoACO, qryInsInfoACO, InfoACO;
  platform::ClientQuery qryBlanqInfoABO, qryInsInfoABO1, qryInsInfoABO2, qryInsInfoABO3,
      qryInsInfoABO4, infoABO;
  platform::ClientQuery SumInfoPE;

  // The statements of the network preparation, in the order they run, and the statements and
  // datasets of the costing steps: each one's member, name and SQL (PEData.cpp).
  struct Sentencia {
    platform::ClientQuery TPEData::*Consulta;
    const char* Nombre;
    const char* Sql;
  };
  static const Sentencia kPreparacion[];
  struct ConsultaCosteo {
    platform::ClientQuery TPEData::*Consulta;
    const char* Nombre;
    std::string Sql;
  };
  static std::vector<ConsultaCosteo> ConsultasCosteo();

  // The frame every costing step of a locality shares.
  struct TPasoCosteo {
    const char* Progreso = nullptr;  // the progress text (none when null)
    // The detail table rebuilt first, in one transaction: its clearing and insert statements.
    std::vector<platform::ClientQuery*> Sentencias;
    std::vector<std::string> Subcomponentes;       // the ledger slices the step replaces
    const char* Origen = "";                       // OrigenActual when the step ends
    std::vector<platform::ClientQuery*> Lecturas;  // the step's datasets, closed when it ends
  };
  using Costeo = std::function<std::vector<TFilaELEM>(std::vector<TFilaPE>&, TCatalogoPE&)>;
  void CostearLocalidad(std::int32_t idProyecto, const std::string& idLocalidad,
                        const TPasoCosteo& paso, const Costeo& costeo);

  // Closes the lookup's query when open, sets its parameters, opens it and returns the field of
  // the first row (NULL when there is none), closing the query again.
  platform::Value Buscar(platform::ClientQuery& query,
                         const std::vector<std::pair<const char*, platform::Value>>& parametros,
                         const char* campo);

  TDefDataX& def_;
  TCXData& cx_;
  // The lookups' answers by query, parameters and field, while a TRecordarBusquedas lives.
  std::optional<
      std::map<std::tuple<const platform::ClientQuery*, std::string, std::string>, platform::Value>>
      respuestas_;
};

}  // namespace client
