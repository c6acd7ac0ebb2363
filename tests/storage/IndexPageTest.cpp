#include "engine/storage/IndexPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/base/RecordsBitmap.h"
#include "engine/storage/IndexCache.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

TPageFormat Format(std::uint16_t keyLength, bool unique, std::uint8_t compression,
                   bool keyCounts = true) {
  TPageFormat format;
  format.Index = 1;
  format.KeyLength = keyLength;
  format.Unique = unique;
  format.KeyCounts = keyCounts;
  format.Compression = compression;
  return format;
}

Bytes Body(const std::array<std::uint8_t, kIndexPageSize>& buffer, std::size_t size) {
  return Bytes(buffer.begin() + kPageHeaderSize, buffer.begin() + kPageHeaderSize + size);
}

TEST(IndexPageTest, CapacitiesFollowTheKeyLength) {
  struct Case {
    std::uint16_t keyLength;
    std::uint8_t type;
    bool keyCounts;
    int expected;
  } cases[] = {
      {5, ptLeaf, true, 453},     {5, ptInterior, true, 314}, {5, ptRootInterior, false, 453},
      {526, ptRootLeaf, true, 7}, {526, ptInterior, true, 7}, {2, ptLeaf, true, 680},
  };
  for (const Case& c : cases) {
    TPage page;
    page.Reset(1, Format(c.keyLength, true, lcNone, c.keyCounts));
    page.SetType(c.type);
    EXPECT_EQ(page.GetMaxEntries(), c.expected) << c.keyLength << " type " << int(c.type);
  }
  TPage compressed;
  compressed.Reset(1, Format(5, true, lcBoth));
  compressed.SetType(ptLeaf);
  EXPECT_EQ(compressed.GetMaxEntries(), 0);
}

TEST(IndexPageTest, LeadingCountLeafPacksAsDocumented) {
  TPage page;
  page.Reset(7, Format(4, true, lcLeading));
  page.SetType(ptRootLeaf);
  const std::uint8_t a[] = {0x41, 0x42, 0x43, 0x44};
  const std::uint8_t b[] = {0x41, 0x42, 0x43, 0x45};
  page.SetEntryValue(page.InsertKeyAt(a, 0), 9);
  page.SetEntryValue(page.InsertKeyAt(b, 1), 10);
  EXPECT_EQ(page.PackedSize(), 15u);
  std::array<std::uint8_t, kIndexPageSize> buffer;
  ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
  EXPECT_EQ(buffer[0], ptRootLeaf);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[11], 15);
  EXPECT_EQ(Body(buffer, 16),
            (Bytes{0, 0x41, 0x42, 0x43, 0x44, 9, 0, 0, 0, 3, 0x45, 10, 0, 0, 0, 0}));
}

TEST(IndexPageTest, TrailingCountStoresTheKeyWithoutItsZeros) {
  TPage page;
  page.Reset(7, Format(4, true, lcTrailing));
  page.SetType(ptRootLeaf);
  const std::uint8_t key[] = {0x41, 0x42, 0, 0};
  page.SetEntryValue(page.InsertKeyAt(key, 0), 5);
  std::array<std::uint8_t, kIndexPageSize> buffer;
  ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
  EXPECT_EQ(Body(buffer, 8), (Bytes{2, 0x41, 0x42, 5, 0, 0, 0, 0}));
  EXPECT_EQ(page.PackedSize(), 7u);

  // A non-unique key keeps its suffix whole: the zeros are counted before it.
  TPage nonUnique;
  nonUnique.Reset(8, Format(8, false, lcTrailing));
  nonUnique.SetType(ptRootLeaf);
  const std::uint8_t suffixed[] = {0x41, 0, 0, 0, 0x80, 0, 0, 0};
  nonUnique.SetEntryValue(nonUnique.InsertKeyAt(suffixed, 0), 1);
  ASSERT_TRUE(nonUnique.SaveToBuffer(buffer.data()));
  EXPECT_EQ(Body(buffer, 11), (Bytes{3, 0x41, 0x80, 0, 0, 0, 1, 0, 0, 0, 0}));
}

