// Sorting and condensing a whole data file (ORDER BY, DISTINCT, GROUP BY and UNION duplicate
// removal of the SQL executor, on a result table of its own).
//
// Every live record gets a sort key: per sort field its null flag and key slot (the index-key
// encodings), then the 4-byte key of its auto-increment slot. Keys compare bytewise under
// language 0 (and under any language when they hold no string and no descending field), field
// by field with strings collated by the table's language otherwise; equal keys keep their order
// in the file. Duplicate tests (DISTINCT, groups) leave the trailing 4 bytes out.
//
// When the cache holds every record the keys are built and sorted in memory. Otherwise the file
// is cut into runs of min(record buffer count, 1 MB / record size) records; each run is read with
// one read, sorted and appended to one ".TMP" file of the session's private directory (a unique
// name created with O_EXCL), and the runs are merged through a heap of their head records, the
// run number breaking ties so file order is kept. DISTINCT drops the later of equal keys while a
// run is written. Memory stays about one run's worth: the run with its keys while runs are cut;
// the merge's read buffers (one run in all) and a 64 KB output chunk while merging.
//
// Output: records are written back from slot 1 renumbered 1, 2, 3 ... (bytes 1-4 and the
// auto-increment slot), in chunks of 64 KB. The file is cut after the last output record; the
// free chain is empty afterwards. The temporary file goes with the sorter, also on errors.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/IndexKey.h"

namespace engine {

namespace {

constexpr std::uint32_t kSortRunBytes = 1 << 20;
constexpr std::uint32_t kRunWriteBytes = 1 << 16;

// The sorted runs, one after the other in a temporary file, deleted with the object.
class TSortRunFile {
 public:
  explicit TSortRunFile(std::string_view Directory) {
    Handler_.CreateUniqueFile(Directory, ".TMP");
  }
  ~TSortRunFile() {
    const std::string name = Handler_.FileName;
    Handler_.Close();
    // A leftover file in the private directory loses nothing; there is no one to tell here.
    GetFileList().DeleteFile(name, false);
  }
  TSortRunFile(const TSortRunFile&) = delete;
  TSortRunFile& operator=(const TSortRunFile&) = delete;

  void Append(const void* Buffer, std::uint32_t Count) {
    FileSectionLock lock(Handler_);
    Handler_.Seek(0, static_cast<std::int64_t>(Size_));
    Handler_.WriteBuffer(Buffer, Count);
    Size_ += Count;
  }
  std::uint64_t Size() const { return Size_; }
  void Read(std::uint64_t Offset, void* Buffer, std::uint32_t Count) {
    FileSectionLock lock(Handler_);
    Handler_.Seek(0, static_cast<std::int64_t>(Offset));
    Handler_.ReadBuffer(Buffer, Count, false);
  }

 private:
  TFileHandler Handler_;
  std::uint64_t Size_ = 0;
};

}  // namespace

class TDataFileSorter {
 public:
  TDataFileSorter(TDataFile& File, const TSortRequest& Request);
  std::int32_t Run();

 private:
  // A run being merged: where it starts in the run file, its records not yet buffered, and a
  // buffer of records.
  struct TRunReader {
    std::uint64_t Start = 0;
    std::int32_t Total = 0;
    std::int32_t Fetched = 0;
    std::vector<std::uint8_t> Buffer;
    std::int32_t Count = 0;
    std::int32_t Position = 0;
  };

