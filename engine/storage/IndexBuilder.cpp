// Bulk index building: gathering and sorting the pairs, and writing the tree bottom-up (the
// layout and fill rules: IndexBuilder.h).
#include "engine/storage/IndexBuilder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>

#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

constexpr std::size_t kMinSortBytes = 1 << 20;
// Bytes a run reader buffers at a time (at least one entry).
constexpr std::size_t kRunReadBytes = 1 << 16;

// What a level of the tree hands to the level above: its pages' first keys, numbers and counts.
struct TLevel {
  std::vector<std::uint8_t> Keys;
  std::vector<std::uint32_t> Pages;
  std::vector<std::uint32_t> Counts;

  std::size_t Size() const { return Pages.size(); }
  void Add(const std::uint8_t* key, std::size_t keyLength, std::uint32_t page,
           std::uint32_t count) {
    Keys.insert(Keys.end(), key, key + keyLength);
    Pages.push_back(page);
    Counts.push_back(count);
  }
};

// The number of entries of page I (0-based) when N entries fill pages of Capacity: full pages,
// except that the last two share their entries when the last would hold fewer than half.
std::size_t PlannedCount(std::size_t n, std::size_t capacity, std::size_t i) {
  const std::size_t pages = (n + capacity - 1) / capacity;
  const std::size_t last = n - (pages - 1) * capacity;
  if (pages >= 2 && last < capacity / 2 && i + 2 >= pages) {
    const std::size_t shared = capacity + last;
    return i + 2 == pages ? shared - shared / 2 : shared / 2;
  }
  return i + 1 == pages ? last : capacity;
}

// Chains the pages of one level: each new page is linked after the one before, which is then
// released; the last stays pinned until Finish.
class TLevelWriter {
 public:
  TLevelWriter(TIndexPageAccess& pages, std::uint8_t type) : FPages(pages), FType(type) {}
  TLevelWriter(const TLevelWriter&) = delete;
  TLevelWriter& operator=(const TLevelWriter&) = delete;

  TPage& NewPage() {
    TPageRef page(FPages, FPages.AllocatePage());
    page->SetType(FType);
    page->MarkDirty();
    if (FLast.Get() != nullptr) {
      FLast->SetNext(page->PageNo());
      page->SetPrior(FLast->PageNo());
    }
    FLast = std::move(page);
    ++FCount;
    return *FLast;
  }
  TPage& Last() { return *FLast; }
  // A level of one page is the root: its type becomes RootType. Releases the last page.
  void Finish(std::uint8_t rootType) {
    if (FCount == 1) FLast->SetType(rootType);
    FLast.Release();
  }

 private:
  TIndexPageAccess& FPages;
  std::uint8_t FType;
  TPageRef FLast{FPages, nullptr};
  std::size_t FCount = 0;
};

}  // namespace

// A sorted run in a temporary file, deleted with the object.
class TIndexBuilder::TRunFile {
 public:
  explicit TRunFile(std::string_view directory) { FHandler.CreateUniqueFile(directory, ".TMP"); }
  ~TRunFile() {
    const std::string name = FHandler.FileName;
    FHandler.Close();
    // A leftover file in the private directory loses nothing; there is no one to tell here.
    GetFileList().DeleteFile(name, false);
  }
  TRunFile(const TRunFile&) = delete;
  TRunFile& operator=(const TRunFile&) = delete;

  void Append(const void* buffer, std::size_t count) {
    FileSectionLock lock(FHandler);
    FHandler.Seek(0, static_cast<std::int64_t>(FSize));
    FHandler.WriteBuffer(buffer, static_cast<std::uint32_t>(count));
    FSize += count;
  }
  void Read(std::uint64_t offset, void* buffer, std::size_t count) {
    FileSectionLock lock(FHandler);
    FHandler.Seek(0, static_cast<std::int64_t>(offset));
    FHandler.ReadBuffer(buffer, static_cast<std::uint32_t>(count), false);
  }
  std::uint64_t Size() const { return FSize; }

