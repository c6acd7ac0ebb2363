// The installation's SQL files as the builder runs them. A file holds statements that end with
// ";" outside quotes ('...' or "..."); lines whose first non-blank characters are "--" are
// comments. Files are UTF-8; the engine takes Windows-1252, so a statement is converted before it
// runs and a character Windows-1252 cannot hold is refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The statements of a script's text, without comment lines, each without its ";" and trimmed.
std::vector<std::string> SplitStatements(std::string_view text);

// The whole file. Throws BuildError naming the file when it cannot be read.
std::string ReadTextFile(const std::filesystem::path& path);

// Every occurrence of Token in Text replaced by Value.
std::string ReplaceAll(std::string text, std::string_view token, std::string_view value);

}  // namespace db
