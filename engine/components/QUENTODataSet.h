// The dataset over an engine cursor: adapts one TDataCursor to the dataset layer
// (platform::DataSet), so that forms, grids and the server's query services browse, edit,
// search, filter and range engine tables and results.
//
// Record buffers hold the engine's record image (record-size bytes, an indicator byte before
// each field's value; FieldDesc.h). A row's bookmark is the cursor's position key (key-size
// bytes). Field values convert at this boundary (FieldTypeMap.h): Windows-1252 inside, UTF-8
// above.
//
// Every call into the engine runs under the session's lock (TQUENTOSessionLock), so one thread
// at a time works inside the engine. A stored field value is decoded from the row's own bytes
// and the dataset's copy of the field descriptors, which reads no engine state: without it. The
// filters are engine filters on the cursor: the Filter text as an expression filter, OnFilterRecord
// as a callback filter. Locate and Lookup search through the active index when it fits, else
// through a second cursor on a fitting index (GetLookupCursor), else by a scan of the dataset's own
// cursor (always when a range is set).
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DataCursor.h"
#include "platform/dataset/DataSet.h"

namespace engine {

class TQUENTOSession;
class TFilter;

// One row: the engine record image.
class TEngineRecordBuffer : public platform::RecordBuffer {
 public:
  explicit TEngineRecordBuffer(std::size_t size) : Data(size, 0) {}
  std::unique_ptr<platform::RecordBuffer> Clone() const override {
    return std::make_unique<TEngineRecordBuffer>(*this);
  }
  void Clear() override { std::fill(Data.begin(), Data.end(), 0); }
  std::vector<std::uint8_t> Data;
};

class TQUENTODataSet : public platform::DataSet {
 public:
  TQUENTODataSet();
  ~TQUENTODataSet() override;

  // The engine cursor while open (null when closed), standing on the active row; owned by the
  // dataset unless borrowed.
  TDataCursor* Handle() const;
  // The session whose lock every engine call of this dataset takes.
  virtual TQUENTOSession& CallSession() = 0;
  // The engine descriptor of a data field (its FieldNo); the dataset must be open.
  const TFieldDesc& FieldDesc(const platform::Field& field) const;
  // The record image the fields of this state read (the active row, the key buffer ...); null
  // when none. The BLOB stream works on it.
  TEngineRecordBuffer* CurrentRecordBuffer() const;

  bool AutoDisplayLabels = false;
  bool CopyOnAppend = false;

 protected:
  // The opened cursor (null when it cannot be made: "Error creating table handle.").
  virtual std::unique_ptr<TDataCursor> CreateHandle() = 0;
  // Closes and frees the cursor; a borrowed one (cursorBorrowed_) is only let go, its owner
  // closes it.
  virtual void DestroyHandle();
  // A second cursor whose active index fits the fields, owned by the dataset; null for none.
  virtual TDataCursor* GetLookupCursor(const std::vector<platform::Field*>& keyFields,
                                       bool caseInsensitive);
  virtual void DestroyLookupCursor() {}
  // Last step of opening (the table applies its master range here).
  virtual void PrepareCursor() {}
  // A query's result whose one row a lookup by key holds outside the result table
  // (TDataQuery::RowHeld): the held row's record image (null when the key was not found), and
  // its placement in the table (the cursor then before the row). The dataset serves the row
  // from there while it steps forward from the beginning (heldAt_) and places it before any
  // other use of the cursor.
  virtual const std::uint8_t* HeldRow() const { return nullptr; }
  virtual void PlaceHeldRow() {}
  // The bytes of the held row's BLOB in field FieldNo (null for NULL); read as a copy.
  virtual const std::vector<std::uint8_t>* HeldBlob(std::uint16_t /*fieldNo*/) const {
    return nullptr;
  }
  // Where the cursor's descriptors come from, when the source can vouch that the same cursor
  // under the same token lays its rows out as it did then (a prepared query's own result while
  // its statement stays); 0 when it cannot, and the descriptors are compared byte for byte.
  virtual std::uint64_t LayoutToken() const { return 0; }
  // Whether the index of info fits the key fields (its first fields are them, in order, with
  // the case option asked for when a key field is a text).
  static bool IndexFits(const TActiveIndexInfo& info, const std::vector<platform::Field*>& fields,
                        bool caseInsensitive);

