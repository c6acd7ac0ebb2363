// The server's side of one request (see QueryService.h).
#include "platform/net/QueryService.h"

#include "platform/net/NetError.h"

namespace platform {

// Passes each call of a service on to the request reader or the reply writer through Guard, which
// records an ELinkError in broken_ and throws it on to the service.
template <typename F>
auto ServerCall::Guard(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const ELinkError&) {
    // Stays set even when the service swallows the exception. A std::logic_error, such as a row
    // sent before the fields, leaves it false.
    broken_ = true;
    throw;
  }
}

bool ServerCall::NextDataset(DatasetHeader& header) {
  return Guard([&] { return request_.NextDataset(header); });
}

bool ServerCall::NextChange(Change& change) {
  return Guard([&] { return request_.NextChange(change); });
}

void ServerCall::SendFields(const std::vector<WireFieldDef>& fields) {
  Guard([&] { reply_.Fields(fields); });
}

void ServerCall::SendRow(const WireRow& row) {
  Guard([&] { reply_.AddRow(row); });
}

void ServerCall::SendRows(const EncodedRows& rows) {
  Guard([&] { reply_.AddRows(rows); });
}

void ServerCall::SendResolveError(const ResolveError& error) {
  Guard([&] { reply_.AddResolveError(error); });
}

void ServerCall::SendRefreshedRow(const RefreshedRow& row) {
  Guard([&] { reply_.AddRefreshedRow(row); });
}

}  // namespace platform
