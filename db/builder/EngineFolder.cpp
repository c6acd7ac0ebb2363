// Statements of the builder run through the engine's SQL layer.
#include "db/builder/EngineFolder.h"

#include <stdlib.h>

#include <cstring>

#include "db/builder/BuildError.h"
#include "db/builder/SqlScript.h"
#include "engine/base/Charset.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"
#include "engine/storage/FieldDesc.h"

namespace db {
namespace {

// A string parameter's buffer: 250 characters and the closing zero.
constexpr std::uint16_t kTextSize = 250;

// Converts a text for the engine, which is given Windows-1252; what opens the error message and so
// should name the text's role.
std::string ToEngineText(const std::string& utf8, const std::string& what) {
  const auto text = engine::Utf8ToWin1252(utf8);
  if (!text) throw BuildError(what + " holds a character that Windows-1252 cannot hold");
  return *text;
}

std::string Excerpt(const std::string& sql) {
  const std::string line = sql.substr(0, sql.find('\n'));
  return line.size() > 100 ? line.substr(0, 100) + "..." : line;
}

}  // namespace

EngineSession::EngineSession(const std::vector<std::string>& passwords) {
  engine::InitializeEngine();
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvel-builder-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern must be writable and afterwards holds the name
  // of the folder made.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw BuildError("cannot make a private folder for temporary files: " +
                     std::string(std::strerror(errno)));
  }
  privateDir_ = pattern;
  session_ = std::make_unique<engine::TDataSession>(false);
  session_->SetPrivateDir(privateDir_.string());
  // Passwords are added here, before an EngineFolder can open a directory on this session.
  for (const auto& password : passwords) session_->AddPassword(password);
}

EngineSession::~EngineSession() {
  // The session is destroyed before its private folder is removed, so that it no longer uses files
  // there. The error_code form keeps remove_all from reporting a failure by an exception, which
  // must not leave a destructor.
  session_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(privateDir_, ignored);
}

EngineFolder::EngineFolder(EngineSession& session, const std::string& name,
                           const std::filesystem::path& path)
    : session_(session), path_(path) {
  try {
    directory_ = session_.Session().OpenDirectory(name, ToEngineText(path.string(), path.string()));
  } catch (const engine::EQUENTOEngineError& e) {
    throw BuildError("cannot open the database folder " + path.string() + ": " + e.what());
  }
}

EngineFolder::~EngineFolder() {
  // The session is held by reference and used here, so it must outlive the folder.
  session_.Session().CloseDirectory(directory_);
}

// Lays the parameters one after another in a single buffer, each as an indicator byte (0 for null,
// 1 otherwise) followed by its value, with a descriptor giving type and offset. An integer
// followed by a text sit at offsets 0 and 5, and the buffer ends at 5 + 1 + 251 = 257 bytes.
void EngineFolder::Run(const std::string& sql, const std::vector<SqlParam>& params,
                       const std::string& shown) {
  std::vector<engine::TFieldDesc> descs;
  std::vector<std::uint8_t> buffer;
  // Converted texts stay alive until the statement has run: BLOB values are passed by pointer.
  std::vector<std::string> values;
  values.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const SqlParam& param = params[i];
    engine::TFieldDesc desc = engine::MakeEmptyFieldDesc();
    desc.FieldNo = static_cast<std::uint16_t>(i + 1);
    // Taken before the indicator byte is added, so the offset points at that byte and not at the
    // value.
    desc.Offset = static_cast<std::uint16_t>(buffer.size());
    buffer.push_back(param.Type == SqlParam::Kind::Null ? 0 : 1);
    switch (param.Type) {
      case SqlParam::Kind::Null:
      // A null is described as an integer and still fills four bytes, which keeps the layout
      // regular.
      case SqlParam::Kind::Integer: {
        desc.FieldType = engine::fldInteger;
        std::uint8_t bytes[4];
        std::memcpy(bytes, &param.Integer, 4);
        buffer.insert(buffer.end(), bytes, bytes + 4);
        break;
      }
      case SqlParam::Kind::Text: {
        desc.FieldType = engine::fldString;
        desc.Size = kTextSize;
        values.push_back(ToEngineText(param.Bytes, "parameter " + std::to_string(i + 1)));
        // Checked after the conversion, because the limit counts Windows-1252 bytes: 200 times "ñ"
        // is 400 bytes in UTF-8 but 200 here.
        if (values.back().size() > kTextSize) {
          throw BuildError("parameter " + std::to_string(i + 1) + " is longer than " +
                           std::to_string(kTextSize) + " characters");
        }
        std::vector<std::uint8_t> bytes(kTextSize + 1, 0);
        std::memcpy(bytes.data(), values.back().data(), values.back().size());
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        break;
      }
      case SqlParam::Kind::Blob: {
        desc.FieldType = engine::fldBlob;
        desc.SubType = engine::fldstBinary;
        const auto length = static_cast<std::uint32_t>(param.Bytes.size());
        // Points at the caller's own bytes, not at a copy, so params must stay unchanged until
        // Execute returns.
        const auto* pointer = reinterpret_cast<const std::uint8_t*>(param.Bytes.data());
        // Four bytes of length, then the address; with 8-byte pointers this fills the 12 exactly.
        std::uint8_t bytes[12] = {};
        std::memcpy(bytes, &length, 4);
        std::memcpy(bytes + 4, &pointer, sizeof pointer);
        buffer.insert(buffer.end(), bytes, bytes + sizeof bytes);
        break;
      }
    }
    descs.push_back(desc);
  }
  // When shown is given, errors quote it instead of the text that was run.
  const std::string excerpt = Excerpt(shown.empty() ? sql : shown);
  const std::string text = ToEngineText(sql, "the statement " + excerpt);
  try {
    engine::TQueryStatement statement(*directory_);
    statement.Prepare(text);
    statement.Execute(static_cast<std::uint16_t>(descs.size()), descs.data(), buffer.data(), false);
  } catch (const engine::EQUENTOEngineError& e) {
    throw BuildError(path_.string() + ": " + excerpt + ": " + e.what());
  }
}

void EngineFolder::RunScript(const std::filesystem::path& file, const std::string& token,
                             const std::string& value) {
  // Statements run in order and the first failure ends the script; those already run are not
  // undone here.
  for (const std::string& sql : SplitStatements(ReadTextFile(file))) {
    try {
      // The token is replaced after splitting, so the value cannot change where statements end.
      // The original sql is passed as shown, so the excerpt in an error has the token and not its
      // value.
      Run(token.empty() ? sql : ReplaceAll(sql, token, value), {}, sql);
    } catch (const BuildError& e) {
      throw BuildError(file.filename().string() + ": " + e.what());
    }
  }
}

}  // namespace db
