// The lock of a table's name (TableNameLock.h): the process's register of the names its
// threads hold, and the bytes of the folders' lock files.
#include "engine/storage/TableNameLock.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

// The pause between two tries of a name held elsewhere.
constexpr std::chrono::milliseconds kNamePause{2};
// The bytes of a lock file that names are spread over.
constexpr std::uint32_t kNameBytes = std::uint32_t{1} << 30;

// A name this process holds: the thread that took it, how many times, and the handle whose
// lock on the byte keeps other processes and threads out (invalid in a folder that cannot be
// written).
struct THeldName {
  std::thread::id Owner;
  int Depth = 0;
  OSHandle Handle = kInvalidOSHandle;
};

struct TNameRegister {
  std::mutex Mutex;
  std::map<TTableNameLock::TKey, THeldName> Held;
};

TNameRegister& Register() {
  static auto* names = new TNameRegister;
  return *names;
}

// The byte of a table's name: a hash (FNV-1a) of the name in upper case.
std::uint32_t NameByte(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : UpperText(name)) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return static_cast<std::uint32_t>(hash % kNameBytes);
}

TTableNameLock::TKey KeyOf(const std::string& table) {
  const std::string path = NormalizeFileName(table);
  const std::string folder = ExtractFileFolder(path);
  return {folder, NameByte(RemoveFileExt(std::string_view(path).substr(folder.size()), ".DAT"))};
}

// What taking a name's byte came to.
enum class TByte { Locked, Unwritable, Held, Failed };

// Locks Key's byte through a handle of its own (Handle, when Locked). Unwritable: this process
// cannot write the folder, so it can make no change there and takes no byte; Held: another
// opener holds the byte; Failed: the lock file cannot be opened (the error recorded), a lock
// file this process may not write in a folder it may write among them: the change is refused.
TByte LockByte(const TTableNameLock::TKey& key, OSHandle& handle) {
  handle = OSOpenLockFile(key.Folder + std::string(kNameLockFile));
  if (handle == kInvalidOSHandle) return GetOSError() == EROFS ? TByte::Unwritable : TByte::Failed;
  if (OSLockFile(handle, key.Offset, 1)) return TByte::Locked;
  const int error = GetOSError();
  OSCloseFile(handle);
  handle = kInvalidOSHandle;
  SetOSError(error);
  return error == EAGAIN ? TByte::Held : TByte::Failed;
}

}  // namespace

TTableNameLock::~TTableNameLock() {
  Release();
}

bool TTableNameLock::TryTake(const std::vector<TKey>& keys) {
  TNameRegister& names = Register();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard guard(names.Mutex);
  // The bytes this try takes (the names no thread of the process holds), given back when
  // another one cannot be taken.
  std::vector<std::pair<TKey, OSHandle>> taken;
  const auto giveBack = [&] {
    for (const auto& [key, handle] : taken) {
      if (handle != kInvalidOSHandle) OSCloseFile(handle);
    }
  };
  for (const TKey& key : keys) {
    const auto held = names.Held.find(key);
    if (held != names.Held.end()) {
      if (held->second.Owner == self) continue;
      giveBack();
      return false;
    }
    OSHandle handle = kInvalidOSHandle;
    const TByte byte = LockByte(key, handle);
    if (byte == TByte::Held || byte == TByte::Failed) {
      const int error = GetOSError();
      giveBack();
      if (byte == TByte::Held) return false;
      SetOSError(error);
      RaiseTableError(OSErrorToEngineError(error), key.Folder + std::string(kNameLockFile));
    }
    taken.emplace_back(key, handle);
  }
  for (const auto& [key, handle] : taken) names.Held[key] = {self, 0, handle};
  for (const TKey& key : keys) {
    ++names.Held[key].Depth;
    FKeys.push_back(key);
  }
  return true;
}

bool TTableNameLock::Take(const std::vector<std::string>& tables, std::chrono::milliseconds wait) {
  std::vector<TKey> keys;
  for (const std::string& table : tables) keys.push_back(KeyOf(table));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (ThreadHoldsName()) return TryTake(keys);
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (TryTake(keys)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    LockWait(kNamePause);
  }
}

bool TTableNameLock::ThreadHoldsName() {
  TNameRegister& names = Register();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard guard(names.Mutex);
  return std::any_of(names.Held.begin(), names.Held.end(),
                     [&](const auto& held) { return held.second.Owner == self; });
}

void TTableNameLock::Release() {
  if (FKeys.empty()) return;
  TNameRegister& names = Register();
  std::lock_guard guard(names.Mutex);
  for (const TKey& key : FKeys) {
    const auto held = names.Held.find(key);
    if (held == names.Held.end() || --held->second.Depth > 0) continue;
    if (held->second.Handle != kInvalidOSHandle) OSCloseFile(held->second.Handle);
    names.Held.erase(held);
  }
  FKeys.clear();
}

void LockTableNames(TTableNameLock& lock, const std::vector<std::string>& tables,
                    std::string_view database, std::string_view table,
                    std::chrono::milliseconds wait) {
  if (!lock.Take(tables, wait)) {
    SetOSError(EBUSY);
    RaiseEngineError(QUENTO_OSEACCES, {}, {}, database, table);
  }
}

}  // namespace engine