// Random keys with long shared prefixes and zero tails round-trip through every mode and
// the packed size always equals what was written.
TEST(IndexPageTest, EveryModeRoundTrips) {
  std::mt19937 random(7);
  for (std::uint16_t k : {2, 6, 9, 40, 300, 526}) {
    for (bool unique : {true, false}) {
      if (!unique && k < 6) continue;
      for (std::uint8_t mode = lcNone; mode <= lcBoth; ++mode) {
        TPage page;
        page.Reset(3, Format(k, unique, mode));
        page.SetType(ptLeaf);
        page.SetPrior(2);
        page.SetNext(4);
        std::vector<Bytes> keys;
        for (int i = 0; i < 40; ++i) {
          Bytes key(k, 0);
          const std::size_t used = random() % (k + 1);
          for (std::size_t j = 0; j < used; ++j) key[j] = random() % 3 == 0 ? 0 : 0x41 + j % 3;
          keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        int position = 0;
        for (const Bytes& key : keys) {
          position = page.InsertKeyAt(key.data(), position);
          page.SetEntryValue(position, 1000 + position);
          if (page.IsOverfull()) {
            page.RemoveEntryAt(position);
            break;
          }
        }
        std::array<std::uint8_t, kIndexPageSize> buffer;
        ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
        // Loaded from a buffer of its own, and read into the page's own buffer and taken there
        // (a recycled object, holding another page's entries before).
        for (bool inPlace : {false, true}) {
          TPage copy;
          copy.Reset(3, page.Format());
          const std::uint8_t* from = buffer.data();
          if (inPlace) {
            copy.SetType(ptLeaf);
            for (int i = 0; i < 30; ++i) copy.InsertKeyAt(keys.back().data(), 0);
            from = static_cast<const std::uint8_t*>(
                std::memcpy(copy.LoadBuffer(), buffer.data(), kIndexPageSize));
          }
          ASSERT_TRUE(copy.LoadFromBuffer(from, false)) << k << " " << int(mode) << inPlace;
          ASSERT_EQ(copy.Count(), page.Count());
          EXPECT_EQ(copy.PackedSize(), page.PackedSize());
          EXPECT_EQ(copy.Prior(), 2u);
          EXPECT_EQ(copy.Next(), 4u);
          for (int i = 1; i <= page.Count(); ++i) {
            ASSERT_EQ(std::memcmp(copy.Key(i), keys[i - 1].data(), k), 0) << k << " " << i;
            EXPECT_EQ(copy.GetEntryValue(i), 1000u + i);
          }
          std::array<std::uint8_t, kIndexPageSize> again;
          ASSERT_TRUE(copy.SaveToBuffer(again.data()));
          EXPECT_EQ(again, buffer) << k << " " << int(mode) << inPlace;
        }
        if (mode != lcNone) {
          // The packed size kept while inserting equals a recomputation from scratch.
          const std::uint32_t kept = page.PackedSize();
          page.ComputeCompression();
          EXPECT_EQ(page.PackedSize(), kept);
        }
      }
    }
  }
}

TEST(IndexPageTest, InteriorEntriesCarryCountsUnlessTheIndexKeepsNone) {
  for (bool counts : {true, false}) {
    TPage page;
    page.Reset(1, Format(5, true, lcBoth, counts));
    page.SetType(ptRootInterior);
    const std::uint8_t a[] = {1, 2, 3, 4, 5};
    const std::uint8_t b[] = {1, 2, 3, 4, 6};
    page.InsertKeyAt(a, 0);
    page.SetEntryValue(1, 10);
    page.SetEntryKeyCount(1, 300);
    page.InsertKeyAt(b, 1);
    page.SetEntryValue(2, 11);
    page.SetEntryKeyCount(2, 200);
    EXPECT_EQ(page.GetTotalKeyCount(), counts ? 500u : 0u);
    EXPECT_EQ(page.GetKeysBefore(2), counts ? 300u : 0u);
    std::array<std::uint8_t, kIndexPageSize> buffer;
    ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
    EXPECT_EQ(buffer[11], 0);
    const std::size_t size = counts ? 13 : 9;
    EXPECT_EQ(buffer[kPageHeaderSize + size], 1);  // second entry starts after the first
    TPage copy;
    copy.Reset(1, page.Format());
    ASSERT_TRUE(copy.LoadFromBuffer(buffer.data(), false));
    EXPECT_EQ(copy.GetEntryValue(2), 11u);
    EXPECT_EQ(copy.GetEntryKeyCount(2), counts ? 200u : 0u);
  }
}

TEST(IndexPageTest, FreePagesAndParameterPages) {
  TPage page;
  page.Reset(5, Format(4, true, lcLeading));
  page.SetType(ptLeaf);
  const std::uint8_t key[] = {1, 2, 3, 4};
  page.InsertKeyAt(key, 0);
  page.SetFree(true);
  page.SetNext(9);
  std::array<std::uint8_t, kIndexPageSize> buffer;
  ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[7], 9);
  EXPECT_EQ(buffer[11], 0);
  EXPECT_EQ(buffer[kPageHeaderSize], 0);

  TPage params;
  params.Reset(6, Format(4, true, lcNone));
  params.SetType(ptParams);
  std::memset(params.RawBody(), 0x5A, kPageBodySize);
  ASSERT_TRUE(params.SaveToBuffer(buffer.data()));
  EXPECT_EQ(buffer[kIndexPageSize - 1], 0x5A);
  TPage copy;
  copy.Reset(6, params.Format());
  ASSERT_TRUE(copy.LoadFromBuffer(buffer.data(), false));
  EXPECT_EQ(copy.RawBody()[kPageBodySize - 1], 0x5A);
}

