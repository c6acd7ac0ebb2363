/*
 * Runs the operating-system layer against files in a scratch folder: name lookup, listing,
 * transfers, mappings of a file's head, region locks and error codes. Tests set up a state through
 * one path, handle or process and look at it through another, so that a result is confirmed apart
 * from the return value. A failed call leaves an errno value that GetOSError returns and
 * OSErrorToEngineError translates, so the error checks have to come before the next call that
 * could fail. Faults armed with OSInjectFault stay pending until a matching call meets them or
 * OSClearFaults drops them.
 */
#include "engine/base/OsLayer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/base/BufferUtils.h"
#include "engine/base/CriticalSection.h"
#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"
#include "engine/base/PathUtils.h"
#include "tests/base/FileTestSupport.h"

namespace engine {
namespace {

using test::OnDisk;
using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

// GoogleTest builds a new fixture for each test, so each has its own dir. Clearing the faults in
// TearDown matters when an assertion ends a test early: a fault still armed would otherwise hit a
// call of the next test.
class OsLayerTest : public ::testing::Test {
 protected:
  void TearDown() override { OSClearFaults(); }
  ScratchFolder dir;
};

// Folders are read in no promised order, so lists are sorted before they are compared. The order
// is by byte, which puts "B.dat" before "a.DAT"; expected lists must be written that way.
std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Reads the folder with the standard library and not with OSFindFiles, so the exact spelling on
// disk shows, along with folders and hidden names that the engine's listing leaves out.
std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  return Sorted(names);
}

TEST(OsErrorMapping, ErrnoValuesMapToEngineCodes) {
  const struct {
    int error;
    std::uint16_t code;
  } cases[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012}, {EACCES, 11013},
      {EPERM, 11013},  {EAGAIN, 11013},  {EBUSY, 11013},  {EBADF, 11014},  {ENOMEM, 11016},
      {ENODEV, 11023}, {ENXIO, 11023},   {EXDEV, 11025},  {EIO, 11047},    {EEXIST, 11047},
      {EROFS, 11047},  {0, 11047},
  };
  // Each value goes both ways: passed as an argument, and stored with SetOSError for the form that
  // reads the last error. Errors without a code of their own, and 0, give 11047.
  for (const auto& c : cases) {
    EXPECT_EQ(OSErrorToEngineError(c.error), c.code) << c.error;
    SetOSError(c.error);
    EXPECT_EQ(OSErrorToEngineError(), c.code) << c.error;
  }
}

TEST(OsNames, DelimitersAndExtensions) {
  EXPECT_EQ(GetPathDelimiter(), "/");
  EXPECT_EQ(GetAltPathDelimiter(), "\\");
  EXPECT_EQ(GetDriveDelimiter(), ":");
  EXPECT_EQ(GetExtDelimiter(), ".");
  // A given extension is removed only if the name ends in it, in whatever case; an empty one
  // removes the last extension there is. A dot in a folder name does not count, after either
  // delimiter, so "/data.v2/Clientes" stays whole, and "a.b.c" loses only ".c".
  const struct {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/data/Clientes.DAT", ".dat", "/data/Clientes"},
      {"/data/Clientes.DAT", ".IDX", "/data/Clientes.DAT"},
      {"/data/Clientes.DAT", "", "/data/Clientes"},
      {"/data.v2/Clientes", "", "/data.v2/Clientes"},
      {"C:\\data.v2\\Clientes", "", "C:\\data.v2\\Clientes"},
      {"a.b.c", "", "a.b"},
      {"sin", ".dat", "sin"},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveFileExt(c.name, c.ext), c.expected) << c.name;
}

