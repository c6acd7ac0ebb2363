/*
 * Checks a bitmap of record numbers, counted from 1, and the pool that reuses such bitmaps. Fixed
 * cases cover sizes, growth, fills, ranks and stepping at word edges. Random cases apply the same
 * operations to a bitmap and to a simple bool vector, then compare the two. A recurring theme is
 * stale bits: the buffer may hold set bits past the current size, and these must not be counted,
 * visited, combined or brought back by growing. The last tests follow a bitmap through the pool,
 * where returning it passes ownership and clears the caller's pointer.
 */
#include "engine/base/RecordsBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/base/EngineError.h"

namespace engine {
namespace {

// A plain model of a record set: model[n] for records 1..size.
struct Model {
  std::vector<bool> bits;  // index 0 unused

  explicit Model(std::int32_t size) : bits(static_cast<std::size_t>(size) + 1) {}
  std::int32_t Size() const { return static_cast<std::int32_t>(bits.size()) - 1; }

  // FindNext as a walk over the model.
  bool Next(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
    // Asking for no steps succeeds without moving, whatever the position.
    if (steps < 1) return true;
    std::int32_t found = 0;
    // A position below zero starts the walk at record 1, as zero does.
    for (std::int32_t n = std::max(pos, 0) + 1; n <= Size(); ++n) {
      if (!bits[n]) continue;
      pos = n;
      ++counter;
      // When the records run out first, the result is false but the position stays on the last one
      // found and the counter keeps the steps made. The bitmap has to do the same.
      if (++found == steps) return true;
    }
    return false;
  }
  bool Prior(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
    if (steps < 1) return true;
    std::int32_t found = 0;
    // A start past the end is pulled back to the last record, so walking back from size + 1
    // includes that record.
    for (std::int32_t n = std::min(pos - 1, Size()); n >= 1; --n) {
      if (!bits[n]) continue;
      pos = n;
      --counter;
      if (++found == steps) return true;
    }
    return false;
  }
};

// A bitmap and its model filled alike with the given density (percent of records set).
void Fill(TRecordsBitmap& bitmap, Model& model, std::mt19937& rng, int density) {
  // Draws run from 0 to 99, so a density of 0 sets nothing and 100 sets every record.
  std::uniform_int_distribution<int> percent(0, 99);
  for (std::int32_t n = 1; n <= model.Size(); ++n) {
    const bool set = percent(rng) < density;
    model.bits[n] = set;
    if (set) bitmap.SetBit(n);
  }
}

// Bits are rounded up to words of 32 and the capacity to blocks of 256 bytes. Size 2048 needs 64
// words, exactly 256 bytes; size 2049 needs 65 words, or 260 bytes, and so takes 512.
TEST(RecordsBitmapTest, SizeRoundsToWordsAndCapacityToBlocks) {
  struct Case {
    std::int32_t size, bit_count, word_count, capacity;
  };
  const Case cases[] = {{1, 32, 1, 256},       {32, 32, 1, 256},      {33, 64, 2, 256},
                        {2048, 2048, 64, 256}, {2049, 2080, 65, 512}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(c.size);
    EXPECT_EQ(bitmap.BitCount(), c.bit_count) << c.size;
    EXPECT_EQ(bitmap.WordCount(), c.word_count) << c.size;
    EXPECT_EQ(bitmap.Capacity(), c.capacity) << c.size;
  }
}

TEST(RecordsBitmapTest, RecordThirtyThreeIsTheFirstBitOfTheSecondWord) {
  TRecordsBitmap a, b;
  a.SetSize(33);
  a.SetBit(33);
  b.SetSize(33);
  // Record 1 has the same place in the first word as record 33 has in the second, so a mix-up of
  // words would show after the two are combined.
  b.SetBit(1);
  EXPECT_TRUE(a.GetBit(33));
  EXPECT_FALSE(a.GetBit(32));
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.CountBefore(34), 1);
  EXPECT_EQ(a.CountBefore(33), 0);
  a.OrWith(b);
  EXPECT_TRUE(a.GetBit(1));
}

TEST(RecordsBitmapTest, BitsOutsideTheSizeAreRefusedNotWritten) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(100);
  bitmap.SetAll();
  // Shrinking after a full set is what could leave bits behind at 41 and above; the reads below
  // must go by the size.
  bitmap.SetSize(40);
  EXPECT_EQ(bitmap.Count(), 40);
  EXPECT_FALSE(bitmap.GetBit(41));
  EXPECT_FALSE(bitmap.GetBit(1'000'000));
  EXPECT_FALSE(bitmap.GetBit(0));
  EXPECT_FALSE(bitmap.GetBit(-5));

