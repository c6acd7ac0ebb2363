// The data file: record positions, the free chain, the header, the file check, the record
// cache, the limits, the lock bytes, and what a writer killed part way leaves behind.
#include "engine/storage/DataFile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <thread>

#include "engine/base/Compression.h"
#include "engine/base/DateUtils.h"
#include "storage/DataFileTestSupport.h"

namespace engine::test {
namespace {

class DataFileTest : public DataFileFixture {
 protected:
  // Id AUTOINC (slot 5), Name string(10) at 9, N integer at 21: record size 26.
  static std::vector<TFieldDesc> ThreeFields() {
    std::vector<TFieldDesc> descs = {Field(1, "Id", fldInteger, 0, fldstAutoInc),
                                     Field(2, "Name", fldString, 10), Field(3, "N", fldInteger)};
    SetShortString(descs[1].DefaultValue, "x");
    return Layout(descs);
  }

  // Appends Count records whose N holds their record number.
  void AppendNumbered(int count) {
    for (int i = 0; i < count; ++i) {
      TRecord* record = Append();
      PutInt(record->Buffer(), Descs.back(), record->RecordNo());
      record->SetChanged();
      record->Release();
    }
  }

  std::int32_t ValueOf(std::int32_t recordNo) {
    TRecord* record = nullptr;
    EXPECT_TRUE(File->GetRecord(nullptr, recordNo, record));
    const std::int32_t value = GetInt(record->Buffer(), Descs.back());
    record->Release();
    return value;
  }

  std::uint64_t RecordsStart() const { return 127 + 768 * Descs.size(); }
};

TEST_F(DataFileTest, RecordsFollowHeaderAndDescriptorsAtFixedPositions) {
  Create(Layout({Field(1, "Id", fldInteger, 0, fldstAutoInc), Field(2, "N", fldInteger)}));
  EXPECT_EQ(File->GetRecordSize(), 14);
  EXPECT_EQ(SizeOf(PathOf()), 127u + 768 * 2);
  for (int i = 1; i <= 3; ++i) {
    TRecord* record = Append();
    EXPECT_EQ(record->RecordNo(), i);
    SetRecordAutoInc(record->Buffer(), 40 + i);
    PutInt(record->Buffer(), Descs[1], 100 + i);
    record->SetChanged();
    record->Release();
  }
  EXPECT_TRUE(File->WriteChanges(false, false));
  EXPECT_EQ(SizeOf(PathOf()), 127u + 768 * 2 + 3 * 14);
  for (std::int32_t n = 1; n <= 3; ++n) {
    const std::uint64_t offset = 127 + 768 * 2 + (n - 1) * 14;
    EXPECT_EQ(File->RecordOffset(n), offset);
    const std::string bytes = ReadBytes(PathOf(), offset, 14);
    const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(GetRecordLink(record), n);
    EXPECT_EQ(GetRecordAutoInc(record), 40 + n);
    EXPECT_EQ(GetInt(record, Descs[1]), 100 + n);
  }

  Create(Layout({Field(1, "S", fldString, 10), Field(2, "B", fldBCD, 0)}));
  EXPECT_EQ(File->GetRecordSize(), 9 + 12 + 35);
}

TEST_F(DataFileTest, DeletedSlotsAreReusedLastDeletedFirstThenTheEnd) {
  Create(ThreeFields());
  AppendNumbered(10);
  for (std::int32_t n : {3, 7}) {
    TRecord* record = nullptr;
    ASSERT_TRUE(File->GetRecord(nullptr, n, record));
    File->FreeRecord(record);
    record->Release();
  }
  EXPECT_EQ(File->GetFreeHead(), 7);
  File->WriteChanges(false, false);
  Reopen();
  EXPECT_EQ(File->GetFreeHead(), 7);
  const std::string slot7 = ReadBytes(PathOf(), File->RecordOffset(7), 26);
  EXPECT_EQ(slot7[0], 1);
  EXPECT_EQ(GetRecordLink(reinterpret_cast<const std::uint8_t*>(slot7.data())), 3);

  std::vector<std::int32_t> taken;
  for (int i = 0; i < 3; ++i) {
    TRecord* record = File->AllocNewRecord(nullptr);
    taken.push_back(record->RecordNo());
    record->Release();
  }
  EXPECT_EQ(taken, (std::vector<std::int32_t>{7, 3, 11}));
  EXPECT_EQ(File->GetFreeHead(), 0);
}

// Deleting a run of records leaves a free chain running down through it: reusing those slots
// reads them from the file a run at a time, not one read per slot.
TEST_F(DataFileTest, ReusingADeletedRunReadsItsSlotsTogether) {
  Create(ThreeFields());
  AppendNumbered(100);
  for (std::int32_t n = 1; n <= 100; ++n) {
    TRecord* record = nullptr;
    ASSERT_TRUE(File->GetRecord(nullptr, n, record));
    File->FreeRecord(record);
    record->Release();
  }
  File->WriteChanges(false, false);
  Reopen();
  std::vector<std::int32_t> taken;
  for (int i = 0; i < 100; ++i) {
    TRecord* record = File->AllocNewRecord(nullptr);
    taken.push_back(record->RecordNo());
    record->Release();
  }
  std::vector<std::int32_t> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = 100 - i;
  EXPECT_EQ(taken, expected);
  EXPECT_LE(Owner.ReadLocks, 3);
  EXPECT_EQ(File->GetFreeHead(), 0);
}

TEST_F(DataFileTest, TableWithoutPrimaryKeyFieldsNeverReusesSlots) {
  Owner.DefaultPrimary = true;
  Create(ThreeFields());
  AppendNumbered(5);
  TRecord* record = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 3, record));
  File->FreeRecord(record);
  record->Release();
  EXPECT_EQ(File->AllocNewRecord(nullptr)->RecordNo(), 6);
  EXPECT_EQ(File->AllocNewRecord(nullptr)->RecordNo(), 7);
}

