// A text written into a statement of the engine's dialect as a string constant: in single
// quotes, each quote inside doubled.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline std::string SqlStringLiteral(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

}  // namespace engine
