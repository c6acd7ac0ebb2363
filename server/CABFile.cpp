// The cabinet extractor over libmspack (CabinetDecoder).
//
// A run reads the archive's headers once, keeps libmspack's file entries in Target records in
// archive order, and extracts through an Extraction, which owns everything the run has made
// until it is committed: the folders it created, the hidden files it decompressed into, and the
// OS-layer handles that hold the files to be replaced. Destroying an Extraction that was not
// committed closes the handles, deletes the hidden files and removes the folders it created
// (the last made first), so a run that fails, or whose event handler throws, leaves the disk
// as it found it. Committing exchanges each hidden file with the file it replaces, and undoes
// the exchanges made when one fails.
#include "server/CABFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/base/DateUtils.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "server/CabinetDecoder.h"
#include "server/CabinetNames.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr char kSignature[] = {'M', 'S', 'C', 'F'};

std::string SystemMessage(int error) {
  return std::strerror(error);
}

// The cause of a libmspack failure while decompressing, for the error text.
std::string DecoderFailure(int code) {
  switch (code) {
    case MSPACK_ERR_READ:
      return "faltan datos";
    case MSPACK_ERR_CHECKSUM:
      return "suma de verificación errónea";
    case MSPACK_ERR_DECRUNCH:
      return "datos comprimidos inválidos";
    case MSPACK_ERR_NOMEMORY:
      return "memoria insuficiente";
    default:
      return "formato inválido";
  }
}

