// The server's side of one request: what a query service sees (ServerCall) and the interface it
// implements (QueryService). The services of the server program (the model's queries, the
// security template, ...) derive from QueryService; the application server makes one instance
// per request through the factory registered with the service's name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/net/Reply.h"
#include "platform/net/Request.h"
#include "platform/security/Logon.h"

namespace platform {

// One request being served: its header, the connection's logon, the change log of a resolve as
// the service reads it, and the reply as the service writes it. Lives for the call of
// QueryService::Serve; borrowed by the service.
//
// A failure of the link (a malformed change, a lost client) raises ELinkError from these
// members and marks the call broken: the server closes the connection after Serve, whatever the
// service did with the exception.
class ServerCall {
 public:
  ServerCall(const RequestHeader& header, const LogonResult& user, RequestReader& request,
             ReplyWriter& reply)
      : header_(header), user_(user), request_(request), reply_(reply) {}
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

  const RequestHeader& Header() const { return header_; }
  // The logged-on user of the connection, with the rights.
  const LogonResult& User() const { return user_; }

  // Resolve: the next dataset of the change log; false after the last.
  bool NextDataset(DatasetHeader& header);
  // Resolve: the next change of the current dataset; false after its last.
  bool NextChange(Change& change);

  // The result's fields, once, before its rows; each row has one value per field. Rows leave
  // for the client as frames fill, so a service may send any number.
  void SendFields(const std::vector<WireFieldDef>& fields);
  void SendRow(const WireRow& row);
  // Rows encoded ahead (EncodedRows), in order with those of SendRow.
  void SendRows(const EncodedRows& rows);
  void SendResolveError(const ResolveError& error);
  void SendRefreshedRow(const RefreshedRow& row);
  void SetRowsAffected(std::int64_t rows) { rowsAffected_ = rows; }

  std::int64_t RowsAffected() const { return rowsAffected_; }
  bool Broken() const { return broken_; }

 private:
  template <typename F>
  auto Guard(F f) -> decltype(f());

  const RequestHeader& header_;
  const LogonResult& user_;
  RequestReader& request_;
  ReplyWriter& reply_;
  std::int64_t rowsAffected_ = 0;
  bool broken_ = false;
};

class QueryService {
 public:
  virtual ~QueryService() = default;

  // Serves one request. A failure goes back to the client with its code and text: throw
  // ERequestError (its code), EQUENTOEngineError (the engine's code) or any std::exception
  // (kErrorInternal). Runs on a worker thread of the server; the instance serves this request
  // only.
  virtual void Serve(ServerCall& call) = 0;
};

using ServiceFactory = std::function<std::unique_ptr<QueryService>()>;

}  // namespace platform
