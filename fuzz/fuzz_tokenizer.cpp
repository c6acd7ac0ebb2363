// Feeds arbitrary texts to the expression scanner.
//
// Checked: no crash or read outside the text, every token's text is taken, the scanner ends (at
// most one token per character), and a refused text raises only the engine's error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/EngineError.h"
#include "engine/expr/ExpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TExpressionParser parser;
  parser.SetExpression(text);
  std::size_t tokens = 0;
  try {
    while (parser.NextToken() != tokEnd) {
      static_cast<void>(parser.GetTokenText());
      static_cast<void>(parser.GetMarkedText());
      if (++tokens > size) std::abort();
    }
  } catch (const EQUENTOEngineError&) {
  }
  return 0;
}
