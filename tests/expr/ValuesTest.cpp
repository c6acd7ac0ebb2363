/*
 * Checks how ResizeBuffer updates an owning buffer together with its allocated count. The first
 * test walks one buffer through growth, reuse and release, each step starting from what the last
 * one left; the others begin with a null buffer and a count of 0.
 */
#include "engine/expr/Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace engine {
namespace {

bool AllZero(const std::uint8_t* bytes, std::int32_t count) {
  return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

TEST(ResizeBufferTest, GrowsInBlocksKeepsBytesAndFreesOnNothing) {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::int32_t allocated = 0;

  ResizeBuffer(300, 256, buffer, allocated);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(allocated, 512);
  EXPECT_TRUE(AllZero(buffer.get(), 512));

  // Marks both ends of the block, so the later growth shows that all 512 old bytes move.
  buffer[0] = 0x41;
  buffer[511] = 0x42;
  const std::uint8_t* const block = buffer.get();
  // 100 would round to 256, but a held block is not shrunk: pointer and count stay.
  ResizeBuffer(100, 256, buffer, allocated);
  EXPECT_EQ(allocated, 512);
  EXPECT_EQ(buffer.get(), block);

  ResizeBuffer(513, 256, buffer, allocated);
  EXPECT_EQ(allocated, 768);
  EXPECT_EQ(buffer[0], 0x41);
  EXPECT_EQ(buffer[511], 0x42);
  EXPECT_TRUE(AllZero(buffer.get() + 512, 256));

  ResizeBuffer(0, 256, buffer, allocated);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(allocated, 0);

  ResizeBuffer(512, 256, buffer, allocated);
  EXPECT_EQ(allocated, 512);
  ResizeBuffer(-4, 256, buffer, allocated);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(allocated, 0);
}

TEST(ResizeBufferTest, OtherBlockSizes) {
  struct Case {
    std::int32_t size, block, expected;
  };
  // A block of 0 rounds nothing, like 1.
  const Case cases[] = {
      {7, 1, 7}, {7, 0, 7}, {4096, 4096, 4096}, {4097, 4096, 8192}, {1, 32768, 32768}};
  for (const Case& c : cases) {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::int32_t allocated = 0;
    ResizeBuffer(c.size, c.block, buffer, allocated);
    EXPECT_EQ(allocated, c.expected) << c.size << "/" << c.block;
  }
}

TEST(ResizeBufferTest, SizeRoundedPastThirtyTwoBitsIsAnAllocationFailure) {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::int32_t allocated = 0;
  ResizeBuffer(10, 256, buffer, allocated);
  // The maximum, 2147483647, rounds up to 2147483648, one past the type; the 256 bytes already
  // held must survive the throw.
  EXPECT_THROW(ResizeBuffer(std::numeric_limits<std::int32_t>::max(), 256, buffer, allocated),
               std::bad_alloc);
  EXPECT_EQ(allocated, 256);
  EXPECT_NE(buffer, nullptr);
}

}  // namespace
}  // namespace engine