 private:
  TFileHandler FHandler;
  std::uint64_t FSize = 0;
};

namespace {

// -1, 0, 1 as entry A sorts before, with or after B: by key, then by record number.
int CompareEntries(const TIndexKeyOrder& order, std::size_t keyLength, const std::uint8_t* a,
                   const std::uint8_t* b) {
  const int result = order.Compare(a, b, keyLength);
  if (result != 0) return result;
  std::uint32_t ra;
  std::uint32_t rb;
  std::memcpy(&ra, a + keyLength, 4);
  std::memcpy(&rb, b + keyLength, 4);
  return (ra > rb) - (ra < rb);
}

}  // namespace

TIndexBuilder::TIndexBuilder(const TDataSession& session, const TIndexKeyOrder& order,
                             std::uint16_t keyLength, std::size_t sharers)
    : FSession(session), FOrder(order), FKeyLength(keyLength) {
  const std::size_t settings = static_cast<std::size_t>(std::max(session.IndexBufferBytes, 0)) +
                               static_cast<std::size_t>(std::max(session.RecordBufferBytes, 0));
  const std::size_t budget = std::max(settings / std::max<std::size_t>(sharers, 1), kMinSortBytes);
  // Each entry costs its bytes and its place in the sort order.
  FBatchLimit = std::max<std::size_t>(budget / (EntrySize() + sizeof(std::uint32_t)), 1);
}

TIndexBuilder::~TIndexBuilder() = default;

void TIndexBuilder::Add(const std::uint8_t* key, std::uint32_t recordNo) {
  if (FBatch.size() / EntrySize() >= FBatchLimit) SpillBatch();
  // The whole batch at once, so that growing it never holds twice the budget.
  if (FBatch.capacity() == 0) FBatch.reserve(FBatchLimit * EntrySize());
  const std::size_t at = FBatch.size();
  FBatch.resize(at + EntrySize());
  std::memcpy(FBatch.data() + at, key, FKeyLength);
  std::memcpy(FBatch.data() + at + FKeyLength, &recordNo, 4);
  ++FCount;
}

void TIndexBuilder::SortBatch() {
  const std::size_t n = FBatch.size() / EntrySize();
  FOrderOf.resize(n);
  for (std::size_t i = 0; i < n; ++i) FOrderOf[i] = static_cast<std::uint32_t>(i);
  const std::uint8_t* base = FBatch.data();
  const std::size_t size = EntrySize();
  std::sort(FOrderOf.begin(), FOrderOf.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareEntries(FOrder, FKeyLength, base + a * size, base + b * size) < 0;
  });
}

