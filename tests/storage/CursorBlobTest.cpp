// BLOB access through the table cursor: BLOBs written and read through open buffers and the
// record writes (block boundaries, 0 bytes to 10 MB), reads past the end, the codes of bad
// fields and handles, the open-buffer limit, shared opens, truncation and deletion freeing the
// blocks, a write inside the size being saved, and a buffer opened on another record's BLOB
// never rewriting that record's chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/BlobFile.h"
#include "engine/storage/CursorBlobs.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fCodigo = 1;
constexpr std::uint16_t fNombre = 2;
constexpr std::uint16_t fDatos = 3;
// Data bytes of a 512-byte block.
constexpr std::uint32_t kBlockData = 512 - 18;

std::vector<std::uint8_t> Pattern(std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// Codigo INTEGER (primary key), Nombre CHAR(20), Datos BLOB.
class CursorBlobTest : public CursorFixture {
 protected:
  TDataCursor& Table() {
    TTableDefinition def = PeopleDefinition();
    TFieldDesc datos = MakeField(fDatos, "Datos", fldBlob);
    datos.SubType = fldstBinary;
    def.Fields.push_back(datos);
    Create(def);
    return OpenCursor();
  }
  // Replaces the BLOB of Record's field with Bytes (an auto-free buffer, written with the record).
  static void PutAll(TDataCursor& cursor, std::uint8_t* record,
                     const std::vector<std::uint8_t>& bytes) {
    std::uint32_t size = 0;
    ASSERT_EQ(cursor.OpenBlob(fDatos, record, size, true, false, 2), 0);
    ASSERT_EQ(cursor.TruncateBlob(fDatos, record, false, 0), 0);
    constexpr std::uint32_t kChunk = 65536;
    for (std::uint32_t at = 0; at < bytes.size(); at += kChunk) {
      const std::uint32_t count = std::min<std::uint32_t>(kChunk, bytes.size() - at);
      ASSERT_EQ(cursor.PutBlob(fDatos, record, false, count, bytes.data() + at, at), 0);
    }
  }
  static std::int32_t AppendWithBlob(TDataCursor& cursor, std::int32_t code,
                                     const std::vector<std::uint8_t>& bytes) {
    Row row(cursor);
    row.Int(fCodigo, code).Text(fNombre, "n" + std::to_string(code));
    PutAll(cursor, row.Data(), bytes);
    cursor.AppendRecord(row.Data(), true);
    return GetRecordLink(cursor.GetRecordData());
  }
  // The BLOB of Record as a read-only open gives it.
  static std::vector<std::uint8_t> ReadAll(TDataCursor& cursor, std::uint8_t* record) {
    std::uint32_t size = 0;
    EXPECT_EQ(cursor.OpenBlob(fDatos, record, size, false, false, 1), 0);
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t read = 0;
    EXPECT_EQ(cursor.GetBlob(fDatos, record, false, read, size, bytes.data(), 0), 0);
    EXPECT_EQ(read, size);
    EXPECT_EQ(cursor.FreeBlob(fDatos, record, false), 0);
    return bytes;
  }
  // The current record of the cursor, positioned on code Code.
  static std::vector<std::uint8_t> RecordOf(TDataCursor& cursor, std::int32_t code) {
    Row key(cursor);
    key.Int(fCodigo, code);
    EXPECT_TRUE(cursor.Find(false, key.Data(), 1, false, 0, nullptr)) << code;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    return record;
  }
  // The first four bytes of the BLOB field (a first block, 0, or an open handle).
  static std::int32_t Handle(const std::vector<std::uint8_t>& record, TDataCursor& cursor) {
    bool isNull = false;
    std::uint8_t value[8] = {};
    cursor.GetField(fDatos, record.data(), isNull, value);
    std::int32_t handle;
    std::memcpy(&handle, value, 4);
    return handle;
  }
};

// Every size round-trips through another cursor after the table was closed, and the file holds
// exactly the blocks the sizes need (494 data bytes to a block).
TEST_F(CursorBlobTest, BlobsRoundTripFromEmptyToTenMegabytes) {
  const std::vector<std::uint32_t> sizes = {0,   1,   493,    494,    495,     987,
                                            988, 989, 100000, 102400, 10485760};
  {
    TDataCursor& cursor = Table();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      AppendWithBlob(cursor, static_cast<std::int32_t>(i + 1),
                     Pattern(sizes[i], static_cast<std::uint32_t>(i)));
    }
    cursor.Close();
  }
  TDataCursor& reader = OpenCursor();
  std::uint32_t blocks = 0;
  std::vector<std::uint8_t> record(reader.GetRecordSize());
  reader.SetToBegin();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_EQ(reader.GetNextRecord(record.data()), 0);
    ASSERT_EQ(IntField(reader, record.data(), fCodigo), static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(ReadAll(reader, record.data()), Pattern(sizes[i], static_cast<std::uint32_t>(i)))
        << sizes[i];
    blocks += (sizes[i] + kBlockData - 1) / kBlockData;
    bool isNull = false;
    std::uint8_t value[8] = {};
    reader.GetField(fDatos, record.data(), isNull, value);
    EXPECT_EQ(isNull, sizes[i] == 0) << sizes[i];
  }
  EXPECT_EQ(reader.Table()->BlobFile().GetLastBlockNumber(), blocks);
  EXPECT_EQ(reader.Table()->BlobFile().GetFreeChainHead(), 0u);
}

