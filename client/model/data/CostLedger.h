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
// A row whose component is empty counts as component "99" and enters no investment total.
//
// The pure cores of the steps produce TFilaELEM rows; TLedgerELEM writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/Value.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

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
