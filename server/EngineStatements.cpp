// One SQL text run through the query component (see EngineStatements.h).
#include "server/EngineStatements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/base/EngineError.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/net/DataSetWire.h"

namespace server {

namespace {

platform::WireFieldDef WireDefOf(const platform::Field& field) {
  platform::WireFieldDef w;
  w.Name = field.FieldName();
  const auto [type, subType] = engine::EngineFieldType(field.DataType());
  w.Type = type;
  w.SubType = subType;
  if (field.DataType() == platform::FieldType::BCD) {
    w.Scale = static_cast<std::uint16_t>(field.Size());
  } else if (platform::TypeHasSize(field.DataType())) {
    w.Size = static_cast<std::uint32_t>(field.Size());
  }
  w.Required = field.Required();
  w.AutoIncrement = field.DataType() == platform::FieldType::AutoInc;
  return w;
}

std::unique_ptr<engine::TQUENTOQuery> MakeQuery(engine::TQUENTODatabase& database,
                                                const std::string& sql) {
  auto query = std::make_unique<engine::TQUENTOQuery>();
  query->SetSessionName(database.Session().SessionName());
  query->SetDatabaseName(database.DatabaseName());
  query->SetRequestLive(true);
  query->SetReadOnly(true);
  query->SetSQL(sql);
  return query;
}

// Rows read from the engine between two hand-overs to the receiver.
constexpr std::size_t kRowBatch = 64;

bool WordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `word` is `upper` (an upper-case keyword) in any case.
bool IsWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (engine::UpperChar(static_cast<unsigned char>(word[i])) !=
        static_cast<unsigned char>(upper[i])) {
      return false;
    }
  }
  return true;
}

// The words of an SQL text outside its comments and quoted texts and names, as they stand, to
// `visit` until it returns false.
template <typename Visit>
void ForEachWord(const std::string& sql, Visit visit) {
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = sql.find(close, i + 1);
      i = end == std::string::npos ? sql.size() : end + 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string::npos ? sql.size() : end + 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 2;
    } else if (WordChar(c)) {
      std::size_t end = i;
      while (end < sql.size() && WordChar(sql[end])) ++end;
      if (!visit(std::string_view(sql).substr(i, end - i))) return;
      i = end;
    } else {
      ++i;
    }
  }
}

// The first word of an SQL text, upper-cased.
std::string FirstWord(const std::string& sql) {
  std::string first;
  ForEachWord(sql, [&first](std::string_view word) {
    first = engine::UpperText(word);
    return false;
  });
  return first;
}

