// Value buffers of expressions.
#include "engine/expr/Values.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace engine {

void ResizeBuffer(std::int32_t new_size, std::int32_t block_size,
                  std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& allocated) {
  if (new_size < 1) {
    buffer.reset();
    allocated = 0;
    return;
  }
  const std::int64_t block = block_size < 1 ? 1 : block_size;
  const std::int64_t rounded = (new_size + block - 1) / block * block;
  if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  const std::int64_t kept = buffer ? std::max<std::int32_t>(allocated, 0) : 0;
  if (kept >= rounded) return;
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rounded));
  if (kept > 0) std::memcpy(grown.get(), buffer.get(), static_cast<std::size_t>(kept));
  std::memset(grown.get() + kept, 0, static_cast<std::size_t>(rounded - kept));
  buffer = std::move(grown);
  allocated = static_cast<std::int32_t>(rounded);
}

}  // namespace engine