TEST(IndexPageTest, MalformedPagesAreRefused) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint8_t bytes[24];
    std::size_t size;
  } cases[] = {
      {"type 5", lcNone, {5, 0, 0}, 3},
      {"too many fixed entries", lcNone, {2, 0xFF, 0x0F}, 3},
      {"packed size above the body", lcLeading, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x0F}, 13},
      {"first entry with a leading count",
       lcLeading,
       {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 1, 9, 1, 0, 0, 0},
       19},
      {"leading count past the key",
       lcLeading,
       {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 7, 1, 1, 0, 0, 0, 5, 2, 0, 0},
       24},
      {"entries past the packed size", lcTrailing, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, 14},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, kIndexPageSize> buffer{};
    std::memcpy(buffer.data(), c.bytes, c.size);
    TPage page;
    page.Reset(1, Format(2, true, c.mode));
    EXPECT_FALSE(page.LoadFromBuffer(buffer.data(), false)) << c.what;
    EXPECT_EQ(page.Count(), 0) << c.what;
  }
}

// Keys 10, 20, ..., 100 (K = 1) in a leaf, searched by every search of the page.
TEST(IndexPageTest, SearchesInsideOnePage) {
  TPage leaf;
  leaf.Reset(1, Format(1, true, lcNone));
  leaf.SetType(ptLeaf);
  for (int i = 1; i <= 10; ++i) {
    const std::uint8_t key = static_cast<std::uint8_t>(10 * i);
    leaf.SetEntryValue(leaf.InsertKeyAt(&key, i - 1), static_cast<std::uint32_t>(i));
  }
  const TIndexKeyOrder order;
  struct Case {
    std::uint8_t key;
    int insert, remove, firstAtLeast, lastAtMost;
    bool found;
  } cases[] = {
      {5, 0, 1, 1, 1, false}, {10, 1, 1, 1, 1, true},      {15, 1, 1, 2, 1, false},
      {50, 5, 5, 5, 5, true}, {100, 10, 10, 10, 10, true}, {200, 10, 10, 10, 10, false},
  };
  for (const Case& c : cases) {
    bool found = false;
    std::int32_t sequence = 1;
    EXPECT_EQ(leaf.FindInsertPosition(order, &c.key), c.insert) << int(c.key);
    EXPECT_EQ(leaf.FindDeletePosition(order, &c.key), c.remove) << int(c.key);
    EXPECT_EQ(leaf.FindKey(order, &c.key, found), c.remove) << int(c.key);
    EXPECT_EQ(found, c.found) << int(c.key);
    EXPECT_EQ(leaf.SeekFirstAtLeast(order, &c.key, sequence), c.firstAtLeast) << int(c.key);
    EXPECT_EQ(sequence, c.firstAtLeast) << int(c.key);
    sequence = 1;
    EXPECT_EQ(leaf.SeekLastAtMost(order, &c.key, sequence), c.lastAtMost) << int(c.key);
    EXPECT_EQ(leaf.SearchKey(order, &c.key, true, found, sequence), c.firstAtLeast);
    EXPECT_EQ(found, c.found);
  }
  // Inside the range 30..70: stop one before an entry above the range end, at an equal entry,
  // at the nearest entry above the key (or one before it without Nearest).
  const std::uint8_t rangeEnd = 70;
  struct RangeCase {
    std::uint8_t key;
    bool nearest;
    int expected;
    bool found;
  } rangeCases[] = {{50, false, 5, true},
                    {55, true, 6, false},
                    {55, false, 5, false},
                    {90, true, 7, false},
                    {5, true, 1, false}};
  for (const RangeCase& c : rangeCases) {
    bool found = false;
    std::int32_t sequence = 0;
    EXPECT_EQ(leaf.SearchKeyInRange(order, &c.key, c.nearest, &rangeEnd, found, sequence),
              c.expected)
        << int(c.key);
    EXPECT_EQ(found, c.found) << int(c.key);
    EXPECT_EQ(sequence, c.expected - 1);
  }
  std::int32_t sequence = 0;
  EXPECT_EQ(leaf.LastPosition(sequence), 10);
  EXPECT_EQ(sequence, 9);

  TRecordsBitmap bitmap;
  bitmap.SetSize(20);
  int position = 3;
  EXPECT_FALSE(leaf.AddRangeToBitmap(order, &rangeEnd, position, bitmap));
  EXPECT_EQ(position, 8);
  EXPECT_EQ(bitmap.Count(), 5);
  EXPECT_TRUE(bitmap.GetBit(3) && bitmap.GetBit(7) && !bitmap.GetBit(8));
}

