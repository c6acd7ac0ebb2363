// Password hashes: the only form in which the security template keeps a password.
//
// A hash is libsodium's crypto_pwhash_str text (Argon2id with a random salt and the interactive
// cost, "$argon2id$v=19$m=...,t=...,p=...$salt$hash", at most 127 ASCII characters). It carries
// its own salt and cost, so a hash made with other settings still verifies.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A new salted hash of `password` (UTF-8). Throws ESecurityError when libsodium cannot start or
// the memory for the hash is not available.
std::string HashPassword(std::string_view password);

// True when `password` matches `hash`; false for any other password and for a text that is not
// a hash of this kind.
bool VerifyPassword(std::string_view hash, std::string_view password);

}  // namespace platform
