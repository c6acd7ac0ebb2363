// Text by language over ICU.
//
// A language id becomes an ICU locale through ICU's table of Windows language ids; sort id 1 adds
// the phone-book collation to a German locale. Collators are opened at primary strength (accents
// ignored) with the case level on unless case is ignored, and are cached per thread and per
// (language, sort, case), failed pairs included. Comparisons of single characters go through a
// per-process table of byte ranks built once per pair from the collator's sort keys, so a
// character comparison never calls ICU.
#include "engine/base/LocaleText.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"

namespace engine {

namespace {

constexpr std::uint16_t kPrimaryGerman = 7;

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The ICU locale of a pair, or an empty text when the pair has no collation.
std::string IcuLocaleName(std::uint16_t languageId, std::uint16_t sortId) {
  if (languageId == 0) return {};
  if (sortId > 1 || (sortId == 1 && (languageId & 0x3FF) != kPrimaryGerman)) return {};
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = uloc_getLocaleForLCID(languageId, name, sizeof name, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return {};
  if (sortId == 1) {
    uloc_setKeywordValue("collation", "phonebook", name, sizeof name, &status);
    if (U_FAILURE(status)) return {};
  }
  return name;
}

CollatorPtr OpenCollator(std::uint16_t languageId, std::uint16_t sortId, bool ignoreCase) {
  const std::string name = IcuLocaleName(languageId, sortId);
  if (name.empty()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr collator(ucol_open(name.c_str(), &status));
  if (U_FAILURE(status) || !collator) return nullptr;
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_PRIMARY, &status);
  ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, ignoreCase ? UCOL_OFF : UCOL_ON, &status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

// The calling thread's collator of a pair, nullptr when the pair has none.
UCollator* ThreadCollator(std::uint16_t languageId, std::uint16_t sortId, bool ignoreCase) {
  struct Entry {
    std::uint32_t key;
    CollatorPtr collator;
  };
  thread_local std::vector<Entry> cache;
  const std::uint32_t key = MakeLocaleId(languageId, sortId) ^ (ignoreCase ? 0x80000000u : 0u);
  for (const Entry& entry : cache)
    if (entry.key == key) return entry.collator.get();
  cache.push_back({key, OpenCollator(languageId, sortId, ignoreCase)});
  return cache.back().collator.get();
}

// The text up to its first 0 byte.
std::string_view ZeroTerminated(std::string_view text) {
  const void* zero = std::memchr(text.data(), 0, text.size());
  return zero ? text.substr(0, static_cast<const char*>(zero) - text.data()) : text;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

int CompareBytes(std::string_view s1, std::string_view s2, bool ignoreCase) {
  const std::size_t common = std::min(s1.size(), s2.size());
  if (!ignoreCase) {
    const int order = common ? std::memcmp(s1.data(), s2.data(), common) : 0;
    if (order != 0) return Sign(order);
  } else {
    for (std::size_t i = 0; i < common; ++i) {
      const int c1 = UpperChar(static_cast<unsigned char>(s1[i]));
      const int c2 = UpperChar(static_cast<unsigned char>(s2[i]));
      if (c1 != c2) return c1 < c2 ? -1 : 1;
    }
  }
  return s1.size() == s2.size() ? 0 : (s1.size() < s2.size() ? -1 : 1);
}

void ToUtf16(std::string_view text, std::vector<UChar>& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<UChar>(Win1252ToCodePoint(static_cast<unsigned char>(text[i])));
}

// The sort key of Text without its closing zero byte.
void SortKey(const UCollator* collator, const std::vector<UChar>& text, std::string& key) {
  const auto length = static_cast<std::int32_t>(text.size());
  key.resize(std::max<std::size_t>(key.capacity(), 64));
  auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
  std::int32_t size =
      ucol_getSortKey(collator, text.data(), length, bytes, static_cast<std::int32_t>(key.size()));
  if (size > static_cast<std::int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(size));
    bytes = reinterpret_cast<std::uint8_t*>(key.data());
    size = ucol_getSortKey(collator, text.data(), length, bytes, size);
  }
  key.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
}

std::unique_ptr<CharRanks> BuildRanks(std::uint16_t languageId, std::uint16_t sortId) {
  CollatorPtr collator = OpenCollator(languageId, sortId, false);
  if (!collator) return nullptr;
  std::vector<std::string> keys(256);
  for (int c = 0; c < 256; ++c) {
    const UChar text[1] = {static_cast<UChar>(Win1252ToCodePoint(static_cast<unsigned char>(c)))};
    std::string& key = keys[c];
    key.resize(64);
    auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
    std::int32_t length =
        ucol_getSortKey(collator.get(), text, 1, bytes, static_cast<std::int32_t>(key.size()));
    if (length > static_cast<std::int32_t>(key.size())) {
      key.resize(length);
      bytes = reinterpret_cast<std::uint8_t*>(key.data());
      length = ucol_getSortKey(collator.get(), text, 1, bytes, length);
    }
    key.resize(length);
  }
  std::array<int, 256> order{};
  for (int c = 0; c < 256; ++c) order[c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
  auto ranks = std::make_unique<CharRanks>();
  int rank = 0;
  for (int i = 0; i < 256; ++i) {
    if (i > 0 && keys[order[i]] != keys[order[i - 1]]) ++rank;
    (*ranks)[order[i]] = static_cast<unsigned char>(rank);
  }
  return ranks;
}

const CharRanks* IdentityRanks() {
  static const CharRanks identity = [] {
    CharRanks ranks{};
    for (int c = 0; c < 256; ++c) ranks[c] = static_cast<unsigned char>(c);
    return ranks;
  }();
  return &identity;
}

void MapCase(char* text, unsigned char (*map)(unsigned char)) {
  for (; *text; ++text) *text = static_cast<char>(map(static_cast<unsigned char>(*text)));
}

void MapCase(std::string& text, unsigned char (*map)(unsigned char)) {
  for (char& c : text) {
    if (c == 0) break;
    c = static_cast<char>(map(static_cast<unsigned char>(c)));
  }
}

}  // namespace

bool IsValidLanguage(std::uint32_t localeId) {
  const auto languageId = static_cast<std::uint16_t>(localeId & 0xFFFF);
  const auto sortId = static_cast<std::uint16_t>(localeId >> 16);
  return ThreadCollator(languageId, sortId, false) != nullptr;
}

const CharRanks* GetCharRanks(std::uint16_t languageId, std::uint16_t sortId) {
  if (languageId == 0) return IdentityRanks();
  const std::uint32_t key = MakeLocaleId(languageId, sortId);
  thread_local std::uint32_t lastKey = 0;
  thread_local const CharRanks* lastRanks = nullptr;
  if (lastKey == key) return lastRanks;
  static std::mutex section;
  static std::map<std::uint32_t, std::unique_ptr<CharRanks>> tables;
  const CharRanks* ranks;
  {
    std::lock_guard<std::mutex> lock(section);
    auto found = tables.find(key);
    if (found == tables.end()) found = tables.emplace(key, BuildRanks(languageId, sortId)).first;
    ranks = found->second.get();
  }
  lastKey = key;
  lastRanks = ranks;
  return ranks;
}

int LocaleCompareChar(std::uint16_t languageId, std::uint16_t sortId, unsigned char c1,
                      unsigned char c2) {
  if (languageId == 0) return c1 == c2 ? 0 : (c1 < c2 ? -1 : 1);
  const CharRanks* ranks = GetCharRanks(languageId, sortId);
  if (!ranks) return -2;
  const int r1 = (*ranks)[c1], r2 = (*ranks)[c2];
  return r1 == r2 ? 0 : (r1 < r2 ? -1 : 1);
}

int LocaleCompareStr(std::uint16_t languageId, std::uint16_t sortId, std::string_view s1,
                     std::string_view s2, std::size_t length, bool ignoreCase) {
  s1 = ZeroTerminated(s1);
  s2 = ZeroTerminated(s2);
  if (length != 0) {
    s1 = s1.substr(0, std::min(length, s1.size()));
    s2 = s2.substr(0, std::min(length, s2.size()));
  }
  if (languageId == 0) return CompareBytes(s1, s2, ignoreCase);
  UCollator* collator = ThreadCollator(languageId, sortId, ignoreCase);
  if (!collator) return -2;
  if (s1 == s2) return 0;
  thread_local std::vector<UChar> u1, u2;
  ToUtf16(s1, u1);
  ToUtf16(s2, u2);
  switch (ucol_strcoll(collator, u1.data(), static_cast<std::int32_t>(u1.size()), u2.data(),
                       static_cast<std::int32_t>(u2.size()))) {
    case UCOL_LESS:
      return -1;
    case UCOL_EQUAL:
      return 0;
    default:
      return 1;
  }
}

int LocaleMatchPrefix(std::uint16_t languageId, std::uint16_t sortId, std::string_view text,
                      std::string_view prefix) {
  text = ZeroTerminated(text);
  prefix = ZeroTerminated(prefix);
  if (languageId == 0) {
    return CompareBytes(text.substr(0, std::min(text.size(), prefix.size())), prefix, true);
  }
  UCollator* collator = ThreadCollator(languageId, sortId, true);
  if (!collator) return -2;
  // The sort keys of a collator that ignores case hold the letters' weights alone, in the
  // language's order: a text starts with the prefix when its key does.
  thread_local std::vector<UChar> u1, u2;
  thread_local std::string k1, k2;
  ToUtf16(text, u1);
  ToUtf16(prefix, u2);
  SortKey(collator, u1, k1);
  SortKey(collator, u2, k2);
  if (k1.compare(0, k2.size(), k2) == 0) return 0;
  return k1 < k2 ? -1 : 1;
}

// Case mapping ignores the language: without linguistic casing every locale maps the characters
// of Windows-1252 as locale 1033 does.
void LocaleUpperCase(std::uint16_t, std::uint16_t, char* text) {
  MapCase(text, UpperChar);
}
void LocaleLowerCase(std::uint16_t, std::uint16_t, char* text) {
  MapCase(text, LowerChar);
}
void LocaleUpperCase(std::uint16_t, std::uint16_t, std::string& text) {
  MapCase(text, UpperChar);
}
void LocaleLowerCase(std::uint16_t, std::uint16_t, std::string& text) {
  MapCase(text, LowerChar);
}

}  // namespace engine
