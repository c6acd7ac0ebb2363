// One SQL text run through the query component (see EngineStatements.h).
#include "server/EngineStatements.h"

#include "engine/base/CaseMap.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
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

// The words of an SQL text outside its comments and quoted texts and names, upper-cased, to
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
      if (!visit(engine::UpperText(sql.substr(i, end - i)))) return;
      i = end;
    } else {
      ++i;
    }
  }
}

std::string FirstWord(const std::string& sql) {
  std::string first;
  ForEachWord(sql, [&first](const std::string& word) {
    first = word;
    return false;
  });
  return first;
}

// Binds `params` and runs the query, handing its rows to `receiver`.
std::int64_t RunOn(engine::TQUENTOQuery& query, const std::vector<StatementParam>& params,
                   const ResultReceiver* receiver) {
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
  query.ExecSQL();
  if (!query.Active()) return query.RowsAffected();
  if (receiver != nullptr) {
    std::vector<platform::WireFieldDef> fields;
    std::vector<platform::FieldType> types;
    for (int i = 0; i < query.FieldCount(); ++i) {
      fields.push_back(WireDefOf(query.Fields(i)));
      types.push_back(query.Fields(i).DataType());
    }
    receiver->Fields(fields);
    // Rows are read a batch at a time under one hold of the session (each field read would
    // otherwise take it anew), and handed on outside it, so a slow client never keeps another
    // request's engine calls waiting.
    engine::TQUENTOSession& session = query.Database()->Session();
    std::vector<platform::WireRow> batch(kRowBatch, platform::WireRow(fields.size()));
    query.First();
    while (!query.Eof()) {
      std::size_t filled = 0;
      {
        engine::TQUENTOSessionLock lock(session);
        for (; filled < kRowBatch && !query.Eof(); ++filled, query.Next()) {
          platform::WireRow& row = batch[filled];
          for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = platform::ValueToWire(query.Fields(static_cast<int>(i)).GetValue(), types[i]);
          }
        }
      }
      for (std::size_t r = 0; r < filled; ++r) receiver->Row(batch[r]);
    }
  }
  query.Close();
  return 0;
}

// Statements a cache keeps: those that neither make nor change a table's structure.
bool Kept(const std::string& sql) {
  const std::string first = FirstWord(sql);
  if (first == "SELECT") return ReadsOnly(sql);
  return first == "INSERT" || first == "UPDATE" || first == "DELETE";
}

}  // namespace

struct StatementCache::Entry {
  std::string Sql;
  std::unique_ptr<engine::TQUENTOQuery> Query;
};

StatementCache::StatementCache() = default;

StatementCache::~StatementCache() {
  Clear();
}

engine::TQUENTOQuery* StatementCache::Find(engine::TQUENTODatabase& database,
                                           const std::string& sql) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Sql == sql) {
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().Query.get();
    }
  }
  if (!Kept(sql)) return nullptr;
  std::unique_ptr<engine::TQUENTOQuery> query = MakeQuery(database, sql);
  query->Prepare();
  entries_.push_front({sql, std::move(query)});
  if (entries_.size() > kCapacity) entries_.pop_back();
  return entries_.front().Query.get();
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
  ForEachWord(sql, [&](const std::string& word) {
    if (first) {
      first = false;
      reads = word == "SELECT";
      return reads;
    }
    if (word == "INTO") reads = false;
    return reads;
  });
  return reads;
}

std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                          const std::vector<StatementParam>& params, const ResultReceiver* receiver,
                          StatementCache* cache) {
  engine::TQUENTOQuery* cached = cache != nullptr ? cache->Find(database, sql) : nullptr;
  if (cached == nullptr) {
    // A statement that may change a table's structure finds none of it held open here.
    if (cache != nullptr) cache->Clear();
    return RunOn(*MakeQuery(database, sql), params, receiver);
  }
  try {
    // A kept statement starts each run with no values, as a new one would.
    platform::Params& given = cached->GetParams();
    for (int i = 0; i < given.Count(); ++i) {
      given[i].Clear();
      given[i].SetBound(false);
      given[i].SetDataType(platform::FieldType::Unknown);
    }
    return RunOn(*cached, params, receiver);
  } catch (...) {
    cache->Forget(sql);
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