// A path given by the caller, with "/" between its folders.
std::string GivenPath(const std::string& path) {
  return engine::NormalizePathDelimiters(path);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

// Whether Path lies in Folder or below it (both absolute, without links or "..").
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;  // the empty name after a trailing "/"
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// The local time of a stored date and time, as a file time; nothing when the stored date is
// invalid.
std::optional<std::time_t> LocalFileTime(const mscabd_file& file) {
  if (!engine::EncodeDate(file.date_y, file.date_m, file.date_d) ||
      !engine::EncodeTime(file.time_h, file.time_m, file.time_s, 0))
    return std::nullopt;
  std::tm local{};
  local.tm_year = file.date_y - 1900;
  local.tm_mon = file.date_m - 1;
  local.tm_mday = file.date_d;
  local.tm_hour = file.time_h;
  local.tm_min = file.time_m;
  local.tm_sec = file.time_s;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::int64_t EngineTimestamp(const mscabd_file& file) {
  const auto day = engine::EncodeDate(file.date_y, file.date_m, file.date_d);
  const auto time = engine::EncodeTime(file.time_h, file.time_m, file.time_s, 0);
  if (!day || !time) return 0;
  return std::int64_t{*day} * engine::kMsPerDay + *time;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The name under which Name exists in Folder: Name itself, else the first entry whose name
// differs only in case (language-0 upper case of the Windows-1252 names), the entry the
// engine's OS layer opens for that name; nothing when there is none.
std::optional<std::string> ExistingName(const std::string& folder, const std::string& name) {
  struct stat st;
  if (lstat(Join(folder, name).c_str(), &st) == 0) return name;
  const auto wanted = engine::Utf8ToWin1252(name);
  if (!wanted) return std::nullopt;
  const std::string upper = engine::UpperText(*wanted);
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  while (const dirent* entry = readdir(dir.get())) {
    const auto entry_name = engine::Utf8ToWin1252(entry->d_name);
    if (entry_name && engine::UpperText(*entry_name) == upper) return std::string(entry->d_name);
  }
  return std::nullopt;
}

}  // namespace

// One file of the archive on its way to the disk.
struct TCABFile::Target {
  const mscabd_file* file = nullptr;  // libmspack's entry, owned by the decoder
  std::size_t entry = 0;              // its index in CABFileContents
  std::vector<std::string> parts;     // the checked parts of its stored name
  std::string folder;                 // absolute folder that receives it
  std::string path;                   // absolute path it is written to
  bool skipped = false;               // kept by OnOverWriteFile, or replaced by a later file
  bool replaces = false;              // an existing file is replaced
  std::string staged;                 // the hidden file it was decompressed into
};

// Everything a run has made, undone unless committed.
class TCABFile::Extraction {
 public:
  Extraction() = default;
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;
  ~Extraction() {
    for (const engine::OSHandle handle : holds_) engine::OSCloseFile(handle);
    for (const std::string& file : staged_) unlink(file.c_str());
    for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder)
      rmdir(folder->c_str());
  }

  // Keeps an OS-layer handle open until the run ends.
  void Hold(engine::OSHandle handle) { holds_.push_back(handle); }

  // Creates Folder (absolute) with every missing parent; false with errno set on failure.
  bool ForceFolder(const std::string& folder) {
    std::string path;
    for (std::size_t start = 1; start <= folder.size();) {
      std::size_t end = folder.find('/', start);
      if (end == std::string::npos) end = folder.size();
      path = folder.substr(0, end);
      start = end + 1;
      if (path.size() == 1) continue;  // a "//" at the start
      struct stat st;
      if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) continue;
        errno = ENOTDIR;
        return false;
      }
      if (errno != ENOENT) return false;
      if (mkdir(path.c_str(), 0777) != 0) return false;
      created_.push_back(path);
    }
    return true;
  }

  // A new empty hidden file in Folder; empty with errno set on failure.
  std::string NewStagingFile(const std::string& folder) {
    for (;;) {
      std::string name =
          Join(folder, ".~cab" + std::to_string(getpid()) + "." + std::to_string(next_staging_++));
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        close(fd);
        staged_.push_back(name);
        return name;
      }
      if (errno != EEXIST) return {};
    }
  }

  // Puts every staged file in place of its target, in order. A file that replaces another is
  // exchanged with it (renameat2 with RENAME_EXCHANGE): the old file waits under the staged
  // name and is deleted with the staged files when the run ends. When a rename fails, those
  // already done are undone (exchanged back, a new file moved back to its staged name) and its
  // errno is returned, with Failed naming its target; 0 when every file is in place. On a file
  // system that cannot exchange, a file replaces the old one outright, which stays undone.
  int Commit(const std::vector<Target>& targets, std::string& failed) {
    enum class Move { New, Exchanged, Replaced };
    std::vector<std::pair<const Target*, Move>> done;
    for (const Target& target : targets) {
      if (target.skipped) continue;
      const char* staged = target.staged.c_str();
      const char* path = target.path.c_str();
      Move move = target.replaces ? Move::Exchanged : Move::New;
      int result = move == Move::Exchanged
                       ? renameat2(AT_FDCWD, staged, AT_FDCWD, path, RENAME_EXCHANGE)
                       : rename(staged, path);
      if (result != 0 && move == Move::Exchanged && (errno == EINVAL || errno == ENOSYS)) {
        move = Move::Replaced;
        result = rename(staged, path);
      }
      if (result != 0) {
        const int error = errno;
        for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
          const char* undo_staged = undo->first->staged.c_str();
          const char* undo_path = undo->first->path.c_str();
          if (undo->second == Move::Exchanged)
            renameat2(AT_FDCWD, undo_staged, AT_FDCWD, undo_path, RENAME_EXCHANGE);
          else if (undo->second == Move::New)
            rename(undo_path, undo_staged);
        }
        failed = target.path;
        return error;
      }
      done.emplace_back(&target, move);
    }
    // What is left under the staged names: the replaced files.
    staged_.clear();
    for (const auto& [target, move] : done)
      if (move == Move::Exchanged) staged_.push_back(target->staged);
    created_.clear();
    return 0;
  }

 private:
  std::vector<engine::OSHandle> holds_;
  std::vector<std::string> staged_;
  std::vector<std::string> created_;
  unsigned next_staging_ = 0;
};

bool TCABFile::Fail(TCABError error, std::string text) {
  error_ = error;
  error_text_ = std::move(text);
  return false;
}

void TCABFile::RaiseError(int error) {
  if (OnError) OnError(*this, "Error", SystemMessage(error));
}

bool TCABFile::ListFiles() {
  contents_.clear();
  error_ = TCABError::None;
  error_text_.clear();
  CabinetDecoder decoder(nullptr, [this](int error) { RaiseError(error); });
  std::vector<Target> targets;
  return ReadListing(decoder, targets);
}

bool TCABFile::ExtractFiles() {
  contents_.clear();
  error_ = TCABError::None;
  error_text_.clear();
  CabinetDecoder decoder(
      [this](std::size_t bytes) {
        current_written_ += static_cast<std::int64_t>(bytes);
        if (OnDecompressProgress)
          OnDecompressProgress(*this, current_name_, current_written_, current_size_);
      },
      [this](int error) { RaiseError(error); });
  std::vector<Target> targets;
  if (!ReadListing(decoder, targets)) return false;
  Extraction extraction;
  if (!PlanExtraction(targets, extraction) || !Decompress(decoder, targets, extraction))
    return false;
  std::string failed;
  if (const int error = extraction.Commit(targets, failed))
    return Fail(TCABError::WriteFailed,
                "No se pudo escribir " + failed + ": " + SystemMessage(error));
  return true;
}

