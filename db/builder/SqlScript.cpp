// Splitting of the installation's SQL files into statements.
#include "db/builder/SqlScript.h"

#include <fstream>
#include <sstream>

#include "db/builder/BuildError.h"

namespace db {

// The quote state lives outside the line loop, so a literal may span lines. A doubled quote needs
// no special case: in 'a'';b' the second quote closes the literal and the third opens it again, so
// the ";" stays inside.
std::vector<std::string> SplitStatements(std::string_view text) {
  std::vector<std::string> statements;
  std::string current;
  char quote = 0;
  auto flush = [&] {
    // Blank text between two ";" gives no statement.
    const auto first = current.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
      statements.push_back(current.substr(first, current.find_last_not_of(" \t\r\n") - first + 1));
    }
    current.clear();
  };
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const auto start = line.find_first_not_of(" \t");
    // Inside an open literal, a line starting with "--" is data and is kept.
    if (quote == 0 && start != std::string_view::npos && line.substr(start, 2) == "--") continue;
    for (char c : line) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ';') {
        flush();
        continue;
      }
      current += c;
    }
    // The newline goes back in so that words on adjacent lines do not run together.
    current += '\n';
  }
  // The last statement counts even without its ";".
  flush();
  return statements;
}

std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw BuildError("cannot read " + path.string());
  return text.str();
}

std::string ReplaceAll(std::string text, std::string_view token, std::string_view value) {
  if (token.empty()) return text;
  // The search goes on after the inserted value, so a value that contains the token is not
  // replaced again.
  for (auto at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

}  // namespace db
