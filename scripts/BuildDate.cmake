# Writes the source file of the programs' build stamp (OUT): the system's version (VERSION) and
# the day of the build. Run at every build; the file is rewritten only when its text changes, so
# the programs are relinked once a day at most. SOURCE_DATE_EPOCH, when set, fixes the day.
string(TIMESTAMP fecha "%d/%m/%Y")
file(CONFIGURE OUTPUT "${OUT}" @ONLY CONTENT [=[
// The programs' build stamp, written by scripts/BuildDate.cmake at every build.
#include "common/VersionInfo.h"

namespace common {

const char* VersionSistema() {
  return "@VERSION@";
}

const char* FechaCompilacion() {
  return "@fecha@";
}

}  // namespace common
]=])
