// The table cursor's full-text index "Sys Text" (a layer of TDataCursor, see CursorState.h): its
// parameters (stop words, space and include characters, kept on the parameters pages of index 32)
// and the words' keys that the record operations keep. Definitions in CursorTextIndex.cpp and
// CursorTextParams.cpp.
#pragma once

#include "engine/storage/CursorBlobAccess.h"

namespace engine {

class TCursorTextIndex : public TCursorBlobAccess {
 public:
  using TCursorBlobAccess::TCursorBlobAccess;

  // ---- Text-index parameters ----
  void LoadTextIndexParams();
  const TLanguageStringList& GetStopWords();
  TCharSet GetSpaceChars();
  TCharSet GetIncludeChars();
  // The list gets a copy of StopWords (emptied when null), both sets are copied; marked
  // changed, written at Close.
  void SetTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                          const TCharSet& includeChars);
  void WriteTextIndexParams();

  // ---- Full-text index "Sys Text" (CursorTextIndex.cpp; local sessions) ----
  // One key per distinct word, not a stop word, per field of index 32 per record (68 bytes:
  // 1, the field number, the upper-cased word, the record's auto-increment slot), stored with
  // the record number. The record-level routines do nothing when index 32 has no fields.
  // The distinct words of Text (sorted, case-insensitive by the table's language, each with
  // its count); with Wildcards "*" is kept inside words.
  void ParseWords(std::string_view text, bool wildcards, TLanguageStringList& list);
  // Whether the field (by its FieldNo) is one of index 32's fields.
  bool IsTextIndexField(std::uint16_t fieldNo);
  void AddWords(std::uint16_t fieldNo, std::string_view text, std::int32_t recordNo,
                std::int32_t autoInc);
  // 8965 when a word's key is missing.
  void RemoveWords(std::uint16_t fieldNo, std::string_view text, std::int32_t autoInc);
  // Deletes the keys of the old words and inserts those of the new ones; words in both keep
  // their keys when the auto-increment value stays. Whether a key changed.
  bool ReplaceWords(std::uint16_t fieldNo, std::string_view newText, std::int32_t recordNo,
                    std::int32_t oldAutoInc, std::int32_t newAutoInc, std::string_view oldText);
  // AppendRecord: the words of the new record (memo words from the open buffers it names).
  void AddTextIndexKeys(const std::uint8_t* record);
  // ModifyRecord, before OldRecord (the stored version) is overwritten; whether index 32
  // changed. A memo that is not rewritten keeps its keys unless the auto-increment value moves;
  // then its stored text is read and its keys move too.
  bool UpdateTextIndexKeys(const std::uint8_t* newRecord, const std::uint8_t* oldRecord);
  // DeleteRecord: the record's words (memo words from the stored texts).
  void RemoveTextIndexKeys(const std::uint8_t* record);
  // The words of a record copied into a new table, its memos read from the BLOB file.
  void IndexRecordText(std::uint8_t* record);
  // TEXTSEARCH: every search word (stop words ignored; "P*" any word starting with P, "*" any
  // word) occurs in Text. An empty search text matches every text.
  bool TextSearch(std::string_view searchText, std::string_view text);
  // TEXTOCCURS: the occurrences in Text of the distinct search words, summed.
  std::int32_t TextOccurs(std::string_view searchText, std::string_view text);
  // The records whose field (by FieldNo) holds Word, or a word starting with Word's text
  // before a final "*", found through index 32; Bitmap covers the table's records. Stop words
  // are not indexed: false (Bitmap untouched) when the field is not indexed or Word is, or may
  // match, a stop word, as then only the record-by-record evaluation gives the answer.
  bool FindWordRecords(std::uint16_t fieldNo, std::string_view word, TRecordsBitmap& bitmap);
  // The records for which TEXTSEARCH(SearchText, field) holds, through index 32, the same set
  // as the record-by-record evaluation; false when the index cannot give it (see above, or no
  // search word to look for).
  bool TextSearchRecords(std::uint16_t fieldNo, std::string_view searchText,
                         TRecordsBitmap& bitmap);

 protected:
  // Text-index parameters from / to the parameters pages of index 32.
  void ReadTextIndexParams();
  // The descriptors of index 32's fields, in order.
  std::vector<TFieldDesc> TextIndexFields();
  // The key of Word of field FieldNo with auto-increment value AutoInc (68 bytes at Key).
  void BuildTextKey(std::uint16_t fieldNo, std::string_view word, std::int32_t autoInc,
                    std::uint8_t* key) const;
  TIndexKeyOrder TextKeyOrder() const;
  bool IsStopWord(std::string_view word);
  // The text of a memo of Record as stored (an open buffer's contents at open, else the
  // chain's), and as Record will store it.
  std::string StoredMemoText(const TFieldDesc& desc, const std::uint8_t* record);
  // Visit(FieldNo, Text) for each text-index field of Record that holds a text: a string
  // field's value unless NULL, a memo's text as MemoText gives it (none when empty).
  void VisitIndexedTexts(const std::uint8_t* record,
                         const std::function<std::string(const TFieldDesc&)>& memoText,
                         const std::function<void(std::uint16_t, std::string_view)>& visit);

  // Text-index parameters.
  TLanguageStringList FStopWords;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
  bool FParamsChanged = false;
  bool FParamsLoaded = false;
};

}  // namespace engine
