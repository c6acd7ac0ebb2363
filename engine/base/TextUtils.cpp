/*
 * Cuts, pads, trims, searches and replaces text, and sorts characters into the classes used for
 * identifiers and words. ExtractToken shortens the caller's string, and the StrTrim functions
 * change a zero-terminated buffer in place. Positions count from 1, with 0 for no match or an
 * empty search text. StrCountOf feeds StrReplacedLength, which sizes the result of StrReplaceAll.
 */
#include "engine/base/TextUtils.h"

#include <cstring>

namespace engine {

std::string ExtractToken(std::string& s, std::string_view delimiter) {
  const std::size_t at = delimiter.empty() ? std::string::npos : s.find(delimiter);
  // With no delimiter left the whole rest is the token and s ends up empty, which is what stops
  // SplitString: "a  b " gives "a", "" and "b", with nothing after the last space.
  if (at == std::string::npos) {
    std::string all;
    all.swap(s);
    return all;
  }
  std::string token = s.substr(0, at);
  s.erase(0, at + delimiter.size());
  return token;
}

void SplitString(std::string s, std::vector<std::string>& list) {
  list.clear();
  while (!s.empty()) list.push_back(ExtractToken(s, " "));
}

std::string PadLeft(std::string_view s, std::size_t length, char c) {
  std::string out;
  if (s.size() < length) out.assign(length - s.size(), c);
  out += s;
  return out;
}

std::string LeftStr(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

std::string RightStr(std::string_view s, std::size_t n) {
  // Without the test, an n above the size would wrap the unsigned subtraction.
  return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

std::size_t LastPos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const std::size_t at = s.rfind(sub);
  return at == std::string_view::npos ? 0 : at + 1;
}

void StrTrimLeftChar(char* s, char c) {
  const char* start = s;
  while (*start && *start == c) ++start;
  // The ranges overlap, hence memmove; the extra byte carries the terminating zero along.
  if (start != s) std::memmove(s, start, std::strlen(start) + 1);
}

void StrTrimRightChar(char* s, char c) {
  std::size_t length = std::strlen(s);
  while (length > 0 && s[length - 1] == c) s[--length] = 0;
}

void StrTrimChar(char* s, char c) {
  // Trimming the right end first leaves fewer bytes for the left trim to move.
  StrTrimRightChar(s, c);
  StrTrimLeftChar(s, c);
}

std::size_t StrPosIndex(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const std::size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t StrCountOf(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  std::size_t count = 0;
  // The search resumes after the whole match, so "aa" counts once in "aaa".
  for (std::size_t at = s.find(sub); at != std::string_view::npos;
       at = s.find(sub, at + sub.size()))
    ++count;
  return count;
}

std::size_t StrReplacedLength(std::string_view oldText, std::string_view newText,
                              std::string_view s) {
  if (oldText.empty()) return s.size();
  const std::size_t count = StrCountOf(oldText, s);
  // Adding first keeps the unsigned result from wrapping: matches do not overlap, so what is
  // subtracted is at most s.size().
  return s.size() + count * newText.size() - count * oldText.size();
}

std::string StrReplaceAll(std::string_view oldText, std::string_view newText, std::string_view s) {
  if (oldText.empty() || oldText == newText) return std::string(s);
  std::string out;
  out.reserve(StrReplacedLength(oldText, newText, s));
  std::size_t from = 0;
  for (std::size_t at = s.find(oldText); at != std::string_view::npos; at = s.find(oldText, from)) {
    out.append(s.substr(from, at - from));
    out.append(newText);
    // Searching goes on in s, not in the output, so inserted text is never matched again and
    // replacing "a" with "aa" ends.
    from = at + oldText.size();
  }
  out.append(s.substr(from));
  return out;
}

std::string RemoveLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string DequoteString(char quote, std::string_view s) {
  std::string out(s);
  // A double or single quote selects itself alone; any other value selects both kinds.
  const bool doubles = quote != '\'';
  const bool singles = quote != '"';
  auto isQuote = [&](char c) { return (doubles && c == '"') || (singles && c == '\''); };
  // Runs from the end, so an erase leaves the positions still to be visited unmoved. A collapsed
  // pair is stepped over whole: four quotes become two, not one.
  for (std::size_t n = out.size(); n >= 2;) {
    const std::size_t at = n - 1;  // 0-based index of the character at position n
    if (isQuote(out[at]) && out[at - 1] == out[at]) {
      out.erase(at, 1);
      n -= 2;
    } else {
      n -= 1;
    }
  }
  return out;
}

bool IsIdentStartChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
bool IsDigitChar(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentChar(unsigned char c) {
  return IsIdentStartChar(c) || IsDigitChar(c);
}
bool IsIdentSpecialChar(unsigned char c) {
  return c == '!' || c == '$' || c == '@';
}
bool IsSeparatorChar(unsigned char c) {
  // strchr also finds the terminating zero, so without the first test code 0 would count as a
  // separator.
  return c != 0 && std::strchr("*+,-./:;<=>\\`", c) != nullptr;
}

std::string CharSetToString(const TCharSet& set) {
  std::string out;
  // Characters come out once each in code order, without code 0: "BAB" put through StringToCharSet
  // and back gives "AB".
  for (int c = 1; c < 256; ++c)
    if (set.Contains(static_cast<unsigned char>(c))) out += static_cast<char>(c);
  return out;
}

TCharSet StringToCharSet(std::string_view s) {
  TCharSet set;
  for (char c : s) set.Include(static_cast<unsigned char>(c));
  return set;
}

}  // namespace engine