  int Compare(const std::uint8_t* A, const std::uint8_t* B, std::size_t N) const {
    if (Bytewise_) {
      const int result = std::memcmp(A, B, N);
      return (result > 0) - (result < 0);
    }
    return CompareKeys(KeyDesc_, A, B, N);
  }
  const std::uint8_t* Key(const std::vector<std::uint8_t>& Keys, std::size_t I) const {
    return Keys.data() + I * KeyLength_;
  }
  // The first 16 bytes of a bytewise key read big-endian into two words (zeros past its end):
  // words that differ decide the order, equal ones leave it to the bytes after them.
  struct TKeyWords {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
  };
  TKeyWords Words(const std::uint8_t* Key) const {
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, Key, std::min<std::size_t>(KeyLength_, sizeof bytes));
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, bytes, 8);
    std::memcpy(&low, bytes + 8, 8);
    return {__builtin_bswap64(high), __builtin_bswap64(low)};
  }
  // Bytewise keys A and B with their words: negative, zero or positive.
  int CompareWords(const TKeyWords& WA, const std::uint8_t* A, const TKeyWords& WB,
                   const std::uint8_t* B) const {
    if (WA.High != WB.High) return WA.High < WB.High ? -1 : 1;
    if (WA.Low != WB.Low) return WA.Low < WB.Low ? -1 : 1;
    return KeyLength_ > 16 ? std::memcmp(A + 16, B + 16, KeyLength_ - 16) : 0;
  }
  // Orders Count records by their keys, ties by position.
  std::vector<std::uint32_t> SortKeys(const std::vector<std::uint8_t>& Keys,
                                      std::size_t Count) const;
  // Keys the live records of a run held in Records (decrypted): Live gets their positions in
  // the run, Keys their keys in that order; returns their numbers in Live in key order.
  std::vector<std::uint32_t> SortRun(std::uint8_t* Records, std::size_t Count,
                                     std::vector<std::uint8_t>& Keys,
                                     std::vector<std::uint32_t>& Live);
  void ReadRun(std::int32_t First, std::int32_t Count, std::uint8_t* Buffer);
  void SortCached();
  void SortExternal();
  void Merge(std::vector<TRunReader>& Runs);
  bool Advance(TRunReader& Run);

  // Condensing: each record in key order.
  void Add(std::uint8_t* Record, const std::uint8_t* KeyBytes);
  void Complete();
  bool Done() const { return Request_.Limit >= 0 && Produced_ >= Request_.Limit; }

  // Output in chunks, renumbered.
  void Append(const std::uint8_t* Record);
  void FlushOutput();

  TDataFile& File_;
  const TSortRequest& Request_;
  std::unique_ptr<TSortRunFile> RunFile_;
  TKeyDesc KeyDesc_;
  std::size_t KeyLength_ = 0;
  std::size_t GroupLength_ = 0;
  bool Bytewise_ = true;
  std::uint32_t RecordSize_ = 0;
  std::int32_t RunLength_ = 1;
  std::size_t OutputCapacity_ = 1;
  std::int32_t Slots_ = 0;

  std::vector<std::uint8_t> Pending_;
  std::vector<std::uint8_t> NewGroup_;
  std::vector<std::uint8_t> PreviousKey_;
  bool HasPending_ = false;
  bool HasPrevious_ = false;
  std::int32_t Produced_ = 0;

  std::vector<std::uint8_t> Output_;
  std::int32_t OutputCount_ = 0;
  std::int32_t OutputFirst_ = 1;
};

TDataFileSorter::TDataFileSorter(TDataFile& File, const TSortRequest& Request)
    : File_(File), Request_(Request) {
  RecordSize_ = File_.Header_.RecordSize;
  for (const TFieldDesc& desc : Request_.Fields) {
    const bool fits = IsAutoIncField(desc) ? desc.Offset + 4u <= RecordSize_
                                           : desc.Offset >= kRecordHeaderSize &&
                                                 desc.Offset + 1u + desc.PhysSize <= RecordSize_;
    if (!fits) {
      RaiseTableError(QUENTO_INVALIDFLDTYPE, File_.Owner_.GetTableName(),
                      GetShortString(desc.FieldName));
    }
    KeyDesc_.Fields.push_back(MakeKeyField(desc, desc.Descending != 0));
  }
  KeyDesc_.Unique = false;
  KeyDesc_.CaseInsensitive = Request_.CaseInsensitive;
  KeyDesc_.LanguageId = File_.GetLanguageId();
  KeyDesc_.SortId = File_.GetSortId();
  KeyLength_ = KeyDesc_.KeyLength();
  GroupLength_ = KeyLength_ - kKeySuffixSize;
  // Under language 0 every key compares bytewise (descending slots are stored inverted); under
  // another language only keys without strings and without descending fields do.
  Bytewise_ = KeyDesc_.LanguageId == 0 ||
              std::none_of(KeyDesc_.Fields.begin(), KeyDesc_.Fields.end(), [](const TKeyField& f) {
                return f.FieldType == fldString || f.Descending;
              });

  const TDataSession& session = File_.Owner_.GetSession();
  RunLength_ = std::max<std::int32_t>(
      1, std::min<std::int32_t>(session.RecordBufferCount,
                                static_cast<std::int32_t>(kSortRunBytes / RecordSize_)));
  OutputCapacity_ = std::max<std::size_t>(1, kRunWriteBytes / RecordSize_);
  Slots_ = File_.Header_.NextRecordNo - 1;
  Pending_.resize(RecordSize_);
  NewGroup_.resize(RecordSize_);
  PreviousKey_.resize(KeyLength_);
}

