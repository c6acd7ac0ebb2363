// Building a whole index in one go: the (key, record number) pairs of every record are gathered,
// sorted, and written as a B-tree from the bottom up, instead of being inserted one at a time.
//
// Sorting: pairs are kept in memory (entry: the key, then the record number, 4 bytes
// little-endian) up to the session's buffer budget (index plus record buffer bytes, shared by
// the builders that gather together, at least 1 MB each). Past it each full batch is sorted and
// written as a run to a ".TMP" file of the session's private directory (a unique name created with
// O_EXCL, deleted with the builder, also on errors); the runs are then merged through a heap of
// their head entries. Pairs sort by the index's key order, equal keys by record number.
//
// Tree: leaves are filled in key order and linked, then each level above is built from the first
// keys, page numbers and key counts of the one below, up to a single root page. Pages are taken
// from the index's free chain or the file's end (TIndexPageAccess) and go through its cache.
// Interior pages and uncompressed leaves are filled to capacity, except that the last two pages
// of a level share their entries so that neither holds fewer than half the capacity: every
// non-root page is then as full as the ordinary deletion expects, and every interior page has
// at least two children. Compressed leaves take as many entries as pack into the page body.
// The result is the tree that insertions, deletions, walks and counts work on as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/BTree.h"
#include "engine/storage/IndexKey.h"
#include "engine/storage/IndexPage.h"

namespace engine {

class TDataSession;

class TIndexBuilder {
 public:
  // Session gives the memory budget and the private directory and outlives the builder; Order
  // (copied) is the order of the index, whose keys are KeyLength bytes. Builders that gather at
  // the same time give their number as Sharers: each takes that share of the budget.
  TIndexBuilder(const TDataSession& session, const TIndexKeyOrder& order, std::uint16_t keyLength,
                std::size_t sharers = 1);
  ~TIndexBuilder();
  TIndexBuilder(const TIndexBuilder&) = delete;
  TIndexBuilder& operator=(const TIndexBuilder&) = delete;

  // Adds Key (KeyLength bytes) of record RecordNo. Only before Sort.
  void Add(const std::uint8_t* key, std::uint32_t recordNo);
  // The number of pairs added.
  std::uint64_t Count() const { return FCount; }

  // Sorts what was added; afterwards the pairs can be read any number of times.
  void Sort();
  // Whether two pairs share a key (the order says equal). After Sort.
  bool HasDuplicates();
  // Calls Visit(key, recordNo) for each run of two or more pairs with equal keys, once per pair,
  // with Group numbering the runs from 1. After Sort.
  template <class TVisit>
  void VisitDuplicates(TVisit visit);

  // Writes the sorted pairs as the tree of the empty index that Pages reaches (pages of
  // Format), leaving out the pairs whose record number Skip marks (Skip may be null, or shorter
  // than the highest record number). Sets the root page; nothing when no pair is left. 9479
  // when the file is full.
  void WriteTree(TIndexPageAccess& pages, const TPageFormat& format,
                 const std::vector<bool>* skip = nullptr);

  // The sorted pairs one after the other.
  class TReader;

 private:
  class TRunFile;

  std::size_t EntrySize() const { return FKeyLength + 4u; }
  // Sorts the batch in memory (FOrderOf: the entries' order).
  void SortBatch();
  // Writes the sorted batch as a run and empties it.
  void SpillBatch();
  // A reader over every sorted pair, from the first.
  std::unique_ptr<TReader> Read();

  const TDataSession& FSession;
  TIndexKeyOrder FOrder;
  std::uint16_t FKeyLength;
  std::size_t FBatchLimit;
  std::uint64_t FCount = 0;
  bool FSorted = false;
  std::vector<std::uint8_t> FBatch;
  std::vector<std::uint32_t> FOrderOf;
  std::vector<std::unique_ptr<TRunFile>> FRuns;
};

class TIndexBuilder::TReader {
 public:
  virtual ~TReader() = default;
  // The next entry (key, then the record number), or null at the end; valid until the next call.
  virtual const std::uint8_t* Next() = 0;
};

template <class TVisit>
void TIndexBuilder::VisitDuplicates(TVisit visit) {
  std::unique_ptr<TReader> reader = Read();
  std::vector<std::uint8_t> previous(EntrySize());
  bool havePrevious = false;
  bool inGroup = false;
  std::uint32_t group = 0;
  const auto recordOf = [this](const std::uint8_t* entry) {
    std::uint32_t recordNo;
    std::memcpy(&recordNo, entry + FKeyLength, 4);
    return recordNo;
  };
  while (const std::uint8_t* entry = reader->Next()) {
    const bool equal = havePrevious && FOrder.Compare(previous.data(), entry, FKeyLength) == 0;
    if (equal) {
      if (!inGroup) {
        ++group;
        visit(group, previous.data(), recordOf(previous.data()));
        inGroup = true;
      }
      visit(group, entry, recordOf(entry));
    } else {
      inGroup = false;
    }
    std::memcpy(previous.data(), entry, EntrySize());
    havePrevious = true;
  }
}

}  // namespace engine
