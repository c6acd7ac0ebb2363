// TStringy: a text with a word count, a forward search and a literal replacement. The SQL console
// puts the current project, operator and network into its statement through Replace.
//
// Positions are 1-based and count characters of the UTF-8 text, not bytes. Replace is literal:
// exact and case-sensitive, left to right, occurrences never overlap, and the text put in is not
// searched again, so a replacement never cascades. An empty old text replaces nothing.
#pragma once

#include <cstdint>
#include <string>

namespace client {

class TStringy {
 public:
  // Text := text; SearchPos := 1; SearchText := empty; the words are counted.
  explicit TStringy(std::string text = {});

  std::string Text;
  std::int32_t WordCount = 0;
  std::string SearchText;
  std::int32_t SearchPos = 1;

  // WordCount := the number of maximal runs of characters other than blank, tab, CR and LF.
  void CountWords();
  // SearchText := text, SearchPos := 1, then FindNext.
  std::int32_t FindFirst(const std::string& text);
  // -2 when SearchText is empty; else the position of the next occurrence at or after SearchPos
  // (SearchPos moves one past it), or -1 when there is none (SearchPos moves past the end).
  std::int32_t FindNext();
  // Replaces every occurrence of oldText by newText; the number replaced. Text changes only
  // when that number is above 0.
  std::int32_t Replace(const std::string& oldText, const std::string& newText);
};

}  // namespace client
