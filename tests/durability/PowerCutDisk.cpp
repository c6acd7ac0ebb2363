/*
 * Keeps an in-memory double of one folder, with a flushed and a current state for both file bytes
 * and folder entries, and mixes the two at random into what a power loss could leave. The watch
 * callbacks update the current state under FMutex, then release it before calling Changed. Entries
 * map names to positions in FFiles, which only grows, so flushed entries and pending changes can
 * still name a file since deleted or replaced. Cut replays a random part of FPending over the
 * flushed entries, and CutFile then mixes the bytes of each file still named.
 */
#include "tests/durability/PowerCutDisk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine::durability {

namespace {

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void WriteImage(const TFolderImage& image, const std::string& folder) {
  for (const auto& [name, bytes] : image) {
    std::ofstream(WithoutSlash(folder) + "/" + name, std::ios::binary) << bytes;
  }
}

TPowerCutDisk::TPowerCutDisk(std::string folder) : FFolder(WithoutSlash(std::move(folder))) {
  for (const auto& entry : std::filesystem::directory_iterator(FFolder)) {
    if (!entry.is_regular_file()) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0) continue;
    const OSFileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    std::ifstream in(entry.path(), std::ios::binary);
    TFile& file = FFiles.emplace_back();
    file.Id = id;
    file.Current.assign(std::istreambuf_iterator<char>(in), {});
    file.Flushed = file.Current;
    FLive[id] = FFiles.size() - 1;
    FEntries[entry.path().filename().string()] = FFiles.size() - 1;
  }
  FFlushedEntries = FEntries;
  // Installed last: the maps above are filled without the lock, so no callback may arrive before
  // they are complete.
  OSSetDiskWatch(this);
}

TPowerCutDisk::~TPowerCutDisk() {
  // Sets null rather than an earlier watch, so a test that nests a second layer must install the
  // outer one again afterwards.
  OSSetDiskWatch(nullptr);
}

std::string TPowerCutDisk::NameIn(const std::string& path) const {
  const std::size_t slash = path.find_last_of('/');
  // The match is textual: with FFolder "/t/a", the path "/t/a/x" gives "x", while "/t/a/b/x" is
  // compared as "/t/a/b" and gives the empty name.
  if (slash == std::string::npos || path.compare(0, slash, FFolder) != 0 ||
      slash != FFolder.size()) {
    return {};
  }
  return path.substr(slash + 1);
}

// The pointer goes into a vector: use it only under FMutex and before another file is added to
// FFiles.
TPowerCutDisk::TFile* TPowerCutDisk::Live(const OSFileId& id) {
  const auto it = FLive.find(id);
  return it == FLive.end() ? nullptr : &FFiles[it->second];
}

void TPowerCutDisk::Changed() {
  if (AfterChange) AfterChange(FChanges);
}

void TPowerCutDisk::Wrote(const OSFileId& id, std::uint64_t offset, const void* bytes,
                          std::size_t count) {
  {
    std::lock_guard guard(FMutex);
    TFile* live = Live(id);
    // With a count of zero at offset 0, offset + count - 1 below would wrap.
    if (live == nullptr || count == 0) return;
    TFile& file = *live;
    if (file.Current.size() < offset + count) file.Current.resize(offset + count, '\0');
    file.Current.replace(offset, count, static_cast<const char*>(bytes), count);
    // Offset 500 with count 20 covers bytes 500 to 519, so sectors 0 and 1 both turn dirty.
    for (std::uint64_t s = offset / kSector; s <= (offset + count - 1) / kSector; ++s) {
      file.Dirty.insert(s);
    }
    ++FChanges;
  }
  // Called after the guard is gone, since AfterChange may call Cut, which locks the same
  // non-recursive mutex.
  Changed();
}

