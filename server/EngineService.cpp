// The query services over the engine (see EngineService.h).
#include "server/EngineService.h"

#include <algorithm>
#include <cctype>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "engine/base/EngineError.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/components/TableAppender.h"
#include "engine/sql/SqlText.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/FieldDesc.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Params.h"
#include "platform/net/DataSetWire.h"
#include "platform/net/NetError.h"
#include "server/EngineStatements.h"

namespace server {

using platform::FieldType;
using platform::WireValue;

namespace {

FieldType TypeOfKind(platform::ValueKind kind) {
  using platform::ValueKind;
  switch (kind) {
    case ValueKind::Boolean:
      return FieldType::Boolean;
    case ValueKind::SmallInt:
      return FieldType::Smallint;
    case ValueKind::Word:
      return FieldType::Word;
    case ValueKind::Integer:
      return FieldType::Integer;
    case ValueKind::LargeInt:
      return FieldType::Largeint;
    case ValueKind::Float:
      return FieldType::Float;
    case ValueKind::Currency:
      return FieldType::Currency;
    case ValueKind::Bcd:
      return FieldType::BCD;
    case ValueKind::Date:
      return FieldType::Date;
    case ValueKind::Time:
      return FieldType::Time;
    case ValueKind::Timestamp:
      return FieldType::DateTime;
    case ValueKind::Blob:
      return FieldType::Blob;
    case ValueKind::Bytes:
      return FieldType::Bytes;
    case ValueKind::Null:
    case ValueKind::String:
      break;
  }
  return FieldType::String;
}

platform::WireFieldDef WireDefOf(const DeclaredField& d) {
  platform::WireFieldDef w;
  w.Name = d.Name;
  const auto [type, subType] = engine::EngineFieldType(d.Type);
  w.Type = type;
  w.SubType = subType;
  w.Size = platform::IsStringType(d.Type) ? static_cast<std::uint32_t>(d.Size) : 0;
  w.Required = d.Required;
  return w;
}

// Sends a result as the query declares its fields: those fields in that order, of those types.
class DeclaredResult {
 public:
  DeclaredResult(platform::ServerCall& call, const std::vector<DeclaredField>& declared)
      : call_(call), declared_(declared) {}

  void Fields(const std::vector<platform::WireFieldDef>& fields) {
    std::vector<platform::WireFieldDef> out;
    for (const DeclaredField& d : declared_) {
      std::size_t at = fields.size();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (engine::SameTextIgnoringCase(fields[i].Name, d.Name)) at = i;
      }
      if (at == fields.size()) throw platform::EDatabaseError("Field '" + d.Name + "' not found");
      source_.push_back(at);
      sourceTypes_.push_back(platform::FieldDefFromWire(fields[at]).DataType);
      out.push_back(WireDefOf(d));
    }
    call_.SendFields(out);
  }

  void Row(const platform::WireRow& row) {
    platform::WireRow out;
    for (std::size_t i = 0; i < declared_.size(); ++i) {
      const DeclaredField& d = declared_[i];
      WireValue wire = row[source_[i]];
      const platform::Value v = platform::CoerceValue(
          d.Type, d.Size, platform::ValueFromWire(std::move(wire), sourceTypes_[i], d.Name),
          d.Name);
      out.push_back(platform::ValueToWire(v, d.Type));
    }
    call_.SendRow(out);
  }

 private:
  platform::ServerCall& call_;
  const std::vector<DeclaredField>& declared_;
  std::vector<std::size_t> source_;
  std::vector<FieldType> sourceTypes_;
};

// What the server needs of an SQL text before it runs it: whether it only reads, and the names
// of its parameters (each once, in order of first appearance). Both depend on the text alone,
// and a connection sends the same few texts again and again: each connection's thread keeps
// those of the texts it ran last instead of scanning them at every request.
struct TextFacts {
  std::string Sql;
  bool ReadsOnly = false;
  std::vector<std::string> ParamNames;
};

// The facts of `sql`; the reference holds until the thread's next call.
const TextFacts& FactsOf(const std::string& sql) {
  // Texts kept per thread, and the longest text kept (a longer one is scanned every time).
  constexpr std::size_t kKept = 16;
  constexpr std::size_t kLongestKept = 4096;
  thread_local std::vector<TextFacts> kept;
  thread_local TextFacts scratch;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].Sql != sql) continue;
    // The most recent first, so that a connection's usual texts are found at once.
    if (i > 0) std::swap(kept[i], kept[i - 1]);
    return kept[i > 0 ? i - 1 : 0];
  }
  TextFacts facts;
  facts.Sql = sql;
  facts.ReadsOnly = ReadsOnly(sql);
  platform::Params names;
  names.ParseSQL(sql, true);
  for (int i = 0; i < names.Count(); ++i) facts.ParamNames.push_back(names[i].Name());
  if (sql.size() > kLongestKept) {
    scratch = std::move(facts);
    return scratch;
  }
  if (kept.size() == kKept) kept.pop_back();
  kept.push_back(std::move(facts));
  return kept.back();
}

