/*
 * Changes and compares the case of single-byte text through two 256-entry tables. They are built
 * together on first use and only read afterwards, so converting a character costs one lookup.
 */
#include "engine/base/CaseMap.h"

#include <array>

namespace engine {

namespace {

struct CaseMaps {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  CaseMaps() {
    // Each byte starts as its own counterpart, so bytes without a pair, such as digits, pass
    // through unchanged.
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
    auto pair = [this](int small, int capital) {
      upper[small] = static_cast<unsigned char>(capital);
      lower[capital] = static_cast<unsigned char>(small);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 0x20);
    // F7 is left out because subtracting 20 hex would pair it with D7, and neither is a letter.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) pair(c, c - 0x20);
    pair(0x9A, 0x8A);
    pair(0x9C, 0x8C);
    pair(0x9E, 0x8E);
    pair(0xFF, 0x9F);
  }
};

const CaseMaps& Maps() {
  static const CaseMaps maps;
  return maps;
}

}  // namespace

unsigned char UpperChar(unsigned char c) {
  return Maps().upper[c];
}
unsigned char LowerChar(unsigned char c) {
  return Maps().lower[c];
}

std::string UpperText(std::string_view text) {
  const auto& upper = Maps().upper;
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& upper = Maps().upper;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // Equal bytes skip the lookups; E9 and C9 differ, but both map to C9.
    if (x != y && upper[x] != upper[y]) return false;
  }
  return true;
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace engine
