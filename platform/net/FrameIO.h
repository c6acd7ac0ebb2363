// Frames and messages: the lowest layer of the link between the programs.
//
// Everything sent is a message, carried in one or more frames. A frame is
//   offset 0  u32 little-endian  payload length, at most WireLimits::MaxFramePayload
//   offset 4  u8                 flags: bit 0 set on the last frame of a message, other bits 0
//   offset 5  the payload
// A frame that is not the last of its message carries at least one byte. A message's payload is
// the concatenation of its frames' payloads; the readers above take values from it as one byte
// stream that crosses frame boundaries, so a value may be longer than a frame and a result of any
// size streams through frames of bounded size. All integers are little-endian, floats IEEE 754
// doubles by their bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/WireLimits.h"

namespace platform {

inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::uint8_t kFrameLast = 1;

// A connected byte stream (a TCP connection, or memory in tests and fuzz targets).
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Reads between 1 and `size` bytes; 0 when the peer closed the stream. `betweenMessages` is true
  // for the wait for a new message and false inside one (where a channel may bound the wait).
  // Throws ELinkError when the connection fails.
  virtual std::size_t ReadSome(char* data, std::size_t size, bool betweenMessages) = 0;
  // Writes every byte of `head` and then of `body`. Throws ELinkError when the connection fails.
  virtual void Write(std::string_view head, std::string_view body) = 0;
};

// Reads messages from a channel, one at a time. Every read checks the message's bytes left and
// throws EWireError for a frame that breaks the layout above or a message that ends too soon.
// Keeps a reference to the channel, which must outlive it.
class MessageReader {
 public:
  MessageReader(ByteChannel& channel, const WireLimits& limits);
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // Waits for the first frame of the next message. False when the stream ended cleanly before
  // it (the peer closed between messages); EWireError when it ended inside a frame.
  bool BeginMessage();
  // Bounds the payload of each message from the next one on (0: only the frame bound): a frame
  // that would take a message past `bytes` is refused (EWireError) before its payload is read.
  void SetMessageBound(std::uint32_t bytes) { messageBound_ = bytes; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Fixed<1>()); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Fixed<2>()); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Fixed<4>()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(Fixed<8>()); }
  double F64();
  // Appends `size` bytes of the message to `out`, growing it as the bytes arrive.
  void Append(std::string& out, std::size_t size);

  // True when the last frame of the message has been read to its end.
  bool AtMessageEnd();
  // Throws EWireError unless the message has been read to its end.
  void ExpectMessageEnd();
  // Reads and drops what is left of the message.
  void SkipMessage();

  const WireLimits& Limits() const { return limits_; }

 private:
  // A little-endian integer of N bytes; read in place when it lies whole in the frame and the
  // bytes at hand (most values do).
  template <int N>
  std::uint64_t Fixed() {
    constexpr std::size_t n = N;
    unsigned char b[n];
    if (n <= frameLeft_ && n <= bufferEnd_ - bufferPos_) {
      std::memcpy(b, buffer_.data() + bufferPos_, n);
      bufferPos_ += n;
      frameLeft_ -= static_cast<std::uint32_t>(n);
    } else {
      Take(reinterpret_cast<char*>(b), n);
    }
    std::uint64_t v = 0;
    for (int i = 0; i < N; ++i) v |= std::uint64_t{b[i]} << (8 * i);
    return v;
  }
  void NextFrame();
  // Hands `size` bytes of the message to `sink(data, n)` piece by piece, across frames.
  template <typename Sink>
  void Consume(std::size_t size, Sink sink);
  void Take(char* out, std::size_t size);
  void Fill();

  ByteChannel& channel_;
  const WireLimits& limits_;
  std::string buffer_;
  std::size_t bufferPos_ = 0;
  std::size_t bufferEnd_ = 0;
  std::uint32_t frameLeft_ = 0;
  bool lastFrame_ = true;
  std::uint32_t messageBound_ = 0;
  std::uint64_t messageBytes_ = 0;  // payload announced by the current message's frames
};

// Writes one message: bytes are gathered into frames of at most the frame size, each handed to
// the sink as soon as it is full; Finish hands over the last frame.
class MessageWriter {
 public:
  // Receives one frame: its 5-byte header and its payload.
  using FrameSink = std::function<void(std::string_view header, std::string_view payload)>;

  // With `room`, the frame is gathered in that string (emptied first) instead of one of the
  // writer's own: a connection that keeps it between messages fills the same memory each time.
  MessageWriter(FrameSink sink, std::uint32_t maxFramePayload, std::string* room = nullptr);
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  void U8(std::uint8_t v) {
    if (frame_.size() >= maxPayload_) Flush(false);
    frame_.push_back(static_cast<char>(v));
  }
  void U16(std::uint16_t v) { Fixed<2>(v); }
  void U32(std::uint32_t v) { Fixed<4>(v); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { Fixed<8>(static_cast<std::uint64_t>(v)); }
  void F64(double v);
  void Bytes(std::string_view bytes) {
    // Most writes fit in the frame being filled.
    if (frame_.size() + bytes.size() <= maxPayload_) {
      frame_.append(bytes.data(), bytes.size());
      return;
    }
    SplitBytes(bytes);
  }

  // Sends the last frame; nothing may be written after it.
  void Finish();

 private:
  // A little-endian integer of N bytes.
  template <int N>
  void Fixed(std::uint64_t v) {
    char b[N];
    for (int i = 0; i < N; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    Bytes(std::string_view(b, N));
  }
  // Writes bytes that cross into the next frames.
  void SplitBytes(std::string_view bytes);
  void Flush(bool last);

  FrameSink sink_;
  std::uint32_t maxPayload_;
  std::string own_;
  std::string& frame_;  // own_, or the caller's room
};

// A channel that writes whole frames to `channel` (the usual frame sink of a MessageWriter).
MessageWriter::FrameSink ChannelSink(ByteChannel& channel);

}  // namespace platform