TEST_F(DataFileTest, HeaderRoundTripsWithScrambledTexts) {
  Descs = ThreeFields();
  File = NewFile(Owner);
  File->CreateFile(1031, 1, 3, 4, true, "a very long password", "the description", 1024, Descs);
  Reopen();
  EXPECT_EQ(File->GetLanguageId(), 1031);
  EXPECT_EQ(File->GetSortId(), 1);
  EXPECT_EQ(File->GetUserMajorVersion(), 3);
  EXPECT_EQ(File->GetUserMinorVersion(), 4);
  EXPECT_TRUE(File->IsEncrypted());
  EXPECT_EQ(File->GetPassword(), "a very long pas");
  EXPECT_EQ(File->GetDescription(), "the description");
  EXPECT_EQ(File->GetBlobBlockSize(), 1024u);
  EXPECT_EQ(File->GetFieldCount(), 3);
  EXPECT_EQ(File->GetLastRecordNumber(), 0);
  EXPECT_EQ(GetShortString(File->GetFieldDesc(2).FieldName), "Name");

  const std::string raw = ReadText(PathOf());
  EXPECT_EQ(raw.find("password"), std::string::npos);
  EXPECT_EQ(raw.find("description"), std::string::npos);
  EXPECT_EQ(raw.find("Name"), std::string::npos);  // descriptors are scrambled too
  EXPECT_EQ(raw[8], 5);
  std::int64_t version;
  std::memcpy(&version, raw.data() + 116, 8);
  EXPECT_EQ(version, 33000);

  // The last-write time is the local time as day number x 86400000 + milliseconds.
  double stamp;
  std::memcpy(&stamp, raw.data() + 27, 8);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double expected =
      static_cast<double>(*EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) *
          86400000.0 +
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000.0;
  EXPECT_NEAR(stamp, expected, 5000.0);

  File->WriteHeaderInfo("pw", std::string(60, 'd'), 42, 7, 8);
  EXPECT_TRUE(File->WriteHeader(false));
  EXPECT_FALSE(File->WriteHeader(false));
  Reopen();
  EXPECT_EQ(File->GetPassword(), "pw");
  EXPECT_EQ(File->GetDescription(), std::string(50, 'd'));
  EXPECT_EQ(File->GetLastAutoInc(), 42);
  EXPECT_EQ(File->GetUserMajorVersion(), 7);

  Create(ThreeFields());
  Reopen();
  EXPECT_FALSE(File->IsEncrypted());
  EXPECT_EQ(File->GetPassword(), "");
  EXPECT_EQ(File->GetDescription(), "a table");
}

TEST_F(DataFileTest, EncryptedRecordsAreScrambledOnDiskAndReadBackPlain) {
  Create(ThreeFields(), true);
  TRecord* record = Append();
  PutText(record->Buffer(), Descs[1], "Zorvel");
  record->SetChanged();
  record->Release();
  File->WriteChanges(false, false);
  EXPECT_EQ(ReadText(PathOf()).find("Zorvel"), std::string::npos);
  Reopen();
  ASSERT_TRUE(File->GetRecord(nullptr, 1, record));
  EXPECT_EQ(GetText(record->Buffer(), Descs[1]), "Zorvel");
  EXPECT_EQ(GetRecordLink(record->Buffer()), 1);
}

