// The security template read through the engine (see EngineTemplateStore.h).
#include "server/EngineTemplateStore.h"

#include "engine/base/CaseMap.h"
#include "engine/components/QUENTODatabase.h"
#include "platform/dataset/DatabaseError.h"
#include "server/EngineStatements.h"

namespace server {

// Holds the read lease until it returns, so the connection test and the read see one state of the
// database. A missing row is not an error: the default result comes back with RowFound not set
// here.
platform::StoredTemplate EngineTemplateStore::Read() {
  EnginePool::Lease lease(pool_, EnginePool::Access::Read);
  if (!lease.Database().Connected()) {
    throw platform::EDatabaseError(
        "La base de datos de seguridad no está conectada: revise la carpeta Perfiles junto a "
        "Sorbeck y vuelva a iniciar el servidor.");
  }
  const WholeResult r = ReadAll(lease.Database(), "select ID, Data from perfiles where ID = 1", {});
  platform::StoredTemplate stored;
  if (r.Rows.empty()) return stored;
  stored.RowFound = true;
  // Position 1 is Data because the select list names ID first.
  stored.Data = r.Rows.front().at(1).Text;
  return stored;
}

}  // namespace server
