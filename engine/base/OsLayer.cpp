#include "engine/base/OsLayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"
#include "engine/base/PathUtils.h"

namespace engine {

namespace {

constexpr std::size_t kShortText = 255;
constexpr off_t kShareReadByte = static_cast<off_t>(kShareLockOffset);
constexpr off_t kShareWriteByte = kShareReadByte + 1;

// Records the failure of an OS call and returns false.
bool Fail(int error) {
  SetOSError(error);
  errno = error;
  return false;
}

std::string CutShort(std::string text) {
  if (text.size() > kShortText) text.resize(kShortText);
  return text;
}

// ---- Test faults

struct Fault {
  int error = 0;
  int count = 0;
  int skip = 0;
};

std::mutex fault_mutex;
std::array<Fault, static_cast<std::size_t>(OSFaultPoint::Change) + 1> faults;
std::atomic<bool> faults_armed{false};
std::atomic<std::uint64_t> folder_syncs{0};
std::atomic<std::uint64_t> change_calls{0};
std::atomic<OSDiskWatch*> disk_watch{nullptr};

// True (with the fault's errno recorded) when a fault is armed for this kind of call.
bool TakeFault(OSFaultPoint point) {
  if (!faults_armed.load(std::memory_order_acquire)) return false;
  std::lock_guard guard(fault_mutex);
  Fault& fault = faults[static_cast<std::size_t>(point)];
  if (fault.count == 0) return false;
  if (fault.skip > 0) {
    --fault.skip;
    return false;
  }
  if (fault.count > 0) --fault.count;
  Fail(fault.error);
  return true;
}

// The same for a call that changes what a disk keeps, of kind Point: counted, and failed by a
// fault armed for its kind or for every change.
bool TakeChangeFault(OSFaultPoint point) {
  change_calls.fetch_add(1, std::memory_order_relaxed);
  return TakeFault(point) || TakeFault(OSFaultPoint::Change);
}

// ---- The disk watch (test hook)

// The watch, when one is installed.
OSDiskWatch* Watch() {
  return disk_watch.load(std::memory_order_acquire);
}

// Tells the watch of a change to the file open as Fd; errno and the recorded OS error stay as
// the change left them.
template <typename F>
void TellOfFile(int fd, F tell) {
  OSDiskWatch* watch = Watch();
  if (watch == nullptr) return;
  const int error = errno;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    tell(*watch,
         OSFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  errno = error;
}

void TellWrote(int fd, std::uint64_t offset, const void* bytes, std::size_t count) {
  if (count == 0) return;
  TellOfFile(
      fd, [&](OSDiskWatch& watch, const OSFileId& id) { watch.Wrote(id, offset, bytes, count); });
}

void TellResized(int fd, std::uint64_t size) {
  TellOfFile(fd, [&](OSDiskWatch& watch, const OSFileId& id) { watch.Resized(id, size); });
}

// A file made at Path (when it did not exist before: Existed), then emptied from Size bytes.
void TellCreated(int fd, const std::string& path, bool existed, std::uint64_t size) {
  TellOfFile(fd, [&](OSDiskWatch& watch, const OSFileId& id) {
    if (!existed) watch.Created(path, id);
    if (size != 0) watch.Resized(id, 0);
  });
}

void TellDeleted(const std::string& path) {
  if (OSDiskWatch* watch = Watch()) watch->Deleted(path);
}

// ---- Descriptors and directories

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.release();
    }
    return *this;
  }
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// ---- Names

// The folder part of a normalized name, with its final "/" ("" for a bare name).
std::string_view FolderOf(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
}

std::string OSFolder(std::string_view folder) {
  return folder.empty() ? std::string(".") : Win1252ToUtf8(folder);
}

// The OS path (UTF-8) of an engine name: the name as given when it exists (or cannot be
// looked up), else the first entry of its folder whose name differs only in case. When the name
// as given is there and is no symbolic link, Found (if given) receives what stat tells of it.
std::string ResolvePath(std::string_view name, std::optional<struct stat>* found = nullptr) {
  const std::string engine_name = NormalizeFileName(name);
  std::string path = Win1252ToUtf8(engine_name);
  struct stat st;
  if (path.empty()) return path;
  if (lstat(path.c_str(), &st) == 0) {
    if (found != nullptr && !S_ISLNK(st.st_mode)) *found = st;
    return path;
  }
  if (errno != ENOENT) return path;
  const std::string_view folder = FolderOf(engine_name);
  const std::string wanted = UpperText(std::string_view(engine_name).substr(folder.size()));
  if (wanted.empty()) return path;
  DirPtr dir(opendir(OSFolder(folder).c_str()));
  if (!dir) return path;
  while (const dirent* entry = readdir(dir.get())) {
    const auto entry_name = Utf8ToWin1252(entry->d_name);
    if (entry_name && UpperText(*entry_name) == wanted)
      return Win1252ToUtf8(folder) + entry->d_name;
  }
  return path;
}

std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool DeniesWriting(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Whether the file (or its folder) cannot be written: read-only media.
bool IsReadOnlyMedia(const std::string& path) {
  if (TakeFault(OSFaultPoint::WriteProbe)) return true;
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return DeniesWriting(errno);
  if (faccessat(AT_FDCWD, ParentOf(path).c_str(), W_OK, AT_EACCESS) != 0)
    return DeniesWriting(errno);
  return false;
}

// Windows-style wildcard match, without regard to case: "*" any run, "?" any one character.
bool WildcardMatch(std::string_view name, std::string_view mask) {
  if (mask == "*.*") mask = "*";
  std::size_t n = 0, m = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || UpperChar(static_cast<unsigned char>(mask[m])) ==
                                      UpperChar(static_cast<unsigned char>(name[n])))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// ---- Locks

// An open-file-description lock that never waits; false with errno set when refused.
bool SetLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether no other opener holds the file: takes the exclusive share locks on fd.
bool TakeWholeFile(int fd) {
  return SetLock(fd, F_WRLCK, kShareReadByte, 2) || Fail(EBUSY);
}

struct Region {
  std::uint64_t start;
  std::uint64_t length;
  bool Overlaps(std::uint64_t other_start, std::uint64_t other_length) const {
    return start < other_start + other_length && other_start < start + length;
  }
};

// What this layer keeps of an open handle.
struct OpenHandle {
  int lock_fd = -1;         // the descriptor that carries the locks, -1 on read-only media
  int extra_fd = -1;        // a lock descriptor of its own (closed with the handle), or -1
  std::string delete_path;  // a temporary file: the path deleted on close
  // The share locks the open took (F_UNLCK for none), and whether they are held now.
  short share_read = F_UNLCK;
  short share_write = F_UNLCK;
  bool shares_held = true;
  // The file the handle opened.
  dev_t device = 0;
  ino_t inode = 0;
  // The regions locked through this handle, by start; they never overlap one another.
  std::map<std::uint64_t, std::uint64_t> regions;

  bool OverlapsHeld(std::uint64_t start, std::uint64_t length) const {
    auto next = regions.lower_bound(start);
    if (next != regions.end() && next->first < start + length) return true;
    if (next == regions.begin()) return false;
    const auto before = std::prev(next);
    return Region{before->first, before->second}.Overlaps(start, length);
  }
};

// A region held through an open handle.
struct HeldLock {
  OpenHandle* handle;
  std::map<std::uint64_t, std::uint64_t>::iterator region;
};

// The open handles of the process. Never destroyed: files still registered at exit close
// their handles from static destructors of other units.
struct OpenHandles {
  std::mutex mutex;
  std::unordered_map<int, OpenHandle> map;
};

OpenHandles& Handles() {
  static auto* handles = new OpenHandles;
  return *handles;
}

// The region held through Handle that starts at Offset and spans Length bytes. Fails with
// EBADF for an unknown handle and ENOLCK when no region is held exactly so. Needs
// Handles().mutex held; the result is valid while it stays held.
std::optional<HeldLock> FindHeldLock(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length) {
  const auto it = Handles().map.find(Handle);
  if (it == Handles().map.end()) {
    Fail(EBADF);
    return std::nullopt;
  }
  OpenHandle& handle = it->second;
  const auto region = handle.regions.find(Offset);
  if (region == handle.regions.end() || region->second != Length) {
    Fail(ENOLCK);
    return std::nullopt;
  }
  return HeldLock{&handle, region};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a descriptor and a path still name the same file.
bool SameFile(int fd, const std::string& path) {
  struct stat by_fd, by_path;
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_path) == 0 && SameFile(by_fd, by_path);
}

bool SameFile(int fd1, int fd2) {
  struct stat st1, st2;
  return fstat(fd1, &st1) == 0 && fstat(fd2, &st2) == 0 && SameFile(st1, st2);
}

// Refuses a descriptor that is not a plain file (a directory, a device ...).
bool IsPlainFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(EACCES);
  return true;
}

// Opens an existing file for reading and writing to check and take it whole (delete, rename).
Descriptor OpenWhole(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    Fail(errno == EISDIR ? EACCES : errno);
    return fd;
  }
  if (!IsPlainFile(fd.get()) || !TakeWholeFile(fd.get())) return Descriptor();
  return fd;
}

