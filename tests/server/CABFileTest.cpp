// The cabinet extractor against gcab and cabextract, and on crafted archives: listing,
// extraction into folders, file times as local time, refused archives and names that write
// nothing, replacing files, files held by other openers, progress and write failures.
#include "server/CABFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/base/DateUtils.h"
#include "engine/base/OsLayer.h"
#include "tests/server/CabinetTestSupport.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using engine::test::ChildProcess;
using test::CabEntry;
using test::LocalTime;
using test::MakeCabinet;
using test::ReadText;
using test::RunTool;
using test::ScratchFolder;
using test::SetFileTime;
using test::Snapshot;
using test::WriteText;

// The same seed gives the same bytes, so a test can compute the expected content again and need
// not keep it. Such data hardly compresses, which keeps the archives large enough to cut or damage
// inside their data.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Rows that resemble each other, so MSZIP has something to compress, unlike the output of
// RandomBytes.
std::string TextBytes(std::size_t size) {
  std::string text;
  for (int row = 0; text.size() < size; ++row)
    text += "fila " + std::to_string(row) + ";Central " + std::to_string(row % 97) + ";1,5\n";
  // The loop stops at or past the size; this cuts the last row to make the length exact.
  text.resize(size);
  return text;
}

// One line of `cabextract -l` as our listing gives it.
std::string ListingLine(const TCABFileEntry& entry) {
  // DateTime counts milliseconds: the quotient by a day gives the date and the remainder the time.
  // For 05:06:08 the remainder is 18368 seconds, so 18368 / 3600 = 5, 306 % 60 = 6 and 18368 % 60
  // = 8.
  const engine::TDateParts date = engine::DecodeDate(entry.DateTime / engine::kMsPerDay);
  const std::int64_t seconds = entry.DateTime % engine::kMsPerDay / 1000;
  std::string name = entry.Name;
  for (char& c : name)
    if (c == '\\') c = '/';
  char line[512];
  // The widths and separators must equal cabextract's exactly, because the lines are compared as
  // whole strings. A file of 5 bytes gives its size padded to ten columns, then "04.03.2021
  // 05:06:08" and the name with forward slashes.
  std::snprintf(line, sizeof line, "%10u | %02d.%02d.%04d %02d:%02d:%02d | %s", entry.Size,
                date.Day, date.Month, static_cast<int>(date.Year), static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), name.c_str());
  return line;
}

