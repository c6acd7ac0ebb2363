// Invariant checker for index trees and index files.
#include "tests/storage/IndexChecker.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "engine/base/Compression.h"

namespace engine {

namespace {

using Key = std::vector<std::uint8_t>;

// Walks an index tree depth first through a page loader, gathering its pages, leaf entries and
// broken rules in one result, and does so for the slots of a whole index file. Run fixes the
// order: the free chain, the tree, the level links, the overlap of tree and free pages, then
// sequence numbers, because later steps read the sets and maps the earlier ones fill. A broken
// rule is recorded as text and the walk goes on where it can. CheckIndexFile serves pages from one
// buffer holding the file and tracks page ownership across indexes, which a single walk cannot
// see.
class TreeWalker {
 public:
  TreeWalker(const TIndexCheckInput& input, const TPageLoader& load, TIndexCheckResult& result)
      : FInput(input), FLoad(load), FResult(result) {}

  void Run() {
    WalkFreeChain();
    // Without a root only the free chain is checked; Entries and TreePages stay empty and Depth
    // stays 0.
    if (FInput.RootPage == 0) return;
    Key first;
    Visit(FInput.RootPage, 1, first);
    CheckLinks();
    for (std::uint32_t page : FResult.TreePages) {
      if (FResult.FreePages.count(page) != 0) Problem("page " + Num(page) + " is in tree and free");
    }
    // The search descent looks pages up with at() and has no guard against cycles, so it runs only
    // when nothing at all was reported, the free chain included.
    if (FResult.Problems.empty()) CheckSequenceNumbers();
  }

 private:
  static std::string Num(std::uint64_t n) { return std::to_string(n); }
  void Problem(const std::string& text) { FResult.Problems.push_back(text); }

  // FPages owns the loaded page, so the pointer stays valid through the recursion in Visit and for
  // the later checks. A page that fails to load is not stored.
  TPage* Load(std::uint32_t pageNo) {
    auto page = std::make_unique<TPage>();
    page->Reset(pageNo, FInput.Format);
    if (!FLoad(pageNo, *page)) {
      Problem("page " + Num(pageNo) + " does not load");
      return nullptr;
    }
    TPage* result = page.get();
    FPages[pageNo] = std::move(page);
    return result;
  }

  // Page 0 is the file header, and 0 also ends a chain, so usable numbers start at 1.
  bool InFile(std::uint32_t pageNo) const { return pageNo >= 1 && pageNo <= FInput.LastPage; }

  void WalkFreeChain() {
    for (std::uint32_t page = FInput.FreeChain; page != 0;) {
      if (!InFile(page)) {
        Problem("free chain leaves the file at " + Num(page));
        return;
      }
      // A failed insert means the page was already met, which bounds the loop: a chain 5, 7, 5 is
      // reported at the second 5 and left.
      if (!FResult.FreePages.insert(page).second) {
        Problem("free chain cycles at " + Num(page));
        return;
      }
      TPage free;
      free.Reset(page, FInput.Format);
      if (!FLoad(page, free)) {
        Problem("free page " + Num(page) + " does not load");
        return;
      }
      if (free.Count() != 0) Problem("free page " + Num(page) + " has entries");
      page = free.Next();
    }
  }

