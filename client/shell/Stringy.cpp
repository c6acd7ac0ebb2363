// TStringy; see Stringy.h. Searching on the UTF-8 bytes finds exactly the character sequences:
// a well-formed text never matches in the middle of a character.
#include "client/shell/Stringy.h"

#include <utility>

namespace client {

namespace {

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset of the 1-based character position (the text's size past its end).
std::size_t ByteOffset(const std::string& text, std::int32_t position) {
  std::size_t i = 0;
  for (std::int32_t n = 1; n < position && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && IsContinuation(text[i])) ++i;
  }
  return i;
}

// The 1-based character position of a byte offset that starts a character.
std::int32_t CharacterPosition(const std::string& text, std::size_t offset) {
  std::int32_t position = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (!IsContinuation(text[i])) ++position;
  }
  return position;
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

TStringy::TStringy(std::string text) : Text(std::move(text)) {
  CountWords();
}

void TStringy::CountWords() {
  WordCount = 0;
  bool inWord = false;
  for (const char c : Text) {
    if (IsSeparator(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++WordCount;
    }
  }
}

std::int32_t TStringy::FindFirst(const std::string& text) {
  SearchText = text;
  SearchPos = 1;
  return FindNext();
}

std::int32_t TStringy::FindNext() {
  if (SearchText.empty()) return -2;
  const std::size_t from = ByteOffset(Text, SearchPos < 1 ? 1 : SearchPos);
  const std::size_t found = Text.find(SearchText, from);
  if (found == std::string::npos) {
    SearchPos = CharacterPosition(Text, Text.size()) + 1;
    return -1;
  }
  const std::int32_t position = CharacterPosition(Text, found);
  SearchPos = position + 1;
  return position;
}

std::int32_t TStringy::Replace(const std::string& oldText, const std::string& newText) {
  if (oldText.empty()) return 0;
  std::string result;
  std::int32_t count = 0;
  std::size_t i = 0;
  while (i < Text.size()) {
    if (Text.compare(i, oldText.size(), oldText) == 0) {
      result += newText;
      ++count;
      i += oldText.size();
    } else {
      result += Text[i];
      ++i;
    }
  }
  if (count > 0) Text = std::move(result);
  return count;
}

}  // namespace client
