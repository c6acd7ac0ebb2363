/*
 * Keeps the process's shared files, one object per name and kind, and hands out opener ids on
 * them. The methods that take Section look a name up with Find, close parked openers that would
 * stand in the way, refuse if ordinary openers conflict, and then act on the file object. Helpers
 * that take no lock rely on the caller holding Section, which must be re-entrant because the copy
 * methods call CreateFile and OpenFile while holding it. A disk file's entry normally goes with
 * its last opener, while a memory file stays registered without openers until it is deleted.
 * Errors come back as negated engine codes.
 */
#include "engine/base/FileList.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/MatchPattern.h"
#include "engine/base/MemoryFile.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/base/PhysicalFile.h"

namespace engine {

namespace {

// CopyContents takes a read of exactly this size as a sign that more may follow.
constexpr std::uint32_t kCopyChunk = 65536;

// Records the OS error beside the returned code, so a caller that asks GetOSError sees the reason
// for this refusal and not an older one.
std::int32_t Refused(std::uint16_t code, int os_error) {
  SetOSError(os_error);
  return -static_cast<std::int32_t>(code);
}

// Guards only the creation and release of the registry pointer. Work inside the registry is
// guarded by its own Section.
std::mutex registry_mutex;
std::unique_ptr<TFileList> registry;

}  // namespace

TFileList::TFileList() : Section(NewSection()) {}

TFileList::~TFileList() {
  // Left to member destruction, the files would be freed after this body, when Section is already
  // deleted.
  Files.clear();
  DeleteSection(Section);
}

TAbstractFile* TFileList::Find(std::string_view Name, bool InMemory) {
  // Registered names are normalized already: Name is compared with each as it would normalize,
  // in upper case, without building a normalized or upper-case copy of either.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!Name.empty() && blank(Name.front())) Name.remove_prefix(1);
  while (!Name.empty() && blank(Name.back())) Name.remove_suffix(1);
  // The size test comes first because std::equal reads as many characters from Name as name has.
  // Only Name's backslashes are folded, so a request for DATA\T.DAT finds the registered
  // data/t.dat.
  const auto matches = [Name](const std::string& name) {
    return name.size() == Name.size() &&
           std::equal(name.begin(), name.end(), Name.begin(), [](char a, char b) {
             if (b == '\\') b = '/';
             return a == b || UpperChar(static_cast<unsigned char>(a)) ==
                                  UpperChar(static_cast<unsigned char>(b));
           });
  };
  for (const auto& file : Files) {
    // A disk file and a memory file may bear the same name, so the kind must match too.
    if (file->InMemory() == InMemory && matches(file->FileName())) return file.get();
  }
  return nullptr;
}

void TFileList::Unregister(TAbstractFile* File) {
  // Files owns the objects, so this frees File and the caller's pointer must not be used
  // afterwards.
  std::erase_if(Files, [File](const auto& file) { return file.get() == File; });
}

std::int32_t TFileList::OpenFile(std::string_view Name, bool InMemory, bool Exclusive,
                                 bool Temporary, TAbstractFile*& File, bool& ReadOnly,
                                 bool& ReadOnlyAttribute) {
  std::lock_guard guard(*Section);
  File = nullptr;
  // Parked openers give way here, so they never make a file count as in use. A disk file left
  // without openers is freed by this, and the open then goes on with a new object.
  TAbstractFile* file = CloseParked(Find(Name, InMemory));
  std::unique_ptr<TAbstractFile> added;
  if (file && file->HandleCount() > 0) {
    // Sharing needs both sides to agree: one exclusive opener, present or requested, is enough to
    // refuse.
    if (file->Exclusive() || Exclusive) return Refused(QUENTO_OSEACCES, EBUSY);
  } else if (file) {
    // The entry had no openers, so its flags are left from earlier use and this opener sets them
    // anew.
    file->SetFlags(Exclusive, Temporary);
  } else if (InMemory) {
    return Refused(QUENTO_OSENOENT, ENOENT);
  } else {
    // The new object stays outside Files until its open succeeds; on failure it is freed on return
    // and no entry is left behind.
    added = std::make_unique<TPhysicalFile>(NormalizeFileName(Name), Exclusive, Temporary);
    file = added.get();
  }
  const std::int32_t id = file->OpenFile();
  if (id < 0) return id;
  if (added) Files.push_back(std::move(added));
  File = file;
  ReadOnly = file->ReadOnly();
  ReadOnlyAttribute = file->ReadOnlyAttribute();
  return id;
}

std::int32_t TFileList::CreateNew(std::string_view Name, bool InMemory, bool Temporary,
                                  bool MustBeNew, TAbstractFile*& File) {
  std::unique_ptr<TAbstractFile> file;
  std::int32_t id;
  if (InMemory) {
    // MustBeNew plays no part for memory files: both callers have already found the name
    // unregistered, and a memory file exists nowhere else.
    file = std::make_unique<TMemoryFile>(NormalizeFileName(Name), true, Temporary);
    id = file->CreateFile();
  } else {
    auto physical = std::make_unique<TPhysicalFile>(NormalizeFileName(Name), true, Temporary);
    id = MustBeNew ? physical->CreateNewFile() : physical->CreateFile();
    file = std::move(physical);
  }
  if (id < 0) return id;
  // The pointer stays valid when Files grows, as the vector moves the owning pointers and not the
  // file objects.
  File = file.get();
  Files.push_back(std::move(file));
  return id;
}

std::int32_t TFileList::CreateFile(std::string_view Name, bool InMemory, bool Temporary,
                                   TAbstractFile*& File) {
  std::lock_guard guard(*Section);
  File = nullptr;
  TAbstractFile* file = CloseParked(Find(Name, InMemory));
  if (!file) return CreateNew(Name, InMemory, Temporary, false, File);
  if (file->HandleCount() > 0) return Refused(QUENTO_OSEACCES, EBUSY);
  // An entry without openers is created anew in the same object, exclusively as CreateNew does.
  file->SetFlags(true, Temporary);
  const std::int32_t id = file->CreateFile();
  if (id < 0) {
    // The entry is dropped after a failed creation, so later calls do not find a file in an
    // unknown state.
    Unregister(file);
    return id;
  }
  File = file;
  return id;
}

std::int32_t TFileList::CreateUniqueFile(std::string_view Directory, std::string_view Extension,
                                         bool InMemory, bool Temporary, std::string& Name,
                                         TAbstractFile*& File) {
  std::lock_guard guard(*Section);
  File = nullptr;
  std::string folder = NormalizeFileName(Directory);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // At most five digits of the thread id lead the name: thread 1234567 tries 123450, then 123451,
  // each followed by Extension. Different threads can arrive at the same name, so uniqueness rests
  // on the lookup and on creation that insists on a new file.
  const std::string prefix = std::to_string(OSGetCurrentThreadId()).substr(0, 5);
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
    const std::string candidate = folder + prefix + std::to_string(n) + std::string(Extension);
    if (Find(candidate, InMemory)) continue;
    const std::int32_t id = CreateNew(candidate, InMemory, Temporary, true, File);
    if (id >= 0) {
      Name = candidate;
      return id;
    }
    // EEXIST means that the disk holds a file of this name which is not registered here, so the
    // next number is tried. Any other error would recur with each number and ends the search.
    if (InMemory || GetOSError() != EEXIST) return id;
  }
  return Refused(QUENTO_OSUNKNOWN, EEXIST);
}