void TPowerCutDisk::Resized(const OSFileId& id, std::uint64_t size) {
  {
    std::lock_guard guard(FMutex);
    TFile* live = Live(id);
    if (live == nullptr) return;
    TFile& file = *live;
    const std::uint64_t old = file.Current.size();
    if (old == size) return;
    file.Current.resize(size, '\0');
    // The sectors between the two ends: a cut that lands keeps nothing there, a growth zeros.
    for (std::uint64_t s = std::min(old, size) / kSector; s <= std::max(old, size) / kSector; ++s) {
      file.Dirty.insert(s);
    }
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::Flushed(const OSFileId& id) {
  {
    std::lock_guard guard(FMutex);
    TFile* live = Live(id);
    if (live == nullptr) return;
    // Only the bytes become durable: while the file's creation is still in FPending, a cut can
    // leave its name out.
    live->Flushed = live->Current;
    live->Dirty.clear();
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::Created(const std::string& path, const OSFileId& id) {
  {
    std::lock_guard guard(FMutex);
    const std::string name = NameIn(path);
    if (name.empty()) return;
    const auto entry = FEntries.find(name);
    // The name already holds this very file, so there is no entry change to record.
    if (entry != FEntries.end() && FFiles[entry->second].Id == id) return;
    // A new file, though its inode may be one a deleted file had.
    FFiles.emplace_back().Id = id;
    FLive[id] = FFiles.size() - 1;
    TEntryChange change{name, {}, FFiles.size() - 1, true};
    Apply(change, FEntries);
    FPending.push_back(std::move(change));
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::Deleted(const std::string& path) {
  {
    std::lock_guard guard(FMutex);
    const std::string name = NameIn(path);
    const auto entry = FEntries.find(name);
    if (name.empty() || entry == FEntries.end()) return;
    // Detaches the id, so a later write through it cannot alter the bytes a cut may bring back.
    FLive.erase(FFiles[entry->second].Id);
    TEntryChange change{name, {}, 0, false};
    Apply(change, FEntries);
    FPending.push_back(std::move(change));
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::Renamed(const std::string& from, const std::string& to) {
  {
    std::lock_guard guard(FMutex);
    const std::string oldName = NameIn(from);
    const std::string newName = NameIn(to);
    if (oldName.empty() && newName.empty()) return;
    if (oldName.empty() || newName.empty() || FEntries.count(oldName) == 0) {
      // FEntries stays as it was and AfterChange is not called, so the double may differ from the
      // disk from here on.
      FProblem = "a file moved between the folder and another: " + from + " -> " + to;
      return;
    }
    TEntryChange change{oldName, newName, 0, false};
    Apply(change, FEntries);
    FPending.push_back(std::move(change));
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::FolderFlushed(const std::string& folder) {
  {
    std::lock_guard guard(FMutex);
    if (WithoutSlash(folder) != FFolder) return;
    // File bytes are untouched here: a new file whose name is now durable but which was never
    // flushed itself can come out of a cut empty.
    FFlushedEntries = FEntries;
    FPending.clear();
    ++FChanges;
  }
  Changed();
}

void TPowerCutDisk::Apply(const TEntryChange& change, std::map<std::string, std::size_t>& entries) {
  if (change.Made) {
    entries[change.Name] = change.File;
  } else if (change.NewName.empty()) {
    entries.erase(change.Name);
  } else if (const auto it = entries.find(change.Name); it != entries.end()) {
    // Read before the erase, which ends the iterator.
    const std::size_t file = it->second;
    entries.erase(it);
    entries[change.NewName] = file;
  }
}

std::string TPowerCutDisk::CutFile(const TFile& file, std::mt19937& random) const {
  // Lost, kept whole, or kept sector by sector.
  const int fate = std::uniform_int_distribution<int>(0, 3)(random);
  // One draw in four loses everything, one keeps everything, and the other two go on to the mix
  // below.
  if (fate == 0 || file.Dirty.empty()) return file.Flushed;
  if (fate == 1) return file.Current;
  std::bernoulli_distribution coin(0.5);
  const std::uint64_t size = coin(random) ? file.Current.size() : file.Flushed.size();
  std::string bytes = file.Flushed;
  bytes.resize(size, '\0');
  for (const std::uint64_t sector : file.Dirty) {
    const std::uint64_t from = sector * kSector;
    if (from >= size || !coin(random)) continue;
    // Say 1000 flushed bytes were cut to 600 and the old size is drawn. For dirty sector 1, from
    // is 512 and to is min(1024, 1000, 600) = 600, so bytes 512 to 599 come from Current and 600
    // to 999 are zeroed below. For a sector wholly past Current, to falls below from, and the next
    // test keeps the unsigned difference from wrapping.
    const std::uint64_t to = std::min({from + kSector, size, std::uint64_t{file.Current.size()}});
    if (to > from) bytes.replace(from, to - from, file.Current, from, to - from);
    // Past the last size the sector holds nothing written: a cut that landed.
    if (from + kSector > file.Current.size() && size > file.Current.size()) {
      const std::uint64_t start = std::max(from, std::uint64_t{file.Current.size()});
      const std::uint64_t end = std::min(from + kSector, size);
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                bytes.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    }
  }
  return bytes;
}

TFolderImage TPowerCutDisk::Cut(std::mt19937& random) {
  std::lock_guard guard(FMutex);
  std::map<std::string, std::size_t> entries = FFlushedEntries;
  // With ten pending changes, a fixed chance of one half would keep all ten in about one cut of
  // 1024; a chance drawn evenly from 0 to 1 does so in about one of 11.
  std::bernoulli_distribution lands(std::uniform_real_distribution<double>(0, 1)(random));
  for (const TEntryChange& change : FPending) {
    if (lands(random)) Apply(change, entries);
  }
  TFolderImage image;
  for (const auto& [name, file] : entries) image[name] = CutFile(FFiles[file], random);
  return image;
}

TFolderImage TPowerCutDisk::Current() {
  std::lock_guard guard(FMutex);
  TFolderImage image;
  for (const auto& [name, file] : FEntries) image[name] = FFiles[file].Current;
  return image;
}

std::string TPowerCutDisk::Problem() {
  std::lock_guard guard(FMutex);
  return FProblem;
}

}  // namespace engine::durability
