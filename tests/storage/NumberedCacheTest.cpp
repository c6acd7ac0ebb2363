#include "engine/storage/NumberedCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace engine {
namespace {

struct TItem {
  explicit TItem(std::uint32_t number) : Number(number) {}
  std::uint32_t Number;
  bool Dirty = false;
  std::uint16_t Uses = 0;
  TItem* MruPrev = nullptr;
  TItem* MruNext = nullptr;
  std::uint32_t NumberOf() const { return Number; }
  bool IsDirty() const { return Dirty; }
  std::uint16_t UseCount() const { return Uses; }
};

using TCache = TNumberedCache<TItem, &TItem::NumberOf>;

TItem* Add(TCache& cache, std::uint32_t number) {
  return cache.Insert(std::make_unique<TItem>(number));
}

// The least recently used objects are changed, as a long transaction leaves them: the search
// finds the clean one past them every time, keeps the changed ones, and finds a changed one as
// soon as it is reported clean.
TEST(NumberedCacheTest, ResumedSearchFindsTheCleanObjectPastTheChangedOnes) {
  TCache cache;
  std::vector<TItem*> dirty;
  for (std::uint32_t n = 1; n <= 200; ++n) {
    TItem* item = Add(cache, n);
    item->Dirty = true;
    dirty.push_back(item);
  }
  EXPECT_EQ(cache.ResumeVictimSearch(), nullptr);
  for (std::uint32_t n = 201; n <= 260; ++n) {
    TItem* clean = Add(cache, n);
    ASSERT_EQ(cache.ResumeVictimSearch(), clean) << n;
    cache.Remove(clean);
  }
  EXPECT_EQ(cache.Count(), 200u) << "a changed object was taken";
  EXPECT_EQ(cache.ResumeVictimSearch(), nullptr);

  // A held object passed over, then let go clean, is the least recently used victim.
  TItem* held = cache.Find(150);
  held->Uses = 1;
  held->Dirty = false;
  Add(cache, 300)->Uses = 1;
  EXPECT_EQ(cache.ResumeVictimSearch(), nullptr);
  held->Uses = 0;
  cache.NoteVictim(held);
  EXPECT_EQ(cache.ResumeVictimSearch(), held);

  // An old changed object written out is found before the newer clean ones.
  TItem* newer = Add(cache, 301);
  dirty[3]->Dirty = false;
  cache.ForgetVictimSearch();
  EXPECT_EQ(cache.ResumeVictimSearch(), dirty[3]);
  cache.Remove(dirty[3]);
  cache.Remove(held);
  EXPECT_EQ(cache.ResumeVictimSearch(), newer);
}

// Under any mix of finds, inserts, takes, renumbering, trims and objects turning changed, held,
// clean or free (each reported as an owner does), the resumed search gives what a full walk from
// the least recently used end gives.
TEST(NumberedCacheTest, ResumedSearchAgreesWithTheFullWalk) {
  std::mt19937 random(17);
  TCache cache;
  std::uint32_t next = 1;
  const auto pick = [&]() -> TItem* {
    const auto& items = cache.Items();
    if (items.empty()) return nullptr;
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
  };
  const auto report = [&](TItem* item) {
    if (!item->Dirty && item->Uses == 0) cache.NoteVictim(item);
  };
  for (int step = 0; step < 20000; ++step) {
    const int op = std::uniform_int_distribution<int>(0, 9)(random);
    TItem* item = pick();
    if (op <= 1 || item == nullptr) {
      Add(cache, next++)->Dirty = random() % 3 != 0;
    } else if (op == 2) {
      cache.Find(item->Number);
    } else if (op == 3) {
      item->Dirty = !item->Dirty;
      report(item);
    } else if (op == 4) {
      item->Uses = 1;
    } else if (op == 5) {
      if (item->Uses > 0) --item->Uses;
      report(item);
    } else if (op == 6) {
      if (TItem* victim = cache.ResumeVictimSearch()) cache.Remove(victim);
    } else if (op == 7) {
      cache.Reuse(item, [&](TItem& i) { i.Number = next++; });
    } else if (op == 8 && step % 50 == 0) {
      cache.TakeVictims(cache.Count() / 3);
    } else if (op == 9 && step % 200 == 0) {
      for (TItem* i : cache.Items()) i->Dirty = false;
      cache.ForgetVictimSearch();
    }
    ASSERT_EQ(cache.ResumeVictimSearch(), cache.FindVictim()) << "step " << step;
  }
}

// Finds go through the slots first: under inserts, removals, renumbering, takes (some, all),
// and the cache moved whole, Find gives the listed object of every number and none for a number
// not listed (a slot left holding an object that went would give it).
TEST(NumberedCacheTest, FindGivesTheListedObjectOfEveryNumber) {
  std::mt19937 random(29);
  TCache cache;
  std::uint32_t next = 1;
  const auto listed = [&](std::uint32_t number) -> TItem* {
    for (TItem* item : cache.Items()) {
      if (item->Number == number) return item;
    }
    return nullptr;
  };
  for (int step = 0; step < 20000; ++step) {
    const int op = std::uniform_int_distribution<int>(0, 9)(random);
    const auto& items = cache.Items();
    TItem* item =
        items.empty()
            ? nullptr
            : items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
    if (op <= 3 || item == nullptr) {
      // Numbers that collide in small tables: several per slot.
      Add(cache, next);
      next += 1 + static_cast<std::uint32_t>(random() % 40);
    } else if (op == 4) {
      cache.Remove(item);
    } else if (op == 5) {
      cache.Reuse(item, [&](TItem& i) { i.Number = next++; });
    } else if (op == 6 && step % 20 == 0) {
      cache.TakeVictims(cache.Count() / 2);
    } else if (op == 7 && step % 500 == 0) {
      cache.TakeAll();
    } else if (op == 8 && step % 100 == 0) {
      TCache moved(std::move(cache));
      cache = std::move(moved);
    }
    for (int probe = 0; probe < 4; ++probe) {
      const auto number = static_cast<std::uint32_t>(random() % (next + 1));
      ASSERT_EQ(cache.Find(number), listed(number)) << "step " << step << " number " << number;
    }
  }
}

}  // namespace
}  // namespace engine
