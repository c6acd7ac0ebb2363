// The full-text index "Sys Text" (index 32) of a table cursor and the text predicates TEXTSEARCH
// and TEXTOCCURS.
//
// Key layout (68 bytes): byte 0 is 1; bytes 1-2 the field number (WordToKey); bytes 3-63 the
// word, upper-cased by the table's language, zero-padded; bytes 64-67 the record's
// auto-increment slot (IntegerToKey). Each key is stored with the record number. A field holds
// one key per distinct word that is not a stop word: the index and the record-by-record
// evaluation split texts with the same routine (ParseWords), so a word the index finds is a
// word TEXTSEARCH finds in the record.
//
// The record-level routines run inside the record operations, under the table's write lock, and
// keep index 32 through the cursor's upkeep path: the active index and the position stay as
// they are.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/LocaleText.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexWalk.h"

namespace engine {

namespace {

std::string_view TextOfField(const std::uint8_t* value) {
  const char* chars = reinterpret_cast<const char*>(value);
  return std::string_view(chars, strnlen(chars, kMaxFieldSize));
}

std::string_view TextOfBytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {};
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  return std::string_view(chars, strnlen(chars, bytes.size()));
}

std::int32_t HandleOf(const TFieldDesc& desc, const std::uint8_t* record) {
  std::int32_t handle;
  std::memcpy(&handle, record + desc.Offset + 1, 4);
  return handle;
}

// The word of a full-text key (bytes 3-63, up to the first zero).
std::string_view WordOfKey(const std::uint8_t* key) {
  const char* chars = reinterpret_cast<const char*>(key + 3);
  return std::string_view(chars, strnlen(chars, kMaxTextWordLength));
}

bool EndsWithStar(std::string_view word) {
  return !word.empty() && word.back() == '*';
}

}  // namespace

// ---- Words and keys ----

void TCursorTextIndex::ParseWords(std::string_view text, bool wildcards,
                                  TLanguageStringList& list) {
  LoadTextIndexParams();
  list.Clear();
  list.SetLanguage(FLanguageId, FSortId);
  list.Duplicates = TDuplicates::dupIgnore;
  list.SetSorted(true);
  ParseTextWords(text, list, wildcards, FIncludeChars, FSpaceChars);
}

bool TCursorTextIndex::IsStopWord(std::string_view word) {
  int index = 0;
  return GetStopWords().Find(word, index);
}

std::vector<TFieldDesc> TCursorTextIndex::TextIndexFields() {
  CheckOpen();
  const TIndexDesc desc = FTable->IndexFile().GetIndexDescriptor(kTextIndex);
  std::vector<TFieldDesc> fields;
  for (std::size_t f = 0; f < kMaxIndexFields && desc.FieldNumbers[f] != 0; ++f) {
    TFieldDesc field;
    if (!FTable->DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field)) {
      FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, kTextIndex);
    }
    fields.push_back(field);
  }
  return fields;
}

bool TCursorTextIndex::IsTextIndexField(std::uint16_t fieldNo) {
  CheckOpen();
  const TIndexDesc desc = FTable->IndexFile().GetIndexDescriptor(kTextIndex);
  for (std::size_t f = 0; f < kMaxIndexFields && desc.FieldNumbers[f] != 0; ++f) {
    if (desc.FieldNumbers[f] == fieldNo) return true;
  }
  return false;
}

TIndexKeyOrder TCursorTextIndex::TextKeyOrder() const {
  TKeyDesc keyDesc;
  keyDesc.LanguageId = FLanguageId;
  keyDesc.SortId = FSortId;
  return TIndexKeyOrder(kTextIndex, std::move(keyDesc));
}

void TCursorTextIndex::BuildTextKey(std::uint16_t fieldNo, std::string_view word,
                                    std::int32_t autoInc, std::uint8_t* key) const {
  std::memset(key, 0, kTextKeySize);
  key[0] = 1;
  WordToKey(fieldNo, key + 1);
  std::string upper(word.substr(0, kMaxTextWordLength));
  LocaleUpperCase(FLanguageId, FSortId, upper);
  std::memcpy(key + 3, upper.data(), std::min(upper.size(), kMaxTextWordLength));
  IntegerToKey(autoInc, key + 64);
}

