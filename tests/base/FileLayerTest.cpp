/*
 * Drives the file layer from single memory files up to handlers that share a registry of open
 * files. Most handler cases run twice, once on disk and once in memory, and expect the same
 * results and error codes from both kinds. The registry is global: handlers whose names match
 * share one file object, its locks and its opener count. Memory files stay registered after their
 * last close, so each test that uses the registry must empty it at the end. Injected OS faults are
 * global too and are cleared before they can reach another test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/FileList.h"
#include "engine/base/MemoryFile.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "tests/base/FileTestSupport.h"

namespace engine {
namespace {

using test::OnDisk;
using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

// The engine error code that an action raises, 0 when it raises nothing.
template <typename Action>
std::uint16_t RaisedCode(Action action) {
  try {
    // Exceptions other than engine errors are not caught here, so they fail the test instead of
    // passing for a code.
    action();
  } catch (const EQUENTOEngineError& e) {
    return static_cast<std::uint16_t>(e.ErrorCode);
  }
  return 0;
}

// The parameter chooses the kind of file: false for disk, true for memory. Tests get their names
// and handlers through the helpers below, so one body serves both kinds.
class FileLayerTest : public ::testing::TestWithParam<bool> {
 protected:
  // Handlers are locals of the test body and are gone by now, so the registry can be emptied
  // safely after them. Without this, memory files and their contents would live on into the next
  // test.
  void TearDown() override {
    OSClearFaults();
    FreeFileList();
  }

  bool InMemory() const { return GetParam(); }
  std::string Name(const std::string& name) const {
    return InMemory() ? "Memory/" + name : dir / name;
  }
  // A handler on Name(name), not yet open.
  std::unique_ptr<TFileHandler> Handler(const std::string& name) const {
    auto handler = std::make_unique<TFileHandler>();
    handler->FileName = Name(name);
    handler->InMemory = InMemory();
    return handler;
  }
  // Writes at a given position. The section lock spans the seek and the write because the position
  // set by the first is used by the second. Empty bytes mean a write of length 0, which ends the
  // file at that position.
  static void Write(TFileHandler& h, std::int64_t at, const std::string& bytes) {
    FileSectionLock lock(h);
    h.Seek(0, at);
    h.WriteBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  static std::string Contents(TFileHandler& h) {
    FileSectionLock lock(h);
    const std::int64_t size = h.GetFileSize();
    std::string bytes(static_cast<std::size_t>(size), '?');
    h.Seek(0, 0);
    // The false flag turns a short read into error 9217, so a file shorter than its reported size
    // cannot go unnoticed.
    h.ReadBuffer(bytes.data(), static_cast<std::uint32_t>(size), false);
    return bytes;
  }
  static std::string Pattern(std::size_t n) {
    std::string bytes(n, 0);
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern over time, so a
    // block copied twice or to the wrong place shows up.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
  }

  ScratchFolder dir;
};

INSTANTIATE_TEST_SUITE_P(Kinds, FileLayerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

TEST_P(FileLayerTest, WritesReadsAndCuts) {
  auto h = Handler("T.DAT");
  h->CreateFile();
  // The steps build on one another, each starting from the contents the last one left. For
  // example, cutting at 2 and then writing Z at 6 must give AB, four zeros and Z, with none of the
  // old CDEF coming back.
  const struct {
    std::int64_t at;
    std::string bytes;  // empty: cut at `at`
    std::string expected;
  } steps[] = {
      {0, "ABCDEFGH", "ABCDEFGH"},
      {2, "", "AB"},
      {6, "Z", std::string("AB\0\0\0\0Z", 7)},  // the cut tail reads as zeros
      {1, "xy", std::string("Axy\0\0\0Z", 7)},
      {7, "", std::string("Axy\0\0\0Z", 7)},
      {9, "", std::string("Axy\0\0\0Z\0\0", 9)},  // a cut beyond the end extends with zeros
      {0, "", ""},
      {4096 * 3 + 5, "q", std::string(4096 * 3 + 5, '\0') + "q"},
  };
  for (const auto& step : steps) {
    Write(*h, step.at, step.bytes);
    EXPECT_EQ(Contents(*h), step.expected) << step.at << " " << step.bytes;
  }
  FileSectionLock lock(*h);
  char buffer[8];
  // The file now has 12294 bytes, so a read of 8 from 12292 finds 2. With the flag true a short
  // read is returned as a count; with false it raises.
  h->Seek(0, 4096 * 3 + 4);
  EXPECT_EQ(h->ReadBuffer(buffer, 8, true), 2) << "a read past the end returns what is there";
  EXPECT_EQ(h->ReadBuffer(buffer, 8, true), 0);
  EXPECT_EQ(RaisedCode([&] { h->ReadBuffer(buffer, 8, false); }), 9217);
  // An origin of 1 counts from the current position. The failed read left it at the end, 12294, so
  // three back is 12291.
  EXPECT_EQ(h->Seek(1, -3), 4096 * 3 + 3);
  // Positional reads see the same bytes, whatever the position.
  h->Seek(0, 0);
  EXPECT_EQ(h->ReadBufferAt(4096 * 3 + 4, buffer, 8, true), 2);
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(std::string(buffer, 2), std::string("\0q", 2));
  EXPECT_EQ(h->ReadBufferAt(4096 * 3 + 6, buffer, 8, true), 0);
  EXPECT_EQ(RaisedCode([&] { h->ReadBufferAt(4096 * 3, buffer, 8, false); }), 9217);
}

TEST(MemoryFileTest, CapacityGrowsInPagesAndCutsLeaveZeros) {
  TMemoryFile file("Memory/M.DAT", true, false);
  const std::int32_t id = file.CreateFile();
  ASSERT_EQ(id, 1);
  EXPECT_EQ(file.Capacity(), 0u);
  const std::string text(5000, 'x');
  EXPECT_EQ(file.Write(id, text.data(), 5000), 5000);
  // 5000 bytes need two pages of 4096, hence 8192.
  EXPECT_EQ(file.Capacity(), 8192u);
  EXPECT_EQ(file.Seek(id, 0, 10), 10);
  // A write of no bytes cuts the file at the current position, here 10.
  EXPECT_EQ(file.Write(id, nullptr, 0), 0);
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.Capacity(), 8192u) << "a cut keeps the buffer";
  EXPECT_EQ(file.Seek(id, 0, 4999), 4999);
  EXPECT_EQ(file.Write(id, "y", 1), 1);
  std::string back(5000, '?');
  EXPECT_EQ(file.Seek(id, 0, 0), 0);
  EXPECT_EQ(file.Read(id, back.data(), 5000), 5000);
  // The old text between 10 and 4999 must not reappear although the buffer was kept: 10 old bytes,
  // 4989 zeros and the new y make 5000.
  EXPECT_EQ(back, std::string(10, 'x') + std::string(4989, '\0') + "y");

  // Seeking accepts positions that cannot be used, even negative ones. The refusal comes from the
  // read or write, which then moves 0 bytes; an unknown id such as 99 is answered with 0 as well.
  EXPECT_EQ(file.Seek(id, 0, std::int64_t{1} << 40), std::int64_t{1} << 40);
  EXPECT_EQ(file.Write(id, "z", 1), 0) << "beyond the 32-bit capacity";
  EXPECT_EQ(file.Seek(id, 0, -1), -1);
  EXPECT_EQ(file.Write(id, "z", 1), 0);
  EXPECT_EQ(file.Read(id, back.data(), 1), 0);
  EXPECT_EQ(file.Read(99, back.data(), 1), 0);
  EXPECT_EQ(file.Write(99, "z", 1), 0);
  EXPECT_EQ(file.Seek(99, 0, 1), 0);
  // Creating again hands out the next id and empties the file, releasing the buffer that the
  // earlier cut had kept.
  EXPECT_EQ(file.CreateFile(), 2);
  EXPECT_EQ(file.Capacity(), 0u);
  EXPECT_EQ(file.GetSize(), 0);
}

// A file grown well past its first block by writes of odd lengths: every byte reads back
// wherever a read starts and ends, overwrites and cuts across block edges included, and the
// gap a cut leaves reads as zeros.
TEST(MemoryFileTest, ContentsSurviveGrowthAcrossBlocks) {
  TMemoryFile file("Memory/B.DAT", true, false);
  const std::int32_t id = file.CreateFile();
  ASSERT_EQ(id, 1);
  constexpr std::int64_t kBytes = 300'000;
  std::string expected(kBytes, '\0');
  for (std::int64_t i = 0; i < kBytes; ++i) expected[i] = static_cast<char>('a' + (i * 7) % 26);
  // 7919 does not divide a page evenly, so the writes keep crossing page boundaries at changing
  // offsets. The last one is shorter: 37 full writes cover 293003 bytes and leave 6997.
  for (std::int64_t at = 0; at < kBytes; at += 7919) {
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(7919, kBytes - at));
    ASSERT_EQ(file.Write(id, expected.data() + at, count), count);
  }
  EXPECT_EQ(file.GetSize(), kBytes);
  // 300000 bytes round up to 74 pages of 4096, which is 303104.
  EXPECT_EQ(file.Capacity(), 303104u);
  const auto readAt = [&](std::int64_t at, std::uint32_t count) {
    std::string back(count, '?');
    EXPECT_EQ(file.Seek(id, 0, at), at);
    // The result shrinks to what was actually read, so a short read shows as a shorter string and
    // not as leftover question marks.
    back.resize(
        static_cast<std::size_t>(std::max<std::int64_t>(file.Read(id, back.data(), count), 0)));
    return back;
  };
  EXPECT_EQ(readAt(0, kBytes), expected);
  for (const std::int64_t edge : {4096, 8192, 65536, 131072, 196608, 262144}) {
    // Three bytes before and three after the edge must join without a gap or a repeat.
    EXPECT_EQ(readAt(edge - 3, 6), expected.substr(edge - 3, 6)) << edge;
  }
  // An overwrite across two block edges.
  const std::string over(70'000, 'Z');
  EXPECT_EQ(file.Seek(id, 0, 60'000), 60'000);
  EXPECT_EQ(file.Write(id, over.data(), 70'000), 70'000);
  expected.replace(60'000, 70'000, over);
  EXPECT_EQ(readAt(0, kBytes), expected);
  // A cut inside the second block, then a write past the old end: zeros between.
  EXPECT_EQ(file.Seek(id, 0, 100'000), 100'000);
  EXPECT_EQ(file.Write(id, nullptr, 0), 0);
  // The new position lies beyond the old end of 300000, so the gap covers both the cut part and
  // space never written: 310000 - 100000 = 210000 zeros.
  EXPECT_EQ(file.Seek(id, 0, 310'000), 310'000);
  EXPECT_EQ(file.Write(id, "end", 3), 3);
  EXPECT_EQ(readAt(0, 310'003), expected.substr(0, 100'000) + std::string(210'000, '\0') + "end");
  // The file ends at 310003, so a read of 10 from 310001 yields 2 bytes.
  EXPECT_EQ(readAt(310'001, 10), "nd");
}

TEST(MemoryFileTest, RegionsMayNotOverlap) {
  TMemoryFile file("Memory/L.DAT", false, false);
  ASSERT_TRUE(file.LockRange(100, 10));  // 100..109
  // Ranges are half-open: 90 with length 11 reaches byte 100 and clashes, while 90 with length 10
  // stops at 99 and fits. A length of 0 is refused. Granted regions stay held while the later
  // cases run.
  const struct {
    std::uint64_t offset, length;
    bool granted;
  } cases[] = {
      {100, 10, false}, {109, 1, false}, {90, 11, false}, {95, 30, false},
      {104, 2, false},  {110, 5, true},  {90, 10, true},  {0, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file.LockRange(c.offset, c.length), c.granted) << c.offset << "+" << c.length;
  // Unlocking needs the exact offset and length of a held region; part of one, or a second unlock,
  // is refused.
  EXPECT_FALSE(file.UnlockRange(100, 9));
  EXPECT_FALSE(file.UnlockRange(101, 10));
  EXPECT_TRUE(file.UnlockRange(100, 10));
  EXPECT_FALSE(file.UnlockRange(100, 10));
  EXPECT_TRUE(file.LockRange(104, 2));
}

TEST_P(FileLayerTest, HandlersShareOneFileAndLocks) {
  auto creator = Handler("Tabla.DAT");
  creator->CreateFile();
  Write(*creator, 0, "datos");
  creator->Close();

  auto a = Handler("tabla.dat");
  // Surrounding blanks and a different letter case must still lead to the same registered file.
  a->FileName = " " + a->FileName + "\t";
  auto b = Handler("TABLA.dat");
  a->Open();
  b->Open();
  EXPECT_EQ(a->File, b->File);
  // Ids go on from the last one given out: the creator's memory file stayed registered.
  const std::int32_t first = InMemory() ? 2 : 1;
  EXPECT_EQ(a->Handle, first);
  EXPECT_EQ(b->Handle, first + 1);
  EXPECT_EQ(a->File->HandleCount(), 2);
  EXPECT_EQ(Contents(*b), "datos");
  EXPECT_TRUE(a->LockRegion(true, 0xFFFEFFFF, 1));
  EXPECT_FALSE(b->LockRegion(true, 0xFFFEFFFF, 1)) << "two openers of one process conflict";
  // A length of 2 matches no held region, so nothing is released.
  EXPECT_FALSE(b->LockRegion(false, 0xFFFEFFFF, 2));
  EXPECT_TRUE(b->LockRegion(false, 0xFFFEFFFF, 1)) << "regions belong to the file";
  EXPECT_TRUE(b->LockRegion(true, 0xFFFEFFFF, 1));
  b->Close();
  a->Close();
  EXPECT_FALSE(a->Active);
  // On a closed handler these calls report failure or 0 and do not raise.
  EXPECT_FALSE(a->LockRegion(true, 0, 1));
  EXPECT_EQ(a->Seek(0, 0), 0);

  // A disk file left the registry with its last opener, a memory file stays with its contents.
  a->Open();
  // Two openers have come and gone in between, so a memory file now gives id 4, while a disk file
  // is registered anew with 1.
  EXPECT_EQ(a->Handle, InMemory() ? first + 2 : 1);
  EXPECT_EQ(Contents(*a), "datos");
  a->Close();
  a->DeleteFile();
  EXPECT_FALSE(a->FileExists());
  EXPECT_EQ(RaisedCode([&] { a->Open(); }), 11010);
}

TEST_P(FileLayerTest, AnOpenFileIsFoundByEverySpellingOfItsName) {
  auto creator = Handler("Mixto.DAT");
  creator->CreateFile();
  creator->Close();
  auto holder = Handler("Mixto.DAT");
  // The holder keeps the file registered, so the handlers below can be compared with it by file
  // object and not just by contents.
  holder->Open();
  std::string slashed = Name("mixto.dat");
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  for (const std::string& name :
       {Name("MIXTO.dat"), " \t" + Name("Mixto.DAT") + " ", slashed, Name("mIxTo.DaT")}) {
    auto h = Handler("");
    h->FileName = name;
    h->Open();
    EXPECT_EQ(h->File, holder->File) << '"' << name << '"';
    h->Close();
  }
  // Near misses must not match: a shorter name, a longer one, and one with a trailing dot, which
  // is not dropped.
  for (const std::string& name : {Name("Mixto.DA"), Name("Mixtos.DAT"), Name("Mixto.DAT.")}) {
    auto h = Handler("");
    h->FileName = name;
    EXPECT_EQ(RaisedCode([&] { h->Open(); }), 11010) << '"' << name << '"';
  }
  holder->Close();
}

TEST_P(FileLayerTest, ExclusiveUseIsRefusedInsideTheProcess) {
  auto first = Handler("X.DAT");
  first->CreateFile();
  // The second handler asks for the same file in another case, so the refusal must come from the
  // shared name lookup.
  auto second = Handler("x.dat");
  EXPECT_EQ(RaisedCode([&] { second->Open(); }), 11013) << "the creator holds it exclusively";
  first->Close();

  first->Open();
  // The file is now open without exclusive use, yet that one opener is enough to block an
  // exclusive open, a create, a delete and a rename.
  second->Exclusive = true;
  EXPECT_EQ(RaisedCode([&] { second->Open(); }), 11013) << "exclusive while open";
  EXPECT_EQ(RaisedCode([&] { second->CreateFile(); }), 11013);
  EXPECT_EQ(RaisedCode([&] { second->DeleteFile(); }), 11013);
  EXPECT_EQ(RaisedCode([&] { second->RenameFile(Name("Y.DAT")); }), 11013);
  first->Close();

  second->Open();
  first->Exclusive = false;
  EXPECT_EQ(RaisedCode([&] { first->Open(); }), 11013) << "held exclusively";
  second->Close();
  first->Open();
  EXPECT_TRUE(first->Active);
  first->Close();

  // Renaming needs the file closed everywhere. It updates the FileName of the handler that did it;
  // the first handler keeps the old name and so no longer finds a file.
  second->RenameFile(Name("Y.DAT"));
  EXPECT_EQ(second->FileName, Name("Y.DAT"));
  EXPECT_FALSE(first->FileExists());
  EXPECT_TRUE(second->FileExists());
  auto other = Handler("Z.DAT");
  other->CreateFile();
  other->Close();
  EXPECT_EQ(RaisedCode([&] { second->RenameFile(Name("z.dat")); }), 11047)
      << "a rename never replaces a file";
}

TEST_P(FileLayerTest, MissingFilesAndClosedHandlers) {
  auto h = Handler("Falta.DAT");
  EXPECT_EQ(RaisedCode([&] { h->Open(); }), 11010);
  EXPECT_EQ(RaisedCode([&] { h->DeleteFile(); }), 11010);
  EXPECT_EQ(RaisedCode([&] { h->RenameFile(Name("Otro.DAT")); }), 11010);
  char buffer[1];
  // Allowing a short read does not help on a closed handler: it raises the read error instead of
  // returning 0.
  EXPECT_EQ(RaisedCode([&] { h->ReadBuffer(buffer, 1, true); }), 9217);
  EXPECT_EQ(RaisedCode([&] { h->WriteBuffer(buffer, 1); }), 9218);
  EXPECT_EQ(h->GetFileSize(), 0);
  // Copying from a closed handler neither raises nor creates a destination.
  h->CopyToFile(Name("Copia.DAT"));
  EXPECT_FALSE(EngineFileExists(Name("Copia.DAT"), InMemory())) << "only an open file copies";
  h->Close();
  EXPECT_FALSE(h->Active);
}

TEST_P(FileLayerTest, CopiesWholeFilesAndEndsTheDestinationWithTheSource) {
  const std::string big = Pattern(150000);  // three chunks of the copy
  auto source = Handler("Origen.DAT");
  source->CreateFile();
  Write(*source, 0, big);
  // The source is still open from its creation, which copying to another file permits.
  source->CopyToFile(Name("Copia.DAT"));
  auto copy = Handler("copia.dat");
  copy->Open();
  EXPECT_EQ(Contents(*copy), big);

  auto empty = Handler("Vacio.DAT");
  empty->CreateFile();
  empty->CopyToFile(Name("CopiaVacia.DAT"));
  auto empty_copy = Handler("CopiaVacia.DAT");
  empty_copy->Open();
  EXPECT_EQ(Contents(*empty_copy), "");

  // A shorter source leaves no tail of the longer destination behind.
  auto small = Handler("Corto.DAT");
  small->CreateFile();
  Write(*small, 0, "corto");
  small->Close();
  // The destination holds 150000 bytes and stays open; afterwards it must be exactly the 5 bytes
  // of the source.
  copy->CopyFromFile(Name("Corto.DAT"));
  EXPECT_EQ(Contents(*copy), "corto");
  EXPECT_EQ(RaisedCode([&] { copy->CopyFromFile(Name("Falta.DAT")); }), 11010);
  EXPECT_EQ(RaisedCode([&] { copy->CopyFromFile(Name("Origen.DAT")); }), 11013)
      << "the source is held by its creator";
  EXPECT_EQ(RaisedCode([&] { source->CopyToFile(Name("Copia.DAT")); }), 11013)
      << "the destination is open";
}

TEST_P(FileLayerTest, WriteAndFlushFailuresRaise) {
  auto h = Handler("W.DAT");
  h->CreateFile();
  h->FlushBuffers();
  if (InMemory()) {
    FileSectionLock lock(*h);
    // A position of 8 GiB lies beyond the 32-bit capacity, so the memory file writes 0 bytes and
    // the handler turns that into the write error. OS faults apply to disk files alone, hence the
    // early return.
    h->Seek(0, std::int64_t{1} << 33);
    EXPECT_EQ(RaisedCode([&] { h->WriteBuffer("x", 1); }), 9218);
    return;
  }
  OSInjectFault(OSFaultPoint::Write, ENOSPC);
  EXPECT_EQ(RaisedCode([&] { Write(*h, 0, "x"); }), 9218);
  OSInjectFault(OSFaultPoint::Flush, EIO);
  EXPECT_EQ(RaisedCode([&] { h->FlushBuffers(); }), 9218);
}

TEST(FileLayerFaults, ReadFailureDuringCopyRaisesReadError) {
  ScratchFolder dir;
  TFileHandler source;
  source.FileName = dir / "Origen.DAT";
  source.CreateFile();
  const std::string bytes(70000, 'a');
  // The new file's position is 0, so no seek is needed before this write.
  source.WriteBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  OSInjectFault(OSFaultPoint::Read, EIO);
  try {
    source.CopyToFile(dir / "Copia.DAT");
    ADD_FAILURE() << "a failed read ended the copy as if at the end of the file";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 9217);
    // The error must name the file that was being read, not the destination of the copy.
    EXPECT_EQ(e.TableName, source.FileName);
    EXPECT_EQ(e.OSErrorCode, EIO);
  }
  OSClearFaults();

  TFileHandler dest;
  dest.FileName = dir / "Destino.DAT";
  dest.CreateFile();
  OSInjectFault(OSFaultPoint::Read, EIO);
  // Copia.DAT was left behind by the failed copy above and serves here as the source.
  EXPECT_EQ(RaisedCode([&] { dest.CopyFromFile(dir / "Copia.DAT"); }), 9217);
  OSClearFaults();
  dest.Close();
  source.Close();
  FreeFileList();
}

TEST(FileLayerFaults, OpenFailuresRaiseTheMappedError) {
  ScratchFolder dir;
  WriteText(dir / "T.DAT", "x");
  WriteText(dir / "plano", "x");
  TFileHandler h;
  h.FileName = dir / "T.DAT";
  OSInjectFault(OSFaultPoint::Open, EMFILE, 2);  // the read/write open and its read-only retry
  EXPECT_EQ(RaisedCode([&] { h.Open(); }), 11012);
  OSClearFaults();
  h.FileName = dir / "plano/T.DAT";  // a path through a plain file, refused even to root
  EXPECT_EQ(RaisedCode([&] { h.Open(); }), 11010);
  EXPECT_EQ(RaisedCode([&] { h.CreateFile(); }), 11010);
  EXPECT_EQ(GetFileList().FileExists(h.FileName, false), false);
  FreeFileList();
}

TEST(FileLayerFaults, OnlyAFileThatMayNotBeWrittenOpensForReading) {
  // A file that another opener held at the read/write open is refused, never held for reading
  // once the other lets go; one whose writing is denied opens for reading.
  ScratchFolder dir;
  WriteText(dir / "T.DAT", "x");
  // One fault is enough to tell the cases apart. After EAGAIN a read-only retry would succeed and
  // give 0, so 11013 proves that none was made; after EACCES the retry must happen and sets
  // ReadOnly.
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    TFileHandler h;
    h.FileName = dir / "T.DAT";
    h.Exclusive = exclusive;
    OSInjectFault(OSFaultPoint::Open, EAGAIN, 1);
    EXPECT_EQ(RaisedCode([&] { h.Open(); }), 11013);
    OSInjectFault(OSFaultPoint::Open, EACCES, 1);
    EXPECT_EQ(RaisedCode([&] { h.Open(); }), 0);
    EXPECT_TRUE(h.ReadOnly);
    h.Close();
    OSClearFaults();
  }
  FreeFileList();
}

TEST(FileLayerTemporary, TemporaryDiskFileGoesWithItsLastOpener) {
  ScratchFolder dir;
  TFileHandler creator;
  creator.FileName = dir / "Temp.DAT";
  creator.Temporary = true;
  creator.CreateFile();
  creator.Close();
  EXPECT_TRUE(OnDisk(dir / "Temp.DAT")) << "a created file is never deleted on close";

  TFileHandler a, b;
  // Both openers mark the file temporary and spell its name in another case; closing the first
  // must leave it on disk because the second still uses it.
  for (TFileHandler* h : {&a, &b}) {
    h->FileName = dir / "temp.dat";
    h->Temporary = true;
    h->Open();
  }
  a.Close();
  EXPECT_TRUE(OnDisk(dir / "Temp.DAT"));
  b.Close();
  EXPECT_FALSE(OnDisk(dir / "Temp.DAT"));
  FreeFileList();
}

TEST_P(FileLayerTest, UniqueFilesTakeTheFirstFreeCounter) {
  // A unique name is made of the first five digits of the thread id, a counter and the extension.
  // With 0 and 1 taken, the latter in lower case, the next free counter is 2.
  const std::string prefix = std::to_string(OSGetCurrentThreadId()).substr(0, 5);
  const std::string folder = InMemory() ? "Memory" : dir.Path();
  std::vector<std::unique_ptr<TFileHandler>> taken;
  for (const std::string& name : {prefix + "0.TMP", prefix + "1.tmp"}) {
    if (InMemory()) {
      taken.push_back(Handler(name));
      taken.back()->CreateFile();
    } else {
      WriteText(dir / name, "x");
    }
  }
  TFileHandler unique;
  unique.InMemory = InMemory();
  unique.Temporary = true;
  unique.CreateUniqueFile(folder, ".TMP");
  EXPECT_EQ(unique.FileName, Name(prefix + "2.TMP"));
  EXPECT_TRUE(unique.Active);
  EXPECT_TRUE(EngineFileExists(Name(prefix + "2.tmp"), InMemory()));
  if (!InMemory()) {
    EXPECT_EQ(ReadText(dir / (prefix + "1.tmp")), "x") << "an existing file is kept";
  }
  // The earlier unique file is still there, so the counter goes on to 3.
  TFileHandler next;
  next.InMemory = InMemory();
  next.CreateUniqueFile(folder, ".TMP");
  EXPECT_EQ(next.FileName, Name(prefix + "3.TMP"));
}

TEST_P(FileLayerTest, ListsFilesByMask) {
  std::vector<std::unique_ptr<TFileHandler>> files;
  for (const char* name : {"Alfa.DAT", "beta.dat", "Gama.IDX", "Delta.dat"}) {
    files.push_back(Handler(name));
    files.back()->CreateFile();
  }
  files.back()->Close();
  files.back()->DeleteFile();
  // The leftover entry must vanish, since listing replaces the contents of the list.
  std::vector<std::string> list{"stale"};
  EXPECT_TRUE(GetFileNames(list, Name("*.dat"), InMemory(), false));
  // Listing promises no order, so the result is sorted. Capitals sort before small letters, which
  // puts Gama.IDX before beta.dat further down.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Alfa", "beta"}));
  EXPECT_TRUE(GetFileNames(list, Name("*"), InMemory(), true));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Alfa.DAT", "Gama.IDX", "beta.dat"}));
  EXPECT_TRUE(EngineFileExists(Name("GAMA.idx"), InMemory()));
  EXPECT_FALSE(EngineFileExists(Name("Delta.dat"), InMemory()));
  EXPECT_FALSE(EngineFileExists(Name("Alfa.DAT"), !InMemory())) << "the kinds never mix";
}

// The memory database without a path lists its own files only, not those of a memory directory
// that has one (a statement's private results lie in such a directory).
TEST(MemoryFileListTest, MaskWithoutFolderSkipsFilesInFolders) {
  std::vector<std::unique_ptr<TFileHandler>> files;
  for (const char* name : {"Top.DAT", "/private/Q1.DAT", "/private/Q2.IDX"}) {
    files.push_back(std::make_unique<TFileHandler>());
    files.back()->FileName = name;
    files.back()->InMemory = true;
    files.back()->CreateFile();
  }
  std::vector<std::string> list;
  // Q1.DAT has a matching extension too, so leaving it out depends on its folder.
  EXPECT_TRUE(GetFileNames(list, "*.DAT", true, false));
  EXPECT_EQ(list, (std::vector<std::string>{"Top"}));
  EXPECT_TRUE(GetFileNames(list, "/private/*", true, true));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Q1.DAT", "Q2.IDX"}));
  // The handlers go first, so that none still refers to a file when the registry is emptied.
  files.clear();
  FreeFileList();
}

}  // namespace
}  // namespace engine