  // Checks the subtree below PageNo; its key count, with its first key in First.
  std::uint64_t Visit(std::uint32_t pageNo, int depth, Key& first) {
    // Depth, range and repetition are tested before the page is loaded. These early returns leave
    // First empty, so the parent skips its key comparison, but it still compares its stored count
    // with the 0 returned.
    if (depth > kMaxIndexDepth) {
      Problem("tree deeper than 64 levels");
      return 0;
    }
    if (!InFile(pageNo)) {
      Problem("page " + Num(pageNo) + " outside the file");
      return 0;
    }
    // A page already in the set is not descended into again, so a tree that loops back on itself
    // still ends.
    if (!FResult.TreePages.insert(pageNo).second) {
      Problem("page " + Num(pageNo) + " reached twice");
      return 0;
    }
    // Children are visited in entry order, so each level lists its pages from left to right, as
    // CheckLinks needs. The page is added before loading so that one that fails still holds its
    // place between its neighbours.
    FLevels[depth].push_back(pageNo);
    const TPage* page = Load(pageNo);
    if (page == nullptr) return 0;
    const std::string where = "page " + Num(pageNo);
    const bool root = depth == 1;
    const std::uint8_t type = page->Type();
    if (root ? (type != ptRootInterior && type != ptRootLeaf)
             : (type != ptInterior && type != ptLeaf)) {
      Problem(where + " has type " + Num(type) + " at depth " + Num(depth));
    }
    if (page->Count() == 0) {
      Problem(where + " is empty");
      return 0;
    }
    // A compressed leaf is held only to the body size; the half-full rule below is for pages of
    // fixed entry size.
    if (page->IsCompressedLeaf()) {
      if (page->PackedSize() > kPageBodySize) Problem(where + " packs above the body");
    } else if (root) {
      // The root is exempt from the half-full rule, and a root leaf may hold a single key. For
      // other pages the half rounds down: with room for 9 entries, 4 pass and 3 are reported.
      if (!page->IsLeaf() && page->Count() < 2) Problem(where + " is a root with one child");
    } else if (page->Count() < page->GetMaxEntries() / 2) {
      Problem(where + " holds " + Num(page->Count()) + " of " + Num(page->GetMaxEntries()));
    }
    const std::size_t k = page->KeyLength();
    first.assign(page->Key(1), page->Key(1) + k);
    if (page->IsLeaf()) {
      // Depths start at 1, so 0 means no leaf has been met yet; the first one sets the depth the
      // others must share.
      if (FLeafDepth == 0) FLeafDepth = depth;
      if (FLeafDepth != depth) Problem(where + " is a leaf at depth " + Num(depth));
      FResult.Depth = FLeafDepth;
      for (int i = 1; i <= page->Count(); ++i) {
        Key key(page->Key(i), page->Key(i) + k);
        // The previous entry may belong to the leaf before, so order is checked across page
        // boundaries too.
        if (!FResult.Entries.empty()) {
          const int c = FInput.Order.Compare(FResult.Entries.back().first.data(), key.data(), k);
          if (c > 0 || (c == 0 && !FInput.AllowEqualKeys)) {
            Problem(where + " entry " + Num(i) + " is out of order");
          }
        }
        // A misplaced key is kept and becomes the next one's reference: 5, 9, 7, 8 reports only
        // the 7.
        FResult.Entries.emplace_back(std::move(key), page->GetEntryValue(i));
      }
      return static_cast<std::uint64_t>(page->Count());
    }
    std::uint64_t total = 0;
    for (int i = 1; i <= page->Count(); ++i) {
      Key childFirst;
      const std::uint64_t count = Visit(page->GetEntryValue(i), depth + 1, childFirst);
      // The bytes must match exactly, whatever the index's key order. The size test skips a child
      // that returned before filling its first key.
      if (childFirst.size() == k && std::memcmp(childFirst.data(), page->Key(i), k) != 0) {
        Problem(where + " entry " + Num(i) + " is not its child's first key");
      }
      if (FInput.Format.KeyCounts && page->GetEntryKeyCount(i) != count) {
        Problem(where + " entry " + Num(i) + " counts " + Num(page->GetEntryKeyCount(i)) +
                " keys of " + Num(count));
      }
      // The sum uses the keys really found, not the stored counts: children with 40 and 35 keys
      // give 75, so a wrong stored count is reported at its own entry and not carried upwards.
      total += count;
    }
    return total;
  }

