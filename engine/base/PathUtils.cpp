/*
 * Pure string work on path names: apart from the existence test that the caller passes to
 * GetUniqueFileName, nothing here looks at the disk. Inputs are views and results are new strings,
 * so no state is shared and no call order is needed. The routines that add or remove delimiters
 * trim first, as does ForceFileExt, while the extracting ones take the text as it stands.
 * ExtensionDot decides for them all where an extension starts.
 */
#include "engine/base/PathUtils.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/base/CaseMap.h"

namespace engine {

namespace {

bool IsDelimiter(char c) {
  return c == '/' || c == '\\';
}
bool IsBlankOrControl(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and Trim would
  // eat the ends of non-ASCII names.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return x == y || UpperChar(static_cast<unsigned char>(x)) ==
                                UpperChar(static_cast<unsigned char>(y));
         });
}

// The position of the extension's dot, or npos when the name has no extension.
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const std::size_t delimiter = name.find_last_of("/\\");
  // A dot before the last delimiter belongs to a folder: "dir.d/file" has its dot at 3 and its
  // delimiter at 5, so there is no extension.
  return delimiter != std::string_view::npos && delimiter > dot ? std::string_view::npos : dot;
}

}  // namespace

std::string NormalizePathDelimiters(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string AddPathDelimiter(std::string_view s) {
  std::string out(Trim(s));
  // Empty input stays empty, since a lone "/" would turn "no folder" into the root.
  if (!out.empty() && !IsDelimiter(out.back())) out += '/';
  return out;
}

std::string RemoveTrailingPathDelimiter(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && IsDelimiter(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string RemoveLeadingPathDelimiter(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && IsDelimiter(s.front())) s.remove_prefix(1);
  return std::string(s);
}

std::string RemoveTrailingPathDelimiters(std::string_view s) {
  std::string out = RemoveTrailingPathDelimiter(s);
  while (!out.empty() && IsDelimiter(out.back())) out = RemoveTrailingPathDelimiter(out);
  return out;
}

std::string RemoveLeadingPathDelimiters(std::string_view s) {
  std::string out = RemoveLeadingPathDelimiter(s);
  while (!out.empty() && IsDelimiter(out.front())) out = RemoveLeadingPathDelimiter(out);
  return out;
}

std::string StripPathDelimiters(std::string_view s) {
  return RemoveTrailingPathDelimiters(RemoveLeadingPathDelimiters(s));
}

bool ContainsPath(std::string_view s) {
  return s.empty() || s.find_first_of(":/\\") != std::string_view::npos;
}

std::string RemoveFileExt(std::string_view name, std::string_view ext) {
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::string_view::npos) return std::string(name);
  if (!ext.empty() && !SameText(name.substr(dot), ext)) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string ForceFileExt(std::string_view name, std::string_view oldExt, std::string_view newExt) {
  name = Trim(name);
  const std::size_t dot = ExtensionDot(name);
  // The compared part includes the dot, so an empty oldExt never matches and newExt is appended.
  // With ".txt" and ".bak", "a.txt" becomes "a.bak" but "a.dat" becomes "a.dat.bak".
  if (dot != std::string_view::npos && SameText(name.substr(dot), oldExt))
    return std::string(name.substr(0, dot)) + std::string(newExt);
  return std::string(name) + std::string(newExt);
}

std::string ExtractFileBaseName(std::string_view path, std::string_view ext) {
  const std::size_t delimiter = path.find_last_of("/\\");
  return RemoveFileExt(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1),
                       ext);
}

std::string ExtractFileFolder(std::string_view path) {
  const std::size_t delimiter = path.find_last_of("/\\");
  // The delimiter stays with the folder, so "a/b.txt" gives "a/".
  return delimiter == std::string_view::npos ? std::string()
                                             : std::string(path.substr(0, delimiter + 1));
}

std::string GetUniqueFileName(std::string_view directory, std::string_view extension, bool inMemory,
                              const FileExistsFunction& exists) {
  const auto threadId = static_cast<long long>(syscall(SYS_gettid));
  const std::string prefix = std::to_string(std::llabs(threadId)).substr(0, 5);
  const std::string base = AddPathDelimiter(directory) + prefix;
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
    std::string candidate = base + std::to_string(n) + std::string(extension);
    if (candidate.size() > 255) candidate.resize(255);
    if (!exists(candidate, inMemory)) return candidate;
  }
  return {};
}

}  // namespace engine