// Replaces every occurrence of `from` (not empty) in `text` by `to`.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool HasFolder(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos;
}

// A table's name from the name of one of its files: no folder, no extension of the engine's.
std::string TableOfFile(const std::string& file) {
  std::string name = file.substr(file.find_last_of("/\\") + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) {
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == "DAT" || extension == "IDX" || extension == "BLB" || extension == "JNL")
      name.erase(dot);
  }
  return name;
}

// What the client's resolve error carries: an engine error's text without the server's paths.
std::string ResolveErrorText(const std::exception& e, const engine::TQUENTODatabase& database) {
  if (const auto* engineError = dynamic_cast<const engine::EQUENTOEngineError*>(&e)) {
    return ClientErrorText(*engineError, database);
  }
  return e.what();
}

std::int32_t ResolveErrorCode(const std::exception& e) {
  if (const auto* engineError = dynamic_cast<const engine::EQUENTOEngineError*>(&e)) {
    return engineError->ErrorCode;
  }
  if (const auto* request = dynamic_cast<const platform::ERequestError*>(&e)) return request->Code;
  return platform::kErrorInternal;
}

// Whether a value of this type is stored by the appender as the INSERT stores it, in a field of
// the same type.
bool AppendedAsInserted(FieldType type) {
  switch (type) {
    case FieldType::String:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Largeint:
    case FieldType::Boolean:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
      return true;
    default:
      return false;
  }
}

