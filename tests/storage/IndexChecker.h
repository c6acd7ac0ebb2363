// Invariant checker for index trees (a test utility).
//
// CheckIndexTree walks one index's tree and its free chain through a page loader and reports
// every rule it finds broken:
//   - the root is type 0 or 3 and every other page type 1 or 2; every leaf lies at one depth;
//   - each level is linked both ways in tree order (the first page's prior and the last page's
//     next are 0);
//   - leaf keys ascend strictly (or not descending, where equal keys are allowed);
//   - an interior key equals the first key of its child; a page is reached once only;
//   - with key counts, an interior entry's count equals its subtree's keys, and descending to
//     every key with the page searches gives its sequence number;
//   - non-root pages of fixed entry size hold at least half their capacity, a root interior at
//     least two entries, a compressed leaf at least one (and packs into the body);
//   - the free chain stays inside the file, has no cycle and shares no page with the tree.
// CheckIndexFile reads an ".IDX" file from disk and checks every index it describes, and that
// every page of the file belongs to exactly one tree, free chain or parameters chain.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/IndexKey.h"
#include "engine/storage/IndexPage.h"

namespace engine {

// Loads page PageNo into Page (already Reset to its number and format); false when it cannot.
using TPageLoader = std::function<bool(std::uint32_t pageNo, TPage& page)>;

struct TIndexCheckInput {
  TPageFormat Format;
  TIndexKeyOrder Order;
  std::uint32_t RootPage = 0;
  std::uint32_t FreeChain = 0;
  std::uint32_t LastPage = 0;  // the highest page number in the file
  bool AllowEqualKeys = false;
};

struct TIndexCheckResult {
  std::vector<std::string> Problems;
  // The leaf entries in tree order: key bytes and record number.
  std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> Entries;
  std::set<std::uint32_t> TreePages;
  std::set<std::uint32_t> FreePages;
  int Depth = 0;
};

TIndexCheckResult CheckIndexTree(const TIndexCheckInput& input, const TPageLoader& load);

// Per index of a file: its number and the result of its check.
struct TIndexFileCheck {
  std::vector<std::string> Problems;
  std::vector<std::pair<int, TIndexCheckResult>> Indexes;
};

// Reads the file (unscrambling it when Encrypted) and checks every index. Orders gives the key
// order of each index number that has a tree (an index without one is checked bytewise).
// EqualKeys: any index may hold equal keys (AUTOINC values handed out again), not only 31.
TIndexFileCheck CheckIndexFile(const std::string& fileName, bool encrypted,
                               const std::function<TIndexKeyOrder(int index)>& orders,
                               bool equalKeys = false);

}  // namespace engine
