// Feeds arbitrary bytes to the server's request reader and to the client's reply reader, as if
// they came from the network. Each either reads the messages or raises the link's wire error
// (its lost connection for bytes that end inside a message); a request it reads writes back to
// the same bytes' meaning: written again and read again, it gives the same encoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/FrameIO.h"
#include "platform/net/NetError.h"
#include "platform/net/Reply.h"
#include "platform/net/Request.h"

namespace {

using namespace platform;

class Bytes : public ByteChannel {
 public:
  explicit Bytes(std::string input) : input_(std::move(input)) {}
  std::size_t ReadSome(char* data, std::size_t size, bool) override {
    // Small pieces, so values and frame headers cross reads.
    const std::size_t n = std::min({size, std::size_t{7}, input_.size() - pos_});
    std::copy_n(input_.data() + pos_, n, data);
    pos_ += n;
    return n;
  }
  void Write(std::string_view head, std::string_view body) override {
    output.append(head);
    output.append(body);
  }
  std::string output;

 private:
  std::string input_;
  std::size_t pos_ = 0;
};

WireLimits Limits() {
  WireLimits limits;
  limits.MaxFramePayload = 4096;
  limits.MaxValue = 1 << 20;
  limits.MaxStatement = 1 << 20;
  limits.MaxFields = 64;
  limits.MaxParams = 64;
  limits.MaxPreStatements = 16;
  return limits;
}

// Reads every request in `bytes`; returns them, or nothing when the bytes break the format or
// end inside a message.
bool ReadRequests(const std::string& bytes, std::vector<Request>& requests) {
  const WireLimits limits = Limits();
  Bytes channel(bytes);
  MessageReader in(channel, limits);
  try {
    while (in.BeginMessage()) {
      RequestReader reader(in);
      Request r;
      r.Header = reader.ReadHeader();
      DatasetHeader header;
      while (reader.NextDataset(header)) {
        ResolveDataset set{header, {}};
        Change change;
        while (reader.NextChange(change)) set.Changes.push_back(change);
        r.Datasets.push_back(std::move(set));
      }
      requests.push_back(std::move(r));
    }
  } catch (const EWireError&) {
    return false;
  } catch (const EConnectionLost&) {
    return false;
  }
  return true;
}

std::string Encode(const std::vector<Request>& requests) {
  Bytes channel("");
  for (const Request& r : requests) {
    MessageWriter out(ChannelSink(channel), 100);
    WriteRequest(out, r);
    out.Finish();
  }
  return channel.output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Request> requests;
  if (ReadRequests(bytes, requests)) {
    const std::string once = Encode(requests);
    std::vector<Request> again;
    if (!ReadRequests(once, again) || Encode(again) != once) std::abort();
  }

  const WireLimits limits = Limits();
  Bytes channel(bytes);
  MessageReader in(channel, limits);
  try {
    while (in.BeginMessage()) {
      try {
        ReadReply(in, kLinkVersion, nullptr);
      } catch (const ERequestError&) {
      }
    }
  } catch (const ELinkError&) {
  }
  return 0;
}