  // With a size of 40 the second word covers records 33 to 64. So 41 and 64 fall in a word that
  // exists, 65 is the first record after it, and the others are far outside.
  for (const std::int32_t n : {41, 64, 65, 1'000'000, -1}) {
    try {
      bitmap.SetBit(n);
      ADD_FAILURE() << "SetBit(" << n << ") past the size was accepted";
    } catch (const EQUENTOEngineError& e) {
      EXPECT_EQ(e.ErrorCode, QUENTO_RECNOTFOUND);
    }
    EXPECT_EQ(bitmap.Size(), 40);
    EXPECT_EQ(bitmap.Count(), 40);
  }
  bitmap.SetBit(0);  // record 0 is no record: ignored
  bitmap.ClearBit(0);
  // Clearing past the size is silently ignored, unlike setting, which throws.
  bitmap.ClearBit(41);
  bitmap.ClearBit(1'000'000);
  EXPECT_EQ(bitmap.Count(), 40);
}

TEST(RecordsBitmapTest, GrowingClearsTheRecordsItAdds) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(40);
  bitmap.Invert();  // sets 1..40 and the rest of the last words
  EXPECT_EQ(bitmap.Count(), 40);
  bitmap.SetSize(1000);
  EXPECT_EQ(bitmap.Count(), 40);
  EXPECT_FALSE(bitmap.GetBit(41));
  EXPECT_FALSE(bitmap.GetBit(64));
  EXPECT_FALSE(bitmap.GetBit(65));

  bitmap.SetAll();
  bitmap.SetSize(10);
  bitmap.SetSize(3000);  // partly within the old buffer, partly new
  EXPECT_EQ(bitmap.Count(), 10);
  // 3000 records need 94 words, or 376 bytes, which rounds up to two blocks.
  EXPECT_EQ(bitmap.Capacity(), 512);

  // Grown one record at a time, as appends size it, after the bits of an inversion and of a
  // fill reached past the size: every record added is clear, and the last one set stays.
  for (const bool fill : {false, true}) {
    TRecordsBitmap grown;
    grown.SetSize(70);
    if (fill) {
      grown.SetAll();
    } else {
      grown.Invert();
    }
    for (std::int32_t n = 71; n <= 3000; ++n) {
      grown.SetSize(n);
      ASSERT_FALSE(grown.GetBit(n)) << fill << " " << n;
      // A few records are set along the way so that growth which wiped earlier words would show in
      // the final count.
      if (n % 97 == 0) grown.SetBit(n);
    }
    // The 70 records from the start plus the multiples of 97 from 71 to 3000: 70 + 30 - 0 = 100.
    // The last multiple is 2910.
    EXPECT_EQ(grown.Count(), 70 + 3000 / 97 - 70 / 97) << fill;
    EXPECT_TRUE(grown.GetBit(2910)) << fill;
  }

  // Shrunk below set records, then grown back one record at a time across their words: the
  // records come back clear.
  TRecordsBitmap shrunk;
  shrunk.SetSize(200);
  shrunk.SetAll();
  shrunk.SetSize(5);
  // Growing from 5 to 200 crosses the word edges at 32, 64, 96, 128, 160 and 192, and each record
  // is checked just as it is added.
  for (std::int32_t n = 6; n <= 200; ++n) {
    shrunk.SetSize(n);
    ASSERT_FALSE(shrunk.GetBit(n)) << n;
  }
  EXPECT_EQ(shrunk.Count(), 5);
}