// The insertion and key searches start where the page's last search ended: whatever came
// before, equal keys included, each search must land on the last entry not above its key, also
// after entries went away under the remembered place.
TEST(IndexPageTest, SearchesLandAlikeAfterAnyEarlierSearch) {
  const std::vector<std::uint8_t> keys = {10, 20, 20, 20, 30, 40, 40, 50, 60, 70, 70, 80};
  const auto fill = [&keys](TPage& leaf) {
    leaf.Reset(1, Format(1, true, lcNone));
    leaf.SetType(ptLeaf);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      leaf.SetEntryValue(leaf.InsertKeyAt(&keys[i], static_cast<int>(i)),
                         static_cast<std::uint32_t>(i + 1));
    }
  };
  // The last position whose key is not above Key, by a plain walk.
  const auto lastAtMost = [&keys](std::uint8_t key, std::size_t count) {
    int position = 0;
    for (std::size_t i = 0; i < count && keys[i] <= key; ++i) position = static_cast<int>(i + 1);
    return position;
  };
  const TIndexKeyOrder order;
  TPage leaf;
  fill(leaf);
  for (std::uint8_t before = 0; before <= 90; before += 5) {
    for (std::uint8_t key = 0; key <= 90; key += 5) {
      const int expected = lastAtMost(key, keys.size());
      const bool equal = expected > 0 && keys[expected - 1] == key;
      leaf.FindInsertPosition(order, &before);
      EXPECT_EQ(leaf.FindInsertPosition(order, &key), expected) << int(before) << " " << int(key);
      bool found = false;
      leaf.FindKey(order, &before, found);
      EXPECT_EQ(leaf.FindKey(order, &key, found), std::max(expected, 1))
          << int(before) << " " << int(key);
      EXPECT_EQ(found, equal) << int(before) << " " << int(key);
      leaf.FindKey(order, &before, found);
      EXPECT_EQ(leaf.FindDeletePosition(order, &key), std::max(expected, 1))
          << int(before) << " " << int(key);
    }
  }
  // Remembered at the last entry, which then goes with two more.
  const std::uint8_t high = 80;
  bool found = false;
  leaf.FindInsertPosition(order, &high);
  leaf.FindKey(order, &high, found);
  for (int i = 0; i < 3; ++i) leaf.RemoveEntryAt(leaf.Count());
  EXPECT_EQ(leaf.FindInsertPosition(order, &high), 9);
  EXPECT_EQ(leaf.FindKey(order, &high, found), 9);
  EXPECT_FALSE(found);
  // A page reused for other entries keeps no place of its own.
  fill(leaf);
  EXPECT_EQ(leaf.FindInsertPosition(order, &high), lastAtMost(high, keys.size()));
}