void TCursorTextIndex::AddWords(std::uint16_t fieldNo, std::string_view text, std::int32_t recordNo,
                                std::int32_t autoInc) {
  TLanguageStringList words;
  ParseWords(text, false, words);
  const TIndexKeyOrder order = TextKeyOrder();
  TIndexPages pages(FTable->IndexFile(), &Self(), kTextIndex);
  TKeyBuffer key{};
  for (const auto& item : words.Items()) {
    if (IsStopWord(item.Text)) continue;
    BuildTextKey(fieldNo, item.Text, autoInc, key.data());
    TIndexTree(pages, order, FUpkeepPath)
        .InsertKey(key.data(), static_cast<std::uint32_t>(recordNo));
  }
}

void TCursorTextIndex::RemoveWords(std::uint16_t fieldNo, std::string_view text,
                                   std::int32_t autoInc) {
  TLanguageStringList words;
  ParseWords(text, false, words);
  const TIndexKeyOrder order = TextKeyOrder();
  TIndexPages pages(FTable->IndexFile(), &Self(), kTextIndex);
  TKeyBuffer key{};
  for (const auto& item : words.Items()) {
    if (IsStopWord(item.Text)) continue;
    BuildTextKey(fieldNo, item.Text, autoInc, key.data());
    TIndexTree(pages, order, FUpkeepPath).DeleteKey(key.data());
  }
}

bool TCursorTextIndex::ReplaceWords(std::uint16_t fieldNo, std::string_view newText,
                                    std::int32_t recordNo, std::int32_t oldAutoInc,
                                    std::int32_t newAutoInc, std::string_view oldText) {
  TLanguageStringList newWords;
  TLanguageStringList oldWords;
  ParseWords(newText, false, newWords);
  ParseWords(oldText, false, oldWords);
  if (oldAutoInc == newAutoInc) {
    for (int i = oldWords.Count(); i-- > 0;) {
      int index = 0;
      if (newWords.Find(oldWords.Strings(i), index)) {
        newWords.Delete(index);
        oldWords.Delete(i);
      }
    }
  }
  const TIndexKeyOrder order = TextKeyOrder();
  TIndexPages pages(FTable->IndexFile(), &Self(), kTextIndex);
  TKeyBuffer key{};
  bool changed = false;
  for (const auto& item : oldWords.Items()) {
    if (IsStopWord(item.Text)) continue;
    BuildTextKey(fieldNo, item.Text, oldAutoInc, key.data());
    TIndexTree(pages, order, FUpkeepPath).DeleteKey(key.data());
    changed = true;
  }
  for (const auto& item : newWords.Items()) {
    if (IsStopWord(item.Text)) continue;
    BuildTextKey(fieldNo, item.Text, newAutoInc, key.data());
    TIndexTree(pages, order, FUpkeepPath)
        .InsertKey(key.data(), static_cast<std::uint32_t>(recordNo));
    changed = true;
  }
  return changed;
}

// ---- Record-level upkeep ----

std::string TCursorTextIndex::StoredMemoText(const TFieldDesc& desc, const std::uint8_t* record) {
  const std::int32_t handle = HandleOf(desc, record);
  if (handle < 0) {
    const TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    return std::string(
        TextOfBytes(buffer->HasOldData() ? buffer->GetOldData() : buffer->GetData()));
  }
  std::vector<std::uint8_t> data;
  ReadBlobContents(desc, record, data);
  return std::string(TextOfBytes(data));
}

void TCursorTextIndex::VisitIndexedTexts(
    const std::uint8_t* record, const std::function<std::string(const TFieldDesc&)>& memoText,
    const std::function<void(std::uint16_t, std::string_view)>& visit) {
  for (const TFieldDesc& desc : TextIndexFields()) {
    if (desc.FieldType == fldString) {
      std::uint8_t value[kMaxFieldSize + 1] = {};
      bool isNull = false;
      ReadFieldData(desc, record, isNull, value);
      if (!isNull) visit(desc.FieldNo, TextOfField(value));
      continue;
    }
    const std::string text = memoText(desc);
    if (!text.empty()) visit(desc.FieldNo, text);
  }
}

void TCursorTextIndex::AddTextIndexKeys(const std::uint8_t* record) {
  // A table without a text index has no words to add.
  if (FTable->IndexFile().Header().Indexes[kTextIndex].FieldNumbers[0] == 0) return;
  const std::int32_t recordNo = GetRecordLink(record);
  const std::int32_t autoInc = GetRecordAutoInc(record);
  VisitIndexedTexts(
      record,
      [&](const TFieldDesc& desc) {
        // A memo: the contents of the open buffer the new record names.
        const std::int32_t handle = HandleOf(desc, record);
        if (handle >= 0) return std::string();
        const TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
        if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
        return std::string(TextOfBytes(buffer->GetData()));
      },
      [&](std::uint16_t fieldNo, std::string_view text) {
        AddWords(fieldNo, text, recordNo, autoInc);
      });
}

