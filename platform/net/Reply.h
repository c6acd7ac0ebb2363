// Replies from the server to the client, and how they are written and read.
//
// A reply is one message: text version (the request's, "kbmMW_1.0"), then sections, each a u8
// tag and its contents:
//   1 fields          text stream version "1.04", field definitions; at most once, before rows
//   2 row             one value per field
//   3 resolve error   u32 dataset, u32 row (0-based, in the order sent), i32 error type, text
//                     message
//   4 refreshed row   u32 dataset, u32 row, u32 count (at most MaxFields) and the values: a row
//                     as the server wrote it (new auto-increment keys, for instance)
//   5 logon           u8 outcome, u8 flags (bit 0 accepted, bit 1 administrator, bit 2 may read
//                     and write the whole template), text user name, u16 count and u16 action ids
//   6 end             u8 failed (0 or 1), i32 error code, text error message, i64 rows affected;
//                     always the last section, and the message ends with it
// Rows stream as the server produces them; a failure that comes after some rows ends the reply
// with the failure, and the client drops the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FrameIO.h"
#include "platform/net/WireValue.h"
#include "platform/security/Logon.h"

namespace platform {

// The version of the result stream inside a reply.
inline constexpr std::string_view kStreamVersion = "1.04";

struct ResolveError {
  std::uint32_t Dataset = 0;
  std::uint32_t Row = 0;
  std::int32_t ErrorType = 0;
  std::string Message;
  friend bool operator==(const ResolveError&, const ResolveError&) = default;
};

struct RefreshedRow {
  std::uint32_t Dataset = 0;
  std::uint32_t Row = 0;
  std::vector<WireValue> Values;
  friend bool operator==(const RefreshedRow&, const RefreshedRow&) = default;
};

struct LogonReply {
  LogonOutcome Outcome = LogonOutcome::TemplateUnreachable;
  bool Accepted = false;
  bool Administrator = false;
  bool WholeTemplate = false;  // may read and write the whole security template
  std::string UserName;
  RightList Rights;
  friend bool operator==(const LogonReply&, const LogonReply&) = default;
};

// What a reply brought, in plain form: field definitions and rows of typed values (a dataset on
// the client wraps them), resolve outcomes, the logon answer.
struct ClientResult {
  bool HasFields = false;
  std::vector<WireFieldDef> Fields;
  std::vector<WireRow> Rows;
  std::vector<ResolveError> ResolveErrors;
  std::vector<RefreshedRow> RefreshedRows;
  std::int64_t RowsAffected = 0;
  std::optional<LogonReply> Logon;
};

// Takes the rows of a reply one by one instead of keeping them in the result.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Fields(const std::vector<WireFieldDef>& fields) = 0;
  virtual void AddRow(WireRow&& row) = 0;
};

// Rows encoded ahead of the reply, each as its row section: BeginRow, then one value per field
// written to the buffer it returns. A batch of rows read under one hold of the engine is
// encoded this way and handed to the reply after the hold.
class EncodedRows {
 public:
  WireBuffer& BeginRow();
  std::size_t Count() const { return count_; }
  std::string_view Bytes() const { return buffer_.View(); }
  void Clear() {
    buffer_.Clear();
    count_ = 0;
  }

 private:
  WireBuffer buffer_;
  std::size_t count_ = 0;
};

// Writes one reply into a message writer, which it borrows.
class ReplyWriter {
 public:
  ReplyWriter(MessageWriter& out, std::string_view version);

  // Throws std::logic_error when fields were sent already.
  void Fields(const std::vector<WireFieldDef>& fields);
  // Throws std::logic_error before Fields or for a row whose value count differs.
  void AddRow(const WireRow& row);
  // Rows encoded ahead, one value per field each (their writer answers for the count). Throws
  // std::logic_error before Fields.
  void AddRows(const EncodedRows& rows);
  void AddResolveError(const ResolveError& error);
  void AddRefreshedRow(const RefreshedRow& row);
  void Logon(const LogonReply& logon);
  // Ends the reply and its message.
  void End(bool failed, std::int32_t code, std::string_view message, std::int64_t rowsAffected);

 private:
  MessageWriter& out_;
  bool hasFields_ = false;
  std::size_t fieldCount_ = 0;
};

// Reads one reply message (after MessageReader::BeginMessage). Rows go to `sink` when given,
// else into the result. Throws EWireError for a reply that breaks the layout or the bounds,
// ELinkError when its version is not `version` (compared without case) or its stream version
// not "1.04", and ERequestError with the server's code and text when the reply ends in failure
// (the message has then been read to its end).
ClientResult ReadReply(MessageReader& in, std::string_view version, RowSink* sink);

// Compares two names or versions without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

}  // namespace platform