// The share lock of each byte for an access and a sharing: a shared lock for the access asked,
// an exclusive lock for the access denied to others, none otherwise.
struct ShareLocks {
  short read_byte;
  short write_byte;
};

ShareLocks ShareLocksOf(int access, int sharing) {
  const bool reads = access != 1;
  const bool writes = access != 0;
  const bool others_read = sharing == 2 || sharing == 4;
  const bool others_write = sharing == 3 || sharing == 4;
  return {static_cast<short>(!others_read ? F_WRLCK
                             : reads      ? F_RDLCK
                                          : F_UNLCK),
          static_cast<short>(!others_write ? F_WRLCK
                             : writes      ? F_RDLCK
                                           : F_UNLCK)};
}

// Takes the share locks of an open (F_UNLCK: none on that byte); one call when both bytes take
// the same lock.
bool TakeShareLocks(int fd, short read_byte, short write_byte) {
  if (read_byte == write_byte)
    return read_byte == F_UNLCK || SetLock(fd, read_byte, kShareReadByte, 2);
  return (read_byte == F_UNLCK || SetLock(fd, read_byte, kShareReadByte, 1)) &&
         (write_byte == F_UNLCK || SetLock(fd, write_byte, kShareWriteByte, 1));
}

std::string private_dir;
pid_t private_dir_owner = 0;
std::mutex private_dir_mutex;