// Opens the archive in the decoder: a whole, single cabinet.
bool TCABFile::OpenArchive(CabinetDecoder& decoder) {
  const std::string path = GivenPath(CABFile);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return Fail(TCABError::CannotOpen,
                "No se pudo abrir el archivo " + path + ": " + SystemMessage(errno));
  struct stat st;
  char signature[sizeof kSignature] = {};
  const bool has_signature =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      read(fd, signature, sizeof signature) == sizeof signature &&
      std::equal(std::begin(signature), std::end(signature), std::begin(kSignature));
  close(fd);
  if (!has_signature) return Fail(TCABError::NotCabinet, path + " no es un archivo CAB.");

  const int result = decoder.Open(path);
  switch (result) {
    case MSPACK_ERR_OK:
      break;
    case MSPACK_ERR_OPEN:
      return Fail(TCABError::CannotOpen, "No se pudo abrir el archivo " + path + ": " +
                                             SystemMessage(decoder.OpenError()));
    case MSPACK_ERR_SIGNATURE:
      return Fail(TCABError::NotCabinet, path + " no es un archivo CAB.");
    case MSPACK_ERR_READ:
      return Fail(TCABError::Truncated, "El archivo CAB " + path + " está incompleto.");
    default:
      return Fail(TCABError::Damaged,
                  "El archivo CAB " + path + " está dañado (" + DecoderFailure(result) + ").");
  }
  const mscabd_cabinet& cabinet = *decoder.Cabinet();
  if (cabinet.length > static_cast<std::uint64_t>(st.st_size))
    return Fail(TCABError::Truncated, "El archivo CAB " + path + " está incompleto.");
  if (cabinet.flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB))
    return Fail(TCABError::CabinetSet,
                "El archivo CAB " + path + " es parte de un conjunto de varios archivos.");
  return true;
}

// Reads the archive's file entries into CABFileContents and Targets, and checks their names.
bool TCABFile::ReadListing(CabinetDecoder& decoder, std::vector<Target>& targets) {
  if (!OpenArchive(decoder)) return false;
  std::optional<std::size_t> bad;
  for (const mscabd_file* file = decoder.Cabinet()->files; file; file = file->next) {
    const auto name = StoredNameText(file->filename, file->attribs & MSCAB_ATTRIB_UTF_NAME);
    auto parts = name ? SplitStoredName(*name) : std::nullopt;
    if (!parts && !bad) bad = contents_.size();
    TCABFileEntry& entry = contents_.emplace_back();
    entry.Name = name ? *name : engine::Win1252ToUtf8(file->filename);
    entry.Size = file->length;
    entry.DateTime = EngineTimestamp(*file);
    Target& target = targets.emplace_back();
    target.file = file;
    target.entry = contents_.size() - 1;
    if (parts) target.parts = std::move(*parts);
  }
  if (bad)
    return Fail(TCABError::BadName,
                "Nombre no permitido en el archivo CAB: " + contents_[*bad].Name);
  return CheckTargets(targets);
}

// Places every target below the target folder, and refuses a name used both as a file and as
// a folder, one whose existing folders lead out of the target folder through a link, and one
// too long for the file system (a part over NAME_MAX bytes, a path of PATH_MAX or more).
bool TCABFile::CheckTargets(std::vector<Target>& targets) {
  std::error_code error;
  const std::string given = GivenPath(TargetPath);
  fs::path root = given.empty() ? fs::current_path(error) : fs::absolute(given, error);
  if (error)
    return Fail(TCABError::CreateFailed,
                "No se pudo crear la carpeta " + given + ": " + error.message());
  root = root.lexically_normal();
  if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
  const fs::path real_root = fs::weakly_canonical(root, error);
  if (error)
    return Fail(TCABError::CreateFailed,
                "No se pudo crear la carpeta " + root.string() + ": " + error.message());

  std::unordered_set<std::string> folders;
  for (const Target& target : targets) {
    std::string relative;
    for (std::size_t i = 0; i + 1 < target.parts.size(); ++i) {
      relative += (i ? "/" : "") + target.parts[i];
      folders.insert(relative);
    }
  }
  for (Target& target : targets) {
    std::string relative;
    std::string path = root.string();
    bool existing = true;
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
      relative += (i ? "/" : "") + target.parts[i];
      if (i + 1 == target.parts.size()) target.folder = path;
      path = Join(path, target.parts[i]);
      struct stat st;
      existing = existing && lstat(path.c_str(), &st) == 0;
      if (!existing || !S_ISLNK(st.st_mode)) continue;
      const fs::path real = fs::canonical(path, error);
      if (error || !IsInside(real, real_root))
        return Fail(TCABError::BadName, "El nombre " + contents_[target.entry].Name +
                                            " sale de la carpeta destino por un enlace simbólico.");
    }
    if (path.size() >= PATH_MAX ||
        std::any_of(target.parts.begin(), target.parts.end(),
                    [](const std::string& part) { return part.size() > NAME_MAX; }))
      return Fail(TCABError::BadName,
                  "Nombre demasiado largo en el archivo CAB: " + contents_[target.entry].Name);
    if (folders.count(relative))
      return Fail(TCABError::BadName, "El nombre " + contents_[target.entry].Name +
                                          " se usa como archivo y como carpeta.");
    target.path = path;
  }
  return true;
}

