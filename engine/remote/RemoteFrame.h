// Request and reply frames of the remote engine protocol.
//
// A frame is a 10-byte little-endian header followed by the payload:
//   offset 0, 4 bytes: frame size = 10 + payload length as sent
//   offset 4, 2 bytes: request code (requests) or reply code (replies: 0, else an engine error)
//   offset 6, 4 bytes: payload length as sent
// The payload is a sequence of arguments, each a 4-byte little-endian length followed by that
// many bytes. Integers travel as their little-endian bytes (1, 2, 4 or 8), floats as their
// IEEE bytes, texts as their Windows-1252 characters without terminator, fixed records as
// their bytes. A compressed frame carries the zlib stream of the whole payload instead, and
// its sizes count the compressed bytes.
//
// Bounds: no frame is larger than kMaxFrameSize, before or after inflating; the reader refuses
// a header whose sizes disagree or exceed that bound, an argument that reaches past the end of
// the payload, and an integer argument whose length is not its width, each with engine error
// 15002. Nothing is copied or allocated on a length that has not been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::remote {

inline constexpr std::size_t kFrameHeaderSize = 10;
// The largest frame read or built, compressed or not: 256 MiB.
inline constexpr std::uint32_t kMaxFrameSize = std::uint32_t{256} << 20;

struct TFrameHeader {
  std::uint32_t FrameSize = 0;
  std::uint16_t Code = 0;
  std::uint32_t PayloadLength = 0;
};

// Writes the header into the first 10 bytes at Out.
void WriteFrameHeader(std::uint8_t* out, const TFrameHeader& header);
// The header at In (10 bytes). Valid: FrameSize = 10 + PayloadLength <= kMaxFrameSize.
TFrameHeader ReadFrameHeader(const std::uint8_t* in);
bool IsValidFrameHeader(const TFrameHeader& header);

// A request being built: BeginRequest, the arguments, EndRequest; then Bytes() is the frame.
// The frame is kept until the next BeginRequest, so that it can be sent again.
class TRequestFrame {
 public:
  void SetRequestCode(std::uint16_t code) { FCode = code; }
  std::uint16_t GetRequestCode() const { return FCode; }
  // Starts an empty payload.
  void BeginRequest();
  // Appends one argument: its 4-byte length, then Length bytes from Data. A frame that would
  // grow beyond kMaxFrameSize raises QUENTO_REMOTEINVREQUEST.
  void AddRequestParam(const void* data, std::size_t length);
  void AddByte(std::uint8_t value) { AddRequestParam(&value, 1); }
  void AddBool(bool value) { AddByte(value ? 1 : 0); }
  void AddInt16(std::uint16_t value);
  void AddInt32(std::uint32_t value);
  void AddInt64(std::uint64_t value);
  void AddDouble(double value);
  void AddText(std::string_view text) { AddRequestParam(text.data(), text.size()); }
  // Finishes the frame: compresses the payload when asked, then writes the header.
  void EndRequest(bool compress);
  // The frame after EndRequest.
  const std::vector<std::uint8_t>& Bytes() const { return FBuffer; }
  // The payload length before compression (the sum of 4 + length over the arguments).
  std::size_t PlainPayloadLength() const { return FPlainLength; }

 private:
  std::uint16_t FCode = 0;
  std::size_t FPlainLength = 0;
  std::vector<std::uint8_t> FBuffer = std::vector<std::uint8_t>(kFrameHeaderSize);
};

// A reply (or any received frame) and the read position in its payload.
class TReplyReader {
 public:
  // Takes a whole received frame, checks its header against its size and inflates a
  // compressed payload (the header is then rewritten with the inflated sizes). Raises 15002
  // on a frame that is short, inconsistent, too large or does not inflate.
  void DecodeReply(std::vector<std::uint8_t> frame, bool compressed);
  std::uint16_t GetReplyCode() const { return FHeader.Code; }
  const TFrameHeader& Header() const { return FHeader; }
  // Bytes of payload not read yet.
  std::size_t GetReplyDataLeft() const { return FFrame.size() - FPosition; }
  // The next argument's bytes (valid until the next DecodeReply); 15002 when fewer than 4
  // bytes remain or the stated length reaches past the end.
  std::string_view ReadReplyParam();
  // The next argument, which must be exactly Width bytes long (else 15002).
  std::string_view ReadFixed(std::size_t width);
  std::uint8_t ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  std::uint16_t ReadInt16();
  std::uint32_t ReadInt32();
  std::uint64_t ReadInt64();
  double ReadDouble();
  std::string ReadText() { return std::string(ReadReplyParam()); }
  // Skips whatever is left of the payload.
  void SkipReplyData() { FPosition = FFrame.size(); }

 private:
  TFrameHeader FHeader;
  std::vector<std::uint8_t> FFrame = std::vector<std::uint8_t>(kFrameHeaderSize);
  std::size_t FPosition = kFrameHeaderSize;
};

}  // namespace engine::remote
