// The table cursor's BLOB operations (a layer of TDataCursor, see CursorState.h): the six
// operations on a BLOB field of a record buffer and the steps of the record writes that save the
// open buffers. The buffers themselves are TCursorBlobs' (CursorBlobs.h), owned by the cursor.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/storage/CursorNavigation.h"

namespace engine {

class TCursorBlobAccess : public TCursorNavigation {
 public:
  using TCursorNavigation::TCursorNavigation;

  // ---- BLOBs (CursorBlobAccess.cpp) ----
  // Field is a number of the cursor's field list, or of the table's stored list when TableDesc
  // is set; Record is the caller's record buffer, whose field gets the open buffer's handle.
  // The six BLOB operations return 0 or a code: 10753 for a field that is not a BLOB, 10030
  // for a handle that is not an open buffer of this cursor; they raise only what the file
  // raises (8708, 8711, 8963 while loading), or in a remote session a refusing reply. A remote
  // server of 31100 or later sends a whole BLOB at open and the cursor's buffer serves the rest;
  // an older one answers each operation and the record holds the server's handle.
  // Opens the BLOB of the field (9998 for a negative handle that is no open buffer, 9494 when
  // 128 are open); an open BLOB is shared and its opens counted. Size receives its length.
  std::uint16_t OpenBlob(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                         bool autoFree, bool tableDesc, std::uint8_t mode);
  // Ends one open; the last one frees the buffer (its changes abandoned) and puts the stored
  // first block back into the record.
  // ServerFlag is only passed on to a remote server.
  std::uint16_t FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                         bool serverFlag = false);
  // Copies Count bytes from Offset; past the end 8711 with the bytes up to the end copied.
  std::uint16_t GetBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                        std::uint32_t& countRead, std::uint32_t count, std::uint8_t* destination,
                        std::uint32_t offset);
  // Writes Count bytes at Offset, extending the BLOB with zero bytes as needed; 9998 when the
  // BLOB would pass 2147483647 bytes.
  std::uint16_t PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                        std::uint32_t count, const std::uint8_t* source, std::uint32_t offset);
  // Cuts or extends (zero bytes) the BLOB; size 0 makes the field NULL. 9998 as PutBlob.
  std::uint16_t TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                             std::uint32_t newSize);
  std::uint16_t GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                            std::uint32_t& size);
  // Replaces the contents of an open BLOB by Data, which the buffer takes over: what
  // TruncateBlob to 0 and PutBlob of Data at 0 do, without copying the bytes. 9998 as PutBlob.
  std::uint16_t ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                            std::vector<std::uint8_t> data);
  // The whole BLOB of the field into Data, as an open for reading, a GetBlob of all its bytes
  // and a free give it, without opening a buffer: an open buffer's contents are copied, a stored
  // chain is read straight into Data (raising as OpenBlob does while loading). For a local
  // table; returns the codes OpenBlob would.
  std::uint16_t ReadWholeBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                              std::string& data);
  // Frees every open buffer (All), or the auto-free ones. Records holding their handles are
  // not touched: those handles become invalid. Remote: the server is told unless LocalOnly
  // (an older server, which keeps the buffers, always).
  void FreeAllBlobs(bool all, bool localOnly = false);
  // Frees the buffers whose handles Record's BLOB fields hold (raises a non-zero code).
  void ResetBlobFields(std::uint8_t* record);
  // Opens every stored BLOB field of Record (auto-free, write) and truncates it to 0 (raises a
  // non-zero code): the record's BLOBs are freed when it is written.
  void ClearBlobs(std::uint8_t* record);
  // The record writes, on Record (a whole record of the table) about to be written: the open
  // buffers Record's BLOB fields name that must be written (changed, or holding another
  // record's chain) get new sequence numbers, stored in Record; they are written (an empty one
  // frees its chain); Record's handles become their first blocks (whether a BLOB was written).
  void AssignBlobSequence(std::uint8_t* record);
  bool SaveBlobBuffers(const std::uint8_t* record);
  void UpdateBlobFields(std::uint8_t* record);
  // Whether Reference names an open buffer of this cursor.
  bool IsOpenBlob(std::int32_t reference);
  // The contents of BLOB field Desc (a descriptor of this table) of Record: an open buffer's,
  // or the stored chain's; false for a NULL field.
  bool ReadBlobContents(const TFieldDesc& desc, const std::uint8_t* record,
                        std::vector<std::uint8_t>& data);
  // The cursor's open BLOB buffers (made on first use).
  TCursorBlobs& Blobs();
  void CheckBlobResult(std::uint16_t code, std::string_view fieldName) const;
  // The BLOB blocks that hold Size bytes.
  std::uint32_t GetBlockCount(std::uint32_t size);

 protected:
  // The largest BLOB a buffer holds.
  static constexpr std::uint64_t kMaxBlobSize = INT32_MAX;
  // The BLOB operations over the cursor's buffers (TLocalCursor; a remote cursor too when its
  // server keeps BLOBs whole, TRemoteCursor::KeepsBlobs). The cursor has checked it is open.
  // OpenBlobLocal reads under the cursor's read access; OpenBlobBuffer is the open without it.
  std::uint16_t OpenBlobLocal(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                              bool autoFree, bool tableDesc, std::uint8_t mode);
  std::uint16_t OpenBlobBuffer(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                               bool autoFree, bool tableDesc, std::uint8_t mode);
  // Loads a new buffer from the table's chain (Handle its first block, 0 for none), keeping the
  // old text of a memo in the full-text index.
  void LoadBlobBufferLocal(TBlobBuffer& buffer, const TFieldDesc& desc, std::int32_t handle);
  std::uint16_t FreeBlobLocal(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                              bool serverFlag);
  std::uint16_t GetBlobLocal(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                             std::uint32_t& countRead, std::uint32_t count,
                             std::uint8_t* destination, std::uint32_t offset);
  std::uint16_t PutBlobLocal(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                             std::uint32_t count, const std::uint8_t* source, std::uint32_t offset);
  std::uint16_t TruncateBlobLocal(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                  std::uint32_t newSize);
  std::uint16_t ReplaceBlobLocal(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                 std::vector<std::uint8_t> data);
  std::uint16_t GetBlobSizeLocal(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                                 std::uint32_t& size);
  // Frees the cursor's buffers (FreeAllBlobs).
  void FreeAllBlobsLocal(bool all);
  // BLOB and text-index helpers.
  // The descriptor of a BLOB operation's field; null when it is not a BLOB field.
  const TFieldDesc* BlobFieldDesc(std::uint16_t fieldNo, bool tableDesc) const;
  // The open buffer Record's field names; null with Code set (10753, 10030) otherwise.
  TBlobBuffer* OpenBlobOf(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                          std::uint16_t& code);
  // Puts Handle into the field (BlobEmpty: an open handle of an empty BLOB leaves it NULL).
  void StoreBlobHandle(const TFieldDesc& desc, std::uint8_t* record, std::int32_t handle,
                       bool blobEmpty) const;
  // Whether the open buffer must be written with record RecordNo.
  static bool BlobNeedsWrite(const TBlobBuffer& buffer, std::int32_t recordNo);
};

}  // namespace engine
