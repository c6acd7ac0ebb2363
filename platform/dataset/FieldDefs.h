// Field definitions: what a dataset's source holds, before any field object exists. A dataset
// fills them from its source (an engine cursor, a result stream) or a caller fills them before
// creating a table; default fields are made from them when a dataset opens without persistent
// fields.
//
// Names are unique within a list, compared without regard to case (language-0 upper case).
// FieldNo is the 1-based position in the source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/FieldType.h"

namespace platform {

struct FieldDef {
  std::string Name;
  FieldType DataType = FieldType::Unknown;
  int Size = 0;       // characters for texts, bytes for byte fields, the scale for BCD
  int Precision = 0;  // digits of BCD
  bool Required = false;
  bool ReadOnly = false;
  bool InternalCalc = false;
  int FieldNo = 0;
  bool operator==(const FieldDef&) const = default;
};

class FieldDefs {
 public:
  FieldDefs() = default;
  FieldDefs(const FieldDefs& other) : defs_(other.defs_) {}
  // An assigned list counts as changed (its stamp is not taken over).
  FieldDefs& operator=(const FieldDefs& other) {
    defs_ = other.defs_;
    ++stamp_;
    return *this;
  }

  // Appends a definition; the field number is its position. A name already present raises
  // "Duplicate field name '%s'".
  FieldDef& Add(const std::string& name, FieldType type, int size = 0, bool required = false);
  // name, or name_1, name_2 ... : the first of these not yet in the list.
  std::string UniqueName(const std::string& name) const;

  void Clear() {
    defs_.clear();
    ++stamp_;
  }
  int Count() const { return static_cast<int>(defs_.size()); }
  bool Empty() const { return defs_.empty(); }
  // A definition to change: the list counts as changed.
  FieldDef& operator[](int i) {
    ++stamp_;
    return defs_.at(static_cast<std::size_t>(i));
  }
  const FieldDef& operator[](int i) const { return defs_.at(static_cast<std::size_t>(i)); }
  // Case-insensitive; -1 / nullptr when absent.
  int IndexOf(const std::string& name) const;
  const FieldDef* Find(const std::string& name) const;
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }
  // Same definitions in the same order (names compared exactly).
  bool operator==(const FieldDefs& other) const { return defs_ == other.defs_; }
  // Moves on at every change of this list (Add, Clear, assignment, a definition taken to change
  // it): a list whose stamp is the one seen before holds the definitions seen then.
  std::uint64_t Stamp() const { return stamp_; }

 private:
  std::vector<FieldDef> defs_;
  std::uint64_t stamp_ = 0;
};

// Case-insensitive equality of two names (language-0 upper case of their Windows-1252 form).
bool SameName(const std::string& a, const std::string& b);
// "a;b;c" -> {"a","b","c"} (blanks around each name removed, empty names dropped).
std::vector<std::string> SplitFieldNames(const std::string& names);

}  // namespace platform
