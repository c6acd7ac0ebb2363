// An InfoCX row between its dataset and the plain row of the dimensioning and costing cores:
// one list of the columns the cores use, read into a TFilaCX and written back from it.
//
// Reading takes NULL as 0 or "", except in the columns a new row leaves NULL (the processor
// counts and factors), which read as empty. Writing sets only the columns whose value the core
// changed, so a column the stages left alone keeps its NULL, a count or factor a stage computed
// is written even when it is 0, and an item emptied by a stage is written as NULL.
#pragma once

#include "client/model/core/switching/DimensionamientoCentrales.h"

namespace platform {
class DataSet;
}

namespace client {

// The current row of an InfoCX dataset.
TFilaCX LeerFilaCX(const platform::DataSet& ds);
// Sets the columns where `despues` differs from `antes` on the current row, which must be in
// edit or insert.
void EscribirFilaCX(platform::DataSet& ds, const TFilaCX& antes, const TFilaCX& despues);

}  // namespace client
