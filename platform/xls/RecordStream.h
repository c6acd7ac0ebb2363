// The records of a BIFF stream (the "Workbook" stream of Excel 97-2003, "Book" of Excel 5.0/95):
// each a 16-bit type and a 16-bit body length, little-endian, then the body. The stream is
// borrowed; a record whose body runs past the stream's end is Damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct BiffRecord {
  std::uint16_t type = 0;
  std::span<const std::uint8_t> body;
  std::size_t offset = 0;  // of the record's header in the stream
};

class RecordStream {
 public:
  explicit RecordStream(std::span<const std::uint8_t> stream) : stream_(stream) {}

  // Goes to the record whose header starts at Offset (a sheet's start); Damaged past the end.
  void Seek(std::size_t offset);
  // Reads the next record; false at the end of the stream.
  bool Next(BiffRecord& record);
  // Where the next record starts.
  std::size_t Offset() const { return at_; }
  // The type of the next record without reading it; nothing at the end of the stream.
  std::optional<std::uint16_t> PeekType() const;

 private:
  std::span<const std::uint8_t> stream_;
  std::size_t at_ = 0;
};

}  // namespace platform
