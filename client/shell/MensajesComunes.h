// Messages more than one window of the client shows.
#pragma once

namespace client {

// A process (an import, the global calculation) ended without errors.
inline constexpr const char* kMsgProcesoTerminado = "Proceso Terminado.";

}  // namespace client