  void CheckLinks() {
    for (const auto& [depth, pages] : FLevels) {
      for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto it = FPages.find(pages[i]);
        // A page that did not load has no links to compare, yet its neighbours are still expected
        // to name it.
        if (it == FPages.end()) continue;
        // For a level 4, 9, 6 the expected prior/next pairs are 0/9, 4/6 and 9/0.
        const std::uint32_t prior = i == 0 ? 0 : pages[i - 1];
        const std::uint32_t next = i + 1 == pages.size() ? 0 : pages[i + 1];
        if (it->second->Prior() != prior || it->second->Next() != next) {
          Problem("page " + Num(pages[i]) + " links " + Num(it->second->Prior()) + "/" +
                  Num(it->second->Next()) + " instead of " + Num(prior) + "/" + Num(next));
        }
      }
    }
  }

  void CheckSequenceNumbers() {
    // A key has one definite rank only when keys are unique, and the search can number it only
    // from stored key counts.
    if (!FInput.Format.KeyCounts || FInput.AllowEqualKeys) return;
    for (std::size_t rank = 0; rank < FResult.Entries.size(); ++rank) {
      const std::uint8_t* key = FResult.Entries[rank].first.data();
      // Set once per key and handed to each search on the way down, not reset per page; at the
      // leaf it must equal the key's 1-based rank.
      std::int32_t sequence = 1;
      bool found = false;
      const TPage* page = FPages.at(FInput.RootPage).get();
      for (;;) {
        const int position = page->SearchKey(FInput.Order, key, false, found, sequence);
        if (page->IsLeaf()) break;
        page = FPages.at(page->GetEntryValue(position)).get();
      }
      if (!found || sequence != static_cast<std::int32_t>(rank + 1)) {
        Problem("key " + Num(rank + 1) + " has sequence number " + Num(sequence));
        return;
      }
    }
  }