// Reads give what lies within the BLOB; past its end 8711 with the bytes up to the end.
TEST_F(CursorBlobTest, ReadsPastTheEndCopyUpToTheEnd) {
  TDataCursor& cursor = Table();
  const std::vector<std::uint8_t> bytes = Pattern(100, 3);
  AppendWithBlob(cursor, 1, bytes);
  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, record.data(), size, false, false, 1), 0);
  ASSERT_EQ(size, 100u);
  const struct {
    std::uint32_t Offset, Count;
    std::uint16_t Code;
    std::uint32_t Read;
  } cases[] = {{0, 100, 0, 100},   {40, 60, 0, 60},     {40, 100, 8711, 60},
               {99, 100, 8711, 1}, {100, 100, 8711, 0}, {4294967290u, 10, 8711, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(c.Count, 0xEE);
    std::uint32_t read = 12345;
    EXPECT_EQ(cursor.GetBlob(fDatos, record.data(), false, read, c.Count, out.data(), c.Offset),
              c.Code)
        << c.Offset;
    EXPECT_EQ(read, c.Read) << c.Offset;
    if (c.Read > 0) {
      EXPECT_EQ(std::memcmp(out.data(), bytes.data() + c.Offset, c.Read), 0) << c.Offset;
    }
    if (c.Read < out.size() && c.Count < 1000) {
      EXPECT_EQ(out[c.Read], 0xEE) << c.Offset;
    }
  }
}

// A write past the end of an empty BLOB leaves zero bytes before it; a size past 2 GB is
// refused before any memory is taken.
TEST_F(CursorBlobTest, WritesPastTheEndFillTheGapWithZeros) {
  TDataCursor& cursor = Table();
  Row row(cursor);
  row.Int(fCodigo, 1);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, row.Data(), size, true, false, 2), 0);
  bool isNull = false;
  std::uint8_t value[8] = {};
  cursor.GetField(fDatos, row.Data(), isNull, value);
  EXPECT_TRUE(isNull);
  const std::vector<std::uint8_t> ten = Pattern(10, 1);
  ASSERT_EQ(cursor.PutBlob(fDatos, row.Data(), false, 10, ten.data(), 100), 0);
  ASSERT_EQ(cursor.GetBlobSize(fDatos, row.Data(), false, size), 0);
  EXPECT_EQ(size, 110u);
  cursor.GetField(fDatos, row.Data(), isNull, value);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(cursor.PutBlob(fDatos, row.Data(), false, 10, ten.data(), 2147483640u),
            QUENTO_INVALIDBLOBOFFSET);
  EXPECT_EQ(cursor.TruncateBlob(fDatos, row.Data(), false, 2147483648u), QUENTO_INVALIDBLOBOFFSET);
  cursor.AppendRecord(row.Data(), true);
  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  std::vector<std::uint8_t> expected(100, 0);
  expected.insert(expected.end(), ten.begin(), ten.end());
  EXPECT_EQ(ReadAll(cursor, record.data()), expected);
}

