// Little-endian fields assembled byte by byte, so the reader runs the same on any host order.
#include "platform/xls/ByteView.h"

#include <bit>

#include "platform/xls/XlsError.h"

namespace platform {

std::span<const std::uint8_t> ByteView::Bytes(std::size_t at, std::size_t count) const {
  if (!Has(at, count)) throw EXlsError(XlsFault::Damaged, detail_);
  return bytes_.subspan(at, count);
}

std::uint16_t ByteView::U16(std::size_t at) const {
  const auto b = Bytes(at, 2);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t ByteView::U32(std::size_t at) const {
  const auto b = Bytes(at, 4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

std::uint64_t ByteView::U64(std::size_t at) const {
  return std::uint64_t{U32(at)} | std::uint64_t{U32(at + 4)} << 32;
}

double ByteView::F64(std::size_t at) const {
  return std::bit_cast<double>(U64(at));
}

}  // namespace platform
