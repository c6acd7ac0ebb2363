// Source tables of SQL statements: names and directories from table references.
#include "engine/sql/SourceTable.h"

#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine {

namespace {

// The directory part of a normalised reference: up to its last "/" (or a drive's ":"), without
// trailing delimiters; the root stays "/".
std::string DirectoryPart(const std::string& reference) {
  // For "data/sales/orders" this keeps "data/sales/" and then drops the last delimiter. A
  // reference without a delimiter gives an empty text.
  const std::size_t end = reference.find_last_of("/:");
  if (end == std::string::npos) return {};
  const std::string directory = reference.substr(0, end + 1);
  const std::string trimmed = RemoveTrailingPathDelimiters(directory);
  // For "/orders" trimming can leave nothing, which would read as no directory at all, so the root
  // is put back.
  return trimmed.empty() && directory.front() == '/' ? "/" : trimmed;
}

}  // namespace

TSourceTable::TSourceTable(TDataQuery& query) : Query(query) {}

TSourceTable::~TSourceTable() {
  // What was built on the cursor goes first, then the cursor, and last the directory, since the
  // cursor was created on it.
  Filter.reset();
  while (!Joins.empty()) Joins.pop_back();
  RecordBuffer.clear();
  if (Cursor != nullptr) {
    // A destructor cannot pass a failure of the close on (a header the disk refused): the
    // statement's own error, or its caller's close before, tells it.
    auto close = [this] { Cursor->Close(); };
    scopes::RunLeaving(close, true);
    Cursor.reset();
  }
  if (Directory != nullptr) {
    auto release = [this] { Directory->Session().CloseDirectory(Directory); };
    scopes::RunLeaving(release, true);
  }
}

// Splits a reference into table and database name, and does nothing while the cursor is open.
// InMemory has to be set before the call, as it takes precedence over a path in the reference.
void TSourceTable::SetTableName(std::string_view reference) {
  if (Cursor != nullptr && Cursor->IsOpen()) return;
  const std::string normalized = NormalizePathDelimiters(reference);
  if (normalized == TableName) return;
  TableName = CutShortText(ExtractFileBaseName(normalized, ".DAT"));
  const TDataDirectory& statementDirectory = Query.Statement.Directory;
  const bool tracking = statementDirectory.Session().TrackObjects;
  if (InMemory) {
    DatabaseName = "Memory";
  } else if (ContainsPath(normalized)) {
    const std::string directory = DirectoryPart(normalized);
    // With TrackObjects on, DatabaseName holds a database name, otherwise a path. Open tests the
    // same setting to decide which argument of OpenDirectory receives it.
    DatabaseName = CutShortText(tracking ? StripPathDelimiters(directory) : directory);
  } else {
    DatabaseName =
        CutShortText(tracking ? statementDirectory.DatabaseName() : statementDirectory.Path());
  }
  // The table name serves as correlation name only when none was given, so one set earlier is
  // kept.
  if (CorrelationName.empty()) CorrelationName = TableName;
}

void TSourceTable::Open(bool requestLive) {
  TDataSession& session = Query.Statement.GetSession();
  // A directory obtained by an earlier Open is reused, which matches the single release in the
  // destructor.
  if (Directory == nullptr) {
    if (InMemory) {
      Directory = session.OpenDirectory("Memory", {});
    } else if (session.TrackObjects) {
      Directory = session.OpenDirectory(DatabaseName, {});
    } else {
      Directory = session.OpenDirectory({}, DatabaseName);
    }
  }
  Cursor = std::make_unique<TDataCursor>(*Directory);
  Cursor->SetTableName(TableName);
  // The table is opened for writing only when a live result is requested.
  Cursor->SetReadOnly(!requestLive);
  Cursor->SetExclusive(false);
  Cursor->SetInMemory(InMemory);
  Cursor->SetQuerySource(true);
  TQueryStatement& statement = Query.Statement;
  Cursor->SetPasswordCallback([&statement](TDataCursor&) { return statement.DoPassword(); });
  {
    // The callback holds a reference to the statement and is needed only while opening, so it is
    // removed whether Open succeeds or throws.
    TOnExit forget([this] { Cursor->SetPasswordCallback(nullptr); });
    Cursor->Open();
  }
  Fields = Cursor->FieldDescs();
  // The buffer is sized from the open cursor, so an old one is dropped here and AllocRecordBuffer
  // must follow before a record is read into it.
  RecordBuffer.clear();
}

// Needs a cursor, so Open comes first. Every byte of the buffer is set to zero, including on a
// repeated call.
void TSourceTable::AllocRecordBuffer() {
  RecordBuffer.assign(Cursor->GetRecordSize(), 0);
}

std::uint16_t TSourceTable::GetFieldNumber(std::string_view name) const {
  return Cursor->GetFieldNumber(name);
}

void TSourceTable::SetCorrelationName(std::string_view name) {
  if (Cursor != nullptr && Cursor->IsOpen()) return;
  CorrelationName = CutShortText(name);
}

// Returns -1, 0 or 1, so positions 2 and 5 give -1. Comparing instead of subtracting leaves no
// difference that could overflow.
int CompareSourceTablePositions(const TSourceTable& first, const TSourceTable& second) {
  return first.Position < second.Position ? -1 : first.Position > second.Position ? 1 : 0;
}

// Tables on the same level compare as equal, so this order alone does not separate them.
int CompareSourceTableLevels(const TSourceTable& first, const TSourceTable& second) {
  return first.Level < second.Level ? -1 : first.Level > second.Level ? 1 : 0;
}

}  // namespace engine
