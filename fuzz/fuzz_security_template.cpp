// Feeds arbitrary bytes to the security template reader: it either reads a template or raises
// the security error, and a template it reads writes back to exactly the same bytes (the layout
// has one encoding per template).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/security/SecurityError.h"
#include "platform/security/SecurityTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string blob(reinterpret_cast<const char*>(data), size);
  platform::SecurityTemplate tmpl;
  try {
    tmpl = platform::ParseTemplate(blob);
  } catch (const platform::ESecurityError&) {
    return 0;
  }
  if (platform::SerializeTemplate(tmpl) != blob) std::abort();
  for (const platform::TemplateUser& user : tmpl.Users) {
    if (tmpl.FindUser(user.Name) == nullptr) std::abort();
    tmpl.RightsOf(user);
  }
  return 0;
}