bool TCursorTextIndex::UpdateTextIndexKeys(const std::uint8_t* newRecord,
                                           const std::uint8_t* oldRecord) {
  // A table without a text index has no words to replace.
  if (FTable->IndexFile().Header().Indexes[kTextIndex].FieldNumbers[0] == 0) return false;
  const std::int32_t recordNo = GetRecordLink(oldRecord);
  const std::int32_t oldAutoInc = GetRecordAutoInc(oldRecord);
  const std::int32_t newAutoInc = GetRecordAutoInc(newRecord);
  bool changed = false;
  for (const TFieldDesc& desc : TextIndexFields()) {
    if (desc.FieldType == fldString) {
      std::uint8_t oldValue[kMaxFieldSize + 1] = {};
      std::uint8_t newValue[kMaxFieldSize + 1] = {};
      bool oldNull = false;
      bool newNull = false;
      ReadFieldData(desc, oldRecord, oldNull, oldValue);
      ReadFieldData(desc, newRecord, newNull, newValue);
      if (oldNull && newNull) continue;
      if (ReplaceWords(desc.FieldNo, TextOfField(newValue), recordNo, oldAutoInc, newAutoInc,
                       TextOfField(oldValue))) {
        changed = true;
      }
      continue;
    }
    // A memo: rewritten when the new record names a buffer that is written with it (or another
    // chain); otherwise its text stays, and its keys move only with the auto-increment value.
    const std::int32_t oldHandle = HandleOf(desc, oldRecord);
    const std::int32_t newHandle = HandleOf(desc, newRecord);
    const TBlobBuffer* buffer = nullptr;
    if (newHandle < 0) {
      buffer = Blobs().Find(NegateInt(newHandle));
      if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    }
    const bool rewritten =
        buffer != nullptr ? BlobNeedsWrite(*buffer, recordNo) : newHandle != oldHandle;
    if (!rewritten && oldAutoInc == newAutoInc) continue;
    // The stored text: the buffer's contents at open when it was opened on this very chain.
    std::string oldText;
    if (buffer != nullptr && buffer->HasOldData() && buffer->RecordNo == recordNo &&
        oldHandle > 0 && buffer->FirstBlock == static_cast<std::uint32_t>(oldHandle)) {
      oldText = TextOfBytes(buffer->GetOldData());
    } else {
      oldText = StoredMemoText(desc, oldRecord);
    }
    std::string newText;
    if (buffer != nullptr) {
      newText = TextOfBytes(buffer->GetData());
    } else if (rewritten) {
      newText = StoredMemoText(desc, newRecord);
    } else {
      newText = oldText;
    }
    if (ReplaceWords(desc.FieldNo, newText, recordNo, oldAutoInc, newAutoInc, oldText)) {
      changed = true;
    }
  }
  return changed;
}

void TCursorTextIndex::RemoveTextIndexKeys(const std::uint8_t* record) {
  const std::int32_t autoInc = GetRecordAutoInc(record);
  VisitIndexedTexts(
      record, [&](const TFieldDesc& desc) { return StoredMemoText(desc, record); },
      [&](std::uint16_t fieldNo, std::string_view text) { RemoveWords(fieldNo, text, autoInc); });
}

void TCursorTextIndex::IndexRecordText(std::uint8_t* record) {
  const std::int32_t recordNo = GetRecordLink(record);
  const std::int32_t autoInc = GetRecordAutoInc(record);
  VisitIndexedTexts(
      record,
      [&](const TFieldDesc& desc) {
        std::vector<std::uint8_t> data;
        ReadBlobContents(desc, record, data);
        return std::string(TextOfBytes(data));
      },
      [&](std::uint16_t fieldNo, std::string_view text) {
        AddWords(fieldNo, text, recordNo, autoInc);
      });
}

// ---- TEXTSEARCH and TEXTOCCURS ----

bool TCursorTextIndex::TextSearch(std::string_view searchText, std::string_view text) {
  TLanguageStringList search;
  TLanguageStringList words;
  ParseWords(searchText, true, search);
  ParseWords(text, false, words);
  for (const auto& item : search.Items()) {
    const std::string& word = item.Text;
    int index = 0;
    if (EndsWithStar(word)) {
      if (word.size() == 1) {
        if (words.Count() == 0) return false;
      } else if (!words.FindPrefix(std::string_view(word).substr(0, word.size() - 1), index)) {
        return false;
      }
    } else if (!IsStopWord(word) && !words.Find(word, index)) {
      return false;
    }
  }
  return true;
}

