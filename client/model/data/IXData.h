// The interconnection module: the interconnection levels of a project and the interconnection
// cost per zone (process 9).
//
// NivelesIX relates each exchange of a project to the interconnection exchanges it is attached
// to; the interconnection-levels editor writes it (EscribirNivelesIX: its clearing statement and
// the new rows in one write-back) and the routing generation reads it.
//
// Process 9 (CalcularCostosIX) reads the cost ledger, the exchanges' dimensioning, outside-plant,
// ring and route results, the traffic and minutes totals of each exchange, the zones of TCXData,
// the levy rate of TCAPdata and the operating costs process 8 wrote, computes the rows with the
// pure core of CostosZonas.h and replaces the project's infoCOSTOSZONAS rows (both cost types) in
// one transaction: a failure leaves the previous result whole. It closes the datasets it opened
// however it ends.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module (the operating costs through one
// of its own); it reads the zones of the switching module and the levy rates of the investment
// module it is made with. All three must outlive it.
#pragma once

#include <cstdint>

#include "platform/net/ClientQuery.h"

namespace client {

class TCAPdata;
class TCXData;
class TDefDataX;

class TIXData {
 public:
  TIXData(TDefDataX& def, TCXData& cx, TCAPdata& cap);
  ~TIXData();
  TIXData(const TIXData&) = delete;
  TIXData& operator=(const TIXData&) = delete;

  // ---- the interconnection levels ----
  // (Re)opens the project's NivelesIX rows (keys and index "idProyecto;idCentralIX;idCentral")
  // for the levels editor to change and the routing generation to read; the dataset stays the
  // module's and open until CerrarNivelesIX or the next call.
  platform::ClientQuery& AbrirNivelesIX(std::int32_t idProyecto);
  void CerrarNivelesIX();
  bool NivelesIXAbiertos() const { return NivelesIX.Active(); }
  // Sends the rows of the open NivelesIX after the deletion of the project's rows, in one
  // transaction and all or nothing. When the server refuses it nothing is written, NivelesIX is
  // read again as the server holds it and the error is raised.
  void EscribirNivelesIX(std::int32_t idProyecto);

  // Replaces the project's infoCOSTOSZONAS rows with the interconnection cost per zone of the
  // operator's network. Needs TCXData's zones (CalcularZonas, CargarJerarquiaLoc, TotalizarZonas),
  // the traffic and minutes modules and the investment module. A row whose cost line is blank or
  // zeros is written after the message "Línea de insumo indefinida en " + component + " " +
  // subcomponent.
  void CalcularCostosIX(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);

 private:
  // "select * from NivelesIX where idProyecto=:idProyecto"; keys and index
  // "idProyecto;idCentralIX;idCentral", table "NivelesIX", written back on request only.
  platform::ClientQuery NivelesIX;
  // "delete from NivelesIX where idProyecto=:idProyecto".
  platform::ClientQuery qryBlanqNivelesIX;

  // ---- process 9 ----
  // "delete from infoCOSTOSZONAS where idProyecto=:idProyecto and TipoCosto=:TipoCosto".
  platform::ClientQuery qryBlanqInfoCOSTOSZONAS;
  // The writer of the new rows (table infoCOSTOSZONAS, all or nothing).
  platform::ClientQuery infoCOSTOSZONAS;
  // The project's exchanges (InfoCX, ordered by idCentral), outside-plant exchanges (infoPE),
  // rings (InfoAnillos) and the segments of one ring (parameters IdProyecto and idAnillo),
  // signalling links that carry signalling (infoSENAL), routes (infoCAMINOS); the cost lines
  // (index idLinea) and items (index idItem).
  platform::ClientQuery qryInfoCX, qryInfoPE, qryinfoAnillos, qryInfoAnillosDet, qryInfoSENAL,
      qryInfoCAMINOS, qryLineasELEM, qryElementos;
  // The project's ledger summed per operator, network, locality, component, origin, reference,
  // subcomponent and the items' cost line (idLinea, NULL when the item has none).
  platform::ClientQuery SumaElemProyRef;
  // The project's operating costs as process 8 left them (InfoOPEX: account, network, annual
  // value).
  platform::ClientQuery qryInfoOPEX;

  // The second clearing statement (the cost type "COM"), sent with the first.
  platform::ClientQuery qryBlanqInfoCOSTOSZONASCom_;
  TDefDataX& def_;
  TCXData& cx_;
  TCAPdata& cap_;
};

}  // namespace client