// Bytes overwritten inside the BLOB's size, and a write that starts inside and runs past the
// end, reach the file with the record's modification.
TEST_F(CursorBlobTest, WritesInsideAndAcrossTheEndAreSaved) {
  TDataCursor& cursor = Table();
  std::vector<std::uint8_t> bytes = Pattern(1000, 5);
  AppendWithBlob(cursor, 1, bytes);
  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, record.data(), size, true, false, 2), 0);
  const std::vector<std::uint8_t> patch(20, 0xAB);
  ASSERT_EQ(cursor.PutBlob(fDatos, record.data(), false, 20, patch.data(), 600), 0);
  const std::vector<std::uint8_t> tail = Pattern(30, 9);
  ASSERT_EQ(cursor.PutBlob(fDatos, record.data(), false, 30, tail.data(), 990), 0);
  ASSERT_EQ(cursor.GetBlobSize(fDatos, record.data(), false, size), 0);
  EXPECT_EQ(size, 1020u);
  cursor.ModifyRecord(record.data(), true, true);
  std::copy(patch.begin(), patch.end(), bytes.begin() + 600);
  bytes.resize(990);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  cursor.Close();
  TDataCursor& reader = OpenCursor();
  std::vector<std::uint8_t> stored = RecordOf(reader, 1);
  EXPECT_EQ(ReadAll(reader, stored.data()), bytes);
}

// The codes of a field that is no BLOB, a handle that is no open buffer and a negative handle
// that names none at open.
TEST_F(CursorBlobTest, BadFieldsAndHandlesGiveTheirCodes) {
  TDataCursor& cursor = Table();
  AppendWithBlob(cursor, 1, Pattern(10, 0));
  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  std::uint32_t size = 0;
  std::uint32_t read = 0;
  std::uint8_t byte = 0;
  EXPECT_EQ(cursor.OpenBlob(fNombre, record.data(), size, false, false, 1), QUENTO_NOTABLOB);
  EXPECT_EQ(cursor.GetBlob(fNombre, record.data(), false, read, 1, &byte, 0), QUENTO_NOTABLOB);
  // Not open: the stored block number is no handle.
  EXPECT_EQ(cursor.GetBlob(fDatos, record.data(), false, read, 1, &byte, 0),
            QUENTO_INVALIDBLOBHANDLE);
  EXPECT_EQ(cursor.PutBlob(fDatos, record.data(), false, 1, &byte, 0), QUENTO_INVALIDBLOBHANDLE);
  EXPECT_EQ(cursor.TruncateBlob(fDatos, record.data(), false, 0), QUENTO_INVALIDBLOBHANDLE);
  EXPECT_EQ(cursor.GetBlobSize(fDatos, record.data(), false, size), QUENTO_INVALIDBLOBHANDLE);
  EXPECT_EQ(cursor.FreeBlob(fDatos, record.data(), false), QUENTO_INVALIDBLOBHANDLE);
  // A freed buffer's handle left in a record names nothing any more.
  std::vector<std::uint8_t> copy = record;
  ASSERT_EQ(cursor.OpenBlob(fDatos, copy.data(), size, true, false, 2), 0);
  std::vector<std::uint8_t> stale = copy;
  cursor.FreeAllBlobs(false);
  EXPECT_EQ(cursor.GetBlobSize(fDatos, stale.data(), false, size), QUENTO_INVALIDBLOBHANDLE);
  EXPECT_EQ(cursor.OpenBlob(fDatos, stale.data(), size, false, false, 1), QUENTO_INVALIDBLOBOFFSET);
  // A record written with such a handle is refused.
  Row row(cursor);
  std::memcpy(row.Data(), stale.data(), stale.size());
  row.Int(fCodigo, 2);
  EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(row.Data(), true); }), QUENTO_INVALIDBLOBHANDLE);
}

