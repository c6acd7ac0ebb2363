#include "engine/base/MatchPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(MatchPatternTest, StarsAndCaseInsensitiveCharacters) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"Memory/Clientes.DAT", "*.dat", true},
      {"Memory/Clientes.DAT", "memory/*.DAT", true},
      {"Memory/Clientes.DAT", "*.idx", false},
      {"Clientes.DAT", "C*s.D*", true},
      {"Clientes.DAT", "*e*e*", true},
      {"Clientes.DAT", "*s*s*", false},
      {"Clientes.DAT", "*x*", false},
      {"a?c", "a?c", true},
      {"abc", "a?c", false},  // "?" matches only itself
      {"", "*", true},
      {"", "**", false},  // a used-up name takes only an empty mask or exactly "*"
      {"", "", true},
      {"abc", "abc**", false},
      {"abcd", "abc**", true},
      {"abc", "abc*", true},
      {"abc", "", false},
      {"", "a", false},
      {"abc", "ab", false},
      {"\xE9t\xE9", "\xC9T\xC9", true},  // Windows-1252 letters: e acute and E acute
      {"\xFF", "\x9F", true},            // y and Y with diaeresis
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchPattern(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(MatchPatternTest, ManyStarsStayFast) {
  const std::string name(2000, 'a');
  EXPECT_FALSE(MatchPattern(name, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchPattern(name + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace engine
