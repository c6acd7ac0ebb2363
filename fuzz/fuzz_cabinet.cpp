// Feeds arbitrary bytes to the cabinet extractor as an archive file, listed and then extracted
// into a fresh folder. Each run either succeeds or fails with an error text; an archive whose
// listing fails also fails to extract; a failed extraction leaves its target folder empty; and
// nothing is ever written outside the target folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/CABFile.h"

namespace {

namespace fs = std::filesystem;

// The fuzzer's private folder, holding the archive and the target folder only; removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && base[0] == '/' ? base : "/tmp") + "/fuzzcab-XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
    path_ = path;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const WorkFolder work;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path archive = work.Path() / "in.cab";
  const fs::path target = work.Path() / "out";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  fs::remove_all(target);
  fs::create_directory(target);

  server::TCABFile cab;
  cab.CABFile = archive.string();
  cab.TargetPath = target.string();
  const bool listed = cab.ListFiles();
  if (!listed && cab.LastErrorText().empty()) std::abort();
  const bool extracted = cab.ExtractFiles();
  if (!extracted && (cab.LastErrorText().empty() || !fs::is_empty(target))) std::abort();
  if (!listed && extracted) std::abort();
  for (const auto& entry : fs::directory_iterator(work.Path())) {
    if (entry.path() != archive && entry.path() != target) std::abort();
  }
  return 0;
}