TEST_F(DataFileTest, AnotherOpenerSeesCommittedChangesThroughTheChangeCounter) {
  Create(ThreeFields());
  Reopen();
  TestOwner other;
  std::unique_ptr<TDataFile> reader = NewFile(other);
  reader->Open();
  EXPECT_FALSE(reader->HeaderChanged());
  const std::uint32_t before = File->GetChangeCount();
  AppendNumbered(2);
  File->WriteChanges(false, false);
  EXPECT_GT(File->GetChangeCount(), before);
  EXPECT_TRUE(reader->HeaderChanged());
  EXPECT_EQ(reader->GetLastRecordNumber(), 2);
  EXPECT_FALSE(reader->HeaderChanged());

  // Emptying keeps the counter rising, so the change shows even to an opener that saw the
  // counter when the table was new.
  File->Empty();
  File->WriteChanges(false, false);
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart());
  EXPECT_TRUE(reader->HeaderChanged());
  EXPECT_EQ(reader->GetLastRecordNumber(), 0);
  EXPECT_EQ(File->AllocNewRecord(nullptr)->RecordNo(), 1);
}

// Each case damages a valid two-record file; opening and checking it must give the code.
TEST_F(DataFileTest, EveryInconsistencyIsRefusedWithItsCode) {
  const std::size_t header = 0;
  const std::size_t desc1 = 127, desc2 = 127 + 768, desc3 = 127 + 2 * 768;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    std::uint16_t code;
  };
  auto byte = [](std::size_t offset, std::uint8_t value) {
    return [=](const std::string& path) { PatchValue(path, offset, value); };
  };
  auto word = [](std::size_t offset, std::uint16_t value) {
    return [=](const std::string& path) { PatchValue(path, offset, value); };
  };
  auto dword = [](std::size_t offset, std::int32_t value) {
    return [=](const std::string& path) { PatchValue(path, offset, value); };
  };
  auto text = [](std::size_t offset, std::string value) {
    return [=](const std::string& path) {
      std::string bytes(1, static_cast<char>(value.size()));
      bytes += value;
      PatchBytes(path, offset, bytes.data(), bytes.size());
    };
  };
  const Case cases[] = {
      {"intact", [](const std::string&) {}, 0},
      {"version 4", byte(header + 8, 4), QUENTO_OLDVERSION},
      {"unknown language", word(header + 103, 0x7FFF), QUENTO_CANNOTLOADLDDRV},
      {"language without its sort order", word(header + 105, 2), QUENTO_CANNOTLOADLDDRV},
      {"field count 0", word(header + 23, 0), QUENTO_HEADERCORRUPT},
      {"field count 1025", word(header + 23, 1025), QUENTO_HEADERCORRUPT},
      {"record size", word(header + 21, 27), QUENTO_HEADERCORRUPT},
      {"empty name", byte(desc2 + 2, 0), QUENTO_HEADERCORRUPT},
      {"name starting with a digit", text(desc2 + 2, "1ame"), QUENTO_HEADERCORRUPT},
      {"name of 31 characters", byte(desc2 + 2, 31), QUENTO_HEADERCORRUPT},
      {"duplicate name", text(desc3 + 2, "NAME"), QUENTO_HEADERCORRUPT},
      {"duplicate number", word(desc3, 2), QUENTO_HEADERCORRUPT},
      {"number not its position", word(desc3, 4), QUENTO_HEADERCORRUPT},
      {"type 0", byte(desc3 + 84, 0), QUENTO_HEADERCORRUPT},
      {"string of 251", byte(desc2 + 86, 251), QUENTO_HEADERCORRUPT},
      {"integer with a size", byte(desc3 + 86, 4), QUENTO_HEADERCORRUPT},
      {"scale of an integer", byte(desc3 + 87, 2), QUENTO_HEADERCORRUPT},
      {"invalid default", text(desc3 + 196, "abc"), QUENTO_HEADERCORRUPT},
      {"invalid minimum", text(desc3 + 94, "1.5"), QUENTO_HEADERCORRUPT},
      {"invalid maximum", text(desc3 + 145, "x"), QUENTO_HEADERCORRUPT},
      {"offset", word(desc3 + 90, 22), QUENTO_HEADERCORRUPT},
      {"auto-increment offset", word(desc1 + 90, 9), QUENTO_HEADERCORRUPT},
      {"next record number", dword(header + 13, 5), QUENTO_HEADERCORRUPT},
      {"free head past the slots", dword(header + 9, 3), QUENTO_HEADERCORRUPT},
      {"negative free head", dword(header + 9, -1), QUENTO_HEADERCORRUPT},
      {"partial record", [](const std::string& path) { std::ofstream(path, std::ios::app) << 'x'; },
       QUENTO_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string(c.what) + ".DAT";
    {
      Descs = ThreeFields();
      std::unique_ptr<TDataFile> file = NewFile(Owner, name);
      file->CreateFile(1031, 0, 0, 0, false, "", "", 0, Descs);
      File = std::move(file);
      AppendNumbered(2);
      File->WriteChanges(false, false);
      File->Close();
    }
    c.damage(PathOf(name));
    std::unique_ptr<TDataFile> file = NewFile(Owner, name);
    EXPECT_EQ(ErrorCodeOf([&] {
                file->Open();
                file->CheckHeader();
              }),
              c.code);
    if (c.code == QUENTO_OLDVERSION) {
      EXPECT_FALSE(file->Active);  // a refused open leaves nothing open
    }
  }
}

