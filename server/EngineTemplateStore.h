// The security template as the logon reads it: row ID 1 of perfiles, column Data, in the
// security database, read through that database's pool (so a logon waits for a request that is
// writing the template, and never sees half of it).
#pragma once

#include "platform/security/TemplateStore.h"
#include "server/EnginePool.h"

namespace server {

class EngineTemplateStore : public platform::TemplateStore {
 public:
  // Borrows the pool of the security database.
  explicit EngineTemplateStore(EnginePool& pool) : pool_(pool) {}
  // Raises when the database is not connected or perfiles cannot be read.
  platform::StoredTemplate Read() override;

 private:
  EnginePool& pool_;
};

}  // namespace server
