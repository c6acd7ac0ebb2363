// A power-cut file layer for tests, beside the real one: it sees every change the OS layer makes
// to the files and entries of one folder (as the OS layer's disk watch) and keeps what a power
// cut at any moment could leave of them.
//
// Model. A file's bytes and size reach the disk at its flush (OSFlushFile); a folder's entries
// (files made, deleted, renamed) at the folder's flush (OSSyncFolderOf). Until then the disk
// may hold any part of what was written: Cut gives each file as it was at its last flush, with
// each 512-byte sector written since then either kept as written last or left as it was, and
// its size either the flushed one or the last one, each chosen at random (a file may also lose
// all of it or keep all of it); and the folder's entries as they were at its last flush with
// any subset of the changes made since: POSIX orders none of them before the folder's sync.
// Each change (a file made, a name deleted, a rename) lands or not on its own, with a chance
// drawn anew for each cut (so that cuts keeping none, all or a few of them all come up), and
// those that land are applied in the order they were made: a rename that lands takes its file
// from its old name to its new one (replacing what the new name held there), and one whose old
// name holds nothing at that point (the change that made it or brought it there did not land)
// names its file nowhere. A change that depends on an earlier one thus lands as a file system
// without ordering could show it for each name: rename X to Y then Y to Z, with only the
// second landing, leaves X and no Z. A file is known by its device and inode while
// a name in the folder holds it, so a file renamed after a write keeps its bytes, and one
// deleted keeps them for a cut that brings its name back (its inode may serve a new file).
//
// Only the watched folder is kept: files elsewhere (a session's private folder) are ignored.
// The layer is installed by its constructor, which takes the folder's files as they are then as
// flushed, and removed by its destructor. Its calls come from the engine's threads inside the
// engine's file sections; it takes a lock of its own, which it never holds while it calls out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/OsLayer.h"

namespace engine::durability {

// The files of a folder as a power cut left them: name -> bytes.
using TFolderImage = std::map<std::string, std::string>;

// Writes Image's files into Folder (which must exist and be empty).
void WriteImage(const TFolderImage& image, const std::string& folder);

class TPowerCutDisk final : public OSDiskWatch {
 public:
  // Watches Folder (a path, with or without a final "/"), whose files as they are now count as
  // flushed, and installs itself as the OS layer's disk watch.
  explicit TPowerCutDisk(std::string folder);
  // Removes the watch.
  ~TPowerCutDisk();
  TPowerCutDisk(const TPowerCutDisk&) = delete;
  TPowerCutDisk& operator=(const TPowerCutDisk&) = delete;

  // Called after each change to the watched folder is recorded (outside the layer's lock), with
  // the number of changes so far: the place for a test to cut.
  std::function<void(std::uint64_t changes)> AfterChange;

  // What a power cut now could leave of the folder (see the model above).
  TFolderImage Cut(std::mt19937& random);
  // The folder as it is now: every change kept (for checking the model against the disk).
  TFolderImage Current();
  // What the watch met that it cannot model (a file brought in from outside the folder);
  // empty when nothing.
  std::string Problem();

  void Wrote(const OSFileId& file, std::uint64_t offset, const void* bytes,
             std::size_t count) override;
  void Resized(const OSFileId& file, std::uint64_t size) override;
  void Flushed(const OSFileId& file) override;
  void Created(const std::string& path, const OSFileId& file) override;
  void Deleted(const std::string& path) override;
  void Renamed(const std::string& from, const std::string& to) override;
  void FolderFlushed(const std::string& folder) override;

 private:
  static constexpr std::uint64_t kSector = 512;

  struct TFile {
    OSFileId Id;
    std::string Current;
    std::string Flushed;
    // Sectors written (or cut) since the last flush.
    std::set<std::uint64_t> Dirty;
  };
  struct TEntryChange {
    std::string Name;      // made, deleted or renamed from
    std::string NewName;   // renamed to (empty otherwise)
    std::size_t File = 0;  // made
    bool Made = false;
  };

  // The name within the folder of Path, or empty when Path lies elsewhere.
  std::string NameIn(const std::string& path) const;
  void Changed();
  // The file a name of the folder holds now with the id, or null.
  TFile* Live(const OSFileId& id);
  static void Apply(const TEntryChange& change, std::map<std::string, std::size_t>& entries);
  std::string CutFile(const TFile& file, std::mt19937& random) const;

  std::string FFolder;
  std::mutex FMutex;
  // Every file the folder held, by number; the entries name them by number.
  std::vector<TFile> FFiles;
  std::map<OSFileId, std::size_t> FLive;
  std::map<std::string, std::size_t> FEntries;
  std::map<std::string, std::size_t> FFlushedEntries;
  std::vector<TEntryChange> FPending;
  std::uint64_t FChanges = 0;
  std::string FProblem;
};

}  // namespace engine::durability