void TIndexBuilder::SpillBatch() {
  SortBatch();
  auto run = std::make_unique<TRunFile>(FSession.GetPrivateDir());
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kRunReadBytes + EntrySize());
  for (const std::uint32_t i : FOrderOf) {
    const std::uint8_t* entry = FBatch.data() + i * EntrySize();
    chunk.insert(chunk.end(), entry, entry + EntrySize());
    if (chunk.size() >= kRunReadBytes) {
      run->Append(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  if (!chunk.empty()) run->Append(chunk.data(), chunk.size());
  FRuns.push_back(std::move(run));
  FBatch.clear();
  FOrderOf.clear();
}

void TIndexBuilder::Sort() {
  if (FSorted) return;
  if (!FRuns.empty() && !FBatch.empty()) SpillBatch();
  if (FRuns.empty()) SortBatch();
  FSorted = true;
}

namespace {

// The batch in memory, in its sorted order.
class TBatchReader final : public TIndexBuilder::TReader {
 public:
  TBatchReader(const std::vector<std::uint8_t>& batch, const std::vector<std::uint32_t>& order,
               std::size_t entrySize)
      : FBatch(batch), FOrder(order), FEntrySize(entrySize) {}
  const std::uint8_t* Next() override {
    if (FAt >= FOrder.size()) return nullptr;
    return FBatch.data() + FOrder[FAt++] * FEntrySize;
  }

 private:
  const std::vector<std::uint8_t>& FBatch;
  const std::vector<std::uint32_t>& FOrder;
  std::size_t FEntrySize;
  std::size_t FAt = 0;
};

}  // namespace

namespace {

// The runs merged through a heap of their head entries.
class TMergeReader final : public TIndexBuilder::TReader {
 public:
  template <class TRuns>
  TMergeReader(TRuns& runs, const TIndexKeyOrder& order, std::size_t keyLength)
      : FOrder(order), FKeyLength(keyLength), FHeap(THeapOrder{this}) {
    const std::size_t entry = keyLength + 4;
    const std::size_t chunk = std::max<std::size_t>(kRunReadBytes / entry, 1) * entry;
    for (auto& run : runs) {
      TRun state;
      state.Read = [file = run.get()](std::uint64_t offset, void* buffer, std::size_t count) {
        file->Read(offset, buffer, count);
      };
      state.Size = run->Size();
      state.Buffer.resize(chunk);
      FRuns.push_back(std::move(state));
    }
    for (std::size_t i = 0; i < FRuns.size(); ++i) {
      if (Advance(i)) FHeap.push(i);
    }
  }

  const std::uint8_t* Next() override {
    if (FPending != kNone) {
      if (Advance(FPending)) FHeap.push(FPending);
      FPending = kNone;
    }
    if (FHeap.empty()) return nullptr;
    FPending = FHeap.top();
    FHeap.pop();
    return Head(FPending);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct TRun {
    std::function<void(std::uint64_t, void*, std::size_t)> Read;
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0;  // of the first byte not yet buffered
    std::vector<std::uint8_t> Buffer;
    std::size_t Filled = 0;
    std::size_t At = 0;  // the head entry in the buffer
    bool Started = false;
  };
  struct THeapOrder {
    const TMergeReader* Reader;
    // A priority queue puts the greatest first: the entry that sorts last is "less".
    bool operator()(std::size_t a, std::size_t b) const {
      const int result =
          CompareEntries(Reader->FOrder, Reader->FKeyLength, Reader->Head(a), Reader->Head(b));
      return result != 0 ? result > 0 : a > b;
    }
  };

  const std::uint8_t* Head(std::size_t i) const { return FRuns[i].Buffer.data() + FRuns[i].At; }
  // Moves run I to its next entry; false when it has none.
  bool Advance(std::size_t i) {
    TRun& run = FRuns[i];
    const std::size_t entry = FKeyLength + 4;
    if (run.Started) run.At += entry;
    run.Started = true;
    if (run.At < run.Filled) return true;
    if (run.Offset >= run.Size) return false;
    run.Filled =
        static_cast<std::size_t>(std::min<std::uint64_t>(run.Buffer.size(), run.Size - run.Offset));
    run.Read(run.Offset, run.Buffer.data(), run.Filled);
    run.Offset += run.Filled;
    run.At = 0;
    return true;
  }

  const TIndexKeyOrder& FOrder;
  std::size_t FKeyLength;
  std::vector<TRun> FRuns;
  std::priority_queue<std::size_t, std::vector<std::size_t>, THeapOrder> FHeap;
  std::size_t FPending = kNone;
};

}  // namespace

std::unique_ptr<TIndexBuilder::TReader> TIndexBuilder::Read() {
  if (FRuns.empty()) return std::make_unique<TBatchReader>(FBatch, FOrderOf, EntrySize());
  return std::make_unique<TMergeReader>(FRuns, FOrder, FKeyLength);
}

bool TIndexBuilder::HasDuplicates() {
  std::unique_ptr<TReader> reader = Read();
  std::vector<std::uint8_t> previous(FKeyLength);
  bool havePrevious = false;
  while (const std::uint8_t* entry = reader->Next()) {
    if (havePrevious && FOrder.Compare(previous.data(), entry, FKeyLength) == 0) return true;
    std::memcpy(previous.data(), entry, FKeyLength);
    havePrevious = true;
  }
  return false;
}

void TIndexBuilder::WriteTree(TIndexPageAccess& pages, const TPageFormat& format,
                              const std::vector<bool>* skip) {
  const auto skipped = [skip](std::uint32_t recordNo) {
    return skip != nullptr && recordNo < skip->size() && (*skip)[recordNo];
  };
  // The pairs that go in: all of them, or a count first when some are left out.
  std::uint64_t total = skip == nullptr ? FCount : 0;
  if (skip != nullptr) {
    std::unique_ptr<TReader> reader = Read();
    while (const std::uint8_t* entry = reader->Next()) {
      std::uint32_t recordNo;
      std::memcpy(&recordNo, entry + FKeyLength, 4);
      if (!skipped(recordNo)) ++total;
    }
  }
  if (total == 0) return;
  if (total > UINT32_MAX) pages.RaiseError(QUENTO_TABLEFULL, false);

  // The leaves.
  TLevel level;
  {
    TLevelWriter writer(pages, ptLeaf);
    const bool compressed = format.Compression != lcNone;
    const std::size_t capacity = kPageBodySize / (FKeyLength + 4u);
    std::size_t pageIndex = 0;
    std::size_t planned = 0;
    std::unique_ptr<TReader> reader = Read();
    while (const std::uint8_t* entry = reader->Next()) {
      std::uint32_t recordNo;
      std::memcpy(&recordNo, entry + FKeyLength, 4);
      if (skipped(recordNo)) continue;
      if (level.Size() == 0 ||
          (!compressed && writer.Last().Count() >= static_cast<int>(planned))) {
        if (level.Size() != 0)
          level.Counts.back() = static_cast<std::uint32_t>(writer.Last().Count());
        if (!compressed) planned = PlannedCount(total, capacity, pageIndex++);
        TPage& page = writer.NewPage();
        level.Add(entry, FKeyLength, page.PageNo(), 0);
      }
      TPage* page = &writer.Last();
      int at = page->InsertKeyAt(entry, page->Count());
      page->SetEntryValue(at, recordNo);
      if (compressed && page->IsOverfull()) {
        page->RemoveEntryAt(at);
        level.Counts.back() = static_cast<std::uint32_t>(page->Count());
        page = &writer.NewPage();
        level.Add(entry, FKeyLength, page->PageNo(), 0);
        at = page->InsertKeyAt(entry, 0);
        page->SetEntryValue(at, recordNo);
      }
    }
    level.Counts.back() = static_cast<std::uint32_t>(writer.Last().Count());
    writer.Finish(ptRootLeaf);
  }

  // The levels above, each from the one below, until one page is left.
  const std::size_t capacity = kPageBodySize / (FKeyLength + (format.KeyCounts ? 8u : 4u));
  while (level.Size() > 1) {
    TLevel above;
    TLevelWriter writer(pages, ptInterior);
    const std::size_t n = level.Size();
    std::size_t child = 0;
    for (std::size_t pageIndex = 0; child < n; ++pageIndex) {
      const std::size_t count = PlannedCount(n, capacity, pageIndex);
      TPage& page = writer.NewPage();
      std::uint32_t keys = 0;
      for (std::size_t j = 0; j < count; ++j, ++child) {
        const int at = page.InsertKeyAt(level.Keys.data() + child * FKeyLength, page.Count());
        page.SetEntryValue(at, level.Pages[child]);
        page.SetEntryKeyCount(at, level.Counts[child]);
        keys += level.Counts[child];
      }
      above.Add(page.Key(1), FKeyLength, page.PageNo(), keys);
    }
    writer.Finish(ptRootInterior);
    level = std::move(above);
  }
  pages.SetRootPage(level.Pages.front());
}

}  // namespace engine
