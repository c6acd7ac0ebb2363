// Statements of a resolver (see ResolverStatements.h).
#include "server/ResolverStatements.h"

#include <unordered_set>

#include "engine/base/CaseMap.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/net/DataSetWire.h"

namespace server {

using platform::FieldType;
using platform::WireValue;

namespace {

// Accepts ASCII letters, digits and underscores, with no digit in front. "2x" fails on its first
// character and "Año" on the bytes of its ñ, so Name puts both between quotes.
bool PlainWord(const std::string& name) {
  if (name.empty()) return false;
  const auto letter = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!letter(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace

// A quote inside the name is doubled so that it cannot end the quoted name early: a"b becomes
// "a""b".
std::string ResolverStatements::Name(const std::string& name) {
  if (PlainWord(name)) return name;
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The per-field vectors run parallel to fields_, so one position addresses a field's definition,
// type and marks, and its value in a row. Every field counts as a table column until KeepColumns
// is called. MakeInsert comes last because it reads the key marks.
ResolverStatements::ResolverStatements(std::string table,
                                       const std::vector<platform::WireFieldDef>& fields,
                                       const std::string& keyFields,
                                       const ResolverSettings& settings,
                                       ExcludeFromWhereHook exclude)
    : table_(std::move(table)),
      fields_(fields),
      isKey_(fields.size(), false),
      inTable_(fields.size(), true),
      settings_(settings),
      exclude_(std::move(exclude)) {
  for (const platform::WireFieldDef& f : fields_) {
    types_.push_back(platform::FieldDefFromWire(f).DataType);
  }
  // Without named keys isKey_ stays false throughout, so the InsertKeyFields and UpdateKeyFields
  // settings have no effect and Where picks its fields by type.
  allFields_ = keyFields.empty() || keyFields == "*";
  if (!allFields_) MarkKeys(keyFields);
  MakeInsert();
}

// The search goes on after a match, so every field of that name is marked, not just the first.
void ResolverStatements::MarkKeys(const std::string& keyFields) {
  for (const std::string& key : platform::SplitFieldNames(keyFields)) {
    bool found = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (engine::UpperText(fields_[i].Name) == engine::UpperText(key)) {
        isKey_[i] = true;
        found = true;
      }
    }
    if (!found) throw platform::EDatabaseError("Field '" + key + "' not found");
  }
}

// Fields are marked, not removed, which keeps their positions valid for the rows passed in later.
// The INSERT text is stored, so it has to be spelled again once the marks change.
void ResolverStatements::KeepColumns(const std::vector<std::string>& columns) {
  // Every name is upper-cased once: a change log and its table may both run to a hundred fields,
  // and comparing each field with each column made a copy of both names every time.
  std::unordered_set<std::string> upper;
  upper.reserve(columns.size());
  for (const std::string& column : columns) upper.insert(engine::UpperText(column));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    inTable_[i] = upper.contains(engine::UpperText(fields_[i].Name));
  }
  MakeInsert();
}

// The auto-increment test comes before the key test: an auto-increment key stays out while
// UpdateInsertAutoIncFields is off, even with InsertKeyFields on.
bool ResolverStatements::Written(int i, bool update) const {
  const platform::WireFieldDef& f = fields_[static_cast<std::size_t>(i)];
  if (!inTable_[static_cast<std::size_t>(i)]) return false;
  if (f.AutoIncrement && !settings_.UpdateInsertAutoIncFields) return false;
  if (isKey_[static_cast<std::size_t>(i)]) {
    return update ? settings_.UpdateKeyFields : settings_.InsertKeyFields;
  }
  return true;
}

std::vector<int> ResolverStatements::GeneratedFields() const {
  std::vector<int> generated;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].AutoIncrement && !settings_.UpdateInsertAutoIncFields) {
      generated.push_back(static_cast<int>(i));
    }
  }
  return generated;
}

// ValueFromWire is handed a value it may consume, so the caller's row is copied first and stays
// intact.
StatementParam ResolverStatements::Param(int i, const WireValue& value,
                                         const std::string& name) const {
  const std::size_t n = static_cast<std::size_t>(i);
  WireValue copy = value;
  return {name, types_[n], platform::ValueFromWire(std::move(copy), types_[n], fields_[n].Name)};
}