  // The input, loader and result are held by reference and must outlive the walker.
  const TIndexCheckInput& FInput;
  const TPageLoader& FLoad;
  TIndexCheckResult& FResult;
  std::map<std::uint32_t, std::unique_ptr<TPage>> FPages;
  std::map<int, std::vector<std::uint32_t>> FLevels;
  int FLeafDepth = 0;
};

std::uint32_t Read32(const std::uint8_t* p) {
  // Little-endian: bytes 2C 01 00 00 give 300. The top byte is widened to unsigned before its
  // shift, since a value of 80 hex or more would reach the sign bit of an int.
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

TIndexCheckResult CheckIndexTree(const TIndexCheckInput& input, const TPageLoader& load) {
  TIndexCheckResult result;
  TreeWalker(input, load, result).Run();
  return result;
}

TIndexFileCheck CheckIndexFile(const std::string& fileName, bool encrypted,
                               const std::function<TIndexKeyOrder(int index)>& orders,
                               bool equalKeys) {
  TIndexFileCheck check;
  std::ifstream in(fileName, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no bytes and is reported here as size 0. Past this test
  // the header page is wholly in the buffer.
  if (bytes.size() < kIndexPageSize || bytes.size() % kIndexPageSize != 0) {
    check.Problems.push_back("file size " + std::to_string(bytes.size()));
    return check;
  }
  const std::size_t pageCount = bytes.size() / kIndexPageSize;
  if (encrypted) {
    for (std::size_t i = 0; i < pageCount; ++i) {
      DecryptBuffer(bytes.data() + i * kIndexPageSize, kIndexPageSize, kDataKeyLow, kDataKeyHigh);
    }
  }
  const std::uint8_t* header = bytes.data();
  if (header[8] != 5) check.Problems.push_back("version " + std::to_string(header[8]));
  const std::uint32_t nextPage = Read32(header + 9);
  // Page numbers start at 0, so a file of 12 pages must give 12 as its next page, and 11 is the
  // last one an index may use.
  if (nextPage != pageCount) {
    check.Problems.push_back("next page " + std::to_string(nextPage) + " in a file of " +
                             std::to_string(pageCount) + " pages");
  }
  const int secondary = header[13];
  if (secondary > 30) check.Problems.push_back("secondary count " + std::to_string(secondary));
  std::set<std::uint32_t> owned;
  // The set is shared by all slots, so a page in the tree of one index and the free chain of
  // another is caught here.
  auto own = [&](std::uint32_t page, const std::string& what) {
    if (!owned.insert(page).second) {
      check.Problems.push_back("page " + std::to_string(page) + " owned twice (" + what + ")");
    }
  };
  const TPageLoader load = [&](std::uint32_t pageNo, TPage& page) {
    // The bound is tested against the real buffer because LastPage comes from the header, which
    // may claim more pages than the file has.
    return pageNo < pageCount && page.LoadFromBuffer(bytes.data() + pageNo * kIndexPageSize, false);
  };
  // Descriptors are 120 bytes each from offset 14, so slot 2 starts at 254. With a secondary count
  // of 3, slots 4 to 30 are treated as parked, while 31 and 32 are read whatever the count.
  for (int i = 0; i <= 32; ++i) {
    const std::uint8_t* desc = header + 14 + 120 * i;
    if (i > secondary && i < 31) {
      // A slot past the count keeps the free chain of a deleted index for the next one added.
      TIndexCheckInput parked;
      // A placeholder format with a one-byte key, enough to load free pages; RootPage stays 0, so
      // no key is ever read with it.
      parked.Format = TPageFormat{static_cast<std::uint8_t>(i), 1, true, true, lcNone};
      parked.FreeChain = Read32(desc + 90);
      parked.LastPage = nextPage - 1;
      TIndexCheckResult result = CheckIndexTree(parked, load);
      for (std::uint32_t page : result.FreePages) own(page, "parked free of " + std::to_string(i));
      for (const std::string& problem : result.Problems) {
        check.Problems.push_back("slot " + std::to_string(i) + ": " + problem);
      }
      continue;
    }
    TIndexCheckInput input;
    input.Format.Index = static_cast<std::uint8_t>(i);
    input.Format.KeyLength = static_cast<std::uint16_t>(desc[31] | desc[32] << 8);
    input.Format.Unique = desc[35] != 0;
    input.Format.Compression = desc[36];
    input.Format.KeyCounts = i != 32 && desc[100] == 0;
    input.RootPage = Read32(desc + 86);
    input.FreeChain = Read32(desc + 90);
    input.LastPage = nextPage - 1;
    input.AllowEqualKeys = i == 31 || equalKeys;
    if (desc[101] != 0) check.Problems.push_back("temporary descriptor " + std::to_string(i));
    if (input.RootPage != 0 || input.FreeChain != 0) {
      if (!input.Format.IsValid()) {
        // A descriptor without keys (the default primary index) may still own free pages.
        if (input.RootPage != 0) {
          check.Problems.push_back("descriptor " + std::to_string(i) + " has no valid format");
        }
        input.Format = TPageFormat{static_cast<std::uint8_t>(i), 1, true, true, lcNone};
      } else {
        input.Order = orders(i);
      }
      TIndexCheckResult result = CheckIndexTree(input, load);
      for (std::uint32_t page : result.TreePages) own(page, "tree of " + std::to_string(i));
      for (std::uint32_t page : result.FreePages) own(page, "free of " + std::to_string(i));
      for (const std::string& problem : result.Problems) {
        check.Problems.push_back("index " + std::to_string(i) + ": " + problem);
      }
      // The result is moved away, so its page sets and problems have to be read before this.
      check.Indexes.emplace_back(i, std::move(result));
    }
    for (std::uint32_t page = Read32(desc + 96); page != 0 && page < pageCount;) {
      own(page, "parameters of " + std::to_string(i));
      const std::uint8_t* raw = bytes.data() + page * kIndexPageSize;
      if (raw[0] != ptParams)
        check.Problems.push_back("parameters page of type " + std::to_string(raw[0]));
      page = Read32(raw + 7);
      if (owned.count(page) != 0) break;
    }
  }
  // Starts at 1 because the header page belongs to no index.
  for (std::uint32_t page = 1; page < pageCount; ++page) {
    if (owned.count(page) == 0) check.Problems.push_back("page " + std::to_string(page) + " lost");
  }
  return check;
}

}  // namespace engine
