// The exception of the user-security layer: a template blob that cannot be read, a password that
// cannot be hashed. The message is UTF-8 and English, as the engine's are.
#pragma once

#include <string>

#include "platform/dataset/DatabaseError.h"

namespace platform {

class ESecurityError : public EDatabaseError {
 public:
  explicit ESecurityError(const std::string& message) : EDatabaseError(message) {}
};

}  // namespace platform
