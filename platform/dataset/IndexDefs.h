// Index definitions: the orders a dataset's source keeps (an engine table's indexes, a memory
// table's indexes). Fields are names joined by ";". Names compare without case.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct IndexOptions {
  bool Primary = false;
  bool Unique = false;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Expression = false;
  bool NonMaintained = false;
  bool operator==(const IndexOptions&) const = default;
};

struct IndexDef {
  std::string Name;
  std::string Fields;  // "a;b;c"
  std::string Description;
  IndexOptions Options;
};

class IndexDefs {
 public:
  // Appends a definition; a name already present raises "Duplicate index name '%s'".
  IndexDef& Add(const std::string& name, const std::string& fields, IndexOptions options = {});
  void Clear() { defs_.clear(); }
  int Count() const { return static_cast<int>(defs_.size()); }
  IndexDef& operator[](int i) { return defs_.at(static_cast<std::size_t>(i)); }
  const IndexDef& operator[](int i) const { return defs_.at(static_cast<std::size_t>(i)); }
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }
  // Case-insensitive; -1 / nullptr when absent.
  int IndexOf(const std::string& name) const;
  const IndexDef* Find(const std::string& name) const;
  // The index whose fields are exactly these (names compared without case), else the first
  // whose fields begin with them followed by ";"; expression indexes are skipped. Raises
  // "No index for fields '%s'" when there is none.
  const IndexDef& GetIndexForFields(const std::string& fields) const;
  const IndexDef* FindIndexForFields(const std::string& fields) const;

 private:
  std::vector<IndexDef> defs_;
};

}  // namespace platform
