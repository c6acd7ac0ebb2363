// Password hashes over libsodium's crypto_pwhash_str (see PasswordHash.h).
#include "platform/security/PasswordHash.h"

#include <sodium.h>

#include "platform/security/SecurityError.h"

namespace platform {

namespace {

// libsodium must be started once before its first use; sodium_init may be called from any
// thread and only the first call does the work.
void StartSodium() {
  static const int started = sodium_init();
  if (started < 0) throw ESecurityError(kPasswordLibraryFailed);
}

}  // namespace

std::string HashPassword(std::string_view password) {
  StartSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw ESecurityError(
        "No hay memoria suficiente para cifrar la contraseña: cierre otros programas y vuelva a "
        "intentarlo.");
  }
  return std::string(out);
}

bool VerifyPassword(std::string_view hash, std::string_view password) {
  StartSodium();
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  if (hash.find('\0') != std::string_view::npos) return false;
  const std::string text(hash);
  return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

}  // namespace platform
