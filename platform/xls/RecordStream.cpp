// Record headers are read through ByteView, so a length that runs past the stream is caught.
#include "platform/xls/RecordStream.h"

#include "platform/xls/ByteView.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {
constexpr char kDamagedRecord[] = "registro que se sale de la secuencia del libro";
}

void RecordStream::Seek(std::size_t offset) {
  if (offset >= stream_.size()) throw EXlsError(XlsFault::Damaged, "hoja fuera del libro");
  at_ = offset;
}

bool RecordStream::Next(BiffRecord& record) {
  if (at_ >= stream_.size()) return false;
  const ByteView view(stream_, kDamagedRecord);
  record.offset = at_;
  record.type = view.U16(at_);
  record.body = view.Bytes(at_ + 4, view.U16(at_ + 2));
  at_ += 4 + record.body.size();
  return true;
}

std::optional<std::uint16_t> RecordStream::PeekType() const {
  if (at_ + 2 > stream_.size()) return std::nullopt;
  return ByteView(stream_, kDamagedRecord).U16(at_);
}

}  // namespace platform
