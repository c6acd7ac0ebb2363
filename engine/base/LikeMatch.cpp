#include "engine/base/LikeMatch.h"

#include <cstring>

#include "engine/base/LocaleText.h"

namespace engine {

namespace {

using Byte = unsigned char;

std::string_view ZeroTerminated(std::string_view text) {
  const void* zero = std::memchr(text.data(), 0, text.size());
  return zero ? text.substr(0, static_cast<const char*>(zero) - text.data()) : text;
}

// Equal bytes; a literal after "%" is looked for with memchr.
struct ByteOrder {
  bool Equal(Byte a, Byte b) const { return a == b; }
  const Byte* Find(Byte c, const Byte* from, const Byte* end) const {
    return static_cast<const Byte*>(std::memchr(from, c, end - from));
  }
};

// Equal ranks of the language's character order.
struct RankOrder {
  const CharRanks& ranks;
  bool Equal(Byte a, Byte b) const { return ranks[a] == ranks[b]; }
  const Byte* Find(Byte c, const Byte* from, const Byte* end) const {
    const Byte rank = ranks[c];
    for (; from != end; ++from)
      if (ranks[*from] == rank) return from;
    return nullptr;
  }
};

// No character compares equal (a language pair without collation): only "%" and "_" match.
struct NoOrder {
  bool Equal(Byte, Byte) const { return false; }
  const Byte* Find(Byte, const Byte*, const Byte*) const { return nullptr; }
};

template <class Order>
bool Match(std::string_view valueText, std::string_view patternText, const Order& order) {
  const auto* value = reinterpret_cast<const Byte*>(valueText.data());
  const auto* valueEnd = value + valueText.size();
  const auto* pattern = reinterpret_cast<const Byte*>(patternText.data());
  const auto* patternEnd = pattern + patternText.size();
  // The pattern's trailing run of "%": once the pattern reaches it, everything left matches.
  const Byte* tail = patternEnd;
  while (tail != pattern && tail[-1] == '%') --tail;
  const bool endsInPercent = tail != patternEnd;

  const Byte* v = value;
  const Byte* p = pattern;
  const Byte* restartPattern = nullptr;  // the pattern just after the last "%"
  const Byte* restartValue = nullptr;    // the value position it was last tried at

  // Puts the value at the next position where the pattern after the last "%" may start; false
  // when there is none, which ends the match since no earlier "%" is ever retried.
  auto seek = [&](const Byte* from) {
    if (*restartPattern == '_') {
      v = from;
      return from != valueEnd;
    }
    v = order.Find(*restartPattern, from, valueEnd);
    return v != nullptr;
  };

  for (;;) {
    if (p >= tail) {
      if (endsInPercent || v == valueEnd) return true;
    } else if (v != valueEnd) {
      const Byte c = *p;
      if (c == '%') {
        while (*p == '%') ++p;  // p < tail, so a non-"%" character follows
        restartPattern = p;
        if (!seek(v)) return false;
        restartValue = v;
        continue;
      }
      if (c == '_' || order.Equal(c, *v)) {
        ++p;
        ++v;
        continue;
      }
    }
    // A mismatch: retry the pattern after the last "%" one value character further on.
    if (!restartPattern || restartValue == valueEnd || !seek(restartValue + 1)) return false;
    restartValue = v;
    p = restartPattern;
  }
}

}  // namespace

bool LikeMatch(std::uint16_t languageId, std::uint16_t sortId, std::string_view value,
               std::string_view pattern) {
  value = ZeroTerminated(value);
  pattern = ZeroTerminated(pattern);
  if (languageId == 0) return Match(value, pattern, ByteOrder{});
  const CharRanks* ranks = GetCharRanks(languageId, sortId);
  if (!ranks) return Match(value, pattern, NoOrder{});
  return Match(value, pattern, RankOrder{*ranks});
}

}  // namespace engine
