// Feeds arbitrary bytes to UncompressBuffer: it either returns the inflated bytes or raises
// engine error 15002, and what it returns compresses and inflates back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  try {
    out = engine::UncompressBuffer(data, size, std::size_t{1} << 24);
  } catch (const engine::EQUENTOEngineError& e) {
    if (e.ErrorCode != engine::QUENTO_UNCOMPRESS) std::abort();
    return 0;
  }
  const auto again = engine::CompressBuffer(out.data(), out.size());
  if (engine::UncompressBuffer(again.data(), again.size()) != out) std::abort();
  return 0;
}
