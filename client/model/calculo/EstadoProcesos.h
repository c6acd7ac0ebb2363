// Whether the results of the global calculation may be shown: what the project's process rows
// (Procesos) say of the processes a reader needs. A process counts as done only when its row's
// OK is 1; the calculation marks a process not done before it writes its tables and done once
// they are whole (TCalculoGlobal), so a process that is not done has tables of no run or of a
// run that broke off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace client {

class TDefDataX;

inline constexpr const char* kMsgProyectoSinCalcular =
    "El proyecto no ha sido calculado. Ejecute primero Dimensionar y Costear Red.";

// Reads the project's process rows from the server: kMsgProyectoSinCalcular when none of them
// is done (or it has none); else, when some of `requeridos` are not done, "Ejecute primero los
// procesos: 2, 5." (in process order; "el proceso: 8." for one); else empty. Server errors pass
// on.
std::string ProcesosPendientes(TDefDataX& def, std::int32_t idProyecto,
                               const std::vector<int>& requeridos);

}  // namespace client
