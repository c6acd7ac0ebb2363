// Requests from the client to the server, and how they are written and read.
//
// A request is one message:
//   text     version ("kbmMW_1.0"; checked by the server without regard to case)
//   text     service name, text session name, u8 kind (1 rows, 2 execute, 3 resolve, 4 logon)
//   rows, execute: text statement ("@" and a query name, or SQL with :named parameters; at
//            most MaxStatement bytes), params
//   logon:   text user, text password (the only place the plain password travels)
//   resolve: u8 all-or-nothing (0 or 1), u32 count of statements to run first, each a text
//            statement and params; then per dataset u8 1 and the dataset header (text
//            statement, text table name, text key fields, field definitions) followed by its
//            changes, each u8 1 and the change (u8 kind 1 insert, 2 modify, 3 delete; an
//            insert's new values, a modification's old then new values, a deletion's old
//            values: one value per field), and u8 0 after the last change; u8 0 after the
//            last dataset
// params: u32 count (at most MaxParams), each a text name and a value. Texts other than
// statements are bounded by MaxName. The message ends there: anything after it is an error.
// The server reads the datasets and changes as the service asks for them, so a change log of any
// length passes through frames of bounded size and is never held whole by the reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FrameIO.h"
#include "platform/net/WireValue.h"

namespace platform {

// The version every request and reply of this link carries.
inline constexpr std::string_view kLinkVersion = "kbmMW_1.0";

enum class RequestKind : std::uint8_t { Rows = 1, Execute = 2, Resolve = 3, Logon = 4 };

struct WireParam {
  std::string Name;
  WireValue Val;
  friend bool operator==(const WireParam&, const WireParam&) = default;
};

struct PreStatement {
  std::string Statement;
  std::vector<WireParam> Params;
  friend bool operator==(const PreStatement&, const PreStatement&) = default;
};

struct RequestHeader {
  std::string Version{kLinkVersion};
  std::string Service;
  std::string Session;
  RequestKind Kind = RequestKind::Rows;
  std::string Statement;                    // rows, execute
  std::vector<WireParam> Params;            // rows, execute
  std::string User;                         // logon
  std::string Password;                     // logon
  bool AllOrNothing = false;                // resolve
  std::vector<PreStatement> PreStatements;  // resolve: run first, in the same transaction
  friend bool operator==(const RequestHeader&, const RequestHeader&) = default;
};

enum class WireChangeKind : std::uint8_t { Insert = 1, Modify = 2, Delete = 3 };

struct Change {
  WireChangeKind Kind = WireChangeKind::Insert;
  std::vector<WireValue> OldValues;  // modify, delete: one per field
  std::vector<WireValue> NewValues;  // insert, modify: one per field
  friend bool operator==(const Change&, const Change&) = default;
};

struct DatasetHeader {
  std::string Statement;  // the statement the rows came from ("@name" or SQL)
  std::string TableName;  // "*" or empty: the one stored with a named query
  std::string KeyFields;  // "a;b", "*" for every field, or empty
  std::vector<WireFieldDef> Fields;
  friend bool operator==(const DatasetHeader&, const DatasetHeader&) = default;
};

struct ResolveDataset {
  DatasetHeader Header;
  std::vector<Change> Changes;
  // Changes made while the request is written, after those of Changes: each call fills the next
  // one (the same object every time) and returns false after the last. Each change is written
  // as soon as it is made and kept nowhere, so a change log of any length leaves through frames
  // of bounded size.
  std::function<bool(Change&)> MoreChanges;
};

// A whole request as the client builds it.
struct Request {
  RequestHeader Header;
  std::vector<ResolveDataset> Datasets;  // resolve
};

// Writes the whole request as one message. Throws std::invalid_argument for a change whose value
// count differs from its dataset's fields: before the first byte for those of Changes, where it
// stands for one of MoreChanges (which may also raise): frames of the message may have left by
// then, and the link is no longer usable.
void WriteRequest(MessageWriter& out, const Request& request);

// Reads one request message step by step, as the server serves it. Borrows the reader.
class RequestReader {
 public:
  explicit RequestReader(MessageReader& in) : in_(in) {}

  // Reads everything before the datasets. For a request other than a resolve the message must
  // end there. Throws EWireError for bytes that break the layout or the bounds.
  RequestHeader ReadHeader();
  // ReadHeader in two steps: the version, service, session and kind; then the rest of the
  // header (a server may refuse a request by its kind before reading its body).
  RequestHeader ReadStart();
  void ReadBody(RequestHeader& h);
  // The next dataset of a resolve; false after the last.
  bool NextDataset(DatasetHeader& header);
  // The next change of the current dataset; false after its last.
  bool NextChange(Change& change);
  // Reads and drops what is left of the message.
  void SkipRest();
  // True when the whole message has been read.
  bool Consumed() const { return consumed_; }

 private:
  MessageReader& in_;
  std::size_t fieldCount_ = 0;
  bool inDataset_ = false;
  bool consumed_ = false;
};

}  // namespace platform
