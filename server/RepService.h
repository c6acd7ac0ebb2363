// "REP_QUERY": the report service. Its queries were written for a database this server does not
// provide (a session no pool serves, a script of temporary tables, a stored procedure), so every
// request answers with the reason, cleanly, and nothing runs: an unknown query with "Query
// <name> not defined.", a published one with why it cannot run, an SQL text likewise.
#pragma once

#include "platform/net/QueryService.h"

namespace server {

class TRepService : public platform::QueryService {
 public:
  void Serve(platform::ServerCall& call) override;
};

}  // namespace server