void RemovePrivateDir() {
  if (!private_dir.empty() && getpid() == private_dir_owner) rmdir(private_dir.c_str());
}

}  // namespace

// ---- Paths and system queries

std::string NormalizeFileName(std::string_view Name) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!Name.empty() && blank(Name.front())) Name.remove_prefix(1);
  while (!Name.empty() && blank(Name.back())) Name.remove_suffix(1);
  std::string result(Name);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string GetPathDelimiter() {
  return "/";
}
std::string GetAltPathDelimiter() {
  return "\\";
}
std::string GetDriveDelimiter() {
  return ":";
}
std::string GetExtDelimiter() {
  return ".";
}

std::string OSGetCurrentDir() {
  std::array<char, PATH_MAX> buffer{};
  if (!getcwd(buffer.data(), buffer.size())) {
    Fail(errno);
    return {};
  }
  const auto dir = Utf8ToWin1252(buffer.data());
  if (!dir) {
    Fail(EILSEQ);
    return {};
  }
  return CutShort(*dir);
}

std::string OSGetTempDir() {
  std::lock_guard guard(private_dir_mutex);
  if (private_dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string path = base && base[0] == '/' ? base : "/tmp";
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    path += "/quento-XXXXXX";
    if (!mkdtemp(path.data())) {
      Fail(errno);
      return {};
    }
    const bool first = private_dir_owner == 0;
    private_dir = path;
    private_dir_owner = getpid();
    if (first) std::atexit(RemovePrivateDir);
  }
  const auto dir = Utf8ToWin1252(private_dir);
  if (!dir) {
    Fail(EILSEQ);
    return {};
  }
  return CutShort(*dir + "/");
}

std::string OSGetComputerName() {
  std::array<char, 256> buffer{};
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) {
    Fail(errno);
    return {};
  }
  std::string name(buffer.data(), std::min<std::size_t>(std::strlen(buffer.data()), 15));
  return Utf8ToWin1252(name).value_or(std::string{});
}

std::int64_t GetOSVersion() {
  utsname info{};
  if (uname(&info) != 0) {
    Fail(errno);
    return 0;
  }
  // The release reads "major.minor.patch-...": major, a decimal point, then minor as written.
  unsigned major = 0, minor = 0;
  int digits = 0;
  const char* p = info.release;
  for (; *p >= '0' && *p <= '9'; ++p) major = major * 10 + (*p - '0');
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) minor = minor * 10 + (*p - '0');
  }
  for (int i = digits; i < 4; ++i) minor *= 10;
  return std::int64_t{major} * 10000 + minor;
}

int GetOSPlatform() {
  return 2;
}

std::uint32_t OSGetCurrentThreadId() {
  return static_cast<std::uint32_t>(gettid());
}

// ---- Attributes

std::int32_t OSGetFileAttrs(std::string_view Name) {
  std::optional<struct stat> known;
  const std::string path = ResolvePath(Name, &known);
  struct stat st;
  if (known) {
    st = *known;
  } else if (stat(path.c_str(), &st) != 0) {
    Fail(errno);
    return -1;
  }
  std::int32_t attrs = 0;
  if (S_ISDIR(st.st_mode)) {
    attrs |= kFileAttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attrs |= kFileAttrSystem;
  }
  const auto slash = path.rfind('/');
  if (path[slash == std::string::npos ? 0 : slash + 1] == '.') attrs |= kFileAttrHidden;
  if (IsReadOnlyMedia(path)) attrs |= kFileAttrReadOnly;
  return attrs == 0 ? kFileAttrNormal : attrs;
}

