// The database-error exception: every failure that the engine, a dataset, a field or an engine
// component reports to the programs descends from it. The message is UTF-8.
//
// It sits at the bottom of the engine so that the engine's own exception (EQUENTOEngineError,
// EngineError.h) descends from it without the engine depending on the dataset layer. The
// dataset layer, which builds on the engine's base, knows it as platform::EDatabaseError: the
// same class, named here so that every includer of the engine's errors sees both names.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace engine

namespace platform {

using EDatabaseError = engine::EDatabaseError;

}  // namespace platform
