// libmspack's cabinet decompressor over POSIX descriptors.
//
// libmspack is C: nothing may unwind through it. An exception thrown by a handler during
// Extract is caught in the hook, fails the write that raised it (which stops the extraction),
// and is thrown again once libmspack has returned.
#include "server/CabinetDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace server {

namespace {

// What an open file of the decoder is.
struct OpenFile : mspack_file {
  int fd = -1;
  CabinetDecoder* owner = nullptr;
  bool output = false;
};

OpenFile* AsOpen(mspack_file* file) {
  return static_cast<OpenFile*>(file);
}

}  // namespace

// The hooks libmspack calls; they reach the decoder through the system or the open file.
struct CabinetDecoderHooks {
  static CabinetDecoder* Owner(mspack_system* self) {
    return reinterpret_cast<CabinetDecoder::System*>(self)->owner;
  }

  static mspack_file* Open(mspack_system* self, const char* filename, int mode) {
    int flags;
    switch (mode) {
      case MSPACK_SYS_OPEN_READ:
        flags = O_RDONLY;
        break;
      case MSPACK_SYS_OPEN_WRITE:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
      default:
        return nullptr;  // the cabinet decompressor only reads and writes
    }
    CabinetDecoder* owner = Owner(self);
    const int fd = open(filename, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      owner->open_error_ = errno;
      return nullptr;
    }
    auto* file = new (std::nothrow) OpenFile;
    if (!file) {
      close(fd);
      owner->open_error_ = ENOMEM;
      return nullptr;
    }
    file->fd = fd;
    file->owner = owner;
    file->output = mode == MSPACK_SYS_OPEN_WRITE;
    return file;
  }

  static void Close(mspack_file* file) {
    OpenFile* open = AsOpen(file);
    if (close(open->fd) != 0) open->owner->Failed(errno);
    delete open;
  }

  static int Read(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpen(file);
    int done = 0;
    while (done < bytes) {
      const ssize_t n = read(open->fd, static_cast<char*>(buffer) + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<int>(n);
    }
    return done;
  }

  static int Write(mspack_file* file, void* buffer, int bytes) {
    OpenFile* open = AsOpen(file);
    int done = 0;
    while (done < bytes) {
      const ssize_t n = write(open->fd, static_cast<const char*>(buffer) + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        open->owner->Failed(errno);
        return -1;
      }
      done += static_cast<int>(n);
    }
    if (open->output) open->owner->Written(static_cast<std::size_t>(bytes));
    return open->owner->pending_ ? -1 : done;
  }

  static int Seek(mspack_file* file, off_t offset, int mode) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    OpenFile* open = AsOpen(file);
    if (mode < 0 || mode > 2 || lseek(open->fd, offset, kWhence[mode]) < 0) {
      open->owner->Failed(mode < 0 || mode > 2 ? EINVAL : errno);
      return -1;
    }
    return 0;
  }

  static off_t Tell(mspack_file* file) { return lseek(AsOpen(file)->fd, 0, SEEK_CUR); }

  // libmspack's warnings (extra bytes after a cabinet and the like) are not errors.
  static void Message(mspack_file*, const char*, ...) {}

  static void* Alloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
  static void Free(void* pointer) { std::free(pointer); }
  static void Copy(void* source, void* target, std::size_t bytes) {
    std::memmove(target, source, bytes);
  }
};

CabinetDecoder::CabinetDecoder(WrittenHandler OnWritten, FailureHandler OnFailure)
    : on_written_(std::move(OnWritten)), on_failure_(std::move(OnFailure)) {
  int selftest;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK) throw std::logic_error("libmspack was built with another off_t");
  system_.calls = mspack_system{&CabinetDecoderHooks::Open,
                                &CabinetDecoderHooks::Close,
                                &CabinetDecoderHooks::Read,
                                &CabinetDecoderHooks::Write,
                                &CabinetDecoderHooks::Seek,
                                &CabinetDecoderHooks::Tell,
                                &CabinetDecoderHooks::Message,
                                &CabinetDecoderHooks::Alloc,
                                &CabinetDecoderHooks::Free,
                                &CabinetDecoderHooks::Copy,
                                nullptr};
  system_.owner = this;
  decompressor_ = mspack_create_cab_decompressor(&system_.calls);
  if (!decompressor_) throw std::bad_alloc();
  // A 64 KB input buffer instead of libmspack's 4 KB: a stored folder is copied in a sixteenth
  // of the reads, and MSZIP runs no slower.
  decompressor_->set_param(decompressor_, MSCABD_PARAM_DECOMPBUF, 65536);
}

CabinetDecoder::~CabinetDecoder() {
  if (cabinet_) decompressor_->close(decompressor_, cabinet_);
  mspack_destroy_cab_decompressor(decompressor_);
}

int CabinetDecoder::Open(const std::string& Path) {
  if (cabinet_) {
    decompressor_->close(decompressor_, cabinet_);
    cabinet_ = nullptr;
  }
  path_ = Path;
  cabinet_ = decompressor_->open(decompressor_, path_.c_str());
  return cabinet_ ? MSPACK_ERR_OK : decompressor_->last_error(decompressor_);
}

int CabinetDecoder::Extract(const mscabd_file& File, const std::string& OutputPath) {
  const int result =
      decompressor_->extract(decompressor_, const_cast<mscabd_file*>(&File), OutputPath.c_str());
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  return result;
}

void CabinetDecoder::Written(std::size_t bytes) {
  if (!on_written_ || pending_) return;
  try {
    on_written_(bytes);
  } catch (...) {
    pending_ = std::current_exception();
  }
}

void CabinetDecoder::Failed(int error) {
  if (failure_ == 0) failure_ = error;
  if (!on_failure_ || pending_) return;
  try {
    on_failure_(error);
  } catch (...) {
    pending_ = std::current_exception();
  }
}

}  // namespace server
