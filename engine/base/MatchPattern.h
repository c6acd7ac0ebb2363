// File-mask matching of the engine's in-memory file listing.
//
// "*" matches any run of characters, including none; every other character, "?" included,
// matches itself without regard to case (language-0 upper-case map). Once the name is used up
// the rest of the mask must be empty or exactly "*": a mask of two stars does not match an
// empty name, while a mask of one star does.
#pragma once

#include <string_view>

namespace engine {

bool MatchPattern(std::string_view name, std::string_view mask);

}  // namespace engine
