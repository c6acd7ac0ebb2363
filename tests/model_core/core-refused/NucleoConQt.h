// A core that breaks the cores' rule: scripts/CoreIncludes.cmake must refuse its Qt and network
// headers and accept the rest.
#pragma once

#include <QString>
#include <string>

#include "client/model/core/shared/Aritmetica.h"
#include "platform/dataset/Value.h"
#include "platform/net/ClientQuery.h"