// Writes the wire value of a non-NULL field from its value bytes (as TDataCursor::GetField gives
// them) straight to `out`: the bytes WriteValue(ValueToWire(DecodeFieldValue(...))) would give,
// without the values in between. False, with nothing written, for a field and type it leaves to
// that path.
bool EncodeWireValue(const engine::TFieldDesc& desc, platform::FieldType type,
                     const std::uint8_t* bytes, platform::WireBuffer& out) {
  using platform::FieldType;
  using platform::ValueKind;
  const auto load = [bytes]<typename T>(T) {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  };
  const auto kind = [&out](ValueKind k) { out.U8(static_cast<std::uint8_t>(k)); };
  switch (desc.FieldType) {
    case engine::fldString: {
      if (type != FieldType::String && type != FieldType::FixedChar) return false;
      const std::size_t n = strnlen(reinterpret_cast<const char*>(bytes), desc.PhysSize);
      kind(ValueKind::String);
      const std::size_t at = out.Size();
      out.U32(0);
      std::string& raw = out.Raw();
      const std::size_t begin = raw.size();
      engine::AppendWin1252AsUtf8(raw, std::string_view(reinterpret_cast<const char*>(bytes), n));
      out.SetU32At(at, static_cast<std::uint32_t>(raw.size() - begin));
      return true;
    }
    case engine::fldInteger:
      if (type != FieldType::Integer && type != FieldType::AutoInc) return false;
      kind(ValueKind::Integer);
      out.I32(load(std::int32_t{}));
      return true;
    case engine::fldSmallInt:
      if (type != FieldType::Smallint) return false;
      kind(ValueKind::SmallInt);
      out.U16(static_cast<std::uint16_t>(load(std::int16_t{})));
      return true;
    case engine::fldWord:
      if (type != FieldType::Word) return false;
      kind(ValueKind::Word);
      out.U16(load(std::uint16_t{}));
      return true;
    case engine::fldLargeInt:
      if (type != FieldType::Largeint) return false;
      kind(ValueKind::LargeInt);
      out.I64(load(std::int64_t{}));
      return true;
    case engine::fldBoolean:
      if (type != FieldType::Boolean) return false;
      kind(ValueKind::Boolean);
      out.U8(load(std::uint16_t{}) != 0 ? 1 : 0);
      return true;
    case engine::fldDate:
      if (type != FieldType::Date) return false;
      kind(ValueKind::Date);
      out.I32(static_cast<std::int32_t>(platform::DateTime::FromDay(load(std::int32_t{})).Day()));
      return true;
    case engine::fldTime:
      if (type != FieldType::Time) return false;
      kind(ValueKind::Time);
      out.I32(static_cast<std::int32_t>(platform::DateTime{load(std::int32_t{})}.MsOfDay()));
      return true;
    case engine::fldTimeStamp:
      if (type != FieldType::DateTime) return false;
      kind(ValueKind::Timestamp);
      out.I64(platform::DateTime{std::llround(load(double{}))}.Ms);
      return true;
    case engine::fldFloat:
      if (desc.SubType == engine::fldstMoney) {
        if (type != FieldType::Currency) return false;
        const std::int64_t units = platform::Currency::FromDouble(load(double{})).Units;
        kind(ValueKind::Currency);
        out.I64(units);
        return true;
      }
      if (type != FieldType::Float) return false;
      kind(ValueKind::Float);
      out.F64(load(double{}));
      return true;
    default:
      return false;
  }
}

// One field of a result as the row reader decodes it: a data field that is not a BLOB is decoded
// straight from a record image (`Desc` set, the reader's copy when there is no BLOB); the others
// are read through the field, from the query's active row.
struct ReaderColumn {
  const platform::Field* Field;
  platform::FieldType Type;
  const engine::TFieldDesc* Desc;
};

// What a row reader fills at every run of a statement, kept with the statement (one run at a
// time) so that its next run fills the same room instead of allocating it again.
struct ReaderRoom {
  std::vector<platform::WireFieldDef> Fields;
  std::vector<ReaderColumn> Columns;
  std::vector<engine::TFieldDesc> Descs;
  std::unique_ptr<std::uint8_t[]> Block;
  std::size_t BlockSize = 0;
  std::vector<platform::WireRow> Rows;
  platform::EncodedRows Encoded;
};

// Reads the rows of an open query, from its active (first) row on, a batch at a time; the
// caller holds the query's session around the constructor and each Next, and not around
// Decode. Without BLOB fields the cursor reads a batch of record images in one call, and Decode
// turns them into rows afterwards, from the images and the reader's own copies of the fields'
// descriptors (no engine state, so the query may be closed by then); a BLOB is read through its
// field on the query's active row (it needs the row's bookmark), so a result with BLOBs steps
// the query row by row and decodes each row as Next reads it. Rows are decoded into Rows, or,
// when `encoded`, into Encoded as the reply carries them. The reader fills `room`, which
// outlives it (its last run's contents are dropped first).
class RowReader {
 public:
  RowReader(engine::TQUENTOQuery& query, bool encoded, ReaderRoom& room)
      : Rows(room.Rows),
        Encoded(room.Encoded),
        query_(query),
        cursor_(*query.Handle()),
        encoded_(encoded),
        fields_(room.Fields),
        columns_(room.Columns),
        descs_(room.Descs),
        block_(room.Block),
        blockSize_(room.BlockSize) {
    fields_.clear();
    columns_.clear();
    descs_.clear();
    Rows.clear();
    Encoded.Clear();
    for (int i = 0; i < query.FieldCount(); ++i) {
      const platform::Field& field = query.Fields(i);
      fields_.push_back(WireDefOf(field));
      const engine::TFieldDesc* desc = nullptr;
      if (field.Kind() == platform::FieldKind::Data && field.FieldNo() > 0) {
        desc = &query.FieldDesc(field);
        // The dataset's copy is the cursor's descriptor of that number when the numbers agree.
        if (desc->FieldType == engine::fldBlob || desc->FieldNo != field.FieldNo()) {
          desc = nullptr;
        }
      }
      blobs_ = blobs_ || desc == nullptr;
      columns_.push_back({&field, field.DataType(), desc});
    }
    if (blobs_) return;
    descs_.reserve(columns_.size());
    for (Column& c : columns_) {
      descs_.push_back(*c.Desc);
      c.Desc = &descs_.back();
    }
  }

