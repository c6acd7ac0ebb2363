// The text-index parameters of a table: its stop words, space characters and include
// characters, kept in a chain of parameters pages of its index file.
//
// The chain starts at the parameters page of the text index's descriptor (its field at offset
// 96), never at the root page of the word tree: the word tree and its freeing never see these
// pages. Pages are of type 4; each page's next-page field links the chain. Items, all integers
// 4 bytes little-endian, from offset 0 of the first page's 4083-byte body:
//   word count; per word its length n and n characters; 32 and the 32 bytes of the space set;
//   32 and the 32 bytes of the include set.
// Before each item after the count, an item that would reach offset 4084 moves to offset 0 of
// the next page (a length and the bytes it announces are two items). A word is written with
// at most 4083 characters. A shorter chain written over a longer one frees the pages it no
// longer uses. A chain whose links come back to one of its pages is damaged (8965): reading it
// would never end, and writing it would overwrite or free a page it holds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FileChange.h"

namespace engine {

namespace {

constexpr std::uint32_t kSetBytes = sizeof(TCharSet);

// Walks a parameters chain of index 32, page by page, reading or writing items.
class TParamsChain {
 public:
  TParamsChain(TDataCursor& cursor, TIndexFile& file) : FCursor(cursor), FFile(file) {}
  ~TParamsChain() {
    if (FPage != nullptr) FFile.ReleasePage(FPage);
  }
  TParamsChain(const TParamsChain&) = delete;
  TParamsChain& operator=(const TParamsChain&) = delete;

  // Reading: the first page of the chain; false when the table has none.
  bool OpenForReading() {
    TPage* page = nullptr;
    if (!FFile.ReadParamsPage(&FCursor, kTextIndex, page)) return false;
    Take(page);
    return true;
  }
  // Reads Count bytes of the next item into Buffer.
  void Read(void* buffer, std::uint32_t count) {
    Advance(count, false);
    std::memcpy(buffer, FPage->RawBody() + FPosition, count);
    FPosition += count;
  }
  std::int32_t ReadInteger() {
    std::int32_t value;
    Read(&value, 4);
    return value;
  }

  // Writing: the first page (allocated and made the chain's head when there is none), emptied.
  void OpenForWriting() {
    const std::uint32_t first = FFile.GetParamsPage(kTextIndex);
    if (first == 0) {
      TPage* page = FFile.AllocateIndexPage(&FCursor, kTextIndex);
      FFile.SetParamsPage(kTextIndex, page->PageNo());
      Prepare(page);
    } else {
      Prepare(Load(first));
    }
  }
  void Write(const void* bytes, std::uint32_t count) {
    Advance(count, true);
    std::memcpy(FPage->RawBody() + FPosition, bytes, count);
    FPosition += count;
  }
  void WriteInteger(std::int32_t value) { Write(&value, 4); }
  // Ends the chain at the current page and frees the pages of an older, longer chain.
  void FinishWriting() {
    std::uint32_t next = FPage->Next();
    FPage->SetNext(0);
    FPage->MarkDirty();
    while (next != 0) {
      TPage* page = Load(next);
      next = page->Next();
      FFile.FreeIndexPage(kTextIndex, page);
      FFile.ReleasePage(page);
    }
  }

 private:
  [[noreturn]] void Corrupt() const { FFile.RaiseError(QUENTO_INDEXCORRUPT, kTextIndex); }

  // One more page of the chain read; 8965 for one it has passed already.
  void Pass(std::uint32_t pageNo) {
    if (std::find(FPassed.begin(), FPassed.end(), pageNo) != FPassed.end()) Corrupt();
    FPassed.push_back(pageNo);
  }
  // Page PageNo of the chain (Pass), pinned; asked again while a read asks for a restart.
  TPage* Load(std::uint32_t pageNo) {
    if (pageNo == 0) Corrupt();
    Pass(pageNo);
    for (int attempt = 0; attempt < 64; ++attempt) {
      TPage* page = nullptr;
      if (FFile.GetPage(&FCursor, kTextIndex, pageNo, false, page)) {
        if (page->Type() != ptParams || page->IsFree() || page->RawBody() == nullptr) {
          FFile.ReleasePage(page);
          Corrupt();
        }
        return page;
      }
    }
    Corrupt();
  }
  void Take(TPage* page) {
    if (page->Type() != ptParams || page->IsFree() || page->RawBody() == nullptr) {
      FFile.ReleasePage(page);
      Corrupt();
    }
    Pass(page->PageNo());
    FPage = page;
    FPosition = 0;
  }
  void Prepare(TPage* page) {
    page->SetType(ptParams);
    page->SetFree(false);
    std::memset(page->RawBody(), 0, kPageBodySize);
    page->MarkDirty();
    FPage = page;
    FPosition = 0;
  }
  // Moves to the next page of the chain when an item of Count bytes would reach offset 4084
  // (the word count, at offset 0 of the first page, never moves).
  void Advance(std::uint32_t count, bool writing) {
    if (count > kPageBodySize) Corrupt();
    if (FPosition + count < kPageBodySize + 1) return;
    std::uint32_t next = FPage->Next();
    TPage* page = nullptr;
    if (writing && next == 0) {
      page = FFile.AllocateIndexPage(&FCursor, kTextIndex);
      FPage->SetNext(page->PageNo());
      FPage->MarkDirty();
    } else {
      if (next == 0) Corrupt();
      page = Load(next);
    }
    FFile.ReleasePage(FPage);
    FPage = nullptr;
    if (writing) {
      Prepare(page);
    } else {
      FPage = page;
      FPosition = 0;
    }
  }

