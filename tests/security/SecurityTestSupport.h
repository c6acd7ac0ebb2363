// A small security template shared by the security and network tests: the administrator, a user
// who holds the rights editor's right through a group, and a plain user. The hashes are made once
// per process (each costs a tenth of a second).
#pragma once

#include <string>

#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityTemplate.h"

namespace test {

inline const platform::SecurityTemplate& SampleTemplate() {
  static const platform::SecurityTemplate tmpl = [] {
    platform::SecurityTemplate t;
    t.Groups = {{"Seguridad", {3}}, {"Ingeniería", {5, 9, 17}}};
    t.Users = {
        {"Supervisor", platform::HashPassword("clave maestra"), {}, {}},
        {"Begoña", platform::HashPassword("contraseña"), {"Seguridad", "ingeniería"}, {2, 40}},
        {"pedro", platform::HashPassword(""), {}, {1, 2}},
    };
    return t;
  }();
  return tmpl;
}

inline const std::string& SampleTemplateBlob() {
  static const std::string blob = platform::SerializeTemplate(SampleTemplate());
  return blob;
}

}  // namespace test