  const std::vector<platform::WireFieldDef>& Fields() const { return fields_; }
  // Whether the last row has been read.
  bool Ended() const { return blobs_ ? query_.Eof() : ended_; }

  // Reads up to kRowBatch rows; the number read, 0 after the last row. With BLOBs the rows are
  // decoded into Rows (or Encoded) here; without, Decode does it.
  std::size_t Next() {
    std::size_t filled = 0;
    if (blobs_) {
      Encoded.Clear();
      for (; filled < kRowBatch && !query_.Eof(); ++filled, query_.Next()) {
        DecodeRow(query_.CurrentRecordBuffer()->Data.data(), filled);
      }
      return filled;
    }
    if (ended_) return 0;
    const std::size_t size = cursor_.GetRecordSize();
    // Room for a batch, not cleared: the engine fills what it reads.
    if (!block_ || blockSize_ < kRowBatch * size) {
      block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kRowBatch * size);
      blockSize_ = kRowBatch * size;
    }
    if (first_) {
      first_ = false;
      if (query_.Eof()) {
        ended_ = true;
        return 0;
      }
      const std::vector<std::uint8_t>& current = query_.CurrentRecordBuffer()->Data;
      std::memcpy(block_.get(), current.data(), std::min(current.size(), size));
      filled = 1;
    }
    auto count = static_cast<std::int32_t>(kRowBatch - filled);
    const std::uint16_t code = cursor_.ReadRecordBlock(count, block_.get() + filled * size);
    if (code != engine::QUENTO_NONE && code != engine::QUENTO_EOF) cursor_.RaiseError(code);
    ended_ = code == engine::QUENTO_EOF || count == 0;
    recordSize_ = size;
    return filled + static_cast<std::size_t>(count);
  }

  // Decodes the `count` record images the last Next read (nothing with BLOBs: Next has).
  void Decode(std::size_t count) {
    if (blobs_) return;
    Encoded.Clear();
    for (std::size_t r = 0; r < count; ++r) DecodeRow(block_.get() + r * recordSize_, r);
  }

  std::vector<platform::WireRow>& Rows;
  platform::EncodedRows& Encoded;

 private:
  using Column = ReaderColumn;

  platform::WireRow& RowAt(std::size_t index) {
    if (index == Rows.size()) Rows.emplace_back(columns_.size());
    return Rows[index];
  }

  // The value of column `c` of the row whose record image is `record`, as it travels.
  platform::WireValue ValueOf(const Column& c, const std::uint8_t* record) {
    if (c.Desc == nullptr) return platform::ValueToWire(c.Field->GetValue(), c.Type);
    return engine::GetRecordField(*c.Desc, record, value_)
               ? platform::ValueToWire(engine::DecodeFieldValue(*c.Desc, value_), c.Type)
               : platform::WireValue::Null();
  }

  // Row `index` of the batch from the record image `record`.
  void DecodeRow(const std::uint8_t* record, std::size_t index) {
    if (!encoded_) {
      platform::WireRow& row = RowAt(index);
      for (std::size_t i = 0; i < columns_.size(); ++i) row[i] = ValueOf(columns_[i], record);
      return;
    }
    platform::WireBuffer& out = Encoded.BeginRow();
    for (const Column& c : columns_) {
      if (c.Desc != nullptr) {
        if (!engine::GetRecordField(*c.Desc, record, value_)) {
          out.U8(static_cast<std::uint8_t>(platform::ValueKind::Null));
          continue;
        }
        if (EncodeWireValue(*c.Desc, c.Type, value_, out)) continue;
      }
      platform::WriteValue(out, ValueOf(c, record));
    }
  }

  engine::TQUENTOQuery& query_;
  engine::TDataCursor& cursor_;
  bool encoded_;
  std::vector<platform::WireFieldDef>& fields_;
  std::vector<Column>& columns_;
  std::vector<engine::TFieldDesc>& descs_;  // the columns' descriptors, without BLOBs
  bool blobs_ = false;
  bool first_ = true;
  bool ended_ = false;
  std::unique_ptr<std::uint8_t[]>& block_;
  std::size_t& blockSize_;
  std::size_t recordSize_ = 0;
  std::uint8_t value_[engine::kMaxFieldSize + 1 + 64];
};

