// Engine sessions: settings, directories and table passwords.
#include "engine/storage/DataSession.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"

namespace engine {

namespace {

constexpr std::size_t kShortText = 255;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      SetOSError(errno);
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return WithTrailingSlash(buffer.data());
}

// Makes a fresh directory only this user can enter, under $TMPDIR or /tmp; empty on failure.
std::string MakePrivateDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string path = base + "/quento-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    SetOSError(errno);
    return {};
  }
  return WithTrailingSlash(std::move(path));
}

std::string_view ShortText(std::string_view text) {
  return text.substr(0, kShortText);
}

}  // namespace

TDataSession::TDataSession(bool track_objects)
    : TrackObjects(track_objects),
      FWorkingDir(CurrentDirectory()),
      FOwnPrivateDir(MakePrivateDirectory()) {
  FPrivateDir = FOwnPrivateDir;
}

TDataSession::~TDataSession() {
  if (!FOwnPrivateDir.empty()) rmdir(FOwnPrivateDir.c_str());
}

bool TDataSession::RemoteRequest(TSessionRequest request,
                                 [[maybe_unused]] std::string_view argument) {
  if (!Remote) return false;
  RaiseEngineError(QUENTO_REMOTECONNECT, {}, {}, {}, {}, {}, {},
                   "request " + std::to_string(request));
}

const std::string& TDataSession::GetPrivateDir() const {
  return FPrivateDir.empty() ? FWorkingDir : FPrivateDir;
}

void TDataSession::SetPrivateDir(std::string_view dir) {
  std::string path(TrimBlanks(dir));
  if (!path.empty()) {
    std::replace(path.begin(), path.end(), '\\', '/');
    path = WithTrailingSlash(std::move(path));
  }
  FPrivateDir = std::move(path);
}

void TDataSession::SetProgressSteps(std::uint16_t steps) {
  if (steps == FProgressSteps) return;
  FProgressSteps = steps;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

void TDataSession::SetForceBufferFlush(bool flush) {
  if (flush == FForceBufferFlush) return;
  FForceBufferFlush = flush;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

void TDataSession::SetStrictChangeDetection(bool strict) {
  if (strict == FStrictChangeDetection) return;
  FStrictChangeDetection = strict;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

void TDataSession::SetLockRetryCount(std::uint8_t count) {
  if (count == FLockRetryCount) return;
  FLockRetryCount = count;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

void TDataSession::SetLockWaitTime(std::uint16_t milliseconds) {
  if (milliseconds == FLockWaitTime) return;
  FLockWaitTime = milliseconds;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

void TDataSession::SetLockProtocol(std::uint8_t protocol) {
  if (protocol == FLockProtocol) return;
  FLockProtocol = protocol;
  RemoteRequest(REQUEST_SESSIONPARAMS);
}

std::int32_t TDataSession::GetProgressInterval() const {
  return FProgressSteps == 0 ? 100 : 100 / FProgressSteps;
}

void TDataSession::AddPassword(std::string_view password) {
  if (RemoteRequest(REQUEST_ADDPASSWORD, password)) return;
  password = ShortText(password);
  if (password.empty() || PasswordExists(password)) return;
  FPasswords.emplace_back(password);
}

void TDataSession::RemovePassword(std::string_view password) {
  if (RemoteRequest(REQUEST_DELPASSWORD, password)) return;
  const auto found = std::find(FPasswords.begin(), FPasswords.end(), ShortText(password));
  if (found != FPasswords.end()) FPasswords.erase(found);
}

void TDataSession::RemoveAllPasswords() {
  if (RemoteRequest(REQUEST_DELALLPASSWORDS)) return;
  FPasswords.clear();
}

bool TDataSession::PasswordExists(std::string_view password) const {
  return std::find(FPasswords.begin(), FPasswords.end(), ShortText(password)) != FPasswords.end();
}

}  // namespace engine