TEST(OsNames, CompareBuffersByUnsignedBytes) {
  // Descending order flips the sign of the result. The pair "\xC8" and "z" tells signed from
  // unsigned comparison: 200 is above 122, but as a signed char it would be -56 and sort first.
  const struct {
    const char* a;
    const char* b;
    std::uint16_t n;
    bool descending;
    int expected;
  } cases[] = {
      {"abc", "abd", 3, false, -1}, {"abd", "abc", 3, false, 1}, {"abc", "abd", 3, true, 1},
      {"abc", "abd", 2, false, 0},  {"\xC8", "z", 1, false, 1},  {"", "", 0, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareBuffers(c.a, c.b, c.n, c.descending), c.expected) << c.a << " " << c.b;
  // A null first buffer gives 1 in both directions: the descending flag does not flip it.
  EXPECT_EQ(CompareBuffers(nullptr, "x", 1, false), 1);
  EXPECT_EQ(CompareBuffers(nullptr, "x", 1, true), 1);
}

TEST(OsSections, ReentrantAndExclusiveBetweenThreads) {
  std::unique_ptr<TCriticalSection> section = AllocSection();
  InitSection(*section);
  EnterSection(*section);
  EnterSection(*section);
  // A plain bool is enough because it is written inside the section, and read here either while
  // this thread still holds the section or after the join. Moving the first check below the second
  // leave would make it a data race.
  bool entered = false;
  std::thread other([&] {
    EnterSection(*section);
    entered = true;
    LeaveSection(*section);
  });
  // Gives the other thread time to start and block on the section before the first leave.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  LeaveSection(*section);
  EXPECT_FALSE(entered) << "another thread entered a section held twice and left once";
  LeaveSection(*section);
  other.join();
  EXPECT_TRUE(entered);
  DoneSection(*section);
  // The pointer is taken by reference and reset, so freeing it a second time finds null and does
  // nothing.
  FreeSection(section);
  EXPECT_EQ(section, nullptr);
  FreeSection(section);
}

TEST(OsSystem, Queries) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The engine's answer holds at most 255 bytes, so a build folder with a longer path is compared
  // by its beginning.
  EXPECT_EQ(OSGetCurrentDir(), std::string(cwd).substr(0, 255));
  EXPECT_GT(GetOSVersion(), 20000);
  EXPECT_EQ(GetOSPlatform(), 2);
  const std::string host = OSGetComputerName();
  EXPECT_FALSE(host.empty());
  EXPECT_LE(host.size(), 15u);
  // This is the kernel's thread number, not the pthread_self handle.
  EXPECT_EQ(OSGetCurrentThreadId(), static_cast<std::uint32_t>(gettid()));
}