  // Descendant interface of platform::DataSet.
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalAfterFieldsBound() override;
  // A record buffer kept from the last open fits a cursor of the same record size.
  bool KeptBufferFits(const platform::RecordBuffer& buffer) const override;
  std::unique_ptr<platform::RecordBuffer> AllocRecordBuffer() override;
  void InternalInitRecord(platform::RecordBuffer& row) override;
  void InternalFirst() override;
  void InternalLast() override;
  platform::GetResult GetRecord(platform::RecordBuffer& row, platform::GetMode mode) override;
  bool InternalGotoBookmark(const platform::Bookmark& bookmark) override;
  // Leaves the cursor where it is when it already stands on the row (the usual case when
  // stepping through rows), else goes to the row's bookmark.
  void InternalSetToRecord(const platform::RecordBuffer& row) override;
  bool InternalBookmarkValid(const platform::Bookmark& bookmark) override;
  int InternalCompareBookmarks(const platform::Bookmark& a, const platform::Bookmark& b) override;
  int GetRecordCount() override;
  void InternalSetRecNo(int recNo) override;
  int InternalGetRecNo(const platform::RecordBuffer& row) override;
  void InternalRefresh() override;
  platform::Value GetFieldData(const platform::RecordBuffer& row,
                               const platform::Field& field) const override;
  void SetFieldData(platform::RecordBuffer& row, const platform::Field& field,
                    const platform::Value& value) override;
  // Stored integer and text fields straight from the row's bytes, as GetFieldData decodes them.
  bool GetFieldInteger(const platform::RecordBuffer& row, const platform::Field& field,
                       std::int64_t& value) const override;
  bool GetFieldText(const platform::RecordBuffer& row, const platform::Field& field,
                    std::string& text) const override;
  bool InternalCanModify() const override;
  void InternalEdit(platform::RecordBuffer& row) override;
  void InternalPost(platform::RecordBuffer& row, bool inserting) override;
  void InternalCancel(bool wasEditing) override;
  void InternalDelete() override;
  void FilterChanged() override;
  bool LocateRecord(const std::vector<platform::Field*>& keyFields,
                    const std::vector<platform::Value>& values, platform::LocateOptions options,
                    platform::RecordBuffer& found) override;
  std::vector<platform::Field*> GetIndexFields() override;
  void InternalSetRange(const platform::RecordBuffer* start, int startCount,
                        const platform::RecordBuffer* end, int endCount) override;
  void InternalCancelRange() override;
  // Block reads: forward steps serve the rows of a block that one engine call read
  // (ReadRecordBlock); leaving block reads puts the cursor back on the row reached.
  void BlockReadSizeChanged() override;
  bool InternalGotoKey(const platform::RecordBuffer& key, int fieldCount, bool nearest) override;

  // Forward steps in browse state read rows ahead (ReadForwardSteps) and serve them while the
  // table stays unchanged; the cursor then stands further on than the active row. Every other
  // use of the cursor first puts it back on the last row served (SettleCursor).
  void SettleCursor();

  std::unique_ptr<TDataCursor> cursor_;
  // The cursor belongs to someone else (a query's result belongs to its statement): the dataset
  // never closes or frees it.
  bool cursorBorrowed_ = false;
  // The cursor stands at its beginning as CreateHandle's source left it (a query's execution set
  // it there last) and has not been used since: the open's first step needs no SetToBegin.
  // Any settling of the cursor (every other use) clears it.
  bool handleAtBegin_ = false;
  // The cursor was set to its beginning (InternalFirst) and not used since: the next forward
  // step is the first one.
  bool stepFromFirst_ = false;
  // Where the dataset stands in a result whose row is held (HeldRow), the cursor not placed
  // yet: None when no row is held (or it was placed). Set to Before by the open.
  enum class THeldAt : std::uint8_t { None, Before, On, After };
  THeldAt heldAt_ = THeldAt::None;

 private:
  platform::Value ReadBlob(const platform::RecordBuffer& row, const platform::Field& field,
                           const TFieldDesc& desc) const;
  void WriteBlob(std::uint8_t* record, const platform::Field& field, const TFieldDesc& desc,
                 const platform::Value& value);
  // Locate through a lookup filter on the dataset's own cursor (its filters and range
  // applied): the engine tests the records, one compare per key field joined by AND. Key
  // values the filter cannot carry (NULL, BLOB fields) fall back to ScanLocate.
  bool FilterLocate(const std::vector<platform::Field*>& keyFields,
                    const std::vector<platform::Value>& values, platform::LocateOptions options,
                    platform::RecordBuffer& found);
  // Locate by a scan of the dataset's own cursor through the dataset layer.
  bool ScanLocate(const std::vector<platform::Field*>& keyFields,
                  std::vector<platform::Value> values, platform::LocateOptions options,
                  platform::RecordBuffer& found);
  // Reads the cursor's current record into row with its bookmark.
  void ReadCurrentInto(TEngineRecordBuffer& row);
  void DropFilters();

  // Whether forward steps may read ahead: a local cursor in browse state, without strict change
  // detection (every step reads under its own lock) and without a filter event (it runs once per
  // row as the row is reached).
  bool ReadsAhead();
  void ServeAhead(TEngineRecordBuffer& row);
  // A forward step through the held row; places it and puts the cursor where the dataset
  // stands (SettleCursor).
  platform::GetResult StepHeld(TEngineRecordBuffer& row);
  void PlaceHeld();

  std::vector<TFieldDesc> descs_;
  // The cursor and its LayoutToken when descs_ were taken from it.
  const TDataCursor* layoutCursor_ = nullptr;
  std::uint64_t layoutToken_ = 0;
  // Per descriptor, its qualified name and its description in UTF-8 (the fields' origins and
  // display labels); empty until the fields are first bound to these descriptors.
  std::vector<std::string> origins_;
  std::vector<std::string> labels_;
  // The fields of the last open were given these origins.
  bool originsGiven_ = false;
  // The rows read ahead (records, position keys of the size they were read with, the cursor's
  // place at each), how many, how
  // many were served, whether the read reached the end; the forward steps in a row so far.
  std::vector<std::uint8_t> aheadRecords_;
  std::vector<std::uint8_t> aheadKeys_;
  std::vector<TDataCursor::TStepPlace> aheadPlaces_;
  std::size_t aheadKeySize_ = 0;
  int aheadFill_ = 0;
  int aheadPos_ = 0;
  bool aheadEnded_ = false;
  int forwardSteps_ = 0;
  TFilter* expressionFilter_ = nullptr;
  TFilter* callbackFilter_ = nullptr;
  // Rows of the current block (record images one after the other), how many it holds, how
  // many were served, and whether the block read reached the end.
  std::vector<std::uint8_t> block_;
  int blockFill_ = 0;
  int blockPos_ = 0;
  bool blockEnded_ = false;
};

}  // namespace engine
