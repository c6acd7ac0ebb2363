#include "engine/storage/RecordIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace engine {
namespace {

// Random inserts and removals, dense and sparse numbers, checked against a plain map after
// every step: removals must keep every other entry of a probe run reachable.
TEST(RecordIndexTest, AgreesWithAMapThroughInsertsAndRemovals) {
  std::mt19937 random(3);
  for (const std::int32_t range : {64, 5000, 2'000'000'000}) {
    TRecordIndex<std::int32_t> index;
    std::map<std::int32_t, std::int32_t> map;
    for (int step = 0; step < 20000; ++step) {
      const std::int32_t number = 1 + static_cast<std::int32_t>(random() % range);
      if (map.count(number)) {
        ASSERT_EQ(index.Erase(number), &map[number]);
        map.erase(number);
      } else {
        map[number] = number;
        index.Insert(number, &map[number]);
      }
      ASSERT_EQ(index.Count(), map.size());
      const std::int32_t probe = 1 + static_cast<std::int32_t>(random() % range);
      const std::int32_t* found = index.Find(probe);
      ASSERT_EQ(found != nullptr, map.count(probe) == 1) << probe;
      if (found) {
        ASSERT_EQ(found, &map[probe]);
      }
    }
    std::size_t visited = 0;
    index.ForEach([&](std::int32_t* item) { visited += map.count(*item); });
    EXPECT_EQ(visited, map.size());
    std::size_t drained = 0;
    index.Drain([&](std::int32_t* item) { drained += map.count(*item); });
    EXPECT_EQ(drained, map.size());
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.Find(map.empty() ? 1 : map.begin()->first), nullptr);
  }
}

// A buffer reused for another record is filed under the new number: retargets mixed with
// inserts and removals, checked against a map after every step. Small ranges make numbers that
// start their look-ups at the same slot (retargeted in place) common.
TEST(RecordIndexTest, RetargetFilesTheBufferUnderTheNewNumber) {
  std::mt19937 random(11);
  for (const std::int32_t range : {16, 64, 5000, 2'000'000'000}) {
    TRecordIndex<std::int32_t> index;
    std::vector<std::int32_t> buffers(20000);
    std::map<std::int32_t, std::int32_t*> map;
    std::size_t used = 0;
    for (int step = 0; step < 20000; ++step) {
      const std::int32_t number = 1 + static_cast<std::int32_t>(random() % range);
      const std::int32_t other = 1 + static_cast<std::int32_t>(random() % range);
      if (map.count(number) && !map.count(other) && step % 3 != 0) {
        index.Retarget(number, other);
        map[other] = map[number];
        map.erase(number);
      } else if (map.count(number)) {
        ASSERT_EQ(index.Erase(number), map[number]);
        map.erase(number);
      } else {
        map[number] = &buffers[used++];
        index.Insert(number, map[number]);
      }
      ASSERT_EQ(index.Count(), map.size());
      for (const std::int32_t probe : {number, other}) {
        const auto expected = map.find(probe);
        ASSERT_EQ(index.Find(probe), expected == map.end() ? nullptr : expected->second)
            << probe;
      }
    }
    for (const auto& [number, buffer] : map) ASSERT_EQ(index.Find(number), buffer) << number;
  }
}

// A table grown by many entries and shrunk to the few left (a parked table's cache after a
// large transaction) keeps every entry reachable and goes on agreeing with a map.
TEST(RecordIndexTest, ShrinkKeepsEveryEntryReachable) {
  std::mt19937 random(7);
  TRecordIndex<std::int32_t> index;
  std::map<std::int32_t, std::int32_t> map;
  // The index holds pointers; the numbers themselves live here.
  std::vector<std::int32_t> numbers(50001);
  for (std::int32_t n = 0; n <= 50000; ++n) numbers[n] = n;
  for (std::int32_t n = 1; n <= 40000; ++n) index.Insert(n, &numbers[n]);
  for (std::int32_t n = 1; n <= 40000; ++n) {
    if (n % 97 == 0 || (n > 39500 && n % 3 == 0)) {
      map[n] = n;
    } else {
      ASSERT_EQ(*index.Erase(n), n);
    }
  }
  index.Shrink();
  index.Shrink();
  ASSERT_EQ(index.Count(), map.size());
  for (std::int32_t n = 1; n <= 40000; ++n) ASSERT_EQ(index.Find(n) != nullptr, map.count(n) == 1);
  for (int step = 0; step < 5000; ++step) {
    const std::int32_t number = 1 + static_cast<std::int32_t>(random() % 50000);
    if (map.count(number)) {
      ASSERT_EQ(*index.Erase(number), number);
      map.erase(number);
    } else {
      index.Insert(number, &numbers[number]);
      map[number] = number;
    }
    if (step % 1000 == 0) index.Shrink();
  }
  std::size_t visited = 0;
  index.ForEach([&](std::int32_t* item) { visited += map.count(*item); });
  EXPECT_EQ(visited, map.size());
  EXPECT_EQ(index.Count(), map.size());
}

// A sliding window of consecutive numbers, as a scan through a large cache leaves it.
TEST(RecordIndexTest, KeepsASlidingWindowOfConsecutiveNumbers) {
  TRecordIndex<std::int32_t> index;
  constexpr std::int32_t kWindow = 5000;
  std::vector<std::int32_t> numbers(50001);
  for (std::int32_t n = 1; n <= 50000; ++n) {
    ASSERT_EQ(index.Find(n), nullptr);
    numbers[n] = n;
    index.Insert(n, &numbers[n]);
    if (n > kWindow) {
      ASSERT_EQ(*index.Erase(n - kWindow), n - kWindow);
    }
  }
  EXPECT_EQ(index.Count(), static_cast<std::size_t>(kWindow));
  for (std::int32_t n = 50000 - kWindow + 1; n <= 50000; ++n) ASSERT_EQ(*index.Find(n), n);
  // A number pointed at another buffer is found there; its neighbours stay where they were.
  std::int32_t moved = 49998;
  index.Replace(49998, &moved);
  EXPECT_EQ(index.Find(49998), &moved);
  for (std::int32_t n = 49995; n <= 50000; ++n) {
    if (n != 49998) {
      ASSERT_EQ(index.Find(n), &numbers[n]);
    }
  }
  EXPECT_EQ(index.Erase(49998), &moved);
}

}  // namespace
}  // namespace engine