// The folder must not be the shared /tmp itself: it belongs to the effective user and has mode
// 0700, so other ordinary users cannot list or enter it. Repeated calls must name the same folder,
// and the closing slash lets a file name be appended directly.
TEST(OsSystem, TempDirIsPrivateAndStable) {
  const std::string temp = OSGetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  EXPECT_EQ(OSGetTempDir(), temp);
  EXPECT_NE(temp, "/tmp/");
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// Linux folders usually tell "clientes.dat" from "Clientes.DAT", so the layer itself has to find
// the entry. In the third name the leading blanks stand before the whole path, since "/" binds
// tighter than "+".
TEST_F(OsLayerTest, TableNamesResolveWithoutRegardToCase) {
  std::filesystem::create_directory(dir / "Datos");
  WriteText(dir / "Datos/Clientes.DAT", "contenido");
  // Case, "\" delimiters and surrounding blanks all reach the same file.
  for (const std::string& name : {dir / "Datos/clientes.dat", dir / "Datos\\CLIENTES.dat",
                                  "  " + dir / "Datos/Clientes.DAT \t"}) {
    EXPECT_TRUE(OSFileExists(name)) << name;
    EXPECT_EQ(OSGetFileAttrs(name), kFileAttrNormal) << name;
    const OSHandle h = OSOpenFile(name, kModeReadShared, false);
    ASSERT_NE(h, kInvalidOSHandle) << name;
    // Nine bytes are read into sixteen zeroed ones, so a terminator is left for the string below.
    // Getting fewer bytes than asked for at the end of the file is a success.
    char buffer[16] = {};
    EXPECT_EQ(OSReadFile(h, buffer, sizeof buffer), 9);
    EXPECT_EQ(std::string(buffer), "contenido");
    EXPECT_TRUE(OSCloseFile(h));
  }
  // The folder part is not resolved: only names in a folder are.
  EXPECT_FALSE(OSFileExists(dir / "DATOS/Clientes.DAT"));
}

TEST_F(OsLayerTest, CreateKeepsTheGivenNameAndReusesAnEntryThatDiffersInCase) {
  const OSHandle created = OSCreateFile(dir / "Nuevo.Dat");
  ASSERT_NE(created, kInvalidOSHandle);
  EXPECT_EQ(OSWriteFile(created, "abc", 3), 3);
  EXPECT_TRUE(OSCloseFile(created));
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Nuevo.Dat"});

  // The lookup finds Nuevo.Dat, so that entry is emptied and keeps its spelling. A second entry
  // differing only in case would make later lookups ambiguous.
  const OSHandle again = OSCreateFile(dir / "NUEVO.DAT");
  ASSERT_NE(again, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(again));
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Nuevo.Dat"});
  EXPECT_EQ(ReadText(dir / "Nuevo.Dat"), "") << "an existing file is emptied";

  // The extra argument asks for a file that is new, and an entry that differs only in case already
  // counts as existing.
  EXPECT_EQ(OSCreateFile(dir / "nuevo.dat", true), kInvalidOSHandle);
  EXPECT_EQ(GetOSError(), EEXIST);
}

TEST_F(OsLayerTest, NamesAreWindows1252InsideAndUtf8OnDisk) {
  // The literal is split after \xF1 because a hex escape takes in every hex digit that follows:
  // written in one piece, the "a" of "al" would become part of the escape.
  const OSHandle h = OSCreateFile(dir /
                                  "Se\xF1"
                                  "al.dat");
  ASSERT_NE(h, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(h));
  // The single byte F1 is stored as the two UTF-8 bytes C3 B1.
  EXPECT_TRUE(OnDisk(dir / "Se\xC3\xB1"
                           "al.dat"));
  // D1 is the capital of F1, so ignoring case has to cover the accented letters of Windows-1252
  // and not just A to Z.
  EXPECT_TRUE(OSFileExists(dir / "SE\xD1"
                                 "AL.DAT"));
  std::vector<std::string> list;
  ASSERT_TRUE(OSFindFiles(list, dir / "*.dat", true));
  EXPECT_EQ(list, std::vector<std::string>{"Se\xF1"
                                           "al.dat"});
}

TEST_F(OsLayerTest, FindFilesListsPlainFilesByMask) {
  for (const char* name : {"a.DAT", "B.dat", "c.idx", "cc.dat", ".oculto.dat"})
    WriteText(dir / name, "x");
  // This folder and the hidden file fit "*.dat" as well, yet neither may show up in a result.
  std::filesystem::create_directory(dir / "carpeta.dat");
  // In a file mask "?" stands for one character, so "?.dat" takes B.dat and not cc.dat; in
  // MatchPattern it matches only itself.
  const struct {
    const char* mask;
    bool with_extension;
    std::vector<std::string> expected;
  } cases[] = {
      {"*.dat", false, {"B", "a", "cc"}},
      {"*.DAT", true, {"B.dat", "a.DAT", "cc.dat"}},
      {"*.*", true, {"B.dat", "a.DAT", "c.idx", "cc.dat"}},
      {"?.dat", true, {"B.dat", "a.DAT"}},
      {"c*", true, {"c.idx", "cc.dat"}},
      {"zz*", true, {}},
  };
  for (const auto& c : cases) {
    // The old entry shows that the list is replaced, not added to. The "zz*" case finds nothing
    // and still returns true with an empty list.
    std::vector<std::string> list{"stale"};
    EXPECT_TRUE(OSFindFiles(list, dir / c.mask, c.with_extension));
    EXPECT_EQ(Sorted(list), c.expected) << c.mask;
  }
  std::vector<std::string> list{"stale"};
  // A folder that is missing is a failure, unlike a mask without matches, and it too must leave
  // the list empty.
  EXPECT_FALSE(OSFindFiles(list, dir / "falta/*.dat", true));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(OSErrorToEngineError(), 11010);
}

TEST_F(OsLayerTest, FileDatesAndAttributes) {
  WriteText(dir / "fecha.dat", "x");
  const std::int32_t packed = OSGetFileDate(dir / "fecha.dat");
  ASSERT_NE(packed, -1);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The high 16 bits hold the date: years since 1980 from bit 9, the month in bits 5 to 8, the day
  // below. March 2024 is 44 << 9 plus 3 << 5 plus the day. The cast to unsigned comes before the
  // shift because from 2044 on the top bit is set, and a signed shift would spread it.
  const auto date = static_cast<std::uint32_t>(packed) >> 16;
  EXPECT_EQ(static_cast<int>(date >> 9) + 1980, local.tm_year + 1900);
  EXPECT_EQ(static_cast<int>((date >> 5) & 15), local.tm_mon + 1);

  std::filesystem::create_directory(dir / "sub");
  // A folder has no date and does not exist as a file, but its attributes can still be asked for.
  EXPECT_EQ(OSGetFileDate(dir / "sub"), -1);
  EXPECT_FALSE(OSFileExists(dir / "sub"));
  EXPECT_EQ(OSGetFileAttrs(dir / "sub") & kFileAttrDirectory, kFileAttrDirectory);
  EXPECT_EQ(OSGetFileAttrs(dir / "falta.dat"), -1);
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  WriteText(dir / ".oculto", "x");
  EXPECT_EQ(OSGetFileAttrs(dir / ".oculto"), kFileAttrHidden);

  // Read-only is found by probing for write access. The refusal is injected because a real
  // permission bit would not stop root; the result is then the read-only flag alone, without the
  // normal one.
  OSInjectFault(OSFaultPoint::WriteProbe, EROFS);
  EXPECT_EQ(OSGetFileAttrs(dir / "fecha.dat"), kFileAttrReadOnly);
}

// A folder sync reaches the folder of the name given (the file itself need not exist), the
// current folder for a bare name, and reports a folder it cannot open.
TEST_F(OsLayerTest, FolderSyncReachesTheFolderOfTheName) {
  // The count runs for the whole process, so only the difference from here on is compared.
  const std::uint64_t before = OSFolderSyncCount();
  EXPECT_TRUE(OSSyncFolderOf(dir / "nueva.dat"));
  EXPECT_TRUE(OSSyncFolderOf("nueva.dat"));
  EXPECT_FALSE(OSSyncFolderOf(dir / "falta/nueva.dat"));
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  WriteText(dir / "plano", "x");
  EXPECT_FALSE(OSSyncFolderOf(dir / "plano/nueva.dat")) << "a plain file is no folder";
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  OSInjectFault(OSFaultPoint::SyncFolder, EIO);
  EXPECT_FALSE(OSSyncFolderOf(dir / "nueva.dat"));
  EXPECT_EQ(OSErrorToEngineError(), 11047);
  EXPECT_TRUE(OSSyncFolderOf(dir / "nueva.dat")) << "a fault hits one call";
  // Six calls were made and three of them failed: the count covers attempts, not successes.
  EXPECT_EQ(OSFolderSyncCount() - before, 6u);
}

// CI runs as root, whom permissions do not stop: these refusals come from the path itself.
TEST_F(OsLayerTest, PathThroughAPlainFileIsRefusedAsMissing) {
  WriteText(dir / "plano", "x");
  const std::string inside = dir / "plano/tabla.dat";
  EXPECT_EQ(OSOpenFile(inside, kModeReadWriteShared, false), kInvalidOSHandle);
  EXPECT_EQ(GetOSError(), ENOTDIR);
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  EXPECT_EQ(OSCreateFile(inside), kInvalidOSHandle);
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  EXPECT_FALSE(OSDeleteFile(inside));
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  // The target leads through the very file being moved, so it fails like the other paths here.
  EXPECT_FALSE(OSRenameFile(dir / "plano", inside));
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  // Linux itself allows a folder to be opened for reading, so the layer has to refuse it, and with
  // the code for denied access rather than the one for a missing file.
  EXPECT_EQ(OSOpenFile(dir.Path(), kModeReadShared, false), kInvalidOSHandle)
      << "a folder is not a file";
  EXPECT_EQ(OSErrorToEngineError(), 11013);
}

TEST_F(OsLayerTest, TransfersSeekAndTruncate) {
  const OSHandle h = OSCreateFile(dir / "datos.dat");
  ASSERT_NE(h, kInvalidOSHandle);
  EXPECT_EQ(OSWriteFile(h, "0123456789", 10), 10);
  // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. So 4,
  // then 4 + 2 = 6, then the end at 10; any origin beyond these, such as 3, is refused.
  EXPECT_EQ(OSSeekFile(h, 0, 4), 4);
  EXPECT_EQ(OSSeekFile(h, 1, 2), 6);
  EXPECT_EQ(OSSeekFile(h, 2, 0), 10);
  EXPECT_EQ(OSSeekFile(h, 3, 0), -1);
  EXPECT_EQ(OSSeekFile(h, 0, 3), 3);
  // The cut is made at the current position, 3, which leaves "012".
  EXPECT_TRUE(OSTruncateFile(h));
  EXPECT_EQ(OSSeekFile(h, 2, 0), 3);
  char buffer[8] = {};
  EXPECT_EQ(OSSeekFile(h, 0, 1), 1);
  // From offset 1 only two bytes are left, and the read after it returns 0: the end of the file is
  // not an error.
  EXPECT_EQ(OSReadFile(h, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer), "12");
  EXPECT_EQ(OSReadFile(h, buffer, sizeof buffer), 0);
  EXPECT_EQ(OSSeekFile(h, 0, 0), 0);
  EXPECT_EQ(OSReadFileAt(h, buffer, sizeof buffer, 1), 2);
  EXPECT_EQ(std::string(buffer, 2), "12");
  EXPECT_EQ(OSReadFileAt(h, buffer, sizeof buffer, 3), 0);
  EXPECT_EQ(OSSeekFile(h, 1, 0), 0) << "a positional read keeps the position";
  // Positional writes and sizes keep the position too; a write past the end leaves zeros.
  EXPECT_EQ(OSWriteFileAt(h, "ab", 2, 5), 2);
  EXPECT_EQ(OSSeekFile(h, 1, 0), 0);
  // "012" is followed by two zero bytes for the gap at 3 and 4, then "ab" at 5 and 6: seven bytes
  // in all. The expected string is given its length because it contains zeros.
  EXPECT_EQ(OSReadFileAt(h, buffer, sizeof buffer, 0), 7);
  EXPECT_EQ(std::string(buffer, 7), std::string("012\0\0ab", 7));
  EXPECT_TRUE(OSSetFileSize(h, 4));
  EXPECT_EQ(OSGetFileSize(h), 4);
  // The "a" written at offset 5 was cut off by the size of 4. Growing back to 6 must show a zero
  // there, not the old byte.
  EXPECT_TRUE(OSSetFileSize(h, 6)) << "a larger size grows the file with zeros";
  EXPECT_EQ(OSReadFileAt(h, buffer, sizeof buffer, 2), 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("2\0\0\0", 4));
  EXPECT_TRUE(OSSetFileSize(h, 3));
  EXPECT_EQ(OSSeekFile(h, 1, 0), 0);
  EXPECT_TRUE(OSFlushFile(h));

  OSInjectFault(OSFaultPoint::Write, EIO);
  EXPECT_EQ(OSWriteFile(h, "x", 1), -1);
  EXPECT_EQ(OSErrorToEngineError(), 11047);
  EXPECT_EQ(OSWriteFile(h, "x", 1), 1) << "a fault hits one call";
  OSInjectFault(OSFaultPoint::Read, EIO);
  EXPECT_EQ(OSReadFile(h, buffer, 1), -1);
  OSInjectFault(OSFaultPoint::Read, EIO);
  // Starts at 9 so that the 0 below proves a failed call sets the count instead of leaving it
  // alone.
  std::size_t done = 9;
  EXPECT_EQ(OSReadFileAt(h, buffer, 1, 0, &done), -1);
  EXPECT_EQ(done, 0u);
  OSInjectFault(OSFaultPoint::Write, EIO);
  EXPECT_EQ(OSWriteFileAt(h, "x", 1, 0, &done), -1);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(OSWriteFileAt(h, "yz", 2, 1, &done), 2);
  EXPECT_EQ(done, 2u);
  OSInjectFault(OSFaultPoint::Flush, EIO);
  EXPECT_FALSE(OSFlushFile(h));
  EXPECT_TRUE(OSCloseFile(h));
  // The second close must be recognised as a closed handle. Nothing is opened in between, so the
  // calls below, each on the same dead handle, all have to end in 11014.
  EXPECT_FALSE(OSCloseFile(h));
  EXPECT_EQ(OSErrorToEngineError(), 11014);
  EXPECT_EQ(OSReadFile(h, buffer, 1), -1);
  EXPECT_EQ(OSErrorToEngineError(), 11014);
  EXPECT_EQ(OSWriteFileAt(h, "x", 1, 0), -1);
  EXPECT_EQ(OSErrorToEngineError(), 11014);
  EXPECT_FALSE(OSSetFileSize(h, 0));
  EXPECT_EQ(OSErrorToEngineError(), 11014);
}

// The head mapping shows what another process writes without a call of its reader, reads zeros
// past the end of a file cut short, and gives way to a read (never a crash) where the file was
// emptied under it, the bytes lie past the mapping, or a test fault waits for the read.
TEST_F(OsLayerTest, HeadMappingFollowsTheFileAndGivesWayWhereItCannotServe) {
  const std::string name = dir / "cabecera.dat";
  const OSHandle h = OSCreateFile(name);
  ASSERT_NE(h, kInvalidOSHandle);
  // More than one 4096-byte page, so the mapped head lies wholly inside the file to begin with.
  const std::string start(6000, 'a');
  ASSERT_EQ(OSWriteFile(h, start.data(), start.size()), 6000);
  std::size_t length = 0;
  const void* head = OSMapFileHead(h, length);
  ASSERT_NE(head, nullptr);
  ASSERT_GE(length, 4096u);
  char buffer[8] = {};
  // True means the bytes were copied from the mapping; false tells the caller to use OSReadFileAt
  // instead.
  ASSERT_TRUE(OSReadFileHead(head, length, buffer, 4, 0));
  EXPECT_EQ(std::string(buffer, 4), "aaaa");

  // Another process writes through a descriptor of its own; the mapping shows it at once.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child uses plain system calls and leaves through _exit, so that neither the test
  // framework's exit work nor the destructor of dir runs a second time in the copied process.
  if (child == 0) {
    const int fd = open(name.c_str(), O_WRONLY);
    const bool written = fd >= 0 && pwrite(fd, "wxyz", 4, 2) == 4;
    _exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(OSReadFileHead(head, length, buffer, 8, 0));
  EXPECT_EQ(std::string(buffer, 8), "aawxyzaa");

  const int other = open(name.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // The file now ends at offset 5, inside its first page. The rest of that page is still mapped,
  // so bytes 5 to 7 read as zeros and raise no signal.
  ASSERT_EQ(ftruncate(other, 5), 0);
  ASSERT_TRUE(OSReadFileHead(head, length, buffer, 8, 0)) << "a file cut inside the page";
  EXPECT_EQ(std::string(buffer, 8), std::string("aawxy\0\0\0", 8));

  // Emptied by a program outside the engine: the page lies past the end of the file.
  ASSERT_EQ(ftruncate(other, 0), 0);
  std::memset(buffer, '-', sizeof buffer);
  // With no file behind the page, touching it raises SIGBUS, which has to come back as false.
  EXPECT_FALSE(OSReadFileHead(head, length, buffer, 4, 0));
  // A handler that served once, or left the signal blocked after its jump, would end the process
  // here.
  EXPECT_FALSE(OSReadFileHead(head, length, buffer, 4, 0)) << "the second fault is caught too";
  EXPECT_EQ(OSReadFileAt(h, buffer, 4, 0), 0) << "the read it gives way to finds the file empty";
  // The mapping is not made again: once the file has bytes, the same address serves them.
  ASSERT_EQ(pwrite(other, "nuevo", 5, 0), 5);
  ASSERT_TRUE(OSReadFileHead(head, length, buffer, 5, 0)) << "the file grown again";
  EXPECT_EQ(std::string(buffer, 5), "nuevo");
  close(other);

  // Four bytes from length - 2 reach two bytes beyond the mapping, so the range is refused before
  // any copy.
  EXPECT_FALSE(OSReadFileHead(head, length, buffer, 4, length - 2)) << "past the mapping";
  EXPECT_FALSE(OSReadFileHead(nullptr, length, buffer, 4, 0));
  // The head read steps aside without using up the fault, which leaves it armed for the positional
  // read two lines down.
  OSInjectFault(OSFaultPoint::Read, EIO);
  EXPECT_FALSE(OSReadFileHead(head, length, buffer, 4, 0)) << "the fault is left to the read";
  EXPECT_EQ(OSReadFileAt(h, buffer, 4, 0), -1);
  OSUnmapFileHead(head, length);
  EXPECT_TRUE(OSCloseFile(h));
}

// A bus error that is not a head mapping's copy goes to the action installed before the
// engine's: it still ends the process (SIGBUS by default, a sanitizer's report under one).
TEST_F(OsLayerTest, OtherBusErrorsStillEndTheProcess) {
  const std::string name = dir / "ajeno.dat";
  const OSHandle h = OSCreateFile(name);
  ASSERT_NE(h, kInvalidOSHandle);
  ASSERT_EQ(OSWriteFile(h, "x", 1), 1);
  std::size_t length = 0;
  const void* head = OSMapFileHead(h, length);  // installs the handler
  ASSERT_NE(head, nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Mapped with mmap directly, so the engine's handler has no record of this address and must
    // pass the signal on.
    const int fd = open(name.c_str(), O_RDWR);
    void* own = fd >= 0 ? mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The file is emptied after it was mapped, which makes the read below hit a page without a
    // file behind it. Exit code 41 marks a failed setup and keeps it apart from a real result.
    if (own == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(41);
    // Volatile keeps the compiler from dropping or moving the read that has to fault.
    const volatile char* byte = static_cast<const volatile char*>(own);
    _exit(*byte == 'x' ? 42 : 43);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Codes 42 and 43 mean the read returned a value. Death by a signal passes, and so does another
  // non-zero exit code, since a sanitizer may report the error and exit by itself.
  const bool wentOn = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 42 ||
                                            WEXITSTATUS(status) == 43);
  EXPECT_FALSE(wentOn) << "the child read on past its bus error: " << status;
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 41) << "the child's setup failed";
  OSUnmapFileHead(head, length);
  EXPECT_TRUE(OSCloseFile(h));
}

TEST_F(OsLayerTest, InjectedOpenFailures) {
  WriteText(dir / "t.dat", "x");
  OSInjectFault(OSFaultPoint::Open, EMFILE);
  EXPECT_EQ(OSOpenFile(dir / "t.dat", kModeReadWriteShared, false), kInvalidOSHandle);
  EXPECT_EQ(OSErrorToEngineError(), 11012);
  // A count of -1 lasts until OSClearFaults, while the default is used up by one call.
  OSInjectFault(OSFaultPoint::Create, ENOMEM, -1);
  EXPECT_EQ(OSCreateFile(dir / "u.dat"), kInvalidOSHandle);
  EXPECT_EQ(OSCreateFile(dir / "u.dat"), kInvalidOSHandle) << "a negative count stays armed";
  EXPECT_EQ(OSErrorToEngineError(), 11016);
  OSClearFaults();
  const OSHandle h = OSCreateFile(dir / "u.dat");
  EXPECT_NE(h, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(h));
}

TEST_F(OsLayerTest, RenameNeverReplaces) {
  WriteText(dir / "origen.dat", "origen");
  WriteText(dir / "Destino.dat", "destino");
  // The target matches Destino.dat without regard to case, so it counts as taken. A plain POSIX
  // rename would either replace a file silently or leave two names that differ only in case.
  EXPECT_FALSE(OSRenameFile(dir / "origen.dat", dir / "destino.DAT"));
  EXPECT_EQ(GetOSError(), EEXIST);
  EXPECT_EQ(OSErrorToEngineError(), 11047);
  EXPECT_EQ(ReadText(dir / "Destino.dat"), "destino");

  // Source and target resolve to the same entry, so the check for an existing target must let this
  // one through, and the new spelling must reach the disk.
  EXPECT_TRUE(OSRenameFile(dir / "ORIGEN.dat", dir / "Origen.DAT")) << "a change of case";
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Destino.dat", "Origen.DAT"}));
  std::filesystem::create_directory(dir / "otra");
  // The source is found under its new spelling, and "\" works as a delimiter in the target too.
  EXPECT_TRUE(OSRenameFile(dir / "origen.dat", dir / "otra\\movido.dat"));
  EXPECT_EQ(ReadText(dir / "otra/movido.dat"), "origen");
  EXPECT_FALSE(OSRenameFile(dir / "falta.dat", dir / "x.dat"));
  EXPECT_EQ(OSErrorToEngineError(), 11010);
}

TEST_F(OsLayerTest, DeleteRemovesAFileAndRefusesAFolder) {
  WriteText(dir / "Borrar.dat", "x");
  EXPECT_TRUE(OSDeleteFile(dir / "borrar.DAT"));
  EXPECT_FALSE(OnDisk(dir / "Borrar.dat"));
  EXPECT_FALSE(OSDeleteFile(dir / "borrar.DAT"));
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  std::filesystem::create_directory(dir / "carpeta");
  EXPECT_FALSE(OSDeleteFile(dir / "carpeta"));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
}

TEST_F(OsLayerTest, TemporaryOpenDeletesOnLastClose) {
  WriteText(dir / "tmp1.tmp", "x");
  // The last argument asks for the file to be deleted on close, but that must wait while another
  // handle has it open.
  const OSHandle first = OSOpenFile(dir / "tmp1.tmp", kModeReadWriteShared, true);
  const OSHandle second = OSOpenFile(dir / "tmp1.tmp", kModeReadWriteShared, false);
  ASSERT_NE(first, kInvalidOSHandle);
  ASSERT_NE(second, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(first));
  EXPECT_TRUE(OnDisk(dir / "tmp1.tmp")) << "another opener still holds it";
  // This handle was opened without the delete flag, so the file outlives its close and the
  // exclusive open below finds it.
  EXPECT_TRUE(OSCloseFile(second));

  const OSHandle only = OSOpenFile(dir / "tmp1.tmp", kModeReadWriteExclusive, true);
  ASSERT_NE(only, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(only));
  EXPECT_FALSE(OnDisk(dir / "tmp1.tmp"));
}

// Linux record locks do not refuse a second request from the same owner, so the layer has to keep
// its own account of the regions held to turn down overlaps within one process or one handle.
TEST_F(OsLayerTest, LocksAreRefusedBetweenOpenersOfOneProcess) {
  WriteText(dir / "t.dat", "");
  const OSHandle a = OSOpenFile(dir / "t.dat", kModeReadWriteShared, false);
  const OSHandle b = OSOpenFile(dir / "t.dat", kModeReadWriteShared, false);
  ASSERT_NE(a, kInvalidOSHandle);
  ASSERT_NE(b, kInvalidOSHandle);
  // The file is empty: regions may lie far past its end. This one covers F0 to F7 in the last byte
  // of the offset.
  ASSERT_TRUE(OSLockFile(a, 0xFFFFFFF0, 8));
  // The rows depend on their order, as granted regions stay held. The fifth and sixth add F8 to FF
  // and E0 to EF, which the later rows run into.
  const struct {
    OSHandle handle;
    std::uint64_t offset, length;
    bool granted;
  } cases[] = {
      {a, 0xFFFFFFF0, 8, false},            // the same region through the same handle
      {a, 0xFFFFFFF7, 1, false},            // its last byte
      {a, 0xFFFFFFE0, 17, false},           // reaching its first byte
      {b, 0xFFFFFFF4, 2, false},            // inside it, through the other handle
      {b, 0xFFFFFFF8, 8, true},             // right after it
      {a, 0xFFFFFFE0, 16, true},            // right before it
      {a, 0xFFFFFFEF, 1, false},            // the last byte of the region before it
      {a, 0xFFFFFFD0, 0x40, false},         // spanning both regions
      {a, 0, 0, false},                     // nothing
      {a, kShareLockOffset - 1, 2, false},  // the share bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OSLockFile(c.handle, c.offset, c.length), c.granted) << c.offset << "+" << c.length;
    if (!c.granted) {
      EXPECT_NE(GetOSError(), 0);
    }
  }
  EXPECT_EQ(OSErrorToEngineError(), 11047) << "the share bytes are refused as invalid";
  EXPECT_FALSE(OSLockFile(b, 0xFFFFFFF4, 2));
  EXPECT_EQ(OSErrorToEngineError(), 11013);

  // An unlock must repeat the offset, length and handle of the lock, so part of a region cannot be
  // given back this way.
  EXPECT_FALSE(OSUnlockFile(a, 0xFFFFFFF0, 4)) << "an unlock needs the exact region";
  EXPECT_FALSE(OSUnlockFile(b, 0xFFFFFFF0, 8)) << "held through the other handle";
  EXPECT_TRUE(OSUnlockFile(a, 0xFFFFFFF0, 8));
  EXPECT_FALSE(OSUnlockFile(a, 0xFFFFFFF0, 8));
  // The region is free again for the other handle, although its neighbours are still locked.
  EXPECT_TRUE(OSLockFile(b, 0xFFFFFFF0, 8));
  EXPECT_TRUE(OSCloseFile(a));
  EXPECT_TRUE(OSCloseFile(b));
  EXPECT_FALSE(OSLockFile(a, 0, 1));
  EXPECT_EQ(OSErrorToEngineError(), 11014);
}

// Cutting a held region back: only a region held with its exact offset and length, kept ranges
// inside it in order; each kept range is then a region of its own.
TEST_F(OsLayerTest, HeldRegionIsCutBackToTheRangesKept) {
  WriteText(dir / "t.dat", "");
  const OSHandle a = OSOpenFile(dir / "t.dat", kModeReadWriteShared, false);
  const OSHandle b = OSOpenFile(dir / "t.dat", kModeReadWriteShared, false);
  ASSERT_NE(a, kInvalidOSHandle);
  ASSERT_NE(b, kInvalidOSHandle);
  // Covers FF00 to FFFF in the low half of the offset, ending at the last 32-bit value.
  ASSERT_TRUE(OSLockFile(a, 0xFFFFFF00, 0x100));
  // ENOLCK means that offset and length name no held region; EINVAL means the list of kept ranges
  // is wrong. The range at 0xFFFFFFFF with length 2 ends one byte outside the region.
  const struct {
    std::uint64_t offset, length;
    std::vector<OSLockRange> keep;
    int error;
  } refused[] = {
      {0xFFFFFF00, 0x80, {}, ENOLCK},                  // not the held region
      {0xFFFFFF80, 0x100, {}, ENOLCK},                 // nor one inside it
      {0xFFFFFF00, 0x100, {{0xFFFFFEFF, 2}}, EINVAL},  // a range reaching out before
      {0xFFFFFF00, 0x100, {{0xFFFFFFFF, 2}}, EINVAL},  // and after
      {0xFFFFFF00, 0x100, {{0xFFFFFF10, 0}}, EINVAL},  // an empty range
      {0xFFFFFF00, 0x100, {{0xFFFFFF20, 1}, {0xFFFFFF10, 1}}, EINVAL},  // out of order
      {0xFFFFFF00, 0x100, {{0xFFFFFF10, 4}, {0xFFFFFF12, 1}}, EINVAL},  // overlapping
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(OSShrinkLock(a, c.offset, c.length, c.keep)) << c.offset << "+" << c.length;
    EXPECT_EQ(GetOSError(), c.error) << c.offset << "+" << c.length;
  }
  EXPECT_FALSE(OSShrinkLock(b, 0xFFFFFF00, 0x100, {})) << "held through the other handle";
  // The whole list is checked before anything is released, so a refusal leaves even the middle of
  // the region locked.
  EXPECT_FALSE(OSLockFile(b, 0xFFFFFF40, 1)) << "a refused cut keeps the region whole";

  // Keeps bytes 10, 11 and FF. That frees 00 to 0F and 12 to FE, the latter 0xED bytes long, and
  // the other handle can take exactly those two stretches.
  ASSERT_TRUE(OSShrinkLock(a, 0xFFFFFF00, 0x100, {{0xFFFFFF10, 2}, {0xFFFFFFFF, 1}}));
  EXPECT_TRUE(OSLockFile(b, 0xFFFFFF00, 0x10));
  EXPECT_TRUE(OSLockFile(b, 0xFFFFFF12, 0xED));
  EXPECT_FALSE(OSLockFile(b, 0xFFFFFF11, 1));
  EXPECT_FALSE(OSLockFile(b, 0xFFFFFFFF, 1));
  EXPECT_FALSE(OSUnlockFile(a, 0xFFFFFF00, 0x100)) << "the old region is gone";
  EXPECT_FALSE(OSUnlockFile(a, 0xFFFFFF10, 1)) << "a kept range unlocks whole";
  EXPECT_TRUE(OSUnlockFile(a, 0xFFFFFF10, 2));
  EXPECT_TRUE(OSUnlockFile(a, 0xFFFFFFFF, 1));
  EXPECT_TRUE(OSLockFile(b, 0xFFFFFF10, 2));

  ASSERT_TRUE(OSLockFile(a, 0xFFFFFE00, 0x10));
  // An empty list is valid here and works like an unlock.
  ASSERT_TRUE(OSShrinkLock(a, 0xFFFFFE00, 0x10, {})) << "nothing kept: the region goes";
  EXPECT_TRUE(OSLockFile(b, 0xFFFFFE00, 0x10));
  EXPECT_TRUE(OSCloseFile(a));
  EXPECT_TRUE(OSCloseFile(b));
}

}  // namespace
}  // namespace engine
