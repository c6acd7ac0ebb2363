// The cost ledger InfoELEM: one row per priced element of a project, written by every costing
// step of the global calculation.
//
// Rules every writer keeps:
// - A slice (component and subcomponent, of one locality or of the whole project) is cleared
//   before it is written again, so that a rerun replaces the slice and leaves no duplicates.
// - Rows are appended through the writer's own ledger dataset; its new-record defaults fill the
//   project, operator and network (TDefDataX's current ids) and, per locality, the locality the
//   module is costing.
// - Unit prices come from TDefDataX::ObtenerPrecio (scale 1 unless the writer says otherwise; an
//   empty item prices at 0); the total is unit price x quantity unless the writer says otherwise.
// - The clearing of the slices and the write-back of the appended rows go to the server in one
//   request and one transaction: a failure leaves the previous rows of the slices whole.
//
// The pure cores of the steps produce TFilaELEM rows (client/model/core/shared/FilaELEM.h);
// TLedgerELEM writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

// One writer's ledger dataset with its clearing statement.
class TLedgerELEM {
 public:
  enum class Alcance { Localidad, Proyecto };

  // `nombre` names the dataset (the module's "InfoELEM"); with `conNodos` the select list carries
  // idNodoInicial and idNodoFinal (the transmission writers). The module `def` must outlive this.
  TLedgerELEM(TDefDataX& def, const char* nombre, Alcance alcance, bool conNodos);
  ~TLedgerELEM();
  TLedgerELEM(const TLedgerELEM&) = delete;
  TLedgerELEM& operator=(const TLedgerELEM&) = delete;

  // The locality a per-locality ledger is costing: the default of its new rows.
  std::string LocalidadActual;

  // (Re)opens the dataset for the project, the component and (per locality) LocalidadActual.
  void Abrir(std::int32_t idProyecto, const std::string& idComponente);
  // Appends a row (the dataset must be open).
  void Agregar(const TFilaELEM& fila);
  // Clears the slices of the component opened, for the subcomponents given (per locality: of
  // LocalidadActual), and writes the appended rows, in one server transaction; then closes the
  // dataset. A refused row raises the server's error and nothing is written: the slices keep
  // their previous rows. A writer whose other results go with its ledger rows adds their open
  // datasets (`otras`) and their clearing statements (`otrasPrimero`, run after the ledger's) to
  // the same transaction; those datasets stay open.
  void Escribir(const std::vector<std::string>& subcomponentes,
                const std::vector<platform::ClientQuery*>& otras = {},
                const std::vector<const platform::ClientQuery*>& otrasPrimero = {});

  platform::ClientQuery InfoELEM;

 private:
  TDefDataX& def_;
  Alcance alcance_;
  std::int32_t proyecto_ = 0;
  std::string componente_;
};

}  // namespace client