// The file lines of `cabextract -l` (between the rule under the heading and the blank line).
std::vector<std::string> PeerListing(const std::string& cabinet) {
  std::string out;
  // A function that returns a value cannot use the ASSERT macros, so a failed run is recorded here
  // and the parsing goes on with whatever was printed.
  EXPECT_EQ(RunTool({"cabextract", "-l", cabinet}, &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  bool files = false;
  for (std::string line; std::getline(in, line);) {
    // Everything before this rule is heading and is dropped; the rule itself is not a file line
    // either.
    if (line.rfind("-----------+", 0) == 0) {
      files = true;
    } else if (files && line.empty()) {
      // The blank line ends the table, so the closing text of the tool does not enter the result.
      break;
    } else if (files) {
      lines.push_back(line);
    }
  }
  return lines;
}

class CABFileTest : public ::testing::Test {
 protected:
  // File times are local: a zone with summer time shows whether they are taken so. gcab and
  // cabextract inherit it.
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer from getenv. An empty optional
    // means that TZ was not set, which TearDown restores as such.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    // Five hours behind UTC, with summer time from the second Sunday of March to the first Sunday
    // of November. Of the dates used below, 4 March 2021 falls in winter time and 15 July 2020 in
    // summer time.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // Makes the C library take up the new TZ in this process.
    tzset();
    fs::create_directory(target);
  }
  void TearDown() override {
    if (saved_tz_)
      setenv("TZ", saved_tz_->c_str(), 1);
    else
      unsetenv("TZ");
    // Needed after either branch, or later tests in the process would go on with the zone of this
    // fixture.
    tzset();
  }

  std::string WriteCabinet(const std::string& bytes, const std::string& name = "prueba.cab") {
    WriteText(dir / name, bytes);
    return dir / name;
  }

  // The source tree of the gcab archives, in dir/fuente; returns the stored names.
  std::vector<std::string> MakeSourceTree() {
    // The order of the returned names is the order in the archive, and the listing test relies on
    // db/Proyectos.DAT being at index 1.
    const std::string src = dir / "fuente";
    fs::create_directories(src + "/db/sub");
    WriteText(src + "/top.txt", "hola\n");
    // The seconds are even here and below because a cabinet stores times in steps of two seconds;
    // an odd one would not come back the same.
    SetFileTime(src + "/top.txt", LocalTime(2021, 3, 4, 5, 6, 8));
    // An empty file has no data to decompress, the case for which the progress test expects no
    // event.
    WriteText(src + "/db/Proyectos.DAT", "");
    // More than three blocks of 32768 bytes, so the data has to be put together across block
    // borders.
    WriteText(src + "/db/sub/random.bin", RandomBytes(100000, 7));
    SetFileTime(src + "/db/sub/random.bin", LocalTime(2020, 7, 15, 23, 59, 58));
    WriteText(src + "/db/sub/text.txt", TextBytes(200000));
    WriteText(src + "/A\xC3\xB1o \xC3\xA9.txt", "utf-8\n");
    return {"top.txt", "db/Proyectos.DAT", "db/sub/random.bin", "db/sub/text.txt",
            "A\xC3\xB1o \xC3\xA9.txt"};
  }

  // A gcab archive of the source tree, MSZIP when Compressed.
  std::string MakeGcabArchive(bool compressed, const std::string& name = "gcab.cab") {
    std::vector<std::string> args = {"gcab", "-c"};
    if (compressed) args.push_back("-z");
    args.push_back(dir / name);
    // The call in the loop head runs once and creates the files before gcab starts. The names are
    // relative, which is why the tool runs inside "fuente".
    for (const std::string& file : MakeSourceTree()) args.push_back(file);
    EXPECT_EQ(RunTool(args, nullptr, dir / "fuente"), 0);
    return dir / name;
  }

  // Must stay declared before target: members are initialised in order of declaration, and target
  // is built from this folder.
  ScratchFolder dir;
  const std::string target = dir / "destino";
  std::optional<std::string> saved_tz_;
};

// The parameter tells whether the archive is compressed, and goes straight to MakeGcabArchive.
class GcabArchiveTest : public CABFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GcabArchiveTest, ListingAndExtractionMatchCabextract) {
  const std::string cabinet = MakeGcabArchive(GetParam());
  TCABFile cab;
  cab.CABFile = cabinet;
  cab.TargetPath = target + "\\";  // the catalogue passes its folder with a "\" after it
  ASSERT_TRUE(cab.ListFiles()) << cab.LastErrorText();
  // gcab was given forward slashes, yet names are reported with the backslash of the cabinet
  // format. ListingLine turns them round for the comparison.
  EXPECT_EQ(cab.CABFileContents()[1].Name, "db\\Proyectos.DAT");
  std::vector<std::string> ours;
  for (const TCABFileEntry& entry : cab.CABFileContents()) ours.push_back(ListingLine(entry));
  EXPECT_EQ(ours, PeerListing(cabinet));
  // Checked between listing and extraction, since afterwards the target is no longer empty.
  EXPECT_EQ(Snapshot(target), test::TreeSnapshot{}) << "listing wrote something";

  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  EXPECT_EQ(cab.LastError(), TCABError::None);
  // The peer extracts into its own folder, so the two trees can be compared as a whole.
  ASSERT_EQ(RunTool({"cabextract", "-q", "-d", dir / "peer", cabinet}), 0);
  const auto extracted = Snapshot(target);
  EXPECT_EQ(extracted, Snapshot(dir / "peer"));
  EXPECT_EQ(ReadText(target + "/db/sub/random.bin"), RandomBytes(100000, 7));
  // Two empty trees would also be equal; this shows that files really were extracted.
  EXPECT_EQ(extracted.count("db/sub/text.txt"), 1u);
}