std::int32_t TDataFileSorter::Run() {
  if (static_cast<std::int64_t>(File_.Cache_.Count()) == Slots_) {
    SortCached();
  } else {
    SortExternal();
  }
  if (Request_.Grouping && HasPending_ && !Done()) Complete();
  FlushOutput();
  std::vector<std::uint8_t>().swap(Output_);
  if (Produced_ != Slots_) {
    File_.TruncateAt(File_.RecordOffset(Produced_ + 1));
    File_.Header_.NextRecordNo = Produced_ + 1;
  }
  File_.Header_.FreeHead = 0;
  File_.MarkHeaderChanged();
  File_.Owner_.SetRecordCount(Produced_);
  return Produced_;
}

std::vector<std::uint32_t> TDataFileSorter::SortKeys(const std::vector<std::uint8_t>& Keys,
                                                     std::size_t Count) const {
  std::vector<std::uint32_t> order(Count);
  if (!Bytewise_) {
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int result = Compare(Key(Keys, a), Key(Keys, b), KeyLength_);
      return result < 0 || (result == 0 && a < b);
    });
    return order;
  }
  // Bytewise keys: their words decide most comparisons without touching the key array.
  struct TEntry {
    TKeyWords Words;
    std::uint32_t Index;
  };
  std::vector<TEntry> entries(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    entries[i] = {Words(Key(Keys, i)), static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
    const int result = CompareWords(a.Words, Key(Keys, a.Index), b.Words, Key(Keys, b.Index));
    return result < 0 || (result == 0 && a.Index < b.Index);
  });
  for (std::size_t i = 0; i < Count; ++i) order[i] = entries[i].Index;
  return order;
}

std::vector<std::uint32_t> TDataFileSorter::SortRun(std::uint8_t* Records, std::size_t Count,
                                                    std::vector<std::uint8_t>& Keys,
                                                    std::vector<std::uint32_t>& Live) {
  Live.clear();
  Live.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    if (!IsRecordDeleted(Records + i * RecordSize_)) Live.push_back(static_cast<std::uint32_t>(i));
  }
  Keys.resize(Live.size() * KeyLength_);
  for (std::size_t i = 0; i < Live.size(); ++i) {
    const std::uint8_t* record = Records + Live[i] * std::size_t{RecordSize_};
    BuildRecordKey(KeyDesc_, record, Keys.data() + i * KeyLength_, record);
  }
  return SortKeys(Keys, Live.size());
}

void TDataFileSorter::ReadRun(std::int32_t First, std::int32_t Count, std::uint8_t* Buffer) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(Count) * RecordSize_;
  File_.ReadAt(File_.RecordOffset(First), Buffer, bytes);
  if (!File_.IsEncrypted()) return;
  for (std::int32_t i = 0; i < Count; ++i) {
    DecryptBuffer(Buffer + static_cast<std::size_t>(i) * RecordSize_, RecordSize_, kDataKeyLow,
                  kDataKeyHigh);
  }
}

void TDataFileSorter::SortCached() {
  std::vector<TRecord*> records = File_.CachedInOrder();
  std::erase_if(records, [](TRecord* record) { return IsRecordDeleted(record->Buffer()); });
  std::vector<std::uint8_t> keys(records.size() * KeyLength_);
  for (std::size_t i = 0; i < records.size(); ++i) {
    BuildRecordKey(KeyDesc_, records[i]->Buffer(), keys.data() + i * KeyLength_,
                   records[i]->Buffer());
  }
  const std::vector<std::uint32_t> order = SortKeys(keys, records.size());
  Output_.resize(OutputCapacity_ * RecordSize_);
  // The output overwrites the slots the cached records came from: the cache goes in any case.
  TOnExit drop([this] { File_.DropBuffers(); });
  for (std::uint32_t i : order) {
    if (Done()) break;
    Add(records[i]->Buffer(), Key(keys, i));
  }
}

