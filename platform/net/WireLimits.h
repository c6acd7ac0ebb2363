// The upper bounds of what one side of the link reads from the other. Every length read from the
// wire is checked against one of them before anything is allocated for it, so a peer cannot make
// the reader hold more than these sizes (a long value grows only as its bytes arrive).
#pragma once

#include <cstdint>

namespace platform {

struct WireLimits {
  std::uint32_t MaxFramePayload = 256 * 1024;     // bytes in one frame after its header
  std::uint32_t MaxName = 64 * 1024;              // service, session, names, key fields, messages
  std::uint32_t MaxStatement = 16 * 1024 * 1024;  // one SQL text
  std::uint32_t MaxValue = 256 * 1024 * 1024;     // one string, BCD, BLOB or bytes value
  std::uint32_t MaxFields = 4096;                 // field definitions of one result or change log
  std::uint32_t MaxParams = 4096;                 // parameters of one statement
  std::uint32_t MaxPreStatements = 4096;          // statements run before a resolve
};

}  // namespace platform