std::int32_t TFileList::CloseFile(TAbstractFile* File, bool InMemory, std::int32_t Id) {
  std::lock_guard guard(*Section);
  // File is only compared until it is found in Files, since it may point to an object already
  // freed.
  const auto it = std::find_if(Files.begin(), Files.end(), [&](const auto& file) {
    return file.get() == File && file->InMemory() == InMemory;
  });
  if (it == Files.end() || File->HandleCount() == 0) return Refused(QUENTO_OSENOENT, ENOENT);
  CloseOpener(File, Id);
  return 0;
}

std::size_t TFileList::ActiveOpeners(TAbstractFile* File) {
  // HandleCount includes parked openers: three handles with one parked make two active.
  const std::size_t parked = static_cast<std::size_t>(std::count_if(
      Parked.begin(), Parked.end(), [File](const TParkedOpener& p) { return p.File == File; }));
  return File->HandleCount() - parked;
}

void TFileList::CloseOpener(TAbstractFile* File, std::int32_t Id) {
  // If Id was parked, its entry must have left Parked before this call. Otherwise ActiveOpeners
  // would subtract an opener that HandleCount no longer includes, and the unsigned result could
  // wrap.
  File->CloseHandle(Id);
  if (File->HandleCount() == 0) {
    if (!File->InMemory()) Unregister(File);
  } else if (ActiveOpeners(File) == 0) {
    // Only parked openers are left: nothing may stand in other processes' way.
    File->HoldShareLocks(false);
  }
}

// Callers must go on with the returned pointer: it is null when closing the parked openers freed
// the file. The tokens of those openers become unknown, which is how their owners later learn of
// it.
TAbstractFile* TFileList::CloseParked(TAbstractFile* File) {
  if (File == nullptr || Parked.empty()) return File;
  bool any = false;
  for (auto it = Parked.begin(); it != Parked.end();) {
    if (it->File != File) {
      ++it;
      continue;
    }
    File->CloseHandle(it->Id);
    it = Parked.erase(it);
    any = true;
  }
  if (!any) return File;
  if (File->HandleCount() == 0 && !File->InMemory()) {
    Unregister(File);
    return nullptr;
  }
  return File;
}

