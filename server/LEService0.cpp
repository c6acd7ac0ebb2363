// "LE_SEG_QUERY" (see LEService0.h).
#include "server/LEService0.h"

#include "engine/base/CaseMap.h"
#include "platform/net/NetError.h"
#include "platform/security/Logon.h"

namespace server {

// Lets a call through only after three refusals have been passed: the user's right, the use of a
// published query, and no extra statements with a resolve. The right is tested first, so a user
// without it learns nothing about the rest. The base class's own check still runs last.
void TLEService0::CheckStatement(const platform::ServerCall& call, const NamedQuery* named) const {
  if (!platform::MayAccessWholeTemplate(call.User())) {
    throw platform::ERequestError(
        kErrorRefused,
        "La plantilla de seguridad solo se entrega al administrador y a los usuarios que tienen "
        "permiso para la acción Derechos de Usuarios: pídalo al administrador.");
  }
  // A null query means the call matched no published one, so text written by the client stops
  // here.
  if (named == nullptr) {
    throw platform::ERequestError(kErrorRefused,
                                  "El servicio de seguridad solo ejecuta su consulta @Perfiles.");
  }
  // Statements sent ahead of a resolve would run beside the published query, so they are refused
  // even when the query itself is allowed.
  if (call.Header().Kind == platform::RequestKind::Resolve &&
      !call.Header().PreStatements.empty()) {
    throw platform::ERequestError(
        kErrorRefused, "El servicio de seguridad no ejecuta sentencias antes de grabar cambios.");
  }
  EngineService::CheckStatement(call, named);
}

}  // namespace server
