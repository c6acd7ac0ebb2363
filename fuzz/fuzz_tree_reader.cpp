// Feeds crafted buffers to the serialised expression tree reader.
//
// Checked: no crash, no read outside the buffer, no leak; a refused buffer raises only the
// engine's error and hands every node back to the pool; an accepted tree written again gives
// the same bytes it was read from (up to the offset the reader stopped at).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/expr/ExpStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace engine;
  CreateExpTokenStack();
  {
    std::vector<TTokenPtr> fill;
    for (std::size_t i = ExpTokenStack()->IdleCount(); i < TExpTokenStack::kMaxIdle; ++i) {
      fill.push_back(NewToken());
    }
  }
  try {
    TTokenPtr tree;
    const std::int32_t end = ReadExpression(data, size, tree);
    if (tree) {
      std::vector<std::uint8_t> again;
      const std::int32_t written = WriteExpression(tree.get(), again);
      if (written != end || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
    }
  } catch (const EQUENTOEngineError&) {
  }
  if (ExpTokenStack()->IdleCount() != TExpTokenStack::kMaxIdle) std::abort();
  return 0;
}
