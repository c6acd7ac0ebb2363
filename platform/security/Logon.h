// The logon check: a user name and password against the security template, and what the logged
// on user may do with the template itself.
//
// The answer is one of six outcomes, each with the client's message (LogonMessage):
//   TemplateUnreachable  the template store failed, or row ID 1 holds a blob that is not a
//                        template: refused
//   NoTemplateRow        no row ID 1: only the administrator "Supervisor" with an empty password
//                        is accepted, so that the first template can be written
//   EmptyTemplate        row ID 1 with empty Data, or a template without users: as NoTemplateRow
//   UnknownUser          the name is not in the template: refused
//   WrongPassword        the password does not match the user's hash: refused
//   Success              accepted, with the user's rights (own and of the user's groups)
// The administrator is the template's user "Supervisor"; an administrator has every right. A
// template that has users but lacks "Supervisor" does not let "Supervisor" in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/security/LogonCache.h"
#include "platform/security/SecurityTemplate.h"
#include "platform/security/TemplateStore.h"

namespace platform {

inline constexpr std::string_view kAdministratorName = "Supervisor";
// The secured action of the user and rights administration ("&Derechos de Usuarios"): its holders
// may read and write the whole template, as the administrator may.
inline constexpr std::uint16_t kRightsEditorAction = 3;

enum class LogonOutcome : std::uint8_t {
  Success = 0,
  TemplateUnreachable = 1,
  NoTemplateRow = 2,
  EmptyTemplate = 3,
  UnknownUser = 4,
  WrongPassword = 5,
};
inline constexpr std::uint8_t kLastLogonOutcome = 5;

struct LogonResult {
  LogonOutcome Outcome = LogonOutcome::TemplateUnreachable;
  bool Accepted = false;
  std::string UserName;        // as the template spells it (as typed for the bootstrap)
  bool Administrator = false;  // every right, and the whole template
  RightList Rights;            // the user's rights; empty for the administrator
  std::string Detail;          // why the template was unreachable, else empty
};

// Checks `user` and `password` against the template `store` holds now. With `verified`, a
// password it matches for the user's stored hash passes without the hash's check, and one that
// passes the check is remembered there; the outcome is the same either way.
LogonResult CheckLogon(TemplateStore& store, std::string_view user, std::string_view password,
                       LogonCache* verified = nullptr);

// True when the user holds the right to `action` (the administrator holds every right).
bool HasRight(const LogonResult& logon, std::uint16_t action);

// True when the logged-on user may read the whole template (it holds every hash) and write it:
// the administrator and holders of kRightsEditorAction.
bool MayAccessWholeTemplate(const LogonResult& logon);

// The client's message for an outcome, as shown after the logon.
std::string LogonMessage(LogonOutcome outcome);

}  // namespace platform