// 128 buffers at most; FreeAllBlobs without All keeps the buffers opened without auto-free.
TEST_F(CursorBlobTest, AtMost128BlobsAreOpen) {
  TDataCursor& cursor = Table();
  for (int i = 1; i <= 130; ++i) AppendWithBlob(cursor, i, Pattern(3, i));
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 1; i <= 129; ++i) records.push_back(RecordOf(cursor, i));
  std::uint32_t size = 0;
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(cursor.OpenBlob(fDatos, records[i].data(), size, i % 2 == 0, false, 1), 0) << i;
  }
  EXPECT_EQ(cursor.OpenBlob(fDatos, records[128].data(), size, false, false, 1),
            QUENTO_OPENBLOBLIMIT);
  // Opening an open BLOB again shares its buffer, even at the limit.
  EXPECT_EQ(cursor.OpenBlob(fDatos, records[1].data(), size, false, false, 1), 0);
  EXPECT_EQ(cursor.Blobs().Count(), 128u);
  cursor.FreeAllBlobs(false);
  EXPECT_EQ(cursor.Blobs().Count(), 64u);
  EXPECT_EQ(cursor.OpenBlob(fDatos, records[128].data(), size, false, false, 1), 0);
  std::uint32_t read = 0;
  std::uint8_t bytes[3] = {};
  EXPECT_EQ(cursor.GetBlob(fDatos, records[1].data(), false, read, 3, bytes, 0), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), Pattern(3, 2));
  cursor.FreeAllBlobs(true);
  EXPECT_EQ(cursor.Blobs().Count(), 0u);
}

// Two opens share one buffer: the first free keeps it, the second restores the stored handle
// and abandons the changes.
TEST_F(CursorBlobTest, OpensAreCountedAndTheLastFreeAbandonsChanges) {
  TDataCursor& cursor = Table();
  AppendWithBlob(cursor, 1, Pattern(50, 9));
  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  const std::int32_t stored = Handle(record, cursor);
  ASSERT_GT(stored, 0);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, record.data(), size, false, false, 2), 0);
  ASSERT_EQ(cursor.OpenBlob(fDatos, record.data(), size, false, false, 2), 0);
  EXPECT_LT(Handle(record, cursor), 0);
  ASSERT_EQ(cursor.TruncateBlob(fDatos, record.data(), false, 0), 0);
  ASSERT_EQ(cursor.FreeBlob(fDatos, record.data(), false), 0);
  ASSERT_EQ(cursor.GetBlobSize(fDatos, record.data(), false, size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(cursor.FreeBlob(fDatos, record.data(), false), 0);
  EXPECT_EQ(Handle(record, cursor), stored);
  EXPECT_EQ(ReadAll(cursor, record.data()), Pattern(50, 9));
}

// Truncating to 0 and writing the record frees the chain (the field becomes NULL, its handle
// 0); deleting a record frees its blocks, which the next BLOB takes before the file grows.
TEST_F(CursorBlobTest, TruncationAndDeletionFreeTheBlocks) {
  TDataCursor& cursor = Table();
  AppendWithBlob(cursor, 1, Pattern(3 * kBlockData, 1));
  AppendWithBlob(cursor, 2, Pattern(2 * kBlockData, 2));
  TBlobFile& file = cursor.Table()->BlobFile();
  ASSERT_EQ(file.GetLastBlockNumber(), 5u);

  std::vector<std::uint8_t> record = RecordOf(cursor, 1);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, record.data(), size, true, false, 2), 0);
  ASSERT_EQ(cursor.TruncateBlob(fDatos, record.data(), false, 0), 0);
  cursor.ModifyRecord(record.data(), true, true);
  std::vector<std::uint8_t> stored = RecordOf(cursor, 1);
  bool isNull = false;
  std::uint8_t value[8] = {};
  cursor.GetField(fDatos, stored.data(), isNull, value);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(Handle(stored, cursor), 0);
  EXPECT_NE(file.GetFreeChainHead(), 0u);

  RecordOf(cursor, 2);
  cursor.DeleteRecord(nullptr, true);
  EXPECT_EQ(cursor.Blobs().Count(), 0u);
  // Five blocks free: a BLOB of five blocks takes them all and the file does not grow.
  AppendWithBlob(cursor, 3, Pattern(5 * kBlockData, 3));
  EXPECT_EQ(file.GetLastBlockNumber(), 5u);
  EXPECT_EQ(file.GetFreeChainHead(), 0u);
  std::vector<std::uint8_t> third = RecordOf(cursor, 3);
  EXPECT_EQ(ReadAll(cursor, third.data()), Pattern(5 * kBlockData, 3));
}

