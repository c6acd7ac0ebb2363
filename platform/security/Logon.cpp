// The logon check against the security template (see Logon.h).
#include "platform/security/Logon.h"

#include <algorithm>
#include <exception>

#include "platform/security/PasswordHash.h"

namespace platform {

namespace {

// Decides a logon step by step: read and parse the template, fall back to the bootstrap when it
// has no users, then find the user and check the password. Refusals come from Refused, which
// leaves Accepted and Administrator false and Rights empty, so access is granted only by Bootstrap
// and the success path. HasRight and MayAccessWholeTemplate answer from the LogonResult alone, so
// a change to the template's rights does not reach a result already handed out.
LogonResult Refused(LogonOutcome outcome, std::string_view user) {
  LogonResult r;
  r.Outcome = outcome;
  r.UserName = std::string(user);
  return r;
}

// No template to check against: only the administrator with an empty password gets in, so that
// the first template can be written.
LogonResult Bootstrap(LogonOutcome outcome, std::string_view user, std::string_view password) {
  LogonResult r = Refused(outcome, user);
  // The outcome stays NoTemplateRow or EmptyTemplate even when the administrator is let in, so
  // callers must test Accepted rather than compare Outcome with Success.
  if (SameName(user, kAdministratorName) && password.empty()) {
    r.Accepted = true;
    r.Administrator = true;
    r.UserName = std::string(kAdministratorName);
  }
  return r;
}

}  // namespace

LogonResult CheckLogon(TemplateStore& store, std::string_view user, std::string_view password,
                       LogonCache* verified) {
  StoredTemplate stored;
  SecurityTemplate tmpl;
  try {
    stored = store.Read();
    // Empty Data is not parsed: ParseTemplate would throw on it, and the logon would end as
    // TemplateUnreachable instead of EmptyTemplate.
    if (stored.RowFound && !stored.Data.empty()) tmpl = ParseTemplate(stored.Data);
  } catch (const std::exception& e) {
    LogonResult r = Refused(LogonOutcome::TemplateUnreachable, user);
    r.Detail = e.what();
    return r;
  }
  // The missing row is tested first because tmpl has no users in that case either; the other order
  // would report EmptyTemplate.
  if (!stored.RowFound) return Bootstrap(LogonOutcome::NoTemplateRow, user, password);
  if (tmpl.Users.empty()) return Bootstrap(LogonOutcome::EmptyTemplate, user, password);

  const TemplateUser* found = tmpl.FindUser(user);
  if (found == nullptr) return Refused(LogonOutcome::UnknownUser, user);
  const std::string& hash = found->PasswordHash;
  // The cache compares names exactly, so it is given the template's spelling, not the typed one.
  // Remember runs only after VerifyPassword has passed.
  if (verified == nullptr || !verified->Matches(found->Name, hash, password)) {
    if (!VerifyPassword(hash, password)) return Refused(LogonOutcome::WrongPassword, found->Name);
    if (verified != nullptr) verified->Remember(found->Name, hash, password);
  }
  LogonResult r;
  r.Outcome = LogonOutcome::Success;
  r.Accepted = true;
  r.UserName = found->Name;
  r.Administrator = SameName(found->Name, kAdministratorName);
  if (!r.Administrator) r.Rights = tmpl.RightsOf(*found);
  return r;
}

bool HasRight(const LogonResult& logon, std::uint16_t action) {
  if (!logon.Accepted) return false;
  // The binary search needs Rights in ascending order, which RightsOf provides by building the
  // list from a std::set.
  return logon.Administrator ||
         std::binary_search(logon.Rights.begin(), logon.Rights.end(), action);
}

bool MayAccessWholeTemplate(const LogonResult& logon) {
  return HasRight(logon, kRightsEditorAction);
}

std::string LogonMessage(LogonOutcome outcome) {
  switch (outcome) {
    case LogonOutcome::Success:
      return "Satisfactoriamente Identificado ante el Sistema.";
    case LogonOutcome::TemplateUnreachable:
      return "No se puede acceder a la plantilla de seguridad/El usuario puede tener permisos "
             "insuficientes";
    case LogonOutcome::NoTemplateRow:
      return "Advertencia: El modelo de Seguridad está vacio. Este será automaticamente generado "
             "con un unico usuario - \"Supervisor\" y contraseña vacia.";
    case LogonOutcome::EmptyTemplate:
      return "Advertencia: El modelo de Seguridad esta vacio. Entre a \"Seguridad\" como "
             "Supervisor (sin contraseña)y agregue el usuario (no olvide configurar la "
             "contraseña igual a la actual) o contacte su administrador.";
    case LogonOutcome::UnknownUser:
      return "Advertencia: El usuario no existe en el modelo de seguridad. Sí tiene alguna duda "
             "contacte su Administrador.";
    case LogonOutcome::WrongPassword:
      return "Advertencia: la contraseña en el modelo de seguridad es diferente del valor "
             "ingresado.";
  }
  return std::string();
}

}  // namespace platform
