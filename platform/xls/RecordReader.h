// Reads a record's body field by field, in order. Built with the record stream, it goes on
// into the CONTINUE records (type 003C) that follow the record as it needs them, so a long list
// of shared strings, or a long string result of a formula, reads as one run of bytes.
//
// A BIFF8 string whose characters are split by a CONTINUE boundary starts the next part with
// a fresh option byte (bit 0: two-byte characters), which may differ from the string's own;
// the string's count, option byte, rich-text runs and phonetic block carry no such byte. The
// characters are ISO 8859-1 bytes when one byte long, UTF-16 units when two (a surrogate pair
// may be split too); text comes out as UTF-8, an unpaired surrogate as U+FFFD.
//
// Reading past the last part is Damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class RecordStream;

class RecordReader {
 public:
  // Reads Body alone.
  explicit RecordReader(std::span<const std::uint8_t> body) : part_(body) {}
  // Reads Body, then the CONTINUE records that follow it in Records (borrowed for the reader's
  // life, and read as far as the reader goes).
  RecordReader(RecordStream& records, std::span<const std::uint8_t> body)
      : records_(&records), part_(body) {}

  // Whether the bytes are all read: none left in this part and no CONTINUE follows.
  bool AtEnd() const;
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  void Skip(std::size_t count);

  // A BIFF8 string (a count of characters, 16-bit or, when ShortCount, 8-bit; the option byte:
  // 01 two-byte characters, 04 a phonetic block, 08 rich-text runs; the run count and the
  // phonetic block's size when flagged; the characters; the runs; the phonetic block), appended
  // to Out as UTF-8.
  void UnicodeString(std::string& out, bool shortCount);
  // Count bytes of Windows-1252 text (the strings of Excel 5.0/95), appended to Out as UTF-8.
  void ByteString(std::string& out, std::size_t count);

 private:
  // Makes bytes available in part_: moves to the next CONTINUE when this part is spent.
  // Returns whether it moved (a string's characters then read the new part's option byte).
  bool NextPart();
  void AppendUnit(std::string& out, char16_t unit);

  RecordStream* records_ = nullptr;
  std::span<const std::uint8_t> part_;
  char16_t highSurrogate_ = 0;
};

}  // namespace platform
