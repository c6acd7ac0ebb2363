// "LE_SEG_QUERY" (see LEService0.h).
#include "server/LEService0.h"

#include "engine/base/CaseMap.h"
#include "platform/net/NetError.h"
#include "platform/security/Logon.h"

namespace server {

void TLEService0::CheckStatement(const platform::ServerCall& call, const NamedQuery* named) const {
  if (!platform::MayAccessWholeTemplate(call.User())) {
    throw platform::ERequestError(
        kErrorRefused,
        "The security template is served only to the administrator and to the users who may "
        "edit the users' rights.");
  }
  if (named == nullptr) {
    throw platform::ERequestError(kErrorRefused,
                                  "The security service runs only its query @Perfiles.");
  }
  if (call.Header().Kind == platform::RequestKind::Resolve &&
      !call.Header().PreStatements.empty()) {
    throw platform::ERequestError(kErrorRefused,
                                  "The security service runs no statement before a resolve.");
  }
  EngineService::CheckStatement(call, named);
}

}  // namespace server
