/*
 * Checks the zlib wrapper and the buffer scrambling, which work on plain byte vectors. Compression
 * is pinned by exact output bytes, by round trips, and by damaged or oversized streams that must
 * raise error 15002. Scrambling works in place from two key bytes, so its cases compare a buffer
 * before and after the call.
 */
#include "engine/base/Compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The code that uncompressing raises, 0 when it succeeds.
std::uint16_t UncompressCode(const Bytes& stream, std::size_t limit = kMaxUncompressedSize) {
  try {
    UncompressBuffer(stream.data(), stream.size(), limit);
  } catch (const EQUENTOEngineError& e) {
    EXPECT_TRUE(e.TableName.empty());
    return static_cast<std::uint16_t>(e.ErrorCode);
  }
  return 0;
}

TEST(CompressionTest, ZlibStreamAtLevelNine) {
  // The last four bytes are the big-endian Adler-32 of the input. For "abc" the low half is 1 + 97
  // + 98 + 99 = 295 = 0x0127; for empty input the checksum is 1.
  EXPECT_EQ(CompressBuffer("abc", 3),
            (Bytes{0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}));
  EXPECT_EQ(CompressBuffer(nullptr, 0), (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(CompressionTest, RoundTrips) {
  std::string noise(300000, 0);
  std::uint32_t x = 12345;
  // The top byte of a 32-bit linear congruential generator is taken, since its low bits repeat
  // after short periods. The unsigned product wraps, so the noise is the same on every run.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  const std::vector<std::string> inputs = {
      "", "a", "abc", std::string(1 << 20, 'z'), noise, std::string(255, '\0') + "fin",
  };
  for (const auto& input : inputs) {
    const Bytes packed = CompressBuffer(input.data(), input.size());
    EXPECT_EQ(UncompressBuffer(packed.data(), packed.size()), Of(input)) << input.size();
  }
}

TEST(CompressionTest, DamagedStreamsRaiseUncompressError) {
  const std::string text = "La red de telefonia cuesta lo que cuesta, ni un centimo menos.";
  const Bytes packed = CompressBuffer(text.data(), text.size());
  // Starting at 0 covers the empty stream; stopping before the full size leaves out the one valid
  // length.
  for (std::size_t n = 0; n < packed.size(); ++n) {
    const Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(UncompressCode(truncated), 15002) << "truncated to " << n;
  }
  // An altered byte is refused, or (in the unused bits after the last deflate code) changes
  // nothing: wrong data never comes back.
  int refused = 0;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    // The shift drops the bit out of the 8-bit value after 0x80, so the loop ends when it becomes
    // 0.
    for (std::uint8_t bit = 1; bit != 0; bit <<= 1) {
      Bytes altered = packed;
      altered[i] ^= bit;
      try {
        EXPECT_EQ(UncompressBuffer(altered.data(), altered.size()), Of(text))
            << "byte " << i << " bit " << int(bit);
      } catch (const EQUENTOEngineError& e) {
        EXPECT_EQ(e.ErrorCode, 15002);
        ++refused;
      }
    }
  }
  // At most 8 of the single-bit changes may pass unnoticed, and those must still have returned the
  // exact text above.
  EXPECT_GE(refused, static_cast<int>(packed.size() * 8 - 8));
  Bytes longer = packed;
  longer.push_back(0);
  EXPECT_EQ(UncompressCode(longer), 15002) << "bytes after the end of the stream";
  EXPECT_EQ(UncompressCode(Of("not a zlib stream at all")), 15002);
}

TEST(CompressionTest, OutputLimit) {
  const std::string text(100000, 'r');
  const Bytes packed = CompressBuffer(text.data(), text.size());
  EXPECT_EQ(UncompressCode(packed, 100000), 0) << "a stream that ends at the limit";
  EXPECT_EQ(UncompressCode(packed, 99999), 15002);
  EXPECT_EQ(UncompressCode(packed, 0), 15002);
}

TEST(ScramblingTest, KeystreamOfTheTwoKeyBytes) {
  // Scrambling zeros lays the keystream bare: the low key byte counts up while the high one counts
  // down, and the two are XORed. So 0x12 ^ 0x34 = 0x26, then 0x13 ^ 0x33 = 0x20, 0x14 ^ 0x32 =
  // 0x26 and 0x15 ^ 0x31 = 0x24.
  Bytes zeros(4, 0);
  EncryptBuffer(zeros.data(), 4, 0x12, 0x34);
  EXPECT_EQ(zeros, (Bytes{0x26, 0x20, 0x26, 0x24}));

  Bytes block(600, 0);
  EncryptBuffer(block.data(), 600, kDataKeyLow, kDataKeyHigh);
  EXPECT_EQ(block[0], kDataKeyLow ^ kDataKeyHigh);
  EXPECT_EQ(block[1], static_cast<std::uint8_t>(kDataKeyLow + 1) ^
                          static_cast<std::uint8_t>(kDataKeyHigh - 1));
  // Both key bytes wrap at 256, so the keystream repeats with that period.
  for (std::size_t i = 0; i + 256 < block.size(); ++i) ASSERT_EQ(block[i], block[i + 256]) << i;
}

TEST(ScramblingTest, DecryptUndoesEncrypt) {
  // The literal is split because the letter a is a hex digit and would otherwise be read as part
  // of the \xF1 escape.
  const std::string text =
      "contrase\xF1"
      "a y descripci\xF3n de la tabla";
  for (const auto& key :
       {std::pair{kDataKeyLow, kDataKeyHigh}, std::pair{kTextKeyLow, kTextKeyHigh}}) {
    Bytes buffer = Of(text);
    EncryptBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()), key.first, key.second);
    EXPECT_NE(buffer, Of(text));
    DecryptBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()), key.first, key.second);
    EXPECT_EQ(buffer, Of(text));
  }
}

TEST(ScramblingTest, LengthsWithZeroLow16BitsChangeNothing) {
  // The buffer is one byte longer than the largest length passed, so there is room for every call
  // below.
  Bytes big(65536 * 2 + 1, 0x55);
  const Bytes original = big;
  EncryptBuffer(big.data(), 0, 0x12, 0x34);
  EncryptBuffer(big.data(), 65536, 0x12, 0x34);
  EncryptBuffer(big.data(), 131072, 0x12, 0x34);
  EXPECT_EQ(big, original);
  EncryptBuffer(big.data(), 65537, 0x12, 0x34);
  EXPECT_NE(big[65536], 0x55) << "any other length scrambles every byte";
  EXPECT_EQ(big[65537], 0x55);
}

}  // namespace
}  // namespace engine
