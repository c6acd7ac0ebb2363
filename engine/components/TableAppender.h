// Appends records to one table of a database through one cursor, as a run of appends
// (TDataCursor::BeginAppendRun): the records' index keys wait and go in together, one walk of
// each index per run of neighbouring keys instead of a descent per record, and the records past
// the end of the file take no record locks. For a long series of new rows written inside a
// transaction, their values already of the fields' types: no statement, parameter or
// expression is involved.
//
// Nothing but the appender may read or change the table between Flush calls; a record it fails
// to append leaves nothing of itself, and the keys waiting before it go in. One thread at a
// time uses it; it must go before its database closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"

namespace engine {

class TDataCursor;
class TQUENTODatabase;
class TQUENTOSession;

class TTableAppender {
 public:
  // Opens `table` of `database` for records that give values to `fields` (names compared
  // without regard to case). Raises EDatabaseError for a field the table lacks, and the
  // engine's errors for a table it cannot open.
  TTableAppender(TQUENTODatabase& database, const std::string& table,
                 const std::vector<std::string>& fields);
  // Puts in what still waits (a failure there is dropped: Flush reports it) and closes.
  ~TTableAppender();
  TTableAppender(const TTableAppender&) = delete;
  TTableAppender& operator=(const TTableAppender&) = delete;

  // The library type of the field given at position i.
  platform::FieldType FieldType(std::size_t i) const { return types_[i]; }
  // Appends a record whose field i (as given) holds values[i], a NULL or a value of
  // FieldType(i); the table's other fields hold what a new record holds (their defaults).
  // Raises EDatabaseError for a number of values other than the fields', and the engine's
  // errors (a key violation, a required field left NULL...).
  void Append(const std::vector<platform::Value>& values);
  // Puts the waiting keys in: before anything else reads or changes the table, and before the
  // transaction commits. Once keys failed to go in, this and Append raise EDatabaseError: the
  // records appended have lost index entries, and the transaction must go back.
  void Flush();

 private:
  void PutKeysIn();
  void CheckWhole() const;

  TQUENTOSession& session_;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<std::size_t> places_;  // of each field given, among the cursor's descriptors
  std::vector<platform::FieldType> types_;
  std::vector<std::string> names_;
  std::vector<std::uint8_t> record_;
  bool lost_ = false;
};

}  // namespace engine
