// The management module: the management costs of a project (process 6), and the datasets through
// which the GE-H2 and GE-H3 imports write the operator's information-system costs and failure
// management.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module, which must outlive it.
//
// CalcularGestion reads its inputs, prices them with its pure core (CostosGestion.h) and sends
// the project's ledger rows of component "05" (subcomponents "43" and "45" to "49"), its infoGE
// row and the clearing of its InfoSIG rows in one server transaction: a failure leaves the
// previous results whole. A refused row of any written dataset raises
// "Errortype=%d, Msg=%s, Field[0]=%s".
#pragma once

#include <cstdint>

#include "client/model/data/CostLedger.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

class TGEdata {
 public:
  explicit TGEdata(TDefDataX& def);
  ~TGEdata();
  TGEdata(const TGEdata&) = delete;
  TGEdata& operator=(const TGEdata&) = delete;

  // ---- the imports ----
  // (Re)opens the operator's and network's GestionSIG rows (key idOperador;idRed) or
  // GestionFallas rows (key id, rows only appended), for the GE-H2 and GE-H3 imports to replace
  // and write back; the dataset stays the module's and open until the next call.
  platform::ClientQuery& AbrirGestionSIG(std::int32_t idOperador, std::int32_t idRed);
  platform::ClientQuery& AbrirGestionFallas(std::int32_t idOperador, std::int32_t idRed);

  // Rebuilds the project's management costs for the operator and network given. The lines, the
  // CAMA count and the E1 are read for the current project, operator and network of the shared
  // data module, the rest for the arguments (the global calculation passes the current ones).
  void CalcularGestion(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);

 private:
  // ---- datasets of the imports (parameters idOperador, idRed; written back when told) ----
  // GestionSIG: key idOperador;idRed. GestionFallas: key id (rows are only appended).
  platform::ClientQuery GestionSIG, GestionFallas;
  // ---- inputs of the calculation ----
  // BuscarTamanoEmpr counts the network's switching equipment under failure management with the
  // CAMA function (the size of the call-record mediation); SumaLineasLE sums the network's lines;
  // GestionLineasLE reads the operator's lines (CXH2); BuscarPares the project's pairs (InfoPE);
  // E1Totales the project's switching E1; especGE the items.
  platform::ClientQuery BuscarTamanoEmpr, SumaLineasLE, GestionLineasLE, BuscarPares, E1Totales,
      especGE;
  // ---- results ----
  platform::ClientQuery infoGE, qryBlanqInfoGE, qryBlanqInfoSIG;
  TLedgerELEM InfoELEMproy;

  TDefDataX& def_;
};

}  // namespace client