TEST_F(DataFileTest, CreationRefusesTooManyBlobFieldsAndTooLongRecordsAndCreatesNothing) {
  std::vector<TFieldDesc> blobs;
  for (int i = 1; i <= 129; ++i) blobs.push_back(Field(i, "B" + std::to_string(i), fldBlob));
  std::vector<TFieldDesc> wide;
  for (int i = 1; i <= 260; ++i) wide.push_back(Field(i, "S" + std::to_string(i), fldString, 250));
  wide.push_back(Field(261, "Tail", fldBytes, 6));  // 9 + 260 x 252 + 7 = 65536
  std::vector<TFieldDesc> tooMany;
  for (int i = 1; i <= 1025; ++i) tooMany.push_back(Field(i, "F" + std::to_string(i), fldWord));
  struct Case {
    const char* what;
    std::vector<TFieldDesc> descs;
    std::uint16_t code;
  };
  const Case cases[] = {{"129 BLOB fields", Layout(blobs), QUENTO_BLOBLIMIT},
                        {"record of 65536", Layout(wide), QUENTO_RECTOOBIG},
                        {"1025 fields", Layout(tooMany), QUENTO_FLDLIMIT},
                        {"no field", {}, QUENTO_FLDLIMIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TDataFile> file = NewFile(Owner);
    EXPECT_EQ(ErrorCodeOf([&] { file->CreateFile(0, 0, 0, 0, false, "", "", 0, c.descs); }),
              c.code);
    EXPECT_FALSE(OnDisk(PathOf()));
  }
  blobs.pop_back();
  wide.back().Size = 5;
  for (auto* descs : {&blobs, &wide}) {
    std::unique_ptr<TDataFile> file = NewFile(Owner);
    file->CreateFile(0, 0, 0, 0, false, "", "", 0, Layout(*descs));
    file->Close();
    file->Open();
    EXPECT_NO_THROW(file->CheckHeader());
    file->Close();
    std::filesystem::remove(PathOf());
  }
}

TEST_F(DataFileTest, AppendingPastTheRecordAndSizeLimitsIsRefused) {
  Create(Layout({Field(1, "N", fldInteger)}));  // record size 14
  File->Close();
  PatchValue<std::int32_t>(PathOf(), 13, 200'000'000);
  File->Open();
  EXPECT_EQ(File->AllocNewRecord(nullptr)->RecordNo(), 200'000'000);
  EXPECT_EQ(ErrorCodeOf([&] { File->AllocNewRecord(nullptr); }), QUENTO_TABLEFULL);
  EXPECT_EQ(File->GetLastRecordNumber(), 200'000'000);
  File->DropBuffers();
  File->Close();

  std::vector<TFieldDesc> wide;
  for (int i = 1; i <= 4; ++i) wide.push_back(Field(i, "S" + std::to_string(i), fldString, 250));
  Create(Layout(wide));  // record size 1017, records from 3199
  const std::int32_t last = static_cast<std::int32_t>((4'000'000'000ull - 3199) / 1017);
  File->Close();
  PatchValue<std::int32_t>(PathOf(), 13, last);
  File->Open();
  EXPECT_EQ(File->AllocNewRecord(nullptr)->RecordNo(), last);
  EXPECT_EQ(ErrorCodeOf([&] { File->AllocNewRecord(nullptr); }), QUENTO_TABLEFULL);
  File->DropBuffers();
}

class DataFileCacheTest : public DataFileTest {
 protected:
  // A closed table of Count records, opened again with a cache of Capacity records.
  void Prepare(int count, std::int32_t capacity) {
    Create(ThreeFields());
    AppendNumbered(count);
    File->WriteChanges(false, false);
    Owner.Session.RecordBufferCount = capacity;
    Reopen();
    ASSERT_EQ(File->GetCacheCapacity(), static_cast<std::size_t>(capacity));
  }
  // Reads a record (no read-ahead) and releases it; whether that went to the file.
  bool Touch(std::int32_t n) {
    const int before = Owner.ReadLocks;
    EXPECT_EQ(ValueOf(n), n);
    return Owner.ReadLocks != before;
  }
};

TEST_F(DataFileCacheTest, RecentRecordsAreFoundInTheCacheAndTheLeastRecentIsReused) {
  Prepare(10, 4);
  for (std::int32_t n : {1, 2, 3, 4}) EXPECT_TRUE(Touch(n));
  for (std::int32_t n : {4, 3, 2, 1}) EXPECT_FALSE(Touch(n)) << n;  // the four most recent
  EXPECT_FALSE(Touch(3));
  EXPECT_TRUE(Touch(5));  // reuses the buffer of 4, the least recently used
  EXPECT_FALSE(Touch(1));
  EXPECT_FALSE(Touch(2));
  EXPECT_FALSE(Touch(3));
  EXPECT_TRUE(Touch(4));
  EXPECT_EQ(File->GetCachedCount(), 4u);
}

TEST_F(DataFileCacheTest, PinnedRecordsStayWhileOthersComeAndGo) {
  Prepare(20, 4);
  TRecord* pinned = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 7, pinned));
  PutInt(pinned->Buffer(), Descs[2], 700);
  for (std::int32_t n = 1; n <= 20; ++n) {
    if (n != 7) Touch(n);
  }
  File->TrimBuffers();
  EXPECT_EQ(pinned->RecordNo(), 7);
  EXPECT_EQ(GetInt(pinned->Buffer(), Descs[2]), 700);
  const int before = Owner.ReadLocks;
  TRecord* again = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 7, again));
  EXPECT_EQ(again, pinned);
  EXPECT_EQ(Owner.ReadLocks, before);
  again->Release();
  pinned->Release();
}

