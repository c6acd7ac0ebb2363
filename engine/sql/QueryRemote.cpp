// The remote branches of the prepared statement: the server parses and runs the text; the
// statement sends the text and the parameter values and takes the kind, flags, rows affected
// and execution time from the replies.
//
// The server's statement is created with the first request (REQUEST_CREATESTMT) and freed with
// the statement. Server callbacks during a request ask for a table password, report progress or
// pass the prepared statement's kind; a transaction statement the server ran is mirrored on the
// local directory without a request, so that the directory's transaction flag follows it.

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

// One parameter as the request carries it: the descriptor, the indicator byte and the value
// (size + 1 bytes). A BLOB's value in the caller's buffer is its length (4 bytes) and a pointer
// to its bytes; the pointer means nothing to the server, so its place travels as zeros and the
// bytes follow as an argument of their own. A NULL BLOB, or one without bytes, goes as length 0.
remote::TRemoteParam RemoteParam(const TFieldDesc& desc, const std::uint8_t* buffer) {
  const std::uint8_t* at = buffer + desc.Offset;
  remote::TRemoteParam param;
  param.Descriptor.assign(reinterpret_cast<const char*>(&desc), sizeof desc);
  param.Value.assign(reinterpret_cast<const char*>(at),
                     static_cast<std::size_t>(desc.PhysSize) + 1);
  if (desc.FieldType != fldBlob) return param;
  std::uint32_t length = 0;
  const std::uint8_t* bytes = nullptr;
  std::memcpy(&length, at + 1, sizeof length);
  std::memcpy(&bytes, at + 1 + sizeof length, sizeof bytes);
  if (at[0] == 0 || bytes == nullptr) length = 0;
  // The value holds the indicator, the length and the pointer's place, whatever size the
  // descriptor gives.
  param.Value.assign(std::max(param.Value.size(), 1 + sizeof length + sizeof bytes), '\0');
  param.Value[0] = static_cast<char>(at[0]);
  std::memcpy(param.Value.data() + 1, &length, sizeof length);
  param.Blob.emplace(length != 0 ? std::string(reinterpret_cast<const char*>(bytes), length)
                                 : std::string());
  return param;
}

}  // namespace

bool TQueryStatement::IsRemote() const {
  return Directory.IsRemote();
}

std::uint32_t TQueryStatement::RemoteStatement() {
  if (RemoteHandle == 0) {
    RemoteHandle = remote::CreateStatement(GetSession().RemoteClient(), Directory.Handle);
  }
  return RemoteHandle;
}

void TQueryStatement::RemotePrepare(std::string_view sql) {
  remote::TStatementCallbacks callbacks;
  callbacks.Password = [this] { return DoPassword(); };
  const remote::TRemotePrepared prepared =
      remote::PrepareStatement(GetSession().RemoteClient(), RemoteStatement(), sql, RequestLive,
                               static_cast<std::uint32_t>(MaxRowCount), callbacks);
  StatementKind = prepared.StatementKind;
  MainQuery->StatementKind = prepared.StatementKind;
  ResultIsLive = prepared.ResultIsLive;
  ResultOwnedBySource = prepared.ResultOwnedBySource;
  SelectAll = prepared.SelectAll.value_or(false);
  if (prepared.ParamCount) ParamCount = static_cast<std::int32_t>(*prepared.ParamCount);
}

TDataCursor* TQueryStatement::RemoteExecute(std::uint16_t paramCount,
                                            const TFieldDesc* paramDescriptors,
                                            const std::uint8_t* paramBuffer, bool progressWanted) {
  if (StatementKind == skNone) {
    RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {}, "The statement is not prepared");
  }
  if (StatementKind == skSelect) {
    RaiseEngineError(QUENTO_REMOTECONNECT, {}, {}, Directory.GetDisplayName(), {}, {}, {},
                     "a remote statement's result cursor is not supported");
  }
  std::vector<remote::TRemoteParam> params;
  for (std::uint16_t i = 0; i < paramCount; ++i) {
    params.push_back(RemoteParam(paramDescriptors[i], paramBuffer));
  }
  remote::TRemoteClient& client = GetSession().RemoteClient();
  remote::TStatementCallbacks callbacks;
  callbacks.Password = [this] { return DoPassword(); };
  callbacks.Progress = [this](std::uint16_t percent, bool goOn) {
    DoProgress(percent, goOn);
    return goOn;
  };
  if (client.ServerVersion() < 30900) remote::SetStatementParams(client, RemoteStatement(), params);
  const remote::TRemoteExecuted executed =
      remote::ExecuteStatement(client, RemoteStatement(), params, progressWanted, callbacks);
  ExecutionTime = executed.ExecutionTime;
  RowsAffected = static_cast<std::int32_t>(executed.RowsAffected);
  MirrorTransaction(StatementKind);
  return nullptr;
}

void TQueryStatement::MirrorTransaction(std::uint8_t kind) {
  if (kind == skStartTransaction && !Directory.InTransaction()) {
    Directory.StartTransaction(true);
  } else if (kind == skRollback && Directory.InTransaction()) {
    Directory.Rollback(true);
  } else if (kind == skCommit && Directory.InTransaction()) {
    Directory.Commit(true, false, true);
  }
}

void TQueryStatement::RemoteFree() {
  remote::FreeStatement(GetSession().RemoteClient(), RemoteHandle);
  RemoteHandle = 0;
}

}  // namespace engine
