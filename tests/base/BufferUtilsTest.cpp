/*
 * Pins the results of the byte-buffer helpers and of the list helpers on small hand-made inputs.
 * The buffer cases pass raw pointers with explicit lengths; the list cases compare whole vectors,
 * and string lists under a given language. The cases share no state.
 */
#include "engine/base/BufferUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

TEST(BufferUtilsTest, CompareBuffersAsUnsignedBytes) {
  // The second byte decides: 200 is above 100 only as an unsigned value, since as a signed byte it
  // would be -56. The third bytes, 3 and 9, would give the opposite answer, so the comparison must
  // stop at the first difference.
  const unsigned char a[] = {1, 200, 3};
  const unsigned char b[] = {1, 100, 9};
  EXPECT_EQ(CompareBuffers(a, b, 3, false), 1);
  EXPECT_EQ(CompareBuffers(a, b, 3, true), -1);
  EXPECT_EQ(CompareBuffers(b, a, 3, false), -1);
  EXPECT_EQ(CompareBuffers(a, b, 1, false), 0);
  EXPECT_EQ(CompareBuffers(a, b, 0, false), 0);
  EXPECT_EQ(CompareBuffers(nullptr, b, 3, false), 1);
}

TEST(BufferUtilsTest, PrefixAndZeroRunsAreCappedAt254) {
  const std::vector<unsigned char> x(300, 7), y(300, 7);
  EXPECT_EQ(CommonPrefixLength(x.data(), y.data(), 300), 254u);
  std::vector<unsigned char> z = x;
  z[10] = 8;
  EXPECT_EQ(CommonPrefixLength(x.data(), z.data(), 300), 10u);
  EXPECT_EQ(CommonPrefixLength(x.data(), y.data(), 5), 5u);

  std::vector<unsigned char> zeros(300, 0);
  zeros[0] = 1;
  // The pointer goes to the last byte and the count runs backwards. Here 299 zeros are capped at
  // 254; once index 297 holds 5, just 298 and 299 count.
  EXPECT_EQ(TrailingZeroLength(&zeros.back(), 300), 254u);
  EXPECT_EQ(TrailingZeroLength(&zeros.back(), 3), 3u);
  zeros[297] = 5;
  EXPECT_EQ(TrailingZeroLength(&zeros.back(), 300), 2u);

  unsigned char buffer[4] = {1, 2, 3, 4};
  ClearBuffer(buffer, 3);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4),
            (std::vector<unsigned char>{0, 0, 0, 4}));
}

TEST(BufferUtilsTest, CopyListKeepsItemsAndCapacity) {
  std::vector<int*> source;
  source.reserve(40);
  int a = 1, b = 2;
  source = {&a, &b};
  source.reserve(40);
  std::vector<int*> dest{&b};
  CopyList(source, dest);
  EXPECT_EQ(dest, source);
  EXPECT_GE(dest.capacity(), source.capacity());
}

TEST(BufferUtilsTest, StringListsEqualIgnoresCaseUnderTheLanguage) {
  TLanguageStringList one(0, 0), two(0, 0), three(0, 0);
  for (const char* w : {"AND", "the"}) one.Add(w);
  for (const char* w : {"and", "THE"}) two.Add(w);
  three.Add("and");
  EXPECT_TRUE(StringListsEqual(0, 0, &one, &two));
  EXPECT_FALSE(StringListsEqual(0, 0, &one, &three));
  EXPECT_FALSE(StringListsEqual(0, 0, &one, nullptr));
  EXPECT_FALSE(StringListsEqual(0, 0, nullptr, &one));
  EXPECT_TRUE(StringListsEqual(0, 0, nullptr, nullptr));
  // The lists are built with language 0, yet the language argument alone turns this pair from
  // unequal to equal.
  TLanguageStringList accented(0, 0);
  for (const char* w : {"\xC1ND", "the"}) accented.Add(w);
  EXPECT_FALSE(StringListsEqual(0, 0, &one, &accented));
  EXPECT_TRUE(StringListsEqual(1031, 0, &one, &accented));
}

}  // namespace
}  // namespace engine
