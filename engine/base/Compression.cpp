#include "engine/base/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "engine/base/EngineError.h"

namespace engine {

namespace {

constexpr std::size_t kRound = 256;
// zlib counts in 32-bit units: larger buffers are fed in pieces of this size.
constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();

std::size_t RoundUp(std::size_t n) {
  return (n + kRound - 1) / kRound * kRound;
}

// Offers the next piece of input and all output room not yet used to the stream.
void Feed(z_stream& stream, const Bytef* in, std::size_t in_size, std::vector<std::uint8_t>& out) {
  const std::size_t in_done = stream.total_in;
  const std::size_t out_done = stream.total_out;
  stream.next_in = const_cast<Bytef*>(in + in_done);
  stream.avail_in = static_cast<uInt>(std::min(in_size - in_done, kPiece));
  stream.next_out = out.data() + out_done;
  stream.avail_out = static_cast<uInt>(std::min(out.size() - out_done, kPiece));
}

// Whether the last call moved any byte in or out.
bool Progressed(const z_stream& stream, uInt offered, uInt room) {
  return stream.avail_in != offered || stream.avail_out != room;
}

void Scramble(void* Buffer, std::uint32_t Length, std::uint8_t KeyLow, std::uint8_t KeyHigh) {
  if ((Length & 0xFFFF) == 0) return;
  auto* bytes = static_cast<std::uint8_t*>(Buffer);
  std::uint8_t low = KeyLow;
  std::uint8_t high = KeyHigh;
  for (std::uint32_t i = 0; i < Length; ++i) {
    bytes[i] ^= low ^ high;
    ++low;
    --high;
  }
}

}  // namespace

std::vector<std::uint8_t> CompressBuffer(const void* In, std::size_t InSize) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    RaiseEngineError(QUENTO_COMPRESS);
  const auto* in = static_cast<const Bytef*>(In);
  std::vector<std::uint8_t> out(RoundUp(InSize + InSize / 10 + 12));
  int status = Z_OK;
  bool progress = true;
  while ((status == Z_OK || status == Z_BUF_ERROR) && progress) {
    if (stream.total_out == out.size()) out.resize(out.size() + kRound);
    Feed(stream, in, InSize, out);
    const uInt offered = stream.avail_in;
    const uInt room = stream.avail_out;
    const bool last = stream.total_in + offered == InSize;
    status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    progress = Progressed(stream, offered, room);
  }
  const std::size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) RaiseEngineError(QUENTO_COMPRESS);
  out.resize(produced);
  return out;
}

std::vector<std::uint8_t> UncompressBuffer(const void* In, std::size_t InSize,
                                           std::size_t MaxOutSize) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) RaiseEngineError(QUENTO_UNCOMPRESS);
  const auto* in = static_cast<const Bytef*>(In);
  const std::size_t step = std::max(RoundUp(InSize), kRound);
  // One byte of room beyond the limit tells a stream that ends at the limit from a longer one.
  const std::size_t capacity =
      MaxOutSize < std::numeric_limits<std::size_t>::max() ? MaxOutSize + 1 : MaxOutSize;
  std::vector<std::uint8_t> out;
  int status = Z_OK;
  bool progress = true;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (stream.total_out == out.size()) {
      // Grow by the step, or by as much as is already there, within the limit.
      const std::size_t grow = std::min(capacity - out.size(), std::max(step, out.size()));
      if (grow == 0 || !progress) break;
      out.resize(out.size() + grow);
    } else if (!progress) {
      break;
    }
    Feed(stream, in, InSize, out);
    const uInt offered = stream.avail_in;
    const uInt room = stream.avail_out;
    status = inflate(&stream, Z_NO_FLUSH);
    progress = Progressed(stream, offered, room);
  }
  const std::size_t produced = stream.total_out;
  const std::size_t consumed = stream.total_in;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || consumed != InSize || produced > MaxOutSize)
    RaiseEngineError(QUENTO_UNCOMPRESS);
  out.resize(produced);
  return out;
}

void EncryptBuffer(void* Buffer, std::uint32_t Length, std::uint8_t KeyLow, std::uint8_t KeyHigh) {
  Scramble(Buffer, Length, KeyLow, KeyHigh);
}

void DecryptBuffer(void* Buffer, std::uint32_t Length, std::uint8_t KeyLow, std::uint8_t KeyHigh) {
  Scramble(Buffer, Length, KeyLow, KeyHigh);
}

}  // namespace engine