// A session's lock, taken and let go as the read loop needs it, and let go at the end.
class SessionHold {
 public:
  explicit SessionHold(engine::TQUENTOSession& session) : session_(session) { Take(); }
  ~SessionHold() { Release(); }
  SessionHold(const SessionHold&) = delete;
  SessionHold& operator=(const SessionHold&) = delete;
  void Take() {
    if (held_) return;
    session_.LockSession();
    held_ = true;
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    session_.UnlockSession();
  }

 private:
  engine::TQUENTOSession& session_;
  bool held_ = false;
};

// Binds `params` and runs the query on `session`, handing its rows to `receiver`.
// The session is held once for the statement and its first batch of rows (not once per engine
// call, so requests running side by side hand the engine to each other less often), and once
// for each further batch; rows are decoded and go to the receiver outside the hold, so neither
// their encoding nor a slow client keeps another request's engine calls waiting.
std::int64_t RunOn(engine::TQUENTOSession& session, engine::TQUENTOQuery& query,
                   const std::vector<StatementParam>& params, const ResultReceiver* receiver,
                   ReaderRoom& room) {
  for (const StatementParam& p : params) {
    platform::Param* param = query.GetParams().FindParam(p.Name);
    if (param == nullptr) continue;
    param->SetDataType(p.Type);
    if (p.Val.IsNull()) {
      param->Clear();
    } else {
      param->SetValue(p.Val);
    }
  }
  SessionHold hold(session);
  query.ExecSQL();
  if (!query.Active()) return query.RowsAffected();
  if (receiver == nullptr) {
    query.Close();
    return 0;
  }
  const bool encoded = static_cast<bool>(receiver->Rows);
  RowReader reader(query, encoded, room);
  std::size_t count = reader.Next();
  // The rows read are the reader's own: a result read whole is closed before it is sent.
  if (reader.Ended()) query.Close();
  hold.Release();
  reader.Decode(count);
  receiver->Fields(reader.Fields());
  for (;;) {
    if (encoded) {
      if (count > 0) receiver->Rows(reader.Encoded);
    } else {
      for (std::size_t r = 0; r < count; ++r) receiver->Row(reader.Rows[r]);
    }
    if (reader.Ended()) return 0;
    hold.Take();
    count = reader.Next();
    if (reader.Ended()) query.Close();
    hold.Release();
    reader.Decode(count);
  }
}

// Statements a cache keeps: those that neither make nor change a table's structure.
bool Kept(const std::string& sql) {
  return ReadsOnly(sql) || ChangesRowsOnly(sql);
}

}  // namespace

struct StatementCache::Entry {
  std::string Sql;
  std::unique_ptr<engine::TQUENTOQuery> Query;
  ReaderRoom Room;
  std::size_t Runs = 1;
  std::size_t LastRun = 0;  // the cache's preparations when it last ran
};

StatementCache::StatementCache() = default;

StatementCache::~StatementCache() {
  Clear();
}

engine::TQUENTOQuery* StatementCache::Find(engine::TQUENTODatabase& database,
                                           const std::string& sql) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Sql == sql) {
      ++it->Runs;
      it->LastRun = preparations_;
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().Query.get();
    }
  }
  if (!Kept(sql)) return nullptr;
  std::unique_ptr<engine::TQUENTOQuery> query = MakeQuery(database, sql);
  query->Prepare();
  ++preparations_;
  if (entries_.size() >= kCapacity) entries_.erase(Victim());
  entries_.push_front({sql, std::move(query), {}, 1, preparations_});
  return entries_.front().Query.get();
}

