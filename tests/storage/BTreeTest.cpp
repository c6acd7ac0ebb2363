#include "engine/storage/BTree.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/base/EngineError.h"
#include "tests/storage/IndexChecker.h"

namespace engine {
namespace {

using Key = std::vector<std::uint8_t>;

// The pages of one index kept in memory: the tree logic without a file.
class MemoryPages : public TIndexPageAccess {
 public:
  explicit MemoryPages(const TPageFormat& format) : FFormat(format) {}

  bool GetPage(std::uint32_t pageNo, TPage*& page) override {
    const auto it = FPages.find(pageNo);
    if (pageNo == 0 || it == FPages.end()) RaiseError(QUENTO_INDEXCORRUPT, false);
    page = it->second.get();
    page->Pin();
    return true;
  }
  void ReleasePage(TPage* page) override { page->Unpin(); }
  TPage* AllocatePage() override {
    TPage* page = nullptr;
    if (FFreeChain != 0) {
      page = FPages.at(FFreeChain).get();
      FFreeChain = page->Next();
      page->Clear();
    } else {
      auto fresh = std::make_unique<TPage>();
      fresh->Reset(FNextPage, FFormat);
      page = fresh.get();
      FPages[FNextPage++] = std::move(fresh);
    }
    page->Pin();
    return page;
  }
  void FreePage(TPage* page) override {
    page->SetNext(FFreeChain);
    page->SetFree(true);
    page->MarkDirty();
    FFreeChain = page->PageNo();
  }
  std::uint32_t GetRootPage() override { return FRoot; }
  void SetRootPage(std::uint32_t pageNo) override { FRoot = pageNo; }
  std::uint32_t GetNextPageNumber() override { return FNextPage; }
  [[noreturn]] void RaiseError(std::uint16_t code, bool) override {
    RaiseTableError(code, "memory");
  }

  // AllowEqualKeys: the tree may hold equal keys (as index 31 does).
  TIndexCheckResult Check(const TIndexKeyOrder& order, bool allowEqualKeys = false) {
    TIndexCheckInput input;
    input.Format = FFormat;
    input.AllowEqualKeys = allowEqualKeys;
    input.Order = order;
    input.RootPage = FRoot;
    input.FreeChain = FFreeChain;
    input.LastPage = FNextPage - 1;
    return CheckIndexTree(input, [this](std::uint32_t pageNo, TPage& page) {
      std::array<std::uint8_t, kIndexPageSize> buffer;
      const auto it = FPages.find(pageNo);
      return it != FPages.end() && it->second->SaveToBuffer(buffer.data()) &&
             page.LoadFromBuffer(buffer.data(), false);
    });
  }
  bool AllUnpinned() const {
    for (const auto& [number, page] : FPages) {
      if (page->UseCount() != 0) return false;
    }
    return true;
  }
  TPage& Page(std::uint32_t pageNo) { return *FPages.at(pageNo); }
  std::uint32_t FreeChain() const { return FFreeChain; }
  std::uint32_t PageCount() const { return FNextPage - 1; }