// Builds the clause and appends its parameters to those already in `params`. With keys at
// positions 0 and 2 and old values 7 and NULL, it gives "A = :o0 AND C IS NULL" and adds one
// parameter. The "o" prefix keeps old values apart from the "n" names that SET uses for the same
// fields.
std::string ResolverStatements::Where(const std::vector<WireValue>& oldValues,
                                      std::vector<StatementParam>& params) const {
  std::string where;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // Named keys are taken whatever their type; the type test applies only when all fields serve
    // as the key.
    const bool candidate = allFields_
                               ? !platform::IsBlobType(types_[i]) && types_[i] != FieldType::Unknown
                               : isKey_[i];
    if (!candidate || !inTable_[i]) continue;
    if (exclude_ && exclude_(static_cast<int>(i))) continue;
    if (!where.empty()) where += " AND ";
    // In SQL a comparison with NULL is never true, so "= :o2" bound to NULL would find no row.
    if (oldValues[i].IsNull()) {
      where += Name(fields_[i].Name) + " IS NULL";
      continue;
    }
    const std::string name = "o" + std::to_string(i);
    where += Name(fields_[i].Name) + " = :" + name;
    params.push_back(Param(static_cast<int>(i), oldValues[i], name));
  }
  if (where.empty()) {
    throw platform::EDatabaseError("Ningún campo de la tabla " + table_ +
                                   " puede identificar la fila: el cambio no se graba.");
  }
  return " WHERE " + where;
}

// Parameter names come from field positions, not from a running count: if fields 0 and 2 are
// written, the text ends "(A, C) VALUES (:n0, :n2)". The lists are cleared first because
// KeepColumns runs this again.
void ResolverStatements::MakeInsert() {
  inserted_.clear();
  insertNames_.clear();
  std::string names, markers;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!Written(static_cast<int>(i), false)) continue;
    if (!names.empty()) {
      names += ", ";
      markers += ", ";
    }
    inserted_.push_back(i);
    insertNames_.push_back("n" + std::to_string(i));
    names += Name(fields_[i].Name);
    markers += ":" + insertNames_.back();
  }
  insertSql_ = "INSERT INTO " + Name(table_) + " (" + names + ") VALUES (" + markers + ")";
}

// `newValues` is indexed by field position and must cover all the change log's fields, including
// those the INSERT leaves out.
std::vector<StatementParam> ResolverStatements::InsertParams(
    const std::vector<WireValue>& newValues) const {
  std::vector<StatementParam> params;
  params.reserve(inserted_.size());
  for (std::size_t k = 0; k < inserted_.size(); ++k) {
    const int i = static_cast<int>(inserted_[k]);
    params.push_back(Param(i, newValues[inserted_[k]], insertNames_[k]));
  }
  return params;
}

BoundStatement ResolverStatements::Insert(const std::vector<WireValue>& newValues) const {
  return {insertSql_, InsertParams(newValues)};
}

// SET parameters are pushed before Where adds its own, so their order follows the text. A changed
// key is set to its new value while the WHERE still looks for the old one.
std::optional<BoundStatement> ResolverStatements::Update(
    const std::vector<WireValue>& oldValues, const std::vector<WireValue>& newValues) const {
  BoundStatement s;
  std::string set;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!Written(static_cast<int>(i), true) || oldValues[i] == newValues[i]) continue;
    if (!set.empty()) set += ", ";
    const std::string name = "n" + std::to_string(i);
    set += Name(fields_[i].Name) + " = :" + name;
    s.Params.push_back(Param(static_cast<int>(i), newValues[i], name));
  }
  // Returning before Where is called also means that an unchanged row cannot fail for lack of
  // identifying fields.
  if (set.empty()) return std::nullopt;
  s.Sql = "UPDATE " + Name(table_) + " SET " + set + Where(oldValues, s.Params);
  return s;
}

BoundStatement ResolverStatements::Delete(const std::vector<WireValue>& oldValues) const {
  BoundStatement s;
  s.Sql = "DELETE FROM " + Name(table_) + Where(oldValues, s.Params);
  return s;
}

}  // namespace server