std::list<StatementCache::Entry>::iterator StatementCache::Victim() {
  // The list runs from the most recently run to the least.
  for (auto it = entries_.end(); it != entries_.begin();) {
    --it;
    if (preparations_ - it->LastRun > kStale) return it;
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Runs == 1) return it;
  }
  return std::prev(entries_.end());
}

void StatementCache::Forget(const std::string& sql) {
  entries_.remove_if([&sql](const Entry& e) { return e.Sql == sql; });
}

void StatementCache::Clear() {
  entries_.clear();
}

bool ReadsOnly(const std::string& sql) {
  bool first = true;
  bool reads = false;
  ForEachWord(sql, [&](std::string_view word) {
    if (first) {
      first = false;
      reads = IsWord(word, "SELECT");
      return reads;
    }
    if (IsWord(word, "INTO")) reads = false;
    return reads;
  });
  return reads;
}

bool ChangesRowsOnly(const std::string& sql) {
  const std::string first = FirstWord(sql);
  return first == "INSERT" || first == "UPDATE" || first == "DELETE";
}

std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                          const std::vector<StatementParam>& params, const ResultReceiver* receiver,
                          StatementCache* cache) {
  engine::TQUENTOQuery* cached = cache != nullptr ? cache->Find(database, sql) : nullptr;
  if (cached == nullptr) {
    // A statement that may change a table's structure finds none of it held open here.
    if (cache != nullptr) cache->Clear();
    ReaderRoom room;
    return RunOn(database.Session(), *MakeQuery(database, sql), params, receiver, room);
  }
  try {
    // A kept statement starts each run with no values, as a new one would.
    platform::Params& given = cached->GetParams();
    for (int i = 0; i < given.Count(); ++i) {
      given[i].Clear();
      given[i].SetBound(false);
      given[i].SetDataType(platform::FieldType::Unknown);
    }
    // Find has put the statement's entry first.
    return RunOn(database.Session(), *cached, params, receiver, cache->entries_.front().Room);
  } catch (...) {
    cache->Forget(sql);
    throw;
  }
}

PreparedStatement::PreparedStatement(engine::TQUENTODatabase& database, std::string sql)
    : database_(database), sql_(std::move(sql)) {}

PreparedStatement::~PreparedStatement() = default;

std::int64_t PreparedStatement::Run(const std::vector<StatementParam>& params) {
  try {
    if (!query_) {
      query_ = MakeQuery(database_, sql_);
      query_->Prepare();
    }
    platform::Params& given = query_->GetParams();
    if (static_cast<std::size_t>(given.Count()) != params.size()) {
      throw platform::EDatabaseError("La sentencia espera " + std::to_string(given.Count()) +
                                     " valores y recibió " + std::to_string(params.size()) + ".");
    }
    // Every parameter gets its type and value (or NULL) at every run.
    for (std::size_t i = 0; i < params.size(); ++i) {
      platform::Param& param = given[static_cast<int>(i)];
      param.SetDataType(params[i].Type);
      if (params[i].Val.IsNull()) {
        param.Clear();
      } else {
        param.SetValue(params[i].Val);
      }
    }
    SessionHold hold(database_.Session());
    query_->ExecSQL();
    return query_->RowsAffected();
  } catch (...) {
    query_.reset();
    throw;
  }
}

WholeResult ReadAll(engine::TQUENTODatabase& database, const std::string& sql,
                    const std::vector<StatementParam>& params, StatementCache* cache) {
  WholeResult result;
  ResultReceiver receiver;
  receiver.Fields = [&](const std::vector<platform::WireFieldDef>& fields) {
    result.Fields = fields;
  };
  receiver.Row = [&](const platform::WireRow& row) { result.Rows.push_back(row); };
  RunStatement(database, sql, params, &receiver, cache);
  return result;
}

}  // namespace server