// A BLOB opened in a copy of record 1 and appended as a new record gets a chain of its own:
// record 1 keeps its BLOB. A cloned record's BLOB is a copy too.
TEST_F(CursorBlobTest, AnotherRecordsChainIsNeverRewritten) {
  TDataCursor& cursor = Table();
  AppendWithBlob(cursor, 1, Pattern(700, 1));
  std::vector<std::uint8_t> copy = RecordOf(cursor, 1);
  Row row(cursor);
  row.Bytes() = copy;
  row.Int(fCodigo, 2);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, row.Data(), size, true, false, 2), 0);
  const std::vector<std::uint8_t> patch(10, 0x55);
  ASSERT_EQ(cursor.PutBlob(fDatos, row.Data(), false, 10, patch.data(), 0), 0);
  cursor.AppendRecord(row.Data(), true);
  // An unchanged buffer of record 1 written with record 3 is copied as well.
  Row unchanged(cursor);
  unchanged.Bytes() = copy;
  unchanged.Int(fCodigo, 3);
  ASSERT_EQ(cursor.OpenBlob(fDatos, unchanged.Data(), size, true, false, 1), 0);
  cursor.AppendRecord(unchanged.Data(), true);
  // And a clone of record 1.
  RecordOf(cursor, 1);
  Row clone(cursor);
  ASSERT_EQ(cursor.CloneCurrentRecord(clone.Data()), 0);
  clone.Int(fCodigo, 4);
  cursor.AppendRecord(clone.Data(), true);

  std::vector<std::uint8_t> patched = Pattern(700, 1);
  std::copy(patch.begin(), patch.end(), patched.begin());
  const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> expected = {
      {1, Pattern(700, 1)}, {2, patched}, {3, Pattern(700, 1)}, {4, Pattern(700, 1)}};
  std::vector<std::int32_t> handles;
  for (const auto& [code, bytes] : expected) {
    std::vector<std::uint8_t> record = RecordOf(cursor, code);
    EXPECT_EQ(ReadAll(cursor, record.data()), bytes) << code;
    handles.push_back(Handle(record, cursor));
  }
  for (std::size_t i = 1; i < handles.size(); ++i) EXPECT_NE(handles[i], handles[0]) << i;
  // Deleting the original leaves the copies readable.
  RecordOf(cursor, 1);
  cursor.DeleteRecord(nullptr, true);
  for (std::size_t i = 1; i < expected.size(); ++i) {
    std::vector<std::uint8_t> record = RecordOf(cursor, expected[i].first);
    EXPECT_EQ(ReadAll(cursor, record.data()), expected[i].second) << expected[i].first;
  }
}

// A buffer still open on a deleted record keeps its contents as a new BLOB: written with the
// record that reuses the slot, it gets blocks of its own instead of naming the freed chain that
// the next BLOB takes.
TEST_F(CursorBlobTest, ABufferOfADeletedRecordNeverNamesItsFreedChain) {
  TDataCursor& cursor = Table();
  AppendWithBlob(cursor, 1, Pattern(1200, 1));
  std::vector<std::uint8_t> held = RecordOf(cursor, 1);
  std::uint32_t size = 0;
  ASSERT_EQ(cursor.OpenBlob(fDatos, held.data(), size, false, false, 1), 0);
  RecordOf(cursor, 1);
  cursor.DeleteRecord(nullptr, true);
  Row row(cursor);
  row.Bytes() = held;
  row.Int(fCodigo, 3);
  cursor.AppendRecord(row.Data(), true);
  EXPECT_EQ(GetRecordLink(cursor.GetRecordData()), 1);
  AppendWithBlob(cursor, 2, Pattern(1200, 2));
  for (const auto& [code, seed] : {std::pair{3, 1u}, std::pair{2, 2u}}) {
    std::vector<std::uint8_t> record = RecordOf(cursor, code);
    EXPECT_EQ(ReadAll(cursor, record.data()), Pattern(1200, seed)) << code;
  }
}

}  // namespace
}  // namespace engine
