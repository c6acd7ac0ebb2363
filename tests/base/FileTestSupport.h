// Helpers of the OS- and file-layer tests: a scratch folder, small file helpers, and a child
// process that talks to its parent through two pipes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/base/FileList.h"
#include "engine/base/OsLayer.h"

namespace engine::test {

// The number in the environment variable Name (the long runs of the probes set their sizes and
// seeds so), Fallback when it is not set.
inline int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// A fresh folder, removed with its contents at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && base[0] == '/' ? base : "/tmp") + "/oslayer-XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
    path_ = path;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder with "/" appended.
  std::string Path() const { return path_ + "/"; }
  std::string operator/(const std::string& name) const { return Path() + name; }

 private:
  std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool OnDisk(const std::string& path) {
  return std::filesystem::exists(path);
}

// Copies every file of the folder From into the folder To (ending with "/"), which must exist.
inline void CopyFolder(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(entry.path(), to + entry.path().filename().string());
  }
}

// A forked child. The child runs its body, which talks to the parent with Send and Receive,
// and exits with the body's result (98 when it throws); the parent talks to it the same way and
// Waits for it, or Kills it. The child starts with a file registry of its own and opens its own
// files after the fork: descriptors inherited from the parent would share the parent's locks.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      FreeFileList();
      int result = 99;
      try {
        result = body(*this);
      } catch (const std::exception&) {
        result = 98;
      }
      _exit(result);
    }
    close(to_child[0]);
    close(to_parent[1]);
    in_ = to_parent[0];
    out_ = to_child[1];
  }
  ~ChildProcess() {
    if (pid_ > 0) Wait();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Send(char c) {
    if (write(out_, &c, 1) != 1) std::abort();
  }
  // The next byte from the other side, 0 when it has gone.
  char Receive() {
    char c = 0;
    return read(in_, &c, 1) == 1 ? c : 0;
  }
  void SendResult(bool ok) { Send(ok ? '1' : '0'); }
  void SendCode(std::uint16_t code) {
    Send(static_cast<char>(code & 0xFF));
    Send(static_cast<char>(code >> 8));
  }
  std::uint16_t ReceiveCode() {
    const auto low = static_cast<unsigned char>(Receive());
    const auto high = static_cast<unsigned char>(Receive());
    return static_cast<std::uint16_t>(low | high << 8);
  }
  void Kill() { kill(pid_, SIGKILL); }
  // The child's exit code (-1 when it did not exit normally).
  int Wait() {
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(in_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace engine::test
