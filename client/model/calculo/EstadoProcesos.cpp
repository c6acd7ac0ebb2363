// The process rows of a project, as the readers of the calculation's results check them.
#include "client/model/calculo/EstadoProcesos.h"

#include <algorithm>
#include <set>

#include "client/model/ConsultasModelo.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

std::string ProcesosPendientes(TDefDataX& def, std::int32_t idProyecto,
                               const std::vector<int>& requeridos) {
  platform::ClientQuery q;
  DefinirConsulta(def, q, "qryEstadoProcesos",
                  "select idProceso, OK from Procesos where idProyecto=:idProyecto");
  // The set holds the processes whose row has OK exactly 1. A row with a NULL OK, or a process
  // with no row at all, is left out and so counts as pending.
  std::set<int> hechos;
  try {
    AbrirConProyecto(q, idProyecto);
    for (q.First(); !q.Eof(); q.Next()) {
      const platform::Field& ok = q.FieldByName("OK");
      if (!ok.IsNull() && ok.AsInteger() == 1)
        hechos.insert(q.FieldByName("idProceso").AsInteger());
    }
  } catch (...) {
    // q is a local, so it is released on the failing path as on the normal one, before it is
    // destroyed.
    def.Soltar(q);
    throw;
  }
  q.Close();
  def.Soltar(q);
  // This answer comes first, even when `requeridos` is empty.
  if (hechos.empty()) return kMsgProyectoSinCalcular;

  std::vector<int> pendientes;
  for (int p : requeridos)
    if (!hechos.count(p)) pendientes.push_back(p);
  if (pendientes.empty()) return {};
  std::sort(pendientes.begin(), pendientes.end());
  // unique drops only neighbours, hence the sort before it: pending 5, 2, 5 becomes "2, 5".
  pendientes.erase(std::unique(pendientes.begin(), pendientes.end()), pendientes.end());
  std::string lista;
  for (int p : pendientes) lista += (lista.empty() ? "" : ", ") + std::to_string(p);
  return (pendientes.size() == 1 ? "Ejecute primero el proceso: "
                                 : "Ejecute primero los procesos: ") +
         lista + ".";
}

}  // namespace client