std::int32_t TCursorTextIndex::TextOccurs(std::string_view searchText, std::string_view text) {
  TLanguageStringList search;
  TLanguageStringList words;
  ParseWords(searchText, true, search);
  ParseWords(text, false, words);
  std::int64_t total = 0;
  for (const auto& item : search.Items()) {
    const std::string& word = item.Text;
    int index = 0;
    if (EndsWithStar(word) && word.size() == 1) {
      for (const auto& found : words.Items()) total += found.Object;
    } else if (EndsWithStar(word)) {
      while (index < words.Count() &&
             words.FindPrefix(std::string_view(word).substr(0, word.size() - 1), index)) {
        total += words.Objects(index);
        ++index;
      }
    } else if (!IsStopWord(word) && words.Find(word, index)) {
      total += words.Objects(index);
    }
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// ---- Records through the index ----

bool TCursorTextIndex::FindWordRecords(std::uint16_t fieldNo, std::string_view word,
                                       TRecordsBitmap& bitmap) {
  CheckOpen();
  CheckLocal();
  if (!IsTextIndexField(fieldNo)) return false;
  const bool prefix = EndsWithStar(word);
  std::string stem(word.substr(0, prefix ? word.size() - 1 : word.size()));
  if (stem.empty() || stem.size() > kMaxTextWordLength) return false;
  // Words and prefixes are matched as the evaluation matches them, case ignored: an upper-cased
  // word may still differ in case from a key the language takes for the same word (a sharp s
  // beside SS, an ordinal indicator beside O).
  const auto startsWith = [&](std::string_view text, std::string_view start) {
    const int result = LocaleMatchPrefix(FLanguageId, FSortId, text, start);
    return (result == -2 ? LocaleMatchPrefix(0, 0, text, start) : result) == 0;
  };
  // A stop word is in no key; a prefix that a stop word starts with may match one.
  if (prefix) {
    for (const auto& item : GetStopWords().Items()) {
      if (startsWith(item.Text, stem)) return false;
    }
  } else if (IsStopWord(stem)) {
    return false;
  }
  TKeyBuffer bound{};
  BuildTextKey(fieldNo, stem, INT32_MIN, bound.data());
  std::string upper = stem;
  LocaleUpperCase(FLanguageId, FSortId, upper);
  // The walk starts at the first key of the word or the prefix in that order; the keys that
  // match follow one another from there.
  const TIndexKeyOrder order = TIndexKeyOrder::TextLookup(FLanguageId, FSortId);
  const auto matches = [&](const std::uint8_t* key) {
    if (std::memcmp(key, bound.data(), 3) != 0) return false;
    const std::string_view keyWord = WordOfKey(key);
    if (prefix) return startsWith(keyWord, upper);
    const int result = LocaleCompareStr(FLanguageId, FSortId, keyWord, upper, 0, true);
    return result == -2 ? keyWord == upper : result == 0;
  };
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  {
    for (;;) {
      bitmap.SetSize(FTable->DataFile().GetLastRecordNumber());
      bitmap.ClearAll();
      TIndexWalk walk(FTable->IndexFile(), &Self(), kTextIndex, order);
      TLeafPos pos(walk.Pages());
      TStep step = walk.SeekFirst(bound.data(), kTextKeySize, pos);
      while (step == TStep::Ok && matches(pos.Key())) {
        const auto record = static_cast<std::int32_t>(pos.Record());
        if (record > 0 && record <= bitmap.Size()) bitmap.SetBit(record);
        step = walk.Next(pos);
      }
      if (step != TStep::Restart) break;
    }
  }
  return true;
}

bool TCursorTextIndex::TextSearchRecords(std::uint16_t fieldNo, std::string_view searchText,
                                         TRecordsBitmap& bitmap) {
  TLanguageStringList search;
  ParseWords(searchText, true, search);
  std::unique_ptr<TRecordsBitmap> words = AllocRecordsBitmap();
  TOnExit release([&words] { ReleaseRecordsBitmap(words); });
  bool first = true;
  bool answered = true;
  {
    for (const auto& item : search.Items()) {
      // A stop word is ignored by the evaluation; it narrows nothing.
      if (!EndsWithStar(item.Text) && IsStopWord(item.Text)) continue;
      if (!FindWordRecords(fieldNo, item.Text, first ? bitmap : *words)) {
        answered = false;
        break;
      }
      if (!first) bitmap.AndWith(*words);
      first = false;
    }
  }
  // Without a word to look for every record passes, NULL texts included: the evaluation's answer.
  return answered && !first;
}

}  // namespace engine