  TDataCursor& FCursor;
  TIndexFile& FFile;
  TPage* FPage = nullptr;
  std::uint32_t FPosition = 0;
  // The pages of the chain read so far (a chain takes few).
  std::vector<std::uint32_t> FPassed;
};

}  // namespace

void TCursorTextIndex::LoadTextIndexParams() {
  if (FParamsLoaded) return;
  CheckOpen();
  Self().Backend().LoadTextIndexParams();
  FParamsLoaded = true;
}

void TCursorTextIndex::ReadTextIndexParams() {
  FStopWords.SetLanguage(FLanguageId, FSortId);
  FStopWords.Clear();
  FSpaceChars = TCharSet();
  FIncludeChars = TCharSet();
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  TUndoOnFailure clear([this] {
    FStopWords.Clear();
    FSpaceChars = TCharSet();
    FIncludeChars = TCharSet();
  });
  {
    TParamsChain chain(Self(), FTable->IndexFile());
    if (!chain.OpenForReading()) {
      GetDefaultTextIndexParams(FStopWords, FSpaceChars, FIncludeChars);
    } else {
      const std::int32_t count = chain.ReadInteger();
      if (count < 0) FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, kTextIndex);
      std::string word;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t length = chain.ReadInteger();
        if (length < 0 || static_cast<std::uint32_t>(length) > kPageBodySize) {
          FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, kTextIndex);
        }
        word.resize(static_cast<std::size_t>(length));
        chain.Read(word.data(), static_cast<std::uint32_t>(length));
        FStopWords.Add(word);
      }
      for (TCharSet* set : {&FSpaceChars, &FIncludeChars}) {
        if (chain.ReadInteger() != static_cast<std::int32_t>(kSetBytes)) {
          FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, kTextIndex);
        }
        chain.Read(set->Bits.data(), kSetBytes);
      }
    }
  }
  FParamsChanged = false;
}

const TLanguageStringList& TCursorTextIndex::GetStopWords() {
  LoadTextIndexParams();
  return FStopWords;
}

TCharSet TCursorTextIndex::GetSpaceChars() {
  LoadTextIndexParams();
  return FSpaceChars;
}

TCharSet TCursorTextIndex::GetIncludeChars() {
  LoadTextIndexParams();
  return FIncludeChars;
}

void TCursorTextIndex::SetTextIndexParams(const TLanguageStringList* stopWords,
                                          const TCharSet& spaceChars,
                                          const TCharSet& includeChars) {
  if (stopWords != nullptr) {
    FStopWords = *stopWords;
    FStopWords.Duplicates = TDuplicates::dupIgnore;
    FStopWords.SetSorted(true);
  } else {
    FStopWords.Clear();
  }
  FSpaceChars = spaceChars;
  FIncludeChars = includeChars;
  // What was set is what the cursor holds: a later load must not read the old values over it.
  FParamsLoaded = true;
  FParamsChanged = true;
}

void TCursorTextIndex::WriteTextIndexParams() {
  if (!FParamsChanged || !FOpen || FTable == nullptr) return;
  CheckLocal();
  CheckWritable();
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  // The chain's pages and the header that names them reach the disk together, or not at all
  // (FileChange.h).
  ChangeTableInPlace(*FTable, FQueryResult, [this] {
    TParamsChain chain(Self(), FTable->IndexFile());
    chain.OpenForWriting();
    chain.WriteInteger(FStopWords.Count());
    for (const auto& item : FStopWords.Items()) {
      const auto length =
          static_cast<std::uint32_t>(std::min<std::size_t>(item.Text.size(), kPageBodySize));
      chain.WriteInteger(static_cast<std::int32_t>(length));
      chain.Write(item.Text.data(), length);
    }
    for (const TCharSet* set : {&FSpaceChars, &FIncludeChars}) {
      chain.WriteInteger(static_cast<std::int32_t>(kSetBytes));
      chain.Write(set->Bits.data(), kSetBytes);
    }
    chain.FinishWriting();
    Self().FlushBuffers({.Index = true});
  });
  FParamsChanged = false;
}

}  // namespace engine
