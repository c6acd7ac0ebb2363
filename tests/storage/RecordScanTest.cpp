// Record scans of a data file: every record handed out as the cache would hold it (plain or
// scrambled files, deleted slots, records changed or appended in the cache only), runs that
// grow and restart, the read lock's "table changed" answer and the numbers refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "storage/DataFileTestSupport.h"

namespace engine::test {
namespace {

class RecordScanTest : public DataFileFixture {
 protected:
  // Id AUTOINC, Name string(10), N integer: record size 26.
  static std::vector<TFieldDesc> Fields() {
    return Layout({Field(1, "Id", fldInteger, 0, fldstAutoInc), Field(2, "Name", fldString, 10),
                   Field(3, "N", fldInteger)});
  }

  // A table of Count records whose N holds their number, written and opened again with a
  // cache of Capacity records.
  void Prepare(int count, std::int32_t capacity, bool encrypted = false) {
    Create(Fields(), encrypted);
    for (int i = 0; i < count; ++i) {
      TRecord* record = Append();
      PutInt(record->Buffer(), Descs[2], record->RecordNo());
      PutText(record->Buffer(), Descs[1], "r" + std::to_string(record->RecordNo()));
      record->SetChanged();
      record->Release();
    }
    File->WriteChanges(false, false);
    Owner.Session.RecordBufferCount = capacity;
    Reopen();
  }

  // The record's bytes through the cache.
  std::vector<std::uint8_t> Cached(std::int32_t recordNo) {
    TRecord* record = nullptr;
    EXPECT_TRUE(File->GetRecord(nullptr, recordNo, record));
    std::vector<std::uint8_t> bytes(record->Buffer(), record->Buffer() + File->GetRecordSize());
    record->Release();
    return bytes;
  }

  std::vector<std::uint8_t> Scanned(TRecordScan& scan, std::int32_t recordNo) {
    const std::uint8_t* bytes = scan.Record(recordNo);
    return std::vector<std::uint8_t>(bytes, bytes + File->GetRecordSize());
  }
};

TEST_F(RecordScanTest, EveryRecordAsTheCacheHoldsIt) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    Prepare(3000, 16, encrypted);  // 78 000 bytes: runs of 8, 16, 32 and 64 KB
    TRecord* gone = nullptr;
    ASSERT_TRUE(File->GetRecord(nullptr, 1500, gone));
    File->FreeRecord(gone);
    gone->Release();
    File->WriteChanges(false, false);
    File->DropBuffers();
    std::vector<std::vector<std::uint8_t>> scanned;
    {
      TRecordScan scan(*File, nullptr);
      for (std::int32_t n = 1; n <= 3000; ++n) scanned.push_back(Scanned(scan, n));
    }
    // The scan left the cache as it found it.
    EXPECT_EQ(File->GetCachedCount(), 0u);
    EXPECT_LE(Owner.ReadLocks, 8);
    for (std::int32_t n = 1; n <= 3000; ++n) {
      ASSERT_EQ(scanned[n - 1], Cached(n)) << n;
      if (n != 1500) {
        ASSERT_EQ(GetInt(scanned[n - 1].data(), Descs[2]), n);
      }
    }
    EXPECT_TRUE(IsRecordDeleted(scanned[1499].data()));
    File->DropBuffers();
    File->Close();
    Owner.ReadLocks = 0;
  }
}

TEST_F(RecordScanTest, RecordsOnlyInTheCacheComeFromTheCache) {
  Prepare(100, 16);
  Owner.SemaphoreHeld = true;  // a transaction: nothing is written until its end
  TRecord* changed = nullptr;
  ASSERT_TRUE(File->GetRecord(nullptr, 40, changed));
  PutInt(changed->Buffer(), Descs[2], 4000);
  changed->SetChanged();
  changed->Release();
  for (int i = 0; i < 20; ++i) {  // 101 to 120 live only in the cache
    TRecord* record = Append();
    PutInt(record->Buffer(), Descs[2], record->RecordNo());
    record->SetChanged();
    record->Release();
  }
  TRecordScan scan(*File, nullptr);
  for (std::int32_t n = 1; n <= 120; ++n) {
    const std::uint8_t* record = scan.Record(n);
    ASSERT_EQ(GetInt(record, Descs[2]), n == 40 ? 4000 : n) << n;
    // A record from the cache stays pinned while it is the scan's record.
    if (n == 40 || n > 100) {
      TRecord* held = nullptr;
      ASSERT_TRUE(File->GetRecord(nullptr, n, held));
      EXPECT_EQ(held->UseCount(), 2);
      EXPECT_EQ(held->Buffer(), record);
      held->Release();
    }
  }
  Owner.SemaphoreHeld = false;
}

TEST_F(RecordScanTest, SparseNumbersAndAChangedTable) {
  Prepare(5000, 16);
  TRecordScan scan(*File, nullptr);
  for (std::int32_t n : {3, 4, 900, 2000, 2001, 4999, 5000}) {
    EXPECT_EQ(GetInt(scan.Record(n), Descs[2]), n);
  }
  // The read lock finds the table changed (the cache dropped): the record is read again.
  TRecordScan again(*File, nullptr);
  Owner.ChangedAtNextRead = true;
  const int before = Owner.ReadLocks;
  EXPECT_EQ(GetInt(again.Record(7), Descs[2]), 7);
  EXPECT_EQ(Owner.ReadLocks, before + 2);
}

TEST_F(RecordScanTest, NumbersOutsideTheTableAreRefused) {
  Prepare(10, 16);
  for (std::int32_t n : {0, -1, 11, 12}) {
    TRecordScan scan(*File, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { scan.Record(n); }), QUENTO_FILECORRUPT) << n;
  }
  // A file cut short under a header that still counts the records is a read error.
  File->Close();
  std::filesystem::resize_file(PathOf(), 127 + 768 * 3 + 26 * 5);
  Owner.Session.RecordBufferCount = 16;
  File->Open();
  TRecordScan scan(*File, nullptr);
  EXPECT_EQ(ErrorCodeOf([&] { scan.Record(4); }), QUENTO_READERR);
}

}  // namespace
}  // namespace engine::test