TEST_F(DataFileCacheTest, AFullCacheWritesChangesOutsideTransactionsAndGrowsInside) {
  Prepare(0, 4);
  // Outside a transaction the full cache makes room by writing its changed records.
  AppendNumbered(10);
  EXPECT_EQ(File->GetCachedCount(), 4u);
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 8 * 26);

  // Inside a transaction nothing is written: the cache grows in steps of 64.
  Owner.SemaphoreHeld = true;
  AppendNumbered(100);
  // Records 7 and 8 were written and so could be reused; 9 and 10 stay with the new 100.
  EXPECT_EQ(File->GetCachedCount(), 102u);
  EXPECT_EQ(File->GetCacheCapacity(), 4u + 2 * 64);
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 8 * 26);
  File->TrimBuffers();  // nothing can go without writing, and nothing is written
  EXPECT_EQ(File->GetCachedCount(), 102u);

  // At the end the changes are written and the cache shrinks back to its limit.
  Owner.SemaphoreHeld = false;
  File->WriteChanges(false, false);
  File->TrimBuffers();
  EXPECT_EQ(File->GetCachedCount(), 4u);
  EXPECT_EQ(File->GetCacheCapacity(), 4u);
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 110 * 26);
  Reopen();
  for (std::int32_t n = 1; n <= 110; ++n) ASSERT_EQ(ValueOf(n), n);
}

