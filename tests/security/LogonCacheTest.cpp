// The cache of verified logons: what matches a remembered logon and what does not, its lifetime,
// its bound, and a logon it vouches for passing without the hash's check.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/Logon.h"
#include "platform/security/LogonCache.h"
#include "platform/security/SecurityTemplate.h"
#include "security/MemoryTemplateStore.h"
#include "security/SecurityTestSupport.h"

namespace {

using platform::LogonCache;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
  LogonCache::Clock::time_point Now{};
  std::function<LogonCache::Clock::time_point()> Read() {
    return [this] { return Now; };
  }
};

constexpr char kHash[] = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";
// Of a hash's form, at the least cost, but made of no password.
constexpr char kCheapHash[] = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";

TEST(LogonCache, OnlyTheSameUserHashAndPasswordMatch) {
  LogonCache cache;
  cache.Remember("Begoña", kHash, "contraseña");
  const struct {
    const char* Label;
    const char* User;
    std::string Hash;
    const char* Password;
    bool Matches;
  } cases[] = {
      {"the same", "Begoña", kHash, "contraseña", true},
      {"wrong password", "Begoña", kHash, "contrasena", false},
      {"empty password", "Begoña", kHash, "", false},
      {"password with a byte more", "Begoña", kHash, "contraseña ", false},
      {"hash changed in the template", "Begoña", std::string(kHash) + "x", "contraseña", false},
      // The same bytes split otherwise between the hash and the password.
      {"hash's last byte moved to the password", "Begoña",
       std::string(kHash).substr(0, sizeof kHash - 2), "Acontraseña", false},
      {"another user, same hash and password", "pedro", kHash, "contraseña", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(cache.Matches(c.User, c.Hash, c.Password), c.Matches);
  }
  // A refused try does not drop the remembered logon.
  EXPECT_TRUE(cache.Matches("Begoña", kHash, "contraseña"));
  // A new check of the user replaces what was remembered of it.
  cache.Remember("Begoña", kHash, "nueva");
  EXPECT_FALSE(cache.Matches("Begoña", kHash, "contraseña"));
  EXPECT_TRUE(cache.Matches("Begoña", kHash, "nueva"));
  EXPECT_EQ(cache.Size(), 1u);
}

TEST(LogonCache, CachesOfTwoServersDoNotShareDigests) {
  // Each cache digests under a key of its own: what one remembers means nothing to the other.
  LogonCache first;
  LogonCache second;
  first.Remember("pedro", kHash, "");
  EXPECT_TRUE(first.Matches("pedro", kHash, ""));
  EXPECT_FALSE(second.Matches("pedro", kHash, ""));
}

TEST(LogonCache, AnEntryLastsItsLifetimeFromItsCheck) {
  ManualClock clock;
  LogonCache cache(LogonCache::kCapacity, 15min, clock.Read());
  cache.Remember("pedro", kHash, "");
  clock.Now += 15min - 1s;
  // A match does not lengthen the entry's life.
  EXPECT_TRUE(cache.Matches("pedro", kHash, ""));
  clock.Now += 1s;
  EXPECT_FALSE(cache.Matches("pedro", kHash, ""));
  EXPECT_EQ(cache.Size(), 0u);
  // Checked again, it is remembered anew.
  cache.Remember("pedro", kHash, "");
  EXPECT_TRUE(cache.Matches("pedro", kHash, ""));
}

TEST(LogonCache, TheUserCheckedLongestAgoGoesWhenFull) {
  ManualClock clock;
  LogonCache cache(3, 15min, clock.Read());
  for (const char* user : {"a", "b", "c"}) {
    cache.Remember(user, kHash, user);
    clock.Now += 1s;
  }
  cache.Remember("a", kHash, "a");  // checked again: now the newest
  clock.Now += 1s;
  cache.Remember("d", kHash, "d");
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_FALSE(cache.Matches("b", kHash, "b"));
  for (const char* user : {"a", "c", "d"}) {
    SCOPED_TRACE(user);
    EXPECT_TRUE(cache.Matches(user, kHash, user));
  }
  // Expired entries make room before a live one has to go.
  clock.Now += 15min - 2s;  // "c" has expired, "a" and "d" have not
  cache.Remember("e", kHash, "e");
  for (const char* user : {"a", "d", "e"}) {
    SCOPED_TRACE(user);
    EXPECT_TRUE(cache.Matches(user, kHash, user));
  }
}

TEST(LogonCache, ARememberedLogonSkipsTheHashCheckWithTheSameOutcome) {
  // A user whose stored hash no password was hashed into: the full check refuses every
  // password, so a logon accepted here was vouched for by the cache alone.
  platform::SecurityTemplate t;
  t.Users = {{"Supervisor", test::SampleTemplate().Users[0].PasswordHash, {}, {}},
             {"pedro", kCheapHash, {}, {1, 2}}};
  test::MemoryTemplateStore store;
  store.SetRow(platform::SerializeTemplate(t));
  LogonCache cache;
  EXPECT_EQ(platform::CheckLogon(store, "pedro", "x", &cache).Outcome,
            platform::LogonOutcome::WrongPassword);
  EXPECT_EQ(cache.Size(), 0u);
  cache.Remember("pedro", kCheapHash, "x");
  const platform::LogonResult r = platform::CheckLogon(store, "PEDRO", "x", &cache);
  EXPECT_EQ(r.Outcome, platform::LogonOutcome::Success);
  EXPECT_TRUE(r.Accepted);
  EXPECT_EQ(r.UserName, "pedro");
  EXPECT_EQ(r.Rights, (platform::RightList{1, 2}));
  EXPECT_EQ(platform::CheckLogon(store, "pedro", "y", &cache).Outcome,
            platform::LogonOutcome::WrongPassword);
  // A full check that passes is remembered under the template's spelling of the name.
  EXPECT_TRUE(platform::CheckLogon(store, "supervisor", "clave maestra", &cache).Accepted);
  EXPECT_TRUE(cache.Matches("Supervisor", t.Users[0].PasswordHash, "clave maestra"));
}

}  // namespace
