// The exception of the user-security layer: a template blob that cannot be read, a password that
// cannot be hashed. The message is UTF-8 and Spanish: the rights editor shows it.
#pragma once

#include <string>

#include "platform/dataset/DatabaseError.h"

namespace platform {

class ESecurityError : public EDatabaseError {
 public:
  explicit ESecurityError(const std::string& message) : EDatabaseError(message) {}
};

// The message when libsodium cannot start.
inline constexpr const char* kPasswordLibraryFailed =
    "No se pudo iniciar la biblioteca de contraseñas (libsodium).";

}  // namespace platform
