// A stream over one BLOB field of a dataset's current row: read, write, seek and truncate the
// field's bytes in place, without copying the whole BLOB into a value.
//
// The stream opens the field's BLOB on the row the field reads in the dataset's state (the
// active row in browse, edit and insert). Writing needs the dataset in edit or insert state;
// the written bytes stay in the cursor's BLOB buffer until the row is posted or cancelled.
// The bytes are the engine's: a memo's text is Windows-1252.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Field;
}

namespace engine {

class TQUENTODataSet;

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TQUENTOBlobStream {
 public:
  // Opens the field's BLOB (the field must belong to a TQUENTODataSet that is open and, for
  // writing, editing). bmWrite empties the BLOB first. The field outlives the stream.
  TQUENTOBlobStream(platform::Field& field, TBlobStreamMode mode);
  // Frees the BLOB unless it was modified (then the row keeps it until posted or cancelled);
  // a modified stream sends the field-change notice.
  ~TQUENTOBlobStream();
  TQUENTOBlobStream(const TQUENTOBlobStream&) = delete;
  TQUENTOBlobStream& operator=(const TQUENTOBlobStream&) = delete;

  // Reads up to count bytes at the position; returns the bytes read (0 at the end).
  std::uint32_t Read(void* buffer, std::uint32_t count);
  // Writes count bytes at the position; returns count.
  std::uint32_t Write(const void* buffer, std::uint32_t count);
  // The new position.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
  // Cuts (or extends with zero bytes) the BLOB at the position.
  void Truncate();
  std::int64_t Size();
  std::int64_t Position() const { return position_; }
  // The whole content from the start.
  std::string ReadAll();

 private:
  platform::Field& field_;
  TQUENTODataSet& dataSet_;
  std::uint16_t fieldNo_;
  std::uint8_t* record_ = nullptr;
  bool opened_ = false;
  bool modified_ = false;
  std::uint32_t position_ = 0;
};

}  // namespace engine
