// "REP_QUERY" (see RepService.h).
#include "server/RepService.h"

#include "platform/net/NetError.h"
#include "server/EngineService.h"
#include "server/NamedQueries.h"

namespace server {

namespace {

// A statement that begins with '@' names a published query: "@Ventas" is looked up as "Ventas" in
// ReportCatalog(). Anything else, an empty statement included, is refused as SQL text. Every path
// throws, so a caller never continues past it.
[[noreturn]] void Refuse(const std::string& statement) {
  if (statement.empty() || statement[0] != '@') {
    throw platform::ERequestError(
        kErrorRefused,
        "El servicio de informes no tiene base de datos en este servidor: no ejecuta textos SQL.");
  }
  const std::string name = statement.substr(1);
  const NamedQuery* q = ReportCatalog().FindQuery(name);
  if (q == nullptr) throw platform::ERequestError(kErrorRefused, "Query " + name + " not defined.");
  throw platform::ERequestError(kErrorRefused, q->Refusal);
}

}  // namespace

void TRepService::Serve(platform::ServerCall& call) {
  const platform::RequestHeader& header = call.Header();
  if (header.Kind != platform::RequestKind::Resolve) Refuse(header.Statement);
  // Refuse never returns, so the first pre-statement settles the answer and the datasets are not
  // reached.
  for (const platform::PreStatement& s : header.PreStatements) Refuse(s.Statement);
  platform::DatasetHeader dataset;
  if (call.NextDataset(dataset)) Refuse(dataset.Statement);
}

}  // namespace server
