// The client's end of one connection to the application server.
//
// The connection is made within the connect time-out; after that no request has a time-out: the
// client waits for as long as the server executes (keep-alive probes still notice a server host
// that vanished). Any failure of the link (lost connection, malformed reply, wrong version)
// breaks the connection for good: it raises ELinkError and the request is never sent again, so a
// write is never repeated behind the caller's back. A failure the server reports (ERequestError)
// leaves the connection usable.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/Reply.h"
#include "platform/net/Request.h"
#include "platform/net/WireLimits.h"

namespace platform {

struct ClientSettings {
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 4000;
  std::chrono::milliseconds ConnectTimeout{60000};
  WireLimits Limits;
};

class ClientConnection {
 public:
  // Connects to the server. Throws ELinkError when it cannot within the time-out.
  explicit ClientConnection(const ClientSettings& settings);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Logs the connection on. Throws ELogonRefused when the server refuses (the server then closes
  // the connection, which is broken from here on).
  LogonReply Logon(const std::string& user, const std::string& password);

  // Sends a request and reads its whole reply; rows go to `sink` when given. Throws
  // ERequestError for the server's failure, ELinkError when the link fails (and breaks the
  // connection), std::invalid_argument for a change log that does not match its fields (nothing
  // is sent). Changes made as the request is written (ResolveDataset::MoreChanges) may raise, or
  // not match their fields, after part of the request has left: the exception goes to the
  // caller and the connection breaks, so that the server drops the request unfinished.
  ClientResult Call(const Request& request, RowSink* sink = nullptr);

  // True once the link has failed; a broken connection refuses every call.
  bool Broken() const { return broken_; }
  // Looks, without waiting, whether the server has closed its end since the last reply; a
  // connection found closed is broken.
  bool StillOpen();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool broken_ = false;
};

}  // namespace platform
