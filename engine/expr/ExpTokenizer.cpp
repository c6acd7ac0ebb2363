// The scanner half of the expression parser.
#include <algorithm>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpParser.h"

namespace engine {

namespace {

constexpr std::size_t kShortText = 255;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsExponent(char c) {
  return c == 'E' || c == 'e';
}

}  // namespace

void TExpressionParser::SetExpression(std::string_view text) {
  // With no zero byte, find gives npos and substr keeps the whole text; otherwise the text ends
  // before the first zero byte.
  FText.assign(text.substr(0, text.find('\0')));
  FPosition = FTokenStart = FTokenEnd = FMarkedStart = FPreviousPosition = 0;
  FTokenKind = tokEnd;
  FNesting = 0;
}

void TExpressionParser::Clear() {
  SetExpression({});
  // Assigning an empty text leaves the capacity in place, so the memory has to be given up by a
  // separate request.
  FText.shrink_to_fit();
}

void TExpressionParser::RaiseError(const std::string& message) const {
  RaiseEngineError(ErrorCode, {}, {}, DatabaseName, TableName, {}, {},
                   std::string_view(message).substr(0, kShortText));
}

void TExpressionParser::SkipComment() {
  const std::size_t size = FText.size();
  // Blanks and comments may alternate, so the loop goes on until neither follows. A blank is any
  // byte up to 32; the unsigned cast keeps bytes above 127 from comparing as negative and being
  // skipped.
  for (;;) {
    while (FPosition < size && static_cast<unsigned char>(FText[FPosition]) <= 32) ++FPosition;
    if (FPosition + 1 >= size || FText[FPosition] != '/' || FText[FPosition + 1] != '*') return;
    const std::size_t close = FText.find("*/", FPosition + 2);
    if (close == std::string::npos) {
      RaiseError("Missing ending comment slash and asterisk in " + ContextDescription);
    }
    FPosition = close + 2;
  }
}

std::uint8_t TExpressionParser::NextToken() {
  // Taken before the blanks are skipped, so it is where the previous token ended. GetMarkedText
  // cuts there and so leaves out the current token and the gap before it.
  FPreviousPosition = FPosition;
  SkipComment();
  FTokenStart = FPosition;
  const std::size_t size = FText.size();
  if (FPosition >= size) {
    FTokenEnd = FPosition;
    return FTokenKind = tokEnd;
  }
  const char c = FText[FPosition];
  const auto u = static_cast<unsigned char>(c);
  // Scans from an opening quote to its closing one; a doubled quote belongs to the text. In
  // 'it''s' the quotes at offsets 3 and 4 are stepped over together, the one at 6 closes, and the
  // token ends at 7. The doubled quote stays in FText, and GetTokenText hands it on to
  // DequoteString.
  auto quoted = [&](char quote, std::uint8_t kind, const char* message) {
    std::size_t p = FPosition + 1;
    for (;;) {
      if (p >= size) {
        RaiseError(message + FText.substr(FPosition + 1) + "' in " + ContextDescription);
      }
      if (FText[p] == quote) {
        if (p + 1 < size && FText[p + 1] == quote) {
          p += 2;
          continue;
        }
        break;
      }
      ++p;
    }
    FPosition = FTokenEnd = p + 1;
    return FTokenKind = kind;
  };

  if (IsIdentStartChar(u)) {
    ++FPosition;
    while (FPosition < size) {
      const auto next = static_cast<unsigned char>(FText[FPosition]);
      if (!IsIdentChar(next) && !IsIdentSpecialChar(next)) break;
      ++FPosition;
    }
    FTokenKind = tokWord;
  } else if (c == '#') {
    ++FPosition;
    while (FPosition < size && IsDigit(FText[FPosition])) ++FPosition;
    FTokenKind = tokCharConstant;
  } else if (c == '\'') {
    return quoted('\'', tokSingleQuoted, "Missing single quote after '");
  } else if (c == '"') {
    return quoted('"', tokDoubleQuoted, "Missing double quote after '");
  } else if (c == '[') {
    // The first right bracket closes the name; doubling it has no meaning here.
    const std::size_t close = FText.find(']', FPosition + 1);
    if (close == std::string::npos) {
      RaiseError("Missing right bracket after '" + FText.substr(FPosition + 1) + "' in " +
                 ContextDescription);
    }
    FPosition = FTokenEnd = close + 1;
    return FTokenKind = tokBracketed;
  } else if (IsDigit(c)) {
    FTokenKind = tokInteger;
    while (FPosition < size && IsDigit(FText[FPosition])) ++FPosition;
    // Any further character accepted here turns the integer into a float: "12" stays tokInteger,
    // "1.5E-3" becomes tokFloat. A sign counts only directly after the exponent letter, so "1-3"
    // stops at "1". Looking back one character always works, because a digit has already been
    // consumed.
    while (FPosition < size) {
      const char n = FText[FPosition];
      const bool sign = (n == '+' || n == '-') && IsExponent(FText[FPosition - 1]);
      if (!IsDigit(n) && n != '.' && !IsExponent(n) && !sign) break;
      ++FPosition;
      FTokenKind = tokFloat;
    }
  } else if (c == '.' && FPosition + 1 < size && IsDigit(FText[FPosition + 1])) {
    // Here a second point ends the token: ".5.2" is read as ".5" and then ".2".
    ++FPosition;
    while (FPosition < size) {
      const char n = FText[FPosition];
      const bool sign = (n == '+' || n == '-') && IsExponent(FText[FPosition - 1]);
      if (!IsDigit(n) && !IsExponent(n) && !sign) break;
      ++FPosition;
    }
    FTokenKind = tokFloat;
  } else {
    ++FPosition;
    // A character that no branch above claims is a token by itself, with its own byte value as the
    // kind.
    FTokenKind = u;
  }
  FTokenEnd = FPosition;
  return FTokenKind;
}

std::string TExpressionParser::GetTokenText() const {
  switch (FTokenKind) {
    case tokBracketed:
      return DequoteString(
          0, std::string_view(FText).substr(FTokenStart + 1, FTokenEnd - FTokenStart - 2));
    case tokSingleQuoted:
    case tokDoubleQuoted:
      return DequoteString(
          FTokenKind == tokSingleQuoted ? '\'' : '"',
          std::string_view(FText).substr(FTokenStart + 1, FTokenEnd - FTokenStart - 2));
    default:
      // A position set back before the token start gives an empty text; without the max the
      // unsigned subtraction would wrap to a huge length.
      return DequoteString(0, std::string_view(FText).substr(
                                  FTokenStart, std::max(FPosition, FTokenStart) - FTokenStart));
  }
}

bool TExpressionParser::TokenIs(std::string_view word) const {
  // The length is measured to FPosition, so the test holds only while the scanner still stands at
  // the end of the token. A quoted word has another kind and never matches.
  if (FTokenKind != tokWord || FPosition - FTokenStart != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (UpperChar(static_cast<unsigned char>(FText[FTokenStart + i])) !=
        UpperChar(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

std::string TExpressionParser::GetMarkedText() const {
  // Besides giving an empty text when nothing was passed since the mark, this keeps the unsigned
  // length below from wrapping.
  if (FPreviousPosition <= FMarkedStart) return {};
  return RemoveLineBreaks(
      std::string_view(FText).substr(FMarkedStart, FPreviousPosition - FMarkedStart));
}

}  // namespace engine