 private:
  TPageFormat FFormat;
  std::map<std::uint32_t, std::unique_ptr<TPage>> FPages;
  std::uint32_t FNextPage = 1;
  std::uint32_t FRoot = 0;
  std::uint32_t FFreeChain = 0;
};

TPageFormat Format(std::uint16_t keyLength, bool unique, std::uint8_t compression) {
  return TPageFormat{1, keyLength, unique, true, compression};
}

Key MakeKey(std::size_t length, std::uint32_t value) {
  Key key(length, 0);
  for (std::size_t i = 0; i < 4 && i < length; ++i)
    key[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  return key;
}

TEST(BTreeTest, FirstKeyMakesARootLeafAndTheLastFreesIt) {
  MemoryPages pages(Format(5, true, lcNone));
  const TIndexKeyOrder order;
  TIndexPath path;
  TIndexTree tree(pages, order, path);
  const Key key = MakeKey(5, 42);
  EXPECT_FALSE(tree.FindKey(key.data()));
  tree.InsertKey(key.data(), 7);
  ASSERT_EQ(pages.GetRootPage(), 1u);
  EXPECT_EQ(pages.Page(1).Type(), ptRootLeaf);
  EXPECT_EQ(pages.Page(1).Count(), 1);
  EXPECT_TRUE(tree.FindKey(key.data()));
  tree.DeleteKey(key.data());
  EXPECT_EQ(pages.GetRootPage(), 0u);
  EXPECT_EQ(pages.FreeChain(), 1u);
  EXPECT_TRUE(pages.AllUnpinned());
  try {
    tree.DeleteKey(key.data());
    FAIL() << "a missing key was deleted";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_INDEXCORRUPT);
  }
  // The freed page is the next one allocated.
  tree.InsertKey(key.data(), 7);
  EXPECT_EQ(pages.GetRootPage(), 1u);
  EXPECT_EQ(pages.FreeChain(), 0u);
}

TEST(BTreeTest, LongestKeysSplitTheEighthInsertFourAndFour) {
  MemoryPages pages(Format(526, false, lcNone));
  const TIndexKeyOrder order;
  TIndexPath path;
  TIndexTree tree(pages, order, path);
  for (std::uint32_t i = 1; i <= 7; ++i) tree.InsertKey(MakeKey(526, i).data(), i);
  EXPECT_EQ(pages.Page(pages.GetRootPage()).Type(), ptRootLeaf);
  tree.InsertKey(MakeKey(526, 8).data(), 8);
  TPage& root = pages.Page(pages.GetRootPage());
  ASSERT_EQ(root.Type(), ptRootInterior);
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root.GetEntryKeyCount(1), 4u);
  EXPECT_EQ(root.GetEntryKeyCount(2), 4u);
  EXPECT_EQ(pages.Page(root.GetEntryValue(1)).Count(), 4);
  EXPECT_EQ(pages.Page(root.GetEntryValue(2)).Type(), ptLeaf);
  EXPECT_TRUE(pages.Check(order).Problems.empty());
  // A key below every key goes to the first child and becomes the root's first key.
  tree.InsertKey(MakeKey(526, 0).data(), 9);
  EXPECT_EQ(root.Key(1)[3], 0);
  EXPECT_EQ(root.GetEntryKeyCount(1), 5u);
  // Dropping to two entries (below 7 / 2) merges the leaf into its sibling, and the root
  // collapses onto the merged leaf.
  for (std::uint32_t i : {0u, 1u, 2u}) tree.DeleteKey(MakeKey(526, i).data());
  EXPECT_EQ(pages.Page(pages.GetRootPage()).Type(), ptRootLeaf);
  EXPECT_EQ(pages.Page(pages.GetRootPage()).Count(), 6);
  const TIndexCheckResult check = pages.Check(order);
  EXPECT_TRUE(check.Problems.empty()) << check.Problems.front();
  EXPECT_TRUE(pages.AllUnpinned());
}

// Random inserts and deletes against a set, in every compression mode, with the checker after
// each round; small key lengths make deep trees quickly.
TEST(BTreeTest, RandomOperationsKeepEveryInvariant) {
  for (std::uint8_t mode = lcNone; mode <= lcBoth; ++mode) {
    for (std::uint16_t k : {5, 200}) {
      MemoryPages pages(Format(k, true, mode));
      const TIndexKeyOrder order;
      TIndexPath path;
      TIndexTree tree(pages, order, path);
      std::set<Key> model;
      std::mt19937 random(mode * 100 + k);
      for (int round = 0; round < 6; ++round) {
        const bool growing = round % 3 != 2;
        for (int op = 0; op < 1500; ++op) {
          const Key key = MakeKey(k, random() % 4000);
          const bool insert = growing ? random() % 4 != 0 : random() % 4 == 0;
          if (insert && model.insert(key).second) {
            tree.InsertKey(key.data(), key[2] * 256u + key[3]);
          } else if (!insert && model.erase(key) != 0) {
            tree.DeleteKey(key.data());
          }
        }
        const TIndexCheckResult check = pages.Check(order);
        ASSERT_TRUE(check.Problems.empty())
            << "mode " << int(mode) << " k " << k << ": " << check.Problems.front();
        ASSERT_EQ(check.Entries.size(), model.size());
        auto it = model.begin();
        for (const auto& [key, value] : check.Entries) {
          ASSERT_EQ(key, *it++);
          ASSERT_EQ(value, key[2] * 256u + key[3]);
        }
        ASSERT_TRUE(pages.AllUnpinned());
      }
      for (const Key& key : model) tree.DeleteKey(key.data());
      EXPECT_EQ(pages.GetRootPage(), 0u);
      const TIndexCheckResult check = pages.Check(order);
      EXPECT_TRUE(check.Problems.empty());
      EXPECT_EQ(check.FreePages.size(), pages.PageCount());
    }
  }
}

// The checker itself finds each kind of damage.
TEST(BTreeTest, CheckerReportsBrokenTrees) {
  struct Case {
    const char* what;
    void (*damage)(MemoryPages& pages, TPage& root);
  } cases[] = {
      {"count", [](MemoryPages&, TPage& root) { root.SetEntryKeyCount(1, 3); }},
      {"interior key",
       [](MemoryPages&, TPage& root) { root.SetEntryKey(2, MakeKey(200, 1).data()); }},
      {"link",
       [](MemoryPages& pages, TPage& root) { pages.Page(root.GetEntryValue(2)).SetPrior(0); }},
      {"order",
       [](MemoryPages& pages, TPage& root) {
         pages.Page(root.GetEntryValue(1)).SetEntryKey(2, MakeKey(200, 999).data());
       }},
      {"fill",
       [](MemoryPages& pages, TPage& root) {
         TPage& leaf = pages.Page(root.GetEntryValue(1));
         while (leaf.Count() > 2) leaf.RemoveEntryAt(leaf.Count());
         root.SetEntryKeyCount(1, 2);
       }},
      {"free chain", [](MemoryPages& pages,
                        TPage&) { pages.Page(pages.FreeChain()).SetNext(pages.FreeChain()); }},
  };
  for (const Case& c : cases) {
    MemoryPages pages(Format(200, true, lcNone));
    const TIndexKeyOrder order;
    TIndexPath path;
    TIndexTree tree(pages, order, path);
    for (std::uint32_t i = 1; i <= 60; ++i) tree.InsertKey(MakeKey(200, i * 10).data(), i);
    for (std::uint32_t i = 1; i <= 30; ++i) tree.DeleteKey(MakeKey(200, i * 10).data());
    ASSERT_NE(pages.FreeChain(), 0u);
    ASSERT_TRUE(pages.Check(order).Problems.empty());
    c.damage(pages, pages.Page(pages.GetRootPage()));
    EXPECT_FALSE(pages.Check(order).Problems.empty()) << c.what;
  }
}

// Removing the entry of one record among equal keys walks back across their leaves: a prior link
// that comes back, alone or answered by the next link of the leaf it names, ends the walk with
// 8965 instead of taking it round again.
TEST(BTreeTest, TheWalkBackOverEqualKeysEndsWhereLinksComeBack) {
  struct Case {
    const char* what;
    void (*damage)(MemoryPages& pages, const std::vector<std::uint32_t>& leaves);
  } cases[] = {
      {"a prior link to the last leaf",
       [](MemoryPages& pages, const std::vector<std::uint32_t>& leaves) {
         pages.Page(leaves[1]).SetPrior(leaves.back());
       }},
      {"a ring linked both ways",
       [](MemoryPages& pages, const std::vector<std::uint32_t>& leaves) {
         pages.Page(leaves[1]).SetPrior(leaves.back());
         pages.Page(leaves.back()).SetNext(leaves[1]);
       }},
  };
  for (const Case& c : cases) {
    MemoryPages pages(Format(5, true, lcNone));
    const TIndexKeyOrder order;
    TIndexPath path;
    TIndexTree tree(pages, order, path);
    const Key key = MakeKey(5, 7);
    for (std::uint32_t record = 1; record <= 1000; ++record) tree.InsertKey(key.data(), record);
    std::vector<std::uint32_t> leaves;
    std::uint32_t page = pages.GetRootPage();
    while (!pages.Page(page).IsLeaf()) page = pages.Page(page).GetEntryValue(1);
    for (; page != 0; page = pages.Page(page).Next()) leaves.push_back(page);
    ASSERT_GE(leaves.size(), 3u);
    c.damage(pages, leaves);
    try {
      tree.DeleteKeyOf(key.data(), 5000);
      ADD_FAILURE() << c.what;
    } catch (const EQUENTOEngineError& error) {
      EXPECT_EQ(error.ErrorCode, QUENTO_INDEXCORRUPT) << c.what;
    }
  }
}

// ProbeNewKey over trees of one to three levels, grown and then thinned out (first keys of
// leaves included): an existing key is no new one, and any other key, below the first key,
// between two keys (at a leaf's end too) or past the last, is new with the lowest key of the
// tree above it as its bound, none past the last; the tree and its pins stay as they were.
TEST(BTreeTest, ProbeGivesTheNextKeyOfTheTreeAsBound) {
  for (const std::uint16_t k : {5, 200}) {
    for (const std::uint32_t count : {5u, 60u, 900u}) {
      SCOPED_TRACE("key length " + std::to_string(k) + ", " + std::to_string(count) + " keys");
      MemoryPages pages(Format(k, true, lcNone));
      const TIndexKeyOrder order;
      TIndexPath path;
      TIndexTree tree(pages, order, path);
      std::set<std::uint32_t> keys;
      for (std::uint32_t i = 1; i <= count; ++i) {
        tree.InsertKey(MakeKey(k, i * 4).data(), i);
        keys.insert(i * 4);
      }
      for (const bool thinned : {false, true}) {
        if (thinned) {
          // Every third key and a stretch in the middle go.
          for (std::uint32_t i = 1; i <= count; ++i) {
            if (i % 3 != 0 && (i < count / 3 || i > count / 2)) continue;
            tree.DeleteKey(MakeKey(k, i * 4).data());
            keys.erase(i * 4);
          }
        }
        ASSERT_TRUE(pages.Check(order).Problems.empty());
        for (std::uint32_t value = 0; value <= count * 4 + 5; ++value) {
          SCOPED_TRACE(value);
          const Key key = MakeKey(k, value);
          Key bound(k, 0xEE);
          bool bounded = true;
          const bool isNew = tree.ProbeNewKey(key.data(), bound.data(), bounded);
          ASSERT_EQ(isNew, keys.count(value) == 0);
          if (isNew) {
            const auto next = keys.upper_bound(value);
            ASSERT_EQ(bounded, next != keys.end());
            if (bounded) {
              ASSERT_EQ(bound, MakeKey(k, *next));
            }
          }
          ASSERT_TRUE(pages.AllUnpinned());
        }
      }
    }
  }
}

// InsertKeys leaves every page as the same keys put in one by one with InsertKey would, in the
// same order: keys that ascend past the end (the right edge splitting leaf after leaf), ascend
// among the tree's keys several to a leaf, descend, repeat one key, or come in no order, into
// trees grown and thinned by deletes, in every compression mode. Equal keys occur as in index
// 31: a key goes after the equal ones before it.
TEST(BTreeTest, InsertKeysLeavesTheTreeOfSingleInserts) {
  struct Case {
    const char* Name;
    std::vector<std::uint32_t> Keys;
  };
  std::vector<Case> cases = {
      {"ascending past the end", {}},
      {"ascending among the keys", {}},
      {"descending", {}},
      {"equal keys", {}},
      {"equal keys among others", {}},
      {"in no order", {}},
  };
  for (std::uint32_t v = 5000; v < 6500; ++v) cases[0].Keys.push_back(v);
  for (std::uint32_t v = 3; v < 4000; v += 7) cases[1].Keys.push_back(v);
  for (std::uint32_t v = 4500; v > 500; v -= 3) cases[2].Keys.push_back(v);
  cases[3].Keys.assign(700, 1234);
  for (std::uint32_t v = 100; v < 3000; v += 29) {
    for (int i = 0; i < 5; ++i) cases[4].Keys.push_back(v);
  }
  std::mt19937 random(17);
  for (int i = 0; i < 1500; ++i) cases[5].Keys.push_back(random() % 6000);
  for (std::uint8_t mode = lcNone; mode <= lcBoth; ++mode) {
    for (const std::uint16_t k : {5, 40}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + ", mode " + std::to_string(mode) + ", key length " +
                     std::to_string(k));
        MemoryPages single(Format(k, false, mode));
        MemoryPages together(Format(k, false, mode));
        const TIndexKeyOrder order;
        TIndexPath singlePath;
        TIndexPath togetherPath;
        TIndexTree singleTree(single, order, singlePath);
        TIndexTree togetherTree(together, order, togetherPath);
        // The same tree in both: keys 0, 4, .., 3996, every third of them deleted again.
        for (TIndexTree* tree : {&singleTree, &togetherTree}) {
          for (std::uint32_t v = 0; v < 4000; v += 4) tree->InsertKey(MakeKey(k, v).data(), v);
          for (std::uint32_t v = 0; v < 4000; v += 12) tree->DeleteKey(MakeKey(k, v).data());
        }
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> records;
        for (std::size_t i = 0; i < c.Keys.size(); ++i) {
          const Key key = MakeKey(k, c.Keys[i]);
          const std::uint32_t record = 100000 + static_cast<std::uint32_t>(i);
          singleTree.InsertKey(key.data(), record);
          keys.insert(keys.end(), key.begin(), key.end());
          records.push_back(record);
        }
        togetherTree.InsertKeys(keys.data(), k, records.data(), records.size());
        const TIndexCheckResult check = together.Check(order, true);
        ASSERT_TRUE(check.Problems.empty()) << check.Problems.front();
        ASSERT_TRUE(together.AllUnpinned());
        ASSERT_EQ(together.GetRootPage(), single.GetRootPage());
        ASSERT_EQ(together.PageCount(), single.PageCount());
        for (std::uint32_t page = 1; page <= single.PageCount(); ++page) {
          std::array<std::uint8_t, kIndexPageSize> expected{};
          std::array<std::uint8_t, kIndexPageSize> actual{};
          ASSERT_TRUE(single.Page(page).SaveToBuffer(expected.data()));
          ASSERT_TRUE(together.Page(page).SaveToBuffer(actual.data()));
          ASSERT_EQ(actual, expected) << "page " << page;
        }
      }
    }
  }
}

}  // namespace
}  // namespace engine
