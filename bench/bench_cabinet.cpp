// The cabinet extractor beside cabextract on the same archives. Setup writes 100 MB of files
// (20 files of 5 MB, half table-like text, half random bytes, in two folders) and packs them with
// gcab twice: stored (a 100 MB cabinet) and MSZIP. Each archive is then extracted into an empty
// folder by TCABFile::ExtractFiles and by `cabextract -q -d`, alternately, 5 times each; the
// folder is removed and the disk synced outside the timed part. After every run both outputs
// are checked to hold the bytes of the source (a difference or a failed run says CHECK FAILED and
// the program exits with 1). Prints the median times and the ratio ours / peer per archive.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Workloads.h"
#include "server/CABFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20;
constexpr std::size_t kFileSize = 5'000'000;
constexpr int kReps = 5;

// Runs a program (Args[0] looked up in PATH) in Folder; false unless it exits with 0.
bool Run(const std::vector<std::string>& args, const fs::path& folder = {}) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using bench::SplitMix64;

// Writes the source files; returns their names relative to Folder.
std::vector<std::string> MakeSource(const fs::path& folder) {
  SplitMix64 random(20261212);
  std::vector<std::string> names;
  fs::create_directories(folder / "db" / "datos");
  for (int i = 0; i < kFiles; ++i) {
    std::string bytes;
    bytes.reserve(kFileSize + 64);
    if (i % 2 == 0) {
      for (std::uint64_t row = 0; bytes.size() < kFileSize; ++row) {
        bytes += std::to_string(row) + ";CX" + std::to_string(random.Next() % 5000) + ";" +
                 std::to_string(random.Next() % 1000000) + ",25;Central Norte\r\n";
      }
    } else {
      while (bytes.size() < kFileSize) {
        const std::uint64_t v = random.Next();
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
    bytes.resize(kFileSize);
    const std::string name = (i % 2 == 0 ? "db/Tabla" : "db/datos/Blob") + std::to_string(i) +
                             (i % 2 == 0 ? ".DAT" : ".BLB");
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
    names.push_back(name);
  }
  return names;
}

std::uintmax_t TreeBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

bool SameTrees(const fs::path& a, const fs::path& b) {
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    const fs::path other = b / fs::relative(entry.path(), a);
    std::ifstream x(entry.path(), std::ios::binary), y(other, std::ios::binary);
    if (!y || !std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y)))
      return false;
  }
  return TreeBytes(a) == TreeBytes(b);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times one extraction into a fresh Out folder, in milliseconds; negative when it failed.
template <typename Extract>
double Timed(const fs::path& out, Extract extract) {
  fs::remove_all(out);
  sync();
  const auto start = Clock::now();
  const bool ok = extract();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return ok ? ms : -1;
}

}  // namespace

int main() {
  const fs::path folder = bench::MakeRunFolder("benchcab");
  const fs::path source = folder / "fuente";
  const std::vector<std::string> names = MakeSource(source);

  for (const bool compressed : {false, true}) {
    const char* kind = compressed ? "mszip" : "stored";
    const fs::path cabinet = folder / (std::string(kind) + ".cab");
    std::vector<std::string> args = {"gcab", "-c"};
    if (compressed) args.push_back("-z");
    args.push_back(cabinet.string());
    args.insert(args.end(), names.begin(), names.end());
    if (!Run(args, source)) {
      std::fprintf(stderr, "gcab failed\n");
      return 1;
    }
    std::printf("cabinet %-6s %.1f MB of files in %.1f MB\n", kind, TreeBytes(source) / 1e6,
                fs::file_size(cabinet) / 1e6);

    const fs::path ours_out = folder / "ours";
    const fs::path peer_out = folder / "peer";
    const std::string line = std::string("extract_") + kind + "_100MB";
    std::vector<double> ours, peer;
    for (int rep = 0; rep < kReps; ++rep) {
      ours.push_back(Timed(ours_out, [&] {
        server::TCABFile cab;
        cab.CABFile = cabinet.string();
        cab.TargetPath = ours_out.string();
        return cab.ExtractFiles();
      }));
      peer.push_back(Timed(peer_out, [&] {
        return Run({"cabextract", "-q", "-d", peer_out.string(), cabinet.string()});
      }));
      // Each side's run against the source, outside the timed part.
      const auto check = [&](const char* side, double ms, const fs::path& out) {
        const std::string run = line + " run " + std::to_string(rep + 1) + " (" + side + ")";
        if (ms < 0) {
          bench::CheckFailed(run, "the run failed");
        } else if (!SameTrees(source, out)) {
          bench::CheckFailed(run, "the extracted files differ from the source");
        }
      };
      check("ours", ours.back(), ours_out);
      check("cabextract", peer.back(), peer_out);
    }
    const double o = Median(ours), p = Median(peer);
    std::printf("ratio extract_%s_100MB ours/peer = %.2f (%.1f ms / %.1f ms)\n", kind, o / p, o, p);
  }
  fs::remove_all(folder);
  return bench::CheckStatus();
}