// An interior page answers the keys before a position from the sum it kept at the last
// position asked: after any mix of count changes, insertions, removals, moves to another page
// and reloads, in between and right after such asks, every answer must be the plain sum.
TEST(IndexPageTest, KeysBeforeStayTheSumOfTheCountsThroughEveryEdit) {
  std::mt19937 random(20261213);
  TPage page;
  TPage other;
  page.Reset(1, Format(2, true, lcNone));
  page.SetType(ptInterior);
  other.Reset(2, Format(2, true, lcNone));
  other.SetType(ptInterior);
  std::vector<std::uint32_t> counts;  // the model: entry i + 1's count
  const auto check = [&](const char* step) {
    std::uint32_t sum = 0;
    // Asked in a shuffled order, so that the kept sum is walked both ways.
    std::vector<int> positions(counts.size() + 1);
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i + 1);
    std::shuffle(positions.begin(), positions.end(), random);
    for (const int p : positions) {
      sum = 0;
      for (int i = 1; i < p; ++i) sum += counts[static_cast<std::size_t>(i - 1)];
      ASSERT_EQ(page.GetKeysBefore(p), sum) << step << " at " << p;
    }
    ASSERT_EQ(page.GetTotalKeyCount(),
              std::accumulate(counts.begin(), counts.end(), std::uint32_t{0}))
        << step;
  };
  std::uint16_t nextKey = 0;
  for (int round = 0; round < 2000; ++round) {
    const int n = static_cast<int>(counts.size());
    // Ask somewhere first, so that the edit meets a kept sum before, at or after it.
    if (n > 0) page.GetKeysBefore(1 + static_cast<int>(random() % (n + 1)));
    const int action = static_cast<int>(random() % 10);
    if (n < 2 || action < 4) {
      const int after = n == 0 ? 0 : static_cast<int>(random() % (n + 1));
      const std::uint8_t key[2] = {static_cast<std::uint8_t>(nextKey >> 8),
                                   static_cast<std::uint8_t>(nextKey)};
      ++nextKey;
      const int at = page.InsertKeyAt(key, after);
      const std::uint32_t count = 1 + random() % 1000;
      counts.insert(counts.begin() + after, 0);
      if (random() % 2 == 0) check("insert");
      page.SetEntryKeyCount(at, count);
      counts[static_cast<std::size_t>(at - 1)] = count;
    } else if (action < 7) {
      const int i = 1 + static_cast<int>(random() % n);
      const std::uint32_t count = random() % 1000;
      page.SetEntryKeyCount(i, count);
      counts[static_cast<std::size_t>(i - 1)] = count;
    } else if (action < 9) {
      const int i = 1 + static_cast<int>(random() % n);
      page.RemoveEntryAt(i);
      counts.erase(counts.begin() + (i - 1));
    } else if (random() % 2 == 0) {
      // The last entries go to another page and come back.
      const int moved = 1 + static_cast<int>(random() % (n - 1));
      page.MoveEntries(other, n - moved + 1, moved, other.Count() + 1);
      const std::vector<std::uint32_t> tail(counts.end() - moved, counts.end());
      counts.resize(static_cast<std::size_t>(n - moved));
      check("moved away");
      other.MoveEntries(page, 1, moved, page.Count() + 1);
      counts.insert(counts.end(), tail.begin(), tail.end());
    } else {
      std::array<std::uint8_t, kIndexPageSize> buffer;
      ASSERT_TRUE(page.SaveToBuffer(buffer.data()));
      ASSERT_TRUE(page.LoadFromBuffer(buffer.data(), false));
    }
    if (counts.size() > 60) {
      while (counts.size() > 20) {
        page.RemoveEntryAt(1);
        counts.erase(counts.begin());
      }
    }
    check("edit");
  }
}

TEST(IndexPageTest, ConsecutiveRecordRuns) {
  TPage leaf;
  leaf.Reset(1, Format(1, true, lcNone));
  leaf.SetType(ptLeaf);
  const std::uint32_t records[] = {4, 5, 6, 9, 8, 7};
  for (int i = 0; i < 6; ++i) {
    const std::uint8_t key = static_cast<std::uint8_t>(i);
    leaf.SetEntryValue(leaf.InsertKeyAt(&key, i), records[i]);
  }
  EXPECT_EQ(leaf.CountConsecutiveRecords(10, 1, 1), 3);
  EXPECT_EQ(leaf.CountConsecutiveRecords(2, 1, 1), 2);
  EXPECT_EQ(leaf.CountConsecutiveRecords(10, -1, 3), 3);
  EXPECT_EQ(leaf.CountConsecutiveRecords(10, 1, 4), 1);
  EXPECT_EQ(leaf.CountConsecutiveRecords(10, -1, 6), 1);
  EXPECT_EQ(leaf.CountConsecutiveRecords(10, 1, 5), 1);
}

