// Index definition lists and the search for an index by its fields.
#include "platform/dataset/IndexDefs.h"

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace platform {

// Holds index definitions in list order and finds them by name or by the fields they cover. Add
// refuses a name already in the list, using the same linear search that Find builds on. The
// pointers and references handed out lead into the vector itself, so a later Add or Clear can
// leave them dangling.
IndexDef& IndexDefs::Add(const std::string& name, const std::string& fields, IndexOptions options) {
  if (IndexOf(name) >= 0) throw EDatabaseError("El nombre de índice '" + name + "' está repetido.");
  defs_.push_back(IndexDef{name, fields, {}, options});
  return defs_.back();
}

int IndexDefs::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (SameName(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const IndexDef* IndexDefs::Find(const std::string& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<std::size_t>(i)];
}

const IndexDef* IndexDefs::FindIndexForFields(const std::string& fields) const {
  std::vector<std::string> wanted = SplitFieldNames(fields);
  if (wanted.empty()) return nullptr;
  auto prefixMatch = [&](const IndexDef& d, bool exact) {
    std::vector<std::string> have = SplitFieldNames(d.Fields);
    if (have.size() < wanted.size() || (exact && have.size() != wanted.size())) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (!SameName(have[i], wanted[i])) return false;
    return true;
  };
  // The exact pass covers the whole list first: for "a", a list of "a;b" then "a" yields the
  // second. Within a pass the earliest definition wins.
  for (bool exact : {true, false})
    for (const IndexDef& d : defs_)
      if (!d.Options.Expression && prefixMatch(d, exact)) return &d;
  return nullptr;
}

const IndexDef& IndexDefs::GetIndexForFields(const std::string& fields) const {
  if (const IndexDef* d = FindIndexForFields(fields)) return *d;
  throw EDatabaseError("No hay un índice para los campos '" + fields + "'.");
}

}  // namespace platform
