// The builder's one error: a sentence saying what could not be made and why, printed by the
// program as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace db