void TDataFileSorter::SortExternal() {
  File_.FlushRecords();
  File_.DropBuffers();
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> keys;
  std::vector<std::uint32_t> live;
  if (Slots_ <= RunLength_) {
    buffer.resize(static_cast<std::size_t>(Slots_) * RecordSize_);
    ReadRun(1, Slots_, buffer.data());
    std::vector<std::uint32_t> live;
    const std::vector<std::uint32_t> order = SortRun(buffer.data(), Slots_, keys, live);
    Output_.resize(OutputCapacity_ * RecordSize_);
    for (std::size_t i = 0; i < order.size() && !Done(); ++i) {
      Add(buffer.data() + live[order[i]] * std::size_t{RecordSize_}, Key(keys, order[i]));
    }
    return;
  }

  const std::string directory = File_.Owner_.GetSession().GetPrivateDir();
  std::vector<TRunReader> runs;
  {
    buffer.resize(static_cast<std::size_t>(RunLength_) * RecordSize_);
    std::vector<std::uint8_t> gather(std::max<std::uint32_t>(kRunWriteBytes, RecordSize_));
    const std::size_t gatherRecords = gather.size() / RecordSize_;
    for (std::int32_t first = 1; first <= Slots_; first += RunLength_) {
      const std::int32_t count = std::min(RunLength_, Slots_ - first + 1);
      ReadRun(first, count, buffer.data());
      const std::vector<std::uint32_t> order = SortRun(buffer.data(), count, keys, live);
      if (order.empty()) continue;
      if (RunFile_ == nullptr) RunFile_ = std::make_unique<TSortRunFile>(directory);
      TRunReader run;
      run.Start = RunFile_->Size();
      std::size_t gathered = 0;
      for (std::size_t i = 0; i <= order.size(); ++i) {
        if (gathered == gatherRecords || (i == order.size() && gathered > 0)) {
          RunFile_->Append(gather.data(), static_cast<std::uint32_t>(gathered * RecordSize_));
          gathered = 0;
        }
        if (i == order.size()) break;
        // DISTINCT keeps the first of equal keys: the later ones of a run never reach the merge.
        if (Request_.Distinct && i > 0 &&
            Compare(Key(keys, order[i]), Key(keys, order[i - 1]), GroupLength_) == 0) {
          continue;
        }
        std::uint8_t* out = gather.data() + gathered * RecordSize_;
        std::memcpy(out, buffer.data() + live[order[i]] * std::size_t{RecordSize_}, RecordSize_);
        if (File_.IsEncrypted()) EncryptBuffer(out, RecordSize_, kDataKeyLow, kDataKeyHigh);
        ++gathered;
        ++run.Total;
      }
      runs.push_back(std::move(run));
    }
  }
  std::vector<std::uint8_t>().swap(buffer);
  std::vector<std::uint8_t>().swap(keys);
  std::vector<std::uint32_t>().swap(live);
  Output_.resize(OutputCapacity_ * RecordSize_);
  Merge(runs);
}

bool TDataFileSorter::Advance(TRunReader& Run) {
  if (++Run.Position < Run.Count) return true;
  if (Run.Fetched >= Run.Total) return false;
  const std::int32_t capacity = static_cast<std::int32_t>(Run.Buffer.size() / RecordSize_);
  Run.Count = std::min(capacity, Run.Total - Run.Fetched);
  RunFile_->Read(Run.Start + static_cast<std::uint64_t>(Run.Fetched) * RecordSize_,
                 Run.Buffer.data(), static_cast<std::uint32_t>(Run.Count) * RecordSize_);
  if (File_.IsEncrypted()) {
    for (std::int32_t i = 0; i < Run.Count; ++i) {
      DecryptBuffer(Run.Buffer.data() + static_cast<std::size_t>(i) * RecordSize_, RecordSize_,
                    kDataKeyLow, kDataKeyHigh);
    }
  }
  Run.Fetched += Run.Count;
  Run.Position = 0;
  return true;
}

