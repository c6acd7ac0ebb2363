// Feeds arbitrary table and field names (as a client's change log may carry them) to the
// resolver's statement building, and parses every INSERT, UPDATE and DELETE it writes with the
// engine's SQL parser.
//
// The input is split at line breaks: the table name first, then up to eight field names.
// Checked: no crash, no leak; each statement is one statement (nothing a name holds can end it
// or start another), it parses, and it has exactly the parameter markers the builder bound; a
// refusal is only the builder's own EDatabaseError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataSession.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Params.h"
#include "server/ResolverStatements.h"

namespace {

using namespace engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Parse(TDataDirectory& directory, const server::BoundStatement& s) {
  platform::Params params;
  std::vector<std::string> markers;
  const std::string text = params.ParseSQL(s.Sql, true, &markers);
  Check(markers.size() == s.Params.size());
  TQueryStatement statement(directory);
  statement.Parse(text);
  Check(!statement.HasMoreStatements());
  Check(statement.ParamCount == static_cast<std::int32_t>(markers.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TDataSession session(false);
  static TDataDirectory* directory = session.OpenDirectory("Fuzz", "/fuzz/db/");
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  if (parts.size() < 2 || parts.size() > 9) return 0;
  for (const std::string& p : parts) {
    // Names the wire carries: not empty, no NUL, at most a short text.
    if (p.empty() || p.size() > 64 || p.find('\0') != std::string::npos) return 0;
  }
  std::vector<platform::WireFieldDef> fields;
  std::vector<platform::WireValue> old, now;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    platform::WireFieldDef f;
    f.Name = parts[i];
    f.Type = i % 2 == 0 ? fldString : fldInteger;
    f.Size = f.Type == fldString ? 20 : 0;
    fields.push_back(f);
    const bool text = f.Type == fldString;
    old.push_back(i == 3 ? platform::WireValue::Null()
                  : text ? platform::WireValue::String("a")
                         : platform::WireValue::Integer(1));
    now.push_back(text ? platform::WireValue::String("b") : platform::WireValue::Integer(2));
  }
  server::ResolverSettings settings;
  for (const std::string& keys : {std::string("*"), parts[1]}) {
    try {
      const server::ResolverStatements statements(parts[0], fields, keys, settings, {});
      Parse(*directory, statements.Insert(now));
      if (auto update = statements.Update(old, now)) Parse(*directory, *update);
      Parse(*directory, statements.Delete(old));
    } catch (const platform::EDatabaseError&) {
      // A key the fields lack, or a row nothing may identify.
    }
  }
  return 0;
}