// A transaction's records come from slabs of the file. Trimmed back to its limit, the cache
// gives back the slabs it no longer needs: the records it keeps move out of slabs that would stay
// for them alone (when the transaction changed the records in another order than their numbers,
// the records kept lie in several slabs), and they are still found without reading, in the
// order of their last use.
TEST_F(DataFileCacheTest, ATrimmedCacheGivesBackTheSlabsOfTheRecordsItDropped) {
  for (const bool scattered : {false, true}) {
    SCOPED_TRACE(scattered);
    Prepare(2000, 4);
    ASSERT_EQ(File->GetSlabCount(), 0u);
    Owner.SemaphoreHeld = true;
    std::vector<std::int32_t> order(2000);
    std::iota(order.begin(), order.end(), 1);
    if (scattered) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const std::int32_t n : order) {
      TRecord* record = nullptr;
      ASSERT_TRUE(File->GetRecord(nullptr, n, record));
      PutInt(record->Buffer(), Descs.back(), n * 10);
      record->SetChanged();
      record->Release();
    }
    EXPECT_EQ(File->GetCachedCount(), 2000u);
    const std::size_t slabs = File->GetSlabCount();
    EXPECT_GT(slabs, 4u);
    Owner.SemaphoreHeld = false;
    File->WriteChanges(false, false);
    File->TrimBuffers();
    EXPECT_EQ(File->GetCachedCount(), 4u);
    EXPECT_EQ(File->GetSlabCount(), 1u);
    // The cache keeps the highest numbers, the last it wrote; 2000 is left the least recent.
    const int reads = Owner.ReadLocks;
    for (std::int32_t n = 2000; n >= 1997; --n) EXPECT_EQ(ValueOf(n), n * 10);
    EXPECT_EQ(Owner.ReadLocks, reads);
    EXPECT_EQ(ValueOf(1), 10);
    EXPECT_EQ(Owner.ReadLocks, reads + 1);
    EXPECT_EQ(ValueOf(1997), 19970);
    EXPECT_EQ(Owner.ReadLocks, reads + 1);
    EXPECT_EQ(ValueOf(2000), 20000);
    EXPECT_EQ(Owner.ReadLocks, reads + 2);
    for (std::int32_t n = 1; n <= 2000; ++n) ASSERT_EQ(ValueOf(n), n * 10) << n;
    File->Close();
    Owner.ReadLocks = 0;
  }
}

// A record still pinned when the cache is dropped (another process changed the table) keeps
// its bytes until it is released; its slab goes at the next drop after that.
TEST_F(DataFileCacheTest, ARecordPinnedWhileTheCacheIsDroppedStaysUntilReleased) {
  Prepare(10, 4);
  TRecord* pinned = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 3, pinned));
  EXPECT_EQ(ValueOf(4), 4);
  File->DropBuffers();
  EXPECT_EQ(File->GetCachedCount(), 0u);
  EXPECT_EQ(File->GetSlabCount(), 1u);
  EXPECT_EQ(GetInt(pinned->Buffer(), Descs.back()), 3);
  TRecord* again = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 3, again));
  EXPECT_NE(again, pinned);
  EXPECT_EQ(GetInt(again->Buffer(), Descs.back()), 3);
  again->Release();
  pinned->Release();
  File->DropBuffers();
  EXPECT_EQ(File->GetSlabCount(), 0u);
  EXPECT_EQ(ValueOf(3), 3);
}

TEST_F(DataFileCacheTest, ReadAheadServesTheFollowingRecordsWithoutTakingTheCache) {
  Prepare(12, 100);
  TRecord* record = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 9, record, {.ReadAhead = true}));
  record->Release();
  EXPECT_EQ(File->GetCachedCount(), 1u);  // 10 to 12 wait in the run
  for (std::int32_t n = 9; n <= 12; ++n) EXPECT_EQ(ValueOf(n), n);
  EXPECT_EQ(Owner.ReadLocks, 1);
  ASSERT_TRUE(File->GetRecord(
      nullptr, 8, record, {.ReadAhead = true, .Navigating = true, .Forward = false}));  // backward
  record->Release();
  EXPECT_EQ(Owner.ReadLocks, 2);
  for (std::int32_t n = 1; n <= 12; ++n) EXPECT_EQ(ValueOf(n), n);
  EXPECT_EQ(Owner.ReadLocks, 2);  // 1 to 8 came with the backward read
  EXPECT_EQ(File->GetCachedCount(), 12u);
}

// A record read ahead but not yet asked for must never come back older than the file: the run
// ends when the cache is dropped (another process changed the table) and when records are
// written over it, here after the changed record left a cache of two buffers.
TEST_F(DataFileCacheTest, ARunEndsWhenTheCacheIsDroppedOrItsRecordsAreWritten) {
  for (const bool drop : {true, false}) {
    SCOPED_TRACE(drop);
    Prepare(12, 2);
    TRecord* record = nullptr;
    ASSERT_TRUE(File->GetRecord(nullptr, 1, record, {.ReadAhead = true}));
    record->Release();
    const int afterRun = Owner.ReadLocks;
    if (drop) {
      File->DropBuffers();
      EXPECT_EQ(ValueOf(5), 5);
      EXPECT_EQ(Owner.ReadLocks, afterRun + 1);
    } else {
      ASSERT_TRUE(File->GetRecord(nullptr, 5, record));
      EXPECT_EQ(Owner.ReadLocks, afterRun);
      PutInt(record->Buffer(), Descs.back(), 500);
      record->SetChanged();
      record->Release();
      File->WriteChanges(false, false);
      EXPECT_EQ(ValueOf(6), 6);
      EXPECT_EQ(ValueOf(7), 7);  // 5 leaves the cache
      EXPECT_EQ(ValueOf(5), 500);
      EXPECT_GT(Owner.ReadLocks, afterRun);
    }
    File->Close();
    Owner.ReadLocks = 0;
  }
}

