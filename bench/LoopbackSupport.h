// What the benchmarks that serve over loopback share: a security template with the one user
// "Supervisor" (password "clave").
#pragma once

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

}  // namespace bench
