// The investment module: the network totals per component and the exchanges' buildings, the
// support assets, the CAPEX annuities and the OPEX lines of a project (processes 7 and 8).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module; the investment totals read the
// exchanges' project rows of the switching module it is made with. Both must outlive it.
//
// Each step reads its inputs, computes them with its pure core (TotalesInversion.h, SoporteRed.h,
// CapexOpex.h) and sends everything it writes, with the statements that clear its previous rows,
// in one server transaction: a failure leaves the previous results whole. A step closes the
// datasets it opened however it ends (Impuestos and Cuentas excepted, which stay open from the
// connect step on); a refused row raises "Errortype=%d, Msg=%s, Field[0]=%s". Each step shows the
// hourglass while it works.
#pragma once

#include <cstdint>
#include <string>

#include "client/model/data/CostLedger.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCXData;
class TDefDataX;

class TCAPdata {
 public:
  TCAPdata(TDefDataX& def, TCXData& cx);
  ~TCAPdata();
  TCAPdata(const TCAPdata&) = delete;
  TCAPdata& operator=(const TCAPdata&) = delete;

  // ---- the network totals ----
  // Fills the investment columns of the project's network totals: the exchanges' building
  // investment (InversionEdificiosCX, replacing what the switching costs wrote there) and the
  // ledger's sums per component. A project without an InfoREDproy row gets no project totals, a
  // locality without an infoRED row no locality totals.
  void CalcularInversiones(std::int32_t idProyecto);
  // Whether the network totals' datasets are open (a step closes them however it ends).
  bool TotalesAbiertos() const { return InfoRED.Active() || InfoREDproy.Active(); }

  // ---- support ----
  // The size code of the TamanosEmpr row with the smallest bound not below a subscriber count,
  // as the table stores it; empty when no bound reaches the count.
  std::string CodigoTamano(std::int64_t abonados);
  // The size class of a subscriber count, as the Tamano columns store it ("GRA" when no bound
  // reaches the count).
  std::string TamanoEmpresa(std::int64_t abonados);
  // Classifies the project by its subscribers in service (InfoREDproy.Tamano) and rebuilds its
  // InfoSOPORTE row; without an InfoREDproy row or especSOPORTE rows the old row is only
  // deleted.
  void CalcularSoporte(std::int32_t idProyecto);
  // Rebuilds the project's ledger rows of component "06", subcomponents "51" and "52", from its
  // InfoSOPORTE row, then sets InfoREDproy.InversionTotalSO to the ledger's component "06" as it
  // now stands, so that the support total is that of this run's support rows.
  void CostearSoporte(std::int32_t idProyecto);

  // ---- CAPEX and OPEX ----
  // The connect step's loading: (re)opens the tax rates and the operating-cost accounts.
  void AbrirImpuestosCuentas();
  // Whether the tax rates and the accounts are both open.
  bool ImpuestosCuentasAbiertos() const { return Impuestos.Active() && Cuentas.Active(); }
  // Rebuilds the project's InfoCAPEX rows (one per component, subcomponent and cost line of the
  // ledger, with their annuities) and InfoOPEX rows (one per account, then the other-OPEX items).
  // An other-OPEX item whose account is unknown raises ECalculo and nothing is written.
  void CalcularCapexOpex(std::int32_t idProyecto);
  // The income levy and contribution rates of the locality "11001" (0 when it has no row).
  void TasasImpuestos(double& gravamenesIngreso, double& contribuciones);

 private:
  // The project's infoRED rows (index idProyecto;idLocalidad, written back by
  // idProyecto;idLocalidad) and InfoREDproy rows (index and key idProyecto), written back only
  // when told. The switching costs write the exchanges' buildings into the same rows through
  // queries of their own.
  platform::ClientQuery InfoRED, InfoREDproy;
  // The project's ledger summed per operator, locality and component, and per operator and
  // component.
  platform::ClientQuery SumaElemPorComponente, SumaElemPorComponenteProy;
  // The size class lookup: the TamanosEmpr row with the smallest bound not below :CantAbonados.
  platform::ClientQuery BuscarTamanoEmpr;
  platform::ClientQuery EspecSOPORTE, InfoSOPORTE, qryBlanqInfoSOPORTE;
  // The project's support rows of the ledger (component "06").
  TLedgerELEM InfoELEMproy;
  // The tax rates per locality (index idLocalidad) and the operating-cost accounts (index
  // Codigo), open from the connect step on.
  platform::ClientQuery Impuestos, Cuentas;
  platform::ClientQuery SumaELEM, InfoOTROSOPEXtodos, InfoCAPEX, InfoOPEX, qryBlanqInfoCAPEX,
      qryBlanqInfoOPEX;

  TDefDataX& def_;
  TCXData& cx_;
};

}  // namespace client
