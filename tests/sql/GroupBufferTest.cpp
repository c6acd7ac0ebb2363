// The groups the row loop holds in memory: rows with equal group keys share one group, whatever
// bytes a NULL value leaves behind, and the groups come out in the order of their index keys.
#include "engine/sql/GroupBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "engine/base/FieldTypes.h"
#include "engine/storage/FieldDesc.h"

namespace engine {
namespace {

// Records of three key columns: INTEGER at 9, SMALLINT at 14, LARGEINT at 17; 26 bytes.
constexpr std::size_t kRecordSize = 26;

TKeyDesc ThreeIntegerKey() {
  TKeyDesc desc;
  TKeyField a;
  a.FieldType = fldInteger;
  a.PhysSize = 4;
  a.Offset = kRecordHeaderSize;
  TKeyField b;
  b.FieldType = fldSmallInt;
  b.PhysSize = 2;
  b.Offset = kRecordHeaderSize + 5;
  TKeyField c;
  c.FieldType = fldLargeInt;
  c.PhysSize = 8;
  c.Offset = kRecordHeaderSize + 8;
  desc.Fields = {a, b, c};
  desc.Unique = true;
  return desc;
}

struct Values {
  std::optional<std::int32_t> A;
  std::int16_t B;
  std::int64_t C;
  // Bytes a NULL A leaves in its value.
  std::uint32_t Leftover = 0;
};

std::vector<std::uint8_t> MakeRecord(const Values& v) {
  std::vector<std::uint8_t> record(kRecordSize, 0);
  std::uint8_t* a = record.data() + kRecordHeaderSize;
  a[0] = v.A ? 1 : 0;
  if (v.A) {
    std::memcpy(a + 1, &*v.A, 4);
  } else {
    std::memcpy(a + 1, &v.Leftover, 4);
  }
  record[kRecordHeaderSize + 5] = 1;
  std::memcpy(record.data() + kRecordHeaderSize + 6, &v.B, 2);
  record[kRecordHeaderSize + 8] = 1;
  std::memcpy(record.data() + kRecordHeaderSize + 9, &v.C, 8);
  return record;
}

TEST(GroupBufferTest, EqualKeysShareAGroupAndGroupsComeInKeyOrder) {
  TGroupBuffer groups;
  groups.Start(ThreeIntegerKey(), kRecordSize, 100);
  // {values, the group it must land in (by first appearance)}.
  const std::vector<std::pair<Values, std::size_t>> rows = {
      {{1, 1, 5}, 0},
      {{std::nullopt, 1, 5, 0xDEADBEEF}, 1},
      {{-1, 1, 5}, 2},
      {{std::nullopt, 1, 5}, 1},
      {{1, -2, 5}, 3},
      {{1, 1, -7}, 4},
      {{1, 1, 5}, 0},
      {{std::nullopt, 1, 5, 7}, 1},
      {{0, 1, 5}, 5},
  };
  std::size_t held = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::uint8_t> record = MakeRecord(rows[i].first);
    bool added = false;
    std::uint8_t* group = groups.Find(record.data(), added);
    ASSERT_NE(group, nullptr) << "row " << i;
    EXPECT_EQ(added, rows[i].second == held) << "row " << i;
    if (added) ++held;
    EXPECT_EQ(group, groups.Record(rows[i].second)) << "row " << i;
  }
  EXPECT_EQ(groups.Count(), 6u);
  EXPECT_EQ(groups.Rows(), rows.size());
  // NULL first, then by A, B and C as numbers.
  EXPECT_EQ(groups.KeyOrder(), (std::vector<std::uint32_t>{1, 2, 5, 3, 4, 0}));

  // Full: a new key is refused, a held one still found.
  TGroupBuffer small;
  small.Start(ThreeIntegerKey(), kRecordSize, 2);
  bool added = false;
  EXPECT_NE(small.Find(MakeRecord({1, 1, 1}).data(), added), nullptr);
  EXPECT_NE(small.Find(MakeRecord({2, 1, 1}).data(), added), nullptr);
  EXPECT_EQ(small.Find(MakeRecord({3, 1, 1}).data(), added), nullptr);
  EXPECT_EQ(small.Find(MakeRecord({std::nullopt, 1, 1}).data(), added), nullptr);
  EXPECT_EQ(small.Find(MakeRecord({1, 1, 1}).data(), added), small.Record(0));
  EXPECT_FALSE(added);
}

}  // namespace
}  // namespace engine
