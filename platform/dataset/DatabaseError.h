// The database-error exception of the dataset layer: every failure that a dataset, a field or
// an engine component reports to the programs descends from it. The message is UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