std::uint64_t TFileList::ParkOpener(TAbstractFile* File, std::int32_t Id) {
  std::lock_guard guard(*Section);
  const bool known = std::any_of(Files.begin(), Files.end(),
                                 [File](const auto& file) { return file.get() == File; });
  if (!known || File->InMemory() || File->FindHandle(Id) < 0) return 0;
  // The entry goes in before the count, so that this opener already counts as parked. If it was
  // the last active one, the share locks are released; should that fail, the entry is taken out
  // again and the opener stays ordinary.
  Parked.push_back({++LastToken, File, Id});
  if (ActiveOpeners(File) == 0 && !File->HoldShareLocks(false)) {
    Parked.pop_back();
    return 0;
  }
  return LastToken;
}

bool TFileList::ReclaimOpener(std::uint64_t Token) {
  std::lock_guard guard(*Section);
  const auto it = std::find_if(Parked.begin(), Parked.end(),
                               [Token](const TParkedOpener& p) { return p.Token == Token; });
  // The token is gone when another call needed the file and closed its parked openers.
  if (it == Parked.end()) return false;
  TAbstractFile* file = it->File;
  const std::int32_t id = it->Id;
  // With the entry erased, this opener counts as active again. A count of 1 means it is the only
  // one, so the share locks were released and must be taken back; with more, they are still held.
  Parked.erase(it);
  // The share locks go back before the name is checked: a file replaced after the check could
  // not be held by them.
  if ((ActiveOpeners(file) == 1 && !file->HoldShareLocks(true)) || !file->NamesOpenedFile()) {
    CloseOpener(file, id);
    return false;
  }
  return true;
}

void TFileList::CloseParkedOpener(std::uint64_t Token) {
  std::lock_guard guard(*Section);
  const auto it = std::find_if(Parked.begin(), Parked.end(),
                               [Token](const TParkedOpener& p) { return p.Token == Token; });
  // Nothing is left to close, and the file object may be gone as well.
  if (it == Parked.end()) return;
  TAbstractFile* file = it->File;
  const std::int32_t id = it->Id;
  Parked.erase(it);
  CloseOpener(file, id);
}

std::int32_t TFileList::RenameFile(std::string_view Name, bool InMemory, std::string_view NewName) {
  std::lock_guard guard(*Section);
  // The parked openers of the target go first. Name is looked up only afterwards, because both
  // names may lead to the same entry and this call may free it.
  CloseParked(Find(NewName, InMemory));
  TAbstractFile* file = CloseParked(Find(Name, InMemory));
  if (file) {
    if (file->HandleCount() > 0) return Refused(QUENTO_OSEACCES, EBUSY);
    const TAbstractFile* target = Find(NewName, InMemory);
    // A memory target under another entry is refused. The same entry passes, so a name can change
    // in letter case alone.
    if (InMemory && target && target != file) return Refused(QUENTO_OSUNKNOWN, EEXIST);
    return file->Rename(NormalizeFileName(NewName));
  }
  if (InMemory) return Refused(QUENTO_OSENOENT, ENOENT);
  // An unregistered disk file is renamed through a temporary object that never enters Files.
  TPhysicalFile transient(NormalizeFileName(Name), false, false);
  return transient.Rename(NormalizeFileName(NewName));
}

std::int32_t TFileList::RenameHeldFile(std::string_view Name, OSHandle Held,
                                       std::string_view NewName) {
  std::lock_guard guard(*Section);
  CloseParked(Find(NewName, false));
  TAbstractFile* file = CloseParked(Find(Name, false));
  // Held belongs to the caller and is no registry opener, so an ordinary opener counted here is
  // someone else's.
  if (file && file->HandleCount() > 0) return Refused(QUENTO_OSEACCES, EBUSY);
  if (!OSRenameHeldFile(Held, NormalizeFileName(Name), NormalizeFileName(NewName))) {
    return -static_cast<std::int32_t>(OSErrorToEngineError());
  }
  // A file left registered without openers (after a copy) no longer has that name.
  if (file) Unregister(file);
  return 0;
}

std::int32_t TFileList::DeleteFile(std::string_view Name, bool InMemory) {
  std::lock_guard guard(*Section);
  TAbstractFile* file = CloseParked(Find(Name, InMemory));
  if (file) {
    if (file->HandleCount() > 0) return Refused(QUENTO_OSEACCES, EBUSY);
    const std::int32_t result = file->Delete();
    // After a failed delete the entry stays, so a memory file keeps its contents.
    if (result == 0) Unregister(file);
    return result;
  }
  if (InMemory) return Refused(QUENTO_OSENOENT, ENOENT);
  TPhysicalFile transient(NormalizeFileName(Name), false, false);
  return transient.Delete();
}

