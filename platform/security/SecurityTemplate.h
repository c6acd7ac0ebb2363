// The security template: users, groups and the rights of each to the secured actions, kept as one
// blob in row ID 1 of the table perfiles.
//
// Blob layout (all integers little-endian; a name is one length byte and 1 to 255 UTF-8 bytes):
//   offset 0   4 bytes  "ZSEC"
//   offset 4   u16      layout version, 1
//   offset 6   u16      group count, then per group: name, rights
//              u16      user count, then per user: name, password hash (one length byte and
//                       1 to 127 ASCII bytes beginning with "$argon2"), u16 count of group
//                       names and the names, rights
//   rights:    u16 count, then that many u16 action ids, each above 0, strictly ascending
// Nothing follows the last user. User names are unique without regard to case (Windows-1252
// upper case, as the engine compares names), group names likewise, and every group a user names
// is in the template. A blob that breaks any of these is refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Action ids in ascending order without repeats.
using RightList = std::vector<std::uint16_t>;

struct TemplateGroup {
  std::string Name;
  RightList Rights;
};

struct TemplateUser {
  std::string Name;
  std::string PasswordHash;  // crypto_pwhash_str text (PasswordHash.h); never the password
  std::vector<std::string> Groups;
  RightList Rights;
};

struct SecurityTemplate {
  std::vector<TemplateGroup> Groups;
  std::vector<TemplateUser> Users;

  // The user of that name (compared without regard to case), or null. The pointer lives as long
  // as Users is not changed.
  const TemplateUser* FindUser(std::string_view name) const;
  // The user's own rights joined with those of the groups the user belongs to, ascending.
  RightList RightsOf(const TemplateUser& user) const;
};

// The blob of a template. Throws ESecurityError when the template breaks a rule above (a name
// too long or repeated, a right out of order, a hash that is not one).
std::string SerializeTemplate(const SecurityTemplate& tmpl);

// The template a blob holds. Throws ESecurityError naming the first fault of a blob that does not
// follow the layout above (truncated, trailing bytes, bad counts, names or hashes).
SecurityTemplate ParseTemplate(std::string_view blob);

// Names compared as the security layer compares them: Windows-1252 upper case where both convert,
// byte for byte otherwise.
bool SameName(std::string_view a, std::string_view b);

}  // namespace platform