void TDataFileSorter::Merge(std::vector<TRunReader>& Runs) {
  const std::size_t perRun =
      std::max<std::size_t>(1, static_cast<std::size_t>(RunLength_) / Runs.size());
  std::vector<std::uint8_t> keys(Runs.size() * KeyLength_);
  std::vector<TKeyWords> words(Runs.size());
  std::vector<std::uint32_t> heap;
  heap.reserve(Runs.size());
  auto current = [&](std::uint32_t run) {
    return Runs[run].Buffer.data() + static_cast<std::size_t>(Runs[run].Position) * RecordSize_;
  };
  auto load = [&](std::uint32_t run) {
    std::uint8_t* key = keys.data() + run * KeyLength_;
    BuildRecordKey(KeyDesc_, current(run), key, current(run));
    if (Bytewise_) words[run] = Words(key);
  };
  auto after = [&](std::uint32_t a, std::uint32_t b) {
    const int result = Bytewise_ ? CompareWords(words[a], Key(keys, a), words[b], Key(keys, b))
                                 : Compare(Key(keys, a), Key(keys, b), KeyLength_);
    return result > 0 || (result == 0 && a > b);
  };
  for (std::uint32_t i = 0; i < Runs.size(); ++i) {
    Runs[i].Buffer.resize(perRun * RecordSize_);
    Runs[i].Position = -1;
    if (!Advance(Runs[i])) continue;
    load(i);
    heap.push_back(i);
  }
  // The run at the top gives its head record; its next record then sinks to its place from the
  // top, one pass down the heap instead of a pop and a push.
  auto sinkTop = [&] {
    const std::size_t n = heap.size();
    std::size_t i = 0;
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && after(heap[child], heap[child + 1])) ++child;
      if (!after(heap[i], heap[child])) break;
      std::swap(heap[i], heap[child]);
      i = child;
    }
  };
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty() && !Done()) {
    const std::uint32_t run = heap.front();
    Add(current(run), Key(keys, run));
    if (Advance(Runs[run])) {
      load(run);
      sinkTop();
    } else {
      std::pop_heap(heap.begin(), heap.end(), after);
      heap.pop_back();
    }
  }
}

void TDataFileSorter::Add(std::uint8_t* Record, const std::uint8_t* KeyBytes) {
  if (Done()) return;
  const bool same = HasPrevious_ && Compare(KeyBytes, PreviousKey_.data(), GroupLength_) == 0;
  if (Request_.Grouping) {
    if (same) {
      if (Request_.Accumulate) Request_.Accumulate(Request_.Query, false, Record, Pending_.data());
      return;
    }
    std::memcpy(PreviousKey_.data(), KeyBytes, KeyLength_);
    HasPrevious_ = true;
    std::memcpy(NewGroup_.data(), Record, RecordSize_);
    // The new group's first accumulation comes before the previous group is finished, so a
    // running total can carry from one group to the next.
    if (HasPending_) {
      if (Request_.Accumulate) {
        Request_.Accumulate(Request_.Query, true, Pending_.data(), NewGroup_.data());
      }
      Complete();
      if (Done()) return;
    } else if (Request_.Accumulate) {
      Request_.Accumulate(Request_.Query, true, NewGroup_.data(), NewGroup_.data());
    }
    Pending_.swap(NewGroup_);
    HasPending_ = true;
    return;
  }
  if (Request_.Distinct && same) return;
  std::memcpy(PreviousKey_.data(), KeyBytes, KeyLength_);
  HasPrevious_ = true;
  std::memcpy(Pending_.data(), Record, RecordSize_);
  HasPending_ = true;
  Complete();
}

void TDataFileSorter::Complete() {
  HasPending_ = false;
  if (Request_.Finish) Request_.Finish(Request_.Query, Pending_.data());
  if (Request_.Filter && !Request_.Filter(Request_.Query, Pending_.data())) return;
  Append(Pending_.data());
}

void TDataFileSorter::Append(const std::uint8_t* Record) {
  ++Produced_;
  std::uint8_t* out = Output_.data() + static_cast<std::size_t>(OutputCount_) * RecordSize_;
  std::memcpy(out, Record, RecordSize_);
  SetRecordDeleted(out, false);
  SetRecordLink(out, Produced_);
  SetRecordAutoInc(out, Produced_);
  if (File_.IsEncrypted()) EncryptBuffer(out, RecordSize_, kDataKeyLow, kDataKeyHigh);
  if (static_cast<std::size_t>(++OutputCount_) == OutputCapacity_) FlushOutput();
}

void TDataFileSorter::FlushOutput() {
  if (OutputCount_ == 0) return;
  File_.WriteAt(File_.RecordOffset(OutputFirst_), Output_.data(),
                static_cast<std::uint32_t>(OutputCount_) * RecordSize_);
  OutputFirst_ += OutputCount_;
  OutputCount_ = 0;
}

std::int32_t TDataFile::SortRecords(const TSortRequest& Request) {
  TDataFileSorter sorter(*this, Request);
  return sorter.Run();
}

}  // namespace engine