TEST(RecordsBitmapTest, FillsCountOnlyRecordsWithinTheSize) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(40);
  bitmap.SetAll();
  EXPECT_EQ(bitmap.Count(), 40);
  bitmap.ClearAll();
  EXPECT_EQ(bitmap.Count(), 0);
  bitmap.Invert();
  EXPECT_EQ(bitmap.Count(), 40);
  bitmap.SetSize(0);
  EXPECT_EQ(bitmap.Count(), 0);
  // Emptied, it keeps its buffer; grown again, its records come back clear.
  EXPECT_EQ(bitmap.Capacity(), 256);
  bitmap.SetSize(40);
  EXPECT_EQ(bitmap.Count(), 0);
  EXPECT_FALSE(bitmap.GetBit(1));
  EXPECT_FALSE(bitmap.GetBit(40));
  EXPECT_EQ(bitmap.CountBefore(41), 0);
  // After the regrowth the search must find nothing either; it could stop on a stale bit that the
  // count leaves out.
  std::int32_t pos = 0, counter = 0;
  EXPECT_FALSE(bitmap.FindNext(pos, 1, counter));
  bitmap.SetBit(40);
  EXPECT_EQ(bitmap.Count(), 1);

  // Filled at a size far below its buffer, then grown over the rest: only the records it had
  // are set.
  TRecordsBitmap large;
  // The large size comes first so that the buffer is already there; the fill at 70 then works in a
  // small part of it.
  large.SetSize(100'000);
  large.SetSize(70);
  large.SetAll();
  EXPECT_EQ(large.Count(), 70);
  large.SetSize(100'000);
  EXPECT_EQ(large.Count(), 70);
  // Record 71 shares a word with record 70, while 129 and 100,000 lie in later words of the
  // buffer.
  EXPECT_FALSE(large.GetBit(71));
  EXPECT_FALSE(large.GetBit(129));
  EXPECT_FALSE(large.GetBit(100'000));
  std::int32_t last = 70;
  counter = 0;
  EXPECT_FALSE(large.FindNext(last, 1, counter));
  large.Invert();
  EXPECT_EQ(large.Count(), 100'000 - 70);
}

TEST(RecordsBitmapTest, CountBeforeGivesTheRank) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(20);
  for (const std::int32_t n : {2, 5, 9}) bitmap.SetBit(n);
  EXPECT_EQ(bitmap.CountBefore(1), 0);
  EXPECT_EQ(bitmap.CountBefore(-3), 0);
  EXPECT_EQ(bitmap.CountBefore(2), 0);
  // The record asked about is not counted itself: before 3 there is only record 2, and before 9
  // there are 2 and 5.
  EXPECT_EQ(bitmap.CountBefore(3), 1);
  EXPECT_EQ(bitmap.CountBefore(9), 2);
  EXPECT_EQ(bitmap.CountBefore(10), 3);
  EXPECT_EQ(bitmap.CountBefore(1000), 3);  // stops at the size
}

TEST(RecordsBitmapTest, FindNextAndPriorOnOneRecord) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(10);
  bitmap.SetBit(7);

  std::int32_t pos = 0, counter = 0;
  EXPECT_TRUE(bitmap.FindNext(pos, 1, counter));
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(counter, 1);
  // A search that finds nothing leaves both the position and the counter unchanged.
  EXPECT_FALSE(bitmap.FindNext(pos, 1, counter));
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(counter, 1);

  pos = 1;
  EXPECT_FALSE(bitmap.FindPrior(pos, 1, counter));
  EXPECT_EQ(pos, 1);
  // Starting one past the size lets the backward search consider the last record too. The counter
  // goes from 1 back to 0, since each step back takes one off.
  pos = 11;
  EXPECT_TRUE(bitmap.FindPrior(pos, 1, counter));
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(counter, 0);

  pos = 10;  // nothing after the last record
  EXPECT_FALSE(bitmap.FindNext(pos, 1, counter));
  EXPECT_EQ(pos, 10);
  pos = 3;  // no steps asked: done at once
  EXPECT_TRUE(bitmap.FindNext(pos, 0, counter));
  EXPECT_EQ(pos, 3);
}

TEST(RecordsBitmapTest, StepsOverFullWordsStopAtTheSize) {
  // All words full, bits past the size set too: stepping must neither count nor land past it.
  TRecordsBitmap bitmap;
  bitmap.SetSize(100);
  bitmap.SetAll();
  std::int32_t pos = 60, counter = 0;
  // After 60 there are 40 records, 61 to 100. The call asks for more and returns false, yet
  // position and counter show the 40 steps made; asking for exactly 40 below succeeds at the same
  // place.
  EXPECT_FALSE(bitmap.FindNext(pos, 1000, counter));
  EXPECT_EQ(counter, 40);
  EXPECT_EQ(pos, 100);

  pos = 60;
  counter = 0;
  EXPECT_TRUE(bitmap.FindNext(pos, 40, counter));
  EXPECT_EQ(pos, 100);
  EXPECT_EQ(counter, 40);

  pos = 1000;  // from past the end backwards
  counter = 0;
  EXPECT_TRUE(bitmap.FindPrior(pos, 100, counter));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(counter, -100);
}

// Random bitmaps of sizes around word boundaries against the model, at several densities.
TEST(RecordsBitmapTest, CountingAndSteppingMatchAPlainWalk) {
  // The fixed seed repeats the same draws on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  for (const std::int32_t size : {1, 31, 63, 64, 65, 127, 128, 129, 1000, 4097}) {
    for (const int density : {0, 3, 50, 97, 100}) {
      TRecordsBitmap bitmap;
      bitmap.SetSize(size);
      Model model(size);
      Fill(bitmap, model, rng, density);
      std::int32_t count = 0;
      for (std::int32_t n = 1; n <= size; ++n) {
        ASSERT_EQ(bitmap.GetBit(n), model.bits[n]);
        // Compared before record n is added to the running count, because the rank leaves out the
        // record itself.
        ASSERT_EQ(bitmap.CountBefore(n), count) << size << " " << n;
        count += model.bits[n];
      }
      ASSERT_EQ(bitmap.Count(), count);

      // One record at a time, both ways, visits exactly the set records in order.
      std::vector<std::int32_t> set_records, forward, backward;
      for (std::int32_t n = 1; n <= size; ++n) {
        if (model.bits[n]) set_records.push_back(n);
      }
      std::int32_t pos = 0, counter = 0;
      while (bitmap.FindNext(pos, 1, counter)) forward.push_back(pos);
      ASSERT_EQ(forward, set_records);
      ASSERT_EQ(counter, count);
      // The counter is not reset here: it carries the total of the forward walk and has to come
      // back to exactly 0.
      pos = size + 1;
      while (bitmap.FindPrior(pos, 1, counter)) backward.insert(backward.begin(), pos);
      ASSERT_EQ(backward, set_records);
      ASSERT_EQ(counter, 0);

      // Starts range from -2 to two past the size, and steps go beyond the number of records, so
      // the clamping at both ends is covered as well.
      std::uniform_int_distribution<std::int32_t> any_pos(-2, size + 2);
      std::uniform_int_distribution<std::int32_t> any_steps(0, size + 3);
      for (int i = 0; i < 200; ++i) {
        const std::int32_t start = any_pos(rng), steps = any_steps(rng);
        // The records between two places, as the model counts them.
        const std::int32_t last = start + steps - 3;
        // The range can be empty or reversed: start 5 with 0 steps gives last = 2, and the count
        // must then be 0.
        std::int32_t between = 0;
        for (std::int32_t n = std::max(start, 1); n <= std::min(last, size); ++n) {
          between += model.bits[n];
        }
        ASSERT_EQ(bitmap.CountBetween(start, last), between)
            << size << " " << density << " records " << start << ".." << last;
        // Starting the counter at 5 shows that the search adjusts the caller's value and does not
        // overwrite it.
        std::int32_t want_pos = start, want_counter = 5;
        pos = start;
        counter = 5;
        ASSERT_EQ(bitmap.FindNext(pos, steps, counter), model.Next(want_pos, steps, want_counter))
            << size << " " << density << " from " << start << " steps " << steps;
        ASSERT_EQ(pos, want_pos);
        ASSERT_EQ(counter, want_counter);
        pos = want_pos = start;
        counter = want_counter = 5;
        ASSERT_EQ(bitmap.FindPrior(pos, steps, counter), model.Prior(want_pos, steps, want_counter))
            << size << " " << density << " from " << start << " steps " << steps;
        ASSERT_EQ(pos, want_pos);
        ASSERT_EQ(counter, want_counter);
      }
    }
  }
}

// A bitmap emptied by ClearAll keeps its old bytes outside the records it holds; sets of a few
// records far apart, combined with each other and with full sets, must read as the model does.
TEST(RecordsBitmapTest, SparseSetsOverOldBytesMatchThePlainModel) {
  std::mt19937 rng(20261212);
  constexpr std::int32_t kSize = 5000;
  std::uniform_int_distribution<std::int32_t> record(1, kSize);
  std::uniform_int_distribution<int> operation(0, 8);
  TRecordsBitmap bitmaps[3];
  std::vector<Model> models(3, Model(kSize));
  // Filling and then clearing leaves a buffer that was once all ones, so a word read without
  // regard to the clear would show up as extra records.
  for (TRecordsBitmap& bitmap : bitmaps) {
    bitmap.SetSize(kSize);
    bitmap.SetAll();
    bitmap.ClearAll();
  }
  // Compares one bitmap with its model through each way of reading it: single bits, ranks, the
  // total, the visitor, ranges and steps in both directions.
  const auto check = [&](int which, int step) {
    const TRecordsBitmap& bitmap = bitmaps[which];
    const Model& model = models[static_cast<std::size_t>(which)];
    ASSERT_EQ(bitmap.Size(), model.Size()) << step;
    std::int32_t count = 0;
    for (std::int32_t n = 1; n <= model.Size(); ++n) {
      ASSERT_EQ(bitmap.GetBit(n), model.bits[n]) << step << " record " << n;
      // Ranks are sampled to keep the check quick. As 61 shares no factor with 32, the samples
      // fall on different bit positions within the words.
      if (n % 61 == 0) {
        ASSERT_EQ(bitmap.CountBefore(n), count) << step << " record " << n;
      }
      count += model.bits[n];
    }
    ASSERT_EQ(bitmap.Count(), count) << step;
    std::vector<std::int32_t> visited;
    std::vector<std::int32_t> wanted;
    bitmap.ForEachSet([&](std::int32_t n) { visited.push_back(n); });
    for (std::int32_t n = 1; n <= model.Size(); ++n) {
      if (model.bits[n]) wanted.push_back(n);
    }
    ASSERT_EQ(visited, wanted) << step;
    for (int i = 0; i < 20; ++i) {
      // Steps go from 1 to 4, and the ranges grow by 37 up to 703 records past the start, so some
      // of them span many words or run past the size.
      const std::int32_t start = record(rng), steps = 1 + i % 4;
      const std::int32_t last = start + i * 37;
      std::int32_t between = 0;
      for (std::int32_t n = start; n <= std::min(last, kSize); ++n) between += model.bits[n];
      ASSERT_EQ(bitmap.CountBetween(start, last), between) << step << " from " << start;
      std::int32_t pos = start, counter = 0, want_pos = start, want_counter = 0;
      ASSERT_EQ(bitmap.FindNext(pos, steps, counter), model.Next(want_pos, steps, want_counter));
      ASSERT_EQ(pos, want_pos);
      ASSERT_EQ(counter, want_counter);
      pos = want_pos = start;
      ASSERT_EQ(bitmap.FindPrior(pos, steps, counter), model.Prior(want_pos, steps, want_counter));
      ASSERT_EQ(pos, want_pos);
      ASSERT_EQ(counter, want_counter);
    }
  };
  for (int step = 0; step < 300; ++step) {
    // The bitmaps take turns: number a is changed, and its neighbour b serves as the second
    // operand and stays unchanged.
    const int a = step % 3, b = (step + 1) % 3;
    TRecordsBitmap& bitmap = bitmaps[a];
    Model& model = models[static_cast<std::size_t>(a)];
    const Model& other = models[static_cast<std::size_t>(b)];
    // Draws go from 0 to 8. Two of them add clusters, so those come up twice as often as the other
    // operations, and 8 falls to the default.
    switch (operation(rng)) {
      case 0:  // a cluster of records somewhere in the table
      case 1: {
        const std::int32_t at = record(rng);
        // Up to 14 records, three apart, from at to at + 39. The cap matters because setting a
        // record past the size throws.
        for (std::int32_t n = at; n <= std::min(kSize, at + 40); n += 3) {
          bitmap.SetBit(n);
          model.bits[n] = true;
        }
        break;
      }
      case 2: {
        const std::int32_t n = record(rng);
        bitmap.ClearBit(n);
        model.bits[n] = false;
        break;
      }
      case 3:
        bitmap.AndWith(bitmaps[b]);
        for (std::int32_t n = 1; n <= kSize; ++n) model.bits[n] = model.bits[n] && other.bits[n];
        break;
      case 4:
        bitmap.OrWith(bitmaps[b]);
        for (std::int32_t n = 1; n <= kSize; ++n) model.bits[n] = model.bits[n] || other.bits[n];
        break;
      case 5:
        bitmap.Invert();
        for (std::int32_t n = 1; n <= kSize; ++n) model.bits[n] = !model.bits[n];
        break;
      case 6:
        bitmap.Assign(bitmaps[b]);
        model = other;
        break;
      case 7:
        bitmap.SetAll();
        for (std::int32_t n = 1; n <= kSize; ++n) model.bits[n] = true;
        break;
      default:
        bitmap.ClearAll();
        // A new model is all clear, the state that ClearAll has to leave.
        model = Model(kSize);
        break;
    }
    check(a, step);
  }
  // Shrinking and growing again clears what it adds, also inside the records held.
  TRecordsBitmap& bitmap = bitmaps[0];
  Model& model = models[0];
  // Cut to 2500 and grown back to 5000, so records 2501 to 5000 must be clear, whatever the random
  // steps left there.
  bitmap.SetSize(kSize / 2);
  bitmap.SetSize(kSize);
  for (std::int32_t n = kSize / 2 + 1; n <= kSize; ++n) model.bits[n] = false;
  // Step -1 in a failure message marks this last check, after the loop.
  check(0, -1);
}

// Releasing held record locks clears each record as it is visited.
TEST(RecordsBitmapTest, ForEachSetVisitsRecordsItsVisitorClears) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(300);
  // The records sit on both sides of multiples of 32 and 64 and include the first and the last, so
  // clearing inside the visitor is tried at word edges.
  const std::vector<std::int32_t> records = {1, 63, 64, 65, 128, 129, 257, 300};
  for (const std::int32_t n : records) bitmap.SetBit(n);
  std::vector<std::int32_t> visited;
  bitmap.ForEachSet([&](std::int32_t n) {
    visited.push_back(n);
    // Clearing the record just visited must not make the walk skip or repeat one, even when others
    // in the same word are still to come.
    bitmap.ClearBit(n);
  });
  EXPECT_EQ(visited, records);
  EXPECT_EQ(bitmap.Count(), 0);
}