// The descent's probe decides as the index's order does, for every key length and compared
// length, word compares (plain bytes up to 16) and the order's own alike, on leaves, compressed
// leaves and interior pages filled to the last byte (the probe's loads reach past the last entry).
TEST(IndexPageTest, ProbeSearchesAgreeWithTheOrder) {
  std::mt19937 random(11);
  TKeyDesc descending;
  descending.Descending = true;
  const TIndexKeyOrder plain;
  const TIndexKeyOrder negated(1, descending);
  for (std::uint16_t k : {1, 4, 5, 8, 9, 12, 16, 17, 24}) {
    for (std::uint8_t type : {ptLeaf, ptInterior}) {
      for (std::uint8_t mode : {lcNone, lcBoth}) {
        if (type == ptInterior && mode != lcNone) continue;
        for (const TIndexKeyOrder* order : {&plain, &negated}) {
          TPage page;
          page.Reset(1, Format(k, true, mode));
          page.SetType(type);
          // Few distinct byte values: many keys share their leading bytes.
          std::vector<Bytes> keys;
          while (true) {
            Bytes key(k);
            for (auto& b : key) b = static_cast<std::uint8_t>(random() % 3 * 0x7F);
            keys.push_back(key);
            page.InsertKeyAt(key.data(), 0);
            if (page.IsOverfull() || page.Count() == 2000) break;
          }
          page.RemoveEntryAt(1);
          keys.pop_back();
          std::sort(keys.begin(), keys.end(), [&](const Bytes& a, const Bytes& b) {
            return order->Compare(a.data(), b.data(), k) < 0;
          });
          while (page.Count() > 0) page.RemoveEntryAt(1);
          for (const Bytes& key : keys) page.InsertKeyAt(key.data(), page.Count());
          const auto checkProbes = [&](int probes) {
            for (int probeIndex = 0; probeIndex < probes; ++probeIndex) {
              Bytes key(k);
              for (auto& b : key) b = static_cast<std::uint8_t>(random() % 4 * 0x55);
              if (probeIndex % 3 == 0) key = keys[random() % keys.size()];
              for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{k / 2u},
                                    std::size_t{k - 1u}, std::size_t{k}}) {
                const TKeyProbe probe(*order, key.data(), n);
                int below = 0;
                int atMost = 0;
                for (int i = 1; i <= page.Count(); ++i) {
                  const int c = order->Compare(page.Key(i), key.data(), n);
                  if (c < 0) below = i;
                  if (c <= 0) atMost = i;
                }
                ASSERT_EQ(page.LastBelow(probe), below)
                    << k << " " << n << " " << int(type) << " of " << page.Count();
                ASSERT_EQ(page.LastAtMost(probe), atMost)
                    << k << " " << n << " " << int(type) << " of " << page.Count();
              }
            }
          };
          checkProbes(60);
          // Pages of a few entries: the search's first and last halvings.
          while (page.Count() > 6) page.RemoveEntryAt(page.Count());
          while (page.Count() > 0) {
            checkProbes(12);
            page.RemoveEntryAt(page.Count());
          }
        }
      }
    }
  }
}

TEST(IndexCacheTest, SortedListAndLeastRecentlyUsedVictim) {
  TIndexCache cache;
  for (std::uint32_t n : {5u, 1u, 9u, 3u}) {
    auto page = std::make_unique<TPage>();
    page->Reset(n, Format(4, true, lcNone));
    cache.Insert(std::move(page));
  }
  std::vector<std::uint32_t> numbers;
  for (const auto& page : cache.Items()) numbers.push_back(page->PageNo());
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 3, 5, 9}));
  // Least recently used first: 5, then 1 ... but 5 is dirty and 1 pinned.
  cache.Find(5)->MarkDirty();
  cache.Find(1)->Pin();
  cache.Find(3);
  EXPECT_EQ(cache.FindVictim()->PageNo(), 9u);
  cache.Find(9);
  EXPECT_EQ(cache.FindVictim()->PageNo(), 3u);
  EXPECT_EQ(cache.Find(4), nullptr);
  TPage stranger;
  stranger.Reset(3, Format(4, true, lcNone));
  EXPECT_EQ(cache.Remove(&stranger), nullptr);
  auto removed = cache.Remove(cache.Find(3));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_EQ(cache.FindVictim()->PageNo(), 9u);
  EXPECT_EQ(cache.TakeAll().size(), 3u);
  EXPECT_EQ(cache.FindVictim(), nullptr);
}