// The values of an inserted row for the fields the INSERT writes, in its order (taken from
// `newValues`).
std::vector<platform::Value> InsertedValues(const ResolverStatements& statements,
                                            std::vector<WireValue>& newValues) {
  std::vector<platform::Value> values;
  values.reserve(statements.InsertedFields().size());
  for (std::size_t i : statements.InsertedFields()) {
    const FieldType type = statements.Type(i);
    platform::Value value =
        platform::ValueFromWire(std::move(newValues[i]), type, statements.Fields()[i].Name);
    // An empty text is stored as NULL, as the INSERT's parameter stores it.
    if (type == FieldType::String && !value.IsNull() && value.String().empty()) {
      value = platform::Value();
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

std::string ClientErrorText(const engine::EQUENTOEngineError& error,
                            const engine::TQUENTODatabase& database) {
  std::string text = error.what();
  for (const std::string* item : {&error.TableName, &error.IndexName, &error.FieldName}) {
    if (HasFolder(*item)) {
      const std::string shown = engine::Win1252ToUtf8(*item);
      ReplaceAll(text, shown, TableOfFile(shown));
    }
  }
  const std::string databaseName =
      database.DatabaseName().empty() ? "Def" : database.DatabaseName();
  if (HasFolder(error.DatabaseName)) {
    ReplaceAll(text, engine::Win1252ToUtf8(error.DatabaseName), databaseName);
  }
  // The folder as the engine may spell it elsewhere in the text (an OS message, another item).
  std::string folder = database.Directory();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (!folder.empty()) {
    std::string slashes = folder;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    std::string backslashes = folder;
    std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
    for (const std::string* spelling : {&folder, &slashes, &backslashes}) {
      ReplaceAll(text, *spelling + "/", "");
      ReplaceAll(text, *spelling + "\\", "");
      ReplaceAll(text, *spelling, databaseName);
    }
  }
  return text;
}

engine::TQUENTODatabase& EngineService::Database() const {
  return lease_->Database();
}

StatementCache& EngineService::Statements() const {
  return lease_->Statements();
}

const NamedQuery& EngineService::Named(const std::string& name) const {
  const NamedQuery* q = catalog_.FindQuery(name);
  if (q == nullptr) throw platform::ERequestError(kErrorRefused, "Query " + name + " not defined.");
  return *q;
}

const NamedQuery* EngineService::Statement(const std::string& text) const {
  if (text.empty() || text[0] != '@') return nullptr;
  return &Named(text.substr(1));
}

void EngineService::CheckStatement(const platform::ServerCall&, const NamedQuery* named) const {
  if (named != nullptr && !named->Refusal.empty()) {
    throw platform::ERequestError(kErrorRefused, named->Refusal);
  }
}

bool EngineService::ExcludeFromWhere(const ResolverSettings&, int) const {
  return false;
}

void EngineService::OnInsert(const ResolverSettings&, const ResolverStatements&,
                             const std::vector<WireValue>&, bool&) {}

bool EngineService::HandlesInserts(const ResolverSettings&) const {
  return false;
}

std::vector<StatementParam> EngineService::BindParams(
    const NamedQuery* named, const std::string& sql,
    const std::vector<platform::WireParam>& given) {
  std::vector<StatementParam> params;
  for (const std::string& name : FactsOf(sql).ParamNames) {
    const QueryParamDecl* decl = nullptr;
    if (named != nullptr) {
      for (const QueryParamDecl& d : named->Params) {
        if (engine::SameTextIgnoringCase(d.Name, name)) decl = &d;
      }
    }
    const platform::WireParam* value = nullptr;
    for (const platform::WireParam& p : given) {
      if (engine::SameTextIgnoringCase(p.Name, name)) value = &p;
    }
    FieldType type = decl != nullptr ? decl->Type : FieldType::Unknown;
    if (value == nullptr) {
      if (decl == nullptr) continue;  // the query component names the missing value
      if (!decl->Default.empty()) {
        if (type == FieldType::Unknown) type = FieldType::Integer;
        params.push_back(
            {name, type, platform::CoerceValue(type, 0, platform::Value(decl->Default), name)});
      } else {
        params.push_back({name, type == FieldType::Unknown ? FieldType::String : type, {}});
      }
      continue;
    }
    if (type == FieldType::Unknown) type = TypeOfKind(value->Val.Kind);
    WireValue wire = value->Val;
    params.push_back({name, type, platform::ValueFromWire(std::move(wire), type, name)});
  }
  return params;
}

EnginePool::Access EngineService::AccessFor(const platform::RequestHeader& header) const {
  // The text a statement of the request runs: a named query's, or its own.
  const auto sqlOf = [this](const std::string& statement) {
    const NamedQuery* named = Statement(statement);
    return named != nullptr ? named->Sql() : statement;
  };
  switch (header.Kind) {
    case platform::RequestKind::Rows:
      if (FactsOf(sqlOf(header.Statement)).ReadsOnly) return EnginePool::Access::Read;
      break;
    case platform::RequestKind::Execute:
      if (ChangesRowsOnly(sqlOf(header.Statement))) return EnginePool::Access::Write;
      break;
    case platform::RequestKind::Resolve:
      // The changes become INSERT, UPDATE and DELETE; the statements run first may be anything.
      for (const platform::PreStatement& s : header.PreStatements) {
        if (!ChangesRowsOnly(sqlOf(s.Statement))) return EnginePool::Access::Restructure;
      }
      return EnginePool::Access::Write;
    case platform::RequestKind::Logon:
      break;
  }
  return EnginePool::Access::Restructure;
}

void EngineService::Serve(platform::ServerCall& call) {
  // A SELECT runs beside other reads; everything else has the pool to itself, and a statement
  // that may change a table's structure finds no other session's statement prepared.
  EnginePool::Lease lease(pool_, AccessFor(call.Header()));
  lease_ = &lease;
  struct Clear {
    EngineService& s;
    ~Clear() { s.lease_ = nullptr; }
  } clear{*this};
  try {
    switch (call.Header().Kind) {
      case platform::RequestKind::Rows:
        ServeRows(call, true);
        break;
      case platform::RequestKind::Execute:
        ServeRows(call, false);
        break;
      case platform::RequestKind::Resolve:
        ServeResolve(call);
        break;
      case platform::RequestKind::Logon:
        throw platform::ERequestError(kErrorRefused, "Un inicio de sesión no es una consulta.");
    }
  } catch (const engine::EQUENTOEngineError& e) {
    // The request fails with the engine's code and message, without the server's paths.
    throw platform::ERequestError(e.ErrorCode, ClientErrorText(e, lease.Database()));
  }
  // A statement of the client may have started a transaction it did not end: it does not
  // outlive the request.
  if (lease.Database().InTransaction()) lease.Database().Rollback();
}

void EngineService::ServeRows(platform::ServerCall& call, bool sendRows) {
  const std::string& text = call.Header().Statement;
  const NamedQuery* named = Statement(text);
  CheckStatement(call, named);
  const std::string namedSql = named != nullptr ? named->Sql() : std::string();
  const std::string& sql = named != nullptr ? namedSql : text;
  const std::vector<StatementParam> params = BindParams(named, sql, call.Header().Params);
  ResultReceiver receiver;
  std::unique_ptr<DeclaredResult> declared;
  if (named != nullptr && !named->Fields.empty()) {
    declared = std::make_unique<DeclaredResult>(call, named->Fields);
    receiver.Fields = [&](const auto& fields) { declared->Fields(fields); };
    receiver.Row = [&](const auto& row) { declared->Row(row); };
  } else {
    receiver.Fields = [&](const auto& fields) { call.SendFields(fields); };
    receiver.Rows = [&](const platform::EncodedRows& rows) { call.SendRows(rows); };
  }
  call.SetRowsAffected(
      RunStatement(Database(), sql, params, sendRows ? &receiver : nullptr, &Statements()));
}

void EngineService::ServeResolve(platform::ServerCall& call) {
  const platform::RequestHeader& header = call.Header();
  for (const platform::PreStatement& s : header.PreStatements) {
    CheckStatement(call, Statement(s.Statement));
  }
  engine::TQUENTODatabase& db = Database();
  db.StartTransaction();
  try {
    for (const platform::PreStatement& s : header.PreStatements) {
      const NamedQuery* named = Statement(s.Statement);
      const std::string sql = named != nullptr ? named->Sql() : s.Statement;
      RunStatement(db, sql, BindParams(named, sql, s.Params), nullptr, &Statements());
    }
    platform::DatasetHeader dataset;
    std::uint32_t index = 0;
    while (call.NextDataset(dataset)) {
      ResolveDataset(call, dataset, index++, header.AllOrNothing);
    }
    db.Commit();
  } catch (...) {
    if (db.InTransaction()) db.Rollback();
    throw;
  }
}

void EngineService::ResolveDataset(platform::ServerCall& call,
                                   const platform::DatasetHeader& header, std::uint32_t dataset,
                                   bool allOrNothing) {
  const NamedQuery* named = Statement(header.Statement);
  CheckStatement(call, named);
  std::string table = header.TableName;
  if (table.empty() || table == "*") table = named != nullptr ? named->TableName : std::string();
  if (table.empty()) {
    throw platform::ERequestError(
        kErrorRefused,
        "No hay una tabla en la que grabar los cambios de " + header.Statement + ".");
  }
  const std::string keys =
      named != nullptr && !named->KeyFields.empty() ? named->KeyFields : header.KeyFields;
  std::string resolverName = catalog_.DefaultResolver;
  if (named != nullptr && !named->Resolver.empty()) resolverName = named->Resolver;
  const ResolverSettings* found = catalog_.FindResolver(resolverName);
  const ResolverSettings resolver = found != nullptr ? *found : ResolverSettings{};
  const bool whole = allOrNothing || resolver.AllOrNothing;
  ResolverStatements statements(table, header.Fields, keys, resolver, [this, &resolver](int index) {
    return ExcludeFromWhere(resolver, index);
  });
  statements.KeepColumns(TableColumns(table));
  // Every row of the dataset inserts through the same text, or is appended in a run; the
  // appender opens the table at the first inserted row, so updates and deletes alone never do.
  PreparedStatement insert(Database(), statements.InsertSql());
  std::unique_ptr<engine::TTableAppender> appender;
  bool appenderTried = false;

  platform::Change change;
  std::uint32_t row = 0;
  while (call.NextChange(change)) {
    const bool inserted = change.Kind == platform::WireChangeKind::Insert;
    if (inserted && !appenderTried) {
      appender = InsertAppender(statements, resolver);
      appenderTried = true;
    }
    const bool appended = appender && inserted;
    // A statement finds the rows appended before it. Keys that failed to go in fail the resolve.
    if (appender && !appended) appender->Flush();
    try {
      if (appended) {
        appender->Append(InsertedValues(statements, change.NewValues));
      } else {
        WriteChange(&call, statements, resolver, change, dataset, row, &insert);
      }
    } catch (const EResolveAbort&) {
      throw;
    } catch (const platform::ELinkError&) {
      throw;
    } catch (const std::exception& e) {
      if (whole) throw;
      call.SendResolveError({dataset, row, ResolveErrorCode(e), ResolveErrorText(e, Database())});
    }
    ++row;
  }
  if (appender) appender->Flush();
}

std::unique_ptr<engine::TTableAppender> EngineService::InsertAppender(
    const ResolverStatements& statements, const ResolverSettings& resolver) {
  if (HandlesInserts(resolver) || !statements.GeneratedFields().empty()) return nullptr;
  std::vector<std::string> names;
  for (std::size_t i : statements.InsertedFields()) {
    if (!AppendedAsInserted(statements.Type(i))) return nullptr;
    names.push_back(statements.Fields()[i].Name);
  }
  std::unique_ptr<engine::TTableAppender> appender;
  try {
    appender = std::make_unique<engine::TTableAppender>(Database(), statements.Table(), names);
  } catch (const std::exception&) {
    // The INSERT meets the same trouble and reports it with each row.
    return nullptr;
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (appender->FieldType(k) != statements.Type(statements.InsertedFields()[k])) return nullptr;
  }
  return appender;
}

std::vector<std::string> EngineService::TableColumns(const std::string& table) {
  engine::TQUENTODatabase& db = Database();
  std::vector<std::string> columns;
  if (HasFolder(table)) {
    // A name with a folder names a table of another database: the table component finds it.
    engine::TQUENTOTable t;
    t.SetSessionName(db.SessionName());
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(table);
    t.UpdateFieldDefs();
    for (int i = 0; i < t.GetFieldDefs().Count(); ++i) columns.push_back(t.GetFieldDefs()[i].Name);
    return columns;
  }
  // The names straight from the descriptors of the open table, as the table component lists
  // them (neither hidden fields nor those of a type it has no field for): building the
  // component's field definitions cost more than the rest of a small resolve.
  engine::TQUENTOSessionLock lock(db.Session());
  engine::TDataCursor cursor(*db.Handle());
  cursor.SetTableName(engine::ToEngineText(table, "Table name"));
  engine::TQUENTOSession* session = &db.Session();
  cursor.SetPasswordCallback(
      [session](engine::TDataCursor&) { return session->PasswordCallback(); });
  cursor.Open();
  for (const engine::TFieldDesc& d : cursor.FieldDescs()) {
    if (engine::ListedField(d)) {
      columns.push_back(engine::FromEngineText(engine::GetShortString(d.FieldName)));
    }
  }
  return columns;
}

void EngineService::WriteChange(platform::ServerCall* call, const ResolverStatements& statements,
                                const ResolverSettings& resolver, const platform::Change& change,
                                std::uint32_t dataset, std::uint32_t row,
                                PreparedStatement* prepared) {
  engine::TQUENTODatabase& db = Database();
  const auto insert = [&](const std::vector<WireValue>& values) {
    if (prepared != nullptr) {
      prepared->Run(statements.InsertParams(values));
    } else {
      RunStatement(db, statements.InsertSql(), statements.InsertParams(values), nullptr,
                   &Statements());
    }
    const std::vector<int> generated = statements.GeneratedFields();
    if (generated.empty() || call == nullptr) return;
    // The engine numbered the row: the client learns the number it took. A table has one
    // counter, the last number handed out, which the transaction's write lock keeps this row's
    // until the commit; reading it costs the same whatever the table's size, where the greatest
    // value of the field meant reading every row after every insert.
    const WholeResult last =
        ReadAll(db,
                "select LASTAUTOINC(" + engine::SqlStringLiteral(statements.Table()) + ") from " +
                    ResolverStatements::Name(statements.Table()) + " top 1",
                {}, &Statements());
    if (last.Rows.empty() || last.Rows[0].empty()) return;
    platform::RefreshedRow refreshed{dataset, row, values};
    for (int i : generated) refreshed.Values[static_cast<std::size_t>(i)] = last.Rows[0][0];
    call->SendRefreshedRow(refreshed);
  };

  switch (change.Kind) {
    case platform::WireChangeKind::Insert: {
      bool skip = false;
      OnInsert(resolver, statements, change.NewValues, skip);
      if (!skip) insert(change.NewValues);
      break;
    }
    case platform::WireChangeKind::Modify: {
      const std::optional<BoundStatement> s = statements.Update(change.OldValues, change.NewValues);
      if (!s) break;
      if (RunStatement(db, s->Sql, s->Params, nullptr, &Statements()) > 0) break;
      if (!resolver.InsertOnFailedUpdate) {
        throw platform::EDatabaseError(
            "El registro no se encontró: otro usuario lo borró o lo modificó. Vuelva a leer los "
            "datos y repita el cambio.");
      }
      insert(change.NewValues);
      break;
    }
    case platform::WireChangeKind::Delete: {
      // A row already gone is what the delete asked for.
      const BoundStatement s = statements.Delete(change.OldValues);
      RunStatement(db, s.Sql, s.Params, nullptr, &Statements());
      break;
    }
  }
}

}  // namespace server
