// Helpers of the cabinet tests: running gcab and cabextract, a writer of small uncompressed
// cabinets whose names and header fields the tests choose (gcab refuses the names the tests
// need), and a snapshot of a folder tree to tell whether a run wrote anything.
//
// Cabinet layout written here: CFHEADER (36 bytes, then the next cabinet's name and disk when
// flag 2 is set), one CFFOLDER (8 bytes, no compression), one CFFILE per file (16 bytes and the
// name with its NUL), then the folder's CFDATA blocks (8 bytes and at most 32768 bytes of data,
// checksum 0 = none). All numbers little-endian.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/base/FileTestSupport.h"

namespace server::test {

using engine::test::ReadText;
using engine::test::ScratchFolder;
using engine::test::WriteText;

// Runs a program with Args (Args[0] is looked up in PATH) in Folder, its output to Out (when
// given) and its errors dropped; returns its exit status, -1 when it could not run.
inline int RunTool(const std::vector<std::string>& args, std::string* out = nullptr,
                   const std::string& folder = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of a hand-written cabinet.
struct CabEntry {
  std::string name;  // stored bytes as they are
  std::string data;
  std::uint16_t date = (41 << 9) | (3 << 5) | 4;  // 2021-03-04
  std::uint16_t time = (5 << 11) | (6 << 5) | 4;  // 05:06:08
  std::uint16_t attribs = 0x20;
};

inline void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An uncompressed cabinet of Entries; NextCabinet names a following part of a set.
inline std::string MakeCabinet(const std::vector<CabEntry>& entries,
                               const std::string& next_cabinet = {}) {
  std::string folder_data;
  std::string files;
  for (const CabEntry& e : entries) {
    Put32(files, static_cast<std::uint32_t>(e.data.size()));
    Put32(files, static_cast<std::uint32_t>(folder_data.size()));
    Put16(files, 0);  // folder 0
    Put16(files, e.date);
    Put16(files, e.time);
    Put16(files, e.attribs);
    files += e.name;
    files += '\0';
    folder_data += e.data;
  }
  std::string set_names;
  if (!next_cabinet.empty()) set_names = next_cabinet + '\0' + "disk2" + '\0';
  std::string blocks;
  std::uint32_t block_count = 0;
  for (std::size_t at = 0; at < folder_data.size(); at += 32768, ++block_count) {
    const std::string chunk = folder_data.substr(at, 32768);
    Put32(blocks, 0);
    Put16(blocks, static_cast<std::uint32_t>(chunk.size()));
    Put16(blocks, static_cast<std::uint32_t>(chunk.size()));
    blocks += chunk;
  }
  const std::uint32_t folder_at = 36 + static_cast<std::uint32_t>(set_names.size());
  const std::uint32_t files_at = folder_at + 8;
  const std::uint32_t data_at = files_at + static_cast<std::uint32_t>(files.size());
  const std::uint32_t total = data_at + static_cast<std::uint32_t>(blocks.size());
  std::string cab = "MSCF";
  Put32(cab, 0);
  Put32(cab, total);
  Put32(cab, 0);
  Put32(cab, files_at);
  Put32(cab, 0);
  cab += '\x03';
  cab += '\x01';
  Put16(cab, 1);  // folders
  Put16(cab, static_cast<std::uint32_t>(entries.size()));
  Put16(cab, next_cabinet.empty() ? 0 : 2);
  Put16(cab, 0x1234);  // set id
  Put16(cab, 0);       // index in the set
  cab += set_names;
  Put32(cab, data_at);
  Put16(cab, block_count);
  Put16(cab, 0);  // no compression
  return cab + files + blocks;
}

// What a folder tree holds: per relative path, "d" for a folder, "l:" and the target for a
// link, or the file's modification time and bytes.
using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  TreeSnapshot tree;
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[relative] = "l:" + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      tree[relative] = "d";
    } else {
      struct stat st;
      stat(it->path().c_str(), &st);
      tree[relative] = std::to_string(st.st_mtime) + ":" + ReadText(it->path().string());
    }
  }
  return tree;
}

// The file time of a local date and time.
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

inline void SetFileTime(const std::string& path, std::time_t time) {
  const timespec times[2] = {{time, 0}, {time, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace server::test
