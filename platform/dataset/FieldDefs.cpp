// Field definition lists and the name helpers shared by fields, indexes and parameters.
#include "platform/dataset/FieldDefs.h"

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "platform/dataset/DatabaseError.h"

namespace platform {

bool SameName(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Names in plain ASCII (nearly all) compare byte by byte, with nothing to convert.
  auto ascii = [](const std::string& s) {
    for (const char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  if (ascii(a) && ascii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (engine::UpperChar(static_cast<unsigned char>(a[i])) !=
          engine::UpperChar(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }
  auto upper = [](const std::string& s) {
    if (auto bytes = engine::Utf8ToWin1252(s)) return engine::UpperText(*bytes);
    return engine::UpperText(s);
  };
  return upper(a) == upper(b);
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string part = names.substr(start, end - start);
    std::size_t b = part.find_first_not_of(" \t"), e = part.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(part.substr(b, e - b + 1));
    start = end + 1;
  }
  return out;
}

FieldDef& FieldDefs::Add(const std::string& name, FieldType type, int size, bool required) {
  if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
  FieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  d.FieldNo = Count() + 1;
  if (type == FieldType::BCD) d.Precision = 32;
  defs_.push_back(std::move(d));
  return defs_.back();
}

std::string FieldDefs::UniqueName(const std::string& name) const {
  if (IndexOf(name) < 0) return name;
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (IndexOf(candidate) < 0) return candidate;
  }
}

int FieldDefs::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (SameName(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const FieldDef* FieldDefs::Find(const std::string& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<std::size_t>(i)];
}

}  // namespace platform
