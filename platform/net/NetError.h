// The exceptions of the link between the programs.
//
//   ELinkError     the connection failed: it could not be made, it was lost, or the other side
//                  broke the protocol. The connection is not used again.
//   EConnectionLost an ELinkError of a connection that ended under a message: the other side
//                  closed or reset it, or the network failed. Its cause is worded apart, for the
//                  client to name the server it lost.
//   EWireError     an ELinkError for bytes that do not follow the wire format (a malformed or
//                  oversized frame or message); the server closes that connection.
//   EListenError   an ELinkError of a server that cannot listen on its address and port; the
//                  system's reason travels as a code, for the program to word its message.
//   ERequestError  a request failed on the server: its code and exact text travel back to the
//                  client, which raises it again. The connection stays usable.
//   ELogonRefused  the server refused the logon: the outcome tells the client which message to
//                  show.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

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

class EConnectionLost : public ELinkError {
 public:
  // `cause` is a phrase that follows a colon: "el otro extremo cerró la conexión".
  explicit EConnectionLost(const std::string& cause)
      : EConnectionLost(cause, "Se perdió la conexión: " + cause + ".") {}
  EConnectionLost(std::string cause, const std::string& message)
      : ELinkError(message), Cause(std::move(cause)) {}
  std::string Cause;
};

class EListenError : public ELinkError {
 public:
  EListenError(const std::string& message, std::error_code reason)
      : ELinkError(message), Reason(reason) {}
  // Why: std::errc::invalid_argument for an address that is not one, else the system's code
  // (address_in_use, address_not_available, permission_denied...).
  std::error_code Reason;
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
