/*
 * Checks single-character and whole-text case mapping for language 0, in both directions, on bytes
 * beyond ASCII as well.
 */
#include "engine/base/CaseMap.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(CaseMapTest, UpperAndLowerOfLanguageZero) {
  struct Case {
    unsigned char small, capital;
  };
  // No single offset fits these pairs: 0xE0 and 0xC0 differ by 0x20, 0x9A and 0x8A by 0x10, 0xFF
  // and 0x9F by 0x60.
  const Case pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE0, 0xC0}, {0xF1, 0xD1}, {0xFE, 0xDE},
                        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const auto& p : pairs) {
    EXPECT_EQ(UpperChar(p.small), p.capital) << int(p.small);
    EXPECT_EQ(LowerChar(p.capital), p.small) << int(p.capital);
  }
  for (int same : {0xF7, 0xD7, 0xDF, 0xB5, int('1'), int('%')}) {
    EXPECT_EQ(UpperChar(same), same) << int(same);
    EXPECT_EQ(LowerChar(same), same) << int(same);
  }
  EXPECT_EQ(UpperText("a\xF1o-\xDF"), "A\xD1O-\xDF");
  EXPECT_EQ(LowerText("A\xD1O"), "a\xF1o");
}

}  // namespace
}  // namespace engine
