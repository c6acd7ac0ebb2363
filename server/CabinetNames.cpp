// Stored names of a cabinet: conversion to UTF-8 and the rule of which names may be extracted.
#include "server/CabinetNames.h"

#include <cstddef>

#include "engine/base/Charset.h"

namespace server {

namespace {

// Whether Text is well-formed UTF-8 (no overlong forms, surrogates or code points past 10FFFF).
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t min;
    char32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      min = 0x80;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      min = 0x800;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      min = 0x10000;
      code = c & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::optional<std::string> StoredNameText(std::string_view stored, bool isUtf8) {
  if (!isUtf8) return engine::Win1252ToUtf8(stored);
  if (!IsValidUtf8(stored)) return std::nullopt;
  return std::string(stored);
}

std::optional<std::vector<std::string>> SplitStoredName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front()) || IsSeparator(name.back())) return std::nullopt;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return std::nullopt;
  }
  std::vector<std::string> parts;
  std::string_view part;
  for (std::size_t start = 0; start <= name.size(); start += part.size() + 1) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  // The last part names the file itself: "x\." names no file.
  if (part == ".") return std::nullopt;
  return parts;
}

}  // namespace server