// Bool() runs each test with false and true, named Stored and Mszip.
INSTANTIATE_TEST_SUITE_P(MszipAndStored, GcabArchiveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Mszip" : "Stored"; });

TEST_F(CABFileTest, StoredFoldersAreCreatedAndTimesAreLocal) {
  // The numbers of raiz.txt are packed DOS fields. The date holds years since 1980, month and day:
  // 40, 7, 15 is 15 July 2020. The time holds hours, minutes and half seconds: 23, 59, 29 is
  // 23:59:58. The other entries carry no time here and are expected at 4 March 2021, 05:06:08.
  const std::string cabinet = WriteCabinet(MakeCabinet({
      {"db\\sub\\Proyectos.DAT", "datos"},
      {"raiz.txt", "raiz", (40 << 9) | (7 << 5) | 15, (23 << 11) | (59 << 5) | 29},
      {"a\xF1o.txt", "Windows-1252"},
  }));
  TCABFile cab;
  cab.CABFile = cabinet;
  // Neither of these two levels exists, so the extractor has to create the target itself as well
  // as db/sub below it.
  cab.TargetPath = target + "/nueva/carpeta";
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  ASSERT_EQ(cab.CABFileContents().size(), 3u);
  // Byte F1 is ñ in Windows-1252; the listing gives it in UTF-8 as C3 B1.
  EXPECT_EQ(cab.CABFileContents()[2].Name, "a\xC3\xB1o.txt");
  // DateTime is the wall clock of the archive without any zone offset, whereas the st_mtime
  // checked below is a point in time and depends on TZ.
  EXPECT_EQ(cab.CABFileContents()[0].DateTime,
            std::int64_t{*engine::EncodeDate(2021, 3, 4)} * engine::kMsPerDay +
                *engine::EncodeTime(5, 6, 8, 0));
  EXPECT_EQ(cab.CABFileContents()[0].Size, 5u);

  const std::string out = target + "/nueva/carpeta";
  EXPECT_EQ(ReadText(out + "/db/sub/Proyectos.DAT"), "datos");
  EXPECT_EQ(ReadText(out + "/a\xC3\xB1o.txt"), "Windows-1252");
  struct stat st;
  ASSERT_EQ(stat((out + "/db/sub/Proyectos.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, LocalTime(2021, 3, 4, 5, 6, 8));
  ASSERT_EQ(stat((out + "/raiz.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, LocalTime(2020, 7, 15, 23, 59, 58));  // summer time

  // cabextract writes names that are not marked UTF-8 with their bytes as stored.
  ASSERT_EQ(RunTool({"cabextract", "-q", "-d", dir / "peer", cabinet}), 0);
  auto ours = Snapshot(out);
  auto peer = Snapshot(dir / "peer");
  // The one file whose name differs between the tools is taken out of both trees, and the rest
  // must be equal. The count of 1 proves that each tool had written it under its own name.
  EXPECT_EQ(ours.erase("a\xC3\xB1o.txt"), 1u);
  EXPECT_EQ(peer.erase("a\xF1o.txt"), 1u);
  EXPECT_EQ(ours, peer);
}

TEST_F(CABFileTest, EmptyTargetMeansTheCurrentFolder) {
  const std::string cabinet = WriteCabinet(MakeCabinet({{"db\\x.txt", "x"}}));
  // The current folder belongs to the whole process. It is put back before the result is asserted,
  // because a failed assertion leaves the test at once.
  const fs::path saved = fs::current_path();
  fs::current_path(target);
  TCABFile cab;
  cab.CABFile = cabinet;
  const bool extracted = cab.ExtractFiles();
  fs::current_path(saved);
  ASSERT_TRUE(extracted) << cab.LastErrorText();
  EXPECT_EQ(ReadText(target + "/db/x.txt"), "x");
}

TEST_F(CABFileTest, ListingFillsEntriesAndWritesNothing) {
  TCABFile cab;
  cab.CABFile = WriteCabinet(MakeCabinet({{"a.txt", "a"}, {"b\\b.txt", "bb"}, {"c.txt", ""}}));
  // This folder does not exist, and listing must neither need it nor create it.
  cab.TargetPath = target + "/falta";
  ASSERT_TRUE(cab.ListFiles()) << cab.LastErrorText();
  ASSERT_EQ(cab.CABFileContents().size(), 3u);
  EXPECT_EQ(cab.CABFileContents()[1].Name, "b\\b.txt");
  EXPECT_EQ(cab.CABFileContents()[1].Size, 2u);
  EXPECT_FALSE(fs::exists(target + "/falta"));
  // The same object lists again; entries added to the old ones would give 6 and not 3.
  ASSERT_TRUE(cab.ListFiles());
  EXPECT_EQ(cab.CABFileContents().size(), 3u) << "a second listing starts afresh";
}

// ---- Refused archives and names: each gives its error and writes nothing.

struct RefusedCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique in
  // the table.
  const char* label;
  // The archive's bytes; nothing: no archive file at all.
  std::function<std::optional<std::string>(const ScratchFolder& dir)> archive;
  TCABError error;
  bool listing_refuses;  // ListFiles gives the same error
};

// The good file comes first on purpose: an extractor that checked each name only on reaching it
// would already have written primero.txt, and the snapshot would show it. The default attribute
// 0x20 marks a plain archived file; 0xA0 adds the bit 0x80, which declares the name to be UTF-8.
std::string GoodThenBad(const std::string& bad_name, std::uint16_t attribs = 0x20) {
  return MakeCabinet({{"primero.txt", "bueno"}, {bad_name, "malo", 0, 0, attribs}});
}

class RefusedArchiveTest : public CABFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArchiveTest, GivesItsErrorAndWritesNothing) {
  // A target holding a file, a folder, a link leading out of it and a link to nowhere.
  fs::create_directory(dir / "fuera");
  // Lets the case FileOnAFolder ask for a folder where this file stands.
  WriteText(target + "/previo.txt", "previo");
  fs::create_directory_symlink(dir / "fuera", target + "/enlace");
  // The destination "nada" is not created, and making the link does not require it, so the link
  // dangles.
  fs::create_directory_symlink(dir / "nada", target + "/roto");
  // The case FolderOnAFile tries to write a file over this folder.
  fs::create_directory(target + "/carpeta");
  const RefusedCase& c = GetParam();
  const auto bytes = c.archive(dir);
  TCABFile cab;
  cab.CABFile = dir / "prueba.cab";
  if (bytes) WriteText(cab.CABFile, *bytes);
  cab.TargetPath = target;
  // Taken of the whole scratch folder and not just of the target, so that a file written through
  // "enlace" into "fuera" or by a "..\\" name is seen. The cabinet is already in place and belongs
  // to the state before.
  const auto before = Snapshot(dir.Path());

  // Some faults show only on extraction: damaged data, or a clash with a file or folder in the
  // target. For those the listing must succeed.
  EXPECT_EQ(cab.ListFiles(), !c.listing_refuses);
  if (c.listing_refuses) {
    EXPECT_EQ(cab.LastError(), c.error) << cab.LastErrorText();
  }
  // Runs on the same object after the listing, so its error must be set by this call even when the
  // listing succeeded.
  EXPECT_FALSE(cab.ExtractFiles());
  EXPECT_EQ(cab.LastError(), c.error) << cab.LastErrorText();
  EXPECT_FALSE(cab.LastErrorText().empty());
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

// Keeps the first bytes of a real archive, with 0 meaning half of it. The header of a cabinet
// takes 36 bytes, so 30 cuts into it. With a folder entry of 8 the file table starts at 44, so 60
// cuts there. Half lies in the data, as the 70000 random bytes hardly shrink.
std::string Truncated(std::size_t keep) {
  ScratchFolder src;
  WriteText(src / "uno.txt", TextBytes(70000));
  WriteText(src / "dos.txt", RandomBytes(70000, 3));
  RunTool({"gcab", "-c", "-z", src / "t.cab", "uno.txt", "dos.txt"}, nullptr, src.Path());
  const std::string whole = ReadText(src / "t.cab");
  return whole.substr(0, keep == 0 ? whole.size() / 2 : keep);
}

// A gcab archive whose last data block is damaged after the first file is whole.
std::string Damaged(const ScratchFolder&) {
  // A folder of its own, so that the source files do not appear in the snapshot of the test that
  // asks for the archive.
  ScratchFolder src;
  WriteText(src / "uno.txt", "primero");
  // With the 7 bytes of uno.txt this makes 100007 bytes: three full blocks of 32768 and a last one
  // of 1703. As random data stays about that size, the byte changed 100 from the end lies in the
  // last block.
  WriteText(src / "dos.txt", RandomBytes(100000, 5));
  RunTool({"gcab", "-c", "-z", src / "d.cab", "uno.txt", "dos.txt"}, nullptr, src.Path());
  std::string bytes = ReadText(src / "d.cab");
  // An exclusive or with a value other than zero changes the byte whatever it was.
  bytes[bytes.size() - 100] ^= 0x55;
  return bytes;
}

// Names that are bad in themselves or lead through a link out of the target are refused by listing
// as well. Only the last two cases, where a good name meets something of the other kind in the
// target, are left for extraction, with CreateFailed and not BadName.
const RefusedCase kRefused[] = {
    {"Missing", [](const ScratchFolder&) { return std::optional<std::string>(); },
     TCABError::CannotOpen, true},
    {"Text", [](const ScratchFolder&) { return std::string("no es un gabinete"); },
     TCABError::NotCabinet, true},
    {"Empty", [](const ScratchFolder&) { return std::string(); }, TCABError::NotCabinet, true},
    {"Signature", [](const ScratchFolder&) { return std::string("MSCF"); }, TCABError::Truncated,
     true},
    {"CutInHeader", [](const ScratchFolder&) { return Truncated(30); }, TCABError::Truncated, true},
    {"CutInFileTable", [](const ScratchFolder&) { return Truncated(60); }, TCABError::Truncated,
     true},
    {"CutInData", [](const ScratchFolder&) { return Truncated(0); }, TCABError::Truncated, true},
    {"DamagedData", Damaged, TCABError::Damaged, false},
    {"PartOfASet",
     [](const ScratchFolder&) {
       // The second argument names a following cabinet. Such an archive is refused even though its
       // single file is complete.
       return MakeCabinet({{"a.txt", "a"}}, "siguiente.cab");
     },
     TCABError::CabinetSet, true},
    {"Parent", [](const ScratchFolder&) { return GoodThenBad("..\\fuera.txt"); },
     TCABError::BadName, true},
    {"ParentInside", [](const ScratchFolder&) { return GoodThenBad("db\\..\\..\\fuera.txt"); },
     TCABError::BadName, true},
    {"Absolute", [](const ScratchFolder&) { return GoodThenBad("\\fuera.txt"); },
     TCABError::BadName, true},
    {"AbsoluteSlash", [](const ScratchFolder& d) { return GoodThenBad(d / "fuera/x.txt"); },
     TCABError::BadName, true},
    {"Drive", [](const ScratchFolder&) { return GoodThenBad("C:\\fuera.txt"); }, TCABError::BadName,
     true},
    {"DriveRelative", [](const ScratchFolder&) { return GoodThenBad("C:fuera.txt"); },
     TCABError::BadName, true},
    {"Unc", [](const ScratchFolder&) { return GoodThenBad("\\\\servidor\\x.txt"); },
     TCABError::BadName, true},
    {"FolderOnly", [](const ScratchFolder&) { return GoodThenBad("carpeta\\"); },
     TCABError::BadName, true},
    {"ControlCharacter", [](const ScratchFolder&) { return GoodThenBad("a\nb.txt"); },
     TCABError::BadName, true},
    {"BadUtf8", [](const ScratchFolder&) { return GoodThenBad("a\xE9.txt", 0xA0); },
     TCABError::BadName, true},
    {"LinkOut", [](const ScratchFolder&) { return GoodThenBad("enlace\\fuera.txt"); },
     TCABError::BadName, true},
    {"LinkToNowhere", [](const ScratchFolder&) { return GoodThenBad("roto\\x.txt"); },
     TCABError::BadName, true},
    // 128 Windows-1252 bytes, 256 in UTF-8: more than a Linux file name holds
    {"TooLong", [](const ScratchFolder&) { return GoodThenBad("db\\" + std::string(128, '\xF8')); },
     TCABError::BadName, true},
    {"FileAndFolder",
     [](const ScratchFolder&) {
       // On disk "a" cannot be a file and the folder of b.txt at once. The archive contradicts
       // itself, whatever the target holds.
       return MakeCabinet({{"a", "archivo"}, {"a\\b.txt", "dentro"}});
     },
     TCABError::BadName, true},
    {"FileOnAFolder", [](const ScratchFolder&) { return GoodThenBad("previo.txt\\x.txt"); },
     TCABError::CreateFailed, false},
    {"FolderOnAFile", [](const ScratchFolder&) { return GoodThenBad("carpeta"); },
     TCABError::CreateFailed, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArchiveTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CABFileTest, BadNameIsListedAndNamed) {
  TCABFile cab;
  cab.CABFile = WriteCabinet(GoodThenBad("..\\fuera.txt"));
  cab.TargetPath = target;
  EXPECT_FALSE(cab.ListFiles());
  // A refused listing still fills the contents, bad entry included, so a caller can show what the
  // archive holds. The count is asserted before index 1 is read.
  ASSERT_EQ(cab.CABFileContents().size(), 2u);
  EXPECT_EQ(cab.CABFileContents()[1].Name, "..\\fuera.txt");
  EXPECT_EQ(cab.LastErrorText(), "Nombre no permitido en el archivo CAB: ..\\fuera.txt");
}

TEST_F(CABFileTest, LinkThatStaysInsideTheTargetIsFollowed) {
  fs::create_directory(target + "/real");
  // The relative link resolves from the target folder and so ends inside it. Links are therefore
  // judged by where they lead and not refused outright, unlike "enlace" in the refused cases.
  fs::create_directory_symlink("real", target + "/interno");
  TCABFile cab;
  cab.CABFile = WriteCabinet(MakeCabinet({{"interno\\x.txt", "x"}}));
  cab.TargetPath = target;
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  EXPECT_EQ(ReadText(target + "/real/x.txt"), "x");
}

TEST_F(CABFileTest, HandlerExceptionLeavesNothingBehind) {
  TCABFile cab;
  cab.CABFile = WriteCabinet(MakeCabinet({{"a\\uno.txt", "uno"}, {"b\\dos.txt", "dos"}}));
  cab.TargetPath = target;
  const auto before = Snapshot(dir.Path());
  int calls = 0;
  cab.OnDecompressProgress = [&](TCABFile&, const std::string&, std::int64_t, std::int64_t) {
    // Both files are tiny and give one event each, so the second call comes at dos.txt, when
    // uno.txt has already been decompressed.
    if (++calls == 2) throw std::runtime_error("cancelado");
  };
  // The handler's own exception must reach the caller, not be turned into a false result.
  EXPECT_THROW(cab.ExtractFiles(), std::runtime_error);
  // Covers the folders "a" and "b" and temporary files as well as the two files themselves.
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

// ---- Replacing files

TEST_F(CABFileTest, AFailingRenameUndoesTheFilesAlreadyInPlace) {
  WriteText(target + "/viejo.txt", "viejo");
  TCABFile cab;
  // The order matters: viejo.txt replaces a file and nuevo.txt is new, and both come before the
  // one that fails. Undoing must therefore both restore an old file and remove an added one.
  cab.CABFile = WriteCabinet(
      MakeCabinet({{"viejo.txt", "nuevo"}, {"nuevo.txt", "nuevo"}, {"tarde.txt", "tarde"}}));
  cab.TargetPath = target;
  // While the files are decompressed, a folder takes the place of the last one.
  cab.OnDecompressProgress = [&](TCABFile&, const std::string& name, std::int64_t, std::int64_t) {
    // The folder appears only after extraction has begun, which is why WriteFailed is expected and
    // not the CreateFailed of a folder that was there from the start. The subfolder keeps it from
    // being empty, so it cannot simply be replaced.
    if (name == "viejo.txt") fs::create_directories(target + "/tarde.txt/ocupado");
  };
  EXPECT_FALSE(cab.ExtractFiles());
  EXPECT_EQ(cab.LastError(), TCABError::WriteFailed) << cab.LastErrorText();
  // The value for viejo.txt is taken from the tree itself, so this line fixes only which paths
  // exist; the content is checked below. nuevo.txt must be gone.
  EXPECT_EQ(Snapshot(target), (test::TreeSnapshot{{"tarde.txt", "d"},
                                                  {"tarde.txt/ocupado", "d"},
                                                  {"viejo.txt", Snapshot(target)["viejo.txt"]}}));
  EXPECT_EQ(ReadText(target + "/viejo.txt"), "viejo");
}

TEST_F(CABFileTest, ExistingFilesAreReplacedUnlessTheHandlerKeepsThem) {
  const std::string cabinet = WriteCabinet(MakeCabinet({
      {"db\\T.DAT", "nuevo"},
      {"conservar.txt", "otro"},
      {"nuevo.txt", "nuevo"},
  }));
  // Extraction changes the target, so it is built afresh before each of the two runs.
  const auto prepare = [&] {
    fs::remove_all(target);
    fs::create_directories(target + "/db");
    WriteText(target + "/db/T.DAT", "viejo");
    WriteText(target + "/conservar.txt", "mio");
  };

  prepare();
  TCABFile cab;
  cab.CABFile = cabinet;
  cab.TargetPath = target;
  // No handler is set in this first run, which means that existing files are replaced.
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  EXPECT_EQ(ReadText(target + "/db/T.DAT"), "nuevo");
  EXPECT_EQ(ReadText(target + "/conservar.txt"), "otro");

  prepare();
  std::vector<std::string> asked;
  cab.OnOverWriteFile = [&](TCABFile& sender, const std::string& name, bool& allow) {
    EXPECT_EQ(&sender, &cab);
    asked.push_back(name);
    // The flag is changed for one file only. That T.DAT is replaced without being touched here
    // shows that it arrives as true.
    if (name.ends_with("conservar.txt")) allow = false;
  };
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  // The handler gets full paths, in the order of the archive. nuevo.txt is missing because it did
  // not exist, so there was nothing to ask.
  EXPECT_EQ(asked, (std::vector<std::string>{target + "/db/T.DAT", target + "/conservar.txt"}));
  EXPECT_EQ(ReadText(target + "/db/T.DAT"), "nuevo");
  // Keeping a file is not a failure: the extraction still returns true and the other files are
  // written.
  EXPECT_EQ(ReadText(target + "/conservar.txt"), "mio");
  EXPECT_EQ(ReadText(target + "/nuevo.txt"), "nuevo");
}

TEST_F(CABFileTest, AFileUnderAnotherCaseIsReplacedInPlace) {
  WriteText(target + "/PROYECTOS.DAT", "viejo");
  TCABFile cab;
  cab.CABFile = WriteCabinet(MakeCabinet({{"Proyectos.DAT", "nuevo"}}));
  cab.TargetPath = target;
  std::string asked;
  // Leaves the flag alone, so the file is replaced; only the name passed in is of interest.
  cab.OnOverWriteFile = [&](TCABFile&, const std::string& name, bool&) { asked = name; };
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  // The question names the file as it is on disk, not as the archive spells it.
  EXPECT_EQ(asked, target + "/PROYECTOS.DAT");
  const auto tree = Snapshot(target);
  // One entry proves that no second file was added beside the old one, and makes the use of
  // begin() below valid.
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin()->first, "PROYECTOS.DAT");
  EXPECT_EQ(ReadText(target + "/PROYECTOS.DAT"), "nuevo");
}

TEST_F(CABFileTest, TheLastFileOfARepeatedNameWins) {
  TCABFile cab;
  cab.CABFile = WriteCabinet(
      MakeCabinet({{"dup.txt", "uno"}, {"otro.txt", "x"}, {"dup.txt", "dos"}, {"DUP.txt", "y"}}));
  cab.TargetPath = target;
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  // The second dup.txt replaces the first, although another file lies between them.
  EXPECT_EQ(ReadText(target + "/dup.txt"), "dos");
  // Two names in one archive that differ in case remain two files. Case is ignored only when
  // looking for a file that was in the target before.
  EXPECT_EQ(ReadText(target + "/DUP.txt"), "y");
}

TEST_F(CABFileTest, AFileHeldOpenByAnotherProcessIsNotReplaced) {
  fs::create_directories(target + "/db");
  const std::string table = target + "/db/Tabla.DAT";
  WriteText(table, "viejo");
  TCABFile cab;
  // The free file comes before the held one, so the unchanged snapshot shows that it was not
  // written either.
  cab.CABFile = WriteCabinet(MakeCabinet({{"otro.txt", "x"}, {"db\\Tabla.DAT", "nuevo"}}));
  cab.TargetPath = target;
  const auto before = Snapshot(dir.Path());
  {
    // The child opens the table, reports whether that worked, and then waits in Receive so that
    // its handle stays open while the parent extracts.
    ChildProcess child([&](ChildProcess& parent) {
      // Even a shared opening for reading has to keep the table from being replaced.
      const engine::OSHandle h = engine::OSOpenFile(table, engine::kModeReadShared, false);
      parent.SendResult(h != engine::kInvalidOSHandle);
      parent.Receive();
      return 0;
    });
    // Waits until the child really holds the file; without this the extraction could run first and
    // succeed.
    ASSERT_EQ(child.Receive(), '1');
    EXPECT_FALSE(cab.ExtractFiles());
    EXPECT_EQ(cab.LastError(), TCABError::FileInUse);
    EXPECT_EQ(cab.LastErrorText(), "El archivo " + table + " está en uso por otro proceso.");
    EXPECT_EQ(Snapshot(dir.Path()), before);
    child.Send('x');
    // The child's handle is surely gone once it has ended, so the next refusal can only come from
    // the opener in this process.
    EXPECT_EQ(child.Wait(), 0);
  }

  // Another opener in this process holds it as well.
  const engine::OSHandle mine = engine::OSOpenFile(table, engine::kModeReadWriteShared, false);
  ASSERT_NE(mine, engine::kInvalidOSHandle);
  EXPECT_FALSE(cab.ExtractFiles());
  EXPECT_EQ(cab.LastError(), TCABError::FileInUse);
  engine::OSCloseFile(mine);

  // The same object works again once the table is free: the two refusals left no state that
  // prevents it.
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  EXPECT_EQ(ReadText(table), "nuevo");
}

// ---- Events

TEST_F(CABFileTest, ProgressFollowsEveryBlockWritten) {
  TCABFile cab;
  cab.CABFile = MakeGcabArchive(true);
  cab.TargetPath = target;
  std::map<std::string, std::vector<std::int64_t>> written;
  std::map<std::string, std::int64_t> sizes;
  // The third argument is the total written so far of the named file, not the size of the last
  // block.
  cab.OnDecompressProgress = [&](TCABFile& sender, const std::string& name, std::int64_t done,
                                 std::int64_t size) {
    EXPECT_EQ(&sender, &cab);
    written[name].push_back(done);
    sizes[name] = size;
  };
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  for (const TCABFileEntry& entry : cab.CABFileContents()) {
    const auto& steps = written[entry.Name];
    // Looking up a name without events creates an empty vector, so steps is valid here too.
    if (entry.Size == 0) {
      EXPECT_TRUE(steps.empty()) << entry.Name;
      continue;
    }
    ASSERT_FALSE(steps.empty()) << entry.Name;
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << entry.Name;
    // The last event must report the full size, so that a progress bar reaches its end.
    EXPECT_EQ(steps.back(), entry.Size) << entry.Name;
    EXPECT_EQ(sizes[entry.Name], entry.Size) << entry.Name;
  }
  // Three blocks hold 98304 bytes, so 100000 need at least a fourth.
  EXPECT_GE(written["db\\sub\\random.bin"].size(), 4u) << "one event per 32 KB block";
}

TEST_F(CABFileTest, AFailingWriteRaisesTheErrorBoxAndWritesNothing) {
  TCABFile cab;
  cab.CABFile =
      WriteCabinet(MakeCabinet({{"a\\uno.txt", "uno"}, {"b\\grande.bin", TextBytes(100000)}}));
  cab.TargetPath = target;
  const auto before = Snapshot(dir.Path());
  // The child may write files of at most 50000 bytes: the large one fails with EFBIG.
  ChildProcess child([&](ChildProcess&) {
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // return EFBIG, which is the failure wanted here.
    signal(SIGXFSZ, SIG_IGN);
    // Lowers the hard limit too, which an ordinary process cannot raise again. That is why this
    // runs in a child and not in the test process.
    const rlimit limit{50000, 50000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::pair<std::string, std::string>> boxes;
    cab.OnError = [&](TCABFile&, const std::string& caption, const std::string& message) {
      boxes.emplace_back(caption, message);
    };
    // Each check has its own exit code, since the parent sees only that code and not expectations
    // that fail in the child.
    if (cab.ExtractFiles()) return 1;
    if (cab.LastError() != TCABError::WriteFailed) return 2;
    // The error text names the file and the cause, while the box below gets only the system's
    // message, under the caption "Error".
    if (cab.LastErrorText() !=
        "No se pudo escribir " + target + "/b/grande.bin: " + std::strerror(EFBIG))
      return 3;
    // Exactly one box: a failing write must not raise one for each further block.
    if (boxes.size() != 1 || boxes[0].first != "Error" || boxes[0].second != std::strerror(EFBIG))
      return 4;
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
  // Compared after the child has ended. uno.txt was small enough to be written, but it must not be
  // left behind either.
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

}  // namespace
}  // namespace server
