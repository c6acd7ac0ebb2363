// What the benchmarks that serve over loopback share: a security template with the one user
// "Supervisor" (password "clave") and a private temporary folder for a served database.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityTemplate.h"
#include "platform/security/TemplateStore.h"

namespace bench {

class FixedTemplate : public platform::TemplateStore {
 public:
  FixedTemplate() {
    platform::SecurityTemplate t;
    t.Users = {{"Supervisor", platform::HashPassword("clave"), {}, {}}};
    stored_ = {true, platform::SerializeTemplate(t)};
  }
  platform::StoredTemplate Read() override { return stored_; }

 private:
  platform::StoredTemplate stored_;
};

// A new empty folder under the system's temporary folder, named Prefix plus a unique suffix;
// the caller removes it.
inline std::string MakeTempFolder(const std::string& Prefix) {
  std::string path = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
  if (mkdtemp(path.data()) == nullptr) std::abort();
  return path;
}

}  // namespace bench