std::int32_t OSGetFileDate(std::string_view Name) {
  std::optional<struct stat> known;
  const std::string path = ResolvePath(Name, &known);
  struct stat st;
  if (known) {
    st = *known;
  } else if (stat(path.c_str(), &st) != 0) {
    Fail(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    Fail(EISDIR);
    return -1;
  }
  std::tm local{};
  if (!localtime_r(&st.st_mtime, &local)) {
    Fail(EOVERFLOW);
    return -1;
  }
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) {
    Fail(EOVERFLOW);
    return -1;
  }
  const std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const std::uint32_t time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

bool OSFileExists(std::string_view Name) {
  return OSGetFileDate(Name) != -1;
}

bool OSFileExistsExact(std::string_view Name) {
  struct stat st;
  if (stat(Win1252ToUtf8(NormalizeFileName(Name)).c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  return true;
}

// ---- Open, create, close

namespace {

// Opens Path as a regular file and tells what it is in Opened; a folder, a device or a pipe is
// refused with EACCES. An invalid descriptor when it cannot (the error recorded).
Descriptor OpenRegularFile(const std::string& Path, int Flags, mode_t Mode, struct stat& Opened) {
  Descriptor fd(open(Path.c_str(), Flags, Mode));
  if (!fd) {
    Fail(errno == EISDIR ? EACCES : errno);
    return Descriptor();
  }
  if (fstat(fd.get(), &Opened) != 0) {
    Fail(errno);
    return Descriptor();
  }
  if (!S_ISREG(Opened.st_mode)) {
    Fail(EACCES);
    return Descriptor();
  }
  return fd;
}

}  // namespace

OSHandle OSOpenFile(std::string_view Name, std::uint8_t Mode, bool Temporary) {
  const int access = Mode & 3;
  const int sharing = Mode >> 4;
  if (access == 3 || sharing > 4) {
    Fail(EINVAL);
    return kInvalidOSHandle;
  }
  if (TakeFault(OSFaultPoint::Open)) return kInvalidOSHandle;
  const std::string path = ResolvePath(Name);
  const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  struct stat opened;
  Descriptor fd = OpenRegularFile(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, opened);
  if (!fd) return kInvalidOSHandle;

  Descriptor extra;
  int lock_fd = fd.get();
  if (access == 0 && IsReadOnlyMedia(path)) {
    lock_fd = -1;
  } else if (access != 2) {
    extra = Descriptor(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // A reader that may not write the file after all takes no locks; a writer must have them.
    if (!extra && (access != 0 || !DeniesWriting(errno))) {
      Fail(errno);
      return kInvalidOSHandle;
    }
    if (extra && !SameFile(extra.get(), fd.get())) {
      Fail(EBUSY);
      return kInvalidOSHandle;
    }
    lock_fd = extra.get();
  }
  OpenHandle handle;
  if (lock_fd >= 0) {
    const ShareLocks locks = ShareLocksOf(access, sharing);
    if (!TakeShareLocks(lock_fd, locks.read_byte, locks.write_byte)) {
      Fail(errno);
      return kInvalidOSHandle;
    }
    handle.share_read = locks.read_byte;
    handle.share_write = locks.write_byte;
  }

  handle.lock_fd = lock_fd;
  handle.extra_fd = extra.get();
  handle.device = opened.st_dev;
  handle.inode = opened.st_ino;
  if (Temporary) handle.delete_path = path;
  std::lock_guard guard(Handles().mutex);
  Handles().map[fd.get()] = std::move(handle);
  extra.release();
  return fd.release();
}

OSHandle OSCreateFile(std::string_view Name, bool MustBeNew) {
  if (TakeChangeFault(OSFaultPoint::Create)) return kInvalidOSHandle;
  const std::string path = ResolvePath(Name);
  const bool existed = Watch() != nullptr && access(path.c_str(), F_OK) == 0;
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (MustBeNew ? O_EXCL : 0);
  Descriptor fd(open(path.c_str(), flags, 0666));
  if (!fd) {
    Fail(errno == EISDIR ? EACCES : errno);
    return kInvalidOSHandle;
  }
  if (!IsPlainFile(fd.get()) || !TakeWholeFile(fd.get())) return kInvalidOSHandle;
  // A file that is empty already is not cut: cutting a file to nothing makes ext4 allocate and
  // write its blocks at the next close, so every later cut or delete of a short-lived file
  // (a query's result table) would wait for the journal.
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    Fail(errno);
    return kInvalidOSHandle;
  }
  if (st.st_size != 0 && ftruncate(fd.get(), 0) != 0) {
    Fail(errno);
    return kInvalidOSHandle;
  }
  TellCreated(fd.get(), path, existed, static_cast<std::uint64_t>(st.st_size));
  OpenHandle handle;
  handle.lock_fd = fd.get();
  std::lock_guard guard(Handles().mutex);
  Handles().map[fd.get()] = std::move(handle);
  return fd.release();
}

OSHandle OSOpenPlainFile(std::string_view Name, bool Write, bool Create) {
  if (TakeFault(OSFaultPoint::Open) || (Create && TakeChangeFault(OSFaultPoint::Create))) {
    return kInvalidOSHandle;
  }
  const std::string path = ResolvePath(Name);
  const bool existed = !Create || Watch() == nullptr || access(path.c_str(), F_OK) == 0;
  const int flags =
      (Write ? O_RDWR : O_RDONLY) | (Create ? O_CREAT : 0) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  struct stat opened;
  Descriptor fd = OpenRegularFile(path, flags, 0666, opened);
  if (!fd) return kInvalidOSHandle;
  TellCreated(fd.get(), path, existed, 0);
  OpenHandle handle;
  handle.device = opened.st_dev;
  handle.inode = opened.st_ino;
  std::lock_guard guard(Handles().mutex);
  Handles().map[fd.get()] = std::move(handle);
  return fd.release();
}

namespace {

// Makes the lock file Path, which does not exist, with the permissions its folder gives (see
// OSOpenLockFile) from the moment its entry appears: made unnamed in the folder (O_TMPFILE),
// given its owner, group and mode, then linked under its name. A file system without unnamed
// files gets it made by name and then given the same; another opener meeting it in between is
// refused once. EEXIST when another process made it first.
Descriptor MakeLockFile(const std::string& path, struct stat& opened) {
  struct stat folder;
  if (stat(ParentOf(path).c_str(), &folder) != 0) {
    Fail(errno);
    return Descriptor();
  }
  const mode_t mode = (folder.st_mode & 0666) | 0600;
  const auto settle = [&](int fd) {
    // Made by the administrator, it is the folder owner's; the folder's group in any case, where
    // this user belongs to it (else the creator's group keeps the group's bits).
    if (fchown(fd, geteuid() == 0 ? folder.st_uid : static_cast<uid_t>(-1), folder.st_gid) != 0 &&
        errno != EPERM) {
      return Fail(errno);
    }
    return fchmod(fd, mode) == 0 && fstat(fd, &opened) == 0 ? true : Fail(errno);
  };
  Descriptor fd(open(ParentOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd) {
    if (!settle(fd.get())) return Descriptor();
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd.get());
    if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return fd;
    if (errno == EEXIST) {
      Fail(EEXIST);
      return Descriptor();
    }
  }
  fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600, opened);
  if (fd && !settle(fd.get())) return Descriptor();
  return fd;
}

}  // namespace

OSHandle OSOpenLockFile(std::string_view Name) {
  const std::string path = ResolvePath(Name);
  struct stat opened;
  Descriptor fd = OpenRegularFile(path, O_RDWR | O_CLOEXEC | O_NOCTTY, 0, opened);
  if (!fd && GetOSError() == ENOENT) {
    fd = MakeLockFile(path, opened);
    // Made meanwhile by another process: opened as it stands.
    if (!fd && GetOSError() == EEXIST) {
      fd = OpenRegularFile(path, O_RDWR | O_CLOEXEC | O_NOCTTY, 0, opened);
    }
  }
  if (!fd) {
    // Refused in a folder this process may not write: no change can be made there.
    if (DeniesWriting(GetOSError()) &&
        faccessat(AT_FDCWD, ParentOf(path).c_str(), W_OK, AT_EACCESS) != 0 &&
        DeniesWriting(errno)) {
      Fail(EROFS);
    }
    return kInvalidOSHandle;
  }
  OpenHandle handle;
  handle.lock_fd = fd.get();
  handle.device = opened.st_dev;
  handle.inode = opened.st_ino;
  std::lock_guard guard(Handles().mutex);
  Handles().map[fd.get()] = std::move(handle);
  return fd.release();
}

bool OSCloseFile(OSHandle Handle) {
  OpenHandle handle;
  {
    std::lock_guard guard(Handles().mutex);
    const auto it = Handles().map.find(Handle);
    if (it == Handles().map.end()) return Fail(EBADF);
    handle = std::move(it->second);
    Handles().map.erase(it);
  }
  // A temporary file goes when its last opener closes: only when no other opener holds it.
  if (!handle.delete_path.empty() && handle.lock_fd >= 0 &&
      SetLock(handle.lock_fd, F_WRLCK, kShareReadByte, 2) && SameFile(Handle, handle.delete_path) &&
      unlink(handle.delete_path.c_str()) == 0) {
    TellDeleted(handle.delete_path);
  }
  if (handle.extra_fd >= 0) close(handle.extra_fd);
  if (close(Handle) != 0) return Fail(errno);
  return true;
}

bool OSHoldShareLocks(OSHandle Handle, bool Hold) {
  std::lock_guard guard(Handles().mutex);
  const auto it = Handles().map.find(Handle);
  if (it == Handles().map.end()) return Fail(EBADF);
  OpenHandle& handle = it->second;
  if (handle.lock_fd < 0 || handle.shares_held == Hold) return true;
  if (Hold) {
    if (!TakeShareLocks(handle.lock_fd, handle.share_read, handle.share_write)) {
      const int error = errno;
      // A part taken before the refusal goes again: the handle holds none or all.
      SetLock(handle.lock_fd, F_UNLCK, kShareReadByte, 2);
      return Fail(error);
    }
  } else if (!SetLock(handle.lock_fd, F_UNLCK, kShareReadByte, 2)) {
    return Fail(errno);
  }
  handle.shares_held = Hold;
  return true;
}

bool OSHandleNamesFile(OSHandle Handle, std::string_view Name) {
  dev_t device;
  ino_t inode;
  {
    std::lock_guard guard(Handles().mutex);
    const auto it = Handles().map.find(Handle);
    if (it == Handles().map.end()) return Fail(EBADF);
    device = it->second.device;
    inode = it->second.inode;
  }
  std::optional<struct stat> found;
  const std::string path = ResolvePath(Name, &found);
  if (!found) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Fail(errno);
    found = st;
  }
  return found->st_dev == device && found->st_ino == inode;
}

// ---- Delete and rename

bool OSDeleteFile(std::string_view Name) {
  if (TakeChangeFault(OSFaultPoint::Delete)) return false;
  const std::string path = ResolvePath(Name);
  const Descriptor fd = OpenWhole(path);
  if (!fd) return false;
  if (unlink(path.c_str()) != 0) return Fail(errno);
  TellDeleted(path);
  return true;
}

namespace {

// Renames OldName to NewName, never over another file: whole, when Held is invalid, once no
// other opener holds it (OpenWhole); else as the file that Held holds whole.
bool RenameWhole(std::string_view OldName, std::string_view NewName, OSHandle Held) {
  if (TakeChangeFault(OSFaultPoint::Rename)) return false;
  const std::string old_path = ResolvePath(OldName);
  const std::string new_path = Win1252ToUtf8(NormalizeFileName(NewName));
  if (new_path == old_path) return true;
  struct stat target;
  const std::string existing = ResolvePath(NewName);
  if (lstat(existing.c_str(), &target) == 0) {
    struct stat source;
    const bool same = lstat(old_path.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
                      source.st_ino == target.st_ino;
    if (!same) return Fail(EEXIST);
  }
  Descriptor fd;
  if (Held == kInvalidOSHandle) {
    fd = OpenWhole(old_path);
    if (!fd) return false;
  } else if (!SameFile(Held, old_path)) {
    return Fail(EBUSY);
  }
  const auto renamed = [&] {
    if (OSDiskWatch* watch = Watch()) watch->Renamed(old_path, new_path);
    return true;
  };
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0)
    return renamed();
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
  // A file system without RENAME_NOREPLACE: a hard link never replaces either.
  if (link(old_path.c_str(), new_path.c_str()) != 0) return Fail(errno);
  if (unlink(old_path.c_str()) != 0) return Fail(errno);
  return renamed();
}

}  // namespace

bool OSRenameFile(std::string_view OldName, std::string_view NewName) {
  return RenameWhole(OldName, NewName, kInvalidOSHandle);
}

OSHandle OSHoldFile(OSHandle Handle) {
  std::lock_guard guard(Handles().mutex);
  const auto it = Handles().map.find(Handle);
  if (it == Handles().map.end() || it->second.lock_fd < 0) {
    Fail(EBADF);
    return kInvalidOSHandle;
  }
  const int fd = fcntl(it->second.lock_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    Fail(errno);
    return kInvalidOSHandle;
  }
  OpenHandle held;
  held.lock_fd = fd;
  held.share_read = it->second.share_read;
  held.share_write = it->second.share_write;
  held.shares_held = it->second.shares_held;
  held.device = it->second.device;
  held.inode = it->second.inode;
  Handles().map[fd] = std::move(held);
  return fd;
}

bool OSRenameHeldFile(OSHandle Held, std::string_view OldName, std::string_view NewName) {
  {
    std::lock_guard guard(Handles().mutex);
    const auto it = Handles().map.find(Held);
    if (it == Handles().map.end() || !it->second.shares_held || it->second.share_read != F_WRLCK ||
        it->second.share_write != F_WRLCK) {
      return Fail(EBADF);
    }
  }
  return RenameWhole(OldName, NewName, Held);
}

// ---- Transfers

bool OSTruncateFile(OSHandle Handle) {
  if (TakeChangeFault(OSFaultPoint::Truncate)) return false;
  const off_t position = lseek(Handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(Handle, position) != 0) return Fail(errno);
  TellResized(Handle, static_cast<std::uint64_t>(position));
  return true;
}

bool OSSetFileSize(OSHandle Handle, std::uint64_t Size) {
  if (TakeChangeFault(OSFaultPoint::Truncate)) return false;
  if (Size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return Fail(EINVAL);
  if (ftruncate(Handle, static_cast<off_t>(Size)) != 0) return Fail(errno);
  TellResized(Handle, Size);
  return true;
}

bool OSFlushFile(OSHandle Handle) {
  if (TakeChangeFault(OSFaultPoint::Flush)) return false;
  // The data and what reading it back needs (the file's size and blocks) reach the disk; the
  // times of the last change do not wait for it.
  if (fdatasync(Handle) != 0) return Fail(errno);
  TellOfFile(Handle, [](OSDiskWatch& watch, const OSFileId& id) { watch.Flushed(id); });
  return true;
}

bool OSSyncFolderOf(std::string_view FileName) {
  folder_syncs.fetch_add(1, std::memory_order_relaxed);
  if (TakeChangeFault(OSFaultPoint::SyncFolder)) return false;
  const std::string engine_name = NormalizeFileName(FileName);
  const std::string_view folder = FolderOf(engine_name);
  const std::string path = OSFolder(folder);
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Fail(errno);
  if (fsync(fd.get()) != 0) return Fail(errno);
  if (OSDiskWatch* watch = Watch()) {
    watch->FolderFlushed(path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1)
                                                               : path);
  }
  return true;
}

bool OSGetFileId(OSHandle Handle, OSFileId& Id) {
  struct stat st;
  if (fstat(Handle, &st) != 0) return Fail(errno);
  Id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

std::int64_t OSSeekFile(OSHandle Handle, int Origin, std::int64_t Offset) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (Origin < 0 || Origin > 2) {
    Fail(EINVAL);
    return -1;
  }
  const off_t position = lseek(Handle, Offset, kWhence[Origin]);
  if (position < 0) Fail(errno);
  return position;
}

std::int64_t OSGetFileSize(OSHandle Handle) {
  struct stat st;
  if (fstat(Handle, &st) != 0) {
    Fail(errno);
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

namespace {

// Reads until Count bytes are in, the end of the file or an error, retrying interrupted calls:
// at the file's position, or at Offset (leaving the position as it was) when one is given.
// Done receives the bytes read, also those before a failure.
std::int64_t ReadFully(OSHandle Handle, void* Buffer, std::size_t Count,
                       const std::uint64_t* Offset, std::size_t* Done) {
  if (Done != nullptr) *Done = 0;
  if (TakeFault(OSFaultPoint::Read)) return -1;
  auto* bytes = static_cast<char*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    const ssize_t n = Offset == nullptr ? read(Handle, bytes + done, Count - done)
                                        : pread(Handle, bytes + done, Count - done,
                                                static_cast<off_t>(*Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (Done != nullptr) *Done = done;
  }
  return static_cast<std::int64_t>(done);
}

// Writes all Count bytes, retrying interrupted calls: at the file's position, or at Offset
// (leaving the position as it was) when one is given. Done as for ReadFully.
std::int64_t WriteFully(OSHandle Handle, const void* Buffer, std::size_t Count,
                        const std::uint64_t* Offset, std::size_t* Done) {
  if (Done != nullptr) *Done = 0;
  if (TakeChangeFault(OSFaultPoint::Write)) return -1;
  const auto* bytes = static_cast<const char*>(Buffer);
  // Where the write starts, for the disk watch.
  const off_t start = Offset != nullptr    ? static_cast<off_t>(*Offset)
                      : Watch() != nullptr ? lseek(Handle, 0, SEEK_CUR)
                                           : 0;
  std::size_t done = 0;
  while (done < Count) {
    const ssize_t n = Offset == nullptr ? write(Handle, bytes + done, Count - done)
                                        : pwrite(Handle, bytes + done, Count - done,
                                                 static_cast<off_t>(*Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(errno);
      if (start >= 0) TellWrote(Handle, static_cast<std::uint64_t>(start), bytes, done);
      return -1;
    }
    done += static_cast<std::size_t>(n);
    if (Done != nullptr) *Done = done;
  }
  if (start >= 0) TellWrote(Handle, static_cast<std::uint64_t>(start), bytes, done);
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::int64_t OSReadFile(OSHandle Handle, void* Buffer, std::size_t Count) {
  return ReadFully(Handle, Buffer, Count, nullptr, nullptr);
}

std::int64_t OSReadFileAt(OSHandle Handle, void* Buffer, std::size_t Count, std::uint64_t Offset,
                          std::size_t* Done) {
  return ReadFully(Handle, Buffer, Count, &Offset, Done);
}

std::int64_t OSWriteFile(OSHandle Handle, const void* Buffer, std::size_t Count) {
  return WriteFully(Handle, Buffer, Count, nullptr, nullptr);
}

std::int64_t OSWriteFileAt(OSHandle Handle, const void* Buffer, std::size_t Count,
                           std::uint64_t Offset, std::size_t* Done) {
  return WriteFully(Handle, Buffer, Count, &Offset, Done);
}

// ---- Byte-range locks

namespace {

// The handle a lock of the region would go through, under the handles' mutex: null (with the
// error set) for a bad region, an unknown handle, or a region that overlaps one the handle holds.
OpenHandle* LockingHandle(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length) {
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (Length == 0 || Offset > limit - Length ||
      Region{Offset, Length}.Overlaps(kShareLockOffset, 2)) {
    Fail(EINVAL);
    return nullptr;
  }
  const auto it = Handles().map.find(Handle);
  if (it == Handles().map.end()) {
    Fail(EBADF);
    return nullptr;
  }
  if (it->second.OverlapsHeld(Offset, Length)) {
    Fail(EAGAIN);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

bool OSLockFile(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(Handles().mutex);
  OpenHandle* handle = LockingHandle(Handle, Offset, Length);
  if (!handle) return false;
  if (handle->lock_fd >= 0 &&
      !SetLock(handle->lock_fd, F_WRLCK, static_cast<off_t>(Offset), static_cast<off_t>(Length))) {
    return Fail(errno);
  }
  handle->regions.emplace(Offset, Length);
  return true;
}

bool OSLockFree(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(Handles().mutex);
  const OpenHandle* handle = LockingHandle(Handle, Offset, Length);
  if (!handle) return false;
  if (handle->lock_fd < 0) return true;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(Offset);
  lock.l_len = static_cast<off_t>(Length);
  if (fcntl(handle->lock_fd, F_OFD_GETLK, &lock) != 0) return Fail(errno);
  return lock.l_type == F_UNLCK || Fail(EAGAIN);
}

bool OSUnlockFile(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(Handles().mutex);
  const std::optional<HeldLock> held = FindHeldLock(Handle, Offset, Length);
  if (!held) return false;
  OpenHandle& handle = *held->handle;
  if (handle.lock_fd >= 0 &&
      !SetLock(handle.lock_fd, F_UNLCK, static_cast<off_t>(Offset), static_cast<off_t>(Length))) {
    return Fail(errno);
  }
  handle.regions.erase(held->region);
  return true;
}

bool OSShrinkLock(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length,
                  const std::vector<OSLockRange>& Keep) {
  const std::uint64_t end = Offset + Length;
  std::uint64_t from = Offset;
  for (const OSLockRange& kept : Keep) {
    if (kept.Length == 0 || kept.Offset < from || kept.Offset >= end ||
        kept.Length > end - kept.Offset) {
      return Fail(EINVAL);
    }
    from = kept.Offset + kept.Length;
  }
  std::lock_guard guard(Handles().mutex);
  const std::optional<HeldLock> held = FindHeldLock(Handle, Offset, Length);
  if (!held) return false;
  OpenHandle& handle = *held->handle;
  handle.regions.erase(held->region);
  // Releases [first, last): on a refusal everything from first on stays held as one region.
  const auto release = [&](std::uint64_t first, std::uint64_t last) {
    if (first == last || handle.lock_fd < 0 ||
        SetLock(handle.lock_fd, F_UNLCK, static_cast<off_t>(first),
                static_cast<off_t>(last - first))) {
      return true;
    }
    const int error = errno;
    handle.regions.emplace(first, end - first);
    return Fail(error);
  };
  from = Offset;
  for (const OSLockRange& kept : Keep) {
    if (!release(from, kept.Offset)) return false;
    handle.regions.emplace(kept.Offset, kept.Length);
    from = kept.Offset + kept.Length;
  }
  return release(from, end);
}

// ---- Listing

bool OSFindFiles(std::vector<std::string>& List, std::string_view Mask, bool WithExtension) {
  List.clear();
  const std::string mask = NormalizeFileName(Mask);
  const std::string_view folder = FolderOf(mask);
  const std::string_view pattern = std::string_view(mask).substr(folder.size());
  const std::string os_folder = OSFolder(folder);
  DirPtr dir(opendir(os_folder.c_str()));
  if (!dir) return Fail(errno);
  while (const dirent* entry = readdir(dir.get())) {
    const auto name = Utf8ToWin1252(entry->d_name);
    if (!name || name->empty() || (*name)[0] == '.' || !WildcardMatch(*name, pattern)) continue;
    struct stat st;
    if (stat((os_folder + "/" + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    List.push_back(WithExtension ? *name : RemoveFileExt(*name, {}));
  }
  return true;
}

// ---- Errors

std::uint16_t OSErrorToEngineError() {
  return OSErrorToEngineError(GetOSError());
}

std::uint16_t OSErrorToEngineError(int OSError) {
  switch (OSError) {
    case ENOENT:
    case ENOTDIR:
      return QUENTO_OSENOENT;
    case EMFILE:
    case ENFILE:
      return QUENTO_OSEMFILE;
    case EACCES:
    case EPERM:
    case EAGAIN:
    case EBUSY:
      return QUENTO_OSEACCES;
    case EBADF:
      return QUENTO_OSEBADF;
    case ENOMEM:
      return QUENTO_OSENOMEM;
    case ENODEV:
    case ENXIO:
      return QUENTO_OSENODEV;
    case EXDEV:
      return QUENTO_OSENOTSAM;
    default:
      return QUENTO_OSUNKNOWN;
  }
}

// ---- Head mappings

namespace {

// A copy out of a head mapping is the one place where the engine touches a mapped file. Should
// the file have become empty in the meantime (another program cut it), the access raises
// SIGBUS; the handler below ends such a copy through its thread's trap and passes every other
// bus error on to the handler installed before it, or to the default action.
struct BusTrap {
  sigjmp_buf Jump;
  volatile sig_atomic_t Armed = 0;
};
thread_local BusTrap bus_trap;
struct sigaction previous_bus_action {};
std::once_flag bus_handler_once;

void OnBusError(int sig, siginfo_t* info, void* context) {
  BusTrap& trap = bus_trap;
  if (trap.Armed != 0) {
    trap.Armed = 0;
    siglongjmp(trap.Jump, 1);
  }
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0) {
    if (previous_bus_action.sa_sigaction != nullptr) {
      previous_bus_action.sa_sigaction(sig, info, context);
    }
    return;
  }
  if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(sig);
    return;
  }
  // The default action: a faulting access runs again and meets it; a sent signal is raised anew.
  signal(SIGBUS, SIG_DFL);
  if (info == nullptr || info->si_code <= 0) raise(SIGBUS);
}

void InstallBusHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: leaving the handler through the trap needs no signal mask restored, so neither
  // the trap nor the jump makes a system call.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGBUS, &action, &previous_bus_action);
}

// Copies through the calling thread's trap: false when a bus error ended the copy.
bool CopyTrapped(void* Buffer, const volatile unsigned char* Source, std::size_t Count) {
  if (sigsetjmp(bus_trap.Jump, 0) != 0) return false;
  bus_trap.Armed = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  auto* out = static_cast<unsigned char*>(Buffer);
  for (std::size_t i = 0; i < Count; ++i) out[i] = Source[i];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  bus_trap.Armed = 0;
  return true;
}

}  // namespace

const void* OSMapFileHead(OSHandle Handle, std::size_t& Length) {
  static const long page = sysconf(_SC_PAGESIZE);
  Length = page > 0 ? static_cast<std::size_t>(page) : 4096;
  std::call_once(bus_handler_once, InstallBusHandler);
  void* address = mmap(nullptr, Length, PROT_READ, MAP_SHARED, Handle, 0);
  if (address == MAP_FAILED) {
    Fail(errno);
    return nullptr;
  }
  return address;
}

void OSUnmapFileHead(const void* Address, std::size_t Length) {
  if (Address != nullptr) munmap(const_cast<void*>(Address), Length);
}

bool OSReadFileHead(const void* Address, std::size_t Length, void* Buffer, std::size_t Count,
                    std::uint64_t Offset) {
  if (Address == nullptr || Offset > Length || Count > Length - Offset) return false;
  if (faults_armed.load(std::memory_order_acquire)) return false;
  return CopyTrapped(Buffer, static_cast<const volatile unsigned char*>(Address) + Offset, Count);
}

// ---- Test faults

void OSInjectFault(OSFaultPoint Point, int Error, int Count, int Skip) {
  std::lock_guard guard(fault_mutex);
  faults[static_cast<std::size_t>(Point)] = {Error, Count, Skip};
  faults_armed.store(true, std::memory_order_release);
}

void OSClearFaults() {
  std::lock_guard guard(fault_mutex);
  faults.fill({});
  faults_armed.store(false, std::memory_order_release);
}

std::uint64_t OSFolderSyncCount() {
  return folder_syncs.load(std::memory_order_relaxed);
}

std::uint64_t OSChangeCallCount() {
  return change_calls.load(std::memory_order_relaxed);
}

void OSSetDiskWatch(OSDiskWatch* Watch) {
  disk_watch.store(Watch, std::memory_order_release);
}

}  // namespace engine
