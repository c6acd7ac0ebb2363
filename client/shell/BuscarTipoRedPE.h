// The outside-plant network type of a size, from the outside-plant specifications ordered by
// scale (`qryEspecPE`: fields Escala and TipoRedPE).
#pragma once

#include <cstdint>

namespace platform {
class DataSet;
}

namespace client {

// The TipoRedPE of the first row, from the first, whose Escala is strictly greater than the
// size (a size equal to a scale takes the next one); 1 when no row is. The dataset must be open;
// its current row moves.
std::int32_t BuscarTipoRedPE(std::int32_t tamano, platform::DataSet& qryEspecPE);

}  // namespace client
