// The remote engine client: one connection of a remote session to a database server that runs
// the same engine, with the exchange of request and reply frames over it.
//
// State: not connected -> Connect -> connected -> Login -> logged in -> requests -> Logout
// (not logged in, not connected). A lost connection (11276) leaves the client not connected;
// the next request reconnects, announcing ServerSessionId so that the server resumes the same
// session.
//
// One request is in flight at a time: the request frame and the reply are single. The pending
// request frame survives a reconnect (the connect and reconnect requests are built in frames of
// their own), so the operation that found the connection lost can send it again. It is sent
// again only when it did not reach the server whole, or when it only reads
// (IsReadRequest); a request that reached the server whole and may have changed data raises
// 11276 instead, so a change is never applied twice.
//
// Payloads are compressed (zlib) unless the session is LAN or a connect or reconnect request
// is being exchanged. Every received frame is bounded (RemoteFrame.h) before anything is
// allocated for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/remote/RemoteFrame.h"
#include "engine/remote/RemoteSocket.h"

namespace engine::remote {

// Asked for the login data when user or password is missing: may change both (each is cut to
// 255 characters afterwards); returns whether to go on.
using TLoginHandler = std::function<bool(std::string& user, std::string& password)>;
// Receives the trace texts; whatever it raises is swallowed.
using TTraceHandler = std::function<void(const std::string& text)>;
// Called for each reply with code 11284 (the server asks the client to run a callback) with
// the reply positioned after its header. It may build an answer in Answer (its arguments only;
// the code REQUEST_CALLBACKRESPONSE is set) and returns whether to send it. The client then
// waits for the next reply.
using TCallbackHandler = std::function<bool(TReplyReader& reply, TRequestFrame& answer)>;

// The session settings sent with REQUEST_SESSIONPARAMS.
struct TRemoteSessionParams {
  bool ForceBufferFlush = false;
  bool StrictChangeDetection = false;
  std::uint8_t LockRetryCount = 15;
  std::uint16_t LockWaitTime = 100;
  std::uint8_t LockProtocol = 0;
  std::uint16_t ProgressSteps = 20;
};

class TRemoteClient {
 public:
  // The engine version this client announces, in units of 1/10000.
  static constexpr std::uint64_t kClientVersion = 33000;
  // The version assumed for a server whose connect reply holds only the session id.
  static constexpr std::uint64_t kFallbackServerVersion = 30300;

  TRemoteClient() = default;
  // Disconnects (without logging out).
  ~TRemoteClient() { Disconnect(); }
  TRemoteClient(const TRemoteClient&) = delete;
  TRemoteClient& operator=(const TRemoteClient&) = delete;

  // Where and as whom to connect; set before Connect. RemoteAddress is used when RemoteHost is
  // empty, RemoteService instead of RemotePort when set.
  std::string RemoteHost;
  std::string RemoteAddress = "127.0.0.1";
  std::int32_t RemotePort = 12005;
  std::string RemoteService;
  std::string RemoteUser;
  std::string RemotePassword;
  bool RemoteTrace = false;
  // Seconds: the connect wait, each wait for room to write and each wait for reply data.
  std::int32_t Timeout = 300;

  // Payloads travel uncompressed; changed only while not connected.
  bool LAN() const { return FLAN; }
  void SetRemoteLAN(bool lan);
  bool Connected() const { return FSocket.IsOpen(); }
  bool LoggedIn() const { return FLoggedIn; }
  bool Connecting() const { return FConnecting; }
  std::int32_t ServerSessionId() const { return FServerSessionId; }
  std::uint64_t ServerVersion() const { return FServerVersion; }
  // RemoteHost, else RemoteAddress: the server item of error messages.
  std::string GetServerName() const;

  // Opens the connection and exchanges REQUEST_CONNECTPARAMS; nothing when connected. 11280
  // when the socket cannot be connected; a refusing reply disconnects and raises its code.
  void Connect();
  // The same after a lost connection, with REQUEST_RECONNECT; the pending request is kept.
  void Reconnect();
  void Disconnect();
  // Reconnects when not connected.
  void CheckConnected();

