// Logons verified lately (see LogonCache.h).
#include "platform/security/LogonCache.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>

#include "platform/security/SecurityError.h"

namespace platform {

static_assert(crypto_generichash_KEYBYTES == 32);

LogonCache::LogonCache(std::size_t capacity, Clock::duration lifetime,
                       std::function<Clock::time_point()> now)
    : capacity_(std::max<std::size_t>(capacity, 1)), lifetime_(lifetime), now_(std::move(now)) {
  if (sodium_init() < 0) throw ESecurityError(kPasswordLibraryFailed);
  crypto_generichash_keygen(key_.data());
  // Room for every entry from the start: the vector never moves, so no copy of a digest is
  // left behind in room it gave back.
  entries_.reserve(capacity_);
}

LogonCache::~LogonCache() {
  for (Entry& e : entries_) sodium_memzero(e.Sum.data(), e.Sum.size());
  sodium_memzero(key_.data(), key_.size());
}

LogonCache::Digest LogonCache::DigestOf(std::string_view hash, std::string_view password) const {
  // The hash text's length goes first, so that no other split of the same bytes into a hash and
  // a password gives the same digest.
  unsigned char length[8];
  std::uint64_t n = hash.size();
  for (unsigned char& b : length) {
    b = static_cast<unsigned char>(n & 0xFF);
    n >>= 8;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, key_.data(), key_.size(), sizeof(Digest));
  crypto_generichash_update(&state, length, sizeof length);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(hash.data()),
                            hash.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                            password.size());
  Digest sum;
  crypto_generichash_final(&state, sum.data(), sum.size());
  sodium_memzero(&state, sizeof state);
  return sum;
}

LogonCache::Clock::time_point LogonCache::Now() const {
  return now_ ? now_() : Clock::now();
}

void LogonCache::Drop(std::size_t index) {
  // The last entry takes the dropped one's place, and its old place is wiped before it goes:
  // no copy of a digest stays behind in the vector's room.
  if (index + 1 != entries_.size()) entries_[index] = std::move(entries_.back());
  Entry& last = entries_.back();
  sodium_memzero(last.Sum.data(), last.Sum.size());
  entries_.pop_back();
}

bool LogonCache::Matches(std::string_view user, std::string_view hash, std::string_view password) {
  Digest sum = DigestOf(hash, password);
  const Clock::time_point now = Now();
  bool matches = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].User != user) continue;
      if (now - entries_[i].Verified >= lifetime_) {
        Drop(i);
      } else {
        matches = sodium_memcmp(entries_[i].Sum.data(), sum.data(), sum.size()) == 0;
      }
      break;
    }
  }
  sodium_memzero(sum.data(), sum.size());
  return matches;
}

void LogonCache::Remember(std::string_view user, std::string_view hash, std::string_view password) {
  Digest sum = DigestOf(hash, password);
  const Clock::time_point now = Now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].User == user || now - entries_[i].Verified >= lifetime_) Drop(i);
    }
    if (entries_.size() >= capacity_) {
      const auto oldest =
          std::min_element(entries_.begin(), entries_.end(),
                           [](const Entry& a, const Entry& b) { return a.Verified < b.Verified; });
      Drop(static_cast<std::size_t>(oldest - entries_.begin()));
    }
    entries_.push_back({std::string(user), sum, now});
  }
  sodium_memzero(sum.data(), sum.size());
}

std::size_t LogonCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace platform
