// Engine sessions: settings, directories and table passwords.
#include "engine/storage/DataSession.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/remote/RemoteClient.h"
#include "engine/storage/DataDirectory.h"

namespace engine {

namespace {

// Keeps one session's settings, table passwords and reference-counted directories, and hands
// password and directory work to the remote client when Remote is set. The text helpers bring
// names and paths to one form before they are stored or compared, so that different spellings of
// one path find the same entry. Setters store a new value first and then call SendSessionParams,
// which sends the fields as they stand. OpenDirectory and CloseDirectory work as a pair on the
// reference count. The lock wait hook belongs to no session: it is one static object for the
// process.
constexpr std::size_t kShortText = 255;

// Whether a and b are the same text in upper case, without building either copy.
bool SameUpper(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters of b as
  // a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return x == y || UpperChar(static_cast<unsigned char>(x)) ==
                                UpperChar(static_cast<unsigned char>(y));
         });
}

// Bytes up to 32 count as blanks, so tabs and line ends go too. The casts keep bytes from 128 up
// from comparing as negative and being trimmed. The result is a view into the caller's text and
// must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string WithTrailingSlash(std::string path) {
  // An empty path becomes "/", the root, so callers for which empty has a meaning of its own test
  // for it first.
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try, with 8192 bytes after 4096; other
    // errors are recorded and give an empty path.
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
  // mkdtemp writes the name it chose over the six X's, so path holds the real directory
  // afterwards.
  if (mkdtemp(path.data()) == nullptr) {
    SetOSError(errno);
    return {};
  }
  return WithTrailingSlash(std::move(path));
}

std::string_view ShortText(std::string_view text) {
  return text.substr(0, kShortText);
}

// A directory path as directories keep it: trimmed, "\" read as "/", a "/" appended; empty stays
// empty.
std::string DirectoryPath(std::string_view path) {
  std::string result(TrimBlanks(path));
  // Returned before the slash is added, which would turn a blank path into the root.
  if (result.empty()) return result;
  std::replace(result.begin(), result.end(), '\\', '/');
  return WithTrailingSlash(std::move(result)).substr(0, kShortText);
}

// The hook is built on first use, so it can be installed even while other static objects are being
// initialised.
TLockWaitHook& LockWaitHook() {
  static TLockWaitHook hook;
  return hook;
}

}  // namespace

void SetLockWaitHook(TLockWaitHook hook) {
  LockWaitHook() = std::move(hook);
}

