// A borrowed range of bytes read as little-endian fields, the one place where the reader turns
// bytes of a workbook into numbers. Every read checks that the field lies inside the range and
// throws EXlsError (Damaged, with the detail given at construction) when it does not, so a
// length or offset taken from the file can never lead a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class ByteView {
 public:
  // The bytes are borrowed and must outlive the view; Detail is a literal naming the structure
  // (it ends a Damaged message).
  ByteView(std::span<const std::uint8_t> bytes, const char* detail)
      : bytes_(bytes), detail_(detail) {}

  std::size_t Size() const { return bytes_.size(); }
  bool Has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  std::uint8_t U8(std::size_t at) const { return Bytes(at, 1)[0]; }
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;
  std::uint64_t U64(std::size_t at) const;
  double F64(std::size_t at) const;
  // The Count bytes at At.
  std::span<const std::uint8_t> Bytes(std::size_t at, std::size_t count) const;

 private:
  std::span<const std::uint8_t> bytes_;
  const char* detail_;
};

}  // namespace platform
