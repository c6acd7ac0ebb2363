// Frames and messages (layout in FrameIO.h).
#include "platform/net/FrameIO.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/net/NetError.h"

namespace platform {

namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;

// Shifts the value instead of copying its memory, so the byte order of the machine does not
// matter: 258 in four bytes is 02 01 00 00.
void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t GetLE(const char* in, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    // Goes through unsigned char because a plain char may be signed; a byte of 0x80 or more would
    // then widen with ones and spoil the higher bytes.
    v |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  }
  return v;
}

}  // namespace

MessageReader::MessageReader(ByteChannel& channel, const WireLimits& limits)
    : channel_(channel), limits_(limits), buffer_(kReadBuffer, '\0') {}

void MessageReader::Fill() {
  // Callers come here only with an empty buffer, so this rewind leaves its whole length free. With
  // no space left, the read would ask for 0 bytes and its 0 would pass for a closed connection.
  if (bufferPos_ == bufferEnd_) bufferPos_ = bufferEnd_ = 0;
  const std::size_t got =
      channel_.ReadSome(buffer_.data() + bufferEnd_, buffer_.size() - bufferEnd_, false);
  if (got == 0) throw EConnectionLost("el otro extremo cerró la conexión a mitad de un mensaje");
  bufferEnd_ += got;
}

bool MessageReader::BeginMessage() {
  // Frame boundaries are known only by reading through them, so the previous message must be
  // consumed or skipped first. The initial member values let the first call pass.
  if (!lastFrame_ || frameLeft_ != 0) throw EWireError("Un mensaje no se leyó hasta el final.");
  // An earlier read may have brought in the start of this message already; waiting on the channel
  // then could block for bytes that are here.
  if (bufferPos_ == bufferEnd_) {
    bufferPos_ = bufferEnd_ = 0;
    const std::size_t got = channel_.ReadSome(buffer_.data(), buffer_.size(), true);
    if (got == 0) return false;
    bufferEnd_ = got;
  }
  messageBytes_ = 0;
  NextFrame();
  return true;
}

void MessageReader::NextFrame() {
  char header[kFrameHeaderSize];
  std::size_t have = 0;
  // A header can be split between two reads, so its five bytes are gathered in as many pieces as
  // they come.
  while (have < kFrameHeaderSize) {
    if (bufferPos_ == bufferEnd_) Fill();
    const std::size_t n = std::min(kFrameHeaderSize - have, bufferEnd_ - bufferPos_);
    std::memcpy(header + have, buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    have += n;
  }
  const auto length = static_cast<std::uint32_t>(GetLE(header, 4));
  const auto flags = static_cast<std::uint8_t>(header[4]);
  if ((flags & ~kFrameLast) != 0) throw EWireError("Un bloque trae indicadores desconocidos.");
  if (length > limits_.MaxFramePayload) throw EWireError("Un bloque supera la longitud permitida.");
  // Adds up over the frames of one message: with a bound of 100, frames of 60 and 50 bytes fail at
  // the second, when the sum reaches 110.
  messageBytes_ += length;
  if (messageBound_ != 0 && messageBytes_ > messageBound_) {
    throw EWireError("Un mensaje supera la longitud permitida.");
  }
  lastFrame_ = (flags & kFrameLast) != 0;
  // An empty frame adds nothing to messageBytes_, so an endless run of them would never meet the
  // bound. An empty last frame is allowed, as a message may have no payload.
  if (length == 0 && !lastFrame_) throw EWireError("Un bloque dentro de un mensaje está vacío.");
  frameLeft_ = length;
}

template <typename Sink>
void MessageReader::Consume(std::size_t size, Sink sink) {
  while (size > 0) {
    // Goes round again after NextFrame because the new frame may be the last and empty, which must
    // end in the error and not in a copy of nothing.
    if (frameLeft_ == 0) {
      if (lastFrame_) throw EWireError("Un mensaje termina antes de su último valor.");
      NextFrame();
      continue;
    }
    if (bufferPos_ == bufferEnd_) Fill();
    const std::size_t n = std::min({size, std::size_t{frameLeft_}, bufferEnd_ - bufferPos_});
    sink(buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    frameLeft_ -= static_cast<std::uint32_t>(n);
    size -= n;
  }
}

void MessageReader::Take(char* out, std::size_t size) {
  // Most values lie whole in the frame and the bytes at hand.
  if (size <= frameLeft_ && size <= bufferEnd_ - bufferPos_) {
    std::memcpy(out, buffer_.data() + bufferPos_, size);
    bufferPos_ += size;
    frameLeft_ -= static_cast<std::uint32_t>(size);
    return;
  }
  Consume(size, [&out](const char* data, std::size_t n) {
    std::memcpy(out, data, n);
    out += n;
  });
}

double MessageReader::F64() {
  return std::bit_cast<double>(static_cast<std::uint64_t>(I64()));
}

void MessageReader::Append(std::string& out, std::size_t size) {
  if (size <= frameLeft_ && size <= bufferEnd_ - bufferPos_) {
    out.append(buffer_.data() + bufferPos_, size);
    bufferPos_ += size;
    frameLeft_ -= static_cast<std::uint32_t>(size);
    return;
  }
  // Grows by what has arrived, never by the announced size alone.
  Consume(size, [&out](const char* data, std::size_t n) { out.append(data, n); });
}

bool MessageReader::AtMessageEnd() {
  return lastFrame_ && frameLeft_ == 0;
}

void MessageReader::ExpectMessageEnd() {
  if (!AtMessageEnd()) throw EWireError("Un mensaje trae bytes después de su final.");
}

void MessageReader::SkipMessage() {
  // Leaves the reader at the end of the last frame, the state BeginMessage requires.
  for (;;) {
    while (frameLeft_ > 0) {
      if (bufferPos_ == bufferEnd_) Fill();
      const std::size_t n = std::min(std::size_t{frameLeft_}, bufferEnd_ - bufferPos_);
      bufferPos_ += n;
      frameLeft_ -= static_cast<std::uint32_t>(n);
    }
    if (lastFrame_) return;
    NextFrame();
  }
}

MessageWriter::MessageWriter(FrameSink sink, std::uint32_t maxFramePayload, std::string* room)
    : sink_(std::move(sink)),
      maxPayload_(std::max<std::uint32_t>(maxFramePayload, 1)),
      frame_(room != nullptr ? *room : own_) {
  frame_.clear();
  frame_.reserve(std::min<std::size_t>(maxPayload_, kReadBuffer));
}

void MessageWriter::F64(double v) {
  I64(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v)));
}

void MessageWriter::SplitBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    // Flushes only while more bytes wait, so a message that exactly fills a frame leaves it for
    // Finish to mark as last, and no empty frame follows.
    if (frame_.size() >= maxPayload_) Flush(false);
    const std::size_t n = std::min(bytes.size(), maxPayload_ - frame_.size());
    frame_.append(bytes.data(), n);
    bytes.remove_prefix(n);
  }
}

void MessageWriter::Finish() {
  Flush(true);
}

void MessageWriter::Flush(bool last) {
  std::string header;
  PutLE(header, frame_.size(), 4);
  header.push_back(static_cast<char>(last ? kFrameLast : 0));
  // The sink gets views of the local header and of frame_, which is cleared next, so it must use
  // or copy them before returning.
  sink_(header, frame_);
  frame_.clear();
}

MessageWriter::FrameSink ChannelSink(ByteChannel& channel) {
  // Captured by reference: the channel must outlive the returned sink.
  return [&channel](std::string_view header, std::string_view payload) {
    channel.Write(header, payload);
  };
}

}  // namespace platform
