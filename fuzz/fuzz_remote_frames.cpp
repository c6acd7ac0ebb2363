// Feeds arbitrary bytes to the remote client's reply reader as a received frame: the first
// byte chooses compressed or not and which reply layout to read, the rest is the frame. Every
// refusal must be engine error 15002; what is accepted must keep its sizes consistent and
// never read past the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/remote/RemoteFrame.h"

namespace {

using namespace engine::remote;

void ReadLayout(TReplyReader& reply, std::uint8_t layout) {
  switch (layout % 6) {
    case 0:
      while (reply.GetReplyDataLeft() > 0) reply.ReadReplyParam();
      break;
    case 1:
      ReadPosition(reply);
      break;
    case 2:
      ReadTextIndexParams(reply);
      break;
    case 3:
      ReadTableState(reply, 31100, static_cast<std::uint16_t>(layout >> 3));
      break;
    case 4:
      ReadBufferedRecord(reply, layout >> 3);
      break;
    default:
      reply.ReadInt16();
      reply.ReadInt32();
      reply.ReadInt64();
      reply.ReadDouble();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::vector<std::uint8_t> frame(data + 1, data + size);
  TReplyReader reply;
  try {
    reply.DecodeReply(frame, (selector & 1) != 0);
  } catch (const engine::EQUENTOEngineError& e) {
    if (e.ErrorCode != engine::QUENTO_UNCOMPRESS) std::abort();
    return 0;
  }
  const TFrameHeader& header = reply.Header();
  if (!IsValidFrameHeader(header) || reply.GetReplyDataLeft() != header.PayloadLength) {
    std::abort();
  }
  try {
    ReadLayout(reply, selector >> 1);
  } catch (const engine::EQUENTOEngineError& e) {
    if (e.ErrorCode != engine::QUENTO_UNCOMPRESS) std::abort();
  }
  if (reply.GetReplyDataLeft() > header.PayloadLength) std::abort();
  return 0;
}
