// "LE_SEG_QUERY": the security template, row ID 1 of perfiles in the security database beside
// the server, reached through the pooled session "LESession".
//
// It serves the published query Perfiles and nothing else (no SQL text of the client, no other
// table), and only to users who may read and write the whole template: the administrator and the
// holders of the rights editor's right. Everyone else learns their own rights from the logon.
#pragma once

#include "server/EngineService.h"

namespace server {

class TLEService0 : public EngineService {
 public:
  // Borrows the pool of the security database.
  explicit TLEService0(EnginePool& pool) : EngineService(pool, SecurityCatalog()) {}

 protected:
  void CheckStatement(const platform::ServerCall& call, const NamedQuery* named) const override;
};

}  // namespace server
