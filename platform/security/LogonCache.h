// Logons verified lately, kept in the server's memory so that the same credentials logging on
// again skip the Argon2id check (the client's pool logs each of its connections on with the
// credentials it remembers, and each check costs 64 MiB and a sixth of a second of CPU).
//
// For each user whose password passed the full check, the cache keeps a keyed BLAKE2b digest of
// the user's stored hash text and that password, and when it was checked. The key is 32 random
// bytes made with the cache, kept only in its memory. A later logon of the same user matches only
// with the same stored hash text and the same password: a wrong password, a hash changed in the
// template, a user not remembered or an entry older than its lifetime do not match, and the logon
// takes the full check. Nothing of the cache is written anywhere; the template is not changed.
// The cache holds at most `capacity` users (the one checked longest ago goes first); a digest is
// wiped when its entry goes, and the key when the cache goes. Safe to use from several threads.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LogonCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kCapacity = 256;
  static constexpr Clock::duration kLifetime = std::chrono::minutes(15);

  // Throws ESecurityError when libsodium cannot start. `now` stands for the clock (tests).
  explicit LogonCache(std::size_t capacity = kCapacity, Clock::duration lifetime = kLifetime,
                      std::function<Clock::time_point()> now = {});
  // Wipes the key and every digest.
  ~LogonCache();
  LogonCache(const LogonCache&) = delete;
  LogonCache& operator=(const LogonCache&) = delete;

  // True when `user` (as the template spells it) passed the full check with this stored `hash`
  // and this `password` within the lifetime.
  bool Matches(std::string_view user, std::string_view hash, std::string_view password);
  // Remembers that `password` passed the full check against `user`'s stored `hash` now
  // (replacing what was remembered of the user).
  void Remember(std::string_view user, std::string_view hash, std::string_view password);
  // Users remembered now (expired entries included until they are next met).
  std::size_t Size() const;

 private:
  using Digest = std::array<unsigned char, 32>;
  struct Entry {
    std::string User;
    Digest Sum;
    Clock::time_point Verified;
  };

  Digest DigestOf(std::string_view hash, std::string_view password) const;
  Clock::time_point Now() const;
  // Wipes and removes entries_[index] (under the lock).
  void Drop(std::size_t index);

  const std::size_t capacity_;
  const Clock::duration lifetime_;
  const std::function<Clock::time_point()> now_;
  std::array<unsigned char, 32> key_;
  mutable std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;
};

}  // namespace platform