// Decides what each file does to the disk and creates the folders; writes no file.
bool TCABFile::PlanExtraction(std::vector<Target>& targets, Extraction& extraction) {
  std::map<std::string, Target*> planned;
  for (Target& target : targets) {
    const auto existing = ExistingName(target.folder, target.parts.back());
    if (existing) target.path = Join(target.folder, *existing);
    const auto earlier = planned.find(target.path);
    if (earlier != planned.end()) {
      earlier->second->skipped = true;
      target.replaces = earlier->second->replaces;
      earlier->second = &target;
      continue;
    }
    if (existing) {
      struct stat st;
      if (stat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail(TCABError::CreateFailed,
                    "No se pudo crear " + target.path + ": " + SystemMessage(EISDIR));
      bool allow = true;
      if (OnOverWriteFile) OnOverWriteFile(*this, target.path, allow);
      if (!allow) {
        target.skipped = true;
        continue;
      }
      // Only names the engine can hold can be held open by its openers.
      if (const auto engine_name = engine::Utf8ToWin1252(target.path)) {
        const engine::OSHandle handle =
            engine::OSOpenFile(*engine_name, engine::kModeReadWriteExclusive, false);
        if (handle == engine::kInvalidOSHandle) {
          const int error = engine::GetOSError();
          if (error == EAGAIN || error == EBUSY)
            return Fail(TCABError::FileInUse,
                        "El archivo " + target.path + " está en uso por otro proceso.");
          return Fail(TCABError::CreateFailed,
                      "No se pudo reemplazar " + target.path + ": " + SystemMessage(error));
        }
        extraction.Hold(handle);
      }
      target.replaces = true;
    }
    planned.emplace(target.path, &target);
  }
  for (const Target& target : targets) {
    if (!target.skipped && !extraction.ForceFolder(target.folder))
      return Fail(TCABError::CreateFailed,
                  "No se pudo crear la carpeta " + target.folder + ": " + SystemMessage(errno));
  }
  return true;
}

// Decompresses every planned file into a hidden file beside its target, dated as stored.
bool TCABFile::Decompress(CabinetDecoder& decoder, std::vector<Target>& targets,
                          Extraction& extraction) {
  for (Target& target : targets) {
    if (target.skipped) continue;
    target.staged = extraction.NewStagingFile(target.folder);
    if (target.staged.empty())
      return Fail(TCABError::CreateFailed,
                  "No se pudo crear " + target.path + ": " + SystemMessage(errno));
    current_name_ = contents_[target.entry].Name;
    current_size_ = target.file->length;
    current_written_ = 0;
    decoder.ClearFailure();
    const int result = decoder.Extract(*target.file, target.staged);
    if (decoder.Failure() != 0)
      return Fail(TCABError::WriteFailed,
                  "No se pudo escribir " + target.path + ": " + SystemMessage(decoder.Failure()));
    if (result == MSPACK_ERR_OPEN)
      return Fail(TCABError::CreateFailed,
                  "No se pudo crear " + target.path + ": " + SystemMessage(decoder.OpenError()));
    if (result != MSPACK_ERR_OK)
      return Fail(TCABError::Damaged, "El archivo CAB " + GivenPath(CABFile) + " está dañado (" +
                                          DecoderFailure(result) + ").");
    if (const auto time = LocalFileTime(*target.file)) {
      const timespec times[2] = {{0, UTIME_OMIT}, {*time, 0}};
      if (utimensat(AT_FDCWD, target.staged.c_str(), times, 0) != 0)
        return Fail(TCABError::WriteFailed,
                    "No se pudo escribir " + target.path + ": " + SystemMessage(errno));
    }
  }
  return true;
}

}  // namespace server
