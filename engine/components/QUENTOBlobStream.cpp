// The BLOB stream; see QUENTOBlobStream.h.
#include "engine/components/QUENTOBlobStream.h"

#include "engine/base/EngineError.h"
#include "engine/components/QUENTODataSet.h"
#include "engine/components/QUENTOSession.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"

namespace engine {

namespace {

// A field without a dataset and one of another dataset class both give null in the pointer cast,
// so both end in the same error.
TQUENTODataSet& DataSetOf(platform::Field& field) {
  auto* ds = dynamic_cast<TQUENTODataSet*>(field.GetDataSet());
  if (ds == nullptr)
    throw platform::EDatabaseError("Field '" + field.FieldName() +
                                   "' does not belong to an engine dataset");
  return *ds;
}

}  // namespace

TQUENTOBlobStream::TQUENTOBlobStream(platform::Field& field, TBlobStreamMode mode)
    : field_(field),
      dataSet_(DataSetOf(field)),
      fieldNo_(static_cast<std::uint16_t>(field.FieldNo())) {
  dataSet_.CheckActive();
  const bool writing = mode != TBlobStreamMode::bmRead;
  if (writing && dataSet_.State() != platform::DataSetState::Edit &&
      dataSet_.State() != platform::DataSetState::Insert)
    throw platform::EDatabaseError("Table is not in edit or insert mode.");
  TEngineRecordBuffer* row = dataSet_.CurrentRecordBuffer();
  // Without a current row the stream stays unopened: reads, writes and Size give 0, and Truncate
  // does nothing.
  if (row == nullptr) return;
  // Points into the row's own buffer and is passed to the cursor by every later call, so that
  // buffer must stay in place while the stream lives.
  record_ = row->Data.data();
  TQUENTOSessionLock lock(dataSet_.CallSession());
  TDataCursor& cursor = *dataSet_.Handle();
  std::uint32_t size = 0;
  // The last argument is 2 for both writing modes and 1 for reading; opened_ is set only once the
  // result has passed the check.
  cursor.CheckBlobResult(cursor.OpenBlob(fieldNo_, record_, size, false, false, writing ? 2 : 1),
                         field.FieldName());
  opened_ = true;
  // The position is still 0 here, so this empties the BLOB and marks the stream modified even if
  // nothing is written afterwards.
  if (mode == TBlobStreamMode::bmWrite) Truncate();
}

TQUENTOBlobStream::~TQUENTOBlobStream() {
  if (!opened_) return;
  try {
    const platform::DataSetState state = dataSet_.State();
    // A modified BLOB stays open in the record, since InternalPost and InternalCancel of the
    // dataset free all BLOB buffers themselves. In the Filter and OldValue states it is freed here
    // regardless.
    if (!modified_ || state == platform::DataSetState::Filter ||
        state == platform::DataSetState::OldValue) {
      TQUENTOSessionLock lock(dataSet_.CallSession());
      dataSet_.Handle()->FreeBlob(fieldNo_, record_, false);
    }
    if (modified_) dataSet_.DataEventNotify(platform::DataEvent::FieldChange, &field_);
  } catch (...) {
    // An exception leaving a destructor would end the program, so it is handed to the platform's
    // handler.
    platform::HandleException(std::current_exception());
  }
}

std::uint32_t TQUENTOBlobStream::Read(void* buffer, std::uint32_t count) {
  if (!opened_) return 0;
  TQUENTOSessionLock lock(dataSet_.CallSession());
  std::uint32_t read = 0;
  const std::uint16_t code = dataSet_.Handle()->GetBlob(
      fieldNo_, record_, false, read, count, static_cast<std::uint8_t*>(buffer), position_);
  if (code == QUENTO_INVALIDBLOBOFFSET) return 0;
  // Reaching the end is no error: with 10 bytes stored, position 8 and count 5, the 2 bytes read
  // are returned and the position becomes 10.
  if (code != QUENTO_NONE && code != QUENTO_ENDOFBLOB) RaiseEngineError(code);
  position_ += read;
  return read;
}

std::uint32_t TQUENTOBlobStream::Write(const void* buffer, std::uint32_t count) {
  if (!opened_) return 0;
  TQUENTOSessionLock lock(dataSet_.CallSession());
  dataSet_.Handle()->CheckBlobResult(
      dataSet_.Handle()->PutBlob(fieldNo_, record_, false, count,
                                 static_cast<const std::uint8_t*>(buffer), position_),
      field_.FieldName());
  position_ += count;
  modified_ = true;
  return count;
}

std::int64_t TQUENTOBlobStream::Size() {
  if (!opened_) return 0;
  TQUENTOSessionLock lock(dataSet_.CallSession());
  std::uint32_t size = 0;
  dataSet_.Handle()->CheckBlobResult(dataSet_.Handle()->GetBlobSize(fieldNo_, record_, false, size),
                                     field_.FieldName());
  return size;
}

// The target is checked before the position changes, so a refused seek leaves it alone. It is not
// compared with the size, so it may lie past the end. With 10 bytes, soEnd and -4 give 6.
std::int64_t TQUENTOBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  const std::int64_t target = base + offset;
  if (target < 0 || target > 0x7fffffff)
    throw platform::EDatabaseError("Invalid BLOB stream position");
  position_ = static_cast<std::uint32_t>(target);
  return position_;
}

void TQUENTOBlobStream::Truncate() {
  if (!opened_) return;
  TQUENTOSessionLock lock(dataSet_.CallSession());
  dataSet_.Handle()->CheckBlobResult(
      dataSet_.Handle()->TruncateBlob(fieldNo_, record_, false, position_), field_.FieldName());
  modified_ = true;
}

std::string TQUENTOBlobStream::ReadAll() {
  Seek(0, TSeekOrigin::soBeginning);
  std::string data(static_cast<std::size_t>(Size()), '\0');
  // Shortens the text to what was really read; the position is left after the last byte read.
  data.resize(Read(data.data(), static_cast<std::uint32_t>(data.size())));
  return data;
}

}  // namespace engine
