// Building request frames and reading reply frames with their bounds.
#include "engine/remote/RemoteFrame.h"

#include <bit>
#include <cstring>
#include <utility>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"

namespace engine::remote {

namespace {

// Converts between argument values and the little-endian bytes of a frame. A request grows in one
// buffer behind space reserved for the header, which EndRequest fills in once the final payload
// size is known. A reply goes the other way: DecodeReply validates and inflates the frame, then
// the Read methods step through its arguments in the order they were written, each checking its
// bounds before moving on.
void PutLE(std::uint8_t* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* in, std::size_t width) {
  std::uint64_t value = 0;
  // Each byte is widened before the shift, since shifts reach 56 bits. The bytes 0A 01 give 10 +
  // 256 = 266.
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{in[i]} << (8 * i);
  return value;
}

[[noreturn]] void RaiseBadReply(std::string_view why) {
  RaiseEngineError(QUENTO_UNCOMPRESS, {}, {}, {}, {}, {}, {}, why);
}

}  // namespace

void WriteFrameHeader(std::uint8_t* out, const TFrameHeader& header) {
  // Fields are placed one by one because the struct in memory has padding and the 10-byte header
  // has none. A payload of 8 bytes gives frame size 18, stored as 12 00 00 00.
  PutLE(out, header.FrameSize, 4);
  PutLE(out + 4, header.Code, 2);
  PutLE(out + 6, header.PayloadLength, 4);
}

TFrameHeader ReadFrameHeader(const std::uint8_t* in) {
  TFrameHeader header;
  header.FrameSize = static_cast<std::uint32_t>(GetLE(in, 4));
  header.Code = static_cast<std::uint16_t>(GetLE(in + 4, 2));
  header.PayloadLength = static_cast<std::uint32_t>(GetLE(in + 6, 4));
  return header;
}

bool IsValidFrameHeader(const TFrameHeader& header) {
  // The lower bound comes first so that the subtraction cannot wrap for a frame size under 10.
  return header.FrameSize >= kFrameHeaderSize && header.FrameSize <= kMaxFrameSize &&
         header.PayloadLength == header.FrameSize - kFrameHeaderSize;
}

void TRequestFrame::BeginRequest() {
  // Reserves the header as zeros. FCode is untouched, so the code may be set before or after this
  // call, as long as it is before EndRequest.
  FBuffer.assign(kFrameHeaderSize, 0);
  FPlainLength = 0;
}

void TRequestFrame::AddRequestParam(const void* data, std::size_t length) {
  // Length is tested alone first so that the sum cannot wrap. In an empty frame the largest
  // argument is 268435456 - 14 = 268435442 bytes.
  if (length > kMaxFrameSize || FBuffer.size() + 4 + length > kMaxFrameSize) {
    RaiseEngineError(QUENTO_REMOTEINVREQUEST, {}, {}, {}, {}, {}, {},
                     "request argument of " + std::to_string(length) + " bytes");
  }
  const std::size_t at = FBuffer.size();
  // Resizing may move the buffer, so data must not point into this frame.
  FBuffer.resize(at + 4 + length);
  PutLE(FBuffer.data() + at, length, 4);
  if (length > 0) std::memcpy(FBuffer.data() + at + 4, data, length);
  FPlainLength += 4 + length;
}

void TRequestFrame::AddInt16(std::uint16_t value) {
  std::uint8_t bytes[2];
  PutLE(bytes, value, 2);
  AddRequestParam(bytes, 2);
}

void TRequestFrame::AddInt32(std::uint32_t value) {
  std::uint8_t bytes[4];
  PutLE(bytes, value, 4);
  AddRequestParam(bytes, 4);
}

void TRequestFrame::AddInt64(std::uint64_t value) {
  std::uint8_t bytes[8];
  PutLE(bytes, value, 8);
  AddRequestParam(bytes, 8);
}

void TRequestFrame::AddDouble(double value) {
  AddInt64(std::bit_cast<std::uint64_t>(value));
}

void TRequestFrame::EndRequest(bool compress) {
  // Replaces the plain payload in place, so call this once per BeginRequest: a second compressing
  // call would pack the packed bytes again. FPlainLength keeps the size from before.
  if (compress) {
    std::vector<std::uint8_t> packed =
        CompressBuffer(FBuffer.data() + kFrameHeaderSize, FBuffer.size() - kFrameHeaderSize);
    // Data that does not shrink can come out slightly larger than it went in, so the bound is
    // checked again.
    if (packed.size() > kMaxFrameSize - kFrameHeaderSize) {
      RaiseEngineError(QUENTO_REMOTEINVREQUEST, {}, {}, {}, {}, {}, {}, "request too large");
    }
    FBuffer.resize(kFrameHeaderSize);
    FBuffer.insert(FBuffer.end(), packed.begin(), packed.end());
  }
  const auto payload = static_cast<std::uint32_t>(FBuffer.size() - kFrameHeaderSize);
  WriteFrameHeader(FBuffer.data(),
                   {payload + static_cast<std::uint32_t>(kFrameHeaderSize), FCode, payload});
}

void TReplyReader::DecodeReply(std::vector<std::uint8_t> frame, bool compressed) {
  // Resets to an empty reply first. If a check below raises, no arguments of the previous reply
  // can be read, and the code reads as 0.
  FHeader = {};
  FFrame.assign(kFrameHeaderSize, 0);
  FPosition = kFrameHeaderSize;
  if (frame.size() < kFrameHeaderSize) RaiseBadReply("reply frame shorter than its header");
  TFrameHeader header = ReadFrameHeader(frame.data());
  if (!IsValidFrameHeader(header) || header.FrameSize != frame.size()) {
    RaiseBadReply("reply frame sizes do not match");
  }
  // An empty payload is accepted as it stands, without expecting a compressed stream.
  if (compressed && header.PayloadLength > 0) {
    std::vector<std::uint8_t> plain = UncompressBuffer(
        frame.data() + kFrameHeaderSize, header.PayloadLength, kMaxFrameSize - kFrameHeaderSize);
    frame.resize(kFrameHeaderSize);
    frame.insert(frame.end(), plain.begin(), plain.end());
    header.PayloadLength = static_cast<std::uint32_t>(plain.size());
    header.FrameSize = header.PayloadLength + static_cast<std::uint32_t>(kFrameHeaderSize);
    WriteFrameHeader(frame.data(), header);
  }
  FFrame = std::move(frame);
  FHeader = header;
}

std::string_view TReplyReader::ReadReplyParam() {
  if (GetReplyDataLeft() < 4) RaiseBadReply("reply argument missing");
  const std::uint64_t length = GetLE(FFrame.data() + FPosition, 4);
  // Compares with what remains instead of adding to the position. With payload 03 00 00 00 61 62
  // 63, 7 bytes are left, length 3 fits the remaining 3, and the position moves from 10 to 17.
  if (length > GetReplyDataLeft() - 4) RaiseBadReply("reply argument reaches past the reply");
  const auto* start = reinterpret_cast<const char*>(FFrame.data() + FPosition + 4);
  FPosition += 4 + static_cast<std::size_t>(length);
  return {start, static_cast<std::size_t>(length)};
}

std::string_view TReplyReader::ReadFixed(std::size_t width) {
  // The argument is consumed before its width is checked, so after a mismatch the position is
  // already past it.
  const std::string_view bytes = ReadReplyParam();
  if (bytes.size() != width) {
    RaiseBadReply("reply argument of " + std::to_string(bytes.size()) + " bytes where " +
                  std::to_string(width) + " were expected");
  }
  return bytes;
}

std::uint8_t TReplyReader::ReadByte() {
  return static_cast<std::uint8_t>(ReadFixed(1)[0]);
}

std::uint16_t TReplyReader::ReadInt16() {
  return static_cast<std::uint16_t>(
      GetLE(reinterpret_cast<const std::uint8_t*>(ReadFixed(2).data()), 2));
}

std::uint32_t TReplyReader::ReadInt32() {
  return static_cast<std::uint32_t>(
      GetLE(reinterpret_cast<const std::uint8_t*>(ReadFixed(4).data()), 4));
}

std::uint64_t TReplyReader::ReadInt64() {
  return GetLE(reinterpret_cast<const std::uint8_t*>(ReadFixed(8).data()), 8);
}

double TReplyReader::ReadDouble() {
  // Reinterprets the 8 bytes as they are, the reverse of AddDouble, so no precision is lost.
  return std::bit_cast<double>(ReadInt64());
}

}  // namespace engine::remote
