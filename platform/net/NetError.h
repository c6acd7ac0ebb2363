// The exceptions of the link between the programs.
//
//   ELinkError     the connection failed: it could not be made, it was lost, or the other side
//                  broke the protocol. The connection is not used again.
//   EWireError     an ELinkError for bytes that do not follow the wire format (a malformed,
//                  oversized or truncated frame or message); the server closes that connection.
//   ERequestError  a request failed on the server: its code and exact text travel back to the
//                  client, which raises it again. The connection stays usable.
//   ELogonRefused  the server refused the logon: the outcome tells the client which message to
//                  show.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dataset/DatabaseError.h"
#include "platform/security/Logon.h"

namespace platform {

// Codes of the failures the link itself reports in an ERequestError; engine failures travel with
// the engine's codes (8000 and above).
inline constexpr std::int32_t kErrorUnknownService = 1;
inline constexpr std::int32_t kErrorWrongVersion = 2;
inline constexpr std::int32_t kErrorNotLoggedOn = 3;
inline constexpr std::int32_t kErrorInternal = 4;  // a service failed without a code of its own

class ELinkError : public EDatabaseError {
 public:
  explicit ELinkError(const std::string& message) : EDatabaseError(message) {}
};

class EWireError : public ELinkError {
 public:
  explicit EWireError(const std::string& message) : ELinkError(message) {}
};

class ERequestError : public EDatabaseError {
 public:
  ERequestError(std::int32_t code, const std::string& message)
      : EDatabaseError(message), Code(code) {}
  std::int32_t Code;
};

class ELogonRefused : public EDatabaseError {
 public:
  explicit ELogonRefused(LogonOutcome outcome)
      : EDatabaseError(LogonMessage(outcome)), Outcome(outcome) {}
  LogonOutcome Outcome;
};

}  // namespace platform