void LockWait(std::chrono::milliseconds time) {
  if (const TLockWaitHook& hook = LockWaitHook()) {
    hook(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

TDataSession::TDataSession(bool track_objects)
    : TrackObjects(track_objects),
      FWorkingDir(CurrentDirectory()),
      FOwnPrivateDir(MakePrivateDirectory()),
      FRemoteClient(std::make_unique<remote::TRemoteClient>()) {
  // Assigned in the body because FPrivateDir is declared, and so initialised, before
  // FOwnPrivateDir.
  FPrivateDir = FOwnPrivateDir;
}

TDataSession::~TDataSession() {
  // Directories refer to this session, and FRemoteClient, declared last, would be destroyed before
  // them; freeing them here keeps both alive while they close.
  FreeDirectories();
  if (!FOwnPrivateDir.empty()) rmdir(FOwnPrivateDir.c_str());
}

void TDataSession::SendSessionParams() {
  // A value set before login stays in its field and travels with the first send after login.
  if (!Remote || !FRemoteClient->LoggedIn()) return;
  FRemoteClient->SendSessionParams({FForceBufferFlush, FStrictChangeDetection, FLockRetryCount,
                                    FLockWaitTime, FLockProtocol, FProgressSteps});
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
  SendSessionParams();
}

void TDataSession::SetForceBufferFlush(bool flush) {
  if (flush == FForceBufferFlush) return;
  FForceBufferFlush = flush;
  SendSessionParams();
}

void TDataSession::SetStrictChangeDetection(bool strict) {
  if (strict == FStrictChangeDetection) return;
  FStrictChangeDetection = strict;
  SendSessionParams();
}

void TDataSession::SetLockRetryCount(std::uint8_t count) {
  if (count == FLockRetryCount) return;
  FLockRetryCount = count;
  SendSessionParams();
}

void TDataSession::SetLockWaitTime(std::uint16_t milliseconds) {
  if (milliseconds == FLockWaitTime) return;
  FLockWaitTime = milliseconds;
  SendSessionParams();
}

void TDataSession::SetLockProtocol(std::uint8_t protocol) {
  if (protocol == FLockProtocol) return;
  FLockProtocol = protocol;
  SendSessionParams();
}

std::int32_t TDataSession::GetProgressInterval() const {
  // The division drops the remainder: 20 steps give 5, 30 give 3, and more than 100 give 0.
  return FProgressSteps == 0 ? 100 : 100 / FProgressSteps;
}

void TDataSession::AddPassword(std::string_view password) {
  if (Remote) return remote::AddPassword(*FRemoteClient, password);
  password = ShortText(password);
  // Tested after the cut, so passwords that agree in their first 255 characters make one entry.
  if (password.empty() || PasswordExists(password)) return;
  FPasswords.emplace_back(password);
}

void TDataSession::RemovePassword(std::string_view password) {
  if (Remote) return remote::RemovePassword(*FRemoteClient, password);
  const auto found = std::find(FPasswords.begin(), FPasswords.end(), ShortText(password));
  if (found != FPasswords.end()) FPasswords.erase(found);
}

void TDataSession::RemoveAllPasswords() {
  if (Remote) return remote::RemoveAllPasswords(*FRemoteClient);
  FPasswords.clear();
}

bool TDataSession::PasswordExists(std::string_view password) const {
  return std::find(FPasswords.begin(), FPasswords.end(), ShortText(password)) != FPasswords.end();
}

}  // namespace engine

namespace engine {

TDataDirectory* TDataSession::OpenDirectory(std::string_view databaseName, std::string_view path,
                                            bool localOnly) {
  const bool memory = SameUpper(TrimBlanks(databaseName), "MEMORY");
  if (Remote) {
    // A remote session matches directories by name alone; path plays no part, and new entries get
    // an empty one.
    const std::string name = UpperText(TrimBlanks(databaseName));
    for (const auto& directory : FDirectories) {
      if (UpperText(TrimBlanks(directory->DatabaseName())) == name) {
        directory->AddRef();
        return directory.get();
      }
    }
    // The server is asked before the list changes, so a call that raises leaves no entry behind.
    const std::uint32_t handle = localOnly ? 0 : remote::OpenDataDir(*FRemoteClient, databaseName);
    FDirectories.push_back(std::make_unique<TDataDirectory>(*this, ShortText(databaseName), ""));
    FDirectories.back()->Handle = handle;
    FDirectories.back()->AddRef();
    return FDirectories.back().get();
  }
  std::string dirPath = DirectoryPath(path);
  if (dirPath.empty() && !memory) dirPath = FWorkingDir;
  for (const auto& directory : FDirectories) {
    // With "/data" already open, "\DATA" becomes "/DATA/" and shares the entry "/data/".
    if (directory->IsMemory() == memory && SameUpper(directory->Path(), dirPath)) {
      directory->AddRef();
      return directory.get();
    }
  }
  FDirectories.push_back(std::make_unique<TDataDirectory>(*this, ShortText(databaseName), dirPath));
  FDirectories.back()->AddRef();
  return FDirectories.back().get();
}

void TDataSession::CloseDirectory(TDataDirectory* directory, bool localOnly) {
  const auto found =
      std::find_if(FDirectories.begin(), FDirectories.end(),
                   [directory](const auto& entry) { return entry.get() == directory; });
  // The pointer is only compared until it is found in the list, so a null or unknown one is never
  // dereferenced.
  if (found == FDirectories.end() || directory->RefCount() <= 0) return;
  directory->Release();
  if (directory->RefCount() > 0) return;
  // The server's side of the directory goes with it; its errors change nothing here.
  if (Remote && !localOnly) remote::CloseDataDir(*FRemoteClient, directory->Handle);
  // Erasing destroys the directory, so it follows the last use of its Handle.
  FDirectories.erase(found);
}

// Goes from the newest to the oldest whatever their reference counts, and without a CloseDataDir
// call; pointers from OpenDirectory are invalid afterwards.
void TDataSession::FreeDirectories() {
  while (!FDirectories.empty()) FDirectories.pop_back();
}

}  // namespace engine
