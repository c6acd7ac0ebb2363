// Field definition lists and the name helpers shared by fields, indexes and parameters.
#include "platform/dataset/FieldDefs.h"

#include <algorithm>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "platform/dataset/DatabaseError.h"

namespace platform {

bool SameName(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Names are mostly ASCII: compared in place, without the texts' upper-case copies.
  const auto ascii = [](const std::string& s) {
    // A set high bit marks a byte of a multi-byte UTF-8 character, which cannot be upper-cased
    // byte by byte; such names take the slower path below.
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  };
  if (ascii(a) && ascii(b)) {
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return engine::UpperChar(static_cast<unsigned char>(x)) ==
                    engine::UpperChar(static_cast<unsigned char>(y));
           });
  }
  auto upper = [](const std::string& s) {
    // When the conversion gives no result, the UTF-8 bytes themselves are upper-cased, so the name
    // can still be compared.
    if (auto bytes = engine::Utf8ToWin1252(s)) return engine::UpperText(*bytes);
    return engine::UpperText(s);
  };
  return upper(a) == upper(b);
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A final pass with start equal to the size yields an empty part, which is dropped: "a; b;;"
  // gives "a" and "b".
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
  if (IndexOf(name) >= 0) throw EDatabaseError("El nombre de campo '" + name + "' está repetido.");
  FieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  // The count is taken before the append, so the first definition gets number 1.
  d.FieldNo = Count() + 1;
  if (type == FieldType::BCD) d.Precision = 32;
  defs_.push_back(std::move(d));
  ++stamp_;
  // The reference points into the vector, so a later Add may invalidate it.
  return defs_.back();
}

// Nothing is added or reserved here. With CODIGO and CODIGO_1 in the list, CODIGO gives CODIGO_2;
// a different case of a listed name counts as taken too.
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
