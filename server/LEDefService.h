// "DEF_QUERY": the model's database Def, reached through the pooled session "DefSession". Its
// published queries and resolvers are those of DefCatalog (NamedQueries.h); its own handlers
// keep the WHERE clause of rvOperadores to a row's first three fields and, for every row
// inserted through TestNov, add the row's valor to TestDebCred's row of the same Code in the same
// transaction.
#pragma once

#include "server/EngineService.h"

namespace server {

class TLEDefService : public EngineService {
 public:
  // Borrows the pool of the database Def.
  explicit TLEDefService(EnginePool& pool) : EngineService(pool, DefCatalog()) {}

  // rvOperadores: only the positions 0, 1 and 2 may take part in WHERE.
  static void rvOperadoresExcludeFromWhere(int fieldDefIndex, bool& exclude);
  // rvTestNov: adds the inserted row's valor to TestDebCred (see above); any failure aborts.
  void rvTestNovInsert(const ResolverStatements& statements,
                       const std::vector<platform::WireValue>& newValues, bool& skip, bool& abort);

 protected:
  bool ExcludeFromWhere(const ResolverSettings& resolver, int fieldDefIndex) const override;
  void OnInsert(const ResolverSettings& resolver, const ResolverStatements& statements,
                const std::vector<platform::WireValue>& newValues, bool& skip) override;
  bool HandlesInserts(const ResolverSettings& resolver) const override;
};

}  // namespace server
