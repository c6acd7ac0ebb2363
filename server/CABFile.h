// The cabinet extractor: lists and extracts the files of a Microsoft cabinet archive (.cab), as
// the installations catalogue does to unpack an installation's database into its folder.
//
// Every run first lists the archive and checks every stored name (CabinetNames.h) against the
// target folder, refusing as well any name whose existing folders would lead out of the target
// through a symbolic link, and any name used both as a file and as a folder. Extraction then
// writes nothing unless the whole archive can be extracted:
//  1. plan: for each target file that exists, OnOverWriteFile may clear Allow (the file is kept
//     and skipped); a file to be replaced is opened exclusively through the engine's OS layer
//     and held until the end, so a file that another process (or another opener in this one)
//     holds open refuses the run, and none can open it meanwhile. A target that exists under
//     another case of its name is that file (the engine resolves table files so);
//  2. create the missing folders, then decompress each file into a new hidden file beside its
//     target (".~cab" + process id + "." + counter), giving it the archive's date and time as
//     local time;
//  3. only when every file is decompressed, rename each into place; a file that replaces
//     another is exchanged with it atomically, the old one deleted once all are in place.
// A failure at any step removes every file and folder the run made and puts back what it
// replaced (a file system without atomic exchange replaces outright: that stays). Files of the
// archive that carry the same name replace one another in archive order: only the last is
// extracted.
//
// Paths (CABFile, TargetPath, the names handed to the events) are UTF-8 with "/" between
// folders; "\" is accepted as well on input.
//
// Errors of a run are kept in LastError and LastErrorText (a Spanish sentence with the detail,
// which the catalogue shows after "Error al extraer archivos"). When a write, close or seek
// fails, OnError is raised with the caption "Error" and the system's message for the failure:
// the server's window connects it to a warning box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace server {

class CabinetDecoder;

// The compression asked for new archives: a stored setting that no operation reads.
enum class TCompressionType { typNone, typMSZIP, typLZX };

// One file of the archive as the listing found it.
struct TCABFileEntry {
  std::string Name;           // the stored name in UTF-8, with "\" between folders as stored
  std::string RelPath;        // not filled by the extractor
  std::uint32_t Size = 0;     // uncompressed size in bytes
  std::int64_t DateTime = 0;  // the stored local date and time as an engine timestamp
                              // (day number * 86400000 + ms); 0 when the stored date is invalid
};
using TCABFileContents = std::vector<TCABFileEntry>;

// What ended the last run.
enum class TCABError {
  None,
  CannotOpen,    // the archive cannot be opened or read
  NotCabinet,    // the file is not a cabinet
  Truncated,     // the file ends before the length its header gives
  CabinetSet,    // the cabinet is one part of a set spanning several files
  BadName,       // a stored name that may not be extracted
  Damaged,       // the data cannot be decompressed (format, checksum)
  FileInUse,     // a file to replace is held open by another opener
  CreateFailed,  // a folder or a file cannot be created or replaced
  WriteFailed,   // writing, closing or dating an extracted file failed
};

class TCABFile {
 public:
  // After every block written: the stored name of the file, the bytes written so far and its
  // size.
  using TDeCompressProgress = std::function<void(TCABFile& Sender, const std::string& FileName,
                                                 std::int64_t Written, std::int64_t Size)>;
  // Before an existing file is replaced: its full path; clearing Allow keeps it.
  using TOverWriteFile =
      std::function<void(TCABFile& Sender, const std::string& FileName, bool& Allow)>;
  // A failing write, close or seek: the caption "Error" and the system's message.
  using TErrorEvent =
      std::function<void(TCABFile& Sender, const std::string& Caption, const std::string& Message)>;

  TCABFile() = default;
  TCABFile(const TCABFile&) = delete;
  TCABFile& operator=(const TCABFile&) = delete;

  std::string CABFile;     // path of the archive
  std::string TargetPath;  // folder receiving the files; empty: the current working folder
  TCompressionType CompressionType = TCompressionType::typMSZIP;
  TDeCompressProgress OnDecompressProgress;
  TOverWriteFile OnOverWriteFile;
  TErrorEvent OnError;

  // The entries found by the last run, in archive order (after a failure: those found).
  const TCABFileContents& CABFileContents() const { return contents_; }

  // Lists the archive into CABFileContents and checks its names; writes nothing. True when the
  // archive was read and every name may be extracted into TargetPath.
  bool ListFiles();
  // Lists the archive, then extracts every file below TargetPath (see above). True when the
  // whole archive was extracted; false leaves the disk as it was.
  bool ExtractFiles();

  TCABError LastError() const { return error_; }
  const std::string& LastErrorText() const { return error_text_; }

 private:
  struct Target;
  class Extraction;

  bool OpenArchive(CabinetDecoder& decoder);
  bool ReadListing(CabinetDecoder& decoder, std::vector<Target>& targets);
  bool CheckTargets(std::vector<Target>& targets);
  bool PlanExtraction(std::vector<Target>& targets, Extraction& extraction);
  bool Decompress(CabinetDecoder& decoder, std::vector<Target>& targets, Extraction& extraction);
  bool Fail(TCABError error, std::string text);
  void RaiseError(int error);

  TCABFileContents contents_;
  TCABError error_ = TCABError::None;
  std::string error_text_;
  // The file being written, for the progress event.
  std::string current_name_;
  std::int64_t current_size_ = 0;
  std::int64_t current_written_ = 0;
};

}  // namespace server