// A modification gives the whole new record: its buffer is taken without reading the file,
// from the cache when the record is there, and the run read ahead over the record never serves
// the old version again.
TEST_F(DataFileCacheTest, ARecordTakenToBeOverwrittenIsNotReadAndHidesTheRunsCopy) {
  Prepare(12, 4);
  TRecord* first = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 1, first, {.ReadAhead = true}));  // 2 to 12 in the run
  const std::vector<std::uint8_t> stored(first->Buffer(), first->Buffer() + 26);
  first->Release();
  const int reads = Owner.ReadLocks;
  std::vector<std::uint8_t> bytes = stored;
  for (const std::int32_t n : {1, 3}) {  // cached, then waiting in the run
    SetRecordLink(bytes.data(), n);
    PutInt(bytes.data(), Descs.back(), n * 100);
    File->OverwriteRecord(n, bytes.data());
  }
  EXPECT_EQ(Owner.ReadLocks, reads);
  std::uint8_t copy[26] = {};
  EXPECT_FALSE(File->CopyFromRun(3, copy));
  EXPECT_EQ(ValueOf(3), 300);
  EXPECT_EQ(ValueOf(4), 4);
  EXPECT_EQ(ErrorCodeOf([&] { File->OverwriteRecord(0, bytes.data()); }), QUENTO_FILECORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { File->OverwriteRecord(13, bytes.data()); }), QUENTO_FILECORRUPT);
  File->WriteChanges(false, false);
  Reopen();
  for (std::int32_t n = 1; n <= 12; ++n) {
    EXPECT_EQ(ValueOf(n), n == 1 || n == 3 ? n * 100 : n) << n;
  }
}

TEST_F(DataFileCacheTest, AChangedTableMakesTheReaderStartAgain) {
  Prepare(3, 10);
  Owner.ChangedAtNextRead = true;
  TRecord* record = nullptr;
  EXPECT_FALSE(File->GetRecord(nullptr, 2, record));
  EXPECT_EQ(record, nullptr);
  EXPECT_TRUE(File->GetRecord(nullptr, 2, record));
  EXPECT_EQ(ErrorCodeOf([&] { File->GetRecord(nullptr, 0, record); }), QUENTO_FILECORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { File->GetRecord(nullptr, 5, record); }), QUENTO_FILECORRUPT);
}

TEST_F(DataFileCacheTest, ReadingAheadPastTheEndIsAcceptedOnlyWhereUnwrittenRecordsMayBe) {
  struct Case {
    bool exclusive;
    bool semaphore;
    std::uint16_t code;
  };
  for (const Case c :
       {Case{true, false, 0}, Case{false, true, 0}, Case{false, false, QUENTO_READERR}}) {
    SCOPED_TRACE(c.code);
    Prepare(5, 100);
    File->Close();
    File->Exclusive = c.exclusive;
    File->Open();
    Owner.SemaphoreHeld = c.semaphore;
    AppendNumbered(3);  // 6 to 8 live only in the cache; the file ends after 5
    TRecord* record = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { File->GetRecord(nullptr, 4, record, {.ReadAhead = true}); }),
              c.code);
    if (record) {
      EXPECT_EQ(GetInt(record->Buffer(), Descs[2]), 4);
      record->Release();
      EXPECT_EQ(ValueOf(8), 8);
    }
    File->DropBuffers();
    File->Close();
  }
}

TEST_F(DataFileTest, RecordLocksAndTheSemaphoreExcludeOtherOpeners) {
  Create(ThreeFields());
  Reopen();
  TestOwner otherOwner;
  std::unique_ptr<TDataFile> other = NewFile(otherOwner);
  other->Open();
  EXPECT_TRUE(File->LockRecord(5));
  EXPECT_FALSE(other->LockRecord(5));
  EXPECT_TRUE(other->LockRecord(6));
  EXPECT_TRUE(File->UnlockRecord(5));
  EXPECT_FALSE(File->UnlockRecord(5));
  EXPECT_TRUE(other->LockRecord(5));
  EXPECT_TRUE(File->LockRecord(200'000'001));  // the highest record byte stays below the others

  EXPECT_TRUE(File->LockSemaphore());
  otherOwner.SemaphoreTries = 4;
  EXPECT_FALSE(other->LockSemaphore());
  EXPECT_EQ(otherOwner.Waits, 3);
  EXPECT_TRUE(File->UnlockSemaphore());
  EXPECT_TRUE(other->LockSemaphore());
  EXPECT_FALSE(File->UnlockTable());
}

