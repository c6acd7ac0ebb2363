// Typed values of expressions: the value buffers that expression nodes, records, pages and the
// serialised expression form grow in whole blocks.
//
// A value buffer is a heap block together with the caller's record of its size (Allocated).
// The block only grows, in multiples of the block size, and the bytes it gains are zero; asking
// for nothing frees it.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Makes Buffer hold at least NewSize bytes. NewSize below 1 frees the block (Allocated 0).
// Otherwise NewSize is rounded up to a multiple of BlockSize (below 1 counts as 1); a block
// already that large is left alone, else it is reallocated with its bytes kept and the new ones
// zero, and Allocated becomes the rounded size. Allocation failures (std::bad_alloc) propagate;
// a rounded size past the 32-bit range is one.
void ResizeBuffer(std::int32_t new_size, std::int32_t block_size,
                  std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& allocated);

}  // namespace engine