// The victim search that passes over the pages to keep (the upper levels of a tree): the least
// recently used other clean, unpinned page goes; a kept page only when there is none, or when
// more kept pages than the limit lie before one.
TEST(IndexCacheTest, VictimPassesOverKeptPagesUpToTheLimit) {
  struct Case {
    const char* chain;  // least recently used first: k kept, l leaf, d dirty leaf, p pinned leaf
    std::size_t limit;
    int victim;  // position in the chain, -1 none
  } cases[] = {
      {"kkl", 4, 2},   {"lkk", 4, 0}, {"kdpl", 4, 3}, {"kkdp", 4, 0}, {"kkkkkl", 4, 0},
      {"kkkkl", 4, 4}, {"kkl", 1, 0}, {"dpkk", 0, 2}, {"dp", 4, -1},
  };
  for (const Case& c : cases) {
    TIndexCache cache;
    const std::string chain = c.chain;
    std::vector<TPage*> pages;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      auto page = std::make_unique<TPage>();
      page->Reset(static_cast<std::uint32_t>(i + 1), Format(4, true, lcNone));
      page->SetType(chain[i] == 'k' ? ptInterior : ptLeaf);
      if (chain[i] == 'd') page->MarkDirty();
      if (chain[i] == 'p') page->Pin();
      pages.push_back(cache.Insert(std::move(page)));
    }
    TPage* victim = cache.FindVictim([](const TPage& page) { return !page.IsLeaf(); }, c.limit);
    EXPECT_EQ(victim, c.victim < 0 ? nullptr : pages[static_cast<std::size_t>(c.victim)])
        << c.chain << " limit " << c.limit;
  }
}

// A cached page object taking another number moves to that number's place in the list and to
// the front of the chain, wherever the number falls.
TEST(IndexCacheTest, ReusedObjectTakesItsNewPlace) {
  struct Case {
    std::uint32_t from, to;
    std::vector<std::uint32_t> list;
  } cases[] = {
      {9, 2, {1, 2, 3, 5, 7}}, {1, 8, {3, 5, 7, 8, 9}},   {5, 4, {1, 3, 4, 7, 9}},
      {5, 6, {1, 3, 6, 7, 9}}, {3, 10, {1, 5, 7, 9, 10}}, {7, 0, {0, 1, 3, 5, 9}},
  };
  for (const Case& c : cases) {
    TIndexCache cache;
    for (std::uint32_t n : {1u, 3u, 5u, 7u, 9u}) {
      auto page = std::make_unique<TPage>();
      page->Reset(n, Format(4, true, lcNone));
      cache.Insert(std::move(page));
    }
    TPage* reused = cache.Reuse(cache.Find(c.from),
                                [&](TPage& page) { page.Reset(c.to, Format(4, true, lcNone)); });
    ASSERT_NE(reused, nullptr);
    std::vector<std::uint32_t> numbers;
    for (const auto& page : cache.Items()) numbers.push_back(page->PageNo());
    EXPECT_EQ(numbers, c.list) << c.from << " to " << c.to;
    EXPECT_EQ(cache.Find(c.to), reused);
    for (std::uint32_t n : c.list) EXPECT_EQ(cache.Find(n)->PageNo(), n);
    // Found last, so most recently used: the victim is the least recently found of the others.
    cache.Find(c.to);
    EXPECT_NE(cache.FindVictim(), reused);
  }
  TIndexCache cache;
  TPage stranger;
  stranger.Reset(3, Format(4, true, lcNone));
  EXPECT_EQ(cache.Reuse(&stranger, [](TPage&) { ADD_FAILURE(); }), nullptr);
}

}  // namespace
}  // namespace engine