// A child process that runs Body on its own opener of the table, tells the parent what it
// reached by writing bytes to a pipe, and is killed with SIGKILL. Bodies use the fixture's owner
// (the child's copy), whose session and its private folder belong to the parent, as a killed
// child cleans up nothing.
class Writer {
 public:
  explicit Writer(const std::function<void(int)>& body) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    in_ = fds[0];
  }
  ~Writer() {
    Kill();
    close(in_);
  }
  char Receive() {
    char c = 0;
    return read(in_, &c, 1) == 1 ? c : 0;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  static void Send(int fd, char c) {
    if (write(fd, &c, 1) != 1) _exit(2);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

TEST_F(DataFileTest, TheSemaphoreOfAKilledProcessIsFree) {
  Create(ThreeFields());
  File->Close();
  Writer holder([&](int out) {
    std::unique_ptr<TDataFile> file = NewFile(Owner);
    file->Open();
    Writer::Send(out, file->LockSemaphore() ? 'l' : 'f');
    pause();
  });
  ASSERT_EQ(holder.Receive(), 'l');
  File->Open();
  Owner.SemaphoreTries = 2;
  EXPECT_FALSE(File->LockSemaphore());
  holder.Kill();
  EXPECT_TRUE(File->LockSemaphore());
}

TEST_F(DataFileTest, ATailBeyondTheHeaderIsCutAtOpenUnderTheSemaphore) {
  Create(ThreeFields());
  AppendNumbered(3);
  File->WriteChanges(false, false);
  File->Close();
  std::ofstream(PathOf(), std::ios::app) << std::string(26 * 2 + 5, 'z');
  File->Open();

  // While another opener holds the semaphore, the tail may be its records in flight.
  TestOwner otherOwner;
  std::unique_ptr<TDataFile> other = NewFile(otherOwner);
  other->Open();
  ASSERT_TRUE(other->LockSemaphore());
  EXPECT_FALSE(File->CutUncommittedTail(false));
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 3 * 26 + 57);
  other->UnlockSemaphore();

  EXPECT_TRUE(File->CutUncommittedTail(false));
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 3 * 26);
  EXPECT_FALSE(File->CutUncommittedTail(false));
  EXPECT_NO_THROW(File->CheckHeader());
  EXPECT_TRUE(other->LockSemaphore());  // the cut released the semaphore it took
}

TEST_F(DataFileTest, AWriterKilledAfterWritingRecordsLeavesEveryCommittedRecord) {
  Create(ThreeFields());
  File->Close();
  Writer writer([&](int out) {
    Descs = ThreeFields();
    File = NewFile(Owner);
    File->Open();
    AppendNumbered(100);
    File->WriteChanges(false, false);
    Writer::Send(out, 'c');
    AppendNumbered(50);
    File->FlushRecords();  // records of an unfinished commit: no header yet
    Writer::Send(out, 't');
    pause();
  });
  ASSERT_EQ(writer.Receive(), 'c');
  ASSERT_EQ(writer.Receive(), 't');
  writer.Kill();
  EXPECT_EQ(SizeOf(PathOf()), RecordsStart() + 150 * 26);
  File->Open();
  EXPECT_TRUE(File->CutUncommittedTail(false));
  EXPECT_NO_THROW(File->CheckHeader());
  ASSERT_EQ(File->GetLastRecordNumber(), 100);
  for (std::int32_t n = 1; n <= 100; ++n) ASSERT_EQ(ValueOf(n), n);
}

TEST_F(DataFileTest, AWriterKilledAtAnyMomentLeavesATableThatOpensClean) {
  for (int delay : {2, 7, 20}) {
    SCOPED_TRACE(delay);
    Create(ThreeFields());
    File->Close();
    Writer writer([&](int out) {
      Owner.Session.RecordBufferCount = 16;
      Descs = ThreeFields();
      File = NewFile(Owner);
      File->Open();
      Writer::Send(out, 's');
      for (;;) {
        AppendNumbered(37);
        File->WriteChanges(false, false);
      }
    });
    ASSERT_EQ(writer.Receive(), 's');
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    writer.Kill();
    File->Open();
    File->CutUncommittedTail(false);
    EXPECT_NO_THROW(File->CheckHeader());
    const std::int32_t last = File->GetLastRecordNumber();
    for (std::int32_t n = 1; n <= last; ++n) ASSERT_EQ(ValueOf(n), n);
    File->Close();
    std::filesystem::remove(PathOf());
  }
}

}  // namespace
}  // namespace engine::test
