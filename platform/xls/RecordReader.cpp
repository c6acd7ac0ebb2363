// Parts are spans of the record stream; moving on consumes the next CONTINUE record from it.
#include "platform/xls/RecordReader.h"

#include <algorithm>
#include <string_view>

#include "engine/base/Charset.h"
#include "platform/xls/RecordStream.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

constexpr std::uint16_t kContinue = 0x003C;
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

bool RecordReader::AtEnd() const {
  return part_.empty() && (records_ == nullptr || records_->PeekType() != kContinue);
}

// CONTINUE records with no bytes are passed over, so on return part_ holds at least one. The type
// is peeked at first, which leaves any other record unread in the stream.
bool RecordReader::NextPart() {
  if (!part_.empty()) return false;
  BiffRecord record;
  while (part_.empty()) {
    if (records_ == nullptr || records_->PeekType() != kContinue || !records_->Next(record))
      throw EXlsError(XlsFault::Damaged, "registro más corto que sus datos");
    part_ = record.body;
  }
  return true;
}

std::uint8_t RecordReader::U8() {
  NextPart();
  const std::uint8_t b = part_[0];
  part_ = part_.subspan(1);
  return b;
}

std::uint16_t RecordReader::U16() {
  // The two bytes may lie on either side of a CONTINUE boundary: 34 ending one part and 12
  // starting the next give 0x1234.
  if (part_.size() < 2) {
    const std::uint8_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
  }
  const std::uint16_t v = static_cast<std::uint16_t>(part_[0] | part_[1] << 8);
  part_ = part_.subspan(2);
  return v;
}

std::uint32_t RecordReader::U32() {
  // Kept in its own statement because the operands of | may be evaluated in either order, and the
  // low half must be read first.
  const std::uint32_t low = U16();
  return low | std::uint32_t{U16()} << 16;
}

void RecordReader::Skip(std::size_t count) {
  while (count > 0) {
    NextPart();
    const std::size_t n = std::min(count, part_.size());
    part_ = part_.subspan(n);
    count -= n;
  }
}

// Holds back a high surrogate until the next unit arrives: D83D then DE00 give 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600. If no low one follows, U+FFFD replaces the held unit and the new one is
// handled as usual.
void RecordReader::AppendUnit(std::string& out, char16_t unit) {
  const bool high = unit >= 0xD800 && unit <= 0xDBFF;
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  if (highSurrogate_ != 0) {
    const char16_t first = highSurrogate_;
    highSurrogate_ = 0;
    if (low) {
      engine::AppendUtf8(out, 0x10000 + ((char32_t{first} - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    engine::AppendUtf8(out, kReplacement);
  }
  if (high) {
    highSurrogate_ = unit;
  } else {
    engine::AppendUtf8(out, low ? kReplacement : char32_t{unit});
  }
}

void RecordReader::UnicodeString(std::string& out, bool shortCount) {
  std::size_t remaining = shortCount ? U8() : U16();
  const std::uint8_t options = U8();
  const std::size_t runs = (options & 0x08) != 0 ? U16() : 0;
  const std::size_t phonetic = (options & 0x04) != 0 ? U32() : 0;
  bool wide = (options & 0x01) != 0;
  highSurrogate_ = 0;
  while (remaining > 0) {
    // The option byte is read only when a new part is entered with characters still due; Skip,
    // which passes the runs below, reads none.
    if (NextPart()) wide = (U8() & 0x01) != 0;
    const std::size_t width = wide ? 2 : 1;
    const std::size_t n = std::min(remaining, part_.size() / width);
    // N is 0 when a two-byte character has only its first byte in this part.
    if (n == 0) throw EXlsError(XlsFault::Damaged, "carácter partido entre registros");
    for (std::size_t i = 0; i < n; ++i) {
      AppendUnit(out, wide ? static_cast<char16_t>(part_[2 * i] | part_[2 * i + 1] << 8)
                           : char16_t{part_[i]});
    }
    part_ = part_.subspan(n * width);
    remaining -= n;
  }
  if (highSurrogate_ != 0) engine::AppendUtf8(out, kReplacement);
  highSurrogate_ = 0;
  Skip(4 * runs + phonetic);
}

// One byte is one character here, so the text may break at any byte and a new part is read from
// its first one.
void RecordReader::ByteString(std::string& out, std::size_t count) {
  while (count > 0) {
    NextPart();
    const std::size_t n = std::min(count, part_.size());
    engine::AppendWin1252AsUtf8(out,
                                std::string_view(reinterpret_cast<const char*>(part_.data()), n));
    part_ = part_.subspan(n);
    count -= n;
  }
}

}  // namespace platform
