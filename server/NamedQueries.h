// The queries each query service of the server publishes by name, and the resolver settings
// that write their change logs back.
//
// A named query keeps its SQL as the lines it was written in (joined with line breaks when it
// runs), its declared parameters with their types, the table and key fields its change logs are
// written to when the client names none, the resolver that writes them, and, where the query
// declares them, the fields its result carries (in that order, of those types). Names compare
// without regard to case. The tables are built once and never change; every service instance
// reads them from several threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/FieldType.h"

namespace server {

struct QueryParamDecl {
  std::string Name;
  platform::FieldType Type = platform::FieldType::Unknown;
  // A stored default, used when the client sends no value.
  std::string Default;
};

struct DeclaredField {
  std::string Name;
  platform::FieldType Type = platform::FieldType::Unknown;
  int Size = 0;
  bool Required = false;
};

// How a resolver writes a change log (every resolver of the server has the first four on).
struct ResolverSettings {
  std::string Name;
  bool InsertOnFailedUpdate = true;  // a modified row that no UPDATE finds is inserted
  bool UpdateInsertReadonlyFields = true;
  bool InsertKeyFields = true;             // key fields are written on insert
  bool UpdateKeyFields = true;             // and on update
  bool UpdateInsertAutoIncFields = false;  // auto-increment fields are written too
  bool AllOrNothing = false;               // the first failing row fails the whole resolve
};

struct NamedQuery {
  std::string Name;
  std::vector<std::string> Lines;
  std::vector<QueryParamDecl> Params;
  std::string TableName;              // empty: the query has no table to write to
  std::string KeyFields;              // "a;b"
  std::string Resolver;               // empty: no resolver
  std::vector<DeclaredField> Fields;  // empty: the result's own fields
  bool Cached = false;
  // Why the query cannot run on this engine (empty when it can): the request fails with it.
  std::string Refusal;

  // The SQL text: the lines joined with line breaks.
  std::string Sql() const;
};

// What one service publishes: its named queries, its resolvers, and the resolver of its
// default query (the one that runs the client's SQL texts; empty when it has none).
struct ServiceCatalog {
  std::vector<NamedQuery> Queries;
  std::vector<ResolverSettings> Resolvers;
  std::string DefaultResolver;

  // The query of that name (without case), or null.
  const NamedQuery* FindQuery(std::string_view name) const;
  // The resolver of that name (without case), or null.
  const ResolverSettings* FindResolver(std::string_view name) const;
};

// "DEF_QUERY": the model's database.
const ServiceCatalog& DefCatalog();
// "LE_SEG_QUERY": the security template.
const ServiceCatalog& SecurityCatalog();
// "REP_QUERY": the report queries, none of which runs on this engine.
const ServiceCatalog& ReportCatalog();

}  // namespace server