TEST(RecordsBitmapTest, CombinationsIgnoreTheOthersBitsPastItsSize) {
  std::mt19937 rng(7);
  TRecordsBitmap a, b;
  // Different sizes are the point: b ends at 130, in the middle of a word and well before the end
  // of a.
  Model ma(300), mb(130);
  a.SetSize(300);
  b.SetSize(130);
  Fill(a, ma, rng, 50);
  Fill(b, mb, rng, 50);

  TRecordsBitmap ored, anded;
  ored.Assign(a);
  anded.Assign(a);
  EXPECT_EQ(ored.Size(), 300);
  EXPECT_EQ(ored.Count(), a.Count());

  // Garbage past b's size, in its last word and in the words after it, must not leak in.
  b.SetSize(1000);
  b.SetAll();
  b.SetSize(130);
  // Puts back b's own records after the fill, so that what differs from before can only lie past
  // record 130.
  for (std::int32_t n = 1; n <= 130; ++n) {
    if (!mb.bits[n]) b.ClearBit(n);
  }
  ored.OrWith(b);
  anded.AndWith(b);
  for (std::int32_t n = 1; n <= 300; ++n) {
    // The size test must come first, since the model of b has no entries past 130. For those
    // records OR keeps what a has, and AND clears it.
    const bool in_b = n <= 130 && mb.bits[n];
    EXPECT_EQ(ored.GetBit(n), ma.bits[n] || in_b) << n;
    EXPECT_EQ(anded.GetBit(n), ma.bits[n] && in_b) << n;
  }

  TRecordsBitmap empty;
  // A bitmap of size 0 holds no records, so AND with it leaves none, although the two sizes
  // differ.
  anded.AndWith(empty);
  EXPECT_EQ(anded.Count(), 0);
  ored.Assign(empty);
  EXPECT_EQ(ored.Size(), 0);
  EXPECT_EQ(ored.Capacity(), 0);
}

