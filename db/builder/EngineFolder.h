// One database folder opened through the engine's SQL layer, for the builder's statements.
//
// A folder belongs to an EngineSession, which owns the engine session (its table passwords and
// its private folder for temporary files, made with mkdtemp and removed at the end); the
// session must outlive its folders. Statement texts are UTF-8 and are converted to
// Windows-1252 before they reach the engine; parameters are bound as values, never pasted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class TDataDirectory;
class TDataSession;
}  // namespace engine

namespace db {

// A "?" parameter value: NULL, a 32-bit integer, a text (UTF-8, at most 250 characters) or a
// BLOB's bytes.
struct SqlParam {
  enum class Kind { Null, Integer, Text, Blob } Type = Kind::Null;
  std::int32_t Integer = 0;
  std::string Bytes;  // the text or the BLOB

  static SqlParam Int(std::int32_t value) { return {Kind::Integer, value, {}}; }
  static SqlParam Str(std::string text) { return {Kind::Text, 0, std::move(text)}; }
  static SqlParam Bin(std::string bytes) { return {Kind::Blob, 0, std::move(bytes)}; }
};

class EngineSession {
 public:
  // Starts the engine (once per process) and a local session knowing the table passwords.
  explicit EngineSession(const std::vector<std::string>& passwords);
  // Frees the session (its folders with it) and removes its private folder.
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  engine::TDataSession& Session() { return *session_; }

 private:
  std::filesystem::path privateDir_;
  std::unique_ptr<engine::TDataSession> session_;
};

class EngineFolder {
 public:
  // Opens the folder (which must exist) as database Name of Session.
  EngineFolder(EngineSession& session, const std::string& name, const std::filesystem::path& path);
  // Closes the folder's tables.
  ~EngineFolder();
  EngineFolder(const EngineFolder&) = delete;
  EngineFolder& operator=(const EngineFolder&) = delete;

  // Prepares and runs one statement with its parameters. Throws BuildError with the engine's
  // message and the start of the statement (of Shown when given: the text as written, before a
  // password was put in) when it is refused.
  void Run(const std::string& sql, const std::vector<SqlParam>& params = {},
           const std::string& shown = {});
  // Runs every statement of a script file, with Token replaced by Value in each.
  void RunScript(const std::filesystem::path& file, const std::string& token = {},
                 const std::string& value = {});

  const std::filesystem::path& Path() const { return path_; }

 private:
  EngineSession& session_;
  std::filesystem::path path_;
  engine::TDataDirectory* directory_ = nullptr;
};

}  // namespace db
