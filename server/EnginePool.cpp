// A pooled engine connection (see EnginePool.h).
#include "server/EnginePool.h"

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"

namespace server {

EnginePool::Lease::Lease(EnginePool& pool) : pool_(pool), lock_(pool.mutex_) {}

EnginePool::Lease::~Lease() {
  try {
    if (pool_.database_.InTransaction()) pool_.database_.Rollback();
  } catch (const std::exception&) {
    // The request's own outcome has gone to the client; a rollback that fails leaves the
    // directory to the engine's own recovery when it is next opened.
  }
}

void EnginePool::Reconnect(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  database_.Session().SetActive(true);
  database_.Close();
  database_.SetDirectory(directory);
  database_.Open();
}

bool EnginePool::Connected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return database_.Connected();
}

}  // namespace server