TEST(RecordsBitmapTest, CapacityGrowsInBlocksAndNeverShrinks) {
  TRecordsBitmap bitmap;
  bitmap.SetCapacity(1);
  EXPECT_EQ(bitmap.Capacity(), 256);
  bitmap.SetCapacity(257);
  EXPECT_EQ(bitmap.Capacity(), 512);
  bitmap.SetSize(8);
  bitmap.SetBit(8);
  // A request below the current capacity changes nothing, and the record set before it survives.
  bitmap.SetCapacity(100);
  EXPECT_EQ(bitmap.Capacity(), 512);
  EXPECT_TRUE(bitmap.GetBit(8));
  bitmap.SetCapacity(0);  // frees the buffer and the records it held
  EXPECT_EQ(bitmap.Capacity(), 0);
  EXPECT_EQ(bitmap.Size(), 0);
  EXPECT_FALSE(bitmap.GetBit(8));
}

TEST(RecordsBitmapStackTest, ReusesTheLastReturnedBitmapCleared) {
  TRecordsBitmapStack pool;
  auto bitmap = pool.GetBitmap();
  bitmap->SetSize(5000);
  bitmap->SetBit(4000);
  // Kept only to compare identity later; ownership passes to the pool with the return.
  TRecordsBitmap* const address = bitmap.get();
  pool.ReturnBitmap(bitmap);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(pool.IdleCount(), 1u);

  auto again = pool.GetBitmap();
  EXPECT_EQ(again.get(), address);
  // The pool hands the bitmap back with its records cleared but its size and buffer kept: 5000
  // records need 157 words, or 628 bytes, hence three blocks.
  EXPECT_EQ(again->Size(), 5000);
  EXPECT_EQ(again->Capacity(), 768);
  EXPECT_EQ(again->Count(), 0);
  EXPECT_EQ(pool.IdleCount(), 0u);

  std::unique_ptr<TRecordsBitmap> none;
  // Returning an empty pointer is accepted and adds nothing to the pool.
  pool.ReturnBitmap(none);
  EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(RecordsBitmapStackTest, KeepsAtMostSixtyFourIdle) {
  TRecordsBitmapStack pool;
  std::vector<std::unique_ptr<TRecordsBitmap>> taken;
  // All 65 are taken before any is returned, so they are separate bitmaps and the pool gets one
  // more than it keeps.
  for (int i = 0; i < 65; ++i) taken.push_back(pool.GetBitmap());
  for (auto& bitmap : taken) pool.ReturnBitmap(bitmap);
  EXPECT_EQ(pool.IdleCount(), 64u);
  // The pointer of the one that was not kept is cleared as well, so a caller cannot tell the
  // difference.
  for (const auto& bitmap : taken) EXPECT_EQ(bitmap, nullptr);
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(RecordsBitmapStackTest, FreeRoutinesWorkWithAndWithoutTheProcessPool) {
  // This test needs to start without a process pool, and it frees the one it creates at the end so
  // that the state is the same afterwards.
  ASSERT_EQ(RecordsBitmapStack(), nullptr);
  auto loose = AllocRecordsBitmap();
  ASSERT_NE(loose, nullptr);
  ReleaseRecordsBitmap(loose);
  EXPECT_EQ(loose, nullptr);

  CreateRecordsBitmapStack();
  ASSERT_NE(RecordsBitmapStack(), nullptr);
  auto pooled = AllocRecordsBitmap();
  ReleaseRecordsBitmap(pooled);
  EXPECT_EQ(pooled, nullptr);
  // With the pool in place, a released bitmap goes back to it and is counted as idle.
  EXPECT_EQ(RecordsBitmapStack()->IdleCount(), 1u);
  FreeRecordsBitmapStack();
  EXPECT_EQ(RecordsBitmapStack(), nullptr);
}

}  // namespace
}  // namespace engine
