// The remote engine client: connection, login, and the exchange of frames.
#include "engine/remote/RemoteClient.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Scopes.h"
#include "engine/remote/RemoteRequests.h"

namespace engine::remote {

namespace {

// Runs one client connection to a remote engine server. Connect and Reconnect open the socket and
// exchange an identifying frame built apart from the pending request in FRequest. Later operations
// fill FRequest, and SendRequest writes it and decodes the answer into FReply, which callers read
// before the next exchange overwrites it. Write, read and decode failures go through RaiseLost,
// which closes the socket before raising, so the next attempt sees an unconnected client and
// reconnects.
constexpr std::size_t kShortText = 255;
// Upper bound of one socket write or read. ReadFrame's buffer therefore grows with the bytes that
// arrive, not with the size a header announces.
constexpr std::size_t kPieceSize = 65536;

using TClock = std::chrono::steady_clock;

std::string Elapsed(TClock::time_point start) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}

// Clears Flag when the scope ends, however it ends.
class TFlagScope {
 public:
  // Holds a reference, so the flag must outlive the scope. The destructor sets false instead of
  // restoring the earlier value, so scopes on the same flag must not nest.
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

void TRemoteClient::SetRemoteLAN(bool lan) {
  // Each connect frame announces FLAN, and Compressing() reads it for every later frame. Changing
  // it on an open connection would leave the two ends disagreeing about compression.
  if (!Connected()) FLAN = lan;
}

std::string TRemoteClient::GetServerName() const {
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

std::chrono::milliseconds TRemoteClient::TimeoutSpan() const {
  // Zero and negative settings become 1000 ms; a negative value given to poll would wait without
  // limit.
  return std::chrono::milliseconds(std::int64_t{std::max(Timeout, 1)} * 1000);
}

void TRemoteClient::RaiseLost(std::string_view why) {
  Disconnect();
  RaiseEngineError(QUENTO_REMOTECOMMLOST, GetServerName(), {}, {}, {}, {}, {}, why);
}

void TRemoteClient::OpenSocket(const char* tracePrefix) {
  const auto start = TClock::now();
  // The resolver takes a service name or a decimal port in the same argument, so port 12005 is
  // passed as "12005".
  const std::string service = RemoteService.empty() ? std::to_string(RemotePort) : RemoteService;
  if (!FSocket.Open(GetServerName(), service, TimeoutSpan())) {
    Disconnect();
    RaiseEngineError(QUENTO_REMOTECONNECT, GetServerName());
  }
  if (RemoteTrace) {
    DoTrace(std::string(tracePrefix) +
            (RemoteService.empty() ? "port " + std::to_string(RemotePort)
                                   : "service " + RemoteService) +
            " at host " + GetServerName() + " completed in " + Elapsed(start) + " msecs");
  }
}

void TRemoteClient::AddClientIdentity(TRequestFrame& frame) const {
  // The array starts zeroed and gethostname gets one byte less than its size, so a cut name still
  // ends in a null. Host "db1" with process 4321 is sent as "db14321", followed by the thread id
  // as a separate argument.
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  frame.AddText(std::string(host.data()) + std::to_string(getpid()));
  frame.AddInt32(static_cast<std::uint32_t>(gettid()));
}

void TRemoteClient::ExchangeConnectFrame(TRequestFrame& frame) {
  // Must be set before ReceiveReply: Compressing() is then false, and the reply is decoded as
  // plain bytes, matching the request sent with EndRequest(false).
  const TFlagScope connecting(FConnecting);
  frame.EndRequest(false);
  WriteFrame(frame);
  ReceiveReply();
  if (GetReplyCode() != 0) {
    const std::uint16_t code = GetReplyCode();
    Disconnect();
    RaiseEngineError(code, GetServerName());
  }
}

void TRemoteClient::Connect() {
  if (Connected()) return;
  // A fresh connection starts a new session, so the old id is dropped before anything can fail.
  // Reconnect keeps the id because it has to announce it.
  FServerSessionId = 0;
  OpenSocket("Connection to ");
  TRequestFrame frame;
  frame.SetRequestCode(REQUEST_CONNECTPARAMS);
  frame.BeginRequest();
  frame.AddInt64(kClientVersion);
  frame.AddBool(FLAN);
  AddClientIdentity(frame);
  ExchangeConnectFrame(frame);
  // The reads below raise when an argument is missing or has the wrong width; the guard keeps such
  // a reply from leaving a half-initialised connection open.
  TUndoOnFailure disconnect([this] { Disconnect(); });
  FServerSessionId = static_cast<std::int32_t>(FReply.ReadInt32());
  // The session id takes 4 + 4 bytes. An 8-byte payload leaves nothing and selects 30300; a
  // 20-byte one leaves the 12 bytes of a version argument.
  FServerVersion = FReply.GetReplyDataLeft() >= 4 ? FReply.ReadInt64() : kFallbackServerVersion;
}

void TRemoteClient::Reconnect() {
  Disconnect();
  OpenSocket("Re-connection to ");
  TRequestFrame frame;
  frame.SetRequestCode(REQUEST_RECONNECT);
  frame.BeginRequest();
  frame.AddInt64(kClientVersion);
  frame.AddInt32(static_cast<std::uint32_t>(FServerSessionId));
  frame.AddBool(FLAN);
  AddClientIdentity(frame);
  ExchangeConnectFrame(frame);
}

void TRemoteClient::Disconnect() {
  FSocket.Close();
}

void TRemoteClient::CheckConnected() {
  if (!Connected()) Reconnect();
}

bool TRemoteClient::GetLoginInfo() {
  if (!RemoteUser.empty() && !RemotePassword.empty()) return true;
  if (!FLoginHandler) return false;
  // The handler gets the live fields and may leave them empty; its answer alone decides whether to
  // go on. Only values that pass through here are cut to 255.
  const bool goOn = FLoginHandler(RemoteUser, RemotePassword);
  if (RemoteUser.size() > kShortText) RemoteUser.resize(kShortText);
  if (RemotePassword.size() > kShortText) RemotePassword.resize(kShortText);
  return goOn;
}

bool TRemoteClient::Login() {
  int invalid = 0;
  while (GetLoginInfo()) {
    SetRequestCode(REQUEST_LOGIN);
    BeginRequest();
    FRequest.AddText(RemoteUser);
    FRequest.AddText(RemotePassword);
    EndRequest();
    SendRequest();
    const std::uint16_t code = GetReplyCode();
    if (code == 0) {
      FLoggedIn = true;
      return true;
    }
    const std::string user = RemoteUser;
    // Counts refusals: the first and second clear the login data and loop, the third makes invalid
    // 3 and falls through to the raise. After clearing, GetLoginInfo has to ask the handler, so
    // without one the loop ends and Login returns false.
    if (code == QUENTO_REMOTEINVLOGIN && ++invalid < 3) {
      RemoteUser.clear();
      RemotePassword.clear();
      continue;
    }
    Disconnect();
    RaiseEngineError(code, GetServerName(), user);
  }
  Disconnect();
  return false;
}

void TRemoteClient::Logout() {
  if (!Connected()) return;
  TOnExit end([this] {
    FLoggedIn = false;
    Disconnect();
  });
  SetRequestCode(REQUEST_LOGOUT);
  BeginRequest();
  EndRequest();
  // Uses only the sending half, as no reply is awaited. An error from the reconnect or the second
  // send passes to the caller.
  try {
    SendRequestData();
  } catch (const EQUENTOEngineError& e) {
    if (e.ErrorCode != QUENTO_REMOTECOMMLOST) throw;
    Reconnect();
    SendRequestData();
  }
}

void TRemoteClient::SendSessionParams(const TRemoteSessionParams& params) {
  SetRequestCode(REQUEST_SESSIONPARAMS);
  BeginRequest();
  FRequest.AddBool(params.ForceBufferFlush);
  FRequest.AddBool(params.StrictChangeDetection);
  FRequest.AddByte(params.LockRetryCount);
  FRequest.AddInt16(params.LockWaitTime);
  // The arguments carry no names, so their order is the contract. A 30300 server gets 27 payload
  // bytes before compression; a 30400 server gets 32, with the 5 of LockProtocol ahead of
  // ProgressSteps.
  if (FServerVersion >= 30400) FRequest.AddByte(params.LockProtocol);
  FRequest.AddInt16(params.ProgressSteps);
  EndRequest();
  SendRequest();
  CheckReplyError();
}

void TRemoteClient::DoTrace(const std::string& text) {
  if (!FTraceHandler) return;
  try {
    FTraceHandler(text);
  } catch (...) {
    // A trace is only a report: whatever the handler raises must not stop the request.
  }
}

void TRemoteClient::SendRequest(const TCallbackHandler& handler) {
  // When the client is already disconnected, the first attempt fails in WriteFrame with
  // FRequestSent false, so even a changing request goes on to Reconnect and is sent once there.
  for (int attempt = 0;; ++attempt) {
    try {
      SendRequestData();
      ReceiveReply(handler);
      return;
    } catch (const EQUENTOEngineError& e) {
      if (e.ErrorCode != QUENTO_REMOTECOMMLOST || attempt > 0) throw;
      // A request that reached the server whole may have been carried out: only one that
      // changes nothing is sent again.
      if (FRequestSent && (FRequestChanges || !IsReadRequest(GetRequestCode()))) throw;
    }
    Reconnect();
  }
}

void TRemoteClient::WriteFrame(const TRequestFrame& frame) {
  const std::vector<std::uint8_t>& bytes = frame.Bytes();
  std::size_t done = 0;
  // A frame of 150000 bytes is offered as 65536, 65536 and 18928 when each write is taken whole; a
  // shorter write just moves the next start. Every piece gets the full timeout, so the timeout
  // does not limit the whole frame.
  while (done < bytes.size() && Connected()) {
    const std::size_t piece = std::min(kPieceSize, bytes.size() - done);
    const std::size_t written = FSocket.Write(bytes.data() + done, piece, TimeoutSpan());
    if (written == 0) break;
    done += written;
  }
  if (done != bytes.size()) RaiseLost("Send request error");
}

void TRemoteClient::SendRequestData() {
  const auto start = TClock::now();
  // Cleared before the first byte and set only after the last. SendRequest relies on this to tell
  // a partly written request from one the server may have acted on.
  FRequestSent = false;
  WriteFrame(FRequest);
  FRequestSent = true;
  if (RemoteTrace) {
    DoTrace("Send request - Code: " + GetRequestName(GetRequestCode()) + " Size: " +
            std::to_string(FRequest.Bytes().size()) + " Total Time: " + Elapsed(start) + " msecs");
  }
}

std::vector<std::uint8_t> TRemoteClient::ReadFrame() {
  std::vector<std::uint8_t> frame;
  // First aims at the 4 size bytes, then at the whole frame, which includes them: size 50 leaves
  // 46 to read. Reads never ask for more than is missing, so bytes of a following frame stay in
  // the socket.
  std::size_t expected = 4;
  std::vector<std::uint8_t> piece;
  while (frame.size() < expected) {
    TRemoteSocket::TWait wait;
    while ((wait = FSocket.WaitForData(TimeoutSpan())) == TRemoteSocket::TWait::TimedOut) {
      // The server may take long over a request: wait again as long as the connection stands.
    }
    if (wait == TRemoteSocket::TWait::Closed) RaiseLost("Receive reply error");
    piece.resize(std::min(kPieceSize, expected - frame.size()));
    const std::size_t read = FSocket.Read(piece.data(), piece.size());
    if (read == 0) RaiseLost("Receive reply error");
    frame.insert(frame.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(read));
    if (expected == 4 && frame.size() == 4) {
      const std::uint32_t size =
          frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<std::uint32_t>(frame[3]) << 24;
      // Checked before it becomes the target. The lower bound of 10 also means expected cannot be
      // 4 again, so the size is decoded once per frame.
      if (size < kFrameHeaderSize || size > kMaxFrameSize) {
        RaiseLost("Receive reply error: frame size " + std::to_string(size) + " out of bounds");
      }
      expected = size;
    }
  }
  return frame;
}

void TRemoteClient::ReceiveReply(const TCallbackHandler& handler) {
  const auto start = TClock::now();
  while (true) {
    std::vector<std::uint8_t> frame = ReadFrame();
    try {
      FReply.DecodeReply(std::move(frame), Compressing());
    } catch (const EQUENTOEngineError& e) {
      // An undecodable frame is treated as a lost connection, so SendRequest may repeat a request
      // that only reads.
      RaiseLost("Receive reply error: " + e.ExtraText);
    }
    // DecodeReply rewrites the header after inflating, so this size is the inflated one, whereas
    // the send trace gives the bytes written. The time includes callbacks handled earlier in the
    // loop.
    if (RemoteTrace) {
      DoTrace("Receive reply - Code: " + GetErrorName(GetReplyCode()) +
              " Size: " + std::to_string(FReply.Header().FrameSize) +
              " Total Time: " + Elapsed(start) + " msecs");
    }
    // Without a handler a callback reply is returned like any other, and its code is left for the
    // caller to deal with.
    if (GetReplyCode() != QUENTO_REMOTECALLBACK || !handler) return;
    TRequestFrame answer;
    answer.SetRequestCode(REQUEST_CALLBACKRESPONSE);
    answer.BeginRequest();
    bool send;
    {
      // The server waits for an answer that will not come: the connection cannot go on.
      TUndoOnFailure disconnect([this] { Disconnect(); });
      send = handler(FReply, answer);
    }
    if (send) {
      answer.EndRequest(Compressing());
      WriteFrame(answer);
    }
  }
}

void TRemoteClient::CheckReplyError() {
  const std::uint16_t code = GetReplyCode();
  if (code == 0) return;
  std::array<std::string, 6> texts;
  for (std::string& text : texts) {
    // A missing or malformed text ends the reading but not the report: the server's code is still
    // raised, with the remaining texts empty.
    if (FReply.GetReplyDataLeft() < 4) break;
    try {
      text = FReply.ReadText();
    } catch (const EQUENTOEngineError&) {
      break;
    }
    if (text.size() > kShortText) text.resize(kShortText);
  }
  RaiseEngineError(code, GetServerName(), texts[0], texts[1], texts[2], texts[3], texts[4],
                   texts[5]);
}

}  // namespace engine::remote
