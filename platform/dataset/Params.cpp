// Parameters by name and the parsing of ":name" markers into "?".
#include "platform/dataset/Params.h"

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace platform {

// Keeps a statement's named parameters and rewrites its text with positional markers. ParseSQL
// scans the text once, gathers a name per marker and, if asked, rebuilds the list from those
// names; callers then set values on the Param objects by name. Params owns each Param through its
// own heap allocation, so references survive an Add. generation_ moves when the list's membership
// changes, but not when a value does.
Param::Param(std::string name, FieldType type, ParamType paramType)
    : name_(std::move(name)), dataType_(type), paramType_(paramType) {}

void Param::Assign(FieldType type, Value v) {
  dataType_ = type;
  value_ = std::move(v);
  bound_ = true;
}

void Param::SetValue(const Value& v) {
  // A type already set is kept, even if the new value is of another kind. NULL leaves Unknown in
  // place, so a later value can still decide.
  if (dataType_ == FieldType::Unknown) {
    switch (v.GetKind()) {
      case Value::Kind::Null:
        break;
      case Value::Kind::Boolean:
        dataType_ = FieldType::Boolean;
        break;
      case Value::Kind::Integer:
        dataType_ = (v.Integer() >= -2147483648LL && v.Integer() <= 2147483647LL)
                        ? FieldType::Integer
                        : FieldType::Largeint;
        break;
      case Value::Kind::Float:
        dataType_ = FieldType::Float;
        break;
      case Value::Kind::Currency:
        dataType_ = FieldType::Currency;
        break;
      case Value::Kind::DateTime:
        dataType_ = FieldType::DateTime;
        break;
      case Value::Kind::String:
        dataType_ = FieldType::String;
        break;
    }
  }
  value_ = v;
  bound_ = true;
}

void Param::Clear() {
  value_ = Value();
  bound_ = true;
}

Params::Params(const Params& other) {
  *this = other;
}

Params& Params::operator=(const Params& other) {
  // Assigning a list to itself must stop here, since the clear below would empty the source as
  // well.
  if (this == &other) return *this;
  items_.clear();
  for (const auto& p : other.items_) items_.push_back(std::make_unique<Param>(*p));
  ++generation_;
  return *this;
}

Param& Params::Add(const std::string& name, FieldType type) {
  items_.push_back(std::make_unique<Param>(name, type));
  ++generation_;
  return *items_.back();
}

Param* Params::FindParam(const std::string& name) {
  for (auto& p : items_)
    if (SameName(p->Name(), name)) return p.get();
  return nullptr;
}

const Param* Params::FindParam(const std::string& name) const {
  for (const auto& p : items_)
    if (SameName(p->Name(), name)) return p.get();
  return nullptr;
}

Param& Params::ParamByName(const std::string& name) {
  if (Param* p = FindParam(name)) return *p;
  throw EDatabaseError("No se encontró el parámetro '" + name + "'.");
}

const Param& Params::ParamByName(const std::string& name) const {
  if (const Param* p = FindParam(name)) return *p;
  throw EDatabaseError("No se encontró el parámetro '" + name + "'.");
}

void Params::AssignValues(const Params& source) {
  // Writes into the existing objects, so references and generation_ stay as they are; names found
  // on one side only are passed over.
  for (const auto& s : source.items_)
    if (Param* p = FindParam(s->Name())) *p = *s;
}

std::string Params::ParseSQL(const std::string& sql, bool create,
                             std::vector<std::string>* occurrences) {
  // Bytes from 0x80 up count as name characters, so a UTF-8 letter such as "ñ" is not split.
  auto nameChar = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           u >= 0x80;
  };
  std::string out;
  std::vector<std::string> names;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    // A doubled quote inside a literal closes it and at once reopens it, so 'it''s :x' is copied
    // unchanged.
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      continue;
    }
    if (c != ':') {
      out += c;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out += ':';
      ++i;
      continue;
    }
    std::string name;
    std::size_t j = i + 1;
    if (j < sql.size() && sql[j] == '"') {
      std::size_t close = sql.find('"', j + 1);
      if (close == std::string::npos) {
        out += c;
        continue;
      }
      name = sql.substr(j + 1, close - j - 1);
      j = close + 1;
    } else {
      while (j < sql.size() && nameChar(sql[j])) name += sql[j++];
    }
    if (name.empty()) {
      out += c;
      continue;
    }
    out += '?';
    names.push_back(name);
    // The loop's own ++i then lands on the first character after the name. "a=:x or b=:X" becomes
    // "a=? or b=?", with occurrences x, X and, on a new list, a single parameter x.
    i = j - 1;
  }
  if (create) {
    // Built apart from items_, because FindParam still has to read the old list. Kept parameters
    // are copied, so earlier references end with the move below.
    std::vector<std::unique_ptr<Param>> fresh;
    for (const std::string& n : names) {
      bool seen = false;
      for (const auto& f : fresh) seen = seen || SameName(f->Name(), n);
      if (seen) continue;
      if (Param* old = FindParam(n))
        fresh.push_back(std::make_unique<Param>(*old));
      else
        fresh.push_back(std::make_unique<Param>(n));
    }
    items_ = std::move(fresh);
    ++generation_;
  }
  if (occurrences) *occurrences = std::move(names);
  return out;
}

}  // namespace platform