std::int32_t TFileList::CopyContents(TAbstractFile& Source, std::int32_t SourceId,
                                     TAbstractFile& Dest, std::int32_t DestId) {
  // Both sections stay held throughout, as the openers of a file share one position and another
  // seek would misplace the copy. They are taken after Section, so a thread that called the
  // registry from inside a file's section could deadlock with this one.
  std::lock_guard source_guard(Source);
  std::lock_guard dest_guard(Dest);
  std::vector<std::uint8_t> buffer(kCopyChunk);
  if (Source.Seek(SourceId, 0, 0) != 0) return -QUENTO_READERR;
  if (Dest.Seek(DestId, 0, 0) != 0) return -QUENTO_WRITEERR;
  std::int64_t n;
  // A short read ends the loop: 150000 bytes arrive as 65536, 65536 and 18928. With exactly 131072
  // bytes a third read returns 0 and writes nothing.
  do {
    n = Source.Read(SourceId, buffer.data(), kCopyChunk);
    if (n < 0) return -QUENTO_READERR;
    if (n > 0 && Dest.Write(DestId, buffer.data(), static_cast<std::uint32_t>(n)) != n)
      return -QUENTO_WRITEERR;
  } while (n == kCopyChunk);
  // The destination ends where the copy ends, whatever it held beyond.
  if (Dest.Write(DestId, nullptr, 0) != 0) return -QUENTO_WRITEERR;
  return 0;
}

std::int32_t TFileList::CopyFileTo(TAbstractFile* Source, std::int32_t SourceId,
                                   std::string_view DestName, bool DestInMemory) {
  std::lock_guard guard(*Section);
  TAbstractFile* dest = nullptr;
  const std::int32_t dest_id = CreateFile(DestName, DestInMemory, false, dest);
  if (dest_id < 0) return dest_id;
  const std::int32_t result = CopyContents(*Source, SourceId, *dest, dest_id);
  // This closes the handle without CloseOpener, so the entry stays in Files without openers. A
  // later open or create of that name reuses it.
  dest->CloseHandle(dest_id);
  return result;
}

std::int32_t TFileList::CopyFileFrom(TAbstractFile* Dest, std::int32_t DestId,
                                     std::string_view SourceName, bool SourceInMemory) {
  std::lock_guard guard(*Section);
  TAbstractFile* source = nullptr;
  bool read_only = false;
  bool read_only_attribute = false;
  // The source is opened exclusively, so the copy is refused while it has an ordinary opener. That
  // also rules out copying a file into itself, as Dest is then open.
  const std::int32_t source_id =
      OpenFile(SourceName, SourceInMemory, true, false, source, read_only, read_only_attribute);
  if (source_id < 0) return source_id;
  const std::int32_t result = CopyContents(*source, source_id, *Dest, DestId);
  source->CloseHandle(source_id);
  return result;
}

bool TFileList::FileExists(std::string_view Name, bool InMemory) {
  std::lock_guard guard(*Section);
  // A registered file counts as existing without asking the OS.
  if (Find(Name, InMemory)) return true;
  return !InMemory && OSFileExists(Name);
}

bool TFileList::GetFileNames(bool InMemory, std::string_view Mask, std::vector<std::string>& List,
                             bool WithExtension) {
  std::lock_guard guard(*Section);
  if (!InMemory) return OSFindFiles(List, Mask, WithExtension);
  List.clear();
  const std::string mask = NormalizeFileName(Mask);
  const bool maskHasFolder = mask.find('/') != std::string::npos;
  for (const auto& file : Files) {
    if (!file->InMemory()) continue;
    const std::string name = file->FileName();
    // A mask without a folder lists the files of the memory database without a path only.
    if (!maskHasFolder && name.find('/') != std::string::npos) continue;
    if (!MatchPattern(name, mask)) continue;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept;
    // a/b/t.dat gives t.dat.
    const std::string base = name.substr(name.rfind('/') + 1);
    List.push_back(WithExtension ? base : RemoveFileExt(base, {}));
  }
  return true;
}

TFileList& GetFileList() {
  // The lock ends on return, so the reference is good only until FreeFileList runs.
  std::lock_guard guard(registry_mutex);
  if (!registry) registry = std::make_unique<TFileList>();
  return *registry;
}

void FreeFileList() {
  std::lock_guard guard(registry_mutex);
  // Frees the file objects too, so handlers must be closed before this. A later GetFileList starts
  // with an empty registry, without the earlier memory files.
  registry.reset();
}

bool GetFileNames(std::vector<std::string>& List, std::string_view Mask, bool InMemory,
                  bool WithExtension) {
  return GetFileList().GetFileNames(InMemory, Mask, List, WithExtension);
}

bool EngineFileExists(std::string_view Name, bool InMemory) {
  return GetFileList().FileExists(Name, InMemory);
}

}  // namespace engine
