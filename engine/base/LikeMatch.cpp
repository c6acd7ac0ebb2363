#include "engine/base/LikeMatch.h"

#include <cstring>

#include "engine/base/LocaleText.h"

namespace engine {

namespace {

using Byte = unsigned char;

// Each order compares two characters and finds, in [from, end), the first position where a
// run of `length` literal pattern characters (no "%" or "_", length at least 1) matches.

// Equal bytes: the run's first byte is looked for with memchr, a run of several bytes in a long
// value with memmem.
struct ByteOrder {
  static constexpr std::ptrdiff_t kLongValue = 64;
  bool Equal(Byte a, Byte b) const { return a == b; }
  const Byte* Find(const Byte* run, std::size_t length, const Byte* from, const Byte* end) const {
    if (length == 1 || end - from < kLongValue)
      return static_cast<const Byte*>(std::memchr(from, *run, end - from));
    return static_cast<const Byte*>(memmem(from, end - from, run, length));
  }
};

// Equal ranks of the language's character order: the run's first character is looked for.
struct RankOrder {
  const CharRanks& ranks;
  bool Equal(Byte a, Byte b) const { return ranks[a] == ranks[b]; }
  const Byte* Find(const Byte* run, std::size_t, const Byte* from, const Byte* end) const {
    const Byte rank = ranks[*run];
    for (; from != end; ++from)
      if (ranks[*from] == rank) return from;
    return nullptr;
  }
};

// No character compares equal (a language pair without collation): only "%" and "_" match.
struct NoOrder {
  bool Equal(Byte, Byte) const { return false; }
  const Byte* Find(const Byte*, std::size_t, const Byte*, const Byte*) const { return nullptr; }
};

// The first position in [from, end) where the pattern after a "%" may start; nullptr when there
// is none.
template <class Order>
const Byte* Seek(const Order& order, const Byte* run, std::size_t literal, const Byte* from,
                 const Byte* end) {
  if (from >= end) return nullptr;
  if (*run == '_') return from;
  return order.Find(run, literal, from, end);
}

template <class Order>
bool Match(std::string_view valueText, std::string_view patternText, const Order& order) {
  // Up to the first "%" character by character; both texts end at their first 0 byte.
  const auto* p = reinterpret_cast<const Byte*>(patternText.data());
  const Byte* patternLimit = p + patternText.size();
  const auto* v = reinterpret_cast<const Byte*>(valueText.data());
  const Byte* valueEnd = v + valueText.size();
  for (; p != patternLimit && *p != 0 && *p != '%'; ++p, ++v) {
    if (v == valueEnd || *v == 0) return false;
    if (*p != '_' && !order.Equal(*p, *v)) return false;
  }
  if (p == patternLimit || *p == 0) return v == valueEnd || *v == 0;

  // The pattern's trailing run of "%" starts at `tail`: once the pattern reaches it, everything
  // left of the value matches.
  const Byte* patternEnd = p;
  const Byte* tail = p;
  while (patternEnd != patternLimit && *patternEnd)
    if (*patternEnd++ != '%') tail = patternEnd;
  if (p >= tail) return true;
  const bool endsInPercent = tail != patternEnd;
  if (const void* zero = std::memchr(v, 0, valueEnd - v)) valueEnd = static_cast<const Byte*>(zero);

  // From a "%" on, only the last "%" is remembered: on a mismatch the pattern after it is tried
  // one value character further on. No earlier "%" is ever retried, so a failed search ends it.
  const Byte* restartPattern = nullptr;  // the pattern just after the last "%"
  std::size_t literal = 0;               // the length of the literal run that starts there
  const Byte* restartValue = nullptr;    // the value position it was last tried at
  for (;;) {
    if (*p == '%') {
      while (*p == '%') ++p;  // p < tail, so a non-"%" character follows
      restartPattern = p;
      literal = 0;
      while (p + literal < tail && p[literal] != '%' && p[literal] != '_') ++literal;
      v = Seek(order, restartPattern, literal, v, valueEnd);
      if (!v) return false;
      restartValue = v;
      continue;
    }
    if (v != valueEnd && (*p == '_' || order.Equal(*p, *v))) {
      ++p;
      ++v;
      if (p < tail) continue;
      if (endsInPercent || v == valueEnd) return true;
    }
    v = Seek(order, restartPattern, literal, restartValue + 1, valueEnd);
    if (!v) return false;
    restartValue = v;
    p = restartPattern;
  }
}

}  // namespace

bool LikeMatch(std::uint16_t languageId, std::uint16_t sortId, std::string_view value,
               std::string_view pattern) {
  if (languageId == 0) return Match(value, pattern, ByteOrder{});
  const CharRanks* ranks = GetCharRanks(languageId, sortId);
  if (!ranks) return Match(value, pattern, NoOrder{});
  return Match(value, pattern, RankOrder{*ranks});
}

}  // namespace engine
