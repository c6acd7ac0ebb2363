// The database-error exception of the dataset layer: every failure that a dataset, a field or
// an engine component reports to the programs descends from it. The message is UTF-8. The class
// is the engine's own (engine/base/DatabaseError.h declares it and its name here,
// platform::EDatabaseError), so that the engine's exception descends from it without the engine
// depending on this layer.
#pragma once

#include "engine/base/DatabaseError.h"