  // Logs in with RemoteUser and RemotePassword, asking the login handler when either is
  // missing; an invalid login clears both and asks again, three logins in all, then
  // disconnects and raises 11287. Any other refusal disconnects and raises its code. False,
  // disconnected, when no login data can be had (the handler declined).
  bool Login();
  // Sends REQUEST_LOGOUT without awaiting a reply (sending again once after a reconnect when
  // the first send fails); the client ends not logged in and not connected in every case.
  void Logout();
  // Exchanges REQUEST_SESSIONPARAMS (LockProtocol only to servers of 30400 or later).
  void SendSessionParams(const TRemoteSessionParams& params);
  void SetLoginHandler(TLoginHandler handler) { FLoginHandler = std::move(handler); }
  void SetTraceHandler(TTraceHandler handler) { FTraceHandler = std::move(handler); }
  // True when user and password are both set, else the login handler's answer (false without
  // one).
  bool GetLoginInfo();
  void DoTrace(const std::string& text);

  // Building the pending request: code, BeginRequest, arguments (Request()), EndRequest.
  void SetRequestCode(std::uint16_t code) { FRequest.SetRequestCode(code); }
  std::uint16_t GetRequestCode() const { return FRequest.GetRequestCode(); }
  void BeginRequest() {
    FRequest.BeginRequest();
    FRequestChanges = false;
  }
  // Marks the pending request as one that changes the server's state although its code only
  // reads (a record read that takes the record's lock): it is never sent a second time.
  void MarkRequestChanging() { FRequestChanges = true; }
  void AddRequestParam(const void* data, std::size_t length) {
    FRequest.AddRequestParam(data, length);
  }
  TRequestFrame& Request() { return FRequest; }
  // Finishes the frame, compressed unless LAN or Connecting.
  void EndRequest() { FRequest.EndRequest(Compressing()); }

  // Sends the pending request and receives its reply. A lost connection reconnects once and
  // repeats the exchange when the request had not reached the server whole or only reads (by
  // its code, unless marked changing); otherwise, and on a second failure, 11276 passes on.
  // Handler answers server callbacks.
  void SendRequest(const TCallbackHandler& handler = {});
  // The halves: write the pending frame; receive (and decode) replies until one that is not a
  // handled callback. Any failure disconnects and raises 11276.
  void SendRequestData();
  void ReceiveReply(const TCallbackHandler& handler = {});

  std::uint16_t GetReplyCode() const { return FReply.GetReplyCode(); }
  TReplyReader& Reply() { return FReply; }
  std::string_view ReadReplyParam() { return FReply.ReadReplyParam(); }
  // Raises a reply code other than 0 with the server name and the six texts of the error
  // reply (user, database, table, field, index, extra; missing ones are empty).
  void CheckReplyError();

 private:
  bool Compressing() const { return !FLAN && !FConnecting; }
  // Steps shared by Connect and Reconnect: the socket, its trace; 11280 on failure.
  void OpenSocket(const char* tracePrefix);
  // Exchanges a connect or reconnect frame with Connecting set; a refusing reply disconnects
  // and raises its code.
  void ExchangeConnectFrame(TRequestFrame& frame);
  void WriteFrame(const TRequestFrame& frame);
  std::vector<std::uint8_t> ReadFrame();
  void AddClientIdentity(TRequestFrame& frame) const;
  [[noreturn]] void RaiseLost(std::string_view why);
  std::chrono::milliseconds TimeoutSpan() const;

  TRemoteSocket FSocket;
  TRequestFrame FRequest;
  TReplyReader FReply;
  TLoginHandler FLoginHandler;
  TTraceHandler FTraceHandler;
  bool FLAN = true;
  bool FLoggedIn = false;
  bool FConnecting = false;
  bool FRequestSent = false;     // the pending frame reached the socket whole
  bool FRequestChanges = false;  // MarkRequestChanging
  std::int32_t FServerSessionId = 0;
  std::uint64_t FServerVersion = kFallbackServerVersion;
};

}  // namespace engine::remote
